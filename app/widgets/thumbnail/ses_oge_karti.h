#pragma once

// The card of an audio item: as a tile (cover or coloured placeholder, a shade, the name
// and the extension on two tags, a note mark when there is a cover, the selection mark)
// or as a 64 px strip row (selection mark, a 40 px cover, name over extension, and for a
// remote item the offline button). `sesOgeKartiCiz` paints it; the cover, when the item
// has one, is handed in decoded. `SesOgeKarti` is the widget form.

#include "veritabani/kayitlar.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QPainter;

namespace kavilo {

// The file name without its extension.
QString sesAdi(const QString &dosyaAdi);
// The extension without its dot, upper-cased; "?" without one.
QString sesUzantiEtiketi(const QString &dosyaAdi);

struct SesKartiDurumu {
  bool secimModu = false;
  bool secili = false;
  bool serit = false;       // strip row instead of a tile
  bool indiriliyor = false; // being saved for offline use
};

// `kapak` null: no cover (or it did not decode).
void sesOgeKartiCiz(QPainter &p, const QRectF &alan, const Oge &oge, const SesKartiDurumu &durum, const QPixmap *kapak);

// Where the strip row's offline button lies (empty when the row has none).
QRectF sesSeritCevrimdisiDugmesi(const QRectF &alan, const Oge &oge, const SesKartiDurumu &durum);

class SesOgeKarti : public QWidget {
  Q_OBJECT
public:
  SesOgeKarti(Oge oge, std::function<void()> dokunma, std::function<void()> uzunBasma, SesKartiDurumu durum,
              std::function<void(const Oge &)> cevrimdisi, QWidget *ust = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  Oge oge_;
  std::function<void()> dokunma_, uzunBasma_;
  SesKartiDurumu durum_;
  std::function<void(const Oge &)> cevrimdisi_;
  qint64 basmaZamani_ = -1;
};

} // namespace kavilo
