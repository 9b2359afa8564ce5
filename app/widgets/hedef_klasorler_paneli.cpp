/*
 * Builds a column of cards, one per kind of received file, each naming its target folder and
 * carrying a button to change it. satirlar() reads the settings into plain rows, kur() turns them
 * into widgets, and a click runs degistir(), which picks a folder, stores it and calls kur()
 * again. The panel keeps no folder of its own, so the cards show what the settings held at the
 * last kur().
 */
#include "widgets/hedef_klasorler_paneli.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "widgets/klasor_secici.h"

#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

HedefKlasorlerPaneli::HedefKlasorlerPaneli(AyarlarServisi &ayarlar, Veritabani &, QWidget *ust)
    : QWidget(ust), ayarlar_(ayarlar) {
  setObjectName(QStringLiteral("hedef_klasorler_paneli"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  auto *baslik = new QLabel(AppL10n::t(QStringLiteral("hedef_baslik")), this);
  baslik->setStyleSheet(QStringLiteral("font-weight: bold;"));
  v->addWidget(baslik);
  auto *aciklama = new QLabel(AppL10n::t(QStringLiteral("hedef_aciklama")), this);
  aciklama->setWordWrap(true);
  aciklama->setStyleSheet(QStringLiteral("font-size: 12px; color: palette(placeholder-text);"));
  v->addWidget(aciklama);
  // A layout of its own for the cards, so kur() can empty it without touching the title and
  // explanation above; it must exist before kur() runs.
  satirKutusu_ = new QVBoxLayout;
  satirKutusu_->setSpacing(6);
  v->addLayout(satirKutusu_);
  kur();
}

QList<HedefKlasorlerPaneli::Satir> HedefKlasorlerPaneli::satirlar() const {
  const QString ana = ayarlar_.anaFotoKlasoru();
  return {
      {QStringLiteral("ana_foto"), QStringLiteral("hedef_foto_video"), ana,
       QDir::toNativeSeparators(ana) + QStringLiteral("  →  …/KAVILO")},
      {QStringLiteral("dokuman"), QStringLiteral("hedef_dokumanlar"), ayarlar_.dokumanHedefKlasoru(),
       QDir::toNativeSeparators(ayarlar_.dokumanHedefKlasoru())},
      {QStringLiteral("ses"), QStringLiteral("hedef_ses"), ayarlar_.sesHedefKlasoru(),
       QDir::toNativeSeparators(ayarlar_.sesHedefKlasoru())},
      {QStringLiteral("diger"), QStringLiteral("hedef_diger"), ayarlar_.digerHedefKlasoru(),
       QDir::toNativeSeparators(ayarlar_.digerHedefKlasoru())},
  };
}

void HedefKlasorlerPaneli::kur() {
  // Deleting a layout item does not delete its widget, so both are released here. The old card is
  // hidden at once, as deleteLater() keeps it alive until control returns to the event loop.
  while (QLayoutItem *o = satirKutusu_->takeAt(0)) {
    if (QWidget *w = o->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete o;
  }
  for (const Satir &s : satirlar()) {
    auto *kart = new QWidget(this);
    kart->setObjectName(QStringLiteral("hedef_") + s.tur);
    kart->setAttribute(Qt::WA_StyledBackground);
    kart->setStyleSheet(QStringLiteral("QWidget#hedef_%1 { border: 1px solid palette(mid); border-radius: 12px; }")
                            .arg(s.tur));
    auto *h = new QHBoxLayout(kart);
    h->setContentsMargins(12, 8, 8, 8);
    auto *metinler = new QVBoxLayout;
    metinler->setSpacing(2);
    auto *baslik = new QLabel(AppL10n::t(s.baslik), kart);
    baslik->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto *klasor = new QLabel(s.gorunen, kart);
    klasor->setObjectName(QStringLiteral("hedef_klasor"));
    klasor->setWordWrap(true);
    klasor->setStyleSheet(QStringLiteral("font-size: 11px;"));
    metinler->addWidget(baslik);
    metinler->addWidget(klasor);
    h->addLayout(metinler, 1);
    auto *dugme = new QPushButton(AppL10n::t(QStringLiteral("hedef_degistir")), kart);
    dugme->setObjectName(QStringLiteral("hedef_degistir"));
    dugme->setFlat(true);
    // Copied because the rows are a temporary list that is gone when a click comes.
    const QString tur = s.tur;
    connect(dugme, &QPushButton::clicked, this,
            [this, tur] { arkaPlandaBaslat(degistir(tur), QStringLiteral("HedefKlasorler")); });
    h->addWidget(dugme);
    satirKutusu_->addWidget(kart);
  }
}

QCoro::Task<void> HedefKlasorlerPaneli::degistir(QString tur) {
  QString eski;
  for (const Satir &s : satirlar())
    if (s.tur == tur)
      eski = s.klasor;
  const std::optional<QString> secilen = klasorSec(this, eski);
  // Paths are compared cleaned, so picking /a/b/ while /a/b is in use stores nothing.
  if (!secilen || QDir::cleanPath(*secilen) == QDir::cleanPath(eski))
    co_return;
  // The panel may be destroyed while the write is awaited; the settings reference and this guard
  // are locals, so nothing after the await touches the panel before ben is checked.
  QPointer<HedefKlasorlerPaneli> ben(this);
  AyarlarServisi &a = ayarlar_;
  const QString yeni = *secilen;
  const bool yazildi = co_await a.hedefKlasorAyarla(tur, yeni);
  if (!yazildi)
    qWarning().noquote() << QStringLiteral("HedefKlasorler: hedef klasör yazılamadı: ") + tur;
  if (ben)
    ben->kur();
}

} // namespace kavilo
