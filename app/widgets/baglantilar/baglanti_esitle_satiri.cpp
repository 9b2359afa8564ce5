/*
 * Shows a card whose switch stays disabled until the stored state has been read, then writes each
 * change back through the link sync service. The constructor lays out the widgets and queues
 * yukle() on the event loop; yukle() sets yuklendi_, and ayarla() ignores calls made before that.
 * ayarla() moves the switch first and leaves the storing to uygula(), a coroutine that works on
 * copies because the row may be gone before its wait ends.
 */
#include "widgets/baglantilar/baglanti_esitle_satiri.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "tema/renk_islemleri.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kavilo {

KucukAnahtar::KucukAnahtar(QWidget *ust) : QCheckBox(ust) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void KucukAnahtar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const RenkSemasi &r = widgets::tema().renkler;
  const bool acik = isChecked();
  // The inset leaves room for the 1.5 px outline. At 40 x 22 the track is 38 x 18, so its ends
  // have a radius of 9.
  const QRectF iz = QRectF(rect()).adjusted(1, 2, -1, -2);
  QColor zemin = acik ? r.primary : widgets::enYuksekYuzey(widgets::tema());
  QColor kenar = acik ? r.primary : r.outline;
  QColor top = acik ? r.onPrimary : r.outline;
  if (!isEnabled()) {
    zemin = renk::opaklikla(zemin, 0.38);
    kenar = renk::opaklikla(kenar, 0.38);
    top = renk::opaklikla(top, 0.38);
  }
  p.setPen(QPen(kenar, 1.5));
  p.setBrush(zemin);
  p.drawRoundedRect(iz, iz.height() / 2, iz.height() / 2);
  // The knob keeps 3 px to the track on each side: 18 - 6 = 12 wide, with its left edge at 4 when
  // off and at 39 - 3 - 12 = 24 when on.
  const qreal cap = iz.height() - 6;
  const qreal x = acik ? iz.right() - 3 - cap : iz.left() + 3;
  p.setPen(Qt::NoPen);
  p.setBrush(top);
  p.drawEllipse(QRectF(x, iz.top() + 3, cap, cap));
}

BaglantiEsitleSatiri::BaglantiEsitleSatiri(Veritabani &db, Cihaz cihaz, QWidget *ust)
    : QWidget(ust), db_(db), cihaz_(std::move(cihaz)) {
  setObjectName(QStringLiteral("baglanti_esitle_satiri"));
  const Tema &t = widgets::tema();
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(14, 10, 12, 10);
  h->setSpacing(12);
  auto *ikon = new QLabel(this);
  temaliSimge(ikon, Simge::baglanti, 22, temaRengi(&RenkSemasi::primary));
  h->addWidget(ikon, 0, Qt::AlignTop);
  auto *metinler = new QVBoxLayout;
  metinler->setSpacing(2);
  auto *baslik = new QLabel(AppL10n::t(QStringLiteral("baglanti_esitle_baslik")), this);
  baslik->setObjectName(QStringLiteral("baglanti_esitle_baslik"));
  baslik->setStyleSheet(QStringLiteral("font-weight: 700;"));
  auto *aciklama = new QLabel(AppL10n::t(QStringLiteral("baglanti_esitle_aciklama")), this);
  aciklama->setObjectName(QStringLiteral("baglanti_esitle_aciklama"));
  aciklama->setWordWrap(true);
  QPalette pa = aciklama->palette();
  pa.setColor(QPalette::WindowText, widgets::yuzeyUstuIkincil(t));
  aciklama->setPalette(pa);
  QFont f = aciklama->font();
  f.setPointSizeF(f.pointSizeF() * 0.9);
  aciklama->setFont(f);
  metinler->addWidget(baslik);
  metinler->addWidget(aciklama);
  h->addLayout(metinler, 1);
  anahtar_ = new KucukAnahtar(this);
  anahtar_->setObjectName(QStringLiteral("baglanti_esitle_anahtari"));
  anahtar_->setAccessibleName(AppL10n::t(QStringLiteral("baglanti_esitle_baslik")));
  anahtar_->setEnabled(false); // until the stored state is read
  h->addWidget(anahtar_, 0, Qt::AlignVCenter);
  // clicked comes from the user only; setChecked() does not emit it, so the calls in yukle() and
  // ayarla() start no further write.
  connect(anahtar_, &QCheckBox::clicked, this, [this](bool acik) { ayarla(acik); });
  // The stored state is read once the row stands.
  QTimer::singleShot(0, this, [this] { arkaPlandaBaslat(yukle(), QStringLiteral("BaglantiEsitleSatiri")); });
}

QCoro::Task<void> BaglantiEsitleSatiri::yukle() {
  QPointer<BaglantiEsitleSatiri> ben(this);
  QCoro::Task<bool> okuma = BaglantiEsitlemeServisi::acikMi(cihaz_.cihazId);
  const bool acik = co_await std::move(okuma);
  // The row may have been destroyed during the wait, so no member is touched before this check.
  if (!ben)
    co_return;
  yuklendi_ = true;
  anahtar_->setChecked(acik);
  anahtar_->setEnabled(true);
  // Emitted last, so receivers find the switch already set and enabled.
  emit yuklendiSinyali();
}

void BaglantiEsitleSatiri::ayarla(bool acik) {
  if (!yuklendi_)
    return;
  // After a click the switch already stands there and this changes nothing; a direct call needs it
  // to move the switch.
  anahtar_->setChecked(acik);
  arkaPlandaBaslat(uygula(acik), QStringLiteral("BaglantiEsitleSatiri"));
}

QCoro::Task<void> BaglantiEsitleSatiri::uygula(bool acik) {
  // The row may close meanwhile: nothing of it is used after the first wait.
  Veritabani *db = &db_;
  // Becomes null if the database object is destroyed during the write, and the sync is then left
  // out.
  QPointer<Veritabani> vt(db);
  const Cihaz cihaz = cihaz_;
  QCoro::Task<void> yazim = BaglantiEsitlemeServisi::ayarla(cihaz.cihazId, acik);
  co_await std::move(yazim);
  // Reached only when the write has finished, so the sync starts with the new state stored.
  if (acik && vt)
    arkaPlandaBaslat(BaglantiEsitlemeServisi::esitle(*vt, cihaz, true), QStringLiteral("BaglantiEsitleme"));
}

void BaglantiEsitleSatiri::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &t = widgets::tema();
  p.setPen(QPen(renk::opaklikla(t.renkler.outlineVariant, 0.6), 1));
  p.setBrush(widgets::yuksekYuzey(t));
  // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace kavilo
