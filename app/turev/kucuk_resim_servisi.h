#pragma once

// Thumbnails and medium images of items, playing times of videos and audio files, the
// first page of a PDF as JPEG bytes, and eviction of a file's images from the UI's
// decoded-image cache.
//
// A thumbnail is "<key>.jpg" in thumbs/yerel under the application-support folder (a
// medium image the same in orta), its longer side 480 px (1280 px), JPEG quality 80,
// transparent pixels laid over white. Item keys can come from peers: a key names a file
// only when it is 32 lowercase hex characters, any other key is replaced by the hex
// SHA-256 of its text. Files are encoded to a temporary name beside the target and
// renamed over it, so a failed or interrupted attempt never leaves a broken image and a
// failed redo keeps the old one.
//
// Instances hold no state: every instance shares one table of requests in flight, so two
// requests for one key share one job. No file is read whole, and none above the size
// limit of its kind is read at all (okuma_sinirlari.h). UI thread; decoding,
// compositing and encoding run on workers.

#include "indeks/kucuk_resim_uretici.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class KucukResimServisi final : public KucukResimUretici {
public:
  static constexpr int kThumbKenar = 480;
  static constexpr int kOrtaKenar = 1280;
  static constexpr int kJpegKalitesi = 80;

  // The thumbnail of the file at `yol` of kind `tur` for `uuid`: its path, or "" when
  // none could be made. An existing thumbnail is returned as it is unless `yenile`.
  QCoro::Task<QString> uret(QString yol, QString tur, QString uuid, bool yenile = false) override;
  // The medium image of an image file: its path, or "". Made again when the source is
  // newer than it.
  QCoro::Task<QString> ortaUret(QString yol, QString uuid);
  // The playing time in milliseconds; 0 when it cannot be found.
  QCoro::Task<qint64> sureAlMs(QString yol) override;
  static QCoro::Task<qint64> sureMs(QString yol);
  // The first page of the PDF at `yol` as JPEG bytes, `genislik` pixels wide, or less when
  // the page is taller than twice that (it then fits a box `genislik` × 2·`genislik`);
  // nothing for a page one of whose sides is more than 20 times the other.
  static QCoro::Task<std::optional<QByteArray>> pdfIlkSayfaJpeg(QString yol, int genislik);
  // Drops the images of `yol` from the decoded-image cache (keys "<path>" and
  // "<path>|w120", the form the tiles use).
  static void goruntuOnbellegindenAt(const QString &yol);

  // The folders and the file name a key gets.
  static QString thumbKlasoru();
  static QString ortaKlasoru();
  static QString dosyaAdiAnahtari(const QString &uuid);

  // Pure image steps, for workers and tests.
  // Decodes `bayt`, turns it upright by its EXIF orientation and resizes it so that the
  // longer side is exactly `kenar`; JPEG bytes, or empty.
  static QByteArray resimIsleIzole(const QByteArray &bayt, int kenar);
  // The same from the file at `yol`, read through a file device (never whole); empty for
  // a file above the limit of its kind (okuma_sinirlari).
  static QByteArray dosyadanIsle(const QString &yol, int kenar);
  // Decodes the file at `yol` at most `kenar` px on its longer side (upright), lays it
  // over white and encodes it; empty when it cannot be read or is above the limit of its
  // kind.
  static QByteArray hizliKucult(const QString &yol, int kenar);
  // Writes `bayt` to `hedef` with the checked atomic write (platform/atomik_dosya);
  // false on any failure and for empty bytes (the old file, if any, then stays). The
  // first failure of each kind is logged.
  static bool atomikYaz(const QString &hedef, const QByteArray &bayt);
  // The playing time of FFmpeg's banner ("Duration: 00:01:02.50" gives 62500); 0 without one.
  static qint64 sureMetninden(const QString &metin);

private:
  // uret without the table of requests in flight.
  QCoro::Task<QString> uretDogrudan(QString yol, QString tur, QString uuid, bool yenile);
  QCoro::Task<QString> resimden(QString yol, QString hedef);
  QCoro::Task<QString> pdften(QString yol, QString hedef);
  QCoro::Task<QString> videodan(QString yol, QString hedef);
  QCoro::Task<QString> sesden(QString yol, QString hedef);
  QCoro::Task<QString> belgeden(QString yol, QString hedef);
};

} // namespace kavilo
