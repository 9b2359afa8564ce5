/*
 * Stands in for the media proxy without opening a socket: the register and wrap calls go through
 * yeni, which logs route and source and returns a made-up address with the next token. The log
 * sits in a Kayit shared with the test, so it stays readable after the proxy is gone. A small
 * transformer sends its media through registerFile and reports mp4 whatever type came in.
 */
#pragma once

// A media proxy for in-process tests: fixed URLs, every call recorded.

#include "telvora/media_proxy.h"

#include <QStringList>

namespace telvora::test {

class KayitVekili : public MediaProxy {
public:
  struct Kayit {
    QStringList cagrilar;
    QStringList temizlenenAnahtarlar;
    // Set to false, it makes registerAltAudioMuxed return nothing, and that call then leaves no
    // line in cagrilar.
    bool muxedVar = true;
  };
  explicit KayitVekili(std::shared_ptr<Kayit> kayit) : k_(std::move(kayit)) {}

  QCoro::Task<void> start(QString hedef) override {
    k_->cagrilar << "start " + hedef;
    co_return;
  }
  QCoro::Task<void> stop() override {
    k_->cagrilar << "stop";
    co_return;
  }
  QString registerFile(const QString &path) override { return yeni("file", path); }
  QString registerMedia(const QString &url, const StringMap &, bool strip) override {
    return yeni(strip ? "stream+dvb" : "stream", url);
  }
  QString registerHlsAsStream(const QString &url, const StringMap &) override { return yeni("ts-stream", url); }
  QCoro::Task<std::optional<QString>> registerAltAudioMuxed(StringMap, QString url) override {
    if (!k_->muxedVar)
      co_return std::nullopt;
    co_return yeni("alt-audio", url) + "/master.m3u8";
  }
  QCoro::Task<std::optional<std::chrono::milliseconds>> probeHlsDuration(QString, StringMap) override {
    co_return std::nullopt;
  }
  QString wrapInHlsPlaylist(const QString &url, std::optional<std::chrono::milliseconds>) override {
    return yeni("synthetic", url);
  }
  QCoro::Task<QString> wrapLocalFileAsHls(QString fileUrl, QString, std::optional<double>) override {
    co_return yeni("synthetic", fileUrl);
  }
  // Kept apart from cagrilar, so a clean-up does not shift the call order a test compares.
  void cleanupPreviousMedia(const QString &key) override { k_->temizlenenAnahtarlar << key; }
  QByteArray patPmtPrefix() const override { return onEk_; }
  void setPatPmtPrefix(QByteArray p) override { onEk_ = std::move(p); }

private:
  QString yeni(const QString &yol, const QString &kaynak) {
    const QString jeton = "t" + QString::number(++sayac_);
    k_->cagrilar << yol + " " + kaynak;
    // Both stream and stream+dvb give /stream/t1 as the first address, so strip shows only in the
    // log; ts-stream does not start with stream and keeps its own path. One counter numbers all
    // routes.
    return "http://127.0.0.1:9/" + (yol.startsWith("stream") ? QStringLiteral("stream") : yol) + "/" + jeton;
  }
  std::shared_ptr<Kayit> k_;
  QByteArray onEk_;
  int sayac_ = 0;
};

// The standard attempt's transformer for the tests: a /file/ route of the proxy as mp4.
class DuzDonusturucu : public MediaTransformer {
public:
  QCoro::Task<TransformedMedia> transform(CastMedia media, MediaProxy &proxy) override {
    co_return TransformedMedia{proxy.registerFile(media.url), CastMediaType::mp4};
  }
};

} // namespace telvora::test
