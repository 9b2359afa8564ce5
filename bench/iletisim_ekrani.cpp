// The conversation screens, each against a plain QListView over a QStringListModel in the
// same process, on the offscreen platform:
//
// 1. Open to first frame: the device conversation over 10 000 records (bursts of items in
//    both directions with 1 KB previews, expressions, album invitations and deletion
//    traces over eight days), from the screen's construction to the end of the first
//    paint of its list that shows the newest record with the list scrolled to the
//    bottom, against a plain list of 10 000 one-line rows. Median of 9, alternating.
//    Aim ≤ 2×. The screen reads its newest records before the whole conversation, so
//    that frame comes before the rest is read: the end of the first paint once all
//    10 000 records are in is printed beside it.
// 2. Wheel scroll from the bottom to the top (120 per notch): the time from one notch to
//    the end of the paint it causes, mean and longest, against the plain list (at most
//    1500 notches each). Aim ≤ 1.5× each. Five scrolls of each in turn, every one on a
//    newly opened screen or list with the pixmap cache emptied, so that each starts cold
//    as the first scroll after start-up does; each scroll is printed, and the figure is
//    the median of the five. One scroll's longest notch is the worst of 1500 waits that
//    include Qt's painting helpers waking on other threads, which swings 2× between
//    scrolls of the same list. Beside it the UI thread's processor time per notch, mean
//    and longest, which a loaded machine's waits for a processor do not swing.
//    KAVILO_BENCH_AYRINTI=1 prints each scroll's eight longest notches with their
//    processor time and context switches.
// 3. One status change until repainted: the newest outgoing item's status written to the
//    database (`iletisimGuncelle`) until the list has painted it, against one line of the
//    plain list changed through `setStringList`. Median of 15. Aim ≤ 1.5×.
// 4. The strip (`IletisimBandi`) of 500 peers and 50 groups over 20 000 records: one new
//    record written until the strip has painted its peer in front, against a plain list
//    of 550 rows whose order changes through `setStringList`. Median of 15. Aim ≤ 2×.
//
// 3 and 4 include the database write and the watch's new reading, which the plain lists
// have no counterpart of: that is what a user waits for.

#include "kabuk.h"
#include "olay_dongusu.h"

#include "ekranlar/iletisim/iletisim_bandi.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "ekranlar/iletisim/iletisim_satir_modeli.h"
#include "l10n/app_l10n.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextStream>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

#include <sys/resource.h>

using namespace kavilo;

namespace {

constexpr int kKayit = 10'000, kAcilis = 9, kTekrar = 15, kCentik = 1500, kKaydirma = 5;
constexpr int kEs = 500, kGrup = 50, kUye = 4, kBantKayit = 20'000;
constexpr qint64 kZaman = 1'740'000'000; // seconds
const QString kKarsi = QStringLiteral("es0000000000000001");

QString esId(int i) { return QStringLiteral("p%1").arg(i, 5, 10, QLatin1Char('0')); }

// A 1 KB JPEG in Base64, as a peer's preview.
QString onizleme() {
  QImage r(40, 40, QImage::Format_RGB32);
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x)
      r.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (y * 53) % 256));
  QByteArray b;
  QBuffer f(&b);
  f.open(QIODevice::WriteOnly);
  r.save(&f, "JPEG", 60);
  return QString::fromLatin1(b.toBase64());
}

// The conversation's records: bursts of 7 items 10 s apart, a burst every 400 s, the
// direction turning every burst; every 20th record an expression, an album invitation or
// a trace. The newest record is an outgoing item that has arrived.
QString konusmaBetigi(const QString &onizlemeMetni) {
  QString s;
  QTextStream b(&s);
  b << "BEGIN;\nINSERT INTO cihazlar (cihaz_id, ad, guven_token, katman) VALUES ('" << kKarsi
    << "', 'Masa', 't', 2);\n";
  qint64 t = kZaman;
  for (int k = 0; k < kKayit; ++k) {
    t += k % 7 == 0 ? 400 : 10;
    const int kip = k % 20;
    const bool giden = (k / 7) % 2 == 1 || k == kKayit - 1;
    QString tur = QStringLiteral("oge"), durum = giden ? QStringLiteral("indirildi") : QStringLiteral("bekliyor"),
            icerik, on = onizlemeMetni;
    if (kip == 5) {
      tur = QStringLiteral("if_03");
      on.clear();
    } else if (kip == 11) {
      tur = QStringLiteral("album");
      icerik = QStringLiteral(R"({"albumId":7,"ogeSayisi":12})");
    } else if (kip == 17) {
      durum = QStringLiteral("silindi");
      on.clear();
    }
    if (k == kKayit - 1)
      durum = QStringLiteral("ulasti");
    b << "INSERT INTO iletisim_kayitlari (id, es_cihaz_id, yon, grup_id, tur, dosya_adi, boyut, onizleme, icerik, "
         "durum, zaman, guncelleme) VALUES ('r"
      << k << "', '" << kKarsi << "', '" << (giden ? "giden" : "gelen") << "', 'g" << k / 7 << "', '" << tur
      << "', 'IMG_" << k << ".jpg', " << 100'000 + k << ", '" << on << "', '" << icerik << "', '" << durum << "', " << t
      << ", " << t << ");\n";
  }
  b << "COMMIT;\n";
  b.flush();
  return s;
}

// The strip's rows: 500 trusted friends, 50 groups of 4, 20 000 records (one in ten a
// group's).
QString bantBetigi() {
  QString s;
  QTextStream b(&s);
  b << "BEGIN;\n";
  for (int i = 0; i < kEs; ++i)
    b << "INSERT INTO cihazlar (cihaz_id, ad, guven_token, katman) VALUES ('" << esId(i) << "', 'Cihaz " << i << "', 't"
      << i << "', 2);\n";
  for (int g = 0; g < kGrup; ++g) {
    b << "INSERT INTO gruplar (kume_id, ad, tur, kurucu_cihaz_id, olusturma, guncelleme) VALUES ('k" << g << "', 'Grup "
      << g << "', 'aile', '" << esId(g) << "', " << kZaman << ", " << kZaman + g << ");\n";
    for (int u = 0; u < kUye; ++u)
      b << "INSERT INTO grup_uyeleri (kume_id, cihaz_id, katilma) VALUES ('k" << g << "', '"
        << esId((g * kUye + u) % kEs) << "', " << kZaman << ");\n";
  }
  for (int k = 0; k < kBantKayit; ++k) {
    const bool grup = k % 10 == 1;
    b << "INSERT INTO iletisim_kayitlari (id, es_cihaz_id, yon, grup_id, tur, dosya_adi, boyut, durum, kume_id, zaman, "
         "guncelleme) VALUES ('b"
      << k << "', '" << esId(k % kEs) << "', '" << (k % 2 ? "gelen" : "giden") << "', '', 'oge', 'f" << k << ".jpg', "
      << 1000 + k << ", '" << (k % 2 ? "indirildi" : "ulasti") << "', '"
      << (grup ? QStringLiteral("k%1").arg(k % kGrup) : QString()) << "', " << kZaman + k << ", " << kZaman + k
      << ");\n";
  }
  b << "COMMIT;\n";
  b.flush();
  return s;
}

// Notes the end of the first paint of a viewport once `hazir` holds: the paint event is
// seen before it is handled, so the moment is taken when the loop next turns.
struct BoyamaGozcusu : QObject {
  QElapsedTimer saat;
  std::function<bool()> hazir;
  double bitisMs = -1;
  bool goruldu = false;
  void basla() {
    goruldu = false;
    bitisMs = -1;
    saat.start();
  }
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint && !goruldu && (!hazir || hazir())) {
      goruldu = true;
      QTimer::singleShot(0, this, [this] { bitisMs = saat.nsecsElapsed() / 1e6; });
    }
    return false;
  }
  // Turns the loop without sleeping until the paint is noted.
  double bekle(const char *ad) {
    QElapsedTimer sinir;
    sinir.start();
    while (bitisMs < 0) {
      if (sinir.elapsed() > bench::kSureSiniriMs)
        qFatal("%s: boyama gelmedi", ad);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return bitisMs;
  }
};

double medyan(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void sakin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool tamMi(IletisimEkrani *e) { return e->kayitlar().size() == std::size_t(kKayit) && e->model()->rowCount() > 0; }

// Whether the list shows the newest record, scrolled to the bottom: what a user opening
// the conversation waits for.
bool enYeniGorunurMu(IletisimEkrani *e) {
  const QScrollBar *c = e->liste()->verticalScrollBar();
  return e->model()->kayitBul(QStringLiteral("r%1").arg(kKayit - 1)) != nullptr && c->value() == c->maximum();
}

struct Acilis {
  double ilk = 0, tam = 0;
};

// From construction to the end of the first paint for which `ilk` holds, and to that of
// the first for which `tam` holds.
Acilis acilisOlc(const std::function<QWidget *()> &yap, const std::function<QListView *(QWidget *)> &liste,
                 const std::function<bool(QWidget *)> &ilk, const std::function<bool(QWidget *)> &tam) {
  BoyamaGozcusu g, gt;
  g.basla();
  gt.basla();
  QWidget *w = yap();
  g.hazir = [&] { return ilk(w); };
  gt.hazir = [&] { return tam(w); };
  liste(w)->viewport()->installEventFilter(&g);
  liste(w)->viewport()->installEventFilter(&gt);
  w->resize(480, 900);
  w->show();
  Acilis a;
  a.ilk = g.bekle("açılış");
  a.tam = gt.bekle("açılış, bütün kayıtlar");
  liste(w)->viewport()->removeEventFilter(&g);
  liste(w)->viewport()->removeEventFilter(&gt);
  delete w;
  sakin(150);
  return a;
}

struct Kareler {
  double ortalama = 0, enUzun = 0;
  // The UI thread's processor time per notch, mean and longest: on a loaded machine it
  // swings less than the wall clock, which counts the waits for a processor too.
  double islemci = 0, islemciEnUzun = 0;
  int sayi = 0;
};

struct Gecisler {
  long gonullu = 0, zorla = 0;
};

Gecisler gecisler() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return {r.ru_nvcsw, r.ru_nivcsw};
}

double islemciMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Notches up from the bottom until the list stands at its top (or kCentik notches).
Kareler kaydirmaOlc(QListView *v) {
  v->scrollToBottom();
  sakin(300);
  BoyamaGozcusu g;
  v->viewport()->installEventFilter(&g);
  std::vector<double> kareler, islemciler;
  std::vector<Gecisler> gecis;
  QScrollBar *c = v->verticalScrollBar();
  const QPointF orta = QRectF(v->viewport()->rect()).center();
  const double islemciBas = islemciMs();
  while (c->value() > c->minimum() && int(kareler.size()) < kCentik) {
    g.basla();
    QWheelEvent olay(orta, v->viewport()->mapToGlobal(orta), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    const int once = c->value();
    const double islemciOnce = islemciMs();
    const Gecisler gOnce = gecisler();
    QApplication::sendEvent(v->viewport(), &olay);
    if (c->value() == once)
      break;
    kareler.push_back(g.bekle("kaydırma"));
    islemciler.push_back(islemciMs() - islemciOnce);
    const Gecisler gSonra = gecisler();
    gecis.push_back({gSonra.gonullu - gOnce.gonullu, gSonra.zorla - gOnce.zorla});
  }
  if (qEnvironmentVariableIsSet("KAVILO_BENCH_AYRINTI")) {
    std::vector<size_t> sira(kareler.size());
    std::iota(sira.begin(), sira.end(), 0);
    std::sort(sira.begin(), sira.end(), [&](size_t a, size_t b) { return kareler[a] > kareler[b]; });
    for (size_t i = 0; i < std::min<size_t>(8, sira.size()); ++i) {
      const size_t j = sira[i];
      std::fprintf(stderr, "  çentik %zu: %.3f ms duvar, %.3f ms işlemci, %ld gönüllü %ld zorla geçiş\n", j, kareler[j],
                   islemciler[j], gecis[j].gonullu, gecis[j].zorla);
    }
  }
  const double islemci = islemciMs() - islemciBas;
  v->viewport()->removeEventFilter(&g);
  Kareler k;
  k.sayi = int(kareler.size());
  k.islemci = k.sayi > 0 ? islemci / k.sayi : 0;
  if (!kareler.empty()) {
    k.ortalama = std::accumulate(kareler.begin(), kareler.end(), 0.0) / double(kareler.size());
    k.enUzun = *std::max_element(kareler.begin(), kareler.end());
    k.islemciEnUzun = *std::max_element(islemciler.begin(), islemciler.end());
  }
  return k;
}

QStringList duzSatirlar(int n, const QString &onek) {
  QStringList l;
  l.reserve(n);
  for (int i = 0; i < n; ++i)
    l << onek + QString::number(i);
  return l;
}

} // namespace

int main(int argc, char **argv) {
  qInstallMessageHandler([](QtMsgType tur, const QMessageLogContext &, const QString &m) {
    if (tur != QtInfoMsg && tur != QtDebugMsg)
      std::fprintf(stderr, "%s\n", qPrintable(m));
  });
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  QPixmapCache::setCacheLimit(60 * 1024); // as at start-up
  bench::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  const QString konusmaDosyasi = ev.filePath(QStringLiteral("konusma.sqlite"));
  const QString bantDosyasi = ev.filePath(QStringLiteral("bant.sqlite"));
  for (const QString &d : {konusmaDosyasi, bantDosyasi}) {
    Veritabani v(d);
    bench::tamamla(v.kullaniciSurumu(), "sema");
  }
  if (bench::kabukSuresi(konusmaDosyasi, konusmaBetigi(onizleme()), ev.filePath(QStringLiteral("k.sql"))) < 0 ||
      bench::kabukSuresi(bantDosyasi, bantBetigi(), ev.filePath(QStringLiteral("b.sql"))) < 0)
    return 1;

  Veritabani db(konusmaDosyasi);
  const QStringList duz = duzSatirlar(kKayit, QStringLiteral("Satır "));
  QStringListModel duzModel(duz);

  // 1. Open to first frame.
  std::vector<double> acilis, tamAcilis, duzAcilis;
  for (int i = 0; i < kAcilis; ++i) {
    const Acilis s = acilisOlc([&]() -> QWidget * { return new IletisimEkrani(db, kKarsi, {}); },
                               [](QWidget *w) { return static_cast<IletisimEkrani *>(w)->liste(); },
                               [](QWidget *w) { return enYeniGorunurMu(static_cast<IletisimEkrani *>(w)); },
                               [](QWidget *w) { return tamMi(static_cast<IletisimEkrani *>(w)); });
    acilis.push_back(s.ilk);
    tamAcilis.push_back(s.tam);
    const auto duzHazir = [](QWidget *w) { return static_cast<QListView *>(w)->model()->rowCount() == kKayit; };
    duzAcilis.push_back(acilisOlc(
                            [&]() -> QWidget * {
                              auto *v = new QListView;
                              v->setModel(&duzModel);
                              return v;
                            },
                            [](QWidget *w) { return static_cast<QListView *>(w); }, duzHazir, duzHazir)
                            .ilk);
  }
  const double a = medyan(acilis), ta = medyan(tamAcilis), da = medyan(duzAcilis);
  std::printf("sohbet açılış ilk kare, en yeni kayıtlar altta (%d kayıt): %.2f ms; düz QListView (%d satır): %.2f ms; "
              "oran %.2f× (hedef ≤ 2×)\n",
              kKayit, a, kKayit, da, a / da);
  std::printf("sohbet açılış, bütün kayıtlar okunmuş ilk kare: %.2f ms; düz QListView: %.2f ms; oran %.2f×\n", ta, da,
              ta / da);

  // 2. Wheel scroll.
  std::vector<Kareler> sohbetK, duzK;
  for (int t = 0; t < kKaydirma; ++t) {
    {
      QPixmapCache::clear();
      IletisimEkrani e(db, kKarsi, {});
      e.resize(480, 900);
      e.show();
      bench::bekleKadar([&] { return tamMi(&e); }, "ekran");
      sakin(500);
      sohbetK.push_back(kaydirmaOlc(e.liste()));
    }
    {
      QPixmapCache::clear();
      QListView v;
      v.setModel(&duzModel);
      v.resize(480, 900);
      v.show();
      sakin(300);
      duzK.push_back(kaydirmaOlc(&v));
    }
    const Kareler &k = sohbetK.back(), &dk = duzK.back();
    std::printf("  kaydırma %d: sohbet %d çentik, ortalama %.3f ms, en uzun %.3f ms (işlemci %.3f / %.3f ms); düz %d "
                "çentik, ortalama %.3f ms, en uzun %.3f ms (işlemci %.3f / %.3f ms); oran ortalama %.2f×, en uzun "
                "%.2f×\n",
                t + 1, k.sayi, k.ortalama, k.enUzun, k.islemci, k.islemciEnUzun, dk.sayi, dk.ortalama, dk.enUzun,
                dk.islemci, dk.islemciEnUzun, k.ortalama / dk.ortalama, k.enUzun / dk.enUzun);
  }
  const auto ortanca = [](const std::vector<Kareler> &l, double Kareler::*alan) {
    std::vector<double> v;
    for (const Kareler &k : l)
      v.push_back(k.*alan);
    return medyan(std::move(v));
  };
  const double ko = ortanca(sohbetK, &Kareler::ortalama), ku = ortanca(sohbetK, &Kareler::enUzun),
               dko = ortanca(duzK, &Kareler::ortalama), dku = ortanca(duzK, &Kareler::enUzun);
  std::printf("tekerlekle alttan üste, %d kaydırmanın ortancası: sohbet %d çentik, ortalama %.3f ms, en uzun %.3f ms; "
              "düz %d çentik, ortalama %.3f ms, en uzun %.3f ms; oran ortalama %.2f×, en uzun %.2f× (hedef ≤ 1.5×)\n",
              kKaydirma, sohbetK.front().sayi, ko, ku, duzK.front().sayi, dko, dku, ko / dko, ku / dku);
  const double kio = ortanca(sohbetK, &Kareler::islemci), kiu = ortanca(sohbetK, &Kareler::islemciEnUzun),
               dkio = ortanca(duzK, &Kareler::islemci), dkiu = ortanca(duzK, &Kareler::islemciEnUzun);
  std::printf("tekerlek çentiği başına arayüz iş parçacığı işlemci süresi, ortanca: sohbet ortalama %.3f ms, en uzun "
              "%.3f ms; düz ortalama %.3f ms, en uzun %.3f ms; oran ortalama %.2f×, en uzun %.2f×\n",
              kio, kiu, dkio, dkiu, kio / dkio, kiu / dkiu);

  // 3. One status change: the screen stays open.
  IletisimEkrani ekran(db, kKarsi, {});
  ekran.resize(480, 900);
  ekran.show();
  bench::bekleKadar([&] { return tamMi(&ekran); }, "ekran");
  sakin(500);
  QListView duzListe;
  duzListe.setModel(&duzModel);
  duzListe.resize(480, 900);
  duzListe.show();
  sakin(300);

  ekran.liste()->scrollToBottom();
  duzListe.scrollToTop();
  sakin(500);
  const QString hedefId = QStringLiteral("r%1").arg(kKayit - 1);
  std::vector<double> durum, duzDurum;
  {
    BoyamaGozcusu g;
    ekran.liste()->viewport()->installEventFilter(&g);
    BoyamaGozcusu dg;
    duzListe.viewport()->installEventFilter(&dg);
    QStringList satirlar = duz;
    for (int i = 0; i < kTekrar; ++i) {
      const QString yeni = i % 2 ? QStringLiteral("ulasti") : QStringLiteral("indirildi");
      g.hazir = [&] {
        const auto &l = ekran.kayitlar();
        const auto it = std::find_if(l.begin(), l.end(), [&](const IletisimKaydi &r) { return r.id == hedefId; });
        return it != l.end() && it->durum == yeni;
      };
      g.basla();
      IletisimKayitlariCompanion c;
      c.durum = yeni;
      bench::tamamla(db.iletisim().iletisimGuncelle({hedefId}, c), "durum");
      durum.push_back(g.bekle("durum"));
      sakin(100);
      satirlar[0] = QStringLiteral("Satır 0 · ") + yeni;
      dg.hazir = [&] { return duzModel.index(0).data().toString() == satirlar[0]; };
      dg.basla();
      duzModel.setStringList(satirlar);
      duzDurum.push_back(dg.bekle("düz durum"));
      sakin(100);
    }
    ekran.liste()->viewport()->removeEventFilter(&g);
    duzListe.viewport()->removeEventFilter(&dg);
  }
  const double d = medyan(durum), dd = medyan(duzDurum);
  std::printf("bir durum değişikliği boyanana dek: sohbet %.2f ms; düz setStringList %.2f ms; oran %.2f× (hedef ≤ "
              "1.5×)\n",
              d, dd, d / dd);

  // 4. The strip.
  Veritabani bantDb(bantDosyasi);
  IletisimBandi bant(bantDb, new QLabel);
  bant.resize(900, IletisimBandi::kKartYukseklik);
  bant.show();
  const std::size_t kartSayisi = kEs + kGrup + 1; // and the founding card
  bench::bekleKadar([&] { return bant.kartlar().size() == kartSayisi; }, "bant");
  sakin(500);
  QStringListModel bantModel(duzSatirlar(kEs + kGrup, QStringLiteral("Kart ")));
  QListView bantListe;
  bantListe.setModel(&bantModel);
  bantListe.resize(480, 900);
  bantListe.show();
  sakin(300);
  std::vector<double> bantSure, duzBant;
  {
    BoyamaGozcusu g;
    bant.installEventFilter(&g);
    BoyamaGozcusu dg;
    bantListe.viewport()->installEventFilter(&dg);
    for (int i = 0; i < kTekrar; ++i) {
      const QString es = esId((i * 37 + 11) % kEs);
      const QString anahtar = QStringLiteral("ilb_") + es;
      g.hazir = [&] { return bant.kartlar().size() > std::size_t(kGrup) && bant.kartlar()[kGrup].anahtar == anahtar; };
      g.basla();
      const QDateTime t = QDateTime::fromSecsSinceEpoch(kZaman + kBantKayit + 100 * (i + 1));
      auto c = IletisimKayitlariCompanion::insert(QStringLiteral("yeni%1").arg(i), es, QStringLiteral("gelen"),
                                                  QStringLiteral("g"), QStringLiteral("oge"),
                                                  QStringLiteral("bekliyor"), t, t);
      bench::tamamla(bantDb.iletisim().iletisimKaydet(c), "yeni kayıt");
      bantSure.push_back(g.bekle("bant"));
      sakin(100);
      QStringList l = bantModel.stringList();
      const QString tasinan = l.takeAt((i * 37 + 11) % l.size());
      l.prepend(tasinan);
      dg.hazir = [&] { return bantModel.index(0).data().toString() == tasinan; };
      dg.basla();
      bantModel.setStringList(l);
      duzBant.push_back(dg.bekle("düz bant"));
      sakin(100);
    }
    bant.removeEventFilter(&g);
    bantListe.viewport()->removeEventFilter(&dg);
  }
  const double b = medyan(bantSure), db2 = medyan(duzBant);
  std::printf("bant (%d eş, %d grup, %d kayıt) bir yeni kayıttan boyanana dek: %.2f ms; düz liste (%d satır) "
              "setStringList: %.2f ms; oran %.2f× (hedef ≤ 2×)\n",
              kEs, kGrup, kBantKayit, b, kEs + kGrup, db2, b / db2);
  return 0;
}
