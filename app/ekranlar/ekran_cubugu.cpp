/*
 * Builds the top bars of screens and closes a screen. ekranCubuguYap makes a complete bar with its
 * title, while ustCubukYap hands back the bar, its layout and its button for the page to extend.
 * Both bars are children of ust and run a stored callback on a click, and ekraniKapat is a way for
 * such a callback to leave the screen.
 */
#include "ekranlar/ekran_cubugu.h"

#include "ekranlar/ekran_kancalari.h"
#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/emoji_golgesiz_metin.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace kavilo {

QWidget *ekranCubuguYap(const QString &baslik, CubukDugmesi dugme, std::function<void()> ayril, QWidget *ust) {
  auto *cubuk = new QWidget(ust);
  cubuk->setObjectName(QStringLiteral("ekran_cubugu"));
  cubuk->setFixedHeight(56);
  auto *d = new QHBoxLayout(cubuk);
  d->setContentsMargins(8, 0, 16, 0);
  d->setSpacing(8);
  const Tema &t = SakinYuzey::gecerli();
  auto *geri = new QToolButton(cubuk);
  geri->setObjectName(QStringLiteral("cubuk_geri"));
  geri->setAutoRaise(true);
  temaliSimge(geri, dugme == CubukDugmesi::geri ? Simge::solOk : Simge::kapat, 20, temaRengi(&RenkSemasi::onSurface));
  geri->setIconSize(QSize(20, 20));
  geri->setAccessibleName(AppL10n::t(dugme == CubukDugmesi::geri ? QStringLiteral("geri") : QStringLiteral("kapat")));
  // With an empty callback the button does nothing. The bar is the context object, so the
  // connection ends with it.
  QObject::connect(geri, &QToolButton::clicked, cubuk, [ayril = std::move(ayril)] {
    if (ayril)
      ayril();
  });
  d->addWidget(geri);
  // Titles may be peers' album names: plain text on one line, shortened at a character.
  auto *etiket =
      new EmojiGolgesizMetin(baslik, t.metinler.titleLarge, 1, Qt::ElideRight, Qt::AlignLeft | Qt::AlignVCenter, cubuk);
  etiket->setObjectName(QStringLiteral("cubuk_basligi"));
  d->addWidget(etiket, 1);
  return cubuk;
}

UstCubuk ustCubukYap(QWidget *ust, const QString &geriAdi, std::function<void()> geri) {
  auto *cubuk = new QWidget(ust);
  cubuk->setFixedHeight(56);
  auto *yatay = new QHBoxLayout(cubuk);
  yatay->setContentsMargins(8, 0, 8, 0);
  auto *dugme = new QToolButton(cubuk);
  dugme->setObjectName(geriAdi);
  dugme->setAutoRaise(true);
  temaliSimge(dugme, Simge::solOk, 22, temaRengi(&RenkSemasi::onSurface));
  dugme->setIconSize(QSize(22, 22));
  QObject::connect(dugme, &QToolButton::clicked, cubuk, [geri = std::move(geri)] {
    if (geri)
      geri();
  });
  return {cubuk, yatay, dugme};
}

void ekraniKapat(QWidget *ekran) {
  // The hook may be missing or may answer false for this screen. Then the screen is hidden at once
  // but deleted from the event loop, since the click that led here may come from one of its own
  // buttons.
  if (ekranKancalari().kapat && ekranKancalari().kapat(ekran))
    return;
  ekran->hide();
  ekran->deleteLater();
}

} // namespace kavilo
