// Conversation files over real database files and folders, on a fake clock: one write
// 4 s after a burst of changes, the file's form, and the restore of planted, damaged,
// oversized and foreign files on a new installation.

#include "servisler/iletisim/iletisim_ortami.h"

#include "platform/atomik_dosya.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>

using namespace kavilo;
using test::IletisimCihazi;

namespace {

class SohbetDosyasi : public ::testing::Test {
protected:
  SahteSaat saat_{1'750'000'000'000};
  SaatKapsami kapsam_{saat_};
  QHash<QString, test::BellekIletisimYolu *> ag;
  IletisimCihazi a{QStringLiteral("A"), &ag};
  std::atomic<int> yazimlar{0};

  void SetUp() override {
    atomik_test::yerineKoymadan = [this](const QString &) { ++yazimlar; };
  }
  void TearDown() override { atomik_test::yerineKoymadan = nullptr; }
  void baslat(IletisimCihazi &c) {
    test::tamamla(c.servis.baslat());
    ASSERT_TRUE(test::bekleKadar([&] { return c.servis.geriYuklemeBittiMi(); }));
  }
  static QString kok(IletisimCihazi &c) { return c.klasor.filePath(QStringLiteral("gelen")); }
  static void yaz(const QString &yol, const QByteArray &veri) {
    QDir().mkpath(QFileInfo(yol).path());
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(veri);
  }
};

// Three changes within 3 s write the file once, 4 s after the third; the file holds the
// peer's direct records in the fixed key order, without group records or pairing ones.
TEST_F(SohbetDosyasi, BirYazimVeBicim) {
  a.esle(QStringLiteral("B"), 0);
  baslat(a);
  a.kayit(QStringLiteral("r1"), QStringLiteral("B"), QStringLiteral("giden"), QStringLiteral("ulasti"));
  a.kayit(QStringLiteral("r2"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("eslesme"),
          QStringLiteral("eslesme"));
  auto g = IletisimKayitlariCompanion::insert(QStringLiteral("r3"), QStringLiteral("B"), QStringLiteral("giden"),
                                              QStringLiteral("g"), QStringLiteral("ifade"), QStringLiteral("ulasti"),
                                              saat().simdi(), saat().simdi());
  g.kumeId = QStringLiteral("kume");
  test::tamamla(a.db.iletisim().iletisimKaydet(g));
  const QString dosya = kok(a) + QStringLiteral("/Cihaz B/.iletisim.json");
  test::olaylariIsle(100);
  yazimlar = 0; // the start's own preference writes
  for (int i = 0; i < 3; ++i) {
    test::tamamla(a.servis.sil(QStringLiteral("B"), {QStringLiteral("yok")}));
    saat_.ilerlet(1'500);
    test::olaylariIsle(50);
  }
  saat_.ilerlet(IletisimServisi::kYazmaGecikmesiMs - 1'500 - 1);
  test::olaylariIsle(200);
  EXPECT_EQ(yazimlar.load(), 0);
  EXPECT_FALSE(QFile::exists(dosya));
  saat_.ilerlet(1);
  ASSERT_TRUE(test::bekleKadar([&] { return yazimlar.load() == 1 && QFile::exists(dosya); }));
  test::olaylariIsle(200);
  EXPECT_EQ(yazimlar.load(), 1);
  QFile f(dosya);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  EXPECT_TRUE(b.startsWith(R"({"surum":1,"benimCihazId":"A","es":{"cihazId":"B","ad":"Cihaz B","kullaniciAdi":"")"))
      << b.toStdString();
  const QJsonArray kayitlar = QJsonDocument::fromJson(b).object().value(QStringLiteral("kayitlar")).toArray();
  ASSERT_EQ(kayitlar.size(), 1);
  EXPECT_TRUE(b.contains(R"({"id":"r1","yon":"giden","grupId":"g","tur":"oge","ad":"","boyut":0,"ogeTuru":"",)"
                         R"("onz":"","icerik":"","yol":"","tasinan":"","durum":"ulasti","zaman":1750000000000})"))
      << b.toStdString();
  // No temporary is left beside it.
  EXPECT_EQ(QDir(kok(a) + QStringLiteral("/Cihaz B")).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral(".iletisim.json")});
}

// The restore of a new installation: what each planted file gives.
TEST_F(SohbetDosyasi, GeriYukleme) {
  const QString k = kok(a);
  QDir().mkpath(k);
  const QString icerdeki = k + QStringLiteral("/P1/2024/a.jpg");
  yaz(icerdeki, "x");
  QTemporaryDir disari;
  yaz(disari.filePath(QStringLiteral("b.jpg")), "y");
  const QJsonObject p1{
      {QStringLiteral("surum"), 1},
      {QStringLiteral("es"), QJsonObject{{QStringLiteral("cihazId"), QStringLiteral("P1")},
                                         {QStringLiteral("ad"), QStringLiteral("Eski PC")}}},
      {QStringLiteral("kayitlar"),
       QJsonArray{
           QJsonObject{{"id", "bekleyen"}, {"yon", "gelen"}, {"durum", "bekliyor"}, {"zaman", 1'700'000'000'000.0}},
           QJsonObject{{"id", "durumsuz"}, {"yon", "gelen"}},
           QJsonObject{{"id", "var"}, {"yon", "gelen"}, {"durum", "silindi"}},
           QJsonObject{{"id", "ssh"}, {"yon", "giden"}, {"durum", "ulasti"}, {"yol", "/etc/passwd"}},
           QJsonObject{{"id", "icerde"}, {"yon", "gelen"}, {"durum", "indirildi"}, {"yol", icerdeki}},
           QJsonObject{{"id", "disarda"},
                       {"yon", "gelen"},
                       {"durum", "indirildi"},
                       {"yol", disari.filePath(QStringLiteral("b.jpg"))}},
           QJsonObject{{"id", ""}},
       }}};
  yaz(k + QStringLiteral("/P1/.iletisim.json"), QJsonDocument(p1).toJson());
  yaz(k + QStringLiteral("/P2/.iletisim.json"), "{");
  yaz(k + QStringLiteral("/P3/.iletisim.json"),
      R"({"surum":1,"es":{"cihazId":"","ad":"Hayalet"},"kayitlar":[{"id":"hayalet","durum":"indirildi"}]})");
  yaz(k + QStringLiteral("/P4/.iletisim.json"), "{");
  QFile(k + QStringLiteral("/P4/.iletisim.json")).resize(IletisimServisi::kSohbetDosyasiSiniri + 1);
  a.kayit(QStringLiteral("var"), QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  // Items an older version received from P1, one deleted, and one of this device's own.
  const QDateTime gun(QDate(2023, 9, 7), QTime(10, 0));
  for (const auto &[uuid, kaynak, silindi] :
       {std::tuple{"u1", "P1", false}, std::tuple{"u2", "P1", true}, std::tuple{"u3", "", false}}) {
    auto o =
        OgelerCompanion::insert(QString::fromLatin1(uuid), k + QStringLiteral("/eski"),
                                QString::fromLatin1(uuid) + QStringLiteral(".jpg"), QStringLiteral("resim"), gun, gun);
    o.kaynakCihazId = QString::fromLatin1(kaynak);
    o.silindi = silindi;
    o.boyut = 42;
    test::tamamla(a.db.ogeler().ogeKaydet(o));
  }
  baslat(a);
  ASSERT_TRUE(test::bekleKadar(
      [&] { return a.tercihler.mantiksal(QStringLiteral("iletisim_eski_aktarildi")).value_or(false); }));
  const auto eski = a.oku(QStringLiteral("eski_u1"));
  ASSERT_TRUE(eski);
  EXPECT_EQ((QStringList{eski->esCihazId, eski->yon, eski->durum, eski->grupId, eski->yerelYol}),
            (QStringList{QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("indirildi"),
                         QStringLiteral("eski_P1_2023-09-07"), k + QStringLiteral("/eski/u1.jpg")}));
  EXPECT_EQ(eski->boyut, 42);
  EXPECT_FALSE(a.oku(QStringLiteral("eski_u2")));
  EXPECT_FALSE(a.oku(QStringLiteral("eski_u3")));

  EXPECT_EQ(a.durum(QStringLiteral("bekleyen")), u"suresi_doldu");
  EXPECT_EQ(a.oku(QStringLiteral("bekleyen"))->zaman.toMSecsSinceEpoch(), 1'700'000'000'000);
  EXPECT_EQ(a.durum(QStringLiteral("durumsuz")), u"indirildi");
  EXPECT_EQ(a.durum(QStringLiteral("var")), u"bekliyor");
  EXPECT_EQ(a.oku(QStringLiteral("ssh"))->yerelYol, QString());
  EXPECT_EQ(a.oku(QStringLiteral("icerde"))->yerelYol, icerdeki);
  EXPECT_EQ(a.oku(QStringLiteral("disarda"))->yerelYol, QString());
  EXPECT_EQ(a.oku(QStringLiteral("ssh"))->esCihazId, u"P1");
  EXPECT_FALSE(a.oku(QStringLiteral("hayalet")));
  const auto kaynak = test::tamamla(a.db.klasorler().kaynakCihazGetir(QStringLiteral("P1")));
  ASSERT_TRUE(kaynak);
  EXPECT_EQ(kaynak->ad, u"Eski PC");
  EXPECT_FALSE(test::tamamla(a.db.klasorler().kaynakCihazGetir(QString())));
  // The damaged file is kept aside, the oversized one left as it is.
  const QStringList p2 = QDir(k + QStringLiteral("/P2")).entryList(QDir::Files | QDir::Hidden);
  ASSERT_EQ(p2.size(), 1);
  EXPECT_TRUE(p2[0].startsWith(u".iletisim.json.bozuk-")) << p2[0].toStdString();
  EXPECT_EQ(QFileInfo(k + QStringLiteral("/P4/.iletisim.json")).size(), IletisimServisi::kSohbetDosyasiSiniri + 1);
  EXPECT_TRUE(a.tercihler.mantiksal(QStringLiteral("iletisim_geri_yuklendi")).value_or(false));
}

} // namespace

namespace {

// Received files move into the gallery folders once, never over a file, only from
// under the root; the targets become watched folders unless one already holds them.
TEST_F(SohbetDosyasi, GaleriyeTasi) {
  const QString ev = a.klasor.path();
  test::tamamla(a.tercihler.metinYaz(QStringLiteral("hedef_ana_foto"), ev + QStringLiteral("/Resimler")));
  test::tamamla(a.tercihler.metinYaz(QStringLiteral("hedef_dokuman"), ev + QStringLiteral("/X/Belgeler")));
  test::tamamla(a.tercihler.metinYaz(QStringLiteral("hedef_ses"), ev + QStringLiteral("/X/Belgeler/Ses")));
  test::tamamla(a.db.klasorler().klasorEkle(KlasorlerCompanion::insert(ev + QStringLiteral("/X/Bel"))));
  test::tamamla(
      a.db.klasorler().kaynakCihazKaydet(QStringLiteral("PC"), QStringLiteral("P"), QStringLiteral("ali"), QString()));
  baslat(a);
  const QDateTime zaman(QDate(2024, 3, 5), QTime(12, 0));
  QTemporaryDir disari;
  auto gelenDosya = [&](const QString &id, const QString &yol) {
    yaz(yol, id.toUtf8());
    auto c = IletisimKayitlariCompanion::insert(id, QStringLiteral("P"), QStringLiteral("gelen"), QStringLiteral("g"),
                                                QStringLiteral("oge"), QStringLiteral("indirildi"), zaman, zaman);
    c.yerelYol = yol;
    test::tamamla(a.db.iletisim().iletisimKaydet(c));
  };
  const QString k = kok(a);
  gelenDosya(QStringLiteral("f1"), k + QStringLiteral("/PC/2024/03-Mart/05-Salı/a.jpg"));
  gelenDosya(QStringLiteral("f2"), k + QStringLiteral("/PC/2024/03-Mart/05-Salı/a (1).jpg"));
  gelenDosya(QStringLiteral("d1"), k + QStringLiteral("/PC/2024/03-Mart/05-Salı/b.pdf"));
  gelenDosya(QStringLiteral("s1"), k + QStringLiteral("/PC/2024/03-Mart/05-Salı/c.mp3"));
  gelenDosya(QStringLiteral("dis"), disari.filePath(QStringLiteral("d.jpg")));
  // The second a.jpg arrives under the first one's name, so the taken name gets " (1)".
  QFile::rename(k + QStringLiteral("/PC/2024/03-Mart/05-Salı/a (1).jpg"), k + QStringLiteral("/PC/2024/03-Mart/a.jpg"));
  IletisimKayitlariCompanion yeniYol;
  yeniYol.yerelYol = k + QStringLiteral("/PC/2024/03-Mart/a.jpg");
  test::tamamla(a.db.iletisim().iletisimGuncelle({QStringLiteral("f2")}, yeniYol));

  EXPECT_EQ(test::tamamla(a.servis.galeriyeTasi({QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("dis")})),
            2);
  const QString gun = ev + QString::fromUtf8("/Resimler/KAVILO/2024/03-Mart/05-Salı/");
  EXPECT_EQ(a.oku(QStringLiteral("f1"))->tasinanYol, gun + QStringLiteral("(ali-PC gelen) a.jpg"));
  EXPECT_EQ(a.oku(QStringLiteral("f2"))->tasinanYol, gun + QStringLiteral("(ali-PC gelen) a (1).jpg"));
  EXPECT_TRUE(QFile::exists(gun + QStringLiteral("(ali-PC gelen) a (1).jpg")));
  EXPECT_FALSE(QFile::exists(k + QStringLiteral("/PC/2024/03-Mart/05-Salı/a.jpg")));
  EXPECT_TRUE(QFile::exists(disari.filePath(QStringLiteral("d.jpg"))));
  EXPECT_EQ(a.oku(QStringLiteral("dis"))->tasinanYol, QString());
  // Again: nothing.
  EXPECT_EQ(test::tamamla(a.servis.galeriyeTasi({QStringLiteral("f1"), QStringLiteral("f2")})), 0);
  // "/X/Bel" does not hold "/X/Belgeler"; "/X/Belgeler" holds "/X/Belgeler/Ses".
  EXPECT_EQ(test::tamamla(a.servis.galeriyeTasi({QStringLiteral("d1"), QStringLiteral("s1")})), 2);
  QStringList izlenen;
  for (const Klasor &kl : test::tamamla(a.db.klasorler().aktifKlasorler()))
    izlenen << QDir(ev).relativeFilePath(kl.yol) + u':' + kl.tur;
  izlenen.sort();
  EXPECT_EQ(izlenen, (QStringList{QStringLiteral("Resimler/KAVILO:medya"), QStringLiteral("X/Bel:medya"),
                                  QStringLiteral("X/Belgeler:dokuman")}))
      << izlenen.join(u", ").toStdString();
}

} // namespace
