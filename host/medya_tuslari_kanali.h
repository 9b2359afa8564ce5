#pragma once

// The channel "kavilo/medya_tuslari" on this platform: "kaydet" puts the program on the
// session bus as a media player (MPRIS), where the desktop sends the media keys while it
// plays; "birak" takes it off; each key the desktop sends comes back as "tus". The main
// window owns it and hands it to the media-keys service while it exists.

#include "platform/mpris_oynatici.h"
#include "servisler/medya/medya_tuslari_servisi.h"

#include <functional>

class MedyaTuslariKanaliMpris final : public kavilo::MedyaTuslariKanali {
public:
  // `oneGetir` brings the window forward (the bus's Raise); `baglanti` as MprisOynatici.
  explicit MedyaTuslariKanaliMpris(std::function<void()> oneGetir,
                                   std::optional<QDBusConnection> baglanti = std::nullopt);

  QCoro::Task<bool> kaydet() override;
  QCoro::Task<void> birak() override;
  void durumAyarla(Durum d) override;

  kavilo::MprisOynatici &oynatici() { return mpris_; }

private:
  kavilo::MprisOynatici mpris_;
};
