#pragma once

// Values that cross into and out of SQLite, the errors of the database, and the
// storage forms of the column types.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace kavilo::vt {

// A bound or read value: NULL, integer, real, text, blob.
using SqlDeger = std::variant<std::monostate, qint64, double, QString, QByteArray>;
using SqlDegerler = std::vector<SqlDeger>;

// An error of a database operation. `kod` is SQLite's (extended) result code, or 0 for
// errors found before SQLite (a record that fails validation, a closed database).
class VeritabaniHatasi : public std::runtime_error {
public:
  explicit VeritabaniHatasi(const QString &mesaj, int kod = 0) : std::runtime_error(mesaj.toStdString()), kod_(kod) {}
  int kod() const { return kod_; }

private:
  int kod_;
};

// A record refused by validation before any statement ran; the message names each field.
class KayitHatasi : public VeritabaniHatasi {
public:
  using VeritabaniHatasi::VeritabaniHatasi;
};

// Date-times are stored as whole seconds since the Unix epoch (milliseconds divided by
// 1000, truncated) and read back as local date-times of that second.
inline qint64 tarihSaniye(const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() / 1000 : 0; }
inline QDateTime saniyeTarih(qint64 s) { return QDateTime::fromSecsSinceEpoch(s, Qt::LocalTime); }

// SQL text form of a value, for text forms and logs (texts quoted, NULL as "null").
QString sqlDegerMetni(const SqlDeger &d);

// Quotes an identifier: "ad".
inline QString tirnakla(const QString &ad) { return u'"' + ad + u'"'; }

} // namespace kavilo::vt
