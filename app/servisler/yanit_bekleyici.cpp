#include "servisler/yanit_bekleyici.h"

#include <QNetworkReply>
#include <QTimer>

namespace kavilo {

void YanitBekleyici::await_suspend(std::coroutine_handle<> hh) {
  h = hh;
  c1 = QObject::connect(r, &QNetworkReply::metaDataChanged, [this] { uyan(); });
  c2 = QObject::connect(r, &QIODevice::readyRead, [this] { uyan(); });
  c3 = QObject::connect(r, &QNetworkReply::finished, [this] { uyan(); });
  if (sureMs > 0) {
    z = saat().zamanlayiciYap();
    z->baslat(sureMs, false, [this] { uyan(); });
  }
}

void YanitBekleyici::uyan() {
  if (tamam)
    return;
  tamam = true;
  QObject::disconnect(c1);
  QObject::disconnect(c2);
  QObject::disconnect(c3);
  if (z)
    z->durdur();
  // Nothing calls back into this object any more; the frame that holds it stays
  // suspended until the posted resume runs.
  QTimer::singleShot(0, [hh = h] { hh.resume(); });
}

} // namespace kavilo
