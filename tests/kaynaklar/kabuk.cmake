# The application shell: the root view, its pages, rail, title bar and transfer panel.
list(APPEND KAVILO_TESTLER_kabuk
  kabuk/kabuk_test.cpp
  kabuk/kabuk_parcalari_test.cpp
  kabuk/kabuk_goruntuleri_test.cpp
)
# Start at login and the file-manager entries, with the platform layer's tests.
list(APPEND KAVILO_TESTLER_platform
  kabuk/acilista_baslat_test.cpp
)
# The tray's exit in the real program (the start-up tests start it).
list(APPEND KAVILO_TESTLER_baslangic
  kabuk/tepsi_cikis_test.cpp
)

# The screenshots of the shell once more under Xvfb with the xcb platform.
function(kavilo_kabuk_xvfb_testi)
  find_program(KAVILO_XVFB_RUN xvfb-run)
  if(KAVILO_XVFB_RUN)
    add_test(NAME kabuk_xvfb_goruntuleri
      COMMAND ${KAVILO_XVFB_RUN} -a env QT_QPA_PLATFORM=xcb $<TARGET_FILE:kabuk_testleri>
              --gtest_filter=KabukGoruntuleri.*)
    set_tests_properties(kabuk_xvfb_goruntuleri PROPERTIES TIMEOUT 120)
  endif()
endfunction()
cmake_language(DEFER CALL kavilo_kabuk_xvfb_testi)
# QtTest drives the shell with keys and mouse clicks (the program exists only at the end).
cmake_language(DEFER CALL target_link_libraries kabuk_testleri PRIVATE Qt6::Test)
