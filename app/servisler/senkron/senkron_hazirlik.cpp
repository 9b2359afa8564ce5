/*
 * Polls the indexer in two bounded phases; a limit that runs out opens the gate just as readiness
 * does, and an installed gate that throws counts as open too.
 */
#include "servisler/senkron/senkron_hazirlik.h"

#include "cekirdek/saat.h"
#include "indeks/indeksleyici_servisi.h"

#include <QDebug>
#include <QPointer>

namespace kavilo {

using namespace Qt::StringLiterals;

std::function<QCoro::Task<void>()> SenkronHazirlik::kapi;

QCoro::Task<void> SenkronHazirlik::bekle() {
  if (!kapi)
    co_return;
  try {
    auto g = kapi();
    co_await g;
  } catch (...) {
  }
}

QCoro::Task<void> SenkronHazirlik::indeksKapisi(IndeksleyiciServisi &indeksleyici) {
  QPointer<IndeksleyiciServisi> i(&indeksleyici);
  const qint64 bas = saat().simdiMs();
  // `i` becomes null if the indexer is destroyed during a wait, so it is tested again after each
  // one.
  while (i && !i->ilkGecisTamamlandi() && saat().simdiMs() - bas < 1'800'000)
    co_await kavilo::bekle(500);
  for (int n = 0; i && i->mesgul() && n < 3600; ++n)
    co_await kavilo::bekle(500);
  const bool mesgul = i && i->mesgul();
  qInfo().noquote() << u"SenkronHazirlik: kapı açıldı (mesgul="_s + (mesgul ? u"true"_s : u"false"_s) + u")."_s;
}

} // namespace kavilo
