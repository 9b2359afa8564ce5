// Archives made in the test (libarchive for the hostile names no archiver would write,
// bsdtar and 7zz for the rest), listed and unpacked in-process and through the real
// 7zz, and through a fake 7-Zip that shows what the service sends and reads.

#include "platform/surec_bilgisi.h"
#include "turev/arsiv_servisi.h"

#include "destek/test_ortami.h"
#include "turev/turev_fikstur.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// One entry of a hand-made archive: a file (data), a folder, a symlink or a hard link.
struct Girdi {
  QByteArray ad;
  QByteArray veri;
  enum Tur {
    dosya,
    klasor,
    bag,
    sertBag
  } tur = dosya;
  QByteArray hedef; // of a link
  int kip = 0644;
};

bool arsivYaz(const QString &yol, const QList<Girdi> &girdiler, bool zip = false) {
  std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
  if (zip)
    archive_write_set_format_zip(a.get());
  else
    archive_write_set_format_pax_restricted(a.get());
  if (archive_write_open_filename(a.get(), QFile::encodeName(yol).constData()) != ARCHIVE_OK)
    return false;
  for (const Girdi &g : girdiler) {
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(e.get(), g.ad.constData());
    archive_entry_set_perm(e.get(), mode_t(g.kip));
    switch (g.tur) {
    case Girdi::dosya:
      archive_entry_set_filetype(e.get(), AE_IFREG);
      archive_entry_set_size(e.get(), g.veri.size());
      break;
    case Girdi::klasor:
      archive_entry_set_filetype(e.get(), AE_IFDIR);
      break;
    case Girdi::bag:
      archive_entry_set_filetype(e.get(), AE_IFLNK);
      archive_entry_set_symlink(e.get(), g.hedef.constData());
      break;
    case Girdi::sertBag:
      archive_entry_set_filetype(e.get(), AE_IFREG);
      archive_entry_set_hardlink(e.get(), g.hedef.constData());
      break;
    }
    if (archive_write_header(a.get(), e.get()) < ARCHIVE_WARN)
      return false;
    if (g.tur == Girdi::dosya &&
        archive_write_data(a.get(), g.veri.constData(), size_t(g.veri.size())) != g.veri.size())
      return false;
  }
  return archive_write_close(a.get()) == ARCHIVE_OK;
}

void yaz(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << yol.toStdString();
  ASSERT_EQ(f.write(veri), veri.size());
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

// Every path below `kok`, relative, links not followed, sorted.
QStringList agac(const QString &kok) {
  QStringList s;
  QDirIterator it(kok, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    s << QDir(kok).relativeFilePath(it.next());
  s.sort();
  return s;
}

// Runs a tool of the machine (bsdtar, 7zz, gzip) in `klasor`; a missing tool fails.
void calistir(const QString &klasor, const QString &program, const QStringList &arg) {
  QProcess p;
  p.setWorkingDirectory(klasor);
  p.start(program, arg);
  ASSERT_TRUE(p.waitForFinished(60000)) << program.toStdString();
  ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString()
                             << p.readAllStandardOutput().toStdString();
}

int cikarSay(const QString &arsiv, const QString &hedef, const QString &sifre = {},
             std::optional<QStringList> secim = std::nullopt) {
  return tamamla(ArsivServisi::cikar(arsiv, hedef, sifre, std::move(secim)));
}

template <typename F>
ArsivHatasi arsivHatasiBekle(F &&f) {
  try {
    f();
  } catch (const ArsivHatasi &h) {
    return h;
  }
  ADD_FAILURE() << "ArsivHatasi gelmedi";
  return ArsivHatasi({}, false);
}

// Without 7-Zip and with the real 7zz: each test of this fixture runs on both roads.
class Arsiv : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    arsiv_test::yediZip = GetParam() ? std::optional<QString>(QStringLiteral("/usr/bin/7zz")) : std::nullopt;
  }
  void TearDown() override {
    arsiv_test::yediZip.reset();
    arsiv_test::enAzBosYer.reset();
    arsiv_test::tekAkisSiniri.reset();
  }
  bool yediZipIle() const { return GetParam(); }
  QString yol(const QString &ad) const { return d.filePath(ad); }
  GeciciEv ev;
  QTemporaryDir d;
};

} // namespace

TEST(ArsivBicim, UzantiSltVeHataKurali) {
  for (const auto &[ad, arsiv] : std::initializer_list<std::pair<const char *, bool>>{{"Foto.ZIP", true},
                                                                                      {"a.tar.gz", true},
                                                                                      {"x.7z", true},
                                                                                      {"y.zst", true},
                                                                                      {"a.pdf", false},
                                                                                      {".zip", false},
                                                                                      {"zip", false}})
    EXPECT_EQ(ArsivServisi::arsivMi(QString::fromUtf8(ad)), arsiv) << ad;

  // blocks of a/b/c.jpg and d.txt (the last one without an empty line after it); a
  // backslashed path with a leading separator; folders by "Folder" and "Attributes"
  const QByteArray slt = "Path = a/b/c.jpg\nSize = 120\nFolder = -\n\n"
                         "Path = \\kok\\e.txt\r\nSize = x\r\n\r\n"
                         "Bos satir yok\nPath = \n\n"
                         "Path = kl\nAttributes = D....\nSize = 0\n\n"
                         "Path = d.txt\nSize = 7\nPath = d2.txt";
  const QList<ArsivGirdisi> g = ArsivServisi::duzenle(ArsivServisi::sltCoz(slt));
  const QList<ArsivGirdisi> beklenen = {{"a/b/c.jpg", 120, false}, {"kok/e.txt", 0, false}, {"kl", 0, true},
                                        {"d2.txt", 7, false},      {"a/b", 0, true},        {"a", 0, true},
                                        {"kok", 0, true}};
  EXPECT_EQ(g, beklenen);
  EXPECT_EQ(g[0].ad(), "c.jpg");
  EXPECT_EQ(g[0].ust(), "a/b");
  EXPECT_EQ(g[3].ust(), "");

  for (const auto &[metin, sifreli] :
       std::initializer_list<std::pair<const char *, bool>>{{"ERROR: Wrong password : a.txt", true},
                                                            {"Can not open encrypted archive", true},
                                                            {"Passphrase required for this entry", true},
                                                            {"Headers Error", false}})
    EXPECT_EQ(ArsivServisi::hata(QString::fromUtf8(metin)).sifreli, sifreli) << metin;
}

// The hostile names, the links out, a link already planted in the target, a user's file
// of the same name, a set-id executable: nothing outside the target or through a link,
// nothing replaced, no exec bit; the rest placed.
TEST_P(Arsiv, DusmancaAdlarVeBaglarHedefteKalir) {
  const QString disari = yol("disari");
  const QString hedef = yol("hedef");
  QDir().mkpath(disari);
  yaz(hedef + "/foto.jpg", "kullanicinin");
  ASSERT_EQ(::symlink(QFile::encodeName(disari).constData(), QFile::encodeName(hedef + "/tuzak").constData()), 0);
  const QString arsiv = yol("kotu.tar");
  ASSERT_TRUE(arsivYaz(arsiv, {{"../x.txt", "kacak1"},
                               {"/etc/y.txt", "mutlak"},
                               {"a/../../z.txt", "kacak2"},
                               {"a/../ic.txt", "icerde"},
                               {"kok", {}, Girdi::bag, "/"},
                               {"kok/etc/w.txt", "baglanti"},
                               {"sert", {}, Girdi::sertBag, "../f"},
                               {"tuzak/t.txt", "plantli"},
                               {"foto.jpg", "arsivdeki"},
                               {"setuid.sh", "#!/bin/sh\n", Girdi::dosya, {}, 04755},
                               {"klasor/", {}, Girdi::klasor},
                               {"klasor/derin/d.txt", "derin"},
                               {".kavilo_arsiv_taklit/y.txt", "bizim geçici adımız"}}));

  const CikarmaSonucu sonuc = tamamla(ArsivServisi::cikarSonuclu(arsiv, hedef));
  const int sayi = sonuc.yerlesen;
  EXPECT_TRUE(agac(disari).isEmpty()) << agac(disari).join(",").toStdString();
  EXPECT_FALSE(QFile::exists(yol("x.txt")));
  EXPECT_FALSE(QFile::exists(yol("z.txt")));
  EXPECT_EQ(oku(hedef + "/foto.jpg"), "kullanicinin");
  EXPECT_EQ(oku(hedef + "/foto (1).jpg"), "arsivdeki");
  EXPECT_EQ(oku(hedef + "/klasor/derin/d.txt"), "derin");
  EXPECT_EQ(oku(hedef + "/setuid.sh"), "#!/bin/sh\n");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(hedef + "/setuid.sh").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07111, 0u);
  for (const QString &y : agac(hedef)) {
    EXPECT_FALSE(y.contains(".kavilo_arsiv_")) << y.toStdString();
    const QFileInfo fi(hedef + "/" + y);
    EXPECT_TRUE(!fi.isSymLink() || y == "tuzak") << y.toStdString() << " bir bağ";
  }
  // absolute names, "..", links and what lies below a link are refused on both roads,
  // and named
  EXPECT_FALSE(QFile::exists(hedef + "/etc/y.txt"));
  EXPECT_FALSE(QFile::exists(hedef + "/ic.txt"));
  EXPECT_FALSE(QFile::exists(hedef + "/sert"));
  EXPECT_FALSE(QFile::exists(hedef + "/kok"));
  EXPECT_EQ(sayi, 3);
  EXPECT_EQ(agac(hedef), QStringList({"foto (1).jpg", "foto.jpg", "klasor", "klasor/derin", "klasor/derin/d.txt",
                                      "setuid.sh", "tuzak"}));
  EXPECT_EQ(sonuc.reddedilenler, QStringList({"../x.txt", "etc/y.txt", "a/../../z.txt", "a/../ic.txt", "kok",
                                              "kok/etc/w.txt", "sert", ".kavilo_arsiv_taklit/y.txt"}));
  // listed all the same, a link as no folder
  const QList<ArsivGirdisi> liste = tamamla(ArsivServisi::listele(arsiv));
  bool kokVar = false;
  for (const ArsivGirdisi &g : liste)
    if (g.yol == "kok") {
      kokVar = true;
      EXPECT_FALSE(g.klasorMu);
    }
  EXPECT_TRUE(kokVar);
}

// A ZIP and a plain TAR holding a link to the home folder, an entry below it, a climbing
// name and two ordinary files: the ordinary files are unpacked (one bad entry never
// costs the good ones), nothing outside the target changes, and the refused entries are
// named.
TEST_P(Arsiv, BagliArsivIyiGirdileriKaybetmez) {
  yaz(ev.yol() + "/.bashrc", "kabuk ayarlari");
  for (const bool zip : {true, false}) {
    const QString arsiv = yol(zip ? "bagli.zip" : "bagli.tar");
    const QString hedef = yol(zip ? "hedef-zip" : "hedef-tar");
    ASSERT_TRUE(arsivYaz(arsiv,
                         {{"lnk", {}, Girdi::bag, QFile::encodeName(ev.yol())},
                          {"lnk/.bashrc", "ele gecirildi"},
                          {"lnk/x", "disari"},
                          {"../tirmanan.txt", "kacak"},
                          {"ok.txt", "iyi"},
                          {"alt/ok2.txt", "iyi2"}},
                         zip));
    const QStringList evOnce = agac(ev.yol()), klasorOnce = agac(d.path());
    const CikarmaSonucu s = tamamla(ArsivServisi::cikarSonuclu(arsiv, hedef));
    const char *ne = zip ? "zip" : "tar";
    EXPECT_EQ(s.yerlesen, 2) << ne;
    EXPECT_EQ(agac(hedef), QStringList({"alt", "alt/ok2.txt", "ok.txt"})) << ne;
    EXPECT_EQ(oku(hedef + "/ok.txt"), "iyi") << ne;
    EXPECT_EQ(oku(hedef + "/alt/ok2.txt"), "iyi2") << ne;
    EXPECT_EQ(oku(ev.yol() + "/.bashrc"), "kabuk ayarlari") << ne;
    EXPECT_EQ(agac(ev.yol()), evOnce) << ne;
    QStringList klasorSonra = agac(d.path());
    klasorSonra.removeIf([&](const QString &y) {
      return y == QFileInfo(hedef).fileName() || y.startsWith(QFileInfo(hedef).fileName() + "/");
    });
    EXPECT_EQ(klasorSonra, klasorOnce) << ne;
    EXPECT_EQ(s.reddedilenler, QStringList({"lnk", "lnk/.bashrc", "lnk/x", "../tirmanan.txt"})) << ne;
  }
}

TEST(ArsivBicim, YediZipCikarmaPlani) {
  const QByteArray slt = "Path = iyi.txt\nSize = 3\nMode = -rw-r--r--\nSymbolic Link = \nHard Link = \n\n"
                         "Path = bag\nMode = lrwxrwxrwx\nSymbolic Link = /\n\n"
                         "Path = bag/alt/z.txt\nSize = 1\n\n"
                         "Path = zipbag\nAttributes =  lrwxrwxrwx\n\n"
                         "Path = zipbag/y\nAttributes = V 01800000 0rw-------\n\n"
                         "Path = bagci/k.txt\nSize = 1\n\n"
                         "Path = sert\nHard Link = iyi.txt\n\n"
                         "Path = ../kacak.txt\nSize = 1\n\n"
                         "Path = /etc/y.txt\nSize = 1\n\n"
                         "Path = bos\nFolder = +\n\n"
                         "Path = D\nAttributes = D_ drwxr-xr-x\n\n"
                         "Path = D/-a*b.txt\nSize = 1\n\n"
                         "Path = sa\nbir.txt\nSize = 1\n";
  const ArsivCikarmaPlani p = yediZipCikarmaPlani(slt, std::nullopt);
  EXPECT_EQ(p.dosyalar, QStringList({"iyi.txt", "bagci/k.txt", "D/-a*b.txt", "sa"}));
  EXPECT_EQ(p.klasorler, QStringList({"bos", "D"}));
  EXPECT_EQ(p.reddedilenler,
            QStringList({"bag", "bag/alt/z.txt", "zipbag", "zipbag/y", "sert", "../kacak.txt", "etc/y.txt"}));
  const ArsivCikarmaPlani secili = yediZipCikarmaPlani(slt, QStringList{"D", "bag"});
  EXPECT_EQ(secili.dosyalar, QStringList({"D/-a*b.txt"}));
  EXPECT_EQ(secili.klasorler, QStringList({"D"}));
  EXPECT_EQ(secili.reddedilenler, QStringList({"bag", "bag/alt/z.txt"}));
  EXPECT_TRUE(arsivBagAltinda("a/b/c", {"a/b"}));
  EXPECT_FALSE(arsivBagAltinda("a/bc", {"a/b"}));
  EXPECT_FALSE(arsivBagAltinda("a/b", {"a/b"}));
}

TEST(ArsivBicim, YazilabilirAdlarVeYediZipRedleri) {
  struct Durum {
    const char *ad;
    bool yazilir;
  };
  for (const Durum &d : {Durum{"a/b.txt", true},
                         {"./a", true},
                         {"a..b/c", true},
                         {"../x", false},
                         {"a/../b", false},
                         {"/etc/passwd", false},
                         {"\\sunucu\\pay", false},
                         {"C:\\x", false},
                         {"a\\..\\b", false}})
    EXPECT_EQ(arsivAdiYazilabilir(QString::fromUtf8(d.ad)), d.yazilir) << d.ad;
  const QByteArray slt = "Path = iyi.txt\nSize = 3\nMode = -rw-r--r--\nSymbolic Link = \nHard Link = \n\n"
                         "Path = bag\nMode = lrwxrwxrwx\nSymbolic Link = /\n\n"
                         "Path = zipbag\nAttributes =  lrwxrwxrwx\n\n"
                         "Path = sert\nHard Link = iyi.txt\n\n"
                         "Path = a/../../z.txt\nSize = 1\n\n"
                         "Path = /etc/y.txt\nSize = 1\n";
  EXPECT_EQ(yediZipYazilmazlar(slt), QStringList({"bag", "zipbag", "sert", "a/../../z.txt", "a/z.txt", "etc/y.txt"}));
}

// What a user expects of ordinary archives made by the machine's own tools: listing as a
// tree, a whole extraction, a selected folder alone, and single streams.
TEST_P(Arsiv, ListeSecimVeTekAkis) {
  yaz(yol("kaynak/foto/2023/a.jpg"), "aaaa");
  yaz(yol("kaynak/foto/b.jpg"), "bb");
  yaz(yol("kaynak/not.txt"), "not");
  calistir(yol("kaynak"), "bsdtar", {"-a", "-cf", yol("paket.zip"), "foto", "not.txt"});

  QList<ArsivGirdisi> liste = tamamla(ArsivServisi::listele(yol("paket.zip")));
  std::sort(liste.begin(), liste.end(), [](const auto &a, const auto &b) { return a.yol < b.yol; });
  const QList<ArsivGirdisi> beklenen = {{"foto", 0, true},
                                        {"foto/2023", 0, true},
                                        {"foto/2023/a.jpg", 4, false},
                                        {"foto/b.jpg", 2, false},
                                        {"not.txt", 3, false}};
  EXPECT_EQ(liste, beklenen);

  EXPECT_EQ(cikarSay(yol("paket.zip"), yol("secili"), {}, QStringList{"foto/2023"}), 1);
  EXPECT_EQ(agac(yol("secili")), QStringList({"foto", "foto/2023", "foto/2023/a.jpg"}));
  EXPECT_EQ(cikarSay(yol("paket.zip"), yol("hepsi")), 3);
  EXPECT_EQ(oku(yol("hepsi/foto/b.jpg")), "bb");

  yaz(yol("Rapor.pdf"), QByteArray(300000, 'r'));
  calistir(d.path(), "gzip", {"-k", "Rapor.pdf"});
  EXPECT_EQ(tamamla(ArsivServisi::listele(yol("Rapor.pdf.gz"))), QList<ArsivGirdisi>({{"Rapor.pdf", 300000, false}}));
  EXPECT_EQ(cikarSay(yol("Rapor.pdf.gz"), yol("gz")), 1);
  EXPECT_EQ(oku(yol("gz/Rapor.pdf")).size(), 300000);

  if (!yediZipIle()) {
    // a bomb lists at the cap, without unpacking it all
    arsiv_test::tekAkisSiniri = MiB;
    yaz(yol("bomba"), QByteArray(8 * MiB, 0));
    calistir(d.path(), "gzip", {"-k", "bomba"});
    EXPECT_EQ(tamamla(ArsivServisi::listele(yol("bomba.gz"))), QList<ArsivGirdisi>({{"bomba", MiB, false}}));

    yaz(yol("x.rar"), "Rar!");
    const ArsivHatasi h = arsivHatasiBekle([&] { tamamla(ArsivServisi::listele(yol("x.rar"))); });
    EXPECT_EQ(h.mesaj, "Bu biçim için 7-Zip gerekli (RAR/7z). 7-Zip yüklü değil.");
    EXPECT_FALSE(h.sifreli);
    EXPECT_THROW(tamamla(ArsivServisi::listele(yol("yok.zip"))), std::runtime_error);
  }
}

// Encrypted archives: a wrong or missing password fails at once with `sifreli`, the right
// one unpacks. In-process: a ZIP with encrypted entries; with 7zz also a 7z whose
// headers are encrypted.
TEST_P(Arsiv, SifreliArsiv) {
  yaz(yol("kaynak/gizli.txt"), "gizli icerik");
  calistir(yol("kaynak"), "7zz", {"a", "-tzip", "-pDogru Sifre", yol("s.zip"), "gizli.txt"});
  for (const QString &sifre : {QString(), QStringLiteral("yanlis")}) {
    const ArsivHatasi h = arsivHatasiBekle([&] { cikarSay(yol("s.zip"), yol("y"), sifre); });
    EXPECT_TRUE(h.sifreli) << h.mesaj.toStdString();
  }
  // A ZIP's password is checked against one byte: about one wrong password in 256 passes
  // that check, and must still fail (on the entry's CRC) with nothing placed.
  const int denemeler = GetParam() ? 3 : 600;
  for (int i = 0; i < denemeler; ++i) {
    const ArsivHatasi h =
        arsivHatasiBekle([&] { cikarSay(yol("s.zip"), yol("y"), QStringLiteral("yanlis%1").arg(i)); });
    ASSERT_TRUE(h.sifreli) << i << ": " << h.mesaj.toStdString();
  }
  EXPECT_TRUE(
      QDir(yol("y")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_EQ(cikarSay(yol("s.zip"), yol("d"), "Dogru Sifre"), 1);
  EXPECT_EQ(oku(yol("d/gizli.txt")), "gizli icerik");

  if (yediZipIle()) {
    calistir(yol("kaynak"), "7zz", {"a", "-mhe=on", "-pDogru Sifre", yol("s.7z"), "gizli.txt"});
    const ArsivHatasi h = arsivHatasiBekle([&] { tamamla(ArsivServisi::listele(yol("s.7z"))); });
    EXPECT_TRUE(h.sifreli) << h.mesaj.toStdString();
    EXPECT_EQ(tamamla(ArsivServisi::listele(yol("s.7z"), "Dogru Sifre")),
              QList<ArsivGirdisi>({{"gizli.txt", 12, false}}));
    EXPECT_EQ(cikarSay(yol("s.7z"), yol("d7"), "Dogru Sifre"), 1);
    EXPECT_EQ(ArsivServisi::ilerleme().deger(), 1);
  }
}

// An entry whose data no longer matches its CRC is a damaged archive, not a file to place.
TEST_P(Arsiv, BozukGirdiYerlestirilmez) {
  yaz(yol("kaynak/duz.txt"), "duz icerik 0123456789");
  calistir(yol("kaynak"), "7zz", {"a", "-tzip", "-mm=Copy", yol("b.zip"), "duz.txt"});
  QByteArray zip = oku(yol("b.zip"));
  const qsizetype i = zip.indexOf("0123456789");
  ASSERT_GT(i, 0);
  zip[i] = 'X';
  yaz(yol("b.zip"), zip);
  QDir().mkpath(yol("b"));
  EXPECT_ANY_THROW(cikarSay(yol("b.zip"), yol("b")));
  EXPECT_TRUE(
      QDir(yol("b")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

// Selected names that look like switches, list files or wildcards are taken as they are.
TEST_P(Arsiv, SecimAdlariAynenAlinir) {
  QList<Girdi> girdiler;
  for (const char *ad : {"-rf", "@liste", "a*b", "ab", "axb"})
    girdiler.append(Girdi{ad, ad});
  ASSERT_TRUE(arsivYaz(yol("adlar.tar"), girdiler));
  EXPECT_EQ(cikarSay(yol("adlar.tar"), yol("h"), {}, QStringList{"-rf", "@liste", "a*b"}), 3);
  EXPECT_EQ(agac(yol("h")), QStringList({"-rf", "@liste", "a*b"}));
}

// Extraction stops with an error before the disk falls below the reserve, leaving no
// partial file behind.
TEST_P(Arsiv, BosYerAyrilir) {
  yaz(yol("kaynak/buyuk.bin"), QByteArray(2 * MiB, 'b'));
  calistir(yol("kaynak"), "bsdtar", {"-cf", yol("b.tar"), "buyuk.bin"});
  arsiv_test::enAzBosYer = std::numeric_limits<qint64>::max() / 2;
  EXPECT_THROW(cikarSay(yol("b.tar"), yol("h")), std::runtime_error);
  EXPECT_TRUE(agac(yol("h")).isEmpty()) << agac(yol("h")).join(",").toStdString();
}

INSTANTIATE_TEST_SUITE_P(YoluIle, Arsiv, ::testing::Bool(),
                         [](const auto &p) { return p.param ? "yediZip" : "yerel"; });

// A 1 GiB entry of zeros in a 1 MiB ZIP is streamed to disk: the peak memory stays flat.
TEST(ArsivYerel, BuyukGirdiAkarakYazilir) {
  GeciciEv ev;
  QTemporaryDir d;
  arsiv_test::yediZip = std::optional<QString>();
  ASSERT_TRUE(zipYaz(d.filePath("sifir.zip"), {{"sifir.bin", QByteArray(MiB, 0), 1024}}));
  EXPECT_LT(QFileInfo(d.filePath("sifir.zip")).size(), 4 * MiB);
  ASSERT_TRUE(surecTepeBellegiSifirla());
  const qint64 once = surecTepeBellek().value_or(0);
  // A gigabyte to disk: a small busy machine needs more than the usual 20 s.
  EXPECT_EQ(tamamla(ArsivServisi::cikar(d.filePath("sifir.zip"), d.filePath("h"), {}, std::nullopt), 240'000), 1);
  EXPECT_LT(surecTepeBellek().value_or(0) - once, 64 * MiB);
  EXPECT_EQ(QFileInfo(d.filePath("h/sifir.bin")).size(), 1024 * MiB);
  arsiv_test::yediZip.reset();
}

// A fake 7-Zip: what it is given (the password only on standard input, never in its
// arguments), its exit codes, and an output without a files count.
TEST(ArsivSahteYediZip, ArgumanlarGirdiVeCikisKodlari) {
  GeciciEv ev;
  QTemporaryDir d;
  const QString program = d.filePath("7z");
  yaz(program, "#!/bin/sh\n"
               "cat /proc/$$/cmdline | tr '\\0' '\\n' > \"$KAYIT.arg\"\n"
               "cat > \"$KAYIT.girdi\"\n"
               "case \"$KIP\" in\n"
               "  hata) echo 'ERROR: Wrong password' >&2; exit 2 ;;\n"
               "  bos) exit 2 ;;\n"
               "  uyari) printf 'Path = u.txt\\nSize = 3\\n'; exit 1 ;;\n"
               "esac\n"
               "[ \"$1\" = l ] && printf 'Path = a.txt\\nSize = 1\\n'\n"
               "exit 0\n");
  ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  arsiv_test::yediZip = std::optional<QString>(program);
  const QString kayit = d.filePath("kayit");
  qputenv("KAYIT", QFile::encodeName(kayit));

  qputenv("KIP", "bitti");
  EXPECT_EQ(cikarSay(d.filePath("-a.7z"), d.filePath("h"), "çok gizli"), 0);
  EXPECT_EQ(ArsivServisi::ilerleme().deger(), 0);
  const QStringList arg = QString::fromUtf8(oku(kayit + ".arg")).split('\n', Qt::SkipEmptyParts);
  EXPECT_FALSE(arg.join(' ').contains("gizli"));
  ASSERT_GE(arg.size(), 11);
  EXPECT_EQ(arg.mid(2, 5), QStringList({"x", "-y", "-aoa", "-scsUTF-8", "-spd"}));
  EXPECT_TRUE(arg[7].startsWith("-o" + d.filePath("h/.kavilo_arsiv_")));
  EXPECT_TRUE(arg[8].startsWith("-i@"));
  EXPECT_EQ(arg.mid(9), QStringList({"--", d.filePath("-a.7z")}));
  EXPECT_EQ(oku(kayit + ".girdi"), "çok gizli\n");
  EXPECT_TRUE(agac(d.filePath("h")).isEmpty());

  tamamla(ArsivServisi::listele(d.filePath("a.7z")));
  EXPECT_EQ(oku(kayit + ".girdi"), "");

  qputenv("KIP", "uyari");
  EXPECT_EQ(tamamla(ArsivServisi::listele(d.filePath("a.7z"))), QList<ArsivGirdisi>({{"u.txt", 3, false}}));
  qputenv("KIP", "hata");
  EXPECT_TRUE(arsivHatasiBekle([&] { tamamla(ArsivServisi::listele(d.filePath("a.7z"))); }).sifreli);
  qputenv("KIP", "bos");
  EXPECT_FALSE(arsivHatasiBekle([&] { cikarSay(d.filePath("a.7z"), d.filePath("h")); }).sifreli);
  EXPECT_TRUE(agac(d.filePath("h")).isEmpty());
  qunsetenv("KIP");
  qunsetenv("KAYIT");
  arsiv_test::yediZip.reset();
}
