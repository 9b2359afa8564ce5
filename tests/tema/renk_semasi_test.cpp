#include "tema/hct.h"
#include "tema/renk_semasi.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace kavilo;

namespace {

// Largest difference of one channel between two colours.
int kanalFarki(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QString onaltilik(QRgb v) { return QStringLiteral("#%1").arg(v & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

} // namespace

// HCT of known colours: the published hue, chroma and tone of the sRGB primaries, white
// and black under the default viewing conditions.
TEST(Hct, BilinenRenklerinHueChromaTonu) {
  struct Durum {
    QRgb renk;
    double hue, chroma, tone;
  };
  const Durum durumlar[] = {
      {0xFFFF0000, 27.408, 113.357, 53.241},  // red
      {0xFF00FF00, 142.139, 108.410, 87.735}, // green
      {0xFF0000FF, 282.788, 87.230, 32.302},  // blue
      {0xFFFFFFFF, 209.492, 2.869, 100.0},    // white
      {0xFF000000, 0.0, 0.0, 0.0},            // black
  };
  for (const auto &d : durumlar) {
    const auto h = hct::Hct::argbden(d.renk);
    SCOPED_TRACE(onaltilik(d.renk).toStdString());
    if (d.chroma > 0) {
      EXPECT_NEAR(h.hue, d.hue, 0.01);
      EXPECT_NEAR(h.chroma, d.chroma, 0.01);
    }
    EXPECT_NEAR(h.tone, d.tone, 0.01);
  }
}

// Round trip: a colour's own hue, chroma and tone solve back to the colour.
TEST(Hct, CozucuKendiRenginiGeriVerir) {
  for (QRgb c : {0xFF6750A4u, 0xFFE53935u, 0xFF1A237Eu, 0xFF43A047u, 0xFFF9A825u, 0xFF00897Bu, 0xFF808080u}) {
    const auto h = hct::Hct::argbden(c);
    const QRgb geri = hct::Hct::argb(h.hue, h.chroma, h.tone);
    EXPECT_LE(kanalFarki(geri, c), 1) << onaltilik(c).toStdString() << " -> " << onaltilik(geri).toStdString();
  }
}

// A chroma beyond sRGB keeps hue and tone and gives up chroma.
TEST(Hct, AsiriChromaHueVeTonuKorur) {
  const QRgb c = hct::Hct::argb(282.0, 200.0, 50.0);
  const auto h = hct::Hct::argbden(c);
  EXPECT_NEAR(h.tone, 50.0, 0.5);
  EXPECT_NEAR(h.hue, 282.0, 1.5);
  EXPECT_LT(h.chroma, 200.0);
  EXPECT_GT(h.chroma, 40.0);
}

// Reference values: the published tonal-spot scheme for seed #6750A4 (the baseline seed
// of the dynamic colour system's documentation and its reference implementation's
// tests), light and dark, and tones of the seed's own palette.
TEST(RenkSemasi, TonalSpotYayimlanmisDegerler) {
  const RenkSemasi acik = RenkSemasi::tonalSpot(QColor(0xFF6750A4), Parlaklik::acik);
  const RenkSemasi koyu = RenkSemasi::tonalSpot(QColor(0xFF6750A4), Parlaklik::koyu);
  struct Durum {
    const char *rol;
    QColor deger;
    QRgb beklenen;
  };
  const Durum durumlar[] = {
      {"light primary", acik.primary, 0xFF65558F},
      {"light onPrimary", acik.onPrimary, 0xFFFFFFFF},
      {"light primaryContainer", acik.primaryContainer, 0xFFE9DDFF},
      {"light secondary", acik.secondary, 0xFF625B71},
      {"light secondaryContainer", acik.secondaryContainer, 0xFFE8DEF8},
      {"light tertiary", acik.tertiary, 0xFF7E5260},
      {"light tertiaryContainer", acik.tertiaryContainer, 0xFFFFD9E3},
      {"light error", acik.error, 0xFFBA1A1A},
      {"light errorContainer", acik.errorContainer, 0xFFFFDAD6},
      {"light surface", acik.surface, 0xFFFDF7FF},
      {"light onSurface", acik.onSurface, 0xFF1D1B20},
      {"light onSurfaceVariant", acik.onSurfaceVariant, 0xFF49454E},
      {"light outline", acik.outline, 0xFF7A757F},
      {"light outlineVariant", acik.outlineVariant, 0xFFCAC4CF},
      {"light inversePrimary", acik.inversePrimary, 0xFFCFBDFE},
      {"light surfaceVariant", acik.surfaceVariant, 0xFFE7E0EB},
      {"light surfaceContainerLowest", acik.surfaceContainerLowest, 0xFFFFFFFF},
      {"light surfaceContainerLow", acik.surfaceContainerLow, 0xFFF7F2FA},
      {"light surfaceContainer", acik.surfaceContainer, 0xFFF2ECF4},
      {"light surfaceContainerHigh", acik.surfaceContainerHigh, 0xFFECE6EE},
      {"light surfaceContainerHighest", acik.surfaceContainerHighest, 0xFFE6E0E9},
      {"light surfaceDim", acik.surfaceDim, 0xFFDED8E0},
      {"light inverseSurface", acik.inverseSurface, 0xFF322F35},
      {"light inverseOnSurface", acik.inverseOnSurface, 0xFFF5EFF7},
      {"dark primary", koyu.primary, 0xFFCFBDFE},
      {"dark onPrimary", koyu.onPrimary, 0xFF36275D},
      {"dark primaryContainer", koyu.primaryContainer, 0xFF4D3D75},
      {"dark onPrimaryContainer", koyu.onPrimaryContainer, 0xFFE9DDFF},
      {"dark secondary", koyu.secondary, 0xFFCCC2DB},
      {"dark surface", koyu.surface, 0xFF141218},
      {"dark onSurface", koyu.onSurface, 0xFFE6E0E9},
      {"dark error", koyu.error, 0xFFFFB4AB},
  };
  for (const auto &d : durumlar)
    EXPECT_LE(kanalFarki(d.deger.rgb(), d.beklenen), 1) << d.rol << ": " << onaltilik(d.deger.rgb()).toStdString()
                                                        << ", beklenen " << onaltilik(d.beklenen).toStdString();
}

// Reference values: the published baseline tonal palette of #6750A4 (tones at the seed's
// own hue and chroma). The seed's hue is about 299, chroma about 48, tone 40: the hue
// 282.7 sometimes quoted with it is that of pure blue (checked above); at 282.7 tone 40
// chroma 36 would be #555992, not the published tonal-spot primary #65558F.
TEST(RenkSemasi, TonalPaletTonlari) {
  const auto h = hct::Hct::argbden(0xFF6750A4);
  EXPECT_NEAR(h.hue, 299.0, 0.1);
  EXPECT_NEAR(h.chroma, 47.9, 0.1);
  EXPECT_NEAR(h.tone, 40.1, 0.1);
  const hct::TonalPalet p(h.hue, h.chroma);
  struct Durum {
    int ton;
    QRgb beklenen;
  };
  const Durum durumlar[] = {{0, 0xFF000000},  {10, 0xFF21005D}, {20, 0xFF381E72}, {30, 0xFF4F378B}, {40, 0xFF6750A4},
                            {80, 0xFFD0BCFF}, {90, 0xFFEADDFF}, {95, 0xFFF6EDFF}, {99, 0xFFFFFBFE}, {100, 0xFFFFFFFF}};
  for (const auto &d : durumlar)
    EXPECT_LE(kanalFarki(p.ton(d.ton), d.beklenen), 1) << "T" << d.ton << ": " << onaltilik(p.ton(d.ton)).toStdString()
                                                       << ", beklenen " << onaltilik(d.beklenen).toStdString();
}

// Reference values: the published tonal palette of pure blue #0000FF at its own hue and
// chroma (the reference implementation's palette test); most tones lie outside sRGB at
// that chroma, so this checks the solver's fall-back to the edge of the gamut.
TEST(RenkSemasi, MaviTonalPaletGamutSiniri) {
  const auto h = hct::Hct::argbden(0xFF0000FF);
  const hct::TonalPalet p(h.hue, h.chroma);
  struct Durum {
    int ton;
    QRgb beklenen;
  };
  const Durum durumlar[] = {{100, 0xFFFFFFFF}, {95, 0xFFF1EFFF}, {90, 0xFFE0E0FF}, {80, 0xFFBEC2FF},
                            {70, 0xFF9DA3FF},  {60, 0xFF7C84FF}, {50, 0xFF5A64FF}, {40, 0xFF343DFF},
                            {30, 0xFF0000EF},  {20, 0xFF0001AC}, {10, 0xFF00006E}, {0, 0xFF000000}};
  for (const auto &d : durumlar)
    EXPECT_LE(kanalFarki(p.ton(d.ton), d.beklenen), 1) << "T" << d.ton << ": " << onaltilik(p.ton(d.ton)).toStdString()
                                                       << ", beklenen " << onaltilik(d.beklenen).toStdString();
}

// A scheme asked for again (after others have come and gone, with another alpha) is the
// one made the first time, and the two brightnesses of one seed stay apart.
TEST(RenkSemasi, TekrarIstenenSemaAynidir) {
  const QColor tohum(0xFF6750A4);
  const RenkSemasi acik = RenkSemasi::tonalSpot(tohum, Parlaklik::acik);
  const RenkSemasi koyu = RenkSemasi::tonalSpot(tohum, Parlaklik::koyu);
  ASSERT_NE(acik, koyu);
  std::vector<std::pair<QRgb, RenkSemasi>> digerleri;
  for (int i = 0; i < 20; ++i) {
    const QRgb r = qRgb(i * 12, 255 - i * 9, (i * 37) % 256);
    digerleri.emplace_back(r, RenkSemasi::tonalSpot(QColor(r), i % 2 ? Parlaklik::koyu : Parlaklik::acik));
  }
  QColor yarisaydam = tohum;
  yarisaydam.setAlpha(0x80);
  EXPECT_EQ(RenkSemasi::tonalSpot(yarisaydam, Parlaklik::koyu), koyu);
  EXPECT_EQ(RenkSemasi::tonalSpot(tohum, Parlaklik::acik), acik);
  EXPECT_EQ(RenkSemasi::tonalSpot(tohum, Parlaklik::acik).primary.rgb(), 0xFF65558Fu);
  for (int i = 19; i >= 0; --i)
    EXPECT_EQ(RenkSemasi::tonalSpot(QColor(digerleri[i].first), i % 2 ? Parlaklik::koyu : Parlaklik::acik),
              digerleri[i].second)
        << i;
}
