#include "destek/test_ortami.h"
#include "platform/yazmadan_tasima.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;
using kavilo::test::sinirliCocuktaCalistir;

namespace {

void yaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << yol.toStdString();
  ASSERT_EQ(f.write(veri), veri.size());
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList girdiler(const QString &klasor) {
  return QDir(klasor).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Both roads of the same-disk move: renameat2's flag, and the reservation where the
// file system refuses it.
class YazmadanTasima : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { tasima_test::bayrakReddedilsin = GetParam(); }
  void TearDown() override {
    tasima_test::bayrakReddedilsin = false;
    tasima_test::oncesi = nullptr;
  }
  QTemporaryDir d;
};

} // namespace

TEST_P(YazmadanTasima, AlinmisAdSonrakiNumarayiAlirVeHicbirSeyEzilmez) {
  const QString k = d.path();
  QDir().mkpath(k + "/a");
  QDir().mkpath(k + "/b");
  QDir().mkpath(k + "/hedef");
  yaz(k + "/a/IMG_0042.jpg", "bir");
  yaz(k + "/b/IMG_0042.jpg", "iki");
  yaz(k + "/hedef/IMG_0042.jpg", "önceki");
  // A link at a candidate name counts as taken, even when it points nowhere.
  ASSERT_EQ(::symlink("/yok/boyle/bir/yer", QFile::encodeName(k + "/hedef/IMG_0042 (2).jpg").constData()), 0);
  EXPECT_EQ(yazmadanTasi(k + "/a/IMG_0042.jpg", k + "/hedef/IMG_0042.jpg"), k + "/hedef/IMG_0042 (3).jpg");
  // A file put at the chosen name right before the move: the next number.
  tasima_test::oncesi = [](const QString &aday) {
    if (aday.endsWith(" (4).jpg"))
      yaz(aday, "araya giren");
  };
  EXPECT_EQ(yazmadanTasi(k + "/b/IMG_0042.jpg", k + "/hedef/IMG_0042.jpg"), k + "/hedef/IMG_0042 (5).jpg");
  EXPECT_EQ(oku(k + "/hedef/IMG_0042.jpg"), "önceki");
  EXPECT_EQ(oku(k + "/hedef/IMG_0042 (3).jpg"), "bir");
  EXPECT_EQ(oku(k + "/hedef/IMG_0042 (4).jpg"), "araya giren");
  EXPECT_EQ(oku(k + "/hedef/IMG_0042 (5).jpg"), "iki");
  EXPECT_TRUE(QFileInfo(k + "/hedef/IMG_0042 (2).jpg").isSymLink());
  EXPECT_TRUE(girdiler(k + "/a").isEmpty());
  EXPECT_TRUE(girdiler(k + "/b").isEmpty());
}

TEST_P(YazmadanTasima, KlasorVeTekAdliTasima) {
  const QString k = d.path();
  QDir().mkpath(k + "/ay/07-Perşembe (Tatil)/alt");
  QDir().mkpath(k + "/ay/07-Perşembe (Deniz)");
  yaz(k + "/ay/07-Perşembe (Tatil)/alt/x.jpg", "x");
  // A folder's number goes at the end of its name, dots and all.
  EXPECT_EQ(yazmadanTasi(k + "/ay/07-Perşembe (Tatil)", k + "/ay/07-Perşembe (Deniz)", TasimaAdlandirma::klasor),
            k + "/ay/07-Perşembe (Deniz) (2)");
  EXPECT_EQ(oku(k + "/ay/07-Perşembe (Deniz) (2)/alt/x.jpg"), "x");
  // One name only: a taken one fails and nothing moves.
  TasimaHatasi h;
  EXPECT_FALSE(
      yazmadanTasi(k + "/ay/07-Perşembe (Deniz) (2)", k + "/ay/07-Perşembe (Deniz)", TasimaAdlandirma::tek, &h));
  EXPECT_EQ(h.kod, EEXIST);
  EXPECT_TRUE(QFileInfo(k + "/ay/07-Perşembe (Deniz) (2)/alt/x.jpg").exists());
  EXPECT_EQ(girdiler(k + "/ay").size(), 2);
  // A link is moved as a link, never followed.
  ASSERT_EQ(::symlink("/", QFile::encodeName(k + "/kok").constData()), 0);
  EXPECT_EQ(yazmadanTasi(k + "/kok", k + "/ay/kok"), k + "/ay/kok");
  EXPECT_TRUE(QFileInfo(k + "/ay/kok").isSymLink());
  EXPECT_EQ(QFileInfo(k + "/ay/kok").symLinkTarget(), "/");
}

INSTANTIATE_TEST_SUITE_P(Yollar, YazmadanTasima, ::testing::Values(false, true),
                         [](const auto &i) { return i.param ? std::string("ayirarak") : std::string("bayrakla"); });

// A name near the limit still gets its number: the name is shortened, never the number
// or the extension, and never inside a character.
TEST(YazmadanTasimaAdayi, AdSiniriniAsmaz) {
  const QString uzun = QString(125, QChar(0x00FC)) + "x.jpg"; // 250 + 5 bytes
  const QString aday = tasimaAdayi("/k/" + uzun, 12, TasimaAdlandirma::dosya);
  const QString ad = aday.mid(3);
  EXPECT_LE(ad.toUtf8().size(), 255);
  EXPECT_TRUE(ad.endsWith(" (12).jpg"));
  EXPECT_EQ(tasimaAdayi("/k/.gizli", 2, TasimaAdlandirma::dosya), "/k/.gizli (2)");
  EXPECT_EQ(tasimaAdayi("/k/a.tar.gz", 2, TasimaAdlandirma::dosya), "/k/a.tar (2).gz");
  EXPECT_EQ(tasimaAdayi("/k/Okul v1.2", 3, TasimaAdlandirma::klasor), "/k/Okul v1.2 (3)");
}

// Across file systems (tmpfs /dev/shm to the test's folder): a complete copy placed
// without replacing, with the source's modification time and mode, and the source gone;
// a copy that fails for room leaves no partial file and the source as it was.
TEST(YazmadanTasimaDisk, BaskaDiskeKopyalayipKaynagiSiler) {
  QTemporaryDir hedefKlasor;
  ASSERT_TRUE(hedefKlasor.isValid());
  QTemporaryDir kaynakKlasor("/dev/shm/kavilo-tasima-XXXXXX");
  ASSERT_TRUE(kaynakKlasor.isValid()) << "/dev/shm is needed";
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(QFile::encodeName(kaynakKlasor.path()).constData(), &a), 0);
  ASSERT_EQ(::stat(QFile::encodeName(hedefKlasor.path()).constData(), &b), 0);
  ASSERT_NE(a.st_dev, b.st_dev) << "the two folders must lie on different file systems";

  const QString kaynak = kaynakKlasor.path() + "/foto.jpg";
  const QByteArray veri(3 * 1024 * 1024 + 17, 'f');
  yaz(kaynak, veri);
  ASSERT_EQ(::chmod(QFile::encodeName(kaynak).constData(), 0640), 0);
  const struct timespec zamanlar[2] = {{1'600'000'000, 0}, {1'500'000'000, 250'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(kaynak).constData(), zamanlar, 0), 0);
  yaz(hedefKlasor.path() + "/foto.jpg", "önceki");

  // No room: the copy fails as it would on a full disk.
  EXPECT_EQ(sinirliCocuktaCalistir(64 * 1024, [&] { return !yazmadanTasi(kaynak, hedefKlasor.path() + "/foto.jpg"); }),
            0);
  EXPECT_EQ(oku(kaynak), veri);
  EXPECT_EQ(girdiler(hedefKlasor.path()), QStringList{"foto.jpg"});

  const std::optional<QString> son = yazmadanTasi(kaynak, hedefKlasor.path() + "/foto.jpg");
  ASSERT_TRUE(son);
  EXPECT_EQ(*son, hedefKlasor.path() + "/foto (2).jpg");
  EXPECT_FALSE(QFileInfo::exists(kaynak));
  EXPECT_EQ(oku(*son), veri);
  EXPECT_EQ(oku(hedefKlasor.path() + "/foto.jpg"), "önceki");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(*son).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'500'000'000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 250'000'000);
  EXPECT_EQ(girdiler(hedefKlasor.path()), (QStringList{"foto (2).jpg", "foto.jpg"}));
}

// The free name skips files, folders and links alike (a dangling link too), and when all
// numbers are taken there is no name rather than a taken one.
TEST(CakismasizYol, DosyaKlasorVeBagTutulmusSayilir) {
  QTemporaryDir d;
  const QString k = d.path();
  EXPECT_EQ(cakismasizYol(k, "foto.jpg"), k + "/foto.jpg");
  yaz(k + "/foto.jpg", "a");
  ASSERT_TRUE(QDir(k).mkdir("foto (1).jpg"));
  ASSERT_EQ(::symlink("/yok/hedef", QFile::encodeName(k + "/foto (2).jpg").constData()), 0);
  EXPECT_EQ(cakismasizYol(k, "foto.jpg"), k + "/foto (3).jpg");
  // split at the last dot; a leading dot is no extension
  yaz(k + "/a.tar.gz", "");
  EXPECT_EQ(cakismasizYol(k, "a.tar.gz"), k + "/a.tar (1).gz");
  yaz(k + "/.gizli", "");
  EXPECT_EQ(cakismasizYol(k, ".gizli"), k + "/.gizli (1)");

  yaz(k + "/x", "");
  for (int n = 1; n <= 9999; ++n)
    yaz(k + QStringLiteral("/x (%1)").arg(n), "");
  EXPECT_EQ(cakismasizYol(k, "x"), std::nullopt);
}
