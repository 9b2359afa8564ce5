#include "platform/atomik_dosya.h"

#include "cekirdek/denetim.h"
#include "platform/guvenli_dosya.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavilo {

namespace {

QString sistemHatasi(int no) { return qt_error_string(no); }

// The temporary file as a device: every write goes straight to the descriptor, short
// writes are continued, and the first failure is kept and fails every later write.
class DenetimliDosya final : public QIODevice {
public:
  explicit DenetimliDosya(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

  bool isSequential() const override { return true; }
  int hataNo() const { return hataNo_; }

protected:
  qint64 readData(char *, qint64) override { return -1; }

  qint64 writeData(const char *veri, qint64 uzunluk) override {
    if (hataNo_ != 0)
      return -1;
    qint64 kalan = uzunluk;
    while (kalan > 0) {
      const ssize_t n = ::write(fd_, veri, static_cast<size_t>(std::min<qint64>(kalan, qint64(1) << 30)));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        hataNo_ = n < 0 ? errno : EIO;
        setErrorString(sistemHatasi(hataNo_));
        return -1;
      }
      veri += n;
      kalan -= n;
    }
    return uzunluk;
  }

private:
  int fd_;
  int hataNo_ = 0;
};

// The file a write to `yol` replaces: the target of a link, else `yol` itself.
QString gercekHedef(const QString &yol) {
  const QFileInfo bilgi(yol);
  if (bilgi.isSymLink()) {
    const QString hedef = bilgi.symLinkTarget();
    if (!hedef.isEmpty())
      return hedef;
  }
  return yol;
}

} // namespace

bool atomikYaz(const QString &yol, const std::function<bool(QIODevice &)> &yazici, bool sadeceKullanici,
               QString *hata) {
  KAVILO_ASSERT(yazici, return false);
  const QString hedef = gercekHedef(yol);
  const QByteArray hedefAdi = QFile::encodeName(hedef);
  auto basarisiz = [&](const QString &neden) {
    if (hata)
      *hata = neden;
    return false;
  };

  struct stat eski {};
  const bool eskiVar = ::stat(hedefAdi.constData(), &eski) == 0 && S_ISREG(eski.st_mode);

  QByteArray geciciAdi;
  int fd = -1;
  for (int deneme = 0; deneme < 16 && fd < 0; ++deneme) {
    geciciAdi = hedefAdi + ".gecici-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    fd = ::open(geciciAdi.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sadeceKullanici ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST)
      return basarisiz(sistemHatasi(errno));
  }
  if (fd < 0)
    return basarisiz(QStringLiteral("geçici dosya adı bulunamadı"));

  // From here on a failure closes and removes the temporary file; the target is untouched.
  auto vazgec = [&](const QString &neden) {
    if (fd >= 0)
      ::close(fd);
    ::unlink(geciciAdi.constData());
    return basarisiz(neden);
  };
  if (sadeceKullanici ? ::fchmod(fd, 0600) != 0 : eskiVar && ::fchmod(fd, eski.st_mode & 07777) != 0)
    return vazgec(sistemHatasi(errno));

  bool yazildi = false;
  int yazimHatasi = 0;
  try {
    DenetimliDosya cihaz(fd);
    yazildi = yazici(cihaz);
    yazimHatasi = cihaz.hataNo();
  } catch (const std::exception &e) {
    return vazgec(QString::fromUtf8(e.what()));
  } catch (...) {
    return vazgec(QStringLiteral("bilinmeyen hata"));
  }
  if (yazimHatasi != 0)
    return vazgec(sistemHatasi(yazimHatasi));
  if (!yazildi)
    return vazgec(QStringLiteral("içerik yazılamadı"));
  if (::fsync(fd) != 0)
    return vazgec(sistemHatasi(errno));
  const int kapanis = ::close(fd);
  fd = -1;
  if (kapanis != 0)
    return vazgec(sistemHatasi(errno));
  if (atomik_test::yerineKoymadan)
    atomik_test::yerineKoymadan(hedef);
  if (::rename(geciciAdi.constData(), hedefAdi.constData()) != 0)
    return vazgec(sistemHatasi(errno));
  // The rename itself on disk; best effort: some file systems refuse to sync folders, and
  // the content is in place either way.
  klasoruEsitle(QFileInfo(hedef).absolutePath());
  return true;
}

bool atomikYaz(const QString &yol, const QByteArray &veri, bool sadeceKullanici, QString *hata) {
  return atomikYaz(
      yol, [&veri](QIODevice &cihaz) { return cihaz.write(veri) == veri.size(); }, sadeceKullanici, hata);
}

} // namespace kavilo
