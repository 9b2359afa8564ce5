#include "indeks/indeksleyici_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/cekim_tarihi.h"
#include "indeks/hazirlik_nabzi.h"
#include "indeks/indeksleyici_paralel.h"
#include "indeks/klasor_izleme.h"
#include "indeks/klasor_kilidi.h"
#include "platform/tercih_deposu.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/tarama_satirlari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <future>

namespace kavilo {

using namespace Qt::StringLiterals;

IndeksleyiciServisi *indeksleyici = nullptr;
std::function<QCoro::Task<void>()> IndeksleyiciServisi::taramaSonrasiKancasi;

namespace {

constexpr qsizetype kTopluYazim = 300;
constexpr qint64 kBekciAraligiMs = 60'000;
constexpr qint64 kBekciSiniriMs = 300'000;

void _yaz(const QString &metin) { qInfo().noquote() << u"İndeksleyici: "_s + metin; }

} // namespace

IndeksleyiciServisi::IndeksleyiciServisi(Veritabani &db, TercihDeposu &tercihler, KucukResimUretici *kucukResim,
                                         IndeksleyiciBaglantilari baglantilar, QObject *ebeveyn)
    : QObject(ebeveyn), db_(db), tercihler_(tercihler), kucukResim_(kucukResim), baglantilar_(std::move(baglantilar)) {
  if (tercihler_.mantiksal(u"indeks_ilk_gecis_yapildi"_s).value_or(false)) {
    ilkGecisYapildi_ = true;
    ilkGecisTamamlandi_ = true;
  }
  if (!kucukResim_)
    yok(u"küçük resim servisi"_s);
  hat_ = yeniHat();
  izleme_ = std::make_unique<KlasorIzleme>(db_, this, [this] { izlenenDegisti(); });
  bekciyiBaslat();
  // The database's watches space their runs while this scans and its pipeline works.
  db_.ozetler().mesguliyetAyarla([ben = QPointer<IndeksleyiciServisi>(this)] { return ben && ben->mesgul(); });
}

IndeksleyiciServisi::~IndeksleyiciServisi() {
  // A run of the pipeline that is still suspended keeps its object, not this service:
  // it must not come back to it.
  hat_->iptalEt();
  if (indeksleyici == this)
    indeksleyici = nullptr;
}

std::shared_ptr<TaramaSonrasiHatti> IndeksleyiciServisi::yeniHat() {
  return std::make_shared<TaramaSonrasiHatti>(*this, db_, tercihler_, kucukResim_, hatHafizasi_);
}

QCoro::Task<void> IndeksleyiciServisi::taramaSonrasiHattiniBaslat(QSet<QString> degisenler, bool yedegeVer,
                                                                  bool ilkGecis) {
  return hat_->baslat(std::move(degisenler), yedegeVer, ilkGecis);
}

QCoro::Task<void> IndeksleyiciServisi::izlemeSenkronla() { return izleme_->senkronla(); }

QSet<QString> IndeksleyiciServisi::izlenenKlasorler() const { return izleme_->izlenenKlasorler(); }

QCoro::Task<void> IndeksleyiciServisi::ilkGecisTamam() {
  while (!ilkGecisTamamlandi_)
    co_await qCoro(this, &IndeksleyiciServisi::ilkGecisKaydedildi);
}

QCoro::Task<void> IndeksleyiciServisi::surenTaramayiBekle() {
  while (taraniyor_)
    co_await qCoro(this, &IndeksleyiciServisi::taramaSona);
}

void IndeksleyiciServisi::durumYenile() { durum_.ayarla(TaramaDurumu{++durumSirasi_}); }

// ---- Hooks ----

void IndeksleyiciServisi::yok(const QString &ne) {
  birKezYaz(u"İndeksleyici: "_s + ne + u" yok; bu adım atlanıyor."_s);
}

void IndeksleyiciServisi::hazirlikGuncelle(const QString &asama, qint64 yapilan, qint64 toplam, const QString &detay) {
  if (baglantilar_.hazirlikGuncelle)
    baglantilar_.hazirlikGuncelle(asama, yapilan, toplam, detay);
  else
    yok(u"hazırlık ilerlemesi"_s);
}

void IndeksleyiciServisi::hazirlikBitti() {
  if (baglantilar_.hazirlikBitti)
    baglantilar_.hazirlikBitti();
}

void IndeksleyiciServisi::etkinlik(IndeksEtkinligi e) {
  if (baglantilar_.etkinlikEkle)
    baglantilar_.etkinlikEkle(e);
  else
    yok(u"etkinlik günlüğü"_s);
}

void IndeksleyiciServisi::okunamayanYaz(const QStringList &yollar) {
  for (const QString &y : yollar) {
    if (okunamayanYazildi_.contains(y))
      continue;
    okunamayanYazildi_.insert(y);
    _yaz(u"klasör okunamadı, altındaki öğeler olduğu gibi kalıyor: "_s + y);
  }
}

// ---- Full scan ----

QCoro::Task<void> IndeksleyiciServisi::tumunuTara() {
  if (taraniyor_)
    co_return;
  taraniyor_ = true;
  const qint64 ep = epoch_;
  HazirlikNabzi::nabiz();
  incelenenSayisi_ = 0;
  QSet<QString> degisenler;
  emit tamTaramaBasladi();
  // The walk never runs while the date tree moves files (nor the other way round).
  auto kilitGorevi = KlasorKilidi::al();
  KlasorKilidi::Tutucu kilit = co_await kilitGorevi;
  if (iptalMi(ep))
    co_return;
  std::exception_ptr hata;
  try {
    auto klasorGorevi = db_.klasorler().aktifKlasorler();
    const std::vector<Klasor> klasorler = co_await klasorGorevi;
    QStringList kokler, yollar;
    for (const Klasor &k : klasorler) {
      kokler << QDir::cleanPath(k.yol);
      yollar << k.yol;
    }
    // The watchers start before the walk: a file copied into a folder the walk has
    // already passed is then heard of, and the remembered change brings a scan after
    // this. New watchers are started on a worker, and the walk's worker waits for that
    // start itself: waiting here would wait for this thread's next turn too, which a
    // screen being built meanwhile (the shell after setup) can hold back for tens of
    // milliseconds.
    auto izlemeGorevi = izleme_->senkronla(yollar);
    const std::optional<QFuture<void>> izleyiciler = izleme_->baslatiliyor();
    if (!izleyiciler)
      co_await izlemeGorevi;
    const QFuture<void> izleyiciBaslatma = izleyiciler.value_or(QFuture<void>());
    for (const Klasor &k : klasorler) {
      if (iptalMi(ep))
        break;
      // A watched folder inside this one owns the files below it.
      auto klasorTarama = klasorTara(k, icKlasorler(k.yol, kokler), izleyiciBaslatma);
      const bool degisti = co_await klasorTarama;
      if (degisti)
        degisenler.insert(k.yol);
    }
    if (izleyiciler)
      co_await izlemeGorevi;
  } catch (...) {
    hata = std::current_exception();
  }
  kilit.birak();
  if (!iptalMi(ep)) {
    taraniyor_ = false;
    durum_.ayarla(std::nullopt);
    hazirlikBitti();
  }
  emit taramaSona();
  if (hata)
    std::rethrow_exception(hata);
  if (iptalMi(ep))
    co_return;
  if (incelenenSayisi_ > 0)
    etkinlik({u"tarama"_s, incelenenSayisi_, {}});
  arkaPlandaBaslat(hat_->baslat(degisenler, true, !ilkGecisTamamlandi_), u"İndeksleyici hat"_s);
  bekleyenTamTarama();
}

void IndeksleyiciServisi::bekleyenTamTarama() {
  if (!tamTaramaBekliyor_ || taraniyor_)
    return;
  tamTaramaBekliyor_ = false;
  _yaz(u"tarama sürerken gelen değişiklikler için bir tarama daha."_s);
  arkaPlandaBaslat(tumunuTara(), u"İndeksleyici"_s);
}

QCoro::Task<std::optional<KlasorPlani>> IndeksleyiciServisi::yuruVePlanla(QString kok, QStringList haricler,
                                                                          QFuture<void> izleyiciler, qint64 ep) {
  // The stored rows are read, and keyed by path, on the database's thread while the
  // walk runs on a worker; the worker then waits for the rows and makes the plan, so
  // that the plan does not wait for a UI thread busy with other work. A rows job that
  // never runs (the database closed) drops its promise, which frees the worker.
  using Satirlar = std::shared_ptr<const KayitliSatirlar>;
  auto satirSozu = std::make_shared<std::promise<Satirlar>>();
  std::shared_future<Satirlar> satirlarGelir = satirSozu->get_future().share();
  auto satirGorevi = db_.calistir([satirSozu](vt::SqlBaglantisi &b) {
    try {
      satirSozu->set_value(std::make_shared<const KayitliSatirlar>(yerelTaramaSatirlariOku(b)));
    } catch (...) {
      satirSozu->set_exception(std::current_exception());
      throw;
    }
  });
  satirSozu.reset();
  struct Sonuc {
    QStringList okunamayanlar;
    std::optional<KlasorPlani> plan; // none when the rows could not be read
  };
  const bool thumbBeklenir = kucukResim_ != nullptr;
  // Large lists are freed on the worker (or the database's thread), not on the UI thread.
  auto isGorevi = isciyeVer([kok, haricler, izleyiciler, satirlarGelir = std::move(satirlarGelir),
                             thumbBeklenir]() mutable {
    Sonuc sonuc;
    {
      izleyiciler.waitForFinished(); // the watchers are in place before the walk reads
      const KlasorTaramasi tarama = DosyaTurleri::klasoruTara(kok, haricler);
      sonuc.okunamayanlar = tarama.okunamayanlar;
      try {
        const Satirlar satirlar = satirlarGelir.get();
        satirlarGelir = {};
        sonuc.plan = tamTaramaPlani(kok, tarama, *satirlar, thumbBeklenir);
      } catch (...) {
        // The rows job's own error reaches the caller through its task.
      }
    }
    return sonuc;
  });
  Sonuc sonuc = co_await isGorevi;
  // The rows job is over by now; its error, if any, is raised here.
  co_await satirGorevi;
  if (iptalMi(ep))
    co_return std::nullopt;
  okunamayanYaz(sonuc.okunamayanlar);
  durumYenile();
  co_return std::move(sonuc.plan);
}

QCoro::Task<bool> IndeksleyiciServisi::planiYaz(const Klasor &klasor, KlasorPlani &plan, QString etiket, qint64 ep) {
  const qint64 n = plan.incelenen;
  const qint64 yazilacak = qint64(plan.yazilacaklar.size());
  incelenenSayisi_ += int(n);
  HazirlikNabzi::nabiz();
  if (n > 0)
    hazirlikGuncelle(u"tarama"_s, n - yazilacak, n, etiket);

  bool degisti = false;
  const QDateTime simdi = saat().simdi();
  for (qint64 bas = 0; bas < yazilacak; bas += kTopluYazim) {
    if (iptalMi(ep))
      co_return degisti;
    HazirlikNabzi::nabiz();
    const qint64 son = std::min(yazilacak, bas + kTopluYazim);
    auto parca = std::make_shared<const std::vector<TaramaAdayi>>(plan.yazilacaklar.begin() + bas,
                                                                  plan.yazilacaklar.begin() + son);
    // The capture date, or nothing when the file is gone by now.
    auto tarihGorevi = indeks::paralelIsle(parca, [simdi](const TaramaAdayi &a) -> std::optional<QDateTime> {
      if (!QFileInfo::exists(a.dosya.yol))
        return std::nullopt;
      return CekimTarihi::cozEszamanli(a.dosya.yol, a.dosya.tur, QDateTime::fromMSecsSinceEpoch(a.dosya.degisimMs),
                                       simdi);
    });
    const std::vector<std::optional<QDateTime>> tarihler = co_await tarihGorevi;
    if (iptalMi(ep))
      co_return degisti;
    const QDateTime guncelleme = saat().simdi();
    std::vector<OgelerCompanion> toplu;
    toplu.reserve(parca->size());
    for (std::size_t i = 0; i < parca->size(); ++i) {
      const TaramaAdayi &a = (*parca)[i];
      if (!tarihler[i]) { // vanished since the walk: its row is marked deleted below
        if (a.yoldakiSatir >= 0)
          plan.gorulenler.satirGorulmedi(a.yoldakiSatir);
        else
          plan.gorulenler.remove(a.uuid);
        continue;
      }
      OgelerCompanion c = a.satir(klasor.yol, guncelleme);
      c.tarih = *tarihler[i];
      c.thumbnailYolu = a.thumbnailYolu;
      toplu.push_back(std::move(c));
      if (a.thumbGerekir && a.thumbnailYolu.isEmpty())
        hat_->thumbIstegiEkle({a.dosya.boyut, QDateTime::fromMSecsSinceEpoch(a.dosya.degisimMs), a.dosya.tur, a.uuid,
                               a.boyutDegisti, a.dosya.yol});
      degisti = true;
    }
    auto yazim = db_.ogeler().ogeleriTopluKaydet(std::move(toplu));
    co_await yazim;
    durumYenile();
    hazirlikGuncelle(u"tarama"_s, n - yazilacak + son, n, etiket);
  }
  co_return degisti;
}

QCoro::Task<bool> IndeksleyiciServisi::klasorTara(Klasor klasor, QStringList haricler, QFuture<void> izleyiciler) {
  const qint64 ep = epoch_;
  const QString kok = klasor.yol;
  if (!QFileInfo(kok).isDir())
    co_return false;
  QString etiket = QDir::cleanPath(kok).section(u'/', -1);
  if (etiket.isEmpty())
    etiket = kok;

  auto planGorevi = yuruVePlanla(kok, haricler, izleyiciler, ep);
  std::optional<KlasorPlani> plan = co_await planGorevi;
  if (!plan)
    co_return false;
  // The plan is freed on a worker when this scan of the folder ends, however it ends.
  struct PlaniBirak {
    KlasorPlani *p;
    ~PlaniBirak() { indeks::isciyeBirak(std::move(p->yazilacaklar), std::move(p->gorulenler)); }
  } planiBirak{&*plan};
  if (iptalMi(ep))
    co_return false;

  auto yazimGorevi = planiYaz(klasor, *plan, etiket, ep);
  const bool degisti = co_await yazimGorevi;
  if (iptalMi(ep))
    co_return degisti;
  auto temizlik = db_.ogeler().klasorOgeleriniTemizle(klasor.yol, plan->gorulenler);
  co_await temizlik;
  co_return degisti;
}

// ---- Watchers and watchdog ----

void IndeksleyiciServisi::izlenenDegisti() {
  if (taraniyor_) {
    // The running scan may already have passed the changed files: one more follows it.
    tamTaramaBekliyor_ = true;
    return;
  }
  arkaPlandaBaslat(tumunuTara(), u"İndeksleyici"_s);
}

void IndeksleyiciServisi::bekciyiBaslat() {
  KAVILO_ASSERT(!bekci_, return );
  bekci_ = saat().zamanlayiciYap();
  bekci_->baslat(kBekciAraligiMs, true, [this] { bekciTiki(); });
}

void IndeksleyiciServisi::bekciTiki() {
  if (!mesgul()) {
    HazirlikNabzi::nabiz();
    return;
  }
  const qint64 gecen = HazirlikNabzi::sonIlerleme().msecsTo(saat().simdi());
  if (gecen <= kBekciSiniriMs)
    return;
  HazirlikNabzi::nabiz();
  const QString neden = u"bekçi: "_s + QString::number(gecen / 60'000) + u" dk ilerleme yok"_s;
  arkaPlandaBaslat(zorlaDurdurVeYenidenBaslat(neden), u"İndeksleyici"_s);
}

// ---- Forced restart ----

QCoro::Task<void> IndeksleyiciServisi::zorlaDurdurVeYenidenBaslat(QString neden) {
  _yaz(u"zorla durdur + yeniden başlat ("_s + neden + u")."_s);
  // Running scans see the epoch move; the pipeline of this life is cancelled and a new
  // one, with an empty queue and no stage running, takes its place.
  ++epoch_;
  epochPaylasimi_->store(epoch_);
  KlasorKilidi::zorlaBirak();
  HazirlikNabzi::nabiz();
  taraniyor_ = false;
  hat_->iptalEt();
  hat_ = yeniHat();
  durum_.ayarla(std::nullopt);
  hazirlikBitti();
  emit taramaSona();
  co_await bekle(400);
  auto tarama = tumunuTara();
  co_await tarama;
}

} // namespace kavilo
