/*
 * Runs the album folder service against a real database and real files, in both directions: moving
 * a day group into an album folder, and rebuilding albums from the album files found after a scan.
 * Each test lays out rows and files through AlbumOrtami, calls the service and compares the stored
 * paths, the files on disk and the set of folders marked as read. The service holds its preference
 * store in static state, so the environment has to be alive during the calls and detach the store
 * when it ends.
 */
#include "agac_yardim.h"
#include "indeks/album_klasor_servisi.h"
#include "indeks/yedek_klasor_adlari.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Noon UTC on 10 September 2023. In milliseconds it is 1694347200000, the "olusturma" value in the
// album files below.
const QDateTime kZaman = QDateTime::fromSecsSinceEpoch(1'694'347'200);
const QString kGun = QStringLiteral("2023/09-Eylül/07-Perşembe/");

// Waits until the language change is done, because the service names the album folder after the
// current language.
void dil(const char *kod) { tamamla(AppL10n::dilDegistir(AppDil::fromKod(QString::fromLatin1(kod)).value())); }

// Member order matters: the preference file lies in the home owned by `f`, so `f` is built first
// and destroyed last. The destructor body runs before the members go, so the service lets go of
// the store while it still exists. The language returns to Turkish because the other tests expect
// "Albümler".
struct AlbumOrtami {
  IzlenenKlasor f;
  TercihDeposu tercihler{f.ev.yol() + "/tercihler.json"};
  AlbumOrtami() { AlbumKlasorServisi::depoAyarla(&tercihler); }
  ~AlbumOrtami() {
    AlbumKlasorServisi::depoAyarla(nullptr);
    dil("tr");
  }
  Album album(const QString &ad, bool sabit = false) {
    AlbumlerCompanion c = AlbumlerCompanion::insert(ad, kZaman);
    c.sabitMi = sabit;
    return tamamla(f.db.klasorler().albumOlustur(c));
  }
  std::vector<Oge> ogeler(const QStringList &uuidler) { return tamamla(f.db.ogeler().ogeleriGetir(uuidler)); }
};

} // namespace

// Naming a day group moves its files from the date tree into the album folder of the
// interface language, with the album file and the marker; other devices' items, items
// already in an album folder and other folders' items stay.
TEST(AlbumKlasor, GunGrubuAlbumKlasorunaTasinir) {
  struct Durum {
    const char *dil;
    QString albumler;
  };
  // Each language gets a fresh home, database and preference store, so the second round can't see
  // folders from the first.
  for (const Durum &d : {Durum{"tr", QStringLiteral("Albümler")}, Durum{"en", QStringLiteral("Albums")}}) {
    SCOPED_TRACE(d.dil);
    AlbumOrtami o;
    dil(d.dil);
    const QString a = o.f.oge(kGun + "a.jpg", kZaman, "a");
    const QString b = o.f.oge(kGun + "b.jpg", kZaman, "b");
    // The German folder name is recognised although the interface is Turkish or English, so this
    // item counts as already placed.
    const QString zaten = o.f.oge(QStringLiteral("Alben/Eski/c.jpg"), kZaman);
    const Klasor duz = o.f.ekle(o.f.ev.yol() + "/Duz", false, false);
    const QString baskaKlasor = o.f.oge("d.jpg", kZaman, "d", duz.yol);
    // This row has the same watched folder and day as the moved ones and its file exists on disk;
    // the device id is what keeps it in place.
    OgelerCompanion uzak = OgelerCompanion::insert("uzakoge", o.f.kok, "e.jpg", "resim", kZaman, kZaman);
    uzak.cihazId = QStringLiteral("es");
    uzak.goreliYol = kGun + "e.jpg";
    tamamla(o.f.db.ogeler().ogeKaydet(uzak));
    dosyaYaz(o.f.kok + "/" + kGun + "e.jpg");
    QDir().mkpath(o.f.kok + "/Bos Eski");
    const Album album = o.album("Tatil", true);

    // Five items are asked for, but only `a` and `b` qualify, hence 2.
    EXPECT_EQ(tamamla(AlbumKlasorServisi::gunGrubunuTasi(album, o.f.db, "07 Eylül 2023 Perşembe",
                                                         o.ogeler({a, b, zaten, baskaKlasor, "uzakoge"}))),
              2);
    const QString albumGoreli = d.albumler + "/Tatil/";
    EXPECT_EQ(o.f.satir(a).goreliYol, albumGoreli + "a.jpg");
    EXPECT_EQ(o.f.satir(b).goreliYol, albumGoreli + "b.jpg");
    EXPECT_EQ(o.f.satir(zaten).goreliYol, QStringLiteral("Alben/Eski/c.jpg"));
    EXPECT_EQ(o.f.satir(baskaKlasor).goreliYol, "d.jpg");
    EXPECT_EQ(dosyaOku(o.f.kok + "/" + albumGoreli + ".kavilo_album.json"),
              QStringLiteral(R"({"v":1,"ad":"Tatil","olusturma":1694347200000,"sabitMi":true,)"
                             R"("gun":"07 Eylül 2023 Perşembe","kategorizeDisi":true})")
                  .toUtf8());
    // A key is the watched folder's path, a bar and the album folder relative to it. The move
    // itself records the new folder as read.
    EXPECT_EQ(AlbumKlasorServisi::okunanlar(), QSet<QString>{o.f.kok + "|" + d.albumler + "/Tatil"});
    // Top-level folders without files are parked; year folders never are.
    EXPECT_TRUE(QFileInfo(o.f.kok + "/(Old)/Bos Eski").isDir());
    EXPECT_TRUE(QFileInfo(o.f.kok + "/" + kGun).isDir());
    EXPECT_TRUE(QFileInfo::exists(o.f.kok + "/" + kGun + "e.jpg"));
  }
}

TEST(AlbumKlasor, GuvenliAlbumAdi) {
  struct Durum {
    const char *ad, *klasor;
  };
  // Slash and colon each become an underscore, a name of dots alone falls back to "Album", and
  // outer spaces and the closing dot are dropped.
  for (const Durum &d : {Durum{"a/b: c", "a_b_ c"}, Durum{"..", "Album"}, Durum{" Yaz. ", "Yaz"}}) {
    AlbumOrtami o;
    const QString u = o.f.oge(kGun + "x.jpg", kZaman);
    const Album album = o.album(QString::fromUtf8(d.ad));
    EXPECT_EQ(tamamla(AlbumKlasorServisi::gunGrubunuTasi(album, o.f.db, "gün", o.ogeler({u}))), 1);
    EXPECT_EQ(o.f.satir(u).goreliYol, QStringLiteral("Albümler/") + QString::fromUtf8(d.klasor) + "/x.jpg") << d.ad;
  }
}

// A new installation reads album folders under any language's name; an album file
// without a name or a time, or one whose files are not indexed yet, is looked at again
// after the next scan; equal albums of two folders become one.
TEST(AlbumKlasor, TaramadanSonraGeriOkunur) {
  AlbumOrtami o;
  const Klasor ikinci = o.f.ekle(o.f.ev.yol() + "/Ikinci", true, false);
  // The spaces around the name are deliberate: the album must come back as "Tatil". The same text
  // is used for two watched folders, which makes their albums equal.
  const QByteArray bilgi =
      R"({"v":1,"ad":" Tatil ","olusturma":1694347200000,"sabitMi":true,"gun":"x","kategorizeDisi":true})";
  dosyaYaz(o.f.kok + "/Alben/Tatil/.kavilo_album.json", bilgi);
  const QString a = o.f.oge("Alben/Tatil/a.jpg", kZaman);
  const QString b = o.f.oge("Alben/Tatil/alt/b.jpg", kZaman);
  dosyaYaz(ikinci.yol + QStringLiteral("/Álbumes/Viaje/.kavilo_album.json"), bilgi);
  const QString c = o.f.oge(QStringLiteral("Álbumes/Viaje/c.jpg"), kZaman, "c", ikinci.yol);
  dosyaYaz(o.f.kok + "/Albums/Adsiz/.kavilo_album.json", R"({"v":1,"olusturma":5})");
  o.f.oge("Albums/Adsiz/d.jpg", kZaman);
  dosyaYaz(o.f.kok + "/Albums/Bozuk/.kavilo_album.json", "{");
  dosyaYaz(o.f.kok + QStringLiteral("/Albümler/Bos/.kavilo_album.json"), bilgi);
  dosyaYaz(o.f.kok + QStringLiteral("/Albümler/Bos/indekslenmemis.jpg"));
  // A link to the file system root posing as an album folder; it must not show up among the
  // folders read.
  ASSERT_EQ(::symlink("/", QFile::encodeName(o.f.kok + "/Albums/kok").constData()), 0);

  tamamla(AlbumKlasorServisi::taramaBitti(o.f.db));
  const std::vector<Album> albumler = tamamla(o.f.db.klasorler().tumAlbumler());
  ASSERT_EQ(albumler.size(), 1u);
  EXPECT_EQ(albumler[0].ad, "Tatil");
  EXPECT_TRUE(albumler[0].sabitMi);
  EXPECT_EQ(albumler[0].olusturmaTarihi, kZaman);
  // Sorted on both sides because member order is not checked. `b` lies in a subfolder of the album
  // folder and still belongs to it.
  QStringList uyeler = tamamla(o.f.db.klasorler().albumOgeUuidleri(albumler[0].id));
  uyeler.sort();
  QStringList beklenen{a, b, c};
  beklenen.sort();
  EXPECT_EQ(uyeler, beklenen);
  // Adsiz, Bozuk and Bos are not recorded, which leaves them open for a later pass.
  EXPECT_EQ(AlbumKlasorServisi::okunanlar(),
            (QSet<QString>{o.f.kok + "|Alben/Tatil", ikinci.yol + QStringLiteral("|Álbumes/Viaje")}));

  // The unnamed one is named, the empty one indexed: the next pass takes both, and the
  // folders read before are not read again.
  dosyaYaz(o.f.kok + "/Albums/Adsiz/.kavilo_album.json", R"({"ad":"Adlı","olusturma":1694347201000})");
  o.f.oge(QStringLiteral("Albümler/Bos/indekslenmemis.jpg"), kZaman);
  // With the first album deleted, the "Tatil" expected below has to be created anew by this pass,
  // from Bos, whose file holds the same text.
  tamamla(o.f.db.klasorler().albumSil(albumler[0].id));
  tamamla(AlbumKlasorServisi::taramaBitti(o.f.db));
  QStringList adlar;
  for (const Album &x : tamamla(o.f.db.klasorler().tumAlbumler()))
    adlar << x.ad;
  adlar.sort();
  EXPECT_EQ(adlar, (QStringList{QStringLiteral("Adlı"), "Tatil"}));
  // Two folders from the first pass plus Adsiz and Bos; Bozuk still holds broken JSON and stays
  // out.
  EXPECT_EQ(AlbumKlasorServisi::okunanlar().size(), 4);
}
