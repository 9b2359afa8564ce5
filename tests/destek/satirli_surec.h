#pragma once

// A program of ours run as a second instance that speaks in lines (the pairing runner):
// started offscreen, its output kept and read line by line, its standard error kept as
// its log, stopped when this goes (stdin closed, then killed after 5 s).

#include "destek/test_ortami.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kavilo::test {

class SatirliSurec {
public:
  SatirliSurec() = default;
  SatirliSurec(const SatirliSurec &) = delete;
  SatirliSurec &operator=(const SatirliSurec &) = delete;
  ~SatirliSurec() {
    p_.closeWriteChannel();
    if (!p_.waitForFinished(5000)) {
      p_.kill();
      p_.waitForFinished(2000);
    }
  }

  // Starts `program` and waits up to 30 s for its "HAZIR" line.
  void baslat(const QString &program, const QStringList &arglar) {
    QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
    ortam.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p_.setProcessEnvironment(ortam);
    QObject::connect(&p_, &QProcess::readyReadStandardOutput,
                     [this] { cikti_ += QString::fromUtf8(p_.readAllStandardOutput()); });
    QObject::connect(&p_, &QProcess::readyReadStandardError,
                     [this] { gunluk_ += QString::fromUtf8(p_.readAllStandardError()); });
    p_.start(program, arglar);
    EXPECT_FALSE(bekle(QStringLiteral("^HAZIR$"), 30000).isEmpty()) << cikti_.toStdString();
  }

  void yaz(const QString &komut) { p_.write((komut + u'\n').toUtf8()); }

  // The first line matching `desen` after the last one found; empty on a time-out.
  QString bekle(const QString &desen, int ms = 20000) {
    const QRegularExpression r(desen, QRegularExpression::MultilineOption);
    QString bulunan;
    bekleKadar(
        [&] {
          const QRegularExpressionMatch m = r.match(cikti_, okunan_);
          if (!m.hasMatch())
            return false;
          bulunan = m.captured(0);
          okunan_ = int(m.capturedEnd());
          return true;
        },
        ms);
    return bulunan;
  }

  QString cikti() const { return cikti_; }
  QString gunluk() const { return gunluk_; }

private:
  QProcess p_;
  QString cikti_, gunluk_;
  int okunan_ = 0;
};

} // namespace kavilo::test
