#pragma once

// The in-app browser is the module kavilo_tarayici beside the program: the web engine
// under it (a renderer, Quick, Qml and 150 MB of Chromium) is mapped only when a browser
// first opens, never before the shell's first frame. This side finds the module, tells
// whether a browser can be offered, and loads it on first use. UI thread only.

#include "cekirdek/akis.h"

#include <QString>

class QWidget;

namespace kavilo {

class Veritabani;

// The function the module exports under this name: makes a browser page for the
// database and the start address (empty for none), or null.
using TarayiciAcIslevi = QWidget *(*)(Veritabani *db, const QString *adres);
inline constexpr const char *kTarayiciGirisi = "kaviloTarayiciAc";

// KAVILO_TARAYICI_MODULU when set, else "kavilo_tarayici.so" beside the program.
QString tarayiciModulYolu();
// Why no browser can be offered here ("" when one can): no module file, or the engine's
// sandbox, which refuses to start as root unless the user turned it off.
QString tarayiciEngeli();
// A browser page, loading the module on the first call; null when it cannot be loaded
// (one line).
QWidget *tarayiciAc(Veritabani &db, const QString &adres);
// Each change asks an open browser for a new tab on its default page.
Gozlenebilir<int> &tarayiciYeniSekmeIstegi();

} // namespace kavilo
