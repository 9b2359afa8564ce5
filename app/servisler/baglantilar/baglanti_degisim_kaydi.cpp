#include "servisler/baglantilar/baglanti_degisim_kaydi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace kavilo {

namespace {

std::shared_ptr<BaglantiDegisimKaydi> &ornekYeri() {
  static std::shared_ptr<BaglantiDegisimKaydi> o;
  return o;
}

// The largest magnitude a 64-bit time takes exactly from a JSON number.
constexpr double kEnBuyuk = 9.2233720368547748e18;

// The map as one compact JSON object, keys in order, as Qt's writer gives it; written by
// hand since a QJsonObject built key by key costs time squared in the number of keys (the
// deletion log holds tens of thousands, and this runs on the UI thread).
QString metin(const QHash<QString, qint64> &harita) {
  // The entries themselves sorted by key (QString's order: UTF-16 code units), so that
  // no key is looked up again; the keys are unique, so the times never decide.
  std::vector<std::pair<const QString *, qint64>> girdiler;
  girdiler.reserve(std::size_t(harita.size()));
  for (auto i = harita.begin(); i != harita.end(); ++i)
    girdiler.emplace_back(&i.key(), i.value());
  auto gorunum = [](const QString *k) {
    return std::u16string_view(reinterpret_cast<const char16_t *>(k->constData()), std::size_t(k->size()));
  };
  std::sort(girdiler.begin(), girdiler.end(),
            [&gorunum](const auto &a, const auto &b) { return gorunum(a.first) < gorunum(b.first); });
  QByteArray o;
  o.reserve(qsizetype(girdiler.size()) * 56 + 2);
  o += '{';
  char sayi[24];
  for (std::size_t i = 0; i < girdiler.size(); ++i) {
    if (i)
      o += ',';
    jsonMetniEkle(o, *girdiler[i].first);
    o += ':';
    const auto [son, hata] = std::to_chars(sayi, sayi + sizeof sayi, girdiler[i].second);
    o.append(sayi, son - sayi);
  }
  o += '}';
  return QString::fromUtf8(o);
}

} // namespace

BaglantiDegisimKaydi::BaglantiDegisimKaydi(TercihDeposu &depo) : depo_(depo) {}

BaglantiDegisimKaydi::~BaglantiDegisimKaydi() {
  // A save still waiting for its second goes into the store now, not lost with the log.
  if (yuklendi_ && zamanlayici_ && zamanlayici_->aktifMi())
    diskeYaz();
}

BaglantiDegisimKaydi *BaglantiDegisimKaydi::ornek() { return ornekYeri().get(); }

std::shared_ptr<BaglantiDegisimKaydi> BaglantiDegisimKaydi::ornekPaylasimi() { return ornekYeri(); }

void BaglantiDegisimKaydi::ornekAyarla(std::shared_ptr<BaglantiDegisimKaydi> kayit) { ornekYeri() = std::move(kayit); }

void BaglantiDegisimKaydi::degisti(const QString &uuid) { kaydet(degisim, silinen, uuid); }

void BaglantiDegisimKaydi::silindi(const QString &uuid) { kaydet(silinen, degisim, uuid); }

void BaglantiDegisimKaydi::kaydet(QHash<QString, qint64> &hedef, QHash<QString, qint64> &oteki, const QString &uuid) {
  if (birlestirmede || uuid.isEmpty())
    return;
  hedef.insert(uuid, saat().simdiMs());
  oteki.remove(uuid);
  planla();
  surum.ayarla(surum.deger() + 1);
}

void BaglantiDegisimKaydi::birlesimKaydet(const Birlesim &b) {
  if (b.degisim.empty() && b.silinen.empty())
    return;
  // Room made once: a merge of thousands of records does not rehash the maps step by step.
  auto yerAc = [](QHash<QString, qint64> &h, std::size_t n) {
    if (h.capacity() < h.size() + qsizetype(n))
      h.reserve(h.size() + qsizetype(n));
  };
  yerAc(silinen, b.silinen.size());
  yerAc(degisim, b.degisim.size());
  for (const auto &[u, t] : b.silinen) {
    silinen.insert(u, t);
    degisim.remove(u);
  }
  for (const auto &[u, t] : b.degisim) {
    degisim.insert(u, t);
    silinen.remove(u);
  }
  planla();
}

void BaglantiDegisimKaydi::planla() {
  if (!zamanlayici_)
    zamanlayici_ = saat().zamanlayiciYap();
  zamanlayici_->durdur();
  zamanlayici_->baslat(kKayitGecikmesiMs, false, [this] { diskeYaz(); });
}

void BaglantiDegisimKaydi::diskeYaz() {
  if (!yuklendi_) { // the stored maps are not in memory yet: the load saves afterwards
    kayitBekliyor_ = true;
    return;
  }
  // The store's view changes at once; its file is written on its worker. A failed
  // save is left to the next one, which writes the whole maps again.
  arkaPlandaBaslat(
      [](TercihDeposu &d, QString degisimMetni, QString silinenMetni) -> QCoro::Task<void> {
        auto a = d.metinYaz(QString::fromLatin1(kDegisimAnahtari), degisimMetni);
        auto b = d.metinYaz(QString::fromLatin1(kSilinenAnahtari), silinenMetni);
        co_await std::move(a);
        co_await std::move(b);
      }(depo_, metin(degisim), metin(silinen)),
      QStringLiteral("BaglantiDegisimKaydi"));
}

QHash<QString, qint64> BaglantiDegisimKaydi::anahtarOku(const char *anahtar) const {
  QHash<QString, qint64> sonuc;
  const std::optional<QString> m = depo_.metin(QString::fromLatin1(anahtar));
  if (!m || m->isEmpty())
    return sonuc;
  QJsonParseError hata;
  const QJsonDocument d = QJsonDocument::fromJson(m->toUtf8(), &hata);
  if (hata.error != QJsonParseError::NoError || !d.isObject()) {
    qWarning().noquote() << QStringLiteral("BaglantiDegisimKaydi.yukle: \"%1\" bir JSON nesnesi değil, okunmadı")
                                .arg(QLatin1String(anahtar));
    return sonuc;
  }
  const QJsonObject o = d.object();
  for (auto i = o.begin(); i != o.end(); ++i) {
    if (!i.value().isDouble())
      continue;
    const double t = std::trunc(i.value().toDouble());
    if (!(std::abs(t) < kEnBuyuk)) // beyond 64 bits
      continue;
    sonuc.insert(i.key(), i.value().toInteger(qint64(t)));
  }
  return sonuc;
}

QCoro::Task<void> BaglantiDegisimKaydi::yukle() {
  if (yuklendi_)
    co_return;
  yuklendi_ = true;
  const QHash<QString, qint64> d = anahtarOku(kDegisimAnahtari);
  const QHash<QString, qint64> s = anahtarOku(kSilinenAnahtari);
  // What was recorded in memory before the load wins; of a uuid both stored maps hold,
  // the later time does (a deletion on a tie), so that it is in one map only.
  auto bellekte = [this](const QString &u) { return degisim.contains(u) || silinen.contains(u); };
  for (auto i = d.begin(); i != d.end(); ++i) {
    const auto sil = s.constFind(i.key());
    if (!bellekte(i.key()) && (sil == s.constEnd() || *sil < *i))
      degisim.insert(i.key(), *i);
  }
  for (auto i = s.begin(); i != s.end(); ++i) {
    const auto deg = d.constFind(i.key());
    if (!bellekte(i.key()) && (deg == d.constEnd() || *deg <= *i))
      silinen.insert(i.key(), *i);
  }
  if (std::exchange(kayitBekliyor_, false))
    planla();
  co_return;
}

} // namespace kavilo
