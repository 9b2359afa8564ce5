#pragma once

// The empty window of the shell bench's references: white (with `yazili`, one line of
// text on it too, which makes the first paint load and match the fonts), and on the
// event-loop turn after its first paint it prints "bos: ilk kare" and exits.

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace kavilo::bench {

class BosPencere final : public QWidget {
public:
  explicit BosPencere(bool yazili = false) : yazili_(yazili) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (yazili_)
      p.drawText(QPoint(24, 40), QStringLiteral("Kavilo"));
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
  const bool yazili_;
  bool bildirildi_ = false;
};

} // namespace kavilo::bench
