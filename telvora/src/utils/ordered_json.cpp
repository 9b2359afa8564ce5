/*
 * Builds JSON as text while values are added, with no tree behind it. body_ holds the members
 * without the outer brackets, which toBytes() puts around a copy, so adding can go on afterwards.
 * Each member passes through key() or append(), which use empty_ to decide on the comma.
 */
#include "utils/ordered_json.h"

#include <charconv>
#include <cmath>

namespace telvora {

OrderedJson OrderedJson::object() { return OrderedJson(false); }
OrderedJson OrderedJson::array() { return OrderedJson(true); }

// Must come right before the value, since it ends the text with a colon.
void OrderedJson::key(const QString &k) {
  if (!empty_)
    body_ += ',';
  empty_ = false;
  body_ += quote(k);
  body_ += ':';
}

OrderedJson &OrderedJson::add(const QString &k, const QString &text) {
  key(k);
  body_ += quote(text);
  return *this;
}

OrderedJson &OrderedJson::add(const QString &k, qint64 number) {
  key(k);
  body_ += QByteArray::number(number);
  return *this;
}

OrderedJson &OrderedJson::addReal(const QString &k, double number) {
  key(k);
  body_ += real(number);
  return *this;
}

OrderedJson &OrderedJson::add(const QString &k, bool value) {
  key(k);
  body_ += value ? "true" : "false";
  return *this;
}

// The nested value is written out now; later additions to it do not show here.
OrderedJson &OrderedJson::add(const QString &k, const OrderedJson &value) {
  key(k);
  body_ += value.toBytes();
  return *this;
}

// json is copied as it stands, so it has to be one complete JSON value.
OrderedJson &OrderedJson::addRaw(const QString &k, const QByteArray &json) {
  key(k);
  body_ += json;
  return *this;
}

OrderedJson &OrderedJson::append(const OrderedJson &value) {
  if (!empty_)
    body_ += ',';
  empty_ = false;
  body_ += value.toBytes();
  return *this;
}

QByteArray OrderedJson::toBytes() const { return (isArray_ ? "[" : "{") + body_ + (isArray_ ? "]" : "}"); }

QByteArray OrderedJson::quote(const QString &text) {
  QString out;
  out.reserve(text.size() + 2);
  out += u'"';
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    switch (u) {
    case u'"':
      out += QLatin1String("\\\"");
      break;
    case u'\\':
      out += QLatin1String("\\\\");
      break;
    case u'\n':
      out += QLatin1String("\\n");
      break;
    case u'\r':
      out += QLatin1String("\\r");
      break;
    case u'\t':
      out += QLatin1String("\\t");
      break;
    case u'\b':
      out += QLatin1String("\\b");
      break;
    case u'\f':
      out += QLatin1String("\\f");
      break;
    default:
      if (u < 0x20)
        out += QLatin1String("\\u") + QString::number(u, 16).rightJustified(4, u'0');
      else
        out += c;
    }
  }
  out += u'"';
  return out.toUtf8();
}

QByteArray OrderedJson::real(double number) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(number))
    return "null";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, number);
  QByteArray out(buf, int(r.ptr - buf));
  // to_chars() writes 2.0 as "2", which becomes "2.0"; a form with an exponent, such as 1e+30, is
  // left alone.
  if (!out.contains('.') && !out.contains('e') && !out.contains("inf") && !out.contains("nan"))
    out += ".0";
  return out;
}

} // namespace telvora
