/*
 * Fills Avahi's table of poll functions with ones that work on Qt objects. Avahi calls in through
 * that table to make, change and free watches and time-outs, and its userdata leads each call back
 * to the shared counters. Events travel the other way: a socket notifier or timer fires on the
 * event loop and runs the callback Avahi gave. As that callback may free the object being served,
 * notifiers and time-outs are deleted later by the loop, while a watch goes at once and leaves
 * word through a flag.
 */
#include "platform/avahi_qt_yoklayici.h"

#include <QSocketNotifier>
#include <QTimer>

#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>

#include <sys/time.h>

#include <algorithm>
#include <limits>
#include <memory>

struct AvahiWatch {
  const AvahiPoll *api = nullptr;
  int fd = -1;
  AvahiWatchCallback geriCagri = nullptr;
  void *kullanici = nullptr;
  std::unique_ptr<QSocketNotifier> okuma, yazma;
  // What woke the watch, valid inside its callback.
  AvahiWatchEvent son = AvahiWatchEvent(0);
  // Points at a flag on olay()'s stack while the callback runs and is null otherwise; izlemeSil()
  // sets the flag so that olay() does not touch a freed watch.
  bool *silindiIsareti = nullptr;
};

struct AvahiTimeout {
  const AvahiPoll *api = nullptr;
  AvahiTimeoutCallback geriCagri = nullptr;
  void *kullanici = nullptr;
  QTimer zamanlayici;
};

namespace kavilo {

struct AvahiQtYoklayici::Ic {
  AvahiPoll poll{};
  int izleme = 0;
  int zamanAsimi = 0;
};

namespace {

AvahiQtYoklayici::Ic *ic(const AvahiPoll *api) { return static_cast<AvahiQtYoklayici::Ic *>(api->userdata); }

void olay(AvahiWatch *w, AvahiWatchEvent e) {
  bool silindi = false;
  w->silindiIsareti = &silindi;
  w->son = e;
  w->geriCagri(w, w->fd, e, w->kullanici);
  if (silindi)
    return; // the callback freed the watch
  w->son = AvahiWatchEvent(0);
  w->silindiIsareti = nullptr;
}

// A notifier is made when its direction is first wanted and from then on only switched on or off.
// Errors and hang-ups have no notifier of their own: asking for either listens for reading.
void izlemeGuncelle(AvahiWatch *w, AvahiWatchEvent e) {
  const bool oku = (e & (AVAHI_WATCH_IN | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP)) != 0;
  const bool yaz = (e & AVAHI_WATCH_OUT) != 0;
  if (oku && !w->okuma) {
    w->okuma = std::make_unique<QSocketNotifier>(w->fd, QSocketNotifier::Read);
    QObject::connect(w->okuma.get(), &QSocketNotifier::activated, [w] { olay(w, AVAHI_WATCH_IN); });
  }
  if (yaz && !w->yazma) {
    w->yazma = std::make_unique<QSocketNotifier>(w->fd, QSocketNotifier::Write);
    QObject::connect(w->yazma.get(), &QSocketNotifier::activated, [w] { olay(w, AVAHI_WATCH_OUT); });
  }
  if (w->okuma)
    w->okuma->setEnabled(oku);
  if (w->yazma)
    w->yazma->setEnabled(yaz);
}

AvahiWatch *izlemeYeni(const AvahiPoll *api, int fd, AvahiWatchEvent e, AvahiWatchCallback cb, void *kullanici) {
  auto *w = new AvahiWatch;
  w->api = api;
  w->fd = fd;
  w->geriCagri = cb;
  w->kullanici = kullanici;
  izlemeGuncelle(w, e);
  ++ic(api)->izleme;
  return w;
}

AvahiWatchEvent izlemeOlaylari(AvahiWatch *w) { return w->son; }

void izlemeSil(AvahiWatch *w) {
  if (w->silindiIsareti)
    *w->silindiIsareti = true;
  --ic(w->api)->izleme;
  // A notifier may be freed from inside its own signal: let the loop delete it.
  for (auto *n : {w->okuma.release(), w->yazma.release()})
    if (n) {
      // The notifier outlives the watch until the loop deletes it, so it is cut off from its
      // lambda now; a late activation would hand olay() a freed pointer.
      n->setEnabled(false);
      QObject::disconnect(n, nullptr, nullptr, nullptr);
      n->deleteLater();
    }
  delete w;
}

// A null `tv` leaves the time-out disarmed but alive, ready for a later update.
void zamanAsimiKur(AvahiTimeout *t, const struct timeval *tv) {
  t->zamanlayici.stop();
  if (!tv)
    return;
  // avahi_age: microseconds since the instant (negative while it lies ahead).
  const AvahiUsec gecen = avahi_age(tv);
  // Rounded up so that the timer aims no earlier than the instant: 1500 µs ahead gives (1500 +
  // 999) / 1000 = 2 ms. An instant already past gives 0, which fires on the loop's next turn.
  const qint64 ms = gecen >= 0 ? 0 : (-gecen + 999) / 1000;
  t->zamanlayici.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

AvahiTimeout *zamanAsimiYeni(const AvahiPoll *api, const struct timeval *tv, AvahiTimeoutCallback cb, void *kullanici) {
  auto *t = new AvahiTimeout;
  t->api = api;
  t->geriCagri = cb;
  t->kullanici = kullanici;
  t->zamanlayici.setSingleShot(true);
  t->zamanlayici.setTimerType(Qt::PreciseTimer);
  QObject::connect(&t->zamanlayici, &QTimer::timeout, [t] { t->geriCagri(t, t->kullanici); });
  zamanAsimiKur(t, tv);
  ++ic(api)->zamanAsimi;
  return t;
}

void zamanAsimiSil(AvahiTimeout *t) {
  --ic(t->api)->zamanAsimi;
  // Stopped now because the object lives on until the loop's next turn and must not call back in
  // between.
  t->zamanlayici.stop();
  // The timer may be the one whose signal is running: delete the object afterwards.
  QTimer::singleShot(0, [t] { delete t; });
}

} // namespace

AvahiQtYoklayici::AvahiQtYoklayici() : ic_(std::make_unique<Ic>()) {
  ic_->poll.userdata = ic_.get();
  ic_->poll.watch_new = izlemeYeni;
  ic_->poll.watch_update = izlemeGuncelle;
  ic_->poll.watch_get_events = izlemeOlaylari;
  ic_->poll.watch_free = izlemeSil;
  ic_->poll.timeout_new = zamanAsimiYeni;
  ic_->poll.timeout_update = zamanAsimiKur;
  ic_->poll.timeout_free = zamanAsimiSil;
}

AvahiQtYoklayici::~AvahiQtYoklayici() = default;

const AvahiPoll *AvahiQtYoklayici::poll() const { return &ic_->poll; }
int AvahiQtYoklayici::acikIzlemeSayisi() const { return ic_->izleme; }
int AvahiQtYoklayici::acikZamanAsimiSayisi() const { return ic_->zamanAsimi; }

} // namespace kavilo
