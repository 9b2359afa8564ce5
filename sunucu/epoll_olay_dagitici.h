#pragma once

// An event dispatcher over Linux epoll for the server's loop. Qt's own dispatchers
// (GLib's and the plain Unix one) hand every registered socket to poll() on each turn of
// the loop and walk all of them afterwards, so with thousands of idle connections each
// turn costs in proportion to the connections, not to the sockets that have something
// to say. Here the kernel keeps the set and a turn touches only the ready ones.
//
// Install it before the QCoreApplication (QCoreApplication::setEventDispatcher) or on a
// QThread before it starts. Everything runs on the thread that owns it, except
// wakeUp() and interrupt(), which any thread may call.
//
// What Qt expects of a dispatcher is kept: posted events first in every turn, socket
// notifiers as QEvent::SockAct (read on input, hang-up or error; write on output or
// error; exception on priority data), timers as QTimerEvent, re-armed from their last
// deadline and never delivered again while their own handler still runs. A descriptor
// epoll cannot watch (a regular file) counts as always ready, as poll() treats it.
//
// The server's own connections are watched without a QSocketNotifier (izle()): their
// ready events reach them straight from the loop, with no event object, no pass through
// QCoreApplication::notify() and no signal between. Everything else keeps the notifiers.

#include <QAbstractEventDispatcher>
#include <QHash>

#include <atomic>
#include <map>

namespace kavilo::sunucu {

// What watches a descriptor through EpollOlayDagitici::izle(): hazir() hears the ready
// events as a read and a write notifier would (EPOLLIN, EPOLLHUP and EPOLLERR while it
// asks for input; EPOLLOUT and EPOLLERR while it asks for output), once a turn.
class TaniticiIzleyici {
public:
  virtual void hazir(quint32 olaylar) = 0;

protected:
  ~TaniticiIzleyici() = default;
};

class EpollOlayDagitici final : public QAbstractEventDispatcher {
public:
  explicit EpollOlayDagitici(QObject *ebeveyn = nullptr);
  ~EpollOlayDagitici() override;

  bool processEvents(QEventLoop::ProcessEventsFlags bayraklar) override;

  void registerSocketNotifier(QSocketNotifier *bildirici) override;
  void unregisterSocketNotifier(QSocketNotifier *bildirici) override;

  void registerTimer(int kimlik, qint64 aralikMs, Qt::TimerType tur, QObject *nesne) override;
  bool unregisterTimer(int kimlik) override;
  bool unregisterTimers(QObject *nesne) override;
  QList<TimerInfo> registeredTimers(QObject *nesne) const override;
  int remainingTime(int kimlik) override;

  void wakeUp() override;
  void interrupt() override;

  // The calling thread's dispatcher when it is one of these, else null.
  static EpollOlayDagitici *bu();
  // Watches `fd` for `izleyici`, for input and for output as asked (neither: nothing
  // until asked again). Calling it again changes what is asked.
  void izle(int fd, TaniticiIzleyici *izleyici, bool okuma, bool yazma);
  // Ends the watch of `fd`: before the descriptor closes and before its watcher goes.
  // Events of the batch being delivered do not reach it any more.
  void birak(int fd);

private:
  struct Tanitici {
    QSocketNotifier *okuma = nullptr;
    QSocketNotifier *yazma = nullptr;
    QSocketNotifier *istisna = nullptr;
    TaniticiIzleyici *izleyici = nullptr;
    bool izOkuma = false;
    bool izYazma = false;
    // Told apart from a later descriptor of the same number within one batch.
    quint32 kusak = 0;
    bool hepHazir = false;
  };
  struct Zamanlayici {
    qint64 aralikMs = 0;
    Qt::TimerType tur = Qt::CoarseTimer;
    QObject *nesne = nullptr;
    qint64 sonTeslimNs = 0; // the deadline it is filed under
    bool teslimde = false;
  };

  void taniticiGuncelle(int fd, Tanitici &t);
  void taniticiTeslim(int fd, quint32 kusak, quint32 olaylar);
  // Delivers the timers that are due now; how many.
  int zamanlayicilariTeslim();
  // Milliseconds until the next timer, -1 when none.
  int beklemeMs() const;

  int epoll_ = -1;
  int uyanma_ = -1; // an eventfd
  std::atomic<bool> uyandirildi_{false};
  std::atomic<bool> kesildi_{false};
  quint32 sonKusak_ = 0;
  QHash<int, Tanitici> taniticilar_;
  int hepHazirSayisi_ = 0;
  QHash<int, Zamanlayici> zamanlayicilar_;
  std::multimap<qint64, int> sira_; // deadline (steady ns) → timer id
};

} // namespace kavilo::sunucu
