// The agreement text: which file the loader picks, how each line and its emphasis are
// read, that runs stay plain text, and the rule that tells when the text has been read.

#include "destek/test_ortami.h"
#include "ekranlar/kurulum/sozlesme_metni.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

using namespace kavilo;
using sozlesme::Parca;
using sozlesme::SatirTuru;

// The callback hands metinSec one file per language code, so the whole fallback order can be
// checked with no real files. For "ar" with only "tr" and "en" present, the result is "EN"; take
// "en" away too and it is "TR". A text of nothing but white space counts as absent, yet a usable
// text comes back untrimmed, and with no file at all the result is kYuklenemedi.
TEST(SozlesmeYukleyici, DilSonraIngilizceSonraTurkce) {
  struct Durum {
    const char *ad;
    const char *kod;
    std::map<QString, QString> dosyalar;
    QString beklenen;
  };
  const Durum durumlar[] = {
      {"kendi dili", "tr", {{"tr", "TR"}, {"en", "EN"}}, "TR"},
      {"dosyasız dil İngilizce", "ar", {{"tr", "TR"}, {"en", "EN"}}, "EN"},
      {"İngilizce de yoksa Türkçe", "ar", {{"tr", "TR"}}, "TR"},
      {"boş metin sayılmaz", "de", {{"de", " \n\t"}, {"en", "EN"}}, "EN"},
      {"kırpılmadan döner", "en", {{"en", "  EN\n"}}, "  EN\n"},
      {"hiçbiri yok", "fr", {}, sozlesme::kYuklenemedi},
  };
  for (const Durum &d : durumlar) {
    QStringList sorulan;
    // The return type is spelled out because the two returns, nullopt and a QString, have
    // different types and could not be deduced as one.
    const QString m = sozlesme::metinSec(d.kod, [&](const QString &kod) -> std::optional<QString> {
      sorulan << kod;
      auto it = d.dosyalar.find(kod);
      if (it == d.dosyalar.end())
        return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(m, d.beklenen) << d.ad;
    // Only the first question is pinned here; the later order follows from the expected texts. The
    // list must not be empty, so the loader has to ask at least once.
    EXPECT_EQ(sorulan.first(), QString::fromLatin1(d.kod)) << d.ad;
  }
}

// The language is global state: baslat has to run before any switch, and sifirla at the end keeps
// the chosen language from leaking into later tests. Arabic gets the English text here, the same
// fallback as in the table above.
TEST(SozlesmeYukleyici, GomuluMetinlerDileGore) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  test::tamamla(AppL10n::baslat(depo));
  test::tamamla(AppL10n::dilDegistir(*AppDil::fromKod(QStringLiteral("tr"))));
  const QString tr = sozlesmeMetniYukle();
  EXPECT_TRUE(tr.startsWith("# KAVILO Kullanıcı Sözleşmesi")) << tr.left(40).toStdString();
  test::tamamla(AppL10n::dilDegistir(*AppDil::fromKod(QStringLiteral("ar"))));
  EXPECT_TRUE(sozlesmeMetniYukle().startsWith("# KAVILO User Agreement"));
  test::tamamla(AppL10n::dilDegistir(*AppDil::fromKod(QStringLiteral("tr"))));
  // Long enough that the read rule needs scrolling.
  EXPECT_GT(tr.count(u'\n'), 60);
  AppL10n::sifirla();
}

// A heading needs one to six "#" at the very start and then a space; seven, a missing space or an
// indent leave a paragraph whose text keeps its marks and leading spaces. A trailing "\r" is
// dropped, so files with Windows line ends read the same.
TEST(SozlesmeSatiri, SatirTurleri) {
  struct Durum {
    const char *satir;
    SatirTuru tur;
    int seviye;
    // Set for list items alone: 4 with no leading space, 16 with two. The document test below
    // expects that same 16 as the block's left margin.
    int girinti;
    const char *metin;
  };
  const Durum durumlar[] = {
      {"", SatirTuru::bosluk, 0, 0, ""},
      {"   \r", SatirTuru::bosluk, 0, 0, ""},
      {"---", SatirTuru::cizgi, 0, 0, ""},
      {"  ---  ", SatirTuru::cizgi, 0, 0, ""},
      {"# Başlık\r", SatirTuru::baslik, 1, 0, "Başlık"},
      {"### Üç", SatirTuru::baslik, 3, 0, "Üç"},
      {"###### Altı", SatirTuru::baslik, 6, 0, "Altı"},
      {"####### yedi", SatirTuru::paragraf, 0, 0, "####### yedi"},
      {"#title", SatirTuru::paragraf, 0, 0, "#title"},
      {"  # girintili", SatirTuru::paragraf, 0, 0, "  # girintili"},
      {"- madde", SatirTuru::madde, 0, 4, "madde"},
      {"  - iki boşluk", SatirTuru::madde, 0, 16, "iki boşluk"},
      {"* yıldız", SatirTuru::madde, 0, 4, "yıldız"},
      {"-bitişik", SatirTuru::paragraf, 0, 0, "-bitişik"},
      {"  düz satır", SatirTuru::paragraf, 0, 0, "  düz satır"},
  };
  for (const Durum &d : durumlar) {
    const sozlesme::Satir s = sozlesme::satirCoz(QString::fromUtf8(d.satir));
    EXPECT_EQ(s.tur, d.tur) << d.satir;
    EXPECT_EQ(s.seviye, d.seviye) << d.satir;
    EXPECT_EQ(s.girinti, d.girinti) << d.satir;
    EXPECT_EQ(s.metin, QString::fromUtf8(d.metin)) << d.satir;
  }
}

// In each expected run the first flag is bold and the second italic. A star that follows a letter
// or digit opens nothing, so "2*3*4" and "x*y* z" stay whole, and unpaired marks stay as text. An
// empty line gives one empty run, not an empty list.
TEST(SozlesmeSatiri, SatirIciVurgu) {
  struct Durum {
    const char *satir;
    QList<Parca> parcalar;
  };
  const Durum durumlar[] = {
      {"bir **kalın** söz", {{"bir "}, {"kalın", true, false}, {" söz"}}},
      {"*italik*", {{"italik", false, true}}},
      {"2*3*4", {{"2*3*4"}}},
      {"**", {{"**"}}},
      {"yalnız * yıldız", {{"yalnız * yıldız"}}},
      {"a *b* c **d**", {{"a "}, {"b", false, true}, {" c "}, {"d", true, false}}},
      {"x*y* z", {{"x*y* z"}}},
      {"<a href=\"x\">bağ</a>", {{"<a href=\"x\">bağ</a>"}}},
      {"", {{""}}},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(sozlesme::satirParcalari(QString::fromUtf8(d.satir)), d.parcalar) << d.satir;
}

TEST(SozlesmeSatiri, BelgeDuzMetinVeBicimler) {
  const auto belge = sozlesme::belgeYap(QStringLiteral("# Başlık\n\n<b>x</b> **kalın**\n  - madde"), 13, Qt::black);
  // Markup stays visible text; emphasis is a character format, not a tag.
  EXPECT_TRUE(belge->toPlainText().contains("<b>x</b> kalın"));
  EXPECT_FALSE(belge->toPlainText().contains("**"));
  const QTextBlock baslik = belge->begin();
  EXPECT_EQ(baslik.text(), "Başlık");
  EXPECT_EQ(baslik.begin().fragment().charFormat().fontWeight(), QFont::Bold);
  // The base size passed in is 13, and a level 1 heading comes out at 17.
  EXPECT_EQ(baslik.begin().fragment().charFormat().intProperty(QTextFormat::FontPixelSize), 17);
  const QTextBlock madde = belge->lastBlock();
  // The bullet is part of the block's own text, so anything that compares or copies the text sees
  // it.
  EXPECT_EQ(madde.text(), "•  madde");
  EXPECT_EQ(madde.blockFormat().leftMargin(), 16);
  bool kalinVar = false;
  // The blank line is a block of its own, so the paragraph is two blocks after the heading. Its
  // bold word is a separate fragment only because its format differs from the text around it; if
  // none is found, kalinVar stays false and the test fails.
  for (auto it = baslik.next().next().begin(); !it.atEnd(); ++it)
    if (it.fragment().text() == "kalın")
      kalinVar = it.fragment().charFormat().fontWeight() == QFont::Bold;
  EXPECT_TRUE(kalinVar);
}

namespace {

// An agreement in a scroll area of 300 × 200, shown.
struct Alan {
  QWidget pencere;
  QScrollArea *alan;
  SozlesmeOkumaIzleyici *izleyici;
  int sinyal = 0;
  Alan(const QString &metin, bool okunabilir) {
    auto *v = new QVBoxLayout(&pencere);
    alan = new QScrollArea(&pencere);
    alan->setWidgetResizable(true);
    auto *ic = new QWidget;
    auto *iv = new QVBoxLayout(ic);
    iv->addWidget(new SozlesmeMetni(metin, 13, ic));
    iv->addStretch(1);
    alan->setWidget(ic);
    v->addWidget(alan);
    izleyici = new SozlesmeOkumaIzleyici(alan, okunabilir);
    // Connected before the window is shown, so a signal that comes during the first layout is
    // counted too.
    QObject::connect(izleyici, &SozlesmeOkumaIzleyici::okunduSinyali, [this] { ++sinyal; });
    pencere.resize(300, 200);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
    test::olaylariIsle(50);
  }
};

QString uzunMetin() {
  QString m;
  for (int i = 0; i < 80; ++i)
    m += QStringLiteral("Satır %1 **kalın** ve düz metin.\n").arg(i);
  return m;
}

} // namespace

TEST(SozlesmeOkuma, SonaKirkPikselKalaOkunur) {
  Alan a(uzunMetin(), true);
  QScrollBar *c = a.alan->verticalScrollBar();
  // The steps below need a range well over 41; in a text that nearly fits, the first position
  // would already count as the end.
  ASSERT_GT(c->maximum(), 200);
  EXPECT_FALSE(a.izleyici->okundu());
  // What counts is the distance left to the end: 41 is still unread, 40 is read.
  c->setValue(c->maximum() - 41);
  EXPECT_FALSE(a.izleyici->okundu());
  c->setValue(c->maximum() - 40);
  EXPECT_TRUE(a.izleyici->okundu());
  // Scrolling back up keeps it read; the signal came once.
  c->setValue(0);
  c->setValue(c->maximum());
  EXPECT_TRUE(a.izleyici->okundu());
  EXPECT_EQ(a.sinyal, 1);
}

TEST(SozlesmeOkuma, SigarMetinOkunurHataCumlesiAsla) {
  Alan kisa(QStringLiteral("# Kısa\nBir satır."), true);
  // A text that fits needs no scrolling, so no scroll movement can trigger the rule; the watcher
  // has to notice it from the layout, which may take a moment.
  EXPECT_TRUE(test::bekleKadar([&] { return kisa.izleyici->okundu(); }, 2000));
  Alan hata(sozlesme::kYuklenemedi, false);
  // Events run first, since a check made at once would pass before the watcher had a chance to
  // act. With okunabilir false, even standing at the end does not count as reading.
  test::olaylariIsle(100);
  EXPECT_FALSE(hata.izleyici->okundu());
  hata.alan->verticalScrollBar()->setValue(hata.alan->verticalScrollBar()->maximum());
  EXPECT_FALSE(hata.izleyici->okundu());
}
