// Cache cleaning and the local wipe against a real database and a temporary home:
// only files inside the two thumbnail folders go (a link there goes itself, never its
// target), the database forgets every thumbnail; the wipe empties the thirteen tables
// and the account keys, keeps other preferences and every media file.

#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/yerel_temizlik.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// False covers both a failed open and a short write, so the tests wrap each call in ASSERT_TRUE
// and stop before working on an incomplete tree. The file closes as `f` leaves scope, which
// flushes it before the caller goes on.
bool yaz(const QString &yol, const QByteArray &veri = "x") {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(veri) == veri.size();
}

// The file name is the same in each row, so rows differ by uuid and thumbnail path. The default
// `hata` of -1 is also the value the cache test expects in every row after cleaning.
void ogeEkle(Veritabani &db, const QString &uuid, const QString &klasor, const QString &thumb, qint64 hata = -1) {
  test::tamamla(db.calistir([=](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme, "
                              "thumbnail_yolu, thumb_hata_boyut) VALUES (?, ?, 'a.jpg', 'resim', 0, 0, ?, ?)"),
               {uuid, klasor, thumb, hata}, {QStringLiteral("ogeler")});
  }));
}

// Gives the first column of the last row, or 0 when the query yields no row.
qint64 say(Veritabani &db, const QString &sql) {
  return test::tamamla(db.calistir([sql](vt::SqlBaglantisi &b) {
    qint64 n = 0;
    b.sorgu(sql, {}, [&](const auto &s) { n = s.tamsayi(0); });
    return n;
  }));
}

} // namespace

TEST(YerelTemizlik, YalnizcaKucukResimKlasorleri) {
  test::GeciciEv ev;
  const QString destek = ev.yol() + "/destek";
  const QString yerel = destek + "/thumbs/yerel";
  const QString uzak = destek + "/thumbs/uzak";
  ASSERT_TRUE(yaz(yerel + "/a.jpg"));
  ASSERT_TRUE(yaz(uzak + "/alt/b.jpg"));
  const QString resim = ev.yol() + "/Resimler/a.jpg";
  ASSERT_TRUE(yaz(resim));
  // This is where the row `yerel + "/../../x"` really leads: two steps up from destek/thumbs/yerel
  // is destek itself. Its text begins with a thumbnail root, so comparing prefixes alone would
  // accept it.
  ASSERT_TRUE(yaz(destek + "/x"));
  // A link inside the folder pointing at a photo, and a linked folder leading outside.
  ASSERT_TRUE(QFile::link(resim, yerel + "/baglanti.jpg"));
  // Through this link, yerel/disari/a.jpg is the same file as `resim`. Deleting by that path would
  // remove the photo, so links in the parent folders must count when a path is judged.
  ASSERT_TRUE(QFile::link(ev.yol() + "/Resimler", yerel + "/disari"));
  const QStringList kokler = yerel_temizlik::thumbKokleri(destek);
  ASSERT_EQ(kokler.size(), 2);

  // `silinir` is the expected verdict. The same paths are first judged one by one, while
  // everything still exists on disk, and then handed to the real deletion together.
  struct Durum {
    QString yol;
    bool silinir;
  };
  const Durum durumlar[] = {
      {yerel + "/a.jpg", true},
      {uzak + "/alt/b.jpg", true},
      {yerel + "/baglanti.jpg", true},
      {resim, false},
      {yerel + "/../../x", false},
      {yerel + "/disari/a.jpg", false},
      {QStringLiteral("thumbs/yerel/a.jpg"), false},
      {yerel, false},
      {QString(), false},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(yerel_temizlik::thumbSilinebilir(d.yol, kokler), d.silinir) << d.yol.toStdString();

  QStringList yollar;
  for (const Durum &d : durumlar)
    yollar << d.yol;
  // Nine paths go in, three removable and six refused, yet five are expected as skipped: one
  // refused path stays out of that counter. A new row in the table changes these totals.
  const auto s = yerel_temizlik::dosyalariSil(yollar, kokler);
  EXPECT_EQ(s.silinen, 3);
  EXPECT_EQ(s.atlanan, 5);
  EXPECT_FALSE(QFileInfo::exists(yerel + "/a.jpg"));
  // isSymLink asks about the link itself, while exists would follow it to the photo.
  EXPECT_FALSE(QFileInfo(yerel + "/baglanti.jpg").isSymLink());
  EXPECT_TRUE(QFile::exists(resim)); // the link's target stays
  EXPECT_TRUE(QFile::exists(destek + "/x"));
}

TEST(YerelTemizlik, OnbellekTemizligiVeritabaniVeDosyalar) {
  test::GeciciEv ev;
  Veritabani db(ev.yol() + "/kavilo.sqlite");
  const QString destek = ev.yol() + "/destek";
  const QString yerel = destek + "/thumbs/yerel";
  const QString disari = ev.yol() + "/Resimler/foto.jpg";
  ASSERT_TRUE(yaz(disari));
  for (int i = 0; i < 2500; ++i) // more than two batches
    ASSERT_TRUE(yaz(yerel + QStringLiteral("/%1.jpg").arg(i)));
  // Row i names file i.jpg, so each file has exactly one row. The 200 differs from the cleared
  // value -1; without it the last count below would pass even if cleaning never reset the column.
  test::tamamla(db.islem([&](vt::SqlBaglantisi &b) {
    for (int i = 0; i < 2500; ++i)
      b.calistir(QStringLiteral("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme, "
                                "thumbnail_yolu, thumb_hata_boyut) VALUES (?, '/m', 'a.jpg', 'resim', 0, 0, ?, 200)"),
                 {QStringLiteral("u%1").arg(i), yerel + QStringLiteral("/%1.jpg").arg(i)}, {QStringLiteral("ogeler")});
  }));
  // A row whose thumbnail path points at a photo outside the cache. It is the one skipped path:
  // the file must stay, but the row must still lose its path, since the count below covers it too.
  ogeEkle(db, QStringLiteral("kotu"), QStringLiteral("/m"), disari);
  const auto s = test::tamamla(yerel_temizlik::onbellegiTemizle(db, destek), 60000);
  EXPECT_EQ(s.silinen, 2500);
  EXPECT_EQ(s.atlanan, 1);
  EXPECT_TRUE(QFile::exists(disari));
  EXPECT_TRUE(QDir(yerel).entryList(QDir::Files).isEmpty());
  // In SQL a NULL compared with '' is not true, so a path cleared to either NULL or the empty
  // string satisfies this.
  EXPECT_EQ(say(db, QStringLiteral("SELECT count(*) FROM ogeler WHERE thumbnail_yolu <> ''")), 0);
  EXPECT_EQ(say(db, QStringLiteral("SELECT count(*) FROM ogeler WHERE thumb_hata_boyut <> -1")), 0);
  // No thumbnails at all: nothing to do, no failure.
  const auto bos = test::tamamla(yerel_temizlik::onbellegiTemizle(db, destek));
  // The outside path was skipped in the first run; a sum of 0 shows it is not met again.
  EXPECT_EQ(bos.silinen + bos.atlanan + bos.yok, 0);
}

TEST(YerelTemizlik, SilmeTablolarVeAnahtarlarMedyaKalir) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  AyarlarServisi ayar(depo);
  test::tamamla(ayar.kurulumuKaydet(QStringLiteral("Masa"), QStringLiteral("a@b.c"), QStringLiteral("ali"),
                                    QStringLiteral("u1"), QStringLiteral("Abcdefg1"), QStringLiteral("+905321234567")));
  test::tamamla(ayar.kurulumTamamlandiIsaretle());
  test::tamamla(depo.metinYaz(QStringLiteral("tema_modu"), QStringLiteral("koyu")));
  // These two integers meet different fates: the failed attempt count goes with the account keys,
  // the 60 stays as a preference.
  test::tamamla(depo.tamsayiYaz(QStringLiteral("sifre_hatali_deneme"), 3));
  test::tamamla(depo.tamsayiYaz(QStringLiteral("kilit_sure_sn"), 60));
  Veritabani db(ev.yol() + "/kavilo.sqlite");
  const QString medya = ev.yol() + "/Resimler/tatil.jpg";
  ASSERT_TRUE(yaz(medya));
  ogeEkle(db, QStringLiteral("o1"), ev.yol() + "/Resimler", {});
  test::tamamla(db.calistir([](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("INSERT INTO klasorler (yol) VALUES ('/r')"), {}, {QStringLiteral("klasorler")});
    b.calistir(QStringLiteral("INSERT INTO cihazlar (cihaz_id, ad) VALUES ('c1', 'Tel')"), {},
               {QStringLiteral("cihazlar")});
  }));

  // `ayar` was built on `depo`, so keys removed through it can be checked on `depo` directly.
  EXPECT_TRUE(test::tamamla(yerel_temizlik::yerelVeriyiSil(ayar, db)));
  // A table name cannot be a bound SQL parameter, so each is joined into the query text from this
  // fixed list.
  for (const char *t :
       {"album_ogeler", "albumler", "ogeler", "klasorler", "cihazlar", "senkron_ayarlari", "gun_etiketleri",
        "iletisim_kayitlari", "kaynak_cihazlar", "grup_uyeleri", "gruplar", "baglanti_albumleri", "baglantilar"})
    EXPECT_EQ(say(db, QStringLiteral("SELECT count(*) FROM ") + QString::fromLatin1(t)), 0) << t;
  // Checks absence, not emptiness: a key left behind with a blank value would fail.
  for (const char *a : {"kurulum_tamam", "cihaz_adi", "cihaz_id", "sifre_hash", "sifre_tuz", "kullanici_id",
                        "kullanici_adi", "eposta", "telefon", "sifre_hatali_deneme"})
    EXPECT_FALSE(depo.iceriyor(QString::fromLatin1(a))) << a;
  EXPECT_EQ(depo.metin(QStringLiteral("tema_modu")), QStringLiteral("koyu"));
  EXPECT_EQ(depo.tamsayi(QStringLiteral("kilit_sure_sn")), 60);
  EXPECT_TRUE(QFile::exists(medya));
  // What a later start reads: the file holds the same.
  TercihDeposu yeniden(ev.yol() + "/tercihler.json");
  EXPECT_FALSE(yeniden.iceriyor(QStringLiteral("kurulum_tamam")));
  EXPECT_FALSE(yeniden.iceriyor(QStringLiteral("kullanici_adi")));
}
