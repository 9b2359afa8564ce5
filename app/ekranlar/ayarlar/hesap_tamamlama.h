#pragma once

// The account check after start: once per run, when an account is stored, it waits up
// to 30 s (15 pauses of 2 s on the clock in force) for the signalling client, asks the
// server for the account's state and, when it reports `telefonVar` false (a missing key
// does not count), shows the phone-required dialog. The Google-link offer belongs to the
// Google account service, which this build does not have: it is named once in the log
// and nothing is offered (`google_bagla_soruldu` stays unwritten).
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
};

} // namespace kavilo
