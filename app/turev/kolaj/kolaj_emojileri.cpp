/*
 * Shapes emoji text with QTextLayout and paints the resulting glyph runs so that their ink is
 * centred in a rectangle. The atlas walks the fixed list and sends each entry through the same
 * drawing routine, so a cell looks like a single emoji drawn with that font. The routine strips
 * U+FE0F itself but takes the font as it is passed: the colour family has to be put in front with
 * kolajEmojiFontu beforehand.
 */
#include "turev/kolaj/kolaj_emojileri.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

namespace kavilo {

// An entry's position is its atlas cell, so reordering moves the pictures. Entries are strings,
// not characters: some keep U+FE0F, one joins three people with U+200D, and the last is a pair of
// regional indicators.
const QStringList &kolajEmojileri() {
  static const QStringList l = {
      QStringLiteral("\U0001F600"),
      QStringLiteral("\U0001F601"),
      QStringLiteral("\U0001F602"),
      QStringLiteral("\U0001F923"),
      QStringLiteral("\U0001F60A"),
      QStringLiteral("\U0001F60D"),
      QStringLiteral("\U0001F970"),
      QStringLiteral("\U0001F618"),
      QStringLiteral("\U0001F60E"),
      QStringLiteral("\U0001F929"),
      QStringLiteral("\U0001F973"),
      QStringLiteral("\U0001F607"),
      QStringLiteral("\U0001F642"),
      QStringLiteral("\U0001F609"),
      QStringLiteral("\U0001F60B"),
      QStringLiteral("\U0001F61C"),
      QStringLiteral("\U0001F917"),
      QStringLiteral("\U0001F914"),
      QStringLiteral("\U0001F634"),
      QStringLiteral("\U0001F622"),
      QStringLiteral("\U0001F62D"),
      QStringLiteral("\U0001F621"),
      QStringLiteral("\U0001F631"),
      QStringLiteral("\U0001F92F"),
      QStringLiteral("\U00002764\U0000FE0F"),
      QStringLiteral("\U0001F9E1"),
      QStringLiteral("\U0001F49B"),
      QStringLiteral("\U0001F49A"),
      QStringLiteral("\U0001F499"),
      QStringLiteral("\U0001F49C"),
      QStringLiteral("\U0001F5A4"),
      QStringLiteral("\U0001F90D"),
      QStringLiteral("\U0001F496"),
      QStringLiteral("\U0001F495"),
      QStringLiteral("\U0001F4AF"),
      QStringLiteral("\U00002728"),
      QStringLiteral("\U00002B50"),
      QStringLiteral("\U0001F31F"),
      QStringLiteral("\U0001F525"),
      QStringLiteral("\U0001F389"),
      QStringLiteral("\U0001F38A"),
      QStringLiteral("\U0001F388"),
      QStringLiteral("\U0001F381"),
      QStringLiteral("\U0001F382"),
      QStringLiteral("\U0001F370"),
      QStringLiteral("\U00002615"),
      QStringLiteral("\U0001F355"),
      QStringLiteral("\U0001F366"),
      QStringLiteral("\U0001F338"),
      QStringLiteral("\U0001F339"),
      QStringLiteral("\U0001F33B"),
      QStringLiteral("\U0001F337"),
      QStringLiteral("\U0001F340"),
      QStringLiteral("\U0001F308"),
      QStringLiteral("\U00002600\U0000FE0F"),
      QStringLiteral("\U0001F319"),
      QStringLiteral("\U00002744\U0000FE0F"),
      QStringLiteral("\U0001F30A"),
      QStringLiteral("\U0001F3D6\U0000FE0F"),
      QStringLiteral("\U000026F0\U0000FE0F"),
      QStringLiteral("\U0001F44D"),
      QStringLiteral("\U0001F44F"),
      QStringLiteral("\U0001F64C"),
      QStringLiteral("\U0001F91D"),
      QStringLiteral("\U0000270C\U0000FE0F"),
      QStringLiteral("\U0001F44C"),
      QStringLiteral("\U0001F4AA"),
      QStringLiteral("\U0001F64F"),
      QStringLiteral("\U0001F476"),
      QStringLiteral("\U0001F468\U0000200D\U0001F469\U0000200D\U0001F467"),
      QStringLiteral("\U0001F436"),
      QStringLiteral("\U0001F431"),
      QStringLiteral("\U00002708\U0000FE0F"),
      QStringLiteral("\U0001F697"),
      QStringLiteral("\U0001F3E0"),
      QStringLiteral("\U0001F4F7"),
      QStringLiteral("\U0001F3B5"),
      QStringLiteral("\U000026BD"),
      QStringLiteral("\U0001F3C6"),
      QStringLiteral("\U0001F393"),
      QStringLiteral("\U0001F48D"),
      QStringLiteral("\U0001F451"),
      QStringLiteral("\U0001F54C"),
      QStringLiteral("\U0001F1F9\U0001F1F7")
  };
  return l;
}

QString kolajEmojiCizimMetni(const QString &metin) {
  QString s = metin;
  // Removes the selector wherever it stands, while U+200D stays, so a joined sequence can still
  // shape into one glyph.
  s.remove(QChar(0xFE0F));
  return s;
}

QFont kolajEmojiFontu(QFont f) {
  QStringList aileler = f.families();
  // setFamilies replaces the whole list, so a font that has just a single family name must have it
  // copied in first or it would lose its own face.
  if (aileler.isEmpty() && !f.family().isEmpty())
    aileler << f.family();
  // Removing before prepending keeps the name once and in front: {A, emoji, B} becomes {emoji, A,
  // B}, and a second call changes nothing.
  aileler.removeAll(kKolajEmojiAilesi);
  aileler.prepend(kKolajEmojiAilesi);
  f.setFamilies(aileler);
  return f;
}

void kolajEmojiCiz(QPainter &p, const QRectF &alan, const QString &emoji, const QFont &f) {
  // Centred by the glyphs' own boxes: the colour font's ascent and descent do not sit
  // evenly around its glyphs, so centring the line would put the emoji high.
  QTextLayout d(kolajEmojiCizimMetni(emoji), f);
  d.beginLayout();
  QTextLine satir = d.createLine();
  if (!satir.isValid()) {
    d.endLayout();
    return;
  }
  // One line is created, so it must be wide enough to take the whole text; a sequence that wrapped
  // would lose its tail.
  satir.setLineWidth(1e6);
  d.endLayout();
  QRectF kutu;
  const QList<QGlyphRun> kosular = d.glyphRuns();
  for (const QGlyphRun &r : kosular) {
    const QList<quint32> glifler = r.glyphIndexes();
    const QList<QPointF> yerler = r.positions();
    for (qsizetype i = 0; i < glifler.size() && i < yerler.size(); ++i) {
      // A glyph's box is relative to its own origin; its position moves it into layout
      // coordinates, where the boxes can be united.
      const QRectF b = r.rawFont().boundingRect(glifler[i]).translated(yerler[i]);
      if (!b.isEmpty())
        kutu = kutu.united(b);
    }
  }
  // With no usable glyph box the line's box stands in; an empty one has its centre at (0, 0) and
  // would hang the text from the middle of `alan`.
  if (kutu.isEmpty())
    kutu = QRectF(0, 0, satir.naturalTextWidth(), satir.height());
  p.save();
  for (const QGlyphRun &r : kosular)
    p.drawGlyphRun(alan.center() - kutu.center(), r);
  p.restore();
}

QImage kolajEmojiAtlasi(int hucre, int sutun, qreal dpr, const QFont &f, QColor renk) {
  const QStringList &l = kolajEmojileri();
  if (hucre <= 0 || sutun <= 0 || !(dpr > 0))
    return {};
  // Rounded up for a part-filled last row: 84 emoji in 8 columns give 91 / 8 = 11 rows, the last
  // holding 4.
  const int satir = int((l.size() + sutun - 1) / sutun);
  QImage atlas(QSize(sutun * hucre, satir * hucre) * dpr, QImage::Format_ARGB32_Premultiplied);
  if (atlas.isNull())
    return {};
  // Set before the painter opens, so cells are placed in logical units: at scale 2 a cell of 40
  // covers 80 pixels.
  atlas.setDevicePixelRatio(dpr);
  atlas.fill(Qt::transparent);
  QPainter p(&atlas);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(renk);
  for (int i = 0; i < l.size(); ++i)
    kolajEmojiCiz(p, QRectF((i % sutun) * hucre, (i / sutun) * hucre, hucre, hucre), l[i], f);
  return atlas;
}

} // namespace kavilo
