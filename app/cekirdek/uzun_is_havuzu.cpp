#include "cekirdek/uzun_is_havuzu.h"

#include <QCoreApplication>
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
    // Its jobs end before the application does, as those of Qt's global pool do: a job
    // still running while the program's statics are destroyed touches freed state. Jobs
    // not started yet are dropped.
    qAddPostRoutine([] {
      uzunIsHavuzu().clear();
      uzunIsHavuzu().waitForDone();
    });
    return h;
  }();
  return *havuz;
}

} // namespace kavilo
