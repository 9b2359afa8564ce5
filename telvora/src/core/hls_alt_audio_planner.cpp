/*
 * Turns a master playlist with separate sound into a plan of video and audio segment pairs, and
 * joins single pairs on request. The planner fetches the master, chooses a variant under the
 * height cap and a rendition from its audio group, then fetches both media playlists and pairs
 * their segments by index. The muxer borrows the planner's upstream client, so planner and client
 * must outlive it. The height cap is shared by the whole process and read once per plan.
 */
#include "core/hls_alt_audio_planner.h"

#include "telvora/cast_logger.h"
#include "utils/hls_parser.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <stdexcept>

namespace telvora {

namespace {

int &variantHeightCap() {
  static int cap = 0;
  return cap;
}

void assertUiThread() {
  // Passes while no application object exists, so the cap can be set before the application is
  // created.
  Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

} // namespace

int HlsAltAudioPlanner::maxVariantHeight() {
  assertUiThread();
  return variantHeightCap();
}

void HlsAltAudioPlanner::setMaxVariantHeight(int lines) {
  assertUiThread();
  variantHeightCap() = lines;
}

void HlsAltAudioPlanner::close() {
  if (upstreamClient_)
    upstreamClient_->close();
}

// Returns the first variant whose height fits the cap, else the lowest one. With heights 1080, 720
// and 480, a cap of 720 gives index 1 and a cap of 360 gives index 2. Without a cap, variants or
// known heights the answer is 0, so the caller must check for an empty list before indexing with
// it.
qsizetype HlsAltAudioPlanner::chooseVariant(const QString &masterText, const QList<HlsVariant> &variants,
                                            int maxHeight) {
  static const QRegularExpression resolution(QStringLiteral("RESOLUTION=\\d+x(\\d+)"));
  if (maxHeight <= 0 || variants.isEmpty())
    return 0;
  // Heights are looked up by bandwidth, the value that links a line of the master to a parsed
  // variant.
  QHash<qint64, qint64> heightOf;
  for (const auto &line : masterText.split(QRegularExpression(QStringLiteral("\r?\n")))) {
    if (!line.startsWith(QLatin1String("#EXT-X-STREAM-INF")))
      continue;
    const qsizetype bw = line.indexOf(QLatin1String("BANDWIDTH="));
    const auto m = resolution.match(line);
    if (bw < 0 || !m.hasMatch())
      continue;
    qsizetype n = bw + 10;
    while (n < line.size() && line[n].isDigit())
      ++n;
    // No digits after the equals sign: the line names no usable bandwidth.
    if (n == bw + 10)
      continue;
    const qint64 bandwidth = line.mid(bw + 10, n - bw - 10).toLongLong();
    const qint64 height = m.captured(1).toLongLong();
    // When two lines share a bandwidth, the height of the first one stays.
    if (!heightOf.contains(bandwidth))
      heightOf.insert(bandwidth, height);
  }
  if (heightOf.isEmpty())
    return 0;
  // Stands for a missing height: being so large, it fails any realistic cap and loses the search
  // for the smallest.
  constexpr qint64 unknown = qint64(1) << 30;
  for (qsizetype i = 0; i < variants.size(); ++i) {
    const qint64 h = heightOf.value(variants[i].bandwidth, unknown);
    if (h <= maxHeight)
      return i;
  }
  // Nothing fits the cap. The comparison below is strict, so among equal heights the earliest
  // variant wins.
  qsizetype smallest = 0;
  for (qsizetype i = 1; i < variants.size(); ++i)
    if (heightOf.value(variants[i].bandwidth, unknown) < heightOf.value(variants[smallest].bandwidth, unknown))
      smallest = i;
  return smallest;
}

QCoro::Task<std::optional<HlsAltAudioPlan>> HlsAltAudioPlanner::plan(StringMap headers, QString masterUrl) {
  static const QRegularExpression extinf(QStringLiteral("^#EXTINF:(\\d+(?:\\.\\d+)?)"),
                                         QRegularExpression::MultilineOption);
  static const QRegularExpression codecsRe(QStringLiteral("CODECS=\"([^\"]*)\""));
  static const QRegularExpression resolutionRe(QStringLiteral("RESOLUTION=(\\d+x\\d+)"));
  const QString text = co_await upstreamClient_->fetchText(masterUrl, headers);
  if (!HlsParser::isMasterPlaylist(text)) {
    CastLogger::debug(
        QStringLiteral("HlsAltAudioPlanner: %1 is not a master playlist — alt-audio remuxer skipped").arg(masterUrl));
    co_return std::nullopt;
  }
  const auto variants = HlsParser::extractVariants(text, masterUrl);
  if (variants.isEmpty()) {
    CastLogger::debug(QStringLiteral("HlsAltAudioPlanner: no variants in master — skipped"));
    co_return std::nullopt;
  }
  const HlsVariant variant = variants[chooseVariant(text, variants, maxVariantHeight())];
  if (variant.audioGroup.isEmpty()) {
    CastLogger::debug(QStringLiteral("HlsAltAudioPlanner: variant has no AUDIO group — not alt-audio HLS"));
    co_return std::nullopt;
  }
  QList<HlsAudioRendition> renditions;
  // A rendition without a URI has its sound inside the variant's own segments, so there is nothing
  // to join.
  for (const auto &r : HlsParser::extractAudioRenditions(text, masterUrl))
    if (r.groupId == variant.audioGroup && r.uri)
      renditions.append(r);
  if (renditions.isEmpty()) {
    CastLogger::debug(
        QStringLiteral("HlsAltAudioPlanner: AUDIO group \"%1\" has no renditions with URIs — not alt-audio HLS")
            .arg(variant.audioGroup));
    co_return std::nullopt;
  }
  // The group's first default rendition, or its first one when none is marked as default.
  HlsAudioRendition rendition = renditions.first();
  for (const auto &r : renditions)
    if (r.isDefault) {
      rendition = r;
      break;
    }
  CastLogger::debug(
      QStringLiteral("HlsAltAudioPlanner: picked variant bandwidth=%1 + audio rendition \"%2\" (group=%3)")
          .arg(variant.bandwidth)
          .arg(rendition.name, rendition.groupId));
  // Both playlists at once.
  auto videoFetch = upstreamClient_->fetchText(variant.url, headers, masterUrl);
  auto audioFetch = upstreamClient_->fetchText(*rendition.uri, headers, masterUrl);
  // QCoro tasks start when they are called, so the audio fetch is already running during this
  // wait.
  const QString videoText = co_await std::move(videoFetch);
  const QString audioText = co_await std::move(audioFetch);
  const QList<QString> v = HlsParser::extractSegmentUrls(videoText, variant.url);
  const QList<QString> a = HlsParser::extractSegmentUrls(audioText, *rendition.uri);
  if (v.isEmpty()) {
    CastLogger::warning(QStringLiteral("HlsAltAudioPlanner: variant playlist has 0 segments — abort"));
    co_return std::nullopt;
  }
  if (v.size() != a.size())
    CastLogger::warning(
        QStringLiteral("HlsAltAudioPlanner: audio rendition has %1 segments but video has %2 — segments "
                       "will be paired by index (mismatch may cause AV drift)")
            .arg(a.size())
            .arg(v.size()));
  // Has to come before the pairing, which falls back on a.last() and so needs at least one audio
  // segment.
  if (a.isEmpty())
    throw std::logic_error("HlsAltAudioPlanner: audio rendition playlist has no segments");
  QList<double> durations;
  for (auto it = extinf.globalMatch(videoText); it.hasNext();)
    durations.append(HlsParser::readDuration(it.next().captured(1)));
  HlsAltAudioPlan plan;
  plan.headers = headers;
  // The video list sets the length. With 5 video and 3 audio segments, pairs 3 and 4 reuse audio
  // segment 2, while surplus audio is ignored. A segment without a matching EXTINF counts as 6
  // seconds.
  for (qsizetype i = 0; i < v.size(); ++i)
    plan.segments.append({v[i], i < a.size() ? a[i] : a.last(), i < durations.size() ? durations[i] : 6.0});
  const auto codecs = codecsRe.match(text);
  plan.codecs = codecs.hasMatch() ? codecs.captured(1) : QStringLiteral("avc1.4D4028,mp4a.40.2");
  const auto resolution = resolutionRe.match(text);
  if (resolution.hasMatch())
    plan.resolution = resolution.captured(1);
  plan.bandwidth = variant.bandwidth;
  co_return plan;
}

// Fetches both halves of a pair at the same time and joins them. A failed fetch is thrown to
// whoever awaits the task.
QCoro::Task<RemuxedSegment> HlsAltAudioSegmentMuxer::muxSegment(HlsAltAudioPlan plan, qsizetype index) {
  if (index < 0 || index >= plan.segments.size())
    throw std::out_of_range(
        QStringLiteral("segmentIndex %1 out of range (0..%2)").arg(index).arg(plan.segments.size() - 1).toStdString());
  const HlsAltAudioSegmentPair pair = plan.segments[index];
  UpstreamClient *client = planner_->client();
  auto videoFetch = client->fetchBytes(pair.videoUrl, plan.headers, UpstreamClient::kSegmentLimit);
  auto audioFetch = client->fetchBytes(pair.audioUrl, plan.headers, UpstreamClient::kSegmentLimit);
  const QByteArray video = co_await std::move(videoFetch);
  const QByteArray audio = co_await std::move(audioFetch);
  // The same counters_ goes into each call, so one muxer should serve a whole stream, one segment
  // at a time.
  RemuxedSegment segment = TsAltAudioRemuxer::mux(video, audio, counters_);
  CastLogger::debug(
      QStringLiteral("HlsAltAudioSegmentMuxer: segment %1 muxed → %2").arg(index).arg(segment.toString()));
  co_return segment;
}

} // namespace telvora
