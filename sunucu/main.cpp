// `kavilo-sunucu`: the signalling server of the program's devices.
//
//   kavilo-sunucu --sertifika F --anahtar F --veri F [--adres A] [--port N]
//                 [--sunucu URL]... [--hiz-siniri-yok] [--kayit-suresi-ms N]
//                 [--turn-url URL --turn-gizli-dosya F [--turn-sure-s N]] [--sifre-is N]
//                 [--udp-port N] [--oidc-saglayici URL --oidc-istemci ID] [--push-kayit F]
//                 [--surum-dosyasi F]
//   kavilo-sunucu --yerel [--klasor D]    (127.0.0.1:34820, D/sertifika.pem, D/anahtar.pem,
//                                          D/sunucu.sqlite; D defaults to build/yerel-sunucu)
//
// Prints "kavilo-sunucu: dinleniyor <url>" once it listens (port 0 takes a free one),
// then "kavilo-sunucu: UDP dinleniyor <address>:<port>" for the NAT test's UDP port on
// the same address (8081 unless told, 0 a free one; a port it cannot bind is logged and
// left out), and
// runs until SIGTERM or SIGINT. Exit code 1 when it cannot start. Relay-server
// credentials are handed out only with a TURN URL and the file of its shared secret
// (its first line); without them `turn_kimlik_al` is answered ok: false. No push
// provider is built in ("yok": wake-ups are counted, never sent); --push-kayit F, for
// tests, appends each wake-up as a JSON line {"hedefCihazId", "data"} to F (0600).
// GET /surum answers the bytes of the --surum-dosyasi file (read at each request, at
// most 64 KiB); without one, or when it cannot be read, 404.

#include "cekirdek/sizinti_denetimi.h"
#include "sunucu/epoll_olay_dagitici.h"
#include "sunucu/sinyal_sunucusu.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int _sinyalBorusu[2] = {-1, -1};

void _sinyalGeldi(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(_sinyalBorusu[1], &c, 1);
}

} // namespace

int main(int argc, char **argv) {
  // One descriptor per connection: as many as the system lets this process have.
  rlimit dosyalar{};
  if (::getrlimit(RLIMIT_NOFILE, &dosyalar) == 0 && dosyalar.rlim_cur < dosyalar.rlim_max) {
    dosyalar.rlim_cur = dosyalar.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &dosyalar);
  }
  // Thousands of mostly idle connections: a turn of the loop should cost what the ready
  // sockets cost, not all of them.
  QCoreApplication::setEventDispatcher(new kavilo::sunucu::EpollOlayDagitici);
  QCoreApplication uyg(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kavilo-sunucu"));

  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Kavilo sinyal sunucusu"));
  p.addHelpOption();
  const QCommandLineOption yerel(QStringLiteral("yerel"), QStringLiteral("127.0.0.1:34820, dosyalar --klasor içinde"));
  const QCommandLineOption klasor(QStringLiteral("klasor"), QStringLiteral("--yerel dosyalarının klasörü"),
                                  QStringLiteral("klasör"), QStringLiteral("build/yerel-sunucu"));
  const QCommandLineOption adres(QStringLiteral("adres"), QStringLiteral("dinlenecek adres"), QStringLiteral("adres"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("dinlenecek port (0: boş olan)"),
                                QStringLiteral("port"));
  const QCommandLineOption sertifika(QStringLiteral("sertifika"), QStringLiteral("PEM sertifika zinciri"),
                                     QStringLiteral("dosya"));
  const QCommandLineOption anahtar(QStringLiteral("anahtar"), QStringLiteral("PEM özel anahtar"),
                                   QStringLiteral("dosya"));
  const QCommandLineOption veri(QStringLiteral("veri"), QStringLiteral("SQLite dosyası"), QStringLiteral("dosya"));
  const QCommandLineOption sunucu(QStringLiteral("sunucu"), QStringLiteral("GET /sunucular listesine bir URL"),
                                  QStringLiteral("url"));
  const QCommandLineOption hizYok(QStringLiteral("hiz-siniri-yok"), QStringLiteral("aktarım ve UDP yanıt sınırları kapalı (ölçüm için)"));
  const QCommandLineOption kayitSuresi(QStringLiteral("kayit-suresi-ms"),
                                       QStringLiteral("geçerli kayit için beklenen süre"), QStringLiteral("ms"));
  const QCommandLineOption turnUrl(QStringLiteral("turn-url"), QStringLiteral("aktarma (TURN) sunucusu adresi"),
                                   QStringLiteral("url"));
  const QCommandLineOption turnGizli(QStringLiteral("turn-gizli-dosya"),
                                     QStringLiteral("TURN ortak gizlisinin dosyası (ilk satırı)"), QStringLiteral("dosya"));
  const QCommandLineOption turnSure(QStringLiteral("turn-sure-s"), QStringLiteral("TURN kimliğinin geçerlilik süresi"),
                                    QStringLiteral("saniye"));
  const QCommandLineOption sifreIs(QStringLiteral("sifre-is"), QStringLiteral("parola işi için iş parçacığı (0: çekirdek sayısı)"),
                                   QStringLiteral("n"));
  const QCommandLineOption udpPort(QStringLiteral("udp-port"), QStringLiteral("NAT testinin UDP portu (0: boş olan)"),
                                   QStringLiteral("port"));
  const QCommandLineOption oidcSaglayici(QStringLiteral("oidc-saglayici"),
                                         QStringLiteral("kimlik sağlayıcısının issuer adresi"), QStringLiteral("url"));
  const QCommandLineOption oidcIstemci(QStringLiteral("oidc-istemci"),
                                       QStringLiteral("sağlayıcıdaki istemci kimliği"), QStringLiteral("id"));
  const QCommandLineOption pushKayit(QStringLiteral("push-kayit"),
                                     QStringLiteral("testler için: uyandırmalar bu dosyaya JSON satırı olarak"),
                                     QStringLiteral("dosya"));
  const QCommandLineOption surumDosyasi(QStringLiteral("surum-dosyasi"),
                                        QStringLiteral("GET /surum'un yanıtı olan dosya"), QStringLiteral("F"));
  p.addOptions({yerel, klasor, adres, port, sertifika, anahtar, veri, sunucu, hizYok, kayitSuresi, turnUrl, turnGizli,
                turnSure, sifreIs, udpPort, oidcSaglayici, oidcIstemci, pushKayit, surumDosyasi});
  p.process(uyg);

  kavilo::sunucu::SunucuAyarlari a;
  if (p.isSet(yerel)) {
    const QDir d(p.value(klasor));
    a.adres = QHostAddress::LocalHost;
    a.port = 34820;
    a.sertifikaYolu = d.filePath(QStringLiteral("sertifika.pem"));
    a.anahtarYolu = d.filePath(QStringLiteral("anahtar.pem"));
    a.veriYolu = d.filePath(QStringLiteral("sunucu.sqlite"));
  }
  if (p.isSet(adres) && !a.adres.setAddress(p.value(adres))) {
    std::fprintf(stderr, "kavilo-sunucu: geçersiz adres\n");
    return 1;
  }
  bool tamam = true;
  if (p.isSet(port))
    a.port = static_cast<quint16>(p.value(port).toUInt(&tamam));
  if (!tamam) {
    std::fprintf(stderr, "kavilo-sunucu: geçersiz port\n");
    return 1;
  }
  if (p.isSet(sertifika))
    a.sertifikaYolu = p.value(sertifika);
  if (p.isSet(anahtar))
    a.anahtarYolu = p.value(anahtar);
  if (p.isSet(veri))
    a.veriYolu = p.value(veri);
  if (a.sertifikaYolu.isEmpty() || a.anahtarYolu.isEmpty() || a.veriYolu.isEmpty()) {
    std::fprintf(stderr, "kavilo-sunucu: --sertifika, --anahtar ve --veri gerekli (ya da --yerel)\n");
    return 1;
  }
  a.sunucular = p.values(sunucu);
  a.pushKayitDosyasi = p.value(pushKayit);
  a.surumDosyasi = p.value(surumDosyasi);
  a.oturum.hizSiniri = !p.isSet(hizYok);
  if (p.isSet(kayitSuresi))
    a.oturum.kayitSuresiMs = p.value(kayitSuresi).toLongLong();
  if (p.isSet(sifreIs))
    a.sifreIsSayisi = p.value(sifreIs).toInt();
  if (p.isSet(udpPort)) {
    bool udpTamam = false;
    const uint u = p.value(udpPort).toUInt(&udpTamam);
    if (!udpTamam || u > 65535) {
      std::fprintf(stderr, "kavilo-sunucu: geçersiz UDP portu\n");
      return 1;
    }
    a.udpPort = quint16(u);
  }
  if (p.isSet(oidcSaglayici) != p.isSet(oidcIstemci)) {
    std::fprintf(stderr, "kavilo-sunucu: --oidc-saglayici ve --oidc-istemci birlikte verilir\n");
    return 1;
  }
  a.oidcSaglayici = p.value(oidcSaglayici);
  a.oidcIstemci = p.value(oidcIstemci);
  if (p.isSet(turnUrl) != p.isSet(turnGizli)) {
    std::fprintf(stderr, "kavilo-sunucu: --turn-url ve --turn-gizli-dosya birlikte verilir\n");
    return 1;
  }
  if (p.isSet(turnUrl)) {
    QFile f(p.value(turnGizli));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "kavilo-sunucu: TURN gizli dosyası okunamadı\n");
      return 1;
    }
    a.oturum.turnUrl = p.value(turnUrl);
    a.oturum.turnGizli = f.readLine().trimmed();
    if (a.oturum.turnGizli.isEmpty()) {
      std::fprintf(stderr, "kavilo-sunucu: TURN gizli dosyası boş\n");
      return 1;
    }
    if (p.isSet(turnSure))
      a.oturum.turnSureSaniye = std::max<qint64>(60, p.value(turnSure).toLongLong());
  }

  // SIGTERM and SIGINT end the loop, so the store closes its file in order.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, _sinyalBorusu) == 0) {
    std::signal(SIGTERM, _sinyalGeldi);
    std::signal(SIGINT, _sinyalGeldi);
    auto *n = new QSocketNotifier(_sinyalBorusu[0], QSocketNotifier::Read, &uyg);
    QObject::connect(n, &QSocketNotifier::activated, &uyg, [] { QCoreApplication::quit(); });
  }

  kavilo::sunucu::SinyalSunucusu s(a);
  if (!s.baslat())
    return 1;
  std::printf("kavilo-sunucu: dinleniyor %s%s\n", qPrintable(s.url()),
              a.oturum.hizSiniri ? "" : " (hız sınırı kapalı)");
  if (const std::optional<quint16> u = s.udpPort()) {
    const QString ana = a.adres.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + a.adres.toString() + u']'
                                                                             : a.adres.toString();
    std::printf("kavilo-sunucu: UDP dinleniyor %s:%u\n", qPrintable(ana), unsigned(*u));
  }
  std::fflush(stdout);
  const int kod = QCoreApplication::exec();
  kavilo::sizintiDenetle();
  return kod;
}
