#pragma once

// A bulged colour background: a diagonal gradient of the base colour with a soft white
// highlight at the top left and a shade towards the bottom, under a content widget.
// `sesUzantiRengi` gives the base colour for an audio format.

#include <QColor>
#include <QWidget>

#include <optional>

namespace kavilo {

namespace widgets {
class YuvarlakKap;
} // namespace widgets

// The colour of an audio format, from a file extension or a file name ("MP3", ".mp3",
// "şarkı.mp3" alike); #5E35B1 for formats outside the table.
QColor sesUzantiRengi(const QString &uzantiVeyaAd);

class BombeliZemin : public QWidget {
  Q_OBJECT
public:
  // `icerik` (may be null) fills the area, clipped to the corners; no radius: square.
  BombeliZemin(QColor taban, QWidget *icerik, std::optional<qreal> koseYaricapi = std::nullopt, QWidget *ust = nullptr);

  QColor taban() const { return taban_; }
  QWidget *icerik() const { return icerik_; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QColor taban_;
  qreal yaricap_;
  QWidget *icerik_;
};

} // namespace kavilo
