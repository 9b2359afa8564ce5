#pragma once

// SubRip to WebVTT for TVs that only read WebVTT, and the removal of HLS timestamp maps.

#include <QString>

namespace telvora {

class SubtitleConverter {
public:
  static bool isSrt(const QString &text);
  static QString srtToVtt(const QString &text);
  static QString stripTimestampMap(const QString &text);
  // Leading white space, a byte-order mark included.
  static QStringView withoutLeadingSpace(QStringView text);
};

} // namespace telvora
