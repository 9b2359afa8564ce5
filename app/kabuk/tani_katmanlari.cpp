#include "kabuk/tani_katmanlari.h"

#include "ekranlar/tani/gecici_islem_log_ekrani.h"
#include "kabuk/gezgin.h"
#include "servisler/log/tani_debug_yardimcisi.h"
#include "widgets/tani/tani_katman_gosterici.h"
#include "widgets/tani/tani_kayit_fab.h"
#include "widgets/tani/tani_menusu.h"
#include "widgets/tani/tani_sag_tik_sarmalayici.h"

#include <QChildEvent>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kavilo {

TaniKatmanlari::TaniKatmanlari(QWidget *kok, QWidget *alan, Gezgin *gezgin)
    : QObject(kok), kok_(kok), alan_(alan), gezgin_(gezgin) {
  setObjectName(QStringLiteral("taniKatmanlari"));
  sarmalayici_ = new TaniMasaustuSagTikSarmalayici(alan);
  // Inside the shell area: the lock hides them with it, and leaves them out of the
  // accessibility tree as it does the area.
  gosterici_ = new TaniKatmanGosterici(alan, alan);
  gosterici_->hide();
  fab_ = new TaniKayitFab(alan);
  fab_->hide();
  for (QObject *c : alan->children())
    if (c->isWidgetType())
      c->installEventFilter(this);
  QPointer<Gezgin> g(gezgin);
  TaniMenusu::gezginBaglami = [] { return Gezgin::kullanilabilirBaglam(); };
  TaniMenusu::gunlukEkraniAc = [g](QWidget *) -> QCoro::Task<void> {
    if (!g)
      co_return;
    auto it = g->it(new GeciciIslemLogEkrani);
    co_await std::move(it);
  };
  alan->installEventFilter(this);
  if (gezgin) {
    rotaDerinligi_ = gezgin->derinlik();
    rotaUstu_ = gezgin->ustSayfa() ? gezgin->ustSayfa() : gezgin->kok();
    connect(gezgin, &Gezgin::yiginDegisti, this, &TaniKatmanlari::yiginDegisti);
  }
  dugmeAboneligi_ = TaniDebugYardimcisi::debugButonuAktif().dinle(this, [this](const bool &) { guncelle(); });
  katmanAboneligi_ = TaniDebugYardimcisi::katmanModuAktif().dinle(this, [this](const bool &) { guncelle(); });
  guncelle();
}

TaniKatmanlari::~TaniKatmanlari() {
  TaniMenusu::gezginBaglami = nullptr;
  TaniMenusu::gunlukEkraniAc = nullptr;
}

// A deeper stack is a push ("<screen> açıldı" while recording), a shallower one a pop, the
// same depth with another page on top a replacement (the root page's too).
void TaniKatmanlari::yiginDegisti() {
  if (!gezgin_)
    return;
  const int derinlik = gezgin_->derinlik();
  QWidget *ust = gezgin_->ustSayfa() ? gezgin_->ustSayfa() : gezgin_->kok();
  if (derinlik > rotaDerinligi_)
    rota_.itildi(ust);
  else if (derinlik < rotaDerinligi_)
    rota_.cikarildi(ust);
  else if (ust != rotaUstu_)
    rota_.degistirildi(ust);
  rotaDerinligi_ = derinlik;
  rotaUstu_ = ust;
}

void TaniKatmanlari::guncelle() {
  if (!alan_ || !kok_)
    return;
  const bool acik = TaniDebugYardimcisi::debugButonuAktif().deger();
  const QRect r = alan_->rect();
  gosterici_->setGeometry(r);
  fab_->alanAyarla(r);
  gosterici_->setVisible(acik && TaniDebugYardimcisi::katmanModuAktif().deger());
  fab_->setVisible(acik);
  yukselt();
}

void TaniKatmanlari::yukselt() {
  yukseltmePlanli_ = false;
  // Lowest first: the shell area's own content, the inspector, the recording button.
  gosterici_->raise();
  fab_->raise();
}

bool TaniKatmanlari::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == alan_) {
    if (olay->type() == QEvent::Resize || olay->type() == QEvent::Show) {
      guncelle();
    } else if (olay->type() == QEvent::ChildAdded) {
      if (QObject *c = static_cast<QChildEvent *>(olay)->child(); c->isWidgetType())
        c->installEventFilter(this);
      yukseltmeyiPlanla();
    }
  } else if (olay->type() == QEvent::ZOrderChange && nesne != gosterici_ && nesne != fab_) {
    // Something of the shell area was raised (the transfer panel is, on every layout).
    yukseltmeyiPlanla();
  }
  return QObject::eventFilter(nesne, olay);
}

void TaniKatmanlari::yukseltmeyiPlanla() {
  if (yukseltmePlanli_)
    return;
  yukseltmePlanli_ = true;
  QTimer::singleShot(0, this, [this] {
    if (alan_)
      yukselt();
  });
}

} // namespace kavilo
