#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "servisler/medya/izleme_konumlari.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace std::chrono_literals;

namespace {

using Harita = QHash<QString, qint64>;

// A store of its own in a temporary folder, on a fake clock.
struct KayitOrtami {
  QTemporaryDir kok;
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  TercihDeposu depo{kok.path() + "/tercihler.json"};

  void koy(const char *anahtar, const QString &metin) { test::tamamla(depo.metinYaz(anahtar, metin)); }
  QString oku(const char *anahtar) const { return depo.metin(anahtar).value_or(QString()); }
  QJsonObject nesne(const char *anahtar) const { return QJsonDocument::fromJson(oku(anahtar).toUtf8()).object(); }
};

} // namespace

// ---- Change log ----

TEST(BaglantiDegisimKaydi, KayitlarVeErteleme) {
  KayitOrtami o;
  BaglantiDegisimKaydi k(o.depo);
  test::tamamla(k.yukle());
  const qint64 bas = o.saat.simdiMs();

  k.degisti("");
  EXPECT_EQ(k.surum.deger(), 0);
  EXPECT_TRUE(k.degisim.isEmpty());

  // Five changes within a second: one save, a second after the last.
  for (int i = 0; i < 5; ++i) {
    k.degisti(QStringLiteral("u%1").arg(i));
    o.saat.ilerlet(200);
  }
  EXPECT_EQ(k.surum.deger(), 5);
  o.saat.ilerlet(799);
  EXPECT_EQ(o.oku(BaglantiDegisimKaydi::kDegisimAnahtari), "");
  o.saat.ilerlet(1);
  EXPECT_EQ(o.nesne(BaglantiDegisimKaydi::kDegisimAnahtari).size(), 5);
  EXPECT_EQ(o.nesne(BaglantiDegisimKaydi::kDegisimAnahtari).value("u0").toInteger(), bas);
  EXPECT_EQ(o.oku(BaglantiDegisimKaydi::kSilinenAnahtari), "{}");

  // Added then deleted: only the deletion stays, in one map.
  k.silindi("u1");
  EXPECT_FALSE(k.degisim.contains("u1"));
  EXPECT_TRUE(k.silinen.contains("u1"));
  k.degisti("u1");
  EXPECT_FALSE(k.silinen.contains("u1"));
  EXPECT_EQ(k.surum.deger(), 7);

  // A merge records nothing.
  k.birlestirmede = true;
  k.silindi("u2");
  k.degisti("yeni");
  k.birlestirmede = false;
  EXPECT_FALSE(k.degisim.contains("yeni"));
  EXPECT_FALSE(k.silinen.contains("u2"));
  EXPECT_EQ(k.surum.deger(), 7);
}

TEST(BaglantiDegisimKaydi, YuklemeTablosu) {
  struct Durum {
    const char *ad;
    QString degisim, silinen;
    Harita beklenenDegisim, beklenenSilinen;
  };
  const std::vector<Durum> durumlar = {
      {"JSON olmayan değişim silinenleri durdurmaz", "{bozuk", R"({"s":5})", {}, {{"s", 5}}},
      {"dizi", "[1,2]", R"({"s":5})", {}, {{"s", 5}}},
      {"sayı", R"({"d":1})", "7", {{"d", 1}}, {}},
      {"kesir, metin, 64 biti aşan, negatif",
       R"({"a":1700000000000.9,"b":"x","c":1e20,"d":-5,"e":true,"f":null})",
       "",
       {{"a", 1700000000000}, {"d", -5}},
       {}},
      {"iki haritada birden: sonraki kalır", R"({"u":10,"v":30})", R"({"u":20,"v":30})", {}, {{"u", 20}, {"v", 30}}},
      {"iki haritada birden: değişim sonra", R"({"u":30})", R"({"u":20})", {{"u", 30}}, {}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    KayitOrtami o;
    o.koy(BaglantiDegisimKaydi::kDegisimAnahtari, d.degisim);
    o.koy(BaglantiDegisimKaydi::kSilinenAnahtari, d.silinen);
    BaglantiDegisimKaydi k(o.depo);
    test::tamamla(k.yukle());
    EXPECT_EQ(k.degisim, d.beklenenDegisim);
    EXPECT_EQ(k.silinen, d.beklenenSilinen);
  }
}

TEST(BaglantiDegisimKaydi, YuklemedenOnceKiDegisimKazanirKayitBekler) {
  KayitOrtami o;
  o.koy(BaglantiDegisimKaydi::kDegisimAnahtari, "{bozuk");
  o.koy(BaglantiDegisimKaydi::kSilinenAnahtari, R"({"a":99999999999999,"s":5})");
  BaglantiDegisimKaydi k(o.depo);
  k.degisti("a");
  k.degisti("x");
  // The save falls due before the load: nothing is written over the stored maps.
  o.saat.ilerlet(5000);
  EXPECT_EQ(o.oku(BaglantiDegisimKaydi::kSilinenAnahtari), R"({"a":99999999999999,"s":5})");
  test::tamamla(k.yukle());
  EXPECT_EQ(k.degisim, (Harita{{"a", o.saat.simdiMs() - 5000}, {"x", o.saat.simdiMs() - 5000}}));
  EXPECT_EQ(k.silinen, (Harita{{"s", 5}}));
  test::tamamla(k.yukle()); // a second load reads nothing again
  o.saat.ilerlet(BaglantiDegisimKaydi::kKayitGecikmesiMs);
  EXPECT_EQ(o.oku(BaglantiDegisimKaydi::kSilinenAnahtari), R"({"s":5})");
  EXPECT_EQ(o.nesne(BaglantiDegisimKaydi::kDegisimAnahtari).size(), 2);
}

// The stored maps are the text Qt's writer makes of them, keys in its order: upper case
// before lower, a prefix before its longer key, characters beyond ASCII by UTF-16 code
// unit (an emoji's surrogates before U+FFFD), escapes, negative and 64-bit times.
TEST(BaglantiDegisimKaydi, KayitMetniQtYazicisiGibi) {
  KayitOrtami o;
  BaglantiDegisimKaydi k(o.depo);
  test::tamamla(k.yukle());
  k.birlesimKaydet({{},
                    {{"b", 2},
                     {"B", -3},
                     {"ba", 9'007'199'254'740'993},
                     {"\u00e7", 4},
                     {"\U0001F600", 5},
                     {"\uFFFD", 6},
                     {"a\"b\\c", 7},
                     {"", 8},
                     {"z", 0}}});
  o.saat.ilerlet(BaglantiDegisimKaydi::kKayitGecikmesiMs);
  QJsonObject beklenen;
  for (auto i = k.silinen.begin(); i != k.silinen.end(); ++i)
    beklenen.insert(i.key(), i.value());
  EXPECT_EQ(o.oku(BaglantiDegisimKaydi::kSilinenAnahtari),
            QString::fromUtf8(QJsonDocument(beklenen).toJson(QJsonDocument::Compact)));
  EXPECT_EQ(k.silinen.size(), 9);
}

// ---- Folder settings ----

TEST(KlasorAyarlari, OkumaYazmaSilme) {
  KayitOrtami o;
  o.koy(KlasorAyarlari::kAnahtar, R"({"sayi":5,"rm":{"r":"x"},"r33":{"r":4294967296},"rn":{"r":-1},)"
                                  R"("a3":{"a":"3"},"yf":{"y":"false"},"iyi":{"r":4278190080,"a":7,"y":false}})");
  KlasorAyarlari k(o.depo);
  const KlasorAyari varsayilan;
  EXPECT_EQ(k.oku("iyi"), varsayilan); // not loaded yet
  test::tamamla(k.yukle());
  EXPECT_EQ(k.degisim.deger(), 1);
  for (const char *u : {"sayi", "rm", "r33", "rn", "a3", "yf", "yok"})
    EXPECT_EQ(k.oku(u), varsayilan) << u;
  EXPECT_EQ(k.oku("iyi"), (KlasorAyari{0xFF000000u, 7, false}));

  // Only the sync flag: colour and album stay.
  test::tamamla(k.yaz("iyi", {.yedek = true}));
  EXPECT_EQ(k.oku("iyi"), (KlasorAyari{0xFF000000u, 7, true}));
  EXPECT_EQ(k.degisim.deger(), 2);
  // Dropping the colour wins over a colour given with it.
  test::tamamla(k.yaz("iyi", {.albumId = 9, .renk = 0xFF00FF00u, .renkSil = true}));
  EXPECT_EQ(k.oku("iyi"), (KlasorAyari{std::nullopt, 9, true}));
  const QJsonObject kayitli = o.nesne(KlasorAyarlari::kAnahtar).value("iyi").toObject();
  EXPECT_FALSE(kayitli.contains("r"));
  EXPECT_EQ(kayitli.value("a").toInteger(), 9);
  test::tamamla(k.yaz("yeni", {.renk = 0x80112233u}));
  EXPECT_EQ(k.oku("yeni"), (KlasorAyari{0x80112233u, 0, true}));

  // Forgetting a folder without settings neither raises nor saves.
  const QString once = o.oku(KlasorAyarlari::kAnahtar);
  const qint64 d = k.degisim.deger();
  test::tamamla(k.sil("hic"));
  EXPECT_EQ(k.degisim.deger(), d);
  EXPECT_EQ(o.oku(KlasorAyarlari::kAnahtar), once);
  test::tamamla(k.sil("yeni"));
  EXPECT_EQ(k.degisim.deger(), d + 1);
  EXPECT_FALSE(o.nesne(KlasorAyarlari::kAnahtar).contains("yeni"));

  // Another JSON value loads as empty settings.
  KayitOrtami o2;
  o2.koy(KlasorAyarlari::kAnahtar, "[1]");
  KlasorAyarlari k2(o2.depo);
  test::tamamla(k2.yukle());
  EXPECT_EQ(k2.degisim.deger(), 1);
  EXPECT_EQ(k2.oku("x"), varsayilan);
}

// ---- Watch positions ----

TEST(IzlemeKonumlari, KurallarTablosu) {
  struct Durum {
    const char *ad;
    std::chrono::milliseconds konum, sure;
    std::optional<std::chrono::milliseconds> beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"19.9 s saklanmaz", 19'900ms, 600'000ms, std::nullopt},
      {"20 s saklanır", 20'000ms, 600'000ms, 20'000ms},
      {"sondan 30 s önce saklanır", 569'999ms, 600'000ms, 569'999ms},
      {"sondan 25 s önce izlenmiş sayılır", 575'000ms, 600'000ms, std::nullopt},
      {"süresiz yayında her konum", 1'500'000ms, 0ms, 1'500'000ms},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    KayitOrtami o;
    IzlemeKonumlari k(o.depo);
    test::tamamla(k.yaz("anahtar", 100'000ms, 0ms)); // an older position
    test::tamamla(k.yaz("anahtar", d.konum, d.sure));
    const auto beklenen = d.konum < 20'000ms ? std::optional(100'000ms) : d.beklenen;
    EXPECT_EQ(test::tamamla(k.oku("anahtar")), beklenen);
  }
}

TEST(IzlemeKonumlari, YuklemeKayitVeBozukGirdiler) {
  KayitOrtami o;
  const qint64 simdi = o.saat.simdiMs();
  const qint64 gun = 86'400'000;
  o.koy(IzlemeKonumlari::kAnahtar,
        QStringLiteral(R"({"eski":{"k":50000,"s":0,"t":%1},"taze":{"k":50000,"s":0,"t":%2},"tsiz":{"k":50000},)"
                       R"("kmetin":{"k":"50000","t":%2},"nesnedegil":5})")
            .arg(simdi - 8 * gun)
            .arg(simdi - 6 * gun));
  IzlemeKonumlari k(o.depo);
  EXPECT_EQ(test::tamamla(k.oku("taze")), std::optional(50'000ms));
  for (const char *a : {"eski", "tsiz", "kmetin", "nesnedegil"})
    EXPECT_EQ(test::tamamla(k.oku(a)), std::nullopt) << a;
  test::tamamla(k.yaz("", 60'000ms, 0ms));

  // Three updates within two seconds: one write, two seconds after the last.
  const QString once = o.oku(IzlemeKonumlari::kAnahtar);
  for (int i = 0; i < 3; ++i) {
    test::tamamla(k.yaz("yeni", std::chrono::milliseconds(30'000 + i * 1000), 0ms));
    o.saat.ilerlet(900);
  }
  o.saat.ilerlet(1099);
  EXPECT_EQ(o.oku(IzlemeKonumlari::kAnahtar), once);
  o.saat.ilerlet(1);
  const QJsonObject kayitli = o.nesne(IzlemeKonumlari::kAnahtar);
  EXPECT_EQ(QStringList(kayitli.keys()), (QStringList{"kmetin", "taze", "yeni"}));
  EXPECT_EQ(kayitli.value("yeni").toObject().value("k").toInteger(), 32'000);
  EXPECT_EQ(kayitli.value("yeni").toObject().value("t").toInteger(), simdi + 1800);

  test::tamamla(k.sil("taze"));
  EXPECT_EQ(test::tamamla(k.oku("taze")), std::nullopt);
  o.saat.ilerlet(IzlemeKonumlari::kYazmaGecikmesiMs);
  EXPECT_FALSE(o.nesne(IzlemeKonumlari::kAnahtar).contains("taze"));

  // Another JSON value starts empty.
  KayitOrtami o2;
  o2.koy(IzlemeKonumlari::kAnahtar, "\"metin\"");
  IzlemeKonumlari k2(o2.depo);
  EXPECT_EQ(test::tamamla(k2.oku("x")), std::nullopt);
}
