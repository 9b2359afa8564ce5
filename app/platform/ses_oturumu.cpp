/*
 * Provides the single instance, built on first use, whose configuration call logs a notice and
 * returns false.
 */
#include "platform/ses_oturumu.h"

#include "cekirdek/denetim.h"

namespace kavilo {

SesOturumu &SesOturumu::ornek() {
  static SesOturumu o;
  return o;
}

bool SesOturumu::muzikIcinYapilandir() {
  birKezYaz(QStringLiteral("SesOturumu: bu platformda uygulamaya ait bir ses oturumu yok; kesinti ve çıkışın "
                           "gitmesi olayları gelmez"));
  return false;
}

} // namespace kavilo
