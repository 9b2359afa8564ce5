// The shell: (1) time from process start to the first painted frame of the kavilo
// program under the offscreen platform, in a fresh home whose setup is finished (so it
// opens on the shell, not the setup screens), against an empty Qt Widgets program
// (bench_kabuk_bos_qt, linked with Qt Widgets only: a QApplication and one window,
// exiting after its first paint) started and timed the same way in the same run; beside
// them the same empty program linked with the libraries kavilo loads (this benchmark run
// again with --bos-qt), which shows how much of the difference the dynamic loader takes
// before main, and the same empty program drawing one line of text (--yazili) what the
// fonts' first use costs any window; (2) one rebuild of the left rail with 500 devices
// and 50 groups (list computed, set and painted), against the 16 ms of one frame at 60 Hz.

#include "bos_pencere.h"
#include "kabuk/sol_menu_rail.h"
#include "olay_dongusu.h"
#include "platform/tercih_deposu.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString kaviloProgrami() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../host/kavilo"); }
QString bosQtProgrami() { return QCoreApplication::applicationDirPath() + QStringLiteral("/bench_kabuk_bos_qt"); }

quint16 bosPort() {
  QTcpServer s;
  return s.listen(QHostAddress(QHostAddress::LocalHost), 0) ? s.serverPort() : 0;
}

// Milliseconds from spawn until the program prints `isaret`; the program is then ended.
double ilkKareSuresi(const QString &program, const QStringList &argumanlar, const QProcessEnvironment &ortam,
                     const QByteArray &isaret) {
  QProcess p;
  p.setProcessEnvironment(ortam);
  p.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer t;
  t.start();
  p.start(program, argumanlar);
  QByteArray cikti;
  double ms = -1;
  while (t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(50);
    cikti += p.readAll();
    if (cikti.contains(isaret)) {
      ms = t.nsecsElapsed() / 1e6;
      break;
    }
  }
  p.kill();
  p.waitForFinished(5000);
  if (ms < 0)
    std::fprintf(stderr, "ilk kare görülmedi: %s\n", cikti.constData());
  return ms;
}

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void railYenileme() {
  std::vector<kavilo::Cihaz> cihazlar(500);
  for (int i = 0; i < 500; ++i) {
    cihazlar[i].cihazId = QStringLiteral("cihaz-%1").arg(i);
    cihazlar[i].ad = QStringLiteral("Cihaz %1").arg(i);
    cihazlar[i].kullaniciAdi = i % 3 ? QStringLiteral("kisi%1").arg(i) : QString();
    cihazlar[i].eslesmeKoptu = i % 17 == 0;
  }
  std::vector<kavilo::Grup> gruplar(50);
  std::vector<kavilo::GrupUyesi> uyeler;
  std::vector<kavilo::IletisimKaydi> kayitlar;
  const QDateTime t0 = QDateTime::currentDateTime();
  for (int g = 0; g < 50; ++g) {
    gruplar[g].kumeId = QStringLiteral("kume-%1").arg(g);
    gruplar[g].ad = QStringLiteral("Grup %1").arg(g);
    gruplar[g].simge = QStringLiteral("G");
    for (int u = 0; u < 8; ++u) {
      kavilo::GrupUyesi uye;
      uye.kumeId = gruplar[g].kumeId;
      uye.cihazId = QStringLiteral("cihaz-%1").arg(u);
      uye.durum = QStringLiteral("aktif");
      uyeler.push_back(uye);
    }
    for (int k = 0; k < 40; ++k) {
      kavilo::IletisimKaydi r;
      r.id = QStringLiteral("%1-%2").arg(g).arg(k);
      r.kumeId = gruplar[g].kumeId;
      r.yon = k % 2 ? QStringLiteral("gelen") : QStringLiteral("giden");
      r.tur = QStringLiteral("oge");
      r.grupId = k % 2 ? QString() : QStringLiteral("toplu-%1").arg(k / 10);
      r.durum = QStringLiteral("tamam");
      r.zaman = t0.addSecs(-g * 60 - k);
      kayitlar.push_back(r);
    }
  }
  for (int i = 0; i < 500; ++i) {
    kavilo::IletisimKaydi r;
    r.id = QStringLiteral("c-%1").arg(i);
    r.esCihazId = cihazlar[i].cihazId;
    r.yon = QStringLiteral("gelen");
    r.tur = QStringLiteral("metin");
    r.zaman = t0.addSecs(-i * 7);
    kayitlar.push_back(r);
  }
  kavilo::SolMenuRail rail(0, nullptr, {});
  rail.resize(240, 900);
  rail.show();
  QImage hedef(rail.size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> sureler;
  for (int tur = 0; tur < 25; ++tur) {
    QElapsedTimer t;
    t.start();
    rail.kaynaklariAyarla(gruplar, uyeler, kayitlar, cihazlar);
    rail.render(&hedef);
    sureler.push_back(t.nsecsElapsed() / 1e6);
  }
  const double ms = ortanca(sureler);
  std::printf("rail yeniden kurulumu (500 cihaz, 50 grup, %zu satır): %.2f ms; bir kare (16 ms) oranı %.2f\n",
              rail.girdiler().size(), ms, ms / 16.0);
}

// A home whose setup is finished (an account, the current agreement accepted), so the
// program opens on the shell; everything else about it is a first start.
bool kurulmusEv(const QString &ev) {
  const QString klasor = ev + QStringLiteral("/.local/share/kavilo");
  if (!QDir().mkpath(klasor))
    return false;
  kavilo::TercihDeposu depo(klasor + QStringLiteral("/tercihler.json"));
  bool tamam = kavilo::bench::tamamla(depo.mantiksalYaz(QStringLiteral("kurulum_tamam"), true), "tercih");
  tamam = kavilo::bench::tamamla(depo.metinYaz(QStringLiteral("kullanici_id"), QStringLiteral("bench")), "tercih") && tamam;
  tamam = kavilo::bench::tamamla(depo.metinYaz(QStringLiteral("kullanici_adi"), QStringLiteral("bench")), "tercih") && tamam;
  tamam = kavilo::bench::tamamla(depo.metinYaz(QStringLiteral("eposta"), QStringLiteral("bench@example.org")), "tercih") && tamam;
  return kavilo::bench::tamamla(depo.tamsayiYaz(QStringLiteral("sozlesme_kabul_surum"), 6), "tercih") && tamam;
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && qstrcmp(argv[1], "--bos-qt") == 0) {
    QApplication bos(argc, argv);
    kavilo::bench::BosPencere p;
    p.resize(1280, 720);
    p.show();
    return bos.exec();
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);
  const QString ben = QCoreApplication::applicationFilePath();
  std::vector<double> kabuk, bos, bosKitaplikli, bosYazili;
  for (int i = 0; i < 7; ++i) {
    QTemporaryDir ev; // every start of the program on a fresh home, its setup finished
    if (!kurulmusEv(ev.path())) {
      std::fprintf(stderr, "kabuk: kurulmuş ev hazırlanamadı\n");
      return 1;
    }
    QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
    ortam.insert(QStringLiteral("HOME"), ev.path());
    ortam.insert(QStringLiteral("XDG_DATA_HOME"), ev.filePath(QStringLiteral(".local/share")));
    ortam.insert(QStringLiteral("XDG_CONFIG_HOME"), ev.filePath(QStringLiteral(".config")));
    ortam.insert(QStringLiteral("KAVILO_TEKIL_PORT"), QString::number(bosPort()));
    ortam.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const double k = ilkKareSuresi(kaviloProgrami(), {}, ortam, "Kavilo: ilk kare çizildi.");
    const double b = ilkKareSuresi(bosQtProgrami(), {}, ortam, "bos: ilk kare");
    const double bk = ilkKareSuresi(ben, {QStringLiteral("--bos-qt")}, ortam, "bos: ilk kare");
    const double by = ilkKareSuresi(bosQtProgrami(), {QStringLiteral("--yazili")}, ortam, "bos: ilk kare");
    if (i == 0)
      continue; // warm-up
    kabuk.push_back(k);
    bos.push_back(b);
    bosKitaplikli.push_back(bk);
    bosYazili.push_back(by);
  }
  const double k = ortanca(kabuk), b = ortanca(bos), bk = ortanca(bosKitaplikli), by = ortanca(bosYazili);
  std::printf("ilk kareye kadar: kabuk %.1f ms, boş Qt Widgets programı %.1f ms; oran %.2f\n", k, b, b > 0 ? k / b : 0);
  std::printf(
      "  aynı boş program kabuğun kitaplıklarıyla: %.1f ms (yükleyicinin payı %.1f ms); kabuk bundan %.2f kat\n", bk,
      bk - b, bk > 0 ? k / bk : 0);
  std::printf("  aynı boş program bir satır yazıyla (yazı tiplerinin ilk kullanımı): %.1f ms, boş programın %.2f katı\n",
              by, b > 0 ? by / b : 0);
  railYenileme();
  return 0;
}
