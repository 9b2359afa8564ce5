#pragma once

// Asynchronous results of the application: QCoro::Task<T>, resumed on the UI thread.
//
// - An operation that may take time returns QCoro::Task<T>; callers co_await it.
// - "Start without waiting" goes through arkaPlandaBaslat: the task runs on, its failure
//   is caught at its top and written as one log line, and nothing is ever awaited on it.
// - Work for a short-lived worker thread goes through isciyeVer (QtConcurrent::run),
//   co_awaited; the callable must not touch UI-thread objects. Large values the UI
//   thread is done with are freed on a worker through isciyeBirak.
// - Many such tasks with a bound on how many run at once go through sinirliSirayla.

#include <QException>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <deque>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace kavilo {

// Starts `gorev` without waiting for it. An exception escaping it is logged as
// "<bilesen>: <what>" at warning level; nothing else is done with it.
void arkaPlandaBaslat(QCoro::Task<void> gorev, QString bilesen);

// Hears of every failure that escapes a task started with arkaPlandaBaslat, after its
// log line: the component and the error's text. The operation log installs one to keep
// such failures as error records. Called on the thread the task failed on.
using GorevHatasiDinleyicisi = void (*)(const QString &bilesen, const QString &hata);
// Installs `yeni` (nullptr for none) and returns the one installed before, so that the
// new one can pass the call on.
GorevHatasiDinleyicisi gorevHatasiDinleyicisiAyarla(GorevHatasiDinleyicisi yeni);

// Runs `f` on the shared worker pool and resumes the awaiting coroutine on its own
// thread with the result. An exception thrown by `f` is re-thrown at the co_await as
// itself (QtConcurrent's wrapping in QUnhandledException is taken off).
template <typename F>
auto isciyeVer(F f) -> QCoro::Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  QFuture<R> gelecek = QtConcurrent::run(std::move(f));
  try {
    if constexpr (std::is_void_v<R>) {
      co_await gelecek;
      gelecek.waitForFinished(); // re-throws a stored exception
      co_return;
    } else {
      // Awaited as a void future, then the result is moved out: a large result is not
      // copied on the awaiting thread.
      QFuture<void> bitis(gelecek);
      co_await bitis;
      gelecek.waitForFinished(); // re-throws a stored exception
      co_return gelecek.takeResult();
    }
  } catch (const QUnhandledException &e) {
    if (e.exception())
      std::rethrow_exception(e.exception());
    throw;
  }
}

// Runs the tasks yap(0) … yap(adet - 1) with at most `enFazla` (≥ 1) under way at once,
// started and answered in order: their results in that order. An exception of one is
// re-thrown here once the tasks before it are answered; those started after it run on
// unawaited.
template <typename T, typename F>
QCoro::Task<std::vector<T>> sinirliSirayla(std::size_t adet, std::size_t enFazla, F yap) {
  std::vector<T> sonuclar;
  sonuclar.reserve(adet);
  std::deque<QCoro::Task<T>> suren;
  std::size_t sonraki = 0;
  while (sonraki < adet || !suren.empty()) {
    while (suren.size() < std::max<std::size_t>(enFazla, 1) && sonraki < adet)
      suren.push_back(yap(sonraki++));
    QCoro::Task<T> ilk = std::move(suren.front());
    suren.pop_front();
    T sonuc = co_await std::move(ilk);
    sonuclar.push_back(std::move(sonuc));
  }
  co_return sonuclar;
}

// Hands the values to a worker that destroys them: freeing large lists of strings takes
// tens of milliseconds that the UI thread should not spend. The worker holds the only
// owner, so the caller never ends up freeing them itself when the worker is quicker than
// its return.
template <typename... T>
void isciyeBirak(T &&...degerler) {
  auto *paket = new std::tuple<std::decay_t<T>...>(std::forward<T>(degerler)...);
  QThreadPool::globalInstance()->start([paket] { delete paket; });
}

} // namespace kavilo
