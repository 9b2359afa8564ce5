/*
 * Asks for a pairing password and compares its digest with the one carried by the request. The
 * coroutine at the end is the entry point: it shows the dialog, waits for its result and turns
 * that into a bool. Inside the dialog, `dene` either accepts, shows how many tries are left, or
 * rejects at the limit. Accepting and rejecting both pass through `done`, which empties the field
 * before the dialog closes.
 */
#include "ekranlar/iletisim/iletisim_sifre_dialogu.h"

#include "cekirdek/kripto.h"
#include "l10n/app_l10n.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "widgets/dialoglar/dialog_bekle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kavilo {

EslesmeSifreDialogu::EslesmeSifreDialogu(QString gonderenCihazId, QString sifreOzet, QWidget *ust)
    : QDialog(ust), gonderen_(std::move(gonderenCihazId)), ozet_(std::move(sifreOzet)) {
  setObjectName(QStringLiteral("eslesme_sifre_dialogu"));
  setModal(true);
  setWindowTitle(AppL10n::t(QStringLiteral("eslesme_sifre_baslik")));
  auto *v = new QVBoxLayout(this);
  auto *baslik = new QLabel(AppL10n::t(QStringLiteral("eslesme_sifre_baslik")), this);
  baslik->setTextFormat(Qt::PlainText);
  QFont f = baslik->font();
  f.setBold(true);
  baslik->setFont(f);
  auto *aciklama = new QLabel(AppL10n::t(QStringLiteral("eslesme_sifre_aciklama")), this);
  aciklama->setTextFormat(Qt::PlainText);
  aciklama->setWordWrap(true);
  alan_ = new QLineEdit(this);
  alan_->setObjectName(QStringLiteral("eslesme_sifre_alan"));
  alan_->setEchoMode(QLineEdit::Password);
  alan_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
  alan_->setPlaceholderText(AppL10n::t(QStringLiteral("eslesme_sifre_alan")));
  alan_->setAccessibleName(AppL10n::t(QStringLiteral("eslesme_sifre_alan")));
  hata_ = new QLabel(this);
  hata_->setObjectName(QStringLiteral("eslesme_sifre_hata"));
  hata_->setTextFormat(Qt::PlainText);
  hata_->setVisible(false);
  auto *dugmeler = new QHBoxLayout;
  auto *iptal = new QPushButton(AppL10n::t(QStringLiteral("iptal")), this);
  iptal->setObjectName(QStringLiteral("eslesme_sifre_iptal"));
  auto *kabul = new QPushButton(AppL10n::t(QStringLiteral("iletisim_eslesme_kabul")), this);
  kabul->setObjectName(QStringLiteral("eslesme_sifre_kabul"));
  kabul->setDefault(true);
  dugmeler->addStretch(1);
  dugmeler->addWidget(iptal);
  dugmeler->addWidget(kabul);
  v->addWidget(baslik);
  v->addWidget(aciklama);
  v->addWidget(alan_);
  v->addWidget(hata_);
  v->addLayout(dugmeler);
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  connect(kabul, &QPushButton::clicked, this, &EslesmeSifreDialogu::dene);
  connect(alan_, &QLineEdit::returnPressed, this, &EslesmeSifreDialogu::dene);
  alan_->setFocus();
}

// Covers destruction without `done`, for instance when the parent is deleted. The field is a child
// widget, so it still exists while this body runs.
EslesmeSifreDialogu::~EslesmeSifreDialogu() { alan_->clear(); }

// `isHidden` looks at the label's own state, so the text is also returned while the dialog itself
// is not on screen; `isVisible` would be false then.
QString EslesmeSifreDialogu::hataMetni() const { return hata_->isHidden() ? QString() : hata_->text(); }

void EslesmeSifreDialogu::dene() {
  // The digest trims the typed text itself; an empty one has no digest.
  const std::optional<QString> ozet = InternetEslesmeServisi::sifreOzeti(gonderen_, alan_->text());
  // A missing digest falls through and counts as a wrong try, just like a mismatch.
  if (ozet && kripto::sabitZamanliEsit(ozet->toUtf8(), ozet_.toUtf8())) {
    accept();
    return;
  }
  ++yanlis_;
  // With a limit of 5, the first wrong check shows 4 left and the fourth shows 1; the fifth
  // rejects without setting a message.
  if (yanlis_ >= kDenemeSayisi) {
    reject();
    return;
  }
  hata_->setText(AppL10n::t(QStringLiteral("eslesme_sifre_yanlis"),
                            {{QStringLiteral("n"), QString::number(kDenemeSayisi - yanlis_)}}));
  if (!hata_->isVisible()) {
    hata_->setVisible(true);
    // The window grows by the error line, the wrapped explanation keeping its lines.
    if (QLayout *l = layout())
      l->activate();
    // The layout must be activated first, so that its height includes the label just shown. Taking
    // the larger height means a window the user enlarged does not shrink.
    resize(width(), std::max(height(), layout() ? layout()->totalHeightForWidth(width()) : height()));
  }
}

void EslesmeSifreDialogu::done(int sonuc) {
  alan_->clear();
  QDialog::done(sonuc);
}

QCoro::Task<bool> eslesmeSifresiDogrula(QWidget *baglam, QString gonderenCihazId, QString sifreOzet) {
  if (sifreOzet.isEmpty())
    co_return true;
  // The parent may delete the dialog during the wait; the QPointer then turns null and the
  // `deleteLater` below is skipped.
  QPointer<EslesmeSifreDialogu> d = new EslesmeSifreDialogu(std::move(gonderenCihazId), std::move(sifreOzet), baglam);
  const int sonuc = co_await dialogBekle(d);
  if (d)
    d->deleteLater();
  co_return sonuc == QDialog::Accepted;
}

} // namespace kavilo
