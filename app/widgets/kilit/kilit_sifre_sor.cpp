/*
 * Asks for a password in a dialog and keeps asking until a try is accepted or the user gives up.
 * `sifreSorDialogu` builds the dialog and waits for its end; Enter or confirm starts `_dene`,
 * which awaits the caller's check and closes the dialog on a right answer. `kilitSifreSor`
 * supplies the check for the app lock, local or through the account. The dialog and its tries
 * share one `Parcalar`, because the dialog can vanish while a check still waits.
 */
#include "widgets/kilit/kilit_sifre_sor.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/tema_renkleri.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kavilo {

namespace {

// Held by shared pointer from the dialog's connections and from a running try, so `suruyor`
// outlives the widgets. The `QPointer`s own nothing and turn null when Qt deletes their widget.
struct Parcalar {
  QPointer<QDialog> d;
  QPointer<QLineEdit> alan;
  QPointer<QLabel> hata;
  QPointer<QPushButton> onay;
  bool suruyor = false;
};

// `dene` is taken by value: the coroutine's frame then owns the function, whose captures the
// running check may still use. `suruyor` is needed beside the disabled button, since Enter gets
// here without the button.
QCoro::Task<void> _dene(std::shared_ptr<Parcalar> p, SifreDenemeIslevi dene, QString yanlisAnahtari) {
  if (p->suruyor || !p->alan)
    co_return;
  p->suruyor = true;
  p->onay->setEnabled(false);
  const QString yazilan = p->alan->text();
  auto g = dene(yazilan);
  const AyarlarServisi::SifreDenemesi sonuc = co_await g;
  // Cleared before the widgets are looked at; it lives in the shared state, so it can be written
  // even when the dialog is gone.
  p->suruyor = false;
  if (!p->d || !p->alan || !p->hata || !p->onay)
    co_return;
  p->onay->setEnabled(true);
  if (sonuc.dogruMu()) {
    p->d->accept();
    co_return;
  }
  if (sonuc.durum == AyarlarServisi::SifreDenemesi::Durum::mesgul)
    co_return;
  // The typed text stays; it is never logged.
  p->hata->setText(AyarlarServisi::sifreRetMetni(sonuc, yanlisAnahtari));
  p->hata->show();
  p->alan->setFocus();
}

} // namespace

QCoro::Task<bool> sifreSorDialogu(QWidget *baglam, QString ad, QString baslik, QString alanEtiketi,
                                  QString yanlisAnahtari, SifreDenemeIslevi dene, QString onayMetni) {
  if (!baglam)
    co_return false;
  auto p = std::make_shared<Parcalar>();
  p->d = new QDialog(baglam->window());
  QDialog *d = p->d;
  d->setObjectName(ad);
  d->setWindowTitle(baslik);
  d->setAccessibleName(baslik);
  auto *v = new QVBoxLayout(d);
  auto *b = new QLabel(baslik, d);
  b->setTextFormat(Qt::PlainText);
  QFont kalin = b->font();
  kalin.setBold(true);
  kalin.setPointSizeF(kalin.pointSizeF() * 1.15);
  b->setFont(kalin);
  v->addWidget(b);
  p->alan = new QLineEdit(d);
  p->alan->setObjectName(QStringLiteral("sifre"));
  p->alan->setEchoMode(QLineEdit::Password);
  p->alan->setPlaceholderText(alanEtiketi);
  p->alan->setAccessibleName(alanEtiketi);
  p->alan->setMinimumWidth(320);
  v->addWidget(p->alan);
  p->hata = new QLabel(d);
  p->hata->setObjectName(QStringLiteral("hata"));
  p->hata->setTextFormat(Qt::PlainText);
  p->hata->setWordWrap(true);
  temaliStil(p->hata, [] { return QStringLiteral("QLabel{color:%1;}").arg(widgets::tema().renkler.error.name()); });
  p->hata->hide();
  v->addWidget(p->hata);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = new QPushButton(AppL10n::t(QStringLiteral("iptal")), d);
  iptal->setObjectName(QStringLiteral("iptal"));
  // Otherwise cancel, as the first auto-default button, would become the dialog's default, and
  // Enter in the field would press it as well as start a try.
  iptal->setAutoDefault(false);
  p->onay = new QPushButton(onayMetni.isEmpty() ? AppL10n::t(QStringLiteral("tamam")) : onayMetni, d);
  p->onay->setObjectName(QStringLiteral("onay"));
  p->onay->setAutoDefault(false);
  h->addWidget(iptal);
  h->addWidget(p->onay);
  v->addLayout(h);
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  auto baslat = [p, dene, yanlisAnahtari] {
    arkaPlandaBaslat(_dene(p, dene, yanlisAnahtari), QStringLiteral("SifreSor"));
  };
  QObject::connect(p->onay, &QPushButton::clicked, d, baslat);
  QObject::connect(p->alan, &QLineEdit::returnPressed, d, baslat);
  p->alan->setFocus();
  const int sonuc = co_await dialogBekle(d);
  // The dialog belongs to the window of `baglam` and may have been deleted with it during the
  // wait.
  if (p->d)
    p->d->deleteLater();
  co_return sonuc == QDialog::Accepted;
}

QCoro::Task<bool> kilitSifreSor(QWidget *baglam, std::function<QCoro::Task<bool>(QString)> hesapSifresiDogrula) {
  SifreDenemeIslevi dene = [hesapSifresiDogrula](QString yazilan) -> QCoro::Task<AyarlarServisi::SifreDenemesi> {
    UygulamaKilidiServisi &k = UygulamaKilidiServisi::ornek();
    // Without a settings store or an account check to ask, the local check decides too, even when
    // no password is stored.
    if (k.yerelSifreVar() || !ayarlar || !hesapSifresiDogrula) {
      auto g = k.sifreDene(yazilan);
      const AyarlarServisi::SifreDenemesi d = co_await g;
      co_return d;
    }
    // No local password: the account decides, under the same throttle; its yes makes
    // the typed text the app password.
    auto g = ayarlar->frenliDene([hesapSifresiDogrula, yazilan]() { return hesapSifresiDogrula(yazilan); });
    const AyarlarServisi::SifreDenemesi d = co_await g;
    if (d.dogruMu()) {
      // Awaited before the answer is returned, so the dialog closes only after the save has
      // finished.
      auto kaydet = k.yerelSifreKaydet(yazilan);
      co_await kaydet;
    }
    co_return d;
  };
  auto g = sifreSorDialogu(baglam, QStringLiteral("kilitSifreDialogu"),
                           AppL10n::t(QStringLiteral("kilit_sifre_dogrula_baslik")),
                           AppL10n::t(QStringLiteral("kilit_sifre")), QStringLiteral("kilit_sifre_hatali"),
                           std::move(dene));
  const bool ok = co_await g;
  co_return ok;
}

} // namespace kavilo
