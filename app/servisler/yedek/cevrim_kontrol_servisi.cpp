/*
 * Answers whether a device can be reached, sharing one check among all callers who ask at the same
 * time. A question joins the query in flight for that device or starts one, which uses a fresh
 * cached answer or else reads the device's row, tries a TCP connection to its stored address and
 * then the internet. The result is cached, the in-flight record is dropped and the waiting
 * coroutines are resumed, in that order. Cache, in-flight records and port live in one
 * process-wide state object without locking, so everything must run on one thread.
 */
#include "servisler/yedek/cevrim_kontrol_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "servisler/internet_erisim.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kavilo {

namespace {

// The answer of one query in flight, shared by every caller that asked meanwhile.
struct OrtakCevap {
  std::optional<bool> deger;
  std::exception_ptr hata;
  std::vector<std::coroutine_handle<>> bekleyenler;

  // An exception counts as an answer too, so callers do not wait forever on a failed query.
  bool hazir() const { return deger.has_value() || hata != nullptr; }
  // The value or the exception must be set first. The list is moved out before resuming, because a
  // resumed caller can run arbitrary code and must not alter the list being walked.
  void tamamla() {
    const auto l = std::exchange(bekleyenler, {});
    for (auto h : l)
      h.resume();
  }
};

struct OrtakCevapBekleyici {
  std::shared_ptr<OrtakCevap> c;
  // A query that has already finished is answered without suspending; otherwise the handle would
  // be added after the wake-up and never resumed.
  bool await_ready() const noexcept { return c->hazir(); }
  void await_suspend(std::coroutine_handle<> h) { c->bekleyenler.push_back(h); }
  bool await_resume() const {
    // Every waiter gets the same exception.
    if (c->hata)
      std::rethrow_exception(c->hata);
    return *c->deger;
  }
};

struct OnbellekKaydi {
  bool cevrimici = false;
  qint64 zaman = 0; // ms since the epoch, when the answer was made
};

struct CevrimDurumu {
  QHash<QString, OnbellekKaydi> _sonucOnbellek;
  QHash<QString, std::shared_ptr<OrtakCevap>> _devamEdenSorgular;
  quint16 port = CevrimKontrolServisi::kLanSenkronPortu;
  bool internetYokYazildi = false;
};

CevrimDurumu &durum() {
  static CevrimDurumu d;
  return d;
}

// Waits for a connecting socket to connect, fail, or run out of time (clock in force).
// Resumes once; the socket must outlive the wait and is not deleted from its signals.
struct BaglantiBekleyici {
  QTcpSocket *soket;
  qint64 sureMs;
  std::unique_ptr<Zamanlayici> z;
  QMetaObject::Connection baglandi, hata;
  std::coroutine_handle<> h;
  bool sonuc = false;
  bool bitti = false;

  // The attempt may be settled before the wait begins. Its signal would then already be past, so
  // the socket's state is read instead; an unconnected socket counts as a failure.
  bool await_ready() {
    const auto d = soket->state();
    if (d == QAbstractSocket::ConnectedState || d == QAbstractSocket::UnconnectedState) {
      sonuc = d == QAbstractSocket::ConnectedState;
      return true;
    }
    return false;
  }
  void await_suspend(std::coroutine_handle<> hh) {
    h = hh;
    baglandi = QObject::connect(soket, &QTcpSocket::connected, [this] { bitir(true); });
    hata = QObject::connect(soket, &QAbstractSocket::errorOccurred,
                            [this](QAbstractSocket::SocketError) { bitir(false); });
    z = saat().zamanlayiciYap();
    z->baslat(sureMs, false, [this] { bitir(false); });
  }
  bool await_resume() const { return sonuc; }

  // Connection, error and time-out compete, and the first one decides. The others are cut off
  // before resuming, because a second resume of the same coroutine would be undefined behaviour.
  void bitir(bool v) {
    if (bitti)
      return;
    bitti = true;
    QObject::disconnect(baglandi);
    QObject::disconnect(hata);
    z->durdur();
    sonuc = v;
    h.resume(); // may end the coroutine and free this object: touch nothing after it
  }
};

// The coroutine can resume from inside one of the socket's own signals, where deleting it directly
// would destroy the sender during its emission. Deletion therefore waits for the event loop.
struct SonraSil {
  void operator()(QObject *o) const { o->deleteLater(); }
};

// One TCP attempt at ip:port within the time-out; the connection is closed at once.
// Only literal addresses are tried: a text that is not one is never looked up.
QCoro::Task<bool> lanDene(QString ip, quint16 port) {
  QHostAddress adres;
  // Host names and empty text fail here and give false without any network traffic.
  if (!adres.setAddress(ip))
    co_return false;
  std::unique_ptr<QTcpSocket, SonraSil> s(new QTcpSocket);
  s->connectToHost(adres, port);
  BaglantiBekleyici b{s.get(), CevrimKontrolServisi::kTcpZamanAsimiMs};
  const bool baglandi = co_await std::move(b);
  // Also stops an attempt that is still connecting after the time-out.
  s->abort();
  co_return baglandi;
}

// Failures of the internet source are logged and become false, so the caller caches them like an
// ordinary negative answer.
QCoro::Task<bool> internetDene(QString cihazId) {
  InternetErisimKaynagi *k = internetErisimKaynagi();
  if (!k) {
    auto &d = durum();
    if (!d.internetYokYazildi) {
      d.internetYokYazildi = true;
      qInfo().noquote() << QStringLiteral(
          "CevrimKontrolServisi: internet senkron servisi yok, internet denemesi atlanıyor");
    }
    co_return false;
  }
  try {
    auto g = k->erisilebilirMi(cihazId);
    const bool r = co_await g;
    co_return r;
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("CevrimKontrolServisi: internet erişim denemesi başarısız (%1): %2")
                                .arg(cihazId, QString::fromUtf8(e.what()));
  } catch (...) {
    qWarning().noquote()
        << QStringLiteral("CevrimKontrolServisi: internet erişim denemesi başarısız (%1)").arg(cihazId);
  }
  co_return false;
}

// The guarded pointer covers a database deleted before the check starts. That case throws instead
// of returning false, so it reaches the callers but is not cached.
QCoro::Task<bool> kontrolEt(QPointer<Veritabani> vt, QString cihazId) {
  if (!vt)
    throw std::runtime_error("CevrimKontrolServisi: veritabanı yok");
  auto okuma = vt->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> satir = co_await okuma;
  if (!satir)
    co_return false;
  // A successful connection settles the answer without asking the internet source. It shows only
  // that something accepts connections at that address and port; no token is exchanged.
  if (!satir->sonIp.isEmpty()) {
    auto lan = lanDene(satir->sonIp, durum().port);
    const bool landa = co_await lan;
    if (landa)
      co_return true;
  }
  // A device without a token is not tried over the internet, so after a failed LAN attempt its
  // answer is false.
  if (!satir->guvenToken.isEmpty()) {
    auto net = internetDene(cihazId);
    const bool internette = co_await net;
    co_return internette;
  }
  co_return false;
}

std::optional<bool> onbellektenOku(const QString &cihazId) {
  const auto &o = durum()._sonucOnbellek;
  const auto it = o.constFind(cihazId);
  if (it == o.cend())
    return std::nullopt;
  // Positive and negative answers have separate lifetimes. An entry is stale as soon as its age
  // equals the lifetime, and a negative age, after the clock was set back, also forces a new
  // check.
  const qint64 yas = saat().simdiMs() - it->zaman;
  const qint64 omur = it->cevrimici ? CevrimKontrolServisi::kOlumluOmurMs : CevrimKontrolServisi::kOlumsuzOmurMs;
  if (yas < 0 || yas >= omur)
    return std::nullopt;
  return it->cevrimici;
}

// Runs the query recorded in flight as `c`: the cached answer or a fresh check, then
// drops the record and wakes every caller.
QCoro::Task<void> sorguyuYurut(QPointer<Veritabani> vt, QString cihazId, std::shared_ptr<OrtakCevap> c) {
  try {
    std::optional<bool> r = onbellektenOku(cihazId);
    if (!r) {
      auto g = kontrolEt(vt, cihazId);
      const bool yeni = co_await g;
      // Stamped after the check, so the time the check took does not shorten the entry's life.
      durum()._sonucOnbellek.insert(cihazId, OnbellekKaydi{yeni, saat().simdiMs()});
      r = yeni;
    }
    c->deger = *r;
  } catch (...) {
    // Nothing is cached on this path; once the record is gone, the next question starts a new
    // check.
    c->hata = std::current_exception();
  }
  auto &suren = durum()._devamEdenSorgular;
  const auto it = suren.find(cihazId);
  // Removes the record only if it is still this query's own.
  if (it != suren.end() && it.value() == c)
    suren.erase(it);
  // Comes last so that a resumed caller who asks again meets the cached answer rather than the
  // finished record.
  c->tamamla();
}

QCoro::Task<bool> cevapBekle(std::shared_ptr<OrtakCevap> c) {
  OrtakCevapBekleyici b{std::move(c)};
  const bool r = co_await std::move(b);
  co_return r;
}

} // namespace

// Not a coroutine itself: the lookup and the registration happen during the call. The record is
// inserted before the query starts, so a second question for the same device joins it instead of
// opening another connection.
QCoro::Task<bool> CevrimKontrolServisi::sor(Veritabani &vt, QString cihazId) {
  auto &suren = durum()._devamEdenSorgular;
  std::shared_ptr<OrtakCevap> c = suren.value(cihazId);
  if (!c) {
    c = std::make_shared<OrtakCevap>();
    suren.insert(cihazId, c);
    arkaPlandaBaslat(sorguyuYurut(QPointer<Veritabani>(&vt), cihazId, c), QStringLiteral("CevrimKontrolServisi"));
  }
  return cevapBekle(std::move(c));
}

// Drops only the stored answer; a query already in flight continues and stores its result when it
// ends.
void CevrimKontrolServisi::unut(const QString &cihazId) { durum()._sonucOnbellek.remove(cihazId); }

void CevrimKontrolServisi::lanPortuAyarla(quint16 port) { durum().port = port; }

// In-flight records are left in place, so callers already waiting are still resumed.
void CevrimKontrolServisi::testIcinSifirla() {
  auto &d = durum();
  d._sonucOnbellek.clear();
  d.port = kLanSenkronPortu;
  d.internetYokYazildi = false;
}

// If asking the channel throws, its last reported amount is used instead; without a channel the
// amount is 0.
QCoro::Task<qint64> kanalTamponu(VeriKanali *kanal) {
  if (!kanal)
    co_return 0;
  try {
    auto g = kanal->tamponMiktari();
    const qint64 n = co_await g;
    co_return n;
  } catch (...) {
  }
  co_return kanal->sonBildirilenTampon();
}

// A bare attempt that neither reads nor fills the cache.
QCoro::Task<bool> CevrimKontrolServisi::tcpDene(QString ip, quint16 port) {
  QCoro::Task<bool> deneme = lanDene(std::move(ip), port);
  co_return co_await std::move(deneme);
}

} // namespace kavilo
