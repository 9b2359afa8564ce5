// The path and name rules of the file operations (see dosya_islem_servisi.h): names a
// file or folder may bear, numbered and free names, links resolved, rows' path fields.

#include "turev/dosya_islem_servisi.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace dosya_islem {

namespace {

bool _varMi(const QString &yol) {
  const QFileInfo f(yol);
  // exists() follows links and reports false for one whose target is gone; the isSymLink test
  // still counts that name as taken.
  return f.exists() || f.isSymLink();
}

// Control characters below 0x20, 0x7f and the nine listed signs are refused.
bool _yasakMi(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || u"\\/:*?\"<>|"_s.contains(c); }

} // namespace

bool icinde(const QString &kok, const QString &yol) {
  const QString k = QDir::cleanPath(kok), y = QDir::cleanPath(yol);
  // The slash is added before the prefix test so that "/a/bc" does not count as inside "/a/b"; the
  // root "/" already ends in one.
  return y == k || y.startsWith(k.endsWith(u'/') ? k : k + u'/');
}

QString gercekYol(const QString &yol) {
  QString y = QDir::cleanPath(yol);
  QString kalan;
  for (;;) {
    // Empty for a path that doesn't exist, so the last part moves to `kalan` and the parent is
    // tried. With /a/l linking to /b, "/a/l/new" resolves to "/b/new".
    const QString c = QFileInfo(y).canonicalFilePath();
    if (!c.isEmpty())
      return kalan.isEmpty() ? c : QDir::cleanPath(c + u'/' + kalan);
    const qsizetype i = y.lastIndexOf(u'/');
    if (i < 0)
      return QDir::cleanPath(yol);
    kalan = kalan.isEmpty() ? y.mid(i + 1) : y.mid(i + 1) + u'/' + kalan;
    y = i == 0 ? u"/"_s : y.left(i);
  }
}

std::optional<QString> yeniKlasorAdi(const QString &ad) {
  QString t = ad.trimmed();
  for (QChar &c : t)
    if (_yasakMi(c))
      c = u'_';
  // The limit counts UTF-8 bytes, not characters: 128 letters of two bytes each make 256 and are
  // refused.
  if (t.isEmpty() || t == u"."_s || t == u".."_s || t.toUtf8().size() > 255)
    return std::nullopt;
  return t;
}

std::pair<QString, QString> govdeVeUzanti(const QString &ad) {
  const qsizetype nokta = ad.lastIndexOf(u'.');
  // A leading dot starts no extension: ".ab" is all stem, while "a.tar.gz" splits into "a.tar" and
  // ".gz".
  if (nokta <= 0)
    return {ad, QString()};
  return {ad.left(nokta), ad.mid(nokta)};
}

bool klasorAdiGecerli(const QString &ad) {
  const QString t = ad.trimmed();
  if (t.isEmpty() || t == u"."_s || t == u".."_s)
    return false;
  for (const QChar c : ad)
    if (_yasakMi(c))
      return false;
  return true;
}

bool adlandirmaTabaniGecerli(const QString &taban) {
  return klasorAdiGecerli(taban) && !taban.trimmed().startsWith(u'.');
}

QString numaraliAd(const QString &taban, int sira, const QString &eskiAd) {
  // Base "tatil", number 7 and old name "x.jpg" give "tatil-007.jpg"; numbers above 999 simply
  // grow wider.
  return taban + u'-' + QStringLiteral("%1").arg(sira, 3, 10, QChar(u'0')) + govdeVeUzanti(eskiAd).second;
}

QString adayYol(const QString &klasor, const QString &ad, int n) {
  if (n == 0)
    return klasor + u'/' + ad;
  const auto [govde, uzanti] = govdeVeUzanti(ad);
  return klasor + u'/' + govde + u" ("_s + QString::number(n) + u')' + uzanti;
}

std::optional<QString> bosHedef(const QString &klasor, const QString &ad) {
  // Number 0 is the plain name, then "a (1).jpg" up to "a (999).jpg". Nothing is created here, so
  // the name is not reserved.
  for (int n = 0; n <= 999; ++n) {
    const QString aday = adayYol(klasor, ad, n);
    if (!_varMi(aday))
      return aday;
  }
  return std::nullopt;
}

YolAlanlari yolAlanlari(const QString &yol, const QStringList &kokler) {
  const QString y = QDir::cleanPath(yol);
  const QString ad = QFileInfo(y).fileName();
  // The first root in list order that holds the path wins, which matters when roots are nested. A
  // path that is itself a root falls through to its parent folder and an empty relative path.
  for (const QString &k : kokler)
    if (icinde(k, y) && y != QDir::cleanPath(k))
      return {QDir::cleanPath(k), QDir(QDir::cleanPath(k)).relativeFilePath(y), ad};
  return {QFileInfo(y).path(), QString(), ad};
}

} // namespace dosya_islem

} // namespace kavilo
