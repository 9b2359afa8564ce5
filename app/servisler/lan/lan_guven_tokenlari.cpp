/*
 * Holds the accepted tokens and the known device addresses as two separate lists, each behind its
 * own mutex, so a token check does not wait for an address update.
 */
#include "servisler/lan/lan_guven_tokenlari.h"

#include "cekirdek/lan_tel_sifreleme.h"

namespace kavilo {

void GuvenTokenKumesi::degistir(QStringList tokenlar) {
  tokenlar.removeAll(QString());
  {
    std::lock_guard kilit(tokenKilidi_);
    tokenlar_ = std::move(tokenlar);
  }
  // Raised after the new list is stored, so a reader that sees the new generation finds tokens at
  // least that new.
  nesil_.fetch_add(1, std::memory_order_acq_rel);
}

qsizetype GuvenTokenKumesi::boyut() const {
  std::lock_guard kilit(tokenKilidi_);
  return tokenlar_.size();
}

void GuvenTokenKumesi::adresleriDegistir(QStringList adresler) {
  adresler.removeAll(QString());
  adresler.removeDuplicates();
  while (adresler.size() > kAdresEnFazla)
    adresler.removeFirst();
  std::lock_guard kilit(adresKilidi_);
  adresler_ = std::move(adresler);
}

void GuvenTokenKumesi::adresEkle(const QString &adres) {
  if (adres.isEmpty())
    return;
  std::lock_guard kilit(adresKilidi_);
  // Removing first moves a known address to the newest end, so it outlasts addresses proved
  // earlier.
  adresler_.removeAll(adres);
  adresler_ << adres;
  while (adresler_.size() > kAdresEnFazla)
    adresler_.removeFirst();
}

bool GuvenTokenKumesi::eslesmisAdresMi(const QString &adres) const {
  std::lock_guard kilit(adresKilidi_);
  return adresler_.contains(adres);
}

bool GuvenTokenKumesi::kabulEdilirMi(const QString &token) const {
  std::lock_guard kilit(tokenKilidi_);
  return guvenTokenKabulEdilirMi(tokenlar_, token);
}

} // namespace kavilo
