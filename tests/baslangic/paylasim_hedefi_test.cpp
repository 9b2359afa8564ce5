// The share import driven by an activation of the test's own making (Linux has no share
// target): copies into one fresh folder, order, names, failures, the report.

#include "destek/test_ortami.h"

#include "platform/paylasim_hedefi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace kavilo;

namespace {

// Runs the share import against fakes and checks what lands on disk and what is reported back. A
// test builds a DenemeHedefi and hands it to paylasilanDosyalariTopla, which asks it for an
// activation; that DenemePaylasimi then serves the items, copies real files and takes the
// completion report. Both fakes write what happened into one Kayit, which they hold by reference,
// so it must outlive them. The fixture points TMPDIR at a directory of its own before each test,
// so the import's folders can be counted there.
struct Kayit {
  std::atomic<int> etkinlestirmeSorusu{0};
  std::atomic<bool> bildirildi{false};
  // Compared by address with the test's own thread, not dereferenced.
  QThread *isciIpligi = nullptr;
};

class DenemePaylasimi final : public PaylasimEtkinlestirmesi {
public:
  DenemePaylasimi(Kayit &k, QList<Oge> ogeler, bool depolama, bool listeHatasi)
      : k_(k), ogeler_(std::move(ogeler)), depolama_(depolama), listeHatasi_(listeHatasi) {}
  bool depolamaOgeleriVar() override { return depolama_; }
  QList<Oge> ogeler() override {
    // Stands for a share whose list can't be read; depolamaOgeleriVar still answers normally, so
    // the failure comes at this step.
    if (listeHatasi_)
      throw std::runtime_error("liste okunamadı");
    return ogeler_;
  }
  QString kopyala(const Oge &oge, const QString &klasor, const QString &ad) override {
    const QString hedef = QDir(klasor).filePath(ad);
    // QFile::copy returns false for a missing source and also for an existing target, which it
    // does not overwrite. A vanished file therefore throws here, and so would a repeated name
    // passed in unchanged.
    if (!QFile::copy(oge.yol, hedef))
      throw std::runtime_error("kopyalanamadı");
    return hedef;
  }
  void tamamlandiBildir() override { k_.bildirildi = true; }

private:
  Kayit &k_;
  QList<Oge> ogeler_;
  bool depolama_;
  bool listeHatasi_;
};

class DenemeHedefi final : public PaylasimHedefi {
public:
  DenemeHedefi(Kayit &k, bool paketli, bool etkin, QList<PaylasimEtkinlestirmesi::Oge> ogeler = {},
               bool depolama = true, bool listeHatasi = false)
      : k_(k), paketli_(paketli), etkin_(etkin), ogeler_(std::move(ogeler)), depolama_(depolama),
        listeHatasi_(listeHatasi) {}
  bool paketliMi() override { return paketli_; }
  std::unique_ptr<PaylasimEtkinlestirmesi> etkinlestirme() override {
    // Counted before the null return, so a start without a share still shows as one question.
    ++k_.etkinlestirmeSorusu;
    k_.isciIpligi = QThread::currentThread();
    if (!etkin_)
      return nullptr;
    return std::make_unique<DenemePaylasimi>(k_, ogeler_, depolama_, listeHatasi_);
  }

private:
  Kayit &k_;
  bool paketli_, etkin_;
  QList<PaylasimEtkinlestirmesi::Oge> ogeler_;
  bool depolama_, listeHatasi_;
};

class PaylasimHedefiTesti : public ::testing::Test {
protected:
  void SetUp() override {
    eskiTmp_ = qgetenv("TMPDIR");
    // Qt takes its temporary path from TMPDIR on Unix, so this has to be set before the import
    // runs.
    qputenv("TMPDIR", gecici_.path().toUtf8());
    QDir(kaynak_.path()).mkpath("bir");
    QDir(kaynak_.path()).mkpath("iki");
    // Same name, different content: the bytes "1" and "2" later tell which source became which
    // copy.
    yaz("bir/foto.jpg", "1");
    yaz("iki/foto.jpg", "2");
    yaz("bir/not.txt", "3");
    QDir(kaynak_.path()).mkpath("klasor");
  }
  void TearDown() override { qputenv("TMPDIR", eskiTmp_); }
  void yaz(const QString &goreli, const QByteArray &icerik) {
    QFile f(QDir(kaynak_.path()).filePath(goreli));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(icerik);
  }
  // The path is not checked for existence, which lets a test describe a file that is gone, such as
  // "bir/kayip.png".
  PaylasimEtkinlestirmesi::Oge dosya(const QString &goreli) {
    return {true, QFileInfo(goreli).fileName(), QDir(kaynak_.path()).filePath(goreli)};
  }
  // A missing kavilo_paylasim folder gives an empty list too, so an empty result means no import
  // folder was made.
  QStringList aktarmaKlasorleri() const {
    return QDir(QDir(gecici_.path()).filePath("kavilo_paylasim")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }
  static QByteArray oku(const QString &yol) {
    QFile f(yol);
    // The marker keeps an unreadable file apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
  }

  QTemporaryDir gecici_, kaynak_;
  QByteArray eskiTmp_;
  Kayit kayit_;
};

TEST_F(PaylasimHedefiTesti, DosyalarYeniKlasoreSirayla) {
  // Six items go in and four paths are expected: the directory and the missing file drop out, and
  // the rest keep their order.
  DenemeHedefi hedef(kayit_, true, true,
                     {dosya("bir/foto.jpg"),
                      {false, "klasor", QDir(kaynak_.path()).filePath("klasor")},
                      dosya("iki/foto.jpg"),
                      dosya("bir/kayip.png"),
                      dosya("bir/not.txt"),
                      {true, "../../kacak.txt", QDir(kaynak_.path()).filePath("bir/not.txt")}});
  const QStringList yollar = paylasilanDosyalariTopla(hedef);

  const QStringList klasorler = aktarmaKlasorleri();
  ASSERT_EQ(klasorler.size(), 1);
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                  .match(klasorler[0])
                  .hasMatch())
      << klasorler[0].toStdString();
  const QDir klasor(QDir(gecici_.path()).filePath("kavilo_paylasim/" + klasorler[0]));
  // The folder is skipped, the vanished file is left out, the second "foto.jpg" gets a
  // unique name, a name reaching outside stays inside.
  ASSERT_EQ(yollar, QStringList({klasor.filePath("foto.jpg"), klasor.filePath("foto (2).jpg"),
                                 klasor.filePath("not.txt"), klasor.filePath("kacak.txt")}));
  EXPECT_EQ(oku(yollar[0]), "1");
  EXPECT_EQ(oku(yollar[1]), "2");
  EXPECT_EQ(oku(yollar[2]), "3");
  EXPECT_TRUE(kayit_.bildirildi);
  // The activation must be asked for on a worker thread, not on the caller's.
  EXPECT_NE(kayit_.isciIpligi, QThread::currentThread());
  EXPECT_TRUE(QFileInfo::exists(QDir(kaynak_.path()).filePath("bir/foto.jpg"))); // sources stay

  // A second share makes a folder of its own beside the first.
  Kayit ikinci;
  DenemeHedefi tekrar(ikinci, true, true, {dosya("bir/foto.jpg")});
  const QStringList ikinciYollar = paylasilanDosyalariTopla(tekrar);
  ASSERT_EQ(ikinciYollar.size(), 1);
  EXPECT_TRUE(ikinciYollar[0].endsWith("/foto.jpg"));
  EXPECT_EQ(aktarmaKlasorleri().size(), 2);
}

TEST_F(PaylasimHedefiTesti, PaketsizVeyaPaylasimsizBaslangicHicbirSeyYapmaz) {
  // An activation and a file are on offer here, so the unpackaged answer alone has to stop the
  // import.
  DenemeHedefi paketsiz(kayit_, false, true, {dosya("bir/foto.jpg")});
  EXPECT_TRUE(paylasilanDosyalariTopla(paketsiz).isEmpty());
  EXPECT_EQ(kayit_.etkinlestirmeSorusu, 0); // no thread, no question

  DenemeHedefi normal(kayit_, true, false);
  EXPECT_TRUE(paylasilanDosyalariTopla(normal).isEmpty());
  // The counter is shared with the unpackaged target above, which left it at 0.
  EXPECT_EQ(kayit_.etkinlestirmeSorusu, 1);
  EXPECT_FALSE(kayit_.bildirildi);
  EXPECT_TRUE(aktarmaKlasorleri().isEmpty());

  std::unique_ptr<PaylasimHedefi> linux = platformPaylasimHedefi();
  EXPECT_FALSE(linux->paketliMi());
  EXPECT_TRUE(paylasilanDosyalariTopla(*linux).isEmpty());
}

TEST_F(PaylasimHedefiTesti, DosyasizPaylasimBildirilirKlasorYapilmaz) {
  // An activation without storage items, a shared link for instance, is still reported as
  // completed.
  DenemeHedefi baglanti(kayit_, true, true, {}, false);
  EXPECT_TRUE(paylasilanDosyalariTopla(baglanti).isEmpty());
  EXPECT_TRUE(kayit_.bildirildi);
  EXPECT_TRUE(aktarmaKlasorleri().isEmpty());
}

TEST_F(PaylasimHedefiTesti, PaylasimOkunamazsaBildirilmez) {
  DenemeHedefi bozuk(kayit_, true, true, {dosya("bir/foto.jpg")}, true, true);
  EXPECT_TRUE(paylasilanDosyalariTopla(bozuk).isEmpty());
  // Unlike a share without files, one whose list throws stays unreported.
  EXPECT_FALSE(kayit_.bildirildi);
}

TEST_F(PaylasimHedefiTesti, KlasorYapilamazsaYineBildirilir) {
  QFile engel(QDir(gecici_.path()).filePath("kavilo_paylasim"));
  ASSERT_TRUE(engel.open(QIODevice::WriteOnly)); // a file where the folder should be
  engel.close();
  DenemeHedefi hedef(kayit_, true, true, {dosya("bir/foto.jpg")});
  EXPECT_TRUE(paylasilanDosyalariTopla(hedef).isEmpty());
  EXPECT_TRUE(kayit_.bildirildi);
}

TEST(PaylasimAdi, BenzersizAdSayiAlir) {
  QTemporaryDir d;
  EXPECT_EQ(benzersizAd(d.path(), "a.jpg"), "a.jpg");
  // The temporary QFile closes at the end of the statement and leaves an empty file that occupies
  // the name.
  QFile(QDir(d.path()).filePath("a.jpg")).open(QIODevice::WriteOnly);
  QFile(QDir(d.path()).filePath("a (2).jpg")).open(QIODevice::WriteOnly);
  QFile(QDir(d.path()).filePath("README")).open(QIODevice::WriteOnly);
  // "a.jpg" and "a (2).jpg" are taken, so 3 is the first free number; it goes before the
  // extension, or at the end when there is none, as with README.
  EXPECT_EQ(benzersizAd(d.path(), "a.jpg"), "a (3).jpg");
  EXPECT_EQ(benzersizAd(d.path(), "README"), "README (2)");
  // Nothing in the folder has this name, so it comes back unchanged.
  EXPECT_EQ(benzersizAd(d.path(), ".gizli"), ".gizli");
}

} // namespace
