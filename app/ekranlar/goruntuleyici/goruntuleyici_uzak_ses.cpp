// The viewer's remote audio (members of MedyaGoruntuleyiciEkrani): a paired device's audio
// item with no copy here plays from the owner's media server on the LAN when the owner
// is seen there (and its address did not fail in the last 45 s); else it streams whole
// over the internet sync into ses_akis_indirilen/<device>/<key><ext>, and the audio
// player reads the growing file from the loopback stream server's /ses_akis/. Each step
// after an await checks that the page is still the one the attempt was made for;
// leaving it, stopping, a failed start and the owner going let the stream go (every
// stream of the device ends, the file is removed). A failed or broken stream leaves the
// item with a retry row on its page.

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "l10n/app_l10n.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/goruntuleyici/uzak_butun_akis.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/medya/ses_oynatici_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/video/cevrimdisi_satiri.h"

#include <QDebug>
#include <QFile>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavilo {

bool MedyaGoruntuleyiciEkrani::uzakSesIstenir(int i, const QString &uuid, quint64 deneme) const {
  return deneme == uzakSesDenemesi_ && i == guncelIndex_ && i >= 0 && i < sayi_ && oge(i).uuid == uuid;
}

void MedyaGoruntuleyiciEkrani::uzakSesiYenidenDene() {
  if (oge(guncelIndex_).tur == u"ses"_s && !oge(guncelIndex_).cihazId.isEmpty())
    arkaPlandaBaslat(uzakSesYukle(guncelIndex_), u"MedyaGoruntuleyici"_s);
}

void MedyaGoruntuleyiciEkrani::sesSayfasiniYenile(const QString &uuid) {
  if (!gezici_)
    return;
  for (int i : gezici_->kurulanlar())
    if (oge(i).uuid == uuid)
      gezici_->yenidenKur(i);
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::uzakSesYukle(int i) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  if (i != guncelIndex_)
    co_return;
  const Oge o = oge(i);
  const quint64 deneme = ++uzakSesDenemesi_;
  sesKoptu_.remove(o.uuid);
  if (sesAkisiBasarisiz_.remove(o.uuid))
    sesSayfasiniYenile(o.uuid);
  // An earlier attempt, given up by now, ends first: its stream and file (the same path
  // for the same item) are never let go under this one.
  if (const std::shared_ptr<TekSeferlikBitis> onceki = uzakSesSuren_; onceki && !onceki->bittiMi()) {
    QCoro::Task<void> bekleme = onceki->bekle();
    co_await std::move(bekleme);
    if (!ben || deneme != uzakSesDenemesi_)
      co_return;
  }
  struct Bitir {
    std::shared_ptr<TekSeferlikBitis> b = std::make_shared<TekSeferlikBitis>();
    ~Bitir() { b->tamamla(); }
  } bitir;
  uzakSesSuren_ = bitir.b;
  QCoro::Task<bool> dene = uzakSesiAkitmayiDene(o, i, deneme);
  const bool ok = co_await std::move(dene);
  if (!ben || deneme != uzakSesDenemesi_)
    co_return;
  if (!ok)
    sesAkisiBasarisiz_.insert(o.uuid);
  if (isVisible())
    sesSayfasiniYenile(o.uuid);
}

QCoro::Task<bool> MedyaGoruntuleyiciEkrani::uzakSesiAkitmayiDene(Oge oge, int i, quint64 deneme) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  const QString uuid = oge.uuid, cihaz = oge.cihazId;
  const QString ad = u"SesAkis[%1]: "_s.arg(uuid);
  sesiDurdur();
  if (!lan_senkron::ogeAnahtariMi(uuid) || !lan_senkron::ogeAnahtariMi(cihaz))
    co_return false;
  auto okuma = db_.cihazlar().cihazGetir(cihaz);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!ben || !uzakSesIstenir(i, uuid, deneme) || !c || c->guvenToken.isEmpty())
    co_return false;
  auto istenirMi = [ben, i, uuid, deneme] { return ben && ben->uzakSesIstenir(i, uuid, deneme); };

  // 1. The owner's media server on the LAN.
  if (const std::optional<uzak_akis::LanAdresi> lan = uzak_akis::lanAdresi(*c, u"medya"_s, uuid)) {
    QCoro::Task<bool> ac = SesOynaticiServisi::ornek().uzakAkisAc(oge, lan->url, &db_, lan->adres);
    const bool acildi = co_await std::move(ac);
    if (!ben || !istenirMi())
      co_return false; // the page was left: sesiBirak stopped the player
    if (acildi && SesOynaticiServisi::ornek().uzakAkisAktifMi(uuid)) {
      UzakLanErisimDurumu::lanBasariliIsaretle(cihaz, lan->host);
      akisCihazId_ = cihaz;
      UzakSes u{uuid, cihaz, {}};
      u.lan = true;
      u.lanUrl = QUrl(lan->url);
      uzakSes_ = std::move(u);
      qInfo().noquote() << ad + u"LAN akışı açıldı."_s;
      uzakSesBekciTik();
      co_return true;
    }
    UzakLanErisimDurumu::lanBasarisizIsaretle(cihaz, lan->host);
    qInfo().noquote() << ad + u"LAN akışı açılamadı (false döndü)."_s;
  } else {
    qInfo().noquote() << ad + u"aynı LAN doğrulanmadı; LAN atlandı, WebRTC deneniyor."_s;
  }

  // 2. A whole stream over the internet sync.
  if (!internetSenkron || !yerelAkis) {
    birKezYaz(u"MedyaGoruntuleyici: uzak ses için internet senkronu ya da yerel akış sunucusu yok — çalınmıyor."_s);
    co_return false;
  }
  const QString klasor = uzak_akis::klasor(u"ses_akis_indirilen"_s, cihaz);
  if (klasor.isEmpty())
    co_return false;
  const QString yol = klasor + u'/' + uuid + uzak_akis::guvenliUzanti(oge.dosyaAdi);
  qInfo().noquote() << ad + u"dosyaAkisBaslat çağrılıyor."_s;
  QCoro::Task<bool> baslat = internetSenkron->dosyaAkisBaslat(cihaz, c->guvenToken, uuid, yol);
  const bool basladi = co_await std::move(baslat);
  qInfo().noquote() << ad + u"dosyaAkisBaslat sonucu: "_s + (basladi ? u"true"_s : u"false"_s);
  if (!basladi) {
    QFile::remove(yol);
    co_return false;
  }
  auto vazgec = [&] {
    uzak_akis::birak(uuid, yol, YerelAkisSunucusu::Rota::sesAkis);
    if (internetSenkron)
      internetSenkron->medyaAkisIptalEtTumu(cihaz);
  };
  if (!istenirMi()) {
    vazgec();
    co_return false;
  }
  akisCihazId_ = cihaz;
  QCoro::Task<std::optional<uzak_akis::ButunAkis>> kayit =
      uzak_akis::kaydet(uuid, yol, YerelAkisSunucusu::Rota::sesAkis, istenirMi, ad);
  const std::optional<uzak_akis::ButunAkis> akis = co_await std::move(kayit);
  if (!akis || !istenirMi()) {
    vazgec();
    co_return false;
  }
  uzakSes_ = UzakSes{uuid, cihaz, yol};
  QCoro::Task<bool> ac = SesOynaticiServisi::ornek().uzakAkisAc(oge, akis->url, &db_);
  const bool acildi = co_await std::move(ac);
  if (!ben)
    co_return false;
  qInfo().noquote() << ad + (acildi ? u"WebRTC relay akışı açıldı."_s : u"relay akışı açılamadı (false döndü)."_s);
  if (!istenirMi())
    co_return false; // the page was left: sesiBirak let the stream go
  if (!acildi || !SesOynaticiServisi::ornek().uzakAkisAktifMi(uuid)) {
    uzakSesBirak();
    co_return false;
  }
  uzakSesBekciTik();
  co_return true;
}

void MedyaGoruntuleyiciEkrani::uzakSesBirak() {
  uzakSesBekci_.reset();
  if (uzakSes_) {
    const UzakSes u = *std::exchange(uzakSes_, std::nullopt);
    if (!u.lan)
      uzak_akis::birak(u.uuid, u.yol, YerelAkisSunucusu::Rota::sesAkis);
  }
  if (const QString cihaz = std::exchange(akisCihazId_, QString()); !cihaz.isEmpty() && internetSenkron)
    internetSenkron->medyaAkisIptalEtTumu(cihaz);
}

void MedyaGoruntuleyiciEkrani::uzakSesBekciTik() {
  if (!uzakSes_) {
    uzakSesBekci_.reset();
    return;
  }
  if (!uzakSesBekci_) {
    uzakSesBekci_ = saat().zamanlayiciYap();
    uzakSesBekci_->baslat(1000, true, [this] { uzakSesBekciTik(); });
  }
  UzakSes &u = *uzakSes_;
  const SesOynaticiServisi &s = SesOynaticiServisi::ornek();
  // A stream that came whole needs nothing more of the owner; nor does an item the
  // player has left (played to its end). One that ended short (its channel gone, the
  // owner cut it) leaves the player stopped at the cut, not waiting: the owner is gone
  // for this play.
  if (const std::shared_ptr<BuyuyenAkisKaynagi> k =
          !u.lan && internetSenkron ? internetSenkron->akisKaynagi(u.uuid) : nullptr) {
    if (k->tamMi()) {
      uzakSesBekci_.reset();
      return;
    }
    if (!internetSenkron->akisSuruyorMu(u.uuid)) {
      uzakSesKoptu(u"akış eksik bitti"_s);
      return;
    }
  }
  if (s.guncelUuid().deger() == u.uuid) {
    u.goruldu = true;
  } else if (u.goruldu) {
    uzakSesBekci_.reset();
    return;
  }
  if (!u.bekci)
    u.bekci.emplace(u.cihazId, u.lan, u.lanUrl.host(), quint16(u.lanUrl.port(0)));
  // Playing (not paused, not at its end) with the position standing still: waiting for data.
  if (std::optional<QString> neden = u.bekci->tik(saat().simdiMs(), s.konum().deger(), s.oynuyor().deger(),
                                                  uzakSesBeklemeSiniriMs))
    uzakSesKoptu(*neden);
}

void MedyaGoruntuleyiciEkrani::uzakSesKoptu(const QString &neden) {
  if (!uzakSes_)
    return;
  const QString uuid = uzakSes_->uuid;
  qInfo().noquote() << u"SesAkis[%1]: sahibine ulaşılamıyor (%2) — çalma %3 ms'de durduruldu."_s.arg(uuid, neden)
                           .arg(SesOynaticiServisi::ornek().konum().deger());
  // The player stores where it was as it stops; every stream of the device ends.
  ++uzakSesDenemesi_;
  sesiDurdur();
  sesAkisiBasarisiz_.insert(uuid);
  sesKoptu_.insert(uuid);
  sesSayfasiniYenile(uuid);
}

// ---- Offline keeping ----

void MedyaGoruntuleyiciEkrani::cevrimdisiSatiriniGuncelle() {
  if (!cevrimdisiSatiri_)
    return;
  const Oge &o = guncelOge();
  const bool kaydediliyor = cevrimdisiKaydediliyor_.contains(o.uuid);
  const auto yuzde = cevrimdisiYuzdesi_.constFind(o.uuid);
  cevrimdisiSatiri_->ayarla(arkaPlanRengi_, onPlanRengi_, o.cevrimdisiKayitli, kaydediliyor,
                            yuzde == cevrimdisiYuzdesi_.constEnd() ? std::nullopt : std::optional<double>(*yuzde));
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::cevrimdisiDegistir(Oge oge) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  const QString uuid = oge.uuid;
  if (oge.cihazId.isEmpty() || cevrimdisiKaydediliyor_.contains(uuid))
    co_return;
  const QString ad = u"Cevrimdisi[%1]: "_s.arg(uuid);
  if (!oge.cevrimdisiKayitli) {
    cevrimdisiKaydediliyor_.insert(uuid);
    cevrimdisiYuzdesi_.remove(uuid);
    cevrimdisiSatiriniGuncelle();
    birKezYaz(u"MedyaGoruntuleyici: ilerleme bildirimi yok; çevrimdışı kayıt yalnızca satırda görünüyor."_s);
    auto ilerleme = [ben, uuid](qint64 alinan, qint64 toplam) {
      if (!ben || toplam <= 0 || !ben->isVisible())
        return;
      ben->cevrimdisiYuzdesi_[uuid] = std::clamp(double(alinan) / double(toplam), 0.0, 1.0);
      ben->cevrimdisiSatiriniGuncelle();
    };
    QCoro::Task<bool> kayit = UzakOnbellekYoneticisi::cevrimdisiKaydet(db_, oge, ilerleme);
    const bool ok = co_await std::move(kayit);
    if (!ben)
      co_return;
    qInfo().noquote() << ad + u"çevrimdışı kayıt → "_s + (ok ? u"true"_s : u"false"_s);
    if (ok) {
      QCoro::Task<void> tazele = ogeSatiriTazele(uuid);
      co_await std::move(tazele);
      if (!ben)
        co_return;
    }
    cevrimdisiKaydediliyor_.remove(uuid);
    cevrimdisiYuzdesi_.remove(uuid);
    cevrimdisiSatiriniGuncelle();
    co_return;
  }
  bool evet = false;
  if (cevrimdisiKaldirmaSorusu) {
    QCoro::Task<bool> soru = cevrimdisiKaldirmaSorusu(oge);
    evet = co_await std::move(soru);
  } else {
    QCoro::Task<bool> soru = onayDialogu(this, AppL10n::t(u"ses_cevrimdisi_kaldir_onay_baslik"_s),
                                         AppL10n::t(u"ses_cevrimdisi_kaldir_onay_metin"_s), AppL10n::t(u"hayir"_s),
                                         AppL10n::t(u"evet"_s));
    evet = co_await std::move(soru);
  }
  if (!ben || !evet)
    co_return;
  QCoro::Task<void> kaldir = UzakOnbellekYoneticisi::cevrimdisiKaldir(db_, oge);
  co_await std::move(kaldir);
  if (!ben)
    co_return;
  qInfo().noquote() << ad + u"çevrimdışı kopya kaldırıldı."_s;
  QCoro::Task<void> tazele = ogeSatiriTazele(uuid);
  co_await std::move(tazele);
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::ogeSatiriTazele(QString uuid) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  QCoro::Task<std::optional<Oge>> okuma = db_.ogeler().ogeGetir(uuid);
  const std::optional<Oge> yeni = co_await std::move(okuma);
  if (!ben || !yeni || !isVisible())
    co_return;
  ogeyiUuidIleGuncelle(*yeni);
  cevrimdisiSatiriniGuncelle();
}

} // namespace kavilo
