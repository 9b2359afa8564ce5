#include "cekirdek/gorev.h"

#include <QDebug>

#include <exception>

namespace kavilo {

namespace {

QCoro::Task<void> yakalayarakCalistir(QCoro::Task<void> gorev, QString bilesen) {
  try {
    co_await std::move(gorev);
  } catch (const std::exception &e) {
    qWarning().noquote() << bilesen + QStringLiteral(": arka plan görevi başarısız: ") + QString::fromUtf8(e.what());
  } catch (...) {
    qWarning().noquote() << bilesen + QStringLiteral(": arka plan görevi bilinmeyen bir hatayla bitti");
  }
}

} // namespace

void arkaPlandaBaslat(QCoro::Task<void> gorev, QString bilesen) {
  // The returned task is dropped on purpose: QCoro keeps a suspended coroutine alive
  // and frees it when it finishes.
  auto sarilmis = yakalayarakCalistir(std::move(gorev), std::move(bilesen));
  (void)sarilmis;
}

} // namespace kavilo
