#include "turev/goruntu_onbellegi.h"

#include <QHash>
#include <QPixmapCache>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kavilo::goruntu_onbellegi {

namespace {
// Widths ever stored per path. Entries may outlive their pixmaps (QPixmapCache evicts on
// its own); removing a key that is gone is harmless.
QHash<QString, QSet<int>> &genislikler() {
  static QHash<QString, QSet<int>> tablo;
  return tablo;
}
} // namespace

QString anahtar(const QString &yol, int genislik) {
  return genislik > 0 ? yol + u"|w"_s + QString::number(genislik) : yol;
}

bool bul(const QString &yol, int genislik, QPixmap *sonuc) { return QPixmapCache::find(anahtar(yol, genislik), sonuc); }

void ekle(const QString &yol, int genislik, const QPixmap &resim) {
  if (yol.isEmpty() || resim.isNull())
    return;
  if (QPixmapCache::insert(anahtar(yol, genislik), resim))
    genislikler()[yol].insert(genislik);
}

void at(const QString &yol) {
  if (yol.isEmpty())
    return;
  QPixmapCache::remove(yol);
  QPixmapCache::remove(anahtar(yol, 120));
  QPixmapCache::remove(anahtar(yol, 240));
  const auto it = genislikler().constFind(yol);
  if (it == genislikler().constEnd())
    return;
  for (int g : *it)
    QPixmapCache::remove(anahtar(yol, g));
  genislikler().erase(it);
}

void temizle() {
  QPixmapCache::clear();
  genislikler().clear();
}

} // namespace kavilo::goruntu_onbellegi
