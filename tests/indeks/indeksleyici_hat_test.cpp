// The post-scan pipeline, the quick scan, adding files by path, the full refresh and the
// sync readiness gate.

#include "cekirdek/saat.h"
#include "indeks/icerik_imzasi.h"
#include "indeks/tam_yenileme_servisi.h"
#include "indeksleyici_yardim.h"
#include "servisler/senkron/senkron_hazirlik.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Holds the after-scan hook until released; counts its calls.
struct KancaTutucu {
  // Raised before the wait, so a value of 1 means a cycle has entered the hook and is held there.
  int cagri = 0;
  bool tut = true;
  // The static hook captures this, so the holder must outlive any cycle that is inside it, and a
  // second holder would replace the first one's hook.
  KancaTutucu() {
    IndeksleyiciServisi::taramaSonrasiKancasi = [this]() -> QCoro::Task<void> {
      ++cagri;
      while (tut)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
  }
  // Clearing the hook keeps later tests from calling into a destroyed holder.
  ~KancaTutucu() { IndeksleyiciServisi::taramaSonrasiKancasi = nullptr; }
};

} // namespace

// Folders passed while a cycle runs are gathered rather than each starting a cycle: /a, /b and /c
// lead to one repeat, and the folders of both cycles reach the backup callback in a single set.
TEST(IndeksleyiciHat, CalisirkenUcIstekBirTekrarVeTekTeslim) {
  IndeksOrtami o;
  o.klasorEkle(o.kok);
  QList<QSet<QString>> teslimler;
  IndeksleyiciBaglantilari b;
  b.yedekDegisiklikBildir = [&](const QSet<QString> &k) { teslimler << k; };
  auto &s = o.servis(b);
  KancaTutucu kanca;
  arkaPlandaBaslat(s.taramaSonrasiHattiniBaslat({u"/x"_qs}, true), u"test"_qs);
  ASSERT_TRUE(bekleKadar([&] { return kanca.cagri == 1; }));
  for (const char *k : {"/a", "/b", "/c"})
    arkaPlandaBaslat(s.taramaSonrasiHattiniBaslat({QString::fromLatin1(k)}, true), u"test"_qs);
  EXPECT_TRUE(s.mesgul());
  kanca.tut = false;
  ASSERT_TRUE(bekleKadar([&] { return !s.hatCalisiyor(); }));
  // The extra 50 ms gives an unwanted third cycle or second delivery time to show before the
  // counts are checked.
  olaylariIsle(50);
  EXPECT_EQ(kanca.cagri, 2) << "exactly one more cycle";
  ASSERT_EQ(teslimler.size(), 1);
  EXPECT_EQ(teslimler[0], (QSet<QString>{u"/x"_qs, u"/a"_qs, u"/b"_qs, u"/c"_qs}));
}

TEST(IndeksleyiciHat, ThumbKuyruguSilinenleriAtlarVeSayar) {
  IndeksOrtami o(true);
  QStringList yollar;
  for (int i = 0; i < 10; ++i)
    yollar << o.resim(QStringLiteral("r%1.jpg").arg(i));
  o.klasorEkle(o.kok);
  std::vector<IndeksEtkinligi> etkinlikler;
  QList<std::pair<qint64, qint64>> ilerleme;
  IndeksleyiciBaglantilari b;
  b.etkinlikEkle = [&](const IndeksEtkinligi &e) { etkinlikler.push_back(e); };
  b.hazirlikGuncelle = [&](const QString &asama, qint64 yapilan, qint64 toplam, const QString &) {
    if (asama == u"onizleme"_qs)
      ilerleme << std::make_pair(yapilan, toplam);
  };
  o.servis(b);
  // Three files go away after the scan queued them, before the thumbnails are made.
  KancaTutucu kanca;
  // The holder stays for its destructor, which clears the hook; its own hook is replaced below by
  // one that deletes r0 to r2 between the scan and the thumbnails.
  kanca.tut = false;
  IndeksleyiciServisi::taramaSonrasiKancasi = [&]() -> QCoro::Task<void> {
    for (int i = 0; i < 3; ++i)
      QFile::remove(yollar[i]);
    co_return;
  };
  o.tara();
  // Three of the ten queued files are gone, so seven thumbnails are made, yet progress still steps
  // once per queued file, from (1, 10) to (10, 10); otherwise the count would stop short of its
  // total.
  EXPECT_EQ(o.thumb->cagri, 7);
  ASSERT_EQ(ilerleme.size(), 10);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(ilerleme[i], std::make_pair(qint64(i + 1), qint64(10)));
  const auto onizleme = std::find_if(etkinlikler.begin(), etkinlikler.end(),
                                     [](const IndeksEtkinligi &e) { return e.tur == u"onizleme"_qs; });
  ASSERT_NE(onizleme, etkinlikler.end());
  EXPECT_EQ(onizleme->ogeSayisi, 10);
  ASSERT_EQ(onizleme->detaylar.size(), 1);
  EXPECT_EQ(onizleme->detaylar[0].ad, u"resim: 7"_qs);
  EXPECT_TRUE(onizleme->detaylar[0].bilgi.endsWith(QStringLiteral(" işçi").prepend(
      QString::number(IndeksleyiciServisi::thumbIsciSayisi(QThread::idealThreadCount())))));
  // The thumbnail paths are written behind, in one go.
  ASSERT_TRUE(bekleKadar([&] { return o.satir(u"r9.jpg"_qs)->thumbnailYolu.endsWith(u".jpg"_qs); }, 5000));
  // A full scan now finds every remaining file settled.
  const int once = o.thumb->cagri;
  o.tara();
  EXPECT_EQ(o.thumb->cagri, once);
  // A vanished file keeps its row, marked as deleted by the full scan.
  EXPECT_EQ(o.satir(u"r0.jpg"_qs)->silindi, true);
}

// The rows fit one less than the processors, held between 2 and 4: 1 gives 2, 4 gives 3, 5 gives
// 4, and 64 stays at 4.
TEST(IndeksleyiciHat, ThumbIsciSayisi) {
  const std::pair<int, int> durumlar[] = {{1, 2}, {2, 2}, {4, 3}, {5, 4}, {8, 4}, {64, 4}};
  for (auto [islemci, isci] : durumlar)
    EXPECT_EQ(IndeksleyiciServisi::thumbIsciSayisi(islemci), isci) << islemci;
}

// A failure is stored as the size at which it happened, here 5 bytes. The same size on the next
// scan means no retry; "bozuk!" has 6 bytes, so the thumbnail is asked for again with the renew
// flag set.
TEST(IndeksleyiciHat, BasarisizThumbBoyutuIsaretlenirVeDosyaBuyuyuncaYenilenir) {
  IndeksOrtami o(true);
  const QString yol = o.yaz(QStringLiteral("kirik.jpg"), "bozuk");
  o.thumb->basarisizlar << u"kirik.jpg"_qs;
  o.klasorEkle(o.kok);
  o.servis();
  o.tara();
  ASSERT_TRUE(bekleKadar([&] { return o.satir(u"kirik.jpg"_qs)->thumbHataBoyut == 5; }, 15000))
      << o.thumb->cagri << " " << o.satir(u"kirik.jpg"_qs)->thumbHataBoyut << " "
      << o.satir(u"kirik.jpg"_qs)->thumbnailYolu.toStdString();
  o.tara();
  EXPECT_EQ(o.thumb->cagri, 1) << "failed at this size: left alone";
  o.yaz(QStringLiteral("kirik.jpg"), "bozuk!");
  o.tara();
  ASSERT_EQ(o.thumb->cagri, 2);
  EXPECT_TRUE(o.thumb->yenileler.back()) << "the size changed: redo";
  EXPECT_EQ(o.satir(u"kirik.jpg"_qs)->boyut, 6);
  (void)yol;
}

// ---- Quick scan ----

TEST(IndeksleyiciHizliTarama, YedekSatiriDegisiklikSayilmazVeDegisiklikYoksaYazmaz) {
  // A row with yedekleyenCihazId gets its missing thumbnail and keeps the device name, but its
  // folder is not reported; yeni.jpg, added later, has no row yet and does get the folder
  // reported.
  IndeksOrtami o(true);
  const QString yol = o.resim(QStringLiteral("yedek.jpg"));
  o.klasorEkle(o.kok);
  // The backup wrote the row, naming the device it came from, with no thumbnail yet.
  auto c = OgelerCompanion::insert(OgeSorgulari::yerelUuidAdayi(yol, 0), o.kok, u"yedek.jpg"_qs, u"resim"_qs,
                                   QDateTime::currentDateTime(), QDateTime::currentDateTime());
  c.boyut = QFileInfo(yol).size();
  c.goreliYol = u"yedek.jpg"_qs;
  c.yedekleyenCihazId = u"telefon"_qs;
  c.sure = qint64(0);
  tamamla(o.v.ogeler().ogeKaydet(c));
  QList<QSet<QString>> teslimler;
  IndeksleyiciBaglantilari b;
  b.yedekDegisiklikBildir = [&](const QSet<QString> &k) { teslimler << k; };
  auto &s = o.servis(b);
  tamamla(s.hizliTara());
  ASSERT_TRUE(bekleKadar([&] { return s.bosta(); }));
  EXPECT_EQ(o.thumb->cagri, 1);
  const Oge satir = *o.satir(u"yedek.jpg"_qs);
  EXPECT_EQ(satir.yedekleyenCihazId, u"telefon"_qs);
  EXPECT_FALSE(satir.thumbnailYolu.isEmpty());
  EXPECT_EQ(satir.tarih.toSecsSinceEpoch(), QFileInfo(yol).lastModified().toSecsSinceEpoch())
      << "the quick scan dates by modification time";
  EXPECT_TRUE(teslimler.isEmpty()) << "a received backup does not count as a change";

  // A new photo makes the folder count.
  o.resim(QStringLiteral("yeni.jpg"));
  tamamla(s.hizliTara());
  ASSERT_TRUE(bekleKadar([&] { return s.bosta(); }));
  ASSERT_EQ(teslimler.size(), 1);
  EXPECT_EQ(teslimler[0], QSet<QString>{o.kok});

  const int once = o.thumb->cagri;
  tamamla(s.hizliTara());
  EXPECT_EQ(o.thumb->cagri, once) << "nothing new: nothing handled";
}

TEST(IndeksleyiciHizliTarama, SurenTaramaSirasindaIstekler) {
  IndeksOrtami o(true);
  o.resim(QStringLiteral("a.jpg"));
  o.klasorEkle(o.kok);
  auto &s = o.servis();
  int tamTaramalar = 0;
  QObject::connect(&s, &IndeksleyiciServisi::tamTaramaBasladi, [&] { ++tamTaramalar; });
  // A quick scan held inside its thumbnail.
  o.thumb->tut = true;
  arkaPlandaBaslat(s.hizliTara(), u"test"_qs);
  ASSERT_TRUE(bekleKadar([&] { return o.thumb->bekleyen == 1; }));
  EXPECT_TRUE(s.taraniyor());
  // A full scan asked for meanwhile returns at once; two quick scans make one more.
  tamamla(s.tumunuTara());
  // The request is dropped, not postponed: the count is still 0 after everything has come to rest.
  EXPECT_EQ(tamTaramalar, 0);
  // Both calls return while the first scan is still held; they ask for one follow-up scan between
  // them, which can then pick up b.jpg.
  tamamla(s.hizliTara());
  tamamla(s.hizliTara());
  o.resim(QStringLiteral("b.jpg"));
  bool bekleyenBitti = false;
  arkaPlandaBaslat(bittigindeIsaretle(s.hizliTara(true), &bekleyenBitti), u"test"_qs);
  olaylariIsle(30);
  EXPECT_FALSE(bekleyenBitti) << "with bekle it waits for the running scan";
  o.thumb->tut = false;
  ASSERT_TRUE(bekleKadar([&] { return bekleyenBitti && s.bosta(); }));
  // A follow-up scan may begin just after the first moment of rest, so events run for another 100
  // ms and rest is checked again.
  olaylariIsle(100);
  ASSERT_TRUE(bekleKadar([&] { return s.bosta(); }));
  EXPECT_EQ(tamTaramalar, 0);
  EXPECT_TRUE(o.satir(u"b.jpg"_qs));
  EXPECT_EQ(o.thumb->cagri, 2) << "a.jpg once, b.jpg once";
}

// ---- Adding files ----

TEST(IndeksleyiciDosyaEkleme, EnDerinKlasorGizliDahilDisaridakilerYok) {
  IndeksOrtami o(true);
  // This folder lies inside kok and both are registered, so a file under it has two possible
  // owners; the deepest one wins and the relative path starts from it: c/b.jpg, not ic/c/b.jpg.
  const QString ic = o.kok + QStringLiteral("/ic");
  o.klasorEkle(o.kok);
  o.klasorEkle(ic);
  const QString gizli = o.resim(QStringLiteral(".gizli/a.jpg"));
  const QString derin = o.resim(QStringLiteral("ic/c/b.jpg"));
  const QString disarida = o.yaz(QStringLiteral("x.jpg"), "x", o.ev.yol() + QStringLiteral("/Baska"));
  const QString turYok = o.yaz(QStringLiteral("n.bin"));
  QList<QSet<QString>> teslimler;
  IndeksleyiciBaglantilari b;
  b.yedekDegisiklikBildir = [&](const QSet<QString> &k) { teslimler << k; };
  auto &s = o.servis(b);
  const std::vector<Oge> satirlar =
      tamamla(s.dosyalariEkle({derin, disarida, gizli, turYok, o.kok + QStringLiteral("/yok.jpg")}));
  // Five paths give two rows, in the order asked: the file outside the folders, the one with no
  // kind and the one that does not exist are left out without failing the call.
  ASSERT_EQ(satirlar.size(), 2u);
  EXPECT_EQ(satirlar[0].klasorYolu, ic);
  EXPECT_EQ(satirlar[0].goreliYol, u"c/b.jpg"_qs);
  EXPECT_EQ(satirlar[1].klasorYolu, o.kok);
  EXPECT_EQ(satirlar[1].goreliYol, u".gizli/a.jpg"_qs);
  EXPECT_FALSE(satirlar[1].thumbnailYolu.isEmpty());
  ASSERT_EQ(teslimler.size(), 1);
  EXPECT_EQ(teslimler[0], (QSet<QString>{o.kok, ic}));
  // The second argument of dosyalariEkle reaches the thumbnail service as its renew flag: false by
  // default, true on the call below.
  EXPECT_FALSE(o.thumb->yenileler.contains(true));
  tamamla(s.dosyalariEkle({derin}, true));
  EXPECT_TRUE(o.thumb->yenileler.back());
}

// Files added at once: each row carries its own file's date (read on several workers)
// and its own thumbnail (made as many at once as the pipeline's thumbnail workers, no
// more), the rows come back in the order asked, a file named twice twice under one key.
TEST(IndeksleyiciDosyaEkleme, TopluEklemeSiraVeKendiTarihi) {
  IndeksOrtami o(true);
  o.klasorEkle(o.kok);
  auto &s = o.servis();
  QStringList yollar;
  std::vector<QDateTime> tarihler;
  for (int i = 0; i < 9; ++i) {
    // For i = 0 the time is 2020-01-10 08:00:30 and the name IMG_20200110_080030.jpg, so each file
    // has a date of its own that a mixed-up worker result would betray.
    const QDateTime t(QDate(2020, 1 + i, 10 + i), QTime(8, i, 30));
    yollar << o.resim(t.toString(QStringLiteral("'IMG_'yyyyMMdd_HHmmss'.jpg'")));
    tarihler.push_back(t);
  }
  // Both lists are turned round together, so the order asked differs from the order the files were
  // made in, and index i still pairs a path with its date.
  std::reverse(yollar.begin(), yollar.end());
  std::reverse(tarihler.begin(), tarihler.end());
  yollar << yollar[2];
  tarihler.push_back(tarihler[2]);
  o.thumb->basarisizlar << QFileInfo(yollar[4]).fileName();
  o.thumb->tut = true;
  QCoro::Task<std::vector<Oge>> ekleme = s.dosyalariEkle(yollar);
  const int sinir = IndeksleyiciServisi::thumbIsciSayisi(QThread::idealThreadCount());
  EXPECT_TRUE(bekleKadar([&] { return o.thumb->bekleyen == sinir; }, 5000)) << o.thumb->bekleyen;
  // Further event rounds would let one thumbnail too many start, so the check after them shows the
  // limit is kept, not just reached.
  for (int i = 0; i < 10; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(o.thumb->bekleyen, sinir);
  o.thumb->tut = false;
  const std::vector<Oge> satirlar = tamamla(std::move(ekleme));
  ASSERT_EQ(satirlar.size(), std::size_t(yollar.size()));
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    EXPECT_EQ(satirlar[i].dosyaAdi, QFileInfo(yollar[qsizetype(i)]).fileName()) << i;
    EXPECT_EQ(satirlar[i].tarih, tarihler[i]) << i;
    if (i == 4)
      EXPECT_TRUE(satirlar[i].thumbnailYolu.isEmpty());
    else
      EXPECT_TRUE(satirlar[i].thumbnailYolu.endsWith(satirlar[i].uuid + QStringLiteral(".jpg"))) << i;
  }
  EXPECT_EQ(satirlar.back().uuid, satirlar[2].uuid);
  EXPECT_EQ(o.satirlar().size(), 9u);
}

// ---- Full refresh and synthetic items ----

TEST(TamYenileme, CihazSirasiVeTekCalisma) {
  IndeksOrtami o;
  o.klasorEkle(o.kok);
  auto &s = o.servis();
  struct C {
    const char *id;
    qint64 katman;
    bool koptu;
  };
  // Devices with katman 0 and 1 are backed up, in that order; arkadas at katman 2 and kopuk, whose
  // pairing is broken, must not appear in olanlar.
  for (const C &c : {C{"kendi", 0, false}, C{"aile", 1, false}, C{"arkadas", 2, false}, C{"kopuk", 0, true}}) {
    CihazlarCompanion k;
    k.cihazId = QString::fromLatin1(c.id);
    k.ad = QString::fromLatin1(c.id);
    k.katman = c.katman;
    k.eslesmeKoptu = c.koptu;
    tamamla(o.v.cihazlar().cihazKaydet(k));
  }
  QStringList olanlar;
  bool sorguTut = true;
  // These static hooks capture locals by reference, so they are cleared at the end of the test
  // before those locals go.
  TamYenilemeServisi::baglantilariSorgula = [&]() -> QCoro::Task<void> {
    olanlar << u"sorgu"_qs;
    while (sorguTut)
      co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  };
  TamYenilemeServisi::manuelYedekle = [&](Cihaz c, QPointer<QObject>) -> QCoro::Task<void> {
    olanlar << c.cihazId;
    co_return;
  };
  TamYenilemeServisi::uzakIndeksleriTazele = [&]() -> QCoro::Task<void> {
    olanlar << u"tazele"_qs;
    co_return;
  };
  QObject ekran;
  bool bitti = false;
  // The first run stops inside the connection query until sorguTut drops; a second call meanwhile
  // must return without adding another "sorgu".
  arkaPlandaBaslat(bittigindeIsaretle(TamYenilemeServisi::calistir(&ekran, o.v, s), &bitti), u"test"_qs);
  EXPECT_TRUE(TamYenilemeServisi::calisiyor().deger());
  tamamla(TamYenilemeServisi::calistir(&ekran, o.v, s)); // a second tap returns at once
  sorguTut = false;
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  EXPECT_EQ(olanlar, (QStringList{u"sorgu"_qs, u"kendi"_qs, u"aile"_qs, u"tazele"_qs}));
  EXPECT_FALSE(TamYenilemeServisi::calisiyor().deger());

  // The screen closes during the scan: no backups, the flag still drops.
  olanlar.clear();
  sorguTut = false;
  auto kapanan = std::make_unique<QObject>();
  QPointer<QObject> isaret(kapanan.get());
  // The replaced hook destroys the screen object in the middle of the refresh. The QPointer isaret
  // then becomes null, and neither backups nor the remote refresh may run after that.
  TamYenilemeServisi::baglantilariSorgula = [&]() -> QCoro::Task<void> {
    kapanan.reset();
    co_return;
  };
  tamamla(TamYenilemeServisi::calistir(isaret, o.v, s));
  EXPECT_TRUE(olanlar.isEmpty());
  EXPECT_FALSE(TamYenilemeServisi::calisiyor().deger());
  ASSERT_TRUE(bekleKadar([&] { return s.bosta(); }));
  TamYenilemeServisi::baglantilariSorgula = nullptr;
  TamYenilemeServisi::manuelYedekle = nullptr;
  TamYenilemeServisi::uzakIndeksleriTazele = nullptr;
}

// An item for a file with no index row: its key is "gezgin:" plus the path, it names neither
// device nor relative path, and -1 marks a faststart and a failed thumbnail size that are not
// known.
TEST(TamYenileme, SentetikOge) {
  QTemporaryDir d;
  const QString yol = d.filePath(QStringLiteral("x.pdf"));
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("12345");
  // Closing writes out the buffer; without it the size on disk could still be 0 instead of 5.
  f.close();
  const Oge o = sentetikOge(yol, u"dokuman"_qs);
  EXPECT_EQ(o.uuid, u"gezgin:"_qs + yol);
  EXPECT_EQ(o.klasorYolu, d.path());
  EXPECT_EQ(o.dosyaAdi, u"x.pdf"_qs);
  EXPECT_TRUE(o.goreliYol.isEmpty());
  EXPECT_TRUE(o.cihazId.isEmpty());
  EXPECT_EQ(o.boyut, 5);
  EXPECT_EQ(o.tarih, QFileInfo(yol).lastModified());
  EXPECT_EQ(o.guncelleme, o.tarih);
  EXPECT_EQ(o.thumbHataBoyut, -1);
  EXPECT_EQ(o.faststart, -1);
  EXPECT_EQ(o.sure, 0);
  EXPECT_TRUE(o.orijinalYerelMi);
}

// ---- Signatures and the forced restart ----

TEST(IndeksleyiciHat, KopyalanirkenAlinanImzaBoyutDegisinceYenidenAlinir) {
  // The signature begins with the size it was taken at, as in "1000-". After the append the file
  // has 1000 + 150000 = 151000 bytes, which no longer matches that prefix, so the row is signed
  // again; duran.txt stays at 700 and keeps its signature.
  IndeksOrtami o;
  o.klasorEkle(o.kok);
  QList<IndeksEtkinligi> etkinlikler;
  IndeksleyiciBaglantilari b;
  b.etkinlikEkle = [&](const IndeksEtkinligi &e) { etkinlikler << e; };
  o.servis(b);
  const QString buyuyen = o.yaz(QStringLiteral("kopyalanan.txt"), QByteArray(1000, 'a'));
  o.yaz(QStringLiteral("duran.txt"), QByteArray(700, 'b'));
  o.tara();
  ASSERT_TRUE(o.satir(u"kopyalanan.txt"_qs)->icerikImzasi.startsWith(u"1000-"_qs));
  const QString duranImza = o.satir(u"duran.txt"_qs)->icerikImzasi;
  ASSERT_TRUE(duranImza.startsWith(u"700-"_qs));
  // The copy was still running when the file was signed: the rest arrives now.
  {
    QFile f(buyuyen);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(150000, 'c'));
  }
  etkinlikler.clear();
  o.tara();
  const Oge satir = *o.satir(u"kopyalanan.txt"_qs);
  EXPECT_EQ(satir.boyut, 151000);
  EXPECT_EQ(satir.icerikImzasi, IcerikImzasi::hesaplaEszamanli(buyuyen).value_or(QString()));
  EXPECT_EQ(o.satir(u"duran.txt"_qs)->icerikImzasi, duranImza);
  qint64 imzalanan = -1;
  for (const IndeksEtkinligi &e : std::as_const(etkinlikler))
    if (e.tur == u"imza"_qs)
      imzalanan = e.ogeSayisi;
  EXPECT_EQ(imzalanan, 1) << "only the row whose size left its signature is signed again";
}

TEST(IndeksleyiciHat, ZorlaYenidenBaslatmaHattiYenisiyleDegistirir) {
  IndeksOrtami o(true);
  o.klasorEkle(o.kok);
  for (int i = 0; i < 4; ++i)
    o.resim(QStringLiteral("r%1.jpg").arg(i));
  auto &s = o.servis();
  o.thumb->tut = true;
  arkaPlandaBaslat(s.tumunuTara(), u"test"_qs);
  ASSERT_TRUE(bekleKadar([&] { return o.thumb->bekleyen >= 1; }));
  // The old pipeline is looked at again after the swap, while its held thumbnail is still
  // unfinished; it must stay alive until that work returns, and these checks must come before tut
  // is dropped.
  const TaramaSonrasiHatti *eski = &s.hat();
  ASSERT_TRUE(eski->calisiyor());
  bool bitti = false;
  arkaPlandaBaslat(bittigindeIsaretle(s.zorlaDurdurVeYenidenBaslat(u"test"_qs), &bitti), u"test"_qs);
  // The checks follow the call directly, with no wait, so the swap, the emptied queue and the
  // cleared scan flag must all be in place before the restart first suspends.
  EXPECT_NE(&s.hat(), eski) << "a new pipeline takes the old one's place";
  EXPECT_TRUE(eski->iptalMi());
  EXPECT_FALSE(s.hatCalisiyor());
  EXPECT_TRUE(s.thumbKuyrugu().empty());
  EXPECT_FALSE(s.taraniyor());
  o.thumb->tut = false;
  ASSERT_TRUE(bekleKadar([&] { return bitti && s.bosta(); }, 20000)) << "the restarted indexer comes to rest";
  // Thumbnail results reach the rows through the database's write-behind.
  EXPECT_TRUE(bekleKadar(
      [&] {
        // The size check is needed because all_of holds for an empty list.
        const std::vector<Oge> satirlar = o.satirlar();
        return satirlar.size() == 4 && std::all_of(satirlar.begin(), satirlar.end(),
                                                   [](const Oge &r) { return r.thumbnailYolu.endsWith(u".jpg"_qs); });
      },
      5000))
      << "every file got its thumbnail from the new pipeline";
}

// ---- Sync readiness gate ----

TEST(SenkronHazirlik, KapiIlkGecisiVeMesgulluguBekler) {
  IndeksOrtami o;
  auto &s = o.servis();
  LogYakalayici log;
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  bool acik = false;
  SenkronHazirlik::kapi = [&] { return SenkronHazirlik::indeksKapisi(s); };
  arkaPlandaBaslat(bittigindeIsaretle(SenkronHazirlik::bekle(), &acik), u"test"_qs);
  // 3599 steps of 500 ms make 1799.5 s, one step short of the 1800 s limit; the test starts no
  // scan, so the first pass never comes and the limit has to open the gate.
  for (int i = 0; i < 3599; ++i)
    saat.ilerlet(500);
  olaylariIsle();
  EXPECT_FALSE(acik) << "the first pass is waited for up to 1800 s";
  saat.ilerlet(500);
  saat.ilerlet(500);
  ASSERT_TRUE(bekleKadar([&] { return acik; }, 2000));
  EXPECT_TRUE(LogYakalayici::iceriyor(u"SenkronHazirlik: kapı açıldı (mesgul=false)."_qs));
  // The gate captures s by reference, so it is removed before the service goes away.
  SenkronHazirlik::kapi = nullptr;
  tamamla(SenkronHazirlik::bekle()); // no gate: at once
}
