// Mask packs made in the test: the entry rules by what entries really unpack to, the
// manifest reader, imports under free names, the drawing folder's packs and the licence
// registry over two start-ups.

#include "cekirdek/lisans_kayitlari.h"
#include "turev/maske_servisi.h"

#include "destek/test_ortami.h"
#include "turev/turev_fikstur.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Being 64 bits wide, it keeps products such as 65 * MiB in 64-bit arithmetic.
constexpr qint64 MiB = 1024 * 1024;

// Hidden names are included so that leftovers starting with a dot show up too, and sorting by name
// lets a test compare the whole list. A folder that doesn't exist gives an empty list.
QStringList adlar(const QString &klasor) {
  return QDir(klasor).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives each test a home and a work folder of its own. The mask service and the licence registry
// are used through static calls, so their state would outlast a test; it is reset both before and
// after.
class Maskeler : public ::testing::Test {
protected:
  void SetUp() override {
    // QStandardPaths takes the cache location from this variable on Linux, so the unpacked packs
    // land inside the temporary home. gecici() relies on it as well.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(ev.yol() + "/onbellek"));
    MaskeServisi::testIcinSifirla();
    LisansKayitlari::testIcinTemizle();
  }
  void TearDown() override {
    qunsetenv("XDG_CACHE_HOME");
    MaskeServisi::testIcinSifirla();
    LisansKayitlari::testIcinTemizle();
  }
  QString yol(const QString &ad) const { return d.filePath(ad); }
  // The drawing folder has a capital M, while the catalogue masks lie in maskeler with a small
  // one. The tests use them as two different folders, which needs a file system that tells case
  // apart.
  QString cizim() const { return ev.belgeler() + "/Maskeler"; }
  QString gecici() const { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/maske"; }
  GeciciEv ev;
  QTemporaryDir d;
};

} // namespace

TEST_F(Maskeler, GirdiKurallariAcilanBaytaGore) {
  const QByteArray sekizMiB(8 * MiB, 'x');
  // Entries that break a rule are left out without failing the pack. Refused are a name in a
  // subfolder, a climbing path, the extension in capitals, a stem of 41 characters, 8 MiB plus one
  // byte, and a .txt file. A stem of 40 characters and exactly 8 MiB are still accepted.
  ASSERT_TRUE(zipYaz(yol("p.kvmask"), {{"manifest.json", "{}"},
                                       {"tex/eye.png", "a"},
                                       {"../a.png", "a"},
                                       {"eye.PNG", "a"},
                                       {QString(41, 'k') + ".png", "a"},
                                       {QString(40, 'k') + ".png", "a"},
                                       {"tam-8_MiB.jpg", sekizMiB},
                                       {"fazla.jpg", sekizMiB + "y"},
                                       {"notlar.txt", "a"}}));
  EXPECT_TRUE(MaskeServisi::zipAc(yol("p.kvmask"), yol("c")));
  EXPECT_EQ(adlar(yol("c")), QStringList({QString(40, 'k') + ".png", "manifest.json", "tam-8_MiB.jpg"}));
  EXPECT_EQ(QFileInfo(yol("c/tam-8_MiB.jpg")).size(), 8 * MiB);

  // 8 MiB + 1 behind a header that claims 10 bytes (python's zipfile, sizes patched)
  QProcess p;
  p.start("python3", {"-c", "import sys, zipfile, struct\n"
                            "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                            "z.writestr('manifest.json', '{}')\n"
                            "z.writestr('yalan.png', b'\\0' * (8 * 1024 * 1024 + 1))\n"
                            "z.close()\n"
                            "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                            "for imza, yer in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
                            "  i = b.find(imza, b.find(b'manifest.json') + 1)\n"
                            "  struct.pack_into('<I', b, i + yer, 10)\n"
                            "open(sys.argv[1], 'wb').write(b)\n",
                      yol("yalan.kvmask")});
  ASSERT_TRUE(p.waitForFinished(30000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // The return value isn't checked, since what counts here is which files are left on disk.
  MaskeServisi::zipAc(yol("yalan.kvmask"), yol("y"));
  EXPECT_FALSE(QFileInfo(yol("y/yalan.png")).exists() && QFileInfo(yol("y/yalan.png")).size() > 10);
  EXPECT_FALSE(adlar(yol("y")).contains("yalan.png")) << QFileInfo(yol("y/yalan.png")).size();
  // A refused entry must not leave a hidden part file behind in either folder.
  for (const QString &a : adlar(yol("y")) + adlar(yol("c")))
    EXPECT_FALSE(a.startsWith('.')) << a.toStdString();
}

TEST_F(Maskeler, ManifestOkunur) {
  // Each row holds a manifest, whether it can be read at all, and a check of the result. Rows that
  // must be refused have no check, so theirs is null.
  const struct {
    const char *json;
    bool okunur;
    std::function<void(const Maske &)> denetle;
  } durumlar[] = {
      {R"({})", true,
       [](const Maske &m) {
         // An empty object is enough: the kind and version have defaults, the name falls back to
         // that of the folder, m, and the licence stays unset.
         EXPECT_EQ(m.tur, "maske");
         EXPECT_EQ(m.surum, 1);
         EXPECT_EQ(m.ad, "m");
         EXPECT_FALSE(m.lisans);
       }},
      {R"({"surum": 2.7, "ad": "Kedi", "lisans": " CC-BY "})", true,
       [](const Maske &m) {
         // The fraction of 2.7 is cut off, not rounded, and the blanks around the licence are kept
         // as written.
         EXPECT_EQ(m.surum, 2);
         EXPECT_EQ(m.ad, "Kedi");
         EXPECT_EQ(m.lisans, " CC-BY ");
       }},
      {R"({"geometri": {"a": [0.1, 1.0, 5], "b": [1, 1]}})", true,
       [](const Maske &m) {
         // Values are held between 0.6 and 1.8, so 0.1 becomes 0.6, 5 becomes 1.8 and 1.0 stays.
         // The entry b has two numbers instead of three and is dropped, whereas a text among three
         // numbers refuses the whole manifest, as a later row shows.
         EXPECT_EQ(m.geometri.size(), 1);
         EXPECT_EQ(m.geometri.value("a"), (std::array<double, 3>{0.6, 1.0, 1.8}));
       }},
      {R"({"geometri": 3})", true, [](const Maske &m) { EXPECT_TRUE(m.geometri.isEmpty()); }},
      {R"({"geometri": {"a": [1, "x", 1]}})", false, nullptr},
      {R"({"serbest": [{"ad": "serbest_3", "m": [1,2,3], "u": [4,5,6], "v": [7,8,9]},
                       {"ad": "serbest_100", "m": [1,2,3], "u": [4,5,6], "v": [7,8,9]},
                       {"ad": "Serbest_3", "m": [1,2,3], "u": [4,5,6], "v": [7,8,9]},
                       {"ad": "serbest_4", "m": [1,2,3], "u": [4,5,6], "v": [7,8]}, 5]})",
       true,
       [](const Maske &m) {
         // Only the first layer passes. The others fall out one by one: a three-digit number, a
         // capital S, a v with two values, and an item that is no object.
         ASSERT_EQ(m.serbest.size(), 1);
         EXPECT_EQ(m.serbest[0], (SerbestKatman{"serbest_3", {1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
       }},
      {R"({"parcalar": [{"ad": "goz", "doku": "g1.png"}, {"ad": "goz", "doku": "g2.png"},
                        {"ad": "agiz", "doku": "../a.png"}, {"ad": "burun", "doku": 4}, 7]})",
       true,
       [](const Maske &m) {
         // When a part name comes twice, the last one wins, so goz ends with g2.png. A texture
         // with a path in it or one that isn't text drops that part alone, but a part name that
         // isn't text refuses the manifest.
         EXPECT_EQ(m.parcalar.keys(), QStringList({"goz"}));
         EXPECT_TRUE(m.parcalar.value("goz").endsWith("/m/g2.png"));
       }},
      {R"({"parcalar": [{"ad": 3, "doku": "g1.png"}]})", false, nullptr},
      {R"({"ad": 3})", false, nullptr},
      {R"({"parcalar": {}})", false, nullptr},
      {R"({"surum": "2"})", false, nullptr},
      {R"([1])", false, nullptr},
  };
  for (const auto &dr : durumlar) {
    // The folder is emptied for every row but keeps its name, because the default name and the
    // texture paths checked above depend on it.
    QDir(yol("m")).removeRecursively();
    QDir().mkpath(yol("m"));
    QFile f(yol("m/manifest.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dr.json);
    f.close();
    const std::optional<Maske> m = MaskeServisi::klasordenMaske(yol("m"));
    // An ASSERT, because the check below reads the mask and the message names the manifest at
    // fault.
    ASSERT_EQ(m.has_value(), dr.okunur) << dr.json;
    if (m && dr.denetle)
      dr.denetle(*m);
  }
  EXPECT_FALSE(MaskeServisi::klasordenMaske(yol("yok")));
}

// Imports: a free name each time, never over an existing pack; refused packs leave
// nothing behind, neither in the drawing folder nor in the temporary folder.
TEST_F(Maskeler, IceAktarmaAdlariVeRetler) {
  ASSERT_TRUE(zipYaz(yol("yuz.kvmask"), {{"manifest.json", R"({"ad":"Yüz"})"}, {"onizleme.png", "p"}}));
  // The first import keeps the pack's own name and the next ones get _2 and _3, although the
  // source file is the same each time.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(tamamla(MaskeServisi::iceAktar(yol("yuz.kvmask"))));
  EXPECT_EQ(adlar(cizim()), QStringList({"yuz.kvmask", "yuz_2.kvmask", "yuz_3.kvmask"}));

  // A picture alone isn't a pack: without a manifest the import is refused.
  ASSERT_TRUE(zipYaz(yol("bos.kvmask"), {{"onizleme.png", "p"}}));
  // 128 MiB of blanks in a pack of a few hundred KiB, as its manifest: read only as far as
  // the entry cap
  ASSERT_TRUE(zipYaz(yol("bomba.kvmask"), {{"manifest.json", QByteArray(MiB, ' '), 128}}));
  QFile buyuk(yol("buyuk.kvmask"));
  // resize gives the file its 65 MiB without writing them out.
  ASSERT_TRUE(buyuk.open(QIODevice::WriteOnly) && buyuk.resize(65 * MiB));
  buyuk.close();
  // A copy of the good pack, so that a refusal can only come from its name, which has nothing
  // usable before the extension.
  QFile(yol("yuz.kvmask")).copy(yol("..kvmask"));
  for (const char *ad : {"bos.kvmask", "bomba.kvmask", "buyuk.kvmask", "..kvmask", "yok.kvmask"})
    EXPECT_FALSE(tamamla(MaskeServisi::iceAktar(yol(ad)))) << ad;
  EXPECT_EQ(adlar(cizim()).size(), 3);
  for (const QString &a : adlar(gecici()))
    EXPECT_FALSE(a.startsWith("maske_ice_")) << a.toStdString();
  // Neither the group nor others may read the temporary folder: masking its permissions with those
  // two bits must leave nothing.
  EXPECT_EQ(QFileInfo(gecici()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
}

// Catalogue masks first, then the drawing packs (unpacked once, again only when the pack
// is newer); each licence registered once however often start-up runs.
TEST_F(Maskeler, KurulularVeLisanslarIkiCalistirmada) {
  QDir().mkpath(ev.belgeler() + "/maskeler/kedi");
  QFile f(ev.belgeler() + "/maskeler/kedi/manifest.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"ad": "Kedi", "lisans": "Satır bir\nSatır iki"})");
  f.close();
  // A catalogue folder without a manifest must not turn up in the list.
  QDir().mkpath(ev.belgeler() + "/maskeler/bozuk");
  QDir().mkpath(cizim());
  // A licence of blanks only must not be registered. This pack also shows that .zip is accepted
  // next to .kvmask.
  ASSERT_TRUE(zipYaz(cizim() + "/tilki.zip", {{"manifest.json", R"({"ad": "Tilki", "lisans": "   "})"}}));
  ASSERT_TRUE(zipYaz(cizim() + "/baykus.kvmask", {{"manifest.json", R"({"ad": "Baykuş", "lisans": "CC0"})"}}));
  ASSERT_TRUE(zipYaz(cizim() + "/..kvmask", {{"manifest.json", R"({"ad": "Kaçak"})"}}));

  const QList<Maske> m = tamamla(MaskeServisi::kurulular());
  QStringList idler;
  for (const Maske &x : m)
    idler << x.id;
  // A drawing mask's id is cizim_ plus the file's stem, and these are sorted by name: baykus comes
  // first although tilki was written first. The pack named ..kvmask is left out.
  EXPECT_EQ(idler, QStringList({"kedi", "cizim_baykus", "cizim_tilki"}));
  EXPECT_TRUE(m[1].cizim);
  EXPECT_TRUE(m[1].klasor.startsWith(gecici() + "/maske_cizim/"));

  // an unpacked manifest newer than its pack is not unpacked again
  const QString cikan = gecici() + "/maske_cizim/baykus/manifest.json";
  QFile c(cikan);
  ASSERT_TRUE(c.open(QIODevice::WriteOnly));
  // The new manifest has no licence, so the CC0 of the pack itself isn't registered by the
  // start-ups below.
  c.write(R"({"ad": "Yerel"})");
  c.close();
  // Called twice to stand for two start-ups; the registry must still hold a single entry
  // afterwards.
  tamamla(MaskeServisi::baslangicLisanslari());
  tamamla(MaskeServisi::baslangicLisanslari());
  const QList<LisansGirdisi> l = LisansKayitlari::hepsi();
  ASSERT_EQ(l.size(), 1);
  // The title is a fixed prefix and the mask's name, and the licence text is split into its lines.
  EXPECT_EQ(l[0], (LisansGirdisi{"KAVILO maske: Kedi", {"Satır bir", "Satır iki"}}));
  // Index 1 is the owl pack, by the order checked above; its changed name shows that the unpacked
  // manifest was read and not replaced.
  EXPECT_EQ(tamamla(MaskeServisi::kurulular())[1].ad, "Yerel");

  // a pack newer than what was unpacked is unpacked again
  const QString paket = cizim() + "/baykus.kvmask";
  struct utimbuf ileri {};
  // The time is counted from the unpacked manifest and not from now, and 100 seconds are far more
  // than the whole seconds of utime can blur.
  ileri.actime = ileri.modtime = QFileInfo(cikan).lastModified().toSecsSinceEpoch() + 100;
  ASSERT_EQ(::utime(QFile::encodeName(paket).constData(), &ileri), 0);
  EXPECT_EQ(tamamla(MaskeServisi::kurulular())[1].ad, "Baykuş");
}

// Start-up reads the masks without making their folders: a fresh home stays as it was.
TEST_F(Maskeler, BaslangicKlasorOlusturmaz) {
  // Has to run before kurulular(), which makes both folders, as the last two checks show.
  tamamla(MaskeServisi::baslangicLisanslari());
  EXPECT_FALSE(QFileInfo::exists(ev.belgeler() + "/maskeler"));
  EXPECT_FALSE(QFileInfo::exists(cizim()));
  EXPECT_TRUE(LisansKayitlari::hepsi().isEmpty());
  EXPECT_TRUE(tamamla(MaskeServisi::kurulular()).isEmpty());
  EXPECT_TRUE(QFileInfo(ev.belgeler() + "/maskeler").isDir());
  EXPECT_TRUE(QFileInfo(cizim()).isDir());
}
