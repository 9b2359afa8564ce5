// The media proxy on loopback against real consumers (curl, ffprobe, ffmpeg, mpv) and
// nginx as the origin; fixtures made by ffmpeg at test time.

#include "core/http_media_proxy.h"
#include "destek/baslik_nginx.h"
#include "destek/python_sunucusu.h"
#include "destek/test_ortami.h"
#include "telvora/cast_logger.h"
#include "telvora/media_transformers.h"
#include "utils/ts_keyframe_scanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace telvora;
using namespace telvora::detail;
using namespace kavilo::test;
using namespace std::chrono_literals;

namespace {

struct Cikti {
  QByteArray out;
  QString err;
  int kod = -1;
};

// Runs a program while the event loop (and so the proxy) keeps going.
Cikti dongudeCalistir(const QString &program, const QStringList &args, int sureMs = 90000) {
  QProcess p;
  p.start(program, args);
  bekleKadar([&] { return p.state() == QProcess::NotRunning; }, sureMs);
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(2000);
  }
  return {p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError()),
          p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

bool ffmpegVar() {
  return !QStandardPaths::findExecutable("ffmpeg").isEmpty() && !QStandardPaths::findExecutable("ffprobe").isEmpty() &&
         !QStandardPaths::findExecutable("curl").isEmpty();
}

// 12 s of 320×240 H.264 with AAC, a keyframe every 2 s, as a transport stream.
bool tsYap(const QString &yol, int saniye = 12) {
  QProcess p;
  p.start("ffmpeg", {"-v",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(saniye),
                     "-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("sine=frequency=440:duration=%1").arg(saniye),
                     "-c:v",
                     "libx264",
                     "-preset",
                     "ultrafast",
                     "-g",
                     "50",
                     "-keyint_min",
                     "50",
                     "-sc_threshold",
                     "0",
                     "-c:a",
                     "aac",
                     "-f",
                     "mpegts",
                     yol});
  return p.waitForFinished(120000) && p.exitCode() == 0;
}

QByteArray dosya(const QString &yol) {
  QFile f(yol);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

double sure(const QString &url) {
  const auto c = dongudeCalistir("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", url});
  return c.out.trimmed().toDouble();
}

// curl's head lines (-D -), without the status line.
QStringList basliklar(const QByteArray &head) {
  QStringList out;
  for (const auto &l : QString::fromLatin1(head).split("\r\n", Qt::SkipEmptyParts).mid(1))
    out << l;
  return out;
}

class MedyaVekili : public ::testing::Test {
protected:
  void SetUp() override {
    if (!ffmpegVar())
      GTEST_SKIP() << "ffmpeg/curl yok";
    tamamla(proxy.start("127.0.0.1"));
    ASSERT_TRUE(proxy.baseUrl().startsWith("http://127.0.0.1:"));
  }
  void TearDown() override { tamamla(proxy.stop()); }
  QTemporaryDir dir;
  HttpMediaProxy proxy{2s, 50ms};
};

} // namespace

TEST_F(MedyaVekili, DosyaYanitlariCurlTablosu) {
  const QString ts = dir.filePath("a.ts");
  ASSERT_TRUE(tsYap(ts, 4));
  const QByteArray icerik = dosya(ts);
  const QString url = proxy.registerFile(ts);
  EXPECT_TRUE(url.endsWith(".ts"));
  const auto istek = [&](const QStringList &ek, const QString &u) {
    return dongudeCalistir("curl", QStringList{"-sS", "-D", dir.filePath("h.txt"), "-o", dir.filePath("b.bin")} + ek +
                                       QStringList{u});
  };
  const QString L = QString::number(icerik.size());
  const struct {
    QStringList ek;
    int kod;
    QStringList satirlar;
    QByteArray govde;
  } tablo[] = {
      {{},
       0,
       {"Connection: close", "Content-Length: " + L, "Content-Type: video/mp2t", "Accept-Ranges: bytes"},
       icerik},
      {{"-H", "Range: bytes=100-199"},
       0,
       {"Connection: close", "Content-Length: 100", "Content-Type: video/mp2t", "Accept-Ranges: bytes",
        "Content-Range: bytes 100-199/" + L},
       icerik.mid(100, 100)},
      {{"-H", "Range: bytes=-10"}, 0, {}, icerik.right(10)},
      {{"-H", "Range: bytes=999999999-"},
       0,
       {"Connection: close", "Content-Length: 0", "Content-Range: bytes */" + L},
       {}},
      {{"-I"},
       0,
       {"Connection: close", "Content-Length: " + L, "Content-Type: video/mp2t", "Accept-Ranges: bytes"},
       "-"},
  };
  for (const auto &s : tablo) {
    const auto c = istek(s.ek, url);
    EXPECT_EQ(c.kod, s.kod) << s.ek.join(' ').toStdString() << c.err.toStdString();
    const QByteArray head = dosya(dir.filePath("h.txt"));
    EXPECT_TRUE(head.startsWith("HTTP/1.0 ")) << head.toStdString();
    if (!s.satirlar.isEmpty()) {
      QStringList got = basliklar(head), want = s.satirlar;
      got.sort();
      want.sort();
      EXPECT_EQ(got, want) << s.ek.join(' ').toStdString();
    }
    if (s.govde != "-") { // HEAD: curl writes the head itself there
      EXPECT_EQ(dosya(dir.filePath("b.bin")), s.govde) << s.ek.join(' ').toStdString();
    }
  }
  // Unreadable ranges: closed without an answer (curl: empty reply).
  for (const char *r : {"Range: bytes=abc", "Range: bytes=0-1,5-6"})
    EXPECT_EQ(istek({"-H", r}, url).kod, 52) << r;
  // The key holds its extension; another kind's token and OPTIONS.
  EXPECT_EQ(dongudeCalistir("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", url.chopped(3)}).out, "404");
  const auto opt = dongudeCalistir("curl", {"-s", "-D", "-", "-o", "/dev/null", "-X", "OPTIONS", "-H",
                                            "Origin: http://tv", proxy.baseUrl() + "/nothing"});
  EXPECT_TRUE(opt.out.startsWith("HTTP/1.1 204")) << opt.out.toStdString();
  EXPECT_TRUE(opt.out.contains("Access-Control-Allow-Origin: http://tv\r\n"));
  EXPECT_TRUE(opt.out.contains("Access-Control-Allow-Methods: GET, POST, HEAD, OPTIONS\r\n"));
  EXPECT_FALSE(opt.out.contains("Date:"));
}

// Virtual segments over one kept-alive connection, as a TV fetches them: each head byte
// for byte and each body, with and without the PAT/PMT prefix, one of them the whole file
// (many sendfile pieces), and a HEAD between them.
TEST_F(MedyaVekili, SanalBolumlerTekBaglantidaCurlTablosu) {
  const QString ts = dir.filePath("s.ts");
  ASSERT_TRUE(tsYap(ts));
  const QByteArray icerik = dosya(ts);
  ASSERT_GT(icerik.size(), 3 * 128 * 1024); // several of the library's sendfile pieces
  const QString url = proxy.registerFile(ts);
  const QByteArray onek = *TsKeyframeScanner::extractPatPmt(ts);
  proxy.setPatPmtPrefix(onek);
  const qint64 son = icerik.size() - 1;
  const struct {
    qint64 bas, bit;
    QByteArray govde;
  } tablo[] = {
      {0, 999, icerik.left(1000)},
      {188, 1187, onek + icerik.mid(188, 1000)},
      {0, son + 5000, icerik},
      {376, son, onek + icerik.mid(376)},
  };
  QStringList args{"-sS", "-D", dir.filePath("h.txt")};
  for (int i = 0; i < 4; ++i)
    args << "-o" << dir.filePath(QStringLiteral("b%1.bin").arg(i))
         << QStringLiteral("%1?start=%2&end=%3").arg(url).arg(tablo[i].bas).arg(tablo[i].bit);
  const auto c = dongudeCalistir("curl", args);
  ASSERT_EQ(c.kod, 0) << c.err.toStdString();
  QByteArray beklenen;
  for (int i = 0; i < 4; ++i) {
    beklenen += "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(tablo[i].govde.size()) + "\r\n\r\n";
    EXPECT_EQ(dosya(dir.filePath(QStringLiteral("b%1.bin").arg(i))), tablo[i].govde) << i;
  }
  EXPECT_EQ(dosya(dir.filePath("h.txt")), beklenen);
  const auto bas = dongudeCalistir("curl", {"-sS", "-I", url + "?start=188&end=1187"});
  EXPECT_EQ(bas.out, "HTTP/1.1 200 OK\r\nContent-Length: 1376\r\n\r\n");
}

// File answers come from the server's own thread: they arrive while the UI thread is held
// (curl waited for without the event loop), exact and with their log lines afterwards; the
// copy of the routes that thread reads follows a new prefix and a clean-up.
TEST_F(MedyaVekili, DosyaYanitlariArayuzIsParcacigiBeklerkenGelir) {
  const QString ts = dir.filePath("d.ts");
  ASSERT_TRUE(tsYap(ts, 4));
  const QByteArray icerik = dosya(ts);
  QStringList gunluk;
  CastLogger::setSink([&](const QString &lv, const QString &m) { gunluk << lv + " " + m; });
  const struct SinkBirak {
    ~SinkBirak() { CastLogger::setSink({}); }
  } birak;
  const QString url = proxy.registerFile(ts);
  const QByteArray onek(376, 'G');
  proxy.setPatPmtPrefix(onek);
  const auto tutarak = [&](const QStringList &args) { // the UI thread held until curl ends
    QProcess p;
    p.start("curl", args);
    const bool bitti = p.waitForFinished(20000);
    if (!bitti) {
      p.kill();
      p.waitForFinished(2000);
    }
    return Cikti{p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError()), bitti ? p.exitCode() : -1};
  };
  const QString boyut = QString::number(icerik.size());
  const struct {
    QString adres;
    QStringList ek;
    QByteArray bas, govde;
  } tablo[] = {
      {url + "?start=0&end=999", {}, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", icerik.left(1000)},
      {url + "?start=188&end=1187",
       {},
       "HTTP/1.1 200 OK\r\nContent-Length: 1376\r\n\r\n",
       onek + icerik.mid(188, 1000)},
      {url + "?start=" + boyut + "&end=" + boyut,
       {},
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + boyut.toLatin1() +
           "\r\nContent-Length: 0\r\n\r\n",
       {}},
      {url, {"-H", "Range: bytes=100-199"}, "HTTP/1.0 206 Partial Content\r\n", icerik.mid(100, 100)},
  };
  for (const auto &s : tablo) {
    const auto c = tutarak(QStringList{"-sS", "-D", dir.filePath("h.txt"), "-o", dir.filePath("b.bin")} + s.ek +
                           QStringList{s.adres});
    ASSERT_EQ(c.kod, 0) << s.adres.toStdString() << c.err.toStdString();
    const QByteArray head = dosya(dir.filePath("h.txt"));
    EXPECT_TRUE(s.bas.endsWith("\r\n\r\n") ? head == s.bas : head.startsWith(s.bas)) << head.toStdString();
    EXPECT_TRUE(dosya(dir.filePath("b.bin")) == s.govde) << s.adres.toStdString();
  }
  // The lines reach the log through the event loop, each request's line first.
  ASSERT_TRUE(bekleKadar([&] { return gunluk.filter("Http10FileServer: GET").size() == 1; }));
  const QStringList sunulan = gunluk.filter("serving virtual segment");
  EXPECT_EQ(sunulan,
            QStringList({"DEBUG MediaProxy: serving virtual segment bytes 0-999 (1000 bytes)",
                         "DEBUG MediaProxy: serving virtual segment bytes 188-1187 (1000 bytes + 376B PAT/PMT)"}));
  EXPECT_EQ(gunluk.filter(QRegularExpression("^DEBUG MediaProxy: GET /file/[a-z0-9]{4}…\\.ts")).size(), 4)
      << gunluk.join('\n').toStdString();
  // A new prefix is served at once; a route cleaned up is gone (404 from the UI thread).
  const QByteArray onek2(188, 'H');
  proxy.setPatPmtPrefix(onek2);
  EXPECT_TRUE(tutarak({"-sS", url + "?start=188&end=1187"}).out == onek2 + icerik.mid(188, 1000));
  proxy.cleanupPreviousMedia("yok");
  EXPECT_EQ(dongudeCalistir("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", url + "?start=0&end=9"}).out,
            "404");
}

// A segment's file is mapped and handed to the socket by the kernel, with the prefix and
// without: a file cut short while a slow TV reads it ends that answer early (the bytes sent
// so far exact), and the server lives on and answers the next request.
TEST_F(MedyaVekili, BolumOkunurkenDosyaKisalirsaBaglantiKesilir) {
  QByteArray icerik(64 * 1024 * 1024, Qt::Uninitialized);
  for (qsizetype i = 0; i < icerik.size(); ++i)
    icerik[i] = char((i * 7 + i / 4096) & 0xFF);
  const qint64 bas = 5000; // not on a page boundary
  const qint64 son = icerik.size() - 1;
  for (const QByteArray &onek : {QByteArray(376, 'G'), QByteArray()}) {
    SCOPED_TRACE(onek.size());
    const QString yol = dir.filePath("uzun.ts");
    const QString ikinci = dir.filePath("ikinci.ts");
    {
      QFile f(yol);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(icerik), icerik.size());
    }
    QFile::remove(ikinci);
    QFile::copy(yol, ikinci);
    const QString url = proxy.registerFile(yol);
    proxy.setPatPmtPrefix(onek); // the last file registered
    const QString cikti = dir.filePath("kesik.bin");
    QFile::remove(cikti);
    QProcess curl;
    curl.start("curl", {"-sS", "--limit-rate", "4M", "-D", dir.filePath("h.txt"), "-o", cikti,
                        QStringLiteral("%1?start=%2&end=%3").arg(url).arg(bas).arg(son)});
    ASSERT_TRUE(bekleKadar([&] { return QFileInfo(cikti).size() >= 2 * 1024 * 1024; }, 30000));
    ASSERT_TRUE(QFile::resize(yol, 0));
    ASSERT_TRUE(bekleKadar([&] { return curl.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(curl.exitCode(), 18) << curl.readAllStandardError().toStdString(); // partial file
    const QByteArray alinan = dosya(cikti);
    const QByteArray tam = onek + icerik.mid(bas);
    EXPECT_EQ(dosya(dir.filePath("h.txt")),
              "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(tam.size()) + "\r\n\r\n");
    EXPECT_LT(alinan.size(), tam.size() / 2);
    qsizetype fark = 0;
    while (fark < alinan.size() && alinan[fark] == tam[fark])
      ++fark;
    EXPECT_EQ(fark, alinan.size()) << "first differing byte of " << alinan.size();
    // The server goes on: the cut file now answers 416, the other one whole.
    EXPECT_EQ(dongudeCalistir("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", url + "?start=0&end=9"}).out,
              "416");
    const QString url2 = proxy.registerFile(ikinci);
    proxy.setPatPmtPrefix(onek);
    const auto sonraki =
        dongudeCalistir("curl", {"-sS", QStringLiteral("%1?start=%2&end=%3").arg(url2).arg(bas).arg(son)});
    EXPECT_EQ(sonraki.kod, 0) << sonraki.err.toStdString();
    EXPECT_TRUE(sonraki.out == tam);
  }
}

// A segment whose file cannot be mapped is read into the answer instead: with the address
// space held to 24 MiB more than the process uses, the 32 MiB window does not fit, and the
// segment still comes out exact, with the prefix and without.
TEST_F(MedyaVekili, EslenemeyenDosyaninBolumuOkunarakVerilir) {
  QByteArray icerik(40 * 1024 * 1024, Qt::Uninitialized);
  for (qsizetype i = 0; i < icerik.size(); ++i)
    icerik[i] = char((i * 11 + i / 4091) & 0xFF);
  const QString yol = dir.filePath("eslenemez.ts");
  {
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(icerik), icerik.size());
  }
  const qint64 bas = 5000, son = bas + 3 * 1024 * 1024 - 1;
  for (const QByteArray &onek : {QByteArray(376, 'G'), QByteArray()}) {
    SCOPED_TRACE(onek.size());
    const QString url = proxy.registerFile(yol);
    proxy.setPatPmtPrefix(onek);
    long sayfalar = 0;
    {
      QFile statm(QStringLiteral("/proc/self/statm"));
      ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
      sayfalar = statm.readAll().split(' ').value(0).toLong();
    }
    ASSERT_GT(sayfalar, 0);
    rlimit eski{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &eski), 0);
    const rlimit dar{rlim_t(sayfalar) * rlim_t(::sysconf(_SC_PAGESIZE)) + 24 * 1024 * 1024, eski.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &dar), 0);
    const auto c = dongudeCalistir("curl", {"-sS", QStringLiteral("%1?start=%2&end=%3").arg(url).arg(bas).arg(son)});
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &eski), 0);
    EXPECT_EQ(c.kod, 0) << c.err.toStdString();
    EXPECT_TRUE(c.out == onek + icerik.mid(bas, son - bas + 1)) << c.out.size();
  }
}

// Segments of one file are sent from a shared window of its map: segments in turn over a
// window's end, a part rewritten in place, the file grown past its window, and another file
// renamed over the path all come out exact.
TEST_F(MedyaVekili, BolumlerDosyaPenceresindenDegisenDosyaylaBile) {
  const auto icerikYap = [](qsizetype boyut, int tohum) {
    QByteArray b(boyut, Qt::Uninitialized);
    for (qsizetype i = 0; i < b.size(); ++i)
      b[i] = char((i * 13 + i / 4093 + tohum) & 0xFF);
    return b;
  };
  const auto yaz = [](const QString &yol, const QByteArray &b, QIODevice::OpenMode kip, qint64 konum = -1) {
    QFile f(yol);
    return f.open(kip) && (konum < 0 || f.seek(konum)) && f.write(b) == b.size();
  };
  const QString yol = dir.filePath("pencere.ts");
  QByteArray icerik = icerikYap(40 * 1024 * 1024, 1);
  ASSERT_TRUE(yaz(yol, icerik, QIODevice::WriteOnly | QIODevice::Truncate));
  const QString url = proxy.registerFile(yol);
  const QByteArray onek(376, 'P');
  proxy.setPatPmtPrefix(onek);
  const auto bolum = [&](qint64 bas, qint64 son) {
    const auto c = dongudeCalistir("curl", {"-sS", QStringLiteral("%1?start=%2&end=%3").arg(url).arg(bas).arg(son)});
    EXPECT_EQ(c.kod, 0) << c.err.toStdString();
    return c.out;
  };
  const auto beklenen = [&](qint64 bas, qint64 son) { return onek + icerik.mid(bas, son - bas + 1); };
  const qint64 adim = 3 * 1024 * 1024 + 1000;
  for (qint64 bas = 777; bas < icerik.size(); bas += adim) {
    const qint64 son = std::min<qint64>(bas + adim, icerik.size()) - 1;
    ASSERT_TRUE(bolum(bas, son) == beklenen(bas, son)) << bas;
  }
  // Rewritten in place inside the window the last segments came from, then grown by 5 MiB
  // past it: the new bytes and the new end.
  const qint64 yerinde = icerik.size() - 2 * 1024 * 1024;
  const QByteArray yeni = icerikYap(100000, 9);
  ASSERT_TRUE(yaz(yol, yeni, QIODevice::ReadWrite, yerinde));
  icerik.replace(yerinde, yeni.size(), yeni);
  EXPECT_TRUE(bolum(yerinde - 1000, icerik.size() - 1) == beklenen(yerinde - 1000, icerik.size() - 1));
  const QByteArray ek = icerikYap(5 * 1024 * 1024, 5);
  ASSERT_TRUE(yaz(yol, ek, QIODevice::Append));
  icerik += ek;
  const qint64 son = 39 * 1024 * 1024;
  EXPECT_TRUE(bolum(son, icerik.size() - 1) == beklenen(son, icerik.size() - 1));
  // Another file renamed over the path: its own bytes in the stretch just read.
  icerik = icerikYap(40 * 1024 * 1024, 3);
  ASSERT_TRUE(yaz(yol + ".yeni", icerik, QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(::rename(QFile::encodeName(yol + ".yeni").constData(), QFile::encodeName(yol).constData()), 0);
  EXPECT_TRUE(bolum(son, icerik.size() - 1) == beklenen(son, icerik.size() - 1));
}

TEST_F(MedyaVekili, AnahtarKareListesiFfprobeVeMpv) {
  const QString ts = dir.filePath("k.ts");
  ASSERT_TRUE(tsYap(ts, 60));
  // The scan matches ffprobe's keyframe packets (pos, pts), with (0, first PTS) in front.
  const auto probe = dongudeCalistir("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                                 "packet=pos,pts,flags", "-of", "csv=p=0", ts});
  std::vector<KeyframeInfo> beklenen;
  for (const auto &l : QString::fromLatin1(probe.out).split('\n', Qt::SkipEmptyParts)) {
    const QStringList p = l.split(',');
    if (p.size() >= 3 && p[2].startsWith('K'))
      beklenen.push_back({p[1].toLongLong(), p[0].toLongLong()});
  }
  ASSERT_GE(beklenen.size(), 30u);
  if (beklenen.front().offset != 0)
    beklenen.insert(beklenen.begin(), KeyframeInfo{0, beklenen.front().pts});
  EXPECT_EQ(TsKeyframeScanner::findKeyframeOffsetsWithPts(ts), beklenen);
  std::vector<qint64> konumlar;
  for (const auto &k : beklenen)
    konumlar.push_back(k.offset);
  EXPECT_EQ(TsKeyframeScanner::findKeyframeOffsets(ts), konumlar);

  const QString fileUrl = proxy.registerFile(ts);
  proxy.setPatPmtPrefix(*TsKeyframeScanner::extractPatPmt(ts));
  const QString liste = tamamla(proxy.wrapLocalFileAsHls(fileUrl, ts, 60.0));
  EXPECT_TRUE(liste.contains("/synthetic/"));
  const auto head = dongudeCalistir("curl", {"-s", "-D", "-", liste});
  EXPECT_TRUE(head.out.startsWith("HTTP/1.0 200 OK\r\n")) << head.out.left(200).toStdString();
  EXPECT_TRUE(head.out.contains("Content-Type: application/x-mpegURL\r\n"));
  EXPECT_EQ(head.out.count("#EXTINF:"), 3); // 60 s in segments of 20 s
  // A virtual segment from the middle carries the file's PAT/PMT in front.
  const QString seg2 = QString::fromLatin1(head.out).split('\n').filter("start=").value(1).trimmed();
  const auto parca = dongudeCalistir("curl", {"-s", seg2});
  EXPECT_EQ(parca.out.left(376), *TsKeyframeScanner::extractPatPmt(ts));
  EXPECT_EQ(dongudeCalistir("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", fileUrl + "?start=10&end=5"}).out,
            "416");

  EXPECT_NEAR(sure(liste), 60.0, 0.5);
  if (QStandardPaths::findExecutable("mpv").isEmpty())
    GTEST_SKIP() << "mpv yok";
  const auto mpv = dongudeCalistir("mpv", {"--no-config", "--vo=null", "--ao=null", "--untimed", "--msg-level=all=info",
                                           "--start=25", "--length=3", liste});
  EXPECT_EQ(mpv.kod, 0) << mpv.err.toStdString();
  // To its end, at 30× (the null audio output keeps real time otherwise).
  const auto sonuna = dongudeCalistir(
      "mpv", {"--no-config", "--vo=null", "--ao=null", "--untimed", "--speed=30", "--msg-level=all=info", liste},
      120000);
  EXPECT_EQ(sonuna.kod, 0) << sonuna.err.toStdString();
  EXPECT_TRUE(sonuna.out.contains("Exiting... (End of file)")) << sonuna.out.right(300).toStdString();
}

TEST_F(MedyaVekili, NginxKokenliAkislar) {
  BaslikNginx nginx;
  ASSERT_TRUE(nginx.calisiyor());
  const QString klasor = nginx.klasor() + "/v";
  QDir().mkpath(klasor);
  {
    QProcess p;
    p.setWorkingDirectory(klasor);
    p.start("ffmpeg", {"-v",
                       "error",
                       "-y",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc=size=320x240:rate=25:duration=20",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=duration=20",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-g",
                       "50",
                       "-c:a",
                       "aac",
                       "-f",
                       "hls",
                       "-hls_time",
                       "4",
                       "-hls_playlist_type",
                       "vod",
                       "-hls_segment_filename",
                       "s%d.ts",
                       "m.m3u8"});
    ASSERT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0);
  }
  const QString media = nginx.adres("v/m.m3u8");

  // /stream/: the playlist comes back rewritten, its segments through the proxy.
  const QString stream = proxy.registerMedia(media, {});
  const auto liste = dongudeCalistir("curl", {"-s", stream});
  EXPECT_TRUE(liste.out.contains("/stream/")) << liste.out.toStdString();
  EXPECT_FALSE(liste.out.contains("\ns0.ts"));
  EXPECT_NEAR(sure(stream), 20.0, 0.5);
  const auto tum = dongudeCalistir(
      "ffmpeg", {"-v", "error", "-y", "-i", stream, "-c", "copy", "-f", "mpegts", dir.filePath("akis.ts")});
  EXPECT_EQ(tum.kod, 0) << tum.err.toStdString();
  EXPECT_NEAR(sure(dir.filePath("akis.ts")), 20.0, 0.3);
  QSet<QString> segmentler;
  for (const auto &l : nginx.satirlar())
    if (l.startsWith("/v/s"))
      segmentler.insert(l.section('|', 0, 0));
  EXPECT_EQ(segmentler.size(), 5);
  // A url the proxy did not write, or a loopback service: 403.
  for (const QString &u : {nginx.adres("v/m.m3u8"), QStringLiteral("http://127.0.0.1:631/")})
    EXPECT_EQ(dongudeCalistir("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}",
                                       stream + "?url=" + QUrl::toPercentEncoding(u)})
                  .out,
              "403");
  EXPECT_THROW(proxy.registerMedia("file:///etc/passwd", {}), std::invalid_argument);

  // /ts-stream/: the whole stream as one transport stream; npt=12 starts at the 12 s segment.
  const QString ts = proxy.registerHlsAsStream(media);
  const QString kopya = dir.filePath("kopya.ts");
  const auto ff = dongudeCalistir("ffmpeg", {"-v", "error", "-y", "-i", ts, "-c", "copy", "-f", "mpegts", kopya});
  EXPECT_EQ(ff.kod, 0) << ff.err.toStdString();
  EXPECT_NEAR(sure(kopya), 20.0, 0.3);
  const auto bas = dongudeCalistir("curl", {"-s", "-I", ts});
  EXPECT_TRUE(bas.out.contains("Accept-Ranges: none")) << bas.out.toStdString();
  const auto atla = dongudeCalistir("curl", {"-s", "-D", dir.filePath("h.txt"), "-o", dir.filePath("atla.ts"), "-H",
                                             "TimeSeekRange.dlna.org: npt=13-", ts});
  EXPECT_TRUE(dosya(dir.filePath("h.txt")).contains("TimeSeekRange.dlna.org: npt=12.000-20.000/20.000"))
      << dosya(dir.filePath("h.txt")).toStdString();
  EXPECT_NEAR(sure(dir.filePath("atla.ts")), 8.0, 0.5);
  EXPECT_EQ(tamamla(proxy.probeHlsDuration(media)), std::optional<std::chrono::milliseconds>(20000ms));
}

TEST_F(MedyaVekili, TemizlikVeAltyazi) {
  const QString srt = dir.filePath("a.SRT");
  {
    QFile f(srt);
    f.open(QIODevice::WriteOnly);
    f.write("1\r\n00:00:01,000 --> 00:00:02,000\r\n1984\r\n");
  }
  const QString sub = proxy.registerFile(srt);
  EXPECT_TRUE(sub.endsWith(".srt"));
  const auto c = dongudeCalistir("curl", {"-s", "-D", "-", sub});
  EXPECT_TRUE(c.out.contains("Content-Type: text/vtt\r\n")) << c.out.toStdString();
  EXPECT_TRUE(c.out.endsWith("\r\n\r\nWEBVTT\n\n00:00:01.000 --> 00:00:02.000\r\n1984\r\n\n")) << c.out.toStdString();

  const QString file = proxy.registerFile(dir.filePath("x.ts"));
  const QString wrap = proxy.wrapInHlsPlaylist(file);
  const QString remote = proxy.registerMedia("http://example.invalid/a.ts", {});
  const QString one = proxy.wrapInHlsPlaylist(remote);
  const QString keep = one.section('/', -1);
  proxy.cleanupPreviousMedia(keep);
  EXPECT_EQ(proxy.syntheticKeys(), QStringList{keep});
  EXPECT_EQ(proxy.routeKeys(), QStringList{remote.section('/', -1)});
  EXPECT_EQ(dongudeCalistir("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", wrap}).out, "404");
  EXPECT_EQ(dongudeCalistir("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", sub}).out, "404");
}

TEST_F(MedyaVekili, DonusturuculerVekilUzerinde) {
  const CastMedia uzakTs{"http://example.invalid/live.ts", CastMediaType::mpegTs, false, {}, "T", 90s, {}};
  const auto duz = tamamla(DefaultMediaTransformer(false).transform(uzakTs, proxy));
  EXPECT_EQ(duz.effectiveType, CastMediaType::mpegTs);
  EXPECT_TRUE(duz.url.contains("/stream/"));
  const auto sarili = tamamla(DefaultMediaTransformer(true).transform(uzakTs, proxy));
  EXPECT_EQ(sarili.effectiveType, CastMediaType::hls);
  EXPECT_TRUE(sarili.url.contains("/synthetic/"));
  EXPECT_TRUE(dongudeCalistir("curl", {"-s", sarili.url}).out.contains("#EXTINF:90.000,\n"));

  const QString mp4 = dir.filePath("a.MP4");
  QFile(mp4).open(QIODevice::WriteOnly);
  const auto dosyaMp4 =
      tamamla(TsHlsMediaTransformer().transform({mp4, CastMediaType::mp4, true, {}, "M", {}, {}}, proxy));
  EXPECT_EQ(dosyaMp4.effectiveType, CastMediaType::mp4);
  EXPECT_TRUE(dosyaMp4.url.contains("/file/") && dosyaMp4.url.endsWith(".mp4"));

  // A transport stream without a PAT in its head keeps the earlier prefix and still
  // comes back as a keyframe playlist.
  const QString ts = dir.filePath("k.ts");
  ASSERT_TRUE(tsYap(ts, 4));
  proxy.setPatPmtPrefix("onceki");
  QByteArray patsiz = dosya(ts);
  for (qsizetype i = 0; i + 188 <= patsiz.size() && i < 63920; i += 188)
    if ((patsiz[i + 1] & 0x1F) == 0 && patsiz[i + 2] == 0)
      patsiz[i + 2] = char(0x30); // PID 0 → 0x30
  const QString yol = dir.filePath("patsiz.ts");
  {
    QFile f(yol);
    f.open(QIODevice::WriteOnly);
    f.write(patsiz);
  }
  const auto t = tamamla(TsHlsMediaTransformer().transform({yol, CastMediaType::mpegTs, true, {}, "P", {}, {}}, proxy));
  EXPECT_EQ(t.effectiveType, CastMediaType::hls);
  EXPECT_TRUE(t.url.contains("/synthetic/"));
  EXPECT_EQ(proxy.patPmtPrefix(), "onceki");
}

TEST_F(MedyaVekili, AnahtarKareTaramasiIsciIsParcacigindaSurer) {
  const QString ts = dir.filePath("b.ts");
  ASSERT_TRUE(tsYap(ts, 4));
  // The only worker is held: the transform waits for it while this thread goes on, and
  // its result comes back here.
  QThreadPool *havuz = QThreadPool::globalInstance();
  const int eskiSayi = havuz->maxThreadCount();
  havuz->setMaxThreadCount(1);
  QSemaphore kapi;
  QFuture<void> tutucu = QtConcurrent::run([&kapi] { kapi.acquire(); });
  QThread *donulen = nullptr;
  QString liste;
  bool bitti = false;
  TsHlsMediaTransformer donusturucu;
  const CastMedia medya{ts, CastMediaType::mpegTs, true, {}, "B", {}, {}};
  const auto govde = [&]() -> QCoro::Task<void> {
    QCoro::Task<TransformedMedia> is = donusturucu.transform(medya, proxy);
    const TransformedMedia t = co_await std::move(is);
    donulen = QThread::currentThread();
    liste = t.url;
    bitti = true;
  };
  auto gorev = govde();
  int tur = 0;
  QTimer sayac;
  QObject::connect(&sayac, &QTimer::timeout, [&] { ++tur; });
  sayac.start(10);
  ASSERT_TRUE(bekleKadar([&] { return tur >= 5; }));
  EXPECT_FALSE(bitti);
  kapi.release();
  const bool geldi = bekleKadar([&] { return bitti; }, 30000);
  tutucu.waitForFinished();
  havuz->setMaxThreadCount(eskiSayi);
  ASSERT_TRUE(geldi);
  EXPECT_EQ(donulen, QThread::currentThread());
  EXPECT_TRUE(liste.contains("/synthetic/"));
  EXPECT_EQ(dongudeCalistir("curl", {"-s", liste}).out.count("#EXTINF:"), 1); // 4 s: one segment of ~20 s

  // A file the scan cannot read fails on this thread too.
  QDir(dir.path()).mkdir("klasor.ts");
  EXPECT_THROW(tamamla(proxy.wrapLocalFileAsHls(proxy.registerFile(dir.filePath("klasor.ts")),
                                                dir.filePath("klasor.ts"), std::nullopt)),
               std::runtime_error);
}

TEST(MedyaVekiliOmru, IstekSurerkenDurdurmaVeYokEtme) {
  if (!ffmpegVar())
    GTEST_SKIP() << "curl yok";
  PythonSunucusu koken({QStringLiteral(KAVILO_TELVORA_TEST_KAYNAKLARI "/kotu_koken.py")}, "PORT (\\d+)");
  ASSERT_NE(koken.port(), 0);
  for (const bool yokEt : {false, true}) {
    auto proxy = std::make_unique<HttpMediaProxy>(30s, 50ms);
    tamamla(proxy->start("127.0.0.1"));
    const QString url = proxy->registerMedia(koken.adres("/sessiz"), {});
    QProcess curl;
    curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20", url});
    olaylariIsle(500); // the request waits on the silent origin
    if (yokEt)
      proxy.reset();
    else
      tamamla(proxy->stop());
    ASSERT_TRUE(bekleKadar([&] { return curl.state() == QProcess::NotRunning; }, 10000)) << yokEt;
    olaylariIsle(200);
    EXPECT_NE(curl.readAllStandardOutput(), "200") << yokEt;
  }
}

TEST(MedyaVekiliOmru, KopanParcaKaldigiYerdenSurer) {
  if (!ffmpegVar())
    GTEST_SKIP() << "curl yok";
  PythonSunucusu koken({QStringLiteral(KAVILO_TELVORA_TEST_KAYNAKLARI "/kotu_koken.py")}, "PORT (\\d+)");
  ASSERT_NE(koken.port(), 0);
  QByteArray parca;
  for (int i = 0; i < 188 * 500; ++i)
    parca.append(char((i * 7 + 3) % 256));
  QTemporaryDir dir;
  // A segment cut at 40 %: the TV's bytes equal the origin's, whether the origin resumes
  // with 206 where asked, with 206 from an earlier byte, or starts over with 200.
  for (const char *tur : {"206", "206a", "200"}) {
    HttpMediaProxy proxy(5s, 20ms);
    tamamla(proxy.start("127.0.0.1"));
    const QString url = proxy.registerHlsAsStream(koken.adres(QStringLiteral("/liste.m3u8?tur=%1").arg(tur)));
    const QString cikti = dir.filePath(QStringLiteral("c%1.ts").arg(tur));
    const auto c = dongudeCalistir("curl", {"-s", "-o", cikti, url});
    EXPECT_EQ(c.kod, 0) << tur;
    EXPECT_EQ(dosya(cikti), parca + parca) << tur;
    tamamla(proxy.stop());
  }
}

TEST(MedyaVekiliOmru, YasakParcaListeYenilenerekYeniAdresleAlinir) {
  if (!ffmpegVar())
    GTEST_SKIP() << "curl yok";
  PythonSunucusu koken({QStringLiteral(KAVILO_TELVORA_TEST_KAYNAKLARI "/kotu_koken.py")}, "PORT (\\d+)");
  ASSERT_NE(koken.port(), 0);
  HttpMediaProxy proxy(5s, 20ms);
  tamamla(proxy.start("127.0.0.1"));
  const QString url = proxy.registerHlsAsStream(koken.adres("/yenile.m3u8"));
  const auto c = dongudeCalistir("curl", {"-s", url});
  EXPECT_EQ(c.kod, 0);
  // The first answer (403) sent nothing; the refreshed playlist's URL is cut at 40 % once
  // and restarted by a 200 whose first bytes are skipped.
  QByteArray parca;
  for (int i = 0; i < 188 * 500; ++i)
    parca.append(char((i * 7 + 3) % 256));
  EXPECT_EQ(c.out, parca);
  tamamla(proxy.stop());
}

namespace {

// What the faulty origin says of one of its dribbling connections ("yok", "acik", "kapali").
QByteArray kokenDurumu(const PythonSunucusu &koken, const QString &ad) {
  QProcess p;
  p.start("curl", {"-s", koken.adres("/durum?ad=" + ad)});
  p.waitForFinished(10000);
  return p.readAllStandardOutput();
}

} // namespace

TEST(MedyaVekiliOmru, TvKapayincaKokenBaglantisiKapanir) {
  if (!ffmpegVar())
    GTEST_SKIP() << "curl yok";
  PythonSunucusu koken({QStringLiteral(KAVILO_TELVORA_TEST_KAYNAKLARI "/kotu_koken.py")}, "PORT (\\d+)");
  ASSERT_NE(koken.port(), 0);
  // The origin holds each connection for 60 s; the TV hangs up while the proxy waits on it.
  const struct {
    const char *yol;
    QStringList adlar;
    bool hls = true;
  } tablo[] = {
      {"/askida.m3u8?hiz=1", {"duz1"}},             // a segment's bytes are flowing
      {"/askida.m3u8?hiz=0", {"duz0"}},             // a segment's head is awaited
      {"/ana.m3u8?tur=damla", {"v", "a"}},          // a pair of the joined stream is awaited
      {"/damla.ts?ad=akim&hiz=0", {"akim"}, false}, // /stream/ awaiting the origin's head
  };
  for (const auto &satir : tablo) {
    const auto hepsi = [&](const char *durum) {
      for (const auto &ad : satir.adlar)
        if (kokenDurumu(koken, ad) != durum)
          return false;
      return true;
    };
    HttpMediaProxy proxy(30s, 20ms);
    tamamla(proxy.start("127.0.0.1"));
    const QString url =
        satir.hls ? proxy.registerHlsAsStream(koken.adres(satir.yol)) : proxy.registerMedia(koken.adres(satir.yol), {});
    QProcess curl;
    curl.start("curl", {"-s", "-o", "/dev/null", url});
    ASSERT_TRUE(bekleKadar([&] { return hepsi("acik"); }, 20000)) << satir.yol;
    curl.kill();
    curl.waitForFinished(5000);
    EXPECT_TRUE(bekleKadar([&] { return hepsi("kapali"); }, 10000)) << satir.yol;
    tamamla(proxy.stop());
  }
}

TEST(MedyaVekiliOmru, BesBozukCifttenSonraBirlesikAkisBiter) {
  if (!ffmpegVar())
    GTEST_SKIP() << "curl yok";
  PythonSunucusu koken({QStringLiteral(KAVILO_TELVORA_TEST_KAYNAKLARI "/kotu_koken.py")}, "PORT (\\d+)");
  ASSERT_NE(koken.port(), 0);
  QStringList gunluk;
  CastLogger::setSink([&](const QString &lv, const QString &m) { gunluk << lv + " " + m; });
  HttpMediaProxy proxy(5s, 20ms);
  tamamla(proxy.start("127.0.0.1"));
  // Six pairs whose halves break off: none can be joined.
  const auto c = dongudeCalistir("curl", {"-s", proxy.registerHlsAsStream(koken.adres("/ana.m3u8?tur=bozuk"))});
  tamamla(proxy.stop());
  CastLogger::setSink({});
  EXPECT_EQ(c.kod, 0); // a clean end, not a cut
  EXPECT_EQ(c.out.size(), 20 * 188);
  EXPECT_EQ(gunluk.filter("mux failed").size(), 5) << gunluk.join('\n').toStdString();
  EXPECT_TRUE(gunluk.contains("ERROR HlsStreamHandler: 5 parça üst üste birleştirilemedi (son: 4); akış kesiliyor"))
      << gunluk.join('\n').toStdString();
}

namespace {

void yazDosya(const QString &yol, const QByteArray &icerik) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << yol.toStdString();
  f.write(icerik);
}

// A live-style playlist (no end tag) of `segmentler`, padded to about 5 KB so that nginx's
// limit_rate of 1 KiB/s makes every fetch of it last seconds.
QByteArray canliListe(const QStringList &segmentler) {
  QByteArray t = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:7\n";
  for (int i = 0; i < 80; ++i)
    t += "# " + QByteArray(60, 'x') + "\n";
  for (const auto &s : segmentler)
    t += "#EXTINF:2.000,\n" + s.toUtf8() + "\n";
  return t;
}

} // namespace

// Two TVs on one proxy, each waiting on a slow refresh of its playlist after a 404: the one
// that hangs up has its refresh cut at the origin, the other's refresh finishes and its
// next attempt is served, and so is a TV that comes after.
TEST(MedyaVekiliOmru, TvKapayincaListeYenilemesiKesilirOtekininkiSurer) {
  if (!ffmpegVar())
    GTEST_SKIP() << "curl yok";
  BaslikNginx nginx(QStringLiteral("log_format yavas '$uri|$status|$request_completion|$body_bytes_sent';"),
                    QStringLiteral("location ~ ^/yavas/.*\\.m3u8$ { root %1/d; limit_rate 1k; "
                                   "access_log %1/yavas.log yavas; }"));
  ASSERT_TRUE(nginx.calisiyor());
  const QString kok = nginx.klasor();
  for (const char *k : {"/yavas/a", "/yavas/b", "/hizli"})
    QDir().mkpath(kok + k);
  QByteArray var, sonra;
  for (int i = 0; i < 188 * 40; ++i) {
    var.append(char((i * 7 + 3) % 256));
    sonra.append(char((i * 11 + 5) % 256));
  }
  yazDosya(kok + "/yavas/a/var.ts", var);
  yazDosya(kok + "/hizli/var.ts", var);
  // TV 1's missing segment is the second, TV 2's the first: the log lines tell them apart.
  yazDosya(kok + "/yavas/a/canli.m3u8", canliListe({"var.ts", "yok.ts"}));
  yazDosya(kok + "/yavas/b/canli.m3u8", canliListe({"yok.ts"}));
  yazDosya(kok + "/hizli/canli.m3u8", canliListe({"var.ts"}));
  const auto yavasSatirlari = [&](const QString &uri) {
    QFile f(nginx.kok() + "/yavas.log");
    QStringList out;
    if (f.open(QIODevice::ReadOnly))
      for (const auto &l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
        if (l.startsWith(uri + "|"))
          out << l;
    return out;
  };

  QStringList gunluk;
  CastLogger::setSink([&](const QString &lv, const QString &m) { gunluk << lv + " " + m; });
  const struct SinkBirak {
    ~SinkBirak() { CastLogger::setSink({}); }
  } birak;
  HttpMediaProxy proxy(30s, 50ms);
  tamamla(proxy.start("127.0.0.1"));
  QTemporaryDir dir;
  QProcess tv1, tv2;
  tv1.start("curl", {"-s", "-o", "/dev/null", proxy.registerHlsAsStream(nginx.adres("yavas/a/canli.m3u8"))});
  tv2.start("curl", {"-s", "-o", dir.filePath("tv2.ts"), proxy.registerHlsAsStream(nginx.adres("yavas/b/canli.m3u8"))});
  // Each line is written just before that TV's refresh starts.
  const auto satirVar = [&](const char *s) { return gunluk.contains(QString::fromUtf8(s)); };
  ASSERT_TRUE(bekleKadar(
      [&] {
        return satirVar("WARNING HlsStreamHandler: parça 1 HTTP 404 (deneme 1/3)") &&
               satirVar("WARNING HlsStreamHandler: parça 0 HTTP 404 (deneme 1/3)");
      },
      60000))
      << gunluk.join('\n').toStdString();
  tv1.kill();
  tv1.waitForFinished(5000);
  yazDosya(kok + "/yavas/b/yok.ts", sonra);

  // TV 2's refresh finishes and its next attempt brings the segment, now there.
  ASSERT_TRUE(bekleKadar([&] { return tv2.state() == QProcess::NotRunning; }, 60000));
  EXPECT_EQ(tv2.exitCode(), 0);
  EXPECT_EQ(dosya(dir.filePath("tv2.ts")), sonra);
  const QStringList b = yavasSatirlari("/yavas/b/canli.m3u8");
  EXPECT_GE(b.size(), 2);
  for (const auto &l : b)
    EXPECT_TRUE(l.startsWith("/yavas/b/canli.m3u8|200|OK|")) << l.toStdString();
  // TV 1's refresh was cut at the origin, not read to its end.
  ASSERT_TRUE(bekleKadar([&] { return yavasSatirlari("/yavas/a/canli.m3u8").size() == 2; }, 30000))
      << yavasSatirlari("/yavas/a/canli.m3u8").join('\n').toStdString();
  const QStringList a = yavasSatirlari("/yavas/a/canli.m3u8");
  EXPECT_TRUE(a[0].startsWith("/yavas/a/canli.m3u8|200|OK|")) << a[0].toStdString();
  EXPECT_FALSE(a[1].contains("|OK|")) << a[1].toStdString();

  // A TV that comes after is served on the same proxy.
  const auto c = dongudeCalistir("curl", {"-s", proxy.registerHlsAsStream(nginx.adres("hizli/canli.m3u8"))});
  EXPECT_EQ(c.kod, 0);
  EXPECT_EQ(c.out, var);
  tamamla(proxy.stop());
}
