/*
 * Each coroutine finishes without waiting for anything, and they share one log line; the
 * per-device refresh alone looks at its argument first, so a device with a broken pairing returns
 * before anything is logged.
 */
#include "servisler/senkron/profil_senkron_servisi.h"

#include "cekirdek/denetim.h"

namespace kavilo {

namespace {

void yokYaz() {
  birKezYaz(QStringLiteral("ProfilSenkron: sinyal istemcisi ve hesap sunucusu bu sürümde yok; "
                           "eşleşmiş cihazların profilleri ve kendi fotoğrafı sunucudan tazelenmez"));
}

} // namespace

QCoro::Task<void> peerProfiliTazele(Veritabani &veritabani, Cihaz cihaz) {
  (void)veritabani;
  if (cihaz.eslesmeKoptu)
    co_return;
  yokYaz();
  co_return;
}

QCoro::Task<void> tumEslesmisleriProfilDegistiBildir(Veritabani &veritabani) {
  (void)veritabani;
  yokYaz();
  co_return;
}

QCoro::Task<bool> benimProfiliTazele() {
  yokYaz();
  co_return false;
}

} // namespace kavilo
