#pragma once

// The photo editor's canvas, drawn in picture coordinates by one painter for the screen
// and for the saved file: the picture through its view paint, the finished drawings, the
// text boxes (only when exporting: on screen they are separate elements), the stroke or
// shape in progress, and in crop mode the crop overlay with its handles. `IzgaraPainter`
// is the camera's rule-of-thirds grid. Pure; any thread that may paint into a QImage.

#include "turev/duzenleme/metin_kutusu.h"
#include "turev/duzenleme/renk_matrisi.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>

class QPainter;

namespace kavilo {

// The editor's tools.
enum class AracTip { tasima, kalem, daire, kare, cizgi, ok, metin, kirpma };

inline bool cizimAraciMi(AracTip a) {
  return a == AracTip::kalem || a == AracTip::daire || a == AracTip::kare || a == AracTip::cizgi || a == AracTip::ok;
}

// One finished drawing; never changed once made.
struct CizimAksiyonu {
  AracTip arac = AracTip::kalem;
  QList<QPointF> noktalar;            // the pen's points; empty for shapes
  std::optional<QPointF> baslangic;   // shapes: where the drag began
  std::optional<QPointF> bitis;       // shapes: where it last was
  QRgb renk = 0xFFF44336;
  double kalinlik = 3;
  bool operator==(const CizimAksiyonu &) const = default;
};

// The drawing tools of the video editor, in their fixed order.
enum class NotCizimArac { kalem, duzCizgi, ok, okCift, daire, dikdortgen, yildiz, konusma, dusunce, silgi, secim };
// "kalem", "duz_cizgi", "ok", "ok_cift", … (the stroke JSON's "tip").
QString notCizimAracAdi(NotCizimArac a);
// "NotCizimArac.kalem", "NotCizimArac.duzCizgi", …
QString notCizimAracMetni(NotCizimArac a);

struct ResimCizimPainter {
  QImage resim;                       // may be null
  std::optional<GorselBoya> boya;     // applied to `resim` here; none when it is already seen through it
  QList<CizimAksiyonu> cizimler;
  QList<DraggedTextBox> metinKutulari; // empty on screen
  QList<QPointF> aktifNoktalar;
  std::optional<QPointF> sekilBaslangic, sekilBitis;
  AracTip arac = AracTip::tasima;
  QRgb renk = 0xFFF44336;
  double kalinlik = 3;
  std::optional<QRectF> kirpmaCercevesi;
  double zoom = 1;

  // `boyut` is the picture's size in picture pixels.
  void paint(QPainter &p, QSizeF boyut) const;
  bool yenidenCizilmeli(const ResimCizimPainter &) const { return true; }

  // The crop handles' radius: 8 / zoom within 4…20 picture units.
  static double tutamakYaricapi(double zoom);
  // The three points of an arrow head at `b` for a shaft from `a` (wings 15 units, 30°).
  static std::array<QPointF, 3> okUcu(QPointF a, QPointF b);
};

struct IzgaraPainter {
  void paint(QPainter &p, QSizeF boyut) const;
  bool yenidenCizilmeli(const IzgaraPainter &) const { return false; }
};

} // namespace kavilo
