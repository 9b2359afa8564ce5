#pragma once

// Network namespaces that a test makes for itself. WebRTC needs a real interface: libnice
// gathers no host candidate on a lone `lo` and sends its TURN traffic out of an
// interface. So the test runs again, alone, in a new network namespace (as root
// `unshare -n`, else `unshare -rn`), where a veth pair holds 10.77.1.1/24 (kv0) and
// 10.77.1.2/24 (kv1); with neither the test is skipped with one line.
//
//   TEST(Takim, Ad) {
//     if (!agAlanindaMi()) { agAlanindaYenidenCalistir(); return; }
//     ... the body, inside the namespace
//   }

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kavilo::test {

inline constexpr const char *agAlaniAdresi = "10.77.1.1";

inline bool agAlanindaMi() { return qEnvironmentVariableIsSet("KAVILO_AG_ALANI"); }

namespace detail {

inline bool calistir(const QString &program, const QStringList &arglar, QString *cikti = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, arglar);
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  if (cikti != nullptr)
    *cikti = QString::fromUtf8(p.readAll());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The unshare arguments that make a namespace here, or empty when none can be made.
inline QStringList unshareArglari() {
  const QStringList secenek = getuid() == 0 ? QStringList{QStringLiteral("-n")} : QStringList{QStringLiteral("-rn")};
  for (const QStringList &s : {secenek, QStringList{QStringLiteral("-rn")}})
    if (calistir(QStringLiteral("unshare"), s + QStringList{QStringLiteral("true")}))
      return s;
  return {};
}

} // namespace detail

// Inside the namespace: brings up `lo` and the veth pair kv0 (10.77.1.1/24) and kv1
// (10.77.1.2/24).
inline bool agAlaniniKur() {
  using detail::calistir;
  const QString ip = QStringLiteral("ip");
  auto a = [](const char *m) { return QString::fromLatin1(m).split(QLatin1Char(' ')); };
  return calistir(ip, a("link set lo up")) && calistir(ip, a("link add kv0 type veth peer name kv1")) &&
         calistir(ip, a("addr add 10.77.1.1/24 dev kv0")) && calistir(ip, a("addr add 10.77.1.2/24 dev kv1")) &&
         calistir(ip, a("link set kv0 up")) && calistir(ip, a("link set kv1 up"));
}

namespace detail {

// Runs the current test again, alone, as the last arguments of `program` after
// `onArglar`, with the variable `isaret` set to 1, and reports its outcome as this test's
// (a skip when the child skipped, or when it ended with 77 and said why).
inline void yenidenCalistir(const QString &program, const QStringList &onArglar, const QString &isaret) {
  const auto *bilgi = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString suzgec = QStringLiteral("--gtest_filter=%1.%2")
                             .arg(QString::fromUtf8(bilgi->test_suite_name()), QString::fromUtf8(bilgi->name()));
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(isaret, QStringLiteral("1"));
#if defined(__SANITIZE_ADDRESS__)
  // GStreamer's libraries have no frame pointers: the leak checker reads whole stacks of
  // allocations, so that it tells GLib's own (cekirdek/sizinti_denetimi.h) from ours.
  const QString asan = ortam.value(QStringLiteral("ASAN_OPTIONS"));
  ortam.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? QString() : QStringLiteral(":")) +
                                                   QStringLiteral("fast_unwind_on_malloc=0:malloc_context_size=8"));
#endif
  p.setProcessEnvironment(ortam);
  p.start(program, onArglar + QStringList{QCoreApplication::applicationFilePath(), suzgec});
  const bool bitti = p.waitForFinished(240000);
  if (!bitti)
    p.kill();
  p.waitForFinished();
  const QString cikti = QString::fromUtf8(p.readAll());
  if (cikti.contains(QStringLiteral("[  SKIPPED ]")) && !cikti.contains(QStringLiteral("[  FAILED  ]")))
    GTEST_SKIP() << cikti.section(QStringLiteral("[  SKIPPED ]"), 0, 0).right(400).toStdString();
  if (bitti && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 77)
    GTEST_SKIP() << cikti.right(400).toStdString();
  EXPECT_TRUE(bitti && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) << cikti.toStdString();
}

// Runs the current test again, alone, under `unshare` with `secenek`.
inline void alandaYenidenCalistir(const QStringList &secenek, const QString &isaret) {
  yenidenCalistir(QStringLiteral("unshare"), secenek + QStringList{QStringLiteral("--")}, isaret);
}

} // namespace detail

// Outside: runs the current test again inside a new namespace and reports its outcome as
// this test's (failure with the child's output, or a skip when no namespace can be made).
inline void agAlanindaYenidenCalistir() {
  const QStringList secenek = detail::unshareArglari();
  if (secenek.isEmpty())
    GTEST_SKIP() << "ağ alanı kurulamıyor (unshare -n / -rn yok): WebRTC testi atlandı";
  detail::alandaYenidenCalistir(secenek, QStringLiteral("KAVILO_AG_ALANI"));
}

} // namespace kavilo::test
