# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Without these, every source that takes the precompiled header is uncacheable; paths
  # are made relative to the source tree, and the build folder left out of the hash, so
  # that a second clone hits the same entries.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
    ${CCACHE_PROGRAM})
endif()

# Line tables are all the backtraces and profiles we read need; full debug info made the
# objects several times larger and cost about a fifth of the compile time. A flag set by
# hand on the command line is kept.
if(CMAKE_CXX_FLAGS_RELWITHDEBINFO STREQUAL "-O2 -g -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "" FORCE)
endif()

# Warnings for our own targets; call on each target we compile.
function(kavilo_uyarilar hedef)
  target_compile_options(${hedef} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(KAVILO_WERROR)
    target_compile_options(${hedef} PRIVATE -Werror)
  endif()
endfunction()

if(KAVILO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The headers most sources include go into one precompiled header shared by the
# application library; tests reuse it with GoogleTest added. Whole modules
# (<QtCore/QtCore>) made it so large that loading it cost more than it saved; each source
# includes what it uses.
set(KAVILO_PCH_BASLIKLARI
  <QObject>
  <QString>
  <QStringList>
  <QByteArray>
  <QList>
  <QHash>
  <QSet>
  <QDir>
  <QFile>
  <QFileInfo>
  <QDebug>
  <QPointer>
  <QTimer>
  <QDateTime>
  <QFuture>
  <QtConcurrentRun>
  <QWidget>
  <QPainter>
  <QImage>
  <QMouseEvent>
  <qcoro/qcorotask.h>
  <qcoro/qcorotimer.h>
  <qcoro/qcorofuture.h>
  <functional>
  <memory>
  <optional>
  <string>
  <variant>
  <vector>
)

# CMake 3.25's automoc step under Ninja reruns only when a header it parsed before
# changes, so a source added to a target (a merge that brings a new Q_OBJECT header)
# leaves the moc output stale and the link fails. When the target's source list differs
# from the last configure, the step's stamp is removed so that it runs again.
function(kavilo_moc_tazele hedef)
  get_target_property(kaynaklar ${hedef} SOURCES)
  string(SHA256 ozet "${kaynaklar}")
  if(NOT ozet STREQUAL "${KAVILO_MOC_OZETI_${hedef}}")
    get_target_property(klasor ${hedef} BINARY_DIR)
    file(REMOVE ${klasor}/${hedef}_autogen/timestamp)
    set(KAVILO_MOC_OZETI_${hedef} ${ozet} CACHE INTERNAL "")
  endif()
endfunction()
