// The viewer's local slideshow, for a viewer opened with seconds per image: every 500 ms
// a tick looks at the current page; an image that has stood for its seconds gives way to
// the next image or video, a video page plays, and its end moves on (the video's end
// rule, without auto-advance). At the last image or video the slideshow stops and the
// viewer stays open. While a TV is chosen the ticks do nothing: the TV's slideshow moves
// the pages then.

#include "cekirdek/saat.h"
#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "servisler/medya/video_oturumu.h"
#include "servisler/medya/yayin_servisi.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"

namespace kavilo {

void MedyaGoruntuleyiciEkrani::slaytBaslat() {
  sayfaAcilisMs_ = saat().simdiMs();
  if (!secenekler_.slaytSaniye)
    return;
  slaytZamanlayici_ = saat().zamanlayiciYap();
  slaytZamanlayici_->baslat(kSlaytAdimiMs, true, [this] { yerelSlaytAdimi(); });
}

void MedyaGoruntuleyiciEkrani::slaytSayfasiDegisti() {
  sayfaAcilisMs_ = saat().simdiMs();
  slaytVideoBasladi_ = false;
}

bool MedyaGoruntuleyiciEkrani::slaytSuruyor() const { return slaytZamanlayici_ && slaytZamanlayici_->aktifMi(); }

void MedyaGoruntuleyiciEkrani::yerelSlaytAdimi() {
  // While a TV is chosen its slideshow moves the pages; this one waits.
  if (!secenekler_.slaytSaniye || YayinServisi::ornek().cihaz())
    return;
  const QString &tur = guncelOge().tur;
  if (tur == QLatin1String("video")) {
    // Videos are not moved on by time: their end does.
    VideoOturumu *o = video_->oturum(guncelIndex_);
    if (o && o->hazir() && !slaytVideoBasladi_) {
      slaytVideoBasladi_ = true;
      o->oynat();
    }
    return;
  }
  const qint64 saniye = tur == QLatin1String("resim") ? *secenekler_.slaytSaniye : 0;
  if ((saat().simdiMs() - sayfaAcilisMs_) / 1000 < saniye)
    return;
  if (!yayinSonrakine())
    slaytZamanlayici_->durdur();
}

bool MedyaGoruntuleyiciEkrani::yayinSonrakine() {
  for (int i = guncelIndex_ + 1; i < sayi_; ++i) {
    const QString &tur = oge(i).tur;
    if (tur == QLatin1String("resim") || tur == QLatin1String("video")) {
      gezici_->atla(i);
      return true;
    }
  }
  return false;
}

} // namespace kavilo
