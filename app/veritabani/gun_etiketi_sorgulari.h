#pragma once

// Day labels of folders.
//
// Reached through the database object (Veritabani::gunEtiketleri()); every operation runs on its
// worker as described in veritabani.h. Call from the UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class Veritabani;

class GunEtiketiSorgulari {
public:
  explicit GunEtiketiSorgulari(Veritabani &db) : db_(db) {}
  GunEtiketiSorgulari(const GunEtiketiSorgulari &) = delete;
  GunEtiketiSorgulari &operator=(const GunEtiketiSorgulari &) = delete;

  // ---- Day labels (gun_etiketleri) ----
  // Inserts the label with guncelleme = now, or replaces etiket and guncelleme of the
  // existing row of that folder and day.
  QCoro::Task<void> gunEtiketiKaydet(QString klasorYolu, QString gun, QString etiket);
  QCoro::Task<std::optional<GunEtiketi>> gunEtiketiGetir(QString klasorYolu, QString gun);
  QCoro::Task<std::vector<GunEtiketi>> tumGunEtiketleri();
  SonDegerAkisi<std::vector<GunEtiketi>> gunEtiketleriniIzle();

private:
  Veritabani &db_;
};

} // namespace kavilo
