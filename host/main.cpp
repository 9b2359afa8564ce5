// The kavilo program's entry point (the role of the Windows build's wWinMain): reads
// the arguments, adds the files of a share-target start, makes the main window and
// runs the event loop; the application library's uygulamaMain runs inside the window.
//
// A start while another copy runs is mostly a hand-off, so that path comes first and
// makes nothing it does not need: with a core application object only (no widgets,
// theme, log or database) it asks the running copy to take the files, and the program
// ends there when it did, or when the copy could not be reached. Only a copy that will
// run makes the widget application; its start-up sequence asks for the port again.
//
// There is no console to attach to here: a program started from a terminal inherits
// its standard output and error, and a program started from the desktop writes them
// wherever the session sends them.

#include "host_pencere.h"

#include "baslangic/uygulama_baslangici.h"
#include "kabuk/tepsi_simgesi.h"
#include "platform/paylasim_hedefi.h"
#include "platform/saat_dilimi.h"
#include "platform/soket_sahibi.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/kavilo_uygulama_nesnesi.h"
#include "servisler/tekil_calisma_servisi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace {

// The arguments without the program path, as UTF-8 text; one that is not valid UTF-8
// becomes an empty string, so the count stays the same.
QStringList _komutSatiri(int argc, char **argv) {
  QStringList sonuc;
  for (int i = 1; i < argc; ++i) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString arg = utf8(QByteArrayView(argv[i]));
    sonuc << (utf8.hasError() ? QString() : arg);
  }
  return sonuc;
}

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

// For tests: with KAVILO_PENCERE_GORUNTUSU set to a file name, the window's picture is
// saved there shortly after its first frame.
void _pencereGoruntusuIstendiyse(HostPencere &pencere) {
  const QString dosya = qEnvironmentVariable("KAVILO_PENCERE_GORUNTUSU");
  if (dosya.isEmpty())
    return;
  pencere.ilkKaredenSonra([&pencere, dosya] {
    QTimer::singleShot(300, &pencere, [&pencere, dosya] {
      QScreen *ekran = pencere.screen();
      const QPixmap resim = ekran ? ekran->grabWindow(pencere.winId()) : QPixmap();
      if (!resim.isNull() && resim.save(dosya))
        qInfo().noquote() << QStringLiteral("Kavilo: pencere görüntüsü kaydedildi: ") + dosya;
      else
        qWarning().noquote() << QStringLiteral("Kavilo: pencere görüntüsü kaydedilemedi: ") + dosya;
    });
  });
}

// For tests: with KAVILO_TEPSI_TIKLAMASI set to a tray menu key, that item is clicked
// shortly after the window's first frame, as a click on the tray menu would.
void _tepsiTiklamasiIstendiyse(HostPencere &pencere) {
  const QString anahtar = qEnvironmentVariable("KAVILO_TEPSI_TIKLAMASI");
  if (anahtar.isEmpty())
    return;
  pencere.ilkKaredenSonra([&pencere, anahtar] {
    QTimer::singleShot(300, &pencere, [anahtar] {
      if (kavilo::TepsiSimgesi *t = kavilo::TepsiSimgesi::ornek())
        t->ogeTiklandi(anahtar);
    });
  });
}

} // namespace

int main(int argc, char **argv) {
  kavilo::platform::yerelSaatDiliminiSabitle(); // before any thread or local time
  // Every connection of the single-instance port is a descriptor: the hard limit, not
  // the soft one of 1,024, bounds them.
  kavilo::acikDosyaSiniriniYukselt();
  // Files shared into a share-target start follow the command line, in the share's order;
  // the import has ended before the window is made.
  const std::unique_ptr<kavilo::PaylasimHedefi> paylasimHedefi = kavilo::platformPaylasimHedefi();
  const QStringList paylasilanlar = kavilo::paylasilanDosyalariTopla(*paylasimHedefi);
  {
    const QStringList argumanlar = _komutSatiri(argc, argv) + paylasilanlar;
    if (!_qtSecenegiVar(argumanlar))
      if (const std::optional<int> kod = _yalnizcaDevret(argc, argv, argumanlar))
        return *kod;
  }

  // The one application object of the process (Qt takes its own options off argv); an
  // exception escaping an event handler becomes an error record of the operation log.
  kavilo::KaviloUygulamaNesnesi uygulama(argc, argv);
  kavilo::uygulamaKimliginiAyarla();
  QGuiApplication::setQuitOnLastWindowClosed(false); // the window's own close rule decides

  HostPencere::Proje proje;
  proje.argumanlar = _komutSatiri(argc, argv) + paylasilanlar;

  HostPencere pencere(std::move(proje));
  if (!pencere.olustur(QStringLiteral("KaVilo"), QPoint(10, 10), QSize(1280, 720)))
    return 1;
  pencere.kapaninceCik(true);
  _pencereGoruntusuIstendiyse(pencere);
  _tepsiTiklamasiIstendiyse(pencere);
  // 0 for an ended loop; a start refused by the single-instance step gives its code.
  return uygulama.exec();
}
