/*
 * Turns drags, wheel steps, taps and outside index changes into one number, `ofset_`, the distance
 * in pixels from slot 0 to the middle of the view, and paints everything from it. After
 * construction it is written only in ofsetAyarla, which also refreshes the day chip and asks for a
 * repaint. A scrub runs from `kaydirmaBasladi` through `onizleme` to kaydirmaBitti, which snaps
 * and then emits `secildi`. Thumbnails are requested while painting, and the loader's signal
 * brings the repaint that shows them.
 */
#include "widgets/goruntuleyici/serit_gezgini.h"

#include "l10n/tarih_bicim.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/goruntu_yukleyici.h"

#include <QApplication>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace kavilo {

namespace {

QEasingCurve _yumusak() {
  QEasingCurve e(QEasingCurve::BezierSpline);
  e.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return e;
}

// The standard ease-out (control points (0, 0) and (0.58, 1)) at t.
qreal _easeOut(qreal t) { return _yumusak().valueForProgress(t); }

} // namespace

// `sayi_` is declared before the two members clamped against it, so it is already set when they
// are initialised. Index 3 starts at offset 171; an empty strip starts at 0.
SeritGezgini::SeritGezgini(int sayi, Erisim erisim, YerelYol yerelYol, int gecerli, QWidget *ust)
    : QWidget(ust), sayi_(std::max(0, sayi)), erisim_(std::move(erisim)), yerelYol_(std::move(yerelYol)),
      ofset_(qreal(std::clamp(gecerli, 0, std::max(0, sayi_ - 1))) * kAdim),
      sonOrtalanan_(std::clamp(gecerli, 0, std::max(0, sayi_ - 1))) {
  setFixedHeight(kYukseklik);
  setAttribute(Qt::WA_TranslucentBackground);
  anim_.setEasingCurve(_yumusak());
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { ofsetAyarla(v.toReal()); });
  connect(&anim_, &QVariantAnimation::finished, this, [this] {
    programli_ = false;
    // The callback is taken out before it runs, so it may start another animation with its own
    // callback without that one being wiped.
    if (auto f = std::exchange(animBitince_, nullptr))
      f();
  });
  tekerBitti_.setSingleShot(true);
  tekerBitti_.setInterval(200);
  // A wheel has no release event, so 200 ms without a step counts as letting go.
  connect(&tekerBitti_, &QTimer::timeout, this, [this] {
    if (kaydiriliyor_)
      kaydirmaBitti();
  });
  solma_.setDuration(200);
  solma_.setStartValue(0.0);
  solma_.setEndValue(1.0);
  connect(&solma_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  // The path is not compared, so any load at the strip's decode width repaints it.
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &, int genislik, bool) {
    if (genislik == kKucukGenislik)
      update();
  });
  etiketGuncelle();
  // etiketGuncelle has just started the fade for the first label; jumping to its end shows that
  // label at full strength from the first paint.
  solma_.setCurrentTime(200);
}

void SeritGezgini::renkAyarla(QColor arkaPlan, QColor onPlan) {
  arka_ = arkaPlan;
  on_ = onPlan;
  update();
}

// Compares each item only with the one before it, so a day that returns later starts a new group:
// days A, A, B, A give 0, 2, 3. The first item is tested by index because an invalid date would
// equal the initial `once`. The result is kept for the life of the strip.
const std::vector<int> &SeritGezgini::grupBaslari() const {
  if (!grupBaslari_) {
    std::vector<int> g;
    QDate once;
    for (int i = 0; i < sayi_; ++i) {
      const QDate d = erisim_(i).tarih.date();
      if (i == 0 || d != once)
        g.push_back(i);
      once = d;
    }
    grupBaslari_ = std::move(g);
  }
  return *grupBaslari_;
}

// Rounds to the nearest slot: offset 85 gives 1 and 86 gives 2. The clamp covers the overscroll of
// a drag, and an empty strip gives 0.
int SeritGezgini::ortadaki() const {
  return std::clamp(static_cast<int>(std::lround(ofset_ / kAdim)), 0, std::max(0, sayi_ - 1));
}

void SeritGezgini::etiketGuncelle() {
  // The chip names the day of the last group start at or before the middle (within
  // 0.5 px): that is the day of the item at that position, so the list need not be
  // walked for it.
  QString yeni;
  if (sayi_ > 0) {
    const int i = std::clamp(static_cast<int>(std::floor((ofset_ + 0.5) / kAdim)), 0, sayi_ - 1);
    yeni = TarihBicim::gunAy(erisim_(i).tarih.date());
  }
  if (yeni != etiket_) {
    eskiEtiket_ = etiket_;
    etiket_ = yeni;
    // start() does nothing on a running animation, so a fade in progress must be stopped first to
    // begin again from 0.
    solma_.stop();
    solma_.start();
  }
}

void SeritGezgini::ofsetAyarla(qreal o) {
  ofset_ = o;
  etiketGuncelle();
  update();
}

// Storing the new callback drops the one of an interrupted glide, which then never runs. When
// there is no distance to cover, the callback runs before this returns, so callers must have their
// state ready beforehand.
void SeritGezgini::animasyonla(qreal hedef, int sureMs, std::function<void()> bitince) {
  anim_.stop();
  animBitince_ = std::move(bitince);
  if (animasyonsuz_ || std::abs(hedef - ofset_) < 0.01) {
    ofsetAyarla(hedef);
    programli_ = false;
    if (auto f = std::exchange(animBitince_, nullptr))
      f();
    return;
  }
  anim_.setDuration(sureMs);
  anim_.setStartValue(ofset_);
  anim_.setEndValue(hedef);
  anim_.start();
}

void SeritGezgini::ortaya(int indeks) {
  programli_ = true;
  sonOrtalanan_ = indeks;
  animasyonla(std::clamp(qreal(indeks) * kAdim, qreal(0), enBuyukOfset()), 240, [this] { programli_ = false; });
}

void SeritGezgini::gecerliAyarla(int indeks) {
  // `sonOrtalanan_` is set before `secildi` goes out, so a listener that hands the chosen index
  // straight back here starts no second glide.
  if (indeks < 0 || indeks >= sayi_ || indeks == sonOrtalanan_)
    return;
  ortaya(indeks);
}

void SeritGezgini::kaydirmaGuncelle() {
  const int i = ortadaki();
  if (i != sonOnizleme_) {
    sonOnizleme_ = i;
    emit onizleme(i);
  }
}

// The index is fixed at release and reported only once the strip rests on it. At offset 100 the
// middle is 2 and the target 114, so it glides 14 px and then emits `secildi(2)`. Clearing
// `sonOnizleme_` lets the next scrub report its first index even if it is the same one.
void SeritGezgini::kaydirmaBitti() {
  kaydiriliyor_ = false;
  const int i = ortadaki();
  const qreal hedef = std::clamp(qreal(i) * kAdim, qreal(0), enBuyukOfset());
  auto sec = [this, i] {
    sonOnizleme_ = -1;
    sonOrtalanan_ = i;
    emit secildi(i);
  };
  if (std::abs(ofset_ - hedef) > 0.5)
    animasyonla(hedef, 160, sec);
  else
    sec();
}

// Inverts the slot placement of paintEvent, each slot owning half a pitch on either side of its
// centre. With width 400, offset 114 and x 260, the distance from slot 0 is 174, and (174 + 28.5)
// / 57 floors to slot 3. Beyond either end it returns -1.
int SeritGezgini::indeksNoktada(qreal x) const {
  const qreal goreli = x - width() / 2.0 + ofset_;
  const int i = static_cast<int>(std::floor((goreli + kAdim / 2.0) / kAdim));
  return (i < 0 || i >= sayi_) ? -1 : i;
}

void SeritGezgini::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton) {
    olay->ignore();
    return;
  }
  anim_.stop();
  programli_ = false;
  bas_ = olay->position();
  basOfset_ = ofset_;
}

void SeritGezgini::mouseMoveEvent(QMouseEvent *olay) {
  if (!bas_)
    return;
  const qreal dx = olay->position().x() - bas_->x();
  if (!kaydiriliyor_) {
    if (std::abs(dx) < QApplication::startDragDistance())
      return;
    kaydiriliyor_ = true;
    emit kaydirmaBasladi();
  }
  // Measured from the offset at the press, so rounding does not add up over many moves. Dragging
  // right goes back in the list, and either end gives by half a slot, 28.5 px, until the snap
  // pulls it back.
  ofsetAyarla(std::clamp(basOfset_ - dx, -qreal(kAdim) / 2, enBuyukOfset() + qreal(kAdim) / 2));
  kaydirmaGuncelle();
}

void SeritGezgini::mouseReleaseEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton || !bas_) {
    olay->ignore();
    return;
  }
  const QPointF bas = *bas_;
  bas_.reset();
  if (kaydiriliyor_) {
    kaydirmaBitti();
    return;
  }
  // A tap: the slot under it (the framed middle one included).
  const int i = indeksNoktada(bas.x());
  if (i >= 0) {
    sonOrtalanan_ = i;
    emit secildi(i);
    ortaya(i);
  }
}

void SeritGezgini::wheelEvent(QWheelEvent *olay) {
  const QPoint piksel = olay->pixelDelta();
  const QPoint aci = olay->angleDelta();
  // One notch of 120 units moves exactly one slot of 57 px. Multiplying before dividing keeps the
  // small steps of fine wheels: 15 units still give 7 px.
  const QPoint d = piksel.isNull() ? aci * kAdim / 120 : piksel;
  const qreal adim = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
  if (adim == 0 || sayi_ < 2) {
    olay->ignore();
    return;
  }
  olay->accept();
  anim_.stop();
  programli_ = false;
  if (!kaydiriliyor_) {
    kaydiriliyor_ = true;
    emit kaydirmaBasladi();
  }
  ofsetAyarla(std::clamp(ofset_ - adim, qreal(0), enBuyukOfset()));
  kaydirmaGuncelle();
  tekerBitti_.start();
}

void SeritGezgini::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  // The offset is measured from the middle of the view, so a new width needs no correction, only a
  // repaint.
  update();
}

// An existing thumbnail file wins. Without one, only an item with an empty `cihazId` can be marked
// missing; others, and local files that are not pictures, keep an empty path and get the plain
// placeholder. The reference holds only until the next call, which may clear or grow the table.
const SeritGezgini::Kaynak &SeritGezgini::kaynak(int indeks) {
  if (const auto it = kaynaklar_.constFind(indeks); it != kaynaklar_.cend())
    return *it;
  if (kaynaklar_.size() >= kKaynakSiniri)
    kaynaklar_.clear();
  const Oge &o = erisim_(indeks);
  Kaynak k;
  if (!o.thumbnailYolu.isEmpty() && QFileInfo::exists(o.thumbnailYolu)) {
    k.yol = o.thumbnailYolu;
  } else if (o.cihazId.isEmpty()) {
    const std::optional<QString> yol = yerelYol_ ? yerelYol_(o) : std::nullopt;
    if (!yol || !QFileInfo::exists(*yol))
      k.eksik = true;
    else if (o.tur == QLatin1String("resim"))
      k.yol = *yol;
  }
  return *kaynaklar_.insert(indeks, std::move(k));
}

void SeritGezgini::kaynakUnut(int indeks) {
  kaynaklar_.remove(indeks);
  update();
}

const QPixmap &SeritGezgini::eksikKaro(int kenar, qreal dpr) {
  // Drawn once per size and pixel ratio for the process (every strip shows the same
  // few sizes), and never freed, so that no pixmap outlives the application object.
  static auto *karolar = new QHash<QPair<int, qreal>, QPixmap>;
  const QPair<int, qreal> anahtar(kenar, dpr);
  auto it = karolar->find(anahtar);
  if (it == karolar->end()) {
    // Allocated in device pixels but drawn in logical ones: a 55 px tile at ratio 2 is 110 pixels
    // wide.
    QPixmap pm(QSize(kenar, kenar) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter q(&pm);
    q.setRenderHint(QPainter::Antialiasing);
    const QRectF alan(0, 0, kenar, kenar);
    q.fillRect(alan, QColor(255, 255, 255, 26));
    simgeCiz(q, Simge::kare, QRectF(kenar / 2.0 - 7, kenar / 2.0 - 7, 14, 14), QColor(255, 255, 255, 97));
    q.end();
    it = karolar->insert(anahtar, pm);
  }
  return *it;
}

void SeritGezgini::kucukCiz(QPainter &p, const QRectF &alan, int indeks) {
  const Kaynak &k = kaynak(indeks);
  if (k.eksik) {
    // The file is gone: a dim tile with a small file icon (drawn once per size).
    const int kenar = std::max(1, qRound(alan.width()));
    p.drawPixmap(QPointF(alan.center().x() - kenar / 2.0, alan.center().y() - kenar / 2.0),
                 eksikKaro(kenar, devicePixelRatioF()));
    return;
  }
  QPixmap resim;
  bool var = false;
  if (!k.yol.isEmpty()) {
    GoruntuYukleyici &y = GoruntuYukleyici::ornek();
    const auto durum = y.durum(k.yol, kKucukGenislik, &resim);
    // Only an unknown picture is requested, so repaints during a scrub do not ask again for one in
    // another state.
    if (durum == GoruntuYukleyici::Durum::Yok)
      y.iste(k.yol, kKucukGenislik);
    var = durum == GoruntuYukleyici::Durum::Hazir;
  }
  if (var) {
    // Cover the slot.
    const QSizeF k = QSizeF(resim.size()).scaled(alan.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF hedef(alan.center().x() - k.width() / 2, alan.center().y() - k.height() / 2, k.width(), k.height());
    p.save();
    p.setClipRect(alan);
    p.drawPixmap(hedef, resim, resim.rect());
    p.restore();
  } else {
    QColor c = on_;
    c.setAlphaF(0.12);
    p.fillRect(alan, c);
  }
}

void SeritGezgini::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const qreal w = width();
  const qreal h = height();
  QLinearGradient g(0, 0, 0, h);
  QColor c0 = arka_, c1 = arka_, c2 = arka_;
  c0.setAlphaF(0);
  c1.setAlphaF(0.55);
  c2.setAlphaF(0.92);
  g.setColorAt(0, c0);
  g.setColorAt(0.45, c1);
  g.setColorAt(1, c2);
  p.fillRect(rect(), g);
  if (sayi_ == 0)
    return;

  // The list band: 58 px high, 6 px above the bottom edge; slots of 57 px.
  const qreal bantMerkez = h - 6 - 29;
  // Visits only the slots in view plus a spare or two at each side, whatever the list's length.
  // With width 400 and offset 570 that is slots 5 to 15.
  const int ilk = std::max(0, static_cast<int>(std::floor((ofset_ - w / 2) / kAdim)) - 1);
  const int son = std::min(sayi_ - 1, static_cast<int>(std::ceil((ofset_ + w / 2) / kAdim)) + 1);
  for (int i = ilk; i <= son; ++i) {
    const qreal x = w / 2 + i * qreal(kAdim) - ofset_;
    const qreal d = std::abs(i * qreal(kAdim) - ofset_);
    const qreal t = _easeOut(std::clamp(d / (0.42 * w), 0.0, 1.0));
    // Thumbnails shrink away from the middle, from 52.25 px at the centre to 27.5 px at 42% of the
    // width and beyond.
    const qreal k = kKucukBoy * (0.95 - 0.45 * t);
    kucukCiz(p, QRectF(x - k / 2, bantMerkez - k / 2, k, k), i);
  }

  // The framed middle slot.
  const int c = ortadaki();
  const QRectF cerceve(w / 2 - kCerceveBoy / 2.0, h - 6 - kCerceveBoy, kCerceveBoy, kCerceveBoy);
  QPainterPath yol;
  yol.addRoundedRect(cerceve, 10, 10);
  p.fillPath(yol.translated(0, 2), QColor(0, 0, 0, 102));
  p.fillPath(yol, arka_);
  p.save();
  p.setClipPath(yol);
  kucukCiz(p, cerceve, c);
  p.restore();
  p.setPen(QPen(on_, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(yol);

  // The day chip, cross-fading when it changes.
  const qreal ilerleme = solma_.currentValue().toReal();
  auto cip = [&](const QString &metin, qreal opaklik) {
    if (metin.isEmpty() || opaklik <= 0)
      return;
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QRectF r(6, 2, fm.horizontalAdvance(metin) + 12, fm.height() + 4);
    p.setOpacity(opaklik);
    QColor z = on_;
    z.setAlphaF(0.82);
    QPainterPath pp;
    pp.addRoundedRect(r, 8, 8);
    p.fillPath(pp, z);
    p.setPen(arka_);
    p.drawText(r, Qt::AlignCenter, metin);
    p.setOpacity(1);
  };
  // The two opacities add up to 1, and once the fade has ended the old label is at 0 and is
  // skipped.
  cip(eskiEtiket_, 1 - ilerleme);
  cip(etiket_, ilerleme);
}

} // namespace kavilo
