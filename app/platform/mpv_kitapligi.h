#pragma once

// libmpv, opened on first use instead of by the dynamic loader at every start: the
// library and what it brings with it are a large share of the program's start-up, and
// only the player needs them. The types and constants still come from <mpv/client.h>;
// the functions are reached through one table of pointers, resolved once.
//
// mpvIslevleri() opens libmpv (by its soname) on its first call and looks up every
// function the player uses. When the library or one of its functions is missing it
// writes one info line and returns nullptr, from then on at once; callers then behave as
// when libmpv refuses to create a player. The library stays open until the process ends.
// Any thread; the first call of several at once waits for the one that loads.

#include <mpv/client.h>
#include <mpv/render.h>

#include <string>

namespace kavilo {

// One member per libmpv function, named as the function without its "mpv_" and of its
// exact type.
struct MpvIslevleri {
  decltype(&::mpv_create) create;
  decltype(&::mpv_initialize) initialize;
  decltype(&::mpv_terminate_destroy) terminate_destroy;
  decltype(&::mpv_set_option_string) set_option_string;
  decltype(&::mpv_hook_add) hook_add;
  decltype(&::mpv_hook_continue) hook_continue;
  decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
  decltype(&::mpv_error_string) error_string;
  decltype(&::mpv_command) command;
  decltype(&::mpv_command_async) command_async;
  decltype(&::mpv_observe_property) observe_property;
  decltype(&::mpv_get_property) get_property;
  decltype(&::mpv_get_property_string) get_property_string;
  decltype(&::mpv_wait_event) wait_event;
  decltype(&::mpv_free) free;
  decltype(&::mpv_set_property) set_property;
  decltype(&::mpv_set_property_string) set_property_string;
  decltype(&::mpv_render_context_create) render_context_create;
  decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback;
  decltype(&::mpv_render_context_update) render_context_update;
  decltype(&::mpv_render_context_render) render_context_render;
  decltype(&::mpv_render_context_report_swap) render_context_report_swap;
  decltype(&::mpv_render_context_free) render_context_free;
};

// The soname the build's <mpv/client.h> belongs to (its major version).
inline constexpr const char *mpvKitapligiAdi = "libmpv.so.2";

// The table for this process, or nullptr without libmpv.
const MpvIslevleri *mpvIslevleri();

namespace detail {
// Opens `ad` and fills `tablo`; false (with the reason in `neden`, the library closed
// again) when it or one of the functions is missing. mpvIslevleri() is this, once.
bool mpvKitapliginiAc(const char *ad, MpvIslevleri *tablo, std::string *neden);
} // namespace detail

} // namespace kavilo
