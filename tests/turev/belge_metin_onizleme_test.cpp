/*
 * Checks how plain text is pulled out of zipped office documents, on two levels. The
 * BelgeMetinBicim tests feed strings straight to the tag cleaning, the extension check and the
 * slide-number parser, while the BelgeMetni tests build a small zip in a temporary folder, run
 * metinCikar on it and compare the whole result. Input that can't be read or holds no text has to
 * come back as an empty optional, not as an empty string.
 */
#include "turev/belge_metin_onizleme.h"
#include "turev/belge_metin_onizleme_bicim.h"

#include "destek/test_ortami.h"
#include "turev/turev_fikstur.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

class BelgeMetni : public ::testing::Test {
protected:
  QTemporaryDir klasor;
  QString yol(const QString &ad) const { return klasor.filePath(ad); }
  std::optional<QString> metni(const QString &ad, const QList<ZipGirdi> &girdiler) {
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, and this helper has to
    // return one. A failed write is recorded and the extraction still runs.
    EXPECT_TRUE(zipYaz(yol(ad), girdiler));
    return tamamla(BelgeMetinOnizleme::metinCikar(yol(ad)));
  }
};

} // namespace

TEST(BelgeMetinBicim, Temizleme) {
  struct Durum {
    QString girdi;
    std::optional<QString> beklenen;
  };
  // Entities are decoded in a single pass, so an escaped ampersand followed by "lt;" ends as
  // entity text and not as an angle bracket. The hex prefix is a lowercase x only, and a number
  // past U+10FFFF, the end of Unicode, empties the whole result.
  const QList<Durum> durumlar{
      {"<a>caf&#233;</a>", u"café"_qs},
      {"caf&#xE9;", u"café"_qs},
      {"caf&#XE9;", u"caf&#XE9;"_qs},
      {"&#x1F600;", QString::fromUcs4(U"\U0001F600", 1)},
      {"a&#1A;b", "ab"}, // not decimal: becomes nothing
      {"&amp;lt; &lt;b&gt; &quot;&apos;", "&lt; <b> \"'"},
      {"x&#x110000;", std::nullopt},
      {"<w:t xml:space=\"preserve\">düz</w:t>", u"düz"_qs},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(belge_metni::etiketleriTemizle(d.girdi), d.beklenen) << d.girdi.toStdString();
}

TEST(BelgeMetinBicim, Destekleniyor) {
  for (const char *u : {".docx", ".ODT", ".pptx", ".Xlsx"})
    EXPECT_TRUE(BelgeMetinOnizleme::destekleniyor(u)) << u;
  // The argument is an extension with its dot, so a bare "docx" and a full path are both refused.
  for (const char *u : {".doc", ".ods", "docx", "/a/b.docx", ""})
    EXPECT_FALSE(BelgeMetinOnizleme::destekleniyor(u)) << u;
}

TEST(BelgeMetinBicim, SlaytNumarasi) {
  EXPECT_EQ(belge_metni::pptxSlaytNo(u"ppt/slides/slide12.xml"_qs), 12);
  EXPECT_FALSE(belge_metni::pptxSlaytNo(u"ppt/slides/slide1.xml.rels"_qs));
  EXPECT_FALSE(belge_metni::pptxSlaytNo(u"ppt/slides/_rels/slide1.xml"_qs));
  EXPECT_FALSE(belge_metni::pptxSlaytNo(u"PPT/slides/slide1.xml"_qs));
}

TEST_F(BelgeMetni, Bicimler) {
  const QByteArray docx =
      "<w:document><w:body><w:p><w:r><w:t>Başlık</w:t></w:r></w:p>"
      "<w:p><w:r><w:instrText> PAGEREF _Toc1 </w:instrText><w:t>bir</w:t><w:tab/><w:t>iki</w:t>"
      "<w:br w:type=\"page\"/><w:delText>silindi</w:delText><w:t>üç &amp;lt;</w:t></w:r></w:p>"
      "<w:tbl><w:tr><w:tc><w:p><w:t>A</w:t></w:p></w:tc><w:tc><w:p><w:t>B</w:t></w:p></w:tc></w:tr></w:tbl>"
      "</w:body></w:document>";
  // Field instructions and deleted text are left out, and a page break becomes a line break. Each
  // cell adds a tab after its paragraph's line break, which is why B starts with one.
  EXPECT_EQ(metni("a.docx", {{"word/document.xml", docx}}), u"Başlık\nbir\tiki\nüç &lt;\nA\n\tB\n\t"_qs.trimmed());

  const QByteArray odt = "<office:text><text:h>Bölüm</text:h><text:p>satır<text:line-break/>iki<text:tab/>x</text:p>"
                         "<table:table-cell><text:p>c1</text:p></table:table-cell></office:text>";
  EXPECT_EQ(metni("b.odt", {{"content.xml", odt}}), u"Bölüm\nsatır\niki\tx\nc1"_qs);

  const QByteArray xlsx = "<sst><si><t>Ad</t></si><si><r><t>Soy</t></r><r><t>ad</t></r></si></sst>";
  EXPECT_EQ(metni("c.xlsx", {{"xl/sharedStrings.xml", xlsx}, {"xl/worksheets/sheet1.xml", "<v>42</v>"}}),
            u"Ad\nSoyad"_qs);

  const auto slayt = [](const char *m) {
    return QByteArray("<p:sld><a:p><a:r><a:t>") + m + "</a:t></a:r></a:p></p:sld>";
  };
  // Slides are ordered by number, not by place in the zip or by text: 10, 2, 3, 1 come out as 1,
  // 2, 10. Slide 3 has no text and gets no heading.
  EXPECT_EQ(metni("d.pptx", {{"ppt/slides/slide10.xml", slayt("on")},
                             {"ppt/slides/slide2.xml", slayt("iki")},
                             {"ppt/slides/slide3.xml", "<p:sld><a:p></a:p></p:sld>"},
                             {"ppt/slides/slide1.xml", slayt("bir<a:br/>devam")}}),
            u"— 1 —\nbir\ndevam\n\n— 2 —\niki\n\n— 10 —\non"_qs);
}

TEST_F(BelgeMetni, YokOlanVeBozuk) {
  // Entry names count letter case here; a missing entry gives no text.
  EXPECT_FALSE(metni("a.docx", {{"Word/Document.xml", "<w:p>x</w:p>"}}));
  EXPECT_FALSE(metni("b.odt", {{"content.xml", "<text:p>   </text:p>"}}));
  EXPECT_FALSE(metni("c.docx", {{"word/document.xml", "<w:t>&#x110000;</w:t>"}}));
  ASSERT_TRUE(dosyaYaz(yol("zip_degil.docx"), "düz metin"));
  EXPECT_FALSE(tamamla(BelgeMetinOnizleme::metinCikar(yol("zip_degil.docx"))));
  EXPECT_FALSE(tamamla(BelgeMetinOnizleme::metinCikar(yol("yok.docx"))));
  // The content would be valid for a .docx, so only the extension can be the reason for the
  // refusal.
  ASSERT_TRUE(zipYaz(yol("a.txt"), {{"word/document.xml", "<w:p>x</w:p>"}}));
  EXPECT_FALSE(tamamla(BelgeMetinOnizleme::metinCikar(yol("a.txt"))));
  // Over 30 MiB: no text, whatever it holds.
  QFile buyuk(yol("buyuk.docx"));
  ASSERT_TRUE(buyuk.open(QIODevice::WriteOnly));
  ASSERT_TRUE(buyuk.resize(BelgeMetinOnizleme::boyutSiniri + 1));
  buyuk.close();
  EXPECT_FALSE(tamamla(BelgeMetinOnizleme::metinCikar(yol("buyuk.docx"))));
}

TEST_F(BelgeMetni, UzunMetinKesilir) {
  const auto m = metni("uzun.docx", {{"word/document.xml", "<w:p><w:t>", 1}, {"x", {}}});
  EXPECT_FALSE(m); // the body is only an opening: no text
  QByteArray govde = "<w:p><w:t>" + QByteArray(500000, 'a') + "</w:t></w:p>";
  const auto uzun = metni("uzun2.docx", {{"word/document.xml", govde}});
  ASSERT_TRUE(uzun);
  // The cut text is followed by a line break and an ellipsis, hence the 2 extra characters.
  EXPECT_EQ(uzun->size(), belge_metni::enUzunMetin + 2);
  EXPECT_TRUE(uzun->endsWith(u"a\n…"_qs));
}

TEST_F(BelgeMetni, ZipBombasiSinirKadarOkunur) {
  // 72 MiB of paragraphs behind a few hundred KiB: read up to the cap, cut at 400,000.
  const QByteArray paragraf = QByteArray(1 << 20, 'x').replace(0, 5, "<w:p>").replace((1 << 20) - 6, 6, "</w:p>");
  const auto m = metni("bomba.docx", {{"word/document.xml", paragraf, 72}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), belge_metni::enUzunMetin + 2);
}
