/*
 * Judges a peer's answer by counts and sets alone, and paths by their text alone; the disk is not
 * touched and no state is kept. Both key filters end in one template, and both path tests compare
 * canonical forms, with an unusable path matching nothing.
 */
#include "servisler/senkron/yedek_uzlastirma_kurallari.h"
#include "veritabani/kodlar.h"

#include <QDir>

namespace kavilo::yedek_kural {

bool topluSilmeSupheli(qint64 sorulan, qint64 yok) {
  if (yok <= 0)
    return false;
  // 3 gone of 3 asked is caught by the first test, 21 of 41 by the second (42 > 41); 21 of 42 and
  // 20 of 25 are not suspect.
  return yok >= sorulan || (yok > kTopluSilmeEsigi && 2 * yok > sorulan);
}

namespace {

template <typename Kume>
QSet<QString> _gecerliYok(const QSet<QString> &yanit, const Kume &sorulan) {
  QSet<QString> s;
  for (const QString &k : yanit)
    if (sorulan.contains(k) && ogeAnahtariMi(k))
      s.insert(k);
  return s;
}

} // namespace

QSet<QString> gecerliYokAnahtarlari(const QSet<QString> &yanit, const QSet<QString> &sorulan) {
  return _gecerliYok(yanit, sorulan);
}

QSet<QString> gecerliYokAnahtarlari(const QSet<QString> &yanit, const std::function<bool(const QString &)> &soruldu) {
  struct Kume {
    const std::function<bool(const QString &)> &f;
    bool contains(const QString &k) const { return f(k); }
  };
  return _gecerliYok(yanit, Kume{soruldu});
}

QString kanonikYol(const QString &yol) {
  if (yol.isEmpty() || !QDir::isAbsolutePath(yol))
    return {};
  return QDir::cleanPath(yol);
}

bool klasorIcerir(const QString &klasor, const QString &ogeKlasoru) {
  const QString k = kanonikYol(klasor), o = kanonikYol(ogeKlasoru);
  if (k.isEmpty() || o.isEmpty())
    return false;
  if (k == o)
    return true;
  // For the folder "/" the separator is already there; a second one would make the prefix "//" and
  // lose the items below the root.
  return o.startsWith(k.endsWith(u'/') ? k : k + u'/');
}

bool kokIcindeMi(const QString &kok, const QString &yol) {
  const QString k = kanonikYol(kok), y = kanonikYol(yol);
  if (k.isEmpty() || y.isEmpty() || k == y)
    return false;
  return y.startsWith(k.endsWith(u'/') ? k : k + u'/');
}

} // namespace kavilo::yedek_kural
