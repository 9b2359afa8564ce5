#pragma once

// A real kavilo-sunucu process for the tests of the signalling client and the server's
// contract: its own certificate (made once per test program with openssl), its own data
// file, port 0 unless told, stopped by its PID. KAVILO_SUNUCU_PROGRAMI names the program.

#include "destek/test_ortami.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace kavilo::test {

// The folder of this test program's certificate ("sertifika.pem", "anahtar.pem").
inline QString sinyalSertifikaKlasoru() {
  static QTemporaryDir klasor;
  static bool hazir = false;
  if (!hazir) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), klasor.filePath(QStringLiteral("anahtar.pem")), QStringLiteral("-out"),
             klasor.filePath(QStringLiteral("sertifika.pem")), QStringLiteral("-days"), QStringLiteral("30"),
             QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost")});
    hazir = p.waitForFinished(30000) && p.exitCode() == 0;
    EXPECT_TRUE(hazir) << p.readAll().toStdString();
  }
  return klasor.path();
}

inline QString sinyalSertifikasi() { return QDir(sinyalSertifikaKlasoru()).filePath(QStringLiteral("sertifika.pem")); }

class SinyalSunucusuSureci {
public:
  // The NAT test's UDP port is a free one too unless `ek` names it.
  explicit SinyalSunucusuSureci(QStringList ek = {}) : ek_(std::move(ek)) {
    if (!ek_.contains(QStringLiteral("--udp-port")))
      ek_ << QStringLiteral("--udp-port") << QStringLiteral("0");
  }
  ~SinyalSunucusuSureci() { durdur(); }

  // Starts the server on `port` (0: a free one) and waits for its URL.
  bool baslat(quint16 port = 0) {
    const QString k = sinyalSertifikaKlasoru();
    p_ = std::make_unique<QProcess>();
    p_->setProcessChannelMode(QProcess::MergedChannels);
    p_->start(QStringLiteral(KAVILO_SUNUCU_PROGRAMI),
              QStringList{QStringLiteral("--sertifika"), QDir(k).filePath(QStringLiteral("sertifika.pem")),
                          QStringLiteral("--anahtar"), QDir(k).filePath(QStringLiteral("anahtar.pem")),
                          QStringLiteral("--veri"), veri(), QStringLiteral("--port"), QString::number(port)} +
                  ek_);
    const bool tamam = bekleKadar(
        [this] {
          cikti_ += QString::fromUtf8(p_->readAll());
          return cikti_.contains(QLatin1String("dinleniyor ")) || p_->state() == QProcess::NotRunning;
        },
        20000);
    const qsizetype i = cikti_.indexOf(QLatin1String("dinleniyor "));
    if (!tamam || i < 0)
      return false;
    url_ = cikti_.mid(i + 11).section(u'\n', 0, 0).section(u' ', 0, 0).trimmed();
    port_ = quint16(url_.section(u':', -1).toUInt());
    return true;
  }
  void durdur() {
    if (!p_ || p_->state() == QProcess::NotRunning)
      return;
    ::kill(pid_t(p_->processId()), SIGCONT);
    p_->terminate();
    if (!p_->waitForFinished(10000))
      p_->kill();
    p_->waitForFinished(5000);
    cikti_ += QString::fromUtf8(p_->readAll());
  }
  void oldur() {
    if (p_ && p_->state() != QProcess::NotRunning) {
      p_->kill();
      p_->waitForFinished(5000);
    }
  }
  void dondur() { ::kill(pid_t(p_->processId()), SIGSTOP); }
  void devamEt() { ::kill(pid_t(p_->processId()), SIGCONT); }

  QString url() const { return url_; }
  quint16 port() const { return port_; }
  QString veri() const { return dir_.filePath(QStringLiteral("sunucu.sqlite")); }
  QString cikti() {
    if (p_)
      cikti_ += QString::fromUtf8(p_->readAll());
    return cikti_;
  }

private:
  QStringList ek_;
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> p_;
  QString cikti_, url_;
  quint16 port_ = 0;
};

} // namespace kavilo::test
