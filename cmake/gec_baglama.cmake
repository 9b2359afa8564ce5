# Late binding (app/platform/gec_kitaplik.h): the heavy libraries of a target are not
# linked; scripts/gec_baglama_uret.py writes an entry point inside the target for every
# function each of them exports, and the first call opens the library. The target keeps
# their headers (include folders and definitions, as linking would have given them).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# kavilo_gec_bagla(<target> KITAPLIKLAR <name>=<library file>... BASLIKLAR <imported target>...)
function(kavilo_gec_bagla hedef)
  cmake_parse_arguments(G "" "" "KITAPLIKLAR;BASLIKLAR" ${ARGN})
  foreach(t IN LISTS G_BASLIKLAR)
    target_include_directories(${hedef} SYSTEM PRIVATE $<TARGET_PROPERTY:${t},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${hedef} PRIVATE $<TARGET_PROPERTY:${t},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
  set(uretici ${PROJECT_SOURCE_DIR}/scripts/gec_baglama_uret.py)
  set(bagimli ${uretici})
  foreach(k IN LISTS G_KITAPLIKLAR)
    string(REGEX REPLACE "^[^=]*=" "" dosya "${k}")
    list(APPEND bagimli ${dosya})
  endforeach()
  set(cikti ${CMAKE_CURRENT_BINARY_DIR}/${hedef}_gec_baglama.cpp)
  add_custom_command(OUTPUT ${cikti}
    COMMAND Python3::Interpreter ${uretici} ${cikti} ${G_KITAPLIKLAR}
    DEPENDS ${bagimli}
    COMMENT "Late-bound entry points of ${hedef}"
    VERBATIM)
  target_sources(${hedef} PRIVATE ${cikti})
  set_source_files_properties(${cikti} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOMOC ON)
endfunction()
