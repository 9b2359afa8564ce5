#include "ekranlar/ekran_kancalari.h"

#include "cekirdek/denetim.h"

#include <QString>
#include <QWidget>

namespace kavilo {

EkranKancalari &ekranKancalari() {
  static EkranKancalari k;
  return k;
}

void anasayfaEkranIt(QWidget *sayfa) {
  if (auto &it = ekranKancalari().it) {
    it(sayfa);
    return;
  }
  birKezYaz(QStringLiteral("Anasayfa: gezgin yok, ekran açılmıyor"));
  delete sayfa;
}

} // namespace kavilo
