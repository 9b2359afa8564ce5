#include "widgets/dialoglar/dialog_bekle.h"

#include <QDialog>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace kavilo {

QCoro::Task<int> dialogBekle(QDialog *dialog) {
  // Completes once: on the answer, or when the dialog is destroyed before it.
  auto vaat = std::make_shared<QPromise<int>>();
  vaat->start();
  QFuture<int> gelecek = vaat->future();
  auto bitir = [vaat](int sonuc) {
    if (vaat->future().isFinished())
      return;
    vaat->addResult(sonuc);
    vaat->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, bitir);
  QObject::connect(dialog, &QObject::destroyed, [bitir] { bitir(QDialog::Rejected); });
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  const int sonuc = co_await gelecek;
  co_return sonuc;
}

} // namespace kavilo
