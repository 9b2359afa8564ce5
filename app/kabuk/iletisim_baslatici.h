#pragma once

// The shell's side of the conversations: the process's blocked list and conversation
// service, made once the signalling client exists (start-up step 17), and the
// conversation start (`iletisimBaslat`), run once per process by the gated start (step
// 18) and at the end of setup. The start sets the service's Wi-Fi question and
// share-changed hooks, resets the thumbnails' error stamps once
// ("thumb_hata_sifir_287") and starts the service, which sets the file transfer's accept
// and bulk-send hooks (a send of files to one device becomes a conversation offer). The
// notification hooks are the root view's (bildirim_yonlendirici.h). UI thread only.

#include "servisler/eslesme/internet_eslesme_isleyicisi.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

// Makes the process's EngelServisi and IletisimServisi over `db`, `ayarlar` and
// `internetEslesme` (once; nothing without them, logged once).
void iletisimServisleriniKur();

// The conversation start, once per process (nothing before iletisimServisleriniKur).
void iletisimBaslat();

// Whether a large own-device item waits for Wi-Fi (true), goes over mobile data (false)
// or is cancelled (none): a dialog over the main window while it is shown, otherwise
// true at once (a question nobody sees would wait for ever). `gonderen`: this device
// sends (else it downloads).
QCoro::Task<std::optional<bool>> iletisimWifiSorusu(qint64 bayt, bool gonderen);

class InternetEslesmeIsleyicisi;

// The pairing handler's hooks into the conversations: an ordinary request becomes a
// record of the conversation with its sender (and a notification), a requester's cancel
// closes it, and an own request's outcome reaches its record.
InternetEslesmeIsleyicisi::Kancalar iletisimEslesmeKancalari();
// The conversation service's answers to pairing requests go through `isleyici` (accept)
// and the signalling client (refuse, withdraw). Nothing without the service.
void iletisimEslesmeYanitlariniBagla(InternetEslesmeIsleyicisi *isleyici);

} // namespace kavilo
