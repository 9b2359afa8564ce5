/*
 * Gathers thumbnail results in memory and writes them to the `ogeler` table in batches, and runs
 * the bulk reads, updates and resets of the columns derived from item files. A delivered result
 * goes into one of two pending lists, a one-shot timer hands both to a background coroutine, and a
 * path leaves its list only when that coroutine has finished with it. The lists and the timer are
 * used on the calling side, while the SQL runs in lambdas passed to the database object. Those
 * lambdas therefore capture copies of their input and touch no member.
 */
#include "veritabani/turev_sorgulari.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QDebug>

#include <algorithm>
#include <atomic>

namespace kavilo {

namespace {

// Counted from the first pending entry: later ones join the running wait and don't extend it, so a
// steady stream of results is still written regularly.
constexpr qint64 kThumbGecikmeMs = 1200;

// `kosul` is pasted into the statement with nothing bound, so it must be fixed SQL text, as it is
// in each caller here, and not hold outside values.
std::vector<Oge> ogeSec(vt::SqlBaglantisi &b, const QString &kosul) {
  return b.kayitlar<OgelerTable>(QStringLiteral("SELECT * FROM ogeler WHERE ") + kosul, {});
}

// Collects the first column of each result row, in result order, duplicates included.
QStringList yolTopla(vt::SqlBaglantisi &b, const QString &sql) {
  QStringList l;
  b.sorgu(sql, {}, [&](const vt::Satir &s) { l << s.metin(0); });
  return l;
}

// Bound one value per key: chunks of 500, run by the caller inside one transaction.
void parcaliCalistir(vt::SqlBaglantisi &b, const QString &onSql, const vt::SqlDegerler &onDegerler,
                     const QStringList &anahtarlar, const QString &sonSql = {}) {
  // With 1200 keys this runs three statements, of 500, 500 and 200 placeholders. The values of
  // `onDegerler` are bound first in each, so their placeholders must stand in `onSql`, before the
  // key list; `sonSql` can't hold any.
  std::vector<QString> l(anahtarlar.begin(), anahtarlar.end());
  for (const auto &parca : vt::parcala(l, 500)) {
    vt::SqlDegerler d = onDegerler;
    d.insert(d.end(), parca.begin(), parca.end());
    b.calistir(onSql + u'(' + vt::yerTutucular(qsizetype(parca.size())) + u')' + sonSql, d, {QStringLiteral("ogeler")});
  }
}

} // namespace

// ---- Deferred thumbnail writes ----

void TurevSorgulari::thumbnailErtelenmisAta(const QString &uuid, const QString &yol) {
  // One entry per item: a second path overwrites the first in its old position, so a batch never
  // carries two paths for one uuid.
  auto it = std::find_if(bekleyenThumbYollari_.begin(), bekleyenThumbYollari_.end(),
                         [&](const auto &e) { return e.first == uuid; });
  if (it != bekleyenThumbYollari_.end())
    it->second = yol;
  else
    bekleyenThumbYollari_.emplace_back(uuid, yol);
  thumbYazimiZamanla();
}

// Kept apart from the paths, because a failure writes another column and leaves the item's
// thumbnail path as it is.
void TurevSorgulari::thumbnailHatasiErtelenmisIsaretle(const QString &uuid, qint64 boyut) {
  auto it = std::find_if(bekleyenThumbHatalari_.begin(), bekleyenThumbHatalari_.end(),
                         [&](const auto &e) { return e.first == uuid; });
  if (it != bekleyenThumbHatalari_.end())
    it->second = boyut;
  else
    bekleyenThumbHatalari_.emplace_back(uuid, boyut);
  thumbYazimiZamanla();
}

// A path wins over a failure size. With no path, a size of 0 or more is queued, so a failure on an
// empty file counts too; the default -1 queues nothing.
void TurevSorgulari::thumbnailSonucuTeslimEt(const ThumbnailSonucu &sonuc) {
  if (sonuc.uuid.isEmpty())
    return;
  if (!sonuc.yol.isEmpty())
    thumbnailErtelenmisAta(sonuc.uuid, sonuc.yol);
  else if (sonuc.hataBoyutu >= 0)
    thumbnailHatasiErtelenmisIsaretle(sonuc.uuid, sonuc.hataBoyutu);
}

// Also answers while a batch is being written, since the timer copies the paths and leaves the
// list filled until the write ends.
std::optional<QString> TurevSorgulari::bekleyenThumbnail(const QString &uuid) const {
  for (const auto &[u, y] : bekleyenThumbYollari_)
    if (u == uuid)
      return y;
  return std::nullopt;
}

void TurevSorgulari::thumbYazimiZamanla() {
  // A held timer means a wait is already running. The callback gives it up before starting its
  // batch, so results arriving during the write get a timer of their own.
  if (thumbZamanlayici_)
    return;
  thumbZamanlayici_ = std::shared_ptr<Zamanlayici>(saat().zamanlayiciYap());
  // The timer or the write can outlast the database object, so both reach it through a guarded
  // pointer.
  QPointer<Veritabani> ben(&db_);
  thumbZamanlayici_->baslat(kThumbGecikmeMs, false, [ben] {
    if (!ben)
      return;
    // Dropped on the next turn: this callback belongs to the timer.
    auto zamanlayici = std::move(ben->turevler().thumbZamanlayici_);
    // The queued empty lambda holds the last reference, so the timer is destroyed after its own
    // callback has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [zamanlayici] {}, Qt::QueuedConnection);
    // Paths are copied so that bekleyenThumbnail still finds them during the write; failure sizes
    // have no such reader and are moved out.
    auto yollar = ben->turevler().bekleyenThumbYollari_;
    auto hatalar = std::move(ben->turevler().bekleyenThumbHatalari_);
    ben->turevler().bekleyenThumbHatalari_.clear();
    arkaPlandaBaslat(ben->turevler().thumbToplusuYaz(std::move(yollar), std::move(hatalar)),
                     QStringLiteral("Veritabani"));
  });
}

// Writes paths first, then failure sizes, as two separate jobs. If the second one fails, the retry
// repeats both, which is harmless because the same values are set again.
QCoro::Task<void> TurevSorgulari::thumbToplusuYaz(std::vector<std::pair<QString, QString>> yollar,
                                                  std::vector<std::pair<QString, qint64>> hatalar) {
  QPointer<Veritabani> ben(&db_);
  QHash<QString, QString> harita;
  for (const auto &[u, y] : yollar)
    harita.insert(u, y);
  // A batch that fails (the file locked past the busy time-out, say) is tried once more
  // before it is given up.
  for (int deneme = 1; deneme <= 2 && ben; ++deneme) {
    try {
      auto yazim = ben->turevler().thumbnailleriTopluAta(harita);
      co_await yazim;
      if (!hatalar.empty() && ben) {
        // Copies the list, since a second attempt needs it again.
        auto is = [hatalar](vt::SqlBaglantisi &b) {
          for (const auto &[u, boyut] : hatalar)
            b.calistir(QStringLiteral("UPDATE ogeler SET thumb_hata_boyut = ? WHERE uuid = ?"), {boyut, u},
                       {QStringLiteral("ogeler")});
        };
        auto gorev = ben->islem(std::move(is));
        co_await gorev;
      }
      break;
    } catch (const std::exception &e) {
      if (deneme == 1)
        qWarning().noquote() << "Veritabani: bekleyen thumbnail toplu yazımı başarısız, bir kez daha denenecek:"
                             << e.what();
      else
        qWarning().noquote() << "Veritabani: bekleyen thumbnail toplu yazımı başarısız, toplu iş bırakıldı:"
                             << e.what();
    }
  }
  // The object may have gone during an await, and its pending list with it.
  if (!ben)
    co_return;
  // Reached after success and after the second failure alike. Only an entry with the same uuid and
  // path is removed: if "a.jpg" was written while "b.jpg" was queued for that item, "b.jpg" stays
  // for the next batch.
  for (const auto &[u, y] : yollar) {
    auto &l = ben->turevler().bekleyenThumbYollari_;
    auto it = std::find_if(l.begin(), l.end(), [&](const auto &e) { return e.first == u && e.second == y; });
    if (it != l.end())
      l.erase(it);
  }
}

void TurevSorgulari::goruntuOnbellegindenAtAyarla(std::function<void(const QString &)> at) {
  goruntuOnbellegindenAt_ = std::move(at);
}

void TurevSorgulari::goruntuOnbellegindenAt(const QString &yol) {
  if (yol.isEmpty())
    return;
  if (goruntuOnbellegindenAt_) {
    goruntuOnbellegindenAt_(yol);
    return;
  }
  // Logged once per process, as a batch would otherwise repeat the message for each path.
  static std::atomic<bool> yazildi{false};
  if (!yazildi.exchange(true))
    qInfo().noquote() << "Veritabani: küçük resim servisi yok, görüntü önbelleğinden atma atlandı";
}

// Not a coroutine itself: the cached images are evicted during the call, before the returned task
// is awaited. The time is also read once here, so all rows of a batch share one `guncelleme`.
QCoro::Task<void> TurevSorgulari::thumbnailleriTopluAta(QHash<QString, QString> yollar) {
  for (auto it = yollar.cbegin(); it != yollar.cend(); ++it)
    goruntuOnbellegindenAt(it.value());
  const qint64 simdi = vt::tarihSaniye(saat().simdi());
  return db_.islem([yollar, simdi](vt::SqlBaglantisi &b) {
    for (auto it = yollar.cbegin(); it != yollar.cend(); ++it)
      b.calistir(QStringLiteral("UPDATE ogeler SET thumbnail_yolu = ?, guncelleme = ? WHERE uuid = ?"),
                 {it.value(), simdi, it.key()}, {QStringLiteral("ogeler")});
  });
}

// Leaves `guncelleme` untouched, unlike the thumbnail path writes.
QCoro::Task<void> TurevSorgulari::imzalariYaz(QHash<QString, QString> imzalar) {
  return db_.islem([imzalar](vt::SqlBaglantisi &b) {
    for (auto it = imzalar.cbegin(); it != imzalar.cend(); ++it)
      b.calistir(QStringLiteral("UPDATE ogeler SET icerik_imzasi = ? WHERE uuid = ?"), {it.value(), it.key()},
                 {QStringLiteral("ogeler")});
  });
}

QCoro::Task<void> TurevSorgulari::thumbnailleriTopluTemizle(QStringList uuidler) {
  const qint64 simdi = vt::tarihSaniye(saat().simdi());
  return db_.islem([uuidler, simdi](vt::SqlBaglantisi &b) {
    parcaliCalistir(b, QStringLiteral("UPDATE ogeler SET thumbnail_yolu = '', guncelleme = ? WHERE uuid IN "), {simdi},
                    uuidler);
  });
}

// Matches by path, so each row sharing a listed path is emptied, except those with
// `cevrimdisi_kayitli` set, which keep theirs.
QCoro::Task<void> TurevSorgulari::yerelOnbellekYollariniTopluBosalt(QStringList yollar) {
  return db_.islem([yollar](vt::SqlBaglantisi &b) {
    parcaliCalistir(b,
                    QStringLiteral("UPDATE ogeler SET yerel_onbellek_yolu = '' WHERE cevrimdisi_kayitli = 0 AND "
                                   "yerel_onbellek_yolu IN "),
                    {}, yollar);
  });
}

// ---- Completion passes ----

QCoro::Task<std::vector<Oge>> TurevSorgulari::imzasizYerelOgeler() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND cihaz_id = '' AND icerik_imzasi = ''"));
  });
}

QCoro::Task<std::vector<Oge>> TurevSorgulari::medyaBilgisiEksikVideolar() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND cihaz_id = '' AND tur = 'video' AND faststart = -1"));
  });
}

// Selects by `sure = 0`, so an item whose duration stays 0 comes back on each call.
QCoro::Task<std::vector<Oge>> TurevSorgulari::sureEksikVideoSesler() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND cihaz_id = '' AND sure = 0 AND tur IN ('video', 'ses')"));
  });
}

// `thumb_hata_boyut` holds the size at which an attempt failed. A file that failed at 4096 bytes
// is skipped while `boyut` is 4096 and returns once its size changes; -1 matches no real size, so
// such rows are always tried.
QCoro::Task<std::vector<Oge>> TurevSorgulari::thumbnailsizYerelDokumanlar() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND cihaz_id = '' AND tur = 'dokuman' AND thumbnail_yolu = '' AND "
                                    "thumb_hata_boyut <> boyut"));
  });
}

// Filters on `yedekleyen_cihaz_id` and not on `cihaz_id` or `tur`, so it can overlap with the
// document pass above.
QCoro::Task<std::vector<Oge>> TurevSorgulari::thumbnailsizYedeklenenler() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND yedekleyen_cihaz_id <> '' AND thumbnail_yolu = '' AND "
                                    "thumb_hata_boyut <> boyut"));
  });
}

// ---- Resets and clean-up ----

QCoro::Task<QSet<QString>> TurevSorgulari::cevrimdisiYerelOnbellekYollari() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    const QStringList l = yolTopla(
        b, QStringLiteral(
               "SELECT yerel_onbellek_yolu FROM ogeler WHERE cevrimdisi_kayitli = 1 AND yerel_onbellek_yolu <> ''"));
    return QSet<QString>(l.begin(), l.end());
  });
}

// Makes failed items eligible again for the two thumbnail passes; the WHERE clause spares rows
// already at -1.
QCoro::Task<void> TurevSorgulari::thumbHataDamgalariniSifirla() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("UPDATE ogeler SET thumb_hata_boyut = -1 WHERE thumb_hata_boyut <> -1"), {},
               {QStringLiteral("ogeler")});
  });
}

QCoro::Task<QStringList> TurevSorgulari::turThumbnailleriniSifirla() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    // Read before the update, which erases the only record of these paths in the rows; the caller
    // receives them as the result. Rows with `silindi` set are included.
    const QStringList l =
        yolTopla(b, QStringLiteral("SELECT thumbnail_yolu FROM ogeler WHERE tur = 'dokuman' AND thumbnail_yolu <> ''"));
    b.calistir(QStringLiteral("UPDATE ogeler SET thumbnail_yolu = '' WHERE tur = 'dokuman'"), {},
               {QStringLiteral("ogeler")});
    return l;
  });
}

QCoro::Task<QStringList> TurevSorgulari::tumThumbnailleriSifirla() {
  return db_.calistir([](vt::SqlBaglantisi &b) {
    const QStringList l = yolTopla(b, QStringLiteral("SELECT thumbnail_yolu FROM ogeler WHERE thumbnail_yolu <> ''"));
    b.calistir(QStringLiteral("UPDATE ogeler SET thumbnail_yolu = '' WHERE thumbnail_yolu <> ''"), {},
               {QStringLiteral("ogeler")});
    // Without this, items that had failed at their present size would stay out of the thumbnail
    // passes after the reset.
    b.calistir(QStringLiteral("UPDATE ogeler SET thumb_hata_boyut = -1 WHERE thumb_hata_boyut <> -1"), {},
               {QStringLiteral("ogeler")});
    return l;
  });
}

QCoro::Task<void> TurevSorgulari::tumVeriyiSil() {
  QPointer<Veritabani> ben(&db_);
  auto is = [](vt::SqlBaglantisi &b) {
    static const char *const tablolar[] = {
        "album_ogeler",   "albumler",           "ogeler",          "klasorler",    "cihazlar", "senkron_ayarlari",
        "gun_etiketleri", "iletisim_kayitlari", "kaynak_cihazlar", "grup_uyeleri", "gruplar",  "baglanti_albumleri",
        "baglantilar"};
    for (const char *t : tablolar) {
      const QString ad = QString::fromUtf8(t);
      // A table name can't be a bound value, so it is quoted into the text; the names come from
      // the fixed list above.
      b.calistir(QStringLiteral("DELETE FROM ") + vt::tirnakla(ad), {}, {ad});
    }
  };
  auto gorev = db_.islem(std::move(is));
  co_await gorev;
  if (!ben)
    co_return;
  // Runs only after the delete succeeded, since an error leaves at the await with the queue
  // intact. Entries queued during the delete are dropped too, and releasing the timer lets the
  // next result start a new wait.
  ben->turevler().bekleyenThumbYollari_.clear();
  ben->turevler().bekleyenThumbHatalari_.clear();
  ben->turevler().thumbZamanlayici_.reset();
}

} // namespace kavilo
