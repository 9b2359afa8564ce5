/*
 * Builds OpenSSL public keys from a JWKS document and checks ID tokens against them. jwksOku
 * decodes key members through _b64alan, builds keys with _rsa or _ec and files them by `kid`.
 * belirteciDogrula splits the token, picks one key of the kind that `alg` asks for, verifies the
 * signature and then judges the claims, returning the first failure it meets. The helpers report
 * bad input as an empty optional, a null key or false.
 */
#include "sunucu/kimlik_belirteci.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cmath>

namespace kavilo::sunucu {

namespace {

struct PkeySil {
  void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeySil>;

enum class Tur { rsa, ec };

struct Anahtar {
  Tur tur;
  // Shared, so copying an entry copies a pointer to one EVP_PKEY; the last owner frees it.
  std::shared_ptr<EVP_PKEY> pkey;
};

std::optional<QByteArray> _b64url(QByteArrayView metin) {
  // Empty text decodes to an empty array and is no error, so an empty signature part gets past the
  // format check and fails later, at the signature. Padding is refused because JWS parts are
  // written without it.
  if (metin.isEmpty() || metin.contains('=') || metin.contains('+') || metin.contains('/'))
    return metin.isEmpty() ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
  auto r = QByteArray::fromBase64Encoding(metin.toByteArray(),
                                          QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!r)
    return std::nullopt;
  return *r;
}

std::optional<QByteArray> _b64alan(const QJsonObject &o, const char *ad) {
  const QJsonValue d = o.value(QLatin1String(ad));
  if (!d.isString())
    return std::nullopt;
  return _b64url(d.toString().toLatin1());
}

struct BnSil {
  void operator()(BIGNUM *b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnSil>;

// Makes a public key from the pushed parameters. The caller still owns bld; the parameters and
// context are freed here on every path. If a step before the import fails, k stays null and so
// does the result.
Pkey _veridenYap(const char *ad, OSSL_PARAM_BLD *bld) {
  OSSL_PARAM *p = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, ad, nullptr);
  EVP_PKEY *k = nullptr;
  if (p && ctx && EVP_PKEY_fromdata_init(ctx) == 1)
    EVP_PKEY_fromdata(ctx, &k, EVP_PKEY_PUBLIC_KEY, p);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(p);
  return Pkey(k);
}

Pkey _rsa(const QByteArray &n, const QByteArray &e) {
  Bn bn(BN_bin2bn(reinterpret_cast<const unsigned char *>(n.constData()), int(n.size()), nullptr));
  Bn be(BN_bin2bn(reinterpret_cast<const unsigned char *>(e.constData()), int(e.size()), nullptr));
  OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
  Pkey k;
  // The builder keeps pointers to the pushed numbers until _veridenYap turns it into parameters,
  // so bn and be must outlive that call.
  if (bn && be && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn.get()) == 1 &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be.get()) == 1)
    k = _veridenYap("RSA", bld);
  OSSL_PARAM_BLD_free(bld);
  // Counts the modulus's real bits, not its bytes: a 128-byte n has at most 1024 bits and is
  // dropped, and so is a 256-byte n whose top bit is clear (2047).
  if (k && EVP_PKEY_get_bits(k.get()) < 2048)
    k.reset();
  return k;
}

Pkey _ec(const QByteArray &x, const QByteArray &y) {
  // P-256 coordinates are fixed-width: one with its leading zero bytes stripped is refused, not
  // padded.
  if (x.size() != 32 || y.size() != 32)
    return nullptr;
  // The uncompressed point form: the byte 04, then X, then Y, 1 + 32 + 32 = 65 bytes. It must live
  // until _veridenYap has read the builder.
  const QByteArray nokta = QByteArray(1, '\x04') + x + y;
  OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
  Pkey k;
  if (bld && OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) == 1 &&
      OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, nokta.constData(), std::size_t(nokta.size())) == 1)
    k = _veridenYap("EC", bld);
  OSSL_PARAM_BLD_free(bld);
  return k;
}

// A JWS ES256 signature (R || S, 32 bytes each) in the DER form EVP expects.
std::optional<QByteArray> _esDer(const QByteArray &imza) {
  if (imza.size() != 64)
    return std::nullopt;
  ECDSA_SIG *s = ECDSA_SIG_new();
  BIGNUM *r = BN_bin2bn(reinterpret_cast<const unsigned char *>(imza.constData()), 32, nullptr);
  BIGNUM *ss = BN_bin2bn(reinterpret_cast<const unsigned char *>(imza.constData()) + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes over r and ss only when it succeeds. Before that they are freed one by
  // one; afterwards freeing s frees them too, so freeing them again would be a double free.
  if (!s || !r || !ss || ECDSA_SIG_set0(s, r, ss) != 1) {
    BN_free(r);
    BN_free(ss);
    ECDSA_SIG_free(s);
    return std::nullopt;
  }
  unsigned char *der = nullptr;
  // With der null, OpenSSL allocates the buffer, which is copied and then released with
  // OPENSSL_free. The length varies: a DER integer drops leading zeros and gains a zero byte when
  // its top bit is set, so 64 raw bytes become at most 72.
  const int n = i2d_ECDSA_SIG(s, &der);
  ECDSA_SIG_free(s);
  if (n <= 0)
    return std::nullopt;
  QByteArray sonuc(reinterpret_cast<const char *>(der), n);
  OPENSSL_free(der);
  return sonuc;
}

bool _imzaDogru(EVP_PKEY *k, QByteArrayView veri, const QByteArray &imza) {
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  // SHA-256 serves both algorithms; the key's own type decides between RSA and ECDSA. OpenSSL may
  // return 0 or a negative value on failure, hence the comparison with 1.
  const bool tamam = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, k) == 1 &&
                     EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(imza.constData()),
                                      std::size_t(imza.size()), reinterpret_cast<const unsigned char *>(veri.data()),
                                      std::size_t(veri.size())) == 1;
  EVP_MD_CTX_free(ctx);
  return tamam;
}

std::optional<QJsonObject> _jsonNesne(const QByteArray &b) {
  QJsonParseError h{};
  const QJsonDocument d = QJsonDocument::fromJson(b, &h);
  if (h.error != QJsonParseError::NoError || !d.isObject())
    return std::nullopt;
  return d.object();
}

std::optional<qint64> _sayi(const QJsonObject &o, const char *ad) {
  const QJsonValue d = o.value(QLatin1String(ad));
  if (!d.isDouble() || !std::isfinite(d.toDouble()))
    return std::nullopt;
  // Drops a fraction: 1700000000.9 becomes 1700000000.
  return qint64(d.toDouble());
}

} // namespace

// Defined here so that the header needs no OpenSSL types.
struct AnahtarKumesi::Ic {
  QHash<QString, Anahtar> anahtarlar;
};

AnahtarKumesi::AnahtarKumesi() : ic(std::make_shared<Ic>()) {}
AnahtarKumesi::~AnahtarKumesi() = default;
// Declaring the copy operations suppresses the implicit moves, so std::move on a set copies ic as
// well. The source keeps its pointer, and boyut can dereference it without a check.
AnahtarKumesi::AnahtarKumesi(const AnahtarKumesi &) = default;
AnahtarKumesi &AnahtarKumesi::operator=(const AnahtarKumesi &) = default;

int AnahtarKumesi::boyut() const { return int(ic->anahtarlar.size()); }

AnahtarKumesi AnahtarKumesi::jwksOku(QByteArrayView json) {
  AnahtarKumesi k;
  const std::optional<QJsonObject> belge = _jsonNesne(json.toByteArray());
  if (!belge)
    return k;
  for (const QJsonValue &v : belge->value(QStringLiteral("keys")).toArray()) {
    const QJsonObject o = v.toObject();
    const QString kty = o.value(QStringLiteral("kty")).toString();
    const QString kid = o.value(QStringLiteral("kid")).toString();
    const QString alg = o.value(QStringLiteral("alg")).toString();
    const QJsonValue use = o.value(QStringLiteral("use"));
    // A missing `use` is accepted; one that is not a string reads as empty and the key is skipped.
    if (!use.isUndefined() && use.toString() != QLatin1String("sig"))
      continue;
    Pkey p;
    Tur t = Tur::rsa;
    if (kty == QLatin1String("RSA") && (alg.isEmpty() || alg == QLatin1String("RS256"))) {
      const auto n = _b64alan(o, "n");
      const auto e = _b64alan(o, "e");
      if (n && e)
        p = _rsa(*n, *e);
    } else if (kty == QLatin1String("EC") && o.value(QStringLiteral("crv")).toString() == QLatin1String("P-256") &&
               (alg.isEmpty() || alg == QLatin1String("ES256"))) {
      const auto x = _b64alan(o, "x");
      const auto y = _b64alan(o, "y");
      if (x && y)
        p = _ec(*x, *y);
      t = Tur::ec;
    }
    // A key without a `kid` is filed under the empty string, and a repeated `kid` replaces the
    // earlier entry. release() hands ownership from p to the shared pointer.
    if (p)
      k.ic->anahtarlar.insert(kid, Anahtar{t, std::shared_ptr<EVP_PKEY>(p.release(), EVP_PKEY_free)});
  }
  return k;
}

QString hataAdi(BelirtecHatasi h) {
  switch (h) {
  case BelirtecHatasi::bicim:
    return QStringLiteral("bicim");
  case BelirtecHatasi::algoritma:
    return QStringLiteral("alg");
  case BelirtecHatasi::anahtarYok:
    return QStringLiteral("kid");
  case BelirtecHatasi::imza:
    return QStringLiteral("imza");
  case BelirtecHatasi::yayinci:
    return QStringLiteral("iss");
  case BelirtecHatasi::kitle:
    return QStringLiteral("aud");
  case BelirtecHatasi::suresiDolmus:
    return QStringLiteral("exp");
  case BelirtecHatasi::gelecekte:
    return QStringLiteral("iat");
  case BelirtecHatasi::konuYok:
    return QStringLiteral("sub");
  }
  // Reached only by a value outside the enum; without a default label, compilers can warn when a
  // new enumerator has no case.
  return QStringLiteral("?");
}

std::variant<KimlikIddialari, BelirtecHatasi> belirteciDogrula(QByteArrayView belirtec, const AnahtarKumesi &anahtarlar,
                                                               const QString &yayinci, const QString &istemci,
                                                               qint64 simdiSn) {
  // Bounds the work before anything is decoded; exactly 16384 bytes still pass.
  if (belirtec.size() > 16 * 1024)
    return BelirtecHatasi::bicim;
  const qsizetype i = belirtec.indexOf('.');
  const qsizetype j = i < 0 ? -1 : belirtec.indexOf('.', i + 1);
  // For "ab.cd.ef" i is 2 and j is 5. "ab..ef" gives j = 3 = i + 1 and is refused for its empty
  // payload; a missing second dot gives j = -1, and a third dot is refused too.
  if (i <= 0 || j <= i + 1 || belirtec.indexOf('.', j + 1) >= 0)
    return BelirtecHatasi::bicim;
  const auto baslikB = _b64url(belirtec.first(i));
  const auto yukB = _b64url(belirtec.sliced(i + 1, j - i - 1));
  const auto imza = _b64url(belirtec.sliced(j + 1));
  if (!baslikB || !yukB || !imza)
    return BelirtecHatasi::bicim;
  const std::optional<QJsonObject> baslik = _jsonNesne(*baslikB);
  const std::optional<QJsonObject> yuk = _jsonNesne(*yukB);
  if (!baslik || !yuk)
    return BelirtecHatasi::bicim;
  const QString alg = baslik->value(QStringLiteral("alg")).toString();
  Tur tur;
  if (alg == QLatin1String("RS256"))
    tur = Tur::rsa;
  else if (alg == QLatin1String("ES256"))
    tur = Tur::ec;
  else
    return BelirtecHatasi::algoritma;
  const QJsonValue kidDegeri = baslik->value(QStringLiteral("kid"));
  const Anahtar *anahtar = nullptr;
  // A `kid` that is present but not a string, null included, matches neither branch and ends as
  // anahtarYok. A known `kid` whose key is of the other kind ends there too, so `alg` cannot make
  // a key serve another algorithm.
  if (kidDegeri.isString()) {
    const auto it = anahtarlar.ic->anahtarlar.constFind(kidDegeri.toString());
    if (it != anahtarlar.ic->anahtarlar.cend() && it->tur == tur)
      anahtar = &*it;
  } else if (kidDegeri.isUndefined()) {
    for (const Anahtar &a : anahtarlar.ic->anahtarlar) {
      if (a.tur != tur)
        continue;
      if (anahtar) { // more than one: the token must say which
        anahtar = nullptr;
        break;
      }
      anahtar = &a;
    }
  }
  if (!anahtar)
    return BelirtecHatasi::anahtarYok;
  std::optional<QByteArray> imzaBicimi = *imza;
  if (tur == Tur::ec)
    imzaBicimi = _esDer(*imza);
  // The signature covers the encoded text as received ("ab.cd" in "ab.cd.ef"), not the decoded
  // JSON. No claim is judged before this passes.
  if (!imzaBicimi || !_imzaDogru(anahtar->pkey.get(), belirtec.first(j), *imzaBicimi))
    return BelirtecHatasi::imza;
  // A missing `iss` reads as empty and would equal an empty setting, hence the second test;
  // istemci gets the same test below.
  if (yuk->value(QStringLiteral("iss")).toString() != yayinci || yayinci.isEmpty())
    return BelirtecHatasi::yayinci;
  const QJsonValue aud = yuk->value(QStringLiteral("aud"));
  bool kitle = false;
  if (aud.isString()) {
    kitle = aud.toString() == istemci;
  } else if (aud.isArray()) {
    const QJsonArray a = aud.toArray();
    // A list holding just this client needs no `azp`; a longer one does.
    kitle = a.contains(istemci) &&
            (a.size() == 1 || yuk->value(QStringLiteral("azp")).toString() == istemci);
  }
  if (!kitle || istemci.isEmpty())
    return BelirtecHatasi::kitle;
  const std::optional<qint64> exp = _sayi(*yuk, "exp");
  // With simdiSn 1000 and 60 s of skew, exp 940 is expired and 941 passes. A missing or
  // non-numeric exp counts as expired.
  if (!exp || *exp + kSaatPayiSn <= simdiSn)
    return BelirtecHatasi::suresiDolmus;
  const std::optional<qint64> iat = _sayi(*yuk, "iat");
  // At simdiSn 1000, iat 1060 passes and 1061 does not; a missing iat is refused here too.
  if (!iat || *iat - kSaatPayiSn > simdiSn)
    return BelirtecHatasi::gelecekte;
  KimlikIddialari k;
  k.iss = yayinci;
  k.sub = yuk->value(QStringLiteral("sub")).toString();
  if (k.sub.isEmpty() || k.sub.size() > 255)
    return BelirtecHatasi::konuYok;
  k.email = yuk->value(QStringLiteral("email")).toString().trimmed().toLower();
  const QJsonValue dogrulandi = yuk->value(QStringLiteral("email_verified"));
  // Takes JSON true or the string "true"; anything else, or no claim, gives false.
  k.emailDogrulandi = dogrulandi.toBool() || dogrulandi.toString() == QLatin1String("true");
  // Handed back as it stands; no comparison is made here.
  k.nonce = yuk->value(QStringLiteral("nonce")).toString();
  return k;
}

} // namespace kavilo::sunucu
