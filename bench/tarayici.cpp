// The in-app browser, each figure beside a bare Qt WebEngine reference in the same run,
// pages from nginx on loopback:
// - a page of 2000 images: the time in the request interceptor per request, ours (ad
//   blocking on, header capture, stream candidates) against one that reads only
//   requestUrl(), as the mean and the median call, and how the calls spread (p90, p99,
//   the longest, the share of long calls); beside it the part of ours spent
//   reading the three addresses from the engine, a bare one reading all three, and the
//   same requests replayed outside the engine on the thread's CPU clock (with the batch
//   the interceptor leaves for later: all of our work per request); the page's load
//   against a bare view with that interceptor; the UI loop's longest stall during our load;
// - first open, from the click to the first painted page (module, profile, renderer),
//   against a bare QWebEngineView program loading the same page, each in a fresh process
//   (this program started again);
// - the 3 s scan over a page of 5000 resource entries against a bare runJavaScript that
//   returns the same array, and the stall meanwhile.
// Loads and scans are taken in turns, best (loads) or median (scans) of several. As root
// the engine's sandbox is turned off here, as the tests do; the program never does.

#include "baglanti_tarayici_ekrani.h"
#include "olay_dongusu.h"

#include "ekranlar/baglantilar/baglanti_tarayici_yukleyici.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace kavilo;

namespace {

// Images on the load page, resource entries on the scan page; loads and first opens are
// the best of kYuklemeTuru turns, scans the median of kTaramaTuru.
constexpr int kResim = 2000, kKaynak = 5000;
constexpr int kYuklemeTuru = 3, kTaramaTuru = 31;

qint64 simdiNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Times every call; with a screen it does what the browser's interceptor does, without
// one it reads only the address.
class OlcenYakalayici final : public QWebEngineUrlRequestInterceptor {
public:
  explicit OlcenYakalayici(BaglantiTarayiciEkrani *ekran) : ekran_(ekran) {}
  void interceptRequest(QWebEngineUrlRequestInfo &bilgi) override {
    const qint64 t0 = simdiNs();
    qint64 ara = 0;
    if (ekran_) {
      bool engelle = false;
      QUrl adres = bilgi.requestUrl(), ilkTaraf = bilgi.firstPartyUrl(), baslatan = bilgi.initiator();
      ara = simdiNs();
      // Handed over as the browser's interceptor hands the engine's values.
      ekran_->istekGeldi(std::move(adres), std::move(ilkTaraf), std::move(baslatan), engelle);
      if (engelle)
        bilgi.redirect(QUrl(QStringLiteral("kavilo-bos:/bos")));
    } else {
      iz_ = iz_ + quintptr(bilgi.requestUrl().isValid());
    }
    const qint64 sure = simdiNs() - t0;
    if (ekran_) {
      // The part spent reading the three addresses from the engine.
      if (okumalar.size() < 100'000)
        okumalar.push_back(ara - t0);
    } else {
      // What reading the other two addresses adds, as our capture needs them.
      const qint64 t1 = simdiNs();
      iz_ = iz_ + quintptr(bilgi.firstPartyUrl().isValid()) + quintptr(bilgi.initiator().isValid());
      if (okumalar.size() < 100'000)
        okumalar.push_back(sure + simdiNs() - t1);
    }
    ns += sure;
    ++sayi;
    if (sureler.size() < 100'000)
      sureler.push_back(sure);
    if (kayit.size() < 20'000)
      kayit.push_back({bilgi.requestUrl(), bilgi.firstPartyUrl(), bilgi.initiator()});
  }
  // The requests seen, to be replayed outside the engine.
  struct Istek {
    QUrl adres, ilkTaraf, baslatan;
  };
  std::vector<Istek> kayit;
  double usIstekBasina() const { return sayi ? double(ns) / 1e3 / sayi : 0; }
  // The median call, which a few calls held up by the loaded machine do not move.
  static double usOrtanca(std::vector<qint64> v) {
    if (v.empty())
      return 0;
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return double(v[v.size() / 2]) / 1e3;
  }
  // The call at the share `q` of the ordered calls, in µs.
  static double usYuzdelik(std::vector<qint64> v, double q) {
    if (v.empty())
      return 0;
    const auto i = std::min(v.size() - 1, std::size_t(double(v.size()) * q));
    std::nth_element(v.begin(), v.begin() + qsizetype(i), v.end());
    return double(v[i]) / 1e3;
  }
  // The share of all the calls' time spent in calls longer than `esikNs`.
  static double uzunPayi(const std::vector<qint64> &v, qint64 esikNs) {
    qint64 hepsi = 0, uzun = 0;
    for (qint64 s : v) {
      hepsi += s;
      if (s > esikNs)
        uzun += s;
    }
    return hepsi ? double(uzun) / double(hepsi) : 0;
  }
  void sifirla() {
    ns = sayi = 0;
    sureler.clear();
    okumalar.clear();
  }
  qint64 ns = 0, sayi = 0;
  // Each call; and ours: reading the three addresses, the bare one: all three read.
  std::vector<qint64> sureler, okumalar;

private:
  BaglantiTarayiciEkrani *ekran_;
  volatile quintptr iz_ = 0;
};

// Counts the page's "painted" titles: the pages set it in the frame after the one that
// painted.
struct Boyama {
  int sayi = 0;
  explicit Boyama(QWebEnginePage *sayfa) {
    QObject::connect(sayfa, &QWebEnginePage::titleChanged, [this](const QString &t) {
      if (t == QStringLiteral("boyandi"))
        ++sayi;
    });
  }
  // Runs `yukle` and waits for the next painted title.
  void bekle(const std::function<void()> &yukle, const char *ad) {
    const int once = sayi;
    yukle();
    bench::bekleKadar([&] { return sayi > once; }, ad);
  }
};

QString runJs(QWebEnginePage *sayfa, const QString &kod, quint32 dunya) {
  QString sonuc;
  bool bitti = false;
  sayfa->runJavaScript(kod, dunya, [&](const QVariant &v) {
    sonuc = v.toString();
    bitti = true;
  });
  bench::bekleKadar([&] { return bitti; }, "runJavaScript");
  return sonuc;
}

quint16 bosPortBul() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

bool yaz(const QString &yol, const QByteArray &icerik) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(icerik) == icerik.size();
}

// Pages that say when they painted: the title changes two frames after load.
QByteArray sayfa(const QByteArray &govde, const QByteArray &bas = {}) {
  return "<html><head><title>once</title>" + bas +
         "</head><body style='background:#c33' onload=\"requestAnimationFrame(function(){"
         "requestAnimationFrame(function(){document.title='boyandi';});});\">" +
         govde + "</body></html>";
}

// First open in this process: ours through the module, or a bare view. Prints ms.
int ilkAcilis(bool bizim, const QString &adres) {
  QElapsedTimer t;
  t.start();
  std::unique_ptr<Veritabani> db;
  QWidget *w = nullptr;
  QWebEnginePage *sayfaNesnesi = nullptr;
  if (bizim) {
    db = std::make_unique<Veritabani>(QDir::home().filePath(QStringLiteral("kavilo.sqlite")));
    t.restart(); // the click
    w = tarayiciAc(*db, adres);
    if (!w)
      return 1;
    w->resize(800, 600);
    w->show();
    bench::bekleKadar(
        [&] {
          auto *v = w->findChild<QWebEngineView *>();
          sayfaNesnesi = v ? v->page() : nullptr;
          return sayfaNesnesi && sayfaNesnesi->title() == QStringLiteral("boyandi");
        },
        "ilk açılış");
  } else {
    t.restart();
    auto *v = new QWebEngineView;
    w = v;
    v->resize(800, 600);
    v->show();
    Boyama b(v->page());
    b.bekle([&] { v->load(QUrl(adres)); }, "ilk açılış");
  }
  std::printf("%.1f\n", double(t.nsecsElapsed()) / 1e6);
  std::fflush(stdout);
  delete w;
  return 0;
}

double ilkAcilisOlc(const QString &program, bool bizim, const QString &adres) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, {QStringLiteral("--ilk"), bizim ? QStringLiteral("bizim") : QStringLiteral("ciplak"), adres});
  if (!p.waitForFinished(120'000) || p.exitCode() != 0)
    qFatal("ilk açılış süreci başarısız");
  return p.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv) {
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("KAVILO_TARAYICI_MODULU", TARAYICI_MODULU);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (argc == 4 && qstrcmp(argv[1], "--ilk") == 0) {
    QApplication uygulama(argc, argv);
    return ilkAcilis(qstrcmp(argv[2], "bizim") == 0, QString::fromLocal8Bit(argv[3]));
  }

  QTemporaryDir ev;
  if (!ev.isValid())
    return 1;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);

  // The site.
  const QString kok = ev.filePath(QStringLiteral("site"));
  QDir().mkpath(kok);
  QImage kare(8, 8, QImage::Format_RGB32);
  kare.fill(Qt::blue);
  kare.save(kok + QStringLiteral("/r.png"));
  QByteArray kaynaklar;
  // The images' addresses carry the run, so that nothing comes from the cache.
  QByteArray yuk = "<script>var T=location.search.slice(1);document.write(";
  QByteArray parcalar;
  for (int i = 0; i < kResim; ++i)
    parcalar += "\"<img width=4 height=4 src='r.png?n=" + QByteArray::number(i) + "&t=\"+T+\"'>\"+";
  yuk += parcalar + "\"\");</script>";
  if (!yaz(kok + QStringLiteral("/bos.html"), sayfa("bos")) || !yaz(kok + QStringLiteral("/yuk.html"), sayfa(yuk)))
    return 1;
  for (int i = 0; i < kKaynak; ++i)
    kaynaklar += "<img width=1 height=1 src='r.png?k=" + QByteArray::number(i) + "'>";
  if (!yaz(kok + QStringLiteral("/tarama.html"),
           sayfa(kaynaklar, "<script>performance.setResourceTimingBufferSize(10000);</script>")))
    return 1;

  const quint16 port = bosPortBul();
  const QString conf = ev.filePath(QStringLiteral("nginx.conf"));
  if (!yaz(conf, QStringLiteral("worker_processes 2; pid %1/nginx.pid; error_log %1/nginx-hata.log;\n%2"
                                "events { worker_connections 512; }\n"
                                "http { access_log off; keepalive_requests 100000; types { image/png png; "
                                "text/html html; }\n"
                                "  client_body_temp_path %1/gv; proxy_temp_path %1/px; fastcgi_temp_path %1/fc;\n"
                                "  uwsgi_temp_path %1/uw; scgi_temp_path %1/sc;\n"
                                "  server { listen 127.0.0.1:%3; root %4; } }\n")
                     .arg(ev.path(), ::geteuid() == 0 ? QStringLiteral("user root;\n") : QString())
                     .arg(port)
                     .arg(kok)
                     .toUtf8()))
    return 1;
  QProcess nginx;
  nginx.start(QStringLiteral("nginx"),
              {QStringLiteral("-p"), ev.path(), QStringLiteral("-c"), conf, QStringLiteral("-g"), QStringLiteral("daemon off;")});
  if (!nginx.waitForStarted(5000))
    return 1;
  bench::bekleKadar(
      [&] {
        QTcpServer dene;
        return !dene.listen(QHostAddress::LocalHost, port);
      },
      "nginx");
  const QString site = QStringLiteral("http://127.0.0.1:%1/").arg(port);

  // ---- First open, each in a fresh process; one of each first warms the disk cache ----
  const QString program = QCoreApplication::applicationFilePath();
  ilkAcilisOlc(program, true, site + QStringLiteral("bos.html"));
  ilkAcilisOlc(program, false, site + QStringLiteral("bos.html"));
  double ilkBizim = 1e18, ilkCiplak = 1e18;
  for (int i = 0; i < kYuklemeTuru; ++i) {
    ilkBizim = std::min(ilkBizim, ilkAcilisOlc(program, true, site + QStringLiteral("bos.html")));
    ilkCiplak = std::min(ilkCiplak, ilkAcilisOlc(program, false, site + QStringLiteral("bos.html")));
  }

  // ---- Our browser, and a bare view beside it ----
  Veritabani db(ev.filePath(QStringLiteral("kavilo.sqlite")));
  bench::tamamla(BaglantiServisi::sekmeleriYaz(0, {{site + QStringLiteral("bos.html"), QString()}}));
  BaglantiTarayiciEkrani ekran(db);
  ekran.resize(800, 600);
  ekran.show();
  bench::bekleKadar([&] { return ekran.yuklemeSayaci() >= 1; }, "ilk sayfa");
  if (!ekran.reklamEngeli())
    bench::tamamla(ekran.reklamDegistir());
  OlcenYakalayici bizimYakalayici(&ekran), ciplakYakalayici(nullptr);
  QWebEnginePage *bizimSayfa = ekran.gorunum()->page();
  bizimSayfa->setUrlRequestInterceptor(&bizimYakalayici);

  QWebEngineProfile ciplakProfil;
  QWebEngineView ciplakGorunum;
  auto *ciplakSayfa = new QWebEnginePage(&ciplakProfil, &ciplakGorunum);
  ciplakSayfa->setUrlRequestInterceptor(&ciplakYakalayici);
  ciplakGorunum.setPage(ciplakSayfa);
  ciplakGorunum.resize(800, 536);
  ciplakGorunum.show();
  // The same bare view on a named profile like ours (a disk cache and stored cookies
  // under the home folder, no script): how much of the load is the kind of profile.
  QWebEngineProfile diskProfil(QStringLiteral("ciplak_disk"));
  diskProfil.setPersistentStoragePath(ev.filePath(QStringLiteral("ciplak_disk")));
  diskProfil.setCachePath(ev.filePath(QStringLiteral("ciplak_disk/onbellek")));
  OlcenYakalayici diskYakalayici(nullptr);
  QWebEngineView diskGorunum;
  auto *diskSayfa = new QWebEnginePage(&diskProfil, &diskGorunum);
  diskSayfa->setUrlRequestInterceptor(&diskYakalayici);
  diskGorunum.setPage(diskSayfa);
  diskGorunum.resize(800, 536);
  diskGorunum.show();

  // The first page's own painted title comes before any count.
  bench::bekleKadar([&] { return bizimSayfa->title() == QStringLiteral("boyandi"); }, "ilk sayfa boyandı");
  Boyama bizimBoyama(bizimSayfa), ciplakBoyama(ciplakSayfa), diskBoyama(diskSayfa);
  bench::DonguNabzi nabiz;
  double yukBizim = 1e18, yukCiplak = 1e18, yukDisk = 1e18, takilmaBizim = 0, takilmaCiplak = 0;
  bizimYakalayici.sifirla();
  ciplakYakalayici.sifirla();
  // A first turn of each warms the server and the engine; it is not counted.
  for (int i = 0; i <= kYuklemeTuru; ++i) {
    if (i == 1) {
      bizimYakalayici.sifirla();
      ciplakYakalayici.sifirla();
      yukBizim = yukCiplak = yukDisk = 1e18;
      takilmaBizim = takilmaCiplak = 0;
    }
    const QString adres = site + QStringLiteral("yuk.html?%1").arg(i);
    {
      const int once = ekran.yuklemeSayaci();
      nabiz.basla();
      QElapsedTimer t;
      t.start();
      bizimBoyama.bekle([&] { ekran.git(adres); }, "yükleme");
      yukBizim = std::min(yukBizim, double(t.nsecsElapsed()) / 1e6);
      takilmaBizim = std::max(takilmaBizim, nabiz.durMs());
      bench::bekleKadar([&] { return ekran.yuklemeSayaci() > once; }, "yükleme sonu");
    }
    {
      nabiz.basla();
      QElapsedTimer t;
      t.start();
      ciplakBoyama.bekle([&] { ciplakSayfa->load(QUrl(adres)); }, "çıplak yükleme");
      yukCiplak = std::min(yukCiplak, double(t.nsecsElapsed()) / 1e6);
      takilmaCiplak = std::max(takilmaCiplak, nabiz.durMs());
    }
    {
      QElapsedTimer t;
      t.start();
      diskBoyama.bekle([&] { diskSayfa->load(QUrl(adres)); }, "diskli çıplak yükleme");
      yukDisk = std::min(yukDisk, double(t.nsecsElapsed()) / 1e6);
    }
  }
  const double usBizim = bizimYakalayici.usIstekBasina(), usCiplak = ciplakYakalayici.usIstekBasina();
  const double ortBizim = OlcenYakalayici::usOrtanca(bizimYakalayici.sureler),
               ortCiplak = OlcenYakalayici::usOrtanca(ciplakYakalayici.sureler),
               ortBizimOkuma = OlcenYakalayici::usOrtanca(bizimYakalayici.okumalar),
               ortUcAdres = OlcenYakalayici::usOrtanca(ciplakYakalayici.okumalar);
  const qint64 istekBizim = bizimYakalayici.sayi, istekCiplak = ciplakYakalayici.sayi;
  // How the calls spread: a few long ones (a batch worked through in the call) move the
  // mean and not the median.
  double dagilim[8];
  for (int i = 0; i < 2; ++i) {
    const std::vector<qint64> &v = (i == 0 ? bizimYakalayici : ciplakYakalayici).sureler;
    dagilim[4 * i] = OlcenYakalayici::usYuzdelik(v, 0.9);
    dagilim[4 * i + 1] = OlcenYakalayici::usYuzdelik(v, 0.99);
    dagilim[4 * i + 2] = OlcenYakalayici::usYuzdelik(v, 1.0);
    dagilim[4 * i + 3] = 100 * OlcenYakalayici::uzunPayi(v, 10'000);
  }

  // ---- The scan over 5000 resource entries ----
  {
    const int once = ekran.yuklemeSayaci();
    bizimBoyama.bekle([&] { ekran.git(site + QStringLiteral("tarama.html")); }, "tarama sayfası");
    bench::bekleKadar([&] { return ekran.yuklemeSayaci() > once; }, "tarama sayfası sonu");
  }
  const QString girdiSayisi =
      runJs(bizimSayfa, QStringLiteral("String(performance.getEntriesByType('resource').length)"),
            QWebEngineScript::ApplicationWorld);
  // The array the scan returns, as the bare script's literal answer.
  const QString dizi = runJs(bizimSayfa,
                             QStringLiteral("(function(){var r=[];var re=/\\.(m3u8|mpd|mp4|webm|mp3|aac|m4a|ogg|opus|"
                                            "flac)(\\?|#|$)/i;var e=performance.getEntriesByType('resource');for(var "
                                            "j=0;j<e.length;j++){if(re.test(e[j].name))r.push(e[j].name);}return "
                                            "JSON.stringify(r.slice(0,500));})()"),
                             QWebEngineScript::ApplicationWorld);
  // JSON is a script literal: the bare script builds and returns the same text.
  const QString ciplakKod =
      QStringLiteral("(function(){return JSON.stringify(%1);})()").arg(dizi.isEmpty() ? QStringLiteral("[]") : dizi);
  std::vector<double> taramaBizim, taramaCiplak;
  double takilmaTarama = 0;
  for (int i = 0; i < kTaramaTuru; ++i) {
    nabiz.basla();
    QElapsedTimer t;
    t.start();
    bench::tamamla(ekran.jsIleTara(), "tarama");
    taramaBizim.push_back(double(t.nsecsElapsed()) / 1e6);
    takilmaTarama = std::max(takilmaTarama, nabiz.durMs());
    t.restart();
    runJs(bizimSayfa, ciplakKod, QWebEngineScript::ApplicationWorld);
    taramaCiplak.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  auto ortanca = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double tb = ortanca(taramaBizim), tc = ortanca(taramaCiplak);

  bizimSayfa->setUrlRequestInterceptor(nullptr);
  ciplakSayfa->setUrlRequestInterceptor(nullptr);
  diskSayfa->setUrlRequestInterceptor(nullptr);

  // The same requests replayed outside the engine, on this thread's CPU clock: the
  // interceptor's own work, without the engine's call around it.
  const auto &istekler = ciplakYakalayici.kayit;
  volatile quintptr iz = 0;
  auto cpuNs = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  double yalnizBizim = 1e18, yalnizCiplak = 1e18;
  for (int tur = 0; tur < 5 && !istekler.empty(); ++tur) {
    qint64 t0 = cpuNs();
    for (const auto &i : istekler) {
      bool engelle = false;
      QUrl a = i.adres, f = i.ilkTaraf, b = i.baslatan;
      ekran.istekGeldi(std::move(a), std::move(f), std::move(b), engelle);
      iz = iz + quintptr(engelle);
    }
    // The capture and the stream check that the interceptor leaves to a batch.
    ekran.istekleriIsle();
    yalnizBizim = std::min(yalnizBizim, double(cpuNs() - t0) / double(istekler.size()));
    t0 = cpuNs();
    for (const auto &i : istekler) {
      const QUrl a = i.adres;
      iz = iz + quintptr(a.isValid());
    }
    yalnizCiplak = std::min(yalnizCiplak, double(cpuNs() - t0) / double(istekler.size()));
  }
  nginx.terminate();
  nginx.waitForFinished(5000);

  std::printf("yakalayıcı, %d resimli sayfa: bizim %.2f µs/istek (%lld istek), çıplak %.2f µs/istek (%lld istek), "
              "oran %.2f (hedef <= 3)\n",
              kResim, usBizim, istekBizim / kYuklemeTuru, usCiplak, istekCiplak / kYuklemeTuru,
              usCiplak > 0 ? usBizim / usCiplak : 0.0);
  std::printf("yakalayıcı, ortanca istek: bizim %.2f µs (üç adresi motordan okumak %.2f µs), çıplak %.2f µs, oran %.2f "
              "(hedef <= 3); üç adresi de okuyan çıplak %.2f µs, oran %.2f\n",
              ortBizim, ortBizimOkuma, ortCiplak, ortCiplak > 0 ? ortBizim / ortCiplak : 0.0, ortUcAdres,
              ortUcAdres > 0 ? ortBizim / ortUcAdres : 0.0);
  std::printf(
      "yakalayıcı, dağılım: bizim p90 %.2f µs, p99 %.2f µs, en uzun %.0f µs, 10 µs üstü çağrılar sürenin %%%.0f'i; "
      "çıplak p90 %.2f µs, p99 %.2f µs, en uzun %.0f µs, %%%.0f\n",
      dagilim[0], dagilim[1], dagilim[2], dagilim[3], dagilim[4], dagilim[5], dagilim[6], dagilim[7]);
  std::printf("yakalayıcının kendi işi, aynı %zu istek motorun dışında (iş parçacığı CPU süresi): bizim %.0f ns/istek, "
              "yalnız adresi okuyan %.0f ns/istek, oran %.1f\n",
              istekler.size(), yalnizBizim, yalnizCiplak, yalnizCiplak > 0 ? yalnizBizim / yalnizCiplak : 0.0);
  std::printf("yükleme: bizim %.0f ms, çıplak %.0f ms, oran %.2f (hedef <= 1.1)\n", yukBizim, yukCiplak,
              yukBizim / yukCiplak);
  std::printf("yükleme, diskte önbellekli adlı profildeki çıplak görünüme karşı: %.0f ms, oran %.2f\n", yukDisk,
              yukBizim / yukDisk);
  std::printf("UI döngüsünün en uzun takılması yüklerken: bizim %.1f ms, çıplak %.1f ms (hedef < 16.7)\n",
              takilmaBizim, takilmaCiplak);
  std::printf("ilk açılış, tıktan boyanan sayfaya: bizim %.0f ms, çıplak QWebEngineView %.0f ms, oran %.2f (hedef "
              "<= 1.3)\n",
              ilkBizim, ilkCiplak, ilkBizim / ilkCiplak);
  std::printf("tarama, %s kaynak girdisi: bizim %.2f ms, aynı diziyi döndüren çıplak runJavaScript %.2f ms, oran "
              "%.2f (hedef <= 1.5); en uzun takılma %.1f ms (hedef < 16.7)\n",
              qPrintable(girdiSayisi), tb, tc, tb / tc, takilmaTarama);
  return 0;
}
