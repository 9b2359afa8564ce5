#include "destek/test_ortami.h"

#include <QDir>
#include <QElapsedTimer>

namespace kavilo::test {

bool bekleKadar(const std::function<bool()> &kosul, int sureMs) {
  QElapsedTimer t;
  t.start();
  while (!kosul()) {
    if (t.elapsed() > sureMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void olaylariIsle(int ms) {
  QEventLoop d;
  QTimer::singleShot(ms, &d, &QEventLoop::quit);
  d.exec();
}

QString ciktiKlasoru() {
  QString yol = qEnvironmentVariable("KAVILO_TEST_CIKTILARI");
  if (yol.isEmpty())
    yol = QStringLiteral(KAVILO_TEST_CIKTILARI_VARSAYILAN);
  QDir().mkpath(yol);
  return yol;
}

GeciciEv::GeciciEv()
    : eskiHome_(qgetenv("HOME")), eskiData_(qgetenv("XDG_DATA_HOME")), eskiConfig_(qgetenv("XDG_CONFIG_HOME")) {
  qputenv("HOME", dir_.path().toUtf8());
  qputenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").toUtf8());
  qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toUtf8());
  QDir().mkpath(belgeler());
}

GeciciEv::~GeciciEv() {
  qputenv("HOME", eskiHome_);
  qputenv("XDG_DATA_HOME", eskiData_);
  qputenv("XDG_CONFIG_HOME", eskiConfig_);
}

QString GeciciEv::destek() const { return dir_.path() + "/.local/share/kavilo"; }
QString GeciciEv::belgeler() const { return dir_.path() + "/Documents"; }

} // namespace kavilo::test
