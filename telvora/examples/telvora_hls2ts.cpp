// telvora-hls2ts <url>: an HLS stream as one transport stream on stdout, through a media
// proxy on loopback and its /ts-stream/ route.

#include "core/http_media_proxy.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstdio>

using namespace telvora;

// Starts the proxy, registers the playlist with it and copies the body of the resulting loopback
// URL to stdout as it arrives. The coroutine ends once the reply's handlers are connected; from
// then on the reply's signals drive the copy, and finished sets the exit code and quits.
// Diagnostics go to stderr, since stdout carries the stream.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: telvora-hls2ts <url>\n");
    return 2;
  }
  const QString source = QString::fromLocal8Bit(argv[1]);
  detail::HttpMediaProxy proxy;
  QNetworkAccessManager nam;
  int rc = 0;
  auto run = [&]() -> QCoro::Task<void> {
    try {
      co_await proxy.start(QStringLiteral("127.0.0.1"));
      const QString url = proxy.registerHlsAsStream(source);
      QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
      // Caps what the reply holds unread at 256 KiB, so a slow reader of stdout holds back the
      // download instead of growing memory.
      reply->setReadBufferSize(256 * 1024);
      QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        const QByteArray bytes = reply->readAll();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
      });
      // Drains what is still buffered before the result is judged. The reply is freed with
      // deleteLater because its own signal is still running.
      QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
        const QByteArray bytes = reply->readAll();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        rc = reply->error() == QNetworkReply::NoError ? 0 : 1;
        if (rc)
          std::fprintf(stderr, "telvora-hls2ts: %s\n", qPrintable(reply->errorString()));
        reply->deleteLater();
        app.quit();
      });
    } catch (const std::exception &e) {
      std::fprintf(stderr, "telvora-hls2ts: %s\n", e.what());
      rc = 1;
      app.quit();
    }
  };
  // Started from the event loop: a failure before the first suspension would otherwise call quit
  // before exec, where it has no effect.
  QTimer::singleShot(0, &app, [&] { run(); });
  app.exec();
  return rc;
}
