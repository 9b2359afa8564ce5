// The quick scan and adding files by path.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/cekim_tarihi.h"
#include "indeks/hazirlik_nabzi.h"
#include "indeks/indeksleyici_paralel.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/klasor_kilidi.h"
#include "indeks/kucuk_resim_uretici.h"
#include "indeks/medya_bilgisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/tarama_satirlari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <memory>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

// Copies only the facts present in `b`; an absent one leaves the companion's field as it was
// instead of writing a zero.
void _medyaYaz(OgelerCompanion &c, const MedyaBilgiAlanlari &b) {
  if (b.genislik)
    c.genislik = *b.genislik;
  if (b.yukseklik)
    c.yukseklik = *b.yukseklik;
  if (b.donus)
    c.donus = *b.donus;
  if (b.faststart)
    c.faststart = *b.faststart;
  if (b.codec)
    c.codec = *b.codec;
}

bool _sureliTur(const QString &tur) { return tur == u"video"_s || tur == u"ses"_s; }

struct Turevler {
  QString thumbnail;
  qint64 sure = 0;
};

// The thumbnail of one file and, for kinds that play, its playing time.
QCoro::Task<Turevler> _turevleriUret(KucukResimUretici *uretici, QString yol, QString tur, QString uuid, bool yenile) {
  Turevler t;
  auto uretim = uretici->uret(yol, tur, uuid, yenile);
  t.thumbnail = co_await uretim;
  // Other kinds keep a time of 0. The time is asked for once the thumbnail is done, so one file
  // never has both jobs running.
  if (_sureliTur(tur)) {
    auto sureGorevi = uretici->sureAlMs(yol);
    t.sure = co_await sureGorevi;
  }
  co_return t;
}

} // namespace

QCoro::Task<void> IndeksleyiciServisi::hizliTara(bool bekleyerek, bool otomatikYedekTetikle) {
  if (taraniyor_) {
    // Without waiting, the request is only remembered: however many arrive meanwhile, a quick scan
    // starts a single follow-up when it ends.
    if (!bekleyerek) {
      hizliTaraBekliyor_ = true;
      hizliTaraBekleyenYedek_ = otomatikYedekTetikle;
      co_return;
    }
    auto bekleme = surenTaramayiBekle();
    co_await bekleme;
    // Checked again because another scan may have taken the flag before this coroutine resumed.
    if (taraniyor_)
      co_return;
  }
  // Set before the first suspension below, so that a call arriving during any of the waits sees a
  // running scan.
  taraniyor_ = true;
  hizliTaraBekliyor_ = false;
  const qint64 ep = epoch_;
  HazirlikNabzi::nabiz();
  auto kilitGorevi = KlasorKilidi::al();
  KlasorKilidi::Tutucu kilit = co_await kilitGorevi;
  // A forced restart during the wait has already cleared `taraniyor_` and emitted `taramaSona`;
  // touching them here would disturb the scan that followed it.
  if (iptalMi(ep))
    co_return;
  QSet<QString> degisenler;
  // An error is held here until the lock, the running flag and the end signal are dealt with.
  std::exception_ptr hata;
  try {
    // The rows and their path keys are made ready on the database's thread.
    auto satirGorevi = db_.calistir([](vt::SqlBaglantisi &b) {
      return std::make_shared<HizliTaramaBaglami>(KayitliSatirlar(yerelTaramaSatirlariOku(b)));
    });
    std::shared_ptr<HizliTaramaBaglami> baglam = co_await satirGorevi;
    auto klasorGorevi = db_.klasorler().aktifKlasorler();
    const std::vector<Klasor> klasorler = co_await klasorGorevi;
    QStringList kokler;
    for (const Klasor &k : klasorler)
      kokler << QDir::cleanPath(k.yol);
    const bool thumbBeklenir = kucukResim_ != nullptr;
    for (const Klasor &k : klasorler) {
      if (iptalMi(ep))
        break;
      // A root that is no directory now, such as an unmounted drive, is passed over. Its rows
      // stay, since this scan writes rows but clears none.
      if (!QFileInfo(k.yol).isDir())
        continue;
      const QStringList haricler = icKlasorler(k.yol, kokler);
      const QString klasorYolu = k.yol;
      // Each folder's job is awaited before the next one starts, so a single worker at a time uses
      // the shared `baglam`.
      auto adayGorevi = isciyeVer([klasorYolu, haricler, baglam, thumbBeklenir] {
        const KlasorTaramasi tarama = DosyaTurleri::klasoruTara(klasorYolu, haricler);
        return std::make_pair(hizliTaramaAdaylari(klasorYolu, tarama, *baglam, thumbBeklenir), tarama.okunamayanlar);
      });
      auto adayCifti = co_await adayGorevi;
      const std::vector<TaramaAdayi> adaylar = std::move(adayCifti.first);
      okunamayanYaz(adayCifti.second);
      if (adaylar.empty())
        continue;
      durumYenile();
      for (const TaramaAdayi &a : adaylar) {
        if (iptalMi(ep))
          break;
        // One stamp per file: the watchdog restarts the indexer after more than 300,000 ms without
        // one, so a long list survives as long as no single file takes that long.
        HazirlikNabzi::nabiz();
        durumYenile();
        QString thumb;
        bool thumbDenendi = false;
        if (kucukResim_) {
          auto uretim = kucukResim_->uret(a.dosya.yol, a.dosya.tur, a.uuid, a.boyutDegisti);
          thumb = co_await uretim;
          thumbDenendi = true;
        }
        OgelerCompanion c = a.satir(k.yol, saat().simdi());
        // The date here is the file's modification time; the full scan and `dosyalariEkle` resolve
        // a capture date instead.
        c.tarih = QDateTime::fromMSecsSinceEpoch(a.dosya.degisimMs);
        if (thumbDenendi) {
          c.thumbnailYolu = thumb;
          // Records the size at which a needed thumbnail failed, otherwise -1: a 5000-byte video
          // left without a thumbnail stores 5000.
          c.thumbHataBoyut = thumb.isEmpty() && a.thumbGerekir ? a.dosya.boyut : qint64(-1);
        }
        // A stored time above 0 is not measured again. Otherwise a playing kind is measured if
        // there is a producer, and other kinds get 0.
        if (a.satirVar && a.mevcutSure > 0) {
          // kept
        } else if (_sureliTur(a.dosya.tur) && kucukResim_) {
          auto sureGorevi = kucukResim_->sureAlMs(a.dosya.yol);
          const qint64 sure = co_await sureGorevi;
          c.sure = sure;
        } else if (!_sureliTur(a.dosya.tur)) {
          c.sure = qint64(0);
        }
        // Spares opening the file again when its row exists, its size is unchanged and its stored
        // faststart is not -1.
        if (!a.satirVar || a.mevcutFaststart == -1 || a.boyutDegisti) {
          auto medyaGorevi = medyaBilgiAlanlari(a.dosya.tur, a.dosya.yol);
          const MedyaBilgiAlanlari b = co_await medyaGorevi;
          _medyaYaz(c, b);
        }
        // Each row is written before the next file starts, so a scan cut short keeps the files it
        // has finished.
        auto yazim = db_.ogeler().ogeKaydet(std::move(c));
        co_await yazim;
        // An existing row that already names a `yedekleyenCihazId` does not mark its folder as
        // changed.
        if (!a.satirVar || a.yedekleyenCihazId.isEmpty())
          degisenler.insert(k.yol);
      }
    }
    indeks::isciyeBirak(std::move(baglam));
  } catch (...) {
    hata = std::current_exception();
  }
  // Released before the signal, so that whoever wakes on it finds the lock free.
  kilit.birak();
  // After a forced restart the flag and the status belong to the newer scan, so a cancelled run
  // leaves them alone.
  if (!iptalMi(ep)) {
    taraniyor_ = false;
    durum_.ayarla(std::nullopt);
  }
  // Comes after the flag is cleared, because `surenTaramayiBekle` tests the flag again on waking.
  // It is emitted on errors and cancellation too, or waiters would hang.
  emit taramaSona();
  if (hata)
    std::rethrow_exception(hata);
  if (iptalMi(ep))
    co_return;
  qInfo().noquote() << u"İndeksleyici: hızlı tarama bitti — "_s + QString::number(degisenler.size()) +
                           u" klasörde değişiklik"_s + (otomatikYedekTetikle ? u"."_s : u", yedek tetiklenmez."_s);
  // The pipeline starts even when no folder changed; only the backup depends on a change.
  const bool yedegeVer = otomatikYedekTetikle && !degisenler.isEmpty();
  arkaPlandaBaslat(hat_->baslat(degisenler, yedegeVer, false), u"İndeksleyici hat"_s);
  // A remembered quick scan goes first. A pending full scan is then left to that scan, which
  // reaches this same point at its own end.
  if (hizliTaraBekliyor_) {
    hizliTaraBekliyor_ = false;
    arkaPlandaBaslat(hizliTara(false, hizliTaraBekleyenYedek_), u"İndeksleyici"_s);
  } else {
    bekleyenTamTarama();
  }
}

// Adds the given files without walking their folders: it filters the paths, gathers keys and
// facts, writes the rows, then reads them back. Paths that are not files, have no known kind or
// lie outside the active folders drop out silently, so the result can be shorter than the input.
QCoro::Task<std::vector<Oge>> IndeksleyiciServisi::dosyalariEkle(QStringList yollar, bool yenile) {
  auto klasorGorevi = db_.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await klasorGorevi;
  struct Eklenen {
    QString yol;
    QString tur;
    // Points into `klasorler`, which stays unchanged in this coroutine's frame until the end.
    const Klasor *sahip = nullptr;
    qint64 boyut = 0;
    QDateTime degisim;
  };
  auto eklenenler = std::make_shared<std::vector<Eklenen>>();
  for (const QString &verilen : std::as_const(yollar)) {
    const QString yol = QDir::cleanPath(QFileInfo(verilen).absoluteFilePath());
    const QFileInfo bilgi(yol);
    if (!bilgi.isFile())
      continue;
    const std::optional<QString> tur = DosyaTurleri::turBul(yol);
    if (!tur)
      continue;
    // The deepest active folder holding the file (the first one read on a tie).
    const Klasor *sahip = nullptr;
    qsizetype sahipUzunluk = -1;
    for (const Klasor &k : klasorler) {
      const QString kok = QDir::cleanPath(k.yol);
      // The closing slash keeps "/a/foto" from claiming "/a/foto2/1.jpg"; a root of "/" already
      // has it and must not become "//".
      const QString onEk = kok.endsWith(u'/') ? kok : kok + u'/';
      if (yol.startsWith(onEk) && kok.size() > sahipUzunluk) {
        sahip = &k;
        sahipUzunluk = kok.size();
      }
    }
    if (!sahip)
      continue;
    eklenenler->push_back({yol, *tur, sahip, bilgi.size(), bilgi.lastModified()});
  }

  // The capture dates and media fields are read on a few workers while the keys are
  // given in one job of the database; the rows go in one transaction, so a batch costs
  // one commit instead of one per file.
  QStringList anahtarlar;
  QSet<QString> degisenler;
  if (!eklenenler->empty()) {
    struct Okunan {
      QDateTime tarih;
      MedyaBilgiAlanlari medya;
    };
    const QDateTime simdi = saat().simdi();
    // `paralelIsle` deduces its element type from a pointer to a const vector, and deduction makes
    // no such conversion, hence this typed local.
    std::shared_ptr<const std::vector<Eklenen>> girdi = eklenenler;
    auto okuma = indeks::paralelIsle(girdi, [simdi](const Eklenen &e) {
      return Okunan{CekimTarihi::cozEszamanli(e.yol, e.tur, e.degisim, simdi),
                    medyaBilgiAlanlariEszamanli(e.tur, e.yol)};
    });
    QStringList yolListesi;
    for (const Eklenen &e : std::as_const(*eklenenler))
      yolListesi << e.yol;
    auto uuidGorevi = db_.ogeler().yerelUuidlariAta(yolListesi);
    const QStringList uuidler = co_await uuidGorevi;
    // The reads were started before the keys were awaited, so both overlap. Results keep the
    // list's order, so index i means the same file in every list below.
    const std::vector<Okunan> okunanlar = co_await std::move(okuma);
    // The thumbnails (and playing times) as many at once as the pipeline's thumbnail
    // workers.
    std::vector<Turevler> turevler(eklenenler->size());
    // Without a producer `turevler` keeps one default entry per file, so the indexing below stays
    // valid and playing times are 0.
    if (kucukResim_) {
      // The lambda holds `uuidler` by reference, which is sound because the whole run is awaited
      // while that list is in scope.
      auto uretim =
          sinirliSirayla<Turevler>(eklenenler->size(), std::size_t(thumbIsciSayisi(QThread::idealThreadCount())),
                                   [u = kucukResim_, eklenenler, &uuidler, yenile](std::size_t i) {
                                     const Eklenen &e = (*eklenenler)[i];
                                     return _turevleriUret(u, e.yol, e.tur, uuidler[qsizetype(i)], yenile);
                                   });
      turevler = co_await std::move(uretim);
    }
    std::vector<OgelerCompanion> kayitlar;
    kayitlar.reserve(eklenenler->size());
    for (std::size_t i = 0; i < eklenenler->size(); ++i) {
      const Eklenen &e = (*eklenenler)[i];
      const QString &uuid = uuidler[qsizetype(i)];
      OgelerCompanion c;
      if (kucukResim_)
        c.thumbnailYolu = turevler[i].thumbnail;
      const qint64 sure = turevler[i].sure;
      const QString kok = QDir::cleanPath(e.sahip->yol);
      c.uuid = uuid;
      c.cihazId = QString();
      c.klasorYolu = e.sahip->yol;
      c.dosyaAdi = QFileInfo(e.yol).fileName();
      // For root "/a/foto" (7 characters), "/a/foto/x/1.jpg" is cut at 8 and gives "x/1.jpg"; for
      // root "/" the cut is at 1.
      c.goreliYol = e.yol.mid(kok.endsWith(u'/') ? kok.size() : kok.size() + 1);
      c.tur = e.tur;
      c.boyut = e.boyut;
      c.tarih = okunanlar[i].tarih;
      c.orijinalYerelMi = true;
      c.guncelleme = saat().simdi();
      c.silindi = false;
      c.yedekleyenCihazId = QString();
      c.sure = sure;
      _medyaYaz(c, okunanlar[i].medya);
      kayitlar.push_back(std::move(c));
      anahtarlar << uuid;
      degisenler.insert(e.sahip->yol);
    }
    auto yazim = db_.ogeler().ogeleriTopluKaydet(std::move(kayitlar));
    co_await yazim;
  }
  // Told only after the rows are written, so a listener that reads the database finds the new
  // files.
  if (!degisenler.isEmpty()) {
    if (baglantilar_.yedekDegisiklikBildir)
      baglantilar_.yedekDegisiklikBildir(degisenler);
    else
      yok(u"otomatik yedek tetikleyicisi"_s);
  }
  if (yenile) {
    if (baglantilar_.goruntuOnbellegiTemizle)
      baglantilar_.goruntuOnbellegiTemizle();
    else
      yok(u"görüntü önbelleği"_s);
  }
  // One read of the rows, handed back in the order of the files.
  auto okumaGorevi = db_.ogeler().ogeleriGetir(anahtarlar);
  const std::vector<Oge> okunanSatirlar = co_await okumaGorevi;
  // Holds pointers into `okunanSatirlar`, which must therefore stay alive and unmodified until the
  // copies below are made.
  QHash<QString, const Oge *> anahtardan;
  for (const Oge &o : okunanSatirlar)
    anahtardan.insert(o.uuid, &o);
  std::vector<Oge> sonuc;
  sonuc.reserve(std::size_t(anahtarlar.size()));
  // A key with no row yields a null pointer and is left out.
  for (const QString &u : std::as_const(anahtarlar))
    if (const Oge *o = anahtardan.value(u))
      sonuc.push_back(*o);
  co_return sonuc;
}

} // namespace kavilo
