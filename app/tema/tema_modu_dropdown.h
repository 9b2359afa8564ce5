#pragma once

// The theme mode drop-down: system, light, dark. Follows TemaServisi's mode and changes
// it. UI thread only.

#include "cekirdek/akis.h"

#include <QComboBox>

namespace kavilo {

class TemaModuDropdown : public QComboBox {
  Q_OBJECT
public:
  explicit TemaModuDropdown(QWidget *ebeveyn = nullptr);

protected:
  void changeEvent(QEvent *olay) override;

private:
  void metinleriKoy();

  bool kuruluyor_ = true;

  Abonelik abonelik_;
  Abonelik dilAboneligi_;
};

} // namespace kavilo
