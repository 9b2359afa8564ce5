#pragma once

// Streams, replay-last streams and observable values of the UI thread.
//
// Every listener is tied to a context QObject and to an Abonelik (subscription) handle:
// it is called only while both are alive, so a screen that closes or a service that is
// destroyed is never called back. Listeners run on the UI thread, in the order they
// subscribed. Nothing here is thread-safe: emit and subscribe from the UI thread only.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

namespace detail {

// Type-erased removal of one listener; shared by every kind of stream.
class DinleyiciKaydi {
public:
  virtual ~DinleyiciKaydi() = default;
  virtual void cikar(quint64 id) = 0;
};

} // namespace detail

// RAII handle of one listener. Destroying or resetting it removes the listener. It keeps
// the stream's listener list alive, so a stream returned by a call (a database watch)
// runs for as long as someone listens, even when nobody keeps the stream object.
// Move-only.
class Abonelik {
public:
  Abonelik() = default;
  Abonelik(std::shared_ptr<detail::DinleyiciKaydi> kayit, quint64 id) : kayit_(std::move(kayit)), id_(id) {}
  Abonelik(const Abonelik &) = delete;
  Abonelik &operator=(const Abonelik &) = delete;
  Abonelik(Abonelik &&o) noexcept : kayit_(std::move(o.kayit_)), id_(std::exchange(o.id_, 0)) {}
  Abonelik &operator=(Abonelik &&o) noexcept {
    if (this != &o) {
      birak();
      kayit_ = std::move(o.kayit_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  ~Abonelik() { birak(); }

  void birak() {
    auto k = std::move(kayit_);
    if (id_ != 0 && k)
      k->cikar(id_);
    id_ = 0;
  }
  bool aktifMi() const { return id_ != 0 && kayit_ != nullptr; }

private:
  std::shared_ptr<detail::DinleyiciKaydi> kayit_;
  quint64 id_ = 0;
};

namespace detail {

// Listener list of one stream. Emission works on a snapshot, so listeners may subscribe
// or unsubscribe (themselves included) while being called.
template <typename T>
class AkisCekirdegi : public DinleyiciKaydi, public std::enable_shared_from_this<AkisCekirdegi<T>> {
public:
  using Veri = std::function<void(const T &)>;
  using Hata = std::function<void(std::exception_ptr)>;

  struct Dinleyici {
    quint64 id;
    QPointer<QObject> baglam;
    bool baglamli;
    std::shared_ptr<Veri> veri;
    std::shared_ptr<Hata> hata;
  };

  // Called when the first listener arrives and after the last one left (lazy sources).
  std::function<void()> ilkDinleyiciGeldi;
  std::function<void()> sonDinleyiciGitti;

  // Replay-last: a new listener receives the last value (queued, never from inside dinle).
  // Held shared, so that a large value is never copied to be remembered or replayed.
  bool sonuTekrarla = false;
  std::shared_ptr<const T> son;

  Abonelik ekle(QObject *baglam, Veri veri, Hata hata) {
    const quint64 id = ++sonId_;
    dinleyiciler_.push_back(Dinleyici{id, baglam, baglam != nullptr, std::make_shared<Veri>(std::move(veri)),
                                      hata ? std::make_shared<Hata>(std::move(hata)) : nullptr});
    Abonelik a(this->shared_from_this(), id);
    if (dinleyiciler_.size() == 1 && ilkDinleyiciGeldi)
      ilkDinleyiciGeldi();
    if (sonuTekrarla && son)
      tekrarIlet(id);
    return a;
  }

  void cikar(quint64 id) override {
    const auto once = dinleyiciler_.size();
    std::erase_if(dinleyiciler_, [id](const Dinleyici &d) { return d.id == id; });
    if (once > 0 && dinleyiciler_.empty() && sonDinleyiciGitti)
      sonDinleyiciGitti();
  }

  void yayinla(const T &deger) {
    if (!sonuTekrarla)
      return ilet(deger);
    auto p = std::make_shared<const T>(deger);
    son = p;
    ilet(*p); // `p` keeps the value alive if a listener publishes the next one
  }

  void yayinla(T &&deger) {
    if (!sonuTekrarla)
      return ilet(deger);
    auto p = std::make_shared<const T>(std::move(deger));
    son = p;
    ilet(*p);
  }

  void ilet(const T &deger) {
    const auto anlik = dinleyiciler_;
    for (const auto &d : anlik) {
      if (!halaKayitli(d.id) || (d.baglamli && !d.baglam))
        continue;
      (*d.veri)(deger);
    }
  }

  void hataYayinla(std::exception_ptr e) {
    const auto anlik = dinleyiciler_;
    for (const auto &d : anlik) {
      if (!d.hata || !halaKayitli(d.id) || (d.baglamli && !d.baglam))
        continue;
      (*d.hata)(e);
    }
  }

  std::size_t dinleyiciSayisi() const { return dinleyiciler_.size(); }

private:
  bool halaKayitli(quint64 id) const {
    for (const auto &d : dinleyiciler_)
      if (d.id == id)
        return true;
    return false;
  }

  void tekrarIlet(quint64 id) {
    std::weak_ptr<AkisCekirdegi> zayif = this->weak_from_this();
    QObject *hedef = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        hedef,
        [zayif, id]() {
          auto c = zayif.lock();
          if (!c || !c->son)
            return;
          for (const auto &d : c->dinleyiciler_) {
            if (d.id != id)
              continue;
            if (d.baglamli && !d.baglam)
              return;
            auto veri = d.veri;
            const std::shared_ptr<const T> deger = c->son;
            (*veri)(*deger);
            return;
          }
        },
        Qt::QueuedConnection);
  }

  std::vector<Dinleyici> dinleyiciler_;
  quint64 sonId_ = 0;
};

} // namespace detail

// A broadcast stream of values of T (a Qt signal with a typed payload and an error
// channel). Copies share one stream. The owner emits with yayinla / hataYayinla.
template <typename T>
class Akis {
public:
  Akis() : c_(std::make_shared<detail::AkisCekirdegi<T>>()) {}

  // Subscribes `veri` (and optionally `hata`) for as long as `baglam` lives and the
  // returned handle is kept. Pass baglam == nullptr only when the handle alone rules
  // the lifetime.
  [[nodiscard]] Abonelik dinle(QObject *baglam, std::function<void(const T &)> veri,
                               std::function<void(std::exception_ptr)> hata = {}) const {
    return c_->ekle(baglam, std::move(veri), std::move(hata));
  }

  void yayinla(const T &deger) const { c_->yayinla(deger); }
  void yayinla(T &&deger) const { c_->yayinla(std::move(deger)); }
  void hataYayinla(std::exception_ptr e) const { c_->hataYayinla(std::move(e)); }
  std::size_t dinleyiciSayisi() const { return c_->dinleyiciSayisi(); }

  // A reference that does not keep the stream alive (for sources the stream owns).
  class Zayif {
  public:
    Zayif() = default;
    explicit Zayif(const Akis &a) : c_(a.c_) {}
    void yayinla(const T &deger) const {
      if (auto c = c_.lock())
        c->yayinla(deger);
    }
    void yayinla(T &&deger) const {
      if (auto c = c_.lock())
        c->yayinla(std::move(deger));
    }
    void hataYayinla(std::exception_ptr e) const {
      if (auto c = c_.lock())
        c->hataYayinla(std::move(e));
    }
    bool yasiyor() const { return !c_.expired(); }

  private:
    std::weak_ptr<detail::AkisCekirdegi<T>> c_;
  };

protected:
  std::shared_ptr<detail::AkisCekirdegi<T>> c_;
};

// A stream that remembers its last value and hands it to every new listener first
// (asynchronously, on the next event-loop turn).
template <typename T>
class SonDegerAkisi : public Akis<T> {
public:
  SonDegerAkisi() { this->c_->sonuTekrarla = true; }
  // The last value, shared (null before the first one). A listener that keeps the value
  // it was called with takes this instead of copying it.
  std::shared_ptr<const T> son() const { return this->c_->son; }

  // Hooks of a lazy source: started with the first listener, stopped after the last.
  void tembelKaynak(std::function<void()> basla, std::function<void()> dur) const {
    this->c_->ilkDinleyiciGeldi = std::move(basla);
    this->c_->sonDinleyiciGitti = std::move(dur);
  }
};

// An observable value: read synchronously, listeners called after each change.
template <typename T>
class Gozlenebilir {
public:
  explicit Gozlenebilir(T ilk = T{}) : deger_(std::move(ilk)) {}
  Gozlenebilir(const Gozlenebilir &) = delete;
  Gozlenebilir &operator=(const Gozlenebilir &) = delete;

  const T &deger() const { return deger_; }

  // Sets the value; listeners are called only when it differs from the old one.
  void ayarla(T yeni) {
    if (yeni == deger_)
      return;
    deger_ = std::move(yeni);
    akis_.yayinla(deger_);
  }

  // Changes the value where it is (`f` gets it and returns whether it changed anything);
  // listeners are called when it did. For a large value that `ayarla` would copy whole
  // and compare with the old one at every small change.
  template <typename F>
  void yerindeDegistir(F &&f) {
    if (std::forward<F>(f)(deger_))
      akis_.yayinla(deger_);
  }

  [[nodiscard]] Abonelik dinle(QObject *baglam, std::function<void(const T &)> f) const {
    return akis_.dinle(baglam, std::move(f));
  }

private:
  T deger_;
  Akis<T> akis_;
};

} // namespace kavilo
