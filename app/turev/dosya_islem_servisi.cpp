#include "turev/dosya_islem_servisi.h"

#include "cekirdek/gorev.h"
#include "platform/uygulama_klasorleri.h"
#include "platform/yazmadan_tasima.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace dosya_islem {

namespace {

bool _varMi(const QString &yol) {
  const QFileInfo f(yol);
  return f.exists() || f.isSymLink();
}

bool _yasakMi(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || u"\\/:*?\"<>|"_s.contains(c); }

} // namespace

bool icinde(const QString &kok, const QString &yol) {
  const QString k = QDir::cleanPath(kok), y = QDir::cleanPath(yol);
  return y == k || y.startsWith(k.endsWith(u'/') ? k : k + u'/');
}

QString gercekYol(const QString &yol) {
  QString y = QDir::cleanPath(yol);
  QString kalan;
  for (;;) {
    const QString c = QFileInfo(y).canonicalFilePath();
    if (!c.isEmpty())
      return kalan.isEmpty() ? c : QDir::cleanPath(c + u'/' + kalan);
    const qsizetype i = y.lastIndexOf(u'/');
    if (i < 0)
      return QDir::cleanPath(yol);
    kalan = kalan.isEmpty() ? y.mid(i + 1) : y.mid(i + 1) + u'/' + kalan;
    y = i == 0 ? u"/"_s : y.left(i);
  }
}

std::optional<QString> yeniKlasorAdi(const QString &ad) {
  QString t = ad.trimmed();
  for (QChar &c : t)
    if (_yasakMi(c))
      c = u'_';
  if (t.isEmpty() || t == u"."_s || t == u".."_s || t.toUtf8().size() > 255)
    return std::nullopt;
  return t;
}

std::pair<QString, QString> govdeVeUzanti(const QString &ad) {
  const qsizetype nokta = ad.lastIndexOf(u'.');
  if (nokta <= 0)
    return {ad, QString()};
  return {ad.left(nokta), ad.mid(nokta)};
}

bool klasorAdiGecerli(const QString &ad) {
  const QString t = ad.trimmed();
  if (t.isEmpty() || t == u"."_s || t == u".."_s)
    return false;
  for (const QChar c : ad)
    if (_yasakMi(c))
      return false;
  return true;
}

bool adlandirmaTabaniGecerli(const QString &taban) {
  return klasorAdiGecerli(taban) && !taban.trimmed().startsWith(u'.');
}

QString numaraliAd(const QString &taban, int sira, const QString &eskiAd) {
  return taban + u'-' + QStringLiteral("%1").arg(sira, 3, 10, QChar(u'0')) + govdeVeUzanti(eskiAd).second;
}

QString adayYol(const QString &klasor, const QString &ad, int n) {
  if (n == 0)
    return klasor + u'/' + ad;
  const auto [govde, uzanti] = govdeVeUzanti(ad);
  return klasor + u'/' + govde + u" ("_s + QString::number(n) + u')' + uzanti;
}

std::optional<QString> bosHedef(const QString &klasor, const QString &ad) {
  for (int n = 0; n <= 999; ++n) {
    const QString aday = adayYol(klasor, ad, n);
    if (!_varMi(aday))
      return aday;
  }
  return std::nullopt;
}

YolAlanlari yolAlanlari(const QString &yol, const QStringList &kokler) {
  const QString y = QDir::cleanPath(yol);
  const QString ad = QFileInfo(y).fileName();
  for (const QString &k : kokler)
    if (icinde(k, y) && y != QDir::cleanPath(k))
      return {QDir::cleanPath(k), QDir(QDir::cleanPath(k)).relativeFilePath(y), ad};
  return {QFileInfo(y).path(), QString(), ad};
}

} // namespace dosya_islem

using namespace dosya_islem;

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

// Deletes the folder `yol` with its content as above; true when it is gone.
bool _agaciSil(const QString &yol) {
  const QByteArray y = _yerel(yol);
  const int fd = _klasorAc(AT_FDCWD, y.constData());
  if (fd < 0)
    return errno == ENOENT;
  struct stat st {};
  const bool bos = ::fstat(fd, &st) == 0 && _icerigiSil(fd, st.st_dev);
  ::close(fd);
  return bos && (::rmdir(y.constData()) == 0 || errno == ENOENT);
}

// Removes one file or link (never a folder); true when nothing is at `yol` afterwards.
bool _dosyaSil(const QString &yol) {
  const QByteArray y = _yerel(yol);
  struct stat st {};
  if (::lstat(y.constData(), &st) != 0)
    return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::unlink(y.constData()) == 0 || errno == ENOENT;
}

// A source entry a folder copy took, as it was then: removed afterwards only while it
// is still that entry, unchanged.
struct Kopyalanan {
  QByteArray yol;
  dev_t dev{};
  ino_t ino{};
  off_t boyut{};
  struct timespec degisme {};
};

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

// Copies the regular file `kaynak` (never through a link) into `klasor` under the first
// free name of adayYol: created exclusively, so nothing that exists, or comes meanwhile,
// is replaced; the copy keeps the content and times, never an exec or set-id bit. Its
// path, or none (a partial copy is removed).
std::optional<QString> _klasoreKopyala(const QString &kaynak, const QString &klasor) {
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
    const QString aday = adayYol(klasor, ad, n);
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

// Copies the tree `kaynak` into the existing empty folder `hedef` and flushes it to
// disk: the entries copied, or nothing, with `hedef` and all that was made in it removed
// again.
std::optional<std::vector<Kopyalanan>> _dizinKopyala(const QString &kaynak, const QString &hedef) {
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
  if (!_agaciSil(hedef))
    _yaz(u"yarım kopya kaldırılamadı: "_s + hedef);
  return std::nullopt;
}

// Removes the copied source entries that are still the ones copied, unchanged; a folder
// only when it is empty. Whatever came or changed meanwhile stays. The number left.
int _kopyalananlariKaldir(const std::vector<Kopyalanan> &kopyalananlar) {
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

QString _thumbKoku() {
  const QString destek = klasorler::destek();
  return destek.isEmpty() ? QString() : QDir::cleanPath(destek + u"/thumbs"_s);
}

// The item's thumbnail file when it lies inside the thumbnail folders (only those are
// ours to remove).
std::optional<QString> _thumbDosyasi(const Oge &o, const QString &thumbKoku) {
  if (o.thumbnailYolu.isEmpty() || thumbKoku.isEmpty() || !QDir::isAbsolutePath(o.thumbnailYolu))
    return std::nullopt;
  const QString t = QDir::cleanPath(o.thumbnailYolu);
  if (!t.startsWith(thumbKoku + u'/'))
    return std::nullopt;
  return t;
}

// A watched folder is `d` or lies in it (lexically or with links resolved).
bool _kokTutar(const QStringList &kokler, const QString &d) {
  const QString g = gercekYol(d);
  return std::any_of(kokler.begin(), kokler.end(),
                     [&](const QString &k) { return icinde(d, k) || icinde(g, gercekYol(k)); });
}

// The live local items whose file lies in `d`, each with that file: `d` compared as
// given and with links resolved.
std::vector<std::pair<Oge, QString>> _icindekiOgeler(const std::vector<Oge> &hepsi, const QString &d) {
  const QString g = gercekYol(d);
  std::vector<std::pair<Oge, QString>> l;
  for (const Oge &o : hepsi) {
    const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
    if (!dosya)
      continue;
    const QString f = QDir::cleanPath(*dosya);
    if (f != d && icinde(d, f))
      l.emplace_back(o, f);
    else if (g != d && f != g && icinde(g, f))
      l.emplace_back(o, d + f.mid(g.size()));
  }
  return l;
}

// The fields that make the row name the file at its new place `yeni`: the cache path
// when that was the file, else all three path fields against the roots.
OgeSorgulari::OgeAlanlari _yeniYer(bool onbellekte, const QString &yeni, const QStringList &kokler) {
  OgeSorgulari::OgeAlanlari a;
  if (onbellekte) {
    a.yerelOnbellekYolu = yeni;
    return a;
  }
  const YolAlanlari y = yolAlanlari(yeni, kokler);
  a.klasorYolu = y.klasorYolu;
  a.goreliYol = y.goreliYol;
  a.dosyaAdi = y.dosyaAdi;
  return a;
}

OgeSorgulari::OgeAlanlari _yeniYer(const Oge &o, const QString &yeni, const QStringList &kokler) {
  return _yeniYer(!o.yerelOnbellekYolu.isEmpty(), yeni, kokler);
}

// Merging: every file below `s` (links as links, folders not entered through links)
// moved to the same relative place below `t`, never replacing; the (old, new) paths of
// those moved. Then the folders of `s` left empty go, deepest first, and `s` itself.
std::vector<std::pair<QString, QString>> _birlestir(const QString &s, const QString &t) {
  QStringList dosyalar, klasorlar;
  QDirIterator it(s, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString y = it.next();
    const QFileInfo f = it.fileInfo();
    if (f.isSymLink() || f.isFile())
      dosyalar << y;
    else if (f.isDir())
      klasorlar << y;
  }
  std::vector<std::pair<QString, QString>> tasinan;
  for (const QString &f : dosyalar) {
    const QString hedef = t + f.mid(s.size());
    const QString klasor = QFileInfo(hedef).path();
    const QString ad = QFileInfo(hedef).fileName();
    if (!QDir().mkpath(klasor)) {
      _yaz(u"birleştirmede hedef klasör oluşturulamadı, dosya kaldı: "_s + f);
      continue;
    }
    // A name taken between the search and the move takes the next free one.
    std::optional<QString> yeni;
    TasimaHatasi hata;
    for (int deneme = 0; deneme < 100 && !yeni; ++deneme) {
      const std::optional<QString> aday = cakismasizYol(klasor, ad);
      if (!aday) {
        hata = {EEXIST, u"boş ad yok: "_s + hedef};
        break;
      }
      yeni = yazmadanTasi(f, *aday, TasimaAdlandirma::tek, &hata);
      if (!yeni && hata.kod != EEXIST)
        break;
    }
    if (yeni)
      tasinan.emplace_back(f, *yeni);
    else
      _yaz(u"birleştirmede taşınamadı: "_s + f + u": "_s + hata.metin);
  }
  std::sort(klasorlar.begin(), klasorlar.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
  klasorlar << s;
  for (const QString &k : klasorlar)
    ::rmdir(_yerel(k).constData()); // only an empty one goes
  return tasinan;
}

} // namespace

QCoro::Task<QStringList> DosyaIslemServisi::kokler(Veritabani &db) {
  auto okuma = db.klasorler().aktifKlasorler();
  const auto klasorler = co_await okuma;
  QStringList l;
  for (const auto &k : klasorler)
    l << QDir::cleanPath(k.yol);
  std::stable_sort(l.begin(), l.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
  co_return l;
}

struct DosyaIslemServisi::KlasorSatirlari {
  QStringList kokler;
  std::vector<std::pair<Oge, QString>> ogeler;
};

QCoro::Task<std::optional<DosyaIslemServisi::KlasorSatirlari>>
DosyaIslemServisi::klasorSatirlari(Veritabani &db, QString klasor, QString islem) {
  auto kokOkuma = kokler(db);
  KlasorSatirlari k;
  k.kokler = co_await kokOkuma;
  if (_kokTutar(k.kokler, klasor)) {
    _yaz(u"izlenen klasör (ya da izleneni tutan) "_s + islem + u": "_s + klasor);
    co_return std::nullopt;
  }
  auto okuma = db.ogeler().yerelOgeler();
  const std::vector<Oge> yereller = co_await okuma;
  k.ogeler = _icindekiOgeler(yereller, klasor);
  co_return k;
}

QCoro::Task<int> DosyaIslemServisi::ogeleriYenidenAdlandir(std::vector<Oge> ogeler, QString taban) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  if (!adlandirmaTabaniGecerli(taban)) {
    qInfo().noquote() << u"DosyaIslem: geçersiz ad tabanı, hiçbir şey yapılmadı"_s;
    co_return 0;
  }
  std::stable_sort(ogeler.begin(), ogeler.end(), [](const Oge &a, const Oge &b) { return a.tarih < b.tarih; });
  int sayi = 0;
  for (size_t i = 0; i < ogeler.size(); ++i) {
    const Oge &o = ogeler[i];
    // A cached copy of a paired device's item is not ours to name.
    if (!o.cihazId.isEmpty() || !o.yerelOnbellekYolu.isEmpty())
      continue;
    const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
    if (!dosya || !QFileInfo(*dosya).isFile())
      continue;
    const QString yeniAd = numaraliAd(taban, static_cast<int>(i + 1), o.dosyaAdi);
    const QString hedef = QFileInfo(*dosya).path() + u'/' + yeniAd;
    if (hedef == *dosya) {
      ++sayi;
      continue;
    }
    if (QFileInfo(hedef).exists() || QFileInfo(hedef).isSymLink())
      continue;
    TasimaHatasi hata;
    const auto yeni = yazmadanTasi(*dosya, hedef, TasimaAdlandirma::tek, &hata);
    if (!yeni) {
      qInfo().noquote() << u"DosyaIslem: yeniden adlandırılamadı: "_s + hata.metin;
      continue;
    }
    OgeSorgulari::OgeAlanlari a;
    a.dosyaAdi = yeniAd;
    if (!o.goreliYol.isEmpty())
      a.goreliYol = QDir(o.klasorYolu).relativeFilePath(*yeni);
    try {
      auto yazma = db.ogeler().ogeGuncelle(o.uuid, std::move(a));
      co_await yazma;
      ++sayi;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"DosyaIslem: satır yazılamadı: "_s + QString::fromUtf8(e.what());
    }
  }
  co_return sayi;
}

QCoro::Task<int> DosyaIslemServisi::ogeleriTasi(std::vector<Oge> ogeler, QString hedefKlasor, bool kopya) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  auto kokOkuma = kokler(db);
  const QStringList kl = co_await kokOkuma;
  const QString f = QDir::cleanPath(hedefKlasor);
  if (!QDir().mkpath(f))
    throw std::runtime_error("hedef klasör oluşturulamadı");
  int sayi = 0;
  if (kopya) {
    // The copies are made on a worker, each under a name taken exclusively.
    QStringList dosyalar;
    for (const Oge &o : ogeler)
      if (const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o); dosya && o.cihazId.isEmpty())
        dosyalar << *dosya;
    auto is = isciyeVer([dosyalar, f] {
      int n = 0;
      for (const QString &d : dosyalar) {
        if (QFileInfo(d).path() == f)
          continue;
        if (_klasoreKopyala(d, f))
          ++n;
        else
          qInfo().noquote() << u"DosyaIslem: kopyalanamadı (yok, bağlantı ya da 999'a kadar boş ad yok): "_s + d;
      }
      return n;
    });
    co_return co_await is;
  }
  for (const Oge &o : ogeler) {
    if (!o.cihazId.isEmpty())
      continue;
    const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
    if (!dosya || !QFileInfo(*dosya).isFile() || QFileInfo(*dosya).path() == f)
      continue;
    const std::optional<QString> hedef = bosHedef(f, QFileInfo(*dosya).fileName());
    if (!hedef) {
      qInfo().noquote() << u"DosyaIslem: 999'a kadar boş ad yok: "_s + QFileInfo(*dosya).fileName();
      continue;
    }
    TasimaHatasi hata;
    const auto yeni = yazmadanTasi(*dosya, *hedef, TasimaAdlandirma::tek, &hata);
    if (!yeni) {
      qInfo().noquote() << u"DosyaIslem: taşınamadı: "_s + hata.metin;
      continue;
    }
    const YolAlanlari y = yolAlanlari(*yeni, kl);
    OgeSorgulari::OgeAlanlari a;
    a.klasorYolu = y.klasorYolu;
    a.goreliYol = y.goreliYol;
    a.dosyaAdi = y.dosyaAdi;
    a.yerelOnbellekYolu = QString();
    try {
      auto yazma = db.ogeler().ogeGuncelle(o.uuid, std::move(a));
      co_await yazma;
      ++sayi;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"DosyaIslem: satır yazılamadı: "_s + QString::fromUtf8(e.what());
    }
  }
  co_return sayi;
}

QCoro::Task<std::optional<QString>> DosyaIslemServisi::klasoruYenidenAdlandir(QString klasor, QString yeniAd) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  const QString n = yeniAd.trimmed();
  if (!klasorAdiGecerli(n))
    co_return u"gecersiz"_s;
  const QString d = QDir::cleanPath(klasor);
  auto kokOkuma = kokler(db);
  const QStringList kl = co_await kokOkuma;
  // A watched folder, or one that holds a watched folder, keeps its name.
  if (std::any_of(kl.begin(), kl.end(), [&](const QString &k) { return icinde(d, k); }))
    co_return u"kok"_s;
  if (!QFileInfo(d).isDir())
    co_return u"hata"_s;
  const QString t = QFileInfo(d).path() + u'/' + n;
  if (t == d)
    co_return std::nullopt;
  // Case-sensitive here: another entry whose name differs only by case is as taken as
  // any other (and the rename below refuses to replace it).
  if (QFileInfo(t).exists() || QFileInfo(t).isSymLink())
    co_return u"var"_s;
  auto okuma = db.ogeler().yerelOgeler();
  const std::vector<Oge> hepsi = co_await okuma;
  std::vector<std::pair<Oge, QString>> icindekiler;
  for (const Oge &o : hepsi)
    if (const auto dosya = OgeSorgulari::yerelDosyaYolu(o); dosya && dosya->startsWith(d + u'/'))
      icindekiler.emplace_back(o, *dosya);
  TasimaHatasi hata;
  if (!yazmadanTasi(d, t, TasimaAdlandirma::tek, &hata))
    co_return hata.kod == EEXIST ? u"var"_s : u"hata"_s;
  for (const auto &[o, eski] : icindekiler) {
    const QString yeni = t + eski.mid(d.size());
    const YolAlanlari y = yolAlanlari(yeni, kl);
    OgeSorgulari::OgeAlanlari a;
    a.klasorYolu = y.klasorYolu;
    a.goreliYol = y.goreliYol;
    if (y.goreliYol.isEmpty())
      a.dosyaAdi = y.dosyaAdi;
    try {
      auto yazma = db.ogeler().ogeGuncelle(o.uuid, std::move(a));
      co_await yazma;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"DosyaIslem: satır yazılamadı: "_s + QString::fromUtf8(e.what());
    }
  }
  co_return std::nullopt;
}

QCoro::Task<int> DosyaIslemServisi::ogeleriSil(std::vector<Oge> ogeler) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  auto is = isciyeVer([ogeler = std::move(ogeler), thumbKoku = _thumbKoku()] {
    QStringList silinen;
    for (const Oge &o : ogeler) {
      if (const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o); dosya && !_dosyaSil(*dosya)) {
        _yaz(u"dosya silinemedi, öğe kalıyor: "_s + o.uuid + u": "_s + _hataMetni(errno));
        continue;
      }
      if (const std::optional<QString> thumb = _thumbDosyasi(o, thumbKoku); thumb && !_dosyaSil(*thumb)) {
        _yaz(u"küçük resim silinemedi, öğe kalıyor: "_s + o.uuid + u": "_s + _hataMetni(errno));
        continue;
      }
      silinen << o.uuid;
    }
    return silinen;
  });
  const QStringList silinen = co_await is;
  if (silinen.isEmpty())
    co_return 0;
  try {
    auto isaret = db.ogeler().ogeleriSil(silinen);
    co_await isaret;
  } catch (const std::exception &e) {
    qWarning().noquote() << u"DosyaIslem: silinen öğelerin satırları yazılamadı: "_s + QString::fromUtf8(e.what());
    co_return 0;
  }
  co_return int(silinen.size());
}

QCoro::Task<std::optional<QString>> DosyaIslemServisi::klasorOlustur(QString ust, QString ad) {
  const std::optional<QString> n = yeniKlasorAdi(ad);
  if (!n) {
    _yaz(u"geçersiz klasör adı, oluşturulmadı"_s);
    co_return std::nullopt;
  }
  const QString p = QDir::cleanPath(ust);
  if (!QDir().mkpath(p)) {
    _yaz(u"üst klasör oluşturulamadı: "_s + p);
    co_return std::nullopt;
  }
  // mkdir never takes an existing name: one taken meanwhile moves on to the next number.
  for (int i = 0; i <= 999; ++i) {
    const QString aday = adayYol(p, *n, i);
    if (::mkdir(_yerel(aday).constData(), 0777) == 0)
      co_return aday;
    if (errno != EEXIST) {
      _yaz(u"klasör oluşturulamadı: "_s + aday + u": "_s + _hataMetni(errno));
      co_return std::nullopt;
    }
  }
  _yaz(u"999'a kadar boş klasör adı yok: "_s + *n);
  co_return std::nullopt;
}

QCoro::Task<bool> DosyaIslemServisi::klasoruTasi(QString klasor, QString yeniUst) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  const QString d = QDir::cleanPath(klasor), q = QDir::cleanPath(yeniUst);
  struct stat st {};
  if (d.isEmpty() || q.isEmpty() || ::lstat(_yerel(d).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    _yaz(u"taşınacak klasör yok: "_s + d);
    co_return false;
  }
  const QString dGercek = gercekYol(d), qGercek = gercekYol(q);
  if (icinde(dGercek, qGercek) || qGercek == gercekYol(QFileInfo(d).path())) {
    _yaz(u"klasör kendi içine ya da bulunduğu yere taşınmaz: "_s + d);
    co_return false;
  }
  auto satirOkuma = klasorSatirlari(db, d, u"taşınmaz"_s);
  const std::optional<KlasorSatirlari> satirlar = co_await satirOkuma;
  if (!satirlar)
    co_return false;
  const QStringList &kl = satirlar->kokler;
  const std::vector<std::pair<Oge, QString>> &icindekiler = satirlar->ogeler;
  if (!QDir().mkpath(q)) {
    _yaz(u"hedef klasör oluşturulamadı: "_s + q);
    co_return false;
  }
  // A rename under the first free name; one taken meanwhile moves on to the next.
  const QString ad = QFileInfo(d).fileName();
  std::optional<QString> t;
  bool kopyaYolu = false;
  for (int n = 0; n <= 999 && !t && !kopyaYolu; ++n) {
    const QString aday = adayYol(q, ad, n);
    if (QFileInfo(aday).exists() || QFileInfo(aday).isSymLink())
      continue;
    TasimaHatasi hata;
    if (yazmadanTasi(d, aday, TasimaAdlandirma::tek, &hata))
      t = aday;
    else if (hata.kod == EXDEV)
      kopyaYolu = true;
    else if (hata.kod != EEXIST) {
      _yaz(u"klasör taşınamadı: "_s + hata.metin);
      co_return false;
    }
  }
  // Another file system: a copy into a new folder reserved under a free name.
  std::vector<Kopyalanan> kopyalananlar;
  if (kopyaYolu) {
    for (int n = 0; n <= 999 && !t; ++n) {
      const QString aday = adayYol(q, ad, n);
      if (::mkdir(_yerel(aday).constData(), 0700) == 0)
        t = aday;
      else if (errno != EEXIST) {
        _yaz(u"hedef klasör oluşturulamadı: "_s + aday + u": "_s + _hataMetni(errno));
        co_return false;
      }
    }
    if (t) {
      auto kopya = isciyeVer([d, hedef = *t] { return _dizinKopyala(d, hedef); });
      std::optional<std::vector<Kopyalanan>> sonuc = co_await kopya;
      if (!sonuc)
        co_return false;
      kopyalananlar = std::move(*sonuc);
      if (::chmod(_yerel(*t).constData(), st.st_mode & 0777) != 0)
        _yaz(u"kopyanın izinleri verilemedi: "_s + *t);
      if (dosya_islem_test::kopyaSonrasi)
        dosya_islem_test::kopyaSonrasi(d);
    }
  }
  if (!t) {
    _yaz(u"999'a kadar boş ad yok: "_s + ad);
    co_return false;
  }
  std::vector<std::pair<QString, OgeSorgulari::OgeAlanlari>> guncellemeler;
  for (const auto &[o, eski] : icindekiler)
    guncellemeler.emplace_back(o.uuid, _yeniYer(o, *t + eski.mid(d.size()), kl));
  std::exception_ptr hata;
  try {
    auto yazma = db.ogeler().ogeleriGuncelle(std::move(guncellemeler));
    co_await yazma;
  } catch (...) {
    hata = std::current_exception();
  }
  if (hata) {
    // The rows name the old place still: the folder goes back there.
    if (kopyaYolu) {
      auto geri = isciyeVer([hedef = *t] { return _agaciSil(hedef); });
      const bool kaldirildi = co_await geri;
      if (!kaldirildi)
        _yaz(u"satırlar yazılamadı, kopya kaldırılamadı: "_s + *t);
    } else if (!yazmadanTasi(*t, d, TasimaAdlandirma::tek)) {
      qWarning().noquote() << u"DosyaIslem: satırlar yazılamadı, klasör geri taşınamadı: "_s + *t;
    }
    std::rethrow_exception(hata);
  }
  if (kopyaYolu) {
    auto kaldirma = isciyeVer([kopyalananlar = std::move(kopyalananlar), d] {
      const int kalan = _kopyalananlariKaldir(kopyalananlar);
      return ::rmdir(_yerel(d).constData()) == 0 ? kalan : kalan + 1;
    });
    const int kalan = co_await kaldirma;
    if (kalan > 0)
      _yaz(u"kopyalanan klasörde kalanlar var (sonradan gelen ya da silinemeyen): "_s + QString::number(kalan) +
           u" girdi, "_s + d);
  }
  co_return true;
}

QCoro::Task<bool> DosyaIslemServisi::klasoruSil(QString klasor) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  const QString d = QDir::cleanPath(klasor);
  struct stat st {};
  const bool yok = ::lstat(_yerel(d).constData(), &st) != 0 && errno == ENOENT;
  if (d.isEmpty() || (!yok && !S_ISDIR(st.st_mode))) {
    _yaz(u"silinecek yol bir klasör değil: "_s + d);
    co_return false;
  }
  auto satirOkuma = klasorSatirlari(db, d, u"silinmez"_s);
  std::optional<KlasorSatirlari> satirlar = co_await satirOkuma;
  if (!satirlar)
    co_return false;
  // The files first; then the rows (and thumbnails) of those that went, so that a file
  // which stayed keeps its live row.
  auto silme = isciyeVer([d, yok, icindekiler = std::move(satirlar->ogeler), thumbKoku = _thumbKoku()] {
    const bool gitti = yok || _agaciSil(d);
    QStringList silinen;
    for (const auto &[o, dosya] : icindekiler) {
      struct stat s {};
      if (::lstat(_yerel(dosya).constData(), &s) == 0 || errno != ENOENT)
        continue;
      if (const std::optional<QString> thumb = _thumbDosyasi(o, thumbKoku); thumb && !_dosyaSil(*thumb))
        _yaz(u"küçük resim silinemedi: "_s + *thumb);
      silinen << o.uuid;
    }
    return std::make_pair(gitti, silinen);
  });
  const std::pair<bool, QStringList> sonuc = co_await silme;
  const auto &[gitti, silinen] = sonuc;
  if (!silinen.isEmpty()) {
    auto isaret = db.ogeler().ogeleriSil(silinen);
    co_await isaret;
  }
  if (!gitti)
    _yaz(u"klasör tamamen silinemedi: "_s + d);
  co_return gitti;
}

QCoro::Task<int> DosyaIslemServisi::klasorIceriginiTasi(QString kaynak, QString hedef) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  const QString s = QDir::cleanPath(kaynak), t = QDir::cleanPath(hedef);
  struct stat st {};
  if (s.isEmpty() || t.isEmpty() || ::lstat(_yerel(s).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    co_return 0;
  if (icinde(gercekYol(s), gercekYol(t))) {
    _yaz(u"klasör kendi içine birleştirilmez: "_s + s);
    co_return 0;
  }
  if (!QDir().mkpath(t))
    throw std::runtime_error("hedef klasör oluşturulamadı");
  auto kokOkuma = kokler(db);
  const QStringList kl = co_await kokOkuma;

  // The watched folder moves with its content; where the target has a row already, the
  // source's row is switched off instead (one row per path) and the target's is on.
  auto klasorOkuma = db.klasorler().tumKlasorler();
  const std::vector<Klasor> tum = co_await klasorOkuma;
  const auto hedefSatiri =
      std::find_if(tum.begin(), tum.end(), [&](const Klasor &k) { return QDir::cleanPath(k.yol) == t; });
  for (const Klasor &k : tum) {
    if (!k.aktif || QDir::cleanPath(k.yol) != s)
      continue;
    if (hedefSatiri == tum.end()) {
      auto yazma = db.klasorler().klasorYoluGuncelle(k.id, t);
      co_await yazma;
      continue;
    }
    auto kapat = KlasorlerCompanion::insert(k.yol);
    kapat.aktif = false;
    auto yazma = db.klasorler().klasorEkle(kapat);
    co_await yazma;
    if (!hedefSatiri->aktif) {
      auto ac = KlasorlerCompanion::insert(hedefSatiri->yol);
      ac.aktif = true;
      auto acma = db.klasorler().klasorEkle(ac);
      co_await acma;
    }
  }
  QStringList yeniKokler;
  for (const QString &k : kl) {
    const QString y = k == s ? t : k;
    if (!yeniKokler.contains(y))
      yeniKokler << y;
  }
  std::stable_sort(yeniKokler.begin(), yeniKokler.end(),
                   [](const QString &a, const QString &b) { return a.size() > b.size(); });

  auto ogeOkuma = db.ogeler().yerelOgeler();
  const std::vector<Oge> ogeler = co_await ogeOkuma;
  // What the worker needs of each row whose file lies here: its key, and whether that
  // file is a cached copy.
  QHash<QString, std::pair<QString, bool>> yoldanOge;
  for (const Oge &o : ogeler)
    if (const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o))
      yoldanOge.insert(QDir::cleanPath(*dosya), {o.uuid, !o.yerelOnbellekYolu.isEmpty()});
  IletisimSorgulari::IletisimSorgusu tumKayitlar;
  tumKayitlar.grupDahil = true;
  auto kayitOkuma = db.iletisim().iletisimSorgu(tumKayitlar);
  const std::vector<IletisimKaydi> kayitlar = co_await kayitOkuma;
  QHash<QString, QStringList> tasinanKayitlar;
  for (const IletisimKaydi &k : kayitlar)
    if (!k.tasinanYol.isEmpty())
      tasinanKayitlar[QDir::cleanPath(k.tasinanYol)] << k.id;

  // The files move and their rows' new places are worked out on the worker: for a large
  // folder, either would hold the UI loop too long.
  using Guncellemeler = std::vector<std::pair<QString, OgeSorgulari::OgeAlanlari>>;
  auto birlesme = isciyeVer([s, t, yoldanOge = std::move(yoldanOge), yeniKokler] {
    std::pair<std::vector<std::pair<QString, QString>>, Guncellemeler> r;
    r.first = _birlestir(s, t);
    for (const auto &[eski, yeni] : r.first)
      if (const auto o = yoldanOge.constFind(eski); o != yoldanOge.cend())
        r.second.emplace_back(o->first, _yeniYer(o->second, yeni, yeniKokler));
    return r;
  });
  auto birlesim = co_await birlesme;
  const std::vector<std::pair<QString, QString>> &tasinan = birlesim.first;
  const Guncellemeler &guncellemeler = birlesim.second;

  // The rows follow the files; a row that can't be written is left (the next scan finds
  // the file).
  bool tekTek = false;
  try {
    auto yazma = db.ogeler().ogeleriGuncelle(guncellemeler);
    co_await yazma;
  } catch (const std::exception &e) {
    _yaz(u"birleştirilen öğelerin satırları birlikte yazılamadı, tek tek yazılıyor: "_s + QString::fromUtf8(e.what()));
    tekTek = true;
  }
  for (std::size_t i = 0; tekTek && i < guncellemeler.size(); ++i) {
    try {
      auto tek = db.ogeler().ogeGuncelle(guncellemeler[i].first, guncellemeler[i].second);
      co_await tek;
    } catch (const std::exception &e) {
      _yaz(u"satır yazılamadı: "_s + guncellemeler[i].first + u": "_s + QString::fromUtf8(e.what()));
    }
  }
  for (const auto &[eski, yeni] : tasinan) {
    const QStringList idler = tasinanKayitlar.value(eski);
    if (idler.isEmpty())
      continue;
    IletisimKayitlariCompanion c;
    c.tasinanYol = yeni;
    try {
      auto yazma = db.iletisim().iletisimGuncelle(idler, c);
      co_await yazma;
    } catch (const std::exception &e) {
      _yaz(u"iletişim kaydının taşınan yolu yazılamadı: "_s + QString::fromUtf8(e.what()));
    }
  }
  co_return int(tasinan.size());
}

} // namespace kavilo
