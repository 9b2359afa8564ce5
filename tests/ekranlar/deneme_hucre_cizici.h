/*
 * Paints simple cells in place of the gallery's own drawer and keeps counters that a test can
 * read. Painting adds to the draw count and to the set of drawn ids, so repaints raise the first
 * but not the second. The visible-items call stores just the latest size. Nothing here resets
 * these records.
 */
#pragma once

// A plain cell drawer for the gallery tests and screenshots: a box coloured by the
// item's kind with its file name. It records what the grid asked of it.

#include "ekranlar/galeri/galeri_hucre_cizici.h"

#include <QPainter>

namespace kavilo::test {

class DenemeHucreCizici : public GaleriHucreCizici {
public:
  using GaleriHucreCizici::GaleriHucreCizici;

  void ciz(QPainter &p, const QRect &hucre, const Oge &oge, const GaleriHucreDurumu &) override {
    ++cizimSayisi;
    cizilenler.insert(oge.uuid);
    static const QHash<QString, QColor> renk{{"resim", QColor("#4E7D5B")},
                                             {"video", QColor("#8E4F7A")},
                                             {"dokuman", QColor("#3F6FA5")},
                                             {"ses", QColor("#B26A2E")}};
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(renk.value(oge.tur, QColor("#777777")));
    p.drawRoundedRect(QRectF(hucre).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    const QRect metin = hucre.adjusted(6, 6, -6, -6);
    // The name may take about two lines: a 100 px cell leaves 88 px, so it is shortened to 176 px.
    p.drawText(metin, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWrapAnywhere,
               QFontMetrics(f).elidedText(oge.dosyaAdi, Qt::ElideMiddle, metin.width() * 2));
  }

  GaleriHucreAlani alan(const QRect &hucre, const QPoint &nokta, const Oge &,
                        const GaleriHucreDurumu &) const override {
    // The point is relative to the cell, hence the rectangle at the origin.
    return QRect(QPoint(0, 0), hucre.size()).contains(nokta) ? GaleriHucreAlani::Hucre : GaleriHucreAlani::Hicbiri;
  }

  void gorunurOgeler(const QList<Oge> &ogeler) override { sonGorunurSayisi = static_cast<int>(ogeler.size()); }

  int cizimSayisi = 0;
  int sonGorunurSayisi = 0;
  QSet<QString> cizilenler;
};

} // namespace kavilo::test
