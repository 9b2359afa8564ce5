#pragma once

// A one-shot completion on the UI thread: `tamamla` marks it done once, and whoever
// waits in `bekle` resumes from the event loop, never inside the caller of `tamamla`.
// The object must outlive the wait (callers hold it by shared_ptr).

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <utility>

namespace kavilo {

class TekSeferlikBitis final : public QObject {
  Q_OBJECT
public:
  bool bittiMi() const { return bitti_; }
  void tamamla() {
    if (std::exchange(bitti_, true))
      return;
    QMetaObject::invokeMethod(this, &TekSeferlikBitis::tamamlandi, Qt::QueuedConnection);
  }
  QCoro::Task<void> bekle() {
    if (bitti_)
      co_return;
    co_await qCoro(this, &TekSeferlikBitis::tamamlandi);
  }

signals:
  void tamamlandi();

private:
  bool bitti_ = false;
};

} // namespace kavilo
