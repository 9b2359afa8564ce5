/*
 * Turns an edited picture into bytes in its source's format, carries the source's metadata into
 * them and puts them on disk. The entry point is yaz: it checks the source, picks a format with
 * bicimSec, then runs kodla and metaVeriTasi on one byte array in memory, so a failure up to there
 * has touched no file. Only then does it replace the source, or build a copy in three steps:
 * temporary file, time stamp, move to a free name. The functions share no state and report failure
 * by an empty result, false or nullopt.
 */
#include "turev/duzenleme/resim_kaydetme.h"

#include "indeks/cekim_tarihi.h"
#include "platform/atomik_dosya.h"
#include "platform/yazmadan_tasima.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kavilo::resim_kaydetme {

// Only what follows the last dot counts, in lower case: "A.B.JPG" gives jpeg, and a name without a
// dot gives yok.
Bicim bicimSec(const QString &yol) {
  const QString u = QFileInfo(yol).suffix().toLower();
  if (u == u"jpg" || u == u"jpeg")
    return Bicim::jpeg;
  if (u == u"png")
    return Bicim::png;
  if (u == u"webp")
    return Bicim::webp;
  if (u == u"bmp")
    return Bicim::bmp;
  if (u == u"tif" || u == u"tiff")
    return Bicim::tiff;
  return Bicim::yok;
}

QString bicimAdi(Bicim b) {
  switch (b) {
  case Bicim::jpeg: return QStringLiteral("jpeg");
  case Bicim::png: return QStringLiteral("png");
  case Bicim::webp: return QStringLiteral("webp");
  case Bicim::bmp: return QStringLiteral("bmp");
  case Bicim::tiff: return QStringLiteral("tiff");
  case Bicim::yok: break;
  }
  return {};
}

QByteArray kodla(const QImage &resim, Bicim bicim) {
  if (resim.isNull() || bicim == Bicim::yok)
    return {};
  QByteArray bayt;
  QBuffer tampon(&bayt);
  tampon.open(QIODevice::WriteOnly);
  // A buffer has no file name to tell the format from, so the writer is given it by name.
  QImageWriter yazici(&tampon, bicimAdi(bicim).toLatin1());
  QImage kaynak = resim;
  if (bicim == Bicim::jpeg || bicim == Bicim::webp) {
    yazici.setQuality(92);
    if (bicim == Bicim::jpeg && kaynak.hasAlphaChannel()) {
      // JPEG has no alpha: flatten over white rather than let the encoder drop it to black
      QImage duz(kaynak.size(), QImage::Format_RGB32);
      duz.fill(Qt::white);
      // The painter is a temporary that ends with this statement, so duz is finished before it
      // replaces kaynak.
      QPainter(&duz).drawImage(0, 0, kaynak);
      kaynak = duz;
    }
  }
  if (bicim == Bicim::tiff)
    yazici.setCompression(1); // LZW: lossless, and much smaller than none
  if (!yazici.write(kaynak))
    return {};
  return bayt;
}

namespace {

QByteArray yolBaytlari(const QString &yol) { return QFile::encodeName(yol); }

// The C++ type of the value decides the EXIF type that is stored: uint16_t makes a SHORT, uint32_t
// a LONG. A missing tag is created.
void etiketKoy(Exiv2::ExifData &exif, const char *anahtar, uint32_t deger, bool kisa) {
  if (kisa)
    exif[anahtar] = uint16_t(deger);
  else
    exif[anahtar] = deger;
}

} // namespace

bool metaVeriTasi(const QString &kaynak, QByteArray &hedef, QSize boyut, QString *hata) {
  exiv2Hazirla();
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
  Exiv2::IptcData iptc;
  // Reading the source has its own try: an exception here means there is nothing to carry, while
  // one in the block below fails the call.
  try {
    auto k = Exiv2::ImageFactory::open(yolBaytlari(kaynak).toStdString());
    if (!k.get())
      return true;
    k->readMetadata();
    exif = k->exifData();
    xmp = k->xmpData();
    iptc = k->iptcData();
  } catch (...) { // unreadable metadata: nothing to carry
    return true;
  }
  if (exif.empty() && xmp.empty() && iptc.empty())
    return true;
  try {
    if (!exif.empty()) {
      Exiv2::ExifThumb(exif).erase();
      etiketKoy(exif, "Exif.Image.Orientation", 1, true);
      etiketKoy(exif, "Exif.Photo.PixelXDimension", uint32_t(boyut.width()), false);
      etiketKoy(exif, "Exif.Photo.PixelYDimension", uint32_t(boyut.height()), false);
      // These two would still describe the old picture; unlike the tags above they are removed,
      // not rewritten.
      for (const char *a : {"Exif.Image.ImageWidth", "Exif.Image.ImageLength"}) {
        const auto it = exif.findKey(Exiv2::ExifKey(a));
        if (it != exif.end())
          exif.erase(it);
      }
    }
    // XMP values are corrected only where the source already has them; no new ones are added.
    if (!xmp.empty()) {
      for (const char *a : {"Xmp.tiff.Orientation"}) {
        if (xmp.findKey(Exiv2::XmpKey(a)) != xmp.end())
          xmp[a] = "1";
      }
      for (const char *a : {"Xmp.exif.PixelXDimension", "Xmp.tiff.ImageWidth"})
        if (xmp.findKey(Exiv2::XmpKey(a)) != xmp.end())
          xmp[a] = std::to_string(boyut.width());
      for (const char *a : {"Xmp.exif.PixelYDimension", "Xmp.tiff.ImageLength"})
        if (xmp.findKey(Exiv2::XmpKey(a)) != xmp.end())
          xmp[a] = std::to_string(boyut.height());
    }
    auto h = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(hedef.constData()), long(hedef.size()));
    if (!h.get()) {
      if (hata)
        *hata = QStringLiteral("hedef biçimi okunamadı");
      return false;
    }
    h->readMetadata();
    if (h->checkMode(Exiv2::mdExif) & Exiv2::amWrite)
      h->setExifData(exif);
    if (h->checkMode(Exiv2::mdXmp) & Exiv2::amWrite)
      h->setXmpData(xmp);
    if (h->checkMode(Exiv2::mdIptc) & Exiv2::amWrite)
      h->setIptcData(iptc);
    h->writeMetadata();
    Exiv2::BasicIo &io = h->io();
    if (io.open() != 0) {
      if (hata)
        *hata = QStringLiteral("meta veri yazılamadı");
      return false;
    }
    // The finished file is read back from exiv2's own buffer, and a short read counts as failure.
    // The caller's hedef is assigned only after that, so on a false return it still holds the
    // bytes it came with.
    std::vector<Exiv2::byte> v(size_t(io.size()));
    const auto okunan = io.read(v.data(), long(v.size()));
    io.close();
    if (okunan != long(v.size()) || v.empty()) {
      if (hata)
        *hata = QStringLiteral("meta veri yazılamadı");
      return false;
    }
    hedef = QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
    return true;
  } catch (const std::exception &e) {
    if (hata)
      *hata = QStringLiteral("meta veri yazılamadı: ") + QString::fromUtf8(e.what());
    return false;
  }
}

QString kopyaAdi(const QString &kaynak, const QString &uzanti) {
  const QFileInfo b(kaynak);
  const QString ek = QStringLiteral(" (düzenlenmiş)") + uzanti;
  QString govde = b.completeBaseName();
  // The limit is in bytes, not characters: " (düzenlenmiş).jpg" is 18 characters but 20 bytes,
  // which leaves 235 bytes for the base. When the first chop takes the low half of a surrogate
  // pair, the second takes the high half left behind.
  while (!govde.isEmpty() && (govde + ek).toUtf8().size() > 255) {
    govde.chop(1);
    if (!govde.isEmpty() && govde.back().isHighSurrogate())
      govde.chop(1);
  }
  return b.absolutePath() + u'/' + govde + ek;
}

namespace {

QString sistemHatasi(int no) { return QString::fromLocal8Bit(std::strerror(no)); }

// The modification time of `kaynak` plus one second on `hedef`; best effort.
void zamanVer(const QString &kaynak, const QString &hedef) {
  struct stat s {};
  if (::stat(yolBaytlari(kaynak).constData(), &s) != 0)
    return;
  // Whole milliseconds, one second later: 1000.250 s becomes 1001250 ms, split below into 1001 s
  // and 250000000 ns.
  const qint64 ms = qint64(s.st_mtim.tv_sec) * 1000 + s.st_mtim.tv_nsec / 1000000 + 1000;
  struct timespec z[2];
  z[0].tv_sec = 0;
  // Leaves the access time as it is; only the modification time is set.
  z[0].tv_nsec = UTIME_OMIT;
  z[1].tv_sec = time_t(ms / 1000);
  z[1].tv_nsec = long(ms % 1000) * 1000000;
  ::utimensat(AT_FDCWD, yolBaytlari(hedef).constData(), z, 0);
}

} // namespace

std::optional<YazmaSonucu> yaz(const QString &kaynak, const QImage &resim, bool uzerine, YazmaHatasi *hata) {
  auto basarisiz = [&](const QString &neden, bool kaynakYok = false) -> std::optional<YazmaSonucu> {
    if (hata)
      *hata = {neden, kaynakYok};
    return std::nullopt;
  };
  struct stat s {};
  // A folder or a device at this path is reported like a missing source.
  if (::stat(yolBaytlari(kaynak).constData(), &s) != 0 || !S_ISREG(s.st_mode))
    return basarisiz(QStringLiteral("kaynak dosya yok"), true);
  YazmaSonucu sonuc;
  Bicim bicim = bicimSec(kaynak);
  // The suffix keeps its own spelling, so "A.JPG" is copied to "A (düzenlenmiş).JPG"; a format
  // that is not written, as in "a.heic", ends as "a (düzenlenmiş).png".
  QString uzanti = QStringLiteral(".") + QFileInfo(kaynak).suffix();
  if (bicim == Bicim::yok) {
    bicim = Bicim::png;
    uzanti = QStringLiteral(".png");
    sonuc.pngKopya = true;
    uzerine = false;
  }
  QByteArray bayt = kodla(resim, bicim);
  if (bayt.isEmpty())
    return basarisiz(QStringLiteral("resim kodlanamadı"));
  QString neden;
  if (!metaVeriTasi(kaynak, bayt, resim.size(), &neden))
    return basarisiz(neden);
  if (uzerine) {
    if (!atomikYaz(kaynak, bayt, false, &neden))
      return basarisiz(neden);
    sonuc.yol = kaynak;
    sonuc.uzerineYazildi = true;
    return sonuc;
  }
  const QString klasor = QFileInfo(kaynak).absolutePath();
  QString gecici;
  // The name is random, and another is drawn when it is taken, at most 16 times.
  for (int deneme = 0; deneme < 16; ++deneme) {
    gecici = klasor + QStringLiteral("/.kavilo-duzenle-") +
             QString::number(QRandomGenerator::global()->generate64(), 16);
    if (!QFileInfo::exists(gecici))
      break;
  }
  if (!atomikYaz(gecici, bayt, false, &neden))
    return basarisiz(neden);
  // Done before the move, so the copy already has its time when it appears under its final name.
  zamanVer(kaynak, gecici);
  TasimaHatasi th;
  const std::optional<QString> yer = yazmadanTasi(gecici, kopyaAdi(kaynak, uzanti), TasimaAdlandirma::dosya, &th);
  if (!yer) {
    ::unlink(yolBaytlari(gecici).constData());
    // The move may give only an error number; its system text is used then.
    return basarisiz(th.metin.isEmpty() ? sistemHatasi(th.kod) : th.metin);
  }
  sonuc.yol = *yer;
  return sonuc;
}

} // namespace kavilo::resim_kaydetme
