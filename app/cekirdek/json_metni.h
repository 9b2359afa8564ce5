#pragma once

// Text written into hand-built JSON lines, and JSON values read back as text.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstring>
#include <utility>

namespace kavilo {

// Appends the escape of the ASCII character `u` (the quote, the backslash or a control
// character) as Qt's JSON writer writes it.
inline void jsonKacisEkle(QByteArray &o, unsigned u) {
  static constexpr char kHex[] = "0123456789abcdef";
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

// Appends `s` as a JSON string (quotes included), escaped as Qt's JSON writer does it:
// the quote, the backslash and the control characters; everything else as UTF-8. One
// exception: a text that begins with U+FEFF writes it as "\ufeff", since Qt's reader
// drops a byte order mark at the start of a string without escapes, and the text would
// come back a character short. Plain ASCII goes straight into `o`; runs of other
// characters are encoded whole, as QString::toUtf8 encodes them (a lone surrogate
// becomes '?'): a run never splits a surrogate pair, since it ends only at ASCII.
inline void jsonMetniEkle(QByteArray &o, const QString &s) {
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
    jsonKacisEkle(o, u);
  }
  o += '"';
}

// The length of the well-formed UTF-8 sequence at `p` (one code point, U+0080 and up,
// no surrogate, no overlong form), or 0 when the bytes there are not one.
inline int utf8DiziUzunlugu(const unsigned char *p, const unsigned char *son) {
  const auto devam = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  const unsigned char c = *p;
  const std::ptrdiff_t kalan = son - p;
  if (c >= 0xC2 && c <= 0xDF)
    return kalan >= 2 && devam(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (kalan < 3 || !devam(p[1]) || !devam(p[2]))
      return 0;
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F))
      return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (kalan < 4 || !devam(p[1]) || !devam(p[2]) || !devam(p[3]))
      return 0;
    if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F))
      return 0;
    return 4;
  }
  return 0;
}

// Appends stored UTF-8 bytes as a JSON string, byte for byte as
// jsonMetniEkle(o, QString::fromUtf8(utf8)) does, without the decoding: well-formed
// UTF-8 is copied as it is (toUtf8 gives the same bytes back), the quote, the backslash
// and the control characters are escaped. Bytes whose decoding is not the identity (a
// byte order mark at the start, which fromUtf8 drops; a sequence that is not UTF-8,
// which becomes replacement characters) take the decoding path for the whole text.
inline void jsonUtf8MetniEkle(QByteArray &o, QByteArrayView utf8) {
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  const unsigned char *const son = p + utf8.size();
  const qsizetype baslangic = o.size();
  const auto coz = [&] {
    o.truncate(baslangic);
    jsonMetniEkle(o, QString::fromUtf8(utf8));
  };
  if (utf8.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
    return coz();
  o += '"';
  while (p != son) {
    // A run that needs no escape is copied in one go: ASCII and well-formed sequences.
    const unsigned char *kosu = p;
    while (p != son) {
      // Eight plain ASCII bytes at a time while none of them needs a look.
      while (son - p >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        constexpr quint64 k01 = 0x0101010101010101ULL, k80 = 0x8080808080808080ULL;
        const auto sifirVar = [](quint64 v) { return ((v - k01) & ~v & k80) != 0; };
        if ((w & k80) != 0 || ((w - 0x20 * k01) & ~w & k80) != 0 || sifirVar(w ^ (u'"' * k01)) ||
            sifirVar(w ^ (u'\\' * k01)))
          break;
        p += 8;
      }
      if (p == son)
        break;
      const unsigned char c = *p;
      if (c < 0x80) {
        if (c < 0x20 || c == '"' || c == '\\')
          break;
        ++p;
        continue;
      }
      const int n = utf8DiziUzunlugu(p, son);
      if (n == 0)
        return coz();
      p += n;
    }
    if (p != kosu)
      o.append(reinterpret_cast<const char *>(kosu), qsizetype(p - kosu));
    if (p == son)
      break;
    jsonKacisEkle(o, *p++);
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
