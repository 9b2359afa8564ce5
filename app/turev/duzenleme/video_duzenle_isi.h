#pragma once

// The job that turns a video and its edit recipe into a new file beside the source: the
// trim in exact milliseconds, the colour mode, the drawings, text boxes and emoji
// stickers laid over the frames, and the output format (as it is, SD 480p or GIF).
//
// FFmpeg (FfmpegYoneticisi) runs with an argument list, never a shell line: the inputs
// are absolute paths under "-protocol_whitelist file", so a name like "-x.mp4" or
// "concat:…" is only a name. The source's picture size (upright, as ffmpeg turns a
// rotated file), playing time and sound come from its movie header when it is an MP4,
// MOV or the like, else from ffprobe. The drawings are one transparent PNG the size of
// the upright frame, the recipe's preview area (pw × ph) mapped onto its pixels, laid over the
// picture after its colour change (drawings keep their colours). MP4 is H.264 (crf 20,
// 28 for SD) with AAC when the source has sound; GIF is 15 frames a second through a
// palette of its own (32 colours for "dusukRenk"). Progress comes from "-progress
// pipe:1"; cancelling kills ffmpeg. The output is written to a hidden temporary in the
// source's folder, checked (a video stream, a duration: an MP4 by its movie header, a GIF
// by ffprobe) and only then placed
// as "<name> (düzenlenmiş).mp4|.gif" without replacing anything (" (2)", … when taken);
// a failure or a cancel leaves nothing behind. Stickers are centred on their x, y.
// UI thread; ffmpeg and ffprobe run as child processes.

#include "turev/duzenleme/medya_duzenle_metadata.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

class ProgramIptali;

struct VideoDuzenleIstegi {
  QString kaynak;
  MedyaDuzenleMetadata tarif;
  // The exact trim; none for the whole video.
  std::optional<qint64> baslangicMs, bitisMs;
  VideoBicim bicim = VideoBicim::sd;
};

struct VideoDuzenleSonucu {
  std::optional<QString> yol; // the file written
  QString hata;               // why not, for the user
  bool iptal = false;
};

// What the job needs of a video: the picture as ffmpeg hands it to the filters (turned
// upright by the file's rotation), the playing time, whether it has sound.
struct VideoBilgisi {
  QSize boyut;
  qint64 sureMs = 0;
  bool ses = false;

  // `kare` turned by `donus` degrees (either way): a quarter turn swaps its sides.
  static QSize donmusBoyut(QSize kare, int donus);
};

class VideoDuzenleIsi final : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kEnUzunMs = 6LL * 3600 * 1000;

  explicit VideoDuzenleIsi(VideoDuzenleIstegi istek, QObject *ust = nullptr);
  ~VideoDuzenleIsi() override;

  // Runs the job once.
  QCoro::Task<VideoDuzenleSonucu> calistir();
  void iptalEt();
  // 0 … 1.
  double ilerleme() const { return ilerleme_; }

  // ---- the pure steps (tests and the benchmark use them)
  // "<name> (düzenlenmiş).mp4" or ".gif" beside the source.
  static QString ciktiYolu(const QString &kaynak, VideoBicim bicim);
  // The drawings of the recipe on a transparent frame of `kare` pixels; null when there
  // is nothing to draw or the recipe has no preview size.
  static QImage katmanCiz(const MedyaDuzenleMetadata &tarif, QSize kare);
  // FFmpeg's arguments: the source (trimmed), the layer PNG when given, the filters and
  // the output to `cikti` in the format of `bicim`.
  static QStringList argumanlar(const VideoDuzenleIstegi &istek, const VideoBilgisi &bilgi, const QString &katman,
                                const QString &cikti);
  // The milliseconds as FFmpeg's seconds ("2.500").
  static QString saniyeMetni(qint64 ms);
  // Progress from one "-progress" line ("out_time_us=…"), for an output of `sureMs`.
  static std::optional<double> ilerlemeSatiri(const QByteArray &satir, qint64 sureMs);

Q_SIGNALS:
  void ilerlemeDegisti(double ilerleme);

private:
  VideoDuzenleIstegi istek_;
  std::shared_ptr<ProgramIptali> iptal_;
  double ilerleme_ = 0;
  bool calisti_ = false;
};

// ffprobe's facts of a video file: none when it has no video stream or cannot be read.
QCoro::Task<std::optional<VideoBilgisi>> videoBilgisiOku(QString ffprobe, QString yol);
// The same from the movie header of an MP4-family file (indeks/mp4_bilgisi), without a
// program: none when it is no such file or gives no duration. Blocking; any thread.
std::optional<VideoBilgisi> mp4VideoBilgisi(const QString &yol);
// mp4VideoBilgisi on a worker, and ffprobe where it gives none.
QCoro::Task<std::optional<VideoBilgisi>> kaynakBilgisiOku(QString ffprobe, QString yol);

} // namespace kavilo
