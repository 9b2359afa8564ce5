#pragma once

// The reference side of the database benchmarks: the sqlite3 shell running a script of
// the same statements, and the SQL literal form of values for that script.

#include "veritabani/sql_deger.h"
#include "veritabani/tablolar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <QTextStream>

#include <cstdio>
#include <vector>

namespace kavilo::bench {

// A value as an SQL literal (texts quoted, quotes doubled).
inline QString sqlLiterali(const vt::SqlDeger &d) {
  if (const auto *s = std::get_if<QString>(&d))
    return u'\'' + QString(*s).replace(u'\'', QStringLiteral("''")) + u'\'';
  return vt::sqlDegerMetni(d);
}

// The statement with its values written in place of its placeholders.
inline QString acikIfade(const QString &sql, const vt::SqlDegerler &d) {
  QString r;
  std::size_t i = 0;
  for (QChar ch : sql) {
    if (ch == u'?' && i < d.size())
      r += sqlLiterali(d[i++]);
    else
      r += ch;
  }
  return r;
}

// The rows a device stores of the peer `cihazId`'s entries (its id, no thumbnail path),
// inserted in one transaction as the merge's statement does.
inline QString uzakOgeEklemeBetigi(const std::vector<OgelerCompanion> &satirlar, const QString &cihazId) {
  QString o;
  QTextStream s(&o);
  s << "BEGIN;\n";
  for (OgelerCompanion c : satirlar) {
    c.cihazId = cihazId;
    c.thumbnailYolu = QString();
    const auto ifade = vt::eklemeIfadesi<OgelerTable>(c, vt::EklemeKipi::YoksaEkle);
    s << acikIfade(ifade.sql, ifade.degerler) << ";\n";
  }
  s << "COMMIT;\n";
  s.flush();
  return o;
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
