#pragma once

// How a paired device can be reached now, as views show it: `CihazBaglantiIkonu` is an
// icon with its tooltip (Wi-Fi: LAN, signal bars: internet, moon: asleep, a no-entry
// sign: not reachable), and `CihazBaglantiCanli` calls its owner back whenever the
// connection picture changes (the LAN service's online set, the internet sync's
// connection version), so that every state it shows is asked again. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <vector>

namespace kavilo {

class CihazBaglantiCanli final : public QObject {
  Q_OBJECT
public:
  // Whether the services the decision reads exist yet (the LAN service; the internet
  // inputs count as negative while absent).
  static bool servislerHazir();

  // Calls `yenile` on every change. Without the services it listens to nothing until a
  // later `baglan()` finds them.
  CihazBaglantiCanli(QObject *ust, std::function<void()> yenile);
  // Starts listening when the services exist now and it does not listen yet.
  void baglan();
  bool dinliyorMu() const { return !abonelikler_.empty(); }

private:
  std::function<void()> yenile_;
  std::vector<Abonelik> abonelikler_;
};

class CihazBaglantiIkonu final : public QWidget {
  Q_OBJECT
public:
  CihazBaglantiIkonu(Cihaz cihaz, int boyut, QWidget *ust = nullptr);

  static CihazBaglantiDurumu durum(const Cihaz &cihaz);
  // The tooltip text of a state.
  static QString ipucu(CihazBaglantiDurumu d);
  CihazBaglantiDurumu sonDurum() const { return durum_; }

protected:
  void paintEvent(QPaintEvent *olay) override;

private:
  void tazele();
  Cihaz cihaz_;
  int boyut_;
  CihazBaglantiDurumu durum_ = CihazBaglantiDurumu::yok;
  CihazBaglantiCanli *canli_ = nullptr;
};

} // namespace kavilo
