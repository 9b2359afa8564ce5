#pragma once

// Finding the other instances on the local network and being found by them, by two
// means at once: mDNS/DNS-SD ("_kavilo._tcp", through avahi-daemon where it runs) and a
// UDP beacon on port 34802 (lan_kesif_isareti.h), sent once at the start of advertising
// and then every 2 s. What both find is one list of KesifCihaz keyed by device id, in
// the order ids were first found; every change and every beacon publishes the whole
// list. This instance's own beacon and advertisement never appear in it.
//
// An entry stays while one of the means still lists it: an mDNS instance until its
// lost event, a beacon for 10 s after the last one (a peer that falls silent drops out,
// and the drop is published). The list is a list of candidates only: discovery knows
// nothing of pairings and writes nothing, so a beacon that names a paired device from
// another address changes no device row; the LAN service takes the address as a place
// to try, not as proof.
//
// Where it binds: KAVILO_LAN_ADRESI (or the address given in Ayarlar) binds both the
// beacon listener and the sender; unset, the listener takes the any-address with
// address reuse and the sender an ephemeral port. KAVILO_KESIF_HEDEFI lists the
// addresses beacons go to (commas or spaces between them); unset, 255.255.255.255.
// While an address is bound mDNS stays off, so that instances on 127.0.0.x (tests)
// never announce themselves on a real network. Without avahi-daemon mDNS is absent
// (logged once) and the beacon carries discovery alone.
//
// Every timer and window comes from saat(). UI thread only.

#include "cekirdek/akis.h"
#include "platform/avahi_mdns.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

// One instance found on the network.
struct KesifCihaz {
  QString id;
  QString ad;
  // Where to reach it: a beacon's source address, or the host address mDNS chose.
  QString ip;

  bool operator==(const KesifCihaz &) const = default;
};

class LanKesifServisi {
public:
  static constexpr qint64 kIsaretAraligiMs = 2'000;
  // A peer known only by its beacons drops out this long after the last one.
  static constexpr qint64 kIsaretOmruMs = 10'000;
  // At most this many entries: a new id beyond it is not listed (logged once), so a
  // flood of made-up ids cannot grow the list without bound.
  static constexpr int kEnFazlaCihaz = 256;
  static constexpr auto kMdnsTuru = "_kavilo._tcp";
  static constexpr auto kMdnsAdEki = "_KAVILO";

  struct Ayarlar {
    // The address to bind; none: the any-address (and mDNS on).
    std::optional<QHostAddress> adres;
    // Where beacons go (port 34802); empty: 255.255.255.255.
    QList<QHostAddress> hedefler;

    // KAVILO_LAN_ADRESI and KAVILO_KESIF_HEDEFI (entries that are not addresses are
    // skipped, logged once).
    static Ayarlar ortamdan();
  };

  LanKesifServisi();
  explicit LanKesifServisi(Ayarlar ayarlar);
  ~LanKesifServisi();
  LanKesifServisi(const LanKesifServisi &) = delete;
  LanKesifServisi &operator=(const LanKesifServisi &) = delete;

  // Advertises this instance as `ad` with `id` (mDNS and the beacon), replacing an
  // earlier start. A beacon socket that cannot be opened ends it with a log line.
  QCoro::Task<void> yayinBaslat(QString ad, QString id);
  // Withdraws the advertisement and stops the beacon.
  QCoro::Task<void> yayinDurdur();
  // Starts browsing and beacon listening with an emptied list (nothing published). A
  // port 34802 that cannot be bound, even without address reuse, leaves it without
  // beacon listening (logged).
  QCoro::Task<void> taramaBaslat();
  // Stops browsing and beacon listening; the list stays as it is.
  QCoro::Task<void> taramaDurdur();
  // Stops browsing, empties the list and publishes the empty list, starts again.
  QCoro::Task<void> yenidenTara();

  const Akis<QList<KesifCihaz>> &cihazlarAkisi() const;
  QList<KesifCihaz> anlikCihazlar() const;

  // An event of the mDNS browse (the adapter delivers its events here): a resolved
  // instance is listed under its TXT "id" with its TXT "ad" (else the instance name)
  // and the first IPv4 address (else the first address); one without an id or an
  // address, or with the own id, is not. A lost one is no longer listed by mDNS.
  void mdnsOlayiIsle(const MdnsOlayi &olay);

  // The beacon listener is bound (and where).
  bool dinliyorMu() const;
  // mDNS is on for this instance (no address bound) and the daemon answered.
  bool mdnsVarMi() const;

  struct Ic;

private:
  std::shared_ptr<Ic> ic_;
};

} // namespace kavilo
