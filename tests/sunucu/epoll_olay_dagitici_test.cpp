// The server's epoll dispatcher, on a thread of its own running Qt's real sockets,
// timers and posted events through it.

#include "sunucu/epoll_olay_dagitici.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using kavilo::sunucu::EpollOlayDagitici;

namespace {

constexpr qint64 kBoyut = 4 * 1024 * 1024;

// Runs `govde` on a new thread whose loop is the epoll dispatcher; `govde` starts its
// work with objects under `kok` and calls `bitir` when done. False when 10 s pass first.
bool _dagiticidaCalistir(const std::function<void(QObject *kok, const std::function<void()> &bitir)> &govde) {
  std::atomic<bool> bitti{false};
  std::unique_ptr<QThread> t(QThread::create([&] {
    QObject kok;
    QEventLoop dongu;
    QTimer::singleShot(10'000, &dongu, &QEventLoop::quit);
    // Named, so that it lives as long as the loop whose slots call it.
    const std::function<void()> bitir = [&] {
      bitti = true;
      dongu.quit();
    };
    govde(&kok, bitir);
    if (!bitti)
      dongu.exec();
  }));
  t->setEventDispatcher(new EpollOlayDagitici);
  t->start();
  t->wait();
  return bitti;
}

} // namespace

TEST(EpollOlayDagitici, SoketlerBuyukYazmaVeKapanisiTasir) {
  // 4 MiB one way fills the kernel's buffers, so the writer waits on its write notifier;
  // the reader counts them and answers; the close reaches the other end as a hang-up.
  qint64 alinan = 0;
  QByteArray yanit;
  bool kapandi = false;
  const bool tamam = _dagiticidaCalistir([&](QObject *kok, const std::function<void()> &bitir) {
    auto *sunucu = new QTcpServer(kok);
    ASSERT_TRUE(sunucu->listen(QHostAddress::LocalHost, 0));
    QObject::connect(sunucu, &QTcpServer::newConnection, sunucu, [&, sunucu] {
      QTcpSocket *s = sunucu->nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
        alinan += s->readAll().size();
        if (alinan == kBoyut)
          s->write("tamam");
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, [&, bitir] {
        kapandi = true;
        bitir();
      });
    });
    auto *istemci = new QTcpSocket(sunucu);
    QObject::connect(istemci, &QTcpSocket::connected, istemci, [istemci] { istemci->write(QByteArray(int(kBoyut), 'k')); });
    QObject::connect(istemci, &QTcpSocket::readyRead, istemci, [&, istemci] {
      yanit += istemci->readAll();
      if (yanit == "tamam")
        istemci->disconnectFromHost();
    });
    istemci->connectToHost(QHostAddress::LocalHost, sunucu->serverPort());
  });
  EXPECT_TRUE(tamam);
  EXPECT_EQ(alinan, kBoyut);
  EXPECT_EQ(yanit, "tamam");
  EXPECT_TRUE(kapandi);
}

TEST(EpollOlayDagitici, ZamanlayicilarSirasindaVeDurdurulunca) {
  // Single shots in deadline order whatever the order they were started in; one stopped
  // by an earlier one's handler never comes; a repeating one stopped in its own third
  // handler comes three times; a 0 ms repeating timer does not hold the others back.
  QStringList sira;
  int tekrar = 0, sifirlar = 0;
  int kalanMs = -2;
  const bool tamam = _dagiticidaCalistir([&](QObject *ebeveyn, const std::function<void()> &bitir) {
    auto tek = [&](int ms, const QString &ad) {
      auto *t = new QTimer(ebeveyn);
      t->setSingleShot(true);
      t->setTimerType(Qt::PreciseTimer);
      QObject::connect(t, &QTimer::timeout, ebeveyn, [&sira, ad] { sira << ad; });
      t->start(ms);
      return t;
    };
    tek(60, QStringLiteral("60"));
    QTimer *iptal = tek(50, QStringLiteral("iptal"));
    tek(20, QStringLiteral("20"));
    QObject::connect(tek(30, QStringLiteral("30")), &QTimer::timeout, ebeveyn, [iptal] { iptal->stop(); });
    auto *uzun = tek(5000, QStringLiteral("uzun"));
    kalanMs = uzun->remainingTime();
    auto *tekrarlayan = new QTimer(ebeveyn);
    QObject::connect(tekrarlayan, &QTimer::timeout, ebeveyn, [&, tekrarlayan] {
      if (++tekrar == 3)
        tekrarlayan->stop();
    });
    tekrarlayan->start(5);
    auto *sifir = new QTimer(ebeveyn);
    QObject::connect(sifir, &QTimer::timeout, ebeveyn, [&sifirlar] { ++sifirlar; });
    sifir->start(0);
    QTimer::singleShot(120, ebeveyn, [sifir, bitir] {
      sifir->stop();
      bitir();
    });
  });
  EXPECT_TRUE(tamam);
  EXPECT_EQ(sira, (QStringList{QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("60")}));
  EXPECT_EQ(tekrar, 3);
  EXPECT_GT(sifirlar, 10);
  EXPECT_GT(kalanMs, 4900);
  EXPECT_LE(kalanMs, 5000);
}

TEST(EpollOlayDagitici, BaskaIsParcacigiUyandirirVeDurdurur) {
  // The loop blocks with nothing to do; a call posted from the test's thread wakes it,
  // deleteLater runs, and QThread::quit from outside ends the loop.
  std::atomic<int> cagrilar{0};
  QPointer<QObject> silinecek;
  QObject *hedef = nullptr;
  std::atomic<bool> hazir{false};
  std::unique_ptr<QThread> t(QThread::create([&] {
    QObject h;
    hedef = &h;
    silinecek = new QObject;
    silinecek->deleteLater();
    hazir = true;
    QEventLoop().exec();
  }));
  t->setEventDispatcher(new EpollOlayDagitici);
  t->start();
  while (!hazir)
    QThread::yieldCurrentThread();
  for (int i = 0; i < 100; ++i)
    QMetaObject::invokeMethod(hedef, [&] { ++cagrilar; }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(hedef, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
  EXPECT_TRUE(t->wait(10'000));
  EXPECT_EQ(cagrilar.load(), 100);
  EXPECT_TRUE(silinecek.isNull());
}

TEST(EpollOlayDagitici, DuzDosyaHepHazirSayilir) {
  // epoll cannot watch a regular file; poll() calls one always ready, and so does this.
  QTemporaryDir d;
  QFile f(d.filePath(QStringLiteral("dosya")));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.write("x");
  int gelen = 0;
  const bool tamam = _dagiticidaCalistir([&](QObject *kok, const std::function<void()> &bitir) {
    auto *n = new QSocketNotifier(f.handle(), QSocketNotifier::Read, kok);
    QObject::connect(n, &QSocketNotifier::activated, n, [&, n, bitir] {
      if (++gelen == 3) {
        n->setEnabled(false);
        bitir();
      }
    });
  });
  EXPECT_TRUE(tamam);
  EXPECT_EQ(gelen, 3);
}

namespace {

// Records what the dispatcher hands it; `islev` runs after each.
struct Izleyici final : kavilo::sunucu::TaniticiIzleyici {
  std::vector<quint32> gelenler;
  std::function<void()> islev;
  void hazir(quint32 olaylar) override {
    gelenler.push_back(olaylar);
    if (islev)
      islev();
  }
};

} // namespace

TEST(EpollOlayDagitici, DogrudanIzlemeBildiriciGibiTeslimEder) {
  // A watched socket pair, turn by turn: input only while input is asked for (its data
  // waiting), output only while output is asked for, the peer's close as input, and a
  // watch ended by the handler of another descriptor of the same batch, whose number a
  // new descriptor takes at once, reaches neither.
  std::vector<std::vector<quint32>> gorulen;
  bool yeniyeGeldi = true;
  const bool tamam = _dagiticidaCalistir([&](QObject *, const std::function<void()> &bitir) {
    EpollOlayDagitici *d = EpollOlayDagitici::bu();
    ASSERT_NE(d, nullptr);
    int c[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, c), 0);
    Izleyici iz;
    const auto tur = [&] {
      iz.gelenler.clear();
      d->processEvents(QEventLoop::AllEvents);
      gorulen.push_back(iz.gelenler);
    };
    d->izle(c[0], &iz, true, false);
    tur(); // nothing to read yet
    ASSERT_EQ(::write(c[1], "x", 1), 1);
    tur();
    d->izle(c[0], &iz, false, true);
    tur();
    d->izle(c[0], &iz, false, false);
    tur();
    ::close(c[1]);
    d->izle(c[0], &iz, true, false);
    tur();

    int e[2], f[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, e), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, f), 0);
    Izleyici ilk, ikinci, yeni;
    const int numara = f[0];
    int yeniFd = -1;
    // Whichever of the two the batch brings first ends the other's watch and closes it;
    // the number goes to a new descriptor watched by another, which has nothing to say.
    const auto kapatan = [&](int digeri, Izleyici *digerIzleyici) {
      return [&, digeri, digerIzleyici] {
        if (yeniFd >= 0)
          return;
        d->birak(digeri);
        ::close(digeri);
        digerIzleyici->islev = nullptr;
        int g[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, g), 0);
        yeniFd = g[0];
        d->izle(yeniFd, &yeni, true, false);
      };
    };
    ilk.islev = kapatan(numara, &ikinci);
    ikinci.islev = kapatan(e[0], &ilk);
    d->izle(e[0], &ilk, true, false);
    d->izle(f[0], &ikinci, true, false);
    ASSERT_EQ(::write(e[1], "x", 1), 1);
    ASSERT_EQ(::write(f[1], "x", 1), 1);
    d->processEvents(QEventLoop::AllEvents);
    // One of the two ran; the other was ended within the batch and heard nothing.
    EXPECT_EQ(ilk.gelenler.size() + ikinci.gelenler.size(), 1u);
    yeniyeGeldi = !yeni.gelenler.empty();
    EXPECT_TRUE(yeniFd == numara || yeniFd == e[0]);
    d->birak(c[0]);
    bitir();
  });
  EXPECT_TRUE(tamam);
  ASSERT_EQ(gorulen.size(), 5u);
  EXPECT_TRUE(gorulen[0].empty());
  EXPECT_EQ(gorulen[1], (std::vector<quint32>{EPOLLIN}));
  EXPECT_EQ(gorulen[2], (std::vector<quint32>{EPOLLOUT}));
  EXPECT_TRUE(gorulen[3].empty());
  ASSERT_EQ(gorulen[4].size(), 1u);
  EXPECT_TRUE(gorulen[4][0] & (EPOLLIN | EPOLLHUP));
  EXPECT_FALSE(yeniyeGeldi);
}
