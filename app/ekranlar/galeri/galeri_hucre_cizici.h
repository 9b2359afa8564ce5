#pragma once

// How the gallery grid draws one cell. The grid is a virtualised view: it keeps no widget
// per item; for every visible cell it calls `ciz`, and it asks the cell's hit areas when
// the pointer acts on it. The drawer loads thumbnails on its own (workers, shared image
// cache) and asks for a repaint of one item through `yenidenCiz` when a picture arrives.

#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>

#include "veritabani/kayitlar.h"

class QPainter;

namespace kavilo {

class Veritabani;

// What the screen knows about the cell beyond the item row.
struct GaleriHucreDurumu {
  QString ekranTuru;              // the screen's `tur` ("" for all media)
  bool dosyaKaroGorunumu = false; // tiles chosen for a document/audio gallery
  bool secimModu = false;
  bool secili = false;
  bool gidenRozeti = false;            // the screen's outgoing-badge mode
  bool cevrimdisiKaydediliyor = false; // key in the screen's offline-saving set
  double silinme = 1.0;                // 1 = shown; falls to 0 while the item is being deleted
  bool isaretciUstunde = false;        // the pointer is over the cell
};

// The parts of a cell that take a click of their own.
enum class GaleriHucreAlani {
  Hicbiri,
  Hucre,
  CevrimdisiRozeti
};

class GaleriHucreCizici : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~GaleriHucreCizici() override = default;

  // Draws the cell of `oge` into `hucre`. Never blocks: a picture not decoded yet is
  // requested and a placeholder drawn.
  virtual void ciz(QPainter &boyaci, const QRect &hucre, const Oge &oge, const GaleriHucreDurumu &durum) = 0;

  // Which part of the cell lies under `nokta` (cell coordinates of `hucre`).
  virtual GaleriHucreAlani alan(const QRect &hucre, const QPoint &nokta, const Oge &oge,
                                const GaleriHucreDurumu &durum) const = 0;

  // The items about to be shown (visible plus a margin): lets the drawer start their
  // loads in that order and drop work for items that left.
  virtual void gorunurOgeler(const QList<Oge> &ogeler) { Q_UNUSED(ogeler); }

signals:
  // A picture of this item changed (decoded, made, repaired).
  void yenidenCiz(const QString &uuid);
};

} // namespace kavilo
