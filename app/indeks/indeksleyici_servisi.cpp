#include "indeks/indeksleyici_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/cekim_tarihi.h"
#include "indeks/indeksleyici_paralel.h"
#include "platform/klasor_izleyici.h"
#include "platform/tercih_deposu.h"
#include "servisler/hazirlik_iptal.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <qcoro/qcorosignal.h>

namespace kavilo {

using namespace Qt::StringLiterals;

IndeksleyiciServisi *indeksleyici = nullptr;
qint64 IndeksleyiciServisi::epoch_ = 0;
bool IndeksleyiciServisi::ilkGecisYapildi_ = false;
std::function<QCoro::Task<void>()> IndeksleyiciServisi::taramaSonrasiKancasi;

namespace {

constexpr qsizetype kTopluYazim = 300;

void _yaz(const QString &metin) { qInfo().noquote() << u"İndeksleyici: "_s + metin; }

} // namespace

IndeksleyiciServisi::IndeksleyiciServisi(Veritabani &db, TercihDeposu &tercihler, KucukResimUretici *kucukResim,
                                         IndeksleyiciBaglantilari baglantilar, QObject *ebeveyn)
    : QObject(ebeveyn), db_(db), tercihler_(tercihler), kucukResim_(kucukResim),
      baglantilar_(std::move(baglantilar)) {
  if (tercihler_.mantiksal(u"indeks_ilk_gecis_yapildi"_s).value_or(false)) {
    ilkGecisYapildi_ = true;
    ilkGecisTamamlandi_ = true;
  }
  if (!kucukResim_)
    _yok(u"küçük resim servisi"_s);
  _bekciyiBaslat();
}

IndeksleyiciServisi::~IndeksleyiciServisi() {
  if (indeksleyici == this)
    indeksleyici = nullptr;
}

bool IndeksleyiciServisi::ilkGecisYapildi() { return ilkGecisYapildi_; }
qint64 IndeksleyiciServisi::epoch() { return epoch_; }

bool IndeksleyiciServisi::mesgul() const {
  return taraniyor_ || hatCalisiyor_ || thumbIsleniyor_ || yedekThumbCalisiyor_ || !thumbKuyrugu_.empty();
}

bool IndeksleyiciServisi::bosta() const { return !mesgul() && !sureCalisiyor_ && !medyaBilgiCalisiyor_; }

QCoro::Task<void> IndeksleyiciServisi::ilkGecisTamam() {
  while (!ilkGecisTamamlandi_)
    co_await qCoro(this, &IndeksleyiciServisi::ilkGecisKaydedildi);
}

QCoro::Task<void> IndeksleyiciServisi::_surenTaramayiBekle() {
  while (taraniyor_)
    co_await qCoro(this, &IndeksleyiciServisi::taramaSona);
}

void IndeksleyiciServisi::_durumYenile() { durum_.ayarla(TaramaDurumu{++durumSirasi_}); }

// ---- Hooks ----

void IndeksleyiciServisi::_yok(const QString &ne) {
  if (yokYazildi_.contains(ne))
    return;
  yokYazildi_.insert(ne);
  _yaz(ne + u" yok; bu adım atlanıyor."_s);
}

void IndeksleyiciServisi::_hazirlikGuncelle(const QString &asama, qint64 yapilan, qint64 toplam, const QString &detay) {
  if (baglantilar_.hazirlikGuncelle)
    baglantilar_.hazirlikGuncelle(asama, yapilan, toplam, detay);
  else
    _yok(u"hazırlık ilerlemesi"_s);
}

void IndeksleyiciServisi::_hazirlikBitti() {
  if (baglantilar_.hazirlikBitti)
    baglantilar_.hazirlikBitti();
}

void IndeksleyiciServisi::_etkinlik(IndeksEtkinligi e) {
  if (baglantilar_.etkinlikEkle)
    baglantilar_.etkinlikEkle(e);
  else
    _yok(u"etkinlik günlüğü"_s);
}

void IndeksleyiciServisi::_okunamayanYaz(const QStringList &yollar) {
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
  HazirlikIptal::nabiz();
  incelenenSayisi_ = 0;
  QSet<QString> degisenler;
  emit tamTaramaBasladi();
  std::exception_ptr hata;
  try {
    auto klasorGorevi = db_.aktifKlasorler();
    const std::vector<Klasor> klasorler = co_await klasorGorevi;
    QStringList kokler;
    for (const Klasor &k : klasorler)
      kokler << QDir::cleanPath(k.yol);
    for (const Klasor &k : klasorler) {
      if (_iptalMi(ep))
        break;
      // A watched folder inside this one owns the files below it.
      auto klasorTarama = _klasorTara(k, icKlasorler(k.yol, kokler));
      const bool degisti = co_await klasorTarama;
      if (degisti)
        degisenler.insert(k.yol);
    }
  } catch (...) {
    hata = std::current_exception();
  }
  if (!_iptalMi(ep)) {
    taraniyor_ = false;
    durum_.ayarla(std::nullopt);
    _hazirlikBitti();
  }
  emit taramaSona();
  arkaPlandaBaslat(_izlemeSenkronla(), u"İndeksleyici"_s);
  if (hata)
    std::rethrow_exception(hata);
  if (_iptalMi(ep))
    co_return;
  if (incelenenSayisi_ > 0)
    _etkinlik({u"tarama"_s, incelenenSayisi_, {}});
  arkaPlandaBaslat(_taramaSonrasiHatti(degisenler, true, !ilkGecisTamamlandi_), u"İndeksleyici hat"_s);
  _bekleyenTamTarama();
}

void IndeksleyiciServisi::_bekleyenTamTarama() {
  if (!tamTaramaBekliyor_ || taraniyor_)
    return;
  tamTaramaBekliyor_ = false;
  _yaz(u"tarama sürerken gelen değişiklikler için bir tarama daha."_s);
  arkaPlandaBaslat(tumunuTara(), u"İndeksleyici"_s);
}

QCoro::Task<bool> IndeksleyiciServisi::_klasorTara(Klasor klasor, QStringList haricler) {
  const qint64 ep = epoch_;
  const QString kok = klasor.yol;
  if (!QFileInfo(kok).isDir())
    co_return false;
  QString etiket = QDir::cleanPath(kok).section(u'/', -1);
  if (etiket.isEmpty())
    etiket = kok;

  auto yuruyus = isciyeVer([kok, haricler] { return DosyaTurleri::klasoruTara(kok, haricler); });
  KlasorTaramasi yurunen = co_await yuruyus;
  auto tarama = std::make_shared<KlasorTaramasi>(std::move(yurunen));
  if (_iptalMi(ep))
    co_return false;
  _okunamayanYaz(tarama->okunamayanlar);
  _durumYenile();

  auto satirGorevi = db_.yerelTaramaSatirlari();
  std::vector<Oge> okunan = co_await satirGorevi;
  auto satirlar = std::make_shared<std::vector<Oge>>(std::move(okunan));
  if (_iptalMi(ep))
    co_return false;
  const bool thumbBeklenir = kucukResim_ != nullptr;
  auto planGorevi = isciyeVer([kok, tarama, satirlar, thumbBeklenir] {
    return tamTaramaPlani(kok, *tarama, *satirlar, thumbBeklenir);
  });
  KlasorPlani plan = co_await planGorevi;
  // Large lists are freed on a worker, not on the UI thread: the walk and the rows now,
  // the plan when this scan of the folder ends, however it ends.
  indeks::isciyeBirak(std::move(satirlar), std::move(tarama));
  struct PlaniBirak {
    KlasorPlani *p;
    ~PlaniBirak() { indeks::isciyeBirak(std::move(p->yazilacaklar), std::move(p->gorulenler)); }
  } planiBirak{&plan};
  if (_iptalMi(ep))
    co_return false;

  const qint64 n = plan.incelenen;
  const qint64 yazilacak = qint64(plan.yazilacaklar.size());
  incelenenSayisi_ += int(n);
  HazirlikIptal::nabiz();
  if (n > 0)
    _hazirlikGuncelle(u"tarama"_s, n - yazilacak, n, etiket);

  bool degisti = false;
  const QDateTime simdi = saat().simdi();
  for (qint64 bas = 0; bas < yazilacak; bas += kTopluYazim) {
    if (_iptalMi(ep))
      co_return degisti;
    HazirlikIptal::nabiz();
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
    if (_iptalMi(ep))
      co_return degisti;
    const QDateTime guncelleme = saat().simdi();
    std::vector<OgelerCompanion> toplu;
    toplu.reserve(parca->size());
    for (std::size_t i = 0; i < parca->size(); ++i) {
      const TaramaAdayi &a = (*parca)[i];
      if (!tarihler[i]) { // vanished since the walk: its row is marked deleted below
        plan.gorulenler.remove(a.uuid);
        continue;
      }
      OgelerCompanion c = a.satir(klasor.yol, guncelleme);
      c.tarih = *tarihler[i];
      c.thumbnailYolu = a.thumbnailYolu;
      toplu.push_back(std::move(c));
      if (a.thumbGerekir && a.thumbnailYolu.isEmpty())
        thumbKuyrugu_.push_back({a.dosya.boyut, QDateTime::fromMSecsSinceEpoch(a.dosya.degisimMs), a.dosya.tur,
                                 a.uuid, a.boyutDegisti, a.dosya.yol});
      degisti = true;
    }
    auto yazim = db_.ogeleriTopluKaydet(std::move(toplu));
    co_await yazim;
    _durumYenile();
    _hazirlikGuncelle(u"tarama"_s, n - yazilacak + son, n, etiket);
  }
  if (_iptalMi(ep))
    co_return degisti;
  auto temizlik = db_.klasorOgeleriniTemizle(klasor.yol, plan.gorulenler);
  co_await temizlik;
  co_return degisti;
}

// ---- Forced restart ----

QCoro::Task<void> IndeksleyiciServisi::zorlaDurdurVeYenidenBaslat(QString neden) {
  _yaz(u"zorla durdur + yeniden başlat ("_s + neden + u")."_s);
  ++epoch_;
  HazirlikIptal::nabiz();
  taraniyor_ = false;
  hatCalisiyor_ = false;
  hatTekrarIstendi_ = false;
  thumbIsleniyor_ = false;
  yedekThumbCalisiyor_ = false;
  sureCalisiyor_ = false;
  medyaBilgiCalisiyor_ = false;
  thumbKuyrugu_.clear();
  durum_.ayarla(std::nullopt);
  _hazirlikBitti();
  emit taramaSona();
  co_await bekle(400);
  auto tarama = tumunuTara();
  co_await tarama;
}

} // namespace kavilo
