// The casting controller's pictures: the photo file scaled and upright, the card with
// its black bands, the DLNA picture envelope, key names; and the JPEG server as curl and
// ffprobe see it.

#include "servisler/medya/yayin_foto_sunucusu.h"
#include "servisler/medya/yayin_gorselleri.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kavilo;
namespace yg = kavilo::yayin_gorselleri;

namespace {

// The stored pixel size of a JPEG. The automatic turn is switched off so that a picture left lying
// on its side, with just an EXIF orientation to correct it, would be reported as 60 × 40 and fail
// the test.
QSize boyutu(const QByteArray &jpeg) {
  QBuffer b;
  b.setData(jpeg);
  b.open(QIODevice::ReadOnly);
  QImageReader r(&b, "jpeg");
  r.setAutoTransform(false);
  return r.size();
}

// Writes a file into the test's folder and returns its path. The data is flushed when f is
// destroyed on return, so the caller can read it at once.
QString yaz(const QTemporaryDir &d, const QString &ad, const QByteArray &veri) {
  QFile f(d.filePath(ad));
  f.open(QIODevice::WriteOnly);
  f.write(veri);
  return f.fileName();
}

QByteArray jpegOlarak(const QImage &r) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  r.save(&b, "jpeg", 90);
  return out;
}

// A JPEG with an EXIF orientation: an APP1 segment with one IFD entry put after SOI.
QByteArray yonluJpeg(const QImage &r, quint16 yon) {
  // The pieces below are given with explicit lengths because they contain zero bytes, at which a
  // plain C string would end.
  const QByteArray j = jpegOlarak(r);
  QByteArray exif("Exif\0\0", 6);
  // A little-endian TIFF header ("II", 42), with the first IFD directly after it at offset 8.
  exif += QByteArray("II*\0\x08\0\0\0", 8);
  exif += QByteArray("\x01\0", 2);                   // one entry
  exif += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8); // 0x0112 SHORT ×1
  // The orientation, low byte first to match the header. Two zero bytes then fill the entry's
  // four-byte value field.
  exif += char(yon & 0xff);
  exif += char(yon >> 8);
  exif += QByteArray("\0\0", 2);
  exif += QByteArray("\0\0\0\0", 4); // no next IFD
  QByteArray seg("\xff\xe1", 2);
  // The segment length counts its own two bytes but not the marker: 32 bytes of EXIF give 34.
  // Unlike the TIFF data it is written high byte first.
  const int n = int(exif.size()) + 2;
  seg += char(n >> 8);
  seg += char(n & 0xff);
  return j.left(2) + seg + exif + j.mid(2);
}

} // namespace

TEST(YayinGorselleri, FotografOlcekVeYon) {
  QTemporaryDir d;
  QImage yatay(4000, 3000, QImage::Format_RGB32);
  yatay.fill(Qt::darkGreen);
  QImage dikey(1080, 1920, QImage::Format_RGB32);
  dikey.fill(Qt::blue);
  // 60 × 40 with its left half red: stored landscape, shown portrait (orientation 6).
  QImage yonlu(60, 40, QImage::Format_RGB32);
  yonlu.fill(Qt::white);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x)
      yonlu.setPixel(x, y, qRgb(255, 0, 0));
  struct Durum {
    QString yol;
    QSize beklenen;
  };
  // The longer side is limited to 1920: 4000 × 3000 shrinks by 0.48 to 1920 × 1440. A picture that
  // already fits keeps its size, and the small one is turned to 40 × 60 without being enlarged.
  const std::vector<Durum> tablo = {
      {yaz(d, "yatay.jpg", jpegOlarak(yatay)), {1920, 1440}},
      {yaz(d, "dikey.jpg", jpegOlarak(dikey)), {1080, 1920}},
      {yaz(d, "yonlu.jpg", yonluJpeg(yonlu, 6)), {40, 60}},
  };
  for (const auto &t : tablo) {
    const auto j = yg::tvIcinJpeg(t.yol);
    ASSERT_TRUE(j) << t.yol.toStdString();
    EXPECT_EQ(boyutu(*j), t.beklenen) << t.yol.toStdString();
  }
  // Turned 90° clockwise: the red left half is now the top.
  QImage cikan;
  ASSERT_TRUE(cikan.loadFromData(*yg::tvIcinJpeg(tablo[2].yol), "jpeg"));
  // Red and white both have a high red value, so it is green that tells them apart. The sample
  // points lie well inside the two halves and the limits are loose, because JPEG changes colours
  // slightly.
  EXPECT_GT(qRed(cikan.pixel(20, 5)), 200);
  EXPECT_LT(qGreen(cikan.pixel(20, 5)), 60);
  EXPECT_GT(qGreen(cikan.pixel(20, 55)), 200);
}

TEST(YayinGorselleri, CozulemeyenFotograflar) {
  QTemporaryDir d;
  QImage k(64, 64, QImage::Format_RGB32);
  k.fill(Qt::red);
  const QByteArray tam = jpegOlarak(k);
  // A PNG head announcing 20000 × 20000 RGBA: over the allocation limit.
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QProcess py;
  // Python supplies the chunk lengths and checksums, so the header is valid and it is the
  // announced size that counts: 20000 × 20000 × 4 is 1.6 billion bytes. The file itself stays
  // tiny, with 4096 compressed zeros as its data.
  py.start("python3", {"-c", "import struct,zlib,sys\n"
                             "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                             "sys.stdout.buffer.write(c(b'IHDR',struct.pack('>IIBBBBB',20000,20000,8,6,0,0,0))"
                             "+c(b'IDAT',zlib.compress(b'\\0'*4096))+c(b'IEND',b''))"});
  ASSERT_TRUE(py.waitForFinished(20000));
  png += py.readAllStandardOutput();
  // An empty file, a JPEG cut to a third, plain text, the oversized PNG and a missing file. Each
  // must give an empty result, the truncated one included, although its header is intact.
  const QStringList yollar = {
      yaz(d, "bos.jpg", {}),
      yaz(d, "yarim.jpg", tam.left(tam.size() / 3)),
      yaz(d, "metin.jpg", "bu bir resim değil\n"),
      yaz(d, "dev.png", png),
      d.filePath("yok.jpg"),
  };
  for (const auto &y : yollar)
    EXPECT_FALSE(yg::tvIcinJpeg(y)) << y.toStdString();
}

TEST(YayinGorselleri, KartSiyahBantlarla) {
  QImage kucuk(100, 50, QImage::Format_RGB32);
  kucuk.fill(Qt::white);
  const auto j = yg::kartJpeg(kucuk);
  ASSERT_TRUE(j);
  QImage k;
  ASSERT_TRUE(k.loadFromData(*j, "jpeg"));
  ASSERT_EQ(k.size(), QSize(1920, 1080));
  // The 100 × 50 picture is enlarged to 1920 × 960, leaving (1080 - 960) / 2 = 60 black rows above
  // and below. White therefore covers rows 60 to 1019. The samples keep at least four rows away
  // from those edges, where scaling and JPEG blur them, and the outer columns show that there are
  // no side bands.
  for (const auto &[y, beyaz] : std::vector<std::pair<int, bool>>{
           {5, false}, {56, false}, {64, true}, {540, true}, {1015, true}, {1024, false}, {1075, false}})
    for (int x : {3, 960, 1916})
      EXPECT_EQ(qGray(k.pixel(x, y)) > 128, beyaz) << x << "," << y;
  EXPECT_FALSE(yg::kartJpeg(QImage()));
  EXPECT_FALSE(yg::kartJpeg(QImage(0, 0, QImage::Format_RGB32)));
}

TEST(YayinGorselleri, DlnaFotoZarfi) {
  // The address appears twice with different escaping. In CurrentURI its & is escaped once, as
  // &amp;. In the metadata it is escaped for the DIDL-Lite text and again for the envelope, giving
  // &amp;amp;.
  EXPECT_EQ(
      yg::dlnaFotoZarfi("http://10.0.0.2:4000/f/0123456789abcdef.jpg?a=1&b=2").toStdString(),
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:SetAVTransportURI "
      "xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><InstanceID>0</InstanceID><CurrentURI>http://"
      "10.0.0.2:4000/f/0123456789abcdef.jpg?a=1&amp;b=2</CurrentURI><CurrentURIMetaData>&lt;DIDL-Lite "
      "xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/&quot; xmlns:dc=&quot;http://purl.org/dc/elements/"
      "1.1/&quot; xmlns:upnp=&quot;urn:schemas-upnp-org:metadata-1-0/upnp/&quot;&gt;&lt;item id=&quot;1&quot; "
      "parentID=&quot;0&quot; restricted=&quot;1&quot;&gt;&lt;dc:title&gt;KAVILO&lt;/dc:title&gt;&lt;upnp:class&gt;"
      "object.item.imageItem.photo&lt;/upnp:class&gt;&lt;res protocolInfo=&quot;http-get:*:image/jpeg:"
      "DLNA.ORG_PN=JPEG_LRG;DLNA.ORG_OP=00;DLNA.ORG_FLAGS=00d00000000000000000000000000000&quot;&gt;http://"
      "10.0.0.2:4000/f/0123456789abcdef.jpg?a=1&amp;amp;b=2&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;"
      "</CurrentURIMetaData></u:SetAVTransportURI></s:Body></s:Envelope>");
}

TEST(YayinGorselleri, DosyaAnahtarlari) {
  const QRegularExpression ozet(QStringLiteral("^[0-9a-f]{32}$"));
  const QString duz = QStringLiteral("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(yg::dosyaAnahtari(duz), duz);
  EXPECT_EQ(yg::dosyaAnahtari("baglanti_42"), "baglanti_42");
  // Near misses of the two accepted forms, along with paths, an overlong key and an empty one.
  // Each is replaced by 32 lower-case hex digits, so no slash or dot of the key gets into a file
  // name.
  for (const QString &k : {QStringLiteral("../../x"), QStringLiteral("a/b"), QString(300, 'k'),
                           QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), QStringLiteral("baglanti_"),
                           QStringLiteral("baglanti_1/.."), QString(), duz + "\n"}) {
    const QString a = yg::dosyaAnahtari(k);
    EXPECT_TRUE(ozet.match(a).hasMatch()) << k.toStdString() << " → " << a.toStdString();
    // Needed beside the pattern: "$" also matches before a final newline, so the last key would
    // pass the pattern even if returned unchanged.
    EXPECT_NE(a, k);
  }
  // Replacing the bad characters with a fixed one would make these two keys collide.
  EXPECT_NE(yg::dosyaAnahtari("a/b"), yg::dosyaAnahtari("a/c"));
}

TEST(YayinFotoSunucusu, JetonlarVeYollar) {
  const QString j = YayinFotoSunucusu::yeniJeton();
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(j).hasMatch()) << j.toStdString();
  EXPECT_NE(YayinFotoSunucusu::yeniJeton(), j);
  // The token is the single segment after /f/, without a query and without any number of ".jpg"
  // endings. A further segment or another prefix gives an empty token.
  const std::vector<std::pair<QString, QString>> yollar = {
      {"/f/abc.jpg", "abc"}, {"/f/abc", "abc"}, {"/f/abc.jpg.jpg", "abc"}, {"/f/abc/x", ""}, {"/g/abc.jpg", ""},
      {"/abc.jpg", ""},      {"/", ""},         {"/f/abc.jpg?x=1", "abc"},
  };
  for (const auto &[yol, jeton] : yollar)
    EXPECT_EQ(YayinFotoSunucusu::yoldanJeton(yol), jeton) << yol.toStdString();
}

namespace {

struct CurlCevabi {
  QString basliklar;
  QByteArray govde;
};

// Fetches a URL with a separate program and reads back the headers and body it saved. If no
// connection is made, both parts come back empty, which the end of the serving test relies on.
CurlCevabi curl(const QString &url) {
  QTemporaryDir d;
  QProcess p;
  QStringList a = {"-sS", "-D", d.filePath("b"), "-o", d.filePath("g"), "--max-time", "10"};
  p.start("curl", a << url);
  // This blocks without running the test's event loop, so the server has to answer without help
  // from this thread.
  p.waitForFinished(20000);
  QFile b(d.filePath("b")), g(d.filePath("g"));
  b.open(QIODevice::ReadOnly);
  g.open(QIODevice::ReadOnly);
  return {QString::fromLatin1(b.readAll()), g.readAll()};
}

} // namespace

TEST(YayinFotoSunucusu, CurlVeFfprobeIleSunulanlar) {
  if (QStandardPaths::findExecutable("curl").isEmpty())
    GTEST_SKIP() << "curl yok";
  YayinFotoSunucusu s;
  QList<QString> urller;
  QList<QByteArray> resimler;
  // Five pictures, one more than is needed to push the first out: the test expects the first to be
  // gone and the fourth and fifth to be served. The differing hues make the files differ, so a
  // body can be matched to its picture.
  for (int i = 0; i < 5; ++i) {
    QImage r(4000, 3000, QImage::Format_RGB32);
    r.fill(QColor::fromHsv(i * 60, 200, 200));
    QTemporaryDir d;
    const auto j = yg::tvIcinJpeg(yaz(d, "r.jpg", jpegOlarak(r)));
    ASSERT_TRUE(j);
    resimler << *j;
    urller << s.ekle(*j, "127.0.0.1");
  }
  ASSERT_TRUE(urller[0].startsWith(s.taban() + "/f/")) << urller[0].toStdString();
  EXPECT_TRUE(s.taban().startsWith("http://127.0.0.1:"));
  const QString jeton = YayinFotoSunucusu::yoldanJeton(QUrl(urller[4]).path());

  const CurlCevabi eski = curl(urller[0]);
  EXPECT_TRUE(eski.basliklar.startsWith("HTTP/1.0 404")) << eski.basliklar.toStdString();
  EXPECT_TRUE(eski.govde.isEmpty());
  const CurlCevabi yeni = curl(urller[4]);
  const QString beklenen = "HTTP/1.0 200 OK\r\n";
  EXPECT_TRUE(yeni.basliklar.startsWith(beklenen)) << yeni.basliklar.toStdString();
  // The status line is dropped and the rest sorted, so header order does not matter, but an added,
  // missing or changed header fails the comparison.
  QStringList satirlar = yeni.basliklar.split("\r\n", Qt::SkipEmptyParts).mid(1);
  satirlar.sort();
  EXPECT_EQ(satirlar, QStringList({"Accept-Ranges: none", "Connection: close",
                                   "Content-Length: " + QString::number(resimler[4].size()), "Content-Type: image/jpeg",
                                   "contentFeatures.dlna.org: DLNA.ORG_PN=JPEG_LRG;DLNA.ORG_OP=00;DLNA.ORG_FLAGS="
                                   "00d00000000000000000000000000000",
                                   "transferMode.dlna.org: Interactive"}))
      << yeni.basliklar.toStdString();
  EXPECT_EQ(yeni.govde, resimler[4]);
  // The ".jpg" ending is optional in a request; an extra segment or a missing /f/ gives a 404.
  EXPECT_EQ(curl(s.taban() + "/f/" + jeton).govde, resimler[4]);
  EXPECT_TRUE(curl(s.taban() + "/f/" + jeton + "/x").basliklar.startsWith("HTTP/1.0 404"));
  EXPECT_TRUE(curl(s.taban() + "/" + jeton + ".jpg").basliklar.startsWith("HTTP/1.0 404"));
  // HEAD: the same head, nothing after it before the server closes.
  {
    QTcpSocket t;
    const QUrl u(urller[3]);
    t.connectToHost(u.host(), quint16(u.port()));
    ASSERT_TRUE(t.waitForConnected(5000));
    t.write("HEAD " + u.path().toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray cevap;
    // Reads until the server closes the connection, so a body sent late would still be collected.
    // The read after the loop takes what arrived together with the close.
    while (t.state() == QAbstractSocket::ConnectedState && t.waitForReadyRead(5000))
      cevap += t.readAll();
    cevap += t.readAll();
    const qsizetype son = cevap.indexOf("\r\n\r\n");
    ASSERT_GT(son, 0) << cevap.constData();
    // The blank line's four bytes must be the last ones received, while Content-Length still gives
    // the size a GET would return.
    EXPECT_EQ(son + 4, cevap.size()) << cevap.constData();
    EXPECT_TRUE(cevap.contains("Content-Length: " + QByteArray::number(resimler[3].size()) + "\r\n"));
    EXPECT_TRUE(cevap.startsWith("HTTP/1.0 200 OK\r\n"));
  }

  if (!QStandardPaths::findExecutable("ffprobe").isEmpty()) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                        "csv=p=0", urller[4]});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), "1920,1440");
  }
  s.kapat();
  EXPECT_FALSE(s.calisiyor());
  // After kapat nothing accepts the connection, so curl has no headers to save, not even those of
  // a 404.
  EXPECT_TRUE(curl(urller[4]).basliklar.isEmpty());
}
