// The casting controller's web streams on a DLNA TV: HLS becomes one continuous transport
// stream on the controller's own media proxy (the variant within the quality cap), a
// plain transport stream goes to the TV as it is; the controller writes the load itself,
// keeps the position of a seekable stream on its own clock and seeks by reloading.

#include "servisler/medya/yayin_akis.h"
#include "servisler/medya/yayin_dlna_eylemleri.h"
#include "servisler/medya/yayin_servisi.h"

#include "platform/tercih_deposu.h"

#include "telvora/cast_device.h"
#include "telvora/dlna_soap.h"
#include "telvora/media_proxy.h"
#include "telvora/media_transformers.h"

#include <QDebug>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace kavilo {

namespace {

constexpr auto kSureSiniri = 8000ms;
constexpr auto kPlaySiniri = 4000ms;
constexpr auto kAdim = 50ms;

// Whole seconds, rounded down and never negative: 90500 ms gives "?t=90", -3000 ms gives "?t=0".
QString saniyeSorgusu(std::chrono::milliseconds konum) {
  return QStringLiteral("?t=") + QString::number(std::max<qint64>(0, konum.count() / 1000));
}

struct SureSonucu {
  bool bitti = false;
  std::optional<std::chrono::milliseconds> sure;
};

// The proxy is kept by the probe itself, so a probe that outlives its wait ends safely.
telvora::StringMap haritaya(const yayin_akis::Basliklar &b) {
  telvora::StringMap m;
  for (const auto &[ad, deger] : b)
    m.insert(ad, deger);
  return m;
}

// Leaves its answer in `s` and sets `bitti` last, so a reader that sees `bitti` also sees the
// final `sure`. A probe that throws counts as an unknown length.
QCoro::Task<void> sureOlc(std::shared_ptr<telvora::MediaProxy> p, QString url, telvora::StringMap basliklar,
                          std::shared_ptr<SureSonucu> s) {
  try {
    s->sure = co_await p->probeHlsDuration(url, basliklar);
  } catch (...) {
    s->sure.reset();
  }
  s->bitti = true;
}

struct PlaySonucu {
  bool bitti = false;
  QString hata;
};

// `istemci` is a plain pointer and this coroutine can outlast the wait in `canliTsYukle`, so the
// client must live longer than the request.
QCoro::Task<void> playGonder(telvora::DlnaHttpClient *istemci, telvora::CastDevice d, std::shared_ptr<PlaySonucu> s) {
  try {
    co_await yayin_dlna::avTransport(*istemci, d, QStringLiteral("Play"), telvora::DlnaSoapBuilder::buildPlay());
  } catch (const std::exception &e) {
    s->hata = QString::fromUtf8(e.what());
    // An empty `hata` means success to the caller, so a failure without text is given one.
    if (s->hata.isEmpty())
      s->hata = QStringLiteral("Play");
  }
  s->bitti = true;
}

// Polls `bitti` each 50 ms and returns false at the limit, without cancelling the work: 4000 ms is
// up to 80 sleeps. The result is shared so that the late writer still has somewhere to write.
template <typename S>
QCoro::Task<bool> bekle(std::shared_ptr<S> s, std::chrono::milliseconds sinir) {
  for (auto gecen = 0ms; !s->bitti && gecen < sinir; gecen += kAdim)
    co_await QCoro::sleepFor(kAdim);
  co_return s->bitti;
}

} // namespace

QCoro::Task<std::optional<yayin_akis::Inceleme>> YayinServisi::akisInceleme(QString url,
                                                                            yayin_akis::Basliklar basliklar) {
  co_return co_await yayin_akis::incele(url, basliklar);
}

QCoro::Task<void> YayinServisi::akisiTvyeVer(telvora::CastDevice d, QString url, QString baslik,
                                              yayin_akis::Basliklar basliklar, bool hls) {
  // An empty `hlsUrl_` marks the stream as not seekable for `canliTsYukle`, `hlsSar`, the clock
  // and the quality change, so the previous stream's value must go first.
  hlsUrl_.reset();
  hlsSure_.reset();
  sarmaTabani_ = 0ms;
  if (!hls) {
    co_await canliTsYukle(d, url, baslik);
    co_return;
  }
  hlsProxyKapat();
  std::shared_ptr<telvora::MediaProxy> p = telvora::MediaProxy::defaultFactory()();
  co_await p->start(d.addressText());
  // Stored only once started: if `start` throws, `hlsProxy_` stays empty.
  hlsProxy_ = p;
  akisUrl_ = url;
  akisBasliklari_ = basliklar;
  // A cap given for this one stream wins over the stored preference and is then used up.
  const int q = kaliteIstegi_.value_or(akisKalite_);
  kaliteIstegi_.reset();
  telvora::MediaProxySettings::setMaxVariantHeight(q);
  const QString v = co_await yayin_akis::varyantSec(url, basliklar, q);
  QString tsUrl = p->registerHlsAsStream(v, haritaya(basliklar));
  canliBaslik_ = baslik;
  auto olcum = std::make_shared<SureSonucu>();
  sureOlc(p, v, haritaya(basliklar), olcum);
  if (co_await bekle(olcum, kSureSiniri))
    hlsSure_ = olcum->sure;
  // Seeking needs a known, positive length. The address is kept here without a "?t=" part, because
  // `hlsSar` appends its own to it.
  if (hlsSure_ && *hlsSure_ > 0ms)
    hlsUrl_ = tsUrl;
  // When a seek is reported through the proxy settings, the clock is rebased on the reported
  // position; no reload is sent. `hlsProxyKapat` removes this callback, which holds `this`.
  telvora::MediaProxySettings::setOnTimeSeek([this](std::chrono::milliseconds konumu) {
    if (!hlsUrl_)
      return;
    sarmaTabani_ = konumu;
    hlsGecen_ = 0ms;
    konum.ayarla(konumu);
    devamKonumu.ayarla(std::nullopt);
    gecisBaslat();
  });
  const auto baslangic = std::exchange(baslangicIstegi_, std::nullopt);
  // A start of 125000 ms loads the address with "?t=125" and sets the clock's base to 125 s, so
  // the shown position counts on from there.
  if (baslangic && *baslangic > 0ms && hlsUrl_) {
    sarmaTabani_ = *baslangic;
    konum.ayarla(*baslangic);
    tsUrl += saniyeSorgusu(*baslangic);
  }
  co_await canliTsYukle(d, tsUrl, baslik);
}

QCoro::Task<void> YayinServisi::canliTsYukle(telvora::CastDevice d, QString url, QString baslik) {
  // Only a TV with "VESTEL" in its name, in either letter case, depends on the `tvSarma_`
  // preference; other TVs ignore it. In both cases a seekable address and a positive length are
  // required.
  const bool sarilabilir = (!d.name().toUpper().contains(QLatin1String("VESTEL")) || tvSarma_) && hlsUrl_ &&
                           hlsSure_ && *hlsSure_ > 0ms;
  telvora::MediaProxySettings::setDlnaSeekable(sarilabilir);
  const QString zarf = yayin_akis::dlnaAkisZarfi(url, baslik, canliMime_, sarilabilir, hlsSure_);
  // A failed Stop is ignored and the load goes on, whereas a failed SetAVTransportURI below is
  // thrown to the caller.
  try {
    co_await yayin_dlna::avTransport(dlnaIstemci(), d, QStringLiteral("Stop"), telvora::DlnaSoapBuilder::buildStop());
  } catch (const std::exception &) {
  }
  co_await QCoro::sleepFor(1200ms);
  co_await yayin_dlna::avTransport(dlnaIstemci(), d, QStringLiteral("SetAVTransportURI"), zarf);
  auto play = std::make_shared<PlaySonucu>();
  playGonder(&dlnaIstemci(), d, play);
  // No answer in time counts as started. The request keeps running, and an error it reports later
  // is not read by anyone.
  if (!co_await bekle(play, kPlaySiniri)) {
    qDebug().noquote() << "YayinServisi: Play 4 sn yanıt vermedi (TV akışı bekliyor); yayın sürüyor";
    co_return;
  }
  if (!play->hata.isEmpty())
    throw std::runtime_error(play->hata.toStdString());
}

QCoro::Task<void> YayinServisi::hlsSar(std::chrono::milliseconds hedef) {
  if (!cihaz_ || !hlsUrl_)
    co_return;
  // The base moves to the target and the elapsed time restarts at zero, so base plus elapsed is
  // the new position.
  sarmaTabani_ = hedef;
  hlsGecen_ = 0ms;
  gecisBaslat();
  try {
    co_await canliTsYukle(*cihaz_, *hlsUrl_ + saniyeSorgusu(hedef), canliBaslik_);
  } catch (const std::exception &e) {
    qDebug().noquote() << "YayinServisi: HLS sarma: " + QString::fromUtf8(e.what());
  }
  // The load takes at least 1.2 s and may wait 4 s more for Play, longer than the 4 s window
  // opened above, so the window is opened again.
  gecisBaslat();
}

void YayinServisi::hlsSayaciBaslat() {
  hlsSayac_.reset();
  hlsGecen_ = 0ms;
  hlsSayac_ = std::make_unique<QTimer>();
  hlsSayac_->setInterval(1000);
  // The position is computed, not asked from the TV: with a base of 120 s and five ticks it is 125
  // s. A known length caps it, and ticks while paused or loading add nothing.
  connect(hlsSayac_.get(), &QTimer::timeout, this, [this] {
    if (!hlsUrl_) {
      hlsSayac_->stop();
      // The timer is inside its own timeout signal here, so it is handed to deleteLater instead of
      // being destroyed on the spot.
      hlsSayac_.release()->deleteLater();
      return;
    }
    if (duraklatildi_ || durum_ == YayinDurumu::yukleniyor)
      return;
    hlsGecen_ += 1s;
    std::chrono::milliseconds p = sarmaTabani_ + hlsGecen_;
    if (sure.deger() > 0ms && p > sure.deger())
      p = sure.deger();
    konum.ayarla(p);
    enBuyukKonum_ = std::max(enBuyukKonum_, p);
    konumuSakla();
  });
  hlsSayac_->start();
}

void YayinServisi::hlsProxyKapat() {
  std::shared_ptr<telvora::MediaProxy> eski = std::move(hlsProxy_);
  hlsProxy_.reset();
  telvora::MediaProxySettings::setOnTimeSeek({});
  if (!eski)
    return;
  // Stopping runs detached, and the coroutine's parameter keeps the proxy alive until it is done.
  // The member is already empty, so a new proxy can be set meanwhile.
  [](std::shared_ptr<telvora::MediaProxy> p) -> QCoro::Task<void> {
    try {
      co_await p->stop();
    } catch (...) {
    }
  }(std::move(eski));
}

QCoro::Task<void> YayinServisi::akisKalitesiAyarla(int kalite) {
  if (kalite == akisKalite_)
    co_return;
  akisKalite_ = kalite;
  emit degisti();
  if (TercihDeposu *d = depo())
    co_await d->tamsayiYaz(kAkisKaliteAnahtari, kalite);
  // Without a seekable stream the new cap is only stored and takes effect at a later load.
  if (!hlsProxy_ || akisUrl_.isEmpty() || !hlsUrl_)
    co_return;
  telvora::MediaProxySettings::setMaxVariantHeight(kalite);
  const std::shared_ptr<telvora::MediaProxy> p = hlsProxy_;
  const QString v = co_await yayin_akis::varyantSec(akisUrl_, akisBasliklari_, kalite);
  // Choosing the variant waits on the network; if the stream was closed or replaced meanwhile, its
  // new address must not overwrite the current one.
  if (p != hlsProxy_ || !hlsUrl_)
    co_return;
  hlsUrl_ = p->registerHlsAsStream(v, haritaya(akisBasliklari_));
  co_await hlsSar(konum.deger());
}

// A stream already on the TV is not reloaded; `canliTsYukle` reads the value at its next load or
// seek.
QCoro::Task<void> YayinServisi::tvSarmaAyarla(bool deger) {
  tvSarma_ = deger;
  emit degisti();
  if (TercihDeposu *d = depo())
    co_await d->mantiksalYaz(kTvSarmaAnahtari, deger);
}

} // namespace kavilo
