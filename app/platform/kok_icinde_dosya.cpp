/*
 * Walks from the root folder to the parent of the target one name at a time, each step opened
 * relative to the descriptor before it, then acts on the last name relative to that parent.
 * _ustunuAc does the text check and the walk for both public calls; a value from it is a refusal
 * or failure that ends the call. Since later steps use descriptors and not the full path, swapping
 * a folder that is already open doesn't redirect them.
 */
#include "platform/kok_icinde_dosya.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// Owns one descriptor and closes it on destruction; copying is barred because two owners would
// close it twice.
class AcikKlasor {
public:
  explicit AcikKlasor(int fd = -1) : fd_(fd) {}
  ~AcikKlasor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  AcikKlasor(const AcikKlasor &) = delete;
  AcikKlasor &operator=(const AcikKlasor &) = delete;
  void degistir(int fd) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }
  int fd() const { return fd_; }

private:
  int fd_;
};

// Opens the folder that holds `yol` by walking from `kok`'s descriptor, never following
// a link on the way; `ust` then holds it and `ad` the last name. A result for a path that
// can't be walked, none when the folder is open.
std::optional<KokIcindeSonuc> _ustunuAc(const QString &kok, const QString &yol, AcikKlasor &ust, QByteArray &ad) {
  const QString k = QDir::cleanPath(kok), y = QDir::cleanPath(yol);
  if (k.isEmpty() || !QDir::isAbsolutePath(k) || !QDir::isAbsolutePath(yol))
    return KokIcindeSonuc::disarida;
  const QString onek = k.endsWith(u'/') ? k : k + u'/';
  // The added slash keeps siblings out: for root "/a/b", "/a/bc/x" fails the prefix test, and so
  // does "/a/b/../c", cleaned to "/a/c". The size test refuses the root itself when it is "/".
  if (!y.startsWith(onek) || y.size() <= onek.size())
    return KokIcindeSonuc::disarida;
  const QStringList parcalar = y.mid(onek.size()).split(u'/');
  const QByteArray kokYerel = QFile::encodeName(k);
  ust.degistir(::open(kokYerel.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (ust.fd() < 0)
    return errno == ENOENT ? KokIcindeSonuc::yoktu : KokIcindeSonuc::hata;
  // Stops before the last name: "b/c.txt" opens "b" and leaves "c.txt" for the caller.
  for (qsizetype i = 0; i + 1 < parcalar.size(); ++i) {
    const QByteArray p = QFile::encodeName(parcalar[i]);
    if (p == "..")
      return KokIcindeSonuc::disarida;
    const int alt = ::openat(ust.fd(), p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (alt < 0) {
      const int e = errno;
      struct stat st {};
      // The open fails for a link and for a plain file alike, so the entry's own status separates
      // refused from absent. This call may change errno, hence the saved copy.
      if (::fstatat(ust.fd(), p.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return KokIcindeSonuc::disarida;
      errno = e;
      return e == ENOENT || e == ENOTDIR ? KokIcindeSonuc::yoktu : KokIcindeSonuc::hata;
    }
    ust.degistir(alt);
  }
  ad = QFile::encodeName(parcalar.last());
  return std::nullopt;
}

} // namespace

KokIcindeSonuc kokIcindeSil(const QString &kok, const QString &yol) {
  AcikKlasor ust;
  QByteArray ad;
  if (const std::optional<KokIcindeSonuc> s = _ustunuAc(kok, yol, ust, ad))
    return *s;
  struct stat st {};
  if (::fstatat(ust.fd(), ad.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? KokIcindeSonuc::yoktu : KokIcindeSonuc::hata;
  if (S_ISDIR(st.st_mode)) {
    // The status call succeeded and left no reason in errno, so one is set here.
    errno = EISDIR;
    return KokIcindeSonuc::hata;
  }
  if (::unlinkat(ust.fd(), ad.constData(), 0) == 0)
    return KokIcindeSonuc::silindi;
  return errno == ENOENT ? KokIcindeSonuc::yoktu : KokIcindeSonuc::hata;
}

bool kokIcindeGercekten(const QString &kok, const QString &yol) {
  AcikKlasor ust;
  QByteArray ad;
  if (_ustunuAc(kok, yol, ust, ad))
    return false;
  struct stat st {};
  return ::fstatat(ust.fd(), ad.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

QString kokIcindeMetni(KokIcindeSonuc s) {
  switch (s) {
  case KokIcindeSonuc::silindi:
    return u"silindi"_s;
  case KokIcindeSonuc::yoktu:
    return u"yoktu"_s;
  case KokIcindeSonuc::disarida:
    return u"seçilen klasörün dışına çıkıyor (bağlantı ya da ..), dosyaya dokunulmadı"_s;
  case KokIcindeSonuc::hata:
    break;
  }
  return u"silinemedi"_s;
}

} // namespace kavilo
