#pragma once

// Password prompts in front of sensitive changes, every answer through the settings
// store's throttle.
//
// - `sifreSorDialogu`: one password field (shown as "•", focused), an error line, cancel
//   and confirm (Enter confirms); each try runs `dene` and the dialog closes with true
//   only when it answers right; a wrong try shows `yanlisAnahtari`'s text, a throttled
//   one "kilit_bekle". Escape or the window's close answers false. The confirm button
//   reads `onayMetni` ("tamam"'s text when empty).
// - `kilitSifreSor`: the lock settings' prompt. With a password stored the local check
//   decides; with none, `hesapSifresiDogrula` (the account's check on the server) under
//   the same throttle, and a yes stores the typed text as the app password. A stored
//   password that does not match never falls back to the account.
// UI thread only.

#include "servisler/ayarlar_servisi.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace kavilo {

using SifreDenemeIslevi = std::function<QCoro::Task<AyarlarServisi::SifreDenemesi>(QString)>;

QCoro::Task<bool> sifreSorDialogu(QWidget *baglam, QString ad, QString baslik, QString alanEtiketi,
                                  QString yanlisAnahtari, SifreDenemeIslevi dene, QString onayMetni = {});

QCoro::Task<bool> kilitSifreSor(QWidget *baglam, std::function<QCoro::Task<bool>(QString)> hesapSifresiDogrula);

} // namespace kavilo
