#pragma once

// The settings store: device identity, account fields, agreement version, setup flag,
// pairing root and target folders, the app password's salt and digest, factory reset.
//
// A thin typed layer over the preferences store, which it does not own: reads are
// synchronous and come from the store's in-memory view, writes complete with the
// store's success flag. One instance serves the process (the global `ayarlar`).
// UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class TercihDeposu;

class AyarlarServisi {
public:
  // Iterations of the password digest written from now on; stored under
  // "sifre_tur_sayisi" beside the digest. A digest stored without that key is the
  // older plain SHA-256 form and still checks.
  static constexpr int kSifreTurSayisi = 200'000;

  // Whether `yukle` waits for the save of a new device id.
  enum class IlkKimlikKaydi {
    beklenir,  // the service comes once the id is on disk
    arkaPlanda // the service comes at once; the id's save runs on and logs a failure
  };

  // Wraps `depo` and makes sure the device has a durable id: when none is stored yet a
  // new one is written (a failure is logged; the id then holds for this run only), and
  // the write awaited unless `kayit` says otherwise. Either way the id is in the store's
  // memory from the start, so this run reads one id throughout. A file the store found
  // present but unreadable is never written over: its id may still be in it, so the new
  // id is kept in memory for this run only.
  static QCoro::Task<std::unique_ptr<AyarlarServisi>> yukle(TercihDeposu &depo,
                                                            IlkKimlikKaydi kayit = IlkKimlikKaydi::beklenir);

  explicit AyarlarServisi(TercihDeposu &depo) : depo_(depo) {}

  TercihDeposu &depo() const { return depo_; }

  // Device identity.
  QString cihazId();
  QCoro::Task<QString> cihazIdYenile();
  QCoro::Task<bool> cihazIdAyarla(const QString &id);
  QString cihazAdi() const;
  QCoro::Task<bool> cihazAdiGuncelle(const QString &ad);
  QString cihazTipi() const;

  // Account.
  QString kullaniciId() const;
  QString kullaniciAdi() const;
  QString eposta() const;
  QString telefon() const;
  QCoro::Task<bool> kullaniciAdiGuncelle(const QString &ad);
  QCoro::Task<bool> telefonGuncelle(const QString &telefon);
  bool hesapVar() const;

  // Agreement and setup.
  static constexpr int kGuncelSozlesmeSurumu = 6;
  int sozlesmeKabulSurumu() const;
  QCoro::Task<bool> sozlesmeKabulEt();
  bool kurulumTamam() const;
  QCoro::Task<bool> kurulumTamamlandiIsaretle();
  QCoro::Task<void> kurulumuKaydet(QString cihazAdi, QString eposta, QString kullaniciAdi, QString kullaniciId,
                                   QString sifre, QString telefon);
  bool profilFotoVar() const;
  QCoro::Task<bool> profilFotoVarAyarla(bool var);

  // Folders.
  std::optional<QString> eslesmeKlasoru() const;
  QCoro::Task<bool> eslesmeKlasoruAyarla(const QString &yol);
  static QString varsayilanEslesmeKoku();
  static QString varsayilanAnaFotoKlasoru();
  QString anaFotoKlasoru() const;
  QString dokumanHedefKlasoru() const;
  QString sesHedefKlasoru() const;
  QString digerHedefKlasoru() const;
  // `tur` is one of "ana_foto", "dokuman", "ses", "diger"; the key is "hedef_" + tur.
  QCoro::Task<bool> hedefKlasorAyarla(const QString &tur, const QString &yol);
  // `ad` under the effective pairing root.
  QString eslesmeAlti(const QString &ad) const;
  // Joins two path parts with this platform's separator, adding none when the first
  // part already ends with "/" or "\".
  static QString yolBirlestir(const QString &ilk, const QString &ikinci);

  // App password.
  // Stores `sifre` as PBKDF2 with a fresh salt; true once the three keys are on disk.
  QCoro::Task<bool> sifreYaz(QString sifre);
  // The plain digest form: SHA-256 of "<tuz>:<sifre>" as 64 lowercase hex characters.
  static QString sifreHashle(const QString &sifre, const QString &tuz);
  // The stretched form: PBKDF2-HMAC-SHA256 of the password with the salt text.
  static QString sifreTuret(const QString &sifre, const QString &tuz, int turSayisi);

  // The one guess throttle of every local password check (lock screen, security entry,
  // factory reset, the unpairing prompt, the lock-settings prompt, the current password
  // of a change). Five failures are free; from the sixth on each failure makes the next
  // try wait 30 s, doubling up to 15 min. The count and the end of the wait are kept
  // under "sifre_hatali_deneme" and "sifre_bekle_bitis_ms" (wall clock ms), so a restart
  // keeps them; a right password clears them; an end more than 15 min ahead (a clock set
  // back, an edited file) counts as 15 min from now. A try while waiting is refused
  // without hashing; so is a try while another check runs (one at a time).
  struct SifreDenemesi {
    enum class Durum {
      dogru,  // the stored password
      yanlis, // wrong, or none stored (counted only when one is stored)
      bekle,  // refused unhashed: wait `saniye` more (text "kilit_bekle" with {saniye})
      mesgul  // refused unhashed: another check is running
    };
    Durum durum = Durum::yanlis;
    int saniye = 0;
    bool dogruMu() const { return durum == Durum::dogru; }
  };
  QCoro::Task<SifreDenemesi> sifreDene(QString sifre);
  // Another check of a typed password under the same throttle (the lock settings'
  // account fallback, asked of the server when no password is stored here): refused
  // while waiting or busy, `denetim` run otherwise, its false counted as a failure.
  QCoro::Task<SifreDenemesi> frenliDene(std::function<QCoro::Task<bool>()> denetim);
  // `sifreDene(sifre)` reduced to a bool (true only for Durum::dogru).
  QCoro::Task<bool> sifreDogru(QString sifre);
  // Seconds left of the current wait, rounded up; 0 when a try may be made now.
  int sifreBekleSaniye() const;
  int sifreHataliDeneme() const;
  // The wait that `hataliDeneme` failures in a row impose, in ms (0 up to five).
  static qint64 sifreBeklemeMs(int hataliDeneme);
  static constexpr qint64 kSifreEnUzunBeklemeMs = 15 * 60 * 1000;
  // The user-facing text of a refused try: "kilit_bekle" with its {saniye} for a wait,
  // the text of `yanlisAnahtari` otherwise.
  static QString sifreRetMetni(const SifreDenemesi &d, const QString &yanlisAnahtari);
  bool sifreVarMi() const;
  static bool sifreGucluMu(const QString &sifre);

  // The first step of a wipe: removes the setup flag alone, so that a wipe cut short
  // afterwards opens on the setup, never on a shell over an emptied database. The save's
  // success.
  QCoro::Task<bool> kurulumTamamKaldir();
  // Removes the keys of this store (not the target folders, not other subsystems'), and
  // the password throttle's, in one save; its success.
  QCoro::Task<bool> fabrikaAyarlarinaSifirla();

private:
  QString metinVeyaBos(const QString &anahtar) const;
  qint64 sifreBekleBitisMs() const;
  TercihDeposu &depo_;
  bool sifreDenemesiSuruyor_ = false;
};

// The global settings store of the process; set by start-up.
extern AyarlarServisi *ayarlar;

namespace ayarlar_bicim {

// Pure forms of the path rules, with the separator and environment made explicit.
QString yolBirlestir(const QString &ilk, const QString &ikinci, QChar ayirici);
// The user's home as the rules pick it: USERPROFILE if set, else HOME if set, else ".".
// A variable that is set but empty is used as it is.
QString kullaniciKoku(const std::optional<QString> &userProfile, const std::optional<QString> &home);

} // namespace ayarlar_bicim

} // namespace kavilo
