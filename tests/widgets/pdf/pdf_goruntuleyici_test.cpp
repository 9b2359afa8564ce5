// The PDF view and the marked PDF page over generated PDFs: fitting, zoom at the
// pointer, bands no larger than the screen, selections as PDF points (a turned page
// too), strokes and highlights where they were made at any zoom, and what the marks file
// holds after each step, including the files that are corrupt, locked or read-only.

#include "destek/pdf_fikstur.h"
#include "destek/test_ortami.h"
#include "indeks/yetkisiz_calistirma.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/pdf_isaret_deposu.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/pdf/pdf_isaretli_goruntuleyici.h"
#include "widgets/pdf/pdf_sayfa_gorunumu.h"

#include "cekirdek/saat.h"

#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QtPdf/QPdfDocument>

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// A window holding one view, shown at `boyut`.
struct Pencere {
  QWidget w;
  explicit Pencere(QSize boyut) {
    w.resize(boyut);
    w.show();
  }
};

PdfSayfaGorunumu *gorunumKur(QWidget *ust, const QString &yol, int sayfa = 1) {
  auto *g = new PdfSayfaGorunumu(ust);
  g->setGeometry(ust->rect());
  EXPECT_TRUE(g->yukle(yol, sayfa)) << g->yuklemeHatasi().toStdString();
  g->show();
  return g;
}

PdfIsaretliGoruntuleyici *isaretliKur(QWidget *ust, const QString &yol, const QString &uuid = QStringLiteral("u1")) {
  PdfIsaretliGoruntuleyici::Secenekler s;
  s.yol = yol;
  s.uuid = uuid;
  s.aktif = true;
  s.goruntuleyiciKur = [yol](QWidget *u, int acilis, std::vector<PdfSayfaGorunumu::Boyaci> b,
                             std::function<void(int)> degisti) {
    auto *g = new PdfSayfaGorunumu(u);
    EXPECT_TRUE(g->yukle(yol, acilis));
    g->boyacilarAyarla(std::move(b));
    QObject::connect(g, &PdfSayfaGorunumu::sayfaDegisti, g, degisti);
    return g;
  };
  auto *p = new PdfIsaretliGoruntuleyici(std::move(s), ust);
  p->setGeometry(ust->rect());
  p->show();
  return p;
}

bool cizilmis(PdfSayfaGorunumu *g) {
  return test::bekleKadar([g] { return g->ekranCizili(); }, 10000);
}

// A viewport point of a document point.
QPointF gorunumde(PdfSayfaGorunumu *g, QPointF belge) {
  return g->belgedenGorunume(QRectF(belge, QSizeF(0, 0))).topLeft();
}

// The centre of the pixels of `renk` (within `tolerans` per channel) in `alan` of `r`.
std::optional<QPointF> renkMerkezi(const QImage &r, QColor renk, QRect alan, int tolerans = 60) {
  double x = 0, y = 0;
  int n = 0;
  for (int j = std::max(0, alan.top()); j <= std::min(r.height() - 1, alan.bottom()); ++j)
    for (int i = std::max(0, alan.left()); i <= std::min(r.width() - 1, alan.right()); ++i) {
      const QColor c = r.pixelColor(i, j);
      if (std::abs(c.red() - renk.red()) < tolerans && std::abs(c.green() - renk.green()) < tolerans &&
          std::abs(c.blue() - renk.blue()) < tolerans) {
        x += i;
        y += j;
        ++n;
      }
    }
  if (n == 0)
    return std::nullopt;
  return QPointF(x / n, y / n);
}

struct Ortam {
  test::GeciciEv ev;
  QTemporaryDir d;
  QString yol(const QString &ad) const { return d.filePath(ad); }
};

void cek(PdfIsaretliGoruntuleyici *p, QPointF a, QPointF b, int adim = 8) {
  p->cizimBasla(a);
  for (int i = 1; i <= adim; ++i)
    p->cizimSurdur(a + (b - a) * (double(i) / adim));
  p->cizimBitir();
}

// The marks as the file keeps them: points to five decimals.
std::vector<IsaretCizgisi> yuvarla(std::vector<IsaretCizgisi> l) {
  for (IsaretCizgisi &c : l)
    for (QPointF &n : c.noktalar)
      n = QPointF(PdfIsaretDeposu::yuvarlakSayi(n.x()).toDouble(), PdfIsaretDeposu::yuvarlakSayi(n.y()).toDouble());
  return l;
}

std::vector<IsaretCizgisi> dosyadakiler(const QString &pdf) {
  auto d = PdfIsaretDeposu::varsaAc(pdf);
  return d ? d->cizgiler() : std::vector<IsaretCizgisi>{};
}

} // namespace

// The pages fill the width; only the screen's band of the visible page and of its
// neighbour is rendered; the zoom keeps the point under the pointer; the page under the
// centre is current; a sideways scroll belongs to the viewer until the page is zoomed.
TEST(PdfSayfaGorunumu, SigdirirBantlarCizerVeYakinlastirir) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("uc.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 3));
  Pencere p(QSize(600, 800));
  PdfSayfaGorunumu *g = gorunumKur(&p.w, pdf);
  ASSERT_EQ(g->sayfaSayisi(), 3);
  ASSERT_EQ(g->sayfaDuzeni().size(), 3u);
  EXPECT_EQ(g->sayfaDuzeni()[1].top(), g->sayfaDuzeni()[0].bottom());
  const QRectF ilk = g->belgedenGorunume(g->sayfaDuzeni()[0]);
  EXPECT_NEAR(ilk.width(), g->viewport()->width(), 0.5);
  ASSERT_TRUE(cizilmis(g));
  const qreal dpr = g->viewport()->devicePixelRatioF();
  const QSize ekran = g->viewport()->size() * dpr;
  EXPECT_EQ(g->bantBoyutu(1).width(), ekran.width());
  EXPECT_LE(g->bantBoyutu(1).height(), ekran.height());
  EXPECT_TRUE(test::bekleKadar([g] { return !g->bantBoyutu(2).isEmpty(); })); // the neighbour below
  EXPECT_TRUE(g->bantBoyutu(3).isEmpty());

  QSignalSpy degisti(g, &PdfSayfaGorunumu::sayfaDegisti);
  g->sayfayaGit(2);
  EXPECT_EQ(g->guncelSayfa(), 2);
  ASSERT_EQ(degisti.size(), 1);
  EXPECT_EQ(degisti[0][0].toInt(), 2);

  QSignalSpy yakin(g, &PdfSayfaGorunumu::yakinlastirmaDegisti);
  const QPointF imlec(150, 300);
  const QPointF once = g->gorunumdenBelgeye(imlec);
  g->zoomAyarla(2, imlec);
  const QPointF sonra = g->gorunumdenBelgeye(imlec);
  EXPECT_NEAR(once.x(), sonra.x(), 1.0);
  EXPECT_NEAR(once.y(), sonra.y(), 1.0);
  ASSERT_EQ(yakin.size(), 1);
  EXPECT_TRUE(yakin[0][0].toBool());
  ASSERT_TRUE(cizilmis(g));
  // Drawn twice as wide, rendered no wider than the screen.
  EXPECT_NEAR(g->belgedenGorunume(g->sayfaDuzeni()[1]).width(), 2 * g->viewport()->width(), 1);
  for (int s = 1; s <= 3; ++s) {
    EXPECT_LE(g->bantBoyutu(s).width(), ekran.width() + 1) << s;
    EXPECT_LE(g->bantBoyutu(s).height(), ekran.height() + 1) << s;
  }
  // Zoomed, a sideways scroll pans the page.
  const int x0 = g->horizontalScrollBar()->value();
  QWheelEvent yana(QPointF(100, 100), g->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(-120, 0),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(g->viewport(), &yana);
  EXPECT_NE(g->horizontalScrollBar()->value(), x0);
  g->zoomAyarla(9, imlec);
  EXPECT_EQ(g->zoom(), PdfSayfaGorunumu::kEnFazlaZoom);
  g->zoomAyarla(1, imlec);
  QWheelEvent yana2(QPointF(100, 100), g->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(-120, 0),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(g->viewport(), &yana2);
  EXPECT_FALSE(yana2.isAccepted());
  // Ctrl and the wheel zoom in.
  QWheelEvent ctrl(QPointF(100, 100), g->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(g->viewport(), &ctrl);
  EXPECT_GT(g->zoom(), 1.1);
}

// What the view shows of a page is QtPdf's render of it laid on white, pixel for pixel,
// and black below the last page: at the fitted scale and zoomed, where the page's
// pictures are copied over the background only where they do not cover.
TEST(PdfSayfaGorunumu, SayfaBeyazUstundeRenderinKendisi) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("bir.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 1));
  Pencere p(QSize(600, 1000));
  PdfSayfaGorunumu *g = gorunumKur(&p.w, pdf);
  QPdfDocument belge;
  ASSERT_EQ(belge.load(pdf), QPdfDocument::Error::None);
  for (const double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    g->zoomAyarla(zoom, QPointF(100, 200));
    ASSERT_TRUE(cizilmis(g));
    test::olaylariIsle(20);
    const QImage ekran = g->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ekran.devicePixelRatio(), 1.0);
    const QRectF r = g->belgedenGorunume(g->sayfaDuzeni()[0]);
    QPdfDocumentRenderOptions s;
    s.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    const QSize olcekli(int(std::lround(r.width())), int(std::lround(r.height())));
    s.setScaledSize(olcekli);
    const QRect gorunen = QRect(QPoint(0, 0), olcekli) & QRect(-r.topLeft().toPoint(), ekran.size());
    s.setScaledClipRect(gorunen);
    QImage beklenen(ekran.size(), QImage::Format_RGB32);
    beklenen.fill(Qt::black);
    {
      QPainter c(&beklenen);
      c.fillRect(r & QRectF(beklenen.rect()), Qt::white);
      c.drawImage(r.topLeft() + gorunen.topLeft(), belge.render(0, gorunen.size(), s));
    }
    int farkli = 0;
    for (int y = 0; y < ekran.height(); ++y)
      for (int x = 0; x < ekran.width(); ++x)
        farkli += ekran.pixel(x, y) != beklenen.pixel(x, y);
    EXPECT_EQ(farkli, 0);
    if (zoom == 1.0) {
      EXPECT_LT(r.bottom(), ekran.height() - 10);
      EXPECT_EQ(ekran.pixel(300, ekran.height() - 3), qRgb(0, 0, 0));
    }
  }
}

// What cannot be shown says why: a password, a damaged file, a file of no pages.
TEST(PdfSayfaGorunumu, AcilamayanlarNedeniyle) {
  Ortam o;
  const QString duz = o.yol(QStringLiteral("duz.pdf")), sifreli = o.yol(QStringLiteral("sifreli.pdf"));
  ASSERT_TRUE(test::pdfYaz(duz, 1));
  ASSERT_TRUE(test::sifrele(duz, sifreli));
  QFile bozuk(o.yol(QStringLiteral("bozuk.pdf")));
  ASSERT_TRUE(bozuk.open(QIODevice::WriteOnly));
  bozuk.write("%PDF-1.4\nbu bir pdf degil\n");
  bozuk.close();
  QFile bos(o.yol(QStringLiteral("bos.pdf")));
  ASSERT_TRUE(bos.open(QIODevice::WriteOnly));
  bos.write("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
            "trailer<</Root 1 0 R>>\n%%EOF\n");
  bos.close();
  for (const auto &[ad, neden] :
       std::vector<std::pair<QString, QString>>{{QStringLiteral("sifreli.pdf"), QStringLiteral("Parola korumalı")},
                                                {QStringLiteral("bozuk.pdf"), QString()},
                                                {QStringLiteral("bos.pdf"), QString()}}) {
    SCOPED_TRACE(ad.toStdString());
    PdfSayfaGorunumu g;
    EXPECT_FALSE(g.yukle(o.yol(ad)));
    EXPECT_FALSE(g.hazir());
    EXPECT_FALSE(g.yuklemeHatasi().isEmpty());
    if (!neden.isEmpty()) {
      EXPECT_TRUE(g.yuklemeHatasi().startsWith(neden)) << g.yuklemeHatasi().toStdString();
    }
  }
}

// A drag over the words of an unturned page and of a page turned a quarter (/Rotate 90)
// selects them; the fragments come out as PDF points of the unturned page, where the
// fixture drew them.
TEST(PdfSayfaGorunumu, SecimPdfNoktalarindaDonukSayfadaDa) {
  Ortam o;
  const QString duz = o.yol(QStringLiteral("duz.pdf")), donuk = o.yol(QStringLiteral("donuk.pdf"));
  ASSERT_TRUE(test::pdfYaz(duz, 3));
  ASSERT_TRUE(test::sayfaDondur(duz, donuk, 2));
  Pencere p(QSize(700, 900));
  PdfSayfaGorunumu *g = gorunumKur(&p.w, donuk);
  ASSERT_TRUE(test::bekleKadar([g] { return g->sayfa(2).donus == 90; }));
  EXPECT_EQ(g->sayfa(1).donus, 0);
  EXPECT_EQ(g->sayfa(2).boyut, QSizeF(842, 595));
  const double ustKenar = 842 - (test::kPdfBaslikTaban - test::kPdfBaslikPiksel);
  const double altKenar = 842 - test::kPdfBaslikTaban - 8;

  auto dogrula = [&](int sayfa) {
    const std::vector<PdfSayfaGorunumu::MetinAraligi> &a = g->secimAraliklari();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].sayfa, sayfa);
    EXPECT_TRUE(a[0].metin.startsWith(QStringLiteral("Sayfa"))) << a[0].metin.toStdString();
    ASSERT_FALSE(a[0].parcalar.empty());
    for (const QRectF &k : a[0].parcalar) {
      EXPECT_GE(k.left(), test::kPdfBaslikX - 1);
      EXPECT_LE(k.top(), ustKenar + 2);
      EXPECT_GE(k.top() - k.height(), altKenar);
      EXPECT_GT(k.width(), 0);
    }
  };
  // Page 1 as drawn: points from the top-left.
  const QRectF s1 = g->sayfaDuzeni()[0];
  g->sec(gorunumde(g, s1.topLeft() + QPointF(test::kPdfBaslikX + 3, test::kPdfBaslikTaban - 9)),
         gorunumde(g, s1.topLeft() + QPointF(test::kPdfBaslikX + 70, test::kPdfBaslikTaban - 9)));
  dogrula(1);
  // Page 2 is drawn turned: what was at (x, y from the top) lies at (842 − y, x).
  g->sayfayaGit(2);
  const QRectF s2 = g->sayfaDuzeni()[1];
  g->sec(gorunumde(g, s2.topLeft() + QPointF(842 - test::kPdfBaslikTaban + 9, test::kPdfBaslikX + 3)),
         gorunumde(g, s2.topLeft() + QPointF(842 - test::kPdfBaslikTaban + 9, test::kPdfBaslikX + 70)));
  dogrula(2);
  // The drawn box of a fragment on the turned page is where its letters are drawn.
  const QRectF cizim = g->belgedenGorunume(s2);
  const QRectF kutu = PdfSayfaGorunumu::pdfdenCizime(g->secimAraliklari()[0].parcalar[0], g->sayfa(2), cizim);
  const double k = cizim.width() / 842;
  EXPECT_NEAR(kutu.left(), cizim.left() + (842 - test::kPdfBaslikTaban) * k, 30 * k);
  EXPECT_NEAR(kutu.top(), cizim.top() + test::kPdfBaslikX * k, 6 * k);
  EXPECT_GT(kutu.height(), kutu.width() * 0.5); // turned: the letters stand along the page
  g->tumunuSec();
  EXPECT_TRUE(g->tumuSecili());
  EXPECT_EQ(g->secimAraliklari().size(), 3u);
  g->secimiKaldir();
  EXPECT_FALSE(g->secimVar());
}

// Strokes: one begun outside every page draws nothing; one dragged from page 1 onto
// page 2 stays on page 1 along its lower edge; a lone press is a dot; undo takes the last
// mark of all; every stroke is in the marks file when it ends; marks stay on their page
// fractions at any zoom.
TEST(PdfIsaretliGoruntuleyici, CizgilerKesirleriyleSaklanir) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("iki.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 2));
  Pencere p(QSize(500, 1600));
  PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf);
  PdfSayfaGorunumu *g = v->gorunum();
  ASSERT_TRUE(cizilmis(g));
  EXPECT_FALSE(QFileInfo::exists(PdfIsaretDeposu::yanDosyaYolu(pdf)));
  v->isaretModunuAc();
  EXPECT_TRUE(v->cizimKatmani()->isVisible());
  EXPECT_TRUE(v->aracCubugu()->isVisible());
  const QRectF s1 = g->belgedenGorunume(g->sayfaDuzeni()[0]);
  const QRectF s2 = g->belgedenGorunume(g->sayfaDuzeni()[1]);
  ASSERT_LT(s2.bottom(), g->viewport()->height() - 50);

  cek(v, QPointF(250, s2.bottom() + 20), QPointF(300, s2.bottom() + 40));
  EXPECT_TRUE(v->cizgiler().empty());
  cek(v, QPointF(250, s1.center().y()), QPointF(260, s2.top() + 100));
  ASSERT_EQ(v->cizgiler().size(), 1u);
  EXPECT_EQ(v->cizgiler()[0].sayfa, 1);
  EXPECT_EQ(v->cizgiler()[0].noktalar.back().y(), 1.0);
  EXPECT_EQ(v->cizgiler()[0].kalinlik, PdfIsaretliGoruntuleyici::kKalemKalinligi);
  v->kalemSec(true);
  v->renkSec(PdfIsaretliGoruntuleyici::kRenkler[1]);
  cek(v, QPointF(100, s2.top() + 200), QPointF(400, s2.top() + 200));
  v->kalemSec(false);
  v->renkSec(PdfIsaretliGoruntuleyici::kRenkler[0]);
  v->cizimBasla(QPointF(s1.left() + s1.width() * 0.5, s1.top() + s1.height() * 0.25));
  v->cizimBitir();
  ASSERT_EQ(v->cizgiler().size(), 3u);
  EXPECT_EQ(v->cizgiler()[1].sayfa, 2);
  EXPECT_TRUE(v->cizgiler()[1].vurgu);
  EXPECT_EQ(v->cizgiler()[1].kalinlik, PdfIsaretliGoruntuleyici::kVurguKalinligi);
  EXPECT_EQ(v->cizgiler()[2].noktalar.size(), 1u);
  EXPECT_EQ(dosyadakiler(pdf), yuvarla(v->cizgiler()));
  EXPECT_FALSE(v->kirli());

  // The dot is drawn at its page fraction, at zoom 1 and 2.
  auto nokta = [&]() -> std::optional<QPointF> {
    test::olaylariIsle(30);
    const QImage r = g->viewport()->grab().toImage();
    const QRectF s = g->belgedenGorunume(g->sayfaDuzeni()[0]);
    const QPointF beklenen(s.left() + s.width() * 0.5, s.top() + s.height() * 0.25);
    const qreal dpr = r.devicePixelRatio();
    const std::optional<QPointF> m =
        renkMerkezi(r, QColor(0xE5, 0x39, 0x35), QRectF(beklenen * dpr - QPointF(40, 40), QSizeF(80, 80)).toRect());
    if (!m)
      return std::nullopt;
    return QPointF(((*m).x() / dpr - s.left()) / s.width(), ((*m).y() / dpr - s.top()) / s.height());
  };
  const std::optional<QPointF> bir = nokta();
  g->zoomAyarla(2, QPointF(s1.left() + s1.width() * 0.5, s1.top() + s1.height() * 0.25));
  ASSERT_TRUE(cizilmis(g));
  const std::optional<QPointF> iki = nokta();
  ASSERT_TRUE(bir && iki);
  EXPECT_NEAR(bir->x(), 0.5, 0.01);
  EXPECT_NEAR(bir->y(), 0.25, 0.01);
  EXPECT_NEAR(iki->x(), 0.5, 0.01);
  EXPECT_NEAR(iki->y(), 0.25, 0.01);

  // Undo on page 1 takes the last mark of all (the dot on page 1), then the page-2 one;
  // nothing is written until the next save.
  v->geriAl();
  v->geriAl();
  EXPECT_EQ(v->cizgiler().size(), 1u);
  EXPECT_TRUE(v->kirli());
  EXPECT_EQ(dosyadakiler(pdf).size(), 3u);
  v->isaretBitti();
  EXPECT_FALSE(v->isaretModu());
  EXPECT_EQ(dosyadakiler(pdf).size(), 1u);
}

// Mouse events on the drawing layer (a sibling of the view) land where they are on the
// page, at any scroll.
TEST(PdfIsaretliGoruntuleyici, FareIleCizilir) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("fare.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 3));
  Pencere p(QSize(400, 500));
  PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf);
  PdfSayfaGorunumu *g = v->gorunum();
  ASSERT_TRUE(cizilmis(g));
  g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum() / 2);
  ASSERT_TRUE(cizilmis(g));
  v->isaretModunuAc();
  QWidget *k = v->cizimKatmani();
  const int sayfa = g->guncelSayfa();
  const QRectF s = g->belgedenGorunume(g->sayfaDuzeni()[size_t(sayfa - 1)]);
  const QPointF a(s.left() + s.width() * 0.3, std::clamp(s.center().y(), 40.0, 400.0));
  const QPointF b = a + QPointF(s.width() * 0.4, 30);
  const QPoint ka = g->viewport()->mapTo(v, a.toPoint()), kb = g->viewport()->mapTo(v, b.toPoint());
  QTest::mousePress(k, Qt::LeftButton, {}, k->mapFrom(v, ka));
  for (int i = 1; i <= 8; ++i)
    QTest::mouseMove(k, k->mapFrom(v, ka + (kb - ka) * i / 8));
  QTest::mouseRelease(k, Qt::LeftButton, {}, k->mapFrom(v, kb));
  ASSERT_EQ(v->cizgiler().size(), 1u);
  const IsaretCizgisi &c = v->cizgiler()[0];
  EXPECT_EQ(c.sayfa, sayfa);
  ASSERT_GE(c.noktalar.size(), 2u);
  EXPECT_NEAR(c.noktalar.front().x(), 0.3, 0.02);
  EXPECT_NEAR(c.noktalar.back().x(), 0.7, 0.02);
  EXPECT_NEAR(c.noktalar.front().y(), (a.y() - s.top()) / s.height(), 0.02);
}

// The marks are a layer drawn off the UI thread: a finished stroke shows at once (drawn
// directly until its picture comes) and so does the one being drawn; while a zoom runs
// the picture is stretched, once it settles it is drawn again at the new scale; marks
// taken away are gone from the next picture.
TEST(PdfIsaretliGoruntuleyici, CizgiKatmaniArkadaCizilirYeniCizgiHemenGorunur) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("katman.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 2));
  Pencere p(QSize(500, 700));
  PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf);
  PdfSayfaGorunumu *g = v->gorunum();
  ASSERT_TRUE(cizilmis(g));
  v->isaretModunuAc();
  const QColor kirmizi(0xE5, 0x39, 0x35);
  // Red near `nokta` (viewport coordinates) in the frame painted now, with no turn of
  // the loop for a picture to come.
  auto kirmiziYakin = [&](QPointF nokta, int yaricap = 12) {
    const QImage r = g->viewport()->grab().toImage();
    const qreal dpr = r.devicePixelRatio();
    const QRectF alan(nokta * dpr - QPointF(yaricap, yaricap) * dpr, QSizeF(2 * yaricap, 2 * yaricap) * dpr);
    return renkMerkezi(r, kirmizi, alan.toRect(), 50).has_value();
  };

  cek(v, QPointF(100, 200), QPointF(400, 200));
  EXPECT_TRUE(kirmiziYakin(QPointF(250, 200)));
  v->cizimBasla(QPointF(100, 400));
  v->cizimSurdur(QPointF(400, 400));
  EXPECT_TRUE(kirmiziYakin(QPointF(250, 400)));
  v->cizimBitir();
  ASSERT_TRUE(cizilmis(g));
  const int cizilen = g->katmanCizimSayisi();
  EXPECT_GE(cizilen, 1);
  EXPECT_TRUE(kirmiziYakin(QPointF(250, 200)));
  EXPECT_TRUE(kirmiziYakin(QPointF(250, 400)));

  // The zoom keeps the point under the pointer: the stretched picture shows the stroke
  // there in the very next frame, and no picture was asked for meanwhile.
  g->zoomAyarla(2, QPointF(250, 200));
  EXPECT_TRUE(kirmiziYakin(QPointF(250, 200)));
  EXPECT_FALSE(g->ekranCizili());
  EXPECT_EQ(g->katmanCizimSayisi(), cizilen);
  ASSERT_TRUE(cizilmis(g));
  EXPECT_GT(g->katmanCizimSayisi(), cizilen);
  EXPECT_TRUE(kirmiziYakin(QPointF(250, 200)));

  v->geriAl();
  v->geriAl();
  ASSERT_TRUE(cizilmis(g));
  EXPECT_FALSE(kirmiziYakin(QPointF(250, 200)));
  EXPECT_FALSE(kirmiziYakin(QPointF(250, 400), 200));
}

// A zoom frame stretches the page's band with its layer over it as one picture (made
// off the UI thread beside the two): it looks as the two stretched one over the other do,
// zooming in from the fitted scale and out from a settled zoom, where the layer reaches
// beyond the band and its rest is drawn on its own.
TEST(PdfIsaretliGoruntuleyici, ZoomKaresiTekResimdenIkiResimleAyni) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("birlesik.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 2));
  Pencere p(QSize(500, 700));
  PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf);
  PdfSayfaGorunumu *g = v->gorunum();
  ASSERT_TRUE(cizilmis(g));
  v->isaretModunuAc();
  cek(v, QPointF(60, 80), QPointF(440, 620));
  cek(v, QPointF(60, 620), QPointF(440, 80));
  cek(v, QPointF(250, 30), QPointF(250, 690));
  ASSERT_TRUE(cizilmis(g));
  ASSERT_TRUE(g->birlesikVar(1));
  const QColor kirmizi(0xE5, 0x39, 0x35);

  struct Durum {
    double yerlesik, zoom;
    QPointF nokta;
  };
  const Durum durumlar[] = {{1, 1.6, {250, 350}}, {1, 3.3, {120, 600}}, {3, 1.4, {250, 350}}, {3, 2.2, {400, 100}}};
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.zoom);
    g->zoomAyarla(d.yerlesik, QPointF(250, 350));
    ASSERT_TRUE(cizilmis(g));
    ASSERT_TRUE(g->birlesikVar(1));
    // No turn of the loop between the two frames: the zoom runs, nothing new comes.
    g->zoomAyarla(d.zoom, d.nokta);
    ASSERT_FALSE(g->ekranCizili());
    g->birlesikKullan(true);
    const QImage tek = g->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    g->birlesikKullan(false);
    const QImage iki = g->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    g->birlesikKullan(true);
    ASSERT_EQ(tek.size(), iki.size());
    ASSERT_TRUE(renkMerkezi(iki, kirmizi, iki.rect(), 50).has_value());
    // Nearest-neighbour sampling from two origins may pick the next pixel at a seam: at most
    // a few along it.
    int farkli = 0;
    for (int y = 0; y < tek.height(); ++y) {
      const auto *a = reinterpret_cast<const QRgb *>(tek.constScanLine(y));
      const auto *b = reinterpret_cast<const QRgb *>(iki.constScanLine(y));
      for (int x = 0; x < tek.width(); ++x)
        if (std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                      std::abs(qBlue(a[x]) - qBlue(b[x]))}) > 2)
          ++farkli;
    }
    EXPECT_LE(farkli, tek.width() / 4);
  }
}

// A text highlight over two pages is one mark per page (a fragment of no width adds
// nothing); on a turned page it covers its words.
TEST(PdfIsaretliGoruntuleyici, MetinVurgusuSayfaBasinaVeDonukSayfadaKelimelerinUstunde) {
  Ortam o;
  const QString duz = o.yol(QStringLiteral("duz.pdf")), pdf = o.yol(QStringLiteral("donuk.pdf"));
  ASSERT_TRUE(test::pdfYaz(duz, 3));
  ASSERT_TRUE(test::sayfaDondur(duz, pdf, 2));
  Pencere p(QSize(700, 900));
  PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf, QStringLiteral("vurgulu"));
  PdfSayfaGorunumu *g = v->gorunum();
  ASSERT_TRUE(test::bekleKadar([g] { return g->sayfa(2).donus == 90; }));
  PdfSayfaGorunumu::MetinAraligi bos{1, {QRectF(10, 10, 0, 5)}, QStringLiteral("")};
  PdfIsaretliGoruntuleyici::vurguEkle(QStringLiteral("vurgulu"), {bos}, 0xFFFDD835);
  EXPECT_TRUE(v->cizgiler().empty());
  EXPECT_FALSE(QFileInfo::exists(PdfIsaretDeposu::yanDosyaYolu(pdf)));

  g->sayfayaGit(2);
  const QRectF s2 = g->sayfaDuzeni()[1];
  g->sec(gorunumde(g, s2.topLeft() + QPointF(842 - test::kPdfBaslikTaban + 9, test::kPdfBaslikX + 3)),
         gorunumde(g, s2.topLeft() + QPointF(842 - test::kPdfBaslikTaban + 9, test::kPdfBaslikX + 120)));
  std::vector<PdfSayfaGorunumu::MetinAraligi> araliklar = g->secimAraliklari();
  ASSERT_EQ(araliklar.size(), 1u);
  araliklar.push_back({3, {QRectF(72, 700, 40, 20), QRectF(80, 700, 0, 20)}, QStringLiteral("x")});
  g->secimiKaldir();
  PdfIsaretliGoruntuleyici::vurguEkle(QStringLiteral("vurgulu"), araliklar, 0xFFFDD835);
  ASSERT_EQ(v->cizgiler().size(), 2u);
  EXPECT_EQ(v->cizgiler()[0].sayfa, 2);
  EXPECT_EQ(v->cizgiler()[1].sayfa, 3);
  ASSERT_TRUE(v->cizgiler()[1].kutular);
  EXPECT_EQ(v->cizgiler()[1].kutular->size(), 1u);
  EXPECT_EQ(v->cizgiler()[0].kalinlik, 0);
  EXPECT_TRUE(v->cizgiler()[0].noktalar.empty());
  EXPECT_EQ(dosyadakiler(pdf), yuvarla(v->cizgiler()));

  // The pixel probe: inside the highlight, the page's white is yellow and its letters
  // are there (dark pixels); just beside it the page is white.
  ASSERT_TRUE(cizilmis(g));
  test::olaylariIsle(30);
  const QImage r = g->viewport()->grab().toImage();
  const qreal dpr = r.devicePixelRatio();
  const QRectF cizim = g->belgedenGorunume(s2);
  QRectF kapsam;
  for (const QRectF &k : *v->cizgiler()[0].kutular)
    kapsam |= PdfSayfaGorunumu::pdfdenCizime(k, g->sayfa(2), cizim);
  // Inside every box the page's white is gone (yellow, or the letters); beside the word
  // the page is white.
  int beyaz = 0, sari = 0, koyu = 0, toplam = 0;
  for (const QRectF &k : *v->cizgiler()[0].kutular) {
    const QRectF c = PdfSayfaGorunumu::pdfdenCizime(k, g->sayfa(2), cizim);
    const QRect piksel = QRectF(c.topLeft() * dpr, c.size() * dpr).toRect().adjusted(1, 1, -1, -1);
    for (int j = piksel.top(); j <= piksel.bottom(); ++j)
      for (int i = piksel.left(); i <= piksel.right(); ++i) {
        const QColor renk = r.pixelColor(i, j);
        ++toplam;
        if (renk.red() > 235 && renk.green() > 235 && renk.blue() > 235)
          ++beyaz;
        else if (renk.red() > 200 && renk.green() > 190 && renk.blue() < 190)
          ++sari;
        else if (renk.value() < 120)
          ++koyu;
      }
  }
  ASSERT_GT(toplam, 50);
  EXPECT_LT(beyaz, toplam / 20) << beyaz << "/" << toplam;
  EXPECT_GT(sari, toplam / 5) << sari << "/" << toplam;
  EXPECT_GT(koyu, 0);
  const QRect tum = QRectF(kapsam.topLeft() * dpr, kapsam.size() * dpr).toRect();
  const QColor yan = r.pixelColor(tum.left() - int(30 * dpr), tum.center().y());
  EXPECT_GT(yan.blue(), 230);
  r.save(test::ciktiKlasoru() + QStringLiteral("/pdf_donuk_vurgu.png"));
}

// Leaving the page while marking ends marking and saves; back, the round buttons show.
TEST(PdfIsaretliGoruntuleyici, AyrilincaKaydedilirDonuncaDugmeler) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("bir.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 1));
  Pencere p(QSize(500, 800));
  PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf);
  ASSERT_TRUE(cizilmis(v->gorunum()));
  EXPECT_TRUE(v->isaretDugmesi()->isVisible());
  v->isaretModunuAc();
  EXPECT_FALSE(v->isaretDugmesi()->isVisible());
  cek(v, QPointF(100, 100), QPointF(200, 150));
  v->geriAl();
  cek(v, QPointF(100, 200), QPointF(200, 250));
  v->cizimBasla(QPointF(100, 300));
  v->cizimSurdur(QPointF(120, 320));
  v->aktifAyarla(false);
  EXPECT_FALSE(v->isaretModu());
  EXPECT_FALSE(v->cizimKatmani()->isVisible());
  EXPECT_FALSE(v->kirli());
  EXPECT_EQ(dosyadakiler(pdf).size(), 1u);
  v->cizimBitir(); // the dropped stroke adds nothing
  EXPECT_EQ(v->cizgiler().size(), 1u);
  v->aktifAyarla(true);
  EXPECT_TRUE(v->isaretDugmesi()->isVisible());
}

// Fast paging writes only the page rested on for 800 ms into the marks file.
TEST(PdfIsaretliGoruntuleyici, SonSayfaDinlenilenSayfadir) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("uc.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 3));
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  Pencere p(QSize(500, 700));
  PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf);
  v->isaretModunuAc();
  cek(v, QPointF(100, 100), QPointF(200, 150));
  v->isaretBitti();
  auto sonSayfa = [&] { return PdfIsaretDeposu::varsaAc(pdf)->sonSayfa(); };
  EXPECT_EQ(sonSayfa(), 1);
  v->gorunum()->sayfayaGit(2);
  saat.ilerlet(500);
  v->gorunum()->sayfayaGit(3);
  saat.ilerlet(500);
  EXPECT_EQ(sonSayfa(), 1);
  saat.ilerlet(300);
  EXPECT_EQ(sonSayfa(), 3);
  EXPECT_EQ(v->sayfa(), 3);
  // Opened again, it opens there; a stored page past the end opens on the last.
  delete v;
  v = isaretliKur(&p.w, pdf);
  EXPECT_EQ(v->gorunum()->guncelSayfa(), 3);
  delete v;
  PdfIsaretDeposu::varsaAc(pdf)->sonSayfaYaz(99);
  v = isaretliKur(&p.w, pdf);
  EXPECT_EQ(v->gorunum()->guncelSayfa(), 3);
}

// A marks file whose rows do not parse shows no marks and is moved aside by the first
// save; a locked one is left alone, the failure said once, and the marks go in with the
// stored ones once the lock is gone.
TEST(PdfIsaretliGoruntuleyici, BozukVeKilitliDosyalar) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("bir.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 1));
  const QString yan = PdfIsaretDeposu::yanDosyaYolu(pdf);
  {
    auto d = PdfIsaretDeposu::ac(pdf);
    ASSERT_NE(d, nullptr);
  }
  sqlite3 *db = nullptr;
  sqlite3_open(QFile::encodeName(yan).constData(), &db);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO cizgi (sayfa, vurgu, renk, kalinlik, noktalar) VALUES (1,0,1,0,'{')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  Pencere p(QSize(500, 800));
  {
    PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf);
    EXPECT_TRUE(v->cizgiler().empty());
    v->isaretModunuAc();
    cek(v, QPointF(100, 100), QPointF(200, 150));
    EXPECT_FALSE(v->kirli());
    EXPECT_EQ(QDir(o.d.path()).entryList({QStringLiteral("*.bozuk-*")}, QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(dosyadakiler(pdf).size(), 1u);
    delete v;
  }
  sqlite3_close(db);
  db = nullptr;
  sqlite3_open(QFile::encodeName(yan).constData(), &db);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  QFile f(yan);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bayt = f.readAll();
  f.close();
  PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf);
  EXPECT_TRUE(v->cizgiler().empty());
  v->isaretModunuAc();
  cek(v, QPointF(100, 300), QPointF(200, 350));
  EXPECT_TRUE(v->kirli());
  KisaBildirim *b = KisaBildirim::gorunen(v->window());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text(), AppL10n::t(QStringLiteral("pdf_isaret_kaydedilemedi")));
  delete b;
  cek(v, QPointF(100, 400), QPointF(200, 450));
  EXPECT_EQ(KisaBildirim::gorunen(v->window()), nullptr);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bayt);
  f.close();
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  cek(v, QPointF(100, 500), QPointF(200, 550));
  EXPECT_FALSE(v->kirli());
  EXPECT_EQ(dosyadakiler(pdf).size(), 4u); // the stored one first, then the three drawn
  EXPECT_EQ(v->cizgiler().size(), 4u);
}

// A side file that turned read-only: the save fails, says so once, keeps the marks to
// save; they are not lost from the page.
TEST(PdfIsaretliGoruntuleyici, SaltOkunurDosyadaKayitHatasiBirKezSoylenir) {
  if (test::yetkisizKopyadaCalistir())
    return;
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("bir.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 1));
  {
    auto d = PdfIsaretDeposu::ac(pdf);
    ASSERT_NE(d, nullptr);
    d->cizgileriYaz({IsaretCizgisi{1, false, 0xFF000000, 0.0045, {{0.5, 0.5}}, std::nullopt}});
  }
  ASSERT_EQ(::chmod(QFile::encodeName(PdfIsaretDeposu::yanDosyaYolu(pdf)).constData(), 0444), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(o.d.path()).constData(), 0555), 0);
  Pencere p(QSize(500, 800));
  PdfIsaretliGoruntuleyici *v = isaretliKur(&p.w, pdf);
  EXPECT_EQ(v->cizgiler().size(), 1u);
  v->isaretModunuAc();
  cek(v, QPointF(100, 100), QPointF(200, 150));
  EXPECT_TRUE(v->kirli());
  KisaBildirim *b = KisaBildirim::gorunen(v->window());
  ASSERT_NE(b, nullptr);
  delete b;
  cek(v, QPointF(100, 200), QPointF(200, 250));
  EXPECT_EQ(KisaBildirim::gorunen(v->window()), nullptr);
  EXPECT_EQ(v->cizgiler().size(), 3u);
  EXPECT_EQ(dosyadakiler(pdf).size(), 1u);
  delete v;
  ::chmod(QFile::encodeName(o.d.path()).constData(), 0755);
}
