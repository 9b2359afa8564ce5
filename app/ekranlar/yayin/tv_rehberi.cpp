/*
 * Builds the guide as one column: title, introduction, a foldable section for each row of a fixed
 * table, and a closing line. A section is a checkable button whose toggled signal shows or hides
 * the text beneath it, so no state is kept beyond the buttons themselves. The opening coroutine
 * puts a new guide into a bottom sheet and waits for that sheet.
 */
#include "ekranlar/yayin/tv_rehberi.h"

#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/tema_renkleri.h"
#include "widgets/yayin/yayin_dugmeleri.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

// The array size is also fixed in the class declaration, so adding a brand means changing both.
const TvRehberi::Girdi TvRehberi::kGirdiler[5] = {
    {"Samsung", false, "tv_rehber_samsung"},
    {"LG", false, "tv_rehber_lg"},
    {"Vestel / Arçelik / Beko", false, "tv_rehber_vestel"},
    {"Sony / Philips", false, "tv_rehber_sony"},
    {"Android TV / Google TV", true, "tv_rehber_android"},
};

TvRehberi::TvRehberi(QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("tv_rehberi"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(16, 4, 16, 16);
  v->addWidget(
      yayinYazisi(this, QStringLiteral("tv_rehber_baslik"), AppL10n::t(QStringLiteral("tv_rehber_baslik")), true, 1.2));
  v->addWidget(
      yayinYazisi(this, QStringLiteral("tv_rehber_giris"), AppL10n::t(QStringLiteral("tv_rehber_giris")), false, 0.85));
  for (const Girdi &g : kGirdiler) {
    // One key serves three uses: the button's object name, the translation key of the text and,
    // with "_metin" added, the text's object name.
    const QString anahtar = QString::fromLatin1(g.anahtar);
    auto *bolum = new QToolButton(this);
    bolum->setObjectName(anahtar);
    bolum->setCheckable(true);
    bolum->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bolum->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bolum->setMinimumHeight(44);
    temaliSimge(bolum, g.yayinSimgesi ? Simge::yayin : Simge::bilgisayar, 20, temaRengi(&RenkSemasi::primary));
    // The brand names hold letters outside ASCII, so they are read as UTF-8, unlike the plain keys
    // above.
    bolum->setText(QString::fromUtf8(g.marka));
    bolum->setAutoRaise(true);
    auto *govde = yayinYazisi(this, anahtar + QStringLiteral("_metin"), AppL10n::t(anahtar), false, 1);
    govde->setContentsMargins(32, 0, 8, 8);
    // Starts hidden to match the unchecked button; toggled fires only on a change, so it would not
    // correct a different start.
    govde->hide();
    connect(bolum, &QToolButton::toggled, govde, &QLabel::setVisible);
    v->addWidget(bolum);
    v->addWidget(govde);
  }
  auto *diger = new QHBoxLayout;
  auto *s = new QLabel(this);
  temaliSimge(s, Simge::oklar, 20, temaRengi(&RenkSemasi::onSurface));
  diger->addWidget(s, 0, Qt::AlignTop);
  diger->addWidget(
      yayinYazisi(this, QStringLiteral("tv_rehber_diger"), AppL10n::t(QStringLiteral("tv_rehber_diger")), false, 1), 1);
  v->addLayout(diger);
}

QCoro::Task<void> tvDlnaRehberiAc(QWidget *baglam) {
  QCoro::Task<bool> acilis =
      altSayfadaGoster(baglam, new TvRehberi, AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::sigan));
  // The sheet's bool result is dropped; callers learn only that the wait is over.
  co_await std::move(acilis);
}

} // namespace kavilo
