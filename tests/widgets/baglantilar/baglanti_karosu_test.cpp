#include "cekirdek/saat.h"
#include "destek/python_sunucusu.h"
#include "destek/test_ortami.h"
#include "ekranlar/png_basligi.h"
#include "widgets/baglantilar/baglanti_karosu.h"
#include "widgets/baglantilar/baglanti_logosu.h"
#include "widgets/baglantilar/baglanti_simgeleri.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/tema_renkleri.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

constexpr QSize kKaro(150, 167);

void resimYaz(const QString &yol, QSize boy, QColor renk, const char *bicim) {
  QImage r(boy, QImage::Format_RGB32);
  r.fill(renk);
  ASSERT_TRUE(r.save(yol, bicim));
}

bool kirmiziMi(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool maviMi(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }
bool yesilMi(QRgb c) { return qGreen(c) > 130 && qRed(c) < 60 && qBlue(c) < 60; }
bool beyazMi(QRgb c) { return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230; }

bool yukleniyor() {
  return GoruntuYukleyici::ornek().calisanSayisi() > 0;
}

// The tile drawn once, then again after every picture it asked for has come.
QImage karoCiz(const BaglantiKarosuSecenekleri &s, QSize boy = kKaro) {
  const auto dosyalar = karoDosyalariniBul(s.baglanti);
  QImage r;
  for (int tur = 0; tur < 3; ++tur) {
    r = QImage(boy, QImage::Format_ARGB32_Premultiplied);
    r.fill(Qt::black);
    QPainter p(&r);
    baglantiKarosuCiz(p, QRectF(QPointF(), QSizeF(boy)), s, dosyalar);
    p.end();
    test::bekleKadar(
        [&] {
          return !yukleniyor() &&
                 LogoYukleyici::ornek().durum(s.baglanti.logo, 128) != LogoYukleyici::Durum::Yukleniyor;
        },
        15000);
    test::olaylariIsle(30);
  }
  return r;
}

Baglanti baglanti(const QString &uuid, const QString &tur, const QString &kucuk = {}) {
  Baglanti b;
  b.id = 1;
  b.uuid = uuid;
  b.adres = QStringLiteral("http://ornek.test/") + uuid;
  b.baslik = QStringLiteral("Başlık ") + uuid;
  b.tur = tur;
  b.kucukResimYolu = kucuk;
  return b;
}

QImage bolge(const QImage &r, const QRect &k) { return r.copy(k); }

} // namespace

// The face: what the thumbnail path names decides between the picture, the site icon on
// the empty face and the plain empty face, and the top-left badge follows.
TEST(BaglantiKarosu, YuzVeRozet) {
  test::GeciciEv ev;
  QTemporaryDir k;
  resimYaz(k.filePath("u1_ikon.png"), {64, 64}, Qt::red, "PNG");
  resimYaz(k.filePath("u2.jpg"), {320, 200}, Qt::blue, "JPG");
  resimYaz(k.filePath("u2_ikon.png"), {64, 64}, Qt::red, "PNG");
  const QPoint orta(kKaro.width() / 2, kKaro.height() / 2);
  const QPoint rozet(18, 18); // centre of the top-left badge

  // A thumbnail path naming a site icon: the icon at 48 × 48, not cropped; the kind icon
  // in the badge.
  {
    BaglantiKarosuSecenekleri s{baglanti("u1", "video", k.filePath("u1_ikon.png"))};
    const QImage r = karoCiz(s);
    EXPECT_TRUE(kirmiziMi(r.pixel(orta)));
    EXPECT_TRUE(kirmiziMi(r.pixel(orta + QPoint(22, 22))));
    EXPECT_FALSE(kirmiziMi(r.pixel(orta + QPoint(27, 0))));
    EXPECT_FALSE(kirmiziMi(r.pixel(orta - QPoint(27, 0))));
    EXPECT_FALSE(kirmiziMi(r.pixel(rozet)));
  }
  // A real thumbnail with the icon beside it: the thumbnail covers the tile, the icon
  // sits in the badge.
  {
    BaglantiKarosuSecenekleri s{baglanti("u2", "video", k.filePath("u2.jpg"))};
    const QImage r = karoCiz(s);
    EXPECT_TRUE(maviMi(r.pixel(orta)));
    EXPECT_TRUE(maviMi(r.pixel(3, orta.y())));
    EXPECT_TRUE(maviMi(r.pixel(kKaro.width() - 4, 40)));
    EXPECT_TRUE(kirmiziMi(r.pixel(rozet)));
  }
  // The thumbnail's file was deleted: the same face as a link that never had one.
  {
    BaglantiKarosuSecenekleri s{baglanti("u3", "video", k.filePath("u3.jpg"))};
    BaglantiKarosuSecenekleri hic{baglanti("u3", "video")};
    const QImage r = karoCiz(s);
    EXPECT_FALSE(maviMi(r.pixel(orta)));
    EXPECT_EQ(r, karoCiz(hic));
  }
  // A file that is no picture: the empty face with the kind icon, no logo address.
  {
    QFile f(k.filePath("u4.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bu bir resim değil");
    f.close();
    Baglanti b = baglanti("u4", "video", k.filePath("u4.jpg"));
    Baglanti hic = baglanti("u4", "video");
    b.logo = hic.logo = QStringLiteral("javascript:x");
    const QImage r = karoCiz({b});
    EXPECT_EQ(r, karoCiz({hic}));
  }
}

// Folders: the icon in the folder's colour with the count; the compact tile has the
// small icon and no title or badges; selection marks even the compact tile.
TEST(BaglantiKarosu, KlasorKompaktSecili) {
  test::GeciciEv ev;
  Baglanti klasor = baglanti("k1", "liste");
  klasor.adres = QStringLiteral("liste:1");
  BaglantiKarosuSecenekleri s{klasor};
  s.adet = 5;
  s.renk = 0xFF00A000u;
  const QImage buyuk = karoCiz(s);
  EXPECT_TRUE(yesilMi(buyuk.pixel(50, 100)));  // the big icon's body
  EXPECT_TRUE(yesilMi(buyuk.pixel(100, 100)));
  // The count in white on the icon, a little below the middle.
  bool beyaz = false;
  for (int x = 60; x < 90 && !beyaz; ++x)
    for (int y = 80; y < 105 && !beyaz; ++y)
      beyaz = beyazMi(buyuk.pixel(x, y));
  EXPECT_TRUE(beyaz);

  s.kompakt = true;
  const QSize kucuk(52, 52);
  const QImage kompakt = karoCiz(s, kucuk);
  EXPECT_TRUE(yesilMi(kompakt.pixel(14, 34)));
  EXPECT_FALSE(yesilMi(kompakt.pixel(5, 40))); // outside the 36 px icon
  // No title: another title draws the same compact tile.
  BaglantiKarosuSecenekleri baska = s;
  baska.baglanti.baslik = QStringLiteral("Bambaşka bir başlık");
  EXPECT_EQ(kompakt, karoCiz(baska, kucuk));
  // Without a colour: the primary colour at 75 %.
  BaglantiKarosuSecenekleri renksiz = s;
  renksiz.renk.reset();
  EXPECT_NE(kompakt, karoCiz(renksiz, kucuk));

  BaglantiKarosuSecenekleri secili = s;
  secili.secili = true;
  const QImage isaretli = karoCiz(secili, kucuk);
  EXPECT_TRUE(beyazMi(isaretli.pixel(52 - 4 - 9, 4 + 4))); // the check circle's top
  EXPECT_NE(isaretli.pixel(5, 40), kompakt.pixel(5, 40)); // covered in the primary colour
}

// The badges of a live link without an extension label: broadcast at the bottom right,
// live TV at the top left; the kind table.
TEST(BaglantiKarosu, TurSimgeleri) {
  test::GeciciEv ev;
  struct Durum {
    const char *tur;
    BaglantiSimgesi ust, rozet;
  };
  for (const Durum &d : {Durum{"ses", BaglantiSimgesi::nota, BaglantiSimgesi::nota},
                         Durum{"canli", BaglantiSimgesi::canliTv, BaglantiSimgesi::yayin},
                         Durum{"sayfa", BaglantiSimgesi::kure, BaglantiSimgesi::kure},
                         Durum{"liste", BaglantiSimgesi::klasor, BaglantiSimgesi::klasor},
                         Durum{"video", BaglantiSimgesi::film, BaglantiSimgesi::film},
                         Durum{"baska", BaglantiSimgesi::film, BaglantiSimgesi::film}}) {
    EXPECT_EQ(turSimgesi(QString::fromLatin1(d.tur)), d.ust) << d.tur;
    EXPECT_EQ(turSimgesi(QString::fromLatin1(d.tur), true), d.rozet) << d.tur;
  }
  const QRect ust(6, 6, 24, 24);
  const QRect sagAlt(kKaro.width() - 6 - 22, kKaro.height() - 6 - 20, 22, 20);
  const QImage canli = karoCiz({baglanti("c", "canli")});
  const QImage video = karoCiz({baglanti("c", "video")});
  EXPECT_NE(bolge(canli, ust), bolge(video, ust));
  EXPECT_NE(bolge(canli, sagAlt), bolge(video, sagAlt));
  // Both badges are dark boxes holding white marks.
  for (const QRect &r : {ust, sagAlt}) {
    bool beyaz = false;
    const QImage b = bolge(canli, r);
    for (int x = 0; x < b.width(); ++x)
      for (int y = 0; y < b.height(); ++y)
        beyaz = beyaz || beyazMi(b.pixel(x, y));
    EXPECT_TRUE(beyaz);
  }
  // With an extension label the badge holds the label, not the icon.
  Baglanti m3u = baglanti("m", "canli");
  m3u.adres = QStringLiteral("http://ornek.test/kanal.m3u8");
  EXPECT_NE(bolge(karoCiz({m3u}), sagAlt), bolge(canli, sagAlt));
}

// The list logo: the note for audio, live TV for every other kind; an image only from
// a logo address that loads.
TEST(BaglantiLogosu, YedekSimge) {
  test::GeciciEv ev;
  auto ciz = [](const QString &tur) {
    Baglanti b = baglanti("l", tur);
    QImage r(40, 40, QImage::Format_ARGB32_Premultiplied);
    r.fill(Qt::black);
    QPainter p(&r);
    baglantiLogosuCiz(p, QRectF(0, 0, 40, 40), b);
    return r;
  };
  const QImage ses = ciz("ses"), canli = ciz("canli"), video = ciz("video"), liste = ciz("liste");
  EXPECT_NE(ses, canli);
  EXPECT_EQ(canli, video);
  EXPECT_EQ(canli, liste);
  EXPECT_NE(canli, QImage(40, 40, QImage::Format_ARGB32_Premultiplied)); // something is drawn
}

// Logo addresses against a real HTTP server on loopback: only http(s) through the gate,
// no credentials, at most 2 MiB, decoded at the asked width; anything else the fallback.
TEST(LogoYukleyici, Adresler) {
  test::GeciciEv ev;
  QTemporaryDir k;
  resimYaz(k.filePath("logo.png"), {200, 100}, QColor(0, 160, 0), "PNG");
  {
    QImage gurultu(1400, 1400, QImage::Format_RGB32);
    auto *rg = QRandomGenerator::global();
    for (int y = 0; y < gurultu.height(); ++y)
      for (int x = 0; x < gurultu.width(); ++x)
        gurultu.setPixel(x, y, rg->generate());
    ASSERT_TRUE(gurultu.save(k.filePath("buyuk.png"), "PNG", 0));
    ASSERT_GT(QFileInfo(k.filePath("buyuk.png")).size(), 5 * 1024 * 1024);
  }
  {
    QFile f(k.filePath("dev.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(test::devPngBasligi(30000, 30000));
  }
  {
    QFile f(k.filePath("bozuk.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG ama değil");
  }
  test::PythonSunucusu s({"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", k.path()},
                         QStringLiteral("port (\\d+)"));
  ASSERT_NE(s.port(), 0);
  auto &y = LogoYukleyici::ornek();
  y.temizle();
  auto yukle = [&](const QString &adres) {
    y.iste(adres, 128);
    test::bekleKadar([&] { return y.durum(adres, 128) != LogoYukleyici::Durum::Yukleniyor; }, 15000);
    QImage r;
    const auto d = y.durum(adres, 128, &r);
    return std::pair(d, r);
  };
  const auto [tamam, resim] = yukle(s.adres("/logo.png"));
  EXPECT_EQ(tamam, LogoYukleyici::Durum::Hazir);
  EXPECT_EQ(resim.size(), QSize(128, 64));
  EXPECT_TRUE(yesilMi(resim.pixel(64, 32)));

  const QString kimlikli = QStringLiteral("http://ad:sifre@127.0.0.1:%1/logo.png").arg(s.port());
  for (const QString &adres : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:x"),
                               s.adres("/buyuk.png"), s.adres("/dev.png"), s.adres("/bozuk.png"),
                               s.adres("/yok.png"), kimlikli})
    EXPECT_EQ(yukle(adres).first, LogoYukleyici::Durum::Bozuk) << adres.toStdString();

  // On the tile's empty face the logo shows whole at 64 px; a refused one is the
  // fallback, as with no logo at all.
  Baglanti b = baglanti("g", "canli");
  b.logo = s.adres("/logo.png");
  const QImage r = karoCiz({b});
  EXPECT_TRUE(yesilMi(r.pixel(kKaro.width() / 2, kKaro.height() / 2)));
  EXPECT_TRUE(yesilMi(r.pixel(kKaro.width() / 2 + 30, kKaro.height() / 2)));
  EXPECT_FALSE(yesilMi(r.pixel(kKaro.width() / 2, kKaro.height() / 2 + 20)));
  Baglanti buyuk = b;
  buyuk.logo = s.adres("/buyuk.png");
  Baglanti hic = b;
  hic.logo.clear();
  EXPECT_EQ(karoCiz({buyuk}), karoCiz({hic}));
  y.temizle();
}

// The tile widget: a tap runs onTap, a right click and a 500 ms hold run onLongPress
// (and no tap after it); a press that leaves the tile taps nothing; absent actions do
// nothing.
TEST(BaglantiKarosu, Dokunma) {
  test::GeciciEv ev;
  SahteSaat sahte;
  SaatKapsami kapsam(sahte);
  BaglantiKarosu k({baglanti("d", "video")});
  k.resize(kKaro);
  k.show();
  int dokunma = 0, uzun = 0;
  const QPoint orta(kKaro.width() / 2, kKaro.height() / 2);
  QTest::mouseClick(&k, Qt::LeftButton, {}, orta); // no actions yet
  k.onTap = [&] { ++dokunma; };
  k.onLongPress = [&] { ++uzun; };
  QTest::mouseClick(&k, Qt::LeftButton, {}, orta);
  EXPECT_EQ(std::pair(dokunma, uzun), std::pair(1, 0));
  QTest::mouseClick(&k, Qt::RightButton, {}, orta);
  EXPECT_EQ(std::pair(dokunma, uzun), std::pair(1, 1));
  QTest::mousePress(&k, Qt::LeftButton, {}, orta);
  sahte.ilerlet(499);
  EXPECT_EQ(uzun, 1);
  sahte.ilerlet(1);
  QTest::mouseRelease(&k, Qt::LeftButton, {}, orta);
  EXPECT_EQ(std::pair(dokunma, uzun), std::pair(1, 2));
  QTest::mousePress(&k, Qt::LeftButton, {}, orta);
  QTest::mouseRelease(&k, Qt::LeftButton, {}, QPoint(-5, -5));
  sahte.ilerlet(1000);
  EXPECT_EQ(std::pair(dokunma, uzun), std::pair(1, 2));
}
