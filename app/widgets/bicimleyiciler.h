#pragma once

// Size and count texts, and the stable colours of item placeholders and document tiles.
// Pure functions, usable from any thread.

#include <QColor>
#include <QString>

namespace kavilo {

// Bytes in units of 1024: "" below 1, "<n> KB" below 1 MiB, then MB and GB with one
// decimal below 100, TB always with one decimal; a point as the separator.
QString boyutFormatla(qint64 bayt);

// Below 1000 the plain count, else thousands with one decimal below 100 and "k".
QString adetFormatla(qint64 adet);

// The same opaque colour for the same key on every run and device (a 30-bit
// one-at-a-time hash of its UTF-16 code units).
QColor ogeRenginiHesapla(const QString &anahtar);

// The extension label of a document tile: the lower-case extension of `ad` (a file name
// or path) with every "." removed; "" when there is none.
QString dokumanUzantisi(const QString &ad);

// The tile colour of a document by its extension (pdf red, office blue/green/orange, …).
QColor dokumanZeminRengi(const QString &ad);

} // namespace kavilo
