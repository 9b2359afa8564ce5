#pragma once

// The app lock: whether the program is locked now, the two lock settings, the timing of
// a return from the background, and the platform's user verification.
//
// One instance for the process (`ornek()`), never torn down. Start-up awaits `baslat`
// right after the settings store exists: with the lock on, setup finished and a password
// stored, the program starts locked. The root view reports the main window going away
// (minimised, hidden to the tray: `arkaPlanaGecti`) and coming back (`onePlanaGeldi`),
// and lays the lock screen over the shell while `kilitli()` is true. Time away is taken
// on the monotonic clock (`Saat::monotonMs`, counting suspend), so a wall clock set back
// neither opens nor holds the lock.
//
// It locks only while a password is stored (a reset drops the password but may keep
// "kilit_sure_sn"; a lock that nothing opens would shut the user out). The password
// checks go through the settings store's throttle. The lock state lives in memory only.
// UI thread only.

#include "cekirdek/akis.h"
#include "servisler/ayarlar_servisi.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

class KullaniciDogrulayici;
class Zamanlayici;

class UygulamaKilidiServisi {
public:
  static UygulamaKilidiServisi &ornek();

  // The delays the lock settings panel offers, in seconds (-1: off).
  static constexpr int kSureler[] = {-1, 0, 15, 60, 600};
  // How long after a verification prompt ended its own window changes are ignored.
  static constexpr int kBiyometriKorumaMs = 800;

  QCoro::Task<void> baslat(AyarlarServisi &ayarlar);
  bool baslatildi() const { return ayarlar_ != nullptr; }

  Gozlenebilir<bool> &kilitli() { return kilitli_; }

  // "kilit_sure_sn": seconds after which a return locks; -1 (off) when absent, not a
  // number or before `baslat`.
  int sureSn() const;
  bool etkin() const { return sureSn() >= 0; }
  // Writes the delay; a negative one also turns the verification off and unlocks.
  QCoro::Task<void> sureAyarla(int sn);
  bool biyometriAcik() const;
  QCoro::Task<void> biyometriAyarla(bool acik);

  QCoro::Task<bool> biyometriDestekleniyor();
  QCoro::Task<bool> yuzVar();
  // One verification; false on refusal or error (one log line), and for 800 ms after it
  // ends the window's own changes neither record a departure nor lock.
  QCoro::Task<bool> biyometriIleDogrula(QString sebep);

  void kilidiAc() { kilitli_.ayarla(false); }
  // The settings store's throttled check; refused before `baslat`.
  QCoro::Task<AyarlarServisi::SifreDenemesi> sifreDene(QString sifre);
  QCoro::Task<bool> sifreDogru(QString sifre);
  bool yerelSifreVar() const;
  // Stores `sifre` as the app password (fresh salt); false before `baslat` or when the
  // write failed.
  QCoro::Task<bool> yerelSifreKaydet(QString sifre);

  void arkaPlanaGecti();
  void onePlanaGeldi();

  // Tests: the verifier in force (null: the platform's), and back to the state before
  // `baslat`.
  void dogrulayiciAyarla(std::unique_ptr<KullaniciDogrulayici> d);
  void sifirla();
  bool biyometriSuruyor() const { return biyometriSuruyor_; }

private:
  UygulamaKilidiServisi();
  ~UygulamaKilidiServisi();
  KullaniciDogrulayici &dogrulayici();

  AyarlarServisi *ayarlar_ = nullptr;
  Gozlenebilir<bool> kilitli_{false};
  std::optional<qint64> arkaPlanZamani_;
  bool biyometriSuruyor_ = false;
  std::unique_ptr<KullaniciDogrulayici> dogrulayici_;
  std::unique_ptr<Zamanlayici> korumaZamanlayici_;
};

} // namespace kavilo
