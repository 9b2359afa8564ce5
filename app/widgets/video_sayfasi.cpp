/*
 * Shows one video session as a black page with, from back to front, the engine's picture, the
 * middle buttons and the buffering ring, and turns mouse input into signals. Changes of session,
 * session state, failure text and size end in yerlestir(), which decides from the session's
 * readiness and hata_ what is visible. The button layer covers the whole page, so while it takes
 * input, a press reaches the page's handlers by being ignored there first. Press, move and release
 * share bas_, dikey_ and suruklendi_: a drag spoils the tap, and a tap waits in dokunma_ so that a
 * double-click can drop it.
 */
#include "widgets/video_sayfasi.h"

#include "cekirdek/saat.h"
#include "servisler/video_motoru.h"
#include "servisler/video_oturumu.h"
#include "widgets/tampon_animasyonu.h"
#include "widgets/video_gorunumu.h"
#include "widgets/video_kontrolleri.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <optional>

namespace kavilo {

// The middle buttons: each takes every press on its circle (a click and a double-click
// each run it once); presses elsewhere go on to the page.
class VideoSayfasi::Orta : public QWidget {
public:
  explicit Orta(VideoSayfasi *s) : QWidget(s), sayfa_(s) {}

  bool gorunur = true, onceki = false, sonraki = false, oynuyor = false;

  // `ikon` selects both the glyph in paintEvent() and the signal in calistir(), so the two
  // switches must keep the same numbering.
  struct Dugme {
    QRectF alan;
    int ikon;
    qreal ikonBoyu;
  };
  // Computed afresh from the current size for painting and hit testing alike, so the two agree
  // after a resize. In a page 400 wide the centre is 200: play/pause spans 161 to 239, back 77 to
  // 133, forward 267 to 323, and the page buttons 14 to 62 and 338 to 386.
  std::vector<Dugme> dugmeler() const {
    std::vector<Dugme> d;
    const QPointF m = QRectF(rect()).center();
    if (onceki)
      d.push_back({QRectF(14, m.y() - 24, 48, 48), 0, 28});
    if (sonraki)
      d.push_back({QRectF(width() - 14 - 48, m.y() - 24, 48, 48), 1, 28});
    d.push_back({QRectF(m.x() - 39 - 28 - 56, m.y() - 28, 56, 56), 2, 30});
    d.push_back({QRectF(m.x() - 39, m.y() - 39, 78, 78), 3, 46});
    d.push_back({QRectF(m.x() + 39 + 28, m.y() - 28, 56, 56), 4, 30});
    return d;
  }

protected:
  void paintEvent(QPaintEvent *) override {
    if (!gorunur)
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Dugme &d : dugmeler()) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 102));
      p.drawEllipse(d.alan);
      const QRectF i(d.alan.center() - QPointF(d.ikonBoyu / 2, d.ikonBoyu / 2), QSizeF(d.ikonBoyu, d.ikonBoyu));
      switch (d.ikon) {
      case 0:
        video_simgeleri::onceki(p, i, Qt::white);
        break;
      case 1:
        video_simgeleri::sonraki(p, i, Qt::white);
        break;
      case 2:
        video_simgeleri::geri10(p, i, Qt::white);
        break;
      case 3:
        (oynuyor ? video_simgeleri::duraklat : video_simgeleri::oynat)(p, i, Qt::white);
        break;
      default:
        video_simgeleri::ileri10(p, i, Qt::white);
      }
    }
  }
  bool calistir(QMouseEvent *e) {
    if (!gorunur)
      return false;
    for (const Dugme &d : dugmeler()) {
      const QPointF c = d.alan.center(), k = e->position() - c;
      // Squared distance against squared radius. On the 78-pixel circle the limit is 39 * 39 =
      // 1521, so a press 30 right and 30 below its centre (1800) misses although it lies in the
      // bounding square.
      if (k.x() * k.x() + k.y() * k.y() > d.alan.width() * d.alan.width() / 4)
        continue;
      switch (d.ikon) {
      case 0:
        emit sayfa_->oncekiIstendi();
        break;
      case 1:
        emit sayfa_->sonrakiIstendi();
        break;
      case 2:
        emit sayfa_->geriSarIstendi();
        break;
      case 3:
        emit sayfa_->oynatDuraklatIstendi();
        break;
      default:
        emit sayfa_->ileriSarIstendi();
      }
      return true;
    }
    return false;
  }
  void mousePressEvent(QMouseEvent *e) override {
    if (calistir(e))
      e->accept();
    else
      e->ignore();
  }
  void mouseDoubleClickEvent(QMouseEvent *e) override { mousePressEvent(e); }
  void mouseReleaseEvent(QMouseEvent *e) override {
    // A release on a button belongs to it; elsewhere it goes on to the page.
    for (const Dugme &d : dugmeler())
      if (gorunur && d.alan.contains(e->position())) {
        e->accept();
        return;
      }
    e->ignore();
  }

private:
  VideoSayfasi *sayfa_;
};

VideoSayfasi::VideoSayfasi(int indeks, QWidget *ust) : QWidget(ust), indeks_(indeks) {
  // paintEvent() fills the whole rectangle itself, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  halka_ = new TamponAnimasyonu(Qt::white, 28, this);
  orta_ = new Orta(this);
  orta_->hide();
}

// Defined here because the header only forward-declares Zamanlayici, and unique_ptr needs the
// complete type to delete it.
VideoSayfasi::~VideoSayfasi() = default;

QWidget *VideoSayfasi::ortaDugmeler() const { return orta_; }
bool VideoSayfasi::ortaGorunur() const { return orta_->isVisible() && orta_->gorunur; }

// Setting the session already shown changes nothing. Otherwise the old picture view goes before
// the new one is made. A null session leaves hata_ as it is, so a failure text survives the loss
// of its session; a new session clears it.
void VideoSayfasi::oturumAyarla(VideoOturumu *o) {
  if (oturum_ == o)
    return;
  oturum_ = o;
  delete gorunum_;
  gorunum_ = nullptr;
  if (o) {
    hata_.clear();
    // With any other kind of engine there is no picture view and gorunum_ stays null.
    if (auto *m = qobject_cast<MpvMotor *>(&o->motor())) {
      gorunum_ = videoGorunumuYap(*m, this);
      gorunum_->lower();
      gorunum_->show();
    }
    // The lambda reads oturum_ instead of capturing `o`, so a late change from an earlier session
    // lays the page out by the current one.
    connect(&o->durum(), &VideoDurum::degisti, this, [this] {
      yerlestir();
      orta_->oynuyor = oturum_ && oturum_->oynuyorGibi();
      orta_->update();
    });
  }
  yerlestir();
}

void VideoSayfasi::hataAyarla(const QString &metin) {
  hata_ = metin;
  yerlestir();
  update();
}

void VideoSayfasi::ortaAyarla(bool gorunur, bool onceki, bool sonraki) {
  orta_->gorunur = gorunur;
  orta_->onceki = onceki;
  orta_->sonraki = sonraki;
  orta_->oynuyor = oturum_ && oturum_->oynuyorGibi();
  // Faded out, the layer stays in place over the page but lets the mouse through, so clicks and
  // drags there become page gestures.
  orta_->setAttribute(Qt::WA_TransparentForMouseEvents, !gorunur);
  orta_->update();
}

// The ring shows while the session is not ready and there is no failure text; the button layer
// follows readiness alone, and its own `gorunur` decides whether it paints. The ring is raised
// last, which keeps it above the buttons.
void VideoSayfasi::yerlestir() {
  const bool hazir = oturum_ && oturum_->hazir();
  if (gorunum_)
    gorunum_->setGeometry(rect());
  halka_->setVisible(!hazir && hata_.isEmpty());
  const QSize h = halka_->sizeHint();
  halka_->setGeometry(QRect(QPoint((width() - h.width()) / 2, (height() - h.height()) / 2), h));
  orta_->setGeometry(rect());
  orta_->setVisible(hazir);
  orta_->raise();
  halka_->raise();
}

void VideoSayfasi::resizeEvent(QResizeEvent *) { yerlestir(); }

void VideoSayfasi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!hata_.isEmpty()) {
    QColor c(Qt::white);
    c.setAlphaF(0.7);
    p.setPen(c);
    p.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, hata_);
  }
}

void VideoSayfasi::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton)
    return;
  bas_ = olay->position();
  sonY_ = olay->position().y();
  dikey_ = suruklendi_ = false;
  olay->accept();
}

void VideoSayfasi::mouseMoveEvent(QMouseEvent *olay) {
  if (!bas_)
    return;
  const QPointF d = olay->position() - *bas_;
  // The direction is settled once, at the first move past 10 pixels: (4, 12) makes the drag
  // vertical, (12, 4) or a tie does not. A drag that is not vertical emits nothing but still keeps
  // the release from being a tap.
  if (!dikey_ && !suruklendi_ && (std::abs(d.x()) > 10 || std::abs(d.y()) > 10)) {
    suruklendi_ = true;
    dikey_ = std::abs(d.y()) > std::abs(d.x());
  }
  if (dikey_) {
    // sonY_ still holds the press position at the first step, so the pixels spent on passing the
    // threshold are included. The side comes from the press point, so a drag that crosses the
    // middle keeps its meaning.
    emit dikeySurukleme(olay->position().y() - sonY_, bas_->x() > width() / 2.0);
    sonY_ = olay->position().y();
  }
}

void VideoSayfasi::mouseReleaseEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton || !bas_)
    return;
  bas_.reset();
  if (suruklendi_)
    return;
  // A click is a tap once the double-click interval has passed without a second one.
  dokunma_ = saat().zamanlayiciYap();
  QPointer<VideoSayfasi> ben(this);
  dokunma_->baslat(QApplication::styleHints()->mouseDoubleClickInterval(), false, [ben] {
    if (ben)
      emit ben->dokunuldu();
  });
}

void VideoSayfasi::mouseDoubleClickEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton)
    return;
  // Qt delivers press, release, double-click, release. The first release has started the tap
  // timer, which is dropped here; clearing bas_ makes the closing release do nothing.
  dokunma_.reset();
  bas_.reset();
  emit ciftDokunuldu();
  olay->accept();
}

void VideoSayfasi::wheelEvent(QWheelEvent *olay) {
  if (!(olay->modifiers() & Qt::ControlModifier)) {
    olay->ignore();
    return;
  }
  const int y = olay->angleDelta().y();
  // The amount turned is not used, just its sign: 120 and 15 both give one step of 1.
  if (y != 0)
    emit yakinlastir(y > 0 ? 1 : -1);
  olay->accept();
}

} // namespace kavilo
