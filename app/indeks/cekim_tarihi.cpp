#include "indeks/cekim_tarihi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/cekim_tarihi_bicim.h"

#include <QFile>

// exiv2 0.27 still names std::auto_ptr in its interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <mutex>

namespace kavilo {

namespace b = cekim_tarihi_bicim;

// Once per process, before the first read on any thread: the XMP parser's set-up is not
// thread-safe, HEIC/AVIF need the BMFF reader switched on, and a file exiv2 does not
// understand is no news worth a line on the error stream.
void exiv2Hazirla() {
  static std::once_flag bayrak;
  std::call_once(bayrak, [] {
    Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
    Exiv2::enableBMFF(true);
#endif
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  });
}

namespace {

// The text of DateTimeOriginal, or of the main image's DateTime when the first is absent.
std::optional<QString> _exifTarihMetni(const QByteArray &bayt) {
  if (bayt.isEmpty())
    return std::nullopt;
  exiv2Hazirla();
  try {
    auto resim = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bayt.constData()),
                                           static_cast<long>(bayt.size()));
    if (!resim.get())
      return std::nullopt;
    resim->readMetadata();
    const Exiv2::ExifData &exif = resim->exifData();
    for (const char *anahtar : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTime"}) {
      const auto it = exif.findKey(Exiv2::ExifKey(anahtar));
      if (it != exif.end())
        return QString::fromStdString(it->toString());
    }
  } catch (...) { // unknown or damaged container: no EXIF date
  }
  return std::nullopt;
}

} // namespace

std::optional<QDateTime> CekimTarihi::exifTarihiBaytlardan(const QByteArray &bayt, const QDateTime &simdi) {
  const std::optional<QString> metin = _exifTarihMetni(bayt);
  if (!metin)
    return std::nullopt;
  return b::exifMetnindenTarih(*metin, simdi);
}

std::optional<QDateTime> CekimTarihi::exifTarihi(const QString &yol, const QDateTime &simdi) {
  QFile dosya(yol);
  if (!dosya.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QByteArray bayt = dosya.read(std::min(dosya.size(), b::kExifOkumaSiniri));
  return exifTarihiBaytlardan(bayt, simdi);
}

std::optional<QDateTime> CekimTarihi::mp4Tarihi(const QString &yol, const QDateTime &simdi) {
  if (!b::mp4AilesindenMi(yol))
    return std::nullopt;
  QFile dosya(yol); // closed on every way out
  if (!dosya.open(QIODevice::ReadOnly))
    return std::nullopt;
  return b::mp4Kutularindan(dosya, simdi);
}

std::optional<QDateTime> CekimTarihi::dosyaAdindan(const QString &yol, const QDateTime &simdi) {
  return b::dosyaAdindan(yol, simdi);
}

QDateTime CekimTarihi::cozEszamanli(const QString &yol, const QString &tur, const QDateTime &yedek,
                                    const QDateTime &simdi) {
  std::optional<QDateTime> tarih;
  if (tur == u"resim")
    tarih = exifTarihi(yol, simdi);
  else if (tur == u"video")
    tarih = mp4Tarihi(yol, simdi);
  else
    return yedek;
  if (!tarih)
    tarih = dosyaAdindan(yol, simdi);
  return tarih.value_or(yedek);
}

QCoro::Task<QDateTime> CekimTarihi::coz(QString yol, QString tur, QDateTime yedek) {
  if (tur != u"resim" && tur != u"video")
    co_return yedek;
  const QDateTime simdi = saat().simdi();
  auto is = isciyeVer([yol, tur, yedek, simdi] { return cozEszamanli(yol, tur, yedek, simdi); });
  QDateTime sonuc = co_await std::move(is);
  co_return sonuc;
}

} // namespace kavilo

#pragma GCC diagnostic pop
