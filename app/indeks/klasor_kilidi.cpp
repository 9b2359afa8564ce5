/*
 * Grants the lock as numbered turns: each grant gets a fresh number, and a release counts only
 * while its number is still the current one. A release with waiters queued hands the lock straight
 * to the front one.
 */
#include "indeks/klasor_kilidi.h"

#include "cekirdek/tek_seferlik_bitis.h"

#include <deque>
#include <memory>

namespace kavilo {

namespace {

// Shared pointers, so that the copy in the queue and the one in the waiting coroutine see the same
// number and completion.
struct Bekleyen {
  std::shared_ptr<TekSeferlikBitis> bitis = std::make_shared<TekSeferlikBitis>();
  std::shared_ptr<quint64> nesil = std::make_shared<quint64>(0);
};

struct Durum {
  quint64 nesil = 0; // of the holder; 0: free
  quint64 sonNesil = 0;
  std::deque<Bekleyen> bekleyenler;
};

Durum &_durum() {
  static Durum d;
  return d;
}

void _sonrakine() {
  Durum &d = _durum();
  d.nesil = 0;
  if (!d.bekleyenler.empty()) {
    Bekleyen b = d.bekleyenler.front();
    d.bekleyenler.pop_front();
    // The next one holds it from now on: nobody can take it in between.
    d.nesil = ++d.sonNesil;
    *b.nesil = d.nesil;
    b.bitis->tamamla();
  }
}

} // namespace

KlasorKilidi::Tutucu &KlasorKilidi::Tutucu::operator=(Tutucu &&o) noexcept {
  if (this != &o) {
    birak();
    nesil_ = std::exchange(o.nesil_, 0);
  }
  return *this;
}

void KlasorKilidi::Tutucu::birak() {
  // If zorlaBirak passed turn 3 on as 4, the holder of 3 finds 4 here and changes nothing.
  const quint64 n = std::exchange(nesil_, 0);
  if (n != 0 && _durum().nesil == n)
    _sonrakine();
}

QCoro::Task<KlasorKilidi::Tutucu> KlasorKilidi::al() {
  Durum &d = _durum();
  if (d.nesil == 0 && d.bekleyenler.empty()) {
    d.nesil = ++d.sonNesil;
    co_return Tutucu(d.nesil);
  }
  Bekleyen b;
  d.bekleyenler.push_back(b);
  co_await b.bitis->bekle();
  co_return Tutucu(*b.nesil);
}

bool KlasorKilidi::tutuluyor() { return _durum().nesil != 0; }

void KlasorKilidi::zorlaBirak() {
  if (_durum().nesil != 0)
    _sonrakine();
}

} // namespace kavilo
