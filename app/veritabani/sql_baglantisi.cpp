#include "veritabani/sql_baglantisi.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace kavilo::vt {

namespace {

constexpr std::size_t kOnbellekSiniri = 128;

// Resets a statement when leaving scope, so a finished or failed query never keeps
// its read lock.
struct SifirlaKapsami {
  sqlite3_stmt *s;
  ~SifirlaKapsami() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

VeritabaniHatasi hataCevir(const SQLite::Exception &e) {
  return VeritabaniHatasi(QString::fromUtf8(e.what()), e.getExtendedErrorCode());
}

// kucuk_harf(x): Unicode lower case of a text (SQLite's own lower() folds ASCII only).
void kucukHarf(sqlite3_context *baglam, int, sqlite3_value **degerler) {
  if (sqlite3_value_type(degerler[0]) == SQLITE_NULL) {
    sqlite3_result_null(baglam);
    return;
  }
  const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(degerler[0]));
  const int n = sqlite3_value_bytes(degerler[0]);
  const QByteArray k = QString::fromUtf8(p, n).toLower().toUtf8();
  sqlite3_result_text(baglam, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
}

} // namespace

SqlBaglantisi::SqlBaglantisi(const QString &yol) {
  static std::atomic<quint64> sonSeriNo{0};
  seriNo_ = ++sonSeriNo;
  // One thread at a time uses a connection (see the header), so SQLite's own lock of the
  // connection, taken on every call (each column read of a row included), is left out.
  try {
    db_ = std::make_unique<SQLite::Database>(yol.toStdString(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
  } catch (const SQLite::Exception &e) {
    throw hataCevir(e);
  }
  // Another program reading the file (the sqlite3 shell, a backup) holds its lock for a
  // moment; writes wait for it instead of failing at once with "database is locked".
  sqlite3_busy_timeout(db_->getHandle(), kMesgulBeklemeMs);
  sqlite3_update_hook(db_->getHandle(), &SqlBaglantisi::guncellemeKancasi, this);
  sqlite3_create_function_v2(db_->getHandle(), "kucuk_harf", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &kucukHarf,
                             nullptr, nullptr, nullptr);
}

SqlBaglantisi::~SqlBaglantisi() {
  onbellek_.clear();
  if (db_)
    sqlite3_update_hook(db_->getHandle(), nullptr, nullptr);
}

sqlite3 *SqlBaglantisi::tutamac() const { return db_->getHandle(); }

qint64 SqlBaglantisi::yazilanSatirSayisi() const { return sqlite3_total_changes64(tutamac()); }

qint64 SqlBaglantisi::veriSurumu() {
  const auto d = tekDeger(QStringLiteral("PRAGMA data_version"));
  const qint64 *n = d ? std::get_if<qint64>(&*d) : nullptr;
  return n ? *n : -1;
}

void SatirDegisimi::ekle(qint64 rowid) {
  if (hepsi)
    return;
  rowidler.insert(rowid);
  if (rowidler.size() > kSinir) {
    hepsi = true;
    rowidler = {};
  }
}

void SatirDegisimi::birlestir(const SatirDegisimi &d) {
  if (hepsi)
    return;
  if (d.hepsi || rowidler.size() + d.rowidler.size() > kSinir) {
    hepsi = true;
    rowidler = {};
    return;
  }
  rowidler.unite(d.rowidler);
}

void birlestir(SatirDegisimleri &hedef, const SatirDegisimleri &d) {
  for (auto it = d.cbegin(); it != d.cend(); ++it)
    hedef[it.key()].birlestir(it.value());
}

void SqlBaglantisi::guncellemeKancasi(void *veri, int, const char *vt, const char *tablo, long long rowid) {
  auto *b = static_cast<SqlBaglantisi *>(veri);
  ++b->kancaSayaci_;
  // The connection's own temporary tables (the item summary) are nobody's to watch.
  if (b->hamKip_ || !tablo || (vt && std::strcmp(vt, "temp") == 0))
    return;
  // Called for every row written: a batch writes one table, whose name is decoded once.
  if (b->kancaTabloHam_ != tablo) {
    b->kancaTabloHam_ = tablo;
    b->kancaTablo_ = QString::fromUtf8(tablo);
  }
  b->degisti(b->kancaTablo_);
  SatirDegisimi &d = b->satirSeviyesi()[b->kancaTablo_];
  if (b->ifadeBelirsiz_) {
    d.hepsi = true;
    d.rowidler = {};
  } else {
    d.ekle(rowid);
  }
}

SqlBaglantisi::IfadeIzi SqlBaglantisi::ifadeBasladi(const char *sql) {
  // A REPLACE deletes the rows it replaces without telling the hook.
  ifadeBelirsiz_ = sql && strcasestr(sql, "REPLACE") != nullptr;
  return {sqlite3_total_changes64(tutamac()), kancaSayaci_};
}

void SqlBaglantisi::ifadeBitti(const IfadeIzi &iz, const QStringList &tablolar) {
  ifadeBelirsiz_ = false;
  if (hamKip_ || sqlite3_total_changes64(tutamac()) - iz.toplamOnce <= kancaSayaci_ - iz.kancaOnce)
    return;
  // Rows changed that the hook did not see (DELETE without WHERE): which ones is unknown.
  SatirDegisimleri &s = satirSeviyesi();
  if (tablolar.isEmpty())
    s[QString()].hepsi = true;
  for (const QString &t : tablolar) {
    s[t].hepsi = true;
    s[t].rowidler = {};
  }
}

SqlBaglantisi::Hazir::~Hazir() { sqlite3_finalize(s); }

void SqlBaglantisi::hataFirlat(int kod) const {
  const int genis = sqlite3_extended_errcode(tutamac());
  throw VeritabaniHatasi(QString::fromUtf8(sqlite3_errmsg(tutamac())), genis != 0 ? genis : kod);
}

sqlite3_stmt *SqlBaglantisi::hazirla(const QString &sql) {
  std::string anahtar = sql.toStdString();
  auto it = onbellek_.find(anahtar);
  if (it != onbellek_.end())
    return it->second->s;
  if (onbellek_.size() >= kOnbellekSiniri)
    onbellek_.clear();
  sqlite3_stmt *st = nullptr;
  const int rc = sqlite3_prepare_v2(tutamac(), anahtar.c_str(), static_cast<int>(anahtar.size()) + 1, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    hataFirlat(rc);
  }
  if (!st)
    throw VeritabaniHatasi(QStringLiteral("boş ifade: %1").arg(sql));
  onbellek_.emplace(std::move(anahtar), std::make_unique<Hazir>(st));
  return st;
}

bool SqlBaglantisi::adim(sqlite3_stmt *s) {
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  hataFirlat(rc);
}

void SqlBaglantisi::bagla(sqlite3_stmt *st, const SqlDegerler &d) {
  const int beklenen = sqlite3_bind_parameter_count(st);
  if (beklenen != static_cast<int>(d.size()))
    throw VeritabaniHatasi(QStringLiteral("ifade %1 değer bekliyor, %2 verildi").arg(beklenen).arg(d.size()));
  int i = 1;
  for (const auto &v : d) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) {
      rc = sqlite3_bind_null(st, i);
    } else if (const auto *n = std::get_if<qint64>(&v)) {
      rc = sqlite3_bind_int64(st, i, *n);
    } else if (const auto *x = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(st, i, *x);
    } else if (const auto *t = std::get_if<QString>(&v)) {
      const QByteArray u = t->toUtf8();
      rc = sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    } else if (const auto *b = std::get_if<QByteArray>(&v)) {
      rc = sqlite3_bind_blob(st, i, b->constData(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
      throw VeritabaniHatasi(QString::fromUtf8(sqlite3_errmsg(tutamac())), rc);
    ++i;
  }
}

qint64 SqlBaglantisi::calistir(const QString &sql, const SqlDegerler &degerler, const QStringList &tablolar) {
  sqlite3_stmt *s = hazirla(sql);
  SifirlaKapsami kapsam{s};
  bagla(s, degerler);
  const IfadeIzi iz = ifadeBasladi(sqlite3_sql(s));
  while (adim(s)) {
  }
  ifadeBitti(iz, tablolar);
  for (const auto &t : tablolar)
    degisti(t);
  return sqlite3_changes64(tutamac());
}

void SqlBaglantisi::sorgu(const QString &sql, const SqlDegerler &degerler,
                          const std::function<void(const Satir &)> &satir) {
  sqlite3_stmt *s = hazirla(sql);
  SifirlaKapsami kapsam{s};
  bagla(s, degerler);
  const Satir okunan(s);
  if (sqlite3_stmt_readonly(s)) {
    while (adim(s))
      satir(okunan);
    return;
  }
  const IfadeIzi iz = ifadeBasladi(sqlite3_sql(s));
  while (adim(s))
    satir(okunan);
  ifadeBitti(iz, {});
}

std::optional<SqlDeger> SqlBaglantisi::tekDeger(const QString &sql, const SqlDegerler &degerler) {
  std::optional<SqlDeger> sonuc;
  sorgu(sql, degerler, [&](const Satir &s) {
    if (!sonuc && s.sutunSayisi() > 0)
      sonuc = s.deger(0);
  });
  return sonuc;
}

qint64 SqlBaglantisi::sonEklenenRowid() const { return sqlite3_last_insert_rowid(tutamac()); }

void SqlBaglantisi::islemBaslat() {
  if (seviyeler_.empty())
    calistir(QStringLiteral("BEGIN"));
  else
    calistir(QStringLiteral("SAVEPOINT kv_%1").arg(++savepointSayaci_));
  seviyeler_.emplace_back();
  satirSeviyeleri_.emplace_back();
}

void SqlBaglantisi::islemBitir() {
  if (seviyeler_.size() == 1) {
    calistir(QStringLiteral("COMMIT"));
    yayinlanacak_.unite(seviyeler_.back());
    seviyeler_.pop_back();
    birlestir(yayinlanacakSatirlar_, satirSeviyeleri_.back());
    satirSeviyeleri_.pop_back();
    savepointSayaci_ = 0;
  } else {
    calistir(QStringLiteral("RELEASE kv_%1").arg(savepointSayaci_--));
    auto ic = std::move(seviyeler_.back());
    seviyeler_.pop_back();
    seviyeler_.back().unite(ic);
    auto icSatirlar = std::move(satirSeviyeleri_.back());
    satirSeviyeleri_.pop_back();
    birlestir(satirSeviyeleri_.back(), icSatirlar);
  }
}

void SqlBaglantisi::islemGeriAl() {
  if (seviyeler_.empty())
    return;
  seviyeler_.pop_back();
  satirSeviyeleri_.pop_back();
  try {
    if (seviyeler_.empty()) {
      savepointSayaci_ = 0;
      // SQLite may have rolled back on its own already (e.g. after a full disk).
      if (!sqlite3_get_autocommit(tutamac()))
        calistir(QStringLiteral("ROLLBACK"));
    } else {
      const int n = savepointSayaci_--;
      calistir(QStringLiteral("ROLLBACK TO kv_%1").arg(n));
      calistir(QStringLiteral("RELEASE kv_%1").arg(n));
    }
  } catch (const VeritabaniHatasi &) {
    // The original error is the one worth reporting.
  }
}

int SqlBaglantisi::kullaniciSurumu() {
  const auto d = tekDeger(QStringLiteral("PRAGMA user_version"));
  if (!d)
    return 0;
  return static_cast<int>(std::get<qint64>(*d));
}

void SqlBaglantisi::kullaniciSurumuYaz(int surum) { calistir(QStringLiteral("PRAGMA user_version = %1").arg(surum)); }

QStringList SqlBaglantisi::sutunlar(const QString &tablo) {
  QStringList l;
  sorgu(QStringLiteral("PRAGMA table_info(%1)").arg(tirnakla(tablo)), {}, [&](const Satir &s) { l << s.metin(1); });
  return l;
}

void SqlBaglantisi::degisti(const QString &tablo) {
  if (hamKip_)
    return;
  if (seviyeler_.empty())
    yayinlanacak_.insert(tablo);
  else
    seviyeler_.back().insert(tablo);
}

QSet<QString> SqlBaglantisi::degisenleriAl() { return std::exchange(yayinlanacak_, {}); }

// ---- TekrarliIfade ----

TekrarliIfade::TekrarliIfade(SqlBaglantisi &b, const QString &sql, QString tablo) : b_(b), tablo_(std::move(tablo)) {
  const QByteArray metin = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(b_.tutamac(), metin.constData(), int(metin.size()) + 1, &s_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s_);
    s_ = nullptr;
    b_.hataFirlat(rc);
  }
  if (!s_)
    throw VeritabaniHatasi(QStringLiteral("boş ifade: %1").arg(sql));
  metinler_.resize(std::size_t(sqlite3_bind_parameter_count(s_)) + 1);
  tarihler_.resize(metinler_.size());
}

void TekrarliIfade::degerBagla(int i, const QDateTime &t) {
  if (i < 1 || std::size_t(i) >= tarihler_.size())
    throw VeritabaniHatasi(QStringLiteral("ifadenin %1. değeri yok").arg(i));
  // Equal date-times name the same instant, and the stored seconds depend on nothing
  // else; comparing two local times of the same offset is cheap, converting one is not.
  std::optional<SonTarih> &son = tarihler_[std::size_t(i)];
  if (!son || son->tarih.isValid() != t.isValid() || !(son->tarih == t))
    son = SonTarih{t, tarihSaniye(t)};
  bagla(i, son->saniye);
}

TekrarliIfade::~TekrarliIfade() { sqlite3_finalize(s_); }

void TekrarliIfade::bagla(int i, const QString &s) {
  if (i < 1 || std::size_t(i) >= metinler_.size())
    throw VeritabaniHatasi(QStringLiteral("ifadenin %1. değeri yok").arg(i));
  // ASCII, the common case, is copied unit by unit into the parameter's own buffer,
  // which keeps its room from row to row; anything else goes through Qt's encoder.
  std::string &o = metinler_[std::size_t(i)];
  const auto *p = reinterpret_cast<const char16_t *>(s.constData());
  const qsizetype n = s.size();
  o.resize(std::size_t(n));
  qsizetype k = 0;
  for (; k < n && p[k] < 0x80; ++k)
    o[std::size_t(k)] = char(p[k]);
  if (k < n) {
    const QByteArray u = s.toUtf8();
    o.assign(u.constData(), std::size_t(u.size()));
  }
  // The buffer stays as it is until the parameter is bound again, after the run.
  const int rc = sqlite3_bind_text(s_, i, o.data(), int(o.size()), SQLITE_STATIC);
  if (rc != SQLITE_OK)
    throw VeritabaniHatasi(QString::fromUtf8(sqlite3_errmsg(b_.tutamac())), rc);
}

void TekrarliIfade::bagla(int i, qint64 n) {
  const int rc = sqlite3_bind_int64(s_, i, n);
  if (rc != SQLITE_OK)
    throw VeritabaniHatasi(QString::fromUtf8(sqlite3_errmsg(b_.tutamac())), rc);
}

void TekrarliIfade::bosBagla(int i) {
  const int rc = sqlite3_bind_null(s_, i);
  if (rc != SQLITE_OK)
    throw VeritabaniHatasi(QString::fromUtf8(sqlite3_errmsg(b_.tutamac())), rc);
}

qint64 TekrarliIfade::calistir() {
  struct Sifirla {
    sqlite3_stmt *s;
    ~Sifirla() { sqlite3_reset(s); }
  } kapsam{s_};
  const SqlBaglantisi::IfadeIzi iz = b_.ifadeBasladi(sqlite3_sql(s_));
  while (b_.adim(s_)) {
  }
  b_.ifadeBitti(iz, {tablo_});
  b_.degisti(tablo_);
  return sqlite3_changes64(b_.tutamac());
}

} // namespace kavilo::vt
