#pragma once

// The pill button of the shell's bars.

#include "widgets/cizgi_simgeleri.h"

#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace kavilo {

// The pill button: a 40 × 40 icon button (or a menu button) inside a round inset box.
class HapButon final : public QWidget {
  Q_OBJECT
public:
  HapButon(Simge ikon, const QString &ipucu, std::function<void()> basildi, QWidget *ust = nullptr);
  // With a menu: the button opens `menu` instead of running an action.
  HapButon(Simge ikon, const QString &ipucu, QMenu *menu, QWidget *ust = nullptr);

  QToolButton *dugme() const { return dugme_; }

protected:
  void paintEvent(QPaintEvent *olay) override;
  bool event(QEvent *olay) override;

private:
  void ikonTazele();
  QToolButton *dugme_ = nullptr;
  Simge ikon_;
};

} // namespace kavilo
