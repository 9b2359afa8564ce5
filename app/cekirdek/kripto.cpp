#include "cekirdek/kripto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <sys/random.h>

namespace kavilo::kripto {

QByteArray rastgeleBaytlar(int bayt) {
  // The kernel's generator directly: asking OpenSSL's first would load its configuration
  // and seed a generator of its own, which a first start pays for before its window.
  QByteArray b(std::max(bayt, 0), Qt::Uninitialized);
  qsizetype dolu = 0;
  while (dolu < b.size()) {
    const ssize_t n = getrandom(b.data() + dolu, static_cast<size_t>(b.size() - dolu), 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw std::runtime_error("güvenli rastgele kaynak yanıt vermedi");
    dolu += n;
  }
  return b;
}

QString rastgeleHex(int bayt) { return QString::fromLatin1(rastgeleBaytlar(bayt).toHex()); }

QByteArray sha256(const QByteArray &veri) {
  QByteArray ozet(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
  SHA256(reinterpret_cast<const unsigned char *>(veri.constData()), static_cast<size_t>(veri.size()),
         reinterpret_cast<unsigned char *>(ozet.data()));
  return ozet;
}

QString sha256Hex(const QByteArray &veri) { return QString::fromLatin1(sha256(veri).toHex()); }

QString sha1Hex(const QByteArray &veri) {
  QByteArray ozet(SHA_DIGEST_LENGTH, Qt::Uninitialized);
  SHA1(reinterpret_cast<const unsigned char *>(veri.constData()), static_cast<size_t>(veri.size()),
       reinterpret_cast<unsigned char *>(ozet.data()));
  return QString::fromLatin1(ozet.toHex());
}

QByteArray pbkdf2Sha256(const QByteArray &parola, const QByteArray &tuz, int tur, int uzunluk) {
  QByteArray cikti(uzunluk, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(parola.constData(), static_cast<int>(parola.size()),
                        reinterpret_cast<const unsigned char *>(tuz.constData()), static_cast<int>(tuz.size()), tur,
                        EVP_sha256(), uzunluk, reinterpret_cast<unsigned char *>(cikti.data())) != 1)
    throw std::runtime_error("PBKDF2 hesaplanamadı");
  return cikti;
}

bool sabitZamanliEsit(const QByteArray &a, const QByteArray &b) {
  if (a.size() != b.size())
    return false;
  return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace kavilo::kripto
