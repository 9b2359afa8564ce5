// Pending sends: the file's form and its forgiving reading, and that a send leaves only
// once its files were sent or refused (keeping the failed ones), is never taken twice
// while in flight, and waits when the transfer service is absent.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "servisler/yedek/bekleyen_gonderim_servisi.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kavilo;

namespace {

struct Teslim {
  QStringList dosyalar;
  QString cihazId;
};

class BekleyenGonderimler : public ::testing::Test {
protected:
  test::GeciciEv ev;
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  Veritabani db{ev.yol() + QStringLiteral("/kavilo.sqlite")};
  QString yol = ev.yol() + QStringLiteral("/bekleyen_gonderimler.json");
  std::unique_ptr<BekleyenGonderimServisi> s = std::make_unique<BekleyenGonderimServisi>(yol);
  QSet<QString> erisilen;
  std::vector<Teslim> teslimler;

  void SetUp() override {
    s->erisilebilirMi = [this](Veritabani &, QString id) -> QCoro::Task<bool> { co_return erisilen.contains(id); };
  }
  using Sonuc = BekleyenGonderimServisi::TeslimSonucu;
  // A recording hand-over that throws (karar false), or sends every file and answers
  // each with `dosyaSonucu` (sent when unset).
  void kaydedenTeslim(std::function<bool(const Teslim &)> karar = {},
                      std::function<Sonuc(const QString &)> dosyaSonucu = {}) {
    s->teslimEt = [this, karar, dosyaSonucu](QStringList d,
                                             QString c) -> QCoro::Task<QList<BekleyenGonderimServisi::DosyaTeslimi>> {
      Teslim t{d, c};
      if (karar && !karar(t))
        throw std::runtime_error("aktarım kurulamadı");
      teslimler.push_back(t);
      QList<BekleyenGonderimServisi::DosyaTeslimi> l;
      for (const QString &f : d)
        l.append({f, dosyaSonucu ? dosyaSonucu(f) : Sonuc::gonderildi});
      co_return l;
    };
  }
  QString dosya(const QString &ad) {
    const QString p = ev.yol() + u'/' + ad;
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return p;
  }
  BekleyenGonderim gonderim(const QString &id, QStringList dosyalar, std::optional<QString> cihaz,
                            std::optional<QString> kullanici = {}) {
    BekleyenGonderim g;
    g.id = id;
    g.dosyalar = std::move(dosyalar);
    g.cihazId = std::move(cihaz);
    g.kullaniciId = std::move(kullanici);
    g.ad = QStringLiteral("veli\\Masa");
    g.olusturma = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    return g;
  }
  QStringList kimlikler() const {
    QStringList l;
    for (const BekleyenGonderim &g : s->gonderimler().deger())
      l << g.id;
    return l;
  }
  QByteArray dosyaIcerigi() const {
    QFile f(yol);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(BekleyenGonderimler, DosyaBicimiVeOkumaKurallari) {
  BekleyenGonderim g = gonderim(QStringLiteral("1_B"), {QStringLiteral("/f/a.jpg")}, QStringLiteral("B"));
  g.telefon = QStringLiteral("+905551112233");
  EXPECT_EQ(g.toJson(), QByteArrayLiteral(R"({"id":"1_B","dosyalar":["/f/a.jpg"],"kullaniciId":null,"cihazId":"B",)"
                                          R"("eposta":null,"telefon":"+905551112233","ad":"veli\\Masa",)"
                                          R"("olusturma":"2026-03-04T05:06:07.089"})"));
  EXPECT_EQ(BekleyenGonderim::fromJson(QJsonDocument::fromJson(g.toJson()).object(), QDateTime()), g);
  const QDateTime simdi = saat_.simdi();
  struct Durum {
    const char *json;
    bool okunur;
    QDateTime olusturma;
  };
  const Durum tablo[] = {
      {R"({"id":"x","olusturma":"dün"})", true, simdi},
      {R"({"id":"x"})", true, simdi},
      {R"({"id":7})", false, {}},
      {R"({"dosyalar":[]})", false, {}},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.json);
    const auto o = BekleyenGonderim::fromJson(QJsonDocument::fromJson(d.json).object(), simdi);
    ASSERT_EQ(o.has_value(), d.okunur);
    if (o) {
      EXPECT_EQ(o->olusturma, d.olusturma);
      EXPECT_TRUE(o->dosyalar.isEmpty());
      EXPECT_EQ(o->ad, QString());
    }
  }
}

TEST_F(BekleyenGonderimler, BozukDosyaVeBozukOgeler) {
  struct Durum {
    const char *ad;
    QByteArray icerik;
    QStringList kalan;
    int satir; // "yükle hata" lines
    bool kenaraAlinir;
  };
  const Durum tablo[] = {
      {"çözülemeyen", "{[", {}, 1, true},
      {"nesne, dizi değil", R"({"id":"a"})", {}, 1, true},
      {"bozuk öğeler atlanır",
       R"([{"id":"a","dosyalar":["/x"]},{"dosyalar":["/y"]},5,{"id":"b","olusturma":"dün"}])",
       {QStringLiteral("a"), QStringLiteral("b")},
       2,
       false},
      {"null boş dizi", "null", {}, 0, false},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    for (const QString &f : QDir(ev.yol()).entryList({QStringLiteral("bekleyen_gonderimler.json*")}))
      QFile::remove(ev.yol() + u'/' + f);
    {
      QFile f(yol);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(d.icerik);
    }
    s = std::make_unique<BekleyenGonderimServisi>(yol);
    test::LogYakalayici log;
    test::tamamla(s->yukle());
    EXPECT_EQ(kimlikler(), d.kalan);
    EXPECT_EQ(log.say(QStringLiteral("BekleyenGonderim: yükle hata ")), d.satir);
    // The next write keeps the good sends and moves an undecodable file aside first.
    test::tamamla(s->ekle(gonderim(QStringLiteral("yeni"), {}, QStringLiteral("B"))));
    const QStringList kenar = QDir(ev.yol()).entryList({QStringLiteral("bekleyen_gonderimler.json.bozuk-*")});
    ASSERT_EQ(kenar.size(), d.kenaraAlinir ? 1 : 0);
    if (d.kenaraAlinir) {
      QFile k(ev.yol() + u'/' + kenar.front());
      ASSERT_TRUE(k.open(QIODevice::ReadOnly));
      EXPECT_EQ(k.readAll(), d.icerik);
    }
    BekleyenGonderimServisi okuyan(yol);
    test::tamamla(okuyan.yukle());
    EXPECT_EQ(okuyan.gonderimler().deger().size(), d.kalan.size() + 1);
  }
}

TEST_F(BekleyenGonderimler, CihazDenemesiTeslimdenSonraCikarir) {
  const QString a = dosya(QStringLiteral("a.jpg")), b = dosya(QStringLiteral("b.jpg"));
  test::tamamla(
      s->ekle(gonderim(QStringLiteral("1"), {a, ev.yol() + QStringLiteral("/yok.jpg")}, QStringLiteral("B"))));
  test::tamamla(s->ekle(gonderim(QStringLiteral("2"), {b}, QStringLiteral("B"))));
  test::tamamla(
      s->ekle(gonderim(QStringLiteral("3"), {ev.yol() + QStringLiteral("/silindi.jpg")}, QStringLiteral("B"))));
  test::tamamla(s->ekle(gonderim(QStringLiteral("4"), {a}, QStringLiteral("C"))));
  test::tamamla(s->ekle(gonderim(QStringLiteral("5"), {a}, std::nullopt, QStringLiteral("u1"))));
  // The service absent: a pass logs once and keeps every send.
  erisilen = {QStringLiteral("B")};
  {
    test::LogYakalayici log;
    test::tamamla(s->cihazlariDene(db));
    test::tamamla(s->cihazlariDene(db));
    EXPECT_LE(log.say(QStringLiteral("internet dosya aktarım servisi yok")), 1);
  }
  const QStringList hepsi{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                          QStringLiteral("5")};
  EXPECT_EQ(kimlikler(), hepsi);
  // A failing hand-over keeps its send.
  kaydedenTeslim([](const Teslim &) { return false; });
  test::tamamla(s->cihazlariDene(db));
  test::olaylariIsle(50);
  EXPECT_EQ(kimlikler(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"),
                                      QStringLiteral("5")})); // "3" had no file left
  EXPECT_TRUE(teslimler.empty());
  // Handed over in queue order, each its own batch of the files that still exist; the
  // unreachable device's and the person's sends stay.
  kaydedenTeslim();
  test::tamamla(s->cihazlariDene(db));
  ASSERT_TRUE(test::bekleKadar([&] { return kimlikler().size() == 2; }));
  ASSERT_EQ(teslimler.size(), 2u);
  EXPECT_EQ(teslimler[0].dosyalar, QStringList{a});
  EXPECT_EQ(teslimler[1].dosyalar, QStringList{b});
  EXPECT_EQ(teslimler[0].cihazId, QStringLiteral("B"));
  EXPECT_EQ(kimlikler(), (QStringList{QStringLiteral("4"), QStringLiteral("5")}));
  BekleyenGonderimServisi okuyan(yol);
  test::tamamla(okuyan.yukle());
  EXPECT_EQ(okuyan.gonderimler().deger(), s->gonderimler().deger());
  // A pairing with the person's device starts theirs; none without a user id.
  EXPECT_EQ(test::tamamla(s->eslesmeKuruldu(QStringLiteral("D"), std::nullopt)), 0);
  EXPECT_EQ(test::tamamla(s->eslesmeKuruldu(QStringLiteral("D"), QStringLiteral("u1"))), 1);
  EXPECT_EQ(teslimler.back().cihazId, QStringLiteral("D"));
  EXPECT_EQ(kimlikler(), QStringList{QStringLiteral("4")});
}

TEST_F(BekleyenGonderimler, YoldakiGonderimIkinciKezAlinmaz) {
  const QString a = dosya(QStringLiteral("a.jpg"));
  test::tamamla(s->ekle(gonderim(QStringLiteral("1"), {a}, QStringLiteral("B"), QStringLiteral("u1"))));
  erisilen = {QStringLiteral("B")};
  // A hand-over that waits until it is let go.
  int cagri = 0;
  bool birak = false;
  s->teslimEt = [&](QStringList d, QString) -> QCoro::Task<QList<BekleyenGonderimServisi::DosyaTeslimi>> {
    ++cagri;
    while (!birak)
      co_await bekle(1000);
    co_return QList<BekleyenGonderimServisi::DosyaTeslimi>{{d.first(), Sonuc::gonderildi}};
  };
  auto gecis = s->cihazlariDene(db);
  ASSERT_TRUE(test::bekleKadar([&] { return cagri == 1; }));
  // A second pass, a tick and the pairing of the person find it in flight.
  test::tamamla(s->cihazlariDene(db));
  EXPECT_EQ(test::tamamla(s->eslesmeKuruldu(QStringLiteral("B"), QStringLiteral("u1"))), 0);
  EXPECT_EQ(cagri, 1);
  EXPECT_EQ(kimlikler(), QStringList{QStringLiteral("1")});
  test::tamamla(std::move(gecis)); // the pass itself does not wait for its hand-overs
  EXPECT_EQ(kimlikler(), QStringList{QStringLiteral("1")});
  birak = true;
  saat_.ilerlet(1000);
  ASSERT_TRUE(test::bekleKadar([&] { return kimlikler().isEmpty(); }));
  EXPECT_EQ(dosyaIcerigi(), QByteArrayLiteral("[]"));
}

// How each file's transfer ended decides what the send keeps: the failed files only;
// refused and sent ones leave, and the send with them when nothing failed.
TEST_F(BekleyenGonderimler, TeslimSonuclariGonderimdeKalanlar) {
  const QString a = dosya(QStringLiteral("a.jpg")), b = dosya(QStringLiteral("b.jpg")),
                c = dosya(QStringLiteral("c.jpg"));
  struct Durum {
    const char *ad;
    std::map<QString, Sonuc> sonuclar;
    QStringList kalan; // empty: the send left
  };
  const Durum durumlar[] = {
      {"hepsi gitti", {}, {}},
      {"hepsi reddedildi", {{a, Sonuc::reddedildi}, {b, Sonuc::reddedildi}, {c, Sonuc::reddedildi}}, {}},
      {"biri başarısız", {{b, Sonuc::basarisiz}}, {b}},
      {"karışık", {{a, Sonuc::basarisiz}, {b, Sonuc::reddedildi}, {c, Sonuc::basarisiz}}, {a, c}},
  };
  erisilen = {QStringLiteral("B")};
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    test::tamamla(s->ekle(gonderim(QStringLiteral("g"), {a, b, c}, QStringLiteral("B"))));
    kaydedenTeslim({}, [&](const QString &f) { return d.sonuclar.count(f) ? d.sonuclar.at(f) : Sonuc::gonderildi; });
    test::tamamla(s->cihazlariDene(db));
    ASSERT_TRUE(test::bekleKadar([&] {
      return d.kalan.isEmpty() ? kimlikler().isEmpty()
                               : !s->gonderimler().deger().isEmpty() && s->gonderimler().deger()[0].dosyalar == d.kalan;
    }));
    BekleyenGonderimServisi okuyan(yol);
    test::tamamla(okuyan.yukle());
    EXPECT_EQ(okuyan.gonderimler().deger(), s->gonderimler().deger());
    if (!d.kalan.isEmpty()) {
      // A second pass sends what was left, and the send leaves.
      kaydedenTeslim();
      test::tamamla(s->cihazlariDene(db));
      ASSERT_TRUE(test::bekleKadar([&] { return kimlikler().isEmpty(); }));
      EXPECT_EQ(teslimler.back().dosyalar, d.kalan);
    }
  }
}

} // namespace
