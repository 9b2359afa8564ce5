#pragma once

// Leak checking in the sanitizer builds, for the file that holds a program's main().
//
// Including this header gives the program the leak checker's suppressions: only other
// projects' code that keeps blocks it never frees, each named below with why. Include it
// once per program, in the file of its main() (the sanitizer takes the list from the
// program itself).
//
// sizintiDenetle() checks for leaks at once; a program calls it at the end of main()
// while its application object still exists. What then still waits on the event loop
// (timers, sockets, tasks awaiting them) is in use, not lost; checked at exit, after the
// application object and its loop are gone, those would be reported although nothing
// lost them. The check at exit does not run again. Outside sanitizer builds both are
// nothing.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// - _dl_init: what a library's constructor allocates as it is loaded. GLib's (glib_init)
//   makes the first quark table, 16 KiB, which GLib leaks on purpose when it grows it, as
//   GStreamer's types make it do; GLib's own frames carry no names. Our static objects are
//   reachable and never reported. The stack reaches _dl_init only when it is read whole
//   (GLib has no frame pointers): tests/destek/ag_alani.h asks for that where GStreamer is
//   opened.
// - x265_malloc: libheif's HEVC encoder allocates its global tables once, never freed.
// - QPdfDocumentPrivate: QtPdf's document loader (PDFium's) keeps its load state after the
//   document is gone.
// - libfontconfig, libdbus-1: their process-wide state (fontconfig's configuration, the
//   shared bus connection) is freed only by their shutdown calls, which Qt never makes,
//   and held behind pointers the checker does not follow. Those libraries have no frame
//   pointers, so a stack naming them is their own allocation, not a caller's.
// - libmpv: one 80-byte block allocated on a thread of libmpv's own (the whole stack is
//   inside libmpv, read whole) once a sound was played, after the player is destroyed.
extern "C" __attribute__((used, visibility("default"))) inline const char *__lsan_default_suppressions() {
  return "leak:_dl_init\n"
         "leak:x265_malloc\n"
         "leak:QPdfDocumentPrivate\n"
         "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libmpv.so\n";
}
#endif

namespace kavilo {

inline void sizintiDenetle() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
}

} // namespace kavilo
