// Moving a file into a folder without replacing anything there: on the same disk (the
// inode itself, renamed), onto a taken name (the next number, or a failure that leaves
// the source), across file systems (a copy, the source removed), and sources that are
// not regular files; syncing a folder.

#include "platform/guvenli_dosya.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavilo;

namespace {

void gdYaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << yol.toStdString();
  ASSERT_EQ(f.write(veri), veri.size());
}

QByteArray gdOku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct stat gdDurum(const QString &yol) {
  struct stat st {};
  ::lstat(QFile::encodeName(yol).constData(), &st);
  return st;
}

} // namespace

TEST(GuvenliDosya, YerlestirerekTasi) {
  QTemporaryDir d;
  const QString hedef = d.filePath("hedef");
  ASSERT_TRUE(QDir().mkpath(hedef));

  // same disk: the file itself takes the name, with the mode asked for
  const QString a = d.filePath("a.jpg");
  gdYaz(a, "bir");
  const ino_t inode = gdDurum(a).st_ino;
  const std::optional<QString> y = yerlestirerekTasi(a, hedef, "1.jpg", 9, 0600, nullptr, "%1_%2%3", 2);
  ASSERT_TRUE(y);
  EXPECT_EQ(*y, hedef + "/1.jpg");
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_EQ(gdOku(*y), "bir");
  EXPECT_EQ(gdDurum(*y).st_ino, inode);
  EXPECT_EQ(gdDurum(*y).st_mode & 0777, 0600u);

  // a taken name: the next number; the file there is left as it was
  const QString b = d.filePath("b.jpg");
  gdYaz(b, "iki");
  EXPECT_EQ(yerlestirerekTasi(b, hedef, "1.jpg", 9, 0600, nullptr, "%1_%2%3", 2), hedef + "/1_2.jpg");
  EXPECT_EQ(gdOku(hedef + "/1.jpg"), "bir");
  // no number allowed: a failure with its reason, and the source stays
  const QString c = d.filePath("c.jpg");
  gdYaz(c, "üç");
  QString neden;
  EXPECT_FALSE(yerlestirerekTasi(c, hedef, "1.jpg", 0, 0600, &neden));
  EXPECT_FALSE(neden.isEmpty());
  EXPECT_EQ(gdOku(c), "üç");
  EXPECT_EQ(gdOku(hedef + "/1.jpg"), "bir");
  EXPECT_EQ(QDir(hedef).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"1.jpg", "1_2.jpg"}));

  // not regular files: refused, nothing moved, a link not followed
  ASSERT_TRUE(QFile::link(c, d.filePath("bag.jpg")));
  struct Kaynak {
    const char *ad;
    QString yol;
  } reddedilenler[] = {{"link", d.filePath("bag.jpg")}, {"yok", d.filePath("yok.jpg")}, {"klasor", hedef}};
  for (const Kaynak &k : reddedilenler) {
    QString n;
    EXPECT_FALSE(yerlestirerekTasi(k.yol, hedef, "x.jpg", 9, 0600, &n)) << k.ad;
    EXPECT_FALSE(n.isEmpty()) << k.ad;
  }
  EXPECT_TRUE(QFileInfo(d.filePath("bag.jpg")).isSymLink());
  EXPECT_EQ(gdOku(c), "üç");
  EXPECT_FALSE(QFile::exists(hedef + "/x.jpg"));

  EXPECT_TRUE(klasoruEsitle(hedef));
  EXPECT_FALSE(klasoruEsitle(d.filePath("yok")));
}

TEST(GuvenliDosya, BaskaDiskeTasimaKopyalar) {
  // /dev/shm is a tmpfs: another file system than the temporary folder's, where there is one
  QTemporaryDir d;
  QTemporaryDir shm(QStringLiteral("/dev/shm/kavilo-gd-XXXXXX"));
  if (!shm.isValid() || gdDurum(shm.path()).st_dev == gdDurum(d.path()).st_dev)
    GTEST_SKIP() << "no second file system beside the temporary folder";
  const QString kaynak = shm.filePath("a.jpg");
  gdYaz(kaynak, QByteArray(300'000, 'k'));
  const std::optional<QString> y = yerlestirerekTasi(kaynak, d.path(), "a.jpg", 9, 0600);
  ASSERT_TRUE(y);
  EXPECT_EQ(gdOku(*y), QByteArray(300'000, 'k'));
  EXPECT_EQ(gdDurum(*y).st_mode & 0777, 0600u);
  EXPECT_FALSE(QFile::exists(kaynak));
  EXPECT_EQ(QDir(d.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"}); // no temporary left
}
