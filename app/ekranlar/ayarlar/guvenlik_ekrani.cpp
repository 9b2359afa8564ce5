/*
 * Builds the security page as a scrolling list of cards. Most rows only emit a signal for their
 * owner to act on; the lock card and the Google row do their work from here. The Google row
 * follows `google_`, which `googleYenile` sets from the server's answer before `googleSatiriniYaz`
 * shows it. The coroutine methods can outlast the page, so they hold a QPointer and test it after
 * waiting. The global services `internetEslesme` and `ayarlar` may be null and are tested before
 * use.
 */
#include "ekranlar/ayarlar/guvenlik_ekrani.h"

#include "ekranlar/ayarlar/hesap_tamamlama.h"
#include "servisler/internet/google_hesap_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ayarlar/ayarlar_satirlari.h"
#include "ekranlar/ayarlar/hesap_tamamlama.h"
#include "ekranlar/ekran_cubugu.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/google_hesap_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/kilit/kilit_ayar_paneli.h"
#include "widgets/kilit/kilit_ekrani.h"
#include "widgets/kilit/kilit_sifre_sor.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace kavilo {

namespace {

// The key is read as Latin-1, so only plain ASCII keys belong here.
QString _t(const char *a) { return AppL10n::t(QString::fromLatin1(a)); }

// The security screen's check of the account password when none is stored here: a change
// from the typed password to itself, which the server takes only with the right one.
QCoro::Task<bool> _hesapSifresiDogrula(QString yazilan) {
  // Without a client nobody can confirm the password, so the answer is a refusal.
  if (!internetEslesme) {
    birKezYaz(QStringLiteral("Guvenlik/sinyal"),
              QStringLiteral("Güvenlik: sinyal istemcisi yok → hesap şifresi doğrulanamadı."));
    co_return false;
  }
  // `yazilan` is taken by value and so lives in the coroutine frame; a reference could dangle once
  // the call is suspended.
  auto g = internetEslesme->sifreDegistir(yazilan, yazilan);
  const KisaSonuc s = co_await g;
  // Only "ok" authorises; "sifre_zayif" and every other answer do not.
  co_return s.ok;
}

} // namespace

GuvenlikEkrani::GuvenlikEkrani(QWidget *ebeveyn) : QWidget(ebeveyn) {
  setObjectName(QStringLiteral("guvenlikEkrani"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(ekranCubuguYap(
      _t("ayarlar_guvenlik"), CubukDugmesi::geri, [this] { ekraniKapat(this); }, this));
  auto *alan = new QScrollArea(this);
  alan->setFrameShape(QFrame::NoFrame);
  alan->setWidgetResizable(true);
  v->addWidget(alan, 1);
  auto *ic = new QWidget;
  auto *liste = new QVBoxLayout(ic);
  liste->setContentsMargins(16, 8, 16, 16);
  liste->setSpacing(8);
  // The settings' own row element: `ad` names the card, "<ad>_satir" the row in it.
  const auto satir = [&](const char *ad, const char *baslik, Simge simge, std::function<void()> dokun,
                         const QString &alt = {}, bool kirmizi = false) {
    // This helper captures the constructor's locals by reference and must not be stored. The
    // actions passed to it are kept by the cards, so they capture only `this`.
    AyarKutusu *k =
        ayarSatiriGorunumu(ic, QString::fromLatin1(ad), _t(baslik), simge, std::move(dokun), alt, nullptr, kirmizi);
    liste->addWidget(k);
    return k;
  };

  satir("guvenlikSifreDegistir", "ayarlar_sifre_degistir", Simge::kilitAcik, [this] { emit sifreDegistirIstendi(); });

  // The lock card: its first change asks for the password once more.
  auto *kart = new AyarKutusu({}, ic);
  // The card has no action of its own, so it is not clickable as a whole; the panel inside takes
  // the input.
  kart->setObjectName(QStringLiteral("guvenlikKilitKarti"));
  auto *kartIci = new QWidget(kart);
  auto *kv = new QVBoxLayout(kartIci);
  kv->setContentsMargins(2, 4, 2, 4);
  auto *baslik = new QHBoxLayout;
  baslik->addWidget(new KilitSimgesi(20, kartIci));
  auto *b = new QLabel(_t("kilit_ayar_baslik"), kartIci);
  QFont kalin = b->font();
  kalin.setWeight(QFont::ExtraBold);
  kalin.setPointSizeF(16);
  b->setFont(kalin);
  baslik->addWidget(b, 1);
  kv->addLayout(baslik);
  QPointer<GuvenlikEkrani> ben(this);
  auto *panel = new KilitAyarPaneli(
      false,
      [ben]() -> QCoro::Task<bool> {
        // The panel may ask after the page is gone. `ben` is read only before the await, because a
        // coroutine lambda's captures live in the lambda object and not in the coroutine frame.
        if (!ben)
          co_return false;
        auto g = kilitSifreSor(ben, &_hesapSifresiDogrula);
        const bool ok = co_await g;
        co_return ok;
      },
      kartIci);
  kv->addWidget(panel);
  kart->icerikKoy(kartIci);
  liste->addWidget(kart);

  // The Google row shows what the server says; not linked, a tap links one (without a
  // configured identity provider it says that linking is unavailable).
  AyarKutusu *google = satir(
      "guvenlikGoogle", "ayarlar_google", Simge::gruplar,
      [this] {
        // Read at the time of the tap: while the state is still unknown, or already linked, the
        // tap does nothing.
        if (google_ != Google::bagliDegil)
          return;
        if (!GoogleHesapServisi::kullanilabilirMi()) {
          birKezYaz(QStringLiteral("Guvenlik/google"),
                    QStringLiteral("Güvenlik: kimlik sağlayıcı ayarlanmamış → Google bağlama kullanılamıyor."));
          KisaBildirim::goster(window(), _t("ayarlar_google_yok"));
          return;
        }
        // A plain callback cannot await, so the linking runs on as a separate task.
        arkaPlandaBaslat(googleBagla(), QStringLiteral("Guvenlik"));
      },
      QStringLiteral("…"));
  // The card is kept by its row, because the subtitle is changed there. The row is a descendant of
  // this page, so the pointer stays valid as long as the page does.
  googleSatiri_ = google->findChild<AyarSatiri *>();

  satir("guvenlikSecilenKlasorler", "ayarlar_secilen_klasorler", Simge::klasor,
        [this] { emit secilenKlasorlerIstendi(); });
  satir("guvenlikOnbellek", "ayar_onbellek_temizle", Simge::temizle, [this] { emit onbellekTemizleIstendi(); });
  // The last argument paints the icon and title in the theme's error colour, here and on the
  // account deletion row.
  satir(
      "guvenlikFabrika", "ayar_fabrika", Simge::yenile, [this] { emit fabrikaAyarlariIstendi(); }, {}, true);
  birKezYaz(QStringLiteral("Guvenlik/engel"),
            QStringLiteral("Güvenlik: EngelServisi yok → engellenen kullanıcılar satırı gösterilmiyor."));
  satir(
      "guvenlikHesapSil", "ayar_hesabimi_sil", Simge::sil, [this] { emit hesapSilIstendi(); }, _t("ayar_hesap_sil_alt"),
      true);
  liste->addStretch(1);
  alan->setWidget(ic);
  // Started last, when `googleSatiri_` is set: a QCoro task runs at once up to its first
  // suspension, so without a client the row is already rewritten during this call.
  arkaPlandaBaslat(googleYenile(), QStringLiteral("Guvenlik"));
}

GuvenlikEkrani::~GuvenlikEkrani() = default;

QCoro::Task<void> GuvenlikEkrani::googleBagla() {
  QPointer<GuvenlikEkrani> ben(this);
  auto bagla = HesapTamamlama::googleBagla(this);
  const bool bagli = co_await bagla;
  // `ben` guards the member call below. A linking that failed or was cancelled leaves the row as
  // it was.
  if (!ben || !bagli)
    co_return;
  // Success is not written into `google_` directly; the server is asked again, so the row shows
  // its answer.
  auto yenile = googleYenile();
  co_await yenile;
}

QCoro::Task<void> GuvenlikEkrani::googleYenile() {
  QPointer<GuvenlikEkrani> ben(this);
  // Stays empty without a client, which ends as "not linked" below, just like a missing
  // "googleBagli" field.
  std::optional<QJsonObject> durum;
  if (internetEslesme) {
    auto g = internetEslesme->hesapDurumSorgu();
    durum = co_await g;
  }
  // The page may have been closed during the query; from here on members are touched.
  if (!ben)
    co_return;
  // No answer (no connection, a time-out) counts as not linked.
  google_ = durum && durum->value(QStringLiteral("googleBagli")).toBool() ? Google::bagli : Google::bagliDegil;
  googleSatiriniYaz();
}

void GuvenlikEkrani::googleSatiriniYaz() {
  if (!googleSatiri_)
    return;
  // `altBilgiAyarla` also updates the tooltip and the card's accessible description, so the text
  // must not be set any other way.
  googleSatiri_->altBilgiAyarla(google_ == Google::bilinmiyor ? QStringLiteral("…")
                                : google_ == Google::bagli    ? _t("ayarlar_google_bagli")
                                                              : _t("ayarlar_google_bagli_degil"));
}

QCoro::Task<bool> GuvenlikEkrani::girisSifresiSor(QWidget *baglam, QString baslik) {
  // Without the settings service no dialog opens and entry is refused.
  if (!ayarlar) {
    birKezYaz(QStringLiteral("Guvenlik/ayarlar"),
              QStringLiteral("Güvenlik: ayarlar servisi yok → şifre doğrulanamadı."));
    co_return false;
  }
  // The lambda captures nothing, so its coroutine does not depend on how long the lambda object
  // lives.
  SifreDenemeIslevi dene = [](QString s) -> QCoro::Task<AyarlarServisi::SifreDenemesi> {
    // Tested again for each try, as the service can go away while the dialog is open.
    if (!ayarlar)
      co_return AyarlarServisi::SifreDenemesi{};
    auto g = ayarlar->sifreDene(s);
    const AyarlarServisi::SifreDenemesi d = co_await g;
    co_return d;
  };
  auto g = sifreSorDialogu(baglam, QStringLiteral("guvenlikSifreDialogu"), baslik, _t("ayar_uygulama_sifresi"),
                           QStringLiteral("genel_sifre_yanlis"), std::move(dene), _t("kurulum_devam"));
  const bool ok = co_await g;
  co_return ok;
}

} // namespace kavilo
