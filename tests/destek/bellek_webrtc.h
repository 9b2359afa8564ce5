#pragma once

// Peer connections that live in this process's memory, for tests of what runs above
// them: an offer is "bellek:<id>" and its answer links the two ends; channels open, carry
// messages and close in a later turn of the event loop, as the real ones do. No network,
// no time of their own (everything is a queued call), so tests drive them with SahteSaat
// and the event loop.
//
// Extras for tests: susturmak (an end that dies without a word, as a killed process),
// the largest message, counts of candidates added, refusing to make connections, a
// time in the transport (real milliseconds) during which a message is lost when its
// end closes, as with a transport torn down under it, and a line of limited bytes a
// second (a slow link).

#include "platform/webrtc_baglantisi.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kavilo::test {

class BellekBaglanti;

class BellekFabrika final : public WebrtcFabrikasi {
public:
  bool kullanilabilir = true;
  qint64 enBuyukMesaj = 65536;
  // What a message spends in the transport, in real milliseconds; 0: the next turn.
  int yolSuresiMs = 0;
  // The send queue's amount lags as the library's can: each send adds to what the
  // channel reports, and only setting a threshold reads the queue, as it stood at the
  // read before (the first read after sends still finds them, the next one an empty
  // queue), with a low report when that read is at or under the threshold. No other
  // report comes. Off: the queue is always empty and nothing is reported.
  bool gecikenTampon = false;
  // The bytes a second each channel's line carries (a slow link), its messages queued
  // behind each other; 0: no limit.
  qint64 saniyedeBayt = 0;
  std::vector<WebrtcAyarlari> ayarlar; // of every connection made, in order
  std::map<int, QPointer<BellekBaglanti>> baglantilar;
  int sonId = 0;

  bool kullanilabilirMi() override { return kullanilabilir; }
  std::unique_ptr<WebrtcBaglantisi> yap(const WebrtcAyarlari &a) override;
  BellekBaglanti *bul(int id) const {
    auto i = baglantilar.find(id);
    return i == baglantilar.end() ? nullptr : i->second.data();
  }
};

class BellekKanal final : public WebrtcVeriKanali {
public:
  BellekKanal(BellekBaglanti *sahip, QString etiket, qint64 sinir)
      : WebrtcVeriKanali(nullptr), sahip_(sahip), etiket_(std::move(etiket)), sinir_(sinir) {}
  QPointer<BellekKanal> es;
  int gonderilen = 0;

  QString etiket() const override { return etiket_; }
  Durum durum() const override { return durum_; }
  bool metinGonder(const QByteArray &m) override { return gonder(m, true); }
  bool baytGonder(const QByteArray &m) override { return gonder(m, false); }
  qint64 enBuyukMesaj() const override { return sinir_; }
  qint64 tamponMiktari() const override;
  void tamponEsigiAyarla(qint64 esik) override;
  void kapat() override;

  void durumAyarla(Durum d) {
    if (durum_ == d || durum_ == Durum::kapali)
      return;
    durum_ = d;
    emit durumDegisti(d);
  }
  void metinVer(const QByteArray &m) { emit metinGeldi(m); }
  void baytVer(const QByteArray &m) { emit baytGeldi(m); }

private:
  bool gonder(const QByteArray &m, bool metin);
  void yoldanVer();
  BellekBaglanti *sahip_;
  std::deque<std::pair<QByteArray, bool>> yolda_;
  qint64 bildirilen_ = 0; // gecikenTampon: the amount reported
  qint64 okunmamis_ = 0;  // gecikenTampon: sent since the last read
  qint64 hatBosalir_ = 0; // when the line has carried what was sent so far (epoch ms)
  QString etiket_;
  qint64 sinir_;
  Durum durum_ = Durum::baglaniyor;
};

class BellekBaglanti final : public WebrtcBaglantisi {
public:
  BellekBaglanti(BellekFabrika &f, int id) : f_(f), id_(id) {}
  ~BellekBaglanti() override { kapat(); }

  int id() const { return id_; }
  QPointer<BellekBaglanti> es;
  bool sessiz = false; // sends nothing, answers nothing (a killed peer)
  int eklenenAdaylar = 0;
  std::vector<std::unique_ptr<BellekKanal>> kanallar;

  // The end dies silently: nothing of it reaches the peer any more.
  void sustur() { sessiz = true; }

  Durum durum() const override { return durum_; }
  IceDurumu iceDurumu() const override { return ice_; }
  bool kararliMi() const override { return kararli_; }

  QCoro::Task<std::optional<WebrtcTanim>> teklifOlustur() override {
    if (kapali_)
      co_return std::nullopt;
    kararli_ = false;
    adayYay();
    co_return WebrtcTanim{QStringLiteral("bellek:%1").arg(id_), QStringLiteral("offer")};
  }
  QCoro::Task<std::optional<WebrtcTanim>> yanitOlustur() override {
    if (kapali_ || !es)
      co_return std::nullopt;
    kararli_ = true;
    adayYay();
    co_return WebrtcTanim{QStringLiteral("bellek:%1").arg(id_), QStringLiteral("answer")};
  }
  QCoro::Task<QString> uzakTanimAyarla(WebrtcTanim t) override {
    if (kapali_)
      co_return QStringLiteral("kapalı");
    if (!t.sdp.startsWith(QStringLiteral("bellek:")))
      co_return QStringLiteral("SDP okunamadı");
    BellekBaglanti *o = f_.bul(t.sdp.mid(7).toInt());
    if (o == nullptr || o == this)
      co_return QStringLiteral("SDP okunamadı");
    if (t.tip == QStringLiteral("offer")) {
      es = o;
      kararli_ = false;
    } else if (t.tip == QStringLiteral("answer")) {
      if (kararli_)
        co_return QStringLiteral("durum kararlı");
      es = o;
      kararli_ = true;
      o->es = this;
      baglan();
    } else {
      co_return QStringLiteral("bilinmeyen tür");
    }
    co_return QString();
  }
  QCoro::Task<bool> adayEkle(WebrtcAday) override {
    if (kapali_)
      co_return false;
    ++eklenenAdaylar;
    co_return true;
  }
  WebrtcVeriKanali *kanalAc(const QString &etiket) override {
    if (kapali_)
      return nullptr;
    kanallar.push_back(std::make_unique<BellekKanal>(this, etiket, f_.enBuyukMesaj));
    BellekKanal *k = kanallar.back().get();
    if (durum_ == Durum::bagli)
      kanalEsle(k);
    return k;
  }
  QCoro::Task<std::optional<WebrtcSeciliCift>> seciliCift() override {
    if (ice_ != IceDurumu::bagli)
      co_return std::nullopt;
    co_return WebrtcSeciliCift{QStringLiteral("host"), QStringLiteral("host")};
  }
  void kapat() override {
    if (kapali_)
      return;
    kapali_ = true;
    for (auto &k : kanallar)
      k->kapat();
    durumAyarla(Durum::kapali);
  }

  // Both ends connected (queued): states, then the offerer's channels reach the answerer.
  void baglan() {
    QPointer<BellekBaglanti> ben = this;
    QMetaObject::invokeMethod(
        this,
        [ben] {
          if (!ben || !ben->es || ben->kapali_)
            return;
          BellekBaglanti *o = ben->es;
          for (BellekBaglanti *b : {ben.data(), o}) {
            b->iceAyarla(IceDurumu::bagli);
            b->durumAyarla(Durum::bagli);
          }
          for (auto &k : ben->kanallar)
            if (!k->es)
              ben->kanalEsle(k.get());
        },
        Qt::QueuedConnection);
  }

  void durumAyarla(Durum d) {
    if (durum_ == d)
      return;
    durum_ = d;
    if (d == Durum::kapali)
      ice_ = IceDurumu::kapali;
    emit durumDegisti(d);
  }
  void iceAyarla(IceDurumu d) {
    if (ice_ == d)
      return;
    ice_ = d;
    emit iceDurumuDegisti(d);
  }
  bool kapaliMi() const { return kapali_; }

private:
  void adayYay() {
    QPointer<BellekBaglanti> ben = this;
    QMetaObject::invokeMethod(
        this,
        [ben] {
          if (ben && !ben->kapali_)
            emit ben->yerelAdayBulundu(WebrtcAday{QStringLiteral("candidate:1 1 udp 2122260223 10.77.1.1 9 typ host"),
                                                  QStringLiteral("0"), 0});
        },
        Qt::QueuedConnection);
  }
  // Makes the peer's twin of `k` and opens both in a later turn.
  void kanalEsle(BellekKanal *k) {
    QPointer<BellekBaglanti> ben = this;
    QPointer<BellekKanal> kp = k;
    QMetaObject::invokeMethod(
        this,
        [ben, kp] {
          if (!ben || !kp || !ben->es || ben->es->kapali_ || ben->es->sessiz ||
              kp->durum() != WebrtcVeriKanali::Durum::baglaniyor)
            return;
          BellekBaglanti *o = ben->es;
          o->kanallar.push_back(std::make_unique<BellekKanal>(o, kp->etiket(), o->f_.enBuyukMesaj));
          BellekKanal *ikiz = o->kanallar.back().get();
          kp->es = ikiz;
          ikiz->es = kp.data();
          ikiz->durumAyarla(WebrtcVeriKanali::Durum::acik);
          emit o->kanalGeldi(ikiz);
          kp->durumAyarla(WebrtcVeriKanali::Durum::acik);
        },
        Qt::QueuedConnection);
  }

  BellekFabrika &f_;
  int id_;
  bool kapali_ = false;
  bool kararli_ = true;
  Durum durum_ = Durum::yeni;
  IceDurumu ice_ = IceDurumu::yeni;
  friend class BellekKanal;
};

inline std::unique_ptr<WebrtcBaglantisi> BellekFabrika::yap(const WebrtcAyarlari &a) {
  if (!kullanilabilir)
    return nullptr;
  ayarlar.push_back(a);
  auto b = std::make_unique<BellekBaglanti>(*this, ++sonId);
  baglantilar[sonId] = b.get();
  return b;
}

inline qint64 BellekKanal::tamponMiktari() const { return sahip_->f_.gecikenTampon ? bildirilen_ : 0; }

inline void BellekKanal::tamponEsigiAyarla(qint64 esik) {
  if (!sahip_->f_.gecikenTampon)
    return;
  const qint64 okunan = std::exchange(okunmamis_, 0);
  QPointer<BellekKanal> ben = this;
  QMetaObject::invokeMethod(
      this,
      [ben, okunan, esik] {
        if (!ben)
          return;
        ben->bildirilen_ = okunan;
        if (okunan <= esik)
          emit ben->tamponAzaldi();
      },
      Qt::QueuedConnection);
}

inline bool BellekKanal::gonder(const QByteArray &m, bool metin) {
  if (durum() != Durum::acik || m.size() > sinir_)
    return false;
  ++gonderilen;
  if (sahip_->f_.gecikenTampon) {
    bildirilen_ += m.size();
    okunmamis_ += m.size();
  }
  if (sahip_->sessiz || !es)
    return true;
  if (sahip_->f_.yolSuresiMs > 0 || sahip_->f_.saniyedeBayt > 0) {
    qint64 gecikme = sahip_->f_.yolSuresiMs;
    if (const qint64 hiz = sahip_->f_.saniyedeBayt; hiz > 0) {
      // The line is busy until the messages before this one went; this one takes its share.
      const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
      hatBosalir_ = std::max(hatBosalir_, simdi) + (m.size() * 1000 + hiz - 1) / hiz;
      gecikme += hatBosalir_ - simdi;
    }
    yolda_.emplace_back(m, metin);
    QPointer<BellekKanal> ben = this;
    QTimer::singleShot(std::chrono::milliseconds(gecikme), Qt::PreciseTimer, this, [ben] {
      if (ben)
        ben->yoldanVer();
    });
    return true;
  }
  QPointer<BellekKanal> hedef = es;
  QMetaObject::invokeMethod(
      hedef.data(),
      [hedef, m, metin] {
        if (!hedef || hedef->durum() != Durum::acik || hedef->sahip_->sessiz)
          return;
        if (metin)
          hedef->metinVer(m);
        else
          hedef->baytVer(m);
      },
      Qt::QueuedConnection);
  return true;
}

// The oldest message in the transport reaches the peer, unless this end has closed since.
inline void BellekKanal::yoldanVer() {
  if (yolda_.empty())
    return;
  const auto [m, metin] = yolda_.front();
  yolda_.pop_front();
  if (sahip_->kapali_ || sahip_->sessiz || !es || es->durum() != Durum::acik || es->sahip_->sessiz)
    return;
  if (metin)
    es->metinVer(m);
  else
    es->baytVer(m);
}

inline void BellekKanal::kapat() {
  if (durum() == Durum::kapali)
    return;
  QPointer<BellekKanal> ben = this;
  QPointer<BellekKanal> o = es;
  const bool sessiz = sahip_->sessiz;
  QMetaObject::invokeMethod(
      this,
      [ben, o, sessiz] {
        if (ben)
          ben->durumAyarla(Durum::kapali);
        if (o && !sessiz)
          o->durumAyarla(Durum::kapali);
      },
      Qt::QueuedConnection);
}

} // namespace kavilo::test
