/*
 * Builds two dialogs whose work runs in coroutines on the UI thread: an announcement the caller
 * can await until it is closed, and a password form that passes its text to a renewal callback. In
 * the form, the continue button and the Return key both lead to `gonder`, which locks the form,
 * awaits the callback, then closes or shows an error and unlocks for another try. `mesgul_` is the
 * state the handlers share, so a running renewal can be neither repeated nor skipped.
 */
#include "kabuk/sunucu_diyaloglari.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace kavilo {

// `mesaj` is taken by value so that the coroutine frame owns the texts while it is suspended.
QCoro::Task<void> sunucuMesajiGoster(QWidget *ust, SunucuMesaji mesaj) {
  QPointer<QDialog> d = new QDialog(ust);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("sunucu_mesaji"));
  d->setWindowTitle(mesaj.baslik.isEmpty() ? AppL10n::t(QStringLiteral("sunucu_mesaji_baslik")) : mesaj.baslik);
  auto *v = new QVBoxLayout(d);
  auto *ust_ = new QHBoxLayout;
  auto *simge = new QLabel(QStringLiteral("📣"), d);
  simge->setStyleSheet(QStringLiteral("font-size: 28px;"));
  // Reads the window title back, so the heading gets the same fallback as the title bar when
  // `baslik` is empty.
  auto *baslik = new QLabel(d->windowTitle(), d);
  baslik->setObjectName(QStringLiteral("baslik"));
  baslik->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
  baslik->setWordWrap(true);
  ust_->addWidget(simge);
  ust_->addWidget(baslik, 1);
  v->addLayout(ust_);
  auto *govde = new QLabel(mesaj.govde, d);
  govde->setObjectName(QStringLiteral("govde"));
  govde->setWordWrap(true);
  // Markup in the body appears as typed; QLabel's default format would render text that looks like
  // HTML.
  govde->setTextFormat(Qt::PlainText);
  v->addWidget(govde);
  auto *dugmeler = new QDialogButtonBox(d);
  QPushButton *tamam = dugmeler->addButton(AppL10n::t(QStringLiteral("tamam")), QDialogButtonBox::AcceptRole);
  QObject::connect(tamam, &QPushButton::clicked, d, &QDialog::accept);
  v->addWidget(dugmeler);
  d->open();
  // `open` returns at once, so the wait happens here. `finished` comes for a rejected dialog as
  // well as an accepted one, hence Escape also ends it.
  co_await qCoro(d.data(), &QDialog::finished);
}

OturumYenileDiyalogu::OturumYenileDiyalogu(Yenile yenile, QWidget *ust) : ZorunluDialog(ust), yenile_(std::move(yenile)) {
  setObjectName(QStringLiteral("oturum_yenile"));
  setWindowTitle(AppL10n::t(QStringLiteral("oturum_yenile_baslik")));
  auto *v = new QVBoxLayout(this);
  auto *ust_ = new QHBoxLayout;
  auto *simge = new QLabel(QStringLiteral("🔐"), this);
  simge->setStyleSheet(QStringLiteral("font-size: 28px;"));
  auto *baslik = new QLabel(windowTitle(), this);
  baslik->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
  ust_->addWidget(simge);
  ust_->addWidget(baslik, 1);
  v->addLayout(ust_);
  auto *aciklama = new QLabel(AppL10n::t(QStringLiteral("oturum_yenile_aciklama")), this);
  aciklama->setWordWrap(true);
  aciklama->setStyleSheet(QStringLiteral("font-size: 15px;"));
  v->addWidget(aciklama);
  v->addSpacing(12);
  sifre_ = new QLineEdit(this);
  sifre_->setEchoMode(QLineEdit::Password);
  sifre_->setPlaceholderText(AppL10n::t(QStringLiteral("oturum_yenile_sifre")));
  sifre_->setAccessibleName(AppL10n::t(QStringLiteral("oturum_yenile_sifre")));
  v->addWidget(sifre_);
  hata_ = new QLabel(this);
  hata_->setObjectName(QStringLiteral("hata"));
  hata_->setStyleSheet(QStringLiteral("color: #C62828;"));
  hata_->hide();
  v->addWidget(hata_);
  auto *dugmeler = new QDialogButtonBox(this);
  atla_ = dugmeler->addButton(AppL10n::t(QStringLiteral("sihirbaz_atla")), QDialogButtonBox::RejectRole);
  devam_ = dugmeler->addButton(AppL10n::t(QStringLiteral("kurulum_devam")), QDialogButtonBox::AcceptRole);
  devam_->setDefault(true);
  v->addWidget(dugmeler);
  connect(atla_, &QPushButton::clicked, this, [this] {
    if (!mesgul_)
      done(QDialog::Rejected);
  });
  connect(devam_, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(gonder(), QStringLiteral("Kabuk")); });
  connect(sifre_, &QLineEdit::returnPressed, this, [this] { arkaPlandaBaslat(gonder(), QStringLiteral("Kabuk")); });
  sifre_->setFocus();
}

QCoro::Task<void> OturumYenileDiyalogu::gonder() {
  // Tests and sets in one step: the first call reads false and goes on, a second one reads true
  // and leaves. The disabled buttons are not enough, because Return in the still enabled password
  // field also gets here.
  if (std::exchange(mesgul_, true))
    co_return;
  atla_->setEnabled(false);
  devam_->setEnabled(false);
  QPointer<OturumYenileDiyalogu> ben(this);
  auto yenileme = yenile_(sifre_->text());
  const bool tamam = co_await yenileme;
  // The dialog may have been destroyed during the renewal; no member may be touched then.
  if (!ben)
    co_return;
  if (tamam) {
    // `mesgul_` stays set on success, so nothing can be sent again from a form that is closing.
    done(QDialog::Accepted);
    co_return;
  }
  mesgul_ = false;
  atla_->setEnabled(true);
  devam_->setEnabled(true);
  hata_->setText(AppL10n::t(QStringLiteral("oturum_yenile_hata")));
  hata_->show();
}

} // namespace kavilo
