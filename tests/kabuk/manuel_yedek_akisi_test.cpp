// The manual backup flow with a family device, against a real peer sync server on the
// second address of the test's block; this device's LAN service runs on the first and
// marks the peer online. The confirmation dialog is answered by a scripted click and
// saved as a picture for a person to look at (the Xvfb run of ManuelYedekGoruntuleri.*
// draws it again with xcb).
#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/manuel_yedek_onay_dialogu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/cihaz_yedek_sirasi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/yedek/manuel_yedekleme_akisi.h"
#include "tema/tema_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QString kBu, kEs, kHedef;
void adresBlogu(int taban) {
  kBu = QStringLiteral("127.0.0.%1").arg(taban + 0);
  kEs = QStringLiteral("127.0.0.%1").arg(taban + 1);
  kHedef = QStringLiteral("127.0.0.%1").arg(taban + 3);
}

const QString kToken = QString(64, u'6');
const QString kEsId = QStringLiteral("es");
const QDateTime kTarih(QDate(2022, 7, 1), QTime(9, 0));

void yaz(const QString &yol, const QByteArray &b) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}

// A family device "es" offering its folder for backup, this device backing it up into
// the pairing root, and a local folder that goes to "es" automatically on Wi-Fi only.
struct Sahne {
  GeciciEv ev;
  AgOrtami ag;
  AdresKapsami adres{kBu};
  Veritabani db;
  Veritabani esDb{ev.yol() + QStringLiteral("/es.sqlite")};
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarServisi{depo};
  std::unique_ptr<LanSenkronSunucusu> es;
  std::unique_ptr<LanAgServisi> lan;
  QString esKlasor, yerelKlasor, kok;
  int sunulan = 0; // files the peer served
  QWidget pencere;
  QPointer<QWidget> ekran = new QWidget(&pencere);

  Sahne() {
    tamamla(AppL10n::baslat(depo));
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
    ayarlar = &ayarServisi;
    UzakLanErisimDurumu::testIcinSifirla();
    AktarimPaneli::olaylar().ayarla({});
    manuelYedekArayuzunuKur();
    ag.okuyucu->degistir({BaglantiTuru::wifi});
    kok = ev.yol() + QStringLiteral("/kok");
    EXPECT_TRUE(tamamla(ayarServisi.eslesmeKlasoruAyarla(kok)));

    // The peer: its folder, this device as family with the folder shared.
    esKlasor = ev.yol() + QStringLiteral("/es-Resimler");
    QDir().mkpath(esKlasor);
    auto k = KlasorlerCompanion::insert(esKlasor);
    k.aktif = true;
    tamamla(esDb.klasorler().klasorEkle(k));
    auto c = CihazlarCompanion::insert(QStringLiteral("bu"), QStringLiteral("bu"));
    c.katman = 1;
    c.guvenToken = kToken;
    tamamla(esDb.cihazlar().cihazKaydet(c));
    SenkronAyarlariServisi esAyar(esDb);
    tamamla(esAyar.klasorAyariniKaydet(QStringLiteral("bu"), klasorId(esDb, esKlasor),
                                       {SenkronTuru::ciftYonlu, IzinTuru::tumu, false, false}));
    LanSunucuKancalari h;
    h.gidenBasladi = [this](const LanSunucuKancalari::Giden &g) {
      if (!g.bilgi)
        ++sunulan;
    };
    {
      AdresKapsami a(kEs);
      es = std::make_unique<LanSenkronSunucusu>(esDb, std::make_shared<GuvenTokenKumesi>(QStringList{kToken}), nullptr, h);
      EXPECT_TRUE(tamamla(es->baslat()));
    }

    // This device: the peer as family, a two-way automatic Wi-Fi-only folder with it.
    auto d = CihazlarCompanion::insert(kEsId, QStringLiteral("Ayşe'nin Bilgisayarı"));
    d.katman = 1;
    d.guvenToken = kToken;
    d.sonIp = kEs;
    tamamla(db.cihazlar().cihazKaydet(d));
    yerelKlasor = ev.yol() + QStringLiteral("/Belgelerim");
    auto y = KlasorlerCompanion::insert(yerelKlasor);
    y.aktif = true;
    tamamla(db.klasorler().klasorEkle(y));
    SenkronAyarlariServisi ayar(db);
    tamamla(ayar.klasorAyariniKaydet(kEsId, klasorId(db, yerelKlasor),
                                     {SenkronTuru::ciftYonlu, IzinTuru::tumu, true, true}));
    for (const char *ad : {"not.txt", "liste.txt"}) {
      const QString yol = yerelKlasor + u'/' + QLatin1StringView(ad);
      yaz(yol, "yerel");
      auto o = OgelerCompanion::insert(OgeSorgulari::yerelUuidAdayi(yol, 0), yerelKlasor, QLatin1StringView(ad),
                                       QStringLiteral("belge"), kTarih, kTarih);
      o.cihazId = QString();
      o.goreliYol = QLatin1StringView(ad);
      o.boyut = 5;
      tamamla(db.ogeler().ogeKaydet(o));
    }

    LanKesifServisi::Ayarlar ka;
    ka.adres = QHostAddress(kBu);
    ka.hedefler = {QHostAddress(kHedef)};
    lan = std::make_unique<LanAgServisi>(ka);
    LanAgBaglantilari b;
    b.kuyrukKancalari = false;
    tamamla(lan->baslat(QStringLiteral("bu"), QStringLiteral("bu"), db, &ayarServisi, b));
    olaylariIsle(200);
    LanAgServisi::manuelCevrimiciIsaretle(kEsId);
    EXPECT_TRUE(LanAgServisi::cihazLanUzerindeMi(kEsId));

    pencere.resize(640, 480);
    ekran->setGeometry(pencere.rect());
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  ~Sahne() {
    manuelYedekArayuzuAyarla({});
    ayarlar = nullptr;
    UzakLanErisimDurumu::testIcinSifirla();
  }

  static qint64 klasorId(Veritabani &v, const QString &yol) {
    for (const Klasor &k : tamamla(v.klasorler().aktifKlasorler()))
      if (k.yol == yol)
        return k.id;
    return 0;
  }

  // New items of the peer, each with a file.
  void esOgeleri(const QStringList &adlar) {
    for (const QString &ad : adlar) {
      const QString yol = esKlasor + u'/' + ad;
      yaz(yol, ad.toUtf8());
      auto c = OgelerCompanion::insert(OgeSorgulari::yerelUuidAdayi(yol, 0), esKlasor, ad, QStringLiteral("resim"),
                                       kTarih, kTarih);
      c.cihazId = QString();
      c.goreliYol = ad;
      c.boyut = ad.toUtf8().size();
      tamamla(esDb.ogeler().ogeKaydet(c));
    }
  }

  Cihaz cihaz() { return *tamamla(db.cihazlar().cihazGetir(kEsId)); }

  // File names under the pairing root (the hidden device file aside).
  QStringList alinanlar() const {
    QStringList l;
    QDirIterator it(kok, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      l << it.fileName();
    }
    l.sort();
    return l;
  }

  QStringList olaylar() const {
    QStringList l;
    for (const AktarimOlayi &o : AktarimPaneli::olaylar().deger())
      l << o.metin;
    return l;
  }

  // Starts the flow over the screen and waits for its dialog (null when none came).
  ManuelYedekOnayDialogu *dialogluBaslat(bool &bitti) {
    bitti = false;
    AktarimPaneli::olaylar().ayarla({});
    arkaPlandaBaslat(
        [](Cihaz c, QPointer<QObject> e, Veritabani *v, bool *b) -> QCoro::Task<void> {
          co_await manuelYedeklemeAkisi(c, e, *v);
          *b = true;
        }(cihaz(), ekran.data(), &db, &bitti),
        QStringLiteral("test"));
    ManuelYedekOnayDialogu *d = nullptr;
    bekleKadar(
        [&] {
          d = ekran ? ekran->findChild<ManuelYedekOnayDialogu *>() : nullptr;
          return (d && d->isVisible()) || bitti;
        },
        20000);
    return bitti ? nullptr : d;
  }
};

QString etiket(QDialog *d, const char *ad) {
  auto *l = d->findChild<QLabel *>(QString::fromLatin1(ad));
  return l ? l->text() : QString();
}

void resimKaydet(QDialog *d, const QString &ad) {
  const QImage resim = d->grab().toImage();
  ASSERT_FALSE(resim.isNull());
  const QString dosya = QDir(ciktiKlasoru())
                            .filePath(QStringLiteral("manuel_yedek_onayi_%1_%2.png").arg(ad, QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

} // namespace

// On Wi-Fi, then on mobile data: the dialog promises what the run then does.
TEST(ManuelYedekGoruntuleri, OnayPenceresiSayilariCalismayaEsit) {
  adresBlogu(220);
  Sahne s;
  struct Durum {
    const char *ad;
    bool wifi;
    QStringList yeniler; // the peer's new items before the flow
    qint64 gonderilecek; // the local Wi-Fi-only folder counts only on Wi-Fi
  };
  const Durum durumlar[] = {
      {"wifi", true, {"a.jpg", "b.jpg", "c.jpg"}, 2},
      {"mobil", false, {"d.jpg", "e.jpg"}, 0},
  };
  QStringList beklenen;
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    s.ag.okuyucu->degistir({d.wifi ? BaglantiTuru::wifi : BaglantiTuru::mobil});
    s.esOgeleri(d.yeniler);
    bool bitti = false;
    ManuelYedekOnayDialogu *dlg = s.dialogluBaslat(bitti);
    ASSERT_TRUE(dlg) << s.olaylar().join(" | ").toStdString();
    const qint64 alinacak = qint64(d.yeniler.size());
    EXPECT_EQ(etiket(dlg, "mya_baslik"), AppL10n::t("mya_baslik", {{"ad", "Ayşe'nin Bilgisayarı"}}));
    EXPECT_EQ(etiket(dlg, "mya_alinacak"), AppL10n::t("mya_alinacak", {{"n", QString::number(alinacak)}}));
    EXPECT_EQ(etiket(dlg, "mya_gonderilecek"), AppL10n::t("mya_gonderilecek", {{"n", QString::number(d.gonderilecek)}}));
    EXPECT_EQ(dlg->mobilUyari() != nullptr, !d.wifi);
    if (dlg->mobilUyari()) {
      EXPECT_EQ(dlg->mobilUyari()->text(), AppL10n::t("mya_mobil_uyari"));
    }
    resimKaydet(dlg, QString::fromLatin1(d.ad));
    EXPECT_EQ(s.sunulan, 0) << "nothing moves before the answer";
    QTest::mouseClick(dlg->yedekleDugmesi(), Qt::LeftButton);
    ASSERT_TRUE(bekleKadar([&] { return bitti; }, 30000));
    for (const QString &a : d.yeniler)
      beklenen << a;
    beklenen.sort();
    EXPECT_EQ(s.alinanlar(), beklenen);
    EXPECT_EQ(s.sunulan, alinacak);
    QString sonuc = AppL10n::t("mya_sonuc", {{"n", QString::number(alinacak)}});
    if (d.gonderilecek > 0)
      sonuc += AppL10n::t("mya_sonuc_gonderme", {{"n", QString::number(d.gonderilecek)}});
    EXPECT_EQ(s.olaylar(), QStringList{sonuc});
    s.sunulan = 0;
  }
}

TEST(ManuelYedekAkisi, KisaYollarIptalEkranKapanirVeSiraBekler) {
  adresBlogu(225);
  Sahne s;
  const auto calis = [&](Cihaz c, bool sessiz = false) {
    AktarimPaneli::olaylar().ayarla({});
    tamamla(manuelYedeklemeAkisi(c, s.ekran.data(), s.db, sessiz), 30000);
    return s.olaylar();
  };
  // A broken pairing, no pairing folder: said, nothing asked of the peer.
  Cihaz kopuk = s.cihaz();
  kopuk.eslesmeKoptu = true;
  EXPECT_EQ(calis(kopuk), QStringList{AppL10n::t("mya_eslesme_kaldirildi", {{"ad", kopuk.ad}})});
  // Nothing to receive: the local Wi-Fi-only folder still goes to the peer... on mobile
  // data it does not, and everything is up to date (silent with sessizBossa).
  s.ag.okuyucu->degistir({BaglantiTuru::mobil});
  EXPECT_EQ(calis(s.cihaz()), QStringList{AppL10n::t("mya_guncel")});
  EXPECT_EQ(calis(s.cihaz(), true), QStringList{});
  s.ag.okuyucu->degistir({BaglantiTuru::wifi});
  // Off the LAN: unreachable (the internet road does not exist here).
  LanAgServisi::manuelCevrimdisiIsaretle(kEsId);
  EXPECT_EQ(calis(s.cihaz()), QStringList{AppL10n::t("mya_ulasilamadi")});
  LanAgServisi::manuelCevrimiciIsaretle(kEsId);
  EXPECT_EQ(s.sunulan, 0);

  // Cancelled: nothing runs.
  s.esOgeleri({QStringLiteral("f.jpg")});
  bool bitti = false;
  ManuelYedekOnayDialogu *dlg = s.dialogluBaslat(bitti);
  ASSERT_TRUE(dlg);
  QTest::mouseClick(dlg->iptalDugmesi(), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  EXPECT_TRUE(s.alinanlar().isEmpty());
  EXPECT_TRUE(s.olaylar().isEmpty());

  // The calling screen closes while the dialog is open: a silent end.
  dlg = s.dialogluBaslat(bitti);
  ASSERT_TRUE(dlg);
  delete s.ekran.data();
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  EXPECT_TRUE(s.alinanlar().isEmpty());
  EXPECT_TRUE(s.olaylar().isEmpty());
  EXPECT_EQ(s.sunulan, 0);

  // A backup of the device already running (the queue's): the direct run waits for its
  // turn, then runs.
  s.ekran = new QWidget(&s.pencere);
  s.ekran->show();
  std::optional<CihazYedekSirasi::Sira> sira = tamamla(CihazYedekSirasi::al(kEsId));
  dlg = s.dialogluBaslat(bitti);
  ASSERT_TRUE(dlg);
  QTest::mouseClick(dlg->yedekleDugmesi(), Qt::LeftButton);
  olaylariIsle(1000);
  EXPECT_FALSE(bitti);
  EXPECT_EQ(s.sunulan, 0);
  sira.reset();
  ASSERT_TRUE(bekleKadar([&] { return bitti; }, 30000));
  EXPECT_EQ(s.alinanlar(), QStringList{QStringLiteral("f.jpg")});
  EXPECT_FALSE(CihazYedekSirasi::tutuluyorMu(kEsId));

  // An own device is queued, with the started event unless silent.
  Cihaz kendi = s.cihaz();
  kendi.katman = 0;
  EXPECT_EQ(calis(kendi), QStringList{AppL10n::t("mya_basladi", {{"ad", kendi.ad}})});
  EXPECT_EQ(calis(kendi, true), QStringList{});
  // No pairing folder.
  ASSERT_TRUE(tamamla(s.ayarServisi.eslesmeKlasoruAyarla(QString())));
  EXPECT_EQ(calis(s.cihaz()), QStringList{AppL10n::t("mya_klasor_sec")});
}

TEST(CihazYedekSirasi, SirayiGelisSirasinaVerir) {
  std::vector<int> sira;
  std::optional<CihazYedekSirasi::Sira> ilk = tamamla(CihazYedekSirasi::al(QStringLiteral("x")));
  EXPECT_TRUE(CihazYedekSirasi::tutuluyorMu(QStringLiteral("x")));
  std::optional<CihazYedekSirasi::Sira> baska = tamamla(CihazYedekSirasi::al(QStringLiteral("y")));
  for (int i = 1; i <= 2; ++i)
    arkaPlandaBaslat(
        [](int n, std::vector<int> *l) -> QCoro::Task<void> {
          CihazYedekSirasi::Sira s = co_await CihazYedekSirasi::al(QStringLiteral("x"));
          l->push_back(n);
          co_await bekle(0);
        }(i, &sira),
        QStringLiteral("test"));
  olaylariIsle(50);
  EXPECT_TRUE(sira.empty()) << "another device's turn does not hold this one";
  ilk.reset();
  ASSERT_TRUE(bekleKadar([&] { return sira.size() == 2; }));
  EXPECT_EQ(sira, (std::vector<int>{1, 2}));
  ASSERT_TRUE(bekleKadar([] { return !CihazYedekSirasi::tutuluyorMu(QStringLiteral("x")); }));
  baska.reset();
  EXPECT_FALSE(CihazYedekSirasi::tutuluyorMu(QStringLiteral("y")));
}
