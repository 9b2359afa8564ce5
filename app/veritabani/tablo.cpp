/*
 * Decodes the cells of a running SQLite statement and builds the INSERT, UPDATE and WHERE texts
 * behind the table templates. Satir only borrows its statement, so what it reads is the row of the
 * latest step. In the other direction a column map becomes SQL text with one ? per value, and the
 * values are collected in the same order, because plain ? parameters are numbered by position.
 */
#include "veritabani/tablo.h"

#include <sqlite3.h>

#include <cstring>

namespace kavilo::vt {

Satir::Satir(sqlite3_stmt *s) : s_(s) {}

// Scans the result columns with an exact, case-sensitive comparison; when two share a name, the
// first wins.
int Satir::indeks(const std::string &ad) const {
  const int n = sqlite3_column_count(s_);
  for (int i = 0; i < n; ++i) {
    const char *c = sqlite3_column_name(s_, i);
    if (c && ad == c)
      return i;
  }
  return -1;
}

int Satir::sutunSayisi() const { return sqlite3_column_count(s_); }
bool Satir::bos(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
qint64 Satir::tamsayi(int i) const { return sqlite3_column_int64(s_, i); }
double Satir::ondalik(int i) const { return sqlite3_column_double(s_, i); }

QString Satir::metin(int i) const {
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s_, i));
  // The text call comes first because it may convert the cell to UTF-8, and the byte count must be
  // that of the converted form.
  const int n = sqlite3_column_bytes(s_, i);
  return p ? QString::fromUtf8(p, n) : QString();
}

QByteArrayView Satir::utf8(int i) const {
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s_, i));
  const int n = sqlite3_column_bytes(s_, i);
  return p ? QByteArrayView(p, n) : QByteArrayView();
}

QString Satir::metin(int i, MetinOnbellegi &o) const { return metin(hucre(i), o); }

sqlite3_value *Satir::hucre(int i) const { return sqlite3_column_value(s_, i); }
bool Satir::bos(sqlite3_value *h) { return sqlite3_value_type(h) == SQLITE_NULL; }
qint64 Satir::tamsayi(sqlite3_value *h) { return sqlite3_value_int64(h); }

QString Satir::metin(sqlite3_value *h) {
  const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(h));
  const int n = sqlite3_value_bytes(h);
  return p ? QString::fromUtf8(p, n) : QString();
}

QString Satir::metin(sqlite3_value *h, MetinOnbellegi &o) {
  const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(h));
  if (!p)
    return QString();
  const auto n = static_cast<std::size_t>(sqlite3_value_bytes(h));
  // Without `dolu`, an empty text would match a fresh cache, whose `ham` is also empty, and come
  // back as a null QString. Comparing sizes first keeps memcmp inside both buffers.
  if (o.dolu && o.ham.size() == n && std::memcmp(o.ham.data(), p, n) == 0)
    return o.deger;
  o.ham.assign(p, n);
  o.deger = QString::fromUtf8(p, static_cast<qsizetype>(n));
  o.dolu = true;
  return o.deger;
}

QByteArray Satir::blob(int i) const {
  // SQLite returns a null pointer for a zero-length blob too, so that and NULL both give a null
  // QByteArray.
  const auto *p = static_cast<const char *>(sqlite3_column_blob(s_, i));
  const int n = sqlite3_column_bytes(s_, i);
  return p ? QByteArray(p, n) : QByteArray();
}

SqlDeger Satir::deger(int i) const {
  switch (sqlite3_column_type(s_, i)) {
  case SQLITE_INTEGER:
    return tamsayi(i);
  case SQLITE_FLOAT:
    return ondalik(i);
  case SQLITE_TEXT:
    return metin(i);
  case SQLITE_BLOB:
    return blob(i);
  default:
    return std::monostate{};
  }
}

namespace detail {

void bosDegerHatasi(const char *tablo, const char *sutun) {
  throw VeritabaniHatasi(QStringLiteral("%1.%2: NULL olmaması gereken sütunda NULL okundu")
                             .arg(QString::fromUtf8(tablo), QString::fromUtf8(sutun)));
}

void eksikSutunHatasi(const char *tablo, const std::string &sutun) {
  throw VeritabaniHatasi(
      QStringLiteral("%1: sonuçta %2 sütunu yok").arg(QString::fromUtf8(tablo), QString::fromStdString(sutun)));
}

Ifade eklemeIfadesi(const char *tablo, const SutunHaritasi &h, EklemeKipi kip, const QStringList &anahtar) {
  const QString t = tirnakla(QString::fromUtf8(tablo));
  Ifade ifade;
  const QString giris =
      kip == EklemeKipi::YoksaEkle ? QStringLiteral("INSERT OR IGNORE INTO ") : QStringLiteral("INSERT INTO ");
  // SQL allows no empty column list, so a record with nothing to give takes every column's
  // default.
  if (h.empty()) {
    ifade.sql = giris + t + QStringLiteral(" DEFAULT VALUES");
    return ifade;
  }
  QStringList adlar, yerler, guncellenen;
  for (const auto &[ad, deger] : h) {
    const QString a = QString::fromUtf8(ad);
    adlar << tirnakla(a);
    yerler << QStringLiteral("?");
    ifade.degerler.push_back(deger);
    // Key columns stay out of the SET list, as they already match the conflicting row. With key
    // uuid and columns uuid and ad, the tail is ON CONFLICT("uuid") DO UPDATE SET "ad" =
    // "excluded"."ad"; with uuid alone it is DO NOTHING.
    if (!anahtar.contains(a))
      guncellenen << tirnakla(a) + QStringLiteral(" = \"excluded\".") + tirnakla(a);
  }
  ifade.sql = giris + t + QStringLiteral(" (") + adlar.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
              yerler.join(QStringLiteral(", ")) + u')';
  if (kip == EklemeKipi::VarsaGuncelle) {
    QStringList a;
    for (const auto &k : anahtar)
      a << tirnakla(k);
    ifade.sql += QStringLiteral(" ON CONFLICT(") + a.join(QStringLiteral(", ")) + u')';
    ifade.sql += guncellenen.isEmpty() ? QStringLiteral(" DO NOTHING")
                                       : QStringLiteral(" DO UPDATE SET ") + guncellenen.join(QStringLiteral(", "));
  }
  return ifade;
}

Ifade guncellemeIfadesi(const char *tablo, const SutunHaritasi &h, const Kosul &k) {
  // An UPDATE with an empty SET list is not valid SQL, so it is refused here.
  if (h.empty())
    throw KayitHatasi(QStringLiteral("%1: güncellenecek alan yok").arg(QString::fromUtf8(tablo)));
  Ifade ifade;
  QStringList atamalar;
  for (const auto &[ad, deger] : h) {
    atamalar << tirnakla(QString::fromUtf8(ad)) + QStringLiteral(" = ?");
    ifade.degerler.push_back(deger);
  }
  ifade.sql = QStringLiteral("UPDATE ") + tirnakla(QString::fromUtf8(tablo)) + QStringLiteral(" SET ") +
              atamalar.join(QStringLiteral(", "));
  if (!k.sql.isEmpty()) {
    ifade.sql += QStringLiteral(" WHERE ") + k.sql;
    // The condition's placeholders follow those of SET in the text, so its values go last.
    ifade.degerler.insert(ifade.degerler.end(), k.degerler.begin(), k.degerler.end());
  }
  return ifade;
}

} // namespace detail

QString yerTutucular(qsizetype n) {
  QString s;
  // The result takes 3n - 2 characters (7 for "?, ?, ?"), so one allocation is enough.
  s.reserve(n * 3);
  for (qsizetype i = 0; i < n; ++i)
    s += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
  return s;
}

// An empty condition means every row, so the other one stands alone. The parentheses keep an OR
// inside either side together: x OR y joined with z gives (x OR y) AND (z), where bare text would
// group y with z.
Kosul ve(const Kosul &a, const Kosul &b) {
  if (a.sql.isEmpty())
    return b;
  if (b.sql.isEmpty())
    return a;
  Kosul k{u'(' + a.sql + QStringLiteral(") AND (") + b.sql + u')', a.degerler};
  k.degerler.insert(k.degerler.end(), b.degerler.begin(), b.degerler.end());
  return k;
}

} // namespace kavilo::vt
