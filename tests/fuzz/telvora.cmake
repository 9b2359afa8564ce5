# The casting library's parsers of network bytes: CastV2 frames, SSDP answers and device
# descriptions, the receiver's and the player's status reports.
find_package(Qt6 REQUIRED COMPONENTS Network)
find_package(QCoro6 REQUIRED COMPONENTS Core)
find_package(Protobuf REQUIRED)
function(kavilo_telvora_fuzz ad kaynak)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/telvora/src/)
  add_executable(${ad} ${kaynak} ${ARGN})
  target_include_directories(${ad} PRIVATE ${PROJECT_SOURCE_DIR}/telvora/include ${PROJECT_SOURCE_DIR}/telvora/src
                                           ${CMAKE_CURRENT_BINARY_DIR}/${ad}_pb)
  set_target_properties(${ad} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${ad} PRIVATE Qt6::Core Qt6::Network QCoro6::Core)
  target_compile_options(${ad} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(${ad} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_property(GLOBAL APPEND PROPERTY KAVILO_FUZZ_HEDEFLERI ${ad})
endfunction()

kavilo_telvora_fuzz(telvora_cerceve_fuzz telvora_cerceve_fuzz.cpp protocols/chromecast/cast_message.cpp)
set(kavilo_pb ${CMAKE_CURRENT_BINARY_DIR}/telvora_cerceve_fuzz_pb)
add_custom_command(
  OUTPUT ${kavilo_pb}/src/protocols/chromecast/cast_channel.pb.cc ${kavilo_pb}/src/protocols/chromecast/cast_channel.pb.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kavilo_pb}
  COMMAND protobuf::protoc --cpp_out ${kavilo_pb} -I ${PROJECT_SOURCE_DIR}/telvora
          ${PROJECT_SOURCE_DIR}/telvora/src/protocols/chromecast/cast_channel.proto
  DEPENDS ${PROJECT_SOURCE_DIR}/telvora/src/protocols/chromecast/cast_channel.proto
  VERBATIM)
target_sources(telvora_cerceve_fuzz PRIVATE ${kavilo_pb}/src/protocols/chromecast/cast_channel.pb.cc)
target_link_libraries(telvora_cerceve_fuzz PRIVATE protobuf::libprotobuf-lite)

kavilo_telvora_fuzz(telvora_dlna_fuzz telvora_dlna_fuzz.cpp protocols/dlna/dlna_description.cpp core/cast_device.cpp
  core/cast_logger.cpp utils/ordered_json.cpp)
kavilo_telvora_fuzz(telvora_durum_fuzz telvora_durum_fuzz.cpp protocols/chromecast/cast_channels.cpp
  protocols/chromecast/load_status_wait.cpp core/cast_media.cpp core/cast_logger.cpp utils/ordered_json.cpp)

# The media proxy's byte tools and rules: transport stream segments, playlists and
# subtitles, request values.
kavilo_telvora_fuzz(telvora_ts_fuzz telvora_ts_fuzz.cpp utils/ts_remuxer.cpp utils/ts_keyframe_scanner.cpp
  core/cast_logger.cpp)
kavilo_telvora_fuzz(telvora_hls_fuzz telvora_hls_fuzz.cpp utils/hls_parser.cpp utils/strict_numbers.cpp
  utils/subtitle_converter.cpp)
kavilo_telvora_fuzz(telvora_aralik_fuzz telvora_aralik_fuzz.cpp core/media_proxy_rules.cpp
  utils/http10_file_server.cpp utils/strict_numbers.cpp)
