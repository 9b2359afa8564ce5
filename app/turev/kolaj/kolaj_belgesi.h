#pragma once

// One collage as the editor holds it: the photo paths, which photo each template cell
// shows and how, the free layout's items, the text and emoji layers, the background and
// the ratios of the photos decoded so far; and the one drawing routine the paper on screen
// and the print-size export share. Every position is a fraction of the paper (x of its
// width, y of its height), widths and font sizes fractions of its width, so the same
// collage draws at any size. A plain value: the export draws a copy on a worker, with the
// images shared read-only. Pure; any thread.

#include "turev/kolaj/kolaj_arka_plan.h"
#include "turev/kolaj/kolaj_modeli.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <vector>

namespace kavilo {

class KolajKatmanOnbellegi;
struct KolajKatmani;

// One photo item of the free layout.
struct SerbestOge {
  int foto = 0;
  QPointF merkez;        // fraction of the paper
  double genislik = 0.3; // fraction of the paper width
  double aci = 0;
  KolajSekil sekil = KolajSekil::dikdortgen;
  FotoAyar ayar;

  // The item's box on paper `kagit` for a photo of width / height `oran`: w is
  // `genislik` × the width; the height w for the square shapes, w / max(oran, 0.4) for
  // `elips`, w / oran otherwise.
  QSizeF boyut(QSizeF kagit, double oran) const;
  bool operator==(const SerbestOge &) const = default;
};

// One of the six collage fonts.
struct KolajYaziTipi {
  QString ad;
  QString aile; // empty: the application's font
  QStringList yedekler;
  bool kalin = false;
  bool italik = false;

  static const QList<KolajYaziTipi> &hepsi();
  // The font named `ad`, else "normal".
  static const KolajYaziTipi &bul(const QString &ad);
};

// One text or emoji layer.
struct YaziKatmani {
  QString metin;
  bool emoji = false;
  QPointF konum{0.5, 0.5}; // centre, fraction of the paper
  double olcek = 0.08;     // font size, fraction of the paper width
  double aci = 0;
  QColor renk = Qt::white;
  QString yaziTipi = QStringLiteral("normal");

  // The font at its size for a paper `kagitGenisligi` wide: weight 800 for "kalin",
  // else 500; italic for "zarif"; the family and fallbacks for text, the colour emoji
  // font first for an emoji (drawn without U+FE0F).
  QFont stil(double kagitGenisligi) const;
  // Whether it has a shadow (text only), and its colour: black at 45 % over a light
  // colour (relative luminance above 0.5), else white at 45 %.
  bool golgeli() const { return !emoji; }
  QColor golgeRengi() const;
  // The laid-out paragraph's size (centred, wrapped at 0.95 × the width, line height 1.15).
  QSizeF ressamBoyutu(double kagitGenisligi) const;
  // Draws the paragraph centred on (0, 0) of `p`, with its shadow.
  void ciz(QPainter &p, double kagitGenisligi) const;
  // The same drawing as a layer around (0, 0) (its ink, shadow and a margin), laid out once.
  KolajKatmani katman(double kagitGenisligi) const;
  bool operator==(const YaziKatmani &) const = default;
};

class KolajBelgesi {
public:
  using GorselBul = std::function<QImage(int foto)>;

  KolajBelgesi() = default;
  // A new collage of `dosyalar` (at least one) in `ayar`: cell i shows photo i mod n, every
  // cell and item at the defaults, the free layout's first arrangement, a white background.
  KolajBelgesi(KolajAyar ayar, QStringList dosyalar);

  const KolajAyar &ayar() const { return ayar_; }
  bool serbest() const { return ayar_.serbest(); }

  QStringList dosyalar;
  std::vector<int> sira;
  std::vector<FotoAyar> hucreAyarlari;
  std::vector<SerbestOge> ogeler;
  std::vector<YaziKatmani> katmanlar;
  KolajArkaPlan arkaPlan;
  QHash<int, double> oranlar; // width / height of each photo decoded so far

  // The first free arrangement of n photos: ceil(√n) columns, centres in the middle of
  // their grid cells, width 0.82 / columns, tilts within ±0.1 rad from a generator seeded
  // with n (the same count, the same tilts).
  static std::vector<SerbestOge> serbestBaslangic(int n);
  // The frame thickness as a fraction of the paper width: 0.012 for a framed template.
  double cerceveKalinlik() const;
  static QRectF hucreKutu(const KolajHucre &hucre, QSizeF kagit);
  // The ratio of a photo, 0.75 until it is known.
  double oran(int foto) const { return oranlar.value(foto, 0.75); }
  QSizeF ogeBoyut(const SerbestOge &oge, QSizeF kagit) const { return oge.boyut(kagit, oran(oge.foto)); }

  // Draws the collage on a canvas of `kagit`: the background, then the items or the cells
  // (each through an anti-aliased layer cut to its shape, the frame band erased so that
  // the background shows), then the text and emoji layers. `gorselBul` gives a photo's
  // image or a null one (the placeholder, black at alpha 0x22). An empty paper draws
  // nothing. With `onbellek`, each cell's or item's layer is composed from it while what
  // its pixels follow stays the same (the same pixels as drawing it anew).
  void ciz(QPainter &tuval, QSizeF kagit, const GorselBul &gorselBul, KolajKatmanOnbellegi *onbellek = nullptr) const;

private:
  KolajAyar ayar_;
};

// The placeholder of a photo without an image.
inline const QColor kKolajYerTutucu{0, 0, 0, 0x22};

} // namespace kavilo
