#include "ekranlar/ekran_kancalari.h"

#include "cekirdek/denetim.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QWidget>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace kavilo {

EkranKancalari &ekranKancalari() {
  static EkranKancalari k;
  return k;
}

void anasayfaEkranIt(QWidget *sayfa) {
  if (auto &it = ekranKancalari().it) {
    it(sayfa);
    return;
  }
  birKezYaz(QStringLiteral("Anasayfa: gezgin yok, ekran açılmıyor"));
  delete sayfa;
}

QCoro::Task<void> yokOluncaBekle(QObject *nesne) {
  if (!nesne)
    co_return;
  // A promise, not the signal's awaiter: the object's weak pointers are already cleared
  // when it announces its end.
  auto vaat = std::make_shared<QPromise<void>>();
  vaat->start();
  QFuture<void> gelecek = vaat->future();
  QObject::connect(nesne, &QObject::destroyed, [vaat] { vaat->finish(); });
  co_await gelecek;
}

} // namespace kavilo
