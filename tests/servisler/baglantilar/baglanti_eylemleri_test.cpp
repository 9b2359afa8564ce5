// Link files: their names, their bytes, the reading rules against odd and hostile files,
// and the copy of a download into the downloads folder.

#include "destek/test_ortami.h"
#include "servisler/baglantilar/baglanti_eylemleri.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavilo;

namespace {

bool yaz(const QString &yol, const QByteArray &icerik) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(icerik) == icerik.size();
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The private working folder inside a cache folder of the test's own while it lives.
struct CalismaKlasoru {
  QTemporaryDir d;
  QByteArray eski = qgetenv("XDG_CACHE_HOME");
  CalismaKlasoru() { qputenv("XDG_CACHE_HOME", d.path().toUtf8()); }
  ~CalismaKlasoru() {
    if (eski.isNull())
      qunsetenv("XDG_CACHE_HOME");
    else
      qputenv("XDG_CACHE_HOME", eski);
  }
  QString klasor() const {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/baglanti_gonder");
  }
};

QString tekrar(const QString &s, int n) {
  QString r;
  for (int i = 0; i < n; ++i)
    r += s;
  return r;
}

} // namespace

TEST(BaglantiEylemleri, DosyaAdlari) {
  const QString emoji = QString::fromUtf8("😀");
  struct Durum {
    QString adres, baslik, ad;
  } durumlar[] = {
      {"https://a.b/yol", "", "a.b"},
      {"https://a.b/yol", "   ", "a.b"},
      {"bu bir adres degil", "", "baglanti"},
      {"https://a.b/", "///", "baglanti"},
      {"https://a.b/", " \\:*?\"<>| ", "baglanti"},
      {"https://a.b/", " Başlık ", "Başlık"},
      {"https://a.b/", "a\tb\nc\rd", "a b c d"},
      {"https://a.b/", "x\x07y", "xy"},
      // A right-to-left override would show the name backwards: it goes.
      {"https://a.b/", QString(QChar(0x202E)) + "gpj.exe", "gpj.exe"},
      {"https://a.b/", "a" + QString(QChar(0x200B)) + "b", "ab"},
      // 60 characters: the first 40, trimmed (the 40th is a blank here).
      {"https://a.b/", tekrar("x", 39) + " " + tekrar("y", 20), tekrar("x", 39)},
      {"https://a.b/", tekrar("ğ", 60), tekrar("ğ", 40)},
      // 40 emoji are 40 characters; a 41st goes whole, never half a pair.
      {"https://a.b/", tekrar(emoji, 40), tekrar(emoji, 40)},
      {"https://a.b/", tekrar(emoji, 41), tekrar(emoji, 40)},
      {"https://a.b/", "a" + tekrar(emoji, 40), "a" + tekrar(emoji, 39)},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.baslik.toStdString());
    EXPECT_EQ(BaglantiEylemleri::dosyaAdi(d.adres, d.baslik), d.ad);
  }
}

TEST(BaglantiEylemleri, DosyaMetniVeYazma) {
  // The address as given (its blanks too), the title trimmed, keys in their order.
  EXPECT_EQ(BaglantiEylemleri::dosyaMetni("https://a.b/ ", " Başlık "),
            QByteArray("{\"v\":1,\"adres\":\"https://a.b/ \",\"baslik\":\"Ba\xc5\x9fl\xc4\xb1k\"}"));
  EXPECT_EQ(BaglantiEylemleri::dosyaMetni("https://a.b/\"x", "a\\b"),
            QByteArray(R"({"v":1,"adres":"https://a.b/\"x","baslik":"a\\b"})"));

  test::GeciciEv ev;
  CalismaKlasoru c;
  const auto ilk = test::tamamla(BaglantiEylemleri::baglantiDosyasiYaz("https://a.b/ ", " Başlık "));
  ASSERT_TRUE(ilk);
  EXPECT_EQ(*ilk, c.klasor() + "/Başlık.kavilolink");
  EXPECT_EQ(oku(*ilk), BaglantiEylemleri::dosyaMetni("https://a.b/ ", " Başlık "));
  EXPECT_EQ(QFileInfo(*ilk).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  // The reader trims what the writer kept.
  EXPECT_EQ(test::tamamla(BaglantiEylemleri::baglantiDosyasiOku(*ilk)),
            (BaglantiEylemleri::Okunan{"https://a.b/", "Başlık"}));

  // The same title again: " (1)"; a link planted at " (2)" is never written through.
  QTemporaryDir baska;
  const QString kurban = baska.path() + "/kurban";
  ASSERT_TRUE(yaz(kurban, "dokunma"));
  ASSERT_TRUE(QFile::link(kurban, c.klasor() + "/Başlık (2).kavilolink"));
  const auto ikinci = test::tamamla(BaglantiEylemleri::baglantiDosyasiYaz("https://u:gizli@a.b/x", "Başlık"));
  const auto ucuncu = test::tamamla(BaglantiEylemleri::baglantiDosyasiYaz("https://a.b/", "Başlık"));
  ASSERT_TRUE(ikinci && ucuncu);
  EXPECT_EQ(*ikinci, c.klasor() + "/Başlık (1).kavilolink");
  EXPECT_EQ(*ucuncu, c.klasor() + "/Başlık (3).kavilolink");
  EXPECT_EQ(oku(kurban), "dokunma");
  // Credentials never travel in a link file.
  EXPECT_EQ(oku(*ikinci), R"({"v":1,"adres":"https://a.b/x","baslik":"Başlık"})");

  // Every name taken up to " (9999)": no file, nothing overwritten.
  for (int n = 4; n <= BaglantiEylemleri::kNumaraSiniri; ++n)
    ASSERT_TRUE(yaz(c.klasor() + QStringLiteral("/Başlık (%1).kavilolink").arg(n), "x"));
  EXPECT_FALSE(test::tamamla(BaglantiEylemleri::baglantiDosyasiYaz("https://a.b/", "Başlık")));
  EXPECT_EQ(oku(c.klasor() + "/Başlık (9999).kavilolink"), "x");
}

TEST(BaglantiEylemleri, OkumaKurallari) {
  QTemporaryDir d;
  const QString ok = R"({"v":1,"adres":" https://a.b/c ","baslik":" B "})";
  auto dolgulu = [&](qsizetype boyut) {
    QByteArray b = ok.toUtf8();
    b.insert(b.size() - 1, QByteArray(boyut - b.size(), ' '));
    return b;
  };
  struct Durum {
    const char *ad;
    QByteArray icerik;
    std::optional<BaglantiEylemleri::Okunan> beklenen;
  } durumlar[] = {
      {"tam.kavilolink", dolgulu(8192), BaglantiEylemleri::Okunan{"https://a.b/c", "B"}},
      {"buyuk.kavilolink", dolgulu(8193), std::nullopt},
      {"bozuk.kavilolink", "{[", std::nullopt},
      {"dizi.kavilolink", "[1]", std::nullopt},
      {"adres5.kavilolink", R"({"adres":5,"baslik":"B"})", std::nullopt},
      {"baslik5.kavilolink", R"({"adres":"https://a.b/","baslik":5})", std::nullopt},
      {"betik.kavilolink", R"j({"adres":"javascript:alert(1)","baslik":"B"})j", std::nullopt},
      {"bosluk.kavilolink", R"({"adres":"https://a.b/x y","baslik":"B"})", std::nullopt},
      {"adressiz.kavilolink", R"({"baslik":"B"})", std::nullopt},
      {"utf8.kavilolink", "{\"adres\":\"https://a.b/\",\"baslik\":\"\xff\xfe\"}", std::nullopt},
      {"basliksiz.kavilolink", R"({"adres":"https://a.b/"})", BaglantiEylemleri::Okunan{"https://a.b/", ""}},
      // The mirror's richer files carry the same two keys.
      {"ayna.kavilolink",
       R"({"v":1,"uuid":"u1","adres":"rtsp://kamera.yerel/akis","baslik":"Kapı","tur":"canli","olusturma":1,"logo":"","kaynak":""})",
       BaglantiEylemleri::Okunan{"rtsp://kamera.yerel/akis", "Kapı"}},
  };
  for (const Durum &c : durumlar) {
    SCOPED_TRACE(c.ad);
    const QString yol = d.path() + '/' + c.ad;
    ASSERT_TRUE(yaz(yol, c.icerik));
    EXPECT_EQ(test::tamamla(BaglantiEylemleri::baglantiDosyasiOku(yol)), c.beklenen);
  }
  // A FIFO is refused at once (never blocks the reader), a folder and a link too (a link
  // to /dev/zero would never end), and a file that is not there.
  const QString fifo = d.path() + "/boru.kavilolink";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QDir(d.path()).mkdir("klasor.kavilolink"));
  ASSERT_TRUE(QFile::link("/dev/zero", d.path() + "/sifir.kavilolink"));
  ASSERT_TRUE(QFile::link(d.path() + "/tam.kavilolink", d.path() + "/bag.kavilolink"));
  for (const char *ad : {"boru.kavilolink", "klasor.kavilolink", "sifir.kavilolink", "bag.kavilolink", "yok.kavilolink"}) {
    SCOPED_TRACE(ad);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(test::tamamla(BaglantiEylemleri::baglantiDosyasiOku(d.path() + '/' + ad), 5000));
    EXPECT_LT(t.elapsed(), 4000);
  }
}

TEST(BaglantiEylemleri, DosyaBaglantisiMi) {
  struct Durum {
    const char *adres;
    bool beklenen;
  } durumlar[] = {
      {"https://a.b/belge.PDF?x=1", true}, {"https://a.b/arsiv.tar.gz", true}, {"https://a.b/a.b.c/film.mkv#t", true},
      {"https://a.b/sayfa.html", false},   {"https://a.b/klasor/", false},     {"https://a.b/yol", false},
      {"https://a.b/.pdf", false},         {"https://a.b.pdf/", false},        {"", false},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(BaglantiEylemleri::dosyaBaglantisiMi(d.adres), d.beklenen) << d.adres;
}

TEST(BaglantiEylemleri, IndirilenlerKlasorunaKopya) {
  test::GeciciEv ev;
  const auto klasor = BaglantiEylemleri::indirmeKlasoru();
  ASSERT_TRUE(klasor);
  EXPECT_TRUE(klasor->startsWith(ev.yol())) << klasor->toStdString();
  EXPECT_TRUE(klasor->endsWith("/KAVILO"));
  QTemporaryDir kaynakKlasoru;
  const QString kaynak = kaynakKlasoru.path() + "/indirme";
  ASSERT_TRUE(yaz(kaynak, "pdf içeriği"));
  const auto ilk = test::tamamla(BaglantiEylemleri::indirKlasorunuKaydet(kaynak, "rapor.pdf"));
  const auto ikinci = test::tamamla(BaglantiEylemleri::indirKlasorunuKaydet(kaynak, "rapor.pdf"));
  // A name never leaves the folder.
  const auto ucuncu = test::tamamla(BaglantiEylemleri::indirKlasorunuKaydet(kaynak, "../../disari.pdf"));
  const auto noktalar = test::tamamla(BaglantiEylemleri::indirKlasorunuKaydet(kaynak, ".."));
  ASSERT_TRUE(ilk && ikinci && ucuncu && noktalar);
  EXPECT_EQ(*ilk, *klasor + "/rapor.pdf");
  EXPECT_EQ(*ikinci, *klasor + "/rapor (1).pdf");
  EXPECT_EQ(*ucuncu, *klasor + "/disari.pdf");
  EXPECT_EQ(*noktalar, *klasor + "/indirilen");
  EXPECT_EQ(oku(*ikinci), "pdf içeriği");
  EXPECT_TRUE(QFile::exists(kaynak)); // the caller deletes the download
  // No temporary is left beside the copies.
  EXPECT_EQ(QDir(*klasor).entryList(QDir::Files | QDir::Hidden).size(), 4);
  EXPECT_FALSE(test::tamamla(BaglantiEylemleri::indirKlasorunuKaydet(kaynakKlasoru.path() + "/yok", "a.pdf")));
}
