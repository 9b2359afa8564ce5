/*
 * Shows the app lock's settings: a row of duration chips and, while a lock is set, a biometrics
 * switch. tazele() copies the service's stored state into the widgets, and a click never changes
 * them by itself: it is undone at once, then sureSec() or anahtarDegisti() asks yetki() for
 * permission, writes to the service, calls tazele() and emits degisti(). calisiyor_ lets one such
 * change run at a time. Each coroutine holds a QPointer to the panel, because the panel can be
 * destroyed during any await.
 */
#include "widgets/kilit/kilit_ayar_paneli.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kavilo {

namespace {

QLabel *_yazi(const QString &metin, QWidget *ust, qreal olcek = 1.0, bool kalin = false) {
  auto *l = new QLabel(metin, ust);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  if (olcek != 1.0)
    f.setPointSizeF(f.pointSizeF() * olcek);
  f.setBold(kalin);
  l->setFont(f);
  return l;
}

} // namespace

QString KilitAyarPaneli::sureEtiketAnahtari(int sn) {
  switch (sn) {
  case -1:
    return QStringLiteral("kilit_sure_yok");
  case 0:
    return QStringLiteral("kilit_sure_aninda");
  case 15:
    return QStringLiteral("kilit_sure_15sn");
  case 60:
    return QStringLiteral("kilit_sure_1dk");
  // Every value without a case lands here, so a duration added to kSureler needs its own case or
  // its chip gets this label.
  default:
    return QStringLiteral("kilit_sure_10dk");
  }
}

KilitAyarPaneli::KilitAyarPaneli(bool dogrulandi, YetkiIstegi yetkiIste, QWidget *ust)
    : QWidget(ust), dogrulandi_(dogrulandi), yetkiIste_(std::move(yetkiIste)) {
  setObjectName(QStringLiteral("kilitAyarPaneli"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  v->addWidget(_yazi(AppL10n::t(QStringLiteral("kilit_sure_baslik")), this, 1.0, true));
  auto *satir = new QHBoxLayout;
  satir->setSpacing(8);
  // A function rather than a finished string, so the theme's colours are read whenever it is
  // called.
  const auto stil = [] {
    const QColor ana = widgets::tema().renkler.primary;
    QColor soluk = ana;
    soluk.setAlphaF(0.16);
    const QColor metin = widgets::tema().renkler.onSurface;
    // 28 px tall (18 + padding + border), so the 14 px radius is a full half-circle; a
    // larger radius than half the height is drawn square.
    return QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;padding:4px 12px;min-height:18px;"
                          "background:transparent;color:%3;}"
                          "QPushButton:checked{background:%2;border:2px solid %1;color:%1;font-weight:600;}"
                          "QPushButton:disabled{color:palette(mid);border-color:palette(mid);}")
        .arg(ana.name(), soluk.name(QColor::HexArgb), metin.name());
  };
  for (int sn : UygulamaKilidiServisi::kSureler) {
    auto *c = new QPushButton(AppL10n::t(sureEtiketAnahtari(sn)), this);
    c->setObjectName(QStringLiteral("kilitSure_%1").arg(sn));
    c->setAccessibleName(c->text());
    c->setCheckable(true);
    c->setAutoDefault(false);
    temaliStil(c, stil);
    // Wide enough for the bold text of the checked chip, or its last letters are cut.
    QFont kalin = c->font();
    kalin.setWeight(QFont::DemiBold);
    // Beyond the text: 12 px padding and a 2 px checked border on both sides, plus 2 spare, so a
    // text 60 px wide gives a 90 px chip.
    c->setMinimumWidth(QFontMetrics(kalin).horizontalAdvance(c->text()) + 2 * 12 + 2 * 2 + 2);
    // The check follows the stored value only, never the click itself.
    connect(c, &QPushButton::clicked, this, [this, sn, c] {
      // A checkable button has already toggled when clicked arrives. With 15 stored, a click on 60
      // is unchecked again here, and a click on 15 itself is checked again.
      c->setChecked(UygulamaKilidiServisi::ornek().sureSn() == sn);
      if (!calisiyor_)
        arkaPlandaBaslat(sureSec(sn), QStringLiteral("KilitAyarPaneli"));
    });
    satir->addWidget(c);
    cipler_[sn] = c;
  }
  satir->addStretch(1);
  v->addLayout(satir);
  sifreYok_ = _yazi(AppL10n::t(QStringLiteral("kilit_sifre_yok")), this, 0.92);
  sifreYok_->setObjectName(QStringLiteral("kilitSifreYok"));
  temaliStil(sifreYok_, [] { return QStringLiteral("QLabel{color:%1;}").arg(widgets::tema().renkler.error.name()); });
  v->addWidget(sifreYok_);
  auto *aciklama = _yazi(AppL10n::t(QStringLiteral("kilit_sure_aciklama")), this, 0.92);
  temaliStil(aciklama,
             [] { return QStringLiteral("QLabel{color:%1;}").arg(widgets::yuzeyUstuIkincil(widgets::tema()).name()); });
  v->addWidget(aciklama);

  biyometriSatiri_ = new QWidget(this);
  auto *b = new QHBoxLayout(biyometriSatiri_);
  b->setContentsMargins(0, 6, 0, 0);
  biyometriSimge_ = new QLabel(QStringLiteral("☝"), biyometriSatiri_);
  b->addWidget(biyometriSimge_);
  auto *metinler = new QVBoxLayout;
  metinler->addWidget(_yazi(AppL10n::t(QStringLiteral("kilit_biyometri_baslik")), biyometriSatiri_, 1.0, true));
  biyometriAlt_ = _yazi(AppL10n::t(QStringLiteral("kilit_biyometri_yok")), biyometriSatiri_, 0.92);
  biyometriAlt_->setObjectName(QStringLiteral("kilitBiyometriAlt"));
  metinler->addWidget(biyometriAlt_);
  b->addLayout(metinler, 1);
  anahtar_ = new QCheckBox(biyometriSatiri_);
  anahtar_->setObjectName(QStringLiteral("kilitBiyometriAnahtari"));
  anahtar_->setAccessibleName(AppL10n::t(QStringLiteral("kilit_biyometri_baslik")));
  b->addWidget(anahtar_);
  connect(anahtar_, &QCheckBox::clicked, this, [this](bool acik) {
    {
      const QSignalBlocker kilit(anahtar_);
      anahtar_->setChecked(!acik); // shows the stored value until the change is made
    }
    if (!calisiyor_)
      arkaPlandaBaslat(anahtarDegisti(acik), QStringLiteral("KilitAyarPaneli"));
  });
  v->addWidget(biyometriSatiri_);
  // Shows the stored values now; hazirla() refreshes them once the biometrics queries have
  // answered. Both need all the widgets above to exist.
  tazele();
  arkaPlandaBaslat(hazirla(), QStringLiteral("KilitAyarPaneli"));
}

KilitAyarPaneli::~KilitAyarPaneli() = default;

QPushButton *KilitAyarPaneli::sureCipi(int sn) const {
  const auto it = cipler_.find(sn);
  return it == cipler_.end() ? nullptr : it->second;
}

void KilitAyarPaneli::showEvent(QShowEvent *olay) {
  QWidget::showEvent(olay);
  // The stored values may have changed while the panel was hidden.
  tazele();
}

void KilitAyarPaneli::tazele() {
  UygulamaKilidiServisi &k = UygulamaKilidiServisi::ornek();
  const int sure = k.sureSn();
  const bool sifreVar = k.yerelSifreVar();
  for (auto &[sn, c] : cipler_) {
    c->setChecked(sn == sure);
    // Without a password a lock could never be opened: only "off" stays.
    c->setEnabled(sn < 0 || sifreVar);
  }
  sifreYok_->setVisible(!sifreVar);
  // Zero is a real duration (lock at once), so only a negative value, meaning no lock, hides the
  // row.
  biyometriSatiri_->setVisible(sure >= 0);
  biyometriSimge_->setText(yuzVar_ ? QStringLiteral("🙂") : QStringLiteral("☝"));
  biyometriAlt_->setText(AppL10n::t(biyometriDestekli_ ? QStringLiteral("kilit_biyometri_aciklama")
                                                       : QStringLiteral("kilit_biyometri_yok")));
  // Keeps the switch from sending toggled signals for a change the user did not make.
  const QSignalBlocker kilit(anahtar_);
  anahtar_->setChecked(k.biyometriAcik() && biyometriDestekli_);
  anahtar_->setEnabled(biyometriDestekli_);
}

QCoro::Task<void> KilitAyarPaneli::hazirla() {
  QPointer<KilitAyarPaneli> ben(this);
  UygulamaKilidiServisi &k = UygulamaKilidiServisi::ornek();
  auto g = k.biyometriDestekleniyor();
  const bool destek = co_await g;
  bool yuz = false;
  // The face query is made only when biometrics are supported; otherwise the finger symbol stays.
  if (destek) {
    auto y = k.yuzVar();
    yuz = co_await y;
  }
  // Both answers are held in locals until here, so no member is touched if the panel went away
  // meanwhile.
  if (!ben)
    co_return;
  biyometriDestekli_ = destek;
  yuzVar_ = yuz;
  tazele();
}

// Answers whether a change is allowed. A panel already verified agrees without asking, and one
// without a request function refuses. A granted request is remembered for later changes in this
// panel; a refusal is not, so the next change asks again.
QCoro::Task<bool> KilitAyarPaneli::yetki() {
  if (dogrulandi_)
    co_return true;
  if (!yetkiIste_)
    co_return false;
  QPointer<KilitAyarPaneli> ben(this);
  auto g = yetkiIste_();
  const bool r = co_await g;
  if (r && ben)
    dogrulandi_ = true;
  co_return r;
}

QCoro::Task<void> KilitAyarPaneli::sureSec(int sn) {
  QPointer<KilitAyarPaneli> ben(this);
  UygulamaKilidiServisi &k = UygulamaKilidiServisi::ornek();
  if (sn == k.sureSn())
    co_return;
  // Checked here as well as in tazele(), since the password may have gone since the chips were
  // last refreshed.
  if (sn >= 0 && !k.yerelSifreVar())
    co_return;
  // Set before the first await, so clicks made while permission is being asked are ignored; each
  // path that ends with the panel alive must clear it again.
  calisiyor_ = true;
  auto y = yetki();
  const bool izin = co_await y;
  if (!ben)
    co_return;
  if (izin) {
    auto a = k.sureAyarla(sn);
    co_await a;
  }
  if (!ben)
    co_return;
  calisiyor_ = false;
  // Refreshed after a refusal too, and before degisti(), so listeners find the panel already
  // showing the stored state.
  tazele();
  if (izin)
    emit degisti();
}

// Same course as sureSec(): permission, write, refresh, signal. acik is the state the user asked
// for, while the switch goes on showing the old one until tazele().
QCoro::Task<void> KilitAyarPaneli::anahtarDegisti(bool acik) {
  QPointer<KilitAyarPaneli> ben(this);
  UygulamaKilidiServisi &k = UygulamaKilidiServisi::ornek();
  calisiyor_ = true;
  auto y = yetki();
  bool izin = co_await y;
  if (!ben)
    co_return;
  if (izin && acik) {
    // Turning it on needs one verification first; turning it off needs none.
    auto d = k.biyometriIleDogrula(AppL10n::t(QStringLiteral("kilit_biyometri_etkinlestir")));
    // The result replaces the permission, so a failed verification leaves the setting unwritten
    // and degisti() unsent.
    izin = co_await d;
    if (!ben)
      co_return;
  }
  if (izin) {
    auto a = k.biyometriAyarla(acik);
    co_await a;
  }
  if (!ben)
    co_return;
  calisiyor_ = false;
  tazele();
  if (izin)
    emit degisti();
}

} // namespace kavilo
