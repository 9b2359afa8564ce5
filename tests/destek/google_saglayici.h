#pragma once

// The independent OpenID provider of the sign-in tests: oauth2-mock-server (pinned by
// tests/google/package-lock.json, installed into the build by npm ci) run by node as the
// test's child, with the claims of its next tokens in a file of its own; and the
// environment that points the program at it with the tests' browser
// (tests/google/tarayici.py, following the address with curl -sL). The test program
// defines KAVILO_GOOGLE_SAGLAYICI, KAVILO_GOOGLE_MODULLERI and KAVILO_GOOGLE_TARAYICI.
// Without node or the package `var()` is false and the test skips.

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kavilo::test {

class GoogleSaglayici {
public:
  static constexpr const char *kIstemci = "kavilo-test-istemcisi";

  GoogleSaglayici() {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(QStringLiteral(KAVILO_GOOGLE_MODULLERI "/oauth2-mock-server")))
      return;
    iddialar({});
    QProcessEnvironment o = QProcessEnvironment::systemEnvironment();
    o.insert(QStringLiteral("NODE_PATH"), QStringLiteral(KAVILO_GOOGLE_MODULLERI));
    p_.setProcessEnvironment(o);
    p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p_.start(node, {QStringLiteral(KAVILO_GOOGLE_SAGLAYICI), dir_.filePath(QStringLiteral("iddialar.json"))});
    if (!p_.waitForReadyRead(20000))
      return;
    yayinci_ = QJsonDocument::fromJson(p_.readLine()).object().value(QStringLiteral("issuer")).toString();
  }
  ~GoogleSaglayici() {
    ortamiKaldir();
    p_.kill();
    p_.waitForFinished(5000);
  }
  bool var() const { return !yayinci_.isEmpty(); }
  QString yayinci() const { return yayinci_; }
  // The claims of the tokens from now on (a null value removes the claim).
  void iddialar(const QJsonObject &o) {
    QFile f(dir_.filePath(QStringLiteral("iddialar.json")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      f.write(QJsonDocument(o).toJson());
  }
  // KAVILO_OIDC_SAGLAYICI, KAVILO_OIDC_ISTEMCI and KAVILO_TARAYICI for this process (and
  // what it starts).
  void ortamiKur() const {
    qputenv("KAVILO_OIDC_SAGLAYICI", yayinci_.toUtf8());
    qputenv("KAVILO_OIDC_ISTEMCI", kIstemci);
    qputenv("KAVILO_TARAYICI", KAVILO_GOOGLE_TARAYICI);
  }
  static void ortamiKaldir() {
    for (const char *a : {"KAVILO_OIDC_SAGLAYICI", "KAVILO_OIDC_ISTEMCI", "KAVILO_TARAYICI"})
      qunsetenv(a);
  }

private:
  QTemporaryDir dir_;
  QProcess p_;
  QString yayinci_;
};

} // namespace kavilo::test
