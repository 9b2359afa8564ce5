/*
 * Draws the two gradient bars and the swatch, and turns pointer positions into candidate colours.
 * A press or drag on a bar only emits a position; the selector derives a colour from it and emits
 * that in turn, without storing it. Nothing on screen moves until the owner passes the accepted
 * colour to renkAyarla, which refreshes both bars and the swatch from that one stored colour.
 */
#include "widgets/kolaj/renk_secici.h"

#include "turev/kolaj/kolaj_arka_plan.h"
#include "widgets/tema_renkleri.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kavilo {

namespace {
constexpr int kOrnekCapi = 34;
constexpr int kCubukYuksekligi = 8;
} // namespace

QList<QColor> kolajTonDuraklari() {
  QList<QColor> l;
  // The loop includes 360, whose hue of 1.0 is the same red as hue 0, so the bar ends in the
  // colour it starts with.
  for (int d = 0; d <= 360; d += 30)
    l << QColor::fromHslF(d / 360.0, 0.8, 0.5);
  return l;
}

Skala::Skala(QList<QColor> renkler, double deger, QWidget *ust) : QWidget(ust), renkler_(std::move(renkler)) {
  deger_ = std::clamp(deger, 0.0, 1.0);
  setMinimumHeight(kDugmeCapi + 4);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Skala::ayarla(QList<QColor> renkler, double deger) {
  renkler_ = std::move(renkler);
  deger_ = std::clamp(deger, 0.0, 1.0);
  update();
}

// A width of 0 would divide by zero, so it yields 0. At width 200, x = 50 gives 0.25, and a drag
// that leaves the bar at x = 250 is held at 1.
double Skala::konumDegeri(double x) const { return width() > 0 ? std::clamp(x / width(), 0.0, 1.0) : 0.0; }

void Skala::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), cy = height() / 2.0;
  const QRectF cubuk(0, cy - kCubukYuksekligi / 2.0, w, kCubukYuksekligi);
  QLinearGradient g(cubuk.left(), 0, cubuk.right(), 0);
  // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour goes to 0, which
  // avoids dividing by size - 1 = 0.
  for (qsizetype i = 0; i < renkler_.size(); ++i)
    g.setColorAt(renkler_.size() > 1 ? double(i) / double(renkler_.size() - 1) : 0.0, renkler_[i]);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(cubuk, kCubukYuksekligi / 2.0, kCubukYuksekligi / 2.0);
  const QPointF merkez(deger_ * w, cy);
  p.setBrush(Qt::white);
  p.setPen(QPen(QColor(0, 0, 0, 70), 1));
  p.drawEllipse(merkez, kDugmeCapi / 2.0, kDugmeCapi / 2.0);
}

void Skala::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() == Qt::LeftButton)
    emit degisti(konumDegeri(olay->position().x()));
}

void Skala::mouseMoveEvent(QMouseEvent *olay) {
  // A move event has no button of its own, so the held buttons are tested instead of button().
  if (olay->buttons() & Qt::LeftButton)
    emit degisti(konumDegeri(olay->position().x()));
}

RenkSecici::RenkSecici(QColor renk, QString etiket, QWidget *ust) : QWidget(ust), renk_(renk) {
  auto *satir = new QHBoxLayout(this);
  // The left margin keeps the column clear of the painted swatch, which spans x = 2 to 36 while
  // the column starts at 46.
  satir->setContentsMargins(kOrnekCapi + 12, 4, 0, 4);
  auto *sutun = new QVBoxLayout;
  sutun->setSpacing(2);
  etiket_ = new QLabel(etiket, this);
  ton_ = new Skala(kolajTonDuraklari(), 0, this);
  ton_->setObjectName(QStringLiteral("ton"));
  aciklik_ = new Skala({}, 0, this);
  aciklik_->setObjectName(QStringLiteral("aciklik"));
  sutun->addWidget(etiket_);
  sutun->addWidget(ton_);
  sutun->addWidget(aciklik_);
  satir->addLayout(sutun, 1);
  connect(ton_, &Skala::degisti, this, [this](double t) { emit degisti(kolajTonluRenk(renk_, t)); });
  connect(aciklik_, &Skala::degisti, this, [this](double t) { emit degisti(kolajAcikliRenk(renk_, t)); });
  yenile();
}

void RenkSecici::renkAyarla(const QColor &renk) {
  renk_ = renk;
  yenile();
}

void RenkSecici::yenile() {
  ton_->ayarla(kolajTonDuraklari(), kolajTonKonumu(renk_));
  aciklik_->ayarla({Qt::black, kolajAciklikOrtaRengi(renk_), Qt::white}, kolajAciklikKonumu(renk_));
  update();
}

// The final 12 covers the layout's top and bottom margins (4 + 4) and its two gaps of 2.
QSize RenkSecici::sizeHint() const { return {260, 2 * (Skala::kDugmeCapi + 4) + etiket_->sizeHint().height() + 12}; }

void RenkSecici::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(renk_);
  p.setPen(QPen(widgets::tema().renkler.outline.isValid() ? widgets::tema().renkler.outline : QColor(Qt::gray), 1));
  p.drawEllipse(QRectF(2, (height() - kOrnekCapi) / 2.0, kOrnekCapi, kOrnekCapi));
}

} // namespace kavilo
