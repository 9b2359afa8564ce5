/*
 * Table-driven checks of the rules that decide which folders and items a paired device may see,
 * take or be offered for backup. Each test builds its folders, devices, settings and items by hand
 * and passes them to free functions, so there is no database, clock or shared state and the tests
 * can run in any order. The path rules come first, because finding an item's folder rests on them.
 * The visibility table then joins device, folders, settings and shared-album items in one
 * IzinBaglami and puts the same questions to it for each layer and permission.
 */
#include "servisler/senkron/lan_senkron_kurallari.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::lan_kural;

namespace {

Klasor klasor(qint64 id, const QString &yol) {
  Klasor k;
  k.id = id;
  k.yol = yol;
  k.aktif = true;
  return k;
}

} // namespace

// Containment goes by whole path segments: a plain prefix test would let "/p/Pics-private" into
// "/p/Pics". Doubled or trailing separators and backslashes make no difference, a folder contains
// itself, and an empty path on either side gives false.
TEST(LanKural, YolIcerme) {
  struct Durum {
    const char *kok, *yol;
    bool icinde;
  } const durumlar[] = {
      {"/p/Pics", "/p/Pics", true},
      {"/p/Pics", "/p/Pics/2024/a.jpg", true},
      {"/p/Pics", "/p/Pics-private", false},
      {"/p/Pics", "/p/Pics-private/a.jpg", false},
      {"/p/Pics/", "/p/Pics//2024", true},
      {"/p/Pics", "/p/Pic", false},
      {"/p/Pics", "/p", false},
      {"/", "/etc/passwd", true},
      {"/p/Pics", "p/Pics/a", false}, // relative against absolute
      {"C:\\Users\\a\\Pics", "C:/Users/a/Pics/x.jpg", true},
      {"", "/p", false},
      {"/p", "", false},
      {"/p/pics", "/p/Pics/a", false}, // letter case counts
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(yolIcinde(QString::fromUtf8(d.kok), QString::fromUtf8(d.yol)), d.icinde) << d.kok << " ⊇ " << d.yol;
}

// The list order is chosen to catch a search that stops at the wrong match. "/p/Pics/Tatil/2024"
// lies in folders 1, 2 and 3; the first match would give 1 and the last 3, but the deepest is 2.
TEST(LanKural, OgeninKlasoruTamEslesmeSonraEnDerin) {
  const std::vector<Klasor> klasorler{klasor(1, "/p"), klasor(2, "/p/Pics/Tatil"), klasor(3, "/p/Pics"),
                                      klasor(4, "/p/Pics-private")};
  struct Durum {
    const char *yol;
    qint64 beklenen; // 0: none
  } const durumlar[] = {
      {"/p/Pics", 3},
      {"/p/Pics/Tatil/2024", 2},
      {"/p/Pics/Yaz", 3},
      {"/p/Pics-private/x", 4},
      {"/p/Baska", 1},
      {"/q", 0},
      {"", 0},
  };
  for (const auto &d : durumlar) {
    const auto k = ogeninKlasoru(klasorler, QString::fromUtf8(d.yol));
    EXPECT_EQ(k ? k->id : 0, d.beklenen) << d.yol;
  }
}

TEST(LanKural, GorunenAdVeKlasorAdi) {
  Cihaz c;
  EXPECT_EQ(cihazGorunenAd(std::nullopt), u"Cihaz");
  EXPECT_EQ(cihazGorunenAd(c), u"Cihaz");
  c.kullaniciAdi = QStringLiteral("  ayse ");
  EXPECT_EQ(cihazGorunenAd(c), u"@ayse");
  // The user name is still set here, so this also shows that the device's own name wins over it.
  c.ad = QStringLiteral(" Ofis ");
  EXPECT_EQ(cihazGorunenAd(c), u"Ofis");
  EXPECT_EQ(klasorAdiTemizle(QStringLiteral(" Ofis: PC/a\\b*c?d\"e<f>g|h ")), u"Ofis_ PC_a_b_c_d_e_f_g_h");
}

// The rules by layer and permission, one row per case: what the index lists (by exact
// folder), what it labels, what the backup list offers, and whether files of the folder
// and of a sub-folder may be taken. Shared-album items are visible whatever the layer.
TEST(LanKural, GorunurlukTablosu) {
  const Klasor f = klasor(7, QStringLiteral("/ev/F"));
  Oge dogrudan;
  dogrudan.uuid = QString(32, u'1');
  dogrudan.klasorYolu = f.yol;
  Oge altta = dogrudan;
  altta.uuid = QString(32, u'2');
  altta.klasorYolu = f.yol + QStringLiteral("/alt");
  Oge albumde;
  albumde.uuid = QString(32, u'3');
  // This folder is not among b.klasorler, so only the shared-album entry can make the item
  // visible.
  albumde.klasorYolu = QStringLiteral("/ev/Gizli");

  struct Durum {
    qint64 katman;
    const char *izin;
    bool oto;
    bool listelenir, etiketlenir, yedeklenir, dosya, altDosya;
  } const durumlar[] = {
      {0, "tumu", true, true, true, true, true, true},
      {0, "yok", false, true, true, false, true, true}, // own devices: backup only with automatic backup
      {1, "tumu", false, true, true, true, true, true},
      {1, "goruntuleme", false, true, false, true, true, true},
      {1, "yok", false, false, false, false, false, false},
      {2, "tumu", true, false, false, false, false, false},
      {2, "goruntuleme", false, false, false, false, false, false},
      {2, "yok", false, false, false, false, false, false},
  };
  // One folder with one setting is rebuilt per row, so no row inherits a permission from the one
  // before.
  for (const auto &d : durumlar) {
    IzinBaglami b;
    Cihaz c;
    c.cihazId = QStringLiteral("es");
    c.katman = d.katman;
    b.cihaz = c;
    b.klasorler = {f};
    SenkronAyari a;
    a.id = 1;
    a.cihazId = c.cihazId;
    a.klasorId = f.id;
    a.izinTuru = QString::fromUtf8(d.izin);
    a.senkronTuru = QStringLiteral("cift_yonlu");
    a.otomatikYedek = d.oto;
    b.klasorAyari = klasorAyarlari({a});
    b.paylasilanAlbum.insert(albumde.uuid, QStringLiteral("Tatil"));
    const QString ad = QStringLiteral("katman %1, %2").arg(d.katman).arg(QString::fromUtf8(d.izin));

    const IndeksKumeleri k = indeksKumeleri(b);
    EXPECT_EQ(k.gorunen.contains(f.yol), d.listelenir) << ad.toStdString();
    EXPECT_FALSE(k.gorunen.contains(altta.klasorYolu)) << ad.toStdString();
    EXPECT_EQ(k.etiketli.contains(f.yol), d.etiketlenir) << ad.toStdString();
    EXPECT_EQ(yedekIcinSunulurMu(b, dogrudan), d.yedeklenir) << ad.toStdString();
    EXPECT_FALSE(yedekIcinSunulurMu(b, altta)) << ad.toStdString();
    EXPECT_EQ(ogeIzinliMi(b, dogrudan), d.dosya) << ad.toStdString();
    EXPECT_EQ(ogeIzinliMi(b, altta), d.altDosya) << ad.toStdString();
    EXPECT_TRUE(ogeIzinliMi(b, albumde)) << ad.toStdString();
    const QStringList sorulan{dogrudan.uuid, albumde.uuid};
    // Same uuid as albumde but owned by another device, so it does not count as held and the key
    // stays in the answer. The answer turns on the layer and not on the folder permission: with
    // layer 1 and "yok" the key of dogrudan is still left out, while layer 2 gets back all it
    // asked for.
    Oge baskasinin = albumde;
    baskasinin.cihazId = QStringLiteral("baska");
    EXPECT_EQ(eksikAnahtarlar(b, sorulan, {dogrudan, baskasinin}), d.katman == 2 ? sorulan : QStringList{albumde.uuid})
        << ad.toStdString();
    // This overload takes flags by position in sorulan: true for dogrudan, false for albumde,
    // which must give the same answer as the item list.
    EXPECT_EQ(eksikAnahtarlar(b, sorulan, std::vector<bool>{true, false}),
              d.katman == 2 ? sorulan : QStringList{albumde.uuid})
        << ad.toStdString();
    // A flag missing for a key counts as not held.
    EXPECT_EQ(eksikAnahtarlar(b, sorulan, std::vector<bool>{true}), d.katman == 2 ? sorulan : QStringList{albumde.uuid})
        << ad.toStdString();
  }
  // Without a device nothing is permitted or listed, and a key is reported missing even though its
  // item is in the list.
  IzinBaglami cihazsiz;
  EXPECT_FALSE(ogeIzinliMi(cihazsiz, dogrudan));
  EXPECT_TRUE(indeksKumeleri(cihazsiz).gorunen.isEmpty());
  EXPECT_EQ(eksikAnahtarlar(cihazsiz, {dogrudan.uuid}, {dogrudan}), QStringList{dogrudan.uuid});
}

TEST(LanKural, IlkAyarEnKucukKimlikli) {
  SenkronAyari yeni, eski, album;
  yeni.id = 9;
  yeni.klasorId = 1;
  yeni.izinTuru = QStringLiteral("yok");
  eski.id = 3;
  eski.klasorId = 1;
  eski.izinTuru = QStringLiteral("tumu");
  album.id = 1;
  album.albumId = 5;
  // The rows are passed with the larger id first, so taking the first one seen would give 9
  // instead of 3. The album row has the smallest id of all but no folder, so it must not enter the
  // map.
  const auto h = klasorAyarlari({yeni, album, eski});
  ASSERT_EQ(h.size(), 1);
  EXPECT_EQ(h.value(1).id, 3);
}
