/*
 * Wraps dlopen and dlsym so that the first error sticks: tamam() turns false and later lookups
 * return null without asking dlsym.
 */
#include "platform/kitaplik_acici.h"

#include <dlfcn.h>

namespace kavilo {

namespace {

std::string dlHatasi() {
  // dlerror gives null when no error is pending; "?" still fills neden_, so tamam() turns false.
  const char *m = dlerror();
  return m != nullptr ? std::string(m) : std::string("?");
}

} // namespace

KitaplikAcici::KitaplikAcici(const char *ad) : kitaplik_(dlopen(ad, RTLD_NOW | RTLD_LOCAL)) {
  if (kitaplik_ == nullptr)
    neden_ = dlHatasi();
}

KitaplikAcici::~KitaplikAcici() {
  if (kitaplik_ != nullptr && !tutuldu_)
    dlclose(kitaplik_);
}

void *KitaplikAcici::adres(const char *islev) {
  if (!tamam())
    return nullptr;
  void *a = dlsym(kitaplik_, islev);
  if (a == nullptr)
    neden_ = dlHatasi(); // copied: dlclose may reuse dlerror's text
  return a;
}

bool KitaplikAcici::tut() {
  tutuldu_ = tamam();
  return tutuldu_;
}

} // namespace kavilo
