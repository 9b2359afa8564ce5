#pragma once

// Typed operations of one table run as jobs of the database object (see SqlBaglantisi
// for their meaning). For the database's own code and its tests; callers use the query
// classes of the data areas.

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

namespace kavilo::vt {

template <typename O>
QCoro::Task<qint64> ekle(Veritabani &v, O o, EklemeKipi kip = EklemeKipi::Duz) {
  return v.calistir([o = std::move(o), kip](SqlBaglantisi &b) { return b.ekle(o, kip); });
}
template <typename O>
QCoro::Task<qint64> guncelle(Veritabani &v, O o, Kosul k) {
  return v.calistir([o = std::move(o), k = std::move(k)](SqlBaglantisi &b) { return b.guncelle(o, k); });
}
template <typename Tb>
QCoro::Task<qint64> sil(Veritabani &v, Kosul k = {}) {
  return v.calistir([k = std::move(k)](SqlBaglantisi &b) { return b.template sil<Tb>(k); });
}
template <typename Tb>
QCoro::Task<std::vector<typename Tb::Kayit>> sec(Veritabani &v, Kosul k = {}, QString sira = {},
                                                 std::optional<qint64> limit = std::nullopt) {
  return v.calistir([k = std::move(k), sira = std::move(sira), limit](SqlBaglantisi &b) {
    return b.template sec<Tb>(k, sira, limit);
  });
}

} // namespace kavilo::vt
