// The zoomable picture under a touch screen: two fingers pinch about their middle and pan
// together, one finger pans while zoomed in, a tap is reported once the double-tap
// interval has passed and a double tap switches contained and covered; the scale stays
// within contained … three times covered and the picture never leaves the view.

#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"

#include "destek/test_ortami.h"

#include <QFile>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;

namespace {

// One test touch screen for the program (Qt keeps registered devices).
QPointingDevice *dokunmatik() {
  static QPointingDevice *d = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return d;
}

// An 800×400 picture in a 400×300 view: contained at half size (400×200), covered at
// 1.5 × that, so the scale runs 1 … 4.5.
struct Ortam {
  Ortam() {
    r.resize(400, 300);
    QImage resim(800, 400, QImage::Format_RGB32);
    resim.fill(Qt::gray);
    r.resimAyarla(resim);
    r.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&r));
  }
  // Two fingers from `a0`, `b0` to `a1`, `b1` in `adim` steps, then up.
  void iki(QPointF a0, QPointF b0, QPointF a1, QPointF b1, int adim = 4) {
    QTest::touchEvent(&r, dokunmatik()).press(0, a0.toPoint()).press(1, b0.toPoint());
    for (int i = 1; i <= adim; ++i) {
      const qreal t = qreal(i) / adim;
      QTest::touchEvent(&r, dokunmatik())
          .move(0, (a0 + (a1 - a0) * t).toPoint())
          .move(1, (b0 + (b1 - b0) * t).toPoint());
    }
    QTest::touchEvent(&r, dokunmatik()).release(0, a1.toPoint()).release(1, b1.toPoint());
  }
  void tek(QPointF a0, QPointF a1, int adim = 4) {
    QTest::touchEvent(&r, dokunmatik()).press(0, a0.toPoint());
    for (int i = 1; i <= adim; ++i)
      QTest::touchEvent(&r, dokunmatik()).move(0, (a0 + (a1 - a0) * (qreal(i) / adim)).toPoint());
    QTest::touchEvent(&r, dokunmatik()).release(0, a1.toPoint());
  }
  // The picture covers the view wherever it is larger than the view.
  void sinirda() const {
    const QRectF a = r.resimAlani();
    EXPECT_GE(r.olcek(), 1 - 1e-9);
    EXPECT_LE(r.olcek(), r.enBuyukOlcek() + 1e-9);
    if (a.width() >= r.width()) {
      EXPECT_LE(a.left(), 0.5);
      EXPECT_GE(a.right(), r.width() - 0.5);
    } else {
      EXPECT_NEAR(a.center().x(), r.width() / 2.0, 0.5);
    }
    if (a.height() >= r.height()) {
      EXPECT_LE(a.top(), 0.5);
      EXPECT_GE(a.bottom(), r.height() - 0.5);
    } else {
      EXPECT_NEAR(a.center().y(), r.height() / 2.0, 0.5);
    }
  }
  YakinlastirilabilirResim r;
};

} // namespace

TEST(YakinlastirilabilirResimDokunma, IkiParmakSikistirirVeKaydirir) {
  struct Durum {
    const char *ad;
    QPointF a0, b0, a1, b1;
    qreal olcek;   // after the gesture; < 0: the largest scale
    QPointF kayma; // after the gesture
  };
  // The view's centre is (200, 150).
  const std::vector<Durum> durumlar = {
      {"iki kat, ortada", {150, 150}, {250, 150}, {100, 150}, {300, 150}, 2, {0, 0}},
      {"en buyuge kadar", {190, 150}, {210, 150}, {20, 150}, {380, 150}, -1, {0, 0}},
      {"icerilenin altina inmez", {100, 150}, {300, 150}, {190, 150}, {210, 150}, 1, {0, 0}},
      // 2× at the left edge's middle: the picture point under (100, 150) stays there.
      {"parmaklarin ortasinda", {75, 150}, {125, 150}, {50, 150}, {150, 150}, 2, {100, 0}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    Ortam o;
    QSignalSpy yakin(&o.r, &YakinlastirilabilirResim::yakinlastirmaDegisti);
    o.iki(d.a0, d.b0, d.a1, d.b1);
    const qreal beklenen = d.olcek < 0 ? o.r.enBuyukOlcek() : d.olcek;
    EXPECT_NEAR(o.r.olcek(), beklenen, 0.02);
    EXPECT_NEAR(o.r.kayma().x(), d.kayma.x(), 1.5);
    EXPECT_NEAR(o.r.kayma().y(), d.kayma.y(), 1.5);
    o.sinirda();
    EXPECT_EQ(o.r.yakinlasik(), beklenen > 1);
    EXPECT_EQ(yakin.size(), beklenen > 1 ? 1 : 0);
  }
}

// Zoomed in, two fingers moving together pan, as does one finger; the offset stops where
// the picture's edge meets the view's.
TEST(YakinlastirilabilirResimDokunma, YakinkenKaydirmaSinirdaKalir) {
  Ortam o;
  o.iki({150, 150}, {250, 150}, {100, 150}, {300, 150});
  ASSERT_NEAR(o.r.olcek(), 2, 0.02);
  // At 2× the picture is 800×400 on a 400×300 view: the offset runs ±200, ±50.
  o.iki({150, 100}, {250, 100}, {210, 140}, {310, 140});
  EXPECT_NEAR(o.r.kayma().x(), 60, 1.5);
  EXPECT_NEAR(o.r.kayma().y(), 40, 1.5);
  EXPECT_NEAR(o.r.olcek(), 2, 0.02);
  o.tek({200, 150}, {100, 130});
  EXPECT_NEAR(o.r.kayma().x(), -40, 1.5);
  EXPECT_NEAR(o.r.kayma().y(), 20, 1.5);
  o.iki({100, 100}, {200, 100}, {390, 290}, {490, 290}, 6);
  EXPECT_NEAR(o.r.kayma().x(), 200, 0.5);
  EXPECT_NEAR(o.r.kayma().y(), 50, 0.5);
  o.sinirda();
  o.tek({300, 250}, {10, 10}, 6);
  EXPECT_NEAR(o.r.kayma().x(), -90, 1.5);
  EXPECT_NEAR(o.r.kayma().y(), -50, 0.5);
  o.sinirda();
}

// Not zoomed in, one finger leaves the picture where it is (the pager swipes); a tap is
// reported after the double-tap interval, a double tap covers and a second one contains.
TEST(YakinlastirilabilirResimDokunma, DokunusVeCiftDokunus) {
  // Long enough that two taps in a row on a busy machine still make a double tap.
  const int eskiAralik = QApplication::doubleClickInterval();
  QApplication::setDoubleClickInterval(1000);
  struct Geri {
    int aralik;
    ~Geri() { QApplication::setDoubleClickInterval(aralik); }
  } geri{eskiAralik};
  Ortam o;
  QSignalSpy dokun(&o.r, &YakinlastirilabilirResim::dokunuldu);
  o.tek({200, 150}, {300, 150});
  EXPECT_EQ(o.r.olcek(), 1);
  EXPECT_EQ(o.r.kayma(), QPointF());
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  EXPECT_EQ(dokun.size(), 0); // a moved finger is no tap

  o.tek({200, 150}, {201, 150}, 1);
  EXPECT_EQ(dokun.size(), 0);
  EXPECT_TRUE(dokun.wait(QApplication::doubleClickInterval() + 500));
  EXPECT_EQ(dokun.size(), 1);

  o.tek({200, 150}, {200, 150}, 1);
  o.tek({202, 151}, {202, 151}, 1);
  EXPECT_NEAR(o.r.olcek(), o.r.kaplayanOlcek(), 1e-6);
  o.tek({200, 150}, {200, 150}, 1);
  o.tek({200, 150}, {200, 150}, 1);
  EXPECT_EQ(o.r.olcek(), 1);
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  EXPECT_EQ(dokun.size(), 1); // double taps are no taps
}

// An animation decodes on its own thread and hands its frame to the view, which paints it
// scaled to the contained size; a file refused by the check, or whose first frame does
// not decode, is reported instead of leaving the view empty for good.
TEST(YakinlastirilabilirResimHareketli, KareGelirYaDaHataBildirilir) {
  // One red pixel; the same file cut inside its picture data.
  const QByteArray kirmizi("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                           ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                           35);
  struct Durum {
    const char *ad;
    QByteArray veri;
    bool reddet; // the check refuses it
    bool kareGelir;
  };
  QTemporaryDir d;
  for (const Durum &c : {Durum{"gecerli", kirmizi, false, true}, Durum{"kesik", kirmizi.left(24), false, false},
                         Durum{"reddedilen", kirmizi, true, false}}) {
    SCOPED_TRACE(c.ad);
    const QString yol = d.filePath(QString::fromLatin1(c.ad) + ".gif");
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.veri);
    f.close();
    YakinlastirilabilirResim r;
    r.resize(300, 200);
    r.show();
    QSignalSpy hata(&r, &YakinlastirilabilirResim::hareketliHata);
    QSignalSpy boyandi(&r, &YakinlastirilabilirResim::boyandi);
    r.hareketliAyarla(yol, [&c](const QString &) { return c.reddet ? QStringLiteral("sinir") : QString(); });
    EXPECT_TRUE(r.hareketli());
    if (c.kareGelir) {
      ASSERT_TRUE(boyandi.wait(3000));
      EXPECT_EQ(r.kare().size(), QSize(1, 1));
      EXPECT_EQ(r.resimAlani(), QRectF(50, 0, 200, 200));
      const QImage g = r.grab().toImage();
      EXPECT_EQ(g.pixelColor(150, 100), QColor(Qt::red));
      EXPECT_EQ(g.pixelColor(20, 100), QColor(Qt::black));
      EXPECT_EQ(hata.size(), 0);
    } else {
      ASSERT_TRUE(hata.wait(3000));
      if (c.reddet) {
        EXPECT_EQ(hata.front().front().toString(), QStringLiteral("sinir"));
      }
      EXPECT_FALSE(r.resimVar());
    }
  }
}
