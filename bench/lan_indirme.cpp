// File downloads from a peer over loopback, each beside a reference measured in the same
// run:
// - 1 GiB from nginx by LanParalelIndir (probe, four ranges, written on workers into the
//   hidden temporary file, synced and renamed), against `curl -o file` and
//   `aria2c -x4 -s4` fetching the same URL into the same folder;
// - 256 MiB over the sync port ("file_request" answered by our LanSenkronSunucusu in
//   this process, deciphered chunk by chunk into the temporary file), against a loop in
//   this process doing the receiving end's own work on the same payload: the base64 text
//   of each 524,288-byte enciphered chunk decoded, deciphered (OpenSSL EVP) and appended to
//   a file, the tag checked at the end; beside it the same loop syncing the file at its end
//   (the download syncs its file before the rename), and, as before,
//   `openssl speed -evp chacha20-poly1305` on one core.
// Ratios above 1 mean ours was faster.

#include "cekirdek/lan_tel_sifreleme.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_paralel_indir.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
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
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <vector>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <optional>

using namespace kavilo;

namespace {

constexpr qint64 kBuyuk = 1LL << 30;
constexpr qint64 kTcpBoyut = 256LL << 20;
const QString kToken = QString(64, u'6');
const QString kUuid = QString(32, u'7');

template <typename T>
T bitir(QCoro::Task<T> g) {
  QEventLoop dongu;
  std::optional<T> sonuc;
  auto sarici = [&]() -> QCoro::Task<void> {
    sonuc.emplace(co_await std::move(g));
    dongu.quit();
  };
  auto t = sarici();
  if (!sonuc)
    dongu.exec();
  return std::move(*sonuc);
}

bool dosyaYap(const QString &yol, qint64 n) {
  QFile f(yol);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  QByteArray blok(8 << 20, Qt::Uninitialized);
  quint32 x = 1;
  for (qint64 i = 0; i < blok.size(); ++i) {
    x = x * 1103515245u + 12345u;
    blok[i] = char(x >> 24);
  }
  for (qint64 yazilan = 0; yazilan < n; yazilan += blok.size())
    if (f.write(blok.constData(), std::min<qint64>(blok.size(), n - yazilan)) <= 0)
      return false;
  return true;
}

double sure(const QString &program, const QStringList &arg) {
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start(program, arg);
  if (!p.waitForFinished(120'000) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s başarısız: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return -1;
  }
  return t.nsecsElapsed() / 1e9;
}

quint16 bosPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// The one-core ChaCha20-Poly1305 rate of the openssl tool on 16 KiB buffers, in bytes/s.
double opensslHizi() {
  QProcess p;
  p.start(QStringLiteral("openssl"),
          {QStringLiteral("speed"), QStringLiteral("-evp"), QStringLiteral("chacha20-poly1305"),
           QStringLiteral("-seconds"), QStringLiteral("2"), QStringLiteral("-bytes"), QStringLiteral("16384")});
  if (!p.waitForFinished(60'000))
    return -1;
  const QString cikti = QString::fromUtf8(p.readAllStandardOutput());
  // The table's last line: "ChaCha20-Poly1305  <rate>k" (thousands of bytes per second).
  const QRegularExpression re(QStringLiteral("(?i)chacha20-poly1305\\s+([0-9.]+)k\\s*$"),
                              QRegularExpression::MultilineOption);
  const auto m = re.match(cikti);
  return m.hasMatch() ? m.captured(1).toDouble() * 1000.0 : -1;
}

// The wire's own work for one file of `boyut` bytes, timed: each chunk's base64 text
// decoded, deciphered and written to `yol`, the tag checked at the end. The payload (nonce,
// ChaCha20-Poly1305 ciphertext, tag) and its base64 chunks are made before the clock
// starts. `esitle`: the file is also synced to disk before the clock stops (a download
// that is renamed into place syncs it first). Seconds, or -1 on a failure.
double telIsiDongusu(const QString &yol, qint64 boyut, bool esitle = false) {
  unsigned char anahtar[32], nonce[12];
  if (RAND_bytes(anahtar, sizeof anahtar) != 1 || RAND_bytes(nonce, sizeof nonce) != 1)
    return -1;
  QByteArray yuk(qsizetype(12 + boyut + 16), Qt::Uninitialized);
  std::memcpy(yuk.data(), nonce, 12);
  {
    QByteArray duz(qsizetype(boyut), Qt::Uninitialized);
    for (qsizetype i = 0; i < duz.size(); ++i)
      duz[i] = char((i * 131) & 0xff);
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    int n = 0, son = 0;
    const bool tamam = EVP_EncryptInit_ex(c, EVP_chacha20_poly1305(), nullptr, anahtar, nonce) == 1 &&
                       EVP_EncryptUpdate(c, reinterpret_cast<unsigned char *>(yuk.data()) + 12, &n,
                                         reinterpret_cast<const unsigned char *>(duz.constData()), int(boyut)) == 1 &&
                       EVP_EncryptFinal_ex(c, reinterpret_cast<unsigned char *>(yuk.data()) + 12 + n, &son) == 1 &&
                       EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_GET_TAG, 16, yuk.data() + 12 + boyut) == 1;
    EVP_CIPHER_CTX_free(c);
    if (!tamam)
      return -1;
  }
  std::vector<QByteArray> parcalar;
  for (qsizetype i = 0; i < yuk.size(); i += LanTelSifreleme::kParcaBoyutu) {
    const qsizetype n = std::min<qsizetype>(LanTelSifreleme::kParcaBoyutu, yuk.size() - i);
    QByteArray b64(4 * ((n + 2) / 3) + 1, Qt::Uninitialized);
    b64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char *>(b64.data()),
                               reinterpret_cast<const unsigned char *>(yuk.constData() + i), int(n)));
    parcalar.push_back(std::move(b64));
  }
  yuk = QByteArray();

  QElapsedTimer t;
  t.start();
  const int fd = ::open(QFile::encodeName(yol).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return -1;
  EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
  std::vector<unsigned char> cozulen(std::size_t(LanTelSifreleme::kParcaBoyutu) + 64);
  std::vector<unsigned char> duz(std::size_t(LanTelSifreleme::kParcaBoyutu) + 64);
  unsigned char artik[16];
  int artikBoyu = 0; // the last bytes seen, held back: they may be the tag
  qint64 gorulen = 0;
  bool tamam = true;
  for (const QByteArray &b64 : parcalar) {
    int n = EVP_DecodeBlock(cozulen.data(), reinterpret_cast<const unsigned char *>(b64.constData()), int(b64.size()));
    if (n < 0) {
      tamam = false;
      break;
    }
    n -= int(b64.endsWith("==") ? 2 : b64.endsWith('=') ? 1 : 0);
    unsigned char *v = cozulen.data();
    if (gorulen == 0) { // the nonce
      if (EVP_DecryptInit_ex(c, EVP_chacha20_poly1305(), nullptr, anahtar, v) != 1) {
        tamam = false;
        break;
      }
      v += 12;
      n -= 12;
      gorulen = 12;
    }
    // What was held back, then all but the last 16 bytes of this chunk.
    int yazilacak = 0;
    const int sonaKadar = std::max(0, artikBoyu + n - 16);
    int m = 0;
    const int artiktan = std::min(artikBoyu, sonaKadar);
    if (artiktan > 0 && EVP_DecryptUpdate(c, duz.data(), &m, artik, artiktan) == 1)
      yazilacak += m;
    const int buradan = sonaKadar - artiktan;
    if (buradan > 0 && EVP_DecryptUpdate(c, duz.data() + yazilacak, &m, v, buradan) == 1)
      yazilacak += m;
    unsigned char yeni[16];
    const int kalanArtik = artikBoyu - artiktan;
    std::memcpy(yeni, artik + artiktan, std::size_t(kalanArtik));
    std::memcpy(yeni + kalanArtik, v + buradan, std::size_t(n - buradan));
    artikBoyu = kalanArtik + n - buradan;
    std::memcpy(artik, yeni, std::size_t(artikBoyu));
    gorulen += n;
    if (::write(fd, duz.data(), std::size_t(yazilacak)) != yazilacak) {
      tamam = false;
      break;
    }
  }
  int son = 0;
  tamam = tamam && artikBoyu == 16 && EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_SET_TAG, 16, artik) == 1 &&
          EVP_DecryptFinal_ex(c, duz.data(), &son) == 1;
  EVP_CIPHER_CTX_free(c);
  if (esitle && ::fdatasync(fd) != 0)
    tamam = false;
  ::close(fd);
  const double sn = t.nsecsElapsed() / 1e9;
  QFile::remove(yol);
  return tamam ? sn : -1;
}

void satir(const char *ad, double bizim, double ref, const char *refAd, double hedef) {
  const double oran = bizim > 0 && ref > 0 ? ref / bizim : 0.0;
  if (hedef > 0)
    std::printf("%-44s ours %7.3f s, %-24s %7.3f s, ratio %.2fx (aim >= %.1fx)\n", ad, bizim, refAd, ref, oran, hedef);
  else // a yardstick only, no aim
    std::printf("%-44s ours %7.3f s, %-24s %7.3f s, ratio %.2fx\n", ad, bizim, refAd, ref, oran);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir d;
  QFile::setPermissions(d.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                      QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
  const QString kaynak = d.path() + QStringLiteral("/www");
  const QString hedef = d.path() + QStringLiteral("/hedef");
  QDir().mkpath(kaynak);
  QDir().mkpath(hedef);
  QFile::setPermissions(kaynak, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
  // KAVILO_BENCH_YALNIZ_TCP=1: the sync port alone, KAVILO_BENCH_YALNIZ_HTTP=1 the ranged
  // download alone (for a profiler).
  const bool yalnizTcp = qEnvironmentVariableIntValue("KAVILO_BENCH_YALNIZ_TCP") == 1;
  if (!yalnizTcp && !dosyaYap(kaynak + u'/' + kUuid, kBuyuk)) {
    std::fprintf(stderr, "kaynak dosya yazılamadı\n");
    return 1;
  }

  QElapsedTimer t;
  if (!yalnizTcp) {
    // nginx on a loopback port of its own, stopped by its PID.
    const quint16 port = bosPort();
    QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    QFile ayar(d.path() + QStringLiteral("/nginx.conf"));
    ayar.open(QIODevice::WriteOnly);
    ayar.write(QStringLiteral("daemon off; worker_processes 2; pid %1/nginx.pid; error_log %1/hata.log warn;\n"
                              "events { worker_connections 64; }\n"
                              "http { access_log off; sendfile on; tcp_nopush on; client_body_temp_path %1/g1;\n"
                              "  proxy_temp_path %1/g2; fastcgi_temp_path %1/g3; uwsgi_temp_path %1/g4;\n"
                              "  scgi_temp_path %1/g5;\n"
                              "  server { listen 127.0.0.1:%2; location /medya/ { alias %1/www/; } } }\n")
                   .arg(d.path())
                   .arg(port)
                   .toUtf8());
    ayar.close();
    QProcess sunucu;
    sunucu.start(nginx, {QStringLiteral("-p"), d.path(), QStringLiteral("-e"), d.path() + QStringLiteral("/hata.log"),
                         QStringLiteral("-c"), ayar.fileName()});
    bool hazir = false;
    for (int i = 0; i < 100 && !hazir; ++i) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port);
      hazir = s.waitForConnected(100);
      if (!hazir)
        QThread::msleep(50);
    }
    if (!hazir) {
      std::fprintf(stderr, "nginx başlatılamadı\n");
      return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/medya/%2?token=x").arg(port).arg(kUuid);

    std::printf("LAN download benchmark (1 GiB over loopback from nginx, 256 MiB over the sync port)\n");
    // The page cache holds the source for all three: one warm-up read by curl first.
    sure(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url});

    const QString curlDosya = hedef + QStringLiteral("/curl.bin");
    const double tCurl = sure(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), curlDosya, url});
    QFile::remove(curlDosya);
    const double tAria = sure(QStringLiteral("aria2c"),
                              {QStringLiteral("-q"), QStringLiteral("-x4"), QStringLiteral("-s4"),
                               QStringLiteral("--allow-overwrite=true"), QStringLiteral("--auto-file-renaming=false"),
                               QStringLiteral("-d"), hedef, QStringLiteral("-o"), QStringLiteral("aria.bin"), url});
    QFile::remove(hedef + QStringLiteral("/aria.bin"));

    ParalelIndirAyarlari ay;
    ay.port = port;
    const QString bizimDosya = hedef + QStringLiteral("/bizim.bin");
    t.start();
    const bool tamam = bitir(LanParalelIndir::indir(QStringLiteral("x"), bizimDosya, QStringLiteral("127.0.0.1"), {},
                                                    kUuid, false, 0, 0, ay));
    const double tBizim = t.nsecsElapsed() / 1e9;
    if (!tamam || QFileInfo(bizimDosya).size() != kBuyuk) {
      std::fprintf(stderr, "indirme başarısız\n");
      return 1;
    }
    QFile::remove(bizimDosya);
    sunucu.terminate();
    sunucu.waitForFinished(5000);
    satir("1 GiB, four ranges (incl. sync and rename)", tBizim, tCurl, "curl -o file", 0.8);
    satir("1 GiB, four ranges (incl. sync and rename)", tBizim, tAria, "aria2c -x4 -s4", 0.9);
    QFile::remove(kaynak + u'/' + kUuid);
  }

  if (qEnvironmentVariableIntValue("KAVILO_BENCH_YALNIZ_HTTP") == 1)
    return 0;
  // The sync port: our server and client in this process over 127.0.0.41.
  qputenv("KAVILO_LAN_ADRESI", "127.0.0.41");
  qputenv("HOME", QFile::encodeName(d.path()));
  {
    Veritabani dbA(d.path() + QStringLiteral("/a.sqlite"));
    Veritabani dbB(d.path() + QStringLiteral("/b.sqlite"));
    const QString klasor = d.path() + QStringLiteral("/A");
    QDir().mkpath(klasor);
    dosyaYap(klasor + QStringLiteral("/buyuk.bin"), kTcpBoyut);
    auto k = KlasorlerCompanion::insert(klasor);
    k.aktif = true;
    bitir([&]() -> QCoro::Task<bool> {
      co_await dbA.klasorler().klasorEkle(k);
      auto c = CihazlarCompanion::insert(QStringLiteral("B"), QStringLiteral("B"));
      c.katman = 0;
      c.guvenToken = kToken;
      co_await dbA.cihazlar().cihazKaydet(c);
      const QString u = OgeSorgulari::yerelUuidAdayi(klasor + QStringLiteral("/buyuk.bin"), 0);
      auto o = OgelerCompanion::insert(u, klasor, QStringLiteral("buyuk.bin"), QStringLiteral("belge"),
                                       QDateTime::currentDateTime(), QDateTime::currentDateTime());
      o.cihazId = QString();
      o.goreliYol = QStringLiteral("buyuk.bin");
      o.boyut = kTcpBoyut;
      co_await dbA.ogeler().ogeKaydet(o);
      co_return true;
    }());
    LanSenkronSunucusu ss(dbA, std::make_shared<GuvenTokenKumesi>(QStringList{kToken}));
    bitir(ss.baslat());
    LanSenkronIstemcisi istemci(dbB);
    istemci.medyaPortuAyarla(bosPort()); // nobody there: straight to the sync port
    // What the ranged downloads above left to write back to disk is written first: the
    // sync port's download syncs its file, and would wait behind it.
    if (const int kf = ::open(QFile::encodeName(hedef).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); kf >= 0) {
      ::syncfs(kf);
      ::close(kf);
    }
    const QString u = OgeSorgulari::yerelUuidAdayi(klasor + QStringLiteral("/buyuk.bin"), 0);
    // The best of three, as the loop below (this machine's load varies from run to run).
    double tTcp = 1e9;
    for (int i = 0; i < 3; ++i) {
      t.restart();
      const auto yol = bitir(istemci.dosyaIndir(kToken, hedef, QStringLiteral("127.0.0.41"), u));
      const double sn = t.nsecsElapsed() / 1e9;
      if (!yol) {
        std::fprintf(stderr, "eşleme portu indirmesi başarısız\n");
        return 1;
      }
      QFile::remove(*yol);
      tTcp = std::min(tTcp, sn);
    }
    const double hiz = opensslHizi();
    const double tOpenssl = hiz > 0 ? double(kTcpBoyut) / hiz : -1;
    double tDongu = 1e9;
    for (int i = 0; i < 3; ++i) {
      const double d = telIsiDongusu(hedef + QStringLiteral("/dongu.bin"), kTcpBoyut);
      if (d < 0) {
        std::fprintf(stderr, "tel işi döngüsü başarısız\n");
        return 1;
      }
      tDongu = std::min(tDongu, d);
    }
    // The same loop with the file synced at its end, as the download syncs before its
    // rename: the durable reference, printed beside without an aim.
    double tDonguEsit = 1e9;
    for (int i = 0; i < 3; ++i) {
      const double d = telIsiDongusu(hedef + QStringLiteral("/dongu.bin"), kTcpBoyut, true);
      if (d < 0) {
        std::fprintf(stderr, "tel işi döngüsü başarısız\n");
        return 1;
      }
      tDonguEsit = std::min(tDonguEsit, d);
    }
    satir("256 MiB, sync port (best/3, both ends here)", tTcp, tDongu, "wire-work loop (best/3)", 0.6);
    satir("256 MiB, sync port (best/3, both ends here)", tTcp, tDonguEsit, "wire-work loop + fdatasync", 0.0);
    satir("256 MiB, sync port (best/3, both ends here)", tTcp, tOpenssl, "openssl speed, 1 core", 0.0);
    std::printf("  sync port %.0f MB/s, wire-work loop %.0f MB/s, openssl chacha20-poly1305 %.0f MB/s\n",
                kTcpBoyut / tTcp / 1e6, kTcpBoyut / tDongu / 1e6, hiz / 1e6);
  }
  return 0;
}
