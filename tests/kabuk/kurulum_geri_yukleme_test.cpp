// A fresh installation signs in to an existing account on the setup's account page,
// against one real kavilo-sunucu on a loopback port, and the root view's post-setup start
// restores the account's stored pairing settings: the folders dialog lists the folders
// of the snapshot's own device (the one already on disk marked); a new device takes no
// family entry and never its own id's entry; the created folders become watched ones.

#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "ekranlar/kurulum/geri_yukleme_klasor_dialogu.h"
#include "ekranlar/kurulum/kurulum_cihaz_dialoglari.h"
#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/uygulama/donanim_kimlik_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;

namespace {

const QString kSifre = QStringLiteral("Guclu1sifre");

// One installation's preferences, settings, secrets, database and signalling client.
struct Kurulum {
  QString ev;
  std::unique_ptr<TercihDeposu> depo;
  std::unique_ptr<AyarlarServisi> ayarlar;
  std::unique_ptr<GizliDepo> gizli;
  std::unique_ptr<Veritabani> db;
  std::unique_ptr<InternetEslesmeServisi> istemci;

  Kurulum(const QString &klasor, const QString &ad, const QString &url) : ev(klasor) {
    QDir().mkpath(ev);
    depo = std::make_unique<TercihDeposu>(ev + QStringLiteral("/tercihler.json"));
    test::tamamla(depo->tamsayiYaz(QStringLiteral("sozlesme_kabul_surum"), 6));
    ayarlar = std::make_unique<AyarlarServisi>(*depo);
    gizli = std::make_unique<GizliDepo>(QStringLiteral("kavilo-test"), ev + QStringLiteral("/gizli.json"));
    db = std::make_unique<Veritabani>(ev + QStringLiteral("/kavilo.sqlite"));
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = url;
    s.caDosyasi = test::sinyalSertifikasi();
    s.pingAraligiMs = 0;
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    istemci = std::make_unique<InternetEslesmeServisi>(
        ayarlar->cihazAdi(), ayarlar->cihazId(), DonanimKimlikServisi::kimlikHesapla(QStringLiteral("hw-") + ad),
        ayarlar->kullaniciAdi(), ayarlar->kullaniciId(), ayarlar->cihazTipi(), *depo, *gizli, s);
  }
  ~Kurulum() { test::tamamla(istemci->durdur()); }
  void etkin() {
    kavilo::ayarlar = ayarlar.get();
    kavilo::db = db.get();
    internetEslesme = istemci.get();
  }
};

QJsonObject klasorGirisi(const QString &yol) {
  return {{QStringLiteral("yol"), yol},
          {QStringLiteral("tur"), QStringLiteral("medya")},
          {QStringLiteral("senkronTuru"), QStringLiteral("ikiYonlu")},
          {QStringLiteral("izinTuru"), QStringLiteral("tam")},
          {QStringLiteral("otomatikYedek"), true},
          {QStringLiteral("sadeceWifi"), false}};
}

} // namespace

TEST(KurulumGeriYukleme, HesabaGirenYeniCihazKendiCihazininKlasorleriniSorar) {
  test::GeciciEv ev;
  TercihDeposu dilDeposu{ev.yol() + "/dil.json"};
  test::tamamla(AppL10n::baslat(dilDeposu));
  KurulumEkrani::animasyonOlcegi = 0;
  AyarlarServisi *oncekiAyarlar = ayarlar;
  Veritabani *oncekiDb = db;
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());

  // ---- A: the account "ali", whose stored snapshot knows an own laptop and a family
  // device, each with folders (one of the laptop's already here, one not).
  const QString resimler = ev.yol() + QStringLiteral("/Resimler");
  const QString var = resimler + QStringLiteral("/Tatil");
  const QString yok = resimler + QStringLiteral("/Yeni");
  const QString aileninki = resimler + QStringLiteral("/Aile");
  ASSERT_TRUE(QDir().mkpath(var));
  const QString laptop = QStringLiteral("d0000000000000000000000000000d0d");
  const QString aile = QStringLiteral("b0000000000000000000000000000b0b");
  // C's id is known to A's snapshot too: A paired with it while C was still in setup.
  Kurulum c(ev.yol() + QStringLiteral("/c"), QStringLiteral("C"), sunucu.url());
  const QString kendi = c.ayarlar->cihazId();
  const QString kendininki = resimler + QStringLiteral("/Kendi");
  Kurulum a(ev.yol() + QStringLiteral("/a"), QStringLiteral("A"), sunucu.url());
  // The services the root view starts go before the installations do, also on a failure.
  struct Temizlik {
    AyarlarServisi *ayarlar;
    Veritabani *db;
    ~Temizlik() {
      KendiCihazlarOtoEslesme::durdur();
      EslesmeAyarYedekServisi::testIcinSifirla();
      KurulumEkrani::animasyonOlcegi = 1;
      AppL10n::sifirla();
      kavilo::ayarlar = ayarlar;
      kavilo::db = db;
      internetEslesme = nullptr;
    }
  } temizlik{oncekiAyarlar, oncekiDb};
  a.etkin();
  test::tamamla(a.istemci->baslat());
  const HesapOlusturSonuc kayit =
      test::tamamla(a.istemci->hesapOlustur(QStringLiteral("ali@ornek.com"), QStringLiteral("ali"), kSifre, QString()));
  ASSERT_TRUE(kayit.ok);
  const QString hesap = kayit.kullaniciId.value_or(QString());
  ASSERT_FALSE(hesap.isEmpty());
  const QJsonObject yedek{
      {QStringLiteral("surum"), 1},
      {QStringLiteral("esler"),
       QJsonObject{
           {laptop, QJsonObject{{QStringLiteral("ad"), QStringLiteral(" Dizüstü ")},
                                {QStringLiteral("katman"), 0},
                                {QStringLiteral("kullaniciId"), hesap},
                                {QStringLiteral("klasorler"), QJsonArray{klasorGirisi(var), klasorGirisi(yok)}}}},
           {kendi, QJsonObject{{QStringLiteral("ad"), QStringLiteral("Cemre")},
                               {QStringLiteral("katman"), 0},
                               {QStringLiteral("kullaniciId"), hesap},
                               {QStringLiteral("klasorler"), QJsonArray{klasorGirisi(kendininki)}}}},
           {aile, QJsonObject{{QStringLiteral("ad"), QStringLiteral("Veli")},
                              {QStringLiteral("katman"), 1},
                              {QStringLiteral("kullaniciId"), QStringLiteral("baska-hesap")},
                              {QStringLiteral("klasorler"), QJsonArray{klasorGirisi(aileninki)}}}}}},
      {QStringLiteral("zamanlama"), QJsonObject{{QStringLiteral("wifi"), QStringLiteral("saatlik")},
                                                {QStringLiteral("mobil"), QStringLiteral("gundeBir")},
                                                {QStringLiteral("wifiSaat"), 120},
                                                {QStringLiteral("mobilSaat"), 180}}}};
  ASSERT_TRUE(a.istemci->eslesmeAyarYedekle(yedek));
  test::tamamla(a.istemci->cihazlarimSorgu()); // the server has handled the frames before it

  // ---- C, fresh: the root view shows the setup, opened on the account page.
  c.etkin();
  test::tamamla(c.istemci->baslat());
  auto kok = std::make_unique<KaviloUygulamasi>();
  kok->resize(1000, 760);
  kok->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(kok.get()));
  auto *kurulum = kok->findChild<KurulumEkrani *>();
  ASSERT_NE(kurulum, nullptr);
  ASSERT_EQ(kurulum->sayfa(), KurulumEkrani::kHesapSayfasi);
  QWidget *sayfa = kurulum->sayfaWidget(KurulumEkrani::kHesapSayfasi);
  const auto alan = [&](const char *ad) { return sayfa->findChild<QLineEdit *>(QString::fromLatin1(ad)); };
  ASSERT_NE(alan("kurulum_hesap_kullanici_adi"), nullptr);
  QTest::keyClicks(alan("kurulum_hesap_kullanici_adi"), QStringLiteral("ali"));
  QTest::keyClicks(alan("kurulum_hesap_sifre"), kSifre);
  QTest::mouseClick(sayfa->findChild<QWidget *>(QStringLiteral("kurulum_hesap_ileri")), Qt::LeftButton);
  // A is on the account: C adds itself as a new device named "Cemre".
  CihazSecimDialog *secim = nullptr;
  ASSERT_TRUE(test::bekleKadar(
      [&] { return (secim = kurulum->findChild<CihazSecimDialog *>("cihaz_secim_dialogu")) && secim->isVisible(); },
      20000));
  QTest::mouseClick(secim->findChild<QPushButton *>("kurulum_yeni_cihaz_ekle"), Qt::LeftButton);
  ZorunluDialog *adDialogu = nullptr;
  ASSERT_TRUE(test::bekleKadar(
      [&] { return (adDialogu = kurulum->findChild<ZorunluDialog *>("cihaz_adi_dialogu")) && adDialogu->isVisible(); },
      20000));
  adDialogu->findChild<QLineEdit *>("cihaz_adi_alani")->setText(QStringLiteral("Cemre"));
  QTest::mouseClick(adDialogu->findChild<QPushButton *>("cihaz_adi_kaydet"), Qt::LeftButton);
  ASSERT_TRUE(test::bekleKadar([&] { return kurulum->sayfa() == KurulumEkrani::kKilitSayfasi; }, 30000));
  // What the sign-in leaves: a restore to do, of own devices only (a new device).
  EXPECT_TRUE(EslesmeAyarYedekServisi::geriYuklemeGerekli());
  EXPECT_TRUE(EslesmeAyarYedekServisi::sadeceKendi());
  EXPECT_EQ(c.depo->mantiksal(QStringLiteral("eslesme_geri_yukleme_gerekli")), true);
  ASSERT_EQ(c.ayarlar->cihazId(), kendi);

  // ---- The wizard's finish hands over to the root view.
  test::tamamla(c.depo->mantiksalYaz(QStringLiteral("kurulum_tamam"), true));
  kok->kurulumSonrasiBaslat(false);
  GeriYuklemeKlasorDialogu *dialog = nullptr;
  ASSERT_TRUE(test::bekleKadar(
      [&] {
        dialog = kok->window()->findChild<GeriYuklemeKlasorDialogu *>();
        return dialog && dialog->isVisible();
      },
      40000))
      << "the folders dialog never showed";
  QStringList satirlar;
  for (const QCheckBox *k : dialog->kutular())
    satirlar << k->text();
  EXPECT_EQ(satirlar, (QStringList{var, yok}));
  QStringList altlar;
  for (const QLabel *l : dialog->findChildren<QLabel *>(QStringLiteral("altMetin")))
    altlar << l->text();
  ASSERT_EQ(altlar.size(), 2) << altlar.join(u'|').toStdString();
  EXPECT_TRUE(altlar[0].startsWith(QStringLiteral("→ Dizüstü"))) << altlar[0].toStdString();
  EXPECT_EQ(altlar[1], QStringLiteral("→ Dizüstü"));
  dialog->findChild<QPushButton *>(QStringLiteral("olustur"))->click();

  // Both folders are watched, the missing one made; the laptop waits to pair again, the
  // family device was never taken; the restore is done.
  std::vector<Klasor> izlenen;
  ASSERT_TRUE(test::bekleKadar(
      [&] {
        izlenen = test::tamamla(c.db->klasorler().tumKlasorler());
        return izlenen.size() >= 2;
      },
      20000));
  QStringList yollar;
  for (const Klasor &k : izlenen)
    yollar << k.yol;
  yollar.sort();
  EXPECT_EQ(yollar, (QStringList{var, yok}));
  EXPECT_TRUE(QFileInfo(yok).isDir());
  EXPECT_FALSE(QFileInfo::exists(aileninki));
  EXPECT_FALSE(QFileInfo::exists(kendininki));
  EXPECT_EQ(EslesmeAyarYedekServisi::ornek().bekleyenler().keys(), QStringList{laptop});
  EXPECT_FALSE(EslesmeAyarYedekServisi::geriYuklemeGerekli());
  EXPECT_EQ(c.depo->mantiksal(QStringLiteral("eslesme_geri_yukleme_gerekli")), false);
}
