#pragma once

// The seed panel: a title, the swatches for the current seed (a click changes the seed
// through TemaServisi) and a preview strip. Follows the seed. UI thread only.

#include "cekirdek/akis.h"

#include <QWidget>

namespace kavilo {

class TemaRenkSecici;

// Title, swatches for the current seed (a click changes the seed) and a preview strip.
class TemaRengiPaneli : public QWidget {
  Q_OBJECT
public:
  explicit TemaRengiPaneli(const QString &baslik, QWidget *ebeveyn = nullptr);
  TemaRenkSecici *secici() const { return secici_; }

private:
  TemaRenkSecici *secici_;
  QWidget *onizleme_;
  Abonelik seedAboneligi_;
};

} // namespace kavilo
