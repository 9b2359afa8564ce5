/*
 * Rows are written through companions, which hold just the columns a caller has set, and read back
 * as full records from a temporary SQLite database. The tests pin what happens on that path:
 * defaults for columns left out, times cut to seconds, partial updates, upserts, key conflicts and
 * refused NULLs. Two error types matter: KayitHatasi means a companion lacked a required field,
 * VeritabaniHatasi means a statement or the reading of its result failed. Equality, hash, text and
 * JSON forms are checked too, and the last tests cover how stored codes turn back into enum
 * values.
 */
#include "veritabani/tablo_isleri.h"
#include "vt_yardim.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::vt;

namespace {

// The folder is declared before the database because members are built in order and destroyed in
// reverse: the path exists when the database opens, and the folder outlives it.
class KayitTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  Veritabani v{dir.filePath("kavilo.sqlite")};
  // A whole second on purpose. Stored times lose their milliseconds, so a fractional value here
  // would break the comparisons with rows read back.
  QDateTime an = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

  // Reads the item with this uuid and expects exactly one. With no match it reports the failure
  // and returns an empty record, so the caller carries on without indexing an empty list.
  Oge ogeOku(const QString &uuid) {
    auto l = test::tamamla(vt::sec<OgelerTable>(v, esittir("uuid", uuid)));
    EXPECT_EQ(l.size(), 1u);
    return l.empty() ? Oge{} : l[0];
  }
};

} // namespace

// Fields not set below are expected to equal those of a plain Oge.
TEST_F(KayitTest, YalnizGerekliAlanlarlaEklenenOgeVarsayilanlariTasir) {
  test::tamamla(vt::ekle(v, OgelerCompanion::insert("u1", "/k", "a.jpg", "resim", an, an)));
  const Oge o = ogeOku("u1");
  Oge beklenen;
  beklenen.uuid = "u1";
  beklenen.klasorYolu = "/k";
  beklenen.dosyaAdi = "a.jpg";
  beklenen.tur = "resim";
  beklenen.tarih = an;
  beklenen.guncelleme = an;
  beklenen.orijinalYerelMi = true;
  // The table's default, not the struct's: a plain Oge has 0 here, while a row inserted without
  // the field reads back as -1.
  beklenen.thumbHataBoyut = -1;
  beklenen.faststart = -1;
  EXPECT_EQ(o, beklenen) << metin(o).toStdString();
  EXPECT_EQ(o.tarih.timeSpec(), Qt::LocalTime);
}

// The time goes in as UTC with 987 ms and comes back in local time with the fraction cut, not
// rounded: rounding would give second 1'700'000'001.
TEST_F(KayitTest, TarihSaniyeyeKesilirVeYerelOkunur) {
  const QDateTime kesirli = QDateTime::fromMSecsSinceEpoch(1'700'000'000'987, Qt::UTC);
  test::tamamla(vt::ekle(v, OgelerCompanion::insert("u1", "/k", "a.jpg", "resim", kesirli, kesirli)));
  const Oge o = ogeOku("u1");
  EXPECT_EQ(o.tarih.toMSecsSinceEpoch(), 1'700'000'000'000);
  EXPECT_EQ(o.tarih.timeSpec(), Qt::LocalTime);
  // Equality sees the lost 987 ms, so a record kept in memory with a fractional time does not
  // match its own stored row.
  Oge verilen = o;
  verilen.tarih = kesirli;
  EXPECT_FALSE(o == verilen);
}

// A column left unset in the companion stays out of the update. The second item is there to show
// that the condition limits the change to one row.
TEST_F(KayitTest, KismiGuncellemeYalnizVerilenSutunuDegistirir) {
  test::tamamla(vt::ekle(v, OgelerCompanion::insert("u1", "/k", "a.jpg", "resim", an, an)));
  test::tamamla(vt::ekle(v, OgelerCompanion::insert("u2", "/k", "b.jpg", "resim", an, an)));
  const Oge once = ogeOku("u1");
  OgelerCompanion c;
  c.thumbnailYolu = QStringLiteral("/t/u1.jpg");
  // The result is the number of rows changed.
  EXPECT_EQ(test::tamamla(vt::guncelle(v, c, esittir("uuid", "u1"))), 1);
  Oge beklenen = once;
  beklenen.thumbnailYolu = "/t/u1.jpg";
  EXPECT_EQ(ogeOku("u1"), beklenen);
  EXPECT_EQ(ogeOku("u2").thumbnailYolu, "");
}

// On a key conflict the upsert writes the columns given in the second companion: size goes from 10
// to 20 and the folder from /k to /k2. The codec is absent there, so h264 from the first insert
// survives.
TEST_F(KayitTest, VarsaGuncelleYalnizVerilenSutunlariYazar) {
  auto ilk = OgelerCompanion::insert("u1", "/k", "a.jpg", "resim", an, an);
  ilk.boyut = 10;
  ilk.codec = QStringLiteral("h264");
  test::tamamla(vt::ekle(v, ilk));
  auto ikinci = OgelerCompanion::insert("u1", "/k2", "a.jpg", "video", an, an);
  ikinci.boyut = 20;
  test::tamamla(vt::ekle(v, ikinci, EklemeKipi::VarsaGuncelle));
  const Oge o = ogeOku("u1");
  EXPECT_EQ(o.boyut, 20);
  EXPECT_EQ(o.klasorYolu, "/k2");
  EXPECT_EQ(o.codec, "h264");
  // Plain insert of an existing key: SQLite's constraint error.
  EXPECT_THROW(test::tamamla(vt::ekle(v, ikinci)), VeritabaniHatasi);
  // Insert-or-ignore leaves the row alone.
  test::tamamla(vt::ekle(v, OgelerCompanion::insert("u1", "/x", "x", "ses", an, an), EklemeKipi::YoksaEkle));
  // The upsert set "video"; "ses" would appear here if the ignored insert had touched the row.
  EXPECT_EQ(ogeOku("u1").tur, "video");
}

// The error must name the four missing fields together and leave out dosyaAdi, which was given.
TEST_F(KayitTest, EksikZorunluAlanSQLiteaUlasmadanReddedilir) {
  OgelerCompanion c;
  c.uuid = QStringLiteral("u1");
  c.dosyaAdi = QStringLiteral("a");
  try {
    test::tamamla(vt::ekle(v, c));
    // Without this, a companion accepted by mistake would skip the catch block and its checks
    // would never run.
    FAIL() << "kayıt kabul edildi";
  } catch (const KayitHatasi &e) {
    const QString m = QString::fromUtf8(e.what());
    for (const char *alan : {"klasorYolu", "tur", "tarih", "guncelleme"})
      EXPECT_TRUE(m.contains(alan)) << alan << " " << e.what();
    EXPECT_FALSE(m.contains("dosyaAdi"));
  }
  EXPECT_THROW(test::tamamla(vt::ekle(v, KlasorlerCompanion{})), KayitHatasi);
  EXPECT_THROW(test::tamamla(vt::ekle(v, AlbumOgelerCompanion{})), KayitHatasi);
  EXPECT_THROW(test::tamamla(vt::ekle(v, GunEtiketleriCompanion{})), KayitHatasi);
  // The refused insert left no row behind.
  EXPECT_EQ(test::tamamla(v.calistir(
                [](SqlBaglantisi &b) { return std::get<qint64>(*b.tekDeger("SELECT count(*) FROM ogeler")); })),
            0);
}

// A monostate binds as NULL. The failed statement changes nothing, and the connection still serves
// the next read.
TEST_F(KayitTest, NotNullSutunaNullYalnizOIfadeyiBozar) {
  test::tamamla(vt::ekle(v, OgelerCompanion::insert("u1", "/k", "a.jpg", "resim", an, an)));
  EXPECT_THROW(test::tamamla(v.calistir([](SqlBaglantisi &b) {
                 return b.calistir("UPDATE ogeler SET codec = ? WHERE uuid = 'u1'", {std::monostate{}});
               })),
               VeritabaniHatasi);
  EXPECT_EQ(ogeOku("u1").codec, "");
  // Reading a NULL where a record needs a value fails the whole read.
  EXPECT_THROW(test::tamamla(v.calistir([](SqlBaglantisi &b) {
                 // A hand-made row with the table's column names, so no stored data is needed. Two
                 // columns are NULL, but kaynak_uygulama may be null in the record, so the failure
                 // comes from otomatik_siniflandir.
                 return b.kayitlar<KlasorlerTable>(
                     "SELECT 1 AS id, '/a' AS yol, 'medya' AS tur, 0 AS paylasim_katmani, 1 AS aktif, 1 AS "
                     "sadece_wifi, 0 AS kategorize_et, NULL AS otomatik_siniflandir, NULL AS kaynak_uygulama",
                     {});
               })),
               VeritabaniHatasi);
}

TEST_F(KayitTest, EsitlikHashVeMetinBicimleri) {
  Oge a;
  a.uuid = "u";
  a.tarih = an;
  a.guncelleme = an;
  Oge b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.orijinalYerelMi = !a.orijinalYerelMi;
  EXPECT_FALSE(a == b);
  // Different records may share a hash in general; this pair shows that the flag takes part in it.
  EXPECT_NE(qHash(a), qHash(b));
  EXPECT_TRUE(metin(a).startsWith("Oge(uuid: u, cihazId: , klasorYolu: "));

  const auto c = OgelerCompanion::insert("u", "/k", "a", "resim", an, an);
  // The text tells a column that was set, Value(...), from one left out, Value.absent(), which is
  // the difference that decides what a write touches.
  const QString m = metin(c);
  EXPECT_TRUE(m.startsWith("OgelerCompanion(uuid: Value(u), cihazId: Value.absent(), klasorYolu: Value(/k), "))
      << m.toStdString();
  EXPECT_TRUE(m.endsWith(", codec: Value.absent(), rowid: Value.absent())")) << m.toStdString();
  EXPECT_FALSE(metin(KlasorlerCompanion{}).contains("rowid")); // autoincrement key: no row-id slot
  EXPECT_EQ(c, OgelerCompanion::insert("u", "/k", "a", "resim", an, an));

  // JSON carries times as milliseconds since the epoch and flags as real booleans. The 0 is the
  // plain struct's value, as this record was never stored.
  const QJsonObject j = json(a);
  EXPECT_EQ(j.value("thumbHataBoyut").toInteger(), 0);
  EXPECT_EQ(j.value("tarih").toInteger(), 1'700'000'000'000);
  EXPECT_TRUE(j.value("silindi").isBool());
}

// Each table, written with only what an insert must give, reads back with its defaults.
TEST_F(KayitTest, HerTabloYalnizZorunlularlaVarsayilanlariVerir) {
  // One transaction holds all the inserts and reads. The time is copied into the lambda, so it
  // keeps no pointer to the fixture.
  auto sonuc = test::tamamla(v.islem([an = an](SqlBaglantisi &b) {
    QStringList m;
    b.ekle(CihazlarCompanion::insert("c1", "Telefon"));
    m << metin(b.sec<CihazlarTable>()[0]);
    b.ekle(KlasorlerCompanion::insert("/f"));
    m << metin(b.sec<KlasorlerTable>()[0]);
    b.ekle(AlbumlerCompanion::insert("Tatil", an));
    b.ekle(AlbumlerCompanion::insert("Tatil", an)); // names are not unique
    // Sorted by id so that index 1 is surely the second album, whose text shows id 2.
    m << metin(b.sec<AlbumlerTable>({}, "id")[1]);
    b.ekle(SenkronAyarlariCompanion::insert("c1"));
    m << metin(b.sec<SenkronAyarlariTable>()[0]);
    b.ekle(KaynakCihazlarCompanion::insert("c1", an));
    m << metin(b.sec<KaynakCihazlarTable>()[0]);
    b.ekle(IletisimKayitlariCompanion::insert("i1", "c1", "giden", "g1", "oge", "gonderiliyor", an, an));
    m << metin(b.sec<IletisimKayitlariTable>()[0]);
    b.ekle(GruplarCompanion::insert("k1", "Aile", "aile", "c1", an, an));
    m << metin(b.sec<GruplarTable>()[0]);
    b.ekle(GrupUyeleriCompanion::insert("k1", "c1", an));
    m << metin(b.sec<GrupUyeleriTable>()[0]);
    b.ekle(BaglantilarCompanion::insert("b-uuid", "https://ornek", an));
    m << metin(b.sec<BaglantilarTable>()[0]);
    // Memberships of missing albums and items are stored (no enforced references).
    b.ekle(AlbumOgelerCompanion::insert(99, "yok"));
    b.ekle(BaglantiAlbumleriCompanion::insert(99, 98));
    // The last three inserts are not read back; a refusal would throw and fail the test.
    b.ekle(GunEtiketleriCompanion::insert("/f", "2024-03-07", "Düğün", an));
    return m;
  }));
  // Built at run time because the printed time is local and so depends on the machine's time zone.
  const QString t = an.toString("yyyy-MM-dd HH:mm:ss.zzz");
  const QStringList beklenen{
      "Cihaz(cihazId: c1, ad: Telefon, platform: , katman: 0, guvenToken: , sonIp: , sonGorulme: null, otomatikOnay: "
      "false, sonSecilenKategoriler: , eslesmeKoptu: false, kullaniciId: , kullaniciAdi: , profilFotoYolu: , "
      "indeksDamgasi: 0, sonUdpIp: , sonUdpPort: 0)",
      "Klasor(id: 1, yol: /f, tur: medya, paylasimKatmani: 0, aktif: true, sadeceWifi: true, kategorizeEt: false, "
      "otomatikSiniflandir: false, kaynakUygulama: null)",
      "Album(id: 2, ad: Tatil, olusturmaTarihi: " + t + ", sabitMi: false, paylasimModu: false)",
      "SenkronAyari(id: 1, cihazId: c1, klasorId: null, albumId: null, katman: 0, senkronTuru: cift_yonlu, izinTuru: "
      "tumu, otomatikYedek: false, sadeceWifi: true)",
      "KaynakCihaz(cihazId: c1, ad: , kullaniciId: , kullaniciAdi: , profilFotoYolu: , platform: , guncelleme: " + t +
          ")",
      "IletisimKaydi(id: i1, esCihazId: c1, yon: giden, grupId: g1, tur: oge, dosyaAdi: , boyut: 0, ogeTuru: , "
      "onizleme: , icerik: , yerelYol: , durum: gonderiliyor, wifiBekle: false, indirIstendi: false, tasinanYol: , "
      "kumeId: , zaman: " +
          t + ", guncelleme: " + t + ")",
      "Grup(kumeId: k1, ad: Aile, simge: 👥, tur: aile, surum: 1, kurucuCihazId: c1, durum: aktif, imzaliDurum: , "
      "olusturma: " +
          t + ", guncelleme: " + t + ")",
      "GrupUyesi(kumeId: k1, cihazId: c1, kullaniciId: , kullaniciAdi: , cihazAdi: , rol: uye, durum: aktif, "
      "acikAnahtar: , katilma: " +
          t + ")",
      "Baglanti(id: 1, uuid: b-uuid, adres: https://ornek, baslik: , tur: video, kucukResimYolu: , olusturma: " + t +
          ", listeId: null, logo: , kaynak: )",
  };
  // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
  ASSERT_EQ(sonuc.size(), beklenen.size());
  for (int i = 0; i < beklenen.size(); ++i)
    EXPECT_EQ(sonuc[i], beklenen[i]);
}

// A link is unique by uuid, not by address, and a folder by its path. A group member's key is the
// pair of group and device, so c1 can be in both k1 and k2.
TEST_F(KayitTest, BenzersizVeBirlesikAnahtarlar) {
  test::tamamla(vt::ekle(v, BaglantilarCompanion::insert("b1", "https://a", an)));
  test::tamamla(vt::ekle(v, BaglantilarCompanion::insert("b2", "https://a", an))); // same address is fine
  EXPECT_THROW(test::tamamla(vt::ekle(v, BaglantilarCompanion::insert("b1", "https://c", an))), VeritabaniHatasi);
  test::tamamla(vt::ekle(v, KlasorlerCompanion::insert("/f")));
  EXPECT_THROW(test::tamamla(vt::ekle(v, KlasorlerCompanion::insert("/f"))), VeritabaniHatasi);
  test::tamamla(vt::ekle(v, GrupUyeleriCompanion::insert("k1", "c1", an)));
  test::tamamla(vt::ekle(v, GrupUyeleriCompanion::insert("k2", "c1", an)));
  auto yeniden = GrupUyeleriCompanion::insert("k1", "c1", an);
  yeniden.rol = QStringLiteral("yonetici");
  test::tamamla(vt::ekle(v, yeniden, EklemeKipi::VarsaGuncelle));
  // Sorting by group puts k1 first: its role was changed by the upsert, while k2 keeps the
  // default.
  auto uyeler = test::tamamla(vt::sec<GrupUyeleriTable>(v, {}, "kume_id"));
  ASSERT_EQ(uyeler.size(), 2u);
  EXPECT_EQ(uyeler[0].rol, "yonetici");
  EXPECT_EQ(uyeler[1].rol, "uye");
  // Upsert of a day label keeps one row.
  for (const char *e : {"ilk", "son"}) {
    // Both rounds use the same folder and day, so the second meets the first one's row and
    // replaces its label.
    auto g = GunEtiketleriCompanion::insert("/f", "2024-03-07", e, an);
    test::tamamla(vt::ekle(v, g, EklemeKipi::VarsaGuncelle));
  }
  auto etiketler = test::tamamla(vt::sec<GunEtiketleriTable>(v));
  ASSERT_EQ(etiketler.size(), 1u);
  EXPECT_EQ(etiketler[0].etiket, "son");
}

// An unknown or empty text code reads as a default member instead of failing: "garip" gives
// ciftYonlu and "" gives tumu.
TEST(Kodlar, BilinmeyenKodIlkUyeyeDuser) {
  EXPECT_EQ(senkronTuruOku("sadece_gelen"), SenkronTuru::sadeceGelen);
  EXPECT_EQ(senkronTuruOku("garip"), SenkronTuru::ciftYonlu);
  EXPECT_EQ(kod(SenkronTuru::hicbiri), "hicbiri");
  EXPECT_EQ(izinTuruOku("goruntuleme"), IzinTuru::goruntuleme);
  EXPECT_EQ(izinTuruOku(""), IzinTuru::tumu);
  EXPECT_EQ(eslesmeKatmaniOku(2), EslesmeKatmani::arkadaslar);
  EXPECT_EQ(kod(EslesmeKatmani::aile), 1);
}

// A layer number outside 0-2 must never grant the own device's rights.
TEST(Kodlar, BilinmeyenKatmanArkadasOkunur) {
  // Covers both sides of the valid range: 3 is just past its end and -1 just before its start.
  // Falling back to value 0, as a first-member rule would, turns both into kendiCihazim.
  const std::pair<qint64, EslesmeKatmani> durumlar[] = {
      {0, EslesmeKatmani::kendiCihazim}, {1, EslesmeKatmani::aile},        {2, EslesmeKatmani::arkadaslar},
      {7, EslesmeKatmani::arkadaslar},   {-1, EslesmeKatmani::arkadaslar}, {3, EslesmeKatmani::arkadaslar}};
  for (const auto &[sayi, katman] : durumlar)
    EXPECT_EQ(eslesmeKatmaniOku(sayi), katman) << sayi;
}
