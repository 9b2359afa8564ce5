// Arbitrary bytes through the capture-date rules: as a file name, as an EXIF date text,
// as an MP4 file, and as a path for the file-kind and scan rules.
#include "indeks/cekim_tarihi_bicim.h"
#include "indeks/dosya_turleri.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace kavilo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray bayt(reinterpret_cast<const char *>(veri), static_cast<qsizetype>(boyut));
  const QDateTime simdi = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  const QString metin = QString::fromUtf8(bayt);

  if (auto t = cekim_tarihi_bicim::dosyaAdindan(metin, simdi); t && !cekim_tarihi_bicim::gecerli(*t, simdi))
    __builtin_trap();
  if (auto t = cekim_tarihi_bicim::exifMetnindenTarih(metin, simdi); t && !cekim_tarihi_bicim::gecerli(*t, simdi))
    __builtin_trap();

  QByteArray kopya = bayt;
  QBuffer tampon(&kopya);
  tampon.open(QIODevice::ReadOnly);
  if (auto t = cekim_tarihi_bicim::mp4Kutularindan(tampon, simdi); t && !cekim_tarihi_bicim::gecerli(*t, simdi))
    __builtin_trap();

  (void)DosyaTurleri::turBul(metin);
  (void)DosyaTurleri::atlamaNedeniYerel(bayt, QByteArrayLiteral("/kok"));
  (void)DosyaTurleri::atlamaNedeniWindows(metin, QStringLiteral("D:\\Foto"));
  return 0;
}
