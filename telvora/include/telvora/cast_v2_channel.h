#pragma once

// The TLS connection to a Chromecast receiver: frames outgoing messages, cuts the incoming
// bytes back into messages and publishes them. Receivers carry certificates of their own
// that no authority vouches for, so the certificate is not checked (nothing secret
// crosses this channel).

#include "telvora/broadcast.h"
#include "telvora/cast_message.h"
#include "telvora/clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QSslSocket;

namespace telvora {

class CastV2Channel {
public:
  static constexpr std::chrono::milliseconds connectLimit{10000};

  explicit CastV2Channel(Clock &clock = Clock::current());
  ~CastV2Channel();
  CastV2Channel(const CastV2Channel &) = delete;
  CastV2Channel &operator=(const CastV2Channel &) = delete;

  // TCP connect and TLS handshake, together at most connectLimit; throws ConnectionError
  // (and leaves nothing open) when they fail.
  QCoro::Task<void> connect(QString host, int port);
  // StateError "Not connected. Call connect() first." without a connection.
  Broadcast<CastMessage> &messageStream();
  void sendMessage(const QString &destinationId, const QString &nameSpace, const QString &payload,
                   const QString &sourceId);
  // Closes the socket (no message is sent) and ends the stream.
  QCoro::Task<void> close();
  void closeNow();
  bool isOpen() const;

private:
  void onReadable();
  void endStream(const std::optional<QString> &error);

  Clock &clock_;
  std::unique_ptr<QSslSocket> socket_;
  std::unique_ptr<Broadcast<CastMessage>> source_;
  CastFrameParser parser_;
  bool ended_ = false;
};

// The session's seam over the channel.
class ChannelAdapter {
public:
  virtual ~ChannelAdapter() = default;
  virtual QCoro::Task<void> connect(QString host, int port) = 0;
  virtual Broadcast<CastMessage> &messageStream() = 0;
  virtual void sendMessage(const QString &destinationId, const QString &nameSpace, const QString &payload) = 0;
  virtual QCoro::Task<void> close() = 0;
  virtual void closeNow() = 0;
};

class RealChannelAdapter : public ChannelAdapter {
public:
  explicit RealChannelAdapter(Clock &clock = Clock::current()) : channel_(clock) {}
  QCoro::Task<void> connect(QString host, int port) override { return channel_.connect(std::move(host), port); }
  Broadcast<CastMessage> &messageStream() override { return channel_.messageStream(); }
  void sendMessage(const QString &destinationId, const QString &nameSpace, const QString &payload) override {
    channel_.sendMessage(destinationId, nameSpace, payload, QStringLiteral("sender-0"));
  }
  QCoro::Task<void> close() override { return channel_.close(); }
  void closeNow() override { channel_.closeNow(); }

private:
  CastV2Channel channel_;
};

} // namespace telvora
