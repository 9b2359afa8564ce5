#pragma once

// The TV menu: the tall bottom sheet from which casting is steered. It names the TV and
// what it shows (or offers to choose one), carries the remote (position row, resume,
// volume, seek, play/pause, stand-by), the stream quality cards and the switch that fits
// the current video, and, when a screen registered them in `TvMenusuKaynagi`, one card
// per found stream and that screen's extra section. Every control calls the casting
// controller; the menu redraws from the controller, its resume position, its preparation
// and `TvMenusuKaynagi` (the position row follows the position by itself). UI thread only.

#include "cekirdek/akis.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kavilo {

class YayinKonumSatiri;

// Opens the TV menu over `baglam`'s window; completes when it closes. `TvMenusuKaynagi::
// acik()` is true exactly that long (also when it could not be shown).
QCoro::Task<void> tvMenusuAc(QWidget *baglam);

// The header's status line for the controller's state (empty with no TV).
QString tvMenusuDurumSatiri();

class TvMenusu final : public QWidget {
  Q_OBJECT
public:
  // `kapat` closes the sheet that carries the menu.
  explicit TvMenusu(std::function<void()> kapat, QWidget *ust = nullptr);
  ~TvMenusu() override;

  QLabel *baslik() const { return baslik_; }
  QLabel *durumSatiri() const { return durum_; }
  YayinKonumSatiri *konumSatiri() const { return konum_; }
  QWidget *akisBolumu() const { return akisBolumu_; }
  // The state changed: show it (a rebuild of the stream cards waits for the loop's turn).
  void tazele();
  void akislariKur();

private:
  void kur();
  QWidget *kumandaKur(QWidget *ust);
  QWidget *kaliteKur(QWidget *ust);
  void akislariPlanla();
  void kapatVe(std::function<void()> sonra);

  std::function<void()> kapat_;
  QVBoxLayout *yerlesim_ = nullptr;
  QToolButton *guc_ = nullptr;
  QLabel *daire_ = nullptr;
  QLabel *baslik_ = nullptr;
  QLabel *durum_ = nullptr;
  QPushButton *tvSec_ = nullptr;
  QWidget *kumanda_ = nullptr;
  YayinKonumSatiri *konum_ = nullptr;
  QPushButton *devam_ = nullptr;
  QToolButton *geri_ = nullptr;
  QToolButton *oynat_ = nullptr;
  QToolButton *ileri_ = nullptr;
  QToolButton *dur_ = nullptr;
  QLabel *ses_ = nullptr;
  QPushButton *bekletYazili_ = nullptr;
  QWidget *kalite_ = nullptr;
  std::vector<std::pair<int, QPushButton *>> kaliteKartlari_;
  QWidget *sarmaAnahtari_ = nullptr;
  QWidget *otomatikAnahtari_ = nullptr;
  QWidget *akisBolumu_ = nullptr;
  QVBoxLayout *akisYerlesim_ = nullptr;
  bool akisKayitli_ = false;
  bool akisPlanli_ = false;
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
