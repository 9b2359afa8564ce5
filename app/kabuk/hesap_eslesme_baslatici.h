#pragma once

// The start of the account-level pairing services, once setup is complete and the
// signalling client exists: the pairing-settings backup and restore (with the shell's
// folder dialog and summary) and own-device auto-pairing. A restore marked as needed runs
// on the service's own timers; after the setup's sign-in it runs at once, through
// `eslesmeleriGeriKurBaslat`. Later calls do nothing. UI thread only.

#include "servisler/internet/internet_eslesme_kayitlari.h"

#include <QList>

namespace kavilo {

void hesapEslesmeServisleriniBaslat();

// A relayed "klasor_eslesme_kaldir" of `cihazId` (the internet sync's dispatcher calls it
// once the pairing is intact): the sender's index stamp goes to 0 and, when it is on the
// LAN, its whole index is fetched again there (else at the next pull). In the background.
void klasorKaldirmaIsle(const QString &cihazId);

// After the setup: the restore, else the sign-in's account pairings and own devices
// asked again (the transient messages on the shell's window), in the background.
void eslesmeleriGeriKurBaslat(QList<HesapEslesme> hesapEslesmeleri, QList<HesapCihaz> kendiCihazlar);

} // namespace kavilo
