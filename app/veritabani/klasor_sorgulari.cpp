/*
 * Reads and writes folders, albums, album memberships and source devices. Public methods hand a
 * lambda to the database object: `calistir` for a plain job, `islem` for a transaction, `izle` for
 * a read tied to the tables it names. The lambdas capture their arguments by value, because they
 * run later on the worker. The SQL itself sits largely in helpers that take the connection, so
 * several steps can share one job. Albums of shared mode are matched by name, album name plus
 * separator plus device label, so the code that builds, checks and cleans them must agree on that
 * form.
 */
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/senkron_ayari_isleri.h"
#include "cekirdek/saat.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QDebug>

namespace kavilo {

using namespace vt;

namespace {

std::vector<Klasor> aktifKlasorleriOku(SqlBaglantisi &b) { return b.sec<KlasorlerTable>(esittir("aktif", qint64(1))); }

std::vector<Album> albumleriOku(SqlBaglantisi &b) {
  // Newest first is more than display order: uzakAlbumEkleIs relies on it to settle which of
  // several equally named albums it keeps.
  return b.sec<AlbumlerTable>({}, QStringLiteral("\"olusturma_tarihi\" DESC"));
}

// Reads the items of one album, or of all albums when `albumId` is absent. The join gives one row
// per membership, so without an id an item in two albums comes back twice; tumAlbumOgeleriIzle
// filters those repeats. Items marked `silindi` are left out although their membership rows may
// remain.
std::vector<Oge> albumOgeleriOku(SqlBaglantisi &b, std::optional<qint64> albumId) {
  QString sql = QStringLiteral("SELECT ") + onEkliSutunlar<OgelerTable>("o") +
                QStringLiteral(" FROM \"ogeler\" o INNER JOIN \"album_ogeler\" ao ON ao.\"oge_uuid\" = o.\"uuid\""
                               " WHERE o.\"silindi\" = 0");
  SqlDegerler d;
  if (albumId) {
    sql += QStringLiteral(" AND ao.\"album_id\" = ?");
    d.push_back(*albumId);
  }
  // The uuid breaks ties between items of equal date and file name, so repeated reads give the
  // same order.
  sql += QStringLiteral(" ORDER BY o.\"tarih\" DESC, o.\"dosya_adi\", o.\"uuid\"");
  return b.kayitlar<OgelerTable>(sql, d, QStringLiteral("o"));
}

QStringList albumOgeUuidleriOku(SqlBaglantisi &b, qint64 albumId) {
  QStringList l;
  b.sorgu(QStringLiteral("SELECT \"oge_uuid\" FROM \"album_ogeler\" WHERE \"album_id\" = ?"), {albumId},
          [&](const Satir &s) { l << s.metin(0); });
  return l;
}

// As an upsert, adding an item that is already in the album is no error; uzakAlbumEkleIs counts on
// this when it adds keys without checking first.
void albumeOgeEkleIs(SqlBaglantisi &b, qint64 albumId, const QString &ogeUuid) {
  b.ekle(AlbumOgelerCompanion::insert(albumId, ogeUuid), EklemeKipi::VarsaGuncelle);
}

// `sutun IN (…)` over `anahtarlar` in runs of 500, one statement per run.
void parcaParcaCalistir(SqlBaglantisi &b, const QString &bas, const SqlDegerler &onDegerler, const QString &sutun,
                        const QStringList &anahtarlar, const QString &tablo) {
  const std::vector<QString> hepsi(anahtarlar.begin(), anahtarlar.end());
  for (const auto &parca : parcala(hepsi, 500)) {
    // Every run starts again from `onDegerler`, whose placeholders stand in `bas`, ahead of the IN
    // list. With one leading value, 1200 keys make three statements binding 501, 501 and 201
    // values.
    SqlDegerler d = onDegerler;
    for (const auto &a : parca)
      d.push_back(a);
    b.calistir(bas + tirnakla(sutun) + QStringLiteral(" IN (") + yerTutucular(qsizetype(parca.size())) + u')', d,
               {tablo});
  }
}

// A label or album name that would make a shared album's name ambiguous.
bool ayiriciVar(const QString &s) { return s.contains(KlasorSorgulari::albumAyirici); }

} // namespace

// The spaces belong to the separator, so a name with a bare middle dot inside a word does not
// count as holding it.
const QString KlasorSorgulari::albumAyirici = QStringLiteral(" \u00B7 ");

// ---- Folders ----

QCoro::Task<std::vector<Klasor>> KlasorSorgulari::aktifKlasorler() {
  return db_.calistir([](SqlBaglantisi &b) { return aktifKlasorleriOku(b); });
}

QCoro::Task<std::vector<Klasor>> KlasorSorgulari::tumKlasorler() {
  return db_.calistir([](SqlBaglantisi &b) { return b.sec<KlasorlerTable>(); });
}

SonDegerAkisi<std::vector<Klasor>> KlasorSorgulari::uygulamaKlasorleriniIzle() {
  return db_.izle<std::vector<Klasor>>({QStringLiteral("klasorler")}, [](SqlBaglantisi &b) {
    return b.sec<KlasorlerTable>({QStringLiteral("\"kaynak_uygulama\" IS NOT NULL AND \"aktif\" = 1"), {}});
  });
}

namespace {
// Inserts `kayit`; when its path is stored already, writes its columns on that row.
void _klasorEkleIs(SqlBaglantisi &b, const KlasorlerCompanion &kayit) {
  // The conflict target is the unique path, not the key: an upsert of its own.
  Ifade ifade = eklemeIfadesi<KlasorlerTable>(kayit);
  // "excluded" is the row the insert proposed. Assigning only the columns of `kayit` leaves the
  // others on the stored row alone: a record with `yol` and `aktif` does not reset a folder's
  // other settings.
  QStringList atamalar;
  for (const auto &[ad, deger] : sutunHaritasi<KlasorlerTable>(kayit)) {
    Q_UNUSED(deger);
    const QString a = tirnakla(QString::fromUtf8(ad));
    atamalar << a + QStringLiteral(" = \"excluded\".") + a;
  }
  ifade.sql += QStringLiteral(" ON CONFLICT(\"yol\") DO UPDATE SET ") + atamalar.join(QStringLiteral(", "));
  b.calistir(ifade, {QStringLiteral("klasorler")});
}
} // namespace

QCoro::Task<void> KlasorSorgulari::klasorEkle(KlasorlerCompanion kayit) {
  return db_.calistir([kayit](SqlBaglantisi &b) { _klasorEkleIs(b, kayit); });
}

// One transaction for the whole list, so a failure at one folder does not leave the earlier ones
// stored alone.
QCoro::Task<void> KlasorSorgulari::klasorlerEkle(std::vector<KlasorlerCompanion> kayitlar) {
  return db_.islem([kayitlar](SqlBaglantisi &b) {
    for (const KlasorlerCompanion &k : kayitlar)
      _klasorEkleIs(b, k);
  });
}

QCoro::Task<qint64> KlasorSorgulari::klasorSil(qint64 id) {
  return db_.calistir([id](SqlBaglantisi &b) { return b.sil<KlasorlerTable>(esittir("id", id)); });
}

// Marks the folder's items as deleted and removes the folder row in one transaction. The result
// counts the items marked, not the folder row. The path must match exactly, so items stored under
// a subfolder's path are not touched.
QCoro::Task<qint64> KlasorSorgulari::klasoruOgeleriyleSil(qint64 id, QString yol) {
  // Taken when the method is called, not when the job runs, and in seconds, the unit the date
  // columns store.
  const qint64 an = tarihSaniye(saat().simdi());
  return db_.islem([id, yol, an](SqlBaglantisi &b) {
    // Skipping rows already `silindi` keeps their earlier `guncelleme` and leaves them out of the
    // count.
    const qint64 n = b.calistir(QStringLiteral("UPDATE \"ogeler\" SET \"silindi\" = 1, \"guncelleme\" = ? "
                                               "WHERE \"cihaz_id\" = '' AND \"silindi\" = 0 AND \"klasor_yolu\" = ?"),
                                {an, yol}, {QStringLiteral("ogeler")});
    b.sil<KlasorlerTable>(esittir("id", id));
    return n;
  });
}

// Changes the path on the folder row only; items keep the `klasor_yolu` they were stored with.
QCoro::Task<qint64> KlasorSorgulari::klasorYoluGuncelle(qint64 id, QString yol) {
  return db_.calistir([id, yol](SqlBaglantisi &b) {
    KlasorlerCompanion c;
    c.yol = yol;
    return b.guncelle(c, esittir("id", id));
  });
}

QCoro::Task<qint64> KlasorSorgulari::klasorOtoSiniflandirAyarla(qint64 id, bool deger) {
  return db_.calistir([id, deger](SqlBaglantisi &b) {
    // A partial row with one slot set: the update writes that column and leaves the folder's other
    // settings as they are.
    KlasorlerCompanion c;
    c.otomatikSiniflandir = deger;
    return b.guncelle(c, esittir("id", id));
  });
}

// Can only switch the setting on; there is no argument for switching it off.
QCoro::Task<qint64> KlasorSorgulari::klasorKategorizeAyarla(qint64 id) {
  return db_.calistir([id](SqlBaglantisi &b) {
    KlasorlerCompanion c;
    c.kategorizeEt = true;
    return b.guncelle(c, esittir("id", id));
  });
}

// ---- Albums ----

QCoro::Task<std::vector<Album>> KlasorSorgulari::tumAlbumler() {
  return db_.calistir([](SqlBaglantisi &b) { return albumleriOku(b); });
}

SonDegerAkisi<std::vector<Album>> KlasorSorgulari::albumleriIzle() {
  return db_.izle<std::vector<Album>>({QStringLiteral("albumler")}, [](SqlBaglantisi &b) { return albumleriOku(b); });
}

QCoro::Task<Album> KlasorSorgulari::albumOlustur(AlbumlerCompanion kayit) {
  return db_.calistir([kayit](SqlBaglantisi &b) {
    const qint64 id = b.ekle(kayit);
    // Read back in the same job, so the caller gets the assigned id and the values the table
    // filled in for absent columns.
    return b.sec<AlbumlerTable>(esittir("id", id)).at(0);
  });
}

QCoro::Task<qint64> KlasorSorgulari::albumYenidenAdlandir(qint64 id, QString ad) {
  return db_.calistir([id, ad](SqlBaglantisi &b) {
    AlbumlerCompanion c;
    c.ad = ad;
    return b.guncelle(c, esittir("id", id));
  });
}

// Deletes what refers to the album (item memberships, link memberships, sync settings) before the
// album itself. The items and links stay. It opens its own transaction because the cleanup of
// empty albums calls it from a plain job; under albumSil it runs inside the one already open.
void KlasorSorgulari::albumuSilIs(SqlBaglantisi &b, qint64 id) {
  b.islem([&] {
    b.sil<AlbumOgelerTable>(esittir("album_id", id));
    b.sil<BaglantiAlbumleriTable>(esittir("album_id", id));
    b.sil<SenkronAyarlariTable>(esittir("album_id", id));
    b.sil<AlbumlerTable>(esittir("id", id));
  });
}

QCoro::Task<void> KlasorSorgulari::albumSil(qint64 id) {
  return db_.islem([id](SqlBaglantisi &b) { albumuSilIs(b, id); });
}

QCoro::Task<void> KlasorSorgulari::albumeOgeEkle(qint64 albumId, QString ogeUuid) {
  return db_.calistir([albumId, ogeUuid](SqlBaglantisi &b) { albumeOgeEkleIs(b, albumId, ogeUuid); });
}

// The same read as KlasorSorgulari::albumOgeUuidleri for code that already holds the connection,
// without queuing another job.
QStringList vt::albumOgeUuidleriIs(SqlBaglantisi &b, qint64 albumId) { return albumOgeUuidleriOku(b, albumId); }

QCoro::Task<QStringList> KlasorSorgulari::albumOgeUuidleri(qint64 albumId) {
  return db_.calistir([albumId](SqlBaglantisi &b) { return albumOgeUuidleriOku(b, albumId); });
}

SonDegerAkisi<std::vector<Oge>> KlasorSorgulari::albumOgeleriIzle(qint64 albumId) {
  // Both tables are named because the result changes with a membership as well as with an item's
  // own columns, such as `silindi`.
  return db_.izle<std::vector<Oge>>({QStringLiteral("ogeler"), QStringLiteral("album_ogeler")},
                                    [albumId](SqlBaglantisi &b) { return albumOgeleriOku(b, albumId); });
}

SonDegerAkisi<std::vector<Oge>> KlasorSorgulari::tumAlbumOgeleriIzle() {
  return db_.izle<std::vector<Oge>>({QStringLiteral("ogeler"), QStringLiteral("album_ogeler")}, [](SqlBaglantisi &b) {
    std::vector<Oge> l;
    // Keeps the first row of each item. The rows carry item columns only, so the repeats are
    // identical and dropping them loses nothing; the date order stays.
    QSet<QString> gorulen;
    for (auto &o : albumOgeleriOku(b, std::nullopt)) {
      if (gorulen.contains(o.uuid))
        continue;
      gorulen.insert(o.uuid);
      l.push_back(std::move(o));
    }
    return l;
  });
}

QCoro::Task<QHash<QString, QString>> KlasorSorgulari::ogeAlbumAdlari() {
  return db_.calistir([](SqlBaglantisi &b) {
    QHash<QString, QString> h;
    b.sorgu(QStringLiteral("SELECT ao.\"oge_uuid\", a.\"ad\" FROM \"album_ogeler\" ao"
                           " INNER JOIN \"albumler\" a ON a.\"id\" = ao.\"album_id\""),
            {}, [&](const Satir &s) {
              const QString k = s.metin(0);
              // An item in several albums gets the name from the first row read. The query has no
              // ORDER BY, so callers must not depend on which album that is.
              if (!h.contains(k))
                h.insert(k, s.metin(1));
            });
    return h;
  });
}

// Gives the albums that hold items of one folder, each with the relative paths of those items.
// Albums without a live item there are absent, since the inner joins yield no row for them.
QCoro::Task<std::vector<KlasorSorgulari::KlasorAlbumu>> KlasorSorgulari::klasorAlbumleri(QString klasorYolu) {
  return db_.calistir([klasorYolu](SqlBaglantisi &b) {
    std::vector<KlasorAlbumu> sonuc;
    // Maps an album id to its index in `sonuc`. An index stays valid when the vector grows; a
    // pointer to an element would not.
    QHash<qint64, std::size_t> yer;
    b.sorgu(QStringLiteral("SELECT a.\"id\", a.\"ad\", a.\"olusturma_tarihi\", a.\"sabit_mi\", a.\"paylasim_modu\","
                           " o.\"goreli_yol\", o.\"dosya_adi\" FROM \"album_ogeler\" ao"
                           " INNER JOIN \"albumler\" a ON a.\"id\" = ao.\"album_id\""
                           " INNER JOIN \"ogeler\" o ON o.\"uuid\" = ao.\"oge_uuid\""
                           " WHERE o.\"cihaz_id\" = '' AND o.\"silindi\" = 0 AND o.\"klasor_yolu\" = ?"
                           " ORDER BY a.\"id\""),
            {klasorYolu}, [&](const Satir &s) {
              const qint64 id = s.tamsayi(0);
              auto it = yer.constFind(id);
              if (it == yer.constEnd()) {
                // The size before the push is the index the new entry will have.
                it = yer.insert(id, sonuc.size());
                Album a;
                a.id = id;
                a.ad = s.metin(1);
                a.olusturmaTarihi = saniyeTarih(s.tamsayi(2));
                a.sabitMi = s.tamsayi(3) != 0;
                a.paylasimModu = s.tamsayi(4) != 0;
                sonuc.push_back({std::move(a), {}});
              }
              QString yol = s.metin(5);
              // Items without a relative path are listed by file name. Separators are then
              // unified, so a\b.jpg and a/b.jpg give the same text.
              if (yol.isEmpty())
                yol = s.metin(6);
              yol.replace(u'\\', u'/');
              sonuc[*it].goreliYollar << yol;
            });
    return sonuc;
  });
}

// ---- Shared-mode albums ----

void KlasorSorgulari::uzakAlbumEkleIs(SqlBaglantisi &b, const QString &etiket,
                                      const std::vector<std::pair<QString, QString>> &albumAdlari) {
  // Each pair is an item's uuid and its album name. With the label "Ev", the name "Tatil" becomes
  // "Tatil · Ev", which keeps it apart from a "Tatil" of another device.
  const QString sonEk = albumAyirici + etiket;
  // The vector keeps the albums in order of first appearance, which is also the order they are
  // created in; the hash only finds an album's place in it.
  std::vector<std::pair<QString, QStringList>> gruplar;
  QHash<QString, std::size_t> grupYeri;
  for (const auto &[anahtar, ad] : albumAdlari) {
    const QString tamAd = ad + sonEk;
    auto it = grupYeri.find(tamAd);
    if (it == grupYeri.end()) {
      it = grupYeri.insert(tamAd, gruplar.size());
      gruplar.push_back({tamAd, {}});
    }
    gruplar[*it].second << anahtar;
  }
  // Newest first, so among equal names the oldest album is the one kept.
  QHash<QString, Album> adla;
  for (const auto &a : albumleriOku(b))
    adla.insert(a.ad, a);

  b.islem([&] {
    for (const auto &[tamAd, anahtarlar] : gruplar) {
      std::optional<Album> album;
      if (auto it = adla.find(tamAd); it != adla.end()) {
        album = *it;
      } else {
        auto yeni = AlbumlerCompanion::insert(tamAd, saat().simdi());
        yeni.paylasimModu = true;
        const qint64 id = b.ekle(yeni);
        album = b.sec<AlbumlerTable>(esittir("id", id)).at(0);
        adla.insert(tamAd, *album);
      }
      // Must be read before the inserts below, otherwise every key would look like an old member.
      const QStringList onceki = albumOgeUuidleriOku(b, album->id);
      const QSet<QString> oncekiKume(onceki.begin(), onceki.end());
      QStringList yeniler;
      for (const auto &k : anahtarlar) {
        albumeOgeEkleIs(b, album->id, k);
        // The second test covers a key given twice for the same album.
        if (!oncekiKume.contains(k) && !yeniler.contains(k))
          yeniler << k;
      }
      if (!yeniler.isEmpty())
        parcaParcaCalistir(b, QStringLiteral("UPDATE \"ogeler\" SET \"thumb_hata_boyut\" = -1 WHERE "), {},
                           QStringLiteral("uuid"), yeniler, QStringLiteral("ogeler"));
    }
  });
}

// Removes shared-mode albums that show no items. Other albums are skipped even when empty. An
// album whose remaining members are all `silindi` counts as empty here, because albumOgeleriOku
// leaves those out. The album list is read whole before the loop, so deleting does not disturb it.
void KlasorSorgulari::bosPaylasilanAlbumleriTemizleIs(SqlBaglantisi &b) {
  for (const auto &a : albumleriOku(b)) {
    if (!a.paylasimModu)
      continue;
    if (albumOgeleriOku(b, a.id).empty())
      albumuSilIs(b, a.id);
  }
}

QCoro::Task<void> KlasorSorgulari::uzakAlbumEkle(QString etiket, std::vector<std::pair<QString, QString>> albumAdlari) {
  // A plain job is enough, as uzakAlbumEkleIs opens its own transaction for the writes.
  return db_.calistir([etiket, albumAdlari](SqlBaglantisi &b) { uzakAlbumEkleIs(b, etiket, albumAdlari); });
}

QCoro::Task<void> KlasorSorgulari::bosPaylasilanAlbumleriTemizle() {
  return db_.calistir([](SqlBaglantisi &b) { bosPaylasilanAlbumleriTemizleIs(b); });
}

// Brings a device's shared albums in line with what it reports. `anahtarlar` are the item keys the
// report covers, `albumAdlari` the album name of those that have one. Keys are first taken out of
// albums they no longer belong to, then added to their named ones, and empty shared albums go
// last. Memberships of keys outside `anahtarlar` are not removed by the first step.
QCoro::Task<void> KlasorSorgulari::uzakAlbumBagla(QString etiket, std::vector<std::pair<QString, QString>> albumAdlari,
                                                  QStringList anahtarlar) {
  if (etiket.trimmed().isEmpty() || ayiriciVar(etiket)) {
    qWarning().noquote() << "Veritabani: paylaşılan albümler eşlenmedi, geçersiz etiket:" << etiket;
    // An empty job, so the caller still gets a task it can await.
    return db_.calistir([](SqlBaglantisi &) {});
  }
  // A name holding the separator could pass for another device's album: such entries
  // count as carrying no album name.
  std::vector<std::pair<QString, QString>> gecerli;
  int atlanan = 0;
  for (auto &g : albumAdlari) {
    if (ayiriciVar(g.second))
      ++atlanan;
    else
      gecerli.push_back(std::move(g));
  }
  if (atlanan > 0)
    qWarning().noquote() << "Veritabani:" << atlanan << "öğenin albüm adı ayırıcı içerdiği için yok sayıldı";

  return db_.calistir([etiket, gecerli, anahtarlar](SqlBaglantisi &b) {
    const QString sonEk = albumAyirici + etiket;
    QHash<QString, QString> adlar;
    for (const auto &[k, ad] : gecerli)
      adlar.insert(k, ad);

    std::vector<Album> paylasilan;
    // Picks this label's albums only. For the label "Ev", "Tatil · Ev" is taken, but "Tatil · Is ·
    // Ev" is not: what precedes the suffix still holds a separator.
    for (const auto &a : albumleriOku(b))
      if (a.paylasimModu && a.ad.endsWith(sonEk) && !ayiriciVar(a.ad.left(a.ad.size() - sonEk.size())))
        paylasilan.push_back(a);

    b.islem([&] {
      for (const auto &a : paylasilan) {
        QStringList cikanlar;
        for (const auto &k : anahtarlar) {
          // A key leaves the album when it has no name now or a different one. If it moved from
          // "Tatil" to "Yaz", it is taken out of "Tatil · Ev" here and added to "Yaz · Ev" below.
          auto it = adlar.constFind(k);
          if (it == adlar.constEnd() || *it + sonEk != a.ad)
            cikanlar << k;
        }
        if (!cikanlar.isEmpty())
          parcaParcaCalistir(b, QStringLiteral("DELETE FROM \"album_ogeler\" WHERE \"album_id\" = ? AND "), {a.id},
                             QStringLiteral("oge_uuid"), cikanlar, QStringLiteral("album_ogeler"));
      }
    });
    if (!gecerli.empty())
      uzakAlbumEkleIs(b, etiket, gecerli);
    // Must follow the additions: an album emptied above may have just been filled again, and
    // removing it earlier would recreate it under a new id and lose its sync settings.
    bosPaylasilanAlbumleriTemizleIs(b);
  });
}

// ---- Source devices ----

QCoro::Task<void> KlasorSorgulari::kaynakCihazKaydet(QString ad, QString cihazId, QString kullaniciAdi,
                                                     QString kullaniciId, QString platform, QString profilFotoYolu) {
  // Without an id there is no row to write, so the task completes without touching the table.
  if (cihazId.isEmpty())
    return db_.calistir([](SqlBaglantisi &) {});
  const QDateTime simdi = saat().simdi();
  // Reading the old row and writing the merged one share a transaction, so the values kept are
  // those stored at that moment.
  return db_.islem([=](SqlBaglantisi &b) {
    const auto l = b.sec<KaynakCihazlarTable>(esittir("cihaz_id", cihazId));
    const std::optional<KaynakCihaz> eski = l.empty() ? std::nullopt : std::optional<KaynakCihaz>(l.front());
    // Chooses the trimmed new value, else the stored one, else an empty text. With "Ev" stored, a
    // blank name leaves "Ev", while " Is " replaces it with "Is". A report that lacks a field
    // therefore cannot erase it.
    auto sec = [](const QString &yeni, const QString *kayitli) {
      const QString t = yeni.trimmed();
      if (!t.isEmpty())
        return t;
      return kayitli ? *kayitli : QString();
    };
    // `guncelleme` is renewed on every call, even when no other value changes.
    auto c = KaynakCihazlarCompanion::insert(cihazId, simdi);
    c.ad = sec(ad, eski ? &eski->ad : nullptr);
    c.kullaniciId = sec(kullaniciId, eski ? &eski->kullaniciId : nullptr);
    c.kullaniciAdi = sec(kullaniciAdi, eski ? &eski->kullaniciAdi : nullptr);
    c.profilFotoYolu = sec(profilFotoYolu, eski ? &eski->profilFotoYolu : nullptr);
    c.platform = sec(platform, eski ? &eski->platform : nullptr);
    b.ekle(c, EklemeKipi::VarsaGuncelle);
  });
}

QCoro::Task<std::optional<KaynakCihaz>> KlasorSorgulari::kaynakCihazGetir(QString cihazId) {
  return db_.calistir([cihazId](SqlBaglantisi &b) -> std::optional<KaynakCihaz> {
    auto l = b.sec<KaynakCihazlarTable>(esittir("cihaz_id", cihazId));
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

SonDegerAkisi<std::vector<KaynakCihaz>> KlasorSorgulari::kaynakCihazlariIzle() {
  return db_.izle<std::vector<KaynakCihaz>>({QStringLiteral("kaynak_cihazlar")},
                                            [](SqlBaglantisi &b) { return b.sec<KaynakCihazlarTable>(); });
}

} // namespace kavilo
