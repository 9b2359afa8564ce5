#pragma once

// The one entry of every "send" of the application (album menu, gallery, viewer, file
// browser, links, collage, camera): the send screen, bound at start-up. Until it is
// bound `gonderimVar()` is false and callers leave their send out. UI thread only.

#include "ekranlar/iletisim_arayuzu.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class Veritabani;

using GonderimAcici = std::function<QCoro::Task<std::optional<bool>>(Veritabani &, std::vector<GonderimDosyasi>)>;

// Binds the entry (an empty function unbinds it).
void gonderimGirisiAyarla(GonderimAcici acici);
// Whether a send screen can be opened.
bool gonderimVar();
// Opens the send screen over the files that exist: none when no file was left or no
// screen is bound (logged once), true after a send, none when the user closed it.
QCoro::Task<std::optional<bool>> gonderimEkraniniAc(Veritabani &vt, std::vector<GonderimDosyasi> dosyalar);

} // namespace kavilo
