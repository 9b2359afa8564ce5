#pragma once

// The calm surface: the one look of the application.
//
// `SakinYuzey::acik(seed)` and `SakinYuzey::koyu(seed)` build the light and the dark
// theme (`Tema`) from the seed colour: the colour scheme with its calm-surface roles, the
// text styles and the record of extra values `SadeTema`. `SakinYuzey::uygula(tema)` turns
// a theme into the application's QPalette and style sheet and makes it the current theme
// (`SakinYuzey::gecerli()`), which custom-drawn widgets read in their paint code.
//
// The shading helpers (contrast text colour, raised-element shadow, dark-mode border,
// gradient) take the theme they draw for; `kutuGolgesiCiz` and `kenarCiz` paint a
// shadow list and a border side with QPainter.
//
// Pure values and functions; `uygula` and `gecerli` belong to the UI thread.

#include "tema/renk_semasi.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QPalette;

namespace kavilo {

struct Tema;

// A shadow under a text.
struct MetinGolgesi {
  QColor renk;
  QPointF kayma;
  qreal bulaniklik = 0; // blur radius
  bool operator==(const MetinGolgesi &) const = default;
};

// A drop shadow of a box: colour, offset, blur radius and spread.
struct KutuGolgesi {
  QColor renk;
  QPointF kayma;
  qreal bulaniklik = 0;
  qreal yayilma = 0;
  bool operator==(const KutuGolgesi &) const = default;
};

// A border side: solid of `kalinlik` in `renk`, or none.
struct KenarCizgisi {
  QColor renk;
  qreal kalinlik = 0;
  bool var = false;
  static KenarCizgisi yok() { return {}; }
  bool operator==(const KenarCizgisi &) const = default;
};

// The extra values of a theme (one inside the light theme, one inside the dark one).
struct SadeTema {
  QColor zemin;                       // page background: screens and the app bar
  QColor yuzey;                       // cards, boxes, dialogs, menus and sheets
  QColor kenarRengi;                  // thin border of boxes and cards; also dividers
  QColor golgeRengi;                  // colour of drop shadows
  QColor icGolgeRengi;                // inset shade along the top edge of an inset box
  bool koyu = false;                  // belongs to the dark theme
  QColor altIsik;                     // highlight along the bottom edge of an inset box
  QColor seciliYuzey;                 // surface of a selected (pressed-in) box
  QList<MetinGolgesi> metinGolgeleri; // given to every text style of the theme
  bool baslikUstte = false;           // card titles stand above their content

  // The drop shadow of cards and inset boxes.
  KutuGolgesi disGolge() const;

  // The record for the (prepared) seed colour `s` and the brightness.
  static SadeTema olustur(const QColor &s, Parlaklik parlaklik, bool baslikUstte = false);
  // The record of a theme, or nothing when it has none.
  static std::optional<SadeTema> of(const Tema &tema);
  // The record of a theme, or when it has none `olustur` of its primary colour and
  // brightness (titles below).
  static SadeTema al(const Tema &tema);

  bool operator==(const SadeTema &) const = default;
};

// One text style of the theme. `font()` gives the QFont (pixel size, weight, letter
// spacing, the font fall-back list); line height is a factor of the size.
struct MetinStili {
  qreal boyut = 14;
  int kalinlik = 400;
  qreal harfAraligi = 0;
  qreal satirYuksekligi = 1.28;
  QColor renk;
  QList<MetinGolgesi> golgeler;

  QFont font() const;
  bool operator==(const MetinStili &) const = default;
};

// The text roles the theme sets.
struct MetinTemasi {
  MetinStili headlineSmall, titleLarge, titleMedium, titleSmall;
  MetinStili bodyLarge, bodyMedium, bodySmall;
  MetinStili labelLarge, labelMedium, labelSmall;
  bool operator==(const MetinTemasi &) const = default;
};

// A whole theme: colour roles, text styles and the calm-surface record.
struct Tema {
  Parlaklik parlaklik = Parlaklik::acik;
  RenkSemasi renkler;
  MetinTemasi metinler;
  std::optional<SadeTema> sade; // always set by SakinYuzey; absent in a bare theme
  bool koyu() const { return parlaklik == Parlaklik::koyu; }
  bool operator==(const Tema &) const = default;
};

class SakinYuzey {
public:
  SakinYuzey() = delete;

  // Font fall-back list of every text style: "Segoe UI", "Roboto", … "Arial".
  static const QStringList &yaziAileleri();

  // The light and the dark theme of `seed`.
  static Tema acik(const QColor &seed, bool baslikUstte = false);
  static Tema koyu(const QColor &seed, bool baslikUstte = false);
  static Tema olustur(const QColor &seed, Parlaklik parlaklik, bool baslikUstte = false);

  // White or black: the text colour to put on `renk`.
  static QColor kontrastYazi(const QColor &renk);
  // `renk`, lightened until it reads on the dark card surface 0xFF1A1D24.
  static QColor koyuIcinOkunur(const QColor &renk);
  // The colour brought into a lightness and saturation band for the brightness.
  static QColor parlaklikRengi(const QColor &renk, Parlaklik parlaklik);

  // One drop shadow for a raised element of height `yukseklik` (0.3 to 4), halved while
  // pressed: a glow in a dark theme, an offset shadow in a light one.
  static QList<KutuGolgesi> neonGolge(const Tema &tema, qreal yukseklik = 1, bool basili = false);
  // Dark theme: the primary colour at 0.35, width 1; light theme: no border.
  static KenarCizgisi kenar(const Tema &tema);
  // Vertical gradient from the primary colour, top centre to bottom centre, in the
  // object-bounding coordinates of what it fills.
  static QLinearGradient gradyan(const Tema &tema);

  // The application's palette and style sheet for the theme.
  static QPalette palet(const Tema &tema);
  static QString stilSayfasi(const Tema &tema);
  // Sets palette and style sheet on qApp and makes `tema` the current theme.
  static void uygula(const Tema &tema);
  // The theme applied last; before the first `uygula`, the light black-and-white theme.
  static const Tema &gecerli();

  // Paints `golgeler` under a rounded box `kutu` (corner radius `yaricap`).
  static void kutuGolgesiCiz(QPainter &p, const QRectF &kutu, qreal yaricap, const QList<KutuGolgesi> &golgeler);
  // Strokes the border side just inside the edge of the rounded box; nothing for none.
  static void kenarCiz(QPainter &p, const QRectF &kutu, qreal yaricap, const KenarCizgisi &kenar);
};

// `renk` with its HSL lightness shifted for a media category ("tumu", "resim", "video",
// "dokuman", "ses"; others unchanged), kept within 0.16 to 0.86.
QColor kategoriTonu(const QColor &renk, const QString &kategori);

} // namespace kavilo
