#include "ekranlar/gonderim_girisi.h"

#include "cekirdek/denetim.h"

namespace kavilo {

namespace {
GonderimAcici &_acici() {
  static GonderimAcici a;
  return a;
}
} // namespace

void gonderimGirisiAyarla(GonderimAcici acici) { _acici() = std::move(acici); }

bool gonderimVar() { return static_cast<bool>(_acici()); }

QCoro::Task<std::optional<bool>> gonderimEkraniniAc(Veritabani &vt, std::vector<GonderimDosyasi> dosyalar) {
  if (!_acici()) {
    birKezYaz(QStringLiteral("Gonderim: gönderme ekranı bağlı değil → açılmadı."));
    co_return std::nullopt;
  }
  auto g = _acici()(vt, std::move(dosyalar));
  co_return co_await g;
}

} // namespace kavilo
