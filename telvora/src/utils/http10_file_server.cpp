/*
 * Turns a Range header and a file length into status, byte range and head lines, without touching
 * the file or a socket. decide() settles start and end first, then tests whether they lie in the
 * file, and only then builds the headers from them. The answer it returns carries all that
 * headBytes() and rangeText() need.
 */
#include "utils/http10_file_server.h"

#include "utils/strict_numbers.h"

namespace telvora {

QByteArray Http10Answer::headBytes() const {
  QByteArray out = "HTTP/1.0 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  for (const auto &[name, value] : headers)
    out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

QString Http10Answer::rangeText() const {
  // Goes by the bytes, not the status: a 206 for "bytes=0-" also reads as "full file".
  if (start == 0 && end == length - 1)
    return QStringLiteral("full file");
  return QStringLiteral("bytes %1-%2/%3").arg(start).arg(end).arg(length);
}

std::optional<Http10Answer> Http10FileServer::decide(const std::optional<QByteArray> &rangeHeader, qint64 length,
                                                     const QByteArray &contentType, bool isHead) {
  Http10Answer a;
  a.length = length;
  bool ranged = false;
  bool satisfiable = true;
  // A header in another unit is ignored and the whole file goes out with 200.
  if (rangeHeader && rangeHeader->startsWith("bytes=")) {
    ranged = true;
    const QList<QByteArray> parts = rangeHeader->mid(6).split('-');
    if (parts.size() != 2)
      return std::nullopt;
    const QString first = QString::fromLatin1(parts[0]);
    const QString second = QString::fromLatin1(parts[1]);
    if (!first.isEmpty()) {
      const auto s = parseDecimalDigits(first);
      if (!s)
        return std::nullopt;
      a.start = *s;
      if (second.isEmpty()) {
        a.end = length - 1;
      } else {
        const auto e = parseDecimalDigits(second);
        if (!e)
          return std::nullopt;
        // An end past the file is cut: "bytes=5-99" of 10 bytes gives 5-9.
        a.end = std::min(*e, length - 1);
      }
    } else {
      // -N: the last N bytes. An empty file and -0 hold no such bytes.
      const auto n = parseDecimalDigits(second);
      if (!n)
        return std::nullopt;
      if (length == 0 || *n == 0)
        satisfiable = false;
      // With 10 bytes, -3 gives start 7 and -50 gives start 0.
      a.start = std::max<qint64>(0, length - std::min(*n, length));
      a.end = length - 1;
    }
    // Catches "7-5", a start at or past the length, and any range of an empty file.
    satisfiable = satisfiable && a.start <= a.end && a.start < length;
  } else {
    a.start = 0;
    a.end = length - 1;
  }
  if (ranged && !satisfiable) {
    a.status = 416;
    a.reason = "Range Not Satisfiable";
    a.start = 0;
    a.end = -1;
    a.headers = {{"Content-Range", "bytes */" + QByteArray::number(length)}, {"Content-Length", "0"}};
    a.sendsBody = false;
    return a;
  }
  a.status = ranged ? 206 : 200;
  a.reason = ranged ? "Partial Content" : "OK";
  // HEAD keeps the Content-Length of the body that a GET would send.
  a.headers = {{"Content-Type", contentType},
               {"Content-Length", QByteArray::number(a.end - a.start + 1)},
               {"Accept-Ranges", "bytes"}};
  if (ranged)
    a.headers.append({"Content-Range", "bytes " + QByteArray::number(a.start) + '-' + QByteArray::number(a.end) + '/' +
                                           QByteArray::number(length)});
  a.sendsBody = !isHead && a.bodyLength() > 0;
  return a;
}

} // namespace telvora
