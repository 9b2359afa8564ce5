/*
 * Measures how late each heartbeat tick is and how much widget painting fell before it, and hands
 * ticks that are late enough to GeciciIslemLogServisi as a KareZamani. The event filter opens a
 * painting pass, the queued boyamaBitti closes it, and nabizGeldi judges the interval and resets
 * its counters.
 */
#include "servisler/log/islem_log_kare_izleyici.h"

#include "servisler/log/gecici_islem_log_servisi.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace kavilo {

IslemLogKareIzleyici::IslemLogKareIzleyici(QObject *ebeveyn) : QObject(ebeveyn) {
  nabiz_.setTimerType(Qt::PreciseTimer);
  nabiz_.setInterval(kNabizMs);
  connect(&nabiz_, &QTimer::timeout, this, &IslemLogKareIzleyici::nabizGeldi);
  saat_.start();
}

IslemLogKareIzleyici::~IslemLogKareIzleyici() { calistir(false); }

void IslemLogKareIzleyici::calistir(bool acik) {
  if (acik == nabiz_.isActive())
    return;
  auto *uygulama = QCoreApplication::instance();
  if (acik) {
    acikBoyamaUs_ = -1;
    araIlkBoyamaUs_ = -1;
    araBoyamaUs_ = 0;
    sonNabizUs_ = simdiUs();
    if (uygulama)
      uygulama->installEventFilter(this);
    nabiz_.start();
  } else {
    nabiz_.stop();
    if (uygulama)
      uygulama->removeEventFilter(this);
  }
}

bool IslemLogKareIzleyici::eventFilter(QObject *nesne, QEvent *olay) {
  const auto tur = olay->type();
  // Further paint events are ignored until the marker clears acikBoyamaUs_, so nested paints count
  // once.
  if ((tur == QEvent::Paint || tur == QEvent::UpdateRequest) && acikBoyamaUs_ < 0 && nesne->isWidgetType()) {
    acikBoyamaUs_ = simdiUs();
    if (araIlkBoyamaUs_ < 0)
      araIlkBoyamaUs_ = acikBoyamaUs_;
    QMetaObject::invokeMethod(this, &IslemLogKareIzleyici::boyamaBitti, Qt::QueuedConnection);
  }
  return false;
}

void IslemLogKareIzleyici::boyamaBitti() {
  if (acikBoyamaUs_ < 0)
    return;
  araBoyamaUs_ += simdiUs() - acikBoyamaUs_;
  acikBoyamaUs_ = -1;
}

void IslemLogKareIzleyici::nabizGeldi() {
  const qint64 simdi = simdiUs();
  if (acikBoyamaUs_ >= 0) { // a pass still open counts up to now
    araBoyamaUs_ += simdi - acikBoyamaUs_;
    acikBoyamaUs_ = simdi;
  }
  const qint64 beklenen = sonNabizUs_ + qint64(kNabizMs) * 1000;
  if (simdi - beklenen >= GeciciIslemLogServisi::kYavasKareMs * 1000) {
    KareZamani k;
    k.vsyncBaslangic = beklenen;
    // For a tick due at 16000 µs that arrives at 90000, with painting begun at 10000 and lasting
    // 30000, build runs from 16000 to 46000 and raster from there to 90000.
    k.buildBaslangic = araIlkBoyamaUs_ < 0 ? simdi : std::clamp(araIlkBoyamaUs_, beklenen, simdi);
    k.buildBitis = std::min(simdi, k.buildBaslangic + araBoyamaUs_);
    k.rasterBaslangic = k.buildBitis;
    k.rasterBitis = simdi;
    GeciciIslemLogServisi::kareZamanlariniIsle({k});
  }
  sonNabizUs_ = simdi;
  // A pass still open becomes the first of the next interval; otherwise this is -1.
  araIlkBoyamaUs_ = acikBoyamaUs_;
  araBoyamaUs_ = 0;
}

} // namespace kavilo
