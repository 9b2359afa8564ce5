#pragma once

// The collage's emoji sheet: a grid of the 84 emoji (12 columns when the window is wider
// than 600 px, else 8), each centred at 28 px in the colour emoji font; a tap closes the
// sheet with that emoji's text. The emoji can be drawn ahead on a worker (the colour
// font's first load takes longer than a frame): the sheet then copies them. UI thread only.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QGridLayout;

namespace kavilo {

class KolajEmojiSayfasi final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kBoyut = 28;
  static constexpr int kHucre = 44;
  // `pencereGenisligi` decides the columns.
  explicit KolajEmojiSayfasi(int pencereGenisligi, QWidget *ust = nullptr);

  int sutun() const { return sutun_; }
  // Cell i's widget (tests), or null.
  QWidget *hucre(int i) const;
  // The font a cell draws its emoji in.
  static QFont emojiFontu();
  // Starts drawing the 84 emoji on a worker for cells at device scale `dpr` in pen `renk`
  // (the collage editor does when it opens); nothing when they are drawn or being drawn
  // for these already. Another scale or colour replaces them.
  static void onceHazirla(qreal dpr, QColor renk);
  // Whether the cells at `dpr` in `renk` paint from the emoji drawn ahead.
  static bool hazir(qreal dpr, QColor renk);
  // Whether the screen's thread has opened the colour font after the worker's drawing.
  static bool ekranHazir();

signals:
  void secildi(const QString &emoji);

private:
  int sutun_ = 8;
  QList<QWidget *> hucreler_;
};

// Opens the emoji sheet; the chosen emoji, or none when dismissed.
QCoro::Task<std::optional<QString>> emojiSec(QWidget *baglam);

} // namespace kavilo
