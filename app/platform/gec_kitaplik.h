#pragma once

// The application library's heavy libraries, bound on first use (late binding).
//
// OpenSSL's libcrypto, libarchive, libmicrohttpd (and GnuTLS under it), the Avahi client,
// exiv2, Qt Pdf and libcurl are not among the application library's needed libraries: the build
// writes, for every function each of them exports, an entry point of the same name hidden
// inside the library (scripts/gec_baglama_uret.py, cmake/gec_baglama.cmake). Callers
// include the libraries' own headers and call them as usual; the first call of any of a
// library's functions, on whatever thread, opens it by its soname (RTLD_LOCAL) and every
// call after that jumps straight to the function. So the dynamic loader no longer maps and
// relocates them, and the 20-odd libraries they need, before the first frame: start-up
// opens them on a worker once that frame is out (gecKitapliklariniAc), before their users
// start. A library or function that cannot be found ends the process with one fatal line,
// as the dynamic loader would have refused to start it.
//
// x86-64 only (the entry points are its assembly); elsewhere the libraries are linked as
// usual and the list below is empty. A Qt library whose signals are connected by member
// pointer, or any library whose data the code reads, cannot be bound this way (an entry
// point's address is not the function's, and data has no entry point): link those.

#include <mutex>

namespace kavilo {

// One late-bound library (written by the generator; read only by gec_kitaplik.cpp).
struct GecKitaplik {
  const char *soname;
  const char *adlar;        // the function names, each ending in a NUL
  const unsigned *konumlar; // where each name begins in `adlar`
  unsigned sayi;
  void **tablo;             // the functions, filled as they are first called
  std::once_flag acilis;
  void *tutamac;
};

// The late-bound libraries of this build (the generated file defines them).
extern GecKitaplik *const gecKitapliklar[];
extern const int gecKitaplikSayisi;

// Opens every late-bound library that is not open yet, on the calling thread (a worker:
// the loader's work on them takes a few milliseconds). Their functions are still found
// one by one on first call.
void gecKitapliklariniAc();

} // namespace kavilo
