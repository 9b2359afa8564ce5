// The signalling server's relay round trip: A → server → B → server → A for 10 000
// signals with 1 KB of data (kavilo-sunucu with its rate limit off), against a bare echo
// over one WebSocket with the same TLS and the same frames (this program's --eko mode, a
// QWebSocketServer in its own process). Both run in blocks of 1 000, alternating, so that
// a machine loaded by other work weighs on both alike. Prints p50 and p99 of each and
// their ratios; the aim is a relay p50 at most 2× the echo's.

#include "sinyal_yardimci.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kMesaj = 10'000;
constexpr int kBlok = 1'000;

int _eko(const QString &sertifika, const QString &anahtar) {
  QWebSocketServer s(QStringLiteral("eko"), QWebSocketServer::SecureMode);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  QFile c(sertifika), k(anahtar);
  c.open(QIODevice::ReadOnly);
  k.open(QIODevice::ReadOnly);
  tls.setLocalCertificateChain(QSslCertificate::fromData(c.readAll()));
  tls.setPrivateKey(QSslKey(k.readAll(), QSsl::Ec));
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  s.setSslConfiguration(tls);
  if (!s.listen(QHostAddress::LocalHost, 0))
    return 1;
  QObject::connect(&s, &QWebSocketServer::newConnection, [&s] {
    QWebSocket *w = s.nextPendingConnection();
    w->setMaxAllowedIncomingMessageSize(4 * 1024 * 1024);
    QObject::connect(w, &QWebSocket::textMessageReceived, w, [w](const QString &m) { w->sendTextMessage(m); });
  });
  std::printf("eko dinleniyor wss://127.0.0.1:%d\n", s.serverPort());
  std::fflush(stdout);
  return QCoreApplication::exec();
}

QString _kayit(QWebSocket *w, const QString &id) {
  QString onay;
  auto c = QObject::connect(w, &QWebSocket::textMessageReceived, [&onay](const QString &m) { onay = m; });
  w->sendTextMessage(QStringLiteral(R"({"tip":"kayit","cihazId":"%1","oturumDestek":true,"platform":"pc"})").arg(id));
  bench_sinyal::bekle([&] { return !onay.isEmpty(); });
  QObject::disconnect(c);
  return onay;
}

// `n` round trips, one after another: `gonder` sends, the `donus` socket's next text
// message ends one. Microseconds each.
std::vector<double> _turlar(int n, QWebSocket *donus, const std::function<void()> &gonder) {
  std::vector<double> s;
  s.reserve(std::size_t(n));
  QElapsedTimer t;
  auto c = QObject::connect(donus, &QWebSocket::textMessageReceived, [&](const QString &) {
    s.push_back(double(t.nsecsElapsed()) / 1000.0);
    if (int(s.size()) < n) {
      t.restart();
      gonder();
    }
  });
  t.start();
  gonder();
  if (!bench_sinyal::bekle([&] { return int(s.size()) >= n; })) {
    std::fprintf(stderr, "tur yarıda kaldı (%zu/%d)\n", s.size(), n);
    std::exit(1);
  }
  QObject::disconnect(c);
  return s;
}

double _yuzdelik(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uyg(argc, argv);
  if (argc == 4 && QByteArray(argv[1]) == "--eko")
    return _eko(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

  QTemporaryDir d;
  const auto sertifikalar = bench_sinyal::sertifikaYap(d);
  const QString &sertifika = sertifikalar.first, &anahtar = sertifikalar.second;
  QProcess sunucu, eko;
  const QString sunucuUrl =
      bench_sinyal::sunucuBaslat(sunucu, d, sertifikalar, QStringLiteral("s.sqlite"), {QStringLiteral("--hiz-siniri-yok")});
  eko.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--eko"), sertifika, anahtar});
  const QString ekoUrl = bench_sinyal::satirBekle(eko, "eko dinleniyor ");

  const QSslConfiguration tls = bench_sinyal::istemciTls(sertifika);
  QWebSocket *a = bench_sinyal::ac(sunucuUrl, tls), *b = bench_sinyal::ac(sunucuUrl, tls), *e = bench_sinyal::ac(ekoUrl, tls);
  _kayit(a, QStringLiteral("bench-a"));
  _kayit(b, QStringLiteral("bench-b"));
  // B sends every signal back to A.
  QObject::connect(b, &QWebSocket::textMessageReceived, b, [b](const QString &m) {
    const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
    QJsonObject geri{{QStringLiteral("tip"), QStringLiteral("webrtc_sinyal")},
                     {QStringLiteral("hedefCihazId"), QStringLiteral("bench-a")},
                     {QStringLiteral("veri"), o.value(QStringLiteral("veri"))}};
    b->sendTextMessage(QString::fromUtf8(QJsonDocument(geri).toJson(QJsonDocument::Compact)));
  });
  const QString veri = QString(1024, u'x');
  const QString cerceve = QStringLiteral(R"({"tip":"webrtc_sinyal","hedefCihazId":"bench-b","veri":{"asama":"bench","d":"%1"}})").arg(veri);

  std::vector<double> aktarma, yanki;
  // Warm-up of both roads, not counted.
  _turlar(200, a, [&] { a->sendTextMessage(cerceve); });
  _turlar(200, e, [&] { e->sendTextMessage(cerceve); });
  for (int i = 0; i < kMesaj / kBlok; ++i) {
    const std::vector<double> r = _turlar(kBlok, a, [&] { a->sendTextMessage(cerceve); });
    aktarma.insert(aktarma.end(), r.begin(), r.end());
    const std::vector<double> y = _turlar(kBlok, e, [&] { e->sendTextMessage(cerceve); });
    yanki.insert(yanki.end(), y.begin(), y.end());
  }
  const double a50 = _yuzdelik(aktarma, 0.50), a99 = _yuzdelik(aktarma, 0.99);
  const double e50 = _yuzdelik(yanki, 0.50), e99 = _yuzdelik(yanki, 0.99);
  std::printf("sinyal aktarma (A→sunucu→B→sunucu→A), %d mesaj × %lld B, hız sınırı kapalı\n", kMesaj,
              static_cast<long long>(cerceve.toUtf8().size()));
  std::printf("  aktarma   p50 %8.1f µs   p99 %8.1f µs\n", a50, a99);
  std::printf("  yalın eko p50 %8.1f µs   p99 %8.1f µs   (tek WebSocket, aynı TLS)\n", e50, e99);
  std::printf("  oran      p50 %.2f×   p99 %.2f×   (hedef: p50 ≤ 2×)\n", a50 / e50, a99 / e99);
  a->close();
  b->close();
  e->close();
  sunucu.terminate();
  eko.terminate();
  sunucu.waitForFinished(5000);
  eko.waitForFinished(5000);
  return 0;
}
