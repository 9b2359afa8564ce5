// The peer connections of platform/webrtc_baglantisi.h over GStreamer's webrtcbin.
//
// One adapter thread owns a GMainContext and makes the GStreamer calls: creating and
// tearing down pipelines, offers, answers, candidates, channels, sends, statistics.
// GStreamer calls its callbacks on threads of its own; each copies what it was given and
// queues it to the UI thread tagged with the connection's id (and the channel's), never a
// pointer. The UI-side objects are looked up by those ids on arrival, so a callback that
// comes after its connection closed finds nothing and is dropped. Ids are never reused.
//
// Teardown of a connection: its handlers are disconnected first on the adapter thread,
// then its pipeline goes to NULL and is released on a teardown thread of its own.

#include "platform/gst_kitapligi.h"
#include "platform/sirali_is_parcacigi.h"
#include "platform/webrtc_baglantisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/tek_seferlik_yanit.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The largest message webrtcbin delivers (its SCTP receive limit, as negotiated here).
constexpr qint64 enBuyukMesajBaytı = 65536;
// How long a UI-side answer waits for the adapter before it counts as failed.
constexpr qint64 adaptorBeklemeMs = 30000;

quint64 anahtar(quint32 baglanti, quint32 kanal) { return (quint64(baglanti) << 32) | kanal; }
gpointer veri(quint64 a) { return reinterpret_cast<gpointer>(static_cast<quintptr>(a)); }
quint64 anahtarOf(gpointer p) { return static_cast<quint64>(reinterpret_cast<quintptr>(p)); }

// Runs `f` on the UI thread (dropped when the application is gone).
void uiya(std::function<void()> f) {
  if (QCoreApplication *app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

class GstBaglanti;

// Received messages queued for the UI thread and not yet delivered, counted per channel
// (any thread). webrtcbin hands every message over as soon as SCTP has it, so nothing but
// this count stops a peer that sends faster than the UI takes them in. A channel over its
// connection's limit takes nothing more, and what it had queued is dropped on arrival.
class TeslimSayaci {
public:
  void baglantiEkle(quint32 id, qint64 sinir) {
    std::lock_guard kilit(m_);
    b_[id].sinir = sinir;
  }
  void baglantiSil(quint32 id) {
    std::lock_guard kilit(m_);
    b_.erase(id);
  }
  // A message of `n` bytes arrived for channel `a`: whether to queue it. `*tasti` is set
  // once, by the message that took the channel over its limit.
  bool ekle(quint64 a, qint64 n, bool *tasti) {
    std::lock_guard kilit(m_);
    auto b = b_.find(quint32(a >> 32));
    if (b == b_.end()) // closed: the UI would drop it
      return false;
    Kanal &k = b->second.kanallar[quint32(a & 0xffffffffu)];
    if (k.tasti)
      return false;
    if (k.bayt + n > b->second.sinir) {
      k.tasti = true;
      *tasti = true;
      return false;
    }
    k.bayt += n;
    return true;
  }
  // A queued message reaches the UI thread: whether to hand it over.
  bool teslim(quint64 a, qint64 n) {
    std::lock_guard kilit(m_);
    auto b = b_.find(quint32(a >> 32));
    if (b == b_.end())
      return false;
    auto k = b->second.kanallar.find(quint32(a & 0xffffffffu));
    if (k == b->second.kanallar.end())
      return false;
    k->second.bayt -= n;
    return !k->second.tasti;
  }
  qint64 sinir(quint32 id) {
    std::lock_guard kilit(m_);
    auto b = b_.find(id);
    return b == b_.end() ? 0 : b->second.sinir;
  }

private:
  struct Kanal {
    qint64 bayt = 0;
    bool tasti = false;
  };
  struct Baglanti {
    qint64 sinir = 0;
    std::map<quint32, Kanal> kanallar;
  };
  std::mutex m_;
  std::map<quint32, Baglanti> b_;
};

// The adapter: the thread, its context, and the GStreamer objects by id.
class Adaptor {
public:
  // Made once and never destroyed: connections may outlive static destruction (their
  // owners are globals too), and the thread ends with the process.
  static Adaptor &o() {
    static Adaptor *const a = new Adaptor;
    return *a;
  }

  // Loads GStreamer and starts the thread, once; whether connections can be made.
  bool baslat() {
    std::call_once(bir_, [this] {
      t_ = gstIslevleri();
      if (t_ == nullptr)
        return;
      ctx_ = t_->main_context_new();
      dongu_ = t_->main_loop_new(ctx_, FALSE);
      is_ = std::thread([this] {
        t_->main_context_push_thread_default(ctx_);
        t_->main_loop_run(dongu_);
        t_->main_context_pop_thread_default(ctx_);
      });
      hazir_ = true;
    });
    return hazir_;
  }
  bool hazirMi() const { return hazir_; }
  const GstIslevleri &t() const { return *t_; }

  // Runs `f` on the adapter thread.
  void calistir(std::function<void()> f) {
    auto *kopya = new std::function<void()>(std::move(f));
    t_->main_context_invoke_full(
        ctx_, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()> *>(p))();
          return G_SOURCE_REMOVE;
        },
        kopya, [](gpointer p) { delete static_cast<std::function<void()> *>(p); });
  }

  quint32 yeniId() { return sayac_.fetch_add(1) + 1; }
  TeslimSayaci &teslim() { return teslim_; }

  // Adapter thread only.
  struct Kayit {
    GstElement *boru = nullptr;
    GstElement *webrtc = nullptr;
    std::map<quint32, GstWebRTCDataChannel *> kanallar;
  };
  std::map<quint32, Kayit> baglantilar_;

  // Connects a channel's handlers (any thread).
  void kanalSinyalleri(quint32 baglanti, quint32 kanal, GstWebRTCDataChannel *k);
  // Keeps a channel whose handlers are connected (adapter thread); it is released at
  // once when its connection has gone.
  void kanalBagla(quint32 baglanti, quint32 kanal, GstWebRTCDataChannel *k);
  void yik(quint32 id, Kayit &k);
  std::vector<GstElement *> ogeler(GstElement *webrtc, const char *fabrika);

  // UI thread only.
  std::map<quint32, GstBaglanti *> arayuz_;

private:
  Adaptor() = default;
  std::once_flag bir_;
  const GstIslevleri *t_ = nullptr;
  GMainContext *ctx_ = nullptr;
  GMainLoop *dongu_ = nullptr;
  std::thread is_;
  std::atomic<bool> hazir_{false};
  std::atomic<quint32> sayac_{0};
  TeslimSayaci teslim_;
};

class GstKanal final : public WebrtcVeriKanali {
public:
  GstKanal(quint32 baglanti, quint32 kanal, QString etiket, Durum durum, QObject *ebeveyn)
      : WebrtcVeriKanali(ebeveyn), baglanti_(baglanti), kanal_(kanal), etiket_(std::move(etiket)), durum_(durum) {}

  QString etiket() const override { return etiket_; }
  Durum durum() const override { return durum_; }
  qint64 enBuyukMesaj() const override { return enBuyukMesajBaytı; }
  qint64 tamponMiktari() const override { return tampon_; }

  bool metinGonder(const QByteArray &utf8) override { return gonder(utf8, true); }
  bool baytGonder(const QByteArray &b) override { return gonder(b, false); }

  void tamponEsigiAyarla(qint64 esik) override {
    const quint64 a = anahtar(baglanti_, kanal_);
    // The amount as it is once the threshold is set: the low report comes only when the
    // queue falls past the threshold, so a queue that had already emptied under the
    // previous one would otherwise be seen holding its last reported amount for ever.
    Adaptor::o().calistir([a, esik] {
      GstWebRTCDataChannel *k = adaptorKanali(a);
      if (k == nullptr)
        return;
      const GstIslevleri &t = Adaptor::o().t();
      t.object_set(k, "buffered-amount-low-threshold", guint64(esik), nullptr);
      guint64 miktar = 0;
      t.object_get(k, "buffered-amount", &miktar, nullptr);
      // At or under the new threshold already: that is a low report (a waiter for one
      // would otherwise sleep until its own time-out).
      const bool azaldi = miktar <= guint64(esik);
      uiya([a, miktar, azaldi] { kanalaVer(a, [miktar, azaldi](GstKanal &c) { c.tamponBildir(qint64(miktar), azaldi); }); });
    });
  }

  void kapat() override {
    if (durum_ == Durum::kapali || durum_ == Durum::kapaniyor)
      return;
    durumAyarla(Durum::kapaniyor);
    const quint64 a = anahtar(baglanti_, kanal_);
    Adaptor::o().calistir([a] {
      if (GstWebRTCDataChannel *k = adaptorKanali(a))
        Adaptor::o().t().signal_emit_by_name(k, "close");
    });
  }

  // Deliveries from the adapter (UI thread).
  void durumAyarla(Durum d) {
    if (durum_ == d || durum_ == Durum::kapali)
      return;
    durum_ = d;
    emit durumDegisti(d);
  }
  void tamponBildir(qint64 miktar, bool azaldi) {
    tampon_ = miktar;
    if (azaldi)
      emit tamponAzaldi();
  }
  void metinVer(const QByteArray &m) {
    sayaclar().enBuyukGelen = std::max(sayaclar().enBuyukGelen, qint64(m.size()));
    emit metinGeldi(m);
  }
  void baytVer(const QByteArray &m) {
    sayaclar().enBuyukGelen = std::max(sayaclar().enBuyukGelen, qint64(m.size()));
    emit baytGeldi(m);
  }
  void tastiVer(qint64 sinir) {
    qInfo().noquote()
        << u"Webrtc: kanal %1: teslim edilmemiş iletiler %2 MiB sınırını aştı — kanal kapatılıyor."_s.arg(etiket_).arg(
               sinir / (1024 * 1024));
    kapat();
  }
  static WebrtcMesajSayaclari &sayaclar() {
    static WebrtcMesajSayaclari s;
    return s;
  }

  static GstWebRTCDataChannel *adaptorKanali(quint64 a) {
    auto &bs = Adaptor::o().baglantilar_;
    auto b = bs.find(quint32(a >> 32));
    if (b == bs.end())
      return nullptr;
    auto k = b->second.kanallar.find(quint32(a & 0xffffffffu));
    return k == b->second.kanallar.end() ? nullptr : k->second;
  }

private:
  bool gonder(const QByteArray &m, bool metin) {
    if (m.size() > enBuyukMesajBaytı)
      ++sayaclar().sinirUstuGonderim;
    if (durum_ != Durum::acik || m.size() > enBuyukMesajBaytı)
      return false;
    tampon_ += m.size();
    const quint64 a = anahtar(baglanti_, kanal_);
    Adaptor::o().calistir([a, m, metin] {
      const GstIslevleri &t = Adaptor::o().t();
      GstWebRTCDataChannel *k = adaptorKanali(a);
      if (k == nullptr)
        return;
      if (metin) {
        t.signal_emit_by_name(k, "send-string", m.constData());
      } else {
        GBytes *b = t.bytes_new(m.constData(), gsize(m.size()));
        t.signal_emit_by_name(k, "send-data", b);
        t.bytes_unref(b);
      }
      guint64 miktar = 0;
      t.object_get(k, "buffered-amount", &miktar, nullptr);
      uiya([a, miktar] { kanalaVer(a, [miktar](GstKanal &c) { c.tamponBildir(qint64(miktar), false); }); });
    });
    return true;
  }

public:
  static void kanalaVer(quint64 a, const std::function<void(GstKanal &)> &f);

private:
  quint32 baglanti_;
  quint32 kanal_;
  QString etiket_;
  Durum durum_;
  qint64 tampon_ = 0;
};

} // namespace

WebrtcMesajSayaclari webrtcMesajSayaclari() { return GstKanal::sayaclar(); }

namespace {

class GstBaglanti final : public WebrtcBaglantisi {
public:
  GstBaglanti(quint32 id, qint64 teslimSiniri) : id_(id) {
    Adaptor::o().arayuz_[id_] = this;
    Adaptor::o().teslim().baglantiEkle(id_, teslimSiniri);
  }
  ~GstBaglanti() override { kapat(); }

  Durum durum() const override { return durum_; }
  IceDurumu iceDurumu() const override { return ice_; }
  bool kararliMi() const override { return kararli_; }

  QCoro::Task<std::optional<WebrtcTanim>> teklifOlustur() override { return tanimIste(true); }
  QCoro::Task<std::optional<WebrtcTanim>> yanitOlustur() override { return tanimIste(false); }

  QCoro::Task<QString> uzakTanimAyarla(WebrtcTanim tanim) override {
    if (kapali_)
      co_return u"bağlantı kapalı"_s;
    auto yanit = std::make_shared<TekSeferlikYanit<QString>>();
    const quint64 n = ++istekSayaci_;
    uzakBekleyenleri_[n] = yanit;
    const quint32 id = id_;
    const QByteArray sdp = tanim.sdp.toUtf8();
    const bool teklif = tanim.tip == u"offer"_s;
    if (!teklif && tanim.tip != u"answer"_s) {
      uzakBekleyenleri_.erase(n);
      co_return u"bilinmeyen SDP türü: %1"_s.arg(tanim.tip);
    }
    Adaptor::o().calistir([id, n, sdp, teklif] { uzakTanimUygula(id, n, sdp, teklif); });
    const std::optional<QString> s = co_await yanit->bekle(adaptorBeklemeMs);
    co_return s ? *s : u"zaman aşımı"_s;
  }

  QCoro::Task<bool> adayEkle(WebrtcAday aday) override {
    if (kapali_ || aday.candidate.isEmpty())
      co_return false;
    const quint32 id = id_;
    const QByteArray c = aday.candidate.toUtf8();
    const guint satir = guint(qMax(0, aday.sdpMLineIndex));
    Adaptor::o().calistir([id, c, satir] {
      auto &bs = Adaptor::o().baglantilar_;
      auto b = bs.find(id);
      if (b != bs.end())
        Adaptor::o().t().signal_emit_by_name(b->second.webrtc, "add-ice-candidate", satir, c.constData());
    });
    co_return true;
  }

  WebrtcVeriKanali *kanalAc(const QString &etiket) override {
    if (kapali_)
      return nullptr;
    const quint32 k = Adaptor::o().yeniId();
    auto *kanal = new GstKanal(id_, k, etiket, WebrtcVeriKanali::Durum::baglaniyor, this);
    kanallar_[k] = kanal;
    const quint32 id = id_;
    const QByteArray e = etiket.toUtf8();
    Adaptor::o().calistir([id, k, e] {
      const GstIslevleri &t = Adaptor::o().t();
      auto &bs = Adaptor::o().baglantilar_;
      auto b = bs.find(id);
      GstWebRTCDataChannel *ch = nullptr;
      if (b != bs.end()) {
        GstStructure *secenek =
            t.structure_new("secenek", "ordered", G_TYPE_BOOLEAN, TRUE, "protocol", G_TYPE_STRING, "sctp", nullptr);
        t.signal_emit_by_name(b->second.webrtc, "create-data-channel", e.constData(), secenek, &ch);
        t.structure_free(secenek);
      }
      if (ch == nullptr) {
        uiya([id, k] {
          GstKanal::kanalaVer(anahtar(id, k), [](GstKanal &c) { c.durumAyarla(WebrtcVeriKanali::Durum::kapali); });
        });
        return;
      }
      Adaptor::o().kanalSinyalleri(id, k, ch);
      Adaptor::o().kanalBagla(id, k, ch);
      // On an open session the channel may have opened before its handlers were
      // connected (webrtcbin's own thread answers the peer's acknowledgement).
      int durum = 0;
      t.object_get(ch, "ready-state", &durum, nullptr);
      if (durum == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
        uiya([id, k] {
          GstKanal::kanalaVer(anahtar(id, k), [](GstKanal &c) { c.durumAyarla(WebrtcVeriKanali::Durum::acik); });
        });
    });
    return kanal;
  }

  QCoro::Task<std::optional<WebrtcSeciliCift>> seciliCift() override {
    if (kapali_)
      co_return std::nullopt;
    auto yanit = std::make_shared<TekSeferlikYanit<std::optional<WebrtcSeciliCift>>>();
    const quint64 n = ++istekSayaci_;
    ciftBekleyenleri_[n] = yanit;
    const quint32 id = id_;
    Adaptor::o().calistir([id, n] { istatistikIste(id, n); });
    const std::optional<std::optional<WebrtcSeciliCift>> s = co_await yanit->bekle(adaptorBeklemeMs);
    co_return s ? *s : std::nullopt;
  }

  void kapat() override {
    if (kapali_)
      return;
    kapali_ = true;
    Adaptor::o().arayuz_.erase(id_);
    Adaptor::o().teslim().baglantiSil(id_);
    const quint32 id = id_;
    Adaptor::o().calistir([id] {
      auto &bs = Adaptor::o().baglantilar_;
      auto b = bs.find(id);
      if (b == bs.end())
        return;
      Adaptor::o().yik(id, b->second);
      bs.erase(b);
    });
    for (auto &[n, y] : tanimBekleyenleri_)
      y->tamamla(std::nullopt);
    for (auto &[n, y] : uzakBekleyenleri_)
      y->tamamla(u"bağlantı kapandı"_s);
    for (auto &[n, y] : ciftBekleyenleri_)
      y->tamamla(std::nullopt);
    tanimBekleyenleri_.clear();
    uzakBekleyenleri_.clear();
    ciftBekleyenleri_.clear();
    // The channels report their close in a later turn: the closer is usually in the
    // middle of its own handling.
    for (auto &[k, kanal] : kanallar_) {
      QPointer<GstKanal> p = kanal;
      QMetaObject::invokeMethod(
          kanal,
          [p] {
            if (p)
              p->durumAyarla(WebrtcVeriKanali::Durum::kapali);
          },
          Qt::QueuedConnection);
    }
    const bool degisti = durum_ != Durum::kapali;
    durum_ = Durum::kapali;
    ice_ = IceDurumu::kapali;
    if (degisti) {
      QPointer<GstBaglanti> p = this;
      QMetaObject::invokeMethod(
          this,
          [p] {
            if (p)
              emit p->durumDegisti(Durum::kapali);
          },
          Qt::QueuedConnection);
    }
  }

  // Deliveries from the adapter (UI thread).
  void tanimVer(quint64 n, const std::optional<WebrtcTanim> &tanim) {
    if (tanim) {
      midleriOku(tanim->sdp);
      // Applied as the local description: an offer opens an exchange, an answer closes
      // it. webrtcbin's report of the state comes later from its own thread, and the
      // peer's answer to this offer may arrive before it.
      kararli_ = tanim->tip == u"answer"_s;
    }
    auto y = tanimBekleyenleri_.find(n);
    if (y == tanimBekleyenleri_.end())
      return;
    auto yanit = y->second;
    tanimBekleyenleri_.erase(y);
    yanit->tamamla(tanim);
  }
  void uzakVer(quint64 n, const QString &hata) {
    auto y = uzakBekleyenleri_.find(n);
    if (y == uzakBekleyenleri_.end())
      return;
    auto yanit = y->second;
    uzakBekleyenleri_.erase(y);
    yanit->tamamla(hata);
  }
  void ciftVer(quint64 n, const std::optional<WebrtcSeciliCift> &c) {
    auto y = ciftBekleyenleri_.find(n);
    if (y == ciftBekleyenleri_.end())
      return;
    auto yanit = y->second;
    ciftBekleyenleri_.erase(y);
    yanit->tamamla(c);
  }
  void adayVer(guint satir, const QString &c) {
    WebrtcAday a;
    a.candidate = c;
    a.sdpMLineIndex = int(satir);
    a.sdpMid = satir < guint(midler_.size()) ? midler_.at(int(satir)) : QString::number(satir);
    emit yerelAdayBulundu(a);
  }
  void durumVer(Durum d) {
    if (durum_ == d)
      return;
    durum_ = d;
    // webrtcbin 1.22 derives its ICE connection state from media transports only: a
    // data-channel session never reports one. Its connection state stands in for it
    // (connected requires ICE connected) until a real report comes.
    if (!iceBildirildi_) {
      const IceDurumu ice = d == Durum::bagli        ? IceDurumu::bagli
                            : d == Durum::baglaniyor ? IceDurumu::denetleniyor
                            : d == Durum::kopuk      ? IceDurumu::kopuk
                            : d == Durum::basarisiz  ? IceDurumu::basarisiz
                            : d == Durum::kapali     ? IceDurumu::kapali
                                                     : IceDurumu::yeni;
      if (ice_ != ice) {
        ice_ = ice;
        emit iceDurumuDegisti(ice);
      }
    }
    emit durumDegisti(d);
  }
  void iceVer(IceDurumu d) {
    if (d == IceDurumu::yeni && !iceBildirildi_)
      return;
    iceBildirildi_ = true;
    if (ice_ == d)
      return;
    ice_ = d;
    emit iceDurumuDegisti(d);
  }
  void kararliVer(bool k) { kararli_ = k; }
  void kanalGeldiVer(quint32 k, const QString &etiket, WebrtcVeriKanali::Durum d) {
    auto *kanal = new GstKanal(id_, k, etiket, d, this);
    kanallar_[k] = kanal;
    emit kanalGeldi(kanal);
  }
  GstKanal *kanal(quint32 k) {
    auto i = kanallar_.find(k);
    return i == kanallar_.end() ? nullptr : i->second;
  }

  // Adapter thread.
  static void tanimOlustur(quint32 id, quint64 n, bool teklif);
  static void uzakTanimUygula(quint32 id, quint64 n, const QByteArray &sdp, bool teklif);
  static void istatistikIste(quint32 id, quint64 n);

private:
  QCoro::Task<std::optional<WebrtcTanim>> tanimIste(bool teklif) {
    if (kapali_)
      co_return std::nullopt;
    auto yanit = std::make_shared<TekSeferlikYanit<std::optional<WebrtcTanim>>>();
    const quint64 n = ++istekSayaci_;
    tanimBekleyenleri_[n] = yanit;
    const quint32 id = id_;
    Adaptor::o().calistir([id, n, teklif] { tanimOlustur(id, n, teklif); });
    const std::optional<std::optional<WebrtcTanim>> s = co_await yanit->bekle(adaptorBeklemeMs);
    co_return s ? *s : std::nullopt;
  }

  void midleriOku(const QString &sdp) {
    midler_.clear();
    bool medyada = false;
    for (const QString &satir : sdp.split(u'\n')) {
      const QString s = satir.trimmed();
      if (s.startsWith(u"m="_s)) {
        if (medyada)
          midler_.append(QString::number(midler_.size()));
        medyada = true;
      } else if (medyada && s.startsWith(u"a=mid:"_s)) {
        midler_.append(s.mid(6));
        medyada = false;
      }
    }
    if (medyada)
      midler_.append(QString::number(midler_.size()));
  }

  quint32 id_;
  bool kapali_ = false;
  Durum durum_ = Durum::yeni;
  IceDurumu ice_ = IceDurumu::yeni;
  bool iceBildirildi_ = false; // webrtcbin reported an ICE state of its own
  bool kararli_ = true;
  QStringList midler_;
  quint64 istekSayaci_ = 0;
  std::map<quint32, GstKanal *> kanallar_;
  std::map<quint64, TekSeferlikYanitPtr<std::optional<WebrtcTanim>>> tanimBekleyenleri_;
  std::map<quint64, TekSeferlikYanitPtr<QString>> uzakBekleyenleri_;
  std::map<quint64, TekSeferlikYanitPtr<std::optional<WebrtcSeciliCift>>> ciftBekleyenleri_;
};

void baglantiyaVer(quint32 id, const std::function<void(GstBaglanti &)> &f) {
  auto &a = Adaptor::o().arayuz_;
  auto b = a.find(id);
  if (b != a.end())
    f(*b->second);
}

void GstKanal::kanalaVer(quint64 a, const std::function<void(GstKanal &)> &f) {
  baglantiyaVer(quint32(a >> 32), [&](GstBaglanti &b) {
    if (GstKanal *k = b.kanal(quint32(a & 0xffffffffu)))
      f(*k);
  });
}

// --- GStreamer callbacks (any thread): copy, then queue to the UI ---

void kanalAcildi(GstWebRTCDataChannel *, gpointer p) {
  const quint64 a = anahtarOf(p);
  uiya([a] { GstKanal::kanalaVer(a, [](GstKanal &c) { c.durumAyarla(WebrtcVeriKanali::Durum::acik); }); });
}

void kanalKapandi(GstWebRTCDataChannel *, gpointer p) {
  const quint64 a = anahtarOf(p);
  uiya([a] { GstKanal::kanalaVer(a, [](GstKanal &c) { c.durumAyarla(WebrtcVeriKanali::Durum::kapali); }); });
}

void kanalHatasi(GstWebRTCDataChannel *, GError *hata, gpointer p) {
  const quint64 a = anahtarOf(p);
  const QString m = hata != nullptr ? QString::fromUtf8(hata->message) : u"?"_s;
  uiya([a, m] {
    GstKanal::kanalaVer(a, [&](GstKanal &c) {
      qInfo().noquote() << u"Webrtc: kanal %1 hatası: %2"_s.arg(c.etiket(), m);
      c.durumAyarla(WebrtcVeriKanali::Durum::kapali);
    });
  });
}

// Queues a received message to the UI thread, within the channel's limit of what may
// wait there.
void mesajiKuyrukla(quint64 a, QByteArray m, bool metin) {
  TeslimSayaci &t = Adaptor::o().teslim();
  bool tasti = false;
  if (!t.ekle(a, m.size(), &tasti)) {
    if (tasti) {
      const qint64 sinir = t.sinir(quint32(a >> 32));
      uiya([a, sinir] { GstKanal::kanalaVer(a, [&](GstKanal &c) { c.tastiVer(sinir); }); });
    }
    return;
  }
  uiya([a, m = std::move(m), metin] {
    if (!Adaptor::o().teslim().teslim(a, m.size()))
      return;
    GstKanal::kanalaVer(a, [&](GstKanal &c) {
      if (metin)
        c.metinVer(m);
      else
        c.baytVer(m);
    });
  });
}

void kanalMetni(GstWebRTCDataChannel *, gchar *metin, gpointer p) {
  mesajiKuyrukla(anahtarOf(p), QByteArray(metin != nullptr ? metin : ""), true);
}

void kanalVerisi(GstWebRTCDataChannel *, GBytes *bytes, gpointer p) {
  gsize n = 0;
  const void *d = bytes != nullptr ? Adaptor::o().t().bytes_get_data(bytes, &n) : nullptr;
  mesajiKuyrukla(anahtarOf(p), QByteArray(static_cast<const char *>(d), qsizetype(n)), false);
}

// The library's report comes on a thread of its own; the amount is read on the adapter
// thread, where every send and threshold reads it too, so the UI thread gets the reads in
// the order they were made. Read here, a low report could reach the UI thread before the
// older amount that a send or a threshold had read just before it, and that older amount
// then stood as the last report: a sender waiting for an empty queue waited out its limit.
void kanalTamponuAzaldi(GstWebRTCDataChannel *, gpointer p) {
  const quint64 a = anahtarOf(p);
  Adaptor::o().calistir([a] {
    GstWebRTCDataChannel *k = GstKanal::adaptorKanali(a);
    if (k == nullptr)
      return;
    guint64 miktar = 0;
    Adaptor::o().t().object_get(k, "buffered-amount", &miktar, nullptr);
    uiya([a, miktar] { GstKanal::kanalaVer(a, [&](GstKanal &c) { c.tamponBildir(qint64(miktar), true); }); });
  });
}

void Adaptor::kanalSinyalleri(quint32 baglanti, quint32 kanal, GstWebRTCDataChannel *k) {
  const gpointer p = veri(anahtar(baglanti, kanal));
  t_->signal_connect_data(k, "on-open", G_CALLBACK(kanalAcildi), p, nullptr, GConnectFlags(0));
  t_->signal_connect_data(k, "on-close", G_CALLBACK(kanalKapandi), p, nullptr, GConnectFlags(0));
  t_->signal_connect_data(k, "on-error", G_CALLBACK(kanalHatasi), p, nullptr, GConnectFlags(0));
  t_->signal_connect_data(k, "on-message-string", G_CALLBACK(kanalMetni), p, nullptr, GConnectFlags(0));
  t_->signal_connect_data(k, "on-message-data", G_CALLBACK(kanalVerisi), p, nullptr, GConnectFlags(0));
  t_->signal_connect_data(k, "on-buffered-amount-low", G_CALLBACK(kanalTamponuAzaldi), p, nullptr, GConnectFlags(0));
}

void Adaptor::kanalBagla(quint32 baglanti, quint32 kanal, GstWebRTCDataChannel *k) {
  auto b = baglantilar_.find(baglanti);
  if (b == baglantilar_.end()) { // torn down meanwhile
    t_->signal_handlers_disconnect_matched(k, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                           veri(anahtar(baglanti, kanal)));
    t_->object_unref(k);
    return;
  }
  b->second.kanallar[kanal] = k;
}

// From now on the connection's SCTP decoders drop every packet that reaches them. The
// decoder of GStreamer 1.22 makes an output for a stream it has not yet seen, even when
// the packet only resets that stream, and starts that output's thread before giving it
// a parent; a reset that arrives while the pipeline shuts down (the peer answering our
// own closing channels) then lets that thread take the missing parent's lock and the
// process crashes. Nothing received after a connection is torn down is of use.
std::vector<GstElement *> Adaptor::ogeler(GstElement *webrtc, const char *fabrika) {
  std::vector<GstElement *> sonuc;
  if (webrtc == nullptr)
    return sonuc;
  GstIterator *it = t_->bin_iterate_all_by_element_factory_name(GST_BIN(webrtc), fabrika);
  if (it == nullptr)
    return sonuc;
  GValue oge = G_VALUE_INIT;
  while (t_->iterator_next(it, &oge) == GST_ITERATOR_OK) {
    sonuc.push_back(static_cast<GstElement *>(t_->object_ref(t_->value_get_object(&oge))));
    t_->value_reset(&oge);
  }
  t_->value_unset(&oge);
  t_->iterator_free(it);
  return sonuc;
}

void Adaptor::yik(quint32 id, Kayit &k) {
  for (auto &[n, ch] : k.kanallar) {
    t_->signal_handlers_disconnect_matched(ch, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, veri(anahtar(id, n)));
    t_->object_unref(ch);
  }
  k.kanallar.clear();
  if (k.webrtc != nullptr)
    t_->signal_handlers_disconnect_matched(k.webrtc, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, veri(anahtar(id, 0)));
  if (k.boru != nullptr) {
    // From now on the SCTP decoders drop whatever reaches them: nothing received after
    // a connection is torn down is of use.
    for (GstElement *dec : ogeler(k.webrtc, "sctpdec")) {
      if (GstPad *giris = t_->element_get_static_pad(dec, "sink"); giris != nullptr) {
        t_->pad_add_probe(
            giris, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
        t_->object_unref_gst(giris);
      }
      t_->object_unref_gst(dec);
    }
    // Stopped on a thread of its own: after a failed session webrtcbin's shutdown can
    // wait on work queued for this thread, and while it waited here no offer, answer or
    // candidate of any connection ran (each ran out its 30-s wait).
    //
    // The SCTP encoder goes first, which ends the association. Stopped together, the
    // decoder of GStreamer 1.22 removes its outputs while the closing channels ask it
    // for outputs of their streams anew, and a new output's thread then finds no parent
    // and crashes the process; once the association has ended the decoder makes none.
    //
    // A shutdown that never returns (GStreamer 1.22's decoder can start an output's
    // thread after the pipeline has stopped, and freeing the pipeline then waits for that
    // thread for ever) is left behind after 10 s: the connections after it are still
    // stopped and freed, and what they hold goes back to the system.
    static SiraliIsParcacigi *const durdurucu = new SiraliIsParcacigi(std::chrono::seconds(10));
    durdurucu->ver([t = t_, boru = k.boru, kodlayicilar = ogeler(k.webrtc, "sctpenc"),
                    cozuculer = ogeler(k.webrtc, "sctpdec")] {
      for (GstElement *e : kodlayicilar) {
        t->element_set_state(e, GST_STATE_NULL);
        t->object_unref_gst(e);
      }
      t->element_set_state(boru, GST_STATE_NULL);
      // An output the decoder made while the pipeline stopped still runs its thread,
      // waiting on its queue; a flush empties the queue and lets the thread stop, so
      // that freeing the pipeline does not wait for it for ever.
      for (GstElement *dec : cozuculer) {
        if (GstIterator *it = t->element_iterate_src_pads(dec); it != nullptr) {
          GValue oge = G_VALUE_INIT;
          while (t->iterator_next(it, &oge) == GST_ITERATOR_OK) {
            t->pad_send_event(static_cast<GstPad *>(t->value_get_object(&oge)), t->event_new_flush_start());
            t->value_reset(&oge);
          }
          t->value_unset(&oge);
          t->iterator_free(it);
        }
        t->object_unref_gst(dec);
      }
      t->object_unref_gst(boru);
    });
    static std::atomic<std::size_t> bildirilen{0};
    if (const std::size_t n = durdurucu->birakilanSayisi(); n > bildirilen.exchange(n))
      qWarning().noquote() << QStringLiteral("Webrtc: bir bağlantının kapanışı 10 sn'de bitmedi — bırakıldı, "
                                             "sonrakiler yeni bir iş parçacığında kapanıyor (%1 bırakılan).")
                                  .arg(n);
  }
  k.boru = nullptr;
  k.webrtc = nullptr;
}

void yerelAday(GstElement *, guint satir, gchar *aday, gpointer p) {
  const quint32 id = quint32(anahtarOf(p) >> 32);
  const QString c = QString::fromUtf8(aday != nullptr ? aday : "");
  if (c.isEmpty())
    return;
  uiya([id, satir, c] { baglantiyaVer(id, [&](GstBaglanti &b) { b.adayVer(satir, c); }); });
}

WebrtcBaglantisi::Durum durumCevir(int s) {
  switch (s) {
  case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
    return WebrtcBaglantisi::Durum::yeni;
  case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
    return WebrtcBaglantisi::Durum::baglaniyor;
  case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
    return WebrtcBaglantisi::Durum::bagli;
  case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
    return WebrtcBaglantisi::Durum::kopuk;
  case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
    return WebrtcBaglantisi::Durum::basarisiz;
  default:
    return WebrtcBaglantisi::Durum::kapali;
  }
}

WebrtcBaglantisi::IceDurumu iceCevir(int s) {
  switch (s) {
  case GST_WEBRTC_ICE_CONNECTION_STATE_NEW:
    return WebrtcBaglantisi::IceDurumu::yeni;
  case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING:
    return WebrtcBaglantisi::IceDurumu::denetleniyor;
  case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
    return WebrtcBaglantisi::IceDurumu::bagli;
  case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED:
    return WebrtcBaglantisi::IceDurumu::tamamlandi;
  case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
    return WebrtcBaglantisi::IceDurumu::basarisiz;
  case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
    return WebrtcBaglantisi::IceDurumu::kopuk;
  default:
    return WebrtcBaglantisi::IceDurumu::kapali;
  }
}

void durumBildirimi(GObject *o, GParamSpec *, gpointer p) {
  const quint32 id = quint32(anahtarOf(p) >> 32);
  int s = 0;
  Adaptor::o().t().object_get(o, "connection-state", &s, nullptr);
  const auto d = durumCevir(s);
  uiya([id, d] { baglantiyaVer(id, [&](GstBaglanti &b) { b.durumVer(d); }); });
}

void iceBildirimi(GObject *o, GParamSpec *, gpointer p) {
  const quint32 id = quint32(anahtarOf(p) >> 32);
  int s = 0;
  Adaptor::o().t().object_get(o, "ice-connection-state", &s, nullptr);
  const auto d = iceCevir(s);
  uiya([id, d] { baglantiyaVer(id, [&](GstBaglanti &b) { b.iceVer(d); }); });
}

void sinyalBildirimi(GObject *o, GParamSpec *, gpointer p) {
  const quint32 id = quint32(anahtarOf(p) >> 32);
  int s = 0;
  Adaptor::o().t().object_get(o, "signaling-state", &s, nullptr);
  const bool kararli = s == GST_WEBRTC_SIGNALING_STATE_STABLE;
  uiya([id, kararli] { baglantiyaVer(id, [&](GstBaglanti &b) { b.kararliVer(kararli); }); });
}

void muzakereGerekli(GstElement *, gpointer) {
  // Offers are made when the service asks (teklifOlustur), never on this signal; it is
  // connected before the first channel so that webrtcbin's request is taken.
}

void kanalGeldiCb(GstElement *, GstWebRTCDataChannel *k, gpointer p) {
  const quint32 id = quint32(anahtarOf(p) >> 32);
  Adaptor &a = Adaptor::o();
  const quint32 kanal = a.yeniId();
  gchar *etiket = nullptr;
  int durum = 0;
  a.t().object_get(k, "label", &etiket, "ready-state", &durum, nullptr);
  const QString e = QString::fromUtf8(etiket != nullptr ? etiket : "");
  a.t().free(etiket);
  const auto d =
      durum == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN ? WebrtcVeriKanali::Durum::acik : WebrtcVeriKanali::Durum::baglaniyor;
  // The channel object is taken here (webrtcbin's reference is its own) and its
  // handlers connected at once, before any message of it can be lost; the UI learns of
  // it first, its messages after.
  a.t().object_ref(k);
  uiya([id, kanal, e, d] { baglantiyaVer(id, [&](GstBaglanti &b) { b.kanalGeldiVer(kanal, e, d); }); });
  a.kanalSinyalleri(id, kanal, k);
  a.calistir([id, kanal, k] { Adaptor::o().kanalBagla(id, kanal, k); });
}

// A promise whose reply is handed to `f` (on webrtcbin's thread); the function is freed
// with the promise.
GstPromise *soz(std::function<void(GstPromise *)> f) {
  auto *kopya = new std::function<void(GstPromise *)>(std::move(f));
  return Adaptor::o().t().promise_new_with_change_func(
      [](GstPromise *p, gpointer v) { (*static_cast<std::function<void(GstPromise *)> *>(v))(p); }, kopya,
      [](gpointer v) { delete static_cast<std::function<void(GstPromise *)> *>(v); });
}

QString yanitHatasi(const GstStructure *yanit) {
  const GstIslevleri &t = Adaptor::o().t();
  if (yanit == nullptr || !t.structure_has_field(yanit, "error")) // no reply: done
    return {};
  gchar *s = t.structure_to_string(yanit);
  const QString m = QString::fromUtf8(s);
  t.free(s);
  return m;
}

void GstBaglanti::tanimOlustur(quint32 id, quint64 n, bool teklif) {
  Adaptor &a = Adaptor::o();
  const GstIslevleri &t = a.t();
  auto b = a.baglantilar_.find(id);
  auto bitir = [id, n](std::optional<WebrtcTanim> tanim) {
    uiya([id, n, tanim] { baglantiyaVer(id, [&](GstBaglanti &g) { g.tanimVer(n, tanim); }); });
  };
  if (b == a.baglantilar_.end()) {
    bitir(std::nullopt);
    return;
  }
  GstPromise *p = soz([id, teklif, bitir](GstPromise *p) {
    const GstIslevleri &t = Adaptor::o().t();
    const GstStructure *yanit = t.promise_get_reply(p);
    GstWebRTCSessionDescription *tanim = nullptr;
    if (yanit != nullptr)
      t.structure_get(yanit, teklif ? "offer" : "answer", t.webrtc_session_description_get_type(), &tanim, nullptr);
    if (tanim == nullptr) {
      qInfo().noquote() << u"Webrtc: %1 oluşturulamadı: %2"_s.arg(teklif ? u"teklif"_s : u"yanıt"_s,
                                                                  yanitHatasi(yanit));
      bitir(std::nullopt);
      return;
    }
    Adaptor::o().calistir([id, teklif, tanim, bitir] {
      Adaptor &a = Adaptor::o();
      const GstIslevleri &t = a.t();
      auto b = a.baglantilar_.find(id);
      if (b == a.baglantilar_.end()) {
        t.webrtc_session_description_free(tanim);
        bitir(std::nullopt);
        return;
      }
      t.signal_emit_by_name(b->second.webrtc, "set-local-description", tanim, nullptr);
      gchar *metin = t.sdp_message_as_text(tanim->sdp);
      WebrtcTanim w{QString::fromUtf8(metin), teklif ? u"offer"_s : u"answer"_s};
      t.free(metin);
      t.webrtc_session_description_free(tanim);
      bitir(w);
    });
  });
  t.signal_emit_by_name(b->second.webrtc, teklif ? "create-offer" : "create-answer", nullptr, p);
  t.mini_object_unref(GST_MINI_OBJECT_CAST(p));
}

void GstBaglanti::uzakTanimUygula(quint32 id, quint64 n, const QByteArray &sdp, bool teklif) {
  Adaptor &a = Adaptor::o();
  const GstIslevleri &t = a.t();
  auto bitir = [id, n](QString hata) {
    uiya([id, n, hata] { baglantiyaVer(id, [&](GstBaglanti &g) { g.uzakVer(n, hata); }); });
  };
  auto b = a.baglantilar_.find(id);
  if (b == a.baglantilar_.end()) {
    bitir(u"bağlantı kapandı"_s);
    return;
  }
  GstSDPMessage *mesaj = nullptr;
  if (t.sdp_message_new_from_text(sdp.constData(), &mesaj) != GST_SDP_OK || mesaj == nullptr) {
    bitir(u"SDP okunamadı"_s);
    return;
  }
  GstWebRTCSessionDescription *tanim =
      t.webrtc_session_description_new(teklif ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, mesaj);
  GstPromise *p = soz([bitir](GstPromise *p) { bitir(yanitHatasi(Adaptor::o().t().promise_get_reply(p))); });
  t.signal_emit_by_name(b->second.webrtc, "set-remote-description", tanim, p);
  t.mini_object_unref(GST_MINI_OBJECT_CAST(p));
  t.webrtc_session_description_free(tanim);
}

// The candidate types of the selected pair in webrtcbin's statistics.
std::optional<WebrtcSeciliCift> seciliCiftOku(const GstStructure *rapor) {
  const GstIslevleri &t = Adaptor::o().t();
  if (rapor == nullptr)
    return std::nullopt;
  std::map<QString, const GstStructure *> kimlikle;
  const GstStructure *cift = nullptr;
  const int n = t.structure_n_fields(rapor);
  for (int i = 0; i < n; ++i) {
    const gchar *ad = t.structure_nth_field_name(rapor, guint(i));
    const GValue *v = t.structure_get_value(rapor, ad);
    if (v == nullptr || G_VALUE_TYPE(v) != t.structure_get_type())
      continue;
    const GstStructure *s = t.value_get_structure(v);
    kimlikle[QString::fromUtf8(ad)] = s;
    gint tur = 0;
    if (cift == nullptr && t.structure_get_enum(s, "type", t.webrtc_stats_type_get_type(), &tur) &&
        tur == GST_WEBRTC_STATS_CANDIDATE_PAIR)
      cift = s;
  }
  if (cift == nullptr)
    return std::nullopt;
  auto tur = [&](const char *alan) {
    const gchar *kimlik = t.structure_get_string(cift, alan);
    if (kimlik == nullptr)
      return u"bilinmiyor"_s;
    auto s = kimlikle.find(QString::fromUtf8(kimlik));
    if (s == kimlikle.end())
      return u"bilinmiyor"_s;
    const gchar *c = t.structure_get_string(s->second, "candidate-type");
    return c != nullptr ? QString::fromUtf8(c) : u"bilinmiyor"_s;
  };
  return WebrtcSeciliCift{tur("local-candidate-id"), tur("remote-candidate-id")};
}

// The property `ad` of an object that has it, as an object (a reference), or nullptr.
GObject *nesneOzelligi(gpointer o, const char *ad) {
  const GstIslevleri &t = Adaptor::o().t();
  if (o == nullptr || t.object_class_find_property(G_OBJECT_GET_CLASS(o), ad) == nullptr)
    return nullptr;
  GObject *deger = nullptr;
  t.object_get(o, ad, &deger, nullptr);
  return deger;
}

// The chosen pair of a data-channel session. webrtcbin's statistics name candidate pairs
// only for media transceivers, so the pair is read from the ICE agent for the stream
// under the SCTP transport (SCTP → DTLS → ICE transport → its stream).
std::optional<WebrtcSeciliCift> iceCiftiOku(GstElement *webrtc) {
  const GstIslevleri &t = Adaptor::o().t();
  std::optional<WebrtcSeciliCift> sonuc;
  GObject *ice = nesneOzelligi(webrtc, "ice-agent");
  GObject *sctp = nesneOzelligi(webrtc, "sctp-transport");
  GObject *dtls = nesneOzelligi(sctp, "transport");
  GObject *iceTasiyici = nesneOzelligi(dtls, "transport");
  GObject *akim = nesneOzelligi(iceTasiyici, "stream");
  if (ice != nullptr && akim != nullptr) {
    GstWebRTCICECandidateStats *yerel = nullptr, *uzak = nullptr;
    if (t.webrtc_ice_get_selected_pair(reinterpret_cast<GstWebRTCICE *>(ice),
                                       reinterpret_cast<GstWebRTCICEStream *>(akim), &yerel, &uzak)) {
      auto tur = [](GstWebRTCICECandidateStats *s) {
        return s != nullptr && s->type != nullptr ? QString::fromUtf8(s->type) : u"bilinmiyor"_s;
      };
      sonuc = WebrtcSeciliCift{tur(yerel), tur(uzak)};
    }
    if (yerel != nullptr)
      t.webrtc_ice_candidate_stats_free(yerel);
    if (uzak != nullptr)
      t.webrtc_ice_candidate_stats_free(uzak);
  }
  for (GObject *o : {akim, iceTasiyici, dtls, sctp, ice})
    if (o != nullptr)
      t.object_unref(o);
  return sonuc;
}

void GstBaglanti::istatistikIste(quint32 id, quint64 n) {
  Adaptor &a = Adaptor::o();
  auto b = a.baglantilar_.find(id);
  std::optional<WebrtcSeciliCift> c;
  if (b != a.baglantilar_.end()) {
    c = iceCiftiOku(b->second.webrtc);
    if (!c) { // media sessions: from the statistics
      GstPromise *p = soz([id, n](GstPromise *p) {
        const std::optional<WebrtcSeciliCift> c = seciliCiftOku(Adaptor::o().t().promise_get_reply(p));
        uiya([id, n, c] { baglantiyaVer(id, [&](GstBaglanti &g) { g.ciftVer(n, c); }); });
      });
      a.t().signal_emit_by_name(b->second.webrtc, "get-stats", nullptr, p);
      a.t().mini_object_unref(GST_MINI_OBJECT_CAST(p));
      return;
    }
  }
  uiya([id, n, c] { baglantiyaVer(id, [&](GstBaglanti &g) { g.ciftVer(n, c); }); });
}

// "stun:host:port" as webrtcbin wants it ("stun://host:port").
QByteArray stunAdresi(const QString &url) {
  QString s = url.trimmed();
  if (s.startsWith(u"stun:"_s) && !s.startsWith(u"stun://"_s))
    s = u"stun://"_s + s.mid(5);
  return s.toUtf8();
}

// "turn:host:port[?transport=…]" with its user and credential, percent-encoded, as
// "turn://user:credential@host:port[?transport=…]".
QByteArray turnAdresi(const WebrtcAyarlari &a) {
  QString s = a.turnAdresi.trimmed();
  QString sema = u"turn"_s;
  if (s.startsWith(u"turns:"_s)) {
    sema = u"turns"_s;
    s = s.mid(6);
  } else if (s.startsWith(u"turn:"_s)) {
    s = s.mid(5);
  }
  if (s.startsWith(u"//"_s))
    s = s.mid(2);
  const QByteArray kullanici = QUrl::toPercentEncoding(a.turnKullanici);
  const QByteArray parola = QUrl::toPercentEncoding(a.turnParola);
  return sema.toUtf8() + "://" + kullanici + ":" + parola + "@" + s.toUtf8();
}

// Sets a boolean property of the libnice agent under webrtcbin's ICE agent, where that
// agent has it.
void niceAjaninaYaz(GstElement *webrtc, const char *ozellik, gboolean deger) {
  const GstIslevleri &t = Adaptor::o().t();
  GObject *ice = nullptr;
  t.object_get(webrtc, "ice-agent", &ice, nullptr);
  if (ice == nullptr)
    return;
  if (t.object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent") != nullptr) {
    GObject *ajan = nullptr;
    t.object_get(ice, "agent", &ajan, nullptr);
    if (ajan != nullptr) {
      if (t.object_class_find_property(G_OBJECT_GET_CLASS(ajan), ozellik) != nullptr)
        t.object_set(ajan, ozellik, deger, nullptr);
      t.object_unref(ajan);
    }
  }
  t.object_unref(ice);
}

void canliTutmaAc(GstElement *webrtc) { niceAjaninaYaz(webrtc, "keepalive-conncheck", TRUE); }

// libnice maps a port on the router through UPnP for every agent by default: each
// connection (one per file offer) then searches the network for a gateway, runs an HTTP
// server of its own and asks the router to open a port. Connections here reach the other
// side through host, STUN and TURN candidates; no agent opens ports on the user's router.
void upnpKapat(GstElement *webrtc) { niceAjaninaYaz(webrtc, "upnp", FALSE); }

class GstFabrika final : public WebrtcFabrikasi {
public:
  bool kullanilabilirMi() override { return Adaptor::o().baslat(); }

  std::unique_ptr<WebrtcBaglantisi> yap(const WebrtcAyarlari &ayarlar) override {
    if (!kullanilabilirMi())
      return nullptr;
    Adaptor &a = Adaptor::o();
    const quint32 id = a.yeniId();
    auto b = std::make_unique<GstBaglanti>(id, ayarlar.teslimEdilmemisSiniri);
    QByteArray stun;
    if (!ayarlar.stunAdresleri.isEmpty())
      stun = stunAdresi(ayarlar.stunAdresleri.first());
    const QByteArray turn = ayarlar.turnAdresi.isEmpty() ? QByteArray() : turnAdresi(ayarlar);
    const bool relay = ayarlar.yalnizRelay;
    const bool canli = ayarlar.canliTutmaDenetimi;
    a.calistir([id, stun, turn, relay, canli] {
      Adaptor &a = Adaptor::o();
      const GstIslevleri &t = a.t();
      GstElement *boru = t.pipeline_new(nullptr);
      GstElement *webrtc = t.element_factory_make("webrtcbin", nullptr);
      if (boru == nullptr || webrtc == nullptr) {
        qInfo().noquote() << u"Webrtc: webrtcbin oluşturulamadı."_s;
        uiya([id] { baglantiyaVer(id, [](GstBaglanti &g) { g.durumVer(WebrtcBaglantisi::Durum::basarisiz); }); });
        return;
      }
      t.bin_add(GST_BIN(boru), webrtc);
      if (!stun.isEmpty())
        t.object_set(webrtc, "stun-server", stun.constData(), nullptr);
      if (!turn.isEmpty()) {
        gboolean eklendi = FALSE;
        t.signal_emit_by_name(webrtc, "add-turn-server", turn.constData(), &eklendi);
      }
      t.object_set(webrtc, "ice-transport-policy",
                   relay ? GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY : GST_WEBRTC_ICE_TRANSPORT_POLICY_ALL, nullptr);
      upnpKapat(webrtc);
      if (canli)
        canliTutmaAc(webrtc);
      const gpointer p = veri(anahtar(id, 0));
      t.signal_connect_data(webrtc, "on-negotiation-needed", G_CALLBACK(muzakereGerekli), p, nullptr, GConnectFlags(0));
      t.signal_connect_data(webrtc, "on-ice-candidate", G_CALLBACK(yerelAday), p, nullptr, GConnectFlags(0));
      t.signal_connect_data(webrtc, "on-data-channel", G_CALLBACK(kanalGeldiCb), p, nullptr, GConnectFlags(0));
      t.signal_connect_data(webrtc, "notify::connection-state", G_CALLBACK(durumBildirimi), p, nullptr,
                            GConnectFlags(0));
      t.signal_connect_data(webrtc, "notify::ice-connection-state", G_CALLBACK(iceBildirimi), p, nullptr,
                            GConnectFlags(0));
      t.signal_connect_data(webrtc, "notify::signaling-state", G_CALLBACK(sinyalBildirimi), p, nullptr,
                            GConnectFlags(0));
      a.baglantilar_[id] = Adaptor::Kayit{boru, webrtc, {}};
      t.element_set_state(boru, GST_STATE_PLAYING);
    });
    return b;
  }
};

} // namespace

WebrtcFabrikasi &webrtcBaglantiFabrikasi() {
  static GstFabrika f;
  return f;
}

} // namespace kavilo
