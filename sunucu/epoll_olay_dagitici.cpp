/*
 * Runs the server's event loop over one epoll set. Each descriptor has one entry in
 * `taniticilar_`, shared by its notifiers and its direct watcher, and taniticiGuncelle() turns
 * what they ask for together into the kernel's event mask. processEvents() sends posted events,
 * waits until a socket, a timer or the eventfd is due, copies the ready batch and then delivers
 * sockets before timers. Handlers may add or remove descriptors and timers during delivery, so
 * entries are looked up again by number and generation, or by timer id. Timers sit both in a hash
 * by id and in a map by deadline, and the two must agree.
 */
#include "sunucu/epoll_olay_dagitici.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace kavilo::sunucu {

namespace {

constexpr int kTopluOlay = 256;
// No descriptor can produce this key: its low half would need a descriptor of -1.
constexpr quint64 kUyanmaAnahtari = ~quint64(0);

// Steady time, so a change of the wall clock moves no deadline.
qint64 _simdiNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void _kaydet(const QString &metin) { qWarning().noquote() << QStringLiteral("OlayDagitici: ") + metin; }

// Generation in the high half, descriptor in the low: descriptor 7 of generation 3 gives
// 0x0000000300000007. processEvents() splits it again.
quint64 _anahtar(int fd, quint32 kusak) { return (quint64(kusak) << 32) | quint32(fd); }

} // namespace

EpollOlayDagitici::EpollOlayDagitici(QObject *ebeveyn) : QAbstractEventDispatcher(ebeveyn) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  uyanma_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || uyanma_ < 0) {
    _kaydet(QStringLiteral("epoll açılamadı: ") + QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  // Level-triggered, so a wake-up written before the loop waits still ends that wait.
  epoll_event o{};
  o.events = EPOLLIN;
  o.data.u64 = kUyanmaAnahtari;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, uyanma_, &o);
}

EpollOlayDagitici::~EpollOlayDagitici() {
  if (uyanma_ >= 0)
    ::close(uyanma_);
  if (epoll_ >= 0)
    ::close(epoll_);
}

// ---- Socket notifiers ----------------------------------------------------------------

void EpollOlayDagitici::registerSocketNotifier(QSocketNotifier *bildirici) {
  const int fd = int(bildirici->socket());
  // A generation is given only when the entry is created; a second notifier on the same descriptor
  // joins it under the same one.
  auto it = taniticilar_.find(fd);
  if (it == taniticilar_.end()) {
    it = taniticilar_.insert(fd, Tanitici{});
    it->kusak = ++sonKusak_;
  }
  switch (bildirici->type()) {
  case QSocketNotifier::Read:
    it->okuma = bildirici;
    break;
  case QSocketNotifier::Write:
    it->yazma = bildirici;
    break;
  case QSocketNotifier::Exception:
    it->istisna = bildirici;
    break;
  }
  taniticiGuncelle(fd, *it);
}

void EpollOlayDagitici::unregisterSocketNotifier(QSocketNotifier *bildirici) {
  const int fd = int(bildirici->socket());
  auto it = taniticilar_.find(fd);
  if (it == taniticilar_.end())
    return;
  // Compared by pointer, so a notifier whose slot another one has since taken does not clear its
  // successor.
  if (it->okuma == bildirici)
    it->okuma = nullptr;
  if (it->yazma == bildirici)
    it->yazma = nullptr;
  if (it->istisna == bildirici)
    it->istisna = nullptr;
  // Before the erase: the update takes the descriptor out of epoll or lowers `hepHazirSayisi_`,
  // and needs the entry for that.
  taniticiGuncelle(fd, *it);
  if (!it->okuma && !it->yazma && !it->istisna && !it->izleyici)
    taniticilar_.erase(it);
}

EpollOlayDagitici *EpollOlayDagitici::bu() {
  // The cast gives null when the thread has no dispatcher or one of another kind.
  return dynamic_cast<EpollOlayDagitici *>(QAbstractEventDispatcher::instance());
}

void EpollOlayDagitici::izle(int fd, TaniticiIzleyici *izleyici, bool okuma, bool yazma) {
  auto it = taniticilar_.find(fd);
  if (it == taniticilar_.end()) {
    it = taniticilar_.insert(fd, Tanitici{});
    it->kusak = ++sonKusak_;
  }
  // Asking again for the same thing costs no system call.
  if (it->izleyici == izleyici && it->izOkuma == okuma && it->izYazma == yazma)
    return;
  it->izleyici = izleyici;
  it->izOkuma = okuma;
  it->izYazma = yazma;
  taniticiGuncelle(fd, *it);
}

void EpollOlayDagitici::birak(int fd) {
  auto it = taniticilar_.find(fd);
  if (it == taniticilar_.end() || !it->izleyici)
    return;
  // With the watcher cleared, an event of this batch still to be delivered finds nobody to call in
  // taniticiTeslim().
  it->izleyici = nullptr;
  it->izOkuma = it->izYazma = false;
  taniticiGuncelle(fd, *it);
  if (!it->okuma && !it->yazma && !it->istisna)
    taniticilar_.erase(it);
}

void EpollOlayDagitici::taniticiGuncelle(int fd, Tanitici &t) {
  // The union of all who ask: a read notifier and a watcher that wants output give EPOLLIN |
  // EPOLLOUT. Hang-up and error are reported by epoll unasked.
  const quint32 olaylar = (t.okuma || t.izOkuma ? quint32(EPOLLIN) : 0u) |
                          (t.yazma || t.izYazma ? quint32(EPOLLOUT) : 0u) | (t.istisna ? quint32(EPOLLPRI) : 0u);
  // Such a descriptor is not in the epoll set, so only the count is kept. Once nobody asks, the
  // mark goes, and a later request tries epoll afresh.
  if (t.hepHazir) {
    if (olaylar == 0) {
      t.hepHazir = false;
      --hepHazirSayisi_;
    }
    return;
  }
  if (olaylar == 0) {
    // The descriptor may be closed already, which took it out of the set.
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    return;
  }
  epoll_event o{};
  o.events = olaylar;
  o.data.u64 = _anahtar(fd, t.kusak);
  if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &o) == 0)
    return;
  // Not in the set yet, or dropped when an earlier descriptor of this number closed.
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &o) == 0)
    return;
  if (errno == EPERM) {
    // A regular file: always ready, as poll() has it.
    t.hepHazir = true;
    // While this is above zero, processEvents() does not block and delivers these descriptors
    // itself.
    ++hepHazirSayisi_;
    return;
  }
  _kaydet(QStringLiteral("tanıtıcı %1 izlenemiyor: ").arg(fd) + QString::fromLocal8Bit(std::strerror(errno)));
}

void EpollOlayDagitici::taniticiTeslim(int fd, quint32 kusak, quint32 olaylar) {
  // Each notifier is looked up again: the one before may have removed it, or closed the
  // descriptor and let a new one of the same number in.
  const auto bildirici = [&](QSocketNotifier *Tanitici::*uye) -> QSocketNotifier * {
    auto it = taniticilar_.find(fd);
    if (it == taniticilar_.end() || it->kusak != kusak)
      return nullptr;
    return (*it).*uye;
  };
  const auto teslim = [](QSocketNotifier *b) {
    QEvent olay(QEvent::SockAct);
    QCoreApplication::sendEvent(b, &olay);
  };
  {
    auto it = taniticilar_.find(fd);
    if (it == taniticilar_.end() || it->kusak != kusak)
      return;
    if (TaniticiIzleyici *izleyici = it->izleyici) {
      // A hang-up alone reaches only a watcher that asks for input. If input and output are both
      // ready and it asks for output only, it hears EPOLLOUT.
      const quint32 istenen = (it->izOkuma ? quint32(EPOLLIN | EPOLLHUP | EPOLLERR) : 0u) |
                              (it->izYazma ? quint32(EPOLLOUT | EPOLLERR) : 0u);
      // Read before hazir(), which may call izle() or birak() and leave `it` invalid.
      const bool bildiricisiVar = it->okuma || it->yazma || it->istisna;
      if (olaylar & istenen)
        izleyici->hazir(olaylar & istenen);
      if (!bildiricisiVar)
        return;
    }
  }
  // Hang-up and error wake the reader too, so that its next read finds the end or the error.
  if (olaylar & (EPOLLIN | EPOLLHUP | EPOLLERR))
    if (QSocketNotifier *b = bildirici(&Tanitici::okuma))
      teslim(b);
  if (olaylar & (EPOLLOUT | EPOLLERR))
    if (QSocketNotifier *b = bildirici(&Tanitici::yazma))
      teslim(b);
  if (olaylar & EPOLLPRI)
    if (QSocketNotifier *b = bildirici(&Tanitici::istisna))
      teslim(b);
}

// ---- Timers --------------------------------------------------------------------------

void EpollOlayDagitici::registerTimer(int kimlik, qint64 aralikMs, Qt::TimerType tur, QObject *nesne) {
  // An id registered twice would otherwise leave a stale deadline in `sira_`.
  unregisterTimer(kimlik);
  Zamanlayici z;
  z.aralikMs = std::max<qint64>(0, aralikMs);
  z.tur = tur;
  z.nesne = nesne;
  // The first deadline: 50 ms is 50,000,000 ns from now. The same value is the key in `sira_`, by
  // which unregisterTimer() finds the timer.
  z.sonTeslimNs = _simdiNs() + z.aralikMs * 1'000'000;
  sira_.emplace(z.sonTeslimNs, kimlik);
  zamanlayicilar_.insert(kimlik, z);
}

bool EpollOlayDagitici::unregisterTimer(int kimlik) {
  auto it = zamanlayicilar_.find(kimlik);
  if (it == zamanlayicilar_.end())
    return false;
  // Several timers may share a deadline, so the id picks the right one among them.
  auto [bas, son] = sira_.equal_range(it->sonTeslimNs);
  for (auto s = bas; s != son; ++s)
    if (s->second == kimlik) {
      sira_.erase(s);
      break;
    }
  zamanlayicilar_.erase(it);
  return true;
}

bool EpollOlayDagitici::unregisterTimers(QObject *nesne) {
  // Gathered first, because unregisterTimer() erases from the hash being walked.
  QList<int> kimlikler;
  for (auto it = zamanlayicilar_.cbegin(); it != zamanlayicilar_.cend(); ++it)
    if (it->nesne == nesne)
      kimlikler << it.key();
  for (int k : kimlikler)
    unregisterTimer(k);
  return !kimlikler.isEmpty();
}

QList<QAbstractEventDispatcher::TimerInfo> EpollOlayDagitici::registeredTimers(QObject *nesne) const {
  QList<TimerInfo> l;
  for (auto it = zamanlayicilar_.cbegin(); it != zamanlayicilar_.cend(); ++it)
    if (it->nesne == nesne)
      l.append(TimerInfo(it.key(), int(it->aralikMs), it->tur));
  return l;
}

int EpollOlayDagitici::remainingTime(int kimlik) {
  auto it = zamanlayicilar_.constFind(kimlik);
  if (it == zamanlayicilar_.cend())
    return -1;
  // Rounded up: 1,200,000 ns left is 2 ms. An overdue timer gives 0.
  return int(std::max<qint64>(0, (it->sonTeslimNs - _simdiNs() + 999'999) / 1'000'000));
}

int EpollOlayDagitici::beklemeMs() const {
  if (sira_.empty())
    return -1;
  const qint64 kalan = sira_.begin()->first - _simdiNs();
  if (kalan <= 0)
    return 0;
  // Rounded up, as 300,000 ns cut down to 0 ms would spin until the deadline. The cap of a day
  // keeps the value within int; a later timer just takes more than one wait.
  return int(std::min<qint64>((kalan + 999'999) / 1'000'000, 24 * 3600 * 1000));
}

int EpollOlayDagitici::zamanlayicilariTeslim() {
  const qint64 simdi = _simdiNs();
  // Those due at this moment, each once: a handler that starts a timer of 0 ms or runs
  // long does not keep this turn going.
  std::vector<int> vadesi;
  // The map is ordered by deadline, so the walk ends at the first one still ahead.
  for (auto s = sira_.begin(); s != sira_.end() && s->first <= simdi; ++s)
    vadesi.push_back(s->second);
  int sayi = 0;
  for (int kimlik : vadesi) {
    auto it = zamanlayicilar_.find(kimlik);
    // An earlier handler may have removed this timer or moved it past `simdi`; one marked
    // `teslimde` is inside its own handler, further up the stack.
    if (it == zamanlayicilar_.end() || it->teslimde || it->sonTeslimNs > simdi)
      continue;
    // Re-armed from its deadline, so that it keeps its rhythm; from now when it fell behind.
    const qint64 aralikNs = it->aralikMs * 1'000'000;
    // With 100 ms and a deadline at 1000, delivery at 1030 gives 1100. Delivery at 1250 finds 1100
    // already past and gives 1350, so missed ticks are not made up.
    qint64 sonraki = it->sonTeslimNs + aralikNs;
    if (sonraki <= simdi)
      sonraki = simdi + aralikNs;
    auto [bas, son] = sira_.equal_range(it->sonTeslimNs);
    for (auto s = bas; s != son; ++s)
      if (s->second == kimlik) {
        sira_.erase(s);
        break;
      }
    // Filed anew before the handler runs, so that a handler which stops the timer or opens a
    // nested loop finds both tables in agreement.
    it->sonTeslimNs = sonraki;
    sira_.emplace(sonraki, kimlik);
    it->teslimde = true;
    QObject *nesne = it->nesne;
    QTimerEvent olay(kimlik);
    QCoreApplication::sendEvent(nesne, &olay);
    ++sayi;
    // The handler may have stopped it, or started it anew under the same id.
    auto sonra = zamanlayicilar_.find(kimlik);
    if (sonra != zamanlayicilar_.end())
      sonra->teslimde = false;
  }
  return sayi;
}

// ---- The loop ------------------------------------------------------------------------

void EpollOlayDagitici::wakeUp() {
  // One write until the loop has read it: a reader clears the flag only after reading.
  if (uyandirildi_.exchange(true))
    return;
  const quint64 bir = 1;
  [[maybe_unused]] const auto n = ::write(uyanma_, &bir, sizeof bir);
}

void EpollOlayDagitici::interrupt() {
  // Set before the wake-up. If it comes after the last check in processEvents(), the readable
  // eventfd still ends the wait.
  kesildi_.store(true);
  wakeUp();
}

bool EpollOlayDagitici::processEvents(QEventLoop::ProcessEventsFlags bayraklar) {
  kesildi_.store(false);
  emit awake();
  QCoreApplication::sendPostedEvents();

  const bool zamanlayicilar = !(bayraklar & QEventLoop::X11ExcludeTimers);
  const bool taniticilar = !(bayraklar & QEventLoop::ExcludeSocketNotifiers);
  // Worked out after the posted events, since one of them may have called interrupt().
  const bool bekle = (bayraklar & QEventLoop::WaitForMoreEvents) && !kesildi_.load();
  int sure = 0;
  if (bekle && !(taniticilar && hepHazirSayisi_ > 0)) {
    // Without timers in this turn no deadline bounds the wait, hence -1.
    sure = zamanlayicilar ? beklemeMs() : -1;
    emit aboutToBlock();
  }
  // A slot of aboutToBlock() or another thread may have interrupted meanwhile. Nothing has been
  // read yet, so ready sockets stay ready for the next turn.
  if (kesildi_.load())
    return false;

  epoll_event olaylar[kTopluOlay];
  int n = 0;
  if (taniticilar) {
    n = ::epoll_wait(epoll_, olaylar, kTopluOlay, sure);
  } else {
    // Ready sockets would keep epoll awake: only the wake-up is waited for.
    pollfd p{uyanma_, POLLIN, 0};
    n = ::poll(&p, 1, sure);
    if (n > 0)
      olaylar[0].data.u64 = kUyanmaAnahtari;
  }
  if (n < 0) {
    // A signal cuts the wait short; the turn goes on with no descriptor ready and still delivers
    // due timers.
    if (errno != EINTR)
      _kaydet(QStringLiteral("epoll_wait: ") + QString::fromLocal8Bit(std::strerror(errno)));
    n = 0;
  }
  int islenen = 0;
  // The batch is taken apart first: handlers change the set while it is delivered.
  struct Hazir {
    int fd;
    quint32 kusak;
    quint32 olaylar;
  };
  // On the stack, not on the heap every turn; a nested loop has its own.
  Hazir hazirlar[kTopluOlay];
  int hazirSayisi = 0;
  for (int i = 0; i < n; ++i) {
    if (olaylar[i].data.u64 == kUyanmaAnahtari) {
      quint64 sayac = 0;
      [[maybe_unused]] const auto r = ::read(uyanma_, &sayac, sizeof sayac);
      // Cleared before the read, the flag could be set again by a wakeUp() whose write that read
      // swallows, and later calls would write nothing. A wakeUp() between the read and this line
      // is covered by the posted events at the start of the next turn.
      uyandirildi_.store(false);
      ++islenen;
      continue;
    }
    hazirlar[hazirSayisi++] = {int(quint32(olaylar[i].data.u64)), quint32(olaylar[i].data.u64 >> 32),
                               olaylar[i].events};
  }
  if (taniticilar) {
    for (int i = 0; i < hazirSayisi; ++i) {
      const Hazir &h = hazirlar[i];
      taniticiTeslim(h.fd, h.kusak, h.olaylar);
      ++islenen;
    }
    if (hepHazirSayisi_ > 0) {
      // Copied out first, as handlers may insert into or erase from `taniticilar_`.
      std::vector<std::pair<int, quint32>> hep;
      for (auto it = taniticilar_.cbegin(); it != taniticilar_.cend(); ++it)
        if (it->hepHazir)
          hep.emplace_back(it.key(), it->kusak);
      for (const auto &[fd, kusak] : hep) {
        // Reported as ready both ways; taniticiTeslim() passes on only what somebody asks for.
        taniticiTeslim(fd, kusak, EPOLLIN | EPOLLOUT);
        ++islenen;
      }
    }
  }
  if (zamanlayicilar)
    islenen += zamanlayicilariTeslim();
  // A wake-up alone counts as work done; posted events do not.
  return islenen > 0;
}

} // namespace kavilo::sunucu
