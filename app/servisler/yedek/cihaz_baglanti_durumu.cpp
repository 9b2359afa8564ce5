/*
 * Turns what the services hold in memory at this moment into one of four states for a paired
 * device. baglantiDurumu passes the record and the program's inputs to baglantiDurumuKarar, which
 * keeps no state of its own and goes from the strongest evidence to the weakest: a live
 * connection, the server's word, the last connection on record, then a default. The adapter looks
 * the internet roads up at each call, so a road installed later counts from the next question on.
 */
#include "servisler/yedek/cihaz_baglanti_durumu.h"

#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/son_bilinen_baglanti.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"

namespace kavilo {

namespace {

class ProgramGirdileri final : public BaglantiDurumuGirdileri {
public:
  bool servislerHazir() const override { return lanAg != nullptr; }
  bool lanUzerindeMi(const QString &id) const override { return LanAgServisi::cihazLanUzerindeMi(id); }
  bool webrtcBagliMi(const QString &id) const override {
    InternetSenkronYolu *i = internetSenkronYolu();
    return i && i->cihazWebrtcBagliMi(id);
  }
  bool sunucudaUyuyorMu(const QString &id) const override {
    const InternetSenkronYolu *i = internetSenkronYolu();
    return i && i->cihazSunucudaUyuyorMu(id);
  }
  std::optional<bool> sunucuCevrimiciMi(const QString &id) const override {
    const InternetSinyalYolu *s = internetSinyalYolu();
    return s ? s->sunucuCevrimiciMi(id) : std::nullopt;
  }
  bool erisimBasarisizMi(const QString &id) const override { return BaglantiSorguServisi::erisimBasarisizMi(id); }
  bool dogrulandiMi(const QString &id) const override { return SonBilinenBaglanti::dogrulandiMi(id); }
  bool acilisPenceresindeMi() const override { return SonBilinenBaglanti::acilisPenceresindeMi(); }
  std::optional<int> sonDurum(const QString &id) const override { return SonBilinenBaglanti::sonDurum(id); }
  // Without internet sync the answer is true, so the last test ends at yok instead of assuming the
  // internet.
  bool kirmiziGosterilsinMi(const QString &id) const override {
    const InternetSenkronYolu *i = internetSenkronYolu();
    return !i || i->cihazKirmiziGosterilsinMi(id);
  }
  void kaydet(const QString &id, int tur) const override { SonBilinenBaglanti::kaydet(id, tur); }
};

} // namespace

QColor baglantiDurumuRengi(CihazBaglantiDurumu d) {
  switch (d) {
  case CihazBaglantiDurumu::lan:
    return QColor(0x2E, 0x7D, 0x32);
  case CihazBaglantiDurumu::internet:
    return QColor(0x19, 0x76, 0xD2);
  case CihazBaglantiDurumu::uyuyor:
    return QColor(0x64, 0xB5, 0xF6);
  case CihazBaglantiDurumu::yok:
    // Leaves the switch for the red below, which also answers a value outside the enum.
    break;
  }
  return QColor(0xC6, 0x28, 0x28);
}

const BaglantiDurumuGirdileri &programGirdileri() {
  static const ProgramGirdileri g;
  return g;
}

CihazBaglantiDurumu baglantiDurumuKarar(const Cihaz &c, const BaglantiDurumuGirdileri &g) {
  const QString &id = c.cihazId;
  if (c.eslesmeKoptu || c.guvenToken.isEmpty() || !g.servislerHazir())
    return CihazBaglantiDurumu::yok;
  // Asked before WebRTC: a device connected both ways is shown as lan and recorded as 1, not 2.
  if (g.lanUzerindeMi(id)) {
    g.kaydet(id, 1);
    return CihazBaglantiDurumu::lan;
  }
  if (g.webrtcBagliMi(id)) {
    g.kaydet(id, 2);
    return CihazBaglantiDurumu::internet;
  }
  if (g.sunucudaUyuyorMu(id))
    return CihazBaglantiDurumu::uyuyor;
  // Unknown (nullopt) counts as offline. An online device whose last reach failed is not settled
  // here and falls through to the later tests.
  if (g.sunucuCevrimiciMi(id).value_or(false) && !g.erisimBasarisizMi(id))
    return CihazBaglantiDurumu::internet;
  // The record stands in only until the device is verified or the opening window ends. A
  // remembered LAN connection (1) gives internet, not lan, since nothing has confirmed the LAN
  // yet; no record, or another number, goes on to the last test.
  if (!g.dogrulandiMi(id) && g.acilisPenceresindeMi()) {
    const std::optional<int> son = g.sonDurum(id);
    if (son == 1 || son == 2)
      return CihazBaglantiDurumu::internet;
    if (son == 3)
      return CihazBaglantiDurumu::uyuyor;
  }
  if (g.kirmiziGosterilsinMi(id))
    return CihazBaglantiDurumu::yok;
  return CihazBaglantiDurumu::internet;
}

CihazBaglantiDurumu baglantiDurumu(const Cihaz &cihaz) { return baglantiDurumuKarar(cihaz, programGirdileri()); }

} // namespace kavilo
