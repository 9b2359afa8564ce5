// Link sync's export and merge on real databases and change logs of two devices in one
// process, on a fake clock: the export's bytes, the merge's rules over seeded pairs,
// what a peer's malformed or hostile export gets, one transaction, and an edit made while
// a merge runs.

#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "veritabani/baglanti_degisim.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

constexpr qint64 kBas = 1'700'000'000'000;

QString u(int i) { return QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')); }
QString klasorAdresi(int i) { return QStringLiteral("liste:00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

// One device: its database, preferences and change log.
struct Aygit {
  QTemporaryDir kok;
  TercihDeposu depo{kok.path() + "/tercihler.json"};
  Veritabani db{kok.path() + "/kavilo.sqlite"};
  std::shared_ptr<BaglantiDegisimKaydi> kayit = std::make_shared<BaglantiDegisimKaydi>(depo);

  Aygit() {
    test::tamamla(kayit->yukle());
    db.baglantilar().baglantiDegisimAlicisiAyarla(kayit);
  }
  ~Aygit() { BaglantiDegisimKaydi::ornekAyarla(nullptr); }
  void etkin() { BaglantiDegisimKaydi::ornekAyarla(kayit); }

  Baglanti ekle(const QString &uuid, const QString &adres, const QString &baslik, const QString &tur = "sayfa",
                std::optional<qint64> listeId = std::nullopt, QString kaynak = {}) {
    BaglantiSorgulari::BaglantiEkleSecenekleri s;
    s.listeId = listeId;
    s.kaynak = kaynak;
    s.olusturma = saat().simdi();
    s.yinele = true;
    return test::tamamla(db.baglantilar().baglantiEkle(adres, baslik, tur, uuid, s));
  }
  std::optional<Baglanti> bul(const QString &uuid) {
    for (const Baglanti &b : test::tamamla(db.baglantilar().tumBaglantilarListe()))
      if (b.uuid == uuid)
        return b;
    return std::nullopt;
  }
  void yenidenAdlandir(const QString &uuid, const QString &baslik) {
    BaglantiSorgulari::BaglantiGuncellemesi g;
    g.baslik = baslik;
    test::tamamla(db.baglantilar().baglantiGuncelle(bul(uuid)->id, g));
  }
  void sil(const QString &uuid) { test::tamamla(db.baglantilar().baglantiSil(bul(uuid)->id)); }

  BaglantiDisaAktarimi disa() {
    etkin();
    return test::tamamla(BaglantiEsitlemeServisi::disaAktar(db));
  }
  QJsonObject disaNesne() {
    return QJsonDocument::fromJson(test::tamamla(BaglantiEsitlemeServisi::belgeYaz(disa()))).object();
  }
  int birlestir(const QJsonObject &veri) {
    etkin();
    return test::tamamla(BaglantiEsitlemeServisi::birlestir(db, veri));
  }
  // Pulls the other's export, as a sync does.
  int cek(Aygit &es) { return birlestir(es.disaNesne()); }

  // "uuid|adres|baslik|tur|folder uuid|logo|kaynak" per row, ascending id.
  QStringList satirlar() {
    const auto l = test::tamamla(db.baglantilar().tumBaglantilarListe());
    QHash<qint64, QString> idler;
    for (const Baglanti &b : l)
      idler.insert(b.id, b.uuid);
    QStringList r;
    for (const Baglanti &b : l)
      r << QStringList{b.uuid, b.adres, b.baslik, b.tur, b.listeId ? idler.value(*b.listeId, "?") : "-", b.logo,
                       b.kaynak}
               .join(u'|');
    return r;
  }
};

struct Ortam {
  SahteSaat saat{kBas};
  SaatKapsami kapsam{saat};
  Ortam() { BaglantiEsitlemeServisi::sifirla(); }
  ~Ortam() { BaglantiEsitlemeServisi::sifirla(); }
};

QJsonObject nesne(const char *json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

TEST(BaglantiEsitleme, DisaAktarimBaytlari) {
  Ortam o;
  Aygit a;
  KlasorAyarlari::ornekAyarla(std::make_unique<KlasorAyarlari>(a.depo));
  struct Geri {
    ~Geri() { KlasorAyarlari::ornekAyarla(nullptr); }
  } geri;
  const Baglanti sayfa = a.ekle(u(1), "https://a.b/", "Sayfa \"1\"");
  o.saat.ilerlet(1000);
  const Baglanti klasor = a.ekle(u(2), klasorAdresi(2), "Klasör", "liste");
  a.ekle(u(3), "https://c.d/v.mp4", "Video", "video", klasor.id);
  const Baglanti haric = a.ekle(u(4), klasorAdresi(4), "Gizli", "liste");
  a.ekle(u(5), "https://e.f/", "Gizlinin", "sayfa", haric.id);
  const Baglanti kaynakli = a.ekle(u(6), klasorAdresi(6), "Liste", "liste", std::nullopt, "https://g.h/l.m3u");
  a.ekle(u(7), "http://kanal/1", "Kanal", "canli", kaynakli.id);
  a.ekle(u(8), "https://i.j/", "Yetim", "sayfa", 9999); // its folder id names no link
  test::tamamla(KlasorAyarlari::ornek()->yaz(u(4), {.yedek = false}));
  o.saat.ilerlet(5000);
  a.yenidenAdlandir(u(1), "Sayfa");
  a.sil(u(8));
  a.ekle(u(8), "https://i.j/", "Yetim", "sayfa", 9999); // a deletion record and a change now
  const qint64 t0 = kBas / 1000 * 1000, t1 = (kBas + 1000) / 1000 * 1000;
  const qint64 simdi = kBas + 6000;
  const QByteArray beklenen =
      QStringLiteral(R"({"ogeler":[)"
                     R"({"u":"u001","a":"https://a.b/","b":"Sayfa","t":"sayfa","l":"","k":"","o":%1,"p":null,"m":%3},)"
                     R"({"u":"u002","a":"%4","b":"Klasör","t":"liste","l":"","k":"","o":%2,"p":null,"m":%2},)"
                     R"({"u":"u003","a":"https://c.d/v.mp4","b":"Video","t":"video","l":"","k":"","o":%2,"p":"u002","m":%2},)"
                     R"({"u":"u006","a":"%5","b":"Liste","t":"liste","l":"","k":"https://g.h/l.m3u","o":%2,"p":null,"m":%2},)"
                     R"({"u":"u008","a":"https://i.j/","b":"Yetim","t":"sayfa","l":"","k":"","o":%6,"p":null,"m":%3}],)"
                     R"("silinen":[]})")
          .arg(t0)
          .arg(t1)
          .arg(simdi)
          .arg(klasorAdresi(2), klasorAdresi(6))
          .arg(simdi / 1000 * 1000)
          .toUtf8();
  // The added and deleted "u008" moved from the deletions to the changes: none left.
  EXPECT_EQ(test::tamamla(BaglantiEsitlemeServisi::belgeYaz(a.disa())), beklenen);
  a.sil(u(3));
  const auto d = a.disa();
  ASSERT_EQ(d.silinen.size(), 1u);
  EXPECT_EQ(d.silinen[0], (std::pair<QString, qint64>{u(3), simdi}));
  // The LAN answer: the kind first, then the same members.
  EXPECT_TRUE(test::tamamla(BaglantiEsitlemeServisi::uyeleriYaz(d)).endsWith(R"("silinen":[{"u":"u003","m":)" +
                                                                           QByteArray::number(simdi) + "}]"));
}

TEST(BaglantiEsitleme, AltiBinSiniri) {
  std::vector<Baglanti> satirlar;
  for (int i = 1; i <= 6500; ++i) {
    Baglanti b;
    b.id = i;
    b.uuid = QStringLiteral("k%1").arg(i);
    b.adres = QStringLiteral("https://a.b/%1").arg(i);
    b.tur = "sayfa";
    b.olusturma = QDateTime::fromMSecsSinceEpoch(kBas);
    satirlar.push_back(b);
  }
  const auto d = baglanti_esitleme::disaAktarimKur(satirlar, {}, {}, {});
  ASSERT_EQ(d.ogeler.size(), 6000u);
  EXPECT_EQ(d.ogeler.back().uuid, "k6000");
}

TEST(BaglantiEsitleme, IkiCihazinKurallari) {
  Ortam o;
  Aygit a, b;
  // One link both know; edited on both, the later edit wins on both after one exchange.
  a.ekle(u(1), "https://a.b/1", "Bir");
  ASSERT_EQ(b.cek(a), 1);
  EXPECT_EQ(b.satirlar(), a.satirlar());
  o.saat.ilerlet(1000);
  a.yenidenAdlandir(u(1), "A'nın");
  o.saat.ilerlet(1000);
  b.yenidenAdlandir(u(1), "B'nin");
  EXPECT_EQ(a.cek(b), 1);
  EXPECT_EQ(b.cek(a), 0);
  EXPECT_EQ(a.bul(u(1))->baslik, "B'nin");
  EXPECT_EQ(b.bul(u(1))->baslik, "B'nin");
  // Equal times: each keeps its own.
  o.saat.ilerlet(1000);
  a.yenidenAdlandir(u(1), "eşit A");
  b.yenidenAdlandir(u(1), "eşit B");
  EXPECT_EQ(a.cek(b), 0);
  EXPECT_EQ(b.cek(a), 0);
  EXPECT_EQ(a.bul(u(1))->baslik, "eşit A");
  EXPECT_EQ(b.bul(u(1))->baslik, "eşit B");

  // A folder deleted on A after B last changed it: B deletes it with its children and
  // keeps A's time; a child B changed after the deletion stays, at the top level, and A
  // gets it back.
  const Baglanti f = a.ekle(u(2), klasorAdresi(2), "Klasör", "liste");
  a.ekle(u(3), "https://a.b/3", "Çocuk 3", "sayfa", f.id);
  a.ekle(u(4), "https://a.b/4", "Çocuk 4", "sayfa", f.id);
  ASSERT_EQ(b.cek(a), 3);
  o.saat.ilerlet(1000);
  a.sil(u(2));
  const qint64 silme = o.saat.simdiMs();
  o.saat.ilerlet(1000);
  b.yenidenAdlandir(u(4), "B değiştirdi");
  EXPECT_EQ(b.cek(a), 2); // the folder, and the child that stays
  EXPECT_FALSE(b.bul(u(2)) || b.bul(u(3)));
  ASSERT_TRUE(b.bul(u(4)));
  EXPECT_FALSE(b.bul(u(4))->listeId);
  EXPECT_EQ(b.kayit->silinen.value(u(2)), silme);
  EXPECT_GT(b.kayit->degisim.value(u(4)), silme);
  EXPECT_FALSE(b.kayit->silinen.contains(u(4)));
  EXPECT_EQ(a.cek(b), 1);
  EXPECT_EQ(a.bul(u(4))->baslik, "B değiştirdi");
  EXPECT_FALSE(a.bul(u(4))->listeId);

  // A link deleted on A, changed on B afterwards: B keeps it with no deletion record.
  a.ekle(u(5), "https://a.b/5", "Beş");
  ASSERT_EQ(b.cek(a), 1);
  a.sil(u(5));
  o.saat.ilerlet(1000);
  b.yenidenAdlandir(u(5), "Beş B");
  EXPECT_EQ(b.cek(a), 0);
  EXPECT_TRUE(b.bul(u(5)));
  EXPECT_FALSE(b.kayit->silinen.contains(u(5)));
  EXPECT_EQ(a.cek(b), 1); // A's deletion is older than B's change
  EXPECT_EQ(a.bul(u(5))->baslik, "Beş B");

  // A link B never saw, whose deletion B holds with a later time, is not inserted.
  a.ekle(u(6), "https://a.b/6", "Altı");
  o.saat.ilerlet(1000);
  b.kayit->silinen.insert(u(6), o.saat.simdiMs());
  EXPECT_EQ(b.cek(a), 0);
  EXPECT_FALSE(b.bul(u(6)));

  // The same top-level address saved on both: one row each, neither inserts the other's.
  a.ekle(u(7), "https://ortak/", "A'da");
  b.ekle(u(8), "https://ortak/", "B'de");
  EXPECT_EQ(b.cek(a), 0);
  EXPECT_EQ(a.cek(b), 1); // only B's later deletion record of "u006" counts
  EXPECT_FALSE(a.bul(u(6)));
  EXPECT_FALSE(a.bul(u(8)));
  EXPECT_FALSE(b.bul(u(7)));
}

TEST(BaglantiEsitleme, KlasorSiralariVeZincirler) {
  Ortam o;
  Aygit a;
  const qint64 m = kBas;
  // A child before its folder comes in the second pass; a folder named inside a folder,
  // a link inside that, one inside a page, one inside itself and one inside an unknown
  // folder wait and are dropped.
  const QJsonObject veri = QJsonDocument::fromJson(QStringLiteral(R"({"ogeler":[
    {"u":"c1","a":"https://x/1","t":"sayfa","p":"f1","m":%1},
    {"u":"f1","a":"%2","b":"F1","t":"liste","m":%1},
    {"u":"f2","a":"%3","b":"F2","t":"liste","p":"f1","m":%1},
    {"u":"c2","a":"https://x/2","t":"sayfa","p":"f2","m":%1},
    {"u":"s1","a":"https://x/s","t":"sayfa","m":%1},
    {"u":"c3","a":"https://x/3","t":"sayfa","p":"s1","m":%1},
    {"u":"c4","a":"https://x/4","t":"sayfa","p":"c4","m":%1},
    {"u":"c5","a":"https://x/5","t":"sayfa","p":"yok","m":%1}],"silinen":[]})")
                                                       .arg(m)
                                                       .arg(klasorAdresi(1), klasorAdresi(2))
                                                       .toUtf8())
                               .object();
  EXPECT_EQ(a.birlestir(veri), 3);
  EXPECT_EQ(a.satirlar(), (QStringList{"f1|" + klasorAdresi(1) + "|F1|liste|-||", "s1|https://x/s||sayfa|-||",
                                       "c1|https://x/1||sayfa|f1||"}));
  EXPECT_EQ(a.kayit->degisim.value("c1"), m);
}

TEST(BaglantiEsitleme, GecersizGirdiler) {
  Ortam o;
  Aygit a;
  a.ekle(u(9), "https://silinecek/", "Gidecek");
  o.saat.ilerlet(1000);
  const qint64 m = o.saat.simdiMs();
  QJsonArray ogeler;
  auto oge = [&](const QString &uuid, const QString &adres, QJsonObject ek = {}) {
    QJsonObject e{{"u", uuid}, {"a", adres}, {"b", "B"}, {"t", "sayfa"}, {"m", m}, {"o", m}};
    for (auto i = ek.begin(); i != ek.end(); ++i)
      e.insert(i.key(), i.value());
    return e;
  };
  ogeler << 5 << QJsonObject{{"a", "https://x/"}} << oge("../x", "https://x/a") << oge("", "https://x/b")
         << oge(QString(65, 'z'), "https://x/c") << oge("m1", "https://x/d", {{"m", 1e300}})
         << oge("t1", "https://x/e", {{"t", "exe"}}) << oge("a1", "file:///etc/passwd")
         << oge("a2", "javascript:alert(1)") << oge("b1", "https://x/f", {{"b", 5}})
         << oge("p1", "https://x/g", {{"p", 7}}) << oge("o1", "https://x/h", {{"o", -1e300}})
         // Taken, with what is unsafe in them made empty, or read as the Part reads it.
         << oge("m2", "https://x/i", {{"m", "12"}, {"o", QJsonValue()}})
         << oge("l1", "https://x/j", {{"l", "javascript:x"}, {"k", "file:///etc/shadow"}})
         << oge("l2", "https://x/k", {{"l", "https://logo/x.png"}, {"k", "https://kaynak/"}})
         << oge("t2", "https://x/l", {{"t", QJsonValue()}});
  QJsonArray silinen;
  silinen << 5 << QJsonObject{{"u", ""}, {"m", m}} << QJsonObject{{"u", "../x"}, {"m", m}}
          << QJsonObject{{"u", u(9)}, {"m", m}};
  const int n = a.birlestir(QJsonObject{{"ogeler", ogeler}, {"silinen", silinen}});
  EXPECT_EQ(n, 5);
  EXPECT_EQ(a.satirlar(), (QStringList{"m2|https://x/i|B|sayfa|-||", "l1|https://x/j|B|sayfa|-||",
                                       "l2|https://x/k|B|sayfa|-|https://logo/x.png|https://kaynak/",
                                       "t2|https://x/l|B|sayfa|-||"}));
  EXPECT_EQ(a.bul("m2")->olusturma.toMSecsSinceEpoch(), 0); // `m` "12" counts as 0, `o` missing
  EXPECT_EQ(a.kayit->degisim.value("m2", -1), 0);
  EXPECT_EQ(a.kayit->silinen.value(u(9)), m);

  // `ogeler` that is no list: the deletions still apply.
  a.ekle(u(10), "https://x/z", "Z");
  o.saat.ilerlet(1000);
  EXPECT_EQ(a.birlestir(QJsonObject{{"ogeler", 5}, {"silinen", QJsonArray{QJsonObject{{"u", u(10)}, {"m", o.saat.simdiMs()}}}}}), 1);
  EXPECT_FALSE(a.bul(u(10)));
  EXPECT_EQ(a.birlestir(nesne(R"({"ogeler":{},"silinen":5})")), 0);

  // 7000 elements: the first 6000.
  QJsonArray cok;
  for (int i = 0; i < 7000; ++i)
    cok << QJsonObject{{"u", QStringLiteral("c%1").arg(i)}, {"a", QStringLiteral("https://cok/%1").arg(i)}, {"m", m}};
  EXPECT_EQ(a.birlestir(QJsonObject{{"ogeler", cok}}), 6000);
  EXPECT_FALSE(a.bul("c6000"));
  EXPECT_TRUE(a.bul("c5999"));
}

TEST(BaglantiEsitleme, TekIslemVeBirlesmeSirasindakiDegisiklik) {
  Ortam o;
  Aygit a, b;
  for (int i = 1; i <= 12; ++i)
    a.ekle(u(i), QStringLiteral("https://a.b/%1").arg(i), QStringLiteral("L%1").arg(i));
  b.ekle(u(20), "https://b/20", "Kalacak");
  o.saat.ilerlet(1000);
  const QJsonObject veri = [&] {
    QJsonObject v = a.disaNesne();
    v.insert("silinen", QJsonArray{QJsonObject{{"u", u(20)}, {"m", o.saat.simdiMs()}}});
    return v;
  }();
  // The tenth insert fails: nothing of the merge stays, its deletion and log times neither.
  test::tamamla(b.db.calistir([](vt::SqlBaglantisi &s) {
    s.calistir("CREATE TRIGGER onuncu BEFORE INSERT ON baglantilar WHEN (SELECT count(*) FROM baglantilar) >= 10 "
               "BEGIN SELECT RAISE(ABORT, 'onuncu satır'); END");
  }));
  const QStringList once = b.satirlar();
  const auto degisimOnce = b.kayit->degisim;
  EXPECT_EQ(b.birlestir(veri), 0);
  EXPECT_EQ(b.satirlar(), once);
  EXPECT_EQ(b.kayit->degisim, degisimOnce);
  EXPECT_FALSE(b.kayit->silinen.contains(u(20)));
  test::tamamla(b.db.calistir([](vt::SqlBaglantisi &s) { s.calistir("DROP TRIGGER onuncu"); }));
  EXPECT_EQ(b.birlestir(veri), 13);
  EXPECT_EQ(b.satirlar().size(), 12);

  // A rename made while a merge runs (between its plan and its write) is kept, and wins
  // at the next exchange.
  o.saat.ilerlet(1000);
  a.yenidenAdlandir(u(1), "A yeni");
  o.saat.ilerlet(1000);
  BaglantiEsitlemeServisi::birlesmeArasiKancasi() = [&b]() -> QCoro::Task<void> {
    b.yenidenAdlandir(u(1), "B sırasında");
    co_return;
  };
  const QJsonObject yeni = a.disaNesne();
  EXPECT_EQ(b.birlestir(yeni), 0);
  BaglantiEsitlemeServisi::birlesmeArasiKancasi() = nullptr;
  EXPECT_EQ(b.bul(u(1))->baslik, "B sırasında");
  EXPECT_GT(b.kayit->degisim.value(u(1)), a.kayit->degisim.value(u(1)));
  EXPECT_EQ(b.kayit->surum.deger(), 2); // its own add and this rename: the merge raised nothing
  EXPECT_EQ(a.cek(b), 1);
  EXPECT_EQ(a.bul(u(1))->baslik, "B sırasında");
}

TEST(BaglantiEsitleme, SunucuTarafiKarari) {
  Ortam o;
  Aygit a;
  a.etkin();
  BaglantiEsitlemeServisi::depoAyarla(&a.depo);
  struct Geri {
    ~Geri() { BaglantiEsitlemeServisi::depoAyarla(nullptr); }
  } geri;
  a.ekle(u(1), "https://a.b/", "A");
  Cihaz kendi;
  kendi.cihazId = "kendi";
  kendi.guvenToken = "t";
  Cihaz aile = kendi, kopuk = kendi, tokensiz = kendi;
  aile.cihazId = "aile";
  aile.katman = 1;
  kopuk.eslesmeKoptu = true;
  tokensiz.guvenToken.clear();
  auto yanit = [&](std::optional<Cihaz> c, bool bildir) {
    return test::tamamla(BaglantiEsitlemeServisi::istegiYanitla(a.db, c, bildir)).has_value();
  };
  // Off: refused; "bildir" switches it on and is answered; from then on asked plainly.
  EXPECT_FALSE(yanit(kendi, false));
  EXPECT_TRUE(yanit(kendi, true));
  EXPECT_TRUE(test::tamamla(BaglantiEsitlemeServisi::acikMi("kendi")));
  EXPECT_TRUE(yanit(kendi, false));
  // Nobody else is answered or switched on, with "bildir" or without.
  for (const auto &c : {std::optional<Cihaz>(aile), std::optional<Cihaz>(kopuk), std::optional<Cihaz>(tokensiz),
                        std::optional<Cihaz>()})
    for (const bool bildir : {false, true})
      EXPECT_FALSE(yanit(c, bildir));
  EXPECT_FALSE(test::tamamla(BaglantiEsitlemeServisi::acikMi("aile")));
  EXPECT_FALSE(a.depo.mantiksal("baglanti_esitle_aile"));
}

// A switch-on that finds an automatic sync of the device running is not dropped: the
// automatic one asked without the notice and was refused; the switch-on runs once it has
// ended, with the notice, and brings the links.
TEST(BaglantiEsitleme, AcmaSurenOtomatigiBekler) {
  Ortam o;
  Aygit a, b;
  a.ekle(u(1), "https://a.b/1", "Bir");
  a.ekle(u(2), "https://a.b/2", "İki");
  const QJsonObject aninki = a.disaNesne();
  b.etkin();
  BaglantiEsitlemeServisi::depoAyarla(&b.depo);
  test::tamamla(BaglantiEsitlemeServisi::ayarla(QStringLiteral("A"), true));
  auto kapi = std::make_shared<TekSeferlikBitis>();
  QList<bool> istekler;
  BaglantiEsitlemeServisi::InternetYolu yol;
  yol.baglantilariAl = [&](QString, QString, bool bildir) -> QCoro::Task<std::optional<QJsonObject>> {
    istekler << bildir;
    if (!bildir) {
      co_await kapi->bekle();
      co_return std::nullopt; // the other side has it off
    }
    co_return aninki;
  };
  BaglantiEsitlemeServisi::internetYoluAyarla(yol);
  Cihaz c;
  c.cihazId = QStringLiteral("A");
  c.katman = 0;
  c.guvenToken = QStringLiteral("t");
  auto otomatik = BaglantiEsitlemeServisi::esitle(b.db, c, false);
  auto acma = BaglantiEsitlemeServisi::esitle(b.db, c, true);
  test::olaylariIsle(50);
  EXPECT_EQ(istekler, QList<bool>{false});
  kapi->tamamla();
  test::tamamla(std::move(otomatik));
  test::tamamla(std::move(acma));
  EXPECT_EQ(istekler, (QList<bool>{false, true}));
  EXPECT_EQ(b.satirlar(), a.satirlar());
  BaglantiEsitlemeServisi::internetYoluAyarla({});
  BaglantiEsitlemeServisi::depoAyarla(nullptr);
}
