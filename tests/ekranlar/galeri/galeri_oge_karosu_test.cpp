// The gallery cell drawer: what each kind and state of item shows, hit areas, the big
// picture refused by the allocation limit, one repaint per arrival, and a sheet of cells
// saved for a person to look at.

#include "destek/test_ortami.h"
#include "ekranlar/galeri/galeri_oge_karosu.h"
#include "ekranlar/png_basligi.h"
#include "tema/sakin_yuzey.h"
#include "turev/goruntu_cozucu.h"
#include "turev/goruntu_onbellegi.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/thumbnail/uzak_thumbnail.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Builds a gallery item with the fields these tests read. An empty cihaz makes a local item, and a
// value such as "tel" makes a remote one. The size is non-zero because an item of size 0 shows no
// size chip.
Oge oge(const QString &uuid, const QString &ad, const QString &tur, const QString &cihaz = {}) {
  Oge o;
  o.uuid = uuid;
  o.dosyaAdi = ad;
  o.tur = tur;
  o.cihazId = cihaz;
  o.boyut = 2 * 1048576;
  o.thumbHataBoyut = -1;
  return o;
}

// The per-cell state for a given screen: tur is the type the screen is filtered to, empty for the
// mixed gallery, and karo asks for tiles where audio and document screens would otherwise use
// bands or rows.
GaleriHucreDurumu ekran(const char *tur, bool karo = false) {
  GaleriHucreDurumu d;
  d.ekranTuru = QString::fromLatin1(tur);
  d.dosyaKaroGorunumu = karo;
  return d;
}

// An opaque white canvas, so that a tint or glow shows up as a difference between channels that
// start out equal.
QImage tuval(QSize s) {
  QImage r(s, QImage::Format_ARGB32_Premultiplied);
  r.fill(Qt::white);
  return r;
}

// Paints the cell until no more pictures are on their way (each arrival asks for a repaint).
QImage son(GaleriOgeKarosu &k, const Oge &o, const GaleriHucreDurumu &d, QSize s = {180, 200}) {
  // Each round paints on a fresh canvas and then waits for a repaint request. The first round that
  // stays quiet for 1500 ms returns its image. If all six rounds are answered by another request,
  // the caller gets a blank white canvas, which the pixel checks reject.
  for (int i = 0; i < 6; ++i) {
    QImage r = tuval(s);
    {
      // The inner block ends the painter before the image is returned, since an image should not
      // be handed on while it is still being painted.
      QPainter p(&r);
      k.ciz(p, QRect(QPoint(), s), o, d);
    }
    // The spy starts after painting, so it sees requests delivered while wait runs the event loop,
    // not one emitted inside ciz itself.
    QSignalSpy istek(&k, &GaleriHucreCizici::yenidenCiz);
    if (!istek.wait(1500)) // decodes share the worker pool with the thumbnail service
      return r;
  }
  return tuval(s);
}

} // namespace

TEST(GaleriOgeKarosu, HucreTuruEkranaGore) {
  // The cell kind depends on the item's type, the screen's type and the tile switch together.
  // Audio becomes a band only on the audio screen without tiles; on the document screen it stays a
  // card. An unknown type such as "gizem" falls back to the picture tile.
  const struct {
    const char *tur, *ekranTuru;
    bool karo;
    HucreTuru beklenen;
  } durumlar[] = {
      {"ses", "", false, HucreTuru::SesKarti},
      {"ses", "ses", false, HucreTuru::SesBandi},
      {"ses", "ses", true, HucreTuru::ResimKarosu},
      {"ses", "dokuman", false, HucreTuru::SesKarti},
      {"dokuman", "dokuman", false, HucreTuru::DokumanSatiri},
      {"dokuman", "dokuman", true, HucreTuru::ResimKarosu},
      {"dokuman", "", false, HucreTuru::ResimKarosu},
      {"resim", "dokuman", false, HucreTuru::ResimKarosu},
      {"gizem", "", false, HucreTuru::ResimKarosu},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(hucreTuru(oge(u"u"_qs, u"a"_qs, QString::fromLatin1(d.tur)), ekran(d.ekranTuru, d.karo)), d.beklenen)
        << d.tur << " / " << d.ekranTuru << " / " << d.karo;
}

// Checks the decisions behind the glow and badges through free functions, without painting, so a
// wrong rule is told apart from a wrong drawing.
TEST(GaleriOgeKarosu, ParlamaVeRozetKararlari) {
  Oge cevrimdisiUzak = oge(u"u"_qs, u"a.jpg"_qs, u"resim"_qs, u"tel"_qs);
  cevrimdisiUzak.yerelOnbellekYolu = u"/destek/uzak_medya/a.jpg"_qs;
  cevrimdisiUzak.cevrimdisiKayitli = true;
  // Both an offline copy and a medium-size copy: green wins.
  EXPECT_EQ(parlamaRengi(cevrimdisiUzak, true), std::optional<QColor>(QColor(0x2E, 0x7D, 0x32)));
  // Without the offline copy the same remote picture glows blue. The next two checks pass true as
  // well and still get no glow, because one item is a video and the other is local.
  EXPECT_EQ(parlamaRengi(oge(u"u"_qs, u"a.jpg"_qs, u"resim"_qs, u"tel"_qs), true),
            std::optional<QColor>(QColor(0x15, 0x65, 0xC0)));
  EXPECT_EQ(parlamaRengi(oge(u"u"_qs, u"a.mp4"_qs, u"video"_qs, u"tel"_qs), true), std::nullopt);
  EXPECT_EQ(parlamaRengi(oge(u"u"_qs, u"a.jpg"_qs, u"resim"_qs), true), std::nullopt);

  GaleriHucreDurumu normal, secim, kaydediliyor, giden;
  secim.secimModu = true;
  kaydediliyor.cevrimdisiKaydediliyor = true;
  giden.gidenRozeti = true;
  Oge yedekli = oge(u"y"_qs, u"b.jpg"_qs, u"resim"_qs);
  // A local item that names a backing-up device earns the sync badge in the corner.
  yedekli.yedekleyenCihazId = u"tel"_qs;
  const Oge uzak = oge(u"r"_qs, u"c.jpg"_qs, u"resim"_qs, u"tel"_qs);
  Oge bos = oge(u"z"_qs, u"d.jpg"_qs, u"resim"_qs);
  bos.boyut = 0;
  // The size chip and the offline badge exclude each other: no row expects both. Selection mode
  // hides the offline badge and brings the chip back, and a save in progress already counts as
  // offline for the badge. The outgoing mark is an up arrow on a remote item but the sync badge on
  // a local one.
  const struct {
    const char *ad;
    Oge o;
    GaleriHucreDurumu d;
    bool boyutCipi, cevrimdisi;
    KoseRozeti kose;
  } durumlar[] = {
      {"yerel", oge(u"l"_qs, u"a.jpg"_qs, u"resim"_qs), normal, true, false, KoseRozeti::Yok},
      {"yerel boyutsuz", bos, normal, false, false, KoseRozeti::Yok},
      {"yedeklenmiş", yedekli, normal, true, false, KoseRozeti::Senkron},
      {"uzak", uzak, normal, true, false, KoseRozeti::Yok},
      {"uzak çevrimdışı", cevrimdisiUzak, normal, false, true, KoseRozeti::Yok},
      {"uzak çevrimdışı seçimde", cevrimdisiUzak, secim, true, false, KoseRozeti::Yok},
      {"uzak kaydediliyor", uzak, kaydediliyor, false, true, KoseRozeti::Yok},
      {"giden uzak", uzak, giden, true, false, KoseRozeti::YukariOk},
      {"giden yerel", oge(u"l"_qs, u"a.jpg"_qs, u"resim"_qs), giden, true, false, KoseRozeti::Senkron},
  };
  for (const auto &d : durumlar) {
    EXPECT_EQ(boyutCipiGorunur(d.o, d.d), d.boyutCipi) << d.ad;
    EXPECT_EQ(cevrimdisiRozetiGorunur(d.o, d.d), d.cevrimdisi) << d.ad;
    EXPECT_EQ(koseRozeti(d.o, d.d), d.kose) << d.ad;
  }
  // What a tap on the offline badge leads to: a saved item asks before removing its copy, an
  // unsaved remote one starts saving, and a local item has nothing to do even when it is backed
  // up.
  EXPECT_EQ(cevrimdisiEylemi(cevrimdisiUzak, false), CevrimdisiEylem::KaldirmaOnayi);
  EXPECT_EQ(cevrimdisiEylemi(uzak, false), CevrimdisiEylem::Kaydet);
  EXPECT_EQ(cevrimdisiEylemi(uzak, true), CevrimdisiEylem::Hicbiri); // a second quick tap starts nothing
  EXPECT_EQ(cevrimdisiEylemi(yedekli, false), CevrimdisiEylem::Hicbiri);
}

// Layout and hit testing must agree: the test takes a rectangle from resimKarosuDuzeni and expects
// alan to recognise its centre, so moving a badge in one place only would fail here.
TEST(GaleriOgeKarosu, DuzenVeTiklamaAlanlari) {
  GaleriOgeKarosu k(nullptr);
  const QRect hucre(0, 0, 180, 200);
  // A video with a corner badge: the play mark sits left of the badge.
  GaleriHucreDurumu giden;
  giden.gidenRozeti = true;
  const Oge video = oge(u"v"_qs, u"film.mp4"_qs, u"video"_qs);
  const ResimKarosuDuzeni d = resimKarosuDuzeni(hucre, video, giden);
  // Asserted first, because comparing positions with an empty badge rectangle would prove nothing.
  ASSERT_FALSE(d.koseRozeti.isEmpty());
  EXPECT_LT(d.videoIsareti.right(), d.koseRozeti.left());
  EXPECT_DOUBLE_EQ(d.videoIsareti.top(), d.koseRozeti.top());
  // Without a badge it takes the corner.
  EXPECT_DOUBLE_EQ(resimKarosuDuzeni(hucre, video, {}).videoIsareti.right(), d.koseRozeti.right());

  Oge cevrimdisi = oge(u"c"_qs, u"a.jpg"_qs, u"resim"_qs, u"tel"_qs);
  cevrimdisi.cevrimdisiKayitli = true;
  const ResimKarosuDuzeni cd = resimKarosuDuzeni(hucre, cevrimdisi, {});
  ASSERT_FALSE(cd.cevrimdisiRozeti.isEmpty());
  EXPECT_TRUE(cd.boyutCipi.isEmpty());
  EXPECT_EQ(k.alan(hucre, cd.cevrimdisiRozeti.center().toPoint(), cevrimdisi, {}), GaleriHucreAlani::CevrimdisiRozeti);
  EXPECT_EQ(k.alan(hucre, QPoint(90, 60), cevrimdisi, {}), GaleriHucreAlani::Hucre);
  // A cell part-way through its deletion animation takes no clicks: the point that hit the cell
  // just above now hits nothing.
  GaleriHucreDurumu siliniyor;
  siliniyor.silinme = 0.5;
  EXPECT_EQ(k.alan(hucre, QPoint(90, 60), cevrimdisi, siliniyor), GaleriHucreAlani::Hicbiri);
  // The band of a remote audio item offers the offline button; a local one has none.
  const QRect bant(0, 0, 400, 72);
  const Oge ses = oge(u"s"_qs, u"şarkı.mp3"_qs, u"ses"_qs, u"tel"_qs);
  // The point is x = 400 - 4 - 24 = 372, near the right end of the band, and y = 36, half of its
  // 72 px height. For the local item below, the same point belongs to the cell as a whole.
  EXPECT_EQ(k.alan(bant, QPoint(400 - 4 - 24, 36), ses, ekran("ses")), GaleriHucreAlani::CevrimdisiRozeti);
  EXPECT_EQ(k.alan(bant, QPoint(400 - 4 - 24, 36), oge(u"s"_qs, u"a.mp3"_qs, u"ses"_qs), ekran("ses")),
            GaleriHucreAlani::Hucre);
}

TEST(GaleriOgeKarosu, DevResimYerTutucuyaDusmeVeTekYenidenCizim) {
  GeciciEv ev;
  QTemporaryDir d;
  const QString dev = d.filePath(u"dev.png"_qs);
  {
    // The file holds only what devPngBasligi returns for a 30000 x 30000 picture. At four bytes a
    // pixel that would take about 3.6 GB, while the file on disk stays tiny. The block closes the
    // file so its bytes are written before the decoder opens it.
    QFile f(dev);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(devPngBasligi(30000, 30000));
  }
  EXPECT_TRUE(GoruntuCozucu::coz(dev, 240).isNull());

  GaleriOgeKarosu k(nullptr);
  // Ten paints of a tile before its picture arrives: one repaint after it.
  QImage iyi(480, 360, QImage::Format_RGB32);
  iyi.fill(Qt::blue);
  Oge mavi = oge(u"mavi"_qs, u"mavi.jpg"_qs, u"resim"_qs);
  mavi.thumbnailYolu = d.filePath(u"mavi.jpg"_qs);
  ASSERT_TRUE(iyi.save(mavi.thumbnailYolu, "JPG"));
  // Connected before the first paint, so that every request is counted.
  QSignalSpy istek(&k, &GaleriHucreCizici::yenidenCiz);
  QImage r = tuval({180, 200});
  {
    QPainter p(&r);
    // All ten paints run without returning to the event loop, so each of them finds the picture
    // still missing and could ask for it again.
    for (int i = 0; i < 10; ++i)
      k.ciz(p, QRect(0, 0, 180, 200), mavi, {});
  }
  ASSERT_TRUE(bekleKadar([&] { return istek.count() > 0; }));
  // Leaves time for surplus requests to turn up. Checking the count as soon as the first one
  // arrives would miss a late second one.
  olaylariIsle(50);
  EXPECT_EQ(istek.count(), 1);
  // The signal's first argument is the uuid of the item to repaint.
  EXPECT_EQ(istek.first().first().toString(), u"mavi"_qs);

  // The stored thumbnail is the huge picture (an item whose file is gone, so the repair
  // finds nothing to remake it from).
  Oge o = oge(u"dev"_qs, u"dev.png"_qs, u"resim"_qs);
  o.thumbnailYolu = dev;
  // Drawn as the placeholder of a picture (#37474F, domed), not left pending.
  const QImage sonuc = son(k, o, {});
  const QColor orta = sonuc.pixelColor(50, 110);
  // The tolerance of 0x30 (48) allows for the shading. Red must lie between 8 and 102 and blue
  // between 32 and 126, so a white canvas at 255 fails, and blue above red confirms the slate
  // tone.
  EXPECT_LT(std::abs(orta.red() - 0x37), 0x30);
  EXPECT_LT(std::abs(orta.blue() - 0x4F), 0x30);
  EXPECT_GT(orta.blue(), orta.red());
}

TEST(GaleriOgeKarosu, ResimlerCizilirVeKartlarBoyanir) {
  GeciciEv ev;
  QTemporaryDir d;
  // Saves a single-colour JPEG and returns its path. EXPECT is used because gtest's ASSERT macros
  // need a function returning void.
  auto resim = [&](const QString &ad, QColor renk, QSize s = {480, 360}) {
    QImage r(s, QImage::Format_RGB32);
    r.fill(renk);
    const QString yol = d.filePath(ad);
    EXPECT_TRUE(r.save(yol, "JPG"));
    return yol;
  };
  GaleriOgeKarosu k(nullptr);
  // A local picture tile shows its thumbnail, decoded at 240 px wide.
  Oge foto = oge(u"f"_qs, u"foto.jpg"_qs, u"resim"_qs);
  foto.thumbnailYolu = resim(u"t_f.jpg"_qs, QColor(200, 30, 30));
  const QImage karo = son(k, foto, {});
  const QColor merkez = karo.pixelColor(90, 90);
  // The limits are looser than the painted (200, 30, 30) because JPEG is lossy.
  EXPECT_GT(merkez.red(), 170);
  EXPECT_LT(merkez.green(), 70);
  QPixmap onbellekte;
  // The cache is looked up by path and width together. The source is 480 px wide, so a cached
  // width of 240 shows that the picture was scaled down.
  ASSERT_TRUE(goruntu_onbellegi::bul(foto.thumbnailYolu, 240, &onbellekte));
  EXPECT_EQ(onbellekte.width(), 240);

  // A remote item saved offline glows green around its picture.
  Oge uzak = oge(u"g"_qs, u"g.jpg"_qs, u"resim"_qs, u"tel"_qs);
  uzak.yerelOnbellekYolu = u"/x/uzak_medya/g.jpg"_qs;
  uzak.cevrimdisiKayitli = true;
  // A white picture on a white canvas leaves the glow as the source of any green.
  uzak.thumbnailYolu = resim(u"t_g.jpg"_qs, Qt::white);
  const QImage parlak = son(k, uzak, {});
  const ResimKarosuDuzeni dz = resimKarosuDuzeni(QRect(0, 0, 180, 200), uzak, {});
  // Two pixels left of the picture's edge at mid height, outside the picture itself. Plain white
  // would have equal channels there, so green must lead both others by more than 20.
  const QColor hale = parlak.pixelColor(static_cast<int>(dz.resim.left()) - 2, static_cast<int>(dz.resim.center().y()));
  EXPECT_GT(hale.green(), hale.red() + 20);
  EXPECT_GT(hale.green(), hale.blue() + 20);

  // A document row with the primary tint when selected, and without it otherwise.
  Oge belge = oge(u"b"_qs, u"rapor.pdf"_qs, u"dokuman"_qs);
  GaleriHucreDurumu satir = ekran("dokuman");
  const QImage secilmemis = son(k, belge, satir, {400, 72});
  satir.secili = true;
  const QImage secilmis = son(k, belge, satir, {400, 72});
  const QColor birincil = SakinYuzey::gecerli().renkler.primary;
  const QColor a = secilmemis.pixelColor(200, 10), b = secilmis.pixelColor(200, 10);
  EXPECT_NE(a, b);
  // Sum of the three channel differences: (0, 0, 0) and (10, 20, 30) are 60 apart. It lets the
  // test require that selection moves the colour towards the primary one, not merely that it
  // changes.
  auto uzaklik = [](QColor x, QColor y) {
    return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
  };
  EXPECT_LT(uzaklik(b, birincil), uzaklik(a, birincil));
  // Without a thumbnail the row's preview is the red document box.
  const QColor kutu = secilmemis.pixelColor(14, 36);
  // An exact match is possible because the box is painted directly and has not been through JPEG.
  EXPECT_EQ(kutu, QColor(0xC6, 0x28, 0x28));
}

TEST(GaleriOgeKarosu, HucreSayfasi) {
  GeciciEv ev;
  QTemporaryDir d;
  // Thumbnail state and the remote source are set through global calls, so both are reset here to
  // keep earlier tests from affecting the sheet.
  YerelThumbnailState::onbellegiBosalt();
  uzakThumbnailKaynagiAyarla(nullptr);
  auto resim = [&](const QString &ad, QColor a, QColor b) {
    QImage r(480, 360, QImage::Format_RGB32);
    QPainter p(&r);
    QLinearGradient g(0, 0, 480, 360);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(r.rect(), g);
    // Painting has to end before the image is saved.
    p.end();
    const QString yol = d.filePath(ad);
    EXPECT_TRUE(r.save(yol, "JPG"));
    return yol;
  };
  auto kirik = [&](const QString &ad) {
    const QString yol = d.filePath(ad);
    QFile f(yol);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with the JPEG signature but holds no picture, so it looks like a JPEG and cannot be
    // decoded. The space after \xE0 also ends the hex escape.
    f.write("\xFF\xD8\xFF\xE0 kesik");
    return yol;
  };
  struct Hucre {
    QString baslik;
    Oge o;
    GaleriHucreDurumu d;
    QSize boyut{180, 200};
  };
  QList<Hucre> hucreler;
  // Takes the item by value, so one item can be added in several states and later edits to the
  // caller's copy leave the sheet alone.
  auto ekle = [&](const QString &baslik, Oge o, GaleriHucreDurumu d = {}, QSize s = {180, 200}) {
    hucreler.append({baslik, std::move(o), d, s});
  };
  Oge foto = oge(u"0001"_qs, u"deniz kenarında uzun bir gün batımı fotoğrafı.jpg"_qs, u"resim"_qs);
  foto.thumbnailYolu = resim(u"a.jpg"_qs, QColor(255, 140, 0), QColor(120, 0, 80));
  ekle(u"resim"_qs, foto);
  GaleriHucreDurumu secimde;
  secimde.secimModu = true;
  GaleriHucreDurumu secili = secimde;
  secili.secili = true;
  ekle(u"seçim modu"_qs, foto, secimde);
  ekle(u"seçili"_qs, foto, secili);
  Oge video = oge(u"0002"_qs, u"tatil.mp4"_qs, u"video"_qs);
  video.thumbnailYolu = resim(u"b.jpg"_qs, QColor(0, 120, 200), QColor(0, 30, 60));
  video.yedekleyenCihazId = u"tel"_qs;
  ekle(u"video, yedekli"_qs, video);
  GaleriHucreDurumu giden;
  giden.gidenRozeti = true;
  Oge uzak =
      oge(u"0003"_qs, u"👨‍👩‍👧 aile 🇹🇷 bayram sabahı çok uzun ad.jpg"_qs, u"resim"_qs, u"tel"_qs);
  uzak.thumbnailYolu = resim(u"c.jpg"_qs, QColor(40, 160, 90), QColor(10, 60, 30));
  ekle(u"uzak, giden"_qs, uzak, giden);
  Oge cevrimdisi = uzak;
  // The copy needs a uuid of its own, since the final check counts one state per uuid.
  cevrimdisi.uuid = u"0004"_qs;
  cevrimdisi.cevrimdisiKayitli = true;
  cevrimdisi.yerelOnbellekYolu = u"/x/uzak_medya/c.jpg"_qs;
  ekle(u"çevrimdışı (yeşil)"_qs, cevrimdisi);
  GaleriHucreDurumu kaydediliyor;
  kaydediliyor.cevrimdisiKaydediliyor = true;
  ekle(u"kaydediliyor"_qs, oge(u"0005"_qs, u"uzak.jpg"_qs, u"resim"_qs, u"tel"_qs), kaydediliyor);
  ekle(u"uzak video, yer tutucu"_qs, oge(u"0006"_qs, u"klip.mov"_qs, u"video"_qs, u"tel"_qs));
  Oge bozuk = oge(u"0007"_qs, u"bozuk.jpg"_qs, u"resim"_qs);
  bozuk.thumbnailYolu = kirik(u"k.jpg"_qs);
  ekle(u"kırık küçük resim"_qs, bozuk);
  ekle(u"belge karo"_qs, oge(u"0008"_qs, u"Yıllık RAPOR.PDF"_qs, u"dokuman"_qs), ekran("dokuman", true));
  ekle(u"belge uzantısız"_qs, oge(u"0009"_qs, u"BENIOKU"_qs, u"dokuman"_qs), ekran("dokuman", true));
  ekle(u"bilinmeyen tür"_qs, oge(u"0010"_qs, u"şey.bin"_qs, u"gizem"_qs));
  ekle(u"ses karosu"_qs, oge(u"0011"_qs, u"song.mp3"_qs, u"ses"_qs));
  Oge kapakli = oge(u"0012"_qs, u"albüm parçası.flac"_qs, u"ses"_qs);
  kapakli.thumbnailYolu = resim(u"s.jpg"_qs, QColor(230, 200, 40), QColor(120, 40, 10));
  ekle(u"ses, kapaklı, seçili"_qs, kapakli, secili);
  ekle(u"ses uzantısız"_qs, oge(u"0013"_qs, u"kayıt"_qs, u"ses"_qs));
  // Keeps the uuid of foto on purpose or not, it shares that item's state; only the cell state
  // differs.
  Oge siliniyor = foto;
  GaleriHucreDurumu sil;
  sil.silinme = 0.6;
  ekle(u"siliniyor (0.6)"_qs, siliniyor, sil);
  ekle(u"ses bandı"_qs, oge(u"0014"_qs, u"uzak şarkı.m4a"_qs, u"ses"_qs, u"tel"_qs), ekran("ses"), {360, 72});
  Oge bantKayitli = oge(u"0015"_qs, u"kayıtlı şarkı.ogg"_qs, u"ses"_qs, u"tel"_qs);
  bantKayitli.cevrimdisiKayitli = true;
  bantKayitli.thumbnailYolu = kapakli.thumbnailYolu;
  ekle(u"bant çevrimdışı"_qs, bantKayitli, ekran("ses"), {360, 72});
  GaleriHucreDurumu bantIndiriliyor = ekran("ses");
  bantIndiriliyor.cevrimdisiKaydediliyor = true;
  bantIndiriliyor.secimModu = true;
  ekle(u"bant indiriliyor, seçimde"_qs, oge(u"0016"_qs, u"b.wav"_qs, u"ses"_qs, u"tel"_qs), bantIndiriliyor, {360, 72});
  Oge satirOnizlemeli =
      oge(u"0017"_qs, u"sunum notları ve çok uzun bir belge adı ikinci satıra taşar.docx"_qs, u"dokuman"_qs);
  satirOnizlemeli.thumbnailYolu = resim(u"d.jpg"_qs, QColor(250, 250, 250), QColor(180, 180, 200));
  ekle(u"belge satırı"_qs, satirOnizlemeli, ekran("dokuman"), {360, 72});
  GaleriHucreDurumu satirSecili = ekran("dokuman");
  satirSecili.secili = true;
  ekle(u"belge satırı seçili"_qs, oge(u"0018"_qs, u"tablo.xlsx"_qs, u"dokuman"_qs), satirSecili, {360, 72});

  GaleriOgeKarosu k(nullptr);
  QList<Oge> gorunen;
  for (const auto &h : hucreler)
    gorunen << h.o;
  // The drawer gets the same list that the count at the end is checked against.
  k.gorunurOgeler(gorunen);
  // Paint everything until the pictures have arrived and the repair has run.
  auto sayfa = [&] {
    // Each column is 180 px of cell plus a 10 px gap, and a full row is 200 px of cell plus 30 px
    // for caption and spacing.
    const int sutun = 6;
    QImage r(sutun * 190 + 10, 5 * 230 + 10, QImage::Format_ARGB32_Premultiplied);
    r.fill(QColor(0xF4, 0xF4, 0xF6));
    QPainter p(&r);
    int x = 10, y = 10, satirH = 0, i = 0;
    for (const auto &h : hucreler) {
      // Moves a wide cell to column 0 or 3. The first band comes after 16 tiles: 16 % 3 is 1, so i
      // becomes 18, and since 18 % 6 is 0 the check below then starts a new row.
      if (h.boyut.width() > 180 && i % 3 != 0) { // wide cells take half a row
        i += 3 - i % 3;
        x = 10 + (i % sutun) * 190;
      }
      if (i > 0 && i % sutun == 0) {
        x = 10;
        // Advances by the tallest cell of the finished row, so rows of 72 px bands sit closer
        // together than rows of tiles.
        y += satirH + 30;
        satirH = 0;
      }
      p.setPen(Qt::black);
      p.drawText(QRect(x, y, 360, 16), Qt::AlignLeft, h.baslik);
      // Undoes the translation, and whatever ciz changed on the painter, before the next caption.
      p.save();
      p.translate(x, y + 18);
      k.ciz(p, QRect(QPoint(), h.boyut), h.o, h.d);
      p.restore();
      const int adim = h.boyut.width() > 180 ? 3 : 1;
      x += adim * 190;
      i += adim;
      satirH = std::max(satirH, h.boyut.height());
    }
    return r;
  };
  sayfa();
  QSignalSpy istek(&k, &GaleriHucreCizici::yenidenCiz);
  // The first paint starts the loads; each request then repaints the whole sheet, until 800 ms
  // pass without one. The sheet painted after that is the one saved.
  while (istek.wait(800))
    sayfa();
  const QImage r = sayfa();
  ASSERT_TRUE(r.save(ciktiKlasoru() + u"/galeri_hucreleri.png"_qs));
  QSet<QString> durumlu; // audio cards keep no thumbnail state
  // The set drops repeats: foto appears in four cells under one uuid. Of the 18 uuids on the sheet
  // six are audio, so the drawer should hold 12 states.
  for (const Oge &o : gorunen)
    if (o.tur != u"ses"_qs)
      durumlu.insert(o.uuid);
  EXPECT_EQ(k.tutulanSayisi(), durumlu.size());
}
