#include "turev/arsiv_servisi.h"

#include "platform/harici_program.h"

#include <archive.h>
#include <archive_entry.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace kavilo {

namespace {

const QString kYediZipGerekli = QStringLiteral("Bu biçim için 7-Zip gerekli (RAR/7z). 7-Zip yüklü değil.");
const QByteArray kAraOnek = ".kavilo_arsiv_";
constexpr size_t kBlok = 1 << 20;
constexpr qint64 kBosYerDenetimAraligi = 16LL << 20;

// ---- names ------------------------------------------------------------------------

QString _uzanti(const QString &yol) {
  const QString ad = QFileInfo(yol).fileName();
  const qsizetype nokta = ad.lastIndexOf(u'.');
  return nokta > 0 ? ad.mid(nokta).toLower() : QString();
}

// The components of an entry name below the target, "." and ".." resolved; nothing
// when it would leave the target or names nothing.
std::optional<QStringList> _bilesenler(const QString &ad) {
  QStringList sonuc;
  for (const QString &p : ad.split(u'/', Qt::SkipEmptyParts)) {
    if (p == u".")
      continue;
    if (p.startsWith(QLatin1String(kAraOnek)))
      return std::nullopt; // our own temporaries' names, which a later extraction removes
    if (p == u"..") {
      if (sonuc.isEmpty())
        return std::nullopt;
      sonuc.removeLast();
      continue;
    }
    sonuc.append(p);
  }
  if (sonuc.isEmpty())
    return std::nullopt;
  return sonuc;
}

bool _secildi(const QString &ad, const std::optional<QStringList> &secim) { return arsivSecimde(ad, secim); }

// ---- descriptors beneath the target -------------------------------------------------

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd &&o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd &operator=(Fd &&o) noexcept {
    if (this != &o) {
      if (fd >= 0)
        ::close(fd);
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
  explicit operator bool() const { return fd >= 0; }
};

int _altinda(int kok, const QByteArray &yol, int bayrak) {
  open_how how{};
  how.flags = quint64(bayrak | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return int(::syscall(SYS_openat2, kok, yol.constData(), &how, sizeof how));
}

// The folder `bilesenler` below `kok`, made where missing; never through a link or out
// of `kok`. Invalid when a component is a link, a file, or cannot be made.
Fd _klasorAc(int kok, const QStringList &bilesenler) {
  Fd simdiki(::fcntl(kok, F_DUPFD_CLOEXEC, 0));
  for (const QString &b : bilesenler) {
    const QByteArray ad = QFile::encodeName(b);
    if (::mkdirat(simdiki.fd, ad.constData(), 0755) != 0 && errno != EEXIST)
      return Fd();
    Fd alt(_altinda(simdiki.fd, ad, O_DIRECTORY | O_RDONLY));
    if (!alt)
      return Fd();
    simdiki = std::move(alt);
  }
  return simdiki;
}

QByteArray _geciciAd() { return kAraOnek + QByteArray::number(QRandomGenerator::global()->generate64(), 36); }

// The n-th name of `ad` (" (n)" before the extension), n ≥ 1.
QByteArray _aday(const QString &ad, int n) {
  if (n == 0)
    return QFile::encodeName(ad);
  const qsizetype nokta = ad.lastIndexOf(u'.');
  const QString govde = nokta > 0 ? ad.left(nokta) : ad;
  const QString uzanti = nokta > 0 ? ad.mid(nokta) : QString();
  return QFile::encodeName(govde + QStringLiteral(" (%1)").arg(n) + uzanti);
}

// Renames `kaynakAd` in `kaynakKlasor` to `ad` in `hedefKlasor`, or the first free
// " (n)" of it, never replacing anything. False (the source left) when none is free.
bool _yerlestir(int kaynakKlasor, const QByteArray &kaynakAd, int hedefKlasor, const QString &ad) {
  for (int n = 0; n <= 9999; ++n) {
    const QByteArray a = _aday(ad, n);
    if (::renameat2(kaynakKlasor, kaynakAd.constData(), hedefKlasor, a.constData(), RENAME_NOREPLACE) == 0)
      return true;
    int e = errno;
    if (e == EINVAL || e == ENOSYS || e == ENOTSUP) {
      // no flag on this file system: a hard link never replaces either
      if (::linkat(kaynakKlasor, kaynakAd.constData(), hedefKlasor, a.constData(), 0) == 0) {
        ::unlinkat(kaynakKlasor, kaynakAd.constData(), 0);
        return true;
      }
      e = errno;
    }
    if (e != EEXIST)
      return false;
  }
  return false;
}

// Removes the tree at `ad` in `klasor` without following links.
void _agacSil(int klasor, const QByteArray &ad) {
  struct stat st {};
  if (::fstatat(klasor, ad.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlinkat(klasor, ad.constData(), 0);
    return;
  }
  const int fd = ::openat(klasor, ad.constData(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    ::fchmod(fd, 0700);
    if (DIR *d = ::fdopendir(fd)) {
      std::vector<QByteArray> adlar;
      while (dirent *g = ::readdir(d))
        if (std::strcmp(g->d_name, ".") != 0 && std::strcmp(g->d_name, "..") != 0)
          adlar.emplace_back(g->d_name);
      for (const QByteArray &a : adlar)
        _agacSil(::dirfd(d), a);
      ::closedir(d);
    } else {
      ::close(fd);
    }
  }
  ::unlinkat(klasor, ad.constData(), AT_REMOVEDIR);
}

qint64 _bosYer(int fd) {
  struct statvfs s {};
  if (::fstatvfs(fd, &s) != 0)
    return -1;
  return qint64(s.f_bavail) * qint64(s.f_frsize);
}

qint64 _tekAkisSiniri() { return arsiv_test::tekAkisSiniri.value_or(ArsivServisi::tekAkisSayimSiniri); }

qint64 _enAzBos() { return arsiv_test::enAzBosYer.value_or(ArsivServisi::enAzBosYer); }

[[noreturn]] void _yerYok() {
  throw std::runtime_error("Arşiv: hedef diskte 1 GiB'den az yer kalacaktı; çıkarma durdu");
}

// ---- libarchive -------------------------------------------------------------------

using ArsivPtr = std::unique_ptr<archive, int (*)(archive *)>;

enum class Bicim {
  zip,
  tar,
  tarGz,
  tarBz2,
  tarXz,
  gz,
  bz2,
  xz
};

std::optional<Bicim> _bicim(const QString &yol) {
  const QString k = yol.toLower();
  if (k.endsWith(".zip") || k.endsWith(".jar"))
    return Bicim::zip;
  if (k.endsWith(".tar"))
    return Bicim::tar;
  if (k.endsWith(".tar.gz") || k.endsWith(".tgz"))
    return Bicim::tarGz;
  if (k.endsWith(".tar.bz2") || k.endsWith(".tbz2"))
    return Bicim::tarBz2;
  if (k.endsWith(".tar.xz") || k.endsWith(".txz"))
    return Bicim::tarXz;
  if (k.endsWith(".gz"))
    return Bicim::gz;
  if (k.endsWith(".bz2"))
    return Bicim::bz2;
  if (k.endsWith(".xz"))
    return Bicim::xz;
  return std::nullopt;
}

bool _tekAkis(Bicim b) { return b == Bicim::gz || b == Bicim::bz2 || b == Bicim::xz; }

// A compressed TAR: 7-Zip would show only the compressed layer (one .tar inside), so these
// are always read in-process, where the TAR inside is the listing. They hold no passwords.
bool _sikistirilmisTar(const QString &yol) {
  const std::optional<Bicim> b = _bicim(yol);
  return b == Bicim::tarGz || b == Bicim::tarBz2 || b == Bicim::tarXz;
}

struct SifreBaglami {
  QByteArray sifre;
  bool verildi = false;
};

const char *_sifreVer(archive *, void *veri) {
  auto *b = static_cast<SifreBaglami *>(veri);
  if (b->verildi || b->sifre.isEmpty())
    return nullptr; // asked again: the one password was wrong
  b->verildi = true;
  return b->sifre.constData();
}

QString _aHata(archive *a) {
  const char *m = archive_error_string(a);
  return m ? QString::fromUtf8(m) : QStringLiteral("bilinmeyen arşiv hatası");
}

// Opens `yol` in-process; throws the fixed ArsivHatasi for a format outside the table.
ArsivPtr _yerelAc(const QString &yol, Bicim b, SifreBaglami *sifre) {
  ArsivPtr a(archive_read_new(), archive_read_free);
  switch (b) {
  case Bicim::zip:
    archive_read_support_format_zip(a.get());
    break;
  case Bicim::tar:
    archive_read_support_format_tar(a.get());
    break;
  case Bicim::tarGz:
  case Bicim::gz:
    archive_read_support_filter_gzip(a.get());
    break;
  case Bicim::tarBz2:
  case Bicim::bz2:
    archive_read_support_filter_bzip2(a.get());
    break;
  case Bicim::tarXz:
  case Bicim::xz:
    archive_read_support_filter_xz(a.get());
    break;
  }
  if (b == Bicim::tarGz || b == Bicim::tarBz2 || b == Bicim::tarXz)
    archive_read_support_format_tar(a.get());
  if (_tekAkis(b))
    archive_read_support_format_raw(a.get());
  if (sifre)
    archive_read_set_passphrase_callback(a.get(), sifre, _sifreVer);
  if (archive_read_open_filename(a.get(), QFile::encodeName(yol).constData(), 64 * 1024) != ARCHIVE_OK)
    throw std::runtime_error(("Arşiv açılamadı: " + _aHata(a.get())).toStdString());
  return a;
}

QString _girdiAdi(archive_entry *e) {
  if (const char *u = archive_entry_pathname_utf8(e))
    return QString::fromUtf8(u);
  const char *p = archive_entry_pathname(e);
  return p ? QFile::decodeName(p) : QString();
}

QString _tekAkisAdi(const QString &arsiv) {
  const QString ad = QFileInfo(arsiv).fileName();
  const qsizetype nokta = ad.lastIndexOf(u'.');
  return nokta > 0 ? ad.left(nokta) : ad;
}

// A data error of an entry: a password one is ArsivHatasi, the rest runtime_error.
[[noreturn]] void _veriHatasi(archive *a) {
  const QString m = _aHata(a);
  const ArsivHatasi h = ArsivServisi::hata(m);
  if (h.sifreli)
    throw h;
  throw std::runtime_error(("Arşiv okunamadı: " + m).toStdString());
}

QList<ArsivGirdisi> _yerelListele(const QString &yol) {
  const std::optional<Bicim> b = _bicim(yol);
  if (!b)
    throw ArsivHatasi(kYediZipGerekli, false);
  ArsivPtr a = _yerelAc(yol, *b, nullptr);
  QList<ArsivGirdisi> sonuc;
  archive_entry *e = nullptr;
  if (_tekAkis(*b)) {
    if (archive_read_next_header(a.get(), &e) != ARCHIVE_OK)
      throw std::runtime_error(("Arşiv okunamadı: " + _aHata(a.get())).toStdString());
    // the length is what the stream unpacks to, counted up to the cap (a bomb costs no more)
    std::vector<char> tampon(kBlok);
    qint64 uzunluk = 0;
    while (uzunluk < _tekAkisSiniri()) {
      const la_ssize_t n = archive_read_data(a.get(), tampon.data(), tampon.size());
      if (n < 0)
        _veriHatasi(a.get());
      if (n == 0)
        break;
      uzunluk += n;
    }
    sonuc.append({_tekAkisAdi(yol), std::min(uzunluk, _tekAkisSiniri()), false});
    return sonuc;
  }
  for (;;) {
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF)
      break;
    if (r < ARCHIVE_WARN)
      throw std::runtime_error(("Arşiv okunamadı: " + _aHata(a.get())).toStdString());
    const QString ad = arsivAdiNormal(_girdiAdi(e));
    if (ad.isEmpty())
      continue;
    // a link is listed as the entry it is, never as a folder
    const auto tur = archive_entry_filetype(e);
    const bool dosya = tur == AE_IFREG;
    sonuc.append({ad, dosya ? std::max<qint64>(0, archive_entry_size(e)) : 0, tur == AE_IFDIR});
  }
  return sonuc;
}

// Streams the current entry into a hidden temporary in `klasor` and places it as `ad`;
// true when placed. `sifreli`: the entry's data is encrypted.
bool _girdiYaz(archive *a, int klasor, const QString &ad, bool sifreli) {
  const QByteArray gecici = _geciciAd();
  Fd f(::openat(klasor, gecici.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!f)
    return false;
  auto birak = [&] { ::unlinkat(klasor, gecici.constData(), 0); };
  qint64 denetimdenBeri = kBosYerDenetimAraligi;
  const void *blok = nullptr;
  size_t boyut = 0;
  la_int64_t konum = 0;
  qint64 yazilan = 0;
  try {
    for (;;) {
      const int r = archive_read_data_block(a, &blok, &boyut, &konum);
      if (r == ARCHIVE_EOF)
        break;
      if (r < ARCHIVE_WARN)
        _veriHatasi(a);
      // A warning here is a damaged entry (a ZIP's bad CRC), never a file to place; in
      // an encrypted one, a wrong password that passed the format's one-byte check.
      if (r == ARCHIVE_WARN) {
        if (sifreli)
          throw ArsivHatasi(_aHata(a), true);
        _veriHatasi(a);
      }
      if (denetimdenBeri >= kBosYerDenetimAraligi) {
        const qint64 bos = _bosYer(f.fd);
        if (bos >= 0 && bos - kBosYerDenetimAraligi < _enAzBos())
          _yerYok();
        denetimdenBeri = 0;
      }
      if (konum > yazilan) { // a hole of a sparse entry
        if (::ftruncate(f.fd, konum) != 0)
          throw std::runtime_error("Arşiv: dosya yazılamadı");
        yazilan = konum;
      }
      const char *p = static_cast<const char *>(blok);
      size_t kalan = boyut;
      while (kalan > 0) {
        const ssize_t y = ::pwrite(f.fd, p, kalan, off_t(yazilan));
        if (y < 0 && errno == EINTR)
          continue;
        if (y <= 0)
          throw std::runtime_error(
              ("Arşiv: dosya yazılamadı: " + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
        p += y;
        kalan -= size_t(y);
        yazilan += y;
        denetimdenBeri += y;
      }
    }
  } catch (...) {
    birak();
    throw;
  }
  f = Fd();
  if (!_yerlestir(klasor, gecici, klasor, ad)) {
    birak();
    return false;
  }
  return true;
}

CikarmaSonucu _yerelCikar(const QString &arsiv, const QString &hedef, const std::optional<QStringList> &secim,
                          const QString &sifre) {
  const std::optional<Bicim> b = _bicim(arsiv);
  if (!b)
    throw ArsivHatasi(kYediZipGerekli, false);
  SifreBaglami sb{sifre.toUtf8(), false};
  ArsivPtr a = _yerelAc(arsiv, *b, &sb);
  Fd kok(::open(QFile::encodeName(hedef).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
  if (!kok)
    throw std::runtime_error("Arşiv: hedef klasör açılamadı");
  CikarmaSonucu sonuc;
  QSet<QString> baglar; // link entries seen so far: what lies below one is refused too
  archive_entry *e = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF)
      break;
    if (r < ARCHIVE_WARN)
      throw std::runtime_error(("Arşiv okunamadı: " + _aHata(a.get())).toStdString());
    const QString ham = _tekAkis(*b) ? _tekAkisAdi(arsiv) : _girdiAdi(e);
    const QString ad = _tekAkis(*b) ? ham : arsivAdiNormal(ham);
    if (ad.isEmpty() || !_secildi(ad, secim))
      continue;
    const auto tur = archive_entry_filetype(e);
    const bool bag = tur == AE_IFLNK || archive_entry_hardlink(e) != nullptr;
    if (bag)
      baglar.insert(ad);
    std::optional<QStringList> parcalar = _bilesenler(ad);
    // absolute names, "..", links and what lies below one are listed, never written
    if (!arsivAdiYazilabilir(ham) || !parcalar || bag || arsivBagAltinda(ad, baglar)) {
      sonuc.reddedilenler << ad;
      continue;
    }
    if (tur == AE_IFDIR) {
      _klasorAc(kok.fd, *parcalar);
      continue;
    }
    if (tur != AE_IFREG) {
      sonuc.reddedilenler << ad; // devices, FIFOs, sockets: never made
      continue;
    }
    const QString son = parcalar->takeLast();
    Fd klasor = _klasorAc(kok.fd, *parcalar);
    if (!klasor)
      continue; // a file where a folder should be
    if (_girdiYaz(a.get(), klasor.fd, son, archive_entry_is_data_encrypted(e) > 0))
      ++sonuc.yerlesen;
  }
  return sonuc;
}

// Moves what 7-Zip unpacked in `kaynak` into `hedef`: folders are made (or the one there
// is entered when it is a real folder), regular files with one link are placed under a
// free name with their exec and set-id bits dropped, unless their path below the staging
// folder (`onek`, then the name) is one of `yasak`; anything else stays for removal.
int _asamaYerlestir(int kaynak, int hedef, const QSet<QString> &yasak, const QString &onek) {
  int sayi = 0;
  const int kopya = ::fcntl(kaynak, F_DUPFD_CLOEXEC, 0);
  DIR *d = ::fdopendir(kopya);
  if (!d) {
    ::close(kopya);
    return 0;
  }
  std::vector<QByteArray> adlar;
  while (dirent *g = ::readdir(d))
    if (std::strcmp(g->d_name, ".") != 0 && std::strcmp(g->d_name, "..") != 0)
      adlar.emplace_back(g->d_name);
  ::closedir(d);
  for (const QByteArray &a : adlar) {
    struct stat st {};
    if (::fstatat(kaynak, a.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    const QString ad = QFile::decodeName(a);
    if (a.startsWith(kAraOnek))
      continue;
    if (S_ISDIR(st.st_mode)) {
      Fd alt(::openat(kaynak, a.constData(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      Fd hedefAlt = _klasorAc(hedef, {ad});
      if (alt && hedefAlt)
        sayi += _asamaYerlestir(alt.fd, hedefAlt.fd, yasak, onek + ad + u'/');
    } else if (S_ISREG(st.st_mode) && st.st_nlink == 1 && !yasak.contains(onek + ad)) {
      ::fchmodat(kaynak, a.constData(), st.st_mode & 0666, 0);
      if (_yerlestir(kaynak, a, hedef, ad))
        ++sayi;
    }
  }
  return sayi;
}

// Removes the staging folders an earlier 7-Zip extraction into `hedef` left behind.
void _eskiAsamalariSil(int hedef) {
  const int kopya = ::fcntl(hedef, F_DUPFD_CLOEXEC, 0);
  DIR *d = ::fdopendir(kopya);
  if (!d) {
    ::close(kopya);
    return;
  }
  std::vector<QByteArray> adlar;
  while (dirent *g = ::readdir(d))
    if (QByteArray(g->d_name).startsWith(kAraOnek))
      adlar.emplace_back(g->d_name);
  ::closedir(d);
  for (const QByteArray &a : adlar)
    _agacSil(hedef, a);
}

// ---- 7-Zip ------------------------------------------------------------------------

std::optional<QString> _yediZip() {
  if (arsiv_test::yediZip)
    return *arsiv_test::yediZip;
  static const std::optional<QString> bulunan = []() -> std::optional<QString> {
    for (const char *ad : {"7zz", "7z"}) {
      const QString y = QStandardPaths::findExecutable(QString::fromLatin1(ad));
      if (!y.isEmpty())
        return y;
    }
    const QString klasor = QCoreApplication::applicationDirPath();
    for (const QString &alt : {QString(), QStringLiteral("/tools")})
      for (const char *ad : {"7zz", "7z"}) {
        const QString y = klasor + alt + u'/' + QString::fromLatin1(ad);
        if (QFileInfo(y).isExecutable() && QFileInfo(y).isFile())
          return y;
      }
    return std::nullopt;
  }();
  return bulunan;
}

QByteArray _sifreGirdisi(const QString &sifre) { return sifre.isEmpty() ? QByteArray() : sifre.toUtf8() + '\n'; }

[[noreturn]] void _programHatasi(const ProgramSonucu &s) {
  if (s.durum == ProgramSonucu::Durum::baslatilamadi)
    throw std::runtime_error(("7-Zip başlatılamadı: " + s.hata).toStdString());
  if (s.durum != ProgramSonucu::Durum::bitti)
    throw ArsivHatasi(QStringLiteral("7-Zip: ") + s.hata, false);
  const QString hata = QString::fromUtf8(s.hataCiktisi).trimmed();
  const QString cikti = QString::fromUtf8(s.cikti).trimmed();
  ArsivHatasi h = ArsivServisi::hata(hata.isEmpty() ? cikti : hata);
  // 7-Zip asks for a missing password on standard output ("Enter password") and, finding
  // the end of its input, says only "Break signaled" on standard error
  h.sifreli = ArsivServisi::hata(hata + u'\n' + cikti).sifreli;
  throw h;
}

bool _programBasarili(const ProgramSonucu &s) { return s.durum == ProgramSonucu::Durum::bitti && s.cikisKodu <= 1; }

// An extraction whose only errors are links 7-Zip refused to make (pointing out of the
// target): what it did unpack is placed, as the links would have been skipped anyway.
bool _yalnizTehlikeliBaglar(const ProgramSonucu &s) {
  if (s.durum != ProgramSonucu::Durum::bitti || s.cikisKodu != 2)
    return false;
  int hataSatiri = 0;
  for (const QByteArray &satir : (s.hataCiktisi + '\n' + s.cikti).split('\n')) {
    if (!satir.startsWith("ERROR:"))
      continue;
    if (!satir.contains("Dangerous link path was ignored"))
      return false;
    ++hataSatiri;
  }
  return hataSatiri > 0;
}

// 7-Zip's technical listing of `arsiv`; throws as the service does.
QCoro::Task<QByteArray> _yediZipListesi(QString yz, QString arsiv, QString sifre) {
  const QStringList arg = {"l", "-slt", "-ba", "-sccUTF-8", "-scsUTF-8", "--", arsiv};
  const ProgramSonucu s =
      co_await HariciProgram::calistir(yz, arg, ArsivServisi::listeZamanAsimiMs, _sifreGirdisi(sifre));
  if (!_programBasarili(s))
    _programHatasi(s);
  co_return s.cikti;
}

template <typename T>
struct IsciSonucu {
  T deger{};
  std::optional<ArsivHatasi> arsivHatasi;
  std::optional<std::string> hata;

  T al() && {
    if (arsivHatasi)
      throw *arsivHatasi;
    if (hata)
      throw std::runtime_error(*hata);
    return std::move(deger);
  }
};

template <typename T, typename F>
IsciSonucu<T> _yakala(F &&f) {
  IsciSonucu<T> s;
  try {
    s.deger = f();
  } catch (const ArsivHatasi &h) {
    s.arsivHatasi = h;
  } catch (const std::exception &h) {
    s.hata = h.what();
  }
  return s;
}

} // namespace

// ---- public -----------------------------------------------------------------------

ArsivHatasi::ArsivHatasi(QString m, bool s) : mesaj(std::move(m)), sifreli(s), metin_(mesaj.toStdString()) {}

bool ArsivServisi::arsivMi(const QString &yol) {
  static const QSet<QString> uzantilar = {".zip",  ".rar", ".7z",  ".tar", ".gz",  ".tgz", ".bz2",
                                          ".tbz2", ".xz",  ".txz", ".jar", ".iso", ".cab", ".zst"};
  return uzantilar.contains(_uzanti(yol));
}

Gozlenebilir<int> &ArsivServisi::ilerleme() {
  static Gozlenebilir<int> g(0);
  return g;
}

ArsivHatasi ArsivServisi::hata(const QString &metin) {
  const QString k = metin.toLower();
  const bool sifreli =
      k.contains(u"passphrase") || k.contains(u"password") || k.contains(u"encrypted") || k.contains(u"wrong");
  return ArsivHatasi(metin, sifreli);
}

QList<ArsivGirdisi> ArsivServisi::sltCoz(const QByteArray &cikti) { return yediZipSltCoz(cikti); }

QList<ArsivGirdisi> ArsivServisi::duzenle(QList<ArsivGirdisi> girdiler) {
  return arsivAgaciniTamamla(std::move(girdiler));
}

QCoro::Task<QList<ArsivGirdisi>> ArsivServisi::listele(QString arsiv, QString sifre) {
  if (const std::optional<QString> yz = _sikistirilmisTar(arsiv) ? std::nullopt : _yediZip()) {
    QCoro::Task<QByteArray> liste = _yediZipListesi(*yz, arsiv, sifre);
    co_return duzenle(sltCoz(co_await std::move(liste)));
  }
  QFuture<IsciSonucu<QList<ArsivGirdisi>>> is =
      QtConcurrent::run([arsiv] { return _yakala<QList<ArsivGirdisi>>([&] { return _yerelListele(arsiv); }); });
  IsciSonucu<QList<ArsivGirdisi>> sonuc = co_await is;
  co_return duzenle(std::move(sonuc).al());
}

QCoro::Task<int> ArsivServisi::cikar(QString arsiv, QString hedef, QString sifre, std::optional<QStringList> secim) {
  QCoro::Task<CikarmaSonucu> is = cikarSonuclu(std::move(arsiv), std::move(hedef), std::move(sifre), std::move(secim));
  const CikarmaSonucu s = co_await std::move(is);
  co_return s.yerlesen;
}

QCoro::Task<CikarmaSonucu> ArsivServisi::cikarSonuclu(QString arsiv, QString hedef, QString sifre,
                                                      std::optional<QStringList> secim) {
  ilerleme().ayarla(0);
  if (!QDir().mkpath(hedef))
    throw std::runtime_error(("Arşiv: hedef klasör oluşturulamadı: " + hedef).toStdString());
  const std::optional<QString> yz = _sikistirilmisTar(arsiv) ? std::nullopt : _yediZip();
  if (!yz) {
    QFuture<IsciSonucu<CikarmaSonucu>> is = QtConcurrent::run([arsiv, hedef, secim, sifre] {
      return _yakala<CikarmaSonucu>([&] { return _yerelCikar(arsiv, hedef, secim, sifre); });
    });
    IsciSonucu<CikarmaSonucu> sonuc = co_await is;
    co_return std::move(sonuc).al();
  }

  Fd kok(::open(QFile::encodeName(hedef).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
  if (!kok)
    throw std::runtime_error("Arşiv: hedef klasör açılamadı");
  _eskiAsamalariSil(kok.fd);
  const qint64 bos = _bosYer(kok.fd);
  if (bos >= 0 && bos < _enAzBos())
    _yerYok();
  // From the listing of the same archive: what must not be written (links, absolute
  // names, "..", what lies below a link), also by the names 7-Zip gives them in its
  // output folder; and the other entries, which alone are asked of it by name.
  QSet<QString> yasak;
  ArsivCikarmaPlani plan;
  {
    QCoro::Task<QByteArray> liste = _yediZipListesi(*yz, arsiv, sifre);
    const QByteArray cikti = co_await std::move(liste);
    for (const QString &y : yediZipYazilmazlar(cikti))
      yasak.insert(y);
    plan = yediZipCikarmaPlani(cikti, secim);
  }
  // Names of our own temporaries are refused as on the in-process road.
  plan.dosyalar.removeIf([&](const QString &ham) {
    if (_bilesenler(arsivAdiNormal(ham)))
      return false;
    plan.reddedilenler << arsivAdiNormal(ham);
    return true;
  });
  for (const QString &y : std::as_const(plan.reddedilenler))
    yasak.insert(y);
  CikarmaSonucu sonuc;
  sonuc.reddedilenler = plan.reddedilenler;
  if (plan.dosyalar.isEmpty() && plan.klasorler.isEmpty())
    co_return sonuc;
  const QByteArray asamaAdi = _geciciAd();
  if (::mkdirat(kok.fd, asamaAdi.constData(), 0700) != 0)
    throw std::runtime_error("Arşiv: geçici klasör oluşturulamadı");
  const QString asama = hedef + u'/' + QFile::decodeName(asamaAdi);
  {
    Fd a(_altinda(kok.fd, asamaAdi, O_DIRECTORY | O_RDONLY));
    for (const QString &k : std::as_const(plan.klasorler))
      if (const std::optional<QStringList> parcalar = _bilesenler(k); a && parcalar)
        _klasorAc(a.fd, *parcalar);
  }
  if (!plan.dosyalar.isEmpty()) {
    // The names go in a list file (UTF-8, one a line), matched as they are (-spd).
    QTemporaryFile adlar;
    if (!adlar.open() || adlar.write(plan.dosyalar.join(u'\n').toUtf8() + '\n') < 0 || !adlar.flush()) {
      _agacSil(kok.fd, asamaAdi);
      throw std::runtime_error("Arşiv: ad listesi yazılamadı");
    }
    const QStringList arg = {"x",  "-y", "-aoa", "-scsUTF-8", "-spd", "-o" + asama, "-i@" + adlar.fileName(),
                             "--", arsiv};
    const qint64 arsivBoyutu = QFileInfo(arsiv).size();
    const qint64 sure = cikarmaZamanAsimiMs + 1000 * (arsivBoyutu / cikarmaEkBaytiBasinaMs);
    const ProgramSonucu s = co_await HariciProgram::calistir(*yz, arg, sure, _sifreGirdisi(sifre));
    if (!_programBasarili(s) && !_yalnizTehlikeliBaglar(s)) {
      _agacSil(kok.fd, asamaAdi);
      _programHatasi(s);
    }
  }
  QFuture<int> yerlestirme = QtConcurrent::run([hedef, asamaAdi, yasak] {
    Fd k(::open(QFile::encodeName(hedef).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (!k)
      return 0;
    int sayi = 0;
    if (Fd a = Fd(_altinda(k.fd, asamaAdi, O_DIRECTORY | O_RDONLY)))
      sayi = _asamaYerlestir(a.fd, k.fd, yasak, QString());
    _agacSil(k.fd, asamaAdi);
    return sayi;
  });
  sonuc.yerlesen = co_await yerlestirme;
  ilerleme().ayarla(sonuc.yerlesen);
  co_return sonuc;
}

} // namespace kavilo
