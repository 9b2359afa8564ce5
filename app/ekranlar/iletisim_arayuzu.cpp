/*
 * Sums a summary's record sizes and holds the process-wide pointer to the installed conversation
 * implementation. The pointer is not owned: installing another does not delete the previous one.
 */
#include "ekranlar/iletisim_arayuzu.h"

namespace kavilo {

qint64 IletisimOzeti::toplamBoyut() const {
  qint64 t = 0;
  for (const IletisimKaydi &k : ogeler)
    t += k.boyut;
  return t;
}

namespace {
IletisimArayuzu *&_ornek() {
  static IletisimArayuzu *a = nullptr;
  return a;
}
} // namespace

IletisimArayuzu *IletisimArayuzu::ornek() { return _ornek(); }

void IletisimArayuzu::kur(IletisimArayuzu *arayuz) { _ornek() = arayuz; }

bool albumDavetiVar() { return _ornek() && _ornek()->albumDavetleriVar(); }

} // namespace kavilo
