/*
 * Lays out and draws a collage at any paper size. KolajBelgesi::ciz paints the background, then
 * the photos of the free items or the template cells, then the text layers, so later ones cover
 * earlier ones. Each photo becomes a KolajKatmani (box, mask, content), drawn directly or through
 * the cache under a key of what its pixels depend on. Text goes through paragrafKur, which lays it
 * out once in reference units; painting and measuring scale that result. The closures in the photo
 * layers refer to locals of the loop, while a text layer owns its data.
 */
#include "turev/kolaj/kolaj_belgesi.h"

#include "turev/kolaj/kolaj_emojileri.h"
#include "turev/kolaj/kolaj_katmani.h"
#include "veri/emoji_parcalari.h"

#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace kavilo {

namespace {

// Text is laid out at this pixel size and scaled to the layer's size, so the wrapping is
// the same at every paper size (screen and print).
constexpr double kReferansBoyut = 100.0;

// Undoes the sRGB curve for one channel in 0…1, because luminance is a weighted sum of linear
// light: 0.5 gives about 0.21.
double dogrusal(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// A laid-out text in reference units, where the font is kReferansBoyut high. `duzen` stays null
// when the layer's font size is not positive, so callers test it before use.
struct Paragraf {
  std::unique_ptr<QTextLayout> duzen;
  double enGenis = 0;   // the widest line, reference units
  double yukseklik = 0; // reference units
  // The width the lines were wrapped and centred in, usually wider than enGenis; drawing needs it
  // to find the left edge.
  double satirGenisligi = 0;
};

// Shared by measuring, direct drawing and layer building, so that all three agree on the line
// breaks.
Paragraf paragrafKur(const YaziKatmani &k, double kagitGenisligi) {
  Paragraf p;
  const double boyut = k.olcek * kagitGenisligi;
  // Written as a negation so that NaN is refused too; the division below needs a positive size.
  if (!(boyut > 0))
    return p;
  // Reference units per paper unit. With k.olcek 0.08 on a paper 1000 wide the font is 80 and this
  // is 1.25, so the line width becomes 0.95 × 1000 × 1.25 = 1187.5. At 2000 wide it is 0.625 and
  // the line width is again 1187.5: the paper width cancels out.
  const double olcek = kReferansBoyut / boyut;
  QFont f = k.stil(kagitGenisligi);
  f.setPixelSize(static_cast<int>(kReferansBoyut));
  // The emoji runs of a text in the colour emoji font, without U+FE0F (the stored text
  // keeps it); an emoji layer is one such run in its own font.
  QString gosterilen;
  QList<QTextLayout::FormatRange> bicimler;
  if (k.emoji) {
    gosterilen = kolajEmojiCizimMetni(k.metin);
  } else {
    QTextCharFormat emojiBicimi;
    emojiBicimi.setFont(kolajEmojiFontu(f), QTextCharFormat::FontPropertiesAll);
    for (const MetinParcasi &parca : parcalar(k.metin)) {
      if (!parca.emoji) {
        gosterilen += parca.metin;
        continue;
      }
      const QString e = kolajEmojiCizimMetni(parca.metin);
      // The start is a position in the shown text, not in k.metin, because the removed U+FE0F
      // shift what follows. It must therefore be taken before the run is appended.
      bicimler.append({int(gosterilen.size()), int(e.size()), emojiBicimi});
      gosterilen += e;
    }
  }
  p.duzen = std::make_unique<QTextLayout>(gosterilen, f);
  p.duzen->setFormats(bicimler);
  QTextOption secenek(Qt::AlignHCenter);
  secenek.setWrapMode(QTextOption::WordWrap);
  secenek.setTextDirection(Qt::LeftToRight);
  p.duzen->setTextOption(secenek);
  p.satirGenisligi = 0.95 * kagitGenisligi * olcek;
  const double satir = 1.15 * kReferansBoyut;
  p.duzen->beginLayout();
  // Each line needs its width before the next createLine, which continues where this one ended.
  for (QTextLine l = p.duzen->createLine(); l.isValid(); l = p.duzen->createLine()) {
    l.setLineWidth(p.satirGenisligi);
    // The line's own ascent sits inside the 1.15 band, the extra split above and below.
    l.setPosition(QPointF(0, p.yukseklik + (satir - l.height()) / 2));
    p.enGenis = std::max(p.enGenis, l.naturalTextWidth());
    p.yukseklik += satir;
  }
  p.duzen->endLayout();
  return p;
}

} // namespace

// `oran` is width / height. An ellipse of width 400 and ratio 0.25 gets height 400 / 0.4 = 1000,
// not 1600. A ratio of 0 or less gives a square box for the other shapes, which avoids the
// division.
QSizeF SerbestOge::boyut(QSizeF kagit, double oran) const {
  const double w = genislik * kagit.width();
  double h = w;
  if (kolajSekilKare(sekil))
    return {w, w};
  if (sekil == KolajSekil::elips)
    h = w / std::max(oran, 0.4);
  else
    h = oran > 0 ? w / oran : w;
  return {w, h};
}

// Built on the first call and kept, so references from bul stay valid. "normal" has to remain
// first: bul falls back to the front entry.
const QList<KolajYaziTipi> &KolajYaziTipi::hepsi() {
  static const QList<KolajYaziTipi> l = {
      {QStringLiteral("normal"), {}, {}, false, false},
      {QStringLiteral("kalin"), {}, {}, true, false},
      {QStringLiteral("serif"),
       QStringLiteral("serif"),
       {QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("Noto Serif")},
       false,
       false},
      {QStringLiteral("zarif"),
       QStringLiteral("serif"),
       {QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("Noto Serif")},
       false,
       true},
      {QStringLiteral("el"), QStringLiteral("Pacifico"), {}, false, false},
      {QStringLiteral("mono"),
       QStringLiteral("monospace"),
       {QStringLiteral("Consolas"), QStringLiteral("Courier New"), QStringLiteral("Droid Sans Mono")},
       false,
       false},
  };
  return l;
}

const KolajYaziTipi &KolajYaziTipi::bul(const QString &ad) {
  const auto &l = hepsi();
  for (const KolajYaziTipi &t : l)
    if (t.ad == ad)
      return t;
  return l.front();
}

QFont YaziKatmani::stil(double kagitGenisligi) const {
  const KolajYaziTipi &t = KolajYaziTipi::bul(yaziTipi);
  QFont f;
  if (!emoji && !t.aile.isEmpty()) {
    QStringList aileler{t.aile};
    aileler += t.yedekler;
    f.setFamilies(aileler);
  }
  // QFont accepts only pixel sizes above 0, so a tiny paper still gets 1.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(olcek * kagitGenisligi))));
  f.setWeight(t.kalin ? QFont::ExtraBold : QFont::Medium);
  f.setItalic(t.italik);
  return emoji ? kolajEmojiFontu(f) : f;
}

QColor YaziKatmani::golgeRengi() const {
  const double l = 0.2126 * dogrusal(renk.redF()) + 0.7152 * dogrusal(renk.greenF()) + 0.0722 * dogrusal(renk.blueF());
  QColor c = l > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
  c.setAlphaF(0.45);
  return c;
}

// Lays the text out anew on each call. The width is that of the widest line, not of the wrapping
// width; without a layout the size is empty.
QSizeF YaziKatmani::ressamBoyutu(double kagitGenisligi) const {
  const Paragraf p = paragrafKur(*this, kagitGenisligi);
  if (!p.duzen)
    return {};
  const double oran = olcek * kagitGenisligi / kReferansBoyut;
  return {p.enGenis * oran, p.yukseklik * oran};
}

namespace {

// Draws the laid-out paragraph of `y` centred on (0, 0) of `tuval`, with its shadow.
void paragrafCiz(QPainter &tuval, const Paragraf &p, const YaziKatmani &y, double kagitGenisligi) {
  if (!p.duzen || p.yukseklik <= 0)
    return;
  const double boyut = y.olcek * kagitGenisligi;
  const double olcek = boyut / kReferansBoyut;
  // The lines are centred in the full line width; that width is centred on (0, 0).
  const QPointF kose(-p.satirGenisligi / 2, -p.yukseklik / 2);
  // The translation comes before the scale, so `kayma` is in paper units while the layout is drawn
  // in reference units.
  const auto metniCiz = [&](QPainter &q, const QColor &renk, QPointF kayma) {
    q.save();
    q.translate(kayma);
    q.scale(olcek, olcek);
    q.setPen(renk);
    p.duzen->draw(&q, kose);
    q.restore();
  };
  if (y.golgeli()) {
    // For a font size of 100 the radius is 12, the box grows by 36 on each side and moves down by
    // 4, as the shadow does.
    const double yaricap = 0.12 * boyut;
    KolajKatmani k;
    const QRectF kutu(kose * olcek, QSizeF(p.satirGenisligi, p.yukseklik) * olcek);
    k.kutu = kutu.adjusted(-3 * yaricap, -3 * yaricap, 3 * yaricap, 3 * yaricap).translated(0, 0.04 * boyut);
    // A blur radius r is the Gaussian of σ = 0.57735 r + 0.5.
    k.boya.sigma = yaricap > 0 ? 0.57735 * yaricap + 0.5 : 0;
    // Captures by reference, so this layer must be used up before the function returns.
    k.icerik = [&](QPainter &q) { metniCiz(q, y.golgeRengi(), QPointF(0, 0.04 * boyut)); };
    kolajKatmanCiz(tuval, k);
  }
  metniCiz(tuval, y.emoji ? QColor(Qt::black) : y.renk, {});
}

} // namespace

void YaziKatmani::ciz(QPainter &tuval, double kagitGenisligi) const {
  paragrafCiz(tuval, paragrafKur(*this, kagitGenisligi), *this, kagitGenisligi);
}

KolajKatmani YaziKatmani::katman(double kagitGenisligi) const {
  // The ink's box: the widest line and the lines' height, with room for glyphs reaching
  // past their advance (italics, script capitals) and for the shadow's blur and drop.
  auto p = std::make_shared<Paragraf>(paragrafKur(*this, kagitGenisligi));
  KolajKatmani k;
  if (!p->duzen || p->yukseklik <= 0)
    return k;
  const double boyut = olcek * kagitGenisligi;
  const double oran = boyut / kReferansBoyut;
  // Half the font size covers the shadow's spread of 3 × 0.12 = 0.36; the bottom edge gets a
  // further 0.04 for its drop.
  const double pay = 0.5 * boyut;
  k.kutu = QRectF(-p->enGenis * oran / 2, -p->yukseklik * oran / 2, p->enGenis * oran, p->yukseklik * oran)
               .adjusted(-pay, -pay, pay, pay + 0.04 * boyut);
  k.aygitIzgarasi = true;
  k.icerik = [p, y = *this, kagitGenisligi](QPainter &q) { paragrafCiz(q, *p, y, kagitGenisligi); };
  return k;
}

KolajBelgesi::KolajBelgesi(KolajAyar ayar, QStringList dosyalarListesi)
    : dosyalar(std::move(dosyalarListesi)), ayar_(std::move(ayar)) {
  // At least 1, since it divides below: with no photos every cell names photo 0. Five cells and
  // three photos give 0, 1, 2, 0, 1.
  const int n = std::max<int>(1, int(dosyalar.size()));
  const qsizetype hucre = ayar_.sema.hucreler.size();
  sira.resize(size_t(hucre));
  for (qsizetype i = 0; i < hucre; ++i)
    sira[size_t(i)] = int(i % n);
  hucreAyarlari.assign(size_t(hucre), FotoAyar{});
  if (serbest())
    ogeler = serbestBaslangic(int(dosyalar.size()));
}

std::vector<SerbestOge> KolajBelgesi::serbestBaslangic(int n) {
  std::vector<SerbestOge> l;
  if (n <= 0)
    return l;
  // Seven photos give 3 columns and 3 rows. Photo 4 is centred at (0.5, 0.5), photo 6 at (1/6,
  // 5/6), in a last row that is not filled up.
  const int c = std::max(1, static_cast<int>(std::ceil(std::sqrt(double(n)))));
  const int r = (n + c - 1) / c;
  // Own uniform step (not std::uniform_real_distribution): the same tilts with every
  // standard library.
  std::mt19937 uretec(static_cast<std::mt19937::result_type>(n));
  for (int i = 0; i < n; ++i) {
    SerbestOge o;
    o.foto = i;
    o.merkez = QPointF((i % c + 0.5) / c, (i / c + 0.5) / r);
    o.genislik = 0.82 / c;
    // The generator yields 32-bit values, so dividing by 2^32 gives 0 up to but not including 1,
    // and a tilt from −0.1 to just under 0.1.
    const double u = double(uretec()) / 4294967296.0;
    o.aci = (u - 0.5) * 0.2;
    l.push_back(o);
  }
  return l;
}

double KolajBelgesi::cerceveKalinlik() const { return ayar_.cerceveli && !serbest() ? 0.012 : 0.0; }

QRectF KolajBelgesi::hucreKutu(const KolajHucre &h, QSizeF kagit) {
  return QRectF(QPointF(h.alan.left() * kagit.width(), h.alan.top() * kagit.height()),
                QPointF(h.alan.right() * kagit.width(), h.alan.bottom() * kagit.height()));
}

// The vectors are public and may be shorter than the template, so missing entries fall back to
// photo 0 and default settings. The painter's state is restored at the end.
void KolajBelgesi::ciz(QPainter &tuval, QSizeF kagit, const GorselBul &gorselBul,
                       KolajKatmanOnbellegi *onbellek) const {
  const double W = kagit.width(), H = kagit.height();
  if (!(W > 0) || !(H > 0))
    return;
  const auto bul = [&](int foto) { return gorselBul ? gorselBul(foto) : QImage(); };
  const auto katmanCiz = [&](int yuva, const KolajKatmanAnahtari &a, const KolajKatmani &k) {
    if (onbellek)
      onbellek->ciz(tuval, yuva, a, k);
    else
      kolajKatmanCiz(tuval, k);
  };
  // Opened only after the empty-paper return, so each turBasla is paired with the turBitti at the
  // end.
  if (onbellek)
    onbellek->turBasla();
  tuval.save();
  tuval.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  arkaPlan.ciz(tuval, QRectF(0, 0, W, H));
  if (serbest()) {
    for (size_t i = 0; i < ogeler.size(); ++i) {
      const SerbestOge &o = ogeler[i];
      const QImage g = bul(o.foto);
      const QSizeF b = ogeBoyut(o, kagit);
      tuval.save();
      // Moving to the centre first and turning second makes the item tilt about its own centre;
      // its box is then laid around (0, 0).
      tuval.translate(o.merkez.x() * W, o.merkez.y() * H);
      tuval.rotate(o.aci * 180.0 / M_PI);
      const QRectF r(-b.width() / 2, -b.height() / 2, b.width(), b.height());
      KolajKatmani k;
      k.kutu = r;
      k.maske = kolajSekilYolu(o.sekil, r);
      k.icerik = [&](QPainter &p) {
        if (g.isNull())
          p.fillRect(r, kKolajYerTutucu);
        else
          kolajGorselCiz(p, g, r, o.ayar, W);
      };
      // The key lists what the closure and mask read: image, settings, shape, box and paper width.
      // A null image counts as 0. Centre and tilt are not passed, as they only change the
      // painter's transform. Anything new the drawing reads must be added here.
      katmanCiz(int(i), {g.isNull() ? 0 : g.cacheKey(), o.ayar, o.sekil, r, r, W, 0, {}, {}}, k);
      tuval.restore();
    }
  } else {
    // In paper units: 12 on a paper 1000 wide, which makes silinenKalinlik 24. Unframed it is 0
    // and nothing is erased.
    const double k = cerceveKalinlik() * W;
    const auto &hucreler = ayar_.sema.hucreler;
    for (qsizetype i = 0; i < hucreler.size(); ++i) {
      const KolajHucre &c = hucreler[i];
      const QRectF r = hucreKutu(c, kagit);
      const int foto = size_t(i) < sira.size() ? sira[size_t(i)] : 0;
      const FotoAyar ayar = size_t(i) < hucreAyarlari.size() ? hucreAyarlari[size_t(i)] : FotoAyar{};
      const QImage g = bul(foto);
      // For the square shapes the picture is placed in the bounds of `kare` within the cell,
      // otherwise over the whole cell.
      const QRectF resimAlani = kolajSekilKare(c.sekil) ? kolajSekilSiniri(KolajSekil::kare, r) : r;
      KolajKatmani katman;
      // One unit of room on each side, so that the smoothed edge of the shape is not cut off by
      // the layer's box.
      katman.kutu = r.adjusted(-1, -1, 1, 1);
      katman.maske = kolajSekilYolu(c.sekil, r);
      katman.silinenKalinlik = k > 0 ? 2 * k : 0;
      katman.icerik = [&](QPainter &p) {
        if (g.isNull())
          p.fillRect(r, kKolajYerTutucu);
        else
          kolajGorselCiz(p, g, resimAlani, ayar, W);
      };
      katmanCiz(int(i),
                {g.isNull() ? 0 : g.cacheKey(), ayar, c.sekil, r, resimAlani, W, katman.silinenKalinlik, {}, {}},
                katman);
    }
  }
  // Text and emoji layers through a layer on the device's grid, kept within the paper,
  // each centred on a whole device pixel (so that a move keeps its pixels).
  const QTransform kagitAygiti = tuval.deviceTransform();
  const QRectF kagitAygitta = kagitAygiti.mapRect(QRectF(0, 0, W, H));
  const QTransform aygittanKagida = kagitAygiti.inverted();
  for (size_t i = 0; i < katmanlar.size(); ++i) {
    const YaziKatmani &y = katmanlar[i];
    // Rounded on the device and mapped back, since translate works in paper coordinates: a centre
    // at device x 250.4 is drawn at 250.
    const QPointF merkez = kagitAygiti.map(QPointF(y.konum.x() * W, y.konum.y() * H));
    tuval.save();
    tuval.translate(aygittanKagida.map(QPointF(std::round(merkez.x()), std::round(merkez.y()))));
    tuval.rotate(y.aci * 180.0 / M_PI);
    // Passed to the cache as a function rather than a finished layer, because building it lays the
    // text out.
    const auto kur = [&] {
      KolajKatmani k = y.katman(W);
      k.aygitSiniri = kagitAygitta;
      return k;
    };
    if (onbellek)
      onbellek->yaziCiz(tuval, int(i), {y.metin, y.emoji, y.olcek, y.renk, y.yaziTipi, W, kagitAygitta, {}}, kur);
    else
      kolajKatmanCiz(tuval, kur());
    tuval.restore();
  }
  if (onbellek)
    onbellek->turBitti();
  tuval.restore();
}

} // namespace kavilo
