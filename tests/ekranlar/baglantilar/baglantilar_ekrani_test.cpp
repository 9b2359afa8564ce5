#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/baglantilar/baglantilar_duzeni.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "l10n/app_l10n.h"
#include "l10n/tarih_bicim.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;

namespace {

QDateTime yerel(int gun, int saat_, int dakika) {
  return QDateTime(QDate(2024, 3, gun), QTime(saat_, dakika, 30), Qt::LocalTime);
}

Baglanti satir(qint64 id, const char *baslik, const char *adres, const char *tur, QDateTime olusturma,
               std::optional<qint64> listeId = std::nullopt) {
  Baglanti b;
  b.id = id;
  b.uuid = QStringLiteral("u%1").arg(id);
  b.baslik = QString::fromUtf8(baslik);
  b.adres = QString::fromUtf8(adres);
  b.tur = QString::fromLatin1(tur);
  b.olusturma = olusturma;
  b.listeId = listeId;
  return b;
}

std::vector<qint64> idler(const std::vector<Baglanti> &b) {
  std::vector<qint64> r;
  for (const auto &x : b)
    r.push_back(x.id);
  return r;
}

// The rows as the watch delivers them, newest first: a folder (id 1) with two children,
// pages on either side of local midnight, and a stream.
std::vector<Baglanti> ornekSatirlar() {
  return {
      satir(5, "Gece yarısından sonra", "https://sonra.test/a", "sayfa", yerel(10, 0, 0)),
      satir(4, "İstanbul Boğazı", "https://ornek.test/tatil-rehberi", "sayfa", yerel(9, 23, 59)),
      satir(3, "Tatil kanalı", "http://tv.test/tatil.m3u8", "canli", yerel(9, 12, 0), 1),
      satir(2, "Haberler", "http://tv.test/haber", "canli", yerel(9, 11, 0), 1),
      satir(1, "Kanallar", "liste:tatil-1", "liste", yerel(8, 9, 0)),
  };
}

} // namespace

// What shows: the top level grouped by local day (newest first), or every match of a
// search by the one search rule, children of folders included; a folder is never found
// by its address.
TEST(BaglantilarDuzeni, GruplarVeArama) {
  const auto satirlar = ornekSatirlar();
  struct Durum {
    const char *arama;
    std::vector<qint64> gosterilen;
    std::vector<int> grupBoylari;
  };
  for (const Durum &d : {
           Durum{"", {5, 4, 1}, {1, 1, 1}},         // 23:59 and 00:00 are two days
           Durum{"  TaTiL ", {4, 3}, {2}},         // a child by title, a page by address; not the folder
           Durum{"istanbul", {4}, {1}},             // "istanbul" finds "İstanbul"
           Durum{"ISTANBUL", {4}, {1}},
           Durum{"kanal", {3, 1}, {1, 1}},          // the folder by its title
           Durum{"liste:", {}, {}},                 // never by a folder's address
           Durum{"yok-böyle-bir-şey", {}, {}},
           Durum{"   ", {5, 4, 1}, {1, 1, 1}},      // blanks are no query
       }) {
    const auto ic = baglantilar::icerikKur(satirlar, QString::fromUtf8(d.arama));
    EXPECT_EQ(idler(ic.gosterilen), d.gosterilen) << d.arama;
    std::vector<int> boylar;
    for (const auto &g : ic.gruplar)
      boylar.push_back(int(g.indeksler.size()));
    EXPECT_EQ(boylar, d.grupBoylari) << d.arama;
  }
  const auto ic = baglantilar::icerikKur(satirlar, {});
  EXPECT_EQ(ic.cocukSayisi.value(1), 2);
  EXPECT_EQ(ic.gruplar[0].gunNo, 20240310);
  EXPECT_EQ(ic.gruplar[1].gunNo, 20240309);
  EXPECT_EQ(baglantilar::sorgu("  TaTiL "), "tatil");

  // Selection targets, the list name, stale ids.
  EXPECT_EQ(idler(baglantilar::hedefListe(ic.gosterilen, {1, 5})), (std::vector<qint64>{5, 1}));
  EXPECT_EQ(idler(baglantilar::hedefListe(ic.gosterilen, {})), (std::vector<qint64>{5, 4, 1}));
  EXPECT_EQ(baglantilar::listeAdi({satirlar[4]}), "Kanallar");
  EXPECT_EQ(baglantilar::listeAdi({satirlar[4], satirlar[0]}), "KAVILO");
  EXPECT_EQ(baglantilar::listeAdi({satirlar[0]}), "KAVILO");
  std::vector<Baglanti> kalan = satirlar;
  kalan.erase(kalan.begin() + 2); // id 3 went elsewhere
  EXPECT_EQ(baglantilar::secimiBuda({3, 5, 9, 1}, kalan), (std::vector<qint64>{5, 1}));
}

TEST(BaglantilarDuzeni, SekmeKartlari) {
  Sekmeler s;
  s.aktif = 2;
  s.sekmeler = {{"file:///tmp/a.pdf", "Belge"},
                {"https://www.ornek.test/yol", ""},
                {"http://m.www.site.test/", "Site"},
                {"ftp://x/", "F"}};
  const auto k = baglantilar::sekmeKartlari(s);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].indeks, 1);
  EXPECT_EQ(k[0].baslik, "ornek.test");
  EXPECT_EQ(k[0].host, "ornek.test");
  EXPECT_FALSE(k[0].aktif);
  EXPECT_EQ(k[1].indeks, 2);
  EXPECT_EQ(k[1].baslik, "Site");
  EXPECT_EQ(k[1].host, "m.site.test");
  EXPECT_TRUE(k[1].aktif);
  EXPECT_TRUE(baglantilar::sekmeKartlari(Sekmeler{0, {{"file:///x", "x"}}}).empty());
}

namespace {

class Silinenler : public BaglantiDegisimAlicisi {
public:
  std::shared_ptr<BaglantiDegisimKaydi> kayit;
  void degisti(const QString &u) override { kayit->degisti(u); }
  void silindi(const QString &u) override { kayit->silindi(u); }
};

struct Kayit {
  std::vector<QWidget *> itilen;
  std::vector<std::pair<Baglanti, std::vector<Baglanti>>> oynatilan;
};

// A temporary home, a real database, preference store and change log, the fake clock,
// and the screen over them.
struct EkranOrtami {
  test::GeciciEv ev;
  QTemporaryDir kok;
  TercihDeposu depo{kok.path() + "/tercihler.json"};
  std::shared_ptr<BaglantiDegisimKaydi> kayit = std::make_shared<BaglantiDegisimKaydi>(depo);
  Veritabani v{kok.path() + "/kavilo.sqlite"};
  SahteSaat sahte{QDateTime::currentMSecsSinceEpoch()};
  SaatKapsami kapsam{sahte};
  std::shared_ptr<Kayit> k = std::make_shared<Kayit>();
  std::unique_ptr<BaglantilarEkrani> ekran;
  struct Surukleme {
    QImage resim;
    QByteArray veri;
  };
  std::vector<Surukleme> suruklemeler; // what each drag carried
  std::function<void(QDrag *)> surukleme; // what happens during a drag

  EkranOrtami() {
    test::tamamla(kayit->yukle());
    v.baglantilar().baglantiDegisimAlicisiAyarla(kayit);
    KlasorAyarlari::ornekAyarla(std::make_unique<KlasorAyarlari>(depo));
    BaglantilarEkrani::tercihDeposuAyarla(&depo);
    BaglantilarEkrani::suruklemeCalistiriciAyarla([this](QDrag *d) {
      suruklemeler.push_back({d->pixmap().toImage(), d->mimeData()->data(QString::fromLatin1(kBaglantiMime))});
      if (surukleme)
        surukleme(d);
    });
    ekranKancalari().it = [k = k](QWidget *sayfa) {
      k->itilen.push_back(sayfa);
      sayfa->deleteLater();
    };
  }
  ~EkranOrtami() {
    ekran.reset();
    test::olaylariIsle();
    baglantiSayfalari() = {};
    ekranKancalari().it = {};
    BaglantilarEkrani::suruklemeCalistiriciAyarla({});
    BaglantilarEkrani::tercihDeposuAyarla(nullptr);
    KlasorAyarlari::ornekAyarla(nullptr);
  }
  void oynaticiKur() {
    baglantiSayfalari().oynatici = [k = k](Veritabani &, Baglanti b, std::vector<Baglanti> liste) {
      k->oynatilan.emplace_back(b, liste);
      return new QWidget;
    };
  }
  Baglanti ekle(const char *adres, const char *baslik, const char *tur, const char *uuid, QDateTime olusturma,
                std::optional<qint64> listeId = std::nullopt) {
    BaglantiSorgulari::BaglantiEkleSecenekleri s;
    s.olusturma = olusturma;
    s.listeId = listeId;
    return test::tamamla(v.baglantilar().baglantiEkle(QString::fromUtf8(adres), QString::fromUtf8(baslik),
                                                      QString::fromLatin1(tur), QString::fromLatin1(uuid), s));
  }
  // The sample: folder "f" (2 children), a page either side of local midnight, a stream.
  void ornekYukle() {
    const Baglanti f = ekle("liste:tatil-1", "Kanallar", "liste", "f", yerel(8, 9, 0));
    ekle("http://tv.test/haber", "Haberler", "canli", "c1", yerel(9, 11, 0), f.id);
    ekle("http://tv.test/tatil.m3u8", "Tatil kanalı", "canli", "c2", yerel(9, 12, 0), f.id);
    ekle("https://ornek.test/a", "Akşam sayfası", "sayfa", "s1", yerel(9, 23, 59));
    ekle("https://sonra.test/a", "Gece yarısından sonra", "sayfa", "s2", yerel(10, 0, 0));
    ekle("http://tv.test/canli", "Canlı yayın", "canli", "v1", yerel(10, 8, 0));
  }
  void ac(QSize boy = {1000, 700}) {
    ekran = std::make_unique<BaglantilarEkrani>(v);
    ekran->resize(boy);
    ekran->show();
    // Until the watch delivers there are no rows; the samples always have some.
    ASSERT_TRUE(test::bekleKadar([&] { return !liste()->gosterilen().empty() && liste()->viewport()->width() > 100; }));
    test::olaylariIsle();
  }
  BaglantiListesi *liste() const { return ekran->liste(); }
  const std::vector<BaglantiListesi::Satir> &satirlar() const { return liste()->satirlar(); }
  int indeks(const char *uuid) const {
    const auto &g = liste()->gosterilen();
    for (int i = 0; i < int(g.size()); ++i)
      if (g[std::size_t(i)].uuid == QLatin1String(uuid))
        return i;
    return -1;
  }
  qint64 id(const char *uuid) const { return liste()->gosterilen()[std::size_t(indeks(uuid))].id; }
  QPoint orta(const char *uuid) const { return liste()->ogeDikdortgeni(indeks(uuid)).center(); }
  void tikla(const char *uuid, Qt::MouseButton d = Qt::LeftButton) {
    QTest::mouseClick(liste()->viewport(), d, {}, orta(uuid));
  }
  void basiliTut(const char *uuid) {
    QTest::mousePress(liste()->viewport(), Qt::LeftButton, {}, orta(uuid));
    sahte.ilerlet(500);
    test::olaylariIsle();
    QTest::mouseRelease(liste()->viewport(), Qt::LeftButton, {}, orta(uuid));
  }
  QToolButton *dugme(const char *ad) const { return ekran->findChild<QToolButton *>(QString::fromLatin1(ad)); }
  bool gorunur(const char *ad) const { return dugme(ad) && dugme(ad)->isVisible(); }
  QString baslik() const { return ekran->findChild<QLabel *>("baglanti_baslik")->text(); }
  QDialog *onay() const { return ekran->findChild<QDialog *>("onayDialogu"); }
  void onayla(bool evet) {
    ASSERT_TRUE(test::bekleKadar([&] { return onay() && onay()->isVisible(); }));
    onay()->findChild<QPushButton *>(evet ? "onay" : "iptal")->click();
  }
  std::vector<QString> uuidler() {
    std::vector<QString> r;
    for (const auto &b : test::tamamla(v.baglantilar().tumBaglantilarListe()))
      r.push_back(b.uuid);
    return r;
  }
  bool teslim(const std::function<bool()> &kosul) { return test::bekleKadar(kosul); }
};

int sayi(const std::vector<BaglantiListesi::Satir> &s, BaglantiListesi::SatirTuru t) {
  return int(std::count_if(s.begin(), s.end(), [t](const auto &x) { return x.tur == t; }));
}

} // namespace

// Day groups on the screen, the empty texts, the view choice and its preference.
TEST(BaglantilarEkrani, GruplarBosMetinlerGorunum) {
  using T = BaglantiListesi::SatirTuru;
  {
    EkranOrtami o;
    o.ekran = std::make_unique<BaglantilarEkrani>(o.v);
    o.ekran->resize(800, 600);
    o.ekran->show();
    ASSERT_TRUE(test::bekleKadar([&] { return sayi(o.satirlar(), T::Bos) == 1; }));
    EXPECT_EQ(o.satirlar().size(), 1u); // no tab strip, no headings
    EXPECT_EQ(o.liste()->bosMetni(), AppL10n::t("baglanti_bos"));
  }
  {
    // Only a stored bool counts: a number is no choice either.
    EkranOrtami o;
    o.ornekYukle();
    ASSERT_TRUE(test::tamamla(o.depo.tamsayiYaz("baglanti_liste_gorunum", 1)));
    o.ac();
    EXPECT_FALSE(o.ekran->listeGorunumu());
  }
  EkranOrtami o;
  o.ornekYukle();
  ASSERT_TRUE(test::tamamla(o.depo.metinYaz("baglanti_liste_gorunum", "LISTE")));
  o.ac();
  EXPECT_FALSE(o.ekran->listeGorunumu()); // only a stored bool counts
  EXPECT_EQ(sayi(o.satirlar(), T::Baslik), 3);
  EXPECT_EQ(o.liste()->gosterilen().size(), 4u);
  // Newest first; 23:59 and 00:00 under two headings.
  EXPECT_EQ(o.indeks("v1"), 0);
  EXPECT_EQ(o.indeks("s2"), 1);
  EXPECT_EQ(o.indeks("s1"), 2);
  EXPECT_EQ(o.satirlar().back().tur, T::Alt);
  // Tiles at most 150 wide, 6 apart, 0.9 width to height.
  const QRect a = o.liste()->ogeDikdortgeni(0), b = o.liste()->ogeDikdortgeni(1);
  EXPECT_LE(a.width(), 150);
  EXPECT_NEAR(double(a.width()) / a.height(), 0.9, 0.02);
  EXPECT_EQ(a.top(), b.top());
  EXPECT_NEAR(b.left() - a.right() - 1, 6, 1);

  o.dugme("baglanti_gorunum")->click();
  EXPECT_TRUE(o.ekran->listeGorunumu());
  EXPECT_EQ(o.liste()->ogeDikdortgeni(0).height(), 64);
  EXPECT_EQ(o.dugme("baglanti_gorunum")->toolTip(), AppL10n::t("baglanti_gorunum_karo"));
  ASSERT_TRUE(test::bekleKadar([&] { return o.depo.mantiksal("baglanti_liste_gorunum") == true; }));

  // A search without matches.
  o.ekran->aramaDegistir();
  o.ekran->findChild<QLineEdit *>("baglanti_arama")->setText("hiçbir şey");
  EXPECT_EQ(sayi(o.satirlar(), T::Bos), 1);
  EXPECT_EQ(o.liste()->bosMetni(), AppL10n::t("baglanti_ara_bos"));
}

// The three states of the bar, search surviving a selection, and back.
TEST(BaglantilarEkrani, CubukDurumlariVeGeri) {
  EkranOrtami o;
  o.ornekYukle();
  o.ac();
  auto *arama = o.ekran->findChild<QLineEdit *>("baglanti_arama");
  struct Beklenen {
    bool ara, gorunum, arama, kapat, paylas, sil, cal;
  };
  auto bak = [&](const char *ad, Beklenen b) {
    SCOPED_TRACE(ad);
    EXPECT_EQ(o.gorunur("baglanti_ara"), b.ara);
    EXPECT_EQ(o.gorunur("baglanti_gorunum"), b.gorunum);
    EXPECT_EQ(arama->isVisible(), b.arama);
    EXPECT_EQ(o.gorunur("secim_kapat"), b.kapat);
    EXPECT_EQ(o.gorunur("baglanti_liste_paylas"), b.paylas);
    EXPECT_EQ(o.gorunur("sil"), b.sil);
    EXPECT_EQ(o.gorunur("baglanti_hepsini_cal"), b.cal);
  };
  bak("normal", {true, true, false, false, false, false, false});
  EXPECT_EQ(o.baslik(), AppL10n::t("baglantilar"));
  o.dugme("baglanti_ara")->click();
  bak("arama", {true, true, true, false, false, false, false});
  arama->setText("  TaTiL ");
  ASSERT_EQ(o.liste()->gosterilen().size(), 1u); // the child "Tatil kanalı"
  // A right click on a child the search found selects it.
  o.tikla("c2", Qt::RightButton);
  EXPECT_EQ(o.ekran->secim().size(), 1u);
  bak("seçim", {false, false, false, true, true, true, false});
  EXPECT_EQ(o.baslik(), "1 " + AppL10n::t("secili"));
  o.tikla("c2", Qt::RightButton); // already selected: still one
  EXPECT_EQ(o.ekran->secim().size(), 1u);
  // No player: play all is not offered; with one it is.
  o.ekran->secimiTemizle();
  o.oynaticiKur();
  o.tikla("c2", Qt::RightButton);
  bak("seçim, oynatıcı", {false, false, false, true, true, true, true});
  // Back clears the selection and the search comes back with its text.
  EXPECT_TRUE(o.ekran->geriYakala());
  bak("arama yine", {true, true, true, false, false, false, false});
  EXPECT_EQ(arama->text(), "  TaTiL ");
  EXPECT_FALSE(o.ekran->geriYakala());
  // Escape too.
  o.tikla("c2", Qt::RightButton);
  QTest::keyClick(o.ekran.get(), Qt::Key_Escape);
  EXPECT_TRUE(o.ekran->secim().empty());
  // Leaving search clears its text.
  o.dugme("baglanti_ara")->click();
  EXPECT_TRUE(arama->text().isEmpty());
  EXPECT_EQ(o.liste()->gosterilen().size(), 4u);
}

// Tap, hold and right click: what each does on tiles, rows and a search's children.
TEST(BaglantilarEkrani, Secim) {
  EkranOrtami o;
  o.ornekYukle();
  o.oynaticiKur();
  o.ac();
  // With nothing selected a tap opens the link among all shown.
  o.tikla("v1");
  ASSERT_TRUE(test::bekleKadar([&] { return o.k->oynatilan.size() == 1; }));
  EXPECT_EQ(o.k->oynatilan[0].first.uuid, "v1");
  EXPECT_EQ(o.k->oynatilan[0].second.size(), 4u);
  EXPECT_EQ(o.k->itilen.size(), 1u);
  // A right click on a top-level tile does nothing (it has no long-press action).
  o.tikla("v1", Qt::RightButton);
  EXPECT_TRUE(o.ekran->secim().empty());
  // A hold on a top-level tile starts a drag and selects it; released in place it stays.
  o.basiliTut("s1");
  ASSERT_TRUE(test::bekleKadar([&] { return o.suruklemeler.size() == 1; }));
  EXPECT_EQ(o.ekran->secim(), std::vector<qint64>{o.id("s1")});
  EXPECT_FALSE(o.ekran->surukleniyor());
  // Taps now toggle.
  o.tikla("v1");
  o.tikla("s2");
  EXPECT_EQ(o.ekran->secim(), (std::vector<qint64>{o.id("s1"), o.id("v1"), o.id("s2")}));
  o.tikla("s1");
  EXPECT_EQ(o.ekran->secim(), (std::vector<qint64>{o.id("v1"), o.id("s2")}));
  EXPECT_EQ(o.k->oynatilan.size(), 1u);
  o.tikla("v1");
  o.tikla("s2");
  EXPECT_TRUE(o.ekran->secim().empty()); // the last one off ends selection mode
  EXPECT_TRUE(o.gorunur("baglanti_ara"));
  // Rows: a hold and a right click add, never remove.
  o.ekran->gorunumDegistir();
  o.basiliTut("f");
  EXPECT_EQ(o.ekran->secim(), std::vector<qint64>{o.id("f")});
  o.tikla("s1", Qt::RightButton);
  o.tikla("f", Qt::RightButton);
  EXPECT_EQ(o.ekran->secim(), (std::vector<qint64>{o.id("f"), o.id("s1")}));
  EXPECT_EQ(o.suruklemeler.size(), 1u); // rows take part in no drag
}

// Play all plays the expanded target without pages; share list hands one M3U file to
// the share window; pages alone play nothing.
TEST(BaglantilarEkrani, HepsiniCalVePaylas) {
  EkranOrtami o;
  o.ornekYukle();
  o.oynaticiKur();
  o.ac();
  o.tikla("s1", Qt::RightButton); // grid: nothing
  o.ekran->gorunumDegistir();
  o.tikla("s1", Qt::RightButton);
  o.tikla("s2", Qt::RightButton);
  test::tamamla(o.ekran->hepsiniCal());
  EXPECT_TRUE(o.k->oynatilan.empty());
  o.tikla("f", Qt::RightButton);
  o.tikla("v1", Qt::RightButton);
  test::tamamla(o.ekran->hepsiniCal());
  ASSERT_EQ(o.k->oynatilan.size(), 1u);
  // Display order: v1 (newest), then the folder's children in id order.
  std::vector<QString> oynanan;
  for (const auto &b : o.k->oynatilan[0].second)
    oynanan.push_back(b.uuid);
  EXPECT_EQ(oynanan, (std::vector<QString>{"v1", "c1", "c2"}));
  EXPECT_EQ(o.k->oynatilan[0].first.uuid, "v1");
  EXPECT_EQ(o.ekran->secim().size(), 4u); // kept

  // Only the folder selected: the list is named after it.
  o.ekran->secimiTemizle();
  o.tikla("f", Qt::RightButton);
  auto paylas = o.ekran->listeyiPaylas();
  PaylasimPenceresi *pencere = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *p = qobject_cast<PaylasimPenceresi *>(w); p && p->isVisible())
        pencere = p;
    return pencere != nullptr;
  }));
  ASSERT_EQ(pencere->yollar().size(), 1);
  const QString yol = pencere->yollar().front();
  EXPECT_TRUE(yol.endsWith("/Kanallar.m3u")) << yol.toStdString();
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString metin = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(metin.startsWith("#EXTM3U\n#PLAYLIST:Kanallar\n"));
  EXPECT_TRUE(metin.contains("http://tv.test/haber\n"));
  EXPECT_TRUE(metin.contains("http://tv.test/tatil.m3u8\n"));
  pencere->reject();
  test::tamamla(std::move(paylas));
  EXPECT_EQ(o.ekran->secim().size(), 1u);
}

// Deleting asks first; a folder takes its children (its settings and album stay), every
// uuid reaches the change log, a child selected by search that went with its folder
// leaves the selection, and a database error leaves the rest selected with a notice.
TEST(BaglantilarEkrani, Silme) {
  EkranOrtami o;
  o.ornekYukle();
  const Album album = test::tamamla(o.v.klasorler().albumOlustur(AlbumlerCompanion::insert("Albüm", QDateTime::currentDateTime())));
  test::tamamla(KlasorAyarlari::ornek()->yaz("f", {.albumId = album.id, .renk = 0xFF00A000u}));
  o.ac();
  o.ekran->aramaDegistir();
  o.ekran->findChild<QLineEdit *>("baglanti_arama")->setText("a");
  o.tikla("c2", Qt::RightButton); // a child, through the search
  o.ekran->aramaDegistir();
  o.ekran->gorunumDegistir();
  o.tikla("f", Qt::RightButton);
  o.tikla("s1", Qt::RightButton);
  ASSERT_EQ(o.ekran->secim().size(), 3u);

  // No: nothing goes.
  auto hayir = o.ekran->sil();
  o.onayla(false);
  test::tamamla(std::move(hayir));
  EXPECT_EQ(o.uuidler().size(), 6u);
  EXPECT_EQ(o.ekran->secim().size(), 3u);

  auto evet = o.ekran->sil();
  ASSERT_TRUE(test::bekleKadar([&] { return o.onay() && o.onay()->isVisible(); }));
  QStringList metinler;
  for (auto *l : o.onay()->findChildren<QLabel *>())
    metinler << l->text();
  EXPECT_TRUE(metinler.contains(AppL10n::t("baglanti_sil_metin")));
  EXPECT_TRUE(metinler.contains(AppL10n::t("baglanti_sil_baslik", {{"n", "3"}})));
  o.onayla(true);
  test::tamamla(std::move(evet));
  EXPECT_EQ(o.uuidler(), (std::vector<QString>{"s2", "v1"}));
  EXPECT_TRUE(o.ekran->secim().empty());
  for (const char *u : {"f", "c1", "c2", "s1"})
    EXPECT_TRUE(o.kayit->silinen.contains(u)) << u;
  EXPECT_EQ(KlasorAyarlari::ornek()->oku("f").albumId, album.id);
  EXPECT_EQ(KlasorAyarlari::ornek()->oku("f").renk, 0xFF00A000u);
  EXPECT_EQ(test::tamamla(o.v.klasorler().tumAlbumler()).size(), 1u);
  ASSERT_TRUE(test::bekleKadar([&] { return o.liste()->gosterilen().size() == 2; }));

  // A database error on the second: the first goes, the second stays selected.
  test::tamamla(o.v.calistir([](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("CREATE TRIGGER kilit BEFORE DELETE ON baglantilar WHEN OLD.uuid = 'v1' "
                              "BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
  }));
  o.tikla("s2", Qt::RightButton);
  o.tikla("v1", Qt::RightButton);
  auto hata = o.ekran->sil();
  o.onayla(true);
  test::tamamla(std::move(hata));
  EXPECT_EQ(o.uuidler(), (std::vector<QString>{"v1"}));
  ASSERT_NE(KisaBildirim::gorunen(o.ekran.get()), nullptr);
  EXPECT_EQ(KisaBildirim::gorunen(o.ekran.get())->text(), AppL10n::t("baglanti_sil_hata"));
  ASSERT_TRUE(test::bekleKadar([&] { return o.liste()->gosterilen().size() == 1; }));
  EXPECT_EQ(o.ekran->secim(), std::vector<qint64>{o.id("v1")});
}

// A selection keeps no id of a link deleted elsewhere.
TEST(BaglantilarEkrani, EskiSecimDusurulur) {
  EkranOrtami o;
  o.ornekYukle();
  o.ac();
  o.ekran->aramaDegistir();
  o.ekran->findChild<QLineEdit *>("baglanti_arama")->setText("haber");
  ASSERT_EQ(o.liste()->gosterilen().size(), 1u);
  o.tikla("c1", Qt::RightButton);
  ASSERT_EQ(o.ekran->secim().size(), 1u);
  o.ekran->aramaDegistir();
  o.ekran->gorunumDegistir();
  o.tikla("s1", Qt::RightButton);
  ASSERT_EQ(o.ekran->secim().size(), 2u);
  const qint64 s1 = o.id("s1");
  test::tamamla(o.v.baglantilar().baglantiSil(o.id("f")));
  ASSERT_TRUE(test::bekleKadar([&] { return o.ekran->secim().size() == 1; }));
  EXPECT_EQ(o.ekran->secim(), std::vector<qint64>{s1});
  EXPECT_EQ(o.baslik(), "1 " + AppL10n::t("secili"));
  o.tikla("s1");
  EXPECT_TRUE(o.ekran->secim().empty()); // toggling empties it
}

// A held tile: the drag image shows the count, the delete target grows on the clock
// while the tile hovers, and a drop there asks before deleting the selection.
TEST(BaglantilarEkrani, Surukleme) {
  EkranOrtami o;
  o.ornekYukle();
  o.ac();
  auto *hedef = o.ekran->silmeHedefi();
  const QString tur = QString::fromLatin1(kBaglantiMime);
  std::vector<double> caplar;
  bool gorunurdu = false;
  bool birak = false;
  o.surukleme = [&](QDrag *d) {
    gorunurdu = hedef->isVisible() && o.ekran->surukleniyor() && !o.gorunur("baglanti_ara");
    QMimeData baska;
    baska.setData(tur, "999999");
    const QPoint orta = hedef->rect().center();
    QDragEnterEvent yabanci(orta, Qt::MoveAction, &baska, Qt::LeftButton, {});
    QApplication::sendEvent(hedef, &yabanci);
    caplar.push_back(hedef->cap());
    QMimeData metin;
    metin.setText(d->mimeData()->data(tur));
    QDragEnterEvent duz(orta, Qt::MoveAction, &metin, Qt::LeftButton, {});
    QApplication::sendEvent(hedef, &duz);
    EXPECT_FALSE(duz.isAccepted());
    QDragEnterEvent giris(orta, Qt::MoveAction, d->mimeData(), Qt::LeftButton, {});
    QApplication::sendEvent(hedef, &giris);
    EXPECT_TRUE(giris.isAccepted());
    for (int i = 0; i < 3; ++i) {
      o.sahte.ilerlet(48);
      caplar.push_back(hedef->cap());
    }
    if (birak) {
      QDropEvent dusur(QPointF(orta), Qt::MoveAction, d->mimeData(), Qt::LeftButton, {});
      QApplication::sendEvent(hedef, &dusur);
    } else {
      QDragLeaveEvent cikis;
      QApplication::sendEvent(hedef, &cikis);
      o.sahte.ilerlet(200);
      caplar.push_back(hedef->cap());
    }
  };
  // An unselected tile: 1, and it is selected.
  o.basiliTut("s1");
  ASSERT_TRUE(test::bekleKadar([&] { return o.suruklemeler.size() == 1 && !o.ekran->surukleniyor(); }));
  EXPECT_TRUE(gorunurdu);
  const std::vector<double> beklenen{64, 72, 80, 84, 64};
  ASSERT_EQ(caplar.size(), beklenen.size());
  for (std::size_t i = 0; i < beklenen.size(); ++i)
    EXPECT_NEAR(caplar[i], beklenen[i], 1e-9) << i;
  EXPECT_EQ(o.ekran->secim(), std::vector<qint64>{o.id("s1")});
  EXPECT_FALSE(hedef->isVisible());
  EXPECT_EQ(o.suruklemeler[0].resim, BaglantilarEkrani::suruklemeResmi(1).toImage());
  EXPECT_EQ(o.suruklemeler[0].veri, QByteArray::number(o.id("s1")));
  const QImage bir = BaglantilarEkrani::suruklemeResmi(1).toImage();
  EXPECT_EQ(bir.size(), QSize(72, 72));
  EXPECT_EQ(bir.pixelColor(36, 6).rgb(), widgets::tema().renkler.primary.rgb());
  EXPECT_NE(bir, BaglantilarEkrani::suruklemeResmi(2).toImage());

  // A selected tile among two: 2; dropped on the target, it asks first.
  o.tikla("v1");
  caplar.clear();
  birak = true;
  o.basiliTut("s1");
  ASSERT_TRUE(test::bekleKadar([&] { return o.suruklemeler.size() == 2; }));
  EXPECT_EQ(o.suruklemeler[1].resim, BaglantilarEkrani::suruklemeResmi(2).toImage());
  o.onayla(false);
  test::olaylariIsle();
  EXPECT_EQ(o.uuidler().size(), 6u);
  EXPECT_EQ(o.ekran->secim().size(), 2u);
  o.basiliTut("v1");
  ASSERT_TRUE(test::bekleKadar([&] { return o.suruklemeler.size() == 3; }));
  o.onayla(true);
  ASSERT_TRUE(test::bekleKadar([&] { return o.uuidler().size() == 4u; }));
  EXPECT_TRUE(o.kayit->silinen.contains("s1"));
  EXPECT_TRUE(o.kayit->silinen.contains("v1"));
}

// Tab cards: only http tabs, each closing the tab it shows even behind a file tab; a
// double close closes one.
TEST(BaglantilarEkrani, SekmeKartlari) {
  EkranOrtami o;
  o.ornekYukle();
  test::tamamla(BaglantiServisi::sekmeleriYaz(
      2, {{"file:///tmp/belge.pdf", "Belge"}, {"https://a.test/", "A"}, {"http://www.b.test/x", ""}}));
  o.ac();
  ASSERT_TRUE(test::bekleKadar([&] { return o.liste()->sekmeKartlari().size() == 2; }));
  EXPECT_EQ(o.satirlar().front().tur, BaglantiListesi::SatirTuru::Sekmeler);
  EXPECT_EQ(o.liste()->sekmeKartiDikdortgeni(0).size(), QSize(170, 64));
  EXPECT_EQ(o.liste()->sekmeKartlari()[1].baslik, "b.test");
  // A tap on a card with no browser opens nothing.
  QTest::mouseClick(o.liste()->viewport(), Qt::LeftButton, {}, o.liste()->sekmeKartiDikdortgeni(0).center());
  test::olaylariIsle();
  EXPECT_TRUE(o.k->itilen.empty());
  const QPoint kapat = o.liste()->kapatDugmesi(0).center();
  QTest::mouseClick(o.liste()->viewport(), Qt::LeftButton, {}, kapat);
  QTest::mouseClick(o.liste()->viewport(), Qt::LeftButton, {}, kapat);
  ASSERT_TRUE(test::bekleKadar([&] { return o.liste()->sekmeKartlari().size() == 1; }));
  test::olaylariIsle(100);
  const Sekmeler s = test::tamamla(BaglantiServisi::sekmeleriOku());
  ASSERT_EQ(s.sekmeler.size(), 2u);
  EXPECT_EQ(s.sekmeler[0].adres, "file:///tmp/belge.pdf");
  EXPECT_EQ(s.sekmeler[1].adres, "http://www.b.test/x");
  EXPECT_EQ(s.aktif, 1);
  QTest::mouseClick(o.liste()->viewport(), Qt::LeftButton, {}, o.liste()->kapatDugmesi(0).center());
  ASSERT_TRUE(test::bekleKadar([&] { return o.liste()->sekmeKartlari().empty(); }));
  EXPECT_NE(o.satirlar().front().tur, BaglantiListesi::SatirTuru::Sekmeler);
  EXPECT_EQ(test::tamamla(BaglantiServisi::sekmeleriOku()), (Sekmeler{0, {{"file:///tmp/belge.pdf", "Belge"}}}));
}

namespace {

class TemaKapsami {
public:
  explicit TemaKapsami(Parlaklik p) { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p)); }
  ~TemaKapsami() { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik)); }
};

void kaydet(QWidget *w, const char *tema, const char *ad) {
  test::olaylariIsle(60);
  const QString yol = test::ciktiKlasoru() + QStringLiteral("/baglantilar_%1_%2.png").arg(tema, ad);
  EXPECT_TRUE(w->grab().save(yol)) << yol.toStdString();
}

} // namespace

// Pictures for a person to look at, light and dark: empty, grid with tab cards, the add
// menu and a folder's menu, list,
// search, selection, the delete target during a drag, the confirmation.
TEST(BaglantilarEkranGoruntusu, AcikVeKoyu) {
  test::GeciciEv ev;
  TercihDeposu dil(ev.yol() + QStringLiteral("/dil.json"));
  AppL10n::sifirla();
  test::tamamla(AppL10n::baslat(dil));
  for (const auto &[tema, p] : {std::pair("acik", Parlaklik::acik), std::pair("koyu", Parlaklik::koyu)}) {
    TemaKapsami kapsam(p);
    {
      EkranOrtami o;
      o.ekran = std::make_unique<BaglantilarEkrani>(o.v);
      o.ekran->resize(1000, 640);
      o.ekran->show();
      ASSERT_TRUE(test::bekleKadar([&] { return sayi(o.satirlar(), BaglantiListesi::SatirTuru::Bos) == 1; }));
      kaydet(o.ekran.get(), tema, "bos");
    }
    EkranOrtami o;
    o.ornekYukle();
    o.ekle("https://ornek.test/<b>x</b>", "<b>x</b> 🇹🇷👨‍👩‍👧 שלום", "sayfa", "r1",
           yerel(10, 9, 0));
    test::tamamla(BaglantiServisi::sekmeleriYaz(0, {{"https://a.test/", "Açık sekme"}, {"http://www.b.test/x", ""}}));
    o.ac({1000, 640});
    ASSERT_TRUE(test::bekleKadar([&] { return o.liste()->sekmeKartlari().size() == 2; }));
    kaydet(o.ekran.get(), tema, "izgara");
    // The add menu and a folder's menu, each a pop-up of its own.
    auto menuResmi = [&](const char *ad, const char *dosya) {
      QMenu *m = nullptr;
      ASSERT_TRUE(test::bekleKadar([&] {
        m = o.ekran->findChild<QMenu *>(QString::fromLatin1(ad));
        return m && m->isVisible();
      }));
      test::olaylariIsle(60);
      const QString yol = test::ciktiKlasoru() + QStringLiteral("/baglantilar_%1_%2.png").arg(tema, dosya);
      EXPECT_TRUE(m->grab().save(yol)) << yol.toStdString();
      m->close();
      test::olaylariIsle();
    };
    o.dugme("baglanti_ekle")->click();
    menuResmi("baglanti_ekle_menusu", "ekle_menusu");
    QTest::mouseClick(o.liste()->viewport(), Qt::LeftButton, {}, o.liste()->klasorMenuDugmesi(o.indeks("f")).center());
    menuResmi("klasor_menusu", "klasor_menusu");
    o.ekran->gorunumDegistir();
    kaydet(o.ekran.get(), tema, "liste");
    o.ekran->aramaDegistir();
    o.ekran->findChild<QLineEdit *>("baglanti_arama")->setText("tatil");
    kaydet(o.ekran.get(), tema, "arama");
    o.ekran->aramaDegistir();
    o.tikla("f", Qt::RightButton);
    o.tikla("s1", Qt::RightButton);
    kaydet(o.ekran.get(), tema, "secim");
    o.ekran->gorunumDegistir();
    o.surukleme = [&](QDrag *d) {
      auto *hedef = o.ekran->silmeHedefi();
      QDragEnterEvent giris(hedef->rect().center(), Qt::MoveAction, d->mimeData(), Qt::LeftButton, {});
      QApplication::sendEvent(hedef, &giris);
      o.sahte.ilerlet(200);
      kaydet(o.ekran.get(), tema, "silme_hedefi");
      QDragLeaveEvent cikis;
      QApplication::sendEvent(hedef, &cikis);
    };
    o.basiliTut("v1");
    ASSERT_TRUE(test::bekleKadar([&] { return o.suruklemeler.size() == 1; }));
    auto soru = o.ekran->sil();
    ASSERT_TRUE(test::bekleKadar([&] { return o.onay() && o.onay()->isVisible(); }));
    test::olaylariIsle(60);
    const QString yol = test::ciktiKlasoru() + QStringLiteral("/baglantilar_%1_onay.png").arg(tema);
    EXPECT_TRUE(o.onay()->grab().save(yol));
    o.onayla(false);
    test::tamamla(std::move(soru));
  }
  AppL10n::sifirla();
}
