/*
 * Gives typed access to a preferences store under fixed keys, with fallbacks for missing values,
 * and makes sure a device id exists at load. The password part keeps a salt, an iteration count
 * and a digest that change together. sifreDene builds a check from them that hashes on a worker,
 * and frenliDene runs that or another check under the failure count, the wait and the
 * one-at-a-time flag. The coroutines go on using the store, and many of them this object, after
 * suspending, so both must outlive the running tasks.
 */
#include "servisler/ayarlar_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/hesap_kurallari.h"
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <algorithm>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace kavilo {

AyarlarServisi *ayarlar = nullptr;

namespace {

// These texts are the names in the stored file: renaming one orphans the values already saved
// under it. A key added here also belongs in the list of fabrikaAyarlarinaSifirla, or it survives
// a reset.
const QString kKurulumTamam = QStringLiteral("kurulum_tamam");
const QString kCihazId = QStringLiteral("cihaz_id");
const QString kCihazAdi = QStringLiteral("cihaz_adi");
const QString kCihazTipi = QStringLiteral("cihaz_tipi");
const QString kKullaniciId = QStringLiteral("kullanici_id");
const QString kKullaniciAdi = QStringLiteral("kullanici_adi");
const QString kEposta = QStringLiteral("eposta");
const QString kTelefon = QStringLiteral("telefon");
const QString kSozlesme = QStringLiteral("sozlesme_kabul_surum");
const QString kProfilFoto = QStringLiteral("profil_foto_var");
const QString kEslesmeKlasoru = QStringLiteral("eslesme_klasoru");
const QString kSifreTuz = QStringLiteral("sifre_tuz");
const QString kSifreHash = QStringLiteral("sifre_hash");
const QString kSifreTur = QStringLiteral("sifre_tur_sayisi");
const QString kHmacSecret = QStringLiteral("hmac_secret_hex");
const QString kSifreHatali = QStringLiteral("sifre_hatali_deneme");
const QString kSifreBekleBitis = QStringLiteral("sifre_bekle_bitis_ms");

// Keeps "unset" apart from "set but empty", a difference that kullaniciKoku relies on.
std::optional<QString> ortam(const char *ad) {
  if (!qEnvironmentVariableIsSet(ad))
    return std::nullopt;
  return qEnvironmentVariable(ad);
}

QString kullaniciKokuBurada() {
#ifdef Q_OS_WIN
  return ayarlar_bicim::kullaniciKoku(ortam("USERPROFILE"), ortam("HOME"));
#else
  std::optional<QString> ev = ortam("HOME");
  if (!ev) {
    // Without HOME the folders would be relative to the working folder: the user
    // database knows the home folder.
    if (const passwd *k = getpwuid(getuid()); k && k->pw_dir && *k->pw_dir) {
      // getpwuid returns storage that a later call may overwrite; the conversion copies the text
      // out at once.
      ev = QString::fromLocal8Bit(k->pw_dir);
      birKezYaz(QStringLiteral("AyarlarServisi/ev"),
                QStringLiteral("AyarlarServisi: HOME tanımlı değil → ev klasörü kullanıcı kaydından: ") + *ev);
    }
  }
  return ayarlar_bicim::kullaniciKoku(std::nullopt, ev);
#endif
}

// Takes the id by value and the store by pointer because the task may run on after its caller has
// returned; a reference to the caller's local id would dangle.
QCoro::Task<void> yeniKimlikYazimIzle(TercihDeposu *depo, QString id) {
  const bool ok = co_await depo->metinYaz(kCihazId, id);
  if (!ok)
    qWarning().noquote() << QStringLiteral(
        "AyarlarServisi: yeni cihaz kimliği diske yazılamadı; yalnız bu çalışmada geçerli.");
}

// Checks `sifre` against a stored digest; `turSayisi` 0 means the plain SHA-256 form.
bool sifreOzetiTutar(const QString &sifre, const QString &tuz, const QString &ozet, qint64 turSayisi) {
  QString hesap;
  if (turSayisi <= 0)
    hesap = AyarlarServisi::sifreHashle(sifre, tuz);
  else
    hesap = AyarlarServisi::sifreTuret(sifre, tuz, static_cast<int>(turSayisi));
  // Compares hex text with hex text, so the stored digest must be in lower case, the form that
  // both hash functions produce.
  return kripto::sabitZamanliEsit(hesap.toLatin1(), ozet.toUtf8());
}

} // namespace

namespace ayarlar_bicim {

QString yolBirlestir(const QString &ilk, const QString &ikinci, QChar ayirici) {
  // "/home/u" and "KAVILO" with '/' give "/home/u/KAVILO", while "C:\" gets no second separator.
  // Both slash kinds are accepted on every platform.
  if (ilk.endsWith(u'/') || ilk.endsWith(u'\\'))
    return ilk + ikinci;
  return ilk + ayirici + ikinci;
}

QString kullaniciKoku(const std::optional<QString> &userProfile, const std::optional<QString> &home) {
  if (userProfile)
    return *userProfile;
  if (home)
    return *home;
  return QStringLiteral(".");
}

} // namespace ayarlar_bicim

QCoro::Task<std::unique_ptr<AyarlarServisi>> AyarlarServisi::yukle(TercihDeposu &depo, IlkKimlikKaydi kayit) {
  auto servis = std::make_unique<AyarlarServisi>(depo);
  if (depo.metin(kCihazId))
    co_return servis;
  const QString id = kripto::rastgeleHex(16);
  if (depo.yuklemeDurumu() == TercihDeposu::YuklemeDurumu::okunamadi) {
    // The file is there but could not be read: it may well hold this device's id, so
    // nothing is written over it. The id below holds for this run only, in memory; the
    // next start reads the file again.
    qWarning().noquote() << QStringLiteral(
        "AyarlarServisi: tercih dosyası okunamadı; cihaz kimliği yalnız bu çalışma için "
        "geçici, dosyaya dokunulmadı.");
    co_await depo.metinYaz(kCihazId, id);
    co_return servis;
  }
  // A missing file is an ordinary first start and stays silent. Here the file was read but holds
  // no id, which is worth a warning because a new id breaks the existing pairings.
  if (depo.yuklemeDurumu() != TercihDeposu::YuklemeDurumu::dosyaYok)
    qWarning().noquote() << QStringLiteral(
        "AyarlarServisi: tercih dosyasında cihaz kimliği kalmamış; yeni kimlik yazılıyor "
        "(eşleşmeler yeniden kurulmalı).");
  if (kayit == IlkKimlikKaydi::arkaPlanda) {
    arkaPlandaBaslat(yeniKimlikYazimIzle(&depo, id), QStringLiteral("AyarlarServisi"));
    co_return servis;
  }
  co_await yeniKimlikYazimIzle(&depo, id);
  co_return servis;
}

QString AyarlarServisi::metinVeyaBos(const QString &anahtar) const { return depo_.metin(anahtar).value_or(QString()); }

QString AyarlarServisi::cihazId() {
  if (auto id = depo_.metin(kCihazId))
    return *id;
  // Only after a factory reset: the view takes the new id at once; the write runs on.
  const QString id = kripto::rastgeleHex(16);
  arkaPlandaBaslat(yeniKimlikYazimIzle(&depo_, id), QStringLiteral("AyarlarServisi"));
  return id;
}

// Returns the new id whether or not the save worked; a failure shows only in the log.
QCoro::Task<QString> AyarlarServisi::cihazIdYenile() {
  const QString id = kripto::rastgeleHex(16);
  const bool ok = co_await depo_.metinYaz(kCihazId, id);
  if (!ok)
    qWarning().noquote() << QStringLiteral("AyarlarServisi: yenilenen cihaz kimliği diske yazılamadı.");
  co_return id;
}

QCoro::Task<bool> AyarlarServisi::cihazIdAyarla(const QString &id) { return depo_.metinYaz(kCihazId, id); }
QString AyarlarServisi::cihazAdi() const { return metinVeyaBos(kCihazAdi); }
QCoro::Task<bool> AyarlarServisi::cihazAdiGuncelle(const QString &ad) { return depo_.metinYaz(kCihazAdi, ad); }
QString AyarlarServisi::cihazTipi() const { return depo_.metin(kCihazTipi).value_or(QStringLiteral("pc")); }

QString AyarlarServisi::kullaniciId() const { return metinVeyaBos(kKullaniciId); }
QString AyarlarServisi::kullaniciAdi() const { return metinVeyaBos(kKullaniciAdi); }
QString AyarlarServisi::eposta() const { return metinVeyaBos(kEposta); }
QString AyarlarServisi::telefon() const { return metinVeyaBos(kTelefon); }
// Lower-cased here and in kurulumuKaydet alike, so both ways of storing the name leave the same
// form; keep the two in step.
QCoro::Task<bool> AyarlarServisi::kullaniciAdiGuncelle(const QString &ad) {
  return depo_.metinYaz(kKullaniciAdi, ad.toLower());
}
QCoro::Task<bool> AyarlarServisi::telefonGuncelle(const QString &t) { return depo_.metinYaz(kTelefon, t.trimmed()); }
// All three account fields are needed; the phone number plays no part.
bool AyarlarServisi::hesapVar() const {
  return !kullaniciId().isEmpty() && !kullaniciAdi().isEmpty() && !eposta().isEmpty();
}

// 0 stands for "never accepted" and is below every real version, so a comparison with
// kGuncelSozlesmeSurumu needs no special case.
int AyarlarServisi::sozlesmeKabulSurumu() const { return static_cast<int>(depo_.tamsayi(kSozlesme).value_or(0)); }
QCoro::Task<bool> AyarlarServisi::sozlesmeKabulEt() { return depo_.tamsayiYaz(kSozlesme, kGuncelSozlesmeSurumu); }
bool AyarlarServisi::kurulumTamam() const { return depo_.mantiksal(kKurulumTamam).value_or(false); }
QCoro::Task<bool> AyarlarServisi::kurulumTamamlandiIsaretle() { return depo_.mantiksalYaz(kKurulumTamam, true); }
bool AyarlarServisi::profilFotoVar() const { return depo_.mantiksal(kProfilFoto).value_or(false); }
QCoro::Task<bool> AyarlarServisi::profilFotoVarAyarla(bool var) { return depo_.mantiksalYaz(kProfilFoto, var); }

// The parameters are taken by value because they are read again after suspensions. An empty
// account field skips its write, so a value stored earlier stays; the device name and the password
// are written in every case. The setup flag is not touched: kurulumTamamlandiIsaretle sets it
// separately.
QCoro::Task<void> AyarlarServisi::kurulumuKaydet(QString cihazAdi, QString eposta, QString kullaniciAdi,
                                                 QString kullaniciId, QString sifre, QString telefon) {
  // Values are made before each co_await: g++ 12 destroys temporaries of a co_await
  // expression twice.
  const QString tip = QStringLiteral("pc");
  const QString ad = kullaniciAdi.toLower();
  const QString posta = eposta.trimmed().toLower();
  const QString tel = telefon.trimmed();
  co_await depo_.metinYaz(kCihazAdi, cihazAdi);
  co_await depo_.metinYaz(kCihazTipi, tip);
  if (!kullaniciAdi.isEmpty())
    co_await depo_.metinYaz(kKullaniciAdi, ad);
  if (!eposta.isEmpty())
    co_await depo_.metinYaz(kEposta, posta);
  if (!telefon.isEmpty())
    co_await depo_.metinYaz(kTelefon, tel);
  if (!kullaniciId.isEmpty())
    co_await depo_.metinYaz(kKullaniciId, kullaniciId);
  co_await sifreYaz(sifre);
}

std::optional<QString> AyarlarServisi::eslesmeKlasoru() const { return depo_.metin(kEslesmeKlasoru); }
QCoro::Task<bool> AyarlarServisi::eslesmeKlasoruAyarla(const QString &yol) {
  return depo_.metinYaz(kEslesmeKlasoru, yol);
}

QString AyarlarServisi::yolBirlestir(const QString &ilk, const QString &ikinci) {
  return ayarlar_bicim::yolBirlestir(ilk, ikinci, QDir::separator());
}

QString AyarlarServisi::varsayilanEslesmeKoku() {
  return yolBirlestir(kullaniciKokuBurada(), QStringLiteral("KAVILO"));
}

QString AyarlarServisi::varsayilanAnaFotoKlasoru() {
#ifndef Q_OS_WIN
  // The desktop's own pictures folder (XDG), which is ~/Pictures unless the user moved it.
  const QString xdg = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Without HOME the desktop's answer is passed over and kullaniciKokuBurada decides through the
  // user record, so this folder and the default pairing root start from the same home.
  if (!xdg.isEmpty() && qEnvironmentVariableIsSet("HOME"))
    return xdg;
#endif
  return yolBirlestir(kullaniciKokuBurada(), QStringLiteral("Pictures"));
}

// The key here and those in the next three getters must match what hedefKlasorAyarla builds:
// "hedef_" + "ses" gives "hedef_ses". The fallback is an argument of value_or, so it is worked out
// even when a path is stored.
QString AyarlarServisi::anaFotoKlasoru() const {
  return depo_.metin(QStringLiteral("hedef_ana_foto")).value_or(varsayilanAnaFotoKlasoru());
}
QString AyarlarServisi::dokumanHedefKlasoru() const {
  return depo_.metin(QStringLiteral("hedef_dokuman")).value_or(eslesmeAlti(QStringLiteral("Dokümanlar")));
}
QString AyarlarServisi::sesHedefKlasoru() const {
  return depo_.metin(QStringLiteral("hedef_ses")).value_or(eslesmeAlti(QStringLiteral("Ses Kayıtları")));
}
QString AyarlarServisi::digerHedefKlasoru() const {
  return depo_.metin(QStringLiteral("hedef_diger")).value_or(eslesmeAlti(QStringLiteral("Diğer")));
}
QCoro::Task<bool> AyarlarServisi::hedefKlasorAyarla(const QString &tur, const QString &yol) {
  return depo_.metinYaz(QStringLiteral("hedef_") + tur, yol);
}

QString AyarlarServisi::eslesmeAlti(const QString &ad) const {
  const auto kok = eslesmeKlasoru();
  // An unset root and an empty one both lead to the default: with the home /home/u, "Diğer"
  // becomes /home/u/KAVILO/Diğer.
  return yolBirlestir(kok && !kok->isEmpty() ? *kok : varsayilanEslesmeKoku(), ad);
}

// Digests stored without an iteration count depend on this exact text and order; any change here
// would make them fail to match.
QString AyarlarServisi::sifreHashle(const QString &sifre, const QString &tuz) {
  return kripto::sha256Hex((tuz + u':' + sifre).toUtf8());
}

QString AyarlarServisi::sifreTuret(const QString &sifre, const QString &tuz, int turSayisi) {
  // The salt goes in as its hex text, not as the bytes it spells. The 32 output bytes become 64
  // hex characters.
  return QString::fromLatin1(kripto::pbkdf2Sha256(sifre.toUtf8(), tuz.toUtf8(), turSayisi, 32).toHex());
}

QCoro::Task<bool> AyarlarServisi::sifreYaz(QString sifre) {
  const QString tuz = kripto::rastgeleHex(16);
  // Captures copies and calls a static function, so the worker thread never touches this object or
  // the store. Run on the UI thread, 200,000 iterations would block it.
  auto turet = [sifre, tuz] { return sifreTuret(sifre, tuz, kSifreTurSayisi); };
  auto gorev = isciyeVer(std::move(turet));
  const QString ozet = co_await gorev;
  // The three keys change in one turn, so they reach the file in one atomic save:
  // no state on disk pairs a new salt with an old digest.
  auto tuzYazimi = depo_.metinYaz(kSifreTuz, tuz);
  auto turYazimi = depo_.tamsayiYaz(kSifreTur, kSifreTurSayisi);
  auto ozetYazimi = depo_.metinYaz(kSifreHash, ozet);
  // Awaited only now that all three writes have been started; awaiting the first before starting
  // the others would let a save happen in between.
  const bool tuzOk = co_await tuzYazimi;
  const bool turOk = co_await turYazimi;
  const bool ozetOk = co_await ozetYazimi;
  if (!(tuzOk && turOk && ozetOk)) {
    qWarning().noquote() << QStringLiteral("AyarlarServisi: şifre diske yazılamadı.");
    co_return false;
  }
  co_return true;
}

qint64 AyarlarServisi::sifreBeklemeMs(int hataliDeneme) {
  if (hataliDeneme <= 5)
    return 0;
  // Six failures give shift 0 and 30 s, seven 60 s, ten 480 s; eleven would give 960 s and is cut
  // to 900 s. The limit of 30 keeps the shifted value inside 64 bits however large the count
  // grows.
  const int kat = std::min(hataliDeneme - 6, 30);
  return std::min<qint64>(30'000LL << kat, kSifreEnUzunBeklemeMs);
}

int AyarlarServisi::sifreHataliDeneme() const {
  const qint64 n = depo_.tamsayi(kSifreHatali).value_or(0);
  // A negative stored count reads as 0 and a huge one as a million, so the cast and the +1 in
  // frenliDene cannot overflow.
  return static_cast<int>(std::clamp<qint64>(n, 0, 1'000'000));
}

qint64 AyarlarServisi::sifreBekleBitisMs() const {
  const qint64 bitis = depo_.tamsayi(kSifreBekleBitis).value_or(0);
  const qint64 simdi = saat().simdiMs();
  // An end further ahead than the longest wait comes from a clock set back or an edited
  // file: it is cut to the longest wait from now, and stored so, so that it ends.
  if (bitis > simdi + kSifreEnUzunBeklemeMs) {
    const qint64 kesik = simdi + kSifreEnUzunBeklemeMs;
    // The lambda captures nothing and takes its values as parameters: parameters are copied into
    // the coroutine's frame, while captures would sit in a temporary closure that is gone once
    // this statement ends.
    arkaPlandaBaslat(
        [](TercihDeposu *d, qint64 k) -> QCoro::Task<void> {
          auto yaz = d->tamsayiYaz(kSifreBekleBitis, k);
          co_await yaz;
        }(&depo_, kesik),
        QStringLiteral("AyarlarServisi"));
    return kesik;
  }
  return bitis;
}

int AyarlarServisi::sifreBekleSaniye() const {
  const qint64 kalan = sifreBekleBitisMs() - saat().simdiMs();
  if (kalan <= 0)
    return 0;
  // Rounds up, so 1 ms left still shows as 1 s and 0 is returned only when the wait is over.
  return static_cast<int>((kalan + 999) / 1000);
}

QString AyarlarServisi::sifreRetMetni(const SifreDenemesi &d, const QString &yanlisAnahtari) {
  if (d.durum == SifreDenemesi::Durum::bekle)
    return AppL10n::t(QStringLiteral("kilit_bekle"), {{QStringLiteral("saniye"), QString::number(d.saniye)}});
  return AppL10n::t(yanlisAnahtari);
}

// Order matters: refuse when busy, refuse while waiting, then run the check and record its result.
// Refusals return before `denetim` is called and change neither the count nor the end of the wait.
QCoro::Task<AyarlarServisi::SifreDenemesi> AyarlarServisi::frenliDene(std::function<QCoro::Task<bool>()> denetim) {
  using D = SifreDenemesi::Durum;
  if (sifreDenemesiSuruyor_)
    co_return SifreDenemesi{D::mesgul, 0};
  if (const int s = sifreBekleSaniye(); s > 0)
    co_return SifreDenemesi{D::bekle, s};
  // No suspension lies between the busy test and this line, so two tries on the UI thread cannot
  // both get through.
  sifreDenemesiSuruyor_ = true;
  bool tutar = false;
  try {
    auto g = denetim();
    tutar = co_await g;
  } catch (...) {
    // An exception counts as a wrong try. Letting it out would leave the busy flag set, and each
    // later try would be refused.
    tutar = false;
  }
  if (tutar) {
    // Skips the two removals when there is nothing to clear, as after a first correct try.
    if (depo_.iceriyor(kSifreHatali) || depo_.iceriyor(kSifreBekleBitis)) {
      auto s1 = depo_.sil(kSifreHatali);
      auto s2 = depo_.sil(kSifreBekleBitis);
      co_await s1;
      co_await s2;
    }
    sifreDenemesiSuruyor_ = false;
    co_return SifreDenemesi{D::dogru, 0};
  }
  const int hatali = sifreHataliDeneme() + 1;
  // The count already includes this failure: the fifth gives 0 and removes any old end, the sixth
  // stores an end 30,000 ms from now.
  const qint64 bekleme = sifreBeklemeMs(hatali);
  auto y1 = depo_.tamsayiYaz(kSifreHatali, hatali);
  QCoro::Task<bool> y2 = bekleme > 0 ? depo_.tamsayiYaz(kSifreBekleBitis, saat().simdiMs() + bekleme)
                                     : depo_.sil(kSifreBekleBitis);
  co_await y1;
  co_await y2;
  sifreDenemesiSuruyor_ = false;
  // The failure that starts a wait is reported as `bekle` with its seconds, not as `yanlis`, so
  // the caller can show the wait at once.
  if (bekleme > 0) {
    qInfo().noquote() << QStringLiteral("AyarlarServisi: %1 hatalı şifre denemesi → %2 sn bekleme.")
                             .arg(hatali)
                             .arg(bekleme / 1000);
    co_return SifreDenemesi{D::bekle, static_cast<int>(bekleme / 1000)};
  }
  co_return SifreDenemesi{D::yanlis, 0};
}

QCoro::Task<AyarlarServisi::SifreDenemesi> AyarlarServisi::sifreDene(QString sifre) {
  using D = SifreDenemesi::Durum;
  const auto tuz = depo_.metin(kSifreTuz);
  const auto ozet = depo_.metin(kSifreHash);
  const bool sifreVar = tuz && ozet && !tuz->isEmpty() && !ozet->isEmpty();
  // A missing count reads as 0 and selects the plain digest. The upper bound tested below also
  // keeps the value within int for the cast in sifreOzetiTutar.
  const qint64 tur = depo_.tamsayi(kSifreTur).value_or(0);
  // Nothing stored: nothing to guess, nothing counted (a wait still shows). A tampered
  // iteration count must not freeze a worker for minutes.
  if (!sifreVar || tur > 10'000'000) {
    // Gives the same two refusals in the same order as frenliDene, which this branch bypasses so
    // that no failure is counted.
    if (sifreDenemesiSuruyor_)
      co_return SifreDenemesi{D::mesgul, 0};
    if (const int s = sifreBekleSaniye(); s > 0)
      co_return SifreDenemesi{D::bekle, s};
    co_return SifreDenemesi{D::yanlis, 0};
  }
  const QString t = *tuz, o = *ozet;
  // A coroutine lambda reads its captures from the closure, not from its own frame. frenliDene
  // holds a copy of the closure in its parameter for as long as it awaits the check, which keeps
  // them alive.
  auto yerel = [sifre, t, o, tur]() -> QCoro::Task<bool> {
    auto dene = [sifre, t, o, tur] { return sifreOzetiTutar(sifre, t, o, tur); };
    auto gorev = isciyeVer(std::move(dene));
    const bool tutar = co_await gorev;
    co_return tutar;
  };
  auto g = frenliDene(yerel);
  const SifreDenemesi d = co_await g;
  // The older plain digest is replaced by the stretched form at once.
  if (d.dogruMu() && tur <= 0) {
    auto yaz = sifreYaz(sifre);
    const bool yazildi = co_await yaz;
    if (!yazildi)
      qWarning().noquote() << QStringLiteral("AyarlarServisi: eski şifre özeti yenilenemedi.");
    else
      qInfo().noquote() << QStringLiteral("AyarlarServisi: eski şifre özeti PBKDF2 biçimine çevrildi.");
  }
  co_return d;
}

// False also covers a refusal for waiting or being busy, so it does not prove the password wrong;
// callers that must tell these apart need sifreDene.
QCoro::Task<bool> AyarlarServisi::sifreDogru(QString sifre) {
  auto dene = sifreDene(std::move(sifre));
  const SifreDenemesi d = co_await dene;
  co_return d.dogruMu();
}

bool AyarlarServisi::sifreVarMi() const {
  // The same condition as `sifreVar` in sifreDene: a salt without a digest, or the reverse, counts
  // as no password.
  return !metinVeyaBos(kSifreTuz).isEmpty() && !metinVeyaBos(kSifreHash).isEmpty();
}

bool AyarlarServisi::sifreGucluMu(const QString &sifre) { return hesap::sifreGucluMu(sifre); }

QCoro::Task<bool> AyarlarServisi::kurulumTamamKaldir() {
  auto g = depo_.sil(kKurulumTamam);
  const bool tamam = co_await g;
  co_return tamam;
}

// Removing the id means that the next cihazId() call creates a new one.
QCoro::Task<bool> AyarlarServisi::fabrikaAyarlarinaSifirla() {
  const QString anahtarlar[] = {kKurulumTamam,
                                kCihazAdi,
                                kCihazId,
                                kCihazTipi,
                                kSifreTuz,
                                kSifreHash,
                                kSifreTur,
                                kHmacSecret,
                                kEslesmeKlasoru,
                                kKullaniciId,
                                kKullaniciAdi,
                                kEposta,
                                kTelefon,
                                kSozlesme,
                                kProfilFoto,
                                kSifreHatali,
                                kSifreBekleBitis};
  // Every removal lands in the view before the first save starts: one save holds them.
  std::vector<QCoro::Task<bool>> kayitlar;
  for (const auto &a : anahtarlar)
    kayitlar.push_back(depo_.sil(a));
  bool tamam = true;
  for (auto &k : kayitlar) {
    // Awaited into a variable before the && so that a failed removal does not short-circuit the
    // rest: each task is awaited, and one failure makes the result false.
    const bool b = co_await k;
    tamam = tamam && b;
  }
  co_return tamam;
}

} // namespace kavilo
