/*
 * Fills in what a stored account still lacks: a phone number first, then a linked Google account.
 * kontrolEt asks the server once, decides both steps from that one answer and awaits each dialog
 * before going on, so the two are not open together. After a link, googleFotosunuKullan runs on
 * its own in the background. Widgets can be destroyed while a coroutine is suspended, which is
 * what the QPointers are tested for. The service pointers can be null: without a signalling client
 * a save or a link counts as a lost connection, and the check ends early.
 */
#include "ekranlar/ayarlar/hesap_tamamlama.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/ayarlar/ayarlar_kurallari.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet/google_hesap_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QDialog>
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
  temaliSimge(simge, Simge::telefon, 36, temaRengi(&RenkSemasi::primary));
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
  // alan_ is still null until this constructor returns, so the country callback may only run
  // afterwards. It keeps ulke_ in step with the field, because kaydet() formats the number with
  // ulke_.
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
  temaliStil(hata_, [] { return QStringLiteral("color: %1;").arg(SakinYuzey::gecerli().renkler.error.name()); });
  hata_->setWordWrap(true);
  hata_->hide();
  v->addWidget(hata_);
  auto *dugmeler = new QHBoxLayout;
  dugmeler->addStretch(1);
  sonra_ = new QPushButton(t("hesap_telefon_sonra"), this);
  sonra_->setObjectName(QStringLiteral("hesap_telefon_sonra"));
  // Buttons in a QDialog are auto-default unless told otherwise. Enter in the number field could
  // then click one of them on top of returnPressed, which already starts kaydet().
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

// The order is check, server, local setting: telefonGuncelle runs only for a number the server
// took. An invalid number returns before mesgul_ is set, so that path has no button state to
// restore.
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
  // There is no suspension between the test at the top and this line, so on the UI thread a click
  // and an Enter cannot both get through.
  mesgul_ = true;
  kaydet_->setEnabled(false);
  kaydet_->setText(QStringLiteral("…"));
  sonra_->setEnabled(false);
  hata_->hide();
  // The starting value is a failure with the code "baglanti". Without a signalling client it stays
  // as it is, and the user gets the connection error and the "later" button.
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
  // Leaving before the flag is set keeps the check open: a call made after an account is stored
  // still goes through.
  if (!ayarlar || !ayarlar->hesapVar())
    co_return;
  // Set before the first wait, so a second call during the pauses returns at once. Nothing below
  // clears it, so a failed query is not repeated in this run.
  yapildi() = true;
  QPointer<QWidget> b(baglam);
  // The test comes before the pause, so a connected client costs no wait. When the pauses run out
  // the query is tried all the same.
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
  // A missing key gives an Undefined value, and its toBool() is false too. isBool() is what keeps
  // an absent or non-boolean answer from opening the dialog.
  const QJsonValue telefonVar = durum->value(QStringLiteral("telefonVar"));
  if (telefonVar.isBool() && !telefonVar.toBool()) {
    auto *d = new TelefonZorunluDialogu(b);
    QPointer<TelefonZorunluDialogu> p(d);
    auto g = dialogBekle(d);
    // The result is not read, so the Google step follows after "later" just as after a save.
    co_await g;
    if (p)
      p->deleteLater();
    if (!b)
      co_return;
  }
  const QJsonValue google = durum->value(QStringLiteral("googleBagli"));
  if (!google.isBool() || google.toBool())
    co_return;
  if (!GoogleHesapServisi::kullanilabilirMi()) {
    birKezYaz(QStringLiteral("HesapTamamlama: kimlik sağlayıcı ayarlanmamış → Google bağlama önerilmedi."));
    co_return;
  }
  // ayarlar is tested again because several waits lie between here and the first test. A setting
  // that was never stored counts as not asked.
  if (!ayarlar || ayarlar->depo().mantiksal(QStringLiteral("google_bagla_soruldu")).value_or(false))
    co_return;
  // Written before the offer shows: it is never offered twice.
  auto yaz = ayarlar->depo().mantiksalYaz(QStringLiteral("google_bagla_soruldu"), true);
  co_await yaz;
  if (!b)
    co_return;
  auto teklif = googleTeklifi(b);
  const bool evet = co_await teklif;
  if (evet && b) {
    auto bagla = googleBagla(b);
    co_await bagla;
  }
}

QCoro::Task<bool> HesapTamamlama::googleTeklifi(QWidget *baglam) {
  auto *d = new QDialog(baglam);
  d->setObjectName(QStringLiteral("google_bagla_teklifi"));
  d->setWindowTitle(t("google_bagla_baslik"));
  auto *v = new QVBoxLayout(d);
  auto *simge = new QLabel(d);
  temaliSimge(simge, Simge::gruplar, 36, temaRengi(&RenkSemasi::primary));
  simge->setAlignment(Qt::AlignCenter);
  v->addWidget(simge);
  auto *baslik = new QLabel(t("google_bagla_baslik"), d);
  QFont f = baslik->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  baslik->setFont(f);
  baslik->setAlignment(Qt::AlignCenter);
  v->addWidget(baslik);
  auto *aciklama = new QLabel(t("google_bagla_aciklama"), d);
  aciklama->setWordWrap(true);
  aciklama->setMinimumWidth(340);
  v->addWidget(aciklama);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *hayir = new QPushButton(t("simdi_degil"), d);
  hayir->setObjectName(QStringLiteral("google_bagla_hayir"));
  auto *evet = new QPushButton(simgeIkonu(Simge::baglantiEkle, 18, SakinYuzey::gecerli().renkler.onPrimary),
                               t("google_bagla_buton"), d);
  evet->setObjectName(QStringLiteral("google_bagla_evet"));
  evet->setDefault(true);
  h->addWidget(hayir);
  h->addWidget(evet);
  v->addLayout(h);
  QObject::connect(hayir, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(evet, &QPushButton::clicked, d, &QDialog::accept);
  QPointer<QDialog> p(d);
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  if (p)
    p->deleteLater();
  co_return sonuc == QDialog::Accepted;
}

// A sign-in without a result ends silently with false. After it the link is made even if `baglam`
// is gone; only the message and the photo step need the widget.
QCoro::Task<bool> HesapTamamlama::googleBagla(QWidget *baglam) {
  QPointer<QWidget> b(baglam);
  auto giris = GoogleHesapServisi::girisYap();
  const std::optional<GoogleGirisSonucu> g = co_await giris;
  if (!g)
    co_return false;
  KisaSonuc sonuc{QStringLiteral("baglanti"), false};
  if (internetEslesme) {
    auto bagla = internetEslesme->googleBagla(g->idToken);
    sonuc = co_await bagla;
  }
  if (b) {
    KisaBildirim::goster(b->window(), t(sonuc.ok                              ? "google_baglandi"
                                        : sonuc.hata == QLatin1String("alinmis") ? "google_hata_alinmis"
                                                                                 : "google_hata_genel"));
    if (sonuc.ok)
      arkaPlandaBaslat(googleFotosunuKullan(g->picture.value_or(QString())), QStringLiteral("HesapTamamlama"));
  }
  co_return sonuc.ok;
}

// The address is taken by value because the caller passes a temporary: a reference would dangle
// once this coroutine suspends and the caller moves on.
QCoro::Task<void> HesapTamamlama::googleFotosunuKullan(QString fotoAdresi) {
  // A user who has an own photo keeps it.
  if (ProfilFotoServisi::ornek.benimSdBaytlari())
    co_return;
  auto indir = GoogleHesapServisi::fotoIndir(fotoAdresi);
  const std::optional<QString> dosya = co_await indir;
  if (!dosya)
    co_return;
  // Each step needs the result of the one before, so the photo flag is set only when ayarla()
  // returned bytes, and those same bytes are uploaded.
  auto ayarla = ProfilFotoServisi::ornek.ayarla(*dosya);
  const std::optional<QByteArray> kucuk = co_await ayarla;
  if (!kucuk)
    co_return;
  if (ayarlar) {
    auto bayrak = ayarlar->profilFotoVarAyarla(true);
    co_await bayrak;
  }
  if (internetEslesme)
    internetEslesme->profilFotoYukle(*kucuk);
}

} // namespace kavilo
