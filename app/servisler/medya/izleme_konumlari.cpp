/*
 * Keeps the resume positions as one JSON object in memory and writes the whole object back after a
 * quiet period. oku, yaz and sil load it through yukle first; changes restart one shared timer,
 * whose end calls kaydet. The store is held by reference and used in the destructor too, so it
 * must outlive this object.
 */
#include "servisler/medya/izleme_konumlari.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"

#include <QDebug>
#include <QJsonDocument>

namespace kavilo {

namespace {

std::unique_ptr<IzlemeKonumlari> &ornekYeri() {
  static std::unique_ptr<IzlemeKonumlari> o;
  return o;
}

const QString kKonum = QStringLiteral("k");
const QString kSure = QStringLiteral("s");
const QString kZaman = QStringLiteral("t");

} // namespace

IzlemeKonumlari::IzlemeKonumlari(TercihDeposu &depo) : depo_(depo) {}

IzlemeKonumlari::~IzlemeKonumlari() {
  // A save still waiting goes into the store now, not lost with the positions.
  if (zamanlayici_ && zamanlayici_->aktifMi())
    kaydet();
}

IzlemeKonumlari *IzlemeKonumlari::ornek() { return ornekYeri().get(); }

void IzlemeKonumlari::ornekAyarla(std::unique_ptr<IzlemeKonumlari> konumlar) { ornekYeri() = std::move(konumlar); }

void IzlemeKonumlari::yukle() {
  // The filled map doubles as the mark that loading is done, so the store is read once.
  if (harita_)
    return;
  harita_.emplace(depo_.jsonNesnesi(QString::fromLatin1(kAnahtar), "IzlemeKonumlari"));
  // The dropped entries leave the stored text at the next save.
  const qint64 sinir = saat().simdiMs() - kOmurMs;
  for (auto i = harita_->begin(); i != harita_->end();) {
    const QJsonValue t = i.value().toObject().value(kZaman);
    // An entry without a numeric time counts as saved in 1970 and is dropped as too old.
    const double zaman = t.isDouble() ? t.toDouble() : 0;
    if (!i.value().isObject() || zaman < double(sinir))
      i = harita_->erase(i);
    else
      ++i;
  }
}

QCoro::Task<std::optional<std::chrono::milliseconds>> IzlemeKonumlari::oku(QString anahtar) {
  yukle();
  const QJsonValue k = harita_->value(anahtar).toObject().value(kKonum);
  // The upper bound keeps the conversion below within qint64, which ends near 9.22e18.
  if (!k.isDouble() || k.toDouble() < double(kEnAzKonumMs) || k.toDouble() > 9.2e18)
    co_return std::nullopt;
  co_return std::chrono::milliseconds(qint64(k.toDouble()));
}

QCoro::Task<void> IzlemeKonumlari::yaz(QString anahtar, std::chrono::milliseconds konum,
                                       std::chrono::milliseconds sure) {
  if (anahtar.isEmpty())
    co_return;
  yukle();
  // For a length of 600000 ms, positions from 570000 ms on forget the key; a length of 0 skips
  // this.
  if (sure.count() > 0 && konum.count() >= sure.count() - kSonPayiMs) { // watched to the end
    silHemen(anahtar);
    co_return;
  }
  if (konum.count() < kEnAzKonumMs)
    co_return;
  harita_->insert(
      anahtar, QJsonObject{{kKonum, qint64(konum.count())}, {kSure, qint64(sure.count())}, {kZaman, saat().simdiMs()}});
  yazPlanla();
}

QCoro::Task<void> IzlemeKonumlari::sil(QString anahtar) {
  yukle();
  silHemen(anahtar);
  co_return;
}

void IzlemeKonumlari::silHemen(const QString &anahtar) {
  if (harita_->contains(anahtar)) {
    harita_->remove(anahtar);
    yazPlanla();
  }
}

void IzlemeKonumlari::yazPlanla() {
  if (!zamanlayici_)
    zamanlayici_ = saat().zamanlayiciYap();
  // Restarting the wait joins changes less than two seconds apart into one save.
  zamanlayici_->durdur();
  zamanlayici_->baslat(kYazmaGecikmesiMs, false, [this] { kaydet(); });
}

// The lambda captures nothing and gets the write as a parameter, so its coroutine can outlive this
// object when the destructor starts it.
void IzlemeKonumlari::kaydet() {
  // The store's view changes at once; a failed save is left to the next one.
  arkaPlandaBaslat(
      [](QCoro::Task<bool> yazma) -> QCoro::Task<void> {
        if (!co_await std::move(yazma))
          qWarning().noquote() << "IzlemeKonumlari: kaydedilemedi";
      }(depo_.metinYaz(QString::fromLatin1(kAnahtar),
                                  QString::fromUtf8(QJsonDocument(*harita_).toJson(QJsonDocument::Compact)))),
      QStringLiteral("IzlemeKonumlari"));
}

} // namespace kavilo
