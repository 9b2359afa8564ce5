#pragma once

// What the signalling benchmarks share: a certificate of their own, a kavilo-sunucu
// process and its URL, blocking waits on the event loop, a connected WebSocket and its
// next frame of a kind, and the CPU time and resident memory of a process from /proc.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <unistd.h>

namespace bench_sinyal {

// A self-signed certificate for 127.0.0.1 in `d`: (certificate, key).
inline std::pair<QString, QString> sertifikaYap(const QTemporaryDir &d) {
  const QString sertifika = d.filePath(QStringLiteral("sertifika.pem")), anahtar = d.filePath(QStringLiteral("anahtar.pem"));
  if (QProcess::execute(QStringLiteral("openssl"),
                        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes"), QStringLiteral("-keyout"), anahtar, QStringLiteral("-out"), sertifika,
                         QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")}) != 0) {
    std::fprintf(stderr, "sertifika yapılamadı\n");
    std::exit(1);
  }
  return {sertifika, anahtar};
}

// Waits (at most 20 s) for the line with `isaret` in `p`'s output: the word after it.
inline QString satirBekle(QProcess &p, const char *isaret) {
  QString cikti;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    p.waitForReadyRead(100);
    cikti += QString::fromUtf8(p.readAll());
    const qsizetype i = cikti.indexOf(QLatin1String(isaret));
    if (i >= 0)
      return cikti.mid(i + qsizetype(qstrlen(isaret))).section(u'\n', 0, 0).section(u' ', 0, 0).trimmed();
  }
  std::fprintf(stderr, "başlamadı: %s\n", qPrintable(cikti));
  std::exit(1);
}

// kavilo-sunucu with the certificate, a data file in `d` named `ad`, port 0 and `ek`: its URL.
inline QString sunucuBaslat(QProcess &p, const QTemporaryDir &d, const std::pair<QString, QString> &tls,
                            const QString &ad, const QStringList &ek = {}) {
  // Its log goes nowhere: an unread pipe would stop a busy server once full.
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(QStringLiteral(KAVILO_SUNUCU_PROGRAMI),
          QStringList{QStringLiteral("--sertifika"), tls.first, QStringLiteral("--anahtar"), tls.second,
                      QStringLiteral("--veri"), d.filePath(ad), QStringLiteral("--port"), QStringLiteral("0")} +
              ek);
  return satirBekle(p, "dinleniyor ");
}

// Runs the event loop until `kosul` holds (false after `sureMs`).
inline bool bekle(const std::function<bool()> &kosul, int sureMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!kosul()) {
    if (t.elapsed() > sureMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

inline QSslConfiguration istemciTls(const QString &sertifika) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(QSslCertificate::fromPath(sertifika));
  return tls;
}

// A connected WebSocket (the program ends when none comes).
inline QWebSocket *ac(const QString &url, const QSslConfiguration &tls) {
  auto *w = new QWebSocket;
  w->setSslConfiguration(tls);
  bool acik = false;
  QObject::connect(w, &QWebSocket::connected, [&acik] { acik = true; });
  w->open(QUrl(url));
  if (!bekle([&] { return acik; })) {
    std::fprintf(stderr, "bağlanılamadı: %s\n", qPrintable(url));
    std::exit(1);
  }
  w->disconnect();
  return w;
}

// Waits for the next frame of kind `tip` on `ws` (empty when none comes in time).
inline QJsonObject yanit(QWebSocket *ws, const QString &tip) {
  QJsonObject sonuc;
  auto c = QObject::connect(ws, &QWebSocket::textMessageReceived, [&](const QString &m) {
    const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
    if (o.value(QStringLiteral("tip")).toString() == tip)
      sonuc = o;
  });
  bekle([&] { return !sonuc.isEmpty(); });
  QObject::disconnect(c);
  return sonuc;
}

// The bare relay reference: two plain WebSockets registered through the server at `url`
// as "bench-x" and "bench-y", y sending every relayed frame back to x. Answers {x, y}.
inline std::pair<QWebSocket *, QWebSocket *> yankiCifti(const QString &url, const QSslConfiguration &tls) {
  QWebSocket *x = ac(url, tls), *y = ac(url, tls);
  for (auto [w, id] : {std::pair{x, "bench-x"}, std::pair{y, "bench-y"}})
    w->sendTextMessage(
        QStringLiteral(R"({"tip":"kayit","cihazId":"%1","oturumDestek":true,"platform":"pc"})").arg(QLatin1String(id)));
  yanit(x, QStringLiteral("kayit_onay"));
  yanit(y, QStringLiteral("kayit_onay"));
  QObject::connect(y, &QWebSocket::textMessageReceived, y, [y](const QString &m) {
    const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
    y->sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("tip"), QStringLiteral("webrtc_sinyal")},
                                                    {QStringLiteral("hedefCihazId"), QStringLiteral("bench-x")},
                                                    {QStringLiteral("veri"), o.value(QStringLiteral("veri"))}})
                              .toJson(QJsonDocument::Compact)));
  });
  return {x, y};
}

// CPU seconds (user + system) and resident kilobytes of process `pid`.
inline double cpuSaniye(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray s = f.readAll();
  const QList<QByteArray> alanlar = s.mid(s.lastIndexOf(')') + 2).split(' ');
  // After the name: field 3 is the state; utime and stime are fields 14 and 15.
  return (alanlar.value(11).toDouble() + alanlar.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

inline qint64 rssKb(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &satir : f.readAll().split('\n'))
    if (satir.startsWith("VmRSS:"))
      return satir.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

} // namespace bench_sinyal
