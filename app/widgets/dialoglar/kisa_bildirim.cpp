/*
 * Shows a short message as a label laid over its parent and removes it after a delay. `goster`
 * retires the message already shown, places a new one and starts its timer. The property
 * "kapaniyor" marks a label on its way out, because `deleteLater` leaves it among the children for
 * a while and `gorunen` must skip it.
 */
#include "widgets/dialoglar/kisa_bildirim.h"

#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"

#include <QEvent>
#include <QTimer>

namespace kavilo {

namespace {
const char *const kNesneAdi = "kisa_bildirim";
} // namespace

KisaBildirim::KisaBildirim(QWidget *ust) : QLabel(ust) {
  setObjectName(QString::fromLatin1(kNesneAdi));
  setWordWrap(true);
  // Messages carry names from peers: never read as rich text.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Clicks pass through to whatever the message covers.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  temaliStil(this, [] {
    const Tema &tema = SakinYuzey::gecerli();
    return QStringLiteral("QLabel#kisa_bildirim { background: %1; color: %2; border-radius: 8px;"
                          " padding: 12px 16px; font-size: 14px; }")
        .arg(tema.renkler.inverseSurface.name(), tema.renkler.inverseOnSurface.name());
  });
  ust->installEventFilter(this);
}

KisaBildirim *KisaBildirim::gorunen(const QWidget *ust) {
  if (!ust)
    return nullptr;
  for (auto *b : ust->findChildren<KisaBildirim *>(QString::fromLatin1(kNesneAdi), Qt::FindDirectChildrenOnly))
    if (!b->property("kapaniyor").toBool())
      return b;
  return nullptr;
}

KisaBildirim *KisaBildirim::goster(QWidget *ust, const QString &metin, int sureMs) {
  if (!ust)
    return nullptr;
  if (KisaBildirim *eski = gorunen(ust)) {
    eski->setProperty("kapaniyor", true);
    eski->hide();
    eski->deleteLater();
  }
  auto *b = new KisaBildirim(ust);
  b->setText(metin);
  b->yerlestir();
  b->show();
  b->raise();
  // The label is the timer's context, so the callback does not run if the label was replaced and
  // deleted earlier.
  QTimer::singleShot(sureMs, b, [b] {
    b->setProperty("kapaniyor", true);
    b->hide();
    b->deleteLater();
  });
  return b;
}

void KisaBildirim::yerlestir() {
  QWidget *ust = parentWidget();
  // A parent 400 wide gives 368, one 1000 wide gives 560. The width is fixed first because the
  // height of wrapped text depends on it.
  const int genislik = std::min(560, std::max(120, ust->width() - 32));
  setFixedWidth(genislik);
  const int yukseklik = heightForWidth(genislik);
  setGeometry((ust->width() - genislik) / 2, ust->height() - yukseklik - 24, genislik, yukseklik);
}

bool KisaBildirim::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == parentWidget() && olay->type() == QEvent::Resize)
    yerlestir();
  // The event is only observed; the parent still handles its own resize.
  return false;
}

} // namespace kavilo
