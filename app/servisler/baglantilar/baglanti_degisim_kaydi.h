#pragma once

// The link change log: for every link (by its uuid) when it was last changed and when
// it was deleted on this device, and a counter of local changes. Link sync compares
// the times with a peer's and sends the deletions; the counter tells it that something
// changed. The database's link writes report here (BaglantiDegisimAlicisi).
//
// Two maps in memory, saved 1 s after the last change as JSON objects (uuid →
// milliseconds since the epoch) under "baglanti_degisim_v1" and "baglanti_silinen_v1".
// A uuid is in at most one map; entries are never pruned. Each key loads on its own (a
// damaged one leaves the other loading), a change recorded before the load wins over
// the stored time, and nothing is saved before the load, so a damaged or unread key is
// never written over with a partial map. Times and the timer come from saat().
//
// One log per process (ornek(), installed by start-up); tests make their own over a
// store of their own. UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/baglanti_degisim.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>
#include <vector>

namespace kavilo {

class TercihDeposu;
class Zamanlayici;

class BaglantiDegisimKaydi final : public BaglantiDegisimAlicisi {
public:
  static constexpr qint64 kKayitGecikmesiMs = 1000;
  static constexpr auto kDegisimAnahtari = "baglanti_degisim_v1";
  static constexpr auto kSilinenAnahtari = "baglanti_silinen_v1";

  // The log keeps to `depo`, which outlives it.
  explicit BaglantiDegisimKaydi(TercihDeposu &depo);
  ~BaglantiDegisimKaydi() override;

  // The process's log (null until start-up installs one).
  static BaglantiDegisimKaydi *ornek();
  static void ornekAyarla(std::shared_ptr<BaglantiDegisimKaydi> kayit);
  static std::shared_ptr<BaglantiDegisimKaydi> ornekPaylasimi();

  // Records a change (a deletion) of `uuid` now; nothing while a merge runs or for an
  // empty uuid. Schedules the save and raises `surum`.
  void degisti(const QString &uuid) override;
  void silindi(const QString &uuid) override;
  // What a merge of link sync records once its write committed: each pair sets the time
  // of a uuid in one map and drops it from the other. Schedules the save; `surum` stays,
  // so that a merge never makes the devices notify each other again.
  struct Birlesim {
    std::vector<std::pair<QString, qint64>> degisim;
    std::vector<std::pair<QString, qint64>> silinen;
  };
  void birlesimKaydet(const Birlesim &b);
  // Reads the stored maps into memory; done when it returns (at once after the first call).
  QCoro::Task<void> yukle();
  bool yuklendiMi() const { return yuklendi_; }

  // Read and, by the sync merge, written directly.
  QHash<QString, qint64> degisim;
  QHash<QString, qint64> silinen;
  Gozlenebilir<qint64> surum{0};
  // While set, changes are not recorded. Link sync does not set it: its merge writes
  // report nothing, and edits made while a merge runs are recorded as any other.
  bool birlestirmede = false;

private:
  void kaydet(QHash<QString, qint64> &hedef, QHash<QString, qint64> &oteki, const QString &uuid);
  void planla();
  void diskeYaz();
  QHash<QString, qint64> anahtarOku(const char *anahtar) const;

  TercihDeposu &depo_;
  bool yuklendi_ = false;
  bool kayitBekliyor_ = false;
  std::unique_ptr<Zamanlayici> zamanlayici_;
};

} // namespace kavilo
