// The reference of bench_kabuk: an empty Qt Widgets program, linked with Qt Widgets only.
// It shows one 1280×720 window, and on the event-loop turn after its first paint it
// prints "bos: ilk kare" and exits.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class BosPencere final : public QWidget {
protected:
  void paintEvent(QPaintEvent *) override {
    QPainter(this).fillRect(rect(), Qt::white);
    if (!bildirildi_) {
      bildirildi_ = true;
      QTimer::singleShot(0, [] {
        std::printf("bos: ilk kare\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
  }

private:
  bool bildirildi_ = false;
};

} // namespace

int main(int argc, char **argv) {
  QApplication uygulama(argc, argv);
  BosPencere p;
  p.resize(1280, 720);
  p.show();
  return uygulama.exec();
}
