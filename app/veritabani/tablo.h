#pragma once

// One definition per table gives everything the code needs of it: the exact CREATE
// TABLE text, the row record, the partial-row record with present/absent slots, the
// reader of result rows, the validation that refuses a record before any statement
// runs, and the text, JSON, equality and hash forms of the records.
//
// A table is a struct with
//   using Kayit = <row record>; using Ortak = <partial-row record>;
//   static constexpr const char *ad, *kayitSinifi, *ortakSinifi;
//   static constexpr std::array<const char *, N> anahtar;   // primary-key columns
//   static constexpr auto sutunlar = std::tuple{KV_SUTUN(...), ...};
// and a partial-row record that carries a `rowid` slot when the table keeps SQLite's
// implicit row id beside a declared key. See tablolar.h.

#include "veritabani/deger.h"
#include "veritabani/sql_deger.h"

#include <QHash>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

struct sqlite3_stmt;
struct sqlite3_value;

namespace kavilo::vt {

// Column options of a table definition.
struct Secenek {
  const char *varsayilan = nullptr; // SQL default literal: "''", "0", "-1", "1", "'medya'"
  const char *kisit = nullptr;      // "UNIQUE", "PRIMARY KEY AUTOINCREMENT", "REFERENCES …"
  bool zorunlu = false;             // an insert must give it
};

template <typename K, typename O, typename T>
struct Sutun {
  using Tip = T;
  const char *ad;
  const char *alan;
  T K::*kayit;
  Deger<T> O::*ortak;
  Secenek s;
};

template <typename K, typename O, typename T>
constexpr Sutun<K, O, T> sutun(const char *ad, const char *alan, T K::*k, Deger<T> O::*o, Secenek s) {
  return {ad, alan, k, o, s};
}

// Inside a table struct (with Kayit and Ortak declared): one column.
#define KV_SUTUN(alan_, ad_, ...)                                                                                      \
  ::kavilo::vt::sutun(ad_, #alan_, &Kayit::alan_, &Ortak::alan_, ::kavilo::vt::Secenek{__VA_ARGS__})

// ---- Field types -------------------------------------------------------------------

namespace detail {

template <typename T>
struct BosOlabilir : std::false_type {
  using Ic = T;
};
template <typename T>
struct BosOlabilir<std::optional<T>> : std::true_type {
  using Ic = T;
};

template <typename T>
constexpr const char *sqlTipi() {
  if constexpr (std::is_same_v<T, QString>)
    return "TEXT";
  else
    return "INTEGER";
}

inline SqlDeger sqlYap(const QString &s) { return s; }
inline SqlDeger sqlYap(qint64 n) { return n; }
inline SqlDeger sqlYap(bool b) { return qint64(b ? 1 : 0); }
inline SqlDeger sqlYap(const QDateTime &t) { return tarihSaniye(t); }
template <typename T>
SqlDeger sqlYap(const std::optional<T> &o) {
  return o ? sqlYap(*o) : SqlDeger{};
}

inline QString degerMetni(const QString &s) { return s; }
inline QString degerMetni(qint64 n) { return QString::number(n); }
inline QString degerMetni(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString degerMetni(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }
template <typename T>
QString degerMetni(const std::optional<T> &o) {
  return o ? degerMetni(*o) : QStringLiteral("null");
}

inline QJsonValue jsonDeger(const QString &s) { return s; }
inline QJsonValue jsonDeger(qint64 n) { return n; }
inline QJsonValue jsonDeger(bool b) { return b; }
inline QJsonValue jsonDeger(const QDateTime &t) { return t.toMSecsSinceEpoch(); }
template <typename T>
QJsonValue jsonDeger(const std::optional<T> &o) {
  return o ? jsonDeger(*o) : QJsonValue(QJsonValue::Null);
}

// Date-times are equal when they name the same instant with the same kind of time.
inline bool alanEsit(const QDateTime &a, const QDateTime &b) { return a == b && a.timeSpec() == b.timeSpec(); }
template <typename T>
bool alanEsit(const T &a, const T &b) {
  return a == b;
}
inline bool alanEsit(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
  return a.has_value() == b.has_value() && (!a || alanEsit(*a, *b));
}

// Qt's qHash overloads live in the global namespace; the records' own (kayitlar.h)
// would hide them from plain lookup here.
inline size_t alanHash(const QDateTime &t, size_t tohum) { return ::qHash(t.toMSecsSinceEpoch(), tohum); }
template <typename T>
size_t alanHash(const T &v, size_t tohum) {
  using ::qHash;
  return qHash(v, tohum);
}
template <typename T>
size_t alanHash(const std::optional<T> &v, size_t tohum) {
  return v ? alanHash(*v, tohum) : ::qHash(0, tohum ^ 0x9e3779b9u);
}

template <typename O>
concept RowidVar = requires(O o) {
  o.rowid;
};

template <typename Tb, typename F>
void herSutun(F &&f) {
  std::apply([&](const auto &...s) { (f(s), ...); }, Tb::sutunlar);
}

} // namespace detail

// ---- Result rows -------------------------------------------------------------------

// A row of a running statement, read by column name. Lives on the database worker.
// The last text read from one column and its decoded form (see Satir::metin), and the
// last date.
struct MetinOnbellegi {
  std::string ham;
  QString deger;
  bool dolu = false;
  std::optional<qint64> saniye;
  QDateTime tarih;
};

class Satir {
public:
  explicit Satir(sqlite3_stmt *s);
  int indeks(const std::string &ad) const; // -1 when the result has no such column
  int sutunSayisi() const;
  bool bos(int i) const;
  qint64 tamsayi(int i) const;
  double ondalik(int i) const;
  QString metin(int i) const;
  // The stored UTF-8 bytes of a text, undecoded; valid until the next step or read of
  // that cell in another form.
  QByteArrayView utf8(int i) const;
  // The same, sharing the decoded text of `o` when the bytes equal the ones it holds
  // (a value repeated from the row before: a folder, a device, a kind), and keeping
  // the new ones in it otherwise. Saves a decoding and an allocation per repeat.
  QString metin(int i, MetinOnbellegi &o) const;
  QByteArray blob(int i) const;
  SqlDeger deger(int i) const;

  // One cell of the row, asked for its kind and value with the functions below. Each
  // sqlite3_column_* call checks the statement and the connection again; a record
  // reader asks two or three things of every cell, so it takes the cell once.
  sqlite3_value *hucre(int i) const;
  static bool bos(sqlite3_value *h);
  static qint64 tamsayi(sqlite3_value *h);
  static QString metin(sqlite3_value *h);
  static QString metin(sqlite3_value *h, MetinOnbellegi &o);

private:
  sqlite3_stmt *s_;
};

namespace detail {

[[noreturn]] void bosDegerHatasi(const char *tablo, const char *sutun);
[[noreturn]] void eksikSutunHatasi(const char *tablo, const std::string &sutun);

template <typename T>
T hucreDegeri(sqlite3_value *h, const char *tablo, const char *sutun, MetinOnbellegi *o) {
  if constexpr (BosOlabilir<T>::value) {
    if (Satir::bos(h))
      return std::nullopt;
    return hucreDegeri<typename BosOlabilir<T>::Ic>(h, tablo, sutun, o);
  } else {
    if (Satir::bos(h))
      bosDegerHatasi(tablo, sutun);
    if constexpr (std::is_same_v<T, QString>)
      return o ? Satir::metin(h, *o) : Satir::metin(h);
    else if constexpr (std::is_same_v<T, qint64>)
      return Satir::tamsayi(h);
    else if constexpr (std::is_same_v<T, bool>)
      return Satir::tamsayi(h) == 1;
    else if constexpr (std::is_same_v<T, QDateTime>) {
      // A local date costs a time-zone lookup; a repeated one (a batch written in
      // the same second) is shared.
      const qint64 sn = Satir::tamsayi(h);
      if (!o)
        return saniyeTarih(sn);
      if (o->saniye != sn) {
        o->saniye = sn;
        o->tarih = saniyeTarih(sn);
      }
      return o->tarih;
    } else
      static_assert(!sizeof(T), "desteklenmeyen sütun türü");
  }
}

template <typename T>
T hucreOku(const Satir &s, int i, const char *tablo, const char *sutun, MetinOnbellegi *o = nullptr) {
  return hucreDegeri<T>(s.hucre(i), tablo, sutun, o);
}

} // namespace detail

// Reads rows of one statement into row records; the column positions are looked up
// once. `onEk` is the table prefix of a join ("o" reads "o.uuid", …), empty for none.
template <typename Tb>
class KayitOkuyucu {
public:
  static constexpr std::size_t N = std::tuple_size_v<std::decay_t<decltype(Tb::sutunlar)>>;

  KayitOkuyucu(const Satir &s, const QString &onEk = {}) {
    std::size_t i = 0;
    const std::string on = onEk.isEmpty() ? std::string() : onEk.toStdString() + ".";
    detail::herSutun<Tb>([&](const auto &c) {
      const std::string ad = on + c.ad;
      const int k = s.indeks(ad);
      if (k < 0)
        detail::eksikSutunHatasi(Tb::ad, ad);
      yerler_[i++] = k;
    });
  }

  typename Tb::Kayit oku(const Satir &s) const {
    typename Tb::Kayit k{};
    oku(s, k);
    return k;
  }
  // The same into a record in place (a slot of a list being filled): every field is set.
  void oku(const Satir &s, typename Tb::Kayit &k) const {
    std::size_t i = 0;
    detail::herSutun<Tb>([&](const auto &c) {
      using T = typename std::decay_t<decltype(c)>::Tip;
      k.*(c.kayit) = detail::hucreOku<T>(s, yerler_[i], Tb::ad, c.ad, &metinler_[i]);
      ++i;
    });
  }

private:
  std::array<int, N> yerler_{};
  // Rows come in order (by date, by folder), so neighbours often repeat a text.
  mutable std::array<MetinOnbellegi, N> metinler_{};
};

// ---- Schema text -------------------------------------------------------------------

// Definition of one column as CREATE TABLE and ALTER TABLE … ADD COLUMN write it.
template <typename Tb, typename C>
QString sutunTanimiYaz(const C &c) {
  using T = typename C::Tip;
  using Ic = typename detail::BosOlabilir<T>::Ic;
  QString d = tirnakla(QString::fromUtf8(c.ad)) + u' ' + QLatin1String(detail::sqlTipi<Ic>()) +
              (detail::BosOlabilir<T>::value ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
  if (c.s.varsayilan)
    d += QStringLiteral(" DEFAULT ") + QString::fromUtf8(c.s.varsayilan);
  if constexpr (std::is_same_v<Ic, bool>)
    d += QStringLiteral(" CHECK (") + tirnakla(QString::fromUtf8(c.ad)) + QStringLiteral(" IN (0, 1))");
  if (c.s.kisit)
    d += u' ' + QString::fromUtf8(c.s.kisit);
  return d;
}

// The definition of the column named `ad`; empty when the table has none.
template <typename Tb>
QString sutunTanimi(const char *ad) {
  QString sonuc;
  detail::herSutun<Tb>([&](const auto &c) {
    if (qstrcmp(c.ad, ad) == 0)
      sonuc = sutunTanimiYaz<Tb>(c);
  });
  return sonuc;
}

// "CREATE TABLE IF NOT EXISTS …" of the table; `disla` leaves out the named columns
// (older forms of a table), `adi` replaces the table name (a rebuild under a new name).
template <typename Tb>
QString olusturmaSql(const QStringList &disla = {}, const QString &adi = {}) {
  QStringList tanimlar;
  bool satirIciAnahtar = false;
  detail::herSutun<Tb>([&](const auto &c) {
    if (disla.contains(QString::fromUtf8(c.ad)))
      return;
    tanimlar << sutunTanimiYaz<Tb>(c);
    if (c.s.kisit && QByteArray(c.s.kisit).contains("PRIMARY KEY"))
      satirIciAnahtar = true;
  });
  if (!satirIciAnahtar) {
    QStringList a;
    for (const char *k : Tb::anahtar)
      a << tirnakla(QString::fromUtf8(k));
    tanimlar << QStringLiteral("PRIMARY KEY (") + a.join(QStringLiteral(", ")) + u')';
  }
  return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + tirnakla(adi.isEmpty() ? QString::fromUtf8(Tb::ad) : adi) +
         QStringLiteral(" (") + tanimlar.join(QStringLiteral(", ")) + QStringLiteral(");");
}

template <typename Tb>
QStringList sutunAdlari() {
  QStringList l;
  detail::herSutun<Tb>([&](const auto &c) { l << QString::fromUtf8(c.ad); });
  return l;
}

// `o."uuid" AS "o.uuid", …`: the select list of a joined table under its prefix, as
// KayitOkuyucu reads it with that prefix.
template <typename Tb>
QString onEkliSutunlar(const char *onEk) {
  QStringList l;
  const QString on = QString::fromUtf8(onEk);
  detail::herSutun<Tb>([&](const auto &c) {
    const QString ad = QString::fromUtf8(c.ad);
    l << on + u'.' + tirnakla(ad) + QStringLiteral(" AS ") + tirnakla(on + u'.' + ad);
  });
  return l.join(QStringLiteral(", "));
}

// ---- Column maps, validation -------------------------------------------------------

using SutunHaritasi = std::vector<std::pair<const char *, SqlDeger>>;

// Every column of a row record, leaving out a nullable column that holds nothing.
template <typename Tb>
SutunHaritasi sutunHaritasi(const typename Tb::Kayit &k) {
  SutunHaritasi h;
  detail::herSutun<Tb>([&](const auto &c) {
    using T = typename std::decay_t<decltype(c)>::Tip;
    if constexpr (detail::BosOlabilir<T>::value) {
      if (!(k.*(c.kayit)).has_value())
        return;
    }
    h.emplace_back(c.ad, detail::sqlYap(k.*(c.kayit)));
  });
  return h;
}

// The present slots of a partial-row record.
template <typename Tb>
SutunHaritasi sutunHaritasi(const typename Tb::Ortak &o) {
  SutunHaritasi h;
  detail::herSutun<Tb>([&](const auto &c) {
    const auto &d = o.*(c.ortak);
    if (d.varMi())
      h.emplace_back(c.ad, detail::sqlYap(*d));
  });
  return h;
}

// Which slots of a partial-row record are present, one bit per column in table order:
// records with the same mask make the same insert statement.
template <typename Tb>
std::uint64_t varOlanSutunlar(const typename Tb::Ortak &o) {
  static_assert(std::tuple_size_v<std::decay_t<decltype(Tb::sutunlar)>> <= 64);
  std::uint64_t m = 0, bit = 1;
  detail::herSutun<Tb>([&](const auto &c) {
    if ((o.*(c.ortak)).varMi())
      m |= bit;
    bit <<= 1;
  });
  return m;
}

// Throws KayitHatasi naming every field an insert must give and does not.
template <typename Tb>
void dogrula(const typename Tb::Ortak &o, bool ekleme) {
  QStringList eksik;
  detail::herSutun<Tb>([&](const auto &c) {
    if (ekleme && c.s.zorunlu && !(o.*(c.ortak)).varMi())
      eksik << QString::fromUtf8(c.alan);
  });
  if (!eksik.isEmpty())
    throw KayitHatasi(QStringLiteral("%1: eklemede gerekli alanlar eksik: %2")
                          .arg(QString::fromUtf8(Tb::ad), eksik.join(QStringLiteral(", "))));
}

// ---- Text, JSON, equality, hash ----------------------------------------------------

template <typename Tb>
QString kayitMetni(const typename Tb::Kayit &k) {
  QStringList p;
  detail::herSutun<Tb>(
      [&](const auto &c) { p << QString::fromUtf8(c.alan) + QStringLiteral(": ") + detail::degerMetni(k.*(c.kayit)); });
  return QString::fromUtf8(Tb::kayitSinifi) + u'(' + p.join(QStringLiteral(", ")) + u')';
}

template <typename Tb>
QString ortakMetni(const typename Tb::Ortak &o) {
  QStringList p;
  auto slot = [](const auto &d) {
    return d.varMi() ? QStringLiteral("Value(") + detail::degerMetni(*d) + u')' : QStringLiteral("Value.absent()");
  };
  detail::herSutun<Tb>(
      [&](const auto &c) { p << QString::fromUtf8(c.alan) + QStringLiteral(": ") + slot(o.*(c.ortak)); });
  if constexpr (detail::RowidVar<typename Tb::Ortak>)
    p << QStringLiteral("rowid: ") + slot(o.rowid);
  return QString::fromUtf8(Tb::ortakSinifi) + u'(' + p.join(QStringLiteral(", ")) + u')';
}

template <typename Tb>
QJsonObject kayitJson(const typename Tb::Kayit &k) {
  QJsonObject j;
  detail::herSutun<Tb>([&](const auto &c) { j.insert(QString::fromUtf8(c.alan), detail::jsonDeger(k.*(c.kayit))); });
  return j;
}

template <typename Tb>
bool kayitEsit(const typename Tb::Kayit &a, const typename Tb::Kayit &b) {
  bool esit = true;
  detail::herSutun<Tb>([&](const auto &c) { esit = esit && detail::alanEsit(a.*(c.kayit), b.*(c.kayit)); });
  return esit;
}

template <typename Tb>
size_t kayitHash(const typename Tb::Kayit &k, size_t tohum) {
  size_t h = tohum;
  detail::herSutun<Tb>([&](const auto &c) { h = detail::alanHash(k.*(c.kayit), h * 31u + 17u); });
  return h;
}

// Two partial-row records are equal when their column maps are.
template <typename Tb>
bool ortakEsit(const typename Tb::Ortak &a, const typename Tb::Ortak &b) {
  return sutunHaritasi<Tb>(a) == sutunHaritasi<Tb>(b);
}

// Equality, hash and text form for a table's records; put after the table struct.
#define KV_TABLO_ISLEVLERI(Tablo)                                                                                      \
  bool operator==(const Tablo::Kayit &a, const Tablo::Kayit &b) { return ::kavilo::vt::kayitEsit<Tablo>(a, b); }       \
  bool operator==(const Tablo::Ortak &a, const Tablo::Ortak &b) { return ::kavilo::vt::ortakEsit<Tablo>(a, b); }       \
  size_t qHash(const Tablo::Kayit &k, size_t tohum) { return ::kavilo::vt::kayitHash<Tablo>(k, tohum); }               \
  QString metin(const Tablo::Kayit &k) { return ::kavilo::vt::kayitMetni<Tablo>(k); }                                  \
  QString metin(const Tablo::Ortak &o) { return ::kavilo::vt::ortakMetni<Tablo>(o); }                                  \
  QJsonObject json(const Tablo::Kayit &k) { return ::kavilo::vt::kayitJson<Tablo>(k); }

// ---- Statements --------------------------------------------------------------------

// A statement with its bound values. SQL text is written by our own code only; every
// value from outside travels in `degerler`.
struct Ifade {
  QString sql;
  SqlDegerler degerler;
};

// A WHERE condition: SQL text with ? placeholders and their values. Empty: every row.
struct Kosul {
  QString sql;
  SqlDegerler degerler;
};

// `"sutun" = ?` with its value.
inline Kosul esittir(const char *sutun, SqlDeger d) {
  return {tirnakla(QString::fromUtf8(sutun)) + QStringLiteral(" = ?"), {std::move(d)}};
}
inline Kosul esittir(const char *sutun, const QString &d) { return esittir(sutun, SqlDeger(d)); }
inline Kosul esittir(const char *sutun, const char *d) { return esittir(sutun, SqlDeger(QString::fromUtf8(d))); }
inline Kosul esittir(const char *sutun, qint64 d) { return esittir(sutun, SqlDeger(d)); }
// Both conditions.
Kosul ve(const Kosul &a, const Kosul &b);

// "?, ?, …" with `n` placeholders.
QString yerTutucular(qsizetype n);

// Splits `degerler` into runs of at most `boyut` (statements that bind one value per
// key stay under SQLite's parameter limit); run them inside one transaction.
template <typename T>
std::vector<std::vector<T>> parcala(const std::vector<T> &degerler, std::size_t boyut = 500) {
  std::vector<std::vector<T>> p;
  for (std::size_t i = 0; i < degerler.size(); i += boyut)
    p.emplace_back(degerler.begin() + i, degerler.begin() + std::min(degerler.size(), i + boyut));
  return p;
}

enum class EklemeKipi {
  Duz,           // INSERT
  YoksaEkle,     // INSERT OR IGNORE
  VarsaGuncelle, // INSERT … ON CONFLICT(<key>) DO UPDATE SET <given columns>
};

namespace detail {
Ifade eklemeIfadesi(const char *tablo, const SutunHaritasi &h, EklemeKipi kip, const QStringList &anahtar);
Ifade guncellemeIfadesi(const char *tablo, const SutunHaritasi &h, const Kosul &k);
} // namespace detail

template <typename Tb>
QStringList anahtarListesi() {
  QStringList a;
  for (const char *k : Tb::anahtar)
    a << QString::fromUtf8(k);
  return a;
}

template <typename Tb>
Ifade eklemeIfadesi(const typename Tb::Ortak &o, EklemeKipi kip = EklemeKipi::Duz) {
  dogrula<Tb>(o, true);
  return detail::eklemeIfadesi(Tb::ad, sutunHaritasi<Tb>(o), kip, anahtarListesi<Tb>());
}

template <typename Tb>
Ifade eklemeIfadesi(const typename Tb::Kayit &k, EklemeKipi kip = EklemeKipi::Duz) {
  return detail::eklemeIfadesi(Tb::ad, sutunHaritasi<Tb>(k), kip, anahtarListesi<Tb>());
}

template <typename Tb>
Ifade guncellemeIfadesi(const typename Tb::Ortak &o, const Kosul &k) {
  dogrula<Tb>(o, false);
  return detail::guncellemeIfadesi(Tb::ad, sutunHaritasi<Tb>(o), k);
}

} // namespace kavilo::vt
