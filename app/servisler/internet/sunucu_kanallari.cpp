/*
 * Serves the requests of paired peers over their data channels. A text from an unapproved channel
 * can only be an authentication; from an approved one it goes through reassembly, a limit on
 * waiting bytes and parsing to the handler registered for its `tip`. `kanallar_` holds each
 * channel's state and `onayli_` the token it was approved with. Device rows are awaited, so the
 * code after each wait checks again that this object and the channel still exist. Bytes counted as
 * waiting must be given back once on each path that leaves the channel open.
 */
#include "servisler/internet/sunucu_kanallari.h"

#include "cekirdek/gorev.h"
#include "cekirdek/kripto.h"
#include "cekirdek/sirali_json.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/lan/json_satir_bicim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QString onek(const QString &peer) { return u"InternetSenkron[%1]: (sunucu) "_s.arg(peer); }

// Strict UTF-8 JSON; none for anything else.
std::optional<QJsonObject> nesne(const QByteArray &metin) {
  try {
    return jsonSatiriCoz(metin);
  } catch (const SatirBicimHatasi &) {
    return std::nullopt;
  }
}

} // namespace

SunucuKanallari::SunucuKanallari(Kancalar kancalar, QObject *ebeveyn) : QObject(ebeveyn), k_(std::move(kancalar)) {}

// Running coroutines hold their own copy of this shared flag and read it after a wait, before they
// touch any member.
SunucuKanallari::~SunucuKanallari() { *canli_ = false; }

// The entry is made before the signals are connected, because messages of a channel without an
// entry are ignored.
void SunucuKanallari::kanalGeldi(const QString &peer, WebrtcVeriKanali *kanal) {
  if (kanal == nullptr)
    return;
  kanallar_[kanal].peer = peer;
  connect(kanal, &WebrtcVeriKanali::metinGeldi, this, [this, kanal](const QByteArray &m) { mesajAlindi(kanal, m); });
  connect(kanal, &WebrtcVeriKanali::durumDegisti, this, [this, kanal](WebrtcVeriKanali::Durum d) {
    if (d == WebrtcVeriKanali::Durum::kapali)
      unut(kanal);
  });
  // Covers a channel deleted without reporting `kapali`; if both signals come, the second finds
  // nothing left to forget.
  connect(kanal, &QObject::destroyed, this, [this, kanal] { unut(kanal); });
  // Binary messages carry no request of their own on the serving side: dropped.
}

// Wrapped to fit the same table as the handlers that want the device row. A later registration for
// the same `tip` replaces the earlier one.
void SunucuKanallari::isleyiciEkle(const QString &tip, Isleyici isleyici) {
  isleyiciler_[tip] = [f = std::move(isleyici)](const QString &p, WebrtcVeriKanali *k, const QJsonObject &i,
                                                const Cihaz &) { f(p, k, i); };
}

void SunucuKanallari::satirliIsleyiciEkle(const QString &tip, SatirliIsleyici isleyici) {
  isleyiciler_[tip] = std::move(isleyici);
}

// May be called repeatedly for one channel. The approval goes first, even when there is no entry.
void SunucuKanallari::unut(WebrtcVeriKanali *kanal) {
  onayli_.erase(kanal);
  auto d = kanallar_.find(kanal);
  if (d == kanallar_.end())
    return;
  const int yarim = d->second.birlestirici.temizle();
  if (yarim > 0)
    qInfo().noquote() << onek(d->second.peer) + u"kanal kapanırken %1 parçalı ileti yarım kaldı — atıldı."_s.arg(yarim);
  kanallar_.erase(d);
  // Without this, a channel handed in again would deliver each of its messages twice.
  disconnect(kanal, nullptr, this, nullptr);
}

// The matches are collected first, since `unut` erases from the map and would invalidate the
// loop's iterator.
void SunucuKanallari::kanallariUnut(const std::function<bool(WebrtcVeriKanali *)> &hangi) {
  std::vector<WebrtcVeriKanali *> v;
  for (auto &[k, d] : kanallar_)
    if (hangi(k))
      v.push_back(k);
  for (WebrtcVeriKanali *k : v)
    unut(k);
}

// One line per channel, whatever the cause: after the first, later lines with a different text are
// suppressed too.
void SunucuKanallari::birKezYazKanal(WebrtcVeriKanali *kanal, const QString &satir) {
  auto d = kanallar_.find(kanal);
  if (d == kanallar_.end() || std::exchange(d->second.yazildi, true))
    return;
  qInfo().noquote() << onek(d->second.peer) + satir;
}

void SunucuKanallari::mesajAlindi(WebrtcVeriKanali *kanal, const QByteArray &metin) {
  auto d = kanallar_.find(kanal);
  if (d == kanallar_.end())
    return;
  const QString peer = d->second.peer;
  if (onayli_.count(kanal) == 0) {
    // Before approval: one senkron_auth of at most 64 KiB, never a frame.
    if (metin.size() > onaysizMesajSiniri) {
      birKezYazKanal(kanal, u"onaysız kanalda %1 baytlık ileti — atıldı."_s.arg(metin.size()));
      return;
    }
    if (parcaMi(metin)) {
      birKezYazKanal(kanal, u"onaysız kanalda parçalı ileti — atıldı."_s);
      return;
    }
    // Anything but a well-formed senkron_auth is dropped without an answer.
    const std::optional<QJsonObject> o = nesne(metin);
    if (o && o->value(u"tip"_s).toString() == u"senkron_auth"_s)
      authIsle(peer, kanal, *o);
    return;
  }
  // Frames are not counted as waiting; a split message enters the count below as a whole, when its
  // last frame completes it.
  const ParcaBirlestirici::Cikti c = d->second.birlestirici.al(metin);
  if (c.sonuc == ParcaBirlestirici::Sonuc::parca)
    return;
  if (c.sonuc == ParcaBirlestirici::Sonuc::reddedildi) {
    birKezYazKanal(kanal, u"bozuk parçalı ileti atıldı: %1"_s.arg(c.neden));
    return;
  }
  if (d->second.birlestirici.bayatlariAt() > 0)
    birKezYazKanal(kanal, u"30 s parçasız kalan ileti atıldı."_s);
  // What waits to be served counts from here: over the limit the channel closes.
  const qint64 bayt = c.mesaj.size();
  // Tested before adding, so the count does not pass the limit; a total exactly at it is still
  // served.
  if (d->second.bekleyenBayt + bayt > sunucuBekleyenSiniri) {
    qInfo().noquote() << onek(peer) +
                             u"kanalda hizmet bekleyen istekler %1 MiB sınırını aştı — kanal kapatılıyor."_s.arg(
                                 sunucuBekleyenSiniri / (1024 * 1024));
    // Forgotten before closing, so the close signal finds no handler here. `d` is invalid from
    // this point.
    unut(kanal);
    kanal->kapat();
    return;
  }
  // Large texts are parsed on a worker to keep this thread free, so a small request that arrives
  // later can overtake a large one.
  if (c.mesaj.size() >= kIsciEsigi) {
    d->second.bekleyenBayt += bayt;
    buyukIstek(peer, kanal, c.mesaj, bayt);
    return;
  }
  // A small text that does not parse was not counted yet, so there is nothing to give back.
  const std::optional<QJsonObject> o = nesne(c.mesaj);
  if (!o)
    return;
  d->second.bekleyenBayt += bayt;
  istekAlindi(peer, kanal, *o, bayt);
}

// The arguments are taken by value because they must survive the wait. The guarded pointer becomes
// null if the channel is deleted meanwhile.
QCoro::Task<void> SunucuKanallari::buyukIstek(QString peer, QPointer<WebrtcVeriKanali> kanal, QByteArray metin,
                                              qint64 bayt) {
  auto canli = canli_;
  QCoro::Task<std::optional<QJsonObject>> okuma = isciyeVer([m = std::move(metin)] { return nesne(m); });
  const std::optional<QJsonObject> o = co_await std::move(okuma);
  // The flag comes first: once it is false, `kanallar_` no longer exists. The last test catches a
  // channel that was forgotten but is still alive.
  if (!*canli || !kanal || kanallar_.count(kanal.data()) == 0)
    co_return;
  if (!o) {
    // The request ends here, so its bytes are given back here; otherwise the channel would creep
    // towards the limit.
    teslimEdildi(kanal.data(), bayt);
    co_return;
  }
  istekAlindi(peer, kanal.data(), *o, bayt);
}

void SunucuKanallari::istekAlindi(const QString &peer, WebrtcVeriKanali *kanal, const QJsonObject &o, qint64 bayt) {
  if (o.value(u"tip"_s).toString() == u"senkron_auth"_s) {
    authIsle(peer, kanal, o, bayt); // also the client's health probe
    return;
  }
  onayliIstek(peer, kanal, o, bayt);
}

// A forgotten channel is skipped, as its count went away with its entry.
void SunucuKanallari::teslimEdildi(WebrtcVeriKanali *kanal, qint64 bayt) {
  auto d = kanallar_.find(kanal);
  if (d != kanallar_.end())
    d->second.bekleyenBayt -= bayt;
}

QCoro::Task<void> SunucuKanallari::onayliIstek(QString peer, WebrtcVeriKanali *kanal, QJsonObject istek, qint64 bayt) {
  auto canli = canli_;
  QPointer<WebrtcVeriKanali> kp = kanal;
  const std::optional<Cihaz> satir = co_await k_.cihazGetir(peer);
  if (!*canli || !kp)
    co_return;
  // Given back before the handler runs, so the limit covers parsing and the row lookup, not the
  // handler's own work.
  teslimEdildi(kanal, bayt);
  // Looked up only after the wait, since the approval may have been withdrawn meanwhile.
  auto o = onayli_.find(kanal);
  if (o == onayli_.end())
    co_return;
  // The row is read again for every request: a broken pairing or a new token ends it.
  if (!satir || satir->eslesmeKoptu || satir->guvenToken.isEmpty() ||
      !kripto::sabitZamanliEsit(satir->guvenToken.toUtf8(), o->second.toUtf8())) {
    // Only the approval goes; the channel stays open under the rules for unapproved channels and
    // may authenticate again.
    onayli_.erase(o);
    qInfo().noquote() << onek(peer) + (satir ? u"eşleşme bozuldu ya da anahtar değişti — kanalın onayı kaldırıldı."_s
                                             : u"cihaz kaydı silindi — kanalın onayı kaldırıldı, yanıt yok."_s);
    co_return;
  }
  // A "no" here drops just this request and keeps the approval.
  if (!k_.guncelOturumda(peer, kanal))
    co_return;
  auto is = isleyiciler_.find(istek.value(u"tip"_s).toString());
  if (is == isleyiciler_.end())
    co_return;
  // The handler gets the row just checked and need not read it again.
  is->second(peer, kanal, istek, *satir);
}

QCoro::Task<void> SunucuKanallari::authIsle(QString peer, WebrtcVeriKanali *kanal, QJsonObject mesaj,
                                            qint64 bekleyenBayt) {
  auto canli = canli_;
  QPointer<WebrtcVeriKanali> kp = kanal;
  const std::optional<Cihaz> satir = co_await k_.cihazGetir(peer);
  if (!*canli || !kp || kanallar_.count(kanal) == 0)
    co_return;
  teslimEdildi(kanal, bekleyenBayt);
  const QJsonValue sunulanDeger = mesaj.value(u"guvenToken"_s);
  // A token that is not a string counts as empty, which cannot match because an empty stored token
  // is ruled out below.
  const QString sunulan = sunulanDeger.isString() ? sunulanDeger.toString() : QString();
  // The comparison takes constant time, so the response time does not tell how much of a token was
  // right.
  const bool eslesti =
      satir && !satir->guvenToken.isEmpty() && kripto::sabitZamanliEsit(satir->guvenToken.toUtf8(), sunulan.toUtf8());
  const bool onay = eslesti && !satir->eslesmeKoptu && k_.guncelOturumda(peer, kanal);
  qInfo().noquote() << onek(peer) + u"auth %1 (bulundu=%2, katman=%3, tokenEslesti=%4)."_s.arg(
                                        onay ? u"onaylandı"_s : u"reddedildi"_s, satir ? u"true"_s : u"false"_s,
                                        satir ? QString::number(satir->katman) : u"null"_s,
                                        eslesti ? u"true"_s : u"false"_s);
  // The token is kept because each later request is compared with it. A refused attempt also ends
  // an earlier approval.
  if (onay)
    onayli_[kanal] = sunulan;
  else
    onayli_.erase(kanal);
  SiraliJson yanit = SiraliJson::nesne();
  yanit.ekle(u"tip"_s, SiraliJson::metin(onay ? u"senkron_onay"_s : u"senkron_red"_s));
  // The id is returned in the type it came in, and left out if it is neither string nor number. A
  // JSON document needs an array or object at its root, so the number 7 is written as "[7]" and
  // the brackets are cut off.
  const QJsonValue id = mesaj.value(u"istekId"_s);
  if (id.isString())
    yanit.ekle(u"istekId"_s, SiraliJson::metin(id.toString()));
  else if (id.isDouble())
    yanit.ekle(u"istekId"_s,
               SiraliJson::ham(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact).mid(1).chopped(1)));
  kp->metinGonder(yanit.sikisik());
}

} // namespace kavilo
