/*
 * Keeps WebRTC sessions with paired devices: for a given peer at most one this device opened
 * (client) and one it answers (server), each in its own table. Signals enter at sinyalAlindi and
 * go by their "asama" to the offer, answer and candidate handlers, or on to LanAgServisi. In the
 * other direction a channel borrow from IstemciKanallari asks for presence, builds a connection,
 * opens channel 0, sends the offer and waits until that channel is open. Candidates that come too
 * early wait in per-peer lists. Coroutines hold a copy of canli_ and test it after a wait before
 * touching members. baslat must run before signals are heard or the health check runs.
 */
#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

constexpr qint64 yoklamaBeklemeMs = 5000;
// Grace after a device was last seen connected, during which it is not shown red.
constexpr qint64 kirmiziGecikmeMs = 8000;
// Offers of one peer that come closer together than this after an accepted one are dropped as
// repeats.
constexpr qint64 teklifAraligiMs = 2000;
constexpr qint64 kanalAcilisMs = 45000;
// Age below which a stored presence answer, online or offline, is used without asking the server.
constexpr qint64 cevrimiciTazeMs = 45000;
// Per waiting list of one peer; with 64 fresh candidates held, the next one is dropped and the
// older ones stay.
constexpr int adaySiniri = 64;
constexpr qint64 adayOmruMs = 60000;
constexpr qint64 adayMetinSiniri = 1024;
constexpr int sunucuKanalSiniri = 8;
// Closed connections held back at one time; the oldest is released when a 17th is added.
constexpr size_t emekliSiniri = 16;

QString onek(const QString &peer) { return u"InternetSenkron[%1]: "_s.arg(peer); }

// A whole number of a JSON value, or none.
std::optional<qint64> tamSayi(const QJsonValue &v) {
  // Text such as "3" is refused here, since only JSON numbers are doubles.
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  // The round trip through an integer finds fractions: 1.5 becomes 1 and differs, 3.0 stays 3 and
  // passes.
  if (d != double(qint64(d)))
    return std::nullopt;
  return qint64(d);
}

// Short text of a candidate for the log. A full match gives type, address and port, with the
// related local address added when present; failing that only the word after "typ", else
// "bilinmiyor".
QString adayOzeti(const QString &c) {
  if (c.isEmpty())
    return u"bilinmiyor"_s;
  static const QRegularExpression tam(uR"(candidate:\S+ \d+ \S+ \d+ (\S+) (\d+) typ (\w+))"_s);
  static const QRegularExpression yerel(uR"(raddr (\S+) rport (\d+))"_s);
  static const QRegularExpression tur(uR"(typ (\w+))"_s);
  const auto m = tam.match(c);
  if (m.hasMatch()) {
    QString s = u"%1 %2:%3"_s.arg(m.captured(3), m.captured(1), m.captured(2));
    const auto r = yerel.match(c);
    if (r.hasMatch())
      s += u" ← yerel %1:%2"_s.arg(r.captured(1), r.captured(2));
    return s;
  }
  const auto t = tur.match(c);
  return t.hasMatch() ? t.captured(1) : u"bilinmiyor"_s;
}

// Whether a session may still be used. States before "connected" count too, so a connection still
// negotiating is not torn down and built again; null counts as unusable.
bool ayakta(const WebrtcBaglantisi *pc) {
  if (pc == nullptr)
    return false;
  const auto d = pc->durum();
  return d != WebrtcBaglantisi::Durum::basarisiz && d != WebrtcBaglantisi::Durum::kopuk &&
         d != WebrtcBaglantisi::Durum::kapali;
}

// Narrower than the negation of ayakta: a merely disconnected connection (kopuk) is not finished,
// as ICE may still recover it, so the health check leaves it. `pc` must not be null.
bool bitmis(const WebrtcBaglantisi *pc) {
  const auto d = pc->durum();
  return d == WebrtcBaglantisi::Durum::basarisiz || d == WebrtcBaglantisi::Durum::kapali;
}

// A candidate of a signal, checked: its text at most 1 KiB, `sdpMLineIndex` an integer.
std::optional<WebrtcAday> adayCoz(const QJsonObject &o) {
  // The limit is in UTF-8 bytes, not characters: 1024 bytes pass, 1025 are refused.
  const QJsonValue c = o.value(u"candidate"_s);
  if (!c.isString() || c.toString().toUtf8().size() > adayMetinSiniri)
    return std::nullopt;
  WebrtcAday a;
  a.candidate = c.toString();
  a.sdpMid = o.value(u"sdpMid"_s).toString();
  const QJsonValue satir = o.value(u"sdpMLineIndex"_s);
  // An absent or null index leaves the default of WebrtcAday. A given one must be whole and from 0
  // to 1024, so "0" as text, 0.5 and -1 refuse the whole candidate.
  if (!satir.isUndefined() && !satir.isNull()) {
    const auto n = tamSayi(satir);
    if (!n || *n < 0 || *n > 1024)
      return std::nullopt;
    a.sdpMLineIndex = int(*n);
  }
  return a;
}

// The reverse of adayCoz, with the same three member names, so what one device sends the other can
// read.
QJsonObject adayNesnesi(const WebrtcAday &a) {
  return QJsonObject{{u"candidate"_s, a.candidate}, {u"sdpMid"_s, a.sdpMid}, {u"sdpMLineIndex"_s, a.sdpMLineIndex}};
}

// Forwards the signalling interface to the pairing service. It holds a reference only, so the
// service must outlive it.
class EslesmeSinyalYolu final : public SenkronSinyalYolu {
public:
  explicit EslesmeSinyalYolu(InternetEslesmeServisi &e) : e_(e) {}
  bool bagliMi() const override { return e_.bagliMi(); }
  void webrtcSinyalGonder(const QString &h, const QJsonObject &v) override { e_.webrtcSinyalGonder(h, v); }
  const Akis<WebrtcSinyal> &webrtcSinyalleri() const override { return e_.webrtcSinyalleri(); }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return e_.cevrimiciDurumlari(); }
  void adresSorgula(const QString &id) override { e_.adresSorgula(id); }
  bool sunucuUyuyorMu(const QString &id) const override { return e_.sunucuUyuyorMu(id); }
  QCoro::Task<std::optional<QJsonObject>> turnKimlikAl() override { return e_.turnKimlikAl(); }

private:
  InternetEslesmeServisi &e_;
};

} // namespace

// Set elsewhere before internetSenkronuBaslat; null means there is no internet sync, and the start
// is then skipped.
InternetSenkronServisi *internetSenkron = nullptr;

std::unique_ptr<SenkronSinyalYolu> eslesmeSinyalYolu(InternetEslesmeServisi &eslesme) {
  return std::make_unique<EslesmeSinyalYolu>(eslesme);
}

// Safe to call repeatedly: the flag is set only once a service exists, so a call made too early
// does not use up the single start.
void internetSenkronuBaslat() {
  static bool basladi = false;
  if (basladi)
    return;
  if (internetSenkron == nullptr) {
    birKezYaz(u"Baslangic: internet senkronu yok → atlandı."_s);
    return;
  }
  basladi = true;
  // GStreamer is opened and initialised on a worker (it may scan its plugins); a
  // session asked for meanwhile waits for it there.
  QThreadPool::globalInstance()->start([] { webrtcBaglantiFabrikasi().kullanilabilirMi(); });
  // Started before it is handed over as sync road and access source, so its signal listeners are
  // already in place when others begin to use it.
  internetSenkron->baslat();
  internetSenkronYoluAyarla(internetSenkron);
  internetErisimKaynagiAyarla(internetSenkron);
}

// Connects the two channel pools to this class by hooks: the client pool asks for sessions and
// channels through them, the server pool asks for the device row and whether a channel is still
// current. Nothing is subscribed or timed here; that is left to baslat.
InternetSenkronServisi::InternetSenkronServisi(Bagimliliklar b, QObject *ebeveyn) : QObject(ebeveyn), b_(std::move(b)) {
  IstemciKanallari::Kancalar k;
  // True for a session in any state, even a failed one; oturumKullanilabilir below also asks that
  // the connection is still up.
  k.oturumVar = [this](const QString &p) { return istemciOturumlari_.count(p) > 0; };
  k.oturumKullanilabilir = [this](const QString &p) {
    auto i = istemciOturumlari_.find(p);
    return i != istemciOturumlari_.end() && ayakta(i->second.pc.get());
  };
  // Presence comes first, so no connection is built and no offer sent for a device that is known
  // to be offline or does not show up as online.
  k.oturumHazirla = [this](QString p) -> QCoro::Task<bool> {
    const bool cevrimici = co_await cevrimiciMi(p);
    if (!cevrimici)
      co_return false;
    co_return co_await yeniOturumKur(p);
  };
  // `false` because the connection is already negotiated: a further data channel opens on it
  // without a new offer.
  k.kanalAc = [this](QString p, int n) -> QCoro::Task<WebrtcVeriKanali *> { return kanalEkle(p, n, false); };
  k.oturumuKapat = [this](QString p) -> QCoro::Task<void> { return istemciOturumuKapat(p); };
  k.cihazGetir = b_.cihazGetir;
  istemci_ = std::make_unique<IstemciKanallari>(k, this);
  istemci_->parcaMetni = [this](const QString &peer, const QString &id, const QString &tip, const QJsonObject &m) {
    return parcaMesaji(peer, id, tip, m);
  };
  istemci_->parcaIkilisi = [this](const QString &peer, QByteArrayView m) { parcaParcasi(peer, m); };

  SunucuKanallari::Kancalar sk;
  sk.cihazGetir = [this](QString peer) { return sunucuCihazi(std::move(peer)); };
  // A channel is current only if its recorded owner is the very connection now in the table. After
  // a peer's new offer replaced the session, channels of the old connection fail this pointer
  // comparison.
  sk.guncelOturumda = [this](const QString &peer, WebrtcVeriKanali *kanal) {
    auto i = sunucuOturumlari_.find(peer);
    auto s = sunucuKanalSahipleri_.find(kanal);
    return i != sunucuOturumlari_.end() && s != sunucuKanalSahipleri_.end() && s->second == i->second.pc.get();
  };
  sunucu_ = std::make_unique<SunucuKanallari>(sk, this);
  sunucuIsleyicileriniKur();
}

// canli_ is cleared before anything else, so a coroutine that resumes later with its own copy of
// the flag stops before it touches this object.
InternetSenkronServisi::~InternetSenkronServisi() {
  *canli_ = false;
  istemci_->hepsiniBirak();
  // Handlers off first: a closing connection reports its state at once.
  for (auto *tablo : {&istemciOturumlari_, &sunucuOturumlari_})
    for (auto &[p, o] : *tablo)
      if (o.pc) {
        disconnect(o.pc.get(), nullptr, this, nullptr);
        o.pc->kapat();
      }
  // These were already closed in emekliyeAyir; only their handlers have to go.
  for (auto &pc : emekliler_)
    disconnect(pc.get(), nullptr, this, nullptr);
}

// ------------------------------------------------------------------ life

void InternetSenkronServisi::baslat() {
  // Without a signalling interface there is nothing to listen to, so no timer is started either.
  if (b_.sinyal == nullptr)
    return;
  sinyalAboneligi_ = b_.sinyal->webrtcSinyalleri().dinle(this, [this](const WebrtcSinyal &s) { sinyalAlindi(s); });
  durumAboneligi_ = b_.sinyal->cevrimiciDurumlari().dinle(this, [this](const CevrimiciDurumu &d) { durumRaporu(d); });
  saglikZamanlayici_ = saat().zamanlayiciYap();
  saglikZamanlayici_->baslat(saglikAraligiMs_, true, [this] { saglikDenetle(); });
  ilkSurumZamanlayici_ = saat().zamanlayiciYap();
  // A single raise of the version 26 s after the start, whether or not any state changed.
  ilkSurumZamanlayici_->baslat(26000, false, [this] { baglantiSurumunuArttir(); });
  // The automatic sync of own devices; a headless wake-up has none.
  if (!basizMod)
    otomatikSenkronZamanlayicilariniKur();
}

// Presence reports and timers stop first, so no new work is started while the sessions are being
// closed. The signal subscription goes next, so no new offer can open a session behind the loops
// below.
QCoro::Task<void> InternetSenkronServisi::durdur() {
  durumAboneligi_ = Abonelik();
  saglikZamanlayici_.reset();
  ilkOtomatikZamanlayici_.reset();
  otomatikSenkronZamanlayici_.reset();
  sinyalAboneligi_ = Abonelik();
  // The keys are copied first, because closing a session erases it from the table being walked.
  std::vector<QString> peerler;
  for (auto &[p, o] : istemciOturumlari_)
    peerler.push_back(p);
  for (const QString &p : peerler)
    co_await istemciOturumuKapat(p);
  peerler.clear();
  for (auto &[p, o] : sunucuOturumlari_)
    peerler.push_back(p);
  for (const QString &p : peerler)
    sunucuOturumuKapat(p);
  istemci_->hepsiniBirak();
}

// ------------------------------------------------------------------ signals out

void InternetSenkronServisi::gonder(const QString &peer, const QJsonObject &veri) {
  // Used for pairing and layer messages. Unlike oturumSinyali it does not ask whether the
  // signalling connection is up and hands the message over in either case.
  if (b_.sinyal == nullptr) {
    internetYokYaz(u"InternetSenkron"_s, veri.value(u"asama"_s).toString());
    return;
  }
  b_.sinyal->webrtcSinyalGonder(peer, veri);
}

// Session signals only while the signalling connection is up: a queued offer or
// candidate would arrive later as a dead negotiation and push conversation messages out
// of the relay's outbox.
void InternetSenkronServisi::oturumSinyali(const QString &peer, const QJsonObject &veri) {
  if (b_.sinyal == nullptr || !b_.sinyal->bagliMi())
    return;
  b_.sinyal->webrtcSinyalGonder(peer, veri);
}

void InternetSenkronServisi::katmanBildir(const QString &cihazId, qint64 katman) {
  gonder(cihazId, {{u"asama"_s, u"katman_bildir"_s}, {u"katman"_s, katman}});
}
void InternetSenkronServisi::katmanIstegiGonder(const QString &cihazId, qint64 katman) {
  gonder(cihazId, {{u"asama"_s, u"katman_istegi"_s}, {u"katman"_s, katman}});
}
void InternetSenkronServisi::katmanYanitGonder(const QString &cihazId, qint64 katman, bool onay) {
  gonder(cihazId, {{u"asama"_s, u"katman_yanit"_s}, {u"katman"_s, katman}, {u"onay"_s, onay}});
}
void InternetSenkronServisi::tekrarEslesmeIstegiGonder(const QString &cihazId, const QString &kendiAd) {
  gonder(cihazId, {{u"asama"_s, u"tekrar_eslesme_istegi"_s}, {u"cihaz_ad"_s, kendiAd}});
}
void InternetSenkronServisi::tekrarEslesmeYanitGonder(const QString &cihazId, bool onay,
                                                      const std::optional<QString> &token) {
  QJsonObject v{{u"asama"_s, u"tekrar_eslesme_yanit"_s}, {u"onay"_s, onay}};
  // The member is left out when there is no token; the receiving side then reads none instead of
  // an empty text.
  if (token)
    v.insert(u"guven_token"_s, *token);
  gonder(cihazId, v);
}
void InternetSenkronServisi::eslesmeDurumYanitGonder(const QString &cihazId, bool eslesmeVar) {
  gonder(cihazId, {{u"asama"_s, u"eslesme_durum_yanit"_s}, {u"eslesmeVar"_s, eslesmeVar}});
}
void InternetSenkronServisi::eslesmeKoptuBildir(const QString &cihazId) {
  gonder(cihazId, {{u"asama"_s, u"eslesme_koptu"_s}});
}

// ------------------------------------------------------------------ signals in

void InternetSenkronServisi::sinyalIsleyicisiEkle(const QString &asama, SinyalIsleyici isleyici) {
  // One handler per stage name: a second registration for the same name replaces the first.
  sinyalIsleyicileri_[asama] = std::move(isleyici);
}

// Entry of all signals. It takes the signal by value, because the listener's reference may be gone
// by the time the row lookup resumes.
QCoro::Task<void> InternetSenkronServisi::sinyalAlindi(WebrtcSinyal s) {
  auto canli = canli_;
  const QString gonderen = s.gonderenCihazId;
  if (gonderen.isEmpty())
    co_return;
  // Only device rows pass (other senders reach only the other listeners: file offers).
  const std::optional<Cihaz> satir = co_await b_.cihazGetir(gonderen);
  if (!*canli || !satir)
    co_return;
  // A signal is itself proof that the sender is online. It is noted only after the row was found,
  // so unknown senders never enter the presence cache.
  durumGuncelle(gonderen, true);
  const QJsonObject &v = s.veri;
  const QString asama = v.value(u"asama"_s).toString();
  // Needed for the sync trigger and the two removal signals below. The pairing messages pass
  // without it, since a broken pairing is just what they deal with; an offer is checked in
  // teklifGeldiGercek.
  const bool saglam = !satir->guvenToken.isEmpty() && !satir->eslesmeKoptu;
  if (asama == u"senkron_teklif"_s) {
    // Not awaited: the task runs on by itself with its own copies of the sender and the data, so a
    // slow negotiation does not hold up later signals.
    teklifGeldi(gonderen, v);
  } else if (asama == u"senkron_yanit"_s) {
    yanitGeldi(gonderen, v);
  } else if (asama == u"senkron_aday"_s) {
    adayGeldi(gonderen, v);
  } else if (asama == u"senkron_tetikle"_s || asama == u"oge_sil"_s || asama == u"klasor_eslesme_kaldir"_s) {
    if (!saglam) {
      qInfo().noquote() << onek(gonderen) + u"eşleşmesi bozuk ya da anahtarsız cihazdan %1 — yok sayıldı."_s.arg(asama);
      co_return;
    }
    auto i = sinyalIsleyicileri_.find(asama);
    if (i == sinyalIsleyicileri_.end()) {
      birKezYaz(u"InternetSenkron: %1 işleyicisi yok (internet index henüz yok) → atlandı."_s.arg(asama));
      co_return;
    }
    i->second(gonderen, v);
  } else if (asama == u"eslesme_koptu"_s) {
    LanAgServisi::eslesmeKoptuBildirAlindi(gonderen);
  } else if (asama == u"katman_bildir"_s || asama == u"katman_istegi"_s || asama == u"katman_yanit"_s) {
    // A missing or non-numeric layer is read as 0, and a fraction is cut towards zero.
    const qint64 katman = qint64(v.value(u"katman"_s).toDouble(0));
    if (asama == u"katman_bildir"_s)
      LanAgServisi::katmanBildirAlindiStatik(gonderen, katman);
    else if (asama == u"katman_istegi"_s)
      LanAgServisi::katmanIstegiAlindiStatik(gonderen, katman);
    else
      LanAgServisi::katmanYanitAlindiStatik(gonderen, katman, v.value(u"onay"_s).toBool(false));
  } else if (asama == u"tekrar_eslesme_istegi"_s) {
    LanAgServisi::tekrarEslesmeIstegiAlindiStatik(gonderen, v.value(u"cihaz_ad"_s).toString(u"Cihaz"_s));
  } else if (asama == u"tekrar_eslesme_yanit"_s) {
    // A token that is absent or not text is passed on as none, not as an empty text.
    const QJsonValue t = v.value(u"guven_token"_s);
    LanAgServisi::tekrarEslesmeYanitAlindiStatik(gonderen, v.value(u"onay"_s).toBool(false),
                                                 t.isString() ? std::optional<QString>(t.toString()) : std::nullopt);
  } else if (asama == u"eslesme_durum_sorgu"_s) {
    LanAgServisi::eslesmeDurumSorgusuAlindiStatik(gonderen);
  } else if (asama == u"eslesme_durum_yanit"_s) {
    LanAgServisi::eslesmeDurumYanitAlindiStatik(gonderen, v.value(u"eslesmeVar"_s).toBool(false));
  }
}

// Puts the offers of one sender in a row: each waits for the end of the one before. With offers A,
// B and C, B waits for A and C for B, so two negotiations never replace the same session at once.
QCoro::Task<void> InternetSenkronServisi::teklifGeldi(QString gonderen, QJsonObject veri) {
  auto canli = canli_;
  std::shared_ptr<TekSeferlikBitis> onceki = teklifZinciri_[gonderen];
  auto benim = std::make_shared<TekSeferlikBitis>();
  // Stored before the first wait, so an offer arriving meanwhile queues behind this one and not
  // beside it.
  teklifZinciri_[gonderen] = benim;
  if (onceki)
    co_await onceki->bekle();
  if (!*canli)
    co_return;
  co_await teklifGeldiGercek(gonderen, veri);
  benim->tamamla();
  if (!*canli)
    co_return;
  // Only the last in the row removes the entry; if a later offer has put its own link there, that
  // one must stay.
  auto i = teklifZinciri_.find(gonderen);
  if (i != teklifZinciri_.end() && i->second == benim)
    teklifZinciri_.erase(i);
}

// Answers an offer: checks the pairing, drops repeats, replaces the old server session, applies
// the offer, adds the waiting candidates and sends the answer. The order matters, since candidates
// can be added only after the remote description and the answer is made from it.
QCoro::Task<void> InternetSenkronServisi::teklifGeldiGercek(QString gonderen, QJsonObject veri) {
  auto canli = canli_;
  const QJsonValue sdp = veri.value(u"sdp"_s);
  if (!sdp.isString() || veri.value(u"sdpType"_s).toString() != u"offer"_s)
    co_return;
  const std::optional<Cihaz> satir = co_await b_.cihazGetir(gonderen);
  if (!*canli)
    co_return;
  // The row is read afresh here, as the pairing may have changed while this offer waited its turn.
  if (!satir || satir->guvenToken.isEmpty() || satir->eslesmeKoptu) {
    const qint64 simdi = saat().simdiMs();
    auto y = reddedilenTeklifYazimi_.find(gonderen);
    // The refusal is logged at most once per 60 s for each sender, however many offers come.
    if (y == reddedilenTeklifYazimi_.end() || simdi - y->second >= 60000) {
      reddedilenTeklifYazimi_[gonderen] = simdi;
      qInfo().noquote() << onek(gonderen) +
                               u"(sunucu) eşleşmesi bozuk ya da anahtarsız cihazın teklifi — hizmet yok."_s;
    }
    co_return;
  }
  const qint64 simdi = saat().simdiMs();
  auto son = sonTeklifZamanlari_.find(gonderen);
  // An offer 1999 ms after the last accepted one is dropped; at 2000 ms it is taken.
  if (son != sonTeklifZamanlari_.end() && simdi - son->second < teklifAraligiMs) {
    qInfo().noquote()
        << onek(gonderen) +
               u"(sunucu) çok yakın zamanda bir teklif işlendi — bu muhtemel yinelenen teklif yok sayılıyor."_s;
    co_return;
  }
  // Set only for accepted offers, so dropped repeats do not prolong the window.
  sonTeklifZamanlari_[gonderen] = simdi;
  qInfo().noquote() << u"InternetSenkron: %1 galeri sorgusu için bağlanıyor."_s.arg(gonderen);
  // A new offer belongs to a new connection on the other side, so the old server session cannot be
  // continued. It goes before the new one takes its place in the table.
  sunucuOturumuKapat(gonderen);
  if (b_.fabrika == nullptr || !b_.fabrika->kullanilabilirMi())
    co_return;
  const WebrtcAyarlari ayarlar = co_await iceSunuculariAl(true);
  if (!*canli)
    co_return;
  std::unique_ptr<WebrtcBaglantisi> pc = b_.fabrika->yap(ayarlar);
  if (!pc)
    co_return;
  WebrtcBaglantisi *p = pc.get();
  Oturum &o = sunucuOturumlari_[gonderen];
  o.pc = std::move(pc);
  o.baslangicMs = simdi;
  // Candidates that overtook the offer move to this session's list. They are not added yet,
  // because the remote description is still missing.
  auto erken = erkenAdaylar_.find(gonderen);
  if (erken != erkenAdaylar_.end()) {
    auto &hedef = sunucuBekleyenAdaylari_[gonderen];
    hedef.insert(hedef.end(), erken->second.begin(), erken->second.end());
    erkenAdaylar_.erase(erken);
  }
  // Connected before the offer is applied, since local candidates and state changes may follow
  // from it at once.
  oturumIsleyicileri(gonderen, p, false);
  connect(p, &WebrtcBaglantisi::kanalGeldi, this, [this, gonderen, p](WebrtcVeriKanali *k) {
    auto i = sunucuOturumlari_.find(gonderen);
    // A late event of a connection that has since been replaced is ignored.
    if (i == sunucuOturumlari_.end() || i->second.pc.get() != p)
      return;
    // Counts the channels that have come in this session: the eighth is still served, the ninth is
    // closed.
    if (++i->second.kanalSayisi > sunucuKanalSiniri) {
      qInfo().noquote() << onek(gonderen) +
                               u"(sunucu) oturum başına %1 kanal sınırı — kanal kapatıldı."_s.arg(sunucuKanalSiniri);
      k->kapat();
      return;
    }
    qInfo().noquote() << onek(gonderen) + u"(sunucu) DataChannel açıldı."_s;
    // The owner is recorded before the channel is handed over, because guncelOturumda looks it up
    // here and would call the channel outdated without it.
    sunucuKanalSahipleri_[k] = p;
    sunucu_->kanalGeldi(gonderen, k);
  });
  // The connection may be closed and released during any of the waits below, so it is checked
  // through this pointer after each.
  QPointer<WebrtcBaglantisi> pp = p;
  // Named, not a temporary of the co_await (g++ 12 destroys those twice).
  const WebrtcTanim uzak{sdp.toString(), u"offer"_s};
  auto uygula = p->uzakTanimAyarla(uzak);
  const QString hata = co_await std::move(uygula);
  if (!*canli || !pp)
    co_return;
  if (!hata.isEmpty()) {
    qInfo().noquote() << onek(gonderen) + u"(sunucu) teklif uygulanamadı: %1"_s.arg(hata);
    co_return;
  }
  // Moved out and erased before the wait in adaylariEkle, so a candidate that fails meanwhile
  // starts a fresh list and does not change the one being drained.
  std::vector<Aday> bekleyen = std::move(sunucuBekleyenAdaylari_[gonderen]);
  sunucuBekleyenAdaylari_.erase(gonderen);
  co_await adaylariEkle(p, bekleyen);
  if (!*canli || !pp)
    co_return;
  const std::optional<WebrtcTanim> yanit = co_await p->yanitOlustur();
  if (!*canli || !pp || !yanit)
    co_return;
  oturumSinyali(gonderen, {{u"asama"_s, u"senkron_yanit"_s}, {u"sdp"_s, yanit->sdp}, {u"sdpType"_s, yanit->tip}});
}

// Applies the peer's answer to the client session, then adds the candidates that waited for it. An
// answer without a session, for example after it was closed, is ignored.
QCoro::Task<void> InternetSenkronServisi::yanitGeldi(QString gonderen, QJsonObject veri) {
  auto canli = canli_;
  auto i = istemciOturumlari_.find(gonderen);
  if (i == istemciOturumlari_.end())
    co_return;
  QPointer<WebrtcBaglantisi> p = i->second.pc.get();
  // In the stable state the answer has already been applied, and setting it again would be an
  // error. The waiting candidates are still drained below.
  if (p->kararliMi()) {
    qInfo().noquote() << onek(gonderen) + u"yinelenen yanıt (stable) — SDP atlandı."_s;
  } else {
    const QJsonValue sdp = veri.value(u"sdp"_s);
    // Stays in place when the text is missing or the type is not "answer", so both cases are
    // logged like a failed description.
    QString hata = u"sdp metin değil"_s;
    if (sdp.isString() && veri.value(u"sdpType"_s).toString() == u"answer"_s) {
      const WebrtcTanim uzak{sdp.toString(), u"answer"_s};
      auto uygula = p->uzakTanimAyarla(uzak);
      hata = co_await std::move(uygula);
    }
    if (!*canli || !p)
      co_return;
    if (!hata.isEmpty())
      qInfo().noquote() << onek(gonderen) + u"setRemoteDescription yarış: %1"_s.arg(hata);
  }
  std::vector<Aday> bekleyen = std::move(istemciBekleyenAdaylari_[gonderen]);
  istemciBekleyenAdaylari_.erase(gonderen);
  co_await adaylariEkle(p, bekleyen);
}

// Adds candidates in the order they came. Entries are checked again by adayCoz, since the lists
// hold the raw objects of the signals.
QCoro::Task<void> InternetSenkronServisi::adaylariEkle(WebrtcBaglantisi *pc, std::vector<Aday> adaylar) {
  QPointer<WebrtcBaglantisi> p = pc;
  const qint64 simdi = saat().simdiMs();
  for (const Aday &a : adaylar) {
    if (!p)
      co_return;
    // Age counts from the candidate's arrival here: one of exactly 60000 ms is still used, an
    // older one is skipped without ending the loop.
    if (simdi - a.zamanMs > adayOmruMs)
      continue;
    const std::optional<WebrtcAday> w = adayCoz(a.nesne);
    if (!w)
      continue;
    const bool eklendi = co_await p->adayEkle(*w);
    if (!eklendi)
      co_return; // a failed drain drops the rest
  }
}

// Gives a candidate to whichever sessions exist with the sender. What cannot be added yet is kept
// in the list of that session, to be drained once its remote description is set.
QCoro::Task<void> InternetSenkronServisi::adayGeldi(QString gonderen, QJsonObject veri) {
  const QJsonValue c = veri.value(u"candidate"_s);
  if (!c.isObject())
    co_return;
  const QJsonObject nesne = c.toObject();
  const std::optional<WebrtcAday> a = adayCoz(nesne);
  if (!a)
    co_return;
  qInfo().noquote() << onek(gonderen) + u"KARŞIDAN gelen aday: %1"_s.arg(adayOzeti(a->candidate));
  const qint64 simdi = saat().simdiMs();
  // Expired entries are removed before the size is tested, so stale candidates do not take the
  // place of fresh ones.
  auto ekle = [simdi](std::vector<Aday> &l, const QJsonObject &n) {
    l.erase(std::remove_if(l.begin(), l.end(), [simdi](const Aday &x) { return simdi - x.zamanMs > adayOmruMs; }),
            l.end());
    if (int(l.size()) < adaySiniri)
      l.push_back(Aday{n, simdi});
  };
  auto ist = istemciOturumlari_.find(gonderen);
  auto sun = sunucuOturumlari_.find(gonderen);
  // Signals may overtake each other or the setup of a session: without one the candidate waits
  // under the sender's id until the next session takes it over.
  if (ist == istemciOturumlari_.end() && sun == sunucuOturumlari_.end()) {
    ekle(erkenAdaylar_[gonderen], nesne);
    co_return;
  }
  auto canli = canli_;
  // The pointers are taken now because the table iterators may be invalid after the first wait.
  QPointer<WebrtcBaglantisi> ip = ist != istemciOturumlari_.end() ? ist->second.pc.get() : nullptr;
  QPointer<WebrtcBaglantisi> sp = sun != sunucuOturumlari_.end() ? sun->second.pc.get() : nullptr;
  // The signal does not say which session it is meant for, so with both present the candidate is
  // tried on each.
  if (ip) {
    // Before the answer is applied the candidate waits with the client session.
    bool tamam = false;
    if (ip->kararliMi())
      tamam = co_await ip->adayEkle(*a);
    if (!*canli)
      co_return;
    if (!tamam)
      ekle(istemciBekleyenAdaylari_[gonderen], nesne);
  }
  if (sp) {
    // This add fails as long as the offer is not yet applied; the candidate then joins the list
    // that teklifGeldiGercek drains.
    const bool tamam = co_await sp->adayEkle(*a);
    if (!*canli)
      co_return;
    if (!tamam)
      ekle(sunucuBekleyenAdaylari_[gonderen], nesne);
  }
}

// ------------------------------------------------------------------ presence

void InternetSenkronServisi::durumRaporu(const CevrimiciDurumu &d) {
  durumGuncelle(d.cihazId, d.cevrimici);
  // An online device is never counted as asleep, whatever the report says.
  const bool uyuyor = d.cevrimici ? false : d.uyuyor;
  auto i = uyuyorDurumlari_.find(d.cihazId);
  // The version rises only for a first report or a change, so repeated equal reports cause no
  // refresh.
  if (i == uyuyorDurumlari_.end() || i->second != uyuyor) {
    uyuyorDurumlari_[d.cihazId] = uyuyor;
    baglantiSurumunuArttir();
  }
}

void InternetSenkronServisi::durumGuncelle(const QString &peer, bool cevrimici) {
  const auto onceki = cevrimiciOnbellegi_.find(peer);
  // Read before the entry is overwritten below, otherwise the change from offline to online could
  // not be seen.
  const bool oncedenCevrimici = onceki != cevrimiciOnbellegi_.end() && onceki->second.first;
  cevrimiciOnbellegi_[peer] = {cevrimici, saat().simdiMs()};
  // An own device coming online syncs (at most once per 60 s).
  if (cevrimici && !oncedenCevrimici)
    arkaPlandaBaslat(cevrimiciOldu(peer), u"InternetSenkron"_s);
}

// Asks the cheapest source first: a connected client session, then a stored answer younger than 45
// s, then the server. No answer from the server counts as offline.
QCoro::Task<bool> InternetSenkronServisi::cevrimiciMi(QString peer) {
  auto i = istemciOturumlari_.find(peer);
  if (i != istemciOturumlari_.end() && i->second.pc->durum() == WebrtcBaglantisi::Durum::bagli)
    co_return true;
  auto c = cevrimiciOnbellegi_.find(peer);
  if (c != cevrimiciOnbellegi_.end() && saat().simdiMs() - c->second.second < cevrimiciTazeMs)
    co_return c->second.first;
  QCoro::Task<std::optional<bool>> soru = sunucudanCevrimiciSor(std::move(peer));
  const std::optional<bool> r = co_await std::move(soru);
  co_return r.value_or(false);
}

// None means unknown (no signalling connection, or no report within 3 s), as opposed to a reported
// false. A report is also stored in the presence cache.
QCoro::Task<std::optional<bool>> InternetSenkronServisi::sunucudanCevrimiciSor(QString peer) {
  if (b_.sinyal == nullptr || !b_.sinyal->bagliMi())
    co_return std::nullopt;
  auto yanit = std::make_shared<TekSeferlikYanit<bool>>();
  // Subscribed before the query is sent, so a quick answer cannot be missed. The answer object is
  // shared with the listener, which picks out the reports about this peer.
  Abonelik ab = b_.sinyal->cevrimiciDurumlari().dinle(this, [yanit, peer](const CevrimiciDurumu &d) {
    if (d.cihazId == peer)
      yanit->tamamla(d.cevrimici);
  });
  b_.sinyal->adresSorgula(peer);
  auto canli = canli_;
  const std::optional<bool> r = co_await yanit->bekle(3000);
  if (!*canli)
    co_return std::nullopt;
  if (r)
    durumGuncelle(peer, *r);
  co_return r;
}

// Also notes the time when the device is found connected, so the red delay is counted from the
// last such look. The server session is looked at only when there is no client session.
bool InternetSenkronServisi::cihazWebrtcBagliMi(const QString &cihazId) {
  const WebrtcBaglantisi *pc = nullptr;
  if (auto i = istemciOturumlari_.find(cihazId); i != istemciOturumlari_.end())
    pc = i->second.pc.get();
  else if (auto s = sunucuOturumlari_.find(cihazId); s != sunucuOturumlari_.end())
    pc = s->second.pc.get();
  if (pc == nullptr || pc->durum() != WebrtcBaglantisi::Durum::bagli)
    return false;
  sonBagliGorulme_[cihazId] = saat().simdiMs();
  return true;
}

// False while connected and for 8 s after. Last seen connected at 10000 ms, it gives false at
// 17999 and true at 18000; a device never seen connected gives true at once.
bool InternetSenkronServisi::cihazKirmiziGosterilsinMi(const QString &cihazId) const {
  // The cast is needed because the check writes the time last seen.
  if (const_cast<InternetSenkronServisi *>(this)->cihazWebrtcBagliMi(cihazId))
    return false;
  auto i = sonBagliGorulme_.find(cihazId);
  return !(i != sonBagliGorulme_.end() && saat().simdiMs() - i->second < kirmiziGecikmeMs);
}

bool InternetSenkronServisi::cihazSunucudaUyuyorMu(const QString &cihazId) const {
  return b_.sinyal != nullptr && b_.sinyal->sunucuUyuyorMu(cihazId);
}

void InternetSenkronServisi::baglantiSurumunuArttir() { surum_.ayarla(surum_.deger() + 1); }

// Raises the version when the 8 s grace is over. Nothing else changes at that moment, so without
// it an observer would not ask again. A second call for the same peer replaces the timer and
// starts the delay anew.
void InternetSenkronServisi::kirmiziGecikmesiPlanla(const QString &peer) {
  auto z = saat().zamanlayiciYap();
  z->baslat(kirmiziGecikmeMs, false, [this, peer] {
    baglantiSurumunuArttir();
    // The timer removes itself in a later turn (it is running now).
    QMetaObject::invokeMethod(
        this, [this, peer] { kirmiziZamanlayicilari_.erase(peer); }, Qt::QueuedConnection);
  });
  kirmiziZamanlayicilari_[peer] = std::move(z);
}

// ------------------------------------------------------------------ reachability

QCoro::Task<bool> InternetSenkronServisi::erisilebilirMi(QString cihazId) {
  // Tests by doing: it borrows a channel, which may build a whole session first, so the answer can
  // take as long as a connection setup.
  auto canli = canli_;
  const KanalOduncu odunc{false, true, {}};
  WebrtcVeriKanali *k = co_await istemci_->oduncAl(cihazId, odunc);
  if (!*canli || k == nullptr)
    co_return false;
  // Returned at once, as only the fact that a channel could be had is of interest.
  istemci_->geriVer(cihazId, k);
  co_return true;
}

QCoro::Task<void> InternetSenkronServisi::agDegistiIceYenile() {
  // Done first, so setups still waiting for a channel on the old network end now and not after
  // their 45 s limit.
  kanalAcilisBekleyenleriniBitir();
  if (istemciOturumlari_.empty())
    co_return;
  // No ICE restart: every client session takes the failure branch and is built again
  // by the next borrow.
  qInfo().noquote() << u"InternetSenkron: ağ değişti — %1 istemci oturumu kapatılıyor (ICE yeniden başlatma yok)."_s
                           .arg(istemciOturumlari_.size());
  // Copied because each close erases from the table.
  std::vector<QString> peerler;
  for (auto &[p, o] : istemciOturumlari_)
    peerler.push_back(p);
  for (const QString &p : peerler)
    co_await istemciOturumuKapat(p);
  baglantiSurumunuArttir();
}

void InternetSenkronServisi::kanalAcilisBekleyenleriniBitir() {
  // The table is emptied before the waits are ended: finishing one may resume kanalEkle, which
  // looks up and erases its entry in the same table.
  auto bekleyenler = std::move(kanalAcilisBekleyenleri_);
  kanalAcilisBekleyenleri_.clear();
  for (auto &[p, y] : bekleyenler)
    y->tamamla(false);
}

// ------------------------------------------------------------------ client sessions

QCoro::Task<bool> InternetSenkronServisi::yeniOturumKur(QString peer) {
  // Queues setups for one peer in the manner of teklifGeldi. Of two callers at the same time, the
  // second waits and then finds the session of the first, so no second connection is built.
  auto canli = canli_;
  std::shared_ptr<TekSeferlikBitis> onceki = pcZinciri_[peer];
  auto benim = std::make_shared<TekSeferlikBitis>();
  pcZinciri_[peer] = benim;
  if (onceki)
    co_await onceki->bekle();
  if (!*canli)
    co_return false;
  bool sonuc = false;
  // Looked up only after the wait, because the setup before this one may have left a usable
  // session.
  auto i = istemciOturumlari_.find(peer);
  if (i != istemciOturumlari_.end() && ayakta(i->second.pc.get()))
    sonuc = true;
  else
    sonuc = co_await yeniOturumKurGercek(peer);
  // Completed before the liveness test, so that callers queued behind are released on shutdown
  // too.
  benim->tamamla();
  if (!*canli)
    co_return false;
  auto z = pcZinciri_.find(peer);
  if (z != pcZinciri_.end() && z->second == benim)
    pcZinciri_.erase(z);
  co_return sonuc;
}

// Builds a client session from nothing: remains of the old one away, connection, channel 0 with
// the offer, then the wait for it to open. On failure the half-built session is closed, so none is
// left for the next borrow to find.
QCoro::Task<bool> InternetSenkronServisi::yeniOturumKurGercek(QString peer) {
  auto canli = canli_;
  co_await istemciOturumuKapat(peer);
  if (!*canli)
    co_return false;
  // Tested before TURN credentials are fetched and a connection is made, since without signalling
  // the offer could not go out.
  if (b_.sinyal == nullptr || !b_.sinyal->bagliMi()) {
    qInfo().noquote() << onek(peer) + u"(istemci) sinyal soketi kapalı, teklif gönderilemeyecek."_s;
    co_return false;
  }
  if (b_.fabrika == nullptr || !b_.fabrika->kullanilabilirMi())
    co_return false;
  const qint64 bas = saat().simdiMs();
  const WebrtcAyarlari ayarlar = co_await iceSunuculariAl(false);
  if (!*canli)
    co_return false;
  std::unique_ptr<WebrtcBaglantisi> pc = b_.fabrika->yap(ayarlar);
  if (!pc)
    co_return false;
  WebrtcBaglantisi *p = pc.get();
  Oturum &o = istemciOturumlari_[peer];
  o.pc = std::move(pc);
  o.baslangicMs = bas;
  // Early candidates wait with the client session until yanitGeldi has applied the answer.
  auto erken = erkenAdaylar_.find(peer);
  if (erken != erkenAdaylar_.end()) {
    auto &hedef = istemciBekleyenAdaylari_[peer];
    hedef.insert(hedef.end(), erken->second.begin(), erken->second.end());
    erkenAdaylar_.erase(erken);
  }
  oturumIsleyicileri(peer, p, true);
  WebrtcVeriKanali *k0 = co_await kanalEkle(peer, 0, true);
  if (!*canli)
    co_return false;
  // The wait may have taken up to 45 s, in which the session can have been closed or replaced; the
  // channel is pooled only if its own connection is still the current one.
  auto i = istemciOturumlari_.find(peer);
  if (k0 != nullptr && i != istemciOturumlari_.end() && i->second.pc.get() == p) {
    istemci_->kanalEklendi(peer, k0);
    co_return true;
  }
  co_await istemciOturumuKapat(peer);
  co_return false;
}

// Opens one channel and waits until it is open. For the first one (`ilk`) it also makes and sends
// the offer, after the channel exists, so that the offer includes a data section. Gives null on
// every failure.
QCoro::Task<WebrtcVeriKanali *> InternetSenkronServisi::kanalEkle(QString peer, int numara, bool ilk) {
  auto canli = canli_;
  auto i = istemciOturumlari_.find(peer);
  if (i == istemciOturumlari_.end())
    co_return nullptr;
  QPointer<WebrtcBaglantisi> p = i->second.pc.get();
  auto acildi = std::make_shared<TekSeferlikYanit<bool>>();
  // Registered so that a network change can end this wait early through
  // kanalAcilisBekleyenleriniBitir.
  kanalAcilisBekleyenleri_[peer] = acildi;
  QPointer<WebrtcVeriKanali> k = p->kanalAc(u"senkron%1"_s.arg(numara));
  if (!k) {
    kanalAcilisBekleyenleri_.erase(peer);
    co_return nullptr;
  }
  // The result is held by shared pointer, so a state change after the wait has ended still finds
  // it. The names below are indexed by the enum value and must keep its order.
  connect(k.data(), &WebrtcVeriKanali::durumDegisti, this, [peer, numara, acildi](WebrtcVeriKanali::Durum d) {
    static const char *const adlar[] = {"connecting", "open", "closing", "closed"};
    qInfo().noquote() << onek(peer) +
                             u"istemci kanal[%1] durumu: %2"_s.arg(numara).arg(QString::fromLatin1(adlar[int(d)]));
    if (d == WebrtcVeriKanali::Durum::acik)
      acildi->tamamla(true);
    else if (d == WebrtcVeriKanali::Durum::kapali || d == WebrtcVeriKanali::Durum::kapaniyor)
      acildi->tamamla(false);
  });
  if (ilk) {
    const std::optional<WebrtcTanim> teklif = co_await p->teklifOlustur();
    if (!*canli)
      co_return nullptr;
    if (!teklif || !p) {
      // Ended at once, so the wait below returns without using its 45 s.
      acildi->tamamla(false);
    } else if (b_.sinyal == nullptr || !b_.sinyal->bagliMi()) {
      qInfo().noquote() << onek(peer) + u"(istemci) sinyal soketi kapalı, teklif gönderilemeyecek."_s;
      acildi->tamamla(false);
    } else {
      oturumSinyali(peer, {{u"asama"_s, u"senkron_teklif"_s}, {u"sdp"_s, teklif->sdp}, {u"sdpType"_s, teklif->tip}});
    }
  }
  const std::optional<bool> sonuc = co_await acildi->bekle(kanalAcilisMs);
  if (!*canli)
    co_return nullptr;
  // Removed only if it is still this call's entry; another opening for the same peer may have put
  // its own there.
  auto b = kanalAcilisBekleyenleri_.find(peer);
  if (b != kanalAcilisBekleyenleri_.end() && b->second == acildi)
    kanalAcilisBekleyenleri_.erase(b);
  // The state is asked again, because the channel can have closed between its opening and this
  // resumption.
  if (sonuc.value_or(false) && k && k->durum() == WebrtcVeriKanali::Durum::acik)
    co_return k.data();
  if (k)
    k->kapat(); // a channel that did not open is closed, never pooled
  co_return nullptr;
}

void InternetSenkronServisi::emekliyeAyir(std::unique_ptr<WebrtcBaglantisi> pc) {
  // Closed connections are kept a while (their channels may still be held by an
  // operation that is finishing), then released.
  if (!pc)
    return;
  // Callers have already taken the connection out of its table, so a state report caused by this
  // close finds no session to close a second time.
  pc->kapat();
  emekliler_.push_back(std::move(pc));
  while (emekliler_.size() > emekliSiniri)
    emekliler_.pop_front();
}

// Contains no wait, so it runs to its end within the call even where the task is not awaited, as
// in the state handlers. It may be called without a session: the pool and the waiting candidates
// are cleared all the same.
QCoro::Task<void> InternetSenkronServisi::istemciOturumuKapat(QString peer) {
  auto i = istemciOturumlari_.find(peer);
  std::unique_ptr<WebrtcBaglantisi> pc;
  if (i != istemciOturumlari_.end()) {
    // Taken out of the table before it is closed, since closing can report a state at once and the
    // handler would otherwise come back here.
    pc = std::move(i->second.pc);
    istemciOturumlari_.erase(i);
    // It was seen connected up to now: the grace of the rail counts from here.
    if (pc && pc->durum() == WebrtcBaglantisi::Durum::bagli)
      sonBagliGorulme_[peer] = saat().simdiMs();
  }
  istemci_->oturumKapandi(peer);
  istemciBekleyenAdaylari_.erase(peer);
  if (pc)
    emekliyeAyir(std::move(pc));
  co_return;
}

void InternetSenkronServisi::sunucuOturumuKapat(const QString &peer) {
  auto i = sunucuOturumlari_.find(peer);
  if (i == sunucuOturumlari_.end())
    return;
  std::unique_ptr<WebrtcBaglantisi> pc = std::move(i->second.pc);
  sunucuOturumlari_.erase(i);
  WebrtcBaglantisi *p = pc.get();
  // Must come before the owner entries are erased below, because the test finds the channels of
  // this connection by those entries.
  sunucu_->kanallariUnut([this, p](WebrtcVeriKanali *k) {
    auto s = sunucuKanalSahipleri_.find(k);
    return s != sunucuKanalSahipleri_.end() && s->second == p;
  });
  for (auto s = sunucuKanalSahipleri_.begin(); s != sunucuKanalSahipleri_.end();)
    s = s->second == p ? sunucuKanalSahipleri_.erase(s) : std::next(s);
  emekliyeAyir(std::move(pc));
}

// Collects the STUN and TURN settings for a new connection. With the signalling down or no
// credentials given, the result has STUN only.
QCoro::Task<WebrtcAyarlari> InternetSenkronServisi::iceSunuculariAl(bool sunucu) {
  WebrtcAyarlari a;
  a.stunAdresleri = b_.stunAdresleri;
  // The variable replaces the built-in list and does not add to it; "a,,b" gives the two entries a
  // and b.
  const QString ortam = qEnvironmentVariable("KAVILO_STUN");
  if (!ortam.isEmpty())
    a.stunAdresleri = ortam.split(u',', Qt::SkipEmptyParts);
  // Only the exact value "1" turns this on; unset or anything else leaves it off.
  a.yalnizRelay = qEnvironmentVariable("KAVILO_ICE_YALNIZ_RELAY") == u"1"_s;
  a.canliTutmaDenetimi = sunucu;
  if (b_.sinyal != nullptr && b_.sinyal->bagliMi()) {
    auto canli = canli_;
    const std::optional<QJsonObject> turn = co_await b_.sinyal->turnKimlikAl();
    if (!*canli)
      co_return a;
    if (turn && turn->value(u"url"_s).isString()) {
      a.turnAdresi = turn->value(u"url"_s).toString();
      a.turnKullanici = turn->value(u"username"_s).toString();
      a.turnParola = turn->value(u"credential"_s).toString();
      // STUN at the TURN host as well.
      static const QRegularExpression konak(uR"(^turns?:([^?]+))"_s);
      // Takes what stands between the scheme and a "?": "turn:host:3478?transport=udp" adds
      // "stun:host:3478".
      const auto m = konak.match(a.turnAdresi);
      if (m.hasMatch())
        a.stunAdresleri.append(u"stun:"_s + m.captured(1));
    }
  }
  co_return a;
}

// Connects logging, candidate sending and clean-up for one connection of either role. The handlers
// carry the peer and the raw pointer and compare it with the table, so a late event of a retired
// connection cannot close the session that followed it.
void InternetSenkronServisi::oturumIsleyicileri(const QString &peer, WebrtcBaglantisi *pc, bool istemci) {
  const QString rol = istemci ? u"(istemci)"_s : u"(sunucu)"_s;
  connect(pc, &WebrtcBaglantisi::yerelAdayBulundu, this, [this, peer, rol](const WebrtcAday &a) {
    qInfo().noquote() << onek(peer) + rol + u" aday: "_s + adayOzeti(a.candidate);
    oturumSinyali(peer, {{u"asama"_s, u"senkron_aday"_s}, {u"candidate"_s, adayNesnesi(a)}});
  });
  connect(pc, &WebrtcBaglantisi::durumDegisti, this, [this, peer, pc, istemci](WebrtcBaglantisi::Durum d) {
    // Raised for every state change, before the clean-up, so observers also see the steps between
    // connecting and closed.
    baglantiSurumunuArttir();
    if (d != WebrtcBaglantisi::Durum::bagli)
      kirmiziGecikmesiPlanla(peer);
    else
      sonBagliGorulme_[peer] = saat().simdiMs();
    // A disconnected state only starts the red delay; the session is closed when it has failed or
    // is closed.
    if (d != WebrtcBaglantisi::Durum::basarisiz && d != WebrtcBaglantisi::Durum::kapali)
      return;
    auto &tablo = istemci ? istemciOturumlari_ : sunucuOturumlari_;
    auto i = tablo.find(peer);
    if (i == tablo.end() || i->second.pc.get() != pc)
      return;
    if (istemci)
      istemciOturumuKapat(peer);
    else
      sunucuOturumuKapat(peer);
  });
  connect(pc, &WebrtcBaglantisi::iceDurumuDegisti, this, [this, peer, pc, istemci, rol](WebrtcBaglantisi::IceDurumu d) {
    qInfo().noquote() << onek(peer) + rol + u" ICE durumu: "_s + WebrtcBaglantisi::iceDurumuAdi(d);
    auto &tablo = istemci ? istemciOturumlari_ : sunucuOturumlari_;
    auto i = tablo.find(peer);
    if (i == tablo.end() || i->second.pc.get() != pc)
      return;
    // ICE can report both connected and completed; the exchange lets the statistics be written for
    // the first of them only. It is evaluated only in these two states, so other states do not use
    // it up.
    if ((d == WebrtcBaglantisi::IceDurumu::bagli || d == WebrtcBaglantisi::IceDurumu::tamamlandi) &&
        !std::exchange(i->second.istatistikYazildi, true))
      istatistikleriYaz(peer, pc, istemci, i->second.baslangicMs);
    // For client sessions the ICE state alone is enough to close, as the next borrow builds a new
    // one. A server session waits for the connection state handler above.
    if (istemci && (d == WebrtcBaglantisi::IceDurumu::basarisiz || d == WebrtcBaglantisi::IceDurumu::kapali)) {
      qInfo().noquote() << onek(peer) + u"ICE %1 — ölü oturum kapatılıyor, sonraki istek yeniden kuracak."_s.arg(
                                            WebrtcBaglantisi::iceDurumuAdi(d));
      istemciOturumuKapat(peer);
    }
  });
}

// Logs which kinds of candidate were selected and how long the connection took. It changes no
// session state.
QCoro::Task<void> InternetSenkronServisi::istatistikleriYaz(QString peer, WebrtcBaglantisi *pc, bool istemci,
                                                            qint64 baslangic) {
  const QString on = onek(peer) + (istemci ? u"(istemci)"_s : u"(sunucu)"_s);
  QPointer<WebrtcBaglantisi> p = pc;
  auto canli = canli_;
  const std::optional<WebrtcSeciliCift> c = co_await p->seciliCift();
  if (!*canli)
    co_return;
  if (!c) {
    qInfo().noquote() << on + u": ICE istatistik — seçilen candidate çifti bulunamadı."_s;
    co_return;
  }
  // The time runs from before the TURN credentials were asked for, so fetching them is included.
  QString satir = on + u": ICE bağlandı — seçilen çift: yerel=%1, uzak=%2, süre=%3ms"_s.arg(c->yerelTur, c->uzakTur)
                           .arg(saat().simdiMs() - baslangic);
  if (c->yerelTur == u"relay"_s || c->uzakTur == u"relay"_s)
    satir += u" (TURN relay kullanıldı)"_s;
  qInfo().noquote() << satir;
}

// ------------------------------------------------------------------ health

void InternetSenkronServisi::saglikAraligiAyarla(qint64 ms) {
  // Raised to at least 1 ms. Before baslat the value is only stored; a running timer is started
  // again with it. It is also the idle time after which saglikDenetle probes a session.
  saglikAraligiMs_ = std::max<qint64>(ms, 1);
  if (saglikZamanlayici_ && saglikZamanlayici_->aktifMi())
    saglikZamanlayici_->baslat(saglikAraligiMs_, true, [this] { saglikDenetle(); });
}

// Works in two passes: it first sorts the peers into lists, then closes and probes. The tables
// must not be walked during the waits, as closing a session or a new signal changes them.
QCoro::Task<void> InternetSenkronServisi::saglikDenetle() {
  auto canli = canli_;
  bool kapandi = false;
  std::vector<QString> istemciler, sunucular, yoklanacak;
  const qint64 simdi = saat().simdiMs();
  for (auto &[p, o] : istemciOturumlari_) {
    if (bitmis(o.pc.get())) {
      istemciler.push_back(p);
      continue;
    }
    // Only connected sessions without a message for a whole interval are probed; recent traffic
    // already shows that the peer lives.
    const std::optional<qint64> son = istemci_->sonMesajZamani(p);
    if (o.pc->durum() == WebrtcBaglantisi::Durum::bagli && (!son || simdi - *son >= saglikAraligiMs_))
      yoklanacak.push_back(p);
  }
  for (auto &[p, o] : sunucuOturumlari_)
    if (bitmis(o.pc.get()))
      sunucular.push_back(p);
  for (const QString &p : istemciler) {
    co_await istemciOturumuKapat(p);
    if (!*canli)
      co_return;
    kapandi = true;
  }
  for (const QString &p : sunucular) {
    sunucuOturumuKapat(p);
    kapandi = true;
  }
  // The probe: an idle client session that answers no senkron_auth in 5 s is dead (a
  // killed peer stays "connected" for over a minute otherwise).
  for (const QString &p : yoklanacak) {
    // Without an idle authenticated channel there is nothing to send the probe on, so the session
    // is left alone this round.
    WebrtcVeriKanali *k = istemci_->bosYetkiliKanal(p);
    if (k == nullptr)
      continue;
    const std::optional<Cihaz> satir = co_await b_.cihazGetir(p);
    if (!*canli)
      co_return;
    // During the row lookup the channel may have been borrowed or closed. If it is no longer the
    // idle one, the probe is skipped, so it cannot mix with another operation's messages.
    if (!satir || istemci_->bosYetkiliKanal(p) != k)
      continue;
    SiraliJson istek = SiraliJson::nesne();
    istek.ekle(u"tip"_s, SiraliJson::metin(u"senkron_auth"_s));
    istek.ekle(u"guvenToken"_s, SiraliJson::metin(satir->guvenToken));
    const QString tip = u"senkron_auth"_s;
    auto gorev = istemci_->istekGonderVeYanitBekle(p, k, istek, tip, yoklamaBeklemeMs);
    const std::optional<QJsonObject> y = co_await std::move(gorev);
    if (!*canli)
      co_return;
    // Silence closes the session, unless it was already closed during the wait. Any answer other
    // than a refusal shows that the peer is alive and leaves it open.
    if (!y && istemciOturumlari_.count(p) > 0) {
      qInfo().noquote() << onek(p) + u"(istemci) yoklama yanıtsız — oturum kapatılıyor."_s;
      co_await istemciOturumuKapat(p);
      if (!*canli)
        co_return;
      // The red delay starts with this close, so the display is refreshed when the grace is over.
      kirmiziGecikmesiPlanla(p);
      kapandi = true;
    } else if (y && y->value(u"tip"_s).toString() == u"senkron_red"_s) {
      istemci_->authReddedildi(p); // as any refused authentication
      co_await istemciOturumuKapat(p);
      kapandi = true;
    }
  }
  // One raise for the whole round, however many sessions were closed.
  if (kapandi)
    baglantiSurumunuArttir();
}

} // namespace kavilo
