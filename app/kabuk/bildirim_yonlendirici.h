#pragma once

// What a notification click or action does in the root view.
//
// - "iletisim:{device id}" or "grup:{group id}" without an action: opens that
//   conversation, unless it is already the top page; while the navigator is not ready
//   it tries again every 400 ms, 12 times at most, then gives up.
// - An action "teklif_toplu_kabul_{ids}" / "teklif_toplu_red_{ids}" (ids joined by ","):
//   each non-empty id accepted or refused; "teklif_kabul_{id}" / "teklif_red_{id}" one.
// - Anything else brings the window forward.
// The pending action a departed process left ("bekleyen_bildirim_aksiyon") is taken once
// after the first frame and run as an action. UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class TercihDeposu;

struct BildirimYonlendirici {
  // Opens a conversation (a device id or a group id, the other empty): true once done
  // (also when it was on top already), false while no navigator can take it.
  std::function<bool(QString cihazId, QString kumeId)> sohbetAc;
  // Accepts (true) or refuses an offer batch's ids; the notification's id when it came
  // from one (0 otherwise).
  std::function<void(QStringList ids, bool kabul, uint bildirimId)> teklifYanitla;
  std::function<void()> oneGetir;
};

inline constexpr int kBildirimAcmaDenemesi = 12;
inline constexpr qint64 kBildirimAcmaAraligiMs = 400;

void bildirimEtkilesimi(std::shared_ptr<const BildirimYonlendirici> y, QString payload, std::optional<QString> eylem,
                        uint bildirimId = 0);
// Opens the conversation of a payload, with the retries above; whether it opened.
QCoro::Task<bool> iletisimBildirimiAc(std::shared_ptr<const BildirimYonlendirici> y, QString payload);
QCoro::Task<void> bekleyenBildirimAksiyonuIsle(TercihDeposu &depo, std::shared_ptr<const BildirimYonlendirici> y);

class Veritabani;
// The process's router: conversations open on the navigator (not again when on top),
// offer answers go to the root view's offers, the window comes forward.
std::shared_ptr<const BildirimYonlendirici> uygulamaBildirimYonlendiricisi(Veritabani *db);
// Installs it as the notifications' click hook and as the conversation and group
// services' notification hook.
void bildirimEtkilesiminiKur(Veritabani *db);

} // namespace kavilo
