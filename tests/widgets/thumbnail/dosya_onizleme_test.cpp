// The preview cache: key, memory and disk levels, the "none" record, and the four-place gate.

#include "destek/test_ortami.h"
#include "widgets/thumbnail/dosya_onizleme.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QString yaz(const QTemporaryDir &d, const QString &ad, const QByteArray &icerik) {
  const QString yol = d.filePath(ad);
  QFile f(yol);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
  return yol;
}

QString anahtarOf(const QString &yol) {
  return dosya_onizleme::anahtar(yol, QFileInfo(yol).lastModified().toMSecsSinceEpoch());
}

QString diskDosyasi(const QString &yol) { return dosya_onizleme::klasor() + u'/' + anahtarOf(yol) + u".img"_qs; }

} // namespace

TEST(DosyaOnizleme, AnahtarYoluVeZamaniKarar) {
  // SHA-1 of "/a|5" (each code unit as one byte).
  EXPECT_EQ(dosya_onizleme::anahtar(u"/a"_qs, 5), u"e339afb8b3b17c31e1c71c25e4f25a2e2014da28"_qs);
  // Only the low 8 bits of a code unit count: "ş" (U+015F) hashes like "_".
  EXPECT_EQ(dosya_onizleme::anahtar(u"/ş"_qs, 1), dosya_onizleme::anahtar(u"/_"_qs, 1));
  EXPECT_NE(dosya_onizleme::anahtar(u"/a"_qs, 5), dosya_onizleme::anahtar(u"/a"_qs, 6));
  EXPECT_EQ(dosya_onizleme::anahtar(u"../../x/y"_qs, 0).size(), 40); // names stay inside the folder
}

TEST(DosyaOnizleme, ResimVideoEksikVeYapilamayan) {
  GeciciEv ev;
  dosya_onizleme::bellegiBosalt();
  QTemporaryDir d;
  QImage r(1200, 900, QImage::Format_RGB32);
  r.fill(Qt::darkMagenta);
  const QString foto = d.filePath(u"foto.jpg"_qs);
  ASSERT_TRUE(r.save(foto, "JPG"));
  const auto onizleme = tamamla(dosya_onizleme::yukle(foto, u"resim"_qs));
  ASSERT_TRUE(onizleme);
  const QImage kucuk = QImage::fromData(*onizleme);
  EXPECT_LE(std::max(kucuk.width(), kucuk.height()), 512);
  EXPECT_GT(QFileInfo(diskDosyasi(foto)).size(), 0);

  const QString video = yaz(d, u"film.mp4"_qs, QByteArray(100, 'v'));
  EXPECT_FALSE(tamamla(dosya_onizleme::yukle(video, u"video"_qs)));
  EXPECT_FALSE(tamamla(dosya_onizleme::yukle(d.filePath(u"yok.png"_qs), u"resim"_qs)));

  // A file with no preview leaves an empty cache file; a later request reads it and makes none.
  const QString metin = yaz(d, u"not.txt"_qs, "merhaba");
  EXPECT_FALSE(tamamla(dosya_onizleme::yukle(metin, u"dokuman"_qs)));
  ASSERT_TRUE(QFileInfo::exists(diskDosyasi(metin)));
  EXPECT_EQ(QFileInfo(diskDosyasi(metin)).size(), 0);
  dosya_onizleme::bellegiBosalt();
  EXPECT_FALSE(tamamla(dosya_onizleme::yukle(metin, u"dokuman"_qs)));
  EXPECT_TRUE(dosya_onizleme::bellekte(anahtarOf(metin)));

  // A PDF that does not open (here: not a PDF at all) gives none, not an error.
  const QString pdf = yaz(d, u"kilitli.pdf"_qs, "%PDF-1.7\n%bozuk");
  EXPECT_FALSE(tamamla(dosya_onizleme::yukle(pdf, u"dokuman"_qs)));

  // Touched: a new key, and the old cache file stays.
  const QString eskiDisk = diskDosyasi(foto);
  QFile f(foto);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
  f.close();
  ASSERT_NE(diskDosyasi(foto), eskiDisk);
  EXPECT_TRUE(tamamla(dosya_onizleme::yukle(foto, u"resim"_qs)));
  EXPECT_TRUE(QFileInfo::exists(diskDosyasi(foto)));
  EXPECT_TRUE(QFileInfo::exists(eskiDisk));
}

TEST(DosyaOnizleme, BellekEnCok240) {
  GeciciEv ev;
  dosya_onizleme::bellegiBosalt();
  QTemporaryDir d;
  QStringList yollar;
  for (int i = 0; i <= dosya_onizleme::kBellekSiniri; ++i) {
    yollar << yaz(d, u"n%1.txt"_qs.arg(i), "x");
    tamamla(dosya_onizleme::yukle(yollar.last(), u"dokuman"_qs));
  }
  EXPECT_EQ(dosya_onizleme::bellekBoyutu(), dosya_onizleme::kBellekSiniri);
  EXPECT_FALSE(dosya_onizleme::bellekte(anahtarOf(yollar.first())));
  EXPECT_TRUE(dosya_onizleme::bellekte(anahtarOf(yollar[1])));
  // The first one comes back from disk.
  tamamla(dosya_onizleme::yukle(yollar.first(), u"dokuman"_qs));
  EXPECT_TRUE(dosya_onizleme::bellekte(anahtarOf(yollar.first())));
  EXPECT_FALSE(dosya_onizleme::bellekte(anahtarOf(yollar[1])));
}

TEST(DosyaOnizleme, GecitDortYerIstekSirasi) {
  Gecit g(4);
  QList<int> girenler;
  auto gir = [&](int n) -> QCoro::Task<void> {
    auto t = g.gir();
    co_await std::move(t);
    girenler << n;
  };
  std::vector<QCoro::Task<void>> isler;
  for (int i = 1; i <= 6; ++i)
    isler.push_back(gir(i));
  EXPECT_EQ(girenler, (QList<int>{1, 2, 3, 4}));
  EXPECT_EQ(g.bekleyen(), 2);
  g.cik();
  olaylariIsle(5);
  EXPECT_EQ(girenler, (QList<int>{1, 2, 3, 4, 5}));
  g.cik();
  olaylariIsle(5);
  EXPECT_EQ(girenler, (QList<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(g.dolu(), 4);
  for (int i = 0; i < 4; ++i)
    g.cik();
  EXPECT_EQ(g.dolu(), 0);
}
