#include "cekirdek/saat.h"

#include <QElapsedTimer>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <coroutine>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kavilo {

namespace {

class GercekZamanlayici final : public Zamanlayici {
public:
  // While the timer emits, the callback may destroy this object (a coroutine resumed
  // from it often does): the QTimer is then freed later. Otherwise it goes at once, as
  // a later deletion never comes once the event loop has ended (at exit).
  GercekZamanlayici() : t_(new QTimer) {
    QObject::connect(t_, &QTimer::timeout, [f = f_, yayinda = yayinda_]() {
      if (*f) {
        auto kopya = *f; // the callback may stop, restart or destroy this timer
        ++*yayinda;
        kopya();
        --*yayinda;
      }
    });
  }
  ~GercekZamanlayici() override {
    t_->stop();
    t_->disconnect();
    if (*yayinda_ > 0)
      t_->deleteLater();
    else
      delete t_;
  }
  void baslat(qint64 araMs, bool tekrarli, std::function<void()> geriCagri) override {
    *f_ = std::move(geriCagri);
    t_->setSingleShot(!tekrarli);
    t_->setTimerType(Qt::PreciseTimer);
    t_->start(static_cast<int>(std::clamp<qint64>(araMs, 0, std::numeric_limits<int>::max())));
  }
  void durdur() override { t_->stop(); }
  bool aktifMi() const override { return t_->isActive(); }

private:
  std::shared_ptr<std::function<void()>> f_ = std::make_shared<std::function<void()>>();
  std::shared_ptr<int> yayinda_ = std::make_shared<int>(0); // callbacks running now
  QTimer *t_;
};

class SistemSaati final : public Saat {
public:
  qint64 simdiMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  qint64 monotonMs() const override {
#ifdef CLOCK_BOOTTIME
    timespec t{};
    if (clock_gettime(CLOCK_BOOTTIME, &t) == 0)
      return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
#endif
    static QElapsedTimer e = [] {
      QElapsedTimer x;
      x.start();
      return x;
    }();
    return e.elapsed();
  }
  std::unique_ptr<Zamanlayici> zamanlayiciYap() override { return std::make_unique<GercekZamanlayici>(); }
};

Saat *gecerliSaat() {
  static SistemSaati sistem;
  return &sistem;
}

Saat *&secili() {
  static Saat *s = gecerliSaat();
  return s;
}

// Awaitable delay on a clock's timer. The timer lives in the coroutine frame.
struct Gecikme {
  qint64 ms;
  std::unique_ptr<Zamanlayici> z;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    z = saat().zamanlayiciYap();
    z->baslat(ms, false, [h] { h.resume(); });
  }
  void await_resume() noexcept {}
};

} // namespace

Saat &saat() { return *secili(); }

QCoro::Task<void> bekle(qint64 ms) {
  Gecikme g{ms, nullptr};
  co_await std::move(g);
}

SaatKapsami::SaatKapsami(Saat &s) : onceki_(secili()) { secili() = &s; }
SaatKapsami::~SaatKapsami() { secili() = onceki_; }

class SahteSaat::SahteZamanlayici final : public Zamanlayici {
public:
  explicit SahteZamanlayici(SahteSaat *s) : s_(s) { s_->hepsi_.insert(this); }
  ~SahteZamanlayici() override {
    durdur();
    if (s_)
      s_->hepsi_.erase(this);
  }
  void baslat(qint64 araMs, bool tekrarli, std::function<void()> geriCagri) override {
    durdur();
    ara_ = std::max<qint64>(araMs, 0);
    tekrarli_ = tekrarli;
    f_ = std::move(geriCagri);
    if (s_) {
      s_->kaydet(this, s_->monoton_ + ara_);
      aktif_ = true;
    }
  }
  void durdur() override {
    if (aktif_ && s_)
      s_->sil(this);
    aktif_ = false;
  }
  bool aktifMi() const override { return aktif_; }

  void ates() {
    aktif_ = false;
    if (tekrarli_ && s_) {
      s_->kaydet(this, s_->monoton_ + std::max<qint64>(ara_, 1));
      aktif_ = true;
    }
    auto f = f_;
    if (f)
      f();
  }

  SahteSaat *s_;
  qint64 ara_ = 0;
  bool tekrarli_ = false;
  bool aktif_ = false;
  std::function<void()> f_;
};

SahteSaat::SahteSaat(qint64 baslangicMs) : simdi_(baslangicMs) {}

SahteSaat::~SahteSaat() {
  // Timers still pending never fire now. They stay referenced, with what waits on them, as
  // the event loop keeps a real clock's pending timers until the process ends: a test that
  // ends while a task waits on this clock has not lost the task.
  static std::vector<SahteZamanlayici *> *const durmus = new std::vector<SahteZamanlayici *>;
  for (auto &[_, z] : bekleyenler_)
    durmus->push_back(z);
  // Every timer of this clock, waiting or not, outlives it without it: one started later
  // (a process-wide service's, made under an earlier test's clock) never fires.
  for (SahteZamanlayici *z : hepsi_) {
    z->aktif_ = false;
    z->s_ = nullptr;
  }
}

std::unique_ptr<Zamanlayici> SahteSaat::zamanlayiciYap() { return std::make_unique<SahteZamanlayici>(this); }

void SahteSaat::kaydet(SahteZamanlayici *z, qint64 zaman) { bekleyenler_.emplace(std::pair{zaman, ++sira_}, z); }

void SahteSaat::sil(SahteZamanlayici *z) {
  std::erase_if(bekleyenler_, [z](const auto &p) { return p.second == z; });
}

void SahteSaat::ilerlet(qint64 ms) {
  // Timers run on the monotonic time line; the wall clock moves by the same amounts.
  const qint64 hedef = monoton_ + std::max<qint64>(ms, 0);
  while (!bekleyenler_.empty() && bekleyenler_.begin()->first.first <= hedef) {
    auto it = bekleyenler_.begin();
    SahteZamanlayici *z = it->second;
    const qint64 an = std::max(monoton_, it->first.first);
    simdi_ += an - monoton_;
    monoton_ = an;
    bekleyenler_.erase(it);
    z->ates();
  }
  simdi_ += hedef - monoton_;
  monoton_ = hedef;
}

qint64 tarihMs(const QDateTime &t) {
  if (!t.isValid() || t.timeSpec() != Qt::LocalTime)
    return t.toMSecsSinceEpoch();
  constexpr qint64 kSaatMs = 3'600'000;
  const qint64 duvar = QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch();
  const qint64 saat = duvar >= 0 ? duvar / kSaatMs : (duvar - kSaatMs + 1) / kSaatMs;
  thread_local std::unordered_map<qint64, std::optional<qint64>> farklar; // hour → epoch − wall
  // A new TZ (tests set it) is another zone: the offsets known go.
  thread_local std::string bolge = "\x01";
  const char *tz = std::getenv("TZ");
  if (bolge != (tz ? tz : "") || farklar.size() > 100'000) {
    bolge = tz ? tz : "";
    farklar.clear();
  }
  auto it = farklar.find(saat);
  if (it == farklar.end()) {
    std::optional<qint64> fark;
    for (qint64 h = saat - 1; h <= saat + 2; ++h) {
      const QDateTime u = QDateTime::fromMSecsSinceEpoch(h * kSaatMs, Qt::UTC);
      const QDateTime yerel(u.date(), u.time(), Qt::LocalTime);
      const qint64 f = yerel.isValid() ? yerel.toMSecsSinceEpoch() - h * kSaatMs : 0;
      if (!yerel.isValid() || (h > saat - 1 && fark != f)) {
        fark.reset();
        break;
      }
      fark = f;
    }
    it = farklar.emplace(saat, fark).first;
  }
  return it->second ? duvar + *it->second : t.toMSecsSinceEpoch();
}

} // namespace kavilo
