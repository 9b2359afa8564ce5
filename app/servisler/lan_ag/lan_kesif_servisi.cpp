/*
 * Finds devices on the LAN through UDP beacons and mDNS events and announces the own device both
 * ways. Both sources feed one list keyed by device id: an entry stays while mDNS lists it or its
 * last beacon is still fresh, and a single timer removes those that only beacons held. Changes
 * from either source go out as a whole new list on the stream. Announcing and scanning start and
 * stop independently of each other.
 */
#include "servisler/lan_ag/lan_kesif_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan_ag/lan_kesif_isareti.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QRegularExpression>
#include <QUdpSocket>

#include <vector>

namespace kavilo {

namespace lk = lan_kesif;

namespace {

// Closes a socket that may be the one whose signal is running now.
void soketiBirak(QPointer<QUdpSocket> &s) {
  if (!s)
    return;
  // Disconnected first, so that closing raises no signal into Ic. Clearing the pointer below makes
  // a second call harmless and ends the loop in oku().
  QObject::disconnect(s, nullptr, nullptr, nullptr);
  s->close();
  s->deleteLater();
  s = nullptr;
}

} // namespace

struct LanKesifServisi::Ic {
  Ayarlar ayarlar;
  std::unique_ptr<AvahiMdns> mdns;

  QPointer<QUdpSocket> dinleyici;
  QPointer<QUdpSocket> yayinci;
  std::unique_ptr<Zamanlayici> yayinZamanlayici = saat().zamanlayiciYap();
  std::unique_ptr<Zamanlayici> omurZamanlayici = saat().zamanlayiciYap();
  qint64 omurZamani = 0; // when omurZamanlayici is due

  // Set by yayinBaslat and kept after the announcing stops, so late echoes of the own beacon are
  // still recognised. Before the first call nothing is filtered out.
  std::optional<QString> kendiId;
  std::optional<QString> kendiAd;

  struct Girdi {
    KesifCihaz cihaz;
    // Until when the last beacon keeps it listed; none: no beacon heard.
    std::optional<qint64> isaretSonu;
    bool mdnsteListeli = false;
  };
  std::vector<Girdi> cihazlar; // in the order ids were first found

  Akis<QList<KesifCihaz>> akis;

  ~Ic() {
    soketiBirak(dinleyici);
    soketiBirak(yayinci);
  }

  QList<KesifCihaz> liste() const {
    QList<KesifCihaz> l;
    l.reserve(qsizetype(cihazlar.size()));
    for (const Girdi &g : cihazlar)
      l << g.cihaz;
    return l;
  }

  void yayinla() { akis.yayinla(liste()); }

  // The result points into the vector: use it before the next insertion or removal, either of
  // which can make it invalid.
  Girdi *bul(const QString &id) {
    for (Girdi &g : cihazlar)
      if (g.cihaz.id == id)
        return &g;
    return nullptr;
  }

  // The entry of `id`, new at the end when there is none; null when the list is full.
  Girdi *yerles(const QString &id) {
    // Looked up before the limit is tested, so a full list still refreshes the devices it has.
    if (Girdi *g = bul(id))
      return g;
    if (cihazlar.size() >= std::size_t(kEnFazlaCihaz)) {
      birKezYaz(QStringLiteral("LanKesifServisi/dolu"),
                QStringLiteral("LanKesifServisi: %1 cihaz listede, yenileri alınmıyor.").arg(kEnFazlaCihaz));
      return nullptr;
    }
    // Starts with neither source holding it. The caller must set isaretSonu or mdnsteListeli at
    // once, since omurDoldu would not remove an entry that has neither.
    cihazlar.push_back(Girdi{KesifCihaz{id, {}, {}}, std::nullopt, false});
    return &cihazlar.back();
  }

  // mDNS is used only without a bound address, and only where the daemon answers.
  AvahiMdns *mdnsAl() {
    if (ayarlar.adres) {
      birKezYaz(QStringLiteral("LanKesifServisi/mdns-kapali"),
                QStringLiteral("LanKesifServisi: adres bağlı (%1), mDNS kapalı.").arg(ayarlar.adres->toString()));
      return nullptr;
    }
    // Tried again at the next call while it gives null. Callers then go on with beacons alone.
    if (!mdns)
      mdns = AvahiMdns::baglan();
    return mdns.get();
  }

  void isaretGonder(const QByteArray &isaret) {
    if (!yayinci)
      return;
    // Without configured targets the beacon goes to the broadcast address. A failed send to one
    // target does not stop the others.
    const QList<QHostAddress> hedefler =
        ayarlar.hedefler.isEmpty() ? QList<QHostAddress>{QHostAddress(QHostAddress::Broadcast)} : ayarlar.hedefler;
    for (const QHostAddress &h : hedefler)
      if (yayinci->writeDatagram(isaret, h, lk::kIsaretPortu) < 0)
        birKezYaz(QStringLiteral("LanKesifServisi/gonderim/") + h.toString() + yayinci->errorString(),
                  QStringLiteral("LanKesifServisi: işaret %1 adresine gönderilemedi: %2")
                      .arg(h.toString(), yayinci->errorString()));
  }

  void oku() {
    // Publishing the list can run code that stops or restarts the scan. The guarded pointer and
    // the comparison with `dinleyici` end the loop in that case, instead of reading on from the
    // old socket.
    const QPointer<QUdpSocket> s = dinleyici;
    while (s && s == dinleyici && s->hasPendingDatagrams()) {
      const QNetworkDatagram d = s->receiveDatagram();
      if (!d.isValid())
        break;
      isaretIsle(d);
    }
  }

  void isaretIsle(const QNetworkDatagram &d) {
    const std::optional<lk::Isaret> i = lk::isaretOku(d.data());
    // A broadcast can come back to its sender, so the own id is skipped.
    if (!i || (kendiId && i->id == *kendiId))
      return;
    Girdi *g = yerles(i->id);
    if (!g)
      return;
    g->cihaz.ad = i->ad;
    // The address is that of the datagram's sender. It and the name overwrite what mDNS gave: the
    // latest news wins.
    g->cihaz.ip = adresMetni(d.senderAddress());
    g->isaretSonu = saat().simdiMs() + kIsaretOmruMs;
    omurKur();
    yayinla();
  }

  // Keeps the expiry timer due at the earliest end of an entry that only beacons hold.
  void omurKur() {
    std::optional<qint64> ilk;
    for (const Girdi &g : cihazlar)
      if (!g.mdnsteListeli && g.isaretSonu && (!ilk || *g.isaretSonu < *ilk))
        ilk = g.isaretSonu;
    // No entry depends on beacons alone, so nothing can expire.
    if (!ilk) {
      omurZamanlayici->durdur();
      return;
    }
    // Example: the timer is due at 30000 and a new beacon moves that entry's end to 40000. The
    // timer is left alone, removes nothing at 30000 and is then set for 40000.
    if (omurZamanlayici->aktifMi() && omurZamani <= *ilk)
      return; // it fires earlier and looks again
    omurZamani = *ilk;
    // An end already past gives a delay of 0 rather than a negative one.
    omurZamanlayici->baslat(std::max<qint64>(0, *ilk - saat().simdiMs()), false, [this] { omurDoldu(); });
  }

  void omurDoldu() {
    const qint64 simdi = saat().simdiMs();
    const auto once = cihazlar.size();
    std::erase_if(cihazlar,
                  [simdi](const Girdi &g) { return !g.mdnsteListeli && g.isaretSonu && *g.isaretSonu <= simdi; });
    omurKur();
    // The timer may have fired for an entry renewed since, and then there is nothing to publish.
    if (cihazlar.size() != once)
      yayinla();
  }

  void mdnsOlayi(const MdnsOlayi &o) {
    const QString id = o.txt.value(QStringLiteral("id"));
    if (o.tur == MdnsOlayi::Tur::kayboldu) {
      Girdi *g = id.isEmpty() ? nullptr : bul(id);
      if (!g)
        return;
      // The entry now depends on its last beacon alone: still fresh, it stays and needs the timer;
      // otherwise it is removed at once.
      g->mdnsteListeli = false;
      if (g->isaretSonu && *g->isaretSonu > saat().simdiMs()) {
        omurKur(); // the beacon still lists it
        return;
      }
      std::erase_if(cihazlar, [&id](const Girdi &x) { return x.cihaz.id == id; });
      omurKur();
      yayinla();
      return;
    }
    QString ip;
    // The first IPv4 address wins even when IPv6 ones stand before it. Only without any is the
    // first address of the list taken.
    for (const QString &a : o.adresler)
      if (QHostAddress h; h.setAddress(a) && h.protocol() == QAbstractSocket::IPv4Protocol) {
        ip = a;
        break;
      }
    if (ip.isEmpty() && !o.adresler.isEmpty())
      ip = o.adresler.front();
    if (ip.isEmpty() || id.isEmpty() || (kendiId && id == *kendiId))
      return;
    QString ad = o.txt.value(QStringLiteral("ad"));
    if (ad.isEmpty())
      ad = o.ad;
    Girdi *g = yerles(id);
    if (!g)
      return;
    g->cihaz.ad = ad;
    g->cihaz.ip = ip;
    g->mdnsteListeli = true;
    // An entry that mDNS holds no longer expires, so the timer may have to move to another entry
    // or stop.
    omurKur();
    yayinla();
  }

  void yayinDurdur() {
    if (mdns)
      mdns->yayiniKaldir();
    yayinZamanlayici->durdur();
    soketiBirak(yayinci);
  }

  void taramaDurdur() {
    if (mdns)
      mdns->taramaDurdur();
    soketiBirak(dinleyici);
  }

  void dinleyiciAc() {
    const QHostAddress adres = ayarlar.adres.value_or(QHostAddress(QHostAddress::AnyIPv4));
    auto *s = new QUdpSocket;
    // The shared bind comes first so that another program on this machine can listen on the port
    // too. If the plain one fails as well, `dinleyici` stays null and the scan goes on with mDNS
    // alone, where there is one.
    if (!s->bind(adres, lk::kIsaretPortu, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint) &&
        !s->bind(adres, lk::kIsaretPortu, QAbstractSocket::DefaultForPlatform)) {
      qWarning().noquote() << "LanKesifServisi: işaret portu dinlenemiyor (" + adres.toString() + "):"
                           << s->errorString();
      delete s;
      return;
    }
    dinleyici = s;
    QObject::connect(s, &QUdpSocket::readyRead, s, [this] { oku(); });
  }
};

LanKesifServisi::Ayarlar LanKesifServisi::Ayarlar::ortamdan() {
  Ayarlar a;
  a.adres = lanAdresi();
  const QString hedef = QString::fromLocal8Bit(qgetenv("KAVILO_KESIF_HEDEFI")).trimmed();
  if (hedef.isEmpty())
    return a; // the usual case: the pattern below is not compiled on the way to the window
  // Splits at commas and white space in any mix. If no part is an address, the target list stays
  // empty and beacons are broadcast.
  static const QRegularExpression ayirici(QStringLiteral("[,\\s]+"));
  for (const QString &parca : hedef.split(ayirici, Qt::SkipEmptyParts)) {
    QHostAddress h;
    if (h.setAddress(parca))
      a.hedefler << h;
    else
      birKezYaz(
          QStringLiteral("LanKesifServisi/hedef/") + parca,
          QStringLiteral("LanKesifServisi: KAVILO_KESIF_HEDEFI içindeki \"%1\" adres değil, atlandı.").arg(parca));
  }
  return a;
}

LanKesifServisi::LanKesifServisi() : LanKesifServisi(Ayarlar::ortamdan()) {}

LanKesifServisi::LanKesifServisi(Ayarlar ayarlar) : ic_(std::make_shared<Ic>()) { ic_->ayarlar = std::move(ayarlar); }

LanKesifServisi::~LanKesifServisi() = default;

QCoro::Task<void> LanKesifServisi::yayinBaslat(QString ad, QString id) {
  Ic &d = *ic_;
  d.kendiAd = ad;
  d.kendiId = id;
  // Ends an earlier announcement first, so calling again with a new name replaces it instead of
  // adding a second one.
  d.yayinDurdur();
  if (AvahiMdns *m = d.mdnsAl())
    m->yayinla(ad + QLatin1StringView(kMdnsAdEki), QString::fromLatin1(kMdnsTuru), lk::kEslesmePortu,
               {{QStringLiteral("id"), id}, {QStringLiteral("ad"), ad}});

  auto *s = new QUdpSocket;
  // Port 0 lets the system choose the sending port. If the bind fails, the mDNS announcement made
  // above stays in force.
  if (!s->bind(d.ayarlar.adres.value_or(QHostAddress(QHostAddress::AnyIPv4)), 0,
               QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
    qWarning().noquote() << "LanKesifServisi: işaret soketi açılamadı:" << s->errorString();
    delete s;
    co_return;
  }
  d.yayinci = s;
  const QByteArray isaret = lk::isaretYaz(id, ad);
  // Sent at once, so that scanning devices need not wait a whole interval for the first beacon.
  d.isaretGonder(isaret);
  // The bytes are fixed here: a new name takes another yayinBaslat. Capturing `d` by reference
  // holds because Ic owns the timer.
  d.yayinZamanlayici->baslat(kIsaretAraligiMs, true, [&d, isaret] { d.isaretGonder(isaret); });
  co_return;
}

QCoro::Task<void> LanKesifServisi::yayinDurdur() {
  ic_->yayinDurdur();
  co_return;
}

QCoro::Task<void> LanKesifServisi::taramaBaslat() {
  Ic &d = *ic_;
  d.taramaDurdur();
  // The emptied list is not published here; yenidenTara does that before it calls this method.
  d.cihazlar.clear();
  d.omurZamanlayici->durdur();
  if (AvahiMdns *m = d.mdnsAl())
    m->taramaBaslat(QString::fromLatin1(kMdnsTuru), [&d](const MdnsOlayi &o) { d.mdnsOlayi(o); });
  d.dinleyiciAc();
  co_return;
}

QCoro::Task<void> LanKesifServisi::taramaDurdur() {
  // The devices found so far stay listed, and the expiry timer goes on removing those whose
  // beacons run out.
  ic_->taramaDurdur();
  co_return;
}

QCoro::Task<void> LanKesifServisi::yenidenTara() {
  Ic &d = *ic_;
  d.taramaDurdur();
  d.cihazlar.clear();
  d.omurZamanlayici->durdur();
  // Shows watchers an empty list at once, before the new scan finds anything.
  d.yayinla();
  QCoro::Task<void> baslama = taramaBaslat();
  co_await std::move(baslama);
}

const Akis<QList<KesifCihaz>> &LanKesifServisi::cihazlarAkisi() const { return ic_->akis; }

QList<KesifCihaz> LanKesifServisi::anlikCihazlar() const { return ic_->liste(); }

void LanKesifServisi::mdnsOlayiIsle(const MdnsOlayi &olay) { ic_->mdnsOlayi(olay); }

bool LanKesifServisi::dinliyorMu() const {
  return ic_->dinleyici && ic_->dinleyici->state() == QAbstractSocket::BoundState;
}

bool LanKesifServisi::mdnsVarMi() const { return ic_->mdns != nullptr; }

} // namespace kavilo
