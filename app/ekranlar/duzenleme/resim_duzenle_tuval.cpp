/*
 * Paints the picture with its drawings and turns mouse, touch, wheel and pinch input into drawing,
 * cropping, panning, zooming and text box moves. ResimTuvali gathers the events and hands them on
 * with a pointer id; the screen's members then choose between a text box, a canvas gesture and a
 * two-finger text gesture. The pointers that are down are kept in isaretciler_, so a press has to
 * come before moves and release of the same id. Canvas gestures are measured from values stored at
 * their start, not from the previous event.
 */
#include "ekranlar/duzenleme/resim_duzenle_tuval.h"

#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "turev/duzenleme/resim_duzenle_oturumu.h"
#include "widgets/duzenleme/metin_kutu_ogesi.h"

#include <QGraphicsTextItem>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kavilo {

// ---- the picture item ----

ResimTuvalOgesi::ResimTuvalOgesi(ResimDuzenleOturumu &oturum) : oturum_(oturum) {
  setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, false);
}

void ResimTuvalOgesi::boyutAyarla(QSizeF boyut) {
  if (boyut == boyut_)
    return;
  // Has to run before the size changes, while the scene can still ask for the old bounds.
  prepareGeometryChange();
  boyut_ = boyut;
}

void ResimTuvalOgesi::ciz(QPainter &p, ResimDuzenleOturumu &o, QSizeF boyut, double zoom, QSize cihazBoyutu) {
  if (o.resim().isNull())
    return;
  const QRectF alan(QPointF(0, 0), boyut);
  // the view paint is the preview's (worked out on a worker); until it is ready, the
  // picture as it is
  const QImage onizleme = o.onizleme(cihazBoyutu);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(alan, onizleme.isNull() ? o.resim() : onizleme);
  ResimCizimPainter c;
  c.cizimler = o.cizimler();
  c.aktifNoktalar = o.aktifNoktalar();
  c.sekilBaslangic = o.sekilBaslangic();
  c.sekilBitis = o.sekilBitis();
  c.arac = o.arac();
  c.renk = o.cizimRengi();
  c.kalinlik = o.cizimKalinligi();
  if (o.kirpmaModu())
    c.kirpmaCercevesi = o.kirpmaDikdortgeni();
  c.zoom = zoom;
  c.paint(p, boyut);
}

void ResimTuvalOgesi::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *w) {
  const double z = scale();
  // Without a widget, as when the scene is rendered elsewhere, a ratio of 1 is assumed.
  const double dpr = w ? w->devicePixelRatioF() : 1.0;
  // never finer than the picture itself
  const double s = std::min(1.0, z * dpr);
  // For a 4000×3000 item at zoom 0.25 on a display with ratio 2, s is 0.5 and a 2000×1500 preview
  // is asked for; at zoom 3 it stays 4000×3000. The floor of 1 keeps a tiny zoom from asking for
  // an empty size.
  const QSize cihaz(std::max(1, int(std::lround(boyut_.width() * s))),
                    std::max(1, int(std::lround(boyut_.height() * s))));
  p->setRenderHint(QPainter::Antialiasing);
  ciz(*p, oturum_, boyut_, z, cihaz);
}

// ---- the view ----

ResimTuvali::ResimTuvali(ResimDuzenleEkrani &ekran, QGraphicsScene *sahne, QWidget *ust)
    : QGraphicsView(sahne, ust), ekran_(ekran) {
  setObjectName(QStringLiteral("resimTuvali"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Together with the hidden scroll bars and the scene rectangle set in resizeEvent, this makes
  // scene and viewport coordinates the same. Pan and zoom are kept by the screen, not by the
  // view's transform.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setMouseTracking(false);
  // Without this the viewport gets no touch events and viewportEvent never sees a finger.
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  setFocusPolicy(Qt::StrongFocus);
}

bool ResimTuvali::metinAlaninda(QPointF p) const {
  const std::optional<QString> &id = ekran_.metinDurumu().duzenlenen;
  if (!id)
    return false;
  MetinKutuOgesi *o = ekran_.kutuOgesi(*id);
  if (!o || !o->metinAlani())
    return false;
  QGraphicsTextItem *a = o->metinAlani();
  // The viewport point is used as a scene point, which holds only while the two coordinate systems
  // coincide.
  return a->contains(a->mapFromScene(p));
}

void ResimTuvali::mousePressEvent(QMouseEvent *e) {
  setFocus(Qt::MouseFocusReason);
  // Mouse events made from touch would add a second pointer, kFare, beside the real finger and
  // look like a pinch.
  if (e->source() != Qt::MouseEventNotSynthesized) {
    e->accept(); // touch arrives as touch
    return;
  }
  if (e->button() == Qt::MiddleButton) {
    orta_ = true;
    ortaSon_ = e->position();
    e->accept();
    return;
  }
  if (e->button() != Qt::LeftButton)
    return;
  if (metinAlaninda(e->position())) {
    // typing: the field places its cursor and selects
    metneGecti_ = true;
    QGraphicsView::mousePressEvent(e);
    return;
  }
  fareBasili_ = true;
  ekran_.isaretciBas(kFare, e->position());
  e->accept();
}

void ResimTuvali::mouseMoveEvent(QMouseEvent *e) {
  if (orta_) {
    const QPointF d = e->position() - ortaSon_;
    ortaSon_ = e->position();
    ekran_.olcekAyarla(ekran_.olcek_, ekran_.pan_ + d);
    return;
  }
  // Once a press went to the text field, the drag stays with it even outside its bounds, so a text
  // selection can be pulled past the edge.
  if (metneGecti_) {
    QGraphicsView::mouseMoveEvent(e);
    return;
  }
  if (fareBasili_)
    ekran_.isaretciSurukle(kFare, e->position());
}

void ResimTuvali::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::MiddleButton) {
    orta_ = false;
    return;
  }
  if (metneGecti_) {
    metneGecti_ = false;
    QGraphicsView::mouseReleaseEvent(e);
    return;
  }
  if (fareBasili_ && e->button() == Qt::LeftButton) {
    fareBasili_ = false;
    ekran_.isaretciBirak(kFare);
  }
}

// Qt sends this in place of the second press. If it were not treated as one, a quick second stroke
// would have no start and its moves would be dropped.
void ResimTuvali::mouseDoubleClickEvent(QMouseEvent *e) {
  if (metinAlaninda(e->position())) {
    QGraphicsView::mouseDoubleClickEvent(e);
    return;
  }
  // a second press like the first
  mousePressEvent(e);
}

void ResimTuvali::wheelEvent(QWheelEvent *e) {
  ekran_.tekerlek(e->position(), e->angleDelta(), e->pixelDelta(), e->modifiers().testFlag(Qt::ControlModifier));
  e->accept();
}

bool ResimTuvali::viewportEvent(QEvent *e) {
  switch (e->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd: {
    auto *t = static_cast<QTouchEvent *>(e);
    // One event carries all fingers, each with its own state. Fingers that have not moved fall to
    // the default branch.
    for (const QEventPoint &n : t->points()) {
      switch (n.state()) {
      case QEventPoint::Pressed:
        ekran_.isaretciBas(n.id(), n.position());
        break;
      case QEventPoint::Updated:
        ekran_.isaretciSurukle(n.id(), n.position());
        break;
      case QEventPoint::Released:
        ekran_.isaretciBirak(n.id());
        break;
      default:
        break;
      }
    }
    e->accept();
    return true;
  }
  case QEvent::TouchCancel: {
    // A copy, because isaretciBirak erases from the list being walked.
    const auto ids = ekran_.isaretciler_;
    for (const auto &[id, p] : ids)
      ekran_.isaretciBirak(id, true);
    e->accept();
    return true;
  }
  case QEvent::NativeGesture: {
    auto *g = static_cast<QNativeGestureEvent *>(e);
    if (g->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture reports a relative change: 0.05 means a factor of 1.05.
      ekran_.yakinlastir(1.0 + g->value(), g->position());
      e->accept();
      return true;
    }
    break;
  }
  default:
    break;
  }
  return QGraphicsView::viewportEvent(e);
}

void ResimTuvali::resizeEvent(QResizeEvent *e) {
  QGraphicsView::resizeEvent(e);
  // Keeps the scene exactly as large as the viewport with its origin at the top left, which the
  // coordinate rule in the constructor depends on. It comes before the canvas update so that the
  // update sees the new size.
  scene()->setSceneRect(QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
  ekran_.tuvaliGuncelle();
}

// ---- the routing (members of the screen) ----

QPointF ResimDuzenleEkrani::odak() const {
  // With two or more fingers the point is the middle of the first two: (100, 100) and (300, 200)
  // give (200, 150). Further fingers do not count.
  if (isaretciler_.empty())
    return {};
  if (isaretciler_.size() == 1)
    return isaretciler_[0].second;
  return (isaretciler_[0].second + isaretciler_[1].second) / 2;
}

double ResimDuzenleEkrani::aciklik() const { return NotCizimYardimcisi::ikiParmakMesafe(isaretciler_); }

// Tells whether two fingers belong to a text box and not to the canvas. While a new box is being
// placed they never do.
bool ResimDuzenleEkrani::metinJestKosulu() const {
  if (oturum_->arac() != AracTip::metin || metin_.yerlestirme)
    return false;
  return metin_.duzenlenen || metin_.uzunBasilan || (metin_.secili && metin_.secim);
}

bool ResimDuzenleEkrani::metinKatmaniEtkin() const {
  if (metin_.yerlestirme || cokParmak_)
    return false;
  return oturum_->arac() == AracTip::metin || metin_.duzenlenen || metin_.uzunBasilan;
}

MetinKutuOgesi *ResimDuzenleEkrani::kutuAt(QPointF alanNoktasi) const {
  if (!metinKatmaniEtkin())
    return nullptr;
  const QPointF r = donustur(alanNoktasi);
  const QList<DraggedTextBox> &kutular = oturum_->metinKutulari();
  // Walks from the end, so of two overlapping boxes the later one in the list gets the press.
  for (qsizetype i = kutular.size() - 1; i >= 0; --i) {
    MetinKutuOgesi *o = kutuOgeleri_.value(kutular[i].id);
    if (o && o->isabet(r) != MetinKutuOgesi::Isabet::yok)
      return o;
  }
  return nullptr;
}

void ResimDuzenleEkrani::isaretciBas(int id, QPointF p) {
  // A second press under an id that is already down is ignored, which keeps each id in the list
  // once.
  for (const auto &[i, n] : isaretciler_)
    if (i == id)
      return;
  isaretciler_.emplace_back(id, p);
  const std::size_t n = isaretciler_.size();
  if (n == 1) {
    dokunmaAdayi_ = true;
    dokunmaNoktasi_ = p;
    // A box that is hit takes the press for itself. No canvas gesture is begun, so tuvalJesti_
    // stays false for this finger.
    if (MetinKutuOgesi *o = kutuAt(p)) {
      kutuHedefi_ = o;
      o->basildi(donustur(p));
      return;
    }
    jestBasla(p, 1);
    return;
  }
  dokunmaAdayi_ = false;
  if (n != 2)
    return; // a third finger changes nothing: the first two are measured
  if (kutuHedefi_) {
    // two fingers never move a box by its one-finger road
    kutuHedefi_->birakildi(true);
    kutuHedefi_.clear();
  }
  // A canvas gesture already running is cancelled first, then the two-finger measurement starts
  // afresh on the box.
  if (metinJestKosulu()) {
    if (tuvalJesti_)
      jestBitir(true);
    cokParmak_ = true;
    ikiParmak_.sifirla();
    guncelle();
    return;
  }
  if (!tuvalJesti_) {
    jestBasla(odak(), 2);
    return;
  }
  // the one-finger gesture becomes a pinch: measured from here
  if (!cokParmak_) {
    // The stroke begun by the first finger is stopped without being finished, so the pinch leaves
    // no mark.
    cokParmak_ = true;
    oturum_->cizimDuraklat();
    cizimSuruyor_ = false;
  }
  // The focus jumps from one finger to the middle of two at this moment. Taking all start values
  // anew keeps the picture from jumping with it.
  odakBaslangic_ = odak();
  panBaslangic_ = pan_;
  olcekBaslangic_ = olcek_;
  aciklikBaslangic_ = aciklik();
}

void ResimDuzenleEkrani::isaretciSurukle(int id, QPointF p) {
  auto it = std::find_if(isaretciler_.begin(), isaretciler_.end(), [id](const auto &x) { return x.first == id; });
  if (it == isaretciler_.end())
    return;
  it->second = p;
  // Once a finger has strayed beyond the allowance it is no longer a tap, even if it returns to
  // where it began.
  if (dokunmaAdayi_) {
    const QPointF d = p - dokunmaNoktasi_;
    if (std::hypot(d.x(), d.y()) > MetinKutuOgesi::kDokunmaPayi)
      dokunmaAdayi_ = false;
  }
  if (isaretciler_.size() == 1) {
    if (kutuHedefi_) {
      kutuHedefi_->suruklendi(donustur(p));
      return;
    }
    if (tuvalJesti_)
      jestGuncelle(p, 1.0, 1);
    return;
  }
  if (std::distance(isaretciler_.begin(), it) > 1)
    return; // only the first two count
  if (metinJestKosulu() && cokParmak_ && !tuvalJesti_) {
    metinKutuTuvalIkiParmakJest();
    return;
  }
  if (tuvalJesti_) {
    const double a = aciklik();
    // A spread that grew from 200 to 300 gives a factor of 1.5. With a start spread of 0 the
    // factor is 1, so the gesture only pans and nothing is divided by zero.
    jestGuncelle(odak(), aciklikBaslangic_ > 0 ? a / aciklikBaslangic_ : 1.0, 2);
  }
}

void ResimDuzenleEkrani::isaretciBirak(int id, bool iptal) {
  auto it = std::find_if(isaretciler_.begin(), isaretciler_.end(), [id](const auto &x) { return x.first == id; });
  if (it == isaretciler_.end())
    return;
  // Read before the erase, which makes the iterator invalid.
  const QPointF son = it->second;
  isaretciler_.erase(it);
  const std::size_t n = isaretciler_.size();
  if (kutuHedefi_ && n == 0) {
    QPointer<MetinKutuOgesi> o = kutuHedefi_;
    // Cleared before the call, so whatever birakildi sets off no longer finds a target; the local
    // guarded pointer keeps the item reachable for the call.
    kutuHedefi_.clear();
    o->birakildi(iptal);
    return;
  }
  if (n >= 2)
    return;
  ikiParmak_.sifirla();
  if (n == 1 && tuvalJesti_ && isaretciler_.size() == 1) {
    // one finger of a pinch stays: it never draws; measured again if a second comes
    odakBaslangic_ = odak();
    panBaslangic_ = pan_;
    olcekBaslangic_ = olcek_;
    aciklikBaslangic_ = 0;
  }
  if (n == 0) {
    // Worked out first because jestBitir resets cokParmak_, which this test needs.
    const bool dokunma = dokunmaAdayi_ && !iptal && !cokParmak_;
    dokunmaAdayi_ = false;
    if (tuvalJesti_)
      jestBitir(iptal);
    if (cokParmak_) {
      cokParmak_ = false;
      guncelle();
    }
    if (dokunma)
      resimOnTapUp(son);
    return;
  }
  // A two-finger text gesture ends with the first finger lifted. The one left has neither box nor
  // canvas gesture and does nothing until it is lifted too.
  if (!tuvalJesti_ && cokParmak_) {
    cokParmak_ = false;
    guncelle();
  }
}

void ResimDuzenleEkrani::jestBasla(QPointF p, int sayi) {
  tuvalJesti_ = true;
  // The gesture is marked as running but nothing is set up; jestGuncelle returns on the same
  // condition, so the canvas stays still.
  if (metinJestKosulu()) {
    cokParmak_ = sayi > 1;
    return;
  }
  cokParmak_ = sayi > 1;
  cizimSuruyor_ = false;
  odakBaslangic_ = p;
  panBaslangic_ = pan_;
  olcekBaslangic_ = olcek_;
  aciklikBaslangic_ = aciklik();
  if (sayi > 1) {
    oturum_->cizimDuraklat();
    return;
  }
  // Cropping goes before the tools, so no stroke can begin while the crop frame is shown.
  if (oturum_->kirpmaModu()) {
    oturum_->kirpmaTut(donustur(p));
    return;
  }
  const AracTip a = oturum_->arac();
  if (a != AracTip::tasima && a != AracTip::metin && cizimAraciMi(a)) {
    cizimSuruyor_ = true;
    oturum_->cizimBaslat(donustur(p));
  }
}

void ResimDuzenleEkrani::jestGuncelle(QPointF p, double carpan, int sayi) {
  if (metinJestKosulu())
    return;
  if (sayi > 1) {
    if (!cokParmak_) {
      cokParmak_ = true;
      cizimSuruyor_ = false;
      oturum_->cizimDuraklat();
    }
    // Scale and pan both come from the start values: a start scale of 0.5 with a factor of 1.5
    // asks for 0.75, before the limits. Rounding does not pile up over many small moves.
    olcekAyarla(tuval_geometrisi::olcekSinirla(olcekBaslangic_ * carpan), panBaslangic_ + (p - odakBaslangic_));
    return;
  }
  if (cokParmak_)
    return; // lifting one finger of a pinch never draws
  if (oturum_->kirpmaModu()) {
    if (oturum_->kirpmaHandle())
      oturum_->kirpmaGestureUpdate(donustur(p));
    return;
  }
  const AracTip a = oturum_->arac();
  if (a == AracTip::tasima) {
    olcekAyarla(olcek_, panBaslangic_ + (p - odakBaslangic_));
    return;
  }
  if (!cizimAraciMi(a))
    return;
  const QPointF r = donustur(p);
  // If the press did not start a stroke, the first move with a drawing tool starts it at this
  // point.
  if (cizimSuruyor_) {
    oturum_->cizimGuncelle(r);
  } else {
    cizimSuruyor_ = true;
    oturum_->cizimBaslat(r);
  }
}

void ResimDuzenleEkrani::jestBitir(bool iptal) {
  tuvalJesti_ = false;
  if (oturum_->kirpmaModu()) {
    oturum_->kirpmaBirak();
    cokParmak_ = false;
    return;
  }
  // Only a single-finger stroke that is really running is finished.
  if (!cokParmak_ && cizimSuruyor_ && cizimAraciMi(oturum_->arac())) {
    if (iptal)
      oturum_->cizimDuraklat(); // a cancelled touch records nothing
    else
      oturum_->cizimBitir();
  }
  cokParmak_ = false;
  cizimSuruyor_ = false;
}

void ResimDuzenleEkrani::resimOnTapUp(QPointF p) {
  // A tap counts only for setting down a new text box: text tool, placement on, no box being
  // edited and no cropping.
  if (cokParmak_ || oturum_->kirpmaModu() || oturum_->arac() != AracTip::metin || !metin_.yerlestirme ||
      metin_.duzenlenen)
    return;
  metinKutuTekDokunus(donustur(p));
}

std::optional<QString> ResimDuzenleEkrani::metinJestKutuId() const {
  // The edited box goes before the long-pressed one, and the selected one comes last.
  if (metin_.duzenlenen)
    return metin_.duzenlenen;
  if (metin_.uzunBasilan)
    return metin_.uzunBasilan;
  return metin_.secili;
}

void ResimDuzenleEkrani::metinKutuTuvalIkiParmakJest() {
  const std::optional<QString> id = metinJestKutuId();
  if (!id || oturum_->resimBoyutu().isEmpty())
    return;
  for (const DraggedTextBox &k : oturum_->metinKutulari())
    if (k.id == *id) {
      // Works on a copy and hands it on only if uygula reports a change. The return right after
      // matters too, since the update may alter the list being walked.
      DraggedTextBox kutu = k;
      if (ikiParmak_.uygula(kutu, NotCizimYardimcisi::ikiParmakMesafe(isaretciler_),
                            NotCizimYardimcisi::ikiParmakAci(isaretciler_)))
        metinKutuCanliGuncelle(kutu);
      return;
    }
}

void ResimDuzenleEkrani::tekerlek(QPointF p, QPoint aci, QPoint piksel, bool ctrl) {
  if (ctrl) {
    // Some wheels report only sideways movement, so x stands in when y is 0.
    const double birim = aci.y() != 0 ? aci.y() : aci.x();
    if (birim != 0)
      yakinlastir(tuval_geometrisi::tekerlekCarpani(birim), p);
    return;
  }
  // a touchpad's two-finger scroll (or the wheel) pans
  const QPointF d = !piksel.isNull() ? QPointF(piksel) : QPointF(aci) / 2.0;
  // Without a pixel delta the angle is halved: a wheel step of 120 moves the picture by 60.
  olcekAyarla(olcek_, pan_ + d);
}

void ResimDuzenleEkrani::yakinlastir(double carpan, QPointF p) {
  // Written as a negated test so that NaN is turned away along with zero and negative factors.
  if (oturum_->resimBoyutu().isEmpty() || !(carpan > 0))
    return;
  const double yeni = tuval_geometrisi::olcekSinirla(olcek_ * carpan);
  // The pan is worked out with the limited scale. With the unlimited one, the picture would slide
  // at the zoom limit although its size no longer changes.
  olcekAyarla(yeni, tuval_geometrisi::noktaEtrafindaPan(alanBoyutu(), oturum_->resimBoyutu(), olcek_, yeni, pan_, p));
}

} // namespace kavilo
