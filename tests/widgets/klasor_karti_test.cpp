// The collection card's geometry and texts, the thumbnail stack's cells (by pixel probe),
// the browser folder card's preview and the device cover.

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/kayitlar.h"
#include "widgets/cihazlar/cihaz_kapagi.h"
#include "widgets/gezgin/gezgin_klasor_karti.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/klasor_karti.h"
#include "widgets/thumbnail/dosya_turu_rozeti.h"
#include "widgets/thumbnail/thumbnail_yigini.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <utime.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Only the item count is set, so every other value keeps the struct's default; the expected
// heights below rest on those defaults.
KlasorKartiAyari geometri(int ogeSayisi) {
  KlasorKartiAyari a;
  a.ogeSayisi = ogeSayisi;
  return a;
}

// The thumbnail path is stored as given and not checked, so a test can point it at a damaged file;
// an empty `ad` makes the item one that the stack leaves out.
Oge resimOgesi(const QString &uuid, const QString &ad, const QString &kucuk, const QString &tur = u"resim"_qs) {
  Oge o;
  o.uuid = uuid;
  o.dosyaAdi = ad;
  o.tur = tur;
  o.thumbnailYolu = kucuk;
  o.thumbHataBoyut = -1;
  return o;
}

// PNG is lossless, so the pixel probes can look for this colour. The path comes back even when the
// save fails: EXPECT records the failure and the test goes on.
QString renkliResim(const QString &yol, QColor renk, QSize boyut = {200, 200}) {
  QImage r(boyut, QImage::Format_RGB32);
  r.fill(renk);
  EXPECT_TRUE(r.save(yol, "PNG"));
  return yol;
}

// CRC-32 of PNG chunks.
quint32 crc32(const QByteArray &b) {
  quint32 c = 0xFFFFFFFFu;
  for (const char ch : b) {
    // The cast stops a negative char from being sign-extended, which would flip the upper 24 bits
    // of the running value too.
    c ^= static_cast<quint8>(ch);
    // One round for each bit: `0u - (c & 1u)` is all ones when the low bit is set and zero
    // otherwise, so the polynomial is mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

} // namespace

TEST(KlasorKarti, IzgaraYuksekligiSatirlarVeGenislik) {
  // Five cells to a row and at most 15 items: 7 items need 2 rows, so 2 * 76 plus one row gap of 2
  // plus a closing 2 gives 156. At 400 px the insets and column gaps take 20, which leaves 380 / 5
  // = 76 for a cell.
  struct Durum {
    const char *ad;
    int oge;
    qreal genislik;
    qreal beklenen;
  } durumlar[] = {
      // 24 items: 15 kept, 3 rows; 7: 2 rows; 1: 1 row (cell width 76 at 400 px).
      {"24 öğe", 24, 400, 3 * 76 + 2 * 2 + 2},
      {"7 öğe", 7, 400, 2 * 76 + 2 + 2},
      {"1 öğe", 1, 400, 76 + 2},
      {"0 öğe tek satır sayar", 0, 400, 76 + 2},
      // Narrower than the insets: cells of no width, never a negative height.
      {"dar", 7, 10, 0 + 2 + 2},
      {"sıfır", 7, 0, 0 + 2 + 2},
  };
  for (const Durum &d : durumlar)
    EXPECT_DOUBLE_EQ(KlasorKarti::izgaraYuksekligi(geometri(d.oge), d.genislik), d.beklenen) << d.ad;
  // The file grid has no side inset and cells taller than wide: w = 384 / 5 = 76.8, a cell is 76.8
  // / 0.82, about 93.66 high, and two rows with the gap of 4 and the closing 2 come to about
  // 193.3.
  KlasorKartiAyari dosya = geometri(7);
  dosya.izgaraOrani = 0.82;
  dosya.izgaraKenari = 0;
  dosya.sutunAraligi = 4;
  dosya.satirAraligi = 4;
  const qreal w = (400 - 4 * 4) / 5.0;
  EXPECT_DOUBLE_EQ(KlasorKarti::izgaraYuksekligi(dosya, 400), 2 * (w / 0.82) + 4 + 2);
}

TEST(KlasorKarti, OzetMetni) {
  // A missing count and a count of zero differ: the first is left out of the text, the second is
  // written as "0". The separator appears only when both parts are there.
  EXPECT_EQ(KlasorKarti::ozetMetni(std::nullopt, {}), "");
  EXPECT_EQ(KlasorKarti::ozetMetni(0, {}), "0");
  EXPECT_EQ(KlasorKarti::ozetMetni(12, "3.4 MB"), "12 · 3.4 MB");
  EXPECT_EQ(KlasorKarti::ozetMetni(std::nullopt, "1 KB"), "1 KB");
}

TEST(KlasorKarti, ErisimMetinleriAyarlaIleDegisir) {
  // Screen readers and the walks read the painted title row from these.
  KlasorKartiAyari a;
  a.baslik = "Cihaz galerisi";
  KlasorKarti kart(a, nullptr);
  EXPECT_EQ(kart.accessibleName(), "Cihaz galerisi");
  EXPECT_EQ(kart.accessibleDescription(), "");
  a.adet = 3;
  a.boyutMetni = "12 KB";
  kart.ayarla(a);
  EXPECT_EQ(kart.accessibleDescription(), "3 · 12 KB");
  a.baslik = "Gidenler";
  a.adet = 0;
  // With the size gone the description must shrink to the bare count, with no separator left
  // behind.
  a.boyutMetni.clear();
  kart.ayarla(a);
  EXPECT_EQ(kart.accessibleName(), "Gidenler");
  EXPECT_EQ(kart.accessibleDescription(), "0");
}

TEST(KlasorKarti, DogalYukseklikVeBosMetinVeBaslikKonumu) {
  // A portrait window: the card is adaptive and its preview follows its width.
  QWidget pencere;
  pencere.resize(420, 800);
  KlasorKartiAyari a = geometri(7);
  a.baslik = "Medyalar";
  a.dogalYukseklik = true;
  auto *icerik = new QWidget;
  auto *kart = new KlasorKarti(a, icerik, {}, &pencere);
  // The height is asked for after the window has its portrait size, since the natural height
  // applies only there.
  kart->setGeometry(0, 0, 400, kart->heightForWidth(400));
  pencere.show();
  ASSERT_TRUE(kart->uyarlanir());
  // The preview is 380 px wide inside the 400 px card, so a cell is (380 - 20) / 5 = 72 and the
  // two rows for 7 items give 2 * 72 + 2 + 2 = 148.
  const qreal ic = 400 - 2 - 18;
  EXPECT_DOUBLE_EQ(kart->onizlemeAlani().height(), KlasorKarti::izgaraYuksekligi(a, ic));
  EXPECT_FALSE(kart->bosMetinGorunur());
  EXPECT_TRUE(icerik->isVisible());
  // Titles below the preview by default.
  EXPECT_GT(kart->baslikAlani().top(), kart->onizlemeAlani().bottom());
  // With no items the empty text takes the place of the content widget; the two are never expected
  // to show together.
  a.ogeSayisi = 0;
  kart->ayarla(a);
  EXPECT_TRUE(kart->bosMetinGorunur());
  EXPECT_FALSE(icerik->isVisible());
  // Landscape: the natural height is ignored and the preview fills the cell.
  pencere.resize(1280, 720);
  a.ogeSayisi = 7;
  kart->ayarla(a);
  kart->setGeometry(0, 0, 400, 280);
  EXPECT_FALSE(kart->uyarlanir());
  // The preview takes what the title row leaves: of the 280 px, 28 are fixed spacing and the other
  // 252 are shared by the two areas. The tolerance covers fractional heights.
  EXPECT_NEAR(kart->onizlemeAlani().height() + kart->baslikAlani().height() + 8 + 20, 280, 0.01);
}

TEST(KlasorKarti, ListeDikeyDogalYatayIkiSutun) {
  QWidget pencere;
  pencere.resize(420, 900);
  auto *liste = new KlasorKartiListesi(true, QMargins(10, 8, 10, 4), &pencere);
  std::vector<QWidget *> kartlar;
  for (int n : {7, 1, 24}) {
    KlasorKartiAyari a = geometri(n);
    a.dogalYukseklik = true;
    kartlar.push_back(new KlasorKarti(a, new QWidget));
  }
  liste->kartlariAyarla(kartlar);
  liste->setGeometry(0, 0, 420, liste->heightForWidth(420));
  pencere.show();
  EXPECT_EQ(kartlar[0]->geometry().top(), 8);
  // QRect::bottom() is top + height - 1, hence the + 1 before the 14 px gap.
  EXPECT_EQ(kartlar[1]->geometry().top(), kartlar[0]->geometry().bottom() + 1 + 14);
  EXPECT_EQ(kartlar[0]->width(), 400);
  // One item makes a single row and seven make two, so in portrait each card has its own height.
  EXPECT_LT(kartlar[1]->height(), kartlar[0]->height());
  // The window turns landscape before the list is measured again, because the same list then
  // switches from one column to two.
  pencere.resize(1280, 720);
  liste->setGeometry(0, 0, 1280, liste->heightForWidth(1280));
  // Two columns of 280 px cells, 12 apart across and 14 down.
  EXPECT_EQ(kartlar[0]->geometry(), QRect(10, 8, (1260 - 12) / 2, 280));
  // A column is (1260 - 12) / 2 = 624 px wide, so the second one starts at 10 + 624 + 12 = 646.
  EXPECT_EQ(kartlar[1]->geometry().left(), 10 + (1260 - 12) / 2 + 12);
  EXPECT_EQ(kartlar[2]->geometry().top(), 8 + 280 + 14);
  // Three cards fill two rows, the last one half empty: 8 + 560 + 14 + 4 = 586, margins included.
  EXPECT_EQ(liste->heightForWidth(1280), 8 + 2 * 280 + 14 + 4);
}

TEST(ThumbnailYigini, HucrelerKenarlariPikselleVeBozukResimBosHucre) {
  GeciciEv ev;
  QTemporaryDir d;
  const QString kirmizi = renkliResim(d.filePath("k.png"), Qt::red);
  QFile bozuk(d.filePath("bozuk.jpg"));
  ASSERT_TRUE(bozuk.open(QIODevice::WriteOnly));
  bozuk.write("bu bir resim değil");
  bozuk.close();
  // A picture far beyond the decoder's allocation limit (30000×30000): refused, not decoded.
  const QString devYol = d.filePath("dev.png");
  {
    // Only the header counts: a PNG whose declared size is 30000×30000.
    QImage kucuk(1, 1, QImage::Format_RGB32);
    kucuk.fill(Qt::blue);
    ASSERT_TRUE(kucuk.save(devYol, "PNG"));
    QFile f(devYol);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    const quint32 olcu = qToBigEndian<quint32>(30000);
    // In a PNG the 8-byte signature, the chunk length and the chunk type come first, so the width
    // sits at byte 16 and the height at byte 20, both big-endian.
    b.replace(16, 4, reinterpret_cast<const char *>(&olcu), 4);
    b.replace(20, 4, reinterpret_cast<const char *>(&olcu), 4);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from byte 12, and is
    // stored at byte 29. With a stale checksum the file could be refused as damaged, and the test
    // would say nothing about its size.
    const quint32 crc = qToBigEndian<quint32>(crc32(b.mid(12, 17)));
    b.replace(29, 4, reinterpret_cast<const char *>(&crc), 4);
    // readAll() left the position at the end. Every replacement swaps 4 bytes for 4, so writing
    // from the start covers the old content exactly, and the end of the block closes the file
    // before the stack reads it.
    f.seek(0);
    f.write(b);
  }
  ThumbnailYigini yigin(std::nullopt,
                        {resimOgesi("a", "a.png", kirmizi), resimOgesi("b", "b.jpg", d.filePath("bozuk.jpg")),
                         resimOgesi("c", "c.png", devYol), resimOgesi("gizli", "", kirmizi)},
                        nullptr);
  yigin.resize(400, 100);
  yigin.show();
  // The fourth item has a good picture but an empty name, so the name alone keeps it out.
  ASSERT_EQ(yigin.gorunenler().size(), 3u) << "adı boş öğe gösterilmez";
  const std::vector<QRectF> h = yigin.hucreler();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0], QRectF(4, 0, 76, 76));
  EXPECT_EQ(h[1].left(), 4 + 76 + 3);
  auto &y = GoruntuYukleyici::ornek();
  // All three states must be settled before the probes: a cell that is still loading is not red
  // either, and would pass for a broken one. The width is given along with the path and has to be
  // the one the stack uses.
  ASSERT_TRUE(bekleKadar([&] {
    yigin.grab();
    return y.durum(kirmizi, ThumbnailYigini::kResimGenisligi) == GoruntuYukleyici::Durum::Hazir &&
           y.durum(d.filePath("bozuk.jpg"), ThumbnailYigini::kResimGenisligi) == GoruntuYukleyici::Durum::Bozuk &&
           y.durum(devYol, ThumbnailYigini::kResimGenisligi) == GoruntuYukleyici::Durum::Bozuk;
  }));
  const QImage g = yigin.grab().toImage();
  g.save(ciktiKlasoru() + "/thumbnail_yigini_uclar.png");
  // The probes are in logical pixels while the grabbed image is in device pixels, so both
  // coordinates are scaled by the ratio.
  const auto renk = [&](qreal x, qreal yy) {
    return g.pixelColor(qRound(x * g.devicePixelRatio()), qRound(yy * g.devicePixelRatio()));
  };
  const auto kirmizi_ = [&](qreal x, qreal yy) {
    const QColor c = renk(x, yy);
    return c.red() > 240 && c.green() < 20 && c.blue() < 20;
  };
  // Inside the first cell the picture; in the side inset and in the gap between cells none.
  EXPECT_TRUE(kirmizi_(40, 40));
  // The first cell spans x from 4 to 80: 5 and 79 lie just inside its edges, 2 is in the side
  // inset, and 81.5 is in the gap before the next cell at 83.
  EXPECT_TRUE(kirmizi_(5, 40));
  EXPECT_TRUE(kirmizi_(79, 40));
  EXPECT_FALSE(kirmizi_(2, 40));
  EXPECT_FALSE(kirmizi_(81.5, 40));
  EXPECT_FALSE(kirmizi_(40, 78)) << "the row is square";
  // The broken and the oversized pictures show the empty cell, not red.
  EXPECT_FALSE(kirmizi_(h[1].center().x(), h[1].center().y()));
  EXPECT_FALSE(kirmizi_(h[2].center().x(), 10));
  // What each cell painted in that picture: the file, or "" for the empty cells.
  EXPECT_EQ(yigin.boyananlar(), (std::vector<QString>{kirmizi, QString(), QString()}));
}

TEST(ThumbnailYigini, DosyaIzgarasiSesteResimKullanmazEtiketSoru) {
  GeciciEv ev;
  QTemporaryDir d;
  const QString kirmizi = renkliResim(d.filePath("k.png"), Qt::red);
  std::vector<Oge> l;
  for (int i = 0; i < 40; ++i)
    l.push_back(resimOgesi(QString::number(i), i == 0 ? "BENIOKU" : QStringLiteral("s%1.mp3").arg(i), kirmizi, "ses"));
  ThumbnailYigini yigin(QStringLiteral("ses"), l, nullptr);
  yigin.resize(400, 300);
  yigin.show();
  EXPECT_TRUE(yigin.listeModu());
  EXPECT_EQ(yigin.gorunenler().size(), 15u);
  const std::vector<QRectF> h = yigin.hucreler();
  EXPECT_DOUBLE_EQ(h[0].width(), (400 - 16) / 5.0);
  EXPECT_DOUBLE_EQ(h[0].height(), h[0].width() / 0.82);
  // The check below is for something absent, so a wrongly requested thumbnail gets time to load
  // and show itself first.
  olaylariIsle(200);
  const QImage g = yigin.grab().toImage();
  // An audio cell never shows the stored thumbnail: no pure red anywhere in it.
  const QRect c = h[1].toAlignedRect();
  int kirmiziPiksel = 0;
  // Every third pixel in both directions is enough, as a painted thumbnail would fill a whole area
  // with the exact red.
  for (int x = c.left(); x < c.right(); x += 3)
    for (int y2 = c.top(); y2 < c.bottom(); y2 += 3)
      kirmiziPiksel += g.pixelColor(x, y2) == QColor(Qt::red) ? 1 : 0;
  EXPECT_EQ(kirmiziPiksel, 0);
}

TEST(DosyaTuruRozeti, UzantiVeRenk) {
  struct Durum {
    const char *ad;
    bool var;
    QRgb renk;
  } durumlar[] = {{"Rapor.PDF", true, 0xD32F2F},    {"README", false, 0},           {".gitignore", false, 0},
                  {"yedek.tar.gz", true, 0x424242}, {"tatil.JPEG", true, 0x1E88E5}, {"x.flac", true, 0x6A1B9A}};
  for (const Durum &d : durumlar) {
    EXPECT_EQ(!dosyaTuruRozetiBoyutu(d.ad).isEmpty(), d.var) << d.ad;
    if (d.var) {
      const QString ad = QString::fromUtf8(d.ad);
      // The colour lookup is given the lower-case text after the last dot, so "yedek.tar.gz" is
      // looked up as "gz". rgb() includes the alpha byte, hence the opaque 0xFF added to the
      // expected value.
      EXPECT_EQ(dosyaTuruRozetiZemini(ad.mid(ad.lastIndexOf('.') + 1).toLower()).rgb(), 0xFF000000 | d.renk) << d.ad;
    }
  }
}

TEST(GezginKlasorKarti, KlasorlerAdSirasiDosyalarYeniIlkGizliYok) {
  GeciciEv ev;
  QTemporaryDir d;
  const QString kok = d.path();
  // Even numbers give "aklasor…" and odd ones "Bklasor…". A plain byte order would put the capital
  // B first; the expected start of aklasor00, aklasor02 shows that case is ignored.
  for (int i = 0; i < 20; ++i)
    QDir(kok).mkdir(QStringLiteral("%1klasor%2").arg(i % 2 ? "B" : "a").arg(i, 2, 10, QLatin1Char('0')));
  QDir(kok).mkdir(".gizli");
  for (int i = 0; i < 10; ++i) {
    QFile f(kok + QStringLiteral("/dosya%1.txt").arg(i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The times are set 100 seconds apart by hand, since files created in one quick loop could
    // share a timestamp and leave the newest-first order undecided.
    struct utimbuf t {
      1'600'000'000 + i * 100, 1'600'000'000 + i * 100
    };
    utime(QFile::encodeName(f.fileName()).constData(), &t);
  }
  QFile::link(kok + "/dosya0.txt", kok + "/bag.txt");
  const GezginOnizlemesi o = gezginOnizlemesiTopla(kok, std::nullopt);
  // 20 folders and 10 files are counted; the hidden folder and the symbolic link are not. The
  // total covers everything, while the entries stop at 15, which the folders fill before any file
  // gets a place.
  EXPECT_EQ(o.toplam, 30);
  ASSERT_EQ(o.girdiler.size(), 15u);
  EXPECT_TRUE(std::all_of(o.girdiler.begin(), o.girdiler.end(), [](const GezginGirdisi &g) { return g.klasor; }));
  EXPECT_TRUE(o.girdiler[0].yol.endsWith("a klasor00") || o.girdiler[0].yol.endsWith("aklasor00"));
  EXPECT_TRUE(o.girdiler[1].yol.endsWith("aklasor02")) << o.girdiler[1].yol.toStdString();
  // Only files: newest first; a file list wins over the folder and drops what is gone.
  QTemporaryDir d2;
  for (int i = 0; i < 3; ++i) {
    QFile f(d2.filePath(QStringLiteral("f%1").arg(i)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct utimbuf t {
      1'600'000'000 + i * 100, 1'600'000'000 + i * 100
    };
    utime(QFile::encodeName(f.fileName()).constData(), &t);
  }
  const GezginOnizlemesi dosyalar = gezginOnizlemesiTopla(d2.path(), std::nullopt);
  ASSERT_EQ(dosyalar.girdiler.size(), 3u);
  EXPECT_TRUE(dosyalar.girdiler[0].yol.endsWith("f2"));
  const GezginOnizlemesi liste = gezginOnizlemesiTopla(kok, QStringList{d2.filePath("f0"), d2.filePath("yok")});
  EXPECT_EQ(liste.toplam, 1);
  EXPECT_EQ(gezginOnizlemesiTopla(kok + "/yok", std::nullopt).toplam, 0);
  // The card reads once, and again only for another folder.
  GezginKlasorKarti kart("Belgeler", Simge::klasor, "sabit_" + kok, kok, std::nullopt, {}, {}, true);
  ASSERT_TRUE(bekleKadar([&] { return kart.toplam() == 30; }));
  kart.ayarla("Başka ad", Simge::album, kok, std::nullopt);
  // The name and icon changed but the folder did not, so no second read is expected.
  EXPECT_EQ(kart.okumaSayisi(), 1);
  kart.ayarla("Başka ad", Simge::album, d2.path(), std::nullopt);
  ASSERT_TRUE(bekleKadar([&] { return kart.toplam() == 3; }));
  EXPECT_EQ(kart.okumaSayisi(), 2);
}

TEST(CihazKapagi, DurumRenkleriKopukEslesmeVeAd) {
  GeciciEv ev;
  Cihaz c;
  c.cihazId = "c1";
  c.ad = "Telefon";
  struct Durum {
    CihazBaglantiDurumu d;
    QRgb renk;
  } durumlar[] = {{CihazBaglantiDurumu::yok, 0xC62828},
                  {CihazBaglantiDurumu::lan, 0x2E7D32},
                  {CihazBaglantiDurumu::internet, 0x1976D2},
                  {CihazBaglantiDurumu::uyuyor, 0x64B5F6}};
  for (const Durum &d : durumlar) {
    EXPECT_EQ(CihazKapagi::durumRengi(c, d.d).rgb(), 0xFF000000 | d.renk);
    // The broken pairing is set on a copy, so `c` stays paired for the next state in the loop.
    Cihaz kopuk = c;
    kopuk.eslesmeKoptu = true;
    EXPECT_EQ(CihazKapagi::durumRengi(kopuk, d.d), QColor(Qt::red)) << "kopuk eşleşme durumdan bağımsız kırmızı";
  }
  EXPECT_EQ(CihazKapagi::gorunenAd(c), "Telefon");
  Cihaz kullanicili = c;
  kullanicili.kullaniciAdi = "ayse";
  EXPECT_EQ(CihazKapagi::gorunenAd(kullanicili), "@ayse");
  // Painted without services: the state is "yok"; a broken pairing paints red.
  Cihaz kopuk = c;
  kopuk.eslesmeKoptu = true;
  CihazKapagi kapak(kopuk, nullptr, {}, true);
  kapak.resize(150, 210);
  EXPECT_EQ(kapak.durum(), CihazBaglantiDurumu::yok);
  const QImage g = kapak.grab().toImage();
  const QColor orta = g.pixelColor(g.width() / 2, g.height() - 30);
  // The limits are loose because the cover need not paint one flat colour; the probe only has to
  // be clearly red.
  EXPECT_GT(orta.red(), 150);
  EXPECT_LT(orta.green(), 90);
}
