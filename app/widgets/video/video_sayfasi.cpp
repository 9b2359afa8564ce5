/*
 * Draws one video page and turns mouse, touch and wheel input on it into signals, leaving the
 * response to whoever is connected. The setters store state and call `yerlestir`, which alone
 * decides whether the spinner or the middle buttons show; `paintEvent` adds the failure text or
 * the download ring beneath the children. Mouse and touch arrive by separate handlers but share
 * `bas_`, the start point of the gesture in progress, and meet in `surukle` for drags and
 * `dokunusBitti` for taps. The button layer covers the whole page, so it sees mouse presses first
 * and ignores those that miss its circles, which sends them on to the page.
 */
#include "widgets/video/video_sayfasi.h"

#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/video_motoru.h"
#include "servisler/medya/video_oturumu.h"
#include "widgets/video/tampon_animasyonu.h"
#include "widgets/video/video_gorunumu.h"
#include "widgets/video/video_kontrolleri.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kavilo {

// The middle buttons: each takes every press on its circle (a click and a double-click
// each run it once); presses elsewhere go on to the page.
class VideoSayfasi::Orta : public QWidget {
public:
  explicit Orta(VideoSayfasi *s) : QWidget(s), sayfa_(s) {}

  bool gorunur = true, onceki = false, sonraki = false, oynuyor = false;
  qreal opaklik = 1;

  // `ikon` ties a button's place to its picture in `paintEvent` and its signal in `calistir`; both
  // switches must agree with the numbers given in `dugmeler`.
  struct Dugme {
    QRectF alan;
    int ikon;
    qreal ikonBoyu;
  };
  // Computed afresh from the widget's size, so painting and hit testing cannot disagree. With a
  // width of 400 the centre is 200: the large button spans x 161 to 239, its neighbours 77 to 133
  // and 267 to 323, and the page buttons 14 to 62 and 338 to 386.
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
    // The picture over the page may keep the page's own paint from coming: the page
    // counts as painted once the buttons were.
    sayfa_->boyandi_ = true;
    // A faded-out layer stays a visible widget, so it still gets paint events and simply draws
    // nothing.
    if (opaklik <= 0.001)
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opaklik);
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

public:
  // Runs the button under `nokta`; false when there is none (or the buttons are hidden).
  bool calistir(QPointF nokta) {
    // `gorunur` is the target of the fade, not its progress: buttons stop answering as soon as a
    // fade-out starts.
    if (!gorunur)
      return false;
    for (const Dugme &d : dugmeler()) {
      const QPointF c = d.alan.center(), k = nokta - c;
      // Compares squared distances with the squared radius: for the 78 px button the limit is 39 *
      // 39 = 1521, so the corners of its square do not count.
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

protected:
  void mousePressEvent(QMouseEvent *e) override {
    if (calistir(e->position()))
      e->accept();
    else
      e->ignore();
  }
  // Qt delivers the second press of a double-click as this event instead of a press; without
  // forwarding it, quick repeated clicks would lose every other one.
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
  // Qt then skips clearing the background, which obliges `paintEvent` to fill the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  halka_ = new TamponAnimasyonu(Qt::white, 28, this);
  orta_ = new Orta(this);
  orta_->hide();
  ortaSolma_.setDuration(kOrtaSolmaMs);
  ortaSolma_.setEasingCurve(QEasingCurve::InOutQuad);
  connect(&ortaSolma_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    orta_->opaklik = v.toReal();
    orta_->update();
  });
}

// Defined here because destroying `dokunma_` needs the complete `Zamanlayici`, which the header
// only forward-declares.
VideoSayfasi::~VideoSayfasi() = default;

QWidget *VideoSayfasi::ortaDugmeler() const { return orta_; }
bool VideoSayfasi::ortaGorunur() const { return orta_->isVisible() && orta_->gorunur; }
qreal VideoSayfasi::ortaOpakligi() const { return orta_->isVisible() ? orta_->opaklik : 0; }

void VideoSayfasi::oturumAyarla(VideoOturumu *o) {
  if (oturum_ == o)
    return;
  oturum_ = o;
  // The old picture goes before a new one is made. With a null session, or an engine that is not
  // an `MpvMotor`, `gorunum_` stays null, which `yerlestir` allows for.
  delete gorunum_;
  gorunum_ = nullptr;
  if (o) {
    // Only a new session clears the failure text; passing null keeps it on the page.
    hata_.clear();
    if (auto *m = qobject_cast<MpvMotor *>(&o->motor())) {
      gorunum_ = videoGorunumuYap(*m, this);
      // A new child starts on top of its siblings, so it is put beneath the buttons and the
      // spinner; it also needs an explicit show when the page is already visible.
      gorunum_->lower();
      gorunum_->show();
    }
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

void VideoSayfasi::indirmeAyarla(std::optional<double> pay) {
  if (pay)
    pay = std::clamp(*pay, 0.0, 1.0);
  // Compared after clamping, so 1.2 followed by 1.0 causes no second repaint. None and 0 remain
  // different values.
  if (pay == indirme_)
    return;
  indirme_ = pay;
  yerlestir();
  update();
}

namespace {

// Both ends are excluded: at 0 and at 1 the spinner runs instead. `yerlestir` and `paintEvent`
// share this test so that the two rings are not shown together.
bool indirmeHalkasiDurur(const std::optional<double> &pay) { return pay && *pay > 0 && *pay < 1; }

} // namespace

void VideoSayfasi::ortaAyarla(bool gorunur, bool onceki, bool sonraki) {
  // Compares targets, so repeating a call does not restart a running fade.
  if (gorunur != orta_->gorunur) {
    // Nothing fades before the page was first painted: it simply starts as it should be.
    ortaSolma_.stop();
    if (boyandi_) {
      // Starting from the current opacity avoids a jump when a fade is reversed: at 0.4, showing
      // again runs from 0.4 to 1.
      ortaSolma_.setStartValue(orta_->opaklik);
      ortaSolma_.setEndValue(gorunur ? 1.0 : 0.0);
      ortaSolma_.start();
    } else {
      orta_->opaklik = gorunur ? 1 : 0;
    }
  }
  orta_->gorunur = gorunur;
  orta_->onceki = onceki;
  orta_->sonraki = sonraki;
  orta_->oynuyor = oturum_ && oturum_->oynuyorGibi();
  // Lets mouse events pass to the page while the buttons are hidden. Touch reaches `calistir` by a
  // direct call, which is why that checks `gorunur` itself.
  orta_->setAttribute(Qt::WA_TransparentForMouseEvents, !gorunur);
  orta_->update();
}

void VideoSayfasi::yerlestir() {
  const bool hazir = oturum_ && oturum_->hazir();
  if (gorunum_)
    gorunum_->setGeometry(rect());
  // The spinner means waiting without a known share: it gives way to a ready session, a failure
  // text or the download ring.
  halka_->setVisible(!hazir && hata_.isEmpty() && !indirmeHalkasiDurur(indirme_));
  const QSize h = halka_->sizeHint();
  halka_->setGeometry(QRect(QPoint((width() - h.width()) / 2, (height() - h.height()) / 2), h));
  orta_->setGeometry(rect());
  orta_->setVisible(hazir);
  orta_->raise();
  halka_->raise();
}

void VideoSayfasi::resizeEvent(QResizeEvent *) { yerlestir(); }

void VideoSayfasi::paintEvent(QPaintEvent *) {
  boyandi_ = true;
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!hata_.isEmpty()) {
    QColor c(Qt::white);
    c.setAlphaF(0.7);
    p.setPen(c);
    p.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, hata_);
    return;
  }
  if (!indirmeHalkasiDurur(indirme_) || (oturum_ && oturum_->hazir()))
    return;
  // The download's ring: 64 px, stroke 4, its track at 15 % and its share at 70 % white.
  p.setRenderHint(QPainter::Antialiasing);
  // The 4 px stroke is centred on this 60 px circle, which makes the outer diameter 64.
  const QRectF halka(width() / 2.0 - 30, height() / 2.0 - 30, 60, 60);
  QColor iz(Qt::white), yay(Qt::white);
  iz.setAlphaF(0.15);
  yay.setAlphaF(0.7);
  p.setPen(QPen(iz, 4));
  p.drawEllipse(halka);
  p.setPen(QPen(yay, 4, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
  // degrees with a negative span fills clockwise from the top: a share of 0.25 gives -1440, a
  // quarter turn.
  p.drawArc(halka, 90 * 16, -int(std::lround(*indirme_ * 360 * 16)));
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(halka, Qt::AlignCenter, QStringLiteral("%") + QString::number(std::lround(*indirme_ * 100)));
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRectF(0, halka.bottom() + 2 + 12, width(), 24), Qt::AlignHCenter | Qt::AlignTop,
             AppL10n::t(QStringLiteral("goruntuleyici_aciliyor")));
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
  if (bas_)
    surukle(olay->position());
}

void VideoSayfasi::surukle(QPointF nokta) {
  const QPointF d = nokta - *bas_;
  // The direction is settled once, when the movement first exceeds 10 px on an axis. A move of (4,
  // 12) becomes a vertical drag; (12, 4) sets only `suruklendi_`, which reports nothing but keeps
  // the release from counting as a tap.
  if (!dikey_ && !suruklendi_ && (std::abs(d.x()) > 10 || std::abs(d.y()) > 10)) {
    suruklendi_ = true;
    dikey_ = std::abs(d.y()) > std::abs(d.x());
  }
  if (dikey_) {
    // Reports the step since the last event, positive downwards. The side comes from the start
    // point, so a finger drifting across the middle does not switch sides.
    emit dikeySurukleme(nokta.y() - sonY_, bas_->x() > width() / 2.0);
    sonY_ = nokta.y();
  }
}

void VideoSayfasi::mouseReleaseEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton || !bas_)
    return;
  bas_.reset();
  if (!suruklendi_)
    dokunusBitti(olay->position(), false);
}

void VideoSayfasi::dokunusBitti(QPointF nokta, bool ciftAlgila) {
  // Only touch asks for this test, since Qt reports mouse double-clicks itself. The distance is
  // |dx| + |dy|: an offset of (15, 20) gives 35 and pairs up, (25, 20) gives 45 and starts a new
  // tap.
  if (ciftAlgila && dokunma_ && dokunma_->aktifMi() && sonDokunus_ && (nokta - *sonDokunus_).manhattanLength() < 40) {
    dokunma_.reset();
    sonDokunus_.reset();
    emit ciftDokunuldu();
    return;
  }
  sonDokunus_ = nokta;
  dokunma_ = saat().zamanlayiciYap();
  QPointer<VideoSayfasi> ben(this);
  dokunma_->baslat(QApplication::styleHints()->mouseDoubleClickInterval(), false, [ben] {
    if (ben)
      emit ben->dokunuldu();
  });
}

bool VideoSayfasi::event(QEvent *olay) {
  switch (olay->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
    dokunma(static_cast<QTouchEvent *>(olay));
    // Qt synthesizes mouse events from touches left unaccepted; accepting keeps one tap from being
    // handled twice.
    olay->accept();
    return true;
  default:
    return QWidget::event(olay);
  }
}

void VideoSayfasi::dokunma(QTouchEvent *olay) {
  // A finger being lifted is still listed in its event, marked as released, so it is left out of
  // the count.
  QList<QPointF> basili;
  for (const QEventPoint &n : olay->points())
    if (n.state() != QEventPoint::Released)
      basili << n.position();
  if (olay->type() == QEvent::TouchBegin) {
    bas_ = basili.isEmpty() ? QPointF() : basili.front();
    sonY_ = bas_->y();
    dikey_ = suruklendi_ = dokunCoklu_ = false;
    dokunParmak_ = 0;
  }
  if (olay->type() == QEvent::TouchCancel) {
    bas_.reset();
    dokunParmak_ = 0;
    return;
  }
  // Must be read before the count is overwritten on the next line.
  const bool ayni = int(basili.size()) == dokunParmak_;
  dokunParmak_ = int(basili.size());
  if (basili.size() >= 2) {
    // A pinch: the factor between the fingers' spacing now and at the last event with
    // the same fingers down (a finger more or fewer starts from where they are).
    dokunCoklu_ = true;
    // Each factor is relative to the previous event: spacings of 100, 120 and 90 report 1.2 and
    // then 0.75. Spacings of 1 px or less are skipped, which also avoids dividing by zero.
    const qreal aralik = QLineF(basili[0], basili[1]).length();
    if (ayni && dokunAralik_ > 1 && aralik > 1)
      emit sikistir(aralik / dokunAralik_);
    dokunAralik_ = aralik;
  } else if (basili.size() == 1 && bas_ && !dokunCoklu_) {
    surukle(basili.front());
  }
  if (olay->type() != QEvent::TouchEnd)
    return;
  // Takes the start point and ends the gesture before any signal is emitted.
  const std::optional<QPointF> bas = std::exchange(bas_, std::nullopt);
  if (!bas || suruklendi_ || dokunCoklu_)
    return;
  // A tap on a middle button is that button's (a second tap runs it again); elsewhere
  // it is the page's.
  if (orta_->isVisible() && orta_->calistir(*bas))
    return;
  dokunusBitti(*bas, true);
}

void VideoSayfasi::mouseDoubleClickEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton)
    return;
  // The first click's pending tap is dropped, and with `bas_` empty the release that follows does
  // not start another.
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
  // Only the sign counts, so a delta of 240 is still one step. A purely horizontal turn with Ctrl
  // is accepted without a signal.
  if (y != 0)
    emit yakinlastir(y > 0 ? 1 : -1);
  olay->accept();
}

} // namespace kavilo
