#include "ekranlar/ayarlar/hesap_tamamlama.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/ayarlar/ayarlar_kurallari.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {
QString t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }
} // namespace

TelefonZorunluDialogu::TelefonZorunluDialogu(QWidget *ust) : ZorunluDialog(ust), ulke_(varsayilanUlke()) {
  setObjectName(QStringLiteral("hesap_telefon_dialogu"));
  setWindowTitle(t("hesap_telefon_baslik"));
  auto *v = new QVBoxLayout(this);
  auto *simge = new QLabel(this);
  simge->setPixmap(simgeIkonu(Simge::telefon, 36, SakinYuzey::gecerli().renkler.primary).pixmap(36, 36));
  simge->setAlignment(Qt::AlignCenter);
  v->addWidget(simge);
  auto *baslik = new QLabel(windowTitle(), this);
  QFont f = baslik->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  baslik->setFont(f);
  baslik->setAlignment(Qt::AlignCenter);
  v->addWidget(baslik);
  auto *aciklama = new QLabel(t("hesap_telefon_aciklama"), this);
  aciklama->setWordWrap(true);
  aciklama->setMinimumWidth(340);
  v->addWidget(aciklama);
  alan_ = new TelefonAlani(
      ulke_,
      [this](const UlkeKodu &u) {
        ulke_ = u;
        alan_->ulkeAyarla(u);
      },
      this);
  alan_->setObjectName(QStringLiteral("hesap_telefon_alani"));
  v->addWidget(alan_);
  hata_ = new QLabel(this);
  hata_->setObjectName(QStringLiteral("hesap_telefon_hatasi"));
  hata_->setStyleSheet(QStringLiteral("color: %1;").arg(SakinYuzey::gecerli().renkler.error.name()));
  hata_->setWordWrap(true);
  hata_->hide();
  v->addWidget(hata_);
  auto *dugmeler = new QHBoxLayout;
  dugmeler->addStretch(1);
  sonra_ = new QPushButton(t("hesap_telefon_sonra"), this);
  sonra_->setObjectName(QStringLiteral("hesap_telefon_sonra"));
  sonra_->setAutoDefault(false);
  sonra_->hide();
  kaydet_ = new QPushButton(t("kaydet"), this);
  kaydet_->setObjectName(QStringLiteral("hesap_telefon_kaydet"));
  kaydet_->setAutoDefault(false);
  dugmeler->addWidget(sonra_);
  dugmeler->addWidget(kaydet_);
  v->addLayout(dugmeler);
  connect(kaydet_, &QPushButton::clicked, this,
          [this] { arkaPlandaBaslat(kaydet(), QStringLiteral("HesapTamamlama")); });
  connect(alan_->alan(), &QLineEdit::returnPressed, this,
          [this] { arkaPlandaBaslat(kaydet(), QStringLiteral("HesapTamamlama")); });
  connect(sonra_, &QPushButton::clicked, this, [this] {
    if (!mesgul_)
      done(QDialog::Rejected);
  });
}

QCoro::Task<void> TelefonZorunluDialogu::kaydet() {
  if (mesgul_)
    co_return;
  QPointer<TelefonZorunluDialogu> ben(this);
  const std::optional<QString> numara = ayarlar_kurallari::telefonBicimle(ulke_, alan_->alan()->text());
  if (!numara) {
    hata_->setText(t("kurulum_telefon_gecersiz"));
    hata_->show();
    co_return;
  }
  mesgul_ = true;
  kaydet_->setEnabled(false);
  kaydet_->setText(QStringLiteral("…"));
  sonra_->setEnabled(false);
  hata_->hide();
  KisaSonuc cevap{QStringLiteral("baglanti"), false};
  if (internetEslesme) {
    auto g = internetEslesme->telefonDegistir(*numara);
    cevap = co_await g;
  }
  if (!ben)
    co_return;
  if (cevap.ok) {
    if (ayarlar) {
      auto k = ayarlar->telefonGuncelle(*numara);
      co_await k;
    }
    if (ben)
      done(QDialog::Accepted);
    co_return;
  }
  mesgul_ = false;
  kaydet_->setEnabled(true);
  kaydet_->setText(t("kaydet"));
  sonra_->setEnabled(true);
  hata_->setText(AppL10n::t(ayarlar_kurallari::telefonZorunluHatasi(cevap.hata)));
  hata_->show();
  // Without the server the dialog would hold the user: "later" lets it go until the
  // next start.
  if (cevap.hata == QLatin1String("baglanti"))
    sonra_->show();
}

bool &HesapTamamlama::yapildi() {
  static bool y = false;
  return y;
}

QCoro::Task<void> HesapTamamlama::kontrolEt(QWidget *baglam) {
  if (yapildi())
    co_return;
  if (!ayarlar || !ayarlar->hesapVar())
    co_return;
  yapildi() = true;
  QPointer<QWidget> b(baglam);
  for (int i = 0; i < kBaglantiBeklemeSayisi; ++i) {
    if (internetEslesme && internetEslesme->bagli())
      break;
    co_await bekle(kBaglantiAdimiMs);
  }
  birKezYaz(QStringLiteral("HesapTamamlama: tanıtım turu yok → beklenmedi."));
  if (!internetEslesme) {
    birKezYaz(QStringLiteral("HesapTamamlama: sinyal istemcisi yok → hesap denetlenmedi."));
    co_return;
  }
  auto sorgu = internetEslesme->hesapDurumSorgu();
  const std::optional<QJsonObject> durum = co_await sorgu;
  if (!durum || !b)
    co_return;
  const QJsonValue telefonVar = durum->value(QStringLiteral("telefonVar"));
  if (telefonVar.isBool() && !telefonVar.toBool()) {
    auto *d = new TelefonZorunluDialogu(b);
    QPointer<TelefonZorunluDialogu> p(d);
    auto g = dialogBekle(d);
    co_await g;
    if (p)
      p->deleteLater();
    if (!b)
      co_return;
  }
  const QJsonValue google = durum->value(QStringLiteral("googleBagli"));
  if (google.isBool() && !google.toBool())
    birKezYaz(QStringLiteral("HesapTamamlama: Google hesap servisi yok → bağlama önerilmedi."));
}

} // namespace kavilo
