#pragma once

// Waits for a dialog's answer without owning it: opens `dialog` window-modal and
// completes with its result once it is answered, or with QDialog::Rejected when the
// dialog goes first (the page it belongs to was closed). UI thread only.

#include <qcoro/qcorotask.h>

class QDialog;

namespace kavilo {

QCoro::Task<int> dialogBekle(QDialog *dialog);

} // namespace kavilo
