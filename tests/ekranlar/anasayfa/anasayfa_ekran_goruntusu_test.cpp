// Pictures of the home page (light and dark, landscape and portrait, with pinned and
// social folders), the album list, the rename and delete dialogs and the sharing screen,
// for a person to look at. Generated photos, documents and audio files with their
// thumbnails; the pictures go to the test output folder.

#include "ekranlar/anasayfa/anasayfa_kapaklari.h"
#include "ekranlar/anasayfa/sosyal_medya_karti.h"
#include "ekranlar/anasayfa_test_yardim.h"
#include "ekranlar/galeri/album_ekrani.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "widgets/goruntu_yukleyici.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Photos with their own file as thumbnail, PDFs and MP3s, an album, a social folder.
void medyaUret(AnasayfaOrtami &o) {
  const QString kok = o.ev.yol() + QStringLiteral("/Resimler");
  QDir().mkpath(kok + "/wa");
  std::vector<OgelerCompanion> l;
  for (int i = 0; i < 18; ++i) {
    const QString ad = QStringLiteral("foto_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    QImage r(240, 180, QImage::Format_RGB32);
    // Steps of 37 degrees keep the 18 hues apart: photo 9 has 333, photo 10 wraps round to 10.
    r.fill(QColor::fromHsv((i * 37) % 360, 140, 210));
    QPainter p(&r);
    p.drawText(r.rect(), Qt::AlignCenter, ad);
    p.end();
    // The first three photos (f0 to f2) go to the social folder, the other fifteen to the main
    // one. The counts awaited in both tests rest on this split.
    const QString klasor = i < 3 ? kok + "/wa" : kok;
    r.save(klasor + u'/' + ad);
    auto k = o.oge(QStringLiteral("f%1").arg(i), klasor, ad, "resim", i, 180'000 + i * 1000);
    k.thumbnailYolu = klasor + u'/' + ad;
    l.push_back(k);
  }
  for (int i = 0; i < 6; ++i)
    l.push_back(o.oge(QStringLiteral("d%1").arg(i), kok,
                      QStringLiteral("rapor_%1.%2").arg(i).arg(i % 2 ? "docx" : "pdf"), "dokuman", i, 40'000));
  for (int i = 0; i < 5; ++i)
    l.push_back(o.oge(QStringLiteral("s%1").arg(i), kok,
                      QStringLiteral("kayit_%1.%2").arg(i).arg(i % 2 ? "m4a" : "mp3"), "ses", i, 3'000'000));
  o.kaydet(l);
  o.klasor(kok, std::nullopt);
  o.klasor(kok + "/wa", QStringLiteral("whatsapp"));
  const Album a = o.album("Tatil 🌊");
  const Album b = o.album("Doğum günü", 1);
  // Six photos, f3 to f8, none of them from the social folder; the delete dialog below is given
  // the same 6.
  for (int i = 3; i < 9; ++i)
    tamamla(o.vt.klasorler().albumeOgeEkle(a.id, QStringLiteral("f%1").arg(i)));
  tamamla(o.vt.klasorler().albumeOgeEkle(b.id, QStringLiteral("f12")));
  o.album("Boş albüm", 2);
  // Saved links for the links card, two of them in an album of links alone.
  const Album kanallar = o.album("Kanallar", 3);
  const char *baglantilar[][3] = {{"https://tv.ornek.test/haber.m3u8", "Haber kanalı", "canli"},
                                  {"https://radyo.ornek.test/akis.mp3", "Gece radyosu", "ses"},
                                  {"https://ornek.test/yazi", "Gezi yazısı", "sayfa"},
                                  {"https://video.ornek.test/film.mp4", "Kısa film", "video"}};
  for (int i = 0; i < 4; ++i) {
    const Baglanti bg = tamamla(
        o.vt.baglantilar().baglantiEkle(QString::fromLatin1(baglantilar[i][0]), QString::fromUtf8(baglantilar[i][1]),
                                        QString::fromLatin1(baglantilar[i][2]), QStringLiteral("b%1").arg(i)));
    // Only the first two links, the channel and the radio, join the album; the links card still
    // counts all four.
    if (i < 2)
      tamamla(o.vt.baglantilar().baglantiAlbumeEkle(kanallar.id, bg.id));
  }
  // The list puts the newest first, so f9, added last, leads it.
  for (const char *u : {"f5", "f2", "d1", "f9"})
    tamamla(SonGoruntulenenServisi::ekle(QString::fromLatin1(u)));
}

// Grabs `w` into a file such as anasayfa_acik_yatay_offscreen.png; the platform name keeps
// pictures from different platforms from overwriting each other. The result of the wait is not
// checked: after 5 s the picture is taken with whatever has been decoded.
void kaydet(QWidget &w, const QString &ad) {
  // The pictures decode on workers: wait until none is running, then a little more.
  bekleKadar([] { return GoruntuYukleyici::ornek().calisanSayisi() == 0; }, 5000);
  // The count is also zero before a decode has begun, so this pause gives late ones time to start
  // and be painted.
  olaylariIsle(400);
  const QString yol = ciktiKlasoru() + QStringLiteral("/anasayfa_") + ad + u'_' + QGuiApplication::platformName() +
                      QStringLiteral(".png");
  EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
}

// Holds a theme for one scope. The surface is set through a static call, so it outlasts a single
// widget; the destructor puts back the first seed in light, not the theme that stood before, so
// two of these should not be nested.
class TemaKapsami {
public:
  explicit TemaKapsami(Parlaklik p) { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p)); }
  ~TemaKapsami() { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik)); }
};

} // namespace

// Draws the same data four times, once for each pairing of brightness and shape, with a new screen
// each time. The folder is pinned beforehand so that its card is in the pictures too.
TEST(AnasayfaEkranGoruntusu, AcikKoyuYatayDikey) {
  AnasayfaOrtami o;
  medyaUret(o);
  tamamla(GezginSabitServisi::yukle());
  tamamla(GezginSabitServisi::ekle(o.ev.yol() + QStringLiteral("/Resimler")));
  struct Goruntu {
    const char *ad;
    Parlaklik parlaklik;
    QSize boyut;
  } goruntuler[] = {{"acik_yatay", Parlaklik::acik, {1280, 720}},
                    {"koyu_yatay", Parlaklik::koyu, {1280, 720}},
                    {"acik_dikey", Parlaklik::acik, {480, 1400}},
                    {"koyu_dikey", Parlaklik::koyu, {480, 1400}}};
  for (const Goruntu &g : goruntuler) {
    // Declared before the screen: the widgets are built under this theme and are destroyed before
    // it is put back.
    TemaKapsami tema(g.parlaklik);
    AnasayfaBaglantilari b;
    // Without a true answer here the page leaves the links card out, and the wait below would time
    // out.
    b.baglantilarVar = [] { return true; };
    AnasayfaEkrani ekran(o.vt, nullptr, std::move(b));
    ekran.resize(g.boyut);
    ekran.show();
    // 26 is 15 photos outside the social folder, 6 documents and 5 audio files. The cover
    // summaries run on the fake clock, so each try moves it by 500 ms; real waiting alone would
    // not bring them.
    ASSERT_TRUE(bekleKadar([&] {
      o.sahte.ilerlet(500);
      auto *tumu = qobject_cast<KlasorKapagi *>(ekran.kart("tumu"));
      auto *baglantilar = qobject_cast<BaglantilarKapagi *>(ekran.kart("baglantilar"));
      return ekran.gorunenKimlikler().contains("sosyal") && ekran.gorunenKimlikler().contains("son") && tumu &&
             tumu->sayi() == 26 && baglantilar && baglantilar->baglantiSayisi() == 4;
    }));
    kaydet(ekran, QString::fromLatin1(g.ad));
  }
}

// Takes the album list, its two dialogs, the sharing screen and the social apps screen in turn
// from one set of data.
TEST(AnasayfaEkranGoruntusu, AlbumListesiDiyaloglarVePaylasim) {
  AnasayfaOrtami o;
  medyaUret(o);
  TemaKapsami tema(Parlaklik::acik);
  {
    AlbumListeEkrani ekran(o.vt);
    ekran.resize(480, 900);
    ekran.show();
    // The four albums of medyaUret, the empty one among them.
    ASSERT_TRUE(bekleKadar([&] { return ekran.kartlar().size() == 4; }));
    kaydet(ekran, "album_listesi");
    AlbumAdDialogu ad("Tatil 🌊", &ekran);
    // open() returns at once, unlike exec(), so the dialog can be grabbed while it shows and then
    // rejected.
    ad.open();
    kaydet(ad, "album_ad_dialogu");
    ad.reject();
    AlbumSilDialogu sil("Tatil 🌊", 6, &ekran);
    sil.open();
    kaydet(sil, "album_sil_dialogu");
    sil.reject();
  }
  KayitliIletisim iletisim;
  IletisimArayuzu::kur(&iletisim);
  // Three devices that differ in layer, platform and user name: one name is empty and one holds
  // angle brackets, so the picture shows how a name that looks like markup is drawn.
  for (const auto &[id, katman, kullanici] :
       {std::tuple{"ev_pc", 1, ""}, {"annem", 1, "annem"}, {"ali", 2, "ali_<b>"}}) {
    auto c = CihazlarCompanion::insert(QString::fromLatin1(id), QStringLiteral("%1 cihazı").arg(id));
    c.katman = katman;
    c.guvenToken = QStringLiteral("t_") + id;
    c.platform = QString(id) == "ev_pc" ? QStringLiteral("pc") : QStringLiteral("android");
    c.kullaniciAdi = QString::fromLatin1(kullanici);
    tamamla(o.vt.cihazlar().cihazKaydet(c));
  }
  const std::vector<Album> albumler = tamamla(o.vt.klasorler().tumAlbumler());
  auto *paylasim = new AlbumPaylasimEkrani(o.vt, albumler.back());
  paylasim->resize(480, 900);
  paylasim->show();
  ASSERT_TRUE(bekleKadar([&] { return paylasim->yuklendi(); }));
  // Picked only once the screen has loaded, so that the picture shows a chosen device.
  paylasim->cihazSec("annem");
  kaydet(*paylasim, "album_paylasim");
  delete paylasim;
  // The social apps screen.
  SosyalMedyaEkrani sosyal(o.vt, nullptr);
  sosyal.resize(480, 900);
  sosyal.show();
  // One cover for the one social folder, with its three photos f0 to f2; the fake clock has to
  // move here as well.
  ASSERT_TRUE(bekleKadar([&] {
    o.sahte.ilerlet(500);
    return sosyal.kapaklar().size() == 1 && sosyal.kapaklar()[0]->sayi() == 3;
  }));
  kaydet(sosyal, "sosyal_medya_ekrani");
}
