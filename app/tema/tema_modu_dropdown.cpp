#include "tema/tema_modu_dropdown.h"

#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"

namespace kavilo {

TemaModuDropdown::TemaModuDropdown(QWidget *ebeveyn) : QComboBox(ebeveyn) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFrame(false);
  QFont f = SakinYuzey::gecerli().metinler.bodyMedium.font();
  f.setPointSizeF(14 * 0.75);
  setFont(f);
  // Entries in mode order: index = the mode's number.
  for (int i = 0; i < 3; ++i)
    addItem(QString(), i);
  metinleriKoy();
  setCurrentIndex(static_cast<int>(TemaServisi::temaModuNotifier().deger()));
  connect(this, qOverload<int>(&QComboBox::activated), this,
          [](int i) { TemaServisi::kaydiBekleme(TemaServisi::temaModuDegistir(temaModuSayidan(i))); });
  abonelik_ = TemaServisi::temaModuNotifier().dinle(this, [this](const TemaModu &mod) {
    const QSignalBlocker b(this);
    setCurrentIndex(static_cast<int>(mod));
  });
  dilAboneligi_ = AppL10n::dilNotifier().dinle(this, [this](const AppDil &) { metinleriKoy(); });
  kuruluyor_ = false;
}

void TemaModuDropdown::changeEvent(QEvent *olay) {
  // The font set above needs no handling of the combo box's own: it has no size or list
  // yet, and the list it makes when first opened takes the box's font then. Handling it
  // would make the list now, before anything is shown.
  if (kuruluyor_ && olay->type() == QEvent::FontChange) {
    QWidget::changeEvent(olay);
    return;
  }
  QComboBox::changeEvent(olay);
}

void TemaModuDropdown::metinleriKoy() {
  setItemText(0, AppL10n::t(QStringLiteral("kurulum_tema_sistem")));
  setItemText(1, AppL10n::t(QStringLiteral("kurulum_tema_acik")));
  setItemText(2, AppL10n::t(QStringLiteral("kurulum_tema_koyu")));
}

} // namespace kavilo
