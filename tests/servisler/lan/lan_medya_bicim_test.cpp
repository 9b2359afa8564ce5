// The media port's wire arithmetic as tables: the Range answers and the route and query
// decoding.
#include "servisler/lan/lan_medya_bicim.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavilo;
using namespace kavilo::lan_medya;

namespace {

// One row of the Range table: a header and a file size go in, the decision and its Content-Range
// text are expected out.
struct AralikDurumu {
  const char *ad;
  // An absent value means the request had no Range header. It is kept apart from a header that
  // cannot be parsed, though both expect the whole file with 200.
  std::optional<QString> range;
  qint64 boyut;
  // Both ends are inclusive, so the length is son - bas + 1: 500 to 999 is 500 bytes. The pair 0,
  // -1 gives length 0 and stands for "no bytes", for a 416 as well as for an empty file.
  AralikYaniti beklenen;
  const char *icerikAraligi;
};

// Malformed or foreign headers are ignored and give 200, while well-formed ranges that cannot be
// met give 416. An end past the file, even past 64 bits, is cut to the last byte, but a start that
// large is 416. Fifteen ranges still yield the first one; sixteen, or a header over 1 KiB, yield
// 416. An empty file answers 200 whatever the range asks.
TEST(LanMedyaBicim, RangeYanitlari) {
  const std::optional<QString> yok;
  // fromLatin1 copies the characters, so the row built from a temporary std::string keeps no
  // pointer into it.
  auto r = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
  const AralikDurumu durumlar[] = {
      {"baslik yok", yok, 1000, {200, 0, 999}, ""},
      {"tek bayt yoklamasi", r("bytes=0-0"), 1000, {206, 0, 0}, "bytes 0-0/1000"},
      {"acik uc", r("bytes=500-"), 1000, {206, 500, 999}, "bytes 500-999/1000"},
      {"uc dosyadan sonra", r("bytes=100-5000"), 1000, {206, 100, 999}, "bytes 100-999/1000"},
      {"son bayt", r("bytes=999-999"), 1000, {206, 999, 999}, "bytes 999-999/1000"},
      {"son N bayt", r("bytes=-500"), 1000, {206, 500, 999}, "bytes 500-999/1000"},
      {"son N dosyadan buyuk", r("bytes=-5000"), 1000, {206, 0, 999}, "bytes 0-999/1000"},
      {"yalniz ilk aralik", r("bytes=0-99,200-299"), 1000, {206, 0, 99}, "bytes 0-99/1000"},
      {"bosluklu", r(" bytes= 10 - 20 "), 1000, {206, 10, 20}, "bytes 10-20/1000"},
      {"baslangic sonda", r("bytes=1000-"), 1000, {416, 0, -1}, "bytes */1000"},
      {"baslangic otede", r("bytes=5000-"), 1000, {416, 0, -1}, "bytes */1000"},
      {"64 biti asan baslangic", r("bytes=99999999999999999999-"), 1000, {416, 0, -1}, "bytes */1000"},
      {"64 biti asan uc", r("bytes=0-99999999999999999999"), 1000, {206, 0, 999}, "bytes 0-999/1000"},
      {"son sifir bayt", r("bytes=-0"), 1000, {416, 0, -1}, "bytes */1000"},
      {"on alti aralik", r("bytes=0-0,1-1,2-2,3-3,4-4,5-5,6-6,7-7,8-8,9-9,10-10,11-11,12-12,13-13,14-14,15-15"), 1000,
       {416, 0, -1}, "bytes */1000"},
      {"on bes aralik", r("bytes=0-0,1-1,2-2,3-3,4-4,5-5,6-6,7-7,8-8,9-9,10-10,11-11,12-12,13-13,14-14"), 1000,
       {206, 0, 0}, "bytes 0-0/1000"},
      {"1 KiB ustu baslik", r(("bytes=0-" + std::string(1100, '9')).c_str()), 1000, {416, 0, -1}, "bytes */1000"},
      {"bos dosya, aralik", r("bytes=0-99"), 0, {200, 0, -1}, ""},
      {"bos dosya, son N", r("bytes=-5"), 0, {200, 0, -1}, ""},
      {"bos dosya, otede", r("bytes=5000-"), 0, {200, 0, -1}, ""},
      {"baska birim", r("items=0-5"), 1000, {200, 0, 999}, ""},
      {"tiresiz", r("bytes=5"), 1000, {200, 0, 999}, ""},
      {"sayi degil", r("bytes=a-5"), 1000, {200, 0, 999}, ""},
      {"eksi isaretli", r("bytes=--5"), 1000, {200, 0, 999}, ""},
      {"ters aralik", r("bytes=500-100"), 1000, {200, 0, 999}, ""},
      {"yalniz birim", r("bytes="), 1000, {200, 0, 999}, ""},
  };
  for (const AralikDurumu &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const AralikYaniti y = aralikCoz(d.range, d.boyut);
    EXPECT_EQ(y.durum, d.beklenen.durum);
    EXPECT_EQ(y.bas, d.beklenen.bas);
    EXPECT_EQ(y.son, d.beklenen.son);
    EXPECT_EQ(icerikAraligi(y, d.boyut), QString::fromLatin1(d.icerikAraligi));
  }
}

// The decision sees only the header, not the file size. Of a download split into 0-131071 and
// 131072-262143 only the first part counts, so it is recorded once; the one-byte probe 0-0 and a
// suffix such as -500 do not count.
TEST(LanMedyaBicim, TeslimYalnizButunVeIlkParcadaKaydedilir) {
  const std::pair<std::optional<QString>, bool> durumlar[] = {
      {std::nullopt, true},
      {QStringLiteral("bytes=0-"), true},
      {QStringLiteral("bytes=0-131071"), true},
      {QStringLiteral("bytes=0-0"), false},
      {QStringLiteral("bytes=131072-262143"), false},
      {QStringLiteral("bytes=-500"), false},
  };
  for (const auto &[range, beklenen] : durumlar)
    EXPECT_EQ(teslimKaydedilirMi(range), beklenen) << (range ? range->toStdString() : "(yok)");
}

struct RotaDurumu {
  const char *yol;
  Rota rota;
  const char *anahtar;
};

// Matching is exact: case matters, one leading slash is required, and a keyed route takes one
// non-empty segment with nothing after it.
TEST(LanMedyaBicim, Rotalar) {
  const RotaDurumu durumlar[] = {
      {"/avatar", Rota::avatar, ""},
      {"/medya/abc", Rota::medya, "abc"},
      {"/medya_proxy/abc", Rota::medya, "abc"},
      {"/video_akis/abc", Rota::akis, "abc"},
      {"/ses_akis/abc", Rota::akis, "abc"},
      {"/video_parca/abc", Rota::parcali, "abc"},
      {"/avatar/x", Rota::bilinmeyen, ""},
      {"/medya", Rota::bilinmeyen, ""},
      {"/medya/", Rota::bilinmeyen, ""},
      {"/medya/abc/", Rota::bilinmeyen, ""},
      {"/medya/a/b", Rota::bilinmeyen, ""},
      {"//medya/abc", Rota::bilinmeyen, ""},
      {"medya/abc", Rota::bilinmeyen, ""},
      {"/MEDYA/abc", Rota::bilinmeyen, ""},
      {"/thumbnail/abc", Rota::bilinmeyen, ""},
      {"/", Rota::bilinmeyen, ""},
      {"", Rota::bilinmeyen, ""},
  };
  for (const RotaDurumu &d : durumlar) {
    SCOPED_TRACE(d.yol);
    const Istek s = istekCoz(QString::fromLatin1(d.yol), {});
    EXPECT_EQ(s.rota, d.rota);
    // Checked for rejected paths too: "/medya/a/b" must leave the key empty, not hand on "a" or
    // "a/b".
    EXPECT_EQ(s.anahtar, QString::fromLatin1(d.anahtar));
  }
}

// Unusable query values fall back to defaults and leave the rest of the request intact.
TEST(LanMedyaBicim, SorguDegerleri) {
  struct Durum {
    // Values are given already decoded; the plus in "a b+c" must survive, not become a space.
    QHash<QString, QString> sorgu;
    QString token;
    // Set by "1" alone; "true" and "0" both leave it false.
    bool yedek;
    // Negative, fractional, empty and non-numeric text all become 0, so 0 does not tell a missing
    // value from a bad one.
    qint64 n, i;
  };
  const Durum durumlar[] = {
      {{}, QString(), false, 0, 0},
      {{{"token", "a b+c"}, {"yedek", "1"}, {"n", "20"}, {"i", "3"}}, QStringLiteral("a b+c"), true, 20, 3},
      {{{"yedek", "true"}, {"n", "-4"}, {"i", "2.5"}}, QString(), false, 0, 0},
      {{{"yedek", "0"}, {"n", ""}, {"i", "x"}}, QString(), false, 0, 0},
  };
  for (const Durum &d : durumlar) {
    const Istek s = istekCoz(QStringLiteral("/medya/k"), d.sorgu);
    EXPECT_EQ(s.token, d.token);
    EXPECT_EQ(s.yedek, d.yedek);
    EXPECT_EQ(s.n, d.n);
    EXPECT_EQ(s.i, d.i);
  }
}

} // namespace
