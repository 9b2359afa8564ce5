/*
 * Reads and writes the rows of the items table ogeler for callers that await a task or hold a live
 * stream. A method prepares its arguments on the calling side and hands the database object a
 * condition or a lambda, which then works on the SQL connection; the lambdas own their captured
 * values because they may run after the caller has moved on. Rows with an empty cihaz_id are
 * local, and silindi = 1 keeps a deleted row in the table, where ordinary reads skip it and it can
 * be revived. Local files are recognised by path, and the path also yields the key of a new row.
 */
#include "veritabani/oge_sorgulari.h"
#include "cekirdek/bayt_kumesi.h"
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "platform/uygulama_klasorleri.h"
#include "veritabani/senkron_ayari_isleri.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablo_isleri.h"
#include "veritabani/tablolar.h"
#include "veritabani/tarama_satirlari.h"
#include "veritabani/veritabani.h"

#include <QDir>

#include <algorithm>

namespace kavilo {

namespace {

const QString kOgeler = QStringLiteral("ogeler");
// Keys per IN list, so a statement stays bounded however long the input is: 1200 keys run as 500,
// 500 and 200. baskaSatirinYollari binds three lists of this length, up to 1500 values, so raising
// the number counts threefold there.
constexpr qsizetype kParca = 500;
constexpr qsizetype kTemizlikParcasi = 400;
// Rows a plain pass reads in the time of one look-up by key (measured on the items table).
constexpr qint64 kTaramaOrani = 4;

// Joins two path parts as the platform does: an absolute or empty first part, or an
// absolute second part, stands alone.
QString yolBirlestir(const QString &a, const QString &b) {
  if (b.isEmpty())
    return a;
  if (a.isEmpty() || QDir::isAbsolutePath(b))
    return b;
  return a.endsWith(u'/') ? a + b : a + u'/' + b;
}

// The path of a row without its cache copy.
QString klasordekiYol(const Oge &o) {
  // Folder /m with relative path alt/a.jpg gives /m/alt/a.jpg. With an empty relative path the
  // file name takes its place, giving /m/a.jpg.
  return yolBirlestir(o.klasorYolu, o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol);
}

// The platform's path equality: both made absolute against the current folder and
// cleaned, then compared exactly (this platform's file names are case-sensitive).
QString esitlikBicimi(const QString &yol) {
  return QDir::cleanPath(QDir::isAbsolutePath(yol) ? yol : QDir::currentPath() + u'/' + yol);
}

// Last component of a path, with trailing slashes dropped first: "/m/a.jpg/" gives "a.jpg". The
// size test stops the loop at a lone "/", whose last component is then the empty text.
QString tabanAd(QString yol) {
  while (yol.size() > 1 && yol.endsWith(u'/'))
    yol.chop(1);
  const qsizetype i = yol.lastIndexOf(u'/');
  return i < 0 ? yol : yol.mid(i + 1);
}

// Worker side of yerelOgeYoldan.
std::optional<Oge> yoldanBul(vt::SqlBaglantisi &b, const QString &yol) {
  // The file name only narrows the candidates. The whole path is compared in code because the same
  // file can be stored with different splits: /m with alt/a.jpg and /m/alt with a.jpg both name
  // /m/alt/a.jpg. Deleted rows take part, and cache copies are ignored.
  const auto adaylar =
      b.sec<OgelerTable>(vt::ve(vt::esittir("cihaz_id", QString()), vt::esittir("dosya_adi", tabanAd(yol))));
  const QString hedef = esitlikBicimi(yol);
  std::optional<Oge> bulunan;
  for (const auto &o : adaylar) {
    if (esitlikBicimi(klasordekiYol(o)) != hedef)
      continue;
    // A live row replaces a deleted one found earlier; otherwise the first match stays.
    if (!bulunan || (bulunan->silindi && !o.silindi))
      bulunan = o;
  }
  return bulunan;
}

// Lets methods that are not coroutines themselves return a task early on empty input, without
// going to the database.
QCoro::Task<void> hicbirSey() { co_return; }

vt::Kosul uuidIle(const QString &uuid) { return vt::esittir("uuid", uuid); }

// `UPDATE ogeler SET <atama> WHERE uuid IN (…)` for each run of `boyut` keys.
void parcaliGuncelle(vt::SqlBaglantisi &b, const QStringList &uuidler, const QString &atama,
                     const vt::SqlDegerler &degerler, qsizetype boyut = kParca) {
  // Opens no transaction of its own, so a caller that needs all runs or none wraps the call in
  // islem. An empty key list runs no statement.
  for (qsizetype i = 0; i < uuidler.size(); i += boyut) {
    const QStringList parca = uuidler.mid(i, boyut);
    // The values of `atama` go first, because its placeholders stand before the key list in the
    // statement.
    vt::SqlDegerler d = degerler;
    for (const auto &u : parca)
      d.emplace_back(u);
    // `atama` becomes part of the SQL text as it is: pass literals only and bind the values
    // through `degerler`.
    b.calistir(QStringLiteral("UPDATE ogeler SET ") + atama + QStringLiteral(" WHERE uuid IN (") +
                   vt::yerTutucular(parca.size()) + u')',
               d, {kOgeler});
  }
}

QCoro::Task<std::vector<Oge>> bosListe() {
  std::vector<Oge> l;
  co_return l;
}

// Live rows of the listed keys, one statement per run of 500 keys, in one transaction.
std::vector<Oge> uuidlerleOku(vt::SqlBaglantisi &b, const QStringList &uuidler) {
  // Keys that are unknown or deleted leave no entry, and the rows come in no particular order, so
  // match them by uuid and not by position. The transaction lets all runs see the same state of
  // the table.
  return b.islem([&] {
    std::vector<Oge> sonuc;
    for (qsizetype i = 0; i < uuidler.size(); i += kParca) {
      const QStringList parca = uuidler.mid(i, kParca);
      vt::SqlDegerler d(parca.begin(), parca.end());
      auto l = b.kayitlar<OgelerTable>(QStringLiteral("SELECT * FROM ogeler WHERE silindi = 0 AND uuid IN (") +
                                           vt::yerTutucular(parca.size()) + u')',
                                       d);
      sonuc.insert(sonuc.end(), std::make_move_iterator(l.begin()), std::make_move_iterator(l.end()));
    }
    return sonuc;
  });
}

std::optional<Oge> ilki(std::vector<Oge> l) {
  if (l.empty())
    return std::nullopt;
  return std::move(l.front());
}

// Newest first, with file name and key breaking ties so that equal dates do not leave the order
// open. uzakKapakUuidleri spells the same order out in its SQL and ogeleriUuidleIzle repeats it in
// code; change all three together.
const QString kYeniIlk = QStringLiteral("tarih DESC, dosya_adi, uuid");

} // namespace

// Candidate key for a local path: the first 32 hex characters of a SHA-256. For /m/a.jpg attempt 0
// hashes "|/m/a.jpg" and attempt 1 hashes "|/m/a.jpg|1". The path goes in exactly as given, so
// another spelling of the same file gives another candidate; uuidAta therefore looks for a stored
// row first.
QString OgeSorgulari::yerelUuidAdayi(const QString &yol, qint64 n) {
  QString metin = u'|' + yol;
  if (n != 0)
    metin += u'|' + QString::number(n);
  return kripto::sha256Hex(metin.toUtf8()).left(32);
}

// The cache copy wins over the folder path. The result is only put together, not checked;
// yerelDosyaYolu is the variant that returns nothing when the stored values lead out of their
// folder.
QString OgeSorgulari::ogeTamYol(const Oge &o) {
  if (!o.yerelOnbellekYolu.isEmpty())
    return o.yerelOnbellekYolu;
  return klasordekiYol(o);
}

std::optional<QString> OgeSorgulari::yerelDosyaYolu(const Oge &o) {
  const QString destek = klasorler::destek();
  // An unknown support folder is passed on as an empty cache folder, so rows with a cache copy
  // give no path instead of being measured against "/uzak_medya" at the root.
  return yerelDosyaYolu(o, destek.isEmpty() ? QString() : destek + QStringLiteral("/uzak_medya"));
}

// Gives a path only when the stored values stay inside their folder: a cache copy has to lie below
// `onbellekKlasoru`, and without one the row has to be local, with an absolute folder. A row with
// a cache copy that fails the test does not fall back to its folder path. This works on the text
// alone, so the returned path may have no file behind it.
std::optional<QString> OgeSorgulari::yerelDosyaYolu(const Oge &o, const QString &onbellekKlasoru) {
  if (!o.yerelOnbellekYolu.isEmpty()) {
    if (onbellekKlasoru.isEmpty() || !QDir::isAbsolutePath(onbellekKlasoru) ||
        !QDir::isAbsolutePath(o.yerelOnbellekYolu))
      return std::nullopt;
    const QString kok = QDir::cleanPath(onbellekKlasoru);
    const QString yol = QDir::cleanPath(o.yerelOnbellekYolu);
    // cleanPath has already resolved "..", so comparing prefixes is enough. The slash belongs to
    // the prefix: with root /d/uzak_medya, the path /d/uzak_medya2/x is refused, and
    // /d/uzak_medya/../x has become /d/x and is refused too.
    if (!yol.startsWith(kok.endsWith(u'/') ? kok : kok + u'/') || yol.size() <= kok.size() + 1)
      return std::nullopt;
    return yol;
  }
  // A row of another device without a cache copy has no file here; its folder path belongs to that
  // device.
  if (!o.cihazId.isEmpty() || !QDir::isAbsolutePath(o.klasorYolu))
    return std::nullopt;
  const QString ikinci = o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol;
  QString bolunen = ikinci;
  // Backslashes count as separators for this check only, so "alt\..\x" is refused, while the path
  // returned below is built from the unchanged text. Whole components are compared, so a name such
  // as "a..b.jpg" passes.
  bolunen.replace(u'\\', u'/');
  if (ikinci.isEmpty() || bolunen.startsWith(u'/') || bolunen.split(u'/').contains(QStringLiteral("..")))
    return std::nullopt;
  return QDir::cleanPath(o.klasorYolu + u'/' + ikinci);
}

namespace {

// Worker side of yerelUuidAta.
QString uuidAta(vt::SqlBaglantisi &b, const QString &yol) {
  // A path that is already stored keeps its key, even when its row is marked deleted, so a file
  // that comes back meets its old row.
  if (auto o = yoldanBul(b, yol))
    return o->uuid;
  // The probe has no further condition, so keys held by deleted rows or by rows of other devices
  // count as taken. This happens, for example, when a row kept its key but was moved to another
  // path; the next n then gives a fresh candidate.
  for (qint64 n = 0;; ++n) {
    QString aday = OgeSorgulari::yerelUuidAdayi(yol, n);
    if (!b.tekDeger(QStringLiteral("SELECT 1 FROM ogeler WHERE uuid = ?"), {aday}))
      return aday;
  }
}

} // namespace

// Only chooses the key and writes no row. The key is not reserved, so yerelKopyalariKaydet chooses
// and stores within one transaction instead.
QCoro::Task<QString> OgeSorgulari::yerelUuidAta(QString yol) {
  return db_.calistir([yol](vt::SqlBaglantisi &b) { return uuidAta(b, yol); });
}

QCoro::Task<QStringList> OgeSorgulari::yerelUuidlariAta(QStringList yollar) {
  return db_.calistir([yollar = std::move(yollar)](vt::SqlBaglantisi &b) {
    // One transaction, so the whole batch is answered from the same state. The result has one key
    // per path in the order of `yollar`, and a repeated path gets the same key again.
    return b.islem([&] {
      QStringList l;
      l.reserve(yollar.size());
      for (const QString &y : yollar)
        l << uuidAta(b, y);
      return l;
    });
  });
}

QCoro::Task<void> OgeSorgulari::yerelKopyalariKaydet(std::vector<std::pair<QString, OgelerCompanion>> kayitlar,
                                                     QStringList isaretiKalkanlar) {
  if (kayitlar.empty() && isaretiKalkanlar.isEmpty())
    return hicbirSey();
  return db_.islem(
      [kayitlar = std::move(kayitlar), isaretiKalkanlar = std::move(isaretiKalkanlar)](vt::SqlBaglantisi &b) mutable {
        for (auto &[yol, k] : kayitlar) {
          // Chosen right before the row is written, in the same transaction: later pairs already
          // see the rows of earlier ones. A uuid the caller put into the record is replaced.
          k.uuid = uuidAta(b, yol);
          b.ekle(k, vt::EklemeKipi::VarsaGuncelle);
        }
        // An empty yedekleyen_cihaz_id takes the rows out of the backup queries. This runs after
        // the upserts, so a key that is in both sets ends without the mark.
        parcaliGuncelle(b, isaretiKalkanlar, QStringLiteral("yedekleyen_cihaz_id = ?"), {QString()});
      });
}

QCoro::Task<std::optional<Oge>> OgeSorgulari::yerelOgeYoldan(QString yol) {
  return db_.calistir([yol](vt::SqlBaglantisi &b) { return yoldanBul(b, yol); });
}

QCoro::Task<QHash<QString, Oge>> OgeSorgulari::yerelOgelerYoldan(QStringList yollar) {
  return db_.calistir([yollar](vt::SqlBaglantisi &b) {
    QHash<QString, Oge> sonuc;
    // The result is keyed by the path as the caller wrote it, and paths without a row are absent.
    // Each look-up is a query of its own, which the contains test spares for a repeated path
    // already found.
    for (const QString &y : yollar)
      if (!sonuc.contains(y))
        if (std::optional<Oge> o = yoldanBul(b, y))
          sonuc.insert(y, std::move(*o));
    return sonuc;
  });
}

// Tells which of `yollar` a live row outside `haric` still uses, be it as the folder path of a
// local row, as a cache copy or as a thumbnail. The SQL casts a wide net, by file name for folder
// paths and by exact text for the other two columns; the equality form then decides.
QCoro::Task<QSet<QString>> OgeSorgulari::baskaSatirinYollari(QStringList yollar, QStringList haric) {
  return db_.calistir([yollar, haric](vt::SqlBaglantisi &b) {
    const QSet<QString> disarida(haric.begin(), haric.end());
    QSet<QString> sonuc;
    for (qsizetype i = 0; i < yollar.size(); i += kParca) {
      const QStringList parca = yollar.mid(i, kParca);
      QHash<QString, QString> bicimden; // equality form -> the path as given
      QStringList adlar;
      for (const QString &y : parca) {
        bicimden.insert(esitlikBicimi(y), y);
        adlar << tabanAd(y);
      }
      const QString yt = vt::yerTutucular(parca.size());
      vt::SqlDegerler d(adlar.begin(), adlar.end());
      // The statement holds three IN lists of equal length: the file names, then the given paths
      // twice, for the cache and the thumbnail column. The binding order has to follow that.
      for (int tekrar = 0; tekrar < 2; ++tekrar)
        for (const QString &y : parca)
          d.emplace_back(y);
      const auto satirlar = b.kayitlar<OgelerTable>(
          QStringLiteral("SELECT * FROM ogeler WHERE silindi = 0 AND ((cihaz_id = '' AND dosya_adi IN (") + yt +
              QStringLiteral(")) OR yerel_onbellek_yolu IN (") + yt + QStringLiteral(") OR thumbnail_yolu IN (") + yt +
              QStringLiteral("))"),
          d);
      for (const Oge &o : satirlar) {
        if (disarida.contains(o.uuid))
          continue;
        // For a row of another device the folder path is blanked, since it names no file on this
        // machine; its cache copy and thumbnail still count.
        for (const QString &aday :
             {o.cihazId.isEmpty() ? klasordekiYol(o) : QString(), o.yerelOnbellekYolu, o.thumbnailYolu}) {
          if (aday.isEmpty())
            continue;
          // Rows fetched for their file name alone drop out here: asked about /m/a.jpg, the query
          // also returns /x/a.jpg, whose form is not in the map.
          const auto it = bicimden.constFind(esitlikBicimi(aday));
          if (it != bicimden.constEnd())
            sonuc.insert(*it);
        }
      }
    }
    return sonuc;
  });
}

// Unlike ogeGuncelle this sets no time stamp of its own; guncelleme is written only as the record
// carries it.
QCoro::Task<void> OgeSorgulari::ogeKaydet(OgelerCompanion kayit) {
  return db_.calistir([kayit](vt::SqlBaglantisi &b) { b.ekle(kayit, vt::EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<void> OgeSorgulari::ogeleriTopluKaydet(std::vector<OgelerCompanion> kayitlar) {
  if (kayitlar.empty())
    return hicbirSey();
  return db_.islem([kayitlar = std::move(kayitlar)](vt::SqlBaglantisi &b) {
    for (const auto &k : kayitlar)
      b.ekle(k, vt::EklemeKipi::VarsaGuncelle);
  });
}

namespace {

// Copies the fields that are set and leaves the others absent, so their columns stay as they are.
// A set field is written even when it holds 0 or an empty text, which is how a value is cleared. A
// field added to OgeAlanlari needs its line here, or it is dropped silently. The stamp is set even
// when no field is.
OgelerCompanion _alanlardan(const OgeSorgulari::OgeAlanlari &a, const QDateTime &an) {
  OgelerCompanion c;
  if (a.boyut)
    c.boyut = *a.boyut;
  if (a.cevrimdisiKayitli)
    c.cevrimdisiKayitli = *a.cevrimdisiKayitli;
  if (a.codec)
    c.codec = *a.codec;
  if (a.donus)
    c.donus = *a.donus;
  if (a.dosyaAdi)
    c.dosyaAdi = *a.dosyaAdi;
  if (a.faststart)
    c.faststart = *a.faststart;
  if (a.genislik)
    c.genislik = *a.genislik;
  if (a.goreliYol)
    c.goreliYol = *a.goreliYol;
  if (a.klasorYolu)
    c.klasorYolu = *a.klasorYolu;
  if (a.sonKonumMs)
    c.sonKonumMs = *a.sonKonumMs;
  if (a.sonSayfa)
    c.sonSayfa = *a.sonSayfa;
  if (a.sure)
    c.sure = *a.sure;
  if (a.thumbnailYolu)
    c.thumbnailYolu = *a.thumbnailYolu;
  if (a.yerelOnbellekYolu)
    c.yerelOnbellekYolu = *a.yerelOnbellekYolu;
  if (a.yukseklik)
    c.yukseklik = *a.yukseklik;
  c.guncelleme = an;
  return c;
}

} // namespace

QCoro::Task<qint64> OgeSorgulari::ogeGuncelle(QString uuid, OgeAlanlari a) {
  return vt::guncelle(db_, _alanlardan(a, saat().simdi()), uuidIle(uuid));
}

QCoro::Task<void> OgeSorgulari::ogeleriGuncelle(std::vector<std::pair<QString, OgeAlanlari>> guncellemeler) {
  if (guncellemeler.empty())
    return hicbirSey();
  // Stamped here, on the caller's thread, where the clock is read: once for the batch
  // (one transaction), since reading the local clock per row adds up on a large one.
  const QDateTime an = saat().simdi();
  std::vector<std::pair<OgelerCompanion, QString>> yazilacak;
  yazilacak.reserve(guncellemeler.size());
  for (const auto &[uuid, a] : guncellemeler)
    yazilacak.emplace_back(_alanlardan(a, an), uuid);
  return db_.islem([y = std::move(yazilacak)](vt::SqlBaglantisi &b) {
    for (const auto &[c, uuid] : y)
      b.guncelle(c, uuidIle(uuid));
  });
}

// Marks the row and keeps it in the table; ogeleriCanlandir is the way back.
QCoro::Task<qint64> OgeSorgulari::ogeSil(QString uuid) {
  OgelerCompanion c;
  c.silindi = true;
  c.guncelleme = saat().simdi();
  return vt::guncelle(db_, std::move(c), uuidIle(uuid));
}

QCoro::Task<void> OgeSorgulari::ogeleriSil(QStringList uuidler) {
  if (uuidler.isEmpty())
    return hicbirSey();
  // The raw UPDATE binds the stamp itself, so the time is converted to seconds first; writes
  // through a companion take the QDateTime.
  const qint64 an = vt::tarihSaniye(saat().simdi());
  return db_.islem([uuidler = std::move(uuidler), an](vt::SqlBaglantisi &b) {
    parcaliGuncelle(b, uuidler, QStringLiteral("silindi = 1, guncelleme = ?"), {an});
  });
}

// The current state is not tested, so a listed row that is already live gets a new stamp as well.
QCoro::Task<void> OgeSorgulari::ogeleriCanlandir(QStringList uuidler) {
  if (uuidler.isEmpty())
    return hicbirSey();
  const qint64 an = vt::tarihSaniye(saat().simdi());
  return db_.islem([uuidler = std::move(uuidler), an](vt::SqlBaglantisi &b) {
    parcaliGuncelle(b, uuidler, QStringLiteral("silindi = 0, guncelleme = ?"), {an});
  });
}

QCoro::Task<void> OgeSorgulari::klasorOgeleriniTemizle(QString klasorYolu, QSet<QString> gorulenler) {
  return klasorOgeleriniTemizle(std::move(klasorYolu), GorulenAnahtarlar(gorulenler));
}

// Marks as deleted the live local rows filed under exactly this folder text whose keys were not
// seen. The candidates come from the rows of the scan while those are still current, and otherwise
// from a query. With nothing seen, the whole folder is marked, so call this only after a scan that
// really covered it.
QCoro::Task<void> OgeSorgulari::klasorOgeleriniTemizle(QString klasorYolu, GorulenAnahtarlar gorulenler) {
  // Separate statements on purpose: the chunks written before a failing one stay.
  return db_.calistir([klasorYolu, gorulenler = std::move(gorulenler)](vt::SqlBaglantisi &b) {
    QStringList silinecek;
    const TaramaSatirlari *okunan = gorulenler.satirlar();
    // The stamp joins the connection's serial number, its count of written rows and the data
    // version; a difference in one of them sends the work to the query. The serial number is
    // tested first because the counts of two connections cannot be compared.
    if (okunan && okunan->damga.baglanti == b.seriNo() &&
        okunan->damga == DegisimDamgasi{b.seriNo(), b.yazilanSatirSayisi(), b.veriSurumu()}) {
      // Nothing written since the read: the folder's live rows are the ones it holds.
      if (const qsizetype klasor = okunan->klasorNo(klasorYolu); klasor >= 0)
        for (qsizetype i = 0; i < okunan->size(); ++i)
          if (okunan->klasorNo(i) == klasor && !okunan->silindi(i) && !gorulenler.satirGorulduMu(i))
            silinecek << okunan->uuid(i).toString();
    } else {
      b.sorgu(QStringLiteral("SELECT uuid, silindi FROM ogeler WHERE cihaz_id = '' AND klasor_yolu = ?"), {klasorYolu},
              [&](const vt::Satir &s) {
                QString u = s.metin(0);
                if (s.tamsayi(1) == 0 && !gorulenler.contains(u))
                  silinecek << std::move(u);
              });
    }
    // The keys are all collected by now, so the table is not changed while it is being read. Each
    // pass is one statement with its own time stamp: 900 keys are written as 400, 400 and 100.
    for (qsizetype i = 0; i < silinecek.size(); i += kTemizlikParcasi) {
      const qint64 an = vt::tarihSaniye(saat().simdi());
      parcaliGuncelle(b, silinecek.mid(i, kTemizlikParcasi), QStringLiteral("silindi = 1, guncelleme = ?"), {an},
                      kTemizlikParcasi);
    }
  });
}

// Really removes the rows, those marked deleted included, so ogeleriCanlandir cannot bring them
// back. The folder text has to match exactly; rows filed under a subfolder's own path stay.
QCoro::Task<qint64> OgeSorgulari::yerelKlasorOgeleriniSil(QString klasorYolu) {
  return vt::sil<OgelerTable>(db_, vt::ve(vt::esittir("cihaz_id", QString()), vt::esittir("klasor_yolu", klasorYolu)));
}

// The worker side stands apart from the method below so that it can run inside a transaction that
// is already open; it starts none itself.
void vt::ogelerDamgalaIs(SqlBaglantisi &b, const QStringList &uuidler, qint64 anSaniye) {
  parcaliGuncelle(b, uuidler, QStringLiteral("guncelleme = ?"), {anSaniye});
}

QCoro::Task<void> OgeSorgulari::ogelerDamgala(QStringList uuidler) {
  if (uuidler.isEmpty())
    return hicbirSey();
  const qint64 an = vt::tarihSaniye(saat().simdi());
  return db_.islem([uuidler = std::move(uuidler), an](vt::SqlBaglantisi &b) { vt::ogelerDamgalaIs(b, uuidler, an); });
}

// dosya_adi stays as it is, and yoldanBul searches by that column. When the last part of the path
// changes, the file name has to be written too, as ogeGuncelle can do.
QCoro::Task<qint64> OgeSorgulari::ogeYenidenKonumla(QString uuid, QString goreliYol) {
  OgelerCompanion c;
  c.goreliYol = goreliYol;
  c.guncelleme = saat().simdi();
  return vt::guncelle(db_, std::move(c), uuidIle(uuid));
}

QCoro::Task<void> OgeSorgulari::ogeleriYenidenKonumla(std::vector<std::pair<QString, QString>> konumlar) {
  if (konumlar.empty())
    return hicbirSey();
  const qint64 an = vt::tarihSaniye(saat().simdi());
  return db_.islem([k = std::move(konumlar), an](vt::SqlBaglantisi &b) {
    const QString sql = QStringLiteral("UPDATE ogeler SET goreli_yol = ?, guncelleme = ? WHERE uuid = ?");
    for (const auto &[uuid, goreli] : k)
      b.calistir(sql, {goreli, an, uuid}, {kOgeler});
  });
}

// Folder and relative path change in one update, so no reader sees the new folder joined to the
// old relative path.
QCoro::Task<qint64> OgeSorgulari::ogeYoluTasi(QString uuid, QString klasorYolu, QString goreliYol) {
  OgelerCompanion c;
  c.klasorYolu = klasorYolu;
  c.goreliYol = goreliYol;
  c.guncelleme = saat().simdi();
  return vt::guncelle(db_, std::move(c), uuidIle(uuid));
}

// `tarih` is the item's own date, by which the lists are sorted; guncelleme only records when the
// row was changed.
QCoro::Task<qint64> OgeSorgulari::ogeTarihGuncelle(QString uuid, QDateTime tarih) {
  OgelerCompanion c;
  c.tarih = tarih;
  c.guncelleme = saat().simdi();
  return vt::guncelle(db_, std::move(c), uuidIle(uuid));
}

// Leaves guncelleme alone, as the thumbnail update below does, so neither counts as a change of
// the item. An empty `cihazId` clears the mark.
QCoro::Task<qint64> OgeSorgulari::ogeYedekleyenIsaretle(QString uuid, QString cihazId) {
  OgelerCompanion c;
  c.yedekleyenCihazId = cihazId;
  return vt::guncelle(db_, std::move(c), uuidIle(uuid));
}

QCoro::Task<void> OgeSorgulari::ogelerYedekleyenIsaretle(QStringList uuidler, QString cihazId) {
  if (uuidler.isEmpty())
    return hicbirSey();
  return db_.islem([uuidler = std::move(uuidler), cihazId](vt::SqlBaglantisi &b) {
    parcaliGuncelle(b, uuidler, QStringLiteral("yedekleyen_cihaz_id = ?"), {cihazId});
  });
}

QCoro::Task<qint64> OgeSorgulari::ogeThumbnailGuncelle(QString uuid, QString thumbnailYolu) {
  OgelerCompanion c;
  c.thumbnailYolu = thumbnailYolu;
  return vt::guncelle(db_, std::move(c), uuidIle(uuid));
}

// ---- Reads ----

QCoro::Task<std::optional<Oge>> OgeSorgulari::ogeGetir(QString uuid) {
  // Finds deleted rows too, unlike ogeleriGetir, so the caller has to look at silindi.
  return db_.calistir([uuid](vt::SqlBaglantisi &b) { return ilki(b.sec<OgelerTable>(uuidIle(uuid), {}, 1)); });
}

QCoro::Task<std::vector<Oge>> OgeSorgulari::ogeleriGetir(QStringList uuidler) {
  if (uuidler.isEmpty())
    return bosListe();
  return db_.calistir([uuidler = std::move(uuidler)](vt::SqlBaglantisi &b) { return uuidlerleOku(b, uuidler); });
}

// Answers for each key, at its own position, whether a live local row has it; unknown keys give
// false. Two plans lead to the same answer, a pass over the table or look-ups by key, and only
// their cost differs.
QCoro::Task<std::vector<bool>> OgeSorgulari::canliYerelMi(QStringList uuidler) {
  if (uuidler.isEmpty())
    co_return std::vector<bool>{};
  QCoro::Task<std::vector<bool>> okuma = db_.calistir([uuidler = std::move(uuidler)](vt::SqlBaglantisi &b) {
    return b.islem([&] {
      const std::size_t n = std::size_t(uuidler.size());
      std::vector<bool> canli(n, false);
      // A look-up by key costs several rows of a plain pass over the table: when the
      // question names a good share of the rows, one pass over the keys is cheaper.
      const std::optional<vt::SqlDeger> enBuyuk = b.tekDeger(QStringLiteral("SELECT MAX(rowid) FROM ogeler"));
      // The largest rowid stands in for the row count because it is found without counting. Gaps
      // left by removed rows make it too large, which affects the choice of plan but not the
      // answer. An empty table gives NULL, hence 0, and the pass is taken.
      const qint64 satir = enBuyuk && std::holds_alternative<qint64>(*enBuyuk) ? std::get<qint64>(*enBuyuk) : 0;
      // With 10000 rows the pass begins at 2500 keys, as 2500 * 4 reaches 10000; 2499 keys give
      // 9996 and are looked up in runs.
      if (qint64(n) * kTaramaOrani >= satir) {
        // The pass compares the stored bytes with the asked keys' own, so no row is
        // decoded; a key asked twice answers from its first place.
        BaytKumesi sorulan;
        // Room for n keys of 32 bytes, the length of an item key. The set is filled, then
        // prepared, and only then searched.
        sorulan.ayir(n, qsizetype(n) * 32);
        for (const QString &u : uuidler)
          sorulan.ekleMetin(u);
        sorulan.hazirla();
        b.sorgu(QStringLiteral("SELECT uuid FROM ogeler WHERE cihaz_id = '' AND silindi = 0"), {},
                [&](const vt::Satir &s) {
                  if (const std::optional<std::size_t> i = sorulan.bul(s.utf8(0)))
                    canli[*i] = true;
                });
        // For the keys A, B, A the pass sets at most places 0 and 1, and place 2 copies its answer
        // from place 0. Copying in place works because a first place refers to itself.
        for (std::size_t i = 0; i < n; ++i)
          canli[i] = canli[sorulan.ilkYer(i)];
        return canli;
      }
      QSet<QString> bulunan;
      for (qsizetype i = 0; i < uuidler.size(); i += kParca) {
        const QStringList parca = uuidler.mid(i, kParca);
        vt::SqlDegerler d(parca.begin(), parca.end());
        b.sorgu(QStringLiteral("SELECT uuid FROM ogeler WHERE silindi = 0 AND cihaz_id = '' AND uuid IN (") +
                    vt::yerTutucular(parca.size()) + u')',
                d, [&](const vt::Satir &s) { bulunan.insert(s.metin(0)); });
      }
      for (std::size_t i = 0; i < n; ++i)
        canli[i] = bulunan.contains(uuidler[qsizetype(i)]);
      return canli;
    });
  });
  co_return co_await std::move(okuma);
}

QCoro::Task<QStringList> OgeSorgulari::klasorlerdekiYerelAnahtarlar(QStringList klasorYollari) {
  if (klasorYollari.isEmpty())
    co_return QStringList{};
  QCoro::Task<QStringList> okuma = db_.calistir([klasorYollari = std::move(klasorYollari)](vt::SqlBaglantisi &b) {
    QStringList l;
    // One list without runs, because the sort has to cover all folders together. The number of
    // folders is therefore the number of bound values.
    vt::SqlDegerler d(klasorYollari.begin(), klasorYollari.end());
    b.sorgu(QStringLiteral("SELECT uuid FROM ogeler WHERE cihaz_id = '' AND silindi = 0 AND klasor_yolu IN (") +
                vt::yerTutucular(klasorYollari.size()) + QStringLiteral(") ORDER BY ") + kYeniIlk,
            d, [&](const vt::Satir &s) { l << s.metin(0); });
    return l;
  });
  co_return co_await std::move(okuma);
}

QCoro::Task<std::vector<Oge>> OgeSorgulari::uzakCihazOgeleri(QString cihazId) {
  return vt::sec<OgelerTable>(db_, {QStringLiteral("cihaz_id = ? AND silindi = 0"), {cihazId}}, kYeniIlk);
}

QCoro::Task<std::vector<Oge>> OgeSorgulari::klasordekiOgeler(QString klasorYolu, QString altYol) {
  return db_.calistir([klasorYolu, altYol](vt::SqlBaglantisi &b) {
    const QString alt = QString(altYol).replace(u'\\', u'/');
    // The added slash keeps neighbours out: "alt" matches "alt" and "alt/a.jpg" but not
    // "alt2/a.jpg". Both sides are brought to "/" first, since stored paths may use either
    // separator.
    const QString altIle = alt + u'/';
    // There is no condition on cihaz_id, so rows of other devices with the same folder text are
    // included.
    auto l = b.sec<OgelerTable>({QStringLiteral("klasor_yolu = ? AND silindi = 0"), {klasorYolu}});
    std::erase_if(l, [&](const Oge &o) {
      const QString g = QString(o.goreliYol).replace(u'\\', u'/');
      return g != alt && !g.startsWith(altIle);
    });
    return l;
  });
}

QCoro::Task<std::vector<Oge>> OgeSorgulari::tumYerelOgelerSilinmisDahil() {
  return vt::sec<OgelerTable>(db_, vt::esittir("cihaz_id", QString()));
}

// Fills only the eleven selected columns; the other members of Oge keep their defaults, so do not
// treat these rows as complete records or write them back as such. Deleted rows are included. The
// indexes below follow the order of the SELECT list.
QCoro::Task<std::vector<Oge>> OgeSorgulari::yerelTaramaSatirlari() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    std::vector<Oge> l;
    b.sorgu(QStringLiteral("SELECT uuid, klasor_yolu, dosya_adi, goreli_yol, boyut, silindi, thumbnail_yolu, "
                           "thumb_hata_boyut, yedekleyen_cihaz_id, sure, faststart FROM ogeler WHERE cihaz_id = ''"),
            {}, [&](const vt::Satir &s) {
              Oge o;
              o.uuid = s.metin(0);
              o.klasorYolu = s.metin(1);
              o.dosyaAdi = s.metin(2);
              o.goreliYol = s.metin(3);
              o.boyut = s.tamsayi(4);
              o.silindi = s.tamsayi(5) != 0;
              o.thumbnailYolu = s.metin(6);
              o.thumbHataBoyut = s.tamsayi(7);
              o.yedekleyenCihazId = s.metin(8);
              o.sure = s.tamsayi(9);
              o.faststart = s.tamsayi(10);
              l.push_back(std::move(o));
            });
    return l;
  });
}

QCoro::Task<std::vector<Oge>> OgeSorgulari::tumYerelOgeler() {
  return vt::sec<OgelerTable>(db_, {QStringLiteral("cihaz_id = '' AND silindi = 0"), {}}, kYeniIlk);
}

QCoro::Task<std::vector<Oge>> OgeSorgulari::yerelOgeler() { return tumYerelOgeler(); }

QCoro::Task<std::optional<Oge>> OgeSorgulari::yedeklenmisKopya(QString uuid) {
  // An empty key would match the backed-up rows that have no kaynak_uuid, so it is answered with
  // nothing before the table is asked.
  if (uuid.isEmpty())
    return db_.calistir([](vt::SqlBaglantisi &) { return std::optional<Oge>(); });
  return db_.calistir([uuid](vt::SqlBaglantisi &b) {
    return ilki(b.sec<OgelerTable>(
        {QStringLiteral("kaynak_uuid = ? AND silindi = 0 AND yedekleyen_cihaz_id <> ''"), {uuid}}, {}, 1));
  });
}

QCoro::Task<std::vector<Oge>> OgeSorgulari::gelenlerBirKez() {
  return vt::sec<OgelerTable>(db_, {QStringLiteral("kaynak_cihaz_id <> '' AND silindi = 0"), {}});
}

QCoro::Task<std::vector<Oge>> OgeSorgulari::yedeklenmisOgeler(QString cihazId) {
  return vt::sec<OgelerTable>(db_, {QStringLiteral("yedekleyen_cihaz_id = ? AND silindi = 0"), {cihazId}});
}

QCoro::Task<OgeSorgulari::YedekKopyalari> OgeSorgulari::yedekKopyalari(QString cihazId) {
  return db_.calistir([cihazId](vt::SqlBaglantisi &b) {
    YedekKopyalari l;
    YedekKopyalari::Metin klasor;
    bool klasorVar = false;
    const auto ekle = [&l](QByteArrayView v) {
      // The start is taken before the append. Texts are kept as offset and length, since the
      // buffer may move while it grows: after 64 bytes, "/foto" is stored as {64, 5}.
      const YedekKopyalari::Metin m{l.bayt.size(), v.size()};
      l.bayt.append(v.data(), v.size());
      return m;
    };
    b.sorgu(
        QStringLiteral("SELECT uuid, kaynak_uuid, klasor_yolu, CASE WHEN goreli_yol = '' THEN dosya_adi ELSE "
                       "goreli_yol END, yerel_onbellek_yolu, cihaz_id = '' FROM ogeler WHERE yedekleyen_cihaz_id = ? "
                       "AND silindi = 0"),
        {cihazId}, [&](const vt::Satir &s) {
          YedekKopyalari::Satir k;
          k.uuid = ekle(s.utf8(0));
          k.kaynakUuid = ekle(s.utf8(1));
          const QByteArrayView kl = s.utf8(2);
          // Consecutive rows of one folder share a single stored copy. Only the previous folder is
          // compared, so one that returns later is stored again, which costs bytes but changes no
          // result. klasorVar sets the first row apart from a folder that is really empty.
          if (!klasorVar || l.gorunum(klasor) != kl) {
            klasor = ekle(kl);
            klasorVar = true;
          }
          k.klasorYolu = klasor;
          k.ikinciYol = ekle(s.utf8(3));
          k.yerelOnbellekYolu = ekle(s.utf8(4));
          k.yerel = s.tamsayi(5) != 0;
          l.satirlar.push_back(k);
        });
    return l;
  });
}

QCoro::Task<QStringList> OgeSorgulari::uzakKapakUuidleri(QString cihazId) {
  return db_.calistir([cihazId](vt::SqlBaglantisi &b) {
    QStringList l;
    b.sorgu(
        QStringLiteral(
            "SELECT uuid FROM ogeler WHERE cihaz_id = ? AND silindi = 0 ORDER BY tarih DESC, dosya_adi, uuid LIMIT 60"),
        {cihazId}, [&](const vt::Satir &s) { l << s.metin(0); });
    return l;
  });
}

QCoro::Task<qint64> OgeSorgulari::kayitliCihazOgeSayisi(QString cihazId) {
  return db_.calistir([cihazId](vt::SqlBaglantisi &b) -> qint64 {
    const auto d =
        b.tekDeger(QStringLiteral("SELECT count(uuid) FROM ogeler WHERE cihaz_id = ? AND silindi = 0"), {cihazId});
    const auto *n = d ? std::get_if<qint64>(&*d) : nullptr;
    return n ? *n : 0;
  });
}

QCoro::Task<OgeSorgulari::OgeOzeti> OgeSorgulari::klasorYerelOzet(QString klasorYolu) {
  // The folder itself and the folders below it: a plain prefix comparison on the
  // folder and its separator, so "%" and "_" in paths are ordinary characters.
  const QString onEk = klasorYolu.endsWith(u'/') ? klasorYolu : klasorYolu + u'/';
  return db_.calistir([klasorYolu, onEk](vt::SqlBaglantisi &b) {
    OgeOzeti o;
    // For /m/foto this counts /m/foto and /m/foto/2020 but not /m/foto2. The sum over no rows is
    // NULL, which coalesce turns into 0.
    b.sorgu(QStringLiteral("SELECT count(*), coalesce(sum(boyut), 0) FROM ogeler WHERE cihaz_id = '' AND silindi = 0 "
                           "AND (klasor_yolu = ? OR substr(klasor_yolu, 1, length(?)) = ?)"),
            {klasorYolu, onEk, onEk}, [&](const vt::Satir &s) {
              o.adet = s.tamsayi(0);
              o.boyut = s.tamsayi(1);
            });
    return o;
  });
}

QCoro::Task<std::vector<Oge>> OgeSorgulari::ogeAdiIleAra(QString metin, qint64 limit) {
  // Lowered here because the column side goes through kucuk_harf: LIKE itself ignores case only
  // for ASCII, so other capitals would not match. A blank text finds nothing rather than
  // everything.
  const QString aranan = metin.trimmed().toLower();
  if (aranan.isEmpty())
    return bosListe();
  // kucuk_harf folds every script (SQLite's lower() only ASCII); "%", "_" and "\" in
  // the text are matched as themselves.
  QString desen;
  desen.reserve(aranan.size() + 2);
  // The text a_b% becomes a\_b\%, and the outer "%" signs added below let it match anywhere in the
  // name.
  for (QChar c : aranan) {
    if (c == u'%' || c == u'_' || c == u'\\')
      desen += u'\\';
    desen += c;
  }
  return vt::sec<OgelerTable>(
      db_, {QStringLiteral("silindi = 0 AND kucuk_harf(dosya_adi) LIKE ? ESCAPE '\\'"), {u'%' + desen + u'%'}},
      kYeniIlk, limit);
}

// ---- Plain watches ----

namespace {

// Two kinds of rows belong to a device here: those it backs up, and local copies that name both
// the device and the item they came from. The device id is bound twice, once for each half.
vt::Kosul esitlenenKosulu(const QString &cihazId) {
  return vt::Kosul{QStringLiteral("silindi = 0 AND (yedekleyen_cihaz_id = ? OR (cihaz_id = '' AND kaynak_cihaz_id = ? "
                                  "AND kaynak_uuid <> ''))"),
                   {cihazId, cihazId}};
}

} // namespace

QCoro::Task<std::vector<Oge>> OgeSorgulari::esitlenenOgeler(QString cihazId) {
  const vt::Kosul k = esitlenenKosulu(cihazId);
  return db_.calistir([k](vt::SqlBaglantisi &b) { return b.sec<OgelerTable>(k, kYeniIlk); });
}

SonDegerAkisi<std::vector<Oge>> OgeSorgulari::esitlenenOgeleriIzle(QString cihazId, std::optional<QString> tur) {
  vt::Kosul k = esitlenenKosulu(cihazId);
  if (tur)
    k = vt::ve(k, vt::esittir("tur", *tur));
  return db_.izle<std::vector<Oge>>({kOgeler}, [k](vt::SqlBaglantisi &b) { return b.sec<OgelerTable>(k, kYeniIlk); });
}

SonDegerAkisi<std::vector<Oge>> OgeSorgulari::uzakCihazOgeleriTurIzle(QString cihazId, QString tur) {
  vt::Kosul k{QStringLiteral("cihaz_id = ? AND tur = ? AND silindi = 0"), {cihazId, tur}};
  return db_.izle<std::vector<Oge>>({kOgeler}, [k](vt::SqlBaglantisi &b) { return b.sec<OgelerTable>(k, kYeniIlk); });
}

SonDegerAkisi<std::vector<Oge>> OgeSorgulari::alinanOgeleriIzle(QString cihazId) {
  // The empty kaynak_uuid sets these rows apart from the local copies in esitlenenKosulu, which
  // require one. They are sorted by last change, not by item date.
  vt::Kosul k{QStringLiteral("kaynak_cihaz_id = ? AND kaynak_uuid = '' AND silindi = 0"), {cihazId}};
  return db_.izle<std::vector<Oge>>(
      {kOgeler}, [k](vt::SqlBaglantisi &b) { return b.sec<OgelerTable>(k, QStringLiteral("guncelleme DESC")); });
}

SonDegerAkisi<std::vector<Oge>> OgeSorgulari::ogeleriUuidleIzle(QStringList uuidler) {
  if (uuidler.isEmpty()) {
    SonDegerAkisi<std::vector<Oge>> bos;
    // The stream is given its value right away, so a listener gets an empty list and no watch on
    // the table is needed.
    bos.yayinla({});
    return bos;
  }
  return db_.izle<std::vector<Oge>>({kOgeler}, [uuidler](vt::SqlBaglantisi &b) {
    auto l = uuidlerleOku(b, uuidler);
    // Sorting in SQL would order each run only by itself: 700 keys arrive as runs of 500 and 200,
    // which are brought into one order here.
    std::sort(l.begin(), l.end(), [](const Oge &a, const Oge &c) {
      if (a.tarih != c.tarih)
        return a.tarih > c.tarih;
      if (a.dosyaAdi != c.dosyaAdi)
        return a.dosyaAdi < c.dosyaAdi;
      return a.uuid < c.uuid;
    });
    return l;
  });
}

SonDegerAkisi<std::vector<Oge>> OgeSorgulari::tumGelenlerIzle() {
  // Local rows only, whether they came from a device or are backed up by one; gelenlerBirKez asks
  // for the origin alone and takes the rows of all devices.
  vt::Kosul k{QStringLiteral("cihaz_id = '' AND silindi = 0 AND (kaynak_cihaz_id <> '' OR yedekleyen_cihaz_id <> '')"),
              {}};
  return db_.izle<std::vector<Oge>>({kOgeler}, [k](vt::SqlBaglantisi &b) { return b.sec<OgelerTable>(k, kYeniIlk); });
}

} // namespace kavilo
