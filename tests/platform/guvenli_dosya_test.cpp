// Moving a file into a folder without replacing anything there: on the same disk (the
// inode itself, renamed), onto a taken name (the next number, or a failure that leaves
// the source), across file systems (a copy, the source removed), and sources that are
// not regular files; syncing a folder. Copies in two steps (written hidden, then synced
// and placed) and the copy of a descriptor's rest by every road (in the kernel, through a
// buffer, from a pipe, into a pipe, across file systems).

#include "platform/guvenli_dosya.h"
#include "platform/tanimlayici_yazimi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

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

// Bytes that differ from one position to the next, so a block copied twice or skipped shows.
QByteArray gdDesen(qsizetype n) {
  QByteArray b(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i)
    b[i] = char((i * 7 + i / 4093) & 0xff);
  return b;
}

int gdAc(const QString &yol, int bayrak) {
  return ::open(QFile::encodeName(yol).constData(), bayrak | O_CLOEXEC, 0644);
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

// Whatever the descriptors are, the copy holds exactly the source's bytes from its offset
// on: the kernel's copy where both are files, a buffer where one is a pipe or the other
// file system refuses.
TEST(GuvenliDosya, SonunaDekKopyalaHerYoldan) {
  QTemporaryDir d;
  QTemporaryDir shm(QStringLiteral("/dev/shm/kavilo-gd-XXXXXX"));
  const QByteArray buyuk = gdDesen(3'000'001); // more than one buffer, not a whole number of them
  const QByteArray kucuk = gdDesen(60'000);    // fits in a pipe's buffer
  struct Durum {
    const char *ad;
    QString kaynakKlasoru;
    QByteArray veri;
    off_t bas;
    bool boruKaynak, boruHedef;
  } durumlar[] = {
      {"dosyadan dosyaya", d.path(), buyuk, 0, false, false},
      {"ortasından", d.path(), buyuk, 1'000'003, false, false},
      {"boş", d.path(), QByteArray(), 0, false, false},
      {"başka diskten", shm.isValid() ? shm.path() : QString(), buyuk, 17, false, false},
      {"borudan", QString(), kucuk, 0, true, false},
      {"boruya", d.path(), kucuk, 0, false, true},
  };
  int sira = 0;
  for (const Durum &c : durumlar) {
    SCOPED_TRACE(c.ad);
    if (c.kaynakKlasoru.isEmpty() && !c.boruKaynak)
      continue; // no /dev/shm
    int giris = -1, cikis = -1, boru[2] = {-1, -1};
    std::thread yan;
    QByteArray alinan;
    const QString hedef = d.filePath(QStringLiteral("kopya%1").arg(sira++));
    if (c.boruKaynak) {
      ASSERT_EQ(::pipe(boru), 0);
      ASSERT_EQ(::write(boru[1], c.veri.constData(), size_t(c.veri.size())), c.veri.size());
      ::close(boru[1]);
      giris = boru[0];
    } else {
      const QString kaynak = c.kaynakKlasoru + QStringLiteral("/kaynak%1").arg(sira);
      gdYaz(kaynak, c.veri);
      giris = gdAc(kaynak, O_RDONLY);
      ASSERT_GE(giris, 0);
      ASSERT_EQ(::lseek(giris, c.bas, SEEK_SET), c.bas);
    }
    if (c.boruHedef) {
      ASSERT_EQ(::pipe(boru), 0);
      cikis = boru[1];
      yan = std::thread([&alinan, r = boru[0]] {
        char t[4096];
        for (ssize_t n; (n = ::read(r, t, sizeof t)) > 0;)
          alinan.append(t, n);
        ::close(r);
      });
    } else {
      cikis = gdAc(hedef, O_WRONLY | O_CREAT | O_EXCL);
    }
    EXPECT_GE(cikis, 0);
    EXPECT_TRUE(sonunaDekKopyala(giris, cikis));
    ::close(giris);
    ::close(cikis);
    if (yan.joinable())
      yan.join();
    EXPECT_EQ(c.boruHedef ? alinan : gdOku(hedef), c.veri.mid(c.bas));
  }
}

// A copy in two steps: written under a hidden name only, it takes the first free name
// when placed (never replacing), and a copy dropped unplaced leaves nothing behind.
TEST(GuvenliDosya, GeciciKopyaYerlestirilinceAdAlir) {
  QTemporaryDir d;
  const QString hedef = d.filePath("hedef");
  ASSERT_TRUE(QDir().mkpath(hedef));
  const QString a = d.filePath("a.jpg");
  gdYaz(a, gdDesen(200'000));
  const auto icerik = [&] { return QDir(hedef).entryList(QDir::Files | QDir::Hidden, QDir::Name); };

  GeciciKopya k = geciciyeKopyala(a, hedef, "x.jpg");
  ASSERT_TRUE(k.gecerli());
  ASSERT_EQ(icerik().size(), 1);
  EXPECT_TRUE(icerik()[0].startsWith(".x.jpg.")) << icerik()[0].toStdString();
  GeciciKopya tasinan = std::move(k);
  EXPECT_FALSE(k.gecerli());
  QString neden;
  EXPECT_FALSE(k.yerlestir(hedef, "x.jpg", 9, &neden));
  EXPECT_FALSE(neden.isEmpty());
  EXPECT_EQ(tasinan.yerlestir(hedef, "x.jpg", 9), hedef + "/x.jpg");
  EXPECT_FALSE(tasinan.gecerli());
  EXPECT_EQ(gdOku(hedef + "/x.jpg"), gdDesen(200'000));
  EXPECT_EQ(gdDurum(hedef + "/x.jpg").st_mode & 0777, 0644u);

  // a taken name: the next number, the file there as it was
  gdYaz(a, "ikinci");
  EXPECT_EQ(geciciyeKopyala(a, hedef, "x.jpg").yerlestir(hedef, "x.jpg", 9), hedef + "/x (1).jpg");
  EXPECT_EQ(gdOku(hedef + "/x.jpg"), gdDesen(200'000));
  // no number allowed, dropped unplaced, a source that is no file: nothing is left
  neden.clear();
  EXPECT_FALSE(geciciyeKopyala(a, hedef, "x.jpg").yerlestir(hedef, "x.jpg", 0, &neden));
  EXPECT_FALSE(neden.isEmpty());
  { GeciciKopya birakilan = geciciyeKopyala(a, hedef, "y.jpg"); }
  neden.clear();
  EXPECT_FALSE(geciciyeKopyala(d.path(), hedef, "z.jpg", &neden).gecerli());
  EXPECT_FALSE(neden.isEmpty());
  EXPECT_EQ(icerik(), (QStringList{"x (1).jpg", "x.jpg"}));
}
