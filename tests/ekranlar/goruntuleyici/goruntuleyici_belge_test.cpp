// The viewer's documents over generated files: which page each item gets, the text page
// with bad inputs and selections, the external page and its opens, and the PDF page
// with its last page, its selection menu and its highlight colours. Pictures of each page
// kind, light and dark, go to test-ciktilari (also under Xvfb).

#include "destek/pdf_fikstur.h"
#include "ekranlar/galeri_test_yardim.h"
#include "ekranlar/goruntuleyici/goruntuleyici_belge.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/pdf_isaret_deposu.h"
#include "tema/sakin_yuzey.h"
#include "turev/dosya_acici.h"
#include "turev/metin_dosyasi.h"
#include "turev/turev_fikstur.h"
#include "veritabani/oge_sorgulari.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/goruntuleyici/metin_alani.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/pdf/pdf_isaretli_goruntuleyici.h"
#include "widgets/pdf/pdf_sayfa_gorunumu.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

bool yaz(const QString &yol, const QByteArray &b) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

struct Ortam {
  test::GaleriOrtami g;
  QTemporaryDir d;
  QList<QUrl> adresler;
  bool acilir = true;

  Ortam() {
    test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
    DosyaAcici::aciciAyarla([this](const QUrl &u) {
      adresler << u;
      return acilir;
    });
  }
  ~Ortam() { DosyaAcici::aciciAyarla({}); }

  QString yol(const QString &ad) const { return d.filePath(ad); }

  Oge oge(const QString &ad, const QString &tur = QStringLiteral("dokuman"), const QString &klasor = {}) const {
    Oge o;
    o.uuid = QStringLiteral("u_") + QString::number(qHash(ad + tur + klasor), 16);
    o.klasorYolu = klasor.isEmpty() ? d.path() : klasor;
    o.dosyaAdi = o.goreliYol = ad;
    o.tur = tur;
    o.tarih = QDateTime(QDate(2024, 3, 7), QTime(9, 5));
    return o;
  }
  // A row in the database too, for what the viewer writes into it.
  void kaydet(const Oge &o) {
    auto k = test::galeriKaydi(o.uuid, o.klasorYolu, o.dosyaAdi, o.tur, o.tarih);
    g.kaydet({k});
  }

  std::unique_ptr<MedyaGoruntuleyiciEkrani> ac(std::vector<Oge> l, int indeks = 0, GoruntuleyiciSecenekleri s = {},
                                               QSize boyut = QSize(600, 800)) {
    auto v = std::make_unique<MedyaGoruntuleyiciEkrani>(g.vt, std::make_shared<const std::vector<Oge>>(std::move(l)),
                                                        indeks, s);
    v->resize(boyut);
    v->show();
    test::olaylariIsle();
    return v;
  }
};

template <typename T>
T *sayfa(MedyaGoruntuleyiciEkrani *v, int i) {
  return qobject_cast<T *>(v->gezici()->sayfa(i));
}

void tikla(QWidget *w, QPoint p) {
  QTest::mousePress(w, Qt::LeftButton, {}, p);
  QTest::mouseRelease(w, Qt::LeftButton, {}, p);
}

QStringList eylemler(QMenu *m) {
  QStringList r;
  if (m)
    for (QAction *a : m->actions())
      r << a->text();
  return r;
}

} // namespace

// Extension × where the file is × kind: the page each item gets.
TEST(GoruntuleyiciBelge, SayfaSecimi) {
  Ortam o;
  const QString onbellek = o.g.ev.destek() + QStringLiteral("/uzak_medya/cihaz1");
  ASSERT_TRUE(QDir().mkpath(onbellek));
  enum Beklenen {
    pdf,
    metin,
    harici,
    bulunamadi,
    onizleme
  };
  QStringList adlar{QStringLiteral("a.pdf"), QStringLiteral("b.PDF"), QStringLiteral("c.docx"), QStringLiteral("d.zip"),
                    QStringLiteral("uzantisiz")};
  for (const char *u : {".txt", ".md", ".log", ".json", ".xml", ".csv", ".ini", ".yaml", ".yml"})
    adlar << QStringLiteral("metin") + QLatin1String(u);
  auto tur = [](const QString &ad) {
    const QString u = ad.contains(u'.') ? ad.mid(ad.lastIndexOf(u'.')).toLower() : QString();
    return u == QLatin1String(".pdf") ? pdf : metinUzantisiMi(u) ? metin : harici;
  };
  auto icerik = [&](const QString &yol) {
    if (yol.toLower().endsWith(QLatin1String(".pdf")))
      return test::pdfYaz(yol, 1);
    return yaz(yol, "merhaba\n");
  };
  for (const QString &t : {QStringLiteral("dokuman"), QStringLiteral("bilinmeyen")})
    for (const QString &ad : std::as_const(adlar)) {
      SCOPED_TRACE((t + u' ' + ad).toStdString());
      ASSERT_TRUE(icerik(o.yol(ad)));
      Oge yerel = o.oge(ad, t);
      Oge eksik = o.oge(QStringLiteral("yok_") + ad, t);
      Oge kopyali = o.oge(ad, t, QStringLiteral("/baska/cihazin/klasoru"));
      kopyali.cihazId = QStringLiteral("cihaz1");
      kopyali.yerelOnbellekYolu = onbellek + u'/' + ad;
      ASSERT_TRUE(icerik(kopyali.yerelOnbellekYolu));
      Oge kopyasiz = o.oge(QStringLiteral("uzak_") + ad, t, QStringLiteral("/baska/cihazin/klasoru"));
      kopyasiz.cihazId = QStringLiteral("cihaz1");
      for (const auto &[x, beklenen] : std::vector<std::pair<Oge, Beklenen>>{
               {yerel, tur(ad)}, {eksik, bulunamadi}, {kopyali, tur(ad)}, {kopyasiz, onizleme}}) {
        auto v = o.ac({x});
        QWidget *s = v->gezici()->sayfa(0);
        ASSERT_NE(s, nullptr);
        const bool p = qobject_cast<PdfIsaretliGoruntuleyici *>(s), m = qobject_cast<TxtGoruntuleyici *>(s),
                   h = qobject_cast<HariciDokumanAc *>(s), b = s->objectName() == QLatin1String("bulunamadi");
        EXPECT_EQ(p, beklenen == pdf) << x.uuid.toStdString();
        EXPECT_EQ(m, beklenen == metin);
        EXPECT_EQ(h, beklenen == harici);
        EXPECT_EQ(b, beklenen == bulunamadi);
        if (beklenen == onizleme) {
          EXPECT_FALSE(p || m || h || b);
        }
      }
    }
}

// The text page over bad input: code-page text, an empty file, a byte-order mark, a 2 GB
// sparse log (8 MiB and the note), a FIFO named .log.
TEST(GoruntuleyiciBelge, MetinSayfasiKotuGirdiler) {
  Ortam o;
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("latin1.txt")), "caf\xe9 d\xfcnya"));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("bos.txt")), ""));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("bom.md")), "\xEF\xBB\xBF# Başlık\nsatır"));
  {
    QFile f(o.yol(QStringLiteral("buyuk.log")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ilk satır\n");
    ASSERT_TRUE(f.resize(2LL << 30));
  }
  ASSERT_EQ(::mkfifo(QFile::encodeName(o.yol(QStringLiteral("boru.log"))).constData(), 0644), 0);
  struct Durum {
    const char *ad;
    QString hata; // the error line, or empty
    QString bas;  // how the text starts
    bool kesildi = false;
  };
  const std::vector<Durum> durumlar{
      {"latin1.txt", QStringLiteral("Dosya okunamadı: geçerli UTF-8 metin değil"), {}},
      {"bos.txt", {}, {}},
      {"bom.md", {}, QStringLiteral("# Başlık\nsatır")},
      {"buyuk.log", {}, QStringLiteral("ilk satır\n"), true},
      {"boru.log", QStringLiteral("Dosya okunamadı: düz bir dosya değil"), {}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto v = o.ac({o.oge(QString::fromLatin1(d.ad))});
    auto *t = sayfa<TxtGoruntuleyici>(v.get(), 0);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(test::bekleKadar([&] { return t->hazirMi(); }, 60000));
    auto *hata = t->findChild<QLabel *>(QStringLiteral("txtHata"));
    EXPECT_EQ(hata ? hata->text() : QString(), d.hata);
    EXPECT_EQ(t->metinAlani()->isVisible(), d.hata.isEmpty());
    if (d.hata.isEmpty()) {
      EXPECT_TRUE(t->metin().startsWith(d.bas));
      if (d.bas.isEmpty() && !d.kesildi) {
        EXPECT_TRUE(t->metin().isEmpty());
      }
    }
    EXPECT_EQ(t->kesildi(), d.kesildi);
    EXPECT_EQ(t->findChild<QLabel *>(QStringLiteral("txtKesildi"))->isVisible(), d.kesildi);
    if (d.kesildi) {
      EXPECT_EQ(t->metin().size(), MetinDosyasi::kSinir - 1); // "ı" is two bytes, one character
    }
  }
}

// A selection on a text page stops swiping until it is cleared, and Left still pages; a
// drag selects and never pages; a click toggles full screen once the double-click
// interval has passed; Ctrl+C copies the file's own text, long lines included.
TEST(GoruntuleyiciBelge, MetinSecimiSayfalamayiDurdurur) {
  Ortam o;
  QByteArray uzun(3 * kGosterimSatirSiniri + 10, 'x');
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("a.txt")), "birinci\n"));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("b.txt")), "ikinci satir burada\n" + uzun + "\nson"));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("c.txt")), "ucuncu\n"));
  auto v = o.ac({o.oge(QStringLiteral("a.txt")), o.oge(QStringLiteral("b.txt")), o.oge(QStringLiteral("c.txt"))}, 1);
  auto *t = sayfa<TxtGoruntuleyici>(v.get(), 1);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(test::bekleKadar([&] { return t->hazirMi() && t->metin().endsWith(QLatin1String("son")); }));
  EXPECT_TRUE(v->gezici()->sayfalamaAcik());
  QPlainTextEdit *m = t->metinAlani();
  // A horizontal drag over the text selects it and leaves the page where it is.
  const QPoint bas = m->viewport()->rect().topLeft() + QPoint(30, 30);
  QTest::mousePress(m->viewport(), Qt::LeftButton, {}, bas);
  for (int i = 1; i <= 10; ++i)
    QTest::mouseMove(m->viewport(), bas + QPoint(25 * i, 0));
  QTest::mouseRelease(m->viewport(), Qt::LeftButton, {}, bas + QPoint(250, 0));
  test::olaylariIsle(50);
  EXPECT_EQ(v->guncelIndex(), 1);
  EXPECT_TRUE(m->textCursor().hasSelection());
  EXPECT_TRUE(v->metinSecili());
  EXPECT_FALSE(v->gezici()->sayfalamaAcik());
  // Ctrl+C through the viewer: the whole file, the display's breaks left out.
  QTextCursor c = m->textCursor();
  c.select(QTextCursor::Document);
  m->setTextCursor(c);
  QKeyEvent kopya(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(v.get(), &kopya);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ikinci satir burada\n") + uzun + "\nson");
  // A click clears the selection (and is no full-screen tap); paging comes back.
  tikla(m->viewport(), QPoint(40, 60));
  o.g.sahte.ilerlet(QApplication::styleHints()->mouseDoubleClickInterval() + 10);
  EXPECT_FALSE(v->metinSecili());
  EXPECT_TRUE(v->gezici()->sayfalamaAcik());
  EXPECT_FALSE(v->tamEkran());
  // A click now is the page's: full screen, after the interval.
  tikla(m->viewport(), QPoint(40, 60));
  test::olaylariIsle(20);
  EXPECT_FALSE(v->tamEkran());
  o.g.sahte.ilerlet(QApplication::styleHints()->mouseDoubleClickInterval() + 10);
  test::olaylariIsle(20);
  EXPECT_TRUE(v->tamEkran());
  // Selected again, Left still pages.
  m->setTextCursor(c);
  EXPECT_TRUE(v->metinSecili());
  QKeyEvent sol(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(v.get(), &sol);
  ASSERT_TRUE(test::bekleKadar([&] { return v->guncelIndex() == 0 && !v->gezici()->hareketli(); }));
  EXPECT_FALSE(v->metinSecili());
}

// A jump of the scroll bar lays out none of the lines on the way there and shows the
// ones it comes to; scrolling by a line still moves the view by a line.
TEST(GoruntuleyiciBelge, KaydiracAtlamasiYoldakiSatirlariDizmez) {
  Ortam o;
  QByteArray icerik;
  for (int i = 0; i < 3000; ++i)
    icerik += "satir " + QByteArray::number(i) + ' ' + QByteArray(400, 'a' + i % 26) + '\n';
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("uzun.log")), icerik));
  QWidget ust;
  ust.resize(800, 600);
  auto *t = new TxtGoruntuleyici(o.yol(QStringLiteral("uzun.log")), QStringLiteral("uzun.log"), {}, &ust);
  t->setGeometry(ust.rect());
  ust.show();
  ASSERT_TRUE(test::bekleKadar([t] { return t->hazirMi(); }));
  QPlainTextEdit *m = t->metinAlani();
  test::olaylariIsle(20);
  QTextDocument *d = m->document();
  const auto dizili = [d](int ilk, int son) {
    int n = 0;
    for (int b = ilk; b <= son; ++b)
      n += d->findBlockByNumber(b).layout()->lineCount() > 0;
    return n;
  };
  const int hedef = 1500;
  // The first screen is drawn on the worker: few blocks, if any, are laid out here.
  const int basta = dizili(0, hedef - 2);
  ASSERT_LT(basta, 50);
  m->verticalScrollBar()->setValue(d->findBlockByNumber(hedef).firstLineNumber());
  test::olaylariIsle(20);
  const QTextBlock ust0 = m->cursorForPosition(QPoint(20, 5)).block();
  EXPECT_EQ(ust0.blockNumber(), hedef);
  EXPECT_TRUE(ust0.text().startsWith(QStringLiteral("satir 1500 ")));
  EXPECT_GT(dizili(hedef, hedef + 3), 0);
  EXPECT_EQ(dizili(0, hedef - 2), basta);
  // A line down and back.
  const int once = m->verticalScrollBar()->value();
  m->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  test::olaylariIsle(20);
  EXPECT_EQ(m->verticalScrollBar()->value(), once + 1);
  m->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  test::olaylariIsle(20);
  EXPECT_EQ(m->cursorForPosition(QPoint(20, 5)).block().blockNumber(), hedef);
}

// A jump drawn on the worker looks as Qt's own paint of the same place: wrapped long
// lines, tabs, empty lines, other scripts and replaced control characters, at the top,
// in the middle and at the end (the bottom margin).
TEST(GoruntuleyiciBelge, KaydiracAtlamasiIsciCizimiQtCizimiyleAyni) {
  Ortam o;
  QByteArray icerik;
  for (int i = 0; i < 2000; ++i) {
    switch (i % 5) {
    case 0:
      icerik += "satır " + QByteArray::number(i) + "\tsekme\t|\n";
      break;
    case 1:
      icerik += QByteArray(700, 'a' + i % 26) + " kelime kelime\n";
      break;
    case 2:
      icerik += "\n";
      break;
    case 3:
      icerik += "Çalışma günlüğü — ğüşıöç 漢字 \x01\x02 son\n";
      break;
    default:
      icerik += QByteArray::number(i * 7919) + '\n';
    }
  }
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("karisik.log")), icerik));
  QWidget ust;
  ust.resize(640, 480);
  auto *t = new TxtGoruntuleyici(o.yol(QStringLiteral("karisik.log")), QStringLiteral("karisik.log"), {}, &ust);
  t->setGeometry(ust.rect());
  ust.show();
  ASSERT_TRUE(test::bekleKadar([t] { return t->hazirMi(); }));
  auto *m = qobject_cast<MetinAlani *>(t->metinAlani());
  ASSERT_NE(m, nullptr);
  test::olaylariIsle(20);
  QScrollBar *kb = m->verticalScrollBar();
  for (const int hedef : {kb->maximum() / 2, kb->maximum(), 0}) {
    SCOPED_TRACE(hedef);
    kb->setValue(hedef);
    ASSERT_TRUE(test::bekleKadar([m] {
      m->viewport()->repaint();
      return m->arkaPlanKaresiGosterildi();
    }));
    const QImage isci = m->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(m->arkaPlanKaresiGosterildi());
    // The same place painted by Qt itself.
    QTextDocument *d = m->document();
    std::vector<qsizetype> bloklar;
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
      bloklar.push_back(b.position());
    m->arkaPlanCizimi({}, {});
    const QImage qt = m->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(m->arkaPlanKaresiGosterildi());
    ASSERT_EQ(isci.size(), qt.size());
    int enBuyuk = 0, murekkep = 0;
    for (int y = 0; y < qt.height(); ++y)
      for (int x = 0; x < qt.width(); ++x) {
        const QRgb a = isci.pixel(x, y), b = qt.pixel(x, y);
        enBuyuk = std::max(
            {enBuyuk, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        murekkep += qRed(b) > 0x60;
      }
    EXPECT_LE(enBuyuk, 3);
    EXPECT_GT(murekkep, 500); // text was drawn, not an empty page on both sides
    m->arkaPlanCizimi(d->toRawText().replace(QChar::ParagraphSeparator, u'\n'), std::move(bloklar));
  }
}

// Control characters show as U+FFFD (no font draws them, and looking for one in every
// fallback font holds the screen); the text and a copy keep the file's own characters.
TEST(GoruntuleyiciBelge, KontrolKarakterleriGosterimdeYerineKopyadaAsli) {
  Ortam o;
  const QByteArray icerik("a\0b\x01\x7f"
                          "c\td\r\nson",
                          13);
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("kontrol.log")), icerik));
  auto v = o.ac({o.oge(QStringLiteral("kontrol.log"))});
  auto *t = sayfa<TxtGoruntuleyici>(v.get(), 0);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(test::bekleKadar([&] { return t->hazirMi(); }));
  const QString asli = QString::fromUtf8(icerik);
  EXPECT_EQ(t->metin(), asli);
  const QString gosterilen = t->metinAlani()->toPlainText();
  EXPECT_EQ(gosterilen.left(8), QStringLiteral("a\uFFFDb\uFFFD\uFFFDc\td"));
  EXPECT_TRUE(gosterilen.endsWith(QLatin1String("son")));
  EXPECT_EQ(gosterilen.count(QChar::ReplacementCharacter), 3);
  QTextCursor c = t->metinAlani()->textCursor();
  c.select(QTextCursor::Document);
  t->metinAlani()->setTextCursor(c);
  t->kopyala();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), asli);
  // The menu's copy does the same.
  QGuiApplication::clipboard()->clear();
  emit t->metinAlani()->customContextMenuRequested(QPoint(5, 5));
  QMenu *menu = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
        menu = m;
    return menu != nullptr;
  }));
  QAction *kopya = nullptr;
  for (QAction *a : menu->actions())
    if (a->objectName() == QLatin1String("edit-copy"))
      kopya = a;
  ASSERT_NE(kopya, nullptr);
  kopya->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), asli);
  menu->close();
  delete menu;
}

// The external page: a file without text extraction shows its card at once; office text
// shows on the light sheet after the ring; an open reads "Açılıyor..." while it runs and
// says "handed over" only when the desktop took the file; a failure says why.
TEST(GoruntuleyiciBelge, HariciSayfaVeAcma) {
  Ortam o;
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("arsiv.zip")), "PK\x05\x06" + QByteArray(18, '\0')));
  ASSERT_TRUE(test::zipYaz(o.yol(QStringLiteral("sunum.pptx")),
                           {{"ppt/slides/slide1.xml", "<p:sld><a:p><a:r><a:t>Slayt metni</a:t></a:r></a:p></p:sld>"}}));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("bozuk.docx")), "zip degil"));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("kur.sh")), "echo merhaba\n"));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("uzun.kavilolink")), QByteArray(9000, 'x')));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("-a#b?.odt")), "PK"));

  {
    auto v = o.ac({o.oge(QStringLiteral("arsiv.zip"))});
    auto *h = sayfa<HariciDokumanAc>(v.get(), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->cikariliyor());
    EXPECT_EQ(h->findChild<QLabel *>(QStringLiteral("hariciTur"))->text(), QStringLiteral("ZIP dosyası"));
    EXPECT_EQ(h->durumSatiri(), QString());
    EXPECT_EQ(h->acDugmesi()->text(), QStringLiteral("Başka uygulamada aç"));
    h->acDugmesi()->click();
    ASSERT_TRUE(test::bekleKadar([&] { return h->yonlendirildi(); }));
    EXPECT_EQ(h->durumSatiri(), QStringLiteral("Dış uygulamaya yönlendirildi"));
    EXPECT_EQ(o.adresler, QList<QUrl>{QUrl::fromLocalFile(o.yol(QStringLiteral("arsiv.zip")))});
    EXPECT_TRUE(h->acDugmesi()->isEnabled());
  }
  for (const auto &[ad, metinli] : std::vector<std::pair<QString, bool>>{{QStringLiteral("sunum.pptx"), true},
                                                                         {QStringLiteral("bozuk.docx"), false}}) {
    SCOPED_TRACE(ad.toStdString());
    // Made alone, so that the ring is seen before the worker answers.
    QWidget ust;
    ust.resize(500, 700);
    auto *h = new HariciDokumanAc({o.yol(ad), ad, ad.mid(ad.lastIndexOf(u'.')), 16, {}, {}}, &ust);
    h->resize(ust.size());
    ust.show();
    EXPECT_TRUE(h->cikariliyor());
    EXPECT_NE(h->findChild<IlerlemeHalkasi *>(), nullptr);
    ASSERT_TRUE(test::bekleKadar([&] { return !h->cikariliyor(); }));
    EXPECT_EQ(h->cikarilanMetin().has_value(), metinli);
    if (metinli) {
      ASSERT_NE(h->metinAlani(), nullptr);
      EXPECT_TRUE(h->metinAlani()->toPlainText().contains(QStringLiteral("Slayt metni")));
    } else {
      EXPECT_EQ(h->findChild<QLabel *>(QStringLiteral("hariciTur"))->text(), QStringLiteral("DOCX dosyası"));
    }
  }
  // The desktop refuses: a snack bar with the reason, and nothing was handed over.
  o.acilir = false;
  o.adresler.clear();
  {
    auto v = o.ac({o.oge(QStringLiteral("arsiv.zip")), o.oge(QStringLiteral("kur.sh"))});
    auto *h = sayfa<HariciDokumanAc>(v.get(), 0);
    h->hariciAc();
    ASSERT_TRUE(test::bekleKadar([&] { return !h->aciliyor(); }));
    EXPECT_FALSE(h->yonlendirildi());
    EXPECT_EQ(h->durumSatiri(), QString());
    KisaBildirim *b = KisaBildirim::gorunen(v->window());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(),
              QStringLiteral("Açılamadı: there are some errors when open ") + o.yol(QStringLiteral("arsiv.zip")));
    delete b;
    // A script is refused before the desktop hears of it.
    auto *sh = sayfa<HariciDokumanAc>(v.get(), 1);
    ASSERT_NE(sh, nullptr);
    o.adresler.clear();
    sh->hariciAc();
    ASSERT_TRUE(test::bekleKadar([&] { return !sh->aciliyor(); }));
    EXPECT_TRUE(o.adresler.isEmpty());
    ASSERT_NE(KisaBildirim::gorunen(v->window()), nullptr);
    EXPECT_TRUE(
        KisaBildirim::gorunen(v->window())->text().startsWith(QStringLiteral("Açılamadı: program çalıştırabilecek")));
  }
  o.acilir = true;
  // A link file too large to be a link goes to the opener; so do odd names, as themselves.
  for (const QString &ad : {QStringLiteral("uzun.kavilolink"), QStringLiteral("-a#b?.odt")}) {
    o.adresler.clear();
    auto v = o.ac({o.oge(ad)});
    auto *h = sayfa<HariciDokumanAc>(v.get(), 0);
    ASSERT_NE(h, nullptr);
    h->hariciAc();
    ASSERT_TRUE(test::bekleKadar([&] { return h->yonlendirildi(); }));
    ASSERT_EQ(o.adresler.size(), 1);
    EXPECT_EQ(o.adresler[0].toLocalFile(), o.yol(ad));
  }
  // A file with an execute bit: the question must be answered; meanwhile the button
  // reads "Açılıyor..." and does nothing.
  const QString bitli = o.yol(QStringLiteral("tablo.docx"));
  ASSERT_TRUE(test::zipYaz(bitli, {{"word/document.xml", "<w:document><w:t>a</w:t></w:document>"}}));
  ASSERT_EQ(::chmod(QFile::encodeName(bitli).constData(), 0755), 0);
  for (const bool evet : {false, true}) {
    o.adresler.clear();
    auto v = o.ac({o.oge(QStringLiteral("tablo.docx"))});
    auto *h = sayfa<HariciDokumanAc>(v.get(), 0);
    h->hariciAc();
    QDialog *soru = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] {
      soru = v->window()->findChild<QDialog *>(QStringLiteral("calistirmaOnayi"));
      return soru && soru->isVisible();
    }));
    EXPECT_TRUE(h->aciliyor());
    EXPECT_EQ(h->acDugmesi()->text(), QStringLiteral("Açılıyor..."));
    EXPECT_FALSE(h->acDugmesi()->isEnabled());
    soru->findChild<QPushButton *>(evet ? QStringLiteral("calistirmaAc") : QStringLiteral("calistirmaIptal"))->click();
    ASSERT_TRUE(test::bekleKadar([&] { return !h->aciliyor(); }));
    EXPECT_EQ(h->yonlendirildi(), evet);
    EXPECT_EQ(o.adresler.size(), evet ? 1 : 0);
  }
}

// A PDF that cannot be shown gets the card with its reason and no marks file.
TEST(GoruntuleyiciBelge, SifreliPdfKartGosterir) {
  Ortam o;
  const QString duz = o.yol(QStringLiteral("duz.pdf"));
  ASSERT_TRUE(test::pdfYaz(duz, 3));
  ASSERT_TRUE(test::sifrele(duz, o.yol(QStringLiteral("gizli.pdf"))));
  auto v = o.ac({o.oge(QStringLiteral("gizli.pdf"))});
  auto *h = sayfa<HariciDokumanAc>(v.get(), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->findChild<QLabel *>(QStringLiteral("hariciTur"))->text(), QStringLiteral("PDF dosyası"));
  EXPECT_TRUE(h->findChild<QLabel *>(QStringLiteral("hariciNeden"))->text().startsWith(QStringLiteral("Parola")));
  v.reset();
  EXPECT_FALSE(QFileInfo::exists(PdfIsaretDeposu::yanDosyaYolu(o.yol(QStringLiteral("gizli.pdf")))));
  EXPECT_FALSE(QFileInfo::exists(o.g.ev.destek() + QStringLiteral("/isaret_db")));
}

// Paging through a PDF stores only the page the reader rests on for 800 ms, in the row
// and in the marks file; a stored page past the end opens on the last page.
TEST(GoruntuleyiciBelge, PdfSonSayfaDinlenilenSayfadir) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("rapor.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 3));
  Oge x = o.oge(QStringLiteral("rapor.pdf"));
  o.kaydet(x);
  auto satirSayfasi = [&] { return test::tamamla(o.g.vt.ogeler().ogeGetir(x.uuid))->sonSayfa; };
  auto v = o.ac({x});
  auto *p = sayfa<PdfIsaretliGoruntuleyici>(v.get(), 0);
  ASSERT_NE(p, nullptr);
  p->isaretModunuAc();
  p->cizimBasla(QPointF(100, 100));
  p->cizimSurdur(QPointF(150, 120));
  p->cizimBitir();
  p->isaretBitti();
  p->gorunum()->sayfayaGit(2);
  o.g.sahte.ilerlet(400);
  p->gorunum()->sayfayaGit(3);
  o.g.sahte.ilerlet(600);
  test::olaylariIsle(50);
  EXPECT_EQ(satirSayfasi(), 0);
  EXPECT_EQ(PdfIsaretDeposu::varsaAc(pdf)->sonSayfa(), 1);
  o.g.sahte.ilerlet(300);
  ASSERT_TRUE(test::bekleKadar([&] { return satirSayfasi() == 3; }));
  EXPECT_EQ(PdfIsaretDeposu::varsaAc(pdf)->sonSayfa(), 3);
  v.reset();
  // The row's page counts when there is no marks file: past the end, the last page.
  QFile::remove(PdfIsaretDeposu::yanDosyaYolu(pdf));
  x.sonSayfa = 40;
  v = o.ac({x});
  p = sayfa<PdfIsaretliGoruntuleyici>(v.get(), 0);
  EXPECT_EQ(p->gorunum()->guncelSayfa(), 3);
  v.reset();
  EXPECT_FALSE(QFileInfo::exists(PdfIsaretDeposu::yanDosyaYolu(pdf)));
}

// The selection menu: its entries with nothing, something and everything selected and
// in camera mode; a dismissed colour dialog adds nothing; a chosen colour adds the
// highlight, clears the selection and lets paging back on.
TEST(GoruntuleyiciBelge, PdfSecimMenusuVeVurguRengi) {
  Ortam o;
  const QString pdf = o.yol(QStringLiteral("rapor.pdf"));
  ASSERT_TRUE(test::pdfYaz(pdf, 2));
  const Oge x = o.oge(QStringLiteral("rapor.pdf"));
  const QString vurgula = AppL10n::t(QStringLiteral("pdf_vurgula"));
  for (const bool kamera : {false, true}) {
    SCOPED_TRACE(kamera);
    auto v = o.ac({x}, 0, {.kameraModu = kamera});
    auto *p = sayfa<PdfIsaretliGoruntuleyici>(v.get(), 0);
    ASSERT_NE(p, nullptr);
    PdfSayfaGorunumu *g = p->gorunum();
    EXPECT_EQ(eylemler(v->pdfMenusu(g, x.uuid)), QStringList{QStringLiteral("Tümünü seç")});
    const QRectF s1 = g->sayfaDuzeni()[0];
    auto nokta = [&](double dx) {
      return g
          ->belgedenGorunume(
              QRectF(s1.topLeft() + QPointF(test::kPdfBaslikX + dx, test::kPdfBaslikTaban - 9), QSizeF()))
          .topLeft();
    };
    g->sec(nokta(3), nokta(60));
    EXPECT_TRUE(v->metinSecili());
    EXPECT_FALSE(v->gezici()->sayfalamaAcik());
    QStringList bazi{QStringLiteral("Kopyala"), QStringLiteral("Tümünü seç"), vurgula, QStringLiteral("Seçimi kaldır")};
    if (kamera)
      bazi.removeAll(vurgula);
    EXPECT_EQ(eylemler(v->pdfMenusu(g, x.uuid)), bazi);
    g->tumunuSec();
    QStringList hepsi = bazi;
    hepsi.removeAll(QStringLiteral("Tümünü seç"));
    EXPECT_EQ(eylemler(v->pdfMenusu(g, x.uuid)), hepsi);
    // "Seçimi kaldır" clears it and paging comes back.
    QMenu *m = v->pdfMenusu(g, x.uuid);
    m->actions().back()->trigger();
    EXPECT_FALSE(g->secimVar());
    EXPECT_FALSE(v->metinSecili());
    EXPECT_TRUE(v->gezici()->sayfalamaAcik());
  }
  auto v = o.ac({x});
  auto *p = sayfa<PdfIsaretliGoruntuleyici>(v.get(), 0);
  PdfSayfaGorunumu *g = p->gorunum();
  const QRectF s1 = g->sayfaDuzeni()[0];
  auto nokta = [&](double dx) {
    return g
        ->belgedenGorunume(QRectF(s1.topLeft() + QPointF(test::kPdfBaslikX + dx, test::kPdfBaslikTaban - 9), QSizeF()))
        .topLeft();
  };
  auto vurgula_ = [&](const std::function<void(QDialog *)> &cevap) {
    g->sec(nokta(3), nokta(60));
    QMenu *m = v->pdfMenusu(g, x.uuid);
    for (QAction *a : m->actions())
      if (a->text() == vurgula)
        a->trigger();
    QDialog *d = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] {
      d = v->findChild<QDialog *>(QStringLiteral("vurguRengiDiyalogu"));
      return d && d->isVisible();
    }));
    cevap(d);
    test::olaylariIsle(50);
  };
  vurgula_([](QDialog *d) { d->reject(); });
  EXPECT_TRUE(p->cizgiler().empty());
  EXPECT_TRUE(g->secimVar());
  EXPECT_FALSE(QFileInfo::exists(PdfIsaretDeposu::yanDosyaYolu(pdf)));
  vurgula_([](QDialog *d) { d->findChild<QToolButton *>(QStringLiteral("vurguRengi_66bb6a"))->click(); });
  ASSERT_EQ(p->cizgiler().size(), 1u);
  EXPECT_EQ(p->cizgiler()[0].renk, 0xFF66BB6Au);
  EXPECT_TRUE(p->cizgiler()[0].vurgu);
  EXPECT_FALSE(g->secimVar());
  EXPECT_FALSE(v->metinSecili());
  EXPECT_EQ(PdfIsaretDeposu::varsaAc(pdf)->cizgiler().size(), 1u);
}

// Pictures of every document page, light and dark: the text page, its error, the
// external card and sheet, the PDF, its card, its toolbar with marks and the colour dialog.
TEST(GoruntuleyiciEkranGoruntusu, BelgeSayfalariAcikVeKoyu) {
  Ortam o;
  QByteArray log;
  for (int i = 0; i < 80; ++i)
    log += "2024-03-07 09:05:" + QByteArray::number(i % 60).rightJustified(2, '0') + " BILGI satır " +
           QByteArray::number(i) + "\n";
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("kayit.log")), log));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("latin1.txt")), "caf\xe9"));
  ASSERT_TRUE(yaz(o.yol(QStringLiteral("arsiv.zip")), "PK\x05\x06" + QByteArray(18, '\0')));
  ASSERT_TRUE(
      test::zipYaz(o.yol(QStringLiteral("not.docx")),
                   {{"word/document.xml", "<w:document><w:body><w:p><w:r><w:t>Toplantı notları</w:t></w:r></w:p>"
                                          "<w:p><w:r><w:t>Birinci madde</w:t></w:r></w:p></w:body></w:document>"}}));
  const QString duz = o.yol(QStringLiteral("rapor.pdf"));
  ASSERT_TRUE(test::pdfYaz(duz, 3));
  ASSERT_TRUE(test::sifrele(duz, o.yol(QStringLiteral("gizli.pdf"))));
  const Tema onceki = SakinYuzey::gecerli();
  for (const bool koyu : {false, true}) {
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(QColor(0x3F, 0x6F, 0xD8)) : SakinYuzey::acik(QColor(0x3F, 0x6F, 0xD8)));
    const QString tema = koyu ? QStringLiteral("koyu") : QStringLiteral("acik");
    auto v = o.ac({o.oge(QStringLiteral("kayit.log")), o.oge(QStringLiteral("latin1.txt")),
                   o.oge(QStringLiteral("arsiv.zip")), o.oge(QStringLiteral("not.docx")),
                   o.oge(QStringLiteral("rapor.pdf")), o.oge(QStringLiteral("gizli.pdf"))},
                  0, {}, QSize(540, 900));
    auto resim = [&](const QString &ne) {
      test::olaylariIsle(200);
      const QString yol =
          test::ciktiKlasoru() +
          QStringLiteral("/goruntuleyici_belge_%1_%2_%3.png").arg(ne, tema, QGuiApplication::platformName());
      EXPECT_TRUE(v->window()->grab().save(yol)) << yol.toStdString();
    };
    const QStringList adlar{QStringLiteral("metin"),       QStringLiteral("metin_hatasi"),
                            QStringLiteral("harici_kart"), QStringLiteral("harici_metin"),
                            QStringLiteral("pdf"),         QStringLiteral("pdf_karti")};
    for (int i = 0; i < adlar.size(); ++i) {
      v->gezici()->atla(i);
      test::olaylariIsle(50);
      QWidget *s = v->gezici()->sayfa(i);
      if (auto *t = qobject_cast<TxtGoruntuleyici *>(s)) {
        ASSERT_TRUE(test::bekleKadar([t] { return t->hazirMi(); }));
      }
      if (auto *h = qobject_cast<HariciDokumanAc *>(s)) {
        ASSERT_TRUE(test::bekleKadar([h] { return !h->cikariliyor(); }));
      }
      if (auto *p = qobject_cast<PdfIsaretliGoruntuleyici *>(s)) {
        ASSERT_TRUE(test::bekleKadar([p] { return p->gorunum()->ekranCizili(); }));
      }
      resim(adlar[i]);
    }
    v->gezici()->atla(4);
    auto *p = sayfa<PdfIsaretliGoruntuleyici>(v.get(), 4);
    ASSERT_NE(p, nullptr);
    p->isaretModunuAc();
    for (int k = 0; k < 2; ++k) {
      p->kalemSec(k == 1);
      p->renkSec(PdfIsaretliGoruntuleyici::kRenkler[k == 1 ? 3 : 1]);
      p->cizimBasla(QPointF(80, 200 + 120 * k));
      for (int j = 1; j <= 20; ++j)
        p->cizimSurdur(QPointF(80 + 18 * j, 200 + 120 * k + 30 * std::sin(j / 3.0)));
      p->cizimBitir();
    }
    resim(QStringLiteral("pdf_isaretler"));
    p->isaretBitti();
    QCoro::Task<std::optional<quint32>> soru = v->vurguRengiSec();
    QDialog *d = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] {
      d = v->findChild<QDialog *>(QStringLiteral("vurguRengiDiyalogu"));
      return d && d->isVisible();
    }));
    test::olaylariIsle(100);
    EXPECT_TRUE(d->grab().save(
        test::ciktiKlasoru() +
        QStringLiteral("/goruntuleyici_belge_renk_diyalogu_%1_%2.png").arg(tema, QGuiApplication::platformName())));
    d->reject();
    EXPECT_EQ(test::tamamla(std::move(soru)), std::nullopt);
  }
  SakinYuzey::uygula(onceki);
}

// Long lines are broken for the display only: removing the breaks it reports gives the
// text back, lines of any length after them kept, a surrogate pair never split.
TEST(GoruntuleyiciBelge, GosterimSatirlari) {
  const QString uzun(kGosterimSatirSiniri + 5, u'x');
  const QString cift = QString(kGosterimSatirSiniri - 1, u'y') + QString::fromUtf8("\xF0\x9F\x98\x80") + "z";
  struct Durum {
    QString metin;
    int kirilma;
  } durumlar[] = {
      {QStringLiteral("kisa\nsatirlar\n"), 0},
      {uzun + "\nsonra\n" + uzun, 2},
      {QString(2 * kGosterimSatirSiniri, u'x'), 1},
      {cift, 1},
  };
  for (const Durum &d : durumlar) {
    std::vector<qsizetype> eklenenler;
    const QString g = gosterimSatirlari(d.metin, &eklenenler);
    ASSERT_EQ(int(eklenenler.size()), d.kirilma) << d.metin.size();
    QString geri = g;
    for (auto it = eklenenler.rbegin(); it != eklenenler.rend(); ++it) {
      EXPECT_EQ(geri[*it], u'\n');
      geri.remove(*it, 1);
    }
    EXPECT_EQ(geri, d.metin);
    for (qsizetype k : eklenenler)
      EXPECT_FALSE(g[k + 1].isLowSurrogate());
    for (const QStringView satir : QStringView(g).split(u'\n'))
      EXPECT_LE(satir.size(), kGosterimSatirSiniri + 1);
  }
}
