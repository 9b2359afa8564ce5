/*
 * Both static entry points give the parser a reader of their own on the stack, so the file closes
 * on each return.
 */
#include "indeks/mp4_dosya_okuyucu.h"

namespace kavilo {

bool Mp4DosyaOkuyucu::ac(const QString &yol) {
  dosya_.setFileName(yol);
  if (!dosya_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return false;
  // The length is taken once here; the parser bounds its box walk by this value even if the file
  // grows later.
  uzunluk_ = dosya_.size();
  return true;
}

qint64 Mp4DosyaOkuyucu::oku(qint64 konum, char *hedef, qint64 adet) {
  if (!dosya_.isOpen() || konum < 0 || adet < 0 || !dosya_.seek(konum))
    return -1;
  qint64 alinan = 0;
  // A single read may return fewer bytes than asked, so it repeats until `adet` is filled or a
  // read gives 0.
  while (alinan < adet) {
    const qint64 n = dosya_.read(hedef + alinan, adet - alinan);
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    alinan += n;
  }
  return alinan;
}

std::optional<Mp4Bilgi> Mp4Bilgi::oku(const QString &yol) {
  Mp4DosyaOkuyucu dosya;
  if (!dosya.ac(yol))
    return std::nullopt;
  return coz(dosya);
}

std::optional<Mp4Ozeti> Mp4Ozeti::oku(const QString &yol) {
  Mp4DosyaOkuyucu dosya;
  if (!dosya.ac(yol))
    return std::nullopt;
  return coz(dosya);
}

} // namespace kavilo
