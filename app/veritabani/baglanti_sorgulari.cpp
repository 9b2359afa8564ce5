/*
 * Reads, watches and writes the saved links, their folders and their places in albums. A folder is
 * itself a link row whose `tur` is "liste", and its children point to it through `liste_id`; a row
 * without one is at the top level. Work is passed as a function to db_, which runs it on a
 * SqlBaglantisi: islem for writes of several steps, calistir for single statements and reads, izle
 * for watches. Writes that must be announced return the uuids they touched, and
 * baglantiDegisimBildir sends them once the awaited write is done. Restore and merge return their
 * result without a notice.
 */
#include "veritabani/baglanti_sorgulari.h"
#include "cekirdek/saat.h"
#include "veritabani/baglanti_degisim.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace kavilo {

using namespace vt;

namespace {

const QString kBaglantilar = QStringLiteral("baglantilar");
const QString kBaglantiAlbumleri = QStringLiteral("baglanti_albumleri");

// Takes the rows by value so that the first can be moved out instead of copied.
std::optional<Baglanti> ilk(std::vector<Baglanti> l) {
  if (l.empty())
    return std::nullopt;
  return std::move(l.front());
}

// A single-row read: nothing, the row, or an error when more than one row matches.
std::optional<Baglanti> tekSatir(SqlBaglantisi &b, const Kosul &k) {
  // A limit of 2 is enough to tell one match from several without reading them all.
  auto l = b.sec<BaglantilarTable>(k, {}, 2);
  if (l.size() > 1)
    throw VeritabaniHatasi(QStringLiteral("baglantilar: birden çok satır eşleşti"));
  return ilk(std::move(l));
}

// In SQL a comparison with = is never true for NULL, so the top level needs a condition of its
// own.
Kosul ustSeviye() { return {QStringLiteral("\"liste_id\" IS NULL"), {}}; }

// Ordering by id gives the children back in the order kanallariEkle stored them, as long as ids
// grow with each insert.
std::vector<Baglanti> kanallar(SqlBaglantisi &b, qint64 listeId) {
  return b.sec<BaglantilarTable>(esittir("liste_id", listeId), QStringLiteral("\"id\" ASC"));
}

// Rows with the same creation time come in no fixed order.
std::vector<Baglanti> yeniEnUstte(SqlBaglantisi &b, const Kosul &k) {
  return b.sec<BaglantilarTable>(k, QStringLiteral("\"olusturma\" DESC"));
}

Kosul idIcinde(const std::vector<qint64> &parca) {
  // The number of placeholders and of bound values must agree; both come from `parca`.
  Kosul k{QStringLiteral("\"id\" IN (") + yerTutucular(qsizetype(parca.size())) + u')', {}};
  for (qint64 id : parca)
    k.degerler.push_back(id);
  return k;
}

// ---- Backup maps ----

[[noreturn]] void yedekHatasi(const QString &anahtar, const QString &neden) {
  throw VeritabaniHatasi(QStringLiteral("baglanti yedeği: \"%1\" %2").arg(anahtar, neden));
}

// The text form of a value: texts as they are, numbers in decimal, booleans as words;
// absent or null gives `varsayilan`. Lists and maps are refused.
QString metinDegeri(const QJsonObject &m, const QString &anahtar, const QString &varsayilan) {
  const QJsonValue v = m.value(anahtar);
  switch (v.type()) {
  case QJsonValue::Undefined:
  case QJsonValue::Null:
    return varsayilan;
  case QJsonValue::String:
    return v.toString();
  case QJsonValue::Bool:
    return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Double: {
    const double d = v.toDouble();
    // Below 2^53 a double holds each whole number exactly, so the cast loses nothing. This way
    // 1e15 is written as 1000000000000000 and not as 1e+15; 0.5 takes the other way and stays 0.5.
    if (d == std::trunc(d) && std::abs(d) < 9.007199254740992e15)
      return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
  }
  default:
    yedekHatasi(anahtar, QStringLiteral("metin değil"));
  }
}

// Milliseconds since the epoch (the fraction cut off) within the range of dates that
// the stored seconds and QDateTime both represent; absent gives `simdi`.
QDateTime zamanDegeri(const QJsonObject &m, const QString &anahtar, const QDateTime &simdi) {
  const QJsonValue v = m.value(anahtar);
  if (v.isUndefined() || v.isNull())
    return simdi;
  if (!v.isDouble())
    yedekHatasi(anahtar, QStringLiteral("sayı değil"));
  const double d = v.toDouble();
  constexpr double sinir = 8.64e15; // ±100 000 000 days around the epoch
  // The range is checked before the cast, because converting a NaN or an oversized double to
  // qint64 is undefined. The cut goes towards zero: 1500.9 gives 1500 and -1500.9 gives -1500.
  if (!std::isfinite(d) || std::abs(d) > sinir)
    yedekHatasi(anahtar, QStringLiteral("aralık dışında"));
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(d)), Qt::LocalTime);
  if (!t.isValid())
    yedekHatasi(anahtar, QStringLiteral("geçersiz zaman"));
  return t;
}

// A link of a backup after its checks, held apart from the database so that the whole backup can
// be read before the first insert.
struct YedekSatiri {
  QString uuid, adres, baslik, tur, logo, kaynak;
  QDateTime olusturma;
};

// A missing `tur` becomes "video" and a missing time `simdi`; the other fields become empty.
// `kaynakli` is false for children, whose `kaynak` is then not read.
YedekSatiri yedekSatiri(const QJsonObject &m, const QDateTime &simdi, bool kaynakli) {
  YedekSatiri s;
  s.uuid = metinDegeri(m, QStringLiteral("uuid"), {});
  s.adres = metinDegeri(m, QStringLiteral("adres"), {});
  s.baslik = metinDegeri(m, QStringLiteral("baslik"), {});
  s.tur = metinDegeri(m, QStringLiteral("tur"), QStringLiteral("video"));
  s.olusturma = zamanDegeri(m, QStringLiteral("olusturma"), simdi);
  s.logo = metinDegeri(m, QStringLiteral("logo"), {});
  if (kaynakli)
    s.kaynak = metinDegeri(m, QStringLiteral("kaynak"), {});
  return s;
}

// Sets only what a folder and its children have in common. The caller adds the source, the picture
// path and the folder id.
BaglantilarCompanion ekleme(const YedekSatiri &s) {
  auto c = BaglantilarCompanion::insert(s.uuid, s.adres, s.olusturma);
  c.baslik = s.baslik;
  c.tur = s.tur;
  c.logo = s.logo;
  return c;
}

bool uuidVar(SqlBaglantisi &b, const QString &uuid) {
  return b.tekDeger(QStringLiteral("SELECT 1 FROM \"baglantilar\" WHERE \"uuid\" = ? LIMIT 1"), {uuid}).has_value();
}

// What a link write changed, for the notices after its commit.
struct Bildirimli {
  QStringList degisenler;
  QStringList silinenler;
};

// Stores the children of folder `listeId`, which holds none yet, in order: each unless
// an earlier one has its address. One statement is prepared for them all. Their uuids
// go to `n`.
void kanallariEkle(SqlBaglantisi &b, qint64 listeId, const std::vector<BaglantiSorgulari::KanalSatiri> &kanallar,
                   const QDateTime &simdi, Bildirimli &n) {
  // The statement is made from the first child that is stored and reused for the rest, so each
  // child must set the same columns. An empty list prepares nothing.
  std::unique_ptr<TekrarliIfade> ekleme;
  QSet<QString> adresler;
  adresler.reserve(qsizetype(kanallar.size()));
  for (const auto &k : kanallar) {
    // For the addresses A, B, A the first two are stored; the third is dropped and its uuid is not
    // announced either.
    if (adresler.contains(k.adres))
      continue;
    adresler.insert(k.adres);
    auto c = BaglantilarCompanion::insert(k.uuid, k.adres, simdi);
    c.baslik = k.baslik;
    c.tur = k.tur;
    c.listeId = std::optional<qint64>(listeId);
    c.logo = k.logo;
    if (!ekleme)
      ekleme =
          std::make_unique<TekrarliIfade>(b, eklemeIfadesi<BaglantilarTable>(c, EklemeKipi::Duz).sql, kBaglantilar);
    ekleme->ortakBagla(c);
    ekleme->calistir();
    n.degisenler << k.uuid;
  }
}

} // namespace

// Installing a null pointer takes the receiver away, and notices are skipped again.
void BaglantiSorgulari::baglantiDegisimAlicisiAyarla(std::shared_ptr<BaglantiDegisimAlicisi> alici) {
  baglantiDegisimAlicisi_ = std::move(alici);
}

void BaglantiSorgulari::baglantiDegisimBildir(const QStringList &degisenler, const QStringList &silinenler) {
  if (degisenler.isEmpty() && silinenler.isEmpty())
    return;
  if (!baglantiDegisimAlicisi_) {
    if (!baglantiDegisimAlicisiYokYazildi_) {
      baglantiDegisimAlicisiYokYazildi_ = true;
      qInfo().noquote() << "Veritabani: bağlantı değişim kaydı yok, bağlantı değişiklikleri bildirilmiyor";
    }
    return;
  }
  // The local share also keeps this receiver alive until both loops are through, even when a
  // notice replaces it.
  auto kayit = baglantiDegisimAlicisi_; // a notice may install another
  for (const auto &u : silinenler)
    kayit->silindi(u);
  for (const auto &u : degisenler)
    kayit->degisti(u);
}

// ---- Writes ----

QCoro::Task<Baglanti> BaglantiSorgulari::baglantiEkle(QString adres, QString baslik, QString tur, QString uuid,
                                                      BaglantiEkleSecenekleri secenekler) {
  // The database may be destroyed while the coroutine waits. After the wait the code therefore
  // goes through this guarded pointer and does not touch its own members.
  QPointer<Veritabani> ben(&db_);
  // Read before the write is handed over, so the creation time is that of the call, however long
  // the write waits.
  const QDateTime simdi = saat().simdi();
  auto is = [adres, baslik, tur, uuid, secenekler, simdi](SqlBaglantisi &b) {
    // Without `yinele`, a link with the same address under the same parent is returned as it is,
    // and none of the given fields are written to it. The same address in another folder, or at
    // the top level when a folder is given, does not count.
    if (!secenekler.yinele) {
      const Kosul ebeveyn = secenekler.listeId ? esittir("liste_id", *secenekler.listeId) : ustSeviye();
      auto var = b.sec<BaglantilarTable>(ve(esittir("adres", adres), ebeveyn), {}, 1);
      if (!var.empty())
        return std::pair{var.front(), false};
    }
    auto c = BaglantilarCompanion::insert(uuid, adres, secenekler.olusturma.value_or(simdi));
    c.baslik = baslik;
    c.tur = tur;
    c.listeId = secenekler.listeId;
    c.logo = secenekler.logo;
    c.kaynak = secenekler.kaynak;
    const qint64 id = b.ekle(c);
    // Read back so that the caller gets the row as stored, with its id. The flag tells a new row
    // from one found above.
    return std::pair{b.sec<BaglantilarTable>(esittir("id", id)).at(0), true};
  };
  auto gorev = db_.islem(std::move(is));
  auto sonuc = co_await gorev;
  // A link that already existed was not changed, so it is not announced.
  if (sonuc.second && ben)
    ben->baglantilar().baglantiDegisimBildir({sonuc.first.uuid}, {});
  co_return sonuc.first;
}

QCoro::Task<Baglanti> BaglantiSorgulari::baglantiEkle(QString adres, QString baslik, QString tur, QString uuid) {
  return baglantiEkle(std::move(adres), std::move(baslik), std::move(tur), std::move(uuid), BaglantiEkleSecenekleri{});
}

QCoro::Task<void> BaglantiSorgulari::baglantiGuncelle(qint64 id, BaglantiGuncellemesi alanlar) {
  QPointer<Veritabani> ben(&db_);
  // The result is the uuid to announce; none means that nothing needs a notice.
  auto is = [id, alanlar](SqlBaglantisi &b) -> std::optional<QString> {
    BaglantilarCompanion c;
    if (alanlar.baslik)
      c.baslik = *alanlar.baslik;
    if (alanlar.kucukResimYolu)
      c.kucukResimYolu = *alanlar.kucukResimYolu;
    if (alanlar.logo)
      c.logo = *alanlar.logo;
    if (alanlar.tur)
      c.tur = *alanlar.tur;
    // With no field given there is nothing to set, so no UPDATE is built.
    if (!alanlar.baslik && !alanlar.kucukResimYolu && !alanlar.logo && !alanlar.tur)
      return std::nullopt;
    b.guncelle(c, esittir("id", id));
    // The picture path is written but not announced; a notice goes out only for title, logo or
    // type.
    if (!alanlar.baslik && !alanlar.logo && !alanlar.tur)
      return std::nullopt;
    // When no row has this id, the update changed nothing and the notice is left out.
    auto satir = tekSatir(b, esittir("id", id));
    if (!satir)
      return std::nullopt;
    return satir->uuid;
  };
  auto gorev = db_.islem(std::move(is));
  auto uuid = co_await gorev;
  if (uuid && ben)
    ben->baglantilar().baglantiDegisimBildir({*uuid}, {});
}

QCoro::Task<qint64> BaglantiSorgulari::baglantiAlanlariYaz(qint64 id, QString adres, QString baslik, QString kaynak,
                                                           std::optional<qint64> listeId, QString logo, QString tur) {
  // Writes all six fields whatever they hold, where baglantiGuncelle writes only the ones given,
  // and sends no notice.
  return db_.calistir([=](SqlBaglantisi &b) {
    BaglantilarCompanion c;
    c.adres = adres;
    c.baslik = baslik;
    c.kaynak = kaynak;
    c.listeId = listeId;
    c.logo = logo;
    c.tur = tur;
    return b.guncelle(c, esittir("id", id));
  });
}

QCoro::Task<void> BaglantiSorgulari::baglantiSil(qint64 id) {
  QPointer<Veritabani> ben(&db_);
  auto is = [id](SqlBaglantisi &b) {
    // The uuids are gathered before the deletes, since afterwards the rows are gone and the
    // notices could not name them. For a link that is no folder the list of children is empty and
    // only its own row goes.
    Bildirimli n;
    const auto satir = tekSatir(b, esittir("id", id));
    const auto cocuklar = kanallar(b, id);
    if (satir)
      n.silinenler << satir->uuid;
    // The album rows are found by the child's id, so each child is handled by itself here, while
    // the child rows can go in one statement below.
    for (const auto &c : cocuklar) {
      n.silinenler << c.uuid;
      b.sil<BaglantiAlbumleriTable>(esittir("baglanti_id", c.id));
    }
    b.sil<BaglantilarTable>(esittir("liste_id", id));
    b.sil<BaglantiAlbumleriTable>(esittir("baglanti_id", id));
    b.sil<BaglantilarTable>(esittir("id", id));
    return n;
  };
  auto gorev = db_.islem(std::move(is));
  auto n = co_await gorev;
  if (ben)
    ben->baglantilar().baglantiDegisimBildir({}, n.silinenler);
}

QCoro::Task<void> BaglantiSorgulari::klasorKanallariniSil(qint64 listeId) {
  // Empties the folder but keeps its own row. Album rows go first, found through the children that
  // are still there.
  return db_.islem([listeId](SqlBaglantisi &b) {
    for (const auto &c : kanallar(b, listeId))
      b.sil<BaglantiAlbumleriTable>(esittir("baglanti_id", c.id));
    b.sil<BaglantilarTable>(esittir("liste_id", listeId));
  });
}

QCoro::Task<void> BaglantiSorgulari::baglantilariKlasoreTasi(std::vector<qint64> idler, qint64 hedefId) {
  QPointer<Veritabani> ben(&db_);
  auto is = [idler, hedefId](SqlBaglantisi &b) {
    Bildirimli n;
    // SQLite limits how many values a statement may bind, so the ids go in chunks: 1,200 of them
    // make 500, 500 and 200.
    const auto parcalar = parcala(idler, 500);
    for (const auto &parca : parcalar) {
      BaglantilarCompanion c;
      c.listeId = std::optional<qint64>(hedefId);
      // Folders are left where they are, so none ends up inside another by this way, and the
      // target cannot become its own child even when its id is in the list.
      const Kosul k{QStringLiteral("\"tur\" <> 'liste' AND \"id\" <> ?"), {hedefId}};
      b.guncelle(c, ve(idIcinde(parca), k));
    }
    // Asks the table which of the ids are in the target now. Unknown ids and the folders passed
    // over are thus not announced, while a link that was there before is.
    for (const auto &parca : parcalar)
      for (const auto &s : b.sec<BaglantilarTable>(ve(idIcinde(parca), esittir("liste_id", hedefId))))
        n.degisenler << s.uuid;
    return n;
  };
  auto gorev = db_.islem(std::move(is));
  auto n = co_await gorev;
  if (ben)
    ben->baglantilar().baglantiDegisimBildir(n.degisenler, {});
}

QCoro::Task<bool> BaglantiSorgulari::baglantiGeriYukle(QJsonObject yedek, QString kucukResimYolu) {
  const QDateTime simdi = saat().simdi();
  return db_.islem([yedek, kucukResimYolu, simdi](SqlBaglantisi &b) {
    // The whole map is read before anything is written: a malformed map inserts nothing.
    const YedekSatiri ana = yedekSatiri(yedek, simdi, true);
    std::vector<YedekSatiri> cocuklar;
    const QJsonValue c = yedek.value(QStringLiteral("cocuklar"));
    if (!c.isUndefined() && !c.isNull()) {
      if (!c.isArray())
        yedekHatasi(QStringLiteral("cocuklar"), QStringLiteral("liste değil"));
      // An element that is not an object is passed over, but a bad field inside an object stops
      // the whole restore with an error.
      for (const auto &e : c.toArray())
        if (e.isObject())
          cocuklar.push_back(yedekSatiri(e.toObject(), simdi, false));
    }
    // A link whose uuid is already stored is not overwritten, and its children are not looked at;
    // the caller gets false.
    if (ana.uuid.isEmpty() || uuidVar(b, ana.uuid))
      return false;
    auto satir = ekleme(ana);
    satir.kaynak = ana.kaynak;
    satir.kucukResimYolu = kucukResimYolu;
    // The parent is stored first, because the children need its id.
    const qint64 id = b.ekle(satir);
    for (const auto &cocuk : cocuklar) {
      // A child whose uuid is taken stays where that row is now. The check sees the rows inserted
      // just before, so a uuid that occurs twice in the backup is stored once.
      if (cocuk.uuid.isEmpty() || uuidVar(b, cocuk.uuid))
        continue;
      auto k = ekleme(cocuk);
      k.listeId = std::optional<qint64>(id);
      b.ekle(k);
    }
    return true;
  });
}

namespace {

// The row `id` when it still holds `a` (its uuid and nothing else read).
bool alanlarAyni(SqlBaglantisi &b, qint64 id, const BaglantiAlanlari &a) {
  // The values follow the order of the question marks, with the folder last because it is bound
  // only when there is one.
  SqlDegerler d{id, a.adres, a.baslik, a.tur, a.logo, a.kaynak};
  QString sql = QStringLiteral("SELECT 1 FROM \"baglantilar\" WHERE \"id\" = ? AND \"adres\" = ? AND \"baslik\" = ?"
                               " AND \"tur\" = ? AND \"logo\" = ? AND \"kaynak\" = ? AND ");
  // A link at the top level needs IS NULL here, as = would not match it and an unchanged row would
  // look changed.
  if (a.listeId) {
    sql += QStringLiteral("\"liste_id\" = ?");
    d.push_back(*a.listeId);
  } else {
    sql += QStringLiteral("\"liste_id\" IS NULL");
  }
  return b.tekDeger(sql, d).has_value();
}

std::optional<qint64> uuidIdsi(SqlBaglantisi &b, const QString &uuid) {
  const auto v = b.tekDeger(QStringLiteral("SELECT \"id\" FROM \"baglantilar\" WHERE \"uuid\" = ?"), {uuid});
  if (!v)
    return std::nullopt;
  return std::get<qint64>(*v);
}

// Removes one link and its album rows. Children are not touched, so a folder's must be moved or
// deleted before.
void tekBaglantiSil(SqlBaglantisi &b, qint64 id) {
  b.sil<BaglantiAlbumleriTable>(esittir("baglanti_id", id));
  b.sil<BaglantilarTable>(esittir("id", id));
}

void usteTasi(SqlBaglantisi &b, qint64 id) {
  b.calistir(QStringLiteral("UPDATE \"baglantilar\" SET \"liste_id\" = NULL WHERE \"id\" = ?"), {id}, {kBaglantilar});
}

// The folder id of a merged row: none at the top level; nothing at all when the folder
// named is not there (the row is then not written).
std::optional<std::optional<qint64>> ustId(SqlBaglantisi &b, const std::optional<QString> &ustUuid) {
  // The outer optional says whether the row may be written, the inner one holds the folder id.
  // Callers test the outer one first and then use `*ust`, which may still be empty for the top
  // level.
  if (!ustUuid)
    return std::optional<qint64>();
  const std::optional<qint64> id = uuidIdsi(b, *ustUuid);
  if (!id)
    return std::nullopt;
  return std::optional<qint64>(*id);
}

} // namespace

QCoro::Task<BaglantiBirlesimi::Sonuc> BaglantiSorgulari::baglantiBirlesimiUygula(BaglantiBirlesimi birlesim) {
  // Deletions come first, then additions, then updates, and the later steps depend on this. A
  // folder added here can already be found by the updates that move links into it. Within the
  // additions a folder must stand before its children, or ustId does not find it and they are
  // refused.
  return db_.islem([p = std::move(birlesim)](SqlBaglantisi &b) {
    BaglantiBirlesimi::Sonuc r;
    r.silindi.reserve(p.silmeler.size());
    for (const auto &s : p.silmeler) {
      std::vector<bool> kalan(s.cocuklar.size(), false);
      // The plan was made from an earlier reading. If the row has changed since, the deletion is
      // dropped together with all that was planned for its children.
      const bool ayni = alanlarAyni(b, s.id, s.onceki);
      if (ayni) {
        for (std::size_t i = 0; i < s.cocuklar.size(); ++i) {
          const auto &c = s.cocuklar[i];
          // A child is deleted only when the plan does not keep it and its row still holds what
          // the plan saw. Otherwise it moves to the top level, so that it outlives its folder.
          if (c.kalir || !alanlarAyni(b, c.id, c.onceki)) {
            usteTasi(b, c.id);
            kalan[i] = c.kalir;
          } else {
            tekBaglantiSil(b, c.id);
          }
        }
        // Children the plan did not see (added meanwhile) stay too.
        b.calistir(QStringLiteral("UPDATE \"baglantilar\" SET \"liste_id\" = NULL WHERE \"liste_id\" = ?"), {s.id},
                   {kBaglantilar});
        // The folder goes last, when no row points to it any more.
        tekBaglantiSil(b, s.id);
      }
      // Pushed for skipped deletions as well, so that place i of the result belongs to place i of
      // the plan; `eklendi` and `guncellendi` keep the same rule.
      r.silindi.push_back(ayni);
      r.cocukKaldi.push_back(std::move(kalan));
    }
    std::unique_ptr<TekrarliIfade> ekleme;
    for (const auto &e : p.eklemeler) {
      const auto ust = ustId(b, e.ustUuid);
      // Refuses a link whose folder is absent or whose uuid is already stored, instead of placing
      // it somewhere else or writing over the other row.
      if (!ust || uuidVar(b, e.uuid)) {
        r.eklendi.push_back(false);
        continue;
      }
      auto c = BaglantilarCompanion::insert(e.uuid, e.alanlar.adres, e.olusturma);
      c.baslik = e.alanlar.baslik;
      c.tur = e.alanlar.tur;
      c.logo = e.alanlar.logo;
      c.kaynak = e.alanlar.kaynak;
      // `*ust` is itself an optional: a folder id, or empty for the top level.
      c.listeId = *ust;
      if (!ekleme)
        ekleme =
            std::make_unique<TekrarliIfade>(b, eklemeIfadesi<BaglantilarTable>(c, EklemeKipi::Duz).sql, kBaglantilar);
      ekleme->ortakBagla(c);
      ekleme->calistir();
      r.eklendi.push_back(true);
    }
    // Each update only where the row still holds what the plan saw: the check and the
    // write in one prepared statement.
    std::unique_ptr<TekrarliIfade> guncelleme;
    for (const auto &g : p.guncellemeler) {
      const auto ust = ustId(b, g.ustUuid);
      if (!ust) {
        r.guncellendi.push_back(false);
        continue;
      }
      // Values 1 to 6 are the new fields, 7 is the id and 8 to 13 are the fields the plan saw. The
      // old folder is compared with IS, which also matches NULL with NULL, so one statement serves
      // links in folders and at the top level.
      if (!guncelleme)
        guncelleme = std::make_unique<TekrarliIfade>(
            b,
            QStringLiteral("UPDATE \"baglantilar\" SET \"adres\" = ?, \"baslik\" = ?, \"tur\" = ?, \"liste_id\" = ?,"
                           " \"logo\" = ?, \"kaynak\" = ? WHERE \"id\" = ? AND \"adres\" = ? AND \"baslik\" = ?"
                           " AND \"tur\" = ? AND \"logo\" = ? AND \"kaynak\" = ? AND \"liste_id\" IS ?"),
            kBaglantilar);
      // The statement is reused for each update, so all 13 values are bound anew, an absent folder
      // as an explicit NULL; otherwise the one from the round before could remain.
      TekrarliIfade &u = *guncelleme;
      u.bagla(1, g.yeni.adres);
      u.bagla(2, g.yeni.baslik);
      u.bagla(3, g.yeni.tur);
      if (*ust)
        u.bagla(4, **ust);
      else
        u.bosBagla(4);
      u.bagla(5, g.yeni.logo);
      u.bagla(6, g.yeni.kaynak);
      u.bagla(7, g.id);
      u.bagla(8, g.onceki.adres);
      u.bagla(9, g.onceki.baslik);
      u.bagla(10, g.onceki.tur);
      u.bagla(11, g.onceki.logo);
      u.bagla(12, g.onceki.kaynak);
      if (g.onceki.listeId)
        u.bagla(13, *g.onceki.listeId);
      else
        u.bosBagla(13);
      // No changed row means that the link is gone or differs from what the plan saw, and the
      // update is reported as not done.
      r.guncellendi.push_back(u.calistir() > 0);
    }
    return r;
  });
}

QCoro::Task<void> BaglantiSorgulari::baglantiAlbumeEkle(qint64 albumId, qint64 baglantiId) {
  return db_.calistir([albumId, baglantiId](SqlBaglantisi &b) {
    b.ekle(BaglantiAlbumleriCompanion::insert(albumId, baglantiId), EklemeKipi::YoksaEkle);
  });
}

QCoro::Task<Baglanti> BaglantiSorgulari::listeKlasoruEkle(QString adres, QString baslik, QString uuid, QString logo,
                                                          QString kaynak, std::vector<KanalSatiri> kanallar) {
  QPointer<Veritabani> ben(&db_);
  const QDateTime simdi = saat().simdi();
  // The folder is inserted first because its id goes into each child. Its uuid also stands first
  // in the notices, so the receiver hears of the folder before its children. No look is taken for
  // a folder with the same address.
  auto is = [adres, baslik, uuid, logo, kaynak, cocuklar = std::move(kanallar), simdi](SqlBaglantisi &b) {
    auto c = BaglantilarCompanion::insert(uuid, adres, simdi);
    c.baslik = baslik;
    c.tur = QStringLiteral("liste");
    c.logo = logo;
    c.kaynak = kaynak;
    const qint64 id = b.ekle(c);
    Bildirimli n;
    n.degisenler << uuid;
    kanallariEkle(b, id, cocuklar, simdi, n);
    return std::pair{b.sec<BaglantilarTable>(esittir("id", id)).at(0), n};
  };
  auto gorev = db_.islem(std::move(is));
  auto sonuc = co_await gorev;
  if (ben)
    ben->baglantilar().baglantiDegisimBildir(sonuc.second.degisenler, {});
  co_return sonuc.first;
}

QCoro::Task<bool> BaglantiSorgulari::listeKanallariniYenile(qint64 listeId, std::vector<KanalSatiri> yeniKanallar,
                                                            std::optional<QString> logo) {
  QPointer<Veritabani> ben(&db_);
  const QDateTime simdi = saat().simdi();
  auto is = [listeId, yeniler = std::move(yeniKanallar), logo, simdi](SqlBaglantisi &b) -> std::optional<Bildirimli> {
    const auto liste = tekSatir(b, esittir("id", listeId));
    // Only a folder with a recorded source can be refreshed. For anything else nothing is deleted
    // and the caller gets false.
    if (!liste || liste->tur != u"liste" || liste->kaynak.isEmpty())
      return std::nullopt;
    for (const auto &c : kanallar(b, listeId))
      b.sil<BaglantiAlbumleriTable>(esittir("baglanti_id", c.id));
    // The old children must be gone before kanallariEkle runs, which counts on an empty folder and
    // compares addresses only within the new list. The children are replaced and not matched up,
    // so one that comes back with the same address is a new row without its former album places.
    b.sil<BaglantilarTable>(esittir("liste_id", listeId));
    Bildirimli n;
    kanallariEkle(b, listeId, yeniler, simdi, n);
    if (logo) {
      BaglantilarCompanion c;
      c.logo = *logo;
      b.guncelle(c, esittir("id", listeId));
      // The folder itself is announced only when its logo was written; the new children are in the
      // list already.
      n.degisenler << liste->uuid;
    }
    return n;
  };
  auto gorev = db_.islem(std::move(is));
  auto n = co_await gorev;
  if (n && ben)
    ben->baglantilar().baglantiDegisimBildir(n->degisenler, {});
  co_return n.has_value();
}

// ---- Reads and watches ----

QCoro::Task<std::vector<Baglanti>> BaglantiSorgulari::tumBaglantilarListe() {
  // Gives every row, folders and their children included, in no set order; tumBaglantilar gives
  // the top level only, newest first.
  return db_.calistir([](SqlBaglantisi &b) { return b.sec<BaglantilarTable>(); });
}

QCoro::Task<std::vector<Baglanti>> BaglantiSorgulari::tumBaglantilar() {
  return db_.calistir([](SqlBaglantisi &b) { return yeniEnUstte(b, ustSeviye()); });
}

SonDegerAkisi<std::vector<Baglanti>> BaglantiSorgulari::baglantilariIzle() {
  return db_.izle<std::vector<Baglanti>>({kBaglantilar}, [](SqlBaglantisi &b) { return yeniEnUstte(b, ustSeviye()); });
}

SonDegerAkisi<std::vector<Baglanti>> BaglantiSorgulari::tumBaglantiSatirlariniIzle() {
  // An empty condition takes in the children of folders too, unlike baglantilariIzle.
  return db_.izle<std::vector<Baglanti>>({kBaglantilar}, [](SqlBaglantisi &b) { return yeniEnUstte(b, {}); });
}

QCoro::Task<std::vector<Baglanti>> BaglantiSorgulari::listeKanallari(qint64 listeId) {
  return db_.calistir([listeId](SqlBaglantisi &b) { return kanallar(b, listeId); });
}

SonDegerAkisi<std::vector<Baglanti>> BaglantiSorgulari::listeKanallariniIzle(qint64 listeId) {
  return db_.izle<std::vector<Baglanti>>({kBaglantilar}, [listeId](SqlBaglantisi &b) { return kanallar(b, listeId); });
}

QCoro::Task<std::optional<Baglanti>> BaglantiSorgulari::listeKaynaktan(QString kaynak) {
  return db_.calistir([kaynak](SqlBaglantisi &b) {
    // Stops at one row and takes whichever comes first when several match; unlike tekSatir it does
    // not treat that as an error.
    return ilk(b.sec<BaglantilarTable>(ve(esittir("tur", "liste"), esittir("kaynak", kaynak)), {}, 1));
  });
}

QCoro::Task<std::optional<Baglanti>> BaglantiSorgulari::ustBaglantiAdresle(QString adres) {
  return db_.calistir([adres](SqlBaglantisi &b) {
    // A link with this address inside a folder is not found, which is the same split by parent
    // that baglantiEkle uses.
    return ilk(b.sec<BaglantilarTable>(ve(ustSeviye(), esittir("adres", adres)), {}, 1));
  });
}

QCoro::Task<std::optional<Baglanti>> BaglantiSorgulari::sayfaBaglantisi(QString adres) {
  return db_.calistir([adres](SqlBaglantisi &b) {
    // Narrower than ustBaglantiAdresle: a link with the same address but another `tur` does not
    // count.
    return ilk(b.sec<BaglantilarTable>(ve(ve(ustSeviye(), esittir("tur", "sayfa")), esittir("adres", adres)), {}, 1));
  });
}

SonDegerAkisi<std::vector<BaglantiAlbum>> BaglantiSorgulari::baglantiAlbumleriniIzle() {
  return db_.izle<std::vector<BaglantiAlbum>>({kBaglantiAlbumleri},
                                              [](SqlBaglantisi &b) { return b.sec<BaglantiAlbumleriTable>(); });
}

SonDegerAkisi<std::vector<Baglanti>> BaglantiSorgulari::albumBaglantilariniIzle(qint64 albumId) {
  // Both tables are named because the result changes when a link joins or leaves the album and
  // also when one of the links itself is edited.
  return db_.izle<std::vector<Baglanti>>({kBaglantilar, kBaglantiAlbumleri}, [albumId](SqlBaglantisi &b) {
    // The join brings two tables together, so the columns are written with the table name in
    // front; only the link's own are read into the result.
    return b.kayitlar<BaglantilarTable>(
        QStringLiteral("SELECT ") + onEkliSutunlar<BaglantilarTable>("baglantilar") +
            QStringLiteral(" FROM \"baglantilar\" INNER JOIN \"baglanti_albumleri\""
                           " ON \"baglanti_albumleri\".\"baglanti_id\" = \"baglantilar\".\"id\""
                           " WHERE \"baglanti_albumleri\".\"album_id\" = ?"
                           " ORDER BY \"baglantilar\".\"olusturma\" DESC"),
        {albumId}, QStringLiteral("baglantilar"));
  });
}

} // namespace kavilo
