// 10,000 paths handed to the share receiver at once, from the end of its 800 ms wait (on
// a fake clock, so the wait itself is not timed) to the published batch, against GNU
// `stat -c %s` on the same paths (one process, all paths as arguments), in the same run;
// 7 rounds each, alternating, medians (aim ≤ 1.5×). Beside it the UI loop's longest
// stall while the batch is checked (a 1 ms timer marks each turn) against the same
// loop's longest stall over as long an idle time (aim ≤ 2×).

#include "olay_dongusu.h"

#include "cekirdek/saat.h"
#include "servisler/iletisim/paylasim_alici_servisi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kYol = 10'000, kTekrar = 7;

double _aliciMedyan(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The longest gap between turns of the loop while `bitti` does not hold (or for `sureMs`
// when it is null).
struct TurOlcer {
  QElapsedTimer t;
  qint64 son = 0, enUzun = 0;
  QTimer nabiz;
  TurOlcer() {
    nabiz.setInterval(1);
    nabiz.setTimerType(Qt::PreciseTimer);
    QObject::connect(&nabiz, &QTimer::timeout, [this] {
      const qint64 s = t.nsecsElapsed();
      enUzun = std::max(enUzun, s - son);
      son = s;
    });
  }
  void basla() {
    t.start();
    son = 0;
    enUzun = 0;
    nabiz.start();
  }
  double bitir() {
    nabiz.stop();
    enUzun = std::max(enUzun, t.nsecsElapsed() - son);
    return enUzun / 1e6;
  }
};

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir ev;
  bench::evKur(ev);
  QCoreApplication uygulama(argc, argv);
  SahteSaat saat;
  SaatKapsami kapsam(saat);

  QStringList yollar;
  yollar.reserve(kYol);
  QDir(ev.path()).mkpath(QStringLiteral("p"));
  for (int i = 0; i < kYol; ++i) {
    const QString y = ev.path() + QStringLiteral("/p/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
    QFile f(y);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(64 + i % 512, 'x')) <= 0)
      qFatal("dosya yazılamadı");
    yollar << y;
  }

  PaylasimAliciServisi alici;
  TurOlcer tur;
  std::vector<double> bizim, statSure, takilma, bosTakilma;
  for (int r = 0; r < kTekrar; ++r) {
    alici.sifirla();
    alici.dosyalariEkle(yollar);
    QElapsedTimer t;
    tur.basla();
    t.start();
    saat.ilerlet(PaylasimAliciServisi::kBeklemeMs);
    bench::bekleKadar([&] { return alici.siradaki().has_value(); }, "paylasim_alici");
    const double ms = t.nsecsElapsed() / 1e6;
    takilma.push_back(tur.bitir());
    bizim.push_back(ms);
    if (alici.siradaki()->ogeler.size() != size_t(kYol))
      qFatal("parti %zu öğe, %d beklendi", alici.siradaki()->ogeler.size(), kYol);

    // The idle loop over as long a time.
    tur.basla();
    QElapsedTimer bos;
    bos.start();
    while (bos.nsecsElapsed() / 1e6 < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bosTakilma.push_back(tur.bitir());

    QProcess stat;
    stat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer st;
    st.start();
    stat.start(QStringLiteral("stat"), QStringList{QStringLiteral("-c"), QStringLiteral("%s")} + yollar);
    if (!stat.waitForFinished(120'000) || stat.exitCode() != 0)
      qFatal("stat çalışmadı");
    const QByteArray cikti = stat.readAllStandardOutput();
    statSure.push_back(st.nsecsElapsed() / 1e6);
    if (cikti.count('\n') != kYol)
      qFatal("stat %lld satır yazdı", static_cast<long long>(cikti.count('\n')));
  }
  alici.sifirla();
  if (qEnvironmentVariableIsSet("KAVILO_BENCH_AYRINTI")) {
    QElapsedTimer d;
    d.start();
    const size_t n = paylasim_bicim::yollariDenetle(yollar, nullptr).size();
    std::printf("yalnız denetim (%zu öğe): %.2f ms\n", n, d.nsecsElapsed() / 1e6);
  }
  const double b = _aliciMedyan(bizim), s = _aliciMedyan(statSure);
  const double tk = _aliciMedyan(takilma), bt = _aliciMedyan(bosTakilma);
  std::printf("paylaşım alıcısı (%d yol, beklemenin sonundan partiye): %.2f ms; stat -c %%s: %.2f ms; oran %.2f× "
              "(hedef ≤ 1.5×)\n",
              kYol, b, s, b / s);
  std::printf("UI döngüsünün en uzun takılması: denetim sırasında %.2f ms, boşta %.2f ms; oran %.2f× (hedef ≤ 2×)\n", tk,
              bt, tk / std::max(bt, 0.001));
  return 0;
}
