/*
 * Pins down the database schema that Veritabani builds in a fresh file. Each test lets Veritabani
 * work on a path inside its own temporary directory, waits for the version query to finish, then
 * reopens the file with a separate SQLite connection and reads the schema from there. The first
 * test compares the version number and the sets of object names, while the second compares stored
 * SQL text and some column details. A deliberate schema change therefore has to be repeated in the
 * expected values here.
 */
#include "vt_yardim.h"

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Returns the stored SQL of one schema object, or an empty string when no row has that name. Every
// expected text is non-empty, so a missing object shows up as a mismatch. Filtering by type is
// unnecessary because SQLite lets no table and index share a name.
std::string sqlOku(SQLite::Database &d, const std::string &ad) {
  SQLite::Statement s(d, "SELECT sql FROM sqlite_master WHERE name = ?");
  s.bind(1, ad);
  return s.executeStep() ? s.getColumn(0).getString() : std::string();
}

} // namespace

TEST(Sema, YeniDosyaOnUcTabloYediIndeksVeSurum30) {
  QTemporaryDir dir;
  const QString yol = dir.filePath("kavilo.sqlite");
  {
    // The inner block destroys v before the second connection opens the same file.
    Veritabani v(yol);
    EXPECT_EQ(test::tamamla(v.kullaniciSurumu()), 30);
  }
  // SQLiteCpp opens read-only by default, so this connection cannot create the file itself and
  // throws if Veritabani left none.
  SQLite::Database d(yol.toStdString());
  // The parentheses around the set keep the commas inside its braces from splitting the macro
  // arguments. The sets compare for equality, so an extra table fails just as a missing one does.
  EXPECT_EQ(test::nesneler(d, "table"),
            (std::set<std::string>{"cihazlar", "klasorler", "ogeler", "albumler", "album_ogeler", "senkron_ayarlari",
                                   "gun_etiketleri", "kaynak_cihazlar", "iletisim_kayitlari", "gruplar", "grup_uyeleri",
                                   "baglantilar", "baglanti_albumleri"}));
  EXPECT_EQ(test::nesneler(d, "index"),
            (std::set<std::string>{"baglantilar_liste_adres_idx", "ogeler_dosya_adi_idx", "ogeler_imza_idx", "ogeler_klasor_sira_idx",
                                   "ogeler_onbellek_idx", "ogeler_tarih_idx", "ogeler_thumbnail_idx",
                                   "ogeler_tur_sira_idx"}));
  // Adding any view or trigger to the schema breaks these two empty-set checks.
  EXPECT_EQ(test::nesneler(d, "view"), std::set<std::string>{});
  EXPECT_EQ(test::nesneler(d, "trigger"), std::set<std::string>{});
}

// The stored CREATE TABLE text of a few tables, as the schema fixes it.
TEST(Sema, TabloMetinleriAynen) {
  QTemporaryDir dir;
  const QString yol = dir.filePath("kavilo.sqlite");
  // The temporary Veritabani lives until the end of this full expression, so tamamla returns
  // before it is destroyed.
  test::tamamla(Veritabani(yol).kullaniciSurumu());
  SQLite::Database d(yol.toStdString());
  // SQLite keeps the column text as it was written, so quoting, spacing and column order all
  // count, and an equivalent definition phrased differently fails. Adjacent literals are joined
  // with nothing between them: a space at a break, as in "TEXT " before "NOT NULL", must stay
  // inside the quotes.
  const std::pair<const char *, const char *> beklenen[] = {
      {"ogeler",
       "CREATE TABLE \"ogeler\" (\"uuid\" TEXT NOT NULL, \"cihaz_id\" TEXT NOT NULL DEFAULT '', \"klasor_yolu\" TEXT "
       "NOT NULL, \"dosya_adi\" TEXT NOT NULL, \"goreli_yol\" TEXT NOT NULL DEFAULT '', \"tur\" TEXT NOT NULL, "
       "\"boyut\" INTEGER NOT NULL DEFAULT 0, \"tarih\" INTEGER NOT NULL, \"thumbnail_yolu\" TEXT NOT NULL DEFAULT '', "
       "\"orijinal_yerel_mi\" INTEGER NOT NULL DEFAULT 1 CHECK (\"orijinal_yerel_mi\" IN (0, 1)), \"guncelleme\" "
       "INTEGER NOT NULL, \"silindi\" INTEGER NOT NULL DEFAULT 0 CHECK (\"silindi\" IN (0, 1)), \"kaynak_cihaz_id\" "
       "TEXT NOT NULL DEFAULT '', \"yerel_onbellek_yolu\" TEXT NOT NULL DEFAULT '', \"yedekleyen_cihaz_id\" TEXT NOT "
       "NULL DEFAULT '', \"kaynak_uuid\" TEXT NOT NULL DEFAULT '', \"sure\" INTEGER NOT NULL DEFAULT 0, "
       "\"cevrimdisi_kayitli\" INTEGER NOT NULL DEFAULT 0 CHECK (\"cevrimdisi_kayitli\" IN (0, 1)), \"son_konum_ms\" "
       "INTEGER NOT NULL DEFAULT 0, \"son_sayfa\" INTEGER NOT NULL DEFAULT 0, \"thumb_hata_boyut\" INTEGER NOT NULL "
       "DEFAULT -1, \"icerik_imzasi\" TEXT NOT NULL DEFAULT '', \"genislik\" INTEGER NOT NULL DEFAULT 0, "
       "\"yukseklik\" INTEGER NOT NULL DEFAULT 0, \"donus\" INTEGER NOT NULL DEFAULT 0, \"faststart\" INTEGER NOT "
       "NULL DEFAULT -1, \"codec\" TEXT NOT NULL DEFAULT '', PRIMARY KEY (\"uuid\"))"},
      {"klasorler",
       "CREATE TABLE \"klasorler\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"yol\" TEXT NOT NULL UNIQUE, "
       "\"tur\" TEXT NOT NULL DEFAULT 'medya', \"paylasim_katmani\" INTEGER NOT NULL DEFAULT 0, \"aktif\" INTEGER NOT "
       "NULL DEFAULT 1 CHECK (\"aktif\" IN (0, 1)), \"sadece_wifi\" INTEGER NOT NULL DEFAULT 1 CHECK (\"sadece_wifi\" "
       "IN (0, 1)), \"kategorize_et\" INTEGER NOT NULL DEFAULT 0 CHECK (\"kategorize_et\" IN (0, 1)), "
       "\"otomatik_siniflandir\" INTEGER NOT NULL DEFAULT 0 CHECK (\"otomatik_siniflandir\" IN (0, 1)), "
       "\"kaynak_uygulama\" TEXT NULL)"},
      {"senkron_ayarlari",
       "CREATE TABLE \"senkron_ayarlari\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"cihaz_id\" TEXT NOT "
       "NULL REFERENCES cihazlar (cihaz_id) ON DELETE CASCADE, \"klasor_id\" INTEGER NULL REFERENCES klasorler (id) ON "
       "DELETE CASCADE, \"album_id\" INTEGER NULL REFERENCES albumler (id) ON DELETE CASCADE, \"katman\" INTEGER NOT "
       "NULL DEFAULT 0, \"senkron_turu\" TEXT NOT NULL DEFAULT 'cift_yonlu', \"izin_turu\" TEXT NOT NULL DEFAULT "
       "'tumu', \"otomatik_yedek\" INTEGER NOT NULL DEFAULT 0 CHECK (\"otomatik_yedek\" IN (0, 1)), \"sadece_wifi\" "
       "INTEGER NOT NULL DEFAULT 1 CHECK (\"sadece_wifi\" IN (0, 1)))"},
      {"album_ogeler",
       "CREATE TABLE \"album_ogeler\" (\"album_id\" INTEGER NOT NULL REFERENCES albumler (id) ON DELETE CASCADE, "
       "\"oge_uuid\" TEXT NOT NULL REFERENCES ogeler (uuid) ON DELETE CASCADE, PRIMARY KEY (\"album_id\", "
       "\"oge_uuid\"))"},
      {"gun_etiketleri",
       "CREATE TABLE \"gun_etiketleri\" (\"klasor_yolu\" TEXT NOT NULL, \"gun\" TEXT NOT NULL, \"etiket\" TEXT NOT "
       "NULL, \"guncelleme\" INTEGER NOT NULL, PRIMARY KEY (\"klasor_yolu\", \"gun\"))"},
      {"baglantilar",
       "CREATE TABLE \"baglantilar\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"uuid\" TEXT NOT NULL "
       "UNIQUE, \"adres\" TEXT NOT NULL, \"baslik\" TEXT NOT NULL DEFAULT '', \"tur\" TEXT NOT NULL DEFAULT 'video', "
       "\"kucuk_resim_yolu\" TEXT NOT NULL DEFAULT '', \"olusturma\" INTEGER NOT NULL, \"liste_id\" INTEGER NULL, "
       "\"logo\" TEXT NOT NULL DEFAULT '', \"kaynak\" TEXT NOT NULL DEFAULT '')"},
      {"ogeler_dosya_adi_idx", "CREATE INDEX ogeler_dosya_adi_idx ON ogeler (dosya_adi)"},
      {"ogeler_tarih_idx", "CREATE INDEX ogeler_tarih_idx ON ogeler (tarih DESC, dosya_adi, uuid)"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every differing object, each
  // labelled with its name.
  for (const auto &[ad, sql] : beklenen)
    EXPECT_EQ(sqlOku(d, ad), sql) << ad;
  // Column defaults of the other tables, checked through the engine's own reading.
  const auto grup = test::tabloBilgisi(d, "gruplar");
  // A fatal assertion, because the lines below index into the result and a shorter one would be
  // read out of bounds.
  ASSERT_EQ(grup.size(), 10u);
  EXPECT_EQ(grup[2].first, "simge");
  // SQLite reports a default as SQL source text, so the single quotes belong to the expected
  // value.
  EXPECT_EQ(grup[2].second.varsayilan, "'👥'");
  EXPECT_EQ(grup[0].second.pk, 1);
}
