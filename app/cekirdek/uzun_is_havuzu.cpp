#include "cekirdek/uzun_is_havuzu.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace kavilo {

QThreadPool &uzunIsHavuzu() {
  static QThreadPool *havuz = [] {
    auto *h = new QThreadPool;
    h->setObjectName(QStringLiteral("kavilo-uzun-isler"));
    // One processor is left to the UI thread and Qt's painting helpers.
    h->setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 1));
    h->setExpiryTimeout(30'000);
    return h;
  }();
  return *havuz;
}

} // namespace kavilo
