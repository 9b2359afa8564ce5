#pragma once

// The entry point of the full program, the shared module `kavilo_tam.so` installed beside
// the `kavilo` launcher. The launcher (main.cpp) links Qt Core and Network only and does
// the hand-off to a running copy; a start that goes on loads the module and calls this
// once, after its own core application object is gone. Returns the process's exit code.

#include <QStringList>

// The module's file name beside the launcher, and the symbol the launcher looks up.
#define KAVILO_TAM_PROGRAM_DOSYASI "kavilo_tam.so"
#define KAVILO_TAM_PROGRAM_GIRISI "kaviloTamProgram"
#define KAVILO_BASIZ_UYANDIRMA_GIRISI "kaviloBasizUyandirma"

extern "C" {
// `argc`/`argv` are main's (Qt takes its own options off them); `paylasilanlar` are the
// files of a share-target start, already imported.
using KaviloTamProgramGirisi = int (*)(int *argc, char **argv, const QStringList *paylasilanlar);
// The headless wake-up run of a push (no window, offscreen), to its end.
using KaviloBasizUyandirmaGirisi = int (*)(int *argc, char **argv);
}
