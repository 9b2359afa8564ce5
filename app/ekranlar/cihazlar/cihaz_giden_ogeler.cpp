/*
 * Builds the list of items this device sent to a peer. An answer from the peer, or the cached text
 * of an earlier one, becomes an ordered key-to-record map; both sources go through
 * gidenKaydiGecerli. aktarilanKaynakUuidleri decides between cache and network and writes the
 * cache back. From the map, gidenOgeleriKur makes one item per key, while gidenleriCoz picks the
 * keys that have a row here and counts the rest. The store set by gidenDepoAyarla goes before the
 * settings service's store.
 */
#include "ekranlar/cihazlar/cihaz_giden_ogeler.h"

#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("CihazGidenler");
// Guarded, so a store that was set and then destroyed reads as null and _depo falls back to the
// settings service.
QPointer<TercihDeposu> depo_;

TercihDeposu *_depo() {
  if (depo_)
    return depo_;
  return ayarlar ? &ayarlar->depo() : nullptr;
}

// A missing member passes, as the later reads turn it into an empty text. An explicit JSON null is
// not "undefined" and fails.
bool _metinMi(const QJsonObject &k, const char *ad) {
  const QJsonValue v = k.value(QLatin1String(ad));
  return v.isUndefined() || v.isString();
}

void _disariBirakildi(int sayi) {
  if (sayi > 0)
    qWarning().noquote() << kBilesen + QStringLiteral(": türü yanlış üyeli %1 kayıt dışarıda bırakıldı.").arg(sayi);
}

} // namespace

void gidenDepoAyarla(TercihDeposu *depo) { depo_ = depo; }

QString gidenOnbellekAnahtari(const QString &cihazId) { return QStringLiteral("giden_onbellek_") + cihazId; }

bool gidenKaydiGecerli(const QJsonObject &k) {
  for (const char *ad : {"uuid", "kaynak_uuid", "dosya_adi", "tur", "tarih"})
    if (!_metinMi(k, ad))
      return false;
  const QJsonValue b = k.value(QLatin1String("boyut"));
  if (b.isUndefined())
    return true;
  if (!b.isDouble())
    return false;
  // JSON numbers arrive as doubles. The bound lies just under 2^53, so each accepted whole number
  // is held exactly: 1024 passes, 10.5 and 1e16 do not.
  const double d = b.toDouble();
  return std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15;
}

GidenHarita gidenHaritasiKur(const QList<QJsonObject> &kayitlar) {
  GidenHarita h;
  // Maps a key to its index in h, so a repeated key is found without walking the list.
  QHash<QString, qsizetype> yer;
  int yanlis = 0;
  for (const QJsonObject &k : kayitlar) {
    if (!gidenKaydiGecerli(k)) {
      ++yanlis;
      continue;
    }
    const QString kaynak = k.value(QLatin1String("kaynak_uuid")).toString();
    const QString anahtar = kaynak.isEmpty() ? k.value(QLatin1String("uuid")).toString() : kaynak;
    // A record with neither id is skipped silently; the log line counts wrong-typed records only.
    if (anahtar.isEmpty())
      continue;
    if (auto it = yer.constFind(anahtar); it != yer.cend()) {
      // The place stays and the record is replaced: the keys A, B, A give A with the third record,
      // then B.
      h[*it].second = k;
      continue;
    }
    yer.insert(anahtar, h.size());
    h.append({anahtar, k});
  }
  _disariBirakildi(yanlis);
  return h;
}

GidenHarita gidenOnbellekCoz(const QString &metin) {
  if (metin.isEmpty())
    return {};
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(metin.toUtf8(), &hata);
  if (hata.error != QJsonParseError::NoError || !belge.isObject())
    return {};
  // QJsonObject walks its members sorted by key, so a map read from the cache comes back in key
  // order and not in the order of the peer's answer.
  const QJsonObject nesne = belge.object();
  // One value that is not an object rejects the whole text, before any record is taken. A record
  // that is an object with a wrong-typed member costs just itself in the second loop.
  for (auto it = nesne.begin(); it != nesne.end(); ++it)
    if (!it.value().isObject())
      return {};
  GidenHarita h;
  int yanlis = 0;
  for (auto it = nesne.begin(); it != nesne.end(); ++it) {
    const QJsonObject k = it.value().toObject();
    if (!gidenKaydiGecerli(k)) {
      ++yanlis;
      continue;
    }
    h.append({it.key(), k});
  }
  _disariBirakildi(yanlis);
  return h;
}

QString gidenOnbellekMetni(const GidenHarita &harita) {
  QJsonObject nesne;
  for (const auto &[anahtar, kayit] : harita)
    nesne.insert(anahtar, kayit);
  return QString::fromUtf8(QJsonDocument(nesne).toJson(QJsonDocument::Compact));
}

// The device is taken by value because the coroutine suspends while the caller's object may go
// away. `db` is a reference and must outlive the task.
QCoro::Task<GidenHarita> aktarilanKaynakUuidleri(Veritabani &db, Cihaz cihaz, bool sadeceOnbellek) {
  TercihDeposu *depo = _depo();
  const QString anahtar = gidenOnbellekAnahtari(cihaz.cihazId);
  // The raw text is kept beside the parsed map: an empty map alone cannot tell "nothing stored"
  // from "stored but unreadable", and the write below depends on that difference.
  const QString ham = depo ? depo->metin(anahtar).value_or(QString()) : QString();
  GidenHarita onbellek = gidenOnbellekCoz(ham);
  if (sadeceOnbellek || cihaz.guvenToken.isEmpty())
    co_return onbellek;
  QList<QJsonObject> cevap;
  if (LanAgServisi::cihazLanUzerindeMi(cihaz.cihazId) && !cihaz.sonIp.isEmpty()) {
    LanSenkronIstemcisi istemci(db);
    QCoro::Task<QList<QJsonObject>> sorgu = istemci.esitlenenOgeleriGetir(cihaz.guvenToken, cihaz.sonIp);
    cevap = co_await std::move(sorgu);
  } else if (InternetSenkronYolu *internet = internetSenkronYolu()) {
    QCoro::Task<QList<QJsonObject>> sorgu = internet->esitlenenOgeleriGetir(cihaz.cihazId, cihaz.guvenToken);
    cevap = co_await std::move(sorgu);
  } else {
    birKezYaz(QStringLiteral("CihazGidenler: internet senkronu yok → LAN'da olmayan cihazın gidenleri önbellekten."));
    co_return onbellek;
  }
  const GidenHarita yeni = gidenHaritasiKur(cevap);
  // Fetched again because the store may have been destroyed or changed while the answer was
  // awaited.
  depo = _depo();
  // An unreadable cache counts as empty but is replaced only by a non-empty answer.
  if (!yeni.isEmpty() || ham.isEmpty()) {
    if (depo) {
      // An empty answer with nothing stored writes "{}". From then on `ham` is not empty, so
      // further empty answers write nothing.
      QCoro::Task<bool> yaz = depo->metinYaz(anahtar, gidenOnbellekMetni(yeni));
      co_await std::move(yaz); // a failed write is ignored
    }
  }
  // An empty answer falls back to the map read before the request, so earlier items stay listed.
  co_return yeni.isEmpty() ? onbellek : yeni;
}

Oge gidenYerTutucu(const QString &anahtar, const QJsonObject &k, const QDateTime &simdi) {
  Oge o;
  o.uuid = anahtar;
  o.dosyaAdi = k.value(QLatin1String("dosya_adi")).toString();
  o.tur = k.value(QLatin1String("tur")).toString();
  o.boyut = k.value(QLatin1String("boyut")).toInteger(0);
  const QDateTime t = QDateTime::fromString(k.value(QLatin1String("tarih")).toString(), Qt::ISODateWithMs);
  // A missing or unreadable date becomes the current time, which puts the placeholder near the top
  // of the newest-first list.
  o.tarih = t.isValid() ? t : simdi;
  o.guncelleme = simdi;
  o.thumbHataBoyut = -1;
  o.faststart = -1;
  return o;
}

QCoro::Task<std::vector<Oge>> gidenOgeleriKur(Veritabani &db, GidenHarita harita) {
  std::vector<Oge> l;
  if (harita.isEmpty())
    co_return l;
  QStringList anahtarlar;
  for (const auto &e : harita)
    anahtarlar << e.first;
  QCoro::Task<std::vector<Oge>> okuma = db.ogeler().ogeleriGetir(anahtarlar);
  const std::vector<Oge> satirlar = co_await std::move(okuma);
  // The pointers aim into `satirlar`, which is const and lives in the coroutine until the end, so
  // they stay valid while the list is built.
  QHash<QString, const Oge *> bul;
  for (const Oge &o : satirlar)
    bul.insert(o.uuid, &o);
  const QDateTime simdi = saat().simdi();
  // Each map entry gives one item, so the list is as long as the map: the row found here, or a
  // placeholder under the same key.
  for (const auto &[anahtar, kayit] : harita)
    l.push_back(bul.contains(anahtar) ? *bul.value(anahtar) : gidenYerTutucu(anahtar, kayit, simdi));
  // Stable, so items with equal dates keep the order of the map.
  std::stable_sort(l.begin(), l.end(), [](const Oge &a, const Oge &b) { return a.tarih > b.tarih; });
  co_return l;
}

QCoro::Task<std::vector<Oge>> aktarilanOgeleriGetir(Veritabani &db, Cihaz cihaz, bool sadeceOnbellek) {
  QCoro::Task<GidenHarita> harita = aktarilanKaynakUuidleri(db, std::move(cihaz), sadeceOnbellek);
  GidenHarita h = co_await std::move(harita);
  QCoro::Task<std::vector<Oge>> kurma = gidenOgeleriKur(db, std::move(h));
  std::vector<Oge> l = co_await std::move(kurma);
  co_return l;
}

// Looks keys up in two rounds: first the keys themselves, then the record's "uuid" for those that
// had no row. With A found here, B known through its "uuid" b2 as the peer's row, and C unknown,
// the result is the keys A and b2 with eksik 1.
QCoro::Task<GidenCozumu> gidenleriCoz(Veritabani &db, QString cihazId, GidenHarita harita) {
  QStringList anahtarlar;
  for (const auto &e : harita)
    anahtarlar << e.first;
  QCoro::Task<std::vector<Oge>> yerelOkuma = db.ogeler().ogeleriGetir(anahtarlar);
  const std::vector<Oge> yerel = co_await std::move(yerelOkuma);
  QSet<QString> yerelKumesi;
  for (const Oge &o : yerel)
    yerelKumesi.insert(o.uuid);
  QStringList adaylar;
  for (const auto &[anahtar, kayit] : harita) {
    const QString u = kayit.value(QLatin1String("uuid")).toString();
    if (!yerelKumesi.contains(anahtar) && !u.isEmpty())
      adaylar << u;
  }
  QSet<QString> uzak;
  if (!adaylar.isEmpty()) {
    QCoro::Task<std::vector<Oge>> uzakOkuma = db.ogeler().ogeleriGetir(adaylar);
    const std::vector<Oge> satirlar = co_await std::move(uzakOkuma);
    // A row found by the peer's "uuid" counts only if it belongs to this peer and is not deleted.
    for (const Oge &o : satirlar)
      if (o.cihazId == cihazId && !o.silindi)
        uzak.insert(o.uuid);
  }
  GidenCozumu c;
  // The map is walked again rather than the query results, so the keys come out in map order.
  for (const auto &[anahtar, kayit] : harita) {
    const QString u = kayit.value(QLatin1String("uuid")).toString();
    if (yerelKumesi.contains(anahtar))
      c.anahtarlar << anahtar;
    else if (uzak.contains(u))
      c.anahtarlar << u;
  }
  // Each entry adds at most one key, so the difference is the number of entries that cannot be
  // shown.
  c.eksik = int(harita.size()) - int(c.anahtarlar.size());
  co_return c;
}

QString turAdi(const QString &tur, const QString &dosyaAdi) {
  const QString anahtar = tur == u"resim"     ? QStringLiteral("tur_fotograf")
                          : tur == u"video"   ? QStringLiteral("tur_video")
                          : tur == u"ses"     ? QStringLiteral("tur_ses")
                          : tur == u"dokuman" ? QStringLiteral("tur_dokuman")
                                              : QStringLiteral("tur_dosya");
  QString metin = AppL10n::t(anahtar);
  // The last dot decides: "a.tar.gz" adds "GZ". A name without a dot, or one ending in a dot,
  // leaves the label alone.
  const qsizetype nokta = dosyaAdi.lastIndexOf(u'.');
  if (nokta >= 0) {
    const QString uzanti = dosyaAdi.mid(nokta + 1).toUpper();
    if (!uzanti.isEmpty())
      metin += QStringLiteral(" · ") + uzanti;
  }
  return metin;
}

QString detayTarihi(const QDateTime &t) {
  return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy  HH:mm"));
}

} // namespace kavilo
