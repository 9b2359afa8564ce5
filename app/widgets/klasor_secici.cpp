/*
 * Asks for a folder through a replaceable picker kept in one function-local static, or through
 * Qt's directory dialog while that picker is empty; an empty path becomes nullopt.
 */
#include "widgets/klasor_secici.h"

#include <QFileDialog>

namespace kavilo {

namespace {
KlasorSecici &_secici() {
  static KlasorSecici s;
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

} // namespace kavilo
