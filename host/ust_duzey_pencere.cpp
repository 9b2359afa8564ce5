/*
 * Builds the window in two steps: a marginless layout in the constructor, then title, size and
 * native handle in olustur().
 */
#include "ust_duzey_pencere.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

UstDuzeyPencere::UstDuzeyPencere() {
  auto *yerlesim = new QVBoxLayout(this);
  yerlesim->setContentsMargins(0, 0, 0, 0);
  yerlesim->setSpacing(0);
}

UstDuzeyPencere::~UstDuzeyPencere() = default;

bool UstDuzeyPencere::olustur(const QString &baslik, QPoint konum, QSize boyut) {
  setWindowTitle(baslik);
  setMinimumSize(kEnKucukBoyut);
  // Qt sizes the client area; the window manager adds its frame around it.
  setGeometry(QRect(konum, boyut));
  winId(); // the native window now, still hidden
  // Called here because a subclass's override would not run from the constructor.
  return olusturuldu();
}

void UstDuzeyPencere::goster() { showNormal(); }

void UstDuzeyPencere::icerikKoy(QWidget *cocuk) {
  // Without this, putting the same child again would delete it.
  if (icerik_ == cocuk)
    return;
  if (icerik_) {
    layout()->removeWidget(icerik_);
    icerik_->deleteLater();
  }
  icerik_ = cocuk;
  layout()->addWidget(cocuk);
  cocuk->setFocus();
}

void UstDuzeyPencere::closeEvent(QCloseEvent *olay) {
  QWidget::closeEvent(olay);
  // kaviloTamProgram turns off Qt's quit on last window closed, so this exit ends the loop.
  if (olay->isAccepted() && kapaninceCik_)
    QCoreApplication::exit(0);
}
