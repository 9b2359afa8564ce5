#pragma once

// The selected-folders page of the security screen: the pairing root, the target
// folders, the recovery scan, the watched folders (remove, sort into a date tree, the
// automatic sorting switch), adding a folder, the social apps' folders (none are found
// on this platform) and the five standard folders.
//
// A folder is added only when `klasorEklenebilir` allows it (real paths, whole
// components: not "/", not a watched folder or a link to one, not one inside or holding
// one); a refusal shows its message and writes nothing. Removing a folder marks its
// items deleted and drops its row in one transaction. Every change reloads the list from
// the database. UI thread.

#include "veritabani/kayitlar.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QVBoxLayout;

namespace kavilo {

class AyarlarServisi;
class IndeksleyiciServisi;
class Veritabani;

class SecilenKlasorlerEkrani final : public QWidget {
  Q_OBJECT
public:
  SecilenKlasorlerEkrani(AyarlarServisi &ayarlar, Veritabani &db, IndeksleyiciServisi *indeksleyici,
                         QWidget *ust = nullptr);

  const std::vector<Klasor> &klasorler() const { return klasorler_; }
  bool mesgul() const { return mesgul_; }
  // The start of the folder pickers: USERPROFILE's counterpart, the home folder.
  static QString baslangic();

  QCoro::Task<void> yenile();
  // True when the folder was added.
  QCoro::Task<bool> klasorEkle(QString yol);
  QCoro::Task<void> klasorSecEkrani();
  QCoro::Task<void> klasoruSil(Klasor k);
  QCoro::Task<void> kategorizeAyarla(Klasor k);
  QCoro::Task<void> kurtarmaTaramasiYap();
  QCoro::Task<void> esitlemeKlasoruSec();

private:
  void kur();
  QWidget *kutu(QWidget *icerik, std::function<void()> dokun = {});

  AyarlarServisi &ayarlar_;
  Veritabani &db_;
  IndeksleyiciServisi *indeksleyici_;
  std::vector<Klasor> klasorler_;
  bool mesgul_ = false;
  QWidget *icerik_ = nullptr;
  QVBoxLayout *liste_ = nullptr;
};

} // namespace kavilo
