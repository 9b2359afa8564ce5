/*
 * Draws the file-type chip and measures it with the same font, so that size and painting agree.
 * The size function decides whether there is a badge at all: an empty size makes the painting
 * function stop and hand back an empty box. The widget adds no drawing of its own; it takes its
 * size hint from the one function and paints through the other.
 */
#include "widgets/thumbnail/dosya_turu_rozeti.h"

#include "tema/sakin_yuzey.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/oge_cizim_araclari.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

namespace kavilo {

namespace {

QFont rozetFontu() {
  QFont f = SakinYuzey::gecerli().metinler.labelSmall.font();
  f.setPixelSize(10);
  f.setWeight(QFont::Bold);
  return f;
}

} // namespace

QColor dosyaTuruRozetiZemini(const QString &uzanti) {
  // Built once, on the first call, by splitting each row into its extensions, so "jpg" and "jpeg"
  // both lead to 0x1E88E5. The lookup is case-sensitive and expects lower case. The values carry
  // no alpha, and QColor(QRgb) makes them opaque.
  static const QHash<QString, QRgb> tablo = [] {
    QHash<QString, QRgb> t;
    const std::pair<QRgb, const char *> satirlar[] = {{0x1E88E5, "jpg jpeg"},
                                                      {0x00897B, "png webp bmp"},
                                                      {0x3949AB, "heic heif dng raw"},
                                                      {0xD81B60, "gif"},
                                                      {0xE53935, "mp4 m4v 3gp"},
                                                      {0xC62828, "mov mkv avi webm wmv"},
                                                      {0x8E24AA, "mp3 m4a aac"},
                                                      {0x6A1B9A, "wav flac ogg opus amr"},
                                                      {0xD32F2F, "pdf"},
                                                      {0x1565C0, "doc docx odt rtf"},
                                                      {0x2E7D32, "xls xlsx ods csv"},
                                                      {0xEF6C00, "ppt pptx odp"},
                                                      {0x546E7A, "txt md json"},
                                                      {0x6D4C41, "epub"},
                                                      {0x43A047, "apk"},
                                                      {0x795548, "zip rar 7z"}};
    for (const auto &[renk, uzantilar] : satirlar)
      for (const QString &u : QString::fromLatin1(uzantilar).split(u' '))
        t.insert(u, renk);
    return t;
  }();
  return QColor(tablo.value(uzanti, 0x424242));
}

// The text counts for at most 60 px, plus 4 px on each side: a text of 24 px gives a chip of 32,
// one of 90 px gives 68. Without an extension the result is a default QSizeF, which counts as
// empty.
QSizeF dosyaTuruRozetiBoyutu(const QString &dosyaAdi) {
  const QString uzanti = uzantisi(dosyaAdi);
  if (uzanti.isEmpty())
    return {};
  const QFontMetricsF olcu(rozetFontu());
  return {std::min<qreal>(olcu.horizontalAdvance(uzanti), 60) + 8, olcu.height() + 2};
}

QRectF dosyaTuruRozetiCiz(QPainter &p, const QPointF &sagAlt, const QString &dosyaAdi) {
  const QSizeF b = dosyaTuruRozetiBoyutu(dosyaAdi);
  if (b.isEmpty())
    return {};
  const QString uzanti = uzantisi(dosyaAdi);
  const QRectF kutu(sagAlt.x() - b.width(), sagAlt.y() - b.height(), b.width(), b.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(widgets::opakligiyla(dosyaTuruRozetiZemini(uzanti), 0.92));
  p.drawRoundedRect(kutu, 3, 3);
  p.setFont(rozetFontu());
  p.setPen(Qt::white);
  // The limit is 4 px wider than the measured text, so rounding cannot shorten one that fits: a
  // chip of 32 px allows 28 for a text of 24. Only a text above the 60 px cap can exceed its
  // limit, which is then 64.
  p.drawText(kutu, Qt::AlignCenter, satirlaraSigdir(uzanti, rozetFontu(), kutu.width() - 4, 1).value(0));
  p.restore();
  return kutu;
}

DosyaTuruRozeti::DosyaTuruRozeti(QString dosyaAdi, QWidget *ust) : QWidget(ust), ad_(std::move(dosyaAdi)) {
  // Fixed in both directions, so a layout keeps the chip at its size hint instead of stretching
  // it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DosyaTuruRozeti::sizeHint() const { return dosyaTuruRozetiBoyutu(ad_).toSize(); }

void DosyaTuruRozeti::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Anchored to the widget's bottom right corner, so in a larger widget the chip keeps its own
  // size and sits there.
  dosyaTuruRozetiCiz(p, QPointF(width(), height()), ad_);
}

} // namespace kavilo
