#include "kabuk/tani_katmanlari.h"

#include "ekranlar/tani/gecici_islem_log_ekrani.h"
#include "kabuk/gezgin.h"
#include "servisler/log/tani_debug_yardimcisi.h"
#include "widgets/tani/tani_katman_gosterici.h"
#include "widgets/tani/tani_kayit_fab.h"
#include "widgets/tani/tani_menusu.h"
#include "widgets/tani/tani_sag_tik_sarmalayici.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kavilo {

TaniKatmanlari::TaniKatmanlari(QWidget *kok, QWidget *alan, Gezgin *gezgin) : QObject(kok), kok_(kok), alan_(alan) {
  setObjectName(QStringLiteral("taniKatmanlari"));
  sarmalayici_ = new TaniMasaustuSagTikSarmalayici(alan);
  gosterici_ = new TaniKatmanGosterici(alan, kok);
  gosterici_->hide();
  fab_ = new TaniKayitFab(kok);
  fab_->hide();
  QPointer<Gezgin> g(gezgin);
  TaniMenusu::gezginBaglami = [] { return Gezgin::kullanilabilirBaglam(); };
  TaniMenusu::gunlukEkraniAc = [g](QWidget *) -> QCoro::Task<void> {
    if (!g)
      co_return;
    auto it = g->it(new GeciciIslemLogEkrani);
    co_await std::move(it);
  };
  alan->installEventFilter(this);
  dugmeAboneligi_ = TaniDebugYardimcisi::debugButonuAktif().dinle(this, [this](const bool &) { guncelle(); });
  katmanAboneligi_ = TaniDebugYardimcisi::katmanModuAktif().dinle(this, [this](const bool &) { guncelle(); });
  guncelle();
}

TaniKatmanlari::~TaniKatmanlari() {
  TaniMenusu::gezginBaglami = nullptr;
  TaniMenusu::gunlukEkraniAc = nullptr;
}

void TaniKatmanlari::guncelle() {
  if (!alan_ || !kok_)
    return;
  const bool acik = TaniDebugYardimcisi::debugButonuAktif().deger() && alan_->isVisible();
  const QRect r = alan_->geometry();
  gosterici_->setGeometry(r);
  fab_->alanAyarla(r);
  gosterici_->setVisible(acik && TaniDebugYardimcisi::katmanModuAktif().deger());
  fab_->setVisible(acik);
  // Lowest first: the shell area's own content, the inspector, the recording button.
  if (gosterici_->isVisible())
    gosterici_->raise();
  if (fab_->isVisible())
    fab_->raise();
}

bool TaniKatmanlari::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == alan_) {
    switch (olay->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::Move:
      guncelle();
      break;
    default:
      break;
    }
  }
  return QObject::eventFilter(nesne, olay);
}

} // namespace kavilo
