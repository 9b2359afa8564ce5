/*
 * Answers whether media may be read and keeps the shared `eksik` flag in step: both kontrolEt and
 * iste ask through _sor and set the flag from the answer.
 */
#include "indeks/medya_izin_servisi.h"

#include "cekirdek/denetim.h"

namespace kavilo {

namespace {

// The reference stays valid because the callers keep `cevap` in their own coroutine frames while
// they await this task.
QCoro::Task<bool> _sor(const MedyaIzinServisi::Cevap &cevap) {
  if (cevap) {
    auto soru = cevap();
    co_return co_await soru;
  }
  auto soru = MedyaIzinServisi::tamMi();
  co_return co_await soru;
}

} // namespace

Gozlenebilir<bool> &MedyaIzinServisi::eksik() {
  static Gozlenebilir<bool> e(false);
  return e;
}

QCoro::Task<bool> MedyaIzinServisi::tamMi() { co_return true; }

QCoro::Task<void> MedyaIzinServisi::kontrolEt(std::function<void()> geriCagri, Cevap cevap) {
  // Read before the new answer overwrites it, so the callback runs on the change from missing to
  // present.
  const bool onceEksik = eksik().deger();
  auto soru = _sor(cevap);
  const bool var = co_await soru;
  eksik().ayarla(!var);
  if (var && onceEksik && geriCagri)
    geriCagri();
}

QCoro::Task<bool> MedyaIzinServisi::iste(Dialog dialog, std::function<void()> geriCagri, Cevap cevap) {
  auto ilk = _sor(cevap);
  if (co_await ilk) {
    eksik().ayarla(false);
    co_return true;
  }
  // The system would be asked here; a desktop has nothing to ask.
  auto ikinci = _sor(cevap);
  if (co_await ikinci) {
    eksik().ayarla(false);
    if (geriCagri)
      geriCagri();
    co_return true;
  }
  eksik().ayarla(true);
  if (dialog) {
    auto d = dialog();
    // The dialog's answer does not change the result: false is returned either way.
    if (co_await d)
      birKezYaz(QStringLiteral("MedyaIzin: izin_ayarlari_ac → bu platformda açılacak bir izin sayfası yok"));
  }
  co_return false;
}

} // namespace kavilo
