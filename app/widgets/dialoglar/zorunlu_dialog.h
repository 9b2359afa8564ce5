#pragma once

// A dialog that must be answered: Escape and the window's close button do nothing,
// only its own buttons (through `done`) close it. `sor()` opens it over its parent
// window and completes with the code it was closed with. UI thread only.

#include <QDialog>

#include <qcoro/qcorotask.h>

namespace kavilo {

class ZorunluDialog : public QDialog {
  Q_OBJECT
public:
  explicit ZorunluDialog(QWidget *ust);

  // Opens the dialog window-modal; completes with `result()` once it is answered.
  QCoro::Task<int> sor();
  // `sor()`, the dialog deleted afterwards; true when it was accepted.
  QCoro::Task<bool> onaylandiMi();

  void reject() override {}

protected:
  void keyPressEvent(QKeyEvent *olay) override;
  void closeEvent(QCloseEvent *olay) override;
};

} // namespace kavilo
