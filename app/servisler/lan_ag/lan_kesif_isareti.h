#pragma once

// The discovery beacon of the LAN (UDP 34802): one compact JSON object in UTF-8 per
// datagram, {"tip":"kavilo_discovery","id":...,"ad":...,"port":34801}, keys in that
// order. Plain functions over bytes (any thread), kept apart from the sockets so that
// they can be fuzzed alone.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavilo::lan_kesif {

inline constexpr quint16 kIsaretPortu = 34802;
// The pairing port that the beacon and the mDNS record carry (receivers do not use it).
inline constexpr quint16 kEslesmePortu = 34801;
inline constexpr auto kIsaretTipi = "kavilo_discovery";
inline constexpr auto kBilinmeyenAd = "Bilinmeyen Cihaz";
// A beacon is about a hundred bytes; a longer datagram is not read at all.
inline constexpr qsizetype kEnUzunIsaret = 4096;

// The beacon of the device `id` named `ad`.
QByteArray isaretYaz(const QString &id, const QString &ad);

struct Isaret {
  QString id;
  QString ad;
  bool operator==(const Isaret &) const = default;
};

// A datagram read as a beacon: none unless it is strict UTF-8 JSON, an object whose
// "tip" is "kavilo_discovery", with an id that is a non-empty string or a number (taken
// as its text). The name is the text of "ad" (a string or a number); "Bilinmeyen Cihaz"
// when it is missing, empty or of another kind. "port" is not read.
std::optional<Isaret> isaretOku(const QByteArray &veri);

} // namespace kavilo::lan_kesif
