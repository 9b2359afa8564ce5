#pragma once

// The application's navigator: a stack of pages owned by the root view. The lowest page
// is the home (the main shell or the setup screen); every other screen is pushed on top
// of it, fades in over 220 ms, and fades out over 180 ms when it is closed. Pushing a
// page returns a task that completes with the value the page was closed with (an empty
// QVariant when it was closed without one or destroyed).
//
// The process has one navigator, reached through `Gezgin::ornek()`: screens, dialogs and
// the event handlers of the root view use it to find "a usable context", that is the
// main window exists and the top page is alive (`kullanilabilirBaglam()`). UI thread only.

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QDialog;

namespace kavilo {

class Gezgin final : public QWidget {
  Q_OBJECT
public:
  explicit Gezgin(QWidget *ust = nullptr);
  ~Gezgin() override;

  // The navigator of the process (the newest one alive), or null.
  static Gezgin *ornek();
  // The top page of the navigator when the main window exists and is not being torn
  // down, the app is not locked and that page is alive; otherwise null. Handlers that need a context check this
  // and do nothing without one.
  static QWidget *kullanilabilirBaglam();

  // Puts `kok` (taken over) in as the lowest page, replacing the former one and closing
  // every page above it.
  void kokKoy(QWidget *kok);
  QWidget *kok() const { return kok_; }

  // Pushes `sayfa` (taken over) on top and completes with its closing value.
  QCoro::Task<QVariant> it(QWidget *sayfa);
  // Closes `sayfa` (one of the pushed pages) with `deger`; false when it is not on the stack.
  bool kapat(QWidget *sayfa, QVariant deger = {});
  // Closes the top pushed page; false when only the home is left.
  bool geriAl(QVariant deger = {});
  // A back request: the top page hears it first when it takes back requests
  // (`GeriYakalayan`), and is closed only when it does not keep it.
  bool geriIstegi();

  // Opens `dialog` window-modal and completes with its result once it is answered, or
  // with QDialog::Rejected when it goes first (the screen it belongs to was closed). The
  // caller still owns it.
  static QCoro::Task<int> dialogBekle(QDialog *dialog);

  QWidget *ustSayfa() const;
  // Pushed pages, not counting the home.
  int derinlik() const { return static_cast<int>(sayfalar_.size()); }

signals:
  void yiginDegisti();

protected:
  void resizeEvent(QResizeEvent *olay) override;

private:
  struct Girdi;
  void sonlandir(std::size_t i, QVariant deger, bool soldur);

  QPointer<QWidget> kok_;
  std::vector<std::shared_ptr<Girdi>> sayfalar_;
};

} // namespace kavilo
