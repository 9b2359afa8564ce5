#pragma once

// Runs a query as its source changes, at the rate of SeyrekUygulayici, so that only the
// results that are applied are ever computed: the first run at once (baslat), and after
// that a change (degisti) starts an interval of `araMs` at whose end the query runs once
// and its result is applied, however many changes came meanwhile. A change while a query
// runs waits for its result, and the interval then starts from that result, so applied
// results are always at least `araMs` apart after the first.
//
// The cover cards use it: a scan commits hundreds of times, and a summary query that
// runs after each commit only for its result to be replaced before it is shown costs
// the scan its time on the database's worker.
//
// The interval runs on `saat()` (tests move a SahteSaat). A failing query reports to
// `hata`; the next change runs it again. Destroying it drops the running query's result.
// UI thread only.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kavilo {

template <typename T>
class SeyrekSorgulayici {
public:
  static constexpr qint64 kVarsayilanAraMs = 450;
  using Sorgu = std::function<QCoro::Task<T>()>;

  SeyrekSorgulayici(Sorgu sorgu, std::function<void(T)> uygula, std::function<void(std::exception_ptr)> hata = {},
                    qint64 araMs = kVarsayilanAraMs)
      : d_(std::make_shared<Durum>()) {
    d_->sorgu = std::move(sorgu);
    d_->uygula = std::move(uygula);
    d_->hata = std::move(hata);
    d_->araMs = araMs;
  }
  SeyrekSorgulayici(const SeyrekSorgulayici &) = delete;
  SeyrekSorgulayici &operator=(const SeyrekSorgulayici &) = delete;
  ~SeyrekSorgulayici() {
    d_->zamanlayici.reset();
    d_->bitti = true;
  }

  // The first run, at once.
  void baslat() {
    d_->kirli = true;
    calistir(d_);
  }
  void degisti() {
    d_->kirli = true;
    if (d_->calisiyor || (d_->zamanlayici && d_->zamanlayici->aktifMi()))
      return;
    araBaslat(d_);
  }

  // Queries run so far (tests, the benchmark).
  int calismaSayisi() const { return d_->calisma; }
  bool bekleyenVar() const { return d_->kirli; }

private:
  struct Durum {
    Sorgu sorgu;
    std::function<void(T)> uygula;
    std::function<void(std::exception_ptr)> hata;
    qint64 araMs = kVarsayilanAraMs;
    std::unique_ptr<Zamanlayici> zamanlayici;
    bool kirli = false, calisiyor = false, bitti = false;
    int calisma = 0;
  };

  static void araBaslat(const std::shared_ptr<Durum> &d) {
    if (!d->zamanlayici)
      d->zamanlayici = saat().zamanlayiciYap();
    std::weak_ptr<Durum> zayif = d;
    d->zamanlayici->baslat(d->araMs, false, [zayif] {
      if (auto d = zayif.lock(); d && !d->bitti && d->kirli)
        calistir(d);
    });
  }

  static void calistir(const std::shared_ptr<Durum> &d) {
    if (d->calisiyor)
      return;
    d->kirli = false;
    d->calisiyor = true;
    ++d->calisma;
    arkaPlandaBaslat(sorgula(d), QStringLiteral("SeyrekSorgulayici"));
  }

  // Kept alive by its own reference while the query runs: the result reaches a state that
  // is gone only to be dropped.
  static QCoro::Task<void> sorgula(std::shared_ptr<Durum> d) {
    std::exception_ptr e;
    std::optional<T> sonuc;
    try {
      auto gorev = d->sorgu();
      sonuc.emplace(co_await std::move(gorev));
    } catch (...) {
      e = std::current_exception();
    }
    d->calisiyor = false;
    if (d->bitti)
      co_return;
    if (sonuc)
      d->uygula(std::move(*sonuc));
    else if (d->hata)
      d->hata(e);
    if (!d->bitti && d->kirli)
      araBaslat(d);
  }

  std::shared_ptr<Durum> d_;
};

} // namespace kavilo
