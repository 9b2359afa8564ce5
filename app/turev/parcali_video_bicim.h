#pragma once

// The byte arithmetic of the sparse video cache, as pure functions. Any thread.

#include <QByteArray>
#include <QPair>

#include <optional>

namespace kavilo::parcali_bicim {

// The tail range [start, end) a player needs before it can start playing a file of
// `boyut` bytes whose first bytes are `bas`, or none:
// - an MP4 head (bytes 4..7 "ftyp"): its top-level boxes are walked while 8 header bytes
//   lie in `bas` (size 1: the 64-bit size that follows; size 0: to the end of the file);
//   "moov" first, a size below 8, a size past the end of the file or a header cut short:
//   none; "mdat" ending before the end: [its end, boyut) when that is at most 48 MiB, else
//   the last 8 MiB;
// - anything else: the last 1 MiB of a file over 2 MiB, else none.
// No sum overflows, whatever the sizes say.
std::optional<QPair<qint64, qint64>> kuyrukAraligi(const QByteArray &bas, qint64 boyut);

} // namespace kavilo::parcali_bicim
