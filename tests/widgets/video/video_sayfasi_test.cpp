// The video page's gesture layer under a touch screen, without a session: two fingers
// report how far they moved apart (and are never a tap), one finger drags vertically on
// either half, taps and double taps are told apart on the fake clock; and the middle
// buttons' fade, which does not run before the page was first painted.

#include "widgets/video/video_sayfasi.h"

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/medya/video_oturumu.h"

#include <QPointingDevice>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace kavilo;

namespace {

// One test touch screen for the program (Qt keeps registered devices).
QPointingDevice *dokunmatik() {
  static QPointingDevice *d = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return d;
}

struct Sayfa {
  Sayfa() {
    s.resize(400, 300);
    s.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&s));
  }
  void iki(QPointF a0, QPointF b0, QPointF a1, QPointF b1, int adim = 4) {
    QTest::touchEvent(&s, dokunmatik()).press(0, a0.toPoint()).press(1, b0.toPoint());
    for (int i = 1; i <= adim; ++i) {
      const qreal t = qreal(i) / adim;
      QTest::touchEvent(&s, dokunmatik())
          .move(0, (a0 + (a1 - a0) * t).toPoint())
          .move(1, (b0 + (b1 - b0) * t).toPoint());
    }
    QTest::touchEvent(&s, dokunmatik()).release(0, a1.toPoint()).release(1, b1.toPoint());
  }
  void tek(QPointF a0, QPointF a1, int adim = 4) {
    QTest::touchEvent(&s, dokunmatik()).press(0, a0.toPoint());
    for (int i = 1; i <= adim; ++i)
      QTest::touchEvent(&s, dokunmatik()).move(0, (a0 + (a1 - a0) * (qreal(i) / adim)).toPoint());
    QTest::touchEvent(&s, dokunmatik()).release(0, a1.toPoint());
  }
  SahteSaat sahte;
  SaatKapsami kapsam{sahte};
  VideoSayfasi s{0, nullptr};
};

// The product of the reported factors over the gesture.
qreal carpim(const QSignalSpy &spy) {
  qreal c = 1;
  for (const QList<QVariant> &a : spy)
    c *= a.at(0).toReal();
  return c;
}

} // namespace

TEST(VideoSayfasiDokunma, IkiParmakSikistirirDokunusSayilmaz) {
  struct Durum {
    const char *ad;
    QPointF a0, b0, a1, b1;
    qreal oran;
  };
  const std::vector<Durum> durumlar = {
      {"acilir", {150, 150}, {250, 150}, {100, 150}, {300, 150}, 2},
      {"kapanir", {100, 150}, {300, 150}, {150, 150}, {250, 150}, 0.5},
      {"birlikte kayar", {100, 100}, {200, 100}, {150, 200}, {250, 200}, 1},
  };
  const int cift = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    Sayfa o;
    QSignalSpy sik(&o.s, &VideoSayfasi::sikistir), dokun(&o.s, &VideoSayfasi::dokunuldu),
        cift2(&o.s, &VideoSayfasi::ciftDokunuldu), dikey(&o.s, &VideoSayfasi::dikeySurukleme);
    o.iki(d.a0, d.b0, d.a1, d.b1);
    EXPECT_NEAR(carpim(sik), d.oran, 0.02);
    o.sahte.ilerlet(cift + 1);
    EXPECT_EQ(dokun.size(), 0);
    EXPECT_EQ(cift2.size(), 0);
    EXPECT_EQ(dikey.size(), 0);
  }
}

// One finger: a vertical drag reports its movement and its half; a tap comes once the
// double-tap interval has passed, two quick taps are one double tap.
TEST(VideoSayfasiDokunma, TekParmakSuruklemeDokunusVeCiftDokunus) {
  const int cift = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  {
    Sayfa o;
    QSignalSpy dikey(&o.s, &VideoSayfasi::dikeySurukleme), dokun(&o.s, &VideoSayfasi::dokunuldu);
    o.tek({300, 250}, {300, 100});
    qreal toplam = 0;
    for (const QList<QVariant> &a : dikey) {
      toplam += a.at(0).toReal();
      EXPECT_TRUE(a.at(1).toBool()); // the right half
    }
    EXPECT_NEAR(toplam, -150, 2);
    o.tek({80, 100}, {80, 200});
    ASSERT_FALSE(dikey.isEmpty());
    EXPECT_FALSE(dikey.last().at(1).toBool());
    o.sahte.ilerlet(cift + 1);
    EXPECT_EQ(dokun.size(), 0);
  }
  {
    Sayfa o;
    QSignalSpy dokun(&o.s, &VideoSayfasi::dokunuldu), cift2(&o.s, &VideoSayfasi::ciftDokunuldu);
    o.tek({200, 150}, {200, 150}, 1);
    o.sahte.ilerlet(cift - 50);
    EXPECT_EQ(dokun.size(), 0);
    o.sahte.ilerlet(60);
    EXPECT_EQ(dokun.size(), 1);
    o.tek({200, 150}, {200, 150}, 1);
    o.sahte.ilerlet(cift / 2);
    o.tek({204, 152}, {204, 152}, 1);
    o.sahte.ilerlet(cift + 1);
    EXPECT_EQ(dokun.size(), 1);
    EXPECT_EQ(cift2.size(), 1);
  }
}

// A page never painted takes its middle buttons' state at once; once painted, a change
// fades over 450 ms.
TEST(VideoSayfasi, OrtaDugmelerIlkBoyamadanOnceSolmaz) {
  SahteSaat sahte;
  SaatKapsami kapsam(sahte);
  VideoSayfasi s(0, nullptr);
  s.resize(400, 300);
  s.ortaAyarla(false, true, true);
  EXPECT_EQ(s.ortaSolmasi()->state(), QAbstractAnimation::Stopped);
  s.ortaAyarla(true, true, true);
  EXPECT_EQ(s.ortaSolmasi()->state(), QAbstractAnimation::Stopped);
  s.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
  test::olaylariIsle(50);
  s.ortaAyarla(false, true, true);
  EXPECT_EQ(s.ortaSolmasi()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(s.ortaSolmasi()->duration(), VideoSayfasi::kOrtaSolmaMs);
  EXPECT_EQ(s.ortaSolmasi()->endValue().toReal(), 0.0);
}

// A full download's share: between 0 and 1 the ring stands still, filled clockwise from
// twelve o'clock to that share (its rest only the dim track); otherwise the spinner turns
// and no ring is drawn.
TEST(VideoSayfasi, IndirmeHalkasiPayiGosterir) {
  struct Durum {
    std::optional<double> pay;
    bool halka;
  };
  const Durum tablo[] = {{std::nullopt, false}, {0.0, false}, {0.25, true}, {0.75, true}, {1.0, false}};
  VideoSayfasi s(0, nullptr);
  s.resize(400, 300);
  s.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
  QWidget *donen = nullptr;
  for (QWidget *c : s.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (c->sizeHint().width() < 64 && c->sizeHint().width() > 0 && c != s.gorunum() && c != s.ortaDugmeler())
      donen = c;
  ASSERT_NE(donen, nullptr);
  // Brightness of the ring's centre line at `derece` clockwise from twelve o'clock.
  auto parlaklik = [](const QImage &r, double derece) {
    const double a = derece * M_PI / 180;
    return qGray(r.pixel(int(std::lround(200 + 30 * std::sin(a))), int(std::lround(150 - 30 * std::cos(a)))));
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.pay ? std::to_string(*d.pay) : std::string("yok"));
    s.indirmeAyarla(d.pay);
    EXPECT_EQ(s.indirmePayi(), d.pay);
    EXPECT_EQ(donen->isVisible(), !d.halka);
    const QImage r = s.grab().toImage();
    if (!d.halka) {
      for (double derece : {45.0, 135.0, 225.0, 315.0})
        EXPECT_LT(parlaklik(r, derece), 20) << derece;
      continue;
    }
    const double ici = *d.pay * 360 / 2, disi = (*d.pay * 360 + 360) / 2;
    EXPECT_GT(parlaklik(r, ici), 140);
    EXPECT_GT(parlaklik(r, disi), 15);
    EXPECT_LT(parlaklik(r, disi), 80);
  }
  // Past the ends it is held to them.
  s.indirmeAyarla(3.0);
  EXPECT_EQ(s.indirmePayi(), 1.0);
}
