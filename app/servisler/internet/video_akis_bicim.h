#pragma once

// The owner's decisions for streaming a video to a peer, as pure functions: which source
// a `video_bilgi_istek` is offered, and which bytes a `parca_istek` asks for. Any thread.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kavilo::video_akis {

inline constexpr qint64 kCanliEsigiBitSn = 8'000'000;

struct Kaynak {
  QString kaynak; // "proxy", "canli" or "orijinal"
  qint64 boyut = 0;
  qint64 sureMs = 0;
  bool operator==(const Kaynak &) const = default;
};

// `proxyBoyutu`: the cached low-resolution copy's length when one counts (> 1,024 bytes).
// Without `hd` a copy is offered as "proxy"; else the file, as "canli" when (without `hd`)
// its bit rate (length × 8,000 ÷ duration) is above 8 Mbit/s, otherwise "orijinal". A
// duration below 1 ms gives the rate 0, so an unprobed video is never offered live.
Kaynak kaynakSec(bool hd, std::optional<qint64> proxyBoyutu, qint64 dosyaBoyutu, qint64 sureMs);

struct Aralik {
  qint64 bas = 0;
  qint64 son = 0; // exclusive
  qint64 boyut() const { return son - bas; }
  bool operator==(const Aralik &) const = default;
};

// The bytes [bas, son) of a source of `toplam` bytes that a `parca_istek` asks for: `bas`
// and `son` read as whole numbers (a fraction drops, a text or a missing field is absent:
// 0 and `toplam`), then `bas` clamped to [0, toplam] and `son` to [bas, toplam]. So a start
// past the end or an end before the start asks for nothing.
Aralik parcaAraligi(const QJsonObject &istek, qint64 toplam);

// The request's tag: `etiket` as a whole number, its lowest 32 bits (0 when absent).
quint32 parcaEtiketi(const QJsonObject &istek);

} // namespace kavilo::video_akis
