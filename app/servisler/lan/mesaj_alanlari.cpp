/*
 * Reads one member of a JSON object in a fixed order: absent or null ends in no value, a wrong
 * type throws through turHatasi, and only then is the value converted. Thus a converter's own
 * fallback never hides a type error.
 */
#include "servisler/lan/mesaj_alanlari.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace kavilo::mesaj_alani {

namespace {

// Absent and null read alike: as no value.
bool yok(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

} // namespace

void turHatasi(QLatin1StringView anahtar, const char *beklenen) {
  throw MesajTurHatasi(QStringLiteral("\"%1\" %2 değil").arg(anahtar, QLatin1StringView(beklenen)).toStdString());
}

QString metinOku(const QJsonObject &m, QLatin1StringView anahtar, const QString &yoksa) {
  return secimliMetinOku(m, anahtar).value_or(yoksa);
}

std::optional<QString> secimliMetinOku(const QJsonObject &m, QLatin1StringView anahtar) {
  const QJsonValue v = m.value(anahtar);
  if (yok(v))
    return std::nullopt;
  if (!v.isString())
    turHatasi(anahtar, "metin");
  return v.toString();
}

std::optional<bool> mantikOku(const QJsonObject &m, QLatin1StringView anahtar) {
  const QJsonValue v = m.value(anahtar);
  if (yok(v))
    return std::nullopt;
  if (!v.isBool())
    turHatasi(anahtar, "mantıksal");
  return v.toBool();
}

std::optional<qint64> tamsayiOku(const QJsonObject &m, QLatin1StringView anahtar) {
  const QJsonValue v = m.value(anahtar);
  if (yok(v))
    return std::nullopt;
  if (!v.isDouble())
    turHatasi(anahtar, "sayı");
  constexpr qint64 kYok = std::numeric_limits<qint64>::min();
  // A fraction or a number beyond qint64 comes back as kYok and takes the double path below: 2.9
  // gives 2, -2.9 gives -2. A genuine minimum equals kYok too, and that path returns it unchanged.
  const qint64 tam = v.toInteger(kYok);
  if (tam != kYok)
    return tam;
  const double d = std::trunc(v.toDouble());
  // The bounds are tested before the cast, which is undefined out of range. 2^63 is already one
  // too many, while -2^63 still fits, hence >= here and < below.
  if (d >= 0x1p63)
    return std::numeric_limits<qint64>::max();
  if (d < -0x1p63)
    return std::numeric_limits<qint64>::min();
  return qint64(d);
}

QJsonArray diziOku(const QJsonObject &m, QLatin1StringView anahtar) {
  const QJsonValue v = m.value(anahtar);
  if (yok(v))
    return {};
  if (!v.isArray())
    turHatasi(anahtar, "dizi");
  return v.toArray();
}

} // namespace kavilo::mesaj_alani
