// The save flow's shells and the badge element, probed by pixel.

#include "destek/test_ortami.h"
#include "tema/renk_islemleri.h"
#include "tema/sakin_yuzey.h"
#include "widgets/dugmeler/secim_karti.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/dosya_turu_rozeti.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Close enough for antialiasing and the premultiplied blend.
bool yakin(const QColor &a, const QColor &b, int pay = 6) {
  // Each channel is compared on its own and the limit is inclusive: 100 against 106 passes at the
  // default, 107 does not. Alpha is ignored, so a fully transparent pixel compares as black.
  return std::abs(a.red() - b.red()) <= pay && std::abs(a.green() - b.green()) <= pay &&
         std::abs(a.blue() - b.blue()) <= pay;
}

// Source-over blend onto a ground taken as opaque: black at alpha 0.5 over white gives 0.5 per
// channel, about 128. The alpha of `alt` plays no part.
QColor ustune(const QColor &ust, const QColor &alt) {
  const qreal a = ust.alphaF();
  return QColor::fromRgbF(ust.redF() * a + alt.redF() * (1 - a), ust.greenF() * a + alt.greenF() * (1 - a),
                          ust.blueF() * a + alt.blueF() * (1 - a));
}

TEST(SecimKarti, SeciliVeSecisizRenkleriVeDokunma) {
  // The theme has to be applied first, since the expected colours below are read from it.
  SakinYuzey::uygula(SakinYuzey::acik(QColor(0x3b6ea5)));
  const RenkSemasi &r = widgets::tema().renkler;
  int dokunma = 0;
  SecimKarti k(false, [&] { ++dokunma; }, new QLabel);
  k.resize(160, 80);
  const QColor zemin(Qt::white);
  // Each call starts from a fresh white picture, so a translucent fill blends over a known ground
  // and nothing is left from the previous state.
  auto ortasi = [&] {
    QImage resim(k.size(), QImage::Format_ARGB32_Premultiplied);
    resim.fill(zemin);
    k.render(&resim);
    return std::pair(resim.pixelColor(80, 40), resim.pixelColor(0, 0));
  };
  auto [ic, kose] = ortasi();
  EXPECT_TRUE(yakin(ic, ustune(renk::opaklikla(r.surfaceContainerHighest, 0.5), zemin))) << ic.name().toStdString();
  EXPECT_TRUE(yakin(kose, zemin)); // outside the 16 px corner
  k.seciliAyarla(true);
  EXPECT_TRUE(k.geciyor());
  // The colour change is animated; a probe taken before it ends would read a mix of both states.
  ASSERT_TRUE(test::bekleKadar([&] { return !k.geciyor(); }, 2000));
  // The 12 % tint is expected over the theme's surface, not over the white ground as in the
  // unselected state.
  EXPECT_TRUE(yakin(ortasi().first, ustune(renk::opaklikla(r.primary, 0.12), r.surface)));
  // The 1.5 px primary border on the left edge at mid height.
  QImage resim(k.size(), QImage::Format_ARGB32_Premultiplied);
  resim.fill(zemin);
  k.render(&resim);
  QStringList kenar;
  for (int x = 0; x < 4; ++x)
    kenar << resim.pixelColor(x, 40).name();
  // A 1.5 px line need not fill both pixel columns, so either may carry it, with a wide tolerance
  // for the blended one.
  EXPECT_TRUE(yakin(resim.pixelColor(0, 40), r.primary, 40) || yakin(resim.pixelColor(1, 40), r.primary, 40))
      << kenar.join(u' ').toStdString() << " " << r.primary.name().toStdString();
  QTest::mouseClick(&k, Qt::LeftButton, {}, QPoint(80, 40));
  EXPECT_EQ(dokunma, 1);
}

TEST(PremiumDialogKabugu, YuvarlakYuzeyVeKenarPaylari) {
  SakinYuzey::uygula(SakinYuzey::koyu(QColor(0x3b6ea5)));
  QWidget pencere;
  pencere.resize(600, 500);
  pencere.show();
  auto *icerik = new QWidget;
  icerik->setMinimumSize(300, 200);
  PremiumDialogKabugu d(icerik, &pencere);
  d.show();
  // Pending layout events must run before the content's position is read.
  test::olaylariIsle(20);
  // Within the parent's window, 20 px left and right and 24 px top and bottom.
  const QRect ic = QRect(d.mapToGlobal(icerik->pos()), icerik->size());
  const QRect p = pencere.geometry();
  EXPECT_GE(ic.left(), p.left() + 20);
  // QRect::right() is the last column inside: for a window at x 0 and 600 wide it is 599, so the
  // content may reach 579, leaving columns 580 to 599 free.
  EXPECT_LE(ic.right(), p.right() - 20);
  EXPECT_GE(ic.top(), p.top() + 24);
  EXPECT_LE(ic.bottom(), p.bottom() - 24);
  QImage resim(d.size(), QImage::Format_ARGB32_Premultiplied);
  resim.fill(Qt::transparent);
  // Without DrawChildren the content stays out of the picture, so the probes see only what the
  // dialog itself paints.
  d.render(&resim, {}, {}, QWidget::DrawWindowBackground);
  const QRect g = icerik->geometry();
  EXPECT_TRUE(yakin(resim.pixelColor(g.center()), widgets::tema().renkler.surface));
  // The corner lies outside the radius-24 rounding: no surface there.
  EXPECT_FALSE(yakin(resim.pixelColor(g.topLeft() + QPoint(2, 2)), widgets::tema().renkler.surface, 3));
}

TEST(DosyaTuruRozeti, ZeminVeBosAd) {
  EXPECT_EQ(DosyaTuruRozeti::zemin(QStringLiteral("pdf")), QColor(0xD32F2F));
  EXPECT_EQ(DosyaTuruRozeti::zemin(QStringLiteral("gz")), QColor(0x424242));
  // A name without an extension gives an empty size hint, so the badge takes no room.
  EXPECT_TRUE(DosyaTuruRozeti(QStringLiteral("README")).sizeHint().isEmpty());
  // The upper-case extension must still get the colour of "pdf", which the count below looks for.
  DosyaTuruRozeti r(QStringLiteral("Rapor.PDF"));
  r.resize(r.sizeHint());
  ASSERT_FALSE(r.size().isEmpty());
  QImage resim(r.size(), QImage::Format_ARGB32_Premultiplied);
  resim.fill(Qt::transparent);
  r.render(&resim, {}, {}, QWidget::DrawChildren);
  // The chip's colour at 92 % on a transparent ground covers most of it (the text aside).
  int zeminde = 0;
  for (int y = 0; y < resim.height(); ++y)
    for (int x = 0; x < resim.width(); ++x) {
      const QColor c = resim.pixelColor(x, y);
      // 0.92 × 255 is 234.6, hence 235. The alpha is checked separately because `yakin` skips it;
      // the wider colour tolerance absorbs rounding from undoing the premultiplication.
      zeminde += yakin(c, QColor(0xD32F2F), 12) && std::abs(c.alpha() - 235) <= 6;
    }
  EXPECT_GT(zeminde, resim.width() * resim.height() / 3);
}

} // namespace
