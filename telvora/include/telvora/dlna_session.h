#pragma once

// A DLNA/UPnP media renderer as a cast session: AVTransport and RenderingControl actions
// over SOAP, the media served by the session's own proxy, the TV's state learnt by a
// poll once a second. HLS streams are handed over as one continuous transport stream
// from the proxy's /ts-stream/ route; seeking in one restarts it at a time offset.

#include "telvora/cast_session.h"
#include "telvora/clock.h"
#include "telvora/dlna_discovery.h"
#include "telvora/dlna_soap.h"
#include "telvora/media_proxy.h"

#include <memory>
#include <optional>

namespace telvora {

namespace dlna {
inline const QString protocolInfoPipedTs =
    QStringLiteral("http-get:*:video/mp2t:DLNA.ORG_PN=MPEG_TS_HD_NA_ISO;DLNA.ORG_OP=10;DLNA.ORG_CI=0;DLNA.ORG_FLAGS="
                   "01700000000000000000000000000000");
inline const QString protocolInfoTs =
    QStringLiteral("http-get:*:video/mp2t:DLNA.ORG_PN=MPEG_TS_HD_NA_ISO;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS="
                   "01700000000000000000000000000000");
inline const QString protocolInfoMkv = QStringLiteral(
    "http-get:*:video/x-matroska:DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000");
inline const QString protocolInfoMp4 =
    QStringLiteral("http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_HP_HD_AAC;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS="
                   "01700000000000000000000000000000");
// The protocolInfo of what is served as `type` (hls: the piped transport stream).
QString protocolInfoFor(CastMediaType type);
} // namespace dlna

class DlnaSession : public CastSession {
public:
  static constexpr std::chrono::milliseconds pollInterval{1000};
  // For this long after a load a reported STOPPED ends nothing until PLAYING or
  // PAUSED_PLAYBACK was seen: renderers report STOPPED between SetAVTransportURI and the
  // start of play.
  static constexpr std::chrono::milliseconds startGrace{15000};

  struct Options {
    Clock *clock = nullptr;           // Clock::current() when null
    MediaProxy::Factory proxyFactory; // MediaProxy::defaultFactory() when empty
    // Turns a non-HLS item into a proxy URL; when empty, DefaultMediaTransformer without
    // the TS-in-HLS wrap (a DLNA renderer takes the transport stream as it is).
    std::shared_ptr<MediaTransformer> transformer;
  };

  // Throws std::invalid_argument when the metadata has no AVTransport control URL.
  static std::unique_ptr<DlnaSession> fromDevice(const CastDevice &device);
  static std::unique_ptr<DlnaSession> fromDevice(const CastDevice &device, Options options);

  DlnaSession(DlnaDeviceDescription description, CastDevice device);
  DlnaSession(DlnaDeviceDescription description, CastDevice device, Options options);
  ~DlnaSession() override;

  QCoro::Task<void> connect() override;
  QCoro::Task<void> disconnect() override;
  QCoro::Task<void> loadMedia(CastMedia media) override;
  QCoro::Task<void> play() override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> seek(std::chrono::milliseconds position) override;
  QCoro::Task<void> setVolume(double level) override;
  void dispose() override;

  const DlnaDeviceDescription &description() const { return description_; }
  DlnaHttpClient &client() { return client_; }
  bool isPolling() const { return pollTimer_ != nullptr; }
  bool isLoading() const { return loading_; }
  bool isPipedStream() const { return pipedStream_; }
  const std::optional<QString> &currentUrl() const { return currentUrl_; }
  const std::optional<QString> &currentProtocolInfo() const { return currentProtocolInfo_; }
  std::chrono::milliseconds seekOffset() const { return seekOffset_; }

  // Every AVTransport action goes through here; the answer body.
  QCoro::Task<QString> sendAvTransport(QString action, QString body);

private:
  QCoro::Task<void> runLoad(CastMedia media);
  QCoro::Task<void> reloadPipedStreamAt(std::chrono::milliseconds position);
  void startPolling();
  void stopPolling();
  QCoro::Task<void> poll();
  void handleTransportState(const QString &reported);
  void stopProxyDetached();

  DlnaDeviceDescription description_;
  Clock &clock_;
  DlnaHttpClient client_;
  std::shared_ptr<MediaProxy> proxy_;
  std::shared_ptr<MediaTransformer> transformer_;
  std::optional<std::chrono::milliseconds> mediaDuration_;
  bool pipedStream_ = false;
  std::optional<QString> mediaTitle_;
  std::chrono::milliseconds seekOffset_{0};
  std::unique_ptr<ClockTimer> pollTimer_;
  bool pollInFlight_ = false;
  // Counts the transport commands begun and ended; a poll's transport state read across a
  // change of it is stale (the renderer may have answered before the command took effect).
  quint64 commandGeneration_ = 0;
  qint64 loadedAtMs_ = 0;
  bool seenPlaying_ = false;
  bool loading_ = false;
  std::optional<QString> currentUrl_;
  std::optional<QString> currentProtocolInfo_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace telvora
