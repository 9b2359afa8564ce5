#include "turev/dosya_agaci.h"
#include "turev/dosya_islem_servisi.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo::dosya_agaci {

namespace {

void _yaz(const QString &metin) { qInfo().noquote() << u"DosyaIslem: "_s + metin; }

QByteArray _yerel(const QString &s) { return QFile::encodeName(s); }

QString _hataMetni(int kod) { return QString::fromLocal8Bit(std::strerror(kod)); }

// The names in the open folder `fd` ("." and ".." left out); false when it can't be read.
bool _adlar(int fd, std::vector<QByteArray> &adlar) {
  const int kopya = ::dup(fd); // fdopendir takes the descriptor over
  if (kopya < 0)
    return false;
  DIR *d = ::fdopendir(kopya);
  if (!d) {
    ::close(kopya);
    return false;
  }
  ::rewinddir(d);
  errno = 0;
  while (const dirent *e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      adlar.emplace_back(e->d_name);
    errno = 0;
  }
  const bool tamam = errno == 0;
  ::closedir(d);
  return tamam;
}

int _klasorAc(int ust, const char *ad) { return ::openat(ust, ad, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Removes everything below the open folder `fd` that lies on the file system `dev`,
// links as links; true when nothing is left in it. A folder of another file system (a
// mount point) and whatever can't be removed stay.
bool _icerigiSil(int fd, dev_t dev) {
  std::vector<QByteArray> adlar;
  if (!_adlar(fd, adlar))
    return false;
  bool hepsi = true;
  for (const QByteArray &ad : adlar) {
    struct stat st {};
    if (::fstatat(fd, ad.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      hepsi = hepsi && errno == ENOENT;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(fd, ad.constData(), 0) != 0 && errno != ENOENT)
        hepsi = false;
      continue;
    }
    const int alt = st.st_dev == dev ? _klasorAc(fd, ad.constData()) : -1;
    if (alt < 0) {
      hepsi = false;
      continue;
    }
    const bool bos = _icerigiSil(alt, dev);
    ::close(alt);
    if (!bos || ::unlinkat(fd, ad.constData(), AT_REMOVEDIR) != 0)
      hepsi = false;
  }
  return hepsi;
}

} // namespace

// Deletes the folder `yol` with its content as above; true when it is gone.
bool agaciSil(const QString &yol) {
  const QByteArray y = _yerel(yol);
  const int fd = _klasorAc(AT_FDCWD, y.constData());
  if (fd < 0)
    return errno == ENOENT;
  struct stat st {};
  const bool bos = ::fstat(fd, &st) == 0 && _icerigiSil(fd, st.st_dev);
  ::close(fd);
  return bos && (::rmdir(y.constData()) == 0 || errno == ENOENT);
}

namespace {

// Copies the regular file `ad` of the folder `kFd` to a new file of that name in `hFd`:
// content, permission bits (no set-id bits) and times. The target never pre-exists.
bool _dosyaKopyala(int kFd, int hFd, const char *ad, const struct stat &st) {
  const int giris = ::openat(kFd, ad, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (giris < 0)
    return false;
  const int cikis = ::openat(hFd, ad, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (cikis < 0) {
    const int e = errno;
    ::close(giris);
    errno = e;
    return false;
  }
  // The kernel copies between the two descriptors; a short count only means "go on".
  bool tamam = true;
  for (;;) {
    const ssize_t n = ::sendfile(cikis, giris, nullptr, std::size_t(1) << 30);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      tamam = n == 0;
      break;
    }
  }
  const struct timespec zamanlar[2] = {st.st_atim, st.st_mtim};
  tamam = tamam && ::fchmod(cikis, st.st_mode & 0777) == 0 && ::futimens(cikis, zamanlar) == 0;
  const int e = errno;
  ::close(giris);
  tamam = ::close(cikis) == 0 && tamam;
  errno = e;
  return tamam;
}

} // namespace

// Copies the regular file `kaynak` (never through a link) into `klasor` under the first
// free name of adayYol: created exclusively, so nothing that exists, or comes meanwhile,
// is replaced; the copy keeps the content and times, never an exec or set-id bit. Its
// path, or none (a partial copy is removed).
std::optional<QString> klasoreKopyala(const QString &kaynak, const QString &klasor) {
  const int giris = ::open(QFile::encodeName(kaynak).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (giris < 0)
    return std::nullopt;
  struct stat st {};
  if (::fstat(giris, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(giris);
    return std::nullopt;
  }
  const QString ad = QFileInfo(kaynak).fileName();
  for (int n = 0; n <= 999; ++n) {
    const QString aday = dosya_islem::adayYol(klasor, ad, n);
    const QByteArray y = QFile::encodeName(aday);
    const int cikis = ::open(y.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (cikis < 0) {
      if (errno == EEXIST)
        continue;
      break;
    }
    bool tamam = ::lseek(giris, 0, SEEK_SET) == 0;
    while (tamam) {
      const ssize_t k = ::sendfile(cikis, giris, nullptr, std::size_t(1) << 30);
      if (k < 0 && errno == EINTR)
        continue;
      if (k <= 0) {
        tamam = k == 0;
        break;
      }
    }
    const struct timespec zamanlar[2] = {st.st_atim, st.st_mtim};
    tamam = tamam && ::fchmod(cikis, st.st_mode & 0666) == 0 && ::futimens(cikis, zamanlar) == 0;
    tamam = ::close(cikis) == 0 && tamam;
    ::close(giris);
    if (tamam)
      return aday;
    ::unlink(y.constData());
    return std::nullopt;
  }
  ::close(giris);
  return std::nullopt;
}

namespace {

// Copies the content of the open folder `kFd` (at path `kaynak`) into the open empty
// folder `hFd`: folders by the same procedure, regular files as above, links as links
// (never followed); other kinds (FIFOs, sockets, devices) are left out. Each source
// entry copied goes to `kopyalananlar`, a folder after its content. The errno of the
// first failure in `kod`.
bool _icerigiKopyala(int kFd, const QByteArray &kaynak, int hFd, std::vector<Kopyalanan> &kopyalananlar, int *kod) {
  std::vector<QByteArray> adlar;
  if (!_adlar(kFd, adlar)) {
    *kod = errno;
    return false;
  }
  for (const QByteArray &ad : adlar) {
    const char *a = ad.constData();
    struct stat st {};
    if (::fstatat(kFd, a, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT)
        continue;
      *kod = errno;
      return false;
    }
    bool tamam = true;
    if (S_ISDIR(st.st_mode)) {
      if (::mkdirat(hFd, a, 0700) != 0) {
        *kod = errno;
        return false;
      }
      const int k = _klasorAc(kFd, a);
      const int h = k >= 0 ? _klasorAc(hFd, a) : -1;
      if (h < 0)
        *kod = errno;
      tamam = h >= 0 && _icerigiKopyala(k, kaynak + '/' + ad, h, kopyalananlar, kod);
      if (tamam && ::fchmod(h, (st.st_mode & 0777) | S_IRWXU) != 0) {
        *kod = errno;
        tamam = false;
      }
      if (k >= 0)
        ::close(k);
      if (h >= 0)
        ::close(h);
      if (!tamam)
        return false;
    } else if (S_ISLNK(st.st_mode)) {
      QByteArray hedef(qsizetype(st.st_size) + 1, Qt::Uninitialized);
      const ssize_t n = ::readlinkat(kFd, a, hedef.data(), size_t(hedef.size()));
      if (n < 0 || n >= hedef.size()) {
        *kod = n < 0 ? errno : EIO;
        return false;
      }
      hedef.truncate(qsizetype(n));
      tamam = ::symlinkat(hedef.constData(), hFd, a) == 0;
    } else if (S_ISREG(st.st_mode)) {
      tamam = _dosyaKopyala(kFd, hFd, a, st);
    } else {
      _yaz(u"kopyalanmadı (dosya ya da klasör değil): "_s + QFile::decodeName(kaynak + '/' + ad));
      continue;
    }
    if (!tamam) {
      *kod = errno ? errno : EIO;
      return false;
    }
    kopyalananlar.push_back({kaynak + '/' + ad, st.st_dev, st.st_ino, st.st_size, st.st_mtim});
  }
  return true;
}

} // namespace

// Copies the tree `kaynak` into the existing empty folder `hedef` and flushes it to
// disk: the entries copied, or nothing, with `hedef` and all that was made in it removed
// again.
std::optional<std::vector<Kopyalanan>> dizinKopyala(const QString &kaynak, const QString &hedef) {
  const QByteArray k = _yerel(kaynak);
  std::vector<Kopyalanan> kopyalananlar;
  int kod = 0;
  const int kFd = _klasorAc(AT_FDCWD, k.constData());
  const int hFd = kFd >= 0 ? _klasorAc(AT_FDCWD, _yerel(hedef).constData()) : -1;
  bool tamam = hFd >= 0 && _icerigiKopyala(kFd, k, hFd, kopyalananlar, &kod);
  if (hFd < 0)
    kod = errno;
  if (tamam && ::syncfs(hFd) != 0) {
    kod = errno;
    tamam = false;
  }
  if (kFd >= 0)
    ::close(kFd);
  if (hFd >= 0)
    ::close(hFd);
  if (tamam)
    return kopyalananlar;
  _yaz(u"klasör kopyalanamadı: "_s + kaynak + u" → "_s + hedef + u": "_s + _hataMetni(kod));
  if (!agaciSil(hedef))
    _yaz(u"yarım kopya kaldırılamadı: "_s + hedef);
  return std::nullopt;
}

// Removes the copied source entries that are still the ones copied, unchanged; a folder
// only when it is empty. Whatever came or changed meanwhile stays. The number left.
int kopyalananlariKaldir(const std::vector<Kopyalanan> &kopyalananlar) {
  int kalan = 0;
  for (const Kopyalanan &k : kopyalananlar) {
    struct stat st {};
    if (::lstat(k.yol.constData(), &st) != 0)
      continue;
    const bool ayni = st.st_dev == k.dev && st.st_ino == k.ino &&
                      (S_ISDIR(st.st_mode) || (st.st_size == k.boyut && st.st_mtim.tv_sec == k.degisme.tv_sec &&
                                               st.st_mtim.tv_nsec == k.degisme.tv_nsec));
    if (!ayni || (S_ISDIR(st.st_mode) ? ::rmdir(k.yol.constData()) : ::unlink(k.yol.constData())) != 0)
      ++kalan;
  }
  return kalan;
}

} // namespace kavilo::dosya_agaci
