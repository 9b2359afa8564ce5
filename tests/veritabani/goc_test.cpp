// Files of older schema versions, built here from the schema history, come out of the
// upgrade at version 30 with the same columns as a new file.

#include "veritabani/goc.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablo_isleri.h"
#include "vt_yardim.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavilo;

namespace {

// The version from which each later column or table exists.
struct Gecmis {
  const char *tablo;
  const char *sutun; // nullptr: the whole table
  // A file of version v has the column or table when this is v or lower, so an entry with 17 is
  // missing from a version-16 file and present from 17 on.
  int surum;
};
// A column or table without an entry counts as present in the oldest file built here. A new schema
// step therefore needs its entry: otherwise the "old" files would already contain what the step
// adds.
constexpr Gecmis kGecmis[] = {
    {"klasorler", "sadece_wifi", 7},
    {"ogeler", "yerel_onbellek_yolu", 8},
    {"senkron_ayarlari", "otomatik_yedek", 9},
    {"ogeler", "yedekleyen_cihaz_id", 10},
    {"ogeler", "kaynak_uuid", 11},
    {"senkron_ayarlari", "sadece_wifi", 12},
    {"cihazlar", "eslesme_koptu", 13},
    {"cihazlar", "kullanici_id", 14},
    {"cihazlar", "kullanici_adi", 14},
    {"cihazlar", "profil_foto_yolu", 14},
    {"cihazlar", "indeks_damgasi", 15},
    {"cihazlar", "son_udp_ip", 16},
    {"cihazlar", "son_udp_port", 16},
    {"klasorler", "kategorize_et", 17},
    {"gun_etiketleri", nullptr, 17},
    {"klasorler", "otomatik_siniflandir", 18},
    {"ogeler", "sure", 19},
    {"ogeler", "cevrimdisi_kayitli", 20},
    {"klasorler", "kaynak_uygulama", 21},
    {"ogeler", "son_konum_ms", 22},
    {"ogeler", "son_sayfa", 22},
    {"ogeler", "thumb_hata_boyut", 23},
    {"kaynak_cihazlar", nullptr, 24},
    {"iletisim_kayitlari", nullptr, 24},
    {"gruplar", nullptr, 25},
    {"grup_uyeleri", nullptr, 25},
    {"iletisim_kayitlari", "kume_id", 25},
    {"ogeler", "icerik_imzasi", 26},
    {"baglantilar", nullptr, 27},
    {"baglanti_albumleri", nullptr, 27},
    {"baglantilar", "liste_id", 28},
    {"baglantilar", "logo", 28},
    {"baglantilar", "kaynak", 29},
    {"ogeler", "genislik", 30},
    {"ogeler", "yukseklik", 30},
    {"ogeler", "donus", 30},
    {"ogeler", "faststart", 30},
    {"ogeler", "codec", 30},
};

// Creates the tables of version `v` (columns of later versions left out, `ekSutunlar`
// kept anyway) and sets user_version.
void eskiDosya(const QString &yol, int v, const QStringList &ekSutunlar = {}) {
  // An existing file is opened as it is, not emptied, so callers that reuse the path remove the
  // file first.
  SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  // The argument only carries the table type, read back through decltype. A return inside the
  // lambda skips this one table, not the rest of them.
  herTablo([&](auto t) {
    using Tb = decltype(t);
    QStringList disla;
    for (const auto &g : kGecmis) {
      if (QString::fromUtf8(g.tablo) != QString::fromUtf8(Tb::ad) || g.surum <= v)
        continue;
      // With v = 26 the 27 entry of baglantilar ends here and no table is made. With v = 27 that
      // entry is passed over, and liste_id, logo and kaynak are left out by their own entries.
      if (!g.sutun)
        return; // the table is younger than v
      // The match is by column name alone, so a name that occurs in two tables, such as
      // sadece_wifi, would be kept in both.
      if (!ekSutunlar.contains(QString::fromUtf8(g.sutun)))
        disla << QString::fromUtf8(g.sutun);
    }
    d.exec(vt::olusturmaSql<Tb>(disla).toStdString());
  });
  d.exec("PRAGMA user_version = " + std::to_string(v));
}

// Maps each table name to its columns as name and properties. The columns stay in a vector, so
// comparing two results also compares column order.
std::map<std::string, std::vector<std::pair<std::string, test::SutunBilgisi>>> semaBilgisi(const QString &yol) {
  SQLite::Database d(yol.toStdString(), SQLite::OPEN_READONLY);
  std::map<std::string, std::vector<std::pair<std::string, test::SutunBilgisi>>> m;
  for (const auto &t : test::nesneler(d, "table"))
    m[t] = test::tabloBilgisi(d, t);
  return m;
}

// A file that cannot be opened gives an empty array.
QByteArray dosyaBaytlari(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own directory with two paths: yol is the file under test, taze the reference
// schema. dir has to stay declared first, because the initialisers of both paths use it.
class GocTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString yol = dir.filePath("kavilo.sqlite");
  QString taze = dir.filePath("taze.sqlite");

  // Creates the reference file. The temporary Veritabani is gone at the end of the statement,
  // before a test reads the file.
  void SetUp() override { test::tamamla(Veritabani(taze).kullaniciSurumu()); }

  // Opens yol, which upgrades it, then compares its tables with the reference and its indexes with
  // a fixed list. Pass false when a step appends a column that a new file has elsewhere: both
  // sides are then sorted by column name. A failed ASSERT in here leaves only this helper, and the
  // calling test goes on.
  void yukseltVeKarsilastir(bool sutunSirasiAyni = true) {
    EXPECT_EQ(test::tamamla(Veritabani(yol).kullaniciSurumu()), 30);
    auto elde = semaBilgisi(yol), beklenen = semaBilgisi(taze);
    ASSERT_EQ(elde.size(), beklenen.size());
    for (auto &[tablo, sutunlar] : beklenen) {
      // With equal counts but different names, operator[] adds an empty entry for the missing
      // table, and the comparison below fails under that table's name.
      auto &e = elde[tablo];
      if (!sutunSirasiAyni) {
        std::sort(e.begin(), e.end(), [](auto &a, auto &b) { return a.first < b.first; });
        std::sort(sutunlar.begin(), sutunlar.end(), [](auto &a, auto &b) { return a.first < b.first; });
      }
      EXPECT_EQ(e, sutunlar) << tablo;
    }
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READONLY);
    // The index names are written out rather than read from the reference file, so a new or
    // renamed index has to be entered here too.
    EXPECT_EQ(test::nesneler(d, "index"),
              (std::set<std::string>{"baglantilar_liste_adres_idx", "ogeler_dosya_adi_idx", "ogeler_imza_idx", "ogeler_klasor_sira_idx",
                                     "ogeler_onbellek_idx", "ogeler_tarih_idx", "ogeler_thumbnail_idx",
                                     "ogeler_tur_sira_idx"}));
  }
};

} // namespace

// Every version from 6 to 29 reaches the schema of a new file.
TEST_F(GocTest, HerEskiSurumYeniDosyaninSemasinaUlasir) {
  for (int v = 6; v <= 29; ++v) {
    SCOPED_TRACE(v);
    // The file of the previous round is already at version 30 and has to go before an older one is
    // built at the same path.
    QFile::remove(yol);
    eskiDosya(yol, v);
    yukseltVeKarsilastir(v != 24); // 24 appends kume_id after the last column
  }
}

// The old tables carry current names but have a single column x, so the schema can match only if
// they are dropped and made anew.
TEST_F(GocTest, Surum3TumVeriyiSilerVeBastanKurar) {
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const char *t : {"album_ogeler", "albumler", "ogeler", "klasorler", "cihazlar", "senkron_ayarlari"})
      d.exec(std::string("CREATE TABLE ") + t + " (x TEXT)");
    // Rows in two of the tables give the zero counts below something to detect.
    d.exec("INSERT INTO ogeler VALUES ('eski'); INSERT INTO cihazlar VALUES ('c'); PRAGMA user_version = 3");
  }
  yukseltVeKarsilastir();
  for (const char *t : {"ogeler", "cihazlar", "albumler", "gun_etiketleri", "baglantilar"})
    EXPECT_EQ(test::sayi(yol, t), 0) << t;
}

// son_udp_port dates from version 16 and is filled in before the upgrade. The columns checked for
// defaults come with versions 17 to 30, after the rows were written.
TEST_F(GocTest, Surum16SatirlariKorurYeniSutunlarVarsayilanAlir) {
  eskiDosya(yol, 16);
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE);
    d.exec("INSERT INTO cihazlar (cihaz_id, ad, son_udp_port) VALUES ('c1', 'Tel', 5)");
    d.exec("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme) VALUES ('u', '/k', 'a', 'resim', "
           "1, 2)");
    d.exec("INSERT INTO klasorler (yol) VALUES ('/k')");
  }
  yukseltVeKarsilastir();
  Veritabani v(yol);
  auto cihazlar = test::tamamla(vt::sec<CihazlarTable>(v));
  ASSERT_EQ(cihazlar.size(), 1u);
  EXPECT_EQ(cihazlar[0].sonUdpPort, 5);
  auto ogeler = test::tamamla(vt::sec<OgelerTable>(v));
  ASSERT_EQ(ogeler.size(), 1u);
  // Not all defaults are zero: thumbHataBoyut and faststart start at -1, sure at 0.
  EXPECT_EQ(ogeler[0].thumbHataBoyut, -1);
  EXPECT_EQ(ogeler[0].faststart, -1);
  EXPECT_EQ(ogeler[0].sure, 0);
  auto klasorler = test::tamamla(vt::sec<KlasorlerTable>(v));
  ASSERT_EQ(klasorler.size(), 1u);
  EXPECT_FALSE(klasorler[0].kaynakUygulama.has_value());
  EXPECT_FALSE(klasorler[0].kategorizeEt);
}

// A version-23 file has no iletisim_kayitlari, so it gets the table with kume_id where a new file
// has it. A version-24 file has the table without that column and gets it appended, which is why
// only the second comparison ignores the order.
TEST_F(GocTest, Surum23VeSurum24IletisimTablosu) {
  eskiDosya(yol, 23);
  yukseltVeKarsilastir();

  QFile::remove(yol);
  eskiDosya(yol, 24);
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE);
    d.exec("INSERT INTO iletisim_kayitlari (id, es_cihaz_id, yon, grup_id, tur, durum, zaman, guncelleme) "
           "VALUES ('i1', 'c1', 'gelen', 'g', 'oge', 'bekliyor', 10, 11)");
  }
  yukseltVeKarsilastir(false);
  Veritabani yeniden(yol);
  auto kayitlar = test::tamamla(vt::sec<IletisimKayitlariTable>(yeniden));
  ASSERT_EQ(kayitlar.size(), 1u);
  EXPECT_EQ(kayitlar[0].kumeId, "");
  EXPECT_EQ(kayitlar[0].durum, "bekliyor");
}

// SQLite refuses to add a column whose name exists, so a file of version 25 that already has
// icerik_imzasi passes only if the upgrade does not add it again.
TEST_F(GocTest, Surum25IcerikImzasiVarsaIkinciKezEklenmez) {
  eskiDosya(yol, 25, {"icerik_imzasi"});
  yukseltVeKarsilastir();
}

TEST_F(GocTest, Surum27BaglantilarYenidenKurulurSatirlarKalir) {
  eskiDosya(yol, 27);
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE);
    d.exec("INSERT INTO baglantilar (uuid, adres, baslik, olusturma) VALUES ('b1', 'https://a', 'A', 5)");
    d.exec("INSERT INTO baglantilar (uuid, adres, olusturma) VALUES ('b2', 'https://b', 6)");
    // The rows get the ids 1, 2 and 3. Deleting the first leaves a gap, so a copy that numbered
    // the rows anew would give b2 the id 1 instead of 2.
    d.exec("DELETE FROM baglantilar WHERE uuid = 'b1'");
    d.exec("INSERT INTO baglantilar (uuid, adres, olusturma) VALUES ('b3', 'https://c', 7)");
  }
  yukseltVeKarsilastir();
  Veritabani v(yol);
  auto l = test::tamamla(vt::sec<BaglantilarTable>(v, {}, "id"));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].id, 2);
  EXPECT_EQ(l[1].uuid, "b3");
  EXPECT_FALSE(l[0].listeId.has_value());
  EXPECT_EQ(l[0].logo, "");
  EXPECT_EQ(l[0].kaynak, "");
  // The autoincrement sequence survived the rebuild: a new row takes a fresh id.
  test::tamamla(vt::ekle(v, BaglantilarCompanion::insert("b4", "https://d", QDateTime::currentDateTime())));
  EXPECT_EQ(test::tamamla(vt::sec<BaglantilarTable>(v, vt::esittir("uuid", "b4")))[0].id, 4);
}

// liste_id and logo are already there with values, which have to come through unchanged while
// kaynak is added with its default.
TEST_F(GocTest, Surum28YalnizKaynakSutununuAlir) {
  eskiDosya(yol, 28);
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE);
    d.exec("INSERT INTO baglantilar (uuid, adres, olusturma, liste_id, logo) VALUES ('b1', 'a', 5, 3, 'L')");
  }
  yukseltVeKarsilastir();
  Veritabani yeniden(yol);
  auto l = test::tamamla(vt::sec<BaglantilarTable>(yeniden));
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].listeId, 3);
  EXPECT_EQ(l[0].logo, "L");
  EXPECT_EQ(l[0].kaynak, "");
}

// The row is older than the columns, so what is read back are their defaults: -1 for faststart, an
// empty codec and a genislik of 0.
TEST_F(GocTest, Surum29BesMedyaSutunuVarsayilanlariyla) {
  eskiDosya(yol, 29);
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE);
    d.exec("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme) VALUES ('u', '/k', 'a', 'video', "
           "1, 2)");
  }
  yukseltVeKarsilastir();
  Veritabani yeniden(yol);
  auto o = test::tamamla(vt::sec<OgelerTable>(yeniden));
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].faststart, -1);
  EXPECT_EQ(o[0].codec, "");
  EXPECT_EQ(o[0].genislik, 0);
}

// A file from a newer version is accepted. No entry in kGecmis is above 30, so it is built with
// the full set of columns, and opening it writes 30 over the 31.
TEST_F(GocTest, Surum31AdimsizAcilir30Yazilir) {
  eskiDosya(yol, 31);
  yukseltVeKarsilastir();
  EXPECT_EQ(test::surumOku(yol), 30);
}

// The first opening creates the indexes, which the plain DROP INDEX statements need, since they
// fail on a missing name. The second opening finds version 30 already set and still has to restore
// all eight.
TEST_F(GocTest, Surum30DusurulenIndeksleriGeriAlir) {
  eskiDosya(yol, 30);
  yukseltVeKarsilastir();
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE);
    d.exec("DROP INDEX ogeler_dosya_adi_idx; DROP INDEX ogeler_imza_idx; DROP INDEX ogeler_klasor_sira_idx; "
           "DROP INDEX ogeler_onbellek_idx; DROP INDEX ogeler_thumbnail_idx; DROP INDEX baglantilar_liste_adres_idx; DROP INDEX ogeler_tarih_idx; "
           "DROP INDEX ogeler_tur_sira_idx");
  }
  yukseltVeKarsilastir();
}

// A version-30 file with rows, made before the date index: it gets the index at the next
// start, keeps its rows and version, and the card summary reads its newest rows through
// the index, in the order the sort gave before.
TEST_F(GocTest, Surum30DosyasiTarihIndeksiniSatirlariylaAlir) {
  eskiDosya(yol, 30);
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE);
    // Equal dates are ordered by name, then key.
    for (const char *satir : {"('a', '/k', 'c.jpg', 'resim', 30, 1)", "('b', '/k', 'b.jpg', 'resim', 30, 1)",
                              "('c', '/k', 'a.jpg', 'resim', 10, 1)", "('d', '/k', 'd.mp4', 'video', 20, 1)",
                              "('e', '/k', 'e.jpg', 'resim', 40, 1)"})
      d.exec(std::string("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme) VALUES ") + satir);
    // The row with the newest date is marked deleted, so it would lead the list if the summary did
    // not leave such rows out.
    d.exec("UPDATE ogeler SET silindi = 1 WHERE uuid = 'e'");
  }
  yukseltVeKarsilastir();
  EXPECT_EQ(test::surumOku(yol), 30);
  EXPECT_EQ(test::sayi(yol, "ogeler"), 5);
  Veritabani v(yol);
  OzetSorgulari::KartOzeti o;
  bool geldi = false;
  QObject baglam;
  OzetSorgulari::KartFiltresi f;
  f.limit = 3;
  // The callback writes to o and geldi by reference. Both are declared before the subscription and
  // so outlive it.
  Abonelik a = v.ozetler().kartOzetiIzle(f).dinle(&baglam, [&](const OzetSorgulari::KartOzeti &k) {
    o = k;
    geldi = true;
  });
  ASSERT_TRUE(test::bekleKadar([&] { return geldi; }));
  // The count covers the four rows not deleted and is not cut by the limit of 3.
  EXPECT_EQ(o.sayi, 4);
  std::vector<QString> sira;
  for (const Oge &x : o.ilkler)
    sira.push_back(x.uuid);
  // a and b share the date 30, and b.jpg sorts before c.jpg, so b comes first. d follows with 20,
  // and c with 10 falls outside the limit.
  EXPECT_EQ(sira, (std::vector<QString>{"b", "a", "d"}));
  // The one-time query has to give the same summary as the watched one.
  EXPECT_EQ(test::tamamla(v.ozetler().kartOzeti(f)), o);
  // The newest rows come from the index, not from sorting the table.
  SQLite::Database d(yol.toStdString(), SQLite::OPEN_READONLY);
  SQLite::Statement plan(d, "EXPLAIN QUERY PLAN SELECT * FROM ogeler WHERE silindi = 0 AND cihaz_id = '' AND "
                            "klasor_yolu NOT IN (SELECT yol FROM klasorler WHERE kaynak_uygulama IS NOT NULL) AND "
                            "yedekleyen_cihaz_id = '' ORDER BY tarih DESC, dosya_adi, uuid LIMIT 15");
  std::string adimlar;
  // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step, including the name of
  // the index used.
  while (plan.executeStep())
    adimlar += plan.getColumn(3).getString() + "\n";
  EXPECT_NE(adimlar.find("ogeler_tarih_idx"), std::string::npos) << adimlar;
}

TEST_F(GocTest, BasarisizAdimDosyayiOlduguGibiBirakir) {
  // A version-20 file that already has a column of step 22: that step fails.
  eskiDosya(yol, 20, {"son_konum_ms"});
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE);
    d.exec("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme, son_konum_ms) "
           "VALUES ('u', '/k', 'a', 'video', 1, 2, 3)");
  }
  // Taken after the writing connection has closed, so the bytes include the inserted row.
  const QByteArray once = dosyaBaytlari(yol);
  {
    Veritabani v(yol);
    std::string ilkHata;
    try {
      test::tamamla(v.kullaniciSurumu());
      FAIL() << "yükseltme başarılı sayıldı";
    } catch (const vt::VeritabaniHatasi &e) {
      ilkHata = e.what();
      EXPECT_NE(ilkHata.find("son_konum_ms"), std::string::npos) << ilkHata;
    }
    // Every later statement of the instance fails with the same error.
    try {
      test::tamamla(vt::sec<OgelerTable>(v));
      FAIL();
    } catch (const vt::VeritabaniHatasi &e) {
      EXPECT_EQ(e.what(), ilkHata);
    }
  }
  // The file is read again only after the Veritabani above is closed. Equal bytes also mean that
  // nothing remains of step 21, whose column kaynak_uygulama comes before the failing step.
  EXPECT_EQ(dosyaBaytlari(yol), once);
  EXPECT_EQ(test::surumOku(yol), 20);
}

// A creation that runs out of disk space fails whole: the next start finds a file it
// creates afresh, never one it takes as a finished empty database. The child process
// gets a file-size limit (SIGXFSZ ignored, so writes past it fail with EFBIG as on a
// full disk).
TEST_F(GocTest, DiskDoluykenOlusturmaSonrakiAcilistaYenidenDenenir) {
  // The limits make the creation break off at different points: with 0 no byte can be written,
  // while the others leave room for 1, 3 and 10 blocks of 4096 bytes.
  for (rlim_t sinir : {rlim_t(0), rlim_t(4096), rlim_t(12288), rlim_t(40960)}) {
    QFile::remove(yol);
    // A journal left from the previous round could be played back into the new database of the
    // same name, so it is removed too.
    QFile::remove(yol + "-journal");
    const std::string y = yol.toStdString();
    // The limit is set in a child because it holds for the whole process: the parent must still be
    // able to write when it opens the file afterwards.
    const pid_t cocuk = fork();
    ASSERT_GE(cocuk, 0);
    if (cocuk == 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit r{sinir, sinir};
      setrlimit(RLIMIT_FSIZE, &r);
      int kod = 0;
      try {
        vt::SqlBaglantisi b(QString::fromStdString(y));
        vt::semayiHazirla(b);
      } catch (const std::exception &) {
        // A nonzero code of its own tells the expected exception apart from a creation that
        // succeeded, which exits with 0.
        kod = 3;
      }
      // _exit ends the child on the spot. It runs no exit handlers, does not flush output buffers
      // inherited from the parent, and keeps the child from going on with the tests.
      _exit(kod);
    }
    int durum = 0;
    ASSERT_EQ(waitpid(cocuk, &durum, 0), cocuk);
    ASSERT_TRUE(WIFEXITED(durum)) << sinir;
    EXPECT_EQ(WEXITSTATUS(durum), 3) << "the creation did not fail at limit " << sinir;
    if (QFile::exists(yol)) {
      SQLite::Database d(y, SQLite::OPEN_READONLY);
      const int surum = d.execAndGet("PRAGMA user_version").getInt();
      // Version 0 may stand for a file in any unfinished state, since the next opening builds it
      // again. Any other version is accepted only with all 13 tables in place.
      if (surum != 0) {
        EXPECT_EQ(test::nesneler(d, "table").size(), 13u) << sinir;
      }
    }
    // Without the limit, the opening has to reach the full schema from whatever the child left
    // behind.
    yukseltVeKarsilastir();
  }
}

// A file that carries the current version but lacks tables or columns (a creation
// cut short) is completed at the opening; the rows it has stay.
TEST_F(GocTest, YarimKalmisDosyaTamamlanir) {
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The extreme case: the version says 30, yet there is not a single table.
    d.exec("PRAGMA user_version = 30");
  }
  yukseltVeKarsilastir();

  QFile::remove(yol);
  eskiDosya(yol, 30);
  {
    SQLite::Database d(yol.toStdString(), SQLite::OPEN_READWRITE);
    d.exec("DROP TABLE baglanti_albumleri; DROP TABLE grup_uyeleri; ALTER TABLE ogeler DROP COLUMN codec");
    d.exec("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme) "
           "VALUES ('u', '/k', 'a', 'resim', 1, 2)");
  }
  // A column that is added back goes to the end of its table, so the order is not compared.
  yukseltVeKarsilastir(false);
  EXPECT_EQ(test::sayi(yol, "ogeler"), 1);
}

// The look-ups of a backup check on a file of an older version: each is answered from an
// index once the file is opened, and a new index never takes a key look-up away from
// the primary key.
TEST_F(GocTest, YedekDenetimiSorgulariIndeksten) {
  eskiDosya(yol, 30);
  yukseltVeKarsilastir();
  SQLite::Database d(yol.toStdString(), SQLite::OPEN_READONLY);
  // Joins the plan steps of a statement into one text. The question marks can stay unbound,
  // because the statement is only explained, not run.
  const auto plan = [&](const std::string &sql) {
    SQLite::Statement s(d, "EXPLAIN QUERY PLAN " + sql);
    std::string p;
    while (s.executeStep())
      p += s.getColumn(3).getString() + '\n';
    return p;
  };
  struct Durum {
    const char *sql;
    const char *beklenen;
  };
  // The first query must be answered from the index alone, without reading the table. The second
  // must use the automatic index SQLite keeps for the key. In the third, each branch of the OR
  // needs an index, as one without would force a scan of the whole table.
  const Durum durumlar[] = {
      {"SELECT uuid FROM ogeler WHERE cihaz_id = '' AND silindi = 0 AND klasor_yolu IN (?) ORDER BY tarih DESC, "
       "dosya_adi, uuid",
       "COVERING INDEX ogeler_klasor_sira_idx"},
      {"SELECT uuid FROM ogeler WHERE silindi = 0 AND cihaz_id = '' AND uuid IN (?, ?)", "sqlite_autoindex_ogeler_1"},
      {"SELECT * FROM ogeler WHERE silindi = 0 AND ((cihaz_id = '' AND dosya_adi IN (?)) OR yerel_onbellek_yolu IN "
       "(?) OR thumbnail_yolu IN (?))",
       "MULTI-INDEX OR"},
  };
  for (const Durum &c : durumlar) {
    const std::string p = plan(c.sql);
    EXPECT_NE(p.find(c.beklenen), std::string::npos) << c.sql << "\n" << p;
    EXPECT_EQ(p.find("SCAN ogeler"), std::string::npos) << c.sql << "\n" << p;
    // SQLite reports a temporary B-tree when it has to sort separately, so the index itself must
    // deliver the rows in the requested order.
    EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos) << c.sql << "\n" << p;
  }
}
