#include "platform/indirme_dosyasi.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kavilo {

namespace {

QString sistemHatasi(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

void klasoruEsitle(const QString &yol) {
  const QByteArray klasor = QFile::encodeName(QFileInfo(yol).absolutePath());
  const int fd = ::open(klasor.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

} // namespace

QString IndirmeDosyasi::hazirla(const QString &yol, qint64 boyut) {
  const QString klasor = QFileInfo(yol).absolutePath();
  if (!QDir().mkpath(klasor))
    return QStringLiteral("klasör oluşturulamadı");
  // A stale file (or a link) under the name goes first: the new one is made afresh.
  QFile::remove(yol);
  QFile f(yol);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return QStringLiteral("geçici dosya açılamadı: ") + f.errorString();
  if (boyut > 0 && !f.resize(boyut))
    return QStringLiteral("geçici dosya boyutlanamadı: ") + f.errorString();
  return {};
}

bool IndirmeDosyasi::yaz(qint64 konum, const QByteArray &veri) {
  if (!dosya_.isOpen() && !dosya_.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    return false;
  if (dosya_.pos() != konum && !dosya_.seek(konum))
    return false;
  if (dosya_.write(veri) != veri.size())
    return false;
  yazilan_ += veri.size();
  // Start writing back what this handle wrote so far, without waiting: the sync before
  // the rename then has little left to do.
  if (gonderilmemisBas_ < 0)
    gonderilmemisBas_ = konum;
  gonderilmemis_ += veri.size();
  if (gonderilmemis_ >= kGeriYazmaAdimi) {
    ::sync_file_range(dosya_.handle(), gonderilmemisBas_, gonderilmemis_, SYNC_FILE_RANGE_WRITE);
    gonderilmemisBas_ = -1;
    gonderilmemis_ = 0;
  }
  return true;
}

bool IndirmeDosyasi::ekle(const QByteArray &veri) { return yaz(yazilan_, veri); }

QString IndirmeDosyasi::yerineKoy(const QString &gecici, const QString &hedef, qint64 boyut,
                                  const std::optional<QDateTime> &zaman) {
  QFile f(gecici);
  if (!f.open(QIODevice::ReadWrite))
    return QStringLiteral("geçici dosya açılamadı: ") + f.errorString();
  if (f.size() != boyut)
    return QStringLiteral("geçici dosyanın boyutu uyuşmuyor %1/%2").arg(f.size()).arg(boyut);
  if (::fdatasync(f.handle()) != 0)
    return sistemHatasi(errno);
  if (zaman && zaman->isValid() && !f.setFileTime(*zaman, QFileDevice::FileModificationTime))
    return QStringLiteral("değişim zamanı yazılamadı");
  f.close();
  if (std::rename(QFile::encodeName(gecici).constData(), QFile::encodeName(hedef).constData()) != 0)
    return sistemHatasi(errno);
  klasoruEsitle(hedef);
  return {};
}

QString IndirmeDosyasi::hazirla(const QString &gecici, qint64 boyut, const std::optional<QDateTime> &zaman) {
  QFile f(gecici);
  if (!f.open(QIODevice::ReadWrite))
    return QStringLiteral("geçici dosya açılamadı: ") + f.errorString();
  if (f.size() != boyut)
    return QStringLiteral("geçici dosyanın boyutu uyuşmuyor %1/%2").arg(f.size()).arg(boyut);
  if (zaman && zaman->isValid() && !f.setFileTime(*zaman, QFileDevice::FileModificationTime))
    return QStringLiteral("değişim zamanı yazılamadı");
  return {};
}

QSet<QString> IndirmeDosyasi::topluYerineKoy(const QList<Yerlestirme> &yerlestirmeler) {
  QSet<QString> yerinde;
  if (yerlestirmeler.isEmpty())
    return yerinde;
  // One sync of the file system writes every temporary's data (and the others' on the
  // same disk) before any of them gets its final name.
  const int fd = ::open(QFile::encodeName(yerlestirmeler.first().gecici).constData(), O_RDONLY | O_CLOEXEC);
  bool esitlendi = false;
  if (fd >= 0) {
    esitlendi = ::syncfs(fd) == 0;
    ::close(fd);
  }
  QSet<QString> klasorler;
  for (const Yerlestirme &y : yerlestirmeler) {
    if (!esitlendi) {
      // Without the file system's sync each file is synced on its own.
      QFile f(y.gecici);
      if (!f.open(QIODevice::ReadWrite) || ::fdatasync(f.handle()) != 0) {
        QFile::remove(y.gecici);
        continue;
      }
    }
    const QByteArray gecici = QFile::encodeName(y.gecici);
    const QByteArray hedef = QFile::encodeName(y.hedef);
    int r = y.yalnizBosa ? ::renameat2(AT_FDCWD, gecici.constData(), AT_FDCWD, hedef.constData(), RENAME_NOREPLACE)
                         : std::rename(gecici.constData(), hedef.constData());
    if (r != 0 && y.yalnizBosa && errno == EINVAL) {
      // A file system without the atomic form: a hard link fails as well on a taken name.
      r = ::link(gecici.constData(), hedef.constData());
      if (r == 0)
        ::unlink(gecici.constData());
    }
    if (r != 0) {
      QFile::remove(y.gecici);
      continue;
    }
    yerinde.insert(y.hedef);
    klasorler.insert(QFileInfo(y.hedef).absolutePath());
  }
  for (const QString &k : klasorler)
    klasoruEsitle(k + QStringLiteral("/."));
  return yerinde;
}

void IndirmeDosyasi::sil(const QString &yol) { QFile::remove(yol); }

} // namespace kavilo
