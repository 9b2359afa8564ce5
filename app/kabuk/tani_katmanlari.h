#pragma once

// The diagnostics over the root view's shell area: the Shift + right-click wrapper round
// it, then, inside it above everything else (raised again whenever another child of it
// is raised), the layer inspector and the recording button, both only while the
// diagnostics button is on (`TaniDebugYardimcisi::debugButonuAktif`); the app lock hides
// them with the area. Also gives the diagnostics menu the
// navigator's context and the operation log screen, and tells the operation log each
// screen the navigator shows. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/log/gecici_islem_log_servisi.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace kavilo {

class Gezgin;
class TaniKatmanGosterici;
class TaniKayitFab;
class TaniMasaustuSagTikSarmalayici;

class TaniKatmanlari final : public QObject {
  Q_OBJECT
public:
  // `kok` the root view, `alan` its shell area (a direct child of `kok`), `gezgin` the
  // navigator inside it, whose pushes, pops and replacements the operation log follows.
  TaniKatmanlari(QWidget *kok, QWidget *alan, Gezgin *gezgin);
  ~TaniKatmanlari() override;

  TaniKayitFab *fab() const { return fab_; }
  TaniKatmanGosterici *gosterici() const { return gosterici_; }
  // Places and shows or hides both (after a layout or a lock change).
  void guncelle();

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void yukselt();
  void yukseltmeyiPlanla();
  void yiginDegisti();
  bool yukseltmePlanli_ = false;
  QPointer<QWidget> kok_, alan_;
  TaniKayitFab *fab_ = nullptr;
  TaniKatmanGosterici *gosterici_ = nullptr;
  TaniMasaustuSagTikSarmalayici *sarmalayici_ = nullptr;
  Abonelik dugmeAboneligi_, katmanAboneligi_;
  QPointer<Gezgin> gezgin_;
  GeciciIslemLogRotaGozlemcisi rota_;
  int rotaDerinligi_ = 0;
  QPointer<QWidget> rotaUstu_;
};

} // namespace kavilo
