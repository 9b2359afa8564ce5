/*
 * Passes bytes from a pushing producer to a pulling reader under one mutex, with a stored callback
 * for each side that has to wait: uyandir_ for an empty queue, yer_ for a full one. Each callback
 * is moved out under the lock and called after it is released, so it runs once and may call back
 * into the queue without deadlocking.
 */
#include "cekirdek/akis_okuyucusu.h"

#include <cstring>
#include <utility>

namespace kavilo {

AkisBlokKuyrugu::Ekleme AkisBlokKuyrugu::ekle(QByteArray blok) {
  std::function<void()> uyan;
  {
    std::lock_guard k(kilit_);
    if (kapali_ || bitti_)
      return Ekleme::kapali;
    // The bound is checked before adding, so one block may overshoot it: with a bound of 100 and
    // 90 waiting, a block of 50 is taken and the next is refused.
    if (bekleyen_ >= enFazla_)
      return Ekleme::dolu;
    if (blok.isEmpty())
      return Ekleme::eklendi;
    bekleyen_ += blok.size();
    bloklar_.push_back(std::move(blok));
    uyan = std::exchange(uyandir_, {});
  }
  if (uyan)
    uyan();
  return Ekleme::eklendi;
}

void AkisBlokKuyrugu::yerAcilinca(std::function<void()> f) {
  {
    std::lock_guard k(kilit_);
    // With a bound of 100, f is stored at 50 waiting bytes or more, and al calls it once 49 or
    // fewer remain.
    if (!kapali_ && bekleyen_ >= enFazla_ / 2) {
      yer_ = std::move(f);
      return;
    }
  }
  if (f)
    f();
}

void AkisBlokKuyrugu::bitir(bool tam) {
  std::function<void()> uyan;
  {
    std::lock_guard k(kilit_);
    if (bitti_)
      return;
    bitti_ = true;
    tam_ = tam;
    uyan = std::exchange(uyandir_, {});
  }
  if (uyan)
    uyan();
}

bool AkisBlokKuyrugu::kapaliMi() const {
  std::lock_guard k(kilit_);
  return kapali_;
}

qint64 AkisBlokKuyrugu::bekleyenBayt() const {
  std::lock_guard k(kilit_);
  return bekleyen_;
}

bool AkisBlokKuyrugu::tamMi() const {
  std::lock_guard k(kilit_);
  return bitti_ && tam_;
}

qint64 AkisBlokKuyrugu::al(char *hedef, qint64 en, const std::function<void()> &uyandir) {
  std::function<void()> yer;
  qint64 n = 0;
  {
    std::lock_guard k(kilit_);
    if (kapali_)
      return kKesildi;
    while (n < en && !bloklar_.empty()) {
      QByteArray &b = bloklar_.front();
      // A block may be taken in parts: from blocks of 5 and 10 bytes, a read of 8 takes 5 and then
      // 3, leaving ilkKonum_ at 3.
      const qint64 parca = std::min(en - n, b.size() - ilkKonum_);
      std::memcpy(hedef + n, b.constData() + ilkKonum_, size_t(parca));
      n += parca;
      ilkKonum_ += parca;
      if (ilkKonum_ == b.size()) {
        bloklar_.pop_front();
        ilkKonum_ = 0;
      }
    }
    bekleyen_ -= n;
    if (n == 0) {
      // The end is reported only once the queued bytes are used up. Otherwise the wake-up is
      // stored under the same lock that found the queue empty, so a block added meanwhile cannot
      // be missed.
      if (bitti_)
        return tam_ ? kBitti : kKesildi;
      uyandir_ = uyandir;
      return 0;
    }
    if (yer_ && bekleyen_ < enFazla_ / 2)
      yer = std::exchange(yer_, {});
  }
  if (yer)
    yer();
  return n;
}

void AkisBlokKuyrugu::birak() {
  std::function<void()> yer;
  {
    std::lock_guard k(kilit_);
    kapali_ = true;
    bloklar_.clear();
    bekleyen_ = 0;
    uyandir_ = {};
    // A producer waiting for room is still called, so that its next ekle returns kapali and it can
    // stop.
    yer = std::exchange(yer_, {});
  }
  if (yer)
    yer();
}

namespace {
class KuyrukOkuyucusu final : public AkisOkuyucusu {
public:
  explicit KuyrukOkuyucusu(std::shared_ptr<AkisBlokKuyrugu> k) : k_(std::move(k)) {}
  ~KuyrukOkuyucusu() override { k_->birak(); }
  qint64 al(char *hedef, qint64 en, const std::function<void()> &uyandir) override {
    return k_->al(hedef, en, uyandir);
  }

private:
  std::shared_ptr<AkisBlokKuyrugu> k_;
};
} // namespace

std::unique_ptr<AkisOkuyucusu> AkisBlokKuyrugu::okuyucuOlarak(std::shared_ptr<AkisBlokKuyrugu> kuyruk) {
  return std::make_unique<KuyrukOkuyucusu>(std::move(kuyruk));
}

} // namespace kavilo
