/*
 * Checks the preview images of documents, from the choice of source to the finished JPEG.
 * BelgeOnizleme::ayikla picks out an embedded thumbnail or some text, and uret turns either into
 * an encoded image: a thumbnail is scaled to fit 480 pixels, text is drawn on a page of fixed size
 * with a coloured badge. The tests call ayikla where the extracted parts matter and uret where the
 * picture does. Where there is nothing to show, uret gives an empty result.
 */
#include "turev/belge_onizleme.h"

#include "destek/test_ortami.h"
#include "turev/turev_fikstur.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

class BelgeOnizlemeTesti : public ::testing::Test {
protected:
  QTemporaryDir klasor;
  QString yol(const QString &ad) const { return klasor.filePath(ad); }
  std::optional<QByteArray> uret(const QString &ad) { return tamamla(BelgeOnizleme::uret(yol(ad))); }
  // Decodes the produced JPEG again. No preview and undecodable bytes both end as a null image, so
  // a size check covers both.
  QImage resmi(const QString &ad) {
    const auto b = uret(ad);
    return b ? QImage::fromData(*b, "JPEG") : QImage();
  }
  // Calls ayikla directly, without the drawing step. It is given the extension separately, with
  // its dot and in lower case, and unlike uret it lets exceptions through to the test.
  std::optional<QString> metni(const QString &ad) {
    return BelgeOnizleme::ayikla(yol(ad), ad.mid(ad.lastIndexOf(u'.')).toLower()).metin;
  }
};

const QSize sayfa(BelgeOnizleme::sayfaGenisligi, BelgeOnizleme::sayfaYuksekligi);
const QSize yok(0, 0); // no preview: the size of a null image

// Wide limits instead of one exact colour, because JPEG compression and smoothed edges shift the
// pixel values.
bool maviMi(QRgb p) { return qBlue(p) > 150 && qRed(p) < 80 && qGreen(p) < 140; }

// The left and right ends of the badge on its middle row.
std::pair<int, int> rozetKenarlari(const QImage &r) {
  // 0.012 × 480 is 5.76 and 480 / 40 is 12, so this is row 17. If no blue pixel lies on it, both
  // ends stay -1 and fail the checks of the caller.
  const int y = int(0.012 * 480 + 480 / 40);
  int sol = -1, sag = -1;
  for (int x = 0; x < r.width(); ++x) {
    if (maviMi(r.pixel(x, y))) {
      if (sol < 0)
        sol = x;
      sag = x;
    }
  }
  return {sol, sag};
}

QByteArray paragraflar(const char *ac, const char *kapa, const QStringList &satirlar) {
  QByteArray x;
  for (const QString &s : satirlar)
    x += QByteArray(ac) + s.toUtf8() + kapa;
  return x;
}

} // namespace

TEST(BelgeOnizlemeDestegi, Uzantilar) {
  for (const char *y : {"/a/b.docx", "x.XLSX", "a.pptx", "a.odt", "a.ods", "a.odp", "a.txt", "a.md", "a.csv", "a.json",
                        "a.log", "a.xml", "a.ini", "a.yaml", "a.yml", "a.html", "a.HTM"})
    EXPECT_TRUE(BelgeOnizleme::destekler(y)) << y;
  // Only the last suffix counts, so "a.txt.gz" is refused although .txt is supported, and a name
  // without a dot has no extension.
  for (const char *y : {"a.doc", "a.pdf", "a.epub", "docx", "a.txt.gz"})
    EXPECT_FALSE(BelgeOnizleme::destekler(y)) << y;
}

TEST_F(BelgeOnizlemeTesti, GomuluKapakKullanilir) {
  struct Durum {
    QString ad;
    QList<ZipGirdi> girdiler;
    QSize beklenen;
  };
  const QByteArray govde = "<w:document><w:p><w:t>metin</w:t></w:p></w:document>";
  // Thumbnails keep their proportions and their longer side becomes 480, also when that enlarges
  // them: 256 × 362 gives 256 × 480 / 362 = 339 wide, and 200 × 100 gives 480 × 240. The last case
  // has only slide 2, and since the preview text comes from slide 1, nothing is left to draw.
  const QList<Durum> durumlar{
      {"dik.docx",
       {{"word/document.xml", govde}, {"docProps/thumbnail.jpeg", kodla(ornekResim(256, 362), "JPEG")}},
       {339, 480}},
      {"yatik.xlsx", {{"docProps/thumbnail.PNG", kodla(ornekResim(200, 100), "PNG")}}, {480, 240}},
      // 16 px wide: not usable, the page is drawn.
      {"dar.docx",
       {{"word/document.xml", govde}, {"docProps/thumbnail.jpeg", kodla(ornekResim(16, 200), "JPEG")}},
       sayfa},
      // An undecodable first choice gives way to the next name.
      {"ikinci.odt",
       {{"docProps/thumbnail.jpeg", "bozuk"}, {"Thumbnails/thumbnail.png", kodla(ornekResim(120, 160), "PNG")}},
       {360, 480}},
      {"kapaksiz.odt", {{"content.xml", "<text:h>Başlık</text:h><text:p>Paragraf</text:p>"}}, sayfa},
      {"bos.pptx", {{"ppt/slides/slide2.xml", "<a:p>x</a:p>"}}, yok},
  };
  for (const auto &d : durumlar) {
    ASSERT_TRUE(zipYaz(yol(d.ad), d.girdiler));
    EXPECT_EQ(resmi(d.ad).size(), d.beklenen) << d.ad.toStdString();
  }
}

TEST_F(BelgeOnizlemeTesti, BelgeMetinleri) {
  ASSERT_TRUE(zipYaz(yol("a.pptx"),
                     {{"ppt/slides/slide1.xml", paragraflar("<a:p><a:r><a:t>", "</a:t></a:r></a:p>", {"Bir", "İki"})},
                      {"ppt/slides/slide2.xml", "<a:p>ikinci slayt</a:p>"}}));
  EXPECT_EQ(metni("a.pptx"), u"Bir\nİki"_qs);
  // The entry is found although its name differs in letter case from the usual one; metinCikar is
  // stricter about this.
  ASSERT_TRUE(zipYaz(yol("b.xlsx"), {{"xl/SharedStrings.xml", paragraflar("<si><t>", "</t></si>", {"Ad", "Tutar"})},
                                     {"xl/worksheets/sheet1.xml", "<c><v>1234</v></c>"}}));
  EXPECT_EQ(metni("b.xlsx"), u"Ad\nTutar"_qs);
  ASSERT_TRUE(zipYaz(yol("c.odt"), {{"content.xml", "<text:h>Başlık</text:h><text:p>Bir &amp;amp; iki</text:p>"}}));
  EXPECT_EQ(metni("c.odt"), u"Başlık\nBir &amp; iki"_qs);
  ASSERT_TRUE(dosyaYaz(yol("d.docx"), "zip değil"));
  // A file that is no zip makes ayikla throw, while uret turns the same failure into an empty
  // result.
  EXPECT_THROW(metni("d.docx"), std::runtime_error);
  EXPECT_FALSE(uret("d.docx"));
}

TEST_F(BelgeOnizlemeTesti, DuzMetinDosyalari) {
  // 10 KB with a two-byte character across the 6000-byte cut.
  QByteArray uzun(5999, 'a');
  uzun += "ç" + QByteArray(4000, 'b');
  ASSERT_TRUE(dosyaYaz(yol("uzun.txt"), uzun));
  const auto m = metni("uzun.txt");
  ASSERT_TRUE(m);
  // The cut keeps 5999 letters and the first byte of the two-byte character. That lone byte
  // decodes to one replacement character, which makes 6000 again.
  EXPECT_EQ(m->size(), 6000);
  EXPECT_EQ(m->back(), QChar(0xFFFD));

  ASSERT_TRUE(dosyaYaz(yol("kaynak.html"), "<html><body><p>a &amp;lt; b</p>\n\n\n\n<p>son</p></body></html>"));
  // Tags go, entities are decoded once, and the four line breaks shrink to a single blank line.
  EXPECT_EQ(metni("kaynak.html"), u"a &lt; b\n\nson"_qs);
  ASSERT_TRUE(dosyaYaz(yol("bosluk.txt"), " \n\t \n"));
  EXPECT_FALSE(uret("bosluk.txt"));
  ASSERT_TRUE(dosyaYaz(yol("bos.md"), {}));
  EXPECT_FALSE(uret("bos.md"));
  EXPECT_FALSE(uret("yok.txt"));
  EXPECT_EQ(resmi("uzun.txt").size(), sayfa);
}

TEST_F(BelgeOnizlemeTesti, BoyutSiniri) {
  // The limit itself is still allowed and one byte more is not. The short text at the start gives
  // the accepted file something to draw; resize then extends both files to their length.
  for (const auto &[ad, boy] : {std::pair{u"tam.log"_qs, BelgeOnizleme::boyutSiniri},
                                std::pair{u"fazla.log"_qs, BelgeOnizleme::boyutSiniri + 1}}) {
    QFile f(yol(ad));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kayıt satırı\n");
    ASSERT_TRUE(f.resize(boy));
  }
  EXPECT_TRUE(uret("tam.log"));
  EXPECT_FALSE(uret("fazla.log"));
}

TEST_F(BelgeOnizlemeTesti, ZipBombasi) {
  // A thumbnail entry far above the cap is skipped; a body far above it is read up to it.
  ASSERT_TRUE(zipYaz(yol("bomba.docx"), {{"docProps/thumbnail.jpeg", QByteArray(1 << 20, '\xFF'), 40},
                                         {"word/document.xml", "<w:p>" + QByteArray(1 << 20, 'z') + "</w:p>", 70}}));
  const auto a = BelgeOnizleme::ayikla(yol("bomba.docx"), u".docx"_qs);
  EXPECT_FALSE(a.resim);
  ASSERT_TRUE(a.metin);
  EXPECT_LE(a.metin->size(), 64 * 1024 * 1024);
  EXPECT_TRUE(a.metin->startsWith(u"zzz"_qs));
}

TEST_F(BelgeOnizlemeTesti, RozetSagdanBuyur) {
  const QString metin = u"Satır bir\nSatır iki"_qs;
  for (const char *ad : {"a.md", "a.yaml", "a.xlsx"})
    if (QString(ad).endsWith(u".xlsx"))
      ASSERT_TRUE(
          zipYaz(yol(ad), {{"xl/sharedStrings.xml", paragraflar("<si>", "</si>", {"Satır bir", "Satır iki"})}}));
    else
      ASSERT_TRUE(dosyaYaz(yol(ad), metin.toUtf8()));
  const auto md = rozetKenarlari(resmi("a.md"));
  const auto yaml = rozetKenarlari(resmi("a.yaml"));
  const auto xlsx = rozetKenarlari(resmi("a.xlsx"));
  // Right edge fixed at W − 0.02 × H (336.4), left edge further out for a longer label.
  for (const auto &k : {md, yaml, xlsx}) {
    EXPECT_NEAR(k.second, 336, 1);
    // Also fails when no badge was found, since the edge is then -1.
    EXPECT_GT(k.first, 200);
  }
  EXPECT_LT(yaml.first, md.first);
  EXPECT_LT(xlsx.first, md.first);
  // Body text is drawn in dark grey below the badge.
  const QImage r = resmi("a.md");
  bool koyu = false;
  // The badge starts right of column 200, so a dark pixel in columns 24 to 119 can only come from
  // the body text. Both loops stop at the first hit.
  for (int y = 34; y < 60 && !koyu; ++y)
    for (int x = 24; x < 120 && !koyu; ++x)
      koyu = qGray(r.pixel(x, y)) < 100;
  EXPECT_TRUE(koyu);
}

// A sheet of previews for a person to look at: embedded thumbnails and drawn pages.
TEST_F(BelgeOnizlemeTesti, OnizlemeSayfasi) {
  QStringList uzunSatirlar;
  for (int i = 1; i <= 60; ++i)
    uzunSatirlar << QStringLiteral("%1. satır: Kavilo belgelerin ilk sayfasını çizer, uzun satırlar sarılır.").arg(i);
  struct Belge {
    QString ad;
    QList<ZipGirdi> girdiler;
    QByteArray duz;
  };
  const QList<Belge> belgeler{
      {"rapor.docx", {{"word/document.xml", paragraflar("<w:p><w:r><w:t>", "</w:t></w:r></w:p>", uzunSatirlar)}}, {}},
      {"kapakli.docx", {{"docProps/thumbnail.jpeg", kodla(ornekResim(256, 362, QColor(230, 180, 60)), "JPEG")}}, {}},
      {"sunum.pptx",
       {{"ppt/slides/slide1.xml", paragraflar("<a:p><a:t>", "</a:t></a:p>", {"Çeyrek sonuçları", "Gelir %12 arttı"})}},
       {}},
      {"tablo.xlsx",
       {{"xl/sharedStrings.xml", paragraflar("<si><t>", "</t></si>", {"Ürün", "Adet", "Fiyat", "Elma", "Armut"})}},
       {}},
      {"yazi.odt", {{"content.xml", "<text:h>Başlık</text:h><text:p>Gövde metni &amp; dahası.</text:p>"}}, {}},
      {"notlar.md", {}, "# Notlar\n\n- bir\n- iki\n\nSon satır."},
      {"veri.json", {}, "{\n  \"ad\": \"Kavilo\",\n  \"surum\": 1\n}"},
      {"sayfa.html", {}, "<h1>Merhaba</h1><p>a &amp;lt; b &lt;c&gt;</p>"},
  };
  QList<QImage> resimler;
  for (const auto &b : belgeler) {
    if (b.girdiler.isEmpty())
      ASSERT_TRUE(dosyaYaz(yol(b.ad), b.duz));
    else
      ASSERT_TRUE(zipYaz(yol(b.ad), b.girdiler));
    const QImage r = resmi(b.ad);
    ASSERT_FALSE(r.isNull()) << b.ad.toStdString();
    resimler << r;
  }
  constexpr int sutun = 4, hucre = 490;
  // The row count is rounded up: 8 pictures in 4 columns give (8 + 3) / 4 = 2 rows, a sheet of
  // 1960 × 980. A new QImage has undefined pixels, so it is filled before anything is drawn.
  QImage tabaka(sutun * hucre, int((resimler.size() + sutun - 1) / sutun) * hucre, QImage::Format_RGB32);
  tabaka.fill(QColor(90, 90, 90));
  QPainter p(&tabaka);
  for (int i = 0; i < resimler.size(); ++i) {
    const QImage &r = resimler[i];
    // Centres each picture in its cell. A side of 480 leaves 5 pixels free at both ends, and a
    // width of 339 starts 75 pixels in.
    p.drawImage((i % sutun) * hucre + (hucre - r.width()) / 2, (i / sutun) * hucre + (hucre - r.height()) / 2, r);
  }
  // The painter has to finish before the image it draws on is saved.
  p.end();
  EXPECT_TRUE(tabaka.save(QDir(ciktiKlasoru()).filePath(u"belge_onizlemeleri.png"_qs)));
}
