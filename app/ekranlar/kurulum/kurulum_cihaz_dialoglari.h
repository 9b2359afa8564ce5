#pragma once

// The setup's device-choice dialogs and its device-name dialog.
//
// `CihazSecimDialog` follows a sign-in to an account that has devices: the user says
// which of them this installation is (it then takes over that device's identity) or that
// it is a new device, and may remove devices at once (the account is signed in). It
// closes with a device id or "" (a new device).
//
// `GirisCihazSecimDialog` comes before a sign-in (the Google path): devices are only
// marked for removal, and it closes with the choice and the marks.
//
// Neither can be closed but by its buttons. UI thread only.

#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kavilo {

class InternetEslesmeServisi;

class CihazSecimDialog final : public ZorunluDialog {
  Q_OBJECT
public:
  // `istemci` removes and lists the account's devices; null: removals fail.
  CihazSecimDialog(QString cihazAdi, QList<HesapCihaz> liste, int limit, QString kendiId, bool ayniCihazBilinen,
                   InternetEslesmeServisi *istemci, QWidget *ust);

  // The answer once closed: a device id, or "" for a new device.
  const std::optional<QString> &cevap() const { return cevap_; }
  const std::optional<QString> &secili() const { return secili_; }
  const std::optional<QString> &ayniModel() const { return ayniModelId_; }
  bool mesgul() const { return mesgul_; }

  // Removes `cihazId` from the account (after the confirmation when `onaySor`).
  QCoro::Task<void> sil(QString cihazId, bool onaySor);

private:
  void kur();
  QWidget *satir(const HesapCihaz &c, bool kopya, bool benim);
  QCoro::Task<void> yenile();

  QString cihazAdi_, kendiId_;
  QList<HesapCihaz> liste_;
  int limit_;
  bool ayniCihaz_;
  QPointer<InternetEslesmeServisi> istemci_;
  std::optional<QString> ayniModelId_, secili_, cevap_;
  bool mesgul_ = false;
  QVBoxLayout *icerik_ = nullptr;
};

struct CihazOnSecim {
  QString cihazId; // "" for a new device
  QStringList silinecekler;
};

class GirisCihazSecimDialog final : public ZorunluDialog {
  Q_OBJECT
public:
  GirisCihazSecimDialog(QList<HesapCihaz> liste, int limit, QString cihazAdi, QWidget *ust);

  const std::optional<CihazOnSecim> &cevap() const { return cevap_; }
  const std::optional<QString> &secili() const { return secili_; }
  const std::optional<QString> &aday() const { return aday_; }
  const QStringList &isaretli() const { return isaretli_; }
  int kayitliSayi() const;
  bool limitDoldu() const { return kayitliSayi() >= limit_; }

  // Marks `cihazId` for removal or takes the mark back.
  void isaretDegistir(const QString &cihazId);
  // The new-device button.
  QCoro::Task<void> yeniCihaz();

private:
  void kur();

  QList<HesapCihaz> liste_;
  int limit_;
  QString cihazAdi_;
  QStringList isaretli_;
  std::optional<QString> aday_, secili_;
  std::optional<CihazOnSecim> cevap_;
  QVBoxLayout *icerik_ = nullptr;
};

// The name of a new device: a dialog titled "Yeni cihaza isim ver" whose field starts
// with `baslangic`; the text as the device name may leave this computer, or none when
// `ust` is gone.
QCoro::Task<std::optional<QString>> cihazAdiDialogu(QWidget *ust, QString baslangic);

// A question with two buttons over `ust`; true for yes, false for no or when `ust` went.
QCoro::Task<bool> evetHayirSor(QWidget *ust, QString ad, QString baslik, QString metin, QString hayir, QString evet);

} // namespace kavilo
