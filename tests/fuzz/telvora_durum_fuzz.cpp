// Arbitrary bytes as a payload of the receiver and media namespaces: the status parsers
// and the load's status wait never fail, and what they accept keeps its ranges.
#include "telvora/cast_channels.h"
#include "telvora/load_status_wait.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace telvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QString yuk = QString::fromUtf8(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  if (const auto o = cast::parsePayload(yuk)) {
    if (const auto m = CastMediaChannel::parseMediaStatus(*o))
      if (m->volumeLevel < 0 || m->volumeLevel > 1 || !std::isfinite(m->currentTime))
        __builtin_trap();
    if (const auto r = CastReceiverChannel::parseReceiverStatus(*o))
      if (r->transportId.isEmpty() || r->volumeLevel < 0 || r->volumeLevel > 1)
        __builtin_trap();
    (void)formatErrorDetail(*o);
  }
  LoadStatusWait w(1, 7);
  (void)w.onMessage(cast::mediaNamespace, yuk);
  return 0;
}
