#include "platform/mpv_kitapligi.h"

#include "cekirdek/denetim.h"

#include <QString>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace kavilo {

// The soname's number is libmpv's client API major version: a header of another major
// version would describe functions that libmpv.so.2 does not have.
static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "mpvKitapligiAdi does not match <mpv/client.h>");

namespace {

std::string _dlHatasi() {
  const char *m = dlerror();
  return m != nullptr ? std::string(m) : std::string("?");
}

} // namespace

namespace detail {

bool mpvKitapliginiAc(const char *ad, MpvIslevleri *tablo, std::string *neden) {
  void *kitaplik = dlopen(ad, RTLD_NOW | RTLD_LOCAL);
  if (kitaplik == nullptr) {
    *neden = _dlHatasi();
    return false;
  }
  bool tamam = true;
  auto bul = [&]<typename T>(T &hedef, const char *islev) {
    if (!tamam)
      return;
    void *adres = dlsym(kitaplik, islev);
    if (adres == nullptr) {
      *neden = _dlHatasi(); // copied: dlclose below may reuse dlerror's text
      tamam = false;
      return;
    }
    hedef = reinterpret_cast<T>(adres);
  };
  MpvIslevleri t{};
  bul(t.create, "mpv_create");
  bul(t.initialize, "mpv_initialize");
  bul(t.terminate_destroy, "mpv_terminate_destroy");
  bul(t.set_option_string, "mpv_set_option_string");
  bul(t.hook_add, "mpv_hook_add");
  bul(t.hook_continue, "mpv_hook_continue");
  bul(t.set_wakeup_callback, "mpv_set_wakeup_callback");
  bul(t.error_string, "mpv_error_string");
  bul(t.command, "mpv_command");
  bul(t.command_async, "mpv_command_async");
  bul(t.observe_property, "mpv_observe_property");
  bul(t.get_property, "mpv_get_property");
  bul(t.get_property_string, "mpv_get_property_string");
  bul(t.wait_event, "mpv_wait_event");
  bul(t.free, "mpv_free");
  if (!tamam) {
    dlclose(kitaplik);
    return false;
  }
  *tablo = t;
  return true;
}

} // namespace detail

const MpvIslevleri *mpvIslevleri() {
  // A function-local static: loaded once, and concurrent first calls wait for it.
  static const MpvIslevleri *const tablo = []() -> const MpvIslevleri * {
    static MpvIslevleri islevler{};
    std::string neden;
    if (detail::mpvKitapliginiAc(mpvKitapligiAdi, &islevler, &neden))
      return &islevler;
    birKezYaz(
        u"MpvKitapligi: %1 yüklenemedi: %2"_s.arg(QString::fromUtf8(mpvKitapligiAdi), QString::fromStdString(neden)));
    return nullptr;
  }();
  return tablo;
}

} // namespace kavilo
