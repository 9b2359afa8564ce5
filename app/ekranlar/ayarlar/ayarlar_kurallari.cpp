/*
 * Turns settings input and server refusals into values and translation keys, without touching a
 * widget or saving anything. Mind the two meanings of an empty optional: from a check
 * (`kullaniciAdiHatasi`, `sifreDegisimHatasi`) it means the input passed, from a formatter
 * (`telefonBicimle`, `yeniCihazAdi`) it means there is nothing to use. The message functions test
 * known error codes in order and end in a fallback key, so an unknown code still gets a text. The
 * folder check is the one part that reads the file system.
 */
#include "ekranlar/ayarlar/ayarlar_kurallari.h"

#include "cekirdek/hesap_kurallari.h"
#include "ekranlar/kurulum/kurulum_hesap_kurallari.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QDir>
#include <QFileInfo>

namespace kavilo::ayarlar_kurallari {

namespace {

// An absent error matches no code, so callers then drop through to their fallback message. The
// comparison is exact and case-sensitive.
bool kodu(const std::optional<QString> &hata, std::initializer_list<const char *> kodlar) {
  if (!hata)
    return false;
  for (const char *k : kodlar)
    if (*hata == QLatin1String(k))
      return true;
  return false;
}

bool baglantiMi(const std::optional<QString> &hata) { return kodu(hata, {"baglanti"}); }

// The real path of a folder, or "" when it does not exist.
QString gercek(const QString &yol) {
  // `isDir` follows links and is false for a plain file, so a file path also yields "".
  const QFileInfo f(yol);
  return f.isDir() ? f.canonicalFilePath() : QString();
}

// Whether `alt` lies inside `ust` (both real paths), by whole components.
bool icindeMi(const QString &alt, const QString &ust) {
  // The root already ends in a slash; the general test would look for "//", which no real path
  // starts with.
  if (ust == QLatin1String("/"))
    return alt != ust;
  // The added slash keeps "/a/bc" from counting as inside "/a/b", and makes equal paths not inside
  // each other.
  return alt.startsWith(ust + QLatin1Char('/'));
}

} // namespace

// `toLower` ignores the system locale, so "I" becomes "i" under a Turkish one too.
QString kullaniciAdiBicimle(const QString &yazilan) { return yazilan.trimmed().toLower(); }

std::optional<QString> kullaniciAdiHatasi(const QString &ad) {
  if (hesap::kullaniciAdiGecerliMi(ad))
    return std::nullopt;
  return QStringLiteral("kurulum_kullanici_adi_format");
}

QString kullaniciAdiSonucu(const KisaSonuc &s) {
  if (s.ok)
    return QStringLiteral("ayarlar_kullanici_adi_kaydedildi");
  if (kodu(s.hata, {"alinmis", "kullanici_adi_alinmis"}))
    return QStringLiteral("ayarlar_kullanici_adi_alinmis");
  // Tested before the fallback, which would otherwise blame the name's format for a lost
  // connection.
  if (baglantiMi(s.hata))
    return QStringLiteral("kurulum_baglanti_yok");
  return QStringLiteral("kurulum_kullanici_adi_format");
}

std::optional<QString> telefonBicimle(const UlkeKodu &ulke, const QString &yazilan) {
  const QString numara = e164Birlestir(ulke, yazilan);
  // The joined number is judged, not the typed part alone.
  if (!e164Deseni().match(numara).hasMatch())
    return std::nullopt;
  return numara;
}

QString telefonSonucu(const KisaSonuc &s) {
  if (s.ok)
    return QStringLiteral("ayarlar_telefon_kaydedildi");
  if (kodu(s.hata, {"alinmis", "telefon_alinmis"}))
    return QStringLiteral("ayarlar_telefon_alinmis");
  if (baglantiMi(s.hata))
    return QStringLiteral("kurulum_baglanti_yok");
  return QStringLiteral("kurulum_telefon_gecersiz");
}

QString telefonZorunluHatasi(const std::optional<QString> &hata) {
  if (kodu(hata, {"alinmis", "telefon_alinmis"}))
    return QStringLiteral("kurulum_telefon_alinmis");
  if (kodu(hata, {"gecersiz", "telefon"}))
    return QStringLiteral("kurulum_telefon_gecersiz");
  // Unlike `telefonSonucu`, an unknown or absent code reads as a connection error here, which also
  // covers "baglanti".
  return QStringLiteral("baglanti_hatasi");
}

std::optional<QString> yeniCihazAdi(const QString &yazilan, const QString &mevcut) {
  const QString ad = kurulum_hesap::cihazAdiTemizle(yazilan);
  // The cleaned name is compared, so retyping the stored name with spaces around it is no change.
  if (ad.isEmpty() || ad == mevcut)
    return std::nullopt;
  return ad;
}

std::optional<QString> sifreDegisimHatasi(bool eskiDogru, const QString &yeni, const QString &tekrar) {
  if (!eskiDogru)
    return QStringLiteral("ayarlar_sifre_eski_hatali");
  // A weak new password is reported before a mismatch with its repetition.
  if (!hesap::sifreGucluMu(yeni))
    return QStringLiteral("kurulum_sifre_kural");
  if (tekrar != yeni)
    return QStringLiteral("kurulum_sifre_uyumsuz");
  return std::nullopt;
}

QString sifreDegisimSonucu(const std::optional<QString> &hata) {
  if (kodu(hata, {"eski", "hatali", "sifre"}))
    return QStringLiteral("ayarlar_sifre_eski_hatali");
  if (kodu(hata, {"limit"}))
    return QStringLiteral("hesap_sil_limit");
  if (baglantiMi(hata))
    return QStringLiteral("kurulum_baglanti_yok");
  return QStringLiteral("kurulum_sifre_kural");
}

QString hesapSilHatasi(const std::optional<QString> &hata) {
  if (kodu(hata, {"sifre", "hatali"}))
    return QStringLiteral("genel_sifre_yanlis");
  if (kodu(hata, {"limit"}))
    return QStringLiteral("hesap_sil_limit");
  if (baglantiMi(hata))
    return QStringLiteral("hesap_sil_baglanti");
  // An absent error lands here too, so call this only after a refusal.
  return QStringLiteral("hesap_sil_bulunamadi");
}

KlasorKarari klasorEklenebilir(const QString &yol, const QStringList &izlenenler) {
  const QString yeni = gercek(yol);
  if (yeni.isEmpty())
    return KlasorKarari::yok;
  if (yeni == QLatin1String("/"))
    return KlasorKarari::kok;
  // The first conflicting entry in list order decides. With "/a/Foto" watched, "/a/Foto/x" gives
  // `icinde`, "/a" gives `kapsiyor` and "/a/Foto2" gives `eklenir`.
  for (const QString &i : izlenenler) {
    const QString izlenen = gercek(i);
    // A watched folder that is gone must be skipped: with an empty `ust`, `icindeMi` would look
    // for a leading "/" and report the new folder as inside it.
    if (izlenen.isEmpty())
      continue;
    if (izlenen == yeni)
      return KlasorKarari::izleniyor;
    if (icindeMi(yeni, izlenen))
      return KlasorKarari::icinde;
    if (icindeMi(izlenen, yeni))
      return KlasorKarari::kapsiyor;
  }
  return KlasorKarari::eklenir;
}

QString klasorKarariMesaji(KlasorKarari k) {
  // There is no default label, so compilers can warn when a new enumerator lacks a message.
  switch (k) {
  case KlasorKarari::eklenir:
    return {};
  case KlasorKarari::kok:
    return QStringLiteral("ayar_klasor_kok");
  case KlasorKarari::yok:
    return QStringLiteral("ayar_klasor_yok_hata");
  case KlasorKarari::izleniyor:
    return QStringLiteral("ayar_klasor_zaten");
  case KlasorKarari::icinde:
    return QStringLiteral("ayar_klasor_icinde");
  case KlasorKarari::kapsiyor:
    return QStringLiteral("ayar_klasor_kapsiyor");
  }
  return {};
}

} // namespace kavilo::ayarlar_kurallari
