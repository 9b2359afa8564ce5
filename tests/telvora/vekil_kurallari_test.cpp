// The proxy's pure rules: whole-file range answers, virtual segment bounds, time-seek
// headers, content types and signatures, its own playlists, clean-up and log shortening.

#include "core/media_proxy_rules.h"
#include "utils/http10_file_server.h"

#include <gtest/gtest.h>

using namespace telvora;
using namespace std::chrono_literals;

// The end offset is inclusive, so a reply without bytes is written as start 0, end -1, while a
// whole 10-byte file is 0 to 9. A suffix range counts back from the end: "bytes=-4" of 10 starts
// at 10 - 4 = 6, and "bytes=-40" is held at 0 instead of going negative. An end past the file is
// cut to 9, but a start past it gives 416. A unit other than bytes is ignored, so "items=0-3" gets
// the plain 200.
TEST(VekilKurallari, TamDosyaAraliklari) {
  const struct {
    const char *range; // nullptr: no header
    qint64 length;
    int status;
    qint64 start, end;
  } tablo[] = {
      {nullptr, 10, 200, 0, 9},      {"bytes=0-", 10, 206, 0, 9},    {"bytes=-4", 10, 206, 6, 9},
      {"bytes=-40", 10, 206, 0, 9},  {"bytes=5-100", 10, 206, 5, 9}, {"bytes=12-", 10, 416, 0, -1},
      {"bytes=5-3", 10, 416, 0, -1}, {nullptr, 0, 200, 0, -1},       {"bytes=0-", 0, 416, 0, -1},
      {"bytes=-5", 0, 416, 0, -1},   {"bytes=-0", 10, 416, 0, -1},   {"items=0-3", 10, 200, 0, 9},
  };
  for (const auto &s : tablo) {
    // A null table entry becomes nullopt, which keeps "no header sent" distinct from a header with
    // an empty value.
    const auto a = Http10FileServer::decide(s.range ? std::optional<QByteArray>(s.range) : std::nullopt, s.length,
                                            "video/mp4", false);
    ASSERT_TRUE(a) << s.range;
    EXPECT_EQ(a->status, s.status) << s.range;
    EXPECT_EQ(a->start, s.start) << s.range;
    EXPECT_EQ(a->end, s.end) << s.range;
  }
  // These yield no decision at all, unlike the 416 rows above, so a caller must test the optional
  // before using it. Besides malformed text, this covers several ranges in one header and a
  // 20-digit start that does not fit in qint64.
  for (const char *kotu : {"bytes=abc", "bytes=0-1,5-6", "bytes=5", "bytes=1-2-3", "bytes=99999999999999999999-"})
    EXPECT_FALSE(Http10FileServer::decide(QByteArray(kotu), 10, "video/mp4", false)) << kotu;

  const auto tam = Http10FileServer::decide(std::nullopt, 10, "video/mp4", false);
  EXPECT_EQ(tam->headBytes(), "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 10\r\n"
                              "Accept-Ranges: bytes\r\n\r\n");
  EXPECT_TRUE(tam->sendsBody);
  // The last argument marks a HEAD request. The head still announces the 206 and its 10 bytes as
  // for a GET; only sendsBody changes.
  const auto parca = Http10FileServer::decide(QByteArray("bytes=0-"), 10, "video/mp4", true);
  EXPECT_EQ(parca->headBytes(), "HTTP/1.0 206 Partial Content\r\nContent-Type: video/mp4\r\nContent-Length: 10\r\n"
                                "Accept-Ranges: bytes\r\nContent-Range: bytes 0-9/10\r\n\r\n");
  // The text depends on the bytes covered, not on the status: 0-9 of 10 is the full file even
  // though the reply is a 206.
  EXPECT_EQ(parca->rangeText(), "full file");
  EXPECT_FALSE(parca->sendsBody); // HEAD
  const auto yok = Http10FileServer::decide(QByteArray("bytes=12-"), 10, "video/mp4", false);
  EXPECT_EQ(yok->headBytes(),
            "HTTP/1.0 416 Range Not Satisfiable\r\nContent-Range: bytes */10\r\nContent-Length: 0\r\n\r\n");
  EXPECT_FALSE(yok->sendsBody);
  // An empty file is answered with 200, yet there is nothing to send, so sendsBody is false for a
  // GET too.
  EXPECT_FALSE(Http10FileServer::decide(std::nullopt, 0, "video/mp4", false)->sendsBody);
}

// The two bounds are treated differently: an end beyond the file is cut to size - 1 (5000 becomes
// 999), but a start equal to the size is refused, since no byte exists there. Signs, letters,
// empty text and numbers too long for qint64 are refused as well.
TEST(VekilKurallari, SanalParcaSinirlari) {
  const struct {
    const char *s, *e;
    qint64 size;
    bool ok;
    qint64 start, end;
  } tablo[] = {{"0", "187", 1000, true, 0, 187},     {"188", "5000", 1000, true, 188, 999},
               {"999", "999", 1000, true, 999, 999}, {"1000", "1200", 1000, false, 0, 0},
               {"10", "5", 1000, false, 0, 0},       {"-1", "5", 1000, false, 0, 0},
               {"x", "5", 1000, false, 0, 0},        {"1234567890123456789012345", "5", 1000, false, 0, 0},
               {"", "5", 1000, false, 0, 0}};
  for (const auto &s : tablo) {
    const auto b = MediaProxyRules::virtualSegmentBounds(s.s, s.e, s.size);
    // This has to be an ASSERT comparing presence first; the bounds are read only when a value
    // exists, so the zeros in the refused rows are just fillers.
    ASSERT_EQ(b.has_value(), s.ok) << s.s << "-" << s.e;
    if (b) {
      EXPECT_EQ(b->start, s.start);
      EXPECT_EQ(b->end, s.end);
    }
  }
  // Where an origin's 206 begins, for a segment resumed after a break.
  const std::pair<const char *, std::optional<qint64>> basladigi[] = {
      {"bytes 37600-93999/94000", 37600}, {"bytes 0-0/*", 0},        {" bytes 7-9/10 ", 7},
      {"bytes 5-3/10", std::nullopt},     {"bytes */94000", std::nullopt}, {"bytes 1-x/2", std::nullopt},
      {"", std::nullopt},                 {"bytes 99999999999999999999-1/2", std::nullopt}};
  // Only the start is returned, but the rest must still parse: "1-x" and the reversed "5-3" give
  // nullopt. An unknown total, written as *, is accepted, as are spaces around the value.
  for (const auto &[metin, bas] : basladigi)
    EXPECT_EQ(MediaProxyRules::contentRangeStart(metin), bas) << metin;
}

// Times may be plain seconds, m:s or h:m:s, so 0:01:30.000 is 0 × 3600 + 1 × 60 + 30 = 90 s.
// Anything unusable gives 0 ms, the same as an explicit "npt=0-", so a caller cannot tell a bad
// header from a request for the beginning. Huge values such as 1e300 also end at 0 rather than
// overflowing the milliseconds.
TEST(VekilKurallari, ZamanAtlamaBasligi) {
  const struct {
    const char *deger;
    std::chrono::milliseconds sonuc;
  } tablo[] = {
      {"npt=90-", 90s},  {"npt=0:01:30.000-", 90s}, {"npt=01:30-", 90s}, {"NPT = 90.5-", 90500ms},     {"npt=-", 0ms},
      {"bytes=0-", 0ms}, {"npt=1:2:3:4-", 0ms},     {"npt=1e300-", 0ms}, {"npt=99999999:00:00-", 0ms}, {"npt=0-", 0ms},
      {"", 0ms},         {"npt=1:x-", 0ms}};
  for (const auto &s : tablo)
    EXPECT_EQ(MediaProxyRules::parseTimeSeekRange(QString(s.deger)), s.sonuc) << s.deger;
  EXPECT_EQ(MediaProxyRules::parseTimeSeekRange(std::nullopt), 0ms);
  // NaN and inf can pass as floating-point numbers, so they need rejecting apart from plain
  // garbage like "abc".
  for (const char *t : {"NaN", "-3", "1e20", "inf", "abc"})
    EXPECT_EQ(MediaProxyRules::parseSecondsQuery(t), 0ms) << t;
  EXPECT_EQ(MediaProxyRules::parseSecondsQuery("12.5"), 12500ms);
}

TEST(VekilKurallari, TurlerVeImzalar) {
  const struct {
    const char *yol, *tur;
  } turler[] = {{"/a/B.M3U8", "application/x-mpegURL"},
                {"x.m3u", "application/x-mpegURL"},
                {"x.m4s", "video/mp4"},
                {"x.TS", "video/mp2t"},
                {"x.mkv", "video/x-matroska"},
                {"x.srt", "application/x-subrip"},
                {"x.aac", "audio/aac"},
                {"x.webm", "application/octet-stream"}};
  for (const auto &s : turler)
    EXPECT_EQ(MediaProxyRules::contentTypeForPath(s.yol), s.tur) << s.yol;
  EXPECT_EQ(MediaProxyRules::registeredExtension("/v/Film.MP4"), ".mp4");
  // An unregistered extension gives an empty string here, matching the application/octet-stream
  // fallback for the same extension above.
  EXPECT_EQ(MediaProxyRules::registeredExtension("/v/film.webm"), "");

  EXPECT_TRUE(MediaProxyRules::isHlsResponse("http://h/x.m3u8?a", "text/plain"));
  EXPECT_FALSE(MediaProxyRules::isHlsResponse("http://h/X.M3U8", "video/mp2t"));
  EXPECT_TRUE(MediaProxyRules::isHlsResponse("http://h/x", "Application/VND.Apple.MpegURL"));
  EXPECT_TRUE(MediaProxyRules::isSubtitleResponse("http://h/X.SRT", ""));
  EXPECT_TRUE(MediaProxyRules::isSubtitleResponse("http://h/x", "text/vtt"));
  // The type is compared as a whole, so a charset parameter is enough to stop the match when the
  // path has no subtitle extension.
  EXPECT_FALSE(MediaProxyRules::isSubtitleResponse("http://h/x", "text/vtt; charset=utf-8"));

  // The ftyp sample passes its length, 4 + 8 = 12, because the leading zero bytes would otherwise
  // end the string at once. Its literal is split so that the "f" of ftyp is not read as another
  // hex digit of \x18. The AAC and JPEG samples both begin with FF, so the second byte has to
  // decide between them.
  const struct {
    QByteArray bytes;
    const char *imza;
  } imzalar[] = {{"", "empty"},
                 {"\x47\x40", "mpeg-ts (0x47)"},
                 {"\xFF\xF1", "aac-adts (0xFFFx)"},
                 {QByteArray("\0\0\0\x18"
                             "ftypisom",
                             12),
                  "fmp4 (ftyp)"},
                 {"\xFF\xD8\xFF", "jpeg (real)"},
                 {"\x89PNG", "png"},
                 {"\x0a", "unknown (0x0a)"}};
  for (const auto &s : imzalar)
    EXPECT_EQ(MediaProxyRules::identifyByteSignature(s.bytes), s.imza);
}

TEST(VekilKurallari, TekParcaVeAnahtarKareListeleri) {
  // Without a duration, 99999 s stands in for both the target and the segment length.
  EXPECT_EQ(MediaProxyRules::singleSegmentPlaylist("http://p/file/x.mp4", std::nullopt),
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:99999\n"
            "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:99999.000,\nhttp://p/file/x.mp4\n#EXT-X-ENDLIST\n");
  // The target duration is rounded up (12.3456 to 13) so that it is not below the segment's own
  // length, which is rounded to three decimals.
  EXPECT_TRUE(MediaProxyRules::singleSegmentPlaylist("u", 12.3456)
                  .contains("TARGETDURATION:13\n"
                            "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:12.346,\n"));

  // 100 MB, keyframes every 2 s of PTS, no known duration: 20 s segments, the last from
  // its byte share of S / 625000.
  const qint64 size = 100'000'000;
  std::vector<KeyframeInfo> pts;
  std::vector<qint64> offsets;
  for (int i = 0; i < 80; ++i) {
    // PTS run at 90 kHz, so a step of 180000 is 2 s, and ten keyframes make 20 s and 12,500,000
    // bytes.
    pts.push_back({qint64(i) * 1'250'000, 126000 + qint64(i) * 180000});
    offsets.push_back(qint64(i) * 1'250'000);
  }
  const auto p = MediaProxyRules::keyframePlaylist("http://p/file/k.ts", size, std::nullopt, pts, offsets);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->ptsTimed);
  // 80 keyframes in groups of ten give 8 segments. The last begins at keyframe 70, byte
  // 87,500,000, and has no later keyframe to measure against, so its 12,500,000 bytes / 625000
  // give 20 s.
  EXPECT_EQ(p->segments, 8);
  EXPECT_TRUE(p->text.contains("#EXTINF:20.000,\nhttp://p/file/k.ts?start=0&end=12499999\n"));
  EXPECT_TRUE(p->text.contains("#EXTINF:20.000,\nhttp://p/file/k.ts?start=12500000&end=24999999\n"));
  EXPECT_TRUE(p->text.contains("#EXTINF:20.000,\nhttp://p/file/k.ts?start=87500000&end=99999999\n#EXT-X-ENDLIST\n"));

  // PTS wrapping past 2^33 keeps positive durations; with a known duration the last
  // segment gets what is left.
  std::vector<KeyframeInfo> sarma = {{0, (qint64(1) << 33) - 900000}, {1000, 900000}, {2000, 2'700'000}};
  // From 2^33 - 900000 to 900000 is 1,800,000 ticks modulo 2^33, or 20 s, where a plain
  // subtraction would be negative. The next step is 20 s too, leaving 45 - 40 = 5 s for the last
  // segment.
  const auto w = MediaProxyRules::keyframePlaylist("f", 3000, 45.0, sarma, {0, 1000, 2000});
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->ptsTimed);
  EXPECT_TRUE(w->text.contains("#EXTINF:20.000,\nf?start=0&end=999\n#EXTINF:20.000,\nf?start=1000&end=1999\n"
                               "#EXTINF:5.000,\nf?start=2000&end=2999\n"));
  // A known duration shorter than the PTS span would give the last segment a negative
  // value: byte shares instead (B = 3000 / 10 × 20 bytes: one segment of all of it).
  const auto kisa = MediaProxyRules::keyframePlaylist("f", 3000, 10.0, sarma, {0, 1000, 2000});
  ASSERT_TRUE(kisa);
  EXPECT_FALSE(kisa->ptsTimed);
  EXPECT_EQ(kisa->text.count("#EXTINF:"), 1);
  EXPECT_TRUE(kisa->text.contains("#EXTINF:10.000,\nf?start=0&end=2999\n"));

  // Byte mode: 6.25 MB with no known duration is 10 s, 20 s is all of it; a tiny last
  // share gets 0.1 s.
  const auto bayt = MediaProxyRules::keyframePlaylist("f", 50'000'000, std::nullopt, std::nullopt,
                                                      {0, 10'000'000, 12'500'000, 49'999'990});
  ASSERT_TRUE(bayt);
  EXPECT_FALSE(bayt->ptsTimed);
  EXPECT_EQ(bayt->segments, 3);
  // At 625000 bytes per second, 20 s is 12,500,000 bytes: the keyframe at 10,000,000 comes too
  // early to cut, the one at 12,500,000 fits exactly. The next cut can only be at 49,999,990,
  // which makes a segment of about 60 s. The last 10 bytes would round to 0.000 s without the 0.1
  // s minimum.
  EXPECT_TRUE(bayt->text.contains("#EXTINF:20.000,\nf?start=0&end=12499999\n#EXTINF:60.000,\n"
                                  "f?start=12500000&end=49999989\n#EXTINF:0.100,\nf?start=49999990&end=49999999\n"));
  // A lone keyframe in a 1000-byte file gives no playlist, so callers must handle the empty
  // result.
  EXPECT_FALSE(MediaProxyRules::keyframePlaylist("f", 1000, std::nullopt, std::nullopt, {0}));
}

// Keys are found by their place in a URL, whether a query, a newline or a further path part
// follows, and an extension belongs to the key. Keys that the text does not name are left out of
// the result.
TEST(VekilKurallari, TemizlikVeKayitKisaltma) {
  const QStringList anahtarlar = {"aaaaaaaaaaaaaaaa.ts", "bbbbbbbbbbbbbbbb", "cccccccccccccccc",
                                  "dddddddddddddddd.mp4"};
  EXPECT_EQ(MediaProxyRules::keysNamedIn("x\nhttp://h:1/file/aaaaaaaaaaaaaaaa.ts?start=0&end=9\n", anahtarlar),
            (QStringList{"aaaaaaaaaaaaaaaa.ts"}));
  EXPECT_EQ(MediaProxyRules::keysNamedIn("#EXTINF:1,\nhttp://h:1/stream/bbbbbbbbbbbbbbbb\n", anahtarlar),
            (QStringList{"bbbbbbbbbbbbbbbb"}));
  EXPECT_EQ(MediaProxyRules::keysNamedIn("http://h:1/alt-audio/cccccccccccccccc/master.m3u8", anahtarlar),
            (QStringList{"cccccccccccccccc"}));

  // User info and query are dropped because they can carry credentials, and %20 is decoded for
  // reading.
  EXPECT_EQ(MediaProxyRules::shortenUrl("https://user:pw@cdn.example/a%20b/x.m3u8?sig=SECRET&t=1"),
            "https://cdn.example/a b/x.m3u8");
  EXPECT_EQ(MediaProxyRules::shortenUrl("http://h/" + QString(200, 'x')).size(), 161);
  // Only the long path part is cut, to its first four characters; the short file name after it
  // stays readable.
  EXPECT_EQ(MediaProxyRules::shortenTokens("GET /stream/abcdefghijklmnop/seg1.ts"), "GET /stream/abcd…/seg1.ts");
}
