/*
 * Stores and reads conversation records, groups and group members in SQLite, as one-off coroutine
 * tasks and as live watches. Each query hands a lambda to the database object, which calls it with
 * the connection. Record watches keep state between runs: a change list names the touched rowids,
 * only those rows are read again and merged into the held list, and a function then turns the
 * state into the value delivered. The conversation summary follows the same pattern with a state
 * of its own. Writes sent as raw queries with RETURNING report the changed table themselves
 * afterwards, since the watches depend on such reports.
 */
#include "veritabani/iletisim_sorgulari.h"
#include "cekirdek/saat.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace kavilo {

using namespace vt;

namespace {

// `"sutun" IN (…)` for one run of keys.
Kosul icinde(const char *sutun, const std::vector<QString> &parca) {
  // One placeholder per key, and the loop below adds the values in the same order, so the two stay
  // in step when conditions are joined.
  Kosul k{tirnakla(QString::fromUtf8(sutun)) + QStringLiteral(" IN (") + yerTutucular(qsizetype(parca.size())) + u')',
          {}};
  for (const auto &p : parca)
    k.degerler.push_back(p);
  return k;
}

std::vector<QString> vektor(const QStringList &l) { return {l.begin(), l.end()}; }

// The local date of a stored second, remembered by the worker thread that reads it: a
// conversation's watch reads the same thousands of times again after every write, and
// each new local date costs a time-zone look-up (with TZ unset glibc's mktime looks at
// /etc/localtime again each time). Bounded; the same value as saniyeTarih.
const QDateTime &_yerelTarih(qint64 sn) {
  // One map per thread, so no lock is needed.
  thread_local std::unordered_map<qint64, QDateTime> bellek;
  // Emptied before the look-up, so the entry returned below is alive. A reference from an earlier
  // call dies here, which is why callers copy the date at once.
  if (bellek.size() > 200'000)
    bellek.clear();
  auto it = bellek.find(sn);
  if (it == bellek.end())
    it = bellek.emplace(sn, saniyeTarih(sn)).first;
  return it->second;
}

// The key of a record's place in time order: its stored second and its rowid.
using ZamanAnahtari = std::pair<qint64, qint64>;

// Whether `x` comes before `y`: by time, equal times in row order.
bool _once(const ZamanAnahtari &x, const ZamanAnahtari &y, bool azalan) {
  // `azalan` turns round the seconds only. With (100, 7) and (100, 9) row 7 comes first in both
  // directions; the merge in _kayitlariOku relies on this same order.
  if (x.first != y.first)
    return azalan ? x.first > y.first : x.first < y.first;
  return x.second < y.second;
}

// Two parallel lists: entry i of one belongs to entry i of the other, so they must grow and be
// sorted together.
struct ZamanliKayitlar {
  std::vector<IletisimKaydi> kayitlar;
  std::vector<ZamanAnahtari> anahtarlar; // of each record, in the same order
};

// The records in time order: every column read as the table's reader reads it, the two
// dates through _yerelTarih (selected apart; the reader gets a constant in their place).
ZamanliKayitlar _zamanliOku(SqlBaglantisi &b, const Kosul &k, bool azalan) {
  // Built once, on the first call, as the column list is the same for each query.
  static const QString kSecim = [] {
    QStringList l;
    vt::detail::herSutun<IletisimKayitlariTable>([&](const auto &c) {
      const QString ad = QString::fromUtf8(c.ad);
      // These two would cost the reader a date conversion per row. It gets 0 instead, and the raw
      // seconds follow at the end of the row as `_zs` and `_gs`.
      const bool tarih = ad == u"zaman" || ad == u"guncelleme";
      l << (tarih ? QStringLiteral("0") : tirnakla(ad)) + QStringLiteral(" AS ") + tirnakla(QStringLiteral("k.") + ad);
    });
    return QStringLiteral("SELECT ") + l.join(QStringLiteral(", ")) +
           QStringLiteral(", \"zaman\" AS \"_zs\", \"guncelleme\" AS \"_gs\", rowid AS \"_r\" FROM "
                          "\"iletisim_kayitlari\"");
  }();
  QString sql = kSecim;
  if (!k.sql.isEmpty())
    sql += QStringLiteral(" WHERE ") + k.sql;
  // Read as stored and put in time order here: SQLite would sort whole rows, previews and
  // all.
  std::vector<IletisimKaydi> okunan;
  // Each key with the index of its record in `okunan`, so the sort moves small pairs and not whole
  // records.
  std::vector<std::pair<ZamanAnahtari, std::size_t>> sira;
  std::optional<KayitOkuyucu<IletisimKayitlariTable>> okuyucu;
  int zs = -1, gs = -1, rs = -1;
  b.sorgu(sql, k.degerler, [&](const Satir &r) {
    // The column positions are looked up once, on the first row. With no rows the reader stays
    // empty and nothing uses it.
    if (!okuyucu) {
      okuyucu.emplace(r, QStringLiteral("k"));
      zs = r.indeks("_zs");
      gs = r.indeks("_gs");
      rs = r.indeks("_r");
    }
    IletisimKaydi &kayit = okunan.emplace_back();
    okuyucu->oku(r, kayit);
    const qint64 sn = r.tamsayi(zs);
    kayit.zaman = _yerelTarih(sn);
    kayit.guncelleme = _yerelTarih(r.tamsayi(gs));
    // The size before the push is the index of the record just added, as both lists grow by one
    // per row.
    sira.push_back({{sn, r.tamsayi(rs)}, sira.size()});
  });
  // Rowids differ, so no two keys are equal and an unstable sort still gives one fixed order.
  std::sort(sira.begin(), sira.end(),
            [azalan](const auto &x, const auto &y) { return _once(x.first, y.first, azalan); });
  ZamanliKayitlar z;
  z.kayitlar.reserve(okunan.size());
  z.anahtarlar.reserve(okunan.size());
  // Each index occurs once, so every record can be moved out of `okunan` instead of copied.
  for (const auto &[anahtar, i] : sira) {
    z.kayitlar.push_back(std::move(okunan[i]));
    z.anahtarlar.push_back(anahtar);
  }
  return z;
}

// What a records watch keeps on the worker between runs.
struct KayitIzlemeDurumu {
  // Handed out to receivers as it is, hence const: a change builds a new list and leaves the old
  // one to whoever still holds it.
  std::shared_ptr<const std::vector<IletisimKaydi>> kayitlar;
  std::vector<ZamanAnahtari> anahtarlar;
  // Gives the old place of a row that has since been deleted or given another time, when the table
  // can no longer tell it.
  std::unordered_map<qint64, qint64> saniyeler; // rowid → stored second, of the records held
  // Raised by each run of _kayitlariOku, also when the records stayed the same.
  quint64 surum = 0;
  // The ids changed by the last run. No value means that everything was read again; an empty list
  // means that no held record changed.
  std::optional<QStringList> degisenler;
};

// More changed rows than this and the watch reads everything again.
constexpr qsizetype kArtimSiniri = 500;

// The records' rows `degisim` names (none when it names none of them); `tam` when every
// record must be read again: no change list, an unknown change or too many rows.
const SatirDegisimi *kayitDegisimi(const SatirDegisimleri *degisim, bool &tam) {
  tam = degisim == nullptr;
  if (tam)
    return nullptr;
  // A change entered under a null table name with `hepsi` set could concern any table, so it
  // forces a full read as well.
  const auto bilinmeyen = degisim->constFind(QString());
  const auto it = degisim->constFind(QString::fromUtf8(IletisimKayitlariTable::ad));
  // Exactly 500 rowids are still handled one by one; 501 cause a full read.
  tam = (bilinmeyen != degisim->cend() && bilinmeyen->hepsi) ||
        (it != degisim->cend() && (it->hepsi || it->rowidler.size() > kArtimSiniri));
  // Points into `degisim` and lives no longer than it. It may be set even when `tam` is true, so
  // callers look at `tam` first.
  return it != degisim->cend() ? &*it : nullptr;
}

// Brings `d` up to date with the rows `degisim` names (everything when it is null or does
// not know them): the changed rows matching `k` are read and put in place of the ones held.
void _kayitlariOku(SqlBaglantisi &b, const Kosul &k, bool azalan, KayitIzlemeDurumu &d,
                   const SatirDegisimleri *degisim) {
  bool tam = false;
  const SatirDegisimi *satirlar = kayitDegisimi(degisim, tam);
  // Counted before the early returns, so that a run without changes gets its own number too.
  ++d.surum;
  if (tam) {
    ZamanliKayitlar z = _zamanliOku(b, k, azalan);
    // Rebuilt from nothing, or rows that no longer match would keep a place in it.
    d.saniyeler.clear();
    d.saniyeler.reserve(z.anahtarlar.size());
    for (const auto &[sn, rowid] : z.anahtarlar)
      d.saniyeler.emplace(rowid, sn);
    d.anahtarlar = std::move(z.anahtarlar);
    d.kayitlar = std::make_shared<const std::vector<IletisimKaydi>>(std::move(z.kayitlar));
    d.degisenler.reset();
    return;
  }
  // An empty list, not a missing one: the receiver can keep all it has.
  d.degisenler = QStringList{};
  if (!satirlar || satirlar->rowidler.isEmpty())
    return;
  std::vector<qint64> rowidler(satirlar->rowidler.begin(), satirlar->rowidler.end());
  std::sort(rowidler.begin(), rowidler.end());
  Kosul kk{QStringLiteral("rowid IN (") + yerTutucular(qsizetype(rowidler.size())) + u')', {}};
  for (qint64 r : rowidler)
    kk.degerler.push_back(r);
  // Joined with `k`, so a changed row that was deleted or no longer matches does not come back. It
  // then stands in `cikan` alone and drops out of the list.
  ZamanliKayitlar yeni = _zamanliOku(b, ve(k, kk), azalan);
  // The places the changed rows held, in order.
  std::vector<ZamanAnahtari> cikan;
  for (qint64 r : rowidler)
    if (const auto it = d.saniyeler.find(r); it != d.saniyeler.end())
      cikan.push_back({it->second, r});
  // In the order of the held keys, because the merge below walks this list once with a single
  // cursor.
  std::sort(cikan.begin(), cikan.end(), [azalan](const auto &x, const auto &y) { return _once(x, y, azalan); });
  // The changed rows were not held and do not match now, so the same shared list stays in use.
  if (cikan.empty() && yeni.kayitlar.empty())
    return;
  // Null until a full read has filled it, so the first run on a state must be one with `tam` set.
  const std::vector<IletisimKaydi> &eski = *d.kayitlar;
  std::vector<IletisimKaydi> l;
  std::vector<ZamanAnahtari> a;
  l.reserve(eski.size() + yeni.kayitlar.size());
  a.reserve(l.capacity());
  QStringList degisen;
  std::size_t c = 0, y = 0;
  // Merges two sorted lists, with one round past the end for new rows that come last. Held (100,
  // 1), (200, 2), (300, 3), with row 2 moved to second 400: row 1 is kept, (200, 2) is skipped as
  // leaving, row 3 is kept, and the last round adds (400, 2).
  for (std::size_t i = 0; i <= eski.size(); ++i) {
    // The new rows that come before the held row i (or all that are left at the end).
    while (y < yeni.kayitlar.size() && (i == eski.size() || _once(yeni.anahtarlar[y], d.anahtarlar[i], azalan))) {
      // The id must be taken before the record is moved on the next line.
      degisen << yeni.kayitlar[y].id;
      l.push_back(std::move(yeni.kayitlar[y]));
      a.push_back(yeni.anahtarlar[y]);
      ++y;
    }
    if (i == eski.size())
      break;
    // The old version of a changed or removed row. If its second did not change, the new version
    // has an equal key, is not placed before it, and goes in on the next round at the same place.
    if (c < cikan.size() && cikan[c] == d.anahtarlar[i]) {
      degisen << eski[i].id;
      ++c;
      continue;
    }
    // Copied, not moved: receivers may still be reading the old list.
    l.push_back(eski[i]);
    a.push_back(d.anahtarlar[i]);
  }
  // Old places go first, then the new ones are entered. The other way round, a row that only
  // changed would lose its entry.
  for (const ZamanAnahtari &x : cikan)
    d.saniyeler.erase(x.second);
  for (const ZamanAnahtari &x : yeni.anahtarlar)
    d.saniyeler[x.second] = x.first;
  // A changed row that still matches was noted twice, once when leaving and once when entering.
  degisen.removeDuplicates();
  d.degisenler = std::move(degisen);
  d.anahtarlar = std::move(a);
  d.kayitlar = std::make_shared<const std::vector<IletisimKaydi>>(std::move(l));
}

// The table names under which the watches listen and raw writes report their changes.
const QString kIletisim = QStringLiteral("iletisim_kayitlari");
const QString kGruplar = QStringLiteral("gruplar");
const QString kUyeler = QStringLiteral("grup_uyeleri");

} // namespace

// ---- Conversation records ----

QCoro::Task<void> IletisimSorgulari::iletisimKaydet(IletisimKayitlariCompanion kayit) {
  return db_.calistir([kayit](SqlBaglantisi &b) { b.ekle(kayit, EklemeKipi::VarsaGuncelle); });
}

// At most one row can match: the insert with ON CONFLICT on `id` further down needs that column to
// be unique.
QCoro::Task<std::optional<IletisimKaydi>> IletisimSorgulari::iletisimKaydiGetir(QString id) {
  return db_.calistir([id](SqlBaglantisi &b) -> std::optional<IletisimKaydi> {
    auto l = b.sec<IletisimKayitlariTable>(esittir("id", id));
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<qint64> IletisimSorgulari::iletisimGuncelle(QStringList idler, IletisimKayitlariCompanion kayit) {
  // Replaces whatever update time the caller had set, so each change made here carries the present
  // time.
  kayit.guncelleme = saat().simdi();
  return db_.islem([idler, kayit](SqlBaglantisi &b) {
    qint64 n = 0;
    // A long id list goes out as several statements inside one `islem`, and their counts are added
    // up.
    for (const auto &parca : parcala(vektor(idler), 500))
      n += b.guncelle(kayit, icinde("id", parca));
    return n;
  });
}

QCoro::Task<std::vector<IletisimKaydi>> IletisimSorgulari::iletisimSorgu(IletisimSorgusu s) {
  return db_.islem([s](SqlBaglantisi &b) {
    // An empty status list matches nothing, while a missing one means any status.
    if (s.durumlar && s.durumlar->isEmpty())
      return std::vector<IletisimKaydi>{};
    Kosul k;
    if (s.esCihazId)
      k = ve(k, esittir("es_cihaz_id", *s.esCihazId));
    if (s.yon)
      k = ve(k, esittir("yon", *s.yon));
    // A given group takes precedence over `grupDahil`. With neither, only records without a group
    // are read.
    if (s.kumeId)
      k = ve(k, esittir("kume_id", *s.kumeId));
    else if (!s.grupDahil)
      k = ve(k, esittir("kume_id", QString()));
    if (!s.durumlar)
      return b.sec<IletisimKayitlariTable>(k, QStringLiteral("rowid"));
    // Long status lists are read in runs; a record matches at most one run, and the
    // runs are merged back into row order.
    std::map<qint64, IletisimKaydi> satirlar;
    for (const auto &parca : parcala(vektor(*s.durumlar), 500)) {
      const Kosul kk = ve(k, icinde("durum", parca));
      std::optional<KayitOkuyucu<IletisimKayitlariTable>> okuyucu;
      // The rowid is selected first, so column 0 is the map key, and the record's own columns keep
      // the plain names the reader looks for.
      b.sorgu(QStringLiteral("SELECT rowid AS \"_sira\", * FROM \"iletisim_kayitlari\" WHERE ") + kk.sql, kk.degerler,
              [&](const Satir &r) {
                if (!okuyucu)
                  okuyucu.emplace(r);
                satirlar.emplace(r.tamsayi(0), okuyucu->oku(r));
              });
    }
    std::vector<IletisimKaydi> l;
    for (auto &p : satirlar)
      l.push_back(std::move(p.second));
    return l;
  });
}

QCoro::Task<std::vector<IletisimKaydi>> IletisimSorgulari::iletisimSorgu() { return iletisimSorgu(IletisimSorgusu{}); }

// Reads a peer's direct conversation into flat lists instead of record objects: the UTF-8 of all
// texts in one buffer, the end of each text, and the sizes and times as plain numbers.
QCoro::Task<SohbetDosyasiSatirlari> IletisimSorgulari::sohbetDosyasiSatirlari(QString esCihazId) {
  return db_.islem([esCihazId](SqlBaglantisi &b) {
    // The columns in the snapshot's order: its texts, then `boyut` and `zaman`.
    static constexpr std::array<const char *, SohbetDosyasiSatirlari::kMetinSayisi + 2> kSutunlar{
        "id",     "yon",       "grup_id",     "tur",   "dosya_adi", "oge_turu", "onizleme",
        "icerik", "yerel_yol", "tasinan_yol", "durum", "boyut",     "zaman"};
    QStringList adlar;
    for (const char *s : kSutunlar)
      adlar << tirnakla(QString::fromUtf8(s));
    const Kosul k = ve(esittir("es_cihaz_id", esCihazId), esittir("kume_id", QString()));
    const QString sql = QStringLiteral("SELECT ") + adlar.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM \"iletisim_kayitlari\" WHERE ") + k.sql +
                        QStringLiteral(" ORDER BY rowid");
    SohbetDosyasiSatirlari l;
    b.sorgu(sql, k.degerler, [&](const Satir &r) {
      // No column is ever null; the record reader fails on one, and so does this.
      for (std::size_t i = 0; i < kSutunlar.size(); ++i)
        if (r.bos(int(i)))
          vt::detail::bosDegerHatasi(IletisimKayitlariTable::ad, kSutunlar[i]);
      // As the decoded text compares: fromUtf8 drops a byte order mark at the start.
      const QByteArrayView tur = r.utf8(SohbetDosyasiSatirlari::tur);
      // Tested before anything is appended, so a skipped row leaves no partial entry and the lists
      // stay aligned row by row.
      if (tur == "eslesme" || tur == "\357\273\277eslesme")
        return;
      for (int i = 0; i < SohbetDosyasiSatirlari::kMetinSayisi; ++i) {
        l.metinler.append(r.utf8(i));
        // The end of the text just appended, which is where the next one starts. Texts of 2 and 5
        // bytes at the very beginning give the ends 2 and 7, and an empty text repeats the end
        // before it.
        l.sinirlar.push_back(l.metinler.size());
      }
      // The two numbers stand directly after the texts in the column list. The time stays in
      // seconds, so no local date is worked out.
      l.boyutlar.push_back(r.tamsayi(SohbetDosyasiSatirlari::kMetinSayisi));
      l.zamanSaniyeleri.push_back(r.tamsayi(SohbetDosyasiSatirlari::kMetinSayisi + 1));
    });
    return l;
  });
}

// Deletes the rows themselves, unlike the status `silindi`, which keeps the record in the table.
QCoro::Task<qint64> IletisimSorgulari::iletisimSilKalici(QStringList idler) {
  return db_.islem([idler](SqlBaglantisi &b) {
    qint64 n = 0;
    for (const auto &parca : parcala(vektor(idler), 500))
      n += b.sil<IletisimKayitlariTable>(icinde("id", parca));
    return n;
  });
}

namespace {

// The common part of the record watches: _kayitlariOku brings the state up to date, then `ver`
// makes the value of type T from it. The condition and direction are fixed for the life of the
// watch, as the held order depends on them.
template <typename T>
SonDegerAkisi<T> _kayitIzle(Veritabani &db, Kosul k, bool azalan, std::function<T(KayitIzlemeDurumu &)> ver) {
  return db.izleArtimli<T, KayitIzlemeDurumu>(
      {kIletisim},
      [k = std::move(k), azalan](SqlBaglantisi &b, KayitIzlemeDurumu &d, const SatirDegisimleri *degisim) {
        _kayitlariOku(b, k, azalan, d, degisim);
      },
      std::move(ver));
}

// Copies the whole list for each delivery.
std::vector<IletisimKaydi> _liste(KayitIzlemeDurumu &d) { return *d.kayitlar; }

// Shares the held list without copying it. `degisenler` describes the step from the version just
// before `surum`, so it says too little to someone who missed a version.
KonusmaTeslimi _teslim(KayitIzlemeDurumu &d) { return {d.kayitlar, d.surum, d.degisenler}; }

// The empty group is part of the condition because records of a group also carry a peer, and they
// must not show up in the direct conversation.
Kosul _esKosulu(const QString &esCihazId) {
  return ve(esittir("es_cihaz_id", esCihazId), esittir("kume_id", QString()));
}

} // namespace

SonDegerAkisi<std::vector<IletisimKaydi>> IletisimSorgulari::iletisimIzle(QString esCihazId) {
  return _kayitIzle<std::vector<IletisimKaydi>>(db_, _esKosulu(esCihazId), false, _liste);
}

SonDegerAkisi<std::vector<IletisimKaydi>> IletisimSorgulari::iletisimKumeIzle(QString kumeId) {
  return _kayitIzle<std::vector<IletisimKaydi>>(db_, esittir("kume_id", kumeId), false, _liste);
}

SonDegerAkisi<KonusmaTeslimi> IletisimSorgulari::konusmaIzle(QString esCihazId) {
  return _kayitIzle<KonusmaTeslimi>(db_, _esKosulu(esCihazId), false, _teslim);
}

SonDegerAkisi<KonusmaTeslimi> IletisimSorgulari::kumeKonusmasiIzle(QString kumeId) {
  return _kayitIzle<KonusmaTeslimi>(db_, esittir("kume_id", kumeId), false, _teslim);
}

namespace {

// Picks from the newest end but returns oldest first: with n = 2 and records at seconds 10, 20 and
// 30, it chooses 30 and 20 and returns 20, 30. At equal seconds the later rows are chosen.
QCoro::Task<std::vector<IletisimKaydi>> _sonKayitlar(Veritabani &db, Kosul k, int n, bool kopyalar) {
  return db.calistir([k = std::move(k), n, kopyalar](SqlBaglantisi &b) {
    // The rowids of the newest n first (only the keys go through the sort), then their
    // records in time order, as a watch reads them.
    const QString enYeniler = QStringLiteral("SELECT rowid, \"yon\", \"grup_id\" FROM \"iletisim_kayitlari\" WHERE ") +
                              k.sql + QStringLiteral(" ORDER BY \"zaman\" DESC, rowid DESC LIMIT ?");
    // SQLite takes a negative LIMIT as no limit at all, so a negative n is turned into 0 and
    // yields no rows.
    const qint64 sayi = std::max(n, 0);
    // The extra SELECT around the query narrows its three columns to one, as IN with a single
    // value on the left demands.
    Kosul son{QStringLiteral("rowid IN (SELECT rowid FROM (") + enYeniler + QStringLiteral("))"), k.degerler};
    son.degerler.push_back(sayi);
    // The limit may cut through a group send. Outgoing records sharing a `grup_id` with one of the
    // newest n are therefore added, and the result can hold more than n.
    if (kopyalar) {
      // A group send's copies to its members, older ones too: one batch id.
      son.sql = QStringLiteral("(") + son.sql + QStringLiteral(" OR (") + k.sql +
                QStringLiteral(" AND \"yon\" = 'giden' AND \"grup_id\" IN (SELECT \"grup_id\" FROM (") + enYeniler +
                QStringLiteral(") WHERE \"yon\" = 'giden')))");
      // The values follow the placeholders from left to right: condition, limit, condition,
      // condition, limit. For group g and n = 50 that is g, 50, g, g, 50.
      son.degerler.insert(son.degerler.end(), k.degerler.begin(), k.degerler.end());
      son.degerler.insert(son.degerler.end(), k.degerler.begin(), k.degerler.end());
      son.degerler.push_back(sayi);
    }
    return _zamanliOku(b, son, false).kayitlar;
  });
}

} // namespace

QCoro::Task<std::vector<IletisimKaydi>> IletisimSorgulari::konusmaSonu(QString esCihazId, int n) {
  return _sonKayitlar(db_, _esKosulu(esCihazId), n, false);
}

QCoro::Task<std::vector<IletisimKaydi>> IletisimSorgulari::kumeKonusmasiSonu(QString kumeId, int n) {
  return _sonKayitlar(db_, esittir("kume_id", kumeId), n, true);
}

// Newest first, but records of the same second still stand in row order. With `grupDahil` the
// condition is empty and the watch covers the whole table.
SonDegerAkisi<std::vector<IletisimKaydi>> IletisimSorgulari::tumIletisimIzle(bool grupDahil) {
  return _kayitIzle<std::vector<IletisimKaydi>>(db_, grupDahil ? Kosul{} : esittir("kume_id", QString()), true, _liste);
}

// Counts from a list already in memory. Peers stand in the order in which the list first names
// them and the times keep its order, so the caller's sorting shows in the result.
KonusmaSayimi KonusmaSayimi::kayitlardan(const std::vector<IletisimKaydi> &kayitlar) {
  KonusmaSayimi s;
  QHash<QString, std::size_t> sira;
  for (const IletisimKaydi &k : kayitlar) {
    const bool gelen = k.yon == u"gelen" && k.durum != u"silindi";
    // A record without a valid date still counts, with time 0.
    const qint64 ms = k.zaman.isValid() ? tarihMs(k.zaman) : 0;
    // A group's record ends here whatever its direction, so its peer gets nothing from it.
    if (!k.kumeId.isEmpty()) {
      if (gelen)
        s.grupGelenMs[k.kumeId].push_back(ms);
      continue;
    }
    if (k.esCihazId.isEmpty())
      continue;
    auto it = sira.find(k.esCihazId);
    if (it == sira.end()) {
      // The size before the push is the index the new peer will have.
      it = sira.insert(k.esCihazId, s.esler.size());
      s.esler.push_back({k.esCihazId, k.zaman, {}, {}});
    }
    // Taken after the push above, which may move the vector's contents.
    Es &e = s.esler[*it];
    // Outgoing and `silindi` records count here too, though they add nothing to `gelenMs`.
    if (k.zaman > e.sonKayit)
      e.sonKayit = k.zaman;
    if (gelen)
      e.gelenMs.push_back(ms);
    if (k.tur == u"eslesme")
      e.eslesmeler.emplace_back(k.dosyaAdi, k.icerik);
  }
  return s;
}

namespace {

// The summary's state on the worker: each record's share in it by rowid, so that a write
// changes the summary by the rows it changed; built in one pass over a few columns.
struct SayimDurumu {
  struct Kayit {
    qint64 sn = 0;
    bool gelen = false; // incoming, not `silindi`
    bool eslesme = false;
    QString ad, icerik; // a pairing request's
  };
  // All that is known of one peer. `ozet` and `sonSn` are worked out from `kayitlar` and hold good
  // only while `kirli` is false; it starts true so that a new peer is worked out once.
  struct Es {
    std::map<qint64, Kayit> kayitlar; // by rowid
    KonusmaSayimi::Es ozet;
    qint64 sonSn = 0;
    bool kirli = true;
  };
  // Where a record counts: its group (incoming records only) or else its peer.
  struct Yer {
    // Exactly one of the two is filled, which tells `cikar` where to look.
    QString kume, es;
  };
  QHash<QString, Es> esler;
  QHash<QString, std::map<qint64, qint64>> grupGelen; // group → rowid → ms
  QHash<QString, std::vector<qint64>> grupGelenMs;    // the same as the summary has it
  // Groups whose list in `grupGelenMs` must be made again or removed by the next `sayim`.
  QSet<QString> kirliGruplar;
  // Finds a record's place by rowid alone, since a deleted row can no longer be asked for its
  // group or peer.
  std::unordered_map<qint64, Yer> yerler;

  // Takes one row of kSayimSecimi and reads its columns by number, so the two must be changed
  // together. A row counted before must first go through `cikar`, or it would stay under its old
  // group or peer as well.
  void ekle(const Satir &r) {
    const qint64 rowid = r.tamsayi(7);
    const qint64 sn = r.tamsayi(2);
    const bool gelen = r.tamsayi(3) != 0;
    const QByteArrayView kume = r.utf8(0);
    if (!kume.isEmpty()) {
      // Not entered in `yerler` either, so a later `cikar` of this row simply finds nothing to do.
      if (!gelen)
        return;
      const QString k = QString::fromUtf8(kume);
      // Stored seconds become milliseconds: 12 becomes 12000.
      grupGelen[k][rowid] = sn * 1000;
      kirliGruplar.insert(k);
      yerler[rowid] = {k, {}};
      return;
    }
    const QByteArrayView esAdi = r.utf8(1);
    if (esAdi.isEmpty())
      return;
    const QString e = QString::fromUtf8(esAdi);
    Es &es = esler[e];
    Kayit &k = es.kayitlar[rowid];
    k.sn = sn;
    k.gelen = gelen;
    k.eslesme = r.tamsayi(4) != 0;
    if (k.eslesme) {
      // The query gives these two as NULL where there is nothing to read; they are kept as empty
      // texts.
      k.ad = r.bos(5) ? QString() : r.metin(5);
      k.icerik = r.bos(6) ? QString() : r.metin(6);
    }
    es.kirli = true;
    yerler[rowid] = {{}, e};
  }

  void cikar(qint64 rowid) {
    const auto it = yerler.find(rowid);
    if (it == yerler.end())
      return;
    // Taken out before the erase, which destroys the entry.
    const Yer y = std::move(it->second);
    yerler.erase(it);
    if (!y.kume.isEmpty()) {
      auto g = grupGelen.find(y.kume);
      if (g == grupGelen.end())
        return;
      g->erase(rowid);
      if (g->empty())
        grupGelen.erase(g);
      // Marked even when the group has just been removed, so that `sayim` drops its list of times
      // too.
      kirliGruplar.insert(y.kume);
      return;
    }
    auto e = esler.find(y.es);
    if (e == esler.end())
      return;
    e->kayitlar.erase(rowid);
    e->kirli = true;
    // A peer without records must not stay: `sayim` reads the first entry of `kayitlar` without
    // checking that there is one.
    if (e->kayitlar.empty())
      esler.erase(e);
  }

  // Peers newest record first, ties in the order of their first records; each one's
  // pairing requests newest first, ties in row order.
  KonusmaSayimi sayim() {
    // Swaps in an empty set and walks the old one, so each marked group is handled once and the
    // marks are gone afterwards.
    for (const QString &k : std::exchange(kirliGruplar, {})) {
      const auto g = grupGelen.constFind(k);
      if (g == grupGelen.cend()) {
        grupGelenMs.remove(k);
        continue;
      }
      std::vector<qint64> &l = grupGelenMs[k];
      l.clear();
      for (const auto &[rowid, ms] : *g)
        l.push_back(ms);
    }
    // Newest second, lowest rowid and a pointer to the peer. The pointers hold because `esler`
    // gains and loses no entries until the summaries have been copied.
    std::vector<std::tuple<qint64, qint64, const Es *>> sira;
    sira.reserve(std::size_t(esler.size()));
    for (auto it = esler.begin(); it != esler.end(); ++it) {
      Es &e = *it;
      // Only peers touched since the last call are worked out again; the others give their kept
      // summary.
      if (e.kirli) {
        e.kirli = false;
        e.sonSn = 0;
        e.ozet = {it.key(), {}, {}, {}};
        std::vector<std::pair<qint64, std::pair<QString, QString>>> eslesmeler;
        bool ilk = true;
        for (const auto &[rowid, k] : e.kayitlar) {
          // The first record sets the value instead of being compared with 0, so times before 1970
          // come out right.
          e.sonSn = ilk ? k.sn : std::max(e.sonSn, k.sn);
          ilk = false;
          if (k.gelen)
            e.ozet.gelenMs.push_back(k.sn * 1000);
          if (k.eslesme)
            eslesmeler.push_back({k.sn, {k.ad, k.icerik}});
        }
        // Stable, because the list arrives in row order and equal seconds must keep it: seconds 5,
        // 9, 9 in rows 1, 2, 3 give rows 2, 3, 1.
        std::stable_sort(eslesmeler.begin(), eslesmeler.end(),
                         [](const auto &x, const auto &y) { return x.first > y.first; });
        for (auto &p : eslesmeler)
          e.ozet.eslesmeler.push_back(std::move(p.second));
        e.ozet.sonKayit = _yerelTarih(e.sonSn);
      }
      // The map is ordered by rowid, so its first key is the peer's oldest row, which settles
      // ties.
      sira.emplace_back(e.sonSn, e.kayitlar.begin()->first, &e);
    }
    std::sort(sira.begin(), sira.end(), [](const auto &x, const auto &y) {
      if (std::get<0>(x) != std::get<0>(y))
        return std::get<0>(x) > std::get<0>(y);
      return std::get<1>(x) < std::get<1>(y);
    });
    KonusmaSayimi s;
    s.esler.reserve(sira.size());
    for (const auto &t : sira)
      s.esler.push_back(std::get<2>(t)->ozet);
    s.grupGelenMs = grupGelenMs;
    return s;
  }
};

// The column order is the one `ekle` reads by number. The CASE parts leave name and content NULL
// for all other kinds, so their texts are not carried over just to be counted.
const QString kSayimSecimi =
    QStringLiteral("SELECT COALESCE(\"kume_id\", ''), COALESCE(\"es_cihaz_id\", ''), \"zaman\", "
                   "(\"yon\" = 'gelen' AND \"durum\" <> 'silindi'), \"tur\" = 'eslesme', "
                   "CASE WHEN \"tur\" = 'eslesme' THEN \"dosya_adi\" END, "
                   "CASE WHEN \"tur\" = 'eslesme' THEN \"icerik\" END, rowid FROM \"iletisim_kayitlari\"");

// Reads every record into a fresh state when `degisim` is null or does not know the rows
// changed, else reads the changed rows again.
void _sayimOku(SqlBaglantisi &b, SayimDurumu &d, const SatirDegisimleri *degisim) {
  bool tam = false;
  const SatirDegisimi *satirlar = kayitDegisimi(degisim, tam);
  if (tam) {
    // Starts from an empty state, or records deleted in the meantime would go on counting.
    d = SayimDurumu{};
    b.sorgu(kSayimSecimi, {}, [&](const Satir &r) { d.ekle(r); });
    return;
  }
  if (!satirlar || satirlar->rowidler.isEmpty())
    return;
  std::vector<qint64> rowidler(satirlar->rowidler.begin(), satirlar->rowidler.end());
  std::sort(rowidler.begin(), rowidler.end());
  SqlDegerler v;
  for (qint64 r : rowidler) {
    // Every named row is taken out first, and the query below puts back those that still exist. A
    // deleted row is thus gone, and one that changed its peer counts only in the new place.
    d.cikar(r);
    v.push_back(r);
  }
  b.sorgu(kSayimSecimi + QStringLiteral(" WHERE rowid IN (") + yerTutucular(qsizetype(rowidler.size())) + u')', v,
          [&](const Satir &r) { d.ekle(r); });
}

} // namespace

SonDegerAkisi<KonusmaSayimi> IletisimSorgulari::konusmaSayimiIzle() {
  return db_.izleArtimli<KonusmaSayimi, SayimDurumu>({kIletisim}, _sayimOku, [](SayimDurumu &d) { return d.sayim(); });
}

// ---- What peers report and offer ----

std::optional<int> IletisimSorgulari::durumSirasi(const QString &durum) {
  // How far a transfer has come; statuses without a place in that order give no value. The CASE in
  // iletisimDurumBildir repeats these numbers in SQL and must be kept equal to them.
  if (durum == u"gonderiliyor" || durum == u"bekliyor")
    return 0;
  if (durum == u"ulasti")
    return 1;
  if (durum == u"indiriliyor")
    return 2;
  if (durum == u"indirildi")
    return 3;
  return std::nullopt;
}

// Applies a status reported by a peer to that peer's own records and returns how many changed. The
// rules stand in the WHERE clause, so each record is judged by its status at the moment of the
// update.
QCoro::Task<qint64> IletisimSorgulari::iletisimDurumBildir(QString esCihazId, QStringList idler, QString durum,
                                                           bool yalnizGiden, bool yalnizOge) {
  const std::optional<int> sira = durumSirasi(durum);
  // These two concern outgoing records alone, whatever the caller passed.
  if (durum == u"ulasti" || durum == u"indirildi")
    yalnizGiden = true;
  const qint64 simdi = tarihSaniye(saat().simdi());
  return db_.islem([=](SqlBaglantisi &b) {
    // The rank of the stored status, -1 for one without.
    static const QString kSira =
        QStringLiteral("COALESCE(CASE \"durum\" WHEN 'gonderiliyor' THEN 0 WHEN 'bekliyor' THEN 0 WHEN 'ulasti' THEN 1 "
                       "WHEN 'indiriliyor' THEN 2 WHEN 'indirildi' THEN 3 END, -1)");
    qint64 n = 0;
    for (const auto &parca : parcala(vektor(idler), 500)) {
      const Kosul k = icinde("id", parca);
      QString sql = QStringLiteral("UPDATE \"iletisim_kayitlari\" SET \"durum\" = ?, \"guncelleme\" = ? WHERE ") +
                    k.sql + QStringLiteral(" AND \"es_cihaz_id\" = ?");
      // The two SET values come first, then the ids and the peer. Each condition added below that
      // has a placeholder must push its value at the same time.
      SqlDegerler d{durum, simdi};
      d.insert(d.end(), k.degerler.begin(), k.degerler.end());
      d.push_back(esCihazId);
      if (yalnizGiden)
        sql += QStringLiteral(" AND \"yon\" = 'giden'");
      if (yalnizOge)
        sql += QStringLiteral(" AND \"tur\" = 'oge'");
      // A record already in this status is left out, so a repeated report neither counts nor
      // renews the update time. A `silindi` record stays as it is.
      sql += QStringLiteral(" AND \"durum\" <> 'silindi' AND \"durum\" <> ?");
      d.push_back(durum);
      // `silindi` skips the tests below and so also reaches refused and closed records; any other
      // status leaves those two alone.
      if (durum != u"silindi") {
        sql += QStringLiteral(" AND \"durum\" NOT IN ('reddedildi', 'kapatildi')");
        if (sira) {
          // A ranked status only moves forward: `ulasti` (1) replaces `gonderiliyor` (0) but not
          // `indirildi` (3). A stored status without a rank, such as `suresi_doldu`, counts as -1
          // and gives way to any ranked one.
          sql += QStringLiteral(" AND ") + kSira + QStringLiteral(" < ?");
          d.push_back(qint64(*sira));
        }
      }
      n += b.calistir(sql, d, {kIletisim});
    }
    return n;
  });
}

QCoro::Task<IletisimSorgulari::YoksaEkleSonucu>
IletisimSorgulari::iletisimYoksaEkle(std::vector<IletisimKayitlariCompanion> kayitlar) {
  return db_.islem([kayitlar = std::move(kayitlar)](SqlBaglantisi &b) {
    YoksaEkleSonucu r;
    QSet<QString> yeni;
    std::vector<QString> digerleri;
    for (const auto &k : kayitlar) {
      const Ifade e = eklemeIfadesi<IletisimKayitlariTable>(k, EklemeKipi::Duz);
      bool eklendi = false;
      // With DO NOTHING a row comes back only if it was really inserted, so the callback running
      // at all is the answer.
      b.sorgu(e.sql + QStringLiteral(" ON CONFLICT(\"id\") DO NOTHING RETURNING \"id\""), e.degerler,
              [&](const Satir &) { eklendi = true; });
      if (eklendi) {
        yeni.insert(*k.id);
        r.yeniler << *k.id;
      } else {
        // An id given twice in one call lands here the second time, although the first record has
        // just been inserted.
        digerleri.push_back(*k.id);
      }
    }
    // Reported once for the whole batch, and not at all when nothing was inserted.
    if (!r.yeniler.isEmpty())
      b.degisti(kIletisim);
    // The stored peer and direction of the ids that were there already.
    QHash<QString, std::pair<QString, QString>> var;
    for (const auto &parca : parcala(digerleri, 500)) {
      const Kosul k = icinde("id", parca);
      b.sorgu(QStringLiteral("SELECT \"id\", \"es_cihaz_id\", \"yon\" FROM \"iletisim_kayitlari\" WHERE ") + k.sql,
              k.degerler, [&](const Satir &s) {
                var.insert(s.metin(0), {s.metin(1), s.metin(2)});
              });
    }
    QSet<QString> alinan;
    for (const auto &k : kayitlar) {
      const auto it = var.constFind(*k.id);
      // A new id is accepted outright. One that was there already is accepted only if the stored
      // peer and direction are the same as in the record offered, so an id in use for another peer
      // is left out.
      const bool eslesti =
          yeni.contains(*k.id) || (it != var.constEnd() && it->first == *k.esCihazId && it->second == *k.yon);
      // Each id is listed once, in the order in which the records were given.
      if (eslesti && !alinan.contains(*k.id)) {
        alinan.insert(*k.id);
        r.eslesenler << *k.id;
      }
    }
    return r;
  });
}

QCoro::Task<QStringList> IletisimSorgulari::iletisimDurumDegistir(DurumDegisimi d) {
  const qint64 simdi = tarihSaniye(saat().simdi());
  return db_.islem([d = std::move(d), simdi](SqlBaglantisi &b) {
    QStringList l;
    // Without old statuses there is nothing to change from, so no record is touched.
    if (d.eskiDurumlar.isEmpty())
      return l;
    for (const auto &parca : parcala(vektor(d.idler), 500)) {
      // The old status is tested in the UPDATE itself, so the ids returned are exactly those this
      // call moved; a record that had changed status before is missing from them.
      const Kosul k = ve(icinde("id", parca), icinde("durum", vektor(d.eskiDurumlar)));
      QString sql =
          QStringLiteral("UPDATE \"iletisim_kayitlari\" SET \"durum\" = ?, \"guncelleme\" = ? WHERE ") + k.sql;
      SqlDegerler v{d.durum, simdi};
      v.insert(v.end(), k.degerler.begin(), k.degerler.end());
      if (d.esCihazId) {
        sql += QStringLiteral(" AND \"es_cihaz_id\" = ?");
        v.push_back(*d.esCihazId);
      }
      if (d.yon) {
        sql += QStringLiteral(" AND \"yon\" = ?");
        v.push_back(*d.yon);
      }
      b.sorgu(sql + QStringLiteral(" RETURNING \"id\""), v, [&](const Satir &s) { l << s.metin(0); });
    }
    // Watches are told only when a record really changed.
    if (!l.isEmpty())
      b.degisti(kIletisim);
    return l;
  });
}

// ---- Groups ----

QCoro::Task<void> IletisimSorgulari::grupKaydet(GruplarCompanion kayit) {
  return db_.calistir([kayit](SqlBaglantisi &b) { b.ekle(kayit, EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::optional<Grup>> IletisimSorgulari::grupGetir(QString kumeId) {
  return db_.calistir([kumeId](SqlBaglantisi &b) -> std::optional<Grup> {
    auto l = b.sec<GruplarTable>(esittir("kume_id", kumeId));
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<std::vector<Grup>> IletisimSorgulari::tumGruplar() {
  return db_.calistir([](SqlBaglantisi &b) { return b.sec<GruplarTable>(); });
}

SonDegerAkisi<std::vector<Grup>> IletisimSorgulari::gruplariIzle() {
  // Without kept state: the whole list is read again after a change, the most recently updated
  // group first.
  return db_.izle<std::vector<Grup>>(
      {kGruplar}, [](SqlBaglantisi &b) { return b.sec<GruplarTable>({}, QStringLiteral("\"guncelleme\" DESC")); });
}

// Removes the member rows along with the group; it issues no delete for the group's conversation
// records.
QCoro::Task<void> IletisimSorgulari::grupSil(QString kumeId) {
  return db_.islem([kumeId](SqlBaglantisi &b) {
    b.sil<GrupUyeleriTable>(esittir("kume_id", kumeId));
    b.sil<GruplarTable>(esittir("kume_id", kumeId));
  });
}

QCoro::Task<void> IletisimSorgulari::grupUygula(GruplarCompanion satir, std::vector<GrupUyeleriCompanion> uyeler,
                                                std::vector<GrupUyeleriCompanion> davetliler) {
  // With an empty supplement there are no extra records and nobody has dropped out, so the other
  // overload stops after the member lists.
  return grupUygula(std::move(satir), std::move(uyeler), std::move(davetliler), GrupUygulamaEki{});
}

QCoro::Task<void> IletisimSorgulari::grupUygula(GruplarCompanion satir, std::vector<GrupUyeleriCompanion> uyeler,
                                                std::vector<GrupUyeleriCompanion> davetliler, GrupUygulamaEki ek) {
  const qint64 simdi = tarihSaniye(saat().simdi());
  return db_.islem([satir = std::move(satir), uyeler = std::move(uyeler), davetliler = std::move(davetliler),
                    ek = std::move(ek), simdi](SqlBaglantisi &b) {
    // The group id must be set in `satir`, as everything below depends on it.
    const QString kumeId = *satir.kumeId;
    b.ekle(satir, EklemeKipi::VarsaGuncelle);
    // The lists given replace the stored ones: whoever is in neither `uyeler` nor `davetliler` is
    // gone afterwards.
    b.sil<GrupUyeleriTable>(esittir("kume_id", kumeId));
    for (const GrupUyeleriCompanion &u : uyeler)
      b.ekle(u, EklemeKipi::VarsaGuncelle);
    for (const GrupUyeleriCompanion &u : davetliler)
      b.ekle(u, EklemeKipi::VarsaGuncelle);
    for (const IletisimKayitlariCompanion &k : ek.kayitlar)
      b.ekle(k, EklemeKipi::VarsaGuncelle);
    // The rest only concerns members who dropped out. `hepsiDustu` stands for all of them, and
    // `dusenler` is then not looked at.
    if (!ek.hepsiDustu && ek.dusenler.isEmpty())
      return;
    Kosul k = ve(esittir("kume_id", kumeId), esittir("yon", QStringLiteral("giden")));
    // Only sends still under way or delivered but not fetched are ended as `suresi_doldu`; those
    // in any other status keep it.
    k = ve(k, icinde("durum", {QStringLiteral("gonderiliyor"), QStringLiteral("ulasti")}));
    if (!ek.hepsiDustu)
      k = ve(k, icinde("es_cihaz_id", vektor(ek.dusenler)));
    SqlDegerler v{QStringLiteral("suresi_doldu"), simdi};
    v.insert(v.end(), k.degerler.begin(), k.degerler.end());
    bool degisen = false;
    b.sorgu(QStringLiteral("UPDATE \"iletisim_kayitlari\" SET \"durum\" = ?, \"guncelleme\" = ? WHERE ") + k.sql +
                QStringLiteral(" RETURNING \"id\""),
            v, [&](const Satir &) { degisen = true; });
    // The ids returned serve only to tell whether any record changed and the watches must hear of
    // it.
    if (degisen)
      b.degisti(kIletisim);
  });
}

// ---- Group members ----

QCoro::Task<void> IletisimSorgulari::grupUyesiKaydet(GrupUyeleriCompanion kayit) {
  return db_.calistir([kayit](SqlBaglantisi &b) { b.ekle(kayit, EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::vector<GrupUyesi>> IletisimSorgulari::grupUyeleriGetir(QString kumeId) {
  return db_.calistir([kumeId](SqlBaglantisi &b) { return b.sec<GrupUyeleriTable>(esittir("kume_id", kumeId)); });
}

QCoro::Task<QHash<QString, std::vector<GrupUyesi>>> IletisimSorgulari::gruplarinUyeleriGetir(QStringList kumeIdler) {
  return db_.calistir([kumeIdler](SqlBaglantisi &b) {
    // Groups without members get no entry, so a missing key means an empty group. An id given
    // again is not read a second time once its members are in.
    QHash<QString, std::vector<GrupUyesi>> uyeler;
    for (const QString &id : kumeIdler)
      if (!uyeler.contains(id))
        if (std::vector<GrupUyesi> u = b.sec<GrupUyeleriTable>(esittir("kume_id", id)); !u.empty())
          uyeler.insert(id, std::move(u));
    return uyeler;
  });
}

SonDegerAkisi<std::vector<GrupUyesi>> IletisimSorgulari::grupUyeleriIzle(QString kumeId) {
  return db_.izle<std::vector<GrupUyesi>>(
      {kUyeler}, [kumeId](SqlBaglantisi &b) { return b.sec<GrupUyeleriTable>(esittir("kume_id", kumeId)); });
}

SonDegerAkisi<std::vector<GrupUyesi>> IletisimSorgulari::tumGrupUyeleriIzle() {
  return db_.izle<std::vector<GrupUyesi>>({kUyeler}, [](SqlBaglantisi &b) { return b.sec<GrupUyeleriTable>(); });
}

QCoro::Task<qint64> IletisimSorgulari::grupUyeleriniSil(QString kumeId) {
  return db_.calistir([kumeId](SqlBaglantisi &b) { return b.sil<GrupUyeleriTable>(esittir("kume_id", kumeId)); });
}

QCoro::Task<qint64> IletisimSorgulari::grupUyesiSil(QString kumeId, QString cihazId) {
  return db_.calistir([kumeId, cihazId](SqlBaglantisi &b) {
    // Both conditions are needed, as the same device may be a member of several groups.
    return b.sil<GrupUyeleriTable>(ve(esittir("kume_id", kumeId), esittir("cihaz_id", cihazId)));
  });
}

} // namespace kavilo
