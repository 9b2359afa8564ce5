/*
 * Keeps two replaceable pickers in function-local statics that start out empty, and asks them at
 * each request, so a swap affects the next one. The plain form knows only the first picker and the
 * system dialog; the awaited form falls back to it.
 */
#include "widgets/gezgin/klasor_secici.h"

#include <QFileDialog>

namespace kavilo {

namespace {
KlasorSecici &_secici() {
  static KlasorSecici s;
  return s;
}

EkranKlasorSecici &_ekranSecici() {
  static EkranKlasorSecici s;
  return s;
}
} // namespace

std::optional<QString> klasorSec(QWidget *ust, const QString &baslangic) {
  if (_secici())
    return _secici()(ust, baslangic);
  const QString yol = QFileDialog::getExistingDirectory(ust, QString(), baslangic, QFileDialog::ShowDirsOnly);
  if (yol.isEmpty())
    return std::nullopt;
  return yol;
}

KlasorSecici klasorSeciciAyarla(KlasorSecici secici) { return std::exchange(_secici(), std::move(secici)); }

QCoro::Task<std::optional<QString>> klasorSecBekle(QWidget *ust, QString baslangic) {
  if (!_secici() && _ekranSecici()) {
    // A copy, since the slot may be swapped while this coroutine is suspended, which would destroy
    // the running picker's captures.
    EkranKlasorSecici secici = _ekranSecici();
    QCoro::Task<std::optional<QString>> is = secici(ust, std::move(baslangic));
    co_return co_await std::move(is);
  }
  co_return klasorSec(ust, baslangic);
}

EkranKlasorSecici ekranKlasorSeciciAyarla(EkranKlasorSecici secici) {
  return std::exchange(_ekranSecici(), std::move(secici));
}

} // namespace kavilo
