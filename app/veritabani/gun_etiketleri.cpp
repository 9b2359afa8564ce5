/*
 * Day label operations as members of the database object itself, passing lambdas straight to its
 * own calistir and izle. Writes upsert one row; reads return one label, the whole table or a watch
 * on it.
 */
#include "cekirdek/saat.h"
#include "veritabani/veritabani.h"

namespace kavilo {

QCoro::Task<void> Veritabani::gunEtiketiKaydet(QString klasorYolu, QString gun, QString etiket) {
  // Built before the lambda, which then carries a finished record and needs no clock.
  auto kayit = GunEtiketleriCompanion::insert(klasorYolu, gun, etiket, saat().simdi());
  return calistir([kayit](vt::SqlBaglantisi &b) { b.ekle(kayit, vt::EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::optional<GunEtiketi>> Veritabani::gunEtiketiGetir(QString klasorYolu, QString gun) {
  return calistir([klasorYolu, gun](vt::SqlBaglantisi &b) -> std::optional<GunEtiketi> {
    auto l = b.sec<GunEtiketleriTable>(vt::ve(vt::esittir("klasor_yolu", klasorYolu), vt::esittir("gun", gun)), {}, 1);
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<std::vector<GunEtiketi>> Veritabani::tumGunEtiketleri() {
  return calistir([](vt::SqlBaglantisi &b) { return b.sec<GunEtiketleriTable>(); });
}

SonDegerAkisi<std::vector<GunEtiketi>> Veritabani::gunEtiketleriniIzle() {
  // Names the table the query reads; change both together.
  return izle<std::vector<GunEtiketi>>({QStringLiteral("gun_etiketleri")},
                                       [](vt::SqlBaglantisi &b) { return b.sec<GunEtiketleriTable>(); });
}

} // namespace kavilo
