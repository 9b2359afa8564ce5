#pragma once

#include "tema/sistem_gorunumu.h"

namespace kavilo::test {

// The system's light or dark preference as a test sets it.
class SahteGorunum : public SistemGorunumOkuyucu {
public:
  explicit SahteGorunum(Parlaklik p) : p_(p) {}
  Parlaklik parlaklik() const override { return p_; }
  void ayarla(Parlaklik p) {
    p_ = p;
    emit degisti();
  }

private:
  Parlaklik p_;
};

} // namespace kavilo::test
