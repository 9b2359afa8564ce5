// Local videos in the viewer, over clips ffmpeg makes in the test (software road, audio
// to nowhere) and the gallery tests' fake clock: sessions only on the current page and
// its neighbours and none after closing; resume points stored and reopened paused;
// auto-advance on and off; the controls, gestures, keys and media names; minimising
// pauses; a file that is no video shows the failure text. Pictures of a paused video with
// its controls, portrait, landscape and turned, for a person to look at (also under Xvfb).

#include "ekranlar/goruntuleyici/video_test_ortami.h"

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
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/goruntuleyici/serit_gezgini.h"
#include "widgets/video/ses_seviyesi_popup_butonu.h"
#include "widgets/video/video_kontrolleri.h"
#include "widgets/video/video_sayfasi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutex>
#include <QPointingDevice>
#include <QSlider>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

using test::canliSifir;
using test::VideoOrtami;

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
  // The shown action buttons stand in a row along the bar, or one under another down the
  // column.
  auto dugmelerDizili = [&](bool sutun) {
    std::vector<QRect> r;
    for (auto *d : eylem->findChildren<GradyanDaireButon *>(Qt::FindDirectChildrenOnly))
      if (d->isVisible())
        r.push_back(d->geometry());
    ASSERT_GE(r.size(), 2u);
    std::sort(r.begin(), r.end(), [&](const QRect &x, const QRect &y) { return sutun ? x.y() < y.y() : x.x() < y.x(); });
    for (std::size_t i = 1; i < r.size(); ++i) {
      EXPECT_EQ(sutun ? r[i].x() : r[i].y(), sutun ? r[0].x() : r[0].y());
      EXPECT_GE(sutun ? r[i].top() : r[i].left(), sutun ? r[i - 1].bottom() : r[i - 1].right());
    }
  };
  yerlesimGibi({true, QRect(0, 800 - 72, 480, 72), 0, 0});
  dugmelerDizili(false);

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
  dugmelerDizili(true);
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
  dugmelerDizili(false);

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
