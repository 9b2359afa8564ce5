#pragma once

// The empty window of the shell bench's references: white, and on the event-loop turn
// after its first paint it prints "bos: ilk kare" and exits.

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace kavilo::bench {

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

} // namespace kavilo::bench
