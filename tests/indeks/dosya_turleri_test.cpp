/*
 * Tests path classification and folder walks of DosyaTurleri. The table tests pass plain path
 * strings to it and compare the kind, skip reason or thumbnail answer, touching no files. The walk
 * test builds a real tree of awkward names, then checks klasoruListele and klasoruTara against one
 * expected set. LogYakalayici collects messages in a static list, so it has to be installed before
 * the walk whose lines are counted. The last two tests expect an exception for an unreadable
 * subfolder and for a missing root.
 */
#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "indeks/dosya_turleri.h"
#include "yetkisiz_calistirma.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;
using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

// A null pointer in a table stands for "no kind" and becomes nullopt, which keeps it apart from an
// empty string and lets it compare directly with turBul's result.
std::optional<QString> tur(const char *t) {
  if (!t)
    return std::nullopt;
  return QString::fromUtf8(t);
}

// Collects the lines written to Qt's message output while it lives.
class LogYakalayici {
public:
  LogYakalayici() {
    // The list is static and outlives each instance, so lines from an earlier capture are dropped
    // before the handler goes in.
    satirlar().clear();
    // Qt takes a plain function pointer, so the lambda can capture nothing and has to reach the
    // list through the static function. Messages are only stored, not passed on to the previous
    // handler.
    onceki_ =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { satirlar().append(m); });
  }
  ~LogYakalayici() { qInstallMessageHandler(onceki_); }
  static QStringList &satirlar() {
    static QStringList s;
    return s;
  }

private:
  QtMessageHandler onceki_;
};

// Writes exactly one byte, which the walk test later expects as each file's size. Missing parent
// folders are created, so a table entry may name a deep path.
void dosyaYap(const fs::path &yol) {
  fs::create_directories(yol.parent_path());
  std::ofstream(yol) << "x";
}

} // namespace

TEST(DosyaTurleri, UzantidanTur) {
  struct Durum {
    const char *yol;
    const char *beklenen;
  };
  // The kind comes from what follows the last dot of the last name, in any letter case, with both
  // "/" and "\" ending a folder. "photo.jpg.part" therefore has no kind. A dot that opens the name
  // starts no extension: ".jpg" has none, while in "..jpg" the last dot is the second character,
  // so "jpg" counts.
  const Durum durumlar[] = {
      {"IMG_1.JPG", "resim"},
      {"a/b/foto.jpeg", "resim"},
      {"x.Png", "resim"},
      {"y.webp", "resim"},
      {"z.bmp", "resim"},
      {"w.HEIC", "resim"},
      {"clip.GIF", "video"},
      {"v.mp4", "video"},
      {"v.mkv", "video"},
      {"v.avi", "video"},
      {"v.MOV", "video"},
      {"v.webm", "video"},
      {"v.3gp", "video"},
      {"v.m4v", "video"},
      {"song.Opus", "ses"},
      {"s.mp3", "ses"},
      {"s.wav", "ses"},
      {"s.m4a", "ses"},
      {"s.ogg", "ses"},
      {"s.aac", "ses"},
      {"s.flac", "ses"},
      {"book.epub", "dokuman"},
      {"d.pdf", "dokuman"},
      {"d.doc", "dokuman"},
      {"d.docx", "dokuman"},
      {"d.txt", "dokuman"},
      {"d.odt", "dokuman"},
      {"d.xls", "dokuman"},
      {"d.xlsx", "dokuman"},
      {"d.ppt", "dokuman"},
      {"d.pptx", "dokuman"},
      {"archive.zip", nullptr},
      {"photo.tiff", nullptr},
      {"raw.dng", nullptr},
      {"nodot", nullptr},
      {"photo.jpg.part", nullptr},
      {".jpg", nullptr},
      {"/a/.jpg", nullptr},
      {"C:\\x\\.jpg", nullptr},
      {"a.b/noext", nullptr},
      {"a.jpg/noext", nullptr},
      {"C:\\a.jpg\\noext", nullptr},
      {".gizli.jpg", "resim"},
      {"..jpg", "resim"},
      {"photo.", nullptr},
      {"", nullptr},
      {"D:\\Foto\\IMG.JPG", "resim"},
      {"ümlaut.jpg", "resim"},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(DosyaTurleri::turBul(QString::fromUtf8(d.yol)), tur(d.beklenen)) << d.yol;
}

TEST(DosyaTurleri, TaramaDisiYollarWindowsBicimi) {
  struct Durum {
    const char *yol;
    AtlamaNedeni beklenen;
  };
  // The dot rule holds at any depth, the Android rule only directly below the root, so
  // "Yedek\Android" is kept. "D:\Fotograflar" begins with the root's text but is another folder,
  // and a path that leaves through ".." is outside the root, not a dot name.
  const Durum durumlar[] = {
      {"D:\\Foto\\.thumbnails\\a.jpg", AtlamaNedeni::noktaIleBaslar},
      {"D:\\Foto\\2024\\.hidden\\b.mp4", AtlamaNedeni::noktaIleBaslar},
      {"D:\\Foto\\.c.png", AtlamaNedeni::noktaIleBaslar},
      {"D:\\Foto\\.kavilo_fihrist.json", AtlamaNedeni::noktaIleBaslar},
      {"D:\\Foto\\Android\\DCIM\\x.jpg", AtlamaNedeni::android},
      {"D:\\Foto\\ANDROID\\y.jpg", AtlamaNedeni::android},
      {"D:\\Foto\\Yedek\\Android\\z.jpg", AtlamaNedeni::yok},
      {"D:\\Foto\\a.b\\c.jpg", AtlamaNedeni::yok},
      {"d:/foto/2024/a.jpg", AtlamaNedeni::yok}, // the root compares without letter case
      {"D:\\Fotograflar\\a.jpg", AtlamaNedeni::kokDisinda},
      {"D:\\Foto\\..\\Diger\\a.jpg", AtlamaNedeni::kokDisinda},
      {"E:\\Foto\\a.jpg", AtlamaNedeni::kokDisinda},
      {"D:\\a.jpg", AtlamaNedeni::kokDisinda},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(DosyaTurleri::atlamaNedeniWindows(QString::fromUtf8(d.yol), u"D:\\Foto"_s), d.beklenen) << d.yol;
}

TEST(DosyaTurleri, TaramaDisiYollarYerelBicim) {
  struct Durum {
    const char *yol;
    AtlamaNedeni beklenen;
  };
  // Letter case matters for the root here, yet "android" directly below it still matches in any
  // case.
  const Durum durumlar[] = {
      {"/foto/.hidden/x.jpg", AtlamaNedeni::noktaIleBaslar},
      {"/foto/2024/.thumbnails/a.jpg", AtlamaNedeni::noktaIleBaslar},
      {"/foto/.c.png", AtlamaNedeni::noktaIleBaslar},
      {"/foto/Android/y.jpg", AtlamaNedeni::android},
      {"/foto/android/DCIM/y.jpg", AtlamaNedeni::android},
      {"/foto/Yedek/Android/z.jpg", AtlamaNedeni::yok},
      {"/foto/a.b/c.jpg", AtlamaNedeni::yok},
      {"/foto/a\\.b.jpg", AtlamaNedeni::yok},    // "\" is part of a name here
      {"/Foto/a.jpg", AtlamaNedeni::kokDisinda}, // names compare with letter case
      {"/fotograflar/a.jpg", AtlamaNedeni::kokDisinda},
      {"/foto/../diger/a.jpg", AtlamaNedeni::kokDisinda},
      {"/a.jpg", AtlamaNedeni::kokDisinda},
  };
  for (const Durum &d : durumlar) {
    EXPECT_EQ(DosyaTurleri::atlamaNedeni(QString::fromUtf8(d.yol), u"/foto"_s), d.beklenen) << d.yol;
    // The root has a trailing "/" this time, which must not change the verdict.
    EXPECT_EQ(DosyaTurleri::taramaDisiYolMu(QString::fromUtf8(d.yol), u"/foto/"_s), d.beklenen != AtlamaNedeni::yok)
        << d.yol;
  }
  // Names as the file system gives them: bytes that are not UTF-8 are their own reason.
  EXPECT_EQ(DosyaTurleri::atlamaNedeniYerel("/foto/\xff\xfe.jpg", "/foto"), AtlamaNedeni::utf8Degil);
  // 0xC3 opens a two-byte sequence and "(" cannot continue it. The bad bytes sit in a folder's
  // name, so the whole path is tested, not just the file name.
  EXPECT_EQ(DosyaTurleri::atlamaNedeniYerel("/foto/\xc3(/a.jpg", "/foto"), AtlamaNedeni::utf8Degil);
  EXPECT_EQ(DosyaTurleri::atlamaNedeniYerel("/foto/\xc3\xbc.jpg", "/foto"), AtlamaNedeni::yok);
  EXPECT_EQ(DosyaTurleri::atlamaNedeniYerel("/foto/.\xc3\xbc.jpg", "/foto"), AtlamaNedeni::noktaIleBaslar);
}

TEST(DosyaTurleri, KucukResimGereksinimi) {
  struct Durum {
    const char *tur, *yol;
    bool beklenen;
  };
  // The kind decides first: an unknown or empty one gives false even with a known extension.
  // Within "dokuman" the extension decides, in any letter case: "docx" is true, "doc" false.
  const Durum durumlar[] = {
      {"resim", "a.jpg", true},     {"video", "a.gif", true},    {"ses", "a.mp3", true},
      {"dokuman", "a.PDF", true},   {"dokuman", "a.docx", true}, {"dokuman", "a.xlsx", true},
      {"dokuman", "a.pptx", true},  {"dokuman", "a.odt", true},  {"dokuman", "a.TXT", true},
      {"dokuman", "a.doc", false},  {"dokuman", "a.xls", false}, {"dokuman", "a.ppt", false},
      {"dokuman", "a.epub", false}, {"baska", "a.jpg", false},   {"", "a.pdf", false},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(DosyaTurleri::thumbGerekir(QString::fromUtf8(d.tur), QString::fromUtf8(d.yol)), d.beklenen)
        << d.tur << " " << d.yol;
}

TEST(DosyaTurleri, StandartKlasorler) {
  // U+FE0F after two of the symbols is part of the compared text. Both lists run in the same
  // order, since the loop pairs them by index.
  const QStringList basliklar{QStringLiteral("\U0001F5BC\uFE0F Pictures"), QStringLiteral("\U0001F3AC Videos"),
                              QStringLiteral("\U0001F3B5 Music"), QStringLiteral("\U0001F4C4 Documents"),
                              QStringLiteral("\u2B07\uFE0F Downloads")};
  const QStringList altlar{"Pictures", "Videos", "Music", "Documents", "Downloads"};

  // Without a profile the folder names follow "C:\Users\" directly, with no user segment.
  const auto windows = DosyaTurleri::standartKlasorlerWindows(std::nullopt);
  const auto windowsProfil = DosyaTurleri::standartKlasorlerWindows(u"C:\\Users\\ayse"_s);
  const auto yerel = DosyaTurleri::standartKlasorlerYerel(std::nullopt);
  // Has to exist before standartKlasorler is called, because those paths are expected under this
  // temporary home.
  test::GeciciEv ev;
  const auto gercek = DosyaTurleri::standartKlasorler();
  ASSERT_EQ(windows.size(), 5);
  ASSERT_EQ(gercek.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(windows.at(i), (StandartKlasor{basliklar.at(i), u"C:\\Users\\"_s + altlar.at(i)}));
    EXPECT_EQ(windowsProfil.at(i).yol, u"C:\\Users\\ayse\\"_s + altlar.at(i));
    EXPECT_EQ(yerel.at(i).yol, u"/home/"_s + altlar.at(i));
    EXPECT_EQ(gercek.at(i), (StandartKlasor{basliklar.at(i), ev.yol() + u'/' + altlar.at(i)}));
  }
}

TEST(DosyaTurleri, KlasorYuruyusu) {
  QTemporaryDir gecici;
  ASSERT_TRUE(gecici.isValid());
  // The root is one level down so that "disarida" can lie beside it, outside the walk but still
  // inside the temporary folder.
  const fs::path kok = fs::path(gecici.path().toStdString()) / "Foto";
  // Names of every form the walks read the kind from: ASCII in any letter case, a "\"
  // (a separator of the Windows form, so what follows it is the name), other scripts, and
  // the Kelvin sign, whose lower case is "k".
  const char *taranan[] = {"a.jpg",
                           "IMG.jpg",
                           "img.jpg",
                           "2024/b.MP4",
                           "Yedek/Android/z.jpg",
                           "a.b/c.jpg",
                           "ic/ic/ic/derin.pdf",
                           "\xc3\xbc.png",
                           "X.JPEG",
                           "ters\\egik.png",
                           "kelvin.m\xe2\x84\xaav",
                           "\xc3\xa7i\xc3\xa7"
                           "ek/\xc4\xb0stanbul.Webp"};
  // "k\.jpg" is skipped because the name after "\" is ".jpg", which has no extension.
  // "uzun.jpegjpegx" shows that an extension must match whole, not by its beginning.
  const char *atlanan[] = {".hidden/x.jpg",
                           ".c.png",
                           "Android/y.jpg",
                           "ANDROID/DCIM/y.jpg",
                           "notlar.zip",
                           "adsiz",
                           "nokta.",
                           "2024/.thumbnails/t.jpg",
                           "photo.jpg.part",
                           "k\\.jpg",
                           "uzun.jpegjpegx",
                           "\xc3\xa7i\xc3\xa7"
                           "ek.j\xc3\xbcg"};
  // IMG.jpg and img.jpg must become two files, so this needs a file system that tells letter case
  // apart.
  for (const char *y : taranan)
    dosyaYap(kok / y);
  for (const char *y : atlanan)
    dosyaYap(kok / y);
  // Links are neither listed nor entered; names that are not UTF-8 are skipped with a line.
  dosyaYap(kok.parent_path() / "disarida" / "d.jpg");
  fs::create_directory_symlink(kok.parent_path() / "disarida", kok / "bag");
  fs::create_symlink(kok / "a.jpg", kok / "bag.jpg");
  dosyaYap(kok / "\xff\xfe.jpg");
  // The bad byte is in the folder's name, so the folder is skipped as one item and e.jpg adds no
  // line of its own.
  dosyaYap(kok / "bozuk\xe9" / "e.jpg");
  // A pipe with a picture's name: only regular files may be listed, and opening it for reading
  // would wait for a writer.
  ASSERT_EQ(mkfifo((kok / "boru.jpg").c_str(), 0600), 0);

  LogYakalayici log;
  const QString kokYolu = QString::fromStdString(kok.string());
  auto gorev = isciyeVer([kokYolu] { return DosyaTurleri::klasoruListele(kokYolu); });
  const QStringList liste = test::tamamla(std::move(gorev));

  QSet<QString> beklenen;
  for (const char *y : taranan)
    beklenen.insert(kokYolu + u'/' + QString::fromUtf8(y));
  // Compared as sets because the listing order is not part of what is tested; the size check below
  // catches duplicates that a set would hide.
  EXPECT_EQ(QSet<QString>(liste.begin(), liste.end()), beklenen);
  EXPECT_EQ(liste.size(), beklenen.size()); // no path twice
  const QStringList utf8Satirlari = LogYakalayici::satirlar().filter(u"UTF-8"_s);
  // One line for the file "\xff\xfe.jpg" and one for the folder "bozuk\xe9". The lines are taken
  // before klasoruTara runs, so its messages cannot alter the count.
  ASSERT_EQ(utf8Satirlari.size(), 2) << LogYakalayici::satirlar().join(u'\n').toStdString();
  for (const QString &s : utf8Satirlari)
    EXPECT_TRUE(s.startsWith(u"İndeksleyici: "_s)) << s.toStdString();

  // The scans' walk finds the same files, each with the kind of its path.
  const KlasorTaramasi tarama = DosyaTurleri::klasoruTara(kokYolu);
  QSet<QString> taranmis;
  for (const TaranmisDosya &d : tarama.dosyalar) {
    taranmis.insert(d.yol);
    EXPECT_EQ(std::optional<QString>(d.tur), DosyaTurleri::turBul(d.yol)) << d.yol.toStdString();
    EXPECT_EQ(d.boyut, 1) << d.yol.toStdString();
  }
  EXPECT_EQ(taranmis, beklenen);
  EXPECT_EQ(qsizetype(tarama.dosyalar.size()), beklenen.size());
  // Names that are not UTF-8 are skipped without being reported as unreadable.
  EXPECT_TRUE(tarama.okunamayanlar.isEmpty());
}

TEST(DosyaTurleri, OkunamayanKlasorYuruyusuBitirir) {
  // Permission bits do not stop root, so under root a child without those rights runs the test and
  // this process has nothing left to do.
  if (test::yetkisizKopyadaCalistir())
    return;
  QTemporaryDir gecici;
  const fs::path kok(gecici.path().toStdString());
  dosyaYap(kok / "kilitli" / "a.jpg");
  fs::permissions(kok / "kilitli", fs::perms::none);
  EXPECT_THROW(DosyaTurleri::klasoruListele(gecici.path()), fs::filesystem_error);
  // Gives the rights back so the temporary folder can be removed. The check above is an EXPECT, so
  // this line is reached even when it fails.
  fs::permissions(kok / "kilitli", fs::perms::owner_all);
}

// A missing root throws instead of giving an empty list, so a caller can tell it from an empty
// folder.
TEST(DosyaTurleri, OlmayanKokHataVerir) {
  EXPECT_THROW(DosyaTurleri::klasoruListele(u"/olmayan/kavilo/klasor"_s), fs::filesystem_error);
}
