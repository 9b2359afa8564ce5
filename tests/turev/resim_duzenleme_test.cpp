// The photo editor core without its screen: the colour tables and the blur on real pixels,
// the crop frame's hit radii and drags, the painter's arrow and handles, the text box's one
// layout, the undo order, quarter turns, switching inside a set, and the video edit
// recipe as whole strings.

#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "turev/duzenleme/foto_ayar.h"
#include "turev/duzenleme/medya_duzenle_metadata.h"
#include "turev/duzenleme/metin_kutusu.h"
#include "turev/duzenleme/renk_matrisi.h"
#include "turev/duzenleme/resim_cizim_painter.h"
#include "turev/duzenleme/resim_duzenle_oturumu.h"
#include "veri/kolaj_filtreleri.h"

#include "destek/test_ortami.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// A 1 × 1 picture goes through matrisUygula, so the expected values below include its rounding and
// clamping. The RGB32 format carries no alpha, so only colour is tested here.
QRgb tekPiksel(QRgb renk, const RenkMatrisi &m) {
  QImage r(1, 1, QImage::Format_RGB32);
  r.setPixel(0, 0, renk);
  return gorsel_boya::matrisUygula(r, m).pixel(0, 0);
}

std::tuple<int, int, int> rgb(QRgb p) { return {qRed(p), qGreen(p), qBlue(p)}; }

// The member pointer picks one setting and the others keep their defaults, so each expectation
// below shows the effect of a single adjustment.
RenkMatrisi ayarMatrisi(double RenkAyari::*alan, double deger) {
  RenkAyari a;
  a.*alan = deger;
  return a.matris();
}

} // namespace

TEST(RenkMatrisi, AyarlarVeTablolarinDegerleri) {
  const QRgb gri = qRgb(128, 128, 128);
  // Full warmth moves red up by 28 and blue down by 28 and leaves green alone: 128 becomes 156,
  // 128, 100.
  EXPECT_EQ(rgb(tekPiksel(gri, ayarMatrisi(&RenkAyari::sicaklik, 1))), std::tuple(156, 128, 100));
  EXPECT_EQ(rgb(tekPiksel(gri, ayarMatrisi(&RenkAyari::parlaklik, 1))), std::tuple(228, 228, 228));
  // Contrast at -1 takes the input out of the result: whatever the colour, even black, all three
  // channels land on 128.
  for (QRgb renk : {gri, qRgb(255, 0, 0), qRgb(3, 250, 77), qRgb(0, 0, 0)})
    EXPECT_EQ(rgb(tekPiksel(renk, ayarMatrisi(&RenkAyari::kontrast, -1))), std::tuple(128, 128, 128));
  // Without saturation each channel becomes the luma. Pure red weighs about 0.21, and 0.21 × 255
  // gives 54.
  EXPECT_EQ(rgb(tekPiksel(qRgb(255, 0, 0), ayarMatrisi(&RenkAyari::doygunluk, -1))), std::tuple(54, 54, 54));
  // clamped, never wrapped
  EXPECT_EQ(rgb(tekPiksel(qRgb(250, 10, 128), ayarMatrisi(&RenkAyari::parlaklik, 1))), std::tuple(255, 110, 228));

  const auto &filtreler = kKolajFiltreleri();
  const auto &efektler = kKolajEfektleri();
  // The sizes are asserted first because the lines below index up to 29 and 9 directly and would
  // read past the end of a shorter table.
  ASSERT_EQ(filtreler.size(), 30);
  ASSERT_EQ(efektler.size(), 10);
  EXPECT_EQ(filtreler.first().ad, u"Original");
  EXPECT_FALSE(filtreler.first().matris);
  EXPECT_EQ(filtreler.last().ad, u"X-Pro II");
  EXPECT_EQ(rgb(tekPiksel(gri, *filtreler[1].matris)), std::tuple(128, 128, 178));
  EXPECT_EQ(rgb(tekPiksel(gri, *filtreler[2].matris)), std::tuple(178, 128, 128));
  EXPECT_EQ(rgb(tekPiksel(qRgb(255, 0, 0), *filtreler[15].matris)), std::tuple(54, 54, 54));

  const RenkMatrisi negatif = *efektler[8].matris;
  EXPECT_EQ(efektler[8].ad, u"negatif");
  // A negative undoes itself, so composing it with itself must give the identity in all 20
  // entries. A composition that failed to carry the first step's offsets through the second could
  // not give that.
  const RenkMatrisi ikiKez = kolajMatrisBirlestir(negatif, negatif);
  for (size_t i = 0; i < 20; ++i)
    EXPECT_DOUBLE_EQ(ikiKez[i], kBirimMatris[i]) << i;

  FotoAyar ashby;
  ashby.filtre = 5;
  EXPECT_EQ(filtreler[5].ad, u"Ashby");
  // With only a filter chosen, the table's matrix must reach the paint unchanged, and the default
  // effect must add no blur.
  EXPECT_EQ(ashby.boya(1000).matris, filtreler[5].matris);
  EXPECT_EQ(ashby.boya(1000).sigma, 0);

  // out-of-range indices are clamped where used
  FotoAyar disari;
  disari.filtre = 99;
  disari.efekt = -1;
  FotoAyar sinirda;
  sinirda.filtre = 29;
  sinirda.efekt = 0;
  // 99 must act as 29, the last of 30 filters, and -1 as 0. The resulting paints are compared, not
  // the stored indices, so the fields may keep their odd values.
  EXPECT_EQ(disari.boya(100), sinirda.boya(100));

  GorunumDurumu g;
  EXPECT_TRUE(g.etkisiz());
  // A neutral look yields an empty optional, not an identity matrix, so callers must test the
  // result before using it.
  EXPECT_FALSE(g.boya(100));
  g.renk.sicaklik = 0.5;
  ASSERT_TRUE(g.boya(100));
  // Half the warmth gives half the shift, 14 instead of 28: 128 + 14 = 142 and 128 - 14 = 114.
  EXPECT_EQ(rgb(tekPiksel(gri, *g.boya(100)->matris)), std::tuple(142, 128, 114));
}

TEST(RenkMatrisi, BulaniklikSigmasiVarynsVeKenarlar) {
  FotoAyar bulanik;
  bulanik.efekt = 9;
  EXPECT_EQ(kKolajEfektleri()[9].ad, u"bulanik");
  EXPECT_DOUBLE_EQ(bulanik.boya(1000).sigma, 4);
  // Sigma is proportional to the argument, at 0.004 per unit: 1000 gives 4 and 2480 gives 9.92.
  EXPECT_DOUBLE_EQ(bulanik.boya(2480).sigma, 9.92);

  for (double sigma : {4.0, 9.92, 16.0}) {
    SCOPED_TRACE(sigma);
    // an impulse in the middle of a dark row band: the spread of the result is the blur's
    const int n = 161;
    QImage r(n, 1, QImage::Format_RGB32);
    r.fill(qRgb(0, 0, 0));
    r.setPixel(n / 2, 0, qRgb(255, 255, 255));
    const QImage b = gorsel_boya::bulaniklastir(r, sigma);
    double toplam = 0, varyans = 0;
    for (int x = 0; x < n; ++x) {
      const double v = qRed(b.pixel(x, 0));
      toplam += v;
      // Distances are taken from the impulse, not from the result's own mean, so a blur that
      // shifted the picture would also raise this figure and fail.
      varyans += v * (x - n / 2) * (x - n / 2);
    }
    ASSERT_GT(toplam, 0);
    varyans /= toplam;
    // A Gaussian's variance is sigma squared. The margin of a tenth leaves room for 8-bit
    // rounding, which is coarse here: at sigma 16 the peak of the spread impulse is only about 6
    // of 255.
    EXPECT_NEAR(varyans, sigma * sigma, 0.1 * sigma * sigma);
  }

  // a flat picture stays flat up to its edges (no dark rim)
  QImage duz(64, 48, QImage::Format_RGB32);
  duz.fill(qRgb(200, 180, 160));
  // If pixels outside the picture counted as black, a corner would keep about a quarter of its
  // value, 200 falling to near 50.
  const QImage b = gorsel_boya::bulaniklastir(duz, 9.92);
  for (QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(0, 24), QPoint(32, 0)})
    EXPECT_EQ(rgb(b.pixel(p)), std::tuple(200, 180, 160)) << p.x() << "," << p.y();
  // the same for a picture with transparency
  QImage seffaf(40, 40, QImage::Format_ARGB32);
  seffaf.fill(qRgba(10, 200, 30, 128));
  const QImage bs = gorsel_boya::bulaniklastir(seffaf, 5);
  EXPECT_NEAR(qAlpha(bs.pixel(0, 0)), 128, 1);
  // The green margin is wider than the alpha one because at alpha 128 one step of a premultiplied
  // channel is about two steps of the plain colour.
  EXPECT_NEAR(qGreen(bs.pixel(0, 0)), 200, 2);
}

TEST(ResimCizimPainter, OkUcuVeTutamaklar) {
  // Start and end coincide, so the arrow has no direction. The head must still come out finite and
  // point right, its tip on the point and both barbs to the left of it.
  const auto u = ResimCizimPainter::okUcu(QPointF(50, 50), QPointF(50, 50));
  EXPECT_EQ(u[1], QPointF(50, 50));
  EXPECT_LT(u[0].x(), 50);
  EXPECT_LT(u[2].x(), 50);
  // The three values fit 8 divided by the zoom, held between 4 and 20: at 0.2 the quotient 40 is
  // cut to 20, and at 5 the quotient 1.6 is raised to 4.
  EXPECT_DOUBLE_EQ(ResimCizimPainter::tutamakYaricapi(0.2), 20);
  EXPECT_DOUBLE_EQ(ResimCizimPainter::tutamakYaricapi(5), 4);
  EXPECT_DOUBLE_EQ(ResimCizimPainter::tutamakYaricapi(1), 8);
}

// A box turned half a radian with two lines, drawn the saved picture's way, against a
// reference laid out as the screen lays out a box (a widget of the box's size whose text
// is centred, turned about its centre).
TEST(MetinKutusu, KaydedilenKutuEkrandakiyleAyni) {
  DraggedTextBox k = DraggedTextBox::yeni(QRectF(60, 80, 220, 110));
  k.content = QStringLiteral("Merhaba\ndünya");
  k.fontSize = 28;
  k.rotation = 0.5;
  k.metinRengi = 0xFFFFFF00;
  QImage kayit(400, 300, QImage::Format_RGB32);
  kayit.fill(Qt::black);
  {
    QPainter p(&kayit);
    metinKutusuCiz(p, k);
  }
  QImage ekran(400, 300, QImage::Format_RGB32);
  ekran.fill(Qt::black);
  {
    QPainter p(&ekran);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The order matters: go to the box's centre, turn there, then step back by half its size.
    // After that the text can be laid out in the box's own coordinates, from 0 to its width and
    // height.
    p.translate(k.x + k.width / 2, k.y + k.height / 2);
    // The box keeps its rotation in radians, while QPainter::rotate takes degrees.
    p.rotate(k.rotation * 180 / M_PI);
    p.translate(-k.width / 2, -k.height / 2);
    const MetinKutuStili s = MetinKutuYardimcisi::metinStili(k);
    p.setFont(s.font());
    p.setPen(QColor::fromRgba(s.renk));
    const QFontMetricsF olcu(s.font());
    const double yukseklik = 2 * s.satirYuksekligi;
    // The box has a padding of 8 on each side, hence the 16. The two lines together are centred in
    // the height that remains.
    const double ust = 8 + (k.height - 16 - yukseklik) / 2;
    const QStringList satirlar = k.content.split(u'\n');
    for (int i = 0; i < satirlar.size(); ++i) {
      const QRectF satir(8, ust + i * s.satirYuksekligi, k.width - 16, s.satirYuksekligi);
      p.drawText(satir, Qt::AlignCenter, satirlar[i]);
    }
  }
  int farkli = 0, dolu = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const QRgb a = kayit.pixel(x, y), b = ekran.pixel(x, y);
      // The text is yellow on black, so the red channel alone tells text from background.
      dolu += qRed(b) > 64;
      if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8)
        ++farkli;
    }
  EXPECT_GT(dolu, 300); // the reference holds text
  // Small differences in smoothed glyph edges are let through: at most 2 % of the 120,000 pixels,
  // under 2,400, may differ by more than 8 in a channel.
  EXPECT_LT(farkli, 400 * 300 * 2 / 100);

  // size to content: never below 80 × 36, grows for long text, never shrinks
  DraggedTextBox bos = DraggedTextBox::yeni(QRectF(0, 0, 10, 10));
  const QSizeF enAz = MetinKutuYardimcisi::icerikMinBoyut(bos, 200);
  EXPECT_EQ(enAz.width(), 80);
  EXPECT_GE(enAz.height(), 36);
  bos.content = QStringLiteral("bir iki üç dört beş altı yedi sekiz dokuz on");
  bos.width = 120;
  MetinKutuYardimcisi::icerigeGoreBuyut(bos);
  EXPECT_GE(bos.width, 120);
  // Ten words do not fit on one line of this box, so the growth has to show in the height, here
  // past twice the minimum.
  EXPECT_GT(bos.height, 36 * 2);
  const DraggedTextBox buyuk = bos;
  // A second call with the same content must change nothing, or a box would creep larger each time
  // it is fitted.
  MetinKutuYardimcisi::icerigeGoreBuyut(bos);
  EXPECT_EQ(bos.rect(), buyuk.rect());
  // A UUID without braces is 32 hex digits and 4 hyphens, 36 characters; with braces it would be
  // 38.
  EXPECT_EQ(k.id.size(), 36);
  EXPECT_FALSE(k.id.startsWith(u'{'));
}

namespace {

// An editing session over pictures written into a folder of the test; the cache folder
// (where work folders go) is the test's own.
class DuzenlemeOrtami : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(klasor_.isValid());
    eskiOnbellek_ = qgetenv("XDG_CACHE_HOME");
    // The variable holds for the whole process and must be set before a session opens, because the
    // work folder is created during opening. TearDown puts the old value back.
    qputenv("XDG_CACHE_HOME", (klasor_.path() + "/onbellek").toUtf8());
  }
  void TearDown() override {
    // The sessions are locals of the test bodies and already gone here, while klasor_ is destroyed
    // only after TearDown, so their pending removals still run on an existing folder.
    olaylariIsle(50); // the sessions' folder removals
    qputenv("XDG_CACHE_HOME", eskiOnbellek_);
  }

  QString resimYaz(const QString &ad, QSize boyut, QColor renk = QColor(40, 120, 200)) {
    QImage r(boyut, QImage::Format_RGB32);
    r.fill(renk);
    // The red block in the top-left quarter makes turns visible, which a flat picture would hide.
    // The painter is a temporary and ends with this statement, so the picture is free to be saved.
    QPainter(&r).fillRect(0, 0, std::max(1, boyut.width() / 4), std::max(1, boyut.height() / 4), Qt::red);
    const QString yol = klasor_.filePath(ad);
    EXPECT_TRUE(r.save(yol));
    return yol;
  }

  // Loading and the creation of the work folder are waited for separately, so callers may
  // dereference calismaKlasoru() afterwards. A failed load also ends the first wait, leaving the
  // picture null.
  std::unique_ptr<ResimDuzenleOturumu> ac(ResimDuzenleOturumu::Ayarlar a) {
    auto o = std::make_unique<ResimDuzenleOturumu>(std::move(a));
    o->ac();
    EXPECT_TRUE(bekleKadar([&] { return !o->resim().isNull() || o->acmaHatasi(); }));
    EXPECT_TRUE(bekleKadar([&] { return o->calismaKlasoru().has_value(); }));
    return o;
  }

  // One call adds one drawing, passing through the midpoint of a and b, and leaves the pen as the
  // current tool.
  static void ciz(ResimDuzenleOturumu &o, QPointF a, QPointF b) {
    o.aracDegistir(AracTip::kalem);
    o.cizimBaslat(a);
    o.cizimGuncelle((a + b) / 2);
    o.cizimGuncelle(b);
    o.cizimBitir();
  }

  QTemporaryDir klasor_;
  QByteArray eskiOnbellek_;
};

} // namespace

TEST_F(DuzenlemeOrtami, KirpmaTutamaklariVeSurukleme) {
  auto o = ac({resimYaz("a.png", {1000, 800}), {}, false});
  o->aracDegistir(AracTip::kirpma);
  ASSERT_TRUE(o->kirpmaModu());
  // The frame starts 64 pixels in from each side: 1000 - 64 = 936 and 800 - 64 = 736.
  ASSERT_EQ(o->kirpmaDikdortgeni(), QRectF(QPointF(64, 64), QPointF(936, 736)));
  const QPointF sol(64, 64);
  struct Satir {
    double zoom, kose, bant;
  };
  // The radii are in picture pixels and shrink as the zoom grows: 36 and 28 at zoom 1 become 72
  // and 56 at 0.5. At zoom 4 they would be 9 and 7, but stop at 20 and 16.
  for (const Satir s : {Satir{0.5, 72, 56}, Satir{1, 36, 28}, Satir{4, 20, 16}}) {
    SCOPED_TRACE(s.zoom);
    o->olcekAyarla(s.zoom);
    // Handle numbers seen in these tests: 0 is the top-left corner, 2 the bottom-right corner, 4
    // the inside (a move), 5 the top edge and 6 the right edge. Corners win over edges.
    EXPECT_EQ(o->hangiHandle(sol + QPointF(s.kose - 0.5, 0)), 0);
    EXPECT_EQ(o->hangiHandle(sol + QPointF(s.kose + 0.5, 0)), 5);
    EXPECT_EQ(o->hangiHandle(QPointF(500, 64 - s.bant + 0.5)), 5);
    EXPECT_EQ(o->hangiHandle(QPointF(500, 64 - s.bant - 0.5)), std::nullopt);
    EXPECT_EQ(o->hangiHandle(QPointF(936 + s.bant - 0.5, 400)), 6);
    EXPECT_EQ(o->hangiHandle(QPointF(500, 400)), 4);
  }
  o->olcekAyarla(1);
  EXPECT_EQ(o->hangiHandle(sol + QPointF(10, 10)), 0);   // a corner inside both bands
  // The corner zone is round: (27, 27) is 38.2 away, past the radius of 36, though each coordinate
  // alone is below it. Both edge bands of 28 contain the point, and the top one wins.
  EXPECT_EQ(o->hangiHandle(sol + QPointF(27, 27)), 5);   // near top and left, outside the corner
  EXPECT_EQ(o->hangiHandle(sol + QPointF(-20, -20)), 0); // outside the frame, still the corner

  // the top-left corner dragged past the bottom-right stops 30 short of it
  o->kirpmaTut(sol);
  o->kirpmaGestureUpdate(QPointF(2000, 2000));
  o->kirpmaBirak();
  EXPECT_EQ(o->kirpmaDikdortgeni(), QRectF(QPointF(906, 706), QPointF(936, 736)));
  // a move keeps its size at the border
  o->kirpmaBaslat();
  o->kirpmaTut(QPointF(500, 400));
  o->kirpmaGestureUpdate(QPointF(-4000, 5000));
  EXPECT_EQ(o->kirpmaDikdortgeni(), QRectF(QPointF(0, 800 - 672), QSizeF(872, 672)));
  o->kirpmaBirak();

  // applying clips to the picture and turns the crop into the picture
  o->kirpmaBaslat();
  ASSERT_TRUE(tamamla(o->kirpmaOnaylaVeUygula()));
  EXPECT_EQ(o->resim().size(), QSize(872, 672));
  EXPECT_FALSE(o->kirpmaModu());
  EXPECT_TRUE(o->aktifPath().startsWith(*o->calismaKlasoru() + u'/'));
  // The work file must not be readable by the group or by others.
  EXPECT_EQ(QFileInfo(o->aktifPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(DuzenlemeOrtami, KucukResimKendiniKaplarVeKirpmaReddedilir) {
  auto o = ac({resimYaz("k.png", {12, 12}), {}, false});
  o->olcekAyarla(5);
  o->aracDegistir(AracTip::kirpma);
  const QRectF ilk = *o->kirpmaDikdortgeni();
  o->kirpmaTut(ilk.topLeft());
  ASSERT_EQ(o->kirpmaHandle(), 0);
  o->kirpmaGestureUpdate(QPointF(500, 500));
  o->kirpmaBirak();
  // The picture is smaller than the minimum frame of 30, so there is no room to shrink. The corner
  // goes to the picture's edge instead of to 12 - 30 = -18.
  EXPECT_EQ(o->kirpmaDikdortgeni()->topLeft(), QPointF(0, 0));
  // An offset of (14, 14) is 19.8 away, just inside the corner radius, which stays at its lower
  // limit of 20 at this zoom.
  o->kirpmaTut(ilk.bottomRight() + QPointF(14, 14));
  ASSERT_EQ(o->kirpmaHandle(), 2);
  o->kirpmaGestureUpdate(QPointF(-500, -500));
  o->kirpmaBirak();
  EXPECT_EQ(o->kirpmaDikdortgeni(), QRectF(0, 0, 12, 12));
  // under 20 px: refused, crop mode stays
  EXPECT_FALSE(tamamla(o->kirpmaOnaylaVeUygula()));
  EXPECT_TRUE(o->kirpmaModu());
  EXPECT_EQ(o->resim().size(), QSize(12, 12));
}

TEST_F(DuzenlemeOrtami, GeriAlmaSirasiVeDortDonus) {
  auto o = ac({resimYaz("a.png", {300, 200}), {}, false});
  const QImage ilk = o->resim();
  ciz(*o, {10, 10}, {50, 50});
  o->metinKutusuEkle(DraggedTextBox::yeni(QRectF(20, 20, 100, 40)));
  ciz(*o, {20, 10}, {60, 50});
  o->metinKutusuEkle(DraggedTextBox::yeni(QRectF(40, 80, 100, 40)));
  ciz(*o, {30, 10}, {70, 50});
  const QList<CizimAksiyonu> cizimler = o->cizimler();
  ASSERT_EQ(cizimler.size(), 3);
  ASSERT_EQ(o->metinKutulari().size(), 2);

  // Undo takes back the text-box steps before any drawing, whatever the order they were made in:
  // the last thing done above was a drawing, yet a box goes first.
  o->geriAl();
  EXPECT_EQ(o->metinKutulari().size(), 1);
  EXPECT_EQ(o->cizimler().size(), 3);
  o->geriAl();
  EXPECT_TRUE(o->metinKutulari().isEmpty());
  EXPECT_EQ(o->cizimler().size(), 3);
  for (int i = 0; i < 3; ++i)
    o->geriAl();
  EXPECT_TRUE(o->cizimler().isEmpty());
  // Undone drawings are appended as they go, so the newest drawing comes first and the oldest
  // last. Redo takes from the end.
  EXPECT_EQ(o->geriAlinanCizimler(), (QList<CizimAksiyonu>{cizimler[2], cizimler[1], cizimler[0]}));
  EXPECT_FALSE(o->geriAlinabilir());
  o->ileriAl(); // text-box steps come back first
  EXPECT_EQ(o->metinKutulari().size(), 1);
  EXPECT_TRUE(o->cizimler().isEmpty());
  // The second redo returns the other box. The third returns the drawing undone last, which is the
  // first one drawn.
  o->ileriAl();
  o->ileriAl();
  EXPECT_EQ(o->cizimler(), QList<CizimAksiyonu>{cizimler[0]});

  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(tamamla(o->rotasyonUygula()));
  // One drawing and two boxes were present before the first turn. The picture can equal the
  // original only because a turn discards them instead of painting them in.
  EXPECT_EQ(o->resim(), ilk);
  EXPECT_TRUE(o->cizimler().isEmpty());
  EXPECT_TRUE(o->geriAlinanCizimler().isEmpty());
  EXPECT_TRUE(o->metinKutulari().isEmpty());
  // The flag records that turns took place, so it stays set even though the pixels are back where
  // they started.
  EXPECT_TRUE(o->kirpildiVeyaDonduruldu());
  // the text-box steps outlive a turn: undo brings back the last snapshot
  o->geriAl();
  EXPECT_EQ(o->metinKutulari().size(), 1);
  o->ileriAl();
  EXPECT_TRUE(o->metinKutulari().isEmpty());
}

TEST_F(DuzenlemeOrtami, DortDonusAyniPikseller) {
  // Odd and unequal sides make a mix-up of width and height, or an index off by one, show in the
  // comparison.
  auto o = ac({resimYaz("d.png", {31, 17}), {}, false});
  const QImage ilk = o->resim();
  ciz(*o, {1, 1}, {20, 10});
  ASSERT_TRUE(tamamla(o->rotasyonUygula()));
  EXPECT_EQ(o->resim().size(), QSize(17, 31));
  // The turned picture is 17 wide, so the old top-left pixel belongs in column 16 of the first
  // row.
  EXPECT_EQ(o->resim().pixel(16, 0), ilk.pixel(0, 0)); // turned clockwise
  EXPECT_TRUE(o->cizimler().isEmpty());
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(tamamla(o->rotasyonUygula()));
  EXPECT_EQ(o->resim(), ilk);
  // Nothing is left to undo here, unlike in the test above, because this session had no text-box
  // steps.
  EXPECT_FALSE(o->geriAlinabilir());
  EXPECT_FALSE(o->ileriAlinabilir());
}

TEST_F(DuzenlemeOrtami, UcluSetteGecisVePisirme) {
  const QStringList yollar{resimYaz("1.png", {120, 80}), resimYaz("2.png", {80, 120}), resimYaz("3.png", {90, 90})};
  auto o = ac({{}, yollar, false});
  const QDir calisma(*o->calismaKlasoru());
  ASSERT_TRUE(tamamla(o->resmeGec(1)));
  ASSERT_TRUE(tamamla(o->resmeGec(2)));
  EXPECT_EQ(o->isler(), yollar); // switching unedited writes nothing
  EXPECT_TRUE(calisma.entryList(QDir::Files).isEmpty());

  ciz(*o, {10, 10}, {60, 60});
  // Leaving the edited picture is what bakes it: its drawing goes into a new file in the work
  // folder, and its entry in the work list points there from then on.
  ASSERT_TRUE(tamamla(o->resmeGec(0)));
  ASSERT_TRUE(tamamla(o->resmeGec(2)));
  EXPECT_NE(o->isler()[2], yollar[2]);
  EXPECT_TRUE(o->isler()[2].startsWith(calisma.path() + u'/'));
  EXPECT_EQ(o->aktifPath(), o->isler()[2]);
  EXPECT_FALSE(o->geriAlinabilir()); // baked: the drawing is in the pixels now
  EXPECT_TRUE(o->cizimler().isEmpty());
  // (35, 35) is the midpoint of the stroke from (10, 10) to (60, 60) and lies outside the red
  // block, which ends at 22.
  EXPECT_NE(o->resim().pixel(35, 35), QImage(yollar[2]).pixel(35, 35));
  EXPECT_EQ(o->islenenler(), QSet<int>{2});

  // apply-to-all sets every picture's filter and effect
  o->tumuneUygulaAyarla(true);
  GorunumDurumu g;
  g.foto.filtre = 8;
  g.renk.kontrast = 0.2;
  o->gorunumAyarla(g);
  for (const GorunumDurumu &h : o->gorunumler())
    EXPECT_EQ(h, g);
}

TEST_F(DuzenlemeOrtami, OnizlemeIscideSuzulurVeEskisiAtilir) {
  auto o = ac({resimYaz("gri.png", {400, 300}, QColor(128, 128, 128)), {}, false});
  int hazir = 0;
  QObject::connect(o.get(), &ResimDuzenleOturumu::onizlemeHazir, [&] { ++hazir; });
  const QSize boyut(200, 150);
  // Nothing made yet; on a loaded machine the worker may have finished before the call
  // returned, and then the answer is already the finished picture.
  const QImage ilk = o->onizleme(boyut);
  EXPECT_TRUE(ilk.isNull() || ilk.size() == boyut);
  ASSERT_TRUE(bekleKadar([&] { return hazir == 1; }));
  EXPECT_EQ(o->onizleme(boyut).size(), boyut);
  // The sampled pixel lies outside the red block, which covers only the top-left quarter of the
  // width and height, so it shows the plain grey.
  EXPECT_EQ(rgb(o->onizleme(boyut).pixel(150, 100)), std::tuple(128, 128, 128));

  // two steps asked for one after the other: whatever finishes first, the newest wins
  // and an older result never replaces it
  QList<int> gorulen;
  QObject::connect(o.get(), &ResimDuzenleOturumu::onizlemeHazir,
                   [&] { gorulen << qRed(o->onizleme(boyut).pixel(150, 100)); });
  GorunumDurumu g;
  g.renk.parlaklik = 0.5;
  o->gorunumAyarla(g);
  // Both brightness steps are requested before the event loop runs again, so the first result may
  // arrive when it is already out of date.
  o->onizleme(boyut);
  g.renk.parlaklik = 1;
  o->gorunumAyarla(g);
  o->onizleme(boyut);
  // Full brightness adds 100, so the newest step reads 228; the half step before it would read
  // 178.
  ASSERT_TRUE(bekleKadar([&] { return !gorulen.isEmpty() && gorulen.last() == 228; }));
  // The extra turns of the loop give a late result of the first step the chance to arrive and
  // wrongly replace the newest.
  olaylariIsle(50);
  EXPECT_EQ(gorulen.last(), 228);
  // The first step may or may not be announced before the second, so one or two signals are both
  // right.
  EXPECT_LE(gorulen.size(), 2);
  EXPECT_EQ(rgb(o->onizleme(boyut).pixel(150, 100)), std::tuple(228, 228, 228));
  EXPECT_EQ(o->resim().size(), QSize(400, 300)); // full size stays unfiltered while editing
  EXPECT_EQ(rgb(o->resim().pixel(150, 100)), std::tuple(128, 128, 128));
}

TEST_F(DuzenlemeOrtami, YolDondurmeIkinciDegisti) {
  const QStringList yollar{resimYaz("1.png", {120, 80}), resimYaz("2.png", {80, 120})};
  auto o = ac({{}, yollar, true});
  ASSERT_TRUE(tamamla(o->resmeGec(1)));
  ciz(*o, {5, 5}, {70, 70});
  const ResimDuzenleOturumu::KayitSonucu s = tamamla(o->kaydet(QString()));
  EXPECT_TRUE(s.tamam);
  ASSERT_EQ(s.yollar.size(), 2);
  // The picture that was not edited comes back as its own source path, and the results keep the
  // order of the set.
  EXPECT_EQ(s.yollar[0], yollar[0]);
  // The edited one is a PNG in the work folder, named with its index in the set and 16 digits. The
  // folder path is escaped because it may hold characters special to a regular expression.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/k1_\\d{16}\\.png$")
                                     .arg(QRegularExpression::escape(*o->calismaKlasoru())))
                  .match(s.yollar[1])
                  .hasMatch())
      << s.yollar[1].toStdString();
  EXPECT_EQ(QImage(s.yollar[1]).size(), QSize(80, 120));
  // The path is copied out first because the session that supplies it is destroyed on the next
  // line.
  const QString klasor = *o->calismaKlasoru();
  o.reset();
  EXPECT_TRUE(QFileInfo::exists(s.yollar[1])); // the caller's files outlive the session
  EXPECT_TRUE(QFileInfo(klasor).isDir());
}

TEST_F(DuzenlemeOrtami, AcilamayanResimSetiKilitlemez) {
  const QString bos = klasor_.filePath("bos.jpg");
  // The temporary QFile creates the file and closes it at the end of the statement, leaving it
  // zero bytes long.
  ASSERT_TRUE(QFile(bos).open(QIODevice::WriteOnly));
  const QString kesik = klasor_.filePath("kesik.png");
  {
    const QString tam = resimYaz("tam.png", {64, 64});
    QFile f(tam);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QFile k(kesik);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    // 40 bytes hold the PNG signature and the header chunk, 8 + 25 = 33, and stop inside the next
    // chunk: the size can be read, but there are no pixels.
    k.write(f.read(40));
  }
  const QString metin = klasor_.filePath("metin.png");
  {
    QFile f(metin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bu bir resim değil");
  }
  const QString iyi = resimYaz("iyi.png", {64, 64});
  TercihDeposu depo(klasor_.filePath("tercihler.json"));
  // The language state is shared by the process, so it is reset before and after this test.
  AppL10n::sifirla();
  tamamla(AppL10n::baslat(depo));
  QStringList bildirimler;
  // The fixture's ac() is not used because the signal must be connected before opening: the first
  // broken picture is reported while the session opens.
  auto o = std::make_unique<ResimDuzenleOturumu>(ResimDuzenleOturumu::Ayarlar{{}, {bos, kesik, metin, iyi}, false});
  QObject::connect(o.get(), &ResimDuzenleOturumu::bildirim, [&](const QString &m) { bildirimler << m; });
  o->ac();
  ASSERT_TRUE(bekleKadar([&] { return o->acmaHatasi().has_value(); }));
  for (int i = 1; i <= 3; ++i) {
    // Moving to a picture that cannot be read still succeeds. The failure shows in acmaHatasi()
    // and a null picture, so the user can go on to the next one.
    ASSERT_TRUE(tamamla(o->resmeGec(i))) << i;
    if (i < 3) {
      ASSERT_TRUE(o->acmaHatasi()) << i;
      EXPECT_TRUE(o->resim().isNull());
    }
  }
  EXPECT_FALSE(o->acmaHatasi());
  EXPECT_EQ(o->resim().size(), QSize(64, 64));
  // One message for each broken picture: the first from opening, the other two from the switches.
  ASSERT_EQ(bildirimler.size(), 3);
  EXPECT_TRUE(bildirimler[0].contains(u"bos.jpg")) << bildirimler.join(u'|').toStdString();
  EXPECT_TRUE(bildirimler[2].contains(u"metin.png"));
  o.reset();
  AppL10n::sifirla();
}

TEST(MedyaDuzenleMetadata, TarifButunMetinler) {
  MedyaDuzenleGirdisi g;
  g.toplamMs = 10000;
  g.trimBitisMs = 10000;
  g.onizlemeBoyutu = QSizeF(360, 640);
  // The range covers the whole 10,000 ms, so no trim keys are written. Empty lists and an unset
  // colour mode leave no keys either.
  EXPECT_EQ(MedyaDuzenleMetadata::olustur(g, false).toJson().sikisik(),
            QByteArray(R"({"profil":"sd","kalite":"dusuk","fps":30,"pw":360.0,"ph":640.0})"));

  struct Kirpma {
    qint64 bas, son;
    bool trimsiz;
    const char *beklenen;
  };
  // Times are written in whole seconds, rounded to nearest: 2500 gives 3 and 9490 gives 9. A trim
  // at one end writes both keys, even a start of 0. The flag in the third case drops them despite
  // the trim.
  for (const Kirpma &k : {Kirpma{2500, 9490, false, R"({"ts":3,"te":9,)"}, Kirpma{0, 8000, false, R"({"ts":0,"te":8,)"},
                          Kirpma{2500, 9490, true, R"({"profil")"}}) {
    MedyaDuzenleGirdisi h = g;
    h.trimBaslangicMs = k.bas;
    h.trimBitisMs = k.son;
    EXPECT_TRUE(MedyaDuzenleMetadata::olustur(h, k.trimsiz).toJson().sikisik().startsWith(k.beklenen)) << k.beklenen;
  }

  MedyaDuzenleGirdisi h = g;
  h.onizlemeBoyutu = QSizeF(320.5, 1.4);
  MedyaStickerOverlay a = MedyaStickerOverlay::emoji(QStringLiteral("🙂"), 0);
  MedyaStickerOverlay b = MedyaStickerOverlay::emoji(QStringLiteral("🎉"), 1);
  EXPECT_EQ(a.id.size(), 36);
  // The generated ids differ from run to run, so fixed ones replace them before the whole string
  // is compared.
  a.id = QStringLiteral("A");
  b.id = QStringLiteral("B");
  h.stickers = {a, b};
  NotCizimStroke cizgi;
  h.strokes = {cizgi};
  DraggedTextBox bos;
  bos.id = QStringLiteral("K");
  bos.x = 3;
  bos.y = 2.5;
  bos.width = 80;
  bos.height = 36;
  DraggedTextBox beyaz = bos;
  beyaz.content = QStringLiteral("ikinci");
  beyaz.zeminRengi = 0xFFFFFFFF;
  h.textBoxes = {bos, beyaz};
  h.renk = MedyaRenkModu::siyahbeyaz;
  const QByteArray kutu1 =
      R"({"id":"K","x":3.0,"y":2.5,"width":80.0,"height":36.0,"rotation":0.0,"content":"","kalin":false,)"
      R"("italik":false,"altiCizili":false,"fontFamily":"","fontSize":24.0,"metinRengi":4294967295,)";
  // The second box differs from the first only in its text and background. The shared part stops
  // before the background key, which is added separately for each below.
  const QByteArray kutu2 = QByteArray(kutu1).replace(R"("content":"")", R"("content":"ikinci")");
  // Colours are written as unsigned decimals, so opaque white is 4294967295 and not -1. The
  // stickers' index shows in x, 8 further right for the second: 48, then 56.
  EXPECT_EQ(MedyaDuzenleMetadata::olustur(h, true).toJson().sikisik(),
            QByteArray(R"({"profil":"sd","kalite":"dusuk","fps":30,"renk":"siyahbeyaz",)") +
                R"("strokes":[{"tip":"kalem","renk":4294198070,"kalinlik":3.0}],"textBoxes":[)" + kutu1 +
                R"("zeminRengi":0,"cerceveTipi":"yok","metinHizala":"center"},)" +
                kutu2 +
                R"("zeminRengi":4294967295,"cerceveTipi":"yok","metinHizala":"center"}],)" +
                R"("stickers":[{"id":"A","tur":"emoji","x":48.0,"y":48.0,"icerik":"🙂","olcek":1.4},)" +
                R"({"id":"B","tur":"emoji","x":56.0,"y":48.0,"icerik":"🎉","olcek":1.4}],"pw":320.5,"ph":1.4})");
}
