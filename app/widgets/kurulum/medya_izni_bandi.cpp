/*
 * Shows a banner that follows the missing-permission flag and starts the permission request from
 * it. The constructor builds the card, applies the flag's current value and then listens for
 * changes. The button and a left click on the card both lead to iste, which runs the service's
 * request as a background coroutine and passes it two things: a way to show the settings dialog
 * and the stored geriCagri_. The dialog itself is medyaIzniDialogu, a coroutine that waits for the
 * user's answer.
 */
#include "widgets/kurulum/medya_izni_bandi.h"

#include "cekirdek/gorev.h"
#include "indeks/medya_izin_servisi.h"
#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

using namespace Qt::StringLiterals;

MedyaIzniBandi::MedyaIzniBandi(std::function<void()> geriCagri, QWidget *ust)
    : QWidget(ust), geriCagri_(std::move(geriCagri)) {
  setObjectName(u"medya_izni_bandi"_s);
  setAttribute(Qt::WA_StyledBackground);
  temaliStil(this, [] {
    const auto &r = SakinYuzey::gecerli().renkler;
    // A theme may leave the container colour unset. The name of an invalid QColor reads as black,
    // so the plain error colour is used instead.
    const QColor zemin = r.errorContainer.isValid() ? r.errorContainer : r.error;
    return u"QWidget#medya_izni_bandi { background: %1; border-radius: 14px; } QLabel { color: %2; }"_s.arg(
        zemin.name(), r.onErrorContainer.name());
  });
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(14, 10, 10, 10);
  h->addWidget(new QLabel(u"🖼"_s, this));
  auto *metinler = new QVBoxLayout;
  auto *baslik = new QLabel(AppL10n::t(u"izin_medya_baslik"_s), this);
  QFont kalin = baslik->font();
  kalin.setBold(true);
  baslik->setFont(kalin);
  metinler->addWidget(baslik);
  auto *aciklama = new QLabel(AppL10n::t(u"izin_medya_aciklama"_s), this);
  QFont kucuk = aciklama->font();
  kucuk.setPointSizeF(12);
  aciklama->setFont(kucuk);
  aciklama->setWordWrap(true);
  metinler->addWidget(aciklama);
  h->addLayout(metinler, 1);
  auto *dugme = new QPushButton(AppL10n::t(u"dokuman_izin_ver"_s), this);
  dugme->setFlat(true);
  connect(dugme, &QPushButton::clicked, this, [this] { iste(); });
  h->addWidget(dugme);
  // The present value is applied here because the subscription below is there for changes; the
  // first state then does not depend on when the listener is first called.
  setVisible(MedyaIzinServisi::eksik().deger());
  abonelik_ = MedyaIzinServisi::eksik().dinle(this, [this](const bool &eksik) { setVisible(eksik); });
}

void MedyaIzniBandi::mouseReleaseEvent(QMouseEvent *olay) {
  // The release has to be inside the card, so dragging off it before letting go cancels the tap.
  if (olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint()))
    iste();
  QWidget::mouseReleaseEvent(olay);
}

void MedyaIzniBandi::iste() {
  // The request can outlast the banner. The dialog callback therefore holds a guarded pointer and
  // answers false once the banner is gone.
  QPointer<MedyaIzniBandi> ben(this);
  MedyaIzinServisi::Dialog dialog = [ben]() -> QCoro::Task<bool> {
    if (!ben)
      co_return false;
    auto d = medyaIzniDialogu(ben);
    co_return co_await d;
  };
  // This lambda captures nothing and takes its data as parameters. Parameters are moved into the
  // coroutine's frame, while captures would be destroyed with the temporary lambda at the end of
  // this statement, before a suspended coroutine resumes.
  auto gorev = [](MedyaIzinServisi::Dialog dialog, std::function<void()> geri) -> QCoro::Task<void> {
    auto istek = MedyaIzinServisi::iste(std::move(dialog), std::move(geri));
    co_await istek;
  }(std::move(dialog), geriCagri_);
  arkaPlandaBaslat(std::move(gorev), u"MedyaIzin"_s);
}

QCoro::Task<bool> medyaIzniDialogu(QWidget *baglam) {
  // With no visible widget to ask over, the answer is no and no dialog is made.
  if (!baglam || !baglam->isVisible())
    co_return false;
  auto *d = new ZorunluDialog(baglam->window());
  d->setWindowTitle(AppL10n::t(u"izin_medya_baslik"_s));
  auto *v = new QVBoxLayout(d);
  auto *simge = new QLabel(u"🖼"_s, d);
  simge->setAlignment(Qt::AlignHCenter);
  v->addWidget(simge);
  auto *baslik = new QLabel(AppL10n::t(u"izin_medya_baslik"_s), d);
  QFont kalin = baslik->font();
  kalin.setBold(true);
  baslik->setFont(kalin);
  v->addWidget(baslik);
  auto *metin = new QLabel(AppL10n::t(u"izin_medya_ayar_aciklama"_s), d);
  metin->setWordWrap(true);
  v->addWidget(metin);
  auto *h = new QHBoxLayout;
  auto *sonra = new QPushButton(AppL10n::t(u"dokuman_izin_sonra"_s), d);
  auto *ayarlar = new QPushButton(AppL10n::t(u"izin_ayarlari_ac"_s), d);
  sonra->setObjectName(u"dokuman_izin_sonra"_s);
  ayarlar->setObjectName(u"izin_ayarlari_ac"_s);
  h->addWidget(sonra);
  h->addStretch(1);
  h->addWidget(ayarlar);
  v->addLayout(h);
  QObject::connect(sonra, &QPushButton::clicked, d, [d] { d->done(QDialog::Rejected); });
  QObject::connect(ayarlar, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
  // The dialog is a child of the window and can be destroyed with it during the wait, so it is
  // deleted afterwards only if it still exists.
  QPointer<ZorunluDialog> dp(d);
  auto soru = d->sor();
  const int cevap = co_await soru;
  if (dp)
    dp->deleteLater();
  // Any result other than Accepted counts as no.
  co_return cevap == QDialog::Accepted;
}

} // namespace kavilo
