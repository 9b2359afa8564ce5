#pragma once

// The connectivity reader: the machine's current connection kinds, a stream of their
// changes, and its network interfaces with their addresses.
//
// The real reader follows QNetworkInformation where a backend with reachability and
// transport medium loads (NetworkManager), and otherwise polls QNetworkInterface. One
// instance is made on first use and shared (varsayilanAgOkuyucu); tests hand the
// network services a reader of their own. UI thread only.

#include "cekirdek/akis.h"

#include <QList>
#include <QNetworkInterface>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

enum class BaglantiTuru {
  wifi,
  ethernet,
  mobil,
  vpn,
  bluetooth,
  diger,
  yok
};

// One network interface as the platform lists it.
struct AgArayuzu {
  QString ad;
  QNetworkInterface::InterfaceType tur = QNetworkInterface::Ethernet;
  bool calisiyor = true; // up and running (has a carrier)
  bool geriDongu = false;
  // A bridge none of whose ports is a physical device (container and virtual-machine
  // networks); a bridge over a real adapter is not one.
  bool sanalKopru = false;
  QStringList adresler; // IPv4 and IPv6, as text
};

class AgOkuyucu {
public:
  virtual ~AgOkuyucu() = default;

  // The current connection kinds, none of them repeated; {yok} when there is no
  // connection. Nothing when the platform cannot tell.
  virtual std::optional<QList<BaglantiTuru>> baglantiTurleri() = 0;
  // The interfaces in the platform's order; nothing when they cannot be listed.
  virtual std::optional<std::vector<AgArayuzu>> arayuzler() = 0;

  // The kinds after every change; a list equal to the one before is not repeated.
  Akis<QList<BaglantiTuru>> degisimler() const { return degisimler_; }

protected:
  // Reports the kinds read after a (possible) change; sorted, duplicates dropped, and
  // published only when it differs from the last reported list.
  void bildir(QList<BaglantiTuru> turler);
  // Sets the list that later reports are compared with, without publishing.
  void baslangicAyarla(QList<BaglantiTuru> turler);

private:
  static QList<BaglantiTuru> duzenle(QList<BaglantiTuru> turler);
  Akis<QList<BaglantiTuru>> degisimler_;
  std::optional<QList<BaglantiTuru>> son_;
};

// The shared real reader, made on first use.
std::shared_ptr<AgOkuyucu> varsayilanAgOkuyucu();

namespace ag_bicim {

// Interfaces that never carry the machine's own network: loopback, container and
// virtual-machine links (docker*, veth*, virbr*, virtual bridges).
bool sanalArayuzMu(const AgArayuzu &a);
// Tunnel interfaces of VPNs: tun*, tap*, wg* and links of the tunnel type.
bool tunelArayuzuMu(const AgArayuzu &a);

// The connection kinds that the running interfaces show: Wi-Fi, Ethernet, mobile
// (PPP and cellular links), VPN (tunnels); {yok} when none runs.
QList<BaglantiTuru> arayuzlerdenTurler(const std::vector<AgArayuzu> &arayuzler);

} // namespace ag_bicim

} // namespace kavilo
