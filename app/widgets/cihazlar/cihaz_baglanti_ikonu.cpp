/*
 * Keeps a device's reachability icon in step with the connection services. The listener subscribes
 * to the LAN service and, when there is one, to the internet sync path. A signal from either runs
 * one callback that ignores the delivered value and derives the state again from the stored
 * device. Painting reads only the cached state.
 */
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"

#include "l10n/app_l10n.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QPainter>

namespace kavilo {

bool CihazBaglantiCanli::servislerHazir() { return lanAg != nullptr; }

CihazBaglantiCanli::CihazBaglantiCanli(QObject *ust, std::function<void()> yenile)
    : QObject(ust), yenile_(std::move(yenile)) {
  baglan();
}

void CihazBaglantiCanli::baglan() {
  // A repeated call must not add second subscriptions, or one change would run the callback more
  // than once.
  if (dinliyorMu() || !servislerHazir())
    return;
  abonelikler_.push_back(lanAg->cevrimiciCihazlar().dinle(this, [this](const auto &) {
    if (yenile_)
      yenile_();
  }));
  if (const InternetSenkronYolu *i = internetSenkronYolu())
    abonelikler_.push_back(i->baglantiSurumu().dinle(this, [this](const auto &) {
      if (yenile_)
        yenile_();
    }));
}

CihazBaglantiIkonu::CihazBaglantiIkonu(Cihaz cihaz, int boyut, QWidget *ust)
    : QWidget(ust), cihaz_(std::move(cihaz)), boyut_(boyut) {
  setFixedSize(boyut_, boyut_);
  // The listener is a child of this widget and goes with it, so the captured `this` stays valid
  // for its callbacks.
  canli_ = new CihazBaglantiCanli(this, [this] { tazele(); });
  tazele();
}

CihazBaglantiDurumu CihazBaglantiIkonu::durum(const Cihaz &cihaz) { return baglantiDurumu(cihaz); }

QString CihazBaglantiIkonu::ipucu(CihazBaglantiDurumu d) {
  switch (d) {
  case CihazBaglantiDurumu::lan:
    return AppL10n::t(QStringLiteral("baglanti_lan"));
  case CihazBaglantiDurumu::internet:
    return AppL10n::t(QStringLiteral("baglanti_internet"));
  case CihazBaglantiDurumu::uyuyor:
    return AppL10n::t(QStringLiteral("baglanti_uyuyor"));
  case CihazBaglantiDurumu::yok:
    // The unreachable state leaves the switch and shares the final return with values outside the
    // enum.
    break;
  }
  return AppL10n::t(QStringLiteral("baglanti_yok"));
}

void CihazBaglantiIkonu::tazele() {
  // State, tooltip and accessible name are set in one step, so they agree at the next paint.
  durum_ = durum(cihaz_);
  setToolTip(ipucu(durum_));
  setAccessibleName(toolTip());
  update();
}

void CihazBaglantiIkonu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  Simge s = Simge::engel;
  if (durum_ == CihazBaglantiDurumu::lan)
    s = Simge::wifi;
  else if (durum_ == CihazBaglantiDurumu::internet)
    s = Simge::hucresel;
  else if (durum_ == CihazBaglantiDurumu::uyuyor)
    s = Simge::ay;
  simgeCiz(p, s, QRectF(rect()), widgets::tema().renkler.onSurface);
}

} // namespace kavilo
