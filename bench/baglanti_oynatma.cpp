// What opening a saved link costs, each against its reference in the same run:
// - the link player from its screen's construction to the first drawn frame of a 1080p
//   HLS VOD from nginx, against `mpv --no-config --vo=null --ao=null --frames=1` on the
//   same address (aim ≤ 1.3×; median of 5);
// - 60 s of that VOD played to its end: this process's CPU time against mpv's with the
//   same options playing it (aim ≤ 1.2×; ours also draws every frame into the screen's
//   picture, mpv's null output draws none; so beside it, libmpv alone drawing every frame
//   by the software road at the size ours drew at, the least any player showing them
//   must spend, and that loop again scaling each frame to the size ours showed it at);
// - the link folder screen with 3 000 links, one delivery to its first painted frame with
//   links, against the links screen with 3 000 top-level links (aim ≤ 1.2×), and the
//   event loop's longest stall meanwhile (aim < 16.7 ms); best of 3;
// - a 50 MB PDF from nginx to its first painted page on the PDF screen, against
//   `curl -o` followed by `pdftoppm -f 1 -l 1` of the same address (aim ≤ 1.5×; median
//   of 3).

#include "olay_dongusu.h"
#include "telvora_ortak.h"

#include "ekranlar/baglantilar/baglanti_liste_ekrani.h"
#include "ekranlar/baglantilar/baglanti_oynatici_ekrani.h"
#include "ekranlar/baglantilar/baglanti_pdf_ekrani.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "platform/mpv_cizici.h"
#include "platform/mpv_kitapligi.h"
#include "platform/tercih_deposu.h"
#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/video_motoru.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/pdf/pdf_sayfa_gorunumu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <mpv/client.h>
#include <mpv/render.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

constexpr int kVodSaniye = 60;
constexpr int kKlasorBaglantisi = 3000;
constexpr qint64 kPdfBayt = 50'000'000;

double cpuSn(int kim) {
  rusage r{};
  ::getrusage(kim, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

double oran(double a, double b) { return b > 0 && a >= 0 ? a / b : 0; }

// CPU seconds of libmpv alone playing `url` to its end and drawing every frame by its
// software road into one buffer of `boyut` (the player's pixel layout, rows of a 64-byte
// multiple), with the conversion options the player's software road uses: the least a player must spend to
// show every frame at that size. With `gosterilen`, each frame is also scaled smoothly
// into an RGB32 picture of that size with QPainter, as a view showing it must. -1 when
// libmpv cannot.
double yalinYazilimCpu(const QString &url, QSize boyut, QSize gosterilen = {}) {
  const MpvIslevleri *t = mpvIslevleri();
  if (t == nullptr || boyut.isEmpty())
    return -1;
  mpv_handle *m = t->create();
  if (m == nullptr)
    return -1;
  for (const auto &[ad, deger] : std::initializer_list<std::pair<const char *, const char *>>{
           {"config", "no"}, {"terminal", "no"}, {"vo", "libmpv"}, {"ao", "null"}, {"hwdec", "no"},
           {"osd-level", "0"}, {"sws-allow-zimg", "no"}, {"sws-fast", "yes"}})
    t->set_option_string(m, ad, deger);
  mpv_render_context *ctx = nullptr;
  mpv_render_param p[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                          {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (t->initialize(m) < 0 || t->render_context_create(&ctx, m, p) < 0) {
    t->terminate_destroy(m);
    return -1;
  }
  struct Uyanma {
    std::mutex k;
    std::condition_variable c;
    bool yeni = false;
  } u;
  t->render_context_set_update_callback(
      ctx,
      [](void *v) {
        auto *d = static_cast<Uyanma *>(v);
        {
          std::lock_guard l(d->k);
          d->yeni = true;
        }
        d->c.notify_one();
      },
      &u);
  int sz[2] = {boyut.width(), boyut.height()};
  std::size_t adim = (std::size_t(sz[0]) * 4 + 63) / 64 * 64;
  void *blok = std::aligned_alloc(64, adim * std::size_t(sz[1]));
  QImage ekran;
  if (!gosterilen.isEmpty())
    ekran = QImage(gosterilen, QImage::Format_RGB32);
  const QByteArray adres = url.toUtf8();
  const char *komut[] = {"loadfile", adres.constData(), nullptr};
  const double once = cpuSn(RUSAGE_SELF);
  t->command(m, komut);
  for (bool bitti = false; !bitti;) {
    {
      std::unique_lock l(u.k);
      u.c.wait_for(l, std::chrono::milliseconds(50), [&] { return u.yeni; });
      u.yeni = false;
    }
    if (t->render_context_update(ctx) & MPV_RENDER_UPDATE_FRAME) {
      mpv_render_param r[] = {{MPV_RENDER_PARAM_SW_SIZE, sz},
                              {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(MpvYazilimCizici::kMpvBicimi)},
                              {MPV_RENDER_PARAM_SW_STRIDE, &adim},
                              {MPV_RENDER_PARAM_SW_POINTER, blok},
                              {MPV_RENDER_PARAM_INVALID, nullptr}};
      t->render_context_render(ctx, r);
      if (!ekran.isNull()) {
        const QImage kare(static_cast<const uchar *>(blok), sz[0], sz[1], qsizetype(adim), MpvYazilimCizici::kQtBicimi);
        QPainter boya(&ekran);
        boya.setRenderHint(QPainter::SmoothPixmapTransform);
        boya.drawImage(QRect(QPoint(), gosterilen), kare);
      }
    }
    for (mpv_event *e = t->wait_event(m, 0); e->event_id != MPV_EVENT_NONE; e = t->wait_event(m, 0))
      if (e->event_id == MPV_EVENT_END_FILE || e->event_id == MPV_EVENT_SHUTDOWN)
        bitti = true;
  }
  const double sure = cpuSn(RUSAGE_SELF) - once;
  t->render_context_free(ctx);
  t->terminate_destroy(m);
  std::free(blok);
  return sure;
}

// Milliseconds of a program run to its end (-1 when it failed); its CPU seconds to `cpu`.
double programSuresi(const QString &program, const QStringList &argumanlar, double *cpu = nullptr) {
  const double once = cpuSn(RUSAGE_CHILDREN);
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(program, argumanlar);
  p.waitForFinished(300'000);
  const double ms = double(t.nsecsElapsed()) / 1e6;
  if (cpu)
    *cpu = cpuSn(RUSAGE_CHILDREN) - once;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

// Waits (the event loop turning) until `kosul` holds or `ms` pass, looking every `adimMs`.
bool bekle(const std::function<bool()> &kosul, qint64 ms, int adimMs = 2) {
  QElapsedTimer t;
  t.start();
  while (!kosul()) {
    if (t.elapsed() > ms)
      return false;
    QEventLoop d;
    QTimer::singleShot(adimMs, &d, &QEventLoop::quit);
    d.exec();
  }
  return true;
}

// Notes the first paint of the watched widget during which `kosul` holds.
struct IlkBoyama : QObject {
  std::function<bool()> kosul;
  bool oldu = false;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint && !oldu && kosul())
      oldu = true;
    return false;
  }
};

double boyanana(QWidget *w, std::function<bool()> kosul, const QElapsedTimer &t) {
  IlkBoyama b;
  b.kosul = std::move(kosul);
  w->installEventFilter(&b);
  bench::bekleKadar([&] { return b.oldu; }, "baglanti_oynatma");
  w->removeEventFilter(&b);
  return double(t.nsecsElapsed()) / 1e6;
}

Baglanti gecici(const QString &adres) {
  Baglanti b;
  b.id = -7;
  b.uuid = u"gecici_7"_s;
  b.adres = adres;
  b.baslik = u"vod"_s;
  b.tur = u"video"_s;
  return b;
}

bool vodYap(const QString &klasor) {
  QDir().mkpath(klasor);
  QProcess ff;
  ff.start(u"ffmpeg"_s, {u"-y"_s, u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                         u"testsrc2=size=1920x1080:rate=30:duration=%1"_s.arg(kVodSaniye), u"-c:v"_s, u"libx264"_s,
                         u"-preset"_s, u"veryfast"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-g"_s, u"60"_s, u"-f"_s, u"hls"_s,
                         u"-hls_time"_s, u"2"_s, u"-hls_playlist_type"_s, u"vod"_s, u"-hls_segment_filename"_s,
                         klasor + u"/s%d.ts"_s, klasor + u"/v.m3u8"_s});
  return ff.waitForFinished(600'000) && ff.exitCode() == 0;
}

// Pages of noise (which neither flate nor JPEG makes much smaller) until the file holds
// at least kPdfBayt.
bool pdfYap(const QString &yol) {
  QImage gurultu(1400, 1400, QImage::Format_RGB32);
  auto *r = QRandomGenerator::global();
  for (int y = 0; y < gurultu.height(); ++y) {
    auto *satir = reinterpret_cast<quint32 *>(gurultu.scanLine(y));
    for (int x = 0; x < gurultu.width(); ++x)
      satir[x] = r->generate() | 0xff000000u;
  }
  for (int sayfa = 24;; sayfa *= 2) {
    {
      QPdfWriter w(yol);
      w.setResolution(150);
      QPainter p(&w);
      for (int i = 0; i < sayfa; ++i) {
        if (i > 0)
          w.newPage();
        // A picture of its own on every page: the writer keeps one copy of an image it saw.
        QImage kopya = gurultu.copy();
        kopya.setPixel(i % kopya.width(), 0, qRgb(i, 0, 0));
        p.drawImage(QRect(0, 0, 1200, 1200), kopya);
        p.drawText(100, 1400, u"Sayfa %1"_s.arg(i + 1));
      }
    }
    if (QFileInfo(yol).size() >= kPdfBayt || sayfa > 96)
      return QFileInfo(yol).size() >= kPdfBayt;
  }
}

} // namespace

int main(int argc, char **argv) {
  qputenv("KAVILO_MPV_AO", "null");
  if (qEnvironmentVariableIsEmpty("KAVILO_VIDEO_CIZIM"))
    qputenv("KAVILO_VIDEO_CIZIM", "yazilim");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  if (!ev.isValid())
    return 1;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  for (const char *gerekli : {"mpv", "ffmpeg", "nginx", "curl", "pdftoppm"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(gerekli)).isEmpty()) {
      std::printf("bench_baglanti_oynatma: %s yok (scripts/bagimliliklari_kur.sh kurar)\n", gerekli);
      return 1;
    }
  TercihDeposu depo(ev.filePath(u"tercihler.json"_s));
  IzlemeKonumlari::ornekAyarla(std::make_unique<IzlemeKonumlari>(depo));
  BaglantilarEkrani::tercihDeposuAyarla(&depo);
  BaglantiListeEkrani::tercihDeposuAyarla(&depo);
  Veritabani vt(ev.filePath(u"kavilo.sqlite"_s));

  const QString kok = ev.filePath(u"www"_s);
  if (!vodYap(kok + u"/vod"_s) || !pdfYap(kok + u"/belge.pdf"_s)) {
    std::printf("bench_baglanti_oynatma: ffmpeg ya da QPdfWriter dosyaları yapamadı\n");
    return 1;
  }
  const quint16 port = bench::bosPort();
  QProcess nginx;
  if (!bench::nginxBaslat(nginx, ev, u"server { listen 127.0.0.1:%1; root %2; }"_s.arg(port).arg(kok), {port})) {
    std::printf("bench_baglanti_oynatma: nginx başlamadı\n");
    return 1;
  }
  const QString vod = u"http://127.0.0.1:%1/vod/v.m3u8"_s.arg(port);
  const QString pdf = u"http://127.0.0.1:%1/belge.pdf"_s.arg(port);

  // 1. Open to the first drawn frame.
  std::vector<double> biz, mpv;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    {
      BaglantiOynaticiEkrani e(vt, gecici(vod), {});
      e.resize(1280, 800);
      e.show();
      const bool kare = bekle(
          [&] { return e.motor() && e.motor()->yazilimCizici() && e.motor()->yazilimCizici()->kareSayisi() > 0; },
          60'000);
      biz.push_back(kare ? double(t.nsecsElapsed()) / 1e6 : -1);
    }
    bench::bekleKadar([] { return true; });
    mpv.push_back(programSuresi(u"mpv"_s, {u"--no-config"_s, u"--vo=null"_s, u"--ao=null"_s, u"--frames=1"_s,
                                           u"--really-quiet"_s, vod}));
  }
  const double a = ortanca(biz), r = ortanca(mpv);
  std::printf("baglanti_oynatma: 1080p HLS VOD (nginx) ilk çizilen kareye bağlantı oynatıcısı %.1f ms, "
              "mpv --frames=1 %.1f ms, oran %.2f (hedef ≤ 1.3)\n",
              a, r, oran(a, r));

  // 2. 60 s played to the end.
  double bizCpu = -1, mpvCpu = -1;
  QSize cizimBoyutu, gosterilenBoyut;
  {
    const double once = cpuSn(RUSAGE_SELF);
    BaglantiOynaticiEkrani e(vt, gecici(vod), {});
    e.resize(1280, 800);
    e.show();
    const bool sonu =
        bekle([&] { return e.motor() && (e.motor()->bitti.deger() || e.konumMs() >= (kVodSaniye - 1) * 1000); },
              (kVodSaniye + 60) * 1000,
              // Rarely: this process's CPU is what is measured, and a wait turning every 2 ms
              // for a minute costs more than the look is worth.
              250);
    if (sonu)
      bizCpu = cpuSn(RUSAGE_SELF) - once;
    if (e.motor() && e.motor()->yazilimCizici())
      cizimBoyutu = e.motor()->yazilimCizici()->sonKare().size();
    if (const auto *g = e.findChild<QWidget *>(u"baglanti_video"_s); g && !cizimBoyutu.isEmpty())
      gosterilenBoyut =
          (QSizeF(cizimBoyutu).scaled(QSizeF(g->size()) * g->devicePixelRatioF(), Qt::KeepAspectRatio)).toSize();
  }
  bench::bekleKadar([] { return true; });
  programSuresi(u"mpv"_s, {u"--no-config"_s, u"--vo=null"_s, u"--ao=null"_s, u"--really-quiet"_s, vod}, &mpvCpu);
  std::printf("baglanti_oynatma: %d s 1080p HLS sonuna kadar, CPU bizim %.2f s, mpv %.2f s, oran %.2f (hedef ≤ 1.2)\n",
              kVodSaniye, bizCpu, mpvCpu, oran(bizCpu, mpvCpu));
  // mpv's null output draws nothing; the player must draw every frame. Beside it, libmpv
  // alone drawing every frame at the size the player drew at.
  const double yalinCpu = yalinYazilimCpu(vod, cizimBoyutu);
  std::printf("baglanti_oynatma: aynısı, her kareyi %dx%d çizen yalın libmpv yazılım çizimi %.2f s, oran %.2f\n",
              cizimBoyutu.width(), cizimBoyutu.height(), yalinCpu, oran(bizCpu, yalinCpu));
  // The same, each frame also scaled smoothly to the size the player showed it at: what
  // a player showing every frame through a raster paint engine cannot avoid.
  const double gosterenCpu = yalinYazilimCpu(vod, cizimBoyutu, gosterilenBoyut);
  std::printf("baglanti_oynatma: aynısı, her kareyi %dx%d çizip %dx%d boyutuna yumuşak ölçekleyen yalın döngü %.2f s, "
              "oran %.2f\n",
              cizimBoyutu.width(), cizimBoyutu.height(), gosterilenBoyut.width(), gosterilenBoyut.height(), gosterenCpu,
              oran(bizCpu, gosterenCpu));

  // 3. A folder of 3 000 links against 3 000 top-level links.
  {
    const auto klasor = bench::tamamla(
        vt.baglantilar().baglantiEkle(u"liste:klasor"_s, u"Klasör"_s, u"liste"_s, u"klasor"_s), "baglanti_oynatma");
    for (int i = 0; i < 2 * kKlasorBaglantisi; ++i) {
      BaglantiSorgulari::BaglantiEkleSecenekleri s;
      s.olusturma = QDateTime(QDate(2026, 3, 1), QTime(12, 0)).addSecs(-qint64(i) * 600);
      if (i % 2 == 0)
        s.listeId = klasor.id;
      bench::tamamla(vt.baglantilar().baglantiEkle(u"https://ornek%1.test/kanal/%2.m3u8"_s.arg(i % 97).arg(i),
                                                   u"Kanal %1"_s.arg(i), u"canli"_s, u"k%1"_s.arg(i), s),
                     "baglanti_oynatma");
    }
    double klasorMs = 1e18, ekranMs = 1e18, klasorAra = 1e18, ekranAra = 1e18;
    bench::DonguNabzi nabiz;
    for (int tur = 0; tur < 3; ++tur) {
      {
        QElapsedTimer t;
        nabiz.basla();
        t.start();
        BaglantiListeEkrani e(vt, klasor);
        e.resize(1280, 800);
        e.show();
        BaglantiKlasorGorunumu *g = e.gorunum();
        klasorMs = std::min(klasorMs, boyanana(g->viewport(), [g] { return g->adet() > 0; }, t));
        klasorAra = std::min(klasorAra, nabiz.durMs());
      }
      {
        QElapsedTimer t;
        nabiz.basla();
        t.start();
        BaglantilarEkrani e(vt);
        e.resize(1280, 800);
        e.show();
        BaglantiListesi *l = e.liste();
        ekranMs = std::min(ekranMs, boyanana(l->viewport(), [l] { return !l->gosterilen().empty(); }, t));
        ekranAra = std::min(ekranAra, nabiz.durMs());
      }
    }
    std::printf("baglanti_oynatma: %d bağlantılı klasör ekranı ilk boyanmış kareye %.1f ms, %d üst düzey bağlantılı "
                "bağlantılar ekranı %.1f ms, oran %.2f (hedef ≤ 1.2); en uzun döngü boşluğu klasörde %.1f ms, "
                "bağlantılar ekranında %.1f ms (hedef < 16.7)\n",
                kKlasorBaglantisi, klasorMs, kKlasorBaglantisi, ekranMs, oran(klasorMs, ekranMs), klasorAra, ekranAra);
  }

  // 4. A 50 MB PDF to its first painted page.
  std::vector<double> pdfBiz, pdfRef;
  const qint64 pdfBoyu = QFileInfo(kok + u"/belge.pdf"_s).size();
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    {
      BaglantiPdfEkrani e(vt, pdf);
      e.resize(1280, 800);
      e.show();
      const bool boyandi = bekle([&] { return e.basarisiz() || (e.gorunum() && e.gorunum()->hazir() &&
                                                                 e.gorunum()->ekranCizili()); },
                                 120'000);
      pdfBiz.push_back(boyandi && !e.basarisiz() ? double(t.nsecsElapsed()) / 1e6 : -1);
    }
    bench::bekleKadar([] { return true; });
    const QString hedef = ev.filePath(u"curl.pdf"_s);
    QFile::remove(hedef);
    const double indirme = programSuresi(u"curl"_s, {u"-sf"_s, u"-o"_s, hedef, pdf});
    const double cizim =
        programSuresi(u"pdftoppm"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-png"_s, hedef, ev.filePath(u"sayfa"_s)});
    pdfRef.push_back(indirme >= 0 && cizim >= 0 ? indirme + cizim : -1);
  }
  const double pb = ortanca(pdfBiz), pr = ortanca(pdfRef);
  std::printf("baglanti_oynatma: %.1f MB PDF (nginx) ilk boyanmış sayfaya PDF ekranı %.1f ms, curl -o ve pdftoppm "
              "-f 1 -l 1 %.1f ms, oran %.2f (hedef ≤ 1.5)\n",
              double(pdfBoyu) / 1e6, pb, pr, oran(pb, pr));

  nginx.terminate();
  nginx.waitForFinished(5000);
  BaglantilarEkrani::tercihDeposuAyarla(nullptr);
  BaglantiListeEkrani::tercihDeposuAyarla(nullptr);
  IzlemeKonumlari::ornekAyarla(nullptr);
  return 0;
}
