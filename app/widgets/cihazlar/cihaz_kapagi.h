#pragma once

// The cover of one paired device, selectable, for the grids of the album sharing screen
// and the send screen: a gradient of the device's connection colour (plain red for a
// broken pairing), its icon, "@user" or its name, the owner's avatar, and its item count
// and size; a selection circle at the top left and the state icon at the top right.
// Names come from peers: they are drawn as plain text, shortened at user-perceived
// character boundaries. The owner's photo is decoded on a worker within the decoder's
// allocation limit. It repaints on every change of the connection picture and follows
// the device's shared summary. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"
#include "veritabani/kayitlar.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kavilo {

class CihazBaglantiCanli;
class Veritabani;

class CihazKapagi : public QWidget {
  Q_OBJECT
public:
  CihazKapagi(Cihaz cihaz, Veritabani *vt, std::function<void()> dokununca, bool secili, QWidget *ust = nullptr);

  void seciliAyarla(bool secili);
  bool secili() const { return secili_; }
  const Cihaz &cihaz() const { return cihaz_; }

  // The colour the background is made from: red for a broken pairing, else the state's.
  static QColor durumRengi(const Cihaz &c, CihazBaglantiDurumu d);
  // "@user" when the user name is set, else the device name.
  static QString gorunenAd(const Cihaz &c);
  // The state shown now (asked again on every change of the connection picture).
  CihazBaglantiDurumu durum() const { return durum_; }
  qint64 sayi() const { return sayi_; }
  qint64 boyut() const { return boyut_; }

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  void tazele();

  Cihaz cihaz_;
  std::function<void()> dokununca_;
  bool secili_;
  CihazBaglantiDurumu durum_ = CihazBaglantiDurumu::yok;
  qint64 sayi_ = 0;
  qint64 boyut_ = 0;
  CihazBaglantiCanli *canli_ = nullptr;
  Abonelik ozet_;
};

} // namespace kavilo
