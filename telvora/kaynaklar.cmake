# The sources of the casting library, by folder.
macro(telvora_kaynaklar klasor)
  foreach(_telvora_dosya ${ARGN})
    list(APPEND TELVORA_KAYNAKLARI ${CMAKE_CURRENT_SOURCE_DIR}/${klasor}/${_telvora_dosya})
  endforeach()
endmacro()

telvora_kaynaklar(include/telvora
  broadcast.h cast_channels.h cast_device.h cast_exception.h cast_logger.h cast_media.h cast_message.h
  cast_service.h cast_session.h cast_v2_channel.h chromecast_session.h clock.h device_discovery.h dlna_discovery.h
  load_status_wait.h mdns_discovery.h media_proxy.h network_utils.h session_state.h string_map.h)
telvora_kaynaklar(include/telvora
  media_transformers.h)
telvora_kaynaklar(include/telvora dlna_session.h dlna_soap.h)
telvora_kaynaklar(src/core
  cast_device.cpp cast_exception.cpp cast_logger.cpp cast_media.cpp cast_service.cpp cast_session.cpp clock.cpp
  device_discovery.cpp mdns_discovery.cpp media_proxy.cpp session_state.cpp)
telvora_kaynaklar(src/core
  media_proxy_rules.cpp media_proxy_rules.h)
telvora_kaynaklar(src/core
  hls_alt_audio_planner.cpp hls_alt_audio_planner.h upstream_client.cpp upstream_client.h)
telvora_kaynaklar(src/core
  hls_stream_handler.cpp hls_stream_handler.h http_media_proxy.cpp http_media_proxy.h http_media_proxy_routes.cpp
  proxy_http_server.cpp proxy_http_server.h upstream_stream.cpp upstream_stream.h)
telvora_kaynaklar(src/core
  media_transformers.cpp)
telvora_kaynaklar(src/protocols/dlna
  dlna_description.cpp dlna_discovery_provider.cpp)
telvora_kaynaklar(src/protocols/dlna dlna_http_client.cpp dlna_session.cpp dlna_soap.cpp)
telvora_kaynaklar(src/protocols/chromecast
  cast_channels.cpp cast_message.cpp cast_v2_channel.cpp chromecast_loading.cpp chromecast_session.cpp
  load_status_wait.cpp)
telvora_kaynaklar(src/utils
  network_utils.cpp one_shot.h ordered_json.cpp ordered_json.h)
telvora_kaynaklar(src/utils
  hls_alt_audio_plan.h hls_alt_audio_playlist_renderer.cpp hls_alt_audio_playlist_renderer.h hls_parser.cpp
  hls_parser.h http10_file_server.cpp http10_file_server.h strict_numbers.cpp strict_numbers.h subtitle_converter.cpp
  subtitle_converter.h ts_keyframe_scanner.cpp ts_keyframe_scanner.h ts_remuxer.cpp ts_remuxer.h)
