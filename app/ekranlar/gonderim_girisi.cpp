/*
 * Holds two process-wide slots, one for the send screen and one for the share router, and forwards
 * calls to whatever was bound there. Binding replaces a slot's content whole. The opening and
 * routing functions test the callable they need first; with none bound they log once and complete
 * without effect, otherwise they await the bound task to its end.
 */
#include "ekranlar/gonderim_girisi.h"

#include "cekirdek/denetim.h"

namespace kavilo {

namespace {
// Built on first use, so binding does not depend on the order in which static objects are set up.
GonderimAcici &_acici() {
  static GonderimAcici a;
  return a;
}
PaylasimYonlendiriciGirisi &_yonlendirici() {
  static PaylasimYonlendiriciGirisi g;
  return g;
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

void yonlendiriciGirisiAyarla(PaylasimYonlendiriciGirisi giris) { _yonlendirici() = std::move(giris); }

// Needs both entries bound, while each routing function tests just its own.
bool yonlendiriciVar() { return static_cast<bool>(_yonlendirici().adresler) && static_cast<bool>(_yonlendirici().dosya); }

QCoro::Task<void> adresleriYonlendir(QWidget *baglam, Veritabani &vt, QStringList adresler) {
  if (!_yonlendirici().adresler) {
    birKezYaz(QStringLiteral("Paylasim: paylaşım yönlendiricisi bağlı değil → adresler yönlendirilmedi."));
    co_return;
  }
  auto g = _yonlendirici().adresler(baglam, vt, std::move(adresler));
  co_await g;
}

QCoro::Task<void> dosyayiYonlendir(QWidget *baglam, Veritabani &vt, QString yol) {
  if (!_yonlendirici().dosya) {
    birKezYaz(QStringLiteral("Paylasim: paylaşım yönlendiricisi bağlı değil → dosya yönlendirilmedi."));
    co_return;
  }
  auto g = _yonlendirici().dosya(baglam, vt, std::move(yol));
  co_await g;
}

} // namespace kavilo
