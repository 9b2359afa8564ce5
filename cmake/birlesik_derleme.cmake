# Batches of sources compiled as one translation unit (scripts/birlesik_derleme.py says how
# they are chosen). A batch pays once for the inline code of the headers its files share.
option(KAVILO_BIRLESIK "Compile the sources of each folder in batches" ON)
set(KAVILO_BIRLESIK_BOYUTU 8 CACHE STRING "Sources per batch")

# kavilo_birlesik(<target> <root>): the .cpp sources of <target> below <root> (a folder on
# the target's include path) go into batches per folder. Sources with flags of their own
# (definitions, options, include folders, no precompiled header) are compiled alone, as
# are those SKIP_UNITY_BUILD_INCLUSION marks. Call it where the target is made, after the
# properties of its sources are set. The batches of every target are made in one run at
# the end of the configuration; the sources of a batch are then marked HEADER_FILE_ONLY in
# the target's folder, so no second target of that folder may list them.
function(kavilo_birlesik hedef kok)
  if(NOT KAVILO_BIRLESIK)
    return()
  endif()
  get_target_property(kaynaklar ${hedef} SOURCES)
  get_target_property(hedef_klasoru ${hedef} SOURCE_DIR)
  get_target_property(cikti_klasoru ${hedef} BINARY_DIR)
  set(girdi "")
  foreach(kaynak IN LISTS kaynaklar)
    cmake_path(ABSOLUTE_PATH kaynak BASE_DIRECTORY ${hedef_klasoru} NORMALIZE OUTPUT_VARIABLE yol)
    if(NOT yol MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(IS_PREFIX kok "${yol}" NORMALIZE altinda)
    if(NOT altinda)
      continue()
    endif()
    set(kendi_bayragi OFF)
    foreach(ozellik COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                    SKIP_PRECOMPILE_HEADERS SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY)
      get_source_file_property(deger "${yol}" ${ozellik})
      if(deger)
        set(kendi_bayragi ON)
      endif()
    endforeach()
    if(kendi_bayragi)
      continue()
    endif()
    cmake_path(RELATIVE_PATH yol BASE_DIRECTORY ${kok} OUTPUT_VARIABLE goreli)
    cmake_path(GET goreli PARENT_PATH klasor)
    string(APPEND girdi "${hedef}\t${kok}\t${cikti_klasoru}/${hedef}_birlesik\t${klasor}\t${yol}\n")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY KAVILO_BIRLESIK_GIRDISI "${girdi}")
  set_property(GLOBAL APPEND PROPERTY KAVILO_BIRLESIK_HEDEFLERI ${hedef})
  get_property(kuruldu GLOBAL PROPERTY KAVILO_BIRLESIK_KURULDU)
  if(NOT kuruldu)
    set_property(GLOBAL PROPERTY KAVILO_BIRLESIK_KURULDU ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kavilo_birlesik_uygula)
  endif()
endfunction()

function(kavilo_birlesik_uygula)
  get_property(girdi GLOBAL PROPERTY KAVILO_BIRLESIK_GIRDISI)
  get_property(hedefler GLOBAL PROPERTY KAVILO_BIRLESIK_HEDEFLERI)
  set(klasor ${CMAKE_BINARY_DIR}/birlesik)
  file(MAKE_DIRECTORY ${klasor})
  file(CONFIGURE OUTPUT ${klasor}/kaynaklar.txt CONTENT "${girdi}")
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/birlesik_derleme.py
            --girdi ${klasor}/kaynaklar.txt --boyut ${KAVILO_BIRLESIK_BOYUTU} --cmake ${klasor}/liste.cmake
            --basliklar ${PROJECT_SOURCE_DIR}/app --basliklar ${PROJECT_SOURCE_DIR}/tests
            --basliklar ${PROJECT_SOURCE_DIR}/sunucu
    RESULT_VARIABLE sonuc)
  if(sonuc)
    message(FATAL_ERROR "scripts/birlesik_derleme.py failed (${sonuc})")
  endif()
  include(${klasor}/liste.cmake)
  foreach(hedef IN LISTS hedefler)
    if(KAVILO_BIRLESIK_${hedef}_DOSYALARI)
      set_source_files_properties(${KAVILO_BIRLESIK_${hedef}_UYELERI} TARGET_DIRECTORY ${hedef}
        PROPERTIES HEADER_FILE_ONLY ON)
      target_sources(${hedef} PRIVATE ${KAVILO_BIRLESIK_${hedef}_DOSYALARI})
      # A type of an anonymous namespace inside a type of the same source is no fault here:
      # the compiler only sees an included file.
      set_source_files_properties(${KAVILO_BIRLESIK_${hedef}_DOSYALARI} TARGET_DIRECTORY ${hedef}
        PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage SKIP_AUTOGEN ON)
    endif()
  endforeach()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/scripts/birlesik_derleme.py)
endfunction()
