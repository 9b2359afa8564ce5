#pragma once

// Servers the download tests fetch from: Debian's nginx on a loopback port of its own
// (its own configuration in a temporary folder, stopped by its PID), and a small HTTP
// server written here that misbehaves on purpose (a range answered 200, a cut body, a
// stall, a wrong Content-Range).

#include "destek/test_ortami.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <csignal>

namespace kavilo::test {

// Deterministic bytes of a given length (a byte pattern that shows misplaced ranges).
inline QByteArray ornekVeri(qint64 n, quint32 tohum = 1) {
  QByteArray b(n, Qt::Uninitialized);
  quint32 x = tohum * 2654435761u + 12345u;
  for (qint64 i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = char(x >> 24);
  }
  return b;
}

// A free TCP port on `ip` at the time of asking.
inline quint16 bosPort(const QString &ip) {
  QTcpServer s;
  if (!s.listen(QHostAddress(ip), 0))
    return 0;
  return s.serverPort();
}

// nginx serving the files of `dosyalar()` under /medya/ on `ip`:<port>. Every request
// is logged as "<uri> <range header> <status> <bytes sent>" in erisimSatirlari().
class NginxSunucusu {
public:
  // `ekAyar`: further lines of the server block (a location of a test's own).
  explicit NginxSunucusu(QString ip = QStringLiteral("127.0.0.1"), quint16 sabitPort = 0, QString ekAyar = {})
      : ip_(std::move(ip)), ekAyar_(std::move(ekAyar)) {
    QDir().mkpath(dosyalar());
    QDir().mkpath(dir_.path() + QStringLiteral("/gecici"));
    // nginx's workers run as another user when started by root: they must read the files.
    const auto acik = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                      QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(dir_.path(), acik);
    QFile::setPermissions(dosyalar(), acik);
    program_ = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (program_.isEmpty())
      program_ = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    for (int deneme = 0; deneme < 5 && !calisiyor_; ++deneme) {
      port_ = sabitPort ? sabitPort : bosPort(ip_);
      calisiyor_ = baslat();
    }
  }
  ~NginxSunucusu() {
    if (p_.state() != QProcess::NotRunning) {
      p_.terminate(); // SIGTERM to the master's PID: a fast shutdown
      if (!p_.waitForFinished(5000))
        p_.kill();
      p_.waitForFinished(2000);
    }
  }
  bool calisiyor() const { return calisiyor_; }
  QString ip() const { return ip_; }
  quint16 port() const { return port_; }
  QString dosyalar() const { return dir_.path() + QStringLiteral("/dosyalar"); }
  void dosyaKoy(const QString &ad, const QByteArray &icerik) {
    QFile f(dosyalar() + u'/' + ad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(icerik);
  }
  QStringList erisimSatirlari() const {
    QFile f(dir_.path() + QStringLiteral("/erisim.log"));
    if (!f.open(QIODevice::ReadOnly))
      return {};
    QStringList l = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return l;
  }
  void erisimTemizle() {
    // nginx keeps the log open: emptying the file keeps its handle valid.
    QFile f(dir_.path() + QStringLiteral("/erisim.log"));
    if (f.open(QIODevice::ReadWrite))
      f.resize(0);
  }

private:
  bool baslat() {
    if (program_.isEmpty() || port_ == 0)
      return false;
    const QString d = dir_.path();
    const QString ayar = QStringLiteral(R"(daemon off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/hata.log warn;
events { worker_connections 256; }
http {
  log_format kisa '$uri "$http_range" $status $body_bytes_sent';
  access_log %1/erisim.log kisa;
  client_body_temp_path %1/gecici/govde;
  proxy_temp_path %1/gecici/vekil;
  fastcgi_temp_path %1/gecici/fcgi;
  uwsgi_temp_path %1/gecici/uwsgi;
  scgi_temp_path %1/gecici/scgi;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  server {
    listen %2:%3;
    location /medya/ { alias %1/dosyalar/; }
    %4
  }
}
)")
                             .arg(d, ip_)
                             .arg(port_)
                             .arg(ekAyar_);
    QFile f(d + QStringLiteral("/nginx.conf"));
    if (!f.open(QIODevice::WriteOnly))
      return false;
    f.write(ayar.toUtf8());
    f.close();
    p_.setProgram(program_);
    p_.setArguments({QStringLiteral("-p"), d, QStringLiteral("-e"), d + QStringLiteral("/hata.log"),
                     QStringLiteral("-c"), d + QStringLiteral("/nginx.conf")});
    p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p_.start();
    if (!p_.waitForStarted(5000))
      return false;
    for (int i = 0; i < 100; ++i) {
      if (p_.state() == QProcess::NotRunning)
        return false;
      QTcpSocket s;
      s.connectToHost(QHostAddress(ip_), port_);
      if (s.waitForConnected(100))
        return true;
      olaylariIsle(20);
    }
    return false;
  }

  QTemporaryDir dir_;
  QString ip_;
  QString ekAyar_;
  QString program_;
  quint16 port_ = 0;
  QProcess p_;
  bool calisiyor_ = false;
};

// An HTTP server of the test that answers each request by a rule given as a function of
// the request's Range header ("" when absent): the bytes to send, and whether to close
// after them or to stay silent with the connection open.
class HataliSunucu {
public:
  struct Yanit {
    QByteArray bayt;
    bool sessizKal = false; // keep the connection open and send nothing more
  };
  using Kural = std::function<Yanit(const QByteArray &aralik)>;

  explicit HataliSunucu(Kural kural, const QString &ip = QStringLiteral("127.0.0.1")) : kural_(std::move(kural)) {
    // The client hangs up on purpose in the middle of answers.
    std::signal(SIGPIPE, SIG_IGN);
    sunucu_.listen(QHostAddress(ip), 0);
    QObject::connect(&sunucu_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *s = sunucu_.nextPendingConnection()) {
        auto tampon = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, tampon] {
          *tampon += s->readAll();
          const qsizetype son = tampon->indexOf("\r\n\r\n");
          if (son < 0)
            return;
          const QByteArray bas = tampon->left(son);
          tampon->remove(0, son + 4);
          QByteArray aralik;
          for (const QByteArray &satir : bas.split('\n')) {
            const QByteArray t = satir.trimmed();
            if (t.toLower().startsWith("range:"))
              aralik = t.mid(6).trimmed();
          }
          ++istekSayisi;
          const Yanit y = kural_(aralik);
          s->write(y.bayt);
          if (!y.sessizKal) {
            s->flush();
            s->disconnectFromHost();
          }
        });
      }
    });
  }
  quint16 port() const { return sunucu_.serverPort(); }
  int istekSayisi = 0;

  // A whole answer: status line, the headers given, Content-Length and the body.
  static QByteArray cevap(int kod, const QByteArray &basliklar, const QByteArray &govde,
                          std::optional<qint64> uzunluk = std::nullopt) {
    QByteArray b = "HTTP/1.1 " + QByteArray::number(kod) + (kod == 206 ? " Partial Content" : " OK") + "\r\n";
    b += basliklar;
    b += "Content-Length: " + QByteArray::number(uzunluk.value_or(govde.size())) + "\r\n";
    b += "Connection: close\r\n\r\n";
    b += govde;
    return b;
  }

private:
  QTcpServer sunucu_;
  Kural kural_;
};

} // namespace kavilo::test
