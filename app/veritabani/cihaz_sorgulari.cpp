/*
 * Runs the queries for known devices, their sync settings and the item index exchanged with peers,
 * each as a job handed to the database object. Device and setting writes fill a companion with
 * just the columns to change, or run one raw statement. Rows of `ogeler` with an empty `cihaz_id`
 * are this device's own and are read out for peers; rows with an id mirror that peer's index. A
 * peer's batch goes through uzakIndeksFarkiUygula, which checks it first, writes it in one
 * transaction and returns the added keys that ended up live. Index stamps in `cihazlar` only rise
 * until they are reset.
 */
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/senkron_ayari_isleri.h"
#include "cekirdek/saat.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablo_isleri.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"
#include "veritabani/yol_guvenligi.h"

#include <QDebug>

#include <algorithm>
#include <unordered_set>

namespace kavilo {

namespace {

// Raw writes name the table they touch beside their SQL, and cihazlarIzle names the table it
// watches; one constant keeps both spelled alike.
const QString kCihazlar = QStringLiteral("cihazlar");
const QString kOgeler = QStringLiteral("ogeler");

// Writes whichever columns `c` has set, which may be more than one: cihazSonIpGuncelle passes an
// address and a time.
QCoro::Task<qint64> tekSutunGuncelle(Veritabani &v, QString cihazId, CihazlarCompanion c) {
  return vt::guncelle(v, std::move(c), vt::esittir("cihaz_id", cihazId));
}

// The columns of a peer's index entry that a change may write: what the peer knows of
// its own file. Where this device keeps the row (cihaz_id), its cache copy, offline
// flag, backup and source fields, and its own derivatives stay as they are.
// Above this many keys a lookup reads the peer's rows once instead of asking for the
// keys in chunks of 500.
constexpr qsizetype kTekTaramaEsigi = 2000;

// An unset column stays unset in the copy, so a partial change touches only what the peer sent.
// `uuid` and `cihazId` are left out on purpose: callers supply them for an insert and use them as
// the condition of an update. A new index column must be added here too, or it is silently
// dropped.
OgelerCompanion indeksSutunlari(const OgelerCompanion &e) {
  OgelerCompanion c;
  c.klasorYolu = e.klasorYolu;
  c.dosyaAdi = e.dosyaAdi;
  c.goreliYol = e.goreliYol;
  c.tur = e.tur;
  c.boyut = e.boyut;
  c.tarih = e.tarih;
  c.guncelleme = e.guncelleme;
  c.silindi = e.silindi;
  c.sure = e.sure;
  c.icerikImzasi = e.icerikImzasi;
  c.genislik = e.genislik;
  c.yukseklik = e.yukseklik;
  c.donus = e.donus;
  c.faststart = e.faststart;
  c.codec = e.codec;
  return c;
}

// An absent or empty path passes, since a change need not carry one. A refused path throws, and
// because the caller checks all entries before writing, one bad path stops the whole batch.
void yolDenetle(const OgelerCompanion &e) {
  if (e.goreliYol.varMi() && !e.goreliYol->isEmpty() && !guvenliGoreliYol(*e.goreliYol))
    throw vt::KayitHatasi(QStringLiteral("ogeler: güvenli olmayan göreli yol reddedildi (uuid %1)")
                              .arg(e.uuid.varMi() ? *e.uuid : QString()));
}

// Adds to `canli` those of `anahtarlar` that are live rows of `cihazId` (500 at a time).
void canliAnahtarlariEkle(vt::SqlBaglantisi &b, const QString &cihazId, const std::vector<QString> &anahtarlar,
                          QSet<QString> &canli) {
  // 1200 keys become three statements of 500, 500 and 200 keys.
  for (const auto &parca : vt::parcala(anahtarlar, 500)) {
    // The device id comes first because its placeholder precedes those of the key list.
    vt::SqlDegerler d{cihazId};
    d.insert(d.end(), parca.begin(), parca.end());
    b.sorgu(QStringLiteral("SELECT uuid FROM ogeler WHERE silindi = 0 AND cihaz_id = ? AND uuid IN (") +
                vt::yerTutucular(qsizetype(parca.size())) + u')',
            d, [&](const vt::Satir &r) { canli.insert(r.metin(0)); });
  }
}

} // namespace

// ---- Devices ----

QCoro::Task<std::optional<Cihaz>> CihazSorgulari::cihazGetir(QString cihazId) {
  return db_.calistir([cihazId](vt::SqlBaglantisi &b) -> std::optional<Cihaz> {
    auto l = b.sec<CihazlarTable>(vt::esittir("cihaz_id", cihazId), {}, 1);
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<std::optional<Cihaz>> CihazSorgulari::cihazGetirByToken(QString token) {
  return db_.calistir([token](vt::SqlBaglantisi &b) -> std::optional<Cihaz> {
    // Without this an empty token would match any device whose stored token is empty.
    if (token.isEmpty())
      return std::nullopt;
    // Two rows are enough to tell a unique match from an ambiguous one; the rest need not be read.
    auto l = b.sec<CihazlarTable>(vt::esittir("guven_token", token), {}, 2);
    // A token shared by several devices identifies none of them, so the caller gets nothing rather
    // than whichever row came first.
    if (l.size() > 1) {
      qWarning().noquote() << "Veritabani: güven belirteci birden çok cihazda kayıtlı, hiçbiri döndürülmedi";
      return std::nullopt;
    }
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<std::vector<Cihaz>> CihazSorgulari::tumCihazlar() {
  return db_.calistir([](vt::SqlBaglantisi &b) { return b.sec<CihazlarTable>(); });
}

QCoro::Task<std::vector<Cihaz>> CihazSorgulari::cihazlarEklemeSirasiyla() {
  // SQLite normally gives a new row a rowid above the largest one present, so this sort yields
  // insertion order; tumCihazlar asks for no order at all.
  return db_.calistir([](vt::SqlBaglantisi &b) { return b.sec<CihazlarTable>({}, QStringLiteral("rowid")); });
}

SonDegerAkisi<std::vector<Cihaz>> CihazSorgulari::cihazlarIzle() {
  return db_.izle<std::vector<Cihaz>>({kCihazlar}, [](vt::SqlBaglantisi &b) { return b.sec<CihazlarTable>(); });
}

QCoro::Task<qint64> CihazSorgulari::cihazKaydet(CihazlarCompanion kayit) {
  return db_.calistir([kayit](vt::SqlBaglantisi &b) { return b.ekle(kayit, vt::EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<qint64> CihazSorgulari::cihazAdGuncelle(QString cihazId, QString ad) {
  CihazlarCompanion c;
  c.ad = ad;
  return tekSutunGuncelle(db_, cihazId, c);
}

// An absent argument leaves its column as it is, while an empty string is a value and gets
// written.
QCoro::Task<qint64> CihazSorgulari::cihazKullaniciBilgiGuncelle(QString cihazId, std::optional<QString> kullaniciAdi,
                                                                std::optional<QString> kullaniciId) {
  CihazlarCompanion c;
  if (kullaniciAdi)
    c.kullaniciAdi = *kullaniciAdi;
  if (kullaniciId)
    c.kullaniciId = *kullaniciId;
  const bool bos = !kullaniciAdi && !kullaniciId;
  return db_.calistir([c, cihazId, bos](vt::SqlBaglantisi &b) -> qint64 {
    // With neither argument given the UPDATE would have no column to set, so it is skipped and
    // zero rows are reported.
    if (bos)
      return 0;
    return b.guncelle(c, vt::esittir("cihaz_id", cihazId));
  });
}

QCoro::Task<qint64> CihazSorgulari::cihazProfilFotoGuncelle(QString cihazId, QString yol) {
  CihazlarCompanion c;
  c.profilFotoYolu = yol;
  return tekSutunGuncelle(db_, cihazId, c);
}

QCoro::Task<qint64> CihazSorgulari::cihazEslesmeKoptuAyarla(QString cihazId, bool koptu) {
  CihazlarCompanion c;
  c.eslesmeKoptu = koptu;
  return tekSutunGuncelle(db_, cihazId, c);
}

// The address and the moment it was seen go into the same UPDATE, so they cannot disagree;
// cihazUdpUcNoktasiGuncelle leaves that time untouched.
QCoro::Task<qint64> CihazSorgulari::cihazSonIpGuncelle(QString cihazId, QString ip) {
  CihazlarCompanion c;
  c.sonIp = ip;
  c.sonGorulme = std::optional<QDateTime>(saat().simdi());
  return tekSutunGuncelle(db_, cihazId, c);
}

QCoro::Task<qint64> CihazSorgulari::cihazUdpUcNoktasiGuncelle(QString cihazId, QString ip, qint64 port) {
  CihazlarCompanion c;
  c.sonUdpIp = ip;
  c.sonUdpPort = port;
  return tekSutunGuncelle(db_, cihazId, c);
}

QCoro::Task<qint64> CihazSorgulari::cihazKatmanGuncelle(QString cihazId, qint64 katman) {
  CihazlarCompanion c;
  c.katman = katman;
  return tekSutunGuncelle(db_, cihazId, c);
}

QCoro::Task<qint64> CihazSorgulari::cihazYedekAlanlariYaz(QString cihazId, bool otomatikOnay, QString kategoriler) {
  CihazlarCompanion c;
  c.otomatikOnay = otomatikOnay;
  c.sonSecilenKategoriler = kategoriler;
  return tekSutunGuncelle(db_, cihazId, c);
}

QCoro::Task<qint64> CihazSorgulari::cihazIndeksDamgasiGuncelle(QString cihazId, qint64 damgaMs) {
  return db_.calistir([cihazId, damgaMs](vt::SqlBaglantisi &b) {
    // The stamp is bound twice, as the new value and as the limit, so it only moves forward. With
    // 5000 stored, 4000 or 5000 changes no row and 6000 is written; a late call with an older
    // stamp cannot undo a newer one.
    return b.calistir(
        QStringLiteral("UPDATE cihazlar SET indeks_damgasi = ? WHERE cihaz_id = ? AND indeks_damgasi < ?"),
        {damgaMs, cihazId, damgaMs}, {kCihazlar});
  });
}

QCoro::Task<qint64> CihazSorgulari::cihazIndeksDamgasiSifirla(QString cihazId) {
  return db_.calistir([cihazId](vt::SqlBaglantisi &b) {
    // Writes zero without the comparison used by cihazIndeksDamgasiGuncelle, which could never
    // lower the stamp. Afterwards any positive stamp is accepted again.
    return b.calistir(QStringLiteral("UPDATE cihazlar SET indeks_damgasi = 0 WHERE cihaz_id = ?"), {cihazId},
                      {kCihazlar});
  });
}

QCoro::Task<void> CihazSorgulari::cihazSil(QString cihazId) {
  // One transaction, so the device row and its day labels go together or not at all. The peer's
  // items and sync settings are not named here; uzakCihazVerileriniTemizle and
  // senkronAyarlariTemizle delete those.
  return db_.islem([cihazId](vt::SqlBaglantisi &b) {
    b.sil<CihazlarTable>(vt::esittir("cihaz_id", cihazId));
    // A plain prefix comparison: '%' and '_' in an id are ordinary characters here.
    const QString onEk = QStringLiteral("uzak:") + cihazId + u'/';
    // The prefix is bound twice, once for its length and once for the comparison. For the id `a_1`
    // it is `uzak:a_1/`, nine characters; the closing slash keeps the id `a` from also matching
    // folders of `ab`.
    b.calistir(QStringLiteral("DELETE FROM gun_etiketleri WHERE substr(klasor_yolu, 1, length(?)) = ?"), {onEk, onEk},
               {QStringLiteral("gun_etiketleri")});
  });
}

// Removes the peer's item rows but keeps the device itself. The returned thumbnail paths are the
// ones the deleted rows held; the files are not touched here.
QCoro::Task<QStringList> CihazSorgulari::uzakCihazVerileriniTemizle(QString cihazId) {
  return db_.islem([cihazId](vt::SqlBaglantisi &b) {
    QStringList yollar;
    // Local items carry an empty `cihaz_id`, so going on with an empty id would delete this
    // device's own index.
    if (cihazId.isEmpty())
      return yollar;
    // The paths must be collected before the delete, as the rows are their only source here.
    b.sorgu(QStringLiteral("SELECT thumbnail_yolu FROM ogeler WHERE cihaz_id = ? AND thumbnail_yolu <> ''"), {cihazId},
            [&](const vt::Satir &s) { yollar << s.metin(0); });
    b.sil<OgelerTable>(vt::esittir("cihaz_id", cihazId));
    // Reset in the same transaction as the delete, so no stamp remains that vouches for an index
    // whose rows are gone.
    b.calistir(QStringLiteral("UPDATE cihazlar SET indeks_damgasi = 0 WHERE cihaz_id = ?"), {cihazId}, {kCihazlar});
    return yollar;
  });
}

// ---- Sync settings ----

QCoro::Task<std::vector<SenkronAyari>> CihazSorgulari::senkronAyarlariGetir(SenkronAyariSecimi secim) {
  // Each field given in `secim` narrows the result. With none given the condition stays empty and
  // every setting is returned.
  vt::Kosul k;
  // The first condition replaces the empty one instead of being joined to it, since there is
  // nothing yet to join with.
  auto ekle = [&k](const vt::Kosul &y) { k = k.sql.isEmpty() ? y : vt::ve(k, y); };
  if (secim.cihazId)
    ekle(vt::esittir("cihaz_id", *secim.cihazId));
  if (secim.klasorId)
    ekle(vt::esittir("klasor_id", *secim.klasorId));
  if (secim.albumId)
    ekle(vt::esittir("album_id", *secim.albumId));
  return vt::sec<SenkronAyarlariTable>(db_, k, QStringLiteral("id"));
}

SonDegerAkisi<std::vector<SenkronAyari>> CihazSorgulari::senkronAyarlariIzle() {
  return db_.izle<std::vector<SenkronAyari>>({QStringLiteral("senkron_ayarlari")},
                                             [](vt::SqlBaglantisi &b) { return b.sec<SenkronAyarlariTable>(); });
}

namespace {

// Stores a setting and reads it back, so the caller sees the id and column defaults as stored.
// With OR REPLACE a row that conflicts on a unique key is deleted first: columns unset in `kayit`
// take their defaults rather than the old row's values.
SenkronAyari senkronAyariYaz(vt::SqlBaglantisi &b, const SenkronAyarlariCompanion &kayit) {
  vt::Ifade ifade = vt::eklemeIfadesi<SenkronAyarlariTable>(kayit);
  // Replaces the first 11 characters by position, without looking at them, so this depends on
  // eklemeIfadesi producing SQL that begins exactly with `INSERT INTO`.
  ifade.sql.replace(0, int(qstrlen("INSERT INTO")), QStringLiteral("INSERT OR REPLACE INTO"));
  b.calistir(ifade, {QStringLiteral("senkron_ayarlari")});
  // Must directly follow the insert: another insert on this connection would change the value.
  const qint64 id = b.sonEklenenRowid();
  return b.sec<SenkronAyarlariTable>(vt::esittir("id", id), {}, 1).at(0);
}

} // namespace

namespace vt {

// Works on a connection already in hand, so it can be one step of a larger job or transaction. An
// absent folder or album means no filter on it, not a search for settings without one.
std::vector<SenkronAyari> senkronAyarlariOkuIs(SqlBaglantisi &b, const QString &cihazId,
                                              std::optional<qint64> klasorId, std::optional<qint64> albumId) {
  Kosul k = esittir("cihaz_id", cihazId);
  if (klasorId)
    k = ve(k, esittir("klasor_id", *klasorId));
  if (albumId)
    k = ve(k, esittir("album_id", *albumId));
  return b.sec<SenkronAyarlariTable>(k, QStringLiteral("id"));
}

SenkronAyari senkronAyariYazIs(SqlBaglantisi &b, const SenkronAyarlariCompanion &kayit) {
  return senkronAyariYaz(b, kayit);
}

void senkronAyariSilIs(SqlBaglantisi &b, qint64 id) { b.sil<SenkronAyarlariTable>(esittir("id", id)); }

} // namespace vt

QCoro::Task<SenkronAyari> CihazSorgulari::senkronAyariKaydet(SenkronAyarlariCompanion kayit) {
  return db_.calistir([kayit](vt::SqlBaglantisi &b) { return senkronAyariYaz(b, kayit); });
}

// Delete and insert share a transaction, so a failed write leaves the old setting in place. An
// `eskiId` that no longer exists deletes nothing, and the new setting is still stored.
QCoro::Task<SenkronAyari> CihazSorgulari::senkronAyariDegistir(qint64 eskiId, SenkronAyarlariCompanion kayit) {
  return db_.islem([eskiId, kayit](vt::SqlBaglantisi &b) {
    b.sil<SenkronAyarlariTable>(vt::esittir("id", eskiId));
    return senkronAyariYaz(b, kayit);
  });
}

QCoro::Task<qint64> CihazSorgulari::senkronAyariSil(qint64 id) {
  return vt::sil<SenkronAyarlariTable>(db_, vt::esittir("id", id));
}

QCoro::Task<qint64> CihazSorgulari::senkronAyarlariTemizle(QString cihazId) {
  return vt::sil<SenkronAyarlariTable>(db_, vt::esittir("cihaz_id", cihazId));
}

// ---- Item index exchange ----

QCoro::Task<qint64> CihazSorgulari::yerelIndeksDamgasi() {
  return db_.calistir([](vt::SqlBaglantisi &b) -> qint64 {
    // Deleted rows count as well, so a deletion also raises the stamp.
    auto d = b.tekDeger(QStringLiteral("SELECT MAX(guncelleme) FROM ogeler WHERE cihaz_id = ''"));
    if (!d)
      return 0;
    // The column holds seconds and stamps are milliseconds: 1700000000 becomes 1700000000000. With
    // no local rows MAX yields NULL, and the result is 0.
    if (const auto *n = std::get_if<qint64>(&*d))
      return *n * 1000;
    return 0;
  });
}

QCoro::Task<std::vector<Oge>> CihazSorgulari::yerelOgelerDelta(qint64 sinceMs) {
  return db_.calistir([sinceMs](vt::SqlBaglantisi &b) {
    // Without a starting stamp the peer gets a full list, in which deleted rows have no use. A
    // delta keeps them, marked as deleted, because that is how the peer learns of a deletion.
    if (sinceMs < 1)
      return b.kayitlar<OgelerTable>(
          QStringLiteral(
              "SELECT * FROM ogeler WHERE cihaz_id = '' AND silindi = 0 ORDER BY tarih DESC, dosya_adi, uuid"),
          {});
    // Row times are whole seconds, so `>=` sends rows from the stamp's own second again: for 5000
    // those changed at second 5 are included. A plain `>` could miss a change made later within
    // that second.
    return b.kayitlar<OgelerTable>(
        QStringLiteral(
            "SELECT * FROM ogeler WHERE cihaz_id = '' AND guncelleme >= ? ORDER BY tarih DESC, dosya_adi, uuid"),
        {vt::tarihSaniye(QDateTime::fromMSecsSinceEpoch(sinceMs))});
  });
}

QCoro::Task<void> CihazSorgulari::yerelIndeksSatirlari(qint64 sinceMs,
                                                       std::function<void(const YerelIndeksSatiri &)> satir) {
  // Selects the same rows in the same order as yerelOgelerDelta, but passes them on one by one
  // instead of building a list. `satir` runs inside the database job, not on the caller's side.
  return db_.calistir([sinceMs, satir = std::move(satir)](vt::SqlBaglantisi &b) {
    // The position of each name is the index used to read it below, so a column added or moved
    // here must be matched there.
    static constexpr const char *kSutunlar[] = {
        "uuid", "tur",           "boyut",    "tarih",     "dosya_adi", "klasor_yolu", "goreli_yol", "thumbnail_yolu",
        "sure", "icerik_imzasi", "genislik", "yukseklik", "donus",     "faststart",   "codec",      "silindi"};
    QStringList adlar;
    for (const char *a : kSutunlar)
      adlar << vt::tirnakla(QString::fromUtf8(a));
    QString sql = QStringLiteral("SELECT ") + adlar.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM ogeler WHERE cihaz_id = '' AND ");
    vt::SqlDegerler d;
    if (sinceMs < 1) {
      sql += QStringLiteral("silindi = 0");
    } else {
      sql += QStringLiteral("guncelleme >= ?");
      d.push_back(vt::tarihSaniye(QDateTime::fromMSecsSinceEpoch(sinceMs)));
    }
    sql += QStringLiteral(" ORDER BY tarih DESC, dosya_adi, uuid");
    // One object is refilled for every row, so the callback must copy whatever it wants to keep
    // after returning.
    YerelIndeksSatiri r;
    b.sorgu(sql, d, [&](const vt::Satir &s) {
      // A NULL in any selected column is reported with its column name instead of passing as zero
      // or empty text.
      for (int i = 0; i < int(std::size(kSutunlar)); ++i)
        if (s.bos(i))
          vt::detail::bosDegerHatasi(OgelerTable::ad, kSutunlar[i]);
      r.uuid = s.utf8(0);
      r.tur = s.utf8(1);
      r.boyut = s.tamsayi(2);
      r.tarihSaniye = s.tamsayi(3);
      r.dosyaAdi = s.utf8(4);
      r.klasorYolu = s.utf8(5);
      r.goreliYol = s.utf8(6);
      r.thumbnailYolu = s.utf8(7);
      r.sure = s.tamsayi(8);
      r.icerikImzasi = s.utf8(9);
      r.genislik = s.tamsayi(10);
      r.yukseklik = s.tamsayi(11);
      r.donus = s.tamsayi(12);
      r.faststart = s.tamsayi(13);
      r.codec = s.utf8(14);
      r.silindi = s.tamsayi(15) == 1;
      satir(r);
    });
  });
}

QCoro::Task<QSet<QString>> CihazSorgulari::uzakCanliAnahtarlar(QString cihazId, QStringList uuidler) {
  return db_.calistir([cihazId, uuidler = std::move(uuidler)](vt::SqlBaglantisi &b) {
    QSet<QString> canli;
    // Exactly 2000 keys still go out as four chunks; 2001 switch to the single scan.
    if (uuidler.size() > kTekTaramaEsigi) {
      // Many keys: one pass over the peer's live rows costs less than the chunks.
      const QSet<QString> istenen(uuidler.begin(), uuidler.end());
      b.sorgu(QStringLiteral("SELECT uuid FROM ogeler WHERE silindi = 0 AND cihaz_id = ?"), {cihazId},
              [&](const vt::Satir &r) {
                QString u = r.metin(0);
                if (istenen.contains(u))
                  canli.insert(std::move(u));
              });
      return canli;
    }
    canliAnahtarlariEkle(b, cihazId, std::vector<QString>(uuidler.begin(), uuidler.end()), canli);
    return canli;
  });
}

QCoro::Task<QSet<QString>> CihazSorgulari::uzakIndeksFarkiUygula(QString cihazId,
                                                                 std::vector<OgelerCompanion> eklenenler,
                                                                 std::vector<OgelerCompanion> degisenler,
                                                                 QStringList silinenler) {
  // Taken once, at the call, so every row deleted by this batch carries the same time. It is this
  // device's clock, whereas added and changed rows bring the peer's own `guncelleme`.
  const qint64 silmeZamani = vt::tarihSaniye(saat().simdi());
  auto is = [cihazId, silmeZamani, eklenenler = std::move(eklenenler), degisenler = std::move(degisenler),
             silinenler](vt::SqlBaglantisi &b) mutable {
    QSet<QString> canli;
    // An empty batch returns before the id is examined, so it is no error even without an id.
    if (eklenenler.empty() && degisenler.empty() && silinenler.isEmpty())
      return canli;
    // An empty id marks local rows, so applying the batch under it would write a peer's data into
    // this device's own index.
    if (cihazId.isEmpty())
      throw vt::VeritabaniHatasi(QStringLiteral("ogeler: uzak indeks cihaz kimliği olmadan uygulanamaz"));
    // Everything is checked before the first statement: a refused batch writes nothing.
    // Added rows take only the index columns too: the cache path, offline flag, backup
    // and source marks are this device's own and never come from a peer.
    for (auto &e : eklenenler) {
      yolDenetle(e);
      OgelerCompanion c = indeksSutunlari(e);
      c.uuid = e.uuid;
      // The owner comes from the parameter, so whatever `cihazId` an entry itself carried is
      // ignored.
      c.cihazId = cihazId;
      vt::dogrula<OgelerTable>(c, true);
      e = std::move(c);
    }
    // The key is kept beside the columns because indeksSutunlari drops it, and the update needs it
    // as its condition.
    std::vector<std::pair<QString, OgelerCompanion>> degisimler;
    degisimler.reserve(degisenler.size());
    for (const auto &e : degisenler) {
      if (!e.uuid.varMi())
        throw vt::KayitHatasi(QStringLiteral("ogeler: değişen girişte uuid yok"));
      yolDenetle(e);
      degisimler.emplace_back(*e.uuid, indeksSutunlari(e));
    }

    // Deleted rows of this peer under an added key come back instead of being inserted.
    std::vector<QString> anahtarlar;
    anahtarlar.reserve(eklenenler.size());
    for (const auto &e : eklenenler)
      anahtarlar.push_back(*e.uuid);
    std::unordered_set<QString> geriGelecek;
    // This set may also hold deleted keys outside the batch. That does no harm, as it is only
    // asked about keys being added.
    if (anahtarlar.size() > std::size_t(kTekTaramaEsigi)) {
      // A large batch: the peer's deleted rows, read once, instead of the keys in chunks.
      b.sorgu(QStringLiteral("SELECT uuid FROM ogeler WHERE silindi = 1 AND cihaz_id = ?"), {cihazId},
              [&](const vt::Satir &s) { geriGelecek.insert(s.metin(0)); });
      // Leaves the chunked loop below with nothing to do.
      anahtarlar.clear();
    }
    for (const auto &parca : vt::parcala(anahtarlar, 500)) {
      vt::SqlDegerler d{cihazId};
      d.insert(d.end(), parca.begin(), parca.end());
      b.sorgu(QStringLiteral("SELECT uuid FROM ogeler WHERE silindi = 1 AND cihaz_id = ? AND uuid IN (") +
                  vt::yerTutucular(qsizetype(parca.size())) + u')',
              d, [&](const vt::Satir &s) { geriGelecek.insert(s.metin(0)); });
    }

    const vt::Kosul buCihaz = vt::esittir("cihaz_id", cihazId);
    canli.reserve(qsizetype(eklenenler.size()));
    // Additions, changes and deletions run in that order within one transaction, so a failure
    // midway undoes them all.
    b.islem([&] {
      // The rows of a batch mostly give the same columns: one statement is prepared for
      // them and run row after row with the row's values bound in place.
      std::unique_ptr<vt::TekrarliIfade> ekleme;
      std::uint64_t eklemeSutunlari = 0;
      // Keys an insert left alone: another row holds them (another device's, as a
      // rule); which of them are this peer's live rows is read after the loop.
      std::vector<QString> yoksayilan;
      for (const auto &e : eklenenler) {
        if (!geriGelecek.count(*e.uuid)) {
          const std::uint64_t sutunlar = vt::varOlanSutunlar<OgelerTable>(e);
          // Only the latest statement is kept, so rows with column sets A, A, B, A prepare three
          // times: at the first, third and fourth row.
          if (!ekleme || sutunlar != eklemeSutunlari) {
            ekleme = std::make_unique<vt::TekrarliIfade>(
                b, vt::eklemeIfadesi<OgelerTable>(e, vt::EklemeKipi::YoksaEkle).sql, kOgeler);
            eklemeSutunlari = sutunlar;
          }
          ekleme->ortakBagla(e);
          // Zero means the insert was skipped because of an existing row. That row may still be a
          // live one of this peer, so the key is set aside rather than counted as not live.
          if (ekleme->calistir() > 0)
            canli.insert(*e.uuid);
          else
            yoksayilan.push_back(*e.uuid);
          continue;
        }
        // Reviving updates the old row, so fields outside the index columns keep their values,
        // except `thumbHataBoyut`, which is set again here. The key is unset because it belongs in
        // the condition, and the deleted mark is cleared whatever the entry says.
        OgelerCompanion c = e;
        c.uuid = vt::Deger<QString>();
        c.silindi = false;
        c.thumbHataBoyut = qint64(-1);
        if (b.guncelle(c, vt::ve(vt::esittir("uuid", *e.uuid), buCihaz)) > 0)
          canli.insert(*e.uuid);
        else
          yoksayilan.push_back(*e.uuid);
      }
      ekleme.reset();
      for (const auto &[uuid, c] : degisimler) {
        // An entry with nothing but a key would give an UPDATE with no columns.
        if (vt::sutunHaritasi<OgelerTable>(c).empty())
          continue;
        // Limited to this peer's rows, so a uuid held by another device is not altered. An unknown
        // uuid changes nothing and is not inserted.
        b.guncelle(c, vt::ve(vt::esittir("uuid", uuid), buCihaz));
        // A changed entry that sets the deleted mark of an added key: read it again.
        if (c.silindi.varMi() && canli.remove(uuid))
          yoksayilan.push_back(uuid);
      }
      // Deletions come last, so a key both added and deleted in one batch ends up deleted. The row
      // stays with its mark set, which is what lets a later addition revive it.
      std::vector<QString> silinecek(silinenler.begin(), silinenler.end());
      for (const auto &parca : vt::parcala(silinecek, 500)) {
        // Bound in placeholder order: time, device, then keys, at most 502 values per statement.
        vt::SqlDegerler d{silmeZamani, cihazId};
        d.insert(d.end(), parca.begin(), parca.end());
        b.calistir(QStringLiteral("UPDATE ogeler SET guncelleme = ?, silindi = 1 WHERE cihaz_id = ? AND uuid IN (") +
                       vt::yerTutucular(qsizetype(parca.size())) + u')',
                   d, {kOgeler});
      }
      // A key deleted in the same batch is not live (the deletion reached it: it is a
      // row of this peer).
      for (const QString &u : silinenler)
        canli.remove(u);
      // Read after all writes but still inside the transaction, so the answer reflects the
      // finished batch. Keys held by another device or now marked deleted are filtered out by the
      // query.
      canliAnahtarlariEkle(b, cihazId, yoksayilan, canli);
    });
    return canli;
  };
  return db_.calistir(std::move(is));
}

} // namespace kavilo
