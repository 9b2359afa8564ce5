// The file browser's input: the back keys, and over the listing the pointer (the pick
// button, a held press that selects, a drag, the back button), the wheel with Ctrl that
// zooms the grid, and the grid's whole touch sequences (two fingers zoom, one scrolls
// and taps).
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"

#include "cekirdek/saat.h"
#include "ekranlar/gezgin/klasor_gezgini_cizim.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>

namespace kavilo {

void KlasorGezginiEkrani::keyPressEvent(QKeyEvent *olay) {
  const bool geriTusu = olay->key() == Qt::Key_Escape ||
                        (olay->key() == Qt::Key_Left && olay->modifiers() == Qt::AltModifier) ||
                        olay->key() == Qt::Key_Back;
  if (!geriTusu)
    return QWidget::keyPressEvent(olay);
  olay->accept();
  if (!geriYakala())
    if (auto &kapat = ekranKancalari().kapat)
      kapat(this);
}

bool KlasorGezginiEkrani::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne != gorunum_->viewport())
    return QWidget::eventFilter(nesne, olay);
  switch (olay->type()) {
  case QEvent::Paint:
    resimler_->turBasladi();
    break;
  case QEvent::Show:
    yerleriYazIste();
    break;
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
    if (surukleOlayi(olay))
      return true;
    break;
  case QEvent::Resize:
    // The cards share the viewport's width.
    if (tercih_.gorunum == gezgin::Gorunum::izgara)
      QMetaObject::invokeMethod(this, &KlasorGezginiEkrani::gorunumuUygula, Qt::QueuedConnection);
    break;
  case QEvent::MouseButtonPress: {
    auto *f = static_cast<QMouseEvent *>(olay);
    // The pick button of a file takes its press and release; the rest of the entry
    // still opens it.
    if (f->button() == Qt::LeftButton && p_.secici) {
      const QModelIndex i = gorunum_->indexAt(f->position().toPoint());
      if (i.isValid() && liste_->dosya(i.row()) &&
          seciciDugmeAlani(gorunum_->visualRect(i), tercih_.gorunum == gezgin::Gorunum::izgara)
              .contains(f->position().toPoint())) {
        seciciBasildi_ = true;
        seciciDegistir(i.row());
        return true;
      }
    }
    if (f->button() == Qt::LeftButton) {
      surukleBaslangic_ = f->position().toPoint();
      surukleSatir_ = gorunum_->indexAt(surukleBaslangic_).row();
      surukleMesafe_ = 0;
      uzunBasildi_ = false;
      tiklamaYutulur_ = false;
      uzunBasma_.reset();
      if (surukleSatir_ >= 0 && !p_.secici) {
        uzunBasma_ = saat().zamanlayiciYap();
        uzunBasma_->baslat(500, false, [this] { uzunBasmaDoldu(); });
      }
    }
    if (f->button() == Qt::BackButton) {
      if (!geriYakala())
        if (auto &kapat = ekranKancalari().kapat)
          kapat(this);
      return true;
    }
    break;
  }
  case QEvent::MouseButtonRelease: {
    auto *f = static_cast<QMouseEvent *>(olay);
    if (f->button() != Qt::LeftButton)
      break;
    if (std::exchange(seciciBasildi_, false))
      return true;
    uzunBasma_.reset();
    // A hold released in place selects the entry and turns selection mode on; the
    // release is then no tap (the view's click is swallowed).
    const int satir = std::exchange(surukleSatir_, -1);
    if (std::exchange(uzunBasildi_, false) && surukleMesafe_ < 28 && !secimModu_ && satir >= 0) {
      secimModu_ = true;
      const gezgin::KlasorGirdi *k = liste_->klasor(satir);
      const gezgin::DosyaGirdi *d = liste_->dosya(satir);
      if (k && !seciliKlasorler_.contains(k->yol))
        seciliKlasorler_ << k->yol;
      else if (d && !seciliDosyalar_.contains(gezgin::dosyaAnahtari(*d)))
        seciliDosyalar_ << gezgin::dosyaAnahtari(*d);
      secimCubugunuGuncelle();
    }
    break;
  }
  case QEvent::MouseMove: {
    auto *f = static_cast<QMouseEvent *>(olay);
    if (surukleSatir_ < 0 || !(f->buttons() & Qt::LeftButton))
      break;
    surukleMesafe_ = std::max(surukleMesafe_, int(QLineF(f->position(), QPointF(surukleBaslangic_)).length()));
    // A move before the hold ends it (the press drags at once, as the desktop's lists
    // do); after the hold the entry drags from 28 px on.
    const int esik = uzunBasildi_ ? 28 : QApplication::startDragDistance();
    if (surukleMesafe_ < esik)
      break;
    uzunBasma_.reset();
    const gezgin::KlasorGirdi *k = liste_->klasor(surukleSatir_);
    const int satir = std::exchange(surukleSatir_, -1);
    uzunBasildi_ = false;
    // Protected folders are never dragged, nor is anything in picker mode.
    if (p_.secici || (k && korumalilar_.contains(k->yol)))
      break;
    surukle(satir);
    return true;
  }
  case QEvent::Wheel: {
    auto *t = static_cast<QWheelEvent *>(olay);
    if (t->modifiers() & Qt::ControlModifier && tercih_.gorunum == gezgin::Gorunum::izgara) {
      const int adim = t->angleDelta().y();
      if (adim != 0)
        ayarla(sutunSayisi() + (adim > 0 ? -1 : 1));
      return true;
    }
    break;
  }
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel: {
    // The list view takes touches as the mouse input Qt makes of them. The grid takes
    // the whole sequence, since a pinch's second finger reaches only a widget that took
    // the first: two fingers zoom, one scrolls and, lifted near where it went down, taps.
    if (tercih_.gorunum != gezgin::Gorunum::izgara)
      break;
    auto *t = static_cast<QTouchEvent *>(olay);
    if (olay->type() == QEvent::TouchBegin && !t->points().isEmpty()) {
      dokunmaBasi_ = dokunmaSon_ = t->points().front().position();
      dokunmaIkiParmak_ = false;
    }
    for (const QEventPoint &n : t->points()) {
      if (n.state() == QEventPoint::Pressed)
        parmaklar_.bas(n.id(), n.position(), sutunSayisi());
      else if (n.state() == QEventPoint::Released || olay->type() == QEvent::TouchCancel)
        parmaklar_.kaldir(n.id());
      else if (n.state() != QEventPoint::Updated)
        continue; // a finger that did not move has nothing to tell
      else if (const std::optional<int> istek = parmaklar_.tasi(n.id(), n.position()))
        ayarla(*istek);
    }
    if (parmaklar_.basili() >= 2)
      dokunmaIkiParmak_ = true;
    if (!dokunmaIkiParmak_ && t->points().size() == 1) {
      const QPointF yer = t->points().front().position();
      QScrollBar *kaydirma = gorunum_->verticalScrollBar();
      kaydirma->setValue(kaydirma->value() - qRound(yer.y() - dokunmaSon_.y()));
      dokunmaSon_ = yer;
      if (olay->type() == QEvent::TouchEnd && QLineF(yer, dokunmaBasi_).length() < 28) {
        const QModelIndex i = gorunum_->indexAt(yer.toPoint());
        if (i.isValid())
          dokun(i.row());
      }
    }
    olay->accept();
    return true;
  }
  default:
    break;
  }
  return QWidget::eventFilter(nesne, olay);
}

} // namespace kavilo
