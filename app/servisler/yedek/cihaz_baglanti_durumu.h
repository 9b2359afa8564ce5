#pragma once

// The one decision every view asks of a paired device: can it be reached now, and how.
// It is synchronous and cheap: it reads the in-memory state of the LAN service, the
// internet sync, the signalling client, the reachability memory and the last-known
// connection record, through one interface (BaglantiDurumuGirdileri), and never waits
// or raises. Its one effect: a LAN or WebRTC connection it sees is recorded as the
// device's last known connection. UI thread only.

#include "veritabani/kayitlar.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kavilo {

enum class CihazBaglantiDurumu { yok, lan, internet, uyuyor };

// The tint of a state in the device views (a broken pairing is plain red instead).
QColor baglantiDurumuRengi(CihazBaglantiDurumu d);

// What the decision reads. An input whose service does not exist counts as negative:
// not on the LAN, no WebRTC connection, nobody asleep or online, shown red.
class BaglantiDurumuGirdileri {
public:
  virtual ~BaglantiDurumuGirdileri() = default;
  virtual bool servislerHazir() const = 0;
  virtual bool lanUzerindeMi(const QString &cihazId) const = 0;
  virtual bool webrtcBagliMi(const QString &cihazId) const = 0;
  virtual bool sunucudaUyuyorMu(const QString &cihazId) const = 0;
  virtual std::optional<bool> sunucuCevrimiciMi(const QString &cihazId) const = 0;
  virtual bool erisimBasarisizMi(const QString &cihazId) const = 0;
  virtual bool dogrulandiMi(const QString &cihazId) const = 0;
  virtual bool acilisPenceresindeMi() const = 0;
  virtual std::optional<int> sonDurum(const QString &cihazId) const = 0;
  virtual bool kirmiziGosterilsinMi(const QString &cihazId) const = 0;
  virtual void kaydet(const QString &cihazId, int tur) const = 0;
};

// The program's inputs: the LAN service `lanAg`, the installed internet roads, the
// reachability memory and SonBilinenBaglanti.
const BaglantiDurumuGirdileri &programGirdileri();

// The nine tests in order; the first that holds answers.
CihazBaglantiDurumu baglantiDurumuKarar(const Cihaz &cihaz, const BaglantiDurumuGirdileri &g);
// The same over the program's inputs.
CihazBaglantiDurumu baglantiDurumu(const Cihaz &cihaz);

} // namespace kavilo
