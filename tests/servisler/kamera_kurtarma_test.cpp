// Captures that survive a crash: staging (private files, one entry each, twenty within a
// turn), the pending list's bad forms, the start-up recovery that removes only what it
// saved and gives up after three starts, and a program killed after staging whose
// captures the next start saves.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/kamera_kurtarma.h"
#include "servisler/kamera_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>

using namespace kavilo;

namespace {

// A real database, indexer and preference store in a temporary home (`ev` may be left
// out by a child program that runs in its parent's).
struct KurtarmaOrtami {
  std::optional<test::GeciciEv> ev;
  QString kok;
  std::unique_ptr<TercihDeposu> depo;
  std::unique_ptr<AyarlarServisi> ayar;
  std::unique_ptr<Veritabani> vt;
  std::unique_ptr<IndeksleyiciServisi> ind;
  Veritabani *eskiDb = db;
  IndeksleyiciServisi *eskiInd = indeksleyici;
  AyarlarServisi *eskiAyar = ayarlar;
  QTemporaryDir kaynaklar;

  explicit KurtarmaOrtami(bool yeniEv = true) {
    if (yeniEv)
      ev.emplace();
    kok = qEnvironmentVariable("HOME");
    ac();
  }
  void ac() {
    depo = std::make_unique<TercihDeposu>(kok + "/tercihler.json");
    ayar = std::make_unique<AyarlarServisi>(*depo);
    vt = std::make_unique<Veritabani>(kok + "/kavilo.sqlite");
    ind = std::make_unique<IndeksleyiciServisi>(*vt, *depo, nullptr);
    db = vt.get();
    indeksleyici = ind.get();
    ayarlar = ayar.get();
    KameraKurtarma::depoAyarla(depo.get());
  }
  ~KurtarmaOrtami() {
    KameraKurtarma::depoAyarla(nullptr);
    db = eskiDb;
    indeksleyici = eskiInd;
    ayarlar = eskiAyar;
  }
  // A delivered photo, as the camera leaves it.
  QString teslim(const QString &ad) {
    const QString yol = kaynaklar.path() + u'/' + ad;
    QImage r(8, 8, QImage::Format_RGB32);
    r.fill(Qt::blue);
    r.save(yol, "JPEG");
    return yol;
  }
  QString sahnele(const QString &ad, const QString &tur = QStringLiteral("resim")) {
    return test::tamamla(KameraKurtarma::sahnele(teslim(ad), tur)).value_or(QString());
  }
  QJsonArray liste() const {
    return QJsonDocument::fromJson(depo->metin(QStringLiteral("kamera_bekleyen")).value_or(QString()).toUtf8()).array();
  }
  QString kamera() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/KAVILO Kamera";
  }
  QStringList kaydedilenler() const { return QDir(kamera()).entryList(QDir::Files, QDir::Name); }
};

mode_t _kip(const QString &yol) {
  struct stat st {};
  ::stat(QFile::encodeName(yol).constData(), &st);
  return st.st_mode & 0777;
}

} // namespace

TEST(KameraKurtarma, SahnelemeOzelDosyaVeTekKayit) {
  KurtarmaOrtami o;
  SahteSaat s;
  SaatKapsami k{s};
  const QString teslim = o.teslim("a.jpg");
  const std::optional<QString> yol = test::tamamla(KameraKurtarma::sahnele(teslim, "resim"));
  ASSERT_TRUE(yol);
  EXPECT_EQ(QFileInfo(*yol).absolutePath(), KameraKurtarma::bekleyenKlasoru());
  EXPECT_EQ(QFileInfo(*yol).fileName(), QString::number(s.simdiMs() * 1000) + ".jpg");
  EXPECT_EQ(_kip(*yol), 0600u);
  EXPECT_EQ(_kip(KameraKurtarma::bekleyenKlasoru()), 0700u);
  EXPECT_FALSE(QFile::exists(teslim)); // the delivered file is moved, not kept
  EXPECT_EQ(o.liste(), (QJsonArray{QJsonObject{{"yol", *yol}, {"tur", "resim"}}}));
  // a path already listed changes nothing; an empty removal reads and writes nothing
  const QString once = *o.depo->metin("kamera_bekleyen");
  EXPECT_TRUE(test::tamamla(KameraKurtarma::ekle(*yol, "video")));
  EXPECT_TRUE(test::tamamla(KameraKurtarma::cikar({})));
  EXPECT_EQ(*o.depo->metin("kamera_bekleyen"), once);
  // a path outside the staging folder is never listed
  EXPECT_FALSE(test::tamamla(KameraKurtarma::ekle(o.teslim("dis.jpg"), "resim")));
  EXPECT_FALSE(test::tamamla(KameraKurtarma::ekle(KameraKurtarma::bekleyenKlasoru() + "/../x.jpg", "resim")));
  EXPECT_EQ(o.liste().size(), 1);

  // twenty captures in one millisecond, none awaited before the next: twenty entries
  std::vector<QCoro::Task<std::optional<QString>>> gorevler;
  for (int i = 0; i < 20; ++i)
    gorevler.push_back(KameraKurtarma::sahnele(o.teslim(QStringLiteral("c%1.jpg").arg(i)), "resim"));
  QSet<QString> yollar;
  for (auto &g : gorevler)
    yollar.insert(test::tamamla(std::move(g)).value_or(QString()));
  EXPECT_EQ(yollar.size(), 20);
  EXPECT_FALSE(yollar.contains(QString()));
  EXPECT_EQ(o.liste().size(), 21);
  EXPECT_EQ(KameraKurtarma::bekleyenler().size(), 21u);
  // the list as written reaches the file
  TercihDeposu yeniden(o.depo->dosyaYolu());
  EXPECT_EQ(QJsonDocument::fromJson(yeniden.metin("kamera_bekleyen")->toUtf8()).array().size(), 21);

  // the list is written while the file is placed: a delivery that cannot be placed (a
  // link, a missing file) leaves no entry and no staged file, and a link stays
  const QString bag = o.kaynaklar.path() + "/bag.jpg";
  ASSERT_TRUE(QFile::link(o.teslim("hedef.jpg"), bag));
  const QStringList onceki = QDir(KameraKurtarma::bekleyenKlasoru()).entryList(QDir::Files | QDir::Hidden);
  for (const QString &teslimYolu : {bag, o.kaynaklar.path() + "/yok.jpg"}) {
    QString neden;
    EXPECT_FALSE(test::tamamla(KameraKurtarma::sahnele(teslimYolu, "resim", &neden))) << teslimYolu.toStdString();
    EXPECT_FALSE(neden.isEmpty());
  }
  EXPECT_TRUE(QFileInfo(bag).isSymLink());
  EXPECT_EQ(o.liste().size(), 21);
  EXPECT_EQ(QDir(KameraKurtarma::bekleyenKlasoru()).entryList(QDir::Files | QDir::Hidden), onceki);
}

TEST(KameraKurtarma, BozukBekleyenListeleri) {
  KurtarmaOrtami o;
  const QString icerde = o.sahnele("a.jpg");
  ASSERT_FALSE(icerde.isEmpty());
  const QString disarida = o.teslim("dis.jpg");
  QJsonArray cok;
  for (int i = 0; i < 10000; ++i)
    cok.append(QJsonObject{{"yol", icerde}, {"tur", "resim"}});
  struct Durum {
    const char *ad;
    QString metin;
    std::size_t bekleyen;
  } durumlar[] = {
      {"çöp", "{[nope", 0},
      {"nesne", R"({"yol":"x"})", 0},
      {"boş", "", 0},
      {"sayı tür", QString(R"([{"yol":"%1","tur":5}])").arg(icerde), 0},
      {"sayı yol", R"([{"yol":7,"tur":"resim"}])", 0},
      {"tür yok", QString(R"([{"yol":"%1"},1,"x",null])").arg(icerde), 1},
      {"klasör dışı", QString(R"([{"yol":"%1","tur":"resim"}])").arg(disarida), 0},
      {"dosyası yok", QString(R"([{"yol":"%1/yok.jpg","tur":"resim"}])").arg(KameraKurtarma::bekleyenKlasoru()), 0},
      {"on bin", QString::fromUtf8(QJsonDocument(cok).toJson(QJsonDocument::Compact)),
       std::size_t(KameraKurtarma::kEnFazlaKayit)},
  };
  for (const Durum &d : durumlar) {
    test::tamamla(o.depo->metinYaz("kamera_bekleyen", d.metin));
    const std::vector<KameraCekim> l = KameraKurtarma::bekleyenler();
    EXPECT_EQ(l.size(), d.bekleyen) << d.ad;
    for (const KameraCekim &c : l)
      EXPECT_EQ(c, (KameraCekim{icerde, "resim"})) << d.ad;
  }
  // recovery of a list with nothing usable removes the key and touches no file outside
  for (const Durum &d : durumlar) {
    if (d.bekleyen > 0)
      continue;
    test::tamamla(o.depo->metinYaz("kamera_bekleyen", d.metin));
    test::tamamla(KameraKurtarma::baslangictaKurtar());
    EXPECT_FALSE(o.depo->iceriyor("kamera_bekleyen")) << d.ad;
  }
  EXPECT_TRUE(QFile::exists(disarida));
  EXPECT_TRUE(QFile::exists(icerde));
}

TEST(KameraKurtarma, BaslangictaYalnizKaydedilenlerSilinir) {
  KurtarmaOrtami o;
  SahteSaat s{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).toMSecsSinceEpoch()};
  SaatKapsami k{s};
  const QString a = o.sahnele("a.jpg");
  s.ilerlet(1);
  const QString b = o.sahnele("b.jpg");
  // the camera folder cannot be made (a file holds its name): nothing is lost, and each
  // start counts one more try, three at most
  QDir().mkpath(QFileInfo(o.kamera()).absolutePath());
  {
    QFile engel(o.kamera());
    ASSERT_TRUE(engel.open(QIODevice::WriteOnly));
  }
  for (int deneme = 1; deneme <= 4; ++deneme) {
    test::tamamla(KameraKurtarma::baslangictaKurtar());
    const QJsonArray l = o.liste();
    ASSERT_EQ(l.size(), 2) << deneme;
    EXPECT_EQ(l[0].toObject()["yol"].toString(), a);
    EXPECT_EQ(l[0].toObject()["deneme"].toInt(), std::min(deneme, 3)) << deneme;
    EXPECT_TRUE(QFile::exists(a) && QFile::exists(b));
  }
  // the folder can be made again, but the tries are used up: left as they are
  QFile::remove(o.kamera());
  test::tamamla(KameraKurtarma::baslangictaKurtar());
  EXPECT_EQ(o.liste().size(), 2);
  EXPECT_TRUE(o.kaydedilenler().isEmpty());

  // a fresh list: both saved, their staged files and the key go
  test::tamamla(KameraKurtarma::temizleHepsi());
  const QString c = o.sahnele("c.jpg");
  s.ilerlet(1);
  const QString d = o.sahnele("d.jpg");
  test::tamamla(KameraKurtarma::baslangictaKurtar());
  EXPECT_EQ(o.kaydedilenler(), (QStringList{"KAVILO_20240305_140709_0.jpg", "KAVILO_20240305_140709_1.jpg"}));
  EXPECT_FALSE(QFile::exists(c) || QFile::exists(d));
  EXPECT_FALSE(o.depo->iceriyor("kamera_bekleyen"));
  EXPECT_TRUE(QFile::exists(a)); // the used-up ones were removed by temizleHepsi only from the list

  // an inactive folder row: copied, but not indexed, so the staged file stays listed
  auto pasif = KlasorlerCompanion::insert(o.kamera());
  pasif.aktif = false;
  test::tamamla(o.vt->klasorler().klasorEkle(pasif));
  const QString e = o.sahnele("e.jpg");
  test::tamamla(KameraKurtarma::baslangictaKurtar());
  EXPECT_TRUE(QFile::exists(e));
  ASSERT_EQ(o.liste().size(), 1);
  EXPECT_EQ(o.liste()[0].toObject()["deneme"].toInt(), 1);
}

// The child of the next test: stages two captures in its parent's home, says so, then
// waits to be killed.
TEST(KameraKurtarmaCocuk, SahneleVeBekle) {
  if (qEnvironmentVariable("KAVILO_KURTARMA_COCUGU") != u"1")
    GTEST_SKIP() << "only as the child of KameraKurtarma.OldurulenProgramdanSonra";
  KurtarmaOrtami o(false);
  for (const char *ad : {"x.jpg", "y.jpg"}) {
    if (o.sahnele(ad).isEmpty())
      return;
    std::cout << "sahnelendi" << std::endl;
  }
  (void)test::bekleKadar([] { return false; }, 120000);
}

TEST(KameraKurtarma, OldurulenProgramdanSonra) {
  test::GeciciEv ev;
  QProcess cocuk;
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert("KAVILO_KURTARMA_COCUGU", "1");
  cocuk.setProcessEnvironment(ortam);
  cocuk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  cocuk.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KameraKurtarmaCocuk.SahneleVeBekle"});
  ASSERT_TRUE(cocuk.waitForStarted(10000));
  QByteArray cikti;
  ASSERT_TRUE(test::bekleKadar(
      [&] {
        cikti += cocuk.readAllStandardOutput();
        return cikti.count("sahnelendi") == 2;
      },
      60000))
      << cikti.toStdString();
  cocuk.kill(); // SIGKILL: nothing of the child's runs any more
  ASSERT_TRUE(cocuk.waitForFinished(10000));

  KurtarmaOrtami o(false);
  const std::vector<KameraCekim> bekleyen = KameraKurtarma::bekleyenler();
  ASSERT_EQ(bekleyen.size(), 2u);
  test::tamamla(KameraKurtarma::baslangictaKurtar());
  EXPECT_EQ(o.kaydedilenler().size(), 2);
  for (const KameraCekim &c : bekleyen)
    EXPECT_FALSE(QFile::exists(c.yol));
  EXPECT_FALSE(o.depo->iceriyor("kamera_bekleyen"));
  o.vt.reset(); // the rows as another reader sees them
  QProcess sorgu;
  sorgu.start("sqlite3", {o.kok + "/kavilo.sqlite", "SELECT dosya_adi FROM ogeler ORDER BY dosya_adi"});
  ASSERT_TRUE(sorgu.waitForFinished(20000));
  EXPECT_EQ(QString::fromUtf8(sorgu.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size(), 2);
}
