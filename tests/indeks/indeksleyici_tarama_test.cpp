// The full scan over real folders: kinds, dates, signatures and media facts of a
// generated tree, what a second scan writes (nothing), deleted and restored files, the
// decisions of the scan plan, folders that cannot be read, and the post-scan pipeline.

#include "indeks/cekim_tarihi.h"
#include "indeks/icerik_imzasi.h"
#include "indeks/tarama_plani.h"
#include "indeksleyici_yardim.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/tarama_satirlari.h"
#include "yetkisiz_calistirma.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Reads the metadata, changes one tag in memory and writes everything back. The ASSERT leaves only
// this helper, which is why it returns void; a caller goes on after a failure and meets it later
// as a wrong date.
void exifTarihiYaz(const QString &yol, const std::string &tarih) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  auto resim = Exiv2::ImageFactory::open(QFile::encodeName(yol).toStdString());
  ASSERT_TRUE(resim.get());
  // writeMetadata replaces what the file holds with what is in memory, so tags already in the file
  // have to be loaded first or they would be lost.
  resim->readMetadata();
  resim->exifData()["Exif.Photo.DateTimeOriginal"] = tarih;
  resim->writeMetadata();
#pragma GCC diagnostic pop
}

// Looks for the program on the search path. Where it is absent the video part of the first test
// drops out and the rest still runs.
bool ffmpegVar() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// Year, month, day, hour, minute, second, taken as local time. EXIF dates and dates in file names
// carry no zone, so the expected values must be local too.
QDateTime yerel(int y, int a, int g, int s, int d, int sn) {
  return QDateTime(QDate(y, a, g), QTime(s, d, sn), Qt::LocalTime);
}

// Counts the committed database jobs that wrote item rows while it lives.
class OgeYazimSayaci {
public:
  // One notification counts once, however many rows its job wrote, so the number is good for "none
  // at all" rather than for counting rows. The callback holds this, so the object must stay where
  // it was made.
  explicit OgeYazimSayaci(Veritabani &v)
      : abonelik_(v.degisiklikler().dinle(nullptr, [this](const QSet<QString> &t) {
          if (t.contains(QStringLiteral("ogeler")))
            ++sayi;
        })) {}
  // Declared before the subscription, so it is already zero when the callback is registered and
  // outlives the subscription on the way out.
  int sayi = 0;

private:
  Abonelik abonelik_;
};

} // namespace

// One tree goes through four scans: first pass, unchanged, one file taken away, the same file put
// back. Each stage relies on the rows the stage before left, so the order of the blocks matters.
TEST(IndeksleyiciTamTarama, UretilenAgacSatirlariVeIkinciTaramaHicbirSeyYazmaz) {
  IndeksOrtami o;
  const QString foto = o.resim(QStringLiteral("2021/yaz/foto.jpg"));
  exifTarihiYaz(foto, "2021:06:01 10:20:30");
  o.resim(QStringLiteral("IMG_20230415_123456.png"), "PNG");
  // This name and the next differ in letter case only, so the test needs a file system that keeps
  // such names apart; elsewhere the second write would land on the first file.
  o.resim(QStringLiteral("IMG.jpg"));
  o.resim(QStringLiteral("img.jpg"));
  o.resim(QStringLiteral(".gizli/x.jpg"));
  o.resim(QStringLiteral("Android/y.jpg"));
  o.yaz(QStringLiteral("a/b/c/notlar.txt"), "merhaba");
  o.yaz(QStringLiteral("a/b/c/tablo.xyz"));
  o.yaz(QStringLiteral("a/.catalog.json"));
  // Stays empty without ffmpeg. Every later check on the video asks klip.isEmpty() rather than
  // looking for the program again.
  QString klip;
  if (ffmpegVar()) {
    klip = o.kok + QStringLiteral("/video/klip.mp4");
    QDir().mkpath(o.kok + QStringLiteral("/video"));
    QProcess p;
    // Makes one second of a 160x120 test picture with a fixed creation time in UTC; the size and
    // the date checked further down come from these arguments.
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=duration=1:size=160x120"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-metadata"),
             QStringLiteral("creation_time=2022-03-04T05:06:07Z"), klip});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  o.klasorEkle(o.kok);
  o.servis();
  o.tara();

  // Keyed by relative path, so two rows with one path would fall together here. The comparison of
  // row counts at the end of the test would then show the difference.
  std::map<QString, Oge> satirlar;
  for (const Oge &s : o.satirlar())
    satirlar[s.goreliYol] = s;
  QStringList beklenen = {u"2021/yaz/foto.jpg"_qs, u"IMG_20230415_123456.png"_qs, u"IMG.jpg"_qs, u"img.jpg"_qs,
                          u"a/b/c/notlar.txt"_qs};
  if (!klip.isEmpty())
    beklenen << u"video/klip.mp4"_qs;
  QStringList bulunan;
  for (const auto &[goreli, s] : satirlar)
    bulunan << goreli;
  beklenen.sort();
  bulunan.sort();
  EXPECT_EQ(bulunan, beklenen) << "hidden, Android and unknown kinds stay out; IMG.jpg and img.jpg are two items";

  for (const auto &[goreli, s] : satirlar) {
    SCOPED_TRACE(goreli.toStdString());
    EXPECT_FALSE(s.silindi);
    EXPECT_EQ(s.klasorYolu, o.kok);
    EXPECT_EQ(s.dosyaAdi, QFileInfo(goreli).fileName());
    EXPECT_EQ(s.boyut, QFileInfo(o.kok + u'/' + goreli).size());
    // The key is worked out again from the absolute path with candidate number 0: in a fresh
    // database no other row can hold that key yet.
    EXPECT_EQ(s.uuid, OgeSorgulari::yerelUuidAdayi(o.kok + u'/' + goreli, 0));
    // If the signature cannot be computed here, the expected value becomes a word that cannot
    // match a real one, so the check fails instead of reading an empty optional.
    EXPECT_EQ(s.icerikImzasi, IcerikImzasi::hesaplaEszamanli(o.kok + u'/' + goreli).value_or(u"yok"_qs));
  }
  EXPECT_EQ(satirlar[u"2021/yaz/foto.jpg"_qs].tur, u"resim"_qs);
  EXPECT_EQ(satirlar[u"2021/yaz/foto.jpg"_qs].tarih, yerel(2021, 6, 1, 10, 20, 30));
  EXPECT_EQ(satirlar[u"IMG_20230415_123456.png"_qs].tarih, yerel(2023, 4, 15, 12, 34, 56));
  EXPECT_EQ(satirlar[u"a/b/c/notlar.txt"_qs].tur, u"dokuman"_qs);
  // The text file has no date in its name or metadata, so its modification time is expected. Whole
  // seconds are compared, which leaves the stored precision below a second out of the test.
  EXPECT_EQ(satirlar[u"a/b/c/notlar.txt"_qs].tarih.toSecsSinceEpoch(),
            QFileInfo(o.kok + u"/a/b/c/notlar.txt"_qs).lastModified().toSecsSinceEpoch());
  if (!klip.isEmpty()) {
    const Oge &v = satirlar[u"video/klip.mp4"_qs];
    EXPECT_EQ(v.tur, u"video"_qs);
    // The clip's time is given in UTC, so it is compared as a moment in time; the result does not
    // depend on the time zone of the machine running the test.
    EXPECT_EQ(v.tarih.toMSecsSinceEpoch(), QDateTime(QDate(2022, 3, 4), QTime(5, 6, 7), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(v.genislik, 160);
    EXPECT_EQ(v.yukseklik, 120);
    EXPECT_GE(v.faststart, 0);
    EXPECT_FALSE(v.codec.isEmpty());
    EXPECT_NE(v.codec, u"-"_qs);
  }

  // Nothing changed: the second scan and its pipeline write no item row.
  {
    OgeYazimSayaci sayac(o.v);
    o.tara();
    // Notifications come through the event loop. Without this wait a late one could arrive after
    // the check and a needless write would go unnoticed.
    olaylariIsle(50);
    EXPECT_EQ(sayac.sayi, 0);
  }

  // A removed file's row is marked deleted under its key; back again, it gets that key.
  const QString anahtar = satirlar[u"2021/yaz/foto.jpg"_qs].uuid;
  // The file is moved out of the watched folder instead of being removed, so exactly the same
  // bytes and modification time can return later.
  const QString kopya = o.ev.yol() + QStringLiteral("/foto.kopya");
  ASSERT_TRUE(QFile::rename(foto, kopya));
  o.tara();
  auto silinen = o.satir(QStringLiteral("foto.jpg"));
  ASSERT_TRUE(silinen);
  EXPECT_TRUE(silinen->silindi);
  EXPECT_EQ(silinen->uuid, anahtar);
  EXPECT_FALSE(o.satir(QStringLiteral("IMG.jpg"))->silindi);
  ASSERT_TRUE(QFile::rename(kopya, foto));
  o.tara();
  auto geri = o.satir(QStringLiteral("foto.jpg"));
  ASSERT_TRUE(geri);
  EXPECT_FALSE(geri->silindi);
  EXPECT_EQ(geri->uuid, anahtar);
  // The returning file must take its old row back: a second row beside the deleted one would make
  // the count one too high.
  EXPECT_EQ(o.satirlar().size(), satirlar.size());
}

TEST(IndeksleyiciTamTarama, DegisenAgacinSatirlariYeniDizinlemeninkiyleAyni) {
  // After renames (one of letter case only), a touch, a resize, a removal, additions and
  // a name that is not UTF-8, the live rows are the ones a first scan of the tree as it
  // now is would make, every path gone leaves its row deleted under its key, and a
  // file only touched keeps its row as it was.
  IndeksOrtami o;
  // Each of these files gets the same four bytes, so only a path, a time or a later size can tell
  // them apart. The plain, cased and non-ASCII names each get their own kind of change below.
  const QStringList ilk = {u"kalan.jpg"_qs, u"tasinan.jpg"_qs, u"dokunulan.png"_qs, u"buyuyen.mp3"_qs,
                           u"giden.pdf"_qs, u"harf.jpg"_qs,    u"alt/çiçek.jpg"_qs, u"alt/İz.MP4"_qs};
  for (const QString &g : ilk)
    o.yaz(g, "1234");
  o.klasorEkle(o.kok);
  o.servis();
  o.tara();
  ASSERT_EQ(o.satirlar().size(), std::size_t(ilk.size()));
  const std::optional<Oge> dokunulanOnce = o.satir(u"dokunulan.png"_qs);
  ASSERT_TRUE(dokunulanOnce);

  auto yol = [&](const QString &g) { return o.kok + u'/' + g; };
  ASSERT_TRUE(QFile::rename(yol(u"tasinan.jpg"_qs), yol(u"alt/tasindi.jpg"_qs)));
  ASSERT_TRUE(QFile::rename(yol(u"harf.jpg"_qs), yol(u"Harf.jpg"_qs)));
  ASSERT_TRUE(QFile::rename(yol(u"alt/çiçek.jpg"_qs), yol(u"alt/Çiçek.jpg"_qs)));
  QFile dokunulan(yol(u"dokunulan.png"_qs));
  ASSERT_TRUE(dokunulan.open(QIODevice::ReadWrite));
  // Only the time moves, three days back; the size stays at 4 bytes. The row must therefore keep
  // both its update time and its date, which the last two checks compare with the copy taken
  // before.
  ASSERT_TRUE(dokunulan.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
  dokunulan.close();
  o.yaz(u"buyuyen.mp3"_qs, "123456789");
  ASSERT_TRUE(QFile::remove(yol(u"giden.pdf"_qs)));
  o.yaz(u"yeni/eklenen.webp"_qs);
  o.yaz(u"yeni/ölçü.txt"_qs);
  // The byte 0xff never occurs in UTF-8, so this name cannot pass through a QString unchanged. The
  // path is therefore put together as bytes and opened with the system call instead of QFile.
  const QByteArray utf8Degil = QFile::encodeName(o.kok) + "/bozuk\xff.jpg";
  {
    const int fd = ::open(utf8Degil.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
  }
  o.tara();

  // Nine live paths: of the eight first files four keep their names, three were renamed and two
  // are new. The file with the undecodable name is left out on purpose, so a row made for it would
  // fail the comparison.
  const QStringList simdi = {u"kalan.jpg"_qs,   u"alt/tasindi.jpg"_qs,   u"dokunulan.png"_qs,
                             u"buyuyen.mp3"_qs, u"Harf.jpg"_qs,          u"alt/Çiçek.jpg"_qs,
                             u"alt/İz.MP4"_qs,  u"yeni/eklenen.webp"_qs, u"yeni/ölçü.txt"_qs};
  // A rename leaves the old path behind as a deleted row, even when only the letter case changed,
  // so the three renamed files stand here beside the one really removed.
  const QStringList gidenler = {u"tasinan.jpg"_qs, u"giden.pdf"_qs, u"harf.jpg"_qs, u"alt/çiçek.jpg"_qs};
  std::map<QString, Oge> canli, silinmis;
  for (const Oge &s : o.satirlar())
    (s.silindi ? silinmis : canli)[s.goreliYol] = s;
  QStringList canliYollar, silinmisYollar;
  for (const auto &[g, s] : canli)
    canliYollar << g;
  for (const auto &[g, s] : silinmis)
    silinmisYollar << g;
  // Only the expected lists need sorting: the found ones come out of std::map, which already holds
  // its QString keys in the same order that QStringList::sort gives.
  auto sirali = [](QStringList l) {
    l.sort();
    return l;
  };
  EXPECT_EQ(canliYollar, sirali(simdi));
  EXPECT_EQ(silinmisYollar, sirali(gidenler));
  for (const QString &g : simdi) {
    SCOPED_TRACE(g.toStdString());
    const Oge &s = canli[g];
    EXPECT_EQ(s.uuid, OgeSorgulari::yerelUuidAdayi(yol(g), 0));
    EXPECT_EQ(s.klasorYolu, o.kok);
    EXPECT_EQ(s.dosyaAdi, QFileInfo(g).fileName());
    EXPECT_EQ(s.boyut, QFileInfo(yol(g)).size());
    EXPECT_EQ(std::optional<QString>(s.tur), DosyaTurleri::turBul(g));
  }
  for (const QString &g : gidenler)
    EXPECT_EQ(silinmis[g].uuid, OgeSorgulari::yerelUuidAdayi(yol(g), 0)) << g.toStdString();
  const Oge &d = canli[u"dokunulan.png"_qs];
  EXPECT_EQ(d.guncelleme, dokunulanOnce->guncelleme) << "a file only touched is left alone";
  EXPECT_EQ(d.tarih, dokunulanOnce->tarih);
}

// Runs one normal scan and one with the root folder gone. A missing folder says nothing about its
// files, so the rows must stay live, while the pipeline and the first-pass flag must still go
// through.
TEST(IndeksleyiciTamTarama, EksikKlasorSatirlariniBirakirVeBosListeHattiBaslatir) {
  IndeksOrtami o;
  o.resim(QStringLiteral("a.jpg"));
  o.klasorEkle(o.kok);
  IndeksEtkinligi son;
  int etkinlik = 0, hat = 0;
  IndeksleyiciBaglantilari b;
  b.etkinlikEkle = [&](const IndeksEtkinligi &e) {
    son = e;
    ++etkinlik;
  };
  auto &s = o.servis(b);
  QObject::connect(&s, &IndeksleyiciServisi::hatBitti, [&] { ++hat; });
  o.tara();
  EXPECT_EQ(son.tur, u"imza"_qs);
  ASSERT_EQ(o.satirlar().size(), 1u);
  // The folder goes away (an unplugged disk): its rows stay as they are.
  ASSERT_TRUE(QDir(o.kok).removeRecursively());
  // Only the event count starts again at zero. The pipeline count keeps running, which is why 2 is
  // expected below: one for each scan.
  etkinlik = 0;
  o.tara();
  EXPECT_FALSE(o.satirlar().at(0).silindi);
  EXPECT_EQ(etkinlik, 0) << "no file looked at, no signature missing: nothing to log";
  EXPECT_EQ(hat, 2) << "the pipeline still ran";
  EXPECT_TRUE(s.ilkGecisTamamlandi());
  EXPECT_EQ(o.tercihler.mantiksal(QStringLiteral("indeks_ilk_gecis_yapildi")), true);
}

TEST(IndeksleyiciTamTarama, OkunamayanAltKlasorTaramayiDurdurmazVeSilmez) {
  // Root may read a folder whatever its permission bits say, which would leave nothing unreadable
  // to test. When this call returns true, the body is skipped in this process.
  if (yetkisizKopyadaCalistir())
    return;
  IndeksOrtami o;
  o.resim(QStringLiteral("acik/a.jpg"));
  o.resim(QStringLiteral("kapali/b.jpg"));
  // Added after the main folder, so a scan that gave up at the unreadable subfolder would never
  // reach d.pdf in here.
  const QString ikinci = o.ev.yol() + QStringLiteral("/Ikinci");
  o.yaz(QStringLiteral("c.pdf"), "pdf", ikinci);
  o.klasorEkle(o.kok);
  o.klasorEkle(ikinci);
  o.servis();
  o.tara();
  ASSERT_EQ(o.satirlar().size(), 3u);
  LogYakalayici log;
  const QString kapali = o.kok + QStringLiteral("/kapali");
  ASSERT_TRUE(QFile::setPermissions(kapali, QFileDevice::Permissions()));
  o.resim(QStringLiteral("acik/yeni.jpg"));
  o.yaz(QStringLiteral("d.pdf"), "pdf", ikinci);
  o.tara();
  // The second scan meets the same closed folder again; it is there for the last check, that the
  // path turns up in the log a single time.
  o.tara();
  // The rights come back before any check: a folder without them cannot be listed or emptied, not
  // even by its owner, and the temporary tree has to be removed at the end.
  QFile::setPermissions(kapali, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_FALSE(o.satir(QStringLiteral("b.jpg"))->silindi) << "unknown is not gone";
  EXPECT_TRUE(o.satir(QStringLiteral("yeni.jpg")));
  EXPECT_TRUE(o.satir(QStringLiteral("d.pdf"))) << "the folders after it are still scanned";
  EXPECT_EQ(LogYakalayici::satirlar().filter(kapali).size(), 1) << "logged once";
}

// ---- The scan plan ----

namespace {

// Builds a live row without a thumbnail. The -1 in thumbHataBoyut can never equal a file size, so
// no earlier failure holds the file back until a case sets one.
Oge satirYap(const QString &kok, const QString &goreli, qint64 boyut, const QString &uuid) {
  Oge o;
  o.uuid = uuid;
  o.klasorYolu = kok;
  o.goreliYol = goreli;
  o.dosyaAdi = QFileInfo(goreli).fileName();
  o.boyut = boyut;
  o.thumbHataBoyut = -1;
  o.faststart = -1;
  return o;
}

} // namespace

// Each case sets a stored row of 10 bytes against a scanned size and says whether the file must be
// written. No a.jpg exists on disk; only the thumbnail file is real, because its presence is part
// of the decision.
TEST(TaramaPlani, DosyaBasinaKarar) {
  QTemporaryDir d;
  const QString kok = d.path();
  const QString thumb = d.filePath(QStringLiteral("t.jpg"));
  // An empty file is enough, since the cases only tell a thumbnail that exists from one that does
  // not. The temporary QFile closes at the end of the statement.
  QFile(thumb).open(QIODevice::WriteOnly);
  struct Durum {
    const char *ad;
    // An empty function and one that does nothing are different cases: the first leaves the file
    // without a row, the second gives it the plain row from satirYap.
    std::function<void(Oge &)> satir; // nothing: no row
    qint64 dosyaBoyutu;
    const char *dosya;
    bool thumbnailBeklenir;
    bool yazilir;
    bool boyutDegisti;
    bool thumbKalir;
  };
  // A recorded failure holds only for its own size: failed at 10 and still 10 means no write,
  // failed at 10 and now 11 means write. A changed size also drops the old thumbnail, while a
  // deleted row returning at 10 bytes keeps it.
  const std::vector<Durum> durumlar = {
      {"unchanged with its thumbnail", [&](Oge &o) { o.thumbnailYolu = thumb; }, 10, "a.jpg", true, false, false,
       false},
      {"thumbnail failed at this size", [](Oge &o) { o.thumbHataBoyut = 10; }, 10, "a.jpg", true, false, false, false},
      {"grown by one byte after a failure", [](Oge &o) { o.thumbHataBoyut = 10; }, 11, "a.jpg", true, true, true,
       false},
      {"grown, thumbnail dropped", [&](Oge &o) { o.thumbnailYolu = thumb; }, 11, "a.jpg", true, true, true, false},
      {"thumbnail file gone", [](Oge &o) { o.thumbnailYolu = u"/yok/t.jpg"_qs; }, 10, "a.jpg", true, true, false,
       false},
      {"deleted row comes back",
       [&](Oge &o) {
         o.silindi = true;
         o.thumbnailYolu = thumb;
       },
       10, "a.jpg", true, true, false, true},
      {"no thumbnail wanted, one exists", [&](Oge &o) { o.thumbnailYolu = thumb; }, 10, "a.doc", true, false, false,
       false},
      {"no thumbnail service", {}, 10, "a.jpg", true, true, false, false},
      {"no service, thumbnail-less row settled", [](Oge &) {}, 10, "a.jpg", false, false, false, false},
      {"new file", {}, 10, "a.jpg", true, true, false, false},
  };
  for (const Durum &c : durumlar) {
    SCOPED_TRACE(c.ad);
    const QString yol = kok + u'/' + QLatin1String(c.dosya);
    std::vector<Oge> satirlar;
    if (c.satir) {
      satirlar.push_back(satirYap(kok, QLatin1String(c.dosya), 10, OgeSorgulari::yerelUuidAdayi(yol, 0)));
      c.satir(satirlar.back());
    }
    KlasorTaramasi t;
    // The kind is read from the optional without a test, so every file name in the table needs an
    // extension that turBul knows.
    t.dosyalar.push_back({yol, *DosyaTurleri::turBul(yol), c.dosyaBoyutu, 1000});
    const KlasorPlani p = tamTaramaPlani(kok, t, satirlar, c.thumbnailBeklenir);
    EXPECT_EQ(p.incelenen, 1);
    EXPECT_TRUE(p.gorulenler.contains(OgeSorgulari::yerelUuidAdayi(yol, 0)));
    // Has to be an ASSERT, because front() below on an empty list would be undefined behaviour.
    ASSERT_EQ(p.yazilacaklar.size(), c.yazilir ? 1u : 0u);
    if (c.yazilir) {
      const TaramaAdayi &a = p.yazilacaklar.front();
      EXPECT_EQ(a.boyutDegisti, c.boyutDegisti);
      EXPECT_EQ(a.thumbnailYolu.isEmpty(), !c.thumbKalir);
      EXPECT_EQ(a.goreliYol, QLatin1String(c.dosya));
    }
  }
}

TEST(TaramaPlani, AnahtarlarYolaGore) {
  const QString kok = u"/ev/Resimler"_qs;
  const QString yol = kok + u"/a.jpg"_qs;
  const QString aday0 = OgeSorgulari::yerelUuidAdayi(yol, 0);
  const QString aday1 = OgeSorgulari::yerelUuidAdayi(yol, 1);
  // A deleted row of another folder still holds the first candidate: a new file there
  // never takes it.
  std::vector<Oge> satirlar = {satirYap(u"/baska"_qs, u"x.jpg"_qs, 1, aday0)};
  satirlar[0].silindi = true;
  AnahtarBulucu b(satirlar);
  EXPECT_EQ(b.uuidBul(yol), aday1);

  // Same path twice (a live row and a deleted one): the live row's key.
  std::vector<Oge> ikiz = {satirYap(kok, u"a.jpg"_qs, 1, u"silinmis"_qs), satirYap(kok, u"./a.jpg"_qs, 1, u"canli"_qs)};
  // The deleted row stands first, so taking the first match would give the wrong key. The live one
  // is stored as "./a.jpg", so it is found only if paths are compared in cleaned form.
  ikiz[0].silindi = true;
  AnahtarBulucu b2(ikiz);
  EXPECT_EQ(b2.uuidBul(yol), u"canli"_qs);
  EXPECT_EQ(b2.uuidBul(kok + u"/A.jpg"_qs), OgeSorgulari::yerelUuidAdayi(kok + u"/A.jpg"_qs, 0))
      << "letter case makes another file";
  // The empty and "." parts fall away and "c/.." cancels out, leaving /a/b/d.jpg. The Windows form
  // below also turns backslashes round and lowers the case, so there letter case does not make
  // another file.
  EXPECT_EQ(yolAnahtari(u"/a//b/./c/../d.jpg"_qs), u"/a/b/d.jpg"_qs);
  EXPECT_EQ(yolAnahtariWindows(u"C:\\Users\\A\\.\\Resim.JPG"_qs), u"c:/users/a/resim.jpg"_qs);
}

// The scan result lists no files at all, so any key counted as seen comes from the unreadable
// folder. "kapalidegil" begins with the same letters as "kapali" and guards against a bare prefix
// match without the path separator.
TEST(TaramaPlani, OkunamayanAltKlasorunSatirlariGorulmusSayilir) {
  const QString kok = u"/ev/Resimler"_qs;
  std::vector<Oge> satirlar = {
      satirYap(kok, u"kapali/b.jpg"_qs, 1, u"b"_qs), satirYap(kok, u"kapali/alt/c.jpg"_qs, 1, u"c"_qs),
      satirYap(kok, u"kapalidegil/d.jpg"_qs, 1, u"d"_qs), satirYap(kok, u"e.jpg"_qs, 1, u"e"_qs)};
  KlasorTaramasi t;
  t.okunamayanlar << kok + u"/kapali"_qs;
  KlasorPlani p = tamTaramaPlani(kok, t, satirlar, true);
  EXPECT_EQ(p.gorulenler.kume(), (QSet<QString>{u"b"_qs, u"c"_qs}));
  t.okunamayanlar = {kok};
  p = tamTaramaPlani(kok, t, satirlar, true);
  EXPECT_EQ(p.gorulenler.size(), 4) << "an unreadable root keeps every row";
}

TEST(TaramaPlani, DarOkumaTamSatirlarlaAyniPlaniVerir) {
  // The scan's own read (the compared columns, keyed by path on the database worker)
  // and the whole rows make the same plan over unchanged, resized, new and vanished
  // files, a deleted row coming back and thumbnails kept.
  IndeksOrtami o(true);
  o.resim(u"ayni.jpg"_qs);
  o.resim(u"alt/buyuyen.jpg"_qs);
  o.resim(u"alt/giden.jpg"_qs);
  const QString donen = o.resim(u"donen.jpg"_qs);
  o.yaz(u"belge.txt"_qs, "a");
  o.klasorEkle(o.kok);
  o.servis();
  o.tara();
  // Thumbnails reach the rows a moment after the pipeline (the database defers them).
  ASSERT_TRUE(bekleKadar([&] {
    for (const Oge &s : o.satirlar())
      if (s.tur == u"resim"_qs && s.thumbnailYolu.isEmpty())
        return false;
    return true;
  }));
  // Two steps are needed for a deleted row that still has its thumbnail: remove and scan, then
  // write the same picture again without scanning, so that the plans below are the first to see it
  // back.
  ASSERT_TRUE(QFile::remove(donen));
  o.tara();
  ASSERT_TRUE(o.satir(u"donen.jpg"_qs) && o.satir(u"donen.jpg"_qs)->silindi);
  o.resim(u"donen.jpg"_qs);
  o.yaz(u"alt/buyuyen.jpg"_qs, QByteArray(5000, 'x'));
  ASSERT_TRUE(QFile::remove(o.kok + u"/alt/giden.jpg"_qs));
  o.resim(u"yeni.jpg"_qs);
  const QString giden = o.satir(u"giden.jpg"_qs)->uuid;

  // From here on the service is not asked to scan again. Both plans use this one reading of the
  // disk and must differ, if at all, only through how the rows were read.
  const KlasorTaramasi t = DosyaTurleri::klasoruTara(o.kok);
  const KlasorPlani tam = tamTaramaPlani(o.kok, t, o.satirlar(), true);
  auto okuma = o.v.calistir(
      [](vt::SqlBaglantisi &b) { return std::make_shared<const KayitliSatirlar>(yerelTaramaSatirlariOku(b)); });
  const std::shared_ptr<const KayitliSatirlar> dar = tamamla(std::move(okuma));
  const KlasorPlani plan = tamTaramaPlani(o.kok, t, *dar, true);

  // Joins the compared fields of each candidate into one line of text, in plan order, so a
  // mismatch prints the file and the field instead of two unreadable structures.
  auto ozet = [](const KlasorPlani &p) {
    QStringList l;
    for (const TaramaAdayi &a : p.yazilacaklar)
      l << QStringList{a.dosyaAdi,
                       a.uuid,
                       a.goreliYol,
                       a.dosya.yol,
                       QString::number(a.dosya.boyut),
                       QString::number(a.satirVar),
                       QString::number(a.boyutDegisti),
                       a.thumbnailYolu,
                       a.yedekleyenCihazId,
                       QString::number(a.thumbGerekir),
                       QString::number(a.mevcutSure),
                       QString::number(a.mevcutFaststart)}
               .join(u'|');
    return l;
  };
  EXPECT_EQ(ozet(plan), ozet(tam));
  EXPECT_EQ(plan.gorulenler.kume(), tam.gorulenler.kume());
  EXPECT_EQ(plan.incelenen, tam.incelenen);
  // The files now on disk are ayni, buyuyen, donen, belge and yeni. The removed giden is not
  // looked at, and its key must be missing from the seen ones so that its row can be marked
  // deleted.
  EXPECT_EQ(plan.incelenen, 5);
  QStringList yazilanlar;
  for (const TaramaAdayi &a : plan.yazilacaklar)
    yazilanlar << a.dosyaAdi;
  yazilanlar.sort();
  EXPECT_EQ(yazilanlar, (QStringList{u"buyuyen.jpg"_qs, u"donen.jpg"_qs, u"yeni.jpg"_qs}));
  for (const TaramaAdayi &a : plan.yazilacaklar) {
    SCOPED_TRACE(a.dosyaAdi.toStdString());
    EXPECT_EQ(a.satirVar, a.dosyaAdi != u"yeni.jpg"_qs);
    EXPECT_EQ(a.boyutDegisti, a.dosyaAdi == u"buyuyen.jpg"_qs);
    EXPECT_EQ(a.thumbnailYolu.isEmpty(), a.dosyaAdi != u"donen.jpg"_qs) << "a row back unchanged keeps its thumbnail";
  }
  EXPECT_FALSE(plan.gorulenler.contains(giden));
  EXPECT_EQ(plan.gorulenler.size(), 5);
}

TEST(TaramaPlani, UzunListeninPlaniParcalarininkiyleAyni) {
  // A long list is looked up on several workers; its plan is the one its short parts,
  // each planned alone over the same rows, give one after the other. Six kinds of file
  // in turn: unchanged with its thumbnail, thumbnail gone, resized, new, a deleted row
  // coming back with its thumbnail, thumbnail failed at this size.
  QTemporaryDir d;
  const QString kok = d.path() + u"/Resimler"_qs;
  const QString thumb = d.filePath(u"t.jpg"_qs);
  QFile(thumb).open(QIODevice::WriteOnly);
  // A multiple of 6, so each kind has 1500 files. Kinds 1 to 4 are written and 0 and 5 are not,
  // which gives the 6000 candidates expected below.
  constexpr int kDosya = 9000;
  std::vector<Oge> satirlar;
  KlasorTaramasi t;
  for (int i = 0; i < kDosya; ++i) {
    // Seven folders against six kinds share no factor, so every folder gets files of every kind.
    const QString goreli = u"a%1/IMG_%2.jpg"_qs.arg(i % 7).arg(i);
    t.dosyalar.push_back({kok + u'/' + goreli, u"resim"_qs, 10, 1000});
    // The key is made from the number, not from the path, so a candidate carrying it can only have
    // got it from its stored row.
    Oge o = satirYap(kok, goreli, 10, u"k%1"_qs.arg(i));
    switch (i % 6) {
    case 0:
      o.thumbnailYolu = thumb;
      break;
    case 1:
      o.thumbnailYolu = d.filePath(u"yok.jpg"_qs);
      break;
    case 2:
      o.boyut = 11;
      break;
    case 3:
      continue; // no row
    case 4:
      o.silindi = true;
      o.thumbnailYolu = thumb;
      break;
    case 5:
      o.thumbHataBoyut = 10;
      break;
    }
    satirlar.push_back(std::move(o));
  }
  const KayitliSatirlar kayitli(satirlar);
  auto ozet = [](const KlasorPlani &p) {
    QStringList l;
    for (const TaramaAdayi &a : p.yazilacaklar)
      l << QStringList{a.uuid,
                       a.goreliYol,
                       QString::number(a.satirVar),
                       QString::number(a.boyutDegisti),
                       a.thumbnailYolu,
                       QString::number(a.thumbGerekir)}
               .join(u'|');
    return l;
  };
  const KlasorPlani butun = tamTaramaPlani(kok, t, kayitli, true);
  QStringList parcalardan;
  QSet<QString> parcalarinGordugu;
  // Goes through the list in order, 18 parts of 500. Joining their plans in that order and
  // comparing lists, not sets, also demands that the long plan keeps the order of the files.
  for (int bas = 0; bas < kDosya; bas += 500) {
    KlasorTaramasi parca;
    parca.dosyalar.assign(t.dosyalar.begin() + bas, t.dosyalar.begin() + std::min(kDosya, bas + 500));
    const KlasorPlani p = tamTaramaPlani(kok, parca, kayitli, true);
    parcalardan << ozet(p);
    parcalarinGordugu.unite(p.gorulenler.kume());
  }
  EXPECT_EQ(ozet(butun), parcalardan);
  EXPECT_EQ(butun.gorulenler.kume(), parcalarinGordugu);
  EXPECT_EQ(butun.gorulenler.size(), kDosya);
  EXPECT_EQ(butun.incelenen, kDosya);
  ASSERT_EQ(butun.yazilacaklar.size(), std::size_t(kDosya / 6 * 4));
  for (const TaramaAdayi &a : butun.yazilacaklar) {
    // Gets the number back from the path: ".../a4/IMG_123.jpg" gives "123.jpg" after the last
    // underscore and then 123. Counting from the end keeps an underscore in the temporary folder's
    // name from mattering.
    const int i = a.dosya.yol.section(u'_', -1).section(u'.', 0, 0).toInt();
    SCOPED_TRACE(i);
    EXPECT_NE(i % 6, 0);
    EXPECT_NE(i % 6, 5);
    EXPECT_EQ(a.thumbnailYolu.isEmpty(), i % 6 != 4) << "only the row coming back keeps its thumbnail";
  }
}

TEST(TaramaPlani, BaskaYazilisliKlasorunSatiriAnahtariniVerirAmaBuKlasorunSayilmaz) {
  // A row at the file's path stored under another spelling of the folder gives its key
  // but is not this folder's row: the file is written, moving the row here.
  const QString kok = u"/ev/Resimler"_qs;
  std::vector<Oge> satirlar = {satirYap(kok + u'/', u"a.jpg"_qs, 10, u"baska"_qs),
                               satirYap(kok, u"b.jpg"_qs, 10, u"bu"_qs)};
  KlasorTaramasi t;
  t.dosyalar.push_back({kok + u"/a.jpg"_qs, u"resim"_qs, 10, 1000});
  t.dosyalar.push_back({kok + u"/b.jpg"_qs, u"resim"_qs, 10, 1000});
  // b.jpg is the control: same folder spelling, same size and no thumbnail wanted, so it is seen
  // but not written. a.jpg has the same size too, so the spelling of its folder is the only reason
  // to write it.
  const KlasorPlani p = tamTaramaPlani(kok, t, satirlar, false);
  ASSERT_EQ(p.yazilacaklar.size(), 1u);
  EXPECT_EQ(p.yazilacaklar[0].uuid, u"baska"_qs);
  EXPECT_FALSE(p.yazilacaklar[0].satirVar);
  EXPECT_EQ(p.gorulenler.kume(), (QSet<QString>{u"baska"_qs, u"bu"_qs}));
}

TEST(TaramaPlani, YolAnahtariCleanPathIleAyni) {
  // Clean paths are taken as they are; every other form goes through QDir::cleanPath.
  for (const char *y : {"/a/b.jpg",
                        "/",
                        "",
                        ".",
                        "..",
                        "a",
                        "a/b",
                        "/a/",
                        "a/b/",
                        "//a",
                        "/a//b",
                        "/a/./b",
                        "/a/../b",
                        "/a/.",
                        "/a/..",
                        "./a",
                        "../a",
                        "/.gizli/x",
                        "/a/.b",
                        "/a/..b",
                        "/a/b.",
                        "/a/b/../../..",
                        "/a/b/c/./../d",
                        "/ü/ğ.jpg"}) {
    const QString yol = QString::fromUtf8(y);
    // The expected value comes from Qt itself. Names such as ".gizli", "..b" and "b." are in the
    // list because they contain dots without being a "." or ".." part, and must come through
    // whole.
    EXPECT_EQ(yolAnahtari(yol), QDir::cleanPath(yol)) << y;
  }
}

TEST(DosyaTurleriTarama, BoyutZamanHaricVeBaglantilar) {
  IndeksOrtami o;
  o.yaz(QStringLiteral("a.jpg"), "12345");
  o.yaz(QStringLiteral("ic/b.mp4"), "1");
  o.yaz(QStringLiteral("ic/icerde/c.mp3"), "1");
  o.yaz(QStringLiteral("baska/d.pdf"), "1");
  o.yaz(QStringLiteral("e.bin"), "1");
  // Points from ic back to the root, so a walk that followed links would go round in circles. The
  // next link names a plain file and would show up as a second picture.
  ASSERT_EQ(::symlink("..", QFile::encodeName(o.kok + QStringLiteral("/ic/dongu")).constData()), 0);
  ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(o.kok + QStringLiteral("/bag.jpg")).constData()), 0);
  // The root is given with a slash at its end on purpose. The paths found must still have just one
  // there, or cutting off the root's length plus one would leave a stray slash in the names below.
  const KlasorTaramasi t = DosyaTurleri::klasoruTara(o.kok + QStringLiteral("/"), {o.kok + QStringLiteral("/baska")});
  QStringList yollar;
  for (const TaranmisDosya &d : t.dosyalar)
    yollar << d.yol.mid(o.kok.size() + 1);
  yollar.sort();
  EXPECT_EQ(yollar, (QStringList{u"a.jpg"_qs, u"ic/b.mp4"_qs, u"ic/icerde/c.mp3"_qs}))
      << "links (the loop too) are not followed, the nested watched folder is left to itself";
  EXPECT_TRUE(t.okunamayanlar.isEmpty());
  const auto a = std::find_if(t.dosyalar.begin(), t.dosyalar.end(),
                              [](const TaranmisDosya &d) { return d.yol.endsWith(u"/a.jpg"_qs); });
  ASSERT_NE(a, t.dosyalar.end());
  EXPECT_EQ(a->boyut, 5);
  EXPECT_EQ(a->tur, u"resim"_qs);
  EXPECT_EQ(a->degisimMs, QFileInfo(o.kok + QStringLiteral("/a.jpg")).lastModified().toMSecsSinceEpoch());
  const KlasorTaramasi yok = DosyaTurleri::klasoruTara(o.kok + QStringLiteral("/yok"));
  // A root that does not exist is reported as unreadable, not as empty. The plan keeps every row
  // under an unreadable root, so a folder that has gone away loses none.
  EXPECT_EQ(yok.okunamayanlar, QStringList{o.kok + QStringLiteral("/yok")});
}

// The inner folder is watched both by itself and as part of the outer one. If each scan gave the
// file to whichever folder came last, its row would change owner every time; the second scan must
// write nothing.
TEST(IndeksleyiciTamTarama, IcIceKlasorlerdeDosyaEnDerinKlasorunOlurVeGidipGelmez) {
  IndeksOrtami o;
  const QString ic = o.kok + QStringLiteral("/ic");
  o.resim(QStringLiteral("dis.jpg"));
  o.resim(QStringLiteral("ic/alt/derin.jpg"));
  o.klasorEkle(o.kok);
  o.klasorEkle(ic);
  o.servis();
  o.tara();
  ASSERT_EQ(o.satirlar().size(), 2u);
  EXPECT_EQ(o.satir(u"dis.jpg"_qs)->klasorYolu, o.kok);
  EXPECT_EQ(o.satir(u"derin.jpg"_qs)->klasorYolu, ic);
  EXPECT_EQ(o.satir(u"derin.jpg"_qs)->goreliYol, u"alt/derin.jpg"_qs);
  OgeYazimSayaci sayac(o.v);
  o.tara();
  olaylariIsle(50);
  EXPECT_EQ(sayac.sayi, 0) << "each file belongs to one folder: nothing moves back and forth";
  EXPECT_EQ(o.satirlar().size(), 2u);
}

// A scan of a few thousand files commits its rows, signatures and thumbnails in dozens
// of batches; the card summaries watching the items run meanwhile at most once a second
// (the indexer tells the database it is busy), and the last one shows every item.
TEST(IndeksleyiciTamTarama, KartIzlemeleriTaramaBoyuncaSaniyedeEnCokBirKezCalisir) {
  IndeksOrtami o(true);
  o.klasorEkle(o.kok);
  // Spread over six folders, k0 to k5, with 500 files in each.
  constexpr int kDosya = 3000;
  for (int i = 0; i < kDosya; ++i)
    o.yaz(QStringLiteral("k%1/f%2.jpg").arg(i / 500).arg(i), QByteArray("veri ") + QByteArray::number(i));
  IndeksleyiciServisi &s = o.servis();
  // Filled by the callbacks through references, so these are declared before the context object
  // and the subscriptions and are destroyed after them.
  std::vector<qint64> kart, cihaz;
  QObject baglam;
  auto kartaEkle = [&](const OzetSorgulari::KartOzeti &k) { kart.push_back(k.sayi); };
  auto cihazaEkle = [&](const OzetSorgulari::KartOzeti &k) { cihaz.push_back(k.sayi); };
  Abonelik a = o.v.ozetler().kartOzetiIzle({}).dinle(&baglam, kartaEkle);
  Abonelik c = o.v.ozetler().cihazOzetiIzle("").dinle(&baglam, cihazaEkle);
  // Each watch delivers a first value by itself. Waiting for both keeps those runs out of the
  // counter read next, and makes back() valid later on.
  ASSERT_TRUE(bekleKadar([&] { return kart.size() == 1 && cihaz.size() == 1; }));
  const qint64 once = o.v.ozetler().izlemeCalismaSayisi();
  QElapsedTimer t;
  t.start();
  o.tara();
  ASSERT_TRUE(bekleKadar([&] { return kart.back() == kDosya && cihaz.back() == kDosya; }));
  // Whole seconds, rounded down; the 3 added below makes room for that and for the runs at either
  // end. A scan of 4.2 s gives 4, so each list may hold 7 values and the two watches together may
  // run 14 times.
  const qint64 saniye = t.elapsed() / 1000;
  EXPECT_TRUE(s.bosta());
  EXPECT_LE(qint64(kart.size()), saniye + 3) << t.elapsed() << " ms";
  EXPECT_LE(o.v.ozetler().izlemeCalismaSayisi() - once, 2 * (saniye + 3)) << t.elapsed() << " ms";
  EXPECT_EQ(o.thumb->cagri, kDosya);
}
