#pragma once

// The account check after start: once per run, when an account is stored, it waits up
// to 30 s (15 pauses of 2 s on the clock in force) for the signalling client, asks the
// server for the account's state and, when it reports `telefonVar` false (a missing key
// does not count), shows the phone-required dialog, and when it reports `googleBagli`
// false offers once per installation to link a Google account (`google_bagla_soruldu`,
// written before the offer shows). Without a configured identity provider
// (GoogleHesapServisi::kullanilabilirMi) nothing is offered, named once in the log.
// `googleBagla` is the link itself (the security screen's Google row uses it too): the
// sign-in through the browser, the server's link, a snack bar with the outcome, and on
// success the Google photo as the own photo when there is none yet.
//
// The phone-required dialog (`TelefonZorunluDialogu`, "hesap_telefon_dialogu") cannot be
// dismissed by Escape or the close button; it closes itself after a save the server
// took. After a save that failed for want of a connection it offers "later"
// ("hesap_telefon_sonra"): the dialog closes and the next start asks again. UI thread.

#include "veri/ulke_kodu.h"
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace kavilo {

class TelefonAlani;

class TelefonZorunluDialogu final : public ZorunluDialog {
  Q_OBJECT
public:
  explicit TelefonZorunluDialogu(QWidget *ust);
  TelefonAlani *alan() const { return alan_; }
  QLabel *hata() const { return hata_; }
  QPushButton *kaydetDugmesi() const { return kaydet_; }
  QPushButton *sonraDugmesi() const { return sonra_; }
  bool mesgul() const { return mesgul_; }

private:
  QCoro::Task<void> kaydet();
  UlkeKodu ulke_;
  TelefonAlani *alan_ = nullptr;
  QLabel *hata_ = nullptr;
  QPushButton *kaydet_ = nullptr;
  QPushButton *sonra_ = nullptr;
  bool mesgul_ = false;
};

class HesapTamamlama {
public:
  HesapTamamlama() = delete;
  static constexpr int kBaglantiBeklemeSayisi = 15;
  static constexpr qint64 kBaglantiAdimiMs = 2000;

  // The check; `baglam` is the navigator's page the dialog opens over.
  static QCoro::Task<void> kontrolEt(QWidget *baglam);
  // Whether the check ran in this process (tests clear it).
  static bool &yapildi();
  // Links a Google account to the signed-in one; true when the server linked it.
  static QCoro::Task<bool> googleBagla(QWidget *baglam);

private:
  // The offer; true when the user chose to link.
  static QCoro::Task<bool> googleTeklifi(QWidget *baglam);
  static QCoro::Task<void> googleFotosunuKullan(QString fotoAdresi);
};

} // namespace kavilo
