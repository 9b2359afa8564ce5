/*
 * Builds a complete Tema from one seed colour, makes it current, and paints the shadows and
 * borders that go with it. SakinYuzey::olustur prepares the seed, derives the SadeTema record from
 * it, lays those colours over the tonal scheme and hands the record's shadows to the text styles.
 * uygula stores a theme in one process-wide object, which gecerli hands out. The shading helpers
 * work from the theme they are given, through its record or its primary colour.
 */
#include "tema/sakin_yuzey.h"

#include "tema/golge_maskesi.h"
#include "tema/renk_islemleri.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {

// Shared by the dark card surface and by koyuIcinOkunur, which measures contrast against it, so
// the two must stay one value.
constexpr QRgb kKoyuKartYuzeyi = 0xFF1A1D24;

// fromRgba keeps the alpha byte, which fromRgb would drop; colours such as 0x0DFFFFFF depend on
// it.
QColor argb(QRgb v) { return QColor::fromRgba(v); }

MetinStili stil(qreal boyut, int kalinlik, qreal harf, qreal satir, const QColor &renk,
                const QList<MetinGolgesi> &golgeler) {
  return MetinStili{boyut, kalinlik, harf, satir, renk, golgeler};
}

MetinTemasi metinTemasi(const QColor &renk, const QList<MetinGolgesi> &golgeler) {
  MetinTemasi m;
  m.headlineSmall = stil(22, 700, 0.2, 1.28, renk, golgeler);
  m.titleLarge = stil(19, 700, 0.2, 1.28, renk, golgeler);
  m.titleMedium = stil(15.5, 600, 0.1, 1.28, renk, golgeler);
  m.titleSmall = stil(13.5, 600, 0.1, 1.28, renk, golgeler);
  m.bodyLarge = stil(15, 400, 0, 1.28, renk, golgeler);
  m.bodyMedium = stil(13.5, 400, 0, 1.28, renk, golgeler);
  m.bodySmall = stil(11.5, 400, 0, 1.2, renk, golgeler);
  m.labelLarge = stil(13, 600, 0.3, 1.28, renk, golgeler);
  m.labelMedium = stil(11.5, 600, 0.2, 1.28, renk, golgeler);
  m.labelSmall = stil(10.5, 600, 0.2, 1.28, renk, golgeler);
  return m;
}

// Built on first use, so a reader that comes before any uygula still finds a theme. Opaque black
// selects the black-and-white style in olustur.
Tema &gecerliTema() {
  static Tema t = SakinYuzey::acik(QColor::fromRgba(0xFF000000));
  return t;
}

} // namespace

// ---- SadeTema ----

KutuGolgesi SadeTema::disGolge() const {
  if (koyu)
    return KutuGolgesi{renk::opaklikla(golgeRengi, 0.12), QPointF(0, 0), 8, 0};
  return KutuGolgesi{renk::opaklikla(golgeRengi, 0.16), QPointF(0, 2), 6, 0};
}

// Expects s to be readable for the brightness already, as SakinYuzey::olustur prepares it; its
// contrast is not checked here.
SadeTema SadeTema::olustur(const QColor &s, Parlaklik parlaklik, bool baslikUstte) {
  SadeTema r;
  r.baslikUstte = baslikUstte;
  if (parlaklik == Parlaklik::koyu) {
    r.koyu = true;
    r.zemin = argb(0xFF121419);
    r.yuzey = argb(kKoyuKartYuzeyi);
    // The ground is itself translucent, so the border is too: its alpha is 0.3 + 0.051 × 0.7,
    // about 0.34.
    r.kenarRengi = renk::ustune(s, 0.3, argb(0x0DFFFFFF));
    // A light colour, 70% white and 30% seed: disGolge and neonGolge draw it without an offset in
    // the dark theme, as a glow.
    r.golgeRengi = renk::karistir(argb(0xFFFFFFFF), s, 0.3);
    r.icGolgeRengi = argb(0xFF000000);
    r.altIsik = renk::opaklikla(s, 0.22);
    r.seciliYuzey = renk::ustune(s, 0.16, argb(kKoyuKartYuzeyi));
    r.metinGolgeleri = {MetinGolgesi{argb(0x0DFFFFFF), QPointF(0, -1), 0},
                        MetinGolgesi{argb(0xBF000000), QPointF(0, 2), 3}};
  } else {
    r.koyu = false;
    r.zemin = argb(0xFFFFFFFF);
    r.yuzey = argb(0xFFFFFFFF);
    r.kenarRengi = renk::ustune(s, 0.12, argb(0x17141C2D));
    r.golgeRengi = renk::karistir(argb(0xFF142030), s, 0.28);
    r.icGolgeRengi = r.golgeRengi;
    r.altIsik = argb(0xFFFFFFFF);
    r.seciliYuzey = renk::ustune(s, 0.07, argb(0xFFFFFFFF));
    r.metinGolgeleri = {MetinGolgesi{argb(0xFFFFFFFF), QPointF(0, 1), 0},
                        MetinGolgesi{renk::opaklikla(r.golgeRengi, 0.3), QPointF(0, 2), 3}};
  }
  return r;
}

std::optional<SadeTema> SadeTema::of(const Tema &tema) { return tema.sade; }

SadeTema SadeTema::al(const Tema &tema) {
  if (tema.sade)
    return *tema.sade;
  return olustur(tema.renkler.primary, tema.parlaklik, false);
}

// ---- MetinStili ----

QFont MetinStili::font() const {
  // Carries only families, size, weight and letter spacing. Colour, shadows and line height stay
  // in the style, and painting code has to apply them itself.
  QFont f;
  f.setFamilies(SakinYuzey::yaziAileleri());
  // Sizes are logical pixels; a point is 4/3 of a logical pixel at Qt's 96 dpi.
  f.setPointSizeF(boyut * 0.75);
  f.setWeight(static_cast<QFont::Weight>(std::clamp(kalinlik, 100, 900)));
  f.setLetterSpacing(QFont::AbsoluteSpacing, harfAraligi);
  return f;
}

// ---- SakinYuzey ----

const QStringList &SakinYuzey::yaziAileleri() {
  // The colour emoji font last: without it the system's fallback draws flags and
  // pictographs from whichever font it finds first (here a monochrome symbol font).
  // The family the list above resolves to goes before it, so that on a machine with
  // none of them the emoji font, which has digits too, never becomes the text's font.
  static const QStringList aileler = [] {
    QStringList a{QStringLiteral("Segoe UI"),       QStringLiteral("Roboto"),
                  QStringLiteral("SF Pro Text"),    QStringLiteral(".SF UI Text"),
                  QStringLiteral("Helvetica Neue"), QStringLiteral("Arial")};
    // Font lookup needs a QGuiApplication. The list is made only once, so a first call before the
    // application exists fixes this short form for the whole process.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
      return a;
    QFont f;
    f.setFamilies(a);
    const QString gercek = QFontInfo(f).family();
    if (!gercek.isEmpty() && !a.contains(gercek))
      a << gercek;
    a << QStringLiteral("Noto Color Emoji");
    return a;
  }();
  return aileler;
}

Tema SakinYuzey::acik(const QColor &seed, bool baslikUstte) { return olustur(seed, Parlaklik::acik, baslikUstte); }
Tema SakinYuzey::koyu(const QColor &seed, bool baslikUstte) { return olustur(seed, Parlaklik::koyu, baslikUstte); }

Tema SakinYuzey::olustur(const QColor &seed, Parlaklik parlaklik, bool baslikUstte) {
  const bool koyu = parlaklik == Parlaklik::koyu;
  // Only exactly opaque black selects the black-and-white style; 0xFF010101 counts as a coloured
  // seed.
  const bool sadeStil = seed.rgba() == 0xFF000000u;
  // The accent as it will be shown: black turns white in the dark theme, and other seeds are
  // lightened there if needed. The record and the scheme below derive from s, not from seed.
  QColor s;
  if (sadeStil)
    s = koyu ? argb(0xFFFFFFFF) : argb(0xFF000000);
  else
    s = koyu ? koyuIcinOkunur(seed) : seed;
  const QColor t = koyu ? argb(0xFFECECEE) : argb(0xFF1A1A1E);
  const SadeTema r = SadeTema::olustur(s, parlaklik, baslikUstte);
  const QColor k = kontrastYazi(s);

  // Supplies the roles that are not overwritten below, such as error and outline, so it has to
  // come before the assignments.
  RenkSemasi c = RenkSemasi::tonalSpot(s, parlaklik);
  c.primary = c.secondary = s;
  c.onPrimary = c.onSecondary = k;
  c.primaryContainer = koyu ? renk::ustune(s, 0.3, argb(0xFF17171B)) : renk::ustune(s, 0.16, argb(0xFFFFFFFF));
  c.onPrimaryContainer = c.onSurface = t;
  c.surface = c.surfaceContainer = c.surfaceContainerHigh = r.yuzey;
  c.surfaceContainerLowest = c.surfaceContainerLow = r.zemin;
  c.surfaceContainerHighest = koyu ? argb(0xFF2A2A32) : argb(0xFFE9E9EC);
  c.outlineVariant = r.kenarRengi;
  // The tonal palettes have fixed chromas, so even a black or white seed would give tinted
  // containers; here those roles become near-neutral greys.
  if (sadeStil) {
    c.secondaryContainer = c.tertiaryContainer = koyu ? argb(0xFF202026) : argb(0xFFF1F1F3);
    c.onSecondaryContainer = c.onTertiaryContainer = t;
    c.tertiary = s;
    c.onTertiary = k;
    c.inversePrimary = c.inverseOnSurface = koyu ? argb(0xFF1A1A1E) : argb(0xFFECECEE);
    c.inverseSurface = koyu ? argb(0xFFFFFFFF) : argb(0xFF17171B);
  }

  Tema tema;
  tema.parlaklik = parlaklik;
  tema.renkler = c;
  tema.metinler = metinTemasi(t, r.metinGolgeleri);
  tema.sade = r;
  return tema;
}

QColor SakinYuzey::kontrastYazi(const QColor &c) {
  const double l = renk::goreliParlaklik(c);
  // The bound lies at luminance √0.15 − 0.05, about 0.337. Black has the higher contrast from
  // about 0.179 on, so a mid tone such as 0.25 still gets white.
  return (l + 0.05) * (l + 0.05) <= 0.15 ? argb(0xFFFFFFFF) : argb(0xFF000000);
}

QColor SakinYuzey::koyuIcinOkunur(const QColor &c) {
  const QColor referans = argb(kKoyuKartYuzeyi);
  if (renk::kontrastOrani(c, referans) >= 4.5)
    return c;
  const renk::Hsl hsl = renk::hsl(c);
  double l = hsl.l;
  // Raises the lightness by 0.02 a step, keeping hue, saturation and alpha, until the contrast
  // reaches 4.5, which takes a luminance of about 0.23. Pure blue goes from 0.5 to 0.74. The stop
  // at 0.92 makes sure the loop ends.
  for (;;) {
    if (l >= 0.92)
      return renk::hsldan({hsl.h, hsl.s, l, hsl.a});
    l = std::clamp(l + 0.02, 0.0, 1.0);
    const QColor yeni = renk::hsldan({hsl.h, hsl.s, l, hsl.a});
    if (renk::kontrastOrani(yeni, referans) >= 4.5)
      return yeni;
  }
}

QColor SakinYuzey::parlaklikRengi(const QColor &c, Parlaklik parlaklik) {
  renk::Hsl hsl = renk::hsl(c);
  const bool koyu = parlaklik == Parlaklik::koyu;
  hsl.l = std::clamp(hsl.l, koyu ? 0.42 : 0.34, koyu ? 0.72 : 0.62);
  // Near-greys go to exactly 0, because the floor of 0.25 would tint them, and pure greys would
  // turn red since their hue is 0. Other colours are lifted to the floor, so 0.1 becomes 0.25.
  hsl.s = hsl.s <= 0.02 ? 0.0 : std::clamp(hsl.s * 0.95, 0.25, 0.92);
  return renk::hsldan(hsl);
}

QList<KutuGolgesi> SakinYuzey::neonGolge(const Tema &tema, qreal yukseklik, bool basili) {
  const SadeTema r = SadeTema::al(tema);
  // The clamp follows the halving, so a pressed element never drops below 0.3. In the light theme
  // height 1 gives opacity 0.16, offset 2 and blur 7; pressed, t is 0.5 and they are 0.14, 1.5 and
  // 5.5.
  const double t = std::clamp(basili ? yukseklik * 0.5 : yukseklik, 0.3, 4.0);
  if (r.koyu)
    return {KutuGolgesi{renk::opaklikla(r.golgeRengi, 0.08 + 0.03 * t), QPointF(0, 0), 6 + 4 * t, 0.5}};
  return {KutuGolgesi{renk::opaklikla(r.golgeRengi, 0.12 + 0.04 * t), QPointF(0, t + 1), 4 + 3 * t, 0}};
}

KenarCizgisi SakinYuzey::kenar(const Tema &tema) {
  if (!tema.koyu())
    return KenarCizgisi::yok();
  return KenarCizgisi{renk::opaklikla(tema.renkler.primary, 0.35), 1, true};
}

QLinearGradient SakinYuzey::gradyan(const Tema &tema) {
  const QColor p = parlaklikRengi(tema.renkler.primary, tema.parlaklik);
  renk::Hsl ikinci = renk::hsl(p);
  ikinci.s = ikinci.s <= 0.02 ? 0.0 : std::clamp(ikinci.s + 0.05, 0.0, 1.0);
  // The lower end is 0.24 darker: a black primary in the light theme starts at lightness 0.34 and
  // ends at 0.10.
  ikinci.l = std::clamp(ikinci.l - 0.24, 0.04, 1.0);
  QLinearGradient g(QPointF(0.5, 0), QPointF(0.5, 1));
  g.setCoordinateMode(QGradient::ObjectBoundingMode);
  g.setColorAt(0, p);
  g.setColorAt(1, renk::hsldan(ikinci));
  return g;
}

void SakinYuzey::uygula(const Tema &tema) {
  // Stored before the setters run, because they send change events to widgets, whose handlers may
  // read gecerli. Without a QApplication this is the only effect.
  gecerliTema() = tema;
  if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
    app->setPalette(palet(tema));
    app->setFont(tema.metinler.bodyMedium.font());
    app->setStyleSheet(stilSayfasi(tema));
  }
}

// The reference stays valid, but the next uygula changes what it refers to; copy what has to
// outlast that.
const Tema &SakinYuzey::gecerli() { return gecerliTema(); }

// Draws each shadow as an alpha mask in device pixels, blurs it, colours it and places it on p.
// The area of the box is not cut out, so the box has to be painted afterwards. Later entries of
// the list lie over earlier ones.
void SakinYuzey::kutuGolgesiCiz(QPainter &p, const QRectF &kutu, qreal yaricap, const QList<KutuGolgesi> &golgeler) {
  const qreal oran = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  for (const KutuGolgesi &g : golgeler) {
    if (g.renk.alpha() == 0)
      continue;
    const QRectF sekil = kutu.translated(g.kayma).adjusted(-g.yayilma, -g.yayilma, g.yayilma, g.yayilma);
    const qreal r = std::max<qreal>(0, yaricap + g.yayilma);
    // The blur radius maps onto a Gaussian the way common UI toolkits do it.
    const double sigma = g.bulaniklik > 0 ? g.bulaniklik * 0.57735 + 0.5 : 0.0;
    // Room for three sigmas on each side, so the blur is not cut off visibly. Blur 8 at ratio 1
    // gives sigma 5.12, then 16 + 1 = 17 pixels.
    const int pay = static_cast<int>(std::ceil(3.0 * sigma * oran)) + 1;
    const QSize boyut(static_cast<int>(std::ceil(sekil.width() * oran)) + 2 * pay,
                      static_cast<int>(std::ceil(sekil.height() * oran)) + 2 * pay);
    if (boyut.isEmpty())
      continue;
    QImage maske(boyut, QImage::Format_Alpha8);
    maske.fill(0);
    {
      // The inner scope ends this painter before the mask is read or replaced.
      QPainter mp(&maske);
      mp.setRenderHint(QPainter::Antialiasing);
      mp.setPen(Qt::NoPen);
      mp.setBrush(Qt::white);
      mp.drawRoundedRect(QRectF(pay, pay, sekil.width() * oran, sekil.height() * oran), r * oran, r * oran);
    }
    // The straight sides are blurred once and widened (golge_maskesi).
    if (sigma > 0)
      maske = golge::dilimliBulaniklastir(maske, sigma * oran);
    QImage boyali(boyut, QImage::Format_ARGB32_Premultiplied);
    boyali.fill(g.renk);
    {
      QPainter bp(&boyali);
      // DestinationIn keeps the colour already filled in and scales its alpha by the mask's.
      bp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      bp.drawImage(0, 0, maske);
    }
    // With the ratio set the image is drawn at its logical size, which is why the margin is taken
    // off as pay / oran.
    boyali.setDevicePixelRatio(oran);
    p.drawImage(QPointF(sekil.left() - pay / oran, sekil.top() - pay / oran), boyali);
  }
}

void SakinYuzey::kenarCiz(QPainter &p, const QRectF &kutu, qreal yaricap, const KenarCizgisi &kenar) {
  if (!kenar.var || kenar.kalinlik <= 0)
    return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kenar.renk, kenar.kalinlik));
  p.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path moves in by half the width to keep the stroke inside
  // kutu: width 1 insets by 0.5, and radius 12 becomes 11.5.
  const qreal y = kenar.kalinlik / 2;
  p.drawRoundedRect(kutu.adjusted(y, y, -y, -y), std::max<qreal>(0, yaricap - y), std::max<qreal>(0, yaricap - y));
  p.restore();
}

QColor kategoriTonu(const QColor &c, const QString &kategori) {
  double fark = 0;
  if (kategori == QLatin1String("tumu"))
    fark = -0.14;
  else if (kategori == QLatin1String("resim"))
    fark = 0.12;
  else if (kategori == QLatin1String("video"))
    fark = -0.04;
  else if (kategori == QLatin1String("dokuman"))
    fark = 0.06;
  else if (kategori == QLatin1String("ses"))
    fark = -0.09;
  // An unlisted category has a shift of 0 but still passes the clamp, so a lightness of 0.95 comes
  // back as 0.86.
  renk::Hsl hsl = renk::hsl(c);
  hsl.l = std::clamp(hsl.l + fark, 0.16, 0.86);
  return renk::hsldan(hsl);
}

} // namespace kavilo
