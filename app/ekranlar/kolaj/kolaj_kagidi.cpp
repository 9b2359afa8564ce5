/*
 * Turns mouse, touch, wheel and trackpad input into gestures on the collage, and draws the sheet
 * with its selection. Positions are converted to paper coordinates and passed to `durum_`, which
 * holds the document, the selection and the running gesture; the widget itself keeps only the
 * pointer bookkeeping. A new gesture first brings the paper size in `durum_` up to date. Steps
 * within a gesture only repaint, while its end also emits degisti() so that the page can follow.
 * Painting relies on a cached shadow and on scaled photos that are rebuilt when their inputs
 * change.
 */
#include "ekranlar/kolaj/kolaj_kagidi.h"

#include "tema/sakin_yuzey.h"
#include "turev/kolaj/kolaj_disa_aktarim.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <QWheelEvent>

#include <QLoggingCategory>

#include <cmath>

namespace kavilo {

namespace {

// The threshold is info, so debug lines stay off until a logging rule enables them.
Q_LOGGING_CATEGORY(kolajKayitlari, "kavilo.kolaj", QtInfoMsg)

double noktaUzakligi(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

} // namespace

KolajKagidi::KolajKagidi(KolajDuzenDurumu &durum, const QHash<int, QImage> &gorseller, QWidget *ust)
    : QWidget(ust), durum_(durum), gorseller_(gorseller) {
  setObjectName(QStringLiteral("kolaj_kagidi"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(120, 120);
  // Without this attribute Qt would not deliver touch events to the widget, and two-finger
  // gestures would not arrive.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(false);
  // Fires at most once per press; bas() starts it again.
  uzunBas_.setSingleShot(true);
  uzunBas_.setInterval(kUzunBasMs);
  connect(&uzunBas_, &QTimer::timeout, this, &KolajKagidi::uzunBasildi);
}

// The largest sheet of the A-series ratio that fits inside the margins, centred. Width is tried
// first: with 800 x 500 free in landscape, 800 / 1.414 = 565.7 is too tall, so the height becomes
// 500 and the width 707.1.
QRectF KolajKagidi::kagitAlani() const {
  const double oran = durum_.belge().ayar().yatay ? 1.4142135623730951 : 0.7071067811865475;
  // A widget smaller than its margins gives 0 instead of a negative size, and paintEvent() then
  // draws nothing.
  const double w = std::max(0, width() - 2 * kKagitPayi), h = std::max(0, height() - 2 * kKagitPayi);
  double kw = w, kh = w / oran;
  if (kh > h) {
    kh = h;
    kw = h * oran;
  }
  return {(width() - kw) / 2, (height() - kh) / 2, kw, kh};
}

// Gives the scroll step in pixels, with the sign turned round. Pixel deltas are used as they are;
// otherwise one wheel notch of 120 counts as 100, so (0, 120) gives -100. The horizontal axis
// counts only when the vertical one is 0.
double KolajKagidi::tekerlekAdimi(QPoint aci, QPoint piksel) {
  const QPoint d = !piksel.isNull() ? piksel : aci;
  const double olcek = !piksel.isNull() ? 1.0 : 100.0 / 120.0;
  const int eksen = d.y() != 0 ? d.y() : d.x();
  return -eksen * olcek;
}

void KolajKagidi::boyutuEsitle() { durum_.kagit = kagitAlani().size(); }

void KolajKagidi::resizeEvent(QResizeEvent *) { boyutuEsitle(); }

// For changes that may alter the selection. Drag steps call update() alone, so the page does not
// recheck its toolbar at every move.
void KolajKagidi::bildir() {
  update();
  emit degisti();
}

bool KolajKagidi::event(QEvent *e) {
  switch (e->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
    // Accepting the touch begin makes Qt send the rest of the sequence here.
    dokunma(static_cast<QTouchEvent *>(e));
    e->accept();
    return true;
  case QEvent::NativeGesture:
    dogalJest(static_cast<QNativeGestureEvent *>(e));
    e->accept();
    return true;
  default:
    return QWidget::event(e);
  }
}

// ---- one pointer (the mouse or one finger) ----

void KolajKagidi::bas(QPointF p) {
  // A press decides nothing yet: time and distance later make it a tap, a drag or a long press.
  boyutuEsitle();
  basNokta_ = p;
  basili_ = true;
  suruklu_ = false;
  takas_ = false;
  uzunBas_.start();
}

void KolajKagidi::surukle(QPointF p) {
  if (!basili_)
    return;
  // Once a long press has picked something up, moves steer the swap and can no longer become a
  // drag.
  if (takas_) {
    durum_.uzunBasGuncelle(p);
    update();
    return;
  }
  // Long press and drag have separate limits: leaving `kUzunBasPayi` only stops the timer, while
  // the drag begins at the platform's drag distance.
  if (uzunBas_.isActive() && noktaUzakligi(p, basNokta_) > kUzunBasPayi)
    uzunBas_.stop();
  if (!suruklu_) {
    if (noktaUzakligi(p, basNokta_) < QApplication::startDragDistance())
      return;
    uzunBas_.stop();
    suruklu_ = true;
    // Starts from the press point, not from `p`, so the gesture takes hold of what was pressed and
    // the way to the threshold is not lost.
    durum_.olcekBasla(basNokta_, 1);
    emit degisti();
  }
  durum_.olcekGuncelle(p, 1, 0);
  update();
}

// Ends whichever gesture the press became; only a press that became none of them counts as a tap.
// `ciftDokunus_` is read and cleared in one step, so it swallows a single release.
void KolajKagidi::birak(QPointF p) {
  if (!basili_)
    return;
  basili_ = false;
  uzunBas_.stop();
  if (takas_) {
    takas_ = false;
    // The release point is passed on first, so the swap ends where the pointer was let go.
    durum_.uzunBasGuncelle(p);
    durum_.uzunBasBitti();
  } else if (suruklu_) {
    suruklu_ = false;
    durum_.olcekBitti();
  } else if (std::exchange(ciftDokunus_, false)) {
    // the second press of a double tap opened a text page
  } else {
    durum_.dokun(p);
  }
  bildir();
}

// Runs when the timer ends. If `durum_` finds nothing to pick up at the press point, `takas_`
// stays false and the press can still become a tap or a drag.
void KolajKagidi::uzunBasildi() {
  if (!basili_ || suruklu_ || parmak_ > 1)
    return;
  // The haptic click of a touch screen has no desktop form.
  if (durum_.uzunBasBasla(basNokta_)) {
    takas_ = true;
    update();
  }
}

void KolajKagidi::mousePressEvent(QMouseEvent *e) {
  // Mouse events that were synthesized from touch are dropped, since dokunma() already handles the
  // fingers and a tap would otherwise count twice.
  if (e->button() != Qt::LeftButton || e->source() != Qt::MouseEventNotSynthesized)
    return;
  bas(kagida(e->position()));
}

void KolajKagidi::mouseMoveEvent(QMouseEvent *e) {
  // Tests buttons() because button() is always NoButton in a move event.
  if (!(e->buttons() & Qt::LeftButton) || e->source() != Qt::MouseEventNotSynthesized)
    return;
  surukle(kagida(e->position()));
}

void KolajKagidi::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || e->source() != Qt::MouseEventNotSynthesized)
    return;
  birak(kagida(e->position()));
}

// Qt sends the second press of a double click here instead of to mousePressEvent(), so bas() has
// to be called from here. Without a layer to edit under the pointer it goes on as an ordinary
// press.
void KolajKagidi::mouseDoubleClickEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || e->source() != Qt::MouseEventNotSynthesized)
    return;
  const QPointF p = kagida(e->position());
  boyutuEsitle();
  const int k = durum_.ciftDokunusKatmani(p);
  bas(p);
  if (k >= 0) {
    // The button is still down while the text page opens: the timer must not start a swap, and the
    // coming release must not count as a tap.
    uzunBas_.stop();
    ciftDokunus_ = true;
    emit metinDuzenleIstendi(k);
  }
}

void KolajKagidi::wheelEvent(QWheelEvent *e) {
  // Accepted even when the step is 0, so the wheel does not go on to a parent widget.
  e->accept();
  const double dy = tekerlekAdimi(e->angleDelta(), e->pixelDelta());
  if (dy == 0)
    return;
  // Shift as the keyboard holds it now (the event's own flags as well: synthetic events).
  const bool shift = ((QGuiApplication::queryKeyboardModifiers() | e->modifiers()) & Qt::ShiftModifier) != 0;
  boyutuEsitle();
  durum_.tekerlek(dy, shift);
  bildir();
}

// ---- fingers ----

void KolajKagidi::dokunma(QTouchEvent *e) {
  boyutuEsitle();
  // The event also lists fingers that were just lifted, so only those still down are collected.
  // Their number against `parmak_` decides whether a gesture starts, restarts, ends or just moves
  // on.
  QList<QPointF> basili;
  for (const QEventPoint &n : e->points())
    if (n.state() != QEventPoint::Released)
      basili << kagida(n.position());
  // The system took the touch away: both kinds of gesture are closed, and no tap is made of it.
  if (e->type() == QEvent::TouchCancel) {
    uzunBas_.stop();
    basili_ = suruklu_ = takas_ = false;
    parmak_ = 0;
    durum_.olcekBitti();
    durum_.uzunBasBitti();
    bildir();
    return;
  }
  const int n = int(basili.size());
  if (n != parmak_) {
    const int once = parmak_;
    parmak_ = n;
    if (n == 0) {
      // `basili` is empty here, so the position comes from the lifted points, with the press point
      // as a fallback.
      QPointF son = basNokta_;
      for (const QEventPoint &t : e->points())
        son = kagida(t.position());
      // Fingers going 2, 1, 0 also arrive here, but `suruklu_` is still set then, so birak() ends
      // the drag and makes no tap. Two fingers lifted at once take the other branch.
      if (once == 1)
        birak(son);
      else {
        basili_ = suruklu_ = false;
        durum_.olcekBitti();
        bildir();
      }
      return;
    }
    // Only the first finger is a press; one left over from two carries on as a drag below.
    if (n == 1 && once == 0) {
      bas(basili[0]);
      return;
    }
    // The number of fingers changed: the gesture starts again from the points now down.
    uzunBas_.stop();
    if (takas_) {
      takas_ = false;
      durum_.uzunBasBitti();
    }
    // The running gesture is closed before olcekBasla() opens the next one.
    if (suruklu_)
      durum_.olcekBitti();
    basili_ = true;
    // Set directly, so a gesture with a changed finger count skips the drag distance.
    suruklu_ = true;
    if (n >= 2) {
      // The start values for scale and rotation come from the first two fingers; further ones only
      // raise the count given to olcekBasla().
      aciklik0_ = noktaUzakligi(basili[0], basili[1]);
      aci0_ = std::atan2(basili[1].y() - basili[0].y(), basili[1].x() - basili[0].x());
      basNokta_ = (basili[0] + basili[1]) / 2;
    } else {
      basNokta_ = basili[0];
    }
    durum_.olcekBasla(basNokta_, n);
    bildir();
    return;
  }
  if (n == 1) {
    // Until the drag has begun, surukle() has to judge the distances; after that the point goes
    // straight to `durum_`.
    if (!suruklu_ || takas_)
      surukle(basili[0]);
    else {
      durum_.olcekGuncelle(basili[0], 1, 0);
      update();
    }
    return;
  }
  if (n >= 2) {
    const double aciklik = noktaUzakligi(basili[0], basili[1]);
    // Measured against the start of the gesture, not the previous event: fingers 200 px apart at
    // first and 300 now give 1.5. Two points that began in one place give 1, which avoids dividing
    // by zero.
    const double s = aciklik0_ > 0 ? aciklik / aciklik0_ : 1.0;
    const double rho = std::atan2(basili[1].y() - basili[0].y(), basili[1].x() - basili[0].x()) - aci0_;
    durum_.olcekGuncelle((basili[0] + basili[1]) / 2, s, rho);
    update();
  }
}

// Trackpad events bring small increments, while `durum_` is given totals since the start, so they
// are gathered in `dogalOlcek_` and `dogalAci_`. The focus stays where the gesture began.
void KolajKagidi::dogalJest(QNativeGestureEvent *e) {
  boyutuEsitle();
  const QPointF p = kagida(e->position());
  switch (e->gestureType()) {
  case Qt::BeginNativeGesture:
    dogal_ = true;
    dogalOdak_ = p;
    dogalOlcek_ = 1;
    dogalAci_ = 0;
    durum_.olcekBasla(p, 2);
    bildir();
    break;
  case Qt::ZoomNativeGesture:
  case Qt::RotateNativeGesture:
    // A zoom or rotation that comes without a begin event opens the gesture itself.
    if (!dogal_) {
      dogal_ = true;
      dogalOdak_ = p;
      dogalOlcek_ = 1;
      dogalAci_ = 0;
      durum_.olcekBasla(p, 2);
    }
    // Zoom steps multiply: 0.1 twice gives 1.21, and the floor of 0.01 keeps the factor positive
    // for values of -1 or below. Rotation steps are in degrees and add up in radians, 90 becoming
    // 1.571.
    if (e->gestureType() == Qt::ZoomNativeGesture)
      dogalOlcek_ *= std::max(0.01, 1 + e->value());
    else
      dogalAci_ += e->value() * M_PI / 180.0;
    durum_.olcekGuncelle(dogalOdak_, dogalOlcek_, dogalAci_);
    update();
    break;
  case Qt::EndNativeGesture:
    dogal_ = false;
    durum_.olcekBitti();
    bildir();
    break;
  default:
    break;
  }
}

// ---- drawing ----

void KolajKagidi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = kagitAlani();
  // Written as a negated comparison so that a NaN size is turned away as well.
  if (!(r.width() > 0) || !(r.height() > 0))
    return;
  // secimCiz() reads this size, so it must match the sheet being drawn.
  durum_.kagit = r.size();
  golgeCiz(p, r);
  // From here the origin is the sheet's top left corner and nothing shows outside the sheet. The
  // shadow lies outside it and is therefore drawn before the clip.
  p.save();
  p.setClipRect(r);
  p.translate(r.topLeft());
  // Must run before the document is drawn, because the callback looks its images up there. A photo
  // without a scaled copy falls back to its preview, or to a null image when it has none yet.
  ekranGorselleriniHazirla(r.size() * devicePixelRatioF());
  durum_.belge().ciz(p, r.size(), [this](int foto) {
    const auto it = ekranGorselleri_.constFind(foto);
    return it != ekranGorselleri_.constEnd() && !it->resim.isNull() ? it->resim : gorseller_.value(foto);
  }, &katmanlar_);
  secimCiz(p);
  p.restore();
  if (kolajKayitlari().isDebugEnabled())
    yerleriYaz();
}

void KolajKagidi::golgeCiz(QPainter &p, const QRectF &r) {
  // The sheet's shadow is blurred once per size and theme, not at every gesture step.
  constexpr int kPay = 48;
  const QList<KutuGolgesi> golgeler = SakinYuzey::neonGolge(widgets::tema(), 2);
  const qreal dpr = devicePixelRatioF();
  // The shadow list stands for the theme in this test, and the pixel ratio covers a move to
  // another screen.
  if (golge_.isNull() || golgeBoyutu_ != r.size() || golgeler_ != golgeler || golge_.devicePixelRatio() != dpr) {
    // 48 px are added on each side for the blur: a 700 x 500 sheet needs 796 x 596, which at a
    // ratio of 2 is 1592 x 1192 device pixels.
    const QSizeF boyut = r.size() + QSizeF(2 * kPay, 2 * kPay);
    golge_ = QPixmap((boyut * dpr).toSize());
    golge_.setDevicePixelRatio(dpr);
    golge_.fill(Qt::transparent);
    QPainter g(&golge_);
    g.setRenderHint(QPainter::Antialiasing);
    SakinYuzey::kutuGolgesiCiz(g, QRectF(QPointF(kPay, kPay), r.size()), 0, golgeler);
    golgeBoyutu_ = r.size();
    golgeler_ = golgeler;
  }
  p.drawPixmap(r.topLeft() - QPointF(kPay, kPay), golge_);
}

void KolajKagidi::ekranGorselleriniHazirla(QSizeF kagitPiksel) {
  // Each shown photo scaled once to what the paper needs of it on screen (as the export
  // works out its decode widths), in steps of 128 px so a zoom does not rescale at every
  // step; redone when the preview changes. A drag then draws small images.
  QHash<int, EkranGorseli> yeni;
  for (const auto &[foto, ihtiyac] : kolajIhtiyaclari(durum_.belge(), kagitPiksel)) {
    const QImage g = gorseller_.value(foto);
    if (g.isNull())
      continue;
    // Rounds up to a multiple of 128: 600 + 127 = 727, divided by 128 is 5, giving 640, while 512
    // stays 512.
    const int genislik = (kolajCozGenisligi(ihtiyac) + 127) / 128 * 128;
    if (genislik >= g.width())
      continue; // the preview itself
    const auto eski = ekranGorselleri_.constFind(foto);
    // cacheKey() changes with the image's content, so an edited or replaced photo is scaled again
    // even at the same width.
    if (eski != ekranGorselleri_.constEnd() && eski->anahtar == g.cacheKey() && eski->genislik == genislik) {
      yeni.insert(foto, *eski);
      continue;
    }
    yeni.insert(foto, {g.cacheKey(), genislik, g.scaledToWidth(genislik, Qt::SmoothTransformation)});
  }
  // Replacing the whole map also drops the copies of photos the collage no longer needs.
  ekranGorselleri_ = std::move(yeni);
}

void KolajKagidi::yerleriYaz() {
  // Where the paper and its free items stand in the window, for walks that drive the
  // program from outside; written when it changed.
  const QRectF r = kagitAlani();
  const QPointF kok = mapTo(window(), r.topLeft().toPoint());
  QStringList l{QStringLiteral("kagit=%1,%2,%3,%4").arg(kok.x()).arg(kok.y()).arg(r.width(), 0, 'f', 1).arg(r.height(), 0, 'f', 1)};
  const auto &ogeler = durum_.belge().ogeler;
  // Centres are fractions of the paper: 0.5 on a 700 px wide sheet lies 350 px from its left edge.
  for (size_t i = 0; i < ogeler.size(); ++i)
    l << QStringLiteral("oge%1=%2,%3").arg(i).arg(kok.x() + ogeler[i].merkez.x() * r.width(), 0, 'f', 1).arg(
             kok.y() + ogeler[i].merkez.y() * r.height(), 0, 'f', 1);
  const QString satir = l.join(u' ');
  if (satir == sonYerler_)
    return;
  sonYerler_ = satir;
  qCDebug(kolajKayitlari).noquote() << QStringLiteral("Kolaj: yerler ") + satir;
}

// Draws in paper coordinates, above the collage: the selected cell's outline, the swap in
// progress, then the frame of the selected item.
void KolajKagidi::secimCiz(QPainter &p) const {
  const QColor P = widgets::tema().renkler.primary;
  const KolajBelgesi &b = durum_.belge();
  const QSizeF kagit = durum_.kagit;
  const auto &hucreler = b.ayar().sema.hucreler;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen kalem(P, 2.5);
  kalem.setJoinStyle(Qt::RoundJoin);
  p.setPen(kalem);
  p.setBrush(Qt::NoBrush);
  const auto hucreYolu = [&](int i) {
    return kolajSekilYolu(hucreler[i].sekil, KolajBelgesi::hucreKutu(hucreler[i], kagit));
  };
  // The index counts cells only for this selection kind, and it may be out of range, so both are
  // tested.
  if (durum_.secimTuru == KolajSecimTuru::hucre && durum_.seciliIndeks >= 0 && durum_.seciliIndeks < hucreler.size())
    p.drawPath(hucreYolu(durum_.seciliIndeks));
  const auto &kaynak = durum_.surukKaynak;
  const auto &hedef = durum_.surukHedef;
  // The cell under a swap is tinted at 30 percent, except the one the swap started from.
  if (hedef && *hedef >= 0 && *hedef < hucreler.size() && hedef != kaynak) {
    QColor dolgu = P;
    dolgu.setAlphaF(0.3);
    p.fillPath(hucreYolu(*hedef), dolgu);
  }
  // The lifted photo follows the pointer as a 96 px rounded square centred on it. `sira` turns the
  // cell number into the photo number.
  if (durum_.surukKonum && kaynak && *kaynak >= 0 && size_t(*kaynak) < b.sira.size()) {
    const QImage g = gorseller_.value(b.sira[size_t(*kaynak)]);
    if (!g.isNull()) {
      const QRectF kutu(*durum_.surukKonum - QPointF(48, 48), QSizeF(96, 96));
      QPainterPath yol;
      yol.addRoundedRect(kutu, 12, 12);
      p.save();
      p.setClipPath(yol);
      kolajGorselCiz(p, g, kutu, FotoAyar{}, kagit.width());
      p.restore();
      p.drawPath(yol);
    }
  }
  if (const std::optional<KolajCerceve> c = durum_.seciliCerceve()) {
    const double w = c->boyut.width(), h = c->boyut.height();
    p.save();
    // After moving to the centre and rotating, all that follows uses the item's own axes: a 200 x
    // 100 frame runs from (-100, -50) to (100, 50). The angle is kept in radians, and QPainter
    // wants degrees.
    p.translate(c->merkez);
    p.rotate(c->aci * 180.0 / M_PI);
    p.drawRect(QRectF(-w / 2, -h / 2, w, h));
    p.drawLine(QPointF(0, -h / 2), QPointF(0, -h / 2 - KolajDuzenDurumu::kDonmeTutamacPayi));
    p.setPen(Qt::NoPen);
    // Two knobs, one above the middle of the top edge at the end of the line and one on the lower
    // right corner, both turning with the frame.
    for (const QPointF t : {QPointF(0, -h / 2 - KolajDuzenDurumu::kDonmeTutamacPayi), QPointF(w / 2, h / 2)}) {
      p.setBrush(P);
      p.drawEllipse(t, 12, 12);
      p.setBrush(Qt::white);
      p.drawEllipse(t, 5.6, 5.6);
    }
    p.restore();
  }
  p.restore();
}

} // namespace kavilo
