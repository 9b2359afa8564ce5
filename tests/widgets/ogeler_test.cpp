// Behaviour of the shared UI elements on screen: taps, disabled look, the repeating
// indicator, the page fade.

#include "destek/test_ortami.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/dugmeler/tus_butonu.h"
#include "widgets/goruntuleyici/hizli_sayfa_fizigi.h"
#include "widgets/solukla_gecis.h"
#include "widgets/video/tampon_animasyonu.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QPoint merkez(const QRectF &r) { return r.center().toPoint(); }

// A grab is in device pixels while the point is in widget coordinates, so the point is scaled
// first: at a ratio of 2, (10, 5) reads pixel (20, 10).
QColor pikselRengi(QWidget &w, QPoint nokta) {
  const QImage resim = w.grab().toImage();
  const qreal dpr = resim.devicePixelRatio();
  return resim.pixelColor((QPointF(nokta) * dpr).toPoint());
}

} // namespace

TEST(TusButonu, DokunmaEylemiVeSekilDisi) {
  int sayac = 0;
  TusButonu tus({.taban = QColor(0xE5, 0x39, 0x35), .dokunma = [&] { ++sayac; }, .dairesel = true, .boyut = 48},
                new QLabel("7"));
  tus.show();
  QSignalSpy tiklandi(&tus, &QAbstractButton::clicked);
  EXPECT_TRUE(tus.isEnabled());
  EXPECT_DOUBLE_EQ(tus.opaklik(), 1.0);
  // Clicks are aimed through the cap's own rectangle, so the test does not depend on how much room
  // the widget keeps around it.
  QTest::mouseClick(&tus, Qt::LeftButton, {}, merkez(tus.kapAlani()));
  EXPECT_EQ(sayac, 1);
  EXPECT_EQ(tiklandi.count(), 1);
  // the corner of the square around the circle is not the button
  QTest::mouseClick(&tus, Qt::LeftButton, {}, tus.kapAlani().topLeft().toPoint() + QPoint(2, 2));
  // The press was about 22 across and 22 down from the centre, a distance of 31, beyond the
  // circle's radius of 24.
  EXPECT_EQ(sayac, 1);
  EXPECT_EQ(tus.kapAlani().size(), QSizeF(48, 48));
}

// The two buttons differ only in having an action. Without one the button is disabled, its red
// base gives way to blue-grey and an opacity effect of 0.55 is set; the one with an action carries
// no effect at all.
TEST(TusButonu, EylemsizMaviGriVeSoluk) {
  TusButonu kapali({.taban = QColor(0xE5, 0x39, 0x35)}, new QLabel("x"));
  TusButonu acik({.taban = QColor(0xE5, 0x39, 0x35), .dokunma = [] {}}, new QLabel("x"));
  kapali.resize(kapali.sizeHint());
  acik.resize(acik.sizeHint());
  kapali.show();
  acik.show();
  EXPECT_FALSE(kapali.isEnabled());
  EXPECT_EQ(kapali.tabanRengi(), QColor(0x54, 0x6E, 0x7A));
  EXPECT_DOUBLE_EQ(kapali.opaklik(), 0.55);
  auto *etki = qobject_cast<QGraphicsOpacityEffect *>(kapali.graphicsEffect());
  ASSERT_NE(etki, nullptr);
  EXPECT_DOUBLE_EQ(etki->opacity(), 0.55);
  EXPECT_EQ(acik.graphicsEffect(), nullptr);

  // the middle of the cap is the base colour (the gloss has faded out there); the
  // label's text is away from the sampled point
  const QPoint orta = merkez(kapali.kapAlani()) + QPoint(0, 0);
  // Three pixels in from the left edge at mid height: still on the cap, but clear of the centred
  // letter.
  const QPoint ornek(static_cast<int>(kapali.kapAlani().left()) + 3, orta.y());
  const QColor c = pikselRengi(kapali, ornek);
  // 0.55 of 255 is about 140, with 6 levels of slack for rounding.
  EXPECT_NEAR(c.alpha(), 0.55 * 255, 6);
  const QColor a = pikselRengi(acik, ornek);
  EXPECT_EQ(a.alpha(), 255);
  EXPECT_GT(a.red(), 180);
  EXPECT_LT(a.green(), 90);
  // un-premultiplied blue-grey at reduced alpha
  EXPECT_NEAR(c.red(), 0x54, 12);
  EXPECT_NEAR(c.green(), 0x6E, 12);
  EXPECT_NEAR(c.blue(), 0x7A, 12);

  QSignalSpy tiklandi(&kapali, &QAbstractButton::clicked);
  QTest::mouseClick(&kapali, Qt::LeftButton, {}, merkez(kapali.kapAlani()));
  EXPECT_EQ(tiklandi.count(), 0);
}

TEST(GradyanDaireButon, DokunmaIpucuVeIkonBoyutu) {
  int sayac = 0;
  GradyanDaireButon b(
      QIcon(), QColor(0x1E, 0x88, 0xE5), [&] { ++sayac; }, "Oynat");
  b.resize(b.sizeHint());
  b.show();
  EXPECT_EQ(b.toolTip(), "Oynat");
  EXPECT_DOUBLE_EQ(b.cap(), 44);
  // The icon takes 0.48 of the diameter: 44 × 0.48 = 21.12.
  EXPECT_NEAR(b.ikonBoyutu(), 21.12, 1e-9);
  QTest::mouseClick(&b, Qt::LeftButton, {}, merkez(b.daireAlani()));
  EXPECT_EQ(sayac, 1);
  QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(1, 1)); // in the shadow, outside the circle
  EXPECT_EQ(sayac, 1);
}

TEST(GradyanDaireButon, UzunBasmaEtiketiGosterirDokunmaz) {
  int sayac = 0;
  GradyanDaireButon b(
      QIcon(), QColor(0x1E, 0x88, 0xE5), [&] { ++sayac; }, "Paylaş");
  b.payAyarla(6, 8);
  // The margins are added on both sides of the 44 circle: 44 + 2 × 6 = 56 wide, 44 + 2 × 8 = 60
  // high.
  EXPECT_EQ(b.sizeHint(), QSize(56, 60));
  b.resize(b.sizeHint());
  b.show();
  EXPECT_EQ(b.accessibleName(), "Paylaş");
  const QPoint m = merkez(b.daireAlani());
  // Held: the label shows, and the release (even after moving over the circle) is no tap.
  QTest::mousePress(&b, Qt::LeftButton, {}, m);
  // The wait keeps the event loop turning so that the long press can be noticed; four times the
  // threshold leaves room for a slow machine.
  ASSERT_TRUE(test::bekleKadar([] { return QToolTip::isVisible(); }, GradyanDaireButon::kUzunBasmaMs * 4));
  EXPECT_EQ(QToolTip::text(), "Paylaş");
  QTest::mouseMove(&b, m + QPoint(3, 0));
  QTest::mouseRelease(&b, Qt::LeftButton, {}, m + QPoint(3, 0));
  EXPECT_EQ(sayac, 0);
  QToolTip::hideText();
  // The next quick press taps.
  QTest::mouseClick(&b, Qt::LeftButton, {}, m);
  // The swallowed release must not leave the button in its long-press state, or this click would
  // be lost too.
  EXPECT_EQ(sayac, 1);
}

TEST(GradyanDaireButon, RenkVeSimgeDegisinceYuzYenilenir) {
  QPixmap kare(24, 24);
  kare.fill(Qt::black);
  auto pay = [](GradyanDaireButon &b) {
    b.payAyarla(6, 8);
    b.resize(b.sizeHint());
  };
  GradyanDaireButon b(QIcon(), QColor(0x1E, 0x88, 0xE5), {}, "Bilgi");
  GradyanDaireButon ikiz(QIcon(), QColor(0x1E, 0x88, 0xE5), {}, "Bilgi");
  pay(b);
  pay(ikiz);
  auto nokta = [](GradyanDaireButon &x, QPointF p) { return x.grab().toImage().pixelColor(p.toPoint()); };
  // This point is about 19.8 from the centre, inside the radius of 22, while the icon reaches only
  // 10.56 to each side.
  const QPointF kenar = b.daireAlani().center() + QPointF(-14, -14); // off the icon, on the circle
  const QPointF orta = b.daireAlani().center();
  // Two buttons of one look paint alike (they share the face).
  EXPECT_EQ(b.grab().toImage(), ikiz.grab().toImage());
  EXPECT_NEAR(nokta(b, kenar).blue(), 0xE5, 40);
  b.tabanAyarla(QColor(0xBA, 0x1A, 0x1A));
  EXPECT_NEAR(nokta(b, kenar).red(), 0xBA, 40);
  EXPECT_LT(nokta(b, kenar).blue(), 0x60);
  // A new icon is drawn white in the middle; the twin keeps its own face.
  const QColor once = nokta(b, orta);
  b.setIcon(QIcon(kare));
  // The pixmap is black, so white here shows that the icon gives only its shape and not its
  // colours.
  EXPECT_EQ(nokta(b, orta), QColor(Qt::white)) << once.name().toStdString();
  // As the face is shared between buttons of one look, a change to one button must lead it to
  // another face and not repaint the shared one.
  EXPECT_NEAR(nokta(ikiz, kenar).blue(), 0xE5, 40);
}

TEST(TamponAnimasyonu, EkrandaykenTekrarlar) {
  TamponAnimasyonu t;
  EXPECT_EQ(t.size(), QSize(28, 28));
  // The animation follows visibility: it rests until the widget is shown and stops again when it
  // is hidden, so nothing ticks off screen.
  EXPECT_EQ(t.animasyon()->state(), QAbstractAnimation::Stopped);
  t.show();
  EXPECT_EQ(t.animasyon()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(t.animasyon()->duration(), 900);
  // In Qt a loop count of -1 repeats until stopped.
  EXPECT_EQ(t.animasyon()->loopCount(), -1);
  t.animasyon()->setCurrentTime(450);
  EXPECT_NEAR(t.deger(), 0.5, 1e-9);
  t.hide();
  EXPECT_EQ(t.animasyon()->state(), QAbstractAnimation::Stopped);
}

TEST(SoluklaGecis, AcilisVeKapanis) {
  QWidget sayfa;
  sayfa.resize(200, 120);
  sayfa.show();
  // The opacity effect is on the page as soon as the call returns; starting the animation is left
  // to the caller.
  QPropertyAnimation *ac = soluklaGecis(&sayfa, GecisYonu::acilis);
  auto *etki = qobject_cast<QGraphicsOpacityEffect *>(sayfa.graphicsEffect());
  ASSERT_NE(etki, nullptr);
  EXPECT_EQ(ac->duration(), 220);
  ac->start();
  // Paused, the animation no longer follows the clock, so setCurrentTime alone decides the
  // opacity: 110 of 220 ms gives 0.5.
  ac->pause();
  EXPECT_DOUBLE_EQ(etki->opacity(), 0.0);
  ac->setCurrentTime(110);
  EXPECT_NEAR(etki->opacity(), 0.5, 1e-9);
  ac->resume();
  ac->setCurrentTime(220); // reaching the end finishes it
  // A finished opening takes its effect off the page, which then paints directly again.
  EXPECT_EQ(sayfa.graphicsEffect(), nullptr);

  QPropertyAnimation *kapat = soluklaGecis(&sayfa, GecisYonu::kapanis);
  EXPECT_EQ(kapat->duration(), 180);
  kapat->start();
  kapat->setCurrentTime(180);
  // A finished closing keeps its effect at 0; without it the page would be fully visible again.
  ASSERT_NE(sayfa.graphicsEffect(), nullptr);
  EXPECT_DOUBLE_EQ(qobject_cast<QGraphicsOpacityEffect *>(sayfa.graphicsEffect())->opacity(), 0.0);
}

TEST(SoluklaGecis, YarimKalanAcilisTersineDoner) {
  QWidget sayfa;
  sayfa.show();
  // Held by a guarded pointer because the closing fade below deletes this animation.
  QPointer<QPropertyAnimation> ac = soluklaGecis(&sayfa, GecisYonu::acilis);
  ac->start();
  ac->pause();
  ac->setCurrentTime(110);
  QPropertyAnimation *kapat = soluklaGecis(&sayfa, GecisYonu::kapanis);
  // One turn of the loop lets a deferred deletion happen before the pointer is checked.
  test::olaylariIsle();
  EXPECT_TRUE(ac.isNull()); // the opening is stopped and gone
  EXPECT_NEAR(kapat->startValue().toReal(), 0.5, 1e-9);
  // The closing starts from the opacity reached and takes the matching share of its full time: 0.5
  // × 180 = 90 ms.
  EXPECT_EQ(kapat->duration(), 90);
  kapat->start();
  kapat->setCurrentTime(90);
  EXPECT_DOUBLE_EQ(qobject_cast<QGraphicsOpacityEffect *>(sayfa.graphicsEffect())->opacity(), 0.0);
}

TEST(HizliSayfaFizigi, KaydiriciyaUygulanir) {
  QWidget w;
  w.show();
  HizliSayfaFizigi().uygula(&w);
  const qreal dpi = w.screen()->logicalDotsPerInch();
  const QScrollerProperties o = QScroller::scroller(&w)->scrollerProperties();
  // QScroller measures in metres, so pixels are divided by the dots per inch and multiplied by
  // 0.0254. At 96 dpi, 15 pixels are about 0.004 m and 4000 pixels a second about 1.06 m/s.
  EXPECT_NEAR(o.scrollMetric(QScrollerProperties::DragStartDistance).toReal(), 15 * 0.0254 / dpi, 1e-12);
  EXPECT_NEAR(o.scrollMetric(QScrollerProperties::MaximumVelocity).toReal(), 4000 * 0.0254 / dpi, 1e-12);
}
