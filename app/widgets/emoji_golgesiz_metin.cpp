/*
 * Lays out a text, shortens it if it overflows and paints it over a separately built shadow image.
 * Size hints, heightForWidth, gorunenMetin and paintEvent all get their layout from diz, so
 * measuring and painting follow the same rules. paintEvent hands that layout to _golgeKatmani,
 * which blurs the shadows of everything but the emoji. Because blurring is costly, the image is
 * kept with a text key and rebuilt when the key differs.
 */
#include "widgets/emoji_golgesiz_metin.h"

#include "widgets/cizim_yardimcilari.h"
#include "widgets/tema_renkleri.h"

#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace kavilo {

namespace {

// A line width for sizeHint, large enough that ordinary text does not wrap and its natural width
// can be measured.
constexpr qreal _sinirsiz = 1e6;

// Lays `metin` out at `genislik` with the alignment; returns the height.
qreal yerlestir(QTextLayout &duzen, qreal genislik, std::optional<int> maksSatir, qreal satirCarpani, qreal boyut) {
  duzen.beginLayout();
  qreal y = 0;
  int adet = 0;
  const qreal satirYuksekligi = satirCarpani * boyut;
  while (true) {
    // Checked before a line is created, so text beyond the limit stays out of the layout; diz
    // recognises overflow by that missing rest.
    if (maksSatir && adet >= *maksSatir)
      break;
    QTextLine satir = duzen.createLine();
    if (!satir.isValid())
      break;
    satir.setLineWidth(genislik);
    const qreal h = std::max(satirYuksekligi, satir.height());
    satir.setPosition(QPointF(0, y + (h - satir.height()) / 2));
    y += h;
    ++adet;
  }
  duzen.endLayout();
  return y;
}

// The shadows of the plain runs of a laid-out text in one image of the widget's size:
// the emoji are cut out of the text before it is blurred and offset.
QImage _golgeKatmani(const QTextLayout &duzen, const QList<MetinParcasi> &parcalar, const QSize &boyut,
                     const QPointF &konum, const QList<MetinGolgesi> &golgeler, qreal dpr) {
  // Starts as the whole widget and loses the rectangle of each emoji, leaving the area where
  // shadows may originate.
  QRegion emojisiz(QRect(QPoint(0, 0), boyut));
  qsizetype bas = 0;
  for (const MetinParcasi &parca : parcalar) {
    const qsizetype son = bas + parca.metin.size();
    if (parca.emoji) {
      for (int i = 0; i < duzen.lineCount(); ++i) {
        const QTextLine satir = duzen.lineAt(i);
        const qsizetype sBas = std::max<qsizetype>(bas, satir.textStart());
        const qsizetype sSon = std::min<qsizetype>(son, satir.textStart() + satir.textLength());
        if (sBas >= sSon)
          continue;
        // In right-to-left text the end can lie left of the start, hence the minimum and the
        // absolute width below.
        const qreal x1 = satir.cursorToX(static_cast<int>(sBas)), x2 = satir.cursorToX(static_cast<int>(sSon));
        const QRectF alan(std::min(x1, x2), satir.y(), std::abs(x2 - x1), satir.height());
        emojisiz -= alan.translated(konum).toAlignedRect();
      }
    }
    bas = son;
  }
  QImage katman(boyut * dpr, QImage::Format_ARGB32_Premultiplied);
  katman.fill(Qt::transparent);
  katman.setDevicePixelRatio(dpr);
  QPainter kp(&katman);
  for (const MetinGolgesi &g : golgeler) {
    if (!g.renk.isValid() || g.renk.alpha() == 0)
      continue;
    const qreal sigma = widgets::bulaniklikSigmasi(g.bulaniklik);
    // Room around the image for the blur to spread, which would otherwise be cut off at the edges:
    // a sigma of 2.5 gives 7.5, rounded up to 8.
    const int pay = static_cast<int>(std::ceil(3 * sigma));
    QImage alfa((boyut + QSize(2 * pay, 2 * pay)) * dpr, QImage::Format_Alpha8);
    alfa.fill(0);
    {
      // This painter works in physical pixels, so the scale is applied by hand, and the blur below
      // gets its sigma multiplied by dpr to match. The block ends the painter before the image is
      // blurred.
      QPainter ap(&alfa);
      ap.scale(dpr, dpr);
      ap.translate(pay, pay);
      ap.setClipRegion(emojisiz);
      ap.setPen(Qt::black);
      duzen.draw(&ap, konum);
    }
    widgets::alfaBulaniklastir(alfa, sigma * dpr);
    QImage boyali(alfa.size(), QImage::Format_ARGB32_Premultiplied);
    boyali.fill(g.renk);
    {
      QPainter bp(&boyali);
      // Keeps the shadow colour in proportion to the blurred mask: a colour at half alpha under
      // half coverage ends at a quarter.
      bp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      bp.drawImage(0, 0, alfa);
    }
    // Set only now, because the mask had to be drawn pixel for pixel; from here on the image
    // counts in logical units. Subtracting pay then undoes the margin.
    boyali.setDevicePixelRatio(dpr);
    kp.drawImage(g.kayma - QPointF(pay, pay), boyali);
  }
  return katman;
}

} // namespace

EmojiGolgesizMetin::EmojiGolgesizMetin(QString metin, std::optional<MetinStili> stil, std::optional<int> maksSatir,
                                       std::optional<Qt::TextElideMode> tasma, std::optional<Qt::Alignment> hiza,
                                       QWidget *ust)
    : QWidget(ust), metin_(std::move(metin)), stil_(std::move(stil)), maksSatir_(maksSatir),
      tasma_(tasma.value_or(Qt::ElideNone)), hiza_(hiza.value_or(Qt::AlignLeft | Qt::AlignTop)) {
  if (maksSatir_ && *maksSatir_ < 1)
    maksSatir_ = 1;
  parcalar_ = emojiVarMi(metin_) ? parcalar(metin_) : QList<MetinParcasi>{{metin_, false}};
  QSizePolicy politika(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts ask heightForWidth only if the size policy says so.
  politika.setHeightForWidth(true);
  setSizePolicy(politika);
}

// The fallback is read from the theme at each call and not stored, so a text without its own style
// follows a theme change.
MetinStili EmojiGolgesizMetin::stil() const { return stil_.value_or(widgets::tema().metinler.bodyMedium); }

// Lays the text out once and, if it overflows and may be shortened, a second time with the
// ellipsis in place. The runs are found again in the final text, so their positions match the
// layout; parcalar_ describes the full text.
EmojiGolgesizMetin::Dizilim EmojiGolgesizMetin::diz(qreal genislik) const {
  const MetinStili s = stil();
  const QFont yazi = s.font();
  QTextOption secenek(hiza_ & Qt::AlignHorizontal_Mask);
  // A single line that may be shortened is not wrapped: it then holds the whole text, and overflow
  // shows in its width instead of in missing characters.
  secenek.setWrapMode(maksSatir_ == 1 && tasma_ != Qt::ElideNone ? QTextOption::NoWrap
                                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere);
  Dizilim d;
  d.metin = metin_;
  auto kur = [&](const QString &metin) {
    d.duzen = std::make_unique<QTextLayout>(metin, yazi);
    d.duzen->setTextOption(secenek);
    d.yukseklik = yerlestir(*d.duzen, genislik, maksSatir_, s.satirYuksekligi, s.boyut);
  };
  kur(metin_);
  // overflow: the lines allowed do not hold the whole text
  const QTextLine son = d.duzen->lineCount() ? d.duzen->lineAt(d.duzen->lineCount() - 1) : QTextLine();
  const bool tasti = son.isValid() && (son.textStart() + son.textLength() < metin_.size() ||
                                       (maksSatir_ == 1 && son.naturalTextWidth() > genislik));
  if (tasti && tasma_ != Qt::ElideNone) {
    const QFontMetricsF fm(yazi);
    // Lines before the last stay as they are, and all that follows its start is shortened to one
    // width. If the last allowed line starts at 20 of 60 characters, 20 are kept and the other 40
    // are elided. Eliding at the start or middle applies to single-line texts only.
    const QString bas = metin_.left(son.textStart());
    const QString kalan = metin_.mid(son.textStart());
    const Qt::TextElideMode kip = maksSatir_ == 1 ? tasma_ : Qt::ElideRight;
    d.metin = bas + fm.elidedText(kalan, kip, genislik);
    kur(d.metin);
  }
  d.parcalar = emojiVarMi(d.metin) ? parcalar(d.metin) : QList<MetinParcasi>{{d.metin, false}};
  qreal en = 0;
  for (int i = 0; i < d.duzen->lineCount(); ++i)
    en = std::max(en, d.duzen->lineAt(i).naturalTextWidth());
  d.genislik = en;
  return d;
}

QString EmojiGolgesizMetin::gorunenMetin() const { return diz(std::max(1, width())).metin; }

QSize EmojiGolgesizMetin::sizeHint() const {
  const Dizilim d = diz(_sinirsiz);
  return {static_cast<int>(std::ceil(d.genislik)), static_cast<int>(std::ceil(d.yukseklik))};
}

// Three average characters and one line, so that a layout may squeeze the text well below its full
// width.
QSize EmojiGolgesizMetin::minimumSizeHint() const {
  const QFontMetricsF fm(stil().font());
  return {static_cast<int>(std::ceil(fm.averageCharWidth() * 3)), static_cast<int>(std::ceil(fm.height()))};
}

int EmojiGolgesizMetin::heightForWidth(int genislik) const {
  return static_cast<int>(std::ceil(diz(std::max(1, genislik)).yukseklik));
}

void EmojiGolgesizMetin::changeEvent(QEvent *e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ApplicationPaletteChange || e->type() == QEvent::FontChange) {
    // A new theme or font can change the measured size as well as the look, so the layout is told
    // before the repaint.
    updateGeometry();
    update();
  }
}

void EmojiGolgesizMetin::paintEvent(QPaintEvent *) {
  const MetinStili s = stil();
  const Dizilim d = diz(std::max(1, width()));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The layout knows only horizontal alignment, so the vertical part is an offset here: a text 21
  // high in a widget of 40 starts at 9.5 when centred.
  qreal ust = 0;
  if (hiza_ & Qt::AlignVCenter)
    ust = (height() - d.yukseklik) / 2;
  else if (hiza_ & Qt::AlignBottom)
    ust = height() - d.yukseklik;
  const QPointF konum(0, ust);
  const QColor renk = s.renk.isValid() ? s.renk : palette().color(QPalette::WindowText);

  if (!s.golgeler.isEmpty()) {
    const qreal dpr = devicePixelRatioF();
    auto sayi = [](qreal x) { return QString::number(x) + QLatin1Char(':'); };
    // The key joins the values the shadow image is built from. A new input to _golgeKatmani
    // belongs here too, or an old image would stay on screen.
    QString anahtar =
        sayi(width()) + sayi(height()) + sayi(dpr) + sayi(ust) + sayi(s.boyut) + sayi(s.kalinlik) + sayi(s.harfAraligi);
    for (const MetinGolgesi &g : s.golgeler)
      anahtar += sayi(g.renk.rgba()) + sayi(g.kayma.x()) + sayi(g.kayma.y()) + sayi(g.bulaniklik);
    anahtar += d.metin; // last, so that no number can run into it
    if (anahtar != golgeAnahtari_) {
      golgeKatmani_ = _golgeKatmani(*d.duzen, d.parcalar, size(), konum, s.golgeler, dpr);
      golgeAnahtari_ = anahtar;
    }
    p.drawImage(QPointF(0, 0), golgeKatmani_);
  }
  p.setPen(renk);
  d.duzen->draw(&p, konum);
}

} // namespace kavilo
