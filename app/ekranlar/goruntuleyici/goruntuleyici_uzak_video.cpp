// The viewer's remote videos (members of GoruntuleyiciVideo): the roads to a paired
// device's video with no copy here, tried in order, each only while its page is still the
// current one (a page loaded ahead starts nothing):
//   1. the owner's media server on the LAN (its low-resolution copy, or the file for HD),
//      when the owner is seen there and its address did not fail in the last 45 s; a
//      failure in HD downloads the file without a question;
//   2. over the internet sync, after every stream of the device ended: the chunked way (a
//      sparse cache at /video_parca/);
//   3. a whole stream (the live low-resolution copy, or the file for HD) at /video_akis/;
//      when it fails to play, what it wrote when it came whole, else the file downloaded;
//   4. when no stream starts, a question, then the full download into uzak_medya.
// Stream files live in folders of the device (0700) and go when the page lets them go.
// The LAN URL carries the pair's token only towards the owner; the loopback URLs carry
// the loopback server's secret; neither reaches a log line.

#include "ekranlar/goruntuleyici/goruntuleyici_video.h"

#include "ekranlar/goruntuleyici/uzak_butun_akis.h"
#include "ekranlar/goruntuleyici/uzak_sahip_bekcisi.h"
#include "ekranlar/goruntuleyici/uzak_tam_indirme.h"

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "l10n/app_l10n.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/medya/video_oturumu.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/video/uzak_parcali_video.h"
#include "widgets/video/video_kontrolleri.h"
#include "widgets/video/video_sayfasi.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

constexpr qint64 kLanAcilisMs = 16'000;    // 8 s to open, 8 s to a picture
constexpr qint64 kParcaliAcilisMs = 45'000;
constexpr qint64 kAkisAcilisMs = 20'000;

} // namespace

bool GoruntuleyiciVideo::istenir(int i, const QString &uuid) const {
  return !kapandi_ && i >= 0 && i < b_.sayi && b_.guncel() == i && b_.oge(i).uuid == uuid;
}

void GoruntuleyiciVideo::hdAyarla(int i, bool hd) {
  if (kapandi_ || i < 0 || i >= b_.sayi)
    return;
  const QString uuid = b_.oge(i).uuid;
  if (hdMi(uuid) == hd)
    return;
  if (hd)
    hdIstenen_.insert(uuid);
  else
    hdIstenen_.remove(uuid);
  // Only a page that streams changes its road; a copy here plays as it is.
  const Oge &o = b_.oge(i);
  const std::optional<QString> yol = b_.yerelYol(o);
  if (o.cihazId.isEmpty() || (yol && QFileInfo(*yol).isFile()) || indirilenler_.contains(uuid))
    return;
  kontroller_->tazele();
  if (uzakAciliyor_.contains(i)) {
    hdYenidenAcilacak_.insert(i);
    return;
  }
  birak(i);
  acilamayan_.remove(i);
  koptu_.remove(i);
  if (VideoSayfasi *s = videoSayfasi(i))
    s->hataAyarla({});
  videoYukle(i);
}

QCoro::Task<void> GoruntuleyiciVideo::uzakOturumAc(int i, std::optional<qint64> bilinen) {
  QPointer<GoruntuleyiciVideo> ben(this);
  const Oge oge = b_.oge(i);
  struct Bitir {
    QPointer<GoruntuleyiciVideo> v;
    int i;
    QString uuid;
    std::optional<bool> hd; // the choice this opening read
    ~Bitir() {
      if (!v)
        return;
      v->uzakAciliyor_.remove(i);
      // The SD/HD choice changed while this opening ran (and after it read it), or the
      // owner's file changed under it: the page opens again, the new way.
      const bool ayni = hd && v->oturum(i) && v->hdMi(uuid) == *hd;
      const bool hdDegisti = v->hdYenidenAcilacak_.remove(i) && !ayni;
      if (v->yenidenAcilacak_.remove(i) || hdDegisti)
        QTimer::singleShot(0, v.data(), [v = v, i = i] {
          if (!v || v->kapandi_)
            return;
          v->birak(i);
          v->acilamayan_.remove(i);
          if (VideoSayfasi *s = v->videoSayfasi(i))
            s->hataAyarla({});
          v->videoYukle(i);
        });
    }
  } bitir{ben, i, oge.uuid, std::nullopt};
  if (!istenir(i, oge.uuid))
    co_return;
  if (!b_.db || !lan_senkron::ogeAnahtariMi(oge.uuid) || !lan_senkron::ogeAnahtariMi(oge.cihazId)) {
    acilamadi(i, nullptr, u"geçersiz anahtar"_s);
    co_return;
  }
  auto okuma = b_.db->cihazlar().cihazGetir(oge.cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!ben || !istenir(i, oge.uuid))
    co_return;
  if (!c || c->guvenToken.isEmpty()) {
    acilamadi(i, nullptr, u"cihaz eşli değil"_s);
    co_return;
  }
  const bool hd = hdMi(oge.uuid);
  bitir.hd = hd;

  // The roads one after another, in the order uzak_akis::sonrakiYol gives.
  using uzak_akis::Sonuc;
  using uzak_akis::Yol;
  bool internet = false;
  for (Yol yol = Yol::lan; yol != Yol::yok;) {
    if (!istenir(i, oge.uuid))
      co_return;
    if (!internet && (yol == Yol::parcali || yol == Yol::akis)) {
      // Over the internet sync, after every stream of the device ended.
      if (!internetSenkron || !yerelAkis) {
        birKezYaz(u"MedyaGoruntuleyici: uzak video için internet senkronu ya da yerel akış sunucusu yok — oynatılmıyor."_s);
        acilamadi(i, nullptr, u"internet yolu yok"_s);
        co_return;
      }
      internetSenkron->medyaAkisIptalEtTumu(oge.cihazId);
      akisCihazlari_.insert(oge.cihazId);
      internet = true;
    }
    Sonuc sonuc = Sonuc::vazgecildi;
    switch (yol) {
    case Yol::lan: {
      QCoro::Task<Sonuc> t = uzakLanDene(i, oge, *c, hd, bilinen);
      sonuc = co_await std::move(t);
      break;
    }
    case Yol::parcali: {
      QCoro::Task<Sonuc> t = uzakParcaliDene(i, oge, *c, hd, bilinen);
      sonuc = co_await std::move(t);
      break;
    }
    case Yol::akis: {
      QCoro::Task<Sonuc> t = uzakAkisDene(i, oge, *c, hd, bilinen);
      sonuc = co_await std::move(t);
      break;
    }
    case Yol::akisDosyasi: {
      QCoro::Task<Sonuc> t = uzakAkisDosyasiDene(i, oge, bilinen);
      sonuc = co_await std::move(t);
      break;
    }
    case Yol::soruluIndirme:
    case Yol::indirme: {
      QCoro::Task<void> t = uzakTamIndir(i, oge, yol == Yol::soruluIndirme);
      co_await std::move(t);
      co_return;
    }
    case Yol::yok:
      break;
    }
    if (!ben)
      co_return;
    yol = uzak_akis::sonrakiYol(yol, sonuc, hd);
  }
}

QCoro::Task<uzak_akis::Sonuc> GoruntuleyiciVideo::uzakLanDene(int i, Oge oge, Cihaz c, bool hd,
                                                            std::optional<qint64> bilinen) {
  QPointer<GoruntuleyiciVideo> ben(this);
  const std::optional<uzak_akis::LanAdresi> lan =
      uzak_akis::lanAdresi(c, hd ? u"medya"_s : u"medya_proxy"_s, oge.uuid);
  if (!lan)
    co_return uzak_akis::Sonuc::baslamadi;
  qInfo().noquote() << u"VideoAkis[%1]: sahibin LAN adresi deneniyor (hd=%2)."_s.arg(oge.uuid, hd ? u"true"_s : u"false"_s);
  QCoro::Task<QString> acilis = oturumAcDene(i, lan->url, bilinen, kLanAcilisMs, lan->adres);
  const QString hata = co_await std::move(acilis);
  if (!ben || hata == kVazgecildi)
    co_return uzak_akis::Sonuc::vazgecildi;
  if (hata.isEmpty()) {
    UzakLanErisimDurumu::lanBasariliIsaretle(oge.cihazId, lan->host);
    // The owner is watched while the page plays from it.
    if (oturum(i) && !uzaklar_.count(i)) {
      UzakVideo u{oge.uuid, oge.cihazId, {}, nullptr, false};
      u.lan = true;
      u.lanUrl = QUrl(lan->url);
      uzaklar_[i] = std::move(u);
      uzakBekciTik();
    }
    co_return uzak_akis::Sonuc::acildi;
  }
  UzakLanErisimDurumu::lanBasarisizIsaretle(oge.cihazId, lan->host);
  qInfo().noquote() << u"VideoAkis[%1]: LAN akışı açılamadı (%2)."_s.arg(oge.uuid, hata);
  co_return uzak_akis::Sonuc::oynamadi;
}

QCoro::Task<uzak_akis::Sonuc> GoruntuleyiciVideo::uzakParcaliDene(int i, Oge oge, Cihaz c, bool hd,
                                                                std::optional<qint64> bilinen) {
  using uzak_akis::Sonuc;
  QPointer<GoruntuleyiciVideo> ben(this);
  const QString klasor = uzak_akis::klasor(u"video_parca_indirilen"_s, oge.cihazId);
  if (klasor.isEmpty())
    co_return Sonuc::baslamadi;
  const QString yol = klasor + u'/' + oge.uuid + (hd ? u".hd.parca"_s : u".parca"_s);
  // An earlier cache at this path closes and goes first: one file each.
  if (auto k = kapanislar_.find(yol); k != kapanislar_.end()) {
    const std::shared_ptr<TekSeferlikBitis> bitis = k->second;
    if (!bitis->bittiMi()) {
      QCoro::Task<void> bekleme = bitis->bekle();
      co_await std::move(bekleme);
      if (!ben || !istenir(i, oge.uuid))
        co_return Sonuc::vazgecildi;
    }
    kapanislar_.erase(yol);
  }
  auto hazirlik = uzakParcaliVideoHazirla(internetSenkron, oge.cihazId, c.guvenToken, oge.uuid, yol, hd,
                                          bilinen ? *bilinen / 1000 : 0);
  std::optional<UzakParcaliVideo> v = co_await std::move(hazirlik);
  if (!ben || !istenir(i, oge.uuid) || oturum(i) || uzaklar_.count(i) || !yerelAkis) {
    if (v) {
      auto kapanis = v->kaynak->kapat();
      co_await std::move(kapanis);
      QFile::remove(yol);
    }
    co_return Sonuc::vazgecildi;
  }
  if (!v)
    co_return Sonuc::baslamadi;
  yerelAkis->kaynakKoy(YerelAkisSunucusu::Rota::videoParca, oge.uuid, v->kaynak);
  uzaklar_[i] = UzakVideo{oge.uuid, oge.cihazId, yol, v->kaynak, false};
  uzakBekciTik();
  // The source fetches the file's start (and an index at its end) before the player asks
  // (at most 40 s).
  const std::weak_ptr<ParcaliVideoKaynagi> kaynak = v->kaynak;
  QCoro::Task<bool> onHazirlik = v->kaynak->onHazirla();
  const bool hazir = co_await std::move(onHazirlik);
  if (!ben)
    co_return Sonuc::vazgecildi;
  qInfo().noquote() << u"VideoAkis[%1]: ön hazırlık → %2"_s.arg(oge.uuid, hazir ? u"true"_s : u"false"_s);
  const auto kayit = uzaklar_.find(i);
  const bool bizim = kayit != uzaklar_.end() && kayit->second.kaynak && kayit->second.kaynak == kaynak.lock();
  if (!istenir(i, oge.uuid) || oturum(i) || !bizim || !yerelAkis) {
    // The page went meanwhile (or opened another way): this cache goes.
    if (bizim)
      uzakBirak(i);
    co_return Sonuc::vazgecildi;
  }
  qInfo().noquote() << u"VideoAkis[%1]: parçalı akış açılıyor (hd=%2)."_s.arg(oge.uuid, hd ? u"true"_s : u"false"_s);
  QCoro::Task<QString> acilis = oturumAcDene(i, yerelAkis->url(YerelAkisSunucusu::Rota::videoParca, oge.uuid),
                                             bilinen, kParcaliAcilisMs, {});
  const QString hata = co_await std::move(acilis);
  if (!ben || hata == kVazgecildi)
    co_return Sonuc::vazgecildi;
  if (hata.isEmpty())
    co_return Sonuc::acildi;
  qInfo().noquote() << u"VideoAkis[%1]: parçalı akış başlamadı (%2) — eski yola düşülüyor."_s.arg(oge.uuid, hata);
  uzakBirak(i);
  if (internetSenkron)
    internetSenkron->medyaAkisIptalEtTumu(oge.cihazId);
  co_return istenir(i, oge.uuid) ? Sonuc::oynamadi : Sonuc::vazgecildi;
}

QCoro::Task<uzak_akis::Sonuc> GoruntuleyiciVideo::uzakAkisDene(int i, Oge oge, Cihaz c, bool hd,
                                                             std::optional<qint64> bilinen) {
  using uzak_akis::Sonuc;
  QPointer<GoruntuleyiciVideo> ben(this);
  const QString klasor = uzak_akis::klasor(hd ? u"video_hd_indirilen"_s : u"video_proxy_indirilen"_s, oge.cihazId);
  if (klasor.isEmpty() || !internetSenkron || !yerelAkis)
    co_return Sonuc::baslamadi;
  const QString yol = klasor + u'/' + oge.uuid + (hd ? uzak_akis::guvenliUzanti(oge.dosyaAdi) : u".mp4"_s);
  const QString ad = hd ? u"VideoHdAkis[%1]: "_s.arg(oge.uuid) : u"VideoAkis[%1]: "_s.arg(oge.uuid);
  const QString islem = hd ? u"dosyaAkisBaslat"_s : u"videoProxyAkisBaslat"_s;
  qInfo().noquote() << ad + islem + u" çağrılıyor."_s;
  const QString uuid = oge.uuid;
  QCoro::Task<bool> baslat =
      hd ? internetSenkron->dosyaAkisBaslat(oge.cihazId, c.guvenToken, uuid, yol)
         : internetSenkron->videoProxyAkisBaslat(oge.cihazId, c.guvenToken, uuid, yol,
                                                 [ben, i, uuid] { return ben && ben->istenir(i, uuid); });
  const bool ok = co_await std::move(baslat);
  qInfo().noquote() << ad + islem + u" sonucu: "_s + (ok ? u"true"_s : u"false"_s);
  if (!ben)
    co_return Sonuc::vazgecildi;
  if (!ok) {
    QFile::remove(yol);
    co_return istenir(i, uuid) ? Sonuc::baslamadi : Sonuc::vazgecildi;
  }
  auto istenirMi = [ben, i, uuid] { return ben && ben->istenir(i, uuid) && !ben->oturum(i) && !ben->uzaklar_.count(i); };
  QCoro::Task<std::optional<uzak_akis::ButunAkis>> kayit =
      uzak_akis::kaydet(uuid, yol, YerelAkisSunucusu::Rota::videoAkis, istenirMi, ad);
  const std::optional<uzak_akis::ButunAkis> akis = co_await std::move(kayit);
  if (!ben)
    co_return Sonuc::vazgecildi;
  if (!akis)
    co_return istenirMi() ? Sonuc::baslamadi : Sonuc::vazgecildi;
  const std::shared_ptr<BuyuyenAkisKaynagi> kaynak = akis->kaynak;
  uzaklar_[i] = UzakVideo{uuid, oge.cihazId, yol, nullptr, true};
  uzakBekciTik();
  qInfo().noquote() << ad + u"relay akışı açılıyor (boyut=%1)."_s.arg(akis->boyut);
  QCoro::Task<QString> acilis = oturumAcDene(i, akis->url, bilinen, kAkisAcilisMs, {});
  const QString hata = co_await std::move(acilis);
  if (!ben || hata == kVazgecildi)
    co_return Sonuc::vazgecildi;
  if (hata.isEmpty())
    co_return Sonuc::acildi;
  qInfo().noquote() << ad + u"relay akışı oynatılamadı (%1)."_s.arg(hata);
  // What the stream wrote, when it came whole, may still play as a file of its own: the
  // page keeps it (no longer a stream) for that road.
  if (yerelAkis)
    yerelAkis->kaynakKaldir(YerelAkisSunucusu::Rota::videoAkis, uuid);
  if (kaynak->tamMi() && istenir(i, uuid)) {
    if (auto u = uzaklar_.find(i); u != uzaklar_.end())
      u->second.akis = false;
    co_return Sonuc::oynamadiTam;
  }
  uzakBirak(i);
  co_return istenir(i, uuid) ? Sonuc::oynamadi : Sonuc::vazgecildi;
}

QCoro::Task<uzak_akis::Sonuc> GoruntuleyiciVideo::uzakAkisDosyasiDene(int i, Oge oge, std::optional<qint64> bilinen) {
  using uzak_akis::Sonuc;
  QPointer<GoruntuleyiciVideo> ben(this);
  const auto u = uzaklar_.find(i);
  if (u == uzaklar_.end() || u->second.uuid != oge.uuid || u->second.kaynak || u->second.lan)
    co_return Sonuc::baslamadi;
  QCoro::Task<QString> yerel = oturumAcDene(i, u->second.yol, bilinen, kAkisAcilisMs, {});
  const QString hata = co_await std::move(yerel);
  if (!ben || hata == kVazgecildi)
    co_return Sonuc::vazgecildi;
  if (hata.isEmpty())
    co_return Sonuc::acildi;
  uzakBirak(i);
  co_return istenir(i, oge.uuid) ? Sonuc::oynamadi : Sonuc::vazgecildi;
}

QCoro::Task<void> GoruntuleyiciVideo::uzakTamIndir(int i, Oge oge, bool sor) {
  QPointer<GoruntuleyiciVideo> ben(this);
  const QString uuid = oge.uuid;
  if (sor) {
    bool evet = false;
    if (indirmeSorusu) {
      QCoro::Task<bool> soru = indirmeSorusu(oge);
      evet = co_await std::move(soru);
    } else {
      QCoro::Task<bool> soru = onayDialogu(ekran_, AppL10n::t(u"uzak_akis_basarisiz_baslik"_s),
                                           AppL10n::t(u"uzak_tam_indir_sor"_s).replace(u"{boyut}"_s, boyutFormatla(oge.boyut)),
                                           AppL10n::t(u"hayir"_s), AppL10n::t(u"evet"_s));
      evet = co_await std::move(soru);
    }
    if (!ben || kapandi_)
      co_return;
    if (!evet) {
      acilamadi(i, nullptr, u"tam indirme istenmedi"_s);
      co_return;
    }
  }
  // The page shows the download's progress until it ends, however it ends.
  struct IlerlemeBitir {
    QPointer<GoruntuleyiciVideo> v;
    QString uuid;
    ~IlerlemeBitir() {
      if (v) {
        v->indirmeYuzdesi_.remove(uuid);
        v->indirmeGoster(uuid, std::nullopt);
      }
    }
  } ilerlemeBitir{ben, uuid};
  auto ilerleme = [ben, uuid](qint64 alinan, qint64 toplam) {
    if (ben)
      ben->yuzdeGuncelle(uuid, alinan, toplam);
  };
  uzak_indirme::Secenekler secenek;
  secenek.ilerleme = ilerleme;
  secenek.suruyor = [ben] { return ben && !ben->kapandi_; };
  QCoro::Task<std::optional<QString>> indirme = uzak_indirme::indir(*b_.db, oge, std::move(secenek));
  const std::optional<QString> dosya = co_await std::move(indirme);
  if (!ben || kapandi_)
    co_return;
  if (!dosya) {
    acilamadi(i, nullptr, u"indirilemedi"_s);
    co_return;
  }
  indirilenler_.insert(uuid, *dosya);
  if (i < b_.sayi && b_.oge(i).uuid == uuid && !oturum(i)) {
    acilamayan_.remove(i);
    if (VideoSayfasi *s = videoSayfasi(i))
      s->hataAyarla({});
    videoYukle(i);
  }
}

void GoruntuleyiciVideo::uzakBekciTik() {
  if (kapandi_ || uzaklar_.empty()) {
    uzakBekci_.reset();
    return;
  }
  if (!uzakBekci_) {
    uzakBekci_ = saat().zamanlayiciYap();
    uzakBekci_->baslat(1000, true, [this] { uzakBekciTik(); });
  }
  const qint64 simdi = saat().simdiMs();
  std::vector<std::pair<int, QString>> kopanlar;
  for (auto &[i, u] : uzaklar_) {
    VideoOturumu *o = oturum(i);
    if (!o)
      continue;
    if (!u.bekci)
      u.bekci.emplace(u.cihazId, u.lan, u.lanUrl.host(), quint16(u.lanUrl.port(0)));
    const qint64 konum = o->pozisyon().konumUs();
    const qint64 sure = o->durum().sureUs();
    const bool sonda = sure > 0 && konum >= sure - 500'000;
    if (std::optional<QString> neden = u.bekci->tik(simdi, konum, o->oynatmaNiyeti() && !sonda, uzakBeklemeSiniriMs))
      kopanlar.emplace_back(i, std::move(*neden));
  }
  for (const auto &[i, neden] : kopanlar)
    uzakKoptu(i, neden);
}

void GoruntuleyiciVideo::uzakKoptu(int i, const QString &neden) {
  auto it = uzaklar_.find(i);
  if (it == uzaklar_.end())
    return;
  const QString uuid = it->second.uuid, cihaz = it->second.cihazId;
  VideoOturumu *o = oturum(i);
  qInfo().noquote() << u"VideoAkis[%1]: sahibine ulaşılamıyor (%2) — oynatma %3 ms'de durduruldu."_s.arg(uuid, neden)
                           .arg(o ? o->pozisyon().konumUs() / 1000 : -1);
  // The position is stored as the session goes; every stream of the device ends.
  birak(i);
  if (internetSenkron)
    internetSenkron->medyaAkisIptalEtTumu(cihaz);
  koptu_.insert(i);
  if (VideoSayfasi *s = videoSayfasi(i))
    s->hataAyarla(AppL10n::t(u"goruntuleyici_uzak_koptu"_s));
  if (i == b_.guncel()) {
    kontroller_->oturumAyarla(nullptr);
    b_.yerlesim();
  }
  if (uzaklar_.empty())
    uzakBekci_.reset();
}

void GoruntuleyiciVideo::uzakDosyaDegisti(const QString &uuid) {
  if (kapandi_)
    return;
  auto it = std::find_if(uzaklar_.begin(), uzaklar_.end(),
                         [&](const auto &e) { return e.second.uuid == uuid && e.second.kaynak; });
  if (it == uzaklar_.end())
    return;
  const int i = it->first;
  // The old cache never mixes with the new file: the page lets it go (its position kept).
  birak(i);
  if (tazelenenler_.contains(uuid)) {
    qInfo().noquote() << u"VideoAkis[%1]: sahibinin dosyası yine değişti — oynatılmıyor."_s.arg(uuid);
    yenidenAcilacak_.remove(i);
    hdYenidenAcilacak_.remove(i);
    acilamadi(i, nullptr, u"sahibinin dosyası değişti"_s);
    return;
  }
  tazelenenler_.insert(uuid);
  qInfo().noquote() << u"VideoAkis[%1]: sahibinin dosyası değişmiş — parçalı akış baştan hazırlanıyor."_s.arg(uuid);
  acilamayan_.remove(i);
  // The opening that made the old cache may not have ended yet (its player is up, its
  // last steps still run): the page opens again once it ends, as an SD/HD change does.
  if (uzakAciliyor_.contains(i)) {
    yenidenAcilacak_.insert(i);
    return;
  }
  videoYukle(i);
}

void GoruntuleyiciVideo::yuzdeGuncelle(const QString &uuid, qint64 alinan, qint64 toplam) {
  if (toplam <= 0 || kapandi_)
    return;
  const double pay = std::clamp(double(alinan) / double(toplam), 0.0, 1.0);
  indirmeYuzdesi_[uuid] = pay;
  const qint64 simdi = saat().simdiMs();
  if (pay >= 1 || simdi - sonYuzdeCizimi_ > 200) {
    sonYuzdeCizimi_ = simdi;
    indirmeGoster(uuid, pay);
  }
  emit indirmeIlerledi(uuid, pay);
}

void GoruntuleyiciVideo::indirmeGoster(const QString &uuid, std::optional<double> pay) {
  for (int i = 0; i < b_.sayi; ++i)
    if (b_.oge(i).uuid == uuid)
      if (VideoSayfasi *s = videoSayfasi(i))
        s->indirmeAyarla(pay);
}

void GoruntuleyiciVideo::uzakBirak(int i) {
  auto it = uzaklar_.find(i);
  if (it == uzaklar_.end())
    return;
  UzakVideo u = std::move(it->second);
  uzaklar_.erase(it);
  if (u.lan)
    return; // nothing of it is held here
  if (yerelAkis) {
    yerelAkis->kaynakKaldir(YerelAkisSunucusu::Rota::videoParca, u.uuid);
    yerelAkis->kaynakKaldir(YerelAkisSunucusu::Rota::videoAkis, u.uuid);
  }
  if (!u.kaynak) {
    uzak_akis::birak(u.uuid, u.yol, YerelAkisSunucusu::Rota::videoAkis);
    return;
  }
  auto bitis = std::make_shared<TekSeferlikBitis>();
  kapanislar_[u.yol] = bitis;
  arkaPlandaBaslat(
      [](std::shared_ptr<ParcaliVideoKaynagi> k, QString yol, std::shared_ptr<TekSeferlikBitis> b) -> QCoro::Task<void> {
        struct Bitir {
          std::shared_ptr<TekSeferlikBitis> b;
          ~Bitir() { b->tamamla(); }
        } bitir{std::move(b)};
        auto kapanis = k->kapat();
        co_await std::move(kapanis);
        QFile::remove(yol);
      }(std::move(u.kaynak), u.yol, bitis),
      u"MedyaGoruntuleyici"_s);
}

} // namespace kavilo
