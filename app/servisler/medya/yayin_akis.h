#pragma once

// Web streams for a DLNA TV: the probe that tells whether a stream's source refuses the
// request and whether it is an HLS playlist, the variant of a master playlist that fits
// a quality cap, and the SetAVTransportURI envelope of the continuous transport stream
// the TV is given. UI thread for the requests; the rest is pure.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>

namespace kavilo::yayin_akis {

// Request headers a source needs, in order.
using Basliklar = QList<std::pair<QString, QString>>;

struct Inceleme {
  bool engelli = false; // 401 or 403, or an HTML page / "security error" where media was expected
  bool hls = false;     // the body begins with "#EXTM3U"
  bool operator==(const Inceleme &) const = default;
};

// GET with the headers (8 s to connect, 10 s to the answer and between chunks), reading
// at most the first 64 bytes; nothing when the request itself fails.
QCoro::Task<std::optional<Inceleme>> incele(QString url, Basliklar basliklar);
// The decision on an answer already read: its status, MIME type and first bytes.
Inceleme incelemeSonucu(int durum, const QString &mime, const QByteArray &ilkBaytlar);

struct Varyant {
  qint64 bant = 0; // BANDWIDTH, 0 when absent
  QString url;     // resolved against the playlist
  int yuk = 0;     // the height of RESOLUTION, 0 when absent
};
// The variants of a master playlist's text, in order.
QList<Varyant> varyantlar(const QString &metin, const QString &taban);
// The URL to play for cap `kalite` (0 or less: no cap) given the playlist's text: the URL
// itself for a media playlist, one with separate audio renditions, or no variants; else
// the best variant within the cap, else the one of lowest bandwidth.
QString varyantSecMetinden(const QString &metin, const QString &url, int kalite);
// The same after fetching the playlist (10 s, strict UTF-8, 8 MiB); any failure gives `url`.
QCoro::Task<QString> varyantSec(QString url, Basliklar basliklar, int kalite);

// "1:05:09": hours without leading zeros, minutes and seconds in two digits.
QString sureYazi(std::chrono::milliseconds sure);
// The protocolInfo of the transport stream: OP=10 when the TV may seek in it, else 00.
QString akisProtocolInfo(const QString &mime, bool sarilabilir);
// SetAVTransportURI for the stream at `url`; `sure` goes into the metadata only when the
// stream is seekable.
QString dlnaAkisZarfi(const QString &url, const QString &baslik, const QString &mime, bool sarilabilir,
                      std::optional<std::chrono::milliseconds> sure);

} // namespace kavilo::yayin_akis
