/*
 * Builds one directory row and keeps it cheap to reuse. The constructor makes the labels, the
 * badge and, except for a group, the button; later calls compare new values with the last ones and
 * touch the widgets only on a difference. Painting blits a frame from a small cache that the rows
 * share. A left press starts a timer, and whether it is still running at release decides between a
 * tap and a long press. Before a row serves another entry, havuzaGir drops its callbacks and
 * baskaGirdiyeHazirla its memory of what it showed.
 */
#include "ekranlar/cihazlar/rehber_satiri.h"

#include "cekirdek/saat.h"
#include "ekranlar/anasayfa/anasayfa_ekrani.h"
#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"
#include "l10n/app_l10n.h"
#include "widgets/avatar_gorseli.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kavilo {

// The header's extern declaration gives this const external linkage; a const at namespace scope
// would otherwise be private to this file and the directory's other code could not link to it.
const QColor kGriMavi(0x60, 0x7D, 0x8B);

namespace {

const QColor kYesil(0x2E, 0x7D, 0x32);

// Mixes channel by channel in a straight line: t = 0 gives a, t = 1 gives b. A red of 96 mixed
// 0.12 towards white becomes 96 + 159 * 0.12, about 115. The alpha of both inputs is dropped and
// the result is opaque.
QColor _karistir(const QColor &a, const QColor &b, qreal t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Text in white, through the palette (a style sheet per label costs a style of its own).
void _beyazYazi(QLabel *l) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Text, Qt::white);
  l->setPalette(p);
}

// A label on a rounded fill of its own colour (the unread badge, a row's symbol).
class ZeminliEtiket final : public QLabel {
public:
  ZeminliEtiket(QColor zemin, qreal yaricap, QWidget *ust) : QLabel(ust), zemin_(zemin), yaricap_(yaricap) {}

protected:
  // The fill is painted first and the label's text over it. The inner block ends this painter
  // before QLabel opens its own, because a widget can have only one active painter at a time.
  void paintEvent(QPaintEvent *e) override {
    {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(zemin_);
      // Half the shorter side caps the radius: a 46 px square with radius 23 comes out as a
      // circle, and a lower label gets round ends instead of a distorted corner.
      const qreal r = std::min({yaricap_, width() / 2.0, height() / 2.0});
      p.drawRoundedRect(QRectF(rect()), r, r);
    }
    QLabel::paintEvent(e);
  }

private:
  QColor zemin_;
  qreal yaricap_;
};

// A row's rounded frame, drawn once per size and colour: a network row's green border on
// the base colour, else a gradient of the state colour. The rows blit it (an antialiased
// gradient fill per row and paint costs far more, and the raster engine spreads large
// fills over the shared worker threads, which waits for them when they are busy).
QPixmap _satirZemini(QSize boyut, qreal dpr, bool lan, const QColor &renk, const QColor &taban) {
  // All that changes the pixels must be in this key; a value used below but left out of it would
  // make rows show a frame drawn for another look.
  struct Anahtar {
    QSize boyut;
    qreal dpr;
    bool lan;
    QRgb renk, taban;
    bool operator==(const Anahtar &) const = default;
  };
  // Shared without a lock, which holds because widgets paint on the UI thread only.
  static std::vector<std::pair<Anahtar, QPixmap>> onbellek;
  // An invalid base colour counts as 0, so gradient rows, which pass none, differ only by size,
  // pixel ratio and state colour.
  const Anahtar a{boyut, dpr, lan, renk.rgba(), taban.isValid() ? taban.rgba() : 0};
  for (const auto &[k, pm] : onbellek)
    if (k == a)
      return pm;
  // The image is sized in device pixels: a 300 x 64 row at ratio 2 takes 600 x 128. With the ratio
  // set on it, the drawing below still uses the row's own coordinates.
  QImage resim((QSizeF(boyut) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  resim.setDevicePixelRatio(dpr);
  resim.fill(Qt::transparent);
  {
    QPainter p(&resim);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame is drawn 1 px inside the edge, so that a 2 px pen, centred on the path, just
    // reaches the border and is not cut off.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(boyut)).adjusted(1, 1, -1, -1);
    QPainterPath yol;
    yol.addRoundedRect(r, 14, 14);
    if (lan) {
      p.setPen(QPen(renk, 2));
      p.setBrush(taban);
    } else {
      QLinearGradient g(r.topLeft(), r.bottomRight());
      g.setColorAt(0, _karistir(renk, Qt::white, 0.12));
      g.setColorAt(1, _karistir(renk, Qt::black, 0.28));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
    }
    p.drawPath(yol);
  }
  // A few sizes (the width follows the window) times the state colours.
  if (onbellek.size() >= 24)
    onbellek.erase(onbellek.begin());
  // With 24 entries held, the one inserted first has just gone, however recently it was used, so
  // the cache never grows past 24. Callers get a QPixmap by value, which shares its data and
  // survives a later removal.
  onbellek.emplace_back(a, QPixmap::fromImage(std::move(resim)));
  return onbellek.back().second;
}

} // namespace

// Plain text keeps a name that contains markup from being rendered as such. Scaling works on the
// point size, so the inherited font must be one set in points.
QLabel *_etiket(QWidget *ust, bool kalin, qreal olcek) {
  auto *l = new QLabel(ust);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setBold(kalin);
  if (olcek != 1.0)
    f.setPointSizeF(f.pointSizeF() * olcek);
  l->setFont(f);
  return l;
}

RehberSatiri::RehberSatiri(Tur tur, QWidget *ust) : QWidget(ust), tur_(tur), basili_(saat().zamanlayiciYap()) {
  setMinimumHeight(64);
  setAttribute(Qt::WA_Hover);
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(12, 8, 12, 8);
  h->setSpacing(10);
  // An empty place at the left edge: avatar and simge fill it later, and the texts keep their
  // position in the row.
  avatarYeri_ = new QHBoxLayout;
  avatarYeri_->setContentsMargins(0, 0, 0, 0);
  h->addLayout(avatarYeri_);
  auto *v = new QVBoxLayout;
  v->setSpacing(2);
  baslik_ = _etiket(this, true);
  baslik_->setObjectName(QStringLiteral("baslik"));
  alt_ = _etiket(this, false, 0.9);
  alt_->setObjectName(QStringLiteral("alt"));
  v->addWidget(baslik_);
  v->addWidget(alt_);
  h->addLayout(v, 1);
  sag_ = _etiket(this, false, 0.9);
  sag_->setObjectName(QStringLiteral("sag"));
  h->addWidget(sag_);
  // White text on the state colour's gradient; a network row keeps the palette's.
  if (tur != Tur::lan)
    for (QLabel *l : {baslik_, alt_, sag_})
      _beyazYazi(l);
  rozet_ = new ZeminliEtiket(QColor(0xD3, 0x2F, 0x2F), 12, this);
  rozet_->setObjectName(QStringLiteral("rozet"));
  rozet_->setAlignment(Qt::AlignCenter);
  rozet_->setMinimumSize(24, 24);
  rozet_->setContentsMargins(4, 0, 4, 0);
  QFont rf = rozet_->font();
  rf.setBold(true);
  rf.setPointSizeF(11);
  rozet_->setFont(rf);
  _beyazYazi(rozet_);
  rozet_->hide();
  // A group row has no button, so dugme_ stays null there and must be tested. A paired row gets
  // one that starts hidden.
  if (tur != Tur::grup) {
    dugme_ = new QPushButton(AppL10n::t(QStringLiteral("cihazlar_eslestir")), this);
    dugme_->setObjectName(QStringLiteral("eslestir"));
    dugme_->setVisible(tur != Tur::eslesmis);
    h->addWidget(dugme_);
  }
  if (tur_ != Tur::lan)
    setCursor(Qt::PointingHandCursor);
}

RehberSatiri::~RehberSatiri() = default;

void RehberSatiri::metinler(const QString &baslik, const QString &alt, const QString &sag, int okunmamis) {
  // Without metinlerVar_, a first call with empty texts and no unread count would match the
  // initial values and leave the empty labels visible.
  if (metinlerVar_ && baslik == sonBaslik_ && alt == sonAlt_ && sag == sonSag_ && okunmamis == sonOkunmamis_)
    return;
  metinlerVar_ = true;
  sonBaslik_ = baslik;
  sonAlt_ = alt;
  sonSag_ = sag;
  sonOkunmamis_ = okunmamis;
  baslik_->setText(tekSatir(baslik));
  baslik_->setAccessibleName(baslik_->text());
  setAccessibleName(baslik_->text());
  alt_->setText(tekSatir(alt));
  alt_->setVisible(!alt.isEmpty());
  sag_->setText(sag);
  sag_->setVisible(!sag.isEmpty());
  rozet_->setText(rozetMetni(okunmamis));
  rozet_->setVisible(okunmamis > 0);
}

void RehberSatiri::avatar(const QString &yol, const QString &ad) {
  // The QPointer is null until the first call. Another path or name replaces the whole widget, and
  // deleting the old one also takes it out of the layout.
  if (avatar_ && yol == avatarYolu_ && ad == avatarAdi_)
    return;
  delete avatar_;
  avatarYolu_ = yol;
  avatarAdi_ = ad;
  avatar_ = new AvatarGorseli(yol, ad, 46, this);
  avatarYeri_->addWidget(avatar_);
}

void RehberSatiri::simge(const QString &metin) {
  if (!simge_) {
    simge_ = new ZeminliEtiket(QColor(255, 255, 255, 178), 23, this);
    simge_->setTextFormat(Qt::PlainText);
    QFont f = simge_->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    simge_->setFont(f);
    simge_->setFixedSize(46, 46);
    simge_->setAlignment(Qt::AlignCenter);
    avatarYeri_->addWidget(simge_);
  }
  simge_->setText(metin);
}

void RehberSatiri::havuzaGir() {
  hide();
  setObjectName(QString());
  if (dugme_ && tur_ == Tur::lan)
    dugme_->setObjectName(QString()); // it carries the device's id
  // The QPointer clears itself when the watch is deleted, so calling this again deletes nothing.
  delete ozet.data();
  basili_->durdur();
  // Emptying the callbacks also releases what they captured, and a press that still arrives finds
  // nothing to call.
  dokununca = {};
  menude = {};
}

void RehberSatiri::baskaGirdiyeHazirla() {
  sonCihaz.reset();
  gorunum_.clear();
  sag_->clear();
}

void RehberSatiri::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (tur_ == Tur::lan) {
    p.drawPixmap(0, 0, _satirZemini(size(), devicePixelRatioF(), true, kYesil, palette().base().color()));
    return;
  }
  const QColor c = renk ? renk() : kGriMavi;
  // Remembered for renkTazele, which compares it with the colour that renk gives later.
  boyananRenk_ = c;
  p.drawPixmap(0, 0, _satirZemini(size(), devicePixelRatioF(), false, c, QColor()));
}

void RehberSatiri::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || tur_ == Tur::lan)
    return QWidget::mousePressEvent(e);
  uzun_ = false;
  // The long press fires while the button is still down; uzun_ then tells the release that this
  // press is used up.
  basili_->baslat(anasayfa::kBasiliTutmaMs, false, [this] {
    uzun_ = true;
    if (menude)
      menude();
  });
}

void RehberSatiri::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || tur_ == Tur::lan)
    return QWidget::mouseReleaseEvent(e);
  // Read before the stop, which would end the running state. A tap needs a press that began here,
  // was neither held long enough nor stopped by the context menu, and ends inside the row.
  const bool tutuluyordu = basili_->aktifMi();
  basili_->durdur();
  if (tutuluyordu && !uzun_ && rect().contains(e->position().toPoint()) && dokununca)
    dokununca();
}

void RehberSatiri::contextMenuEvent(QContextMenuEvent *e) {
  e->accept();
  // Stopping the timer keeps a left press that is still held from opening the menu a second time.
  basili_->durdur();
  if (menude && tur_ != Tur::lan)
    menude();
}

bool RehberSatiri::renkTazele() {
  // The test for an empty renk must come before the call. A row not painted yet has no valid
  // colour and needs no repaint, as its first paint reads the current one.
  if (tur_ == Tur::lan || !renk || !boyananRenk_.isValid() || renk() == boyananRenk_)
    return false;
  update();
  return true;
}

void RehberSatiri::gorunumAnahtari(const QString &anahtar) {
  if (anahtar == gorunum_)
    return;
  gorunum_ = anahtar;
  update();
}

} // namespace kavilo
