# One signed group state as a peer sends it: the reader's bounds and normalisation, and the
# canonical writer that the signatures are made over.
find_package(Qt6 6.4 REQUIRED COMPONENTS Concurrent)
find_package(QCoro6 REQUIRED COMPONENTS Core)
find_package(OpenSSL 3 REQUIRED)
kavilo_fuzz(grup_fuzz grup_fuzz.cpp servisler/grup/grup_modeli.cpp cekirdek/kripto.cpp cekirdek/saat.cpp)
target_link_libraries(grup_fuzz PRIVATE Qt6::Concurrent QCoro6::Core OpenSSL::Crypto)
# clang 14 cannot emit the clock's coroutines under the fuzzer's coverage instrumentation;
# only the clock's time is reached from here (the next version's stamp).
set_source_files_properties(${PROJECT_SOURCE_DIR}/app/cekirdek/saat.cpp
  TARGET_DIRECTORY grup_fuzz PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all;-fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table")
