// telvora-kesif: lists the Chromecast receivers and DLNA renderers of the network for 8 s.
// Without an mDNS lookup installed (this program installs none) only DLNA renderers show.

#include "telvora/cast_logger.h"
#include "telvora/cast_service.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  if (app.arguments().contains("-v"))
    telvora::CastLogger::setSink([&](const QString &level, const QString &m) {
      out << level << " " << m << "\n";
      out.flush();
    });
  telvora::CastService service;
  auto stream = service.startDiscovery();
  auto subscription = stream->listen(
      [&](const telvora::DeviceList &devices) {
        out << "--- " << devices.size() << " device(s)\n";
        for (const auto &d : devices)
          out << d.toString() << "  " << QString::fromUtf8(d.toJson()) << "\n";
        out.flush();
      },
      [&](const QString &error) { out << "error: " << error << "\n"; }, [&] { app.quit(); });
  return app.exec();
}
