#pragma once

// A python3 server started for one test (http.server or a script of the test's own): its
// port is read from what it prints first. Killed when the object goes.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kavilo::test {

class PythonSunucusu {
public:
  PythonSunucusu(const QStringList &argumanlar, const QString &kalip) {
    p_.setProcessChannelMode(QProcess::SeparateChannels);
    // Its first line is read as it is printed: a pipe would otherwise hold it in Python's
    // buffer (http.server prints its port with print()).
    QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
    ortam.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    p_.setProcessEnvironment(ortam);
    p_.start(QStringLiteral("python3"), argumanlar);
    const QRegularExpression re(kalip);
    QByteArray cikti;
    while (p_.waitForReadyRead(20000)) {
      cikti += p_.readAllStandardOutput();
      if (const auto m = re.match(QString::fromUtf8(cikti)); m.hasMatch()) {
        port_ = m.captured(1).toUShort();
        break;
      }
    }
  }
  ~PythonSunucusu() {
    p_.kill();
    p_.waitForFinished(5000);
  }
  quint16 port() const { return port_; }
  QString adres(const QString &yol) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(yol); }

private:
  QProcess p_;
  quint16 port_ = 0;
};

} // namespace kavilo::test
