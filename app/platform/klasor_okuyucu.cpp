/*
 * Opens a folder as a descriptor, wraps it in a directory stream and reads it entry by entry,
 * asking for an entry's status relative to that same descriptor. klasorOku sorts what it finds
 * into files and folders with size and time, while dosyaAdlari returns bare names and skips the
 * status call where the listing already settles the type. Once fdopendir succeeds the stream owns
 * the descriptor, so closedir ends both.
 */
#include "platform/klasor_okuyucu.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavilo {

namespace {

QString _neden(int hata) { return QString::fromLocal8Bit(std::strerror(hata)); }

} // namespace

KlasorOkumasi klasorOku(const QByteArray &klasor, bool gizliGoster) {
  KlasorOkumasi sonuc;
  const int fd = ::open(klasor.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    sonuc.hata = _neden(errno);
    return sonuc;
  }
  DIR *dizin = ::fdopendir(fd);
  if (!dizin) {
    sonuc.hata = _neden(errno);
    ::close(fd);
    return sonuc;
  }
  const QByteArray onEk = klasor.endsWith('/') ? klasor : klasor + '/';
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent *girdi = ::readdir(dizin);
    if (!girdi) {
      if (errno != 0)
        sonuc.hata = _neden(errno);
      break;
    }
    const char *ad = girdi->d_name;
    if (ad[0] == '.' && (ad[1] == 0 || (ad[1] == '.' && ad[2] == 0)))
      continue;
    if (ad[0] == '.' && !gizliGoster)
      continue;
    struct stat durum {};
    // Flag 0 follows a link, so type, size and time are those of its target.
    if (::fstatat(fd, ad, &durum, 0) != 0) // a dangling link, or gone meanwhile
      continue;
    const bool klasorMu = S_ISDIR(durum.st_mode);
    if (!klasorMu && !S_ISREG(durum.st_mode))
      continue; // devices, pipes, sockets
    DiskGirdi g;
    g.yerel = onEk + QByteArray(ad);
    g.yol = QFile::decodeName(g.yerel);
    g.boyut = klasorMu ? 0 : qint64(durum.st_size);
    // Whole milliseconds, the rest cut off: 5 s and 1,999,999 ns give 5001.
    g.degisimMs = qint64(durum.st_mtim.tv_sec) * 1000 + qint64(durum.st_mtim.tv_nsec) / 1'000'000;
    (klasorMu ? sonuc.klasorlar : sonuc.dosyalar).push_back(std::move(g));
  }
  ::closedir(dizin);
  return sonuc;
}

std::optional<std::vector<QByteArray>> dosyaAdlari(const QByteArray &klasor) {
  const int fd = ::open(klasor.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  DIR *dizin = ::fdopendir(fd);
  if (!dizin) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<QByteArray> adlar;
  while (const dirent *girdi = ::readdir(dizin)) {
    const char *ad = girdi->d_name;
    if (ad[0] == '.' && (ad[1] == 0 || (ad[1] == '.' && ad[2] == 0)))
      continue;
    // DT_UNKNOWN means the file system gave no type, and DT_LNK says nothing of the target, so
    // these two need a status call.
    if (girdi->d_type != DT_REG) {
      if (girdi->d_type != DT_UNKNOWN && girdi->d_type != DT_LNK)
        continue;
      struct stat durum {};
      if (::fstatat(fd, ad, &durum, 0) != 0 || !S_ISREG(durum.st_mode))
        continue;
    }
    adlar.emplace_back(ad);
  }
  ::closedir(dizin);
  return adlar;
}

bool adMetneSadik(const QByteArray &yerel) { return QFile::encodeName(QFile::decodeName(yerel)) == yerel; }

} // namespace kavilo
