// The LAN media HTTP port over loopback against nginx serving the same folder on the same
// address, both fetched by the same curl: one 512 MiB file in one stream, the same file in
// four parallel ranges (four curl processes), 2000 files of 20 KiB in one curl run (one
// kept-alive connection), and the same 2000 files fetched by eight such runs at once
// (eight connections, 16 000 answers). Each figure is the best of three, taken in turns, and is
// printed beside nginx's as a ratio. nginx runs from a configuration in a temporary
// folder and is stopped by its process id.

#include "olay_dongusu.h"
#include "platform/saat_dilimi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_medya_http_sunucusu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace kavilo;

namespace {

// Seeds a temporary home with generated files and matching database rows, serves them from
// LanMedyaHttpSunucusu inside this process and from nginx as a child process, then times curl
// against both. Setup order matters: the environment comes before the database, files and rows
// before the servers, and both ports before the URL lists that contain them. birlikteCalistir
// takes each timing in a nested event loop, because our server needs this thread while curl runs.
// A Sunucu entry holds one side's URLs and best times in seconds, from which main derives the
// rates and ratios at the end.
const QString kIp = QStringLiteral("127.0.0.41");
// The device row, the accepted-token set and our URLs share this one value, so they stay in
// agreement when it changes.
const QString kToken = QString(64, u'4');
constexpr qint64 kBuyuk = 512LL * 1024 * 1024;
constexpr int kKucukSayisi = 2000;
constexpr qint64 kKucuk = 20 * 1024;
constexpr std::size_t kBaglanti = 8;

// Pads the index to 32 hex digits, so 255 becomes thirty zeros followed by "ff". Rows and request
// URLs both get their key here, which is what ties a request to its file.
QString anahtar(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

// Repeats a 1 MiB block and cuts the last write to what is left: a 20 KiB file is a single write
// of 20480 bytes. Returns false when the file can't be opened or a write comes up short.
bool dosyaYaz(const QString &yol, qint64 boyut) {
  QFile f(yol);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  QByteArray blok(1 << 20, '\0');
  // 131 is odd, so the pattern runs through all 256 byte values before it repeats: 0, 131, 6 and
  // so on.
  for (qsizetype i = 0; i < blok.size(); ++i)
    blok[i] = char((i * 131) & 0xff);
  for (qint64 yazilan = 0; yazilan < boyut;) {
    const qint64 n = std::min<qint64>(blok.size(), boyut - yazilan);
    if (f.write(blok.constData(), n) != n)
      return false;
    yazilan += n;
  }
  return true;
}

// Runs the processes side by side while the event loop keeps turning (our server asks
// the UI thread for every decision); the seconds until the last one ended, or -1.
double birlikteCalistir(const std::vector<QStringList> &komutlar) {
  std::vector<std::unique_ptr<QProcess>> p;
  // Counts the processes still running; the handler that brings it to zero ends the loop, so a
  // failure doesn't cut the wait for the others short.
  int kalan = int(komutlar.size());
  bool hata = false;
  QEventLoop dongu;
  QElapsedTimer t;
  // The clock starts before the processes do, so curl's start-up is part of the figure for both
  // servers.
  t.start();
  for (const QStringList &k : komutlar) {
    p.push_back(std::make_unique<QProcess>());
    QProcess *s = p.back().get();
    QObject::connect(s, &QProcess::finished, &dongu, [&, s](int kod, QProcess::ExitStatus st) {
      if (kod != 0 || st != QProcess::NormalExit) {
        hata = true;
        std::fprintf(stderr, "%s\n", s->readAllStandardError().constData());
      }
      if (--kalan == 0)
        dongu.quit();
    });
    s->start(k.first(), k.mid(1));
  }
  dongu.exec();
  const double sn = t.nsecsElapsed() / 1e9;
  return hata ? -1 : sn;
}

// With -f, curl exits non-zero on an HTTP error status, so a refused request fails the run instead
// of passing as a fast one. An empty aralik fetches the whole file.
QStringList curlKomutu(const QString &url, const QString &aralik = {}) {
  QStringList k{QStringLiteral("curl"), QStringLiteral("-sf"), QStringLiteral("-o"), QStringLiteral("/dev/null")};
  if (!aralik.isEmpty())
    k << QStringLiteral("-r") << aralik;
  return k << url;
}

struct Sunucu {
  QString ad;
  std::function<QString(int)> kucukUrl;
  QString buyukUrl;
  // The large starting values make the first measured run replace them through std::min.
  double tek = 1e9, dort = 1e9, kucuk = 1e9, sekiz = 1e9;
};

// Port 0 lets the system choose a free port. The listener closes on return, which leaves the port
// for nginx to bind.
quint16 bosPort() {
  QTcpServer s;
  s.listen(QHostAddress(kIp), 0);
  return s.serverPort();
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  QCoreApplication app(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);
  qputenv("KAVILO_LAN_ADRESI", kIp.toLatin1());
  const QString kok = ev.filePath(QStringLiteral("medya"));
  QDir().mkpath(kok);

  Veritabani db;
  {
    auto k = KlasorlerCompanion::insert(kok);
    k.aktif = true;
    bench::tamamla(db.klasorler().klasorEkle(k));
    auto c = CihazlarCompanion::insert(QStringLiteral("b"), QStringLiteral("B"));
    c.guvenToken = kToken;
    c.katman = 0;
    bench::tamamla(db.cihazlar().cihazKaydet(c));
  }
  std::vector<OgelerCompanion> satirlar;
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  // Only collects the row in memory; all rows are saved in one batch below. The name doubles as
  // the relative path because the files lie directly in kok, and boyut must equal the size written
  // to disk.
  auto satir = [&](int i, const QString &ad, qint64 boyut) {
    auto c = OgelerCompanion::insert(anahtar(i), kok, ad, QStringLiteral("belge"), an, an);
    c.cihazId = QString();
    c.goreliYol = ad;
    c.boyut = boyut;
    satirlar.push_back(c);
  };
  if (!dosyaYaz(kok + QStringLiteral("/buyuk.bin"), kBuyuk))
    return 1;
  // Key 0 belongs to the big file and keys 1 to 2000 to the small ones, so the URL builders can
  // rely on the index alone.
  satir(0, QStringLiteral("buyuk.bin"), kBuyuk);
  for (int i = 1; i <= kKucukSayisi; ++i) {
    const QString ad = QStringLiteral("k%1.bin").arg(i);
    if (!dosyaYaz(kok + u'/' + ad, kKucuk))
      return 1;
    satir(i, ad, kKucuk);
  }
  bench::tamamla(db.ogeler().ogeleriTopluKaydet(satirlar));

  LanMedyaHttpSunucusu::Secenekler sec;
  // Port 0 means the real port is known only after baslat, so the URLs read it from bizim.port().
  sec.port = 0;
  LanMedyaHttpSunucusu bizim(db, std::make_shared<GuvenTokenKumesi>(QStringList{kToken}), nullptr, {}, sec);
  if (!bench::tamamla(bizim.baslat()))
    return 1;

  // nginx on the same address, serving the same folder.
  const quint16 nginxPort = bosPort();
  const QString conf = ev.filePath(QStringLiteral("nginx.conf"));
  {
    // The inner scope closes the file, which flushes the configuration before nginx reads it. The
    // temp paths keep nginx inside ev, and "user root" is added only when running as root, since
    // the workers would otherwise switch to an account that can't enter the private temporary
    // folder.
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    // As many workers as our server has threads (four).
    f.write(QStringLiteral("worker_processes 4; pid %1/nginx.pid; error_log %1/nginx-hata.log;\n"
                           "%2"
                           "events { worker_connections 256; }\n"
                           "http { access_log off; sendfile on; tcp_nopush on; keepalive_requests 100000;\n"
                           "  client_body_temp_path %1/gv; proxy_temp_path %1/px; fastcgi_temp_path %1/fc;\n"
                           "  uwsgi_temp_path %1/uw; scgi_temp_path %1/sc;\n"
                           "  server { listen %3:%4; root %5; } }\n")
                .arg(ev.path(), ::geteuid() == 0 ? QStringLiteral("user root;\n") : QString(), kIp)
                .arg(nginxPort)
                .arg(kok)
                .toUtf8());
  }
  QProcess nginx;
  // With "daemon off" nginx stays in the foreground as our direct child, so terminate and
  // waitForFinished act on its master process.
  nginx.start(QStringLiteral("nginx"), {QStringLiteral("-p"), ev.path(), QStringLiteral("-c"), conf,
                                        QStringLiteral("-g"), QStringLiteral("daemon off;")});
  if (!nginx.waitForStarted(5000))
    return 1;
  // A failed listen on the port means nginx has it, which ends the wait.
  bench::bekleKadar(
      [&] {
        QTcpServer dene;
        return !dene.listen(QHostAddress(kIp), nginxPort);
      },
      "nginx");

  const QString bizimKok = QStringLiteral("http://%1:%2").arg(kIp).arg(bizim.port());
  const QString nginxKok = QStringLiteral("http://%1:%2").arg(kIp).arg(nginxPort);
  // The order is relied on later: index 0 is ours and 1 is nginx, both for the list files and for
  // the printed ratios. The lambdas hold references to bizimKok and nginxKok, which must outlive
  // this vector.
  std::vector<Sunucu> sunucular{
      {QStringLiteral("LanMedyaHttpSunucusu"),
       [&](int i) { return bizimKok + QStringLiteral("/medya/") + anahtar(i) + QStringLiteral("?token=") + kToken; },
       bizimKok + QStringLiteral("/medya/") + anahtar(0) + QStringLiteral("?token=") + kToken},
      {QStringLiteral("nginx"), [&](int i) { return nginxKok + QStringLiteral("/k%1.bin").arg(i); },
       nginxKok + QStringLiteral("/buyuk.bin")},
  };
  const QString curlListesi = ev.filePath(QStringLiteral("liste-%1.txt"));
  for (std::size_t s = 0; s < sunucular.size(); ++s) {
    // Each list is closed at the end of its iteration, before curl reads it. Every url line has
    // its own output line because curl pairs them one to one.
    QFile f(curlListesi.arg(s));
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    for (int i = 1; i <= kKucukSayisi; ++i)
      f.write(QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n").arg(sunucular[s].kucukUrl(i)).toUtf8());
  }

  // The same requests with a token that is not accepted: refused on the server's thread,
  // before any look-up.
  const QString redListesi = ev.filePath(QStringLiteral("liste-red.txt"));
  {
    QFile f(redListesi);
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    for (int i = 1; i <= kKucukSayisi; ++i)
      f.write(
          QStringLiteral("url = \"%1/medya/%2?token=x\"\noutput = \"/dev/null\"\n").arg(bizimKok, anahtar(i)).toUtf8());
  }
  double red = 1e9;
  // HTTP ranges include their last byte, hence the -1 below: the second range is
  // 134217728-268435455. The size divides evenly by 4, so the ranges cover the file without gap or
  // overlap.
  const qint64 ceyrek = kBuyuk / 4;
  for (int tekrar = 0; tekrar < 3; ++tekrar) {
    for (std::size_t s = 0; s < sunucular.size(); ++s) {
      Sunucu &u = sunucular[s];
      const double tek = birlikteCalistir({curlKomutu(u.buyukUrl)});
      std::vector<QStringList> dortlu;
      for (int i = 0; i < 4; ++i)
        dortlu.push_back(curlKomutu(u.buyukUrl, QStringLiteral("%1-%2").arg(i * ceyrek).arg((i + 1) * ceyrek - 1)));
      const double dort = birlikteCalistir(dortlu);
      const QStringList liste{QStringLiteral("curl"), QStringLiteral("-sf"), QStringLiteral("-K"), curlListesi.arg(s)};
      const double kucuk = birlikteCalistir({liste});
      const double sekiz = birlikteCalistir(std::vector<QStringList>(kBaglanti, liste));
      if (tek < 0 || dort < 0 || kucuk < 0 || sekiz < 0) {
        std::fprintf(stderr, "%s: curl başarısız\n", qPrintable(u.ad));
        return 1;
      }
      u.tek = std::min(u.tek, tek);
      u.dort = std::min(u.dort, dort);
      u.kucuk = std::min(u.kucuk, kucuk);
      u.sekiz = std::min(u.sekiz, sekiz);
    }
    // Runs without -f, so the expected refusals don't turn into a failing exit code.
    red = std::min(
        red, birlikteCalistir({{QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-K"), redListesi}}));
  }
  // nginx must be gone before ev removes the folder with its configuration and pid file.
  nginx.terminate();
  nginx.waitForFinished(5000);

  const Sunucu &b = sunucular[0], &n = sunucular[1];
  const double mib = kBuyuk / 1048576.0;
  // The ratio divides nginx's time by ours, which equals our rate over nginx's: 0.625 s against
  // 0.5 s is 819 against 1024 MiB/s, or 0.80. Above 1 means ours is faster.
  std::printf("tek akış %.0f MiB: bizim %.0f MiB/s, nginx %.0f MiB/s, oran %.2f\n", mib, mib / b.tek, mib / n.tek,
              n.tek / b.tek);
  std::printf("dört paralel aralık: bizim %.0f MiB/s, nginx %.0f MiB/s, oran %.2f\n", mib / b.dort, mib / n.dort,
              n.dort / b.dort);
  // The target is only printed; missing it doesn't change the exit code.
  std::printf("%d × %lld KiB tek bağlantıda: bizim %.0f istek/s, nginx %.0f istek/s, oran %.2f (hedef >= 0.8)\n",
              kKucukSayisi, kKucuk / 1024, kKucukSayisi / b.kucuk, kKucukSayisi / n.kucuk, n.kucuk / b.kucuk);
  // Each of the eight runs fetches the full list, so the rate counts 16 000 answers.
  const double sekizIstek = double(kBaglanti) * kKucukSayisi;
  std::printf("%d × %lld KiB, %zu bağlantıda: bizim %.0f istek/s, nginx %.0f istek/s, oran %.2f (hedef >= 0.8)\n",
              kKucukSayisi, kKucuk / 1024, kBaglanti, sekizIstek / b.sekiz, sekizIstek / n.sekiz, n.sekiz / b.sekiz);
  std::printf("aynı istekler reddedilen token ile (sunucunun iş parçacığında red): bizim %.0f istek/s\n",
              kKucukSayisi / red);
  return 0;
}
