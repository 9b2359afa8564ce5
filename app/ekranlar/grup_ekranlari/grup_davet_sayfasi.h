#pragma once

// The members screen's invite sheet: one row per candidate device with its avatar (the
// row's photo when it has one, else the initials of its handle or name), the person's
// title ("@handle", else the device name) and the device name below. Peer texts are
// plain, one line, elided to the row's width. A tap closes the sheet with that device.
// UI thread only.

#include "veritabani/kayitlar.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kavilo {

// The sheet's content: the bold title, then one row per device (a button named
// "davet_<cihazId>"); a click reports the row's device id.
QWidget *davetSayfasiIcerigi(const QString &baslik, const std::vector<Cihaz> &adaylar,
                             std::function<void(const QString &)> secildi);

// Opens the sheet over `baglam`'s window; the chosen device id, or none (Esc, the scrim,
// or the context went).
QCoro::Task<std::optional<QString>> davetSayfasiSec(QWidget *baglam, QString baslik, std::vector<Cihaz> adaylar);

} // namespace kavilo
