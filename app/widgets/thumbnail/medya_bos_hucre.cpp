#include "widgets/thumbnail/medya_bos_hucre.h"

#include "tema/sakin_yuzey.h"
#include "widgets/bombeli_zemin.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/thumbnail/dokuman_thumbnail.h"

#include <QPainter>

namespace kavilo {

// Documents and audio are excluded because their background shows the extension; a background kept
// for one such file would be wrong for another.
bool medyaBosHucreZeminiOrtak(const QString &tur) {
  return tur != QLatin1String("dokuman") && tur != QLatin1String("ses");
}

void medyaBosHucreZeminCiz(QPainter &p, const QRectF &alan, const QString &tur, const QString &dosyaAdi,
                           qreal yaricap) {
  if (tur == QLatin1String("dokuman")) {
    dokumanThumbnailCiz(p, alan, dosyaAdi, false, yaricap);
    return;
  }
  const qreal kisa = std::min(alan.width(), alan.height());
  // 30 % of the shorter side, kept between 12 and 48: a side of 100 gives 30, 200 gives 48 and 20
  // gives 12.
  const qreal ikon = std::clamp<qreal>(kisa * 0.3, 12, 48);
  const QRectF ikonAlani(alan.center().x() - ikon / 2, alan.center().y() - ikon / 2, ikon, ikon);
  if (tur == QLatin1String("video")) {
    bombeliBoya(p, alan, QColor(0x26, 0x32, 0x38), yaricap);
    ikonCiz(p, OgeIkonu::OynatDaire, ikonAlani, Qt::white);
  } else if (tur == QLatin1String("ses")) {
    bombeliBoya(p, alan, sesUzantiRengi(uzantisi(dosyaAdi)), yaricap);
    const QString uzanti = uzantisi(dosyaAdi).toUpper();
    QFont f = SakinYuzey::gecerli().metinler.titleMedium.font();
    f.setWeight(QFont::Bold);
    // 16 % of the shorter side, from 9 to 26 px: 100 gives 16, 200 gives 26.
    f.setPixelSize(std::clamp(static_cast<int>(kisa * 0.16), 9, 26));
    metinCiz(p, alan.adjusted(4, 0, -4, 0), uzanti.isEmpty() ? QStringLiteral("?") : uzanti, f, Qt::white, 1, false,
             false);
  } else {
    bombeliBoya(p, alan, QColor(0x37, 0x47, 0x4F), yaricap);
    ikonCiz(p, OgeIkonu::ResimCerceve, ikonAlani, Qt::white);
  }
}

void medyaBosHucreAdCiz(QPainter &p, const QRectF &alan, const QString &dosyaAdi) {
  const qreal kisa = std::min(alan.width(), alan.height());
  QFont kucuk = SakinYuzey::gecerli().metinler.labelSmall.font();
  kucuk.setPixelSize(std::clamp(static_cast<int>(kisa * 0.075), 9, 12));
  // The name keeps 16 % of the height free below it, but at least 5 px: 16 at a height of 100, 5
  // at a height of 20.
  metinCiz(p, alan.adjusted(6, 0, -6, -std::max<qreal>(5, alan.height() * 0.16)), dosyaAdi, kucuk, Qt::white, 2, true,
           true);
}

void medyaBosHucreCiz(QPainter &p, const QRectF &alan, const QString &tur, const QString &dosyaAdi, bool adGoster,
                      qreal yaricap) {
  if (tur == QLatin1String("dokuman")) {
    dokumanThumbnailCiz(p, alan, dosyaAdi, adGoster, yaricap);
    return;
  }
  medyaBosHucreZeminCiz(p, alan, tur, dosyaAdi, yaricap);
  if (adGoster)
    medyaBosHucreAdCiz(p, alan, dosyaAdi);
}

MedyaBosHucre::MedyaBosHucre(QString tur, QString dosyaAdi, bool adGoster, QWidget *ust)
    : QWidget(ust), tur_(std::move(tur)), dosyaAdi_(std::move(dosyaAdi)), adGoster_(adGoster) {}

void MedyaBosHucre::paintEvent(QPaintEvent *) {
  QPainter p(this);
  medyaBosHucreCiz(p, rect(), tur_, dosyaAdi_, adGoster_);
}

} // namespace kavilo
