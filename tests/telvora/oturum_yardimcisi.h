/*
 * Runs a ChromecastSession in the test's own thread, against the receiver process and on a clock
 * that moves only when the test advances it. baglan() builds the session with oturumYap() and
 * leaves it connected, which yukle() relies on. Both start the work through arkadaCalistir() and
 * pump events until the Kosu it returns is marked finished.
 */
#pragma once

// What the session tests share: a manual clock, the log lines, tasks run in the
// background and waited for.

#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/chromecast_session.h"
#include "telvora/clock.h"

#include "destek/test_ortami.h"
#include "kayit_vekili.h"
#include "test_alici.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

namespace telvora::test {

struct Kosu {
  bool bitti = false;
  std::exception_ptr hata;
  QString hataMetni() const {
    if (!hata)
      return {};
    try {
      std::rethrow_exception(hata);
    } catch (const CastException &e) {
      return e.toString();
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
};

inline std::shared_ptr<Kosu> arkadaCalistir(QCoro::Task<void> gorev) {
  auto k = std::make_shared<Kosu>();
  // Task and record are parameters, not captures: parameters are kept in the coroutine frame,
  // while captures would die with this temporary lambda once the coroutine first suspends.
  [](QCoro::Task<void> t, std::shared_ptr<Kosu> k) -> QCoro::Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      k->hata = std::current_exception();
    }
    // Set last, after hata, so a test that sees bitti can rely on the error being there.
    k->bitti = true;
  }(std::move(gorev), k);
  return k;
}

class OturumTesti : public ::testing::Test {
protected:
  void SetUp() override {
    if (!alici.calisiyor())
      GTEST_SKIP() << alici.neden().toStdString() << ": test alıcısı yok";
    CastLogger::setSink([this](const QString &d, const QString &m) { gunluk << d + " " + m; });
    vekilKaydi = std::make_shared<KayitVekili::Kayit>();
  }
  void TearDown() override {
    // The session goes first so that anything it logs while closing still reaches gunluk; the sink
    // captures this and must not outlive the fixture.
    oturum.reset();
    CastLogger::setSink({});
  }

  std::unique_ptr<ChromecastSession> oturumYap(bool vekilli = true) {
    ChromecastSession::Options o;
    o.clock = &saat;
    auto kayit = vekilKaydi;
    if (vekilli)
      o.proxyFactory = [kayit] { return std::make_unique<KayitVekili>(kayit); };
    else
      o.proxyFactory = [] { return std::unique_ptr<MediaProxy>(); };
    o.transformer = std::make_shared<DuzDonusturucu>();
    return std::make_unique<ChromecastSession>(
        CastDevice("abc", "Salon", CastProtocol::chromecast, QHostAddress::LocalHost, alici.port()), o);
  }

  void baglan() {
    oturum = oturumYap();
    auto k = arkadaCalistir(oturum->connect());
    ASSERT_TRUE(kavilo::test::bekleKadar([&] { return k->bitti; }, 30000));
    ASSERT_FALSE(k->hata) << k->hataMetni().toStdString();
    ASSERT_EQ(oturum->state(), SessionState::connected);
  }

  void yukle(CastMedia m = {"/ev/video.mp4", CastMediaType::mp4, true, {}, "Video", {}, {}}) {
    auto k = arkadaCalistir(oturum->loadMedia(m));
    ASSERT_TRUE(kavilo::test::bekleKadar([&] { return k->bitti; }, 30000));
    ASSERT_FALSE(k->hata) << k->hataMetni().toStdString();
  }

  int gunlukteSay(const QString &parca) const {
    int n = 0;
    for (const auto &s : gunluk)
      n += s.contains(parca);
    return n;
  }

  ManualClock saat;
  TestAlici alici;
  QStringList gunluk;
  std::shared_ptr<KayitVekili::Kayit> vekilKaydi;
  // Declared after saat, whose address it is given, so it is destroyed before the clock.
  std::unique_ptr<ChromecastSession> oturum;
};

} // namespace telvora::test
