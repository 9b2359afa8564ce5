/*
 * Lets the user preview and choose a notification sound. The dialog only tracks the choice in
 * `secili_`, starting from the stored one; turning a radio button on changes it and plays the
 * sound. Storing happens outside the dialog, in the coroutine at the end, and only after the
 * dialog was accepted.
 */
#include "ekranlar/ayarlar/bildirim_sesi_dialogu.h"

#include "l10n/app_l10n.h"
#include "servisler/bildirim_sesi_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

QString bildirimSesiAdi(const QString &ad) {
  if (ad == BildirimSesiServisi::kSistem)
    return AppL10n::t(QStringLiteral("ses_sistem"));
  const QStringList parca = ad.split(QLatin1Char('_'));
  // "a_b" becomes the texts of "ses_ezgi_a" and "ses_enst_b" with a dot between them; "a" and
  // "a_b_c" are returned untranslated.
  if (parca.size() != 2)
    return ad;
  return AppL10n::t(QStringLiteral("ses_ezgi_") + parca[0]) + QStringLiteral(" · ") +
         AppL10n::t(QStringLiteral("ses_enst_") + parca[1]);
}

BildirimSesiDialogu::BildirimSesiDialogu(QWidget *ust) : QDialog(ust), secili_(BildirimSesiServisi::secilen()) {
  setObjectName(QStringLiteral("bildirim_sesi_dialogu"));
  setWindowTitle(AppL10n::t(QStringLiteral("ayar_bildirim_sesi")));
  auto *v = new QVBoxLayout(this);
  auto *ust_ = new QHBoxLayout;
  auto *simge = new QLabel(this);
  temaliSimge(simge, Simge::muzik, 22, paletRengi(QPalette::Highlight));
  ust_->addWidget(simge);
  auto *baslik = new QLabel(windowTitle(), this);
  QFont f = baslik->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  baslik->setFont(f);
  ust_->addWidget(baslik, 1);
  v->addLayout(ust_);
  auto *ipucu = new QLabel(AppL10n::t(QStringLiteral("ses_onizle_ipucu")), this);
  ipucu->setWordWrap(true);
  ipucu->setStyleSheet(QStringLiteral("font-size: 12.5pt;"));
  v->addWidget(ipucu);
  auto *kaydirma = new QScrollArea(this);
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  auto *icerik = new QWidget(kaydirma);
  auto *liste = new QVBoxLayout(icerik);
  auto *grup = new QButtonGroup(this);
  for (const QString &ad : BildirimSesiServisi::sesler()) {
    auto *satir = new QHBoxLayout;
    auto *r = new QRadioButton(bildirimSesiAdi(ad), icerik);
    r->setObjectName(QStringLiteral("ses_") + ad);
    // Set before the signal is connected, so opening the dialog does not play the current sound.
    r->setChecked(ad == secili_);
    grup->addButton(r);
    connect(r, &QRadioButton::toggled, this, [this, ad](bool acik) {
      // Moving the choice fires `toggled` twice, once for the button going off; only the one going
      // on may set the choice and play.
      if (!acik)
        return;
      secili_ = ad;
      BildirimSesiServisi::sesCal(ad);
    });
    satir->addWidget(r, 1);
    if (ad != BildirimSesiServisi::kSistem) {
      // Clicking a radio button that is already on emits no `toggled`, so this button is the way
      // to hear the chosen sound again. It plays without changing the choice.
      auto *dinle = new QToolButton(icerik);
      dinle->setObjectName(QStringLiteral("ses_dinle_") + ad);
      temaliSimge(dinle, Simge::muzik, 18, paletRengi(QPalette::Text));
      dinle->setToolTip(AppL10n::t(QStringLiteral("ses_dinle")));
      dinle->setAutoRaise(true);
      connect(dinle, &QToolButton::clicked, this, [ad] { BildirimSesiServisi::sesCal(ad); });
      satir->addWidget(dinle);
    }
    liste->addLayout(satir);
  }
  kaydirma->setWidget(icerik);
  kaydirma->setMinimumWidth(360);
  v->addWidget(kaydirma, 1);
  auto *dugmeler = new QHBoxLayout;
  dugmeler->addStretch(1);
  auto *iptal = new QPushButton(AppL10n::t(QStringLiteral("iptal")), this);
  iptal->setObjectName(QStringLiteral("bildirim_sesi_iptal"));
  // QDialog would otherwise make one of its push buttons the default, and Enter anywhere in the
  // dialog would press it.
  iptal->setAutoDefault(false);
  auto *uygula = new QPushButton(AppL10n::t(QStringLiteral("uygula")), this);
  uygula->setObjectName(QStringLiteral("bildirim_sesi_uygula"));
  uygula->setAutoDefault(false);
  dugmeler->addWidget(iptal);
  dugmeler->addWidget(uygula);
  v->addLayout(dugmeler);
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  connect(uygula, &QPushButton::clicked, this, &QDialog::accept);
  resize(400, 460);
}

QCoro::Task<void> bildirimSesiDialogu(QWidget *baglam) {
  auto *d = new BildirimSesiDialogu(baglam);
  // The dialog is a child of `baglam` and can be destroyed with it during the wait, so the raw
  // pointer must not be used after the await.
  QPointer<BildirimSesiDialogu> p(d);
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  if (!p)
    co_return;
  // Copied, because `secili()` returns a reference into the dialog, which is about to be deleted.
  const QString secili = p->secili();
  // Released before the save is awaited, so the dialog does not linger while the choice is stored.
  p->deleteLater();
  if (sonuc == QDialog::Accepted) {
    auto s = BildirimSesiServisi::sesSec(secili);
    co_await s;
  }
}

} // namespace kavilo
