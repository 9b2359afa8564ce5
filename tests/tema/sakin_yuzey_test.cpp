#include "tema/renk_islemleri.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_renk_paleti.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kavilo;

namespace {

QColor c(QRgb v) { return QColor::fromRgba(v); }
QString hex(const QColor &r) { return r.name(QColor::HexArgb).toUpper(); }

// The colour as 0xAARRGGBB for comparisons that print readably.
#define EXPECT_RENK(gercek, beklenen) EXPECT_EQ(hex(gercek), hex(c(beklenen)))

} // namespace

// Black seed: the black-and-white style, black accents in light, white accents in dark,
// and the extra roles of that style.
TEST(SakinYuzey, SiyahTohumSiyahBeyazStil) {
  const Tema acik = SakinYuzey::acik(c(0xFF000000));
  const Tema koyu = SakinYuzey::koyu(c(0xFF000000));
  EXPECT_FALSE(acik.koyu());
  EXPECT_TRUE(koyu.koyu());

  EXPECT_RENK(acik.renkler.primary, 0xFF000000);
  EXPECT_RENK(acik.renkler.onPrimary, 0xFFFFFFFF);
  EXPECT_RENK(acik.renkler.tertiary, 0xFF000000);
  EXPECT_RENK(acik.renkler.onTertiary, 0xFFFFFFFF);
  EXPECT_RENK(acik.renkler.secondaryContainer, 0xFFF1F1F3);
  EXPECT_RENK(acik.renkler.tertiaryContainer, 0xFFF1F1F3);
  EXPECT_RENK(acik.renkler.onSecondaryContainer, 0xFF1A1A1E);
  EXPECT_RENK(acik.renkler.inversePrimary, 0xFFECECEE);
  EXPECT_RENK(acik.renkler.inverseOnSurface, 0xFFECECEE);
  EXPECT_RENK(acik.renkler.inverseSurface, 0xFF17171B);

  EXPECT_RENK(koyu.renkler.primary, 0xFFFFFFFF);
  EXPECT_RENK(koyu.renkler.onPrimary, 0xFF000000);
  EXPECT_RENK(koyu.renkler.secondary, 0xFFFFFFFF);
  EXPECT_RENK(koyu.renkler.tertiary, 0xFFFFFFFF);
  EXPECT_RENK(koyu.renkler.onTertiaryContainer, 0xFFECECEE);
  EXPECT_RENK(koyu.renkler.secondaryContainer, 0xFF202026);
  EXPECT_RENK(koyu.renkler.inversePrimary, 0xFF1A1A1E);
  EXPECT_RENK(koyu.renkler.inverseSurface, 0xFFFFFFFF);
}

// A coloured seed: primary and secondary are the seed (light) or its readable form
// (dark); the roles of the black-and-white style stay those of the tonal-spot scheme.
TEST(SakinYuzey, RenkliTohumRolleri) {
  const QColor kirmizi = c(0xFFE53935);
  const Tema acik = SakinYuzey::acik(kirmizi);
  const Tema koyu = SakinYuzey::koyu(kirmizi);
  const RenkSemasi ham = RenkSemasi::tonalSpot(kirmizi, Parlaklik::acik);

  EXPECT_RENK(acik.renkler.primary, 0xFFE53935);
  EXPECT_RENK(acik.renkler.secondary, 0xFFE53935);
  EXPECT_RENK(acik.renkler.onPrimary, 0xFFFFFFFF);
  // 0xE53935 at 0.16 over white, channel by channel.
  EXPECT_RENK(acik.renkler.primaryContainer, 0xFFFBDFDF);
  EXPECT_RENK(acik.renkler.onPrimaryContainer, 0xFF1A1A1E);
  EXPECT_RENK(acik.renkler.onSurface, 0xFF1A1A1E);
  EXPECT_EQ(acik.renkler.tertiary, ham.tertiary);
  EXPECT_EQ(acik.renkler.secondaryContainer, ham.secondaryContainer);
  EXPECT_EQ(acik.renkler.inverseSurface, ham.inverseSurface);
  EXPECT_EQ(acik.renkler.error, ham.error);

  const QColor okunur = SakinYuzey::koyuIcinOkunur(kirmizi);
  EXPECT_EQ(koyu.renkler.primary, okunur);
  EXPECT_EQ(koyu.renkler.onPrimary, SakinYuzey::kontrastYazi(okunur));
  EXPECT_RENK(koyu.renkler.onSurface, 0xFFECECEE);
  EXPECT_EQ(koyu.renkler.primaryContainer, renk::ustune(okunur, 0.3, c(0xFF17171B)));
  EXPECT_EQ(koyu.renkler.tertiary, RenkSemasi::tonalSpot(okunur, Parlaklik::koyu).tertiary);
}

// The surface roles come from the record and the fixed highest container colours.
TEST(SakinYuzey, YuzeyRolleriKayittan) {
  for (bool koyuMu : {false, true}) {
    const Tema t = koyuMu ? SakinYuzey::koyu(c(0xFF1E88E5), true) : SakinYuzey::acik(c(0xFF1E88E5), true);
    ASSERT_TRUE(t.sade.has_value());
    const SadeTema &r = *t.sade;
    EXPECT_EQ(r.koyu, koyuMu);
    EXPECT_TRUE(r.baslikUstte);
    EXPECT_EQ(t.renkler.surface, r.yuzey);
    EXPECT_EQ(t.renkler.surfaceContainer, r.yuzey);
    EXPECT_EQ(t.renkler.surfaceContainerHigh, r.yuzey);
    EXPECT_EQ(t.renkler.surfaceContainerLowest, r.zemin);
    EXPECT_EQ(t.renkler.surfaceContainerLow, r.zemin);
    EXPECT_EQ(t.renkler.outlineVariant, r.kenarRengi);
    EXPECT_RENK(t.renkler.surfaceContainerHighest, koyuMu ? 0xFF2A2A32 : 0xFFE9E9EC);
    EXPECT_RENK(r.zemin, koyuMu ? 0xFF121419 : 0xFFFFFFFF);
    EXPECT_RENK(r.yuzey, koyuMu ? 0xFF1A1D24 : 0xFFFFFFFF);
    EXPECT_EQ(t.metinler.titleLarge.renk, t.renkler.onSurface);
    EXPECT_EQ(t.metinler.bodySmall.golgeler, r.metinGolgeleri);
    EXPECT_DOUBLE_EQ(t.metinler.titleMedium.boyut, 15.5);
    EXPECT_DOUBLE_EQ(t.metinler.bodySmall.satirYuksekligi, 1.2);
  }
}

// A half-transparent black is not the black-and-white style.
TEST(SakinYuzey, YariSaydamSiyahGenelYoldan) {
  const Tema t = SakinYuzey::acik(c(0x80000000));
  EXPECT_RENK(t.renkler.primary, 0x80000000);
  EXPECT_NE(hex(t.renkler.secondaryContainer), hex(c(0xFFF1F1F3)));
  EXPECT_NE(hex(t.renkler.tertiary), hex(c(0x80000000)));
}

TEST(SakinYuzey, SadeTemaAlanlari) {
  const QColor kirmizi = c(0xFFE53935);
  const SadeTema acik = SadeTema::olustur(kirmizi, Parlaklik::acik);
  EXPECT_RENK(acik.seciliYuzey, 0xFFFDF1F1); // 0.07 over white
  EXPECT_EQ(acik.icGolgeRengi, acik.golgeRengi);
  EXPECT_EQ(acik.golgeRengi, renk::karistir(c(0xFF142030), kirmizi, 0.28));
  EXPECT_EQ(acik.disGolge(), (KutuGolgesi{renk::opaklikla(acik.golgeRengi, 0.16), QPointF(0, 2), 6, 0}));
  ASSERT_EQ(acik.metinGolgeleri.size(), 2);
  EXPECT_EQ(acik.metinGolgeleri[0], (MetinGolgesi{c(0xFFFFFFFF), QPointF(0, 1), 0}));

  const SadeTema koyu = SadeTema::olustur(kirmizi, Parlaklik::koyu);
  EXPECT_RENK(koyu.icGolgeRengi, 0xFF000000);
  EXPECT_EQ(koyu.altIsik, renk::opaklikla(kirmizi, 0.22));
  EXPECT_EQ(koyu.disGolge(), (KutuGolgesi{renk::opaklikla(koyu.golgeRengi, 0.12), QPointF(0, 0), 8, 0}));
  EXPECT_EQ(koyu.metinGolgeleri[1], (MetinGolgesi{c(0xBF000000), QPointF(0, 2), 3}));

  // A theme without a record gets one from its primary colour and brightness.
  Tema yalin;
  yalin.parlaklik = Parlaklik::koyu;
  yalin.renkler.primary = kirmizi;
  EXPECT_FALSE(SadeTema::of(yalin).has_value());
  EXPECT_EQ(SadeTema::al(yalin), SadeTema::olustur(kirmizi, Parlaklik::koyu, false));
}

TEST(SakinYuzey, KontrastYazi) {
  struct Durum {
    QRgb renk, beklenen;
  };
  // The switch lies at relative luminance sqrt(0.15) − 0.05 ≈ 0.337: grey 0x9C (≈ 0.333)
  // still takes white, grey 0x9E (≈ 0.342) black.
  const Durum durumlar[] = {{0xFFFFFFFF, 0xFF000000}, {0xFF000000, 0xFFFFFFFF}, {0xFFE53935, 0xFFFFFFFF},
                            {0xFFF9A825, 0xFF000000}, {0xFF43A047, 0xFFFFFFFF}, {0xFF1A237E, 0xFFFFFFFF},
                            {0xFF9C9C9C, 0xFFFFFFFF}, {0xFF9E9E9E, 0xFF000000}};
  for (const auto &d : durumlar)
    EXPECT_RENK(SakinYuzey::kontrastYazi(c(d.renk)), d.beklenen) << hex(c(d.renk)).toStdString();
}

// Navy is lightened in steps of 0.02 until it reaches 4.5:1 on the dark card surface;
// a colour that reads already is returned as it is.
TEST(SakinYuzey, KoyuIcinOkunur) {
  const QColor kart = c(0xFF1A1D24);
  const QColor lacivert = c(0xFF1A237E);
  ASSERT_LT(renk::kontrastOrani(lacivert, kart), 4.5);
  const QColor sonuc = SakinYuzey::koyuIcinOkunur(lacivert);
  EXPECT_GE(renk::kontrastOrani(sonuc, kart), 4.5);
  const renk::Hsl once = renk::hsl(lacivert), sonra = renk::hsl(sonuc);
  EXPECT_NEAR(sonra.h, once.h, 0.5);
  EXPECT_NEAR(sonra.s, once.s, 0.01);
  const double adim = (sonra.l - once.l) / 0.02;
  EXPECT_NEAR(adim, std::round(adim), 0.02);
  EXPECT_GE(adim, 1);
  // One step less does not read yet.
  EXPECT_LT(renk::kontrastOrani(renk::hsldan({once.h, once.s, sonra.l - 0.02, 1}), kart), 4.5);

  EXPECT_EQ(SakinYuzey::koyuIcinOkunur(c(0xFFF9A825)), c(0xFFF9A825));
  // Black turns into the first grey that reads, half-transparent colours keep alpha.
  const QColor gri = SakinYuzey::koyuIcinOkunur(c(0xFF000000));
  EXPECT_NEAR(renk::hsl(gri).l, 0.52, 0.003);
  EXPECT_GE(renk::kontrastOrani(gri, kart), 4.5);
  EXPECT_EQ(SakinYuzey::koyuIcinOkunur(c(0x801A237E)).alpha(), 0x80);
  // The light theme uses navy unchanged.
  EXPECT_EQ(SakinYuzey::acik(lacivert).renkler.primary, lacivert);
  EXPECT_EQ(SakinYuzey::koyu(lacivert).renkler.primary, sonuc);
}

TEST(SakinYuzey, NeonGolgeYukseklikSinirlari) {
  const Tema acik = SakinYuzey::acik(c(0xFF1E88E5));
  const Tema koyu = SakinYuzey::koyu(c(0xFF1E88E5));
  EXPECT_EQ(SakinYuzey::neonGolge(acik, 10), SakinYuzey::neonGolge(acik, 4));
  EXPECT_EQ(SakinYuzey::neonGolge(koyu, 0.5, true), SakinYuzey::neonGolge(koyu, 0.3));
  EXPECT_EQ(SakinYuzey::neonGolge(acik, 2, true), SakinYuzey::neonGolge(acik, 1));

  const auto a = SakinYuzey::neonGolge(acik, 4);
  ASSERT_EQ(a.size(), 1);
  EXPECT_EQ(a[0].kayma, QPointF(0, 5));
  EXPECT_DOUBLE_EQ(a[0].bulaniklik, 16);
  EXPECT_DOUBLE_EQ(a[0].yayilma, 0);
  EXPECT_NEAR(a[0].renk.alphaF(), 0.28, 0.002);
  EXPECT_EQ(a[0].renk.rgb(), acik.sade->golgeRengi.rgb());

  const auto k = SakinYuzey::neonGolge(koyu);
  ASSERT_EQ(k.size(), 1);
  EXPECT_EQ(k[0].kayma, QPointF(0, 0));
  EXPECT_DOUBLE_EQ(k[0].bulaniklik, 10);
  EXPECT_DOUBLE_EQ(k[0].yayilma, 0.5);
  EXPECT_NEAR(k[0].renk.alphaF(), 0.11, 0.002);
}

TEST(SakinYuzey, KenarVeGradyan) {
  const Tema acik = SakinYuzey::acik(c(0xFF1E88E5));
  const Tema koyu = SakinYuzey::koyu(c(0xFF1E88E5));
  EXPECT_FALSE(SakinYuzey::kenar(acik).var);
  const KenarCizgisi k = SakinYuzey::kenar(koyu);
  EXPECT_TRUE(k.var);
  EXPECT_DOUBLE_EQ(k.kalinlik, 1);
  EXPECT_EQ(k.renk.rgb(), koyu.renkler.primary.rgb());
  EXPECT_NEAR(k.renk.alphaF(), 0.35, 0.002);

  // Black in light: lightness 0 is brought up to 0.34, grey stays grey, the second stop
  // is 0.24 darker.
  const QLinearGradient g = SakinYuzey::gradyan(SakinYuzey::acik(c(0xFF000000)));
  ASSERT_EQ(g.stops().size(), 2);
  const renk::Hsl ust = renk::hsl(g.stops()[0].second), alt = renk::hsl(g.stops()[1].second);
  EXPECT_NEAR(ust.l, 0.34, 0.003);
  EXPECT_NEAR(ust.s, 0.0, 0.001);
  EXPECT_NEAR(alt.l, 0.10, 0.003);
  EXPECT_EQ(g.start(), QPointF(0.5, 0));
  EXPECT_EQ(g.finalStop(), QPointF(0.5, 1));
}

TEST(SakinYuzey, ParlaklikRengiBandi) {
  struct Durum {
    renk::Hsl girdi;
    Parlaklik p;
    double l, s;
  };
  const Durum durumlar[] = {
      {{200, 0.5, 0.1, 1}, Parlaklik::koyu, 0.42, 0.475}, {{200, 0.5, 0.9, 1}, Parlaklik::acik, 0.62, 0.475},
      {{200, 1.0, 0.5, 1}, Parlaklik::acik, 0.5, 0.92},   {{200, 0.1, 0.5, 1}, Parlaklik::koyu, 0.5, 0.25},
      {{200, 0.015, 0.5, 1}, Parlaklik::koyu, 0.5, 0.0},
  };
  for (const auto &d : durumlar) {
    const renk::Hsl h = renk::hsl(SakinYuzey::parlaklikRengi(renk::hsldan(d.girdi), d.p));
    EXPECT_NEAR(h.l, d.l, 0.003);
    EXPECT_NEAR(h.s, d.s, 0.01);
  }
}

TEST(KategoriTonu, AcikligiKaydirirVeSinirlar) {
  struct Durum {
    const char *kategori;
    double l, beklenen;
  };
  const Durum durumlar[] = {{"tumu", 0.5, 0.36},    {"resim", 0.5, 0.62}, {"video", 0.5, 0.46},
                            {"dokuman", 0.5, 0.56}, {"ses", 0.5, 0.41},   {"baska", 0.5, 0.5},
                            {"resim", 0.9, 0.86},   {"tumu", 0.2, 0.16},  {"baska", 0.95, 0.86}};
  for (const auto &d : durumlar) {
    const QColor girdi = renk::hsldan({120, 0.6, d.l, 0.5});
    const renk::Hsl h = renk::hsl(kategoriTonu(girdi, QString::fromLatin1(d.kategori)));
    SCOPED_TRACE(d.kategori);
    EXPECT_NEAR(h.l, d.beklenen, 0.003);
    EXPECT_NEAR(h.h, 120, 0.5);
    EXPECT_NEAR(h.s, 0.6, 0.01);
    EXPECT_NEAR(h.a, 0.5, 0.003);
  }
}

TEST(TemaRenkPaleti, EnYakinIndeks) {
  const auto &palet = temaRenkPaleti();
  ASSERT_EQ(palet.size(), 12);
  EXPECT_EQ(palet[2].ad, QStringLiteral("KaVilo Kırmızı"));
  for (int i = 0; i < palet.size(); ++i)
    EXPECT_EQ(temaRenkPalettenEnYakinIndeks(palet[i].renk), i);
  struct Durum {
    QRgb renk;
    int beklenen;
  };
  const Durum durumlar[] = {
      {0x80000000, 0}, // alpha ignored
      {0xFFE63A36, 1}, // one off each channel
      {0xFF0D47A1, 8}, // a dark blue outside the palette
      {0xFFFFFFFF, 4}, // white: amber is the nearest
      {0xFF0024E7, 7}, // as near to blue as to navy: the lower index wins
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(temaRenkPalettenEnYakinIndeks(c(d.renk)), d.beklenen) << hex(c(d.renk)).toStdString();
}

// The theme's text draws a flag and a pictograph in colour (the colour emoji font is
// among its families; the system's own fallback reaches a monochrome symbol font first).
TEST(SakinYuzey, EmojiRenkliCizilir) {
  const Tema t = SakinYuzey::acik(c(0xFF3D5AFE));
  QImage resim(160, 48, QImage::Format_ARGB32);
  resim.fill(Qt::white);
  QPainter p(&resim);
  QFont f = t.metinler.bodyMedium.font();
  f.setPixelSize(28);
  p.setFont(f);
  p.drawText(4, 36, QString::fromUtf8("🇹🇷 😀"));
  p.end();
  int renkli = 0;
  for (int y = 0; y < resim.height(); ++y)
    for (int x = 0; x < resim.width(); ++x) {
      const QColor r = resim.pixelColor(x, y);
      if (std::abs(r.red() - r.green()) > 40 || std::abs(r.red() - r.blue()) > 40)
        ++renkli;
    }
  EXPECT_GT(renkli, 100);
  // Digits and letters still come from a text font: the emoji font has digits too.
  EXPECT_NE(QFontInfo(f).family(), QStringLiteral("Noto Color Emoji"));
  QFont duz = f;
  duz.setFamilies(SakinYuzey::yaziAileleri().mid(0, SakinYuzey::yaziAileleri().size() - 1));
  EXPECT_EQ(QFontInfo(f).family(), QFontInfo(duz).family());
}
