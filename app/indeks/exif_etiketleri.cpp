/*
 * Turns the EXIF block of a picture held in memory into a hash of printable texts. Each tag is
 * routed by its exiv2 type: rationals keep their number pairs and, when single, go through
 * exifRasyonelMetni; short and long integers give their first value; everything else uses exiv2's
 * own text, cleaned up. No state is kept between calls.
 */
#include "indeks/exif_etiketleri.h"

#include "indeks/cekim_tarihi.h"

// exiv2 0.27 still names std::auto_ptr in its interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <cmath>

namespace kavilo {

namespace {

// exiv2's group names as the tag keys spell them.
QString _dizin(const std::string &grup) {
  if (grup == "Photo")
    return QStringLiteral("EXIF");
  if (grup == "GPSInfo")
    return QStringLiteral("GPS");
  return QString::fromStdString(grup);
}

// Up to two decimals, without trailing zeros ("2.8", "50").
QString _ondalik(double v) {
  QString s = QString::number(v, 'f', 2);
  // The test for a point ends the loop in time: "50.00" shrinks to "50" and keeps its own zero.
  while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
    s.chop(1);
  return s;
}

QString _duzMetin(const Exiv2::Value &d) {
  QString s = QString::fromStdString(d.toString());
  // NULs go first, since trimmed() doesn't count them as space and would stop at one, leaving
  // blanks before it.
  s.remove(QChar(0));
  return s.trimmed();
}

} // namespace

QString exifRasyonelMetni(const QString &etiket, qint64 pay, qint64 payda) {
  if (payda == 0)
    return {};
  // The sign moves to the numerator, as the range test below needs a positive denominator.
  if (payda < 0) {
    pay = -pay;
    payda = -payda;
  }
  if (etiket == QLatin1String("ExposureTime")) {
    if (pay % payda == 0)
      return QString::number(pay / payda);
    // Rounded to a unit fraction: 10/1250 gives "1/125", 3/10 gives "1/3"; 5/2 falls through to
    // "2.5".
    if (pay > 0 && pay < payda)
      return QStringLiteral("1/") + QString::number(std::llround(double(payda) / double(pay)));
    return _ondalik(double(pay) / double(payda));
  }
  const QString s = _ondalik(double(pay) / double(payda));
  return etiket == QLatin1String("FocalLength") ? s + QStringLiteral(" mm") : s;
}

std::optional<ExifEtiketleri> exifEtiketleriOku(const QByteArray &bayt) {
  if (bayt.isEmpty())
    return std::nullopt;
  exiv2Hazirla();
  try {
    auto resim = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bayt.constData()),
                                           static_cast<long>(bayt.size()));
    if (!resim.get())
      return std::nullopt;
    resim->readMetadata();
    // Filled inside the try, so a throw on one tag drops those already gathered too.
    ExifEtiketleri r;
    for (const Exiv2::Exifdatum &d : resim->exifData()) {
      const QString ad = QString::fromStdString(d.tagName());
      ExifEtiketi e;
      const Exiv2::TypeId tip = d.typeId();
      const long n = d.count();
      if (tip == Exiv2::unsignedRational || tip == Exiv2::signedRational) {
        e.rasyonel = true;
        for (long i = 0; i < n; ++i) {
          const Exiv2::Rational q = d.toRational(i);
          e.degerler.emplace_back(q.first, q.second);
        }
        // Several values, or none, take exiv2's text, so index 0 is read only when it exists.
        if (n == 1)
          e.metin = exifRasyonelMetni(ad, e.degerler[0].first, e.degerler[0].second);
        else
          e.metin = _duzMetin(d.value());
      } else if ((tip == Exiv2::unsignedShort || tip == Exiv2::unsignedLong || tip == Exiv2::signedShort ||
                  tip == Exiv2::signedLong) &&
                 n >= 1) {
        e.metin = QString::number(static_cast<qint64>(d.toLong(0)));
      } else {
        e.metin = _duzMetin(d.value());
      }
      // A repeated key replaces the earlier entry.
      r.insert(_dizin(d.groupName()) + u' ' + ad, std::move(e));
    }
    return r;
  } catch (...) { // unknown or damaged container, or a value exiv2 cannot read
  }
  return std::nullopt;
}

} // namespace kavilo

#pragma GCC diagnostic pop
