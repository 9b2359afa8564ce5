#pragma once

// Shift + right click anywhere inside `cocuk` opens the diagnostics menu at the pointer;
// the press still reaches what lies under it. Nothing happens while `cocuk` is hidden
// (the app lock hides the shell area). UI thread only.

#include "widgets/tani/tani_menusu.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kavilo {

class TaniMasaustuSagTikSarmalayici final : public QObject {
  Q_OBJECT
public:
  explicit TaniMasaustuSagTikSarmalayici(QWidget *cocuk);
  ~TaniMasaustuSagTikSarmalayici() override;
  QWidget *cocuk() const { return cocuk_; }

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  QPointer<QWidget> cocuk_;
  FareOlayiSuzgeci suzgec_;
};

} // namespace kavilo
