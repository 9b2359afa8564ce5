#pragma once

// A one-shot answer of the UI thread: the first `tamamla` sets its value, later ones are
// ignored; any number of waiters read it, each with a limit of the clock in force
// (saat()). An approval that a service asks of the user is one: the service waits, the
// root view completes it. Held by shared_ptr by everyone who completes or waits.

#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

template <typename T>
class TekSeferlikYanit {
public:
  bool tamamlandiMi() const { return deger_.has_value(); }
  const std::optional<T> &deger() const { return deger_; }

  // The first call wins; true when this call set the value.
  bool tamamla(T deger) {
    if (deger_)
      return false;
    deger_ = std::move(deger);
    bitis_->tamamla();
    return true;
  }

  // The value once it is set, or none when `sureMs` of the clock in force pass first.
  // The answer outlives the wait (the caller holds it).
  QCoro::Task<std::optional<T>> bekle(qint64 sureMs) {
    // Copies, not the member itself: g++ 12 moves from a member named in co_return, which
    // left every later reader an emptied value.
    if (deger_)
      co_return std::optional<T>(deger_);
    const std::shared_ptr<TekSeferlikBitis> asil = bitis_;
    const auto uyan = std::make_shared<TekSeferlikBitis>();
    const QMetaObject::Connection baglanti =
        QObject::connect(asil.get(), &TekSeferlikBitis::tamamlandi, uyan.get(), [uyan] { uyan->tamamla(); });
    std::unique_ptr<Zamanlayici> z = saat().zamanlayiciYap();
    z->baslat(sureMs, false, [uyan] { uyan->tamamla(); });
    QCoro::Task<void> bekleme = uyan->bekle();
    co_await std::move(bekleme);
    z->durdur();
    QObject::disconnect(baglanti);
    co_return std::optional<T>(deger_);
  }

private:
  std::optional<T> deger_;
  std::shared_ptr<TekSeferlikBitis> bitis_ = std::make_shared<TekSeferlikBitis>();
};

template <typename T>
using TekSeferlikYanitPtr = std::shared_ptr<TekSeferlikYanit<T>>;

} // namespace kavilo
