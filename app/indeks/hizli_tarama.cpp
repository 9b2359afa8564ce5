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

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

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

} // namespace

QCoro::Task<void> IndeksleyiciServisi::hizliTara(bool bekleyerek, bool otomatikYedekTetikle) {
  if (taraniyor_) {
    if (!bekleyerek) {
      hizliTaraBekliyor_ = true;
      hizliTaraBekleyenYedek_ = otomatikYedekTetikle;
      co_return;
    }
    auto bekleme = surenTaramayiBekle();
    co_await bekleme;
    if (taraniyor_)
      co_return;
  }
  taraniyor_ = true;
  hizliTaraBekliyor_ = false;
  const qint64 ep = epoch_;
  HazirlikNabzi::nabiz();
  auto kilitGorevi = KlasorKilidi::al();
  KlasorKilidi::Tutucu kilit = co_await kilitGorevi;
  if (iptalMi(ep))
    co_return;
  QSet<QString> degisenler;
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
      if (!QFileInfo(k.yol).isDir())
        continue;
      const QStringList haricler = icKlasorler(k.yol, kokler);
      const QString klasorYolu = k.yol;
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
        c.tarih = QDateTime::fromMSecsSinceEpoch(a.dosya.degisimMs);
        if (thumbDenendi) {
          c.thumbnailYolu = thumb;
          c.thumbHataBoyut = thumb.isEmpty() && a.thumbGerekir ? a.dosya.boyut : qint64(-1);
        }
        if (a.satirVar && a.mevcutSure > 0) {
          // kept
        } else if (_sureliTur(a.dosya.tur) && kucukResim_) {
          auto sureGorevi = kucukResim_->sureAlMs(a.dosya.yol);
          const qint64 sure = co_await sureGorevi;
          c.sure = sure;
        } else if (!_sureliTur(a.dosya.tur)) {
          c.sure = qint64(0);
        }
        if (!a.satirVar || a.mevcutFaststart == -1 || a.boyutDegisti) {
          auto medyaGorevi = medyaBilgiAlanlari(a.dosya.tur, a.dosya.yol);
          const MedyaBilgiAlanlari b = co_await medyaGorevi;
          _medyaYaz(c, b);
        }
        auto yazim = db_.ogeler().ogeKaydet(std::move(c));
        co_await yazim;
        if (!a.satirVar || a.yedekleyenCihazId.isEmpty())
          degisenler.insert(k.yol);
      }
    }
    indeks::isciyeBirak(std::move(baglam));
  } catch (...) {
    hata = std::current_exception();
  }
  kilit.birak();
  if (!iptalMi(ep)) {
    taraniyor_ = false;
    durum_.ayarla(std::nullopt);
  }
  emit taramaSona();
  if (hata)
    std::rethrow_exception(hata);
  if (iptalMi(ep))
    co_return;
  qInfo().noquote() << u"İndeksleyici: hızlı tarama bitti — "_s + QString::number(degisenler.size()) +
                           u" klasörde değişiklik"_s + (otomatikYedekTetikle ? u"."_s : u", yedek tetiklenmez."_s);
  const bool yedegeVer = otomatikYedekTetikle && !degisenler.isEmpty();
  arkaPlandaBaslat(hat_->baslat(degisenler, yedegeVer, false), u"İndeksleyici hat"_s);
  if (hizliTaraBekliyor_) {
    hizliTaraBekliyor_ = false;
    arkaPlandaBaslat(hizliTara(false, hizliTaraBekleyenYedek_), u"İndeksleyici"_s);
  } else {
    bekleyenTamTarama();
  }
}

QCoro::Task<std::vector<Oge>> IndeksleyiciServisi::dosyalariEkle(QStringList yollar, bool yenile) {
  auto klasorGorevi = db_.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await klasorGorevi;
  QStringList anahtarlar;
  QSet<QString> degisenler;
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
      const QString onEk = kok.endsWith(u'/') ? kok : kok + u'/';
      if (yol.startsWith(onEk) && kok.size() > sahipUzunluk) {
        sahip = &k;
        sahipUzunluk = kok.size();
      }
    }
    if (!sahip)
      continue;
    const QString kok = QDir::cleanPath(sahip->yol);
    auto uuidGorevi = db_.ogeler().yerelUuidAta(yol);
    const QString uuid = co_await uuidGorevi;
    const qint64 boyut = bilgi.size();
    const QDateTime degisim = bilgi.lastModified();
    OgelerCompanion c;
    if (kucukResim_) {
      auto uretim = kucukResim_->uret(yol, *tur, uuid, yenile);
      const QString thumb = co_await uretim;
      c.thumbnailYolu = thumb;
    }
    qint64 sure = 0;
    if (_sureliTur(*tur) && kucukResim_) {
      auto sureGorevi = kucukResim_->sureAlMs(yol);
      sure = co_await sureGorevi;
    }
    auto tarihGorevi = CekimTarihi::coz(yol, *tur, degisim);
    const QDateTime tarih = co_await tarihGorevi;
    auto medyaGorevi = medyaBilgiAlanlari(*tur, yol);
    const MedyaBilgiAlanlari medya = co_await medyaGorevi;
    c.uuid = uuid;
    c.cihazId = QString();
    c.klasorYolu = sahip->yol;
    c.dosyaAdi = bilgi.fileName();
    c.goreliYol = yol.mid(kok.endsWith(u'/') ? kok.size() : kok.size() + 1);
    c.tur = *tur;
    c.boyut = boyut;
    c.tarih = tarih;
    c.orijinalYerelMi = true;
    c.guncelleme = saat().simdi();
    c.silindi = false;
    c.yedekleyenCihazId = QString();
    c.sure = sure;
    _medyaYaz(c, medya);
    auto yazim = db_.ogeler().ogeKaydet(std::move(c));
    co_await yazim;
    anahtarlar << uuid;
    degisenler.insert(sahip->yol);
  }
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
  std::vector<Oge> sonuc;
  for (const QString &u : std::as_const(anahtarlar)) {
    auto okuma = db_.ogeler().ogeGetir(u);
    const std::optional<Oge> o = co_await okuma;
    if (o)
      sonuc.push_back(*o);
  }
  co_return sonuc;
}

} // namespace kavilo
