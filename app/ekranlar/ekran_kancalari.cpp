#include "ekranlar/ekran_kancalari.h"

namespace kavilo {

EkranKancalari &ekranKancalari() {
  static EkranKancalari k;
  return k;
}

} // namespace kavilo
