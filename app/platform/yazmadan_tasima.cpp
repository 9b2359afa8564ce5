#include "platform/yazmadan_tasima.h"

#include "platform/tanimlayici_yazimi.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavilo {

namespace {

constexpr int kEnCokAday = 100'000;
constexpr qsizetype kAdSiniriBayt = 255;

QByteArray _yerel(const QString &s) { return QFile::encodeName(s); }

void _hataKoy(TasimaHatasi *hata, int kod, const QString &ne) {
  if (hata)
    *hata = TasimaHatasi{kod, ne + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(kod))};
}

bool _varMi(const QByteArray &yol) {
  struct stat st {};
  return ::lstat(yol.constData(), &st) == 0 || errno != ENOENT;
}

// Cuts `s` at its end until its UTF-8 form is at most `bayt` bytes, never inside a
// surrogate pair.
QString _baytaKisalt(QString s, qsizetype bayt) {
  while (!s.isEmpty() && s.toUtf8().size() > bayt) {
    s.chop(1);
    if (!s.isEmpty() && s.back().isHighSurrogate())
      s.chop(1);
  }
  return s;
}

// renameat2 without replacing. 0, or the errno; EINVAL when the file system refuses the
// flag (some report ENOSYS or ENOTSUP instead: all read as EINVAL here).
int _yerineKoymadan(const QByteArray &kaynak, const QByteArray &hedef) {
  if (tasima_test::bayrakReddedilsin)
    return EINVAL;
  if (::renameat2(AT_FDCWD, kaynak.constData(), AT_FDCWD, hedef.constData(), RENAME_NOREPLACE) == 0)
    return 0;
  const int e = errno;
  return (e == ENOSYS || e == ENOTSUP) ? EINVAL : e;
}

// Where the flag is refused: reserves `hedef` (an empty file, or an empty folder for a
// folder) and renames the source over it. EEXIST when the name is taken.
int _ayirarakTasi(const QByteArray &kaynak, const QByteArray &hedef, bool klasorMu) {
  if (klasorMu) {
    if (::mkdir(hedef.constData(), 0700) != 0)
      return errno;
  } else {
    const int fd = ::open(hedef.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
      return errno;
    ::close(fd);
  }
  if (::rename(kaynak.constData(), hedef.constData()) == 0)
    return 0;
  const int e = errno;
  if (klasorMu)
    ::rmdir(hedef.constData());
  else
    ::unlink(hedef.constData());
  return e;
}

// One name after another from `hedef` until the source is placed: the final path, or
// the errno of the first step that failed for another reason than a taken name.
std::optional<QString> _yerlestir(const QString &kaynak, const QString &hedef, TasimaAdlandirma adlandirma,
                                  bool klasorMu, int *kod) {
  const QByteArray k = _yerel(kaynak);
  for (int n = 1; n <= kEnCokAday; ++n) {
    const QString aday = n == 1 ? hedef : tasimaAdayi(hedef, n, adlandirma);
    const QByteArray a = _yerel(aday);
    if (_varMi(a)) {
      if (adlandirma == TasimaAdlandirma::tek) {
        *kod = EEXIST;
        return std::nullopt;
      }
      continue;
    }
    if (tasima_test::oncesi)
      tasima_test::oncesi(aday);
    int e = _yerineKoymadan(k, a);
    if (e == EINVAL)
      e = _ayirarakTasi(k, a, klasorMu);
    if (e == 0)
      return aday;
    if (e != EEXIST || adlandirma == TasimaAdlandirma::tek) {
      *kod = e;
      return std::nullopt;
    }
  }
  *kod = EEXIST;
  return std::nullopt;
}


// Copies the file (or link) `kaynak` to a new hidden temporary in `klasor`: its path, or
// nothing with the errno in `kod` (no temporary left behind).
std::optional<QByteArray> _geciciKopya(const QByteArray &kaynak, const struct stat &st, const QString &klasor,
                                       const QString &ad, int *kod) {
  QByteArray sablon = _yerel(klasor + QStringLiteral("/.") + _baytaKisalt(ad, 200) + QStringLiteral(".kavilo-tasi-"));
  sablon += "XXXXXX";
  if (S_ISLNK(st.st_mode)) {
    QByteArray hedef(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    const ssize_t n = ::readlink(kaynak.constData(), hedef.data(), size_t(hedef.size()));
    if (n < 0 || n >= hedef.size()) {
      *kod = n < 0 ? errno : EIO;
      return std::nullopt;
    }
    hedef.truncate(qsizetype(n));
    // A free temporary name for the link: mkstemp makes it, the link replaces it.
    const int fd = ::mkstemp(sablon.data());
    if (fd < 0) {
      *kod = errno;
      return std::nullopt;
    }
    ::close(fd);
    ::unlink(sablon.constData());
    if (::symlink(hedef.constData(), sablon.constData()) != 0) {
      *kod = errno;
      return std::nullopt;
    }
    return sablon;
  }
  const int giris = ::open(kaynak.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (giris < 0) {
    *kod = errno;
    return std::nullopt;
  }
  const int cikis = ::mkostemp(sablon.data(), O_CLOEXEC);
  if (cikis < 0) {
    *kod = errno;
    ::close(giris);
    return std::nullopt;
  }
  bool tamam = sonunaDekKopyala(giris, cikis);
  // The mode and the times of the source: dates fall back on the modification time.
  if (tamam && ::fchmod(cikis, st.st_mode & 07777) != 0)
    tamam = false;
  const struct timespec zamanlar[2] = {st.st_atim, st.st_mtim};
  if (tamam && ::futimens(cikis, zamanlar) != 0)
    tamam = false;
  if (tamam && ::fsync(cikis) != 0)
    tamam = false;
  const int e = errno;
  ::close(giris);
  if (::close(cikis) != 0 && tamam)
    tamam = false;
  if (!tamam) {
    *kod = e ? e : EIO;
    ::unlink(sablon.constData());
    return std::nullopt;
  }
  return sablon;
}

QString _klasoru(const QString &yol) {
  const qsizetype i = yol.lastIndexOf(u'/');
  return i <= 0 ? QStringLiteral("/") : yol.left(i);
}

QString _adi(const QString &yol) { return yol.mid(yol.lastIndexOf(u'/') + 1); }

} // namespace

std::optional<QString> cakismasizYol(const QString &klasor, const QString &ad) {
  const QString ilk = klasor + u'/' + ad;
  if (!_varMi(_yerel(ilk)))
    return ilk;
  const qsizetype nokta = ad.lastIndexOf(u'.');
  const QString govde = nokta > 0 ? ad.left(nokta) : ad;
  const QString uzanti = nokta > 0 ? ad.mid(nokta) : QString();
  for (int n = 1; n <= 9999; ++n) {
    const QString aday = klasor + u'/' + govde + QStringLiteral(" (%1)").arg(n) + uzanti;
    if (!_varMi(_yerel(aday)))
      return aday;
  }
  return std::nullopt;
}

QString tasimaAdayi(const QString &hedef, int n, TasimaAdlandirma adlandirma) {
  const QString klasor = _klasoru(hedef);
  const QString ad = _adi(hedef);
  QString govde = ad;
  QString uzanti;
  if (adlandirma == TasimaAdlandirma::dosya) {
    const qsizetype nokta = ad.lastIndexOf(u'.');
    if (nokta > 0) {
      govde = ad.left(nokta);
      uzanti = ad.mid(nokta);
    }
  }
  const QString ek = QStringLiteral(" (%1)").arg(n) + uzanti;
  govde = _baytaKisalt(govde, kAdSiniriBayt - ek.toUtf8().size());
  return klasor + u'/' + govde + ek;
}

std::optional<QString> yazmadanTasi(const QString &kaynak, const QString &hedef, TasimaAdlandirma adlandirma,
                                    TasimaHatasi *hata) {
  const QByteArray k = _yerel(kaynak);
  struct stat st {};
  if (::lstat(k.constData(), &st) != 0) {
    _hataKoy(hata, errno, kaynak);
    return std::nullopt;
  }
  const bool klasorMu = S_ISDIR(st.st_mode);
  int kod = 0;
  if (std::optional<QString> son = _yerlestir(kaynak, hedef, adlandirma, klasorMu, &kod))
    return son;
  if (kod != EXDEV || klasorMu) {
    _hataKoy(hata, kod, hedef);
    return std::nullopt;
  }
  // Another file system: a complete copy beside the target, placed under a free name,
  // then the source goes.
  const std::optional<QByteArray> gecici = _geciciKopya(k, st, _klasoru(hedef), _adi(hedef), &kod);
  if (!gecici) {
    _hataKoy(hata, kod, QStringLiteral("kopya ") + hedef);
    return std::nullopt;
  }
  const QString geciciYol = QFile::decodeName(*gecici);
  std::optional<QString> son = _yerlestir(geciciYol, hedef, adlandirma, false, &kod);
  if (!son) {
    ::unlink(gecici->constData());
    _hataKoy(hata, kod, hedef);
    return std::nullopt;
  }
  if (::unlink(k.constData()) != 0) {
    const int e = errno;
    ::unlink(_yerel(*son).constData());
    _hataKoy(hata, e, QStringLiteral("kaynak silinemedi ") + kaynak);
    return std::nullopt;
  }
  return son;
}

} // namespace kavilo
