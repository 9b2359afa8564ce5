/*
 * Checks the gallery's layout rules as plain functions, with no widget on screen: sorting, grid
 * measures, grouping by day and by folder, rows and their heights, filters, labels and preference
 * keys. Items are built in memory, and groups refer to them by index into the item list, so a list
 * must keep its order while its groups are in use. The last test covers the arithmetic behind the
 * date scroller in the same way.
 */
#include "ekranlar/galeri_duzeni.h"
#include "widgets/galeri/hizli_tarih_kaydirici.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

using namespace kavilo;
using namespace kavilo::galeri;

namespace {

// Builds an item with just the fields the layout reads. The file name follows the key, so a test
// about name order has to overwrite it; an empty tarih gives an invalid date, which is how the
// dateless item is made.
Oge oge(const QString &uuid, const QString &tarih, const QString &klasor = "/f", const QString &imza = {},
        const QString &tur = "resim") {
  Oge o;
  o.uuid = uuid;
  o.klasorYolu = klasor;
  o.dosyaAdi = uuid + ".jpg";
  o.tur = tur;
  o.tarih = QDateTime::fromString(tarih, Qt::ISODate);
  o.icerikImzasi = imza;
  return o;
}

// Lists the keys in group order, so one comparison checks both the titles and the order of the
// groups.
QStringList anahtarlar(const Gruplar &g) {
  QStringList s;
  for (const auto &x : g)
    s << x.anahtar;
  return s;
}

} // namespace

// The regrouping's order: date (either way), then file name, then key, both ascending,
// whatever order the list arrives in.
TEST(GaleriDuzeni, TarihSirasiAyniSaniyedeAdVeAnahtar) {
  std::vector<Oge> l;
  for (const auto &[u, ad, t] :
       std::vector<std::tuple<QString, QString, QString>>{{"k3", "b.jpg", "2024-05-01T10:00:00"},
                                                          {"k1", "b.jpg", "2024-05-01T10:00:00"},
                                                          {"k2", "a.jpg", "2024-05-01T10:00:00"},
                                                          {"k0", "z.jpg", "2024-05-01T09:00:00"},
                                                          {"k5", "a.jpg", "2024-05-02T08:00:00"},
                                                          {"k4", "c.jpg", "2024-05-01T10:00:00"}}) {
    auto o = oge(u, t);
    o.dosyaAdi = ad;
    l.push_back(o);
  }
  auto sirala = [](std::vector<Oge> v, bool azalan) {
    tarihSirasinaDiz(v, azalan);
    QStringList s;
    for (const auto &o : v)
      s << o.uuid;
    return s;
  };
  // Each seed shuffles the list as the previous round left it; sirala works on a copy, so sorting
  // never undoes the shuffle.
  for (unsigned tohum : {1u, 5u, 9u}) {
    std::shuffle(l.begin(), l.end(), std::mt19937(tohum));
    // Four items share 10:00: k2 leads with a.jpg, k1 and k3 tie on b.jpg and are split by key, k4
    // ends with c.jpg. Those four stand in the same order in both directions, so the ascending
    // result is not simply the descending one reversed.
    EXPECT_EQ(sirala(l, true), (QStringList{"k5", "k2", "k1", "k3", "k4", "k0"})) << tohum;
    EXPECT_EQ(sirala(l, false), (QStringList{"k0", "k2", "k1", "k3", "k4", "k5"})) << tohum;
  }
}

TEST(GaleriDuzeni, IzgaraOlcusuGenislikVeAyaraGore) {
  struct Durum {
    double kisa;
    int ayar;
    double W;
    bool liste;
    int sutun;
    double genislik;
  } durumlar[] = {
      {720, 7, 1280, false, 13, (1272.0 - 48) / 13}, // landscape, setting 7
      {720, 2, 1280, false, 4, (1272.0 - 12) / 4},
      {720, 8, 400, false, 5, (392.0 - 16) / 5},
      {720, 7, 1280, true, 1, 1272},                  // list mode: one per row
      {720, 7, 0, false, 1, 1},                       // no width yet
      {720, 30, 1280, false, 14, (1272.0 - 52) / 14}, // a setting out of bounds counts as 8
  };
  for (const auto &d : durumlar) {
    const auto o = izgaraOlcusu(d.kisa, d.ayar, d.W, d.liste);
    EXPECT_EQ(o.sutun, d.sutun) << d.ayar << " " << d.W;
    EXPECT_NEAR(o.genislik, d.genislik, 1e-9) << d.ayar << " " << d.W;
    // Tiles are taller than wide, in list mode and at the fallback width of 1 too.
    EXPECT_NEAR(o.yukseklik, o.genislik / 0.82, 1e-9);
  }
  EXPECT_NEAR(izgaraOlcusu(720, 7, 1280, false).yukseklik, 114.8, 0.05);
}

TEST(GaleriDuzeni, SutunAyariSinirlarinDisinaCikmaz) {
  // The setting stays within 2 to 8, and one wheel step changes it by one.
  EXPECT_EQ(tekerlekSutunu(4, 120), 5);
  EXPECT_EQ(tekerlekSutunu(4, -120), 3);
  EXPECT_EQ(tekerlekSutunu(4, 0), 3); // a horizontal scroll lowers it
  EXPECT_EQ(tekerlekSutunu(8, 120), 8);
  EXPECT_EQ(tekerlekSutunu(2, -120), 2);
  EXPECT_EQ(tutamSutunu(4, 2.0), 2); // spreading the fingers enlarges the tiles
  // The columns are divided by the pinch scale: 4 / 0.25 = 16 is cut to 8, and 6 / 1.2 gives 5. A
  // scale of 0 cannot be divided by and leaves the setting alone.
  EXPECT_EQ(tutamSutunu(4, 0.25), 8);
  EXPECT_EQ(tutamSutunu(4, 0.0), 4);
  EXPECT_EQ(tutamSutunu(6, 1.2), 5);
}

TEST(GaleriDuzeni, GunGruplariIlkOgeninSirasinda) {
  // Items of one day that are not adjacent still form one group, placed at the first.
  std::vector<Oge> l{oge("a", "2025-03-05T10:00:00"), oge("b", "2025-03-04T10:00:00"), oge("c", "2025-03-05T08:00:00"),
                     oge("d", "1970-01-01T00:00:00"), oge("e", "2100-12-31T23:00:00"), oge("f", "")};
  auto g = gunGruplari(l);
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[0].indeksler, (QVector<int>{0, 2}));
  EXPECT_EQ(g[1].indeksler, QVector<int>{1});
  // The number is the date written as year, month, day. The first day of 1970 must stay a real
  // day, distinct from the 0 of a missing date.
  EXPECT_EQ(g[2].gunNo, 19700101);
  EXPECT_EQ(g[3].gunNo, 21001231);
  EXPECT_EQ(g[4].gunNo, 0); // no date: a group of its own with an empty title
  // Titles come in a second step, through a formatter the caller supplies; grouping itself needs
  // only the numbers.
  gunGruplariniBasliklandir(g, [](const QDate &d) { return d.toString(Qt::ISODate); });
  EXPECT_EQ(anahtarlar(g), (QStringList{"2025-03-05", "2025-03-04", "1970-01-01", "2100-12-31", ""}));
  EXPECT_EQ(gunAnahtari(QDate(1970, 1, 1)), "1970-01-01");
  EXPECT_EQ(gunAnahtari(QDate(2100, 2, 3)), "2100-02-03");
  EXPECT_EQ(gunAnahtari(QDate()), "");
}

TEST(GaleriDuzeni, KlasorAnahtari) {
  struct Durum {
    QString cihaz, klasor, goreli, anahtar, yol;
  } durumlar[] = {
      {"", "/home/u/Resimler", "a.jpg", "Resimler", "/home/u/Resimler"},
      {"", "/home/u/Resimler", "tatil/2024/a.jpg", "Resimler/tatil/2024", "/home/u/Resimler/tatil/2024"},
      {"", "C:\\Users\\u\\Resimler\\", "tatil\\a.jpg", "Resimler/tatil", "C:\\Users\\u\\Resimler\\/tatil"},
      {"", "", "a.jpg", "/", ""},
      {"", "/home/u/Resimler", "/a.jpg", "Resimler", "/home/u/Resimler"},          // "/" at 0: no directory
      {"", "/home/u/Resimler", "/etc/x/a.jpg", "Resimler", "/home/u/Resimler"},    // absolute: not joined
      {"", "/home/u/Resimler", "../../etc/a.jpg", "Resimler", "/home/u/Resimler"}, // leaves the folder
      {"c1", "/storage/DCIM", "kamera/a.jpg", "DCIM/kamera", ""},                  // another device's folder
  };
  for (const auto &d : durumlar) {
    Oge o = oge("x", "2025-01-01T00:00:00", d.klasor);
    o.cihazId = d.cihaz;
    o.goreliYol = d.goreli;
    const auto k = klasorAnahtari(o);
    EXPECT_EQ(k.anahtar, d.anahtar) << d.klasor.toStdString() << " " << d.goreli.toStdString();
    if (d.klasor.startsWith("C:"))
      continue; // the Windows form joins by the platform's rules; only the key is fixed
    EXPECT_EQ(k.yol, d.yol) << d.goreli.toStdString();
  }
}

TEST(GaleriDuzeni, AyniSonAdliKlasorlerBirGrupSonYolKalir) {
  std::vector<Oge> l{oge("a", "2025-01-02T00:00:00", "/a/Kamera"), oge("b", "2025-01-01T00:00:00", "/b/Diger"),
                     oge("c", "2025-01-01T00:00:00", "/b/Kamera")};
  // Both "/a/Kamera" and "/b/Kamera" shorten to the key "Kamera", so items 0 and 2 merge. The
  // group stands where its first item was, but the path kept for the key is the one seen last.
  const auto k = klasorGruplari(l);
  EXPECT_EQ(anahtarlar(k.gruplar), (QStringList{"Kamera", "Diger"}));
  EXPECT_EQ(k.gruplar[0].indeksler, (QVector<int>{0, 2}));
  EXPECT_EQ(k.yollar.value("Kamera"), "/b/Kamera");
}

TEST(GaleriDuzeni, SatirlarVeYukseklikler) {
  Gruplar g{{"a", {0, 1, 2}, 0}, {"b", {3, 4, 5, 6}, 0}};
  const auto s = satirlariKur(g, 3, false);
  // a: header + one full row; b: header + a full row and one with two empty cells.
  ASSERT_EQ(s.size(), 5u);
  EXPECT_TRUE(s[0].baslik);
  EXPECT_EQ(std::make_pair(s[1].bas, s[1].son), std::make_pair(0, 3));
  EXPECT_TRUE(s[2].baslik);
  // bas and son are positions inside the group, with son excluded: the fourth item of b is 3 to 4,
  // although its index in the item list is 6.
  EXPECT_EQ(std::make_pair(s[4].bas, s[4].son), std::make_pair(3, 4));
  // List mode puts one item on a row: 2 headers + 7 items = 9.
  EXPECT_EQ(satirlariKur(g, 3, true).size(), 9u);

  // Only the labelled header is taller.
  const auto h = satirYukseklikleri(s, 100, 60, {0, 37});
  // The second header is 60 + 37 = 97. A row right after a header takes 108, a later row of the
  // group 104.
  EXPECT_EQ(h, (std::vector<double>{60, 108, 97, 108, 104}));
}

TEST(GaleriDuzeni, YinelenenlerVeFiltre) {
  std::vector<Oge> l{oge("a", "2025-01-01T00:00:00", "/x", "s1"), oge("b", "2025-01-01T00:00:00", "/y", "s1"),
                     oge("c", "2025-01-01T00:00:00", "/x", ""),   oge("d", "2025-01-01T00:00:00", "/x", ""),
                     oge("e", "2025-01-01T00:00:00", "/x", "s2"), oge("f", "2025-01-01T00:00:00", "/x", "s2"),
                     oge("g", "2025-01-01T00:00:00", "/x", "s2"), oge("h", "2025-01-01T00:00:00", "/x", "s3", "video")};
  const auto y = yinelenenleriHesapla(l);
  EXPECT_EQ(y.sayi, 5); // two copies and three copies; empty signatures never count
  EXPECT_EQ(y.imzalar, (QSet<QString>{"s1", "s2"}));
  QStringList kalan;
  // This filter relies on the signatures gathered in y, so y must be computed from the same list;
  // the kind filter below goes by the item's own type.
  for (const auto &o : filtreUygula(l, QString("yinelenen"), y))
    kalan << o.uuid;
  EXPECT_EQ(kalan, (QStringList{"a", "b", "e", "f", "g"}));
  EXPECT_EQ(filtreUygula(l, QString("video"), y).size(), 1u);
  EXPECT_EQ(filtreUygula(l, std::nullopt, y).size(), l.size());
  EXPECT_EQ(yinelenenleriHesapla({}).sayi, 0);
}

TEST(GaleriDuzeni, EtiketAnahtarlariVeGrupEtiketi) {
  std::vector<Oge> l{oge("a", "2025-03-05T10:00:00", "/x"), oge("b", "2025-03-05T09:00:00", "/y")};
  l[1].cihazId = "c1";
  l[1].klasorYolu = "D:\\Foto\\Kamera\\";
  // A remote item is looked up by device and the folder's last name, so "D:\Foto\Kamera\" becomes
  // "Kamera"; a local one by its full folder path. Both keys end in the day.
  QHash<QString, QString> e{{"uzak:c1/Kamera|2025-03-05", "Deniz 🌊"}};
  const galeri::Grup g{"", {0, 1}, 0};
  // The first item has no label yet, so the search goes on to the second.
  EXPECT_EQ(grupEtiketi(g, l, e), "Deniz 🌊");
  EXPECT_EQ(ogeEtiketleri(l, e), (QStringList{"", "Deniz 🌊"}));
  e.insert("/x|2025-03-05", "Yerel");
  EXPECT_EQ(grupEtiketi(g, l, e), "Yerel"); // the first item's key comes first
  EXPECT_EQ(grupEtiketi(g, l, {}), "");
}

TEST(GaleriDuzeni, TercihAnahtarlari) {
  // No filter and an unrecognised one share the "tumu" key.
  EXPECT_EQ(yerlesimAnahtari(std::nullopt), "galeri_yerlesim_klasor_tumu");
  EXPECT_EQ(yerlesimAnahtari(QString("ses")), "galeri_yerlesim_klasor_ses");
  EXPECT_EQ(dosyaKaroAnahtari(QString("dokuman")), "galeri_dosya_karo_dokuman");
  // An unknown kind makes no key of its own.
  EXPECT_EQ(yerlesimAnahtari(QString("x\"; y")), "galeri_yerlesim_klasor_tumu");
}

TEST(HizliTarih, IndeksVeGorunurluk) {
  EXPECT_EQ(hizli_tarih::indeks(0.5, 101), 50);
  // The fraction is scaled by count - 1 and rounded: 0.4 goes to 0 and 0.6 to 1. Fractions above 1
  // stop at the last index, and an empty list gives -1.
  EXPECT_EQ(hizli_tarih::indeks(0.004, 101), 0);
  EXPECT_EQ(hizli_tarih::indeks(0.006, 101), 1);
  EXPECT_EQ(hizli_tarih::indeks(1.0, 101), 100);
  EXPECT_EQ(hizli_tarih::indeks(2.0, 101), 100);
  EXPECT_EQ(hizli_tarih::indeks(0.5, 0), -1);
  // More than 25 dates and a scroll range above 500 are both needed; each refusal here fails just
  // one of them.
  EXPECT_FALSE(hizli_tarih::gorunur(10000, 25, true));
  EXPECT_FALSE(hizli_tarih::gorunur(500, 26, true));
  EXPECT_TRUE(hizli_tarih::gorunur(501, 26, true));
  EXPECT_DOUBLE_EQ(hizli_tarih::izUzunlugu(800, 10, 0), 800 - 10 - 16 - 46 - 0.14 * 46);
  // The fixed deductions exceed the height here, and the track is held at 1 so that a drag can
  // still be divided by it.
  EXPECT_DOUBLE_EQ(hizli_tarih::izUzunlugu(20, 10, 76), 1);
  EXPECT_DOUBLE_EQ(hizli_tarih::suruklemeKesri(0.9, 100, 50), 1.0);
  EXPECT_DOUBLE_EQ(hizli_tarih::suruklemeKesri(0.1, 100, -50), 0.0);
  // The movement counts as a share of the track: 0.1 + 20 / 100 = 0.3. The two cases above
  // overshoot and are held at the ends.
  EXPECT_DOUBLE_EQ(hizli_tarih::suruklemeKesri(0.1, 100, 20), 0.3);
}
