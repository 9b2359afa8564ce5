#pragma once

// The diagnostics menu: recording on or off, the operation log screen, the layer
// inspector, the report's export and clearing the log. Requests within 350 ms of the
// last accepted one are dropped, and nothing opens while the app lock is locked, so no
// one exports or inspects past the lock. The log screen and the navigator's context come
// through hooks that start-up sets (the screens sit above this layer); until then the
// entry is skipped (logged once) and the given context is used. UI thread only.

#include <QPoint>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QMenu;
class QWidget;

namespace kavilo {

class TaniMenusu {
public:
  TaniMenusu() = delete;
  static constexpr qint64 kAralikMs = 350;
  static constexpr int kSatirYuksekligi = 48;

  // Shows the menu with its top-left corner at `konum` of the application window (kept
  // inside it) and carries out the choice.
  static QCoro::Task<void> goster(QWidget *baglam, QPoint konum);
  // Starts goster without waiting.
  static void baslat(QWidget *baglam, QPoint konum);
  // The menu open now, or null (tests).
  static QMenu *acikMenu();

  // The navigator's context (null when it has none).
  static inline std::function<QWidget *()> gezginBaglami;
  // Pushes the operation log screen and completes when it is closed.
  static inline std::function<QCoro::Task<void>(QWidget *baglam)> gunlukEkraniAc;
  // Tests: forgets the last accepted time.
  static void testIcinSifirla();
};

// A mouse event seen by an application event filter reaches it once per widget on its
// way (the window, the widget under the pointer, and each parent it is handed on to):
// `yeni` is true for the first of those only, and only for the copy a widget receives.
class FareOlayiSuzgeci {
public:
  bool yeni(QObject *alici, QEvent *olay);

private:
  const void *olay_ = nullptr;
  int tur_ = 0;
  quint64 zaman_ = 0;
};

} // namespace kavilo
