// The server's check of an ID token: tokens signed here with fresh RSA and P-256 keys
// (OpenSSL), one row per rule, against the JWKS made of the same keys; and the UDP port's
// answers with a fake clock (the burst, the refill, another source).

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "sunucu/kimlik_belirteci.h"
#include "sunucu/nat_kayitlari.h"
#include "sunucu/udp_ucu.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUdpSocket>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::sunucu;

namespace {

// Tokens are built from real keys and checked against a key set made of the same keys, with one
// departure from a valid token per refused row. Anahtar generates a key, gives its public half as
// a JWK and signs; _belirtec joins header, claims and signature, each in unpadded base64url, into
// the compact form. The time is passed in as kSimdi, so expiry does not depend on the real clock.
// The last test sends real datagrams over loopback while a fake clock stands still until the test
// moves it, so the number of answers is exact.
QByteArray _b64(const QByteArray &b) { return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); }

// Owns one key pair and frees it with EVP_PKEY_free; the unique_ptr makes it movable but not
// copyable. The ec flag picks both the JWK's fields and the form of the signature.
struct Anahtar {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> k{nullptr, EVP_PKEY_free};
  bool ec = false;
  QString kid;

  static Anahtar rsa(const QString &kid) {
    Anahtar a;
    // The bit count is a variadic argument that OpenSSL reads as size_t, so the cast is needed: a
    // plain int could be read at the wrong width.
    a.k.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048)));
    a.kid = kid;
    return a;
  }
  static Anahtar p256(const QString &kid) {
    Anahtar a;
    a.k.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    a.ec = true;
    a.kid = kid;
    return a;
  }
  static QByteArray bn(EVP_PKEY *k, const char *ad) {
    BIGNUM *b = nullptr;
    // Given a null pointer, OpenSSL allocates the number, and it must be freed here.
    EVP_PKEY_get_bn_param(k, ad, &b);
    // BN_num_bytes gives the shortest length, without leading zeros. An exponent of 65537 becomes
    // the three bytes 01 00 01, "AQAB" in base64.
    QByteArray r(BN_num_bytes(b), Qt::Uninitialized);
    BN_bn2bin(b, reinterpret_cast<unsigned char *>(r.data()));
    BN_free(b);
    return r;
  }
  QJsonObject jwk() const {
    if (!ec)
      return {{"kty", "RSA"}, {"kid", kid}, {"use", "sig"}, {"alg", "RS256"},
              {"n", QString::fromLatin1(_b64(bn(k.get(), OSSL_PKEY_PARAM_RSA_N)))},
              {"e", QString::fromLatin1(_b64(bn(k.get(), OSSL_PKEY_PARAM_RSA_E)))}};
    // An uncompressed P-256 point is the byte 0x04, then 32 bytes of X and 32 of Y: 65 in all.
    // That is why x is cut from offset 1 and y from offset 33.
    unsigned char nokta[65];
    size_t n = 0;
    EVP_PKEY_get_octet_string_param(k.get(), OSSL_PKEY_PARAM_PUB_KEY, nokta, sizeof nokta, &n);
    const QByteArray p(reinterpret_cast<const char *>(nokta), int(n));
    return {{"kty", "EC"}, {"kid", kid}, {"crv", "P-256"},
            {"x", QString::fromLatin1(_b64(p.mid(1, 32)))}, {"y", QString::fromLatin1(_b64(p.mid(33, 32)))}};
  }
  QByteArray imzala(const QByteArray &veri) const {
    EVP_MD_CTX *c = EVP_MD_CTX_new();
    size_t n = 0;
    EVP_DigestSignInit(c, nullptr, EVP_sha256(), nullptr, k.get());
    // With no output buffer this call only reports the largest size the signature can have; the
    // next one signs.
    EVP_DigestSign(c, nullptr, &n, reinterpret_cast<const unsigned char *>(veri.constData()), size_t(veri.size()));
    QByteArray imza(int(n), Qt::Uninitialized);
    EVP_DigestSign(c, reinterpret_cast<unsigned char *>(imza.data()), &n,
                   reinterpret_cast<const unsigned char *>(veri.constData()), size_t(veri.size()));
    EVP_MD_CTX_free(c);
    // A DER-encoded ECDSA signature varies in length, so the buffer is cut to what was really
    // written.
    imza.resize(int(n));
    // An RSA signature already has the form a token carries.
    if (!ec)
      return imza;
    // DER → R || S.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(imza.constData());
    // The decoder moves p forward, so it gets a pointer of its own and not the buffer's start.
    ECDSA_SIG *s = d2i_ECDSA_SIG(nullptr, &p, long(imza.size()));
    QByteArray ham(64, '\0');
    // A token's ES256 signature is exactly 64 bytes. r and s may be shorter than 32, so each is
    // padded with zeros on the left; otherwise s would begin at the wrong place.
    BN_bn2binpad(ECDSA_SIG_get0_r(s), reinterpret_cast<unsigned char *>(ham.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(s), reinterpret_cast<unsigned char *>(ham.data()) + 32, 32);
    ECDSA_SIG_free(s);
    return ham;
  }
};

const QString kYayinci = QStringLiteral("https://giris.ornek");
const QString kIstemci = QStringLiteral("istemci-1");
// Seconds, as in the iat and exp claims.
constexpr qint64 kSimdi = 1'800'000'000;

// The signature covers the encoded header and claims as they were given, so a token with a changed
// claim is still signed properly and fails by the rule its row is about, not by its signature.
QByteArray _belirtec(const Anahtar &a, QJsonObject baslik, const QJsonObject &yuk, bool imzaBoz = false) {
  const QByteArray girdi = _b64(QJsonDocument(baslik).toJson(QJsonDocument::Compact)) + '.' +
                           _b64(QJsonDocument(yuk).toJson(QJsonDocument::Compact));
  QByteArray imza = a.imzala(girdi);
  // One flipped bit keeps the signature's length, so the refusal comes from the verification
  // itself.
  if (imzaBoz)
    imza[5] = char(imza[5] ^ 1);
  return girdi + '.' + _b64(imza);
}

QJsonObject _yuk() {
  // The address has capitals on purpose: the accepted rows expect it back in lower case.
  return {{"iss", kYayinci}, {"aud", kIstemci}, {"sub", "1234"}, {"email", "Ali@Ornek.com"},
          {"email_verified", true}, {"nonce", "n1"}, {"iat", double(kSimdi - 10)}, {"exp", double(kSimdi + 3600)}};
}

TEST(KimlikBelirteci, HerKuralIcinBirSatir) {
  // yabanci is another key under the same kid "r1": the lookup finds a key, and the signature
  // alone gives the token away.
  const Anahtar rsa = Anahtar::rsa("r1"), ec = Anahtar::p256("e1"), yabanci = Anahtar::rsa("r1");
  const QByteArray jwks = QJsonDocument(QJsonObject{{"keys", QJsonArray{rsa.jwk(), ec.jwk()}}}).toJson();
  const AnahtarKumesi kume = AnahtarKumesi::jwksOku(jwks);
  ASSERT_EQ(kume.boyut(), 2);
  const QJsonObject rs{{"alg", "RS256"}, {"kid", "r1"}, {"typ", "JWT"}};
  const QJsonObject es{{"alg", "ES256"}, {"kid", "e1"}};
  // Both helpers take the object by value and return the changed copy, so rs, es and the base
  // claims stay as they are, and calls can be nested to change two claims.
  const auto ile = [](QJsonObject o, const char *ad, QJsonValue d) {
    o.insert(QLatin1String(ad), d);
    return o;
  };
  const auto yok = [](QJsonObject o, const char *ad) {
    o.remove(QLatin1String(ad));
    return o;
  };
  // The header asks for HMAC but names the RSA key. It has to fail on the algorithm, before a
  // public key could serve as a shared secret.
  const QByteArray hs = _b64(R"({"alg":"HS256","kid":"r1"})") + '.' + _b64(QJsonDocument(_yuk()).toJson()) + '.' + _b64("x");
  // The trailing dot leaves an empty third part, so the token still has three parts and is refused
  // for its algorithm, not its form.
  const QByteArray none = _b64(R"({"alg":"none"})") + '.' + _b64(QJsonDocument(_yuk()).toJson()) + '.';
  struct Satir {
    const char *ad;
    QByteArray belirtec;
    std::optional<BelirtecHatasi> hata;
  };
  // The time rows fix the leeway from both sides: 30 seconds past exp or ahead in iat passes, 61
  // does not. A missing exp counts as expired. An audience list needs an azp that names the
  // client. The kid "e1" exists but belongs to an EC key, so under RS256 it counts as no key at
  // all, not as a bad signature.
  const std::vector<Satir> satirlar{
      {"RS256 geçerli", _belirtec(rsa, rs, _yuk()), std::nullopt},
      {"ES256 geçerli", _belirtec(ec, es, _yuk()), std::nullopt},
      {"aud dizisi azp ile", _belirtec(rsa, rs, ile(ile(_yuk(), "aud", QJsonArray{kIstemci, "b"}), "azp", kIstemci)), std::nullopt},
      {"saat payı içinde", _belirtec(rsa, rs, ile(ile(_yuk(), "exp", double(kSimdi - 30)), "iat", double(kSimdi + 30))),
       std::nullopt},
      {"bozuk imza", _belirtec(rsa, rs, _yuk(), true), BelirtecHatasi::imza},
      {"başka anahtarın imzası", _belirtec(yabanci, rs, _yuk()), BelirtecHatasi::imza},
      {"ES256 bozuk imza", _belirtec(ec, es, _yuk(), true), BelirtecHatasi::imza},
      {"bilinmeyen kid", _belirtec(rsa, ile(rs, "kid", "r9"), _yuk()), BelirtecHatasi::anahtarYok},
      {"kid başka türün", _belirtec(rsa, ile(rs, "kid", "e1"), _yuk()), BelirtecHatasi::anahtarYok},
      {"alg none", none, BelirtecHatasi::algoritma},
      {"alg HS256", hs, BelirtecHatasi::algoritma},
      {"alg RS512", _belirtec(rsa, ile(rs, "alg", "RS512"), _yuk()), BelirtecHatasi::algoritma},
      {"başka aud", _belirtec(rsa, rs, ile(_yuk(), "aud", "baska")), BelirtecHatasi::kitle},
      {"aud dizisi azp yok", _belirtec(rsa, rs, ile(_yuk(), "aud", QJsonArray{kIstemci, "b"})), BelirtecHatasi::kitle},
      {"süresi dolmuş", _belirtec(rsa, rs, ile(_yuk(), "exp", double(kSimdi - 61))), BelirtecHatasi::suresiDolmus},
      {"exp yok", _belirtec(rsa, rs, yok(_yuk(), "exp")), BelirtecHatasi::suresiDolmus},
      {"iat gelecekte", _belirtec(rsa, rs, ile(_yuk(), "iat", double(kSimdi + 61))), BelirtecHatasi::gelecekte},
      {"başka iss", _belirtec(rsa, rs, ile(_yuk(), "iss", "https://baska.ornek")), BelirtecHatasi::yayinci},
      {"sub yok", _belirtec(rsa, rs, yok(_yuk(), "sub")), BelirtecHatasi::konuYok},
      {"iki parça", "a.b", BelirtecHatasi::bicim},
      {"dört parça", _belirtec(rsa, rs, _yuk()) + ".x", BelirtecHatasi::bicim},
      {"base64 değil", "a*.b.c", BelirtecHatasi::bicim},
  };
  for (const Satir &r : satirlar) {
    SCOPED_TRACE(r.ad);
    const auto sonuc = belirteciDogrula(r.belirtec, kume, kYayinci, kIstemci, kSimdi);
    if (!r.hata) {
      // The message is evaluated only when the check fails; on an accepted token this std::get
      // would throw.
      ASSERT_TRUE(std::holds_alternative<KimlikIddialari>(sonuc)) << hataAdi(std::get<BelirtecHatasi>(sonuc)).toStdString();
      const KimlikIddialari &k = std::get<KimlikIddialari>(sonuc);
      EXPECT_EQ(k.sub, QStringLiteral("1234"));
      EXPECT_EQ(k.email, QStringLiteral("ali@ornek.com"));
      EXPECT_TRUE(k.emailDogrulandi);
      EXPECT_EQ(k.nonce, QStringLiteral("n1"));
    } else {
      ASSERT_TRUE(std::holds_alternative<BelirtecHatasi>(sonuc));
      EXPECT_EQ(std::get<BelirtecHatasi>(sonuc), *r.hata) << hataAdi(std::get<BelirtecHatasi>(sonuc)).toStdString();
    }
  }
  // email_verified false: the token counts, the claim says so.
  const auto dogrulanmamis =
      belirteciDogrula(_belirtec(rsa, rs, ile(_yuk(), "email_verified", false)), kume, kYayinci, kIstemci, kSimdi);
  ASSERT_TRUE(std::holds_alternative<KimlikIddialari>(dogrulanmamis));
  EXPECT_FALSE(std::get<KimlikIddialari>(dogrulanmamis).emailDogrulandi);
  // A set with one key of a kind serves a token without kid; two keys need one.
  const AnahtarKumesi tek = AnahtarKumesi::jwksOku(QJsonDocument(QJsonObject{{"keys", QJsonArray{rsa.jwk()}}}).toJson());
  EXPECT_TRUE(std::holds_alternative<KimlikIddialari>(
      belirteciDogrula(_belirtec(rsa, yok(rs, "kid"), _yuk()), tek, kYayinci, kIstemci, kSimdi)));
  const AnahtarKumesi iki = AnahtarKumesi::jwksOku(
      QJsonDocument(QJsonObject{{"keys", QJsonArray{rsa.jwk(), Anahtar::rsa("r2").jwk()}}}).toJson());
  // Both keys are RSA, so the algorithm cannot choose between them. The std::get throws, and so
  // fails the test, if the token is accepted after all.
  EXPECT_EQ(std::get<BelirtecHatasi>(belirteciDogrula(_belirtec(rsa, yok(rs, "kid"), _yuk()), iki, kYayinci, kIstemci, kSimdi)),
            BelirtecHatasi::anahtarYok);
}

TEST(KimlikBelirteci, JwksteKullanilamayanAnahtarlarAtlanir) {
  const Anahtar rsa = Anahtar::rsa("r1");
  // A working RSA key whose only fault is its declared use.
  QJsonObject sifreleme = rsa.jwk();
  sifreleme.insert("use", "enc");
  sifreleme.insert("kid", "enc");
  // A modulus of 64 bytes is 512 bits, too short to be taken.
  QJsonObject kisa{{"kty", "RSA"}, {"kid", "kisa"}, {"n", QString::fromLatin1(_b64(QByteArray(64, '\x7f')))}, {"e", "AQAB"}};
  const QJsonObject simetrik{{"kty", "oct"}, {"kid", "oct"}, {"k", "c2lmcmU"}};
  // Real P-256 coordinates under another curve's name.
  QJsonObject egri = Anahtar::p256("e1").jwk();
  egri.insert("crv", "P-384");
  const AnahtarKumesi k = AnahtarKumesi::jwksOku(
      QJsonDocument(QJsonObject{{"keys", QJsonArray{sifreleme, kisa, simetrik, egri, rsa.jwk()}}}).toJson());
  // The usable key comes last, so this also shows that the bad ones before it do not end the
  // reading.
  EXPECT_EQ(k.boyut(), 1);
  EXPECT_TRUE(AnahtarKumesi::jwksOku("değil").bosMu());
}

TEST(UdpUcu, KaynakBasinaYirmiAniVeSaniyedeBes) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  YerelStunHafizasi hafiza;
  // Declared after the clock and the store, so it is destroyed before them.
  UdpUcu uc(hafiza);
  ASSERT_TRUE(uc.dinle(QHostAddress::LocalHost, 0));
  QUdpSocket a, b;
  ASSERT_TRUE(a.bind(QHostAddress::LocalHost, 0));
  ASSERT_TRUE(b.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0)); // another source address
  const auto gonder = [&](QUdpSocket &s, int n) {
    for (int i = 0; i < n; ++i)
      s.writeDatagram(QByteArray(R"({"tip":"stun_istek"})"), QHostAddress::LocalHost, uc.port());
  };
  // Empties the socket, so a later call counts only what has come since.
  const auto say = [](QUdpSocket &s) {
    int n = 0;
    while (s.hasPendingDatagrams()) {
      QByteArray d(int(s.pendingDatagramSize()), Qt::Uninitialized);
      s.readDatagram(d.data(), d.size());
      EXPECT_EQ(QJsonDocument::fromJson(d).object().value("tip").toString(), QStringLiteral("stun_yaniti"));
      ++n;
    }
    return n;
  };
  gonder(a, 30);
  // Answered and dropped are counted together, so the wait ends once the port has dealt with all
  // 30, however it split them.
  ASSERT_TRUE(test::bekleKadar([&] { return uc.yanitlanan() + uc.atilan() == 30; }));
  // Gives the answers time to reach the sender's socket before they are counted.
  test::olaylariIsle(50);
  EXPECT_EQ(say(a), 20);
  EXPECT_TRUE(hafiza.yakindaGordu(QStringLiteral("127.0.0.1"), a.localPort(), saat.simdiMs(), 1));
  // Another source address has a bucket of its own; one second gives the first five more.
  gonder(b, 1);
  ASSERT_TRUE(test::bekleKadar([&] { return uc.yanitlanan() + uc.atilan() == 31; }));
  // The total goes from 31 to 41 with the next ten, of which five are answered and five dropped.
  saat.ilerlet(1000);
  gonder(a, 10);
  ASSERT_TRUE(test::bekleKadar([&] { return uc.yanitlanan() + uc.atilan() == 41; }));
  test::olaylariIsle(50);
  EXPECT_EQ(say(b), 1);
  EXPECT_EQ(say(a), 5) << uc.yanitlanan() << " yanıt, " << uc.atilan() << " atılan";
  // The clock is not moved here; a later time is passed in, one millisecond beyond the two-minute
  // window.
  EXPECT_FALSE(hafiza.yakindaGordu(QStringLiteral("127.0.0.1"), a.localPort(), saat.simdiMs() + 2 * 60'000 + 1,
                                   2 * 60'000));
}

} // namespace
