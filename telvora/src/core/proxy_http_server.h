#pragma once

// The media proxy's HTTP server on libmicrohttpd: one daemon, its own polling thread for
// heads and bytes. A request the direct handler answers is answered there, at once, from
// what that handler keeps; any other is suspended and handed to the UI thread, where a
// handler answers through a ProxyExchange: a whole body, a file's range (sendfile), or a
// stream written chunk by chunk that the TV paces through flush().

#include "telvora/string_map.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace telvora {

struct ProxyExchangeState;

struct ProxyRequest {
  QByteArray method;
  QString path;                             // percent-decoded by the server
  QList<std::pair<QString, QString>> query; // in order, decoded
  StringMap headers;                        // names as sent

  bool isHead() const { return method == "HEAD"; }
  std::optional<QString> header(const QString &name) const;
  std::optional<QString> queryValue(const QString &name) const;
};

// One answer. Everything here runs on the UI thread, except inside a direct handler, which
// runs on the server's thread and answers only by send(), sendFile(), sendSegment() or
// closeWithoutAnswer() (no stream, no hang-up callbacks).
class ProxyExchange {
public:
  static constexpr qint64 kFlushBelow = 256 * 1024;

  explicit ProxyExchange(std::shared_ptr<ProxyExchangeState> state) : s_(std::move(state)) {}

  void setStatus(int status) { status_ = status; }
  // Replaces an earlier value of the same name.
  void setHeader(const QString &name, const QString &value) { headers_.insert(name, value); }
  void removeHeader(const QString &name) {
    StringMap kept;
    for (const auto &[k, v] : headers_.entries())
      if (k.compare(name, Qt::CaseInsensitive) != 0)
        kept.insert(k, v);
    headers_ = kept;
  }
  const StringMap &headers() const { return headers_; }
  // Answers in HTTP/1.0 with Connection: close and no chunked framing.
  void setHttp10() { http10_ = true; }

  bool headersSent() const;
  // The TV hung up before the answer ended.
  bool isGone() const;
  // Runs once when the TV hangs up (at once when it already has).
  void onGone(std::function<void()> callback);

  // The head and this body (nothing on HEAD); Content-Length from its size.
  void send(const QByteArray &body = {});
  // The head and `length` bytes of the open file `fd` from `offset` (the server closes it).
  void sendFile(int fd, qint64 offset, qint64 length);
  // The head, `prefix` (none is fine), then `length` bytes of `fd` from `offset`, from a
  // map of the file that later segments of the same stretch share, handed to the socket by
  // sendmsg on the server's thread (where the file cannot be
  // mapped, or for a single byte: 64 KiB reads after a prefix, else sendfile); the server
  // closes the file. A file that shrinks or fails to be read cuts the body.
  void sendSegment(const QByteArray &prefix, int fd, qint64 offset, qint64 length);
  // Closes the connection without any answer.
  void closeWithoutAnswer();
  // Runs `task` on the UI thread at the server's next look at its connections (every
  // 200 ms) or when it stops, without waking that thread now; any thread.
  void onUiThread(std::function<void()> task) const;

  // A body written chunk by chunk: its length when known, else it runs until finish().
  void startStream(std::optional<qint64> length = std::nullopt);
  void write(const QByteArray &bytes);
  // Completes once less than 256 KiB wait to be sent; false once the TV has gone.
  QCoro::Task<bool> flush();
  void finish();
  // Cuts the body: the TV sees the connection end early.
  void abort();

private:
  std::shared_ptr<ProxyExchangeState> s_;
  int status_ = 200;
  StringMap headers_;
  bool http10_ = false;
};

class ProxyHttpServer : public QObject {
public:
  using Handler = std::function<void(ProxyRequest, std::shared_ptr<ProxyExchange>)>;
  // Runs on the server's thread before a request goes to the UI thread: it answers through
  // the exchange (the request then never reaches `handler`) or leaves it untouched. It
  // reads only what it owns or what is locked for it.
  using DirectHandler = std::function<void(const ProxyRequest &, ProxyExchange &)>;

  explicit ProxyHttpServer(Handler handler, DirectHandler direct = {}, QObject *parent = nullptr);
  ~ProxyHttpServer() override;

  // Port 0: the system picks one. Throws std::runtime_error when binding fails.
  void start(const QString &address);
  // Drops open connections.
  void stop();
  bool isRunning() const;
  quint16 port() const { return port_; }

  struct Impl;

private:
  std::shared_ptr<Impl> d_;
  quint16 port_ = 0;
};

} // namespace telvora
