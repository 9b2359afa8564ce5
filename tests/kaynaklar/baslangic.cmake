# Start-up: argument reading, the single running copy and its hand-off, the share
# import, and the kavilo program itself (started as real processes).
list(APPEND KAVILO_TESTLER_baslangic
  baslangic/baslangic_yardimcisi.h baslangic/baslangic_yardimcisi.cpp
  baslangic/argumanlar_test.cpp
  baslangic/tekil_calisma_test.cpp
  baslangic/paylasim_hedefi_test.cpp
  baslangic/kavilo_sureci_test.cpp
)

# The program tests start the built kavilo: they learn its path and build after it.
function(kavilo_baslangic_testlerini_bagla)
  add_dependencies(baslangic_testleri kavilo)
  target_compile_definitions(baslangic_testleri PRIVATE KAVILO_PROGRAMI="$<TARGET_FILE:kavilo>")
endfunction()
cmake_language(DEFER CALL kavilo_baslangic_testlerini_bagla)
