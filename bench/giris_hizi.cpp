// Sign-ins per second: one client per password thread of kavilo-sunucu (started with
// --sifre-is T) signs in again and again for 20 s, beside scrypt alone on T threads of
// this process over the same time (the same parameters: N 2^15, r 8, p 1). The aim is
// at least 0.8× scrypt's rate. `openssl kdf … SCRYPT` is run once as a check of the
// parameters and the digest.
//
//   bench_giris_hizi [iş parçacığı] [saniye]

#include "sinyal_yardimci.h"

#include "cekirdek/hesap_kurallari.h"
#include "cekirdek/kripto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Compares the server's rate of complete sign-ins with the rate at which this process can check
// the same password by itself. main first checks the scrypt parameters against openssl, then
// starts the server, creates one account and registers one client per password thread. The clients
// sign in for the given time, each sending its next request when an answer arrives. Only after
// their last answers does the scrypt part run, on the same number of threads, so the two loads do
// not overlap.
const QString kSifre = QStringLiteral("Parola123");

struct Girisci {
  QWebSocket *ws = nullptr;
  QString id;
  int tamam = 0;
  int hata = 0;
  bool durdu = false;
};

QString _giris(const QString &id) {
  // The account name and password must match those of the account main creates. Both arguments go
  // into the JSON text unescaped, so they must not hold quotes or backslashes.
  return QStringLiteral(R"({"tip":"hesap_giris","cihazId":"%1","oturumDestek":true,"cihazAdi":"B","platform":"pc",)"
                        R"("cihazDonanimId":"h","kimlik":"hizli","sifre":"%2"})")
      .arg(id, kSifre);
}

QString _kayit(const QString &id) {
  return QStringLiteral(R"({"tip":"kayit","cihazId":"%1","oturumDestek":true})").arg(id);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uyg(argc, argv);
  // Text that is not a number converts to 0, which the limits turn into 1 thread and 5 seconds.
  // Without an argument the thread count is the machine's ideal count, at most 4.
  const int is = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : std::min(4, QThread::idealThreadCount());
  const int saniye = argc > 2 ? std::max(5, QByteArray(argv[2]).toInt()) : 20;

  // The check: our scrypt against openssl's on one salt.
  const QByteArray tuz = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
  QProcess openssl;
  QElapsedTimer t;
  t.start();
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
                 QStringLiteral("pass:") + kSifre, QStringLiteral("-kdfopt"), QStringLiteral("hexsalt:") + QString::fromLatin1(tuz.toHex()),
                 QStringLiteral("-kdfopt"), QStringLiteral("n:32768"), QStringLiteral("-kdfopt"), QStringLiteral("r:8"),
                 QStringLiteral("-kdfopt"), QStringLiteral("p:1"), QStringLiteral("SCRYPT")});
  openssl.waitForFinished(30000);
  const double opensslMs = double(t.elapsed());
  // openssl prints the digest as hex pairs joined by colons; removing these and lowering the case
  // gives the form of toHex. If openssl cannot run, the text is empty and the check prints FARKLI,
  // but the benchmark goes on.
  const QByteArray opensslOzet = openssl.readAllStandardOutput().trimmed().replace(':', "").toLower();
  const QByteArray bizim = kavilo::kripto::scrypt(kSifre.toUtf8(), tuz, 1 << 15, 8, 1, 32).toHex();
  std::printf("denetim: openssl kdf SCRYPT %s (%.0f ms, süreç açılışı dahil), bizimki %s\n",
              opensslOzet == bizim ? "aynı" : "FARKLI", opensslMs, bizim.constData());

  QTemporaryDir d;
  const auto sertifikalar = bench_sinyal::sertifikaYap(d);
  QProcess sunucu;
  const QString url = bench_sinyal::sunucuBaslat(sunucu, d, sertifikalar, QStringLiteral("giris.sqlite"),
                                                 {QStringLiteral("--sifre-is"), QString::number(is)});
  const QSslConfiguration tls = bench_sinyal::istemciTls(sertifikalar.first);

  // The account, then one signed-in client per thread.
  QWebSocket *kurucu = bench_sinyal::ac(url, tls);
  kurucu->sendTextMessage(_kayit(QStringLiteral("giris-kurucu")));
  bench_sinyal::yanit(kurucu, QStringLiteral("kayit_onay"));
  kurucu->sendTextMessage(QStringLiteral(R"({"tip":"hesap_olustur","cihazId":"giris-kurucu","oturumDestek":true,)"
                                         R"("cihazAdi":"K","platform":"pc","cihazDonanimId":"h","eposta":"h@ornek.com",)"
                                         R"("telefon":"","kullaniciAdi":"hizli","sifre":"%1"})")
                              .arg(kSifre));
  if (!bench_sinyal::yanit(kurucu, QStringLiteral("hesap_sonuc")).value(QStringLiteral("ok")).toBool()) {
    std::fprintf(stderr, "hesap oluşturulamadı\n");
    return 1;
  }
  // Sized once and not changed afterwards: the message handlers below keep references to its
  // elements, which a reallocation would leave dangling.
  std::vector<Girisci> girisciler(static_cast<std::size_t>(is));
  for (int i = 0; i < is; ++i) {
    Girisci &g = girisciler[std::size_t(i)];
    g.id = QStringLiteral("giris-%1").arg(i);
    g.ws = bench_sinyal::ac(url, tls);
    g.ws->sendTextMessage(_kayit(g.id));
    bench_sinyal::yanit(g.ws, QStringLiteral("kayit_onay"));
  }

  // Scrypt alone on as many threads, for the same time, started with the sign-ins.
  const QString kayit = kavilo::hesap::sifreOzetiYap(kSifre, tuz);
  std::atomic<bool> dur{false};
  std::atomic<int> scryptSayisi{0};
  std::vector<std::thread> isciler;
  bool surdur = true;
  for (Girisci &g : girisciler) {
    // Runs on the main thread's event loop, as do the waits, so the counters and surdur need no
    // atomics. Each answer, good or bad, triggers the next request, which keeps one sign-in per
    // client under way. Once surdur is false, the next answer marks the client as stopped instead.
    QObject::connect(g.ws, &QWebSocket::textMessageReceived, g.ws, [&g, &surdur](const QString &m) {
      const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
      if (o.value(QStringLiteral("tip")).toString() != QLatin1String("hesap_giris_sonuc"))
        return;
      if (o.value(QStringLiteral("ok")).toBool())
        ++g.tamam;
      else
        ++g.hata;
      if (surdur)
        g.ws->sendTextMessage(_giris(g.id));
      else
        g.durdu = true;
    });
  }
  // The sign-ins alone, then scrypt alone: each has the machine's cores to itself.
  t.restart();
  // One first request per client starts the chain; the handler sends the rest.
  for (Girisci &g : girisciler)
    g.ws->sendTextMessage(_giris(g.id));
  bench_sinyal::bekle([&] { return t.elapsed() >= saniye * 1000; }, (saniye + 10) * 1000);
  // The time and the sums are taken together, before the loop runs again. Answers still on their
  // way arrive in the wait below and are not in giris, so the rate counts only sign-ins finished
  // within girisSure.
  surdur = false;
  const double girisSure = double(t.elapsed()) / 1000.0;
  int giris = 0, hata = 0;
  for (const Girisci &g : girisciler) {
    giris += g.tamam;
    hata += g.hata;
  }
  // Waits for each client's last answer, so that the server is no longer hashing when the scrypt
  // threads start.
  bench_sinyal::bekle([&] {
    for (const Girisci &g : girisciler)
      if (!g.durdu)
        return false;
    return true;
  });
  t.restart();
  for (int i = 0; i < is; ++i)
    isciler.emplace_back([&] {
      while (!dur.load()) {
        // The stored record is checked as a sign-in would check it, and only a match counts. Its
        // salt is the one used for the openssl comparison.
        if (kavilo::hesap::sifreOzetiDogrula(kSifre, kayit))
          scryptSayisi.fetch_add(1);
      }
    });
  std::this_thread::sleep_for(std::chrono::seconds(saniye));
  dur.store(true);
  for (std::thread &i : isciler)
    i.join();
  // Read after the joins: a thread finishes the check it is in when dur is set, and that check is
  // counted, so its time has to be included too.
  const double scryptSure = double(t.elapsed()) / 1000.0;

  const double girisHizi = double(giris) / girisSure, scryptHizi = double(scryptSayisi.load()) / scryptSure;
  std::printf("oturum açma hızı, %d istemci / %d parola iş parçacığı, %.0f s\n", is, is, girisSure);
  std::printf("  oturum açma   %7.2f /s   (%d tamam, %d hata)\n", girisHizi, giris, hata);
  std::printf("  yalın scrypt  %7.2f /s   (%d iş parçacığında, N 2^15 r 8 p 1)\n", scryptHizi, is);
  std::printf("  oran          %.2f×   (hedef: ≥ 0.8×)\n", girisHizi / scryptHizi);
  sunucu.terminate();
  sunucu.waitForFinished(10000);
  return 0;
}
