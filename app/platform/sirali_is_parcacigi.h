#pragma once

// A thread of its own that runs the jobs handed to it one after another, in the order
// they came. `ver` never waits for a job: a job that blocks holds back only the jobs
// after it, never the caller. Made for work a library's own thread must not do itself
// (stopping a pipeline whose shutdown may wait on that thread); an instance lives until
// the process ends, as the library threads it serves do.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kavilo {

class SiraliIsParcacigi {
public:
  SiraliIsParcacigi();
  // Never destroyed while in use: the owner keeps it for the process's life. Destroying
  // it waits for the queued jobs.
  ~SiraliIsParcacigi();
  SiraliIsParcacigi(const SiraliIsParcacigi &) = delete;
  SiraliIsParcacigi &operator=(const SiraliIsParcacigi &) = delete;

  // Queues `is`; returns at once (any thread).
  void ver(std::function<void()> is);
  // Jobs queued or running.
  std::size_t bekleyenSayisi() const;

private:
  void calis();

  mutable std::mutex m_;
  std::condition_variable kosul_;
  std::deque<std::function<void()>> isler_;
  std::size_t calisan_ = 0;
  bool bitsin_ = false;
  std::thread is_;
};

} // namespace kavilo
