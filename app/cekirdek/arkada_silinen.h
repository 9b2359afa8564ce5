#pragma once

// A shared value that is never freed on the UI thread. Large results of workers (a
// folder listing of 100 000 entries, the merged model built from it) are handed around
// as shared pointers, and their last reference may drop anywhere: in a cache cleared on
// the UI thread, in a closed screen, or in the result store of a finished QFuture that
// the coroutine's watcher frees on a later turn of the loop. Freeing such a value takes
// tens of milliseconds, and far longer while a worker's allocations contend for the same
// heap, so when the last reference drops on the UI thread the value goes to a worker to
// be freed (in `uzunIsHavuzu`, so that no paint waits for it). Any thread.

#include "cekirdek/uzun_is_havuzu.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace kavilo {

template <typename T>
std::shared_ptr<const T> arkadaSilinen(T deger) {
  return std::shared_ptr<const T>(new const T(std::move(deger)), [](const T *p) {
    const QCoreApplication *uygulama = QCoreApplication::instance();
    if (uygulama && QThread::currentThread() == uygulama->thread())
      uzunIsHavuzu().start([p] { delete p; });
    else
      delete p;
  });
}

} // namespace kavilo
