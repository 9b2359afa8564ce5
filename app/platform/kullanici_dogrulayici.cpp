/*
 * Answers both queries with false and every verification with an unverified result and a fixed
 * error text, without waiting.
 */
#include "platform/kullanici_dogrulayici.h"

namespace kavilo {

QCoro::Task<bool> KullaniciDogrulayici::destekleniyor() { co_return false; }

QCoro::Task<bool> KullaniciDogrulayici::yuzVar() { co_return false; }

QCoro::Task<KullaniciDogrulayici::Sonuc> KullaniciDogrulayici::dogrula(QString) {
  co_return Sonuc{false, QStringLiteral("bu platformda kullanıcı doğrulaması yok")};
}

} // namespace kavilo
