#pragma once

// Where the link writes of the database send their notices: the link change log
// (servisler/baglanti_degisim_kaydi), installed by start-up with
// BaglantiSorgulari::baglantiDegisimAlicisiAyarla; until then the notices are skipped
// (logged once).
//
// Notices come on the UI thread after the write committed: `degisti` after an add or a
// change of a link's synced fields, `silindi` for each deleted link. Writes made for a
// sync merge or a restore send none.

#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QString>

namespace kavilo {

class BaglantiSorgulari::BaglantiDegisimAlicisi {
public:
  virtual ~BaglantiDegisimAlicisi() = default;
  virtual void degisti(const QString &uuid) = 0;
  virtual void silindi(const QString &uuid) = 0;
};

using BaglantiDegisimAlicisi = BaglantiSorgulari::BaglantiDegisimAlicisi;

} // namespace kavilo
