#pragma once

// One row of the device directory (CihazRehberGorunumu): its widget, and the label maker
// and default colour the directory's other entries share with it.

#include "veritabani/kayitlar.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kavilo {

class AvatarGorseli;
class Zamanlayici;

// The state colour of a row whose device has none.
extern const QColor kGriMavi;

// A plain-text label of the directory, bold or not, its font scaled by `olcek`.
QLabel *_etiket(QWidget *ust, bool kalin, qreal olcek = 1.0);

// One row: a rounded frame on a gradient of its state colour (or a green border for a
// network device). A tap, a long press or a right click call back.
class RehberSatiri final : public QWidget {
public:
  enum class Tur {
    eslesmis,
    es,
    lan,
    grup
  };

  RehberSatiri(Tur tur, QWidget *ust);
  ~RehberSatiri() override;

  // New texts; the same ones as last time change nothing (a rebuild updates every row).
  void metinler(const QString &baslik, const QString &alt, const QString &sag, int okunmamis);
  void avatar(const QString &yol, const QString &ad);
  void simge(const QString &metin);

  QLabel *sagEtiketi() const { return sag_; }
  QPushButton *dugme() const { return dugme_; }
  Tur tur() const { return tur_; }
  // Kept aside hidden for another entry: the names go (no lookup finds a pooled row), the
  // summary's watch stops, a press in progress is forgotten.
  void havuzaGir();
  // Taken for another entry than the one it showed: nothing it showed counts as up to date.
  void baskaGirdiyeHazirla();
  QPointer<QObject> ozet; // the share summary's watch of a paired device's row
  std::function<QColor()> renk;
  std::function<void()> dokununca, menude;
  // A paired device's row as it was last built.
  std::optional<Cihaz> sonCihaz;
  int sonOkunmamis = 0;

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;

public:
  // Repaints when its colour is no longer the one painted; whether it did.
  bool renkTazele();
  // Repaints when the look `anahtar` stands for changed since the last call.
  void gorunumAnahtari(const QString &anahtar);

private:
  Tur tur_;
  QColor boyananRenk_;
  bool metinlerVar_ = false;
  QString sonBaslik_, sonAlt_, sonSag_, gorunum_;
  int sonOkunmamis_ = 0;
  std::unique_ptr<Zamanlayici> basili_;
  bool uzun_ = false;
  QHBoxLayout *avatarYeri_ = nullptr;
  QPointer<AvatarGorseli> avatar_;
  QString avatarYolu_, avatarAdi_;
  QLabel *simge_ = nullptr;
  QLabel *baslik_ = nullptr, *alt_ = nullptr, *sag_ = nullptr;
  QLabel *rozet_ = nullptr;
  QPushButton *dugme_ = nullptr;
};

} // namespace kavilo
