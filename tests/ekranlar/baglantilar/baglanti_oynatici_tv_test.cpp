// The link player's hand-over to a TV through the casting layer start-up installs, the
// casting controller against the scripted renderer (destek/dlna_betik.py) and the local
// player on libmpv against nginx: a TV connected at open gets the link with its source
// headers while the player here pauses under the cast icon, and when the TV goes the
// link goes on here at the TV's position; the cast button (TV menu, hand-over, TV menu
// again, nothing resent for a link already on the TV); an rtsp entry and a source that
// refuses the TV, each with its notice; and the link played by gmediarender ("Test TV" in
// the casting namespaces) through the controller's proxy, going on here where it stopped.

#include "destek/baslik_nginx.h"
#include "destek/dlna_betigi.h"
#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "destek/yayin_ad_alanlari.h"
#include "ekranlar/baglantilar/baglanti_oynatici_ekrani.h"
#include "ekranlar/baglantilar/baglanti_tv_yayini.h"
#include "ekranlar/yayin/tv_menusu.h"
#include "ekranlar/yayin/tv_yayini_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/yayin_mdns_aramasi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include "telvora/cast_device.h"
#include "telvora/device_discovery.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::bekleKadar;

namespace {

QJsonObject oynayanTvTablosu(const QString &durum) {
  return QJsonObject{
      {"GetVolume", QJsonArray{QJsonObject{{"body", "<CurrentVolume>50</CurrentVolume>"}}}},
      {"GetTransportInfo",
       QJsonArray{QJsonObject{{"body", "<CurrentTransportState>" + durum + "</CurrentTransportState>"}}}},
      {"GetPositionInfo",
       QJsonArray{QJsonObject{{"body", "<TrackDuration>0:01:00</TrackDuration><RelTime>0:00:40</RelTime>"}}}},
      {"*", QJsonArray{QJsonObject{{"body", "<ok/>"}}}}};
}

struct TvOrtami {
  TvOrtami() : tv(oynayanTvTablosu(u"NO_MEDIA_PRESENT"_s)) {
    qputenv("KAVILO_MPV_AO", "null");
    IzlemeKonumlari::ornekAyarla(std::make_unique<IzlemeKonumlari>(depo));
    y.testIcinSifirla();
    YayinServisi::depoAyarla(&depo);
    TvYayini::kur(&TvYayiniServisi::ornek());
  }
  ~TvOrtami() {
    TvYayini::kur(nullptr);
    test::tamamla(y.durdur(), 30000);
    y.testIcinSifirla();
    YayinServisi::depoAyarla(nullptr);
    IzlemeKonumlari::ornekAyarla(nullptr);
  }
  // Chooses the scripted TV (the standby card goes on it), which then says it plays.
  void sec() {
    test::tamamla(y.sec(tv.cihaz()), 30000);
    ASSERT_TRUE(bekleKadar([&] { return y.durum() == YayinDurumu::yayinda && y.beklemede(); }, 20000));
    tv.tabloYaz(oynayanTvTablosu(u"PLAYING"_s));
  }
  // A 60 s MP4 in nginx's folder at `ad`.
  bool mp4(const QString &ad) {
    QProcess p;
    QDir().mkpath(QFileInfo(n.klasor() + u'/' + ad).path());
    p.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                          u"testsrc=size=160x120:rate=10:duration=60"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
                          u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-movflags"_s, u"+faststart"_s,
                          n.klasor() + u'/' + ad});
    return p.waitForFinished(120000) && p.exitCode() == 0;
  }
  Baglanti kayit(const QString &adres, const QString &baslik) {
    return test::tamamla(v.baglantilar().baglantiEkle(adres, baslik, u"video"_s, u"tv%1"_s.arg(++sayac)));
  }
  static QString mesaj(QWidget *w) {
    auto *b = KisaBildirim::gorunen(w);
    return b && b->isVisible() ? b->text() : QString();
  }

  test::GeciciEv ev;
  QTemporaryDir kok;
  TercihDeposu depo{kok.path() + "/tercihler.json"};
  Veritabani v{kok.path() + "/kavilo.sqlite"};
  test::DlnaBetigi tv;
  // A source that refuses every request under /yasak/.
  test::BaslikNginx n{{}, u"location /yasak/ { return 403; }"_s};
  YayinServisi &y = YayinServisi::ornek();
  int sayac = 0;
};

bool tvdeGorunur(const BaglantiOynaticiEkrani &e, const char *ad) {
  auto *w = e.findChild<QWidget *>(QString::fromLatin1(ad));
  return w && w->isVisibleTo(&e);
}

// The TV menu shown over `e`, or null.
TvMenusu *acikMenu(const QWidget &e) {
  for (TvMenusu *m : e.findChildren<TvMenusu *>())
    if (AltSayfaKabi *k = AltSayfaKabi::tasiyan(m); k && k->isVisible())
      return m;
  return nullptr;
}

// Closes the TV menu over `e` once it shows.
bool menuyuKapat(const QWidget &e) {
  if (!bekleKadar([&] { return acikMenu(e) != nullptr; }, 20000))
    return false;
  AltSayfaKabi::tasiyan(acikMenu(e))->kapat(false);
  return bekleKadar([&] { return !acikMenu(e); }, 20000);
}

QCoro::Task<void> _bitince(QCoro::Task<void> gorev, bool &bitti) {
  co_await std::move(gorev);
  bitti = true;
}

} // namespace

TEST(BaglantiOynaticiTv, AcilistaTvyeVerirTvGidinceBuradaSurer) {
  TvOrtami o;
  if (!o.n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ASSERT_TRUE(o.mp4(u"v.mp4"_s));
  Baglanti b = o.kayit(o.n.adres(u"v.mp4"_s), u"Film"_s);
  ASSERT_GT(b.id, 0);
  b.kaynak = u"http://ad:gizli@127.0.0.1:9/sayfa?q=1#parca"_s;
  o.sec();
  const qsizetype once = o.tv.uriler().size();

  BaglantiOynaticiEkrani e(o.v, b, {b});
  e.resize(640, 600);
  e.show();
  ASSERT_NE(e.motor(), nullptr);
  ASSERT_TRUE(e.tvBagli());
  // 600 ms later the link is on the TV under its watch key, and the player here waits.
  ASSERT_TRUE(bekleKadar(
      [&] { return o.y.videoAcik() && o.y.anahtar() == u"baglanti_"_s + b.uuid && o.tv.uriler().size() > once; },
      40000))
      << o.y.hataKodu().toStdString();
  ASSERT_TRUE(bekleKadar([&] { return !e.oynuyor() && e.sureMs() > 50'000; }, 30000));
  EXPECT_TRUE(tvdeGorunur(e, "baglanti_simge"));
  EXPECT_TRUE(tvdeGorunur(e, "yayin_tv"));
  EXPECT_TRUE(e.findChild<QToolButton *>("yayin_tv")->property("bagli").toBool());
  EXPECT_EQ(e.findChild<QToolButton *>("yayin_tv")->toolTip(), AppL10n::t(u"yayin_tv"_s));
  // The source's headers went with the link: every request for it, the local player's
  // and the controller's probe (two user agents), carries them without the credentials.
  QSet<QString> ajanlar;
  for (const QString &s : o.n.satirlar()) {
    if (!s.startsWith(u"/v.mp4|"_s))
      continue;
    EXPECT_EQ(s.section(u'|', 1, 2), u"http://127.0.0.1:9/sayfa?q=1|http://127.0.0.1:9"_s) << s.toStdString();
    ajanlar.insert(s.section(u'|', 3, 3));
  }
  EXPECT_GE(ajanlar.size(), 2) << QStringList(ajanlar.values()).join(u", "_s).toStdString();

  // The TV reports 0:00:40; stopping the cast goes on here from there.
  ASSERT_TRUE(bekleKadar([&] { return o.y.konum.deger() >= 40s; }, 30000));
  test::tamamla(o.y.durdur(), 40000);
  EXPECT_FALSE(e.tvBagli());
  ASSERT_TRUE(bekleKadar([&] { return e.oynuyor() && e.konumMs() >= 39'000; }, 30000))
      << e.konumMs() << " " << e.hata().toStdString();
  EXPECT_LT(e.konumMs(), 55'000);
  EXPECT_FALSE(e.findChild<QToolButton *>("yayin_tv")->property("bagli").toBool());
  ASSERT_TRUE(bekleKadar([&] { return !tvdeGorunur(e, "baglanti_simge"); }, 20000));
}

TEST(BaglantiOynaticiTv, DugmeRtspVeReddedenKaynak) {
  TvOrtami o;
  if (!o.n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ASSERT_TRUE(o.mp4(u"v.mp4"_s));
  ASSERT_TRUE(o.mp4(u"yasak/v.mp4"_s));
  const Baglanti a = o.kayit(o.n.adres(u"v.mp4"_s), u"Film"_s);
  const Baglanti r = o.kayit(u"rtsp://127.0.0.1:9/canli"_s, u"Kamera"_s);
  Baglanti k = o.kayit(o.n.adres(u"yasak/v.mp4"_s), u"Kapalı"_s);
  k.kaynak = u"http://127.0.0.1:9/sayfa"_s; // headers, so the controller asks the source first
  ASSERT_GT(k.id, 0);

  BaglantiOynaticiEkrani e(o.v, a, {a, r, k});
  e.resize(640, 600);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.oynuyor(); }, 30000)) << e.hata().toStdString();
  // A TV chosen while the screen is open: the icon changes, nothing is sent yet.
  o.sec();
  const qsizetype once = o.tv.uriler().size();
  ASSERT_TRUE(bekleKadar([&] { return e.findChild<QToolButton *>("yayin_tv")->property("bagli").toBool(); }));
  test::olaylariIsle(1000);
  EXPECT_EQ(o.tv.uriler().size(), once);

  // The button: the TV menu; when it closes the link goes, then the TV menu again.
  bool bitti = false;
  arkaPlandaBaslat(_bitince(e.tvDugmesi(), bitti), "test");
  ASSERT_TRUE(menuyuKapat(e));
  ASSERT_TRUE(bekleKadar([&] { return o.y.videoAcik() && o.y.anahtar() == u"baglanti_"_s + a.uuid; }, 40000))
      << o.y.hataKodu().toStdString();
  EXPECT_EQ(o.tv.uriler().size(), once + 1);
  ASSERT_TRUE(menuyuKapat(e));
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  EXPECT_FALSE(e.oynuyor());
  // Again on the link the TV plays: the menu only, nothing resent.
  bitti = false;
  arkaPlandaBaslat(_bitince(e.tvDugmesi(), bitti), "test");
  ASSERT_TRUE(menuyuKapat(e));
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  EXPECT_EQ(o.tv.uriler().size(), once + 1);
  EXPECT_EQ(acikMenu(e), nullptr);

  // The rtsp entry stays here with its notice.
  e.git(1);
  ASSERT_TRUE(bekleKadar([&] { return TvOrtami::mesaj(&e) == AppL10n::t(u"baglanti_tv_rtsp"_s); }, 30000))
      << TvOrtami::mesaj(&e).toStdString();
  EXPECT_EQ(e.simdiki(), 1);
  EXPECT_EQ(o.y.anahtar(), u"baglanti_"_s + a.uuid);
  // The refusing source: its notice, and the TV keeps what it had.
  e.git(2);
  ASSERT_TRUE(bekleKadar([&] { return TvOrtami::mesaj(&e) == AppL10n::t(u"baglanti_tv_yetkisiz"_s); }, 30000))
      << TvOrtami::mesaj(&e).toStdString();
  EXPECT_TRUE(o.y.akisReddedildi());
  EXPECT_EQ(o.tv.uriler().size(), once + 1);
}

TEST(BaglantiOynaticiTv, TestTvdeOynarTvGidinceBuradaSurer) {
  for (const char *p : {"gmediarender", "ffmpeg"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(p)).isEmpty())
      GTEST_SKIP() << p << " yok";
  if (!test::yayinAlanindaMi()) {
    test::yayinAlanlarindaYenidenCalistir();
    return;
  }
  TvOrtami o;
  if (!o.n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ASSERT_TRUE(o.mp4(u"v.mp4"_s));
  Baglanti b = o.kayit(o.n.adres(u"v.mp4"_s), u"Film"_s);
  b.kaynak = u"http://127.0.0.1:9/sayfa"_s;

  // "Test TV" from the search, chosen: the standby card.
  yayinMdnsAramasiniKur();
  std::optional<telvora::CastDevice> tv;
  auto arama = o.y.kesfet();
  auto abone = arama->listen([&](const telvora::DeviceList &l) {
    for (const auto &c : l)
      if (c.name() == "Test TV")
        tv = c;
  });
  ASSERT_TRUE(bekleKadar([&] { return tv.has_value(); }, 30000));
  o.y.kesfiDurdur();
  test::tamamla(o.y.sec(*tv), 30000);
  ASSERT_TRUE(bekleKadar([&] { return o.y.durum() == YayinDurumu::yayinda && o.y.beklemede(); }, 30000));

  // The player opens with the TV chosen: the renderer plays the link, here it waits.
  BaglantiOynaticiEkrani e(o.v, b, {b});
  e.resize(640, 600);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return o.y.videoAcik() && o.y.anahtar() == u"baglanti_"_s + b.uuid; }, 60000))
      << o.y.hataKodu().toStdString();
  ASSERT_TRUE(bekleKadar([&] { return o.y.konum.deger() >= 5s; }, 60000));
  EXPECT_FALSE(e.oynuyor());

  // The cast ends: the link goes on here near where the TV was.
  const qint64 tvde = o.y.konum.deger().count();
  test::tamamla(o.y.durdur(), 60000);
  ASSERT_TRUE(bekleKadar([&] { return e.oynuyor() && e.konumMs() >= tvde - 1500; }, 30000))
      << e.konumMs() << " / " << tvde;
  EXPECT_LT(e.konumMs(), tvde + 15'000);
}
