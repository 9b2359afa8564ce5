#pragma once

// The decision behind a whole-file answer in plain HTTP/1.0: status, byte range and head
// lines for a Range header and a file length. The server that carries it out writes the
// head and sends [start, end] of the file (nothing on HEAD or 416).

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace telvora {

struct Http10Answer {
  int status = 200;
  QByteArray reason;
  qint64 start = 0;
  qint64 end = -1; // inclusive; end < start for an empty body
  qint64 length = 0;
  // In the order they go on the wire, without the status line.
  QList<std::pair<QByteArray, QByteArray>> headers;
  bool sendsBody = false;

  qint64 bodyLength() const { return end >= start ? end - start + 1 : 0; }
  // The whole head as it goes on the wire: status line, lines, empty line, CR LF each.
  QByteArray headBytes() const;
  // "full file" or "bytes 5-9/10", for the log line.
  QString rangeText() const;
};

class Http10FileServer {
public:
  // Nothing when the Range header cannot be read at all (letters, several ranges, no
  // "-"): the connection is closed without an answer. `isHead` keeps the body away.
  static std::optional<Http10Answer> decide(const std::optional<QByteArray> &rangeHeader, qint64 length,
                                            const QByteArray &contentType, bool isHead);
};

} // namespace telvora
