// telvora-cast <ip:port> [<file|url>] [-v]: connects to a Chromecast receiver and launches
// its default media player. Without media it prints the status and disconnects; with a
// local file or an http(s) URL it loads it through the library's media server, prints
// each state the receiver reports, and ends when playback ends (0) or the link is lost (1).

#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/chromecast_session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <qcoro/qcorotimer.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace {

// Turns the command-line argument into what loadMedia takes. The type comes from the extension
// alone, nothing is opened or probed, so a name with an unknown extension or none goes out as mp4.
telvora::CastMedia mediaFor(const QString &what) {
  const bool remote = what.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                      what.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
  // The query is cut before the extension test: a.M3U8?k=1 becomes a.m3u8 and counts as HLS, while
  // the full text would end in k=1 and fall back to mp4.
  const QString lower = what.section(u'?', 0, 0).toLower();
  telvora::CastMediaType type = telvora::CastMediaType::mp4;
  if (lower.endsWith(QLatin1String(".m3u8")))
    type = telvora::CastMediaType::hls;
  else if (lower.endsWith(QLatin1String(".ts")) || lower.endsWith(QLatin1String(".m2ts")) ||
           lower.endsWith(QLatin1String(".mts")))
    type = telvora::CastMediaType::mpegTs;
  else if (lower.endsWith(QLatin1String(".mkv")))
    type = telvora::CastMediaType::mkv;
  const QString url = remote ? what : QFileInfo(what).absoluteFilePath();
  return {url, type, !remote, {}, QFileInfo(lower).fileName(), std::nullopt, {}};
}

// The parameters are taken by value so that the coroutine frame owns them across every co_await.
QCoro::Task<int> run(QString address, int port, std::optional<QString> media) {
  QTextStream out(stdout);
  telvora::ChromecastSession session(
      telvora::CastDevice("cli", address, telvora::CastProtocol::chromecast, QHostAddress(address), port));
  try {
    co_await session.connect();
    out << "connected, transportId=" << session.transportId().value_or("-") << "\n";
    out << "state: " << telvora::sessionStateText(session.state()) << "\n";
    out.flush();
    if (!media) {
      co_await session.disconnect();
      out << "disconnected\n";
      co_return 0;
    }
    // Every state from here on, until playback ends or the receiver is lost.
    std::optional<int> result;
    // An idle state counts as the end only after playing was seen: idle, playing, idle gives 0 at
    // the second idle, not at the first.
    bool played = false;
    // Subscribed before loadMedia so that states published during the load are not missed. The
    // handle must stay in scope, since dropping it stops the deliveries. The first outcome wins:
    // once result is set, later states are only printed.
    const auto watch = session.stateStream().listen({[&](const telvora::SessionState &s) {
                                                       out << "state: " << telvora::sessionStateText(s) << "\n";
                                                       out.flush();
                                                       played = played || s == telvora::SessionState::playing;
                                                       if (!result && s == telvora::SessionState::idle && played)
                                                         result = 0;
                                                       else if (!result && s == telvora::SessionState::disconnected)
                                                         result = 1;
                                                     },
                                                     {},
                                                     {}});
    co_await session.loadMedia(mediaFor(*media));
    out << "loaded\n";
    out.flush();
    QTimer tick;
    tick.setInterval(100);
    tick.start();
    // Each co_await returns to the event loop for up to 100 ms; the queued state events that set
    // result are delivered there, so a loop without it would never end.
    while (!result)
      co_await tick;
    // After a loss the session has already reported disconnected, so only normal playback closes
    // it here.
    if (*result == 0)
      co_await session.disconnect();
    out << (*result == 0 ? "finished\n" : "lost\n");
    co_return *result;
  } catch (const telvora::CastException &e) {
    // CastException derives from std::exception, so its handler must come first. Both handlers
    // fall through to the final return of 1.
    out << e.toString() << "\n";
  } catch (const std::exception &e) {
    out << "error: " << e.what() << "\n";
  }
  co_return 1;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  // Removing -v first lets it stand anywhere; the positions and the size checks below then count
  // only the program name, target and media.
  const bool verbose = args.removeAll(QStringLiteral("-v")) > 0;
  const QString target = args.size() > 1 ? args[1] : QString();
  const qsizetype colon = target.lastIndexOf(':');
  bool ok = false;
  // Without a colon, or with nothing before it, ok stays false and the usage text follows. A port
  // such as 80x fails in toInt, and 70000 fails the range check.
  const int port = colon > 0 ? target.mid(colon + 1).toInt(&ok) : 0;
  if (!ok || port <= 0 || port > 65535 || args.size() > 3) {
    QTextStream(stderr) << "usage: telvora-cast <ip:port> [<file|url>] [-v]\n";
    return 2;
  }
  std::optional<QString> media;
  if (args.size() == 3)
    media = args[2];
  QTextStream out(stdout);
  if (verbose)
    telvora::CastLogger::setSink([&](const QString &level, const QString &m) {
      out << level << " " << m << "\n";
      out.flush();
    });
  int code = 1;
  auto task = [&]() -> QCoro::Task<void> {
    // The exit code is stored before quit, because main reads it as soon as exec returns.
    code = co_await run(target.left(colon), port, media);
    app.quit();
  }();
  app.exec();
  return code;
}
