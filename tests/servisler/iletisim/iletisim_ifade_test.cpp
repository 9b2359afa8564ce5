// Reactions and deletions between two real conversation services through the in-memory
// relay, with literal frames for what a sender may not do: the content rules at both
// ends, repeats, forwarding without groups, and who may delete what.

#include "servisler/iletisim/iletisim_ortami.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kavilo;
using test::IletisimCihazi;

namespace {

// The devices enter their relay ends into `ag` when built and take them out when destroyed, so
// `ag` has to be declared before them. The fake clock comes first so that it is in place before
// any service is built.
class Ifade : public ::testing::Test {
protected:
  SahteSaat saat_;
  SaatKapsami kapsam_{saat_};
  QHash<QString, test::BellekIletisimYolu *> ag;
  IletisimCihazi a{QStringLiteral("A"), &ag};
  IletisimCihazi b{QStringLiteral("B"), &ag};

  // Each device holds the other as a paired row before its service starts, so a refusal in these
  // tests does not come from an unknown sender.
  void SetUp() override {
    a.esle(QStringLiteral("B"));
    b.esle(QStringLiteral("A"));
    test::tamamla(a.servis.baslat());
    test::tamamla(b.servis.baslat());
  }
  static void sakin(int ms = 300) { test::olaylariIsle(ms); }
  static QJsonObject ifade(const QString &id, const QString &tur, const QString &icerik) {
    return {{QStringLiteral("asama"), QStringLiteral("iletisim_ifade")},
            {QStringLiteral("id"), id},
            {QStringLiteral("grupId"), QStringLiteral("A_1")},
            {QStringLiteral("tur"), tur},
            {QStringLiteral("icerik"), icerik},
            {QStringLiteral("zaman"), qint64(1'700'000'000'000)}};
  }
  // `contains` adds 0 or 1 per message, so this counts the messages that name the id, not how
  // often one list repeats it.
  int alindilar(IletisimCihazi &c, const QString &id) {
    int n = 0;
    for (const QJsonObject &m : c.yol.asamalar(QStringLiteral("iletisim_alindi")))
      n += m.value(QStringLiteral("ids")).toArray().contains(id);
    return n;
  }
};

// The sender refuses what every receiver drops; the receiver drops it too, unanswered.
TEST_F(Ifade, IcerikKurallari) {
  // One verdict serves for both ends. `if_01` and `if_24` are the accepted edges, `if_00` and
  // `if_25` the refused neighbours, and the number needs its two digits. For emoji, 64 hearts pass
  // and 65 do not, and a letter or digit beside the emoji spoils it.
  const struct {
    const char *tur;
    QString icerik;
    bool gecerli;
  } durumlar[] = {
      {"ifade", QStringLiteral("if_01"), true},
      {"ifade", QStringLiteral("if_24"), true},
      {"ifade", QStringLiteral("if_25"), false},
      {"ifade", QStringLiteral("if_1"), false},
      {"ifade", QStringLiteral("if_00"), false},
      {"emoji", QString::fromUtf8("👍"), true},
      {"emoji", QString::fromUtf8("👍a"), false},
      {"emoji", QString::fromUtf8("1👍"), false},
      {"emoji", QString(64, QChar(0x2764)), true},
      {"emoji", QString(65, QChar(0x2764)), false},
      {"emoji", QString(), false},
  };
  int i = 0;
  for (const auto &d : durumlar) {
    IletisimServisi::IfadeSecenekleri s;
    (std::string(d.tur) == "ifade" ? s.ifadeKodu : s.emojiler) = d.icerik;
    EXPECT_EQ(test::tamamla(a.servis.ifadeGonder(QStringLiteral("B"), s)), d.gecerli) << i;
    // The counter moves here: for the third row, `if_25`, the check above reports 2, while those
    // below report 3 and use the id `A_x3_0`.
    const QString id = QStringLiteral("A_x%1_0").arg(++i);
    b.sinyal(QStringLiteral("A"), ifade(id, QString::fromLatin1(d.tur), d.icerik));
    // Looked up by the literal id, because the valid sends by `a` in this loop also travel to `b`
    // over the relay and may leave records of their own there.
    EXPECT_EQ(b.oku(id).has_value(), d.gecerli) << i;
    EXPECT_EQ(alindilar(b, id), d.gecerli ? 1 : 0) << i;
  }
  // An empty id is dropped.
  const std::size_t once = b.yol.asamalar(QStringLiteral("iletisim_alindi")).size();
  b.sinyal(QStringLiteral("A"), ifade(QString(), QStringLiteral("ifade"), QStringLiteral("if_02")));
  EXPECT_EQ(b.yol.asamalar(QStringLiteral("iletisim_alindi")).size(), once);
}

// A reaction goes, is stored once however often it comes, and is acknowledged each time;
// the sender's record reaches `ulasti`.
TEST_F(Ifade, GidisTekrarVeAlindi) {
  IletisimServisi::IfadeSecenekleri s;
  s.ifadeKodu = QStringLiteral("if_03");
  ASSERT_TRUE(test::tamamla(a.servis.ifadeGonder(QStringLiteral("B"), s)));
  s = {};
  s.emojiler = QString::fromUtf8("👍");
  ASSERT_TRUE(test::tamamla(a.servis.ifadeGonder(QStringLiteral("B"), s)));
  sakin();
  const std::vector<IletisimKaydi> gidenler = a.hepsi();
  ASSERT_EQ(gidenler.size(), 2u);
  for (const IletisimKaydi &k : gidenler) {
    // Reached only when B's acknowledgement has come back and been applied, so this covers both
    // directions of the relay.
    EXPECT_EQ(a.durum(k.id), u"ulasti");
    const auto g = b.oku(k.id);
    ASSERT_TRUE(g);
    // An offered file waits at the receiver as `bekliyor`; a reaction has nothing left to fetch
    // and is stored as finished.
    EXPECT_EQ(g->durum, u"indirildi");
    EXPECT_EQ(g->icerik, k.icerik);
    EXPECT_EQ(g->tur, k.tur);
    EXPECT_TRUE(k.id.endsWith(u"_0"));
  }
  // `gidenler` keeps frames in sending order, so this is the `if_03` reaction just as A sent it,
  // with an id B already holds.
  const QJsonObject m = a.yol.asamalar(QStringLiteral("iletisim_ifade")).front();
  b.sinyal(QStringLiteral("A"), m);
  EXPECT_EQ(b.hepsi().size(), 2u);
  // One acknowledgement answered the relayed copy, the other this repeat, while the record count
  // stayed at two.
  EXPECT_EQ(alindilar(b, m.value(QStringLiteral("id")).toString()), 2);
}

// Forwarded copies and group reactions while there are no groups: dropped.
TEST_F(Ifade, GruplarYokkenAktarmaYok) {
  // Sender and content would pass on their own, so the refusal must come from the group fields.
  // They are tried separately: `kumeId` with a forwarding list here, `asil` in the second frame.
  QJsonObject m = ifade(QStringLiteral("A_g_0"), QStringLiteral("ifade"), QStringLiteral("if_04"));
  m.insert(QStringLiteral("kumeId"), QStringLiteral("kume1"));
  m.insert(QStringLiteral("aktar"), QJsonArray{QStringLiteral("C")});
  b.sinyal(QStringLiteral("A"), m);
  QJsonObject asil = ifade(QStringLiteral("A_h_0"), QStringLiteral("ifade"), QStringLiteral("if_04"));
  asil.insert(QStringLiteral("asil"), QStringLiteral("C"));
  b.sinyal(QStringLiteral("A"), asil);
  EXPECT_TRUE(b.hepsi().empty());
  EXPECT_TRUE(b.yol.asamalar(QStringLiteral("iletisim_alindi")).empty());
  // The relay end records a frame even when its target is not in the map, so a copy forwarded to
  // the absent C would show up here.
  EXPECT_TRUE(b.yol.asamalar(QStringLiteral("iletisim_ifade")).empty());
}

// Delete for me, for both, and what a peer's delete may touch.
TEST_F(Ifade, Silme) {
  a.kayit(QStringLiteral("g1"), QStringLiteral("B"), QStringLiteral("giden"), QStringLiteral("ulasti"));
  a.kayit(QStringLiteral("g2"), QStringLiteral("B"), QStringLiteral("giden"), QStringLiteral("indirildi"));
  a.kayit(QStringLiteral("a1"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  b.kayit(QStringLiteral("g1"), QStringLiteral("A"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  b.kayit(QStringLiteral("g2"), QStringLiteral("A"), QStringLiteral("gelen"), QStringLiteral("indirildi"));
  b.kayit(QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("giden"), QStringLiteral("ulasti"));
  test::tamamla(a.servis.sil(QStringLiteral("B"), {QStringLiteral("g2")}));
  sakin();
  // The row stays, with a deleted status; a removed one would read `<yok>`.
  EXPECT_EQ(a.durum(QStringLiteral("g2")), u"silindi");
  EXPECT_TRUE(a.yol.asamalar(QStringLiteral("iletisim_sil")).empty());
  EXPECT_EQ(b.durum(QStringLiteral("g2")), u"indirildi");
  // Both rows are deleted at A, but only `g1` was sent by A, so it alone is named to B.
  test::tamamla(a.servis.sil(QStringLiteral("B"), {QStringLiteral("g1"), QStringLiteral("a1")}, true));
  sakin();
  const std::vector<QJsonObject> siller = a.yol.asamalar(QStringLiteral("iletisim_sil"));
  ASSERT_EQ(siller.size(), 1u);
  EXPECT_EQ(siller[0].value(QStringLiteral("ids")).toArray(), QJsonArray{QStringLiteral("g1")});
  EXPECT_EQ(a.durum(QStringLiteral("a1")), u"silindi");
  EXPECT_EQ(b.durum(QStringLiteral("g1")), u"silindi");
  EXPECT_EQ(b.durum(QStringLiteral("a1")), u"ulasti");
  // A's literal delete of B's outgoing record, of a record of another peer, of an
  // unknown id: nothing changes.
  b.kayit(QStringLiteral("c1"), QStringLiteral("C"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  b.sinyal(QStringLiteral("A"), R"({"asama":"iletisim_sil","ids":["a1","c1","yok"]})");
  EXPECT_EQ(b.durum(QStringLiteral("a1")), u"ulasti");
  EXPECT_EQ(b.durum(QStringLiteral("c1")), u"bekliyor");
  // Group records: deleted here, one message per peer for the outgoing ones.
  a.kayit(QStringLiteral("k1"), QStringLiteral("B"), QStringLiteral("giden"), QStringLiteral("ulasti"));
  a.kayit(QStringLiteral("k2"), QStringLiteral("C"), QStringLiteral("giden"), QStringLiteral("ulasti"));
  a.kayit(QStringLiteral("k3"), QStringLiteral("C"), QStringLiteral("gelen"), QStringLiteral("indirildi"));
  const qint64 sayac = a.servis.degisimSayaci().deger();
  std::vector<IletisimKaydi> grup{*a.oku(QStringLiteral("k1")), *a.oku(QStringLiteral("k2")),
                                  *a.oku(QStringLiteral("k3"))};
  test::tamamla(a.servis.silGrup(grup, true));
  for (const char *id : {"k1", "k2", "k3"})
    EXPECT_EQ(a.durum(QString::fromLatin1(id)), u"silindi");
  // One from the earlier delete of `g1`, one now for `k1`.
  EXPECT_EQ(a.yol.asamalar(QStringLiteral("iletisim_sil"), QStringLiteral("B")).size(), 2u);
  const auto c = a.yol.asamalar(QStringLiteral("iletisim_sil"), QStringLiteral("C"));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].value(QStringLiteral("ids")).toArray(), QJsonArray{QStringLiteral("k2")});
  // The counter moves once for the whole call, although three records changed: from 7, say, to 8
  // and not to 10.
  EXPECT_EQ(a.servis.degisimSayaci().deger(), sayac + 1);
}

} // namespace
