// Hostile files against the derivatives: a picture file far above any photo's size, a PDF
// page metres tall, office documents whose XML inflates to a gigabyte. Each is handled in
// a child process of its own (gtest's re-executing death-test style), whose peak resident
// memory is read from /proc before and after, so other tests do not blur it.

#include "platform/surec_bilgisi.h"
#include "turev/belge_metin_onizleme.h"
#include "turev/belge_metin_onizleme_bicim.h"
#include "turev/belge_onizleme.h"
#include "turev/kucuk_resim_servisi.h"
#include "turev/okuma_sinirlari.h"

#include "destek/test_ortami.h"
#include "turev/turev_fikstur.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>

using namespace kavilo;
using namespace kavilo::test;

namespace {

namespace s = okuma_sinirlari;

constexpr qint64 MiB = 1024 * 1024;
// What one hostile file may add to the peak: well below what reading any of them whole
// (or rendering the page at full height) takes, well above the fixed costs of a decode.
constexpr qint64 kEnCokArtis = 100 * MiB;

QString pdfYaz(const QString &yol, QSizeF nokta) {
  QPdfWriter yazici(yol);
  yazici.setPageSize(QPageSize(nokta, QPageSize::Point));
  yazici.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&yazici);
  p.fillRect(QRect(0, 0, yazici.width(), yazici.height() / 2), Qt::darkBlue);
  return yol;
}

// `mib` MiB (1 GiB unless told) of `birim` repeated in `ad`: libarchive deflates it
// about a thousand to one.
bool bombaYaz(const QString &yol, const QString &ad, const QByteArray &birim, qint64 mib = 1024) {
  const QByteArray parca = birim.repeated(MiB / birim.size());
  return zipYaz(yol, {{ad, parca, mib}});
}

// Runs `is` in this (child) process after `isit` has warmed what every run loads anyway
// (fonts, the PDF engine, worker threads); exits 0 when `is` succeeded and the peak grew
// by less than kEnCokArtis, else 1, with a line that says which.
[[noreturn]] void olcerekCalistir(const std::function<void()> &isit, const std::function<bool()> &is) {
  isit();
  const bool sifirlandi = surecTepeBellegiSifirla();
  const qint64 once = surecTepeBellek().value_or(-1);
  const bool tamam = is();
  const qint64 artis = surecTepeBellek().value_or(-1) - once;
  std::fprintf(stderr, "tepe artışı %lld MiB, sonuç %s, sıfırlama %s\n", (long long)(artis / MiB),
               tamam ? "doğru" : "yanlış", sifirlandi ? "var" : "yok");
  std::fflush(stderr);
  std::_Exit(tamam && sifirlandi && once > 0 && artis < kEnCokArtis ? 0 : 1);
}

class OkumaSinirlari : public ::testing::Test {
protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(__SANITIZE_ADDRESS__)
    // The measured child starts afresh: without AddressSanitizer's quarantine, which keeps
    // freed blocks (to catch their later use) and would count in the peak being measured.
    const QByteArray secenek = qgetenv("ASAN_OPTIONS");
    if (!secenek.contains("quarantine_size_mb"))
      qputenv("ASAN_OPTIONS", secenek + (secenek.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
#endif
  }
  GeciciEv ev;
  QTemporaryDir d;
  QString yol(const QString &ad) const { return d.filePath(ad); }
  // A small office document and an A4 page, made once before the peak is measured.
  void isit() {
    ASSERT_TRUE(zipYaz(yol(u"isinma.docx"_qs), {{"word/document.xml", "<w:p><w:t>Isınma</w:t></w:p>"}}));
    EXPECT_TRUE(tamamla(BelgeOnizleme::uret(yol(u"isinma.docx"_qs))));
    EXPECT_TRUE(tamamla(KucukResimServisi::pdfIlkSayfaJpeg(pdfYaz(yol(u"isinma.pdf"_qs), {595, 842}), 480)));
  }
};

} // namespace

TEST(OkumaSinirlariTurleri, HerTurunSiniriVar) {
  const struct {
    const char *ad;
    qint64 sinir;
  } durumlar[] = {{"a.jpg", s::kJpegDosyasi},  {"a.JPEG", s::kJpegDosyasi}, {"a.png", s::kPngDosyasi},
                  {"a.webp", s::kWebpDosyasi}, {"a.heic", s::kHeifDosyasi}, {"a.bmp", s::kBmpDosyasi},
                  {"a.gif", s::kGifDosyasi},   {"a.tiff", s::kTiffDosyasi}, {"adsiz", s::kDigerResimDosyasi}};
  for (const auto &d : durumlar)
    EXPECT_EQ(s::resimDosyasiSiniri(QString::fromUtf8(d.ad)), d.sinir) << d.ad;

  // A file one byte over the limit of its kind is refused; at the limit it is read.
  QTemporaryDir k;
  for (const auto &[ad, boy, uygun] :
       {std::tuple{"tam.webp", s::kWebpDosyasi, true}, std::tuple{"fazla.webp", s::kWebpDosyasi + 1, false},
        std::tuple{"bos.jpg", qint64(0), false}}) {
    QFile f(k.filePath(QString::fromUtf8(ad)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(boy));
    f.close();
    EXPECT_EQ(s::resimDosyasiUygun(f.fileName()), uygun) << ad;
  }
  EXPECT_FALSE(s::resimDosyasiUygun(k.filePath(u"yok.jpg"_qs)));
}

// 2 GiB of zeros named ".jpg" (sparse: the test writes nothing): no thumbnail, no medium
// image, and nothing of it is read.
TEST_F(OkumaSinirlari, IkiGiBSifirJpegOkunmaz) {
  EXPECT_EXIT(
      olcerekCalistir([&] { isit(); },
                      [&] {
                        QFile f(yol(u"sifir.jpg"_qs));
                        if (!f.open(QIODevice::WriteOnly) || !f.resize(2048 * MiB))
                          return false;
                        f.close();
                        KucukResimServisi srv;
                        const QString y = f.fileName();
                        return tamamla(srv.uret(y, u"resim"_qs, u"0123456789abcdef0123456789abcdef"_qs)).isEmpty() &&
                               tamamla(srv.ortaUret(y, u"0123456789abcdef0123456789abcdef"_qs)).isEmpty() &&
                               KucukResimServisi::dosyadanIsle(y, 480).isEmpty() &&
                               KucukResimServisi::hizliKucult(y, 480).isEmpty();
                      }),
      ::testing::ExitedWithCode(0), "");
}

// A page 5 pt wide and 14 400 pt tall (1 : 2880) is refused; a page 1 : 10 fits the box
// 480 × 960 instead of being drawn 4800 px tall.
TEST_F(OkumaSinirlari, UzunPdfSayfasiKutuyaSigarYaDaReddedilir) {
  EXPECT_EXIT(olcerekCalistir([&] { isit(); },
                              [&] {
                                const QString uzun = pdfYaz(yol(u"uzun.pdf"_qs), {5, 14400});
                                return !tamamla(KucukResimServisi::pdfIlkSayfaJpeg(uzun, 480)) &&
                                       tamamla(KucukResimServisi{}.uret(uzun, u"dokuman"_qs,
                                                                        u"1123456789abcdef0123456789abcdef"_qs))
                                           .isEmpty();
                              }),
              ::testing::ExitedWithCode(0), "");

  const struct {
    QSizeF sayfa;
    QSize beklenen; // null: refused
  } durumlar[] = {
      {{100, 1000}, {96, 960}}, {{210, 420}, {480, 960}}, {{1000, 60}, {480, 28}}, {{1000, 40}, {}}, {{40, 1000}, {}},
  };
  for (const auto &[sayfa, beklenen] : durumlar) {
    const QString pdf = pdfYaz(yol(u"s.pdf"_qs), sayfa);
    const auto jpeg = tamamla(KucukResimServisi::pdfIlkSayfaJpeg(pdf, 480));
    const QSize boyut = jpeg ? QImage::fromData(*jpeg, "JPEG").size() : QSize();
    EXPECT_EQ(boyut, beklenen) << sayfa.width() << "×" << sayfa.height();
  }
}

// An office document whose body inflates to 1 GiB (of zeros, or of empty paragraphs that
// hold no text at all): the preview reads a bounded beginning, the text screen its cap.
TEST_F(OkumaSinirlari, ZipBombasiSinirliOnizleme) {
  const struct {
    const char *ad;
    QByteArray birim;
  } bombalar[] = {{"sifir.docx", QByteArray(4096, '\0')}, {"bos_paragraflar.docx", "<w:p/>"}};
  for (const auto &b : bombalar) {
    EXPECT_EXIT(olcerekCalistir([&] { isit(); },
                                [&] {
                                  const QString y = yol(QString::fromUtf8(b.ad));
                                  if (!bombaYaz(y, u"word/document.xml"_qs, b.birim))
                                    return false;
                                  const auto a = BelgeOnizleme::ayikla(y, u".docx"_qs);
                                  if (!a.metin || a.metin->size() > s::kOnizlemeXmlSiniri)
                                    return false;
                                  (void)tamamla(BelgeOnizleme::uret(y));
                                  (void)tamamla(BelgeMetinOnizleme::metinCikar(y));
                                  return true;
                                }),
                ::testing::ExitedWithCode(0), "")
        << b.ad;
  }
  // Zeros are text to the preview: it stops after the first block, not at the cap.
  ASSERT_TRUE(bombaYaz(yol(u"z.docx"_qs), u"word/document.xml"_qs, QByteArray(4096, '\0'), 64));
  const auto a = BelgeOnizleme::ayikla(yol(u"z.docx"_qs), u".docx"_qs);
  ASSERT_TRUE(a.metin);
  EXPECT_GT(a.metin->size(), s::kOnizlemeMetinUzunlugu);
  EXPECT_LE(a.metin->size(), 256 * 1024);
}

// The preview text of a body whose reading stopped early begins exactly as that of the
// whole body, wherever the reading stops: inside a tag, a reference or a paragraph end.
TEST_F(OkumaSinirlari, KismiOkunanGovdeAyniBaslar) {
  for (const int dolgu : {0, 1, 3, 7, 11, 4093}) {
    QByteArray xml = "<w:document><w:body>" + QByteArray(dolgu, ' ');
    for (int i = 0; xml.size() < 600 * 1024; ++i)
      xml += "<w:p><w:r><w:t xml:space=\"preserve\">Satır " + QByteArray::number(i) +
             " &amp; &lt;b&gt; é</w:t></w:r></w:p>";
    xml += "</w:body></w:document>";
    const QString ad = u"k%1.docx"_qs.arg(dolgu);
    ASSERT_TRUE(zipYaz(yol(ad), {{"word/document.xml", xml}}));
    const auto a = BelgeOnizleme::ayikla(yol(ad), u".docx"_qs);
    ASSERT_TRUE(a.metin);
    EXPECT_LT(a.metin->size(), belge_metni::onizlemeMetni(xml, {u"</w:p>"_qs}).size()) << "stopped early";
    EXPECT_EQ(a.metin->left(s::kOnizlemeMetinUzunlugu),
              belge_metni::onizlemeMetni(xml, {u"</w:p>"_qs}).left(s::kOnizlemeMetinUzunlugu))
        << dolgu;
  }
}
