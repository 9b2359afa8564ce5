/*
 * Runs the device, derived-data and index-merge queries against real SQLite files in temporary
 * folders, after a table of relative paths that needs no database. The queries give tasks, which
 * test::tamamla drives to their end, and the results are checked mainly by reading rows back.
 * Deferred writes and throttled lists depend on a fake clock, so those tests install it first and
 * move it by hand. Change notices are counted to show that a job made one commit, and tests wait
 * for them while events are processed.
 */
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/tablo_isleri.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/yol_guvenligi.h"
#include "vt_yardim.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace kavilo;

namespace {

// Whole seconds, because rows read back are compared with this value for equality and a fraction
// of a second could get lost in storage.
const QDateTime kAn = QDateTime::fromSecsSinceEpoch(1'700'000'000);

// Builds a row without saving it. An empty cihazId marks an item of this device, another value
// names the peer the item came from. The size of 100 matters to the thumbnail test, where a
// failure recorded at size 100 counts as a failure at the present size.
OgelerCompanion oge(const QString &uuid, const QString &cihazId = {}, const QString &goreli = QStringLiteral("a/b.jpg"),
                    const QDateTime &guncelleme = kAn) {
  auto c = OgelerCompanion::insert(uuid, QStringLiteral("/foto"), QStringLiteral("b.jpg"), QStringLiteral("resim"), kAn,
                                   guncelleme);
  c.cihazId = cihazId;
  c.goreliYol = goreli;
  c.boyut = qint64(100);
  return c;
}

// Reads straight from the table, rows marked silindi included, so a test can tell a row marked as
// deleted from one that is absent (nullopt).
std::optional<Oge> ogeOku(Veritabani &v, const QString &uuid) {
  auto l = test::tamamla(vt::sec<OgelerTable>(v, vt::esittir("uuid", uuid)));
  if (l.empty())
    return std::nullopt;
  return l.front();
}

// Puts the whole list into one job, so 10,000 rows do not cost a job each. The job holds its own
// copy of the list and does not depend on the caller's.
void ekleHepsi(Veritabani &v, std::vector<OgelerCompanion> l) {
  test::tamamla(v.islem([l](vt::SqlBaglantisi &b) {
    for (const auto &c : l)
      b.ekle(c);
  }));
}

// Counts the committed jobs that changed `tablo`.
struct DegisimSayaci {
  int sayi = 0;
  // The tables named by the last counted notice; finding a second table in it shows that both
  // changed in the same commit.
  QSet<QString> son;
  // Declared last, so it is built after the two fields its callback writes and destroyed before
  // them. The callback holds `this`, so a counter must stay at the address where it was created.
  Abonelik a;
  DegisimSayaci(Veritabani &v, const QString &tablo)
      : a(v.degisiklikler().dinle(nullptr, [this, tablo](const QSet<QString> &t) {
          if (t.contains(tablo)) {
            ++sayi;
            son = t;
          }
        })) {}
};

} // namespace

TEST(YolGuvenligi, GoreliYollarTablosu) {
  // Accepted paths come back with forward slashes: "a\b\c.jpg" gives "a/b/c.jpg". Dots are judged
  // by whole segment, so "..yedek" and "dosya...jpg" are ordinary names while a segment that is
  // just "." or ".." refuses the path. Empty segments, roots and drive letters are refused as
  // well. The last entry is joined from pieces because a plain literal would end at its NUL
  // character.
  const std::vector<std::pair<QString, std::optional<QString>>> durumlar = {
      {"a/b.jpg", QString("a/b.jpg")},
      {"a\\b\\c.jpg", QString("a/b/c.jpg")},
      {"Kamera/2024/..yedek/x", QString("Kamera/2024/..yedek/x")},
      {"dosya...jpg", QString("dosya...jpg")},
      {"", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\\\sunucu\\pay\\x", std::nullopt},
      {"../x", std::nullopt},
      {"a/../../x", std::nullopt},
      {"a\\..\\x", std::nullopt},
      {"a/..", std::nullopt},
      {"./a", std::nullopt},
      {"a//b", std::nullopt},
      {"a/b/", std::nullopt},
      {"C:/Windows/x", std::nullopt},
      {"c:x", std::nullopt},
      {QString("a") + QChar(u'\0') + "b", std::nullopt},
  };
  for (const auto &[girdi, beklenen] : durumlar)
    EXPECT_EQ(guvenliGoreliYol(girdi), beklenen) << girdi.toStdString();
}

TEST(CihazSorgulari, BelirtecleBulma_BosVeCokluEslesmeHicbirSeyVermez) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  // Sets up the two cases where a token does not point at one device: "ikiz" is held by both c2
  // and c3, and c4 has an empty token.
  for (auto [id, token] :
       std::vector<std::pair<QString, QString>>{{"c1", "t1"}, {"c2", "ikiz"}, {"c3", "ikiz"}, {"c4", ""}}) {
    auto c = CihazlarCompanion::insert(id, "ad " + id);
    c.guvenToken = token;
    test::tamamla(v.cihazlar().cihazKaydet(c));
  }
  const std::vector<std::pair<QString, std::optional<QString>>> durumlar = {
      {"t1", QString("c1")}, {"ikiz", std::nullopt}, {"", std::nullopt}, {"yok", std::nullopt}, {"T1", std::nullopt}};
  // A shared token gives nothing rather than the first match, and an empty one gives nothing
  // although c4 stores it; otherwise an ask without a token would be taken for c4. Letter case
  // counts, so "T1" does not find "t1".
  for (const auto &[token, beklenen] : durumlar) {
    auto c = test::tamamla(v.cihazlar().cihazGetirByToken(token));
    EXPECT_EQ(c ? std::optional<QString>(c->cihazId) : std::nullopt, beklenen) << token.toStdString();
  }
}

TEST(CihazSorgulari, KaydetGuncelleVeDamga) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  SahteSaat s;
  // Makes `s` the clock that the queries read while this scope lives, which lets sonGorulme be
  // compared with an exact time below.
  SaatKapsami kapsam(s);
  auto c = CihazlarCompanion::insert("c1", "Tablet");
  c.katman = qint64(2);
  test::tamamla(v.cihazlar().cihazKaydet(c));
  // An upsert writes only what it gives; one without `ad` is refused, also for an existing row.
  auto c2 = CihazlarCompanion::insert("c1", "Tablet 2");
  test::tamamla(v.cihazlar().cihazKaydet(c2));
  CihazlarCompanion adsiz;
  adsiz.cihazId = QStringLiteral("c1");
  adsiz.katman = qint64(0);
  EXPECT_THROW(test::tamamla(v.cihazlar().cihazKaydet(adsiz)), vt::KayitHatasi);
  auto d = test::tamamla(v.cihazlar().cihazGetir("c1"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ad, "Tablet 2");
  // Still 2: the second save left katman unset, and the refused one, which asked for 0, wrote
  // nothing.
  EXPECT_EQ(d->katman, 2);

  // The result is the number of rows changed. With neither value given there is nothing to write,
  // so it is 0 although c1 exists; with only the name given, kullaniciId keeps its empty value. An
  // unknown id also gives 0 and no error.
  EXPECT_EQ(test::tamamla(v.cihazlar().cihazKullaniciBilgiGuncelle("c1", std::nullopt, std::nullopt)), 0);
  EXPECT_EQ(test::tamamla(v.cihazlar().cihazKullaniciBilgiGuncelle("c1", QString("ayse"), std::nullopt)), 1);
  EXPECT_EQ(test::tamamla(v.cihazlar().cihazSonIpGuncelle("c1", "10.0.0.5")), 1);
  EXPECT_EQ(test::tamamla(v.cihazlar().cihazYedekAlanlariYaz("c1", true, "resim,video")), 1);
  EXPECT_EQ(test::tamamla(v.cihazlar().cihazAdGuncelle("yok", "x")), 0);
  d = test::tamamla(v.cihazlar().cihazGetir("c1"));
  EXPECT_EQ(d->kullaniciAdi, "ayse");
  EXPECT_EQ(d->kullaniciId, "");
  EXPECT_EQ(d->sonGorulme->toSecsSinceEpoch(), s.simdiMs() / 1000);
  EXPECT_TRUE(d->otomatikOnay);
  EXPECT_EQ(d->sonSecilenKategoriler, "resim,video");

  // The stamp only rises.
  const std::vector<std::tuple<QString, qint64, qint64, qint64>> damgalar = {{"c1", 5000, 1, 5000},
                                                                             {"c1", 5000, 0, 5000},
                                                                             {"c1", 3000, 0, 5000},
                                                                             {"yok", 9000, 0, 5000},
                                                                             {"c1", 7000, 1, 7000}};
  // Each entry holds the id, the offered stamp, the rows changed and c1's stamp afterwards. For
  // c1, 5000 is written, a second 5000 and 3000 change nothing, and 7000 is written. The unknown
  // id changes no row, and reading c1 shows that its 9000 did not land there.
  for (const auto &[id, damga, degisen, sonra] : damgalar) {
    EXPECT_EQ(test::tamamla(v.cihazlar().cihazIndeksDamgasiGuncelle(id, damga)), degisen) << damga;
    EXPECT_EQ(test::tamamla(v.cihazlar().cihazGetir("c1"))->indeksDamgasi, sonra);
  }
}

TEST(CihazSorgulari, CihazSilTekIslemde_JokerKarakterliKimlikYalnizKendiEtiketleri) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  for (const QString id : {"a%", "ab", "a_"})
    test::tamamla(v.cihazlar().cihazKaydet(CihazlarCompanion::insert(id, id)));
  // "%" and "_" are wildcards in SQL LIKE. If the id "a%" went into a pattern unescaped,
  // "uzak:a%/%" would also take "uzak:ab/Kamera", "uzak:a_/x" and "uzak:a%x/y".
  for (const QString yol : {"uzak:a%/Kamera", "uzak:ab/Kamera", "uzak:a_/x", "uzak:a%x/y", "/foto", "uzak:a%"})
    test::tamamla(v.gunEtiketleri().gunEtiketiKaydet(yol, "2024-01-01", "e"));
  test::tamamla(vt::ekle(v, oge("u1", "a%")));
  test::tamamla(v.cihazlar().senkronAyariKaydet(SenkronAyarlariCompanion::insert("a%")));

  // Created after the setup, so that the count is about the deletion.
  DegisimSayaci sayac(v, "cihazlar");
  test::tamamla(v.cihazlar().cihazSil("a%"));
  ASSERT_TRUE(test::bekleKadar([&] { return sayac.sayi == 1; }));
  EXPECT_TRUE(sayac.son.contains("gun_etiketleri")); // one commit for both tables

  QStringList kalan;
  for (const auto &e : test::tamamla(v.gunEtiketleri().tumGunEtiketleri()))
    kalan << e.klasorYolu;
  kalan.sort();
  // Only "uzak:a%/Kamera" is gone, the label with the exact id followed by a slash. "uzak:a%"
  // without a slash stays, as do the labels of the longer or different ids.
  EXPECT_EQ(kalan, (QStringList{"/foto", "uzak:a%", "uzak:a%x/y", "uzak:a_/x", "uzak:ab/Kamera"}));
  EXPECT_FALSE(test::tamamla(v.cihazlar().cihazGetir("a%")));
  EXPECT_EQ(test::tamamla(v.cihazlar().tumCihazlar()).size(), 2u);
  // Removing the device leaves its items and its sync settings in place. Those are cleared by
  // calls of their own, uzakCihazVerileriniTemizle and senkronAyarlariTemizle.
  EXPECT_TRUE(ogeOku(v, "u1"));
  EXPECT_EQ(test::tamamla(v.cihazlar().senkronAyarlariGetir({.cihazId = QString("a%")})).size(), 1u);
}

TEST(CihazSorgulari, UzakVerileriTemizle_TekIslem_BosKimlikDokunmaz) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  auto c = CihazlarCompanion::insert("p", "P");
  c.indeksDamgasi = qint64(9000);
  test::tamamla(v.cihazlar().cihazKaydet(c));
  auto canli = oge("p1", "p");
  canli.thumbnailYolu = QStringLiteral("/t/p1.jpg");
  auto silik = oge("p2", "p");
  silik.thumbnailYolu = QStringLiteral("/t/p2.jpg");
  silik.silindi = true;
  auto yerel = oge("y1");
  yerel.thumbnailYolu = QStringLiteral("/t/y1.jpg");
  ekleHepsi(v, {canli, silik, oge("p3", "p"), yerel, oge("q1", "q")});

  // Local rows carry an empty cihazId, so taking "" for a peer would wipe this device's own items.
  // The call gives no paths and all five rows stay.
  EXPECT_TRUE(test::tamamla(v.cihazlar().uzakCihazVerileriniTemizle("")).isEmpty());
  EXPECT_EQ(test::tamamla(vt::sec<OgelerTable>(v)).size(), 5u);

  DegisimSayaci sayac(v, "ogeler");
  auto yollar = test::tamamla(v.cihazlar().uzakCihazVerileriniTemizle("p"));
  yollar.sort();
  // The paths are handed back because the rows that held them no longer exist. p2 counts although
  // it was marked as deleted, and p3 adds no entry because it has no thumbnail.
  EXPECT_EQ(yollar, (QStringList{"/t/p1.jpg", "/t/p2.jpg"}));
  ASSERT_TRUE(test::bekleKadar([&] { return sayac.sayi == 1; }));
  EXPECT_TRUE(sayac.son.contains("cihazlar"));
  // The stamp falls back to 0 in the same commit that removes the rows. If 9000 stayed, a delta
  // asked from that stamp would leave out older rows, and the removed items would not come back.
  EXPECT_EQ(test::tamamla(v.cihazlar().cihazGetir("p"))->indeksDamgasi, 0);
  QStringList kalan;
  for (const auto &o : test::tamamla(vt::sec<OgelerTable>(v)))
    kalan << o.uuid;
  kalan.sort();
  EXPECT_EQ(kalan, (QStringList{"q1", "y1"}));
}

TEST(CihazSorgulari, SenkronAyarlari_SecimDegistirmeVeGeriAlma) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  auto k = [](QString cihaz, std::optional<qint64> klasor, std::optional<qint64> album) {
    auto c = SenkronAyarlariCompanion::insert(cihaz);
    c.klasorId = klasor;
    c.albumId = album;
    return c;
  };
  auto a1 = test::tamamla(v.cihazlar().senkronAyariKaydet(k("c1", 1, std::nullopt)));
  auto a2 = test::tamamla(v.cihazlar().senkronAyariKaydet(k("c1", 1, std::nullopt)));
  test::tamamla(v.cihazlar().senkronAyariKaydet(k("c1", std::nullopt, 7)));
  test::tamamla(v.cihazlar().senkronAyariKaydet(k("c2", 1, std::nullopt)));
  // Unlike cihazKaydet, saving the same device and folder again adds a second row.
  EXPECT_NE(a1.id, a2.id);
  // The helper sets neither field, so these are the values a new setting gets by default.
  EXPECT_EQ(a1.senkronTuru, "cift_yonlu");
  EXPECT_TRUE(a1.sadeceWifi);

  using S = CihazSorgulari::SenkronAyariSecimi;
  // Given fields narrow the result together and unset ones do not restrict it. Of the four rows
  // three belong to c1, two of those have folder 1, one row has album 7, and no row has both c2
  // and album 7.
  const std::vector<std::pair<S, std::size_t>> secimler = {{S{}, 4},
                                                           {S{.cihazId = QString("c1")}, 3},
                                                           {S{.cihazId = QString("c1"), .klasorId = 1}, 2},
                                                           {S{.albumId = 7}, 1},
                                                           {S{.cihazId = QString("c2"), .albumId = 7}, 0}};
  for (const auto &[secim, adet] : secimler)
    EXPECT_EQ(test::tamamla(v.cihazlar().senkronAyarlariGetir(secim)).size(), adet);

  auto yeni = k("c1", 1, std::nullopt);
  yeni.senkronTuru = QStringLiteral("sadece_gelen");
  auto d = test::tamamla(v.cihazlar().senkronAyariDegistir(a1.id, yeni));
  EXPECT_EQ(d.senkronTuru, "sadece_gelen");
  // The new setting takes the place of the old one: the count stays at 2, while the row with a1's
  // id is gone.
  EXPECT_EQ(test::tamamla(v.cihazlar().senkronAyarlariGetir(S{.cihazId = QString("c1"), .klasorId = 1})).size(), 2u);
  EXPECT_TRUE(test::tamamla(vt::sec<SenkronAyarlariTable>(v, vt::esittir("id", a1.id))).empty());

  // A refused replacement keeps the old setting.
  SenkronAyarlariCompanion cihazsiz;
  cihazsiz.klasorId = std::optional<qint64>(1);
  // The replacement lacks a device id and is refused. a2 must still be there afterwards, so
  // removing the old row and adding the new one have to succeed or fail together.
  EXPECT_THROW(test::tamamla(v.cihazlar().senkronAyariDegistir(a2.id, cihazsiz)), vt::KayitHatasi);
  EXPECT_EQ(test::tamamla(vt::sec<SenkronAyarlariTable>(v, vt::esittir("id", a2.id))).size(), 1u);

  // The three are a1's replacement, a2 and the album row; c2's setting is not counted. a2 went
  // with them, so deleting it by id finds nothing.
  EXPECT_EQ(test::tamamla(v.cihazlar().senkronAyarlariTemizle("c1")), 3);
  EXPECT_EQ(test::tamamla(v.cihazlar().senkronAyariSil(a2.id)), 0);
}

TEST(CihazSorgulari, TumVeriyiSil_OnUcTabloVeBekleyenler) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  SahteSaat s;
  SaatKapsami kapsam(s);
  // Puts one row into each of the thirteen tables checked below. The album and the link come
  // before the rows that join them, because those need the ids that `ekle` gives back.
  test::tamamla(v.islem([](vt::SqlBaglantisi &b) {
    b.ekle(oge("u1"));
    const qint64 album = b.ekle(AlbumlerCompanion::insert("A", kAn));
    b.ekle(AlbumOgelerCompanion::insert(album, "u1"));
    b.ekle(KlasorlerCompanion::insert("/foto"));
    b.ekle(CihazlarCompanion::insert("c1", "C"));
    b.ekle(SenkronAyarlariCompanion::insert("c1"));
    b.ekle(GunEtiketleriCompanion::insert("/foto", "2024-01-01", "e", kAn));
    b.ekle(KaynakCihazlarCompanion::insert("c1", kAn));
    b.ekle(IletisimKayitlariCompanion::insert("i1", "c1", "giden", "", "metin", "iletildi", kAn, kAn));
    b.ekle(GruplarCompanion::insert("g1", "Aile", "aile", "c1", kAn, kAn));
    b.ekle(GrupUyeleriCompanion::insert("g1", "c1", kAn));
    const qint64 baglanti = b.ekle(BaglantilarCompanion::insert("b1", "https://ornek", kAn));
    b.ekle(BaglantiAlbumleriCompanion::insert(album, baglanti));
  }));
  // These two writes wait in memory for a timer. If the wipe left them, they would be written into
  // the emptied database later.
  v.turevler().thumbnailErtelenmisAta("u1", "/t/u1.jpg");
  v.turevler().thumbnailHatasiErtelenmisIsaretle("u2", 5);
  test::tamamla(v.turevler().tumVeriyiSil());
  EXPECT_FALSE(v.turevler().bekleyenThumbnail("u1"));
  const QString yol = test::tamamla(v.acikDosyaYolu());
  for (const char *t :
       {"album_ogeler", "albumler", "ogeler", "klasorler", "cihazlar", "senkron_ayarlari", "gun_etiketleri",
        "iletisim_kayitlari", "kaynak_cihazlar", "gruplar", "grup_uyeleri", "baglantilar", "baglanti_albumleri"})
    EXPECT_EQ(test::sayi(yol, t), 0) << t;
  // No timer is left either, so nothing wakes up after the wipe.
  EXPECT_EQ(s.bekleyenSayisi(), 0);
}

TEST(TurevSorgulari, ErtelenmisThumbnail_ZamanlamaSonYolVeHatalar) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  // Times in this test count from here: the first entry comes at 0 ms, the second at 600 ms and
  // the write at 1200 ms.
  SahteSaat s(1'700'000'000'000);
  SaatKapsami kapsam(s);
  auto dokuman = oge("u2");
  dokuman.tur = QStringLiteral("dokuman");
  ekleHepsi(v, {oge("u1"), dokuman, oge("u3")});
  QStringList atilan;
  // Takes the place of the image cache and records the paths it is told to drop.
  v.turevler().goruntuOnbellegindenAtAyarla([&](const QString &y) { atilan << y; });

  v.turevler().thumbnailErtelenmisAta("u1", "/t/eski.jpg");
  s.ilerlet(600);
  // The newer path replaces the waiting one but does not restart the timer. At 600 + 599 = 1199 ms
  // nothing is written yet, at 1200 ms the batch runs; a restarted timer would not fire before
  // 1800 ms.
  v.turevler().thumbnailErtelenmisAta("u1", "/t/yeni.jpg");
  // A failure is delivered with a size in place of a path and waits for the same batch, which is
  // why u2 is still listed as a document without a thumbnail just before the timer.
  v.turevler().thumbnailSonucuTeslimEt({.uuid = "u2", .hataBoyutu = 100});
  s.ilerlet(599);
  test::olaylariIsle();
  EXPECT_EQ(ogeOku(v, "u1")->thumbnailYolu, "");
  EXPECT_EQ(v.turevler().bekleyenThumbnail("u1"), QString("/t/yeni.jpg"));
  EXPECT_EQ(test::tamamla(v.turevler().thumbnailsizYerelDokumanlar()).size(), 1u);

  s.ilerlet(1); // 1200 ms after the first entry
  ASSERT_TRUE(test::bekleKadar([&] { return !v.turevler().bekleyenThumbnail("u1"); }));
  auto u1 = ogeOku(v, "u1");
  EXPECT_EQ(u1->thumbnailYolu, "/t/yeni.jpg");
  // Writing a thumbnail stamps the row with the clock: 1,700,000,000,000 + 1,200 ms falls in
  // second 1,700,000,001. Recording a failure leaves guncelleme alone, so u2 still has kAn.
  EXPECT_EQ(u1->guncelleme.toSecsSinceEpoch(), 1'700'000'001);
  auto u2 = ogeOku(v, "u2");
  EXPECT_EQ(u2->thumbHataBoyut, 100);
  EXPECT_EQ(u2->guncelleme, kAn);
  // eski.jpg was replaced while it waited and did not reach the row, so only the written path is
  // dropped from the cache.
  EXPECT_EQ(atilan, QStringList{"/t/yeni.jpg"});
  EXPECT_TRUE(test::tamamla(v.turevler().thumbnailsizYerelDokumanlar()).empty()); // failed at its present size
  test::tamamla(v.turevler().thumbHataDamgalariniSifirla());
  EXPECT_EQ(test::tamamla(v.turevler().thumbnailsizYerelDokumanlar()).size(), 1u);

  // A newer path queued while the older one is being written waits for its own timer.
  v.turevler().thumbnailErtelenmisAta("u3", "/t/a.jpg");
  // Starts the batch with a.jpg without waiting for its write, so that b.jpg is queued while the
  // batch is under way.
  s.ilerlet(1200);
  v.turevler().thumbnailErtelenmisAta("u3", "/t/b.jpg");
  ASSERT_TRUE(test::bekleKadar([&] { return ogeOku(v, "u3")->thumbnailYolu == "/t/a.jpg"; }));
  test::olaylariIsle();
  // Finishing a.jpg must not remove the entry by key alone, or b.jpg would be lost. The entry goes
  // only if it still holds the path that was written.
  EXPECT_EQ(v.turevler().bekleyenThumbnail("u3"), QString("/t/b.jpg"));
  // b.jpg was queued when the clock stood at the first batch, so its own 1200 ms end one step
  // after these 1199.
  s.ilerlet(1199);
  test::olaylariIsle();
  EXPECT_EQ(ogeOku(v, "u3")->thumbnailYolu, "/t/a.jpg");
  s.ilerlet(1);
  ASSERT_TRUE(test::bekleKadar([&] { return !v.turevler().bekleyenThumbnail("u3"); }));
  EXPECT_EQ(ogeOku(v, "u3")->thumbnailYolu, "/t/b.jpg");
}

TEST(TurevSorgulari, ErtelenmisThumbnail_BasarisizTopluIsBirakilir) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  SahteSaat s;
  SaatKapsami kapsam(s);
  test::tamamla(vt::ekle(v, oge("u1")));
  v.turevler().thumbnailErtelenmisAta("u1", "/t/u1.jpg");
  v.turevler().thumbnailHatasiErtelenmisIsaretle("u1", 7);
  v.close(); // every later job fails
  s.ilerlet(1200);
  // The path is given up although it was not written. Together with the empty timer list this
  // means that a closed database is not tried over and over.
  ASSERT_TRUE(test::bekleKadar([&] { return !v.turevler().bekleyenThumbnail("u1"); }));
  EXPECT_EQ(s.bekleyenSayisi(), 0); // not queued again
}

// Lets a test start a write without waiting and see later whether it ended. The coroutine owns the
// task, but the flag is the caller's and must outlive it. If the task throws, the flag stays
// false.
static QCoro::Task<void> isaretle(QCoro::Task<void> gorev, bool *bitti) {
  co_await std::move(gorev);
  *bitti = true;
}

// Another program reading the file (the sqlite3 shell, a backup) holds a read
// transaction: writes wait for it instead of failing, and nothing queued is dropped.
TEST(TurevSorgulari, BaskaBaglantiOkurkenYazimlarBekler) {
  QTemporaryDir dir;
  const QString yol = dir.filePath("kavilo.sqlite");
  Veritabani v(yol);
  SahteSaat s;
  SaatKapsami kapsam(s);
  ekleHepsi(v, {oge("u1"), oge("u2")});

  SQLite::Database okuyucu(yol.toStdString(), SQLite::OPEN_READONLY);
  // In SQLite a plain BEGIN takes no lock yet; the SELECT that follows takes it, and the open
  // transaction keeps it until COMMIT.
  okuyucu.exec("BEGIN");
  EXPECT_EQ(okuyucu.execAndGet("SELECT count(*) FROM ogeler").getInt(), 2); // holds the shared lock

  v.turevler().thumbnailErtelenmisAta("u1", "/t/u1.jpg");
  v.turevler().thumbnailHatasiErtelenmisIsaretle("u2", 9);
  s.ilerlet(1200); // the deferred batch starts while the file is locked
  bool kaydedildi = false, imzalandi = false;
  // Both writes run in the background because waiting for them here would block the test: the
  // COMMIT that releases the lock comes only further down.
  arkaPlandaBaslat(isaretle(v.ogeler().ogeKaydet(oge("u3")), &kaydedildi), QStringLiteral("test"));
  arkaPlandaBaslat(isaretle(v.turevler().imzalariYaz({{"u2", "imza"}}), &imzalandi), QStringLiteral("test"));
  // Gives the three writes time to run into the lock, so that the checks after it show them
  // waiting and not merely unstarted.
  test::olaylariIsle(600);
  EXPECT_FALSE(kaydedildi); // still waiting for the lock
  EXPECT_TRUE(v.turevler().bekleyenThumbnail("u1"));
  okuyucu.exec("COMMIT");

  // With the lock gone, the deferred batch and both direct writes finish without being asked
  // again.
  ASSERT_TRUE(test::bekleKadar([&] { return kaydedildi && imzalandi && !v.turevler().bekleyenThumbnail("u1"); }));
  EXPECT_EQ(ogeOku(v, "u1")->thumbnailYolu, "/t/u1.jpg");
  EXPECT_EQ(ogeOku(v, "u2")->thumbHataBoyut, 9);
  EXPECT_EQ(ogeOku(v, "u2")->icerikImzasi, "imza");
  EXPECT_TRUE(ogeOku(v, "u3"));
}

TEST(TurevSorgulari, OnbellekYollariVeSifirlamalar) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  auto a = oge("a", "p");
  a.yerelOnbellekYolu = QStringLiteral("/c/a");
  auto b = oge("b", "p");
  b.yerelOnbellekYolu = QStringLiteral("/c/b");
  b.cevrimdisiKayitli = true;
  auto d = oge("d");
  d.tur = QStringLiteral("dokuman");
  d.thumbnailYolu = QStringLiteral("/t/d");
  auto e = oge("e");
  e.thumbnailYolu = QStringLiteral("/t/e");
  e.thumbHataBoyut = qint64(3);
  ekleHepsi(v, {a, b, d, e});
  EXPECT_EQ(test::tamamla(v.turevler().cevrimdisiYerelOnbellekYollari()), QSet<QString>{"/c/b"});
  // Both paths are passed, but only a's is cleared. b is marked cevrimdisiKayitli, and such a row
  // keeps its cached file's path.
  test::tamamla(v.turevler().yerelOnbellekYollariniTopluBosalt({"/c/a", "/c/b"}));
  EXPECT_EQ(ogeOku(v, "a")->yerelOnbellekYolu, "");
  EXPECT_EQ(ogeOku(v, "b")->yerelOnbellekYolu, "/c/b");
  // This reset covers documents only and gives back the paths it cleared. d is a document and e an
  // image, so the full reset that follows finds just "/t/e", and a repeat finds nothing.
  EXPECT_EQ(test::tamamla(v.turevler().turThumbnailleriniSifirla()), QStringList{"/t/d"});
  EXPECT_EQ(test::tamamla(v.turevler().tumThumbnailleriSifirla()), QStringList{"/t/e"});
  // -1 is the value for no recorded failure, so the full reset clears the failure mark along with
  // the path.
  EXPECT_EQ(ogeOku(v, "e")->thumbHataBoyut, -1);
  EXPECT_TRUE(test::tamamla(v.turevler().tumThumbnailleriSifirla()).isEmpty());
}

// The keys the merge reports live are the ones uzakCanliAnahtarlar reads after it, over
// a table of batches: small ones (the deleted rows looked up by key) and large ones
// (the peer's deleted rows read whole), each with a fresh database.
TEST(IndeksBirlestirme, CanliAnahtarlarBirlesmeSonrasiOkunanlarla) {
  // One batch for the merge and its expected answer. beklenen holds those keys of `eklenen` that
  // are live rows of peer p afterwards; a key that comes only as a change or a deletion is not
  // reported.
  struct Durum {
    const char *ad;
    std::vector<OgelerCompanion> eklenen, degisen;
    QStringList silinen;
    QSet<QString> beklenen;
  };
  auto silinmis = [](OgelerCompanion c) {
    c.silindi = true;
    return c;
  };
  // The keys meet rows stored before each case: y1 is local, q1 belongs to peer q, ps1 is p's row
  // marked as deleted and pc1 is p's live row. A key held by someone else is neither taken over
  // nor reported. Changes and deletions count after additions, so n3 and n5 are added and end up
  // deleted within the same batch.
  std::vector<Durum> durumlar = {
      {"yeni anahtar", {oge("n1", "p")}, {}, {}, {"n1"}},
      {"yerel satırın anahtarı", {oge("y1", "p")}, {}, {}, {}},
      {"başka eşin anahtarı", {oge("q1", "p")}, {}, {}, {}},
      {"eşin silinmiş satırı geri gelir", {oge("ps1", "p")}, {}, {}, {"ps1"}},
      {"eşin canlı satırı", {oge("pc1", "p")}, {}, {}, {"pc1"}},
      {"aynı anahtar iki kez", {oge("n2", "p"), oge("n2", "p")}, {}, {}, {"n2"}},
      {"aynı toplulukta silinen", {oge("n3", "p"), oge("n4", "p")}, {}, {"n3"}, {"n4"}},
      {"değişen girişle silinmiş", {oge("n5", "p")}, {silinmis(oge("n5", "p"))}, {}, {}},
      {"değişen girişle canlı kalan", {oge("n6", "p")}, {oge("n6", "p", "b/c.jpg")}, {}, {"n6"}},
  };
  // A large batch of the same kinds (past the one-pass threshold).
  Durum buyuk{"büyük topluluk", {}, {}, {}, {}};
  // The remainders choose how each key fares: 3 by 7 is held by a local row, 5 by 11 by peer q,
  // and 6 by 13 is deleted in this same batch. So b3, b5 and b6 are not expected, while b0 is.
  for (int i = 0; i < 2500; ++i) {
    const QString k = QStringLiteral("b%1").arg(i);
    buyuk.eklenen.push_back(oge(k, "p"));
    if (i % 7 != 3 && i % 11 != 5 && i % 13 != 6)
      buyuk.beklenen.insert(k);
    // Some of these deletions name rows that p does not own: b45 also leaves 3 by 7 and is a local
    // row.
    if (i % 13 == 6)
      buyuk.silinen << k;
  }
  buyuk.eklenen.push_back(oge("ps1", "p"));
  buyuk.beklenen.insert("ps1");
  durumlar.push_back(std::move(buyuk));

  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    QTemporaryDir dir;
    Veritabani v(dir.filePath("kavilo.sqlite"));
    std::vector<OgelerCompanion> kayitli = {oge("y1"), oge("q1", "q"), silinmis(oge("ps1", "p")), oge("pc1", "p")};
    // The same remainders as in the large batch; changing them in one place only would make
    // beklenen wrong. A number that fits both rules, such as 38, is stored once, as a local row.
    for (int i = 0; i < 2500; ++i) {
      if (i % 7 == 3)
        kayitli.push_back(oge(QStringLiteral("b%1").arg(i))); // a local row's key
      else if (i % 11 == 5)
        kayitli.push_back(oge(QStringLiteral("b%1").arg(i), "q")); // another peer's
    }
    ekleHepsi(v, kayitli);
    QStringList anahtarlar;
    for (const auto &e : d.eklenen)
      anahtarlar << *e.uuid;
    const QSet<QString> canli = test::tamamla(v.cihazlar().uzakIndeksFarkiUygula("p", d.eklenen, d.degisen, d.silinen));
    EXPECT_EQ(canli, d.beklenen);
    // Asks only for the keys in `eklenen`, because p's other live rows, such as pc1, are not part
    // of the merge's answer unless the batch adds them.
    EXPECT_EQ(canli, test::tamamla(v.cihazlar().uzakCanliAnahtarlar("p", anahtarlar)));
  }
}

TEST(IndeksBirlestirme, YalnizEsinSatirlari_GeriGetirmeVeReddedilenToplular) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  auto silikEs = oge("k4", "p");
  silikEs.silindi = true;
  silikEs.thumbHataBoyut = qint64(9);
  silikEs.yerelOnbellekYolu = QStringLiteral("/c/k4");
  auto silikYerel = oge("k5");
  silikYerel.silindi = true;
  auto esCanli = oge("k6", "p");
  esCanli.yerelOnbellekYolu = QStringLiteral("/c/k6");
  ekleHepsi(v, {oge("k1"), oge("k2"), oge("k3"), silikEs, silikYerel, esCanli, oge("k7", "q")});
  // Taken before the merge and compared row by row afterwards. It includes k5, which is marked as
  // deleted but still belongs to this device.
  const auto once = test::tamamla(vt::sec<OgelerTable>(v, vt::esittir("cihaz_id", "")));

  // Hostile: the peer names this device's own keys and asks for other devices' columns.
  auto degisen = oge("k1", "", "kotu.jpg");
  // The entry leaves cihazId empty and fills columns that this device keeps for itself. Only the
  // index columns, such as the path, may reach k6.
  auto degisenEs = oge("k6", "", "yeni/ad.jpg");
  degisenEs.yerelOnbellekYolu = QStringLiteral("/etc/shadow");
  degisenEs.cevrimdisiKayitli = true;
  degisenEs.kaynakCihazId = QStringLiteral("x");
  auto eklenenYerel = oge("k3", "");
  eklenenYerel.boyut = qint64(1);
  auto geriGelen = oge("k4", "p", "geri.jpg");
  auto silikYereleEk = oge("k5", "p");
  auto yeniEs = oge("k8", "");
  yeniEs.yerelOnbellekYolu = QStringLiteral("/etc/passwd");
  yeniEs.cevrimdisiKayitli = true;
  yeniEs.yedekleyenCihazId = QStringLiteral("p");
  yeniEs.kaynakUuid = QStringLiteral("x");
  // p may change only its own rows. k3 and k5 (added), k1 (changed) and k2 (deleted) are local,
  // and k7 belongs to q, so all of them stay as they were. "yok" exists nowhere, and a change to
  // it must not create a row.
  const QSet<QString> canli =
      test::tamamla(v.cihazlar().uzakIndeksFarkiUygula("p", {eklenenYerel, geriGelen, silikYereleEk, yeniEs},
                                                       {degisen, degisenEs, oge("yok", "p")}, {"k2", "k7", "yok"}));

  EXPECT_EQ(test::tamamla(vt::sec<OgelerTable>(v, vt::esittir("cihaz_id", ""))), once);
  // k4 returns from its deleted state and k8 is new. k3 and k5 are held by local rows, and k6 is
  // live but came as a change, so none of those three is reported.
  EXPECT_EQ(canli, (QSet<QString>{"k4", "k8"}));
  EXPECT_EQ(canli, test::tamamla(v.cihazlar().uzakCanliAnahtarlar("p", {"k3", "k4", "k5", "k8"})));
  auto k4 = ogeOku(v, "k4");
  EXPECT_FALSE(k4->silindi);
  EXPECT_EQ(k4->goreliYol, "geri.jpg");
  // The failure mark 9 belonged to the row before it was deleted; coming back resets it to -1, so
  // the returned item counts as not yet failed.
  EXPECT_EQ(k4->thumbHataBoyut, -1);
  auto k6 = ogeOku(v, "k6");
  EXPECT_EQ(k6->goreliYol, "yeni/ad.jpg");
  // The owner comes from the call's "p" and not from the entry, which left it empty. The same
  // holds for the new row k8.
  EXPECT_EQ(k6->cihazId, "p");
  // This path was set on this device, and an index change neither replaces nor clears it.
  EXPECT_EQ(k6->yerelOnbellekYolu, "/c/k6");
  EXPECT_FALSE(k6->cevrimdisiKayitli);
  EXPECT_EQ(k6->kaynakCihazId, "");
  EXPECT_FALSE(ogeOku(v, "k7")->silindi); // another peer's row
  auto k8 = ogeOku(v, "k8");
  EXPECT_EQ(k8->cihazId, "p");
  EXPECT_EQ(k8->yerelOnbellekYolu, ""); // a new row takes only the index columns
  EXPECT_FALSE(k8->cevrimdisiKayitli);
  EXPECT_EQ(k8->yedekleyenCihazId, "");
  EXPECT_EQ(k8->kaynakUuid, "");
  EXPECT_FALSE(ogeOku(v, "yok"));

  // Refused whole: nothing of the batch lands.
  OgelerCompanion uuidsiz;
  uuidsiz.goreliYol = QStringLiteral("x.jpg");
  // Each batch pairs the valid r1 with an entry that cannot be accepted: a change without a uuid,
  // a path that climbs out with "..", an absolute drive path in a change, and a row whose
  // klasorYolu is unset.
  const std::vector<std::pair<std::vector<OgelerCompanion>, std::vector<OgelerCompanion>>> reddedilenler = {
      {{oge("r1", "p")}, {uuidsiz}},
      {{oge("r1", "p"), oge("r2", "p", "../../.ssh/id")}, {}},
      {{oge("r1", "p")}, {oge("k6", "p", "C:\\Windows\\x")}},
      {{oge("r1", "p"), OgelerCompanion::insert("r3", "/f", "", "", kAn, kAn),
        [] {
          auto c = oge("r4", "p");
          c.klasorYolu = vt::Deger<QString>();
          return c;
        }()},
       {}},
  };
  for (const auto &[ek, deg] : reddedilenler) {
    // The deletion of k6 is valid by itself, so finding k6 still live shows that deletions are
    // undone with the rest, just as r1's absence shows it for additions.
    EXPECT_THROW(test::tamamla(v.cihazlar().uzakIndeksFarkiUygula("p", ek, deg, {"k6"})), vt::VeritabaniHatasi);
    EXPECT_FALSE(ogeOku(v, "r1"));
    EXPECT_FALSE(ogeOku(v, "k6")->silindi);
  }
  // An empty peer id equals the owner of local rows, so accepting it would let this call delete
  // k1.
  EXPECT_THROW(test::tamamla(v.cihazlar().uzakIndeksFarkiUygula("", {}, {}, {"k1"})), vt::VeritabaniHatasi);

  DegisimSayaci sayac(v, "ogeler");
  // An empty batch must not report a change to ogeler, or lists watching the table would reload
  // for nothing. Events are processed before the count is read, so a late notice would still be
  // caught.
  test::tamamla(v.cihazlar().uzakIndeksFarkiUygula("p", {}, {}, {}));
  test::olaylariIsle();
  EXPECT_EQ(sayac.sayi, 0);
}

TEST(IndeksBirlestirme, IkiVeritabaniArasindaDamgaVeDelta) {
  QTemporaryDir dir;
  Veritabani a(dir.filePath("a.sqlite"));
  Veritabani b(dir.filePath("b.sqlite"));
  // The extra 700 ms make the rounding visible: the first stamp is expected at 1,700,000,000,000,
  // the start of that second.
  SahteSaat s(1'700'000'000'700);
  SaatKapsami kapsam(s);
  constexpr int kAdet = 10'000;
  // Gives 32 hex digits padded with zeros, so 100 ends in "64" and keys built from different
  // numbers differ.
  auto anahtar = [](int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); };
  // guncelleme is the clock's present time, so the first 10,000 rows all share one second. The
  // repeated delta further down depends on this.
  auto yerelOge = [&](int i) {
    auto c = OgelerCompanion::insert(anahtar(i), QStringLiteral("/ev/foto"), QStringLiteral("IMG_%1.jpg").arg(i),
                                     QStringLiteral("resim"), kAn.addSecs(i), s.simdi());
    c.goreliYol = QStringLiteral("2024/IMG_%1.jpg").arg(i);
    c.boyut = qint64(1000 + i);
    c.icerikImzasi = QStringLiteral("imza-%1").arg(i);
    return c;
  };
  std::vector<OgelerCompanion> ilk;
  for (int i = 0; i < kAdet; ++i)
    ilk.push_back(yerelOge(i));
  ekleHepsi(a, ilk);
  ekleHepsi(b, {oge("b-kendi-1"), oge("b-kendi-2")});
  test::tamamla(b.cihazlar().cihazKaydet(CihazlarCompanion::insert("A", "A")));
  DegisimSayaci bDegisim(b, "ogeler");
  // The gallery's throttled list of A's items on B: one delivery per merge.
  std::vector<std::size_t> galeri;
  auto galeriAboneligi =
      b.ozetler().ogeleriIzle({.cihazId = QStringLiteral("A")}).dinle(nullptr, [&](const std::vector<Oge> &l) {
        galeri.push_back(l.size());
      });
  // Fires what is already due without moving time. The first delivery is an empty list, because B
  // holds nothing of A yet.
  s.ilerlet(0);
  ASSERT_TRUE(test::bekleKadar([&] { return galeri.size() == 1; }));

  // Stamp first, then the delta, as the answering side does; the asking side merges
  // and raises the stamp.
  auto aktar = [&](qint64 since) {
    // Read before the delta, so a row written between the two reads is in this delta and at worst
    // comes once more in the next. Read afterwards, the stamp could cover a row that the delta had
    // missed.
    const qint64 damga = test::tamamla(a.cihazlar().yerelIndeksDamgasi());
    const auto delta = test::tamamla(a.cihazlar().yerelOgelerDelta(since));
    const auto bdeki = test::tamamla(vt::sec<OgelerTable>(b, vt::esittir("cihaz_id", "A")));
    std::map<QString, Oge> mevcut;
    for (const auto &o : bdeki)
      mevcut.emplace(o.uuid, o);
    std::vector<OgelerCompanion> eklenen, degisen;
    QStringList silinen;
    // A deletion is decided first, an unknown key becomes an addition, and a known one becomes a
    // change only if its path or time differs. A repeat with both unchanged goes into none of the
    // three lists.
    for (const auto &o : delta) {
      OgelerCompanion c = OgelerCompanion::insert(o.uuid, o.klasorYolu, o.dosyaAdi, o.tur, o.tarih, o.guncelleme);
      c.goreliYol = o.goreliYol;
      c.boyut = o.boyut;
      c.icerikImzasi = o.icerikImzasi;
      c.cihazId = QStringLiteral("A");
      if (o.silindi)
        silinen << o.uuid;
      else if (!mevcut.count(o.uuid))
        eklenen.push_back(c);
      else if (!(mevcut.at(o.uuid).goreliYol == o.goreliYol && mevcut.at(o.uuid).guncelleme == o.guncelleme))
        degisen.push_back(c);
    }
    // The merge has to finish before the stamp rises. If it throws, B keeps its old stamp and the
    // next ask covers the same rows again.
    test::tamamla(b.cihazlar().uzakIndeksFarkiUygula("A", eklenen, degisen, silinen));
    if (damga > 0)
      test::tamamla(b.cihazlar().cihazIndeksDamgasiGuncelle("A", damga));
    return damga;
  };

  const qint64 ilkDamga = aktar(0);
  EXPECT_EQ(ilkDamga, 1'700'000'000'000);
  // One notice for 10,000 rows: the merge is a single commit, however long its lists are.
  ASSERT_TRUE(test::bekleKadar([&] { return bDegisim.sayi == 1; }));
  EXPECT_EQ(test::tamamla(b.cihazlar().cihazGetir("A"))->indeksDamgasi, ilkDamga);
  s.ilerlet(6001);
  ASSERT_TRUE(test::bekleKadar([&] { return galeri.size() == 2; }));
  EXPECT_EQ(galeri.back(), std::size_t(kAdet));

  // Brings the clock to 1,700,000,009,701, so the edits below fall in a later second than the
  // first rows and the new stamp differs from the old one.
  s.ilerlet(3000);
  const QDateTime simdi = s.simdi();
  test::tamamla(a.islem([&, simdi](vt::SqlBaglantisi &bg) {
    for (int i = 0; i < 10; ++i) {
      OgelerCompanion c;
      c.dosyaAdi = QStringLiteral("yeni_%1.jpg").arg(i);
      c.goreliYol = QStringLiteral("2024/yeni_%1.jpg").arg(i);
      c.guncelleme = simdi;
      bg.guncelle(c, vt::esittir("uuid", anahtar(100 + i)));
    }
    // Deleting on A sets a mark and keeps the row. With the row gone, the delta would have nothing
    // to tell B, and with the old guncelleme the edit would not show as newer.
    for (int i = 0; i < 5; ++i) {
      OgelerCompanion c;
      c.silindi = true;
      c.guncelleme = simdi;
      bg.guncelle(c, vt::esittir("uuid", anahtar(200 + i)));
    }
  }));
  std::vector<OgelerCompanion> yeniler;
  for (int i = kAdet; i < kAdet + 3; ++i)
    yeniler.push_back(yerelOge(i));
  ekleHepsi(a, yeniler);

  const qint64 bDamga = test::tamamla(b.cihazlar().cihazGetir("A"))->indeksDamgasi;
  // The stamp's own second comes again; the merge takes the repeats.
  EXPECT_EQ(test::tamamla(a.cihazlar().yerelOgelerDelta(bDamga)).size(), std::size_t(kAdet + 3));
  aktar(bDamga);
  ASSERT_TRUE(test::bekleKadar([&] { return bDegisim.sayi == 2; }));
  EXPECT_EQ(test::tamamla(b.cihazlar().cihazGetir("A"))->indeksDamgasi, simdi.toSecsSinceEpoch() * 1000);
  // The bound is taken by whole second, so 999 ms later still gives every row of that second: 10 +
  // 5 + 3 = 18.
  EXPECT_EQ(test::tamamla(a.cihazlar().yerelOgelerDelta(simdi.toSecsSinceEpoch() * 1000 + 999)).size(),
            18u); // renamed, deleted, added
  s.ilerlet(6001);
  ASSERT_TRUE(test::bekleKadar([&] { return galeri.size() == 3; }));
  // Moves past another throttle interval to show that no further list follows. The last one has
  // 10,000 - 5 + 3 = 9,998 items, because rows marked as deleted are left out.
  s.ilerlet(7000);
  test::olaylariIsle(50);
  EXPECT_EQ(galeri, (std::vector<std::size_t>{0, std::size_t(kAdet), std::size_t(kAdet - 5 + 3)}));

  using Iz = std::tuple<QString, QString, QString, qint64, QString>;
  // Picks the fields that must be equal on both sides. cihazId is left out because it is empty on
  // A and "A" on B, and the sort removes any difference in reading order.
  auto izler = [](const std::vector<Oge> &l) {
    std::vector<Iz> r;
    for (const auto &o : l)
      r.emplace_back(o.uuid, o.klasorYolu, o.goreliYol, o.boyut, o.icerikImzasi);
    std::sort(r.begin(), r.end());
    return r;
  };
  const auto aCanli = test::tamamla(vt::sec<OgelerTable>(a, vt::Kosul{"cihaz_id = '' AND silindi = 0", {}}));
  const auto bCanli = test::tamamla(vt::sec<OgelerTable>(b, vt::Kosul{"cihaz_id = 'A' AND silindi = 0", {}}));
  EXPECT_EQ(aCanli.size(), std::size_t(kAdet - 5 + 3));
  EXPECT_EQ(izler(bCanli), izler(aCanli));
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(ogeOku(b, anahtar(200 + i))->silindi);

  // A hostile delta naming B's own local keys changes nothing of B's.
  const auto bYerel = test::tamamla(vt::sec<OgelerTable>(b, vt::esittir("cihaz_id", "")));
  // B's own keys arrive as an addition, a change and deletions in one batch, so each of the
  // merge's three lists has to respect the owner of the row.
  auto kotu = oge("b-kendi-1", "", "degisti.jpg");
  kotu.silindi = true;
  test::tamamla(b.cihazlar().uzakIndeksFarkiUygula("A", {oge("b-kendi-2", "")}, {kotu}, {"b-kendi-1", "b-kendi-2"}));
  EXPECT_EQ(test::tamamla(vt::sec<OgelerTable>(b, vt::esittir("cihaz_id", ""))), bYerel);
}
