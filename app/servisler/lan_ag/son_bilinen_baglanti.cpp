/*
 * Keeps a process-wide map from device id to the last kind of connection and its time, and saves
 * it as JSON in the preference store. The functions in son_bilinen are the rules and the text
 * format and touch no shared state; the class applies them to the single Durum. yukle fills the
 * map and remembers the store, kaydet filters and inserts records and schedules a delayed write,
 * and sonDurum reads with an age check. Until yukle has run, records stay in memory only.
 */
#include "servisler/lan_ag/son_bilinen_baglanti.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <memory>

namespace kavilo {

namespace son_bilinen {

namespace {
// The instants a date can hold (±100 000 000 days around 1970).
constexpr double kEnBuyukAnMs = 8.64e15;
} // namespace

bool kaydedilsinMi(const std::optional<Girdi> &eski, int yeniTur, qint64 simdiMs) {
  if (!eski)
    return true;
  const qint64 yas = simdiMs - eski->anMs;
  // With a LAN record 60 s old an internet record is refused; from 180 s on it replaces the LAN
  // one.
  if (eski->tur == 1 && yeniTur == 2 && yas < kLanKorumaMs)
    return false;
  // A refused record leaves the old time in place, so steady contact by one kind renews the entry
  // about every 5 minutes, well inside the 12 h validity.
  if (eski->tur == yeniTur && yas < kAyniTurMs)
    return false;
  return true;
}

std::optional<int> gecerliTur(const std::optional<Girdi> &g, qint64 simdiMs) {
  // An entry exactly 12 h old still counts. The range check also drops the -1 that coz stores for
  // an absurd kind.
  if (!g || g->tur < 0 || g->tur > 3 || simdiMs - g->anMs > kGecerlilikMs)
    return std::nullopt;
  return g->tur;
}

std::optional<QString> coz(const QString &metin, Harita &hedef) {
  QJsonParseError hata;
  const QJsonDocument d = QJsonDocument::fromJson(metin.toUtf8(), &hata);
  if (hata.error != QJsonParseError::NoError)
    return hata.errorString();
  if (!d.isObject())
    return QStringLiteral("kök bir nesne değil");
  const QJsonObject o = d.object();
  // QJsonObject iterates in key order, so the members kept before an error are those with smaller
  // keys, not those earlier in the text.
  for (auto i = o.begin(); i != o.end(); ++i) {
    const QJsonArray a = i.value().toArray();
    if (!i.value().isArray() || a.size() < 2 || !a.at(0).isDouble() || !a.at(1).isDouble())
      return QStringLiteral("\"%1\" iki sayılık bir dizi değil").arg(i.key());
    const double an = std::trunc(a.at(1).toDouble());
    // Written as a negation so that NaN fails too; the limit also keeps the cast to qint64 in
    // range.
    if (!(std::abs(an) <= kEnBuyukAnMs))
      return QStringLiteral("\"%1\" tarih aralığı dışında").arg(i.key());
    const double tur = std::trunc(a.at(0).toDouble());
    // Casting a double beyond int's range is undefined, hence the bound: 1.9 becomes 1, 5e12
    // becomes -1.
    hedef.insert(i.key(), Girdi{std::abs(tur) < 1e9 ? int(tur) : -1, qint64(an)});
  }
  return std::nullopt;
}

QString yaz(const Harita &harita) {
  QJsonObject o;
  for (auto i = harita.begin(); i != harita.end(); ++i)
    o.insert(i.key(), QJsonArray{i->tur, double(i->anMs)});
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace son_bilinen

namespace {

namespace sb = son_bilinen;

struct Durum {
  sb::Harita harita;
  // Devices passed to kaydet in this run, unlike the map, which may also hold entries from disk.
  QSet<QString> dogrulananlar;
  std::optional<qint64> acilis;
  std::unique_ptr<Zamanlayici> yazma;
  TercihDeposu *depo = nullptr;
};

Durum &durum() {
  static Durum d;
  return d;
}

QCoro::Task<void> diskeYaz() {
  Durum &d = durum();
  if (!d.depo)
    co_return;
  try {
    // The text is built before the wait, so a record made during the write does not alter it; that
    // record's own timer writes again.
    QCoro::Task<bool> yazma = d.depo->metinYaz(QString::fromLatin1(sb::kAnahtar), sb::yaz(d.harita));
    if (!co_await std::move(yazma))
      qWarning().noquote() << "SonBilinenBaglanti._diskeYaz: tercih kaydedilemedi";
  } catch (const std::exception &e) {
    qWarning().noquote() << "SonBilinenBaglanti._diskeYaz: " + QString::fromUtf8(e.what());
  }
}

} // namespace

QCoro::Task<void> SonBilinenBaglanti::yukle(TercihDeposu &depo) {
  Durum &d = durum();
  // Set before the read, so that a first run without a stored preference can still save later.
  d.depo = &depo;
  const std::optional<QString> metin = depo.metin(QString::fromLatin1(sb::kAnahtar));
  if (!metin)
    co_return;
  if (const std::optional<QString> hata = sb::coz(*metin, d.harita))
    qWarning().noquote() << "SonBilinenBaglanti.yukle: " + *hata;
}

void SonBilinenBaglanti::kaydet(const QString &cihazId, int tur) {
  Durum &d = durum();
  // Comes before the filter: a device whose record is refused as too soon has still been verified.
  d.dogrulananlar.insert(cihazId);
  const qint64 simdi = saat().simdiMs();
  const auto eski = d.harita.constFind(cihazId);
  const std::optional<sb::Girdi> e = eski == d.harita.constEnd() ? std::nullopt : std::optional<sb::Girdi>(*eski);
  if (!sb::kaydedilsinMi(e, tur, simdi))
    return;
  d.harita.insert(cihazId, sb::Girdi{tur, simdi});
  // Replacing the timer drops a pending one, so records at 0 s and 2 s lead to a single write at 5
  // s.
  d.yazma = saat().zamanlayiciYap();
  d.yazma->baslat(sb::kYazmaGecikmesiMs, false,
                  [] { arkaPlandaBaslat(diskeYaz(), QStringLiteral("SonBilinenBaglanti")); });
}

std::optional<int> SonBilinenBaglanti::sonDurum(const QString &cihazId) {
  const Durum &d = durum();
  const auto g = d.harita.constFind(cihazId);
  return sb::gecerliTur(g == d.harita.constEnd() ? std::nullopt : std::optional<sb::Girdi>(*g), saat().simdiMs());
}

bool SonBilinenBaglanti::acilisPenceresindeMi() {
  Durum &d = durum();
  const qint64 simdi = saat().simdiMs();
  // The first question starts the window, not the process start; the answer turns false 25 000 ms
  // later.
  if (!d.acilis)
    d.acilis = simdi;
  return simdi - *d.acilis < sb::kAcilisPenceresiMs;
}

bool SonBilinenBaglanti::dogrulandiMi(const QString &cihazId) { return durum().dogrulananlar.contains(cihazId); }

void SonBilinenBaglanti::testIcinSifirla() {
  Durum &d = durum();
  d.harita.clear();
  d.dogrulananlar.clear();
  d.acilis.reset();
  d.yazma.reset();
  d.depo = nullptr;
}

} // namespace kavilo
