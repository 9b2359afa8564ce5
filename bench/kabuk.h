#pragma once

// The reference side of the database benchmarks: the sqlite3 shell running a script of
// the same statements, and the SQL literal form of values for that script.

#include "veritabani/sql_deger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace kavilo::bench {

// A value as an SQL literal (texts quoted, quotes doubled).
inline QString sqlLiterali(const vt::SqlDeger &d) {
  if (const auto *s = std::get_if<QString>(&d))
    return u'\'' + QString(*s).replace(u'\'', QStringLiteral("''")) + u'\'';
  return vt::sqlDegerMetni(d);
}

// Writes `betik` to `sqlYolu` and times `sqlite3 <dosya>` reading it (output discarded).
// Milliseconds, or -1 when the shell failed.
inline double kabukSuresi(const QString &dosya, const QString &betik, const QString &sqlYolu) {
  QFile f(sqlYolu);
  if (!f.open(QIODevice::WriteOnly))
    return -1;
  f.write(betik.toUtf8());
  f.close();
  QProcess p;
  p.setStandardInputFile(sqlYolu);
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("sqlite3"), {dosya});
  if (!p.waitForFinished(600'000) || p.exitCode() != 0) {
    std::fprintf(stderr, "sqlite3 kabuğu çalışmadı: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  return t.nsecsElapsed() / 1e6;
}

} // namespace kavilo::bench
