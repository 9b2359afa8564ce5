#pragma once

// Text written into hand-built JSON lines, and JSON values read back as text.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringDecoder>

#include <utility>

namespace kavilo {

// Appends `s` as a JSON string (quotes included), escaped as Qt's JSON writer does it:
// the quote, the backslash and the control characters; everything else as UTF-8. One
// exception: a text that begins with U+FEFF writes it as "\ufeff", since Qt's reader
// drops a byte order mark at the start of a string without escapes, and the text would
// come back a character short.
inline void jsonMetniEkle(QByteArray &o, const QString &s) {
  static constexpr char kHex[] = "0123456789abcdef";
  o += '"';
  const QByteArray utf8 = s.toUtf8();
  const char *p = utf8.constData();
  const char *const son = p + utf8.size();
  if (s.startsWith(QChar(0xFEFF))) {
    o += "\\ufeff";
    p += 3;
  }
  // Runs that need no escape are appended whole.
  const char *kosu = p;
  for (; p != son; ++p) {
    const auto u = uchar(*p);
    if (u >= 0x20 && u != '"' && u != '\\')
      continue;
    o.append(kosu, p - kosu);
    kosu = p + 1;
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
      o += "\\u00";
      o += kHex[u >> 4];
      o += kHex[u & 0xf];
    }
  }
  o.append(kosu, son - kosu);
  o += '"';
}

// UTF-8 bytes as text with every byte order mark kept, as Qt's JSON reader keeps them in
// a string with escapes (QString::fromUtf8 drops one at the start). Otherwise as
// fromUtf8: stateless, so a sequence cut at the end becomes a replacement character too.
inline QString utf8MetniBomlarla(QByteArrayView utf8) {
  return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless)
      .decode(utf8);
}

// A JSON value as text: a string as it is, anything else in its compact JSON form
// (numbers with up to 17 significant digits).
inline QString jsonDegeriMetni(const QJsonValue &d) {
  switch (d.type()) {
  case QJsonValue::String:
    return d.toString();
  case QJsonValue::Bool:
    return d.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    return QStringLiteral("null");
  case QJsonValue::Double:
    return QString::number(d.toDouble(), 'g', 17);
  case QJsonValue::Array:
    return QString::fromUtf8(QJsonDocument(d.toArray()).toJson(QJsonDocument::Compact));
  case QJsonValue::Object:
    return QString::fromUtf8(QJsonDocument(d.toObject()).toJson(QJsonDocument::Compact));
  }
  return {};
}

} // namespace kavilo
