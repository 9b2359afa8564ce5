#include "servisler/medya/video_motoru.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/mpv_cizici.h"
#include "platform/mpv_oynatici.h"

#include <QDebug>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <mpv/client.h>
#include <qcoro/qcorosignal.h>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

int &_canli() {
  static int n = 0;
  return n;
}

// The tail of the release chain; starts out completed.
std::shared_ptr<TekSeferlikBitis> &_sira() {
  static std::shared_ptr<TekSeferlikBitis> s = [] {
    auto k = std::make_shared<TekSeferlikBitis>();
    k->tamamla();
    return k;
  }();
  return s;
}

// Releases have threads of their own: a core that never stops holds one of them, and
// neither the shared worker pool nor the releases after it.
QThreadPool &_birakmaHavuzu() {
  static QThreadPool *h = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(32);
    p->setExpiryTimeout(10000);
    return p;
  }();
  return *h;
}

QCoro::Task<void> _isiCalistir(std::function<QCoro::Task<void>()> is, std::shared_ptr<TekSeferlikBitis> bitti,
                               std::shared_ptr<QString> hata) {
  try {
    auto g = is();
    co_await std::move(g);
  } catch (const std::exception &e) {
    *hata = QString::fromUtf8(e.what());
  } catch (...) {
    *hata = u"bilinmeyen hata"_s;
  }
  bitti->tamamla();
}

QCoro::Task<void> _birak(std::shared_ptr<TekSeferlikBitis> onceki, std::shared_ptr<TekSeferlikBitis> benim,
                         std::function<QCoro::Task<void>()> is) {
  auto once = onceki->bekle();
  co_await std::move(once);
  onceki.reset();
  auto bitti = std::make_shared<TekSeferlikBitis>();
  auto hata = std::make_shared<QString>();
  auto zamanAsimi = std::make_shared<bool>(false);
  std::unique_ptr<Zamanlayici> sinir = saat().zamanlayiciYap();
  sinir->baslat(VideoMotoru::kBirakmaSiniriMs, false, [bitti, zamanAsimi] {
    if (!bitti->bittiMi())
      *zamanAsimi = true;
    bitti->tamamla();
  });
  arkaPlandaBaslat(_isiCalistir(std::move(is), bitti, hata), u"VideoMotoru"_s);
  auto b = bitti->bekle();
  co_await std::move(b);
  sinir->durdur();
  if (*zamanAsimi)
    qWarning().noquote() << u"VideoMotoru(mpv): dispose hatası/zaman aşımı: %1 ms içinde kapanmadı"_s.arg(
        VideoMotoru::kBirakmaSiniriMs);
  else if (!hata->isEmpty())
    qWarning().noquote() << u"VideoMotoru(mpv): dispose hatası/zaman aşımı: "_s + *hata;
  --_canli();
  qInfo().noquote() << u"VideoMotoru(mpv): oynatıcı kapandı — canlı="_s + QString::number(_canli());
  benim->tamamla();
}

QString _sorgusuz(const QString &kaynak) {
  const QUrl u(kaynak);
  if (u.isValid() && !u.scheme().isEmpty() && u.scheme().size() > 1)
    return u.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
  return kaynak;
}

qint64 _us(const QVariant &saniye) {
  const double s = saniye.toDouble();
  return saniye.isValid() && std::isfinite(s) && s > 0 ? std::llround(s * 1e6) : 0;
}

} // namespace

// ---- The engine and its release chain ----

int VideoMotoru::canliSayisi() { return _canli(); }

VideoMotoru::VideoMotoru(QObject *ust) : QObject(ust) {
  ++_canli();
  qInfo().noquote() << u"VideoMotoru(mpv): oynatıcı kuruldu — canlı="_s + QString::number(_canli());
}

VideoMotoru::~VideoMotoru() {
  // The subclass's destructor starts the release; here its work is already taken out.
  KAVILO_ASSERT(yokEdildi_, --_canli());
}

QCoro::Task<void> VideoMotoru::dispose() {
  if (yokEdildi_)
    co_return;
  yokEdildi_ = true;
  auto is = birakmaIsi();
  auto onceki = _sira();
  auto benim = std::make_shared<TekSeferlikBitis>();
  _sira() = benim;
  arkaPlandaBaslat(_birak(std::move(onceki), benim, std::move(is)), u"VideoMotoru"_s);
  // Nothing of this object is touched after the suspension: it may be gone by then.
  auto b = benim->bekle();
  co_await std::move(b);
}

// ---- libmpv ----

std::vector<std::pair<QByteArray, QByteArray>> MpvMotor::secenekler(bool gl) {
  QByteArray ao = qgetenv("KAVILO_MPV_AO");
  if (ao.isEmpty())
    ao = "auto";
  // Nothing of the user's configuration, no scripts, no URL downloaders, no key
  // bindings, no terminal and nothing loaded beside the file itself (as the duration
  // probe); the picture goes to our render context, a video stays open at its end.
  auto s = MpvOynatici::yalitimSecenekleri();
  s.insert(s.end(), {
      {"vo", "libmpv"},
      {"ao", ao},
      {"pause", "yes"},
      {"idle", "yes"},
      {"keep-open", "yes"},
      {"audio-display", "no"},
      {"hwdec", gl ? "auto-safe" : "no"},
      {"osd-level", "0"},
      {"sub-font-size", "32"},
      {"sub-color", "#FFFFFFFF"},
      {"sub-back-color", "#AA000000"},
      {"sub-border-size", "0"},
      {"sub-margin-x", "16"},
      {"sub-margin-y", "24"},
      {"sub-align-x", "center"},
      {"sub-align-y", "bottom"},
  });
  if (!gl) {
    // The software road converts every frame to rgb0 at the picture's own size. libmpv's
    // default there is zimg on a pool of threads: about 13 ms of CPU per 1080p frame, as
    // much again as decoding it. libswscale's fast path makes the same conversion
    // without scaling in about 2 ms, no further from ffmpeg's own decode of the frame.
    s.insert(s.end(), {{"sws-allow-zimg", "no"}, {"sws-fast", "yes"}});
  }
  return s;
}

MpvMotor::MpvMotor(QObject *ust) : VideoMotoru(ust), oynatici_(std::make_unique<MpvOynatici>()) {
  gl_ = videoCizimYolu() == VideoCizimYolu::gl;
  if (!oynatici_->olustur(secenekler(gl_), &olusturmaHatasi_))
    return;
  for (const auto &[ad, b] : std::initializer_list<std::pair<const char *, MpvOynatici::Bicim>>{
           {"pause", MpvOynatici::Bicim::bayrak},
           {"eof-reached", MpvOynatici::Bicim::bayrak},
           {"time-pos", MpvOynatici::Bicim::ondalik},
           {"duration", MpvOynatici::Bicim::ondalik},
           {"demuxer-cache-time", MpvOynatici::Bicim::ondalik},
           {"video-params/dw", MpvOynatici::Bicim::tamsayi},
           {"video-params/dh", MpvOynatici::Bicim::tamsayi},
           {"video-params/rotate", MpvOynatici::Bicim::tamsayi}})
    oynatici_->ozellikGozle(ad, b);
  connect(oynatici_.get(), &MpvOynatici::ozellikDegisti, this, &MpvMotor::ozellikGeldi);
  connect(oynatici_.get(), &MpvOynatici::yuklemeReddedildi, this, [this](const QString &k) {
    qWarning().noquote() << u"VideoMotoru(mpv): kaynak reddedildi → "_s + _sorgusuz(k);
    emit hata(u"kaynak reddedildi: "_s + _sorgusuz(k));
  });
  if (!gl_) {
    yazilim_ = std::make_unique<MpvYazilimCizici>();
    if (!yazilim_->olustur(*oynatici_, &olusturmaHatasi_))
      yazilim_.reset();
  }
}

MpvMotor::~MpvMotor() {
  if (!yokEdildi())
    arkaPlandaBaslat(dispose(), u"VideoMotoru"_s);
}

void MpvMotor::glHazir(std::function<void()> kapatici) {
  glKapatici_ = std::move(kapatici);
  *glHazir_ = true;
  emit hata(QString()); // wakes an ac() waiting for the context (an empty reason)
  // A network play list given before the context existed loads now.
  if (agBekleyen_) {
    auto bekleyen = std::exchange(agBekleyen_, std::nullopt);
    const QString h = adresleriYukle(bekleyen->first, bekleyen->second);
    if (!h.isEmpty())
      emit hata(h);
  }
}

void MpvMotor::glBirakildi() { glKapatici_ = nullptr; }

void MpvMotor::donusAyarla(int ceyrek) {
  ceyrek = ((ceyrek % 4) + 4) % 4;
  ceyrekDonus.ayarla(ceyrek);
  if (gl_ && oynatici_)
    oynatici_->ozellikAyarla("video-rotate", qint64(ceyrek * 90));
}

void MpvMotor::yakinlastirmaAyarla(double kat) {
  kat = std::clamp(kat, 1.0, 4.0);
  yakinlik.ayarla(kat);
  if (gl_ && oynatici_)
    oynatici_->ozellikAyarla("video-zoom", std::log2(kat)); // libmpv's zoom is a power of two
}

QCoro::Task<QString> MpvMotor::ac(QString yol, bool oynatilsin) {
  if (!oynatici_ || !oynatici_->olusturuldu())
    co_return olusturmaHatasi_.isEmpty() ? u"oynatıcı yok"_s : olusturmaHatasi_;
  if (!gl_ && !yazilim_)
    co_return u"çizim bağlamı yok: "_s + olusturmaHatasi_;
  QPointer<MpvMotor> ben(this);
  // The GL road's view makes the render context when it is first shown; the file is
  // loaded after it, since libmpv's output needs it.
  while (gl_ && !*glHazir_) {
    auto g = qCoro(this, &VideoMotoru::hata, std::chrono::milliseconds(30000));
    const auto r = co_await std::move(g);
    if (!ben)
      co_return u"motor kapandı"_s;
    if (!r)
      co_return u"GL çizim bağlamı kurulmadı"_s;
  }
  auto bitti = std::make_shared<TekSeferlikBitis>();
  auto neden = std::make_shared<QString>();
  QList<QMetaObject::Connection> baglar;
  MpvOynatici *o = oynatici_.get();
  baglar << connect(o, &MpvOynatici::dosyaYuklendi, this, [this, o, bitti, neden] {
    // A file without a picture (audio only, a cover) is not a video.
    const qint64 n = o->tamsayiOzellik("track-list/count").value_or(0);
    bool video = false;
    for (qint64 i = 0; i < n && !video; ++i) {
      const QByteArray k = "track-list/" + QByteArray::number(i);
      video = o->metinOzellik(k + "/type").value_or(QString()) == u"video"_s &&
              !o->bayrakOzellik(k + "/albumart").value_or(false);
    }
    if (!video)
      *neden = u"video izi yok"_s;
    else
      yuklendi_ = true;
    bitti->tamamla();
  });
  baglar << connect(o, &MpvOynatici::dosyaBitti, this, [bitti, neden](int sebep, int kod) {
    if (sebep == MPV_END_FILE_REASON_REDIRECT || bitti->bittiMi())
      return;
    *neden = kod != 0 ? MpvOynatici::hataMetni(kod) : u"dosya açılmadan bitti"_s;
    bitti->tamamla();
  });
  baglar << connect(this, &VideoMotoru::hata, this, [bitti, neden](const QString &n) {
    if (n.isEmpty() || bitti->bittiMi())
      return;
    *neden = n;
    bitti->tamamla();
  });
  // The engine destroyed while the file opens ends the wait too (nothing else would).
  baglar << connect(this, &QObject::destroyed, bitti.get(), [bitti] { bitti->tamamla(); });
  QString h;
  // A stream of the loopback server (or of the owner named by lanSahibiAyarla) goes
  // through the player's stream gate; anything else is a local file.
  const bool akis = MpvOynatici::akisAdresiIzinliMi(yol, lanSahibi_);
  if (!(akis ? o->akisAc(yol, &h, lanSahibi_) : o->dosyaYukle(yol, &h))) {
    for (const auto &b : baglar)
      disconnect(b);
    co_return h;
  }
  auto b = bitti->bekle();
  co_await std::move(b);
  if (!ben)
    co_return u"motor kapandı"_s;
  for (const auto &c : baglar)
    disconnect(c);
  if (!neden->isEmpty()) {
    if (oynatici_)
      oynatici_->komut({"stop"});
    co_return *neden;
  }
  if (oynatilsin)
    oynat();
  co_return QString();
}

QString MpvMotor::adreslerAc(const std::vector<MpvAgGirdisi> &girdiler, int baslangic) {
  if (!oynatici_ || !oynatici_->olusturuldu())
    return olusturmaHatasi_.isEmpty() ? u"oynatıcı yok"_s : olusturmaHatasi_;
  if (!gl_ && !yazilim_)
    return u"çizim bağlamı yok: "_s + olusturmaHatasi_;
  // The GL road's output needs the view's render context before anything loads (else
  // libmpv finds no video output and plays nothing): the list waits for it.
  if (gl_ && !*glHazir_) {
    agBekleyen_.emplace(girdiler, baslangic);
    QTimer::singleShot(std::chrono::milliseconds(kGlBeklemeMs), this, [this] {
      if (agBekleyen_ && !*glHazir_) {
        agBekleyen_.reset();
        emit hata(u"GL çizim bağlamı kurulmadı"_s);
      }
    });
    return QString();
  }
  return adresleriYukle(girdiler, baslangic);
}

QString MpvMotor::adresleriYukle(const std::vector<MpvAgGirdisi> &girdiler, int baslangic) {
  if (!oynatici_ || !oynatici_->olusturuldu())
    return u"oynatıcı yok"_s;
  if (!ag_) {
    ag_ = true;
    MpvOynatici *o = oynatici_.get();
    o->ozellikGozle("playlist-pos", MpvOynatici::Bicim::tamsayi);
    connect(o, &MpvOynatici::dosyaYuklendi, this, [this] {
      yuklendi_ = true;
      oynuyor.ayarla(!duraklatildi_ && !sonda_);
    });
    connect(o, &MpvOynatici::dosyaBitti, this, [this](int sebep, int kod) {
      // The entry listedeDur() stopped ends too; its end is no error of the next one.
      if (durduruldu_ > 0) {
        --durduruldu_;
        return;
      }
      if (sebep == MPV_END_FILE_REASON_ERROR)
        emit hata(kod != 0 ? MpvOynatici::hataMetni(kod) : u"dosya açılmadı"_s);
    });
  }
  QString h;
  if (!oynatici_->adreslerYukle(girdiler, baslangic, &h))
    return h.isEmpty() ? u"adres yüklenmedi"_s : h;
  oynat();
  return QString();
}

void MpvMotor::listeGit(int i) {
  if (oynatici_ && i >= 0)
    oynatici_->ozellikAyarla("playlist-pos", qint64(i));
}

void MpvMotor::listedeDur() {
  if (oynatici_ && oynatici_->komut({"stop", "keep-playlist"}))
    durduruldu_ = 1;
}

void MpvMotor::oynat() {
  if (oynatici_)
    oynatici_->ozellikAyarla("pause", false);
}

void MpvMotor::duraklat() {
  if (oynatici_)
    oynatici_->ozellikAyarla("pause", true);
}

void MpvMotor::git(qint64 us) {
  if (!oynatici_)
    return;
  oynatici_->komut({"seek", QByteArray::number(std::max<qint64>(0, us) / 1e6, 'f', 6), "absolute+exact"});
}

void MpvMotor::sesAyarla(double ses) {
  if (oynatici_)
    oynatici_->ozellikAyarla("volume", std::clamp(ses, 0.0, 100.0));
}

void MpvMotor::ozellikGeldi(const QByteArray &ad, const QVariant &deger) {
  if (ad == "pause") {
    duraklatildi_ = !deger.isValid() || deger.toBool();
  } else if (ad == "eof-reached") {
    sonda_ = deger.isValid() && deger.toBool();
    bitti.ayarla(sonda_);
  } else if (ad == "time-pos") {
    konumUs.ayarla(_us(deger));
  } else if (ad == "duration") {
    if (ag_)
      agSuresiniGuncelle();
    else
      sureUs.ayarla(_us(deger));
  } else if (ad == "demuxer-cache-time") {
    tamponUs.ayarla(_us(deger));
  } else if (ad == "video-params/dw") {
    dw_ = deger.isValid() ? deger.toLongLong() : 0;
    boyutuHesapla();
  } else if (ad == "video-params/dh") {
    dh_ = deger.isValid() ? deger.toLongLong() : 0;
    boyutuHesapla();
  } else if (ad == "playlist-pos") {
    agSuresi_.sifirla();
    listeKonumu.ayarla(deger.isValid() ? int(deger.toLongLong()) : -1);
  } else if (ad == "video-params/rotate") {
    donus_ = deger.isValid() ? deger.toLongLong() : 0;
    boyutuHesapla();
  }
  // Until a network entry's length is known to be declared, each report may settle it.
  if (ag_ && agSuresi_.karar() == AgSuresi::Karar::belirsiz &&
      (ad == "time-pos" || ad == "demuxer-cache-time" || ad == "eof-reached"))
    agSuresiniGuncelle();
  oynuyor.ayarla(yuklendi_ && !duraklatildi_ && !sonda_);
}

void MpvMotor::agSuresiniGuncelle() {
  if (!oynatici_)
    return;
  // Both read at the same moment: an estimate is never ahead of the demuxer.
  const auto sure = oynatici_->ondalikOzellik("duration");
  const auto tampon = oynatici_->ondalikOzellik("demuxer-cache-time");
  sureUs.ayarla(agSuresi_.bak(sure, tampon, sonda_));
}

void MpvMotor::boyutuHesapla() {
  if (dw_ <= 0 || dh_ <= 0) {
    genislik.ayarla(std::nullopt);
    yukseklik.ayarla(std::nullopt);
    return;
  }
  const bool dik = (donus_ % 180) == 90;
  genislik.ayarla(int(dik ? dh_ : dw_));
  yukseklik.ayarla(int(dik ? dw_ : dh_));
}

std::function<QCoro::Task<void>()> MpvMotor::birakmaIsi() {
  // The render context goes first, while the core is alive: the GL view's with its GL
  // context current, the software one with its thread.
  if (glKapatici_)
    std::exchange(glKapatici_, nullptr)();
  if (yazilim_)
    yazilim_->kapat();
  std::shared_ptr<MpvYazilimCizici> yazilim(yazilim_.release());
  std::shared_ptr<MpvOynatici> oynatici(oynatici_.release());
  if (oynatici)
    oynatici->disconnect(this);
  return [oynatici, yazilim]() -> QCoro::Task<void> {
    auto o = oynatici;
    if (o)
      co_await o->kapat(_birakmaHavuzu());
  };
}

} // namespace kavilo
