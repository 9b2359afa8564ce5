#pragma once

// Tests about folders that cannot be read need a user the permission bits apply to:
// root reads every folder. Run as root, such a test runs its own body again in a child
// of this test program as nobody (setpriv, uid and gid 65534, no groups), filtered to
// the one test, and checks that the child ran it and passed.
//
//   TEST(Takim, Ad) {
//     if (yetkisizKopyadaCalistir())
//       return; // root: the child did the work
//     ... the body, run by a user without privileges ...
//   }

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kavilo::test {

inline bool yetkisizKopyadaCalistir() {
  if (::geteuid() != 0)
    return false; // already a user without privileges: the caller runs the body
  const ::testing::TestInfo *bilgi = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString filtre = QString::fromUtf8(bilgi->test_suite_name()) + u'.' + QString::fromUtf8(bilgi->name());
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  EXPECT_FALSE(setpriv.isEmpty()) << "setpriv (util-linux) is needed to run this test without privileges";
  if (setpriv.isEmpty())
    return true;
  QProcess p;
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  ortam.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
  ortam.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  p.setProcessEnvironment(ortam);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setWorkingDirectory(QStringLiteral("/tmp"));
  p.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                    QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + filtre});
  const bool bitti = p.waitForFinished(60000);
  const QString cikti = QString::fromUtf8(p.readAll());
  EXPECT_TRUE(bitti) << cikti.toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << cikti.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << cikti.toStdString();
  EXPECT_TRUE(cikti.contains(QStringLiteral("[  PASSED  ] 1 test"))) << cikti.toStdString();
  return true;
}

} // namespace kavilo::test
