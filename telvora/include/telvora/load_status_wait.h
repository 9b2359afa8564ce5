#pragma once

// The wait of one LOAD attempt for a playable status: a pure function of the messages
// that arrive, so that its rules (stale replies, earlier media sessions, unattributed
// errors) can be checked over scripts of messages.

#include "telvora/cast_channels.h"

#include <QSet>
#include <QString>

#include <optional>

namespace telvora {

class LoadStatusWait {
public:
  enum class Verdict {
    keepWaiting,
    completed,
    failed
  };
  struct Step {
    Verdict verdict = Verdict::keepWaiting;
    QString failure;                  // the MediaLoadFailedException text
    std::optional<MediaStatus> apply; // a status to apply to the session
    std::optional<qint64> deprecate;  // a media session id to deprecate
  };

  LoadStatusWait(int requestId, std::optional<qint64> priorMediaSessionId)
      : requestId_(requestId), prior_(priorMediaSessionId) {}

  Step onMessage(const QString &nameSpace, const QString &payload);
  std::optional<qint64> attributed() const { return attributed_; }

private:
  int requestId_;
  std::optional<qint64> prior_;
  std::optional<qint64> attributed_;
};

} // namespace telvora
