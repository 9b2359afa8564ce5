// The casting controller's videos: a file, a remote item or a web stream loaded through a
// DLNA or Chromecast session (web streams on DLNA TVs take the stream road), the remote
// control (play/pause, seeking), the session's events (the end of a video, positions and
// resume saves) and the closing of the session.

#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/yayin_dlna_eylemleri.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/medya/yayin_tv_videolari.h"

#include "telvora/cast_device.h"
#include "telvora/cast_exception.h"
#include "telvora/chromecast_session.h"
#include "telvora/dlna_session.h"
#include "telvora/dlna_soap.h"

#include <QDebug>
#include <QUrl>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace kavilo {

namespace {

// A URL as it may stand in a log line: no user info, no query (tokens live there).
QString gunlukUrl(const QString &url) {
  return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// The cast library's own exceptions are told apart by the cast and give their toString(); any
// other exception gives its what() text.
QString hataMetni(const std::exception &e) {
  if (const auto *c = dynamic_cast<const telvora::CastException *>(&e))
    return c->toString();
  return QString::fromUtf8(e.what());
}

// The ending is compared in lower case, and the HLS test comes first so that a probe's finding
// beats the name: "Film.MKV" is mkv, "/canli.ts" with incelemeHls true is hls, and an unknown
// ending such as ".webm" falls through to mp4.
telvora::CastMediaType medyaTuru(const QString &ad, bool incelemeHls) {
  const QString k = ad.toLower();
  if (k.endsWith(QLatin1String(".m3u8")) || incelemeHls)
    return telvora::CastMediaType::hls;
  if (k.endsWith(QLatin1String(".mkv")))
    return telvora::CastMediaType::mkv;
  if (k.endsWith(QLatin1String(".ts")))
    return telvora::CastMediaType::mpegTs;
  return telvora::CastMediaType::mp4;
}

// The pointer and the key are parameters, not captures: a coroutine's frame keeps copies of its
// parameters, while the captures would go with the temporary lambda at its first suspension.
void arkadaSil(QString anahtar) {
  if (IzlemeKonumlari *k = IzlemeKonumlari::ornek())
    [](IzlemeKonumlari *k, QString a) -> QCoro::Task<void> { co_await k->sil(a); }(k, anahtar);
}

} // namespace

// Returns true once the receiver has taken the video and the state is yayinda; false when there is
// no device, the source refuses, the load fails or a newer request overtakes this one before that.
// Each long wait is followed by a gecerli() check, since the device, the session or no_ may have
// changed meanwhile.
QCoro::Task<bool> YayinServisi::videoGoster(QString baslik, QString anahtar, VideoIstegi istek) {
  if (!cihaz_)
    co_return false;
  // A copy, because cihaz_ can change or empty during the waits below; gecerli() compares the two.
  const telvora::CastDevice d = *cihaz_;
  baslangicIstegi_ = istek.baslangic;
  kaliteIstegi_ = istek.kalite;
  akisReddedildi_ = false;
  akis_ = istek.akis;
  bool incelemeHls = false;
  // The probe runs before no_ is raised, so a refusal leaves the running request, its title and
  // its session as they were, and akisReddedildi_ holds the reason for the false.
  if (istek.akis && !istek.basliklar.isEmpty()) {
    const auto r = co_await akisInceleme(istek.url, istek.basliklar);
    if (r && r->engelli) {
      qDebug().noquote() << "YayinServisi: akış kaynağı reddetti (başlıklarla): " + gunlukUrl(istek.url);
      akisReddedildi_ = true;
      co_return false;
    }
    incelemeHls = r && r->hls;
  }
  // Takes this request's number. A later request raises no_ again, and this one then finds n !=
  // no_ at its next check and leaves.
  const quint64 n = ++no_;
  durum_ = YayinDurumu::yukleniyor;
  anahtar_ = anahtar;
  baslik_ = baslik;
  emit degisti();
  auto gecerli = [&] { return n == no_ && cihaz_ && *cihaz_ == d; };

  // A rotated video goes upright: a file converted, a remote item downloaded first.
  bool dosyaMi = !istek.dosya.isEmpty();
  QString kaynak = dosyaMi ? istek.dosya : istek.url;
  auto hazirlik = [this](std::optional<int> p) {
    ilerleme.ayarla(p);
    emit degisti();
  };
  // The tasks are made before they are awaited: GCC 12 corrupts the heap when a
  // temporary holding a capture (here a CastDevice) lives inside a co_await expression.
  const YayinTvVideolari::Ilerleme hazirlikBildir = hazirlik;
  if (dosyaMi) {
    auto donustur = tvVideolari().tvIcinVideo(istek.dosya, anahtar, hazirlikBildir);
    kaynak = co_await std::move(donustur);
    if (!gecerli())
      co_return false;
  } else if (!istek.url.isEmpty() && !istek.akis) {
    // Holds n and d by value, unlike gecerli above, because the download copies this function into
    // its own progress callback.
    const std::function<bool()> halaGecerli = [this, n, d] { return n == no_ && cihaz_ && *cihaz_ == d; };
    auto indir = tvVideolari().uzakTvIcinVideo(istek.url, anahtar, halaGecerli, hazirlikBildir);
    const std::optional<QString> yerel = co_await std::move(indir);
    // Only a percentage still standing is cleared, so a request that prepared nothing sends no
    // extra degisti().
    if (ilerleme.deger())
      hazirlik(std::nullopt);
    if (!gecerli())
      co_return false;
    // From here the remote item is a local file: its type comes from the file name, the request's
    // headers are left out and the stream road is closed to it.
    if (yerel) {
      kaynak = *yerel;
      dosyaMi = true;
    }
  }

  // The earlier session stays open through the conversion or download and is closed only now. This
  // has to come before the new subscriptions, because closing cancels the whole list and resets
  // the HLS state.
  co_await videoyuKapat();
  // The picture link gives the receiver to the video's session.
  fotoKanaliniKapat();
  if (!gecerli())
    co_return false;

  const bool dlna = d.protocol() == telvora::CastProtocol::dlna;
  // A known length of zero or less counts as unknown; otherwise it would block the length the
  // session reports later.
  const std::optional<std::chrono::milliseconds> bs =
      istek.bilinenSure && *istek.bilinenSure > 0ms ? istek.bilinenSure : std::nullopt;
  // The type is judged by the local path, by a stream URL's path without its query ("/a/b.ts?x=1"
  // gives "/a/b.ts"), or by the title of any other remote item.
  QString ad = baslik;
  if (dosyaMi)
    ad = kaynak;
  else if (istek.akis)
    ad = QUrl(istek.url).isValid() ? QUrl(istek.url).path() : QString();
  const telvora::CastMediaType tur = medyaTuru(ad, incelemeHls);
  const bool akisYolu = dlna && !dosyaMi &&
                        (tur == telvora::CastMediaType::hls || (tur == telvora::CastMediaType::mpegTs && istek.akis));
  std::optional<QString> basarisiz;
  try {
    std::unique_ptr<telvora::CastSession> oturum;
    if (dlna)
      oturum = telvora::DlnaSession::fromDevice(d);
    else
      oturum = std::make_unique<telvora::ChromecastSession>(d);
    try {
      co_await oturum->connect();
    } catch (...) {
      // A session that never connected is not kept: its proxy and streams go now.
      oturum->dispose();
      throw;
    }
    // The session is still a local here and videoyuKapat() closes only oturum_, so it is disposed
    // by hand.
    if (!gecerli()) {
      oturum->dispose();
      co_return false;
    }
    // The member owns the session from here on. oynadi_ starts false so that an idle event before
    // the first playing one is not taken for the end.
    oturum_ = std::move(oturum);
    oynadi_ = false;
    enBuyukKonum_ = 0ms;
    konum.ayarla(0ms);
    bilinenSure_ = bs;
    sure.ayarla(bs.value_or(0ms));
    // Session positions are ignored while hlsUrl_ is set. The farthest position is kept apart from
    // the current one, so that a position falling back before the idle event does not hide that
    // the video ended.
    abonelikler_.push_back(oturum_->positionStream().listen([this](const std::chrono::milliseconds &p) {
      if (hlsUrl_)
        return;
      konum.ayarla(p);
      enBuyukKonum_ = std::max(enBuyukKonum_, p);
      konumuSakla();
    }));
    abonelikler_.push_back(oturum_->durationStream().listen([this](const std::chrono::milliseconds &s) {
      if (!bilinenSure_)
        sure.ayarla(s);
    }));
    abonelikler_.push_back(
        oturum_->stateStream().listen([this](const telvora::SessionState &s) { videoDurumu(int(s)); }));

    telvora::StringMap basliklar;
    if (!dosyaMi)
      for (const auto &[ad, deger] : istek.basliklar)
        basliklar.insert(ad, deger);
    const telvora::CastMedia medya{kaynak, tur, dosyaMi, basliklar,
                                   baslik, bs, {}};
    // Kept only to tell later, by address, whether oturum_ is still this session.
    telvora::CastSession *o = oturum_.get();
    // The second attempt waits outside the handler, as co_await is not allowed in a catch block;
    // basarisiz carries an error out of the outer one for the same reason.
    bool reddedildi = false;
    try {
      co_await yukle(o, d, akisYolu, medya, istek.basliklar, true);
    } catch (const telvora::ProtocolException &e) {
      if (!dlna)
        throw;
      qDebug().noquote() << "YayinServisi: video reddedildi (" + e.toString() + ") — Stop + yeniden";
      reddedildi = true;
    }
    if (reddedildi) {
      // A failing Stop is ignored. The pause lets the renderer settle, and since it can outlast
      // this request, both the request and the session are checked again before the second load,
      // which sends no Stop of its own.
      try {
        co_await yayin_dlna::avTransport(dlnaIstemci(), d, QStringLiteral("Stop"),
                                         telvora::DlnaSoapBuilder::buildStop());
      } catch (const std::exception &) {
      }
      co_await QCoro::sleepFor(400ms);
      if (!gecerli() || oturum_.get() != o)
        co_return false;
      co_await yukle(o, d, akisYolu, medya, istek.basliklar, false);
    }
  } catch (const std::exception &e) {
    basarisiz = hataMetni(e);
  }
  if (basarisiz) {
    // An overtaken request stays silent and closes nothing, because oturum_ may by now belong to
    // the newer one. A dropped connection also raises no_, so its error is not reported twice.
    if (n == no_) {
      hata(QStringLiteral("yayin_hata_gonderilemedi"), *basarisiz);
      co_await videoyuKapat();
    }
    co_return false;
  }
  if (!gecerli())
    co_return false;
  // The stream's own length replaces the known one, and with bilinenSure_ set the session's
  // reports no longer change it.
  if (hlsUrl_ && hlsSure_) {
    bilinenSure_ = hlsSure_;
    sure.ayarla(*hlsSure_);
  }
  if (hlsUrl_)
    hlsSayaciBaslat();
  // The file on the TV is fetched per range while it plays: trims leave it.
  tvVideolari().oynayanAyarla(dosyaMi ? kaynak : QString());
  // videoAcik_ opens the way for konumuSakla(), and setting sonKayit_ to now puts the first save
  // at least ten seconds off.
  videoAcik_ = true;
  duraklatildi_ = false;
  durum_ = YayinDurumu::yayinda;
  hataKodu_.clear();
  sonKayit_ = QDateTime::currentDateTimeUtc();
  std::optional<std::chrono::milliseconds> devam;
  // A stored position is offered only when the request named no start. The read suspends, so the
  // number is checked again before devamKonumu is set.
  if (!istek.baslangic && !anahtar.isEmpty())
    if (IzlemeKonumlari *k = IzlemeKonumlari::ornek())
      devam = co_await k->oku(anahtar);
  if (n == no_)
    devamKonumu.ayarla(devam);
  emit degisti();
  co_return true;
}

// Either hands a stream to akisiTvyeVer() or loads the media through the session. `o` is not
// owned: oturum_ has to keep the session alive until this returns. Errors of the load itself reach
// videoGoster(), which decides on a second attempt.
QCoro::Task<void> YayinServisi::yukle(telvora::CastSession *o, telvora::CastDevice d, bool akisYolu,
                                       telvora::CastMedia medya, yayin_akis::Basliklar basliklar, bool onceDurdur) {
  if (akisYolu) {
    co_await akisiTvyeVer(d, medya.url, medya.title, basliklar, medya.type == telvora::CastMediaType::hls);
    co_return;
  }
  if (onceDurdur && d.protocol() == telvora::CastProtocol::dlna) {
    // A renderer still playing the picture takes the new URI and Play, then stops with
    // the picture's pipeline and never fetches the video: it is stopped first.
    try {
      co_await yayin_dlna::avTransport(dlnaIstemci(), d, QStringLiteral("Stop"), telvora::DlnaSoapBuilder::buildStop());
    } catch (const std::exception &) {
    }
  }
  co_await o->loadMedia(medya);
}

QCoro::Task<void> YayinServisi::oynatDuraklat() {
  if (!oturum_)
    co_return;
  // The flag changes only after the command has succeeded, so a failed one leaves the button's
  // state as it was.
  const bool duraklat = !duraklatildi_;
  try {
    if (duraklat)
      co_await oturum_->pause();
    else
      co_await oturum_->play();
  } catch (const std::exception &e) {
    qDebug().noquote() << "YayinServisi: oynat/duraklat: " + hataMetni(e);
    co_return;
  }
  duraklatildi_ = duraklat;
  emit degisti();
}

QCoro::Task<void> YayinServisi::konumaGit(std::chrono::milliseconds hedef) {
  if (!oturum_)
    co_return;
  // A target at or past a known end lands one second before it: with 90 s of video, 95 s becomes
  // 89 s. With an unknown length (0) only the lower bound holds.
  hedef = std::max(hedef, 0ms);
  if (sure.deger() > 0ms && hedef >= sure.deger())
    hedef = sure.deger() - 1s;
  // The new position shows at once, before the receiver answers, and the resume offer is dropped
  // because the user has chosen a place.
  konum.ayarla(hedef);
  devamKonumu.ayarla(std::nullopt);
  if (hlsUrl_) {
    co_await hlsSar(hedef);
    co_return;
  }
  try {
    co_await oturum_->seek(hedef);
  } catch (const std::exception &e) {
    qDebug().noquote() << "YayinServisi: sarma: " + hataMetni(e);
  }
}

YayinTvVideolari &YayinServisi::tvVideolari() {
  if (!tvVideolari_)
    tvVideolari_ = std::make_unique<YayinTvVideolari>();
  return *tvVideolari_;
}

// While gecis_ is set videoDurumu() ignores the session's events, and videoyuKapat() leaves it set
// as long as this timer runs.
void YayinServisi::gecisBaslat() {
  gecis_ = true;
  gecisSayaci_.start();
}

void YayinServisi::videoDurumu(int deger) {
  if (gecis_)
    return;
  switch (telvora::SessionState(deger)) {
  case telvora::SessionState::playing:
    oynadi_ = true;
    duraklatildi_ = false;
    break;
  case telvora::SessionState::paused:
    duraklatildi_ = true;
    break;
  case telvora::SessionState::idle: {
    // Idle counts only after playing, and clearing oynadi_ makes a repeated idle event do nothing.
    if (!oynadi_)
      return;
    oynadi_ = false;
    const auto s = sure.deger();
    // The last 8 seconds count as the end: of 100 s, reaching 92 s is enough. An unknown length
    // (0) counts as ended too, but then the stored position is not deleted.
    const bool bitti = s == 0ms || std::max(enBuyukKonum_, konum.deger()) >= s - 8s;
    if (bitti && s > 0ms && !anahtar_.isEmpty())
      arkadaSil(anahtar_);
    // sonrakine() stands last so that it is called only after a real end with automatic advance or
    // a slide show on; if it returns true, the waiting screen is left out.
    const bool sonraki = (otomatikSonraki_ || slaytSaniyeOzel) && bitti && sonrakine && sonrakine();
    if (!sonraki)
      [](YayinServisi *y) -> QCoro::Task<void> { co_await y->beklemeGoster(); }(this);
    break;
  }
  case telvora::SessionState::disconnected: {
    // The TV went away on its own (a Chromecast dropping the connection): the session is
    // dead, so it is closed and the send counts as failed.
    if (!oturum_)
      return;
    // Raised before the closing, so that a videoGoster() still waiting sees itself overtaken and
    // does not go on with the dead session.
    ++no_;
    videoAcik_ = false;
    duraklatildi_ = false;
    [](YayinServisi *y) -> QCoro::Task<void> { co_await y->videoyuKapat(); }(this);
    hata(QStringLiteral("yayin_hata_baglanti_koptu"), QStringLiteral("bağlantı koptu"));
    return;
  }
  default:
    return;
  }
  emit degisti();
}

// Runs on each session position but writes at most once in ten seconds, and only for an open video
// with a key and a length of 120 s or more.
void YayinServisi::konumuSakla() {
  if (anahtar_.isEmpty() || !videoAcik_ || sure.deger() < 120s)
    return;
  const QDateTime simdi = QDateTime::currentDateTimeUtc();
  if (sonKayit_.secsTo(simdi) < 10)
    return;
  // Set before the write starts, so positions arriving during the write do not start another.
  sonKayit_ = simdi;
  if (IzlemeKonumlari *k = IzlemeKonumlari::ornek())
    [](IzlemeKonumlari *k, QString a, std::chrono::milliseconds p, std::chrono::milliseconds s) -> QCoro::Task<void> {
      co_await k->yaz(a, p, s);
    }(k, anahtar_, konum.deger(), sure.deger());
}

void YayinServisi::abonelikleriKes() {
  for (auto &a : abonelikler_)
    a.cancel();
  abonelikler_.clear();
}

// Safe to call with no session: the HLS state and the subscriptions are cleared either way. With
// tvyiDurdur false the session is disposed without a disconnect.
QCoro::Task<void> YayinServisi::videoyuKapat(bool tvyiDurdur) {
  hlsUrl_.reset();
  sarmaTabani_ = 0ms;
  hlsSayac_.reset();
  abonelikleriKes();
  hlsProxyKapat();
  // Moved out before the first wait, so a second call during the disconnect finds oturum_ empty
  // and returns.
  std::unique_ptr<telvora::CastSession> o = std::move(oturum_);
  if (!o)
    co_return;
  gecis_ = true;
  if (tvyiDurdur) {
    try {
      co_await o->disconnect();
    } catch (...) {
    }
  }
  o->dispose();
  // Back to what the timer says, not plainly false: a transition still running keeps its events
  // muted.
  gecis_ = gecisSayaci_.isActive();
}

} // namespace kavilo
