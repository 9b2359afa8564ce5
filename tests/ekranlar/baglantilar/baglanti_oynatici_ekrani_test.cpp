// The link player on a real libmpv core (no audio output, the software road) against
// nginx on loopback serving ffmpeg-made HLS.

#include "destek/baslik_nginx.h"
#include "destek/test_ortami.h"
#include "ekranlar/baglantilar/baglanti_oynatici_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "l10n/app_l10n.h"
#include "platform/ekran_uyanik_tutucu.h"
#include "platform/tercih_deposu.h"
#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/video_motoru.h"
#include "tema/tema_servisi.h"
#include "tema/renk_islemleri.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

struct OynaticiOrtami {
  OynaticiOrtami() {
    qputenv("KAVILO_MPV_AO", "null");
    IzlemeKonumlari::ornekAyarla(std::make_unique<IzlemeKonumlari>(depo));
  }
  ~OynaticiOrtami() { IzlemeKonumlari::ornekAyarla(nullptr); }
  test::GeciciEv ev;
  QTemporaryDir kok;
  TercihDeposu depo{kok.path() + "/tercihler.json"};
  Veritabani v{kok.path() + "/kavilo.sqlite"};
};

Baglanti gecici(const QString &adres, qint64 id) {
  Baglanti b;
  b.id = id;
  b.uuid = u"gecici_"_s + QString::number(-id);
  b.adres = adres;
  b.baslik = u"geçici"_s;
  b.tur = u"video"_s;
  return b;
}

bool gorunur(const BaglantiOynaticiEkrani &e, const char *ad) {
  auto *w = e.findChild<QWidget *>(QString::fromLatin1(ad));
  return w && w->isVisibleTo(&e);
}

// ffmpeg writing a live HLS playlist in real time into `klasor`/`ad` (1 s segments, no
// EXT-X-ENDLIST while it runs): a sliding window of four, or an event playlist that
// keeps every segment. Killed when it goes.
class CanliHls {
public:
  CanliHls(const QString &klasor, const QString &ad, bool kayan) : yol_(klasor + u'/' + ad) {
    QDir().mkpath(yol_);
    QStringList a{u"-v"_s,      u"error"_s,     u"-re"_s,    u"-f"_s,       u"lavfi"_s,
                  u"-i"_s,      u"testsrc=size=160x120:rate=10:duration=300"_s,
                  u"-c:v"_s,    u"mpeg2video"_s, u"-g"_s,     u"10"_s,       u"-f"_s,
                  u"hls"_s,     u"-hls_time"_s, u"1"_s};
    if (kayan)
      a << u"-hls_list_size"_s << u"4"_s << u"-hls_flags"_s << u"delete_segments"_s;
    else
      a << u"-hls_playlist_type"_s << u"event"_s;
    a << u"-hls_segment_filename"_s << yol_ + u"/p%d.ts"_s << yol_ + u"/v.m3u8"_s;
    p_.start(u"ffmpeg"_s, a);
  }
  ~CanliHls() {
    p_.kill();
    p_.waitForFinished(5000);
  }
  // Three segments are out.
  bool hazir() {
    return p_.waitForStarted(10000) && test::bekleKadar([&] { return QFile::exists(yol_ + u"/p3.ts"_s); }, 30000);
  }

private:
  QString yol_;
  QProcess p_;
};

} // namespace

// A start link failing the gate makes no player and says why: the white error text on
// the black of the video area, under the application's style in either theme.
TEST(BaglantiOynaticiEkrani, GecmeyenAdresOynaticiKurmaz) {
  for (const Parlaklik p : {Parlaklik::acik, Parlaklik::koyu}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), p));
    OynaticiOrtami o;
    Baglanti b = gecici(u"file:///etc/passwd"_s, 3);
    BaglantiOynaticiEkrani e(o.v, b, {b});
    e.resize(640, 600);
    e.show();
    EXPECT_EQ(e.motor(), nullptr);
    EXPECT_FALSE(e.hata().isEmpty());
    EXPECT_TRUE(gorunur(e, "baglanti_oynatici_hatasi"));
    EXPECT_TRUE(
        e.findChild<QLabel *>("baglanti_oynatici_hatasi")->text().startsWith(AppL10n::t(u"baglanti_acilamadi"_s)));
    test::olaylariIsle(60);
    const QImage resim = e.grab().toImage();
    auto *alan = e.findChild<QWidget *>(u"baglanti_video_alani"_s);
    const QRect r(alan->mapTo(&e, QPoint(0, 0)), alan->size());
    for (const QPoint n : {r.bottomLeft() + QPoint(8, -8), QPoint(r.left() + r.width() / 4, r.center().y())})
      EXPECT_LT(qGray(resim.pixel(n)), 40) << int(p) << " " << n.x() << "," << n.y();
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}

// The play list's current row reads in either theme, and after a switch while the screen
// is open: its title stands out from the row it is highlighted with, and the row from
// the rest of the list (the dark theme's highlight was a white bar).
TEST(BaglantiOynaticiEkrani, SuankiSatirIkiTemadaOkunur) {
  auto uygula = [](Parlaklik p) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), p));
  };
  for (const auto &[ilk, sonra] : {std::pair{Parlaklik::acik, Parlaklik::koyu}, {Parlaklik::koyu, Parlaklik::acik}}) {
    uygula(ilk);
    OynaticiOrtami o;
    // Failing the gate: no player, the start link alone is the list, row 0 current.
    Baglanti b = gecici(u"file:///etc/passwd"_s, 3);
    b.baslik = u"Gece yayını WWW"_s;
    BaglantiOynaticiEkrani e(o.v, b, {b});
    e.resize(640, 600);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    auto *liste = e.findChild<QListWidget *>(u"oynatma_listesi"_s);
    ASSERT_NE(liste, nullptr);
    ASSERT_EQ(liste->currentRow(), 0);
    for (const Parlaklik p : {ilk, sonra}) {
      SCOPED_TRACE(p == Parlaklik::koyu ? "koyu" : "acik");
      uygula(p);
      test::olaylariIsle(60);
      const QImage r = liste->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const QRect satir = liste->visualItemRect(liste->item(0));
      ASSERT_FALSE(satir.isEmpty());
      const QColor zemin = r.pixelColor(satir.right() - 8, satir.center().y());
      ASSERT_GT(r.height(), satir.bottom() + 6);
      const QColor bos = r.pixelColor(satir.right() - 8, std::min(satir.bottom() + 20, r.height() - 2));
      // The title: the pixel farthest from the row's colour, right of the logo.
      QColor yazi = zemin;
      double en = 1;
      for (int y = satir.top() + 4; y < satir.bottom() - 4; ++y)
        for (int x = satir.left() + 56; x < satir.left() + 56 + 150; ++x) {
          const double k = renk::kontrastOrani(r.pixelColor(x, y), zemin);
          if (k > en) {
            en = k;
            yazi = r.pixelColor(x, y);
          }
        }
      EXPECT_GE(en, 4.5) << qPrintable(yazi.name()) << " on " << qPrintable(zemin.name());
      EXPECT_GT(std::abs(qGray(zemin.rgb()) - qGray(bos.rgb())), 6)
          << qPrintable(zemin.name()) << " beside " << qPrintable(bos.name());
      // Not a glaring bar: the row keeps the lightness side of the list it stands in.
      EXPECT_EQ(qGray(zemin.rgb()) > 127, qGray(bos.rgb()) > 127)
          << qPrintable(zemin.name()) << " beside " << qPrintable(bos.name());
    }
  }
  uygula(Parlaklik::acik);
}

// A 150 s VOD between a page and a missing entry: the headers per entry, the position
// saved and resumed once with its notice and action, capture into the row, the error
// of the missing entry with "CANLI", previous and next at the ends, full view and back.
TEST(BaglantiOynaticiEkrani, AgUzerindenOynatma) {
  OynaticiOrtami o;
  test::BaslikNginx n;
  if (!n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ASSERT_TRUE(test::hlsYap(n.klasor(), 150, u"vod"_s));
  const QString vodAdresi = n.adres(u"vod/v.m3u8"_s);
  Baglanti vod = test::tamamla(o.v.baglantilar().baglantiEkle(vodAdresi, u"Uzun\nfilm"_s, u"video"_s, u"vod1"_s));
  ASSERT_GT(vod.id, 0);
  vod.kaynak = u"http://ad:gizli@127.0.0.1:9/sayfa?q=1#parca"_s;
  Baglanti sayfa = gecici(u"https://example.test/"_s, 40);
  sayfa.tur = u"sayfa"_s;
  const Baglanti eksik = gecici(n.adres(u"yok.m3u8"_s), 41);
  // A live stream: an event playlist ffmpeg keeps growing in real time.
  QDir().mkpath(n.klasor() + u"/canli"_s);
  QProcess canli;
  canli.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-re"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                            u"testsrc=size=160x120:rate=10:duration=120"_s, u"-c:v"_s, u"mpeg2video"_s, u"-g"_s,
                            u"10"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s, u"1"_s, u"-hls_playlist_type"_s, u"event"_s,
                            u"-hls_segment_filename"_s, n.klasor() + u"/canli/p%d.ts"_s,
                            n.klasor() + u"/canli/v.m3u8"_s});
  ASSERT_TRUE(canli.waitForStarted(10000));
  struct Bitir {
    QProcess &p;
    ~Bitir() {
      p.kill();
      p.waitForFinished(5000);
    }
  } bitir{canli};
  ASSERT_TRUE(test::bekleKadar([&] { return QFile::exists(n.klasor() + u"/canli/p2.ts"_s); }, 30000));
  const Baglanti kisa = gecici(n.adres(u"canli/v.m3u8"_s), -7);
  std::vector<Baglanti> liste{sayfa, vod, kisa, eksik};

  {
    BaglantiOynaticiEkrani e(o.v, vod, liste);
    e.resize(640, 600);
    e.show();
    ASSERT_NE(e.motor(), nullptr);
    ASSERT_EQ(e.parcalar().size(), 3u); // the page is dropped
    EXPECT_EQ(e.simdiki(), 0);
    EXPECT_EQ(e.findChild<QLabel *>("baglanti_oynatici_basligi")->text(), u"Uzun film"_s);
    ASSERT_TRUE(test::bekleKadar([&] { return e.oynuyor() && e.sureMs() > 140'000 && e.videoVar(); }, 60000))
        << e.hata().toStdString();
    EXPECT_TRUE(gorunur(e, "kare_al"));
    EXPECT_TRUE(gorunur(e, "kaydirici"));
    EXPECT_EQ(e.findChild<QLabel *>("sure_yazisi")->text(), u"02:30"_s);
    EXPECT_FALSE(e.findChild<QToolButton *>("onceki")->isEnabled());
    // Headers of the stored link: the source without credentials or fragment.
    const QStringList l = n.satirlar();
    ASSERT_FALSE(l.isEmpty());
    for (const QString &s : l) {
      EXPECT_TRUE(s.startsWith(u"/vod/"_s)) << s.toStdString();
      EXPECT_EQ(s.section(u'|', 1, 2), u"http://127.0.0.1:9/sayfa?q=1|http://127.0.0.1:9"_s) << s.toStdString();
    }

    // Capture by hand into the stored row.
    test::tamamla(e.kareYakala());
    auto satir = test::tamamla(o.v.baglantilar().ustBaglantiAdresle(vodAdresi));
    ASSERT_TRUE(satir);
    EXPECT_FALSE(satir->kucukResimYolu.isEmpty());
    EXPECT_TRUE(QFile::exists(satir->kucukResimYolu));

    // Seek to a minute; the throttled save keeps it (at most 10 s later).
    e.ara(60'000);
    ASSERT_TRUE(test::bekleKadar(
        [&] {
          auto k = test::tamamla(IzlemeKonumlari::ornek()->oku(u"baglanti_vod1"_s));
          return k && k->count() >= 60'000;
        },
        40000));

    // Full view: only the picture; back leaves it first.
    test::tamamla(e.tamEkranDegistir());
    EXPECT_TRUE(e.tamGorunum());
    EXPECT_FALSE(gorunur(e, "baglanti_oynatici_basligi"));
    EXPECT_FALSE(gorunur(e, "oynatma_listesi"));
    EXPECT_TRUE(gorunur(e, "tam_kaydirici"));
    EXPECT_TRUE(e.geriYakala());
    ASSERT_TRUE(test::bekleKadar([&] { return !e.tamGorunum(); }));
    EXPECT_FALSE(e.geriYakala());
    EXPECT_TRUE(gorunur(e, "oynatma_listesi"));

    // The temporary live entry plays without a capture button.
    e.git(1);
    ASSERT_TRUE(test::bekleKadar([&] { return e.simdiki() == 1 && e.oynuyor() && e.videoVar(); }, 30000))
        << e.hata().toStdString();
    EXPECT_TRUE(e.hata().isEmpty());
    EXPECT_FALSE(gorunur(e, "kare_al"));

    // The missing last entry: its error under the fixed text, no times, no capture;
    // next at the end does nothing.
    e.git(2);
    ASSERT_TRUE(test::bekleKadar([&] { return e.simdiki() == 2 && !e.hata().isEmpty(); }, 30000))
        << e.simdiki() << " " << e.hata().toStdString();
    EXPECT_TRUE(gorunur(e, "baglanti_oynatici_hatasi"));
    EXPECT_TRUE(e.kontrollerGorunur());
    EXPECT_EQ(e.findChild<QLabel *>("konum_yazisi")->text(), u"CANLI"_s);
    EXPECT_FALSE(gorunur(e, "kaydirici"));
    EXPECT_FALSE(gorunur(e, "kare_al"));
    EXPECT_FALSE(e.findChild<QToolButton *>("sonraki")->isEnabled());

    e.git(3);
    test::olaylariIsle(200);
    EXPECT_EQ(e.simdiki(), 2);
  }
  EXPECT_TRUE(test::bekleKadar([] { return VideoMotoru::canliSayisi() == 0; }, 20000));

  {
    // Reopened: resumed at the saved minute with the notice; its action goes to the start.
    const auto kayitli = test::tamamla(IzlemeKonumlari::ornek()->oku(u"baglanti_vod1"_s));
    ASSERT_TRUE(kayitli);
    BaglantiOynaticiEkrani e(o.v, vod, {vod});
    e.resize(640, 600);
    e.show();
    ASSERT_TRUE(test::bekleKadar([&] { return gorunur(e, "devam_bildirimi"); }, 60000));
    const QString yazi = e.findChild<QWidget *>("devam_bildirimi")->findChild<QLabel *>()->text();
    EXPECT_EQ(yazi, AppL10n::t(u"yayin_devam_et"_s, {{u"t"_s, devamZamani(kayitli->count())}}));
    // The sought minute or later: the entry played on (saved every 10 s) while the
    // steps above ran, for longer on a loaded machine; within the 150-s clip.
    EXPECT_GE(kayitli->count(), 60'000);
    EXPECT_LT(kayitli->count(), 150'000);
    ASSERT_TRUE(test::bekleKadar([&] { return e.konumMs() >= 55'000; }, 30000));
    e.findChild<QToolButton *>("devam_basa")->click();
    EXPECT_FALSE(gorunur(e, "devam_bildirimi"));
    ASSERT_TRUE(test::bekleKadar([&] { return e.konumMs() < 20'000; }, 30000));
  }
  EXPECT_TRUE(test::bekleKadar([] { return VideoMotoru::canliSayisi() == 0; }, 20000));
}

// Live playlists (a sliding window, a growing event playlist; neither ends) show "CANLI"
// and no slider or duration from their first report on, in both views, although libmpv
// gives them a growing duration; a VOD beside them shows its length and the slider.
TEST(BaglantiOynaticiEkrani, CanliYayinCanliGosterilir) {
  OynaticiOrtami o;
  test::BaslikNginx n;
  if (!n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ASSERT_TRUE(test::hlsYap(n.klasor(), 20, u"vod"_s));
  CanliHls kayan(n.klasor(), u"kayan"_s, true);
  CanliHls olay(n.klasor(), u"olay"_s, false);
  ASSERT_TRUE(kayan.hazir());
  ASSERT_TRUE(olay.hazir());
  struct Durum {
    const char *ad;
    QString yol;
    bool canli;
  };
  for (const Durum &d : {Durum{"kayan", u"kayan/v.m3u8"_s, true}, Durum{"olay", u"olay/v.m3u8"_s, true},
                         Durum{"vod", u"vod/v.m3u8"_s, false}}) {
    SCOPED_TRACE(d.ad);
    {
      const Baglanti b = gecici(n.adres(d.yol), -3);
      BaglantiOynaticiEkrani e(o.v, b, {b});
      e.resize(640, 600);
      e.show();
      ASSERT_NE(e.motor(), nullptr);
      // Three seconds of play, watching every report on the way.
      qint64 enCokSure = 0;
      bool kaydiriciGoruldu = false;
      ASSERT_TRUE(test::bekleKadar(
          [&] {
            enCokSure = std::max(enCokSure, e.sureMs());
            kaydiriciGoruldu = kaydiriciGoruldu || gorunur(e, "kaydirici");
            return e.oynuyor() && e.videoVar() && e.konumMs() > 3000;
          },
          60000))
          << e.hata().toStdString();
      EXPECT_TRUE(e.hata().isEmpty());
      if (d.canli) {
        EXPECT_EQ(enCokSure, 0);
        EXPECT_FALSE(kaydiriciGoruldu);
        EXPECT_EQ(e.findChild<QLabel *>("konum_yazisi")->text(), u"CANLI"_s);
        EXPECT_FALSE(gorunur(e, "sure_yazisi"));
      } else {
        EXPECT_GE(e.sureMs(), 19'000);
        EXPECT_LE(e.sureMs(), 21'000);
        EXPECT_TRUE(gorunur(e, "kaydirici"));
        EXPECT_EQ(e.findChild<QLabel *>("sure_yazisi")->text(), u"00:20"_s);
        EXPECT_NE(e.findChild<QLabel *>("konum_yazisi")->text(), u"CANLI"_s);
      }
      test::tamamla(e.tamEkranDegistir());
      ASSERT_TRUE(e.tamGorunum());
      EXPECT_EQ(gorunur(e, "tam_kaydirici"), !d.canli);
      EXPECT_FALSE(gorunur(e, "kaydirici")); // the normal view's row is gone
    }
    EXPECT_TRUE(test::bekleKadar([] { return VideoMotoru::canliSayisi() == 0; }, 20000));
  }
}

// Minimising the window or hiding it (to the tray) pauses the picture, and it stays
// paused when the window comes back; the display is kept awake only while it plays, and
// the screen lets go of it when it closes.
TEST(BaglantiOynaticiEkrani, KucultunceDuraklarOynarkenUyanikTutar) {
  OynaticiOrtami o;
  test::BaslikNginx n;
  if (!n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ASSERT_TRUE(test::hlsYap(n.klasor(), 60, u"vod"_s));
  const int onceki = EkranUyanikTutucu::sahipSayisi();
  QWidget pencere;
  auto *duzen = new QVBoxLayout(&pencere);
  const Baglanti b = gecici(n.adres(u"vod/v.m3u8"_s), -5);
  auto *e = new BaglantiOynaticiEkrani(o.v, b, {b});
  duzen->addWidget(e);
  pencere.resize(640, 600);
  pencere.show();
  auto oynarken = [&] { return test::bekleKadar([&] { return e->oynuyor() && e->videoVar(); }, 60000); };
  ASSERT_TRUE(oynarken()) << e->hata().toStdString();
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), onceki + 1);

  // Paused by hand: let go.
  e->oynatDuraklat();
  ASSERT_TRUE(test::bekleKadar([&] { return !e->oynuyor(); }, 20000));
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), onceki);
  e->oynatDuraklat();
  ASSERT_TRUE(oynarken());
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), onceki + 1);

  for (const char *yol : {"kucult", "gizle"}) {
    SCOPED_TRACE(yol);
    if (std::string_view(yol) == "kucult")
      pencere.showMinimized();
    else
      pencere.hide();
    ASSERT_TRUE(test::bekleKadar([&] { return !e->oynuyor(); }, 20000));
    EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), onceki);
    const qint64 konum = e->konumMs();
    pencere.showNormal();
    test::olaylariIsle(1500);
    EXPECT_FALSE(e->oynuyor()); // coming back does not resume
    EXPECT_LT(e->konumMs() - konum, 500);
    EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), onceki);
    e->oynatDuraklat();
    ASSERT_TRUE(oynarken());
    EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), onceki + 1);
  }

  // Closed while playing.
  delete e;
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), onceki);
  EXPECT_TRUE(test::bekleKadar([] { return VideoMotoru::canliSayisi() == 0; }, 20000));
}

// Pictures for a person to look at, light and dark: a VOD from nginx playing, a growing
// live playlist ("CANLI"), an entry answering 404 (the error), the full view with its
// controls.
TEST(BaglantiOynaticiEkranGoruntusu, AcikVeKoyu) {
  OynaticiOrtami o;
  test::BaslikNginx n;
  if (!n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ASSERT_TRUE(test::hlsYap(n.klasor(), 20, u"vod"_s));
  CanliHls olay(n.klasor(), u"olay"_s, false);
  ASSERT_TRUE(olay.hazir());
  AppL10n::sifirla();
  test::tamamla(AppL10n::baslat(o.depo));
  for (const auto &[tema, p] : {std::pair("acik", Parlaklik::acik), std::pair("koyu", Parlaklik::koyu)}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), p));
    auto kaydet = [&](QWidget *e, const char *ad) {
      test::olaylariIsle(100);
      const QString yol = test::ciktiKlasoru() + u"/baglanti_oynatici_%1_%2.png"_s.arg(QLatin1String(tema), ad);
      EXPECT_TRUE(e->grab().save(yol)) << yol.toStdString();
    };
    Baglanti vod = gecici(n.adres(u"vod/v.m3u8"_s), -1), canli = gecici(n.adres(u"olay/v.m3u8"_s), -2),
             yok = gecici(n.adres(u"yok/v.m3u8"_s), -3);
    vod.baslik = u"Gece filmi"_s;
    canli.baslik = u"Canlı yayın"_s;
    yok.baslik = u"Kayıp yayın"_s;
    for (const Baglanti &b : {vod, canli}) {
      BaglantiOynaticiEkrani e(o.v, b, {vod, canli, yok});
      e.resize(640, 600);
      e.show();
      ASSERT_TRUE(test::bekleKadar([&] { return e.oynuyor() && e.videoVar() && e.konumMs() > 1000; }, 60000))
          << e.hata().toStdString();
      kaydet(&e, b.id == vod.id ? "oynuyor" : "canli");
      if (b.id == vod.id) {
        e.findChild<QToolButton *>(u"tam_ekran"_s)->click();
        ASSERT_TRUE(test::bekleKadar([&] { return e.tamGorunum() && gorunur(e, "tam_geri"); }));
        kaydet(&e, "tam_gorunum");
      }
    }
    BaglantiOynaticiEkrani e(o.v, yok, {vod, canli, yok});
    e.resize(640, 600);
    e.show();
    ASSERT_TRUE(test::bekleKadar([&] { return !e.hata().isEmpty(); }, 30000));
    kaydet(&e, "hata");
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  AppL10n::sifirla();
  EXPECT_TRUE(test::bekleKadar([] { return VideoMotoru::canliSayisi() == 0; }, 20000));
}
