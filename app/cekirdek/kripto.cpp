/*
 * Wraps the kernel's random source and OpenSSL's digests, key derivations and HMAC as functions
 * from byte arrays to byte arrays. No state is kept between calls. A failure of the random source,
 * a key derivation or the HMAC is thrown before the result is returned, so a caller never receives
 * a partly filled buffer.
 */
#include "cekirdek/kripto.h"

#include <openssl/crypto.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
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
  // getrandom may give fewer bytes than asked, so each turn continues at `dolu`, and a call
  // interrupted by a signal is simply repeated. A count of zero or less makes an empty buffer and
  // skips the loop.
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

QByteArray scrypt(const QByteArray &parola, const QByteArray &tuz, quint64 n, quint32 r, quint32 p, int uzunluk) {
  EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "SCRYPT", nullptr);
  if (!kdf)
    throw std::runtime_error("scrypt bulunamadı");
  EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(kdf);
  // The context holds its own reference to the algorithm, so this one is released here, before the
  // check below can throw.
  EVP_KDF_free(kdf);
  if (!ctx)
    throw std::runtime_error("scrypt bağlamı yapılamadı");
  // OSSL_PARAM entries store addresses, not values: these locals must stay alive and unchanged
  // until EVP_KDF_derive returns.
  uint64_t nDegeri = n;
  uint32_t rDegeri = r, pDegeri = p;
  // Twice what the parameters need, so OpenSSL's own ceiling never refuses them.
  uint64_t bellek = 256ull * n * r * p;
  // With n = 16384, r = 8 and p = 1, `bellek` is 33,554,432 bytes, against 128 * n * r =
  // 16,777,216 for scrypt's main table.
  OSSL_PARAM parametreler[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char *>(parola.constData()),
                                        static_cast<size_t>(parola.size())),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(tuz.constData()),
                                        static_cast<size_t>(tuz.size())),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &nDegeri),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &rDegeri),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &pDegeri),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &bellek),
      OSSL_PARAM_construct_end()};
  QByteArray cikti(uzunluk, Qt::Uninitialized);
  const int tamam = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char *>(cikti.data()), static_cast<size_t>(uzunluk),
                                   parametreler);
  // Freed before the result is tested, so that the throw does not leak the context.
  EVP_KDF_CTX_free(ctx);
  if (tamam != 1)
    throw std::runtime_error("scrypt hesaplanamadı");
  return cikti;
}

QByteArray hmacSha1(const QByteArray &anahtar, const QByteArray &veri) {
  // Room for the largest digest OpenSSL has; HMAC reports the length it really wrote, 20 for
  // SHA-1, and only that much is copied out.
  unsigned char cikti[EVP_MAX_MD_SIZE];
  unsigned int uzunluk = 0;
  if (!HMAC(EVP_sha1(), anahtar.constData(), static_cast<int>(anahtar.size()),
            reinterpret_cast<const unsigned char *>(veri.constData()), static_cast<size_t>(veri.size()), cikti,
            &uzunluk))
    throw std::runtime_error("HMAC-SHA1 hesaplanamadı");
  return QByteArray(reinterpret_cast<const char *>(cikti), static_cast<qsizetype>(uzunluk));
}

bool sabitZamanliEsit(const QByteArray &a, const QByteArray &b) {
  // CRYPTO_memcmp reads the same number of bytes from both sides, so unequal lengths have to be
  // turned away first.
  if (a.size() != b.size())
    return false;
  return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace kavilo::kripto
