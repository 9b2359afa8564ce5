// Sign-in with an ID token of the configured identity provider (kimlik_saglayici.h).
//
// `google_hesap_sorgu` {idToken, cihazDonanimId}: the account linked to the token's
// (issuer, sub) (`bagli` true); else, only when the token says the e-mail is verified,
// the account of that e-mail (`bagli` false); with its user name, id, photo flag, device
// limit and devices. `google_bagla` {idToken}: links (issuer, sub) to the account this
// connection is signed in to ("alinmis" when another account has it; "hesap" without a
// proven, signed-in connection). Without a provider both answer "google_yok"; a token
// the provider's checks refuse is "gecersiz". Each token counts as a password attempt
// (the same places and limits, "limit" beyond them), withdrawn when it passes. Tokens
// are never logged.

#include "sunucu/sunucu_oturumu.h"

#include "cekirdek/saat.h"
#include "sunucu/kimlik_saglayici.h"
#include "sunucu/sunucu_deposu.h"

#include <QJsonArray>
#include <QPointer>

namespace kavilo::sunucu {

namespace {

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("Sunucu: ") + metin; }

constexpr int kEnUzunBelirtec = 16 * 1024;

} // namespace

QCoro::Task<std::optional<KimlikIddialari>> SunucuOturumu::belirtecDenetle(QString tip, QString belirtec) {
  if (!baglam_.kimlikSaglayici) {
    yanitla(tip, false, QStringLiteral("google_yok"));
    co_return std::nullopt;
  }
  QPointer<SunucuOturumu> ben(this);
  SunucuDeposu &depo = depo_;
  const qint64 simdi = saat().simdiMs();
  const QString anahtar = QStringLiteral("k:kimlik-belirteci");
  auto ayir = depo_.denemeAyir({anahtar + QStringLiteral("@") + genelIp_, QStringLiteral("a:") + genelIp_, anahtar},
                               simdi, simdi - kBasarisizlikPenceresiMs, kBasarisizlikSiniri, kAdresBasarisizlikSiniri);
  const DenemeYeri yer = co_await ayir;
  if (!ben)
    co_return std::nullopt;
  if (!yer.izin) {
    yanitla(tip, false, QStringLiteral("limit"));
    co_return std::nullopt;
  }
  auto dogrula = baglam_.kimlikSaglayici->dogrula(belirtec);
  const std::variant<KimlikIddialari, QString> sonuc = co_await dogrula;
  const bool gecti = std::holds_alternative<KimlikIddialari>(sonuc);
  // A passing token, and one the provider's documents could not judge, are no failure.
  if (gecti || std::get<QString>(sonuc) == QLatin1String("saglayici")) {
    auto geri = depo.denemeGeriAl(yer.satirlar);
    co_await geri;
  }
  if (!ben)
    co_return std::nullopt;
  if (!gecti) {
    const QString neden = std::get<QString>(sonuc);
    _kaydet(QStringLiteral("kimlik belirteci reddedildi: ") + neden + QStringLiteral(" (") + uzak_ + u')');
    yanitla(tip, false, neden == QLatin1String("saglayici") ? QStringLiteral("sunucu") : QStringLiteral("gecersiz"));
    co_return std::nullopt;
  }
  co_return std::get<KimlikIddialari>(sonuc);
}

QCoro::Task<void> SunucuOturumu::googleHesapSorgu(QJsonObject m) {
  const QString tip = QStringLiteral("google_hesap_sonuc");
  const std::optional<QString> belirtec = zorunluMetin(m, QStringLiteral("idToken"), kEnUzunBelirtec);
  const std::optional<QString> donanim = metinAlani(m, QStringLiteral("cihazDonanimId"));
  if (!belirtec || !donanim) {
    yanitla(tip, false, QStringLiteral("gecersiz"));
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto denetle = belirtecDenetle(tip, *belirtec);
  const std::optional<KimlikIddialari> k = co_await denetle;
  if (!ben || !k)
    co_return;
  bool bagli = false;
  std::optional<HesapKaydi> h;
  auto bagGorevi = depo_.kimlikHesabi(k->iss, k->sub);
  const std::optional<QString> bagliHesap = co_await bagGorevi;
  if (!ben)
    co_return;
  if (bagliHesap) {
    auto hg = depo_.hesapGetir(*bagliHesap);
    h = co_await hg;
    bagli = h.has_value();
  } else if (k->emailDogrulandi && !k->email.isEmpty()) {
    auto bul = depo_.hesapBul(k->email);
    h = co_await bul;
    // hesapBul also matches user names and phones: only the account of that e-mail counts.
    if (h && h->eposta != k->email)
      h.reset();
  }
  if (!ben)
    co_return;
  QJsonObject o{{QStringLiteral("tip"), tip},
                {QStringLiteral("ok"), true},
                {QStringLiteral("var"), h.has_value()},
                {QStringLiteral("bagli"), bagli},
                {QStringLiteral("kullaniciAdi"), h ? h->kullaniciAdi : QString()},
                {QStringLiteral("kullaniciId"), h ? h->hesapId : QString()},
                {QStringLiteral("profilFotoVar"), h && h->profilFotoVar},
                {QStringLiteral("cihazLimiti"), kCihazLimiti}};
  QJsonArray cihazlar;
  if (h) {
    auto cg = depo_.hesapCihazlari(h->hesapId);
    const std::vector<CihazKaydi> liste = co_await cg;
    if (!ben)
      co_return;
    for (const CihazKaydi &c : liste)
      cihazlar.append(hesapCihaziJson(c, *donanim));
  }
  o.insert(QStringLiteral("cihazlar"), cihazlar);
  _kaydet(QStringLiteral("kimlik sorgusu: ") + (h ? (bagli ? QStringLiteral("bağlı hesap") : QStringLiteral("e-postanın hesabı"))
                                                  : QStringLiteral("hesap yok")) +
          QStringLiteral(" (") + uzak_ + u')');
  cerceveGonder(cerceve(o));
}

QCoro::Task<void> SunucuOturumu::googleBagla(QJsonObject m) {
  const QString tip = QStringLiteral("google_bagla_sonuc");
  const std::optional<QString> belirtec = zorunluMetin(m, QStringLiteral("idToken"), kEnUzunBelirtec);
  if (!belirtec) {
    yanitla(tip, false, QStringLiteral("gecersiz"));
    co_return;
  }
  if (!baglam_.kimlikSaglayici) {
    yanitla(tip, false, QStringLiteral("google_yok"));
    co_return;
  }
  const QString hesapId = hesap();
  if (!kanitli_ || hesapId.isEmpty()) {
    yanitla(tip, false, QStringLiteral("hesap"));
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto denetle = belirtecDenetle(tip, *belirtec);
  const std::optional<KimlikIddialari> k = co_await denetle;
  if (!ben || !k)
    co_return;
  auto bagla = depo_.kimlikBagla(k->iss, k->sub, hesapId);
  const BagYazimi y = co_await bagla;
  if (!ben)
    co_return;
  _kaydet(QStringLiteral("kimlik bağlama: ") +
          (y == BagYazimi::tamam ? QStringLiteral("bağlandı") : y == BagYazimi::alinmis ? QStringLiteral("başka hesabın")
                                                                                          : QStringLiteral("yazılamadı")) +
          QStringLiteral(" (") + cihazId_ + u')');
  yanitla(tip, y == BagYazimi::tamam,
          y == BagYazimi::tamam ? QString() : y == BagYazimi::alinmis ? QStringLiteral("alinmis") : QStringLiteral("sunucu"));
}

} // namespace kavilo::sunucu
