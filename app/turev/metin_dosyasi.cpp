#include "turev/metin_dosyasi.h"

#include "cekirdek/gorev.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavilo {

qsizetype MetinDosyasi::karakterSiniri(const QByteArray &b, qsizetype n) {
  n = std::min(n, b.size());
  if (n == b.size())
    return n;
  // Back over the continuation bytes to the lead byte of the character at the cut; it
  // stays only when it ends before the cut.
  qsizetype bas = n;
  while (bas > 0 && n - bas < 4 && (uchar(b[bas - 1]) & 0xC0) == 0x80)
    --bas;
  if (bas == 0)
    return 0;
  const uchar lider = uchar(b[bas - 1]);
  const int uzunluk = lider < 0x80           ? 1
                      : (lider >> 5) == 0x6  ? 2
                      : (lider >> 4) == 0xE  ? 3
                      : (lider >> 3) == 0x1E ? 4
                                             : 1;
  return (bas - 1) + uzunluk <= n ? n : bas - 1;
}

MetinDosyasi::Okuma MetinDosyasi::oku(const QString &yol, qint64 sinir) {
  Okuma r;
  // Without blocking, so that a FIFO or a device under a text name never holds the
  // worker: it is told apart by its kind before any read.
  const int fd = ::open(QFile::encodeName(yol).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.hata = errno == ENOENT ? QStringLiteral("dosya bulunamadı") : QString::fromLocal8Bit(std::strerror(errno));
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.hata = QStringLiteral("düz bir dosya değil");
    return r;
  }
  QByteArray b(qsizetype(std::min<qint64>(st.st_size, sinir) + 1), Qt::Uninitialized);
  qsizetype dolu = 0;
  while (dolu < b.size()) {
    const ssize_t n = ::read(fd, b.data() + dolu, size_t(b.size() - dolu));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      r.hata = QString::fromLocal8Bit(std::strerror(errno));
      ::close(fd);
      return r;
    }
    if (n == 0)
      break;
    dolu += n;
  }
  ::close(fd);
  b.truncate(dolu);
  // One byte beyond the limit says whether the file goes on.
  if (b.size() > sinir) {
    r.kesildi = true;
    b.truncate(karakterSiniri(b, sinir));
  }
  qsizetype bas = 0;
  if (b.startsWith("\xEF\xBB\xBF"))
    bas = 3;
  QStringDecoder cozucu(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString metin = cozucu.decode(QByteArrayView(b).sliced(bas));
  if (cozucu.hasError()) {
    r.hata = QStringLiteral("geçerli UTF-8 metin değil");
    return r;
  }
  r.metin = std::move(metin);
  return r;
}

QCoro::Task<MetinDosyasi::Okuma> MetinDosyasi::okuArkada(QString yol) {
  auto is = isciyeVer([yol] { return oku(yol); });
  co_return co_await std::move(is);
}

} // namespace kavilo
