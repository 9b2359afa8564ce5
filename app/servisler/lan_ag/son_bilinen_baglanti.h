#pragma once

// How every paired device was last reached and when, kept across restarts in the
// preference "son_bilinen_baglanti_v1", so that right after start-up, before the LAN
// and internet roads have verified anything, a device shows as reachable or asleep
// rather than unreachable. Kinds: 0 offline on the signalling server, 1 LAN, 2 internet,
// 3 asleep on the server. Everything is static: one record per process. Times come from
// saat(); the preference holds UTC milliseconds. UI thread only.

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace kavilo {

class TercihDeposu;

namespace son_bilinen {

inline constexpr auto kAnahtar = "son_bilinen_baglanti_v1";
// A recent LAN record is not turned into an internet one.
inline constexpr qint64 kLanKorumaMs = 180'000;
// The same kind is not recorded again sooner.
inline constexpr qint64 kAyniTurMs = 300'000;
// A record older than this says nothing.
inline constexpr qint64 kGecerlilikMs = 12LL * 3600 * 1000;
inline constexpr qint64 kAcilisPenceresiMs = 25'000;
inline constexpr qint64 kYazmaGecikmesiMs = 3'000;

struct Girdi {
  int tur = 0;
  qint64 anMs = 0;
  bool operator==(const Girdi &) const = default;
};
using Harita = QHash<QString, Girdi>;

// Whether a record of `yeniTur` now replaces `eski`.
bool kaydedilsinMi(const std::optional<Girdi> &eski, int yeniTur, qint64 simdiMs);
// The kind `g` still tells at `simdiMs` (none when older than 12 h or not a known kind).
std::optional<int> gecerliTur(const std::optional<Girdi> &g, qint64 simdiMs);
// The stored text read into `hedef` member by member; the first bad member stops it
// (those before stay) and its error is returned.
std::optional<QString> coz(const QString &metin, Harita &hedef);
QString yaz(const Harita &harita);

} // namespace son_bilinen

class SonBilinenBaglanti {
public:
  SonBilinenBaglanti() = delete;

  // Loads the record from `depo`, which later writes go to as well (it outlives the
  // record's use). Once at start-up.
  static QCoro::Task<void> yukle(TercihDeposu &depo);
  // The device was reached now by `tur`; the write follows 3 s after the last record.
  static void kaydet(const QString &cihazId, int tur);
  static std::optional<int> sonDurum(const QString &cihazId);
  // True for 25 s from the first time it is asked.
  static bool acilisPenceresindeMi();
  static bool dogrulandiMi(const QString &cihazId);

  // Tests: forgets everything (the store too).
  static void testIcinSifirla();
};

} // namespace kavilo
