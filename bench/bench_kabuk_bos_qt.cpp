// The reference of bench_kabuk: an empty Qt Widgets program, linked with Qt Widgets only.
// It shows one 1280×720 window (with --yazili, one line of text on it), and on the
// event-loop turn after its first paint it prints "bos: ilk kare" and exits.

#include "bos_pencere.h"

#include <QApplication>

int main(int argc, char **argv) {
  const bool yazili = argc > 1 && qstrcmp(argv[1], "--yazili") == 0;
  QApplication uygulama(argc, argv);
  kavilo::bench::BosPencere p(yazili);
  p.resize(1280, 720);
  p.show();
  return uygulama.exec();
}
