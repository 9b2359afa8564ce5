#pragma once

// Keyframe positions, their time stamps and the PAT/PMT packets of a local transport
// stream file, for playlists of keyframe-aligned byte ranges. Each scan opens, reads and
// closes the file within the call; a file that cannot be read raises std::runtime_error.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace telvora {

struct KeyframeInfo {
  qint64 offset = 0;
  qint64 pts = 0; // 33 bits, 90 kHz
  bool operator==(const KeyframeInfo &) const = default;
};

// A byte source the HTTP/1.0 responder serves: its length, its MIME type and a ranged
// reader over [start, end).
struct MediaSource {
  qint64 length = 0;
  QString contentType;
  std::function<QByteArray(qint64 start, qint64 end)> openRead;

  QString toString() const;
};

class TsKeyframeScanner {
public:
  static constexpr qint64 kChunkSize = 192512;
  static constexpr qint64 kPatPmtWindow = 63920;

  // Ascending, without duplicates, always beginning with 0.
  static std::vector<qint64> findKeyframeOffsets(const QString &file);
  // Ordered by offset, beginning at offset 0; nothing without a keyframe with a PTS.
  static std::optional<std::vector<KeyframeInfo>> findKeyframeOffsetsWithPts(const QString &file);
  // The first PAT packet and its PMT packet (376 bytes), the PAT alone (188), or nothing.
  static std::optional<QByteArray> extractPatPmt(const QString &file);
};

} // namespace telvora
