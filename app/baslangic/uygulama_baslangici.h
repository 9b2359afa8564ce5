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

#include "cekirdek/akis.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class UygulamaYuzeyi;

// What a start was asked for on its command line.
struct BaslangicArgumanlari {
  QStringList yollar;  // absolute paths of the named files that exist, in order
  QString kisi;        // the person to send to ("" none)
  bool hemen = false;  // send at once, with the person
  bool kisiye = false; // the files go to a person (named, or chosen on the send screen)
  bool gizli = false;  // start hidden

  bool operator==(const BaslangicArgumanlari &) const = default;
};

// Reads the arguments as the table below says; pure apart from `dosyaMi`, which answers
// whether an absolute path names an existing file (not a folder); by default it looks.
//
//   a path of an existing file   a file to share; made absolute against `baslangicKlasoru`
//   --kisi NAME, --kisi=NAME     the person (the last one by position wins); "--kisi" as
//                                the last argument names nobody; the name itself is also
//                                taken as a path when such a file exists
//   --hemen                      send at once
//   --kisiye                     the files go to a person (also set by a non-empty name)
//   --gizli                      start hidden
//   any other "-…" argument      ignored (e.g. --ac: the path after it is what counts)
//
// Arguments naming folders or missing files, and empty ones (an argument the host could
// not read as UTF-8 arrives empty), are dropped without a message.
BaslangicArgumanlari argumanlariOku(const QStringList &argumanlar, const QString &baslangicKlasoru,
                                    const std::function<bool(const QString &)> &dosyaMi = {});

// The entry point: runs the start-up sequence inside `yuzey` (which outlives it).
QCoro::Task<void> uygulamaMain(QStringList argumanlar, UygulamaYuzeyi *yuzey);

// The tab (0 home, 1 devices, 2 settings, 3 files) a screen asks the root view to show;
// the root view switches and clears it. Empty until first set.
Gozlenebilir<std::optional<int>> &sekmeIstegi();

} // namespace kavilo
