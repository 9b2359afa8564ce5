/*
 * Wraps a task in a coroutine that awaits it inside a try block, so an escaping exception becomes
 * a warning line and then a call to the installed listener.
 */
#include "cekirdek/gorev.h"

#include <QDebug>

#include <atomic>
#include <exception>

namespace kavilo {

namespace {

std::atomic<GorevHatasiDinleyicisi> gorevHatasiDinleyicisi{nullptr};

void hatayiBildir(const QString &bilesen, const QString &hata) {
  if (auto dinleyici = gorevHatasiDinleyicisi.load())
    dinleyici(bilesen, hata);
}

// Both parameters are taken by value: the coroutine frame then owns them after `arkaPlandaBaslat`
// has returned.
QCoro::Task<void> yakalayarakCalistir(QCoro::Task<void> gorev, QString bilesen) {
  try {
    co_await std::move(gorev);
  } catch (const std::exception &e) {
    const QString hata = QString::fromUtf8(e.what());
    qWarning().noquote() << bilesen + QStringLiteral(": arka plan görevi başarısız: ") + hata;
    hatayiBildir(bilesen, hata);
  } catch (...) {
    qWarning().noquote() << bilesen + QStringLiteral(": arka plan görevi bilinmeyen bir hatayla bitti");
    hatayiBildir(bilesen, QStringLiteral("bilinmeyen hata"));
  }
}

} // namespace

// One atomic step, so two installers at once cannot both be given the same predecessor.
GorevHatasiDinleyicisi gorevHatasiDinleyicisiAyarla(GorevHatasiDinleyicisi yeni) {
  return gorevHatasiDinleyicisi.exchange(yeni);
}

void arkaPlandaBaslat(QCoro::Task<void> gorev, QString bilesen) {
  // The returned task is dropped on purpose: QCoro keeps a suspended coroutine alive
  // and frees it when it finishes.
  auto sarilmis = yakalayarakCalistir(std::move(gorev), std::move(bilesen));
  (void)sarilmis;
}

} // namespace kavilo
