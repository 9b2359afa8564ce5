/*
 * Cleans text for use in folder names, picks the display name of a device and holds the localised
 * names of the Albums and Links folders. Both directions work from the one table kAdlar: a
 * language code is looked up to get the name to write, and a folder name is tested against a
 * lower-case set built from the same rows. A language added to the table is therefore covered by
 * both.
 */
#include "indeks/yedek_klasor_adlari.h"

#include "l10n/app_l10n.h"

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

// Control characters are not covered here; etiketKlasorParcasi and guvenliAd replace those
// themselves.
bool _temizlenecekMi(QChar c) {
  return c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
         c == u'|';
}

struct Adlar {
  const char16_t *dil;
  const char16_t *album;
  const char16_t *baglanti;
};

constexpr Adlar kAdlar[] = {
    {u"tr", u"Albümler", u"Bağlantılar"},
    {u"en", u"Albums", u"Links"},
    {u"de", u"Alben", u"Links"},
    {u"fr", u"Albums", u"Liens"},
    {u"es", u"Álbumes", u"Enlaces"},
    {u"pt", u"Álbuns", u"Ligações"},
    {u"ru", u"Альбомы", u"Ссылки"},
    {u"ar", u"ألبومات", u"روابط"},
    {u"fa", u"آلبوم\u200Cها", u"پیوندها"},
    {u"hi", u"एल्बम", u"लिंक"},
    {u"id", u"Album", u"Tautan"},
    {u"zh", u"相册", u"链接"},
    {u"az", u"Albomlar", u"Keçidlər"},
    {u"bg", u"Албуми", u"Връзки"},
    {u"el", u"Άλμπουμ", u"Σύνδεσμοι"},
    {u"kk", u"Альбомдар", u"Сілтемелер"},
    {u"tk", u"Albomlar", u"Baglanyşyklar"},
    {u"ur", u"البمز", u"روابط"},
};

// Built on the first call and then kept. The entries are lower case, so a name must be lowered
// before it is looked up.
const QSet<QString> &_albumHepsi() {
  static const QSet<QString> s = [] {
    QSet<QString> k;
    for (const Adlar &a : kAdlar)
      k << QString::fromUtf16(a.album).toLower();
    return k;
  }();
  return s;
}

} // namespace

QString klasorAdiTemizle(const QString &ad) {
  QString s = ad;
  for (QChar &c : s)
    if (_temizlenecekMi(c))
      c = u'_';
  return s.trimmed();
}

QString cihazGorunenAd(const std::optional<Cihaz> &cihaz) {
  if (!cihaz)
    return QStringLiteral("Cihaz");
  const QString ad = cihaz->ad.trimmed();
  if (!ad.isEmpty())
    return ad;
  const QString kullanici = cihaz->kullaniciAdi.trimmed();
  if (!kullanici.isEmpty())
    return u'@' + kullanici;
  return QStringLiteral("Cihaz");
}

QSet<QString> YedekKlasorAdlari::albumAdlariHepsi() {
  QSet<QString> s;
  for (const Adlar &a : kAdlar)
    s << QString::fromUtf16(a.album);
  return s;
}

QSet<QString> YedekKlasorAdlari::baglantiAdlariHepsi() {
  QSet<QString> s;
  for (const Adlar &a : kAdlar)
    s << QString::fromUtf16(a.baglanti);
  return s;
}

QStringList YedekKlasorAdlari::baglantiAdlariSirali() {
  QStringList l;
  // "Links" stands in the rows en and de and is listed once, at the place of en.
  for (const Adlar &a : kAdlar)
    if (const QString ad = QString::fromUtf16(a.baglanti); !l.contains(ad))
      l << ad;
  return l;
}

QString YedekKlasorAdlari::baglantilar(const QString &dil) {
  // The code must match exactly: "de" finds its row, "de_AT" falls through to "Links".
  for (const Adlar &a : kAdlar)
    if (dil == QStringView(a.dil))
      return QString::fromUtf16(a.baglanti);
  return u"Links"_s;
}

QString YedekKlasorAdlari::albumler(const QString &dil) {
  for (const Adlar &a : kAdlar)
    if (dil == QStringView(a.dil))
      return QString::fromUtf16(a.album);
  return u"Albums"_s;
}

QString YedekKlasorAdlari::baglantilar() { return baglantilar(AppL10n::mevcutDil().kod); }
QString YedekKlasorAdlari::albumler() { return albumler(AppL10n::mevcutDil().kod); }

bool YedekKlasorAdlari::albumKlasoruMu(const QString &ad) { return _albumHepsi().contains(ad.trimmed().toLower()); }

bool YedekKlasorAdlari::albumAltindaMi(const QString &goreliYol) {
  QString y = goreliYol;
  y.replace(u'\\', u'/');
  // Empty parts are kept, so "/Albums/x" has an empty first part and gives false, as does "Albums"
  // alone.
  const QStringList p = y.split(u'/');
  return p.size() >= 2 && albumKlasoruMu(p.first());
}

QString YedekKlasorAdlari::guvenliAd(const QString &ad) {
  QString s = ad;
  for (QChar &c : s)
    if (_temizlenecekMi(c) || c.unicode() < 0x20)
      c = u'_';
  s = s.trimmed();
  // Windows drops dots and spaces at the end of a name. They can alternate, hence the loop:
  // "Tatil. ." becomes "Tatil".
  while (s.endsWith(u'.') || s.endsWith(u' '))
    s.chop(1);
  if (s.size() > 60)
    s = s.left(60).trimmed();
  return s.isEmpty() ? u"Album"_s : s;
}

} // namespace kavilo
