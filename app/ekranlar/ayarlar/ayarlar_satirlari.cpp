/*
 * Draws the rows of the settings lists. The card paints its background from a shared pixmap cache
 * and runs the stored action on a click or key, while the row inside it paints icon and texts
 * itself and leaves only the trailing widget to a layout. `ayarSatiriGorunumu` joins the two and
 * names them. Both picture caches are function-local statics without a lock, so painting has to
 * stay on the UI thread.
 */
#include "ekranlar/ayarlar/ayarlar_satirlari.h"

#include "tema/sakin_yuzey.h"

#include <QCache>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace kavilo {

namespace {
constexpr qreal kYaricap = 16;

// The card's place inside the widget: room for the soft shadow around it.
QRectF kutuAlani(const QSizeF &boyut) { return QRectF(QPointF(), boyut).adjusted(2, 2, -2, -3); }

// The card of `boyut` (its soft shadow, its fill and its thin border), drawn once for each
// size, pixel ratio and set of colours: the rows of a list come in a few sizes, and
// blurring the shadow and stroking the border of every card on every paint took most of
// the time the settings tab needed to open. At most 8 MiB of them are kept.
QPixmap kartResmi(const QSize &boyut, qreal oran, const std::optional<KutuGolgesi> &golge, const QColor &zemin,
                  const QColor &kenar) {
  static QCache<QString, QPixmap> onbellek(8 * 1024);
  const KutuGolgesi g = golge.value_or(KutuGolgesi{});
  // Whatever changes the picture has to be part of this key, or a card would keep showing an old
  // one. After a theme change the new colours make new entries, and the old ones leave as the
  // cache fills.
  const QString anahtar = QStringLiteral("%1x%2@%3|%4|%5,%6|%7|%8|%9|%10")
                              .arg(boyut.width())
                              .arg(boyut.height())
                              .arg(oran)
                              .arg(g.renk.rgba())
                              .arg(g.kayma.x())
                              .arg(g.kayma.y())
                              .arg(g.bulaniklik)
                              .arg(g.yayilma)
                              .arg(zemin.rgba())
                              .arg(kenar.rgba());
  if (const QPixmap *p = onbellek.object(anahtar))
    return *p;
  // The image is sized in device pixels; setting the ratio lets the drawing below use the widget's
  // logical coordinates.
  QImage resim(boyut * oran, QImage::Format_ARGB32_Premultiplied);
  resim.setDevicePixelRatio(oran);
  // A new QImage holds uninitialised memory, and the shadow and rounded corners leave parts of it
  // unpainted.
  resim.fill(Qt::transparent);
  {
    // The painter has its own block so that it has ended before the image is moved into the
    // pixmap.
    QPainter p(&resim);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF kutu = kutuAlani(boyut);
    if (golge)
      SakinYuzey::kutuGolgesiCiz(p, kutu, kYaricap, {*golge});
    QPainterPath yol;
    yol.addRoundedRect(kutu, kYaricap, kYaricap);
    p.fillPath(yol, zemin);
    p.setPen(QPen(kenar, 0.8));
    p.drawPath(yol);
  }
  auto *pm = new QPixmap(QPixmap::fromImage(std::move(resim)));
  // Copied before the insert, because QCache owns `pm` and deletes it at once when its cost
  // exceeds the limit. The copy shares the pixel data, so it is cheap.
  const QPixmap sonuc = *pm;
  // The cost is in KiB at 4 bytes per device pixel: a 400x60 card at ratio 2 is 800x120 pixels,
  // which costs 375, so 21 such cards fit in 8192. The lower bound of 1 keeps tiny cards from
  // counting as free.
  onbellek.insert(anahtar, pm, std::max<qsizetype>(1, qsizetype(pm->width()) * pm->height() * 4 / 1024));
  return sonuc;
}

// A row's 20 px icon, drawn once per icon and colour.
QPixmap simgeResmi(Simge s, const QColor &renk) {
  // Nothing is evicted here; the size is bounded by the icon and colour pairs in use.
  static QHash<QPair<int, QRgb>, QPixmap> onbellek;
  const QPair<int, QRgb> anahtar(int(s), renk.rgba());
  auto it = onbellek.constFind(anahtar);
  if (it == onbellek.cend())
    it = onbellek.insert(anahtar, simgeIkonu(s, 20, renk).pixmap(20, 20));
  return *it;
}
} // namespace

AyarKutusu::AyarKutusu(std::function<void()> dokun, QWidget *ust) : QWidget(ust), dokun_(std::move(dokun)) {
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(14, 10, 14, 10);
  // Without an action the card keeps the normal cursor and takes no focus, so Tab passes it by.
  if (dokun_) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
}

void AyarKutusu::icerikKoy(QWidget *w) {
  // The card becomes the owner and deletes `w` with itself.
  w->setParent(this);
  layout()->addWidget(w);
}

void AyarKutusu::paintEvent(QPaintEvent *) {
  const Tema &tema = SakinYuzey::gecerli();
  QColor zemin = tema.renkler.surfaceContainerHigh.isValid() ? tema.renkler.surfaceContainerHigh : tema.renkler.surface;
  // The slightly darker fill is the only sign of keyboard focus, as no focus frame is drawn.
  if (hasFocus() && dokun_)
    zemin = zemin.darker(106);
  const auto sade = SadeTema::of(tema);
  const QColor kenar = sade ? sade->kenarRengi : tema.renkler.outlineVariant;
  std::optional<KutuGolgesi> golge;
  if (sade)
    golge = sade->disGolge();
  QPainter p(this);
  p.drawPixmap(QPoint(), kartResmi(size(), devicePixelRatioF(), golge, zemin, kenar));
}

void AyarKutusu::mouseReleaseEvent(QMouseEvent *olay) {
  // The action runs on release inside the card, so moving the pointer off it before letting go
  // cancels the click.
  if (dokun_ && olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint())) {
    const auto f = dokun_; // the action may rebuild the list and delete this card
    f();
    // Return at once: after the action neither a member nor the base class may be touched, since
    // the card may be gone.
    return;
  }
  QWidget::mouseReleaseEvent(olay);
}

void AyarKutusu::keyPressEvent(QKeyEvent *olay) {
  if (dokun_ && (olay->key() == Qt::Key_Space || olay->key() == Qt::Key_Return || olay->key() == Qt::Key_Enter)) {
    // Copied for the same reason as in `mouseReleaseEvent`.
    const auto f = dokun_;
    f();
    return;
  }
  // Other keys go to the base class, which ignores them so that a parent can handle them, for
  // example for scrolling.
  QWidget::keyPressEvent(olay);
}

namespace {
constexpr int kSimge = 20;
constexpr int kBosluk = 12;
} // namespace

AyarSatiri::AyarSatiri(const QString &baslik, Simge simge, const QString &altBilgi, QWidget *sonEk, bool kirmizi,
                       QWidget *ust)
    : QWidget(ust), baslik_(baslik), alt_(altBilgi), simge_(simge), kirmizi_(kirmizi), sonEk_(sonEk) {
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  // The stretch pushes the trailing widget to the right end; the texts are not in the layout, so
  // `paintEvent` has to keep clear of that widget.
  h->addStretch(1);
  if (sonEk) {
    sonEk->setParent(this);
    h->addWidget(sonEk);
  }
  setToolTip(alt_);
}

QFont AyarSatiri::baslikYazisi() const {
  QFont f = font();
  f.setPointSizeF(13.5);
  f.setWeight(QFont::DemiBold);
  return f;
}

QFont AyarSatiri::altYazisi() const {
  QFont f = font();
  f.setPointSizeF(12);
  return f;
}

void AyarSatiri::altBilgiAyarla(const QString &metin) {
  alt_ = metin;
  setToolTip(metin);
  // The parent is the card when the row was built by `ayarSatiriGorunumu`, and the card carries
  // the accessible texts, so its description has to follow the subtitle.
  if (parentWidget())
    parentWidget()->setAccessibleDescription(metin);
  // A subtitle that appears or vanishes changes the row's height, so the layout is asked again.
  updateGeometry();
  update();
}

QSize AyarSatiri::sizeHint() const {
  const int yukseklik =
      QFontMetrics(baslikYazisi()).height() + (alt_.isEmpty() ? 0 : 2 + QFontMetrics(altYazisi()).height());
  // A default QSize is -1 by -1, so without a trailing widget its height never wins the maximum
  // below.
  const QSize ek = sonEk_ ? sonEk_->sizeHint() : QSize();
  // 240 px are reserved for the texts, so a row without a trailing widget asks for 20 + 12 + 240 =
  // 272 px.
  return {kSimge + kBosluk + 240 + (sonEk_ ? ek.width() + kBosluk : 0), std::max({kSimge, yukseklik, ek.height()})};
}

QSize AyarSatiri::minimumSizeHint() const {
  const QSize s = sizeHint();
  // Down to 60 px of text width is accepted, because `paintEvent` shortens both texts with an
  // ellipsis.
  return {kSimge + kBosluk + 60 + (sonEk_ ? sonEk_->sizeHint().width() : 0), s.height()};
}

void AyarSatiri::changeEvent(QEvent *olay) {
  // The height hint is computed from font metrics and goes stale when the font or style changes.
  if (olay->type() == QEvent::FontChange || olay->type() == QEvent::StyleChange)
    updateGeometry();
  QWidget::changeEvent(olay);
}

void AyarSatiri::paintEvent(QPaintEvent *) {
  const Tema &tema = SakinYuzey::gecerli();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor vurgu = kirmizi_ ? tema.renkler.error : tema.renkler.primary;
  p.drawPixmap(QPoint(0, (height() - kSimge) / 2), simgeResmi(simge_, vurgu));
  const int sol = kSimge + kBosluk;
  // With a trailing widget at x = 260 the texts end at 248 and start at 32, which leaves 216 px.
  // The clamp below covers a row too narrow for that.
  const int sag = sonEk_ ? sonEk_->geometry().left() - kBosluk : width();
  const int genislik = std::max(0, sag - sol);
  const QFont bf = baslikYazisi();
  const QFont af = altYazisi();
  const QFontMetrics bm(bf);
  const QFontMetrics am(af);
  // This must add up the same way as the height in `sizeHint`, or the text block is cut off or
  // sits off centre.
  const int toplam = bm.height() + (alt_.isEmpty() ? 0 : 2 + am.height());
  int y = (height() - toplam) / 2;
  p.setFont(bf);
  p.setPen(kirmizi_ ? tema.renkler.error : palette().color(QPalette::WindowText));
  p.drawText(QRect(sol, y, genislik, bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             bm.elidedText(baslik_, Qt::ElideRight, genislik));
  if (!alt_.isEmpty()) {
    y += bm.height() + 2;
    p.setFont(af);
    p.setPen(tema.renkler.onSurfaceVariant);
    p.drawText(QRect(sol, y, genislik, am.height()), Qt::AlignLeft | Qt::AlignVCenter,
               am.elidedText(alt_, Qt::ElideRight, genislik));
  }
}

AyarKutusu *ayarSatiriGorunumu(QWidget *ust, const QString &ad, const QString &baslik, Simge simge,
                               std::function<void()> dokun, const QString &altBilgi, QWidget *sonEk, bool kirmizi) {
  auto *k = new AyarKutusu(std::move(dokun), ust);
  k->setObjectName(ad);
  k->setAccessibleName(baslik);
  k->setAccessibleDescription(altBilgi);
  // The row handles no mouse events, so clicks on it pass up to the card, which holds the action.
  auto *s = new AyarSatiri(baslik, simge, altBilgi, sonEk, kirmizi, k);
  s->setObjectName(ad + QStringLiteral("_satir"));
  k->icerikKoy(s);
  return k;
}

} // namespace kavilo
