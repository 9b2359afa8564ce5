#pragma once

// Fixtures of the preview tests, made in the test: ZIP containers written with
// libarchive, images with a chosen EXIF orientation, PNG headers of any size.

#include <archive.h>
#include <archive_entry.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

#include <memory>

namespace kavilo::test {

// One entry: `veri` written `tekrar` times (a large, highly compressible entry costs the
// fixture nothing); a name ending in "/" is a directory.
struct ZipGirdi {
  QString ad;
  QByteArray veri;
  qint64 tekrar = 1;
};

inline bool zipYaz(const QString &yol, const QList<ZipGirdi> &girdiler) {
  std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
  archive_write_set_format_zip(a.get());
  if (archive_write_open_filename(a.get(), QFile::encodeName(yol).constData()) != ARCHIVE_OK)
    return false;
  for (const ZipGirdi &g : girdiler) {
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> e(archive_entry_new(), archive_entry_free);
    const bool klasor = g.ad.endsWith(u'/');
    archive_entry_set_pathname_utf8(e.get(), g.ad.toUtf8().constData());
    archive_entry_set_filetype(e.get(), klasor ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e.get(), klasor ? 0755 : 0644);
    archive_entry_set_size(e.get(), klasor ? 0 : g.veri.size() * g.tekrar);
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
      return false;
    for (qint64 i = 0; !klasor && i < g.tekrar; ++i)
      if (archive_write_data(a.get(), g.veri.constData(), size_t(g.veri.size())) != g.veri.size())
        return false;
  }
  return archive_write_close(a.get()) == ARCHIVE_OK;
}

// An image of the size with a diagonal gradient and a red square in its top-left corner,
// so that orientation and scaling show.
inline QImage ornekResim(int genislik, int yukseklik, QColor renk = QColor(40, 120, 200)) {
  QImage r(genislik, yukseklik, QImage::Format_RGB32);
  r.fill(renk);
  QPainter p(&r);
  p.fillRect(0, 0, std::max(1, genislik / 4), std::max(1, yukseklik / 4), Qt::red);
  return r;
}

inline QByteArray kodla(const QImage &r, const char *bicim) {
  QByteArray b;
  QBuffer t(&b);
  t.open(QIODevice::WriteOnly);
  r.save(&t, bicim);
  return b;
}

// A JPEG with an EXIF block holding only the orientation tag.
inline QByteArray exifliJpeg(const QImage &r, int yonelim) {
  const QByteArray jpeg = kodla(r, "JPEG");
  QByteArray tiff("MM\0*\0\0\0\x08", 8);
  tiff += QByteArray("\0\x01", 2);                   // one entry
  tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, 1
  tiff += char(0), tiff += char(yonelim), tiff += QByteArray(2, '\0');
  tiff += QByteArray(4, '\0'); // no next IFD
  QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
  const int uzunluk = app1.size() + 2;
  QByteArray segment("\xFF\xE1", 2);
  segment += char(uzunluk >> 8), segment += char(uzunluk & 0xFF);
  segment += app1;
  return jpeg.left(2) + segment + jpeg.mid(2);
}

inline quint32 crc32(const QByteArray &b) {
  quint32 c = 0xFFFFFFFFu;
  for (char ch : b) {
    c ^= quint8(ch);
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline QByteArray pngParcasi(const QByteArray &tur, const QByteArray &veri) {
  QByteArray p;
  const auto be32 = [&](quint32 v) {
    for (int s = 24; s >= 0; s -= 8)
      p += char((v >> s) & 0xFF);
  };
  be32(quint32(veri.size()));
  p += tur + veri;
  const quint32 c = crc32(tur + veri);
  be32(c);
  return p;
}

// A PNG whose header declares `genislik` × `yukseklik` pixels but holds almost no data.
inline QByteArray devBoyutluPng(quint32 genislik, quint32 yukseklik) {
  QByteArray ihdr;
  for (quint32 v : {genislik, yukseklik})
    for (int s = 24; s >= 0; s -= 8)
      ihdr += char((v >> s) & 0xFF);
  ihdr += QByteArray("\x08\x02\0\0\0", 5); // 8-bit RGB
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngParcasi("IHDR", ihdr) +
         pngParcasi("IDAT", QByteArray("\x78\x9c\x03\0\0\0\0\x01", 8)) + pngParcasi("IEND", {});
}

// A small JPEG whose frame header claims `genislik` × `yukseklik` pixels.
inline QByteArray devBoyutluJpeg(quint16 genislik, quint16 yukseklik) {
  QByteArray j = kodla(ornekResim(64, 64), "JPEG");
  const qsizetype sof = j.indexOf(QByteArray("\xFF\xC0", 2));
  if (sof < 0)
    return {};
  j[sof + 5] = char(yukseklik >> 8), j[sof + 6] = char(yukseklik & 0xFF);
  j[sof + 7] = char(genislik >> 8), j[sof + 8] = char(genislik & 0xFF);
  return j;
}

inline bool dosyaYaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(veri) == veri.size();
}

} // namespace kavilo::test
