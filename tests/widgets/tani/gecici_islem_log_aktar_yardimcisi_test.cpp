// Handing the operation log's report on: the export file (its name, rights and place,
// replaced in place within one second), the messages of each outcome and the clipboard.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/tani/gecici_islem_log_aktar_yardimcisi.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kavilo;
using Yardimci = GeciciIslemLogAktarYardimcisi;

namespace {

// Runs the export and clipboard calls against one recorded log and judges them by the files,
// messages and clipboard text they leave. Each test builds its own fixture, which swaps in a fixed
// clock and a folder opener that only notes the path, then waits for each call through
// test::tamamla before checking. Log and opener are reached through static calls, so the fixture
// resets the log at both ends. Member order matters: kapsam is built from sahte, so sahte has to
// come first.
struct AktarmaOrtami {
  test::GeciciEv ev;
  SahteSaat sahte{QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3)).toMSecsSinceEpoch()};
  SaatKapsami kapsam{sahte};
  QWidget baglam;
  QStringList acilan;
  AktarmaOrtami() {
    test::tamamla(GeciciIslemLogServisi::baslat());
    GeciciIslemLogServisi::testIcinSifirla();
    GeciciIslemLogServisi::testIcinKareIzleme(false);
    GeciciIslemLogServisi::goruntuOnbellegiOkuyucusuAyarla([] { return std::nullopt; });
    Yardimci::klasorAciciAyarla([this](const QString &k) { acilan << k; });
    baglam.resize(600, 400);
    baglam.show();
  }
  ~AktarmaOrtami() {
    // The opener set in the constructor captures this; left installed, it would write to acilan
    // after the fixture is gone.
    Yardimci::klasorAciciAyarla(nullptr);
    GeciciIslemLogServisi::testIcinSifirla();
  }
  QString kisaMesaj() {
    // With no message showing, the result is an empty string, so a comparison fails instead of
    // dereferencing null.
    KisaBildirim *b = KisaBildirim::gorunen(&baglam);
    return b ? b->text() : QString();
  }
  EylemliBildirim *kalici() { return baglam.findChild<EylemliBildirim *>(); }
};

QByteArray oku(const QString &yol) {
  QFile f(yol);
  // A file that can't be opened reads as empty, so the contains checks fail on a missing export
  // too.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(IslemLogAktarma, BosRaporYazilmaz) {
  AktarmaOrtami o;
  test::tamamla(Yardimci::disaAktar(&o.baglam));
  EXPECT_EQ(o.kisaMesaj(), "Dışa aktarılacak kayıt yok — önce kaydı başlatın");
  // Checks the folder, not just a file: a refused export must not even create it.
  EXPECT_FALSE(QFileInfo::exists(Yardimci::klasor()));
  test::tamamla(Yardimci::panoyaKopyala(&o.baglam));
  EXPECT_EQ(o.kisaMesaj(), "Kopyalanacak kayıt yok");
  // A search that matches nothing is the same.
  GeciciIslemLogServisi::kaydiBaslat();
  GeciciIslemLogServisi::kaydet("t", "bir satır", IslemLogSeviye::bilgi);
  test::tamamla(Yardimci::disaAktar(&o.baglam, "eşleşmeyen"));
  EXPECT_EQ(o.kisaMesaj(), "Dışa aktarılacak kayıt yok — önce kaydı başlatın");
  EXPECT_FALSE(QFileInfo::exists(Yardimci::klasor()));
}

TEST(IslemLogAktarma, DosyaYerindeDegisirVeKlasorAcilir) {
  AktarmaOrtami o;
  GeciciIslemLogServisi::kaydiBaslat();
  GeciciIslemLogServisi::kaydet("t", "ilk", IslemLogSeviye::bilgi);
  test::tamamla(Yardimci::disaAktar(&o.baglam));
  // The stamp is the fake clock's local time: 7 March 2025, 09:05:03 gives 20250307_090503.
  const QString yol = Yardimci::klasor() + "/kavilo_islem_log_20250307_090503.md";
  ASSERT_NE(o.kalici(), nullptr);
  EXPECT_EQ(o.kalici()->metin(), "Kaydedildi: " + yol);
  EXPECT_EQ(Yardimci::klasor(), klasorler::destek() + "/tani_loglari");
  EXPECT_TRUE(oku(yol).contains("bilgi/t ilk\n"));
  // Qt keeps group rights in 0x0070 and others' in 0x0007. A 0600 file gives 0 here, while 0644
  // would leave 0x0044.
  EXPECT_EQ(QFileInfo(yol).permissions() & 0x0077, 0) << "0600";
  EXPECT_EQ(QFileInfo(Yardimci::klasor()).permissions() & 0x0077, 0) << "0700";
  // The same second: the same name, the new report in its place, nothing beside it.
  GeciciIslemLogServisi::kaydet("t", "ikinci", IslemLogSeviye::uyari);
  test::tamamla(Yardimci::disaAktar(&o.baglam));
  EXPECT_TRUE(oku(yol).contains("uyari/t ikinci\n"));
  // Hidden files are listed too, so a leftover dot-named temporary file would fail the comparison.
  EXPECT_EQ(QDir(Yardimci::klasor()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(yol).fileName()});
  test::olaylariIsle();
  ASSERT_NE(o.kalici(), nullptr);
  o.kalici()->findChild<QPushButton *>("eylem")->click();
  // One entry in the list means the click opened the folder once and neither export opened it by
  // itself.
  EXPECT_EQ(o.acilan, QStringList{Yardimci::klasor()});
  test::olaylariIsle();
  EXPECT_EQ(o.kalici(), nullptr) << "the action closes the message";
}

TEST(IslemLogAktarma, KlasorYerindeDosyaVarsaHata) {
  AktarmaOrtami o;
  GeciciIslemLogServisi::kaydiBaslat();
  GeciciIslemLogServisi::kaydet("t", "x", IslemLogSeviye::bilgi);
  // Only the parent is made, because QFile creates no directories; the export folder's own path
  // stays free for the plain file.
  QDir().mkpath(klasorler::destek());
  QFile f(Yardimci::klasor());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("dosya");
  f.close();
  test::tamamla(Yardimci::disaAktar(&o.baglam));
  EXPECT_TRUE(o.kisaMesaj().startsWith("Dışa aktarma hatası: ")) << o.kisaMesaj().toStdString();
  EXPECT_EQ(o.kalici(), nullptr);
  EXPECT_EQ(oku(Yardimci::klasor()), "dosya") << "nothing written";
}

TEST(IslemLogAktarma, PanoyaVeGidenBaglam) {
  AktarmaOrtami o;
  GeciciIslemLogServisi::kaydiBaslat();
  GeciciIslemLogServisi::kaydet("t", "pano satırı", IslemLogSeviye::islem);
  // The padded, upper-case search still has to find "pano satırı", and the report shows it
  // trimmed.
  test::tamamla(Yardimci::panoyaKopyala(&o.baglam, " PANO ", QList<IslemLogSeviye>{IslemLogSeviye::islem}));
  EXPECT_EQ(o.kisaMesaj(), "AI analiz raporu panoya kopyalandı");
  const QString pano = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(pano.startsWith("# KAVILO — İşlem Günlüğü (AI analiz raporu)\n"));
  EXPECT_TRUE(pano.contains("- **Arama filtresi:** `PANO`\n- **Seviye filtresi:** islem\n"));
  // A context no longer on screen: nothing happens.
  o.baglam.hide();
  test::tamamla(Yardimci::disaAktar(&o.baglam));
  // The log holds a matching entry, so an empty report can't explain the absent folder; the copy
  // before wrote only to the clipboard.
  EXPECT_FALSE(QFileInfo::exists(Yardimci::klasor()));
}
