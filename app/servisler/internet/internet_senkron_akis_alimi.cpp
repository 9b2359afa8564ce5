// The viewing side's whole streams (members of InternetSenkronServisi): one request
// (dosya_istek for the file, video_proxy_istek for its low-resolution copy) whose bytes
// are written into a cache file as they come, which the loopback stream server follows
// for the player.
//
// A stream ends when its owner ends it, when it is cancelled, when its channel closes, or
// after 120 s without data (counted from the request until dosya_meta, then from the
// last piece), never while data flows. It is whole only with exactly its announced
// length (any length for an open one, −1); bytes past the length are dropped. A stream
// given up midway tells its owner to stop (medya_istek_iptal) and keeps its channel out
// of the pool until that stream's end, or closes it after 30 s, so late data never counts
// toward another transfer. A new stream of an item ends the one before; each has a file
// of its own (the old one unlinked, so readers of it keep their bytes).

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/lan/lan_senkron_mesajlari.h"

#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace im = internet_mesaj;

namespace {

QString akisOneki(const QString &peer) { return u"InternetSenkron[%1]: "_s.arg(peer); }

constexpr qint64 kAkisKanaliMs = 15'000;
constexpr qint64 kAkisBostaMs = 120'000;
constexpr qint64 kBoyutBeklemeMs = 30'000;

SiraliJson akisKimlikIletisi(const QString &tip, const QString &istekId) {
  SiraliJson j = SiraliJson::nesne();
  j.ekle(u"tip"_s, SiraliJson::metin(tip));
  j.ekle(u"istekId"_s, SiraliJson::metin(istekId));
  return j;
}

} // namespace

QCoro::Task<bool> InternetSenkronServisi::dosyaAkisBaslat(QString cihazId, QString guvenToken, QString uuid,
                                                         QString yol) {
  return akisBaslat(std::move(cihazId), std::move(guvenToken), std::move(uuid), std::move(yol), u"dosya_istek"_s, {});
}

QCoro::Task<bool> InternetSenkronServisi::videoProxyAkisBaslat(QString cihazId, QString guvenToken, QString uuid,
                                                              QString yol, std::function<bool()> halaIsteniyor) {
  return akisBaslat(std::move(cihazId), std::move(guvenToken), std::move(uuid), std::move(yol),
                    u"video_proxy_istek"_s, std::move(halaIsteniyor));
}

QCoro::Task<bool> InternetSenkronServisi::akisBaslat(QString cihazId, QString guvenToken, QString uuid, QString yol,
                                                    QString tip, std::function<bool()> halaIsteniyor) {
  auto canli = canli_;
  const QString ek = u"(tip=%1, uuid=%2)."_s.arg(tip, uuid);
  if (!lan_senkron::ogeAnahtariMi(uuid) || !QFileInfo(yol).isAbsolute()) {
    qInfo().noquote() << akisOneki(cihazId) + u"akış başlatılamadı — geçersiz anahtar ya da yol "_s + ek;
    co_return false;
  }
  QCoro::Task<WebrtcVeriKanali *> alim = istemci_->oduncAlSinirli(cihazId, kAkisKanaliMs, true);
  QPointer<WebrtcVeriKanali> k = co_await std::move(alim);
  if (!*canli)
    co_return false;
  if (!k) {
    qInfo().noquote() << akisOneki(cihazId) + u"akış başlatılamadı — kanal alınamadı "_s + ek;
    co_return false;
  }
  if (halaIsteniyor && !halaIsteniyor()) {
    qInfo().noquote() << akisOneki(cihazId) + u"akış artık istenmiyor — başlatılmadı "_s + ek;
    istemci_->geriVer(cihazId, k.data());
    co_return false;
  }
  QCoro::Task<bool> sagla = istemci_->yetkiliMiSagla(cihazId, k.data(), guvenToken);
  const bool yetkili = co_await std::move(sagla);
  if (!*canli)
    co_return false;
  if (!yetkili || !k) {
    qInfo().noquote() << akisOneki(cihazId) + u"akış başlatılamadı — kanal auth reddetti "_s + ek;
    if (k)
      istemci_->geriVer(cihazId, k.data());
    co_return false;
  }
  // The item's stream before this one ends; its file is unlinked, never truncated.
  if (auto o = ogeAkislari_.find(uuid); o != ogeAkislari_.end() && !o->second.istekId.isEmpty())
    akisUnut(uuid);
  QString hata;
  std::shared_ptr<BuyuyenAkisKaynagi> dosya = BuyuyenAkisKaynagi::olustur(yol, &hata);
  if (!dosya) {
    qInfo().noquote() << akisOneki(cihazId) + u"akış başlatılamadı — önbellek dosyası açılamadı (%1) "_s.arg(hata) + ek;
    istemci_->geriVer(cihazId, k.data());
    co_return false;
  }
  const QString istekId = istemci_->yeniIstekId();
  auto kayit = std::make_shared<AkisKaydi>();
  kayit->uuid = uuid;
  kayit->cihazId = cihazId;
  kayit->tip = tip;
  kayit->kanal = k;
  kayit->dosya = dosya;
  kayit->bitis = std::make_shared<TekSeferlikYanit<bool>>();
  kayit->sonEtkinlikMs = saat().simdiMs();
  akislar_[istekId] = kayit;
  OgeAkisi &oa = ogeAkislari_[uuid];
  oa.istekId = istekId;
  oa.dosya = dosya;
  oa.dinleyiciVerildi = false;
  oa.boyutBekleyen = std::make_shared<TekSeferlikYanit<std::optional<qint64>>>();

  QPointer<InternetSenkronServisi> ben = this;
  IstemciKanallari::AktarimDinleyicisi d;
  d.peer = cihazId;
  d.kanal = k.data();
  d.mesaj = [ben, istekId](const QString &t, const QJsonObject &m) {
    if (ben)
      ben->akisMesaji(istekId, t, m);
  };
  d.veri = [ben, istekId](const QByteArray &v) {
    if (ben)
      ben->akisVerisi(istekId, v);
  };
  istemci_->aktarimKaydet(istekId, d);
  arkaPlandaBaslat(akisIzle(istekId), u"InternetSenkron"_s);

  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(u"tip"_s, SiraliJson::metin(tip));
  istek.ekle(u"uuid"_s, SiraliJson::metin(uuid));
  istek.ekle(u"istekId"_s, SiraliJson::metin(istekId));
  if (!IstemciKanallari::kisaMetinGonder(k.data(), istek)) {
    qInfo().noquote() << akisOneki(cihazId) + u"akış başlatılamadı — istek gönderilemedi "_s + ek;
    kayit->sonGeldi = true; // nothing went: the channel is clean
    akisTamamla(istekId, false);
    co_return false;
  }
  qInfo().noquote() << akisOneki(cihazId) +
                           u"akış isteği gönderildi (tip=%1, uuid=%2, istekId=%3)."_s.arg(tip, uuid, istekId);
  co_return true;
}

QCoro::Task<void> InternetSenkronServisi::akisIzle(QString istekId) {
  auto canli = canli_;
  auto i = akislar_.find(istekId);
  if (i == akislar_.end())
    co_return;
  const std::shared_ptr<AkisKaydi> kayit = i->second;
  // The limit counts from the last sign of life, in slices of 1 s.
  while (!kayit->bitis->tamamlandiMi()) {
    co_await kayit->bitis->bekle(1000);
    if (!*canli)
      co_return;
    if (kayit->bitis->tamamlandiMi())
      break;
    if (saat().simdiMs() - kayit->sonEtkinlikMs > kAkisBostaMs) {
      qInfo().noquote() << akisOneki(kayit->cihazId) +
                               u"akış 120 sn veri getirmedi — başarısız sayıldı (tip=%1, uuid=%2, istekId=%3)."_s.arg(
                                   kayit->tip, kayit->uuid, istekId);
      akisTamamla(istekId, false);
    }
  }
  istemci_->aktarimSil(istekId);
  if (!kayit->kanal)
    co_return;
  if (kayit->sonGeldi) {
    istemci_->geriVer(kayit->cihazId, kayit->kanal.data());
    co_return;
  }
  // Given up before its end: the owner stops, and the channel waits for that end.
  if (!kayit->iptalGitti)
    IstemciKanallari::kisaMetinGonder(kayit->kanal.data(), akisKimlikIletisi(u"medya_istek_iptal"_s, istekId));
  kanaliKarantinayaAl(kayit->cihazId, kayit->kanal.data(), istekId);
}

void InternetSenkronServisi::akisMesaji(const QString &istekId, const QString &tip, const QJsonObject &m) {
  auto i = akislar_.find(istekId);
  if (i == akislar_.end()) {
    return;
  }
  const std::shared_ptr<AkisKaydi> kayit = i->second;
  if (tip == u"dosya_meta"_s) {
    kayit->sonEtkinlikMs = saat().simdiMs();
    // A live copy announces −1: an open length.
    const QJsonValue v = m.value(u"boyut"_s);
    std::optional<qint64> boyut = im::metaBoyutu(m);
    if (!boyut && v.isDouble() && v.toDouble() < 0)
      boyut = -1;
    if (!boyut) {
      qInfo().noquote() << akisOneki(kayit->cihazId) + u"akışın boyutu geçersiz (istekId=%1)."_s.arg(istekId);
      akisTamamla(istekId, false);
      return;
    }
    if (kayit->boyut)
      return;
    kayit->boyut = boyut;
    kayit->dosya->boyutAyarla(*boyut);
    if (auto o = ogeAkislari_.find(kayit->uuid); o != ogeAkislari_.end() && o->second.istekId == istekId)
      o->second.boyutBekleyen->tamamla(*boyut);
  } else if (tip == u"dosya_eof"_s) {
    kayit->sonGeldi = true;
    if (kayit->kanal)
      IstemciKanallari::kisaMetinGonder(kayit->kanal.data(), akisKimlikIletisi(u"dosya_eof_ack"_s, istekId));
    const qint64 yazilan = kayit->dosya->yazilan();
    const bool kesik = m.value(u"iptal"_s) == QJsonValue(true);
    const bool tam = !kesik && kayit->boyut && (*kayit->boyut < 0 || yazilan == *kayit->boyut);
    if (!tam)
      qInfo().noquote() << akisOneki(kayit->cihazId) +
                               u"akış eksik bitti (istekId=%1, beklenen %2, gelen %3%4)."_s.arg(istekId)
                                   .arg(kayit->boyut.value_or(-2))
                                   .arg(yazilan)
                                   .arg(kesik ? u", sahibi kesti"_s : QString());
    akisTamamla(istekId, tam);
  } else if (tip == u"dosya_yok"_s) {
    kayit->sonGeldi = true;
    akisTamamla(istekId, false);
  } else if (tip == u"kapandi"_s) {
    akisTamamla(istekId, false);
  }
}

void InternetSenkronServisi::akisVerisi(const QString &istekId, const QByteArray &veri) {
  auto i = akislar_.find(istekId);
  if (i == akislar_.end() || !i->second->boyut)
    return;
  const std::shared_ptr<AkisKaydi> kayit = i->second;
  kayit->sonEtkinlikMs = saat().simdiMs();
  kayit->alinan += veri.size();
  // Bytes past the announced length are dropped by the file.
  if (kayit->dosya->ekle(veri) < 0) {
    qInfo().noquote() << akisOneki(kayit->cihazId) + u"akış önbelleğe yazılamadı (istekId=%1)."_s.arg(istekId);
    akisTamamla(istekId, false);
  }
}

void InternetSenkronServisi::akisTamamla(const QString &istekId, bool basarili) {
  auto i = akislar_.find(istekId);
  if (i == akislar_.end())
    return;
  const std::shared_ptr<AkisKaydi> kayit = i->second;
  akislar_.erase(i);
  kayit->dosya->bitir(basarili);
  if (auto o = ogeAkislari_.find(kayit->uuid); o != ogeAkislari_.end() && o->second.istekId == istekId) {
    o->second.istekId.clear();
    o->second.boyutBekleyen->tamamla(std::nullopt); // no effect once the size came
  }
  if (basarili && b_.transferBildir && kayit->alinan > 0)
    b_.transferBildir(kayit->alinan, u"alinan"_s);
  kayit->bitis->tamamla(basarili);
}

std::shared_ptr<BuyuyenAkisKaynagi> InternetSenkronServisi::akisKaynagi(const QString &uuid) const {
  auto o = ogeAkislari_.find(uuid);
  return o == ogeAkislari_.end() ? nullptr : o->second.dosya;
}

std::optional<QString> InternetSenkronServisi::akisDosyasi(const QString &uuid) const {
  auto o = ogeAkislari_.find(uuid);
  if (o == ogeAkislari_.end() || !o->second.dosya)
    return std::nullopt;
  return o->second.dosya->yol();
}

bool InternetSenkronServisi::akisSuruyorMu(const QString &uuid) const {
  auto o = ogeAkislari_.find(uuid);
  return o != ogeAkislari_.end() && !o->second.istekId.isEmpty();
}

std::unique_ptr<AkisOkuyucusu> InternetSenkronServisi::akisAl(const QString &uuid) {
  auto o = ogeAkislari_.find(uuid);
  if (o == ogeAkislari_.end() || o->second.istekId.isEmpty() || o->second.dinleyiciVerildi)
    return nullptr;
  o->second.dinleyiciVerildi = true;
  return o->second.dosya->okuyucu(0, -1);
}

QCoro::Task<std::optional<qint64>> InternetSenkronServisi::akisBoyutuBekle(QString uuid) {
  auto canli = canli_;
  auto o = ogeAkislari_.find(uuid);
  if (o == ogeAkislari_.end() || !o->second.dosya)
    co_return std::nullopt;
  if (o->second.dosya->boyutBiliniyor())
    co_return o->second.dosya->boyut();
  if (o->second.istekId.isEmpty())
    co_return std::nullopt;
  // One shared waiter per stream: every caller reads the same answer.
  const TekSeferlikYanitPtr<std::optional<qint64>> bekleyen = o->second.boyutBekleyen;
  const std::optional<std::optional<qint64>> r = co_await bekleyen->bekle(kBoyutBeklemeMs);
  if (!*canli || !r)
    co_return std::nullopt;
  co_return *r;
}

void InternetSenkronServisi::akisUnut(const QString &uuid) {
  auto o = ogeAkislari_.find(uuid);
  if (o == ogeAkislari_.end())
    return;
  const QString id = o->second.istekId;
  ogeAkislari_.erase(o);
  if (id.isEmpty())
    return;
  auto i = akislar_.find(id);
  if (i != akislar_.end() && i->second->kanal && !i->second->sonGeldi) {
    i->second->iptalGitti =
        IstemciKanallari::kisaMetinGonder(i->second->kanal.data(), akisKimlikIletisi(u"medya_istek_iptal"_s, id));
  }
  akisTamamla(id, false);
}

void InternetSenkronServisi::medyaAkisIptalEtTumu(const QString &cihazId) {
  parcaIstemleriniKapat(cihazId);
  QStringList idler;
  for (const auto &[id, kayit] : akislar_)
    if (kayit->cihazId == cihazId)
      idler << id;
  if (idler.isEmpty())
    return;
  const QString liste = idler.join(u", "_s);
  qInfo().noquote() << akisOneki(cihazId) +
                           u"TÜM akışlar iptal ediliyor (%1 istek: %2)."_s.arg(idler.size()).arg(liste);
  WebrtcVeriKanali *kontrol = kontrolKanali(cihazId);
  if (!kontrol)
    qInfo().noquote() << akisOneki(cihazId) + u"toplu akış iptali gönderilemedi — kanal yok (%1)."_s.arg(liste);
  for (const QString &id : idler) {
    auto i = akislar_.find(id);
    if (i == akislar_.end())
      continue;
    // The cancel goes on the control channel when there is one, else on the stream's own.
    WebrtcVeriKanali *k = kontrol ? kontrol : i->second->kanal.data();
    if (k && !i->second->sonGeldi)
      i->second->iptalGitti = IstemciKanallari::kisaMetinGonder(k, akisKimlikIletisi(u"medya_istek_iptal"_s, id));
    akisTamamla(id, false);
  }
}

} // namespace kavilo
