#include "platform/sirali_is_parcacigi.h"

#include <utility>

namespace kavilo {

SiraliIsParcacigi::SiraliIsParcacigi() : is_([this] { calis(); }) {}

SiraliIsParcacigi::~SiraliIsParcacigi() {
  {
    std::lock_guard kilit(m_);
    bitsin_ = true;
  }
  kosul_.notify_all();
  is_.join();
}

void SiraliIsParcacigi::ver(std::function<void()> is) {
  {
    std::lock_guard kilit(m_);
    isler_.push_back(std::move(is));
  }
  kosul_.notify_one();
}

std::size_t SiraliIsParcacigi::bekleyenSayisi() const {
  std::lock_guard kilit(m_);
  return isler_.size() + calisan_;
}

void SiraliIsParcacigi::calis() {
  for (;;) {
    std::function<void()> is;
    {
      std::unique_lock kilit(m_);
      kosul_.wait(kilit, [this] { return bitsin_ || !isler_.empty(); });
      if (isler_.empty())
        return;
      is = std::move(isler_.front());
      isler_.pop_front();
      calisan_ = 1;
    }
    is();
    std::lock_guard kilit(m_);
    calisan_ = 0;
  }
}

} // namespace kavilo
