// Blocking and reporting: the stored list and its order, unreadable stored forms,
// overlapping changes, refusal counts, the evidence of a report and its queue while the
// server cannot be reached.

#include "servisler/iletisim/iletisim_ortami.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kavilo;
using test::IletisimCihazi;

namespace {

class Engel : public ::testing::Test {
protected:
  SahteSaat saat_;
  SaatKapsami kapsam_{saat_};
  IletisimCihazi c{QStringLiteral("A"), nullptr};

  QString kayitli() { return c.tercihler.metin(EngelServisi::kListeAnahtari).value_or(QString()); }
  QStringList idler() {
    QStringList l;
    for (const EngelliKullanici &e : c.engel.liste())
      l << e.id;
    return l;
  }
};

} // namespace

TEST_F(Engel, ListeSirasiVeKayitBicimi) {
  EXPECT_FALSE(c.engel.engelliMi(QString()));
  EXPECT_FALSE(test::tamamla(c.engel.engelle(QString(), "x")));
  ASSERT_TRUE(test::tamamla(c.engel.engelle("u1", "Bir")));
  saat_.ilerlet(5);
  ASSERT_TRUE(test::tamamla(c.engel.engelle("u2", "İki")));
  saat_.ilerlet(5);
  ASSERT_TRUE(test::tamamla(c.engel.engelle("u1", "Bir yeni")));
  EXPECT_EQ(idler(), (QStringList{"u2", "u1"}));
  EXPECT_EQ(kayitli(), QStringLiteral(R"([{"id":"u2","ad":"İki","t":%1},{"id":"u1","ad":"Bir yeni","t":%2}])")
                           .arg(saat_.simdiMs() - 5)
                           .arg(saat_.simdiMs()));
  // Unblocking removes the refusal count too, also for an id that is not listed.
  ASSERT_TRUE(test::tamamla(c.engel.reddedildi("u1")));
  ASSERT_TRUE(test::tamamla(c.engel.reddedildi("u1")));
  ASSERT_TRUE(test::tamamla(c.engel.reddedildi("u1")));
  ASSERT_TRUE(test::tamamla(c.engel.reddedildi("u3")));
  EXPECT_EQ(c.engel.redSayilari().value("u1"), 3);
  ASSERT_TRUE(test::tamamla(c.engel.engelle("u3", "Üç"))); // a block changes no count
  EXPECT_EQ(c.engel.redSayilari().value("u3"), 1);
  ASSERT_TRUE(test::tamamla(c.engel.engeliKaldir("u1")));
  ASSERT_TRUE(test::tamamla(c.engel.engeliKaldir("u3")));
  EXPECT_EQ(idler(), QStringList{"u2"});
  EXPECT_EQ(c.tercihler.metin(EngelServisi::kRedAnahtari), QStringLiteral("{}"));
  EXPECT_FALSE(test::tamamla(c.engel.reddedildi(QString())));
  // A fresh service reads the same.
  EngelServisi ikinci(c.tercihler, nullptr, nullptr);
  EXPECT_EQ(ikinci.liste(), c.engel.liste());
}

TEST_F(Engel, CozulemeyenListeAyriSaklanir) {
  struct Durum {
    const char *metin;
    QStringList kalan;
  };
  const Durum tablo[] = {{"{", {}},
                         {R"([1,{"id":""},{"id":"u1"}])", {"u1"}},
                         {R"([{"id":"u2","ad":3,"t":"x"}])", {"u2"}},
                         {R"({"id":"u3"})", {}}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.metin);
    IletisimCihazi e("B", nullptr);
    ASSERT_TRUE(test::tamamla(e.tercihler.metinYaz(EngelServisi::kListeAnahtari, QString::fromUtf8(d.metin))));
    EngelServisi s(e.tercihler, nullptr, nullptr);
    QStringList l;
    for (const EngelliKullanici &k : s.liste())
      l << k.id;
    EXPECT_EQ(l, d.kalan);
    const bool temiz = std::string_view(d.metin) == R"([{"id":"u2","ad":3,"t":"x"}])";
    ASSERT_TRUE(test::bekleKadar([&] { return temiz || e.tercihler.metin(EngelServisi::kBozukAnahtari).has_value(); }));
    if (!temiz)
      EXPECT_EQ(e.tercihler.metin(EngelServisi::kBozukAnahtari), QString::fromUtf8(d.metin));
    else
      EXPECT_EQ(s.liste().front().ad, "u2"); // a name that is not text is the id
    // The next block writes the list anew and keeps what was read.
    ASSERT_TRUE(test::tamamla(s.engelle("yeni", "Yeni")));
    EXPECT_EQ(s.liste().size(), std::size_t(d.kalan.size() + 1));
  }
}

TEST_F(Engel, CakisanEngellemelerKaybolmaz) {
  std::vector<QCoro::Task<bool>> gorevler;
  for (int i = 0; i < 50; ++i)
    gorevler.push_back(c.engel.engelle(QStringLiteral("k%1").arg(i), QStringLiteral("Kişi %1").arg(i)));
  for (auto &g : gorevler)
    EXPECT_TRUE(test::tamamla(std::move(g)));
  EXPECT_EQ(c.engel.liste().size(), 50u);
  EngelServisi okunan(c.tercihler, nullptr, nullptr);
  EXPECT_EQ(okunan.liste().size(), 50u);
}

TEST_F(Engel, KisiHesabiylaYoksaCihaziylaEngellenir) {
  c.esle("B", 1, "t", "hesap-B");
  c.esle("C");
  ASSERT_TRUE(test::tamamla(c.engel.kisiyiEngelle("B")));
  ASSERT_TRUE(test::tamamla(c.engel.kisiyiEngelle("C", "Sevgi")));
  EXPECT_EQ(idler(), (QStringList{"hesap-B", "C"}));
  EXPECT_EQ(c.engel.liste().front().ad, "Cihaz B");
  EXPECT_EQ(c.engel.liste().back().ad, "Sevgi");
  // Another device of that account is blocked through its row.
  c.esle("B2", 1, "t", "hesap-B");
  const auto b2 = test::tamamla(c.db.cihazlar().cihazGetir("B2"));
  EXPECT_TRUE(c.engel.cihazEngelliMi("B2", b2));
  EXPECT_FALSE(c.engel.cihazEngelliMi("B2", std::nullopt));
}

TEST_F(Engel, BildirimKanitiVeSirasi) {
  c.esle("B", 1, "t", "hesap-B");
  // 25 incoming records in an order that is not their time's; one outgoing, one of a group.
  for (int i = 0; i < 25; ++i) {
    auto k = IletisimKayitlariCompanion::insert(QStringLiteral("g%1").arg(i), "B", "gelen", "g", "oge", "bekliyor",
                                                saat().simdi().addSecs((i * 7) % 25), saat().simdi());
    k.dosyaAdi = QStringLiteral("dosya%1").arg((i * 7) % 25);
    k.boyut = i;
    test::tamamla(c.db.iletisim().iletisimKaydet(k));
  }
  c.kayit("giden", "B", "giden", "ulasti");
  auto grup =
      IletisimKayitlariCompanion::insert("grup", "B", "gelen", "g", "oge", "bekliyor", saat().simdi(), saat().simdi());
  grup.kumeId = QStringLiteral("K");
  test::tamamla(c.db.iletisim().iletisimKaydet(grup));

  EXPECT_EQ(test::tamamla(c.engel.bildir("B", "olmayan")), EngelServisi::Bildirim::gecersiz);
  EXPECT_TRUE(c.engel.liste().isEmpty());
  EXPECT_EQ(test::tamamla(c.engel.bildir("B", "spam")), EngelServisi::Bildirim::gonderildi);
  ASSERT_EQ(c.yol.sikayetler.size(), 1u);
  const QJsonObject s = c.yol.sikayetler.front();
  EXPECT_EQ(s.value("hedefKullaniciId").toString(), "hesap-B");
  const QJsonArray ogeler = s.value("ogeler").toArray();
  ASSERT_EQ(ogeler.size(), 20);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(ogeler[i].toObject().value("ad").toString(), QStringLiteral("dosya%1").arg(24 - i));
  EXPECT_EQ(ogeler[0].toObject().value("tur").toString(), "oge");
  EXPECT_TRUE(c.engel.engelliMi("hesap-B"));
  // A peer without records: an empty list of evidence.
  EXPECT_EQ(test::tamamla(c.engel.bildir("BOS", "diger")), EngelServisi::Bildirim::gonderildi);
  EXPECT_EQ(c.yol.sikayetler.back().value("ogeler").toArray().size(), 0);
  EXPECT_EQ(c.yol.sikayetler.back().value("hedefKullaniciId").toString(), "");
  c.yol.sikayetler.pop_back();

  // Offline: queued (at most 20), blocked at once, sent after the next registration.
  c.yol.bagli = false;
  for (int i = 0; i < 22; ++i)
    EXPECT_EQ(test::tamamla(c.engel.bildir(QStringLiteral("D%1").arg(i), "taciz")), EngelServisi::Bildirim::sirada);
  EXPECT_EQ(c.engel.bekleyenSikayetSayisi(), 20);
  EXPECT_TRUE(c.engel.engelliMi("D21"));
  EXPECT_EQ(QJsonDocument::fromJson(c.tercihler.metin(EngelServisi::kBekleyenAnahtari)->toUtf8()).array().size(), 20);
  // A restart keeps the queue.
  EngelServisi yeniden(c.tercihler, &c.db, &c.yol);
  EXPECT_EQ(yeniden.bekleyenSikayetSayisi(), 20);
  c.yol.baglan();
  ASSERT_TRUE(
      test::bekleKadar([&] { return c.engel.bekleyenSikayetSayisi() == 0 && yeniden.bekleyenSikayetSayisi() == 0; }));
  // Both instances sent theirs: the first two of the 22 were dropped.
  EXPECT_EQ(c.yol.sikayetler.size(), 41u);
  EXPECT_EQ(c.yol.sikayetler[1].value("hedefCihazId").toString(), "D2");
  EXPECT_EQ(c.tercihler.metin(EngelServisi::kBekleyenAnahtari), QStringLiteral("[]"));
}
