#pragma once

// Summaries of items: the throttled gallery watch, card and kind summaries, and the
// per-device streams shared by every caller.
//
// Reached through the database object (Veritabani::ozetler()); every operation runs on its
// worker as described in veritabani.h. Call from the UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"
#include "veritabani/oge_sorgulari.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class Veritabani;
namespace vt {
class SqlBaglantisi;
struct Kosul;
} // namespace vt

class OzetSorgulari {
public:
  explicit OzetSorgulari(Veritabani &db) : db_(db) {}
  OzetSorgulari(const OzetSorgulari &) = delete;
  OzetSorgulari &operator=(const OzetSorgulari &) = delete;

  struct OgeFiltresi {
    std::optional<QString> cihazId;
    std::optional<QString> klasorYolu;
    std::optional<QString> tur;
  };
  // The gallery's list, throttled: re-runs after changes of ogeler no sooner than
  // 500 ms (up to 2000 rows), 2.5 s (up to 8000) or 6 s after the end of the last run.
  SonDegerAkisi<std::vector<Oge>> ogeleriIzle(OgeFiltresi filtre = {});
  // Card summary: how many rows, their bytes, the newest `limit` of them.
  struct KartOzeti {
    qint64 sayi = 0;
    qint64 boyut = 0;
    std::vector<Oge> ilkler;
    bool operator==(const KartOzeti &) const = default;
  };
  struct KartFiltresi {
    std::optional<QString> cihazId;
    std::optional<QStringList> klasorYollari;
    std::optional<QString> klasorYolu;
    std::optional<QString> tur;
    qint64 limit = 15;
  };
  // Kinds in the order they first occur, each with its count and bytes.
  using TurOzeti = std::vector<std::pair<QString, OgeSorgulari::OgeOzeti>>;

  SonDegerAkisi<KartOzeti> kartOzetiIzle(KartFiltresi filtre);
  // The same summary read once, for a caller that paces its own re-runs on the changes
  // of kartOzetiTablolari() (Veritabani::degisiklikler).
  QCoro::Task<KartOzeti> kartOzeti(KartFiltresi filtre);
  static const QStringList &kartOzetiTablolari();
  // `esitlenen`: the items synced with the device instead of the device's own rows.
  SonDegerAkisi<TurOzeti> cihazTurOzetiIzle(QString cihazId, bool esitlenen);
  // Shared per device: every caller gets the same stream, which replays its last value.
  SonDegerAkisi<KartOzeti> cihazOzetiIzle(const QString &cihazId);
  SonDegerAkisi<std::vector<Oge>> cihazKapakIzle(const QString &cihazId);

  // While `mesgulMu` answers true (the indexer installs its own), every watch of the
  // database (Veritabani::izle) runs again no sooner than kMesgulTabanMs, or four times
  // its own last run (at most kMesgulTavanMs) if that is longer, after the end of its
  // last run: a scan's hundreds of commits cost each watch one run per interval, and a
  // slow watch at most a fifth of the worker. A first run, and a run while nothing is
  // busy, start at once. The gallery's throttled list stretches its intervals the same
  // way (up to three times the ceiling).
  static constexpr qint64 kMesgulTabanMs = 1000;
  static constexpr qint64 kMesgulTavanMs = 10'000; // the floor never grows past this
  void mesguliyetAyarla(std::function<bool()> mesgulMu) { mesgulMu_ = std::move(mesgulMu); }
  bool mesgulMu() const { return mesgulMu_ && mesgulMu_(); }
  // Queries the database's watches ran so far (tests).
  qint64 izlemeCalismaSayisi() const { return izlemeCalismasi_; }

private:
  friend class Veritabani;
  struct SeyrekIzleme;
  struct KartSorgusu;
  static KartSorgusu kosul(const KartFiltresi &f);
  static KartOzeti kartOzetiOku(vt::SqlBaglantisi &b, const KartSorgusu &k);
  SonDegerAkisi<std::vector<Oge>> seyrekIzle(std::function<std::vector<Oge>(vt::SqlBaglantisi &)> sorgu);
  void seyrekPlanla(const std::shared_ptr<SeyrekIzleme> &s);
  void seyrekYenile(const std::shared_ptr<SeyrekIzleme> &s);
  void seyrekCalistir(const std::shared_ptr<SeyrekIzleme> &s);
  template <typename K, typename T>
  static SonDegerAkisi<T> sonDegerliYayin(SonDegerAkisi<K> kaynak, std::function<T(const K &)> donustur);

  QHash<QString, SonDegerAkisi<KartOzeti>> ozetAkislari_;
  QHash<QString, SonDegerAkisi<std::vector<Oge>>> kapakAkislari_;
  std::function<bool()> mesgulMu_;
  qint64 izlemeCalismasi_ = 0;

  Veritabani &db_;
};

} // namespace kavilo
