// The file browser on a folder of 100 000 entries (99 000 files, 1 000 folders, 1 000 of
// the files with index rows), warm cache, no scan running: from opening the browser on
// it to the painted frame of its listing, and the longest stall of the UI loop under a
// 1 ms heartbeat, then the same while switching to size order; against
// `find DIR -maxdepth 1 -printf '%s %T@\n'` over the same folder in the same run.
// KAVILO_TAKILMA_IZI=1 also prints where the UI thread was through each stall.

#include "olay_dongusu.h"
#include "takilma_izci.h"

#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace kavilo::bench {
void tazeFsIndeksi(const QStringList &klasorler);
} // namespace kavilo::bench

namespace {

constexpr int kDosya = 99'000;
constexpr int kKlasor = 1'000;
constexpr int kIndeksli = 1'000;

double findMs(const QString &klasor) {
  double enIyi = 1e18;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(u"find"_s, {klasor, u"-maxdepth"_s, u"1"_s, u"-printf"_s, u"%s %T@\n"_s});
    if (!p.waitForFinished(120'000) || p.exitCode() != 0)
      qFatal("find çalışmadı");
    enIyi = std::min(enIyi, t.nsecsElapsed() / 1e6);
  }
  return enIyi;
}

// Waits until the listing holds every entry and its frame is painted; returns the
// moment of the end of that paint.
struct CizimBekleyici : QObject {
  bool cizildi = false;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint)
      cizildi = true;
    return false;
  }
};

double listeyeKadar(KlasorGezginiEkrani &e, QElapsedTimer &t, const std::function<bool()> &hazir) {
  CizimBekleyici b;
  bench::bekleKadar([&] { return e.hazir() && hazir(); }, "klasor_gezgini");
  e.gorunum()->viewport()->installEventFilter(&b);
  e.gorunum()->viewport()->update();
  bench::bekleKadar([&] { return b.cizildi; }, "klasor_gezgini");
  e.gorunum()->viewport()->removeEventFilter(&b);
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  bench::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));

  const QString klasor = ev.path() + u"/buyuk"_s;
  QDir().mkpath(klasor);
  const QByteArray k = QFile::encodeName(klasor);
  std::vector<OgelerCompanion> satirlar;
  for (int i = 0; i < kDosya; ++i) {
    const QByteArray ad = "dosya_" + QByteArray::number(i) + (i % 3 ? ".jpg" : ".txt");
    const int fd = ::open((k + '/' + ad).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
      qFatal("dosya yazılamadı");
    if (::ftruncate(fd, i % 5000) != 0)
      qFatal("dosya boyutlanamadı");
    ::close(fd);
    if (i < kIndeksli) {
      const QDateTime t = QDateTime::currentDateTime().addSecs(-i);
      auto s = OgelerCompanion::insert(u"b%1"_s.arg(i), klasor, QString::fromLatin1(ad), u"resim"_s, t, t);
      s.goreliYol = QString::fromLatin1(ad);
      s.boyut = i;
      satirlar.push_back(std::move(s));
    }
  }
  QStringList klasorler;
  for (int i = 0; i < kKlasor; ++i) {
    klasorler << klasor + u"/klasor_"_s + QString::number(i);
    QDir().mkdir(klasorler.last());
  }
  Veritabani vt(ev.path() + u"/bench.sqlite"_s);
  bench::tamamla(vt.ogeler().ogeleriTopluKaydet(std::move(satirlar)));
  TercihDeposu depo(ev.path() + u"/tercihler.json"_s);
  KlasorGezginiEkrani::tercihDeposuAyarla(&depo);
  bench::tazeFsIndeksi(klasorler);

  // Warm: the folder listed once by each side before anything is timed.
  findMs(klasor);
  auto ac = [&] {
    KlasorGezginiEkrani::Parametreler p;
    p.baslangicYolu = k;
    auto *e = new KlasorGezginiEkrani(vt, std::move(p));
    e->resize(1280, 720);
    e->show();
    return e;
  };
  const std::size_t toplam = kDosya + kKlasor;
  auto tam = [toplam](KlasorGezginiEkrani *e) {
    return [e, toplam] {
      const gezgin::Model &m = e->model();
      if (m.klasorlar.size() + m.dosyalar.size() != toplam)
        return false;
      for (const gezgin::DosyaGirdi &d : m.dosyalar)
        if (d.oge)
          return true;
      return false;
    };
  };
  {
    QElapsedTimer t;
    t.start();
    std::unique_ptr<KlasorGezginiEkrani> e(ac());
    listeyeKadar(*e, t, tam(e.get()));
  }

  const double referans = findMs(klasor);
  double acilis = 1e18, acilisTakilma = 0, sirala = 1e18, siralaTakilma = 0;
  // KAVILO_TAKILMA_IZI=1: the stacks of the UI thread through every stall, on stderr.
  std::optional<bench::TakilmaIzci> izci;
  if (qEnvironmentVariableIsSet("KAVILO_TAKILMA_IZI"))
    izci.emplace();
  auto faz = [&](const char *ad) {
    if (izci)
      std::fprintf(stderr, "faz %s @%.3f ms\n", ad, bench::TakilmaIzci::simdi() / 1e6);
  };
  for (int tur = 0; tur < 3; ++tur) {
    faz("açılış");
    bench::DonguNabzi n;
    n.basla();
    QElapsedTimer t;
    t.start();
    std::unique_ptr<KlasorGezginiEkrani> e(ac());
    acilis = std::min(acilis, listeyeKadar(*e, t, tam(e.get())));
    acilisTakilma = std::max(acilisTakilma, n.durMs());

    faz("boyut sırası");
    n.basla();
    t.restart();
    e->menuSecim(u"s:boyut"_s);
    auto boyutSirasi = [&] {
      const auto &d = e->model().dosyalar;
      return e->tercihler().siralama == gezgin::Sirala::boyut && d.size() > 1 && d.front().boyut <= d.back().boyut &&
             d.front().boyut == 0;
    };
    sirala = std::min(sirala, listeyeKadar(*e, t, boyutSirasi));
    siralaTakilma = std::max(siralaTakilma, n.durMs());
    faz("ad sırası (ölçülmez)");
    e->menuSecim(u"s:ad"_s);
    bench::bekleKadar([&] { return e->hazir(); });
    faz("kapanış (ölçülmez)");
  }
  izci.reset();
  KlasorGezginiEkrani::tercihDeposuAyarla(nullptr);
  std::printf("klasor_gezgini: %zu girdi: açılıştan çizilen listeye %.1f ms, find -maxdepth 1 %.1f ms, oran %.2f "
              "(hedef ≤ 2); en uzun UI takılması %.1f ms (hedef < 16.7)\n",
              toplam, acilis, referans, acilis / referans, acilisTakilma);
  std::printf("klasor_gezgini: boyut sırasına geçiş %.1f ms, oran %.2f; en uzun UI takılması %.1f ms\n", sirala,
              sirala / referans, siralaTakilma);
  return 0;
}
