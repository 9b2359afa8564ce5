// The conversation service over real database files, with literal frames into its
// router and a fake clock: the sender gate, reported statuses, offers arriving and
// going, the passes and their timers, labels and read marks.

#include "servisler/iletisim/iletisim_ortami.h"

#include "servisler/ag_yardim.h"

#include "servisler/iletisim/sinyal_temposu.h"
#include "veritabani/klasor_sorgulari.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kavilo;
using test::IletisimCihazi;

namespace {

class Iletisim : public ::testing::Test {
protected:
  SahteSaat saat_;
  SaatKapsami kapsam_{saat_};
  QHash<QString, test::BellekIletisimYolu *> ag;
  IletisimCihazi a{QStringLiteral("A"), &ag};
  IletisimCihazi b{QStringLiteral("B"), &ag};

  void SetUp() override {
    test::tamamla(a.servis.baslat());
    test::tamamla(b.servis.baslat());
  }
  // Lets the relay, the database and the handlers settle.
  static void sakin(int ms = 300) { test::olaylariIsle(ms); }
};

QJsonObject teklif(const QString &id, const QString &ad = QStringLiteral("a.jpg"), qint64 boyut = 10) {
  return {{QStringLiteral("asama"), QStringLiteral("iletisim_teklif")},
          {QStringLiteral("grupId"), QStringLiteral("X_1")},
          {QStringLiteral("zaman"), qint64(1'699'999'000'000)},
          {QStringLiteral("kimlik"), QJsonObject{{QStringLiteral("ad"), QStringLiteral("Masa X")}}},
          {QStringLiteral("kayitlar"), QJsonArray{QJsonObject{{QStringLiteral("id"), id},
                                                              {QStringLiteral("ad"), ad},
                                                              {QStringLiteral("boyut"), boyut},
                                                              {QStringLiteral("tur"), QStringLiteral("resim")}}}}};
}

QStringList idler(const std::vector<QJsonObject> &mesajlar) {
  QStringList l;
  for (const QJsonObject &m : mesajlar)
    for (const QJsonValue &v : m.value(QStringLiteral("ids")).toArray())
      l << v.toString();
  return l;
}

} // namespace

// Each stage from every kind of sender: what it may change on this device.
TEST_F(Iletisim, GonderenKapisi) {
  struct Gonderen {
    const char *ad;
    std::function<void(IletisimCihazi &, const QString &)> hazirla;
    bool teklif, durum, indir;
  };
  const std::vector<Gonderen> tablo = {
      {"eşli", [](IletisimCihazi &c, const QString &id) { c.esle(id); }, true, true, true},
      {"satırsız", [](IletisimCihazi &, const QString &) {}, false, true, false},
      {"boş token", [](IletisimCihazi &c, const QString &id) { c.esle(id, 1, QString()); }, false, true, false},
      {"kopuk", [](IletisimCihazi &c, const QString &id) { c.esle(id, 1, "t", {}, true); }, false, true, false},
      {"kimliğiyle engelli",
       [](IletisimCihazi &c, const QString &id) {
         c.esle(id);
         test::tamamla(c.engel.engelle(id, "x"));
       },
       false, false, false},
      {"hesabıyla engelli",
       [](IletisimCihazi &c, const QString &id) {
         c.esle(id, 1, "t", "hesap-" + id);
         test::tamamla(c.engel.engelle("hesap-" + id, "x"));
       },
       false, false, false},
      {"kimliğiyle engelli, satırı sonra hesap aldı",
       [](IletisimCihazi &c, const QString &id) {
         c.esle(id);
         test::tamamla(c.engel.engelle(id, "x"));
         c.esle(id, 1, "t", "hesap-" + id);
       },
       false, false, false},
      {"kendi kimliği", [](IletisimCihazi &c, const QString &) { c.esle("A"); }, false, false, false},
  };
  int n = 0;
  for (const Gonderen &g : tablo) {
    SCOPED_TRACE(g.ad);
    const QString gonderen =
        std::string_view(g.ad) == "kendi kimliği" ? QStringLiteral("A") : QStringLiteral("S%1").arg(n);
    g.hazirla(a, gonderen);
    const QString id = QStringLiteral("r%1").arg(n++);
    a.kayit(id + "g", gonderen, "giden", "gonderiliyor");
    a.kayit(id + "d", gonderen, "giden", "ulasti");
    a.kayit(id + "i", gonderen, "gelen", "bekliyor");
    a.yol.gidenler.clear();
    test::LogYakalayici log;
    a.sinyal(gonderen, teklif(id));
    a.sinyal(gonderen, QJsonObject{{"asama", "iletisim_alindi"}, {"ids", QJsonArray{id + "g"}}});
    a.sinyal(gonderen, QJsonObject{{"asama", "iletisim_durum"}, {"ids", QJsonArray{id + "d"}}, {"durum", "indirildi"}});
    a.sinyal(gonderen, QJsonObject{{"asama", "iletisim_indir"}, {"ids", QJsonArray{id + "i"}}});
    EXPECT_EQ(a.oku(id).has_value(), g.teklif);
    EXPECT_EQ(a.yol.asamalar("iletisim_alindi").size(), g.teklif ? 1u : 0u);
    EXPECT_EQ(a.durum(id + "g"), g.durum ? "ulasti" : "gonderiliyor");
    EXPECT_EQ(a.durum(id + "d"), g.durum ? "indirildi" : "ulasti");
    EXPECT_EQ(log.say("[iletisim_indir] " + gonderen), g.indir ? 1 : 0);
  }
}

// Status stages act on the sender's own records; the reopen cases stay closed.
TEST_F(Iletisim, RaporlananDurumlar) {
  a.esle("B");
  a.esle("C");
  a.kayit("c1", "C", "giden", "gonderiliyor");
  a.kayit("red", "B", "giden", "reddedildi");
  a.kayit("kapali", "B", "giden", "kapatildi", "album");
  a.kayit("doldu", "B", "giden", "suresi_doldu");
  a.kayit("gelen", "B", "gelen", "bekliyor");
  a.kayit("sil", "B", "giden", "silindi");
  a.sinyal("B", R"({"asama":"iletisim_alindi","ids":["c1","red","kapali","doldu","gelen","sil"]})");
  EXPECT_EQ((QStringList{a.durum("c1"), a.durum("red"), a.durum("kapali"), a.durum("doldu"), a.durum("gelen"),
                         a.durum("sil")}),
            (QStringList{"gonderiliyor", "reddedildi", "kapatildi", "ulasti", "bekliyor", "silindi"}));
  // A peer cannot mark this device's incoming offer downloaded, nor touch a reaction.
  a.kayit("ifade", "B", "giden", "ulasti", "ifade");
  a.sinyal("B", R"({"asama":"iletisim_durum","ids":["gelen","ifade"],"durum":"indirildi"})");
  a.sinyal("B", R"({"asama":"iletisim_durum","ids":["ifade"],"durum":"reddedildi"})");
  EXPECT_EQ(a.durum("gelen"), "bekliyor");
  EXPECT_EQ(a.durum("ifade"), "ulasti");
  // Outside the five, or not text: ignored.
  a.sinyal("B", R"({"asama":"iletisim_durum","ids":["gelen"],"durum":"indiriliyor"})");
  a.sinyal("B", R"({"asama":"iletisim_durum","ids":["gelen"],"durum":3})");
  EXPECT_EQ(a.durum("gelen"), "bekliyor");
  a.sinyal("B", R"({"asama":"iletisim_durum","ids":["gelen"],"durum":"reddedildi"})");
  EXPECT_EQ(a.durum("gelen"), "reddedildi");
}

// An acknowledgement and "downloaded" racing each other, in both orders and at once.
TEST_F(Iletisim, AlindiVeIndirildiIciceGecer) {
  a.esle("B");
  for (int sira = 0; sira < 3; ++sira) {
    SCOPED_TRACE(sira);
    const QString id = QStringLiteral("k%1").arg(sira);
    a.kayit(id, "B", "giden", "gonderiliyor");
    const WebrtcSinyal alindi{"B", {{"asama", "iletisim_alindi"}, {"ids", QJsonArray{id}}}};
    const WebrtcSinyal indirildi{"B", {{"asama", "iletisim_durum"}, {"ids", QJsonArray{id}}, {"durum", "indirildi"}}};
    if (sira == 0) {
      test::tamamla(a.servis.sinyalIsle(indirildi));
      test::tamamla(a.servis.sinyalIsle(alindi));
    } else {
      auto x = a.servis.sinyalIsle(sira == 1 ? alindi : indirildi);
      auto y = a.servis.sinyalIsle(sira == 1 ? indirildi : alindi);
      test::tamamla(std::move(x));
      test::tamamla(std::move(y));
    }
    EXPECT_EQ(a.durum(id), "indirildi");
  }
}

// The bad inputs of an offer and what they get.
TEST_F(Iletisim, KotuTeklifGirdileri) {
  a.esle("B");
  const qint64 simdi = saat_.simdiMs();
  a.sinyal("B", R"({"asama":"iletisim_teklif","grupId":"B_1","zaman":"x","kimlik":["liste"],"kayitlar":[
      7, {"ad":"kimliksiz.jpg"}, {"id":"sat\nir"},
      {"id":"b12","boyut":"12","ad":"\u0001a\u0002b.jpg","tur":"belge"},
      {"id":"beksi","boyut":-1,"onz":"QUJD"}, {"id":"b60","boyut":1152921504606846976,"onz":"QUJD="},
      {"id":"adsiz","ad":"","onz":"A==="}, {"id":42,"ad":{"x":1},"tur":"video","boyut":1.9}]})");
  const std::vector<IletisimKaydi> l = a.hepsi();
  std::map<QString, IletisimKaydi> k;
  for (const IletisimKaydi &r : l)
    k.emplace(r.id, r);
  EXPECT_EQ(k.size(), 5u);
  ASSERT_TRUE(k.count("b12") && k.count("beksi") && k.count("b60") && k.count("adsiz") && k.count("42"));
  EXPECT_EQ(k["b12"].boyut, 0);
  EXPECT_EQ(k["b12"].dosyaAdi, "ab.jpg");
  EXPECT_EQ(k["b12"].ogeTuru, "diger");
  EXPECT_EQ(k["beksi"].boyut, 0);
  EXPECT_EQ(k["beksi"].onizleme, "QUJD");
  EXPECT_EQ(k["b60"].boyut, 0);
  EXPECT_EQ(k["b60"].onizleme, "");
  EXPECT_EQ(k["adsiz"].dosyaAdi, "dosya");
  EXPECT_EQ(k["adsiz"].onizleme, "");
  EXPECT_EQ(k["42"].dosyaAdi, "dosya");
  EXPECT_EQ(k["42"].boyut, 1);
  EXPECT_EQ(k["42"].ogeTuru, "video");
  // "zaman" "x": the receipt.
  EXPECT_EQ(k["b12"].zaman.toSecsSinceEpoch(), simdi / 1000);
  // 201 characters are too many, 200 are not; a 10 KB name is cut to 255 bytes.
  const QString uzun(201, u'x');
  QJsonObject t = teklif(uzun);
  a.sinyal("B", t);
  EXPECT_FALSE(a.oku(uzun).has_value());
  const QString sinir(200, u'y');
  a.sinyal("B", teklif(sinir, QString(10'000, u'ğ'), 5));
  ASSERT_TRUE(a.oku(sinir).has_value());
  EXPECT_EQ(a.oku(sinir)->dosyaAdi.toUtf8().size(), 254); // "ğ" is 2 bytes: 127 of them
  // A future time and 2^62 are the receipt.
  t = teklif("gelecek");
  t.insert("zaman", double(qint64(1) << 62));
  a.sinyal("B", t);
  EXPECT_EQ(a.oku("gelecek")->zaman.toSecsSinceEpoch(), simdi / 1000);
  // A group id while there are no groups: dropped; "ids" not a list, an unknown stage: dropped.
  t = teklif("grupta");
  t.insert("kumeId", "K1");
  a.sinyal("B", t);
  EXPECT_FALSE(a.oku("grupta").has_value());
  a.kayit("o1", "B", "giden", "gonderiliyor");
  a.sinyal("B", R"({"asama":"iletisim_alindi","ids":"o1"})");
  a.sinyal("B", R"({"asama":"iletisim_alindi","ids":[{"id":"o1"},true]})");
  a.sinyal("B", R"({"asama":7,"ids":["o1"]})");
  a.sinyal("B", R"({"asama":"iletisim_bilinmeyen","ids":["o1"]})");
  EXPECT_EQ(a.durum("o1"), "gonderiliyor");
  a.kayit("12", "B", "giden", "gonderiliyor");
  a.sinyal("B", R"({"asama":"iletisim_alindi","ids":[12]})");
  EXPECT_EQ(a.durum("12"), "ulasti");
}

// One offer twice, two copies at once, a second chunk before the first, an entry that
// names another peer's record or an outgoing one.
TEST_F(Iletisim, TekrarlarVeBaskasininKaydi) {
  a.esle("B");
  a.esle("C");
  a.sinyal("B", teklif("t1"));
  a.sinyal("B", teklif("t1"));
  auto x = a.servis.sinyalIsle({"B", teklif("t2")});
  auto y = a.servis.sinyalIsle({"B", teklif("t2")});
  test::tamamla(std::move(x));
  test::tamamla(std::move(y));
  EXPECT_EQ(a.hepsi().size(), 2u);
  EXPECT_EQ(idler(a.yol.asamalar("iletisim_alindi", "B")), (QStringList{"t1", "t1", "t2", "t2"}));
  a.sinyal("B", teklif("p2"));
  a.sinyal("B", teklif("p1"));
  EXPECT_TRUE(a.oku("p1") && a.oku("p2"));
  a.kayit("benim", "C", "gelen", "bekliyor");
  a.kayit("giden", "B", "giden", "gonderiliyor");
  a.yol.gidenler.clear();
  a.sinyal("B", teklif("benim"));
  a.sinyal("B", teklif("giden"));
  EXPECT_TRUE(a.yol.asamalar("iletisim_alindi").empty());
  EXPECT_EQ(a.oku("benim")->esCihazId, "C");
  EXPECT_EQ(a.durum("giden"), "gonderiliyor");
}

// The identity claim fills what the source row lacks, never a paired row's handle or account.
TEST_F(Iletisim, KimlikYalnizBosluklariDoldurur) {
  a.esle("B");
  test::tamamla(a.db.klasorler().kaynakCihazKaydet("", "B", "gercek", "hesap-B"));
  QJsonObject t = teklif("k1");
  t.insert("kimlik", QJsonObject{{"ad", QString(300, u'a')}, {"kullaniciAdi", "sahte"}, {"kullaniciId", "baskasi"}});
  a.sinyal("B", t);
  auto k = test::tamamla(a.db.klasorler().kaynakCihazGetir("B"));
  ASSERT_TRUE(k);
  // The paired device's own row was mirrored first (its name fills the blank name).
  EXPECT_EQ(k->kullaniciAdi, "gercek");
  EXPECT_EQ(k->kullaniciId, "hesap-B");
  EXPECT_FALSE(k->ad.isEmpty());
  EXPECT_LE(k->ad.size(), 128);
}

// Two services through the relay: A sends three files (the second missing) to B.
TEST_F(Iletisim, GonderTeklifAlindiUlasti) {
  a.esle("B", 1);
  b.esle("A", 1);
  QTemporaryDir d;
  QImage resim(400, 300, QImage::Format_RGB32);
  resim.fill(Qt::darkCyan);
  ASSERT_TRUE(resim.save(d.filePath("bir.jpg")));
  QFile f(d.filePath("uc.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("123");
  f.close();
  const int n =
      test::tamamla(a.servis.gonder("B", {d.filePath("bir.jpg"), d.filePath("yok.jpg"), d.filePath("uc.txt")}));
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(test::bekleKadar(
      [&] { return b.hepsi().size() == 2 && a.hepsi().size() == 2 && a.hepsi()[1].durum == "ulasti"; }));
  const std::vector<IletisimKaydi> giden = a.hepsi(), gelen = b.hepsi();
  EXPECT_TRUE(giden[0].id.startsWith("A_") && giden[0].id.endsWith("_0")) << giden[0].id.toStdString();
  EXPECT_EQ(giden[1].id, giden[0].grupId + "_1");
  EXPECT_EQ(gelen[0].id, giden[0].id);
  EXPECT_EQ(gelen[0].durum, "bekliyor");
  EXPECT_FALSE(gelen[0].indirIstendi); // family: the user decides
  EXPECT_EQ(gelen[0].ogeTuru, "resim");
  EXPECT_FALSE(gelen[0].onizleme.isEmpty());
  EXPECT_EQ(gelen[1].ogeTuru, "dokuman");
  EXPECT_EQ(gelen[1].boyut, 3);
  // The preview is a JPEG 32 pixels wide.
  const QImage onz = QImage::fromData(QByteArray::fromBase64(gelen[0].onizleme.toLatin1()), "JPEG");
  EXPECT_EQ(onz.size(), QSize(32, 24));
  // B declines one: both sides hold "reddedildi"; B downloads the other.
  EXPECT_EQ(test::tamamla(b.servis.reddet("A", {gelen[0].id})), 1);
  ASSERT_TRUE(test::bekleKadar([&] { return a.durum(gelen[0].id) == "reddedildi"; }));
  EXPECT_TRUE(test::tamamla(b.servis.indir("A", {gelen[1].id})));
  EXPECT_FALSE(test::tamamla(b.servis.indir("A", {gelen[0].id})));
  EXPECT_EQ(idler(b.yol.asamalar("iletisim_indir", "A")), QStringList{gelen[1].id});
}

// From one of the user's own devices an offer is asked for at once.
TEST_F(Iletisim, KendiCihazindanHemenIstenir) {
  a.esle("B", 0);
  a.sinyal("B", teklif("k"));
  EXPECT_TRUE(a.oku("k")->indirIstendi);
  EXPECT_EQ(idler(a.yol.asamalar("iletisim_indir", "B")), QStringList{"k"});
}

// The offer pass by what the server last said of the peer, with a notice word or none.
TEST_F(Iletisim, TeklifPasiSunucununSozune) {
  struct Durum {
    const char *ad;
    std::optional<bool> cevrimici;
    bool kelime; // a pending item (else only a pairing record)
    int teklif;
    int haber;
  };
  const Durum tablo[] = {
      {"çevrimiçi, öğe", true, true, 1, 0},         {"çevrimiçi, kelimesiz", true, false, 0, 0},
      {"çevrimdışı, öğe", false, true, 0, 1},       {"çevrimdışı, kelimesiz", false, false, 0, 0},
      {"haber yok, öğe", std::nullopt, true, 1, 1}, {"haber yok, kelimesiz", std::nullopt, false, 0, 0},
  };
  int i = 0;
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    const QString es = QStringLiteral("E%1").arg(i++);
    a.esle(es);
    a.kayit(es + "_e", es, "giden", "gonderiliyor", "eslesme");
    if (d.kelime)
      a.kayit(es + "_o", es, "giden", "gonderiliyor");
    if (d.cevrimici)
      a.yol.cevrimici.insert(es, *d.cevrimici);
    a.yol.gidenler.clear();
    a.yol.haberler.clear();
    a.yol.durumBildir(es); // a presence event starts the peer's pass
    sakin();
    EXPECT_EQ(int(a.yol.asamalar("iletisim_teklif", es).size()), d.teklif);
    EXPECT_EQ(a.yol.haberler.size(), d.haber);
    if (d.haber) {
      EXPECT_EQ(a.yol.haberler.front(), es + " dosya");
    }
  }
}

// A peer that is not trusted now is not offered to; its records wait.
TEST_F(Iletisim, GuvenilmeyeneTeklifYok) {
  a.esle("B", 1, "t", "hesap-B");
  a.kayit("o", "B", "giden", "gonderiliyor");
  test::tamamla(a.engel.engelle("hesap-B", "b"));
  a.yol.cevrimiciOldu("B");
  sakin();
  EXPECT_TRUE(a.yol.asamalar("iletisim_teklif").empty());
  test::tamamla(a.engel.engeliKaldir("hesap-B"));
  a.yol.cevrimiciOldu("B");
  ASSERT_TRUE(test::bekleKadar([&] { return a.yol.asamalar("iletisim_teklif").size() == 1; }));
}

// Passes 8 s after start and every 45 s; none while disconnected, one at each registration.
TEST_F(Iletisim, PasZamanlari) {
  a.esle("B");
  a.kayit("o", "B", "giden", "gonderiliyor");
  auto teklifSayisi = [&] {
    sakin(100);
    return int(a.yol.asamalar("iletisim_teklif").size());
  };
  saat_.ilerlet(7'999);
  EXPECT_EQ(teklifSayisi(), 0);
  saat_.ilerlet(1);
  EXPECT_EQ(teklifSayisi(), 1);
  saat_.ilerlet(36'999);
  EXPECT_EQ(teklifSayisi(), 1);
  saat_.ilerlet(1);
  EXPECT_EQ(teklifSayisi(), 2);
  a.yol.bagli = false;
  saat_.ilerlet(45'000);
  EXPECT_EQ(teklifSayisi(), 2);
  a.yol.baglan();
  EXPECT_EQ(teklifSayisi(), 3);
}

// A download left running for over 120 s returns to waiting, at start and at a tick;
// an offer expires after 86,400 s unless its download was asked for on this side.
TEST_F(Iletisim, AskidaVeSureAsimi) {
  a.esle("B");
  a.kayit("askida", "B", "gelen", "indiriliyor", "oge", true);
  a.kayit("giden", "B", "giden", "ulasti");
  a.kayit("gelen", "B", "gelen", "bekliyor");
  a.kayit("istenen", "B", "gelen", "bekliyor", "oge", true);
  a.kayit("ifade", "B", "giden", "gonderiliyor", "ifade");
  saat_.ilerlet(45'000);
  sakin();
  EXPECT_EQ(a.durum("askida"), "indiriliyor");
  saat_.ilerlet(90'000);
  sakin();
  EXPECT_EQ(a.durum("askida"), "bekliyor");
  // A fresh service over a file with a stalled download resets it at start.
  a.kayit("askida2", "B", "gelen", "indiriliyor", "oge", true);
  saat_.ilerlet(121'000);
  IletisimBagimliliklari bb;
  bb.db = &a.db;
  bb.wifiVarMi = []() -> QCoro::Task<bool> { co_return true; };
  bb.agTuruDegisimleri = Akis<bool>();
  IletisimServisi ikinci(bb);
  test::tamamla(ikinci.baslat());
  ASSERT_TRUE(test::bekleKadar([&] { return a.durum("askida2") == "bekliyor"; }));
  // Up to the last tick before 86,400 s have passed since the records' time (passes off
  // meanwhile, so that the jump costs no work), then the ticks at and after it.
  a.yol.bagli = false;
  const qint64 kalan = 86'400'000 - 45'000 - 90'000 - 121'000;
  saat_.ilerlet(kalan - (kalan % 45'000));
  a.yol.bagli = true;
  a.yol.baglan();
  sakin();
  EXPECT_EQ(a.durum("giden"), "ulasti");
  saat_.ilerlet(90'000);
  ASSERT_TRUE(test::bekleKadar([&] { return a.durum("giden") == "suresi_doldu"; }));
  EXPECT_EQ(a.durum("gelen"), "suresi_doldu");
  EXPECT_EQ(a.durum("istenen"), "bekliyor");
  EXPECT_EQ(a.durum("ifade"), "gonderiliyor");
  // A late acknowledgement reopens an expired offer.
  a.sinyal("B", R"({"asama":"iletisim_alindi","ids":["giden"]})");
  EXPECT_EQ(a.durum("giden"), "ulasti");
}

TEST_F(Iletisim, BaslamayiBeklemek20SnSonraBirakir) {
  IletisimBagimliliklari bb;
  bb.db = &a.db;
  IletisimServisi bekleyen(bb);
  bool bitti = false, sonuc = true;
  // The lambda outlives its suspended coroutine.
  auto bekle = [&]() -> QCoro::Task<void> {
    auto b = bekleyen.dbHazirBekle();
    sonuc = co_await b;
    bitti = true;
  };
  auto g = bekle();
  for (int i = 0; i < 79; ++i) {
    saat_.ilerlet(250);
    sakin(5);
  }
  EXPECT_FALSE(bitti);
  saat_.ilerlet(250);
  ASSERT_TRUE(test::bekleKadar([&] { return bitti; }));
  EXPECT_FALSE(sonuc);
  EXPECT_EQ(test::tamamla(bekleyen.gonder("B", {"/x"})), 0);
}

// A large batch is cut into messages of at most 150,000 estimated characters.
TEST_F(Iletisim, BuyukPartiParcalanir) {
  a.esle("B");
  const QString onz = QString(1'000, u'A');
  std::vector<IletisimKayitlariCompanion> l;
  for (int i = 0; i < 3'000; ++i) {
    auto c = IletisimKayitlariCompanion::insert(QStringLiteral("A_9_%1").arg(i), "B", "giden", "A_9", "oge",
                                                "gonderiliyor", saat_.simdi(), saat_.simdi());
    c.dosyaAdi = QString(60, u'd');
    c.onizleme = onz;
    l.push_back(c);
  }
  test::tamamla(a.db.iletisim().iletisimYoksaEkle(l));
  a.yol.cevrimiciOldu("B");
  auto girdiSayisi = [&] {
    int n = 0;
    for (const auto &m : a.yol.asamalar("iletisim_teklif"))
      n += int(m.value("kayitlar").toArray().size());
    return n;
  };
  ASSERT_TRUE(test::bekleKadar([&] { return girdiSayisi() == 3'000; }, 20000));
  const auto mesajlar = a.yol.asamalar("iletisim_teklif");
  EXPECT_EQ(mesajlar.size(), 23u); // 131 entries of 1,140 characters fit in one
  for (const QJsonObject &m : mesajlar) {
    EXPECT_EQ(m.value("grupId").toString(), "A_9");
    EXPECT_LE(m.value("kayitlar").toArray().size() * (1'000 + 60 + 80), 150'000);
  }
}

// 40 a second with a burst of 40; a pass's message is dropped while disconnected.
TEST_F(Iletisim, SinyalTemposu) {
  test::BellekIletisimYolu yol("T", nullptr);
  SinyalTemposu tempo(yol);
  std::vector<QCoro::Task<bool>> gorevler;
  for (int i = 0; i < 100; ++i)
    gorevler.push_back(tempo.gonder("H", QJsonObject{{"i", i}}, false));
  sakin(50);
  EXPECT_EQ(yol.gidenler.size(), 40u);
  saat_.ilerlet(500);
  sakin(50);
  EXPECT_EQ(yol.gidenler.size(), 60u);
  saat_.ilerlet(1000);
  sakin(50);
  EXPECT_EQ(yol.gidenler.size(), 100u);
  for (std::size_t i = 0; i < yol.gidenler.size(); ++i)
    EXPECT_EQ(yol.gidenler[i].veri.value("i").toInt(), int(i));
  for (auto &g : gorevler)
    EXPECT_TRUE(test::tamamla(std::move(g)));
  saat_.ilerlet(1000);
  yol.bagli = false;
  EXPECT_FALSE(test::tamamla(tempo.gonder("H", QJsonObject(), true)));
  EXPECT_TRUE(test::tamamla(tempo.gonder("H", QJsonObject(), false)));
  EXPECT_EQ(yol.gidenler.size(), 101u);
}

TEST_F(Iletisim, EtiketlerVeAdlar) {
  a.esle("OWN", 0);
  test::tamamla(a.db.cihazlar().cihazKullaniciBilgiGuncelle("OWN", QString("ben"), std::nullopt));
  a.esle("FRI", 2);
  test::tamamla(a.db.cihazlar().cihazKullaniciBilgiGuncelle("FRI", QString("dost"), std::nullopt));
  test::tamamla(a.db.klasorler().kaynakCihazKaydet("", "SRC", "kaynak", ""));
  struct Durum {
    QString id, esAdi, bildirim;
  };
  const Durum tablo[] = {
      {"OWN", "Cihaz OWN", "@ben · Cihaz OWN"},
      {"FRI", "@dost - Cihaz FRI", "@dost · Cihaz FRI"},
      {"SRC", "@kaynak", "@kaynak"},
      {"abcdefghijk", "abcdefgh", "abcdefgh"},
  };
  for (const Durum &d : tablo) {
    EXPECT_EQ(test::tamamla(a.servis.esAdi(d.id)), d.esAdi);
    EXPECT_EQ(test::tamamla(a.servis.bildirimKimligi(d.id)), d.bildirim);
  }
}

TEST_F(Iletisim, OkunduIsaretleri) {
  const qint64 taban = a.servis.okunduMs("kimse");
  EXPECT_EQ(taban, saat_.simdiMs());
  saat_.ilerlet(10);
  test::tamamla(a.servis.okunduIsaretle("B"));
  const qint64 isaret = a.servis.okunduMs("B");
  EXPECT_EQ(isaret, taban + 10);
  const qint64 sayac = a.servis.degisimSayaci().deger();
  test::tamamla(a.servis.okunduIsaretle("B")); // same millisecond: stored once
  EXPECT_EQ(a.servis.degisimSayaci().deger(), sayac);
  // Stored forms read back: a garbled map gives the base; a mark "x" is skipped.
  struct Durum {
    const char *metin;
    qint64 b, c;
  };
  const Durum tablo[] = {{"[", 5, 5}, {R"({"B":7,"C":"x"})", 7, 5}, {R"({"B":8.9})", 8, 5}};
  for (const Durum &d : tablo) {
    IletisimCihazi c("Z", nullptr);
    test::tamamla(c.tercihler.tamsayiYaz("iletisim_okundu_taban", 5));
    test::tamamla(c.tercihler.metinYaz("iletisim_okundu", QString::fromLatin1(d.metin)));
    EXPECT_EQ(c.servis.okunduMs("B"), IletisimServisi::yuklenmemisOkunduMs());
    test::tamamla(c.servis.baslat());
    EXPECT_EQ(c.servis.okunduMs("B"), d.b) << d.metin;
    EXPECT_EQ(c.servis.okunduMs("C"), d.c) << d.metin;
  }
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(IletisimServisi::yuklenmemisOkunduMs()).date(), QDate(9999, 1, 1));
}

// A future time would stay unread for ever: it is clamped to the receipt.
TEST_F(Iletisim, GelecekZamanOkunmamisKalmaz) {
  a.esle("B");
  QJsonObject t = teklif("ileri");
  t.insert("zaman", double(saat_.simdiMs() + 3'600'000));
  a.sinyal("B", t);
  saat_.ilerlet(1000);
  test::tamamla(a.servis.okunduIsaretle("B"));
  EXPECT_LE(a.oku("ileri")->zaman.toMSecsSinceEpoch(), a.servis.okunduMs("B"));
}

// Only rows that changed are written again to the source devices.
TEST_F(Iletisim, KaynakCihazlarYalnizDegisenler) {
  a.esle("B");
  ASSERT_TRUE(test::bekleKadar([&] { return test::tamamla(a.db.klasorler().kaynakCihazGetir("B")).has_value(); }));
  const QDateTime ilk = test::tamamla(a.db.klasorler().kaynakCihazGetir("B"))->guncelleme;
  saat_.ilerlet(5'000);
  a.esle("C");
  ASSERT_TRUE(test::bekleKadar([&] { return test::tamamla(a.db.klasorler().kaynakCihazGetir("C")).has_value(); }));
  sakin();
  EXPECT_EQ(test::tamamla(a.db.klasorler().kaynakCihazGetir("B"))->guncelleme, ilk);
}

// Signals heard before the start (the signalling client connects first) are judged at it.
TEST_F(Iletisim, BaslamadanGelenSinyalKaybolmaz) {
  IletisimCihazi e("E", &ag);
  e.esle("B");
  e.yol.al("B", teklif("erken"));
  sakin(50);
  EXPECT_FALSE(e.oku("erken").has_value());
  test::tamamla(e.servis.baslat());
  ASSERT_TRUE(test::bekleKadar([&] { return e.oku("erken").has_value(); }));
}

// Over 100 MiB to or from an own device without Wi-Fi: asked only for the user's own
// action; the answer to wait keeps the offer back until Wi-Fi or Ethernet comes.
TEST_F(Iletisim, WifiSorusu) {
  QTemporaryDir d;
  QFile f(d.filePath("buyuk.bin"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_TRUE(f.resize(200LL * 1024 * 1024)); // sparse
  f.close();
  const QStringList dosya{d.filePath("buyuk.bin")};
  a.esle("KENDI", 0);
  a.esle("DOST", 2);
  a.wifi = false;
  QList<std::pair<qint64, bool>> sorular;
  std::optional<bool> cevap = true;
  a.servis.wifiSorusu = [&](qint64 bayt, bool gonderen) -> QCoro::Task<std::optional<bool>> {
    sorular.append({bayt, gonderen});
    co_return cevap;
  };
  IletisimServisi::GonderimSecenekleri kullanici;
  kullanici.kullaniciEylemi = true;
  // A friend's device: nobody is asked, the offer goes.
  EXPECT_EQ(test::tamamla(a.servis.gonder("DOST", dosya, kullanici)), 1);
  EXPECT_TRUE(sorular.isEmpty());
  EXPECT_EQ(a.yol.asamalar("iletisim_teklif", "DOST").size(), 1u);
  // An own device, the user's action: asked; "wait" keeps it back.
  EXPECT_EQ(test::tamamla(a.servis.gonder("KENDI", dosya, kullanici)), 1);
  ASSERT_EQ(sorular.size(), 1);
  EXPECT_EQ(sorular.front(), (std::pair<qint64, bool>{200LL * 1024 * 1024, true}));
  EXPECT_TRUE(a.yol.asamalar("iletisim_teklif", "KENDI").empty());
  // Not the user's action (a hand-over): nobody is asked, it waits.
  EXPECT_EQ(test::tamamla(a.servis.gonder("KENDI", dosya)), 1);
  EXPECT_EQ(sorular.size(), 1);
  // Cancelled, or no question to ask: nothing is recorded.
  cevap.reset();
  EXPECT_EQ(test::tamamla(a.servis.gonder("KENDI", dosya, kullanici)), 0);
  a.servis.wifiSorusu = nullptr;
  EXPECT_EQ(test::tamamla(a.servis.gonder("KENDI", dosya, kullanici)), 0);
  EXPECT_EQ(a.hepsi().size(), 3u);
  for (const IletisimKaydi &k : a.hepsi())
    EXPECT_EQ(k.wifiBekle, k.esCihazId == "KENDI");
  // Wi-Fi comes: both waiting offers go in the pass it starts.
  a.yol.durumBildir("KENDI");
  sakin();
  EXPECT_TRUE(a.yol.asamalar("iletisim_teklif", "KENDI").empty());
  a.wifi = true;
  a.agTuru.yayinla(true);
  // (two sends, two batches: one message each)
  ASSERT_TRUE(test::bekleKadar([&] { return a.yol.asamalar("iletisim_teklif", "KENDI").size() == 2; }));
  // A download of records already running is not asked for.
  a.kayit("suren", "KENDI", "gelen", "indiriliyor");
  EXPECT_FALSE(test::tamamla(a.servis.indir("KENDI", {"suren"})));
}

// A second start changes nothing: one presence event, one pass.
TEST_F(Iletisim, IkinciBaslatmaBirSeyDegistirmez) {
  test::tamamla(a.servis.baslat());
  a.esle("B");
  a.kayit("o", "B", "giden", "gonderiliyor");
  a.yol.gidenler.clear();
  a.yol.durumBildir("B");
  sakin();
  EXPECT_EQ(a.yol.asamalar("iletisim_teklif").size(), 1u);
}
