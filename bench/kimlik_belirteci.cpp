// The server's check of an ID token (signature, header, claims: belirteciDogrula) of one
// RS256 token, again and again, beside the signature check alone (EVP_DigestVerify of
// the same bytes with the same key, in this process) and `openssl dgst -sha256 -verify`
// of the same signature (one process per check, its start included). The aim is at most
// 1.5× the check alone: the rest of the work (Base64url, JSON, the claims) must stay
// small beside the RSA operation. The openssl line shows what a check by a tool costs.
//
//   bench_kimlik_belirteci [denetim sayısı]

#include "sunucu/kimlik_belirteci.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

using namespace kavilo::sunucu;

namespace {

QByteArray _b64(const QByteArray &b) { return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); }

QByteArray _bn(EVP_PKEY *k, const char *ad) {
  BIGNUM *b = nullptr;
  EVP_PKEY_get_bn_param(k, ad, &b);
  QByteArray r(BN_num_bytes(b), Qt::Uninitialized);
  BN_bn2bin(b, reinterpret_cast<unsigned char *>(r.data()));
  BN_free(b);
  return r;
}

bool _dogrula(EVP_PKEY *k, const QByteArray &veri, const QByteArray &imza) {
  EVP_MD_CTX *c = EVP_MD_CTX_new();
  const bool tamam = EVP_DigestVerifyInit(c, nullptr, EVP_sha256(), nullptr, k) == 1 &&
                     EVP_DigestVerify(c, reinterpret_cast<const unsigned char *>(imza.constData()), size_t(imza.size()),
                                      reinterpret_cast<const unsigned char *>(veri.constData()), size_t(veri.size())) == 1;
  EVP_MD_CTX_free(c);
  return tamam;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uyg(argc, argv);
  const int n = argc > 1 ? std::max(100, QByteArray(argv[1]).toInt()) : 20000;
  EVP_PKEY *k = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
  const QJsonObject jwk{{"kty", "RSA"}, {"kid", "k1"}, {"alg", "RS256"},
                        {"n", QString::fromLatin1(_b64(_bn(k, OSSL_PKEY_PARAM_RSA_N)))},
                        {"e", QString::fromLatin1(_b64(_bn(k, OSSL_PKEY_PARAM_RSA_E)))}};
  const AnahtarKumesi kume = AnahtarKumesi::jwksOku(QJsonDocument(QJsonObject{{"keys", QJsonArray{jwk}}}).toJson());
  const qint64 simdi = 1'800'000'000;
  const QJsonObject yuk{{"iss", "https://giris.ornek"}, {"aud", "istemci"}, {"sub", "1234567890"},
                        {"email", "ali@ornek.com"}, {"email_verified", true}, {"nonce", "0123456789abcdef"},
                        {"iat", double(simdi)}, {"exp", double(simdi + 3600)}, {"name", "Ali Veli"},
                        {"picture", "https://ornek/a=s96-c"}};
  const QByteArray girdi = _b64(R"({"alg":"RS256","kid":"k1","typ":"JWT"})") + '.' +
                           _b64(QJsonDocument(yuk).toJson(QJsonDocument::Compact));
  QByteArray imza(512, '\0');
  size_t boy = size_t(imza.size());
  EVP_MD_CTX *c = EVP_MD_CTX_new();
  EVP_DigestSignInit(c, nullptr, EVP_sha256(), nullptr, k);
  EVP_DigestSign(c, reinterpret_cast<unsigned char *>(imza.data()), &boy,
                 reinterpret_cast<const unsigned char *>(girdi.constData()), size_t(girdi.size()));
  EVP_MD_CTX_free(c);
  imza.resize(int(boy));
  const QByteArray belirtec = girdi + '.' + _b64(imza);

  QElapsedTimer t;
  int gecen = 0;
  t.start();
  for (int i = 0; i < n; ++i)
    gecen += std::holds_alternative<KimlikIddialari>(
        belirteciDogrula(belirtec, kume, QStringLiteral("https://giris.ornek"), QStringLiteral("istemci"), simdi));
  const double bizimUs = double(t.nsecsElapsed()) / 1000.0 / n;
  int evpGecen = 0;
  t.restart();
  for (int i = 0; i < n; ++i)
    evpGecen += _dogrula(k, girdi, imza);
  const double evpUs = double(t.nsecsElapsed()) / 1000.0 / n;

  // The same signature by the tool, one process per check.
  QTemporaryDir d;
  {
    QFile f(d.filePath(QStringLiteral("acik.pem")));
    f.open(QIODevice::WriteOnly);
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(b, k);
    char *p = nullptr;
    const long u = BIO_get_mem_data(b, &p);
    f.write(p, u);
    BIO_free(b);
    QFile v(d.filePath(QStringLiteral("veri")));
    v.open(QIODevice::WriteOnly);
    v.write(girdi);
    QFile s(d.filePath(QStringLiteral("imza")));
    s.open(QIODevice::WriteOnly);
    s.write(imza);
  }
  const int araclar = 50;
  int aracGecen = 0;
  t.restart();
  for (int i = 0; i < araclar; ++i) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"),
                                        d.filePath(QStringLiteral("acik.pem")), QStringLiteral("-signature"),
                                        d.filePath(QStringLiteral("imza")), d.filePath(QStringLiteral("veri"))});
    aracGecen += p.waitForFinished(10000) && p.exitCode() == 0;
  }
  const double aracUs = double(t.nsecsElapsed()) / 1000.0 / araclar;
  EVP_PKEY_free(k);
  std::printf("kimlik belirteci denetimi: %.1f µs/denetim (%d/%d geçti); yalnız imza (EVP_DigestVerify): %.1f µs "
              "(%d/%d) → %.2f× (hedef ≤ 1.5×); openssl dgst -verify: %.0f µs/çalıştırma, süreç açılışı dahil "
              "(%d/%d) → %.3f×\n",
              bizimUs, gecen, n, evpUs, evpGecen, n, bizimUs / evpUs, aracUs, aracGecen, araclar, bizimUs / aracUs);
  return gecen == n && evpGecen == n && aracGecen == araclar ? 0 : 1;
}
