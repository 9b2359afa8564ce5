/*
 * Keeps a few small settings for each uuid in one JSON object, which is stored under a single
 * preference key. The object is loaded once into memory; reads come from there, and a write or
 * removal loads it first if needed. Each change updates memory, raises the change counter and then
 * saves the whole object, so watchers do not wait for the disk. Reading before the load gives the
 * default settings.
 */
#include "servisler/baglantilar/klasor_ayarlari.h"

#include "platform/tercih_deposu.h"

#include <QDebug>
#include <QJsonDocument>

#include <cmath>

namespace kavilo {

namespace {

std::unique_ptr<KlasorAyarlari> &ornekYeri() {
  // Holds the one shared instance, null until ornekAyarla sets it. Setting another destroys the
  // previous one, so a pointer taken from ornek() must not be kept across that.
  static std::unique_ptr<KlasorAyarlari> o;
  return o;
}

const QString kRenk = QStringLiteral("r");
const QString kAlbum = QStringLiteral("a");
const QString kYedek = QStringLiteral("y");

// A JSON number that is a whole number in [en, enCok], else nothing.
std::optional<qint64> tamSayi(const QJsonValue &v, double en, double enCok) {
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  if (d != std::trunc(d) || d < en || d > enCok)
    return std::nullopt;
  // toInteger returns a number stored as an integer exactly, even above 2^53 where the double has
  // been rounded; the cast is only the fallback.
  return v.toInteger(qint64(d));
}

} // namespace

KlasorAyarlari *KlasorAyarlari::ornek() { return ornekYeri().get(); }

void KlasorAyarlari::ornekAyarla(std::unique_ptr<KlasorAyarlari> ayarlar) { ornekYeri() = std::move(ayarlar); }

void KlasorAyarlari::yukleHemen() {
  if (harita_)
    return;
  harita_.emplace(depo_.jsonNesnesi(QString::fromLatin1(kAnahtar), "KlasorAyarlari.yukle"));
  degisim.ayarla(degisim.deger() + 1);
}

QCoro::Task<void> KlasorAyarlari::yukle() {
  yukleHemen();
  co_return;
}

KlasorAyari KlasorAyarlari::oku(const QString &uuid) const {
  KlasorAyari a;
  if (!harita_)
    return a;
  const QJsonValue g = harita_->value(uuid);
  if (!g.isObject())
    return a;
  const QJsonObject o = g.toObject();
  if (const auto r = tamSayi(o.value(kRenk), 0, 4294967295.0))
    a.renk = quint32(*r);
  // The bounds lie just inside the qint64 range (about 9.22e18), so the fallback cast cannot
  // overflow.
  a.albumId = tamSayi(o.value(kAlbum), -9.2e18, 9.2e18).value_or(0);
  if (const QJsonValue y = o.value(kYedek); y.isBool())
    a.yedek = y.toBool();
  return a;
}

QCoro::Task<void> KlasorAyarlari::yaz(QString uuid, KlasorAyariDegisikligi d) {
  yukleHemen();
  const KlasorAyari simdiki = oku(uuid);
  // `renkSil` wins over a new `renk`; with neither, the present value stays. No colour is stored
  // by leaving the key out.
  const std::optional<quint32> renk = d.renkSil ? std::nullopt : d.renk ? d.renk : simdiki.renk;
  QJsonObject o;
  if (renk)
    o.insert(kRenk, qint64(*renk));
  o.insert(kAlbum, d.albumId.value_or(simdiki.albumId));
  o.insert(kYedek, d.yedek.value_or(simdiki.yedek));
  harita_->insert(uuid, o);
  degisim.ayarla(degisim.deger() + 1);
  co_await kaydet();
}

QCoro::Task<void> KlasorAyarlari::sil(QString uuid) {
  yukleHemen();
  // An unknown uuid neither raises the counter nor causes a write.
  if (!harita_->contains(uuid))
    co_return;
  harita_->remove(uuid);
  degisim.ayarla(degisim.deger() + 1);
  co_await kaydet();
}

QCoro::Task<void> KlasorAyarlari::kaydet() {
  auto yazma = depo_.metinYaz(QString::fromLatin1(kAnahtar),
                              QString::fromUtf8(QJsonDocument(*harita_).toJson(QJsonDocument::Compact)));
  if (!co_await std::move(yazma)) // memory keeps the change; the next save writes it
    qWarning().noquote() << "KlasorAyarlari: kaydedilemedi";
}

} // namespace kavilo
