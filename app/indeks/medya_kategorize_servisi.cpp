#include "indeks/medya_kategorize_servisi.h"

#include "cekirdek/denetim.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/veritabani.h"

namespace kavilo {

QCoro::Task<void> MedyaKategorizeServisi::senkronGunEtiketleriniUygula(Veritabani &db, QString cihazId,
                                                                       QList<UzakGunEtiketi> etiketler) {
  if (etiketler.isEmpty())
    co_return;
  KAVILO_ASSERT(!cihazId.isEmpty(), co_return );
  for (const UzakGunEtiketi &e : etiketler) {
    const QString klasorAdi = klasorSonAd(e.klasor.trimmed()).trimmed();
    const QString gun = e.gun.trimmed();
    const QString etiket = e.etiket.trimmed();
    if (klasorAdi.isEmpty() || gun.isEmpty() || etiket.isEmpty())
      continue;
    const QString anahtar = uzakEtiketAnahtari(cihazId, klasorAdi);
    QCoro::Task<std::optional<GunEtiketi>> okuma = db.gunEtiketleri().gunEtiketiGetir(anahtar, gun);
    const std::optional<GunEtiketi> mevcut = co_await std::move(okuma);
    if (mevcut && mevcut->guncelleme.isValid() && mevcut->guncelleme.toMSecsSinceEpoch() >= e.guncellemeMs)
      continue;
    QCoro::Task<void> yazma = db.gunEtiketleri().gunEtiketiKaydet(anahtar, gun, etiket);
    co_await std::move(yazma);
  }
  birKezYaz(QStringLiteral("MedyaKategorizeServisi: gün etiketleri yedek klasörüne uygulanmadı (tarih ağacı yok)"));
}

} // namespace kavilo
