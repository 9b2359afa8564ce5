#pragma once

// The SQLite connection as the database worker uses it. Everything here runs on the
// worker thread that owns the connection; no SqlBaglantisi, statement or row ever leaves it.
//
// Writes record the tables they change (each typed write names its table; SQLite's
// update hook is a safety net), per transaction level: committed changes are handed
// to the database object, which re-runs the watches reading them; a rollback drops
// them. In raw mode (migrations) nothing is recorded. Beside the tables, the update hook
// records which rows each write changed (SatirDegisimi), for watches that read only
// those rows again.
//
// SQL functions of the connection: kucuk_harf(x), the Unicode lower case of a text.

#include "veritabani/tablo.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;

struct sqlite3_stmt;

namespace SQLite {
class Database;
} // namespace SQLite

namespace kavilo::vt {

// The rows a committed job changed in one table: their rowids (inserted, updated or
// deleted: the row as it is now tells which), or `hepsi` when they are not known (more
// than kSinir of them, a REPLACE, a write the update hook does not see such as DELETE
// without WHERE).
struct SatirDegisimi {
  static constexpr qsizetype kSinir = 2000;
  bool hepsi = false;
  QSet<qint64> rowidler;
  void ekle(qint64 rowid);
  void birlestir(const SatirDegisimi &d);
};
// By table; a change under the empty name is one whose table is not known (it stands
// for every table).
using SatirDegisimleri = QHash<QString, SatirDegisimi>;
void birlestir(SatirDegisimleri &hedef, const SatirDegisimleri &d);

class SqlBaglantisi {
public:
  // How long a statement waits for a lock another connection holds before it fails.
  static constexpr int kMesgulBeklemeMs = 5000;

  // Opens (creating when missing) the file at `yol`. Nothing is read yet.
  explicit SqlBaglantisi(const QString &yol);
  ~SqlBaglantisi();
  SqlBaglantisi(const SqlBaglantisi &) = delete;
  SqlBaglantisi &operator=(const SqlBaglantisi &) = delete;

  sqlite3 *tutamac() const;

  // Runs one statement; returns the number of rows it changed. `tablolar` are the
  // tables it writes (for the watches).
  qint64 calistir(const QString &sql, const SqlDegerler &degerler = {}, const QStringList &tablolar = {});
  qint64 calistir(const Ifade &ifade, const QStringList &tablolar = {}) {
    return calistir(ifade.sql, ifade.degerler, tablolar);
  }
  // Runs a query and calls `satir` for every result row.
  void sorgu(const QString &sql, const SqlDegerler &degerler, const std::function<void(const Satir &)> &satir);
  // The first column of the first row, or nothing.
  std::optional<SqlDeger> tekDeger(const QString &sql, const SqlDegerler &degerler = {});
  qint64 sonEklenenRowid() const;
  // This connection's number, unique in the process; the rows its statements have
  // written since it opened; the file's data version, which other connections' commits
  // move. Together they tell whether anything was written between two moments.
  quint64 seriNo() const { return seriNo_; }
  qint64 yazilanSatirSayisi() const;
  qint64 veriSurumu();

  // Runs `govde` in a transaction (a savepoint when one is open already): commits when
  // it returns, rolls back and re-throws when it throws.
  template <typename F>
  auto islem(F &&govde) -> decltype(govde()) {
    islemBaslat();
    try {
      if constexpr (std::is_void_v<decltype(govde())>) {
        govde();
        islemBitir();
      } else {
        auto r = govde();
        islemBitir();
        return r;
      }
    } catch (...) {
      islemGeriAl();
      throw;
    }
  }
  bool islemde() const { return !seviyeler_.empty(); }

  // ---- Typed operations on a table ----
  // Inserts a partial-row record (validated first); returns the new row id.
  template <typename O>
  qint64 ekle(const O &o, EklemeKipi kip = EklemeKipi::Duz) {
    using Tb = typename O::Tablo;
    calistir(eklemeIfadesi<Tb>(o, kip), {QString::fromUtf8(Tb::ad)});
    return sonEklenenRowid();
  }
  // Inserts a whole row record.
  template <typename Tb>
  qint64 kayitEkle(const typename Tb::Kayit &k, EklemeKipi kip = EklemeKipi::Duz) {
    calistir(eklemeIfadesi<Tb>(k, kip), {QString::fromUtf8(Tb::ad)});
    return sonEklenenRowid();
  }
  // Sets the present slots of `o` on every row matching `k`; returns the count.
  template <typename O>
  qint64 guncelle(const O &o, const Kosul &k) {
    using Tb = typename O::Tablo;
    return calistir(guncellemeIfadesi<Tb>(o, k), {QString::fromUtf8(Tb::ad)});
  }
  template <typename Tb>
  qint64 sil(const Kosul &k = {}) {
    QString sql = QStringLiteral("DELETE FROM ") + tirnakla(QString::fromUtf8(Tb::ad));
    if (!k.sql.isEmpty())
      sql += QStringLiteral(" WHERE ") + k.sql;
    return calistir(sql, k.degerler, {QString::fromUtf8(Tb::ad)});
  }
  // SELECT * with a condition, an ORDER BY text and a limit.
  template <typename Tb>
  std::vector<typename Tb::Kayit> sec(const Kosul &k = {}, const QString &sira = {},
                                      std::optional<qint64> limit = std::nullopt) {
    QString sql = QStringLiteral("SELECT * FROM ") + tirnakla(QString::fromUtf8(Tb::ad));
    SqlDegerler d = k.degerler;
    if (!k.sql.isEmpty())
      sql += QStringLiteral(" WHERE ") + k.sql;
    if (!sira.isEmpty())
      sql += QStringLiteral(" ORDER BY ") + sira;
    if (limit) {
      sql += QStringLiteral(" LIMIT ?");
      d.push_back(*limit);
    }
    return kayitlar<Tb>(sql, d);
  }
  // Reads the rows of any query into records of `Tb` (columns named as the table's,
  // prefixed with `onEk` and "." when given).
  template <typename Tb>
  std::vector<typename Tb::Kayit> kayitlar(const QString &sql, const SqlDegerler &d, const QString &onEk = {}) {
    std::vector<typename Tb::Kayit> sonuc;
    std::optional<KayitOkuyucu<Tb>> okuyucu;
    sorgu(sql, d, [&](const Satir &s) {
      if (!okuyucu)
        okuyucu.emplace(s, onEk);
      sonuc.push_back(okuyucu->oku(s));
    });
    return sonuc;
  }

  // ---- Schema ----
  int kullaniciSurumu();
  void kullaniciSurumuYaz(int surum);
  // Column names of a table, from PRAGMA table_info.
  QStringList sutunlar(const QString &tablo);

  // ---- Change tracking ----
  void degisti(const QString &tablo);
  // Tables changed by committed work since the last call.
  QSet<QString> degisenleriAl();
  // Rows changed by committed work since the last call.
  SatirDegisimleri satirDegisimleriAl() { return std::exchange(yayinlanacakSatirlar_, {}); }
  // While on, writes record nothing (the migration and opening statements).
  void hamKipAyarla(bool acik) { hamKip_ = acik; }

private:
  friend class TekrarliIfade;
  // A prepared statement, finalised with the cache. SQLiteCpp's Statement keeps its
  // handle private in this version, so statements use SQLite's C interface directly.
  struct Hazir {
    sqlite3_stmt *s = nullptr;
    explicit Hazir(sqlite3_stmt *st) : s(st) {}
    Hazir(const Hazir &) = delete;
    Hazir &operator=(const Hazir &) = delete;
    ~Hazir();
  };
  sqlite3_stmt *hazirla(const QString &sql);
  void bagla(sqlite3_stmt *s, const SqlDegerler &d);
  [[noreturn]] void hataFirlat(int kod) const;
  bool adim(sqlite3_stmt *s);
  void islemBaslat();
  void islemBitir();
  void islemGeriAl();
  static void guncellemeKancasi(void *veri, int islem, const char *vt, const char *tablo, long long rowid);
  // Around each run of a statement: counts the rows the hook sees, and afterwards
  // marks `tablolar` wholly changed when the statement changed rows it did not see.
  struct IfadeIzi {
    qint64 toplamOnce = 0;
    qint64 kancaOnce = 0;
  };
  IfadeIzi ifadeBasladi(const char *sql);
  void ifadeBitti(const IfadeIzi &iz, const QStringList &tablolar);
  SatirDegisimleri &satirSeviyesi() {
    return satirSeviyeleri_.empty() ? yayinlanacakSatirlar_ : satirSeviyeleri_.back();
  }

  std::unique_ptr<SQLite::Database> db_;
  std::unordered_map<std::string, std::unique_ptr<Hazir>> onbellek_;
  std::vector<QSet<QString>> seviyeler_;          // changed tables of each open transaction level
  QSet<QString> yayinlanacak_;                    // committed, not yet handed over
  std::vector<SatirDegisimleri> satirSeviyeleri_; // changed rows of each open level
  SatirDegisimleri yayinlanacakSatirlar_;
  qint64 kancaSayaci_ = 0;     // rows the update hook has seen
  bool ifadeBelirsiz_ = false; // the running statement may change rows the hook misses
  bool hamKip_ = false;
  quint64 seriNo_ = 0;
  int savepointSayaci_ = 0;
  std::string kancaTabloHam_; // the update hook's last table, as SQLite names it
  QString kancaTablo_;
};

// One statement run many times in a row with new values (the inserts of a large batch):
// prepared once, its values bound one by one in place, texts from buffers of its own
// that SQLite reads without copying, and nothing looked up or built per run. Lives on
// the worker, inside one job, and not past its connection.
class TekrarliIfade {
public:
  // `tablo` is the table its runs write (for the watches).
  TekrarliIfade(SqlBaglantisi &b, const QString &sql, QString tablo);
  ~TekrarliIfade();
  TekrarliIfade(const TekrarliIfade &) = delete;
  TekrarliIfade &operator=(const TekrarliIfade &) = delete;

  // Parameter `i` counts from 1; every parameter is bound again before each run.
  void bagla(int i, const QString &s);
  void bagla(int i, qint64 n);
  void bosBagla(int i);
  // Binds the present slots of `o` in column order, as eklemeIfadesi lists them.
  template <typename O>
  void ortakBagla(const O &o) {
    using Tb = typename O::Tablo;
    int i = 1;
    detail::herSutun<Tb>([&](const auto &c) {
      const auto &d = o.*(c.ortak);
      if (d.varMi())
        degerBagla(i++, *d);
    });
  }
  // Runs it once; the number of rows it changed.
  qint64 calistir();

private:
  void degerBagla(int i, const QString &s) { bagla(i, s); }
  void degerBagla(int i, qint64 n) { bagla(i, n); }
  void degerBagla(int i, bool v) { bagla(i, qint64(v ? 1 : 0)); }
  // A batch's rows often share a date (the time of the merge): a date equal to the
  // parameter's last one takes its seconds without converting it again.
  void degerBagla(int i, const QDateTime &t);
  template <typename T>
  void degerBagla(int i, const std::optional<T> &v) {
    if (v)
      degerBagla(i, *v);
    else
      bosBagla(i);
  }

  SqlBaglantisi &b_;
  sqlite3_stmt *s_ = nullptr;
  QString tablo_;
  std::vector<std::string> metinler_; // the UTF-8 of each bound text, by parameter
  struct SonTarih {
    QDateTime tarih;
    qint64 saniye = 0;
  };
  std::vector<std::optional<SonTarih>> tarihler_; // the last date of each parameter
};

} // namespace kavilo::vt
