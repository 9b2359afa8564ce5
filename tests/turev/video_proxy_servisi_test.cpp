// The video proxy with the real ffmpeg and ffprobe: the cached build (480 wide, H.264,
// AAC, index first) made once for two asks at a time, what counts as a copy, the live run read to its end, and a cancelled
// or replaced live run leaving no process, part file or copy.
#include "destek/test_ortami.h"
#include "servisler/video_klipleri.h"
#include "turev/video_proxy_servisi.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QString ffprobeAlani(const QString &yol, const QString &alan) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                      alan, QStringLiteral("-of"), QStringLiteral("csv=p=0"), yol});
  p.waitForFinished(60'000);
  return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).simplified() : QStringLiteral("HATA");
}

// The types of the top-level boxes of an MP4 file, in order.
QStringList kutular(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QByteArray b = f.readAll();
  QStringList t;
  qint64 i = 0;
  while (i + 8 <= b.size()) {
    quint64 boy = (quint64(uchar(b[i])) << 24) | (quint64(uchar(b[i + 1])) << 16) | (quint64(uchar(b[i + 2])) << 8) |
                  quint64(uchar(b[i + 3]));
    t << QString::fromLatin1(b.mid(i + 4, 4));
    if (boy == 1 && i + 16 <= b.size()) {
      boy = 0;
      for (int k = 0; k < 8; ++k)
        boy = (boy << 8) | uchar(b[i + 8 + k]);
    }
    if (boy < 8)
      break;
    i += qint64(boy);
  }
  return t;
}

QStringList artiklar() {
  const std::optional<QString> k = VideoProxyServisi::klasor();
  return k ? QDir(*k).entryList({QStringLiteral("*.parca"), QStringLiteral("*.yapim.mp4")}, QDir::Files)
           : QStringList{QStringLiteral("klasör yok")};
}

struct ProxyOrtami {
  GeciciEv ev;
  QTemporaryDir d;
  QString klip = d.filePath(QStringLiteral("kaynak.mp4"));
  ProxyOrtami() { EXPECT_TRUE(renkliKlip(klip, 3.0, 5, {640, 360})); }
};

} // namespace

TEST(VideoProxyServisi, OnbellekYapimiVeSayilanKopya) {
  ProxyOrtami o;
  const QString uuid = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  EXPECT_FALSE(VideoProxyServisi::onbellekteVarMi(uuid));
  const std::optional<QString> p = tamamla(VideoProxyServisi::proxyGetirVeyaOlustur(uuid, o.klip, 3000), 120'000);
  ASSERT_TRUE(p);
  EXPECT_EQ(VideoProxyServisi::onbellekteVarMi(uuid), p);
  EXPECT_EQ(ffprobeAlani(*p, QStringLiteral("stream=codec_name")), QStringLiteral("h264 aac"));
  EXPECT_EQ(ffprobeAlani(*p, QStringLiteral("stream=width")).split(u' ').value(0), QStringLiteral("480"));
  const QStringList k = kutular(*p);
  ASSERT_TRUE(k.contains(QStringLiteral("moov")) && k.contains(QStringLiteral("mdat"))) << k.join(u',').toStdString();
  EXPECT_LT(k.indexOf(QStringLiteral("moov")), k.indexOf(QStringLiteral("mdat")));
  EXPECT_TRUE(artiklar().isEmpty()) << artiklar().join(u',').toStdString();
  EXPECT_EQ(QFileInfo(*p).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());

  // A counting copy is given as it is, even with the source gone.
  const QDateTime once = QFileInfo(*p).lastModified();
  QFile::remove(o.klip);
  EXPECT_EQ(tamamla(VideoProxyServisi::proxyGetirVeyaOlustur(uuid, o.klip)), p);
  EXPECT_EQ(QFileInfo(*p).lastModified(), once);

  // 1,024 bytes is not a copy, 1,025 is; a bad key never is; a missing source builds nothing.
  const std::optional<QString> kl = VideoProxyServisi::klasor();
  ASSERT_TRUE(kl);
  const QString kucuk = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
  for (const auto &[boyut, sayilir] : {std::pair{1024, false}, std::pair{1025, true}}) {
    QFile f(*kl + u'/' + kucuk + QStringLiteral(".mp4"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(boyut, 'x'));
    f.close();
    EXPECT_EQ(VideoProxyServisi::onbellekteVarMi(kucuk).has_value(), sayilir) << boyut;
  }
  EXPECT_FALSE(VideoProxyServisi::onbellekteVarMi(QStringLiteral("../") + uuid.left(29)));
  EXPECT_FALSE(tamamla(VideoProxyServisi::proxyGetirVeyaOlustur(QStringLiteral("cccccccccccccccccccccccccccccccc"),
                                                                o.d.filePath(QStringLiteral("yok.mp4")))));
}

// Two asks for one item's copy at once: one ffmpeg, both given its copy.
TEST(VideoProxyServisi, AyniOgeyeIkiIstekTekYapim) {
  ProxyOrtami o;
  const QString uuid = QStringLiteral("dddddddddddddddddddddddddddddddd");
  std::optional<QString> birinci, ikinci;
  bool birinciBitti = false, ikinciBitti = false;
  auto iste = [&](std::optional<QString> &hedef, bool &bitti) -> QCoro::Task<void> {
    hedef = co_await VideoProxyServisi::proxyGetirVeyaOlustur(uuid, o.klip, 3000);
    bitti = true;
  };
  QCoro::Task<void> a = iste(birinci, birinciBitti);
  QCoro::Task<void> b = iste(ikinci, ikinciBitti);
  int enCok = 0;
  ASSERT_TRUE(bekleKadar(
      [&] {
        enCok = std::max(enCok, VideoProxyServisi::calisanSurecSayisi());
        return birinciBitti && ikinciBitti;
      },
      120'000));
  EXPECT_EQ(enCok, 1);
  ASSERT_TRUE(birinci);
  EXPECT_EQ(ikinci, birinci);
  EXPECT_EQ(ffprobeAlani(*birinci, QStringLiteral("stream=width")).split(u' ').value(0), QStringLiteral("480"));
  EXPECT_TRUE(artiklar().isEmpty()) << artiklar().join(u',').toStdString();
}

TEST(VideoProxyServisi, CanliAkisSonunaKadarOkunurIptalHicBirSeyBirakmaz) {
  ProxyOrtami o;
  const QString uuid = QStringLiteral("dddddddddddddddddddddddddddddddd");
  std::shared_ptr<CanliProxyAkisi> a = tamamla(VideoProxyServisi::proxyAkisiBaslat(uuid, o.klip));
  ASSERT_TRUE(a);
  QByteArray tum;
  for (;;) {
    const std::optional<QByteArray> b = tamamla(a->sonraki(), 120'000);
    ASSERT_TRUE(b);
    if (b->isEmpty())
      break;
    tum += *b;
  }
  const QString alinan = o.d.filePath(QStringLiteral("alinan.mp4"));
  QFile f(alinan);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(tum);
  f.close();
  EXPECT_EQ(ffprobeAlani(alinan, QStringLiteral("stream=codec_name")), QStringLiteral("h264 aac"));
  EXPECT_EQ(kutular(alinan).value(1), QStringLiteral("moov")); // empty index first, then fragments
  const std::optional<QString> kopya = VideoProxyServisi::onbellekteVarMi(uuid);
  ASSERT_TRUE(kopya);
  QFile kf(*kopya);
  ASSERT_TRUE(kf.open(QIODevice::ReadOnly));
  EXPECT_EQ(kf.readAll(), tum);
  EXPECT_TRUE(artiklar().isEmpty());
  a.reset();

  // Cancelled after the first block, and replaced by a second run: no process, no part
  // file and no copy of the cancelled runs.
  const QString iptalUuid = QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
  std::shared_ptr<CanliProxyAkisi> ilk = tamamla(VideoProxyServisi::proxyAkisiBaslat(iptalUuid, o.klip));
  ASSERT_TRUE(ilk);
  ASSERT_TRUE(tamamla(ilk->sonraki(), 60'000));
  std::shared_ptr<CanliProxyAkisi> ikinci = tamamla(VideoProxyServisi::proxyAkisiBaslat(iptalUuid, o.klip));
  ASSERT_TRUE(ikinci);
  EXPECT_FALSE(tamamla(ilk->sonraki()).has_value()); // the first ended as cancelled
  ASSERT_TRUE(tamamla(ikinci->sonraki(), 60'000));
  ikinci->iptal();
  EXPECT_FALSE(tamamla(ikinci->sonraki()).has_value());
  ilk.reset();
  ikinci.reset();
  EXPECT_TRUE(bekleKadar([] { return VideoProxyServisi::calisanSurecSayisi() == 0; }, 20'000));
  EXPECT_FALSE(VideoProxyServisi::onbellekteVarMi(iptalUuid));
  EXPECT_TRUE(artiklar().isEmpty()) << artiklar().join(u',').toStdString();
  QProcess pg;
  pg.start(QStringLiteral("pgrep"),
           {QStringLiteral("-P"), QString::number(QCoreApplication::applicationPid()), QStringLiteral("ffmpeg")});
  pg.waitForFinished(10'000);
  EXPECT_TRUE(pg.readAllStandardOutput().trimmed().isEmpty());
}

// A consumer that takes nothing holds FFmpeg back: the bytes waiting stay at most the
// bound plus one read while FFmpeg is still running, and taking them all afterwards
// gives the whole stream and its copy.
TEST(VideoProxyServisi, AlmayanTuketiciSekizMibUstundeFfmpegiBekletir) {
  // Random pixels: about 8 Mbit/s even at 480 wide and quality 30.
  GeciciEv ev;
  QTemporaryDir d;
  const QString kaynak = d.filePath(QStringLiteral("gurultu.mp4"));
  ASSERT_TRUE(ffmpegCalistir({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("nullsrc=s=480x360:r=25:d=12,geq=lum='random(1)*255':cb=128:cr=128"),
                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                              QStringLiteral("ultrafast"), QStringLiteral("-b:v"), QStringLiteral("20M"), kaynak}));
  const QString uuid = QStringLiteral("ffffffffffffffffffffffffffffffff");
  std::shared_ptr<CanliProxyAkisi> a = tamamla(VideoProxyServisi::proxyAkisiBaslat(uuid, kaynak));
  ASSERT_TRUE(a);
  ASSERT_TRUE(bekleKadar([&] { return a->bekleyenBayt() >= VideoProxyServisi::kCanliTamponEnFazla; }, 120'000))
      << "çıktı 8 MiB'a varmadı: " << a->bekleyenBayt();
  olaylariIsle(1500);
  EXPECT_LE(a->bekleyenBayt(), VideoProxyServisi::kCanliTamponEnFazla + 65'536);
  EXPECT_FALSE(a->bittiMi());
  EXPECT_EQ(VideoProxyServisi::calisanSurecSayisi(), 1);
  qint64 toplam = 0;
  for (;;) {
    const std::optional<QByteArray> b = tamamla(a->sonraki(), 300'000);
    ASSERT_TRUE(b);
    if (b->isEmpty())
      break;
    toplam += b->size();
  }
  EXPECT_GT(toplam, VideoProxyServisi::kCanliTamponEnFazla);
  const std::optional<QString> kopya = VideoProxyServisi::onbellekteVarMi(uuid);
  ASSERT_TRUE(kopya);
  EXPECT_EQ(QFileInfo(*kopya).size(), toplam);
}
