/*
 * Builds the dialogs that the settings flows await. Each reports its outcome through the QDialog
 * result code and keeps its input readable after closing, so the caller reads it and then deletes
 * the dialog. The field dialog and the password dialog can hold themselves open while an
 * asynchronous check runs; a busy flag blocks a second submission in that time, and a failed check
 * shows an error line and enlarges the window to fit. The phone dialog and the confirmation judge
 * nothing themselves and leave that to the caller.
 */
#include "ekranlar/ayarlar/ayarlar_dialoglari.h"

#include "cekirdek/gorev.h"
#include "ekranlar/ayarlar/ayarlar_kurallari.h"
#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kavilo {

namespace {

QString t(const QString &k) { return AppL10n::t(k); }

// Reads the palette in force at the time of the call. Pass the function itself to `temaliStil`,
// not its result, or the colour is fixed at that moment.
QString hataStili() {
  return QStringLiteral("color: %1; font-size: 12pt;").arg(SakinYuzey::gecerli().renkler.error.name());
}

// Disabled buttons get a background of their own, so a red button visibly changes while its check
// is running.
QString kirmiziDugmeStili() {
  const auto &r = SakinYuzey::gecerli().renkler;
  return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 6px 14px; }"
                        "QPushButton:disabled { background: %3; }")
      .arg(r.error.name(), r.onError.name(), r.errorContainer.name());
}

// Starts hidden, and a hidden label takes no room in the layout. The dialog therefore opens
// without a gap where the error may later appear.
QLabel *hataEtiketi(QWidget *ust, const QString &ad) {
  auto *l = new QLabel(ust);
  l->setObjectName(ad);
  temaliStil(l, hataStili);
  l->setWordWrap(true);
  l->hide();
  return l;
}

// A shown dialog whose error line appeared or changed grows to hold it: a window keeps its
// size, and the wrapped lines above would be squeezed out of sight.
void sigdir(QDialog *d) {
  // Before the first showing there is nothing to correct, since the window takes its size from the
  // layout when it opens.
  if (!d->isVisible())
    return;
  QLayout *l = d->layout();
  // Showing a label or changing its text only schedules a new layout. Activating it now makes the
  // measurement below include the new error line.
  l->activate();
  // Wrapped labels make the needed height depend on the width, so it is asked for the current
  // width. If 240 is needed and the dialog is 210 high, it grows to 240; if the error later goes
  // and 210 would do, it stays at 240, because the window is never shrunk here.
  const int gereken = l->hasHeightForWidth() ? l->totalHeightForWidth(d->width()) : l->totalSizeHint().height();
  if (d->height() < gereken)
    d->resize(d->width(), gereken);
}

// The leading stretch pushes both buttons to the right edge. The returned layout has no parent
// yet, so the caller must add it to one.
QHBoxLayout *dugmeSirasi(QPushButton *iptal, QPushButton *tamam) {
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(iptal);
  h->addWidget(tamam);
  return h;
}

} // namespace

// ---- AlanDialogu ----

AlanDialogu::AlanDialogu(QWidget *ust, const Secenekler &s, Denetim denetle)
    : QDialog(ust), denetle_(std::move(denetle)), zorunlu_(s.zorunlu) {
  setObjectName(s.ad);
  setWindowTitle(s.baslik);
  // The dialog has to outlive its closing: the caller still reads the field afterwards and then
  // releases the dialog itself.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto *v = new QVBoxLayout(this);
  auto *baslik = new QLabel(s.baslik, this);
  baslik->setObjectName(s.ad + QStringLiteral("_baslik"));
  QFont f = baslik->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  baslik->setFont(f);
  v->addWidget(baslik);
  if (!s.aciklama.isEmpty()) {
    auto *a = new QLabel(s.aciklama, this);
    a->setObjectName(s.ad + QStringLiteral("_aciklama"));
    a->setWordWrap(true);
    if (s.aciklamaKirmizi)
      temaliStil(a, [] { return QStringLiteral("color: %1;").arg(SakinYuzey::gecerli().renkler.error.name()); });
    v->addWidget(a);
  }
  if (!s.etiket.isEmpty())
    v->addWidget(new QLabel(s.etiket, this));
  auto *satir = new QHBoxLayout;
  if (!s.onEk.isEmpty())
    satir->addWidget(new QLabel(s.onEk, this));
  alan_ = new QLineEdit(s.metin, this);
  alan_->setObjectName(s.ad + QStringLiteral("_alani"));
  // Screen readers need a name for the field. A dialog with only a prefix such as "@" has no
  // label, so its title is used.
  alan_->setAccessibleName(s.etiket.isEmpty() ? s.baslik : s.etiket);
  alan_->setMinimumWidth(300);
  if (s.gizli) {
    alan_->setEchoMode(QLineEdit::Password);
    // Asks the input method neither to store the password nor to suggest words from it.
    alan_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  }
  satir->addWidget(alan_, 1);
  v->addLayout(satir);
  if (!s.ipucu.isEmpty()) {
    auto *i = new QLabel(s.ipucu, this);
    i->setWordWrap(true);
    i->setStyleSheet(QStringLiteral("font-size: 11pt;"));
    v->addWidget(i);
  }
  hata_ = hataEtiketi(this, s.ad + QStringLiteral("_hatasi"));
  v->addWidget(hata_);
  iptal_ = new QPushButton(s.iptalMetni, this);
  iptal_->setObjectName(s.ad + QStringLiteral("_iptal"));
  // Push buttons in a QDialog are auto-default, so Enter would also click one of them. Switched
  // off, Enter in the field reaches `gonder` once, through `returnPressed`.
  iptal_->setAutoDefault(false);
  tamam_ = new QPushButton(s.tamamMetni, this);
  tamam_->setObjectName(s.ad + QStringLiteral("_tamam"));
  tamam_->setAutoDefault(false);
  if (s.tamamKirmizi)
    temaliStil(tamam_, kirmiziDugmeStili);
  v->addLayout(dugmeSirasi(iptal_, tamam_));
  // Uses `done` because `reject` refuses while `zorunlu_` is set. This button is the way out of
  // such a dialog.
  connect(iptal_, &QPushButton::clicked, this, [this] {
    if (!mesgul_)
      done(QDialog::Rejected);
  });
  connect(tamam_, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(gonder(), QStringLiteral("Ayarlar")); });
  connect(alan_, &QLineEdit::returnPressed, this, [this] { arkaPlandaBaslat(gonder(), QStringLiteral("Ayarlar")); });
  alan_->setFocus();
}

// An empty text hides the line, so the same call both shows and clears an error.
void AlanDialogu::hataGoster(const QString &metin) {
  hata_->setText(metin);
  hata_->setVisible(!metin.isEmpty());
  sigdir(this);
}

void AlanDialogu::mesgulAyarla(bool mesgul) {
  mesgul_ = mesgul;
  alan_->setEnabled(!mesgul);
  tamam_->setEnabled(!mesgul);
  iptal_->setEnabled(!mesgul);
}

// QDialog sends Escape and closing through `reject`, so this override alone decides whether they
// may end the dialog. The two event handlers below stop the same cases earlier.
void AlanDialogu::reject() {
  if (!mesgul_ && !zorunlu_)
    QDialog::reject();
}

void AlanDialogu::keyPressEvent(QKeyEvent *olay) {
  if (olay->key() == Qt::Key_Escape && (zorunlu_ || mesgul_)) {
    // Accepted so that the key press ends here and is not passed on to the parent widget.
    olay->accept();
    return;
  }
  QDialog::keyPressEvent(olay);
}

void AlanDialogu::closeEvent(QCloseEvent *olay) {
  if (zorunlu_ || mesgul_) {
    // An ignored close event leaves the window open, which keeps a running check from losing its
    // dialog to the user.
    olay->ignore();
    return;
  }
  QDialog::closeEvent(olay);
}

// Submits the field. Without a check the dialog accepts at once and the caller judges the text;
// with one it stays open and locked until the answer arrives.
QCoro::Task<void> AlanDialogu::gonder() {
  if (mesgul_)
    co_return;
  if (!denetle_) {
    done(QDialog::Accepted);
    co_return;
  }
  // The dialog can be destroyed with its parent during the check. After the await, no member may
  // be touched before this pointer has been tested.
  QPointer<AlanDialogu> ben(this);
  mesgulAyarla(true);
  hataGoster({});
  auto g = denetle_(alan_->text());
  const std::optional<QString> hata = co_await g;
  if (!ben)
    co_return;
  mesgulAyarla(false);
  // No value means success. An empty text counts as a refusal without a message: the dialog stays
  // open, unlocked, with the error line hidden.
  if (!hata) {
    done(QDialog::Accepted);
    co_return;
  }
  hataGoster(*hata);
  // Disabling the field during the check took its focus away, so it is given back for the next
  // attempt.
  alan_->setFocus();
}

// ---- SifreDegistirDialogu ----

SifreDegistirDialogu::SifreDegistirDialogu(QWidget *ust, EskiDenemesi eskiDene)
    : QDialog(ust), eskiDene_(std::move(eskiDene)) {
  setObjectName(QStringLiteral("ayar_sifre_degistir_dialogu"));
  setWindowTitle(t(QStringLiteral("ayarlar_sifre_degistir")));
  auto *v = new QVBoxLayout(this);
  auto *baslik = new QLabel(windowTitle(), this);
  QFont f = baslik->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  baslik->setFont(f);
  v->addWidget(baslik);
  const char *adlar[] = {"ayar_sifre_eski", "ayar_sifre_yeni", "ayar_sifre_tekrar"};
  const char *etiketler[] = {"ayarlar_sifre_eski", "ayarlar_sifre_yeni", "ayarlar_sifre_yeni_tekrar"};
  // The index fixes the meaning of each field: 0 current, 1 new, 2 repeat. `eski`, `yeni` and
  // `denetle` rely on this order.
  for (int i = 0; i < 3; ++i) {
    v->addWidget(new QLabel(t(QString::fromLatin1(etiketler[i])), this));
    alanlar_[i] = new QLineEdit(this);
    alanlar_[i]->setObjectName(QString::fromLatin1(adlar[i]));
    alanlar_[i]->setAccessibleName(t(QString::fromLatin1(etiketler[i])));
    alanlar_[i]->setEchoMode(QLineEdit::Password);
    alanlar_[i]->setMinimumWidth(300);
    v->addWidget(alanlar_[i]);
    // The password rule stands directly below the new password, the field it applies to.
    if (i == 1) {
      auto *kural = new QLabel(t(QStringLiteral("kurulum_sifre_kural")), this);
      kural->setWordWrap(true);
      kural->setStyleSheet(QStringLiteral("font-size: 11pt;"));
      v->addWidget(kural);
    }
  }
  hata_ = hataEtiketi(this, QStringLiteral("ayar_sifre_degistir_hatasi"));
  v->addWidget(hata_);
  auto *iptal = new QPushButton(t(QStringLiteral("kurulum_geri")), this);
  iptal->setObjectName(QStringLiteral("ayar_sifre_degistir_iptal"));
  iptal->setAutoDefault(false);
  tamam_ = new QPushButton(t(QStringLiteral("kurulum_kaydet_kelime")), this);
  tamam_->setObjectName(QStringLiteral("ayar_sifre_degistir_tamam"));
  tamam_->setAutoDefault(false);
  v->addLayout(dugmeSirasi(iptal, tamam_));
  connect(iptal, &QPushButton::clicked, this, [this] {
    if (!mesgul_)
      done(QDialog::Rejected);
  });
  connect(tamam_, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(denetle(), QStringLiteral("Ayarlar")); });
  for (QLineEdit *a : alanlar_)
    connect(a, &QLineEdit::returnPressed, this, [this] { arkaPlandaBaslat(denetle(), QStringLiteral("Ayarlar")); });
  alanlar_[0]->setFocus();
}

QString SifreDegistirDialogu::eski() const { return alanlar_[0]->text(); }
QString SifreDegistirDialogu::yeni() const { return alanlar_[1]->text(); }

// Has the current password tested first and looks at the new one only after a real verdict. While
// the test runs, `mesgul_` turns away further submissions and the cancel button.
QCoro::Task<void> SifreDegistirDialogu::denetle() {
  if (mesgul_)
    co_return;
  QPointer<SifreDegistirDialogu> ben(this);
  mesgul_ = true;
  tamam_->setEnabled(false);
  auto g = eskiDene_(alanlar_[0]->text());
  const AyarlarServisi::SifreDenemesi deneme = co_await g;
  if (!ben)
    co_return;
  mesgul_ = false;
  tamam_->setEnabled(true);
  using D = AyarlarServisi::SifreDenemesi::Durum;
  if (deneme.durum == D::mesgul) // another check runs: nothing was judged
    co_return;
  // The throttle refused to test the password, so nothing can be said about it yet. The wait text
  // arrives ready to show, unlike the key translated at the end.
  if (deneme.durum == D::bekle) {
    hata_->setText(AyarlarServisi::sifreRetMetni(deneme, QString()));
    hata_->show();
    sigdir(this);
    co_return;
  }
  // The current password first, then the new one's strength, then the repeat.
  const std::optional<QString> sonuc =
      ayarlar_kurallari::sifreDegisimHatasi(deneme.dogruMu(), alanlar_[1]->text(), alanlar_[2]->text());
  // No value means that the current password, the new one and its repeat all passed; only then can
  // the caller read `eski` and `yeni` from an accepted dialog.
  if (!sonuc) {
    done(QDialog::Accepted);
    co_return;
  }
  hata_->setText(t(*sonuc));
  hata_->show();
  sigdir(this);
}

// ---- TelefonDialogu ----

TelefonDialogu::TelefonDialogu(QWidget *ust, UlkeKodu ulke) : QDialog(ust), ulke_(std::move(ulke)) {
  setObjectName(QStringLiteral("ayar_telefon_dialogu"));
  setWindowTitle(t(QStringLiteral("ayarlar_telefon")));
  auto *v = new QVBoxLayout(this);
  auto *baslik = new QLabel(windowTitle(), this);
  QFont f = baslik->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  baslik->setFont(f);
  v->addWidget(baslik);
  // Built from `ulke_`, since the constructor's parameter has been moved from. The callback stores
  // the chosen country, for the caller to read later, and updates the field. It uses `alan_`,
  // which is set only once this construction has finished.
  alan_ = new TelefonAlani(
      ulke_,
      [this](const UlkeKodu &u) {
        ulke_ = u;
        alan_->ulkeAyarla(u);
      },
      this);
  alan_->setObjectName(QStringLiteral("ayar_telefon_alani"));
  alan_->alan()->setPlaceholderText(QStringLiteral("5xx xxx xx xx"));
  v->addWidget(alan_);
  auto *iptal = new QPushButton(t(QStringLiteral("kurulum_geri")), this);
  iptal->setObjectName(QStringLiteral("ayar_telefon_iptal"));
  iptal->setAutoDefault(false);
  auto *tamam = new QPushButton(t(QStringLiteral("kurulum_kaydet_kelime")), this);
  tamam->setObjectName(QStringLiteral("ayar_telefon_tamam"));
  tamam->setAutoDefault(false);
  v->addLayout(dugmeSirasi(iptal, tamam));
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  // Accepts whatever was typed. The number is checked by `telefonDuzenle` after the dialog has
  // closed, so an invalid one is reported on the screen behind it.
  connect(tamam, &QPushButton::clicked, this, &QDialog::accept);
  connect(alan_->alan(), &QLineEdit::returnPressed, this, &QDialog::accept);
  alan_->alan()->setFocus();
}

QString TelefonDialogu::metin() const { return alan_->alan()->text(); }

// ---- Small dialogs ----

QDialog *onayDialoguYap(QWidget *ust, const QString &ad, const QString &baslik, const QString &metin,
                        const QString &iptalMetni, const QString &tamamMetni) {
  // Only built here: the caller shows the dialog, compares the result with QDialog::Accepted and
  // deletes it. Closing the window counts as a refusal.
  auto *d = new QDialog(ust);
  d->setObjectName(ad);
  d->setWindowTitle(baslik);
  auto *v = new QVBoxLayout(d);
  auto *b = new QLabel(baslik, d);
  QFont f = b->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  b->setFont(f);
  v->addWidget(b);
  auto *m = new QLabel(metin, d);
  m->setWordWrap(true);
  // A wrapping label can become very narrow; the minimum width keeps the question readable.
  m->setMinimumWidth(320);
  v->addWidget(m);
  auto *iptal = new QPushButton(iptalMetni, d);
  iptal->setObjectName(ad + QStringLiteral("_iptal"));
  iptal->setAutoDefault(false);
  auto *tamam = new QPushButton(tamamMetni, d);
  tamam->setObjectName(ad + QStringLiteral("_tamam"));
  tamam->setAutoDefault(false);
  v->addLayout(dugmeSirasi(iptal, tamam));
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(tamam, &QPushButton::clicked, d, &QDialog::accept);
  return d;
}

QDialog *sifreDegistiDialoguYap(QWidget *ust, int sureMs) {
  auto *d = new QDialog(ust);
  d->setObjectName(QStringLiteral("ayar_sifre_degisti_dialogu"));
  auto *v = new QVBoxLayout(d);
  auto *simge = new QLabel(d);
  simge->setPixmap(simgeIkonu(Simge::onay, 48, QColor(0x2e, 0x7d, 0x32)).pixmap(48, 48));
  simge->setAlignment(Qt::AlignCenter);
  v->addWidget(simge);
  auto *m = new QLabel(t(QStringLiteral("ayarlar_sifre_degisti")), d);
  m->setAlignment(Qt::AlignCenter);
  v->addWidget(m);
  QPointer<QDialog> p(d);
  // The time runs from creation, not from showing, so the dialog should be shown right away. With
  // `d` as context the timer ends with the dialog, and if the user has already closed it, the
  // visibility test prevents a second accept.
  QTimer::singleShot(sureMs, d, [p] {
    if (p && p->isVisible())
      p->accept();
  });
  return d;
}

} // namespace kavilo
