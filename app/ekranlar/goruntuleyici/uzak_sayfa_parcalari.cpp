/*
 * Supplies the widgets and drawing shared by remote pages: a page that lays out its parts, a
 * loading ring, an error card, clickable pieces, a still picture and a pull gesture. Most of them
 * paint themselves, so the sizes in sizeHint and the offsets in paintEvent have to agree.
 * UzakSayfa keeps a placing function beside each part and runs them all again on every resize.
 * CekYenile is no widget but an event filter that watches another widget's mouse.
 */
#include "ekranlar/goruntuleyici/uzak_sayfa_parcalari.h"

#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/video/video_kontrolleri.h"

#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kavilo {

namespace {

// Replaces the colour's alpha instead of multiplying it, so a colour that was already translucent
// does not get fainter still.
QColor saydam(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

} // namespace

// ---- The page ----

UzakSayfa::UzakSayfa(QColor arka, QWidget *ust) : QWidget(ust) { arkaAyarla(arka); }

void UzakSayfa::arkaAyarla(QColor arka) {
  arka_ = arka;
  // Only a fully opaque colour may claim to paint every pixel. With a translucent one Qt must draw
  // what lies behind first, or old pixels would show through.
  setAttribute(Qt::WA_OpaquePaintEvent, arka.alpha() == 255);
  update();
}

void UzakSayfa::dolguEkle(QWidget *w) {
  // Ignores the part's own size hint and gives it the whole page.
  yerlesikEkle(w, [](QSize s, QSize) { return QRect(QPoint(), s); });
}

void UzakSayfa::ortaEkle(QWidget *w) {
  yerlesikEkle(w, [](QSize s, QSize p) {
    return QRect((s.width() - p.width()) / 2, (s.height() - p.height()) / 2, p.width(), p.height());
  });
}

// `yer` gets the page's size and the part's wanted size and returns its rectangle. The part is
// placed before it is shown, and the show is needed because setParent hides a widget. A part added
// later lies above the earlier ones.
void UzakSayfa::yerlesikEkle(QWidget *w, std::function<QRect(QSize, QSize)> yer) {
  w->setParent(this);
  parcalar_.emplace_back(w, std::move(yer));
  yerlestir();
  w->show();
}

void UzakSayfa::paintEvent(QPaintEvent *) {
  if (arka_.alpha() > 0)
    QPainter(this).fillRect(rect(), arka_);
}

void UzakSayfa::resizeEvent(QResizeEvent *) { yerlestir(); }

void UzakSayfa::yerlestir() {
  // The wanted size is at least the minimum hint but never more than the page. A centred part that
  // wants 200x96 on a 150x400 page gets 150x96 at (0, 152).
  for (auto &[w, yer] : parcalar_)
    w->setGeometry(yer(size(), w->sizeHint().expandedTo(w->minimumSizeHint()).boundedTo(size())));
}

// ---- The download indicator ----

IndirmeGostergesi::IndirmeGostergesi(QColor on, std::optional<double> pay, QWidget *ust)
    : QWidget(ust), on_(on), pay_(pay) {
  setObjectName(QStringLiteral("indirmeGostergesi"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  anim_.setStartValue(0.0);
  anim_.setEndValue(360.0);
  anim_.setDuration(1000);
  anim_.setLoopCount(-1);
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this] {
    // Repaints only while paintEvent uses the angle. With a share between 0 and 1 the arc stands
    // still, and payAyarla asks for the repaint.
    if (!pay_ || *pay_ <= 0 || *pay_ >= 1)
      update();
  });
}

void IndirmeGostergesi::payAyarla(std::optional<double> pay) {
  if (pay == pay_)
    return;
  pay_ = pay;
  update();
}

QString IndirmeGostergesi::yuzdeMetni() const {
  if (!pay_ || *pay_ <= 0)
    return {};
  // The sign goes in front, as Turkish writes it: 0.256 gives "%26". An unknown or zero share
  // gives no text.
  return QStringLiteral("%") + QString::number(std::lround(*pay_ * 100));
}

QSize IndirmeGostergesi::sizeHint() const {
  QFont f = font();
  f.setPixelSize(14);
  const QFontMetrics m(f);
  const int w = std::max(64, m.horizontalAdvance(AppL10n::t(QStringLiteral("goruntuleyici_aciliyor"))) + 8);
  // 64 for the ring, a gap of 12, then one line of text. paintEvent uses the same numbers, so
  // change them together.
  return {w, 64 + 12 + m.height()};
}

void IndirmeGostergesi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 4-wide pen reaches 2 beyond the 60-wide circle, which makes the 64 that sizeHint counts
  // on.
  const QRectF halka((width() - 64) / 2.0 + 2, 2, 60, 60);
  p.setPen(QPen(saydam(on_, 0.15), 4));
  p.drawEllipse(halka);
  p.setPen(QPen(saydam(on_, 0.7), 4, Qt::SolidLine, Qt::RoundCap));
  const double d = pay_.value_or(0);
  // Angles are in sixteenths of a degree and negative ones run clockwise. A share of 0.25 draws
  // -1440, a quarter turn from twelve o'clock. Otherwise an arc of 270 degrees turns with the
  // animation.
  if (d > 0 && d < 1)
    p.drawArc(halka, 90 * 16, -int(std::lround(d * 360 * 16)));
  else
    p.drawArc(halka, int(-anim_.currentValue().toReal() * 16), 270 * 16);
  if (const QString y = yuzdeMetni(); !y.isEmpty()) {
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(on_);
    p.drawText(halka, Qt::AlignCenter, y);
  }
  QFont f = font();
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(saydam(on_, 0.85));
  p.drawText(QRectF(0, 64 + 12, width(), height() - 76), Qt::AlignHCenter | Qt::AlignTop,
             AppL10n::t(QStringLiteral("goruntuleyici_aciliyor")));
}

// ---- The SD error card ----

SdHataKarti::SdHataKarti(QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("sdHataKarti"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(16, 14, 16, 10);
  l->setSpacing(8);
  auto *m = new QLabel(kMetin, this);
  m->setWordWrap(true);
  // Plain text, so nothing in the message is read as markup.
  m->setTextFormat(Qt::PlainText);
  m->setStyleSheet(QStringLiteral("color:white;"));
  l->addWidget(m);
  auto *satir = new QHBoxLayout;
  // The stretch takes the spare width and pushes both buttons to the right.
  satir->addStretch(1);
  tekrar_ = new QPushButton(QStringLiteral("Tekrar dene"), this);
  tekrar_->setObjectName(QStringLiteral("sdTekrarDene"));
  tekrar_->setFlat(true);
  tekrar_->setCursor(Qt::PointingHandCursor);
  tekrar_->setStyleSheet(QStringLiteral("QPushButton{color:#BBDEFB;background:transparent;border:none;padding:8px 12px;font-weight:600;}"
                                        "QPushButton:hover{background:rgba(255,255,255,20);border-radius:16px;}"));
  hd_ = new QPushButton(QStringLiteral("HD indir"), this);
  hd_->setObjectName(QStringLiteral("sdHdIndir"));
  hd_->setCursor(Qt::PointingHandCursor);
  hd_->setStyleSheet(QStringLiteral("QPushButton{color:#0D2A4A;background:#BBDEFB;border:none;border-radius:18px;"
                                    "padding:8px 16px;font-weight:600;}"
                                    "QPushButton:hover{background:#D6EAFB;}"));
  satir->addWidget(tekrar_);
  satir->addWidget(hd_);
  l->addLayout(satir);
  connect(tekrar_, &QPushButton::clicked, this, &SdHataKarti::tekrarDene);
  connect(hd_, &QPushButton::clicked, this, &SdHataKarti::hdIndir);
}

void SdHataKarti::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Black at 158 of 255, about 62 %, so the page behind stays visible around the white text.
  p.setBrush(QColor(0, 0, 0, 158));
  p.drawRoundedRect(QRectF(rect()), 18, 18);
}

// ---- The HD/SD pill ----

TiklanirParca::TiklanirParca(QWidget *ust) : QWidget(ust) { setCursor(Qt::PointingHandCursor); }

void TiklanirParca::mouseReleaseEvent(QMouseEvent *olay) {
  // The release must fall inside the piece, so pressing and then dragging off cancels the click.
  if (olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint()))
    emit tiklandi();
  olay->accept();
}

HdSdDugmesi::HdSdDugmesi(bool hd, QWidget *ust) : TiklanirParca(ust), hd_(hd) {
  setObjectName(QStringLiteral("resimHdSd"));
}

void HdSdDugmesi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 115));
  // Half the height makes the ends round, up to 20: a height of 36 gives a radius of 18, a height
  // of 60 stays at 20.
  p.drawRoundedRect(QRectF(rect()), std::min(20.0, height() / 2.0), std::min(20.0, height() / 2.0));
  const QRectF simge(10, (height() - 18) / 2.0, 18, 18);
  (hd_ ? video_simgeleri::hd : video_simgeleri::sd)(p, simge, Qt::white);
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  // The icon ends at 28, so the text starts at 34 and stops 6 before the right edge.
  p.drawText(QRectF(simge.right() + 6, 0, width() - simge.right() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
             hd_ ? QStringLiteral("HD") : QStringLiteral("SD"));
}

// ---- The retry block ----

YenidenDeneBlogu::YenidenDeneBlogu(const QString &metin, QColor on, QWidget *ust)
    : TiklanirParca(ust), metin_(metin), on_(on) {
  setObjectName(QStringLiteral("yenidenDeneBlogu"));
}

QSize YenidenDeneBlogu::sizeHint() const {
  QFont f = font();
  f.setPixelSize(14);
  const QFontMetrics m(f);
  // Margin 12, icon 20, gap 8, text, margin 12. paintEvent draws the text from 40 with a width of
  // width() - 52, which leaves exactly the text's width.
  return {12 + 20 + 8 + m.horizontalAdvance(metin_) + 12, 12 + std::max(20, m.height()) + 12};
}

void YenidenDeneBlogu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor renk = saydam(on_, 0.85);
  simgeCiz(p, Simge::yenile, QRectF(12, (height() - 20) / 2.0, 20, 20), renk);
  QFont f = font();
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(renk);
  p.drawText(QRectF(40, 0, width() - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, metin_);
}

// ---- A plain picture ----

DuzResim::DuzResim(const QString &yol, bool doldur, bool bulanik, QWidget *ust) : QWidget(ust), doldur_(doldur) {
  // Clicks go through to whatever lies beneath the picture.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!yol.isEmpty()) {
    QImageReader r(yol);
    r.setAutoTransform(true);
    // A thumbnail or the SD copy: small files, but never decoded above 2048 px here.
    if (const QSize b = r.size(); b.isValid() && std::max(b.width(), b.height()) > 2048)
      r.setScaledSize(b.scaled(2048, 2048, Qt::KeepAspectRatio));
    // Read on the calling thread, inside the constructor, which is why the size is capped above. A
    // file that cannot be read leaves resim_ null, and then nothing is blurred or painted.
    resim_ = r.read();
  }
  if (bulanik && !resim_.isNull()) {
    auto *e = new QGraphicsBlurEffect(this);
    e->setBlurRadius(6); // about a Gaussian sigma of 2.5
    setGraphicsEffect(e);
  }
}

void DuzResim::paintEvent(QPaintEvent *) {
  if (resim_.isNull())
    return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // A 400x300 picture in a 200x200 widget becomes 200x150 when fitted. With doldur_ it becomes
  // about 267x200, starts at about -33, and the widget's edges cut off the sides.
  const QSizeF k = QSizeF(resim_.size()).scaled(QSizeF(size()), doldur_ ? Qt::KeepAspectRatioByExpanding
                                                                         : Qt::KeepAspectRatio);
  p.drawImage(QRectF(QPointF((width() - k.width()) / 2, (height() - k.height()) / 2), k), resim_);
}

// ---- Pull-to-refresh ----

CekYenile::CekYenile(QWidget *hedef, QColor renk, std::function<bool()> kilitli, std::function<void()> yenile)
    : QObject(hedef), hedef_(hedef), halka_(new IlerlemeHalkasi(28, 2.5, renk, hedef)), kilitli_(std::move(kilitli)),
      yenile_(std::move(yenile)) {
  halka_->setObjectName(QStringLiteral("cekYenileHalkasi"));
  halka_->hide();
  // This object and its ring are both children of `hedef`, so they go with the widget they watch.
  hedef->installEventFilter(this);
}

bool CekYenile::eventFilter(QObject *, QEvent *olay) {
  const auto yer = [this](qreal y) { halka_->move((hedef_->width() - halka_->width()) / 2, int(y)); };
  switch (olay->type()) {
  case QEvent::MouseButtonPress: {
    auto *m = static_cast<QMouseEvent *>(olay);
    // No pull begins while a refresh runs or kilitli_ says no; without a stored press point the
    // moves and the release below do nothing.
    if (m->button() == Qt::LeftButton && !yenileniyor_ && !(kilitli_ && kilitli_()))
      bas_ = m->position();
    break;
  }
  case QEvent::MouseMove: {
    if (!bas_)
      break;
    // The lock can also come on in the middle of a drag, and then the pull is dropped.
    if (kilitli_ && kilitli_()) {
      bas_.reset();
      halka_->hide();
      break;
    }
    const QPointF d = static_cast<QMouseEvent *>(olay)->position() - *bas_;
    // Counts only a drag that goes down and is clearly steeper than sideways: 20 across and 40
    // down counts as 40, as 40 > 30, while 30 across and 40 down counts as 0, as 40 < 45.
    cekilen_ = d.y() > 0 && d.y() > 1.5 * std::abs(d.x()) ? d.y() : 0;
    halka_->setVisible(cekilen_ > 8);
    // The ring's centre follows at half the finger's speed and stops at 60: a pull of 100 puts it
    // at 50.
    yer(std::min(cekilen_ / 2, 60.0) - halka_->height() / 2.0);
    halka_->raise();
    break;
  }
  case QEvent::MouseButtonRelease: {
    // Takes the press point and clears it in one step, so each press is answered by one release at
    // most.
    if (!std::exchange(bas_, std::nullopt))
      break;
    if (cekilen_ >= kEsik && yenile_) {
      // The mark and the ring are in place before yenile_ is called, so a new press during the
      // refresh cannot start a second one.
      yenileniyor_ = true;
      yer(24);
      halka_->show();
      halka_->raise();
      yenile_();
    } else {
      halka_->hide();
    }
    cekilen_ = 0;
    break;
  }
  default:
    break;
  }
  // Events are only watched, never swallowed, so the target still handles its own clicks and
  // drags.
  return false;
}

// ---- A cloud with an arrow ----

void buluttanIndirCiz(QPainter &p, const QRectF &a, const QColor &renk) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = std::min(a.width(), a.height());
  const QPointF o = a.center() - QPointF(s / 2, s / 2);
  // Maps the unit square onto the largest square centred in the area. For an area of 40x30 at the
  // origin `s` is 30 and the drawing starts at (5, 0).
  auto n = [&](qreal x, qreal y) { return o + QPointF(x * s, y * s); };
  QPainterPath bulut;
  bulut.moveTo(n(0.28, 0.74));
  // A negative sweep runs clockwise, so the three arcs trace the left, top and right bulges in
  // turn. arcTo joins each to the last with a line, and closing the path draws the flat base.
  bulut.arcTo(QRectF(n(0.06, 0.42), QSizeF(0.36 * s, 0.32 * s)), 270, -180);
  bulut.arcTo(QRectF(n(0.24, 0.2), QSizeF(0.46 * s, 0.44 * s)), 160, -150);
  bulut.arcTo(QRectF(n(0.6, 0.4), QSizeF(0.34 * s, 0.34 * s)), 90, -180);
  bulut.closeSubpath();
  // The line grows with the icon but never gets thinner than 1.5: a size of 48 gives 3, a size of
  // 20 stays at 1.5.
  p.setPen(QPen(renk, std::max(1.5, s / 16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(bulut);
  // The shaft begins inside the cloud and crosses its base at 0.74, and both strokes of the head
  // meet at its lower end.
  p.drawLine(n(0.5, 0.44), n(0.5, 0.86));
  p.drawLine(n(0.38, 0.74), n(0.5, 0.86));
  p.drawLine(n(0.62, 0.74), n(0.5, 0.86));
  p.restore();
}

} // namespace kavilo
