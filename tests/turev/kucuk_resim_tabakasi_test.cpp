// A sheet of the thumbnails the service makes for one generated file of each kind, drawn
// by widgets offscreen and saved for a person to look at (build/test-ciktilari/).

#include "destek/test_ortami.h"
#include "turev/ffmpeg_yoneticisi.h"
#include "turev/kucuk_resim_servisi.h"
#include "turev/turev_fikstur.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// A missing or failing ffmpeg gives false instead of a test failure, so the sheet is then made
// without the video and the song.
bool ffmpeg(const QStringList &argumanlar) {
  if (QStandardPaths::findExecutable(u"ffmpeg"_qs).isEmpty())
    return false;
  QProcess p;
  p.start(u"ffmpeg"_qs, QStringList{u"-v"_qs, u"error"_qs, u"-y"_qs} + argumanlar);
  return p.waitForFinished(60000) && p.exitCode() == 0;
}

// A landscape picture with "ÜST" written along its top, stored turned by EXIF 6: the
// thumbnail must stand upright with the word on top.
QImage yonluResim() {
  QImage r(800, 600, QImage::Format_RGB32);
  r.fill(QColor(70, 130, 180));
  QPainter p(&r);
  // The band covers the top quarter of the upright picture, rows 0 to 149, and is what the colour
  // check on the thumbnail looks for.
  p.fillRect(0, 0, 800, 150, QColor(230, 80, 60));
  p.setPen(Qt::white);
  p.setFont(QFont(u"Sans"_qs, 60, QFont::Bold));
  p.drawText(QRect(0, 0, 800, 150), Qt::AlignCenter, u"ÜST"_qs);
  // The painter has to let go of the image before it is read for the rotation.
  p.end();
  // Stored rotated a quarter turn anticlockwise; orientation 6 turns it back clockwise.
  return r.transformed(QTransform().rotate(-90));
}

// One cell of the sheet: the file name, which is also its label, the kind as passed to uret, and
// the full path.
struct Girdi {
  QString ad;
  QString tur;
  QString yol;
};

} // namespace

TEST(KucukResimTabakasi, HerTurdenBirDosya) {
  GeciciEv ev;
  FfmpegYoneticisi::testIcinSifirla();
  QTemporaryDir d;
  QList<Girdi> girdiler;
  // Lists the file and returns its path, so that it can be named and written in one expression.
  // The order of the calls sets the order of the cells and the number each key is built from.
  auto ekle = [&](const QString &ad, const QString &tur) {
    girdiler.push_back({ad, tur, d.filePath(ad)});
    return d.filePath(ad);
  };

  ASSERT_TRUE(dosyaYaz(ekle(u"yonelim 6.jpg"_qs, u"resim"_qs), exifliJpeg(yonluResim(), 6)));
  {
    QImage saydam(400, 400, QImage::Format_ARGB32);
    saydam.fill(Qt::transparent);
    QPainter p(&saydam);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 150, 80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(50, 50, 300, 300));
    // Ends the drawing before the picture is saved; the corners outside the circle stay
    // transparent.
    p.end();
    ASSERT_TRUE(saydam.save(ekle(u"saydam.png"_qs, u"resim"_qs)));
  }
  {
    // Writer and painter live in this block only, so the PDF is finished before its thumbnail is
    // asked for.
    QPdfWriter yazici(ekle(u"rapor.pdf"_qs, u"dokuman"_qs));
    yazici.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&yazici);
    p.setFont(QFont(u"Sans"_qs, 36, QFont::Bold));
    p.drawText(QRect(0, 0, yazici.width(), yazici.height() / 4), Qt::AlignCenter, u"Yıllık rapor"_qs);
    p.fillRect(QRect(yazici.width() / 8, yazici.height() / 3, yazici.width() * 3 / 4, yazici.height() / 3),
               QColor(200, 120, 40));
  }
  // Both .docx files carry this same text and differ only in the docProps/thumbnail.jpeg entry of
  // the second.
  const QByteArray govde =
      "<w:document><w:body><w:p><w:r><w:t>Toplantı notları</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>Bütçe onaylandı; takvim bir hafta kaydı.</w:t></w:r></w:p></w:body></w:document>";
  ASSERT_TRUE(zipYaz(ekle(u"notlar.docx"_qs, u"dokuman"_qs), {{u"word/document.xml"_qs, govde}}));
  ASSERT_TRUE(zipYaz(ekle(u"kapakli.docx"_qs, u"dokuman"_qs),
                     {{u"word/document.xml"_qs, govde},
                      {u"docProps/thumbnail.jpeg"_qs, kodla(ornekResim(256, 362, QColor(230, 180, 60)), "JPEG")}}));
  ASSERT_TRUE(zipYaz(ekle(u"sunum.pptx"_qs, u"dokuman"_qs),
                     {{u"ppt/slides/slide1.xml"_qs, "<p:sld><a:p><a:r><a:t>Çeyrek sonuçları</a:t></a:r></a:p>"
                                                    "<a:p><a:r><a:t>Gelir %12 arttı</a:t></a:r></a:p></p:sld>"}}));
  ASSERT_TRUE(dosyaYaz(ekle(u"okubeni.txt"_qs, u"dokuman"_qs), "Kurulum\n\n1. Paketleri kurun.\n2. make run\n"));
  // Plain text under a picture's name: the one entry that must end without a thumbnail.
  ASSERT_TRUE(dosyaYaz(ekle(u"bozuk.jpg"_qs, u"resim"_qs), "bu bir resim değil"));
  // The clip is listed only after ffmpeg has succeeded, so ekle, which lists at once, isn't used
  // here.
  if (ffmpeg({u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=duration=2:size=320x240:rate=25"_qs, u"-pix_fmt"_qs,
              u"yuv420p"_qs, d.filePath(u"klip.mp4"_qs)}))
    girdiler.push_back({u"klip.mp4"_qs, u"video"_qs, d.filePath(u"klip.mp4"_qs)});
  // The cover is only an input for the song, so it gets no cell of its own.
  const QString kapak = d.filePath(u"kapak.png"_qs);
  ASSERT_TRUE(ornekResim(200, 200, QColor(150, 40, 160)).save(kapak));
  if (ffmpeg({u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=duration=1"_qs, u"-i"_qs, kapak, u"-map"_qs, u"0"_qs, u"-map"_qs,
              u"1"_qs, u"-c:a"_qs, u"libmp3lame"_qs, u"-id3v2_version"_qs, u"3"_qs, d.filePath(u"sarki.mp3"_qs)}))
    girdiler.push_back({u"sarki.mp3"_qs, u"ses"_qs, d.filePath(u"sarki.mp3"_qs)});

  KucukResimServisi s;
  QWidget tabaka;
  tabaka.setStyleSheet(u"background: #e8e8e8; color: #202020;"_qs);
  auto *izgara = new QGridLayout(&tabaka);
  constexpr int kSutun = 4, kHucre = 220;
  int uretilen = 0;
  for (int i = 0; i < girdiler.size(); ++i) {
    const Girdi &g = girdiler[i];
    SCOPED_TRACE(g.ad.toStdString());
    // The number is repeated and cut to 32 characters: entry 1 gives thirty-two ones, entry 10
    // gives 1010 and so on. The keys stay distinct up to ten entries; number 11 would give the
    // same key as number 1.
    const QString anahtar = QString::number(i + 1).repeated(32).left(32);
    const QString t = tamamla(s.uret(g.yol, g.tur, anahtar), 90000);
    auto *resim = new QLabel;
    resim->setFixedSize(kHucre, kHucre);
    resim->setAlignment(Qt::AlignCenter);
    if (t.isEmpty()) {
      resim->setText(u"(yok)"_qs);
    } else {
      const QPixmap p(t);
      EXPECT_FALSE(p.isNull());
      // Fits the picture into the cell with its proportions kept: 480×360 becomes 220×165.
      resim->setPixmap(p.scaled(kHucre, kHucre, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      ++uretilen;
    }
    auto *ad = new QLabel(g.ad + u" · "_qs + g.tur);
    ad->setAlignment(Qt::AlignCenter);
    // Each entry takes two grid rows, picture above label. Entry i = 5 goes to column 1, with its
    // picture in row 2 and its label in row 3. Adding the labels to the layout also gives them to
    // the sheet, which deletes them with itself.
    izgara->addWidget(resim, (i / kSutun) * 2, i % kSutun);
    izgara->addWidget(ad, (i / kSutun) * 2 + 1, i % kSutun);
    if (g.ad == u"bozuk.jpg"_qs)
      EXPECT_TRUE(t.isEmpty());
    else
      EXPECT_FALSE(t.isEmpty());
    // The EXPECT above doesn't stop the test, so an empty path must be kept out of the checks
    // below.
    if (g.ad == u"yonelim 6.jpg"_qs && !t.isEmpty()) {
      const QImage k(t);
      EXPECT_EQ(k.size(), QSize(480, 360)) << "upright, landscape";
      // The scale is 480 / 800 = 0.6, so the band reaches down to row 90 and row 20 lies well
      // inside it.
      EXPECT_GT(qRed(k.pixel(240, 20)), 180) << "the red band is on top";
    }
  }
  // The sheet is never shown, so it has to be given its size here before it is drawn into a
  // pixmap.
  tabaka.adjustSize();
  const QPixmap goruntu = tabaka.grab();
  // Without ffmpeg eight files are listed and one of them is broken, which leaves seven; the limit
  // therefore holds with or without the video and the song.
  EXPECT_GT(uretilen, 6);
  EXPECT_TRUE(goruntu.save(QDir(ciktiKlasoru()).filePath(u"kucuk_resimler.png"_qs)));
}
