// The audio player service on a real libmpv core (null audio output) over Ogg and MP3
// files that ffmpeg makes in the test: resuming at a saved position, the loop modes read
// back from the player, positions saved to the right item after a shuffle, stopping by
// the media key, the end rule, the volume's bounds and a file that is not audio.

#include "servisler/medya/ses_oynatici_servisi.h"

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/mpv_oynatici.h"
#include "servisler/medya/medya_tuslari_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/video/ses_kontrol_cubugu.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

// A sine tone of `saniye` seconds at a low sample rate (quick to make and to decode).
bool sesYap(const QString &yol, int saniye) {
  QProcess p;
  p.start(u"ffmpeg"_s, {u"-y"_s, u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                        u"sine=frequency=440:sample_rate=8000:duration=%1"_s.arg(saniye), u"-ac"_s, u"1"_s, yol});
  return p.waitForFinished(60'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class SesOynaticiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dizin_ = new QTemporaryDir;
    ASSERT_TRUE(sesYap(dizin_->filePath(u"uzun.ogg"_s), 100));
    ASSERT_TRUE(sesYap(dizin_->filePath(u"kisa.mp3"_s), 8));
    ASSERT_TRUE(sesYap(dizin_->filePath(u"ucuncu.ogg"_s), 8));
    QFile f(dizin_->filePath(u"metin.mp3"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bu bir ses dosyası değil\n");
  }
  static void TearDownTestSuite() {
    delete dizin_;
    dizin_ = nullptr;
  }

  void SetUp() override {
    SesOynaticiServisi::sesCikisiAyarla("null");
    s.testIcinSifirla();
    s.baslat();
  }
  void TearDown() override {
    s.testIcinSifirla();
    test::olaylariIsle(50);
  }

  // An audio row for the file `ad`, stored and read back.
  Oge oge(const QString &uuid, const QString &ad, qint64 sonKonumMs = 0) {
    auto k = OgelerCompanion::insert(uuid, dizin_->path(), ad, u"ses"_s, QDateTime::currentDateTime(),
                                     QDateTime::currentDateTime());
    k.goreliYol = ad;
    k.sonKonumMs = sonKonumMs;
    test::tamamla(vt.ogeler().ogeKaydet(k));
    return test::tamamla(vt.ogeler().ogeGetir(uuid)).value();
  }
  qint64 kayitliKonum(const QString &uuid) { return test::tamamla(vt.ogeler().ogeGetir(uuid)).value().sonKonumMs; }
  void ac(std::vector<Oge> l, const QString &bas) { test::tamamla(s.calmaListesiAc(std::move(l), bas, &vt)); }
  bool calarKadar() {
    return test::bekleKadar([&] { return s.oynuyor().deger() && s.konum().deger() > 0; });
  }

  static QTemporaryDir *dizin_;
  test::GeciciEv ev;
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  Veritabani vt{ev.yol() + u"/ses.sqlite"_s};
  SesOynaticiServisi &s = SesOynaticiServisi::ornek();
};

QTemporaryDir *SesOynaticiTest::dizin_ = nullptr;

} // namespace

// A stored position opens there; one outside the file, or none, opens at its start.
TEST_F(SesOynaticiTest, KayitliKonumdanBaslar) {
  struct Durum {
    const char *uuid;
    qint64 kayitli;
    const char *ilkGorunen;
  };
  for (const Durum &d : {Durum{"k95", 95'000, "01:35"}, Durum{"k0", 0, "00:00"}, Durum{"eksi", -5'000, "00:00"},
                         Durum{"otede", 250'000, "00:00"}}) {
    SCOPED_TRACE(d.uuid);
    const Oge o = oge(QString::fromLatin1(d.uuid), u"uzun.ogg"_s, d.kayitli);
    std::optional<qint64> ilk;
    Abonelik a = s.konum().dinle(nullptr, [&](const qint64 &ms) {
      if (!ilk && ms > 0)
        ilk = ms;
    });
    ac({o}, o.uuid);
    ASSERT_TRUE(test::bekleKadar([&] { return ilk.has_value(); }));
    EXPECT_EQ(sur(*ilk), QString::fromLatin1(d.ilkGorunen));
    EXPECT_EQ(s.sure().deger(), 100'000);
    EXPECT_EQ(s.guncelUuid().deger(), o.uuid);
    s.durdur();
  }
}

// Off → all → one → off, each as the player holds it; pressed without waiting between.
TEST_F(SesOynaticiTest, TekrarUcKezTumuTekKapali) {
  const Oge o = oge(u"t"_s, u"kisa.mp3"_s);
  ac({o}, o.uuid);
  ASSERT_NE(s.oynatici(), nullptr);
  struct Adim {
    TekrarModu mod;
    const char *liste;
    const char *dosya;
  };
  for (const Adim &a : {Adim{TekrarModu::tumu, "inf", "no"}, Adim{TekrarModu::tek, "no", "inf"},
                        Adim{TekrarModu::kapali, "no", "no"}}) {
    s.tekrarModuDegistir();
    EXPECT_EQ(s.oynatici()->metinOzellik("loop-playlist"), QString::fromLatin1(a.liste));
    EXPECT_EQ(s.oynatici()->metinOzellik("loop-file"), QString::fromLatin1(a.dosya));
    EXPECT_EQ(s.tekrarModu().deger(), a.mod);
  }
  test::olaylariIsle(100);
  EXPECT_EQ(s.tekrarModu().deger(), TekrarModu::kapali);
}

// libmpv moves the entries on shuffle: the position left is still stored for the item
// that was playing, and the new entry is named by its own file.
TEST_F(SesOynaticiTest, KaristirmaSonrasiKonumDogruOgeye) {
  // The start item is not the first: the player moves to it before it plays.
  const std::vector<Oge> l = {oge(u"b"_s, u"kisa.mp3"_s), oge(u"a"_s, u"uzun.ogg"_s, 40'000),
                              oge(u"c"_s, u"ucuncu.ogg"_s)};
  ac(l, u"a"_s);
  ASSERT_TRUE(calarKadar());
  ASSERT_GE(s.konum().deger(), 40'000);
  EXPECT_EQ(s.oynatici()->tamsayiOzellik("playlist-pos"), 1);
  s.tekrarModuDegistir(); // all: the next entry exists wherever the shuffle put this one
  s.karistirDegistir();
  EXPECT_TRUE(s.karisik().deger());
  test::olaylariIsle(100);
  EXPECT_EQ(s.guncelUuid().deger(), u"a"_s);
  const qint64 birakilan = s.konum().deger();
  s.sonraki();
  ASSERT_TRUE(test::bekleKadar([&] { return !s.guncelUuid().deger().isEmpty() && s.guncelUuid().deger() != u"a"_s; }));
  const QString simdiki = s.guncelUuid().deger();
  const QString yol = s.oynatici()->metinOzellik("path").value_or(QString());
  EXPECT_TRUE(yol.endsWith(simdiki == u"b"_s ? u"/kisa.mp3"_s : u"/ucuncu.ogg"_s)) << yol.toStdString();
  EXPECT_NEAR(double(kayitliKonum(u"a"_s)), double(birakilan), 1000.0);
  EXPECT_EQ(kayitliKonum(u"b"_s), 0);
  EXPECT_EQ(kayitliKonum(u"c"_s), 0);
}

// The media key "durdur" while playing stores the position and gives the keys back.
TEST_F(SesOynaticiTest, DurdurKaydederSahipligiBirakir) {
  QObject goruntuleyici;
  MedyaTuslariServisi::ornek().kaydol(&goruntuleyici, [](const QString &) {});
  const Oge o = oge(u"d"_s, u"uzun.ogg"_s, 30'000);
  ac({o}, o.uuid);
  ASSERT_TRUE(calarKadar());
  EXPECT_EQ(MedyaTuslariServisi::ornek().ustSahip(), &s);
  MedyaTuslariServisi::ornek().gelen(u"tus"_s, u"durdur"_s);
  EXPECT_FALSE(s.oynuyor().deger());
  EXPECT_TRUE(s.calinanUuidler().isEmpty());
  EXPECT_EQ(MedyaTuslariServisi::ornek().ustSahip(), &goruntuleyici);
  EXPECT_EQ(MedyaTuslariServisi::ornek().sahipSayisi(), 1);
  const qint64 k = kayitliKonum(o.uuid);
  EXPECT_GE(k, 30'000);
  EXPECT_LT(k, 34'000);
  MedyaTuslariServisi::ornek().birak(&goruntuleyici);
}

// 0 within 3 s of a known end; the played-out file stores 0, not its end, and opens at
// its start again.
TEST_F(SesOynaticiTest, SonaYakinKonumSifirSaklanir) {
  struct Durum {
    qint64 konum;
    std::optional<qint64> sure;
    qint64 saklanan;
  };
  for (const Durum &d : {Durum{50'000, 100'000, 50'000}, Durum{97'001, 100'000, 0}, Durum{97'000, 100'000, 97'000},
                         Durum{100'000, 100'000, 0}, Durum{99'000, std::nullopt, 99'000}, Durum{5'000, 0, 5'000},
                         Durum{-5, std::nullopt, 0}})
    EXPECT_EQ(SesOynaticiServisi::saklanacakKonum(d.konum, d.sure), d.saklanan) << d.konum;

  const Oge o = oge(u"son"_s, u"kisa.mp3"_s, 6'500);
  ac({o}, o.uuid);
  ASSERT_TRUE(calarKadar());
  ASSERT_TRUE(test::bekleKadar([&] { return !s.oynuyor().deger(); }, 8'000));
  EXPECT_EQ(kayitliKonum(o.uuid), 0);
  s.durdur();
  EXPECT_EQ(kayitliKonum(o.uuid), 0);
  std::optional<qint64> ilk;
  Abonelik a = s.konum().dinle(nullptr, [&](const qint64 &ms) {
    if (!ilk && ms > 0)
      ilk = ms;
  });
  ac({o}, o.uuid);
  ASSERT_TRUE(test::bekleKadar([&] { return ilk.has_value(); }));
  EXPECT_LT(*ilk, 1'000);
}

// Volume outside 0…1 is clamped, before a player exists and on the player.
TEST_F(SesOynaticiTest, SesSinirlarinaKirpilir) {
  struct Durum {
    double istenen, ses;
  };
  const Durum durumlar[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.35, 0.35}};
  for (const Durum &d : durumlar) {
    s.sesAyarla(d.istenen);
    EXPECT_DOUBLE_EQ(s.ses().deger(), d.ses);
  }
  const Oge o = oge(u"v"_s, u"kisa.mp3"_s);
  ac({o}, o.uuid);
  ASSERT_NE(s.oynatici(), nullptr);
  EXPECT_NEAR(s.oynatici()->ondalikOzellik("volume").value_or(-1), 35.0, 1e-6);
  for (const Durum &d : durumlar) {
    s.sesAyarla(d.istenen);
    EXPECT_DOUBLE_EQ(s.ses().deger(), d.ses);
    EXPECT_NEAR(s.oynatici()->ondalikOzellik("volume").value_or(-1), d.ses * 100, 1e-6);
  }
}

// The same item again does not load it again: it plays on (and plays when paused); a
// list with no playable file changes nothing; a file that is not audio fails once with
// the fixed text.
TEST_F(SesOynaticiTest, AyniListeYenidenYuklenmezBozukDosyaHataVerir) {
  const Oge o = oge(u"ayni"_s, u"uzun.ogg"_s);
  ac({o}, o.uuid);
  ASSERT_TRUE(calarKadar());
  QSignalSpy yuklenen(s.oynatici(), &MpvOynatici::dosyaYuklendi);
  s.oynatDuraklat();
  ASSERT_TRUE(test::bekleKadar([&] { return !s.oynuyor().deger(); }));
  ac({o}, o.uuid);
  EXPECT_TRUE(test::bekleKadar([&] { return s.oynuyor().deger(); }));
  test::olaylariIsle(200);
  EXPECT_EQ(yuklenen.count(), 0);

  Oge yok = oge(u"yok"_s, u"olmayan.ogg"_s);
  Oge resim = oge(u"resim"_s, u"kisa.mp3"_s);
  resim.tur = u"resim"_s;
  ac({yok, resim}, yok.uuid);
  EXPECT_EQ(s.calinanUuidler(), QStringList{o.uuid});
  EXPECT_FALSE(SesOynaticiServisi::sesHatasi().deger().has_value());

  const Oge bozuk = oge(u"bozuk"_s, u"metin.mp3"_s);
  ac({bozuk}, bozuk.uuid);
  EXPECT_EQ(SesOynaticiServisi::sesHatasi().deger(), AppL10n::t(u"ses_oynatici_baslatilamadi"_s));
  EXPECT_EQ(s.calinanUuidler(), QStringList{bozuk.uuid});
}
