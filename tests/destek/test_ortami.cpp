/*
 * Carries the non-template half of the harness: a child process under a file-size limit, two ways
 * of turning the event loop, the output folder and the temporary home. bekleKadar stops as soon as
 * its condition holds, while olaylariIsle runs for its whole time. GeciciEv saves the environment
 * before changing it, so its lifetime must enclose that of the objects reading those paths.
 */
#include "destek/test_ortami.h"

#include <QDir>
#include <QElapsedTimer>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavilo::test {

int sinirliCocuktaCalistir(unsigned long sinir, const std::function<bool()> &ne) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{rlim_t(sinir), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0)
      ::_exit(2);
    ::_exit(ne() ? 0 : 1);
  }
  int durum = 0;
  ::waitpid(pid, &durum, 0);
  // A child killed by signal 9 gives 109; exit code 2 means the limit could not be set.
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : 100 + WTERMSIG(durum);
}

bool bekleKadar(const std::function<bool()> &kosul, int sureMs) {
  QElapsedTimer t;
  t.start();
  while (!kosul()) {
    if (t.elapsed() > sureMs)
      return false;
    // Waits at most 10 ms for events, then the condition is tested again.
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
