#pragma once

// The pull queue of the internet sync: one small asynchronous serial queue per device,
// so that the index pulls, backup lists, synced-item lists and backup pulls of one peer
// run one at a time, in the order they were queued, while those of different peers run
// side by side.
//
// - A call made from inside a running turn passes that turn (`Sira`) on and runs at
//   once: a backup pull's own index pull does not wait for itself.
// - An operation of a kind (`tur`) that finds one of the same kind still waiting joins
//   it: it gets that operation's result (what it asks beyond the waiting one, such as a
//   whole index, the caller records where the waiting one reads it when it starts). So
//   at most one operation of a kind runs and one waits per device, however many are
//   asked for.
// - An operation that fails frees the queue as one that succeeds does; its error reaches
//   its caller (and every caller that joined it).
//
// UI thread only. The table keeps one entry per device that was ever queued.

#include "cekirdek/tek_seferlik_bitis.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace kavilo {

class CihazCekmeSirasi {
public:
  // The turn of one running operation of a device.
  class Sira {
  public:
    const QString &cihazId() const { return cihazId_; }

  private:
    friend class CihazCekmeSirasi;
    QString cihazId_;
    quint64 no_ = 0;
  };

  // One queued operation with its result or error.
  template <typename T>
  struct Is {
    std::function<QCoro::Task<T>(Sira)> calistir;
    std::optional<T> sonuc;
    std::exception_ptr hata;
  };

  // Runs `is` (a function of the turn) in the queue of `cihazId` and gives its result,
  // or throws its error. `tur` "" is never joined; a kind holds one result type.
  template <typename T>
  QCoro::Task<T> calistir(QString cihazId, QString tur, std::function<QCoro::Task<T>(Sira)> is,
                          std::optional<Sira> icinde = std::nullopt) {
    auto yeni = std::make_shared<Is<T>>();
    yeni->calistir = std::move(is);
    auto yurut = [](std::shared_ptr<Is<T>> i, Sira s) -> QCoro::Task<void> {
      try {
        QCoro::Task<T> g = i->calistir(std::move(s));
        i->sonuc = co_await std::move(g);
      } catch (...) {
        i->hata = std::current_exception();
      }
    };
    QCoro::Task<std::shared_ptr<void>> giris =
        sirayaGir(std::move(cihazId), std::move(tur), yeni, std::move(icinde),
                  [yurut](std::shared_ptr<void> p, Sira s) { return yurut(std::static_pointer_cast<Is<T>>(p), s); });
    const std::shared_ptr<void> calisan = co_await std::move(giris);
    const auto sonuc = std::static_pointer_cast<Is<T>>(calisan);
    if (sonuc->hata)
      std::rethrow_exception(sonuc->hata);
    // Callers joined to one operation share its result: each takes a copy (QCoro moves
    // from a non-const value named in co_return).
    const T &deger = *sonuc->sonuc;
    co_return deger;
  }

  // Inspection (tests): the operations waiting for the device, whether one runs.
  int bekleyenSayisi(const QString &cihazId) const;
  bool calisiyorMu(const QString &cihazId) const;
  // Operations that joined a waiting one since the start.
  qint64 birlesenSayisi() const { return birlesen_; }

private:
  using Yurutucu = std::function<QCoro::Task<void>(std::shared_ptr<void>, Sira)>;
  // Queues (or joins, or runs at once) and returns the operation that ran, once it ended.
  QCoro::Task<std::shared_ptr<void>> sirayaGir(QString cihazId, QString tur, std::shared_ptr<void> is,
                                               std::optional<Sira> icinde, Yurutucu yurut);

  struct Bekleyen {
    std::shared_ptr<void> is;
    std::shared_ptr<TekSeferlikBitis> bitti;
  };
  struct Cihaz {
    std::shared_ptr<TekSeferlikBitis> kuyruk; // the last operation queued
    std::map<QString, Bekleyen> bekleyenler;  // kind -> the operation of it still waiting
    int bekleyen = 0;
    quint64 calisan = 0; // the turn running now (0: none)
  };
  QHash<QString, Cihaz> cihazlar_;
  quint64 sayac_ = 0;
  qint64 birlesen_ = 0;
};

} // namespace kavilo
