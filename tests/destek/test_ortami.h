#pragma once

// Test harness: runs tasks to completion under a hard time-out, and gives each test a
// home folder of its own (HOME and XDG_* point into a fresh temporary folder).

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kavilo::test {

// Spins the event loop until `gorev` finishes; ends the test program after `sureMs`.
template <typename T>
T tamamla(QCoro::Task<T> gorev, int sureMs = 20000) {
  QEventLoop dongu;
  bool bitti = false;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> sonuc;
  std::exception_ptr hata;
  auto sarici = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(gorev);
        sonuc = true;
      } else {
        T r = co_await std::move(gorev);
        sonuc.emplace(std::move(r));
      }
    } catch (...) {
      hata = std::current_exception();
    }
    bitti = true;
    dongu.quit();
  };
  auto t = sarici();
  if (!bitti) {
    QTimer::singleShot(sureMs, &dongu, [&] { dongu.quit(); });
    dongu.exec();
  }
  if (!bitti) // the suspended coroutine still points into this frame: stop here
    qFatal("görev %d ms içinde bitmedi", sureMs);
  if (hata)
    std::rethrow_exception(hata);
  if constexpr (!std::is_void_v<T>)
    return std::move(*sonuc);
}

// Runs the event loop until `kosul` holds or `sureMs` passes; returns the condition.
bool bekleKadar(const std::function<bool()> &kosul, int sureMs = 10000);

// Lets queued events run for one short spin of the loop.
void olaylariIsle(int ms = 20);

// `ne` in a child process with a file-size limit of `sinir` bytes (SIGXFSZ ignored),
// where writes past the limit fail with EFBIG as on a full disk; the child's exit code
// (0 when `ne` answered true), 100 + the signal when it was killed.
int sinirliCocuktaCalistir(unsigned long sinir, const std::function<bool()> &ne);

// Folder for files a person looks at after the run (screenshots, grabs): the build's
// `test-ciktilari` unless KAVILO_TEST_CIKTILARI names another. Created.
QString ciktiKlasoru();

// A fresh home folder for one test: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point
// into it while it lives, and the previous values come back afterwards.
class GeciciEv {
public:
  GeciciEv();
  ~GeciciEv();
  QString yol() const { return dir_.path(); }
  QString destek() const;   // application-support folder (not created)
  QString belgeler() const; // documents folder (created)

private:
  QTemporaryDir dir_;
  QByteArray eskiHome_, eskiData_, eskiConfig_;
};

} // namespace kavilo::test
