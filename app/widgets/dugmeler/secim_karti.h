#pragma once

// Two shells of the save flow's dialogs. `PremiumDialogKabugu`: a frameless dialog over
// its whole parent window, dimmed, with its content in the middle, kept 20 px from the
// left and right and 24 px from the top and bottom edges, clipped to a rounded rectangle
// (radius 24) in the surface colour with the style's glow shadow of elevation 2.5. A
// press beside the content, like Escape, dismisses it (rejected). `SecimKarti`: a selectable card
// (radius 16, content padded 6 px left and right and 12 px top and bottom): selected,
// primary at 12 % with a 1.5 px primary border and the glow shadow; otherwise the
// highest surface container at 50 % with no border or shadow; a change fades over
// 180 ms. UI thread.

#include <QDialog>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace kavilo {

class PremiumDialogKabugu : public QDialog {
  Q_OBJECT
public:
  // Takes `icerik`.
  explicit PremiumDialogKabugu(QWidget *icerik, QWidget *ust = nullptr);
  QWidget *icerik() const { return icerik_; }
  static constexpr qreal kYaricap = 24;
  static constexpr int kYanPay = 20;
  static constexpr int kUstPay = 24;

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void showEvent(QShowEvent *) override;
  void mousePressEvent(QMouseEvent *) override;

private:
  QWidget *icerik_;
};

class SecimKarti : public QWidget {
  Q_OBJECT
public:
  SecimKarti(bool secili, std::function<void()> dokun, QWidget *icerik, QWidget *ust = nullptr);
  bool secili() const { return secili_; }
  void seciliAyarla(bool secili);
  // The fade of a selection change is running.
  bool geciyor() const { return gecis_.state() == QAbstractAnimation::Running; }
  static constexpr qreal kYaricap = 16;

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  bool secili_;
  qreal oran_; // 0 not selected … 1 selected, animated between
  std::function<void()> dokun_;
  QVariantAnimation gecis_;
};

} // namespace kavilo
