/*
 * Runs the app lock as a small state machine on top of the settings store. The delay and the
 * verification switch are read from the store at each call, while the locked flag, the departure
 * time and the prompt guard live in members. All store access hangs on the pointer `baslat` sets.
 * A departure stamps a time, and the matching return consumes it and compares the seconds away
 * with the delay; a verification prompt suspends both halves until its guard timer fires. A
 * successful password or verification check only answers the caller, who then has to call
 * `kilidiAc`.
 */
#include "servisler/uygulama/uygulama_kilidi_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"
#include "platform/kullanici_dogrulayici.h"
#include "platform/tercih_deposu.h"

#include <QDebug>

#include <algorithm>

namespace kavilo {

namespace {

const QString kSure = QStringLiteral("kilit_sure_sn");
const QString kBiyometri = QStringLiteral("kilit_biyometri");

void kaydet(const QString &m) { qInfo().noquote() << QStringLiteral("UygulamaKilidi: ") + m; }

} // namespace

UygulamaKilidiServisi &UygulamaKilidiServisi::ornek() {
  static UygulamaKilidiServisi *s = new UygulamaKilidiServisi; // never torn down
  return *s;
}

UygulamaKilidiServisi::UygulamaKilidiServisi() = default;
UygulamaKilidiServisi::~UygulamaKilidiServisi() = default;

KullaniciDogrulayici &UygulamaKilidiServisi::dogrulayici() {
  // Made on first use, so a verifier set beforehand stays in force, and after a null one or a
  // reset the platform's is built at the next call.
  if (!dogrulayici_)
    dogrulayici_ = std::make_unique<KullaniciDogrulayici>();
  return *dogrulayici_;
}

void UygulamaKilidiServisi::dogrulayiciAyarla(std::unique_ptr<KullaniciDogrulayici> d) { dogrulayici_ = std::move(d); }

void UygulamaKilidiServisi::sifirla() {
  ayarlar_ = nullptr;
  kilitli_.ayarla(false);
  arkaPlanZamani_.reset();
  biyometriSuruyor_ = false;
  korumaZamanlayici_.reset();
  dogrulayici_.reset();
}

QCoro::Task<void> UygulamaKilidiServisi::baslat(AyarlarServisi &ayarlar) {
  ayarlar_ = &ayarlar;
  // The preferences are in memory already; nothing to wait for.
  if (etkin() && ayarlar.kurulumTamam()) {
    if (yerelSifreVar()) {
      // The length of the delay plays no part here: with 600 s stored, a restart locks just as it
      // does with 0.
      kilitli_.ayarla(true);
      kaydet(QStringLiteral("kilit açık → başlangıçta kilitlendi."));
    } else {
      kaydet(QStringLiteral("kilit açık ama uygulama şifresi yok → kilitlenmiyor."));
    }
  }
  co_return;
}

int UygulamaKilidiServisi::sureSn() const {
  if (!ayarlar_)
    return -1;
  const auto v = ayarlar_->depo().tamsayi(kSure);
  if (!v)
    return -1;
  if (*v < 0)
    return -1;
  // The cap is applied in 64 bits, before the cast, so a huge stored value cannot wrap into a
  // negative "off": 5,000,000,000 becomes 604,800 (seven days).
  return static_cast<int>(std::min<qint64>(*v, 7LL * 24 * 3600));
}

QCoro::Task<void> UygulamaKilidiServisi::sureAyarla(int sn) {
  if (ayarlar_) {
    auto yaz = ayarlar_->depo().tamsayiYaz(kSure, sn);
    const bool ok = co_await yaz;
    if (!ok)
      kaydet(QStringLiteral("kilit süresi kaydedilemedi."));
    // The pointer is tested again because `sifirla` may have cleared it while the write was
    // awaited.
    if (sn < 0 && ayarlar_) {
      auto kapat = ayarlar_->depo().mantiksalYaz(kBiyometri, false);
      co_await kapat;
    }
  }
  if (sn < 0)
    kilitli_.ayarla(false);
}

bool UygulamaKilidiServisi::biyometriAcik() const {
  return ayarlar_ && ayarlar_->depo().mantiksal(kBiyometri).value_or(false);
}

QCoro::Task<void> UygulamaKilidiServisi::biyometriAyarla(bool acik) {
  if (!ayarlar_)
    co_return;
  auto yaz = ayarlar_->depo().mantiksalYaz(kBiyometri, acik);
  co_await yaz;
}

QCoro::Task<bool> UygulamaKilidiServisi::biyometriDestekleniyor() {
  auto g = dogrulayici().destekleniyor();
  const bool var = co_await g;
  co_return var;
}

QCoro::Task<bool> UygulamaKilidiServisi::yuzVar() {
  auto g = dogrulayici().yuzVar();
  const bool var = co_await g;
  co_return var;
}

QCoro::Task<bool> UygulamaKilidiServisi::biyometriIleDogrula(QString sebep) {
  biyometriSuruyor_ = true;
  // A guard timer left by an earlier prompt would clear the flag in the middle of this one.
  korumaZamanlayici_.reset();
  auto g = dogrulayici().dogrula(std::move(sebep));
  const KullaniciDogrulayici::Sonuc s = co_await g;
  if (!s.hata.isEmpty())
    qInfo().noquote() << QStringLiteral("UygulamaKilidi: biyometri hatası: ") + s.hata;
  // The prompt's own focus and visibility changes end 800 ms later at the latest.
  korumaZamanlayici_ = saat().zamanlayiciYap();
  // The flag outlives the prompt, after a refusal or an error too, so late window events are still
  // ignored. A departure time left from before the prompt is dropped with it.
  korumaZamanlayici_->baslat(kBiyometriKorumaMs, false, [this] {
    biyometriSuruyor_ = false;
    arkaPlanZamani_.reset();
  });
  co_return s.hata.isEmpty() && s.dogrulandi;
}

QCoro::Task<AyarlarServisi::SifreDenemesi> UygulamaKilidiServisi::sifreDene(QString sifre) {
  if (!ayarlar_)
    co_return AyarlarServisi::SifreDenemesi{};
  auto g = ayarlar_->sifreDene(std::move(sifre));
  const AyarlarServisi::SifreDenemesi d = co_await g;
  co_return d;
}

QCoro::Task<bool> UygulamaKilidiServisi::sifreDogru(QString sifre) {
  auto g = sifreDene(std::move(sifre));
  const AyarlarServisi::SifreDenemesi d = co_await g;
  co_return d.dogruMu();
}

bool UygulamaKilidiServisi::yerelSifreVar() const { return ayarlar_ && ayarlar_->sifreVarMi(); }

QCoro::Task<bool> UygulamaKilidiServisi::yerelSifreKaydet(QString sifre) {
  if (!ayarlar_)
    co_return false;
  auto g = ayarlar_->sifreYaz(std::move(sifre));
  const bool ok = co_await g;
  co_return ok;
}

void UygulamaKilidiServisi::arkaPlanaGecti() {
  // The first departure counts: a window minimised and then hidden to the tray keeps the earlier
  // time.
  if (biyometriSuruyor_ || arkaPlanZamani_)
    return;
  arkaPlanZamani_ = saat().monotonMs();
}

void UygulamaKilidiServisi::onePlanaGeldi() {
  const std::optional<qint64> alinan = arkaPlanZamani_;
  // Consumed before any test, so a return that does not lock cannot leave an old time for the next
  // one.
  arkaPlanZamani_.reset();
  if (biyometriSuruyor_ || !alinan)
    return;
  const int sure = sureSn();
  if (sure < 0)
    return;
  // Whole seconds, rounded down: with a delay of 15, 14,999 ms away gives 14 and stays open,
  // 15,000 ms gives 15 and locks. A delay of 0 locks on every recorded return.
  const qint64 gecenSn = (saat().monotonMs() - *alinan) / 1000;
  if (gecenSn < sure)
    return;
  if (!yerelSifreVar()) {
    birKezYaz(QStringLiteral("UygulamaKilidi/sifre_yok"),
              QStringLiteral("UygulamaKilidi: uygulama şifresi yok → kilitlenmedi."));
    return;
  }
  kilitli_.ayarla(true);
}

} // namespace kavilo
