/*
 * Finds libmpv's functions at run time and keeps them in one table for the whole process.
 * mpvIslevleri() runs mpvKitapliginiAc() once, through a local static, and hands every later
 * caller the same result. A failure is kept just like a success: after one info line the answer
 * stays nullptr, and no second attempt to load is made.
 */
#include "platform/mpv_kitapligi.h"

#include "cekirdek/denetim.h"
#include "platform/kitaplik_acici.h"

#include <QString>


using namespace Qt::StringLiterals;

namespace kavilo {

// The soname's number is libmpv's client API major version: a header of another major
// version would describe functions that libmpv.so.2 does not have.
static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "mpvKitapligiAdi does not match <mpv/client.h>");

namespace detail {

bool mpvKitapliginiAc(const char *ad, MpvIslevleri *tablo, std::string *neden) {
  KitaplikAcici kitaplik(ad);
  // Filled locally and copied out only after tut() succeeds, so a failed call leaves the caller's
  // table as it was. The lookups are not checked one by one; tut() gives the verdict for all of
  // them. A member added to MpvIslevleri needs its own bul() line here, or it stays null and
  // calling it crashes.
  MpvIslevleri t{};
  kitaplik.bul(t.create, "mpv_create");
  kitaplik.bul(t.initialize, "mpv_initialize");
  kitaplik.bul(t.terminate_destroy, "mpv_terminate_destroy");
  kitaplik.bul(t.set_option_string, "mpv_set_option_string");
  kitaplik.bul(t.hook_add, "mpv_hook_add");
  kitaplik.bul(t.hook_continue, "mpv_hook_continue");
  kitaplik.bul(t.set_wakeup_callback, "mpv_set_wakeup_callback");
  kitaplik.bul(t.error_string, "mpv_error_string");
  kitaplik.bul(t.command, "mpv_command");
  kitaplik.bul(t.command_async, "mpv_command_async");
  kitaplik.bul(t.observe_property, "mpv_observe_property");
  kitaplik.bul(t.get_property, "mpv_get_property");
  kitaplik.bul(t.get_property_string, "mpv_get_property_string");
  kitaplik.bul(t.wait_event, "mpv_wait_event");
  kitaplik.bul(t.free, "mpv_free");
  kitaplik.bul(t.set_property, "mpv_set_property");
  kitaplik.bul(t.set_property_string, "mpv_set_property_string");
  kitaplik.bul(t.render_context_create, "mpv_render_context_create");
  kitaplik.bul(t.render_context_set_update_callback, "mpv_render_context_set_update_callback");
  kitaplik.bul(t.render_context_update, "mpv_render_context_update");
  kitaplik.bul(t.render_context_render, "mpv_render_context_render");
  kitaplik.bul(t.render_context_report_swap, "mpv_render_context_report_swap");
  kitaplik.bul(t.render_context_free, "mpv_render_context_free");
  if (!kitaplik.tut()) {
    *neden = kitaplik.neden();
    return false;
  }
  *tablo = t;
  return true;
}

} // namespace detail

const MpvIslevleri *mpvIslevleri() {
  // A function-local static: loaded once, and concurrent first calls wait for it.
  static const MpvIslevleri *const tablo = []() -> const MpvIslevleri * {
    // Static because the returned pointer outlives this lambda.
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
