#pragma once

// The master and media playlists of a joined alternate-audio stream.

#include "utils/hls_alt_audio_plan.h"

#include <functional>

namespace telvora {

class HlsAltAudioPlaylistRenderer {
public:
  static QString renderMaster(const HlsAltAudioPlan &plan, const QString &variantUrl);
  static QString renderVariant(const std::function<QString(qsizetype)> &segmentUrlFor, const HlsAltAudioPlan &plan);
};

} // namespace telvora
