#pragma once

// The preview grid a cover card puts in its `KlasorKarti`: the first 15 items of a live
// list that have a file name. Pictures show their stored thumbnail (decoded at 320 px on
// a worker, covering the cell) or, without one, the thumbnail the local thumbnail state
// makes; a thumbnail that is gone, corrupt or too large for the decoder shows the empty
// cell of its kind. For an audio or document card (`tur` "ses" or "dokuman") the grid
// shows file cells: a colour of the extension, the extension and the name, and for
// documents with a stored thumbnail that picture (decoded at 240 px) under a small chip.
// A cell whose item changes fades across over 250 ms.
//
// The owner feeds it (`ogeleriAyarla`); it paints every cell itself (no widget per cell)
// and never touches a file on the UI thread except the cached existence test of a
// document thumbnail. UI thread only.

#include "veritabani/kayitlar.h"
#include "widgets/cizgi_simgeleri.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QVariantAnimation;

namespace kavilo {

class Veritabani;
class YerelThumbnailState;

// Draws the stored picture `yol` covering `alan` with rounded corners when it is decoded;
// otherwise asks the loader for it (a decode at `genislik` on a worker) and answers
// false; `*bozuk` tells a picture that cannot be decoded (gone, corrupt, too large).
bool kayitliResimCiz(QPainter &p, const QRectF &alan, const QString &yol, int genislik, qreal yaricap, bool *bozuk,
                     bool uste = false);

// A soft shadow under a cell.
void hucreGolgesiCiz(QPainter &p, const QRectF &alan, qreal yaricap);

// The faint fill with the centred icon of a kind (play circle, audio, document, image),
// light in a dark theme and dark in a light one.
void bosHucreCiz(QPainter &p, const QRectF &alan, const QString &tur, qreal yaricap);

// A dark grey cell with a faint centred icon (album cells without a picture).
void koyuBosHucreCiz(QPainter &p, const QRectF &alan, qreal yaricap, Simge ikon);

class ThumbnailYigini : public QWidget {
  Q_OBJECT
public:
  static constexpr int kEnFazla = 15;
  static constexpr int kResimGenisligi = 320;
  static constexpr int kDosyaResimGenisligi = 240;

  ThumbnailYigini(std::optional<QString> tur, std::vector<Oge> ilkOgeler, Veritabani *vt, QWidget *ust = nullptr);
  ~ThumbnailYigini() override;

  // A new list (newest first) replaces the shown one.
  void ogeleriAyarla(std::vector<Oge> ogeler);
  // The items shown: the first 15 with a file name.
  const std::vector<Oge> &gorunenler() const { return gorunen_; }
  bool listeModu() const;
  // The boxes of the shown cells for the current width.
  std::vector<QRectF> hucreler() const;
  // The picture file each picture cell showed when last painted, in cell order; "" for a
  // cell that showed a placeholder (empty before the first paint, and for file cells).
  const std::vector<QString> &boyananlar() const { return boyananlar_; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  // The picture file drawn, or "" for a placeholder.
  QString resimHucresi(QPainter &p, const QRectF &alan, const Oge &oge);
  void dosyaHucresi(QPainter &p, const QRectF &alan, const Oge &oge);
  bool belgeResmiVar(const QString &yol);
  YerelThumbnailState *yerelDurum(const Oge &oge);
  void gecisBaslat(const std::vector<Oge> &eski);

  std::optional<QString> tur_;
  QPointer<Veritabani> vt_;
  std::vector<Oge> gorunen_;
  std::unordered_map<QString, std::unique_ptr<YerelThumbnailState>> yereller_;
  QHash<QString, bool> belgeVar_;
  QSet<QString> istenenler_;
  std::vector<QString> boyananlar_;
  // The cross-fade: the last frame and the cells whose item changed.
  QPixmap eskiKare_;
  std::vector<QRectF> degisenler_;
  qreal gecis_ = 1;
  QVariantAnimation *gecisAnimasyonu_ = nullptr;
};

} // namespace kavilo
