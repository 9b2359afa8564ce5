// Pure helpers of the shared UI elements: initials, emoji runs, key-cap tones, audio
// format colours, the buffering bars and the paged-view physics.

#include "widgets/avatar_gorseli.h"
#include "widgets/bombeli_zemin.h"
#include "widgets/dugmeler/tus_butonu.h"
#include "widgets/emoji_parcalari.h"
#include "widgets/goruntuleyici/hizli_sayfa_fizigi.h"
#include "widgets/video/tampon_animasyonu.h"

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Decodes the byte escapes below as UTF-8, so a case reads the same whatever charset the compiler
// assumes for the source.
QString u(const char *s) { return QString::fromUtf8(s); }

// Three emoji of two UTF-16 units each and two joiners of one unit: 8 units in all, which is the
// offset the boundary test counts with.
const char *kAile =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";      // man ZWJ woman ZWJ girl
const char *kEl = "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD";                                // waving hand, medium skin
// A flag is a pair of regional indicators, each a surrogate pair, so it takes 4 UTF-16 units.
// Nothing but the pairing marks where one flag ends and the next begins.
const char *kTR = "\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7";                                // flag TR
const char *kDE = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                                // flag DE
const char *kBir = "1\xEF\xB8\x8F\xE2\x83\xA3";                                      // keycap 1 with FE0F
const char *kDiyez = "#\xE2\x83\xA3";                                                // keycap # without FE0F
const char *kKalp = "\xE2\x9D\xA4\xEF\xB8\x8F";                                      // heart with FE0F
const char *kGokkusagi = "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88"; // rainbow flag
// black flag + tag letters g b e n g + cancel tag (England)
const char *kIngiltere =
    "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7\xF3\xA0\x81\xBF";

// The input stays as raw UTF-8 bytes so that it can also be printed when a case fails; the
// expected text is decoded when the table is built.
struct HarfDurumu {
  const char *ad;
  QString beklenen;
};

} // namespace

TEST(BasHarfler, KullanicininGorduguKarakterlerle) {
  // Several words give the first character of the first and of the last word, so "ali veli can"
  // skips v; a single word gives its first two characters. Some literals are broken in two because
  // a hex escape swallows every hex digit after it: \x9F followed directly by e or a would be read
  // as one longer number.
  const std::vector<HarfDurumu> durumlar = {
      {"", "?"},
      {"   \t\n ", "?"},
      {"\xC2\xA0\xE3\x80\x80", "?"}, // no-break space and ideographic space only
      {"  ahmet  ", "AH"},           // one word, spaces around it
      {"x", "X"},                    // one word shorter than two characters
      {"ali veli can", "AC"},        // first and last word
      {"Ay\xC5\x9F"
       "e\xE3\x80\x80Y\xC4\xB1lmaz",
       "AY"},                                             // split at an ideographic space
      {"\xC3\xB6mer", "\xC3\x96M"},                       // ö upper-cases to Ö
      {"e\xCC\x81mile zola", "E\xCC\x81Z"},               // e + combining acute is one character
      {"\xC5\x9F\xC3\xBCkr\xC3\xBC", "\xC5\x9E\xC3\x9C"}, // şükrü → ŞÜ
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(detail::basHarfleri(u(d.ad)), d.beklenen) << d.ad;
}

TEST(BasHarfler, EmojiBirKarakterSayilir) {
  EXPECT_EQ(detail::basHarfleri(u(kAile)), u(kAile));                     // a family is one character
  EXPECT_EQ(detail::basHarfleri(u(kAile) + u(kTR)), u(kAile) + u(kTR));   // two characters of one word
  EXPECT_EQ(detail::basHarfleri(u(kEl) + " deniz"), u(kEl) + "D");        // hand with its skin tone
  // The x is the third character of a single word, so it is left out. Four indicators in a row
  // have to be taken two by two.
  EXPECT_EQ(detail::basHarfleri(u(kTR) + u(kDE) + "x"), u(kTR) + u(kDE)); // flags are whole
  // The last word starts with a flag, which has no upper case and comes through unchanged.
  EXPECT_EQ(detail::basHarfleri("mert " + u(kTR)), "M" + u(kTR));
}

TEST(EmojiParcalari, Parcalama) {
  struct Durum {
    QString metin;
    // The pieces in order, true marking an emoji. Neighbouring text is one piece, but each emoji
    // is its own, so two hearts give two pieces.
    QList<MetinParcasi> beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"", {}},
      {"merhaba 123", {{"merhaba 123", false}}}, // digits without keycap mark are text
      {"Selam " + u(kEl), {{"Selam ", false}, {u(kEl), true}}},
      {u(kTR) + u(kDE), {{u(kTR), true}, {u(kDE), true}}},
      {"a" + u(kTR) + "b", {{"a", false}, {u(kTR), true}, {"b", false}}},
      {"biz " + u(kAile) + "!", {{"biz ", false}, {u(kAile), true}, {"!", false}}},
      {u(kBir) + " ve " + u(kDiyez), {{u(kBir), true}, {" ve ", false}, {u(kDiyez), true}}},
      {u(kKalp) + u(kKalp), {{u(kKalp), true}, {u(kKalp), true}}},
      {u(kGokkusagi), {{u(kGokkusagi), true}}},
      // the tag letters after the black flag belong to the same character
      {"go " + u(kIngiltere) + " go", {{"go ", false}, {u(kIngiltere), true}, {" go", false}}},
  };
  for (const auto &d : durumlar) {
    const auto p = parcalar(d.metin);
    EXPECT_EQ(p, d.beklenen) << d.metin.toStdString();
    // Joining the pieces must give back the input, so no character is lost, doubled or moved. For
    // the empty text there are no pieces and the joined string stays empty, which compares equal.
    QString birlesik;
    for (const auto &x : p)
      birlesik += x.metin;
    EXPECT_EQ(birlesik, d.metin);
  }
}

TEST(EmojiParcalari, KarakterSinirlariBayraklariBolmez) {
  // Boundaries are end offsets in UTF-16 units: 0 is not listed and the last one is the length of
  // the text.
  const QString kiz = u("\xF0\x9F\x91\xA7");
  EXPECT_EQ(karakterSinirlari(kiz + u(kTR)), (QList<qsizetype>{2, 6})); // Qt alone gives 2, 4, 6
  // The family ends at 8, then each flag adds 4: 12 and 16.
  EXPECT_EQ(karakterSinirlari(u(kAile) + u(kTR) + u(kDE)), (QList<qsizetype>{8, 12, 16}));
  EXPECT_EQ(karakterSinirlari(u(kTR) + u(kTR) + u(kTR)), (QList<qsizetype>{4, 8, 12}));
  // The letter ends at 1 and the flag at 5; the leftover indicator has no partner and forms a
  // character of 2 units, ending at 7.
  EXPECT_EQ(karakterSinirlari("a" + u(kTR) + u("\xF0\x9F\x87\xBA")),
            (QList<qsizetype>{1, 5, 7})); // lone third indicator
  EXPECT_EQ(karakterSinirlari(u("e\xCC\x81x")), (QList<qsizetype>{2, 3}));
  EXPECT_TRUE(karakterSinirlari("").isEmpty());
  // Splitting has to use the same boundaries, or the flag after the girl would be torn apart here
  // too.
  EXPECT_EQ(parcalar(kiz + u(kTR)), (QList<MetinParcasi>{{kiz, true}, {u(kTR), true}}));
}

TEST(EmojiParcalari, EmojiVarMi) {
  EXPECT_FALSE(emojiVarMi(""));
  // Digits and # carry Unicode's Emoji property by themselves, so a check on that property alone
  // would wrongly answer true here.
  EXPECT_FALSE(emojiVarMi("Çağrı 2024 #1"));
  EXPECT_TRUE(emojiVarMi("ok " + u(kBir)));
  EXPECT_TRUE(emojiVarMi(u(kTR)));
  EXPECT_TRUE(emojiVarMi("a" + u(kEl)));
}

TEST(TusTon, HslAydinligiSinirlarIcinde) {
  struct Durum {
    QColor renk;
    qreal fark;
  };
  for (const Durum &d : std::vector<Durum>{{QColor(0xE5, 0x39, 0x35), 0.12},
                                           {QColor(0xE5, 0x39, 0x35), -0.12},
                                           {QColor(0x1E, 0x88, 0xE5, 128), 0.12},
                                           {QColor(0x54, 0x6E, 0x7A), -0.3}}) {
    // Each row stays inside 0 to 1, so the plain sum is expected: E53935 has lightness (229 + 53)
    // / 510 = 0.553, and 0.12 more gives 0.673. Hue, saturation and alpha must not move.
    const QColor c = d.renk.toHsl(), t = tusTon(d.renk, d.fark).toHsl();
    EXPECT_NEAR(t.lightnessF(), c.lightnessF() + d.fark, 0.005);
    EXPECT_NEAR(t.hslHueF(), c.hslHueF(), 0.005);
    EXPECT_NEAR(t.hslSaturationF(), c.hslSaturationF(), 0.01);
    EXPECT_EQ(t.alpha(), c.alpha());
  }
  // Compared through rgba() because QColor's own equality also compares the colour model, and an
  // HSL white differs from an RGB white.
  EXPECT_EQ(tusTon(Qt::white, 0.12).rgba(), QColor(Qt::white).rgba());
  EXPECT_EQ(tusTon(Qt::black, -0.12).rgba(), QColor(Qt::black).rgba());
  // Lightness 240 / 255 = 0.941 plus 0.5 is 1.441, which is held at 1 and gives white.
  EXPECT_EQ(tusTon(QColor(0xF0, 0xF0, 0xF0), 0.5).rgba(), QColor(Qt::white).rgba());
}

TEST(SesUzantiRengi, Tablo) {
  // What follows the last dot decides, in any letter case, and a text without a dot counts as a
  // whole. So "yedek.tar.flac" is flac, while "mp3.bak" and "dosya." end in the fallback colour
  // that "xyz" gets.
  const std::vector<std::pair<const char *, QRgb>> durumlar = {
      {"mp3", 0xFFD81B60},
      {"MP3", 0xFFD81B60},
      {".mp3", 0xFFD81B60},
      {"\xC5\x9F"
       "ark\xC4\xB1.Mp3",
       0xFFD81B60},
      {"m4a", 0xFF8E24AA},
      {"AAC", 0xFF8E24AA},
      {"kitap.m4b", 0xFF8E24AA},
      {"wav", 0xFF1E88E5},
      {"wave", 0xFF1E88E5},
      {"aif", 0xFF1E88E5},
      {"aiff", 0xFF1E88E5},
      {"flac", 0xFF00897B},
      {"alac", 0xFF00897B},
      {"yedek.tar.flac", 0xFF00897B},
      {"ogg", 0xFF43A047},
      {"oga", 0xFF43A047},
      {"opus", 0xFF43A047},
      {"amr", 0xFFF4511E},
      {"3gp", 0xFFF4511E},
      {"awb", 0xFFF4511E},
      {"wma", 0xFF6D4C41},
      {"mid", 0xFF546E7A},
      {"midi", 0xFF546E7A},
      {"xyz", 0xFF5E35B1},
      {"", 0xFF5E35B1},
      {"dosya.", 0xFF5E35B1},
      {"mp3.bak", 0xFF5E35B1},
      {"..mp3", 0xFFD81B60},
  };
  for (const auto &[girdi, renk] : durumlar)
    EXPECT_EQ(sesUzantiRengi(u(girdi)).rgba(), renk) << girdi;
}

TEST(TamponAnimasyonu, CubukYukseklikleri) {
  // The values fit one triangle wave, rising from 0.25 to 1 over half a turn and falling back,
  // with each bar 0.2 of a turn ahead of the one before. For v = 0.25 the second bar is at 0.45:
  // 0.25 + 1.5 * 0.45 = 0.925.
  const std::vector<std::pair<qreal, std::array<qreal, 4>>> durumlar = {
      {0.0, {0.25, 0.55, 0.85, 0.85}},
      {0.5, {1.0, 0.7, 0.4, 0.4}},
      {0.25, {0.625, 0.925, 0.775, 0.475}},
  };
  for (const auto &[v, beklenen] : durumlar) {
    const auto oran = kavilo::TamponAnimasyonu::cubukOranlari(v);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(oran[i], beklenen[i], 1e-9) << "v=" << v << " i=" << i;
  }
  // Repeated adding of 0.01 gathers rounding error, so the last step may miss 1.0; the bounds hold
  // at any phase, so this does not matter.
  for (qreal v = 0; v <= 1.0; v += 0.01)
    for (qreal h : kavilo::TamponAnimasyonu::cubukOranlari(v)) {
      EXPECT_GE(h, 0.25 - 1e-9);
      EXPECT_LE(h, 1.0 + 1e-9);
    }
}

TEST(HizliSayfaFizigi, SabitlerVeKatmanlama) {
  // QScroller measures in metres, so a logical pixel is converted through the dpi: at 96 dpi 15
  // pixels are about 0.00397 m.
  constexpr qreal metre = 0.0254 / 96;
  const HizliSayfaFizigi f;
  const QScrollerProperties o = f.ozellikler(96);
  EXPECT_NEAR(o.scrollMetric(QScrollerProperties::DragStartDistance).toReal(), 15 * metre, 1e-12);
  EXPECT_NEAR(o.scrollMetric(QScrollerProperties::MinimumVelocity).toReal(), 50 * metre, 1e-12);
  EXPECT_NEAR(o.scrollMetric(QScrollerProperties::MaximumVelocity).toReal(), 4000 * metre, 1e-12);
  EXPECT_DOUBLE_EQ(HizliSayfaFizigi::tasinanHiz(1000), 600);

  // The base sets one metric that must come through, 0.42, and one that the physics sets itself,
  // where 0.5 must give way.
  QScrollerProperties taban;
  taban.setScrollMetric(QScrollerProperties::DecelerationFactor, 0.42);
  taban.setScrollMetric(QScrollerProperties::DragStartDistance, 0.5);
  const HizliSayfaFizigi ust = f.katmanla(taban);
  EXPECT_FALSE(f.taban().has_value()); // the original is unchanged
  // At twice the dpi a pixel is half as long, so the same 15 pixels now come to about 0.00198 m.
  const QScrollerProperties k = ust.ozellikler(192);
  EXPECT_NEAR(k.scrollMetric(QScrollerProperties::DecelerationFactor).toReal(), 0.42, 1e-12);
  EXPECT_NEAR(k.scrollMetric(QScrollerProperties::DragStartDistance).toReal(), 15 * 0.0254 / 192, 1e-12);
}
