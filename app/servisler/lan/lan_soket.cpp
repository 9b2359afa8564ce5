/*
 * Turns Qt socket signals into coroutine steps for connecting, draining output, presenting a token
 * and closing. Both waiting functions loop around one single-use awaiter, which wakes on the
 * wanted signal, on the socket's end or on a timer, and they judge the socket's state again after
 * a wake-up. Opening a port builds on the connection wait; the token step expects a socket that is
 * already connected. Time is taken from saat(), for deadlines and timers alike.
 */
#include "servisler/lan/lan_soket.h"

#include "cekirdek/saat.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"

#include <QPointer>
#include <QTcpSocket>

#include <coroutine>
#include <memory>

namespace kavilo {

namespace {

constexpr qint64 kKapanisSuresiMs = 30'000;

// One wait for a signal of the socket, its end, or the time. Resumes once.
struct SoketBekleyici {
  QAbstractSocket *soket;
  qint64 sureMs;
  bool baglanti; // wait for connected (else for bytesWritten)
  std::unique_ptr<Zamanlayici> z;
  QMetaObject::Connection c1, c2, c3;
  std::coroutine_handle<> h;
  enum Sonuc {
    olay,
    bitti,
    sure
  } sonuc = olay;
  // Set by the first wake-up; a second resume of the same coroutine handle would be undefined
  // behaviour.
  bool tamam = false;

  // Always suspends, so callers test the socket's state just before waiting: a signal emitted
  // earlier would not be seen.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> hh) {
    h = hh;
    if (baglanti)
      c1 = QObject::connect(soket, &QAbstractSocket::connected, [this] { uyan(olay); });
    else
      c1 = QObject::connect(soket, &QIODevice::bytesWritten, [this](qint64) { uyan(olay); });
    c2 =
        QObject::connect(soket, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError) { uyan(bitti); });
    c3 = QObject::connect(soket, &QAbstractSocket::disconnected, [this] { uyan(bitti); });
    z = saat().zamanlayiciYap();
    z->baslat(sureMs, false, [this] { uyan(sure); });
  }
  Sonuc await_resume() const noexcept { return sonuc; }

  void uyan(Sonuc s) {
    if (tamam)
      return;
    tamam = true;
    // The lambdas capture this object, so every source is cut off before the coroutine goes on and
    // may destroy it.
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);
    z->durdur();
    sonuc = s;
    h.resume(); // may free this object: touch nothing after it
  }
};

} // namespace

QString adresMetni(const QHostAddress &adres) {
  bool dort = false;
  const quint32 v4 = adres.toIPv4Address(&dort);
  return dort ? QHostAddress(v4).toString() : adres.toString();
}

std::optional<QHostAddress> lanAdresi() {
  const QByteArray ortam = qgetenv("KAVILO_LAN_ADRESI");
  if (ortam.isEmpty())
    return std::nullopt;
  QHostAddress a;
  if (!a.setAddress(QString::fromLatin1(ortam)))
    return std::nullopt;
  return a;
}

QCoro::Task<bool> baglantiyiBekle(QTcpSocket &soket, qint64 sureMs) {
  // One deadline for the whole wait: each round gets only what is left, so repeated wake-ups
  // cannot stretch it.
  const qint64 son = saat().simdiMs() + sureMs;
  for (;;) {
    if (soket.state() == QAbstractSocket::ConnectedState)
      co_return true;
    if (soket.state() == QAbstractSocket::UnconnectedState)
      co_return false;
    const qint64 kalan = son - saat().simdiMs();
    if (kalan <= 0)
      throw ZamanAsimiHatasi("Bağlantı zaman aşımı");
    SoketBekleyici b{&soket, kalan, true};
    const auto s = co_await std::move(b);
    // A timer wake-up is not handled here: the loop looks at the state once more, so a connection
    // made at the last moment still counts, and only then throws.
    if (s == SoketBekleyici::bitti)
      co_return soket.state() == QAbstractSocket::ConnectedState;
  }
}

QCoro::Task<bool> ciktiyiBekle(QAbstractSocket &soket, qint64 esik, qint64 sureMs) {
  while (soket.bytesToWrite() > esik) {
    if (soket.state() != QAbstractSocket::ConnectedState)
      co_return false;
    // The full time is granted again after every write. With 30 s, a peer that takes some bytes
    // every 20 s is never timed out, however long the whole output needs.
    SoketBekleyici b{&soket, sureMs, false};
    const auto s = co_await std::move(b);
    if (s == SoketBekleyici::bitti)
      co_return false;
    if (s == SoketBekleyici::sure)
      throw ZamanAsimiHatasi("Yazma zaman aşımı");
  }
  // Output already at or under the threshold skips the loop, so a socket that is no longer
  // connected must be caught here.
  co_return soket.state() == QAbstractSocket::ConnectedState;
}

void kapatVeSil(QAbstractSocket *soket) {
  if (!soket)
    return;
  if (soket->state() == QAbstractSocket::UnconnectedState) {
    soket->deleteLater();
    return;
  }
  // The timer lives as a child of the socket: deleting the socket stops it.
  struct Sahip : QObject {
    using QObject::QObject;
    std::unique_ptr<Zamanlayici> z;
  };
  QPointer<QAbstractSocket> p(soket);
  auto *sahip = new Sahip(soket);
  sahip->z = saat().zamanlayiciYap();
  // Deletion is deferred because this callback runs inside a timer that the socket owns through
  // its child; deleting at once would destroy the timer under its own callback.
  sahip->z->baslat(kKapanisSuresiMs, false, [p] {
    if (p) {
      p->abort();
      p->deleteLater();
    }
  });
  // Connected before the close starts, since a socket with nothing left to write can disconnect
  // during the call below.
  QObject::connect(soket, &QAbstractSocket::disconnected, soket, &QObject::deleteLater);
  soket->disconnectFromHost();
}

// Not a coroutine itself: `ip` is copied into the inner task, so the caller's string need not
// outlive this call.
QCoro::Task<void> senkronPortunaBaglan(QTcpSocket &soket, const QString &ip, qint64 sureMs) {
  return lanPortunaBaglan(soket, ip, lan_senkron::kPort, sureMs);
}

QCoro::Task<void> lanPortunaBaglan(QTcpSocket &soket, QString ip, quint16 port, qint64 sureMs) {
  QHostAddress adres;
  if (!adres.setAddress(ip))
    throw std::runtime_error("geçersiz adres");
  // The source address must be bound before connecting; port 0 lets the system pick a free one.
  if (const auto kaynak = lanAdresi())
    soket.bind(*kaynak, 0);
  soket.connectToHost(adres, port);
  QCoro::Task<bool> baglanma = baglantiyiBekle(soket, sureMs);
  const bool bagli = co_await std::move(baglanma);
  if (!bagli)
    throw std::runtime_error(("bağlanılamadı: " + soket.errorString()).toStdString());
}

QCoro::Task<bool> tokenOnaylat(QTcpSocket &soket, TcpCerceveOkuyucu &okuyucu, const QString &guvenToken,
                               qint64 sureMs) {
  namespace ls = lan_senkron;
  tcpJsonGonder(soket, ls::syncAuth(guvenToken));
  try {
    QCoro::Task<std::optional<QJsonObject>> okuma = okuyucu.oku(sureMs);
    const std::optional<QJsonObject> m = co_await std::move(okuma);
    if (!m)
      co_return false;
    const std::optional<QString> tip = ls::mesajTipi(*m);
    // A message without a type is refused like one of another type. The socket is not closed here,
    // whatever the result.
    co_return tip && *tip == QLatin1StringView(ls::tip::syncApproved);
  } catch (const std::exception &) {
    co_return false; // a time-out or a garbled line counts as a refusal
  }
}

} // namespace kavilo
