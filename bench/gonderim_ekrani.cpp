// The send screen's first frame with 300 usable paired devices and 50 groups (each of six
// of those devices) against a plain QListView of the same 350 names over a
// QStringListModel, both 720 × 900 and shown as windows, in the same run. Each side is
// built, shown and painted 15 times, alternating; the time runs from the construction to
// the end of the first paint of any of its widgets once its rows are there (the screen:
// devices and groups read). Prints both medians and their ratio (send screen / plain).

#include "olay_dongusu.h"

#include "ekranlar/paylasim/paylasim_gonderim_ekrani.h"
#include "l10n/app_l10n.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kCihaz = 300, kGrup = 50, kGrupUyesi = 6, kTekrar = 15;

// Notes the end of the first paint inside `kok` once `hazir` holds: the paint event is
// seen before it is handled, so the moment is taken on the loop's next turn.
struct GonderimIlkCizim : QObject {
  QElapsedTimer *saat = nullptr;
  QWidget *kok = nullptr;
  std::function<bool()> hazir;
  double bitisMs = -1;
  bool goruldu = false;
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() != QEvent::Paint || goruldu || !kok || !o->isWidgetType())
      return false;
    auto *w = static_cast<QWidget *>(o);
    if ((w == kok || kok->isAncestorOf(w)) && hazir()) {
      goruldu = true;
      QTimer::singleShot(0, this, [this] { bitisMs = saat->nsecsElapsed() / 1e6; });
    }
    return false;
  }
};

double _gonderimOlc(const std::function<QWidget *()> &yap, const std::function<bool(QWidget *)> &hazir) {
  QElapsedTimer t;
  t.start();
  QWidget *w = yap();
  GonderimIlkCizim c;
  c.saat = &t;
  c.kok = w;
  c.hazir = [&] { return hazir(w); };
  qApp->installEventFilter(&c);
  w->resize(720, 900);
  w->show();
  bench::bekleKadar([&] { return c.bitisMs >= 0; }, "gonderim_ekrani");
  const double ms = c.bitisMs;
  qApp->removeEventFilter(&c);
  delete w;
  QElapsedTimer bos;
  bos.start();
  while (bos.elapsed() < 150)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  return ms;
}

double _gonderimMedyan(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  bench::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));

  Veritabani vt(ev.path() + QStringLiteral("/kavilo.sqlite"));
  QStringList adlar;
  for (int i = 0; i < kCihaz; ++i) {
    auto c = CihazlarCompanion::insert(QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0')),
                                       QStringLiteral("Cihaz %1").arg(i));
    c.guvenToken = QStringLiteral("t%1").arg(i);
    c.kullaniciAdi = i % 3 == 0 ? QStringLiteral("kisi%1").arg(i) : QString();
    bench::tamamla(vt.cihazlar().cihazKaydet(c));
    adlar << QStringLiteral("Cihaz %1").arg(i);
  }
  const QDateTime simdi = QDateTime::currentDateTime();
  for (int g = 0; g < kGrup; ++g) {
    const QString id = QStringLiteral("g%1").arg(g);
    bench::tamamla(vt.iletisim().grupKaydet(
        GruplarCompanion::insert(id, QStringLiteral("Grup %1").arg(g), QStringLiteral("aile"),
                                 QStringLiteral("c00000"), simdi, simdi)));
    for (int u = 0; u < kGrupUyesi; ++u)
      bench::tamamla(vt.iletisim().grupUyesiKaydet(GrupUyeleriCompanion::insert(
          id, QStringLiteral("c%1").arg((g * kGrupUyesi + u) % kCihaz, 5, 10, QLatin1Char('0')), simdi)));
    adlar << QStringLiteral("Grup %1").arg(g);
  }
  const QString resim = ev.path() + QStringLiteral("/a.jpg");
  {
    QFile f(resim);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(1000, 'x')) != 1000)
      qFatal("dosya yazılamadı");
  }
  PaylasimGonderimEkrani::servisleriAyarla([](Veritabani &) {
    gonderim_bicim::GonderimServisleri s;
    s.ulasilabilir = [](const Cihaz &) { return true; };
    return s;
  });
  QStringListModel duzModel(adlar);

  // One screen first, to check that every device and group is offered.
  {
    QElapsedTimer yt;
    yt.start();
    PaylasimGonderimEkrani e({paylasim_bicim::dosyaOgesi(resim, 1000)}, vt);
    bench::bekleKadar([&] { return e.yuklendi(); }, "gonderim_ekrani yükleme");
    if (qEnvironmentVariableIsSet("KAVILO_BENCH_AYRINTI"))
      std::printf("yükleme (okuma ve satırlar, çizimsiz): %.2f ms; yapılan kart: %lld\n", yt.nsecsElapsed() / 1e6,
                  static_cast<long long>(e.findChildren<QWidget *>(QStringLiteral("gonderim_cihaz")).size()));
    if (e.kullanilabilirCihazlar().size() != size_t(kCihaz) || e.gruplar().size() != size_t(kGrup))
      qFatal("gönderim ekranı %zu cihaz, %zu grup gösteriyor", e.kullanilabilirCihazlar().size(), e.gruplar().size());
  }

  std::vector<double> ekran, duz;
  for (int i = 0; i < kTekrar; ++i) {
    ekran.push_back(_gonderimOlc(
        [&]() -> QWidget * { return new PaylasimGonderimEkrani({paylasim_bicim::dosyaOgesi(resim, 1000)}, vt); },
        [](QWidget *w) { return static_cast<PaylasimGonderimEkrani *>(w)->yuklendi(); }));
    duz.push_back(_gonderimOlc(
        [&]() -> QWidget * {
          auto *v = new QListView;
          v->setModel(&duzModel);
          return v;
        },
        [](QWidget *w) { return static_cast<QListView *>(w)->model()->rowCount() == kCihaz + kGrup; }));
  }
  const double g = _gonderimMedyan(ekran), d = _gonderimMedyan(duz);
  std::printf("gönderim ekranı ilk kare (%d cihaz, %d grup): %.2f ms; düz QListView (%d ad): %.2f ms; oran %.2f× "
              "(hedef ≤ 2×)\n",
              kCihaz, kGrup, g, kCihaz + kGrup, d, g / d);
  return 0;
}
