// The document pages' speed, beside references measured in the same run.
//
// 1. Open to painted page: a PdfSayfaGorunumu 1920 px wide made, the PDF loaded at page N
//    and shown, until every page on screen is drawn from its render, against Debian's
//    pdftoppm rendering that page at 1920 px (`-f N -l N -scale-to-x 1920 -scale-to-y -1`),
//    process start included. Best of 5 each; aim at most 1.2×.
// 2. Saving 200 strokes of 500 points in one transaction through PdfIsaretDeposu, against
//    the sqlite3 shell running the same schema and inserting the same rows from a script
//    in one transaction. Best of 5 each; aim at most 1.5×.
// 3. Repainting a page that holds those strokes while zooming 1× → 4× → 1× at the pointer:
//    each frame's paint of the marked viewer (p50, p95, worst) against the 16.7 ms budget,
//    and beside it the time from the last step until the strokes' layer is drawn again
//    at the settled scale (off the UI thread), with the UI loop's longest stall meanwhile.
// 4. A 2 GB sparse .log opened on the text page and scrolled to its end and back: the
//    longest stall of the UI loop (a 1 ms timer's largest gap) while it opens and while
//    it scrolls, against 16.7 ms, and the peak resident memory beside the idle one.
// Beside each stall, the longest one of the same loop left idle as long, right after: what
// the machine itself takes from the loop (a loaded machine's scheduler), not the view.

#include "olay_dongusu.h"
#include "takilma_izci.h"

#include "ekranlar/goruntuleyici/goruntuleyici_belge.h"
#include "servisler/medya/pdf_isaret_deposu.h"
#include "widgets/pdf/pdf_isaretli_goruntuleyici.h"
#include "widgets/pdf/pdf_sayfa_gorunumu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kTur = 5;
constexpr int kGenislik = 1920;
constexpr int kSayfa = 2;
constexpr int kCizgi = 200, kNokta = 500;
constexpr double kKareButcesi = 1000.0 / 60.0;

// Three A4 pages of running text in a few sizes, with boxes, as a report would hold.
bool pdfYaz(const QString &yol) {
  QPdfWriter w(yol);
  w.setPageSize(QPageSize(QPageSize::A4));
  w.setResolution(72);
  w.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&w);
  if (!p.isActive())
    return false;
  QRandomGenerator g(7);
  for (int s = 0; s < 3; ++s) {
    if (s > 0)
      w.newPage();
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(26);
    p.setFont(f);
    p.drawText(QPointF(56, 80), QStringLiteral("Rapor, sayfa %1").arg(s + 1));
    f.setPixelSize(10);
    p.setFont(f);
    for (int satir = 0; satir < 60; ++satir) {
      QString t;
      for (int k = 0; k < 14; ++k)
        t += QStringLiteral("kelime%1 ").arg(g.bounded(1000));
      p.drawText(QPointF(56, 120 + satir * 11.5), t);
    }
    for (int k = 0; k < 6; ++k)
      p.fillRect(QRectF(56 + k * 80, 830 - g.bounded(120), 60, 40), QColor(0x1E, 0x88, 0xE5));
  }
  return p.end();
}

// The longest stall of the UI loop running idle for `ms`.
double bostaDuraklama(double ms) {
  bench::DonguNabzi nabiz;
  nabiz.basla();
  QEventLoop d;
  QTimer::singleShot(int(std::lround(ms)), &d, &QEventLoop::quit);
  d.exec();
  return nabiz.durMs();
}

double enIyi(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

double yuzdelik(std::vector<double> v, double y) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(y * double(v.size())))];
}

long durumKb(const char *alan) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &satir : f.readAll().split('\n'))
    if (satir.startsWith(alan))
      return satir.mid(qsizetype(qstrlen(alan))).trimmed().split(' ').value(0).toLong();
  return -1;
}

// Runs the loop until `kosul` holds, woken by `sinyal` of `nesne` (and a 1 ms poll).
template <typename T, typename S>
void bekle(T *nesne, S sinyal, const std::function<bool()> &kosul) {
  QElapsedTimer t;
  t.start();
  while (!kosul()) {
    if (t.elapsed() > bench::kSureSiniriMs)
      qFatal("bench_belge: koşul sağlanmadı");
    QEventLoop d;
    QObject::connect(nesne, sinyal, &d, &QEventLoop::quit);
    QTimer::singleShot(1, &d, &QEventLoop::quit);
    d.exec();
  }
}

void acilis(const QString &pdf) {
  std::vector<double> biz, ref;
  for (int i = 0; i < kTur; ++i) {
    QElapsedTimer t;
    t.start();
    {
      QWidget ust;
      ust.resize(kGenislik, 1080);
      auto *g = new PdfSayfaGorunumu(&ust);
      g->setGeometry(ust.rect());
      if (!g->yukle(pdf, kSayfa))
        qFatal("bench_belge: PDF açılamadı");
      ust.show();
      bekle(g, &PdfSayfaGorunumu::cizildi, [g] { return g->ekranCizili(); });
      biz.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    QTemporaryDir d;
    t.restart();
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-f"), QString::number(kSayfa), QStringLiteral("-l"), QString::number(kSayfa),
             QStringLiteral("-scale-to-x"), QString::number(kGenislik), QStringLiteral("-scale-to-y"),
             QStringLiteral("-1"), pdf, d.filePath(QStringLiteral("s"))});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
      qFatal("bench_belge: pdftoppm çalışmadı");
    ref.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("belge açılış→çizili sayfa (%d px, sayfa %d): %.1f ms, pdftoppm %.1f ms, oran %.2f× (hedef ≤ 1.2×)\n",
              kGenislik, kSayfa, enIyi(biz), enIyi(ref), enIyi(biz) / enIyi(ref));
}

std::vector<IsaretCizgisi> cizgiler() {
  std::vector<IsaretCizgisi> r;
  QRandomGenerator g(11);
  for (int i = 0; i < kCizgi; ++i) {
    IsaretCizgisi c;
    c.sayfa = kSayfa;
    c.vurgu = i % 5 == 0;
    c.renk = PdfIsaretliGoruntuleyici::kRenkler[i % 5];
    c.kalinlik = c.vurgu ? PdfIsaretliGoruntuleyici::kVurguKalinligi : PdfIsaretliGoruntuleyici::kKalemKalinligi;
    double x = g.generateDouble(), y = g.generateDouble();
    for (int k = 0; k < kNokta; ++k) {
      x = std::clamp(x + (g.generateDouble() - 0.5) * 0.01, 0.0, 1.0);
      y = std::clamp(y + (g.generateDouble() - 0.5) * 0.01, 0.0, 1.0);
      c.noktalar.emplace_back(x, y);
    }
    r.push_back(std::move(c));
  }
  return r;
}

void kayit(const QString &klasor, const std::vector<IsaretCizgisi> &l) {
  // The reference's script: the same schema, the same rows as text, one transaction.
  QByteArray betik = QByteArray("PRAGMA journal_mode=DELETE;\n") + PdfIsaretDeposu::kSema +
                     "ALTER TABLE cizgi ADD COLUMN kutular TEXT;\nBEGIN;\nDELETE FROM cizgi;\n";
  for (const IsaretCizgisi &c : l) {
    QByteArray n("[");
    for (const QPointF &p : c.noktalar) {
      if (n.size() > 1)
        n += ',';
      n += PdfIsaretDeposu::yuvarlakSayi(p.x()) + ',' + PdfIsaretDeposu::yuvarlakSayi(p.y());
    }
    n += ']';
    betik += "INSERT INTO cizgi (sayfa, vurgu, renk, kalinlik, noktalar, kutular) VALUES (" +
             QByteArray::number(c.sayfa) + ',' + (c.vurgu ? "1" : "0") + ',' + QByteArray::number(c.renk) + ',' +
             QByteArray::number(c.kalinlik, 'g', 17) + ",'" + n + "',NULL);\n";
  }
  betik += "COMMIT;\n";
  std::vector<double> biz, ref;
  for (int i = 0; i < kTur; ++i) {
    const QString pdf = klasor + QStringLiteral("/k%1.pdf").arg(i);
    QFile::copy(klasor + QStringLiteral("/rapor.pdf"), pdf);
    auto depo = PdfIsaretDeposu::ac(pdf);
    if (!depo)
      qFatal("bench_belge: işaret dosyası açılamadı");
    QElapsedTimer t;
    t.start();
    depo->cizgileriYaz(l);
    biz.push_back(double(t.nsecsElapsed()) / 1e6);
    depo.reset();

    const QString db = klasor + QStringLiteral("/ref%1.db").arg(i);
    t.restart();
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db});
    p.write(betik);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
      qFatal("bench_belge: sqlite3 çalışmadı: %s", p.readAllStandardError().constData());
    ref.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("belge %d çizgi × %d nokta kaydı: %.1f ms, sqlite3 kabuğu %.1f ms, oran %.2f× (hedef ≤ 1.5×)\n", kCizgi,
              kNokta, enIyi(biz), enIyi(ref), enIyi(biz) / enIyi(ref));
}

void zoomCizimi(const QString &pdf) {
  // The strokes go into the marks file first; the viewer loads them as it opens.
  PdfIsaretliGoruntuleyici::Secenekler s;
  s.yol = pdf;
  s.uuid = QStringLiteral("bench");
  s.aktif = true;
  s.baslangicSayfasi = kSayfa;
  s.goruntuleyiciKur = [pdf](QWidget *u, int acilis, std::vector<PdfSayfaGorunumu::Boyaci> b,
                             std::function<void(int)> degisti) {
    auto *g = new PdfSayfaGorunumu(u);
    g->yukle(pdf, acilis);
    g->boyacilarAyarla(std::move(b));
    QObject::connect(g, &PdfSayfaGorunumu::sayfaDegisti, g, degisti);
    return g;
  };
  QWidget ust;
  ust.resize(kGenislik, 1080);
  auto *v = new PdfIsaretliGoruntuleyici(std::move(s), &ust);
  v->setGeometry(ust.rect());
  ust.show();
  PdfSayfaGorunumu *g = v->gorunum();
  bekle(g, &PdfSayfaGorunumu::cizildi, [g] { return g->ekranCizili(); });
  if (v->cizgiler().size() != size_t(kCizgi))
    qFatal("bench_belge: çizgiler yüklenmedi (%zu)", v->cizgiler().size());
  QImage kare(ust.size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> sureler;
  const QPointF nokta(kGenislik * 0.4, 1080 * 0.5);
  for (int adim = 0; adim <= 60; ++adim) {
    // Stops at 1.5×: the settled layer below is drawn at a scale the first one was not.
    const double z = adim <= 30 ? 1.0 + 3.0 * adim / 30 : 4.0 - 2.5 * (adim - 30) / 30;
    g->zoomAyarla(z, nokta);
    QElapsedTimer t;
    t.start();
    ust.render(&kare);
    sureler.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("belge %d çizgili sayfa, zoom sırasında kare çizimi: p50 %.2f ms, p95 %.2f ms, en kötü %.2f ms "
              "(bütçe %.1f ms)\n",
              kCizgi, yuzdelik(sureler, 0.5), yuzdelik(sureler, 0.95), yuzdelik(sureler, 1.0), kKareButcesi);
  // The zoom settles: the layer is drawn again at the new scale while the loop runs on.
  bench::DonguNabzi nabiz;
  nabiz.basla();
  const int once = g->katmanCizimSayisi();
  bekle(g, &PdfSayfaGorunumu::cizildi, [g, once] { return g->katmanCizimSayisi() > once && g->ekranCizili(); });
  const double gecen = double(nabiz.saat.nsecsElapsed()) / 1e6;
  const double duraklama = nabiz.durMs();
  const double bos = bostaDuraklama(gecen);
  std::printf("belge zoom yerleşince çizgi katmanı yeniden: %.0f ms (%d ms bekleme dahil), UI döngüsünün en uzun "
              "duraklaması %.1f ms (bütçe %.1f ms; boş döngü aynı sürede %.1f ms)\n",
              gecen, PdfSayfaGorunumu::kYerlesmeMs, duraklama, kKareButcesi, bos);
}

void buyukLog(const QString &klasor) {
  const QString yol = klasor + QStringLiteral("/buyuk.log");
  {
    QFile f(yol);
    if (!f.open(QIODevice::WriteOnly) || !f.write("ilk satir\n") || !f.resize(2LL << 30))
      qFatal("bench_belge: seyrek dosya yazılamadı");
  }
  const long bosta = durumKb("VmRSS:");
  QFile sifirla(QStringLiteral("/proc/self/clear_refs"));
  if (sifirla.open(QIODevice::WriteOnly))
    sifirla.write("5");
  sifirla.close();
  bench::DonguNabzi nabiz;
  nabiz.basla();
  QWidget ust;
  ust.resize(kGenislik, 1080);
  auto *t = new TxtGoruntuleyici(yol, QStringLiteral("buyuk.log"), {}, &ust);
  t->setGeometry(ust.rect());
  ust.show();
  bekle(t, &TxtGoruntuleyici::hazir, [t] { return t->hazirMi(); });
  const double acilisMs = double(nabiz.saat.nsecsElapsed()) / 1e6;
  const double acilisDuraklamasi = nabiz.araMs();
  if (!t->kesildi())
    qFatal("bench_belge: büyük dosya kesilmedi");
  // KAVILO_TAKILMA_IZI=1: the stacks of the UI thread through every stall of the scroll, on stderr.
  std::optional<bench::TakilmaIzci> izci;
  if (qEnvironmentVariableIsSet("KAVILO_TAKILMA_IZI"))
    izci.emplace();
  QElapsedTimer kaydirma;
  kaydirma.start();
  QScrollBar *kb = t->metinAlani()->verticalScrollBar();
  for (int i = 0; i <= 40; ++i) {
    kb->setValue(kb->maximum() * (i <= 20 ? i : 40 - i) / 20);
    QEventLoop d;
    QTimer::singleShot(16, &d, &QEventLoop::quit);
    d.exec();
  }
  const double kaydirmaDuraklamasi = nabiz.durMs();
  izci.reset();
  const long tepe = durumKb("VmHWM:");
  const double bos = bostaDuraklama(double(kaydirma.elapsed()));
  std::printf(
      "belge 2 GB seyrek .log: açılış %.0f ms, UI döngüsünün en uzun duraklaması açılırken %.1f ms, "
      "kaydırırken %.1f ms (bütçe %.1f ms; boş döngü aynı sürede %.1f ms); bellek boşta %ld MiB, tepe %ld MiB\n",
      acilisMs, acilisDuraklamasi, kaydirmaDuraklamasi, kKareButcesi, bos, bosta / 1024, tepe / 1024);
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication app(argc, argv);
  QTemporaryDir d;
  const QString pdf = d.filePath(QStringLiteral("rapor.pdf"));
  if (!pdfYaz(pdf))
    qFatal("bench_belge: PDF yazılamadı");
  acilis(pdf);
  const std::vector<IsaretCizgisi> l = cizgiler();
  kayit(d.path(), l);
  {
    const QString z = d.filePath(QStringLiteral("zoom.pdf"));
    QFile::copy(pdf, z);
    auto depo = PdfIsaretDeposu::ac(z);
    if (!depo)
      qFatal("bench_belge: işaret dosyası açılamadı");
    depo->cizgileriYaz(l);
    depo->sonSayfaYaz(kSayfa);
    depo.reset();
    zoomCizimi(z);
  }
  buyukLog(d.path());
  return 0;
}
