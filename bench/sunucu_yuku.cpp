// The signalling server under the load of 2 000 devices: one load process opens 2 000
// TLS WebSockets, registers each, pairs them in twos (each of a pair asks about the
// other: a pairing the server sees), then every device sends its 30 s heartbeat and asks
// for its partner's presence, and a tenth of them reconnect each period (presence
// fan-out to the partner). Over a 60 s window the loaded server's resident memory and
// CPU are printed beside the same server idle, started in the same run and measured over
// the same window; the aims are below 300 MB and below 5 % of one core.
//
//   bench_sunucu_yuku [istemci sayısı] [pencere saniyesi]

#include "sinyal_yardimci.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

struct Istemci {
  QWebSocket *ws = nullptr;
  QString id;
  QString es;
  bool kayitli = false;
  int cevrimiciBildirimi = 0;
  int adresYaniti = 0;
};

QString _kayitCercevesi(const QString &id) {
  return QStringLiteral(R"({"tip":"kayit","cihazId":"%1","oturumDestek":true,"kullaniciId":"%1","kullaniciAdi":"",)"
                        R"("cihazAdi":"Yuk","platform":"pc","dil":"tr","cihazDonanimId":"h","yerelIp":"192.168.1.20",)"
                        R"("yerelPort":34801,"altAg":"192.168.1"})")
      .arg(id);
}

// Opens `c`'s socket and registers it (with its key from the first registration).
void _baglan(Istemci &c, const QString &url, const QSslConfiguration &tls, QHash<QString, QString> &anahtarlar) {
  c.kayitli = false;
  c.ws = new QWebSocket;
  c.ws->setSslConfiguration(tls);
  QObject::connect(c.ws, &QWebSocket::connected, c.ws, [&c, &anahtarlar] {
    QString kayit = _kayitCercevesi(c.id);
    if (anahtarlar.contains(c.id))
      kayit.insert(kayit.indexOf(QLatin1String("\"kullaniciId\"")),
                   QStringLiteral("\"oturumAnahtari\":\"%1\",").arg(anahtarlar.value(c.id)));
    c.ws->sendTextMessage(kayit);
  });
  QObject::connect(c.ws, &QWebSocket::textMessageReceived, c.ws, [&c, &anahtarlar](const QString &m) {
    const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
    const QString tip = o.value(QStringLiteral("tip")).toString();
    if (tip == QLatin1String("kayit_onay")) {
      c.kayitli = true;
      if (o.contains(QStringLiteral("oturumAnahtari")))
        anahtarlar.insert(c.id, o.value(QStringLiteral("oturumAnahtari")).toString());
    } else if (tip == QLatin1String("cihaz_cevrimici")) {
      ++c.cevrimiciBildirimi;
    } else if (tip == QLatin1String("adres_yaniti")) {
      ++c.adresYaniti;
    }
  });
  c.ws->open(QUrl(url));
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uyg(argc, argv);
  const int n = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt() / 2 * 2) : 2000;
  const int pencere = argc > 2 ? std::max(30, QByteArray(argv[2]).toInt()) : 60;

  QTemporaryDir d;
  const auto sertifikalar = bench_sinyal::sertifikaYap(d);
  QProcess yuklu, bos;
  const QString url = bench_sinyal::sunucuBaslat(yuklu, d, sertifikalar, QStringLiteral("yuklu.sqlite"));
  bench_sinyal::sunucuBaslat(bos, d, sertifikalar, QStringLiteral("bos.sqlite"));
  const QSslConfiguration tls = bench_sinyal::istemciTls(sertifikalar.first);

  std::vector<Istemci> istemciler(static_cast<std::size_t>(n));
  QHash<QString, QString> anahtarlar;
  for (int i = 0; i < n; ++i) {
    istemciler[std::size_t(i)].id = QStringLiteral("yuk-%1").arg(i, 5, 10, QLatin1Char('0'));
    istemciler[std::size_t(i)].es = QStringLiteral("yuk-%1").arg(i ^ 1, 5, 10, QLatin1Char('0'));
  }
  QElapsedTimer t;
  t.start();
  // In batches, so that the handshakes do not all time out together; each smaller than
  // the server's bound on one address's connections not yet registered (all of these
  // come from one address, and the server closes the 65th at once).
  constexpr int kParti = 50;
  static_assert(kParti < 64);
  for (int i = 0; i < n; i += kParti) {
    for (int j = i; j < std::min(n, i + kParti); ++j)
      _baglan(istemciler[std::size_t(j)], url, tls, anahtarlar);
    const bool tamam = bench_sinyal::bekle([&] {
      for (int j = i; j < std::min(n, i + kParti); ++j)
        if (!istemciler[std::size_t(j)].kayitli)
          return false;
      return true;
    }, 60000);
    if (!tamam) {
      std::fprintf(stderr, "kayıt tamamlanmadı (%d..)\n", i);
      return 1;
    }
  }
  const double kayitSn = double(t.elapsed()) / 1000.0;
  // Pairing in twos: each asks about its partner.
  for (Istemci &c : istemciler)
    c.ws->sendTextMessage(QStringLiteral(R"({"tip":"adres_sorgu","hedefCihazId":"%1"})").arg(c.es));
  bench_sinyal::bekle([&] {
    for (const Istemci &c : istemciler)
      if (c.adresYaniti < 1)
        return false;
    return true;
  });

  // The measured window: heartbeats and presence questions spread over each 30 s, and a
  // tenth of the devices reconnecting each period.
  const double yukluCpu0 = bench_sinyal::cpuSaniye(yuklu.processId()), bosCpu0 = bench_sinyal::cpuSaniye(bos.processId());
  QElapsedTimer olcum;
  olcum.start();
  int sira = 0, yenidenBaglanan = 0;
  QTimer tik;
  const int adimMs = 30'000 / n;
  QObject::connect(&tik, &QTimer::timeout, [&] {
    Istemci &c = istemciler[std::size_t(sira % n)];
    if (c.kayitli) {
      if (sira % 10 == 0 && sira < n * (pencere / 30)) {
        c.ws->close();
        c.ws->deleteLater();
        _baglan(c, url, tls, anahtarlar);
        ++yenidenBaglanan;
      } else {
        c.ws->sendTextMessage(QStringLiteral(R"({"tip":"nabiz"})"));
        c.ws->sendTextMessage(QStringLiteral(R"({"tip":"adres_sorgu","hedefCihazId":"%1"})").arg(c.es));
      }
    }
    ++sira;
  });
  tik.start(std::max(1, adimMs));
  qint64 yukluRssEnCok = 0;
  bench_sinyal::bekle([&] {
    yukluRssEnCok = std::max(yukluRssEnCok, bench_sinyal::rssKb(yuklu.processId()));
    return olcum.elapsed() >= pencere * 1000;
  }, (pencere + 30) * 1000);
  tik.stop();
  const double sure = double(olcum.elapsed()) / 1000.0;
  const double yukluCpu = (bench_sinyal::cpuSaniye(yuklu.processId()) - yukluCpu0) / sure * 100.0;
  const double bosCpu = (bench_sinyal::cpuSaniye(bos.processId()) - bosCpu0) / sure * 100.0;
  const qint64 yukluRss = bench_sinyal::rssKb(yuklu.processId()), bosRss = bench_sinyal::rssKb(bos.processId());
  int bildirim = 0;
  for (const Istemci &c : istemciler)
    bildirim += c.cevrimiciBildirimi;

  std::printf("sinyal sunucusu yükü: %d cihaz ikişer eşli (kayıt %.1f s), %.0f s pencere, 30 s nabız ve varlık sorusu,\n"
              "  %d yeniden bağlanma (%d cihaz_cevrimici bildirimi)\n",
              n, kayitSn, sure, yenidenBaglanan, bildirim);
  std::printf("  yüklü sunucu  RSS %7.1f MB (en çok %7.1f MB)   CPU %5.2f %% (bir çekirdeğin)\n", double(yukluRss) / 1024.0,
              double(yukluRssEnCok) / 1024.0, yukluCpu);
  std::printf("  boş sunucu    RSS %7.1f MB                      CPU %5.2f %%\n", double(bosRss) / 1024.0, bosCpu);
  std::printf("  oran          RSS %.2f×   (hedef: < 300 MB ve bir çekirdeğin < %%5'i)\n",
              double(yukluRss) / double(std::max<qint64>(1, bosRss)));
  for (Istemci &c : istemciler)
    c.ws->abort();
  yuklu.terminate();
  bos.terminate();
  yuklu.waitForFinished(10000);
  bos.waitForFinished(10000);
  return 0;
}
