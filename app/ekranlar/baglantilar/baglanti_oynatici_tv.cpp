// The link player's side of casting (members of BaglantiOynaticiEkrani): the cast
// button, the hand-over of the current link to the TV, the automatic hand-overs (at open
// and at every new entry while a TV is connected) and the local playback going on where
// the TV stopped when the TV goes.

#include "ekranlar/baglantilar/baglanti_oynatici_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/baglantilar/baglanti_tv_yayini.h"
#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/medya/video_motoru.h"
#include "widgets/cizgi_simgeleri.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace kavilo {

bool BaglantiOynaticiEkrani::tvBagli() const { return tv_ && tv_->bagli(); }

void BaglantiOynaticiEkrani::tvKur() {
  tv_ = TvYayini::kurulu();
  if (!tv_) {
    birKezYaz(u"BaglantiOynatici: TV'ye aktarım yok → yayın düğmesi gösterilmiyor."_s);
    return;
  }
  tvBaglantisi_ = connect(tv_, &TvYayini::degisti, this, &BaglantiOynaticiEkrani::tvDegisti);
  tvdeOynuyor_ = tv_->bagli() && tv_->oynayanAnahtar() == kimlik(parcalar_[size_t(simdiki_)]);
  if (tvdeOynuyor_)
    tvKonumuMs_ = tv_->konumMs();
  // A TV connected at open gets the link a moment later.
  if (motor_ && tv_->bagli())
    tvAcilisSayaci_->baslat(kTvAcilisMs, false, [this] {
      if (tvBagli())
        tvyeGonderBaslat();
    });
}

void BaglantiOynaticiEkrani::tvyeGonderBaslat() {
  arkaPlandaBaslat([](QCoro::Task<bool> gonder) -> QCoro::Task<void> { co_await std::move(gonder); }(tvyeGonder()),
                   u"BaglantiOynatici"_s);
}

void BaglantiOynaticiEkrani::tvDegisti() {
  if (!tv_)
    return;
  const bool bagli = tv_->bagli();
  if (bagli && tv_->oynayanAnahtar() == kimlik(parcalar_[size_t(simdiki_)])) {
    tvdeOynuyor_ = true;
    tvKonumuMs_ = tv_->konumMs();
  } else if (bagli) {
    // The TV shows something else now (its standby card at the end, another screen's item).
    tvdeOynuyor_ = false;
  } else if (std::exchange(tvdeOynuyor_, false) && motor_) {
    // The cast ended while the TV played the link: it goes on here where the TV was.
    if (sureMs_ > 0 && tvKonumuMs_ > 0)
      ara(std::min(tvKonumuMs_, sureMs_));
    motor_->oynat();
  }
  const bool gosterilen = tvDugme_->property("bagli").toBool();
  if (gosterilen != bagli)
    guncelle();
}

void BaglantiOynaticiEkrani::tvGuncelle() {
  const bool bagli = tvBagli();
  tvDugme_->setVisible(tv_ && motor_);
  tvDugme_->setProperty("bagli", bagli);
  tvDugme_->setIcon(simgeIkonu(bagli ? Simge::yayinBagli : Simge::yayin, 26, Qt::white));
}

QCoro::Task<void> BaglantiOynaticiEkrani::tvDugmesi() {
  QPointer<BaglantiOynaticiEkrani> ben(this);
  QPointer<TvYayini> tv = tv_;
  if (!tv)
    co_return;
  auto secim = tv->cihazSec(this);
  co_await std::move(secim);
  if (!ben || !tv || !tv->bagli())
    co_return;
  // A TV already playing this link keeps it (the menu was its remote); nothing is resent.
  if (tv->oynayanAnahtar() == ben->kimlik(ben->parcalar_[size_t(ben->simdiki_)]))
    co_return;
  auto gonder = ben->tvyeGonder();
  const bool tamam = co_await std::move(gonder);
  if (!tamam || !ben || !tv)
    co_return;
  auto menu = tv->menuAc(ben);
  co_await std::move(menu);
}

QCoro::Task<bool> BaglantiOynaticiEkrani::tvyeGonder() {
  QPointer<TvYayini> tv = tv_;
  if (!tv || !tv->bagli() || !motor_)
    co_return false;
  const Baglanti b = parcalar_[size_t(simdiki_)];
  // Only http and https reach a TV; the local player goes on.
  if (!BaglantiServisi::tvDesteklerMi(b.adres)) {
    ipucu(AppL10n::t(u"baglanti_tv_rtsp"_s));
    co_return false;
  }
  motor_->duraklat();
  auto kapandi = kapandi_;
  auto gonder = tv->videoGoster(BaglantiServisi::gorunenBaslik(b).simplified(), kimlik(b), b.adres,
                                kaynakBasliklari(b, basliklar_));
  const bool tamam = co_await std::move(gonder);
  if (!tamam && !*kapandi)
    ipucu(AppL10n::t(tv && tv->kaynakReddetti() ? u"baglanti_tv_yetkisiz"_s : u"baglanti_tv_olmadi"_s));
  co_return tamam;
}

} // namespace kavilo
