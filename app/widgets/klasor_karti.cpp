/*
 * Lays out and paints folder cards and arranges them in a scrolling list. A card paints its frame
 * and title row itself and puts the content widget in a rounded child; `yerlesim` is the one
 * source of both rectangles, for painting and for placement. Heights travel upwards: a card whose
 * settings change its height calls `updateGeometry`, the list gets a `LayoutRequest`, places its
 * cards again and signals a new total, and the scroller resizes the list. Widths travel down, from
 * the viewport to the list to the cards.
 */
#include "widgets/klasor_karti.h"

#include "l10n/app_l10n.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/krater_kutu.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/tema_renkleri.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kavilo {

// Pixel sizes are whole numbers, so `boyut` is rounded: 12.5 becomes 13.
QFont kartYazisi(qreal boyut, int kalinlik) {
  QFont f = widgets::tema().metinler.bodyMedium.font();
  f.setPixelSize(qRound(boyut));
  f.setWeight(static_cast<QFont::Weight>(kalinlik));
  return f;
}

namespace {

constexpr qreal kRozet = 24;
constexpr qreal kBaslikIcX = 3;
constexpr qreal kBaslikIcY = 1;
constexpr qreal kAra = 8;
constexpr qreal kMesgul = 13;
constexpr qreal kOk = 20;
// The frame's shadow needs a pixel around the box.
constexpr qreal kGolgePayi = 1;

QFont baslikYazisi() { return kartYazisi(15, 800); }
QFont altYazi() {
  QFont f = kartYazisi(11, 400);
  return f;
}

// One line of `metin` drawn with the theme's title shadows under it.
void golgeliSatir(QPainter &p, const QRectF &alan, const QString &metin, const QColor &renk, int hiza) {
  const SadeTema sade = SadeTema::al(widgets::tema());
  for (const MetinGolgesi &g : sade.metinGolgeleri) {
    p.setPen(g.renk);
    p.drawText(alan.translated(g.kayma), hiza, metin);
  }
  p.setPen(renk);
  p.drawText(alan, hiza, metin);
}

} // namespace

// A square window counts as landscape; a null widget gives false.
bool yatayPencere(const QWidget *w) {
  const QWidget *p = w ? w->window() : nullptr;
  if (!p)
    return false;
  const QSize s = p->size();
  return s.width() >= s.height();
}

// The content widget moves into `kap_`, so the card owns it through the parent chain. The card
// itself has no layout: the height-for-width flag in its size policy is what makes
// `hasHeightForWidth` true and lets the list ask for a natural height.
KlasorKarti::KlasorKarti(KlasorKartiAyari ayar, QWidget *icerik, std::function<void()> dokununca, QWidget *ust)
    : QWidget(ust), ayar_(std::move(ayar)), icerik_(icerik), dokununca_(std::move(dokununca)) {
  setObjectName(ayar_.kartAnahtari);
  erisimMetinleri();
  setAttribute(Qt::WA_Hover);
  kap_ = new widgets::YuvarlakKap(10, this);
  auto *d = new QVBoxLayout(kap_);
  d->setContentsMargins(0, 0, 0, 0);
  if (icerik_)
    d->addWidget(icerik_);
  dalga_ = new widgets::Dalga(this);
  setCursor(Qt::PointingHandCursor);
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  mesgulAnimasyonu();
  yerlestir();
}

KlasorKarti::~KlasorKarti() = default;

void KlasorKarti::ayarla(KlasorKartiAyari ayar) {
  // Compared before `ayar` is moved from. The wording of the titles doesn't count, since each is
  // cut to one line; gaining or losing the second line does.
  const bool boyutDegisir = ayar.ogeSayisi != ayar_.ogeSayisi ||
                            ayar.altBaslik.isEmpty() != ayar_.altBaslik.isEmpty() ||
                            ayar.sutunSayisi != ayar_.sutunSayisi || ayar.enFazlaSatir != ayar_.enFazlaSatir ||
                            ayar.izgaraOrani != ayar_.izgaraOrani;
  ayar_ = std::move(ayar);
  setObjectName(ayar_.kartAnahtari);
  erisimMetinleri();
  mesgulAnimasyonu();
  yerlestir();
  if (boyutDegisir)
    updateGeometry();
  update();
}

// The card takes the widgets over, in left to right order. It deletes the earlier ones first, so a
// widget from the last call must not be passed again.
void KlasorKarti::eklerAyarla(std::vector<QWidget *> ekler) {
  for (auto &e : ekler_)
    delete e.data();
  ekler_.clear();
  for (QWidget *e : ekler) {
    e->setParent(this);
    e->show();
    ekler_.emplace_back(e);
  }
  yerlestir();
  update();
}

void KlasorKarti::erisimMetinleri() {
  // The title row is painted: screen readers get its title and its count and size here.
  setAccessibleName(ayar_.baslik);
  setAccessibleDescription(ozetMetni(ayar_.adet, ayar_.boyutMetni));
}

// The item count is capped at three rows' worth and rounded up to whole rows, at least one and at
// most `enFazlaSatir`. With 3 columns, 5 items, two rows allowed, a width of 316 and 4 for the
// margin and both gaps: (3 + 5 - 1) / 3 = 2 rows, cells (316 - 8 - 8) / 3 = 100 wide, and at a
// ratio of 1 a height of 2 * 100 + 4 + 2 = 206.
qreal KlasorKarti::izgaraYuksekligi(const KlasorKartiAyari &a, qreal genislik) {
  const int sutun = std::max(1, a.sutunSayisi);
  const int n = std::clamp(a.ogeSayisi, 0, 3 * sutun);
  const int satir = std::clamp((sutun + n - 1) / sutun, 1, std::max(1, a.enFazlaSatir));
  // A width below the insets gives cells of no width, never a negative height.
  const qreal hucreGenislik =
      std::max<qreal>(0, (genislik - 2 * a.izgaraKenari - (sutun - 1) * a.sutunAraligi) / sutun);
  const qreal hucreYukseklik = a.izgaraOrani > 0 ? hucreGenislik / a.izgaraOrani : 0;
  return satir * hucreYukseklik + (satir - 1) * a.satirAraligi + 2;
}

// A missing count is left out, while a count of zero is shown as "0".
QString KlasorKarti::ozetMetni(const std::optional<qint64> &adet, const QString &boyutMetni) {
  QStringList parca;
  if (adet)
    parca << QString::number(*adet);
  if (!boyutMetni.isEmpty())
    parca << boyutMetni;
  return parca.join(QStringLiteral(" · "));
}

bool KlasorKarti::uyarlanir() const { return ayar_.dogalYukseklik && !yatayPencere(this); }

// The badge sets the lower limit: text 18 high gives 24 + 2 = 26, while two lines of 18 and 13
// give 31 + 2 = 33.
qreal KlasorKarti::baslikYuksekligi() const {
  qreal metin = QFontMetricsF(baslikYazisi()).height();
  if (!ayar_.altBaslik.isEmpty())
    metin += QFontMetricsF(altYazi()).height();
  return std::max(kRozet, metin) + 2 * kBaslikIcY;
}

qreal KlasorKarti::bosMetinYuksekligi() const { return QFontMetricsF(kartYazisi(12, 400)).height() + 20; }

// An empty card gives the preview the height of its notice. With natural height in a portrait
// window the preview follows its items; otherwise it gets what the title row and the gap leave,
// not below 0. The theme decides which of the two is on top.
KlasorKarti::Yerlesim KlasorKarti::yerlesim(QSizeF boyut) const {
  const QRectF ic =
      QRectF(QPointF(0, 0), boyut)
          .adjusted(kGolgePayi + kIcPay, kGolgePayi + kIcPay, -(kGolgePayi + kIcPay), -(kGolgePayi + kIcPay));
  const qreal bh = baslikYuksekligi();
  qreal oh;
  if (ayar_.ogeSayisi <= 0)
    oh = bosMetinYuksekligi();
  else if (uyarlanir())
    oh = izgaraYuksekligi(ayar_, ic.width());
  else
    oh = std::max<qreal>(0, ic.height() - bh - kAra);
  const bool ustte = SadeTema::al(widgets::tema()).baslikUstte;
  Yerlesim y;
  if (ustte) {
    y.baslik = QRectF(ic.left(), ic.top(), ic.width(), bh);
    y.onizleme = QRectF(ic.left(), y.baslik.bottom() + kAra, ic.width(), oh);
  } else {
    y.onizleme = QRectF(ic.left(), ic.top(), ic.width(), oh);
    y.baslik = QRectF(ic.left(), y.onizleme.bottom() + kAra, ic.width(), bh);
  }
  return y;
}

// Must add up the same insets, title row, gap and preview as `yerlesim`, or a card of natural
// height would be cut off or show a gap. The window's shape plays no part here. Rounded up so that
// no fraction of a pixel is lost.
int KlasorKarti::heightForWidth(int genislik) const {
  const qreal ic = genislik - 2 * (kGolgePayi + kIcPay);
  const qreal oh = ayar_.ogeSayisi <= 0 ? bosMetinYuksekligi() : izgaraYuksekligi(ayar_, ic);
  return static_cast<int>(std::ceil(2 * (kGolgePayi + kIcPay) + baslikYuksekligi() + kAra + oh));
}

QSize KlasorKarti::sizeHint() const { return {320, heightForWidth(320)}; }
QSize KlasorKarti::minimumSizeHint() const { return {120, static_cast<int>(baslikYuksekligi() + 2 * kIcPay)}; }

QRectF KlasorKarti::baslikAlani() const { return yerlesim(size()).baslik; }
QRectF KlasorKarti::onizlemeAlani() const { return yerlesim(size()).onizleme; }

void KlasorKarti::yerlestir() {
  const Yerlesim y = yerlesim(size());
  // Without items the child is hidden and `paintEvent` writes the notice in its place.
  const bool goster = ayar_.ogeSayisi > 0 && icerik_;
  kap_->setVisible(goster);
  if (goster)
    kap_->setGeometry(y.onizleme.toAlignedRect());
  // The extra views stand before the chevron, right to left, centred on the row.
  qreal sag = y.baslik.right() - kBaslikIcX - (ayar_.okGizle ? 0 : kOk);
  // Walked backwards so that the last view ends up rightmost. With the row's right edge at 300 and
  // the chevron shown, the start is 300 - 3 - 20 = 277, and a view 30 wide gets its left edge at
  // 247. `baslikCiz` reads that geometry back to find where the free space ends.
  for (auto it = ekler_.rbegin(); it != ekler_.rend(); ++it) {
    QWidget *e = *it;
    if (!e)
      continue;
    const QSize s = e->sizeHint();
    sag -= s.width();
    e->setGeometry(QRect(QPoint(qRound(sag), qRound(y.baslik.center().y() - s.height() / 2.0)), s));
  }
}

void KlasorKarti::resizeEvent(QResizeEvent *) { yerlestir(); }

void KlasorKarti::changeEvent(QEvent *e) {
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
    update();
  QWidget::changeEvent(e);
}

// Can be called on each settings change: a mark that is already turning isn't restarted, and one
// no longer wanted loses its animation, so nothing ticks while idle. Each step repaints only the
// title row.
void KlasorKarti::mesgulAnimasyonu() {
  if (ayar_.mesgulIsareti && !donme_) {
    donme_ = new QVariantAnimation(this);
    donme_->setStartValue(0.0);
    donme_->setEndValue(360.0);
    donme_->setDuration(1000);
    donme_->setLoopCount(-1);
    connect(donme_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      aci_ = v.toReal();
      const QRectF b = baslikAlani();
      update(QRectF(b.left(), b.top(), b.width(), b.height()).toAlignedRect());
    });
    donme_->start();
  } else if (!ayar_.mesgulIsareti && donme_) {
    delete donme_;
    donme_ = nullptr;
  }
}

// Paints only the card's own layer; Qt draws the child widgets over it afterwards. The press
// effect comes after the frame, which would cover it, and before the title row, which stays on
// top.
void KlasorKarti::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRectF kutu = QRectF(rect()).adjusted(kGolgePayi, kGolgePayi, -kGolgePayi, -kGolgePayi);
  kraterKutuCiz(p, kutu, kYaricap, false);
  if (dalga_->etkin()) {
    QPainterPath sekil;
    sekil.addRoundedRect(kutu, kYaricap, kYaricap);
    dalga_->ciz(p, sekil, QColor(0, 0, 0, 30));
  }
  const Yerlesim y = yerlesim(size());
  if (ayar_.ogeSayisi <= 0) {
    p.setFont(kartYazisi(12, 400));
    p.setPen(widgets::yuzeyUstuIkincil(widgets::tema()));
    p.drawText(y.onizleme, Qt::AlignCenter, AppL10n::t(QStringLiteral("genel_oge_yok")));
  }
  baslikCiz(p, y.baslik);
}

// The right side is drawn before the title: `sag` moves left past the chevron, the extra views,
// the summary and the busy mark, and the title gets what remains. A new mark on the right must
// lower `sag` too, or the title runs under it.
void KlasorKarti::baslikCiz(QPainter &p, const QRectF &alan) {
  const Tema &t = widgets::tema();
  const QRectF r = alan.adjusted(kBaslikIcX, kBaslikIcY, -kBaslikIcX, -kBaslikIcY);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // 1. The badge.
  const QRectF rozet(r.left(), r.center().y() - kRozet / 2, kRozet, kRozet);
  p.setPen(Qt::NoPen);
  p.setBrush(ayar_.renk.isValid() ? ayar_.renk : t.renkler.primary);
  p.drawRoundedRect(rozet, 7, 7);
  if (!ayar_.ikonGorseli.isNull()) {
    const QRectF g(rozet.center().x() - 10, rozet.center().y() - 10, 20, 20);
    QPainterPath kirp;
    if (ayar_.ikonGorseliYuvarlak)
      kirp.addEllipse(g);
    else
      kirp.addRoundedRect(g, 4, 4);
    // This inner save and restore confine the clip to the picture; without them the rest of the
    // row would be cut to it.
    p.save();
    p.setClipPath(kirp);
    p.drawPixmap(g, ayar_.ikonGorseli, QRectF(ayar_.ikonGorseli.rect()));
    p.restore();
  } else {
    // White on the badge; dark where the accent is too light for it (a light primary colour).
    const QColor rozetRengi = ayar_.renk.isValid() ? ayar_.renk : t.renkler.primary;
    simgeCiz(p, ayar_.ikon, QRectF(rozet.center().x() - 7.5, rozet.center().y() - 7.5, 15, 15),
             SakinYuzey::kontrastYazi(rozetRengi));
  }
  // 7., 6. From the right: the chevron, the extra views (placed by yerlestir).
  qreal sag = r.right();
  if (!ayar_.okGizle) {
    simgeCiz(p, Simge::sagOk, QRectF(sag - kOk, r.center().y() - kOk / 2, kOk, kOk), t.renkler.primary);
    sag -= kOk;
  }
  for (const auto &e : ekler_)
    if (e)
      sag = std::min<qreal>(sag, e->geometry().left());
  // 5. The summary.
  const QString ozet = ozetMetni(ayar_.adet, ayar_.boyutMetni);
  if (!ozet.isEmpty()) {
    p.setFont(altYazi());
    const qreal w = QFontMetricsF(altYazi()).horizontalAdvance(ozet) + 1;
    p.setPen(widgets::yuzeyUstuIkincil(t));
    p.drawText(QRectF(sag - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, ozet);
    sag -= w + 4;
  }
  // 4. The busy mark.
  if (ayar_.mesgulIsareti) {
    const QRectF m(sag - kMesgul - 6, r.center().y() - kMesgul / 2, kMesgul, kMesgul);
    p.setPen(QPen(ayar_.renk.isValid() ? ayar_.renk : t.renkler.primary, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus turns the
    // mark clockwise: `aci_` at 90 starts the arc at -1440. The span of 270 degrees leaves a
    // quarter open.
    p.drawArc(m.adjusted(1, 1, -1, -1), qRound(-aci_ * 16), 270 * 16);
    sag = m.left() - 2;
  }
  // 3. Title and second line.
  const qreal sol = rozet.right() + kAra;
  const qreal genislik = std::max<qreal>(0, sag - sol);
  const QFontMetricsF bf(baslikYazisi());
  const bool iki = !ayar_.altBaslik.isEmpty();
  const qreal toplam = bf.height() + (iki ? QFontMetricsF(altYazi()).height() : 0);
  const qreal ust = r.center().y() - toplam / 2;
  p.setFont(baslikYazisi());
  golgeliSatir(p, QRectF(sol, ust, genislik, bf.height()),
               satirlaraSigdir(ayar_.baslik, baslikYazisi(), genislik, 1).value(0), t.renkler.onSurface,
               Qt::AlignLeft | Qt::AlignVCenter);
  if (iki) {
    p.setFont(altYazi());
    p.setPen(widgets::yuzeyUstuIkincil(t));
    p.drawText(QRectF(sol, ust + bf.height(), genislik, QFontMetricsF(altYazi()).height()),
               Qt::AlignLeft | Qt::AlignVCenter, satirlaraSigdir(ayar_.altBaslik, altYazi(), genislik, 1).value(0));
  }
  p.restore();
}

void KlasorKarti::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) {
    dokunmaYutulur_ = false;
    dalga_->basildi(e->position(), rect());
  }
  QWidget::mousePressEvent(e);
}

void KlasorKarti::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) {
    dalga_->birakildi();
    // The exchange comes first so that a left release clears the flag even outside the card. A
    // release outside isn't a tap, so dragging off the card cancels it.
    if (!std::exchange(dokunmaYutulur_, false) && rect().contains(e->position().toPoint())) {
      emit dokunuldu();
      if (dokununca_)
        dokununca_();
    }
  }
  QWidget::mouseReleaseEvent(e);
}

// ---- KlasorKartiListesi ----

KlasorKartiListesi::KlasorKartiListesi(bool dogalYukseklik, QMargins dis, QWidget *ust)
    : QWidget(ust), dogal_(dogalYukseklik), dis_(dis) {}

// Cards left out of the new set are hidden, not deleted, and stay children of the list. The others
// are placed before they are shown, so that a new card doesn't appear at its old position first.
void KlasorKartiListesi::kartlariAyarla(const std::vector<QWidget *> &kartlar) {
  for (auto &k : kartlar_)
    if (k && std::find(kartlar.begin(), kartlar.end(), k.data()) == kartlar.end())
      k->hide();
  kartlar_.clear();
  for (QWidget *k : kartlar) {
    if (k->parentWidget() != this)
      k->setParent(this);
    kartlar_.emplace_back(k);
  }
  yerlestir();
  for (auto &k : kartlar_)
    if (k)
      k->show();
}

// Null entries take no slot here, and `yerlestir` skips them the same way, which keeps rectangles
// and cards in step. In two columns the third card, `i` = 2, lands in column 0, row 1, and three
// cards make (3 + 1) / 2 = 2 rows.
std::vector<QRect> KlasorKartiListesi::kutular(int genislik, int *yukseklik) const {
  std::vector<QRect> s;
  const int w = std::max(0, genislik - dis_.left() - dis_.right());
  int y = dis_.top();
  if (yatay()) {
    const int hucre = std::max(0, (w - kSutunAraligi) / 2);
    int i = 0;
    for (const auto &k : kartlar_) {
      if (!k)
        continue;
      const int sutun = i % 2, satir = i / 2;
      s.emplace_back(dis_.left() + sutun * (hucre + kSutunAraligi),
                     dis_.top() + satir * (kHucreYuksekligi + kSatirAraligi), hucre, kHucreYuksekligi);
      ++i;
    }
    const int satirlar = (i + 1) / 2;
    y = dis_.top() + satirlar * kHucreYuksekligi + std::max(0, satirlar - 1) * kSatirAraligi;
  } else {
    bool ilk = true;
    for (const auto &k : kartlar_) {
      if (!k)
        continue;
      if (!ilk)
        y += kSatirAraligi;
      ilk = false;
      const int h =
          dogal_ ? (k->hasHeightForWidth() ? k->heightForWidth(w) : k->sizeHint().height()) : kHucreYuksekligi;
      s.emplace_back(dis_.left(), y, w, h);
      y += h;
    }
  }
  if (yukseklik)
    *yukseklik = y + dis_.bottom();
  return s;
}

int KlasorKartiListesi::heightForWidth(int genislik) const {
  int h = 0;
  kutular(genislik, &h);
  return h;
}

QSize KlasorKartiListesi::sizeHint() const { return {400, heightForWidth(400)}; }

void KlasorKartiListesi::yerlestir() {
  int h = 0;
  const std::vector<QRect> k = kutular(width(), &h);
  std::size_t i = 0;
  for (auto &kart : kartlar_)
    if (kart && i < k.size())
      kart->setGeometry(k[i++]);
  // Signalling only a changed total ends the loop with `KartKaydirici`: its resize leads back here
  // through `resizeEvent`, where the same width gives the same total.
  if (h != sonYukseklik_) {
    sonYukseklik_ = h;
    emit yukseklikDegisti();
  }
}

bool KlasorKartiListesi::event(QEvent *e) {
  // A card's natural height changed (updateGeometry): place them again.
  if (e->type() == QEvent::LayoutRequest) {
    yerlestir();
    return true;
  }
  return QWidget::event(e);
}

void KlasorKartiListesi::resizeEvent(QResizeEvent *) { yerlestir(); }

// ---- KartKaydirici ----

KartKaydirici::KartKaydirici(KlasorKartiListesi *icerik, QWidget *ust) : QWidget(ust), icerik_(icerik) {
  auto *d = new QVBoxLayout(this);
  d->setContentsMargins(0, 0, 0, 0);
  alan_ = new QScrollArea(this);
  alan_->setFrameShape(QFrame::NoFrame);
  alan_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // `boyutla` sets the size of the list, so the scroll area must not resize it as well.
  alan_->setWidgetResizable(false);
  alan_->viewport()->setAutoFillBackground(false);
  alan_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  alan_->setWidget(icerik_);
  icerik_->setAutoFillBackground(false);
  d->addWidget(alan_);
  alan_->viewport()->installEventFilter(this);
  connect(icerik_, &KlasorKartiListesi::yukseklikDegisti, this, [this] { boyutla(); });
}

// The list is made at least as tall as the viewport, so it fills the area when the cards are few.
// The comparison skips a resize that would change nothing.
void KartKaydirici::boyutla() {
  const int w = alan_->viewport()->width();
  const int h = std::max(icerik_->heightForWidth(w), alan_->viewport()->height());
  if (icerik_->size() != QSize(w, h))
    icerik_->resize(w, h);
}

bool KartKaydirici::eventFilter(QObject *nesne, QEvent *olay) {
  // A new viewport width, also from a scroll bar coming or going, can change the cards' heights.
  // The filter returns false because the viewport still has to handle the event itself.
  if (nesne == alan_->viewport() && olay->type() == QEvent::Resize)
    boyutla();
  return false;
}

} // namespace kavilo
