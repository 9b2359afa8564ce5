#pragma once

// The reference of the deletion benchmarks: `xargs -0 rm -f` reading a list of paths on
// its standard input, timed from its start to its end.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace kavilo::bench {

// Milliseconds `xargs -0 rm -f` takes to remove `yollar` (absolute paths).
inline double xargsRmMs(const QStringList &yollar) {
  QByteArray girdi;
  for (const QString &y : yollar)
    girdi += QFile::encodeName(y) + '\0';
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(QStringLiteral("xargs"), {QStringLiteral("-0"), QStringLiteral("rm"), QStringLiteral("-f")});
  p.waitForStarted();
  p.write(girdi);
  p.closeWriteChannel();
  p.waitForFinished(-1);
  return double(t.nsecsElapsed()) / 1e6;
}

} // namespace kavilo::bench
