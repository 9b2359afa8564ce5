/*
 * Fades a page by animating an opacity effect, taking over the effect and the opacity of a fade
 * that is still under way.
 */
#include "widgets/solukla_gecis.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <cmath>

namespace kavilo {

namespace {
constexpr const char *_gecisAdi = "kavilo-solukla-gecis";
} // namespace

QPropertyAnimation *soluklaGecis(QWidget *sayfa, GecisYonu yon) {
  const bool acilis = yon == GecisYonu::acilis;
  for (auto *onceki : sayfa->findChildren<QPropertyAnimation *>(QLatin1String(_gecisAdi), Qt::FindDirectChildrenOnly)) {
    // stop() before the end emits no finished(), so the old effect stays on the page for the new
    // fade. deleteLater() waits for the event loop, and clearing the name keeps a further call
    // from finding the old animation again.
    onceki->stop();
    onceki->deleteLater();
    onceki->setObjectName(QString());
  }
  auto *etki = qobject_cast<QGraphicsOpacityEffect *>(sayfa->graphicsEffect());
  qreal baslangic = acilis ? 0.0 : 1.0;
  if (etki)
    baslangic = etki->opacity();
  else {
    etki = new QGraphicsOpacityEffect(sayfa);
    etki->setOpacity(baslangic);
    sayfa->setGraphicsEffect(etki);
  }
  const qreal hedef = acilis ? 1.0 : 0.0;
  const int tamSure = acilis ? soluklaAcilisMs : soluklaKapanisMs;

  auto *animasyon = new QPropertyAnimation(etki, "opacity", sayfa);
  animasyon->setObjectName(QLatin1String(_gecisAdi));
  animasyon->setStartValue(baslangic);
  animasyon->setEndValue(hedef);
  // A closing that starts at opacity 0.5 lasts 180 × 0.5 = 90 ms.
  animasyon->setDuration(static_cast<int>(std::lround(tamSure * std::abs(hedef - baslangic))));
  if (acilis) {
    QPointer<QWidget> s(sayfa);
    QObject::connect(animasyon, &QPropertyAnimation::finished, sayfa, [s, etki] {
      if (s && s->graphicsEffect() == etki)
        s->setGraphicsEffect(nullptr);
    });
  }
  return animasyon;
}

} // namespace kavilo
