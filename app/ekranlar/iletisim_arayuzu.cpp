#include "ekranlar/iletisim_arayuzu.h"

namespace kavilo {

namespace {
IletisimArayuzu *&_ornek() {
  static IletisimArayuzu *a = nullptr;
  return a;
}
} // namespace

IletisimArayuzu *IletisimArayuzu::ornek() { return _ornek(); }

void IletisimArayuzu::kur(IletisimArayuzu *arayuz) { _ornek() = arayuz; }

} // namespace kavilo
