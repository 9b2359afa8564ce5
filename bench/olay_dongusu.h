#pragma once

// What a benchmark's main() needs around the library: a home folder of its own, and
// running coroutines to completion with a hard limit (a bench that hangs stops with a
// message instead of blocking the run).

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace kavilo::bench {

inline constexpr int kSureSiniriMs = 600'000;

// Points HOME and the XDG data and config folders into `ev`, before anything resolves a
// folder: the database, the preferences and the derived files land there.
inline void evKur(const QTemporaryDir &ev) {
  const QByteArray yol = QFile::encodeName(ev.path());
  ::setenv("HOME", yol.constData(), 1);
  ::setenv("XDG_DATA_HOME", (yol + "/.local/share").constData(), 1);
  ::setenv("XDG_CONFIG_HOME", (yol + "/.config").constData(), 1);
}

// Spins the event loop until `gorev` is done; stops the program when it takes too long.
template <typename T>
T tamamla(QCoro::Task<T> gorev, const char *ad = "bench") {
  QEventLoop dongu;
  bool bitti = false;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> sonuc;
  std::exception_ptr hata;
  auto sarici = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(gorev);
        sonuc = true;
      } else {
        T r = co_await std::move(gorev);
        sonuc.emplace(std::move(r));
      }
    } catch (...) {
      hata = std::current_exception();
    }
    bitti = true;
    dongu.quit();
  };
  auto t = sarici();
  if (!bitti) {
    QTimer::singleShot(kSureSiniriMs, &dongu, [&] { dongu.quit(); });
    dongu.exec();
  }
  if (!bitti) // the suspended coroutine still points into this frame: stop here
    qFatal("%s: görev %d ms içinde bitmedi", ad, kSureSiniriMs);
  if (hata)
    std::rethrow_exception(hata);
  if constexpr (!std::is_void_v<T>)
    return std::move(*sonuc);
}

// Runs the event loop until `kosul` holds (checked every 5 ms).
inline void bekleKadar(const std::function<bool()> &kosul, const char *ad = "bench") {
  QElapsedTimer t;
  t.start();
  while (!kosul()) {
    if (t.elapsed() > kSureSiniriMs)
      qFatal("%s: koşul %d ms içinde sağlanmadı", ad, kSureSiniriMs);
    QEventLoop dongu;
    QTimer::singleShot(5, &dongu, &QEventLoop::quit);
    dongu.exec();
  }
}

// One curl run with the event loop turning (so that servers and caches of this thread go
// on answering it); seconds, or -1 when curl failed (its error on stderr).
inline double curlCalistir(const QStringList &arglar) {
  QProcess p;
  QEventLoop dongu;
  QObject::connect(&p, &QProcess::finished, &dongu, &QEventLoop::quit);
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("curl"), arglar);
  dongu.exec();
  const double sn = double(t.nsecsElapsed()) / 1e9;
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "curl: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  return sn;
}

// The event loop's longest stall: the longest gap between ticks of a 1 ms timer while it
// runs; and, of all gaps, the most CPU time the loop's thread used within one (its own
// work, without the time it waited for a CPU on a loaded machine).
struct DonguNabzi {
  QTimer zamanlayici;
  QElapsedTimer saat;
  qint64 son = 0;
  qint64 enUzunNs = 0;
  qint64 sonCpu = 0;
  qint64 enCokCpuNs = 0;
  DonguNabzi() {
    zamanlayici.setInterval(1);
    zamanlayici.setTimerType(Qt::PreciseTimer);
    QObject::connect(&zamanlayici, &QTimer::timeout, [this] { tik(); });
  }
  static qint64 cpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  }
  void basla() {
    enUzunNs = 0;
    enCokCpuNs = 0;
    saat.start();
    son = 0;
    sonCpu = cpuNs();
    zamanlayici.start();
  }
  void tik() {
    const qint64 simdi = saat.nsecsElapsed();
    const qint64 cpu = cpuNs();
    enUzunNs = std::max(enUzunNs, simdi - son);
    enCokCpuNs = std::max(enCokCpuNs, cpu - sonCpu);
    son = simdi;
    sonCpu = cpu;
  }
  // The longest gap so far, counting the one still open; the count starts again.
  double araMs() {
    tik();
    return double(std::exchange(enUzunNs, 0)) / 1e6;
  }
  // The most CPU time within one gap so far (read after araMs or durMs); starts again.
  double cpuMs() { return double(std::exchange(enCokCpuNs, 0)) / 1e6; }
  double durMs() {
    const double ms = araMs();
    zamanlayici.stop();
    return ms;
  }
};

} // namespace kavilo::bench
