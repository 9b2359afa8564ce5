// The first-run setup: (1) time from process start to the first painted frame of the
// kavilo program on a fresh home (the setup wizard), against an empty Qt Widgets program
// (bench_kabuk_bos_qt) started and timed the same way in the same run; (2) for 1 000
// generated photos in Pictures, the time from pressing finish on the last page (the
// wizard's finish, the shell's first build and its full scan) to the first thumbnail
// on disk, against the indexer's own full scan of that folder on a fresh home to its
// first thumbnail. Each measurement of (2) runs in a child process of this program with
// a home of its own, so that both start cold. Beside (1), the same empty program linked
// with the libraries the application loads (this program with --bos-qt) shows how much
// of the difference the dynamic loader takes before main, and the same empty program
// drawing one line of text (--yazili) what the fonts' first use costs any window.

#include "bos_pencere.h"
#include "olay_dongusu.h"

#include "baslangic/uygulama_baslangici.h"
#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "cekirdek/gorev.h"
#include "indeks/indeksleyici_servisi.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kFoto = 1000;

QString kaviloProgrami() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../host/kavilo"); }
QString bosQtProgrami() { return QCoreApplication::applicationDirPath() + QStringLiteral("/bench_kabuk_bos_qt"); }

quint16 bosPort() {
  QTcpServer s;
  return s.listen(QHostAddress(QHostAddress::LocalHost), 0) ? s.serverPort() : 0;
}

QProcessEnvironment evOrtami(const QString &ev) {
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("HOME"), ev);
  ortam.insert(QStringLiteral("XDG_DATA_HOME"), ev + QStringLiteral("/.local/share"));
  ortam.insert(QStringLiteral("XDG_CONFIG_HOME"), ev + QStringLiteral("/.config"));
  ortam.insert(QStringLiteral("KAVILO_TEKIL_PORT"), QString::number(bosPort()));
  ortam.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return ortam;
}

// Milliseconds from spawn until the program prints `isaret` (the output in `cikti`).
double isareteKadar(const QString &program, const QStringList &argumanlar, const QProcessEnvironment &ortam,
                    const QByteArray &isaret, QByteArray *cikti = nullptr, int sinirMs = 60000) {
  QProcess p;
  p.setProcessEnvironment(ortam);
  p.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer t;
  t.start();
  p.start(program, argumanlar);
  QByteArray tum;
  double ms = -1;
  while (t.elapsed() < sinirMs && p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(20);
    tum += p.readAll();
    if (tum.contains(isaret)) {
      ms = t.nsecsElapsed() / 1e6;
      break;
    }
  }
  p.waitForFinished(isaret.startsWith("bench_kurulum") ? 60000 : 0);
  tum += p.readAll();
  p.kill();
  p.waitForFinished(5000);
  if (cikti)
    *cikti = tum;
  if (ms < 0)
    std::fprintf(stderr, "işaret görülmedi (%s): %s\n", isaret.constData(), tum.right(2000).constData());
  return ms;
}

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The photos, once: small JPEGs of different colours.
bool fotograflariYaz(const QString &klasor) {
  QDir().mkpath(klasor);
  QImage resim(640, 480, QImage::Format_RGB32);
  for (int i = 0; i < kFoto; ++i) {
    resim.fill(QColor::fromHsv(i * 7 % 360, 160, 200));
    QPainter(&resim).drawText(20, 40, QString::number(i));
    if (!resim.save(QStringLiteral("%1/foto_%2.jpg").arg(klasor).arg(i, 4, 10, QChar(u'0')), "JPEG", 80))
      return false;
  }
  return true;
}

// A fresh home whose Pictures holds the photos (hard links: no copying).
bool evHazirla(const QString &ev, const QString &kaynak) {
  const QString resimler = ev + QStringLiteral("/Pictures");
  QDir().mkpath(resimler);
  std::error_code ec;
  for (const QString &ad : QDir(kaynak).entryList(QDir::Files)) {
    std::filesystem::create_hard_link((kaynak + u'/' + ad).toStdString(), (resimler + u'/' + ad).toStdString(), ec);
    if (ec)
      return false;
  }
  return true;
}

// Polls the thumbnail folder until it holds a thumbnail under its final name (not the
// temporary file it is written to first); the milliseconds since `t` started.
double ilkKucukResim(const QElapsedTimer &t) {
  const QDir klasor(KucukResimServisi::thumbKlasoru(), QStringLiteral("*.jpg"), QDir::NoSort, QDir::Files);
  double ms = -1;
  bench::bekleKadar([&] {
    if (klasor.isEmpty(QDir::Files))
      return false;
    ms = t.nsecsElapsed() / 1e6;
    return true;
  });
  return ms;
}

// The services the two child modes share, in start-up's order.
struct Servisler {
  TercihDeposu tercihler{TercihDeposu::varsayilanYol()};
  std::unique_ptr<AyarlarServisi> ayarlarServisi;
  Veritabani veritabani;
  KucukResimServisi kucuk;
  std::unique_ptr<IndeksleyiciServisi> indeks;
  Servisler() {
    bench::tamamla(AppL10n::baslat(tercihler));
    ayarlarServisi = bench::tamamla(AyarlarServisi::yukle(tercihler));
    ayarlar = ayarlarServisi.get();
    db = &veritabani;
    indeks = std::make_unique<IndeksleyiciServisi>(veritabani, tercihler, &kucuk);
    indeksleyici = indeks.get();
  }
  ~Servisler() {
    indeksleyici = nullptr;
    db = nullptr;
    ayarlar = nullptr;
  }
};

// Child: the wizard on its last page with Pictures ticked; finish pressed. The shell
// that replaces it is start-up's own: its home page starts the full scan.
int bitisCocugu() {
  Servisler s;
  kabukEkranlariniKaydet();
  auto *kok = new KaviloUygulamasi;
  kok->resize(1280, 720);
  kok->show();
  kok->ilkKareCizildi();
  auto *k = kok->findChild<KurulumEkrani *>();
  if (!k)
    return 2;
  bench::bekleKadar([&] { return k->standartlarHazir(); });
  k->gec(KurulumEkrani::kKlasorSayfasi);
  auto *tik = k->findChild<QCheckBox *>(QStringLiteral("kurulum_standart_0"));
  if (!tik)
    return 3;
  tik->setChecked(true);
  bench::bekleKadar([&] { return !k->klasorler().secilenler().isEmpty(); });
  k->gec(KurulumEkrani::kEsitlemeSayfasi);
  // The last page's button is pressed once the page is in view, as a person presses it:
  // pressed at once, the slide that brings the page in (its first paint, then a frame
  // every 16 ms) ran inside the measurement.
  bench::bekleKadar([&] { return !k->geciste(); });
  QElapsedTimer t;
  t.start();
  arkaPlandaBaslat(k->ileri(), QStringLiteral("bench"));
  const double ms = ilkKucukResim(t);
  std::printf("bench_kurulum: %.1f\n", ms);
  std::fflush(stdout);
  delete kok;
  return ms < 0 ? 1 : 0;
}

// Child: the indexer's own full scan of Pictures.
int taramaCocugu() {
  Servisler s;
  auto klasor = KlasorlerCompanion::insert(QDir::homePath() + QStringLiteral("/Pictures"));
  klasor.aktif = true;
  QElapsedTimer t;
  t.start();
  bench::tamamla(s.veritabani.klasorler().klasorEkle(std::move(klasor)));
  arkaPlandaBaslat(s.indeks->tumunuTara(), QStringLiteral("bench"));
  const double ms = ilkKucukResim(t);
  std::printf("bench_kurulum: %.1f\n", ms);
  std::fflush(stdout);
  return ms < 0 ? 1 : 0;
}

double cocukSuresi(const QString &kip, const QString &kaynak) {
  QTemporaryDir ev;
  if (!evHazirla(ev.path(), kaynak))
    return -1;
  QByteArray cikti;
  isareteKadar(QCoreApplication::applicationFilePath(), {kip}, evOrtami(ev.path()), "bench_kurulum: ", &cikti, 120000);
  const qsizetype i = cikti.indexOf("bench_kurulum: ");
  if (i < 0)
    return -1;
  return cikti.mid(i + 15, cikti.indexOf('\n', i) - i - 15).toDouble();
}

} // namespace

int main(int argc, char **argv) {
  // Every line goes out as it is printed, so a run that is killed keeps what it measured.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc > 1 && qstrcmp(argv[1], "--bos-qt") == 0) {
    QApplication bos(argc, argv);
    bench::BosPencere p;
    p.resize(1280, 720);
    p.show();
    return bos.exec();
  }
  if (argc > 1 && (qstrcmp(argv[1], "--bitis") == 0 || qstrcmp(argv[1], "--tarama") == 0)) {
    QApplication uygulama(argc, argv);
    uygulamaKimliginiAyarla();
    return qstrcmp(argv[1], "--bitis") == 0 ? bitisCocugu() : taramaCocugu();
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);

  // (1) Spawn to first frame.
  std::vector<double> sihirbaz, bos, bosKitaplikli, bosYazili;
  bool sihirbazGoruldu = true;
  for (int i = 0; i < 7; ++i) {
    QTemporaryDir ev; // a fresh home: a first start, so the wizard
    const QProcessEnvironment ortam = evOrtami(ev.path());
    QByteArray cikti;
    const double k = isareteKadar(kaviloProgrami(), {}, ortam, "Kavilo: ilk kare çizildi.", &cikti);
    sihirbazGoruldu = sihirbazGoruldu && cikti.contains("Kurulum: sihirbaz ");
    const double b = isareteKadar(bosQtProgrami(), {}, ortam, "bos: ilk kare");
    const double bk =
        isareteKadar(QCoreApplication::applicationFilePath(), {QStringLiteral("--bos-qt")}, ortam, "bos: ilk kare");
    const double by = isareteKadar(bosQtProgrami(), {QStringLiteral("--yazili")}, ortam, "bos: ilk kare");
    if (i == 0)
      continue; // warm-up
    sihirbaz.push_back(k);
    bos.push_back(b);
    bosKitaplikli.push_back(bk);
    bosYazili.push_back(by);
  }
  const double k = ortanca(sihirbaz), b = ortanca(bos), bk = ortanca(bosKitaplikli), by = ortanca(bosYazili);
  std::printf("ilk kareye kadar: kurulum sihirbazı %.1f ms, boş Qt Widgets programı %.1f ms; oran %.2f (hedef ≤ 1.5)%s\n",
              k, b, b > 0 ? k / b : 0, sihirbazGoruldu ? "" : "  [UYARI: sihirbaz görülmedi]");
  std::printf("  aynı boş program uygulamanın kitaplıklarıyla: %.1f ms (yükleyicinin payı %.1f ms); sihirbaz bundan"
              " %.2f kat\n",
              bk, bk - b, bk > 0 ? k / bk : 0);
  std::printf("  aynı boş program bir satır yazıyla (yazı tiplerinin ilk kullanımı): %.1f ms, boş programın %.2f katı\n",
              by, b > 0 ? by / b : 0);

  // (2) Finish to the first thumbnail.
  QTemporaryDir kaynak;
  QElapsedTimer t;
  t.start();
  if (!fotograflariYaz(kaynak.filePath(QStringLiteral("foto")))) {
    std::fprintf(stderr, "fotoğraflar yazılamadı\n");
    return 1;
  }
  std::printf("%d fotoğraf yazıldı (%.0f ms)\n", kFoto, t.nsecsElapsed() / 1e6);
  std::vector<double> bitis, tarama;
  for (int i = 0; i < 4; ++i) {
    const double bi = cocukSuresi(QStringLiteral("--bitis"), kaynak.filePath(QStringLiteral("foto")));
    const double ta = cocukSuresi(QStringLiteral("--tarama"), kaynak.filePath(QStringLiteral("foto")));
    if (i == 0)
      continue; // warm-up
    bitis.push_back(bi);
    tarama.push_back(ta);
  }
  const double bi = ortanca(bitis), ta = ortanca(tarama);
  std::printf("bitirmeden ilk küçük resme: kurulum %.1f ms, indeksleyicinin kendi tam taraması %.1f ms; oran %.2f"
              " (hedef ≤ 1.2)\n",
              bi, ta, ta > 0 ? bi / ta : 0);
  return 0;
}
