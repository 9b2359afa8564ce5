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
// come back a character short. Plain ASCII goes straight into `o`; runs of other
// characters are encoded whole, as QString::toUtf8 encodes them (a lone surrogate
// becomes '?'): a run never splits a surrogate pair, since it ends only at ASCII.
inline void jsonMetniEkle(QByteArray &o, const QString &s) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto *p = reinterpret_cast<const char16_t *>(s.constData());
  const char16_t *const son = p + s.size();
  o += '"';
  if (p != son && *p == 0xFEFF) {
    o += "\\ufeff";
    ++p;
  }
  while (p != son) {
    // A run that needs no escape is copied in one go.
    const char16_t *kosu = p;
    while (p != son && *p < 0x80 && *p >= 0x20 && *p != u'"' && *p != u'\\')
      ++p;
    if (p != kosu) {
      const qsizetype n = qsizetype(p - kosu);
      const qsizetype eski = o.size();
      o.resize(eski + n);
      char *h = o.data() + eski;
      for (qsizetype i = 0; i < n; ++i)
        h[i] = char(kosu[i]);
    }
    if (p == son)
      break;
    const char16_t u = *p;
    if (u >= 0x80) {
      const char16_t *ascii = p;
      while (ascii != son && *ascii >= 0x80)
        ++ascii;
      o += QStringView(p, ascii - p).toUtf8();
      p = ascii;
      continue;
    }
    ++p;
    switch (u) {
    case u'"':
      o += "\\\"";
      break;
    case u'\\':
      o += "\\\\";
      break;
    case u'\b':
      o += "\\b";
      break;
    case u'\f':
      o += "\\f";
      break;
    case u'\n':
      o += "\\n";
      break;
    case u'\r':
      o += "\\r";
      break;
    case u'\t':
      o += "\\t";
      break;
    default:
      o += "\\u00";
      o += kHex[u >> 4];
      o += kHex[u & 0xf];
    }
  }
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
