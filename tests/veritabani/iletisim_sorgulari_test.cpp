// The conversation writes that peers drive: a reported status against every stored one
// in both directions, offers inserted only when absent, and changes guarded by the
// status a record still holds.

#include "cekirdek/saat.h"
#include "veritabani/iletisim_sorgulari.h"
#include "vt_yardim.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::vt;

namespace {

constexpr qint64 kBaslangicMs = 1'700'000'000'000;

class IletisimYazimi : public ::testing::Test {
protected:
  QTemporaryDir dir;
  Veritabani v{dir.filePath("kavilo.sqlite")};
  SahteSaat s{kBaslangicMs};
  SaatKapsami kapsam{s};

  IletisimKayitlariCompanion kayit(const QString &id, const QString &es, const QString &yon, const QString &durum,
                                   const QString &tur = "oge") {
    return IletisimKayitlariCompanion::insert(id, es, yon, "g", tur, durum, s.simdi(), s.simdi());
  }
  void ekle(const IletisimKayitlariCompanion &c) { test::tamamla(v.iletisim().iletisimKaydet(c)); }
  QString durum(const QString &id) {
    const auto k = test::tamamla(v.iletisim().iletisimKaydiGetir(id));
    return k ? k->durum : QStringLiteral("<yok>");
  }
};

const QStringList kDurumlar{"gonderiliyor", "bekliyor", "ulasti",    "indiriliyor",  "indirildi",
                            "reddedildi",   "silindi",  "kapatildi", "suresi_doldu", "hata"};
const QStringList kBildirilenler{"ulasti", "indirildi", "reddedildi", "suresi_doldu", "silindi"};

} // namespace

// Every stored status × every reportable one, for outgoing and incoming records: "1" where
// the report changes the record (reports in the order of kBildirilenler).
TEST_F(IletisimYazimi, BildirilenDurumSiraKurali) {
  struct Satir {
    const char *durum, *giden, *gelen;
  };
  const Satir tablo[] = {
      {"gonderiliyor", "11111", "00111"}, {"bekliyor", "11111", "00111"},  {"ulasti", "01111", "00111"},
      {"indiriliyor", "01111", "00111"},  {"indirildi", "00111", "00111"}, {"reddedildi", "00001", "00001"},
      {"silindi", "00000", "00000"},      {"kapatildi", "00001", "00001"}, {"suresi_doldu", "11101", "00101"},
      {"hata", "11111", "00111"},
  };
  ASSERT_EQ(std::size(tablo), std::size_t(kDurumlar.size()));
  for (const Satir &t : tablo)
    for (const char *yon : {"giden", "gelen"})
      for (int i = 0; i < kBildirilenler.size(); ++i) {
        const QString id = QStringLiteral("%1_%2_%3").arg(t.durum, yon).arg(i);
        ekle(kayit(id, "A", yon, t.durum));
        const qint64 n = test::tamamla(v.iletisim().iletisimDurumBildir("A", {id}, kBildirilenler[i], false, true));
        const bool beklenen = (QLatin1String(yon) == "giden" ? t.giden : t.gelen)[i] == '1';
        EXPECT_EQ(n, beklenen ? 1 : 0) << t.durum << " " << yon << " ← " << kBildirilenler[i].toStdString();
        EXPECT_EQ(durum(id), beklenen ? kBildirilenler[i] : QString::fromLatin1(t.durum)) << id.toStdString();
      }
}

TEST_F(IletisimYazimi, BildirimYalnizGonderenin) {
  ekle(kayit("a", "A", "giden", "gonderiliyor"));
  ekle(kayit("b", "B", "giden", "gonderiliyor"));
  ekle(kayit("c", "A", "gelen", "bekliyor"));
  ekle(kayit("e", "A", "giden", "gonderiliyor", "ifade"));
  // Another peer's record, and an incoming one under yalnizGiden, stay.
  EXPECT_EQ(test::tamamla(v.iletisim().iletisimDurumBildir("A", {"a", "b", "c", "yok"}, "silindi", true)), 1);
  EXPECT_EQ((QStringList{durum("a"), durum("b"), durum("c")}), (QStringList{"silindi", "gonderiliyor", "bekliyor"}));
  // An acknowledgement takes any kind; a reported status only items.
  EXPECT_EQ(test::tamamla(v.iletisim().iletisimDurumBildir("A", {"e"}, "reddedildi", false, true)), 0);
  EXPECT_EQ(test::tamamla(v.iletisim().iletisimDurumBildir("A", {"e"}, "ulasti", true)), 1);
  EXPECT_EQ(durum("e"), "ulasti");
  // More ids than one statement binds, one transaction.
  QStringList cok;
  std::vector<IletisimKayitlariCompanion> l;
  for (int i = 0; i < 1875; ++i) {
    cok << QStringLiteral("t%1").arg(i);
    l.push_back(kayit(cok.back(), "A", "giden", "gonderiliyor"));
  }
  test::tamamla(v.iletisim().iletisimYoksaEkle(l));
  s.ilerlet(5000);
  EXPECT_EQ(test::tamamla(v.iletisim().iletisimDurumBildir("A", cok, "ulasti", true)), 1875);
  const auto k = test::tamamla(v.iletisim().iletisimKaydiGetir("t1874"));
  ASSERT_TRUE(k);
  EXPECT_EQ(k->guncelleme.toSecsSinceEpoch(), kBaslangicMs / 1000 + 5);
}

TEST_F(IletisimYazimi, YoksaEkleYenileriVeEslesenleriVerir) {
  ekle(kayit("var_gelen", "A", "gelen", "indirildi"));
  ekle(kayit("baskasinin", "B", "gelen", "bekliyor"));
  ekle(kayit("bizim_giden", "A", "giden", "gonderiliyor"));
  auto yeni = kayit("var_gelen", "A", "gelen", "bekliyor");
  const auto r = test::tamamla(v.iletisim().iletisimYoksaEkle(
      {kayit("y1", "A", "gelen", "bekliyor"), yeni, kayit("baskasinin", "A", "gelen", "bekliyor"),
       kayit("bizim_giden", "A", "gelen", "bekliyor"), kayit("y1", "A", "gelen", "bekliyor"),
       kayit("y2", "A", "gelen", "bekliyor")}));
  EXPECT_EQ(r.yeniler, (QStringList{"y1", "y2"}));
  EXPECT_EQ(r.eslesenler, (QStringList{"y1", "var_gelen", "y2"}));
  // Nothing stored is overwritten.
  EXPECT_EQ((QStringList{durum("var_gelen"), durum("baskasinin"), durum("bizim_giden")}),
            (QStringList{"indirildi", "bekliyor", "gonderiliyor"}));
  const auto k = test::tamamla(v.iletisim().iletisimKaydiGetir("baskasinin"));
  ASSERT_TRUE(k);
  EXPECT_EQ(k->esCihazId, "B");
}

TEST_F(IletisimYazimi, DurumDegisimiTuttuguDurumaBagli) {
  ekle(kayit("a", "A", "gelen", "indiriliyor"));
  ekle(kayit("b", "A", "gelen", "indirildi"));
  ekle(kayit("c", "B", "gelen", "indiriliyor"));
  ekle(kayit("d", "A", "giden", "indiriliyor"));
  IletisimSorgulari::DurumDegisimi d{{"a", "b", "c", "d"}, "bekliyor", {"indiriliyor"}, QString("A"), QString("gelen")};
  EXPECT_EQ(test::tamamla(v.iletisim().iletisimDurumDegistir(d)), QStringList{"a"});
  EXPECT_EQ((QStringList{durum("a"), durum("b"), durum("c"), durum("d")}),
            (QStringList{"bekliyor", "indirildi", "indiriliyor", "indiriliyor"}));
  d.esCihazId.reset();
  d.yon.reset();
  const QStringList l = test::tamamla(v.iletisim().iletisimDurumDegistir(d));
  EXPECT_EQ(QSet<QString>(l.begin(), l.end()), (QSet<QString>{"c", "d"}));
  d.eskiDurumlar.clear();
  EXPECT_TRUE(test::tamamla(v.iletisim().iletisimDurumDegistir(d)).isEmpty());
}

// Several groups' members in one job: each group's rows as its own read gives them, a
// group without rows (or named twice) absent or once.
TEST_F(IletisimYazimi, GruplarinUyeleriTekIsteTopluOkunur) {
  for (const char *k : {"k1", "k2", "k3"})
    test::tamamla(v.iletisim().grupKaydet(GruplarCompanion::insert(k, "G", "aile", "a", s.simdi(), s.simdi())));
  for (const auto &[k, c] :
       std::vector<std::pair<QString, QString>>{{"k1", "b"}, {"k2", "z"}, {"k1", "a"}, {"k2", "y"}})
    test::tamamla(v.iletisim().grupUyesiKaydet(GrupUyeleriCompanion::insert(k, c, s.simdi())));
  const QHash<QString, std::vector<GrupUyesi>> h =
      test::tamamla(v.iletisim().gruplarinUyeleriGetir({"k2", "k3", "k1", "k2", "yok"}));
  EXPECT_EQ(QSet<QString>(h.keyBegin(), h.keyEnd()), (QSet<QString>{"k1", "k2"}));
  for (const QString k : {"k1", "k2"}) {
    const std::vector<GrupUyesi> tek = test::tamamla(v.iletisim().grupUyeleriGetir(k));
    ASSERT_EQ(h.value(k).size(), 2u);
    for (std::size_t i = 0; i < tek.size(); ++i)
      EXPECT_EQ(h.value(k)[i].cihazId, tek[i].cihazId) << k.toStdString();
  }
}

// An applied group version is one transaction: a member row that cannot be written keeps
// the group's old rows, invited ones included; a good one replaces the members and keeps
// the invited rows given; the group's deletion takes row and members together.
TEST_F(IletisimYazimi, GrupUygulamasiTekIslem) {
  auto satir = [&](qint64 surum) {
    GruplarCompanion g = GruplarCompanion::insert("k1", "Aile", "aile", "a", s.simdi(), s.simdi());
    g.surum = surum;
    return g;
  };
  auto uye = [&](const QString &c, const QString &durum) {
    GrupUyeleriCompanion u = GrupUyeleriCompanion::insert("k1", c, s.simdi());
    u.durum = durum;
    return u;
  };
  test::tamamla(v.iletisim().grupUygula(satir(1), {uye("a", "aktif")}, {uye("d", "davetli")}));
  GrupUyeleriCompanion bozuk;
  bozuk.kumeId = QStringLiteral("k1");
  bozuk.cihazId = QStringLiteral("x"); // no `katilma`: the insert fails
  EXPECT_ANY_THROW(test::tamamla(v.iletisim().grupUygula(satir(2), {uye("b", "aktif"), bozuk}, {})));
  auto cihazlar = [&] {
    QStringList l;
    for (const GrupUyesi &u : test::tamamla(v.iletisim().grupUyeleriGetir("k1")))
      l << u.cihazId + u':' + u.durum;
    l.sort();
    return l;
  };
  EXPECT_EQ(cihazlar(), (QStringList{"a:aktif", "d:davetli"}));
  EXPECT_EQ(test::tamamla(v.iletisim().grupGetir("k1"))->surum, 1);
  test::tamamla(v.iletisim().grupUygula(satir(2), {uye("a", "aktif"), uye("b", "aktif")}, {uye("d", "davetli")}));
  EXPECT_EQ(cihazlar(), (QStringList{"a:aktif", "b:aktif", "d:davetli"}));
  EXPECT_EQ(test::tamamla(v.iletisim().grupGetir("k1"))->surum, 2);
  test::tamamla(v.iletisim().grupSil("k1"));
  EXPECT_FALSE(test::tamamla(v.iletisim().grupGetir("k1")));
  EXPECT_TRUE(cihazlar().isEmpty());
}

// A conversation's watch reads only the rows a write changed and tells which: after each
// step its records are those a fresh watch reads (order by time, equal times in row order,
// every field), and the ids it names are the ones changed, added or removed. Steps: new
// records (one at an equal time, one of another peer, one in a group), a status change, a
// time that moves a record, a record leaving the conversation for a group, a permanent
// deletion, a write of many rows (the whole list again, no ids named), and a write of
// another peer's record only.
TEST_F(IletisimYazimi, KonusmaIzlemesiDegisenSatirlariOkur) {
  auto zamanli = [&](const QString &id, const QString &es, qint64 sn, const QString &kume = {}) {
    auto c = kayit(id, es, "gelen", "bekliyor");
    c.zaman = QDateTime::fromSecsSinceEpoch(sn);
    c.kumeId = kume;
    return c;
  };
  ekle(zamanli("a", "A", 100));
  ekle(zamanli("b", "A", 200));
  std::optional<KonusmaTeslimi> son;
  auto canli = v.iletisim().konusmaIzle("A");
  QObject baglam;
  Abonelik ab = canli.dinle(&baglam, [&](const KonusmaTeslimi &t) { son = t; });
  ASSERT_TRUE(test::bekleKadar([&] { return son.has_value(); }));
  EXPECT_FALSE(son->degisenler);
  auto ozet = [](const std::vector<IletisimKaydi> &l) {
    QStringList s;
    for (const IletisimKaydi &k : l)
      s << QStringLiteral("%1/%2/%3/%4").arg(k.id, k.durum).arg(k.zaman.toSecsSinceEpoch()).arg(k.dosyaAdi);
    return s;
  };
  auto taze = [&] {
    std::optional<KonusmaTeslimi> t;
    QObject b;
    Abonelik a = v.iletisim().konusmaIzle("A").dinle(&b, [&](const KonusmaTeslimi &x) { t = x; });
    EXPECT_TRUE(test::bekleKadar([&] { return t.has_value(); }));
    return t ? ozet(*t->kayitlar) : QStringList{};
  };
  struct Adim {
    const char *ad;
    std::function<void()> yaz;
    std::optional<QStringList> degisen;
  };
  const std::vector<Adim> adimlar{
      {"yeni_kayitlar",
       [&] {
         test::tamamla(v.iletisim().iletisimYoksaEkle(
             {zamanli("c", "A", 200), zamanli("x", "B", 150), zamanli("g", "A", 150, "k1"), zamanli("d", "A", 50)}));
       },
       QStringList{"c", "d"}},
      {"durum",
       [&] {
         IletisimKayitlariCompanion c;
         c.durum = QStringLiteral("indirildi");
         c.dosyaAdi = QStringLiteral("yeni.jpg");
         test::tamamla(v.iletisim().iletisimGuncelle({"b"}, c));
       },
       QStringList{"b"}},
      {"zaman_tasir",
       [&] {
         IletisimKayitlariCompanion c;
         c.zaman = QDateTime::fromSecsSinceEpoch(10);
         test::tamamla(v.iletisim().iletisimGuncelle({"c"}, c));
       },
       QStringList{"c"}},
      {"gruba_gecer",
       [&] {
         IletisimKayitlariCompanion c;
         c.kumeId = QStringLiteral("k1");
         test::tamamla(v.iletisim().iletisimGuncelle({"a"}, c));
       },
       QStringList{"a"}},
      {"kalici_silinir",
       [&] {
         test::tamamla(v.iletisim().iletisimSilKalici({"d", "x"}));
       },
       QStringList{"d"}},
      {"cok_satir",
       [&] {
         std::vector<IletisimKayitlariCompanion> l;
         for (int i = 0; i < 600; ++i)
           l.push_back(zamanli(QStringLiteral("t%1").arg(i), "A", 300 + i % 7));
         test::tamamla(v.iletisim().iletisimYoksaEkle(l));
       },
       std::nullopt},
      {"baskasinin", [&] { ekle(zamanli("y", "B", 400)); }, QStringList{}},
  };
  for (const Adim &a : adimlar) {
    const quint64 surum = son->surum;
    a.yaz();
    ASSERT_TRUE(test::bekleKadar([&] { return son->surum > surum; })) << a.ad;
    test::olaylariIsle(30);
    EXPECT_EQ(ozet(*son->kayitlar), taze()) << a.ad;
    // The newest records read alone are the watch's last ones (equal times in row order).
    const QStringList butun = ozet(*son->kayitlar);
    for (int n : {1, 3, 100, 10'000})
      EXPECT_EQ(ozet(test::tamamla(v.iletisim().konusmaSonu("A", n))),
                butun.mid(std::max<qsizetype>(0, butun.size() - n)))
          << a.ad << " " << n;
    ASSERT_EQ(son->degisenler.has_value(), a.degisen.has_value()) << a.ad;
    if (a.degisen) {
      QStringList d = *son->degisenler;
      d.sort();
      EXPECT_EQ(d, *a.degisen) << a.ad;
    }
  }
  const QStringList ilk = ozet(*son->kayitlar).mid(0, 2);
  EXPECT_EQ(ilk, (QStringList{"c/bekliyor/10/", "b/indirildi/200/yeni.jpg"}));
  // A group's: "g" (150), then "a" (100, moved into it).
  EXPECT_EQ(ozet(test::tamamla(v.iletisim().kumeKonusmasiSonu("k1", 1))), QStringList{"g/bekliyor/150/"});
  EXPECT_EQ(ozet(test::tamamla(v.iletisim().kumeKonusmasiSonu("k1", 5))),
            (QStringList{"a/bekliyor/100/", "g/bekliyor/150/"}));
  // A send's copies to the group's members share a batch id: the older ones of the
  // newest sends come with them, before them; a send not among the newest does not.
  const auto kopya = [&](const QString &id, qint64 sn, const QString &grupId) {
    auto c = zamanli(id, "U" + id, sn, "k1");
    c.yon = QStringLiteral("giden");
    c.grupId = grupId;
    return c;
  };
  test::tamamla(v.iletisim().iletisimYoksaEkle({kopya("h", 90, "gH"), kopya("s1", 120, "gS"), kopya("s2", 160, "gS")}));
  const struct {
    int n;
    QStringList beklenen;
  } kopyalar[] = {
      {1, {"s1/bekliyor/120/", "s2/bekliyor/160/"}},
      {2, {"s1/bekliyor/120/", "g/bekliyor/150/", "s2/bekliyor/160/"}},
      {3, {"s1/bekliyor/120/", "g/bekliyor/150/", "s2/bekliyor/160/"}},
      {5, {"h/bekliyor/90/", "a/bekliyor/100/", "s1/bekliyor/120/", "g/bekliyor/150/", "s2/bekliyor/160/"}},
  };
  for (const auto &d : kopyalar)
    EXPECT_EQ(ozet(test::tamamla(v.iletisim().kumeKonusmasiSonu("k1", d.n))), d.beklenen) << d.n;
}
