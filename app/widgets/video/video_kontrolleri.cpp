/*
 * Formats playing times, paints the control icons and runs the controls of a video page: a seek
 * bar and a strip of round buttons. The page calls yerlestir, which hides the controls or builds
 * them for the orientation, places them and refreshes them. State is pulled in tazele from the
 * session and from the callbacks in b_, while taps and drags go out to the session, its engine or
 * those callbacks. A session has to be set before anything is shown; changing it moves the signal
 * connections over to the new one.
 */
#include "widgets/video/video_kontrolleri.h"

#include "servisler/medya/video_motoru.h"
#include "servisler/medya/video_oturumu.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"
#include "widgets/video/ses_seviyesi_popup_butonu.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kavilo {

// Takes microseconds and drops the fraction of a second. The leading field is not padded: 65 s
// gives 1:05 and 3725 s gives 1:02:05. Negative times give 0:00.
QString videoSureMetni(qint64 us) {
  const qint64 s = std::max<qint64>(0, us / 1'000'000);
  const qint64 sa = s / 3600, dk = (s / 60) % 60, sn = s % 60;
  if (sa > 0)
    return QStringLiteral("%1:%2:%3").arg(sa).arg(dk, 2, 10, QLatin1Char('0')).arg(sn, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(dk).arg(sn, 2, 10, QLatin1Char('0'));
}

namespace video_simgeleri {

namespace {
QPen _kalem(const QColor &r, qreal w) { return QPen(r, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }
} // namespace

void oynat(QPainter &p, const QRectF &a, const QColor &r) {
  QPainterPath y;
  y.moveTo(a.left() + a.width() * 0.28, a.top() + a.height() * 0.18);
  y.lineTo(a.left() + a.width() * 0.82, a.center().y());
  y.lineTo(a.left() + a.width() * 0.28, a.bottom() - a.height() * 0.18);
  y.closeSubpath();
  p.fillPath(y, r);
}

void duraklat(QPainter &p, const QRectF &a, const QColor &r) {
  const qreal w = a.width() * 0.18;
  p.fillRect(QRectF(a.left() + a.width() * 0.26, a.top() + a.height() * 0.2, w, a.height() * 0.6), r);
  p.fillRect(QRectF(a.right() - a.width() * 0.26 - w, a.top() + a.height() * 0.2, w, a.height() * 0.6), r);
}

void dondur(QPainter &p, const QRectF &a, const QColor &r) {
  p.setPen(_kalem(r, std::max<qreal>(1.5, a.width() / 10)));
  const QRectF c = a.adjusted(a.width() * 0.2, a.height() * 0.2, -a.width() * 0.2, -a.height() * 0.2);
  // Starts at twelve o'clock and runs 270 degrees clockwise (negative spans do), which leaves the
  // upper left quarter open beside the arrowhead.
  p.drawArc(c, 90 * 16, -270 * 16);
  const QPointF uc(c.center().x(), c.top());
  p.drawLine(uc, uc + QPointF(-a.width() * 0.14, -a.height() * 0.1));
  p.drawLine(uc, uc + QPointF(-a.width() * 0.14, a.height() * 0.1));
}

void sirali(QPainter &p, const QRectF &a, const QColor &r) {
  p.setPen(_kalem(r, std::max<qreal>(1.5, a.width() / 10)));
  // The third line stops at 0.45 of the width instead of 0.6, to make room for the triangle beside
  // it.
  for (int i = 0; i < 3; ++i) {
    const qreal y = a.top() + a.height() * (0.25 + 0.2 * i);
    p.drawLine(QPointF(a.left() + a.width() * 0.15, y), QPointF(a.left() + a.width() * (i == 2 ? 0.45 : 0.6), y));
  }
  QPainterPath u;
  u.moveTo(a.left() + a.width() * 0.6, a.top() + a.height() * 0.6);
  u.lineTo(a.right() - a.width() * 0.1, a.top() + a.height() * 0.72);
  u.lineTo(a.left() + a.width() * 0.6, a.top() + a.height() * 0.85);
  u.closeSubpath();
  p.fillPath(u, r);
}

void onceki(QPainter &p, const QRectF &a, const QColor &r) {
  p.fillRect(QRectF(a.left() + a.width() * 0.22, a.top() + a.height() * 0.22, a.width() * 0.1, a.height() * 0.56), r);
  QPainterPath y;
  y.moveTo(a.right() - a.width() * 0.22, a.top() + a.height() * 0.22);
  y.lineTo(a.left() + a.width() * 0.34, a.center().y());
  y.lineTo(a.right() - a.width() * 0.22, a.bottom() - a.height() * 0.22);
  y.closeSubpath();
  p.fillPath(y, r);
}

void sonraki(QPainter &p, const QRectF &a, const QColor &r) {
  p.fillRect(QRectF(a.right() - a.width() * 0.32, a.top() + a.height() * 0.22, a.width() * 0.1, a.height() * 0.56), r);
  QPainterPath y;
  y.moveTo(a.left() + a.width() * 0.22, a.top() + a.height() * 0.22);
  y.lineTo(a.right() - a.width() * 0.34, a.center().y());
  y.lineTo(a.left() + a.width() * 0.22, a.bottom() - a.height() * 0.22);
  y.closeSubpath();
  p.fillPath(y, r);
}

namespace {
void _on(QPainter &p, const QRectF &a, const QColor &r, bool ileri) {
  p.setPen(_kalem(r, std::max<qreal>(1.5, a.width() / 14)));
  const QRectF c = a.adjusted(a.width() * 0.14, a.height() * 0.14, -a.width() * 0.14, -a.height() * 0.14);
  // The two forms mirror each other: forward leaves the gap from 0 to 60 degrees, at the upper
  // right, and back leaves it from 120 to 180, at the upper left.
  p.drawArc(c, ileri ? 60 * 16 : 120 * 16, ileri ? 300 * 16 : -300 * 16);
  QFont f = p.font();
  f.setPixelSize(std::max(8, int(a.height() * 0.32)));
  f.setBold(true);
  p.setFont(f);
  p.drawText(a, Qt::AlignCenter, QStringLiteral("10"));
}
} // namespace

void geri10(QPainter &p, const QRectF &a, const QColor &r) { _on(p, a, r, false); }
void ileri10(QPainter &p, const QRectF &a, const QColor &r) { _on(p, a, r, true); }

namespace {
// A rounded frame with two letters, the quality icons.
void _kaliteYazisi(QPainter &p, const QRectF &a, const QColor &r, const QString &metin) {
  // Pen, brush and font are all changed below, so the caller's painter state is kept and put back.
  p.save();
  const QRectF k = a.adjusted(0, a.height() * 0.18, 0, -a.height() * 0.18);
  p.setPen(QPen(r, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(k, 2.5, 2.5);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(qMax(6, int(k.height() * 0.72)));
  p.setFont(f);
  p.drawText(k, Qt::AlignCenter, metin);
  p.restore();
}
} // namespace

void sd(QPainter &p, const QRectF &a, const QColor &r) { _kaliteYazisi(p, a, r, QStringLiteral("SD")); }
void hd(QPainter &p, const QRectF &a, const QColor &r) { _kaliteYazisi(p, a, r, QStringLiteral("HD")); }

} // namespace video_simgeleri

// ---- Pill ----

KontrolHap::KontrolHap(Cizici cizici, QWidget *ust) : QWidget(ust), cizici_(std::move(cizici)) {
  setFixedSize(32, 32);
  setCursor(Qt::PointingHandCursor);
}

void KontrolHap::aktifAyarla(bool aktif) {
  // Repaints only on a real change, as tazele sets the flag again on every refresh.
  if (std::exchange(aktif_, aktif) != aktif)
    update();
}

// Drawing functions cannot be compared, so this repaints even when the same icon is set again.
void KontrolHap::ciziciAyarla(Cizici c) {
  cizici_ = std::move(c);
  update();
}

void KontrolHap::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const RenkSemasi &r = widgets::tema().renkler;
  // Falls back to the plain surface colour when the theme gives no valid raised one.
  const QColor zemin = r.surfaceContainerHigh.isValid() ? r.surfaceContainerHigh : r.surface;
  p.setPen(Qt::NoPen);
  p.setBrush(zemin);
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  if (cizici_)
    cizici_(p, QRectF(7, 7, 18, 18), aktif_ ? r.primary : r.onSurface);
}

void KontrolHap::mouseReleaseEvent(QMouseEvent *olay) {
  // Only a left release inside the button counts, so a press can be called off by dragging away.
  if (olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint()))
    emit tiklandi();
  olay->accept();
}

// ---- Progress bar ----

VideoIlerlemeCubugu::VideoIlerlemeCubugu(QWidget *ust) : QWidget(ust) { setFixedHeight(44); }

void VideoIlerlemeCubugu::oturumAyarla(VideoOturumu *o) {
  // Drops the previous session's connection first; otherwise its position changes would go on
  // repainting this bar. A null session leaves the bar blank.
  disconnect(bag_);
  oturum_ = o;
  if (o)
    bag_ = connect(&o->pozisyon(), &VideoPozisyon::degisti, this, qOverload<>(&QWidget::update));
  update();
}

// The line is inset 24 px on both sides. Its width never falls below 1, because git divides by it.
QRectF VideoIlerlemeCubugu::iz() const { return QRectF(24, height() - 14, std::max(1, width() - 48), 2); }

void VideoIlerlemeCubugu::paintEvent(QPaintEvent *) {
  if (!oturum_)
    return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const RenkSemasi &r = widgets::tema().renkler;
  // At least one second, so that an unknown duration of 0 does not divide by zero below. The
  // right-hand label still shows the duration as the session reports it.
  const qint64 sure = std::max<qint64>(1000, oturum_->durum().sureUs());
  const qint64 konum = std::clamp<qint64>(oturum_->pozisyon().konumUs(), 0, sure);
  // The buffer is counted from the current position: in a 60 s video at 20 s with 15 s buffered,
  // this part ends at 35 s, or 0.58 of the line.
  const qint64 tampon = std::clamp<qint64>(oturum_->pozisyon().tamponUs() + konum, 0, sure);
  // Time labels: white 12 semi-bold on black at 50 %, radius 10.
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  auto etiket = [&](const QString &m, bool sag) {
    const QSizeF b = QFontMetricsF(f).size(Qt::TextSingleLine, m) + QSizeF(14, 4);
    const QRectF k(sag ? width() - 24 - b.width() : 24, 2, b.width(), b.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawRoundedRect(k, 10, 10);
    p.setPen(Qt::white);
    p.drawText(k, Qt::AlignCenter, m);
  };
  etiket(videoSureMetni(konum), false);
  etiket(videoSureMetni(oturum_->durum().sureUs()), true);
  const QRectF t = iz();
  auto parca = [&](qreal bas, qreal son, QColor c) {
    p.fillRect(QRectF(t.left() + t.width() * bas, t.top(), t.width() * (son - bas), t.height()), c);
  };
  QColor kalan = r.onSurface, tamponR = r.onSurface;
  kalan.setAlphaF(0.18);
  tamponR.setAlphaF(0.45);
  const qreal o = double(konum) / double(sure), ob = double(tampon) / double(sure);
  // The parts overlap from the left edge, so the order matters: whole line, then buffered, then
  // played on top.
  parca(0, 1, kalan);
  parca(0, ob, tamponR);
  parca(0, o, r.primary);
  p.setPen(Qt::NoPen);
  p.setBrush(r.primary);
  p.drawEllipse(QPointF(t.left() + t.width() * o, t.center().y()), surukleniyor_ ? 6 : 5, surukleniyor_ ? 6 : 5);
}

// Turns a widget x into a seek. At 400 px wide the line is 352 px long, so x = 200 is (200 - 24) /
// 352 = 0.5, which in a 180 s video seeks to 90,000,000 µs.
void VideoIlerlemeCubugu::git(qreal x) {
  if (!oturum_)
    return;
  const QRectF t = iz();
  const qint64 sure = std::max<qint64>(1000, oturum_->durum().sureUs());
  // A drag goes on outside the widget, so x may lie beyond either end of the line; the clamp holds
  // the seek at the start or the end.
  const qreal o = std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
  // Whole milliseconds, as the bar counts them.
  oturum_->motor().git(std::llround(o * double(sure) / 1000.0) * 1000);
}

void VideoIlerlemeCubugu::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton || !oturum_)
    return;
  surukleniyor_ = true;
  // Sent before the first seek, so that listeners know about the drag before the position jumps.
  // The press itself already seeks, so a plain click works without any movement.
  emit suruklemeBasladi();
  git(olay->position().x());
  olay->accept();
}

void VideoIlerlemeCubugu::mouseMoveEvent(QMouseEvent *olay) {
  // Seeks on every move, not just at the end, so the picture follows the drag.
  if (surukleniyor_)
    git(olay->position().x());
  olay->accept();
}

void VideoIlerlemeCubugu::mouseReleaseEvent(QMouseEvent *olay) {
  // Clears the flag and tests it in one step: a release without a drag emits nothing, so each
  // suruklemeBitti follows a suruklemeBasladi.
  if (!std::exchange(surukleniyor_, false))
    return;
  git(olay->position().x());
  // Needed for the handle, which shrinks from radius 6 back to 5 even if the position does not
  // change.
  update();
  emit suruklemeBitti();
  olay->accept();
}

// ---- The controls ----

VideoKontrolleri::VideoKontrolleri(VideoKontrolBaglantilari b, QWidget *ebeveyn)
    : QObject(ebeveyn), b_(std::move(b)), ebeveyn_(ebeveyn) {}

// Both widgets belong to ebeveyn_, not to this object, so they would stay on the page if they were
// not deleted here.
VideoKontrolleri::~VideoKontrolleri() {
  delete cubuk_.data();
  delete haplar_.data();
}

// Rebuilds all the controls when the orientation changes and does nothing otherwise. A rebuild is
// needed because the layout differs and the volume button takes its pop-up side only at
// construction. Deleting haplar_ takes the old buttons with it, and the volume button's destructor
// closes an open pop-up.
void VideoKontrolleri::kur(bool yatay) {
  if (yatay_ == yatay)
    return;
  yatay_ = yatay;
  delete cubuk_.data();
  delete haplar_.data();
  cubuk_ = new VideoIlerlemeCubugu(ebeveyn_);
  cubuk_->setObjectName(QStringLiteral("videoIlerleme"));
  cubuk_->oturumAyarla(oturum_);
  connect(cubuk_, &VideoIlerlemeCubugu::suruklemeBasladi, this, [this] { b_.gizlemeyiDurdur(); });
  // After a drag the hiding is started again only if the session means to play, so controls over a
  // paused video stay.
  connect(cubuk_, &VideoIlerlemeCubugu::suruklemeBitti, this, [this] {
    if (oturum_ && oturum_->oynatmaNiyeti())
      b_.gizlemeyiBaslat();
  });
  haplar_ = new QWidget(ebeveyn_);
  haplar_->setObjectName(QStringLiteral("videoHaplari"));
  oynat_ = new KontrolHap(video_simgeleri::oynat, haplar_);
  oynat_->setObjectName(QStringLiteral("videoOynatHap"));
  connect(oynat_, &KontrolHap::tiklandi, this, [this] {
    if (!oturum_)
      return;
    oturum_->oynatDuraklat();
    b_.gizlemeyiBaslat();
    // Switches the icon at once instead of waiting for the session's change signal.
    tazele();
  });
  // The slider reports to the owner through sesDegisti, and tazele reads the level back through
  // sesSeviyesi. The owner must therefore store the new level, or the next refresh puts the old
  // one back.
  ses_ = new SesSeviyesiPopupButonu(
      b_.sesSeviyesi(), [this](double v) { b_.sesDegisti(v); }, widgets::tema().renkler.primary, 40,
      yatay ? PopupYonu::saga : PopupYonu::yukari, haplar_);
  ses_->setObjectName(QStringLiteral("videoSesDugmesi"));
  dondur_ = new KontrolHap(video_simgeleri::dondur, haplar_);
  dondur_->setObjectName(QStringLiteral("videoDondurHap"));
  connect(dondur_, &KontrolHap::tiklandi, this, [this] {
    b_.dondur();
    b_.gizlemeyiBaslat();
  });
  otomatik_ = new KontrolHap(video_simgeleri::sirali, haplar_);
  otomatik_->setObjectName(QStringLiteral("videoOtomatikHap"));
  // The tap only tells the owner; whether the button is lit is read back from b_ in tazele. The
  // full-screen button works the same way.
  connect(otomatik_, &KontrolHap::tiklandi, this, [this] { b_.otomatikDegistir(); });
  tamEkran_ = new KontrolHap([](QPainter &p, const QRectF &a, const QColor &r) { simgeCiz(p, Simge::tamEkran, a, r); },
                             haplar_);
  tamEkran_->setObjectName(QStringLiteral("videoTamEkranHap"));
  connect(tamEkran_, &KontrolHap::tiklandi, this, [this] { b_.tamEkranDegistir(); });
  sdHd_ = new KontrolHap(video_simgeleri::sd, haplar_);
  sdHd_->setObjectName(QStringLiteral("videoSdHdHap"));
  connect(sdHd_, &KontrolHap::tiklandi, this, [this] {
    // hdDegistir, hd and geri may be left empty and are tested before use. The other callbacks are
    // called without a test, so the owner has to supply them.
    if (b_.hdDegistir)
      b_.hdDegistir();
  });
  if (yatay) {
    auto *k = new QVBoxLayout(haplar_);
    k->setContentsMargins(12, 8, 12, 12);
    geri_ =
        new KontrolHap([](QPainter &p, const QRectF &a, const QColor &r) { simgeCiz(p, Simge::solOk, a, r); }, haplar_);
    geri_->setFixedSize(40, 40);
    connect(geri_, &KontrolHap::tiklandi, this, [this] {
      if (b_.geri)
        b_.geri();
    });
    k->addWidget(geri_, 0, Qt::AlignHCenter);
    for (QWidget *w : {static_cast<QWidget *>(oynat_), static_cast<QWidget *>(ses_), static_cast<QWidget *>(dondur_),
                       static_cast<QWidget *>(otomatik_), static_cast<QWidget *>(tamEkran_),
                       static_cast<QWidget *>(sdHd_)}) {
      // A stretch before each button and one after the last spread them evenly over the height
      // below the back button.
      k->addStretch(1);
      k->addWidget(w, 0, Qt::AlignHCenter);
    }
    k->addStretch(1);
  } else {
    // The back button exists only in the column form; the old one was deleted along with haplar_,
    // so the pointer must not be kept.
    geri_ = nullptr;
    auto *s = new QHBoxLayout(haplar_);
    s->setContentsMargins(10, 0, 4, 6);
    s->addStretch(1);
    s->addWidget(oynat_);
    s->addStretch(1);
    s->addWidget(ses_);
    s->addStretch(1);
    s->addWidget(dondur_);
    // The last four buttons keep fixed 8 px gaps, while the stretches around play and volume take
    // up the spare width.
    s->addSpacing(8);
    s->addWidget(otomatik_);
    s->addSpacing(8);
    s->addWidget(tamEkran_);
    s->addSpacing(8);
    s->addWidget(sdHd_);
  }
  tazele();
}

VideoOturumu *VideoKontrolleri::oturum() const { return oturum_; }

void VideoKontrolleri::oturumAyarla(VideoOturumu *o) {
  if (oturum_ == o)
    return;
  // Without this the old session would go on triggering tazele after the switch.
  disconnect(durumBag_);
  oturum_ = o;
  if (o)
    durumBag_ = connect(&o->durum(), &VideoDurum::degisti, this, &VideoKontrolleri::tazele);
  if (cubuk_)
    cubuk_->oturumAyarla(o);
  tazele();
}

void VideoKontrolleri::tazele() {
  // A session can be set before yerlestir has built anything; there is nothing to refresh then,
  // and kur calls this again when it is done.
  if (!oynat_)
    return;
  const bool oynuyor = oturum_ && oturum_->durum().oynuyor();
  oynat_->ciziciAyarla(oynuyor ? video_simgeleri::duraklat : video_simgeleri::oynat);
  otomatik_->aktifAyarla(b_.otomatikSonraki());
  tamEkran_->aktifAyarla(b_.tamEkran());
  // Does not echo back to sesDegisti, since the button blocks the slider's signal while it sets
  // the value.
  ses_->degerAyarla(b_.sesSeviyesi());
  // The pill shows what a tap switches to; lit while SD plays.
  const std::optional<bool> hd = b_.hd ? b_.hd() : std::nullopt;
  // No value, also when the hd callback is empty, means there is no quality to choose, so the
  // button disappears.
  sdHd_->setVisible(hd.has_value());
  if (hd) {
    sdHd_->ciziciAyarla(*hd ? video_simgeleri::sd : video_simgeleri::hd);
    sdHd_->aktifAyarla(!*hd);
  }
}

void VideoKontrolleri::yerlestir(bool gorunur, QRect alan, bool yatay, int seritPayi) {
  // Hidden controls are kept for the next time, and none are built before there is a session to
  // control. Hiding haplar_ also hides the volume button, which then hides its open panel.
  if (!gorunur || !oturum_) {
    if (cubuk_)
      cubuk_->hide();
    if (haplar_)
      haplar_->hide();
    return;
  }
  // Has to run before the geometry below, since it may replace both widgets.
  kur(yatay);
  if (yatay) {
    haplar_->setGeometry(alan.left(), alan.top(), 64, alan.height());
    // The viewer's background at 92 %.
    haplar_->setAutoFillBackground(true);
    QPalette p = haplar_->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0, 235));
    haplar_->setPalette(p);
    // The bar starts right of the 64 px column and leaves the same width free on the other side.
    // In an 800 by 400 area at the origin with seritPayi 0 it lies at (64, 355) and is 672 px
    // wide.
    cubuk_->setGeometry(alan.left() + 64, alan.bottom() - seritPayi - 44, alan.width() - 128, 44);
  } else {
    const int satir = 46;
    // The button row sits above the reserved seritPayi and the bar directly on top of the row: in
    // a 400 by 800 area with seritPayi 0 the row starts at y = 753 and the bar at 709.
    haplar_->setGeometry(alan.left(), alan.bottom() - seritPayi - satir, alan.width(), satir);
    cubuk_->setGeometry(alan.left(), haplar_->y() - 44, alan.width(), 44);
  }
  cubuk_->show();
  haplar_->show();
  // Raised on every call so that siblings added to the page or raised since then do not cover the
  // controls.
  cubuk_->raise();
  haplar_->raise();
  tazele();
}

} // namespace kavilo
