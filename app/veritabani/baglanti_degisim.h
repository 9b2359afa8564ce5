#pragma once

// The link change log as the link writes of the database see it. The links subsystem
// installs its implementation with BaglantiSorgulari::baglantiDegisimKaydiAyarla; until then
// the notices are skipped (logged once).
//
// Notices come on the UI thread after the write committed: `degisti` after an add or a
// change of a link's synced fields, `silindi` for each deleted link. Writes made for a
// sync merge or a restore send none.

#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QString>

namespace kavilo {

class BaglantiSorgulari::BaglantiDegisimKaydi {
public:
  virtual ~BaglantiDegisimKaydi() = default;
  virtual void degisti(const QString &uuid) = 0;
  virtual void silindi(const QString &uuid) = 0;
};

using BaglantiDegisimKaydi = BaglantiSorgulari::BaglantiDegisimKaydi;

} // namespace kavilo
