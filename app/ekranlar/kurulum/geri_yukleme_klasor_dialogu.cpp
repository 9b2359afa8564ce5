/*
 * Asks which folders of a restored snapshot to take over and returns the ticked paths as a set.
 * The constructor builds one check box per folder, all ticked, and each box keeps `secilen_` in
 * step as it is toggled, so the set can be read at any moment without walking the boxes. The
 * static `sor` owns the whole run: it creates the dialog, waits for its answer, copies the set out
 * if it was accepted and schedules the deletion. Declining and accepting with nothing ticked both
 * give an empty set.
 */
#include "ekranlar/kurulum/geri_yukleme_klasor_dialogu.h"

#include "l10n/app_l10n.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace kavilo {

GeriYuklemeKlasorDialogu::GeriYuklemeKlasorDialogu(QList<GeriYuklemeKlasoru> klasorler, QWidget *ust)
    : ZorunluDialog(ust) {
  setObjectName(QStringLiteral("geriYuklemeKlasorDialogu"));
  setWindowTitle(AppL10n::t(QStringLiteral("eslesme_geri_klasor_baslik")));
  auto *kok = new QVBoxLayout(this);
  auto *baslik = new QHBoxLayout;
  auto *simge = new QLabel;
  simge->setPixmap(QIcon::fromTheme(QStringLiteral("folder-new"), style()->standardIcon(QStyle::SP_FileDialogNewFolder))
                       .pixmap(24, 24));
  auto *baslikMetni = new QLabel(AppL10n::t(QStringLiteral("eslesme_geri_klasor_baslik")));
  QFont kalin = baslikMetni->font();
  kalin.setBold(true);
  kalin.setPointSizeF(kalin.pointSizeF() * 1.2);
  baslikMetni->setFont(kalin);
  baslik->addWidget(simge);
  baslik->addWidget(baslikMetni, 1);
  kok->addLayout(baslik);

  auto *govde = new QWidget;
  // A fixed width gives the wrapped explanation a known line length, so long paths do not stretch
  // the dialog.
  govde->setFixedWidth(420);
  auto *govdeDuzeni = new QVBoxLayout(govde);
  govdeDuzeni->setContentsMargins(0, 0, 0, 0);
  auto *aciklama = new QLabel(AppL10n::t(QStringLiteral("eslesme_geri_klasor_aciklama")));
  aciklama->setWordWrap(true);
  govdeDuzeni->addWidget(aciklama);
  govdeDuzeni->addSpacing(8);
  auto *liste = new QWidget;
  auto *listeDuzeni = new QVBoxLayout(liste);
  listeDuzeni->setContentsMargins(0, 0, 0, 0);
  for (const GeriYuklemeKlasoru &k : std::as_const(klasorler)) {
    auto *kutu = new QCheckBox(k.yol);
    QFont f = kutu->font();
    f.setPixelSize(13);
    kutu->setFont(f);
    kutu->setChecked(true);
    // The path is entered by hand because the box was ticked before its signal was connected;
    // without this line an untouched box would be missing from the result.
    secilen_.insert(k.yol);
    // A copy for the lambda, which outlives both the loop variable and the `klasorler` parameter.
    const QString yol = k.yol;
    connect(kutu, &QCheckBox::toggled, this, [this, yol](bool acik) {
      if (acik)
        secilen_.insert(yol);
      else
        secilen_.remove(yol);
    });
    listeDuzeni->addWidget(kutu);
    // The grey line under a box joins whichever parts apply. Devices A and B on an existing folder
    // give "→ A, B  ·  " and the text for existing folders; with neither part no label is made.
    QStringList alt;
    if (!k.esler.isEmpty())
      alt << QStringLiteral("→ ") + k.esler.join(QStringLiteral(", "));
    if (k.mevcut)
      alt << AppL10n::t(QStringLiteral("eslesme_geri_klasor_mevcut"));
    if (!alt.isEmpty()) {
      auto *altMetin = new QLabel(alt.join(QStringLiteral("  ·  ")));
      altMetin->setObjectName(QStringLiteral("altMetin"));
      altMetin->setContentsMargins(24, 0, 0, 4);
      // Disabled only to get the theme's muted text colour; the label takes no input anyway.
      altMetin->setEnabled(false);
      listeDuzeni->addWidget(altMetin);
    }
    kutular_ << kutu;
  }
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  listeDuzeni->addStretch(1);
  auto *kaydirma = new QScrollArea;
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidget(liste);
  // Longer lists scroll inside this height, which keeps the buttons below in view.
  kaydirma->setMaximumHeight(320);
  govdeDuzeni->addWidget(kaydirma);
  kok->addWidget(govde);

  auto *dugmeler = new QHBoxLayout;
  dugmeler->addStretch(1);
  auto *hayir = new QPushButton(AppL10n::t(QStringLiteral("eslesme_geri_klasor_hayir")));
  hayir->setObjectName(QStringLiteral("hayir"));
  hayir->setFlat(true);
  auto *olustur = new QPushButton(AppL10n::t(QStringLiteral("eslesme_geri_klasor_olustur")));
  olustur->setObjectName(QStringLiteral("olustur"));
  olustur->setDefault(true);
  dugmeler->addWidget(hayir);
  dugmeler->addWidget(olustur);
  kok->addLayout(dugmeler);
  connect(hayir, &QPushButton::clicked, this, [this] {
    // Emptied before closing, so `secilenler()` also reports nothing after a "No", not just the
    // result of `sor`.
    secilen_.clear();
    done(QDialog::Rejected);
  });
  connect(olustur, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

QCoro::Task<QSet<QString>> GeriYuklemeKlasorDialogu::sor(QList<GeriYuklemeKlasoru> klasorler, QWidget *ust) {
  // A guarded pointer, because the dialog is a child of `ust` and may be destroyed with it while
  // the coroutine is suspended.
  QPointer<GeriYuklemeKlasorDialogu> d(new GeriYuklemeKlasorDialogu(std::move(klasorler), ust));
  // The base class's `sor` has to be named in full, as the static `sor` of this class hides it.
  auto soru = d->ZorunluDialog::sor();
  const int sonuc = co_await soru;
  QSet<QString> secilen;
  // If the dialog went away during the wait there is nothing to read or delete, and the empty set
  // is returned as for a "No".
  if (d) {
    if (sonuc == QDialog::Accepted)
      secilen = d->secilenler();
    d->deleteLater();
  }
  co_return secilen;
}

} // namespace kavilo
