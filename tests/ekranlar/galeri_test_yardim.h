#pragma once

// Shared setup of the gallery screen tests: a fresh home, a fake clock, a database file
// and a preferences store of their own, and the plain cell drawer.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/deneme_hucre_cizici.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "platform/tercih_deposu.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <memory>

namespace kavilo::test {

inline OgelerCompanion galeriKaydi(const QString &uuid, const QString &klasor, const QString &ad, const QString &tur,
                                   const QDateTime &tarih) {
  auto k = OgelerCompanion::insert(uuid, klasor, ad, tur, tarih, tarih);
  k.goreliYol = ad;
  k.boyut = 1000;
  return k;
}

class GaleriOrtami {
public:
  GaleriOrtami()
      : kapsam(sahte), vt(ev.yol() + QStringLiteral("/galeri.sqlite")),
        depo(ev.yol() + QStringLiteral("/tercihler.json")) {
    AnaGaleriEkrani::tercihDeposuAyarla(&depo);
    if (!AnaGaleriEkrani::hucreCiziciFabrikasiVar())
      AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([](QObject *e) { return new DenemeHucreCizici(e); });
  }
  ~GaleriOrtami() {
    AnaGaleriEkrani::tercihDeposuAyarla(nullptr);
    // The store may not die with a save running: let the screens' writes finish first.
    for (int i = 0; i < 3; ++i) {
      olaylariIsle(50);
      tamamla(depo.mantiksalYaz(QStringLiteral("galeri_test_bitti"), true));
    }
  }

  void kaydet(std::vector<OgelerCompanion> l) { tamamla(vt.ogeler().ogeleriTopluKaydet(std::move(l)), 60000); }

  GeciciEv ev;
  SahteSaat sahte;
  SaatKapsami kapsam;
  Veritabani vt;
  TercihDeposu depo;
};

} // namespace kavilo::test
