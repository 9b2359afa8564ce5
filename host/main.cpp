// The `kavilo` executable: a small launcher (the role of the Windows build's wWinMain
// up to its hand-off check) that links Qt Core and Network and the hand-off code only.
//
// A start while another copy runs is mostly a hand-off, so that path comes first and
// makes nothing it does not need: with a core application object only (no widgets,
// theme, log or database, and none of the application's libraries mapped) it asks the
// running copy to take the files, and the program ends there when it did, or when the
// copy could not be reached. Only a copy that will run loads the full program, the
// module kavilo_tam.so beside this file (tam_program.cpp), and calls it in this same
// process; its start-up sequence asks for the port again.
//
// There is no console to attach to here: a program started from a terminal inherits
// its standard output and error, and a program started from the desktop writes them
// wherever the session sends them.

#include "komut_satiri.h"
#include "tam_program.h"

#include "baslangic/arkaplan_mesaji.h"
#include "baslangic/baslangic_argumanlari.h"
#include "cekirdek/sizinti_denetimi.h"
#include "platform/paylasim_hedefi.h"
#include "platform/saat_dilimi.h"
#include "platform/soket_sahibi.h"
#include "servisler/uygulama/tekil_calisma_servisi.h"

#include <QCoreApplication>
#include <QDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace {

// Whether an argument is one of the options the widget application takes off the command
// line (with one dash or two); the core application object leaves them in place, so a
// start carrying one goes the full way, where they are removed before anything reads
// the arguments.
bool _qtSecenegiVar(const QStringList &argumanlar) {
  static const QStringList secenekler{"platform",
                                      "platformpluginpath",
                                      "platformtheme",
                                      "plugin",
                                      "qwindowgeometry",
                                      "geometry",
                                      "qwindowtitle",
                                      "title",
                                      "qwindowicon",
                                      "icon",
                                      "display",
                                      "name",
                                      "style",
                                      "stylesheet",
                                      "reverse",
                                      "session",
                                      "widgetcount",
                                      "nograb",
                                      "dograb",
                                      "sync",
                                      "visual",
                                      "ncols",
                                      "cmap",
                                      "fn",
                                      "font",
                                      "bg",
                                      "background",
                                      "fg",
                                      "foreground",
                                      "btn",
                                      "button",
                                      "im",
                                      "inputstyle",
                                      "testability",
                                      "qmljsdebugger",
                                      "qwindowscreen",
                                      "qwindowopengl"};
  return std::any_of(argumanlar.begin(), argumanlar.end(), [](const QString &a) {
    if (!a.startsWith(QLatin1Char('-')))
      return false;
    QString ad = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
    ad = ad.section(QLatin1Char('='), 0, 0);
    return secenekler.contains(ad);
  });
}

// The hand-off before anything of the application is made: the exit code when this start
// ends here (0 handed over, 1 the running copy could not be reached or refused), none
// when this copy goes on to run.
std::optional<int> _yalnizcaDevret(int &argc, char **argv, const QStringList &argumanlar) {
  QCoreApplication cekirdek(argc, argv);
  const kavilo::BaslangicArgumanlari a = kavilo::argumanlariOku(argumanlar, QDir::currentPath());
  auto gorev = kavilo::TekilCalismaServisi::yalnizcaDevret(a.yollar, a.hemen, a.kisi, a.kisiye);
  const kavilo::TekilCalismaServisi::Karar karar = QCoro::waitFor(gorev);
  // The client objects of the exchange go with this application object.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  switch (karar) {
  case kavilo::TekilCalismaServisi::Karar::Devredildi:
    return 0;
  case kavilo::TekilCalismaServisi::Karar::Basarisiz:
    return 1;
  default:
    return std::nullopt;
  }
}

// The full program's module: beside this executable (the kernel's own path of it, with
// links resolved), loaded with its libraries into the global scope as if they had been
// linked in. Null with one line on standard error when it cannot be loaded.
void *_tamGirisi(const char *ad);

KaviloTamProgramGirisi _tamProgramiYukle() {
  return reinterpret_cast<KaviloTamProgramGirisi>(_tamGirisi(KAVILO_TAM_PROGRAM_GIRISI));
}

void *_tamGirisi(const char *ad) {
  char yol[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", yol, sizeof yol - 1);
  if (n <= 0) {
    std::fprintf(stderr, "Kavilo: programın yolu okunamadı → tam program yüklenemedi.\n");
    return nullptr;
  }
  std::string modul(yol, static_cast<size_t>(n));
  modul = modul.substr(0, modul.rfind('/') + 1) + KAVILO_TAM_PROGRAM_DOSYASI;
  void *tutamac = ::dlopen(modul.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (!tutamac) {
    std::fprintf(stderr, "Kavilo: tam program yüklenemedi: %s\n", ::dlerror());
    return nullptr;
  }
  void *giris = ::dlsym(tutamac, ad);
  if (!giris)
    std::fprintf(stderr, "Kavilo: tam programın girişi bulunamadı: %s\n", ::dlerror());
  return giris; // the module stays loaded until the process ends
}

// The font configuration, read while the loader maps the full program. The first text
// the window draws makes Qt initialise fontconfig, which parses the system's XML
// configuration (about a fifth of the work before the first frame); the loader's
// work on the module is single-threaded, so a second thread can do that parse
// meanwhile and Qt finds the configuration ready. The library is the one Qt Gui links
// (opened here, before the module, so that this thread does not wait for the loader's
// lock); where it is missing nothing is started and Qt reads the configuration itself.
std::thread _yaziTipiYapilandirmasiniOku() {
  void *fc = ::dlopen("libfontconfig.so.1", RTLD_LAZY);
  auto *baslat = fc ? reinterpret_cast<int (*)()>(::dlsym(fc, "FcInit")) : nullptr;
  if (!baslat)
    return {};
  return std::thread(baslat);
}

} // namespace

int main(int argc, char **argv) {
  kavilo::platform::yerelSaatDiliminiSabitle(); // before any thread or local time
  // A push message on standard input, before any window: handed to the running copy,
  // or a wake-up run of the full program without a window.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--arkaplan-mesaji") == 0)
      return kavilo::arkaplanMesajiCalistir(argc, argv, [&argc, argv]() -> int {
        const auto giris = reinterpret_cast<KaviloBasizUyandirmaGirisi>(_tamGirisi(KAVILO_BASIZ_UYANDIRMA_GIRISI));
        return giris ? giris(&argc, argv) : 1;
      });
  // The wake-up run started by hand or by a timer, without a push.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--basiz") == 0)
      return kavilo::basizBaslat(argc, argv, [&argc, argv]() -> int {
        const auto giris = reinterpret_cast<KaviloBasizUyandirmaGirisi>(_tamGirisi(KAVILO_BASIZ_UYANDIRMA_GIRISI));
        return giris ? giris(&argc, argv) : 1;
      });
  // Every connection of the single-instance port is a descriptor: the hard limit, not
  // the soft one of 1,024, bounds them.
  kavilo::acikDosyaSiniriniYukselt();
  // Files shared into a share-target start follow the command line, in the share's order;
  // the import has ended before the window is made.
  const std::unique_ptr<kavilo::PaylasimHedefi> paylasimHedefi = kavilo::platformPaylasimHedefi();
  const QStringList paylasilanlar = kavilo::paylasilanDosyalariTopla(*paylasimHedefi);
  {
    const QStringList argumanlar = komutSatiri(argc, argv) + paylasilanlar;
    if (!_qtSecenegiVar(argumanlar))
      if (const std::optional<int> kod = _yalnizcaDevret(argc, argv, argumanlar))
        return *kod;
  }

  std::thread yaziTipleri = _yaziTipiYapilandirmasiniOku();
  const KaviloTamProgramGirisi tamProgram = _tamProgramiYukle();
  if (yaziTipleri.joinable())
    yaziTipleri.join();
  if (!tamProgram)
    return 1;
  return tamProgram(&argc, argv, &paylasilanlar);
}
