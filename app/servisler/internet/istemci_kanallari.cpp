/*
 * Keeps a pool of WebRTC data channels per peer, lends them out, and matches requests with their
 * answers. A borrower gets a free open channel, a newly opened one or a place in the peer's line,
 * and returns it through geriVer. A request is entered in bekleyenIstekler_ under a fresh istekId
 * before it is sent; yonlendir completes it when a message with that id arrives. Authorisation
 * belongs to a channel, not to the peer, and goes when the channel is forgotten. Coroutines hold a
 * copy of canli_ to learn after a wait whether the router still exists.
 */
#include "servisler/internet/istemci_kanallari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/lan/json_satir_bicim.h"
#include "servisler/lan/lan_senkron_mesajlari.h"

#include <QDateTime>
#include <QJsonDocument>

#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QString onek(const QString &peer) { return u"InternetSenkron[%1]: "_s.arg(peer); }

QString kanalDurumAdi(WebrtcVeriKanali::Durum d) {
  switch (d) {
  case WebrtcVeriKanali::Durum::baglaniyor:
    return u"connecting"_s;
  case WebrtcVeriKanali::Durum::acik:
    return u"open"_s;
  case WebrtcVeriKanali::Durum::kapaniyor:
    return u"closing"_s;
  case WebrtcVeriKanali::Durum::kapali:
    return u"closed"_s;
  }
  return u"?"_s;
}

bool acikMi(const WebrtcVeriKanali *k) { return k != nullptr && k->durum() == WebrtcVeriKanali::Durum::acik; }

// The `istekId` of an answer whose text ends with `,"istekId":"<id>"}` (the member these
// peers write last), the id printable ASCII without a quote or a backslash; none
// otherwise.
std::optional<QString> sondakiIstekId(const QByteArray &m) {
  // The comma is part of the key, so at least one byte must stand before it. In
  // `{"a":1,"istekId":"i5_0"}` (24 bytes) son is 22, the scan back stops at bas 18, and the 12
  // bytes from 6 match the key: the id is `i5_0`.
  static constexpr QByteArrayView kAnahtar = R"(,"istekId":")";
  if (!m.endsWith("\"}") || m.size() < kAnahtar.size() + 3)
    return std::nullopt;
  const qsizetype son = m.size() - 2; // the closing quote
  qsizetype bas = son;
  // At most 128 bytes are walked back. With a longer id the scan stops inside it, the key
  // comparison fails, and the caller has the whole text read on a worker instead.
  while (bas > 0 && son - bas < 128) {
    const auto c = uchar(m[bas - 1]);
    if (c == '"')
      break;
    // An escape or a non-ASCII byte would need real JSON decoding, so such an id is left to the
    // parser. This also makes fromLatin1 exact for what is returned.
    if (c < 0x20 || c >= 0x7f || c == '\\')
      return std::nullopt;
    --bas;
  }
  if (bas <= kAnahtar.size() || QByteArrayView(m).sliced(bas - kAnahtar.size(), kAnahtar.size()) != kAnahtar)
    return std::nullopt;
  return QString::fromLatin1(m.constData() + bas, son - bas);
}

} // namespace

KanalTutamaci::KanalTutamaci(WebrtcVeriKanali *kanal) : kanal_(kanal) {}

// A channel that is gone or closed is reported by an exception at the caller's co_await, so it
// can't be mistaken for an empty buffer. A successful reading is also kept in son_.
QCoro::Task<qint64> KanalTutamaci::tamponMiktari() {
  if (!kanal_ || kanal_->durum() == WebrtcVeriKanali::Durum::kapali)
    throw std::runtime_error("kanal kapalı");
  son_ = kanal_->tamponMiktari();
  co_return son_;
}

// Returns at the first of three events: the buffer fell below its threshold, the channel changed
// state, or enCokMs passed. It doesn't say which one, so the caller must read the channel again,
// and through a QPointer, as the channel may be gone by then.
QCoro::Task<void> kanalOlayiniBekle(QPointer<WebrtcVeriKanali> kanal, int enCokMs) {
  if (!kanal)
    co_return;
  // Not qCoro(signal, timeout): QCoro 0.8 stops its timer after the wait's frame is gone.
  auto bitis = std::make_shared<TekSeferlikBitis>();
  const QMetaObject::Connection azaldi =
      QObject::connect(kanal.data(), &WebrtcVeriKanali::tamponAzaldi, bitis.get(), [bitis] { bitis->tamamla(); });
  const QMetaObject::Connection durum =
      QObject::connect(kanal.data(), &WebrtcVeriKanali::durumDegisti, bitis.get(), [bitis] { bitis->tamamla(); });
  QTimer::singleShot(enCokMs, bitis.get(), [bitis] { bitis->tamamla(); });
  co_await bitis->bekle();
  // Each connection's lambda holds a shared_ptr to bitis, which is also its receiver. Without the
  // disconnects bitis would stay alive for as long as the channel does, one more for each wait.
  QObject::disconnect(azaldi);
  QObject::disconnect(durum);
}

IstemciKanallari::IstemciKanallari(Kancalar kancalar, QObject *ebeveyn) : QObject(ebeveyn), k_(std::move(kancalar)) {}

// The flag is cleared before the waiters are ended, so a coroutine that wakes because of
// hepsiniBirak sees false and leaves without touching a member.
IstemciKanallari::~IstemciKanallari() {
  *canli_ = false;
  hepsiniBirak();
}

// The one place where a channel enters the pool. It arrives free: lending it is a separate step of
// the caller. The raw pointer captured by the lambdas serves as the key of the channel's records.
void IstemciKanallari::kanalEklendi(const QString &peer, WebrtcVeriKanali *kanal) {
  if (kanal == nullptr)
    return;
  havuzlar_[peer].kanallar.push_back(kanal);
  kanalDurumlari_[kanal].peer = peer;
  connect(kanal, &WebrtcVeriKanali::metinGeldi, this, [this, kanal](const QByteArray &m) { mesajAlindi(kanal, m); });
  connect(kanal, &WebrtcVeriKanali::baytGeldi, this, [this, kanal](const QByteArray &m) { ikiliAlindi(kanal, m); });
  connect(kanal, &WebrtcVeriKanali::durumDegisti, this, [this, kanal](WebrtcVeriKanali::Durum d) {
    if (d == WebrtcVeriKanali::Durum::kapaniyor || d == WebrtcVeriKanali::Durum::kapali)
      kanalKapaniyor(kanal);
  });
  // Closing, closed and destroyed may all be reported for the same channel. The first report
  // removes its kanalDurumlari_ entry, and the later ones find none and do nothing.
  connect(kanal, &QObject::destroyed, this, [this, kanal] { kanalKapaniyor(kanal); });
}

// Picks a free open channel in pool order, taking those in sonaBirak as a last resort. With A
// lent, B in sonaBirak and C free the answer is C; if C is lent too, it is B. The channel isn't
// marked as lent here, so the caller must enter it in odunc before its next suspension.
WebrtcVeriKanali *IstemciKanallari::bosKanal(Havuz &h, const std::set<WebrtcVeriKanali *> &sonaBirak) {
  WebrtcVeriKanali *yedek = nullptr;
  for (const QPointer<WebrtcVeriKanali> &k : h.kanallar) {
    if (!acikMi(k) || h.odunc.count(k.data()) != 0)
      continue;
    if (sonaBirak.count(k.data()) == 0)
      return k.data();
    if (!yedek)
      yedek = k.data();
  }
  return yedek;
}

// Tries in order: a usable session, a free channel, a new channel, the line. An ordinary borrower
// goes straight to the line once siradanOduncSiniri channels are lent or being opened; a thumbnail
// borrower skips that limit, but not istemciKanalSiniri. Null means that no channel was obtained,
// and there is nothing to give back.
QCoro::Task<WebrtcVeriKanali *> IstemciKanallari::oduncAl(QString peer, Odunc odunc) {
  if (!k_.oturumKullanilabilir(peer)) {
    const bool hazir = co_await k_.oturumHazirla(peer);
    if (!hazir)
      co_return nullptr;
  }
  Havuz &h = havuzlar_[peer];
  // A channel being opened is as good as lent: it goes to the borrower who opens it.
  if (odunc.thumbnailIcin || int(h.odunc.size()) + h.aciliyor < siradanOduncSiniri) {
    if (WebrtcVeriKanali *k = bosKanal(h, odunc.sonaBirak)) {
      h.odunc.insert(k);
      co_return k;
    }
    if (k_.oturumVar(peer) && int(h.kanallar.size()) + h.aciliyor < istemciKanalSiniri) {
      // Channels still being opened count too, so parallel openings get different numbers: with 2
      // pooled and 1 opening this one is 3 and the next is 4. The increment has to come before the
      // co_await, or another borrower could pass the limit check with the same count.
      const int numara = int(h.kanallar.size()) + h.aciliyor;
      ++h.aciliyor;
      auto canli = canli_;
      WebrtcVeriKanali *k = co_await k_.kanalAc(peer, numara);
      if (!*canli)
        co_return nullptr;
      // The pool is looked up again because the session may have closed during the opening, taking
      // the old entry with it. A new entry never counted this opening, hence the floor at 0.
      Havuz &h2 = havuzlar_[peer];
      h2.aciliyor = qMax(0, h2.aciliyor - 1);
      if (acikMi(k)) {
        kanalEklendi(peer, k);
        havuzlar_[peer].odunc.insert(k);
        co_return k;
      }
      if (k != nullptr)
        k->kapat(); // it did not open: closed, never pooled
      // With no channel left in the pool there is nobody whose return could end a wait in line, so
      // the session is closed and the borrower gets null at once. If other channels exist, the
      // borrower joins the line below.
      if (havuzlar_[peer].kanallar.empty()) {
        co_await k_.oturumuKapat(peer);
        co_return nullptr;
      }
    }
  }
  co_return co_await siraBekle(peer, odunc.zamanAsimiMs, odunc.oncelikli);
}

// Puts the borrower in the peer's line, at the front if oncelikli. The answer object is shared
// with the line: geriVer, bekleyenleriDoldur or oturumKapandi completes it, and the borrower then
// owns the loan without entering it in odunc itself.
QCoro::Task<WebrtcVeriKanali *> IstemciKanallari::siraBekle(QString peer, std::optional<qint64> zamanAsimiMs,
                                                            bool oncelikli) {
  auto yanit = std::make_shared<TekSeferlikYanit<WebrtcVeriKanali *>>();
  Havuz &h = havuzlar_[peer];
  if (oncelikli)
    h.bekleyenler.push_front(yanit);
  else
    h.bekleyenler.push_back(yanit);
  auto canli = canli_;
  // Without a limit the wait lasts until a channel comes back or the session closes;
  // the long limit only bounds the waiting object's timer.
  const qint64 sure = zamanAsimiMs.value_or(std::numeric_limits<qint32>::max());
  const std::optional<WebrtcVeriKanali *> k = co_await yanit->bekle(sure);
  if (!*canli)
    co_return nullptr;
  // An empty optional means the time ran out; an optional holding null means the session closed,
  // and then the line is already gone. The pool is searched with find so that a closed session's
  // entry isn't created again.
  if (!k) {
    auto i = havuzlar_.find(peer);
    if (i != havuzlar_.end()) {
      auto &b = i->second.bekleyenler;
      b.erase(std::remove(b.begin(), b.end(), yanit), b.end());
    }
    yanit->tamamla(nullptr); // a channel handed over from now on is refused
    co_return nullptr;
  }
  co_return *k;
}

// Bounds the whole borrow, including session setup and channel opening, which the limit inside
// oduncAl doesn't cover. With limitMs 5000 the wait in line ends after 5 s and the caller is
// answered after 7 s at the latest.
QCoro::Task<WebrtcVeriKanali *> IstemciKanallari::oduncAlSinirli(QString peer, qint64 limitMs, bool thumbnailIcin,
                                                                std::set<WebrtcVeriKanali *> sonaBirak) {
  auto sonuc = std::make_shared<TekSeferlikYanit<WebrtcVeriKanali *>>();
  auto canli = canli_;
  // The borrow runs on its own; what it brings after the outer limit goes straight back.
  auto is = [](IstemciKanallari *self, std::shared_ptr<bool> canli, QString peer, Odunc o,
               TekSeferlikYanitPtr<WebrtcVeriKanali *> sonuc) -> QCoro::Task<void> {
    WebrtcVeriKanali *k = co_await self->oduncAl(peer, o);
    if (!*canli)
      co_return;
    // tamamla returns false when the outer wait has already given up. The channel is marked as
    // lent by then, and without geriVer it would stay so until it closed.
    if (!sonuc->tamamla(k) && k != nullptr)
      self->geriVer(peer, k);
  };
  // The lambda captures nothing and gets everything as arguments: those are copied into the
  // coroutine's own frame, while captures would die with the closure when this function returns
  // first.
  is(this, canli, peer, Odunc{false, thumbnailIcin, limitMs, std::move(sonaBirak)}, sonuc);
  const std::optional<WebrtcVeriKanali *> k = co_await sonuc->bekle(limitMs + 2000);
  if (!*canli)
    co_return nullptr;
  if (!k) {
    // Completing the answer with null closes it, so a borrow that ends later sees its tamamla fail
    // and gives the channel back.
    sonuc->tamamla(nullptr);
    co_return nullptr;
  }
  co_return *k;
}

// Passes the channel straight to the first waiter that still accepts it. It stays in odunc
// throughout, so no other borrower can take it in between; it becomes free when nobody in line
// wants it.
void IstemciKanallari::geriVer(const QString &peer, WebrtcVeriKanali *kanal) {
  auto i = havuzlar_.find(peer);
  if (i == havuzlar_.end() || i->second.odunc.count(kanal) == 0)
    return; // pruned meanwhile (closed) or never lent: nothing to give back
  Havuz &h = i->second;
  while (!h.bekleyenler.empty()) {
    auto y = h.bekleyenler.front();
    h.bekleyenler.pop_front();
    if (y->tamamla(kanal))
      return; // stays lent, now to that borrower
  }
  h.odunc.erase(kanal);
}

// Drops everything recorded for one channel except its place in the pool, which the callers
// handle. Transfers on the channel are told "kapandi" from here, so their listeners may run during
// this call.
void IstemciKanallari::kanaliUnut(WebrtcVeriKanali *kanal) {
  yetkili_.erase(kanal);
  yetkiSurenler_.erase(kanal); // its handshake still ends its own waiters
  aktarimKanaliGitti(kanal);
  auto d = kanalDurumlari_.find(kanal);
  if (d != kanalDurumlari_.end()) {
    const int yarim = d->second.birlestirici.temizle();
    if (yarim > 0)
      qInfo().noquote() << onek(d->second.peer) +
                               u"kanal kapanırken %1 parçalı ileti yarım kaldı — atıldı."_s.arg(yarim);
    kanalDurumlari_.erase(d);
  }
}

void IstemciKanallari::kanalKapaniyor(WebrtcVeriKanali *kanal) {
  auto d = kanalDurumlari_.find(kanal);
  if (d == kanalDurumlari_.end())
    return;
  // A copy, because kanaliUnut erases the entry that holds the name.
  const QString peer = d->second.peer;
  kanaliUnut(kanal);
  auto i = havuzlar_.find(peer);
  if (i == havuzlar_.end())
    return;
  Havuz &h = i->second;
  // Null pointers are removed as well: when destroyed is emitted the QPointer is already cleared
  // and no longer compares equal to kanal.
  auto &l = h.kanallar;
  l.erase(std::remove_if(l.begin(), l.end(),
                         [kanal](const QPointer<WebrtcVeriKanali> &k) { return k.isNull() || k.data() == kanal; }),
          l.end());
  h.odunc.erase(kanal);
  // The lost channel may have been the one the line was waiting for, and its borrower's geriVer
  // will now find nothing to pass on. So the line is served from here, with a new channel if the
  // session allows it.
  if (!h.bekleyenler.empty()) {
    auto canli = canli_;
    auto doldur = [](IstemciKanallari *self, std::shared_ptr<bool> canli, QString peer) -> QCoro::Task<void> {
      if (*canli)
        co_await self->bekleyenleriDoldur(peer);
    };
    doldur(this, canli, peer);
  }
}

// Serves the line until it is empty, the session is gone or full, or an opening fails. After a
// failed opening the remaining waiters stay in line for the next returned channel, their own limit
// or the session's end.
QCoro::Task<void> IstemciKanallari::bekleyenleriDoldur(QString peer) {
  // A free open channel first; else a new one while the session has room.
  for (;;) {
    auto i = havuzlar_.find(peer);
    if (i == havuzlar_.end() || i->second.bekleyenler.empty())
      co_return;
    Havuz &h = i->second;
    if (WebrtcVeriKanali *k = bosKanal(h)) {
      auto y = h.bekleyenler.front();
      h.bekleyenler.pop_front();
      // A waiter that has given up refuses the channel. It is then not marked as lent, and the
      // next round offers it to the next in line.
      if (y->tamamla(k))
        h.odunc.insert(k);
      continue;
    }
    if (!k_.oturumVar(peer) || int(h.kanallar.size()) + h.aciliyor >= istemciKanalSiniri)
      co_return;
    const int numara = int(h.kanallar.size()) + h.aciliyor;
    ++h.aciliyor;
    auto canli = canli_;
    WebrtcVeriKanali *k = co_await k_.kanalAc(peer, numara);
    if (!*canli)
      co_return;
    Havuz &h2 = havuzlar_[peer];
    h2.aciliyor = qMax(0, h2.aciliyor - 1);
    if (!acikMi(k)) {
      if (k != nullptr)
        k->kapat();
      co_return;
    }
    kanalEklendi(peer, k);
    Havuz &h3 = havuzlar_[peer];
    // The new channel goes to the first waiter that still wants it. If all gave up during the
    // opening, it stays in the pool as a free channel.
    while (!h3.bekleyenler.empty()) {
      auto y = h3.bekleyenler.front();
      h3.bekleyenler.pop_front();
      if (y->tamamla(k)) {
        h3.odunc.insert(k);
        break;
      }
    }
  }
}

// The pool is moved out and erased first, so listeners and waiters that react to the closing find
// no trace of the old session in havuzlar_. The signals are disconnected before each channel is
// forgotten, which keeps a late message or state change from reaching this router. Those in line
// get null.
void IstemciKanallari::oturumKapandi(const QString &peer) {
  auto i = havuzlar_.find(peer);
  if (i == havuzlar_.end())
    return;
  Havuz h = std::move(i->second);
  havuzlar_.erase(i);
  sonMesaj_.erase(peer);
  for (const QPointer<WebrtcVeriKanali> &k : h.kanallar) {
    if (k)
      disconnect(k.data(), nullptr, this, nullptr);
    kanaliUnut(k.data());
  }
  for (auto &y : h.bekleyenler)
    y->tamamla(nullptr);
}

// The names are collected first because oturumKapandi erases from havuzlar_, which would break a
// loop running over it.
void IstemciKanallari::hepsiniBirak() {
  std::vector<QString> peerler;
  for (auto &[p, h] : havuzlar_)
    peerler.push_back(p);
  for (const QString &p : peerler)
    oturumKapandi(p);
}

std::optional<qint64> IstemciKanallari::authRedZamani(const QString &peer) const {
  auto i = authRedZamanlari_.find(peer);
  if (i == authRedZamanlari_.end())
    return std::nullopt;
  return i->second;
}

// Records when the peer answered senkron_red. A later senkron_onay in yetkiTokalasmasi erases the
// time again.
void IstemciKanallari::authReddedildi(const QString &peer) { authRedZamanlari_[peer] = saat().simdiMs(); }

int IstemciKanallari::kanalSayisi(const QString &peer) const {
  auto i = havuzlar_.find(peer);
  return i == havuzlar_.end() ? 0 : int(i->second.kanallar.size());
}

int IstemciKanallari::oduncSayisi(const QString &peer) const {
  auto i = havuzlar_.find(peer);
  return i == havuzlar_.end() ? 0 : int(i->second.odunc.size());
}

int IstemciKanallari::bekleyenSayisi(const QString &peer) const {
  auto i = havuzlar_.find(peer);
  return i == havuzlar_.end() ? 0 : int(i->second.bekleyenler.size());
}

// Gives the pool's living channels in any state, lent ones included. The pointers are raw, so they
// shouldn't be kept across a suspension.
std::vector<WebrtcVeriKanali *> IstemciKanallari::kanallar(const QString &peer) const {
  std::vector<WebrtcVeriKanali *> v;
  auto i = havuzlar_.find(peer);
  if (i != havuzlar_.end())
    for (const auto &k : i->second.kanallar)
      if (k)
        v.push_back(k.data());
  return v;
}

// Finds a channel that is open, not lent and already authorised, without opening, waiting or
// lending. As it isn't entered in odunc, a later borrow may be given the same channel.
WebrtcVeriKanali *IstemciKanallari::bosYetkiliKanal(const QString &peer) {
  auto i = havuzlar_.find(peer);
  if (i == havuzlar_.end())
    return nullptr;
  for (const QPointer<WebrtcVeriKanali> &k : i->second.kanallar)
    if (acikMi(k) && i->second.odunc.count(k.data()) == 0 && yetkili_.count(k.data()) > 0)
      return k.data();
  return nullptr;
}

std::optional<qint64> IstemciKanallari::sonMesajZamani(const QString &peer) const {
  auto i = sonMesaj_.find(peer);
  if (i == sonMesaj_.end())
    return std::nullopt;
  return i->second;
}

// The counter keeps ids apart when several are made in the same millisecond: at 1000 ms with the
// counter at 7 the id is `i1000000_7`, and the next one ends in `_8`.
QString IstemciKanallari::yeniIstekId() {
  const qint64 us = saat().simdiMs() * 1000;
  return u"i%1_%2"_s.arg(us).arg(istekSayaci_++);
}

// Binary data isn't split as text is: a message over the channel's limit is refused and counted,
// one of exactly that size is sent.
bool IstemciKanallari::ikiliGonder(WebrtcVeriKanali *kanal, const QByteArray &veri) {
  if (kanal == nullptr)
    return false;
  if (veri.size() > kanal->enBuyukMesaj()) {
    ++sinirUstuIkili_;
    return false;
  }
  return kanal->baytGonder(veri);
}

// Splits the text to fit the channel's message limit. mesajId goes into the splitting, so each
// message on a channel needs its own; requests take theirs from mesajSayaci_.
QCoro::Task<bool> IstemciKanallari::metinGonder(QPointer<WebrtcVeriKanali> kanal, QByteArray metin, qint64 mesajId) {
  if (!kanal)
    co_return false;
  QList<QByteArray> parcalar = metniParcala(metin, kanal->enBuyukMesaj(), mesajId);
  QCoro::Task<bool> gonderim = parcalariGonder(kanal, std::move(parcalar));
  co_return co_await std::move(gonderim);
}

// Sends the pieces in order and holds back while the channel's buffer is above kanalTamponSiniri.
// True means the channel accepted every piece, not that the peer received them. On false some
// pieces may already have gone out.
QCoro::Task<bool> IstemciKanallari::parcalariGonder(QPointer<WebrtcVeriKanali> kanal, QList<QByteArray> parcalar) {
  if (!kanal || parcalar.isEmpty())
    co_return false;
  if (parcalar.size() > 1)
    kanal->tamponEsigiAyarla(kanalTamponAltEsigi);
  for (const QByteArray &p : parcalar) {
    // The state is read again after each wait of at most 250 ms, so a signal missed between the
    // check and the wait costs no more than that. The channel is tested each time because it may
    // be destroyed meanwhile.
    while (kanal && kanal->durum() == WebrtcVeriKanali::Durum::acik && kanal->tamponMiktari() > kanalTamponSiniri)
      co_await kanalOlayiniBekle(kanal, 250);
    if (!kanal || !kanal->metinGonder(p))
      co_return false;
  }
  co_return true;
}

QCoro::Task<std::optional<QJsonObject>> IstemciKanallari::istekGonderVeYanitBekle(QString peer, WebrtcVeriKanali *kanal,
                                                                                  SiraliJson istek, QString tip,
                                                                                  qint64 zamanAsimiMs) {
  QCoro::Task<std::optional<Yanit>> g = istekGonderVeBekle(peer, kanal, std::move(istek), tip, zamanAsimiMs, false);
  const std::optional<Yanit> y = co_await std::move(g);
  if (!y)
    co_return std::nullopt;
  co_return y->nesne;
}

QCoro::Task<std::optional<QByteArray>> IstemciKanallari::istekGonderVeHamYanitBekle(QString peer,
                                                                                    WebrtcVeriKanali *kanal,
                                                                                    SiraliJson istek, QString tip,
                                                                                    qint64 zamanAsimiMs) {
  QCoro::Task<std::optional<Yanit>> g = istekGonderVeBekle(peer, kanal, std::move(istek), tip, zamanAsimiMs, true);
  std::optional<Yanit> y = co_await std::move(g);
  if (!y)
    co_return std::nullopt;
  co_return std::move(y->ham);
}

// The common path of both request forms: register, send, wait, clean up. None covers a failed
// send, a timeout and the router's end alike. With ham the answer's bytes are wanted, which spares
// a large answer from being parsed for this waiter.
QCoro::Task<std::optional<IstemciKanallari::Yanit>>
IstemciKanallari::istekGonderVeBekle(QString peer, WebrtcVeriKanali *kanal, SiraliJson istek, QString tip,
                                     qint64 zamanAsimiMs, bool ham) {
  const QString id = yeniIstekId();
  auto yanit = std::make_shared<TekSeferlikYanit<Yanit>>();
  // Registered before sending, since the answer may arrive while metinGonder is still suspended. A
  // senkron_auth must be answered on its own channel, because the approval is for that channel;
  // other answers may come on any channel of the same peer.
  bekleyenIstekler_[id] = BekleyenIstek{peer, kanal, tip == u"senkron_auth"_s, ham, yanit};
  istek.ekle(u"istekId"_s, SiraliJson::metin(id));
  auto canli = canli_;
  QPointer<WebrtcVeriKanali> kp = kanal;
  const QByteArray metin = istek.sikisik();
  auto gonderim = metinGonder(kp, metin, ++mesajSayaci_);
  const bool gitti = co_await std::move(gonderim);
  if (!*canli)
    co_return std::nullopt;
  if (!gitti) {
    bekleyenIstekler_.erase(id);
    qInfo().noquote() << onek(peer) + u"(istemci) yanıt zaman aşımı/hata (%1): gönderilemedi"_s.arg(tip);
    co_return std::nullopt;
  }
  qInfo().noquote() << onek(peer) + u"(istemci) istek gönderildi: %1"_s.arg(tip);
  // The wait counts from the later of its start and the last frame on the channel, up to
  // ten times its limit from the start.
  qint64 bas = saat().simdiMs();
  const qint64 gonderildi = bas;
  const qint64 enGec = bas + 10 * zamanAsimiMs;
  for (;;) {
    // With a limit of 3000 ms and a piece received 2500 ms after the start, the first wait ends at
    // 3000, bas moves to 2500, and 2500 ms more are granted. However many pieces come, enGec ends
    // the wait 30000 ms after the start.
    const qint64 kalan = std::min(bas + zamanAsimiMs, enGec) - saat().simdiMs();
    // The answer may already be there, from the time of the send or from the moment the limit ran
    // out, so it is read before the remaining time is considered.
    std::optional<Yanit> y = yanit->deger();
    if (!y && kalan > 0)
      y = co_await yanit->bekle(kalan);
    if (!*canli)
      co_return std::nullopt;
    if (y) {
      const QString gelen = ham ? tip : y->nesne.value(u"tip"_s).toString();
      qInfo().noquote() << onek(peer) + u"(istemci) yanıt geldi: %1"_s.arg(gelen);
      co_return y;
    }
    auto d = kanalDurumlari_.find(kanal);
    if (d != kanalDurumlari_.end() && d->second.sonParcaMs > bas && saat().simdiMs() < enGec) {
      bas = d->second.sonParcaMs;
      continue;
    }
    break;
  }
  bekleyenIstekler_.erase(id);
  qInfo().noquote() << onek(peer) + u"(istemci) yanıt zaman aşımı/hata (%1): zaman aşımı"_s.arg(tip);
  // A peer that sent nothing on any channel through a whole long wait is gone: a killed
  // program's session stays "connected" for minutes, and every request on it would wait
  // out its limit. The session is closed (when the channel is still one of its own, not
  // of a session set up since), so the next request sets up a new one.
  const auto s = sonMesaj_.find(peer);
  const auto d = kanalDurumlari_.find(kanal);
  if (zamanAsimiMs >= kSessizOturumMs && (s == sonMesaj_.end() || s->second < gonderildi) &&
      d != kanalDurumlari_.end() && d->second.peer == peer && k_.oturumuKapat) {
    qInfo().noquote() << onek(peer) + u"(istemci) %1 s eşten hiçbir ileti gelmedi — ölü oturum kapatılıyor."_s.arg(
                                          (saat().simdiMs() - gonderildi) / 1000);
    co_await k_.oturumuKapat(peer);
  }
  co_return std::nullopt;
}

// Makes sure that this channel is authorised. It returns at once if that is already so, joins a
// running handshake on the channel, or runs its own and shares the result.
QCoro::Task<bool> IstemciKanallari::yetkiliMiSagla(QString peer, WebrtcVeriKanali *kanal, QString token) {
  if (yetkili_.count(kanal) > 0)
    co_return true;
  auto canli = canli_;
  if (auto s = yetkiSurenler_.find(kanal); s != yetkiSurenler_.end()) {
    // One handshake per channel: a second senkron_auth would race the first one's answer.
    const TekSeferlikYanitPtr<bool> ortak = s->second;
    QCoro::Task<std::optional<bool>> bekleme = ortak->bekle(std::numeric_limits<qint32>::max());
    const std::optional<bool> sonuc = co_await std::move(bekleme);
    // The shared result alone isn't enough: the channel may have closed since the approval, and
    // then it is no longer in yetkili_.
    co_return *canli && sonuc.value_or(false) && yetkili_.count(kanal) > 0;
  }
  auto ortak = std::make_shared<TekSeferlikYanit<bool>>();
  yetkiSurenler_[kanal] = ortak;
  // Its waiters learn the result however this handshake ends.
  struct Bitir {
    IstemciKanallari *self;
    std::shared_ptr<bool> canli;
    WebrtcVeriKanali *kanal;
    TekSeferlikYanitPtr<bool> ortak;
    bool sonuc = false;
    ~Bitir() {
      // The entry is erased only if it is still this handshake's. kanaliUnut may have removed it,
      // and a new channel at the same address may have started another. The waiters are completed
      // outside this check, so they end even when the router is gone.
      if (*canli)
        if (auto i = self->yetkiSurenler_.find(kanal); i != self->yetkiSurenler_.end() && i->second == ortak)
          self->yetkiSurenler_.erase(i);
      ortak->tamamla(sonuc);
    }
  } bitir{this, canli, kanal, ortak};
  QCoro::Task<bool> tokalasma = yetkiTokalasmasi(peer, kanal, std::move(token));
  bitir.sonuc = co_await std::move(tokalasma);
  co_return bitir.sonuc;
}

// Sends senkron_auth up to three times on the same channel and acts on the reply. The token of the
// stored device row takes precedence over the one passed in, which serves a peer without a row.
QCoro::Task<bool> IstemciKanallari::yetkiTokalasmasi(QString peer, WebrtcVeriKanali *kanal, QString token) {
  auto canli = canli_;
  const std::optional<Cihaz> satir = co_await k_.cihazGetir(peer);
  if (!*canli)
    co_return false;
  const QString gonderilen = satir ? satir->guvenToken : token;
  QPointer<WebrtcVeriKanali> kp = kanal;
  std::optional<QJsonObject> yanit;
  constexpr int deneme = 3;
  for (int i = 1; i <= deneme; ++i) {
    SiraliJson istek = SiraliJson::nesne();
    istek.ekle(u"tip"_s, SiraliJson::metin(u"senkron_auth"_s));
    istek.ekle(u"guvenToken"_s, SiraliJson::metin(gonderilen));
    const QString tip = u"senkron_auth"_s;
    // The early tries are short so that a lost first message costs 3 s; the last is patient. If no
    // piece of an answer arrives, the waits add up to 3 + 3 + 20 = 26 s.
    auto gorev = istekGonderVeYanitBekle(peer, kanal, istek, tip, i < deneme ? 3000 : 20000);
    yanit = co_await std::move(gorev);
    if (!*canli)
      co_return false;
    if (yanit)
      break;
    if (!acikMi(kp)) {
      qInfo().noquote() << onek(peer) + u"auth sırasında kanal kapandı (durum=%1)."_s.arg(
                                            kp ? kanalDurumAdi(kp->durum()) : u"closed"_s);
      break;
    }
    qInfo().noquote() << onek(peer) +
                             u"senkron_auth yanıtsız (deneme %1/%2) — aynı kanalda yeniden denenecek."_s.arg(i).arg(
                                 deneme);
  }
  if (!yanit)
    co_return false;
  const QString tip = yanit->value(u"tip"_s).toString();
  if (tip == u"senkron_onay"_s) {
    if (!acikMi(kp) || kanalDurumlari_.count(kanal) == 0)
      co_return false; // closed meanwhile: pruned, nothing to mark
    yetkili_.insert(kanal);
    authRedZamanlari_.erase(peer);
    co_return true;
  }
  // A refusal is remembered and ends the whole session, with all its channels. Silence or an
  // answer of another kind gives false without recording a refusal.
  if (tip == u"senkron_red"_s) {
    authReddedildi(peer);
    co_await k_.oturumuKapat(peer);
    co_return false;
  }
  co_return false;
}

// Entry point of all text frames. Pieces are collected until a message is whole; a small message
// is parsed here and a large one goes through buyukYanitiYonlendir. Text that isn't a JSON object
// with a string istekId is dropped without notice.
void IstemciKanallari::mesajAlindi(WebrtcVeriKanali *kanal, const QByteArray &metin) {
  auto d = kanalDurumlari_.find(kanal);
  if (d == kanalDurumlari_.end())
    return;
  KanalDurumu &kd = d->second;
  // Set before the frame is examined: even a single piece or a broken one shows that the peer is
  // alive, which istekGonderVeBekle relies on before it closes a silent session.
  sonMesaj_[kd.peer] = saat().simdiMs();
  const ParcaBirlestirici::Cikti c = kd.birlestirici.al(metin);
  if (c.sonuc == ParcaBirlestirici::Sonuc::parca) {
    kd.sonParcaMs = saat().simdiMs();
    return;
  }
  if (c.sonuc == ParcaBirlestirici::Sonuc::reddedildi) {
    // The flag limits this log to one line per channel, shared with the stale-message log below,
    // so a peer that keeps sending bad pieces can't flood it.
    if (!std::exchange(kd.parcaHatasiYazildi, true))
      qInfo().noquote() << onek(kd.peer) + u"(istemci) bozuk parçalı ileti atıldı: %1"_s.arg(c.neden);
    return;
  }
  const int atilan = kd.birlestirici.bayatlariAt();
  if (atilan > 0 && !std::exchange(kd.parcaHatasiYazildi, true))
    qInfo().noquote() << onek(kd.peer) + u"(istemci) 30 s parçasız kalan %1 ileti atıldı."_s.arg(atilan);
  const QString peer = kd.peer;
  if (c.mesaj.size() >= kBuyukYanit) {
    // Not read here: its id where this program's peers write it, else on a worker.
    std::optional<QString> id = sondakiIstekId(c.mesaj);
    buyukYanitiYonlendir(kanal, peer, c.mesaj, std::move(id));
    return;
  }
  std::optional<QJsonObject> o;
  try {
    o = jsonSatiriCoz(c.mesaj);
  } catch (const SatirBicimHatasi &) {
  }
  if (!o)
    return;
  const QJsonValue idDegeri = o->value(u"istekId"_s);
  if (!idDegeri.isString())
    return;
  const QString id = idDegeri.toString();
  const QString tip = o->value(u"tip"_s).toString();
  yonlendir(kanal, peer, id, tip, std::move(o), c.mesaj);
}

namespace {

// The object of a text, none when it is no JSON object (for the workers that read large
// answers).
std::optional<QJsonObject> nesneyeOku(const QByteArray &metin) {
  try {
    return jsonSatiriCoz(metin);
  } catch (const SatirBicimHatasi &) {
    return std::nullopt;
  }
}

} // namespace

// Routes a large answer while keeping the parsing off this thread. An unknown id forces a read on
// a worker; a known id needs one only if the waiter wants an object. The arguments are taken by
// value because the caller returns before the worker is done.
QCoro::Task<void> IstemciKanallari::buyukYanitiYonlendir(QPointer<WebrtcVeriKanali> kanal, QString peer, QByteArray ham,
                                                         std::optional<QString> istekId) {
  auto canli = canli_;
  std::optional<QJsonObject> nesne;
  if (!istekId) {
    auto oku = [ham] { return nesneyeOku(ham); };
    QCoro::Task<std::optional<QJsonObject>> okuma = isciyeVer(std::move(oku));
    nesne = co_await std::move(okuma);
    if (!*canli || !nesne || !nesne->value(u"istekId"_s).isString())
      co_return;
    istekId = nesne->value(u"istekId"_s).toString();
  }
  // The type is taken from the raw text so that an answer wanted as bytes can be routed without
  // parsing it.
  const std::optional<QByteArrayView> tip = lan_senkron::satirBasindakiTip(ham);
  const QString tipMetni =
      nesne ? nesne->value(u"tip"_s).toString() : (tip ? QString::fromUtf8(tip->data(), tip->size()) : QString());
  // This lookup only decides whether to parse. The iterator must not be used after the co_await
  // below, as the request may have timed out by then; yonlendir searches again.
  auto b = bekleyenIstekler_.find(*istekId);
  if (b != bekleyenIstekler_.end() && !b->second.hamIstendi && !nesne) {
    // A waiter of an object: read on a worker first.
    auto oku = [ham] { return nesneyeOku(ham); };
    QCoro::Task<std::optional<QJsonObject>> okuma = isciyeVer(std::move(oku));
    nesne = co_await std::move(okuma);
    if (!*canli || !nesne)
      co_return;
  }
  if (!*canli)
    co_return;
  // The channel may have been destroyed during the read and is then null. An answer that isn't
  // tied to its channel is still delivered.
  yonlendir(kanal.data(), peer, *istekId, tipMetni, std::move(nesne), std::move(ham));
}

// Delivers one message to the transfer or the request that has its id. Since a request is removed
// when answered, a second answer with the same id finds nothing and is dropped.
void IstemciKanallari::yonlendir(WebrtcVeriKanali *kanal, const QString &peer, const QString &istekId,
                                 const QString &tip, std::optional<QJsonObject> nesne, QByteArray ham) {
  // The transfer kinds go to the transfer of their request (istemci_aktarimlari.cpp).
  static const std::set<QString> aktarimTurleri{u"thumb_meta"_s, u"thumb_yok"_s, u"dosya_meta"_s, u"dosya_eof"_s,
                                                u"dosya_yok"_s};
  if (aktarimTurleri.count(tip) > 0) {
    // parcaMetni sees the message first, and by returning true it keeps it from the transfers. A
    // transfer message that wasn't parsed into an object is dropped.
    if (nesne && !(parcaMetni && parcaMetni(peer, istekId, tip, *nesne)))
      aktarimYonlendir(kanal, peer, istekId, tip, *nesne);
    return;
  }
  auto b = bekleyenIstekler_.find(istekId);
  if (b == bekleyenIstekler_.end())
    return;
  // The waiting request is left in place here, so a stray answer can't end it and the right one
  // can still arrive.
  if (b->second.peer != peer || (b->second.ayniKanal && b->second.kanal != kanal)) {
    birKezYaz(u"yabanci-yanit:"_s + peer,
              onek(peer) + u"(istemci) başka bir cihaza sorulmuş isteğin yanıtı geldi — yok sayıldı."_s);
    return;
  }
  if (!b->second.hamIstendi && !nesne)
    return;
  auto yanit = b->second.yanit;
  // Removed before it is completed, so the entry is already gone for whatever the waiter does when
  // it wakes. The local copy of yanit keeps the answer object alive until then.
  bekleyenIstekler_.erase(b);
  Yanit y;
  if (nesne)
    y.nesne = std::move(*nesne);
  y.ham = std::move(ham);
  yanit->tamamla(std::move(y));
}

} // namespace kavilo
