#include "platform/tanimlayici_yazimi.h"

#include <QByteArray>

#include <cerrno>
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
