// telvora-cast <ip:port>: connects to a Chromecast receiver, launches its default media
// player, prints the status, disconnects. Loading needs the media server, which this
// program does not install.

#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/chromecast_session.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace {
QCoro::Task<int> run(QString address, int port) {
  QTextStream out(stdout);
  telvora::ChromecastSession session(
      telvora::CastDevice("cli", address, telvora::CastProtocol::chromecast, QHostAddress(address), port));
  try {
    co_await session.connect();
    out << "connected, transportId=" << session.transportId().value_or("-") << "\n";
    out << "state: " << telvora::sessionStateText(session.state()) << "\n";
    out.flush();
    co_await session.disconnect();
    out << "disconnected\n";
    co_return 0;
  } catch (const telvora::CastException &e) {
    out << e.toString() << "\n";
  } catch (const std::exception &e) {
    out << "error: " << e.what() << "\n";
  }
  co_return 1;
}
} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString target = args.size() > 1 ? args[1] : QString();
  const qsizetype colon = target.lastIndexOf(':');
  bool ok = false;
  const int port = colon > 0 ? target.mid(colon + 1).toInt(&ok) : 0;
  if (!ok || port <= 0 || port > 65535) {
    QTextStream(stderr) << "usage: telvora-cast <ip:port> [-v]\n";
    return 2;
  }
  QTextStream out(stdout);
  if (args.contains("-v"))
    telvora::CastLogger::setSink([&](const QString &level, const QString &m) {
      out << level << " " << m << "\n";
      out.flush();
    });
  int code = 1;
  auto task = [&]() -> QCoro::Task<void> {
    code = co_await run(target.left(colon), port);
    app.quit();
  }();
  app.exec();
  return code;
}
