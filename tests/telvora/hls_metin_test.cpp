// Playlist reading and rewriting, the joined stream's playlists, subtitles.

#include "utils/hls_alt_audio_playlist_renderer.h"
#include "utils/hls_parser.h"
#include "utils/subtitle_converter.h"

#include <gtest/gtest.h>

using namespace telvora;
using namespace std::chrono_literals;

namespace {
// Base for the relative addresses below: resolving keeps the scheme, host and port 8443 and drops
// master.m3u8 with its query; a leading slash drops /a/b as well.
const QString kMaster = QStringLiteral("https://cdn.example.com:8443/a/b/master.m3u8?sig=1");
} // namespace

TEST(HlsMetin, VaryantlarSiraVeOzellikler) {
  const QString master = QStringLiteral(
      "#EXTM3U\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",DEFAULT=NO,URI=\"en/a.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Türkçe\",AUTOSELECT=YES,DEFAULT=YES,URI=\"/tr.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",URI=\"s.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,NAME=\"bos\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"aud\"\r\n"
      "low.m3u8\r\n"
      "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=1000000,BANDWIDTH=2400000\n"
      "#EXT-X-FOO\n\n"
      "high.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1200000\nmid1.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1200000\nmid2.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=999999999999999999999999999999\nhuge.m3u8\n"
      "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9000000,URI=\"iframe.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=5\n");
  EXPECT_TRUE(HlsParser::isMasterPlaylist(master));
  const auto v = HlsParser::extractVariants(master, kMaster);
  // Six STREAM-INF tags give five variants, since the last one has no address line after it. The
  // I-FRAME tag is not a variant either, or its 9000000 would head the list.
  ASSERT_EQ(v.size(), 5);
  // Highest bandwidth first, and equal values keep their playlist order, as mid1 and mid2 show.
  // high counts with its AVERAGE-BANDWIDTH of 1000000, not the 2400000 beside it. The number of
  // huge does not fit a qint64; it becomes 0, which sorts the variant last instead of dropping it.
  const struct {
    qint64 bandwidth;
    const char *url;
  } beklenen[] = {{1200000, "mid1"}, {1200000, "mid2"}, {1000000, "high"}, {800000, "low"}, {0, "huge"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(v[i].bandwidth, beklenen[i].bandwidth) << i;
    EXPECT_EQ(v[i].url, "https://cdn.example.com:8443/a/b/" + QString(beklenen[i].url) + ".m3u8") << i;
  }
  EXPECT_EQ(v[3].audioGroup, "aud");
  EXPECT_TRUE(v[0].audioGroup.isNull());

  const auto r = HlsParser::extractAudioRenditions(master, kMaster);
  // Three of the four MEDIA tags count: SUBTITLES is left out, while the audio entry with neither
  // GROUP-ID nor URI is kept, with an empty group and no address.
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(r[0].uri, "https://cdn.example.com:8443/a/b/en/a.m3u8");
  EXPECT_FALSE(r[0].isDefault);
  EXPECT_EQ(r[1].name, "Türkçe");
  EXPECT_EQ(r[1].uri, "https://cdn.example.com:8443/tr.m3u8");
  EXPECT_TRUE(r[1].isDefault);
  EXPECT_EQ(r[2].groupId, "");
  EXPECT_FALSE(r[2].uri);
}

TEST(HlsMetin, AdresCozumu) {
  // Row by row: an absolute address ignores the base; one starting with // takes only the scheme,
  // so port 444 is gone; a root path keeps host and port, except port 80, http's default; ..
  // climbs one folder; the address's own query stays and the base's is not carried over.
  const struct {
    const char *uri;
    const char *taban;
    const char *sonuc;
  } tablo[] = {
      {"http://x/y.ts", "https://h/p.m3u8", "http://x/y.ts"},
      {"//cdn2/z.ts", "https://h:444/p.m3u8", "https://cdn2/z.ts"},
      {"/root.ts", "https://h:8443/a/b.m3u8?q=1", "https://h:8443/root.ts"},
      {"/root.ts", "http://h:80/a/b.m3u8", "http://h/root.ts"},
      {"../c.ts", "http://h/a/b/p.m3u8", "http://h/a/c.ts"},
      {"s.ts?x=1", "http://h/a/p.m3u8?tok=2", "http://h/a/s.ts?x=1"},
  };
  for (const auto &s : tablo)
    EXPECT_EQ(HlsParser::resolveUrl(s.uri, s.taban), QString(s.sonuc)) << s.uri;
}

TEST(HlsMetin, ParcalarVeSure) {
  const QString media = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:10\n"
                                       "#EXTINF:9.97,\na.ts\n"
                                       "#EXTINF:10.01,title\n#EXT-X-BYTERANGE:100@0\nb.ts\n"
                                       "#EXTINF:5,\n#EXT-X-PROGRAM-DATE-TIME:2020-01-01T00:00:00Z\nlost.ts\n"
                                       "orphan.ts\n"
                                       "#EXTINF:1e309,\nc.ts\n#EXTINF:-5,\nd.ts\n#EXTINF:abc,\ne.ts\n");
  const auto s = HlsParser::extractSegments(media, QStringLiteral("http://h/v/p.m3u8"));
  // Six EXTINF tags give five segments. A BYTERANGE line may stand between EXTINF and the address,
  // but PROGRAM-DATE-TIME there breaks the pair and lost.ts is passed over, as is orphan.ts, which
  // has no EXTINF.
  ASSERT_EQ(s.size(), 5);
  EXPECT_EQ(s[0].url, "http://h/v/a.ts");
  EXPECT_DOUBLE_EQ(s[1].duration, 10.01);
  EXPECT_EQ(s[1].url, "http://h/v/b.ts");
  // An overflowing, negative or unreadable duration turns into 0, and the segment itself stays in
  // the list.
  for (int i = 2; i < 5; ++i)
    EXPECT_EQ(s[i].duration, 0.0) << i;
  EXPECT_EQ(HlsParser::totalDuration(media), std::nullopt);
  // The sum runs over the EXTINF tags, not over the segments extracted above: 9.97 + 10.01 + 5 =
  // 24.98 s, with the 5 s of lost.ts included and the three bad values adding nothing.
  EXPECT_EQ(HlsParser::totalDuration(media + "#EXT-X-ENDLIST\n"), std::chrono::milliseconds(24980));
  EXPECT_EQ(HlsParser::totalDuration("#EXTINF:9.97,\na\n#EXTINF:10.01,\nb\n#EXT-X-ENDLIST"), 19980ms);
  // A sum of zero counts as unknown, not as a length of 0 ms.
  EXPECT_EQ(HlsParser::totalDuration("#EXTINF:0,\na\n#EXT-X-ENDLIST"), std::nullopt);
}

TEST(HlsMetin, YenidenYazim) {
  const QString media = QStringLiteral("#EXTM3U\r\n"
                                       "#EXT-X-KEY:METHOD=AES-128,URI=\"k/key.bin\",IV=0x1\r\n"
                                       "#EXT-X-MAP:URI=\"file:///etc/passwd\"\n"
                                       "#EXTINF:4,\r\n"
                                       "s1.ts\r\n"
                                       "#EXTINF:4,\n#EXT-X-BYTERANGE:10@0\nhttps://o.example/s2.ts\n"
                                       "#EXTINF:4,\ndata:video/mp2t;base64,AAAA\n"
                                       "#EXTINF:4,\n#EXT-X-DISCONTINUITY\nskipped.ts\n"
                                       "#EXTINF:4,\ns3.ts\n#EXT-X-ENDLIST\n");
  QStringList yazilan;
  const QString out = HlsParser::rewritePlaylist(media, QStringLiteral("http://o.example/p/m.m3u8"),
                                                 QStringLiteral("http://10.0.0.2:4000"), QStringLiteral("tok"),
                                                 [&](const QString &u) { yazilan << u; });
  // Split at the line feed only, so a carriage return the rewriter keeps shows at the end of its
  // line: the KEY and EXTINF tags keep theirs, the rewritten address of s1.ts loses it.
  const QStringList satirlar = out.split(u'\n');
  EXPECT_EQ(satirlar[1], "#EXT-X-KEY:METHOD=AES-128,URI=\"http://10.0.0.2:4000/stream/tok?url="
                         "http%3A%2F%2Fo.example%2Fp%2Fk%2Fkey.bin\",IV=0x1\r");
  EXPECT_EQ(satirlar[2], "#EXT-X-MAP:URI=\"file:///etc/passwd\"");
  EXPECT_EQ(satirlar[3], "#EXTINF:4,\r");
  EXPECT_EQ(satirlar[4], "http://10.0.0.2:4000/stream/tok/seg1.ts?url=http%3A%2F%2Fo.example%2Fp%2Fs1.ts");
  EXPECT_EQ(satirlar[7], "http://10.0.0.2:4000/stream/tok/seg2.ts?url=https%3A%2F%2Fo.example%2Fs2.ts");
  // A data: address is left alone and takes no number, so the next rewritten segment is seg3 and
  // not seg4.
  EXPECT_EQ(satirlar[9], "data:video/mp2t;base64,AAAA");
  // DISCONTINUITY between EXTINF and the address breaks the pair, so this line stays relative and
  // unnumbered.
  EXPECT_EQ(satirlar[12], "skipped.ts");
  EXPECT_EQ(satirlar[14], "http://10.0.0.2:4000/stream/tok/seg3.ts?url=http%3A%2F%2Fo.example%2Fp%2Fs3.ts");
  EXPECT_TRUE(out.endsWith("#EXT-X-ENDLIST\n"));
  // The callback gets the resolved origin address, not yet percent-encoded, of each rewritten URI
  // in playlist order, the key's included. The file: and data: addresses and skipped.ts are absent
  // because their lines were left alone.
  EXPECT_EQ(yazilan, (QStringList{"http://o.example/p/k/key.bin", "http://o.example/p/s1.ts", "https://o.example/s2.ts",
                                  "http://o.example/p/s3.ts"}));

  // A master's variants carry no segment number.
  const QString master = HlsParser::rewritePlaylist("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8", "http://o/m.m3u8",
                                                    "http://b:1", "t");
  EXPECT_EQ(master, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://b:1/stream/t?url=http%3A%2F%2Fo%2Fv.m3u8");
  EXPECT_EQ(HlsParser::encodeComponent("a b!~*'()-_.é/?&="), "a%20b!~*'()-_.%C3%A9%2F%3F%26%3D");
}

TEST(HlsMetin, BirlesikListeler) {
  HlsAltAudioPlan plan;
  plan.codecs = "avc1.4D4028,mp4a.40.2";
  plan.bandwidth = 1500000;
  plan.segments = {{"v0", "a0", 5.005}, {"v1", "a1", 6.0}, {"v2", "a2", 4.2}};
  EXPECT_EQ(HlsAltAudioPlaylistRenderer::renderMaster(plan, "http://p/variant.m3u8"),
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-INDEPENDENT-SEGMENTS\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=1500000,CODECS=\"avc1.4D4028,mp4a.40.2\"\nhttp://p/variant.m3u8\n");
  plan.resolution = "1280x720";
  EXPECT_TRUE(HlsAltAudioPlaylistRenderer::renderMaster(plan, "u").contains("mp4a.40.2\",RESOLUTION=1280x720\nu\n"));
  // renderVariant asks for each address by index; v0, a0 and the plan's other segment addresses do
  // not appear in its output.
  const auto url = [](qsizetype i) { return QStringLiteral("s%1.ts").arg(i); };
  EXPECT_EQ(HlsAltAudioPlaylistRenderer::renderVariant(url, plan),
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:0\n"
            "#EXTINF:5.005,\ns0.ts\n#EXTINF:6.0,\ns1.ts\n#EXTINF:4.2,\ns2.ts\n#EXT-X-ENDLIST\n");
  // A lone segment of 0 s still gets a target of 6, so the value does not come from the durations
  // alone.
  plan.segments = {{"v", "a", 0.0}};
  EXPECT_TRUE(HlsAltAudioPlaylistRenderer::renderVariant(url, plan).contains("#EXT-X-TARGETDURATION:6\n"));
}

TEST(HlsMetin, AltyaziDonusumu) {
  // A number line followed by a timing line makes it SRT; a byte order mark, CRLF, spaces around
  // the number or a missing text line do not matter.
  const struct {
    const char *metin;
    bool srt;
  } tablo[] = {{"1\n00:00:01,000 --> 00:00:02,500\nHi\n", true},
               {"\xEF\xBB\xBF"
                "1\r\n00:00:01,000 --> 00:00:02,500\r\nHi\r\n",
                true},
               {"  12 \n00:00:01,000 --> 00:00:02,500\n", true},
               {"WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.500\n", false},
               {"00:00:01,000 --> 00:00:02,500\nHi\n", false},
               {"", false}};
  for (const auto &s : tablo)
    EXPECT_EQ(SubtitleConverter::isSrt(QString::fromUtf8(s.metin)), s.srt) << s.metin;

  EXPECT_EQ(SubtitleConverter::srtToVtt("1\n00:00:01,000 --> 00:00:02,500\nHello\n"),
            "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nHello\n\n");
  // A year on its own line is the cue's text; only the number before a timing line goes.
  EXPECT_EQ(SubtitleConverter::srtToVtt(
                "7\r\n00:01:00,000 --> 00:01:02,000\r\n1984\r\n\r\n8\n00:02:00,000 --> 00:02:01,000\n"),
            "WEBVTT\n\n00:01:00.000 --> 00:01:02.000\r\n1984\r\n\r\n00:02:00.000 --> 00:02:01.000\n\n");
  // The header is removed in either letter case together with its line feed, and also as a last
  // line that has none.
  EXPECT_EQ(SubtitleConverter::stripTimestampMap("WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000\n"
                                                 "x-timestamp-map=a\ncue\nX-TIMESTAMP-MAP=end"),
            "WEBVTT\ncue\n");
}
