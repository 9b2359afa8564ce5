/*
 * Passes one growing file from a writer to its readers through the counter `yazilan_`. `ekle`
 * writes a block with no lock held and only then raises the counter under `kilit_`; a reader stays
 * below the counter, so its own read needs no lock either. A reader that has caught up leaves a
 * callback, which new bytes, the announced length or the end of the stream will call.
 */
#include "cekirdek/buyuyen_akis_kaynagi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kavilo {

class BuyuyenAkisOkuyucusu final : public AkisOkuyucusu {
public:
  BuyuyenAkisOkuyucusu(std::shared_ptr<BuyuyenAkisKaynagi> k, qint64 bas, qint64 son)
      : k_(std::move(k)), konum_(bas), son_(son) {}

  qint64 al(char *hedef, qint64 en, const std::function<void()> &uyandir) override {
    qint64 n = 0;
    {
      // The state check and the registering of `uyandir` share one lock: if it were released
      // between them, a block could arrive in the gap and its wake-up would miss this reader.
      std::lock_guard kilit(k_->kilit_);
      qint64 sinir = k_->yazilan_;
      if (son_ >= 0)
        sinir = std::min(sinir, son_ + 1);
      // Tested before the stream's state, so a range already delivered in full ends as kBitti even
      // when the stream failed later.
      if (son_ >= 0 && konum_ > son_)
        return kBitti;
      if (konum_ >= sinir) {
        if (k_->bitti_)
          return k_->tam_ ? kBitti : kKesildi;
        k_->bekleyenler_.push_back(uyandir);
        return 0;
      }
      // With bytes 0..99 asked for, 40 written and `en` 64, this gives 40; once 150 are written it
      // gives min(64, 100 - 40) = 60.
      n = std::min(en, sinir - konum_);
    }
    ssize_t r;
    do {
      r = ::pread(k_->fd_, hedef, size_t(n), off_t(konum_));
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
      return kKesildi;
    konum_ += r;
    return r;
  }

private:
  std::shared_ptr<BuyuyenAkisKaynagi> k_;
  qint64 konum_;
  qint64 son_;
};

std::shared_ptr<BuyuyenAkisKaynagi> BuyuyenAkisKaynagi::olustur(const QString &yol, QString *hata) {
  const QByteArray ad = QFile::encodeName(yol);
  if (::unlink(ad.constData()) != 0 && errno != ENOENT) {
    if (hata)
      *hata = QString::fromLocal8Bit(std::strerror(errno));
    return nullptr;
  }
  const int fd = ::open(ad.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (hata)
      *hata = QString::fromLocal8Bit(std::strerror(errno));
    return nullptr;
  }
  return std::shared_ptr<BuyuyenAkisKaynagi>(new BuyuyenAkisKaynagi(fd, yol));
}

BuyuyenAkisKaynagi::~BuyuyenAkisKaynagi() { ::close(fd_); }

void BuyuyenAkisKaynagi::boyutAyarla(qint64 n) {
  {
    std::lock_guard kilit(kilit_);
    if (boyutVar_)
      return;
    boyutVar_ = true;
    boyut_ = n < 0 ? -1 : n;
  }
  uyandir();
}

bool BuyuyenAkisKaynagi::boyutBiliniyor() const {
  std::lock_guard kilit(kilit_);
  return boyutVar_;
}

qint64 BuyuyenAkisKaynagi::boyut() const {
  std::lock_guard kilit(kilit_);
  return boyutVar_ ? boyut_ : -1;
}

qint64 BuyuyenAkisKaynagi::ekle(QByteArrayView v) {
  qint64 konum = 0, n = 0;
  {
    std::lock_guard kilit(kilit_);
    if (bitti_)
      return 0;
    konum = yazilan_;
    n = v.size();
    // With 100 announced and 90 written, a block of 25 is cut to 10. The lower bound of 0 covers a
    // length announced after more bytes than that had come.
    if (boyutVar_ && boyut_ >= 0)
      n = std::max<qint64>(0, std::min(n, boyut_ - yazilan_));
  }
  qint64 yazildi = 0;
  while (yazildi < n) {
    const ssize_t r = ::pwrite(fd_, v.data() + yazildi, size_t(n - yazildi), off_t(konum + yazildi));
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0) {
      // `yazilan_` has not been raised yet, so any part of the block that did reach the disk stays
      // out of the readers' sight.
      bitir(false);
      return -1;
    }
    yazildi += r;
  }
  {
    std::lock_guard kilit(kilit_);
    yazilan_ += n;
  }
  if (n > 0)
    uyandir();
  return n;
}

void BuyuyenAkisKaynagi::bitir(bool tam) {
  {
    std::lock_guard kilit(kilit_);
    if (bitti_)
      return;
    bitti_ = true;
    tam_ = tam;
  }
  uyandir();
}

qint64 BuyuyenAkisKaynagi::yazilan() const {
  std::lock_guard kilit(kilit_);
  return yazilan_;
}

bool BuyuyenAkisKaynagi::bittiMi() const {
  std::lock_guard kilit(kilit_);
  return bitti_;
}

bool BuyuyenAkisKaynagi::tamMi() const {
  std::lock_guard kilit(kilit_);
  return bitti_ && tam_;
}

// The list is emptied under the lock but called outside it, since a callback that goes straight
// back to `al` takes the same non-recursive mutex. One registration gives one call.
void BuyuyenAkisKaynagi::uyandir() {
  std::vector<std::function<void()>> b;
  {
    std::lock_guard kilit(kilit_);
    b.swap(bekleyenler_);
  }
  for (const auto &f : b)
    if (f)
      f();
}

std::unique_ptr<AkisOkuyucusu> BuyuyenAkisKaynagi::okuyucu(qint64 bas, qint64 son) {
  return std::make_unique<BuyuyenAkisOkuyucusu>(shared_from_this(), std::max<qint64>(0, bas), son);
}

QStringList akisKlasorAdlari() {
  return {QStringLiteral("video_parca_indirilen"), QStringLiteral("video_proxy_indirilen"),
          QStringLiteral("video_hd_indirilen"), QStringLiteral("ses_akis_indirilen")};
}

int akisArtiklariniTemizle(const QString &destek) {
  if (destek.isEmpty())
    return 0;
  int n = 0;
  for (const QString &ad : akisKlasorAdlari()) {
    const QDir kok(destek + u'/' + ad);
    for (const QFileInfo &cihaz : kok.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
      const QDir d(cihaz.filePath());
      // QDir::System also lists sockets, pipes and broken links; the test below lets through only
      // links and regular files, and unlink removes a link itself, not its target.
      for (const QFileInfo &f : d.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        if ((f.isSymLink() || f.isFile()) && ::unlink(QFile::encodeName(f.filePath()).constData()) == 0)
          ++n;
    }
  }
  return n;
}

} // namespace kavilo
