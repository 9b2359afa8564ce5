#include "platform/mpv_kitapligi.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

using namespace kavilo;

namespace {

// Every member of the table, with its function's name.
std::vector<std::pair<const char *, void *>> uyeler(const MpvIslevleri &t) {
  auto v = [](auto f) { return reinterpret_cast<void *>(f); };
  return {
      {"mpv_create", v(t.create)},
      {"mpv_initialize", v(t.initialize)},
      {"mpv_terminate_destroy", v(t.terminate_destroy)},
      {"mpv_set_option_string", v(t.set_option_string)},
      {"mpv_hook_add", v(t.hook_add)},
      {"mpv_hook_continue", v(t.hook_continue)},
      {"mpv_set_wakeup_callback", v(t.set_wakeup_callback)},
      {"mpv_error_string", v(t.error_string)},
      {"mpv_command", v(t.command)},
      {"mpv_command_async", v(t.command_async)},
      {"mpv_observe_property", v(t.observe_property)},
      {"mpv_get_property", v(t.get_property)},
      {"mpv_get_property_string", v(t.get_property_string)},
      {"mpv_wait_event", v(t.wait_event)},
      {"mpv_free", v(t.free)},
      {"mpv_set_property", v(t.set_property)},
      {"mpv_set_property_string", v(t.set_property_string)},
      {"mpv_render_context_create", v(t.render_context_create)},
      {"mpv_render_context_set_update_callback", v(t.render_context_set_update_callback)},
      {"mpv_render_context_update", v(t.render_context_update)},
      {"mpv_render_context_render", v(t.render_context_render)},
      {"mpv_render_context_report_swap", v(t.render_context_report_swap)},
      {"mpv_render_context_free", v(t.render_context_free)},
  };
}

} // namespace

// On this machine libmpv is there: every function resolves to libmpv itself, and every
// call, from any thread, gets the one table.
TEST(MpvKitapligi, BuMakinedeCozulurVeTekTablodur) {
  const MpvIslevleri *t = mpvIslevleri();
  ASSERT_NE(t, nullptr);
  const auto u = uyeler(*t);
  EXPECT_EQ(u.size() * sizeof(void *), sizeof(MpvIslevleri)) << "a member of the table is not checked here";
  for (const auto &[ad, adres] : u) {
    ASSERT_NE(adres, nullptr) << ad;
    Dl_info bilgi{};
    ASSERT_NE(dladdr(adres, &bilgi), 0) << ad;
    EXPECT_NE(std::strstr(bilgi.dli_fname, mpvKitapligiAdi), nullptr) << ad << " in " << bilgi.dli_fname;
    EXPECT_STREQ(bilgi.dli_sname, ad);
  }
  EXPECT_EQ(mpvIslevleri(), t);

  std::array<const MpvIslevleri *, 4> gorulen{};
  std::vector<std::thread> iplikler;
  for (auto &g : gorulen)
    iplikler.emplace_back([&g] { g = mpvIslevleri(); });
  for (auto &i : iplikler)
    i.join();
  for (const MpvIslevleri *g : gorulen)
    EXPECT_EQ(g, t);
}

// The table drives a real core: create, set an option, initialise, read a property.
TEST(MpvKitapligi, TabloIleCekirdekCalisir) {
  const MpvIslevleri *t = mpvIslevleri();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->error_string(MPV_ERROR_OPTION_NOT_FOUND), "option not found");
  std::setlocale(LC_NUMERIC, "C"); // libmpv creates no core under another number format
  mpv_handle *h = t->create();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(t->set_option_string(h, "vo", "null"), 0);
  EXPECT_EQ(t->set_option_string(h, "boyle-bir-secenek-yok", "1"), MPV_ERROR_OPTION_NOT_FOUND);
  ASSERT_EQ(t->initialize(h), 0);
  char *vo = t->get_property_string(h, "vo");
  ASSERT_NE(vo, nullptr);
  EXPECT_STREQ(vo, "null");
  t->free(vo);
  t->terminate_destroy(h);
}

// A library that is missing, and one that is there but is not libmpv: no table, a
// reason that names what was missing, and the caller's table left as it was.
TEST(MpvKitapligi, EksikKitaplikVeEksikIslev) {
  struct Durum {
    const char *ad;
    const char *nedenIcinde;
  };
  for (const Durum &d : {Durum{"libkavilo-boyle-bir-kitaplik-yok.so.9", "libkavilo-boyle-bir-kitaplik-yok.so.9"},
                         Durum{"libc.so.6", "mpv_create"}}) {
    SCOPED_TRACE(d.ad);
    MpvIslevleri tablo{};
    std::string neden;
    EXPECT_FALSE(detail::mpvKitapliginiAc(d.ad, &tablo, &neden));
    EXPECT_NE(neden.find(d.nedenIcinde), std::string::npos) << neden;
    for (const auto &[ad, adres] : uyeler(tablo))
      EXPECT_EQ(adres, nullptr) << ad;
  }
}
