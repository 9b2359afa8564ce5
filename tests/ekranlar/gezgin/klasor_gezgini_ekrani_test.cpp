// The file browser on a real folder tree: navigation and back, the listing with its bad
// inputs (links, names that are not valid text, hidden names, unreadable folders), the
// view menu and its preferences, the grid's columns, opening files and the pictures of
// grid and list.

#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/klasor_gezgini_test_yardim.h"

#include "tema/sakin_yuzey.h"
#include "veritabani/kayitlar.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

QStringList adlar(const gezgin::Model &m) {
  QStringList r;
  for (const gezgin::KlasorGirdi &k : m.klasorlar)
    r << gezgin::sonParca(k.yol) + u'/';
  for (const gezgin::DosyaGirdi &d : m.dosyalar)
    r << gezgin::sonParca(d.yol);
  return r;
}

// The tree of the fixtures: a.jpg, b.txt, .gizli, alt/ic.png, loop -> .
QByteArray agac(const GezginOrtami &o) {
  const QByteArray k = QFile::encodeName(o.kok) + "/Resimler";
  QDir().mkpath(QFile::decodeName(k + "/alt"));
  GezginOrtami::yaz(k + "/a.jpg", 10);
  GezginOrtami::yaz(k + "/b.txt", 20);
  GezginOrtami::yaz(k + "/.gizli", 1);
  GezginOrtami::yaz(k + "/alt/ic.png", 5);
  [[maybe_unused]] int r = ::symlink(".", (k + "/loop").constData());
  return k;
}

TEST(KlasorGezgini, GezinmeVeGeri) {
  GezginOrtami o;
  const QByteArray k = agac(o);
  // The first folder enters the stack canonical, so ".../Resimler/" is ".../Resimler".
  auto e = o.ac(k + "/./");
  ASSERT_EQ(e->yigin().size(), 1);
  EXPECT_EQ(e->yigin()[0].yerel, k);
  EXPECT_EQ(adlar(e->model()), (QStringList{u"alt/"_s, u"loop/"_s, u"a.jpg"_s, u"b.txt"_s}));
  EXPECT_EQ(e->baslik(), u"Resimler"_s);
  // Entering the link lists the same entries under it; each back request goes one up.
  struct Geri {
    const char *ad;
    std::function<void(KlasorGezginiEkrani &)> yap;
  };
  const Geri yollar[] = {
      {"Escape", [](KlasorGezginiEkrani &s) { QTest::keyClick(&s, Qt::Key_Escape); }},
      {"Alt+Left", [](KlasorGezginiEkrani &s) { QTest::keyClick(&s, Qt::Key_Left, Qt::AltModifier); }},
      {"fare geri",
       [](KlasorGezginiEkrani &s) { QTest::mousePress(s.gorunum()->viewport(), Qt::BackButton, {}, QPoint(5, 5)); }},
      {"gezgin kancası", [](KlasorGezginiEkrani &s) { EXPECT_TRUE(s.geriYakala()); }},
  };
  for (const Geri &g : yollar) {
    SCOPED_TRACE(g.ad);
    e->dokun(1); // loop/
    GezginOrtami::bekle(*e);
    ASSERT_EQ(e->yigin().size(), 2);
    EXPECT_EQ(e->yigin()[1].yol, QFile::decodeName(k) + u"/loop"_s);
    EXPECT_EQ(adlar(e->model()), (QStringList{u"alt/"_s, u"loop/"_s, u"a.jpg"_s, u"b.txt"_s}));
    g.yap(*e);
    GezginOrtami::bekle(*e);
    EXPECT_EQ(e->yigin().size(), 1);
    EXPECT_TRUE(o.kapatilanlar.empty());
  }
  // At the base the request leaves the screen.
  EXPECT_FALSE(e->geriYakala());
  QTest::keyClick(e.get(), Qt::Key_Escape);
  EXPECT_EQ(o.kapatilanlar, std::vector<QWidget *>{e.get()});

  // Without a first folder: the root lists the drive first (the user folders, which the
  // process looks up once, after it); back returns to it, then leaves.
  auto r = o.ac(std::nullopt);
  ASSERT_GE(r->model().klasorlar.size(), 1u);
  EXPECT_EQ(r->model().klasorlar[0].yol, o.kok);
  EXPECT_EQ(r->model().klasorlar[0].gorunenAd, o.kok);
  r->dokun(0);
  GezginOrtami::bekle(*r);
  EXPECT_EQ(adlar(r->model()), (QStringList{u"Resimler/"_s}));
  EXPECT_TRUE(r->geriYakala());
  GezginOrtami::bekle(*r);
  EXPECT_FALSE(r->mevcutDizin());
  EXPECT_FALSE(r->geriYakala());

  // The shell's page opens every folder as a browser of its own, at that folder.
  auto g = o.ac(std::nullopt, true);
  g->dokun(0);
  ASSERT_EQ(o.itilenler.size(), 1u);
  auto *yeni = qobject_cast<KlasorGezginiEkrani *>(o.itilenler[0].data());
  ASSERT_TRUE(yeni);
  EXPECT_TRUE(g->yigin().isEmpty());
  GezginOrtami::bekle(*yeni);
  ASSERT_EQ(yeni->yigin().size(), 1);
  EXPECT_EQ(yeni->yigin()[0].yol, o.kok);
  EXPECT_FALSE(yeni->geriYakala());
}

// Names that are no valid text, one with a line break and one with a leading "-": each
// shown as its own entry, each opened by a click, each reaching the opener as its bytes.
TEST(KlasorGezgini, TuhafAdlarKendiBaytlariylaAcilir) {
  GezginOrtami o;
  const QByteArray k = QFile::encodeName(o.kok) + "/tuhaf";
  QDir().mkpath(QFile::decodeName(k));
  const QSet<QByteArray> adlar = {k + "/ikiz\xff.txt", k + "/ikiz\xfe.txt", k + "/satir\nsonu.dat", k + "/-tire.dat"};
  for (const QByteArray &y : adlar)
    GezginOrtami::yaz(y, 4);
  auto e = o.ac(k);
  ASSERT_EQ(e->model().dosyalar.size(), 4u);
  QSet<QByteArray> gorulen, acilan;
  for (std::size_t i = 0; i < e->model().dosyalar.size(); ++i) {
    gorulen << e->model().dosyalar[i].yerel;
    o.disariAcilanYerel.clear();
    e->dokun(int(i));
    ASSERT_TRUE(bekleKadar([&] { return !o.disariAcilanYerel.isEmpty(); }));
    EXPECT_EQ(o.disariAcilanYerel[0], "file://" + e->model().dosyalar[i].yerel.toPercentEncoding("/"));
    acilan << QByteArray::fromPercentEncoding(o.disariAcilanYerel[0].mid(7));
  }
  EXPECT_EQ(gorulen, adlar);
  EXPECT_EQ(acilan, adlar);
  for (const QByteArray &y : adlar)
    ::unlink(y.constData());
}

TEST(KlasorGezgini, GecersizAdlarVeOkunamayanKlasor) {
  GezginOrtami o;
  const QByteArray k = QFile::encodeName(o.kok) + "/garip";
  QDir().mkpath(QFile::decodeName(k));
  GezginOrtami::yaz(k + "/a\xff.jpg", 3);
  GezginOrtami::yaz(k + "/a\xfe.jpg", 5);
  auto e = o.ac(k);
  ASSERT_EQ(e->model().dosyalar.size(), 2u);
  QSet<QByteArray> yerel;
  for (const gezgin::DosyaGirdi &d : e->model().dosyalar) {
    yerel << d.yerel;
    EXPECT_TRUE(d.yol.contains(QChar(0xFFFD)));
    EXPECT_EQ(d.boyut, d.yerel.endsWith("\xff.jpg") ? 3 : 5);
  }
  EXPECT_EQ(yerel, (QSet<QByteArray>{k + "/a\xff.jpg", k + "/a\xfe.jpg"}));
  // Opening goes out by the exact bytes, never to the viewer.
  for (int i : {0, 1}) {
    o.disariAcilanYerel.clear();
    e->dokun(i);
    ASSERT_TRUE(bekleKadar([&] { return !o.disariAcilanYerel.isEmpty(); }));
    EXPECT_EQ(o.disariAcilanYerel[0], "file://" + e->model().dosyalar[std::size_t(i)].yerel.toPercentEncoding("/"));
  }
  EXPECT_FALSE(o.goruntuleyici);
  // The temporary folder is removed by text paths: these go by their bytes.
  for (const QByteArray &y : yerel)
    ::unlink(y.constData());

  // A missing folder says why, beside what the media index knows of it.
  const QString yok = o.kok + u"/yok"_s;
  auto kayit = OgelerCompanion::insert(u"u1"_s, yok, u"bilinen.jpg"_s, u"resim"_s, QDateTime::currentDateTime(),
                                       QDateTime::currentDateTime());
  kayit.goreliYol = u"bilinen.jpg"_s;
  kayit.boyut = 77;
  tamamla(o.vt.ogeler().ogeleriTopluKaydet({kayit}));
  auto y = o.ac(QFile::encodeName(yok));
  ASSERT_TRUE(bekleKadar([&] { return y->model().dosyalar.size() == 1; }));
  EXPECT_EQ(y->model().dosyalar[0].boyut, 77);
  EXPECT_EQ(y->model().hata, QString::fromLocal8Bit(std::strerror(ENOENT)));
  const QString beklenen =
      AppL10n::t(u"gezgin_klasor_okunamadi"_s, {{u"hata"_s, QString::fromLocal8Bit(std::strerror(ENOENT))}});
  EXPECT_NE(beklenen, AppL10n::t(u"gezgin_klasor_okunamadi"_s));
  EXPECT_EQ(y->findChild<QLabel *>(u"gezgin_hata"_s)->text(), beklenen);
  EXPECT_TRUE(y->govdeMetni().isEmpty());
  // With nothing indexed either, the body says it instead of "empty".
  auto bos = o.ac(QFile::encodeName(o.kok + u"/hic"_s));
  EXPECT_EQ(bos->govdeMetni(), beklenen);
}

TEST(KlasorGezgini, MenuTercihleriVeOkumaNesli) {
  GezginOrtami o;
  const QByteArray k = agac(o);
  // Stored values of the wrong kind read as defaults and are not rewritten.
  tamamla(o.depo.metinYaz(u"gezgin_gorunum"_s, u"LISTE"_s));
  tamamla(o.depo.mantiksalYaz(u"gezgin_sirala"_s, true));
  auto e = o.ac(k);
  EXPECT_EQ(e->tercihler(), gezgin::Tercihler{});
  EXPECT_EQ(o.depo.metin(u"gezgin_gorunum"_s), u"LISTE"_s);
  EXPECT_FALSE(o.depo.iceriyor(u"gezgin_artan"_s));

  // The menu shows its 16 entries with the ticks of the state.
  std::unique_ptr<QMenu> m(e->gorunumMenusuYap(nullptr));
  EXPECT_EQ(m->actions().size(), 16);
  QStringList isaretli;
  for (QAction *a : m->actions())
    if (a->isChecked())
      isaretli << a->data().toString();
  EXPECT_EQ(isaretli, (QStringList{u"g:izgara"_s, u"s:ad"_s, u"y:artan"_s}));

  // A clear while reads are in flight: whatever finishes last, the listing is the one
  // of the rule chosen last.
  for (int tur = 0; tur < 8; ++tur) {
    e->menuSecim(u"gizli"_s);
    e->menuSecim(u"yenile"_s);
    e->menuSecim(u"gizli"_s);
    GezginOrtami::bekle(*e);
    const bool gizli = e->tercihler().gizli;
    EXPECT_EQ(adlar(e->model()).contains(u".gizli"_s), gizli) << tur;
  }
  e->menuSecim(u"g:liste"_s);
  e->menuSecim(u"s:boyut"_s);
  e->menuSecim(u"y:azalan"_s);
  GezginOrtami::bekle(*e);
  ASSERT_TRUE(bekleKadar([&] { return o.depo.metin(u"gezgin_sirala"_s) == u"boyut"_s; }));
  EXPECT_EQ(o.depo.metin(u"gezgin_gorunum"_s), u"liste"_s);
  EXPECT_EQ(o.depo.mantiksal(u"gezgin_artan"_s), false);
  EXPECT_EQ(o.depo.mantiksal(u"gezgin_gizli"_s), e->tercihler().gizli);
  const QStringList boyutSirasi = adlar(e->model());
  EXPECT_EQ(boyutSirasi.mid(boyutSirasi.size() - 2), (QStringList{u"b.txt"_s, u"a.jpg"_s}));
  // A new screen (as after a restart) holds the view settings.
  ASSERT_TRUE(bekleKadar([&] { return gezgin::tercihleriOku(TercihDeposu(o.depo.dosyaYolu())) == e->tercihler(); }));
  auto ikinci = o.ac(k);
  EXPECT_EQ(ikinci->tercihler(), e->tercihler());
  EXPECT_EQ(ikinci->gorunum()->flow(), QListView::TopToBottom);
}

TEST(KlasorGezgini, AcmaSagTikVeSutunlar) {
  GezginOrtami o;
  const QByteArray k = agac(o);
  GezginOrtami::yaz(k + "/z.kavilotest", 4);
  auto e = o.ac(k);
  // a.jpg (row 2) opens the viewer on the folder's files with a kind, at it.
  e->dokun(2);
  ASSERT_TRUE(bekleKadar([&] { return o.goruntuleyici != nullptr; }));
  std::vector<QString> viewer;
  for (const Oge &x : *o.goruntuleyici)
    viewer.push_back(x.dosyaAdi);
  EXPECT_EQ(viewer, (std::vector<QString>{u"a.jpg"_s, u"b.txt"_s}));
  EXPECT_EQ(o.goruntuleyiciKonum, 0);
  EXPECT_EQ((*o.goruntuleyici)[0].uuid, u"gezgin:"_s + QFile::decodeName(k) + u"/a.jpg"_s);
  // A file of no kind goes to the desktop.
  e->dokun(4);
  ASSERT_TRUE(bekleKadar([&] { return !o.disariAcilan.isEmpty(); }));
  EXPECT_EQ(o.disariAcilan[0].toLocalFile(), QFile::decodeName(k) + u"/z.kavilotest"_s);
  // With the share router bound, it goes to the router's single-file sheet instead.
  QStringList yonlendirilen;
  PaylasimYonlendiriciGirisi giris;
  giris.adresler = [](QWidget *, Veritabani &, QStringList) -> QCoro::Task<void> { co_return; };
  giris.dosya = [&](QWidget *, Veritabani &, QString yol) -> QCoro::Task<void> {
    yonlendirilen << yol;
    co_return;
  };
  yonlendiriciGirisiAyarla(std::move(giris));
  o.disariAcilan.clear();
  e->dokun(4);
  ASSERT_TRUE(bekleKadar([&] { return !yonlendirilen.isEmpty(); }));
  yonlendiriciGirisiAyarla({});
  EXPECT_EQ(yonlendirilen, QStringList{QFile::decodeName(k) + u"/z.kavilotest"_s});
  EXPECT_TRUE(o.disariAcilan.isEmpty());

  // The right-click menu holds the open and the select entries.
  QMenu *m = e->sagTik(0, QPoint(10, 10));
  ASSERT_TRUE(m);
  QStringList metinler;
  for (QAction *a : m->actions())
    if (!a->isSeparator() && !a->text().isEmpty())
      metinler << a->text();
  delete m;
  EXPECT_EQ(metinler, (QStringList{AppL10n::t(u"sagtik_ac"_s), AppL10n::t(u"sagtik_sec"_s)}));

  // Ctrl+wheel: one column fewer or more, within the orientation's bounds.
  e->resize(600, 800);
  const int once = e->sutunSayisi();
  EXPECT_EQ(once, 4);
  auto teker = [&](int y) {
    QWheelEvent w(QPointF(20, 20), e->gorunum()->viewport()->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, y),
                  Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(e->gorunum()->viewport(), &w);
  };
  teker(120);
  EXPECT_EQ(e->sutunSayisi(), 3);
  teker(120);
  EXPECT_EQ(e->sutunSayisi(), 3);
  teker(-120);
  EXPECT_EQ(e->sutunSayisi(), 4);
}

TEST(KlasorGezgini, BoyutlarHesaplaniyorVeTarama) {
  GezginOrtami o;
  const QByteArray k = agac(o);
  const QString alt = QFile::decodeName(k) + u"/alt"_s;
  fsIndeksKoy({{alt, 4096}}, QDateTime::currentDateTime());
  auto e = o.ac(k);
  auto boyut = [&](const QString &ad) -> std::pair<qint64, bool> {
    for (const gezgin::KlasorGirdi &g : e->model().klasorlar)
      if (gezgin::sonParca(g.yol) == ad)
        return {g.boyut, g.hesaplaniyor};
    return {-1, false};
  };
  EXPECT_EQ(boyut(u"alt"_s), (std::pair<qint64, bool>{4096, false}));
  EXPECT_EQ(boyut(u"loop"_s), (std::pair<qint64, bool>{0, false}));
  fsTaraniyorKoy(true);
  ASSERT_TRUE(bekleKadar([&] { return boyut(u"loop"_s).second; }));
  fsTaraniyorKoy(false);
  ASSERT_TRUE(bekleKadar([&] { return !boyut(u"loop"_s).second; }));

  // An index over six hours old is scanned again over the drives.
  fsIndeksKoy({{alt, 1}}, QDateTime::currentDateTime().addSecs(-7 * 3600));
  auto y = o.ac(k);
  ASSERT_TRUE(bekleKadar([&] { return boyut(u"alt"_s).first == 5; }, 20000));
}

TEST(KlasorGezgini, IzgaraVeListeResimleri) {
  for (const bool koyu : {false, true}) {
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(QColor(0x3b6ea5)) : SakinYuzey::acik(QColor(0x3b6ea5)));
    GezginOrtami o;
    const QByteArray k = agac(o);
    for (int i = 0; i < 6; ++i)
      GezginOrtami::yaz(k + QByteArray("/belge") + QByteArray::number(i) + ".pdf", 100 * i);
    auto e = o.ac(k);
    for (const char *g : {"g:izgara", "g:liste"}) {
      e->menuSecim(QString::fromLatin1(g));
      GezginOrtami::bekle(*e);
      olaylariIsle(100);
      const QImage resim = e->grab().toImage();
      const QString ad = u"gezgin_%1_%2.png"_s.arg(QString::fromLatin1(g + 2), koyu ? u"koyu"_s : u"acik"_s);
      EXPECT_TRUE(resim.save(ciktiKlasoru() + u'/' + ad));
      // The body is drawn: the listing shows something other than the page colour.
      const QRect govde = e->gorunum()->geometry();
      const QColor zemin = resim.pixelColor(govde.right() - 2, govde.bottom() - 2);
      int farkli = 0;
      for (int y = govde.top(); y < govde.top() + 120; y += 4)
        for (int x = govde.left(); x < govde.left() + 200; x += 4)
          farkli += resim.pixelColor(x, y) != zemin;
      EXPECT_GT(farkli, 50) << ad.toStdString();
    }
  }
  SakinYuzey::uygula(SakinYuzey::acik(QColor(0x3b6ea5)));
}

} // namespace
