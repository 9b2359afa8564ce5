#pragma once

// The application's entry point and its start-up sequence.
//
// The host calls uygulamaMain once per process, on the UI event loop, with the
// command-line arguments (without the program path; after them the paths of files
// shared into a share-target start). It reads the arguments, lets only one copy run
// (TekilCalismaServisi), creates every long-lived service once in one fixed order and
// keeps it in a process-wide global, and then puts the root view into the window; what
// the first frame does not show (the tray, the file-manager entry, the first full scan,
// the start at login) starts once that frame is drawn. Nothing it creates is torn down
// before the process exits. A refused start ends the event loop before anything else is
// made: with exit code 0 when another copy took the hand-off, 1 when the running copy
// could not be reached or refused it. The steps and their order are written out in
// uygulama_baslangici.cpp.
//
// Process-wide globals set here: `ayarlar` (servisler/ayarlar_servisi.h), `db`
// (veritabani/veritabani.h); `sekmeIstegi()` below.

#include "baslangic/baslangic_argumanlari.h"
#include "cekirdek/akis.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class UygulamaYuzeyi;

// What the start-up sequence reads on workers while the host makes the application
// object and the window (the host calls it first, before the application object
// exists): the language files and the colour schemes of the initial theme. The steps
// that use them take the results in their order.
void baslangiciHazirla();

// The entry point: runs the start-up sequence inside `yuzey` (which outlives it).
QCoro::Task<void> uygulamaMain(QStringList argumanlar, UygulamaYuzeyi *yuzey);

// The shell's screens (step 20): the gallery's item tiles, the home dashboard as the
// first tab (its making starts the run's full scan), the album list, and the tab
// requests of `sekmeIstegi()`. Reads `db` and `indeksleyici` when a screen is made.
// Called before the root view is made; a program that makes the services itself calls
// it to get the same shell.
void kabukEkranlariniKaydet();

// Ends this copy and starts a new one: the single-instance listener closes at once, the
// services go down in order with the application object, then the new copy starts;
// the exit code is 0. A factory reset and an account deletion end so.
void programiYenidenBaslat();
// Remote media (uzak_medya_baslangici.cpp), once, on the worker that opened the late-bound
// libraries: the process's loopback stream server starts there and the player's gate
// gets its prefix; on the UI thread then earlier runs' video proxy files are swept, the
// internet sync's serving side gets the video proxy and probed lengths, `yerelAkis`
// points at the server, and the server stops when the application quits.
void uzakMedyayiBaslat();
// The tab (0 home, 1 devices, 2 settings, 3 files) a screen asks the root view to show;
// the root view switches and clears it. Empty until first set.
Gozlenebilir<std::optional<int>> &sekmeIstegi();

} // namespace kavilo
