#pragma once

// Plans a master playlist whose variants take their sound from an audio rendition: one
// variant (under the height cap), the group's rendition, the two segment lists paired by
// index. The muxer fetches one pair and joins it into one transport stream segment.

#include "core/upstream_client.h"
#include "utils/hls_alt_audio_plan.h"
#include "utils/ts_remuxer.h"

#include <optional>

namespace telvora {

class HlsAltAudioPlanner {
public:
  // The tallest picture height the planner may choose; 0 or less: no cap. UI thread only.
  static int maxVariantHeight();
  static void setMaxVariantHeight(int lines);

  explicit HlsAltAudioPlanner(UpstreamClient *upstreamClient) : upstreamClient_(upstreamClient) {}

  // Nothing when the stream is not alternate-audio HLS or cannot be paired; fetch and
  // decoding failures, and an audio playlist without segments, throw.
  QCoro::Task<std::optional<HlsAltAudioPlan>> plan(StringMap headers, QString masterUrl);
  void close();
  UpstreamClient *client() const { return upstreamClient_; }

  // The variant the cap picks among `variants` (sorted), by the heights the master names.
  static qsizetype chooseVariant(const QString &masterText, const QList<struct HlsVariant> &variants, int maxHeight);

private:
  UpstreamClient *upstreamClient_;
};

class HlsAltAudioSegmentMuxer {
public:
  explicit HlsAltAudioSegmentMuxer(HlsAltAudioPlanner *planner) : planner_(planner) {}

  // Throws std::out_of_range for an index outside the plan, before fetching anything.
  QCoro::Task<RemuxedSegment> muxSegment(HlsAltAudioPlan plan, qsizetype index);
  const ContinuityCounters &continuityCounters() const { return counters_; }

private:
  HlsAltAudioPlanner *planner_;
  ContinuityCounters counters_;
};

} // namespace telvora
