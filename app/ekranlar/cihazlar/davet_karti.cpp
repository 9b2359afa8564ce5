/*
 * Draws one invitation and keeps its looks in step with the clock. `goster` takes an invitation or
 * none, sets which parts are visible and ends in `tikla`; a repeating timer then calls `tikla`
 * each second, and once the code is void `doldu_` makes further ticks do nothing. An invitation
 * without a code has no countdown here, just the QR code and a note. The card makes no invitation
 * itself: it emits `yeniKodIstendi` and waits for the next `goster`.
 */
#include "ekranlar/cihazlar/davet_karti.h"

#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "widgets/cihazlar/qr_gorseli.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

QLabel *davetEtiketi(const QString &ad, QWidget *ust, Qt::Alignment hiza, qreal olcek, bool kalin) {
  auto *l = new QLabel(ust);
  l->setObjectName(ad);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(hiza);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPointSizeF(f.pointSizeF() * olcek);
  f.setBold(kalin);
  l->setFont(f);
  return l;
}

QPushButton *davetDugmesi(const QString &ad, const QString &metin, QWidget *ust) {
  auto *d = new QPushButton(metin, ust);
  d->setObjectName(ad);
  d->setAccessibleName(metin);
  d->setCursor(Qt::PointingHandCursor);
  return d;
}

// Splits after the third character when there are exactly six; a text of another length comes back
// unchanged.
QString DavetKarti::kodMetni(const QString &kod) { return kod.size() == 6 ? kod.left(3) + u' ' + kod.mid(3) : kod; }

DavetKarti::DavetKarti(KodGecerli kodGecerli, bool yanYana, QWidget *ust)
    : QWidget(ust), kodGecerli_(std::move(kodGecerli)) {
  setObjectName(QStringLiteral("davetKarti"));
  const Qt::Alignment hiza = yanYana ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter;
  qr_ = new QrGorseli(this);
  qr_->setObjectName(QStringLiteral("qr"));
  qr_->setAccessibleName(AppL10n::t(QStringLiteral("davet_qr")));
  kod_ = davetEtiketi(QStringLiteral("kod"), this, hiza, 2.2, true);
  cihaz_ = davetEtiketi(QStringLiteral("cihaz"), this, hiza);
  kalan_ = davetEtiketi(QStringLiteral("kalan"), this, hiza);
  not_ = davetEtiketi(QStringLiteral("not"), this, hiza);
  not_->setText(AppL10n::t(QStringLiteral("davet_hazirlaniyor")));
  yeniKod_ = davetDugmesi(QStringLiteral("yeniKod"), QStringLiteral("Yeni kod"), this);
  yeniKod_->hide();
  kopyala_ = davetDugmesi(QStringLiteral("kopyala"), QStringLiteral("Kopyala"), this);
  kopyala_->setEnabled(false);
  auto *dugmeler = new QHBoxLayout;
  dugmeler->setSpacing(8);
  // A stretch on both sides centres the buttons under the QR code; in the side-by-side form the
  // single one after them keeps them at the left.
  if (!yanYana)
    dugmeler->addStretch(1);
  dugmeler->addWidget(yeniKod_);
  dugmeler->addWidget(kopyala_);
  dugmeler->addStretch(1);
  auto *metinler = new QVBoxLayout;
  metinler->setSpacing(yanYana ? 6 : 12);
  for (QLabel *l : {kod_, cihaz_, kalan_, not_})
    metinler->addWidget(l);
  metinler->addLayout(dugmeler);
  if (yanYana) {
    // Room for the code at a phone camera's distance, and the texts beside it.
    qr_->setFixedSize(240, 240);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    h->addWidget(qr_, 0, Qt::AlignTop);
    metinler->addStretch(1);
    h->addLayout(metinler, 1);
  } else {
    qr_->setMinimumSize(264, 264);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(qr_, 1);
    v->addLayout(metinler);
  }
  connect(kopyala_, &QPushButton::clicked, this, [this] {
    if (!davet_)
      return;
    QGuiApplication::clipboard()->setText(davet_->metin);
    emit kopyalandi();
  });
  connect(yeniKod_, &QPushButton::clicked, this, [this] {
    yeniKod_->setEnabled(false);
    emit yeniKodIstendi();
  });
  // Until the first `goster` the card shows just the preparing note and the disabled copy button.
  qr_->hide();
  kod_->hide();
  cihaz_->hide();
  kalan_->hide();
  sayac_ = saat().zamanlayiciYap();
  sayac_->baslat(1000, true, [this] { tikla(); });
}

DavetKarti::~DavetKarti() = default;

void DavetKarti::goster(const std::optional<DavetBilgisi> &davet) {
  davet_ = davet;
  // Cleared before `tikla` runs below, or a new code would get no countdown after an expired one.
  doldu_ = false;
  yeniKod_->setEnabled(true);
  qr_->solukAyarla(false);
  const bool lan = davet_ && davet_->kod.has_value();
  qr_->setVisible(davet_.has_value());
  kopyala_->setEnabled(davet_.has_value());
  kod_->setVisible(lan);
  cihaz_->setVisible(lan);
  kalan_->setVisible(lan);
  if (!davet_) {
    // None could be made: a plain line, and the way to try again.
    qr_->metinAyarla({});
    not_->setText(AppL10n::t(QStringLiteral("cihazlar_davet_hazirlanamadi")));
    yeniKod_->show();
    return;
  }
  yeniKod_->hide();
  qr_->metinAyarla(davet_->metin.toUtf8());
  if (lan) {
    kod_->setText(kodMetni(*davet_->kod));
    kod_->setAccessibleName(kod_->text());
    kod_->setStyleSheet(QString());
    cihaz_->setText(davet_->cihazAdi + QStringLiteral(" · ") + davet_->adres);
  }
  not_->setText(AppL10n::t(lan ? QStringLiteral("davet_ayni_ag") : QStringLiteral("davet_ip_yok")));
  // Run at once, so the time left does not wait for the next tick and a code that is already void
  // is shown as such.
  tikla();
}

void DavetKarti::tikla() {
  if (!davet_ || !davet_->kod || doldu_)
    return;
  // `gecerlilikMs` is a point in time on the clock in force, not a length; at exactly that time
  // the code counts as void. `kodGecerli_`, when given, can end it earlier.
  const qint64 kalan = davet_->gecerlilikMs - saat().simdiMs();
  if (kalan <= 0 || (kodGecerli_ && !kodGecerli_())) {
    // The code is void: nothing shown may still look usable.
    doldu_ = true;
    qr_->solukAyarla(true);
    kod_->setStyleSheet(QStringLiteral("color:#666;"));
    kalan_->setText(AppL10n::t(QStringLiteral("davet_kod_doldu")));
    yeniKod_->show();
    return;
  }
  // Rounds up, so a live code never reads 0:00: 1 ms left gives 1 s, shown as 0:01, and 61001 ms
  // gives 62 s, shown as 1:02.
  const qint64 sn = (kalan + 999) / 1000;
  kalan_->setText(
      AppL10n::t(QStringLiteral("davet_kalan_sure"),
                 {{QStringLiteral("sure"), QStringLiteral("%1:%2").arg(sn / 60).arg(sn % 60, 2, 10, QChar(u'0'))}}));
}

} // namespace kavilo
