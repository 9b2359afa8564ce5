#pragma once

// Tests about folders that cannot be read need a user the permission bits apply to:
// root reads every folder. Run as root, such a test runs its own body again in a child
// of this test program as nobody (setpriv, uid and gid 65534, no groups), filtered to
// the one test, and checks that the child ran it and passed. When nobody cannot reach the
// program or the libraries it loaded from the build tree (a clone under root's own HOME,
// 0700 on Debian), the child runs a copy of them in a folder of /tmp instead.
//
//   TEST(Takim, Ad) {
//     if (yetkisizKopyadaCalistir())
//       return; // root: the child did the work
//     ... the body, run by a user without privileges ...
//   }

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace kavilo::test {

// Whether a user outside the owner and group reaches `yol`: every folder above it searchable.
inline bool digerKullaniciErisir(const QString &yol) {
  QString klasor = QFileInfo(yol).absolutePath();
  for (;;) {
    struct stat s {};
    if (::stat(QFile::encodeName(klasor).constData(), &s) != 0 || (s.st_mode & S_IXOTH) == 0)
      return false;
    if (klasor == u"/")
      return true;
    klasor = QFileInfo(klasor).absolutePath();
  }
}

// The program and the shared objects this process mapped that nobody cannot reach, copied
// once into a folder of /tmp it can; null when nothing needs a copy.
struct YetkisizKopya {
  QTemporaryDir klasor{QStringLiteral("/tmp/kavilo-yetkisiz-XXXXXX")};
  QString program;
};

inline const YetkisizKopya *yetkisizKopya() {
  static const std::unique_ptr<YetkisizKopya> kopya = []() -> std::unique_ptr<YetkisizKopya> {
    const QString asil = QCoreApplication::applicationFilePath();
    QStringList dosyalar{asil};
    QFile haritalar(QStringLiteral("/proc/self/maps"));
    if (haritalar.open(QIODevice::ReadOnly)) {
      for (const QByteArray &satir : haritalar.readAll().split('\n')) {
        const qsizetype bas = satir.indexOf('/');
        const QString yol = bas < 0 ? QString() : QFile::decodeName(satir.mid(bas));
        const QString ad = QFileInfo(yol).fileName();
        if ((ad.endsWith(u".so") || ad.contains(u".so.")) && !dosyalar.contains(yol))
          dosyalar << yol;
      }
    }
    dosyalar.removeIf([](const QString &yol) { return digerKullaniciErisir(yol); });
    if (dosyalar.isEmpty())
      return nullptr;
    auto k = std::make_unique<YetkisizKopya>();
    EXPECT_TRUE(k->klasor.isValid());
    QFile::setPermissions(k->klasor.path(), QFile::permissions(k->klasor.path()) | QFile::ReadOther | QFile::ExeOther |
                                                QFile::ReadGroup | QFile::ExeGroup);
    k->program = asil;
    for (const QString &yol : std::as_const(dosyalar)) {
      const QString hedef = k->klasor.filePath(QFileInfo(yol).fileName());
      EXPECT_TRUE(QFile::copy(yol, hedef)) << yol.toStdString();
      if (yol == asil)
        k->program = hedef;
    }
    return k;
  }();
  return kopya.get();
}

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
  QString program = QCoreApplication::applicationFilePath();
  if (const YetkisizKopya *kopya = yetkisizKopya()) {
    program = kopya->program;
    const QString eski = ortam.value(QStringLiteral("LD_LIBRARY_PATH"));
    ortam.insert(QStringLiteral("LD_LIBRARY_PATH"), kopya->klasor.path() + (eski.isEmpty() ? QString() : u':' + eski));
  }
  p.setProcessEnvironment(ortam);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setWorkingDirectory(QStringLiteral("/tmp"));
  p.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                    program, QStringLiteral("--gtest_filter=") + filtre});
  const bool bitti = p.waitForFinished(60000);
  const QString cikti = QString::fromUtf8(p.readAll());
  EXPECT_TRUE(bitti) << cikti.toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << cikti.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << cikti.toStdString();
  EXPECT_TRUE(cikti.contains(QStringLiteral("[  PASSED  ] 1 test"))) << cikti.toStdString();
  return true;
}

} // namespace kavilo::test
