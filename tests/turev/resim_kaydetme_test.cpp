// Saving edited photos on real files: copy names and formats, replacing through links, the
// metadata read back by exiftool (an independent reader), a process killed between write
// and rename, a full disk, the editor's set saves, and the cleanup of old work folders.

#include "indeks/cekim_tarihi.h"
#include "l10n/app_l10n.h"
#include "platform/atomik_dosya.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "turev/duzenleme/calisma_klasoru.h"
#include "turev/duzenleme/resim_duzenle_oturumu.h"
#include "turev/duzenleme/resim_kaydetme.h"

#include "destek/test_ortami.h"
#include "turev/turev_fikstur.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;
using namespace kavilo::test;
namespace rk = kavilo::resim_kaydetme;

namespace {

// An unopenable file reads as an empty array, just like an empty one, so a comparison proves
// something only when the expected bytes are not empty.
QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Follows links, so a link reports its target's time. Anything finer than a millisecond is
// dropped, and -1 stands for a failed stat, which no time set in these tests equals.
qint64 degismeMs(const QString &yol) {
  struct stat s {};
  return ::stat(QFile::encodeName(yol).constData(), &s) == 0 ? qint64(s.st_mtim.tv_sec) * 1000 + s.st_mtim.tv_nsec / 1000000
                                                             : -1;
}

// Sets access and modification time alike: 1'600'000'000'123 becomes 1'600'000'000 s and
// 123'000'000 ns. A link is stamped itself, not its target, which the cleanup test needs to age a
// link. The ASSERT leaves only this helper; the calling test records the failure and runs on.
void zamanAyarla(const QString &yol, qint64 ms) {
  struct timespec z[2];
  z[0].tv_sec = z[1].tv_sec = time_t(ms / 1000);
  z[0].tv_nsec = z[1].tv_nsec = long(ms % 1000) * 1000000;
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(yol).constData(), z, AT_SYMLINK_NOFOLLOW), 0);
}

// The quantisation tables of a JPEG: equal for two files encoded at one quality.
QByteArray dqt(const QByteArray &jpeg) {
  QByteArray r;
  for (qsizetype i = jpeg.indexOf("\xFF\xDB"); i >= 0; i = jpeg.indexOf("\xFF\xDB", i + 2)) {
    // The two bytes after the marker are a big-endian length that counts itself but not the
    // marker, hence n + 2: a length of 67 copies 69 bytes.
    const int n = (quint8(jpeg[i + 2]) << 8) | quint8(jpeg[i + 3]);
    r += jpeg.mid(i, n + 2);
  }
  return r;
}

// With -j exiftool prints an array holding one object per file, and -n gives raw numbers, so
// Orientation reads as 6 and coordinates as decimal degrees. If the program does not start or
// finish in time, the object is empty and lookups fall back to their defaults.
QJsonObject exiftool(const QString &yol) {
  QProcess p;
  p.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"), yol});
  if (!p.waitForFinished(30000))
    return {};
  return QJsonDocument::fromJson(p.readAllStandardOutput()).array().first().toObject();
}

// Without -overwrite_original exiftool would leave a backup copy beside the picture. -n makes it
// take the values as raw numbers, as the reader above returns them.
bool exiftoolYaz(const QString &yol, const QStringList &etiketler) {
  QProcess p;
  p.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                  QStringLiteral("-n")} +
                                          etiketler + QStringList{yol});
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

class KaydetmeOrtami : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(klasor_.isValid());
    eskiOnbellek_ = qgetenv("XDG_CACHE_HOME");
    // Set before the test body runs, so a cache location looked up during the test lies inside the
    // temporary folder and the user's own cache is left alone.
    qputenv("XDG_CACHE_HOME", (klasor_.path() + "/onbellek").toUtf8());
  }
  void TearDown() override {
    olaylariIsle(50); // the sessions' folder removals
    qputenv("XDG_CACHE_HOME", eskiOnbellek_);
  }
  QString yol(const QString &ad) const { return klasor_.filePath(ad); }
  // A null format lets Qt choose by the suffix. A failed save is recorded but does not stop the
  // test, and the path is returned either way.
  QString resimYaz(const QString &ad, QSize boyut = {64, 48}, const char *bicim = nullptr) {
    EXPECT_TRUE(ornekResim(boyut.width(), boyut.height()).save(yol(ad), bicim));
    return yol(ad);
  }

  // Deletes itself with its contents when the fixture is destroyed, which is after TearDown has
  // let pending removals run.
  QTemporaryDir klasor_;
  QByteArray eskiOnbellek_;
};

} // namespace

TEST_F(KaydetmeOrtami, KopyaAdlariBicimlerVeZaman) {
  // 50 × 30 differs from the 64 × 48 sources, so the size alone tells whether a file holds the
  // edited picture.
  const QImage duzenli = ornekResim(50, 30, QColor(200, 30, 90));
  const QString a = resimYaz("a.jpg");
  zamanAyarla(a, 1'600'000'000'123);
  // With the plain name and (2) both taken, the copy has to move on to (3), and neither older file
  // may be touched.
  for (const char *ad : {"a (düzenlenmiş).jpg", "a (düzenlenmiş) (2).jpg"})
    ASSERT_TRUE(dosyaYaz(yol(QString::fromUtf8(ad)), "eski"));
  const auto ra = rk::yaz(a, duzenli, false);
  ASSERT_TRUE(ra);
  EXPECT_EQ(ra->yol, yol(u"a (düzenlenmiş) (3).jpg"_qs));
  EXPECT_FALSE(ra->uzerineYazildi);
  EXPECT_EQ(dqt(oku(ra->yol)), dqt(rk::kodla(duzenli, rk::Bicim::jpeg)));
  EXPECT_NE(dqt(rk::kodla(duzenli, rk::Bicim::jpeg)), dqt(kodla(duzenli, "JPEG"))); // not the default quality
  // The copy is dated exactly one second after its source, milliseconds kept: …000'123 becomes
  // …001'123.
  EXPECT_EQ(degismeMs(ra->yol), 1'600'000'001'123);
  EXPECT_EQ(oku(yol(u"a (düzenlenmiş).jpg"_qs)), "eski");
  // Names that start with a dot are listed only with QDir::Hidden; without it a leftover temporary
  // would go unnoticed.
  EXPECT_TRUE(QDir(klasor_.path()).entryList({QStringLiteral(".kavilo*")}, QDir::Hidden | QDir::Files).isEmpty());

  // The upper-case suffix has to be recognised as PNG, and the path must come back unchanged.
  const QString b = resimYaz("b.PNG", {64, 48}, "PNG");
  const auto rb = rk::yaz(b, duzenli, true);
  ASSERT_TRUE(rb);
  EXPECT_EQ(rb->yol, b);
  EXPECT_TRUE(rb->uzerineYazildi);
  EXPECT_TRUE(oku(b).startsWith("\x89PNG"));
  EXPECT_EQ(QImage(b).size(), QSize(50, 30));

  const QString c = resimYaz("c.webp", {64, 48}, "WEBP");
  const auto rc = rk::yaz(c, duzenli, false);
  ASSERT_TRUE(rc);
  EXPECT_EQ(rc->yol, yol(u"c (düzenlenmiş).webp"_qs));
  const QByteArray webp = oku(rc->yol);
  // A WebP file is a RIFF container: "RIFF", four bytes of size, then "WEBP" at offset 8.
  EXPECT_TRUE(webp.startsWith("RIFF") && webp.mid(8, 4) == "WEBP");

  const QString d = yol("d.gif"); // Qt reads GIF but writes none: a 1 × 1 one by hand
  // The length is given because the data contains zero bytes; without it the array would end at
  // the first one, after 7 bytes.
  const QByteArray gif("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02D\x01\0;", 35);
  ASSERT_TRUE(dosyaYaz(d, gif));
  ASSERT_FALSE(QImage(d).isNull());
  // Replacing is asked for, but a GIF cannot be written, so the result becomes a PNG copy, reports
  // that nothing was replaced and leaves the source byte for byte as it was.
  const auto rd = rk::yaz(d, duzenli, true);
  ASSERT_TRUE(rd);
  EXPECT_EQ(rd->yol, yol(u"d (düzenlenmiş).png"_qs));
  EXPECT_FALSE(rd->uzerineYazildi);
  EXPECT_TRUE(rd->pngKopya);
  EXPECT_TRUE(oku(rd->yol).startsWith("\x89PNG"));
  EXPECT_EQ(oku(d), gif);

  // a 255-byte name: the copy's name is shortened, never cut inside a character
  const QString uzun = QString(125, u'ş') + QStringLiteral(".jpg");
  // 125 letters of two bytes plus 4 for the suffix. The copy's addition takes 16 more, 270 in all
  // and 15 over the 255 limit. Cutting 15 bytes would split a ş, so at least eight letters must
  // go, which gives 254.
  ASSERT_EQ(uzun.toUtf8().size(), 254);
  const QString e = resimYaz(uzun);
  const auto re = rk::yaz(e, duzenli, false);
  ASSERT_TRUE(re);
  const QString ad = QFileInfo(re->yol).fileName();
  EXPECT_LE(ad.toUtf8().size(), 255);
  EXPECT_TRUE(ad.endsWith(u" (düzenlenmiş).jpg"));
  EXPECT_FALSE(ad.contains(QChar::ReplacementCharacter));
  EXPECT_TRUE(QFileInfo::exists(re->yol));

  // a link: its target is replaced, the link stays
  const QString hedef = resimYaz("hedef.jpg");
  const QString bag = yol("bag.jpg");
  ASSERT_EQ(::symlink(QFile::encodeName(hedef).constData(), QFile::encodeName(bag).constData()), 0);
  const auto rl = rk::yaz(bag, duzenli, true);
  ASSERT_TRUE(rl);
  // A rename onto the link's own path would put a regular file in its place and leave the target
  // with the old picture.
  EXPECT_TRUE(QFileInfo(bag).isSymLink());
  EXPECT_EQ(QImage(hedef).size(), QSize(50, 30));

  // a source gone before saving
  rk::YazmaHatasi h;
  EXPECT_FALSE(rk::yaz(yol("yok.jpg"), duzenli, false, &h));
  EXPECT_TRUE(h.kaynakYok);
}

TEST_F(KaydetmeOrtami, ExifTarihGpsVeYonelimKorunur) {
  const QString j = yol("exif.jpg");
  ASSERT_TRUE(dosyaYaz(j, exifliJpeg(ornekResim(80, 40), 6)));
  ASSERT_TRUE(exiftoolYaz(j, {QStringLiteral("-DateTimeOriginal=2021:05:06 07:08:09"),
                              QStringLiteral("-GPSLatitude=41.0125"), QStringLiteral("-GPSLatitudeRef=N"),
                              QStringLiteral("-GPSLongitude=28.975"), QStringLiteral("-GPSLongitudeRef=E"),
                              QStringLiteral("-Model=Deneme 1")}));
  const QJsonObject once = exiftool(j);
  // Checks that writing the other tags kept the orientation; otherwise the later checks for an
  // upright result would prove nothing.
  ASSERT_EQ(once.value("Orientation").toInt(), 6);

  auto o = std::make_unique<ResimDuzenleOturumu>(ResimDuzenleOturumu::Ayarlar{j, {}, false});
  o->ac();
  // Opening finishes asynchronously, so the picture has to be waited for before it is measured or
  // edited.
  ASSERT_TRUE(bekleKadar([&] { return !o->resim().isNull(); }));
  EXPECT_EQ(o->resim().size(), QSize(40, 80)); // upright
  GorunumDurumu g;
  g.foto.filtre = 8;
  o->gorunumAyarla(g);
  const auto s = tamamla(o->kaydet(QStringLiteral("uzerine")));
  ASSERT_TRUE(s.tamam);
  // Each result pairs the written path with whether the source was replaced; a copy carries false.
  ASSERT_EQ(s.sonuclar, (QList<ResimDuzenleSonuc>{{j, true}}));

  const QJsonObject sonra = exiftool(j);
  EXPECT_EQ(sonra.value("DateTimeOriginal").toString(), u"2021:05:06 07:08:09");
  // EXIF keeps coordinates as fractions of degrees, minutes and seconds, so a decimal need not
  // return exactly; 1e-4 of a degree of latitude is about 11 m.
  EXPECT_NEAR(sonra.value("GPSLatitude").toDouble(), 41.0125, 1e-4);
  EXPECT_NEAR(sonra.value("GPSLongitude").toDouble(), 28.975, 1e-4);
  EXPECT_EQ(sonra.value("Model").toString(), u"Deneme 1");
  // The saved pixels are already upright, so a surviving 6 would make viewers turn them a second
  // time.
  EXPECT_EQ(sonra.value("Orientation").toInt(), 1);
  EXPECT_EQ(sonra.value("ImageWidth").toInt(), 40);
  EXPECT_EQ(sonra.value("ImageHeight").toInt(), 80);
  EXPECT_EQ(sonra.value("ExifImageWidth").toInt(), 40);
  // An embedded thumbnail carried over from the source would still show the unedited picture.
  EXPECT_FALSE(sonra.contains("ThumbnailImage") || sonra.contains("ThumbnailLength"));
  EXPECT_EQ(QImage(j).size(), QSize(40, 80));
  // the indexer dates it by its capture, not by the save
  EXPECT_EQ(CekimTarihi::exifTarihi(j, QDateTime::currentDateTime()),
            QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9)));
}

TEST_F(KaydetmeOrtami, YazmaSirasindaOlenSurecVeDoluDiskAsliBozmaz) {
  const QString a = resimYaz("a.jpg", {300, 200});
  const QByteArray asil = oku(a);
  const QImage duzenli = ornekResim(300, 200, Qt::green);
  // killed after the new content is synced, right before it replaces the old
  const int sonuc = sinirliCocuktaCalistir(1UL << 30, [&] {
    // Set inside the child, so the hook and the kill leave the test process alone. SIGKILL cannot
    // be caught, so no destructor or cleanup gets a chance to repair anything.
    atomik_test::yerineKoymadan = [](const QString &) { ::raise(SIGKILL); };
    return rk::yaz(a, duzenli, true).has_value();
  });
  // Death by a signal comes back as 100 plus its number, here 109, while a lambda that returns
  // true comes back as 0, as the calls below expect.
  EXPECT_EQ(sonuc, 100 + SIGKILL);
  EXPECT_EQ(oku(a), asil);
  // a disk that fills up during the write: the original stays, the failure is reported
  EXPECT_EQ(sinirliCocuktaCalistir(2048, [&] {
              rk::YazmaHatasi h;
              return !rk::yaz(a, duzenli, true, &h) && !h.neden.isEmpty() && !h.kaynakYok;
            }),
            0);
  EXPECT_EQ(oku(a), asil);
  // A copy has no original to protect; what matters is that no partial file is left under the
  // copy's final name.
  EXPECT_EQ(sinirliCocuktaCalistir(2048, [&] { return !rk::yaz(a, duzenli, false); }), 0);
  EXPECT_FALSE(QFileInfo::exists(yol(u"a (düzenlenmiş).jpg"_qs)));
}

TEST_F(KaydetmeOrtami, SetKaydiDegismeyeniYazmaz) {
  const QStringList uc{resimYaz("1.png"), resimYaz("2.png"), resimYaz("3.png")};
  const QStringList once = QDir(klasor_.path()).entryList(QDir::Files);
  {
    auto o = std::make_unique<ResimDuzenleOturumu>(ResimDuzenleOturumu::Ayarlar{{}, uc, false});
    o->ac();
    ASSERT_TRUE(bekleKadar([&] { return !o->resim().isNull(); }));
    const auto s = tamamla(o->kaydet(QStringLiteral("ayri")));
    EXPECT_TRUE(s.tamam);
    // Nothing to write still counts as success: the list is empty, yet the save reports no
    // failure.
    EXPECT_TRUE(s.sonuclar.isEmpty());
    EXPECT_EQ(QDir(klasor_.path()).entryList(QDir::Files), once);
  }
  {
    // one picture alone is written even unchanged
    auto o = std::make_unique<ResimDuzenleOturumu>(ResimDuzenleOturumu::Ayarlar{uc[0], {}, false});
    o->ac();
    ASSERT_TRUE(bekleKadar([&] { return !o->resim().isNull(); }));
    const auto s = tamamla(o->kaydet(QStringLiteral("ayri")));
    EXPECT_TRUE(s.tamam);
    EXPECT_EQ(s.sonuclar, (QList<ResimDuzenleSonuc>{{yol(u"1 (düzenlenmiş).png"_qs), false}}));
  }
}

TEST_F(KaydetmeOrtami, SilinenKaynakYalnizKendiMesajini) {
  TercihDeposu depo(yol("tercihler.json"));
  AppL10n::sifirla();
  tamamla(AppL10n::baslat(depo));
  const QStringList iki{resimYaz("x.png"), resimYaz("y.png")};
  auto o = std::make_unique<ResimDuzenleOturumu>(ResimDuzenleOturumu::Ayarlar{{}, iki, false});
  QStringList bildirimler;
  QObject::connect(o.get(), &ResimDuzenleOturumu::bildirim, [&](const QString &m) { bildirimler << m; });
  o->ac();
  ASSERT_TRUE(bekleKadar([&] { return !o->resim().isNull(); }));
  // Switched on before the look is set, so the change also reaches y.png, which is not the picture
  // on show.
  o->tumuneUygulaAyarla(true);
  GorunumDurumu g;
  g.renk.parlaklik = 0.3;
  o->gorunumAyarla(g);
  // Removed after the session has opened but before it saves, so the loss is met only while
  // saving.
  ASSERT_TRUE(QFile::remove(iki[1]));
  const auto s = tamamla(o->kaydet(QStringLiteral("uzerine")));
  EXPECT_FALSE(s.tamam);
  // A partial failure still lists what was written; only the overall flag turns false.
  EXPECT_EQ(s.sonuclar, (QList<ResimDuzenleSonuc>{{iki[0], true}}));
  ASSERT_EQ(bildirimler.size(), 1);
  EXPECT_TRUE(bildirimler[0].contains(u"y.png")) << bildirimler[0].toStdString();
  EXPECT_FALSE(o->kaydediliyor()); // the editor stays usable
  // a retry does not write the first picture again
  const qint64 ilkZaman = degismeMs(iki[0]);
  // Five seconds earlier than the first save left it, so a second write that stamps a new time
  // shows up. The retry still lists the picture as saved.
  zamanAyarla(iki[0], ilkZaman - 5000);
  const auto t = tamamla(o->kaydet(QStringLiteral("uzerine")));
  EXPECT_EQ(t.sonuclar, (QList<ResimDuzenleSonuc>{{iki[0], true}}));
  EXPECT_EQ(degismeMs(iki[0]), ilkZaman - 5000);
  o.reset();
  AppL10n::sifirla();
}

TEST_F(KaydetmeOrtami, DevVeDonukResimlerAcilirkenSinirlanir) {
  const QString dev = yol("dev.png");
  // 400 million pixels would need about 1.6 GB at four bytes each, though the file itself is tiny;
  // opening must end in an error, not in a decoded picture.
  ASSERT_TRUE(dosyaYaz(dev, devBoyutluPng(20000, 20000)));
  const QString donuk = yol("donuk.jpg");
  ASSERT_TRUE(dosyaYaz(donuk, exifliJpeg(ornekResim(60, 20), 8)));
  auto o = std::make_unique<ResimDuzenleOturumu>(ResimDuzenleOturumu::Ayarlar{{}, {dev, donuk}, false});
  o->ac();
  ASSERT_TRUE(bekleKadar([&] { return o->acmaHatasi().has_value(); }));
  EXPECT_TRUE(o->resim().isNull());
  ASSERT_TRUE(tamamla(o->resmeGec(1)));
  // Orientation 8 is a quarter turn, so the stored 60 × 20 opens as 20 × 60.
  EXPECT_EQ(o->resim().size(), QSize(20, 60));
  // saving skips the picture that never opened and leaves it as it was
  const QByteArray devBayt = oku(dev);
  // Returns to the picture that failed, so the edit is made while nothing is on show and still has
  // to reach the other one.
  ASSERT_TRUE(tamamla(o->resmeGec(0)));
  GorunumDurumu g;
  g.foto.efekt = 1;
  o->tumuneUygulaAyarla(true);
  o->gorunumAyarla(g);
  const auto s = tamamla(o->kaydet(QStringLiteral("uzerine")));
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.sonuclar, (QList<ResimDuzenleSonuc>{{donuk, true}}));
  EXPECT_EQ(oku(dev), devBayt);
  // A missing tag counts as 1, because both mean upright.
  EXPECT_EQ(exiftool(donuk).value("Orientation").toInt(1), 1);
  EXPECT_EQ(QImage(donuk).size(), QSize(20, 60));
}

TEST_F(KaydetmeOrtami, EskiCalismaKlasorleriTemizlenir) {
  const std::optional<QString> kok = calisma_klasoru::kok();
  ASSERT_TRUE(kok);
  struct stat s {};
  ASSERT_EQ(::stat(QFile::encodeName(*kok).constData(), &s), 0);
  // The mask drops the file type bits; what remains must grant access to the owner alone.
  EXPECT_EQ(s.st_mode & 0777, 0700u);
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  const qint64 saat = 3600 * 1000;

  const QString disarida = yol("disarida.txt");
  ASSERT_TRUE(dosyaYaz(disarida, "kalmalı"));
  QDir(*kok).mkdir("eski");
  // Deleting the old folder must remove this link without touching the file it points to.
  ASSERT_EQ(::symlink(QFile::encodeName(disarida).constData(), QFile::encodeName(*kok + "/eski/bag").constData()), 0);
  QDir(*kok).mkdir("yeni");
  ASSERT_TRUE(dosyaYaz(*kok + "/duz_dosya", "x"));
  const QString disKlasor = yol("dis_klasor");
  QDir().mkdir(disKlasor);
  ASSERT_TRUE(dosyaYaz(disKlasor + "/icinde", "x"));
  ASSERT_EQ(::symlink(QFile::encodeName(disKlasor).constData(), QFile::encodeName(*kok + "/klasor_bagi").constData()),
            0);
  // The argument is the current time in microseconds. The folder counts as in use from here until
  // birak is called.
  const std::optional<QString> acik = calisma_klasoru::yeni(simdi * 1000);
  ASSERT_TRUE(acik);
  // Ageing comes after filling, because creating an entry inside a folder renews the folder's own
  // modification time. 25 and 23 hours lie on either side of the age limit.
  for (const QString &ad : {u"eski"_qs, u"duz_dosya"_qs, u"klasor_bagi"_qs})
    zamanAyarla(*kok + u'/' + ad, simdi - 25 * saat);
  zamanAyarla(*acik, simdi - 25 * saat);
  zamanAyarla(*kok + "/yeni", simdi - 23 * saat);

  // Only "eski" qualifies: "yeni" is too young, one entry is a plain file, one is a link, and the
  // last folder is still held.
  EXPECT_EQ(calisma_klasoru::eskileriTemizle(*kok, simdi), 1);
  EXPECT_FALSE(QFileInfo::exists(*kok + "/eski"));
  EXPECT_EQ(oku(disarida), "kalmalı");
  EXPECT_TRUE(QFileInfo(*kok + "/yeni").isDir());
  EXPECT_TRUE(QFileInfo::exists(*kok + "/duz_dosya"));
  EXPECT_TRUE(QFileInfo(*kok + "/klasor_bagi").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(disKlasor + "/icinde"));
  EXPECT_TRUE(QFileInfo(*acik).isDir()); // an editor open in this process keeps its folder
  calisma_klasoru::birak(*acik);
  // The same call with the same clock now removes the folder, so the hold alone had kept it.
  EXPECT_EQ(calisma_klasoru::eskileriTemizle(*kok, simdi), 1);
  EXPECT_FALSE(QFileInfo::exists(*acik));

  // a link planted where the private folder goes is refused, never followed
  const QString onbellek = QFileInfo(*kok).absolutePath();
  ASSERT_EQ(::symlink(QFile::encodeName(disKlasor).constData(), QFile::encodeName(onbellek + "/tuzak").constData()), 0);
  EXPECT_FALSE(klasorler::ozelOnbellek(QStringLiteral("tuzak")));
  // A name that climbs out of the cache folder is refused as well.
  EXPECT_FALSE(klasorler::ozelOnbellek(QStringLiteral("../disari")));
}

TEST_F(KaydetmeOrtami, TutulanCalismaKlasoruTemizlenmez) {
  // The editor of path-return mode lets go of its folder when it closes; a collage that
  // still shows one of its results holds it until its own page closes.
  const std::optional<QString> kok = calisma_klasoru::kok();
  ASSERT_TRUE(kok);
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  const std::optional<QString> klasor = calisma_klasoru::yeni((simdi - 2) * 1000);
  ASSERT_TRUE(klasor);
  ASSERT_TRUE(dosyaYaz(*klasor + "/sonuc.png", "x"));
  // Stamped after the result is written, since adding a file would make the folder look fresh
  // again.
  zamanAyarla(*klasor, simdi - 25 * 3600 * 1000);
  // Holds are counted: creation makes one and this a second. The editor's release leaves one, so
  // cleanup removes nothing; the page's release leaves none.
  calisma_klasoru::tut(*klasor);   // the collage
  calisma_klasoru::birak(*klasor); // the editor closes
  EXPECT_EQ(calisma_klasoru::eskileriTemizle(*kok, simdi), 0);
  EXPECT_TRUE(QFileInfo::exists(*klasor + "/sonuc.png"));
  calisma_klasoru::birak(*klasor); // the collage page closes
  // The count must not fall below zero, and the folder must still be removable afterwards.
  calisma_klasoru::birak(*klasor); // one release too many changes nothing
  EXPECT_EQ(calisma_klasoru::eskileriTemizle(*kok, simdi), 1);
  EXPECT_FALSE(QFileInfo::exists(*klasor));
}
