#pragma once

// The application object of the program. Besides QApplication's work it keeps an
// exception that escapes an event handler (painting, layout, input, timers, queued
// calls) from unwinding through Qt: the error becomes the operation log's
// "FrameworkError" record with the stack at the point it was caught, one line goes to the
// console, and the event counts as not handled.

#include <QApplication>
#include <QString>

#include <exception>

namespace kavilo {

class KaviloUygulamaNesnesi : public QApplication {
  Q_OBJECT
public:
  KaviloUygulamaNesnesi(int &argc, char **argv);

  bool notify(QObject *alici, QEvent *olay) override;

  // Runs `ilet` and returns its answer; an exception escaping it is reported as above and
  // gives false. `alici` and `olay` only name the event in the console line.
  template <typename F>
  static bool korumaliIlet(F &&ilet, const QObject *alici = nullptr, const QEvent *olay = nullptr) {
    try {
      return ilet();
    } catch (const std::exception &e) {
      hatayiBildir(QString::fromUtf8(e.what()), alici, olay);
    } catch (...) {
      hatayiBildir(QStringLiteral("bilinmeyen hata"), alici, olay);
    }
    return false;
  }

private:
  static void hatayiBildir(const QString &aciklama, const QObject *alici, const QEvent *olay);
};

} // namespace kavilo
