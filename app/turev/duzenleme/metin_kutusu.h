#pragma once

// The movable text box of both editors: its model, its JSON (written into the video edit
// recipe, never read back), its text style and size to content, its frame painter, and
// the drawing of a box into a picture. Coordinates are those of the surface that holds the
// box (the edited picture's pixels). Pure; any thread that may use fonts (QTextLayout).
//
// One layout serves the saved picture and the screen alike (`metinKutusuCiz`): the lines
// and the block are centred in the area inside the 8-unit margin, and the box turns about
// its centre.

#include "cekirdek/sirali_json.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kavilo {

enum class MetinKutuCerceveTipi { yok, dikdortgen, elips, kalp, konusma, dusunce };

// "yok", "dikdortgen", … as the recipe writes it; its label key ("cizim_cerceve_yok", …).
QString cerceveTipiAdi(MetinKutuCerceveTipi t);
QString cerceveTipiEtiketAnahtari(MetinKutuCerceveTipi t);

struct DraggedTextBox {
  QString id; // a version-4 UUID, 36 characters, never changed
  double x = 0, y = 0, width = 0, height = 0;
  double rotation = 0; // radians, clockwise on screen
  QString content;
  bool kalin = false, italik = false, altiCizili = false;
  QString fontFamily;
  double fontSize = 24;
  QRgb metinRengi = 0xFFFFFFFF; // text and frame
  QRgb zeminRengi = 0x00000000; // behind the glyphs of each line; transparent = none
  MetinKutuCerceveTipi cerceveTipi = MetinKutuCerceveTipi::yok;
  Qt::Alignment metinHizala = Qt::AlignHCenter; // always centred

  // A new box with a fresh id.
  static DraggedTextBox yeni(QRectF alan);
  QRectF rect() const { return {x, y, width, height}; }
  // "id", "x", "y", "width", "height", "rotation", "content", "kalin", "italik",
  // "altiCizili", "fontFamily", "fontSize", "metinRengi", "zeminRengi", "cerceveTipi",
  // "metinHizala", in that order.
  SiraliJson toJson() const;
};

struct MetinKutuStili {
  QRgb renk = 0xFFFFFFFF;
  double boyut = 24;
  int agirlik = 400; // 700 when bold
  bool italik = false;
  double satirYuksekligi = 30; // 1.25 × the size
  bool altiCizili = false;
  QString aile;
  std::optional<QRgb> zemin; // only when its alpha is not 0

  QFont font() const;
};

// One laid-out line: its text range and natural width.
struct MetinSatiri {
  int bas = 0, uzunluk = 0;
  double genislik = 0;
};

// A text laid out left to right in a style with a maximum line width (lines broken at
// words, and inside a word only when it alone is wider).
struct MetinYerlesimi {
  QList<MetinSatiri> satirlar;
  double genislik = 0; // the widest line
  double yukseklik = 0; // lines × the line height
};

namespace MetinKutuYardimcisi {
MetinKutuStili metinStili(const DraggedTextBox &kutu);
MetinYerlesimi yerlestir(const MetinKutuStili &stil, const QString &metin, double enFazlaGenislik);
// The smallest size that holds the text (a space when empty) in a box `genislik` wide:
// at least 80 × 36.
QSizeF icerikMinBoyut(const DraggedTextBox &kutu, double genislik);
// Grows the box (never shrinks it) until its text fits.
void icerigeGoreBuyut(DraggedTextBox &kutu);
DraggedTextBox kopyala(const DraggedTextBox &kutu);
QList<DraggedTextBox> listeKopyala(const QList<DraggedTextBox> &liste);
} // namespace MetinKutuYardimcisi

// Draws a frame style into (0, 0, size): the fill first (when given and not transparent),
// then a stroke.
struct MetinKutuCercevePainter {
  MetinKutuCerceveTipi tip = MetinKutuCerceveTipi::yok;
  QRgb cizgiRengi = 0xFFFFFFFF;
  std::optional<QRgb> dolgu;
  double cizgiKalinligi = 1.5;

  void paint(QPainter &p, QSizeF boyut) const;
  bool yenidenCizilmeli(const MetinKutuCercevePainter &eski) const {
    return tip != eski.tip || cizgiRengi != eski.cizgiRengi || dolgu != eski.dolgu;
  }
};

// Draws one box (frame and text) in surface coordinates; the painter's state is restored.
void metinKutusuCiz(QPainter &p, const DraggedTextBox &kutu);

} // namespace kavilo
