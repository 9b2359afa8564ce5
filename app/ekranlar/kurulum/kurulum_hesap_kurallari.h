#pragma once

// The rules of the setup's account page as pure functions: the field checks (each gives
// the localisation key of its error, or none), the sign-in identity, the phone status
// line, the server's refusals as page errors, the device name as it may leave this
// computer, which device identity an installation takes on an existing account, and the
// values the device-choice dialogs derive from an account's device list. Any thread.

#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "veri/ulke_kodu.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavilo::kurulum_hesap {

// ---- Fields ----
// Register mode: the device name, the new user name (also the Google completion's),
// the e-mail, the password and its repeat.
std::optional<QString> cihazAdiHata(const QString &ad);
std::optional<QString> kullaniciAdiHata(const QString &ad);
std::optional<QString> epostaHata(const QString &eposta);
std::optional<QString> sifreHata(const QString &sifre);
std::optional<QString> tekrarHata(const QString &sifre, const QString &tekrar);
// Sign-in mode: the user name, the e-mail and the password.
std::optional<QString> girisKullaniciAdiHata(const QString &ad);
std::optional<QString> girisEpostaHata(const QString &eposta);
std::optional<QString> girisSifreHata(const QString &sifre);

// The kinds of sign-in identity.
enum class KimlikTuru { kullaniciAdi = 0, eposta = 1, telefon = 2 };
// What a sign-in sends as its identity: the user name trimmed and lower-cased, the
// e-mail trimmed (case kept), or the phone joined in E.164 form.
QString girisKimligi(KimlikTuru tur, const QString &kullaniciAdi, const QString &eposta, const UlkeKodu &ulke,
                     const QString &telefon);
// The phone a new account sends and stores: the joined number, or "" when the field holds
// no digit (never the bare dialling code).
QString kayitTelefonu(const UlkeKodu &ulke, const QString &telefon);
// The status line under the registration phone field: nothing for an empty field, else
// the joined number when it matches the E.164 pattern, else "kurulum_telefon_gecersiz".
struct TelefonDurumu {
  QString metin; // the number, or the key of the error; "" when nothing shows
  bool gecerli = false;
};
TelefonDurumu telefonDurumu(const UlkeKodu &ulke, const QString &telefon);

// The page error of a refused sign-in and of a refused registration.
QString girisHataAnahtari(const std::optional<QString> &hata);
QString kayitHataAnahtari(const std::optional<QString> &hata);
// Whether an accepted sign-in names an account this installation can keep: a user id, a
// user name and an e-mail (what `AyarlarServisi::hesapVar` asks of the stored fields).
bool girisHesabiTam(const HesapGirisSonuc &s);

// The device name as it goes to the server and to peers: control characters removed,
// trimmed, cut to 63 UTF-8 bytes on a character boundary.
QString cihazAdiTemizle(const QString &ad);
// A device id this installation may take: 32 lower-case hex characters.
bool cihazIdGecerli(const QString &id);

// ---- The device identity on an existing account ----
struct KimlikDurumu {
  bool ayniCihazBilinen = false; // an entry with the own id whose hardware matches
  bool digerCihazVar = false;    // an entry with another id
};
KimlikDurumu kimlikDurumu(const QString &kendiId, const QList<HesapCihaz> &liste);
// Whether the device-choice dialog must ask: no choice made yet, or a chosen id the
// account no longer holds (the empty text, a new device, needs none).
bool secimDiyaloguGerekli(const std::optional<QString> &secilen, const QList<HesapCihaz> &liste);

enum class KimlikEylemi {
  hicbiri,   // the installation stays what it is
  benimse,   // it takes over the chosen device's id
  yeniKayit, // a fresh id and a second sign-in as a new device
  adSor      // the id stays; only the new device's name is asked
};
struct KimlikKarari {
  KimlikEylemi eylem = KimlikEylemi::hicbiri;
  bool sadeceKendi = false; // the restore brings back own devices only
  bool operator==(const KimlikKarari &) const = default;
};
// After the choice (none when no dialog asked) and the removals.
KimlikKarari kimlikKarari(const std::optional<QString> &secilen, const QString &kendiId, bool ayniCihazBilinen,
                          bool silmeBasarili, bool limitAsildi);

// ---- What the device-choice dialogs show ----
// Another registration of this same hardware.
bool kopyaMi(const HesapCihaz &c, const QString &kendiId);
// The entry the server has just made for this installation (its hardware not recognised).
bool yeniKayitMi(const HesapCihaz &c, const QString &kendiId, bool ayniCihazBilinen);
int kayitliSayi(const QList<HesapCihaz> &liste, const QString &kendiId, bool ayniCihazBilinen);
bool limitDoldu(const QList<HesapCihaz> &liste, const QString &kendiId, bool ayniCihazBilinen, int limit);
// The one offline device (not the own id) carrying this device's name, when the
// hardware is not recognised.
std::optional<QString> ayniModelId(const QList<HesapCihaz> &liste, const QString &kendiId, bool ayniCihazBilinen,
                                   const QString &cihazAdi);
// The previous registration of this computer among an account's devices (the Google
// path's dialog): the first with matching hardware, else the one offline "pc" with this
// name, else the only offline "pc".
std::optional<QString> oncekiKayitAdayi(const QList<HesapCihaz> &liste, const QString &cihazAdi);
// The label of a device's platform; an empty one is "Bilinmiyor", or "?" in the Google
// path's dialog.
QString platformEtiketi(const QString &platform, bool girisDialogu = false);

} // namespace kavilo::kurulum_hesap
