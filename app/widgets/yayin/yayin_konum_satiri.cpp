#include "widgets/yayin/yayin_konum_satiri.h"

#include "cekirdek/gorev.h"
#include "servisler/medya/yayin_servisi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <limits>

namespace kavilo {

using namespace std::chrono;

QString sureMetni(milliseconds d) {
  const qint64 s = std::max<qint64>(0, duration_cast<seconds>(d).count());
  const qint64 h = s / 3600, m = (s % 3600) / 60, ss = s % 60;
  if (h > 0)
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(m).arg(ss, 2, 10, QLatin1Char('0'));
}

KaydiriciDurumu kaydiriciDurumu(milliseconds konum, milliseconds sure) {
  if (sure.count() <= 0)
    return {};
  const qint64 enCok = std::min<qint64>(sure.count(), std::numeric_limits<int>::max());
  return {int(enCok), int(std::clamp<qint64>(konum.count(), 0, enCok)), true};
}

YayinKonumSatiri::YayinKonumSatiri(bool beyaz, QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("yayin_konum_satiri"));
  // The row has no layout of its own: a new text relays out `ic_` and reaches the row as
  // a LayoutRequest (event), which goes up only when the hints changed.
  ic_ = new QWidget(this);
  auto *h = new QHBoxLayout(ic_);
  h->setContentsMargins(0, 0, 0, 0);
  konum_ = new QLabel(ic_);
  konum_->setObjectName(QStringLiteral("yayin_konum"));
  sure_ = new QLabel(ic_);
  sure_->setObjectName(QStringLiteral("yayin_sure"));
  for (QLabel *l : {konum_, sure_}) {
    l->setTextFormat(Qt::PlainText);
    if (beyaz)
      l->setStyleSheet(QStringLiteral("color:white;"));
  }
  kaydirici_ = new QSlider(Qt::Horizontal, ic_);
  kaydirici_->setObjectName(QStringLiteral("yayin_kaydirici"));
  kaydirici_->setTracking(true);
  h->addWidget(konum_);
  h->addWidget(kaydirici_, 1);
  h->addWidget(sure_);
  connect(kaydirici_, &QSlider::sliderPressed, this, [this] { surukleniyor_ = true; });
  // The drag moves the controller's position, so every view of it follows the finger;
  // this row keeps the dragged value while the TV's own reports come in.
  connect(kaydirici_, &QSlider::sliderMoved, this, [this](int ms) {
    konum_->setText(sureMetni(milliseconds(ms)));
    YayinServisi::ornek().konum.ayarla(milliseconds(ms));
  });
  connect(kaydirici_, &QSlider::sliderReleased, this, [this] { suruklemeBitti(); });
  // A click on the groove or a key moves the value without a press: one seek each.
  connect(kaydirici_, &QSlider::actionTriggered, this, [this](int eylem) {
    if (!surukleniyor_ && eylem != QAbstractSlider::SliderMove && eylem != QAbstractSlider::SliderNoAction)
      QMetaObject::invokeMethod(
          this,
          [this] {
            arkaPlandaBaslat(YayinServisi::ornek().konumaGit(milliseconds(kaydirici_->value())),
                             QStringLiteral("YayinKumandasi"));
          },
          Qt::QueuedConnection);
  });
  auto &s = YayinServisi::ornek();
  konumAboneligi_ = s.konum.dinle(this, [this](const milliseconds &) { tazele(); });
  sureAboneligi_ = s.sure.dinle(this, [this](const milliseconds &) { tazele(); });
  tazele();
}

QSize YayinKonumSatiri::sizeHint() const { return ipucu_ = ic_->sizeHint(); }

QSize YayinKonumSatiri::minimumSizeHint() const { return enAzIpucu_ = ic_->minimumSizeHint(); }

bool YayinKonumSatiri::event(QEvent *e) {
  if (e->type() == QEvent::LayoutRequest) {
    // The inner layout has run; the parent's layout hears of it only when what it was told moved.
    if (ic_->sizeHint() != ipucu_ || ic_->minimumSizeHint() != enAzIpucu_)
      updateGeometry();
    return true;
  }
  return QWidget::event(e);
}

void YayinKonumSatiri::resizeEvent(QResizeEvent *e) {
  ic_->setGeometry(rect());
  QWidget::resizeEvent(e);
}

void YayinKonumSatiri::tazele() {
  if (surukleniyor_)
    return;
  const auto &s = YayinServisi::ornek();
  const KaydiriciDurumu d = kaydiriciDurumu(s.konum.deger(), s.sure.deger());
  {
    const QSignalBlocker b(kaydirici_);
    kaydirici_->setRange(0, d.enCok);
    kaydirici_->setValue(d.deger);
  }
  kaydirici_->setEnabled(d.etkin);
  konum_->setText(sureMetni(s.konum.deger()));
  sure_->setText(sureMetni(s.sure.deger()));
}

void YayinKonumSatiri::suruklemeBitti() {
  if (!std::exchange(surukleniyor_, false))
    return;
  const milliseconds hedef(kaydirici_->value());
  konum_->setText(sureMetni(hedef));
  arkaPlandaBaslat(YayinServisi::ornek().konumaGit(hedef), QStringLiteral("YayinKumandasi"));
}

} // namespace kavilo
