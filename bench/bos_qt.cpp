// The reference of the hand-off benchmark (tekil_devir.cpp): an empty Qt program, which
// makes a QApplication and exits. It links Qt Widgets and nothing else, so its start is
// what any Qt Widgets program pays for loading and making its application object.

#include <QApplication>

int main(int argc, char **argv) {
  QApplication uygulama(argc, argv);
  return 0;
}
