#pragma once

// The decoded-image cache the UI draws from (Qt's QPixmapCache underneath). A picture file
// may be held at several decode widths; every width stored for a path is remembered, so
// that `at(path)` drops all of them when the file is rewritten. UI thread only.

#include <QPixmap>
#include <QString>

namespace kavilo::goruntu_onbellegi {

// The cache key of `yol` decoded at `genislik` pixels wide (0 = its own size).
QString anahtar(const QString &yol, int genislik);

bool bul(const QString &yol, int genislik, QPixmap *sonuc);
void ekle(const QString &yol, int genislik, const QPixmap &resim);

// Drops every cached size of `yol`.
void at(const QString &yol);

// Empties the whole cache (and the remembered widths).
void temizle();

} // namespace kavilo::goruntu_onbellegi
