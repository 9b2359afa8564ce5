// The viewing side of video streaming over the data channels (members of
// InternetSenkronServisi): the owner's offer (video_bilgi_istek) and the chunk requests
// of a sparse cache (parca_istek in tagged pieces, parca_ack every 256 KiB,
// medya_istek_iptal), routed by request id and tag.
//
// A chunk request's channel goes back to the pool right after the request is sent; its
// tagged pieces may share the channel with a whole-file transfer and are told apart by
// their tag. A new request takes another free channel than those still bringing an
// earlier one's pieces, when there is one. Pieces count only from the peer that was asked, and only up to the range's
// length. A request's id stays known 30 s after its end, so that its late messages are
// never taken for another transfer's. Acknowledgements and cancels go over the control
// channel (a free approved one), else over the request's channel.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/etiketli_parca.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/internet/video_akis_bicim.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace im = internet_mesaj;

namespace {

QString izleyiciOneki(const QString &peer) { return u"InternetSenkron[%1]: "_s.arg(peer); }

constexpr qint64 kBilgiKanaliMs = 12'000;
constexpr qint64 kBilgiYanitiMs = 6'000;
constexpr qint64 kParcaKanaliMs = 15'000;
constexpr qint64 kOnayAdimi = 262'143;
constexpr qint64 kIstemKalmaMs = 30'000;

// Gives a borrowed channel back when the frame ends, on every path.
struct VideoKanalIadesi {
  IstemciKanallari *havuz;
  QString peer;
  QPointer<WebrtcVeriKanali> kanal;
  std::shared_ptr<bool> canli;
  ~VideoKanalIadesi() {
    if (*canli && kanal)
      havuz->geriVer(peer, kanal.data());
  }
};

SiraliJson kimlikliIleti(const QString &tip, const QString &istekId) {
  SiraliJson j = SiraliJson::nesne();
  j.ekle(u"tip"_s, SiraliJson::metin(tip));
  j.ekle(u"istekId"_s, SiraliJson::metin(istekId));
  return j;
}

} // namespace

// ---- one running chunk request

void InternetParcaIstemi::iptal() {
  if (iptal_)
    return;
  iptal_ = true;
  if (auto f = std::exchange(iptalEt_, {}))
    f();
  if (!bitti_) {
    bitti_ = true;
    if (bitis_)
      bitis_(false);
  }
}

void InternetParcaIstemi::veriGeldi(QByteArrayView v) {
  if (iptal_ || bitti_)
    return;
  const qint64 n = std::min<qint64>(v.size(), (son_ - bas_) - alinan_);
  if (n <= 0)
    return; // bytes past the range: dropped
  alinan_ += n;
  if (veri_)
    veri_(v.first(qsizetype(n)).toByteArray());
  if (!bitti_ && !iptal_ && alinan_ - onaylanan_ > kOnayAdimi) {
    onaylanan_ = alinan_;
    if (onayla_)
      onayla_(alinan_);
  }
}

void InternetParcaIstemi::sonlandi(bool normal) {
  if (bitti_)
    return;
  bitti_ = true;
  if (bitis_)
    bitis_(normal && !iptal_ && alinan_ == son_ - bas_);
}

// ---- the owner's offer

QCoro::Task<std::optional<InternetSenkronServisi::VideoKaynagi>>
InternetSenkronServisi::videoBilgiAl(QString cihazId, QString guvenToken, QString uuid, bool hd) {
  auto canli = canli_;
  if (!lan_senkron::ogeAnahtariMi(uuid))
    co_return std::nullopt;
  QCoro::Task<WebrtcVeriKanali *> alim = istemci_->oduncAlSinirli(cihazId, kBilgiKanaliMs, true);
  QPointer<WebrtcVeriKanali> k = co_await std::move(alim);
  if (!*canli || !k)
    co_return std::nullopt;
  VideoKanalIadesi iade{istemci_.get(), cihazId, k, canli_};
  QCoro::Task<bool> sagla = istemci_->yetkiliMiSagla(cihazId, k.data(), guvenToken);
  if (!co_await std::move(sagla) || !*canli || !k)
    co_return std::nullopt;
  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(u"tip"_s, SiraliJson::metin(u"video_bilgi_istek"_s));
  istek.ekle(u"uuid"_s, SiraliJson::metin(uuid));
  istek.ekle(u"hd"_s, SiraliJson::mantiksal(hd));
  QCoro::Task<std::optional<QJsonObject>> soru =
      istemci_->istekGonderVeYanitBekle(cihazId, k.data(), std::move(istek), u"video_bilgi_istek"_s, kBilgiYanitiMs);
  const std::optional<QJsonObject> y = co_await std::move(soru);
  if (!*canli)
    co_return std::nullopt;
  if (!y || y->value(u"tip"_s) != QJsonValue(u"video_bilgi_yanit"_s)) {
    qInfo().noquote() << izleyiciOneki(cihazId) +
                             u"parçalı akış desteklenmiyor (eski sürüm?) — eski akış yoluna düşülüyor."_s;
    co_return std::nullopt;
  }
  const video_akis::Kaynak teklif = video_akis::teklifOku(*y);
  const qint64 sure = teklif.sureMs;
  if (sure > 0 && b_.db) {
    QCoro::Task<std::optional<Oge>> okuma = b_.db->ogeler().ogeGetir(uuid);
    const std::optional<Oge> o = co_await std::move(okuma);
    if (!*canli)
      co_return std::nullopt;
    if (o && o->cihazId == cihazId && o->sure < 1) {
      OgeSorgulari::OgeAlanlari a;
      a.sure = sure;
      QCoro::Task<qint64> yazim = b_.db->ogeler().ogeGuncelle(uuid, a);
      co_await std::move(yazim);
      if (!*canli)
        co_return std::nullopt;
    }
  }
  if (!video_akis::parcaliKullanilirMi(teklif)) {
    qInfo().noquote() << izleyiciOneki(cihazId) +
                             u"parçalı akış önerilmedi (kaynak=%1, boyut=%2)."_s.arg(teklif.kaynak).arg(teklif.boyut);
    co_return std::nullopt;
  }
  co_return VideoKaynagi{teklif.kaynak, teklif.boyut, sure};
}

// ---- chunk requests

WebrtcVeriKanali *InternetSenkronServisi::kontrolKanali(const QString &cihazId) {
  if (WebrtcVeriKanali *k = istemci_->bosYetkiliKanal(cihazId))
    return k;
  for (WebrtcVeriKanali *k : istemci_->kanallar(cihazId))
    if (k && k->durum() == WebrtcVeriKanali::Durum::acik && istemci_->yetkiliMi(k))
      return k;
  return nullptr;
}

QCoro::Task<std::shared_ptr<InternetParcaIstemi>>
InternetSenkronServisi::parcaIstemiBaslat(QString cihazId, QString guvenToken, QString uuid, QString kaynak,
                                          qint64 toplam, qint64 bas, qint64 son,
                                          std::function<void(const QByteArray &)> veri,
                                          std::function<void(bool)> bitis) {
  auto canli = canli_;
  // One lane per item: its starts run one after another.
  ParcaSeridi &serit = parcaSeritleri_[uuid];
  serit.cihazId = cihazId;
  const std::shared_ptr<TekSeferlikBitis> onceki = serit.sira;
  const auto benim = std::make_shared<TekSeferlikBitis>();
  serit.sira = benim;
  struct SiraBitir {
    std::shared_ptr<TekSeferlikBitis> b;
    ~SiraBitir() { b->tamamla(); }
  } siraBitir{benim};
  if (onceki && !onceki->bittiMi()) {
    QCoro::Task<void> bekleme = onceki->bekle();
    co_await std::move(bekleme);
    if (!*canli)
      co_return std::shared_ptr<InternetParcaIstemi>();
  }
  QCoro::Task<std::shared_ptr<InternetParcaIstemi>> g = parcaIstemiBaslatSirali(
      cihazId, guvenToken, uuid, kaynak, toplam, bas, son, std::move(veri), std::move(bitis));
  co_return co_await std::move(g);
}

QCoro::Task<std::shared_ptr<InternetParcaIstemi>>
InternetSenkronServisi::parcaIstemiBaslatSirali(QString cihazId, QString guvenToken, QString uuid, QString kaynak,
                                                qint64 toplam, qint64 bas, qint64 son,
                                                std::function<void(const QByteArray &)> veri,
                                                std::function<void(bool)> bitis) {
  auto canli = canli_;
  auto serit = parcaSeritleri_.find(uuid);
  if (serit == parcaSeritleri_.end() || serit->second.kapali || bas < 0 || son <= bas || !lan_senkron::ogeAnahtariMi(uuid))
    co_return std::shared_ptr<InternetParcaIstemi>();
  if (auto onceki = std::exchange(serit->second.simdiki, {}))
    onceki->iptal();
  // Entries of requests that ended more than 30 s ago go.
  const qint64 simdi = saat().simdiMs();
  std::erase_if(parcaIstemleri_,
                [simdi](const auto &e) { return e.second.bitisMs > 0 && simdi - e.second.bitisMs > kIstemKalmaMs; });

  // Not a channel that still brings an earlier request's pieces (a cancelled range's
  // owner sends on until the cancel reaches it, and up to the channel's buffer is queued
  // there): the new range's first bytes would wait behind them.
  std::set<WebrtcVeriKanali *> dolular;
  for (const auto &[id, kayit] : parcaIstemleri_)
    if (kayit.peer == cihazId && kayit.kanal)
      dolular.insert(kayit.kanal.data());
  QCoro::Task<WebrtcVeriKanali *> alim = istemci_->oduncAlSinirli(cihazId, kParcaKanaliMs, true, std::move(dolular));
  QPointer<WebrtcVeriKanali> k = co_await std::move(alim);
  if (!*canli)
    co_return std::shared_ptr<InternetParcaIstemi>();
  if (!k)
    co_return std::shared_ptr<InternetParcaIstemi>();
  VideoKanalIadesi iade{istemci_.get(), cihazId, k, canli_};
  serit = parcaSeritleri_.find(uuid);
  if (serit == parcaSeritleri_.end() || serit->second.kapali)
    co_return std::shared_ptr<InternetParcaIstemi>();
  QCoro::Task<bool> sagla = istemci_->yetkiliMiSagla(cihazId, k.data(), guvenToken);
  if (!co_await std::move(sagla) || !*canli || !k)
    co_return std::shared_ptr<InternetParcaIstemi>();
  serit = parcaSeritleri_.find(uuid);
  if (serit == parcaSeritleri_.end() || serit->second.kapali)
    co_return std::shared_ptr<InternetParcaIstemi>();

  const QString istekId = istemci_->yeniIstekId();
  parcaEtiketSayaci_ = (parcaEtiketSayaci_ & 0x7fffffffU) == 0x7fffffffU ? 1 : parcaEtiketSayaci_ + 1;
  const quint32 etiket = parcaEtiketSayaci_ & 0x7fffffffU;
  auto istem = std::make_shared<InternetParcaIstemi>();
  istem->bas_ = bas;
  istem->son_ = son;
  istem->toplam_ = toplam;
  istem->uuid_ = uuid;
  istem->veri_ = std::move(veri);
  QPointer<InternetSenkronServisi> ben = this;
  auto gonder = [ben, cihazId, k](const SiraliJson &j) {
    if (!ben)
      return;
    WebrtcVeriKanali *kontrol = ben->kontrolKanali(cihazId);
    IstemciKanallari::kisaMetinGonder(kontrol ? kontrol : k.data(), j);
  };
  istem->iptalEt_ = [gonder, istekId] { gonder(kimlikliIleti(u"medya_istek_iptal"_s, istekId)); };
  istem->onayla_ = [gonder, istekId](qint64 alinan) {
    SiraliJson j = kimlikliIleti(u"parca_ack"_s, istekId);
    j.ekle(u"alinan"_s, SiraliJson::sayi(alinan));
    gonder(j);
  };
  std::weak_ptr<InternetParcaIstemi> zayif = istem;
  istem->bitis_ = [ben, istekId, etiket, uuid, zayif, kullanici = std::move(bitis)](bool tam) {
    if (ben) {
      ben->parcaEtiketleri_.erase(etiket);
      if (auto i = ben->parcaIstemleri_.find(istekId); i != ben->parcaIstemleri_.end())
        i->second.bitisMs = std::max<qint64>(1, saat().simdiMs());
      if (auto s = ben->parcaSeritleri_.find(uuid); s != ben->parcaSeritleri_.end() && s->second.simdiki == zayif.lock())
        s->second.simdiki.reset();
    }
    if (kullanici)
      kullanici(tam);
  };
  parcaIstemleri_[istekId] = ParcaKaydi{cihazId, istem, 0, k};
  parcaEtiketleri_[etiket] = istekId;
  serit->second.simdiki = istem;

  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(u"tip"_s, SiraliJson::metin(u"parca_istek"_s));
  istek.ekle(u"uuid"_s, SiraliJson::metin(uuid));
  istek.ekle(u"istekId"_s, SiraliJson::metin(istekId));
  istek.ekle(u"kaynak"_s, SiraliJson::metin(kaynak));
  istek.ekle(u"bas"_s, SiraliJson::sayi(bas));
  istek.ekle(u"son"_s, SiraliJson::sayi(son));
  istek.ekle(u"v2"_s, SiraliJson::mantiksal(true));
  istek.ekle(u"etiket"_s, SiraliJson::sayi(qint64(etiket)));
  if (!IstemciKanallari::kisaMetinGonder(k.data(), istek)) {
    parcaIstemleri_.erase(istekId);
    istem->iptalEt_ = {};
    istem->sonlandi(false);
    co_return std::shared_ptr<InternetParcaIstemi>();
  }
  co_return istem;
}

bool InternetSenkronServisi::parcaMesaji(const QString &peer, const QString &istekId, const QString &tip,
                                         const QJsonObject &m) {
  auto i = parcaIstemleri_.find(istekId);
  if (i == parcaIstemleri_.end() || i->second.peer != peer)
    return false;
  const std::shared_ptr<InternetParcaIstemi> istem = i->second.istem;
  if (tip == u"dosya_meta"_s) {
    // The length of the file as the owner has it now: another one means the file was
    // replaced, and its bytes must not mix with the ones cached.
    const QJsonValue t = m.value(u"toplam"_s);
    if (!istem->bittiMi() && (!t.isDouble() || qint64(t.toDouble()) != istem->toplam_)) {
      qInfo().noquote() << izleyiciOneki(peer) +
                               u"parça isteğinde dosya boyu değişmiş (beklenen %1) — istek kesildi."_s.arg(istem->toplam_);
      istem->iptal();
      degisenDosyalar_.yayinla(istem->uuid_);
    }
  } else if (tip == u"dosya_eof"_s) {
    i->second.kanal.clear();
    istem->sonlandi(m.value(u"iptal"_s) != QJsonValue(true));
  } else if (tip == u"dosya_yok"_s) {
    i->second.kanal.clear();
    istem->sonlandi(false);
  }
  return true;
}

void InternetSenkronServisi::parcaParcasi(const QString &peer, QByteArrayView mesaj) {
  const std::optional<etiketli_parca::Parca> p = etiketli_parca::oku(mesaj);
  if (!p)
    return;
  auto e = parcaEtiketleri_.find(p->etiket);
  if (e == parcaEtiketleri_.end())
    return;
  auto i = parcaIstemleri_.find(e->second);
  if (i == parcaIstemleri_.end() || i->second.peer != peer)
    return;
  const std::shared_ptr<InternetParcaIstemi> istem = i->second.istem;
  istem->veriGeldi(p->veri);
}

void InternetSenkronServisi::parcaIstemleriniKapat(const QString &cihazId) {
  std::vector<std::shared_ptr<InternetParcaIstemi>> iptaller;
  for (auto s = parcaSeritleri_.begin(); s != parcaSeritleri_.end();) {
    if (s->second.cihazId != cihazId) {
      ++s;
      continue;
    }
    if (s->second.simdiki)
      iptaller.push_back(s->second.simdiki);
    s = parcaSeritleri_.erase(s);
  }
  for (auto &[id, kayit] : parcaIstemleri_)
    if (kayit.peer == cihazId && !kayit.istem->bittiMi())
      iptaller.push_back(kayit.istem);
  for (const auto &i : iptaller)
    i->iptal();
}

} // namespace kavilo
