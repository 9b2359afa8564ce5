#pragma once

// Painter helpers of the small item views: the domed background, the few line icons the
// tiles use, text cut to a number of lines with an ellipsis at a user-perceived character
// boundary, and the small chips over pictures. Drawn with QPainter only, so the gallery
// grid can paint thousands of cells without a widget per cell. UI thread.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace kavilo {

enum class OgeIkonu {
  OynatDaire,      // play in a circle
  ResimCerceve,    // image outline
  MuzikNotasi,     // music note
  Belge,           // document sheet
  Onay,            // check mark
  Senkron,         // two turning arrows
  YukariOk,        // upward arrow
  Indiriliyor,     // arrow into a tray, dashed
  CevrimdisiIndir, // arrow into a tray in a circle
};

// A domed background in `taban` filling `alan` (the same look as BombeliZemin).
void bombeliBoya(QPainter &p, const QRectF &alan, const QColor &taban, qreal yaricap = 0);

// Paints the line icon `ikon` inside `alan` (square taken from its centre) in `renk`.
void ikonCiz(QPainter &p, OgeIkonu ikon, const QRectF &alan, const QColor &renk);

// `metin` cut to at most `satirSayisi` lines of `genislik`; the last line ends in "…"
// when text was left out, and never splits an emoji or a combining sequence.
QStringList satirlaraSigdir(const QString &metin, const QFont &font, qreal genislik, int satirSayisi);

// Draws the lines of `satirlaraSigdir` centred in `alan`, aligned to its bottom
// (`alta` true) or its vertical centre, with a soft dark shadow when `golgeli`.
void metinCiz(QPainter &p, const QRectF &alan, const QString &metin, const QFont &font, const QColor &renk,
              int satirSayisi, bool alta, bool golgeli);

// A size chip (`boyutFormatla` of `bayt`) with its bottom left corner at `solAlt`: white
// small text on a dark translucent pill. Returns the chip's box; empty when there is no text.
QRectF boyutRozetiCiz(QPainter &p, const QPointF &solAlt, qint64 bayt);
// The width and height such a chip takes (empty when there is no text).
QSizeF boyutRozetiBoyutu(qint64 bayt);

// An icon-and-text chip of minimal width in the muted text colour, left-aligned in `alan`.
void rozetCiz(QPainter &p, const QRectF &alan, OgeIkonu ikon, const QString &metin);

// A small dark circle with a white icon (corner badges).
void daireRozetCiz(QPainter &p, const QRectF &alan, OgeIkonu ikon, const QColor &ikonRengi = Qt::white);

// The lower-case extension of a file name without its dot ("" when it has none; a
// leading dot alone, as in ".profile", is no extension).
QString uzantisi(const QString &dosyaAdi);

} // namespace kavilo
