/*
 * Builds Ed25519 key pairs from 32-byte seeds and uses them to sign and verify group states
 * through OpenSSL. The raw functions work on bytes; the synchronous layer above them decodes
 * base64 and takes the state's canonical bytes; the coroutines hand that same synchronous work to
 * a worker and await it. No state is shared between calls, as each builds its own key object and
 * context. In the layer above the raw functions a signature that cannot be made is an exception,
 * while a failed verification is just false.
 */
#include "servisler/grup/grup_imza.h"

#include "cekirdek/gorev.h"
#include "cekirdek/kripto.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace kavilo {

namespace {

// Owning the key through this deleter frees it on every early return and throw.
struct AnahtarSilici {
  void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct BaglamSilici {
  void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
using AnahtarPtr = std::unique_ptr<EVP_PKEY, AnahtarSilici>;
using BaglamPtr = std::unique_ptr<EVP_MD_CTX, BaglamSilici>;

QByteArray acikAnahtarHam(const QByteArray &tohum32) {
  // OpenSSL derives the public half from the seed. A seed of the wrong length gives a null key and
  // so the exception below.
  AnahtarPtr k(EVP_PKEY_new_raw_private_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(tohum32.constData()), size_t(tohum32.size())));
  if (!k)
    throw std::runtime_error("Ed25519 anahtari kurulamadi");
  QByteArray acik(32, Qt::Uninitialized);
  // Goes in as the buffer's capacity and comes back as the number of bytes written, hence the
  // second test.
  size_t n = 32;
  if (EVP_PKEY_get_raw_public_key(k.get(), reinterpret_cast<unsigned char *>(acik.data()), &n) != 1 || n != 32)
    throw std::runtime_error("Ed25519 acik anahtari alinamadi");
  return acik;
}

} // namespace

namespace GrupImza {

GrupAnahtari yeniAnahtar() {
  const QByteArray tohum = kripto::rastgeleBaytlar(32);
  return {QString::fromLatin1(acikAnahtarHam(tohum).toBase64()), QString::fromLatin1(tohum.toBase64())};
}

GrupAnahtari tohumdan(const QString &tohum) {
  const auto ham = grup_json::base64Coz(tohum, 32);
  if (!ham)
    throw std::runtime_error("grup anahtar tohumu 32 bayt degil");
  // The seed text is passed on as given; only the public half is computed.
  return {QString::fromLatin1(acikAnahtarHam(*ham).toBase64()), tohum};
}

QByteArray hamImzala(const QByteArray &tohum32, const QByteArray &veri) {
  // Tested first because the length is passed below as a constant 32: a shorter array would be
  // read past its end.
  if (tohum32.size() != 32)
    return {};
  AnahtarPtr k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char *>(tohum32.constData()), 32));
  BaglamPtr c(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL takes no separate
  // digest for it.
  if (!k || !c || EVP_DigestSignInit(c.get(), nullptr, nullptr, nullptr, k.get()) != 1)
    return {};
  QByteArray imza(64, Qt::Uninitialized);
  size_t n = 64;
  // Signed in one call, since Ed25519 has no update and final steps in OpenSSL.
  if (EVP_DigestSign(c.get(), reinterpret_cast<unsigned char *>(imza.data()), &n,
                     reinterpret_cast<const unsigned char *>(veri.constData()), size_t(veri.size())) != 1 ||
      n != 64)
    return {};
  return imza;
}

bool hamDogrula(const QByteArray &acik32, const QByteArray &veri, const QByteArray &imza64) {
  // Both lengths are passed on as constants, so they must hold before OpenSSL reads the buffers.
  if (acik32.size() != 32 || imza64.size() != 64)
    return false;
  AnahtarPtr k(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char *>(acik32.constData()), 32));
  BaglamPtr c(EVP_MD_CTX_new());
  if (!k || !c || EVP_DigestVerifyInit(c.get(), nullptr, nullptr, nullptr, k.get()) != 1)
    return false;
  // OpenSSL may answer 0 or a negative value on failure; comparing with 1 makes both false.
  return EVP_DigestVerify(c.get(), reinterpret_cast<const unsigned char *>(imza64.constData()), 64,
                          reinterpret_cast<const unsigned char *>(veri.constData()), size_t(veri.size())) == 1;
}

ImzaliGrupDurumu imzalaEszamanli(const GrupDurumu &durum, const GrupAnahtari &anahtar) {
  const auto tohum = grup_json::base64Coz(anahtar.tohum, 32);
  if (!tohum)
    throw std::runtime_error("grup anahtar tohumu 32 bayt degil");
  // The signature covers `kanonik()`, so a verifier must get the same bytes from its decoded
  // state.
  const QByteArray imza = hamImzala(*tohum, durum.kanonik());
  if (imza.isEmpty())
    throw std::runtime_error("Ed25519 imzasi atilamadi");
  return {durum, QString::fromLatin1(imza.toBase64())};
}

bool dogrulaEszamanli(const QByteArray &kanonik, const QString &imzaMetni, const QString &acikAnahtar) {
  if (acikAnahtar.isEmpty() || imzaMetni.isEmpty())
    return false;
  const auto acik = grup_json::base64Coz(acikAnahtar, 32);
  const auto imza = grup_json::base64Coz(imzaMetni, 64);
  if (!acik || !imza)
    return false;
  return hamDogrula(*acik, kanonik, *imza);
}

bool dogrulaEszamanli(const ImzaliGrupDurumu &imzali, const QString &acikAnahtar) {
  // Tested here as well, so that the canonical bytes are not built for nothing.
  if (acikAnahtar.isEmpty() || imzali.i.isEmpty())
    return false;
  return dogrulaEszamanli(imzali.d.kanonik(), imzali.i, acikAnahtar);
}

// The values are copied into the job (g++ 12 mishandles moving a coroutine's parameters
// into a lambda's captures) and the awaited task is kept in a variable.
QCoro::Task<ImzaliGrupDurumu> imzala(GrupDurumu durum, GrupAnahtari anahtar) {
  // The job owns its copies and does not reach into the coroutine's frame from the worker thread.
  auto is = [durum, anahtar] { return imzalaEszamanli(durum, anahtar); };
  auto gorev = isciyeVer(std::move(is));
  ImzaliGrupDurumu sonuc = co_await gorev;
  co_return sonuc;
}

QCoro::Task<bool> dogrula(ImzaliGrupDurumu imzali, QString acikAnahtar) {
  auto is = [imzali, acikAnahtar] { return dogrulaEszamanli(imzali, acikAnahtar); };
  auto gorev = isciyeVer(std::move(is));
  const bool sonuc = co_await gorev;
  co_return sonuc;
}

QCoro::Task<bool> dogrula(QByteArray kanonik, QString imza, QString acikAnahtar) {
  auto is = [kanonik, imza, acikAnahtar] { return dogrulaEszamanli(kanonik, imza, acikAnahtar); };
  auto gorev = isciyeVer(std::move(is));
  const bool sonuc = co_await gorev;
  co_return sonuc;
}

} // namespace GrupImza

} // namespace kavilo
