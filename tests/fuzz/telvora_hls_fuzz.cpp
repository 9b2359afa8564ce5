// Arbitrary text as playlists and subtitles: the parsers never fail, durations stay
// finite and not negative, and rewriting proxies http(s) URIs only.
#include "utils/hls_parser.h"
#include "utils/subtitle_converter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace telvora;

// Decodes the input as UTF-8 once and feeds the same text to the parsers in turn against a fixed
// base address. A broken promise ends in __builtin_trap, which the fuzzer reports as a crash,
// while results cast to void are run only to show that they return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QString metin = QString::fromUtf8(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  const QString taban = QStringLiteral("https://o.example:8443/a/b/m.m3u8?x=1");
  for (const auto &s : HlsParser::extractSegments(metin, taban))
    if (!std::isfinite(s.duration) || s.duration < 0)
      __builtin_trap();
  for (const auto &v : HlsParser::extractVariants(metin, taban))
    if (v.bandwidth < 0 || v.url.isEmpty())
      __builtin_trap();
  (void)HlsParser::extractAudioRenditions(metin, taban);
  // An empty optional is allowed; a total that is present must be above zero.
  if (const auto t = HlsParser::totalDuration(metin))
    if (t->count() <= 0)
      __builtin_trap();
  const QString yeni =
      HlsParser::rewritePlaylist(metin, taban, QStringLiteral("http://10.0.0.2:9"), "t", [](const QString &u) {
        if (!u.startsWith(QLatin1String("http://")) && !u.startsWith(QLatin1String("https://")))
          __builtin_trap();
      });
  // Rewriting works within lines, so adding or dropping even one newline counts as a failure.
  if (yeni.count(u'\n') != metin.count(u'\n'))
    __builtin_trap();
  (void)SubtitleConverter::isSrt(metin);
  if (!SubtitleConverter::srtToVtt(metin).startsWith(QLatin1String("WEBVTT\n\n")))
    __builtin_trap();
  // Stripping may only remove text, so the result can't be longer than the input.
  if (SubtitleConverter::stripTimestampMap(metin).size() > metin.size())
    __builtin_trap();
  return 0;
}
