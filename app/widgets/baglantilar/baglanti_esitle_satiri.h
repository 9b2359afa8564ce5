#pragma once

// The link sync switch of one of the user's own devices, as the device's settings page
// shows it: a card with a link icon, the title "baglanti_esitle_baslik" (bold), the
// explanation "baglanti_esitle_aciklama" and a compact switch. Until the stored state is
// read the switch shows off and takes no input. Turning it on shows at once, stores the
// state and syncs with the device asking it to switch on too (BaglantiEsitlemeServisi::
// esitle with `bildir`); turning it off only stores it. UI thread only.

#include "veritabani/kayitlar.h"

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;

namespace kavilo {

class Veritabani;

// The compact switch: a rounded track with a knob, primary when on.
class KucukAnahtar : public QCheckBox {
  Q_OBJECT
public:
  explicit KucukAnahtar(QWidget *ust = nullptr);
  QSize sizeHint() const override { return {40, 22}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *) override;
  bool hitButton(const QPoint &) const override { return true; }
};

class BaglantiEsitleSatiri : public QWidget {
  Q_OBJECT
public:
  BaglantiEsitleSatiri(Veritabani &db, Cihaz cihaz, QWidget *ust = nullptr);

  bool yuklendi() const { return yuklendi_; }
  KucukAnahtar *anahtar() const { return anahtar_; }
  // What the switch does when operated (the switch calls it; tests too).
  void ayarla(bool acik);

signals:
  void yuklendiSinyali();

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QCoro::Task<void> yukle();
  QCoro::Task<void> uygula(bool acik);

  Veritabani &db_;
  Cihaz cihaz_;
  bool yuklendi_ = false;
  KucukAnahtar *anahtar_ = nullptr;
};

} // namespace kavilo
