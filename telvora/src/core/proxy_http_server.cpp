#include "core/proxy_http_server.h"

#include "utils/one_shot.h"

#include <QHash>
#include <QHostAddress>
#include <QTimer>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace telvora {

namespace {
constexpr size_t kStreamBlock = 64 * 1024;
enum class ExchangePhase {
  fresh,
  dispatched,
  ready,
  queued
};
} // namespace

struct ProxyExchangeState {
  std::mutex m;
  MHD_Connection *conn = nullptr;
  int fd = -1;                       // the TV's socket, watched while suspended
  ProxyHttpServer *server = nullptr; // where UI-side notices go
  ProxyHttpServer::Impl *impl = nullptr;
  ExchangePhase phase = ExchangePhase::fresh;
  bool suspended = false;
  MHD_Response *response = nullptr;
  unsigned status = 200;
  bool noAnswer = false;
  bool fileBody = false; // the answer is sent from a file descriptor (sendfile)
  bool direct = false;   // answered on the server's thread: nothing of the UI thread waits
  // The stream body.
  QByteArray queue;
  qsizetype queueOffset = 0;
  bool streamFinished = false;
  bool aborted = false;
  bool wantDrain = false;
  // The request's end, as the library reported it.
  bool finished = false;
  bool gone = false;
  // UI thread only.
  bool headersSent = false;
  std::optional<OneShot<bool>> drainWaiter;
  std::vector<std::function<void()>> goneCallbacks;

  qsizetype pending() const { return queue.size() - queueOffset; }
  void resumeLocked() {
    if (suspended && !finished) {
      suspended = false;
      MHD_resume_connection(conn);
    }
  }
};

namespace {

// UI thread: wakes a flush and runs the hang-up callbacks.
void exchangeChanged(const std::shared_ptr<ProxyExchangeState> &s) {
  bool gone = false;
  bool drained = false;
  {
    std::lock_guard l(s->m);
    gone = s->gone;
    drained = s->pending() < ProxyExchange::kFlushBelow || s->finished;
  }
  if (s->drainWaiter && (gone || drained)) {
    auto w = std::move(*s->drainWaiter);
    s->drainWaiter.reset();
    w.complete(!gone);
  }
  if (gone) {
    auto callbacks = std::move(s->goneCallbacks);
    s->goneCallbacks.clear();
    for (auto &c : callbacks)
      c();
  }
}

void postChanged(const std::shared_ptr<ProxyExchangeState> &s) {
  if (s->server)
    QMetaObject::invokeMethod(
        s->server, [s] { exchangeChanged(s); }, Qt::QueuedConnection);
}

MHD_Result collectValue(void *cls, MHD_ValueKind, const char *key, const char *value) {
  auto *list = static_cast<QList<std::pair<QString, QString>> *>(cls);
  list->append({QString::fromUtf8(key), QString::fromUtf8(value ? value : "")});
  return MHD_YES;
}

} // namespace

std::optional<QString> ProxyRequest::header(const QString &name) const {
  for (const auto &[k, v] : headers.entries())
    if (k.compare(name, Qt::CaseInsensitive) == 0)
      return v;
  return std::nullopt;
}

std::optional<QString> ProxyRequest::queryValue(const QString &name) const {
  for (const auto &[k, v] : query)
    if (k == name)
      return v;
  return std::nullopt;
}

namespace {

// Read-only maps of the files virtual segments come from, each a window of at least 32 MiB
// from the first segment's page on, which the segments after it in that stretch share: a
// map is made and dropped once per window instead of once per segment (for ~3 MiB segments
// that was about a tenth of the server's time). An answer keeps the window
// it sends from until it ends; the server keeps the latest window of each of the last few
// files, so at most those windows' pages stay mapped.
class FileWindows {
public:
  struct Window {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 fileOffset = 0;
    void *map = MAP_FAILED;
    size_t length = 0;
    ~Window() {
      if (map != MAP_FAILED)
        ::munmap(map, length);
    }
    const char *at(qint64 offset) const { return static_cast<const char *>(map) + (offset - fileOffset); }
  };
  static constexpr qint64 kWindow = 32 * 1024 * 1024;
  static constexpr size_t kKept = 4;

  // A window of the open file `fd` holding [offset, offset + length) within its present
  // size, or null when there is none (or it cannot be mapped). Any thread.
  std::shared_ptr<const Window> get(int fd, qint64 offset, qint64 length) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || offset < 0 || length < 1 || offset > qint64(st.st_size) - length)
      return {};
    std::lock_guard l(m_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      const Window &w = **it;
      if (w.dev == st.st_dev && w.ino == st.st_ino && offset >= w.fileOffset &&
          offset + length <= w.fileOffset + qint64(w.length)) {
        std::rotate(kept_.begin(), it, it + 1);
        return kept_.front();
      }
    }
    static const qint64 page = ::sysconf(_SC_PAGESIZE);
    auto w = std::make_shared<Window>();
    w->dev = st.st_dev;
    w->ino = st.st_ino;
    w->fileOffset = offset - offset % page;
    const qint64 end = std::min<qint64>(qint64(st.st_size), std::max(offset + length, w->fileOffset + kWindow));
    if (end - w->fileOffset > qint64(SIZE_MAX / 2))
      return {};
    w->length = size_t(end - w->fileOffset);
    w->map = ::mmap(nullptr, w->length, PROT_READ, MAP_SHARED, fd, off_t(w->fileOffset));
    if (w->map == MAP_FAILED)
      return {};
    ::madvise(w->map, w->length, MADV_SEQUENTIAL);
    // The file's earlier window goes (answers still sending from it keep it).
    std::erase_if(kept_, [&](const auto &k) { return k->dev == w->dev && k->ino == w->ino; });
    kept_.insert(kept_.begin(), w);
    if (kept_.size() > kKept)
      kept_.pop_back();
    return w;
  }
  void clear() {
    std::lock_guard l(m_);
    kept_.clear();
  }

private:
  std::mutex m_;
  std::vector<std::shared_ptr<const Window>> kept_; // the latest first
};

} // namespace

struct ProxyHttpServer::Impl {
  ProxyHttpServer *owner = nullptr;
  FileWindows windows;
  Handler handler;
  DirectHandler direct;
  std::mutex m;
  MHD_Daemon *daemon = nullptr;
  QHash<ProxyExchangeState *, std::shared_ptr<ProxyExchangeState>> open;
  // File answers whose sockets wait to be uncorked (below), and the thread that does it.
  std::mutex uncorkM;
  std::condition_variable uncorkWake;
  struct Uncork {
    std::shared_ptr<ProxyExchangeState> s;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<Uncork> toUncork;
  bool uncorkQuit = false;
  std::thread uncorker;

  std::shared_ptr<ProxyExchangeState> find(ProxyExchangeState *raw) {
    std::lock_guard l(m);
    return open.value(raw);
  }

  static MHD_Result access(void *cls, MHD_Connection *c, const char *url, const char *method, const char *,
                           const char *, size_t *uploadSize, void **conCls) {
    auto *d = static_cast<Impl *>(cls);
    if (*conCls == nullptr) {
      auto s = std::make_shared<ProxyExchangeState>();
      s->conn = c;
      if (const MHD_ConnectionInfo *ci = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
        s->fd = ci->connect_fd;
      s->server = d->owner;
      s->impl = d;
      std::lock_guard l(d->m);
      d->open.insert(s.get(), s);
      *conCls = s.get();
      return MHD_YES;
    }
    if (*uploadSize != 0) {
      *uploadSize = 0; // bodies are not read
      return MHD_YES;
    }
    const std::shared_ptr<ProxyExchangeState> s = d->find(static_cast<ProxyExchangeState *>(*conCls));
    if (!s)
      return MHD_NO;
    std::unique_lock l(s->m);
    if (s->phase == ExchangePhase::fresh) {
      ProxyRequest req;
      req.method = QByteArray(method);
      req.path = QString::fromUtf8(url);
      MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &collectValue, &req.query);
      QList<std::pair<QString, QString>> heads;
      MHD_get_connection_values(c, MHD_HEADER_KIND, &collectValue, &heads);
      for (const auto &[k, v] : heads) {
        const auto earlier = req.headers.value(k);
        req.headers.insert(k, earlier ? *earlier + QStringLiteral(", ") + v : v);
      }
      s->phase = ExchangePhase::dispatched;
      if (d->direct) {
        // An answer here makes it ready (hand()); else it goes on to the UI thread.
        l.unlock();
        ProxyExchange direct(s);
        d->direct(req, direct);
        l.lock();
        s->direct = s->phase != ExchangePhase::dispatched;
      }
      if (s->phase == ExchangePhase::dispatched) {
        s->suspended = true;
        MHD_suspend_connection(c);
        l.unlock();
        QMetaObject::invokeMethod(
            d->owner,
            [d, s, req = std::move(req)]() mutable { d->handler(std::move(req), std::make_shared<ProxyExchange>(s)); },
            Qt::QueuedConnection);
        return MHD_YES;
      }
    }
    if (s->phase == ExchangePhase::ready) {
      s->phase = ExchangePhase::queued;
      MHD_Response *r = std::exchange(s->response, nullptr);
      if (s->noAnswer || !r) {
        if (r)
          MHD_destroy_response(r);
        return MHD_NO;
      }
      const MHD_Result result = MHD_queue_response(c, s->status, r);
      MHD_destroy_response(r);
      if (result == MHD_YES && s->fileBody && s->fd >= 0) {
        std::lock_guard u(d->uncorkM);
        d->toUncork.push_back({s, std::chrono::steady_clock::now() + kUncorkWindow});
        d->uncorkWake.notify_one();
      }
      return result;
    }
    // Resumed without an answer (the server is stopping): the connection goes.
    return s->phase == ExchangePhase::dispatched ? MHD_NO : MHD_YES;
  }

  static void completed(void *cls, MHD_Connection *, void **conCls, MHD_RequestTerminationCode toe) {
    auto *d = static_cast<Impl *>(cls);
    std::shared_ptr<ProxyExchangeState> s;
    {
      std::lock_guard l(d->m);
      s = d->open.take(static_cast<ProxyExchangeState *>(*conCls));
    }
    if (!s)
      return;
    {
      std::lock_guard u(d->uncorkM);
      std::erase_if(d->toUncork, [&](const Uncork &u) { return u.s == s; });
    }
    {
      std::lock_guard l(s->m);
      s->finished = true;
      s->gone = toe != MHD_REQUEST_TERMINATED_COMPLETED_OK;
      if (s->response)
        MHD_destroy_response(std::exchange(s->response, nullptr));
      if (s->direct)
        return;
    }
    postChanged(s);
  }

  static ssize_t readStream(void *cls, uint64_t, char *buf, size_t max) {
    const auto &s = *static_cast<std::shared_ptr<ProxyExchangeState> *>(cls);
    std::lock_guard l(s->m);
    if (s->aborted)
      return MHD_CONTENT_READER_END_WITH_ERROR;
    const qsizetype avail = s->pending();
    if (avail > 0) {
      const qsizetype n = std::min<qsizetype>(avail, qsizetype(max));
      std::memcpy(buf, s->queue.constData() + s->queueOffset, size_t(n));
      s->queueOffset += n;
      if (s->queueOffset == s->queue.size()) {
        s->queue.clear();
        s->queueOffset = 0;
      } else if (s->queueOffset > 1024 * 1024) {
        s->queue.remove(0, s->queueOffset);
        s->queueOffset = 0;
      }
      if (s->wantDrain && s->pending() < ProxyExchange::kFlushBelow) {
        s->wantDrain = false;
        postChanged(s);
      }
      return ssize_t(n);
    }
    if (s->streamFinished)
      return MHD_CONTENT_READER_END_OF_STREAM;
    s->suspended = true;
    MHD_suspend_connection(s->conn);
    return 0;
  }

  static void freeStream(void *cls) { delete static_cast<std::shared_ptr<ProxyExchangeState> *>(cls); }

  // libmicrohttpd corks the socket (TCP_CORK) before the first sendfile() of a body and
  // keeps it corked until the body's last piece, which it then pushes itself; corked,
  // transfers run at about half the rate (strace: the same calls, each slower). The library
  // remembers the cork it set and does not set it again, so each such socket is uncorked
  // once, soon after its first piece; the bytes and their order stay the same. A file
  // answer's socket is looked at every millisecond until then, for at most 50 ms (a body of
  // one piece, or a later answer on a connection already uncorked, is never corked);
  // nothing runs otherwise.
  static constexpr auto kUncorkLook = std::chrono::milliseconds(1);
  static constexpr auto kUncorkWindow = std::chrono::milliseconds(50);
  void uncorkLoop() {
    std::unique_lock u(uncorkM);
    for (;;) {
      uncorkWake.wait(u, [this] { return uncorkQuit || !toUncork.empty(); });
      if (uncorkQuit)
        return;
      // Entries leave in completed() under this lock, before their sockets are closed.
      const auto now = std::chrono::steady_clock::now();
      std::erase_if(toUncork, [now](const Uncork &u) {
        int corked = 0;
        socklen_t n = sizeof corked;
        if (::getsockopt(u.s->fd, IPPROTO_TCP, TCP_CORK, &corked, &n) != 0)
          return true;
        if (!corked)
          return now > u.until; // else its first piece has not gone yet
        const int off = 0;
        ::setsockopt(u.s->fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
        return true;
      });
      if (!toUncork.empty())
        uncorkWake.wait_for(u, kUncorkLook, [this] { return uncorkQuit; });
    }
  }

  // Tasks for the UI thread from direct answers (their log lines): run at the next look
  // below rather than posted one by one, since waking the UI thread for each cost about
  // 0.1 ms before the answer's first byte. Bounded: past the cap, new ones are dropped.
  static constexpr size_t kLaterCap = 4096;
  std::mutex laterM;
  std::vector<std::function<void()>> later;
  void addLater(std::function<void()> task) {
    std::lock_guard l(laterM);
    if (later.size() < kLaterCap)
      later.push_back(std::move(task));
  }
  void runLater() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard l(laterM);
      tasks.swap(later);
    }
    for (auto &t : tasks)
      t();
  }

  // A suspended connection is out of the library's poll, so a TV that hangs up while its
  // answer waits on the origin would go unnoticed: its socket is peeked here instead, and
  // a closed one is resumed as aborted, which ends the request as gone.
  void watchHangUps() {
    QList<std::shared_ptr<ProxyExchangeState>> states;
    {
      std::lock_guard l(m);
      states = open.values();
    }
    for (const auto &s : states) {
      std::lock_guard l(s->m);
      if (s->finished || !s->suspended || s->fd < 0 || s->aborted)
        continue;
      char c = 0;
      const ssize_t r = ::recv(s->fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        s->aborted = true;
        s->resumeLocked();
      }
    }
  }
  QTimer hangUpWatch;
  static constexpr int kHangUpWatchMs = 200;
};

bool ProxyExchange::headersSent() const { return s_->headersSent; }

bool ProxyExchange::isGone() const {
  std::lock_guard l(s_->m);
  return s_->gone;
}

void ProxyExchange::onGone(std::function<void()> callback) {
  if (isGone()) {
    callback();
    return;
  }
  s_->goneCallbacks.push_back(std::move(callback));
}

namespace {

void hand(const std::shared_ptr<ProxyExchangeState> &s, MHD_Response *r, unsigned status, const StringMap &headers,
          bool http10, bool noAnswer) {
  if (r) {
    for (const auto &[name, value] : headers.entries())
      MHD_add_response_header(r, name.toUtf8().constData(), value.toUtf8().constData());
    if (http10)
      MHD_set_response_options(r, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
  }
  s->headersSent = true;
  std::lock_guard l(s->m);
  if (s->finished || s->phase != ExchangePhase::dispatched) {
    if (r)
      MHD_destroy_response(r);
    return;
  }
  s->response = r;
  s->status = status;
  s->noAnswer = noAnswer || !r;
  s->phase = ExchangePhase::ready;
  s->resumeLocked();
}

} // namespace

void ProxyExchange::send(const QByteArray &body) {
  if (s_->headersSent)
    return;
  MHD_Response *r =
      MHD_create_response_from_buffer(size_t(body.size()), const_cast<char *>(body.constData()), MHD_RESPMEM_MUST_COPY);
  hand(s_, r, unsigned(status_), headers_, http10_, false);
}

void ProxyExchange::sendFile(int fd, qint64 offset, qint64 length) {
  if (s_->headersSent) {
    ::close(fd);
    return;
  }
  MHD_Response *r = MHD_create_response_from_fd_at_offset64(uint64_t(length), fd, uint64_t(offset));
  if (!r)
    ::close(fd);
  {
    std::lock_guard l(s_->m);
    s_->fileBody = r != nullptr;
  }
  hand(s_, r, unsigned(status_), headers_, http10_, false);
}

namespace {

// A prefix (or none) and then a stretch of an open file, the file part read from a window
// of the file mapped (below): the library hands the buffers to sendmsg on its thread and the
// kernel copies from the page cache, as much as the socket takes per call (sendfile would go
// in the library's 128 KiB pieces, under its cork). Neither our code nor the library reads
// the mapped bytes (on a plain socket the library sends an array of buffers by
// sendmsg/writev, the head by a call of its own), so a file that shrinks under the map
// fails that call (EFAULT) and the library cuts the connection; a read of ours there would
// be a SIGBUS.
struct MappedFile {
  QByteArray prefix;
  std::shared_ptr<const FileWindows::Window> window;
};

void freeMappedFile(void *cls) { delete static_cast<MappedFile *>(cls); }

// The send buffer of a socket a mapped segment goes to (the kernel doubles it: about
// 1 MiB). Sized by the kernel, the socket takes a whole ~3 MiB segment in one sendmsg
// and the reader copies bytes that left the cache while the rest was being queued;
// capped, the segment goes in ~1 MiB calls, one turn of the event loop each, and is read
// while still warm. Loopback, old and new taken in turns within one process: medians
// 6-19% faster in quiet spells and 26-35% under load, with and without a prefix, and
// less CPU on the server's thread. 1 MiB still keeps 100 MB/s going at a 10 ms round trip.
constexpr int kSegmentSendBuffer = 512 * 1024;

MHD_Response *mappedFile(FileWindows &windows, const QByteArray &prefix, int fd, qint64 offset, qint64 length) {
  // Two buffers that are not empty (the prefix and the range, or the range in two halves):
  // with one the library would take it as a plain body.
  if (length < (prefix.isEmpty() ? 2 : 1))
    return nullptr;
  auto f = std::make_unique<MappedFile>();
  f->prefix = prefix;
  f->window = windows.get(fd, offset, length);
  if (!f->window)
    return nullptr;
  const char *body = f->window->at(offset);
  MHD_IoVec iov[2];
  if (prefix.isEmpty()) {
    const size_t half = size_t(length / 2);
    iov[0] = {body, half};
    iov[1] = {body + half, size_t(length) - half};
  } else {
    iov[0] = {f->prefix.constData(), size_t(f->prefix.size())};
    iov[1] = {body, size_t(length)};
  }
  MHD_Response *r = MHD_create_response_from_iovec(iov, 2, &freeMappedFile, f.get());
  if (r)
    (void)f.release();
  return r;
}

// The same read in 64 KiB blocks on the server's thread, where the file cannot be mapped.
struct PrefixedFile {
  QByteArray prefix;
  int fd = -1;
  qint64 offset = 0;
  qint64 length = 0;
  ~PrefixedFile() {
    if (fd >= 0)
      ::close(fd);
  }
};

ssize_t readPrefixedFile(void *cls, uint64_t pos, char *buf, size_t max) {
  const auto &f = *static_cast<PrefixedFile *>(cls);
  const qint64 at = qint64(pos);
  if (at < f.prefix.size()) {
    const size_t n = std::min<size_t>(max, size_t(f.prefix.size() - at));
    std::memcpy(buf, f.prefix.constData() + at, n);
    return ssize_t(n);
  }
  const qint64 inFile = at - f.prefix.size();
  if (inFile >= f.length)
    return MHD_CONTENT_READER_END_OF_STREAM;
  const size_t want = size_t(std::min<qint64>(qint64(max), f.length - inFile));
  ssize_t n;
  do {
    n = ::pread(f.fd, buf, want, off_t(f.offset + inFile));
  } while (n < 0 && errno == EINTR);
  // A file that shrank or cannot be read cuts the body.
  return n > 0 ? n : MHD_CONTENT_READER_END_WITH_ERROR;
}

void freePrefixedFile(void *cls) { delete static_cast<PrefixedFile *>(cls); }

} // namespace

void ProxyExchange::sendSegment(const QByteArray &prefix, int fd, qint64 offset, qint64 length) {
  if (s_->headersSent) {
    ::close(fd);
    return;
  }
  MHD_Response *r = s_->impl ? mappedFile(s_->impl->windows, prefix, fd, offset, length) : nullptr;
  if (r) {
    ::close(fd); // the map keeps the file's pages
    if (s_->fd >= 0)
      ::setsockopt(s_->fd, SOL_SOCKET, SO_SNDBUF, &kSegmentSendBuffer, sizeof kSegmentSendBuffer);
  } else if (prefix.isEmpty()) {
    sendFile(fd, offset, length);
    return;
  } else {
    auto *f = new PrefixedFile{prefix, fd, offset, length};
    r = MHD_create_response_from_callback(uint64_t(prefix.size() + length), kStreamBlock, &readPrefixedFile, f,
                                          &freePrefixedFile);
    if (!r)
      delete f;
  }
  hand(s_, r, unsigned(status_), headers_, http10_, false);
}

void ProxyExchange::closeWithoutAnswer() {
  if (s_->headersSent)
    return;
  hand(s_, nullptr, 0, {}, false, true);
}

void ProxyExchange::onUiThread(std::function<void()> task) const {
  if (s_->impl)
    s_->impl->addLater(std::move(task));
}

void ProxyExchange::startStream(std::optional<qint64> length) {
  if (s_->headersSent)
    return;
  auto *cls = new std::shared_ptr<ProxyExchangeState>(s_);
  MHD_Response *r =
      MHD_create_response_from_callback(length ? uint64_t(*length) : MHD_SIZE_UNKNOWN, kStreamBlock,
                                        &ProxyHttpServer::Impl::readStream, cls, &ProxyHttpServer::Impl::freeStream);
  if (!r)
    delete cls;
  hand(s_, r, unsigned(status_), headers_, http10_, false);
}

void ProxyExchange::write(const QByteArray &bytes) {
  if (bytes.isEmpty())
    return;
  std::lock_guard l(s_->m);
  if (s_->finished || s_->streamFinished || s_->aborted)
    return;
  s_->queue.append(bytes);
  s_->resumeLocked();
}

QCoro::Task<bool> ProxyExchange::flush() {
  const auto keep = s_;
  for (;;) {
    {
      std::lock_guard l(keep->m);
      if (keep->gone || keep->aborted)
        co_return false;
      if (keep->pending() < kFlushBelow || keep->finished)
        co_return !keep->gone;
      keep->wantDrain = true;
    }
    keep->drainWaiter.emplace();
    const OneShot<bool> waiter = *keep->drainWaiter;
    if (!co_await waiter)
      co_return false;
  }
}

void ProxyExchange::finish() {
  std::lock_guard l(s_->m);
  s_->streamFinished = true;
  s_->resumeLocked();
}

void ProxyExchange::abort() {
  std::lock_guard l(s_->m);
  s_->aborted = true;
  s_->resumeLocked();
}

ProxyHttpServer::ProxyHttpServer(Handler handler, DirectHandler direct, QObject *parent)
    : QObject(parent), d_(std::make_shared<Impl>()) {
  d_->owner = this;
  d_->handler = std::move(handler);
  d_->direct = std::move(direct);
  d_->hangUpWatch.setInterval(Impl::kHangUpWatchMs);
  connect(&d_->hangUpWatch, &QTimer::timeout, this, [d = d_.get()] {
    d->watchHangUps();
    d->runLater();
  });
}

ProxyHttpServer::~ProxyHttpServer() { stop(); }

bool ProxyHttpServer::isRunning() const {
  std::lock_guard l(d_->m);
  return d_->daemon != nullptr;
}

void ProxyHttpServer::start(const QString &address) {
  if (isRunning())
    return;
  sockaddr_in a4{};
  a4.sin_family = AF_INET;
  a4.sin_port = 0;
  if (::inet_pton(AF_INET, address.toLatin1().constData(), &a4.sin_addr) != 1)
    throw std::runtime_error(("not an IPv4 address: " + address).toStdString());
  const unsigned flags =
      MHD_USE_AUTO | MHD_USE_INTERNAL_POLLING_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_SUPPRESS_DATE_NO_CLOCK;
  MHD_Daemon *daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::access, d_.get(), MHD_OPTION_SOCK_ADDR,
                                        reinterpret_cast<sockaddr *>(&a4), MHD_OPTION_CONNECTION_LIMIT, 64u,
                                        MHD_OPTION_PER_IP_CONNECTION_LIMIT, 16u, MHD_OPTION_CONNECTION_TIMEOUT, 30u,
                                        MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(32 * 1024),
                                        MHD_OPTION_NOTIFY_COMPLETED, &Impl::completed, d_.get(), MHD_OPTION_END);
  if (!daemon)
    throw std::runtime_error(
        ("cannot listen on " + address + ": " + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
  const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? info->port : 0;
  d_->uncorkQuit = false;
  d_->uncorker = std::thread([d = d_.get()] { d->uncorkLoop(); });
  std::lock_guard l(d_->m);
  d_->daemon = daemon;
  d_->hangUpWatch.start();
}

void ProxyHttpServer::stop() {
  MHD_Daemon *daemon = nullptr;
  QList<std::shared_ptr<ProxyExchangeState>> open;
  {
    std::lock_guard l(d_->m);
    daemon = std::exchange(d_->daemon, nullptr);
    open = d_->open.values();
  }
  if (!daemon)
    return;
  d_->hangUpWatch.stop();
  for (const auto &s : open) {
    std::lock_guard l(s->m);
    s->aborted = true;
    s->resumeLocked();
  }
  MHD_stop_daemon(daemon);
  d_->windows.clear();
  d_->runLater();
  {
    std::lock_guard u(d_->uncorkM);
    d_->uncorkQuit = true;
    d_->toUncork.clear();
  }
  d_->uncorkWake.notify_one();
  if (d_->uncorker.joinable())
    d_->uncorker.join();
  port_ = 0;
}

} // namespace telvora
