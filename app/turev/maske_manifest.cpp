/*
 * Turns manifest text into a Maske and decides, field by field, how much damage it tolerates. A
 * wrong type in a text field, in surum, or in place of the parcalar or serbest array refuses the
 * whole manifest, while most unsuitable elements inside those arrays are skipped and the rest
 * kept. Errors thrown on the way are caught in maskeManifestiOku, so its callers see either a mask
 * or none.
 */
#include "turev/maske_manifest.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kavilo {

namespace {

// The part before the extension admits no dot or slash, so an accepted name cannot begin with a
// dot or lead into a folder. zipAc relies on this for its temporary names.
const QRegularExpression &_girdiDeseni() {
  static const QRegularExpression d(QStringLiteral("^[A-Za-z0-9_\\-]{1,40}\\.(png|json|jpg)$"));
  return d;
}

const QRegularExpression &_serbestDeseni() {
  static const QRegularExpression d(QStringLiteral("^serbest_\\d{1,2}$"));
  return d;
}

// Reads the number array of exactly 3 elements; none when it is not one; throws when it
// is one whose elements are not all numbers (and `kati`).
std::optional<std::array<double, 3>> _uclu(const QJsonValue &v, bool kati) {
  // A wrong shape gives none in both modes. kati matters only for the elements: [1, "x", 1] throws
  // with it and gives none without it.
  if (!v.isArray() || v.toArray().size() != 3)
    return std::nullopt;
  std::array<double, 3> s{};
  const QJsonArray a = v.toArray();
  for (int i = 0; i < 3; ++i) {
    if (!a[i].isDouble()) {
      if (kati)
        throw std::runtime_error("geometri sayı değil");
      return std::nullopt;
    }
    s[size_t(i)] = a[i].toDouble();
  }
  return s;
}

} // namespace

bool maskeGirdiAdiGecerli(const QString &ad) { return _girdiDeseni().match(ad).hasMatch(); }

std::optional<Maske> maskeManifestiOku(const QByteArray &json, const QString &klasor, bool cizim) {
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
  if (pe.error != QJsonParseError::NoError || !doc.isObject())
    return std::nullopt;
  const QJsonObject o = doc.object();
  const QString klasorAdi = QFileInfo(klasor).fileName();
  try {
    // An absent key takes the default, but a key present with another type, null included, throws
    // and so refuses the manifest.
    auto metin = [&](const char *anahtar, const QString &yoksa) -> QString {
      const QJsonValue v = o.value(QLatin1String(anahtar));
      if (v.isUndefined())
        return yoksa;
      if (!v.isString())
        throw std::runtime_error(anahtar);
      return v.toString();
    };
    Maske m;
    m.id = (cizim ? QStringLiteral("cizim_") : QString()) + klasorAdi;
    m.ad = metin("ad", klasorAdi);
    m.klasor = klasor;
    m.cizim = cizim;
    m.tur = metin("tur", QStringLiteral("maske"));
    if (o.contains(QLatin1String("lisans")))
      m.lisans = metin("lisans", {});
    const QJsonValue surum = o.value(QLatin1String("surum"));
    if (!surum.isUndefined()) {
      if (!surum.isDouble())
        return std::nullopt;
      // Clamped before the cast, since converting a double outside the range of int is undefined:
      // 2.9 gives 2, and 1e12 gives 2147483647.
      m.surum = int(std::clamp(std::trunc(surum.toDouble()), -2147483648.0, 2147483647.0));
    }
    const QJsonValue parcalar = o.value(QLatin1String("parcalar"));
    if (!parcalar.isUndefined()) {
      if (!parcalar.isArray())
        return std::nullopt;
      for (const QJsonValue &p : parcalar.toArray()) {
        if (!p.isObject())
          continue;
        const QJsonValue doku = p.toObject().value(QLatin1String("doku"));
        // The texture is judged first: a part with an unusable one is skipped whatever its name,
        // but a usable one without a text name refuses the manifest. For a repeated name the last
        // texture wins.
        if (!doku.isString() || !maskeGirdiAdiGecerli(doku.toString()))
          continue;
        const QJsonValue ad = p.toObject().value(QLatin1String("ad"));
        if (!ad.isString())
          return std::nullopt;
        m.parcalar.insert(ad.toString(), klasor + u'/' + doku.toString());
      }
    }
    const QJsonValue geometri = o.value(QLatin1String("geometri"));
    if (geometri.isObject()) {
      const QJsonObject g = geometri.toObject();
      for (auto it = g.begin(); it != g.end(); ++it)
        if (std::optional<std::array<double, 3>> u = _uclu(it.value(), true)) {
          // Out-of-range factors are pulled in rather than refused: 0.2 becomes 0.6 and 2.5
          // becomes 1.8.
          for (double &x : *u)
            x = std::clamp(x, 0.6, 1.8);
          m.geometri.insert(it.key(), *u);
        }
    }
    const QJsonValue serbest = o.value(QLatin1String("serbest"));
    if (!serbest.isUndefined()) {
      if (!serbest.isArray())
        return std::nullopt;
      for (const QJsonValue &s : serbest.toArray()) {
        const QJsonObject so = s.toObject();
        const QJsonValue ad = so.value(QLatin1String("ad"));
        if (!s.isObject() || !ad.isString() || !_serbestDeseni().match(ad.toString()).hasMatch())
          continue;
        const auto mm = _uclu(so.value(QLatin1String("m")), false);
        const auto uu = _uclu(so.value(QLatin1String("u")), false);
        const auto vv = _uclu(so.value(QLatin1String("v")), false);
        if (mm && uu && vv)
          m.serbest.append({ad.toString(), *mm, *uu, *vv});
      }
    }
    return m;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

} // namespace kavilo
