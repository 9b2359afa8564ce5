// The casting controller against the scripted renderer (tests/destek/dlna_betik.py): the
// standby card and photos fetched from its picture server, the generation number, the
// volume, and the stop that leaves the TV blank.

#include "servisler/medya/yayin_servisi.h"

#include "platform/tercih_deposu.h"
#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/yayin_tv_videolari.h"
#include "servisler/video_klipleri.h"
#include "turev/ffmpeg_yoneticisi.h"

#include "destek/baslik_nginx.h"
#include "destek/dlna_betigi.h"
#include "destek/test_ortami.h"

#include "telvora/cast_device.h"
#include "telvora/clock.h"
#include "telvora/device_discovery.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kavilo;
using kavilo::test::bekleKadar;
using kavilo::test::DlnaBetigi;

namespace {

QImage getir(const QString &url) {
  QNetworkAccessManager ag;
  std::unique_ptr<QNetworkReply> r(ag.get(QNetworkRequest(QUrl(url))));
  bekleKadar([&] { return r->isFinished(); }, 20000);
  QImage i;
  i.loadFromData(r->readAll(), "jpeg");
  return i;
}

template <typename T>
std::shared_ptr<std::optional<T>> arkada(QCoro::Task<T> t) {
  auto s = std::make_shared<std::optional<T>>();
  [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> s) -> QCoro::Task<void> {
    *s = co_await std::move(t);
  }(std::move(t), s);
  return s;
}
std::shared_ptr<std::optional<bool>> arkada(QCoro::Task<void> t) {
  return arkada([](QCoro::Task<void> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  }(std::move(t)));
}

class YayinDenetleyici : public ::testing::Test {
protected:
  void SetUp() override { YayinServisi::ornek().testIcinSifirla(); }
  void TearDown() override { YayinServisi::ornek().testIcinSifirla(); }
  YayinServisi &y = YayinServisi::ornek();
};

QString yaz(const QTemporaryDir &d, const QString &ad, const QImage &r) {
  const QString yol = d.filePath(ad);
  r.save(yol, "jpeg");
  return yol;
}

} // namespace

TEST_F(YayinDenetleyici, SecimBeklemeKartiFotograflarVeDurdurma) {
  DlnaBetigi tv(
      QJsonObject{{"GetVolume", QJsonArray{QJsonObject{{"body", "<CurrentVolume>100</CurrentVolume>"}}}},
                  {"GetTransportInfo", QJsonArray{QJsonObject{{"body", "<CurrentTransportState>NO_MEDIA_PRESENT"
                                                                       "</CurrentTransportState>"}}}},
                  {"*", QJsonArray{QJsonObject{{"body", "<ok/>"}}}}});
  // Choosing: hazir at once, then the volume read and the standby card on the TV.
  auto secim = arkada(y.sec(tv.cihaz()));
  ASSERT_TRUE(bekleKadar([&] { return secim->has_value(); }));
  ASSERT_NE(y.cihaz(), nullptr);
  ASSERT_TRUE(bekleKadar([&] { return y.durum() == YayinDurumu::yayinda && y.ses() == 1.0; }, 20000));
  EXPECT_TRUE(y.beklemede());
  ASSERT_EQ(tv.uriler().size(), 1);
  const QImage kart = getir(tv.uriler()[0]);
  EXPECT_EQ(kart.size(), QSize(1920, 1080));
  // The gradient's first colour in the corner, within JPEG's error.
  const QRgb kose = kart.pixel(2, 2);
  EXPECT_LE(std::abs(qRed(kose) - 0x0E) + std::abs(qGreen(kose) - 0x15) + std::abs(qBlue(kose) - 0x25), 12)
      << std::hex << kose;
  // The application's icon above the name: its violet-to-cyan square centred at (960, 400).
  const QRgb simge = kart.pixel(880, 320);
  EXPECT_GT(qBlue(simge), 180) << std::hex << simge;
  EXPECT_GT(qRed(simge), 60) << std::hex << simge;
  EXPECT_TRUE(tv.eylemler().contains("Play"));

  // A photo: upright and scaled, on the TV under its key.
  QTemporaryDir d;
  QImage buyuk(4000, 3000, QImage::Format_RGB32);
  buyuk.fill(Qt::darkCyan);
  auto foto = arkada(y.fotoGoster(yaz(d, "b.jpg", buyuk), "0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(y.durum(), YayinDurumu::yukleniyor);
  ASSERT_TRUE(bekleKadar([&] { return foto->has_value(); }, 20000));
  EXPECT_TRUE(**foto);
  EXPECT_EQ(y.durum(), YayinDurumu::yayinda);
  EXPECT_EQ(y.anahtar(), "0123456789abcdef0123456789abcdef");
  EXPECT_FALSE(y.beklemede());
  EXPECT_EQ(getir(tv.uriler().last()).size(), QSize(1920, 1440));

  // Two photos at once: the first is overtaken and returns false.
  QImage kucuk(100, 50, QImage::Format_RGB32);
  kucuk.fill(Qt::white);
  auto birinci = arkada(y.fotoGoster(yaz(d, "1.jpg", buyuk), "a1"));
  auto ikinci = arkada(y.gorselGoster(kucuk, "a2"));
  ASSERT_TRUE(bekleKadar([&] { return birinci->has_value() && ikinci->has_value(); }, 20000));
  EXPECT_FALSE(**birinci);
  EXPECT_TRUE(**ikinci);
  EXPECT_EQ(y.anahtar(), "a2");
  EXPECT_EQ(getir(tv.uriler().last()).size(), QSize(1920, 1080));

  // Not a picture, and an image without pixels: "yayin_hata_bicim".
  QFile metin(d.filePath("m.jpg"));
  metin.open(QIODevice::WriteOnly);
  metin.write("metin");
  metin.close();
  // One after the other: started together, the second would overtake the first.
  const std::function<QCoro::Task<bool>()> bozuklar[] = {
      [&] { return y.fotoGoster(metin.fileName(), "m"); },
      [&] { return y.gorselGoster({}, "g"); },
  };
  for (const auto &gonder : bozuklar) {
    auto sonuc = arkada(gonder());
    ASSERT_TRUE(bekleKadar([&] { return sonuc->has_value(); }, 20000));
    EXPECT_FALSE(**sonuc);
    EXPECT_EQ(y.durum(), YayinDurumu::hata);
    EXPECT_EQ(y.hataKodu(), "yayin_hata_bicim");
  }

  // Volume at 1.0: +0.05 keeps 1.0 and still sends it.
  const auto once = tv.eylemler().count("SetVolume");
  auto ses = arkada(y.sesDegistir(0.05));
  ASSERT_TRUE(bekleKadar([&] { return ses->has_value(); }, 20000));
  EXPECT_EQ(y.ses(), 1.0);
  EXPECT_EQ(tv.eylemler().count("SetVolume"), once + 1);
  EXPECT_TRUE(tv.gunluk().last().value("body").toString().contains("<DesiredVolume>100</DesiredVolume>"));

  // Stop: kapali at once, the TV stopped and emptied, the picture server closed.
  const QString sonResim = tv.uriler().last();
  const auto stopOncesi = tv.gunluk().size();
  auto dur = arkada(y.durdur());
  EXPECT_EQ(y.durum(), YayinDurumu::kapali);
  EXPECT_EQ(y.cihaz(), nullptr);
  ASSERT_TRUE(bekleKadar([&] { return dur->has_value(); }, 20000));
  // The clip first: Stop, the black clip loaded through the media proxy and played
  // (polled while it lasts); then the clear.
  const QStringList sonra = tv.eylemler().mid(stopOncesi);
  ASSERT_GE(sonra.size(), 7) << sonra.join(' ').toStdString();
  EXPECT_EQ(sonra.mid(0, 3), QStringList({"Stop", "SetAVTransportURI", "Play"})) << sonra.join(' ').toStdString();
  EXPECT_EQ(sonra.mid(sonra.size() - 4), QStringList({"Stop", "GetTransportInfo", "SetAVTransportURI", "Stop"}))
      << sonra.join(' ').toStdString();
  const QString klip = tv.gunluk().at(stopOncesi + 1).value("body").toString();
  EXPECT_TRUE(klip.contains("/file/") && klip.contains("video/mp4")) << klip.toStdString();
  EXPECT_TRUE(getir(sonResim).isNull());
  EXPECT_EQ(y.hataKodu(), "yayin_hata_bicim") << "durdur leaves the last error";
}

// Without a TV nothing is sent and nothing changes.
TEST_F(YayinDenetleyici, TVYokkenHicbirSey) {
  auto a = arkada(y.fotoGoster("/yok.jpg", "x"));
  auto b = arkada(y.sesDegistir(0.1));
  auto c = arkada(y.beklemeGoster());
  ASSERT_TRUE(bekleKadar([&] { return a->has_value() && b->has_value() && c->has_value(); }));
  EXPECT_FALSE(**a);
  EXPECT_EQ(y.ses(), 0.5);
  EXPECT_EQ(y.durum(), YayinDurumu::kapali);
}

// A new search ends the one before at once; kesfiDurdur ends the running one; a second
// kesfiDurdur does nothing.
TEST_F(YayinDenetleyici, KesifYenisiEskisiniBitirir) {
  telvora::ManualClock saat;
  telvora::Clock::setCurrent(&saat);
  bool birinciBitti = false, ikinciBitti = false;
  auto birinci = y.kesfet();
  auto a1 = birinci->listen([](const telvora::DeviceList &) {}, {}, [&] { birinciBitti = true; });
  auto ikinci = y.kesfet();
  auto a2 = ikinci->listen([](const telvora::DeviceList &) {}, {}, [&] { ikinciBitti = true; });
  EXPECT_TRUE(bekleKadar([&] { return birinciBitti; }));
  kavilo::test::olaylariIsle(50);
  EXPECT_FALSE(ikinciBitti);
  y.kesfiDurdur();
  EXPECT_TRUE(bekleKadar([&] { return ikinciBitti; }));
  y.kesfiDurdur();
  telvora::Clock::setCurrent(nullptr);
}

// A video's end on a renderer that plays, then reports STOPPED: finished at sure − 8 s or
// with no duration at all; automatic next hands over to the viewer when it moves, and
// the standby card comes back otherwise.
TEST_F(YayinDenetleyici, VideonunSonuSonrakiVeyaBekleme) {
  QTemporaryDir d;
  QFile v(d.filePath("v.mp4"));
  ASSERT_TRUE(v.open(QIODevice::WriteOnly));
  v.write(QByteArray(4096, 'v'));
  v.close();
  struct Durum {
    const char *konum;
    const char *sure;
    bool otomatik;
    bool sonrakiGider;
    bool sonrakiCagrilir;
    bool bekleme;
  } durumlar[] = {
      {"0:00:52", "0:01:00", true, true, true, false},  // within 8 s of the end
      {"0:00:52", "0:01:00", true, false, true, true},  // the viewer did not move
      {"0:00:30", "0:01:00", true, true, false, true},  // stopped half way
      {"0:00:05", "0:00:00", true, true, true, false},  // no duration: finished
      {"0:00:59", "0:01:00", false, true, false, true}, // automatic next off
  };
  for (const auto &c : durumlar) {
    const QString konum = QString::fromLatin1(c.konum), sure = QString::fromLatin1(c.sure);
    DlnaBetigi tv(QJsonObject{
        {"GetTransportInfo",
         QJsonArray{QJsonObject{{"body", "<CurrentTransportState>PLAYING</CurrentTransportState>"}},
                    QJsonObject{{"body", "<CurrentTransportState>PLAYING</CurrentTransportState>"}},
                    QJsonObject{{"body", "<CurrentTransportState>STOPPED</CurrentTransportState>"}}}},
        {"GetPositionInfo", QJsonArray{QJsonObject{{"body", "<RelTime>" + konum + "</RelTime><TrackDuration>" + sure +
                                                                "</TrackDuration>"}}}},
        {"*", QJsonArray{QJsonObject{{"body", "<ok/>"}}}}});
    y.testIcinSifirla();
    auto secim = arkada(y.sec(tv.cihaz()));
    ASSERT_TRUE(bekleKadar([&] { return y.durum() == YayinDurumu::yayinda && y.beklemede(); }, 20000));
    auto ayar = arkada(y.otomatikSonrakiAyarla(c.otomatik));
    int cagri = 0;
    y.sonrakine = [&] {
      ++cagri;
      return c.sonrakiGider;
    };
    auto vid = arkada(y.videoGoster("v.mp4", "0123456789abcdef0123456789abcdef", {.dosya = v.fileName()}));
    ASSERT_TRUE(bekleKadar([&] { return vid->has_value(); }, 20000));
    ASSERT_TRUE(**vid) << y.hataKodu().toStdString();
    EXPECT_TRUE(y.videoAcik());
    ASSERT_TRUE(bekleKadar([&] { return cagri > 0 || y.beklemede(); }, 20000)) << c.konum;
    // The card starts within the same event, so the other outcome cannot come later.
    EXPECT_EQ(cagri, c.sonrakiCagrilir ? 1 : 0) << c.konum << " " << c.sure;
    EXPECT_EQ(y.beklemede(), c.bekleme) << c.konum << " " << c.sure;
    if (c.bekleme) {
      ASSERT_TRUE(bekleKadar([&] { return !y.videoAcik(); }, 20000));
    }
  }
}

// A renderer that refuses the load: one Stop and one more load 400 ms later, then the
// send fails with "yayin_hata_gonderilemedi" and the session is gone.
TEST_F(YayinDenetleyici, IkiKezReddedilenVideo) {
  DlnaBetigi tv(QJsonObject{
      {"SetAVTransportURI", QJsonArray{QJsonObject{{"body", "<ok/>"}}, QJsonObject{{"status", 500}, {"body", "x"}}}},
      {"*", QJsonArray{QJsonObject{{"body", "<ok/>"}}}}});
  auto secim = arkada(y.sec(tv.cihaz()));
  ASSERT_TRUE(bekleKadar([&] { return y.durum() == YayinDurumu::yayinda && y.beklemede(); }, 20000));
  QTemporaryDir d;
  QFile v(d.filePath("v.MKV"));
  ASSERT_TRUE(v.open(QIODevice::WriteOnly));
  v.write(QByteArray(4096, 'v'));
  v.close();
  const auto once = tv.gunluk().size();
  auto vid = arkada(y.videoGoster("v.MKV", "k", {.dosya = v.fileName()}));
  ASSERT_TRUE(bekleKadar([&] { return vid->has_value(); }, 20000));
  EXPECT_FALSE(**vid);
  EXPECT_EQ(y.durum(), YayinDurumu::hata);
  EXPECT_EQ(y.hataKodu(), "yayin_hata_gonderilemedi");
  EXPECT_FALSE(y.videoAcik());
  const QList<QJsonObject> g = tv.gunluk().mid(once);
  QStringList eylemler;
  for (const auto &o : g)
    eylemler << o.value("action").toString();
  EXPECT_EQ(eylemler, QStringList({"Stop", "SetAVTransportURI", "Stop", "SetAVTransportURI"}))
      << eylemler.join(' ').toStdString();
  ASSERT_GE(g.size(), 4);
  EXPECT_GE(g[3].value("t").toDouble() - g[2].value("t").toDouble(), 0.35);
  // The file's name in capitals still gives the Matroska type.
  EXPECT_TRUE(g[1].value("body").toString().contains("video/x-matroska")) << g[1].value("body").toString().toStdString();
}

// Resume positions: a video of 120 s or more saves its position (not at once: 10 s after
// the last save, which the start counts as), and the next cast of the same key offers it.
TEST_F(YayinDenetleyici, DevamKonumuSaklanirVeSunulur) {
  QTemporaryDir d;
  TercihDeposu depo(d.filePath("tercihler.json"));
  IzlemeKonumlari::ornekAyarla(std::make_unique<IzlemeKonumlari>(depo));
  DlnaBetigi tv(QJsonObject{
      {"GetTransportInfo", QJsonArray{QJsonObject{{"body", "<CurrentTransportState>PLAYING</CurrentTransportState>"}}}},
      {"GetPositionInfo",
       QJsonArray{QJsonObject{{"body", "<RelTime>0:02:00</RelTime><TrackDuration>0:10:00</TrackDuration>"}}}},
      {"*", QJsonArray{QJsonObject{{"body", "<ok/>"}}}}});
  QFile v(d.filePath("v.mp4"));
  ASSERT_TRUE(v.open(QIODevice::WriteOnly));
  v.write(QByteArray(4096, 'v'));
  v.close();
  const QString anahtar = QStringLiteral("fedcba9876543210fedcba9876543210");
  auto secim = arkada(y.sec(tv.cihaz()));
  ASSERT_TRUE(bekleKadar([&] { return y.durum() == YayinDurumu::yayinda && y.beklemede(); }, 20000));
  auto vid = arkada(y.videoGoster("v.mp4", anahtar, {.dosya = v.fileName()}));
  ASSERT_TRUE(bekleKadar([&] { return vid->has_value(); }, 20000));
  ASSERT_TRUE(**vid);
  EXPECT_EQ(y.devamKonumu.deger(), std::nullopt);
  ASSERT_TRUE(bekleKadar([&] { return y.konum.deger() == std::chrono::minutes(2); }, 20000));
  QElapsedTimer gecen;
  gecen.start();
  std::optional<std::chrono::milliseconds> kayitli;
  ASSERT_TRUE(bekleKadar(
      [&] {
        auto o = arkada(IzlemeKonumlari::ornek()->oku(anahtar));
        bekleKadar([&] { return o->has_value(); });
        kayitli = o->value_or(std::nullopt);
        return kayitli.has_value();
      },
      30000));
  EXPECT_EQ(*kayitli, std::chrono::minutes(2));
  EXPECT_GE(gecen.elapsed(), 7000) << "saved before 10 s had passed since the start";
  auto ikinci = arkada(y.videoGoster("v.mp4", anahtar, {.dosya = v.fileName()}));
  ASSERT_TRUE(bekleKadar([&] { return ikinci->has_value(); }, 20000));
  ASSERT_TRUE(**ikinci);
  EXPECT_EQ(y.devamKonumu.deger(), std::optional(std::chrono::milliseconds(std::chrono::minutes(2))));
  y.testIcinSifirla();
  IzlemeKonumlari::ornekAyarla(nullptr);
}

// A paired device's rotated video that ffmpeg cannot convert: the controller downloads it,
// the conversion fails, and the TV gets the download (through the session's proxy, as a
// local file), not the device's URL with its token; the send succeeds.
TEST_F(YayinDenetleyici, UzakVideoCevrilemezseIndirilenGonderilir) {
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
    GTEST_SKIP() << "ffmpeg yok";
  test::BaslikNginx nginx;
  if (!nginx.calisiyor())
    GTEST_SKIP() << "nginx yok";
  test::GeciciEv ev; // the TV video folder goes under its cache
  const QString kaynak = nginx.klasor() + "/bozuk.mp4";
  ASSERT_TRUE(test::cevrilemezDonukKlip(kaynak, 2));
  QFile::setPermissions(kaynak, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  FfmpegYoneticisi::testIcinSifirla();
  YayinTvVideolari::ffmpegKancasi = [](bool bekle) {
    return bekle ? FfmpegYoneticisi::ffmpegYoluBekle() : FfmpegYoneticisi::ffmpegYolu();
  };
  DlnaBetigi tv(QJsonObject{{"*", QJsonArray{QJsonObject{{"body", "<ok/>"}}}}});
  auto secim = arkada(y.sec(tv.cihaz()));
  ASSERT_TRUE(bekleKadar([&] { return y.durum() == YayinDurumu::yayinda && y.beklemede(); }, 20000));
  std::vector<std::optional<int>> ilerleme;
  auto abone = y.ilerleme.dinle(nullptr, [&](const std::optional<int> &p) { ilerleme.push_back(p); });

  const QString url = nginx.adres("bozuk.mp4?t=gizli");
  auto vid = arkada(y.videoGoster("bozuk.mp4", "00112233445566778899aabbccddeeff", {.url = url}));
  ASSERT_TRUE(bekleKadar([&] { return vid->has_value(); }, 180000));
  ASSERT_TRUE(**vid) << y.hataKodu().toStdString();
  EXPECT_EQ(y.durum(), YayinDurumu::yayinda);
  EXPECT_TRUE(y.videoAcik());
  EXPECT_EQ(y.ilerleme.deger(), std::nullopt);
  ASSERT_FALSE(ilerleme.empty());
  EXPECT_EQ(ilerleme.front(), 0);
  EXPECT_NE(std::find(ilerleme.begin(), ilerleme.end(), std::optional<int>(100)), ilerleme.end());

  const QStringList uriler = tv.uriler();
  ASSERT_FALSE(uriler.isEmpty());
  const QString uri = uriler.last();
  EXPECT_FALSE(uri.contains("gizli")) << uri.toStdString();
  EXPECT_FALSE(uri.startsWith(nginx.adres(""))) << uri.toStdString();
  // What the TV fetches is the source, byte for byte.
  QNetworkAccessManager ag;
  std::unique_ptr<QNetworkReply> r(ag.get(QNetworkRequest(QUrl(uri))));
  ASSERT_TRUE(bekleKadar([&] { return r->isFinished(); }, 30000));
  QFile a(kaynak);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  EXPECT_EQ(r->error(), QNetworkReply::NoError) << r->errorString().toStdString();
  EXPECT_TRUE(r->readAll() == a.readAll()) << "the TV got something else than the download";
  r.reset();

  auto dur = arkada(y.durdur());
  ASSERT_TRUE(bekleKadar([&] { return dur->has_value(); }, 60000));
  YayinTvVideolari::ffmpegKancasi = nullptr;
}
