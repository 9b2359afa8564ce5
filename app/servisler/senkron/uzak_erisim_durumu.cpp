/*
 * Remembers when contacts failed and answers from the age of that moment whether to hold off. Both
 * classes keep their times in a process-wide hash, written on failure, erased on success and
 * compared with the clock at each question. Only the device memory tells listeners, through
 * `degisimSayaci`; an entry that merely grows too old changes the answer without raising it.
 */
#include "servisler/senkron/uzak_erisim_durumu.h"

#include "cekirdek/saat.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>

namespace kavilo {

namespace {

QHash<QString, qint64> &cihazHatalari() {
  static QHash<QString, qint64> h;
  return h;
}

QHash<QString, qint64> &lanHatalari() {
  static QHash<QString, qint64> h;
  return h;
}

QString lanAnahtari(const QString &cihazId, const QString &ip) { return cihazId + u'|' + ip; }

// Raised on the next turn of the event loop, so that no listener sees the change while a
// frame is being built and painted.
void guvenliArttir() {
  QCoreApplication *app = QCoreApplication::instance();
  // Without an application object there is no event loop to queue the call on, so the counter
  // rises at once.
  if (!app) {
    UzakCihazErisimDurumu::degisimSayaci().ayarla(UzakCihazErisimDurumu::degisimSayaci().deger() + 1);
    return;
  }
  QMetaObject::invokeMethod(
      app, [] { UzakCihazErisimDurumu::degisimSayaci().ayarla(UzakCihazErisimDurumu::degisimSayaci().deger() + 1); },
      Qt::QueuedConnection);
}

} // namespace

Gozlenebilir<int> &UzakCihazErisimDurumu::degisimSayaci() {
  static Gozlenebilir<int> s(0);
  return s;
}

void UzakCihazErisimDurumu::basarisizIsaretle(const QString &cihazId) {
  // Asked before the insert, after which the id would always be present. A repeated failure moves
  // the time: failures at 0 s and 10 s keep the device marked until 25 s.
  const bool yeni = !cihazHatalari().contains(cihazId);
  cihazHatalari().insert(cihazId, saat().simdiMs());
  if (yeni)
    guvenliArttir();
}

void UzakCihazErisimDurumu::basariliIsaretle(const QString &cihazId) {
  if (cihazHatalari().remove(cihazId) > 0)
    guvenliArttir();
}

bool UzakCihazErisimDurumu::kisaSureliErisilemez(const QString &cihazId) {
  const auto i = cihazHatalari().constFind(cihazId);
  return i != cihazHatalari().constEnd() && saat().simdiMs() - *i < kHafizaMs;
}

void UzakCihazErisimDurumu::testIcinSifirla() {
  cihazHatalari().clear();
  degisimSayaci().ayarla(0);
}

void UzakLanErisimDurumu::lanBasarisizIsaretle(const QString &cihazId, const QString &ip) {
  lanHatalari().insert(lanAnahtari(cihazId, ip), saat().simdiMs());
}

void UzakLanErisimDurumu::lanBasariliIsaretle(const QString &cihazId, const QString &ip) {
  lanHatalari().remove(lanAnahtari(cihazId, ip));
}

bool UzakLanErisimDurumu::lanAtlanmali(const QString &cihazId, const QString &ip) {
  const auto i = lanHatalari().constFind(lanAnahtari(cihazId, ip));
  // After a failure at 100,000 ms the road is skipped up to 144,999 ms and tried again from
  // 145,000 ms.
  return i != lanHatalari().constEnd() && saat().simdiMs() - *i < kHafizaMs;
}

void UzakLanErisimDurumu::testIcinSifirla() { lanHatalari().clear(); }

} // namespace kavilo
