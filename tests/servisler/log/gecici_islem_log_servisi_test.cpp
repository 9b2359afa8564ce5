/*
 * Drives the log service, whose state is static and shared by the whole process, and compares its
 * newest-first list and its JSON file with exact expectations. The fixture gives each test a
 * temporary home and a fake clock and resets the service before and after, so folding windows,
 * per-second limits and timers move only when a test advances that clock. Printed lines pass
 * through a queue and reach the list once `bekleyenleriIsle` or the event loop handles them, while
 * `kaydet` on the UI thread shows at once. File writes finish asynchronously, so tests await the
 * save or poll the count of completed writes before reading the file.
 */
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/islem_log_bicim.h"
#include "servisler/uygulama/kavilo_uygulama_nesnesi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

// Has to stay in the global namespace beside QString: gtest finds it by argument-dependent lookup,
// and failed comparisons then show readable text.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace kavilo;
using Servis = GeciciIslemLogServisi;

namespace {

// Tests change process-wide state, so nothing may be carried from one to the next: whatever a test
// switches on in the service has to be undone by the reset or by SetUp.
class IslemLogTest : public ::testing::Test {
protected:
  // Declared first and so destroyed last: the home outlives the clock members and is still there
  // while TearDown waits for the last save.
  test::GeciciEv ev;
  // 2023-11-14 22:13:20.000 UTC: a whole second, so tests can reason about seconds.
  SahteSaat sahte{1'700'000'000'000};
  // Follows `sahte` because it is built from it; in reverse order of destruction the scope ends
  // before its clock does.
  SaatKapsami kapsam{sahte};

  // Start-up is awaited before the reset, so the test begins from the reset state and not from
  // whatever starting left. The two switches come after the reset so that they hold for the test.
  void SetUp() override {
    test::tamamla(Servis::baslat());
    Servis::testIcinSifirla();
    // Memory samples would slip between the records under test: an unreadable cache
    // figure makes each sample leave nothing.
    Servis::goruntuOnbellegiOkuyucusuAyarla([] { return std::nullopt; });
    // Likewise real slow frames: the tests block the UI thread now and then.
    Servis::testIcinKareIzleme(false);
  }
  void TearDown() override {
    test::tamamla(Servis::dosyayiKaydet()); // lets a save still running finish in this home
    Servis::testIcinSifirla();
  }

  // Newest record first. It refers to the list the service holds at the moment, so take a copy
  // when the old contents are needed after a reset.
  static const QList<IslemLogKaydi> &liste() { return *Servis::kayitlar().deger(); }
  // Puts level, tag and message into one string, as "bilgi/debugPrint Ag: bir", so that a whole
  // list, order included, is checked by one comparison. Time, duration and extra data are left out
  // and need checks of their own.
  static QStringList ozet() {
    QStringList s;
    for (const auto &k : liste())
      s << islemLogSeviyeAdi(k.seviye) + u'/' + k.etiket + u' ' + k.mesaj;
    return s;
  }
  QString dosya() const { return ev.belgeler() + "/islem_loglari.json"; }
  // Empty both when the file cannot be opened and when its text is not a valid log; a valid log
  // without records gives an empty list instead.
  std::optional<QList<IslemLogKaydi>> dosyadakiler() const {
    QFile f(dosya());
    if (!f.open(QIODevice::ReadOnly))
      return std::nullopt;
    return islemLogJsonOku(f.readAll());
  }
  // Takes the route of real console output: the line is printed, then the queue is emptied by hand
  // so the record can be checked right away. `noquote` keeps Qt from putting quotation marks
  // around the text.
  static void bilgi(const QString &s) {
    qInfo().noquote() << s;
    Servis::bekleyenleriIsle();
  }
};

// Suspends once before throwing, so the exception comes up after the caller has gone on. The wait
// is on the fake clock: a test has to advance it by 1 ms to reach the throw.
QCoro::Task<void> patlayanGorev() {
  co_await bekle(1);
  throw std::runtime_error("bozuldu");
}

} // namespace

// Feeds every kind of source while recording is off: printed line, direct record, screen,
// life-cycle state and slow frame.
TEST_F(IslemLogTest, KayitKapaliykenHicbirKaynakKayitBirakmaz) {
  EXPECT_FALSE(Servis::kayitAktif().deger());
  bilgi("Tarayıcı: kapalıyken");
  Servis::kaydet("x", "y", IslemLogSeviye::hata);
  Servis::ekranAcildi("GaleriEkrani");
  GeciciIslemLogYasamDongusu dongu;
  dongu.durumDegisti(GeciciIslemLogYasamDongusu::durumAdi(Qt::ApplicationActive));
  Servis::kareZamanlariniIsle({KareZamani{0, 0, 0, 0, 90'000}});
  EXPECT_TRUE(liste().isEmpty());

  // The screen and the state followed all the same.
  Servis::kaydiBaslat();
  // The times are microseconds: 0 to 20'000 is the vsync wait, 20'000 to 50'000 the build, 50'000
  // to 80'000 the raster, which gives 20 + 30 + 30 = 80 ms. The screen and state in the message
  // were set while recording was off.
  Servis::kareZamanlariniIsle({KareZamani{0, 20'000, 50'000, 50'000, 80'000}});
  ASSERT_FALSE(liste().isEmpty());
  const auto &k = liste().front();
  EXPECT_EQ(k.etiket, "jank");
  EXPECT_EQ(k.seviye, IslemLogSeviye::uyari);
  EXPECT_EQ(k.mesaj, "UI takılması 80ms (build 30 · raster 30 · vsync 20) · rota: GaleriEkrani · durum: resumed");
  EXPECT_EQ(k.sureMs, 80);
  // The record carries the time of the fake clock, not of the machine.
  EXPECT_EQ(k.zaman().toMSecsSinceEpoch(), sahte.simdiMs());
  EXPECT_EQ(k.zamanMikro(), 0);
}

TEST_F(IslemLogTest, YazdirilanSatirlarVeUzunMesaj) {
  Servis::kaydiBaslat();
  Servis::temizle(); // drops the memory sample taken at the start
  bilgi("Indeksleyici: 12 dosya");
  bilgi(QString(4000, u'a'));
  bilgi(QString(10000, u'b'));
  qInfo("%s", ""); // an empty line leaves nothing
  Servis::bekleyenleriIsle();
  ASSERT_EQ(liste().size(), 3);
  EXPECT_EQ(liste()[2].etiket, "debugPrint");
  EXPECT_EQ(liste()[2].seviye, IslemLogSeviye::bilgi);
  EXPECT_EQ(liste()[2].mesaj, "Indeksleyici: 12 dosya");
  EXPECT_EQ(liste()[1].mesaj, QString(4000, u'a'));
  // The limit is 4000 characters: a message of just that length stays as it is, and one of 10000
  // keeps its first 4000 and gains an ellipsis, 4001 in all.
  EXPECT_EQ(liste()[0].mesaj, QString(4000, u'b') + QChar(0x2026));
  EXPECT_FALSE(liste()[0].ekVeri.has_value());
  EXPECT_FALSE(liste()[0].sureMs.has_value());
}

// Order is promised within a worker, not between workers, so the check follows a countdown for
// each of them.
TEST_F(IslemLogTest, IsciIsParcaciklarindanGelenSatirlarSirasiylaKaydedilir) {
  Servis::kaydiBaslat();
  Servis::temizle();
  constexpr int kIs = 4, kSatir = 200;
  std::vector<std::thread> isler;
  for (int i = 0; i < kIs; ++i)
    isler.emplace_back([i] {
      // The second `arg` fills both places of %2. The token is masked in the record, so the line
      // number is what keeps neighbouring lines different and stops them from folding into one.
      for (int n = 0; n < kSatir; ++n)
        qInfo().noquote() << QStringLiteral("Isci%1: satır %2 token=t%2").arg(i).arg(n);
      Servis::kaydet(QStringLiteral("isci"), QStringLiteral("bitti %1").arg(i), IslemLogSeviye::islem);
    });
  for (auto &t : isler)
    t.join();
  // Four workers with 200 printed lines and one direct record each make 4 * 201 = 804. The wait is
  // needed because joining the threads does not yet put their lines into the list.
  ASSERT_TRUE(test::bekleKadar([] { return liste().size() == kIs * (kSatir + 1); })) << liste().size();
  std::vector<int> sonraki(kIs, kSatir - 1);
  for (const auto &k : liste()) { // newest first: each worker's lines count down
    if (k.etiket == "isci")
      continue;
    // The character after "Isci" is the worker's number; this reads a single digit, so it holds
    // for up to ten workers.
    const int i = k.mesaj.mid(4, 1).toInt();
    EXPECT_EQ(k.mesaj, QStringLiteral("Isci%1: satır %2 token=***").arg(i).arg(sonraki[i]));
    --sonraki[i];
  }
  // A counter goes from 199 to -1 only if all 200 lines of its worker came, once each and in
  // order.
  EXPECT_EQ(sonraki, std::vector<int>(kIs, -1));
}

// A repeat folds when it comes less than 10 seconds after the one before it. The count is written
// as a record of its own when the next record that does not fold arrives, so it stands between the
// two.
TEST_F(IslemLogTest, TekrarlarKatlanir) {
  struct Adim {
    qint64 beklemeMs;
    const char *mesaj;
  };
  struct Durum {
    const char *ad;
    std::vector<Adim> adimlar;
    QStringList beklenen; // newest first
  };
  const QString a = "bilgi/debugPrint Ag: bağlantı yok", b = "bilgi/debugPrint Ag: bağlandı";
  // The second case spans 27 seconds of repeats and still folds, as the window runs from the
  // latest repeat and not from the first. A gap of exactly 10 seconds opens a new record, and with
  // no repeats before it there is no count line.
  const std::vector<Durum> durumlar = {
      {"uc ayni sonra farkli",
       {{0, "Ag: bağlantı yok"}, {3000, "Ag: bağlantı yok"}, {3000, "Ag: bağlantı yok"}, {1000, "Ag: bağlandı"}},
       {b, "bilgi/tekrar Önceki kayıt 2 kez daha tekrarlandı (bilgi/debugPrint)", a}},
      {"dokuz saniyede bir",
       {{0, "Ag: bağlantı yok"},
        {9000, "Ag: bağlantı yok"},
        {9000, "Ag: bağlantı yok"},
        {9000, "Ag: bağlantı yok"},
        {9000, "Ag: bağlandı"}},
       {b, "bilgi/tekrar Önceki kayıt 3 kez daha tekrarlandı (bilgi/debugPrint)", a}},
      {"on saniye sonra yeniden", {{0, "Ag: bağlantı yok"}, {10000, "Ag: bağlantı yok"}}, {a, a}},
      {"tekrarlardan sonra ara",
       {{0, "Ag: bağlantı yok"}, {5000, "Ag: bağlantı yok"}, {10000, "Ag: bağlantı yok"}},
       {a, "bilgi/tekrar Önceki kayıt 1 kez daha tekrarlandı (bilgi/debugPrint)", a}},
  };
  Servis::kaydiBaslat();
  for (bool kuyruktan : {false, true}) {
    for (const auto &d : durumlar) {
      // Clearing must also forget the last record: the third case ends with the same text the
      // fourth begins with, no time between them, and that text is expected as a new record.
      Servis::temizle();
      for (const auto &adim : d.adimlar) {
        // On the queue path the clock has already reached the last step when the lines are
        // handled, so the outcome matches only if a line keeps the time at which it was printed.
        sahte.ilerlet(adim.beklemeMs);
        if (kuyruktan) // lines queued in a burst and recorded in one turn fold the same way
          qInfo().noquote() << QString::fromUtf8(adim.mesaj);
        else
          Servis::kaydet("debugPrint", QString::fromUtf8(adim.mesaj), IslemLogSeviye::bilgi);
      }
      Servis::bekleyenleriIsle();
      EXPECT_EQ(ozet(), d.beklenen) << d.ad << (kuyruktan ? " (kuyruk)" : "");
    }
  }
}

TEST_F(IslemLogTest, SelDurumundaSinirlarAsilmaz) {
  Servis::kaydiBaslat();
  Servis::temizle();
  // 100 000 identical lines on the UI thread fold into one record and one count.
  for (int i = 0; i < 100'000; ++i)
    qInfo("Tarayici: aynı satır");
  // A different line is needed to close the run: the first of the 100 000 became the record and
  // the other 99 999 the count.
  bilgi("Tarayici: bitti");
  EXPECT_EQ(ozet(), QStringList({"bilgi/debugPrint Tarayici: bitti",
                                 "bilgi/tekrar Önceki kayıt 99999 kez daha tekrarlandı (bilgi/debugPrint)",
                                 "bilgi/debugPrint Tarayici: aynı satır"}));

  // 100 000 different lines from workers: the list stays at its limit and keeps the newest.
  Servis::temizle();
  std::vector<std::thread> isler;
  for (int i = 0; i < 4; ++i)
    isler.emplace_back([i] {
      for (int n = 0; n < 25'000; ++n)
        qInfo("Isci%d: %d", i, n);
    });
  for (auto &t : isler)
    t.join();
  Servis::bekleyenleriIsle();
  ASSERT_EQ(liste().size(), Servis::kEnFazlaKayit);
  int sonSatirlar = 0;
  for (const auto &k : liste())
    if (k.mesaj.endsWith(": 24999"))
      ++sonSatirlar;
  // Whichever line is queued last is some worker's final one, so at least one must be in the list.
  // The other workers may have ended earlier and been pushed out, so no more can be asked.
  EXPECT_GE(sonSatirlar, 1);
}

TEST_F(IslemLogTest, SinirdakiKayitEnEskiyiDusurur) {
  Servis::kaydiBaslat();
  Servis::temizle();
  // One record more than the limit, numbered from 0: number 0 falls out, 1 becomes the oldest. The
  // differing texts keep them from folding.
  for (int i = 0; i < Servis::kEnFazlaKayit + 1; ++i)
    Servis::kaydet("t", QString::number(i), IslemLogSeviye::bilgi);
  ASSERT_EQ(liste().size(), Servis::kEnFazlaKayit);
  EXPECT_EQ(liste().front().mesaj, QString::number(Servis::kEnFazlaKayit));
  EXPECT_EQ(liste().back().mesaj, "1");
}

// At most three slow frames are recorded within one second of the clock; later ones in that second
// are dropped.
TEST_F(IslemLogTest, YavasKareSiniriSaatinSaniyesineGore) {
  Servis::kaydiBaslat();
  Servis::temizle();
  // Only the last time is set, so the whole duration counts as raster and the build and vsync
  // parts are 0.
  auto yavas = [](int ms) { return KareZamani{0, 0, 0, 0, ms * 1000LL}; };
  QList<KareZamani> parti;
  for (int i = 0; i < 10; ++i)
    parti << yavas(60 + i);
  parti.insert(1, KareZamani{0, 0, 0, 0, 49'999}); // under 50 ms: not slow, not counted
  // The batch reads 60, 49.999, 61, 62 ... 69 ms. The short frame takes none of the three places,
  // so 62 still gets in and 63 is the first one dropped.
  Servis::kareZamanlariniIsle(parti);
  EXPECT_EQ(ozet(), QStringList({"uyari/jank UI takılması 62ms (build 0 · raster 62 · vsync 0)",
                                 "uyari/jank UI takılması 61ms (build 0 · raster 61 · vsync 0)",
                                 "uyari/jank UI takılması 60ms (build 0 · raster 60 · vsync 0)"}));
  sahte.ilerlet(1000);
  // A new second opens three new places; one is used, which makes 3 + 1 = 4 records.
  Servis::kareZamanlariniIsle({yavas(70)});
  EXPECT_EQ(liste().size(), 4);
  // A minute later the seconds field reads the same, but it is another second.
  sahte.ilerlet(60'000);
  // The clock went from 22:13:21 to 22:14:21. Four frames arrive and three are taken, so the list
  // grows from 4 to 7 and ends with 73, not 74.
  Servis::kareZamanlariniIsle({yavas(71), yavas(72), yavas(73), yavas(74)});
  EXPECT_EQ(liste().size(), 7);
  EXPECT_EQ(liste().front().mesaj, "UI takılması 73ms (build 0 · raster 73 · vsync 0)");
  EXPECT_EQ(liste().front().sureMs, 73);
}

TEST_F(IslemLogTest, KaydetVeYukle) {
  Servis::kaydiBaslat();
  Servis::temizle();
  Servis::kaydet("FrameworkError", "çizimde hata sifre=abc", IslemLogSeviye::hata, QStringLiteral("#0 x\n#1 y"));
  Servis::kareZamanlariniIsle({KareZamani{0, 0, 0, 0, 75'000}});
  ASSERT_TRUE(test::tamamla(Servis::dosyayiKaydet()));
  const auto izinler = QFileInfo(dosya()).permissions(); // readable by the user only
  EXPECT_TRUE(izinler.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  EXPECT_FALSE(izinler &
               (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
  const auto dosyada = dosyadakiler();
  ASSERT_TRUE(dosyada);
  // What was written reads back equal to the list in memory, and the secret was masked before it
  // reached either.
  EXPECT_EQ(*dosyada, liste());
  EXPECT_EQ(dosyada->back().mesaj, "çizimde hata sifre=***");

  // A copy, since the reset on the next line empties the list while the file stays on disk for
  // loading.
  const auto kayitli = liste();
  Servis::testIcinSifirla();
  EXPECT_TRUE(liste().isEmpty());
  EXPECT_TRUE(test::tamamla(Servis::dosyadanYukle()));
  EXPECT_EQ(liste(), kayitli);
  EXPECT_FALSE(Servis::kayitAktif().deger()); // loading does not turn recording on

  // One record with an unknown level spoils the file: nothing is loaded.
  Servis::testIcinSifirla();
  QFile f(dosya());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(R"([{"zaman":"2025-03-07T09:05:03.042","seviye":"kritik","etiket":"a","mesaj":"b"}])");
  f.close();
  EXPECT_FALSE(test::tamamla(Servis::dosyadanYukle()));
  EXPECT_TRUE(liste().isEmpty());
}

TEST_F(IslemLogTest, BasarisizKayitKaydedilmisSayilmaz) {
  Servis::kaydiBaslat();
  Servis::kaydet("t", "önemli", IslemLogSeviye::bilgi);
  ASSERT_TRUE(QDir().mkpath(dosya())); // a folder in the file's place: the write fails
  // The failure is reported through the result and also printed, and while recording is on that
  // printed line becomes the second record.
  EXPECT_FALSE(test::tamamla(Servis::dosyayiKaydet()));
  Servis::bekleyenleriIsle(); // the one line about the failure
  ASSERT_EQ(liste().size(), 2);
  EXPECT_TRUE(liste()[0].mesaj.startsWith("GeciciIslemLogServisi: ")) << liste()[0].mesaj.toStdString();
  EXPECT_TRUE(liste()[0].mesaj.contains("yazılamadı"));

  // With recording off the list object stays the one that failed; it is written at the
  // next request.
  Servis::kaydiDurdur();
  // The folder still blocks the path. With recording off the failure adds no record, so the list
  // does not change between this attempt and the next.
  EXPECT_FALSE(test::tamamla(Servis::dosyayiKaydet()));
  const IslemLogListesi basarisiz = Servis::kayitlar().deger();
  ASSERT_TRUE(QDir(dosya()).removeRecursively());
  // An unchanged list is normally not written again; this write happens only because the failed
  // attempts did not mark the list as saved.
  EXPECT_TRUE(test::tamamla(Servis::dosyayiKaydet()));
  EXPECT_EQ(Servis::kayitlar().deger(), basarisiz);
  const auto dosyada = dosyadakiler();
  ASSERT_TRUE(dosyada);
  EXPECT_EQ(*dosyada, *basarisiz);
}

// At most one save runs at a time, and requests made meanwhile merge into a single following one
// that takes the newest list.
TEST_F(IslemLogTest, KayitlarSiraylaVeBirlesikYapilir) {
  Servis::kaydiBaslat();
  const int once = Servis::tamamlananYazimSayisi();
  Servis::kaydet("t", "1", IslemLogSeviye::bilgi);
  Servis::kaydetmeyiBaslat(); // on a worker now
  for (int i = 2; i <= 4; ++i) {
    Servis::kaydet("t", QString::number(i), IslemLogSeviye::bilgi);
    Servis::kaydetmeyiBaslat(); // folded into one save after the running one
  }
  EXPECT_TRUE(test::tamamla(Servis::dosyayiKaydet()));
  // Five requests end in two writes: the first one, and one for everything asked while it ran. The
  // file still holds all four records.
  EXPECT_EQ(Servis::tamamlananYazimSayisi() - once, 2);
  const auto dosyada = dosyadakiler();
  ASSERT_TRUE(dosyada);
  EXPECT_EQ(*dosyada, liste());
  // Nothing changed: no write.
  EXPECT_TRUE(test::tamamla(Servis::dosyayiKaydet()));
  EXPECT_EQ(Servis::tamamlananYazimSayisi() - once, 2);
}

// An error record starts a save by itself, with no request from the caller, so that it survives a
// crash soon after.
TEST_F(IslemLogTest, HataHemenKaydedilirTekrariKaydettirmez) {
  Servis::kaydiBaslat();
  const int once = Servis::tamamlananYazimSayisi();
  Servis::kaydet("PlatformError", "patladı", IslemLogSeviye::hata);
  ASSERT_TRUE(test::bekleKadar([&] { return Servis::tamamlananYazimSayisi() == once + 1; }));
  // Two seconds is inside the folding window, so the second error is only counted. It makes no new
  // record and therefore no new write.
  sahte.ilerlet(2000);
  Servis::kaydet("PlatformError", "patladı", IslemLogSeviye::hata);
  test::olaylariIsle(50);
  EXPECT_EQ(Servis::tamamlananYazimSayisi(), once + 1);
  EXPECT_EQ(liste().front().mesaj, "patladı");
}

TEST_F(IslemLogTest, PeriyodikKayitVeTemizle) {
  Servis::kaydiBaslat();
  Servis::kaydet("t", "eski", IslemLogSeviye::bilgi);
  const int once = Servis::tamamlananYazimSayisi();
  // Recording starts a periodic save; advancing by 10 seconds makes it due, and the wait is for
  // the worker's write.
  sahte.ilerlet(10'000);
  ASSERT_TRUE(test::bekleKadar([&] { return Servis::tamamlananYazimSayisi() == once + 1; }));

  Servis::temizle();
  EXPECT_TRUE(liste().isEmpty());
  sahte.ilerlet(30'000); // the periodic save is off until recording starts again
  test::olaylariIsle(50);
  EXPECT_EQ(Servis::tamamlananYazimSayisi(), once + 1);
  // Clearing empties the list in memory only; the records saved earlier stay in the file until the
  // next write.
  ASSERT_TRUE(dosyadakiler());
  EXPECT_FALSE(dosyadakiler()->isEmpty());

  Servis::kaydiBaslat();
  sahte.ilerlet(10'000);
  // A lower bound, as more than one save may finish here; the line below then waits until the file
  // has caught up with the list.
  ASSERT_TRUE(test::bekleKadar([&] { return Servis::tamamlananYazimSayisi() >= once + 2; }));
  ASSERT_TRUE(test::bekleKadar([&] { return dosyadakiler() && *dosyadakiler() == liste(); }));
}

TEST_F(IslemLogTest, YasamDongusuVeEkranlar) {
  EXPECT_EQ(GeciciIslemLogYasamDongusu::durumAdi(Qt::ApplicationActive), "resumed");
  EXPECT_EQ(GeciciIslemLogYasamDongusu::durumAdi(Qt::ApplicationInactive), "inactive");
  EXPECT_EQ(GeciciIslemLogYasamDongusu::durumAdi(Qt::ApplicationHidden), "hidden");
  EXPECT_EQ(GeciciIslemLogYasamDongusu::durumAdi(Qt::ApplicationSuspended), "paused");

  Servis::kaydiBaslat();
  Servis::temizle();
  GeciciIslemLogRotaGozlemcisi rota;
  // `ayarlar` is left without an object name, so its class name, "QObject", stands in for the
  // screen's name.
  QObject galeri, ayarlar;
  galeri.setObjectName("GaleriEkrani");
  rota.itildi(&galeri);
  rota.itildi(&ayarlar);
  EXPECT_EQ(Servis::gecerliEkran(), "QObject");
  // The argument is the screen that becomes visible again, not the one removed.
  rota.cikarildi(&galeri); // back to an earlier screen: no record
  EXPECT_EQ(Servis::gecerliEkran(), "GaleriEkrani");
  EXPECT_EQ(ozet(), QStringList({"islem/ekran QObject açıldı", "islem/ekran GaleriEkrani açıldı"}));
  EXPECT_EQ(GeciciIslemLogRotaGozlemcisi::adAl(nullptr), std::nullopt);

  GeciciIslemLogYasamDongusu dongu;
  dongu.durumDegisti("hidden");
  EXPECT_EQ(ozet().front(), "islem/uygulama Uygulama durumu: hidden");
  // Brings the file up to date first, so the single write counted further down can only come from
  // the change to paused.
  EXPECT_TRUE(test::tamamla(Servis::dosyayiKaydet()));

  // Going to paused saves even with recording off.
  Servis::kaydet("t", "son satır", IslemLogSeviye::bilgi);
  Servis::kaydiDurdur();
  const int once = Servis::tamamlananYazimSayisi();
  dongu.durumDegisti("paused");
  ASSERT_TRUE(test::bekleKadar([&] { return Servis::tamamlananYazimSayisi() == once + 1; }));
  EXPECT_EQ(Servis::gecerliDurum(), "paused");
  ASSERT_TRUE(dosyadakiler());
  EXPECT_EQ(dosyadakiler()->front().mesaj, "son satır");
}

TEST_F(IslemLogTest, YakalanmamisHatalarHataKaydiOlur) {
  Servis::kaydiBaslat();
  Servis::temizle();
  // The guarded call turns the exception into a false result and an error record instead of
  // letting it reach the event loop.
  const bool sonuc = KaviloUygulamaNesnesi::korumaliIlet([]() -> bool { throw std::runtime_error("çizim bozuldu"); });
  EXPECT_FALSE(sonuc);
  Servis::bekleyenleriIsle();
  ASSERT_EQ(liste().size(), 1); // the console line is not recorded again
  EXPECT_EQ(liste()[0].etiket, "FrameworkError");
  EXPECT_EQ(liste()[0].seviye, IslemLogSeviye::hata);
  EXPECT_EQ(liste()[0].mesaj, "çizim bozuldu");
  ASSERT_TRUE(liste()[0].ekVeri);
  EXPECT_TRUE(liste()[0].ekVeri->startsWith("#0 "));

  Servis::temizle();
  arkaPlandaBaslat(patlayanGorev(), QStringLiteral("Deneme"));
  // Ends the 1 ms wait inside the task, which then throws with no caller awaiting it.
  sahte.ilerlet(1);
  ASSERT_TRUE(test::bekleKadar([] {
    Servis::bekleyenleriIsle();
    return liste().size() >= 2;
  }));
  // A failed background task leaves two records, unlike the guarded call above: the printed line
  // first, then the error, which carries the task's label and a stack.
  EXPECT_EQ(ozet(), QStringList({"hata/PlatformError Deneme: bozuldu",
                                 "bilgi/debugPrint Deneme: arka plan görevi başarısız: bozuldu"}));
  EXPECT_TRUE(liste()[0].ekVeri.has_value());
}

// Without this rule a listener that prints on each change would cause a record, a new publication
// and another print without end.
TEST_F(IslemLogTest, KendiSatirlariniKaydetmez) {
  Servis::kaydiBaslat();
  Servis::temizle();
  int cagri = 0;
  QObject baglam;
  auto abone = Servis::kayitlar().dinle(&baglam, [&](const IslemLogListesi &) {
    ++cagri;
    qInfo("Ekran: liste değişti"); // printed while the log publishes: not recorded
  });
  bilgi("Ag: bir");
  // Gives a line printed by the listener time to arrive through the event loop, so that its
  // absence below means something.
  test::olaylariIsle(30);
  Servis::bekleyenleriIsle();
  EXPECT_EQ(ozet(), QStringList({"bilgi/debugPrint Ag: bir"}));
  EXPECT_EQ(cagri, 1);
}

TEST_F(IslemLogTest, SonlandirmadaKayitHemenDiskeYazilir) {
  // In this style the child is forked and runs the statement directly, so it inherits the
  // recording, the record already made and the same home folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  Servis::kaydiBaslat();
  Servis::kaydet("t", "çökmeden önce", IslemLogSeviye::bilgi);
  EXPECT_DEATH(
      {
        qInfo("Son: kuyruktaki satır");
        try {
          throw std::runtime_error("kaçan hata");
        } catch (...) {
          // Called inside the catch block so that the exception is still the current one and its
          // message can go into the record.
          std::terminate();
        }
      },
      "");
  // The child's memory is gone and the parent's list never saw its records, so the file is the
  // only evidence. It must hold the queued line too, although no event loop ran to handle it.
  const auto dosyada = dosyadakiler();
  ASSERT_TRUE(dosyada);
  ASSERT_GE(dosyada->size(), 3);
  EXPECT_EQ((*dosyada)[0].etiket, "PlatformError");
  EXPECT_EQ((*dosyada)[0].seviye, IslemLogSeviye::hata);
  EXPECT_EQ((*dosyada)[0].mesaj, "kaçan hata");
  ASSERT_TRUE((*dosyada)[0].ekVeri);
  EXPECT_FALSE((*dosyada)[0].ekVeri->isEmpty());
  EXPECT_EQ((*dosyada)[1].mesaj, "Son: kuyruktaki satır");
  EXPECT_EQ((*dosyada)[2].mesaj, "çökmeden önce");
}

TEST_F(IslemLogTest, BellekOrnegi) {
  // Whole megabytes are shown: 3 * 1048576 + 5 bytes gives 3MB. The 7 is the number of images and
  // the 2 those still live.
  Servis::goruntuOnbellegiOkuyucusuAyarla([] { return GoruntuOnbellegiDurumu{3 * 1048576 + 5, 7, 2}; });
  Servis::kaydiBaslat(); // one sample at once
  ASSERT_FALSE(liste().isEmpty());
  EXPECT_EQ(liste().front().etiket, "bellek");
  EXPECT_TRUE(QRegularExpression("^rss [1-9][0-9]*MB · imgCache 3MB/7 adet \\(canlı 2\\)$")
                  .match(liste().front().mesaj)
                  .hasMatch())
      << liste().front().mesaj.toStdString();
  const auto sayi = liste().size();
  // Samples come every 15 seconds, and the timer fires within the advance, so no waiting is
  // needed. The periodic save that also falls due leaves no record.
  sahte.ilerlet(15'000);
  EXPECT_EQ(liste().size(), sayi + 1);
  Servis::kaydiDurdur();
  sahte.ilerlet(30'000);
  EXPECT_EQ(liste().size(), sayi + 1);
}

namespace {

// A window whose painting takes a while.
class YavasPencere : public QWidget {
public:
  // Zero at first, so showing the window is quick and only the update requested later is slow.
  int boyamaMs = 0;

protected:
  // Spins on the real clock, as the fake one would not move by itself; the UI thread is truly
  // blocked for the whole time.
  void paintEvent(QPaintEvent *) override {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < boyamaMs) {
    }
  }
};

} // namespace

TEST_F(IslemLogTest, TikananOlayDongusuYavasKareKaydiOlur) {
  // Turns real frame tracking back on, which the fixture had switched off.
  Servis::testIcinKareIzleme(true);
  Servis::kaydiBaslat();
  YavasPencere pencere;
  pencere.resize(200, 100);
  pencere.show();
  // Lets the first paintings of the window pass before the slow one is asked for.
  test::olaylariIsle(100);
  pencere.boyamaMs = 150;
  pencere.update();
  // A painting of 150 ms shows as a slow frame whose build part holds the painting.
  const QRegularExpression desen(R"(^UI takılması (\d+)ms \(build (\d+) · raster (\d+) · vsync (\d+)\)$)");
  // Other slow frames may turn up on a busy machine, so the search goes by the build part. It asks
  // for 100 ms of the 150 to leave some margin. The pointer leads into the current list and must
  // not be kept across further event handling.
  auto boyamaKaydi = [&]() -> const IslemLogKaydi * {
    for (const auto &k : liste()) {
      const auto m = desen.match(k.mesaj);
      if (k.etiket == "jank" && m.hasMatch() && m.captured(2).toInt() >= 100)
        return &k;
    }
    return nullptr;
  };
  ASSERT_TRUE(test::bekleKadar([&] { return boyamaKaydi() != nullptr; }, 5000)) << ozet().join("\n").toStdString();
  const IslemLogKaydi *k = boyamaKaydi();
  EXPECT_EQ(k->seviye, IslemLogSeviye::uyari);
  ASSERT_TRUE(k->sureMs);
  // The first three words of the message, such as "UI takılması 150ms", must state the same
  // duration as the record's own field.
  EXPECT_EQ(QStringLiteral("UI takılması %1ms").arg(*k->sureMs), k->mesaj.section(u' ', 0, 2));
  Servis::testIcinKareIzleme(false);
}
