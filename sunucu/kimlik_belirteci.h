#pragma once

// The check of an OpenID Connect ID token (a JWS in compact form) against the keys of
// its issuer, as pure functions over OpenSSL's EVP interface.
//
// A token counts only when all of these hold: three Base64url parts; a header whose
// `alg` is RS256 or ES256 ("none", HS* and every other are refused) and whose `kid`
// names a key of the set (without a `kid`, the set's only key of that kind); a valid
// signature of that key over the first two parts; `iss` equal to the configured issuer;
// `aud` the configured client id (or a list holding it, then with `azp` equal to it);
// `exp` ahead of now and `iat` not ahead of it, each with kSaatPayiSn of skew; a
// non-empty `sub`.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>
#include <variant>

namespace kavilo::sunucu {

inline constexpr qint64 kSaatPayiSn = 60;

// The public keys of an issuer by `kid`: RSA (2048 bits or more) for RS256, P-256 for
// ES256. Copies share the keys.
class AnahtarKumesi {
public:
  AnahtarKumesi();
  ~AnahtarKumesi();
  AnahtarKumesi(const AnahtarKumesi &);
  AnahtarKumesi &operator=(const AnahtarKumesi &);

  // The keys of a JWKS document ({"keys": [...]}); a key of another kind, curve or use,
  // or that does not parse, is left out.
  static AnahtarKumesi jwksOku(QByteArrayView json);
  int boyut() const;
  bool bosMu() const { return boyut() == 0; }

  struct Ic;
  std::shared_ptr<Ic> ic;
};

struct KimlikIddialari {
  QString iss;
  QString sub;
  QString email;
  bool emailDogrulandi = false;
  QString nonce;
};

enum class BelirtecHatasi { bicim, algoritma, anahtarYok, imza, yayinci, kitle, suresiDolmus, gelecekte, konuYok };

// A short name of the failure for log lines ("imza", "kid", ...).
QString hataAdi(BelirtecHatasi h);

std::variant<KimlikIddialari, BelirtecHatasi> belirteciDogrula(QByteArrayView belirtec, const AnahtarKumesi &anahtarlar,
                                                               const QString &yayinci, const QString &istemci,
                                                               qint64 simdiSn);

} // namespace kavilo::sunucu
