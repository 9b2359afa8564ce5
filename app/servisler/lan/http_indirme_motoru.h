#pragma once

// The HTTP transfers of the ranged downloads from a peer's media port (LanParalelIndir):
// libcurl's multi interface on two transfer threads of the process's own, the downloads
// dealt to them in turn, and two file threads.
//
// One download runs there whole, without the UI thread in between: the one-byte probe,
// then four ranges written at their offsets into the pre-sized temporary file or one
// stream into it (a short one gathered in memory and written once), every block straight
// from libcurl's buffer (no copy through a QByteArray), every length and Content-Range
// checked. The temporary file is made on a file thread while the probe is out, and the
// file is finished there (written, its length checked, dated, closed) before the caller
// learns the outcome, once, on the UI thread. Connections to a peer are kept open and
// shared by the downloads of a transfer thread (at most kBaglantiSiniri at once per
// address over both; further requests wait their turn); heads and silent transfers time
// out by the download's own limits; no proxy, no redirect, HTTP/1.1 only, no header but
// "Range". Neither the URL nor the token reaches a log line or an error text.
//
// A failed download leaves nothing: its temporary file is removed. `durdur` (set from any
// thread) ends a download at its next block or within 100 ms.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

struct HttpIndirmeIsi {
  QByteArray url;       // fully encoded
  QString gecici;       // the temporary file written (made afresh)
  qint64 enAzBoyut = 0; // the item's recorded size: a shorter file fails
  // The modification time the file gets, in ms since the epoch; none: the time of writing.
  std::optional<qint64> degisimMs;
  qint64 yoklamaMs = 10'000;   // the probe's head
  qint64 parcaMs = 20'000;     // a range's head
  qint64 akisMs = 30'000;      // a single stream's head
  qint64 durgunlukMs = 30'000; // a transfer that moves no byte for this long fails
  std::shared_ptr<std::atomic<bool>> durdur;
  // Bytes received over all ranges and the total (-1 for a stream of unknown length), on
  // the UI thread, at most every 50 ms and once at the end. Empty: not reported.
  std::function<void(qint64 alinan, qint64 toplam)> ilerleme;
};

struct HttpIndirmeSonucu {
  bool basarili = false;
  // A refusal (a status other than 200 to the stream): a quiet failure.
  bool sessiz = false;
  QString hata;
  qint64 toplam = 0; // the file's length
  int parca = 0;     // the ranges it came in (0: one stream)
};

class HttpIndirmeMotoru {
public:
  // Connections at once to one address: the media port holds 8 per address, and every
  // download of the process from it goes through here.
  static constexpr int kBaglantiSiniri = 8;

  HttpIndirmeMotoru() = delete;

  // Runs the download on a transfer thread (started on first use); resumes on the UI
  // thread. UI thread.
  static QCoro::Task<HttpIndirmeSonucu> indir(HttpIndirmeIsi is);
};

} // namespace kavilo
