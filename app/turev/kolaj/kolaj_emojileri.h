#pragma once

// The emoji the collage offers, in the sheet's order, and how an emoji is drawn: with the
// colour emoji font first among its families (the default fallback draws some of them in
// monochrome glyphs), and without the emoji presentation selector U+FE0F, which would fall
// to another font with an advance of its own and push the glyph off centre. The stored
// text keeps the selector. Pure; any thread.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace kavilo {

inline const QString kKolajEmojiAilesi = QStringLiteral("Noto Color Emoji");

// The 84 emoji.
const QStringList &kolajEmojileri();
// `metin` without U+FE0F.
QString kolajEmojiCizimMetni(const QString &metin);
// `f` with the colour emoji font put first among its families.
QFont kolajEmojiFontu(QFont f);
// Draws `emoji` (the stored text) centred in `alan` in `f`.
void kolajEmojiCiz(QPainter &p, const QRectF &alan, const QString &emoji, const QFont &f);
// The 84 emoji drawn as `kolajEmojiCiz` draws them, each centred in its square cell of
// `hucre` px (emoji i in column i % `sutun`, row i / `sutun`), in pen `renk` (for a glyph
// the colour font lacks), at device scale `dpr` (the image carries it). Any thread: a
// worker draws it ahead so that the font's first load stays off the screen's frame.
QImage kolajEmojiAtlasi(int hucre, int sutun, qreal dpr, const QFont &f, QColor renk);

} // namespace kavilo
