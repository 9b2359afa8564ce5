#pragma once

// The one row element of the settings lists: a calm card (corner radius 16, the high
// surface-container colour, the thin border and soft shadow of the calm surface) holding
// an icon, a title with an optional one-line subtitle, and an optional trailing element.
// A card with a tap action is clickable (mouse, Space and Enter once focused). UI thread.

#include "widgets/cizgi_simgeleri.h"

#include <QWidget>

#include <functional>

namespace kavilo {

class AyarKutusu : public QWidget {
  Q_OBJECT
public:
  explicit AyarKutusu(std::function<void()> dokun = {}, QWidget *ust = nullptr);
  // Puts `w` inside the card (once).
  void icerikKoy(QWidget *w);
  bool tiklanir() const { return bool(dokun_); }

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;
  void keyPressEvent(QKeyEvent *olay) override;

private:
  std::function<void()> dokun_;
};

// Icon, title and subtitle are painted by the row itself (a list of a dozen rows made
// of labels took several times as long to open); the trailing element is a child at the
// end. The card carries the title and subtitle as its accessible name and description.
class AyarSatiri : public QWidget {
  Q_OBJECT
public:
  AyarSatiri(const QString &baslik, Simge simge, const QString &altBilgi, QWidget *sonEk, bool kirmizi,
             QWidget *ust = nullptr);
  const QString &baslikMetni() const { return baslik_; }
  const QString &altBilgiMetni() const { return alt_; }
  void altBilgiAyarla(const QString &metin);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void changeEvent(QEvent *olay) override;

private:
  QFont baslikYazisi() const;
  QFont altYazisi() const;

  QString baslik_;
  QString alt_;
  Simge simge_;
  bool kirmizi_;
  QWidget *sonEk_ = nullptr;
};

// A card holding an AyarSatiri: the settings lists' row. Its object name is `ad`; the
// row inside is "<ad>_satir".
AyarKutusu *ayarSatiriGorunumu(QWidget *ust, const QString &ad, const QString &baslik, Simge simge,
                               std::function<void()> dokun, const QString &altBilgi = {}, QWidget *sonEk = nullptr,
                               bool kirmizi = false);

} // namespace kavilo
