/*
 * Turns pictures into JPEG bytes fit for a TV and builds the SOAP text that makes a DLNA renderer
 * load one. Files are measured from their header, checked against a memory limit, shrunk while
 * being read and then encoded; images already in memory are centred on a black card and go through
 * the same encoder. The envelope is built from the inside out, with the item description escaped
 * again when it is placed in the request. The functions keep no state between calls.
 */
#include "servisler/medya/yayin_gorselleri.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace kavilo::yayin_gorselleri {

std::optional<QByteArray> jpegYaz(const QImage &resim) {
  if (resim.isNull() || resim.width() <= 0 || resim.height() <= 0)
    return std::nullopt;
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  QImageWriter w(&b, "jpeg");
  w.setQuality(kJpegKalitesi);
  // RGB888 has no alpha channel, which JPEG cannot store either, so the encoder gets plain 24-bit
  // pixels whatever the source format was.
  if (!w.write(resim.convertToFormat(QImage::Format_RGB888)))
    return std::nullopt;
  return out;
}

std::optional<QByteArray> tvIcinJpeg(const QString &yol, QString *hata) {
  QImageReader r(yol);
  r.setAutoTransform(true);
  r.setAllocationLimit(kAyirmaSiniriMb);
  QSize boyut = r.size();
  // The size comes from the header without decoding the pixels, so a file that is not an image
  // stops here cheaply.
  if (!boyut.isValid() || boyut.isEmpty()) {
    if (hata)
      *hata = r.errorString();
    return std::nullopt;
  }
  // Formats other than JPEG decode whole before scaling: their pixels must fit the limit.
  // JPEG scales while it decodes, so only the scaled image must.
  const qint64 piksel = qint64(boyut.width()) * boyut.height();
  const bool jpeg = r.format() == "jpeg" || r.format() == "jpg";
  // At 4 bytes a pixel, 256 MiB allows 67,108,864 pixels, such as 8192 × 8192; JPEG may have 16
  // times that. A 12000 × 9000 picture (108 million pixels) is refused as PNG but accepted as
  // JPEG. The count is 64-bit because the product could overflow an int.
  if (piksel * 4 > qint64(kAyirmaSiniriMb) * 1024 * 1024 * (jpeg ? 16 : 1)) {
    if (hata)
      *hata = QStringLiteral("the image is too large");
    return std::nullopt;
  }
  // The size the file reports is before its orientation; the scale does not care.
  const int uzun = std::max(boyut.width(), boyut.height());
  // Smaller pictures keep their size. For 4000 × 3000 the factor is 0.48 and the result 1920 ×
  // 1440.
  if (uzun > kEnUzunKenar) {
    const double s = double(kEnUzunKenar) / uzun;
    r.setScaledSize(QSize(int(std::lround(boyut.width() * s)), int(std::lround(boyut.height() * s))));
  }
  const QImage resim = r.read();
  if (resim.isNull()) {
    if (hata)
      *hata = r.errorString();
    return std::nullopt;
  }
  return jpegYaz(resim);
}

std::optional<QByteArray> kartJpeg(const QImage &resim) {
  if (resim.isNull() || resim.width() <= 0 || resim.height() <= 0)
    return std::nullopt;
  // The smaller factor makes the whole image fit, and small images are enlarged. 1000 × 1000 gives
  // min(1.92, 1.08) = 1.08, so 1080 × 1080 drawn at x = 420, y = 0.
  const double s = std::min(double(kKartGenisligi) / resim.width(), double(kKartYuksekligi) / resim.height());
  const QSizeF hedef(resim.width() * s, resim.height() * s);
  QImage kart(kKartGenisligi, kKartYuksekligi, QImage::Format_RGB32);
  kart.fill(Qt::black);
  {
    // The inner block ends the painter before the card is encoded; painting must be finished
    // before the image is read.
    QPainter p(&kart);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF((kKartGenisligi - hedef.width()) / 2, (kKartYuksekligi - hedef.height()) / 2), hedef),
                resim);
  }
  return jpegYaz(kart);
}

QString xmlKacis(const QString &t) {
  QString out = t;
  // The ampersand goes first because the other replacements insert ampersands: done last, it would
  // turn "&lt;" into "&amp;lt;".
  out.replace('&', QStringLiteral("&amp;"));
  out.replace('<', QStringLiteral("&lt;"));
  out.replace('>', QStringLiteral("&gt;"));
  out.replace('"', QStringLiteral("&quot;"));
  return out;
}

// Nothing is escaped here, so the caller must pass title and class already escaped and `res` as
// finished XML.
QString dlnaDidl(const QString &baslik, const QString &sinif, const QString &res) {
  return QStringLiteral("<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                        "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"><item id=\"1\" parentID=\"0\" "
                        "restricted=\"1\"><dc:title>") +
         baslik + "</dc:title><upnp:class>" + sinif + "</upnp:class>" + res + "</item></DIDL-Lite>";
}

// The description travels as text inside an element, so it is escaped whole. An ampersand in a URL
// is "&amp;" in CurrentURI but "&amp;amp;" in the metadata, where dlnaFotoZarfi had escaped it
// once already.
QString dlnaYuklemeZarfi(const QString &url, const QString &didl) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
             "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:SetAVTransportURI "
             "xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><InstanceID>0</InstanceID><CurrentURI>") +
         xmlKacis(url) + "</CurrentURI><CurrentURIMetaData>" + xmlKacis(didl) +
         "</CurrentURIMetaData></u:SetAVTransportURI></s:Body></s:Envelope>";
}

QString dlnaFotoZarfi(const QString &url) {
  return dlnaYuklemeZarfi(
      url, dlnaDidl(QStringLiteral("KAVILO"), QStringLiteral("object.item.imageItem.photo"),
                    QStringLiteral("<res protocolInfo=\"http-get:*:image/jpeg:DLNA.ORG_PN=JPEG_LRG;DLNA.ORG_OP=00;"
                                   "DLNA.ORG_FLAGS=00d00000000000000000000000000000\">") +
                        xmlKacis(url) + QStringLiteral("</res>")));
}

QString dosyaAnahtari(const QString &anahtar) {
  static const QRegularExpression duz(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}|baglanti_[0-9]+")));
  // "baglanti_12" passes unchanged, while "../x" or a key over 64 characters is hashed. Either way
  // the result holds no path separator and at most 64 characters.
  if (anahtar.size() <= 64 && duz.match(anahtar).hasMatch())
    return anahtar;
  return QString::fromLatin1(QCryptographicHash::hash(anahtar.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

} // namespace kavilo::yayin_gorselleri
