#pragma once

// Where the FFmpeg program is, and how it is run.
//
// The program is looked for on PATH, then beside the running executable, then in the
// application-support folder. When it is nowhere, one fetch per process run starts in
// the background: the archive at the configured address ("ffmpeg_indirme_adresi",
// https, or http on a loopback address) is downloaded to the application-support
// folder, its SHA-256 digest must equal "ffmpeg_indirme_ozeti", and only then are the
// bytes of the first archive member named "ffmpeg" (whatever folder the archive keeps
// it in) written to a temporary name beside the target, made executable and renamed
// into place. Nothing else of the archive is written.
//
// ffprobe is only looked for (PATH, beside the executable, application-support); it is
// never fetched.
//
// Child processes run through HariciProgram (argument list, LC_ALL=C, output collected
// while they run) with a time limit, and are killed when it runs out. UI thread only.

#include "platform/harici_program.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class TercihDeposu;

class FfmpegYoneticisi {
public:
  FfmpegYoneticisi() = delete;

  // Preference keys (text).
  static inline const QString kAdresAnahtari = QStringLiteral("ffmpeg_indirme_adresi");
  static inline const QString kOzetAnahtari = QStringLiteral("ffmpeg_indirme_ozeti");
  // Their defaults. No archive of this platform's program is built in: the program
  // comes from the system's packages, and a fetch happens only once an address and its
  // digest are set.
  static inline const QString kVarsayilanAdres = QString();
  static inline const QString kVarsayilanOzet = QString();

  // How long ffmpegYoluBekle waits for a fetch in progress.
  static constexpr qint64 kBeklemeMs = 60'000;
  // Time limits of the children: reading a file's facts, and making a frame or a file.
  static constexpr qint64 kProbeSuresiMs = 30'000;
  static constexpr qint64 kKareSuresiMs = 60'000;

  // The path of ffmpeg, or none when it is not found; then the one fetch of this run
  // starts (when it has not yet), without waiting for it. Once found, the path is kept
  // for the rest of the run.
  static QCoro::Task<std::optional<QString>> ffmpegYolu();
  // Like ffmpegYolu, but when the program is missing and a fetch was started, waits for
  // it at most kBeklemeMs (of saat()). A fetch that already failed gives none at once.
  static QCoro::Task<std::optional<QString>> ffmpegYoluBekle();
  // The path of ffprobe, or none; looked for each call, never fetched.
  static std::optional<QString> ffprobeYolu();

  // Runs `program` (a path from above) with `argumanlar` and kills it after
  // `zamanAsimiMs`; a time-out or a failed start writes one log line.
  static QCoro::Task<ProgramSonucu> calistir(QString program, QStringList argumanlar, qint64 zamanAsimiMs);
  // calistir with kProbeSuresiMs (e.g. `ffmpeg -i <file>` for the playing time).
  static QCoro::Task<ProgramSonucu> probeCalistir(QString program, QStringList argumanlar);
  // calistir with kKareSuresiMs (a video frame, a cover picture, a converted file).
  static QCoro::Task<ProgramSonucu> kareCalistir(QString program, QStringList argumanlar);

  // A file path as an argument of ffmpeg/ffprobe: absolute, so that a name beginning
  // with "-" is not read as an option and one with ":" not as a protocol.
  static QString dosyaArgumani(const QString &yol);

  // An address the fetch may use (indirmeAdresiIzinli): https, or http to this machine.
  static bool adresIzinli(const QUrl &adres);

  // Where the settings are read; nullptr (the default) means the store of the global
  // `ayarlar`, and without it the defaults above.
  static void depoAyarla(TercihDeposu *depo);

  // Tests: forgets the found path and the fetch of this run (call only when no fetch
  // runs) and looks beside `yanKlasor` instead of the executable's folder when given.
  static void testIcinSifirla(const QString &yanKlasor = QString());
};

} // namespace kavilo
