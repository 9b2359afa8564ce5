#pragma once

// Anti-aliased clipping for the collage: QPainter's path clips have hard edges, so a cell
// or an item is drawn into a layer image of its bounds at the canvas's own resolution,
// seen through its paint (colour matrix, blur), cut to its shape by an anti-aliased mask
// (destination-in), its frame band erased (destination-out), and only then composed over
// what lies below. Pure; any thread.

#include "turev/duzenleme/foto_ayar.h"
#include "turev/duzenleme/renk_matrisi.h"
#include "turev/kolaj/kolaj_modeli.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <optional>

class QPainter;

namespace kavilo {

struct KolajKatmani {
  QRectF kutu;                            // the layer's bounds, in the painter's coordinates
  std::function<void(QPainter &)> icerik; // draws onto the layer in those same coordinates
  GorselBoya boya;                        // applied to the layer's pixels; σ in painter units
  std::optional<QPainterPath> maske;      // what stays of the layer (anti-aliased)
  double silinenKalinlik = 0;             // a stroke of this width along `maske` is erased
  // The layer's pixels on the device's own grid even when the painter turns (what is drawn
  // on it is turned, not the finished pixels), kept within `aygitSiniri` (device pixels)
  // when one is given: a text is drawn as it would be straight onto the canvas.
  bool aygitIzgarasi = false;
  std::optional<QRectF> aygitSiniri;
};

// Draws the layer over `tuval`. The layer's pixel grid is the device's when the painter
// neither turns nor shears (composed 1:1, no resampling); otherwise it is the painter's
// own axes at the device's scale, with a transparent pixel of margin so that its edges
// come out smooth. An empty box or a degenerate transform draws nothing.
void kolajKatmanCiz(QPainter &tuval, const KolajKatmani &k);

// A layer as composed: its finished pixels (content, paint, mask, erased band) and `T`,
// the painter's coordinates → those pixels. `resim` is null when nothing is drawn.
struct HazirKatman {
  QImage resim;
  QTransform T;
  bool duz = true;
};
// The layer `k` prepared for a painter whose device transform is `aygit`.
HazirKatman kolajKatmanHazirla(const QTransform &aygit, const KolajKatmani &k);
// Composes a prepared layer over `tuval`, whose world transform is the one it was
// prepared for.
void kolajKatmanBirak(QPainter &tuval, const HazirKatman &h);

// Everything a photo layer's pixels follow: the image, its paint settings, the shape, the
// boxes it is drawn in, the paper width (the blur's scale), the frame band, and the
// painter's transforms (filled in by the cache).
struct KolajKatmanAnahtari {
  qint64 gorsel = 0; // the image's cacheKey; 0 for the placeholder
  FotoAyar ayar;
  KolajSekil sekil = KolajSekil::dikdortgen;
  QRectF kutu;
  QRectF resimAlani;
  double olcekDegeri = 0;
  double silinenKalinlik = 0;
  QTransform aygit;
  QTransform dunya;
  bool operator==(const KolajKatmanAnahtari &) const = default;
};

// Everything a text or emoji layer's pixels follow: its text, kind, size, colour and font,
// the paper width (the wrapping), the device bounds it is kept within, and the painter's
// device transform without its translation (its turn and scale; filled in by the cache).
// A move by whole device pixels composes the kept pixels moved, unless the bounds cut
// them before or after the move.
struct KolajYaziAnahtari {
  QString metin;
  bool emoji = false;
  double olcek = 0;
  QColor renk;
  QString yaziTipi;
  double kagitGenisligi = 0;
  QRectF sinir;
  QTransform aygit;
  bool operator==(const KolajYaziAnahtari &) const = default;
};

// The prepared layers of one paper, by slot (a cell's or a free item's index, and apart
// from them a text layer's index): a repaint in which only the selection or a text layer
// changed composes the photo layers again without drawing them, and one in which the text
// layers stayed the same composes those too. A slot whose key differs is prepared anew;
// slots not drawn in the last paint are dropped. UI thread of its owner (not shared).
class KolajKatmanOnbellegi {
public:
  // Draws layer `k` of slot `yuva` over `tuval`, from the cache when `anahtar` (with the
  // painter's transforms) is the one stored.
  void ciz(QPainter &tuval, int yuva, KolajKatmanAnahtari anahtar, const KolajKatmani &k);
  // The same for text layer `yuva`; `kur` makes the layer only when it is prepared.
  void yaziCiz(QPainter &tuval, int yuva, KolajYaziAnahtari anahtar, const std::function<KolajKatmani()> &kur);
  // Around one paint of the whole paper: slots left unused are dropped at the end.
  void turBasla();
  void turBitti();
  void temizle() {
    kayitlar_.clear();
    yazilar_.clear();
  }

  // Counts since construction: photo layers composed from the cache, prepared; the same
  // for text layers.
  int isabet() const { return isabet_; }
  int hazirlanan() const { return hazirlanan_; }
  int boyut() const { return int(kayitlar_.size()); }
  int yaziIsabet() const { return yaziIsabet_; }
  int yaziHazirlanan() const { return yaziHazirlanan_; }
  int yaziBoyutu() const { return int(yazilar_.size()); }

private:
  struct Kayit {
    KolajKatmanAnahtari anahtar;
    HazirKatman katman;
    bool kullanildi = false;
  };
  struct YaziKaydi {
    KolajYaziAnahtari anahtar;
    HazirKatman katman; // null when nothing of it shows
    QPointF konum;      // the device transform's translation it was prepared at
    QRectF tamKutu;     // its whole box in device pixels there, before the bounds
    bool kirpildi = false;
    bool hazir = false;
    bool kullanildi = false;
  };
  QHash<int, Kayit> kayitlar_;
  QHash<int, YaziKaydi> yazilar_;
  int isabet_ = 0, hazirlanan_ = 0, yaziIsabet_ = 0, yaziHazirlanan_ = 0;
};

} // namespace kavilo
