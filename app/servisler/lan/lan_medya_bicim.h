#pragma once

// The wire arithmetic of the LAN media HTTP port (TCP 34804), as pure functions: which
// route and item a request names, and what its "Range" header asks of a file of a given
// length. Any thread.

#include <QHash>
#include <QString>

#include <optional>

namespace kavilo::lan_medya {

enum class Rota {
  bilinmeyen, // anything else: 404
  avatar,     // "/avatar": the small profile photo, no token asked
  medya,      // "/medya/{key}" and "/medya_proxy/{key}": the item's own file
  akis,       // "/video_akis/{key}" and "/ses_akis/{key}": a relayed live stream
  parcali     // "/video_parca/{key}": a remote video from its sparse cache
};

struct Istek {
  Rota rota = Rota::bilinmeyen;
  QString anahtar;    // the second path segment, as given (its form is checked later)
  QString token;      // "token"; absent: ""
  bool yedek = false; // "yedek" is exactly "1"
  qint64 n = 0;       // "n", "i": whole numbers >= 0, anything else 0
  qint64 i = 0;
};

// `yol`: the decoded path without the query; `sorgu`: the decoded query arguments (the
// first of a repeated name). "/avatar" is one segment; the other routes exactly two,
// the second not empty ("/medya/k/" and "//medya/k" are unknown).
Istek istekCoz(const QString &yol, const QHash<QString, QString> &sorgu);

// The answer to a "Range" header for a file of `boyut` bytes:
// - 200, the whole file: no header, a header not in the "bytes=" unit, one that does not
//   parse, or a last byte before the first; and a 0-byte file whatever the header;
// - 206, bytes `bas`..`son` inclusive: only the first range of a list counts; an open end
//   or an end past the file ends at its last byte; "bytes=-N" is the last N bytes (the
//   whole file when N is larger);
// - 416 (with "Content-Range: bytes */F"): a first byte at or past the end, "bytes=-0",
//   a list of kAralikEnFazla ranges or more, or a header over kAralikBasligiEnFazla bytes.
inline constexpr int kAralikEnFazla = 16;
inline constexpr qsizetype kAralikBasligiEnFazla = 1024;
struct AralikYaniti {
  int durum = 200;
  qint64 bas = 0;
  qint64 son = -1; // 200: boyut - 1

  qint64 uzunluk() const { return son - bas + 1; }
  bool operator==(const AralikYaniti &) const = default;
};
AralikYaniti aralikCoz(const std::optional<QString> &range, qint64 boyut);
// The "Content-Range" value of a 206 or 416 answer; "" for a 200.
QString icerikAraligi(const AralikYaniti &y, qint64 boyut);

// Is a delivery recorded for this request: a whole download (no header), or the first
// range of a ranged one (starts with "bytes=0-", but not the one-byte probe "bytes=0-0").
bool teslimKaydedilirMi(const std::optional<QString> &range);

} // namespace kavilo::lan_medya
