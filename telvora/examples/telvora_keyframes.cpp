// telvora-keyframes <file>: the keyframe-aligned playlist the media proxy would serve for
// a local transport stream, with "file" standing for its /file/ URL.

#include "core/media_proxy_rules.h"
#include "utils/ts_keyframe_scanner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

using namespace telvora;

// Scans the file for keyframes, passes the offsets to the proxy's playlist rules and prints the
// resulting text. It runs straight through without an event loop; an exception from the scan or
// the rules ends it with 1.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: telvora-keyframes <file.ts>\n");
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  try {
    const auto withPts = TsKeyframeScanner::findKeyframeOffsetsWithPts(path);
    std::vector<qint64> offsets;
    // Two timed keyframes are the minimum for using the timed scan's offsets: five entries give
    // five offsets, while one entry or no result leads to a second, offset-only scan.
    if (withPts && withPts->size() >= 2)
      for (const auto &k : *withPts)
        offsets.push_back(k.offset);
    else
      offsets = TsKeyframeScanner::findKeyframeOffsets(path);
    const auto playlist = MediaProxyRules::keyframePlaylist(QStringLiteral("file"), QFileInfo(path).size(),
                                                            std::nullopt, withPts, offsets);
    QTextStream out(stdout);
    // When the rules yield no keyframe playlist, the single-segment form is printed instead, so
    // this still counts as success.
    out << (playlist ? playlist->text : MediaProxyRules::singleSegmentPlaylist(QStringLiteral("file"), std::nullopt));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "telvora-keyframes: %s\n", e.what());
    return 1;
  }
  return 0;
}
