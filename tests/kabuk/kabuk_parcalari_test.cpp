// The rail's width rule and list, and the transfer panel's rule and event list.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/sol_menu_rail.h"
#include "l10n/app_l10n.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

const QDateTime kT0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

IletisimKaydi kayit(QString kume, QString yon, QString tur, QString grupId, int dakika, QString durum = "tamam") {
  IletisimKaydi k;
  k.id = QString::number(qHash(kume + yon + tur + grupId + QString::number(dakika) + durum));
  k.kumeId = std::move(kume);
  k.yon = std::move(yon);
  k.tur = std::move(tur);
  k.grupId = std::move(grupId);
  k.durum = std::move(durum);
  k.zaman = kT0.addSecs(60 * dakika);
  return k;
}

Grup grup(QString id, QString ad) {
  Grup g;
  g.kumeId = std::move(id);
  g.ad = std::move(ad);
  g.simge = QStringLiteral("★");
  return g;
}

} // namespace

TEST(SolMenuRail, GenislikKurali) {
  const std::pair<qreal, qreal> durumlar[] = {{400, 172}, {600, 204}, {1000, 240}, {0, 172}};
  for (auto [pencere, beklenen] : durumlar)
    EXPECT_DOUBLE_EQ(SolMenuRail::genislikHesapla(pencere), beklenen) << pencere;
}

TEST(SolMenuRail, GrupSayilariSiralamaVeArama) {
  std::vector<IletisimKaydi> k;
  // Group A: five items sent in one batch count once; five received count five; deleted
  // records count neither as items nor as unread.
  for (int i = 0; i < 5; ++i)
    k.push_back(kayit("A", "giden", "oge", "toplu1", i));
  for (int i = 0; i < 5; ++i)
    k.push_back(kayit("A", "gelen", "oge", "", 10 + i));
  k.push_back(kayit("A", "gelen", "oge", "", 20, "silindi"));
  // Group B: one older text message.
  k.push_back(kayit("B", "gelen", "metin", "", -100));
  const std::vector<Grup> gruplar = {grup("C", "Işıklı İstanbul"), grup("B", "Bahçe"), grup("A", "Aile")};
  std::vector<GrupUyesi> uyeler(3);
  uyeler[0].kumeId = uyeler[1].kumeId = uyeler[2].kumeId = "A";
  uyeler[0].durum = uyeler[1].durum = "aktif";
  uyeler[2].durum = "ayrildi";
  RailKisi kisi;
  kisi.cihazId = "d1";
  kisi.ad = "Tablet";
  kisi.kullaniciAdi = "Ayse";
  kisi.sonZaman = kT0.addSecs(60 * 5);

  // Read mark after minute 12 of group A: the records of minutes 13 and 14 are unread.
  const auto okundu = [](const QString &id) {
    return id == "A" ? kT0.addSecs(60 * 12).toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
  };
  const auto l = detail::railGirdileri(gruplar, uyeler, k, {kisi}, okundu, {});
  ASSERT_EQ(l.size(), 4u);
  // Newest first; the group without any record last.
  EXPECT_EQ(l[0].grup->kumeId, "A");
  EXPECT_EQ(l[1].kisi->cihazId, "d1");
  EXPECT_EQ(l[2].grup->kumeId, "B");
  EXPECT_EQ(l[3].grup->kumeId, "C");
  EXPECT_FALSE(l[3].sonZaman.has_value());
  EXPECT_EQ(l[0].ogeler, 6);
  EXPECT_EQ(l[0].okunmamis, 2);
  EXPECT_EQ(l[0].uyeler, 2);
  // Before the read marks are loaded nothing is unread.
  EXPECT_EQ(detail::railGirdileri(gruplar, uyeler, k, {}, {}, {})[0].okunmamis, 0);

  struct Arama {
    QString sorgu;
    QStringList beklenen;
  };
  // Typed text and names through the one search rule: I, İ, ı and i match each other.
  const Arama aramalar[] = {{"  AILE ", {"A"}}, {"ail", {"A"}},      {"ayse", {"d1"}},           {"TAB", {"d1"}},
                            {"zzz", {}},        {"istanbul", {"C"}}, {"IŞIKLI", {"C"}},          {"ışıklı", {"C"}},
                            {"BAHÇE", {"B"}},   {"bahce", {}},       {"", {"A", "d1", "B", "C"}}};
  for (const auto &a : aramalar) {
    QStringList bulunan;
    for (const auto &g : detail::railGirdileri(gruplar, uyeler, k, {kisi}, okundu, a.sorgu))
      bulunan << (g.grup ? g.grup->kumeId : g.kisi->cihazId);
    EXPECT_EQ(bulunan, a.beklenen) << a.sorgu.toStdString();
  }
}

TEST(SolMenuRail, AlcakYukseklikteTumuKayarAramaKapanincaTemizlenir) {
  SolMenuRail r(3, nullptr, {});
  for (auto [yukseklik, sarili] : {std::pair{640, false}, {639, true}, {900, false}}) {
    r.resize(220, yukseklik);
    r.show();
    test::olaylariIsle();
    EXPECT_EQ(r.sarili(), sarili) << yukseklik;
  }
  Cihaz a, b;
  a.cihazId = "a";
  a.ad = "Masaüstü";
  b.cihazId = "b";
  b.ad = "Telefon";
  b.eslesmeKoptu = true;
  r.kaynaklariAyarla({}, {}, {}, {a, b});
  EXPECT_EQ(r.girdiler().size(), 2u);
  r.aramayiAc(true);
  r.aramaMetniAyarla("TELE");
  ASSERT_EQ(r.girdiler().size(), 1u);
  EXPECT_EQ(r.girdiler()[0].kisi->cihazId, "b");
  r.aramayiAc(false);
  EXPECT_EQ(r.aramaMetni(), "");
  EXPECT_EQ(r.girdiler().size(), 2u);
}

class AktarimPaneliTesti : public ::testing::Test {
protected:
  SahteSaat saat_;
  SaatKapsami kapsam_{saat_};
  void SetUp() override {
    AktarimPaneli::olaylar().ayarla({});
    AktarimPaneli::islem().ayarla(std::nullopt);
  }
  void TearDown() override {
    AktarimPaneli::olaylar().ayarla({});
    AktarimPaneli::islem().ayarla(std::nullopt);
  }
};

TEST_F(AktarimPaneliTesti, OlaylarBesSaniyeTutulur) {
  struct Durum {
    qint64 aralikMs;
    int kalan;
  };
  for (const auto &d : {Durum{6000, 1}, Durum{3000, 2}}) {
    AktarimPaneli::olaylar().ayarla({});
    AktarimPaneli::olay("bir");
    saat_.ilerlet(d.aralikMs);
    AktarimPaneli::olay("iki");
    EXPECT_EQ(AktarimPaneli::olaylar().deger().size(), d.kalan) << d.aralikMs;
    EXPECT_EQ(AktarimPaneli::olaylar().deger().back().metin, "iki");
  }
  // The panel clears the list 5 s after the last new event.
  AktarimPaneli p;
  AktarimPaneli::olay("üç");
  test::olaylariIsle();
  EXPECT_TRUE(p.acik());
  saat_.ilerlet(4999);
  EXPECT_FALSE(AktarimPaneli::olaylar().deger().isEmpty());
  saat_.ilerlet(1);
  EXPECT_TRUE(AktarimPaneli::olaylar().deger().isEmpty());
}

TEST_F(AktarimPaneliTesti, KapatilanPanelYeniIsteGeriGelirBitinceGider) {
  AktarimPaneli p;
  p.resize(400, 100);
  AktarimPaneli::islem().ayarla(AktarimIslemi{"siliniyor", 1, 10});
  test::olaylariIsle();
  EXPECT_TRUE(p.gorunur());
  EXPECT_EQ(p.baslik(), AppL10n::t("aktarim_baslik"));
  p.paneliKapat();
  // The same work going on keeps it closed ...
  AktarimPaneli::islem().ayarla(AktarimIslemi{"siliniyor", 5, 10});
  test::olaylariIsle();
  EXPECT_FALSE(p.acik());
  // ... an event brings it back.
  AktarimPaneli::olay("hata oldu", true);
  test::olaylariIsle();
  EXPECT_TRUE(p.acik());
  saat_.ilerlet(5000); // the events are gone
  test::olaylariIsle();
  // The work ends: the completion row, then gone 5 s later.
  AktarimPaneli::islem().ayarla(std::nullopt);
  test::olaylariIsle();
  EXPECT_TRUE(p.bitti());
  EXPECT_EQ(p.satirMetinleri(), QStringList(AppL10n::t("aktarim_tamamlandi")));
  saat_.ilerlet(4000);
  // New work within the 5 s cancels the closing.
  AktarimPaneli::islem().ayarla(AktarimIslemi{"taşınıyor", 0, 3});
  test::olaylariIsle();
  saat_.ilerlet(2000);
  EXPECT_TRUE(p.acik());
  EXPECT_FALSE(p.bitti());
  AktarimPaneli::islem().ayarla(std::nullopt);
  test::olaylariIsle();
  saat_.ilerlet(5000);
  test::olaylariIsle();
  EXPECT_FALSE(p.acik());
  EXPECT_FALSE(p.gorunur());
}

TEST_F(AktarimPaneliTesti, YalnizMedyaOlaylariHazirlikBasligiVerir) {
  AktarimPaneli p;
  AktarimPaneli::olay("12 önizleme hazır", false, true);
  test::olaylariIsle();
  EXPECT_EQ(p.baslik(), AppL10n::t("hazirlik_baslik"));
  AktarimPaneli::olay("gönderildi", false, false);
  test::olaylariIsle();
  EXPECT_EQ(p.baslik(), AppL10n::t("aktarim_baslik"));
}
