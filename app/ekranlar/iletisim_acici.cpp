/*
 * Keeps one process-wide opener function and forwards each request to open a conversation to it. A
 * later install replaces the earlier one, and an empty function counts as none.
 */
#include "ekranlar/iletisim_acici.h"

#include "cekirdek/denetim.h"

namespace kavilo {

namespace {
IletisimAcici &_acici() {
  static IletisimAcici a;
  return a;
}
} // namespace

void iletisimAciciKur(IletisimAcici acici) { _acici() = std::move(acici); }

bool iletisimAciciVar() { return static_cast<bool>(_acici()); }

void iletisimAc(QWidget *baglam, Veritabani &db, const QString &cihazId, const QString &kumeId) {
  if (IletisimAcici &a = _acici())
    a(baglam, db, cihazId, kumeId);
  else
    birKezYaz(QStringLiteral("IletisimAcici: sohbet ekranı kurulmadı → sohbet açılmadı."));
}

} // namespace kavilo
