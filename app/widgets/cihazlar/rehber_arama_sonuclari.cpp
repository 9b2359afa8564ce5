/*
 * A change of text or the first showing starts a delay, and its end runs the look-up, which counts
 * itself and finds nothing.
 */
#include "widgets/cihazlar/rehber_arama_sonuclari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"

namespace kavilo {

RehberAramaSonuclari::RehberAramaSonuclari(std::function<void(QString)> eylem, QWidget *ust)
    : QWidget(ust), eylem_(std::move(eylem)) {
  setObjectName(QStringLiteral("rehber_arama_sonuclari"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(0);
}

RehberAramaSonuclari::~RehberAramaSonuclari() = default;

void RehberAramaSonuclari::aramaAyarla(const QString &metin) {
  if (metin == metin_)
    return;
  metin_ = metin;
  // Before the first showing the text is just stored; showEvent then starts the delay, so a widget
  // that was never shown runs no look-up.
  if (gosterildi_)
    zamanla();
}

void RehberAramaSonuclari::showEvent(QShowEvent *olay) {
  QWidget::showEvent(olay);
  if (!std::exchange(gosterildi_, true))
    zamanla();
}

void RehberAramaSonuclari::zamanla() {
  // Assigning destroys the previous timer, so quick typing leaves one pending.
  zamanlayici_ = saat().zamanlayiciYap();
  zamanlayici_->baslat(kBeklemeMs, false, [this] { ara(); });
}

void RehberAramaSonuclari::ara() {
  ++aramaSayisi_;
  birKezYaz(QStringLiteral("Rehber: bu platformda kişi rehberi yok → rehber sonuçları boş."));
  // No contact book: nothing is found for the text, nothing is shown, the action is
  // never called.
}

} // namespace kavilo
