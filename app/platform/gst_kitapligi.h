#pragma once

// GStreamer and the GLib under it, opened on first use like libmpv: the types and
// constants come from their headers, the functions through one table of pointers,
// resolved once. Only platform/webrtc_gst.cpp includes this.
//
// gstIslevleri() opens GLib, GObject, GStreamer, its WebRTC and SDP libraries (by
// soname), looks up every function the WebRTC connections use and checks that the
// webrtcbin, nice and SCTP/DTLS elements are installed. When any is missing it writes
// one info line and answers nullptr, from then on at once. The libraries stay open until
// the process ends. Call on the adapter thread (its first call initialises GStreamer,
// which may scan the plugin registry).

// The cast macros of GLib call a type-check function unless told not to; these casts are
// only ever made on objects of the right type.
#ifndef G_DISABLE_CAST_CHECKS
#define G_DISABLE_CAST_CHECKS
#endif
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace kavilo {

struct GstIslevleri {
  // GLib
  decltype(&::g_main_context_new) main_context_new;
  decltype(&::g_main_context_unref) main_context_unref;
  decltype(&::g_main_context_invoke_full) main_context_invoke_full;
  decltype(&::g_main_context_push_thread_default) main_context_push_thread_default;
  decltype(&::g_main_context_pop_thread_default) main_context_pop_thread_default;
  decltype(&::g_main_loop_new) main_loop_new;
  decltype(&::g_main_loop_run) main_loop_run;
  decltype(&::g_main_loop_quit) main_loop_quit;
  decltype(&::g_main_loop_unref) main_loop_unref;
  decltype(&::g_bytes_new) bytes_new;
  decltype(&::g_bytes_get_data) bytes_get_data;
  decltype(&::g_bytes_unref) bytes_unref;
  decltype(&::g_free) free;
  decltype(&::g_error_free) error_free;
  // GObject
  decltype(&::g_signal_connect_data) signal_connect_data;
  decltype(&::g_signal_emit_by_name) signal_emit_by_name;
  decltype(&::g_signal_handlers_disconnect_matched) signal_handlers_disconnect_matched;
  decltype(&::g_object_set) object_set;
  decltype(&::g_object_get) object_get;
  decltype(&::g_object_ref) object_ref;
  decltype(&::g_object_unref) object_unref;
  decltype(&::g_object_class_find_property) object_class_find_property;
  decltype(&::g_value_get_object) value_get_object;
  decltype(&::g_value_reset) value_reset;
  decltype(&::g_value_unset) value_unset;
  // GStreamer
  decltype(&::gst_init_check) init_check;
  decltype(&::gst_element_factory_find) element_factory_find;
  decltype(&::gst_element_factory_make) element_factory_make;
  decltype(&::gst_pipeline_new) pipeline_new;
  decltype(&::gst_bin_add) bin_add;
  decltype(&::gst_bin_iterate_all_by_element_factory_name) bin_iterate_all_by_element_factory_name;
  decltype(&::gst_iterator_next) iterator_next;
  decltype(&::gst_iterator_free) iterator_free;
  decltype(&::gst_element_get_static_pad) element_get_static_pad;
  decltype(&::gst_pad_add_probe) pad_add_probe;
  decltype(&::gst_element_iterate_src_pads) element_iterate_src_pads;
  decltype(&::gst_pad_send_event) pad_send_event;
  decltype(&::gst_event_new_flush_start) event_new_flush_start;
  decltype(&::gst_element_set_state) element_set_state;
  decltype(&::gst_object_unref) object_unref_gst;
  decltype(&::gst_mini_object_unref) mini_object_unref;
  decltype(&::gst_promise_new) promise_new;
  decltype(&::gst_promise_new_with_change_func) promise_new_with_change_func;
  decltype(&::gst_promise_get_reply) promise_get_reply;
  decltype(&::gst_structure_new) structure_new;
  decltype(&::gst_structure_free) structure_free;
  decltype(&::gst_structure_get) structure_get;
  decltype(&::gst_structure_get_string) structure_get_string;
  decltype(&::gst_structure_get_enum) structure_get_enum;
  decltype(&::gst_structure_has_field) structure_has_field;
  decltype(&::gst_structure_to_string) structure_to_string;
  decltype(&::gst_structure_n_fields) structure_n_fields;
  decltype(&::gst_structure_nth_field_name) structure_nth_field_name;
  decltype(&::gst_structure_get_value) structure_get_value;
  decltype(&::gst_structure_get_type) structure_get_type;
  decltype(&::gst_value_get_structure) value_get_structure;
  // SDP, WebRTC
  decltype(&::gst_sdp_message_new_from_text) sdp_message_new_from_text;
  decltype(&::gst_sdp_message_as_text) sdp_message_as_text;
  decltype(&::gst_sdp_message_free) sdp_message_free;
  decltype(&::gst_webrtc_session_description_new) webrtc_session_description_new;
  decltype(&::gst_webrtc_session_description_free) webrtc_session_description_free;
  decltype(&::gst_webrtc_session_description_get_type) webrtc_session_description_get_type;
  decltype(&::gst_webrtc_stats_type_get_type) webrtc_stats_type_get_type;
  decltype(&::gst_webrtc_ice_get_selected_pair) webrtc_ice_get_selected_pair;
  decltype(&::gst_webrtc_ice_candidate_stats_free) webrtc_ice_candidate_stats_free;
};

// The table for this process, or nullptr without GStreamer or its WebRTC elements.
const GstIslevleri *gstIslevleri();

} // namespace kavilo
