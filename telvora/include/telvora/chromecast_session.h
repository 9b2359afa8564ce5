/*
 * Drives a receiver through a replaceable channel adapter, with coroutines for the commands and
 * private handlers for what arrives between them. In CastV2 the launched player's transport id
 * addresses media messages, and a load yields the media session id that playback commands must
 * name. So connect() comes first, then loadMedia(), then play, pause or seek.
 */
#pragma once

// A Chromecast receiver driven over one CastV2 channel: the virtual connection, the
// default media player launched, the heartbeat, the player's status, the playback
// commands and loading (with its fallback modes for remote HLS).

#include "telvora/broadcast.h"
#include "telvora/cast_channels.h"
#include "telvora/cast_session.h"
#include "telvora/cast_v2_channel.h"
#include "telvora/clock.h"
#include "telvora/media_proxy.h"

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace telvora {

class LoadStatusWait;

class ChromecastSession : public CastSession {
public:
  static constexpr std::chrono::milliseconds launchLimit{15000};
  static constexpr std::chrono::milliseconds loadLimit{15000};
  static constexpr std::chrono::milliseconds heartbeatInterval{5000};
  static constexpr std::chrono::milliseconds pollInterval{1000};
  static constexpr std::chrono::milliseconds disconnectLimit{3000};

  struct Options {
    // The session keeps a reference, so a clock passed in must outlive it.
    Clock *clock = nullptr; // Clock::current() when null
    std::function<std::unique_ptr<ChannelAdapter>()> channelFactory;
    MediaProxy::Factory proxyFactory;              // MediaProxy::defaultFactory() when empty
    std::shared_ptr<MediaTransformer> transformer; // TsHlsMediaTransformer when empty
  };

  explicit ChromecastSession(CastDevice device);
  ChromecastSession(CastDevice device, Options options);
  ~ChromecastSession() override;

  QCoro::Task<void> connect() override;
  QCoro::Task<void> disconnect() override;
  QCoro::Task<void> loadMedia(CastMedia media) override;
  QCoro::Task<void> play() override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> seek(std::chrono::milliseconds position) override;
  QCoro::Task<void> setVolume(double level) override;
  void dispose() override;

  const std::optional<QString> &transportId() const { return transportId_; }
  const std::optional<qint64> &mediaSessionId() const { return mediaSessionId_; }
  bool isLoading() const { return loading_; }
  const QSet<qint64> &deprecatedMediaSessionIds() const { return deprecated_; }

private:
  void send(const QString &destination, const QString &nameSpace, const QString &payload);
  void handleMessage(const CastMessage &message);
  void applyMediaStatus(const MediaStatus &status);
  void connectionLost();
  void startHeartbeat();
  void stopTimers();
  void endStatusWait();
  // Returns nothing, so it can report a missing media session only by throwing.
  void requireMediaSession() const;
  void releaseConnection();
  QCoro::Task<void> runLoad(CastMedia media);
  // effectiveType is separate from media.type, so an attempt can present the item as another type
  // while the application's request stays unchanged.
  QCoro::Task<void> runAttempt(QString label, CastMediaType effectiveType, QString url, CastMedia media);

  Clock &clock_;
  std::unique_ptr<ChannelAdapter> channel_;
  MediaProxy::Factory proxyFactory_;
  std::shared_ptr<MediaProxy> proxy_;
  std::shared_ptr<MediaTransformer> transformer_;
  CastReceiverChannel receiverChannel_;
  CastMediaChannel mediaChannel_;
  std::optional<QString> transportId_;
  std::optional<qint64> mediaSessionId_;
  // Declared after channel_ and so destroyed before it, since members are destroyed in reverse
  // order.
  Subscription messageSubscription_;
  Subscription statusWaitSubscription_;
  std::unique_ptr<ClockTimer> heartbeatTimer_;
  std::unique_ptr<ClockTimer> positionTimer_;
  bool loading_ = false;
  QSet<qint64> deprecated_;
  // Takes an exception, so code outside a waiting coroutine can end that wait with an error;
  // calling it while empty throws std::bad_function_call.
  std::function<void(std::exception_ptr)> failLaunch_;
  std::function<void(std::exception_ptr)> failLoad_;
  // Shared so a callback or resumed coroutine can keep a copy and still read the flag after the
  // session is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace telvora
