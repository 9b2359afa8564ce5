/*
 * Runs queued jobs in order on a worker thread; queue, flags and counters sit in a `Durum` guarded
 * by its mutex. Each worker carries a generation number, and `ver` replaces a stuck one by raising
 * the current number. Jobs run with the mutex released, so `ver` can queue meanwhile.
 */
#include "platform/sirali_is_parcacigi.h"

#include <utility>

namespace kavilo {

// Shared with the workers, so one left behind can still lock it after the owner is gone.
struct SiraliIsParcacigi::Durum {
  std::mutex m;
  std::condition_variable kosul;
  std::deque<std::function<void()>> isler;
  // The thread that takes jobs now: any other one ends after its job.
  std::uint64_t nesil = 0;
  bool calisiyor = false;
  std::chrono::steady_clock::time_point baslangic;
  std::size_t birakilan = 0;
  bool bitsin = false;
};

SiraliIsParcacigi::SiraliIsParcacigi(std::chrono::milliseconds takilmaSiniri)
    : sinir_(takilmaSiniri), d_(std::make_shared<Durum>()) {
  isciBaslat();
}

SiraliIsParcacigi::~SiraliIsParcacigi() {
  {
    std::lock_guard kilit(d_->m);
    d_->bitsin = true;
  }
  d_->kosul.notify_all();
  // `bitsin` ends the worker only once the queue is empty.
  is_.join();
}

void SiraliIsParcacigi::isciBaslat() {
  is_ = std::thread(&SiraliIsParcacigi::calis, d_, d_->nesil);
}

void SiraliIsParcacigi::ver(std::function<void()> is) {
  {
    std::lock_guard kilit(d_->m);
    d_->isler.push_back(std::move(is));
    // Checked only here: with a limit of 5 s, a call 3 s into a job just queues, one at 6 s
    // replaces the worker.
    if (sinir_.count() > 0 && d_->calisiyor && std::chrono::steady_clock::now() - d_->baslangic > sinir_) {
      // The running job is left to its thread; the queue goes on on a new one.
      ++d_->nesil;
      ++d_->birakilan;
      d_->calisiyor = false;
      // Assigning to a thread that is still joinable would terminate the program.
      is_.detach();
      isciBaslat();
    }
  }
  d_->kosul.notify_all();
}

std::size_t SiraliIsParcacigi::bekleyenSayisi() const {
  std::lock_guard kilit(d_->m);
  return d_->isler.size() + (d_->calisiyor ? 1 : 0);
}

std::size_t SiraliIsParcacigi::birakilanSayisi() const {
  std::lock_guard kilit(d_->m);
  return d_->birakilan;
}

void SiraliIsParcacigi::calis(std::shared_ptr<Durum> d, std::uint64_t nesil) {
  for (;;) {
    std::function<void()> is;
    {
      std::unique_lock kilit(d->m);
      d->kosul.wait(kilit, [&] { return d->bitsin || !d->isler.empty() || d->nesil != nesil; });
      if (d->nesil != nesil || d->isler.empty())
        return;
      is = std::move(d->isler.front());
      d->isler.pop_front();
      d->calisiyor = true;
      d->baslangic = std::chrono::steady_clock::now();
    }
    is();
    std::lock_guard kilit(d->m);
    if (d->nesil != nesil)
      return; // left behind: another thread has the queue
    d->calisiyor = false;
  }
}

} // namespace kavilo
