/*
 * Checks path clean-up, the choice of mounts shown as drives, and folder reading. The path and
 * drive tests mostly run on literal tables and a made-up mount list, while the folder tests fill a
 * temporary folder with files, links and a FIFO through system calls and compare what the readers
 * return. Paths there are built as bytes from the encoded folder path, so that names which are not
 * valid text reach the readers unchanged. The drive source is shared state: a test that installs
 * its own must put null back before its object goes away.
 */
#include "destek/test_ortami.h"
#include "platform/klasor_okuyucu.h"
#include "platform/suruculer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

TEST(GezginYollari, KanonikBicimVeVolumKoku) {
  struct Durum {
    QString girdi, kanonik;
  };
  // The ".." is resolved in the text alone, so /a/b/../c gives /a/c with no such folder on disk. A
  // relative path stays relative, and letter case and backslashes are kept.
  const Durum durumlar[] = {
      {u"/a//b/./c/"_s, u"/a/b/c"_s}, {u"/a/b/../c"_s, u"/a/c"_s}, {u"/"_s, u"/"_s},
      {u"x/y"_s, u"x/y"_s},           {u"/A/b"_s, u"/A/b"_s},       {u"/a/b\\c"_s, u"/a/b\\c"_s},
  };
  for (const Durum &d : durumlar) {
    EXPECT_EQ(kanonikYol(d.girdi), d.kanonik) << d.girdi.toStdString();
    // The byte form must agree with the text form on each row.
    EXPECT_EQ(kanonikYerel(QFile::encodeName(d.girdi)), QFile::encodeName(d.kanonik)) << d.girdi.toStdString();
  }
  // The byte 0xFF is kept, "x" is cancelled by the ".." after it, and the trailing slash goes.
  EXPECT_EQ(kanonikYerel("/r\xff//./x/../"), QByteArray("/r\xff"));
  // At the root there is nothing to climb, so the ".." is dropped.
  EXPECT_EQ(kanonikYerel("/../a"), QByteArray("/a"));

  // A mount inside a mount: the longest that holds the path wins; a prefix that is not
  // a whole segment does not hold it.
  const QStringList kokler = {u"/"_s, u"/media/disk"_s, u"/media/disk/ic"_s};
  EXPECT_EQ(volumKokBul(u"/media/disk/ic/a/b"_s, kokler), u"/media/disk/ic"_s);
  EXPECT_EQ(volumKokBul(u"/media/disk/icerik"_s, kokler), u"/media/disk"_s);
  EXPECT_EQ(volumKokBul(u"/media/disk"_s, kokler), u"/media/disk"_s);
  EXPECT_EQ(volumKokBul(u"/home/u"_s, kokler), u"/"_s);
  // With no mounts known, an absolute path still falls back to the root; a relative one, next,
  // belongs to no mount and gives an empty string.
  EXPECT_EQ(volumKokBul(u"/home/u"_s, {}), u"/"_s);
  EXPECT_EQ(volumKokBul(u"x/y"_s, kokler), QString());
  EXPECT_EQ(ustKlasor(u"/a/b"_s), u"/a"_s);
  EXPECT_EQ(ustKlasor(u"/a"_s), u"/"_s);
  // The root is its own parent, so a walk upwards has to stop there by itself.
  EXPECT_EQ(ustKlasor(u"/"_s), u"/"_s);
}

TEST(Suruculer, GercekBirimlerKoktenSonraSirayla) {
  auto b = [](QString kok, QString tur, QString aygit, QString etiket = {}, bool hazir = true) {
    BagliBirim x;
    x.kok = std::move(kok);
    x.tur = std::move(tur);
    x.aygit = std::move(aygit);
    x.etiket = std::move(etiket);
    x.hazir = hazir;
    x.bos = 5;
    x.toplam = 9;
    return x;
  };
  const QList<BagliBirim> birimler = {
      b(u"/proc"_s, u"proc"_s, u"proc"_s),
      b(u"/media/usb/"_s, u"vfat"_s, u"/dev/sdb1"_s, u"YEDEK"_s),
      b(u"/run"_s, u"tmpfs"_s, u"tmpfs"_s),
      b(u"/snap/core/1"_s, u"squashfs"_s, u"/dev/loop0"_s),
      b(u"/mnt/veri"_s, u"ext4"_s, u"/dev/sdc1"_s),
      b(u"/srv/bag"_s, u"ext4"_s, u"/dev/sdc1"_s), // bind of /mnt/veri
      b(u"/mnt/bos"_s, u"ext4"_s, u"/dev/sdd1"_s, {}, false),
      b(u"/"_s, u"overlay"_s, u"overlay"_s),
      b(u"/mnt/ag"_s, u"nfs"_s, u"sunucu:/d"_s),
  };
  const QList<Surucu> s = suruculeriSec(birimler);
  QStringList kokler, basliklar;
  for (const Surucu &x : s) {
    kokler << x.kok;
    basliklar << x.baslik;
  }
  // The root moves from eighth place to first although its type is overlay, and the network mount
  // stays. /dev/sdc1 is listed once, by the first of its two mounts, and the mount that is not
  // ready is left out.
  EXPECT_EQ(kokler, (QStringList{u"/"_s, u"/media/usb"_s, u"/mnt/ag"_s, u"/mnt/veri"_s}));
  // The label is the title where there is one, otherwise the last segment of the path.
  EXPECT_EQ(basliklar, (QStringList{u"/"_s, u"YEDEK"_s, u"ag"_s, u"veri"_s}));
  EXPECT_EQ(s[1].bos, 5);
  EXPECT_EQ(s[1].toplam, 9);
}

TEST(Suruculer, SahteKaynakGercegininYerineGecer) {
  struct Sahte : SurucuKaynagi {
    QList<BagliBirim> birimler() override {
      BagliBirim k;
      k.kok = u"/"_s;
      k.tur = u"ext4"_s;
      return {k};
    }
  } sahte;
  surucuKaynagiAyarla(&sahte);
  EXPECT_EQ(suruculer().size(), 1);
  surucuKaynagiAyarla(nullptr);
  // The real machine has a root.
  EXPECT_EQ(suruculer().value(0).kok, u"/"_s);
}

// Written by its bytes: a name that is not valid text does not survive a QString.
void dosyaYaz(const QByteArray &yol, qsizetype boyut) {
  const int fd = ::open(yol.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const QByteArray veri(boyut, 'x');
  // Comparing with the full size makes a short write fail as well as an error.
  ASSERT_EQ(::write(fd, veri.constData(), std::size_t(veri.size())), veri.size());
  ::close(fd);
}

TEST(KlasorOkuyucu, BaytAdlarBaglantilarVeGizliler) {
  QTemporaryDir kok;
  const QByteArray k = QFile::encodeName(kok.path());
  dosyaYaz(k + "/a\xff.jpg", 3);
  dosyaYaz(k + "/a\xfe.jpg", 5);
  dosyaYaz(k + "/.gizli", 1);
  ASSERT_TRUE(QDir(kok.path()).mkdir(u"alt"_s));
  // This link resolves to the folder holding it, so it must be listed as a folder without being
  // followed further.
  ASSERT_EQ(::symlink(".", (k + "/loop").constData()), 0);
  ASSERT_EQ(::symlink("yok", (k + "/kirik").constData()), 0);

  for (const bool gizli : {false, true}) {
    const KlasorOkumasi o = klasorOku(k, gizli);
    EXPECT_FALSE(o.hata);
    QMap<QByteArray, qint64> dosyalar;
    for (const DiskGirdi &g : o.dosyalar)
      dosyalar.insert(g.yerel, g.boyut);
    // The differing sizes, 3 and 5, show that each entry was measured by its own bytes and not
    // through the shared text.
    QMap<QByteArray, qint64> beklenen = {{k + "/a\xff.jpg", 3}, {k + "/a\xfe.jpg", 5}};
    if (gizli)
      beklenen.insert(k + "/.gizli", 1);
    EXPECT_EQ(dosyalar, beklenen);
    QList<QByteArray> klasorler;
    for (const DiskGirdi &g : o.klasorlar)
      klasorler << g.yerel;
    // Sorted here so that the check does not depend on the order of reading.
    std::sort(klasorler.begin(), klasorler.end());
    EXPECT_EQ(klasorler, (QList<QByteArray>{k + "/alt", k + "/loop"}));
  }
  // Both invalid names decode to one text, yet stay two entries of their own bytes.
  const KlasorOkumasi o = klasorOku(k, false);
  ASSERT_EQ(o.dosyalar.size(), 2u);
  // 0xFF and 0xFE each decode to U+FFFD, which makes the two texts equal.
  EXPECT_EQ(o.dosyalar[0].yol, o.dosyalar[1].yol);
  EXPECT_TRUE(o.dosyalar[0].yol.contains(QChar(0xFFFD)));
  EXPECT_FALSE(adMetneSadik(o.dosyalar[0].yerel));
  EXPECT_TRUE(adMetneSadik(k + "/alt"));
  // Entering the link lists the same entries under its own path.
  const KlasorOkumasi ic = klasorOku(k + "/loop", false);
  ASSERT_EQ(ic.dosyalar.size(), 2u);
  EXPECT_TRUE(ic.dosyalar[0].yerel.startsWith(k + "/loop/"));
  // The temporary folder is removed by text paths: these go by their bytes.
  ::unlink((k + "/a\xff.jpg").constData());
  ::unlink((k + "/a\xfe.jpg").constData());
}

TEST(KlasorOkuyucu, DosyaAdlariYalnizDuzDosyalar) {
  QTemporaryDir kok;
  const QByteArray k = QFile::encodeName(kok.path());
  dosyaYaz(k + "/a\xff.kavilolink", 3);
  dosyaYaz(k + "/.gizli", 1);
  ASSERT_EQ(::mkdir((k + "/alt").constData(), 0755), 0);
  ASSERT_EQ(::symlink("a\xff.kavilolink", (k + "/bag").constData()), 0); // a link to a file counts
  ASSERT_EQ(::symlink("alt", (k + "/klasore").constData()), 0);
  ASSERT_EQ(::symlink("yok", (k + "/kirik").constData()), 0);
  ASSERT_EQ(::mkfifo((k + "/boru").constData(), 0600), 0);
  std::optional<std::vector<QByteArray>> adlar = dosyaAdlari(k);
  ASSERT_TRUE(adlar);
  std::sort(adlar->begin(), adlar->end());
  // Hidden names are included here without asking. The folder, the link to it, the broken link and
  // the FIFO are left out.
  EXPECT_EQ(*adlar, (std::vector<QByteArray>{".gizli", "a\xff.kavilolink", "bag"}));
  // A folder that cannot be read gives no value, which a caller can tell from an empty list.
  EXPECT_FALSE(dosyaAdlari(k + "/yok"));
  ::unlink((k + "/a\xff.kavilolink").constData());
}

TEST(KlasorOkuyucu, OkunamayanKlasorNedeniyle) {
  QTemporaryDir kok;
  EXPECT_EQ(klasorOku(QFile::encodeName(kok.path() + u"/yok"_s), false).hata,
            QString::fromLocal8Bit(std::strerror(ENOENT)));
  // Root reads everything: the denied read is tried under another user id.
  ASSERT_EQ(::chmod(QFile::encodeName(kok.path()).constData(), 0755), 0);
  // The parent was opened to other users first, so the refusal expected below comes from this
  // folder's own mode.
  const QByteArray kapali = QFile::encodeName(kok.path() + u"/kapali"_s);
  ASSERT_EQ(::mkdir(kapali.constData(), 0755), 0);
  // Written while the folder still allows it; with a file inside, an empty result below means the
  // read was refused.
  dosyaYaz(kapali + "/f.jpg", 1);
  ASSERT_EQ(::chmod(kapali.constData(), 0), 0);
  // Done in a child process because the change of user id cannot be taken back.
  const int kod = test::sinirliCocuktaCalistir(1ul << 30, [&] {
    // The group goes first, since after setuid the process may no longer change it. A user other
    // than root skips both: mode 0 already denies the owner.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      return false;
    const KlasorOkumasi o = klasorOku(kapali, false);
    return o.hata == QString::fromLocal8Bit(std::strerror(EACCES)) && o.dosyalar.empty();
  });
  EXPECT_EQ(kod, 0);
  ::chmod(kapali.constData(), 0755);
}

} // namespace
