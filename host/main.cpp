// The kavilo program's entry point (the role of the Windows build's wWinMain): reads
// the arguments, adds the files of a share-target start, makes the main window and
// runs the event loop; the application library's uygulamaMain runs inside the window.
//
// There is no console to attach to here: a program started from a terminal inherits
// its standard output and error, and a program started from the desktop writes them
// wherever the session sends them.

#include "host_pencere.h"

#include "kabuk/tepsi_simgesi.h"
#include "platform/paylasim_hedefi.h"
#include "platform/saat_dilimi.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/kavilo_uygulama_nesnesi.h"

#include <QDebug>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>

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
  // The one application object of the process (Qt takes its own options off argv); an
  // exception escaping an event handler becomes an error record of the operation log.
  kavilo::KaviloUygulamaNesnesi uygulama(argc, argv);
  kavilo::uygulamaKimliginiAyarla();
  QGuiApplication::setQuitOnLastWindowClosed(false); // the window's own close rule decides

  HostPencere::Proje proje;
  proje.argumanlar = _komutSatiri(argc, argv);
  // Files shared into a share-target start follow the command line, in the share's order;
  // the import has ended before the window is made.
  const std::unique_ptr<kavilo::PaylasimHedefi> paylasimHedefi = kavilo::platformPaylasimHedefi();
  proje.argumanlar += kavilo::paylasilanDosyalariTopla(*paylasimHedefi);

  HostPencere pencere(std::move(proje));
  if (!pencere.olustur(QStringLiteral("KaVilo"), QPoint(10, 10), QSize(1280, 720)))
    return 1;
  pencere.kapaninceCik(true);
  _pencereGoruntusuIstendiyse(pencere);
  _tepsiTiklamasiIstendiyse(pencere);
  uygulama.exec();
  return 0; // an ended loop always gives 0
}
