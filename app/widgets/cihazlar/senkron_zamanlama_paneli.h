#pragma once

// When automatic sync runs happen, for Wi-Fi and for mobile data: a view over the sync
// schedule service with no state of its own. Each block chooses a frequency; while it is
// "at a set time" it also shows the time of day (the locale's short form), which a tap
// changes through a time picker (dismissing it changes nothing). Every choice is stored
// at once by the service. UI thread only.

#include "cekirdek/akis.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QPushButton;

namespace kavilo {

enum class SenkronZamanlamaSikligi;

class SenkronZamanlamaPaneli final : public QWidget {
  Q_OBJECT
public:
  explicit SenkronZamanlamaPaneli(QString baslik, QWidget *ust = nullptr);

  // The label of a frequency.
  static QString siklikAdi(SenkronZamanlamaSikligi s);

private:
  QWidget *agBolumu(bool wifi);
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
