// The viewer's layout: the colours of the current kind, the pager, preview, panel,
// counter, strip, bars and columns placed over the screen (in landscape audio and video
// the side columns, and the pages' side margin animated), and the screen's paint.
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"

#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "widgets/goruntuleyici/oge_bilgi_paneli.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/goruntuleyici/serit_gezgini.h"
#include "widgets/tema_renkleri.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kavilo {

void MedyaGoruntuleyiciEkrani::renkleriGuncelle() {
  const QString &tur = guncelOge().tur;
  const bool koyu = tur == QLatin1String("resim") || tur == QLatin1String("video") || widgets::tema().koyu();
  arkaPlanRengi_ = koyu ? QColor(Qt::black) : QColor(Qt::white);
  onPlanRengi_ = koyu ? QColor(Qt::white) : QColor(Qt::black);
}

void MedyaGoruntuleyiciEkrani::yerlesimGuncelle() {
  renkleriGuncelle();
  gezici_->sayfalamaAyarla(!(yakinlastirmaKilidi_ || cokluDokunma_ || bilgiPaneliAcik_ || metinSecili_));
  baslik_->setText(fontMetrics().elidedText(guncelOge().dosyaAdi, Qt::ElideRight, 2000));
  sayac_->setText(sayacMetni());
  if (serit_)
    serit_->renkAyarla(arkaPlanRengi_, onPlanRengi_);
  katmanlariYerlestir();
  update();
}

bool MedyaGoruntuleyiciEkrani::yatayMedya() const {
  const QString &tur = guncelOge().tur;
  return width() > height() && (tur == QLatin1String("ses") || tur == QLatin1String("video"));
}

void MedyaGoruntuleyiciEkrani::yanPayiGuncelle() {
  const int hedef = yatayMedya() ? kYanSutun : 0;
  if (hedef == yanHedef_)
    return;
  yanHedef_ = hedef;
  yanPayAnim_.stop();
  // Nothing moves before the first paint: the pages simply start where they belong.
  if (!boyandi_) {
    yanPay_ = hedef;
    return;
  }
  yanPayAnim_.setStartValue(yanPay_);
  yanPayAnim_.setEndValue(qreal(hedef));
  yanPayAnim_.start();
}

void MedyaGoruntuleyiciEkrani::katmanlariYerlestir() {
  const int w = width();
  const bool yatay = yatayMedya();
  const bool yatayVideo = yatay && guncelOge().tur == QLatin1String("video");
  // Landscape audio and video: the top bar and the bottom action bar give way to the
  // side columns, and the pages keep 64 px free at both sides.
  eylemSutunda_ = yatay && kontrollerGorunur_;
  const int eylemH = kontrollerGorunur_ && !yatay ? kEylemCubuguYuksekligi : 0;
  const int h = height() - eylemH;
  seritGorunur_ = guncelOge().tur != QLatin1String("ses") && kontrollerGorunur_ && !bilgiPaneliAcik_ && sayi_ >= 2 &&
                  !video_->seritiGizler();
  yanPayiGuncelle();
  const int yan = static_cast<int>(std::lround(yanPay_));
  // The pager gives up 52 % of the height to the open panel.
  const int altBosluk = static_cast<int>(std::lround(0.52 * height() * panelAcilma_));
  gezici_->setGeometry(yan, 0, std::max(1, w - 2 * yan), std::max(1, h - std::max(0, altBosluk - eylemH)));
  onizleme_->setGeometry(0, 0, w, h);
  onizleme_->raise();
  if (panel_) {
    const int ph = static_cast<int>(std::lround(0.55 * height()));
    const int y = height() - ph + static_cast<int>(std::lround((1 - panelAcilma_) * 0.6 * height()));
    panel_->setGeometry(yan, y, std::max(1, w - 2 * yan), ph);
    panel_->setVisible(panelAcilma_ > 0);
    panel_->raise();
  }
  const bool sayacVar = sayi_ >= 2 && kontrollerGorunur_;
  sayac_->setVisible(sayacVar);
  if (sayacVar) {
    sayac_->adjustSize();
    const int sag = 12 + (eylemSutunda_ ? kYanSutun : 0);
    sayac_->move(w - sag - sayac_->width(), h - (seritGorunur_ ? 84 : 10) - sayac_->height());
    sayac_->raise();
  }
  // Placed before they are shown, so that showing them does not size them to their hints.
  if (serit_) {
    const int k = yatayVideo ? kYanSutun : 0;
    serit_->setGeometry(k, h - SeritGezgini::kYukseklik, std::max(1, w - 2 * k), SeritGezgini::kYukseklik);
    serit_->setVisible(seritGorunur_);
    serit_->raise();
  }
  ustCubuk_->setGeometry(12, 8, std::max(60, w - 24), 40);
  ustCubuk_->setVisible(kontrollerGorunur_ && !yatay);
  ustCubuk_->raise();
  if (eylemSutunda_)
    eylemCubugu_->setGeometry(w - kYanSutun, 0, kYanSutun, height());
  else
    eylemCubugu_->setGeometry(0, height() - eylemH, w, eylemH);
  eylemDugmeleriniYerlestir();
  eylemCubugu_->setVisible(kontrollerGorunur_);
  eylemCubugu_->raise();
  video_->yerlestir(QRect(0, 0, w, h), w > height(), seritGorunur_ ? 78 : 0);
  tvKatmaniniYerlestir();
  if (!gostergeMetni_.isEmpty()) {
    gosterge_->move((w - gosterge_->width()) / 2, 72);
    gosterge_->raise();
  }
  sesKatmanlariniYerlestir();
  belgeSayfalariniGuncelle();
}

void MedyaGoruntuleyiciEkrani::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  katmanlariYerlestir();
}

void MedyaGoruntuleyiciEkrani::paintEvent(QPaintEvent *) {
  boyandi_ = true;
  QPainter p(this);
  p.fillRect(rect(), arkaPlanRengi_);
  if (kontrollerGorunur_ && !eylemSutunda_) {
    // The action bar: the background at 75 %, top corners rounded.
    QColor c = arkaPlanRengi_;
    c.setAlphaF(0.75);
    QPainterPath yol;
    yol.addRoundedRect(QRectF(eylemCubugu_->geometry()).adjusted(0, 0, 0, 16), 16, 16);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(yol, c);
  }
}

} // namespace kavilo
