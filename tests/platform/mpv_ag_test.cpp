// The player's network entry on a real libmpv core against nginx on loopback: each
// entry fetched with exactly its own headers, the start index, refused addresses, and
// an HLS playlist whose segment names a local FIFO, which is never opened.

#include "platform/mpv_oynatici.h"

#include "destek/baslik_nginx.h"
#include "destek/test_ortami.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;
using test::BaslikNginx;
using test::hlsYap;
using namespace Qt::StringLiterals;

namespace {

const std::vector<std::pair<QByteArray, QByteArray>> agSecenekleri() {
  auto s = MpvOynatici::yalitimSecenekleri();
  s.insert(s.end(), {{"vo", "null"}, {"ao", "null"}, {"idle", "yes"}, {"pause", "no"}});
  return s;
}

} // namespace

// Per-entry headers, exactly: a user agent holding commas, a referer and origin, cookies
// kept to the host; a header with a line break is dropped; the list starts at index 1.
TEST(MpvAgGirdisi, BasliklarGirdiBasina) {
  BaslikNginx n;
  if (!n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ASSERT_TRUE(hlsYap(n.klasor()));
  ASSERT_TRUE(QFile::copy(n.klasor() + u"/hls/p0.ts"_s, n.klasor() + u"/a.ts"_s));
  MpvOynatici o;
  QString hata;
  ASSERT_TRUE(o.olustur(agSecenekleri(), &hata)) << hata.toStdString();
  int bitti = 0;
  QObject::connect(&o, &MpvOynatici::dosyaBitti, [&](int, int) { ++bitti; });
  std::vector<MpvAgGirdisi> g{
      {n.adres(u"a.ts?x=1"_s), {{u"Referer"_s, u"http://site.test/liste.m3u"_s}, {u"Origin"_s, u"http://site.test"_s}}},
      {n.adres(u"hls/v.m3u8"_s),
       {{u"User-Agent"_s, u"Ajan/1.0 (X11, Linux; tr)"_s},
        {u"Cookie"_s, u"k=v; l=w"_s},
        {u"X-Bozuk"_s, u"a\r\nX-Sizan: 1"_s}}},
  };
  ASSERT_TRUE(o.adreslerYukle(g, 1, &hata)) << hata.toStdString();

  // The HLS entry plays to its end (its playlist and four segments), then the list ends
  // there: entry 0 is never fetched.
  ASSERT_TRUE(test::bekleKadar([&] { return bitti >= 1 && n.satirlar().size() >= 5; }, 30000))
      << bitti << " " << n.satirlar().join(u"\n"_s).toStdString();
  test::olaylariIsle(300);
  const QStringList l = n.satirlar();
  ASSERT_FALSE(l.isEmpty());
  for (const QString &s : l) {
    EXPECT_TRUE(s.startsWith(u"/hls/"_s)) << s.toStdString();
    EXPECT_EQ(s.section(u'|', 1), u"-|-|Ajan/1.0 (X11, Linux; tr)|k=v; l=w"_s) << s.toStdString();
  }
  EXPECT_EQ(l.filter(u"X-Sizan"_s).size(), 0);
  // Entry 0 with its own headers and nothing of entry 1's.
  const QStringList once = n.satirlar();
  ASSERT_TRUE(o.komut({"playlist-play-index", "0"}));
  ASSERT_TRUE(test::bekleKadar([&] { return n.satirlar().size() > once.size(); }, 20000));
  const QString a = n.satirlar().at(once.size());
  EXPECT_TRUE(a.startsWith(u"/a.ts|http://site.test/liste.m3u|http://site.test|"_s)) << a.toStdString();
  EXPECT_FALSE(a.contains(u"Ajan"_s));
  EXPECT_TRUE(a.endsWith(u"|-"_s)) << a.toStdString();
  test::tamamla(o.kapat());
}

// Addresses that are not network ones are refused and nothing loads.
TEST(MpvAgGirdisi, AgOlmayanReddedilir) {
  MpvOynatici o;
  QString hata;
  ASSERT_TRUE(o.olustur(agSecenekleri(), &hata)) << hata.toStdString();
  for (const char *a : {"file:///etc/passwd", "/etc/passwd", "ftp://h.test/x", "http://", "http://h.test/a b",
                        "av://lavfi:sine", "http://h.test/\n", "memory://x"}) {
    EXPECT_FALSE(o.adreslerYukle({{QString::fromLatin1(a), {}}}, 0, &hata)) << a;
  }
  EXPECT_FALSE(o.adreslerYukle({}, 0, &hata));
  EXPECT_FALSE(o.adreslerYukle({{u"http://h.test/a"_s, {}}}, 1, &hata));
  test::tamamla(o.kapat());
}

// A remote HLS playlist whose second segment is a local FIFO: the FIFO is never opened
// (a non-blocking open for writing keeps failing with ENXIO) and the entry ends in error.
TEST(MpvAgGirdisi, UzakListeYerelDosyaAcamaz) {
  BaslikNginx n;
  if (!n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ASSERT_TRUE(hlsYap(n.klasor()));
  QTemporaryDir yerel;
  const QString fifo = yerel.filePath(u"boru.ts"_s);
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  {
    QFile f(n.klasor() + u"/hls/k.m3u8"_s);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
            "#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1.0,\np0.ts\n#EXTINF:1.0,\nfile://" +
            QFile::encodeName(fifo) + "\n#EXTINF:1.0,\np2.ts\n#EXT-X-ENDLIST\n");
  }
  MpvOynatici o;
  QString hata;
  ASSERT_TRUE(o.olustur(agSecenekleri(), &hata)) << hata.toStdString();
  bool bitti = false;
  QObject::connect(&o, &MpvOynatici::dosyaBitti, [&](int, int) { bitti = true; });
  ASSERT_TRUE(o.adreslerYukle({{n.adres(u"hls/k.m3u8"_s), {}}}, 0, &hata));
  bool acildi = false;
  ASSERT_TRUE(test::bekleKadar(
      [&] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          acildi = true;
          ::close(fd);
        } else {
          EXPECT_EQ(errno, ENXIO);
        }
        return bitti || acildi;
      },
      30000));
  EXPECT_FALSE(acildi);
  // The remote parts were fetched: the refusal is the FIFO's alone.
  ASSERT_TRUE(test::bekleKadar([&] { return !n.satirlar().filter(u"/hls/p0.ts"_s).isEmpty(); }, 20000));
  // Poll a little longer: a reader that came late would show now.
  for (int i = 0; i < 20; ++i) {
    test::olaylariIsle(25);
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    EXPECT_LT(fd, 0);
    if (fd >= 0)
      ::close(fd);
  }
  test::tamamla(o.kapat());
}
