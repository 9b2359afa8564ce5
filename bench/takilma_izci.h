#pragma once

// Where the UI loop is while it stalls: a 1 ms timer on the loop marks each turn, and a
// watcher thread that sees no mark for `esikMs` interrupts the UI thread every 2 ms and
// keeps its stack and its scheduler counters (time on a CPU, time waiting for one). At
// the end the samples of the longest stalls are printed, symbolised. Diagnostic only:
// switched on by an environment variable in the benchmarks that use it.

#include <QString>
#include <QTimer>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <thread>

namespace kavilo::bench {

class TakilmaIzci {
public:
  static constexpr int kOrnek = 400;
  static constexpr int kDerinlik = 40;

  explicit TakilmaIzci(int esikMs = 6) : esikNs_(qint64(esikMs) * 1'000'000) {
    ana_ = pthread_self();
    anaTid_ = pid_t(::syscall(SYS_gettid));
    void *on[4];
    ::backtrace(on, 4); // loads the unwinder before a signal needs it
    struct sigaction sa = {};
    sa.sa_handler = &TakilmaIzci::isaret;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGPROF, &sa, nullptr);
    ben() = this;
    sonTik_ = simdi();
    nabiz_.setInterval(1);
    nabiz_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&nabiz_, &QTimer::timeout, [this] { sonTik_ = simdi(); });
    nabiz_.start();
    izci_ = std::thread([this] { izle(); });
  }
  ~TakilmaIzci() {
    dur_ = true;
    izci_.join();
    yaz();
  }

  static qint64 simdi() {
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  }

private:
  struct Ornek {
    qint64 zaman = 0, takilmaBasi = 0;
    qint64 calisma = 0, bekleme = 0; // schedstat of the UI thread when asked
    int derinlik = 0;
    void *yigin[kDerinlik];
  };

  static TakilmaIzci *&ben() {
    static TakilmaIzci *b = nullptr;
    return b;
  }
  static void isaret(int) {
    TakilmaIzci *b = ben();
    const int i = b->dolu_.load();
    if (i >= kOrnek)
      return;
    b->ornekler_[i].derinlik = ::backtrace(b->ornekler_[i].yigin, kDerinlik);
    b->ornekler_[i].zaman = simdi();
    b->dolu_.store(i + 1);
    b->cevap_.store(true);
  }
  void schedstat(qint64 &calisma, qint64 &bekleme) const {
    char yol[64];
    std::snprintf(yol, sizeof yol, "/proc/self/task/%d/schedstat", int(anaTid_));
    if (FILE *f = std::fopen(yol, "r")) {
      long long a = 0, b = 0;
      if (std::fscanf(f, "%lld %lld", &a, &b) == 2) {
        calisma = a;
        bekleme = b;
      }
      std::fclose(f);
    }
  }
  void izle() {
    qint64 sonIsaret = 0, basi = 0;
    while (!dur_) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      const qint64 t = simdi(), son = sonTik_.load();
      if (t - son < esikNs_) {
        basi = 0;
        continue;
      }
      if (basi == 0)
        basi = son;
      if (t - sonIsaret < 2'000'000 || dolu_.load() >= kOrnek)
        continue;
      sonIsaret = t;
      qint64 c = 0, w = 0;
      schedstat(c, w);
      const int i = dolu_.load();
      cevap_ = false;
      ::pthread_kill(ana_, SIGPROF);
      for (int k = 0; k < 200 && !cevap_.load(); ++k)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      if (i < kOrnek && dolu_.load() > i) {
        ornekler_[i].takilmaBasi = basi;
        ornekler_[i].calisma = c;
        ornekler_[i].bekleme = w;
      }
    }
  }
  void yaz() {
    std::fprintf(stderr, "takilma_izci: %d örnek\n", dolu_.load());
    qint64 oncekiBasi = -1;
    for (int i = 0; i < dolu_.load(); ++i) {
      const Ornek &o = ornekler_[i];
      if (o.takilmaBasi != oncekiBasi)
        std::fprintf(stderr, "==== takılma @%.3f ms\n", o.takilmaBasi / 1e6);
      oncekiBasi = o.takilmaBasi;
      std::fprintf(stderr, "-- +%.1f ms  cpu %.1f ms  kuyruk %.1f ms\n", (o.zaman - o.takilmaBasi) / 1e6,
                   o.calisma / 1e6, o.bekleme / 1e6);
      char **adlar = ::backtrace_symbols(o.yigin, o.derinlik);
      for (int k = 2; k < o.derinlik && k < 24; ++k)
        std::fprintf(stderr, "   %s\n", adlar[k]);
      std::free(adlar);
    }
  }

  qint64 esikNs_;
  pthread_t ana_;
  pid_t anaTid_;
  QTimer nabiz_;
  std::thread izci_;
  std::atomic<bool> dur_{false};
  std::atomic<qint64> sonTik_{0};
  std::atomic<int> dolu_{0};
  std::atomic<bool> cevap_{false};
  Ornek ornekler_[kOrnek];
};

} // namespace kavilo::bench
