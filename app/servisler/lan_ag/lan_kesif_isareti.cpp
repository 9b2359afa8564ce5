/*
 * Writes a discovery beacon by hand, which fixes the order of its keys, and reads one back,
 * turning malformed input into an empty result instead of an exception.
 */
#include "servisler/lan_ag/lan_kesif_isareti.h"

#include "cekirdek/json_metni.h"
#include "servisler/lan/json_satir_bicim.h"

#include <QJsonValue>
#include <QLocale>

#include <limits>

namespace kavilo::lan_kesif {

namespace {

// The text form of a scalar: a string as it is, a number as JSON writes it (42, 4.5).
std::optional<QString> metinBicimi(const QJsonValue &v) {
  if (v.isString())
    return v.toString();
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  // The smallest qint64 stands for "not a whole number". 42 gives "42", while 4.5 yields that
  // marker and goes on to the shortest form, "4.5".
  const qint64 tam = v.toInteger(std::numeric_limits<qint64>::min());
  if (tam != std::numeric_limits<qint64>::min() && double(tam) == d)
    return QString::number(tam);
  return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QByteArray isaretYaz(const QString &id, const QString &ad) {
  QByteArray o;
  o.reserve(64 + id.size() + ad.size());
  o += "{\"tip\":\"";
  o += kIsaretTipi;
  o += "\",\"id\":";
  jsonMetniEkle(o, id);
  o += ",\"ad\":";
  jsonMetniEkle(o, ad);
  o += ",\"port\":";
  o += QByteArray::number(kEslesmePortu);
  o += '}';
  return o;
}

std::optional<Isaret> isaretOku(const QByteArray &veri) {
  // Tested before parsing, so an oversized datagram costs no JSON work.
  if (veri.size() > kEnUzunIsaret)
    return std::nullopt;
  std::optional<QJsonObject> m;
  try {
    m = jsonSatiriCoz(veri);
  } catch (const SatirBicimHatasi &) {
    return std::nullopt;
  }
  if (!m)
    return std::nullopt;
  const QJsonValue tip = m->value(QLatin1StringView("tip"));
  if (!tip.isString() || tip.toString() != QLatin1StringView(kIsaretTipi))
    return std::nullopt;
  // A numeric id and its text are the same device: 42 and "42" both give "42".
  const std::optional<QString> id = metinBicimi(m->value(QLatin1StringView("id")));
  if (!id || id->isEmpty())
    return std::nullopt;
  std::optional<QString> ad = metinBicimi(m->value(QLatin1StringView("ad")));
  if (!ad || ad->isEmpty())
    ad = QString::fromUtf8(kBilinmeyenAd);
  return Isaret{*id, *ad};
}

} // namespace kavilo::lan_kesif
