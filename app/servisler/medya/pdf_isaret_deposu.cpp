/*
 * Stores the strokes drawn on a PDF and its last page in a small SQLite file, beside the PDF or,
 * failing that, in the application's support folder. varsaAc opens only what exists; ac also
 * creates a file and moves a corrupt one aside. Both go through acDosya, which restricts the
 * connection and completes the table. SQLite errors become IsaretDeposuHatasi, whose kind
 * separates corrupt, locked and other failures. After kapat, reading and writing throw.
 */
#include "servisler/medya/pdf_isaret_deposu.h"

#include "cekirdek/kripto.h"
#include "platform/uygulama_klasorleri.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <charconv>
#include <cmath>

#include <sqlite3.h>
#include <sys/stat.h>

namespace kavilo {

// Runs at every open, hence IF NOT EXISTS. The column kutular is absent here because acDosya adds
// it, for a new table and for one that lacks it alike.
const char *const PdfIsaretDeposu::kSema = "      CREATE TABLE IF NOT EXISTS meta (k TEXT PRIMARY KEY, v TEXT);\n"
                                           "      CREATE TABLE IF NOT EXISTS cizgi (\n"
                                           "        id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                           "        sayfa INTEGER NOT NULL,\n"
                                           "        vurgu INTEGER NOT NULL,\n"
                                           "        renk INTEGER NOT NULL,\n"
                                           "        kalinlik REAL NOT NULL,\n"
                                           "        noktalar TEXT NOT NULL\n"
                                           "      );\n"
                                           "    ";

namespace {

using Tur = IsaretDeposuHatasi::Tur;

// The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517 = 2 * 256 + 5,
// counts as locked just like SQLITE_BUSY, 5.
Tur _turu(int kod) {
  switch (kod & 0xff) {
  case SQLITE_NOTADB:
  case SQLITE_CORRUPT:
  case SQLITE_FORMAT:
  case SQLITE_TOOBIG:
  case SQLITE_ERROR: // a database, but not a marks file (a missing column, another table kind)
  case SQLITE_MISMATCH:
    return Tur::bozuk;
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return Tur::kilitli;
  // An I/O error or a file that cannot be opened says nothing about the content, so ac does not
  // move such a file aside.
  default:
    return Tur::veritabani;
  }
}

PdfIsaretDeposu::Durum _durumu(Tur t) {
  switch (t) {
  case Tur::bozuk:
    return PdfIsaretDeposu::Durum::bozuk;
  case Tur::kilitli:
    return PdfIsaretDeposu::Durum::kilitli;
  case Tur::veritabani:
    break;
  }
  return PdfIsaretDeposu::Durum::hata;
}

[[noreturn]] void _bozuk(const QString &neden) { throw IsaretDeposuHatasi(Tur::bozuk, neden); }

// A JSON array of numbers as the list of its numbers.
std::vector<double> _sayilar(const char *metin, int uzunluk, const char *sutun) {
  QJsonParseError hata;
  const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromRawData(metin, uzunluk), &hata);
  if (hata.error != QJsonParseError::NoError || !d.isArray())
    _bozuk(QStringLiteral("%1 bir JSON sayı dizisi değil").arg(QLatin1String(sutun)));
  const QJsonArray a = d.array();
  std::vector<double> r;
  r.reserve(static_cast<std::size_t>(a.size()));
  for (const QJsonValue &v : a) {
    if (!v.isDouble())
      _bozuk(QStringLiteral("%1 sayı olmayan bir öğe tutuyor").arg(QLatin1String(sutun)));
    r.push_back(v.toDouble());
  }
  return r;
}

void _sayiEkle(QByteArray &hedef, double x, bool yuvarla) {
  char tampon[64];
  if (!std::isfinite(x))
    x = 0;
  const auto [son, hata] = yuvarla ? std::to_chars(tampon, tampon + sizeof tampon, x, std::chars_format::fixed, 5)
                                   : std::to_chars(tampon, tampon + sizeof tampon, x);
  // A number too long for the buffer, such as 1e60 with its 61 digits and five decimals, leaves
  // the text empty and ends as 0.
  char *bitis = hata == std::errc() ? son : tampon;
  if (yuvarla) {
    while (bitis > tampon && bitis[-1] == '0')
      --bitis;
    if (bitis > tampon && bitis[-1] == '.')
      --bitis;
    if (bitis - tampon == 2 && tampon[0] == '-' && tampon[1] == '0')
      tampon[0] = '0', bitis = tampon + 1;
  }
  if (bitis == tampon)
    *bitis++ = '0';
  hedef.append(tampon, bitis - tampon);
}

QString _kenarYolu(const QString &yol) {
  return yol + QStringLiteral(".bozuk-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

// Moves a file (and a journal beside it, which would otherwise be played into its
// successor) aside; true when the file itself moved.
bool _kenaraTasi(const QString &yol) {
  const QString kenar = _kenarYolu(yol);
  // QFile::rename does not replace an existing file, so a copy set aside earlier is kept.
  if (!QFile::rename(yol, kenar))
    return false;
  const QString gunluk = yol + QStringLiteral("-journal");
  if (QFileInfo::exists(gunluk))
    QFile::rename(gunluk, kenar + QStringLiteral("-journal"));
  qWarning().noquote() << QStringLiteral("PdfIsaretDeposu: %1 bozuk; %2 olarak saklandı").arg(yol, kenar);
  return true;
}

} // namespace

IsaretDeposuHatasi::IsaretDeposuHatasi(Tur tur, const QString &metin)
    : std::runtime_error(metin.toStdString()), tur_(tur) {}

PdfIsaretDeposu::~PdfIsaretDeposu() { kapat(); }

QString PdfIsaretDeposu::yanDosyaYolu(const QString &pdfYolu) {
  const QFileInfo f(pdfYolu);
  // For /a/rapor.pdf this is /a/.rapor.pdf.isaret.db.
  return QDir(f.path()).filePath(u'.' + f.fileName() + QStringLiteral(".isaret.db"));
}

// The name is a hash of the path, not of the content, so a PDF that was moved or renamed no longer
// leads to this file. Empty when there is no support folder; varsaAc and ac then skip this
// candidate.
QString PdfIsaretDeposu::yedekYol(const QString &pdfYolu) {
  const QString destek = klasorler::destek();
  if (destek.isEmpty())
    return {};
  return QDir(destek).filePath(QStringLiteral("isaret_db/") + kripto::sha1Hex(pdfYolu.toUtf8()) +
                               QStringLiteral(".db"));
}

QByteArray PdfIsaretDeposu::yuvarlakSayi(double x) {
  QByteArray r;
  _sayiEkle(r, x, true);
  return r;
}

PdfIsaretDeposu::Durum PdfIsaretDeposu::dosyaDurumu(const QString &yol) {
  struct stat st {};
  // lstat looks at a link itself, not at its target. Only a missing file is yok; another failure
  // must not pass for "no file yet", or ac would try to create one.
  if (::lstat(QFile::encodeName(yol).constData(), &st) != 0)
    return errno == ENOENT ? Durum::yok : Durum::hata;
  if (!S_ISREG(st.st_mode))
    return Durum::hata; // a link, a folder, a device: nothing of ours, never opened
  if (st.st_size > kDosyaSiniri)
    return Durum::bozuk;
  // Here acildi means only that a plain file within the size limit is there; nothing has been
  // opened.
  return Durum::acildi;
}

// Reads code and text from the connection, so it has to run before another SQLite call on db_
// replaces them.
void PdfIsaretDeposu::hataVer(const char *ne) const {
  const int kod = sqlite3_extended_errcode(db_);
  throw IsaretDeposuHatasi(_turu(kod),
                           QStringLiteral("%1: %2").arg(QLatin1String(ne), QString::fromUtf8(sqlite3_errmsg(db_))));
}

QSet<QByteArray> PdfIsaretDeposu::sutunlar() {
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA table_info(cizgi)", -1, &st, nullptr) != SQLITE_OK)
    hataVer("table_info");
  QSet<QByteArray> r;
  int adim;
  while ((adim = sqlite3_step(st)) == SQLITE_ROW)
    r.insert(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
  sqlite3_finalize(st);
  if (adim != SQLITE_DONE)
    hataVer("table_info");
  return r;
}

void PdfIsaretDeposu::calistir(const char *sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    hataVer(sql);
}

std::unique_ptr<PdfIsaretDeposu> PdfIsaretDeposu::acDosya(const QString &yol, bool olustur) {
  sqlite3 *db = nullptr;
  // SQLITE_OPEN_NOFOLLOW repeats the link check at the open itself, as the file may have changed
  // since dosyaDurumu looked. Without olustur a missing file is an error, not a new database.
  const int bayrak =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE | (olustur ? SQLITE_OPEN_CREATE : 0);
  const int kod = sqlite3_open_v2(QFile::encodeName(yol).constData(), &db, bayrak, nullptr);
  // Taken over before the result is checked: SQLite usually hands out a connection even when the
  // open fails, and it is needed for the error text and has to be closed.
  std::unique_ptr<PdfIsaretDeposu> depo(new PdfIsaretDeposu(db, yol));
  if (kod != SQLITE_OK || !db) {
    if (!db)
      throw IsaretDeposuHatasi(Tur::veritabani, QStringLiteral("bellek yetmedi"));
    depo->hataVer("açılış");
  }
  // The file may come from anyone: no schema-held functions of ours, no extensions, no
  // writes to the schema by SQL, and no value above the limit.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kDegerSiniri);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  // Set ahead of the first statement that reads the file, so that a short lock by another process
  // is waited for instead of failing as kilitli.
  sqlite3_busy_timeout(db, kMesgulBeklemeMs);
  // A rollback journal, also for a file that came in WAL mode: nothing but the marks
  // file itself stays beside the PDF.
  depo->calistir("PRAGMA journal_mode=DELETE");
  // A table of that name made by something else is no marks file; it is told apart
  // before anything is written into it.
  const QSet<QByteArray> onceki = depo->sutunlar();
  // No columns means no table yet. kutular is not required here, because it can be added below.
  if (!onceki.isEmpty())
    for (const char *gerekli : {"id", "sayfa", "vurgu", "renk", "kalinlik", "noktalar"})
      if (!onceki.contains(gerekli))
        throw IsaretDeposuHatasi(Tur::bozuk, QStringLiteral("cizgi tablosunda %1 yok").arg(QLatin1String(gerekli)));
  depo->calistir(kSema);
  // Asked again, because kSema may just have created the table; adding a column that exists would
  // fail.
  const bool kutularVar = depo->sutunlar().contains("kutular");
  if (!kutularVar)
    depo->calistir("ALTER TABLE cizgi ADD COLUMN kutular TEXT");
  return depo;
}

// The first candidate that exists decides. When it cannot be opened the second is not tried, so
// that marks in a locked or corrupt file are not silently replaced by another set. `durum` is
// acildi exactly when a store is returned.
std::unique_ptr<PdfIsaretDeposu> PdfIsaretDeposu::varsaAc(const QString &pdfYolu, Durum *durum) {
  Durum bos;
  Durum &d = durum ? *durum : bos;
  d = Durum::yok;
  for (const QString &aday : {yanDosyaYolu(pdfYolu), yedekYol(pdfYolu)}) {
    if (aday.isEmpty())
      continue;
    d = dosyaDurumu(aday);
    if (d == Durum::yok)
      continue;
    if (d != Durum::acildi) {
      qWarning().noquote() << QStringLiteral("PdfIsaretDeposu: açılamadı: %1: %2")
                                  .arg(aday, d == Durum::bozuk ? QStringLiteral("64 MiB'tan büyük")
                                                               : QStringLiteral("düz bir dosya değil"));
      return nullptr;
    }
    try {
      return acDosya(aday, false);
    } catch (const IsaretDeposuHatasi &e) {
      d = _durumu(e.tur());
      qWarning().noquote()
          << QStringLiteral("PdfIsaretDeposu: açılamadı: %1: %2").arg(aday, QString::fromUtf8(e.what()));
      return nullptr;
    }
  }
  return nullptr;
}

// Goes on to create a file only when varsaAc found none or a corrupt one.
std::unique_ptr<PdfIsaretDeposu> PdfIsaretDeposu::ac(const QString &pdfYolu, Durum *durum) {
  Durum bos;
  Durum &d = durum ? *durum : bos;
  if (auto depo = varsaAc(pdfYolu, &d))
    return depo;
  // A locked file waits for its owner; one that is no file of ours stays as it is.
  if (d == Durum::kilitli || d == Durum::hata)
    return nullptr;
  for (const QString &aday : {yanDosyaYolu(pdfYolu), yedekYol(pdfYolu)}) {
    if (aday.isEmpty())
      continue;
    const Durum onceki = dosyaDurumu(aday);
    if (onceki == Durum::hata)
      return nullptr;
    if (onceki != Durum::yok) {
      // The corrupt file that the search found (the first one there) makes room, and
      // stays readable under its new name.
      if (!_kenaraTasi(aday)) {
        qWarning().noquote() << QStringLiteral("PdfIsaretDeposu: %1 bozuk ve kenara alınamadı").arg(aday);
        d = Durum::bozuk;
        return nullptr;
      }
    }
    const QString klasor = QFileInfo(aday).path();
    // The isaret_db folder may not exist yet; for a folder that is already there mkpath just
    // succeeds.
    if (!QDir().mkpath(klasor)) {
      qWarning().noquote() << QStringLiteral("PdfIsaretDeposu: %1 yazılamadı: klasör oluşturulamadı").arg(aday);
      d = Durum::hata;
      continue;
    }
    try {
      auto depo = acDosya(aday, true);
      d = Durum::acildi;
      return depo;
    } catch (const IsaretDeposuHatasi &e) {
      qWarning().noquote()
          << QStringLiteral("PdfIsaretDeposu: %1 yazılamadı: %2").arg(aday, QString::fromUtf8(e.what()));
      // The last failure is what the caller sees. Only a lock ends the search; after another
      // failure, as in a folder without write permission, the next candidate gets its turn.
      d = _durumu(e.tur());
      // The file this call made, if it made one; nobody else's.
      if (dosyaDurumu(aday) == Durum::acildi) {
        QFile::remove(aday);
        QFile::remove(aday + QStringLiteral("-journal"));
      }
      if (e.tur() == Tur::kilitli)
        return nullptr;
    }
  }
  return nullptr;
}

// Returns the strokes in the order cizgileriYaz inserted them, since id grows with each insert.
// Types are checked value by value, because SQLite can store another type than the column
// declares. One bad row throws and gives up the whole read.
std::vector<IsaretCizgisi> PdfIsaretDeposu::cizgiler() {
  if (!db_)
    throw IsaretDeposuHatasi(Tur::veritabani, QStringLiteral("kapalı"));
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT sayfa, vurgu, renk, kalinlik, noktalar, kutular FROM cizgi ORDER BY id", -1, &st,
                         nullptr) != SQLITE_OK)
    hataVer("okuma");
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> sahip(st, sqlite3_finalize);
  std::vector<IsaretCizgisi> r;
  int adim;
  while ((adim = sqlite3_step(st)) == SQLITE_ROW) {
    IsaretCizgisi c;
    for (int i : {0, 1, 2})
      if (sqlite3_column_type(st, i) != SQLITE_INTEGER)
        _bozuk(QStringLiteral("tamsayı olmayan bir sütun"));
    const qint64 sayfa = sqlite3_column_int64(st, 0);
    // Pages count from 1; the upper bound keeps the cast to int exact.
    if (sayfa < 1 || sayfa > std::numeric_limits<int>::max())
      _bozuk(QStringLiteral("geçersiz sayfa %1").arg(sayfa));
    c.sayfa = int(sayfa);
    c.vurgu = sqlite3_column_int64(st, 1) == 1;
    // Unsigned 32 bits, also when another writer stored the colour signed.
    c.renk = quint32(quint64(sqlite3_column_int64(st, 2)) & 0xffffffffu);
    const int kt = sqlite3_column_type(st, 3);
    if (kt != SQLITE_INTEGER && kt != SQLITE_FLOAT)
      _bozuk(QStringLiteral("kalınlık sayı değil"));
    c.kalinlik = sqlite3_column_double(st, 3);
    if (sqlite3_column_type(st, 4) != SQLITE_TEXT)
      _bozuk(QStringLiteral("noktalar metin değil"));
    const std::vector<double> n =
        _sayilar(reinterpret_cast<const char *>(sqlite3_column_text(st, 4)), sqlite3_column_bytes(st, 4), "noktalar");
    // The numbers lie flat as x, y pairs: [1,2,3,4] gives (1,2) and (3,4), and an odd last number
    // is dropped.
    c.noktalar.reserve(n.size() / 2);
    for (std::size_t i = 0; i + 1 < n.size(); i += 2)
      c.noktalar.emplace_back(n[i], n[i + 1]);
    const int kutuTur = sqlite3_column_type(st, 5);
    // NULL and an empty text both leave kutular unset, while "[]" sets it to an empty list.
    if (kutuTur != SQLITE_NULL) {
      if (kutuTur != SQLITE_TEXT)
        _bozuk(QStringLiteral("kutular metin değil"));
      const int uzunluk = sqlite3_column_bytes(st, 5);
      if (uzunluk > 0) {
        const std::vector<double> k =
            _sayilar(reinterpret_cast<const char *>(sqlite3_column_text(st, 5)), uzunluk, "kutular");
        std::vector<QRectF> kutular;
        for (std::size_t i = 0; i + 3 < k.size(); i += 4)
          kutular.emplace_back(k[i], k[i + 1], k[i + 2], k[i + 3]);
        c.kutular = std::move(kutular);
      }
    }
    r.push_back(std::move(c));
  }
  // The loop also ends on an error. A list cut short must not pass for the whole one, as writing
  // it back would delete the remaining strokes.
  if (adim != SQLITE_DONE)
    hataVer("okuma");
  return r;
}

// Replaces all strokes in one transaction, so a failure on the way brings the previous rows back
// and the exception goes on to the caller. The last page in meta is not touched.
void PdfIsaretDeposu::cizgileriYaz(const std::vector<IsaretCizgisi> &cizgiler) {
  if (!db_)
    throw IsaretDeposuHatasi(Tur::veritabani, QStringLiteral("kapalı"));
  calistir("BEGIN");
  sqlite3_stmt *st = nullptr;
  try {
    calistir("DELETE FROM cizgi");
    if (sqlite3_prepare_v2(
            db_, "INSERT INTO cizgi (sayfa, vurgu, renk, kalinlik, noktalar, kutular) VALUES (?, ?, ?, ?, ?, ?)", -1,
            &st, nullptr) != SQLITE_OK)
      hataVer("yazma");
    QByteArray noktalar, kutular;
    for (const IsaretCizgisi &c : cizgiler) {
      // A stroke with neither points nor boxes is not stored, so a later read can return fewer
      // strokes than were given.
      if (c.noktalar.empty() && (!c.kutular || c.kutular->empty()))
        continue;
      noktalar.clear();
      noktalar.append('[');
      for (const QPointF &p : c.noktalar) {
        if (noktalar.size() > 1)
          noktalar.append(',');
        _sayiEkle(noktalar, p.x(), true);
        noktalar.append(',');
        _sayiEkle(noktalar, p.y(), true);
      }
      noktalar.append(']');
      sqlite3_bind_int64(st, 1, c.sayfa);
      sqlite3_bind_int(st, 2, c.vurgu ? 1 : 0);
      sqlite3_bind_int64(st, 3, qint64(c.renk));
      sqlite3_bind_double(st, 4, c.kalinlik);
      // SQLITE_STATIC makes no copy: both buffers must stay unchanged until the step is done, and
      // are cleared only in a later round.
      sqlite3_bind_text(st, 5, noktalar.constData(), int(noktalar.size()), SQLITE_STATIC);
      if (c.kutular) {
        kutular.clear();
        kutular.append('[');
        for (const QRectF &k : *c.kutular)
          for (double v : {k.x(), k.y(), k.width(), k.height()}) {
            if (kutular.size() > 1)
              kutular.append(',');
            _sayiEkle(kutular, v, false);
          }
        kutular.append(']');
        sqlite3_bind_text(st, 6, kutular.constData(), int(kutular.size()), SQLITE_STATIC);
      } else {
        // Bindings survive sqlite3_reset; without this the boxes of an earlier stroke would be
        // stored again.
        sqlite3_bind_null(st, 6);
      }
      if (sqlite3_step(st) != SQLITE_DONE)
        hataVer("yazma");
      sqlite3_reset(st);
    }
    // st is null from here on, so a failing COMMIT does not make the handler finalize it twice.
    sqlite3_finalize(std::exchange(st, nullptr));
    calistir("COMMIT");
  } catch (...) {
    if (st)
      sqlite3_finalize(st);
    // Not through calistir, whose own exception would replace the one being passed on, for
    // instance when SQLite has already rolled back by itself.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::optional<int> PdfIsaretDeposu::sonSayfa() {
  if (!db_)
    throw IsaretDeposuHatasi(Tur::veritabani, QStringLiteral("kapalı"));
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT v FROM meta WHERE k = 'son_sayfa'", -1, &st, nullptr) != SQLITE_OK)
    hataVer("son sayfa");
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> sahip(st, sqlite3_finalize);
  const int adim = sqlite3_step(st);
  if (adim == SQLITE_DONE)
    return std::nullopt;
  if (adim != SQLITE_ROW)
    hataVer("son sayfa");
  const auto *v = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
  bool tamam = false;
  // NULL or text that is no decimal int, such as "abc", reads as no saved page, where cizgiler
  // would throw. The range is not checked.
  const int n = v ? QByteArray(v).toInt(&tamam, 10) : 0;
  return tamam ? std::optional(n) : std::nullopt;
}

void PdfIsaretDeposu::sonSayfaYaz(int sayfa) {
  if (!db_)
    throw IsaretDeposuHatasi(Tur::veritabani, QStringLiteral("kapalı"));
  sqlite3_stmt *st = nullptr;
  // k is the primary key, so the new row takes the place of the old one.
  if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO meta (k, v) VALUES ('son_sayfa', ?)", -1, &st, nullptr) !=
      SQLITE_OK)
    hataVer("son sayfa yazımı");
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> sahip(st, sqlite3_finalize);
  const QByteArray metin = QByteArray::number(sayfa);
  sqlite3_bind_text(st, 1, metin.constData(), int(metin.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st) != SQLITE_DONE)
    hataVer("son sayfa yazımı");
}

// Clearing db_ makes a second call do nothing and lets the reading and writing methods report a
// closed store.
void PdfIsaretDeposu::kapat() noexcept {
  if (db_)
    sqlite3_close_v2(std::exchange(db_, nullptr));
}

// Closes first, so that the file is not renamed under an open connection. The store stays closed
// even when the move fails or no plain file is left at yol_, which returns false.
bool PdfIsaretDeposu::bozukKenaraAl() {
  kapat();
  return dosyaDurumu(yol_) == Durum::acildi && _kenaraTasi(yol_);
}

} // namespace kavilo
