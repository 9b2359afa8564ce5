#include "ekranlar/ayarlar/guvenlik_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ekran_cubugu.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/kilit/kilit_ayar_paneli.h"
#include "widgets/kilit/kilit_ekrani.h"
#include "widgets/kilit/kilit_sifre_sor.h"
#include "widgets/tema_renkleri.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kavilo {

namespace {

QString _t(const char *a) { return AppL10n::t(QString::fromLatin1(a)); }

// A card of the settings lists: radius 16, the high surface colour, the thin border; the
// whole card takes the tap (and Enter or Space once focused).
class GuvenlikKarti final : public QWidget {
public:
  GuvenlikKarti(std::function<void()> dokunma, QWidget *ust) : QWidget(ust), dokunma_(std::move(dokunma)) {
    setObjectName(QStringLiteral("guvenlikKarti"));
    setAttribute(Qt::WA_StyledBackground);
    const Tema &t = widgets::tema();
    setStyleSheet(QStringLiteral("QWidget#guvenlikKarti{background:%1;border:1px solid %2;border-radius:16px;}")
                      .arg(widgets::yuksekYuzey(t).name(),
                           (t.sade ? t.sade->kenarRengi : t.renkler.outlineVariant).name(QColor::HexArgb)));
    if (dokunma_) {
      setCursor(Qt::PointingHandCursor);
      setFocusPolicy(Qt::StrongFocus);
    }
  }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (dokunma_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
      dokunma_();
  }
  void keyPressEvent(QKeyEvent *e) override {
    if (dokunma_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
      dokunma_();
      return;
    }
    QWidget::keyPressEvent(e);
  }

private:
  std::function<void()> dokunma_;
};

// The security screen's check of the account password when none is stored here: a change
// from the typed password to itself, which the server takes only with the right one.
QCoro::Task<bool> _hesapSifresiDogrula(QString yazilan) {
  if (!internetEslesme) {
    birKezYaz(QStringLiteral("Guvenlik/sinyal"),
              QStringLiteral("Güvenlik: sinyal istemcisi yok → hesap şifresi doğrulanamadı."));
    co_return false;
  }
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
  v->addWidget(ekranCubuguYap(_t("ayarlar_guvenlik"), CubukDugmesi::geri, [this] { ekraniKapat(this); }, this));
  auto *alan = new QScrollArea(this);
  alan->setFrameShape(QFrame::NoFrame);
  alan->setWidgetResizable(true);
  v->addWidget(alan, 1);
  auto *ic = new QWidget;
  auto *liste = new QVBoxLayout(ic);
  liste->setContentsMargins(16, 8, 16, 16);
  liste->setSpacing(10);

  liste->addWidget(satir(QStringLiteral("guvenlikSifreDegistir"), _t("ayarlar_sifre_degistir"), {}, false,
                         [this] { emit sifreDegistirIstendi(); }));

  // The lock card: its first change asks for the password once more.
  auto *kart = new GuvenlikKarti({}, ic);
  auto *kv = new QVBoxLayout(kart);
  kv->setContentsMargins(16, 14, 16, 14);
  auto *baslik = new QHBoxLayout;
  baslik->addWidget(new KilitSimgesi(20, kart));
  auto *b = new QLabel(_t("kilit_ayar_baslik"), kart);
  QFont kalin = b->font();
  kalin.setWeight(QFont::ExtraBold);
  kalin.setPointSizeF(kalin.pointSizeF() * 1.15);
  b->setFont(kalin);
  baslik->addWidget(b, 1);
  kv->addLayout(baslik);
  QPointer<GuvenlikEkrani> ben(this);
  auto *panel = new KilitAyarPaneli(
      false,
      [ben]() -> QCoro::Task<bool> {
        if (!ben)
          co_return false;
        auto g = kilitSifreSor(ben, &_hesapSifresiDogrula);
        const bool ok = co_await g;
        co_return ok;
      },
      kart);
  kv->addWidget(panel);
  liste->addWidget(kart);

  // The Google row shows what the server says; linking itself is not in this build.
  QWidget *google = satir(QStringLiteral("guvenlikGoogle"), _t("ayarlar_google"), QStringLiteral("…"), false, [this] {
    if (google_ != Google::bagliDegil)
      return;
    birKezYaz(QStringLiteral("Guvenlik/google"),
              QStringLiteral("Güvenlik: GoogleHesapServisi yok → Google bağlama kullanılamıyor."));
    KisaBildirim::goster(window(), _t("ayarlar_google_yok"));
  });
  googleAlt_ = google->findChild<QLabel *>(QStringLiteral("alt"));
  liste->addWidget(google);

  liste->addWidget(satir(QStringLiteral("guvenlikSecilenKlasorler"), _t("ayarlar_secilen_klasorler"), {}, false,
                         [this] { emit secilenKlasorlerIstendi(); }));
  liste->addWidget(satir(QStringLiteral("guvenlikOnbellek"), _t("ayar_onbellek_temizle"), {}, false,
                         [this] { emit onbellekTemizleIstendi(); }));
  liste->addWidget(satir(QStringLiteral("guvenlikFabrika"), _t("ayar_fabrika"), {}, true,
                         [this] { emit fabrikaAyarlariIstendi(); }));
  birKezYaz(QStringLiteral("Guvenlik/engel"),
            QStringLiteral("Güvenlik: EngelServisi yok → engellenen kullanıcılar satırı gösterilmiyor."));
  liste->addWidget(satir(QStringLiteral("guvenlikHesapSil"), _t("ayar_hesabimi_sil"), _t("ayar_hesap_sil_alt"), true,
                         [this] { emit hesapSilIstendi(); }));
  liste->addStretch(1);
  alan->setWidget(ic);
  arkaPlandaBaslat(googleYenile(), QStringLiteral("Guvenlik"));
}

GuvenlikEkrani::~GuvenlikEkrani() = default;

QWidget *GuvenlikEkrani::satir(const QString &ad, const QString &baslik, const QString &alt, bool kirmizi,
                               std::function<void()> dokunma) {
  auto *k = new GuvenlikKarti(std::move(dokunma), this);
  k->setObjectName(QStringLiteral("guvenlikKarti"));
  k->setProperty("satirAdi", ad);
  k->setAccessibleName(baslik);
  const Tema &t = widgets::tema();
  const QColor renk = kirmizi ? t.renkler.error : t.renkler.onSurface;
  auto *h = new QHBoxLayout(k);
  h->setContentsMargins(16, 12, 16, 12);
  auto *sutun = new QVBoxLayout;
  sutun->setSpacing(2);
  auto *b = new QLabel(baslik, k);
  b->setObjectName(QStringLiteral("baslik"));
  b->setTextFormat(Qt::PlainText);
  QFont f = b->font();
  f.setWeight(QFont::DemiBold);
  b->setFont(f);
  b->setStyleSheet(QStringLiteral("QLabel{color:%1;background:transparent;border:none;}").arg(renk.name()));
  sutun->addWidget(b);
  auto *a = new QLabel(alt, k);
  a->setObjectName(QStringLiteral("alt"));
  a->setTextFormat(Qt::PlainText);
  a->setStyleSheet(QStringLiteral("QLabel{color:%1;background:transparent;border:none;}")
                       .arg(widgets::yuzeyUstuIkincil(t).name()));
  a->setVisible(!alt.isEmpty());
  sutun->addWidget(a);
  h->addLayout(sutun, 1);
  return k;
}

QCoro::Task<void> GuvenlikEkrani::googleYenile() {
  QPointer<GuvenlikEkrani> ben(this);
  std::optional<QJsonObject> durum;
  if (internetEslesme) {
    auto g = internetEslesme->hesapDurumSorgu();
    durum = co_await g;
  }
  if (!ben)
    co_return;
  // No answer (no connection, a time-out) counts as not linked.
  google_ = durum && durum->value(QStringLiteral("googleBagli")).toBool() ? Google::bagli : Google::bagliDegil;
  googleSatiriniYaz();
}

void GuvenlikEkrani::googleSatiriniYaz() {
  if (!googleAlt_)
    return;
  googleAlt_->setText(google_ == Google::bilinmiyor ? QStringLiteral("…")
                      : google_ == Google::bagli    ? _t("ayarlar_google_bagli")
                                                    : _t("ayarlar_google_bagli_degil"));
  googleAlt_->show();
}

QCoro::Task<bool> GuvenlikEkrani::girisSifresiSor(QWidget *baglam, QString baslik) {
  if (!ayarlar) {
    birKezYaz(QStringLiteral("Guvenlik/ayarlar"), QStringLiteral("Güvenlik: ayarlar servisi yok → şifre doğrulanamadı."));
    co_return false;
  }
  SifreDenemeIslevi dene = [](QString s) -> QCoro::Task<AyarlarServisi::SifreDenemesi> {
    if (!ayarlar)
      co_return AyarlarServisi::SifreDenemesi{};
    auto g = ayarlar->sifreDene(s);
    const AyarlarServisi::SifreDenemesi d = co_await g;
    co_return d;
  };
  auto g = sifreSorDialogu(baglam, QStringLiteral("guvenlikSifreDialogu"), baslik, _t("ayar_uygulama_sifresi"),
                           QStringLiteral("genel_sifre_yanlis"), std::move(dene));
  const bool ok = co_await g;
  co_return ok;
}

} // namespace kavilo
