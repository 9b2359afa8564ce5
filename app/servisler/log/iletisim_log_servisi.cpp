/*
 * Keeps the access log in memory, newest first, with byte counters for Wi-Fi or Ethernet and for
 * mobile traffic, and mirrors them into one JSON file. An addition waits for the one-time load,
 * merges into a recent matching record or starts a new one, and arms a delayed save. A save takes
 * a snapshot as text and hands it to a worker; requests made meanwhile lead to one more write.
 * Rising numbers on the snapshots keep an older one from replacing a newer one when the exit path
 * writes directly.
 */
#include "servisler/log/iletisim_log_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_baglanti_servisi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace kavilo {

namespace {

void _yaz(const QString &satir) { qInfo().noquote() << QStringLiteral("IletisimLog: ") + satir; }

// The id counter of new records, one for the process.
quint64 &_sayac() {
  static quint64 n = 0;
  return n;
}

// `var` separates a missing file from one that failed to read. An unset optional means that part
// was not decoded, and the loader then keeps what memory holds.
struct OkunanDosya {
  bool var = false;
  std::optional<qint64> mobil, wifi;
  std::optional<QList<IletisimLogKaydi>> kayitlar;
  QString hata;
};

// Reads and decodes the file (on a worker). Fills what it read before an error.
OkunanDosya _oku(const QString &yol) {
  OkunanDosya s;
  QFile f(yol);
  if (!f.exists())
    return s;
  // Set before opening, because the loader ignores a result without it and the open error would go
  // unlogged.
  s.var = true;
  if (!f.open(QIODevice::ReadOnly)) {
    s.hata = f.errorString();
    return s;
  }
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
  if (pe.error != QJsonParseError::NoError) {
    s.hata = pe.errorString();
    return s;
  }
  if (!doc.isObject()) {
    s.hata = QStringLiteral("nesne değil");
    return s;
  }
  const QJsonObject o = doc.object();
  auto sayi = [&o](const char *k) -> qint64 {
    const QJsonValue v = o.value(QLatin1String(k));
    return v.isDouble() && std::isfinite(v.toDouble()) ? static_cast<qint64>(std::trunc(v.toDouble())) : 0;
  };
  // Taken before the list is checked, so a file whose "kayitlar" is no array still restores its
  // counters.
  s.mobil = sayi("mobilBayt");
  s.wifi = sayi("wifiBayt");
  const QJsonValue k = o.value(QLatin1String("kayitlar"));
  if (!k.isUndefined() && !k.isArray()) {
    s.hata = QStringLiteral("kayitlar dizi değil");
    return s;
  }
  QList<IletisimLogKaydi> l;
  // A bad entry costs only itself. An absent "kayitlar" reaches this loop as an empty array and
  // gives an empty list.
  for (const QJsonValue &e : k.toArray()) {
    if (!e.isObject())
      continue;
    if (auto r = IletisimLogKaydi::fromJson(e.toObject()))
      l.push_back(std::move(*r));
  }
  s.kayitlar = std::move(l);
  return s;
}

// The limit itself still counts as fresh, and so does a date ahead of the clock, whose difference
// is negative.
bool _taze(const IletisimLogKaydi &k, qint64 simdi) { return simdi - k.tarihMs <= IletisimLogServisi::kTazelikMs; }

void _yeniyeGoreDiz(QList<IletisimLogKaydi> &l) {
  std::stable_sort(l.begin(), l.end(),
                   [](const IletisimLogKaydi &a, const IletisimLogKaydi &b) { return a.tarihMs > b.tarihMs; });
}

// Fresh records, newest first, the first 400.
QList<IletisimLogKaydi> _duzenle(QList<IletisimLogKaydi> l, qint64 simdi) {
  // Stale records go first and the sort precedes the cut, so what the limit drops is the oldest of
  // the fresh ones.
  l.removeIf([simdi](const IletisimLogKaydi &k) { return !_taze(k, simdi); });
  _yeniyeGoreDiz(l);
  if (l.size() > IletisimLogServisi::kEnCokKayit)
    l.resize(IletisimLogServisi::kEnCokKayit);
  return l;
}

} // namespace

// Coroutines waiting for a shared step (the load, the writes); all resumed at once.
struct IletisimLogServisi::Bekleyenler {
  std::vector<std::coroutine_handle<>> liste;
  void uyandir() {
    // The list is emptied before resuming, because a resumed coroutine may queue itself again and
    // would otherwise change the vector under the loop.
    auto l = std::exchange(liste, {});
    for (auto h : l)
      h.resume();
  }
  // `hazir` is fixed when the awaiter is made: true means the coroutine runs straight on, false
  // means it sleeps until uyandir().
  struct Bekleyici {
    Bekleyenler *b;
    bool hazir;
    bool await_ready() const noexcept { return hazir; }
    void await_suspend(std::coroutine_handle<> h) { b->liste.push_back(h); }
    void await_resume() const noexcept {}
  };
};

// Held by shared pointer, so a worker's write can finish after the service is gone. `yazilan` is
// the number of the newest state on disk and is guarded by `kilit`.
struct IletisimLogServisi::YazimSirasi {
  std::mutex kilit;
  quint64 yazilan = 0;
};

namespace {

// Writes `veri` unless a newer state (a higher `sira`) is already in the file.
QString _sirayla(IletisimLogServisi::YazimSirasi &s, quint64 sira, const QString &yol, const QByteArray &veri) {
  // Held through the whole write, so the exit path waits for a worker that is in the middle of
  // one.
  std::lock_guard<std::mutex> kilit(s.kilit);
  // With state 7 on disk, a late state 6 is skipped and reported as success, since the file
  // already holds something newer.
  if (sira <= s.yazilan)
    return {};
  const QString klasor = QFileInfo(yol).absolutePath();
  if (!klasorler::olustur(klasor, true))
    return QStringLiteral("klasör oluşturulamadı: ") + klasor;
  QString hata;
  if (!atomikYaz(yol, veri, true, &hata))
    return hata.isEmpty() ? QStringLiteral("yazılamadı") : hata;
  // Moved on only after success: if state 7 fails, a state 6 still waiting for the lock can be
  // written.
  s.yazilan = sira;
  return {};
}

} // namespace

// Bound to an object made with new, so static destruction does not run its destructor; the
// aboutToQuit connection made during the load does its last save.
IletisimLogServisi &IletisimLogServisi::instance = *new IletisimLogServisi;

IletisimLogServisi::IletisimLogServisi(QString dosyaYolu)
    : sabitYol_(std::move(dosyaYolu)), yukBekleyenler_(std::make_unique<Bekleyenler>()),
      yazimBekleyenler_(std::make_unique<Bekleyenler>()), yazimSirasi_(std::make_shared<YazimSirasi>()) {}

IletisimLogServisi::~IletisimLogServisi() {
  // Runs while the members are intact; clearing the flag afterwards tells coroutines that resume
  // later to leave them alone.
  bekleyeniYaz();
  *canli_ = false;
}

bool IletisimLogServisi::bekleyeniYaz() {
  // A write in progress counts as owed too, since its worker may not have reached the disk yet.
  // True means nothing was left to write.
  if (dosya_.isEmpty() || (!kayitBekliyor_ && !yaziliyor_ && !yeniYazimGerek_))
    return true;
  if (kayitZamanlayici_)
    kayitZamanlayici_->durdur();
  kayitBekliyor_ = false;
  yeniYazimGerek_ = false;
  // Writes on the calling thread with a higher number than earlier snapshots, so a worker that
  // gets the lock after this one finds its state outdated.
  const QString hata =
      _sirayla(*yazimSirasi_, ++sonSira_, dosya_, dosyaMetni(mobilBayt_.deger(), wifiBayt_.deger(), kayitlar_.deger()));
  if (!hata.isEmpty()) {
    _yaz(QStringLiteral("çıkışta kaydet hata ") + hata);
    return false;
  }
  ++yazimSayisi_;
  return true;
}

QCoro::Task<void> IletisimLogServisi::yukle() {
  if (yuklemeBasladi_) {
    co_await Bekleyenler::Bekleyici{yukBekleyenler_.get(), yuklendi_};
    co_return;
  }
  // Set before the first wait, so a second caller joins this load instead of starting another.
  yuklemeBasladi_ = true;
  // The local copy keeps the flag readable even when the object itself has been destroyed during
  // the wait.
  const std::shared_ptr<bool> canli = canli_;
  try {
    auto govde = yukleGovde();
    co_await govde;
  } catch (const std::exception &e) {
    _yaz(QStringLiteral("yükle hata ") + QString::fromUtf8(e.what()));
  }
  if (!*canli)
    co_return;
  // Reached after an exception as well, or the waiting callers would stay asleep. The flag is set
  // before waking them, so a resumed caller that asks again passes straight through.
  yuklendi_ = true;
  yukBekleyenler_->uyandir();
}

QCoro::Task<void> IletisimLogServisi::yukleGovde() {
  // A record added just before quitting is written on the way out.
  if (QCoreApplication *uygulama = QCoreApplication::instance(); uygulama && !std::exchange(cikisBagli_, true)) {
    // The connection belongs to the application object and can outlive the service, hence the
    // check inside the slot.
    const std::shared_ptr<bool> canli = canli_;
    QObject::connect(uygulama, &QCoreApplication::aboutToQuit, uygulama, [this, canli] {
      if (*canli)
        bekleyeniYaz();
    });
  }
  if (!sabitYol_.isEmpty()) {
    dosya_ = sabitYol_;
  } else {
    const QString destek = klasorler::destek();
    if (destek.isEmpty()) {
      // `dosya_` stays empty, which makes the save functions return early while additions go on in
      // memory.
      birKezYaz(QStringLiteral("IletisimLog: destek klasörü yok, günlük yalnızca bellekte."));
      co_return;
    }
    dosya_ = QDir(destek).filePath(kDosyaAdi);
  }
  auto okuma = dosyayiOku();
  co_await okuma;
}

QCoro::Task<void> IletisimLogServisi::dosyayiOku() {
  const QString yol = dosya_;
  const std::shared_ptr<bool> canli = canli_;
  auto is = isciyeVer([yol] { return _oku(yol); });
  OkunanDosya s = co_await is;
  // The flag comes first, because nothing of the object may be touched if it went away while the
  // worker read.
  if (!*canli || !s.var)
    co_return;
  if (s.mobil)
    mobilBayt_.ayarla(*s.mobil);
  if (s.wifi)
    wifiBayt_.ayarla(*s.wifi);
  if (s.kayitlar) {
    detayDizini_ = {}; // made for entries that are replaced now
    kayitlar_.ayarla(_duzenle(std::move(*s.kayitlar), saat().simdiMs()));
  }
  if (!s.hata.isEmpty())
    _yaz(QStringLiteral("yükle hata ") + s.hata);
}

QCoro::Task<void> IletisimLogServisi::ekle(QString cihazAd, LogTur tur, LogYon yon, Ekleme e) {
  // The load replaces the whole list, so a record added before it finished would be lost.
  auto yukleme = yukle();
  co_await yukleme;
  const qint64 simdi = saat().simdiMs();
  qsizetype bulunan = -1;
  // The list is newest first, so the first hit is the latest matching record. The window runs from
  // that record's last activity, which a merge moves forward, so steady activity keeps one record
  // open.
  for (qsizetype i = 0; i < kayitlar_.deger().size(); ++i) {
    const IletisimLogKaydi &k = kayitlar_.deger()[i];
    if (k.yon == yon && k.tur == tur && k.cihazAd == cihazAd && simdi - k.tarihMs <= kBirlesmeMs) {
      bulunan = i;
      break;
    }
  }
  if (bulunan < 0) {
    IletisimLogKaydi k;
    // The counter separates records made in the same millisecond: with the clock at 5000, the
    // first two ids are "log5000_0" and "log5000_1".
    k.id = QStringLiteral("log%1_%2").arg(simdi).arg(_sayac()++);
    k.yon = yon;
    k.tur = tur;
    k.cihazAd = cihazAd;
    k.ogeSayisi = e.ogeSayisi;
    k.tarihMs = simdi;
    k.boyut = e.boyut;
    k.detaylar = e.detaylar;
    QList<IletisimLogKaydi> yeni{std::move(k)};
    // The new record already takes one place, so a full list of fresh records loses its last one.
    for (const IletisimLogKaydi &eski : kayitlar_.deger())
      if (_taze(eski, simdi) && yeni.size() < kEnCokKayit)
        yeni.push_back(eski);
    kayitlar_.ayarla(std::move(yeni));
  } else {
    // Merged where it is: a copy of the entry (and of its details) for every delivery
    // would make a pass of n files cost n² copies.
    kayitlar_.yerindeDegistir([&](QList<IletisimLogKaydi> &kayitlar) {
      IletisimLogKaydi &k = kayitlar[bulunan];
      DetayDizini &dizin = detayDizini_;
      // The key set is built again only when it belongs to another record or the number of details
      // no longer agrees; otherwise a merge costs just its own new details.
      if (dizin.kayitId != k.id || dizin.adet != k.detaylar.size()) {
        dizin.kayitId = k.id;
        dizin.anahtarlar.clear();
        for (const ErisimDetay &x : std::as_const(k.detaylar))
          dizin.anahtarlar.insert({x.ad, x.bilgi});
      }
      bool degisti = k.tarihMs != simdi || e.ogeSayisi != 0 || e.boyut != 0;
      k.ogeSayisi += e.ogeSayisi;
      k.boyut += e.boyut;
      k.tarihMs = simdi;
      // A name and action pair already present adds no line and keeps its first size, though the
      // record's totals above have grown.
      for (const ErisimDetay &d : std::as_const(e.detaylar)) {
        std::pair<QString, QString> anahtar{d.ad, d.bilgi};
        if (dizin.anahtarlar.contains(anahtar))
          continue;
        dizin.anahtarlar.insert(std::move(anahtar));
        k.detaylar.push_back(d);
        degisti = true;
      }
      dizin.adet = k.detaylar.size();
      // Comes last, because sorting moves the entries and `k` would then refer to whichever record
      // lands in its place.
      _yeniyeGoreDiz(kayitlar);
      return degisti;
    });
  }
  // baytEkle arms the save itself; the other branch has to do it here.
  if (e.boyut > 0 && e.sayacaYaz) {
    auto wifiSorusu = wifiMi();
    const bool wifi = co_await wifiSorusu;
    auto sayac = baytEkle(e.boyut, wifi);
    co_await sayac;
  } else {
    kaydetGecikmeli();
  }
}

QCoro::Task<void> IletisimLogServisi::baytEkle(qint64 bayt, std::optional<bool> wifi) {
  if (bayt <= 0)
    co_return;
  // The load sets the counters outright, so bytes added earlier would be overwritten.
  auto yukleme = yukle();
  co_await yukleme;
  bool w = false;
  if (wifi) {
    w = *wifi;
  } else {
    auto soru = wifiMi();
    w = co_await soru;
  }
  if (w)
    wifiBayt_.ayarla(wifiBayt_.deger() + bayt);
  else
    mobilBayt_.ayarla(mobilBayt_.deger() + bayt);
  kaydetGecikmeli();
}

QCoro::Task<void> IletisimLogServisi::yenile() {
  try {
    auto yukleme = yukle();
    co_await yukleme;
    // The owed save is made right now, and reading the file before it would replace newer records
    // in memory with older ones.
    if (kayitZamanlayici_)
      kayitZamanlayici_->durdur();
    kaydet();
    // Also covers the case where kaydet() only noted its request behind a running write, as
    // waiters wake after the last of the chain.
    auto yazim = yazimlarBitsin();
    co_await yazim;
    if (dosya_.isEmpty())
      co_return;
    auto okuma = dosyayiOku();
    co_await okuma;
  } catch (const std::exception &e) {
    _yaz(QStringLiteral("yenile hata ") + QString::fromUtf8(e.what()));
  }
}

void IletisimLogServisi::indeksEtkinligiEkle(const IndeksEtkinligi &e) {
  LogTur tur;
  if (e.tur == QLatin1String("tarama"))
    tur = LogTur::tarama;
  else if (e.tur == QLatin1String("imza"))
    tur = LogTur::imza;
  else if (e.tur == QLatin1String("onizleme"))
    tur = LogTur::onizleme;
  else if (e.tur == QLatin1String("kategorize"))
    tur = LogTur::kategorize;
  else {
    // An unknown kind leaves no record.
    birKezYaz(QStringLiteral("IletisimLog: bilinmeyen dizin etkinliği ") + e.tur);
    return;
  }
  Ekleme ek;
  ek.ogeSayisi = e.ogeSayisi;
  // The date tree's bytes moved on this disk, never traffic.
  if (tur == LogTur::kategorize) {
    // Only this kind passes its total on; for the others the record size stays 0 while the details
    // keep theirs.
    ek.boyut = e.boyut;
    ek.sayacaYaz = false;
  }
  for (const auto &d : e.detaylar)
    ek.detaylar.push_back(ErisimDetay{d.ad, d.bilgi, d.boyut, d.uuid});
  const QString ad = e.ad.isEmpty() ? kYerelCihazAdi : e.ad;
  // ekle takes its arguments by value, so `e` need not live until the task ends.
  arkaPlandaBaslat(ekle(ad, tur, LogYon::gonder, std::move(ek)), QStringLiteral("IletisimLog"));
}

QCoro::Task<bool> IletisimLogServisi::wifiMi() {
  auto soru = AgBaglantiServisi::wifiYaDaEthernetVarMi();
  co_return co_await soru;
}

void IletisimLogServisi::kaydetGecikmeli() {
  if (!kayitZamanlayici_)
    kayitZamanlayici_ = saat().zamanlayiciYap();
  // Each call starts the delay over, so a burst of additions ends in one save after the last of
  // them.
  kayitZamanlayici_->durdur();
  // Tells bekleyeniYaz that memory is ahead of the file while the timer runs.
  kayitBekliyor_ = true;
  kayitZamanlayici_->baslat(kKayitGecikmesiMs, false, [this] {
    try {
      kaydet();
    } catch (const std::exception &e) {
      _yaz(QStringLiteral("kaydet hata ") + QString::fromUtf8(e.what()));
    }
  });
}

QByteArray IletisimLogServisi::dosyaMetni(qint64 mobil, qint64 wifi, const QList<IletisimLogKaydi> &kayitlar) {
  QByteArray o = "{\"mobilBayt\":";
  o += QByteArray::number(mobil);
  o += ",\"wifiBayt\":";
  o += QByteArray::number(wifi);
  o += ",\"kayitlar\":[";
  for (qsizetype i = 0; i < kayitlar.size(); ++i) {
    if (i > 0)
      o += ',';
    kayitlar[i].jsonYaz(o);
  }
  o += "]}";
  return o;
}

// Writes the current state; a write in progress is followed by one more with the state
// of then.
void IletisimLogServisi::kaydet() {
  kayitBekliyor_ = false;
  if (dosya_.isEmpty())
    return;
  if (yaziliyor_) {
    // However many requests arrive during a write, they lead to one more, made from the state at
    // that time.
    yeniYazimGerek_ = true;
    return;
  }
  yaziliyor_ = true;
  // The text is built here, so the worker gets a finished copy and does not read the live list.
  arkaPlandaBaslat(yaz(dosyaMetni(mobilBayt_.deger(), wifiBayt_.deger(), kayitlar_.deger())),
                   QStringLiteral("IletisimLog"));
}

QCoro::Task<void> IletisimLogServisi::yaz(QByteArray veri) {
  const QString yol = dosya_;
  const std::shared_ptr<bool> canli = canli_;
  // Numbered before the worker starts, so the order follows the snapshots and not the moment a
  // worker gets the lock.
  const quint64 sira = ++sonSira_;
  // Captures values and the shared order state, not `this`, so the write does not depend on the
  // service's lifetime.
  auto is =
      isciyeVer([sira_ = yazimSirasi_, sira, yol, veri]() -> QString { return _sirayla(*sira_, sira, yol, veri); });
  QString hata;
  try {
    hata = co_await is;
  } catch (const std::exception &e) {
    hata = QString::fromUtf8(e.what());
  }
  if (!*canli)
    co_return;
  if (hata.isEmpty())
    ++yazimSayisi_;
  else
    _yaz(QStringLiteral("kaydet hata ") + hata);
  // Must be cleared before kaydet() below, which would otherwise only note another request and
  // write nothing.
  yaziliyor_ = false;
  // With a further write owed, the waiters stay asleep until that one ends.
  if (std::exchange(yeniYazimGerek_, false)) {
    kaydet();
    co_return;
  }
  yazimBekleyenler_->uyandir();
}

QCoro::Task<void> IletisimLogServisi::yazimlarBitsin() {
  // Returns at once when nothing is being written. It tells that writing has ended, not that it
  // succeeded.
  co_await Bekleyenler::Bekleyici{yazimBekleyenler_.get(), !yaziliyor_};
}

} // namespace kavilo
