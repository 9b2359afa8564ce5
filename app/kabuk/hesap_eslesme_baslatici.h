#pragma once

// The start of the account-level pairing services, once setup is complete and the
// signalling client exists: the pairing-settings backup and restore (with the shell's
// folder dialog and summary), own-device auto-pairing and the relayed
// "klasor_eslesme_kaldir". When a restore is needed it runs now; when it takes nothing,
// the account's own devices are asked to pair silently instead. Later calls do nothing.
// UI thread only.

namespace kavilo {

void hesapEslesmeServisleriniBaslat();

} // namespace kavilo
