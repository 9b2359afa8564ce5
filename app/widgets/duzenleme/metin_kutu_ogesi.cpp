/*
 * Shows one text box as a scene item and turns the pointer calls it receives into taps, long
 * presses, moves and resizes. The owner pushes box and state in through ayarla; user changes alter
 * the item's own copy and go out through degisti. A gesture runs from basildi through suruklendi
 * to birakildi, which share the pressed target, the held handle and the moved and long-press
 * flags. Local coordinates have their origin at the box's centre, and the geometry helpers get
 * points shifted to its top-left corner. dugmeler supplies the buttons to both hit testing and
 * painting, so the two agree.
 */
#include "widgets/duzenleme/metin_kutu_ogesi.h"

#include "widgets/cizgi_simgeleri.h"
#include "widgets/duzenleme/metin_kutu_geometrisi.h"
#include "widgets/tema_renkleri.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace kavilo {

namespace {

double kutuZoomu(double z) { return z > 0 ? z : 1; }

} // namespace

MetinKutuOgesi::MetinKutuOgesi(const DraggedTextBox &kutu, QGraphicsItem *ust) : QGraphicsObject(ust), kutu_(kutu) {
  setAcceptedMouseButtons(Qt::NoButton); // the canvas routes pointers here
  uzunBasma_.setSingleShot(true);
  uzunBasma_.setInterval(kUzunBasmaMs);
  // The long press counts only while the pointer is still down and has not moved beyond the tap
  // allowance. It drops the held handle, so further movement leaves the box alone, and its flag
  // keeps birakildi from reporting a tap as well.
  connect(&uzunBasma_, &QTimer::timeout, this, [this] {
    if (!basili_ || kipirdadi_ || durum_.saltOkunur || basilan_ != Isabet::kutu)
      return;
    uzunBasmaOldu_ = true;
    tutamak_.reset();
    emit uzunBasildi(kutu_.id);
  });
  yerlestir();
}

MetinKutuOgesi::~MetinKutuOgesi() = default;

bool MetinKutuOgesi::hareketModu() const {
  if (durum_.saltOkunur || durum_.uzunBasili)
    return false;
  if (durum_.duzenleniyor)
    return true;
  return durum_.secili && durum_.tasinabilir;
}

void MetinKutuOgesi::ayarla(const DraggedTextBox &kutu, const Durum &durum) {
  // These are the values boundingRect depends on, and the scene must be told before they change.
  // Position and turn are left out because setPos and setRotation notify it themselves.
  const bool boyutDegisti = kutu.width != kutu_.width || kutu.height != kutu_.height || durum.zoom != durum_.zoom;
  if (boyutDegisti)
    prepareGeometryChange();
  kutu_ = kutu;
  durum_ = durum;
  yerlestir();
  alaniKur();
  update();
}

// Placing the item at the box's centre makes the rotation turn about that centre. A box at x 100
// with a width of 200 sits at 200; the box holds radians, while Qt takes degrees.
void MetinKutuOgesi::yerlestir() {
  setPos(kutu_.x + kutu_.width / 2, kutu_.y + kutu_.height / 2);
  setRotation(kutu_.rotation * 180.0 / M_PI);
}

// The typing field exists only while editing is on and the box is not read-only. It is a child
// item, so it moves and turns with the box.
void MetinKutuOgesi::alaniKur() {
  const bool gerekli = durum_.duzenleniyor && !durum_.saltOkunur;
  if (!gerekli) {
    if (alan_) {
      delete alan_;
      alan_ = nullptr;
    }
    return;
  }
  const MetinKutuStili stil = MetinKutuYardimcisi::metinStili(kutu_);
  bool yeni = false;
  if (!alan_) {
    alan_ = new QGraphicsTextItem(this);
    alan_->setTextInteractionFlags(Qt::TextEditorInteraction);
    QTextOption o = alan_->document()->defaultTextOption();
    o.setAlignment(Qt::AlignHCenter);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    alan_->document()->setDefaultTextOption(o);
    alan_->document()->setDocumentMargin(0);
    alan_->setPlainText(kutu_.content);
    // Connected after the first setPlainText, so filling the new field is not reported as typing.
    connect(alan_->document(), &QTextDocument::contentsChanged, this, &MetinKutuOgesi::metinDegisti);
    yeni = true;
  } else if (alan_->toPlainText() != kutu_.content) {
    // setPlainText fires contentsChanged synchronously; the flag makes metinDegisti ignore text
    // that came from the owner.
    alanGuncelleniyor_ = true;
    alan_->setPlainText(kutu_.content);
    alanGuncelleniyor_ = false;
  }
  if (alan_->font() != stil.font())
    alan_->setFont(stil.font());
  alan_->setDefaultTextColor(QColor::fromRgba(stil.renk));
  alaniYerlestir();
  // A field that lost the focus gets it back at the next ayarla. Only a new one has its cursor
  // sent to the end, so an update during typing does not move the cursor.
  if (yeni || !alan_->hasFocus()) {
    alan_->setFocus(Qt::OtherFocusReason);
    if (yeni) {
      QTextCursor c = alan_->textCursor();
      c.movePosition(QTextCursor::End);
      alan_->setTextCursor(c);
    }
  }
}

void MetinKutuOgesi::alaniYerlestir() {
  if (!alan_)
    return;
  const double g = std::max(1.0, kutu_.width - 16);
  if (alan_->textWidth() != g)
    alan_->setTextWidth(g);
  const double y = alan_->document()->size().height();
  // Centres the text vertically between margins of 8. With a box height of 88 and a text height of
  // 20, y is -44 + 8 + 26 = -10, half the text above the centre.
  alan_->setPos(-kutu_.width / 2 + 8, -kutu_.height / 2 + 8 + (kutu_.height - 16 - y) / 2);
}

void MetinKutuOgesi::metinDegisti() {
  if (alanGuncelleniyor_ || !alan_)
    return;
  const QString yeni = alan_->toPlainText();
  // contentsChanged also fires when only the formatting changes, as after setFont; equal text ends
  // here.
  if (yeni == kutu_.content)
    return;
  kutu_.content = yeni;
  const double g = kutu_.width, y = kutu_.height;
  MetinKutuYardimcisi::icerigeGoreBuyut(kutu_);
  if (g != kutu_.width || y != kutu_.height) {
    prepareGeometryChange();
    // The item's position is the box's centre, so a new size moves it even if x and y stay the
    // same.
    yerlestir();
  }
  alaniYerlestir();
  update();
  emit degisti(kutu_);
}

QPointF MetinKutuOgesi::yerel(QPointF yuzey) const { return mapFromParent(yuzey); }

QList<MetinKutuOgesi::Dugme> MetinKutuOgesi::dugmeler() const {
  QList<Dugme> l;
  if (durum_.saltOkunur)
    return l;
  // Sizes are divided by the zoom to look the same on screen at any zoom. While typing at zoom 2
  // in a box 88 high, the radius is 9 and the centres lie at y 44 + 2 + 9 = 55, 12 to either side
  // of the middle.
  const double z = kutuZoomu(durum_.zoom);
  if (durum_.duzenleniyor) {
    const double r = 18 / z, alt = kutu_.height / 2 + 4 / z + r;
    l.append({Isabet::onay, QPointF(-(r + 6 / z), alt), r});
    l.append({Isabet::iptal, QPointF(r + 6 / z, alt), r});
  } else if (durum_.uzunBasili) {
    const double r = 17 / z, alt = kutu_.height / 2 + 4 / z + r;
    l.append({Isabet::duzenle, QPointF(-(r + 5 / z), alt), r});
    l.append({Isabet::sil, QPointF(r + 5 / z, alt), r});
  }
  return l;
}

QList<std::pair<MetinKutuOgesi::Isabet, QPointF>> MetinKutuOgesi::dugmeMerkezleri() const {
  QList<std::pair<Isabet, QPointF>> l;
  for (const Dugme &d : dugmeler())
    l.append({d.tur, mapToParent(d.merkez)});
  return l;
}

MetinKutuOgesi::Isabet MetinKutuOgesi::isabet(QPointF yuzey) const {
  const QPointF p = yerel(yuzey);
  // Buttons are tested first because, while typing, the bottom edge's grab band reaches below the
  // box and overlaps them.
  for (const Dugme &d : dugmeler())
    if (std::hypot(p.x() - d.merkez.x(), p.y() - d.merkez.y()) <= d.yaricap)
      return d.tur;
  const QRectF r(0, 0, kutu_.width, kutu_.height);
  const QPointF k = p + QPointF(kutu_.width / 2, kutu_.height / 2);
  // With moving on, the bands around the box count as the box too, so an edge can be grabbed from
  // slightly outside.
  if (hareketModu())
    return MetinKutuYardimcisi::hangiTutamak(k, r, durum_.zoom) ? Isabet::kutu : Isabet::yok;
  return r.contains(k) ? Isabet::kutu : Isabet::yok;
}

void MetinKutuOgesi::basildi(QPointF yuzey) {
  basili_ = true;
  kipirdadi_ = false;
  uzunBasmaOldu_ = false;
  basNokta_ = sonNokta_ = yuzey;
  basilan_ = isabet(yuzey);
  tutamak_.reset();
  if (basilan_ != Isabet::kutu)
    return;
  if (hareketModu()) {
    const QPointF k = yerel(yuzey) + QPointF(kutu_.width / 2, kutu_.height / 2);
    // Same test as in isabet, so a handle is found here whenever that one reported the box.
    tutamak_ = MetinKutuYardimcisi::hangiTutamak(k, QRectF(0, 0, kutu_.width, kutu_.height), durum_.zoom);
    emit jestBasladi();
  }
  if (!durum_.saltOkunur)
    uzunBasma_.start();
}

void MetinKutuOgesi::suruklendi(QPointF yuzey) {
  if (!basili_)
    return;
  // The total is turned into screen pixels before it is compared: at zoom 2, 4 units are 8 pixels
  // and still a tap, 6 units are 12 and a drag. The limit only tells taps from drags; a held box
  // follows smaller movements as well.
  const QPointF toplam = (yuzey - basNokta_) * kutuZoomu(durum_.zoom);
  if (!kipirdadi_ && std::hypot(toplam.x(), toplam.y()) > kDokunmaPayi) {
    kipirdadi_ = true;
    uzunBasma_.stop();
  }
  const QPointF d = yuzey - sonNokta_;
  sonNokta_ = yuzey;
  if (!tutamak_ || !hareketModu())
    return;
  QRectF r;
  if (*tutamak_ == MetinKutuYardimcisi::kGovde) {
    r = MetinKutuYardimcisi::tutamakGuncelle(d, *tutamak_, kutu_.rect());
  } else {
    // measured along the box's own axes
    const QPointF yerelD = MetinKutuYardimcisi::yerelSuruklemeyiSayfaya(d, -kutu_.rotation);
    // In a box turned by 90 degrees, a pointer going down by 10 becomes (10, 0) here, so the
    // right-hand handle widens the box by 10.
    r = MetinKutuYardimcisi::tutamakGuncelle(yerelD, *tutamak_, kutu_.rect());
  }
  // Must come before rectToKutu changes the size that boundingRect reads.
  prepareGeometryChange();
  MetinKutuYardimcisi::rectToKutu(kutu_, r);
  yerlestir();
  alaniYerlestir();
  update();
  emit degisti(kutu_);
}

void MetinKutuOgesi::birakildi(bool iptal) {
  if (!basili_)
    return;
  // The press is cleared before any signal goes out, so a slot finds no pointer held. A cancelled
  // gesture still ends a held handle with jestBitti but sends no tap.
  basili_ = false;
  uzunBasma_.stop();
  const bool tutuluydu = tutamak_.has_value();
  tutamak_.reset();
  if (tutuluydu)
    emit jestBitti();
  if (iptal || kipirdadi_ || uzunBasmaOldu_)
    return;
  // The target is the one found at the press; the release point is not tested again, since a
  // larger movement has already returned above.
  switch (basilan_) {
  case Isabet::onay:
    emit onaylandi();
    break;
  case Isabet::iptal:
    emit iptalEdildi();
    break;
  case Isabet::duzenle:
    emit duzenleIstendi(kutu_.id);
    break;
  case Isabet::sil:
    emit silIstendi(kutu_.id);
    break;
  case Isabet::kutu:
    if (!durum_.saltOkunur && !durum_.uzunBasili)
      emit dokunuldu(kutu_.id);
    break;
  case Isabet::yok:
    break;
  }
}

QRectF MetinKutuOgesi::boundingRect() const {
  const double z = kutuZoomu(durum_.zoom);
  const double m = 14 / z;
  // The extra 48 / z at the bottom holds the buttons, which with their shadow reach at most 42 / z
  // under the box. It is reserved even when they are hidden, so showing them needs no geometry
  // change.
  return QRectF(-kutu_.width / 2 - m, -kutu_.height / 2 - m, kutu_.width + 2 * m, kutu_.height + 2 * m + 48 / z);
}

void MetinKutuOgesi::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) {
  const double z = kutuZoomu(durum_.zoom);
  const QRectF r(-kutu_.width / 2, -kutu_.height / 2, kutu_.width, kutu_.height);
  // The painter already carries the item's position and turn, so the copy is drawn unturned around
  // the origin; keeping its rotation would turn the box twice.
  DraggedTextBox yerelKutu = kutu_;
  yerelKutu.x = r.x();
  yerelKutu.y = r.y();
  yerelKutu.rotation = 0;
  if (alan_)
    yerelKutu.content.clear(); // the typing field shows it
  metinKutusuCiz(*p, yerelKutu);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const RenkSemasi &renk = widgets::tema().renkler;
  if (durum_.secili && !durum_.duzenleniyor && !durum_.saltOkunur) {
    p->setPen(QPen(renk.primary, 1.5 / z));
    p->setBrush(Qt::NoBrush);
    p->drawRect(r);
  }
  if (hareketModu())
    MetinKutuTutamakPainter{r, durum_.zoom}.paint(*p);
  for (const Dugme &d : dugmeler()) {
    QColor dolgu;
    Simge s = Simge::onay;
    switch (d.tur) {
    case Isabet::onay:
      dolgu = QColor(0x43, 0xA0, 0x47);
      s = Simge::onay;
      break;
    case Isabet::iptal:
      dolgu = QColor(0xE5, 0x39, 0x35);
      s = Simge::kapat;
      break;
    case Isabet::duzenle:
      dolgu = QColor(0x1E, 0x88, 0xE5);
      s = Simge::kalem;
      break;
    case Isabet::sil:
      dolgu = QColor(0xE5, 0x39, 0x35);
      s = Simge::sil;
      break;
    default:
      break;
    }
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 115));
    p->drawEllipse(d.merkez + QPointF(0, 2 / z), d.yaricap, d.yaricap);
    p->setBrush(dolgu);
    p->drawEllipse(d.merkez, d.yaricap, d.yaricap);
    // Half the icon's side: at zoom 1 an 18 × 18 icon in a circle of radius 18, or 16 × 16 in one
    // of radius 17.
    const double ik = (d.tur == Isabet::onay || d.tur == Isabet::iptal ? 9 : 8) / z;
    simgeCiz(*p, s, QRectF(d.merkez - QPointF(ik, ik), QSizeF(2 * ik, 2 * ik)), Qt::white);
  }
  p->restore();
}

} // namespace kavilo
