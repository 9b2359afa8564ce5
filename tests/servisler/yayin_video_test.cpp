// The casting controller's videos and streams on gmediarender ("Test TV" in the casting
// namespaces): a local MP4 through the DLNA session, pause, seek, its end giving the
// standby card back; a rotated video made upright in the TV video folder, then played;
// a VOD HLS from nginx through the controller's own stream road,
// announced as seekable with its probed length, seeked by a reload at "?t=", the position
// counted on from there; and the stop that leaves the TV without media.

#include "servisler/medya/yayin_servisi.h"
#include "servisler/medya/yayin_tv_videolari.h"
#include "servisler/video_klipleri.h"
#include "servisler/yayin_mdns_aramasi.h"
#include "turev/ffmpeg_yoneticisi.h"

#include "destek/baslik_nginx.h"
#include "destek/test_ortami.h"
#include "destek/yayin_ad_alanlari.h"

#include "telvora/cast_device.h"
#include "telvora/device_discovery.h"
#include "telvora/dlna_soap.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;

namespace {

QStringList &satirlar() {
  static QStringList s;
  return s;
}

void yakala(QtMsgType, const QMessageLogContext &, const QString &m) {
  satirlar() << m;
  fprintf(stderr, "%s\n", qPrintable(m));
}

bool ffmpeg(const QStringList &argumanlar) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + argumanlar);
  return p.waitForFinished(120000) && p.exitCode() == 0;
}

template <typename T>
std::shared_ptr<std::optional<T>> arkadaV(QCoro::Task<T> t) {
  auto s = std::make_shared<std::optional<T>>();
  [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> s) -> QCoro::Task<void> {
    *s = co_await std::move(t);
  }(std::move(t), s);
  return s;
}
std::shared_ptr<std::optional<bool>> arkadaV(QCoro::Task<void> t) {
  return arkadaV([](QCoro::Task<void> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  }(std::move(t)));
}

// The renderer's own log, for failure messages.
std::string tvGunlugu() {
  QFile f(qEnvironmentVariable("KAVILO_YAYIN_KLASORU") + "/tv.log");
  return f.open(QIODevice::ReadOnly) ? f.readAll().right(4000).toStdString() : std::string();
}

QString tasimaDurumu(const telvora::CastDevice &tv) {
  telvora::DlnaHttpClient c;
  auto cevap = arkadaV(c.sendAction(*tv.metadata().value("avTransportControlUrl"), telvora::dlna::avTransportService,
                                    "GetTransportInfo", telvora::DlnaSoapBuilder::buildGetTransportInfo()));
  bekleKadar([&] { return cevap->has_value(); }, 20000);
  return cevap->has_value() ? telvora::DlnaSoapParser::parseTransportInfo(**cevap) : QString();
}

} // namespace

TEST(YayinAdAlanlari, TestTvdeVideoVeAkis) {
  for (const char *p : {"gmediarender", "ffmpeg"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(p)).isEmpty())
      GTEST_SKIP() << p << " yok";
  if (!kavilo::test::yayinAlanindaMi()) {
    kavilo::test::yayinAlanlarindaYenidenCalistir();
    return;
  }
  kavilo::test::BaslikNginx nginx;
  if (!nginx.calisiyor())
    GTEST_SKIP() << "nginx yok";
  QTemporaryDir d;
  const QString video = d.filePath("v.mp4");
  const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-profile:v", "baseline", "-pix_fmt", "yuv420p"};
  ASSERT_TRUE(ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6", "-f", "lavfi", "-i",
                                 "sine=duration=6"} +
                     h264 + QStringList{"-c:a", "aac", "-shortest", "-movflags", "+faststart", video}));
  QDir().mkpath(nginx.klasor() + "/hls");
  ASSERT_TRUE(ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=40"} + h264 +
                     QStringList{"-g", "10", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                                 "-hls_segment_filename", nginx.klasor() + "/hls/p%d.ts",
                                 nginx.klasor() + "/hls/v.m3u8"}));

  YayinServisi &y = YayinServisi::ornek();
  y.testIcinSifirla();
  satirlar().clear();
  const QtMessageHandler onceki = qInstallMessageHandler(&yakala);

  // The TV from the search.
  yayinMdnsAramasiniKur();
  std::optional<telvora::CastDevice> tv;
  auto arama = y.kesfet();
  auto abone = arama->listen([&](const telvora::DeviceList &l) {
    for (const auto &c : l)
      if (c.name() == "Test TV")
        tv = c;
  });
  ASSERT_TRUE(bekleKadar([&] { return tv.has_value(); }, 20000));
  y.kesfiDurdur();
  auto secim = arkadaV(y.sec(*tv));
  ASSERT_TRUE(bekleKadar([&] { return y.durum() == YayinDurumu::yayinda && y.beklemede(); }, 30000));

  // A local MP4: on the TV, playing, its position from the renderer.
  auto vid = arkadaV(y.videoGoster("v.mp4", "0123456789abcdef0123456789abcdef", {.dosya = video}));
  EXPECT_EQ(y.durum(), YayinDurumu::yukleniyor);
  ASSERT_TRUE(bekleKadar([&] { return vid->has_value(); }, 30000));
  ASSERT_TRUE(**vid) << y.hataKodu().toStdString();
  EXPECT_EQ(y.durum(), YayinDurumu::yayinda);
  EXPECT_TRUE(y.videoAcik());
  EXPECT_FALSE(y.beklemede());
  // The standby card was playing: the video still reaches the renderer and plays.
  ASSERT_TRUE(bekleKadar([&] { return y.konum.deger() >= 1s; }, 20000)) << tvGunlugu();
  EXPECT_TRUE(satirlar().join('\n').contains(QRegularExpression("DIDL özet → .*video/mp4:[^\n]*DLNA.ORG_OP=01")));
  auto dur = arkadaV(y.oynatDuraklat());
  ASSERT_TRUE(bekleKadar([&] { return dur->has_value(); }, 20000));
  EXPECT_TRUE(y.duraklatildi());
  ASSERT_TRUE(bekleKadar([&] { return tasimaDurumu(*tv) == "PAUSED_PLAYBACK"; }, 20000));
  auto oynat = arkadaV(y.oynatDuraklat());
  ASSERT_TRUE(bekleKadar([&] { return oynat->has_value(); }, 20000));
  EXPECT_FALSE(y.duraklatildi());
  auto git = arkadaV(y.konumaGit(3s));
  ASSERT_TRUE(bekleKadar([&] { return git->has_value(); }, 20000));
  // Its end: the session goes idle after playing, and the standby card comes back.
  ASSERT_TRUE(bekleKadar([&] { return y.beklemede() && y.durum() == YayinDurumu::yayinda && !y.videoAcik(); }, 40000))
      << satirlar().join('\n').toStdString();

  // A rotated video: made upright in the TV video folder first, its preparation shown
  // (0, then null), then played from there.
  YayinTvVideolari::ffmpegKancasi = [](bool bekle) {
    return bekle ? FfmpegYoneticisi::ffmpegYoluBekle() : FfmpegYoneticisi::ffmpegYolu();
  };
  const QString donuk = d.filePath("donuk.mp4");
  ASSERT_TRUE(kavilo::test::renkliKlip(donuk, 4, 3, {160, 120}, 90));
  std::vector<std::optional<int>> hazirlik;
  {
    auto hazirlikAbone = y.ilerleme.dinle(&y, [&](const std::optional<int> &p) { hazirlik.push_back(p); });
    auto don = arkadaV(y.videoGoster("donuk.mp4", "baglanti_5", {.dosya = donuk}));
    ASSERT_TRUE(bekleKadar([&] { return don->has_value(); }, 120000));
    ASSERT_TRUE(**don) << y.hataKodu().toStdString();
  }
  EXPECT_EQ(hazirlik, (std::vector<std::optional<int>>{0, std::nullopt}));
  EXPECT_GT(QFileInfo(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/tv_video/baglanti_5.mp4")
                .size(),
            1024);
  ASSERT_TRUE(bekleKadar([&] { return y.konum.deger() >= 1s; }, 20000)) << tvGunlugu();
  ASSERT_TRUE(bekleKadar([&] { return y.beklemede() && y.durum() == YayinDurumu::yayinda && !y.videoAcik(); }, 40000))
      << satirlar().join('\n').toStdString();

  // A VOD HLS of 40 s from nginx: one transport stream from the controller's proxy,
  // seekable, its length probed.
  satirlar().clear();
  auto akis = arkadaV(
      y.videoGoster("Akış", "baglanti_7", {.url = nginx.adres("hls/v.m3u8"), .akis = true, .baslangic = 5700ms}));
  ASSERT_TRUE(bekleKadar([&] { return akis->has_value(); }, 40000));
  ASSERT_TRUE(**akis) << y.hataKodu().toStdString();
  EXPECT_TRUE(y.akis());
  EXPECT_GE(y.sure.deger(), 39s);
  EXPECT_LE(y.sure.deger(), 41s);
  const QString ilk = satirlar().join('\n');
  EXPECT_TRUE(ilk.contains(QRegularExpression("DIDL özet → duration=0:00:4[01] · protocolInfo=http-get:\\*:video/mpeg:"
                                              "DLNA.ORG_OP=10;")))
      << ilk.toStdString();
  // The start asked for (5.7 s) is the stream's "?t=5", and the clock counts on from it.
  ASSERT_TRUE(bekleKadar([&] { return satirlar().join('\n').contains("startAt=5s"); }, 20000))
      << satirlar().join('\n').toStdString();
  ASSERT_TRUE(bekleKadar([&] { return y.konum.deger() >= 7s; }, 20000));
  auto sarma = arkadaV(y.konumaGit(25s));
  EXPECT_EQ(y.konum.deger(), 25s);
  ASSERT_TRUE(bekleKadar([&] { return sarma->has_value(); }, 30000));
  ASSERT_TRUE(bekleKadar([&] { return satirlar().join('\n').contains("startAt=25s"); }, 20000))
      << satirlar().join('\n').toStdString();
  ASSERT_TRUE(bekleKadar([&] { return y.konum.deger() >= 27s; }, 20000));
  EXPECT_LT(y.konum.deger(), 35s);

  // Stopping leaves the TV without media.
  auto bitis = arkadaV(y.durdur());
  EXPECT_EQ(y.durum(), YayinDurumu::kapali);
  ASSERT_TRUE(bekleKadar([&] { return bitis->has_value(); }, 40000));
  const QString son = tasimaDurumu(*tv);
  EXPECT_TRUE(son == "NO_MEDIA_PRESENT" || son == "STOPPED") << son.toStdString();
  EXPECT_FALSE(satirlar().join('\n').contains("yayin_hata")) << satirlar().join('\n').toStdString();
  qInstallMessageHandler(onceki);
  y.testIcinSifirla();
}
