#include "ekranlar/kurulum/kurulum_hesap_kurallari.h"

#include "servisler/ayarlar_servisi.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QRegularExpression>

#include <algorithm>

namespace kavilo::kurulum_hesap {

namespace {

const QRegularExpression &_handleDeseni() {
  static const QRegularExpression d(QStringLiteral("^[a-z0-9_.]{3,20}$"));
  return d;
}

// Turkish letters or any Unicode white space.
const QRegularExpression &_turkceVeBosluk() {
  static const QRegularExpression d(QStringLiteral("[çğıöşüÇĞİÖŞÜ\\s]"), QRegularExpression::UseUnicodePropertiesOption);
  return d;
}

const QRegularExpression &_epostaDeseni() {
  static const QRegularExpression d(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
                                    QRegularExpression::UseUnicodePropertiesOption);
  return d;
}

std::optional<QString> _hata(const char *anahtar) { return QString::fromLatin1(anahtar); }

QString _ad(const HesapCihaz &c) { return c.ad.trimmed().toLower(); }

} // namespace

std::optional<QString> cihazAdiHata(const QString &ad) {
  if (ad.trimmed().isEmpty())
    return _hata("kurulum_cihaz_adi_gerekli");
  return std::nullopt;
}

std::optional<QString> kullaniciAdiHata(const QString &ad) {
  const QString k = ad.trimmed();
  if (_turkceVeBosluk().match(k).hasMatch())
    return _hata("kurulum_kullanici_adi_turkce");
  if (!_handleDeseni().match(k.toLower()).hasMatch())
    return _hata("kurulum_kullanici_adi_format");
  return std::nullopt;
}

std::optional<QString> epostaHata(const QString &eposta) {
  if (!_epostaDeseni().match(eposta.trimmed()).hasMatch())
    return _hata("kurulum_eposta_gecersiz");
  return std::nullopt;
}

std::optional<QString> sifreHata(const QString &sifre) {
  if (!AyarlarServisi::sifreGucluMu(sifre))
    return _hata("kurulum_sifre_kural");
  return std::nullopt;
}

std::optional<QString> tekrarHata(const QString &sifre, const QString &tekrar) {
  if (sifre != tekrar)
    return _hata("kurulum_sifre_uyumsuz");
  return std::nullopt;
}

std::optional<QString> girisKullaniciAdiHata(const QString &ad) {
  const QString k = ad.trimmed();
  if (k.isEmpty())
    return _hata("kurulum_alan_gerekli");
  if (_turkceVeBosluk().match(k).hasMatch())
    return _hata("kurulum_kullanici_adi_turkce");
  return std::nullopt;
}

std::optional<QString> girisEpostaHata(const QString &eposta) {
  if (eposta.trimmed().isEmpty())
    return _hata("kurulum_alan_gerekli");
  return std::nullopt;
}

std::optional<QString> girisSifreHata(const QString &sifre) {
  if (sifre.isEmpty())
    return _hata("kurulum_alan_gerekli");
  return std::nullopt;
}

QString girisKimligi(KimlikTuru tur, const QString &kullaniciAdi, const QString &eposta, const UlkeKodu &ulke,
                     const QString &telefon) {
  switch (tur) {
  case KimlikTuru::eposta:
    return eposta.trimmed();
  case KimlikTuru::telefon:
    return e164Birlestir(ulke, telefon);
  case KimlikTuru::kullaniciAdi:
    break;
  }
  return kullaniciAdi.trimmed().toLower();
}

QString kayitTelefonu(const UlkeKodu &ulke, const QString &telefon) {
  const QString birlesik = e164Birlestir(ulke, telefon);
  return birlesik == ulke.aramaKodu ? QString() : birlesik;
}

TelefonDurumu telefonDurumu(const UlkeKodu &ulke, const QString &telefon) {
  if (telefon.isEmpty())
    return {};
  const QString birlesik = e164Birlestir(ulke, telefon);
  if (e164Deseni().match(birlesik).hasMatch())
    return {birlesik, true};
  return {QStringLiteral("kurulum_telefon_gecersiz"), false};
}

QString girisHataAnahtari(const std::optional<QString> &hata) {
  return hata == QLatin1String("engelli") ? QStringLiteral("kurulum_hesap_engelli")
                                          : QStringLiteral("kurulum_giris_hatali");
}

QString kayitHataAnahtari(const std::optional<QString> &hata) {
  static const std::pair<const char *, const char *> tablo[] = {
      {"eposta", "kurulum_eposta_gecersiz"},
      {"eposta_alinmis", "kurulum_eposta_alinmis"},
      {"telefon", "kurulum_telefon_gecersiz"},
      {"telefon_alinmis", "kurulum_telefon_alinmis"},
      {"kullanici_adi", "kurulum_kullanici_adi_format"},
      {"kullanici_adi_alinmis", "ayarlar_kullanici_adi_alinmis"},
      {"sifre_zayif", "kurulum_sifre_kural"},
  };
  if (hata)
    for (const auto &[kod, anahtar] : tablo)
      if (*hata == QLatin1String(kod))
        return QString::fromLatin1(anahtar);
  return QStringLiteral("kurulum_baglanti_yok");
}

bool girisHesabiTam(const HesapGirisSonuc &s) {
  const auto dolu = [](const std::optional<QString> &m) { return m && !m->trimmed().isEmpty(); };
  return dolu(s.kullaniciId) && dolu(s.kullaniciAdi) && dolu(s.eposta);
}

QString cihazAdiTemizle(const QString &ad) {
  QString temiz;
  temiz.reserve(ad.size());
  for (const QChar c : ad)
    if (c.category() != QChar::Other_Control)
      temiz += c;
  temiz = temiz.trimmed();
  constexpr qsizetype kEnFazlaBayt = 63;
  if (temiz.toUtf8().size() <= kEnFazlaBayt)
    return temiz;
  // Whole code points only: a surrogate pair is never split.
  QString kesik;
  qsizetype bayt = 0;
  for (qsizetype i = 0; i < temiz.size();) {
    const qsizetype uzunluk = temiz.at(i).isHighSurrogate() && i + 1 < temiz.size() ? 2 : 1;
    const QString parca = temiz.mid(i, uzunluk);
    bayt += parca.toUtf8().size();
    if (bayt > kEnFazlaBayt)
      break;
    kesik += parca;
    i += uzunluk;
  }
  return kesik.trimmed();
}

bool cihazIdGecerli(const QString &id) {
  static const QRegularExpression d(QStringLiteral("^[0-9a-f]{32}$"));
  return d.match(id).hasMatch();
}

KimlikDurumu kimlikDurumu(const QString &kendiId, const QList<HesapCihaz> &liste) {
  KimlikDurumu d;
  for (const HesapCihaz &c : liste) {
    if (c.cihazId == kendiId && c.donanimEslesme)
      d.ayniCihazBilinen = true;
    if (c.cihazId != kendiId)
      d.digerCihazVar = true;
  }
  return d;
}

bool secimDiyaloguGerekli(const std::optional<QString> &secilen, const QList<HesapCihaz> &liste) {
  if (!secilen)
    return true;
  if (secilen->isEmpty())
    return false;
  return std::none_of(liste.begin(), liste.end(), [&](const HesapCihaz &c) { return c.cihazId == *secilen; });
}

KimlikKarari kimlikKarari(const std::optional<QString> &secilen, const QString &kendiId, bool ayniCihazBilinen,
                          bool silmeBasarili, bool limitAsildi) {
  if (!secilen || *secilen == kendiId)
    return {KimlikEylemi::hicbiri, !ayniCihazBilinen};
  if (!secilen->isEmpty())
    return {KimlikEylemi::benimse, false};
  if (ayniCihazBilinen || silmeBasarili || limitAsildi)
    return {KimlikEylemi::yeniKayit, true};
  return {KimlikEylemi::adSor, true};
}

bool kopyaMi(const HesapCihaz &c, const QString &kendiId) { return c.cihazId != kendiId && c.donanimEslesme; }

bool yeniKayitMi(const HesapCihaz &c, const QString &kendiId, bool ayniCihazBilinen) {
  return c.cihazId == kendiId && !ayniCihazBilinen;
}

int kayitliSayi(const QList<HesapCihaz> &liste, const QString &kendiId, bool ayniCihazBilinen) {
  return int(std::count_if(liste.begin(), liste.end(),
                           [&](const HesapCihaz &c) { return !yeniKayitMi(c, kendiId, ayniCihazBilinen); }));
}

bool limitDoldu(const QList<HesapCihaz> &liste, const QString &kendiId, bool ayniCihazBilinen, int limit) {
  const bool yeniVar = std::any_of(liste.begin(), liste.end(),
                                   [&](const HesapCihaz &c) { return yeniKayitMi(c, kendiId, ayniCihazBilinen); });
  return !yeniVar && kayitliSayi(liste, kendiId, ayniCihazBilinen) >= limit;
}

std::optional<QString> ayniModelId(const QList<HesapCihaz> &liste, const QString &kendiId, bool ayniCihazBilinen,
                                   const QString &cihazAdi) {
  const QString ad = cihazAdi.trimmed().toLower();
  if (ayniCihazBilinen || ad.isEmpty())
    return std::nullopt;
  std::optional<QString> bulunan;
  int sayi = 0;
  for (const HesapCihaz &c : liste)
    if (c.cihazId != kendiId && !c.cevrimici && _ad(c) == ad) {
      bulunan = c.cihazId;
      ++sayi;
    }
  return sayi == 1 ? bulunan : std::nullopt;
}

std::optional<QString> oncekiKayitAdayi(const QList<HesapCihaz> &liste, const QString &cihazAdi) {
  for (const HesapCihaz &c : liste)
    if (c.donanimEslesme)
      return c.cihazId;
  QList<HesapCihaz> pcler;
  for (const HesapCihaz &c : liste)
    if (!c.cevrimici && c.platform == QLatin1String("pc"))
      pcler.append(c);
  const QString ad = cihazAdi.trimmed().toLower();
  QList<HesapCihaz> ayniAdli;
  for (const HesapCihaz &c : pcler)
    if (_ad(c) == ad)
      ayniAdli.append(c);
  if (ayniAdli.size() == 1)
    return ayniAdli.first().cihazId;
  if (pcler.size() == 1)
    return pcler.first().cihazId;
  return std::nullopt;
}

QString platformEtiketi(const QString &platform, bool girisDialogu) {
  // "pc" is this build's own platform word: a computer, not a particular system.
  if (platform == QLatin1String("pc"))
    return QStringLiteral("PC");
  if (platform == QLatin1String("windows"))
    return QStringLiteral("Windows");
  if (platform == QLatin1String("tablet"))
    return QStringLiteral("Tablet");
  if (platform == QLatin1String("android") || platform == QLatin1String("telefon"))
    return QStringLiteral("Android");
  if (platform.isEmpty())
    return girisDialogu ? QStringLiteral("?") : QStringLiteral("Bilinmiyor");
  return platform.left(1).toUpper() + platform.mid(1);
}

} // namespace kavilo::kurulum_hesap
