#pragma once

// The owner's decisions for streaming a video to a peer, as pure functions: which source
// a `video_bilgi_istek` is offered, and which bytes a `parca_istek` asks for. Any thread.

#include <QJsonObject>
#include <QString>

#include <deque>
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

// The viewer's reading of the owner's `video_bilgi_yanit`: `kaynak` as text ("" when it is
// not one), `boyut` as a whole number of at least 0 below 2^53 (else 0) and `sure` as a
// number from 1 below 9e15 ms, fractions dropped (else 0).
Kaynak teklifOku(const QJsonObject &yanit);
// An offer the chunked way can use: "proxy" or "orijinal" with a size above 0. Anything
// else ("canli", "yok", an unknown source, no size) makes the viewer fall back.
bool parcaliKullanilirMi(const Kaynak &k);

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

// How far a viewer's tagged chunk requests may run ahead of its acknowledgements
// (`parca_ack`), one per asking device. Before acknowledgements show how fast the viewer
// takes the bytes it is the full 2 MiB, so a viewer that never acknowledges gets 2 MiB
// and one piece. Once they do (acknowledged bytes over at least half a second of the last
// two), it is what a quarter second at that rate carries, and never less than the largest
// acknowledgement step seen plus two pieces (a viewer acknowledging in large steps is never
// left waiting for bytes the window holds back), nor more than 2 MiB. On a slow link the
// bytes a cancelled range has already handed on, which the next range then waits behind,
// are thus a fraction of a second, not 2 MiB; on a fast one nothing changes.
class OnayPenceresi {
public:
  static constexpr qint64 kEnFazla = 2'097'152;
  static constexpr qint64 kParca = 61'440; // a tagged piece's data

  // `yeniBayt` more bytes acknowledged at `simdiMs` (an acknowledgement that moved a count).
  void onaylandi(qint64 simdiMs, qint64 yeniBayt);
  qint64 pencere(qint64 simdiMs) const;

private:
  struct Ornek {
    qint64 ms = 0;
    qint64 toplam = 0; // acknowledged bytes up to and with this one
    qint64 adim = 0;
  };
  std::deque<Ornek> ornekler_;
  qint64 toplam_ = 0;
};

} // namespace kavilo::video_akis
