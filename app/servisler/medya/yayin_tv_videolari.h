#pragma once

// The videos prepared for a TV in the TV video folder ("tv_video" in the private cache,
// 0700): a video whose metadata carries a rotation is converted upright by ffmpeg once,
// kept as key + ".mp4" and reused while its source stays the same (size and modification
// time of a file, length and Last-Modified of a remote item, kept in key + ".mp4.kaynak");
// a remote rotated item is downloaded first. One conversion per key at a time (a second
// request joins it), each run to a name of its own, renamed in only on exit 0 and a usable
// file. The folder is trimmed to the newest five files, sparing the file on the TV, the
// running work and the clean-up clip.
//
// ffmpeg gets local paths only (after "-protocol_whitelist file"); remote items are read
// in the process (their rotation from the MP4 header by HTTP range reads), so no URL, and
// no token in it, reaches a command line or a log line. UI thread.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class ProgramIptali;

// What ffmpeg's banner ("-hide_banner -i") tells of a video.
struct VideoBasligi {
  int donus = 0; // degrees as the banner gives them (a display matrix's, or a "rotate" tag)
  std::optional<std::chrono::milliseconds> sure;
};

class YayinTvVideolari {
public:
  // Sets the preparation's percentage (0 … 100) or clears it (null).
  using Ilerleme = std::function<void(std::optional<int>)>;

  // A file at most this long counts as missing.
  static constexpr qint64 kKullanilirBoyut = 1024;
  // Files a trim leaves.
  static constexpr int kKalanDosya = 5;

  // `taban`: the folder "tv_video" is made in (empty: the cache location).
  explicit YayinTvVideolari(QString taban = {});
  ~YayinTvVideolari();
  YayinTvVideolari(const YayinTvVideolari &) = delete;
  YayinTvVideolari &operator=(const YayinTvVideolari &) = delete;

  // The banner's rotation (the first "rotation of X degrees", else "rotate : X"; an
  // unreadable number is 0) and its "Duration:".
  static VideoBasligi basliktanOku(const QString &metin);
  static bool cevrilmeli(int donus) { return donus % 360 != 0; }
  // ffmpeg's arguments for an upright H.264/AAC copy of local `kaynak` into `hedef`.
  static QStringList ceviriArgumanlari(const QString &kaynak, const QString &hedef);
  // The banner of a local file; a zero rotation without ffmpeg (whose fetch then starts).
  static QCoro::Task<VideoBasligi> yerelBaslik(QString yol);

  // Where ffmpeg is, from the program's manager, which start-up installs here: with
  // `bekle` false at once (a missing program's fetch then starts in the background), with
  // true after a fetch in progress. Without it nothing is converted (logged once).
  static inline std::function<QCoro::Task<std::optional<QString>>(bool bekle)> ffmpegKancasi;
  // Time limit of the banner read.
  static constexpr qint64 kBaslikSuresiMs = 30'000;

  // The folder, made on first use; empty when it cannot be used.
  QString klasor();

  // The file to send for local `dosya`: itself when it is not rotated, else its upright
  // copy (reused, or converted now); itself again when the conversion fails.
  QCoro::Task<QString> tvIcinVideo(QString dosya, QString anahtar, Ilerleme ilerleme);
  // A local file to send for the remote item at `url`, or none (the URL goes as it is):
  // the converted copy of a rotated item, downloaded first (its percentage through
  // `ilerleme`), or the download itself when the conversion fails. The download stops at
  // its next piece once `gecerli` says false.
  QCoro::Task<std::optional<QString>> uzakTvIcinVideo(QString url, QString anahtar, std::function<bool()> gecerli,
                                                      Ilerleme ilerleme);

  // The file now on the TV, which trims spare (empty: none).
  void oynayanAyarla(const QString &yol) { oynayan_ = yol; }
  // Deletes all but the newest kKalanDosya regular files, sparing what is in use; follows
  // no link. Any failure ends it quietly.
  void kirp();
  // Kills the running conversions and downloads and deletes their temporary files.
  void hepsiniDurdur();

  // Conversions started since construction (tests).
  int ceviriSayisi() const { return ceviriSayisi_; }

private:
  struct Is;
  QCoro::Task<QString> cevir(QString kaynak, QString ad, QString kimlik, VideoBasligi baslik, Ilerleme ilerleme);
  QCoro::Task<QString> ceviriIsi(std::shared_ptr<Is> is, QString kaynak, QString ad, QString kimlik,
                                 VideoBasligi baslik);
  QSet<QString> kullanilanlar() const;

  QString taban_;
  QString klasor_;
  QString oynayan_;
  QHash<QString, std::shared_ptr<Is>> isler_; // by file name
  QSet<QString> indirilenler_;                // temporary names of running downloads
  std::vector<std::shared_ptr<std::atomic<bool>>> indirmeDurdur_;
  int ceviriSayisi_ = 0;
};

} // namespace kavilo
