// An update downloaded and checked: 200 MiB from nginx over TLS on loopback into a folder,
// hashed while it streams (SurumKontrolServisi::apkIndir: temporary, SHA-256, fsync, move
// into place), against `curl -o` of the same file into the same folder followed by
// `sha256sum` of it. The two alternate, three runs each after one warm-up run of each (the
// file is in the page cache for both); the best of each is printed with their ratio
// (aim ≤ 1.2×), and the growth of this process's peak resident memory over one download
// of ours (aim < 16 MiB).

#include "olay_dongusu.h"

#include "cekirdek/kripto.h"
#include "platform/surec_bilgisi.h"
#include "servisler/internet/surum_kontrol_servisi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace kavilo;

namespace {

// Builds its own test bed in one temporary folder: a pseudo-random package, a self-signed
// certificate and an nginx configuration, served on a loopback port. The lambda in main and the
// curl helper then fetch the same URL in turn, each deleting its file so that the next run starts
// without it. Order matters: files and permissions come before nginx, and nginx must hold its port
// before the first download. A failed step ends the program with code 1, so the final figures rest
// on complete rounds only.
constexpr qint64 kBoyut = 200LL * 1024 * 1024;
constexpr int kTur = 3;
constexpr double MiB = 1024.0 * 1024.0;

// Port 0 lets the system choose. The socket closes on return, which frees the number for nginx to
// bind; a result of 0 means that listening failed.
quint16 gIndirmeBosPort() {
  QTcpServer s;
  return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

bool gIndirmeYaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(veri) == veri.size();
}

// A program to its end with the loop running; wall ms, or -1 when it failed.
double gIndirmeCalistir(const QString &program, const QStringList &arg, QByteArray *cikti = nullptr) {
  QProcess p;
  QEventLoop dongu;
  QObject::connect(&p, &QProcess::finished, &dongu, &QEventLoop::quit);
  // A program that cannot start never emits finished, so without this connection a missing binary
  // would hold the loop for the full 300 s.
  QObject::connect(&p, &QProcess::errorOccurred, &dongu, &QEventLoop::quit);
  QElapsedTimer t;
  t.start();
  p.start(program, arg);
  QTimer::singleShot(300'000, &dongu, &QEventLoop::quit);
  dongu.exec();
  // Taken before the output is read, so that collecting it does not count.
  const double ms = t.nsecsElapsed() / 1e6;
  if (cikti)
    *cikti = p.readAllStandardOutput();
  // Still running here means that the 300 s limit ended the loop. The child is killed and reaped
  // before p goes out of scope.
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(5000);
    return -1;
  }
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

// The reference: curl into the folder, then sha256sum of the file; the digest must match.
double gIndirmeCurl(const QString &url, const QString &ca, const QString &hedef, const QString &beklenen) {
  QElapsedTimer t;
  t.start();
  // With -f curl exits non-zero on an HTTP error instead of saving the error page as the file.
  if (gIndirmeCalistir(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--cacert"), ca,
                                                QStringLiteral("-o"), hedef, url}) < 0)
    return -1;
  QByteArray cikti;
  if (gIndirmeCalistir(QStringLiteral("sha256sum"), {hedef}, &cikti) < 0)
    return -1;
  // The time spans both processes, including their start, but not the deletion below. sha256sum
  // prints the digest first and then the file name, hence the prefix comparison.
  const double ms = t.nsecsElapsed() / 1e6;
  QFile::remove(hedef);
  return cikti.startsWith(beklenen.toLatin1()) ? ms : -1;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);
  const QString kok = ev.filePath(QStringLiteral("kok"));
  const QString hedefKlasor = ev.filePath(QStringLiteral("indirilenler"));
  QDir().mkpath(kok);
  QDir().mkpath(hedefKlasor);
  // nginx's workers run as another user when started by root: they must read the files.
  const auto acik = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                    QFile::ReadOther | QFile::ExeOther;
  // QTemporaryDir creates its folder for the owner alone, so opening kok would not be enough:
  // another user must also be able to pass through the parent.
  QFile::setPermissions(ev.path(), acik);
  QFile::setPermissions(kok, acik);

  const QString sertifika = ev.filePath(QStringLiteral("sertifika.pem"));
  const QString anahtar = ev.filePath(QStringLiteral("anahtar.pem"));
  if (gIndirmeCalistir(QStringLiteral("openssl"),
                       {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                        QStringLiteral("-nodes"), QStringLiteral("-keyout"), anahtar, QStringLiteral("-out"),
                        sertifika, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=IP:127.0.0.1")}) < 0) {
    std::printf("güncelleme indirme: openssl sertifika yapamadı, ölçülmedi\n");
    return 1;
  }
  QFile::setPermissions(anahtar, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);

  // Left uninitialised because fillRange overwrites it all: 209,715,200 bytes are 52,428,800 words
  // of 4 bytes. kBoyut must stay a multiple of 4, or the last bytes remain unset. The fixed seed
  // repeats the same content in each run.
  QByteArray veri(kBoyut, Qt::Uninitialized);
  QRandomGenerator rnd(417);
  rnd.fillRange(reinterpret_cast<quint32 *>(veri.data()), veri.size() / 4);
  const QString ozet = kripto::sha256Hex(veri);
  if (!gIndirmeYaz(kok + QStringLiteral("/kavilo_418.deb"), veri))
    return 1;
  // The digest and the file exist by now; dropping the 200 MiB here keeps them out of the memory
  // readings.
  veri = QByteArray();

  const quint16 port = gIndirmeBosPort();
  const QString conf = ev.filePath(QStringLiteral("nginx.conf"));
  // Each arg call fills the lowest markers left, so the calls must keep this order. The temporary
  // paths point into the folder because nginx's built-in ones may not be writable for an ordinary
  // user. The user line is added only for root, as nginx ignores it otherwise.
  if (!gIndirmeYaz(conf,
                   QStringLiteral("worker_processes 1; pid %1/nginx.pid; error_log %1/nginx-hata.log;\n%2"
                                  "events { worker_connections 64; }\n"
                                  "http { access_log off; client_body_temp_path %1/gv; proxy_temp_path %1/px;\n"
                                  "  fastcgi_temp_path %1/fc; uwsgi_temp_path %1/uw; scgi_temp_path %1/sc;\n"
                                  "  server { listen 127.0.0.1:%3 ssl; ssl_certificate %4; ssl_certificate_key %5;\n"
                                  "    root %6; } }\n")
                       .arg(ev.path(), ::geteuid() == 0 ? QStringLiteral("user root;\n") : QString())
                       .arg(port)
                       .arg(sertifika, anahtar, kok)
                       .toUtf8()))
    return 1;
  QProcess nginx;
  nginx.setProcessChannelMode(QProcess::ForwardedChannels);
  // In the foreground nginx stays the child of this QProcess; as a daemon the started process
  // would exit, and both the state checks and terminate would miss the server.
  nginx.start(QStringLiteral("nginx"), {QStringLiteral("-p"), ev.path(), QStringLiteral("-c"), conf,
                                        QStringLiteral("-g"), QStringLiteral("daemon off;")});
  if (!nginx.waitForStarted(5000)) {
    std::printf("güncelleme indirme: nginx başlamadı, ölçülmedi\n");
    return 1;
  }
  bench::bekleKadar(
      [&] {
        // A failed bind shows that the port is taken, so nginx is listening. A successful one is
        // released at the end of the try and repeated. A dead nginx also ends the wait, and the
        // check below tells the two apart.
        QTcpServer dene;
        return nginx.state() == QProcess::NotRunning || !dene.listen(QHostAddress::LocalHost, port);
      },
      "nginx");
  if (nginx.state() == QProcess::NotRunning) {
    std::printf("güncelleme indirme: nginx durdu, ölçülmedi\n");
    return 1;
  }

  const QString url = QStringLiteral("https://127.0.0.1:%1/kavilo_418.deb").arg(port);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(QSslCertificate::fromPath(sertifika));
  GuncellemeTeklifi teklif;
  teklif.kod = 418;
  teklif.ad = QStringLiteral("beta 418");
  teklif.indirmeLinki = url;
  teklif.sha256 = ozet;

  // One download of ours; wall ms, or -1. `artis`: the peak's growth over it, in bytes.
  auto bizim = [&](qint64 *artis) -> double {
    // The peak is reset so that earlier highs, such as the package buffer, do not count. With 40
    // MiB resident before and a peak of 49 MiB, the growth is 9 MiB.
    const qint64 once = surecYerlesikBellek().value_or(-1);
    const bool sifir = surecTepeBellegiSifirla();
    QElapsedTimer t;
    t.start();
    const SurumKontrolServisi::Indirilen r =
        bench::tamamla(SurumKontrolServisi::apkIndir(teklif, {}, tls, hedefKlasor), "apkIndir");
    const double ms = t.nsecsElapsed() / 1e6;
    const qint64 tepe = surecTepeBellek().value_or(-1);
    // -1 marks a growth that could not be measured: the reset was refused or a reading is missing.
    // The download's time remains valid.
    if (artis)
      *artis = sifir && once > 0 && tepe > 0 ? tepe - once : -1;
    if (r.sonuc != SurumKontrolServisi::Sonuc::tamam)
      return -1;
    QFile::remove(r.yol);
    return ms;
  };
  const QString curlHedef = hedefKlasor + QStringLiteral("/kavilo_418.deb");

  if (bizim(nullptr) < 0 || gIndirmeCurl(url, sertifika, curlHedef, ozet) < 0) {
    std::printf("güncelleme indirme: ısınma indirmesi başarısız\n");
    return 1;
  }
  // Larger than any real time, so the first round replaces both.
  double enIyiBizim = 1e18, enIyiCurl = 1e18;
  qint64 enCokArtis = 0;
  for (int i = 0; i < kTur; ++i) {
    qint64 artis = -1;
    const double b = bizim(&artis);
    const double c = gIndirmeCurl(url, sertifika, curlHedef, ozet);
    if (b < 0 || c < 0) {
      std::printf("güncelleme indirme: %d. tur başarısız\n", i + 1);
      return 1;
    }
    enIyiBizim = std::min(enIyiBizim, b);
    enIyiCurl = std::min(enIyiCurl, c);
    // One unmeasured round makes the result -1 for good: growths of 5, -1 and 7 give 5, -1, -1,
    // and no partial maximum is printed.
    enCokArtis = artis < 0 || enCokArtis < 0 ? -1 : std::max(enCokArtis, artis);
  }
  nginx.terminate();
  nginx.waitForFinished(5000);

  const double mib = kBoyut / MiB;
  std::printf("güncelleme indirme %.0f MiB (nginx, TLS, loopback), en iyisi %d turun:\n", mib, kTur);
  std::printf("  apkIndir (akarken SHA-256, fsync, yerine koyma): %7.0f ms  %5.0f MiB/s\n", enIyiBizim,
              mib / (enIyiBizim / 1000));
  std::printf("  curl -o, sonra sha256sum:                         %7.0f ms  %5.0f MiB/s\n", enIyiCurl,
              mib / (enIyiCurl / 1000));
  // Above 1 our download is the slower one: 960 ms against 800 ms gives 1.20. The aims are only
  // printed; missing them does not change the exit code.
  std::printf("  oran %.2f (hedef ≤ 1.2)\n", enIyiBizim / enIyiCurl);
  if (enCokArtis >= 0)
    std::printf("  tepe bellek artışı bir indirmede: %.1f MiB (hedef < 16)\n", enCokArtis / MiB);
  else
    std::printf("  tepe bellek artışı ölçülemedi (clear_refs reddedildi)\n");
  return 0;
}
