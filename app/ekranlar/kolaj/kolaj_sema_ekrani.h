#pragma once

// Where a collage starts: `kolajAyariSec` checks the number of photos picked (hints for 0
// and more than 15, the free layout at once for 1, a question for 10 to 15) and otherwise
// opens the layout picker with that count fixed; `kolajSemaSec` opens the picker with the
// settings of a previous choice. The picker shows the free-layout card and every template
// for the count as live previews in the paper's proportions, with the count, the
// orientation and framed or frameless cells; a tile's tap closes it with that choice.
// UI thread only.

#include "turev/kolaj/kolaj_modeli.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QPushButton;
class QScrollArea;

namespace kavilo {

class KolajSemaEkrani final : public QWidget {
  Q_OBJECT
public:
  KolajSemaEkrani(std::optional<KolajAyar> onceki, std::optional<int> sabitAdet, QWidget *ust = nullptr);

  int adet() const { return adet_; }
  bool yatay() const { return yatay_; }
  bool cerceveli() const { return cerceveli_; }
  void adetSec(int adet);
  void yataySec(bool yatay);
  void cerceveliSec(bool cerceveli);

  // The tiles now shown, the free-layout card first (object names "serbest" and the
  // template names); and whether a tile carries the mark of the previous choice.
  QList<QWidget *> karolar() const;
  bool isaretli(const QWidget *karo) const;
  QComboBox *adetSecici() const { return adetSecici_; }
  // A tile's tap: closes the screen with its settings.
  void sec(const KolajAyar &ayar);

  std::shared_ptr<std::optional<KolajAyar>> sonuc() const { return sonuc_; }

protected:
  void resizeEvent(QResizeEvent *olay) override;
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void yenidenKur();
  void yerlestir();

  std::optional<KolajAyar> onceki_;
  std::optional<int> sabitAdet_;
  int adet_ = 3;
  bool yatay_ = false;
  bool cerceveli_ = true;
  QComboBox *adetSecici_ = nullptr;
  QPushButton *dikey_ = nullptr, *yatayDugme_ = nullptr, *cerceveliDugme_ = nullptr, *cercevesiz_ = nullptr;
  QScrollArea *kaydirma_ = nullptr;
  QWidget *izgara_ = nullptr;
  QList<QWidget *> karolar_;
  std::shared_ptr<std::optional<KolajAyar>> sonuc_ = std::make_shared<std::optional<KolajAyar>>();
};

// Pushes the picker and completes with the choice, or nothing when it is left.
QCoro::Task<std::optional<KolajAyar>> kolajSemaSec(QWidget *baglam, std::optional<KolajAyar> onceki = {},
                                                   std::optional<int> sabitAdet = {});
// The collage settings for `adet` picked photos, or nothing (with a hint over `baglam`).
QCoro::Task<std::optional<KolajAyar>> kolajAyariSec(QWidget *baglam, int adet);

} // namespace kavilo
