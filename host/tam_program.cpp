// The full program (the role of the Windows build's wWinMain after its hand-off check):
// makes the application object and the main window and runs the event loop; the
// application library's uygulamaMain runs inside the window. Built as the shared module
// kavilo_tam.so, which the `kavilo` launcher loads only for a copy that goes on to run
// (main.cpp): the libraries of the whole application are mapped then, not for a start
// that only hands its files over.

#include "tam_program.h"
#include "host_pencere.h"
#include "komut_satiri.h"

#include "baslangic/basiz_uyandirma.h"
#include "baslangic/uygulama_baslangici.h"
#include "cekirdek/sizinti_denetimi.h"
#include "kabuk/tepsi_simgesi.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/uygulama/kavilo_uygulama_nesnesi.h"

#include <QDebug>
#include <QScreen>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace {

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

extern "C" __attribute__((visibility("default"))) int kaviloTamProgram(int *argc, char **argv,
                                                                       const QStringList *paylasilanlar) {
  // Reading that needs neither the application object nor the window starts first.
  kavilo::baslangiciHazirla();
  // The one application object of the process (Qt takes its own options off argv); an
  // exception escaping an event handler becomes an error record of the operation log.
  // The in-app browser's web engine, loaded later as a module, needs one GL context
  // shared by every window; without it the first page view ends the process.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  kavilo::KaviloUygulamaNesnesi uygulama(*argc, argv);
  kavilo::uygulamaKimliginiAyarla();
  QGuiApplication::setQuitOnLastWindowClosed(false); // the window's own close rule decides

  HostPencere::Proje proje;
  proje.argumanlar = komutSatiri(*argc, argv) + *paylasilanlar;

  int kod = 0;
  {
    HostPencere pencere(std::move(proje));
    if (!pencere.olustur(QStringLiteral("KaVilo"), QPoint(10, 10), QSize(1280, 720)))
      return 1;
    pencere.kapaninceCik(true);
    _pencereGoruntusuIstendiyse(pencere);
    _tepsiTiklamasiIstendiyse(pencere);
    // 0 for an ended loop; a start refused by the single-instance step gives its code.
    kod = uygulama.exec();
  }
  // What the window's teardown left to deleteLater goes while the application object
  // still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  kavilo::sizintiDenetle();
  return kod;
}

// The type the launcher calls it through.
static_assert(std::is_same_v<decltype(&kaviloTamProgram), KaviloTamProgramGirisi>);

extern "C" __attribute__((visibility("default"))) int kaviloBasizUyandirma(int *argc, char **argv) {
  // No window and no tray: the platform plug-in draws nowhere.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kavilo::KaviloUygulamaNesnesi uygulama(*argc, argv);
  kavilo::uygulamaKimliginiAyarla();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  try {
    QCoro::waitFor(kavilo::basizUyandirmaCalistir());
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("FcmServisi: başsız uyandırma hatası: ") + QString::fromUtf8(e.what());
  }
  return 0;
}
static_assert(std::is_same_v<decltype(&kaviloBasizUyandirma), KaviloBasizUyandirmaGirisi>);
