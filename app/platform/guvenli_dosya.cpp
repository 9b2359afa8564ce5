/*
 * Reads, writes, copies and moves regular files so that links, FIFOs and names already taken by
 * others do no harm. New content mostly goes to a hidden temporary in the target folder first and
 * takes its final name by a rename, which needs both on one file system. adaKoy() does the
 * numbered placing for copies and moves, while yeniDosyaYaz() creates its file directly under the
 * free name. GeciciKopya carries an open temporary between copying and placing. Errors travel in
 * errno between the helpers, so it is saved before any cleanup call that could change it.
 */
#include "platform/guvenli_dosya.h"

#include "platform/tanimlayici_yazimi.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kavilo {

namespace {

QByteArray yerel(const QString &yol) { return QFile::encodeName(yol); }

// Gives for example "No such file or directory: /a/b". Building the text may change errno, so
// callers that still need the value keep their own copy.
QString hataMetni(int kod, const QString &yol) {
  return QString::fromLocal8Bit(std::strerror(kod)) + QStringLiteral(": ") + yol;
}


// The cast comes before the multiplication, so the product is computed in 64 bits: 2 s and 5 ns
// give 2000000005.
qint64 ns(const struct timespec &t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// A hidden temporary beside `hedef` ("<folder>/.<name>.XXXXXX"), open for writing.
int geciciAc(const QString &hedef, QByteArray &gecici) {
  // "/a/b.txt" gives "/a/.b.txt.XXXXXX" and a bare "b.txt" gives "./.b.txt.XXXXXX". Staying in the
  // target's folder keeps the later rename within one file system.
  const qsizetype i = hedef.lastIndexOf(u'/');
  const QString klasor = i < 0 ? QStringLiteral(".") : hedef.left(i);
  QString ad = i < 0 ? hedef : hedef.mid(i + 1);
  // Leaves room for the dot and the suffix: a long ASCII name comes to 1 + 200 + 7 = 208 bytes,
  // below the usual limit of 255.
  ad.truncate(200);
  gecici = yerel(klasor + QStringLiteral("/.") + ad + QStringLiteral(".XXXXXX"));
  // mkostemp replaces the six X in the buffer itself, so `gecici` holds the real name afterwards.
  return ::mkostemp(gecici.data(), O_CLOEXEC);
}

// Writes `veri` into a fresh temporary beside `hedef`; its path, or nothing with errno.
std::optional<QByteArray> geciciYaz(const QString &hedef, const QByteArray &veri, std::optional<qint64> degisimNs,
                                    bool esitle) {
  QByteArray gecici;
  const int fd = geciciAc(hedef, gecici);
  if (fd < 0)
    return std::nullopt;
  // mkostemp creates the file with 0600; fchmod opens it to other readers, and unlike a mode given
  // to open() it is not reduced by the umask.
  bool tamam = hepsiniYaz(fd, veri.constData(), veri.size()) && ::fchmod(fd, 0644) == 0;
  if (tamam && degisimNs) {
    // The first entry is the access time, left as it is; the second is the modification time,
    // split into seconds and rest: 1500000000 ns becomes 1 s and 500000000 ns. It is set after the
    // writing, which would otherwise change it again.
    const struct timespec z[2] = {{0, UTIME_OMIT}, {time_t(*degisimNs / 1'000'000'000), long(*degisimNs % 1'000'000'000)}};
    tamam = ::futimens(fd, z) == 0;
  }
  if (tamam && esitle)
    tamam = ::fsync(fd) == 0;
  // Kept here because close() and unlink() below may set an errno of their own.
  const int e = errno;
  if (::close(fd) != 0 && tamam)
    tamam = false;
  if (!tamam) {
    ::unlink(gecici.constData());
    errno = e ? e : EIO;
    return std::nullopt;
  }
  return gecici;
}

// Gives the file at `gecici` the first free name of `ad` in `klasor` without replacing
// anything: renameat2(RENAME_NOREPLACE), or a hard link and the old name removed where
// the file system refuses the flag. The new path, or nothing with errno and the reason
// in `hata`; the file then keeps its old name.
std::optional<QString> adaKoy(const QByteArray &gecici, const QString &klasor, const QString &ad, int enFazla,
                              const QString &numaraBicimi, int ilkNumara, QString *hata) {
  for (int i = 0; i <= enFazla; ++i) {
    // The first round tries the plain name, the later ones count from `ilkNumara`: with
    // `ilkNumara` 2 and `enFazla` 3 the numbers are none, 2, 3, 4. That makes `enFazla` + 1 names
    // at most.
    const int n = i == 0 ? 0 : i + ilkNumara - 1;
    const QString yol = klasor + u'/' + numaraliAd(ad, n, numaraBicimi);
    const QByteArray y = yerel(yol);
    // The check for a taken name and the rename are one step in the kernel, so no other program
    // can slip a file in between.
    if (::renameat2(AT_FDCWD, gecici.constData(), AT_FDCWD, y.constData(), RENAME_NOREPLACE) == 0)
      return yol;
    if (errno == EEXIST)
      continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // No flag on this file system: a hard link fails on a taken name as well.
      if (::link(gecici.constData(), y.constData()) == 0) {
        ::unlink(gecici.constData());
        return yol;
      }
      if (errno == EEXIST)
        continue;
    }
    const int k = errno;
    if (hata)
      *hata = hataMetni(k, yol);
    // Restored after the message was built: yerlestirerekTasi() reads errno to tell another file
    // system (EXDEV) from other failures.
    errno = k;
    return std::nullopt;
  }
  if (hata)
    *hata = QStringLiteral("boş ad kalmadı: ") + klasor + u'/' + ad;
  errno = EEXIST;
  return std::nullopt;
}

// O_EXCL makes an existing name fail with EEXIST, even when it is a dangling link. The file is
// readable by its owner only, unlike the 0644 of the copies.
int siraliAc(const QByteArray &yol) { return ::open(yol.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }

} // namespace

QString numaraliAd(const QString &ad, int n, const QString &bicim) {
  if (n == 0)
    return ad;
  const qsizetype nokta = ad.lastIndexOf(u'.');
  // Only the last dot counts, and not at position 0: "a.tar.gz" with 2 becomes "a.tar (2).gz",
  // ".bashrc" with 1 becomes ".bashrc (1)".
  const QString govde = nokta > 0 ? ad.left(nokta) : ad;
  const QString uzanti = nokta > 0 ? ad.mid(nokta) : QString();
  // The arg() with several strings replaces all places in one pass, so a "%1" or "%2" within the
  // file name stays as it is.
  return bicim.arg(govde, QString::number(n), uzanti);
}

DosyaOkumasi duzDosyaOku(const QString &yol, qint64 sinir) {
  DosyaOkumasi o;
  // Without O_NONBLOCK the open would wait on a FIFO until someone writes to it; O_NOCTTY keeps a
  // terminal device from becoming the controlling one.
  const int fd = ::open(yerel(yol).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    o.kod = errno;
    // ELOOP is what O_NOFOLLOW gives for a link at the end of the path.
    o.durum = errno == ENOENT ? DosyaOkumasi::Durum::yok
              : errno == ELOOP ? DosyaOkumasi::Durum::duzDegil
                               : DosyaOkumasi::Durum::hata;
    return o;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    o.kod = errno;
    ::close(fd);
    return o;
  }
  // Checked on the open descriptor, not the path, so the file examined is the one that is read.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    o.durum = DosyaOkumasi::Durum::duzDegil;
    return o;
  }
  if (st.st_size > sinir) {
    ::close(fd);
    o.durum = DosyaOkumasi::Durum::buyuk;
    return o;
  }
  // Taken before the reading: a write made meanwhile leaves a newer time on disk than the one
  // returned here.
  o.degisimNs = ns(st.st_mtim);
  // Read to the end, at most one byte beyond the limit: a file that grew is refused too.
  o.veri.resize(qsizetype(std::min<qint64>(st.st_size, sinir) + 1));
  qint64 okunan = 0;
  for (;;) {
    // The spare byte lets the end be noticed without growing: 100 bytes get a buffer of 101, and
    // the next read returns 0. If the file grew and filled it, the buffer goes to 203, but never
    // beyond `sinir` + 1; full at that size means too large.
    if (okunan == o.veri.size()) {
      if (o.veri.size() > sinir)
        break;
      o.veri.resize(qsizetype(std::min<qint64>(sinir + 1, okunan * 2 + 1)));
    }
    const ssize_t n = ::read(fd, o.veri.data() + okunan, size_t(o.veri.size() - okunan));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      o.kod = errno;
      ::close(fd);
      o.veri.clear();
      o.durum = DosyaOkumasi::Durum::hata;
      return o;
    }
    if (n == 0)
      break;
    okunan += n;
  }
  ::close(fd);
  o.veri.resize(qsizetype(okunan));
  if (okunan > sinir) {
    o.veri.clear();
    o.durum = DosyaOkumasi::Durum::buyuk;
    return o;
  }
  o.durum = DosyaOkumasi::Durum::tamam;
  return o;
}

std::optional<DosyaDurumu> duzDosyaDurumu(const QString &yol) {
  struct stat st {};
  // lstat looks at a link itself, so a link fails the S_ISREG test; nothing is opened, and read
  // permission on the file is not needed.
  if (::lstat(yerel(yol).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return DosyaDurumu{qint64(st.st_size), ns(st.st_mtim)};
}

bool yerineYaz(const QString &yol, const QByteArray &veri, std::optional<qint64> degisimNs, QString *hata) {
  const std::optional<QByteArray> gecici = geciciYaz(yol, veri, degisimNs, false);
  if (!gecici) {
    if (hata)
      *hata = hataMetni(errno, yol);
    return false;
  }
  // The rename swaps the name in one step: a reader finds the old content or the new, never a
  // part.
  if (::rename(gecici->constData(), yerel(yol).constData()) != 0) {
    const int e = errno;
    ::unlink(gecici->constData());
    if (hata)
      *hata = hataMetni(e, yol);
    return false;
  }
  return true;
}

std::optional<QString> yeniDosyaYaz(const QString &klasor, const QString &ad, const QByteArray &veri, int enFazla,
                                    QString *hata) {
  for (int n = 0; n <= enFazla; ++n) {
    const QString yol = klasor + u'/' + numaraliAd(ad, n);
    const QByteArray y = yerel(yol);
    // Creating the file is also the test for a free name; only EEXIST moves on to the next number,
    // any other error ends the search.
    const int fd = siraliAc(y);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      if (hata)
        *hata = hataMetni(errno, yol);
      return std::nullopt;
    }
    bool tamam = hepsiniYaz(fd, veri.constData(), veri.size());
    const int e = errno;
    if (::close(fd) != 0)
      tamam = false;
    if (!tamam) {
      ::unlink(y.constData());
      if (hata)
        *hata = hataMetni(e ? e : EIO, yol);
      return std::nullopt;
    }
    return yol;
  }
  if (hata)
    *hata = QStringLiteral("boş ad kalmadı: ") + klasor + u'/' + ad;
  return std::nullopt;
}

// `fd_` marks ownership of both the descriptor and the temporary; with -1 left in the source, its
// destructor neither closes nor deletes anything.
GeciciKopya::GeciciKopya(GeciciKopya &&o) noexcept : fd_(std::exchange(o.fd_, -1)), yol_(std::move(o.yol_)) {}

GeciciKopya &GeciciKopya::operator=(GeciciKopya &&o) noexcept {
  if (this != &o) {
    // The copy held so far is dropped first, or its descriptor and temporary would be left behind.
    birak();
    fd_ = std::exchange(o.fd_, -1);
    yol_ = std::move(o.yol_);
  }
  return *this;
}

GeciciKopya::~GeciciKopya() { birak(); }

void GeciciKopya::birak() {
  if (fd_ < 0)
    return;
  ::close(fd_);
  ::unlink(yol_.constData());
  fd_ = -1;
}

std::optional<QString> GeciciKopya::yerlestir(const QString &klasor, const QString &ad, int enFazla, QString *hata,
                                              const QString &numaraBicimi, int ilkNumara) {
  if (fd_ < 0) {
    if (hata)
      *hata = hataMetni(EBADF, klasor + u'/' + ad);
    return std::nullopt;
  }
  // whole on disk before it takes a name: a crash leaves no part of it under one
  bool tamam = ::fsync(fd_) == 0;
  const int e = errno;
  // From here the destructor no longer cleans up, so each failure below removes the temporary
  // itself; after a success there is nothing left to remove.
  if (::close(std::exchange(fd_, -1)) != 0 && tamam)
    tamam = false;
  if (!tamam) {
    ::unlink(yol_.constData());
    if (hata)
      *hata = hataMetni(e ? e : EIO, klasor + u'/' + ad);
    return std::nullopt;
  }
  // `klasor` must be on the file system of the temporary: here a failed rename across file systems
  // is not followed by a copy.
  if (std::optional<QString> yol = adaKoy(yol_, klasor, ad, enFazla, numaraBicimi, ilkNumara, hata))
    return yol;
  ::unlink(yol_.constData());
  return std::nullopt;
}

GeciciKopya geciciyeKopyala(const QString &kaynak, const QString &klasor, const QString &ad, QString *hata) {
  GeciciKopya k;
  const int giris = ::open(yerel(kaynak).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (giris < 0 || ::fstat(giris, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = giris < 0 ? errno : EINVAL;
    if (giris >= 0)
      ::close(giris);
    if (hata)
      *hata = hataMetni(e, kaynak);
    return k;
  }
  const int cikis = geciciAc(klasor + u'/' + ad, k.yol_);
  if (cikis < 0) {
    const int e = errno;
    ::close(giris);
    if (hata)
      *hata = hataMetni(e, klasor);
    return k;
  }
  // Ownership passes to `k`, whose birak() now closes and removes the temporary.
  k.fd_ = cikis;
  const bool tamam = sonunaDekKopyala(giris, cikis) && ::fchmod(cikis, 0644) == 0;
  const int e = errno;
  ::close(giris);
  if (!tamam) {
    // Needed although the destructor would clean up too: `k` is returned, and gecerli() must be
    // false for the caller to see the failure.
    k.birak();
    if (hata)
      *hata = hataMetni(e ? e : EIO, kaynak);
    return k;
  }
  // The write-back starts now, while the next copies are made; the sync before the
  // name waits only for what is left of it. Only a hint: its failure changes nothing.
  ::sync_file_range(cikis, 0, 0, SYNC_FILE_RANGE_WRITE);
  return k;
}

std::optional<QString> yerlestirerekKopyala(const QString &kaynak, const QString &klasor, const QString &ad,
                                            int enFazla, QString *hata, const QString &numaraBicimi, int ilkNumara) {
  GeciciKopya k = geciciyeKopyala(kaynak, klasor, ad, hata);
  if (!k.gecerli())
    return std::nullopt;
  return k.yerlestir(klasor, ad, enFazla, hata, numaraBicimi, ilkNumara);
}

std::optional<QString> yerlestirerekTasi(const QString &kaynak, const QString &klasor, const QString &ad, int enFazla,
                                         int kip, QString *hata, const QString &numaraBicimi, int ilkNumara) {
  const QByteArray k = yerel(kaynak);
  const int fd = ::open(k.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = fd < 0 ? errno : EINVAL;
    if (fd >= 0)
      ::close(fd);
    if (hata)
      *hata = hataMetni(e, kaynak);
    return std::nullopt;
  }
  // the content on disk before the file takes a name there
  const bool tamam = ::fchmod(fd, mode_t(kip)) == 0 && ::fsync(fd) == 0;
  const int e = errno;
  ::close(fd);
  if (!tamam) {
    if (hata)
      *hata = hataMetni(e, kaynak);
    return std::nullopt;
  }
  QString neden;
  if (std::optional<QString> yol = adaKoy(k, klasor, ad, enFazla, numaraBicimi, ilkNumara, &neden)) {
    // Replaced between the sync and the rename (a folder others write in): that file is
    // synced as well.
    struct stat yeni {};
    // A rename or hard link keeps the inode, so another inode or device number shows that the
    // placed file is not the one synced above.
    if (::lstat(yerel(*yol).constData(), &yeni) != 0 || yeni.st_ino != st.st_ino || yeni.st_dev != st.st_dev) {
      const int f = ::open(yerel(*yol).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (f >= 0) {
        ::fchmod(f, mode_t(kip));
        ::fsync(f);
        ::close(f);
      }
    }
    return yol;
  }
  // `neden` is passed on only here, because after EXDEV the copy below can still succeed and
  // reports its own reason if not.
  if (errno != EXDEV) {
    if (hata)
      *hata = neden;
    return std::nullopt;
  }
  // another file system: a synced copy, then the source goes
  std::optional<QString> kopya = yerlestirerekKopyala(kaynak, klasor, ad, enFazla, hata, numaraBicimi, ilkNumara);
  if (!kopya)
    return std::nullopt;
  ::chmod(yerel(*kopya).constData(), mode_t(kip));
  ::unlink(k.constData()); // a source that cannot be removed leaves only a spare copy
  return kopya;
}

bool klasoruEsitle(const QString &klasor) {
  // O_DIRECTORY makes the open fail for anything but a folder; reading access is enough for fsync.
  const int fd = ::open(yerel(klasor).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool tamam = ::fsync(fd) == 0;
  ::close(fd);
  return tamam;
}

} // namespace kavilo
