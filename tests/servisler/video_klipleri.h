#pragma once

// Clips made with ffmpeg in the test: H.264 with AAC sine audio at 25 frames a second,
// each frame one flat colour unlike its neighbours (so a picture names its frame), and
// ffmpeg's own decode of a frame as the reference picture.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>

namespace kavilo::test {

inline bool ffmpegCalistir(const QStringList &argumanlar) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"),
          QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")} + argumanlar);
  return p.waitForFinished(120'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Frame n has colour (n·a + b) mod 256 per channel, with (a, b) per channel from `tohum`.
inline bool renkliKlip(const QString &yol, double saniye, int tohum, QSize boyut = {160, 120}, int donus = 0) {
  const int a1 = 67, a2 = 131, a3 = 29;
  const QString geq = QStringLiteral("geq=r='mod(N*%1+%4,256)':g='mod(N*%2+%5,256)':b='mod(N*%3+%6,256)'")
                          .arg(a1)
                          .arg(a2)
                          .arg(a3)
                          .arg(tohum % 256)
                          .arg((tohum * 7 + 60) % 256)
                          .arg((tohum * 13 + 120) % 256);
  QStringList a{QStringLiteral("-f"),
                QStringLiteral("lavfi"),
                QStringLiteral("-i"),
                QStringLiteral("color=c=black:s=%1x%2:r=25:d=%3").arg(boyut.width()).arg(boyut.height()).arg(saniye),
                QStringLiteral("-f"),
                QStringLiteral("lavfi"),
                QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:duration=%1").arg(saniye),
                QStringLiteral("-vf"),
                QStringLiteral("format=rgb24,") + geq,
                QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"),
                QStringLiteral("-c:v"),
                QStringLiteral("libx264"),
                QStringLiteral("-preset"),
                QStringLiteral("ultrafast"),
                QStringLiteral("-qp"),
                QStringLiteral("0"),
                QStringLiteral("-g"),
                QStringLiteral("25"),
                QStringLiteral("-c:a"),
                QStringLiteral("aac"),
                QStringLiteral("-shortest")};
  if (donus == 0)
    return ffmpegCalistir(a << yol);
  // ffmpeg writes the rotation (a display matrix) only when it copies the stream.
  const QString ham = yol + QStringLiteral(".ham.mp4");
  return ffmpegCalistir(a << ham) &&
         ffmpegCalistir({QStringLiteral("-i"), ham, QStringLiteral("-c"), QStringLiteral("copy"),
                         QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(donus), yol});
}

// A rotated clip that ffmpeg cannot convert: its header (size, rotation, duration) is
// sound, but the H.264 sequence parameters in "avcC" are overwritten, so no decoder opens
// and a conversion exits with an error.
inline bool cevrilemezDonukKlip(const QString &yol, double saniye, QSize boyut = {320, 240}) {
  if (!renkliKlip(yol, saniye, 11, boyut, 90))
    return false;
  QFile f(yol);
  if (!f.open(QIODevice::ReadWrite))
    return false;
  QByteArray b = f.readAll();
  const qsizetype i = b.indexOf("avcC");
  // "avcC", version, profile, compatibility, level, length size, SPS count, SPS length.
  if (i < 0 || i + 12 > b.size())
    return false;
  const int uzunluk = (uchar(b[i + 10]) << 8) | uchar(b[i + 11]);
  if (uzunluk < 1 || i + 12 + uzunluk > b.size())
    return false;
  for (int k = 0; k < uzunluk; ++k)
    b[i + 12 + k] = char(0xff);
  return f.seek(0) && f.write(b) == b.size();
}

// ffmpeg's decode of frame `n` of `yol` as RGB (null on failure).
inline QImage ffmpegKaresi(const QString &yol, int n, QSize boyut) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"),
          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), yol, QStringLiteral("-vf"),
           QStringLiteral("select=eq(n\\,%1)").arg(n), QStringLiteral("-frames:v"), QStringLiteral("1"),
           QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
           QStringLiteral("-")});
  if (!p.waitForFinished(60'000) || p.exitCode() != 0)
    return {};
  const QByteArray b = p.readAllStandardOutput();
  if (b.size() != qsizetype(boyut.width()) * boyut.height() * 3)
    return {};
  return QImage(reinterpret_cast<const uchar *>(b.constData()), boyut.width(), boyut.height(), boyut.width() * 3,
                QImage::Format_RGB888)
      .copy();
}

// Mean absolute difference per channel (0…255); `b` is scaled to `a`'s size.
inline double resimFarki(const QImage &a, const QImage &b) {
  if (a.isNull() || b.isNull())
    return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(x.size());
  double t = 0;
  for (int j = 0; j < x.height(); ++j)
    for (int i = 0; i < x.width(); ++i) {
      const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
      t += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return t / (3.0 * x.width() * x.height());
}

// The video engine tests draw through the software road with audio to nowhere; set
// before the first engine of the process.
inline void videoTestOrtami() {
  qputenv("KAVILO_VIDEO_CIZIM", "yazilim");
  qputenv("KAVILO_MPV_AO", "null");
}

} // namespace kavilo::test
