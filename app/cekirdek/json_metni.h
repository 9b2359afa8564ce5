#pragma once

// Text written into hand-built JSON lines.

#include <QByteArray>
#include <QString>

namespace kavilo {

// Appends `s` as a JSON string (quotes included), escaped as Qt's JSON writer does it:
// the quote, the backslash and the control characters; everything else as UTF-8.
inline void jsonMetniEkle(QByteArray &o, const QString &s) {
  static constexpr char kHex[] = "0123456789abcdef";
  o += '"';
  for (const char c : s.toUtf8()) {
    const auto u = uchar(c);
    switch (u) {
    case '"':
      o += "\\\"";
      break;
    case '\\':
      o += "\\\\";
      break;
    case '\b':
      o += "\\b";
      break;
    case '\f':
      o += "\\f";
      break;
    case '\n':
      o += "\\n";
      break;
    case '\r':
      o += "\\r";
      break;
    case '\t':
      o += "\\t";
      break;
    default:
      if (u < 0x20) {
        o += "\\u00";
        o += kHex[u >> 4];
        o += kHex[u & 0xf];
      } else {
        o += c;
      }
    }
  }
  o += '"';
}

} // namespace kavilo
