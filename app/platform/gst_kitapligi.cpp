/*
 * Finds the GLib and GStreamer functions for internet sessions at run time, so a machine without
 * these libraries loses only those sessions. One helper per shared library fills its part of a
 * common table and reports a failure as text; gstIslevleri() runs the helpers in turn, initialises
 * GStreamer through the table and then asks for the elements it needs. That order is required:
 * initialisation goes through a pointer just looked up, and factories can be found only after it.
 * The outcome of the first call, table or nullptr, is kept for the life of the process.
 */
#include "platform/gst_kitapligi.h"

#include "cekirdek/denetim.h"
#include "platform/kitaplik_acici.h"

#include <QString>

#include <string>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// Opens one library and fills its share of the table; false with the reason.
bool glibAc(GstIslevleri &t, std::string *neden) {
  // The soname with its major version is opened, not the bare "libglib-2.0.so", which usually
  // comes only with the development package.
  KitaplikAcici k("libglib-2.0.so.0");
  // Each string must name the same function as the field beside it: the field takes its type from
  // the header, but the compiler cannot check the string against it.
  k.bul(t.main_context_new, "g_main_context_new");
  k.bul(t.main_context_unref, "g_main_context_unref");
  k.bul(t.main_context_invoke_full, "g_main_context_invoke_full");
  k.bul(t.main_context_push_thread_default, "g_main_context_push_thread_default");
  k.bul(t.main_context_pop_thread_default, "g_main_context_pop_thread_default");
  k.bul(t.main_loop_new, "g_main_loop_new");
  k.bul(t.main_loop_run, "g_main_loop_run");
  k.bul(t.main_loop_quit, "g_main_loop_quit");
  k.bul(t.main_loop_unref, "g_main_loop_unref");
  k.bul(t.bytes_new, "g_bytes_new");
  k.bul(t.bytes_get_data, "g_bytes_get_data");
  k.bul(t.bytes_unref, "g_bytes_unref");
  k.bul(t.free, "g_free");
  k.bul(t.error_free, "g_error_free");
  // Single lookups are not checked on their own; this one test after the last of them decides for
  // the whole library, and the reason is read while `k` still exists.
  if (!k.tut()) {
    *neden = "libglib-2.0.so.0: " + k.neden();
    return false;
  }
  return true;
}

bool gobjectAc(GstIslevleri &t, std::string *neden) {
  KitaplikAcici k("libgobject-2.0.so.0");
  k.bul(t.signal_connect_data, "g_signal_connect_data");
  k.bul(t.signal_emit_by_name, "g_signal_emit_by_name");
  k.bul(t.signal_handlers_disconnect_matched, "g_signal_handlers_disconnect_matched");
  k.bul(t.object_set, "g_object_set");
  k.bul(t.object_get, "g_object_get");
  k.bul(t.object_ref, "g_object_ref");
  k.bul(t.object_unref, "g_object_unref");
  k.bul(t.object_class_find_property, "g_object_class_find_property");
  k.bul(t.value_get_object, "g_value_get_object");
  k.bul(t.value_reset, "g_value_reset");
  k.bul(t.value_unset, "g_value_unset");
  if (!k.tut()) {
    *neden = "libgobject-2.0.so.0: " + k.neden();
    return false;
  }
  return true;
}

bool gstAc(GstIslevleri &t, std::string *neden) {
  KitaplikAcici k("libgstreamer-1.0.so.0");
  k.bul(t.init_check, "gst_init_check");
  k.bul(t.element_factory_find, "gst_element_factory_find");
  k.bul(t.element_factory_make, "gst_element_factory_make");
  k.bul(t.pipeline_new, "gst_pipeline_new");
  k.bul(t.bin_add, "gst_bin_add");
  k.bul(t.bin_iterate_all_by_element_factory_name, "gst_bin_iterate_all_by_element_factory_name");
  k.bul(t.iterator_next, "gst_iterator_next");
  k.bul(t.iterator_free, "gst_iterator_free");
  k.bul(t.element_get_static_pad, "gst_element_get_static_pad");
  k.bul(t.pad_add_probe, "gst_pad_add_probe");
  k.bul(t.element_iterate_src_pads, "gst_element_iterate_src_pads");
  k.bul(t.pad_send_event, "gst_pad_send_event");
  k.bul(t.event_new_flush_start, "gst_event_new_flush_start");
  k.bul(t.element_set_state, "gst_element_set_state");
  // The field has the suffix because `object_unref` already holds GObject's g_object_unref; this
  // one is for GStreamer objects such as factories, pads and elements.
  k.bul(t.object_unref_gst, "gst_object_unref");
  k.bul(t.mini_object_unref, "gst_mini_object_unref");
  k.bul(t.promise_new, "gst_promise_new");
  k.bul(t.promise_new_with_change_func, "gst_promise_new_with_change_func");
  k.bul(t.promise_get_reply, "gst_promise_get_reply");
  k.bul(t.structure_new, "gst_structure_new");
  k.bul(t.structure_free, "gst_structure_free");
  k.bul(t.structure_get, "gst_structure_get");
  k.bul(t.structure_get_string, "gst_structure_get_string");
  k.bul(t.structure_get_enum, "gst_structure_get_enum");
  k.bul(t.structure_has_field, "gst_structure_has_field");
  k.bul(t.structure_to_string, "gst_structure_to_string");
  k.bul(t.structure_n_fields, "gst_structure_n_fields");
  k.bul(t.structure_nth_field_name, "gst_structure_nth_field_name");
  k.bul(t.structure_get_value, "gst_structure_get_value");
  k.bul(t.structure_get_type, "gst_structure_get_type");
  k.bul(t.value_get_structure, "gst_value_get_structure");
  if (!k.tut()) {
    *neden = "libgstreamer-1.0.so.0: " + k.neden();
    return false;
  }
  return true;
}

bool sdpAc(GstIslevleri &t, std::string *neden) {
  KitaplikAcici k("libgstsdp-1.0.so.0");
  k.bul(t.sdp_message_new_from_text, "gst_sdp_message_new_from_text");
  k.bul(t.sdp_message_as_text, "gst_sdp_message_as_text");
  k.bul(t.sdp_message_free, "gst_sdp_message_free");
  if (!k.tut()) {
    *neden = "libgstsdp-1.0.so.0: " + k.neden();
    return false;
  }
  return true;
}

bool webrtcAc(GstIslevleri &t, std::string *neden) {
  KitaplikAcici k("libgstwebrtc-1.0.so.0");
  k.bul(t.webrtc_session_description_new, "gst_webrtc_session_description_new");
  k.bul(t.webrtc_session_description_free, "gst_webrtc_session_description_free");
  k.bul(t.webrtc_session_description_get_type, "gst_webrtc_session_description_get_type");
  k.bul(t.webrtc_stats_type_get_type, "gst_webrtc_stats_type_get_type");
  k.bul(t.webrtc_ice_get_selected_pair, "gst_webrtc_ice_get_selected_pair");
  k.bul(t.webrtc_ice_candidate_stats_free, "gst_webrtc_ice_candidate_stats_free");
  if (!k.tut()) {
    *neden = "libgstwebrtc-1.0.so.0: " + k.neden();
    return false;
  }
  return true;
}
// The elements a data-channel session needs: webrtcbin, libnice's source and sink, the
// SCTP and DTLS elements. The name of the first missing one, or nullptr.
const char *eksikOge(const GstIslevleri &t) {
  // Asking for the factory by name shows that the plugin is installed without creating an element.
  // The search stops at the first gap, so only one name is reported even when several are missing.
  for (const char *ad : {"webrtcbin", "nicesrc", "nicesink", "sctpenc", "sctpdec", "dtlsenc", "dtlsdec"}) {
    GstElementFactory *f = t.element_factory_find(ad);
    if (f == nullptr)
      return ad;
    // gst_element_factory_find hands over a reference, which has to be given back for each element
    // found.
    t.object_unref_gst(f);
  }
  return nullptr;
}

} // namespace

const GstIslevleri *gstIslevleri() {
  // A local static is initialised once, even when several threads arrive together: the others wait
  // for the lambda to finish. A nullptr is kept as well, so plugins installed later count only
  // after a restart.
  static const GstIslevleri *const tablo = []() -> const GstIslevleri * {
    // Static so that the returned pointer outlives the lambda. After a failure the table may be
    // half filled, but it is then never handed out.
    static GstIslevleri t{};
    std::string neden;
    // Goes from the lowest library upwards and stops at the first failure, so `neden` names the
    // library that is really at fault and not one that builds on it.
    if (!glibAc(t, &neden) || !gobjectAc(t, &neden) || !gstAc(t, &neden) || !sdpAc(t, &neden) || !webrtcAc(t, &neden)) {
      birKezYaz(u"Webrtc: GStreamer yüklenemedi (%1) — internet oturumları yok."_s.arg(QString::fromStdString(neden)));
      return nullptr;
    }
    GError *hata = nullptr;
    // gst_init_check reports a failure to the caller, where gst_init would end the program. The
    // two null pointers mean that no command line is passed on.
    if (!t.init_check(nullptr, nullptr, &hata)) {
      birKezYaz(u"Webrtc: GStreamer başlatılamadı (%1) — internet oturumları yok."_s.arg(
          hata != nullptr ? QString::fromUtf8(hata->message) : u"?"_s));
      // The error belongs to the caller and is freed only after its message has been copied into
      // the log line.
      if (hata != nullptr)
        t.error_free(hata);
      return nullptr;
    }
    if (const char *eksik = eksikOge(t)) {
      birKezYaz(
          u"Webrtc: GStreamer öğesi %1 yok (gstreamer1.0-plugins-bad, gstreamer1.0-nice) — internet oturumları yok."_s
              .arg(QString::fromUtf8(eksik)));
      return nullptr;
    }
    return &t;
  }();
  return tablo;
}

} // namespace kavilo
