// The collage editor as the user drives it: the paper's mouse, wheel and touch input
// (taps, drags, long-press swaps, double taps, pinches), the toolbar by selection, the
// tool panels, the crop list, replacing a photo through the real file picker (with the
// bad files it refuses), editing one in the photo editor (whose work folder the page
// holds), and the text page and the emoji sheet in their bottom sheets.

#include "cekirdek/gorev.h"
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "ekranlar/kolaj/kolaj_duzenle_ekrani.h"
#include "ekranlar/kolaj/kolaj_kagidi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "tema/sakin_yuzey.h"
#include "turev/duzenleme/calisma_klasoru.h"
#include "turev/kolaj/kolaj_emojileri.h"
#include "turev/kolaj/kolaj_semalari.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/filtre_seridi.h"
#include "widgets/kolaj/kolaj_emoji_sayfasi.h"
#include "widgets/kolaj/kolaj_metin_sayfasi.h"

#include "destek/test_ortami.h"
#include "ekranlar/itme_yakalayici.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QNativeGestureEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>

using namespace kavilo;

namespace {

KolajAyar dortIzgara() {
  KolajAyar a;
  a.adet = 4;
  for (const KolajSema &s : kolajSemalari(4, false))
    if (s.ad == QStringLiteral("4-izgara"))
      a.sema = s;
  return a;
}

YaziKatmani katman(QPointF konum, bool emoji) {
  YaziKatmani k;
  k.metin = emoji ? QStringLiteral("\U0001F600") : QStringLiteral("Tatil");
  k.emoji = emoji;
  k.konum = konum;
  k.olcek = emoji ? 0.12 : 0.07;
  return k;
}

void fare(QWidget *w, QEvent::Type tur, QPointF p, Qt::MouseButtons tuslar = Qt::LeftButton) {
  QMouseEvent e(tur, p, w->mapToGlobal(p), tur == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, tuslar,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A press, moves in steps of at most 10 px and a release.
void surukle(QWidget *w, QPointF a, QPointF b) {
  fare(w, QEvent::MouseButtonPress, a);
  const int adim = std::max(1, int(std::ceil(std::hypot(b.x() - a.x(), b.y() - a.y()) / 10)));
  for (int i = 1; i <= adim; ++i)
    fare(w, QEvent::MouseMove, a + (b - a) * (double(i) / adim));
  fare(w, QEvent::MouseButtonRelease, b, Qt::NoButton);
}

void tikla(QWidget *w, QPointF p) {
  fare(w, QEvent::MouseButtonPress, p);
  fare(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

void tekerlek(QWidget *w, QPoint aci, Qt::KeyboardModifiers tuslar = Qt::NoModifier) {
  const QPointF p(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(p, w->mapToGlobal(p), QPoint(), aci, Qt::NoButton, tuslar, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// A paper alone, 424 × 700: the sheet is 400 wide at x 12, so a 4-izgara cell is 200 px.
struct Kagit {
  KolajBelgesi belge;
  KolajDuzenDurumu durum{belge};
  QHash<int, QImage> gorseller;
  KolajKagidi kagit{durum, gorseller};
  explicit Kagit(KolajAyar a, int foto = 4) : belge(std::move(a), QStringList(foto, QStringLiteral("/yok.jpg"))) {
    kagit.resize(424, 700);
    kagit.show();
    test::olaylariIsle();
  }
  QPointF w(QPointF kagitNoktasi) const { return kagit.kagittan(kagitNoktasi); }
};

struct Ortam {
  test::GeciciEv ev;
  test::ItmeYakalayici itme;
  QString foto(const QString &ad, QColor renk, QSize boyut = {300, 200}) {
    QImage r(boyut, QImage::Format_RGB32);
    r.fill(renk);
    const QString yol = ev.yol() + u'/' + ad;
    r.save(yol, "PNG");
    return yol;
  }
  QPointer<KolajDuzenleEkrani> ekran(KolajAyar a, QStringList dosyalar, QSize boyut = {600, 900}) {
    auto *e = new KolajDuzenleEkrani(std::move(a), std::move(dosyalar));
    e->resize(boyut);
    e->show();
    itme.itilenler.emplace_back(e);
    test::bekleKadar([&] { return e->onizlemelerBitti(); });
    test::olaylariIsle();
    return e;
  }
};

QString bildirim(QWidget *w) {
  KisaBildirim *b = KisaBildirim::gorunen(w);
  return b ? b->text() : QString();
}

} // namespace

TEST(KolajKagidi, FareDokunusSuruklemeVeCiftDokunus) {
  Kagit k(dortIzgara());
  ASSERT_DOUBLE_EQ(k.durum.kagit.width(), 400);
  // a tap selects; one cell width right and down adds 1.0 each
  tikla(&k.kagit, k.w({100, 100}));
  EXPECT_EQ(k.durum.secimTuru, KolajSecimTuru::hucre);
  surukle(&k.kagit, k.w({300, 100}), k.w({500, 100}));
  EXPECT_EQ(k.durum.seciliIndeks, 1);
  EXPECT_NEAR(k.belge.hucreAyarlari[1].kaydirma.x(), 1.0, 1e-9);
  surukle(&k.kagit, k.w({300, 100}), k.w({300, 300}));
  EXPECT_NEAR(k.belge.hucreAyarlari[1].kaydirma.y(), 1.0, 1e-9);
  EXPECT_EQ(k.belge.hucreAyarlari[0], FotoAyar{});
  // a tap again on the selected cell clears the selection
  tikla(&k.kagit, k.w({300, 100}));
  EXPECT_EQ(k.durum.secimTuru, KolajSecimTuru::yok);

  // the second press of a double click on a text layer asks for its page; on an emoji not
  k.belge.katmanlar = {katman({0.25, 0.75}, false), katman({0.75, 0.75}, true)};
  QSignalSpy istek(&k.kagit, &KolajKagidi::metinDuzenleIstendi);
  const QSizeF P = k.durum.kagit;
  for (QPointF p : {QPointF(0.75 * P.width(), 0.75 * P.height()), QPointF(0.25 * P.width(), 0.75 * P.height())}) {
    tikla(&k.kagit, k.w(p));
    fare(&k.kagit, QEvent::MouseButtonDblClick, k.w(p));
    fare(&k.kagit, QEvent::MouseButtonRelease, k.w(p), Qt::NoButton);
  }
  ASSERT_EQ(istek.count(), 1);
  EXPECT_EQ(istek.front().front().toInt(), 0);
  EXPECT_EQ(k.durum.secimTuru, KolajSecimTuru::katman); // the double click took no tap away
  EXPECT_EQ(k.durum.seciliIndeks, 0);
}

TEST(KolajKagidi, UzunBasmaTakas) {
  struct Durum {
    const char *ad;
    QPointF birakma; // paper point
    bool takas;
  };
  const std::vector<Durum> tablo = {
      {"başka hücre", {300, 100}, true},
      {"kendi hücresi", {110, 110}, false},
      {"kağıt dışı", {-8, -8}, false},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    Kagit k(dortIzgara());
    k.belge.hucreAyarlari[0].olcek = 2;
    const auto sira = k.belge.sira;
    fare(&k.kagit, QEvent::MouseButtonPress, k.w({100, 100}));
    ASSERT_TRUE(test::bekleKadar([&] { return k.durum.surukKaynak.has_value(); }, 5000));
    fare(&k.kagit, QEvent::MouseMove, k.w((QPointF(100, 100) + d.birakma) / 2));
    fare(&k.kagit, QEvent::MouseMove, k.w(d.birakma));
    EXPECT_EQ(k.durum.surukKonum, d.birakma);
    fare(&k.kagit, QEvent::MouseButtonRelease, k.w(d.birakma), Qt::NoButton);
    EXPECT_FALSE(k.durum.surukKaynak);
    if (d.takas) {
      EXPECT_EQ(k.belge.sira[0], sira[1]);
      EXPECT_EQ(k.belge.sira[1], sira[0]);
      EXPECT_EQ(k.belge.hucreAyarlari[0], FotoAyar{});
      EXPECT_EQ(k.durum.seciliIndeks, 1);
    } else {
      EXPECT_EQ(k.belge.sira, sira);
      EXPECT_DOUBLE_EQ(k.belge.hucreAyarlari[0].olcek, 2);
    }
  }
}

TEST(KolajKagidi, Tekerlek) {
  struct Adim {
    QPoint aci, piksel;
    double dy;
  };
  for (const Adim &a : {Adim{{0, -120}, {}, 100}, Adim{{0, 120}, {}, -100}, Adim{{0, -120}, {0, -30}, 30},
                        Adim{{-120, 0}, {}, 100}, Adim{{}, {}, 0}})
    EXPECT_DOUBLE_EQ(KolajKagidi::tekerlekAdimi(a.aci, a.piksel), a.dy);

  Kagit k(dortIzgara());
  tikla(&k.kagit, k.w({100, 100}));
  tekerlek(&k.kagit, {0, -120});
  EXPECT_NEAR(k.belge.hucreAyarlari[0].olcek, 0.91666666666666663, 1e-12);
  // with Shift it turns instead, also when the turn comes on the horizontal axis
  tekerlek(&k.kagit, {0, -120}, Qt::ShiftModifier);
  tekerlek(&k.kagit, {-120, 0}, Qt::ShiftModifier);
  EXPECT_NEAR(k.belge.hucreAyarlari[0].aci, 2.0 / 6.0, 1e-12);
  EXPECT_NEAR(k.belge.hucreAyarlari[0].olcek, 0.91666666666666663, 1e-12);
  // a burst of 40 notches stops at the limit
  for (int i = 0; i < 40; ++i)
    tekerlek(&k.kagit, {0, -120});
  EXPECT_DOUBLE_EQ(k.belge.hucreAyarlari[0].olcek, 0.3);
}

TEST(KolajKagidi, Dokunmatik) {
  QPointingDevice *cihaz = QTest::createTouchDevice();
  Kagit k(KolajAyar::serbestAyar(false), 1);
  SerbestOge &o = k.belge.ogeler.front();
  o = SerbestOge{0, {0.5, 0.5}, 0.25, 0, KolajSekil::dikdortgen, {}};
  const QSizeF P = k.durum.kagit;
  const QPoint orta = k.w({P.width() / 2, P.height() / 2}).toPoint();
  // one finger: a tap selects the item
  QTest::touchEvent(&k.kagit, cihaz).press(0, orta);
  QTest::touchEvent(&k.kagit, cihaz).release(0, orta);
  ASSERT_EQ(k.durum.secimTuru, KolajSecimTuru::oge);
  // two fingers on empty paper: the selected item doubles and turns a quarter
  const QPoint a = k.w({40, 40}).toPoint(), b = k.w({80, 40}).toPoint();
  const QPoint a2 = k.w({60, 0}).toPoint(), b2 = k.w({60, 80}).toPoint(); // the same midpoint
  QTest::touchEvent(&k.kagit, cihaz).press(0, a).press(1, b);
  QTest::touchEvent(&k.kagit, cihaz).move(0, a2).move(1, b2);
  QTest::touchEvent(&k.kagit, cihaz).release(0, a2).release(1, b2);
  EXPECT_NEAR(o.genislik, 0.5, 1e-9);
  EXPECT_NEAR(o.aci, M_PI / 2, 1e-9);
  EXPECT_EQ(o.merkez, QPointF(0.5, 0.5));
  // fingers that meet: no change of size, no division by zero
  const QPoint orta2 = (a + b) / 2;
  QTest::touchEvent(&k.kagit, cihaz).press(0, a).press(1, b);
  QTest::touchEvent(&k.kagit, cihaz).move(0, orta2).move(1, orta2);
  QTest::touchEvent(&k.kagit, cihaz).release(0, orta2).release(1, orta2);
  EXPECT_NEAR(o.genislik, 0.5, 1e-9);
  EXPECT_TRUE(std::isfinite(o.aci));
  EXPECT_EQ(o.merkez, QPointF(0.5, 0.5));
  // one finger dragged on empty paper changes nothing
  QTest::touchEvent(&k.kagit, cihaz).press(0, a);
  QTest::touchEvent(&k.kagit, cihaz).move(0, a + QPoint(40, 60));
  QTest::touchEvent(&k.kagit, cihaz).release(0, a + QPoint(40, 60));
  EXPECT_EQ(o.merkez, QPointF(0.5, 0.5));
  EXPECT_NEAR(o.genislik, 0.5, 1e-9);
}

TEST(KolajDuzenleyici, AracCubuguVePaneller) {
  Ortam o;
  const QString k = o.foto("k.png", Qt::red), m = o.foto("m.png", Qt::blue);
  auto e = o.ekran(dortIzgara(), {k, m});
  e->belge().katmanlar = {katman({0.25, 0.9}, true), katman({0.75, 0.9}, false)};
  e->belge().hucreAyarlari[1].filtre = 3;
  e->belgeDegisti();
  KolajDuzenDurumu &d = e->durum();
  const QStringList bes = {"kolaj_filtre", "kolaj_efekt", "kolaj_arka_plan", "kolaj_emoji", "kolaj_metin"};
  struct Durum {
    KolajSecimTuru tur;
    int indeks;
    QStringList adlar;
  };
  const std::vector<Durum> tablo = {
      {KolajSecimTuru::yok, -1, bes},
      {KolajSecimTuru::hucre, 0, QStringList{"kolaj_resmi_degistir", "duzenle_resim_duzenle"} + bes},
      {KolajSecimTuru::katman, 0, bes + QStringList{"ayrac", "kolaj_one_al", "kolaj_geri_al", "kolaj_sil"}},
      {KolajSecimTuru::katman, 1,
       bes + QStringList{"ayrac", "kolaj_one_al", "kolaj_geri_al", "kolaj_metin_duzenle", "kolaj_sil"}},
  };
  for (const Durum &t : tablo) {
    d.sec(t.tur, t.indeks);
    e->belgeDegisti();
    EXPECT_EQ(e->aracDugmeAdlari(), t.adlar);
  }

  // filter and effect need a photo
  d.sec(KolajSecimTuru::yok, -1);
  e->belgeDegisti();
  e->aracDugmesi("kolaj_filtre")->click();
  EXPECT_EQ(d.panel, KolajPanel::yok);
  EXPECT_EQ(bildirim(e), AppL10n::t(QStringLiteral("kolaj_once_sec")));
  // a cell: twice opens and closes; the effect button switches
  tikla(e->kagitAlani(), e->kagitAlani()->kagittan({10, 10}));
  ASSERT_EQ(d.secimTuru, KolajSecimTuru::hucre);
  e->aracDugmesi("kolaj_filtre")->click();
  EXPECT_EQ(d.panel, KolajPanel::filtre);
  ASSERT_NE(e->filtreSeridi(), nullptr);
  EXPECT_EQ(e->filtreSeridi()->secili(), 0);
  EXPECT_EQ(e->aracDugmesi("kolaj_filtre")->styleSheet().isEmpty(), false); // highlighted
  e->aracDugmesi("kolaj_filtre")->click();
  EXPECT_EQ(d.panel, KolajPanel::yok);
  e->aracDugmesi("kolaj_filtre")->click();
  e->aracDugmesi("kolaj_efekt")->click();
  EXPECT_EQ(d.panel, KolajPanel::efekt);
  ASSERT_NE(e->filtreSeridi(), nullptr);
  EXPECT_EQ(e->filtreSeridi()->sayi(), 10);
  e->aracDugmesi("kolaj_filtre")->click();
  // another cell: its photo's filter in the strip; choosing an entry sets it
  const QSizeF P = d.kagit;
  tikla(e->kagitAlani(), e->kagitAlani()->kagittan({P.width() * 0.75, 10}));
  ASSERT_EQ(d.seciliIndeks, 1);
  ASSERT_NE(e->filtreSeridi(), nullptr);
  EXPECT_EQ(e->filtreSeridi()->secili(), 3);
  emit e->filtreSeridi()->secildi(5);
  EXPECT_EQ(e->belge().hucreAyarlari[1].filtre, 5);
  EXPECT_EQ(e->filtreSeridi()->secili(), 5);
  // a layer: the strip stays open, empty
  d.sec(KolajSecimTuru::katman, 1);
  e->belgeDegisti();
  EXPECT_EQ(d.panel, KolajPanel::filtre);
  EXPECT_EQ(e->filtreSeridi(), nullptr);
  // empty paper closes it; the background panel stays
  d.sec(KolajSecimTuru::yok, -1);
  EXPECT_EQ(d.panel, KolajPanel::yok);
  e->aracDugmesi("kolaj_arka_plan")->click();
  d.sec(KolajSecimTuru::yok, -1);
  EXPECT_EQ(d.panel, KolajPanel::arkaPlan);

  // a crop shape needs a free item
  e->sekilSec(KolajSekil::kalp);
  EXPECT_EQ(bildirim(e), AppL10n::t(QStringLiteral("kolaj_once_sec")));
}

TEST(KolajDuzenleyici, KirpmaListesiGenislige) {
  Ortam o;
  const QString k = o.foto("k.png", Qt::red);
  for (auto [genislik, liste] : {std::pair{700, 92}, std::pair{699, 62}, std::pair{320, 62}}) {
    auto e = o.ekran(KolajAyar::serbestAyar(false), {k}, QSize(genislik, 900));
    ASSERT_NE(e->kirpmaListesi(), nullptr);
    EXPECT_EQ(e->kirpmaListesi()->width(), liste) << genislik;
    EXPECT_LE(e->aracCubugu()->width(), genislik); // the toolbar scrolls
    e->durum().sec(KolajSecimTuru::oge, 0);
    e->kirpmaListesi()->findChild<QToolButton *>(QStringLiteral("kolaj_sekil_kalp"))->click();
    EXPECT_EQ(e->belge().ogeler[0].sekil, KolajSekil::kalp);
    delete e.data();
  }
  auto e = o.ekran(dortIzgara(), {k});
  EXPECT_EQ(e->kirpmaListesi(), nullptr);
}

TEST(KolajDuzenleyici, ResmiDegistirSeciciVeBozukDosyalar) {
  Ortam o;
  const QString k = o.foto("k.png", Qt::red), m = o.foto("m.png", Qt::blue, {100, 200});
  auto e = o.ekran(dortIzgara(), {k});
  e->durum().sec(KolajSecimTuru::hucre, 2);
  e->belge().hucreAyarlari[2] = FotoAyar{{0.3, 0.1}, 2.5, 0.4, 6, 2};
  e->belgeDegisti();

  const QString bos = o.ev.yol() + "/bos.jpg", metin = o.ev.yol() + "/metin.jpg", fifo = o.ev.yol() + "/boru.jpg";
  QFile(bos).open(QIODevice::WriteOnly);
  {
    QFile f(metin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("resim değil");
  }
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const auto sec = [&](const QString &yol) {
    auto gorev = e->resmiDegistir();
    QFileDialog *d = nullptr;
    // the one open now (the last one closed may still wait for its deletion)
    EXPECT_TRUE(test::bekleKadar([&] {
      for (QFileDialog *x : e->findChildren<QFileDialog *>(QStringLiteral("kolaj_resim_secici")))
        if (x->isVisible())
          d = x;
      return d != nullptr;
    }));
    if (!d)
      return;
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    if (yol.isEmpty()) {
      d->reject();
    } else {
      d->selectFile(yol);
      static_cast<QDialog *>(d)->accept();
    }
    test::tamamla(std::move(gorev));
  };
  for (const QString &kotu : {bos, metin, fifo}) {
    SCOPED_TRACE(kotu.toStdString());
    sec(kotu);
    EXPECT_EQ(bildirim(e), AppL10n::t(QStringLiteral("kolaj_resim_acilamadi")));
    EXPECT_EQ(e->belge().dosyalar, QStringList{k});
  }
  sec({}); // closed without a choice: nothing
  EXPECT_EQ(e->belge().dosyalar, QStringList{k});

  sec(m);
  ASSERT_EQ(e->belge().dosyalar, (QStringList{k, m}));
  EXPECT_EQ(e->belge().sira[2], 1);
  EXPECT_EQ(e->belge().hucreAyarlari[2], (FotoAyar{{}, 1, 0, 6, 2})); // filter and effect stay
  EXPECT_DOUBLE_EQ(e->belge().oran(1), 0.5);
  EXPECT_EQ(e->belge().sira[0], 0); // the replaced photo stays for the other cells
}

TEST(KolajDuzenleyici, ResmiDuzenleIkiHucreVeCalismaKlasoru) {
  Ortam o;
  const QString k = o.foto("k.png", QColor(200, 60, 60));
  auto e = o.ekran(dortIzgara(), {k}); // all four cells show photo 0
  e->durum().sec(KolajSecimTuru::hucre, 1);
  e->belge().hucreAyarlari[3].olcek = 1.7;
  e->belgeDegisti();
  e->aracDugmesi("duzenle_resim_duzenle")->click();
  ResimDuzenleEkrani *d = o.itme.bekle<ResimDuzenleEkrani>();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(test::bekleKadar([&] { return !d->oturum().resim().isNull(); }));
  GorunumDurumu g;
  g.foto.efekt = 2;
  d->oturum().gorunumAyarla(g);
  arkaPlandaBaslat(d->kaydetVeDon(), QStringLiteral("test"));
  ASSERT_TRUE(test::bekleKadar([&] { return e->belge().dosyalar.front() != k; }, 20000));
  const QString yeni = e->belge().dosyalar.front();
  EXPECT_EQ(e->belge().sira, (std::vector<int>{0, 0, 0, 0})); // every cell shows the edit
  EXPECT_DOUBLE_EQ(e->belge().hucreAyarlari[3].olcek, 1.7);   // their settings stay
  ASSERT_EQ(e->tutulanKlasorler().size(), 1);
  const QString klasor = e->tutulanKlasorler().front();
  EXPECT_EQ(QFileInfo(yeni).absolutePath(), klasor);

  // The result's folder, made to look a day old: held while the page is open, cleaned
  // once it has closed.
  const std::optional<QString> kok = calisma_klasoru::kok();
  ASSERT_TRUE(kok);
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(test::bekleKadar([&] { return o.itme.itilenler.size() >= 2 && !o.itme.itilenler[1]; }));
  const auto eskit = [&] {
    struct timeval t[2] = {{(simdi - 25 * 3600 * 1000) / 1000, 0}, {(simdi - 25 * 3600 * 1000) / 1000, 0}};
    ::utimes(QFile::encodeName(klasor).constData(), t);
  };
  eskit();
  calisma_klasoru::eskileriTemizle(*kok, simdi);
  EXPECT_TRUE(QFileInfo::exists(yeni));
  delete e.data();
  eskit();
  calisma_klasoru::eskileriTemizle(*kok, simdi);
  EXPECT_FALSE(QFileInfo::exists(yeni));
}

TEST(KolajDuzenleyici, SiraSilmeMetinVeEmoji) {
  Ortam o;
  const QString k = o.foto("k.png", Qt::red);
  auto e = o.ekran(KolajAyar::serbestAyar(false), {k, k});
  KolajDuzenDurumu &d = e->durum();
  // a new text through its page: at the centre, 0.07 of the width
  auto metin = e->metinDuzenle(std::nullopt);
  KolajMetinSayfasi *s = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (s = e->window()->findChild<KolajMetinSayfasi *>()) != nullptr; }));
  s->alan()->setPlainText(QStringLiteral(" Tatil "));
  s->fontCipi(QStringLiteral("el"))->click();
  s->dugme()->click();
  test::tamamla(std::move(metin));
  ASSERT_EQ(e->belge().katmanlar.size(), 1u);
  const YaziKatmani &y = e->belge().katmanlar[0];
  EXPECT_EQ(y.metin, QStringLiteral("Tatil"));
  EXPECT_EQ(y.yaziTipi, QStringLiteral("el"));
  EXPECT_FALSE(y.emoji);
  EXPECT_EQ(y.konum, QPointF(0.5, 0.5));
  EXPECT_DOUBLE_EQ(y.olcek, 0.07);
  EXPECT_EQ(d.secimTuru, KolajSecimTuru::katman);
  EXPECT_TRUE(e->aracDugmeAdlari().contains(QStringLiteral("kolaj_metin_duzenle")));

  // an emoji from the sheet: 0.12, selected, on top
  auto emoji = e->emojiEkle();
  KolajEmojiSayfasi *es = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (es = e->window()->findChild<KolajEmojiSayfasi *>()) != nullptr; }));
  // its emoji were drawn ahead on a worker when the page opened, at the cells' scale and
  // pen, and the cells show exactly what drawing them directly shows
  const QColor kalem = es->hucre(0)->palette().color(QPalette::WindowText);
  ASSERT_TRUE(test::bekleKadar([&] { return KolajEmojiSayfasi::hazir(es->hucre(0)->devicePixelRatioF(), kalem); }));
  // and after the worker, the screen's thread opened the colour font too
  EXPECT_TRUE(test::bekleKadar([] { return KolajEmojiSayfasi::ekranHazir(); }));
  for (int i : {0, 24, 35, 69, 83}) {
    SCOPED_TRACE(i);
    QAbstractButton *h = static_cast<QAbstractButton *>(es->hucre(i));
    const qreal dpr = h->devicePixelRatioF();
    QImage atlastan(h->size() * dpr, QImage::Format_ARGB32_Premultiplied), dogrudan = atlastan;
    for (QImage *g : {&atlastan, &dogrudan}) {
      g->setDevicePixelRatio(dpr);
      g->fill(Qt::transparent);
    }
    h->render(&atlastan, {}, {}, QWidget::RenderFlags());
    {
      QPainter p(&dogrudan);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(kalem);
      kolajEmojiCiz(p, QRectF(h->rect()), h->text(), KolajEmojiSayfasi::emojiFontu());
    }
    EXPECT_EQ(atlastan, dogrudan);
  }
  static_cast<QAbstractButton *>(es->hucre(83))->click();
  test::tamamla(std::move(emoji));
  ASSERT_EQ(e->belge().katmanlar.size(), 2u);
  EXPECT_EQ(e->belge().katmanlar[1].metin, QStringLiteral("\U0001F1F9\U0001F1F7"));
  EXPECT_TRUE(e->belge().katmanlar[1].emoji);
  EXPECT_DOUBLE_EQ(e->belge().katmanlar[1].olcek, 0.12);
  EXPECT_EQ(d.seciliIndeks, 1);
  // the top one forward stays on top
  e->aracDugmesi("kolaj_one_al")->click();
  EXPECT_TRUE(e->belge().katmanlar[1].emoji);
  e->aracDugmesi("kolaj_geri_al")->click();
  EXPECT_TRUE(e->belge().katmanlar[0].emoji);
  EXPECT_EQ(d.seciliIndeks, 0);

  // an emoji sheet dismissed adds nothing
  auto iptal = e->emojiEkle();
  AltSayfaKabi *kab = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (kab = AltSayfaKabi::acik(e->window())) != nullptr; }));
  QTest::keyClick(kab, Qt::Key_Escape);
  test::tamamla(std::move(iptal));
  EXPECT_EQ(e->belge().katmanlar.size(), 2u);

  // the page closing while its sheet is open takes the sheet along; nothing is applied
  {
    QWidget pencere;
    pencere.resize(600, 900);
    QPointer<KolajDuzenleEkrani> e2 = new KolajDuzenleEkrani(KolajAyar::serbestAyar(false), {k}, &pencere);
    e2->resize(600, 900);
    pencere.show();
    auto acik = e2->metinDuzenle(std::nullopt);
    ASSERT_TRUE(test::bekleKadar([&] { return AltSayfaKabi::acik(e2->window()) != nullptr; }));
    QPointer<AltSayfaKabi> kab2 = AltSayfaKabi::acik(e2->window());
    delete e2.data();
    test::tamamla(std::move(acik));
    EXPECT_TRUE(kab2.isNull() || !kab2->isVisible());
    EXPECT_EQ(AltSayfaKabi::acik(&pencere), nullptr);
  }

  // deleting every item leaves the background and the layers
  while (!e->belge().ogeler.empty()) {
    d.sec(KolajSecimTuru::oge, 0);
    e->belgeDegisti();
    e->aracDugmesi("kolaj_sil")->click();
  }
  EXPECT_EQ(e->belge().katmanlar.size(), 2u);
  EXPECT_EQ(e->aracDugmeAdlari().size(), 5);
}

TEST(KolajMetinSayfasi, YeniVeVarOlan) {
  QWidget pencere;
  pencere.resize(600, 800);
  pencere.show();
  KolajMetinSayfasi yeni(std::nullopt, &pencere);
  EXPECT_TRUE(yeni.alan()->toPlainText().isEmpty());
  EXPECT_EQ(yeni.renk(), QColor(Qt::white));
  EXPECT_EQ(yeni.tip(), QStringLiteral("normal"));
  EXPECT_EQ(yeni.dugme()->text(), AppL10n::t(QStringLiteral("kolaj_ekle")));
  EXPECT_FALSE(yeni.dugme()->isEnabled());
  EXPECT_EQ(yeni.alanRengi(), QColor(0x2A, 0x2E, 0x37));
  EXPECT_TRUE(yeni.fontCipi(QStringLiteral("normal"))->isChecked());
  yeni.alan()->setPlainText(QStringLiteral("   "));
  EXPECT_FALSE(yeni.dugme()->isEnabled());
  yeni.alan()->setPlainText(QStringLiteral(" <b>Tatil</b> "));
  EXPECT_TRUE(yeni.dugme()->isEnabled());
  EXPECT_EQ(yeni.sonuc().metin, QStringLiteral("<b>Tatil</b>")); // plain text, kept literally
  yeni.renkDairesi(1)->click();
  EXPECT_EQ(yeni.renk(), QColor(Qt::black));
  EXPECT_EQ(yeni.alanRengi(), QColor(0xF1, 0xF3, 0xF6));
  EXPECT_TRUE(yeni.renkDairesi(1)->isChecked());
  EXPECT_FALSE(yeni.renkDairesi(0)->isChecked());
  EXPECT_EQ(yeni.alan()->font().pixelSize(), 26);

  YaziKatmani k = katman({0.3, 0.3}, false);
  k.renk = QColor(0xE5, 0x39, 0x35);
  k.yaziTipi = QStringLiteral("mono");
  KolajMetinSayfasi var(k, &pencere);
  EXPECT_EQ(var.alan()->toPlainText(), QStringLiteral("Tatil"));
  EXPECT_EQ(var.renk(), k.renk);
  EXPECT_TRUE(var.fontCipi(QStringLiteral("mono"))->isChecked());
  EXPECT_TRUE(var.renkDairesi(2)->isChecked());
  EXPECT_EQ(var.dugme()->text(), AppL10n::t(QStringLiteral("kolaj_kaydet")));
  EXPECT_TRUE(var.dugme()->isEnabled());
}

TEST(KolajMetinSayfasi, SayfaKapanislari) {
  QWidget pencere;
  pencere.resize(600, 800);
  pencere.show();
  // Escape, an outside click: nothing
  for (bool disari : {false, true}) {
    auto g = metinDuzenleyici(&pencere, std::nullopt);
    AltSayfaKabi *kab = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (kab = AltSayfaKabi::acik(&pencere)) != nullptr; }));
    if (disari)
      QTest::mouseClick(kab, Qt::LeftButton, {}, QPoint(300, 5));
    else
      QTest::keyClick(kab, Qt::Key_Escape);
    EXPECT_FALSE(test::tamamla(std::move(g)).has_value());
  }
  // the emoji grid: 12 columns above 600 px, else 8
  EXPECT_EQ(KolajEmojiSayfasi(601).sutun(), 12);
  EXPECT_EQ(KolajEmojiSayfasi(600).sutun(), 8);
  auto g = emojiSec(&pencere);
  KolajEmojiSayfasi *s = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (s = pencere.findChild<KolajEmojiSayfasi *>()) != nullptr; }));
  EXPECT_EQ(s->sutun(), 8);
  static_cast<QAbstractButton *>(s->hucre(24))->click();
  EXPECT_EQ(test::tamamla(std::move(g)), std::optional<QString>(QStringLiteral("\u2764\uFE0F")));
}

TEST(KolajDuzenleyici, Goruntuler) {
  Ortam o;
  TercihDeposu depo(o.ev.yol() + "/tercihler.json");
  test::tamamla(AppL10n::baslat(depo));
  const QStringList fotolar{o.foto("a.png", QColor(220, 80, 60)), o.foto("b.png", QColor(60, 160, 90), {200, 300}),
                            o.foto("c.png", QColor(50, 90, 200))};
  const auto kaydet = [](QWidget *w, const QString &ad) {
    test::olaylariIsle(250); // the panel's height animation
    const QString tema = SakinYuzey::gecerli().koyu() ? QStringLiteral("koyu") : QStringLiteral("acik");
    EXPECT_TRUE(
        w->grab().save(QDir(test::ciktiKlasoru()).filePath(QStringLiteral("kolaj_duzen_%1_%2.png").arg(ad, tema))));
  };
  const auto sayfa = [&](QWidget *baglam, const QString &ad, auto ac) {
    auto g = ac(baglam);
    ASSERT_TRUE(test::bekleKadar([&] { return AltSayfaKabi::acik(baglam->window()) != nullptr; }));
    kaydet(baglam->window(), ad);
    QTest::keyClick(AltSayfaKabi::acik(baglam->window()), Qt::Key_Escape);
    test::tamamla(std::move(g));
  };
  for (bool koyu : {false, true}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor(0x3F, 0x51, 0xB5), koyu ? Parlaklik::koyu : Parlaklik::acik));
    auto s = o.ekran(dortIzgara(), fotolar, {600, 900});
    s->durum().sec(KolajSecimTuru::hucre, 1);
    s->belgeDegisti();
    kaydet(s, "sablon_secili_hucre");
    s->panelDugmesi(KolajPanel::filtre);
    kaydet(s, "filtre_seridi");
    s->panelDugmesi(KolajPanel::efekt);
    kaydet(s, "efekt_seridi");
    s->durum().uzunBasBasla(s->durum().hucreResimAlani(0).center());
    s->durum().uzunBasGuncelle(s->durum().hucreResimAlani(3).center());
    s->kagit()->update();
    kaydet(s, "takas");
    s->durum().uzunBasBitti();
    s->durum().sec(KolajSecimTuru::yok, -1);
    s->belgeDegisti();
    s->panelDugmesi(KolajPanel::filtre);
    kaydet(s, "once_sec");
    delete s.data();

    for (int genislik : {800, 360}) {
      auto f = o.ekran(KolajAyar::serbestAyar(false), fotolar, {genislik, 900});
      f->durum().sec(KolajSecimTuru::oge, 1);
      f->belge().katmanlar.push_back(katman({0.5, 0.85}, false));
      f->belgeDegisti();
      kaydet(f, QStringLiteral("serbest_cerceve_%1").arg(genislik));
      if (genislik == 800) {
        YaziKatmani siyah = katman({0.5, 0.85}, false);
        siyah.renk = Qt::black;
        sayfa(f, "metin_yeni", [](QWidget *b) { return metinDuzenleyici(b, std::nullopt); });
        sayfa(f, "metin_var_siyah", [siyah](QWidget *b) { return metinDuzenleyici(b, siyah); });
        sayfa(f, "emoji_12", [](QWidget *b) { return emojiSec(b); });
      } else {
        sayfa(f, "emoji_8", [](QWidget *b) { return emojiSec(b); });
      }
      delete f.data();
    }
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor(0x3F, 0x51, 0xB5), Parlaklik::acik));
  AppL10n::sifirla();
}

TEST(KolajKagidi, EkranBoyutluOnizlemeYenilenir) {
  // The paper draws its photos scaled to what it needs; a preview that changes (an edit)
  // shows at the next paint, not the scaled copy of the old one.
  Kagit k(dortIzgara(), 1);
  QImage kirmizi(1400, 1050, QImage::Format_RGB32), mavi(1400, 1050, QImage::Format_RGB32);
  kirmizi.fill(Qt::red);
  mavi.fill(Qt::blue);
  const auto renk = [&] {
    const QImage g = k.kagit.grab().toImage();
    return g.pixelColor((k.w({100, 100}) * g.devicePixelRatio()).toPoint());
  };
  k.gorseller.insert(0, kirmizi);
  EXPECT_EQ(renk(), QColor(Qt::red));
  k.gorseller.insert(0, mavi);
  EXPECT_EQ(renk(), QColor(Qt::blue));
  // zoomed into a cell, its pixels stay sharp enough to tell two halves apart
  QImage iki(1400, 1050, QImage::Format_RGB32);
  iki.fill(Qt::red);
  QPainter(&iki).fillRect(700, 0, 700, 1050, Qt::blue);
  k.gorseller.insert(0, iki);
  k.belge.hucreAyarlari[0].olcek = 8;
  const QImage g = k.kagit.grab().toImage();
  const double o = g.devicePixelRatio();
  EXPECT_EQ(g.pixelColor((k.w({90, 100}) * o).toPoint()), QColor(Qt::red));
  EXPECT_EQ(g.pixelColor((k.w({110, 100}) * o).toPoint()), QColor(Qt::blue));
}

TEST(KolajKagidi, SecimVeYaziKatmaniKatmanlariYenidenCizmez) {
  // A tap that selects, a text layer dragged: the cells' layers and the text's are
  // composed from the cache. A photo dragged: each repaint prepares only that cell's
  // layer again.
  Kagit k(dortIzgara());
  for (int i = 0; i < 4; ++i) {
    QImage g(400, 300, QImage::Format_RGB32);
    g.fill(QColor::fromHsv(i * 80, 200, 220));
    QPainter(&g).fillRect(0, 0, 200, 300, Qt::black);
    k.gorseller.insert(i, g);
  }
  const KolajKatmanOnbellegi &o = k.kagit.katmanOnbellegi();
  k.kagit.grab();
  ASSERT_EQ(o.boyut(), 4);
  const int ilk = o.hazirlanan();
  tikla(&k.kagit, k.w({100, 100}));
  ASSERT_EQ(k.durum.secimTuru, KolajSecimTuru::hucre);
  k.kagit.grab();
  k.belge.katmanlar = {katman({0.5, 0.5}, false)};
  k.kagit.grab();
  const int yazi = o.yaziHazirlanan();
  const QPointF orta(0.5 * k.durum.kagit.width(), 0.5 * k.durum.kagit.height());
  surukle(&k.kagit, k.w(orta), k.w(orta + QPointF(40, 30)));
  ASSERT_GT(k.belge.katmanlar[0].konum.x(), 0.5);
  k.kagit.grab();
  EXPECT_EQ(o.hazirlanan(), ilk);
  // the dragged text keeps its own pixels too, moved by whole pixels
  EXPECT_EQ(o.yaziHazirlanan(), yazi);
  // the photo of cell 1 moved: at most one layer prepared per paint, and it shows
  const int hazirlanan = o.hazirlanan(), isabet = o.isabet();
  surukle(&k.kagit, k.w({300, 100}), k.w({340, 100}));
  ASSERT_GT(k.belge.hucreAyarlari[1].kaydirma.x(), 0);
  const QImage g = k.kagit.grab().toImage();
  const int yeni = o.hazirlanan() - hazirlanan, boyama = (yeni + o.isabet() - isabet) / 4;
  EXPECT_GE(yeni, 1);
  EXPECT_LE(yeni, boyama);
  // the black half (up to 100 px into a cell) now reaches 140 px into cell 1
  const double d = g.devicePixelRatio();
  EXPECT_EQ(g.pixelColor((k.w({320, 60}) * d).toPoint()), QColor(Qt::black));
  EXPECT_NE(g.pixelColor((k.w({120, 60}) * d).toPoint()), QColor(Qt::black));
}

TEST(KolajKagidi, DokunmatikYuzeyJesti) {
  // A touchpad's zoom and rotate on empty paper scale and turn the selected item, as a
  // pinch does.
  Kagit k(KolajAyar::serbestAyar(false), 1);
  SerbestOge &o = k.belge.ogeler.front();
  o = SerbestOge{0, {0.5, 0.5}, 0.25, 0, KolajSekil::dikdortgen, {}};
  k.durum.sec(KolajSecimTuru::oge, 0);
  const QPointF p = k.w({30, 30});
  const auto jest = [&](Qt::NativeGestureType tur, double deger) {
    QNativeGestureEvent e(tur, QPointingDevice::primaryPointingDevice(), 2, p, p, k.kagit.mapToGlobal(p), deger, {});
    QApplication::sendEvent(&k.kagit, &e);
  };
  jest(Qt::BeginNativeGesture, 0);
  jest(Qt::ZoomNativeGesture, 0.5);
  jest(Qt::ZoomNativeGesture, 1.0 / 3.0);
  jest(Qt::RotateNativeGesture, 90);
  jest(Qt::EndNativeGesture, 0);
  EXPECT_NEAR(o.genislik, 0.5, 1e-9); // 0.25 × 1.5 × 4/3
  EXPECT_NEAR(o.aci, M_PI / 2, 1e-9);
  EXPECT_EQ(o.merkez, QPointF(0.5, 0.5));
  EXPECT_EQ(k.durum.mod, KolajJestModu::yok);
}
