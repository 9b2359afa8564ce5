/*
 * Runs the background work that follows a scan as one coroutine, with each stage awaited before
 * the next begins. baslat drives the loop: signatures, the hook, queued thumbnails, thumbnails
 * missing on stored rows, durations, then media facts, and it goes round again if another call
 * came in meanwhile. Stages read their rows from the database, do the slow work in chunks or one
 * item at a time, and write results back as they go, so an interrupted run keeps what it finished.
 * Items given up on are remembered in hafiza_, which outlives this object. After every wait the
 * state may have changed, which is why iptal_ is checked again at so many points.
 */
#include "indeks/tarama_sonrasi_hatti.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/hazirlik_nabzi.h"
#include "indeks/icerik_imzasi.h"
#include "indeks/indeksleyici_paralel.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/kucuk_resim_uretici.h"
#include "indeks/medya_bilgisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/tarama_satirlari.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

// Rows signed and written per round: 450 rows go as 200, 200 and 50, with progress reported and
// cancellation noticed between rounds.
constexpr qsizetype kImzaToplu = 200;
constexpr qsizetype kMedyaParca = 50;
// Limits only the saved list. The list in memory may grow past it, and the entries saved are the
// earliest ones.
constexpr qsizetype kEnCokBasarisiz = 2000;
const QString kIlkGecisAnahtari = u"indeks_ilk_gecis_yapildi"_s;
const QString kBasarisizAnahtari = u"thumb_uretilemeyen_uuidler"_s;
const QString kDuzeltmeAnahtari = u"pdf_thumb_duzeltme_222"_s;

void _yaz(const QString &metin) { qInfo().noquote() << u"Indeksleyici: "_s + metin; }
void _hatYaz(const QString &metin) { qWarning().noquote() << u"İndeksleyici hat: "_s + metin; }

// The file of a row this device may read, when it is there.
std::optional<QString> _dosya(const Oge &o) {
  // An empty result covers both a row without a readable local path and a path whose file is gone,
  // so callers cannot tell the two apart.
  std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(o);
  if (!yol || !QFileInfo::exists(*yol))
    return std::nullopt;
  return yol;
}

} // namespace

// One processor is left free, within limits: 1 or 2 processors give 2 workers, 4 give 3, and 8
// give 4 because of the upper bound.
int TaramaSonrasiHatti::thumbIsciSayisi(int islemciSayisi) { return std::clamp(islemciSayisi - 1, 2, 4); }

// The list and the set hold the same uuids and must be cleared together. The saved copy has to go
// as well, since the next run of the stage would load it back into both.
void TaramaSonrasiHatti::yedekThumbUretiminiSifirla() {
  hafiza_.yedekThumbBasarisiz.clear();
  hafiza_.yedekThumbBasarisizKume.clear();
  // The preference store is passed as a parameter, not captured: a coroutine keeps its parameters
  // in its own frame, while the captures of this temporary lambda would be gone once it suspends.
  arkaPlandaBaslat(
      [](TercihDeposu &t) -> QCoro::Task<void> {
        auto silme = t.sil(kBasarisizAnahtari);
        co_await silme;
      }(tercihler_),
      u"İndeksleyici"_s);
}

TaramaSonrasiHatti::TaramaSonrasiHatti(IndeksleyiciServisi &servis, Veritabani &db, TercihDeposu &tercihler,
                                       KucukResimUretici *kucukResim, HatHafizasi &hafiza)
    : servis_(servis), db_(db), tercihler_(tercihler), kucukResim_(kucukResim), hafiza_(hafiza) {}

QCoro::Task<void> TaramaSonrasiHatti::baslat(QSet<QString> degisenler, bool yedegeVer, bool ilkGecis) {
  // This life stays while its run works, even when a forced restart has replaced it.
  const std::shared_ptr<TaramaSonrasiHatti> ben = shared_from_this();
  // Folders and the first-pass wish are stored before the busy check, so a call that arrives
  // during a run still has them honoured by that run.
  if (yedegeVer)
    hafiza_.yedekBekleyenKlasorler.unite(degisenler);
  if (ilkGecis)
    hafiza_.ilkGecisIstendi = true;
  // Only one run works at a time. A second call leaves a mark and returns at once, without waiting
  // for the extra round.
  if (calisiyor_) {
    tekrarIstendi_ = true;
    co_return;
  }
  calisiyor_ = true;
  HazirlikNabzi::nabiz();
  // Read before the loop, because the loop itself may set the flag. The summary further down is
  // therefore not shown for the run that completes the first pass.
  const bool ilkGecisOnceden = servis_.ilkGecisYapildi_;
  try {
    do {
      // Cleared before the first wait of the round, so that a request made during any stage
      // survives until the loop condition is tested.
      tekrarIstendi_ = false;
      // A failing signature stage is logged and the round carries on; the hook and the thumbnails
      // do not depend on its success.
      try {
        auto imza = imzalariTamamla();
        co_await imza;
      } catch (const std::exception &e) {
        _hatYaz(u"imza hatası: "_s + QString::fromUtf8(e.what()));
      }
      // A cancelled life leaves without clearing calisiyor_ or reporting the end of the
      // preparation, as its replacement now speaks for the service.
      if (iptal_)
        co_return;
      if (IndeksleyiciServisi::taramaSonrasiKancasi) {
        try {
          auto kanca = IndeksleyiciServisi::taramaSonrasiKancasi();
          co_await kanca;
        } catch (const std::exception &e) {
          _hatYaz(u"kategorize hatası: "_s + QString::fromUtf8(e.what()));
        }
      } else {
        servis_.yok(u"tarama sonrası kancası"_s);
      }
      // These four stages share one handler: if the thumbnail queue throws, the other three are
      // skipped for this round.
      try {
        auto thumb = thumbKuyruguIsle();
        co_await thumb;
        auto yedek = yedeklenenThumbnailleriTamamla();
        co_await yedek;
        auto sure = sureleriTamamla();
        co_await sure;
        auto medya = medyaBilgileriniTamamla();
        co_await medya;
      } catch (const std::exception &e) {
        _hatYaz(u"önizleme hatası: "_s + QString::fromUtf8(e.what()));
      }
      if (iptal_)
        co_return;
      if (hafiza_.ilkGecisIstendi && !servis_.ilkGecisTamamlandi_) {
        auto kayit = tercihler_.mantiksalYaz(kIlkGecisAnahtari, true);
        co_await kayit; // a failed save only means the next start repeats the first pass
        // Tested again because the flag may have been set during the save; the signal is then not
        // emitted a second time.
        if (!servis_.ilkGecisTamamlandi_) {
          servis_.ilkGecisYapildi_ = true;
          servis_.ilkGecisTamamlandi_ = true;
          emit servis_.ilkGecisKaydedildi();
        }
      }
    } while (tekrarIstendi_ && !iptal_);
  } catch (...) {
    // The busy flag must be released before the exception leaves, or every later call would only
    // set the repeat mark and no run would start.
    if (!iptal_) {
      calisiyor_ = false;
      servis_.hazirlikBitti();
    }
    throw;
  }
  if (iptal_)
    co_return;
  calisiyor_ = false;
  servis_.hazirlikBitti();
  std::pair<qint64, qint64> ozet{0, 0};
  if (servis_.baglantilar_.hazirlikOzetiAl)
    ozet = servis_.baglantilar_.hazirlikOzetiAl();
  if (ilkGecisOnceden && (ozet.first > 0 || ozet.second > 0)) {
    QStringList parcalar;
    if (ozet.first > 0)
      parcalar << AppL10n::t(u"hazirlik_ozet_yeni"_s, {{u"n"_s, QString::number(ozet.first)}});
    if (ozet.second > 0)
      parcalar << AppL10n::t(u"hazirlik_ozet_kategorize"_s, {{u"n"_s, QString::number(ozet.second)}});
    if (servis_.baglantilar_.aktarimOlayi)
      servis_.baglantilar_.aktarimOlayi(parcalar.join(u" · "_s));
    else
      servis_.yok(u"aktarım paneli"_s);
  }
  if (!hafiza_.yedekBekleyenKlasorler.isEmpty()) {
    // The set is emptied before the callback runs, so folders added from within it are kept for
    // the next run.
    const QSet<QString> kopya = std::exchange(hafiza_.yedekBekleyenKlasorler, {});
    if (servis_.baglantilar_.yedekDegisiklikBildir)
      servis_.baglantilar_.yedekDegisiklikBildir(kopya);
    else
      servis_.yok(u"otomatik yedek tetikleyicisi"_s);
  }
  emit servis_.hatBitti();
}

// Joins rows without a signature and rows whose signature no longer fits their size into one list,
// then works through it in chunks. Hashing happens in parallel, while the writes are awaited one
// chunk after another.
QCoro::Task<void> TaramaSonrasiHatti::imzalariTamamla() {
  auto satirGorevi = db_.turevler().imzasizYerelOgeler();
  std::vector<Oge> satirlar = co_await satirGorevi;
  // A signature made while the file still grew begins with a size the row no longer has.
  auto eskiGorevi = boyutuUymayanImzalilar(db_);
  std::vector<Oge> eskiler = co_await eskiGorevi;
  for (Oge &o : eskiler)
    satirlar.push_back(std::move(o));
  if (satirlar.empty())
    co_return;
  const qsizetype n = qsizetype(satirlar.size());
  qsizetype gezilen = 0;
  for (qsizetype bas = 0; bas < n; bas += kImzaToplu) {
    if (iptal_)
      break;
    HazirlikNabzi::nabiz();
    const qsizetype son = std::min(n, bas + kImzaToplu);
    // The chunk is an immutable copy under shared ownership, so the parallel work does not depend
    // on the lifetime of the row list.
    auto parca = std::make_shared<const std::vector<Oge>>(satirlar.begin() + bas, satirlar.begin() + son);
    auto imzaGorevi = indeks::paralelIsle(parca, [](const Oge &o) -> std::optional<QString> {
      std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(o);
      if (!yol)
        return std::nullopt;
      return IcerikImzasi::hesaplaEszamanli(*yol); // nothing for a file that is not there
    });
    const std::vector<std::optional<QString>> imzalar = co_await imzaGorevi;
    gezilen = son;
    // Results are matched to rows by position. A row without a result is left out of the write and
    // can be picked up by a later run.
    QHash<QString, QString> bekleyen;
    for (std::size_t i = 0; i < parca->size(); ++i)
      if (imzalar[i])
        bekleyen.insert((*parca)[i].uuid, *imzalar[i]);
    // Written also when the epoch moved on meanwhile: the values are right either way.
    auto yazim = db_.turevler().imzalariYaz(std::move(bekleyen));
    co_await yazim;
    servis_.hazirlikGuncelle(u"imza"_s, son, n);
  }
  indeks::isciyeBirak(std::move(satirlar)); // a hundred thousand rows are not freed on the UI thread
  if (!iptal_)
    servis_.etkinlik({u"imza"_s, gezilen, {}});
}

// Several of these run interleaved on one thread and share the queue, the counter and the
// statistics. The two pointers refer to locals of thumbKuyruguIsle, which awaits the workers.
QCoro::Task<void> TaramaSonrasiHatti::thumbIscisi(qsizetype ilkUzunluk, int *islenen,
                                                  QHash<QString, std::pair<qint64, qint64>> *istatistik) {
  while (!thumbKuyrugu_.empty() && !iptal_) {
    // No wait stands between the emptiness test and the removal, so two workers cannot take the
    // same request.
    ThumbIstegi istek = std::move(thumbKuyrugu_.front());
    thumbKuyrugu_.pop_front();
    ++*islenen;
    HazirlikNabzi::nabiz();
    // The total grows if requests join during the run. With 10 at the start, the 4th reports 4 of
    // 10; if 3 more are waiting at the 10th, it reports 10 of 13.
    const qint64 toplam = *islenen < ilkUzunluk ? ilkUzunluk : *islenen + qint64(thumbKuyrugu_.size());
    servis_.hazirlikGuncelle(u"onizleme"_s, *islenen, toplam);
    // A vanished file still counts as processed, but gets no result and no place in the timing
    // statistics.
    if (!QFileInfo::exists(istek.yol))
      continue;
    QElapsedTimer sure;
    sure.start();
    try {
      auto uretim = kucukResim_->uret(istek.yol, istek.tur, istek.uuid, istek.yenile);
      const QString yol = co_await uretim;
      if (iptal_)
        co_return;
      // Looked up only after the wait: another worker may insert a kind meanwhile, and a reference
      // into a QHash does not survive a rehash.
      auto &ist = (*istatistik)[istek.tur];
      ist.first += 1;
      ist.second += sure.elapsed();
      // An empty path means no thumbnail was made, and the file size is passed along to record the
      // size it failed at; -1 marks success. A file of 5000 bytes that fails delivers 5000.
      db_.turevler().thumbnailSonucuTeslimEt({istek.uuid, yol, yol.isEmpty() ? istek.boyut : -1});
    } catch (const std::exception &) {
      // this request only
    }
    co_await bekle(5);
  }
}

// Sorts the queue once, starts the workers and waits for all of them, then reports count and
// average time per kind.
QCoro::Task<void> TaramaSonrasiHatti::thumbKuyruguIsle() {
  if (thumbIsleniyor_)
    co_return;
  // Without a thumbnail service the requests are dropped, as a queue that is never emptied would
  // keep mesgul() true.
  if (!kucukResim_) {
    thumbKuyrugu_.clear();
    co_return;
  }
  thumbIsleniyor_ = true;
  const int isciSayisi = thumbIsciSayisi(QThread::idealThreadCount());
  // Requests with equal dates keep their order. Those added while the workers run go to the end
  // and are not sorted in.
  std::stable_sort(thumbKuyrugu_.begin(), thumbKuyrugu_.end(),
                   [](const ThumbIstegi &a, const ThumbIstegi &b) { return a.tarih > b.tarih; });
  const qsizetype ilkUzunluk = qsizetype(thumbKuyrugu_.size());
  int islenen = 0;
  QHash<QString, std::pair<qint64, qint64>> istatistik;
  std::exception_ptr hata;
  try {
    std::vector<QCoro::Task<void>> isciler;
    // QCoro tasks start when they are created, so the workers already overlap here; the loop below
    // only waits for their ends.
    for (int i = 0; i < isciSayisi; ++i)
      isciler.push_back(thumbIscisi(ilkUzunluk, &islenen, &istatistik));
    for (auto &is : isciler)
      co_await std::move(is);
  } catch (...) {
    hata = std::current_exception();
  }
  if (iptal_)
    co_return;
  // Released before the rethrow, so one failed run does not block the queue for later ones.
  thumbIsleniyor_ = false;
  if (hata)
    std::rethrow_exception(hata);
  if (islenen > 0) {
    IndeksEtkinligi e{u"onizleme"_s, islenen, {}};
    for (auto it = istatistik.cbegin(); it != istatistik.cend(); ++it) {
      const qint64 adet = it->first;
      // The time includes waiting during production, not just computing: 3 thumbnails with 450 ms
      // together give an average of 150.
      const qint64 ort = it->second / std::max<qint64>(adet, 1);
      e.detaylar.push_back({it.key() + u": "_s + QString::number(adet),
                            u"ort. "_s + QString::number(ort) + u" ms · "_s + QString::number(isciSayisi) + u" işçi"_s,
                            0, QString()});
    }
    servis_.etkinlik(std::move(e));
  }
}

// Makes thumbnails for rows from two queries, one item at a time. Failures are remembered in
// memory and in the preferences, so the same items are not tried again on each run.
QCoro::Task<void> TaramaSonrasiHatti::yedeklenenThumbnailleriTamamla() {
  if (yedekThumbCalisiyor_ || !kucukResim_)
    co_return;
  yedekThumbCalisiyor_ = true;
  std::exception_ptr hata;
  try {
    // A one-time reset of the failure list. The mark is written after the deletion, so an
    // interruption in between repeats the reset instead of skipping it.
    if (!tercihler_.mantiksal(kDuzeltmeAnahtari).value_or(false)) {
      auto silme = tercihler_.sil(kBasarisizAnahtari);
      co_await silme;
      hafiza_.yedekThumbBasarisiz.clear();
      hafiza_.yedekThumbBasarisizKume.clear();
      auto isaret = tercihler_.mantiksalYaz(kDuzeltmeAnahtari, true);
      co_await isaret;
    }
    // Merges the saved failures into memory. The set answers lookups, the list keeps the order for
    // saving, and the test keeps duplicates out of both.
    for (const QString &u : tercihler_.metinListesi(kBasarisizAnahtari).value_or(QStringList{}))
      if (!hafiza_.yedekThumbBasarisizKume.contains(u)) {
        hafiza_.yedekThumbBasarisizKume.insert(u);
        hafiza_.yedekThumbBasarisiz << u;
      }
    auto yedeklenenGorevi = db_.turevler().thumbnailsizYedeklenenler();
    std::vector<Oge> satirlar = co_await yedeklenenGorevi;
    auto belgeGorevi = db_.turevler().thumbnailsizYerelDokumanlar();
    std::vector<Oge> belgeler = co_await belgeGorevi;
    for (Oge &o : belgeler)
      satirlar.push_back(std::move(o));
    // Both queries may return the same row; the first one is kept and known failures are dropped.
    QSet<QString> gorulen;
    std::vector<Oge> isler;
    for (Oge &o : satirlar)
      if (!hafiza_.yedekThumbBasarisizKume.contains(o.uuid) && !gorulen.contains(o.uuid)) {
        gorulen.insert(o.uuid);
        isler.push_back(std::move(o));
      }
    if (!isler.empty()) {
      _yaz(QString::number(isler.size()) + u" yedeklenmiş öğe için thumbnail üretilecek."_s);
      int uretilen = 0, yok = 0, basarisiz = 0;
      for (const Oge &o : isler) {
        if (iptal_)
          break;
        HazirlikNabzi::nabiz();
        const std::optional<QString> yol = _dosya(o);
        // A missing file is not recorded as a failure, so the item gets another chance once the
        // file is back.
        if (!yol) {
          ++yok;
          continue;
        }
        bool oldu = false;
        try {
          auto uretim = kucukResim_->uret(*yol, o.tur, o.uuid, false);
          const QString thumb = co_await uretim;
          if (!thumb.isEmpty()) {
            std::optional<qint64> sure;
            // The duration is read only for video or audio that has none yet. Otherwise the
            // optional stays empty and no duration is supplied to the update.
            if (o.sure == 0 && (o.tur == u"video"_s || o.tur == u"ses"_s)) {
              auto sureGorevi = kucukResim_->sureAlMs(*yol);
              sure = co_await sureGorevi;
            }
            OgeSorgulari::OgeAlanlari alanlar;
            alanlar.thumbnailYolu = thumb;
            alanlar.sure = sure;
            auto guncelleme = db_.ogeler().ogeGuncelle(o.uuid, alanlar);
            co_await guncelleme;
            oldu = true;
          }
        } catch (const std::exception &) {
        }
        // An exception and an empty thumbnail path both end here as a failure; success requires
        // the row update to have finished too.
        if (oldu) {
          ++uretilen;
        } else {
          ++basarisiz;
          if (!hafiza_.yedekThumbBasarisizKume.contains(o.uuid)) {
            hafiza_.yedekThumbBasarisizKume.insert(o.uuid);
            hafiza_.yedekThumbBasarisiz << o.uuid;
          }
        }
        co_await bekle(15);
      }
      _yaz(u"yedeklenmiş thumbnail üretimi bitti — üretildi="_s + QString::number(uretilen) + u", dosya yok="_s +
           QString::number(yok) + u", hata="_s + QString::number(basarisiz) + u"."_s);
      if (!hafiza_.yedekThumbBasarisiz.isEmpty()) {
        auto kayit =
            tercihler_.metinListesiYaz(kBasarisizAnahtari, hafiza_.yedekThumbBasarisiz.mid(0, kEnCokBasarisiz));
        co_await kayit;
      }
    }
  } catch (...) {
    hata = std::current_exception();
  }
  // The flag is cleared on success and on error alike, but not after a cancellation. The stored
  // exception is rethrown only afterwards.
  if (!iptal_)
    yedekThumbCalisiyor_ = false;
  if (hata)
    std::rethrow_exception(hata);
}

QCoro::Task<void> TaramaSonrasiHatti::sureleriTamamla() {
  if (sureCalisiyor_)
    co_return;
  if (!kucukResim_) {
    servis_.yok(u"süre okuyucu (küçük resim servisi)"_s);
    co_return;
  }
  sureCalisiyor_ = true;
  std::exception_ptr hata;
  try {
    auto satirGorevi = db_.turevler().sureEksikVideoSesler();
    std::vector<Oge> tum = co_await satirGorevi;
    std::vector<Oge> satirlar;
    // Skips items that failed before and names ending in .gif, in any letter case.
    for (Oge &o : tum)
      if (!hafiza_.sureBasarisiz.contains(o.uuid) && !o.dosyaAdi.toLower().endsWith(u".gif"_s))
        satirlar.push_back(std::move(o));
    indeks::isciyeBirak(std::move(tum));
    if (!satirlar.empty()) {
      _yaz(QString::number(satirlar.size()) + u" öğe için süre backfill yapılacak."_s);
      int tamamlanan = 0;
      for (const Oge &o : satirlar) {
        if (iptal_)
          break;
        HazirlikNabzi::nabiz();
        const std::optional<QString> yol = _dosya(o);
        if (!yol)
          continue;
        qint64 ms = 0;
        try {
          auto okuma = kucukResim_->sureAlMs(*yol);
          ms = co_await okuma;
        } catch (const std::exception &) {
          ms = 0;
        }
        // Zero, a negative value or an exception count as unreadable. The uuid is then remembered
        // in hafiza_ only; this stage does not save it to the preferences.
        if (ms < 1) {
          hafiza_.sureBasarisiz.insert(o.uuid);
        } else {
          OgeSorgulari::OgeAlanlari alanlar;
          alanlar.sure = ms;
          auto guncelleme = db_.ogeler().ogeGuncelle(o.uuid, alanlar);
          co_await guncelleme;
          ++tamamlanan;
        }
        co_await bekle(15);
      }
      _yaz(u"süre backfill bitti — tamamlanan="_s + QString::number(tamamlanan) + u"."_s);
    }
  } catch (...) {
    hata = std::current_exception();
  }
  if (!iptal_)
    sureCalisiyor_ = false;
  if (hata)
    std::rethrow_exception(hata);
}

// Reads the media facts of videos in parallel chunks and writes each chunk at once: 120 rows go as
// 50, 50 and 20.
QCoro::Task<void> TaramaSonrasiHatti::medyaBilgileriniTamamla() {
  if (medyaBilgiCalisiyor_)
    co_return;
  medyaBilgiCalisiyor_ = true;
  QElapsedTimer kronometre;
  kronometre.start();
  std::exception_ptr hata;
  try {
    auto satirGorevi = db_.turevler().medyaBilgisiEksikVideolar();
    std::vector<Oge> satirlar = co_await satirGorevi;
    if (!satirlar.empty()) {
      _yaz(QString::number(satirlar.size()) + u" video için üstveri (v30) backfill yapılacak."_s);
      qint64 islenen = 0, okunan = 0;
      const qsizetype n = qsizetype(satirlar.size());
      for (qsizetype bas = 0; bas < n && !iptal_; bas += kMedyaParca) {
        HazirlikNabzi::nabiz();
        const qsizetype son = std::min(n, bas + kMedyaParca);
        auto parca = std::make_shared<const std::vector<Oge>>(satirlar.begin() + bas, satirlar.begin() + son);
        auto okumaGorevi = indeks::paralelIsle(parca, [](const Oge &o) -> std::optional<MedyaBilgiAlanlari> {
          std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(o);
          if (!yol || !QFileInfo::exists(*yol))
            return std::nullopt;
          return medyaBilgiAlanlariEszamanli(o.tur, *yol);
        });
        const std::vector<std::optional<MedyaBilgiAlanlari>> bilgiler = co_await okumaGorevi;
        // Cancelled while reading: this chunk's results are dropped, while earlier chunks are
        // already stored.
        if (iptal_)
          break;
        // One transaction for the whole chunk.
        std::vector<std::pair<QString, OgeSorgulari::OgeAlanlari>> guncellemeler;
        for (std::size_t i = 0; i < parca->size(); ++i) {
          // No result, as for a missing file, means no update, so the row keeps its present
          // values.
          if (!bilgiler[i])
            continue;
          const MedyaBilgiAlanlari &b = *bilgiler[i];
          OgeSorgulari::OgeAlanlari alanlar;
          alanlar.genislik = b.genislik;
          alanlar.yukseklik = b.yukseklik;
          alanlar.donus = b.donus;
          alanlar.faststart = b.faststart;
          alanlar.codec = b.codec;
          guncellemeler.emplace_back((*parca)[i].uuid, alanlar);
          ++islenen;
          // A codec of "-" is stored and counted as processed, but not as read, so the two totals
          // in the log can differ.
          if (b.codec && *b.codec != u"-"_s)
            ++okunan;
        }
        auto yazim = db_.ogeler().ogeleriGuncelle(std::move(guncellemeler));
        co_await yazim;
        co_await bekle(5);
      }
      // Handed away only after the loop, since every chunk is copied out of this list.
      indeks::isciyeBirak(std::move(satirlar));
      _yaz(u"üstveri backfill bitti — işlenen="_s + QString::number(islenen) + u" okunan="_s + QString::number(okunan) +
           u" süre="_s + QString::number(kronometre.elapsed()) + u" ms."_s);
    }
  } catch (...) {
    hata = std::current_exception();
  }
  if (!iptal_)
    medyaBilgiCalisiyor_ = false;
  if (hata)
    std::rethrow_exception(hata);
}

} // namespace kavilo
