/*
 * Turns one database value into text by visiting the variant with an overload per alternative; a
 * blob becomes lower-case hex, so the bytes 0A FF give 0aff.
 */
#include "veritabani/sql_deger.h"

namespace kavilo::vt {

QString sqlDegerMetni(const SqlDeger &d) {
  struct Z {
    QString operator()(std::monostate) const { return QStringLiteral("null"); }
    QString operator()(qint64 n) const { return QString::number(n); }
    QString operator()(double x) const { return QString::number(x); }
    QString operator()(const QString &s) const { return s; }
    QString operator()(const QByteArray &b) const { return QString::fromLatin1(b.toHex()); }
  };
  return std::visit(Z{}, d);
}

} // namespace kavilo::vt
