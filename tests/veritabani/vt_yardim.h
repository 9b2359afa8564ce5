#pragma once

// Helpers of the database tests: a database in a temporary folder and direct reads of
// a file with SQLiteCpp, independent of the code under test.

#include "destek/test_ortami.h"
#include "veritabani/kodlar.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QTemporaryDir>

#include <map>
#include <set>
#include <string>

namespace kavilo::test {

// One row of PRAGMA table_info, without its position.
struct SutunBilgisi {
  std::string tur, varsayilan;
  bool notNull = false;
  int pk = 0;
  bool operator==(const SutunBilgisi &) const = default;
};

inline std::vector<std::pair<std::string, SutunBilgisi>> tabloBilgisi(SQLite::Database &d, const std::string &tablo) {
  std::vector<std::pair<std::string, SutunBilgisi>> l;
  SQLite::Statement s(d, "PRAGMA table_info(\"" + tablo + "\")");
  while (s.executeStep())
    l.push_back({s.getColumn(1).getString(),
                 {s.getColumn(2).getString(), s.getColumn(4).isNull() ? "<null>" : s.getColumn(4).getString(),
                  s.getColumn(3).getInt() != 0, s.getColumn(5).getInt()}});
  return l;
}

inline std::set<std::string> nesneler(SQLite::Database &d, const std::string &tur) {
  std::set<std::string> l;
  SQLite::Statement s(d, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'");
  s.bind(1, tur);
  while (s.executeStep())
    l.insert(s.getColumn(0).getString());
  return l;
}

inline int surumOku(const QString &yol) {
  SQLite::Database d(yol.toStdString(), SQLite::OPEN_READONLY);
  return d.execAndGet("PRAGMA user_version").getInt();
}

inline qint64 sayi(const QString &yol, const std::string &tablo) {
  SQLite::Database d(yol.toStdString(), SQLite::OPEN_READONLY);
  return d.execAndGet("SELECT count(*) FROM \"" + tablo + "\"").getInt64();
}

} // namespace kavilo::test
