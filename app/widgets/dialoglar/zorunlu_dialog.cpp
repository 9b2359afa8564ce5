/*
 * Blocks the ways of dismissing a dialog without an answer and lets a coroutine wait for its
 * `finished` signal.
 */
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace kavilo {

ZorunluDialog::ZorunluDialog(QWidget *ust) : QDialog(ust) {
  setWindowModality(Qt::WindowModal);
  // No close button in the frame where the window manager honours the hint.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
}

QCoro::Task<int> ZorunluDialog::sor() {
  // Guards the read of `result()` after the wait: a dialog that is gone counts as rejected.
  QPointer<ZorunluDialog> ben(this);
  open();
  co_await qCoro(this, &QDialog::finished);
  co_return ben ? ben->result() : int(QDialog::Rejected);
}

QCoro::Task<bool> ZorunluDialog::onaylandiMi() {
  QPointer<ZorunluDialog> ben(this);
  QCoro::Task<int> soru = sor();
  const int sonuc = co_await std::move(soru);
  // The dialog must therefore be on the heap, and callers must not use it again after the answer.
  if (ben)
    ben->deleteLater();
  co_return sonuc == QDialog::Accepted;
}

void ZorunluDialog::keyPressEvent(QKeyEvent *olay) {
  if (olay->key() == Qt::Key_Escape) {
    // Accepted, so Escape does not travel on to a parent either.
    olay->accept();
    return;
  }
  QDialog::keyPressEvent(olay);
}

void ZorunluDialog::closeEvent(QCloseEvent *olay) { olay->ignore(); }

} // namespace kavilo
