/*
 * Reads and writes day labels by handing the database object a lambda that works on its
 * connection. None of these methods is a coroutine, so their parameters are gone once they return;
 * the lambdas therefore capture copies.
 */
#include "veritabani/gun_etiketi_sorgulari.h"
#include "cekirdek/saat.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

namespace kavilo {

QCoro::Task<void> GunEtiketiSorgulari::gunEtiketiKaydet(QString klasorYolu, QString gun, QString etiket) {
  // The stamp is taken at the call, not when the worker gets to the write.
  auto kayit = GunEtiketleriCompanion::insert(klasorYolu, gun, etiket, saat().simdi());
  return db_.calistir([kayit](vt::SqlBaglantisi &b) { b.ekle(kayit, vt::EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::optional<GunEtiketi>> GunEtiketiSorgulari::gunEtiketiGetir(QString klasorYolu, QString gun) {
  return db_.calistir([klasorYolu, gun](vt::SqlBaglantisi &b) -> std::optional<GunEtiketi> {
    auto l = b.sec<GunEtiketleriTable>(vt::ve(vt::esittir("klasor_yolu", klasorYolu), vt::esittir("gun", gun)), {}, 1);
    // front() on an empty result would be undefined, so no match becomes nullopt.
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<std::vector<GunEtiketi>> GunEtiketiSorgulari::tumGunEtiketleri() {
  return db_.calistir([](vt::SqlBaglantisi &b) { return b.sec<GunEtiketleriTable>(); });
}

SonDegerAkisi<std::vector<GunEtiketi>> GunEtiketiSorgulari::gunEtiketleriniIzle() {
  return db_.izle<std::vector<GunEtiketi>>({QStringLiteral("gun_etiketleri")},
                                           [](vt::SqlBaglantisi &b) { return b.sec<GunEtiketleriTable>(); });
}

} // namespace kavilo
