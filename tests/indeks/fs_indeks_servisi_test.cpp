// The whole-drive index on temporary trees: the walk's rules and caps (lowered here), the
// saved file byte for byte and read back (also cut short), the index search and the live
// search under a fake clock.

#include "cekirdek/saat.h"
#include "indeks/fs_indeks_servisi.h"

#include "destek/test_ortami.h"
#include "yetkisiz_calistirma.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

constexpr qint64 kZaman = 1'700'000'000; // seconds: every file's modification time

void yaz(const QString &yol, qint64 boyut, qint64 zaman = kZaman) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << yol.toStdString();
  ASSERT_TRUE(f.resize(boyut));
  f.close();
  struct utimbuf z {};
  z.actime = z.modtime = zaman;
  ASSERT_EQ(::utime(QFile::encodeName(yol).constData(), &z), 0);
}

QStringList yollar(const QList<DosyaKaydi> &d, const QString &kok) {
  QStringList s;
  for (const DosyaKaydi &k : d)
    s << QDir(kok).relativeFilePath(k.yol);
  return s;
}

class FsIndeks : public ::testing::Test {
protected:
  void SetUp() override { srv().testIcinSifirla(); }
  void TearDown() override { srv().testIcinSifirla(); }
  static FsIndeksServisi &srv() { return FsIndeksServisi::instance(); }
  QString k(const QString &ad = {}) const { return ad.isEmpty() ? d.path() : d.filePath(ad); }
  GeciciEv ev;
  QTemporaryDir d;
};

} // namespace

// Dot names, "data" and "obb" are neither indexed nor counted; links are not followed;
// a folder below the deepest level is (0, 0); past the record cap only media files are
// recorded (until their own cap), while the totals count every file.
TEST_F(FsIndeks, YuruyusKurallariVeSinirlar) {
  yaz(k("a/a.txt"), 10);
  yaz(k("a/.gizli/x.jpg"), 5);
  yaz(k("a/data/x.jpg"), 5);
  yaz(k("a/alt/obb/x.jpg"), 5);
  yaz(k("a/alt/.x.jpg"), 5);
  yaz(k("a/alt/b.txt"), 20);
  yaz(k("a/alt/derin/1/2/g.txt"), 7);
  ASSERT_EQ(::symlink("/", QFile::encodeName(k("a/kok-bagi")).constData()), 0);
  const QByteArray utf8Disi = QFile::encodeName(k("a/alt")) + "/ad\xff.txt";
  const int fd = ::open(utf8Disi.constData(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  yaz(k("b/m1.jpg"), 1);
  yaz(k("b/m2.JPG"), 2);
  yaz(k("b/m3.mp4"), 3);
  yaz(k("b/c.txt"), 5);

  srv().sinirlar.derinlik = 3;
  srv().sinirlar.kayit = 2;
  srv().sinirlar.medya = 2;
  tamamla(srv().tara({k("a"), k("b") + "/"}));
  EXPECT_FALSE(srv().tariyor);
  ASSERT_TRUE(srv().tarih);
  EXPECT_EQ(srv().ozet(k("a")), (KlasorOzeti{2, 30}));
  EXPECT_EQ(srv().ozet(k("a/alt")), (KlasorOzeti{1, 20}));
  EXPECT_EQ(srv().ozet(k("a/alt/derin/1/2")), (KlasorOzeti{0, 0}));
  EXPECT_FALSE(srv().ozet(k("a/alt/derin/1/2/g")));
  EXPECT_EQ(srv().ozet(k("b")), (KlasorOzeti{4, 11}));
  EXPECT_FALSE(srv().ozet(k("a/data")));
  EXPECT_FALSE(srv().ozet(k("a/alt/obb")));
  EXPECT_FALSE(srv().ozet(k("a/kok-bagi")));
  QStringList kayitli = yollar(srv().dosyalar, k());
  kayitli.sort();
  // two records of any kind; past them only media, until two media files are in
  ASSERT_EQ(kayitli.size(), 4) << kayitli.join(",").toStdString();
  EXPECT_EQ(kayitli.mid(0, 2), QStringList({"a/a.txt", "a/alt/b.txt"}));
  EXPECT_EQ(kayitli.filter(QRegularExpression("^b/m")).size(), 2);
  for (const DosyaKaydi &r : srv().dosyalar)
    EXPECT_EQ(r.degisimMs, kZaman * 1000);
  ::unlink(utf8Disi.constData()); // a name the temporary folder's clean-up cannot take
}

// A second walk while one runs returns at once; the saved file is the fixed compact form
// with members in order; a file without "dosyalar" keeps the list and replaces the
// summaries; a cut file changes nothing.
TEST_F(FsIndeks, KayitDosyasiVeYukleme) {
  yaz(k("k/a \"b\".jpg"), 4);
  auto ilk = srv().tara({k("k")});
  EXPECT_TRUE(srv().tariyor);
  tamamla(srv().tara({k()})); // at once
  tamamla(std::move(ilk));
  ASSERT_EQ(srv().dosyalar.size(), 1);

  const QByteArray beklenen = "{\"tarih\":\"" + srv().tarih->toString("yyyy-MM-ddTHH:mm:ss.zzz").toUtf8() +
                              "\",\"ozet\":{\"" + k("k").toUtf8() + "\":[1,4]},\"dosyalar\":[[\"" + k("k").toUtf8() +
                              "/a \\\"b\\\".jpg\",4," + QByteArray::number(kZaman * 1000) + "]]}";
  QFile f(srv().dosyaYolu());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray kayit = f.readAll();
  f.close();
  EXPECT_EQ(kayit, beklenen);

  const auto oncekiDosyalar = srv().dosyalar;
  const auto oncekiOzet = srv().klasorOzetleri;
  const auto tarih = srv().tarih;
  srv().testIcinSifirla();
  tamamla(srv().yukle());
  EXPECT_EQ(srv().dosyalar, oncekiDosyalar);
  EXPECT_EQ(srv().klasorOzetleri, oncekiOzet);
  EXPECT_EQ(srv().tarih, tarih);

  for (qsizetype kes : {kayit.size() - 1, kayit.size() / 2, qsizetype(3)}) {
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(kayit.left(kes));
    f.close();
    const int sayac = srv().degisimSayaci.deger();
    tamamla(srv().yukle());
    EXPECT_EQ(srv().dosyalar, oncekiDosyalar);
    EXPECT_EQ(srv().degisimSayaci.deger(), sayac);
  }

  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(R"({"ozet":{"/x":[2,9]},"tarih":"bozuk"})");
  f.close();
  tamamla(srv().yukle());
  EXPECT_EQ(srv().dosyalar, oncekiDosyalar);
  EXPECT_EQ(srv().klasorOzetleri.size(), 1);
  EXPECT_EQ(srv().ozet("/x"), (KlasorOzeti{2, 9}));
  EXPECT_FALSE(srv().tarih);
}

// Folders are listed ahead of the walk on other threads and the records are written in
// slices side by side: the records still come in the plain depth-first listing order
// (the record cap cuts that order), and the saved file reads back to the same list.
TEST_F(FsIndeks, GenisAgacSirasiVeKayit) {
  // 12 × 6 folders of 480 files: 34 560 files, more than one slice of the saved file.
  for (int a = 0; a < 12; ++a)
    for (int b = 0; b < 6; ++b) {
      const QByteArray klasor = QFile::encodeName(k(QStringLiteral("g/u%1/k%2").arg(a).arg(b)));
      ASSERT_TRUE(QDir().mkpath(QFile::decodeName(klasor)));
      for (int i = 0; i < 480; ++i) {
        const int fd = ::open((klasor + "/f" + QByteArray::number(i) + (i % 7 ? ".txt" : ".jpg")).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
      }
    }
  // The order a plain depth-first walk of the listings gives.
  QStringList duz;
  std::function<void(const QByteArray &)> yuru = [&](const QByteArray &klasor) {
    DIR *d = ::opendir(klasor.constData());
    ASSERT_NE(d, nullptr);
    while (dirent *g = ::readdir(d)) {
      if (g->d_name[0] == '.')
        continue;
      const QByteArray yol = klasor + '/' + g->d_name;
      if (g->d_type == DT_DIR)
        yuru(yol);
      else
        duz << QFile::decodeName(yol);
    }
    ::closedir(d);
  };
  yuru(QFile::encodeName(k("g")));
  ASSERT_EQ(duz.size(), 12 * 6 * 480);
  QStringList yurunen;
  for (qsizetype kayitSiniri : {qsizetype(400'000), qsizetype(20'000)}) {
    SCOPED_TRACE(kayitSiniri);
    srv().testIcinSifirla();
    srv().sinirlar.kayit = kayitSiniri;
    srv().sinirlar.medya = 100'000;
    tamamla(srv().tara({k("g")}));
    yurunen.clear();
    for (const DosyaKaydi &r : srv().dosyalar)
      yurunen << r.yol;
    // Past the cap only the media files, in the same order.
    QStringList beklenen = duz.mid(0, kayitSiniri);
    for (qsizetype i = kayitSiniri; i < duz.size(); ++i)
      if (duz[i].endsWith(u".jpg"))
        beklenen << duz[i];
    EXPECT_EQ(yurunen, beklenen);
    EXPECT_EQ(srv().ozet(k("g")), (KlasorOzeti{12 * 6 * 480, 0}));
    const auto dosyalar = srv().dosyalar;
    const QByteArray metin = srv().kayitMetni();
    EXPECT_EQ(QJsonDocument::fromJson(metin).object().value("dosyalar").toArray().size(), dosyalar.size());
    srv().testIcinSifirla();
    srv().kayitMetniniUygula(metin);
    EXPECT_EQ(srv().dosyalar, dosyalar);
  }
}

// The walk hands its records to the writer in batches: across batch edges, under the
// record cap at and off an edge, with names that take the escaping road, a name that is
// not UTF-8 and a folder removed just before it is read, every file comes once, in the
// plain walk's order, and the saved file is the same bytes as the list written afresh.
TEST_F(FsIndeks, YaziciyaDevirKayipsizVeTekrarsiz) {
  const QByteArray kok = QFile::encodeName(k("e"));
  auto olustur = [](const QByteArray &yol) {
    const int fd = ::open(yol.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << yol.constData();
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
  };
  // 3 × 4 100 plain files: batches end inside folders.
  for (int a = 0; a < 3; ++a) {
    const QByteArray klasor = kok + "/k" + QByteArray::number(a);
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(klasor)));
    for (int i = 0; i < 4100; ++i)
      olustur(klasor + "/f" + QByteArray::number(i) + (i % 9 ? ".txt" : ".jpg"));
  }
  const QList<QByteArray> tuhaf = {"I\xc5\x9f\xc4\xb1k.jpg",
                                   "t\xc4\xb1rnak \"x\".txt",
                                   "sekme\tad.txt",
                                   "kontrol\x01.txt",
                                   "ters\\b\xc3\xb6l\xc3\xbc.txt",
                                   "\xef\xbb\xbf"
                                   "bom.txt",
                                   "kelvin.m\xe2\x84\xaav"};
  ASSERT_TRUE(QDir().mkpath(QFile::decodeName(kok + "/tuhaf")));
  for (const QByteArray &ad : tuhaf)
    olustur(kok + "/tuhaf/" + ad);
  const QByteArray utf8Disi = kok + "/tuhaf/ad\xfe.txt";
  olustur(utf8Disi);
  ASSERT_TRUE(QDir().mkpath(k("e/k1/silinen/alt")));
  for (int i = 0; i < 50; ++i)
    yaz(k(QStringLiteral("e/k1/silinen/alt/s%1.jpg").arg(i)), 1);
  const QString silinen = k("e/k1/silinen");

  // The plain walk's order with "silinen" gone; the names' text as UTF-8 gives it, a
  // leading U+FEFF kept.
  QStringList duz;
  std::function<void(const QByteArray &)> yuru = [&](const QByteArray &klasor) {
    DIR *d = ::opendir(klasor.constData());
    ASSERT_NE(d, nullptr);
    while (dirent *g = ::readdir(d)) {
      const QByteArray ad = g->d_name;
      if (ad.startsWith('.') || ad.contains('\xfe'))
        continue;
      const QByteArray yol = klasor + '/' + ad;
      if (g->d_type == DT_DIR) {
        if (QString::fromUtf8(yol) != silinen)
          yuru(yol);
      } else {
        duz << QString::fromUtf8(klasor) + u'/' +
                   QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(ad);
      }
    }
    ::closedir(d);
  };
  yuru(kok);
  ASSERT_EQ(duz.size(), 3 * 4100 + tuhaf.size());
  ASSERT_TRUE(duz.contains(k("e/tuhaf/") + QChar(0xFEFF) + "bom.txt"));

  for (qsizetype kayitSiniri : {qsizetype(400'000), qsizetype(4096), qsizetype(8193)}) {
    SCOPED_TRACE(kayitSiniri);
    srv().testIcinSifirla();
    srv().sinirlar.kayit = kayitSiniri;
    srv().sinirlar.medya = 100'000;
    std::atomic<int> okunan{0};
    FsIndeksServisi::taramaOkumadanOnce = [&](const QString &klasor) {
      if (klasor == silinen) {
        EXPECT_TRUE(QDir(silinen).removeRecursively());
        ++okunan;
      }
    };
    tamamla(srv().tara({k("e")}));
    FsIndeksServisi::taramaOkumadanOnce = nullptr;
    EXPECT_EQ(okunan.load(), 1);
    QStringList yurunen;
    for (const DosyaKaydi &r : std::as_const(srv().dosyalar))
      yurunen << r.yol;
    QStringList beklenen = duz.mid(0, kayitSiniri);
    for (qsizetype i = kayitSiniri; i < duz.size(); ++i)
      if (duz[i].endsWith(u".jpg") || duz[i].endsWith(QStringLiteral("m\u212Av")))
        beklenen << duz[i];
    EXPECT_EQ(yurunen, beklenen);
    for (const DosyaKaydi &r : std::as_const(srv().dosyalar))
      EXPECT_EQ(r.boyut, 3) << r.yol.toStdString();
    EXPECT_EQ(srv().ozet(k("e")), (KlasorOzeti{duz.size(), 3 * duz.size()}));
    EXPECT_EQ(srv().ozet(silinen), (KlasorOzeti{0, 0}));
    EXPECT_FALSE(srv().ozet(silinen + "/alt"));

    QFile f(srv().dosyaYolu());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray kayit = f.readAll();
    EXPECT_EQ(kayit, srv().kayitMetni());
    const auto dosyalar = srv().dosyalar;
    srv().testIcinSifirla();
    srv().kayitMetniniUygula(kayit);
    EXPECT_EQ(srv().dosyalar, dosyalar);
    // The folder comes back for the next round.
    for (int i = 0; i < 50; ++i)
      yaz(k(QStringLiteral("e/k1/silinen/alt/s%1.jpg").arg(i)), 1);
  }
  ::unlink(utf8Disi.constData());
}

// A folder that cannot be opened counts nothing and the walk goes on past it; one that
// can be listed but not searched gives its files' names without their facts.
TEST_F(FsIndeks, OkunamayanKlasorler) {
  if (yetkisizKopyadaCalistir())
    return; // root: the child did the work
  yaz(k("o/a/x.txt"), 2);
  yaz(k("o/kapali/y.txt"), 4);
  yaz(k("o/kapali/ic/z.jpg"), 4);
  yaz(k("o/arama/w.jpg"), 8);
  yaz(k("o/z.txt"), 16);
  ASSERT_EQ(::chmod(QFile::encodeName(k("o/kapali")).constData(), 0), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(k("o/arama")).constData(), 0400), 0); // read, not search
  tamamla(srv().tara({k("o")}));
  ::chmod(QFile::encodeName(k("o/kapali")).constData(), 0700);
  ::chmod(QFile::encodeName(k("o/arama")).constData(), 0700);
  QStringList kayitli = yollar(srv().dosyalar, k());
  kayitli.sort();
  EXPECT_EQ(kayitli, QStringList({"o/a/x.txt", "o/arama/w.jpg", "o/z.txt"}));
  EXPECT_EQ(srv().ozet(k("o/kapali")), (KlasorOzeti{0, 0}));
  EXPECT_FALSE(srv().ozet(k("o/kapali/ic")));
  EXPECT_EQ(srv().ozet(k("o/arama")), (KlasorOzeti{1, 0}));
  EXPECT_EQ(srv().ozet(k("o")), (KlasorOzeti{3, 18}));
}

// A folder's name finds everything inside it, folded as typed text ("tatil" finds
// "TATİL"), up to the search root and no further; newest first; at most the cap.
TEST_F(FsIndeks, IndeksAramasi) {
  yaz(k("Tatil/kok/a.jpg"), 1, kZaman + 1);
  yaz(k("Tatil/kok/TATİL 2023/b.jpg"), 1, kZaman + 3);
  yaz(k("Tatil/kok/diger/c.jpg"), 1, kZaman + 2);
  yaz(k("Tatil/kok/diger/Işık tatili.png"), 1, kZaman + 4);
  tamamla(srv().tara({k()}));

  const QList<DosyaKaydi> icinde = tamamla(srv().araAsync(k("Tatil/kok"), "tatil"));
  EXPECT_EQ(yollar(icinde, k()), QStringList({"Tatil/kok/diger/Işık tatili.png", "Tatil/kok/TATİL 2023/b.jpg"}));
  const QList<DosyaKaydi> hepsi = tamamla(srv().araAsync(std::nullopt, "TATIL"));
  EXPECT_EQ(hepsi.size(), 4);
  EXPECT_EQ(yollar(tamamla(srv().araAsync(std::nullopt, "IŞIK")), k()),
            QStringList({"Tatil/kok/diger/Işık tatili.png"}));
  // The root's own name counts; a query never matches across two names.
  for (const auto &[sorgu, sayi] : std::vector<std::pair<QString, qsizetype>>{
           {"KOK", 4}, {"diger", 2}, {"ok/a", 0}, {"l/k", 0}, {"kok/", 0}, {"a.jpg", 1}})
    EXPECT_EQ(tamamla(srv().araAsync(k("Tatil/kok"), sorgu)).size(), sayi) << sorgu.toStdString();
  srv().sinirlar.aramaSonucu = 2;
  EXPECT_EQ(tamamla(srv().araAsync(std::nullopt, "")).size(), 2);

  srv().canliEkle({{k("yeni.jpg"), 1, 5}, {k("yeni.jpg"), 1, 5}, icinde[0]});
  EXPECT_EQ(srv().dosyalar.size(), 5);
}

// The live search: batches at least the interval apart on the (fake) clock, then "bitti";
// Windows-like system folders are not entered; at the match cap it finishes the folder
// it is in and descends no further; closed, nothing arrives any more.
TEST_F(FsIndeks, CanliArama) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  for (int i = 0; i < 4; ++i)
    yaz(k(QStringLiteral("foto/tatil_%1.jpg").arg(i)), 1);
  yaz(k("foto/alt/tatil_derin.jpg"), 1);
  yaz(k("WINDOWS/tatil.jpg"), 1);
  yaz(k("Program Files/tatil.jpg"), 1);
  yaz(k("$Recycle.Bin/tatil.jpg"), 1);
  yaz(k("tatil.txt"), 1);

  yaz(k("sinir/bir/tatil_a.jpg"), 1);
  yaz(k("sinir/bir/tatil_b.jpg"), 1);
  yaz(k("sinir/bir/tatil_c.jpg"), 1);
  yaz(k("sinir/iki/tatil_d.jpg"), 1);
  auto calistir = [&](const QStringList &kokler, int enCok) {
    srv().sinirlar.canliEslesme = enCok;
    auto o = srv().canliAra(kokler, "TATİL");
    QList<qint64> anlar;
    QStringList bulunan;
    bool bitti = false;
    int bittigindeParti = -1;
    auto a1 = o->akis.dinle(nullptr, [&](const QList<DosyaKaydi> &p) {
      anlar << saat.simdiMs();
      bulunan << yollar(p, k());
    });
    auto a2 = o->son.dinle(nullptr, [&](const QString &s) {
      bitti = s == "bitti";
      bittigindeParti = int(anlar.size());
    });
    const qint64 bas = saat.simdiMs();
    for (int i = 0; i < 400 && !bitti; ++i) {
      olaylariIsle(5);
      saat.ilerlet(50);
    }
    EXPECT_TRUE(bitti);
    EXPECT_TRUE(o->kapali());
    // Batches at most one per 250 ms, except the last, which comes with the end at once.
    EXPECT_EQ(bittigindeParti, anlar.size());
    for (qsizetype i = 0; i + 1 < anlar.size(); ++i)
      EXPECT_GE(anlar[i] - (i == 0 ? bas : anlar[i - 1]), 250);
    bulunan.sort();
    return bulunan;
  };
  EXPECT_EQ(calistir({k()}, 5000),
            QStringList({"foto/alt/tatil_derin.jpg", "foto/tatil_0.jpg", "foto/tatil_1.jpg", "foto/tatil_2.jpg",
                         "foto/tatil_3.jpg", "sinir/bir/tatil_a.jpg", "sinir/bir/tatil_b.jpg", "sinir/bir/tatil_c.jpg",
                         "sinir/iki/tatil_d.jpg", "tatil.txt"}));
  // the cap is tested on entering a folder: "bir" is finished, "iki" not entered
  EXPECT_EQ(calistir({k("sinir/bir"), k("sinir/iki")}, 2),
            QStringList({"sinir/bir/tatil_a.jpg", "sinir/bir/tatil_b.jpg", "sinir/bir/tatil_c.jpg"}));

  tamamla(srv().tara({k()}));
  EXPECT_TRUE(srv().ozet(k("WINDOWS")));

  srv().sinirlar = FsIndeksSinirlari{};
  auto o = srv().canliAra({k()}, "tatil");
  int parti = 0;
  bool bitti = false;
  auto a1 = o->akis.dinle(nullptr, [&](const QList<DosyaKaydi> &) { ++parti; });
  auto a2 = o->son.dinle(nullptr, [&](const QString &) { bitti = true; });
  o->kapat();
  for (int i = 0; i < 20; ++i) {
    olaylariIsle(5);
    saat.ilerlet(250);
  }
  EXPECT_EQ(parti, 0);
  EXPECT_FALSE(bitti);
}

TEST(FsIndeksGunEtiketi, KlasorAdlarindanCozulur) {
  EXPECT_EQ(FsIndeksServisi::gunEtiketiCoz("/r/2024/05-Mayıs/07-Pazartesi (Tatil)/a.jpg"),
            (YolGunEtiketi{7, "Pazartesi", "Tatil"}));
  EXPECT_EQ(FsIndeksServisi::gunEtiketiCoz("/r/07-Salı ( Deniz )"), (YolGunEtiketi{7, "Salı", "Deniz"}));
  EXPECT_EQ(FsIndeksServisi::gunEtiketiCoz("/r/2024/05-Mayıs/07-Pazartesi/a.jpg"), std::nullopt);
  EXPECT_EQ(FsIndeksServisi::gunEtiketiCoz(""), std::nullopt);
  const QStringList s = FsIndeksServisi::suruculer();
  ASSERT_FALSE(s.isEmpty());
  EXPECT_EQ(s[0], "/");
}
