#pragma once

// PDFs made in the test: A4 pages at 72 dpi (so drawing coordinates are PDF points from
// the top-left) with a large word and a line of text at known places, written by
// QPdfWriter; pages turned and files encrypted by Debian's qpdf.

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace kavilo::test {

// Where each page's words lie, in points from the top-left of the unturned page.
inline constexpr double kPdfBaslikX = 72, kPdfBaslikTaban = 100, kPdfBaslikPiksel = 28;
inline constexpr double kPdfSatirX = 72, kPdfSatirTaban = 400, kPdfSatirPiksel = 18;

// `sayfa` pages: "Sayfa N" at the top, "ikinci satir kelime" lower down.
inline bool pdfYaz(const QString &yol, int sayfa = 3) {
  QPdfWriter w(yol);
  w.setPageSize(QPageSize(QPageSize::A4));
  w.setResolution(72);
  w.setPageMargins(QMarginsF(0, 0, 0, 0));
  w.setCreator(QStringLiteral("kavilo testleri"));
  QPainter p(&w);
  if (!p.isActive())
    return false;
  for (int i = 0; i < sayfa; ++i) {
    if (i > 0)
      w.newPage();
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(kPdfBaslikPiksel));
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QPointF(kPdfBaslikX, kPdfBaslikTaban), QStringLiteral("Sayfa %1 merhaba").arg(i + 1));
    f.setPixelSize(int(kPdfSatirPiksel));
    p.setFont(f);
    p.drawText(QPointF(kPdfSatirX, kPdfSatirTaban), QStringLiteral("ikinci satir kelime"));
  }
  return p.end();
}

inline bool qpdfCalistir(const QStringList &arg) {
  const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
  if (qpdf.isEmpty())
    return false;
  QProcess p;
  p.start(qpdf, arg);
  // qpdf exits 3 for warnings with a good output.
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && (p.exitCode() == 0 || p.exitCode() == 3);
}

// `girdi` with page `sayfa` (from 1) turned by `derece` clockwise, into `cikti`.
inline bool sayfaDondur(const QString &girdi, const QString &cikti, int sayfa, int derece = 90) {
  return qpdfCalistir({girdi, QStringLiteral("--rotate=+%1:%2").arg(derece).arg(sayfa), cikti});
}

// `girdi` encrypted (AES-256) with a user password, into `cikti`.
inline bool sifrele(const QString &girdi, const QString &cikti) {
  return qpdfCalistir({QStringLiteral("--encrypt"), QStringLiteral("kullanici"), QStringLiteral("sahip"),
                       QStringLiteral("256"), QStringLiteral("--"), girdi, cikti});
}

} // namespace kavilo::test
