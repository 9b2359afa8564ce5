// The home's conversation card over the conversations start-up installs, on a real
// database: which conversations the strip shows and in what order (groups, then peers by
// their newest record, then the founding card; a broken pairing without records left
// out), the downloaded count and size over the direct items received (outgoing, deleted
// and group records not counted) as records arrive, a strip card opening its
// conversation and the title the shell's page; with the real conversation service, the
// unread badge counting up with a new record and down with the read mark. The summaries'
// watches end with their last handle.

#include "ekranlar/iletisim/iletisim_ozet_verisi.h"

#include "ekranlar/anasayfa/anasayfa_kapaklari.h"
#include "ekranlar/anasayfa_test_yardim.h"
#include "ekranlar/iletisim/iletisim_bandi.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "servisler/cihaz_son_acilma.h"
#include "servisler/iletisim/iletisim_ortami.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "widgets/bicimleyiciler.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using kavilo::test::bekleKadar;
using kavilo::test::olaylariIsle;
using kavilo::test::tamamla;

namespace {

// The installed conversations for one test, taken away at its end.
struct KartKurulumu {
  EkranIletisimArayuzu arayuz;
  explicit KartKurulumu(TercihDeposu &depo) {
    IletisimArayuzu::kur(&arayuz);
    CihazSonAcilma::testIcinSifirla();
    CihazSonAcilma::depoAyarla(&depo);
  }
  ~KartKurulumu() {
    IletisimArayuzu::kur(nullptr);
    CihazSonAcilma::depoAyarla(nullptr);
    CihazSonAcilma::testIcinSifirla();
  }
};

void kartCihazi(Veritabani &vt, const QString &id, const QString &ad, bool koptu = false) {
  CihazlarCompanion c = CihazlarCompanion::insert(id, ad);
  c.guvenToken = QStringLiteral("t-") + id;
  c.katman = 2;
  c.eslesmeKoptu = koptu;
  tamamla(vt.cihazlar().cihazKaydet(c));
}

void kartKaydi(Veritabani &vt, const QString &id, const QString &es, const QString &yon, const QString &durum,
               qint64 ms, qint64 boyut, const QString &kume = {}) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
  auto k = IletisimKayitlariCompanion::insert(id, es, yon, QStringLiteral("g_") + id, QStringLiteral("oge"), durum, t,
                                              t);
  k.dosyaAdi = id + QStringLiteral(".jpg");
  k.boyut = boyut;
  k.kumeId = kume;
  tamamla(vt.iletisim().iletisimKaydet(k));
}

QStringList kartAnahtarlari(const IletisimBandi *b) {
  QStringList l;
  for (const BantKarti &k : b->kartlar())
    l << k.anahtar;
  return l;
}

int kartOkunmamis(const IletisimBandi *b, const QString &anahtar) {
  for (const BantKarti &k : b->kartlar())
    if (k.anahtar == anahtar)
      return k.okunmamis;
  return -1;
}

QPoint kartOrtasi(int i) {
  return {i * (IletisimBandi::kKartGenislik + IletisimBandi::kAra) + IletisimBandi::kKartGenislik / 2,
          IletisimBandi::kKartYukseklik / 2};
}

} // namespace

TEST(IletisimKarti, SohbetlerSiraOzetVeAcilis) {
  test::AnasayfaOrtami o;
  KartKurulumu kurulum(o.depo);
  const qint64 t0 = 1'740'000'000'000;
  kartCihazi(o.vt, QStringLiteral("P1"), QStringLiteral("Masa"));
  kartCihazi(o.vt, QStringLiteral("P2"), QStringLiteral("Zeynep"));
  kartCihazi(o.vt, QStringLiteral("KIRIK"), QStringLiteral("Kırık"), true);
  auto grup = GruplarCompanion::insert(QStringLiteral("k1"), QStringLiteral("Aile"), QStringLiteral("aile"),
                                    QStringLiteral("P1"), QDateTime::fromMSecsSinceEpoch(t0),
                                    QDateTime::fromMSecsSinceEpoch(t0));
  grup.durum = QStringLiteral("aktif");
  tamamla(o.vt.iletisim().grupKaydet(grup));
  kartKaydi(o.vt, QStringLiteral("p1a"), QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("indirildi"),
            t0 + 1000, 1000);
  kartKaydi(o.vt, QStringLiteral("p2a"), QStringLiteral("P2"), QStringLiteral("gelen"), QStringLiteral("indirildi"),
            t0 + 2000, 2000);
  kartKaydi(o.vt, QStringLiteral("p2b"), QStringLiteral("P2"), QStringLiteral("giden"), QStringLiteral("indirildi"),
            t0 + 2500, 5000);
  kartKaydi(o.vt, QStringLiteral("p2c"), QStringLiteral("P2"), QStringLiteral("gelen"), QStringLiteral("silindi"),
            t0 + 2600, 7000);
  kartKaydi(o.vt, QStringLiteral("x1"), QStringLiteral("XYZ123456789"), QStringLiteral("gelen"),
            QStringLiteral("bekliyor"), t0 + 3000, 300);
  kartKaydi(o.vt, QStringLiteral("k1a"), QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("indirildi"),
            t0 + 3500, 9000, QStringLiteral("k1"));

  int sayfaAcildi = 0;
  AnasayfaBaglantilari b;
  b.iletisimSayfasiniAc = [&] { ++sayfaAcildi; };
  AnasayfaEkrani e(o.vt, nullptr, b);
  e.resize(420, 900);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.gorunenKimlikler().value(0) == u"gelenler"; }));
  auto *kart = e.findChild<GelenlerKarti *>();
  ASSERT_NE(kart, nullptr);
  auto *bant = kart->findChild<IletisimBandi *>();
  ASSERT_NE(bant, nullptr);
  const QStringList sira{"grb_k1", "ilb_XYZ123456789", "ilb_P2", "ilb_P1", "grup_kur"};
  ASSERT_TRUE(bekleKadar([&] { return kartAnahtarlari(bant) == sira; })) << kartAnahtarlari(bant).join(u' ').toStdString();
  // Received and downloaded, direct only: p1a and p2a.
  ASSERT_TRUE(bekleKadar([&] { return kart->sayi() == 2; }));
  EXPECT_EQ(kart->boyut(), 3000);
  EXPECT_EQ(kart->ozetMetni(), adetFormatla(2) + QStringLiteral(" · ") + boyutFormatla(3000));
  EXPECT_EQ(bant->kartlar()[2].es->ad, "Zeynep");
  EXPECT_EQ(bant->kartlar()[1].es->ad, "XYZ12345");

  // A new record: P1 moves to the front of the peers and the sums grow.
  kartKaydi(o.vt, QStringLiteral("p1b"), QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("indirildi"),
            t0 + 4000, 500);
  const QStringList yeniSira{"grb_k1", "ilb_P1", "ilb_XYZ123456789", "ilb_P2", "grup_kur"};
  ASSERT_TRUE(bekleKadar([&] { return kartAnahtarlari(bant) == yeniSira && kart->sayi() == 3; }));
  EXPECT_EQ(kart->boyut(), 3500);

  // A tap on a peer's card opens its conversation, not the shell's page.
  ASSERT_TRUE(bant->isVisible());
  ASSERT_EQ(bant->kartAt(kartOrtasi(3)), 3) << bant->width();
  QTest::mouseClick(bant, Qt::LeftButton, {}, kartOrtasi(3));
  ASSERT_TRUE(bekleKadar([&] { return !o.itilenler.empty(); }));
  auto *ekran = qobject_cast<IletisimEkrani *>(o.itilenler.back().data());
  ASSERT_NE(ekran, nullptr);
  EXPECT_EQ(ekran->es(), "P2");
  EXPECT_TRUE(ekran->kumeId().isEmpty());
  // The group's card opens the group's conversation.
  QTest::mouseClick(bant, Qt::LeftButton, {}, kartOrtasi(0));
  ASSERT_TRUE(bekleKadar([&] { return o.itilenler.size() == 2; }));
  ekran = qobject_cast<IletisimEkrani *>(o.itilenler.back().data());
  ASSERT_NE(ekran, nullptr);
  EXPECT_EQ(ekran->kumeId(), "k1");
  EXPECT_EQ(sayfaAcildi, 0);
  // The title row opens the shell's conversations page.
  const QRect g = bant->geometry();
  const QPoint baslik = g.top() > kart->height() / 2 ? QPoint(40, g.top() - 20) : QPoint(40, g.bottom() + 20);
  QTest::mouseClick(kart, Qt::LeftButton, {}, baslik);
  EXPECT_EQ(sayfaAcildi, 1);
  EXPECT_EQ(o.itilenler.size(), 2u);
}

TEST(IletisimKarti, OkunmamisYeniKayitlaArtarIsaretleIner) {
  test::AnasayfaOrtami o;
  KartKurulumu kurulum(o.depo);
  QHash<QString, test::BellekIletisimYolu *> ag;
  test::IletisimCihazi a{QStringLiteral("A"), &ag};
  a.esle(QStringLiteral("B"));
  tamamla(a.servis.baslat());
  IletisimServisi::ornekAyarla(&a.servis);
  {
    AnasayfaEkrani e(a.db, nullptr, {});
    e.resize(420, 900);
    e.show();
    IletisimBandi *bant = nullptr;
    ASSERT_TRUE(bekleKadar([&] {
      bant = e.findChild<IletisimBandi *>();
      return bant && kartOkunmamis(bant, QStringLiteral("ilb_B")) == 0;
    }));
    o.sahte.ilerlet(1000);
    a.kayit(QStringLiteral("r1"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
    EXPECT_TRUE(bekleKadar([&] { return kartOkunmamis(bant, QStringLiteral("ilb_B")) == 1; }));
    o.sahte.ilerlet(1000);
    tamamla(a.servis.okunduIsaretle(QStringLiteral("B")));
    EXPECT_TRUE(bekleKadar([&] { return kartOkunmamis(bant, QStringLiteral("ilb_B")) == 0; }));
  }
  IletisimServisi::ornekAyarla(nullptr);
}

TEST(IletisimKarti, OzetIzlemeleriSonTutamaklaBiter) {
  test::GeciciEv ev;
  Veritabani vt(ev.yol() + QStringLiteral("/ozet.sqlite"));
  kartCihazi(vt, QStringLiteral("P1"), QStringLiteral("Masa"));
  kartKaydi(vt, QStringLiteral("r1"), QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("indirildi"),
            1'740'000'000'000, 700);
  QObject baglam;
  std::vector<std::vector<IletisimOzeti>> gelenler;
  Abonelik a = IletisimOzetVerisi::dinle(vt, &baglam, [&](const std::vector<IletisimOzeti> &l) { gelenler.push_back(l); });
  ASSERT_TRUE(bekleKadar([&] { return !gelenler.empty(); }));
  // One delivery once all three watches have answered, already whole.
  olaylariIsle(100);
  ASSERT_EQ(gelenler.size(), 1u);
  ASSERT_EQ(gelenler[0].size(), 1u);
  EXPECT_EQ(gelenler[0][0].es.cihazId, "P1");
  EXPECT_EQ(gelenler[0][0].gelenIndirilenBoyut, 700);
  EXPECT_EQ(baglam.findChildren<IletisimOzetVerisi *>().size(), 1);
  a.birak();
  // Taken away later (a listener may let go while being called): at the next deferred
  // deletes, which the test's own event turns leave for the main loop.
  EXPECT_TRUE(bekleKadar([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return baglam.findChildren<IletisimOzetVerisi *>().empty();
  }));
  kartKaydi(vt, QStringLiteral("r2"), QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("indirildi"),
            1'740'000'001'000, 100);
  olaylariIsle(100);
  EXPECT_EQ(gelenler.size(), 1u);
}
