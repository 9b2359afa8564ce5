/*
 * Keeps the last-opened time of each device in an observable map and mirrors it to the store as
 * one JSON object. A stamp first goes through the one-time load, then replaces the whole map and
 * writes it out whole. Without a store the map still works, in memory only.
 */
#include "servisler/cihaz_son_acilma.h"

#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"

#include <QPointer>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace kavilo {

namespace {

bool yuklendi_ = false;
QPointer<TercihDeposu> depo_;

// A store set by depoAyarla wins; when none is set, or it was destroyed, the settings service's is
// used, if there is one.
TercihDeposu *depo() {
  if (depo_)
    return depo_;
  return ayarlar ? &ayarlar->depo() : nullptr;
}

} // namespace

Gozlenebilir<CihazSonAcilma::Harita> &CihazSonAcilma::zamanlar() {
  static Gozlenebilir<Harita> z;
  return z;
}

bool CihazSonAcilma::yuklendi() { return yuklendi_; }

void CihazSonAcilma::depoAyarla(TercihDeposu *d) { depo_ = d; }

// The store set by depoAyarla stays, so the next yukle() reads from it again.
void CihazSonAcilma::testIcinSifirla() {
  yuklendi_ = false;
  zamanlar().ayarla({});
}

QCoro::Task<void> CihazSonAcilma::yukle() {
  if (std::exchange(yuklendi_, true))
    co_return; // set before the read: a failed read is not repeated
  TercihDeposu *tercihler = depo();
  if (!tercihler)
    co_return;
  const QString metin = tercihler->metin(QString::fromLatin1(kTercih)).value_or(QStringLiteral("{}"));
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(metin.toUtf8(), &hata);
  if (hata.error != QJsonParseError::NoError || !belge.isObject())
    co_return;
  Harita yeni;
  const QJsonObject nesne = belge.object();
  for (auto it = nesne.begin(); it != nesne.end(); ++it) {
    if (!it.value().isDouble())
      continue;
    const double d = it.value().toDouble();
    // 9.0e15 lies just below 2^53 (about 9.007e15), so whole numbers up to it are exact in a
    // double and fit qint64. A fraction is rounded: 1500.4 becomes 1500.
    if (!std::isfinite(d) || std::abs(d) > 9.0e15)
      continue; // no whole millisecond count
    yeni.insert(it.key(), qint64(std::llround(d)));
  }
  zamanlar().ayarla(std::move(yeni));
}

QCoro::Task<void> CihazSonAcilma::isaretle(QString cihazId) {
  if (cihazId.isEmpty())
    co_return;
  QCoro::Task<void> yukleme = yukle();
  co_await std::move(yukleme);
  Harita kopya = zamanlar().deger();
  kopya.insert(cihazId, saat().simdiMs());
  // Set before the save, so the new time holds in this process even when the write fails.
  zamanlar().ayarla(kopya);
  QJsonObject nesne;
  for (auto it = kopya.cbegin(); it != kopya.cend(); ++it)
    nesne.insert(it.key(), QJsonValue(it.value()));
  TercihDeposu *tercihler = depo();
  if (!tercihler)
    co_return;
  QCoro::Task<bool> yaz = tercihler->metinYaz(QString::fromLatin1(kTercih),
                                             QString::fromUtf8(QJsonDocument(nesne).toJson(QJsonDocument::Compact)));
  co_await std::move(yaz);
}

qint64 CihazSonAcilma::zaman(const QString &cihazId) { return zamanlar().deger().value(cihazId, 0); }

} // namespace kavilo
