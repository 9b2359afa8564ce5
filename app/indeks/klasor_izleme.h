#pragma once

// The folder watching of the indexer: one KlasorIzleyici per existing active folder, kept
// in line with the folder list, and the quiet time after changes. A change (hidden files
// aside) restarts an 8 s timer; when it runs out the owner is told once. An event that
// says changes may have been missed tells the owner the same way. UI thread; the new
// watchers are started together on a worker and handed over to this thread.

#include "cekirdek/akis.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class KlasorIzleyici;
struct KlasorOlayi;
class Veritabani;
class Zamanlayici;

class KlasorIzleme final {
public:
  // The quiet time after the last change before the owner is told.
  static constexpr qint64 kErtelemeMs = 8'000;

  // `degisti` is called once the quiet time after changes has run out; the watchers'
  // events are delivered in the context of `baglam`.
  KlasorIzleme(Veritabani &db, QObject *baglam, std::function<void()> degisti);
  ~KlasorIzleme();

  // Brings the watchers in line with the existing active folders; never raises. One
  // update at a time: a call during one makes it look again when it is done.
  // `aktifYollar`: the active folders as the caller already read them; none: read from
  // the database.
  QCoro::Task<void> senkronla(std::optional<QStringList> aktifYollar = std::nullopt);
  // While new watchers are being started on a worker: that start, which a worker may
  // wait for (it waits for nothing itself, and it was queued before whatever waits for
  // it). None otherwise.
  std::optional<QFuture<void>> baslatiliyor() const { return baslatma_; }
  const QSet<QString> &izlenenKlasorler() const { return izlenenKlasorler_; }

private:
  // The active folders are read from the database when none are given.
  QCoro::Task<void> guncelle(std::optional<QStringList> aktifYollar);
  void olay(const KlasorOlayi &olay);

  Veritabani &db_;
  QObject *baglam_;
  std::function<void()> degisti_;
  std::vector<std::unique_ptr<KlasorIzleyici>> izleyiciler_;
  std::vector<Abonelik> abonelikler_;
  QSet<QString> izlenenKlasorler_;
  bool senkronCalisiyor_ = false;
  bool senkronTekrar_ = false;
  std::optional<QFuture<void>> baslatma_;
  std::unique_ptr<Zamanlayici> erteleme_;
};

} // namespace kavilo
