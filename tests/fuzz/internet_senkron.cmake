# One message of the internet sync's data channels and one link export: the request
# table's reader, the index answer's internet dialect with this road's writers, and the
# export's Base64 and gzip (zlib). The writers reach the media keys and the LAN sync's
# message helpers, so this target takes what lan_senkron.cmake takes, and the end-of-file
# builder writes through the ordered JSON writer and its checks.
find_package(Qt6 6.4 REQUIRED COMPONENTS Concurrent)
find_package(QCoro6 REQUIRED COMPONENTS Core)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
kavilo_fuzz(internet_senkron_fuzz internet_senkron_fuzz.cpp servisler/internet/internet_senkron_mesajlari.cpp
  cekirdek/gzip.cpp servisler/lan/json_satir_bicim.cpp servisler/lan/lan_senkron_mesajlari.cpp
  servisler/lan/mesaj_alanlari.cpp servisler/lan/indeks_yaniti_cozucu.cpp veritabani/kodlar.cpp
  veritabani/gun_etiketi_anahtari.cpp indeks/medya_bilgisi.cpp indeks/mp4_bilgisi.cpp indeks/mp4_dosya_okuyucu.cpp
  cekirdek/lan_tel_sifreleme.cpp cekirdek/kripto.cpp cekirdek/sirali_json.cpp
  cekirdek/denetim.cpp)
target_link_libraries(internet_senkron_fuzz PRIVATE Qt6::Concurrent QCoro6::Core OpenSSL::Crypto ZLIB::ZLIB)
# As in lan_senkron.cmake: clang 14 cannot emit that file's coroutines under the
# fuzzer's coverage instrumentation; only its JSON keys are reached from here.
set_source_files_properties(${PROJECT_SOURCE_DIR}/app/indeks/medya_bilgisi.cpp
  TARGET_DIRECTORY internet_senkron_fuzz PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all;-fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table")
