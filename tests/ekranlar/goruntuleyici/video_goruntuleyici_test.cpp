// Local videos in the viewer, over clips ffmpeg makes in the test (software road, audio
// to nowhere) and the gallery tests' fake clock: sessions only on the current page and
// its neighbours and none after closing; resume points stored and reopened paused;
// auto-advance on and off; the controls, gestures, keys and media names; minimising
// pauses; a file that is no video shows the failure text. Pictures of a paused video with
// its controls, portrait, landscape and turned, for a person to look at (also under Xvfb).
// A paired device's video plays through the chunked way and the loopback stream server.

#include "ekranlar/galeri_test_yardim.h"
#include "ekranlar/goruntuleyici_test_yardim.h"
#include "servisler/video_klipleri.h"
#include "destek/internet_ikilisi.h"

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/ekran_uyanik_tutucu.h"
#include "platform/mpv_oynatici.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/medya/video_motoru.h"
#include "servisler/medya/video_oturumu.h"
#include "servisler/medya/yayin_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/goruntuleyici/serit_gezgini.h"
#include "widgets/video/ses_seviyesi_popup_butonu.h"
#include "widgets/video/video_kontrolleri.h"
#include "widgets/video/video_sayfasi.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutex>
#include <QPointingDevice>
#include <QSlider>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

// The log lines written while it lives (from any thread: the player logs from its own).
class UzakLogYakalayici {
public:
  UzakLogYakalayici() {
    QMutexLocker k(&kilit());
    satirlar().clear();
    eski_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
      QMutexLocker k(&kilit());
      satirlar() << m;
    });
  }
  ~UzakLogYakalayici() { qInstallMessageHandler(eski_); }
  QString hepsi() const {
    QMutexLocker k(&kilit());
    return satirlar().join(u'\n');
  }
  int say(const QString &parca) const {
    QMutexLocker k(&kilit());
    int n = 0;
    for (const QString &s : satirlar())
      n += s.contains(parca) ? 1 : 0;
    return n;
  }

private:
  static QStringList &satirlar() {
    static QStringList s;
    return s;
  }
  static QMutex &kilit() {
    static QMutex m;
    return m;
  }
  QtMessageHandler eski_;
};

struct VideoOrtami : test::GaleriOrtami {
  QTemporaryDir d;
  std::shared_ptr<std::vector<Oge>> liste = std::make_shared<std::vector<Oge>>();

  // One item per clip length (seconds); 0 makes a text file named .mp4.
  // `yazilim`: the software road (offscreen); otherwise the platform's own choice.
  explicit VideoOrtami(const std::vector<double> &sureler, QSize boyut = {64, 48}, bool yazilim = true) {
    if (yazilim)
      test::videoTestOrtami();
    qputenv("KAVILO_MPV_AO", "null");
    YayinServisi::ornek().testIcinSifirla();
    std::vector<OgelerCompanion> kayitlar;
    for (std::size_t i = 0; i < sureler.size(); ++i) {
      const QString ad = u"v%1.mp4"_s.arg(i);
      if (sureler[i] > 0) {
        EXPECT_TRUE(test::renkliKlip(d.filePath(ad), sureler[i], int(i) * 40, boyut));
      } else {
        QFile f(d.filePath(ad));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("metin, video degil\n") > 0);
      }
      auto k = test::galeriKaydi(u"vid%1"_s.arg(i), d.path(), ad, u"video"_s,
                                 QDateTime(QDate(2024, 5, 1), QTime(10, 0)).addSecs(-qint64(i)));
      k.sure = qint64(sureler[i] * 1000);
      kayitlar.push_back(k);
    }
    kaydet(std::move(kayitlar));
    yenile();
  }
  void yenile() {
    liste = std::make_shared<std::vector<Oge>>();
    for (int i = 0;; ++i) {
      const std::optional<Oge> o = test::tamamla(vt.ogeler().ogeGetir(u"vid%1"_s.arg(i)));
      if (!o)
        break;
      liste->push_back(*o);
    }
  }
  // Waits for `kosul`, moving the fake clock as real time passes (never faster).
  bool bekle(const std::function<bool()> &kosul, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    qint64 ilerletilen = 0;
    return test::bekleKadar(
        [&] {
          const qint64 simdi = t.elapsed();
          if (simdi > ilerletilen) {
            sahte.ilerlet(simdi - ilerletilen);
            ilerletilen = simdi;
          }
          return kosul();
        },
        ms);
  }
  static bool hazir(MedyaGoruntuleyiciEkrani &v, int i) {
    VideoOturumu *o = v.video()->oturum(i);
    return o && o->hazir();
  }
  qint64 sonKonum(int i) { return test::tamamla(vt.ogeler().ogeGetir(u"vid%1"_s.arg(i)))->sonKonumMs; }
};

bool canliSifir() {
  return test::bekleKadar([] { return VideoMotoru::canliSayisi() == 0; }, 15000);
}

// One test touch screen for the program (Qt keeps registered devices).
QPointingDevice *dokunmatik() {
  static QPointingDevice *d = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return d;
}

// Two fingers on `w` from `a0`, `b0` to `a1`, `b1`, then up.
void ikiParmak(QWidget *w, QPointF a0, QPointF b0, QPointF a1, QPointF b1) {
  QTest::touchEvent(w, dokunmatik()).press(0, a0.toPoint()).press(1, b0.toPoint());
  for (int i = 1; i <= 4; ++i) {
    const qreal t = i / 4.0;
    QTest::touchEvent(w, dokunmatik()).move(0, (a0 + (a1 - a0) * t).toPoint()).move(1, (b0 + (b1 - b0) * t).toPoint());
  }
  QTest::touchEvent(w, dokunmatik()).release(0, a1.toPoint()).release(1, b1.toPoint());
}

void parmakDokun(QWidget *w, QPointF a) {
  QTest::touchEvent(w, dokunmatik()).press(0, a.toPoint());
  QTest::touchEvent(w, dokunmatik()).release(0, a.toPoint());
}

} // namespace

TEST(GoruntuleyiciVideo, OturumlarYalnizGuncelVeKomsuSayfalarda) {
  VideoOrtami o({1, 1, 1, 1, 1});
  {
    MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
    v.resize(640, 480);
    v.show();
    EXPECT_EQ(v.video()->oturumIndeksleri(), QList<int>{0});
    // The viewer's volume at 80 %: a session opened now plays at it, not at mpv's own.
    for (int i = 0; i < 4; ++i)
      QTest::keyClick(&v, Qt::Key_Down);
    o.sahte.ilerlet(400); // the next page opens ahead
    ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 1); }));
    EXPECT_EQ(v.video()->oturumIndeksleri(), (QList<int>{0, 1}));
    auto *m1 = qobject_cast<MpvMotor *>(&v.video()->oturum(1)->motor());
    ASSERT_NE(m1, nullptr);
    EXPECT_NEAR(m1->oynatici()->ondalikOzellik("volume").value_or(-1), 80, 0.5);
    v.gezici()->atla(3);
    ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 3); }));
    o.sahte.ilerlet(400);
    ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 4); }));
    EXPECT_EQ(v.video()->oturumIndeksleri(), (QList<int>{3, 4}));
    v.gezici()->atla(2); // 3 stays as a neighbour, paused; 4 goes
    ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 2); }));
    EXPECT_EQ(v.video()->oturumIndeksleri(), (QList<int>{2, 3}));
    EXPECT_FALSE(v.video()->oturum(3)->oynatmaNiyeti());
  }
  EXPECT_TRUE(canliSifir());
}

TEST(GoruntuleyiciVideo, DevamKonumuSaklanirVeDuraklamisAcilir) {
  VideoOrtami o({6, 2, 2});
  {
    MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
    v.resize(640, 480);
    v.show();
    ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 0); }));
    VideoOturumu *s = v.video()->oturum(0);
    s->motor().git(3'000'000);
    ASSERT_TRUE(o.bekle([&] { return std::abs(s->pozisyon().konumUs() - 3'000'000) < 50'000; }));
    v.gezici()->atla(2); // not a neighbour: the session goes with its resume point
    ASSERT_TRUE(o.bekle([&] { return o.sonKonum(0) != 0; }));
    EXPECT_EQ(o.sonKonum(0), 3000);
  }
  ASSERT_TRUE(canliSifir());
  o.yenile();
  {
    MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
    v.resize(640, 480);
    v.show();
    ASSERT_TRUE(o.bekle([&] {
      return VideoOrtami::hazir(v, 0) && std::abs(v.video()->oturum(0)->pozisyon().konumUs() - 3'000'000) < 50'000;
    }));
    VideoOturumu *s = v.video()->oturum(0);
    EXPECT_FALSE(s->durum().oynuyor());
    EXPECT_FALSE(s->oynatmaNiyeti());
    // 2 s before the end: stored as 0, so it next opens at the start.
    s->motor().git(4'000'000);
    ASSERT_TRUE(o.bekle([&] { return std::abs(s->pozisyon().konumUs() - 4'000'000) < 50'000; }));
  }
  ASSERT_TRUE(canliSifir());
  EXPECT_TRUE(o.bekle([&] { return o.sonKonum(0) == 0; }));
}

TEST(GoruntuleyiciVideo, OtomatikSonrakiAcikVeKapali) {
  for (const bool otomatik : {true, false}) {
    SCOPED_TRACE(otomatik);
    VideoOrtami o({1.6, 3});
    test::tamamla(YayinServisi::ornek().otomatikSonrakiAyarla(otomatik));
    {
      MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
      v.resize(640, 480);
      v.show();
      ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 0); }));
      o.sahte.ilerlet(400);
      ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 1); }));
      v.video()->oturum(0)->oynat();
      if (otomatik) {
        // The end moves on and plays the next one from its stored position, no tap.
        ASSERT_TRUE(o.bekle([&] { return v.guncelIndex() == 1 && v.video()->oturum(1)->oynatmaNiyeti(); }));
        EXPECT_TRUE(o.bekle([&] { return v.video()->oturum(1)->durum().oynuyor(); }));
      } else {
        ASSERT_TRUE(o.bekle([&] { return v.video()->oturum(0)->motor().bitti.deger(); }));
        test::olaylariIsle(100);
        EXPECT_EQ(v.guncelIndex(), 0);
        EXPECT_TRUE(v.kontrollerGorunur());
        EXPECT_FALSE(v.video()->oturum(0)->oynatmaNiyeti());
      }
    }
    EXPECT_TRUE(canliSifir());
  }
  YayinServisi::ornek().testIcinSifirla();
}

TEST(GoruntuleyiciVideo, KontrollerJestlerTuslarVeMedyaAdlari) {
  VideoOrtami o({30});
  MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
  v.resize(640, 480);
  v.show();
  ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 0); }));
  GoruntuleyiciVideo *gv = v.video();
  VideoOturumu *s = gv->oturum(0);
  VideoSayfasi *sayfa = gv->videoSayfasi(0);
  ASSERT_NE(sayfa, nullptr);
  test::olaylariIsle(50);
  EXPECT_TRUE(v.kontrollerGorunur());
  EXPECT_TRUE(gv->kontroller()->haplar()->isVisible());
  const int cift = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  const QPoint bos(30, 40); // no middle button there
  auto dokun = [&] {
    QTest::mouseClick(sayfa, Qt::LeftButton, {}, bos);
    o.sahte.ilerlet(cift + 1);
    test::olaylariIsle();
  };
  // Tap: the controls toggle; paused, nothing hides them.
  dokun();
  EXPECT_FALSE(v.kontrollerGorunur());
  EXPECT_TRUE(sayfa->ortaGorunur()); // paused: the middle buttons stay
  dokun();
  EXPECT_TRUE(v.kontrollerGorunur());
  o.sahte.ilerlet(2500);
  EXPECT_TRUE(v.kontrollerGorunur());
  // Space plays; a tap hides, a tap shows and 2 s later they hide.
  QTest::keyClick(&v, Qt::Key_Space);
  EXPECT_TRUE(s->oynatmaNiyeti());
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 1); // the display is kept awake meanwhile
  ASSERT_TRUE(o.bekle([&] { return s->durum().oynuyor(); }));
  dokun();
  EXPECT_FALSE(v.kontrollerGorunur());
  EXPECT_FALSE(sayfa->ortaGorunur());
  dokun();
  EXPECT_TRUE(v.kontrollerGorunur());
  o.sahte.ilerlet(1900);
  EXPECT_TRUE(v.kontrollerGorunur());
  o.sahte.ilerlet(200);
  EXPECT_FALSE(v.kontrollerGorunur());
  // Double-click pauses and shows the controls; again plays and hides them after 2 s.
  QTest::mouseDClick(sayfa, Qt::LeftButton, {}, bos);
  EXPECT_FALSE(s->oynatmaNiyeti());
  EXPECT_TRUE(v.kontrollerGorunur());
  o.sahte.ilerlet(cift + 1);
  EXPECT_TRUE(v.kontrollerGorunur()); // the double-click was no tap
  QTest::mouseDClick(sayfa, Qt::LeftButton, {}, bos);
  EXPECT_TRUE(s->oynatmaNiyeti());
  o.sahte.ilerlet(2100);
  EXPECT_FALSE(v.kontrollerGorunur());
  QTest::keyClick(&v, Qt::Key_Space);
  EXPECT_FALSE(s->oynatmaNiyeti());
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 0);
  dokun();
  ASSERT_TRUE(v.kontrollerGorunur());

  // ±10 s at both ends.
  auto konumaGel = [&](qint64 us) { return o.bekle([&] { return std::abs(s->pozisyon().konumUs() - us) < 60'000; }); };
  s->motor().git(4'000'000);
  ASSERT_TRUE(konumaGel(4'000'000));
  gv->saniyeAtla(-10);
  EXPECT_TRUE(konumaGel(0));
  EXPECT_EQ(v.gostergeMetni(), AppL10n::t(u"goruntuleyici_geri_sn"_s, {{u"n"_s, u"10"_s}}));
  s->motor().git(25'000'000);
  ASSERT_TRUE(konumaGel(25'000'000));
  gv->saniyeAtla(10);
  EXPECT_TRUE(konumaGel(30'000'000) || o.bekle([&] { return s->motor().bitti.deger(); }));
  // Media names: "geri", "ileri", "durdur".
  s->motor().git(15'000'000);
  ASSERT_TRUE(konumaGel(15'000'000));
  v.medyaTusu(u"ileri"_s);
  EXPECT_TRUE(konumaGel(25'000'000));
  v.medyaTusu(u"geri"_s);
  EXPECT_TRUE(konumaGel(15'000'000));
  v.medyaTusu(u"oynatDuraklat"_s);
  EXPECT_TRUE(s->oynatmaNiyeti());
  v.medyaTusu(u"durdur"_s);
  EXPECT_FALSE(s->oynatmaNiyeti());
  EXPECT_TRUE(konumaGel(0));

  // Rotate four times: back where it started (on the GL road read back from libmpv's
  // video-rotate; the software road's view turns the frames itself).
  auto *m = qobject_cast<MpvMotor *>(&s->motor());
  ASSERT_NE(m, nullptr);
  for (int i = 1; i <= 4; ++i) {
    gv->kontroller()->dondurHap()->tiklandi();
    EXPECT_EQ(gv->donus(0), i % 4);
    EXPECT_EQ(m->ceyrekDonus.deger(), i % 4);
    if (m->glYolu()) {
      EXPECT_EQ(m->oynatici()->tamsayiOzellik("video-rotate"), (i % 4) * 90);
    }
  }
  // The volume pop-up: a slider move sets the viewer's level and the player's volume.
  SesSeviyesiPopupButonu *ses = gv->kontroller()->sesDugmesi();
  ASSERT_NE(ses, nullptr);
  QTest::mouseClick(ses, Qt::LeftButton);
  ASSERT_TRUE(ses->acik());
  ses->kaydirici()->setValue(ses->kaydirici()->maximum() * 2 / 5);
  EXPECT_NEAR(v.sesSeviyesi(), 0.4, 0.02);
  EXPECT_NEAR(m->oynatici()->ondalikOzellik("volume").value_or(-1), 40, 2);
  // The volume keys step from there.
  QTest::keyClick(&v, Qt::Key_Up);
  EXPECT_NEAR(m->oynatici()->ondalikOzellik("volume").value_or(-1), 45, 2);
}

// A pinch zooms the picture within 1 … 4× about where it was (the zoom lock follows), and
// is no tap; one finger taps and double-taps like the mouse; a tap on a middle button is
// that button's. The middle buttons fade out and in over 450 ms and take no touch while
// they are hidden.
TEST(GoruntuleyiciVideo, SikistirmaDokunmaVeOrtaDugmelerinSolmasi) {
  VideoOrtami o({30});
  MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
  v.resize(640, 480);
  v.show();
  ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 0); }));
  test::olaylariIsle(50);
  GoruntuleyiciVideo *gv = v.video();
  VideoOturumu *s = gv->oturum(0);
  VideoSayfasi *sayfa = gv->videoSayfasi(0);
  ASSERT_NE(sayfa, nullptr);
  auto *m = qobject_cast<MpvMotor *>(&s->motor());
  ASSERT_NE(m, nullptr);
  const int cift = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  const QPointF orta = QRectF(sayfa->rect()).center(); // the middle play/pause button
  const qreal y = 60;                                  // above the middle buttons

  struct Durum {
    const char *ad;
    qreal a0, b0, a1, b1; // the fingers' x about the middle
    double kat;           // the zoom after it (each starts where the last ended)
  };
  const std::vector<Durum> durumlar = {
      {"iki kat", -50, 50, -100, 100, 2},
      {"dort kati gecmez", -10, 10, -240, 240, 4},
      {"yariya", -200, 200, -100, 100, 2},
      {"biri altina inmez", -240, 240, -10, 10, 1},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const bool kontrol = v.kontrollerGorunur();
    ikiParmak(sayfa, {orta.x() + d.a0, y}, {orta.x() + d.b0, y}, {orta.x() + d.a1, y}, {orta.x() + d.b1, y});
    EXPECT_NEAR(gv->zoom(), d.kat, 0.03);
    EXPECT_NEAR(m->yakinlik.deger(), d.kat, 0.03);
    EXPECT_EQ(v.yakinlastirmaKilidi(), d.kat > 1.02);
    o.sahte.ilerlet(cift + 1);
    EXPECT_EQ(v.kontrollerGorunur(), kontrol); // no tap
    EXPECT_EQ(v.guncelIndex(), 0);
  }

  const QPointF bos(orta.x() - 200, orta.y() + 60); // no middle button there
  // A tap hides the controls (paused: the middle buttons stay); two quick taps play.
  parmakDokun(sayfa, bos);
  o.sahte.ilerlet(cift + 1);
  EXPECT_FALSE(v.kontrollerGorunur());
  EXPECT_TRUE(sayfa->ortaGorunur());
  parmakDokun(sayfa, bos);
  o.sahte.ilerlet(cift / 3);
  parmakDokun(sayfa, bos);
  EXPECT_TRUE(s->oynatmaNiyeti());
  ASSERT_TRUE(o.bekle([&] { return s->durum().oynuyor(); }));
  o.sahte.ilerlet(cift + 1);
  EXPECT_FALSE(v.kontrollerGorunur()); // the double tap was no tap
  // Playing with the controls hidden: the middle buttons fade out over 450 ms.
  EXPECT_FALSE(sayfa->ortaGorunur());
  QVariantAnimation *solma = sayfa->ortaSolmasi();
  solma->setCurrentTime(VideoSayfasi::kOrtaSolmaMs / 2);
  EXPECT_GT(sayfa->ortaOpakligi(), 0.2);
  EXPECT_LT(sayfa->ortaOpakligi(), 0.8);
  solma->setCurrentTime(VideoSayfasi::kOrtaSolmaMs);
  EXPECT_NEAR(sayfa->ortaOpakligi(), 0, 1e-6);
  // Hidden, the play button's place is the picture's: a tap there shows the controls
  // and the buttons fade in; the video goes on.
  parmakDokun(sayfa, orta);
  o.sahte.ilerlet(cift + 1);
  EXPECT_TRUE(s->oynatmaNiyeti());
  EXPECT_TRUE(v.kontrollerGorunur());
  EXPECT_TRUE(sayfa->ortaGorunur());
  solma->setCurrentTime(VideoSayfasi::kOrtaSolmaMs);
  EXPECT_NEAR(sayfa->ortaOpakligi(), 1, 1e-6);
  // Shown, a tap on it pauses, and the controls stay.
  parmakDokun(sayfa, orta);
  EXPECT_FALSE(s->oynatmaNiyeti());
  o.sahte.ilerlet(2500);
  EXPECT_TRUE(v.kontrollerGorunur());
}

// In landscape a video's viewer has no top bar and no bottom action bar: the actions
// stand in a right column, the controls in a left one, and the pages keep 64 px free at
// both sides, moving there in 240 ms once the viewer was painted (at once before). The
// strip gives way while the video plays.
TEST(GoruntuleyiciVideo, YatayVideodaCubuklarYanSutunlarda) {
  VideoOrtami o({8, 8});
  MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
  v.resize(480, 800);
  v.show();
  ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 0); }));
  test::olaylariIsle(50);
  auto *ust = v.findChild<QWidget *>(u"goruntuleyiciUstCubuk"_s);
  auto *eylem = v.findChild<QWidget *>(u"goruntuleyiciEylemCubugu"_s);
  ASSERT_NE(ust, nullptr);
  ASSERT_NE(eylem, nullptr);
  QVariantAnimation *yan = v.yanPayAnimasyonu();
  const int k = MedyaGoruntuleyiciEkrani::kYanSutun;

  struct Yerlesim {
    bool ust;
    QRect eylem;
    int sayfaSol, seritSol;
  };
  auto yerlesimGibi = [&](const Yerlesim &b) {
    EXPECT_EQ(ust->isVisible(), b.ust);
    EXPECT_EQ(eylem->geometry(), b.eylem);
    EXPECT_EQ(v.gezici()->x(), b.sayfaSol);
    EXPECT_EQ(v.gezici()->width(), v.width() - 2 * b.sayfaSol);
    ASSERT_TRUE(v.seritGorunur());
    EXPECT_EQ(v.serit()->x(), b.seritSol);
    EXPECT_EQ(v.serit()->width(), v.width() - 2 * b.seritSol);
  };
  yerlesimGibi({true, QRect(0, 800 - 72, 480, 72), 0, 0});
  EXPECT_EQ(static_cast<QBoxLayout *>(eylem->layout())->direction(), QBoxLayout::LeftToRight);

  // Turned to landscape after the first paint: the pages move in over 240 ms.
  v.resize(1280, 720);
  test::olaylariIsle();
  EXPECT_EQ(yan->duration(), 240);
  yan->setCurrentTime(0);
  EXPECT_EQ(v.gezici()->x(), 0);
  yan->setCurrentTime(120);
  EXPECT_GT(v.gezici()->x(), 0);
  EXPECT_LT(v.gezici()->x(), k);
  yan->setCurrentTime(240);
  yerlesimGibi({false, QRect(1280 - k, 0, k, 720), k, k});
  EXPECT_EQ(static_cast<QBoxLayout *>(eylem->layout())->direction(), QBoxLayout::TopToBottom);
  EXPECT_EQ(v.video()->kontroller()->haplar()->geometry(), QRect(0, 0, k, 720));
  EXPECT_LE(v.sayac()->geometry().right(), 1280 - k);
  // Playing, the strip gives way; paused it comes back.
  QTest::keyClick(&v, Qt::Key_Space);
  EXPECT_FALSE(v.seritGorunur());
  QTest::keyClick(&v, Qt::Key_Space);
  EXPECT_TRUE(v.seritGorunur());

  // Back to portrait: the bars come back and the pages move out again.
  v.resize(480, 800);
  test::olaylariIsle();
  yan->setCurrentTime(240);
  yerlesimGibi({true, QRect(0, 800 - 72, 480, 72), 0, 0});

  // A viewer opened in landscape starts there, without moving.
  MedyaGoruntuleyiciEkrani v2(o.vt, o.liste, 0);
  v2.resize(1280, 720);
  v2.show();
  test::olaylariIsle(50);
  EXPECT_EQ(v2.yanPayAnimasyonu()->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(v2.gezici()->x(), k);
}

// A viewer opened with seconds per image: an image stands for its seconds and gives way
// to the next image or video (audio is passed over), a video page plays and its end moves
// on even with auto-advance off, and after the last image the slideshow stops on it.
// Without seconds nothing moves by itself.
TEST(GoruntuleyiciVideo, SlaytResimleriSuresindeVideolariSonundaGecer) {
  VideoOrtami o({2});
  test::tamamla(YayinServisi::ornek().otomatikSonrakiAyarla(false));
  const QDateTime t(QDate(2024, 5, 2), QTime(10, 0));
  std::vector<OgelerCompanion> kayitlar;
  for (const char *ad : {"r0.jpg", "r1.jpg", "r4.jpg"}) {
    ASSERT_TRUE(test::jpegYaz(o.d.filePath(QString::fromLatin1(ad)), test::desenli({64, 48})));
    kayitlar.push_back(
        test::galeriKaydi(QString::fromLatin1(ad).chopped(4), o.d.path(), QString::fromLatin1(ad), u"resim"_s, t));
  }
  kayitlar.push_back(test::galeriKaydi(u"s2"_s, o.d.path(), u"s2.ogg"_s, u"ses"_s, t));
  o.kaydet(std::move(kayitlar));
  auto liste = std::make_shared<std::vector<Oge>>();
  for (const QString &u : {u"r0"_s, u"r1"_s, u"s2"_s, u"vid0"_s, u"r4"_s})
    liste->push_back(*test::tamamla(o.vt.ogeler().ogeGetir(u)));
  const int adim = MedyaGoruntuleyiciEkrani::kSlaytAdimiMs;

  GoruntuleyiciSecenekleri slayt;
  slayt.slaytSaniye = 3;
  MedyaGoruntuleyiciEkrani v(o.vt, liste, 0, slayt);
  v.resize(640, 480);
  v.show();
  test::olaylariIsle(50);
  o.sahte.ilerlet(3000 - adim);
  EXPECT_EQ(v.guncelIndex(), 0);
  o.sahte.ilerlet(adim);
  EXPECT_EQ(v.guncelIndex(), 1);
  o.sahte.ilerlet(3000);
  EXPECT_EQ(v.guncelIndex(), 3); // past the audio item
  ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 3); }));
  o.sahte.ilerlet(adim);
  EXPECT_TRUE(v.video()->oturum(3)->oynatmaNiyeti());
  ASSERT_TRUE(o.bekle([&] { return v.guncelIndex() == 4; }));
  // The page came at the video's end, between two ticks: it stands 3 s, give or take a
  // tick.
  o.sahte.ilerlet(3000 - adim);
  EXPECT_TRUE(v.slaytSuruyor());
  o.sahte.ilerlet(2 * adim);
  EXPECT_EQ(v.guncelIndex(), 4);
  EXPECT_FALSE(v.slaytSuruyor());
  EXPECT_TRUE(v.isVisible());

  MedyaGoruntuleyiciEkrani sabit(o.vt, liste, 0);
  sabit.resize(640, 480);
  sabit.show();
  o.sahte.ilerlet(10'000);
  EXPECT_EQ(sabit.guncelIndex(), 0);
  EXPECT_FALSE(sabit.slaytSuruyor());
}

TEST(GoruntuleyiciVideo, KucultmekDuraklatirGeriGelmekOynatmaz) {
  VideoOrtami o({10});
  MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
  v.resize(640, 480);
  v.show();
  ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 0); }));
  test::olaylariIsle(50);
  VideoOturumu *s = v.video()->oturum(0);
  s->oynat();
  ASSERT_TRUE(o.bekle([&] { return s->durum().oynuyor(); }));
  v.setWindowState(Qt::WindowMinimized);
  EXPECT_FALSE(s->oynatmaNiyeti());
  ASSERT_TRUE(o.bekle([&] { return !s->durum().oynuyor(); }));
  v.setWindowState(Qt::WindowNoState);
  v.show();
  test::olaylariIsle(300);
  EXPECT_FALSE(s->oynatmaNiyeti());
  EXPECT_FALSE(s->durum().oynuyor());
}

TEST(GoruntuleyiciVideo, VideoOlmayanDosyaHataMetniGosterir) {
  VideoOrtami o({0, 1});
  {
    MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
    v.resize(640, 480);
    v.show();
    VideoSayfasi *sayfa = nullptr;
    ASSERT_TRUE(o.bekle([&] {
      sayfa = v.video()->videoSayfasi(0);
      return sayfa && !sayfa->hataMetni().isEmpty();
    }));
    EXPECT_EQ(sayfa->hataMetni(), AppL10n::t(u"goruntuleyici_video_acilamadi"_s));
    EXPECT_EQ(v.video()->oturum(0), nullptr);
    // The next visit tries again (and fails again).
    v.gezici()->atla(1);
    ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 1); }));
    v.gezici()->atla(0);
    test::olaylariIsle(50);
    ASSERT_TRUE(o.bekle([&] {
      VideoSayfasi *s = v.video()->videoSayfasi(0);
      return s && !s->hataMetni().isEmpty();
    }));
  }
  EXPECT_TRUE(canliSifir());
}

TEST(GoruntuleyiciVideoEkranGoruntusu, DuraklamisVideoDikYatayVeDonuk) {
  // The drawing road is this platform's own (GL under Xvfb when there).
  VideoOrtami o({8, 8}, {640, 360}, QGuiApplication::platformName() == u"offscreen"_s);
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));
  struct Boyut {
    const char *ad;
    QSize boyut;
  };
  for (const Boyut &b : {Boyut{"dar", {480, 800}}, Boyut{"genis", {1280, 720}}}) {
    SCOPED_TRACE(b.ad);
    MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
    v.resize(b.boyut);
    v.show();
    ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 0); }));
    VideoOturumu *s = v.video()->oturum(0);
    s->motor().git(2'000'000);
    ASSERT_TRUE(o.bekle([&] { return std::abs(s->pozisyon().konumUs() - 2'000'000) < 60'000; }));
    auto kaydet = [&](const char *ne) {
      test::olaylariIsle(400);
      const QString yol = test::ciktiKlasoru() +
                          u"/goruntuleyici_video_%1_%2_%3.png"_s.arg(QString::fromLatin1(ne), QString::fromLatin1(b.ad),
                                                                     QGuiApplication::platformName());
      EXPECT_TRUE(v.grab().save(yol)) << yol.toStdString();
    };
    kaydet("duraklamis");
    v.video()->dondur();
    kaydet("donuk");
  }
}

// A paired device's video with no copy here plays through the chunked way: the owner's
// clip over the in-memory sync into a sparse cache, which the loopback stream server
// serves to the player; leaving the viewer lets it go (nothing registered, the cache file
// deleted, no player left). An item the owner does not offer shows the failure text.
namespace {

// Two sync services over in-memory connections: A owns a two-second colour clip (its row
// says `sahipSure` ms), and the viewer's database knows A's item as a remote one; the
// viewer's sync and the loopback server are the process's while it lives.
struct UzakVideoKurulumu {
  VideoOrtami o{{}};
  test::InternetAgi ag;
  const QString a{32, u'a'}, b{32, u'b'};
  QString klip, uuid;
  QDateTime tarih{QDate(2024, 5, 1), QTime(10, 0)};
  YerelAkisSunucusu sunucu;
  InternetSenkronServisi *oncekiSenkron = nullptr;
  YerelAkisSunucusu *oncekiAkis = nullptr;

  explicit UzakVideoKurulumu(qint64 sahipSure = 2000, double saniye = 2) {
    ag.ekle(a);
    ag.ekle(b);
    ag.satir(a, b, 1);
    ag.satir(b, a, 1);
    klip = ag.aygitlar[a].klasor + u"/klip.mp4"_s;
    QDir().mkpath(ag.aygitlar[a].klasor);
    EXPECT_TRUE(test::renkliKlip(klip, saniye, 80));
    uuid = OgeSorgulari::yerelUuidAdayi(klip, 0);
    auto sahibin = OgelerCompanion::insert(uuid, ag.aygitlar[a].klasor, u"klip.mp4"_s, u"video"_s, tarih, tarih);
    sahibin.cihazId = QString();
    sahibin.goreliYol = u"klip.mp4"_s;
    sahibin.boyut = QFileInfo(klip).size();
    sahibin.sure = sahipSure;
    test::tamamla(ag.db(a).ogeler().ogeKaydet(sahibin));
    auto c = CihazlarCompanion::insert(a, u"Cihaz A"_s);
    c.guvenToken = test::kInternetTokeni;
    c.katman = 1;
    test::tamamla(o.vt.cihazlar().cihazKaydet(c));
    auto uzak = test::galeriKaydi(uuid, u"/yok/A"_s, u"klip.mp4"_s, u"video"_s, tarih);
    uzak.cihazId = a;
    uzak.sure = qint64(saniye * 1000);
    o.kaydet({uzak});
    o.liste = std::make_shared<std::vector<Oge>>(std::vector<Oge>{*test::tamamla(o.vt.ogeler().ogeGetir(uuid))});
    EXPECT_TRUE(sunucu.baslat());
    MpvOynatici::yerelAkisOnekiAyarla(sunucu.onek());
    oncekiSenkron = std::exchange(internetSenkron, &ag.s(b));
    oncekiAkis = std::exchange(yerelAkis, &sunucu);
  }
  ~UzakVideoKurulumu() {
    internetSenkron = oncekiSenkron;
    yerelAkis = oncekiAkis;
    MpvOynatici::yerelAkisOnekiAyarla(QString());
    sunucu.durdur();
  }
};

} // namespace

TEST(GoruntuleyiciVideo, UzakVideoParcaliAkistanOynar) {
  UzakVideoKurulumu k;
  VideoOrtami &o = k.o;
  test::InternetAgi &ag = k.ag;
  const QString &a = k.a, &b = k.b, &uuid = k.uuid;
  const QDateTime tarih = k.tarih;
  YerelAkisSunucusu &sunucu = k.sunucu;
  const QString onbellek = klasorler::destek() + u"/video_parca_indirilen/"_s + a + u'/' + uuid + u".parca"_s;
  {
    MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
    v.resize(640, 480);
    v.show();
    ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000));
    auto *m = qobject_cast<MpvMotor *>(&v.video()->oturum(0)->motor());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->oynatici()->metinOzellik("path").value_or(QString()).startsWith(sunucu.onek()));
    ASSERT_NE(v.video()->videoSayfasi(0), nullptr); // a video page, not the preview
    EXPECT_TRUE(v.video()->videoSayfasi(0)->hataMetni().isEmpty());
    EXPECT_TRUE(sunucu.kaynak(YerelAkisSunucusu::Rota::videoParca, uuid));
    EXPECT_TRUE(QFileInfo::exists(onbellek));

    // The SD/HD pill of a remote item: lit while SD; a tap reopens the page from the
    // file itself (its own cache), the SD one let go; a second tap goes back.
    KontrolHap *hap = v.video()->kontroller()->sdHdHap();
    ASSERT_NE(hap, nullptr);
    EXPECT_FALSE(hap->isHidden());
    UzakLogYakalayici log;
    const QString hdOnbellek = QString(onbellek).replace(u".parca"_s, u".hd.parca"_s);
    for (const bool hd : {true, false}) {
      SCOPED_TRACE(hd ? "hd" : "sd");
      emit hap->tiklandi();
      EXPECT_EQ(v.video()->hdMi(uuid), hd);
      const QString satir = hd ? u"parçalı akış açılıyor (hd=true)"_s : u"parçalı akış açılıyor (hd=false)"_s;
      ASSERT_TRUE(o.bekle([&] { return log.say(satir) == 1 && VideoOrtami::hazir(v, 0); }, 60000));
      EXPECT_EQ(QFileInfo::exists(hdOnbellek), hd);
      EXPECT_TRUE(o.bekle([&] { return QFileInfo::exists(onbellek) != hd; }));
    }
  }
  EXPECT_TRUE(canliSifir());
  EXPECT_TRUE(o.bekle([&] { return !QFileInfo::exists(onbellek); }));
  EXPECT_FALSE(sunucu.kaynak(YerelAkisSunucusu::Rota::videoParca, uuid));

  // An item the owner does not offer: no chunked source, no stream; the full download
  // is asked about once: "no" downloads nothing, "yes" tries and fails. Either way the
  // failure text, no player, no cache or stream file.
  auto bilinmeyen = test::galeriKaydi(QString(32, u'e'), u"/yok/A"_s, u"yok.mp4"_s, u"video"_s, tarih);
  bilinmeyen.cihazId = a;
  o.kaydet({bilinmeyen});
  o.liste = std::make_shared<std::vector<Oge>>(
      std::vector<Oge>{*test::tamamla(o.vt.ogeler().ogeGetir(QString(32, u'e')))});
  for (const bool evet : {false, true}) {
    SCOPED_TRACE(evet ? "evet" : "hayir");
    UzakLogYakalayici log;
    MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
    int soru = 0;
    v.video()->indirmeSorusu = [&soru, evet](Oge oge) -> QCoro::Task<bool> {
      EXPECT_EQ(oge.uuid, QString(32, u'e'));
      ++soru;
      co_return evet;
    };
    v.resize(640, 480);
    v.show();
    VideoSayfasi *sayfa = nullptr;
    ASSERT_TRUE(o.bekle([&] {
      sayfa = v.video()->videoSayfasi(0);
      return sayfa && !sayfa->hataMetni().isEmpty();
    }, 60000));
    EXPECT_EQ(sayfa->hataMetni(), AppL10n::t(u"goruntuleyici_video_acilamadi"_s));
    EXPECT_EQ(v.video()->oturum(0), nullptr);
    EXPECT_EQ(soru, 1);
    EXPECT_EQ(log.say(u"parçalı akış önerilmedi"_s), 1);
    EXPECT_EQ(log.say(u"videoProxyAkisBaslat sonucu: true"_s), 1);
    EXPECT_EQ(log.say(u"akışın boyutu gelmedi"_s), 1);
    EXPECT_EQ(log.say(u"TÜM indirme yolları başarısız"_s), evet ? 1 : 0);
    EXPECT_EQ(log.say(u"_uzakOgeyiIndir başladı"_s), evet ? 1 : 0);
  }
  EXPECT_TRUE(canliSifir());
  EXPECT_FALSE(QFileInfo::exists(klasorler::destek() + u"/video_parca_indirilen/"_s + a + u'/' + QString(32, u'e') +
                                 u".parca"_s));
  EXPECT_FALSE(QFileInfo::exists(klasorler::destek() + u"/video_proxy_indirilen/"_s + a + u'/' + QString(32, u'e') +
                                 u".mp4"_s));
  EXPECT_EQ(ag.s(b).akisSayisi(), 0);
}

// An owner that offers no chunked source (its clip's rate, as its row has it, is above
// what the chunked way takes: a live copy is offered) streams it whole: the player opens
// /video_akis/ on the loopback server, which follows the stream's file as it grows;
// closing the viewer ends the stream and deletes its file.
TEST(GoruntuleyiciVideo, UzakVideoButunAkistanOynar) {
  UzakVideoKurulumu k(1);
  UzakLogYakalayici log;
  const QString dosya = klasorler::destek() + u"/video_proxy_indirilen/"_s + k.a + u'/' + k.uuid + u".mp4"_s;
  {
    MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
    v.resize(640, 480);
    v.show();
    ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000));
    auto *m = qobject_cast<MpvMotor *>(&v.video()->oturum(0)->motor());
    ASSERT_NE(m, nullptr);
    const QString yol = m->oynatici()->metinOzellik("path").value_or(QString());
    EXPECT_TRUE(yol.startsWith(k.sunucu.onek() + u"video_akis/"_s)) << yol.toStdString();
    EXPECT_TRUE(k.sunucu.kaynak(YerelAkisSunucusu::Rota::videoAkis, k.uuid));
    EXPECT_EQ(log.say(u"parçalı akış önerilmedi (kaynak=canli"_s), 1);
    ASSERT_TRUE(test::bekleKadar([&] { return !k.ag.s(k.b).akisSuruyorMu(k.uuid); }, 30000));
    EXPECT_TRUE(k.ag.s(k.b).akisKaynagi(k.uuid)->tamMi());
    QFile f(dosya), asil(k.klip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly) && asil.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == asil.readAll());
  }
  EXPECT_TRUE(canliSifir());
  EXPECT_FALSE(QFileInfo::exists(dosya));
  EXPECT_FALSE(k.sunucu.kaynak(YerelAkisSunucusu::Rota::videoAkis, k.uuid));
  EXPECT_FALSE(k.ag.s(k.b).akisDosyasi(k.uuid));
  EXPECT_EQ(k.ag.s(k.b).akisSayisi(), 0);
}

// The owner gone mid-play (its sync torn down, as a killed program): the page stops
// with "goruntuleyici_uzak_koptu", the position it stood at kept, no player, stream or
// cache file left; a tap tries again, and with the owner still gone ends at the failure
// text once the download is declined.
TEST(GoruntuleyiciVideo, UzakVideoSahibiGidinceDurur) {
  UzakVideoKurulumu k(20'000, 20);
  UzakLogYakalayici log;
  const QString onbellek = klasorler::destek() + u"/video_parca_indirilen/"_s + k.a + u'/' + k.uuid + u".parca"_s;
  MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
  v.video()->uzakBeklemeSiniriMs = 3000;
  v.video()->indirmeSorusu = [](Oge) -> QCoro::Task<bool> { co_return false; };
  v.resize(640, 480);
  v.show();
  ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000));
  VideoOturumu *o = v.video()->oturum(0);
  o->motor().git(5'000'000);
  o->oynat();
  ASSERT_TRUE(k.o.bekle([&] { return o->pozisyon().konumUs() >= 5'200'000; }, 30000));
  // Paused, so that the whole clip, cached by now, does not play to its end meanwhile.
  o->duraklat();
  k.ag.aygitlar[k.a].s.reset();
  ASSERT_TRUE(k.o.bekle([&] { return v.video()->koptuMu(0); }, 60000)) << log.say(u"sahibine ulaşılamıyor"_s);
  EXPECT_EQ(log.say(u"sahibine ulaşılamıyor"_s), 1);
  EXPECT_EQ(v.video()->oturum(0), nullptr);
  VideoSayfasi *sayfa = v.video()->videoSayfasi(0);
  ASSERT_NE(sayfa, nullptr);
  EXPECT_EQ(sayfa->hataMetni(), AppL10n::t(u"goruntuleyici_uzak_koptu"_s));
  EXPECT_TRUE(canliSifir());
  EXPECT_TRUE(k.o.bekle([&] { return !QFileInfo::exists(onbellek); }));
  EXPECT_EQ(k.ag.s(k.b).akisSayisi(), 0);
  EXPECT_TRUE(k.o.bekle([&] { return test::tamamla(k.o.vt.ogeler().ogeGetir(k.uuid))->sonKonumMs >= 5000; }))
      << log.hepsi().toStdString();

  emit sayfa->dokunuldu();
  EXPECT_FALSE(v.video()->koptuMu(0));
  ASSERT_TRUE(k.o.bekle([&] { return sayfa->hataMetni() == AppL10n::t(u"goruntuleyici_video_acilamadi"_s); }, 180000));
  EXPECT_EQ(v.video()->oturum(0), nullptr);
}

// The owner's file changed under the chunked cache (the sync reports the item): the
// page lets the cache go and prepares a fresh one at the same path, which the old one's
// closing does not remove; a second change ends at the failure text. The change comes
// once the page plays, or while its opening still runs (its player is up, not ready).
TEST(GoruntuleyiciVideo, UzakVideoDosyasiDegisinceBastanHazirlanir) {
  for (const bool acilirken : {false, true}) {
    SCOPED_TRACE(acilirken ? "açılırken" : "oynarken");
    UzakVideoKurulumu k;
    UzakLogYakalayici log;
    const QString onbellek = klasorler::destek() + u"/video_parca_indirilen/"_s + k.a + u'/' + k.uuid + u".parca"_s;
    MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
    v.video()->indirmeSorusu = [](Oge) -> QCoro::Task<bool> { co_return false; };
    v.resize(640, 480);
    v.show();
    if (acilirken)
      ASSERT_TRUE(k.o.bekle([&] { return v.video()->oturum(0) != nullptr; }, 60000)) << log.hepsi().toStdString();
    else
      ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000)) << log.hepsi().toStdString();
    VideoOturumu *ilk = v.video()->oturum(0);
    k.ag.s(k.b).degisenDosyalar().yayinla(k.uuid);
    ASSERT_TRUE(k.o.bekle([&] { return v.video()->oturum(0) != ilk && VideoOrtami::hazir(v, 0); }, 60000))
        << log.hepsi().toStdString();
    EXPECT_EQ(log.say(u"baştan hazırlanıyor"_s), 1);
    EXPECT_EQ(log.say(u"parçalı akış hazır"_s), 2);
    EXPECT_TRUE(k.sunucu.kaynak(YerelAkisSunucusu::Rota::videoParca, k.uuid));
    // The fresh cache waited for the old one's closing, which is over by now.
    EXPECT_TRUE(QFileInfo::exists(onbellek));

    k.ag.s(k.b).degisenDosyalar().yayinla(k.uuid);
    VideoSayfasi *sayfa = v.video()->videoSayfasi(0);
    ASSERT_TRUE(
        k.o.bekle([&] { return sayfa && sayfa->hataMetni() == AppL10n::t(u"goruntuleyici_video_acilamadi"_s); }));
    EXPECT_EQ(v.video()->oturum(0), nullptr);
    EXPECT_TRUE(k.o.bekle([&] { return !QFileInfo::exists(onbellek); }));
  }
}

// HD over the internet whose stream the player cannot open (the loopback server is
// gone): asked, the whole file comes down with its progress on the page, then plays.
TEST(GoruntuleyiciVideo, UzakVideoTamIndirmeIlerlemesiSayfadaGorunur) {
  UzakVideoKurulumu k;
  UzakLogYakalayici log;
  k.sunucu.durdur();
  MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
  v.video()->hdAyarla(0, true);
  int soru = 0;
  v.video()->indirmeSorusu = [&soru](Oge) -> QCoro::Task<bool> {
    ++soru;
    co_return true;
  };
  std::vector<double> paylar;
  std::optional<double> sayfadaki;
  QObject::connect(v.video(), &GoruntuleyiciVideo::indirmeIlerledi, [&](const QString &uuid, double pay) {
    EXPECT_EQ(uuid, k.uuid);
    paylar.push_back(pay);
    if (VideoSayfasi *s = v.video()->videoSayfasi(0); s && s->indirmePayi())
      sayfadaki = s->indirmePayi();
  });
  v.resize(640, 480);
  v.show();
  ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 90000)) << log.hepsi().toStdString();
  EXPECT_EQ(soru, 1);
  EXPECT_EQ(log.say(u"WebRTC dosyaIndir → true"_s), 1);
  ASSERT_FALSE(paylar.empty());
  EXPECT_TRUE(std::is_sorted(paylar.begin(), paylar.end()));
  EXPECT_EQ(paylar.back(), 1.0);
  EXPECT_EQ(sayfadaki, 1.0);
  // Over: the page shows no download any more.
  EXPECT_EQ(v.video()->videoSayfasi(0)->indirmePayi(), std::nullopt);
}
