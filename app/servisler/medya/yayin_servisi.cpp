/*
 * Picks the TV to cast to, searches for one, changes its volume and takes everything down again,
 * on state that the picture and stream code of the same class also uses. `sec` first runs `durdur`
 * for the old TV, then loads the preferences, sets the new TV and starts the standby card without
 * waiting for it. `durdur` and `sesDegistir` change the state and emit `degisti` before their
 * network calls, so code that resumes after a `co_await` has to compare `no_` or `cihaz_` with
 * what it saw earlier. `kapanista` does the teardown when the application quits.
 */
#include "servisler/medya/yayin_servisi.h"

#include "cekirdek/gorev.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/medya/yayin_dlna_eylemleri.h"
#include "servisler/medya/yayin_foto_kanali.h"
#include "servisler/medya/yayin_foto_sunucusu.h"
#include "servisler/medya/yayin_tv_videolari.h"

#include "telvora/cast_device.h"
#include "telvora/cast_logger.h"
#include "telvora/cast_service.h"
#include "telvora/cast_session.h"
#include "telvora/media_proxy.h"
#include "telvora/dlna_soap.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {
// A QPointer turns null by itself when the store is destroyed, so `depo()` then falls back to the
// settings store instead of using a dead pointer.
QPointer<TercihDeposu> &_depo() {
  static QPointer<TercihDeposu> d;
  return d;
}

// The casting library's lines: "Cast[LEVEL] message", cut at 600 characters.
void yayinGunlugu(const QString &duzey, const QString &mesaj) {
  const QString kisa = mesaj.size() > 600 ? mesaj.left(600) + QStringLiteral("…") : mesaj;
  qDebug().noquote() << "Cast[" + duzey + "] " + kisa;
}
} // namespace

YayinServisi::YayinServisi() {
  telvora::CastLogger::setSink(&yayinGunlugu);
  gecisSayaci_.setSingleShot(true);
  gecisSayaci_.setInterval(4000);
  connect(&gecisSayaci_, &QTimer::timeout, this, [this] { gecis_ = false; });
  if (auto *u = QCoreApplication::instance())
    connect(u, &QCoreApplication::aboutToQuit, this, [this] { kapanista(); });
}

// Defaulted here and not in the header, because the unique_ptr members need their forward-declared
// types complete where they are destroyed.
YayinServisi::~YayinServisi() = default;

// The instance is never deleted, so its destructor does not run at exit; the closing work hangs on
// aboutToQuit through `kapanista`.
YayinServisi &YayinServisi::ornek() {
  static YayinServisi *s = new YayinServisi;
  return *s;
}

void YayinServisi::depoAyarla(TercihDeposu *depo) { _depo() = depo; }

QString YayinServisi::cihazAdi() const { return cihaz_ ? cihaz_->name() : QString(); }

void YayinServisi::testIcinDurumAyarla(const TestDurumu &d) {
  if (d.cihazAdi.isEmpty())
    cihaz_.reset();
  else
    cihaz_ = std::make_unique<telvora::CastDevice>(
        QStringLiteral("test:") + d.cihazAdi, d.cihazAdi,
        d.dlna ? telvora::CastProtocol::dlna : telvora::CastProtocol::chromecast, QHostAddress::LocalHost, 9);
  // Without a TV the state is forced to `kapali`, whatever `d.durum` asks for.
  durum_ = cihaz_ ? d.durum : YayinDurumu::kapali;
  videoAcik_ = d.videoAcik;
  duraklatildi_ = d.duraklatildi;
  anahtar_ = d.beklemede ? kBeklemeAnahtari : QString();
  akis_ = d.akis;
  otomatikSonraki_ = d.otomatikSonraki;
  tvSarma_ = d.tvSarma;
  akisKalite_ = d.akisKalite;
  ses_ = d.ses;
  baslik_ = d.baslik;
  emit degisti();
}

void YayinServisi::testIcinSifirla() {
  kesfiDurdur();
  ayarlarYuklendi_ = false;
  otomatikSonraki_ = true;
  cihaz_.reset();
  durum_ = YayinDurumu::kapali;
  hataKodu_.clear();
  anahtar_.clear();
  ses_ = 0.5;
  // A picture request still waiting from before the reset finds its number outdated and leaves the
  // fresh state alone.
  ++no_;
  videoAcik_ = false;
  duraklatildi_ = false;
  akisKalite_ = 720;
  tvSarma_ = true;
  akisReddedildi_ = false;
  akis_ = false;
  sonrakine = nullptr;
  slaytSaniyeOzel.reset();
  hlsUrl_.reset();
  hlsSayac_.reset();
  abonelikleriKes();
  hlsProxyKapat();
  if (auto o = std::move(oturum_))
    o->dispose();
  gecisSayaci_.stop();
  gecis_ = false;
  if (tvVideolari_) {
    tvVideolari_->hepsiniDurdur();
    tvVideolari_->oynayanAyarla({});
  }
  fotoKanaliniKapat();
  ilerleme.ayarla(std::nullopt);
  konum.ayarla(std::chrono::milliseconds(0));
  sure.ayarla(std::chrono::milliseconds(0));
  devamKonumu.ayarla(std::nullopt);
  if (fotoSunucusu_)
    fotoSunucusu_->kapat();
  fotoSunucusu_.reset();
  beklemeJpeg_.reset();
  beklemeAnahtari_.clear();
}

TercihDeposu *YayinServisi::depo() const {
  if (_depo())
    return _depo();
  return ayarlar ? &ayarlar->depo() : nullptr;
}

telvora::DlnaHttpClient &YayinServisi::dlnaIstemci() {
  if (!dlnaIstemci_)
    dlnaIstemci_ = std::make_unique<telvora::DlnaHttpClient>();
  return *dlnaIstemci_;
}

bool YayinServisi::dlnaMi() const { return cihaz_ && cihaz_->protocol() == telvora::CastProtocol::dlna; }

QCoro::Task<void> YayinServisi::ayarlariYukle() {
  // The flag is tested and set in one step, so a second call returns here and cannot overwrite
  // values changed since the first.
  if (std::exchange(ayarlarYuklendi_, true))
    co_return;
  if (TercihDeposu *d = depo()) {
    otomatikSonraki_ = d->mantiksal(kOtomatikSonrakiAnahtari).value_or(true);
    akisKalite_ = int(d->tamsayi(kAkisKaliteAnahtari).value_or(720));
    tvSarma_ = d->mantiksal(kTvSarmaAnahtari).value_or(true);
  }
  emit degisti();
}

QCoro::Task<void> YayinServisi::otomatikSonrakiAyarla(bool deger) {
  otomatikSonraki_ = deger;
  emit degisti();
  if (TercihDeposu *d = depo())
    co_await d->mantiksalYaz(kOtomatikSonrakiAnahtari, deger);
}

// Does not look at `no_` itself: the picture methods check that their request is still the newest
// before they call it, or an old failure would mark a newer request as failed.
void YayinServisi::hata(const QString &anahtar, const QString &neden) {
  qDebug().noquote() << "YayinServisi: " + anahtar + ": " + neden;
  hataKodu_ = anahtar;
  durum_ = YayinDurumu::hata;
  emit degisti();
}

QCoro::Task<void> YayinServisi::sec(telvora::CastDevice cihaz) {
  co_await durdur();
  co_await ayarlariYukle();
  cihaz_ = std::make_unique<telvora::CastDevice>(cihaz);
  durum_ = YayinDurumu::hazir;
  hataKodu_.clear();
  emit degisti();
  if (cihaz.protocol() == telvora::CastProtocol::dlna) {
    // Runs detached, so `sec` does not wait for the reply. The lambda takes parameters instead of
    // captures because a coroutine keeps its parameters in its own frame, while captures would die
    // with the temporary lambda.
    [](YayinServisi *s, telvora::CastDevice c) -> QCoro::Task<void> {
      const auto seviye = co_await yayin_dlna::sesOku(s->dlnaIstemci(), c);
      // The reply may arrive after another TV was chosen or casting stopped; the volume then
      // belongs to a TV that is no longer current and is dropped.
      if (seviye && s->cihaz_ && *s->cihaz_ == c) {
        s->ses_ = *seviye;
        emit s->degisti();
      }
    }(this, cihaz);
  }
  [](YayinServisi *s) -> QCoro::Task<void> { co_await s->beklemeGoster(); }(this);
}

telvora::DeviceStream YayinServisi::kesfet() {
  kesfiDurdur();
  kesif_ = std::make_unique<telvora::CastService>();
  return kesif_->startDiscovery();
}

void YayinServisi::kesfiDurdur() {
  if (!kesif_)
    return;
  kesif_->stopDiscovery();
  kesif_->dispose();
  kesif_.reset();
}

QCoro::Task<std::optional<telvora::CastDevice>> YayinServisi::dlnaAdresleBul(QString metin) {
  co_return co_await yayin_dlna::adresleBul(metin);
}

QCoro::Task<void> YayinServisi::durdur() {
  // The TV is moved out before the first `co_await`, so waiting requests see no TV and a new
  // number at once, while `eski` still holds the address needed to stop a DLNA TV.
  std::unique_ptr<telvora::CastDevice> eski = std::move(cihaz_);
  anahtar_.clear();
  videoAcik_ = false;
  duraklatildi_ = false;
  durum_ = YayinDurumu::kapali;
  konum.ayarla(std::chrono::milliseconds(0));
  sure.ayarla(std::chrono::milliseconds(0));
  ++no_;
  emit degisti();
  co_await videoyuKapat(true);
  fotoKanaliniKapat();
  if (eski && eski->protocol() == telvora::CastProtocol::dlna) {
    // The clip replaces the picture, then the TV is stopped and emptied. The clip is
    // served by the session's media proxy: without one installed its load fails (one
    // log line) and the TV is cleared all the same.
    co_await yayin_dlna::bekleResminiKapat(dlnaIstemci(), *eski,
                                           yayin_dlna::kapatmaKlibi(yayin_dlna::tvVideoKlasoru()));
    co_await yayin_dlna::tvdeDurdur(dlnaIstemci(), *eski);
  }
  // Closed last, after the TV has been told to stop, because the picture on it is served from
  // here.
  if (fotoSunucusu_) {
    fotoSunucusu_->kapat();
    fotoSunucusu_.reset();
  }
}

QCoro::Task<void> YayinServisi::sesDegistir(double adim) {
  // A NaN step has to be stopped here: std::clamp would pass it through, and each later sum with
  // `ses_` would stay NaN.
  if (!cihaz_ || !std::isfinite(adim))
    co_return;
  // With `ses_` at 0.95, a step of 0.1 gives 1.0. The new value stays even if sending it fails
  // below.
  ses_ = std::clamp(ses_ + adim, 0.0, 1.0);
  emit degisti();
  // A copy, since `cihaz_` can be replaced or emptied while the send is awaited.
  const telvora::CastDevice c = *cihaz_;
  if (c.protocol() != telvora::CastProtocol::dlna) {
    // On a Chromecast an open video session takes the volume, otherwise the picture link if it
    // belongs to this TV. With neither, the value is only remembered.
    if (oturum_) {
      try {
        co_await oturum_->setVolume(ses_);
      } catch (const std::exception &e) {
        qDebug().noquote() << "YayinServisi: ses: " + QString::fromUtf8(e.what());
      }
      co_return;
    }
    if (fotoKanali_ && fotoKanali_->cihaz() == c) {
      const std::shared_ptr<YayinFotoKanali> k = fotoKanali_;
      try {
        co_await k->sesAyarla(ses_);
      } catch (const std::exception &e) {
        qDebug().noquote() << "YayinServisi: ses: " + QString::fromUtf8(e.what());
      }
    }
    co_return;
  }
  try {
    co_await yayin_dlna::sesGonder(dlnaIstemci(), c, ses_);
  } catch (const std::exception &e) {
    qDebug().noquote() << "YayinServisi: ses: " + QString::fromUtf8(e.what());
  }
}

void YayinServisi::kapanista() {
  ++no_;
  kesfiDurdur();
  hlsSayac_.reset();
  abonelikleriKes();
  hlsProxyKapat();
  if (oturum_) {
    // The TV is told (DLNA Stop, the receiver's close), for at most kKapanisAyrilmaMs:
    // the loop has ended, so a short one of its own runs the exchange. No clip here.
    gecis_ = true;
    // Shared from here on, because the disconnect may still be running when the wait below gives
    // up; the coroutine's copy keeps the session object alive.
    std::shared_ptr<telvora::CastSession> o(std::move(oturum_));
    struct Ayrilma {
      bool bitti = false;
      QEventLoop *dongu = nullptr;
    };
    auto a = std::make_shared<Ayrilma>();
    arkaPlandaBaslat(
        [](std::shared_ptr<telvora::CastSession> o, std::shared_ptr<Ayrilma> a) -> QCoro::Task<void> {
          try {
            co_await o->disconnect();
          } catch (const std::exception &e) {
            qDebug().noquote() << "YayinServisi: kapanışta TV bırakılamadı: " + QString::fromUtf8(e.what());
          }
          a->bitti = true;
          if (a->dongu)
            a->dongu->quit();
        }(o, a),
        QStringLiteral("YayinServisi"));
    // The disconnect may already have finished without suspending; a loop started then would have
    // nobody to end it before the time limit.
    if (!a->bitti) {
      QEventLoop dongu;
      a->dongu = &dongu;
      // The loop is the timer's context object, so the timer cannot fire into it once the loop is
      // gone.
      QTimer::singleShot(kKapanisAyrilmaMs, &dongu, &QEventLoop::quit);
      dongu.exec(QEventLoop::ExcludeUserInputEvents);
      // `dongu` lives on this stack frame; a disconnect that ends after the time limit must find
      // null here, not a destroyed loop.
      a->dongu = nullptr;
    }
    o->dispose();
  }
  if (fotoSunucusu_)
    fotoSunucusu_->kapat();
  if (dlnaIstemci_)
    dlnaIstemci_->close();
  if (tvVideolari_)
    tvVideolari_->hepsiniDurdur();
  fotoKanaliniKapat();
}

} // namespace kavilo
