/*
 * Keeps a list of device ids in the preference store: lookups read it directly, while marking and
 * unmarking share one helper that rewrites the whole list.
 */
#include "servisler/kendi_cihazlar_oto_eslesme.h"

#include "platform/tercih_deposu.h"

namespace kavilo {

bool KendiCihazlarOtoEslesme::cikarildiMi(const TercihDeposu &tercihler, const QString &cihazId) {
  if (cihazId.isEmpty())
    return false;
  return tercihler.metinListesi(QString::fromLatin1(kCikarilanlarTercihi)).value_or(QStringList()).contains(cihazId);
}

namespace {

// The id is held by value across the wait for the write; `tercihler` is only a reference and must
// outlive the task.
QCoro::Task<bool> _listeyiDegistir(TercihDeposu &tercihler, QString cihazId, bool ekle) {
  if (cihazId.isEmpty())
    co_return false;
  const QString anahtar = QString::fromLatin1(KendiCihazlarOtoEslesme::kCikarilanlarTercihi);
  QStringList liste = tercihler.metinListesi(anahtar).value_or(QStringList());
  // Already as wanted: adding a listed id (true == true) or removing an unlisted one (false ==
  // false) succeeds without a write, so adding never makes duplicates.
  if (liste.contains(cihazId) == ekle)
    co_return true;
  if (ekle)
    liste.append(cihazId);
  else
    liste.removeAll(cihazId);
  auto yaz = tercihler.metinListesiYaz(anahtar, liste);
  const bool tamam = co_await yaz;
  co_return tamam;
}

} // namespace

QCoro::Task<bool> KendiCihazlarOtoEslesme::cikarildiIsaretle(TercihDeposu &tercihler, QString cihazId) {
  return _listeyiDegistir(tercihler, std::move(cihazId), true);
}

QCoro::Task<bool> KendiCihazlarOtoEslesme::cikarilmayiKaldir(TercihDeposu &tercihler, QString cihazId) {
  return _listeyiDegistir(tercihler, std::move(cihazId), false);
}

} // namespace kavilo
