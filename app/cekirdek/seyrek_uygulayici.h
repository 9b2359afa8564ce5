#pragma once

// Applies a stream of values at a bounded rate: the first value at once, every later one
// at most once per `araMs`, always the newest. A value that arrives while the interval
// runs replaces the one waiting; when the interval ends the waiting one is applied and
// the next value starts a new interval. The cover cards use it so that a scan writing
// thousands of rows repaints each card a few times, not thousands.
//
// The interval runs on `saat()` (tests move a SahteSaat). Destroying it drops what waits.
// UI thread only.

#include "cekirdek/saat.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kavilo {

template <typename T>
class SeyrekUygulayici {
public:
  static constexpr qint64 kVarsayilanAraMs = 450;

  explicit SeyrekUygulayici(std::function<void(T)> uygula, qint64 araMs = kVarsayilanAraMs)
      : uygula_(std::move(uygula)), araMs_(araMs) {}
  SeyrekUygulayici(const SeyrekUygulayici &) = delete;
  SeyrekUygulayici &operator=(const SeyrekUygulayici &) = delete;

  void gelen(T deger) {
    if (!ilkUygulandi_) {
      ilkUygulandi_ = true;
      uygula_(std::move(deger));
      return;
    }
    bekleyen_ = std::move(deger);
    if (zamanlayici_ && zamanlayici_->aktifMi())
      return;
    if (!zamanlayici_)
      zamanlayici_ = saat().zamanlayiciYap();
    zamanlayici_->baslat(araMs_, false, [this] {
      if (!bekleyen_)
        return;
      T d = std::move(*bekleyen_);
      bekleyen_.reset();
      uygula_(std::move(d));
    });
  }

  bool bekleyenVar() const { return bekleyen_.has_value(); }

private:
  std::function<void(T)> uygula_;
  qint64 araMs_;
  bool ilkUygulandi_ = false;
  std::optional<T> bekleyen_;
  std::unique_ptr<Zamanlayici> zamanlayici_;
};

} // namespace kavilo
