// The transfers of the client side's router: the messages of a transfer request and the
// plain binary messages of its channel go to what waits for them (members of
// IstemciKanallari).

#include "servisler/internet/istemci_kanallari.h"

#include "platform/webrtc_baglantisi.h"

using namespace Qt::StringLiterals;

namespace kavilo {

void IstemciKanallari::aktarimKaydet(const QString &istekId, AktarimDinleyicisi d) {
  aktarimlar_[istekId] = std::move(d);
}

void IstemciKanallari::aktarimSil(const QString &istekId) {
  auto a = aktarimlar_.find(istekId);
  if (a == aktarimlar_.end())
    return;
  auto k = kanalAktarimi_.find(a->second.kanal);
  if (k != kanalAktarimi_.end() && k->second == istekId)
    kanalAktarimi_.erase(k);
  aktarimlar_.erase(a);
}

bool IstemciKanallari::kisaMetinGonder(WebrtcVeriKanali *kanal, const SiraliJson &j) {
  return kanal != nullptr && kanal->durum() == WebrtcVeriKanali::Durum::acik && kanal->metinGonder(j.sikisik());
}

void IstemciKanallari::aktarimYonlendir(WebrtcVeriKanali *kanal, const QString &peer, const QString &istekId,
                                        const QString &tip, const QJsonObject &nesne) {
  auto a = aktarimlar_.find(istekId);
  if (a == aktarimlar_.end() || a->second.peer != peer || a->second.kanal != kanal) {
    // A late end is still acknowledged (the sender waits for it), never counted.
    if (tip == u"dosya_eof"_s && a == aktarimlar_.end()) {
      SiraliJson ack = SiraliJson::nesne();
      ack.ekle(u"tip"_s, SiraliJson::metin(u"dosya_eof_ack"_s));
      ack.ekle(u"istekId"_s, SiraliJson::metin(istekId));
      kisaMetinGonder(kanal, ack);
    }
    return;
  }
  if (tip == u"thumb_meta"_s || tip == u"dosya_meta"_s)
    kanalAktarimi_[kanal] = istekId;
  else if (auto k = kanalAktarimi_.find(kanal); k != kanalAktarimi_.end() && k->second == istekId)
    kanalAktarimi_.erase(k);
  // The listener may remove itself: call a copy.
  const auto mesaj = a->second.mesaj;
  if (mesaj)
    mesaj(tip, nesne);
}

void IstemciKanallari::ikiliAlindi(WebrtcVeriKanali *kanal, const QByteArray &veri) {
  auto d = kanalDurumlari_.find(kanal);
  if (d != kanalDurumlari_.end())
    sonMesaj_[d->second.peer] = saat().simdiMs();
  // A tagged piece goes to its chunk request (or nowhere), never to a transfer.
  if (veri.size() >= 8 && veri.startsWith("MPV2")) {
    if (parcaIkilisi && d != kanalDurumlari_.end())
      parcaIkilisi(d->second.peer, veri);
    return;
  }
  // Plain data belongs to the transfer whose meta came last on the channel; anything
  // else (data of a transfer given up) is dropped.
  auto k = kanalAktarimi_.find(kanal);
  if (k == kanalAktarimi_.end())
    return;
  auto a = aktarimlar_.find(k->second);
  if (a == aktarimlar_.end()) {
    kanalAktarimi_.erase(k);
    return;
  }
  const auto alici = a->second.veri;
  if (alici)
    alici(veri);
}

void IstemciKanallari::aktarimKanaliGitti(WebrtcVeriKanali *kanal) {
  kanalAktarimi_.erase(kanal);
  std::vector<std::function<void(const QString &, const QJsonObject &)>> haber;
  for (auto &[id, a] : aktarimlar_)
    if (a.kanal == kanal && a.mesaj)
      haber.push_back(a.mesaj);
  for (const auto &h : haber)
    h(u"kapandi"_s, {});
}

} // namespace kavilo
