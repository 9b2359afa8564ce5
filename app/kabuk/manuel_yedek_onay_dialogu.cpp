/*
 * Builds the confirmation for a manual backup and connects it to the backup flow.
 * `manuelYedekArayuzunuKur` hands the flow two callbacks; the asking one runs
 * `manuelYedekOnayiSor`, which shows the dialog over the calling screen, awaits its result and
 * reduces it to a bool. The dialog itself only displays the summary it is given and reports which
 * button was pressed. Screen and dialog are both held by guarded pointers, since either may vanish
 * during the wait.
 */
#include "kabuk/manuel_yedek_onay_dialogu.h"

#include "kabuk/aktarim_paneli.h"
#include "kabuk/gezgin.h"
#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

// A negative `n` means the text has no count. Zero is a real count and is filled in, so "nothing
// to receive" shows 0 and not an unfilled placeholder.
QString metin(const char *anahtar, const QString &ad, qint64 n = -1) {
  AppL10n::Degistirmeler d{{QStringLiteral("ad"), ad}};
  if (n >= 0)
    d.append({QStringLiteral("n"), QString::number(n)});
  return AppL10n::t(QString::fromLatin1(anahtar), d);
}

QLabel *satir(const QString &m, const char *ad, QWidget *ust, int punto, const QColor &renk = {}) {
  auto *l = new QLabel(m, ust);
  l->setObjectName(QString::fromLatin1(ad));
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(punto);
  l->setFont(f);
  // The default colour is an invalid QColor, which leaves the label with the palette it inherits.
  if (renk.isValid()) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, renk);
    l->setPalette(p);
  }
  return l;
}

} // namespace

ManuelYedekOnayDialogu::ManuelYedekOnayDialogu(const ManuelYedekOzeti &ozet, QWidget *ust) : QDialog(ust) {
  setObjectName(QStringLiteral("manuel_yedek_onayi"));
  const QString baslik = metin("mya_baslik", ozet.ad);
  setWindowTitle(baslik);
  const RenkSemasi &r = SakinYuzey::gecerli().renkler;
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(24, 20, 24, 16);
  v->setSpacing(8);
  QLabel *b = satir(baslik, "mya_baslik", this, 18);
  // Starts from the label's own font, so the 18 pixel size set by `satir` is kept and only the
  // weight changes.
  QFont kalin = b->font();
  kalin.setWeight(QFont::DemiBold);
  b->setFont(kalin);
  v->addWidget(b);
  v->addWidget(satir(metin("mya_alinacak", ozet.ad, ozet.alinacak), "mya_alinacak", this, 14));
  v->addWidget(satir(metin("mya_gonderilecek", ozet.ad, ozet.gonderilecek), "mya_gonderilecek", this, 14));
  if (ozet.mobil) {
    mobil_ = satir(metin("mya_mobil_uyari", ozet.ad), "mya_mobil_uyari", this, 14, r.error);
    v->addWidget(mobil_);
  }
  v->addWidget(satir(metin("mya_aciklama", ozet.gorunenAd), "mya_aciklama", this, 12, r.onSurfaceVariant));
  v->addSpacing(8);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  iptal_ = new QPushButton(AppL10n::t(QStringLiteral("iptal")), this);
  iptal_->setObjectName(QStringLiteral("mya_iptal"));
  iptal_->setFlat(true);
  yedekle_ = new QPushButton(AppL10n::t(QStringLiteral("mya_yedekle")), this);
  yedekle_->setObjectName(QStringLiteral("mya_yedekle"));
  yedekle_->setDefault(true);
  // The style is given as a function that reads the current theme itself, so each call yields the
  // colours in force at that moment. The label colours above are read once, when the dialog is
  // built.
  temaliStil(yedekle_, [] {
    const RenkSemasi &r = SakinYuzey::gecerli().renkler;
    return QStringLiteral("QPushButton#mya_yedekle { background: %1; color: %2; border: none;"
                          " border-radius: 18px; padding: 8px 20px; }")
        .arg(r.primary.name(), r.onPrimary.name());
  });
  h->addWidget(iptal_);
  h->addWidget(yedekle_);
  v->addLayout(h);
  connect(iptal_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(yedekle_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  setMinimumWidth(380);
}

QCoro::Task<bool> manuelYedekOnayiSor(QPointer<QObject> ekran, ManuelYedekOzeti ozet) {
  // Null both for an object that is already gone and for one that is not a widget; either way the
  // answer is no and no dialog is made.
  QPointer<QWidget> ust = qobject_cast<QWidget *>(ekran.data());
  if (!ust)
    co_return false;
  // A child of the screen: it goes when the screen goes.
  QPointer<ManuelYedekOnayDialogu> d = new ManuelYedekOnayDialogu(ozet, ust);
  QCoro::Task<int> cevap = Gezgin::dialogBekle(d);
  const int sonuc = co_await std::move(cevap);
  // The dialog is a child of the screen, so it may have been destroyed with it during the wait; it
  // is deleted here only if it still exists.
  if (d)
    d->deleteLater();
  // An accepted dialog is not enough: if the screen has gone meanwhile, the result is still false,
  // so the flow does not go on for a screen that no longer exists.
  co_return sonuc == QDialog::Accepted && ust;
}

void manuelYedekArayuzunuKur() {
  ManuelYedekArayuzu a;
  // The pointer and the summary are passed by value, so the coroutine owns its copies across the
  // wait.
  a.onayla = [](QPointer<QObject> ekran, ManuelYedekOzeti ozet) { return manuelYedekOnayiSor(ekran, ozet); };
  a.olay = [](const QString &m, bool hata) { AktarimPaneli::olay(m, hata); };
  manuelYedekArayuzuAyarla(std::move(a));
}

} // namespace kavilo
