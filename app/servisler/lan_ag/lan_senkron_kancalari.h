#pragma once

// The sync port's hooks as the program sets them: what the server serves becomes the
// transfer queue's outgoing rows and access-log records, and a pull of a peer's index
// becomes a running gallery-information job. UI thread only, as the hooks are.

#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_sunucusu.h"

namespace kavilo {

class AktarimKuyrugu;
class IletisimLogServisi;
class Veritabani;

// The server's hooks over `kuyruk` and `log` (both must outlive the server).
// `senkronTetikle` is left empty: the automatic sync it starts is not built yet.
// With `db` (which must outlive the server too), an own device's accepted backup
// folders go into its accepted list (GelenYedekKabul, otoKabulKaydet) and the peers'
// deletions into the deletion collector (GelenSilmeToplayici).
LanSunucuKancalari lanSunucuKancalari(AktarimKuyrugu &kuyruk, IletisimLogServisi &log, Veritabani *db = nullptr);

// The client's hooks over `kuyruk`: a pull shows as a gallery-information download row of
// the device, with the merged entries as its progress; it ends with the pull. With `db`
// (which must outlive the client), a sync trigger carries the folders that back up to
// the peer automatically (otoKabulKlasorAdlari).
LanIstemciKancalari lanIstemciKancalari(AktarimKuyrugu &kuyruk, Veritabani *db = nullptr);

} // namespace kavilo
