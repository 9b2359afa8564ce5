# One line of the LAN sync port: the strict UTF-8 check, the JSON decoding and every
# message reader. The readers reach the media keys and the cipher's header, so this
# target also takes Qt Concurrent, QCoro and OpenSSL.
find_package(Qt6 6.4 REQUIRED COMPONENTS Concurrent)
find_package(QCoro6 REQUIRED COMPONENTS Core)
find_package(OpenSSL 3 REQUIRED)
kavilo_fuzz(lan_senkron_fuzz lan_senkron_fuzz.cpp servisler/lan/json_satir_bicim.cpp servisler/lan/lan_senkron_mesajlari.cpp
  servisler/lan/mesaj_alanlari.cpp
  servisler/lan/indeks_yaniti_cozucu.cpp veritabani/kodlar.cpp
  indeks/medya_bilgisi.cpp indeks/mp4_bilgisi.cpp indeks/mp4_dosya_okuyucu.cpp cekirdek/lan_tel_sifreleme.cpp cekirdek/kripto.cpp)
target_link_libraries(lan_senkron_fuzz PRIVATE Qt6::Concurrent QCoro6::Core OpenSSL::Crypto)
# clang 14 cannot emit that file's coroutines under the fuzzer's coverage instrumentation
# ("Cannot represent a difference across sections"); only its JSON keys are reached from
# here, so it is built without instrumentation.
set_source_files_properties(${PROJECT_SOURCE_DIR}/app/indeks/medya_bilgisi.cpp
  TARGET_DIRECTORY lan_senkron_fuzz PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all;-fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table")
