/*
 * Reads and writes the per-device sync rows and answers the permission, direction and Wi-Fi
 * questions derived from them. A save replaces rows inside one `islem` transaction, and the
 * getters rely on id order: folder getters go through klasorAyari and take the lowest id, album
 * getters take the highest. paylasilanAlbumOgeleri joins settings, albums and items into a map
 * kept in a process-wide cache. Album writes drop the device's entry on both sides of the
 * transaction, and a generation counter keeps an overlapping read from storing an old map.
 */
#include "servisler/senkron/senkron_ayarlari_servisi.h"

#include "cekirdek/saat.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/senkron_ayari_isleri.h"
#include "veritabani/sql_deger.h"
#include "veritabani/veritabani.h"

#include <algorithm>
#include <utility>

namespace kavilo {

namespace {

// `zamanMs` is the clock value taken before the map's rows were read, so an entry's age includes
// the time spent computing it.
struct AlbumOnbellegi {
  qint64 zamanMs = 0;
  QHash<QString, PaylasilanAlbumOgesi> sonuc;
};

// Device id -> the last computed shared-album map; shared by every instance.
QHash<QString, AlbumOnbellegi> &_albumOnbellek() {
  static QHash<QString, AlbumOnbellegi> o;
  return o;
}

// Counts the cache's invalidations: a map whose reading began before one is not kept, as
// it may hold a share as it was before the write.
quint64 &_albumNesli() {
  static quint64 n = 0;
  return n;
}

// The counter is common to all devices, so a write for one device also keeps another device's map
// from being stored if it is being read at that moment. That costs a recomputation, not a wrong
// answer.
void _albumOnbellegindenCikar(const QString &cihazId) {
  ++_albumNesli();
  _albumOnbellek().remove(cihazId);
}

void _idSirasinaDiz(std::vector<SenkronAyari> &l) {
  std::stable_sort(l.begin(), l.end(), [](const SenkronAyari &a, const SenkronAyari &b) { return a.id < b.id; });
}

// Albums know two grades: everything but "yok" shares for viewing.
IzinTuru _albumDerecesi(const QString &kelime) {
  return kelime == kod(IzinTuru::yok) ? IzinTuru::yok : IzinTuru::goruntuleme;
}

} // namespace

void SenkronAyarlariServisi::onbellegiTemizle() {
  // Without the step, a map still being computed would put its result back into the cache just
  // emptied.
  ++_albumNesli();
  _albumOnbellek().clear();
}

QCoro::Task<std::optional<SenkronAyari>> SenkronAyarlariServisi::klasorAyari(QString cihazId, qint64 klasorId) {
  auto sorgu = db_.cihazlar().senkronAyarlariGetir({.cihazId = cihazId, .klasorId = klasorId});
  std::vector<SenkronAyari> l = co_await sorgu;
  if (l.empty())
    co_return std::nullopt;
  _idSirasinaDiz(l);
  co_return l.front();
}

namespace {

// The device's folder setting replaced by a new row: the given options over the first
// stored row's (in id order), or over the service defaults.
SenkronAyari _klasorAyariYaz(vt::SqlBaglantisi &b, const QString &cihazId, qint64 klasorId,
                             const SenkronAyarlariServisi::KlasorAyari &ayar) {
  // Read through the transaction's own connection, so the row merged here is the one the removal
  // below acts on.
  const std::vector<SenkronAyari> l = vt::senkronAyarlariOkuIs(b, cihazId, klasorId, std::nullopt);
  const std::optional<SenkronAyari> eski = l.empty() ? std::nullopt : std::optional<SenkronAyari>(l.front());
  auto yeni = SenkronAyarlariCompanion::insert(cihazId);
  yeni.klasorId = std::optional<qint64>(klasorId);
  yeni.albumId = std::optional<qint64>();
  yeni.katman = qint64(0);
  // Each option is chosen in three steps: the given value, else the stored one, else the default.
  // Saving just a permission over a row with `sadeceWifi` false leaves it false; with no row it
  // becomes true.
  yeni.senkronTuru = ayar.senkronTuru ? kod(*ayar.senkronTuru)
                     : eski           ? eski->senkronTuru
                                      : kod(SenkronAyarlariServisi::kVarsayilanYon);
  yeni.izinTuru = ayar.izinTuru ? kod(*ayar.izinTuru)
                  : eski        ? eski->izinTuru
                                : kod(SenkronAyarlariServisi::kVarsayilanIzin);
  yeni.otomatikYedek = ayar.otomatikYedek.value_or(eski ? eski->otomatikYedek : false);
  yeni.sadeceWifi = ayar.sadeceWifi.value_or(eski ? eski->sadeceWifi : true);
  if (eski)
    vt::senkronAyariSilIs(b, eski->id);
  return vt::senkronAyariYazIs(b, yeni);
}

// Every row of the device and album replaced by one row with `izin` (direction
// "cift_yonlu", katman 1, the table defaults for the rest).
SenkronAyari _albumAyariYaz(vt::SqlBaglantisi &b, const QString &cihazId, qint64 albumId, IzinTuru izin) {
  for (const SenkronAyari &eski : vt::senkronAyarlariOkuIs(b, cihazId, std::nullopt, albumId))
    vt::senkronAyariSilIs(b, eski.id);
  auto yeni = SenkronAyarlariCompanion::insert(cihazId);
  yeni.klasorId = std::optional<qint64>();
  yeni.albumId = std::optional<qint64>(albumId);
  yeni.katman = qint64(1);
  yeni.senkronTuru = kod(SenkronTuru::ciftYonlu);
  yeni.izinTuru = kod(izin);
  return vt::senkronAyariYazIs(b, yeni);
}

} // namespace

QCoro::Task<SenkronAyari> SenkronAyarlariServisi::klasorAyariniKaydet(QString cihazId, qint64 klasorId,
                                                                      KlasorAyari ayar) {
  return db_.islem(
      [cihazId, klasorId, ayar](vt::SqlBaglantisi &b) { return _klasorAyariYaz(b, cihazId, klasorId, ayar); });
}

QCoro::Task<SenkronAyari> SenkronAyarlariServisi::albumAyariniKaydet(qint64 albumId, QString cihazId, IzinTuru izin) {
  // Dropped before and after the write: a map read while the write was under way may hold
  // the share as it was.
  _albumOnbellegindenCikar(cihazId);
  auto yazma = db_.islem(
      [cihazId, albumId, izin](vt::SqlBaglantisi &b) { return _albumAyariYaz(b, cihazId, albumId, izin); });
  SenkronAyari a = co_await std::move(yazma);
  _albumOnbellegindenCikar(cihazId);
  co_return a;
}

QCoro::Task<void> SenkronAyarlariServisi::topluKaydet(TopluKayit kayit) {
  // Worked out here, like the copy of the device id, because `kayit` is moved into the transaction
  // below and must not be read afterwards.
  const bool albumler = !kayit.albumler.empty() || !kayit.damgalanacakAlbumler.empty();
  const QString cihazId = kayit.cihazId;
  if (albumler)
    _albumOnbellegindenCikar(cihazId);
  // Taken once, so all the albums' items stamped by this save carry the same second.
  const qint64 an = vt::tarihSaniye(saat().simdi());
  auto yazma = db_.islem([kayit = std::move(kayit), an](vt::SqlBaglantisi &b) {
    for (const auto &[klasorId, ayar] : kayit.klasorler)
      _klasorAyariYaz(b, kayit.cihazId, klasorId, ayar);
    for (const auto &[albumId, izin] : kayit.albumler)
      _albumAyariYaz(b, kayit.cihazId, albumId, izin);
    for (const qint64 albumId : kayit.damgalanacakAlbumler) {
      const QStringList uuidler = vt::albumOgeUuidleriIs(b, albumId);
      if (!uuidler.isEmpty())
        vt::ogelerDamgalaIs(b, uuidler, an);
    }
  });
  co_await std::move(yazma);
  if (albumler)
    _albumOnbellegindenCikar(cihazId);
}

QCoro::Task<IzinTuru> SenkronAyarlariServisi::klasorIzinTuru(QString cihazId, qint64 klasorId) {
  auto okuma = klasorAyari(cihazId, klasorId);
  const std::optional<SenkronAyari> a = co_await okuma;
  co_return a ? izinTuruOku(a->izinTuru) : IzinTuru::yok;
}

QCoro::Task<IzinTuru> SenkronAyarlariServisi::albumIzinTuru(QString cihazId, qint64 albumId) {
  auto sorgu = db_.cihazlar().senkronAyarlariGetir({.cihazId = cihazId, .albumId = albumId});
  const std::vector<SenkronAyari> l = co_await sorgu;
  if (l.empty())
    co_return IzinTuru::yok;
  // The highest id is the newest row, whereas folder settings are read from the lowest.
  const auto en =
      std::max_element(l.begin(), l.end(), [](const SenkronAyari &a, const SenkronAyari &b) { return a.id < b.id; });
  co_return _albumDerecesi(en->izinTuru);
}

QCoro::Task<bool> SenkronAyarlariServisi::klasorGonderilirMi(QString cihazId, qint64 klasorId) {
  auto okuma = klasorAyari(cihazId, klasorId);
  const std::optional<SenkronAyari> a = co_await okuma;
  if (!a || !a->otomatikYedek)
    co_return false;
  const SenkronTuru t = senkronTuruOku(a->senkronTuru);
  co_return t == SenkronTuru::ciftYonlu || t == SenkronTuru::sadeceGiden;
}

QCoro::Task<bool> SenkronAyarlariServisi::klasorSadeceWifi(QString cihazId, qint64 klasorId) {
  auto okuma = klasorAyari(cihazId, klasorId);
  const std::optional<SenkronAyari> a = co_await okuma;
  co_return a ? a->sadeceWifi : true;
}

QCoro::Task<std::vector<SenkronAyari>> SenkronAyarlariServisi::cihazAyarlari(QString cihazId) {
  auto sorgu = db_.cihazlar().senkronAyarlariGetir({.cihazId = cihazId});
  std::vector<SenkronAyari> l = co_await sorgu;
  _idSirasinaDiz(l);
  co_return l;
}

QCoro::Task<QHash<QString, PaylasilanAlbumOgesi>> SenkronAyarlariServisi::paylasilanAlbumOgeleri(QString cihazId) {
  const qint64 simdi = saat().simdiMs();
  // Whole seconds are compared: an entry 14,999 ms old gives 14 and is reused, one 15,000 ms old
  // gives 15 and is computed again.
  if (auto it = _albumOnbellek().constFind(cihazId);
      it != _albumOnbellek().cend() && (simdi - it->zamanMs) / 1000 < kAlbumOnbellekSn)
    co_return it->sonuc;

  // Remembered before the first wait, since an album write can run during any of the waits below.
  const quint64 nesil = _albumNesli();
  auto sorgu = cihazAyarlari(cihazId);
  const std::vector<SenkronAyari> ayarlar = co_await sorgu;
  // One setting per album, the newest; albums in the order of their oldest row.
  std::vector<qint64> sira;
  QHash<qint64, SenkronAyari> sonAyar;
  for (const SenkronAyari &a : ayarlar) {
    if (!a.albumId)
      continue;
    // Rows arrive in id order, so the first sighting fixes an album's place and the last insert
    // its setting. Rows 3, 5 and 8 for albums 7, 9 and 7 give the order 7, 9, with album 7 taking
    // row 8.
    if (!sonAyar.contains(*a.albumId))
      sira.push_back(*a.albumId);
    sonAyar.insert(*a.albumId, a);
  }
  QHash<QString, PaylasilanAlbumOgesi> sonuc;
  if (!sira.empty()) {
    auto albumSorgusu = db_.klasorler().tumAlbumler();
    const std::vector<Album> albumler = co_await albumSorgusu;
    QHash<qint64, QString> adlar;
    for (const Album &a : albumler)
      adlar.insert(a.id, a.ad);
    for (const qint64 albumId : sira) {
      const IzinTuru derece = _albumDerecesi(sonAyar.value(albumId).izinTuru);
      // A setting may name an album that is not in the album list; without a name to show, it
      // contributes nothing.
      if (derece == IzinTuru::yok || !adlar.contains(albumId))
        continue;
      auto ogeSorgusu = db_.klasorler().albumOgeUuidleri(albumId);
      const QStringList uuidler = co_await ogeSorgusu;
      for (const QString &u : uuidler)
        if (!sonuc.contains(u))
          sonuc.insert(u, PaylasilanAlbumOgesi{adlar.value(albumId), derece});
    }
  }
  // If the counter moved during the reading, the caller still gets this map but the next call
  // computes a new one.
  if (_albumNesli() == nesil)
    _albumOnbellek().insert(cihazId, AlbumOnbellegi{simdi, sonuc});
  co_return sonuc;
}

} // namespace kavilo
