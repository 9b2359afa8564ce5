# Tests of the gallery screen (program galeri_testleri).
list(APPEND KAVILO_TESTLER_galeri
  galeri/galeri_duzeni_test.cpp
  galeri/hizli_tarih_kaydirici_test.cpp
  galeri/ana_galeri_ekrani_test.cpp
  galeri/galeri_ekran_goruntusu_test.cpp
)
# The screenshots once more under Xvfb with the xcb platform.
function(kavilo_galeri_xvfb_testi)
  find_program(KAVILO_XVFB_RUN xvfb-run)
  if(KAVILO_XVFB_RUN)
    add_test(NAME galeri_xvfb_goruntuleri
      COMMAND ${KAVILO_XVFB_RUN} -a env QT_QPA_PLATFORM=xcb $<TARGET_FILE:galeri_testleri>
              --gtest_filter=GaleriEkranGoruntusu.*)
    set_tests_properties(galeri_xvfb_goruntuleri PROPERTIES TIMEOUT 120)
  endif()
endfunction()
cmake_language(DEFER CALL kavilo_galeri_xvfb_testi)
