#pragma once

// A thread of its own that runs the jobs handed to it one after another, in the order
// they came. `ver` never waits for a job: a job that blocks holds back only the jobs
// after it, never the caller. Made for work a library's own thread must not do itself
// (stopping a pipeline whose shutdown may wait on that thread); an instance lives until
// the process ends, as the library threads it serves do.
//
// With a limit, a job that never ends holds back the later ones only that long: when
// `ver` finds the running job older than the limit, that job is left to its thread (which
// ends once the job does) and the queue goes on on a new thread. Jobs still keep their
// order among themselves, except that the one left behind may end after later ones.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kavilo {

class SiraliIsParcacigi {
public:
  explicit SiraliIsParcacigi(std::chrono::milliseconds takilmaSiniri = std::chrono::milliseconds(0));
  // Never destroyed while in use: the owner keeps it for the process's life. Destroying
  // it waits for the queued jobs (not for one left behind).
  ~SiraliIsParcacigi();
  SiraliIsParcacigi(const SiraliIsParcacigi &) = delete;
  SiraliIsParcacigi &operator=(const SiraliIsParcacigi &) = delete;

  // Queues `is`; returns at once (any thread).
  void ver(std::function<void()> is);
  // Jobs queued or running (one left behind not counted).
  std::size_t bekleyenSayisi() const;
  // Jobs left behind on their thread for running past the limit.
  std::size_t birakilanSayisi() const;

private:
  struct Durum;
  static void calis(std::shared_ptr<Durum> d, std::uint64_t nesil);
  void isciBaslat();

  const std::chrono::milliseconds sinir_;
  std::shared_ptr<Durum> d_;
  std::thread is_;
};

} // namespace kavilo
