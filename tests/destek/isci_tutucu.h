#pragma once

// Holds a database's worker with a job of its own until birak() (at the latest when the
// holder goes): jobs queued meanwhile wait behind it, so a test can act while a
// coroutine is known to be waiting for its answer.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "veritabani/veritabani.h"

#include <exception>
#include <future>

namespace kavilo::test {

class IsciTutucu {
public:
  explicit IsciTutucu(Veritabani &db) {
    std::shared_future<void> f = vaat_.get_future().share();
    arkaPlandaBaslat(tut(db, f), QStringLiteral("test"));
    // Taken from the queue: the worker is inside the job.
    tutuyor_ = bekleKadar([&db] { return db.bekleyenIsSayisi() == 0; });
  }
  ~IsciTutucu() { birak(); }
  IsciTutucu(const IsciTutucu &) = delete;
  IsciTutucu &operator=(const IsciTutucu &) = delete;

  bool tutuyor() const { return tutuyor_; }
  void birak() {
    if (!std::exchange(birakildi_, true))
      vaat_.set_value();
  }

private:
  static QCoro::Task<void> tut(Veritabani &db, std::shared_future<void> f) {
    try {
      QCoro::Task<int> is = db.calistir([f](vt::SqlBaglantisi &) {
        f.wait();
        return 0;
      });
      co_await std::move(is);
    } catch (const std::exception &) {
      // The database went before its answer came: nothing to do with it.
    }
  }

  std::promise<void> vaat_;
  bool birakildi_ = false;
  bool tutuyor_ = false;
};

} // namespace kavilo::test
