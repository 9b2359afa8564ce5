// The file browser's search on a clock moved by hand: the pause after typing, the index's
// answer and the live walk over a real folder, clearing while the walk runs, and a search
// made during a scan.

#include "ekranlar/klasor_gezgini_test_yardim.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/gezgin/klasor_gezgini_fs.h"
#include "indeks/fs_indeks_servisi.h"
#include "l10n/app_l10n.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

QStringList adlar(const std::optional<std::vector<gezgin::DosyaGirdi>> &s) {
  QStringList r;
  if (s)
    for (const gezgin::DosyaGirdi &d : *s)
      r << gezgin::sonParca(d.yol);
  return r;
}

struct AramaOrtami : GezginOrtami {
  SahteSaat zaman;
  SaatKapsami kapsam{zaman};
  QString klasor = kok + u"/Foto"_s;
  AramaOrtami() {
    // The index knows two files; the disk holds one of them and two it does not know.
    fsIndeksKoy({{klasor, 3}}, zaman.simdi());
    fsDosyalarKoy({{klasor + u"/tatil_eski.jpg"_s, 1000}, {klasor + u"/Tatil/ic.jpg"_s, 2000}});
    QDir().mkpath(klasor + u"/Tatil"_s);
    yaz(QFile::encodeName(klasor + u"/Tatil/ic.jpg"_s), 3);
    yaz(QFile::encodeName(klasor + u"/Tatil/yeni.png"_s), 3);
    yaz(QFile::encodeName(klasor + u"/tatil_yeni.jpg"_s), 3);
    yaz(QFile::encodeName(klasor + u"/baska.jpg"_s), 3);
  }
  // Moves the clock in steps until `kosul` holds.
  bool ilerleKadar(const std::function<bool()> &kosul, int adimMs = 250, int enCok = 200) {
    for (int i = 0; i < enCok; ++i) {
      if (kosul())
        return true;
      zaman.ilerlet(adimMs);
      olaylariIsle(5);
    }
    return kosul();
  }
};

} // namespace

TEST(KlasorGezginiArama, YazipSilmekAramaYapmaz) {
  AramaOrtami o;
  auto e = o.ac(QFile::encodeName(o.klasor));
  e->aramaAc();
  EXPECT_TRUE(e->aramaAcik());
  e->aramaDegisti(u"tat"_s);
  o.zaman.ilerlet(200);
  e->aramaDegisti(u""_s);
  o.zaman.ilerlet(1000);
  olaylariIsle(50);
  EXPECT_FALSE(e->aramaSonuclari());
  EXPECT_FALSE(e->araniyor());
  EXPECT_FALSE(e->canliAraniyor());
  // Only the last text of a burst is searched, 350 ms after it.
  e->aramaDegisti(u"ta"_s);
  o.zaman.ilerlet(300);
  e->aramaDegisti(u"  tatil "_s);
  o.zaman.ilerlet(349);
  olaylariIsle(20);
  EXPECT_FALSE(e->aramaSonuclari());
  o.zaman.ilerlet(1);
  ASSERT_TRUE(o.ilerleKadar([&] { return e->aramaSonuclari() && !e->canliAraniyor(); }));
  // The index's answers come first, newest first; the walk adds what it did not know,
  // and a file both know is listed once. A folder named after the query lists all below.
  const QStringList sonuc = adlar(e->aramaSonuclari());
  ASSERT_GE(sonuc.size(), 4);
  EXPECT_EQ(sonuc.mid(0, 2), (QStringList{u"ic.jpg"_s, u"tatil_eski.jpg"_s}));
  EXPECT_EQ(QSet<QString>(sonuc.begin() + 2, sonuc.end()), (QSet<QString>{u"yeni.png"_s, u"tatil_yeni.jpg"_s}));
  EXPECT_EQ(sonuc.size(), 4);
  EXPECT_FALSE(sonuc.contains(u"baska.jpg"_s));
  // The listing shows the results; the walk's finds went into the index.
  ASSERT_TRUE(GezginOrtami::bekle(*e));
  EXPECT_EQ(e->model().dosyalar.size(), 4u);
  // Leaving search mode drops everything.
  e->aramaKapat();
  EXPECT_FALSE(e->aramaAcik());
  EXPECT_FALSE(e->aramaSonuclari());
  EXPECT_TRUE(e->aramaAlani()->text().isEmpty());
}

TEST(KlasorGezginiArama, CanliYuruyusteTemizle) {
  AramaOrtami o;
  // The walk is held open at its end until the search has been cleared.
  auto birak = std::make_shared<QSemaphore>();
  FsIndeksServisi::canliBitmedenOnce = [birak] { birak->acquire(); };
  auto e = o.ac(QFile::encodeName(o.klasor));
  e->aramaAc();
  arkaPlandaBaslat(e->aramaYap(u"tatil"_s), u"test"_s);
  const bool basladi = bekleKadar([&] { return e->canliAraniyor(); });
  e->aramaTemizle();
  birak->release();
  FsIndeksServisi::canliBitmedenOnce = nullptr;
  ASSERT_TRUE(basladi);
  EXPECT_FALSE(e->canliAraniyor());
  EXPECT_FALSE(e->aramaSonuclari());
  for (int i = 0; i < 8; ++i) {
    o.zaman.ilerlet(250);
    olaylariIsle(20);
  }
  EXPECT_FALSE(e->aramaSonuclari());
}

TEST(KlasorGezginiArama, TaramaSirasindaAramaBekler) {
  AramaOrtami o;
  auto e = o.ac(QFile::encodeName(o.klasor));
  e->aramaAc();
  fsTaraniyorKoy(true);
  arkaPlandaBaslat(e->aramaYap(u"tatil"_s), u"test"_s);
  for (int i = 0; i < 5; ++i) {
    o.zaman.ilerlet(200);
    olaylariIsle(10);
  }
  EXPECT_TRUE(e->araniyor());
  EXPECT_FALSE(e->aramaSonuclari());
  // The scan ends with a new index: the search answers from it.
  fsDosyalarKoy({{o.klasor + u"/tatil_taramada.jpg"_s, 5000}});
  fsTaraniyorKoy(false);
  ASSERT_TRUE(o.ilerleKadar([&] { return e->aramaSonuclari().has_value(); }, 200));
  EXPECT_EQ(adlar(e->aramaSonuclari()).value(0), u"tatil_taramada.jpg"_s);
  EXPECT_FALSE(e->araniyor());
}

namespace {
// The log lines of the index's load, caught while the scope lives.
struct GunlukYakalayici {
  static inline QStringList satirlar;
  static inline QtMessageHandler onceki = nullptr;
  GunlukYakalayici() {
    satirlar.clear();
    onceki = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext &c, const QString &m) {
      if (m.startsWith(u"FsIndeks: kayıtlı indeks bozuk"_s))
        satirlar << m;
      if (onceki)
        onceki(t, c, m);
    });
  }
  ~GunlukYakalayici() { qInstallMessageHandler(onceki); }
};
} // namespace

TEST(KlasorGezginiArama, BozukIndeksDosyasi) {
  struct Durum {
    const char *ad;
    QByteArray metin;
  };
  const Durum durumlar[] = {
      {"yarım", R"({"ozet": {"/a": [1, 2]}, "dosyalar": [["/a/b.jpg", 1,)"},
      {"boş", ""},
      {"dizi", "[1, 2, 3]"},
      {"yanlış türler", R"({"ozet": [1], "dosyalar": "x"})"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    GezginOrtami o;
    fsIndeksKoy({}, std::nullopt);
    fsDosyalarKoy({});
    QDir().mkpath(QFileInfo(fsIndeksDosyasi()).path());
    QFile f(fsIndeksDosyasi());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(d.metin);
    f.close();
    GezginOrtami::yaz(QFile::encodeName(o.kok + u"/tatil_yeni.jpg"_s), 4);
    GunlukYakalayici g;
    // The root loads the saved index, finds it unusable and scans the drives.
    auto e = o.ac(std::nullopt);
    ASSERT_TRUE(bekleKadar([] { return !GunlukYakalayici::satirlar.isEmpty(); }));
    ASSERT_TRUE(bekleKadar([] { return gezgin::fsSonTarama().has_value() && !gezgin::fsTaraniyor(); }));
    EXPECT_EQ(GunlukYakalayici::satirlar.size(), 1);
    e->aramaAc();
    tamamla(e->aramaYap(u"tatil"_s));
    EXPECT_TRUE(adlar(e->aramaSonuclari()).contains(u"tatil_yeni.jpg"_s))
        << adlar(e->aramaSonuclari()).join(u',').toStdString();
    e->aramaKapat();
  }
}

TEST(KlasorGezginiArama, GunEtiketliGruplar) {
  AramaOrtami o;
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));
  const qint64 mayis5 = QDateTime(QDate(2024, 5, 5), QTime(10, 0)).toMSecsSinceEpoch();
  fsDosyalarKoy({{o.klasor + u"/2024/05-Pazar (Tatil)/a.jpg"_s, mayis5},
                 {o.klasor + u"/2024/05-Pazar (Tatil)/b.jpg"_s, mayis5 - 1},
                 {o.klasor + u"/x/tatil_c.jpg"_s, 10}});
  auto e = o.ac(QFile::encodeName(o.klasor));
  e->aramaAc();
  arkaPlandaBaslat(e->aramaYap(u"tatil"_s), u"test"_s);
  ASSERT_TRUE(o.ilerleKadar([&] { return e->aramaSonuclari() && !e->canliAraniyor(); }));
  ASSERT_TRUE(bekleKadar([&] { return e->hazir() && e->grupluSayfa(); }));
  QStringList basliklar, tarihler;
  for (QLabel *l : e->grupluSayfa()->findChildren<QLabel *>(u"gezgin_grup_baslik"_s))
    basliklar << l->text();
  for (QLabel *l : e->grupluSayfa()->findChildren<QLabel *>(u"gezgin_grup_tarihi"_s))
    tarihler << l->text();
  EXPECT_EQ(basliklar, (QStringList{u"📅  Tatil"_s, AppL10n::t(u"gezgin_diger_sonuclar"_s)}));
  EXPECT_EQ(tarihler, QStringList{u"05 Mayıs 2024 Pazar"_s});
  // A card opens the viewer on its own group.
  const QList<QListView *> izgaralar = e->grupluSayfa()->findChildren<QListView *>(u"gezgin_grup_izgarasi"_s);
  ASSERT_EQ(izgaralar.size(), 2);
  ASSERT_EQ(izgaralar[0]->model()->rowCount(), 2);
  emit izgaralar[0]->clicked(izgaralar[0]->model()->index(1, 0));
  ASSERT_TRUE(bekleKadar([&] { return bool(o.goruntuleyici); }));
  QStringList adlar;
  for (const Oge &x : *o.goruntuleyici)
    adlar << x.dosyaAdi;
  EXPECT_EQ(adlar, (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
  EXPECT_EQ(o.goruntuleyiciKonum, 1);
  // Clearing goes back to the folder's own listing.
  e->aramaTemizle();
  ASSERT_TRUE(GezginOrtami::bekle(*e));
  EXPECT_FALSE(e->grupluSayfa());
}
