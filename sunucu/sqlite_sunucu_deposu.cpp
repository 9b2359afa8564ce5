/*
 * Keeps the server's lasting state in one SQLite file: devices, accounts, requests, pairings,
 * questions, notices and counters. Operations pack their SQL into a job for a pool of one thread,
 * through isle when the caller awaits and bekleyerekIsle when it blocks, so jobs run one after
 * another and the connection is never used by two at once. Steps that must hold together run
 * inside b.islem. Errors do not reach the caller as exceptions: they become a fallback value,
 * often the same as an empty answer. sqliteDeposuAc must succeed in opening the file before the
 * store is handed out.
 */
#include "sunucu/sunucu_deposu.h"

#include "cekirdek/denetim.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablo.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <future>
#include <type_traits>

namespace kavilo::sunucu {

namespace {

// Declared ahead because CihazlarOrtak names the table and the table names CihazlarOrtak back.
struct CihazlarTablosu;

// The values of one write to "cihazlar". The writers below assign just the fields they mean to
// change, so several of them can work on one row without overwriting each other's columns.
struct CihazlarOrtak {
  using Tablo = CihazlarTablosu;
  vt::Deger<QString> cihazId;
  vt::Deger<QString> anahtarOzeti;
  vt::Deger<QString> cihazAdi;
  vt::Deger<QString> platform;
  vt::Deger<QString> cihazDonanimId;
  vt::Deger<QString> kullaniciId;
  vt::Deger<QString> kullaniciAdi;
  vt::Deger<QString> dil;
  vt::Deger<QString> yerelIp;
  // Optional, as its column has no default and may be NULL when no port is known.
  vt::Deger<std::optional<qint64>> yerelPort;
  vt::Deger<QString> altAg;
  vt::Deger<qint64> sonGorulmeMs;
  vt::Deger<QString> hesapId;
  vt::Deger<QString> genelIp;
  vt::Deger<qint64> sozlesmeSurumu;
  vt::Deger<QString> udpIp;
  vt::Deger<std::optional<qint64>> udpPort;
};

// The devices; the other tables of the file are in kSema.
struct CihazlarTablosu {
  using Kayit = CihazKaydi;
  using Ortak = CihazlarOrtak;
  static constexpr const char *ad = "cihazlar";
  static constexpr const char *kayitSinifi = "CihazKaydi";
  static constexpr const char *ortakSinifi = "CihazlarOrtak";
  static constexpr std::array<const char *, 1> anahtar{"cihaz_id"};
  // These definitions serve both a new table and the columns added later to an older one. A column
  // added here therefore needs a default or must accept NULL, since SQLite refuses to add a NOT
  // NULL column without a default. anahtarBagla also relies on this: it inserts only the id and
  // the digest.
  static constexpr auto sutunlar = std::tuple{KV_SUTUN(cihazId, "cihaz_id", .zorunlu = true),
                                              KV_SUTUN(anahtarOzeti, "anahtar_ozeti", .varsayilan = "''"),
                                              KV_SUTUN(cihazAdi, "cihaz_adi", .varsayilan = "''"),
                                              KV_SUTUN(platform, "platform", .varsayilan = "''"),
                                              KV_SUTUN(cihazDonanimId, "cihaz_donanim_id", .varsayilan = "''"),
                                              KV_SUTUN(kullaniciId, "kullanici_id", .varsayilan = "''"),
                                              KV_SUTUN(kullaniciAdi, "kullanici_adi", .varsayilan = "''"),
                                              KV_SUTUN(dil, "dil", .varsayilan = "''"),
                                              KV_SUTUN(yerelIp, "yerel_ip", .varsayilan = "''"),
                                              KV_SUTUN(yerelPort, "yerel_port"),
                                              KV_SUTUN(altAg, "alt_ag", .varsayilan = "''"),
                                              KV_SUTUN(sonGorulmeMs, "son_gorulme_ms", .varsayilan = "0"),
                                              KV_SUTUN(hesapId, "hesap_id", .varsayilan = "''"),
                                              KV_SUTUN(genelIp, "genel_ip", .varsayilan = "''"),
                                              KV_SUTUN(sozlesmeSurumu, "sozlesme_surumu", .varsayilan = "0"),
                                              KV_SUTUN(udpIp, "udp_ip", .varsayilan = "''"),
                                              KV_SUTUN(udpPort, "udp_port")};
};

void _kaydet(const QString &metin) { qWarning().noquote() << QStringLiteral("SunucuDeposu: ") + metin; }

// Complaints: one per account and target device in 24 hours, 20 per account.
constexpr qint64 kSikayetPenceresiMs = 86'400'000;
// Complaints 1 to 20 of a window are stored; the next one gets SikayetSonucu::sinir.
constexpr qint64 kGundeSikayet = 20;

// The tables beside the devices'. Columns added to "cihazlar" after its first form come
// in through ALTER TABLE (sutunlariTamamla).
const char *const kSema[] = {
    R"(CREATE TABLE IF NOT EXISTS "hesaplar" ("hesap_id" TEXT NOT NULL PRIMARY KEY,
       "kullanici_adi" TEXT NOT NULL UNIQUE, "eposta" TEXT NOT NULL DEFAULT '', "telefon" TEXT NOT NULL DEFAULT '',
       "sifre_ozeti" TEXT NOT NULL, "olusturma_ms" INTEGER NOT NULL DEFAULT 0, "kucuk_foto" BLOB NULL,
       "tam_foto" BLOB NULL, "ayar_yedek" TEXT NULL))",
    R"(CREATE UNIQUE INDEX IF NOT EXISTS "hesaplar_eposta" ON "hesaplar" ("eposta") WHERE "eposta" <> '')",
    R"(CREATE UNIQUE INDEX IF NOT EXISTS "hesaplar_telefon" ON "hesaplar" ("telefon") WHERE "telefon" <> '')",
    R"(CREATE INDEX IF NOT EXISTS "cihazlar_hesap" ON "cihazlar" ("hesap_id") WHERE "hesap_id" <> '')",
    R"(CREATE TABLE IF NOT EXISTS "istekler" ("eslesme_id" TEXT NOT NULL PRIMARY KEY, "gonderen" TEXT NOT NULL,
       "hedef" TEXT NOT NULL, "hedef_hesap" INTEGER NOT NULL DEFAULT 0, "kategori" TEXT NOT NULL DEFAULT '',
       "cihaz_adi" TEXT NOT NULL DEFAULT '', "sifre_ozet" TEXT NOT NULL DEFAULT '',
       "hesap_kurtarma" INTEGER NOT NULL DEFAULT 0, "zaman_ms" INTEGER NOT NULL DEFAULT 0,
       UNIQUE ("gonderen", "hedef")))",
    R"(CREATE INDEX IF NOT EXISTS "istekler_hedef" ON "istekler" ("hedef"))",
    R"(CREATE TABLE IF NOT EXISTS "eslesmeler" ("cihaz_a" TEXT NOT NULL, "cihaz_b" TEXT NOT NULL,
       "katman" INTEGER NOT NULL DEFAULT 2, "zaman_ms" INTEGER NOT NULL DEFAULT 0,
       PRIMARY KEY ("cihaz_a", "cihaz_b")) WITHOUT ROWID)",
    R"(CREATE INDEX IF NOT EXISTS "eslesmeler_b" ON "eslesmeler" ("cihaz_b"))",
    R"(CREATE TABLE IF NOT EXISTS "sorular" ("soran" TEXT NOT NULL, "hedef" TEXT NOT NULL,
       "zaman_ms" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY ("soran", "hedef")) WITHOUT ROWID)",
    R"(CREATE INDEX IF NOT EXISTS "sorular_hedef" ON "sorular" ("hedef"))",
    R"(CREATE TABLE IF NOT EXISTS "bildirimler" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "hedef" TEXT NOT NULL,
       "cerceve" TEXT NOT NULL, "zaman_ms" INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE INDEX IF NOT EXISTS "bildirimler_hedef" ON "bildirimler" ("hedef", "id"))",
    R"(CREATE TABLE IF NOT EXISTS "basarisizliklar" ("anahtar" TEXT NOT NULL, "zaman_ms" INTEGER NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS "basarisizliklar_anahtar" ON "basarisizliklar" ("anahtar", "zaman_ms"))",
    R"(CREATE TABLE IF NOT EXISTS "sikayetler" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "gonderen" TEXT NOT NULL,
       "hedef_cihaz" TEXT NOT NULL, "hedef_kullanici" TEXT NOT NULL, "sebep" TEXT NOT NULL, "ogeler" TEXT NOT NULL,
       "zaman_ms" INTEGER NOT NULL, "gonderen_hesap" TEXT NOT NULL DEFAULT '',
       "gonderen_kullanici" TEXT NOT NULL DEFAULT '', "hedef_hesap" TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE IF NOT EXISTS "transferler" ("cihaz_id" TEXT NOT NULL PRIMARY KEY,
       "gonderilen" INTEGER NOT NULL DEFAULT 0, "alinan" INTEGER NOT NULL DEFAULT 0,
       "oge_sayisi" INTEGER NOT NULL DEFAULT 0))",
    // One pairing-settings snapshot per device of an account (the account's own column in
    // "hesaplar" is what an older server kept, read only when no device has one).
    R"(CREATE TABLE IF NOT EXISTS "ayar_yedekleri" ("cihaz_id" TEXT NOT NULL PRIMARY KEY,
       "hesap_id" TEXT NOT NULL, "veri" TEXT NOT NULL, "zaman_ms" INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE INDEX IF NOT EXISTS "ayar_yedekleri_hesap" ON "ayar_yedekleri" ("hesap_id", "zaman_ms"))",
    // The identities of a sign-in provider linked to accounts: one account per (issuer, subject).
    R"(CREATE TABLE IF NOT EXISTS "kimlik_baglari" ("saglayici" TEXT NOT NULL, "konu" TEXT NOT NULL,
       "hesap_id" TEXT NOT NULL, "zaman_ms" INTEGER NOT NULL DEFAULT 0,
       PRIMARY KEY ("saglayici", "konu")) WITHOUT ROWID)",
    R"(CREATE INDEX IF NOT EXISTS "kimlik_baglari_hesap" ON "kimlik_baglari" ("hesap_id"))",
};

// The order must match the indexes in _hesapOku. The last column is a 0 or 1 telling whether a
// photo exists, so that listing accounts does not load the images.
const QString kHesapSutunlari = QStringLiteral(
    "\"hesap_id\", \"kullanici_adi\", \"eposta\", \"telefon\", \"sifre_ozeti\", "
    "(\"kucuk_foto\" IS NOT NULL OR \"tam_foto\" IS NOT NULL)");

// Filled by position: a change in the order of kHesapSutunlari or of the fields of HesapKaydi
// would silently swap texts.
HesapKaydi _hesapOku(const vt::Satir &s) {
  return {s.metin(0), s.metin(1), s.metin(2), s.metin(3), s.metin(4), s.tamsayi(5) != 0};
}

// Used for reading and for the INSERT in istekEkle. A new column also needs its place in
// _istekOku, a further placeholder and a bound value there.
const QString kIstekSutunlari =
    QStringLiteral("\"eslesme_id\", \"gonderen\", \"hedef\", \"hedef_hesap\", \"kategori\", \"cihaz_adi\", "
                   "\"sifre_ozet\", \"hesap_kurtarma\", \"zaman_ms\"");

// Columns 3 and 7 are stored as integers and read as flags; any value but 0 is true.
IstekKaydi _istekOku(const vt::Satir &s) {
  return {s.metin(0), s.metin(1), s.metin(2), s.tamsayi(3) != 0, s.metin(4),
          s.metin(5), s.metin(6), s.tamsayi(7) != 0, s.tamsayi(8)};
}

// A LIKE pattern that matches `onEk` literally at the start (with ESCAPE '\').
QString _onEkDeseni(const QString &onEk) {
  // The prefix ali_ becomes ali\_%, which finds "ali_x" but not "alix1". An empty prefix becomes %
  // alone and matches every name.
  QString d;
  for (const QChar c : onEk) {
    if (c == u'\\' || c == u'%' || c == u'_')
      d += u'\\';
    d += c;
  }
  return d + u'%';
}

// SQLite's extended codes keep the primary code in the low byte: a UNIQUE violation is 2067, and
// 2067 & 0xff is 19. The pointer form of dynamic_cast gives null for other exceptions instead of
// throwing.
bool _kisitHatasi(const std::exception &e) {
  const auto *v = dynamic_cast<const vt::VeritabaniHatasi *>(&e);
  return v && (v->kod() & 0xff) == 19; // SQLITE_CONSTRAINT
}

// cihaz_id is the table's key, so the first row is the only one.
std::optional<CihazKaydi> _cihaz(vt::SqlBaglantisi &b, const QString &cihazId) {
  auto satirlar = b.sec<CihazlarTablosu>(vt::esittir("cihaz_id", cihazId));
  if (satirlar.empty())
    return std::nullopt;
  return satirlar.front();
}

// The partial index of "cihazlar_hesap" serves only a condition that names its own
// "hesap_id" <> '' (SQLite does not infer it from an equality with a parameter).
vt::Kosul _hesabinCihazlari(const QString &hesapId) {
  return vt::ve(vt::esittir("hesap_id", hesapId), vt::Kosul{QStringLiteral("\"hesap_id\" <> ''"), {}});
}

// The devices that `cihazId` may see, from both directions of a recorded pairing, from the same
// account, and from questions asked both ways. If A asked about B and B about A, each is in the
// other's set; a question in one direction gives nothing. The empty account id is ruled out on
// both sides of the join, otherwise devices without an account would all see each other. UNION
// removes the duplicates.
QSet<QString> _eslesikler(vt::SqlBaglantisi &b, const QString &cihazId) {
  QSet<QString> l;
  b.sorgu(QStringLiteral(
              "SELECT \"cihaz_b\" FROM \"eslesmeler\" WHERE \"cihaz_a\" = ?1 "
              "UNION SELECT \"cihaz_a\" FROM \"eslesmeler\" WHERE \"cihaz_b\" = ?1 "
              "UNION SELECT k.\"cihaz_id\" FROM \"cihazlar\" k JOIN \"cihazlar\" b ON b.\"cihaz_id\" = ?1 "
              "  WHERE b.\"hesap_id\" <> '' AND k.\"hesap_id\" <> '' AND k.\"hesap_id\" = b.\"hesap_id\" "
              "  AND k.\"cihaz_id\" <> ?1 "
              "UNION SELECT s1.\"hedef\" FROM \"sorular\" s1 JOIN \"sorular\" s2 "
              "  ON s2.\"soran\" = s1.\"hedef\" AND s2.\"hedef\" = s1.\"soran\" WHERE s1.\"soran\" = ?1"),
          {cihazId}, [&](const vt::Satir &s) { l.insert(s.metin(0)); });
  return l;
}

// A question asked again within this time keeps its stored time: presence questions
// come every heartbeat, and a write transaction for each would cost the store more than
// the question itself.
constexpr qint64 kSoruTazelemeMs = 60 * 60 * 1000;

// Writes each question whatever time is stored, in one transaction for the whole list. A device's
// question about itself is skipped.
void _sorulariKaydet(vt::SqlBaglantisi &b, const QString &soran, const QStringList &hedefler, qint64 zamanMs) {
  b.islem([&] {
    for (const QString &h : hedefler)
      if (h != soran)
        b.calistir(QStringLiteral("INSERT INTO \"sorular\" (\"soran\", \"hedef\", \"zaman_ms\") VALUES (?, ?, ?) "
                                  "ON CONFLICT DO UPDATE SET \"zaman_ms\" = excluded.\"zaman_ms\""),
                   {soran, h, zamanMs});
  });
}

// Reads the stored times first and passes on only the questions that are new or due. With
// 1,000,000 stored, a question at 4,599,999 is not written and one at 4,600,000 is.
void _sorularYaz(vt::SqlBaglantisi &b, const QString &soran, const QStringList &hedefler, qint64 zamanMs) {
  QStringList yazilacak;
  for (const QString &h : hedefler) {
    if (h == soran)
      continue;
    const std::optional<vt::SqlDeger> onceki = b.tekDeger(
        QStringLiteral("SELECT \"zaman_ms\" FROM \"sorular\" WHERE \"soran\" = ? AND \"hedef\" = ?"), {soran, h});
    // Null when there is no row, and also when the value is not an integer; both lead to a write.
    const qint64 *ms = onceki ? std::get_if<qint64>(&*onceki) : nullptr;
    // The last condition covers a clock that was set back: without it a stored time in the future
    // would stay until the clock had passed it by an hour.
    if (!ms || zamanMs - *ms >= kSoruTazelemeMs || zamanMs < *ms)
      yazilacak << h;
  }
  // An empty list must not open a transaction, as avoiding that is the point of the reads above.
  if (!yazilacak.isEmpty())
    _sorulariKaydet(b, soran, yazilacak, zamanMs);
}

// The store on one connection. The jobs capture their arguments by value because they run on
// another thread, possibly after the caller's own variables have changed or gone. A job that finds
// baglanti_ empty gives its fallback value.
class SqliteSunucuDeposu final : public SunucuDeposu {
public:
  explicit SqliteSunucuDeposu(QString yol) : yol_(std::move(yol)) {
    // One thread that never expires: the connection is made and used on it alone.
    havuz_.setMaxThreadCount(1);
    havuz_.setExpiryTimeout(-1);
  }
  ~SqliteSunucuDeposu() override {
    havuz_.waitForDone();
    // The connection was made on the pool's thread; closing it here is safe once the
    // thread has finished every job.
    baglanti_.reset();
  }

  // Opens the file and brings its tables up to date, blocking the caller until that is done. It
  // can run again on an existing file: tables and indexes are created only if absent, and columns
  // are added only where they are missing.
  bool ac() {
    return bekleyerekIsle([this] {
      try {
        baglanti_ = std::make_unique<vt::SqlBaglantisi>(yol_);
        baglanti_->hamKipAyarla(true);
        baglanti_->calistir(QStringLiteral("PRAGMA journal_mode=WAL"));
        // In WAL mode this setting leaves the file consistent after a power cut, though the last
        // commits may be lost; in return a commit need not wait for the disk.
        baglanti_->calistir(QStringLiteral("PRAGMA synchronous=NORMAL"));
        baglanti_->calistir(vt::olusturmaSql<CihazlarTablosu>());
        // Has to come before kSema, whose index "cihazlar_hesap" needs the hesap_id column that an
        // older file may lack.
        sutunlariTamamla(*baglanti_);
        for (const char *sql : kSema)
          baglanti_->calistir(QString::fromUtf8(sql));
        // Has to come after kSema, which creates "sikayetler" in a new file.
        sikayetSutunlariniTamamla(*baglanti_);
        return true;
      } catch (const std::exception &e) {
        _kaydet(QStringLiteral("açılamadı: ") + QString::fromUtf8(e.what()));
        // Leaves no half-prepared connection behind for a later job to use.
        baglanti_.reset();
        return false;
      }
    });
  }

  // ---- Devices ----

  QCoro::Task<std::optional<CihazKaydi>> cihazGetir(QString cihazId) override {
    return isle<std::optional<CihazKaydi>>([cihazId](vt::SqlBaglantisi &b) { return _cihaz(b, cihazId); });
  }

  // Gives a device its first key digest and never replaces one. An unknown id gets a new row, a
  // row with an empty digest is filled, and a row that has a digest is left alone: no row changes
  // and the answer is false, even if the digest is the same.
  QCoro::Task<bool> anahtarBagla(QString cihazId, QString anahtarOzeti) override {
    return isle<bool>([cihazId, anahtarOzeti](vt::SqlBaglantisi &b) {
      const qint64 n = b.calistir(
          QStringLiteral("INSERT INTO \"cihazlar\" (\"cihaz_id\", \"anahtar_ozeti\") VALUES (?, ?) "
                         "ON CONFLICT(\"cihaz_id\") DO UPDATE SET \"anahtar_ozeti\" = excluded.\"anahtar_ozeti\" "
                         "WHERE \"cihazlar\".\"anahtar_ozeti\" = ''"),
          {cihazId, anahtarOzeti});
      return n == 1;
    });
  }

  // Unlike anahtarBagla, this overwrites a digest that is already there. It is false when the
  // device has no row.
  QCoro::Task<bool> anahtarYenile(QString cihazId, QString anahtarOzeti) override {
    return isle<bool>([cihazId, anahtarOzeti](vt::SqlBaglantisi &b) {
      return b.calistir(QStringLiteral("UPDATE \"cihazlar\" SET \"anahtar_ozeti\" = ? WHERE \"cihaz_id\" = ?"),
                        {anahtarOzeti, cihazId}) == 1;
    });
  }

  // Inserts the device or updates its row. The key digest, the account, the contract version and
  // the UDP endpoint are not assigned, even if `k` carries them: they have writers of their own,
  // and a stale record must not undo those.
  QCoro::Task<bool> bilgiYaz(CihazKaydi k) override {
    return isle<bool>([k](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.cihazId = k.cihazId;
      o.cihazAdi = k.cihazAdi;
      o.platform = k.platform;
      o.cihazDonanimId = k.cihazDonanimId;
      o.kullaniciId = k.kullaniciId;
      o.kullaniciAdi = k.kullaniciAdi;
      o.dil = k.dil;
      o.yerelIp = k.yerelIp;
      o.yerelPort = k.yerelPort;
      o.altAg = k.altAg;
      o.sonGorulmeMs = k.sonGorulmeMs;
      o.genelIp = k.genelIp;
      b.ekle(o, vt::EklemeKipi::VarsaGuncelle);
      return true;
    });
  }

  // Updates only, so an unknown device gives false and gets no row. The three values go in one
  // statement and always belong to the same report.
  QCoro::Task<bool> yerelAdresYaz(QString cihazId, QString yerelIp, std::optional<qint64> yerelPort,
                                  QString altAg) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.yerelIp = yerelIp;
      o.yerelPort = yerelPort;
      o.altAg = altAg;
      return b.guncelle(o, vt::esittir("cihaz_id", cihazId)) == 1;
    });
  }

  // The time is written as given, without a comparison with the stored one, so an earlier time
  // replaces a later one.
  QCoro::Task<bool> sonGorulmeYaz(QString cihazId, qint64 zamanMs) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.sonGorulmeMs = zamanMs;
      return b.guncelle(o, vt::esittir("cihaz_id", cihazId)) == 1;
    });
  }

  QCoro::Task<bool> cihazAdiYaz(QString cihazId, QString ad) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.cihazAdi = ad;
      return b.guncelle(o, vt::esittir("cihaz_id", cihazId)) == 1;
    });
  }

  QCoro::Task<bool> sozlesmeYaz(QString cihazId, qint64 surum) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.sozlesmeSurumu = surum;
      return b.guncelle(o, vt::esittir("cihaz_id", cihazId)) == 1;
    });
  }

  // Inserts when the device has no row yet, unlike the single-field writers around it. An empty
  // `hesapId` takes the device out of its account, since the account queries leave out empty ids.
  QCoro::Task<bool> cihazHesabiYaz(QString cihazId, QString hesapId) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.cihazId = cihazId;
      o.hesapId = hesapId;
      b.ekle(o, vt::EklemeKipi::VarsaGuncelle);
      return true;
    });
  }

  QCoro::Task<std::vector<CihazKaydi>> hesapCihazlari(QString hesapId) override {
    return isle<std::vector<CihazKaydi>>([=](vt::SqlBaglantisi &b) {
      // Empty is what devices without an account store, so the question would otherwise be about
      // all of those.
      if (hesapId.isEmpty())
        return std::vector<CihazKaydi>{};
      return b.sec<CihazlarTablosu>(_hesabinCihazlari(hesapId), QStringLiteral("rowid"));
    });
  }

  // Address and port change together, so a reader never gets the address of one report with the
  // port of another.
  QCoro::Task<bool> udpUcNoktasiYaz(QString cihazId, QString ip, qint64 port) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.udpIp = ip;
      o.udpPort = port;
      return b.guncelle(o, vt::esittir("cihaz_id", cihazId)) == 1;
    });
  }

  QCoro::Task<std::optional<QString>> kimlikHesabi(QString saglayici, QString konu) override {
    return isle<std::optional<QString>>([=](vt::SqlBaglantisi &b) -> std::optional<QString> {
      const std::optional<vt::SqlDeger> d = b.tekDeger(
          QStringLiteral("SELECT \"hesap_id\" FROM \"kimlik_baglari\" WHERE \"saglayici\" = ? AND \"konu\" = ?"),
          {saglayici, konu});
      // The value is looked at only if a row was found, and used only if it is text; otherwise the
      // identity counts as not linked.
      if (const QString *h = d ? std::get_if<QString>(&*d) : nullptr)
        return *h;
      return std::nullopt;
    });
  }

  // Links an identity to an account unless it is linked already. The insert does nothing on a
  // conflict, and reading the row back tells whose link it is: `tamam` for this account, also when
  // the call is repeated, and `alinmis` for another. An existing link is never moved.
  QCoro::Task<BagYazimi> kimlikBagla(QString saglayici, QString konu, QString hesapId) override {
    return isle<BagYazimi>(
        [=](vt::SqlBaglantisi &b) {
          return b.islem([&] {
            b.calistir(QStringLiteral("INSERT INTO \"kimlik_baglari\" (\"saglayici\", \"konu\", \"hesap_id\", "
                                      "\"zaman_ms\") VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                       {saglayici, konu, hesapId, QDateTime::currentMSecsSinceEpoch()});
            const std::optional<vt::SqlDeger> d =
                b.tekDeger(QStringLiteral("SELECT \"hesap_id\" FROM \"kimlik_baglari\" WHERE \"saglayici\" = ? "
                                          "AND \"konu\" = ?"),
                           {saglayici, konu});
            const QString *h = d ? std::get_if<QString>(&*d) : nullptr;
            return !h ? BagYazimi::hata : *h == hesapId ? BagYazimi::tamam : BagYazimi::alinmis;
          });
        },
        BagYazimi::hata);
  }

  // Asks from the account's side, where several identities of one provider may be linked; one is
  // enough.
  QCoro::Task<bool> kimlikBagliMi(QString hesapId, QString saglayici) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      const std::optional<vt::SqlDeger> d = b.tekDeger(
          QStringLiteral("SELECT count(*) FROM \"kimlik_baglari\" WHERE \"hesap_id\" = ? AND \"saglayici\" = ?"),
          {hesapId, saglayici});
      return d && std::holds_alternative<qint64>(*d) && std::get<qint64>(*d) > 0;
    });
  }

  // ---- Accounts ----

  QCoro::Task<HesapYazimi> hesapEkle(HesapKaydi h) override {
    // The check and the insert share a transaction. The check is there to name the field that is
    // taken; the table's UNIQUE rules stand behind it, and a conflict they find comes back as
    // `hata`.
    return isle<HesapYazimi>([h](vt::SqlBaglantisi &b) {
      return b.islem([&] {
        if (const HesapYazimi d = serbestMi(b, h.hesapId, h.kullaniciAdi, h.eposta, h.telefon); d != HesapYazimi::tamam)
          return d;
        b.calistir(QStringLiteral("INSERT INTO \"hesaplar\" (\"hesap_id\", \"kullanici_adi\", \"eposta\", \"telefon\", "
                                  "\"sifre_ozeti\", \"olusturma_ms\") VALUES (?, ?, ?, ?, ?, ?)"),
                   {h.hesapId, h.kullaniciAdi, h.eposta, h.telefon, h.sifreOzeti, qint64(0)});
        return HesapYazimi::tamam;
      });
    }, HesapYazimi::hata);
  }

  // Finds an account by user name, e-mail or phone. The first two are compared in lower case and
  // the phone as given, so names and e-mails have to be stored in lower case to be found.
  QCoro::Task<std::optional<HesapKaydi>> hesapBul(QString kimlik) override {
    return isle<std::optional<HesapKaydi>>([kimlik](vt::SqlBaglantisi &b) {
      std::optional<HesapKaydi> h;
      const QString kucuk = kimlik.toLower();
      // The <> '' conditions keep an empty `kimlik` from matching accounts that have no e-mail or
      // phone, and repeat the condition of the two partial indexes.
      b.sorgu(QStringLiteral("SELECT ") + kHesapSutunlari +
                  QStringLiteral(" FROM \"hesaplar\" WHERE \"kullanici_adi\" = ? OR (\"eposta\" <> '' AND \"eposta\" = ?) "
                                 "OR (\"telefon\" <> '' AND \"telefon\" = ?) LIMIT 1"),
              {kucuk, kucuk, kimlik}, [&](const vt::Satir &s) { h = _hesapOku(s); });
      return h;
    });
  }

  QCoro::Task<std::optional<HesapKaydi>> hesapGetir(QString hesapId) override {
    return isle<std::optional<HesapKaydi>>([hesapId](vt::SqlBaglantisi &b) {
      std::optional<HesapKaydi> h;
      b.sorgu(QStringLiteral("SELECT ") + kHesapSutunlari + QStringLiteral(" FROM \"hesaplar\" WHERE \"hesap_id\" = ?"),
              {hesapId}, [&](const vt::Satir &s) { h = _hesapOku(s); });
      return h;
    });
  }

  // Writes one field of an account. A user name or phone held by another account is refused with
  // its own result, while writing the account's present value again is allowed.
  QCoro::Task<HesapYazimi> hesapAlaniYaz(QString hesapId, HesapAlani alan, QString deger) override {
    return isle<HesapYazimi>([=](vt::SqlBaglantisi &b) {
      return b.islem([&] {
        // The column name is put into the SQL text below, so it comes only from these literals;
        // the value itself is bound. A field that is neither the user name nor the phone goes to
        // sifre_ozeti.
        const char *sutun = alan == HesapAlani::kullaniciAdi ? "kullanici_adi"
                            : alan == HesapAlani::telefon    ? "telefon"
                                                             : "sifre_ozeti";
        if (alan == HesapAlani::kullaniciAdi || alan == HesapAlani::telefon) {
          // The fields that are not being changed are passed empty, which serbestMi skips. An
          // empty phone is skipped as well, so it can be cleared.
          const HesapYazimi d = serbestMi(b, hesapId, alan == HesapAlani::kullaniciAdi ? deger : QString(), QString(),
                                          alan == HesapAlani::telefon ? deger : QString());
          if (d != HesapYazimi::tamam)
            return d;
        }
        const qint64 n = b.calistir(QStringLiteral("UPDATE \"hesaplar\" SET \"%1\" = ? WHERE \"hesap_id\" = ?")
                                        .arg(QLatin1String(sutun)),
                                    {deger, hesapId});
        // No row changed means that the account does not exist.
        return n == 1 ? HesapYazimi::tamam : HesapYazimi::hata;
      });
    }, HesapYazimi::hata);
  }

  // Deletes an account with its devices and what hangs on them, in one transaction, and returns
  // the ids of those devices. Complaints are not touched. A failure gives an empty list, which
  // looks the same as an account without devices.
  QCoro::Task<QStringList> hesapSil(QString hesapId) override {
    return isle<QStringList>([hesapId](vt::SqlBaglantisi &b) {
      return b.islem([&] {
        QStringList cihazlar;
        // The ids are collected first, as the loop deletes the rows they come from. The second
        // condition keeps an empty `hesapId` from selecting every device that has no account.
        b.sorgu(QStringLiteral("SELECT \"cihaz_id\" FROM \"cihazlar\" WHERE \"hesap_id\" = ? AND \"hesap_id\" <> ''"),
                {hesapId}, [&](const vt::Satir &s) { cihazlar << s.metin(0); });
        for (const QString &c : cihazlar) {
          const vt::SqlDegerler d{c};
          b.calistir(QStringLiteral("DELETE FROM \"eslesmeler\" WHERE \"cihaz_a\" = ?1 OR \"cihaz_b\" = ?1"), d);
          // Removes requests in both directions. Those addressed to the account hold its id in
          // "hedef" instead of a device's, so they need the separate DELETE after the loop.
          b.calistir(QStringLiteral("DELETE FROM \"istekler\" WHERE \"gonderen\" = ?1 OR \"hedef\" = ?1"), d);
          b.calistir(QStringLiteral("DELETE FROM \"bildirimler\" WHERE \"hedef\" = ?"), d);
          b.calistir(QStringLiteral("DELETE FROM \"sorular\" WHERE \"soran\" = ?1 OR \"hedef\" = ?1"), d);
          b.calistir(QStringLiteral("DELETE FROM \"transferler\" WHERE \"cihaz_id\" = ?"), d);
          b.calistir(QStringLiteral("DELETE FROM \"cihazlar\" WHERE \"cihaz_id\" = ?"), d);
        }
        b.calistir(QStringLiteral("DELETE FROM \"istekler\" WHERE \"hedef\" = ? AND \"hedef_hesap\" = 1"), {hesapId});
        b.calistir(QStringLiteral("DELETE FROM \"ayar_yedekleri\" WHERE \"hesap_id\" = ?"), {hesapId});
        b.calistir(QStringLiteral("DELETE FROM \"kimlik_baglari\" WHERE \"hesap_id\" = ?"), {hesapId});
        b.calistir(QStringLiteral("DELETE FROM \"hesaplar\" WHERE \"hesap_id\" = ?"), {hesapId});
        return cihazlar;
      });
    });
  }

  // Accounts whose user name starts with `onEk`, by name, each with its devices. `sinir` limits
  // the accounts, not the devices. SQLite's LIKE ignores the case of ASCII letters by default.
  QCoro::Task<std::vector<BulunanHesap>> kullaniciAra(QString onEk, int sinir) override {
    return isle<std::vector<BulunanHesap>>([=](vt::SqlBaglantisi &b) {
      std::vector<BulunanHesap> sonuc;
      b.sorgu(QStringLiteral("SELECT ") + kHesapSutunlari +
                  QStringLiteral(" FROM \"hesaplar\" WHERE \"kullanici_adi\" LIKE ? ESCAPE '\\' "
                                 "ORDER BY \"kullanici_adi\" LIMIT ?"),
              {_onEkDeseni(onEk), qint64(sinir)}, [&](const vt::Satir &s) { sonuc.push_back({_hesapOku(s), {}}); });
      // The devices are read after the first query has ended, one query per account found, so a
      // larger `sinir` also means more queries.
      for (BulunanHesap &h : sonuc)
        h.cihazlar = b.sec<CihazlarTablosu>(_hesabinCihazlari(h.hesap.hesapId), QStringLiteral("rowid"));
      return sonuc;
    });
  }

  // ---- Photos and the backup ----

  QCoro::Task<bool> fotoYaz(QString hesapId, QByteArray kucuk, std::optional<QByteArray> tam) override {
    // Both columns are always written. Without a full photo the old one becomes NULL; if it
    // stayed, fotoOku would prefer it and go on giving the previous picture.
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      return b.calistir(QStringLiteral("UPDATE \"hesaplar\" SET \"kucuk_foto\" = ?, \"tam_foto\" = ? WHERE \"hesap_id\" = ?"),
                        {kucuk, tam ? vt::SqlDeger(*tam) : vt::SqlDeger{}, hesapId}) == 1;
    });
  }

  QCoro::Task<std::optional<QByteArray>> fotoGetir(QString hesapId) override {
    return isle<std::optional<QByteArray>>([=](vt::SqlBaglantisi &b) { return fotoOku(b, hesapId); });
  }

  // For a thread that may block, such as the server's photo workers. It catches its own exceptions
  // because bekleyerekIsle has no handling for them.
  std::optional<QByteArray> fotoOkuBekleyerek(const QString &hesapId) override {
    return bekleyerekIsle([this, hesapId]() -> std::optional<QByteArray> {
      try {
        return baglanti_ ? fotoOku(*baglanti_, hesapId) : std::nullopt;
      } catch (const std::exception &e) {
        _kaydet(QString::fromUtf8(e.what()));
        return std::nullopt;
      }
    });
  }

  // The device is the key, so a new snapshot replaces the device's earlier one, also when that was
  // stored under another account.
  QCoro::Task<bool> ayarYedekYaz(QString hesapId, QString cihazId, QString veri, qint64 zamanMs) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      // REPLACE gives the row a new rowid, above every other: the tie-break of one ms.
      return b.calistir(QStringLiteral("INSERT OR REPLACE INTO \"ayar_yedekleri\" (\"cihaz_id\", \"hesap_id\", "
                                       "\"veri\", \"zaman_ms\") VALUES (?, ?, ?, ?)"),
                        {cihazId, hesapId, veri, zamanMs}) == 1;
    });
  }

  // Looks in three places and stops at the first hit: the device's own snapshot, the newest one of
  // any device of the account, and the account's own column. A new device thus starts with what
  // the account used last.
  QCoro::Task<std::optional<QString>> ayarYedekGetir(QString hesapId, QString cihazId) override {
    return isle<std::optional<QString>>([=](vt::SqlBaglantisi &b) {
      std::optional<QString> veri;
      // Shared by the three queries. A NULL does not count as a hit, so the search goes on.
      const auto al = [&](const vt::Satir &s) {
        if (!veri && !s.bos(0))
          veri = s.metin(0);
      };
      // The account is part of the condition so that a device which changed accounts does not get
      // the snapshot it stored under the former one.
      b.sorgu(QStringLiteral("SELECT \"veri\" FROM \"ayar_yedekleri\" WHERE \"cihaz_id\" = ? AND \"hesap_id\" = ?"),
              {cihazId, hesapId}, al);
      if (!veri)
        b.sorgu(QStringLiteral("SELECT \"veri\" FROM \"ayar_yedekleri\" WHERE \"hesap_id\" = ? "
                               "ORDER BY \"zaman_ms\" DESC, rowid DESC LIMIT 1"),
                {hesapId}, al);
      if (!veri)
        b.sorgu(QStringLiteral("SELECT \"ayar_yedek\" FROM \"hesaplar\" WHERE \"hesap_id\" = ?"), {hesapId}, al);
      return veri;
    });
  }

  // ---- Failures ----

  QCoro::Task<DenemeYeri> denemeAyir(DenemeAnahtarlari k, qint64 zamanMs, qint64 sonrasiMs, int hesapAdresSiniri,
                                     int adresSiniri) override {
    // Counts the attempts within the window and, if there is room, records this one at once,
    // before its outcome is known. Counting and recording in one transaction keeps attempts that
    // arrive together from all seeing the same free place. The row ids returned let denemeGeriAl
    // take the record back.
    return isle<DenemeYeri>([=](vt::SqlBaglantisi &b) {
      return b.islem([&] {
        // Clears old rows of every key, not only the three asked about, so the table does not keep
        // keys that never return. A row at exactly `sonrasiMs` is already outside the window, in
        // line with the > of the count below.
        b.calistir(QStringLiteral("DELETE FROM \"basarisizliklar\" WHERE \"zaman_ms\" <= ?"), {sonrasiMs});
        const auto say = [&](const QString &a) {
          const std::optional<vt::SqlDeger> n = b.tekDeger(
              QStringLiteral("SELECT count(*) FROM \"basarisizliklar\" WHERE \"anahtar\" = ? AND \"zaman_ms\" > ?"),
              {a, sonrasiMs});
          return n && std::holds_alternative<qint64>(*n) ? int(std::get<qint64>(*n)) : 0;
        };
        DenemeYeri y;
        y.hesapAdresSayisi = say(k.hesapAdres);
        y.adresSayisi = say(k.adres);
        y.hesapSayisi = say(k.hesap);
        // The counts do not include this attempt: with a limit of 5, four stored rows still allow
        // it and five do not. The account's total is reported for the caller but does not decide
        // here.
        y.izin = y.hesapAdresSayisi < hesapAdresSiniri && y.adresSayisi < adresSiniri;
        if (y.izin)
          for (const QString &a : {k.hesapAdres, k.adres, k.hesap}) {
            b.calistir(QStringLiteral("INSERT INTO \"basarisizliklar\" (\"anahtar\", \"zaman_ms\") VALUES (?, ?)"),
                       {a, zamanMs});
            // Has to be read before the next INSERT, which replaces the connection's last row id.
            // No other job can come between, as this thread runs one at a time.
            y.satirlar << b.sonEklenenRowid();
          }
        return y;
      });
    });
  }

  // Removes the rows recorded by denemeAyir. A row that has already been cleared is no error, and
  // the answer is still true.
  QCoro::Task<bool> denemeGeriAl(QList<qint64> satirlar) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      b.islem([&] {
        for (const qint64 r : satirlar)
          b.calistir(QStringLiteral("DELETE FROM \"basarisizliklar\" WHERE rowid = ?"), {r});
      });
      return true;
    });
  }

  // ---- Requests and pairings ----

  QCoro::Task<std::optional<std::pair<IstekKaydi, bool>>> istekEkle(IstekKaydi i) override {
    return isle<std::optional<std::pair<IstekKaydi, bool>>>(
        [i](vt::SqlBaglantisi &b) -> std::optional<std::pair<IstekKaydi, bool>> {
          // One request per sender and target. If there is one already, it comes back unchanged
          // with false, with its own eslesme_id rather than the new one; a request that was stored
          // comes back with true.
          return b.islem([&]() -> std::optional<std::pair<IstekKaydi, bool>> {
            std::optional<IstekKaydi> eski;
            b.sorgu(QStringLiteral("SELECT ") + kIstekSutunlari +
                        QStringLiteral(" FROM \"istekler\" WHERE \"gonderen\" = ? AND \"hedef\" = ?"),
                    {i.gonderen, i.hedef}, [&](const vt::Satir &s) { eski = _istekOku(s); });
            if (eski)
              return std::pair{*eski, false};
            b.calistir(QStringLiteral("INSERT INTO \"istekler\" (") + kIstekSutunlari +
                           QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {i.eslesmeId, i.gonderen, i.hedef, qint64(i.hedefHesap), i.kategori, i.cihazAdi, i.sifreOzet,
                        qint64(i.hesapKurtarma), i.zamanMs});
            return std::pair{i, true};
          });
        });
  }

  QCoro::Task<std::optional<IstekKaydi>> istekGetir(QString eslesmeId) override {
    return isle<std::optional<IstekKaydi>>([=](vt::SqlBaglantisi &b) {
      std::optional<IstekKaydi> i;
      b.sorgu(QStringLiteral("SELECT ") + kIstekSutunlari + QStringLiteral(" FROM \"istekler\" WHERE \"eslesme_id\" = ?"),
              {eslesmeId}, [&](const vt::Satir &s) { i = _istekOku(s); });
      return i;
    });
  }

  // True only for the call that removed the row, so of two answers to the same request just one
  // can act on it.
  QCoro::Task<bool> istekSil(QString eslesmeId) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      return b.calistir(QStringLiteral("DELETE FROM \"istekler\" WHERE \"eslesme_id\" = ?"), {eslesmeId}) == 1;
    });
  }

  // Withdraws a request by its two ends and returns what was removed, which the caller could no
  // longer read afterwards. Nothing comes back when there was no such request.
  QCoro::Task<std::optional<IstekKaydi>> istekGeriAl(QString gonderen, QString hedef) override {
    return isle<std::optional<IstekKaydi>>([=](vt::SqlBaglantisi &b) {
      return b.islem([&] {
        std::optional<IstekKaydi> i;
        b.sorgu(QStringLiteral("SELECT ") + kIstekSutunlari +
                    QStringLiteral(" FROM \"istekler\" WHERE \"gonderen\" = ? AND \"hedef\" = ?"),
                {gonderen, hedef}, [&](const vt::Satir &s) { i = _istekOku(s); });
        if (i)
          b.calistir(QStringLiteral("DELETE FROM \"istekler\" WHERE \"eslesme_id\" = ?"), {i->eslesmeId});
        return i;
      });
    });
  }

  QCoro::Task<std::vector<IstekKaydi>> hedefIstekleri(QString cihazId, QString hesapId) override {
    return isle<std::vector<IstekKaydi>>([=](vt::SqlBaglantisi &b) {
      std::vector<IstekKaydi> l;
      // "hedef" holds a device id or an account id, and "hedef_hesap" tells which, so that one
      // kind is not taken for the other. The account part is switched off when `hesapId` is empty.
      // The oldest come first, and rowid settles equal times.
      b.sorgu(QStringLiteral("SELECT ") + kIstekSutunlari +
                  QStringLiteral(" FROM \"istekler\" WHERE (\"hedef\" = ? AND \"hedef_hesap\" = 0) OR "
                                 "(? <> '' AND \"hedef\" = ? AND \"hedef_hesap\" = 1) ORDER BY \"zaman_ms\", \"rowid\""),
              {cihazId, hesapId, hesapId}, [&](const vt::Satir &s) { l.push_back(_istekOku(s)); });
      return l;
    });
  }

  QCoro::Task<int> gonderenIstekSayisi(QString gonderen) override {
    return isle<int>([=](vt::SqlBaglantisi &b) {
      const auto n = b.tekDeger(QStringLiteral("SELECT count(*) FROM \"istekler\" WHERE \"gonderen\" = ?"), {gonderen});
      // A failed query gives 0 too, through the fallback value of isle.
      return n && std::holds_alternative<qint64>(*n) ? int(std::get<qint64>(*n)) : 0;
    });
  }

  QCoro::Task<bool> eslesmeKaydet(EslesmeKaydi e) override {
    return isle<bool>([e](vt::SqlBaglantisi &b) {
      // One row per pair, the smaller id first.
      const bool sira = e.cihazA < e.cihazB;
      // Saving (b, a) after (a, b) hits the same row and changes only its "katman". Without the
      // fixed order the primary key would allow the pair twice.
      b.calistir(QStringLiteral("INSERT INTO \"eslesmeler\" (\"cihaz_a\", \"cihaz_b\", \"katman\") VALUES (?, ?, ?) "
                                "ON CONFLICT DO UPDATE SET \"katman\" = excluded.\"katman\""),
                 {sira ? e.cihazA : e.cihazB, sira ? e.cihazB : e.cihazA, e.katman});
      return true;
    });
  }

  // Asks for each device in turn, so a pairing between two devices of the list comes back twice:
  // for {a, b} paired with each other, the same row is found under both. Callers that count have
  // to allow for this.
  QCoro::Task<std::vector<EslesmeKaydi>> eslesmeler(QStringList cihazlar) override {
    return isle<std::vector<EslesmeKaydi>>([=](vt::SqlBaglantisi &b) {
      std::vector<EslesmeKaydi> l;
      for (const QString &c : cihazlar)
        b.sorgu(QStringLiteral("SELECT \"cihaz_a\", \"cihaz_b\", \"katman\" FROM \"eslesmeler\" "
                               "WHERE \"cihaz_a\" = ?1 OR \"cihaz_b\" = ?1"),
                {c}, [&](const vt::Satir &s) { l.push_back({s.metin(0), s.metin(1), s.tamsayi(2)}); });
      return l;
    });
  }

  QCoro::Task<QSet<QString>> eslesikCihazlar(QString cihazId) override {
    return isle<QSet<QString>>([=](vt::SqlBaglantisi &b) { return _eslesikler(b, cihazId); });
  }

  // Records that `soran` asked about the targets, then returns the records of those it may see.
  // Targets it may not see and targets without a row are both left out, so the answer does not
  // tell them apart.
  QCoro::Task<QHash<QString, CihazKaydi>> adresSorusu(QString soran, QStringList hedefler, qint64 zamanMs) override {
    return isle<QHash<QString, CihazKaydi>>([=](vt::SqlBaglantisi &b) {
      // Written before the set is computed, so this question already counts. If B asked about A
      // earlier and A now asks about B for the first time, the pair is complete and B is in this
      // answer.
      _sorularYaz(b, soran, hedefler, zamanMs);
      const QSet<QString> gorebildikleri = _eslesikler(b, soran);
      QHash<QString, CihazKaydi> l;
      // The second condition avoids reading a target again when the list names it twice.
      for (const QString &h : hedefler)
        if (gorebildikleri.contains(h) && !l.contains(h))
          if (std::optional<CihazKaydi> c = _cihaz(b, h))
            l.insert(h, std::move(*c));
      return l;
    });
  }

  // Stores the new time for each target, without the hour's pause that adresSorusu keeps.
  QCoro::Task<bool> sorulariYaz(QString soran, QStringList hedefler, qint64 zamanMs) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      _sorulariKaydet(b, soran, hedefler, zamanMs);
      return true;
    });
  }

  // Returns the questions about a device whatever their age; a caller that cares about age has the
  // stored time.
  QCoro::Task<std::vector<SoruKaydi>> hedefSorulari(QString hedef) override {
    return isle<std::vector<SoruKaydi>>([=](vt::SqlBaglantisi &b) {
      std::vector<SoruKaydi> l;
      b.sorgu(QStringLiteral("SELECT \"soran\", \"hedef\", \"zaman_ms\" FROM \"sorular\" WHERE \"hedef\" = ?"), {hedef},
              [&](const vt::Satir &s) {
                l.push_back({s.metin(0), s.metin(1), s.tamsayi(2)});
              });
      return l;
    });
  }

  // ---- Notices ----

  QCoro::Task<bool> bildirimEkle(QString hedef, QString cerceve, qint64 zamanMs, int sinir) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      // Insert and trim belong together, so the queue of a target does not stay above `sinir`.
      b.islem([&] {
        b.calistir(QStringLiteral("INSERT INTO \"bildirimler\" (\"hedef\", \"cerceve\", \"zaman_ms\") VALUES (?, ?, ?)"),
                   {hedef, cerceve, zamanMs});
        // Keeps the newest by id, not by time, so a changed clock does not matter. With a limit of
        // 3 and ids 4, 5, 6 stored, adding 7 removes 4. A limit of 0 would remove the new notice
        // too.
        b.calistir(QStringLiteral("DELETE FROM \"bildirimler\" WHERE \"hedef\" = ?1 AND \"id\" NOT IN "
                                  "(SELECT \"id\" FROM \"bildirimler\" WHERE \"hedef\" = ?1 ORDER BY \"id\" DESC LIMIT ?2)"),
                   {hedef, qint64(sinir)});
      });
      return true;
    });
  }

  // Hands over the waiting notices, oldest first, and deletes them in the same transaction, so a
  // second call does not return them again. From here on the caller holds the only copy.
  QCoro::Task<QStringList> bildirimleriAl(QString hedef) override {
    return isle<QStringList>([=](vt::SqlBaglantisi &b) {
      return b.islem([&] {
        QStringList l;
        b.sorgu(QStringLiteral("SELECT \"cerceve\" FROM \"bildirimler\" WHERE \"hedef\" = ? ORDER BY \"id\""), {hedef},
                [&](const vt::Satir &s) { l << s.metin(0); });
        // Spares the usual case, with nothing waiting, a write.
        if (!l.isEmpty())
          b.calistir(QStringLiteral("DELETE FROM \"bildirimler\" WHERE \"hedef\" = ?"), {hedef});
        return l;
      });
    });
  }

  QCoro::Task<SikayetSonucu> sikayetEkle(SikayetKaydi k) override {
    return isle<SikayetSonucu>(
        [k](vt::SqlBaglantisi &b) {
          return b.islem([&] {
            // A complaint exactly 24 hours old no longer counts, as the queries ask for times
            // strictly after this one.
            const qint64 once = k.zamanMs - kSikayetPenceresiMs;
            const auto sayi = [&](const QString &sql, const vt::SqlDegerler &d) {
              const std::optional<vt::SqlDeger> v = b.tekDeger(sql, d);
              return v && std::holds_alternative<qint64>(*v) ? std::get<qint64>(*v) : 0;
            };
            // Asked before the daily limit, so repeating a complaint gives `tekrar` even when the
            // account has reached its 20. A refused complaint is not stored and does not lengthen
            // the window.
            if (sayi(QStringLiteral("SELECT count(*) FROM \"sikayetler\" WHERE \"gonderen_hesap\" = ? AND "
                                    "\"hedef_cihaz\" = ? AND \"zaman_ms\" > ?"),
                     {k.gonderenHesap, k.hedefCihaz, once}) > 0)
              return SikayetSonucu::tekrar;
            if (sayi(QStringLiteral("SELECT count(*) FROM \"sikayetler\" WHERE \"gonderen_hesap\" = ? AND "
                                    "\"zaman_ms\" > ?"),
                     {k.gonderenHesap, once}) >= kGundeSikayet)
              return SikayetSonucu::sinir;
            b.calistir(QStringLiteral("INSERT INTO \"sikayetler\" (\"gonderen\", \"gonderen_hesap\", "
                                      "\"gonderen_kullanici\", \"hedef_cihaz\", \"hedef_kullanici\", \"hedef_hesap\", "
                                      "\"sebep\", \"ogeler\", \"zaman_ms\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {k.gonderen, k.gonderenHesap, k.gonderenKullanici, k.hedefCihaz, k.hedefKullanici, k.hedefHesap,
                        k.sebep, k.ogeler, k.zamanMs});
            return SikayetSonucu::eklendi;
          });
        },
        SikayetSonucu::hata);
  }

  QCoro::Task<bool> transferEkle(QString cihazId, bool gonderilen, qint64 bayt, qint64 ogeSayisi) override {
    return isle<bool>([=](vt::SqlBaglantisi &b) {
      // Adds to the device's totals, or starts them. Sending 100 bytes and then receiving 50
      // leaves 100 in "gonderilen" and 50 in "alinan". On the right side of the SET, the column
      // names mean the values already stored.
      b.calistir(QStringLiteral("INSERT INTO \"transferler\" (\"cihaz_id\", \"gonderilen\", \"alinan\", \"oge_sayisi\") "
                                "VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO UPDATE SET "
                                "\"gonderilen\" = \"gonderilen\" + ?2, \"alinan\" = \"alinan\" + ?3, "
                                "\"oge_sayisi\" = \"oge_sayisi\" + ?4"),
                 {cihazId, gonderilen ? bayt : qint64(0), gonderilen ? qint64(0) : bayt, ogeSayisi});
      return true;
    });
  }

  // Reads several tables for a caller that waits. It is one job, so no other job of this store can
  // write between the queries and the tables fit together. For notices only the targets are
  // listed, not the contents.
  std::optional<DepoDokumu> dokumOkuBekleyerek() override {
    return bekleyerekIsle([this]() -> std::optional<DepoDokumu> {
      if (!baglanti_)
        return std::nullopt;
      try {
        vt::SqlBaglantisi &b = *baglanti_;
        DepoDokumu d;
        d.cihazlar = b.sec<CihazlarTablosu>();
        b.sorgu(QStringLiteral("SELECT \"cihaz_a\", \"cihaz_b\", \"katman\" FROM \"eslesmeler\""), {},
                [&](const vt::Satir &s) { d.eslesmeler.push_back({s.metin(0), s.metin(1), s.tamsayi(2)}); });
        b.sorgu(QStringLiteral("SELECT \"soran\", \"hedef\", \"zaman_ms\" FROM \"sorular\""), {},
                [&](const vt::Satir &s) { d.sorular.push_back({s.metin(0), s.metin(1), s.tamsayi(2)}); });
        b.sorgu(QStringLiteral("SELECT ") + kIstekSutunlari + QStringLiteral(" FROM \"istekler\""), {},
                [&](const vt::Satir &s) { d.istekler.push_back(_istekOku(s)); });
        b.sorgu(QStringLiteral("SELECT DISTINCT \"hedef\" FROM \"bildirimler\""), {},
                [&](const vt::Satir &s) { d.bildirimHedefleri << s.metin(0); });
        return d;
      } catch (const std::exception &e) {
        _kaydet(QStringLiteral("okunamadı: ") + QString::fromUtf8(e.what()));
        // What was read so far is dropped: a partial dump could pass for a complete one.
        return std::nullopt;
      }
    });
  }

private:
  // The full photo if there is one, else the small one. An unknown account and an account without
  // a photo both give nothing.
  static std::optional<QByteArray> fotoOku(vt::SqlBaglantisi &b, const QString &hesapId) {
    std::optional<QByteArray> foto;
    b.sorgu(QStringLiteral("SELECT coalesce(\"tam_foto\", \"kucuk_foto\") FROM \"hesaplar\" WHERE \"hesap_id\" = ?"),
            {hesapId}, [&](const vt::Satir &s) {
              if (!s.bos(0))
                foto = s.blob(0);
            });
    return foto;
  }

  // Whether the user name, e-mail and phone given (the empty ones are not asked) are held
  // by no account but `hesapId`.
  static HesapYazimi serbestMi(vt::SqlBaglantisi &b, const QString &hesapId, const QString &kullaniciAdi,
                               const QString &eposta, const QString &telefon) {
    // The order decides the answer when several fields are taken: the user name is reported first,
    // then the e-mail, then the phone.
    const std::pair<const char *, std::pair<QString, HesapYazimi>> alanlar[] = {
        {"kullanici_adi", {kullaniciAdi, HesapYazimi::kullaniciAdiAlinmis}},
        {"eposta", {eposta, HesapYazimi::epostaAlinmis}},
        {"telefon", {telefon, HesapYazimi::telefonAlinmis}}};
    for (const auto &[sutun, d] : alanlar) {
      if (d.first.isEmpty())
        continue;
      // Leaving out the account itself lets it keep its own values on an update. The column name
      // comes from the literals above, the value is bound.
      const auto n = b.tekDeger(QStringLiteral("SELECT count(*) FROM \"hesaplar\" WHERE \"%1\" = ? AND \"hesap_id\" <> ?")
                                    .arg(QLatin1String(sutun)),
                                {d.first, hesapId});
      if (n && std::holds_alternative<qint64>(*n) && std::get<qint64>(*n) > 0)
        return d.second;
    }
    return HesapYazimi::tamam;
  }

  // Adds the columns of "cihazlar" that a file of an older server lacks.
  static void sutunlariTamamla(vt::SqlBaglantisi &b) {
    // Compares the file with the table definition at each start, so a new column needs only its
    // entry in CihazlarTablosu. In a new file nothing is missing.
    const QStringList var = b.sutunlar(QStringLiteral("cihazlar"));
    for (const QString &s : vt::sutunAdlari<CihazlarTablosu>())
      if (!var.contains(s))
        b.calistir(QStringLiteral("ALTER TABLE \"cihazlar\" ADD COLUMN ") +
                   vt::sutunTanimi<CihazlarTablosu>(s.toUtf8().constData()));
  }

  // The complaints of an older server's file lack the reporter's account and user name
  // and the target's account (kept empty for the rows it stored).
  static void sikayetSutunlariniTamamla(vt::SqlBaglantisi &b) {
    const QStringList var = b.sutunlar(QStringLiteral("sikayetler"));
    for (const char *s : {"gonderen_hesap", "gonderen_kullanici", "hedef_hesap"})
      if (!var.contains(QString::fromLatin1(s)))
        b.calistir(QStringLiteral("ALTER TABLE \"sikayetler\" ADD COLUMN \"%1\" TEXT NOT NULL DEFAULT ''")
                       .arg(QString::fromLatin1(s)));
    // Made here and not in kSema, because in an older file gonderen_hesap exists only after the
    // loop above. It serves the counts of sikayetEkle.
    b.calistir(QStringLiteral("CREATE INDEX IF NOT EXISTS \"sikayetler_gonderen\" ON \"sikayetler\" "
                              "(\"gonderen_hesap\", \"zaman_ms\")"));
  }

  // Runs `f` on the store's thread and waits for it on the calling thread. Not through
  // QFuture::waitForFinished: that takes a job that has not started yet out of the pool
  // and runs it on the waiting thread, beside the job the store's thread is running, on
  // the same connection.
  template <typename F>
  std::invoke_result_t<F> bekleyerekIsle(F f) {
    // The job refers to `soz` and `f` on this stack, which holds because get() does not return
    // before the value is set. `f` must not throw, as the promise would then get no value. A call
    // from the store's own thread would wait for itself forever, since the pool has no second one.
    std::promise<std::invoke_result_t<F>> soz;
    std::future<std::invoke_result_t<F>> sonuc = soz.get_future();
    havuz_.start([&soz, &f] { soz.set_value(f()); });
    return sonuc.get();
  }

  // Runs `f` with the connection on the store's thread; a failure is logged and gives
  // `bos`.
  template <typename R, typename F>
  QCoro::Task<R> isle(F f, R bos = R{}) {
    // `bos` is what the caller gets without a connection or after an error: false, an empty list
    // or nothing by default. Operations with an enum result pass their `hata` value, so that a
    // failure is not taken for another outcome.
    QFuture<R> gelecek = QtConcurrent::run(&havuz_, [this, f = std::move(f), bos]() -> R {
      if (!baglanti_)
        return bos;
      try {
        return f(*baglanti_);
      } catch (const std::exception &e) {
        // A broken uniqueness rule is an ordinary result of the data given, not trouble with the
        // file, so it is not logged.
        if (!_kisitHatasi(e))
          _kaydet(QString::fromUtf8(e.what()));
        return bos;
      }
    });
    // Only the coroutine waits here; the thread that called it goes on with other work, unlike in
    // bekleyerekIsle.
    co_await gelecek;
    co_return gelecek.result();
  }

  QString yol_;
  QThreadPool havuz_;
  std::unique_ptr<vt::SqlBaglantisi> baglanti_; // touched on the pool's thread only
};

} // namespace

// Null when the file could not be opened or prepared; the reason has been logged by then. A store
// that is returned has its tables ready.
std::unique_ptr<SunucuDeposu> sqliteDeposuAc(const QString &yol) {
  auto d = std::make_unique<SqliteSunucuDeposu>(yol);
  if (!d->ac())
    return nullptr;
  return d;
}

} // namespace kavilo::sunucu
