/*
 * Adapts the media-keys service's channel to the MPRIS player it holds: calls go down to `mpris_`,
 * and keys come back up through ornek().
 */
#include "medya_tuslari_kanali.h"

MedyaTuslariKanaliMpris::MedyaTuslariKanaliMpris(std::function<void()> oneGetir,
                                                 std::optional<QDBusConnection> baglanti)
    : mpris_(kavilo::MprisOynatici::Geri{[](const QString &tus) {
                                            // The service is looked up at each key, so the
                                            // callback keeps no pointer to it.
                                            kavilo::MedyaTuslariServisi::ornek().gelen(QStringLiteral("tus"), tus);
                                          },
                                          std::move(oneGetir)},
             std::move(baglanti)) {}

QCoro::Task<bool> MedyaTuslariKanaliMpris::kaydet() { co_return mpris_.kaydet(); }

QCoro::Task<void> MedyaTuslariKanaliMpris::birak() {
  mpris_.birak();
  co_return;
}

void MedyaTuslariKanaliMpris::durumAyarla(Durum d) {
  using O = kavilo::MprisOynatici::Durum;
  // Any state other than playing or paused becomes stopped.
  mpris_.durumAyarla(d == Durum::caliyor ? O::caliyor : d == Durum::duraklatildi ? O::duraklatildi : O::durdu);
}
