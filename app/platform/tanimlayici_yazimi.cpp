#include "platform/tanimlayici_yazimi.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kavilo {

bool hepsiniYaz(int fd, const char *p, qint64 n) {
  while (n > 0) {
    const ssize_t y = ::write(fd, p, size_t(n));
    if (y < 0 && errno == EINTR)
      continue;
    if (y <= 0) {
      if (y == 0)
        errno = EIO;
      return false;
    }
    p += y;
    n -= y;
  }
  return true;
}

bool sonunaDekKopyala(int giris, int cikis) {
  // In the kernel first: no pass through our memory, and a file system that can share
  // blocks (a reflink) shares them. Where it can't (another file system, not regular
  // files, no such call) the rest goes through a buffer from where it stopped; so does
  // anything after an end that it reports too early (some file systems report 0 for
  // files whose size they do not know).
  for (;;) {
    const ssize_t n = ::copy_file_range(giris, nullptr, cikis, nullptr, size_t(1) << 30, 0);
    if (n > 0)
      continue;
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM &&
        errno != ETXTBSY && errno != EBADF)
      return false;
    break;
  }
  QByteArray tampon(1 << 20, Qt::Uninitialized);
  for (;;) {
    const ssize_t n = ::read(giris, tampon.data(), size_t(tampon.size()));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    if (!hepsiniYaz(cikis, tampon.constData(), n))
      return false;
  }
}

} // namespace kavilo
