/*
 * Reads the five values of a video from its file and converts them to and from JSON. The object
 * writer and the byte writer apply the same conditions, so a change to one must be made in the
 * other. The reader gives a left-out member its default; codec "-" is left out as well and so
 * comes back empty.
 */
#include "indeks/medya_bilgisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "indeks/mp4_bilgisi.h"
#include "veritabani/kayitlar.h"

#include <QFileInfo>
#include <QJsonValue>

#include <charconv>
#include <cmath>

namespace kavilo {

namespace {

const QString kKodYok = QStringLiteral("-");

qint64 sayiOku(const QJsonObject &nesne, QLatin1StringView anahtar, qint64 yoksa) {
  const QJsonValue v = nesne.value(anahtar);
  if (v.isUndefined() || v.isNull())
    return yoksa;
  if (!v.isDouble())
    throw MedyaBilgiTurHatasi("MedyaBilgiJson: \"" + std::string(anahtar.data()) + "\" sayı değil");
  const double d = v.toDouble();
  // Written as a negation so that NaN fails as well. The bounds keep the cast below defined;
  // 9223372036854775807 rounds up to 2^63 as a double and is therefore refused.
  if (!(d > -0x1p63 && d < 0x1p63))
    throw MedyaBilgiTurHatasi("MedyaBilgiJson: \"" + std::string(anahtar.data()) + "\" aralık dışında");
  // For 90.7 toInteger has no exact integer to give and returns its fallback, 90.
  return v.toInteger(qint64(d)); // exact for integers, truncated towards zero otherwise
}

} // namespace

MedyaBilgiDegerleri MedyaBilgiDegerleri::ogeden(const Oge &oge) {
  return {oge.genislik, oge.yukseklik, oge.donus, oge.faststart, oge.codec};
}

MedyaBilgiAlanlari medyaBilgiAlanlariEszamanli(const QString &tur, const QString &yol) {
  if (tur != u"video")
    return {};
  const auto bilgi = Mp4Bilgi::oku(yol);
  if (!bilgi) {
    // A file removed since it was queued says nothing about its content.
    if (!QFileInfo::exists(yol))
      return {};
    // Width, height and rotation stay absent, so what the row stores for them is kept.
    return {.faststart = 0, .codec = kKodYok};
  }
  return {bilgi->genislik, bilgi->yukseklik, bilgi->donus, bilgi->faststart ? 1 : 0,
          bilgi->codec.isEmpty() ? kKodYok : bilgi->codec};
}

QCoro::Task<MedyaBilgiAlanlari> medyaBilgiAlanlari(QString tur, QString yol) {
  // The strings are moved into the lambda, which thereby owns them while the worker runs.
  return isciyeVer([tur = std::move(tur), yol = std::move(yol)] { return medyaBilgiAlanlariEszamanli(tur, yol); });
}

QJsonObject MedyaBilgiJson::yaz(const Oge &oge) { return yaz(MedyaBilgiDegerleri::ogeden(oge)); }

QJsonObject MedyaBilgiJson::yaz(const MedyaBilgiDegerleri &d) {
  QJsonObject o;
  if (d.genislik > 0)
    o.insert(QLatin1String("gen"), d.genislik);
  if (d.yukseklik > 0)
    o.insert(QLatin1String("yuk"), d.yukseklik);
  if (d.donus != 0)
    o.insert(QLatin1String("don"), d.donus);
  // 0 is a known answer and is written; -1, not read yet, is left out.
  if (d.faststart >= 0)
    o.insert(QLatin1String("fs"), d.faststart);
  if (!d.codec.isEmpty() && d.codec != kKodYok)
    o.insert(QLatin1String("kod"), d.codec);
  return o;
}

void MedyaBilgiJson::uyeleriEkle(QByteArray &o, const MedyaBilgiDegerleri &d) {
  const auto sayi = [&o](const char *anahtar, qint64 deger) {
    o += ",\"";
    o += anahtar;
    o += "\":";
    // The longest qint64 takes 20 characters with its sign, so to_chars has room for every value.
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, deger);
    o.append(b, r.ptr - b);
  };
  if (d.genislik > 0)
    sayi("gen", d.genislik);
  if (d.yukseklik > 0)
    sayi("yuk", d.yukseklik);
  if (d.donus != 0)
    sayi("don", d.donus);
  if (d.faststart >= 0)
    sayi("fs", d.faststart);
  if (!d.codec.isEmpty() && d.codec != kKodYok) {
    o += ",\"kod\":";
    jsonMetniEkle(o, d.codec);
  }
}

QByteArray MedyaBilgiJson::uyeMetni(const MedyaBilgiDegerleri &d) {
  QByteArray o;
  uyeleriEkle(o, d);
  // A size of 1920 by 1080 arrives as ,"gen":1920,"yuk":1080 and loses its leading comma here; an
  // empty text has none to remove.
  if (!o.isEmpty())
    o.remove(0, 1); // the first member's comma
  return o;
}

QByteArray MedyaBilgiJson::metin(const MedyaBilgiDegerleri &d) { return '{' + uyeMetni(d) + '}'; }

MedyaBilgiDegerleri MedyaBilgiJson::oku(const QJsonObject &nesne) {
  MedyaBilgiDegerleri d;
  d.genislik = sayiOku(nesne, QLatin1StringView("gen"), 0);
  d.yukseklik = sayiOku(nesne, QLatin1StringView("yuk"), 0);
  d.donus = sayiOku(nesne, QLatin1StringView("don"), 0);
  d.faststart = sayiOku(nesne, QLatin1StringView("fs"), -1);
  const QJsonValue kod = nesne.value(QLatin1StringView("kod"));
  if (kod.isString())
    d.codec = kod.toString();
  else if (!kod.isUndefined() && !kod.isNull())
    throw MedyaBilgiTurHatasi("MedyaBilgiJson: \"kod\" metin değil");
  return d;
}

} // namespace kavilo
