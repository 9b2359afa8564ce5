// The sync settings service over a real database: the replace of a folder setting (in
// one transaction: a refused insert keeps the old row), the first row in id order, the
// questions the sync code asks, album grades, the shared-album map with its cache, and
// the batch of one settings save (all rows and stamps or none).

#include "destek/test_ortami.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Members are built in the order written and destroyed in reverse, and each needs an earlier one:
// kapsam needs the clock, db the directory, s the database. Keep that order when adding a member.
// The cache of shared-album maps is static and outlives the service, so it is emptied at both
// ends; otherwise a test could be answered with the map of an earlier one that used the same
// device id.
struct AyarOrtami {
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  QTemporaryDir dir;
  Veritabani db{dir.filePath("kavilo.sqlite")};
  SenkronAyarlariServisi s{db};
  AyarOrtami() { SenkronAyarlariServisi::onbellegiTemizle(); }
  ~AyarOrtami() { SenkronAyarlariServisi::onbellegiTemizle(); }

  // A row written straight to the table (as an older build or another writer would).
  SenkronAyari satir(const QString &cihaz, std::optional<qint64> klasor, std::optional<qint64> album,
                     const QString &yon, const QString &izin, bool oto = false) {
    // Goes round the service, so it neither replaces an existing row nor drops the cached map.
    // That is how the tests get several rows for one folder or album. Layer and Wi-Fi flag are
    // left to the defaults.
    auto c = SenkronAyarlariCompanion::insert(cihaz);
    c.klasorId = klasor;
    c.albumId = album;
    c.senkronTuru = yon;
    c.izinTuru = izin;
    c.otomatikYedek = oto;
    return test::tamamla(db.cihazlar().senkronAyariKaydet(c));
  }
  std::vector<SenkronAyari> hepsi(const QString &cihaz) { return test::tamamla(s.cihazAyarlari(cihaz)); }
  // The item ids need no rows in ogeler; the album tests use ids such as "u1" without creating the
  // items.
  qint64 album(const QString &ad, QStringList ogeler) {
    const Album a =
        test::tamamla(db.klasorler().albumOlustur(AlbumlerCompanion::insert(ad, QDateTime::currentDateTime())));
    for (const QString &u : ogeler)
      test::tamamla(db.klasorler().albumeOgeEkle(a.id, u));
    return a.id;
  }
};

} // namespace

TEST(SenkronAyarlari, KlasorAyariVarsayilanlarVeDegistirme) {
  AyarOrtami o;
  const SenkronAyari ilk = test::tamamla(o.s.klasorAyariniKaydet("c", 7, {.otomatikYedek = true}));
  EXPECT_EQ(ilk.senkronTuru, "cift_yonlu");
  EXPECT_EQ(ilk.izinTuru, "yok");
  EXPECT_TRUE(ilk.sadeceWifi);
  EXPECT_TRUE(ilk.otomatikYedek);
  EXPECT_EQ(ilk.katman, 0);
  EXPECT_EQ(ilk.klasorId, 7);
  EXPECT_EQ(ilk.albumId, std::nullopt);

  // A save names only the fields to change and takes the rest from the stored row. This one sets
  // direction and permission, the next only the Wi-Fi flag, so the final row has sadece_giden and
  // tumu from here and the automatic backup from the first save.
  test::tamamla(o.s.klasorAyariniKaydet("c", 7, {.senkronTuru = SenkronTuru::sadeceGiden, .izinTuru = IzinTuru::tumu}));
  const SenkronAyari son = test::tamamla(o.s.klasorAyariniKaydet("c", 7, {.sadeceWifi = false}));
  // The old row is deleted before the new one goes in, which leaves the table empty here. An id
  // worked out from the remaining rows would come out the same again and fail this check.
  EXPECT_GT(son.id, ilk.id) << "every save is a new row";
  EXPECT_EQ(son.senkronTuru, "sadece_giden");
  EXPECT_EQ(son.izinTuru, "tumu");
  EXPECT_TRUE(son.otomatikYedek);
  EXPECT_FALSE(son.sadeceWifi);
  const auto satirlar = o.hepsi("c");
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0], son);
}

TEST(SenkronAyarlari, ReddedilenDegistirmeEskiSatiriBirakir) {
  AyarOrtami o;
  const SenkronAyari eski = test::tamamla(o.s.klasorAyariniKaydet("c", 7, {.izinTuru = IzinTuru::goruntuleme}));
  // The insert fails after the delete: the transaction takes the delete back.
  test::tamamla(o.db.calistir([](vt::SqlBaglantisi &b) {
    // The trigger refuses every insert into the table, while deletes still go through.
    b.calistir(QStringLiteral("CREATE TRIGGER red BEFORE INSERT ON senkron_ayarlari "
                              "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END"));
  }));
  EXPECT_ANY_THROW(test::tamamla(o.s.klasorAyariniKaydet("c", 7, {.izinTuru = IzinTuru::tumu})));
  // Whole rows are compared, id included, so a copy of the old setting written back under a new id
  // would not pass.
  EXPECT_EQ(o.hepsi("c"), std::vector<SenkronAyari>{eski});
  EXPECT_EQ(test::tamamla(o.s.klasorIzinTuru("c", 7)), IzinTuru::goruntuleme);
}

TEST(SenkronAyarlari, IlkSatirIdSirasiyla) {
  AyarOrtami o;
  // Two rows for one folder (an older build); the older one is "the" setting.
  const SenkronAyari a = o.satir("c", 7, std::nullopt, "sadece_gelen", "goruntuleme", true);
  // Differs from the older row in direction and permission, so each answer below shows which row
  // was read.
  const SenkronAyari b = o.satir("c", 7, std::nullopt, "cift_yonlu", "tumu", true);
  EXPECT_EQ(test::tamamla(o.s.klasorIzinTuru("c", 7)), IzinTuru::goruntuleme);
  // Row b alone would give true, being two-way with automatic backup; the older row only receives.
  EXPECT_FALSE(test::tamamla(o.s.klasorGonderilirMi("c", 7)));
  // The unnamed fields come from the older row, hence sadece_gelen in the new one, and only that
  // row is deleted. The new row gets the highest id and so is listed after b.
  const SenkronAyari yeni = test::tamamla(o.s.klasorAyariniKaydet("c", 7, {.sadeceWifi = false}));
  EXPECT_EQ(yeni.senkronTuru, "sadece_gelen");
  const auto satirlar = o.hepsi("c");
  ASSERT_EQ(satirlar.size(), 2u);
  EXPECT_EQ(satirlar[0], b) << "only the first row was replaced";
  EXPECT_EQ(satirlar[1], yeni);
  EXPECT_NE(satirlar[0].id, a.id);
}

TEST(SenkronAyarlari, KlasorSorulari) {
  struct Durum {
    const char *ad;
    std::optional<std::pair<QString, QString>> satir; // direction, permission words
    bool oto;
    bool gonderilir;
    IzinTuru izin;
  };
  // Sending needs both automatic backup and a direction that goes out: cift_yonlu with the flag
  // off gives false, and so does sadece_gelen with it on. The permission plays no part in it, and
  // a folder without a row neither sends nor grants anything.
  const std::vector<Durum> durumlar = {
      {"ayar yok", std::nullopt, false, false, IzinTuru::yok},
      {"çift yönlü, otomatik", std::pair{QString("cift_yonlu"), QString("tumu")}, true, true, IzinTuru::tumu},
      {"yalnız giden, otomatik", std::pair{QString("sadece_giden"), QString("goruntuleme")}, true, true,
       IzinTuru::goruntuleme},
      {"yalnız gelen", std::pair{QString("sadece_gelen"), QString("yok")}, true, false, IzinTuru::yok},
      {"hiçbiri", std::pair{QString("hicbiri"), QString("tumu")}, true, false, IzinTuru::tumu},
      {"otomatik değil", std::pair{QString("cift_yonlu"), QString("tumu")}, false, false, IzinTuru::tumu},
      {"tanınmayan sözcükler", std::pair{QString("garip"), QString("garip")}, true, true, IzinTuru::tumu},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A fresh database per case, since a row left by an earlier case would have the smaller id and
    // answer in place of this one.
    AyarOrtami o;
    if (d.satir)
      o.satir("c", 3, std::nullopt, d.satir->first, d.satir->second, d.oto);
    EXPECT_EQ(test::tamamla(o.s.klasorGonderilirMi("c", 3)), d.gonderilir);
    EXPECT_EQ(test::tamamla(o.s.klasorIzinTuru("c", 3)), d.izin);
    // Holds for the case without a row too: Wi-Fi only is the default when nothing is stored.
    EXPECT_TRUE(test::tamamla(o.s.klasorSadeceWifi("c", 3)));
    EXPECT_EQ(test::tamamla(o.s.klasorIzinTuru("baska", 3)), IzinTuru::yok);
  }
}

TEST(SenkronAyarlari, AlbumAyariVeDerecesi) {
  AyarOrtami o;
  EXPECT_EQ(test::tamamla(o.s.albumIzinTuru("c", 5)), IzinTuru::yok);
  o.satir("c", std::nullopt, 5, "cift_yonlu", "tumu");
  // An album grants viewing at most, so a stored "tumu" is read as goruntuleme.
  EXPECT_EQ(test::tamamla(o.s.albumIzinTuru("c", 5)), IzinTuru::goruntuleme);
  o.satir("c", std::nullopt, 5, "cift_yonlu", "yok");
  EXPECT_EQ(test::tamamla(o.s.albumIzinTuru("c", 5)), IzinTuru::yok) << "the newest row decides";

  // Unlike a folder save, which replaces one row, this clears both rows of the album for the
  // device. The word is stored as given, so the row says "tumu" although reading the grade gives
  // goruntuleme.
  const SenkronAyari a = test::tamamla(o.s.albumAyariniKaydet(5, "c", IzinTuru::tumu));
  const auto satirlar = o.hepsi("c");
  ASSERT_EQ(satirlar.size(), 1u) << "every row of the album was replaced";
  EXPECT_EQ(satirlar[0], a);
  EXPECT_EQ(a.katman, 1);
  EXPECT_EQ(a.senkronTuru, "cift_yonlu");
  EXPECT_EQ(a.izinTuru, "tumu");
  EXPECT_FALSE(a.otomatikYedek);
  EXPECT_TRUE(a.sadeceWifi);
  EXPECT_EQ(a.klasorId, std::nullopt);
}

TEST(SenkronAyarlari, PaylasilanAlbumOgeleriVeOnbellek) {
  AyarOrtami o;
  const qint64 tatil = o.album("Tatil", {"u1", "u2"});
  const qint64 aile = o.album("Aile", {"u2", "u3"});
  const qint64 gizli = o.album("Gizli", {"u4"});
  // Aile's oldest row comes first, so it names u2; Tatil's newer row still shares.
  o.satir("c", std::nullopt, aile, "cift_yonlu", "goruntuleme");
  // Tatil has two rows: this older one sets its place after Aile, the newer one below decides that
  // it is shared. Gizli has only a "yok" row, so u4 stays out of the map.
  o.satir("c", std::nullopt, tatil, "cift_yonlu", "yok");
  o.satir("c", std::nullopt, gizli, "cift_yonlu", "yok");
  o.satir("c", std::nullopt, tatil, "cift_yonlu", "tumu");
  // A folder row adds nothing to the album map, whatever its permission.
  o.satir("c", 9, std::nullopt, "cift_yonlu", "tumu");
  o.satir("c", std::nullopt, 999, "cift_yonlu", "tumu"); // an album that is gone
  using P = PaylasilanAlbumOgesi;
  const QHash<QString, P> beklenen = {{"u1", P{"Tatil", IzinTuru::goruntuleme}},
                                      {"u2", P{"Aile", IzinTuru::goruntuleme}},
                                      {"u3", P{"Aile", IzinTuru::goruntuleme}}};
  EXPECT_EQ(test::tamamla(o.s.paylasilanAlbumOgeleri("c")), beklenen);

  // Within 15 s the cached map stands even when another writer changed the settings.
  test::tamamla(o.db.cihazlar().senkronAyarlariTemizle("c"));
  o.saat.ilerlet(14'999);
  // Asked through a second service object, which shows that the cache is shared between instances
  // and not tied to one.
  EXPECT_EQ(test::tamamla(SenkronAyarlariServisi(o.db).paylasilanAlbumOgeleri("c")), beklenen);
  // 14,999 + 1 = 15,000 ms: at exactly 15 s the map is no longer used and the settings are read
  // again.
  o.saat.ilerlet(1);
  EXPECT_TRUE(test::tamamla(o.s.paylasilanAlbumOgeleri("c")).isEmpty());

  // Saving an album setting drops the device's cached map at once.
  EXPECT_TRUE(test::tamamla(o.s.paylasilanAlbumOgeleri("c")).isEmpty());
  // The clock has not moved since the empty map was stored, so that map would still be valid and
  // would hide u4 if this save did not drop it.
  test::tamamla(o.s.albumAyariniKaydet(gizli, "c", IzinTuru::goruntuleme));
  EXPECT_EQ(test::tamamla(o.s.paylasilanAlbumOgeleri("c")),
            (QHash<QString, P>{{"u4", P{"Gizli", IzinTuru::goruntuleme}}}));
}

// A map whose reading began before a share was withdrawn is not kept: the next call, within
// the cache's 15 s, sees the withdrawal.
TEST(SenkronAyarlari, OkunurkenGeriAlinanPaylasimOnbellekteKalmaz) {
  AyarOrtami o;
  const qint64 gizli = o.album("Gizli", {"u4"});
  o.satir("c", std::nullopt, gizli, "cift_yonlu", "goruntuleme");
  // Both ways of saving must stop an older reading from being kept, so the same steps run once for
  // each.
  for (const bool toplu : {false, true}) {
    SCOPED_TRACE(toplu ? "topluKaydet" : "albumAyariniKaydet");
    SenkronAyarlariServisi::onbellegiTemizle();
    // Shares the album again, because the first round ends with it withdrawn.
    test::tamamla(o.s.albumAyariniKaydet(gizli, "c", IzinTuru::goruntuleme));
    // Started but not waited for, so that the save below overlaps the reading. It is finished only
    // after the save, when it may still carry the old map; its own result is not checked, only
    // what the next call sees. The clock stands still throughout, so an empty answer there cannot
    // come from the cache running out.
    auto okuma = o.s.paylasilanAlbumOgeleri("c");
    SenkronAyarlariServisi::TopluKayit k;
    k.cihazId = "c";
    k.albumler.push_back({gizli, IzinTuru::yok});
    if (toplu)
      test::tamamla(o.s.topluKaydet(std::move(k)));
    else
      test::tamamla(o.s.albumAyariniKaydet(gizli, "c", IzinTuru::yok));
    test::tamamla(std::move(okuma));
    EXPECT_TRUE(test::tamamla(o.s.paylasilanAlbumOgeleri("c")).isEmpty());
  }
}

namespace {

// Reads the stamp, in seconds, straight from the table. The item must exist, since the result is
// dereferenced without a check.
qint64 guncelleme(Veritabani &db, const QString &uuid) {
  return test::tamamla(db.calistir([uuid](vt::SqlBaglantisi &b) {
    return std::get<qint64>(*b.tekDeger(QStringLiteral("SELECT guncelleme FROM ogeler WHERE uuid = ?"), {uuid}));
  }));
}

void oge(Veritabani &db, const QString &uuid) {
  // A fixed time well away from the test clock, so a stamped item can be told from an untouched
  // one.
  const QDateTime eski = QDateTime::fromSecsSinceEpoch(1'000'000);
  test::tamamla(db.ogeler().ogeKaydet(OgelerCompanion::insert(uuid, "/m", uuid + ".jpg", "resim", eski, eski)));
}

} // namespace

// One save of the settings page: folders over their stored rows, albums replaced, the
// withdrawn albums' items stamped with the clock, all in one transaction.
TEST(SenkronAyarlari, TopluKayitTekIslemde) {
  AyarOrtami o;
  o.satir("c", 1, {}, "sadece_giden", "goruntuleme", true);
  o.satir("c", {}, 5, "cift_yonlu", "goruntuleme");
  o.satir("baska", 1, {}, "hicbiri", "yok");
  oge(o.db, "u1");
  oge(o.db, "u2");
  const qint64 album = o.album("Tatil", {"u1"});

  SenkronAyarlariServisi::TopluKayit k;
  k.cihazId = "c";
  // Folder 1 has a row, so only its permission changes and it keeps sadece_giden and automatic
  // backup. Folder 2 has none and starts from the defaults: cift_yonlu, yok, Wi-Fi only.
  k.klasorler = {{1, {.izinTuru = IzinTuru::tumu}}, {2, {.otomatikYedek = true}}};
  // A withdrawn album keeps a row that says "yok"; it is not simply deleted. Which items are
  // stamped is given by the separate list below, not worked out from these grades.
  k.albumler = {{5, IzinTuru::yok}, {album, IzinTuru::yok}};
  k.damgalanacakAlbumler = {album};
  test::tamamla(o.s.topluKaydet(k));

  const auto satirlar = o.hepsi("c");
  ASSERT_EQ(satirlar.size(), 4u);
  struct Beklenen {
    std::optional<qint64> klasor, album;
    const char *yon, *izin;
    bool oto, wifi;
  };
  // Rows come back in id order, so this table also fixes the order of writing: folders first, then
  // albums, each as given. The two old rows of the device are gone, which leaves four.
  const Beklenen beklenen[] = {{1, {}, "sadece_giden", "tumu", true, true},
                               {2, {}, "cift_yonlu", "yok", true, true},
                               {{}, 5, "cift_yonlu", "yok", false, true},
                               {{}, album, "cift_yonlu", "yok", false, true}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(satirlar[i].klasorId, beklenen[i].klasor);
    EXPECT_EQ(satirlar[i].albumId, beklenen[i].album);
    EXPECT_EQ(satirlar[i].senkronTuru, beklenen[i].yon);
    EXPECT_EQ(satirlar[i].izinTuru, beklenen[i].izin);
    EXPECT_EQ(satirlar[i].otomatikYedek, beklenen[i].oto);
    EXPECT_EQ(satirlar[i].sadeceWifi, beklenen[i].wifi);
  }
  EXPECT_EQ(o.hepsi("baska").size(), 1u) << "another device's rows stay";
  // The clock counts milliseconds and the column seconds, hence the division.
  EXPECT_EQ(guncelleme(o.db, "u1"), o.saat.simdiMs() / 1000);
  EXPECT_EQ(guncelleme(o.db, "u2"), 1'000'000) << "an item of no withdrawn album is not stamped";
}

// A failure anywhere in the save writes nothing: the folder rows before it, the album
// rows and the stamps all stay as they were.
TEST(SenkronAyarlari, TopluKayitHatasindaHicbirSeyYazilmaz) {
  AyarOrtami o;
  const SenkronAyari eski = o.satir("c", 1, {}, "sadece_giden", "goruntuleme", true);
  oge(o.db, "u1");
  const qint64 album = o.album("Tatil", {"u1"});
  // Only the insert for this album is refused, so the folder rows are already written when the
  // save fails. A trigger on every insert would stop at the first folder and prove nothing about
  // taking earlier rows back. The id is put into the text because SQLite allows no bound
  // parameters in a trigger.
  test::tamamla(o.db.calistir([album](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("CREATE TRIGGER red BEFORE INSERT ON senkron_ayarlari WHEN NEW.album_id = %1 "
                              "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END")
                   .arg(album));
  }));
  SenkronAyarlariServisi::TopluKayit k;
  k.cihazId = "c";
  // One folder with a stored row and one without: the rollback has to bring back the first and
  // remove the second.
  k.klasorler = {{1, {.izinTuru = IzinTuru::tumu}}, {3, {.otomatikYedek = true}}};
  k.albumler = {{album, IzinTuru::yok}};
  k.damgalanacakAlbumler = {album};
  EXPECT_ANY_THROW(test::tamamla(o.s.topluKaydet(k)));
  const auto satirlar = o.hepsi("c");
  // A single row means that folder 3 and the album left nothing behind; comparing it with eski
  // shows that folder 1 has its old row, id included.
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0], eski);
  EXPECT_EQ(guncelleme(o.db, "u1"), 1'000'000);
}
