#pragma once

// The playing time of a video or audio file, measured by opening it in a media player
// without a window, video or audio output. The thumbnail service uses it when no FFmpeg
// program is at hand.
//
// Probes run strictly one at a time, in the order asked for: at most one probing player
// exists at once. Each probe waits at most 10 s for the video size (an audio file without
// a picture has none, so it spends the full wait) and then at most 3 s more for the
// duration, and disposes its player on every path. Only existing regular local files are
// opened. UI thread only.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

struct MpvMedyaBilgiSonucu {
  std::optional<QByteArray> kare; // a frame of the video; this probe always leaves it empty
  qint64 sureMs = 0;              // the duration in milliseconds; 0 when none was reported
};

class MpvMedyaBilgi {
public:
  MpvMedyaBilgi() = delete;

  // How long a probe waits for the video size, then for the duration.
  static constexpr qint64 boyutBeklemeMs = 10'000;
  static constexpr qint64 sureBeklemeMs = 3'000;

  // Probes the file at `yol`; a file that cannot be probed gives sureMs 0 and one log
  // line "MpvMedyaBilgi.oku(<yol>): <hata>". Never throws.
  static QCoro::Task<MpvMedyaBilgiSonucu> oku(QString yol);

private:
  // The probe chain: runs `islem` after every operation appended earlier has finished
  // and passes its result or its error to the caller; a failing operation never breaks
  // the chain, nor does a caller that drops its task.
  static QCoro::Task<MpvMedyaBilgiSonucu> sirala(std::function<QCoro::Task<MpvMedyaBilgiSonucu>()> islem);
  static QCoro::Task<MpvMedyaBilgiSonucu> yokla(QString yol);
};

} // namespace kavilo
