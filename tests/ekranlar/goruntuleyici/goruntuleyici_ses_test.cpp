// Audio pages of the viewer over Ogg and MP3 files that ffmpeg makes in the test (null
// audio output): the current item plays with its bar, the viewer's level follows the
// bar's volume slider, two quick taps on next give one page, and closing stops; then
// pictures of the page for a person to look at (also under Xvfb). A paired device's
// audio item streams over the sync to the loopback stream server, and its offline row
// keeps and drops its copy.

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "destek/internet_ikilisi.h"
#include "ekranlar/goruntuleyici/video_test_ortami.h"
#include "ekranlar/goruntuleyici_test_yardim.h"
#include "l10n/app_l10n.h"
#include "platform/mpv_oynatici.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "servisler/medya/ses_oynatici_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/video/cevrimdisi_satiri.h"
#include "widgets/video/ses_kontrol_cubugu.h"
#include "widgets/video/ses_seviyesi_popup_butonu.h"
#include "widgets/video/tampon_animasyonu.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSlider>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

// A tone of `saniye` seconds; `kbit` above 0: at 44.1 kHz and that many kbit/s.
bool sesYap(const QString &yol, int saniye, int kbit = 0) {
  QStringList args{u"-y"_s, u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                   u"sine=frequency=330:sample_rate=%1:duration=%2"_s.arg(kbit > 0 ? 44100 : 8000).arg(saniye),
                   u"-ac"_s, u"1"_s};
  if (kbit > 0)
    args << u"-b:a"_s << u"%1k"_s.arg(kbit);
  QProcess p;
  p.start(u"ffmpeg"_s, args << yol);
  return p.waitForFinished(60'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct SesOrtami {
  SesOrtami() {
    SesOynaticiServisi::sesCikisiAyarla("null");
    SesOynaticiServisi::ornek().testIcinSifirla();
    SesOynaticiServisi::ornek().baslat();
  }
  ~SesOrtami() { SesOynaticiServisi::ornek().testIcinSifirla(); }

  // Audio rows `ad`…, the first with a thumbnail when `kapak` is given.
  std::shared_ptr<std::vector<Oge>> liste(const QStringList &adlar, const QString &kapak = {}) {
    auto l = std::make_shared<std::vector<Oge>>();
    std::vector<OgelerCompanion> kayitlar;
    for (const QString &ad : adlar) {
      Oge x;
      x.uuid = u"s_"_s + ad.section(u'.', 0, 0);
      x.klasorYolu = d.path();
      x.dosyaAdi = x.goreliYol = ad;
      x.tur = u"ses"_s;
      x.tarih = QDateTime(QDate(2024, 3, 7), QTime(9, 5));
      if (l->empty())
        x.thumbnailYolu = kapak;
      l->push_back(x);
      auto k = test::galeriKaydi(x.uuid, x.klasorYolu, ad, x.tur, x.tarih);
      kayitlar.push_back(k);
    }
    g.kaydet(std::move(kayitlar));
    return l;
  }

  // A paired device holding the pair's token; its key.
  QString cihazEkle() {
    const QString a(32, u'a');
    auto c = CihazlarCompanion::insert(a, u"Cihaz A"_s);
    c.guvenToken = test::kInternetTokeni;
    test::tamamla(g.vt.cihazlar().cihazKaydet(c));
    return a;
  }

  test::GaleriOrtami g;
  QTemporaryDir d;
};

// The process's internet sync and loopback stream server taken away for one test (it
// may install its own), put back at its end with the player's loopback prefix cleared.
struct AkisGeri {
  InternetSenkronServisi *senkron = std::exchange(internetSenkron, nullptr);
  YerelAkisSunucusu *akis = std::exchange(yerelAkis, nullptr);
  ~AkisGeri() {
    internetSenkron = senkron;
    yerelAkis = akis;
    MpvOynatici::yerelAkisOnekiAyarla(QString());
  }
};

// Two devices over the internet road, B's viewer holding A's audio file `ad` as a
// remote row (A family, with the pair's token) and B's loopback stream server in place.
// The caller makes A's file and writes A's own row (`sahibeKaydet`) when the test wants it.
struct UzakSesIkilisi {
  UzakSesIkilisi(SesOrtami &o, const QString &ad) {
    ag.ekle(a);
    ag.ekle(b);
    ag.satir(a, b, 1);
    ag.satir(b, a, 1);
    QDir().mkpath(ag.aygitlar[a].klasor);
    dosya = ag.aygitlar[a].klasor + u'/' + ad;
    uuid = OgeSorgulari::yerelUuidAdayi(dosya, 0);
    auto c = CihazlarCompanion::insert(a, u"Cihaz A"_s);
    c.guvenToken = test::kInternetTokeni;
    c.katman = 1;
    test::tamamla(o.g.vt.cihazlar().cihazKaydet(c));
    auto uzak = test::galeriKaydi(uuid, u"/yok/A"_s, ad, u"ses"_s, tarih);
    uzak.cihazId = a;
    o.g.kaydet({uzak});
    liste = std::make_shared<std::vector<Oge>>(std::vector<Oge>{*test::tamamla(o.g.vt.ogeler().ogeGetir(uuid))});
    EXPECT_TRUE(sunucu.baslat());
    MpvOynatici::yerelAkisOnekiAyarla(sunucu.onek());
    internetSenkron = &ag.s(b);
    yerelAkis = &sunucu;
    akisDosyasi = klasorler::destek() + u"/ses_akis_indirilen/"_s + a + u'/' + uuid + u'.' +
                  QFileInfo(ad).suffix();
  }
  // A's own row of its file, as A's index holds it.
  void sahibeKaydet() {
    auto sahibin = OgelerCompanion::insert(uuid, ag.aygitlar[a].klasor, QFileInfo(dosya).fileName(), u"ses"_s,
                                           tarih, tarih);
    sahibin.cihazId = QString();
    sahibin.goreliYol = QFileInfo(dosya).fileName();
    sahibin.boyut = QFileInfo(dosya).size();
    test::tamamla(ag.db(a).ogeler().ogeKaydet(sahibin));
  }

  test::InternetAgi ag;
  const QString a{32, u'a'}, b{32, u'b'};
  const QDateTime tarih{QDate(2024, 5, 1), QTime(10, 0)};
  QString dosya, uuid, akisDosyasi;
  std::shared_ptr<std::vector<Oge>> liste;
  YerelAkisSunucusu sunucu;
  AkisGeri geri;
};

} // namespace

TEST(GoruntuleyiciSes, CalarSesSeviyesiIzlerSonrakiTekSayfaKapaninceDurur) {
  SesOrtami o;
  ASSERT_TRUE(sesYap(o.d.filePath(u"bir.ogg"_s), 100));
  ASSERT_TRUE(sesYap(o.d.filePath(u"iki.mp3"_s), 100));
  ASSERT_TRUE(sesYap(o.d.filePath(u"uc.ogg"_s), 100));
  auto l = o.liste({u"bir.ogg"_s, u"iki.mp3"_s, u"uc.ogg"_s});
  SesOynaticiServisi &s = SesOynaticiServisi::ornek();
  auto v = std::make_unique<MedyaGoruntuleyiciEkrani>(o.g.vt, l, 0);
  v->resize(480, 800);
  v->show();
  ASSERT_TRUE(test::bekleKadar([&] { return s.oynuyor().deger() && s.guncelUuid().deger() == u"s_bir"_s; }));
  SesKontrolCubugu *c = v->sesCubugu();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->isVisible());
  EXPECT_EQ(c->geometry(), QRect(0, 8 + 40 + 16 + 210 + 12, 480, SesKontrolCubugu::kYatayYukseklik));
  EXPECT_FALSE(v->seritGorunur());

  // The bar's volume slider moves the player; the Up key then steps from there.
  SesSeviyesiPopupButonu *ses = c->sesDugmesi();
  QTest::mouseClick(ses, Qt::LeftButton, {}, ses->rect().center());
  ASSERT_TRUE(ses->acik());
  ses->kaydirici()->setValue(ses->kaydirici()->maximum() * 3 / 10);
  EXPECT_DOUBLE_EQ(s.ses().deger(), 0.3);
  EXPECT_DOUBLE_EQ(v->sesSeviyesi(), 0.3);
  QTest::mouseClick(ses, Qt::LeftButton, {}, ses->rect().center());
  QTest::keyClick(v.get(), Qt::Key_Up);
  EXPECT_NEAR(v->sesSeviyesi(), 0.35, 1e-9);
  EXPECT_NEAR(s.ses().deger(), 0.35, 1e-9);
  EXPECT_EQ(v->gostergeMetni(), AppL10n::t(u"goruntuleyici_ses_yuzde"_s, {{u"n"_s, u"35"_s}}));

  // Two quick taps on next: one page, and the player moves to that item.
  auto *sonraki = c->findChild<QAbstractButton *>(u"sesSonraki"_s);
  ASSERT_NE(sonraki, nullptr);
  sonraki->click();
  test::olaylariIsle(150);
  sonraki->click();
  ASSERT_TRUE(test::bekleKadar([&] { return !v->gezici()->hareketli(); }));
  test::olaylariIsle(300);
  EXPECT_EQ(v->guncelIndex(), 1);
  ASSERT_TRUE(test::bekleKadar([&] { return s.guncelUuid().deger() == u"s_iki"_s && s.oynuyor().deger(); }));

  // Closing stops the player.
  v.reset();
  EXPECT_FALSE(s.oynuyor().deger());
  EXPECT_TRUE(s.calinanUuidler().isEmpty());
}

// Turned to landscape, the audio page's bars move to the side columns and the pages
// move in from both sides over 240 ms, from where they are (the animation's time is
// driven here); back in portrait they move out again the same way.
TEST(GoruntuleyiciSes, YatayaDonunceSayfalarKenardanKayarakCekilir) {
  SesOynaticiServisi &s = SesOynaticiServisi::ornek();
  SesOrtami o;
  ASSERT_TRUE(sesYap(o.d.filePath(u"bir.ogg"_s), 20));
  auto l = o.liste({u"bir.ogg"_s});
  MedyaGoruntuleyiciEkrani v(o.g.vt, l, 0);
  v.resize(480, 800);
  v.show();
  ASSERT_TRUE(test::bekleKadar([&] { return s.oynuyor().deger(); }));
  test::olaylariIsle(50);
  auto *ust = v.findChild<QWidget *>(u"goruntuleyiciUstCubuk"_s);
  auto *eylem = v.findChild<QWidget *>(u"goruntuleyiciEylemCubugu"_s);
  ASSERT_NE(ust, nullptr);
  ASSERT_NE(eylem, nullptr);
  QVariantAnimation *yan = v.yanPayAnimasyonu();
  const int k = MedyaGoruntuleyiciEkrani::kYanSutun;
  struct Adim {
    QSize boyut;
    int zaman;       // ms into the 240 ms move
    int enAz, enCok; // the pages' left edge
  };
  for (const Adim &a : {Adim{{1280, 720}, 0, 0, 0}, Adim{{1280, 720}, 60, 20, 50}, Adim{{1280, 720}, 240, k, k},
                        Adim{{480, 800}, 0, k, k}, Adim{{480, 800}, 120, 1, 20}, Adim{{480, 800}, 240, 0, 0}}) {
    SCOPED_TRACE(a.zaman);
    if (v.size() != a.boyut) {
      v.resize(a.boyut);
      test::olaylariIsle();
    }
    yan->setCurrentTime(a.zaman);
    EXPECT_GE(v.gezici()->x(), a.enAz);
    EXPECT_LE(v.gezici()->x(), a.enCok);
    EXPECT_EQ(v.gezici()->width(), v.width() - 2 * v.gezici()->x());
    const bool yatay = a.boyut.width() > a.boyut.height();
    EXPECT_EQ(ust->isVisible(), !yatay);
    EXPECT_EQ(v.sesSutunu() && v.sesSutunu()->isVisible(), yatay);
    EXPECT_EQ(v.sesCubugu()->isVisible(), !yatay);
    EXPECT_EQ(eylem->geometry(), yatay ? QRect(1280 - k, 0, k, 720) : QRect(0, 800 - 72, 480, 72));
  }
}

// The audio page with its bar narrow and wide, and with the volume pop-up open.
TEST(GoruntuleyiciEkranGoruntusu, SesSayfasiDarGenisVeSesPenceresi) {
  SesOrtami o;
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));
  ASSERT_TRUE(sesYap(o.d.filePath(u"Gece Yolculuğu.ogg"_s), 100));
  ASSERT_TRUE(sesYap(o.d.filePath(u"ikinci.mp3"_s), 100));
  // A cover picture: warm stripes, so the blurred background shows its colours.
  QImage kapak(480, 480, QImage::Format_RGB32);
  kapak.fill(QColor(0xE6, 0x7E, 0x22));
  {
    QPainter p(&kapak);
    p.fillRect(QRect(0, 0, 480, 160), QColor(0x8E, 0x44, 0xAD));
    p.fillRect(QRect(0, 320, 480, 160), QColor(0x16, 0xA0, 0x85));
  }
  const QString kapakYolu = o.d.filePath(u"kapak.jpg"_s);
  ASSERT_TRUE(kapak.save(kapakYolu, "JPG", 90));
  auto l = o.liste({u"Gece Yolculuğu.ogg"_s, u"ikinci.mp3"_s}, kapakYolu);
  SesOynaticiServisi &s = SesOynaticiServisi::ornek();
  struct Boyut {
    const char *ad;
    QSize boyut;
  };
  for (const Boyut &b : {Boyut{"dar", {480, 800}}, Boyut{"genis", {1280, 720}}}) {
    SCOPED_TRACE(b.ad);
    MedyaGoruntuleyiciEkrani v(o.g.vt, l, 0);
    v.resize(b.boyut);
    v.show();
    ASSERT_TRUE(test::bekleKadar([&] { return s.oynuyor().deger() && s.konum().deger() > 0; }));
    SesKontrolCubugu *c = b.boyut.width() > b.boyut.height() ? v.sesSutunu() : v.sesCubugu();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isVisible());
    auto kaydet = [&](const char *ne) {
      test::olaylariIsle(500); // the cover decodes and the background blurs on workers
      const QString yol = test::ciktiKlasoru() +
                          u"/goruntuleyici_ses_%1_%2_%3.png"_s.arg(QString::fromLatin1(ne), QString::fromLatin1(b.ad),
                                                                   QGuiApplication::platformName());
      EXPECT_TRUE(v.grab().save(yol)) << yol.toStdString();
    };
    kaydet("cubuk");
    SesSeviyesiPopupButonu *ses = c->sesDugmesi();
    QTest::mouseClick(ses, Qt::LeftButton, {}, ses->rect().center());
    ASSERT_TRUE(ses->acik());
    kaydet("ses_penceresi");
    QTest::mouseClick(ses, Qt::LeftButton, {}, ses->rect().center());
  }
}

// A paired device's audio item with no copy here streams whole over the in-memory sync
// into ses_akis_indirilen, which the loopback stream server serves at /ses_akis/ to the
// audio player. An owner that does not offer the item leaves a retry row and nothing on
// disk or at the server; once it does, the row's tap plays the stream, which holds the
// owner's bytes; closing lets the stream go.
TEST(GoruntuleyiciSes, UzakSesButunAkistanCalarBasarisizdaTekrarSatiri) {
  SesOrtami o;
  UzakSesIkilisi k(o, u"parca.mp3"_s);
  ASSERT_TRUE(sesYap(k.dosya, 20));
  test::InternetAgi &ag = k.ag;
  const QString &dosya = k.dosya, &uuid = k.uuid, &akisDosyasi = k.akisDosyasi, &b = k.b;
  const auto &liste = k.liste;
  YerelAkisSunucusu &sunucu = k.sunucu;
  SesOynaticiServisi &s = SesOynaticiServisi::ornek();
  {
    MedyaGoruntuleyiciEkrani v(o.g.vt, liste, 0);
    v.resize(480, 800);
    v.show();
    // Not offered yet: the retry row, nothing registered, no file.
    ASSERT_TRUE(test::bekleKadar([&] { return v.sesAkisiBasarisizMi(uuid); }, 60000));
    QAbstractButton *tekrar = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (tekrar = v.findChild<QAbstractButton *>(u"sesAkisTekrarDene"_s)); }));
    EXPECT_EQ(tekrar->text(), AppL10n::t(u"ses_akis_basarisiz_tekrar_dene"_s));
    EXPECT_FALSE(sunucu.kaynak(YerelAkisSunucusu::Rota::sesAkis, uuid));
    EXPECT_FALSE(QFileInfo::exists(akisDosyasi));
    EXPECT_FALSE(s.uzakAkisAktifMi(uuid));

    k.sahibeKaydet();
    tekrar->click();
    ASSERT_TRUE(test::bekleKadar([&] { return s.oynuyor().deger() && s.uzakAkisAktifMi(uuid); }, 60000));
    EXPECT_FALSE(v.sesAkisiBasarisizMi(uuid));
    EXPECT_EQ(v.uzakSesUuid(), uuid);
    const QString yol = s.oynatici()->metinOzellik("path").value_or(QString());
    EXPECT_TRUE(yol.startsWith(sunucu.onek() + u"ses_akis/"_s));
    EXPECT_TRUE(sunucu.kaynak(YerelAkisSunucusu::Rota::sesAkis, uuid));
    ASSERT_TRUE(test::bekleKadar([&] { return QFileInfo(akisDosyasi).size() == QFileInfo(dosya).size(); }, 60000));
    QFile f(akisDosyasi), asil(dosya);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly) && asil.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == asil.readAll());
    EXPECT_TRUE(test::bekleKadar([&] { return s.konum().deger() > 300; }));
  }
  EXPECT_FALSE(s.oynuyor().deger());
  EXPECT_FALSE(sunucu.kaynak(YerelAkisSunucusu::Rota::sesAkis, uuid));
  EXPECT_FALSE(QFileInfo::exists(akisDosyasi));
  EXPECT_EQ(ag.s(b).akisSayisi(), 0);
}

// The owner of a remote audio stream gone while it plays, the stream still coming (A's
// line carries its file in about 15 s): A killed, which the server reports; A killed
// unseen by the server, its peer connection failing at B, which ends the stream short;
// A stalled (alive, sending nothing), which the play's waiting finds. Each time the play stops once, its position
// stored, every stream of A ended and its file gone, and the page's retry row says the
// owner went.
TEST(GoruntuleyiciSes, UzakSesSahibiGidinceDurur) {
  struct Satir {
    const char *ad;
    bool oldur;          // A's sync torn down (else alive, sending nothing)
    bool sunucuBildirir; // the server reports A offline
    bool bagDuser;       // B's end of the peer connection fails
    qint64 beklemeMs;    // the play's wait for data
    const char *neden;
  };
  const Satir tablo[] = {
      {"öldürüldü, sunucu gördü", true, true, false, 30'000, "sunucu çevrimdışı bildirdi"},
      // The failed connection closes B's session, which ends the stream short first.
      {"öldürüldü, bağlantı düştü", true, false, true, 30'000, "akış eksik bitti"},
      {"durdu", false, false, false, 3'000, "3 sn veri gelmedi"},
  };
  for (const Satir &r : tablo) {
    SCOPED_TRACE(r.ad);
    SesOrtami o;
    test::UzakLogYakalayici log;
    UzakSesIkilisi k(o, u"uzun.mp3"_s);
    ASSERT_TRUE(sesYap(k.dosya, 60, 128));
    k.sahibeKaydet();
    test::InternetAgi &ag = k.ag;
    const QString &uuid = k.uuid, &akisDosyasi = k.akisDosyasi, &a = k.a, &b = k.b;
    const auto &liste = k.liste;
    YerelAkisSunucusu &sunucu = k.sunucu;
    ag.f.saniyedeBayt = QFileInfo(k.dosya).size() / 15;
    SesOynaticiServisi &s = SesOynaticiServisi::ornek();
    // The sync's and the viewer's clock moves as real time passes.
    QElapsedTimer gecen;
    gecen.start();
    qint64 ilerletilen = 0;
    auto bekle = [&](const std::function<bool()> &kosul, int ms) {
      return test::bekleKadar(
          [&] {
            o.g.sahte.ilerlet(gecen.elapsed() - ilerletilen);
            ilerletilen = gecen.elapsed();
            return kosul();
          },
          ms);
    };

    MedyaGoruntuleyiciEkrani v(o.g.vt, liste, 0);
    v.uzakSesBeklemeSiniriMs = r.beklemeMs;
    v.resize(480, 800);
    v.show();
    ASSERT_TRUE(bekle([&] { return s.uzakAkisAktifMi(uuid) && s.oynuyor().deger() && s.konum().deger() >= 1500; },
                      60000))
        << log.hepsi().toStdString();
    const std::shared_ptr<BuyuyenAkisKaynagi> gelen = ag.s(b).akisKaynagi(uuid);
    ASSERT_TRUE(gelen && !gelen->tamMi());
    const qint64 konum = s.konum().deger();

    // A goes: nothing of it reaches B any more (nor of B it).
    for (const auto &[id, baglanti] : ag.f.baglantilar)
      if (baglanti)
        baglanti->sustur();
    if (r.oldur)
      ag.aygitlar[a].s.reset();
    if (r.bagDuser)
      for (const auto &[id, baglanti] : ag.f.baglantilar)
        if (baglanti && !baglanti->kapaliMi())
          baglanti->durumAyarla(WebrtcBaglantisi::Durum::basarisiz);
    ag.aktaricilar[b]->cevrimici[a] = !r.sunucuBildirir;
    ASSERT_TRUE(bekle([&] { return v.sesAkisiKoptuMu(uuid); }, 60000)) << log.hepsi().toStdString();
    EXPECT_EQ(log.say(u"SesAkis[%1]: sahibine ulaşılamıyor (%2)"_s.arg(uuid, QString::fromUtf8(r.neden))), 1)
        << log.hepsi().toStdString();
    EXPECT_EQ(log.say(u"sahibine ulaşılamıyor"_s), 1);
    EXPECT_TRUE(v.sesAkisiBasarisizMi(uuid));
    EXPECT_FALSE(s.oynuyor().deger());
    EXPECT_FALSE(s.uzakAkisAktifMi(uuid));
    EXPECT_TRUE(v.uzakSesUuid().isEmpty());
    EXPECT_EQ(ag.s(b).akisSayisi(), 0);
    EXPECT_FALSE(sunucu.kaynak(YerelAkisSunucusu::Rota::sesAkis, uuid));
    EXPECT_FALSE(QFileInfo::exists(akisDosyasi));
    EXPECT_TRUE(bekle([&] { return test::tamamla(o.g.vt.ogeler().ogeGetir(uuid))->sonKonumMs >= konum; }, 5000));
    QAbstractButton *tekrar = nullptr;
    ASSERT_TRUE(bekle([&] { return (tekrar = v.findChild<QAbstractButton *>(u"sesAkisTekrarDene"_s)); }, 5000));
    EXPECT_EQ(tekrar->text(), AppL10n::t(u"goruntuleyici_uzak_koptu"_s));
  }
}

// The offline row of a paired device's audio item whose copy lies in the remote cache:
// under the bar in portrait (low at the left in landscape); a tap keeps the copy offline
// (only marked, nothing comes), the next one asks, and only a yes drops the copy and the
// mark. A local item has no row.
TEST(GoruntuleyiciSes, UzakSesCevrimdisiSatiriKopyayiTutarVeBirakir) {
  SesOrtami o;
  const QString a(32, u'a');
  const QDateTime tarih(QDate(2024, 5, 1), QTime(10, 0));
  auto c = CihazlarCompanion::insert(a, u"Cihaz A"_s);
  c.guvenToken = test::kInternetTokeni;
  c.katman = 1;
  test::tamamla(o.g.vt.cihazlar().cihazKaydet(c));
  const QString klasor = klasorler::destek() + u"/uzak_medya/"_s + a;
  ASSERT_TRUE(QDir().mkpath(klasor));
  const QString kopya = klasor + u"/parca.ogg"_s;
  ASSERT_TRUE(sesYap(kopya, 30));
  const QString uuid(32, u'c');
  auto uzak = test::galeriKaydi(uuid, u"/yok/A"_s, u"parca.ogg"_s, u"ses"_s, tarih);
  uzak.cihazId = a;
  uzak.yerelOnbellekYolu = kopya;
  uzak.boyut = QFileInfo(kopya).size();
  o.g.kaydet({uzak});
  auto liste = o.liste({u"yerel.ogg"_s});
  ASSERT_TRUE(sesYap(o.d.filePath(u"yerel.ogg"_s), 5));
  liste->insert(liste->begin(), *test::tamamla(o.g.vt.ogeler().ogeGetir(uuid)));

  MedyaGoruntuleyiciEkrani v(o.g.vt, liste, 0);
  v.resize(480, 800);
  v.show();
  ASSERT_TRUE(test::bekleKadar([&] { return v.cevrimdisiSatiri() && v.cevrimdisiSatiri()->isVisible(); }));
  CevrimdisiSatiri *satir = v.cevrimdisiSatiri();
  EXPECT_EQ(satir->geometry().top(), v.sesCubugu()->geometry().bottom() + 1);
  EXPECT_EQ(satir->width(), v.width());
  EXPECT_EQ(satir->etiket(), AppL10n::t(u"ses_cevrimdisi_kaydet"_s));
  const auto satirOku = [&] { return *test::tamamla(o.g.vt.ogeler().ogeGetir(uuid)); };

  QTest::mouseClick(satir, Qt::LeftButton, {}, satir->rect().center());
  ASSERT_TRUE(test::bekleKadar([&] { return satirOku().cevrimdisiKayitli && !v.cevrimdisiKaydediliyor(uuid); }));
  EXPECT_TRUE(test::bekleKadar([&] { return satir->etiket() == AppL10n::t(u"ses_cevrimdisi_kaldir"_s); }));
  EXPECT_EQ(satir->renk(), QColor::fromRgba(CevrimdisiSatiri::kKayitliRengi));
  EXPECT_EQ(satirOku().yerelOnbellekYolu, kopya);
  EXPECT_TRUE(QFileInfo::exists(kopya));

  // Asked each time; no keeps the copy, yes drops it.
  for (const bool evet : {false, true}) {
    SCOPED_TRACE(evet);
    int soru = 0;
    v.cevrimdisiKaldirmaSorusu = [&soru, evet](Oge) -> QCoro::Task<bool> {
      ++soru;
      co_return evet;
    };
    QTest::mouseClick(satir, Qt::LeftButton, {}, satir->rect().center());
    ASSERT_TRUE(test::bekleKadar([&] { return soru == 1; }));
    test::olaylariIsle(200);
    EXPECT_EQ(satirOku().cevrimdisiKayitli, !evet);
    EXPECT_EQ(QFileInfo::exists(kopya), !evet);
    EXPECT_EQ(satirOku().yerelOnbellekYolu.isEmpty(), evet);
  }
  EXPECT_TRUE(test::bekleKadar([&] { return satir->etiket() == AppL10n::t(u"ses_cevrimdisi_kaydet"_s); }));

  // Landscape: low at the left, beside the controls' column.
  v.resize(800, 480);
  ASSERT_TRUE(test::bekleKadar([&] { return satir->geometry().left() == SesKontrolCubugu::kDikeyGenislik; }));
  EXPECT_EQ(satir->geometry().bottom(), v.height() - 8 - 1);
  EXPECT_EQ(satir->width(), int(0.42 * (v.width() - 2 * SesKontrolCubugu::kDikeyGenislik)));

  // A local audio item has none.
  v.resize(480, 800);
  v.gezici()->sayfayaGit(1);
  EXPECT_TRUE(test::bekleKadar([&] { return v.guncelIndex() == 1 && !satir->isVisible(); }));
}

// Pictures of a paired device's audio page with its offline row, not kept and kept, in
// the light and the dark theme, portrait and landscape, for a person to look at.
TEST(GoruntuleyiciEkranGoruntusu, UzakSesCevrimdisiSatiri) {
  SesOrtami o;
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));
  const QString a = o.cihazEkle();
  const QString klasor = klasorler::destek() + u"/uzak_medya/"_s + a;
  ASSERT_TRUE(QDir().mkpath(klasor));
  const QString kopya = klasor + u"/Akşam Şarkısı.ogg"_s;
  ASSERT_TRUE(sesYap(kopya, 60));
  const Tema onceki = SakinYuzey::gecerli();
  for (const bool kayitli : {false, true})
    for (const bool koyu : {false, true})
      for (const QSize boyut : {QSize(480, 800), QSize(1280, 720)}) {
        SCOPED_TRACE(testing::Message() << kayitli << koyu << boyut.width());
        SakinYuzey::uygula(koyu ? SakinYuzey::koyu(QColor(0x3F, 0x6F, 0xD8)) : SakinYuzey::acik(QColor(0x3F, 0x6F, 0xD8)));
        const QString uuid(32, u'd');
        auto uzak = test::galeriKaydi(uuid, u"/yok/A"_s, u"Akşam Şarkısı.ogg"_s, u"ses"_s,
                                      QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
        uzak.cihazId = a;
        uzak.yerelOnbellekYolu = kopya;
        uzak.cevrimdisiKayitli = kayitli;
        o.g.kaydet({uzak});
        auto liste = std::make_shared<std::vector<Oge>>(std::vector<Oge>{*test::tamamla(o.g.vt.ogeler().ogeGetir(uuid))});
        MedyaGoruntuleyiciEkrani v(o.g.vt, liste, 0);
        v.resize(boyut);
        v.show();
        ASSERT_TRUE(test::bekleKadar([&] { return v.cevrimdisiSatiri() && v.cevrimdisiSatiri()->isVisible(); }));
        EXPECT_EQ(v.cevrimdisiSatiri()->etiket(),
                  AppL10n::t(kayitli ? u"ses_cevrimdisi_kaldir"_s : u"ses_cevrimdisi_kaydet"_s));
        test::olaylariIsle(500);
        const QString yol = test::ciktiKlasoru() + u"/goruntuleyici_ses_cevrimdisi_%1_%2_%3_%4.png"_s.arg(
                                                       kayitli ? u"tutuluyor"_s : u"tutulmuyor"_s,
                                                       koyu ? u"koyu"_s : u"acik"_s,
                                                       boyut.width() > boyut.height() ? u"genis"_s : u"dar"_s,
                                                       QGuiApplication::platformName());
        EXPECT_TRUE(v.grab().save(yol)) << yol.toStdString();
      }
  SakinYuzey::uygula(onceki);
}

// A paired device's audio item with nothing to play yet: while its stream is awaited (a
// neighbour page starts nothing) the cover is dimmed under the buffering animation and
// offers no retry; once the attempt failed (no internet road here) the row offers the
// retry and the animation is gone. A copy in the remote cache never waits. Pictures of
// both, light and dark, for a person to look at.
TEST(GoruntuleyiciSes, UzakSesBeklemeKapagiVeTekrarSatiri) {
  SesOrtami o;
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));
  const QString a = o.cihazEkle();
  AkisGeri geri;
  const QString kopya = klasorler::destek() + u"/uzak_medya/"_s + a + u"/kopya.ogg"_s;
  ASSERT_TRUE(QDir().mkpath(QFileInfo(kopya).path()));
  ASSERT_TRUE(sesYap(kopya, 5));
  const QString bekleyen(32, u'e'), kopyali(32, u'f');
  const QDateTime tarih(QDate(2024, 5, 1), QTime(10, 0));
  auto uzak = test::galeriKaydi(bekleyen, u"/yok/A"_s, u"Gece Yürüyüşü.mp3"_s, u"ses"_s, tarih);
  uzak.cihazId = a;
  auto kopyaKaydi = test::galeriKaydi(kopyali, u"/yok/A"_s, u"kopya.ogg"_s, u"ses"_s, tarih);
  kopyaKaydi.cihazId = a;
  kopyaKaydi.yerelOnbellekYolu = kopya;
  o.g.kaydet({kopyaKaydi, uzak});
  auto liste = std::make_shared<std::vector<Oge>>(std::vector<Oge>{
      *test::tamamla(o.g.vt.ogeler().ogeGetir(kopyali)), *test::tamamla(o.g.vt.ogeler().ogeGetir(bekleyen))});

  auto kapak = [](QWidget *sayfa) { return sayfa ? sayfa->findChild<TamponAnimasyonu *>() : nullptr; };
  auto tekrar = [](QWidget *sayfa) {
    return sayfa ? sayfa->findChild<QAbstractButton *>(u"sesAkisTekrarDene"_s) : nullptr;
  };
  const Tema onceki = SakinYuzey::gecerli();
  for (const bool koyu : {false, true}) {
    SCOPED_TRACE(koyu);
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(QColor(0x3F, 0x6F, 0xD8)) : SakinYuzey::acik(QColor(0x3F, 0x6F, 0xD8)));
    auto resim = [&](QWidget *w, const QString &ne) {
      test::olaylariIsle(300);
      const QString yol = test::ciktiKlasoru() + u"/goruntuleyici_ses_uzak_%1_%2_%3.png"_s.arg(
                                                     ne, koyu ? u"koyu"_s : u"acik"_s, QGuiApplication::platformName());
      EXPECT_TRUE(w->grab().save(yol)) << yol.toStdString();
    };
    MedyaGoruntuleyiciEkrani v(o.g.vt, liste, 0);
    v.resize(480, 800);
    v.show();
    // The copy plays from the cache: no waiting, no retry.
    ASSERT_TRUE(test::bekleKadar([&] { return v.gezici()->sayfa(0) && v.gezici()->sayfa(1); }));
    EXPECT_EQ(kapak(v.gezici()->sayfa(0)), nullptr);
    EXPECT_EQ(tekrar(v.gezici()->sayfa(0)), nullptr);
    // The neighbour waits, and asks nothing of the owner.
    TamponAnimasyonu *t = kapak(v.gezici()->sayfa(1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tekrar(v.gezici()->sayfa(1)), nullptr);
    EXPECT_FALSE(v.sesAkisiBasarisizMi(bekleyen));
    v.gezici()->sayfa(1)->resize(v.size());
    resim(v.gezici()->sayfa(1), u"bekliyor"_s);

    // Current, it tries and fails: the retry row, no animation.
    v.gezici()->sayfayaGit(1);
    ASSERT_TRUE(test::bekleKadar([&] { return v.sesAkisiBasarisizMi(bekleyen) && tekrar(v.gezici()->sayfa(1)); }));
    EXPECT_EQ(kapak(v.gezici()->sayfa(1)), nullptr);
    EXPECT_EQ(tekrar(v.gezici()->sayfa(1))->text(), AppL10n::t(u"ses_akis_basarisiz_tekrar_dene"_s));
    EXPECT_FALSE(SesOynaticiServisi::ornek().uzakAkisAktifMi(bekleyen));
    resim(&v, u"basarisiz"_s);

    // The retry tries once more and ends the same way, the row back.
    // (The old page is deleted later, so the check is that another one stands there.)
    QWidget *const eski = v.gezici()->sayfa(1);
    tekrar(eski)->click();
    ASSERT_TRUE(test::bekleKadar([&] {
      return v.gezici()->sayfa(1) != eski && v.sesAkisiBasarisizMi(bekleyen) && tekrar(v.gezici()->sayfa(1));
    }));
    EXPECT_EQ(kapak(v.gezici()->sayfa(1)), nullptr);
  }
  SakinYuzey::uygula(onceki);
}
