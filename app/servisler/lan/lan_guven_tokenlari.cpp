#include "servisler/lan/lan_guven_tokenlari.h"

#include "cekirdek/lan_tel_sifreleme.h"

namespace kavilo {

void GuvenTokenKumesi::degistir(QStringList tokenlar) {
  tokenlar.removeAll(QString());
  tokenlar_ = std::move(tokenlar);
  ++nesil_;
}

bool GuvenTokenKumesi::kabulEdilirMi(const QString &token) const { return guvenTokenKabulEdilirMi(tokenlar_, token); }

} // namespace kavilo
