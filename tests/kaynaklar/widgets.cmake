# Tests of the shared UI elements (program widgets_testleri).
list(APPEND KAVILO_TESTLER_widgets
  widgets/yardimcilar_test.cpp
  widgets/ogeler_test.cpp
  widgets/tema_ogeleri_test.cpp
)
# QtTest drives the widgets with mouse input; the program exists only after this list
# is read, so the link is added at the end of the folder.
cmake_language(DEFER CALL target_link_libraries widgets_testleri PRIVATE Qt6::Test)
