#pragma once

// The root view's side of the update: when it asks the server (after the first frame, on
// resume and on the server's new-version notice, at most every 120 s of the monotonic
// clock, only once setup is complete), the question, the download with its progress
// dialog, and the dialog that names the downloaded file and says how to install it.
// Nothing downloaded is run. While the app lock is on, the dialogs wait for the unlock.
// UI thread.

#include "servisler/internet/surum_kontrol_servisi.h"
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace kavilo {

class GuncellemeAkisi final : public QObject {
  Q_OBJECT
public:
  using Denetleyici = std::function<QCoro::Task<std::optional<GuncellemeTeklifi>>()>;
  using Indirici = std::function<QCoro::Task<SurumKontrolServisi::Indirilen>(GuncellemeTeklifi,
                                                                             SurumKontrolServisi::Ilerleme)>;

  // `pencere`: what the dialogs open over; `kurulumTamam`: the root view's setup flag.
  // Without a checker or downloader the service's own are used.
  GuncellemeAkisi(QWidget *pencere, std::function<bool()> kurulumTamam, Denetleyici denetleyici = {},
                  Indirici indirici = {}, QObject *ust = nullptr);

  // The check of the first frame and of a resume: skipped within 120 s of the last.
  void kontrol();
  // A new-version notice: the check runs at once.
  void bildirimGeldi();
  int soruSayisi() const { return soruSayisi_; }

  // "%", the received (and total) size in MB with one decimal, the speed in MB/s, joined
  // by "   ·   ".
  static QString ilerlemeSatiri(qint64 alinan, qint64 toplam, double hiz);

private:
  QCoro::Task<void> kontrolEt();
  QCoro::Task<void> sor(GuncellemeTeklifi t);
  QCoro::Task<void> indirVeGoster(GuncellemeTeklifi t);

  QPointer<QWidget> pencere_;
  std::function<bool()> kurulumTamam_;
  Denetleyici denetleyici_;
  Indirici indirici_;
  std::optional<qint64> sonKontrolMs_;
  bool diyalogAcik_ = false;
  int soruSayisi_ = 0;
};

// The progress dialog of a download: cannot be dismissed; a bar with or without a value.
class GuncellemeIlerlemeDialogu final : public ZorunluDialog {
  Q_OBJECT
public:
  GuncellemeIlerlemeDialogu(const QString &ad, QWidget *ust);
  void guncelle(qint64 alinan, qint64 toplam, double hiz);

private:
  QProgressBar *cubuk_ = nullptr;
  QLabel *satir_ = nullptr;
};

// The installation-conflict question (the package beside this folder copy): "later"
// false, "show this copy's folder" true, closed otherwise nothing.
QCoro::Task<std::optional<bool>> kurulumCakismaSor(QWidget *ust);

// Waits, in steps of 1 s of the clock, while the app lock is on.
QCoro::Task<void> kilitAcilincaBekle();

} // namespace kavilo
