/*
 * Runs the test commands for album invitations and pairing requests. davetKomutuCalistir checks
 * the form of one line and starts a background task for it, except for eslesme-iste, which it
 * handles at once. Its return value says only that the line was recognised; the outcome comes
 * through `yaz` as an event, after the task's waits. The tasks look up the service and the
 * database when they run and still write their event with "ok" false when one of them is absent.
 */
#include "baslangic/davet_komutlari.h"

#include "cekirdek/gorev.h"
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

using DavetYazici = std::function<void(const QJsonObject &)>;

const QString kDavetBileseni = u"DavetKomutlari"_s;

QCoro::Task<std::optional<IletisimKaydi>> _davetKaydi(QString id) {
  if (!db)
    co_return std::nullopt;
  auto oku = db->iletisim().iletisimKaydiGetir(id);
  co_return co_await oku;
}

// Parameters are taken by value because the task can outlive the command line they came from;
// references would dangle after the first suspension.
QCoro::Task<void> _albumDavet(QString cihaz, qint64 albumId, DavetYazici yaz) {
  bool ok = false;
  // A QPointer turns null if the service is destroyed during a wait, which is why `s` is tested
  // again after the awaits below.
  QPointer<IletisimServisi> s = IletisimServisi::ornek();
  if (s && db) {
    auto albumler = db->klasorler().tumAlbumler();
    const std::vector<Album> l = co_await albumler;
    const auto album = std::find_if(l.begin(), l.end(), [&](const Album &a) { return a.id == albumId; });
    if (album != l.end() && s) {
      // The figures as the sharing screens make them.
      auto uuidler = db->klasorler().albumOgeUuidleri(albumId);
      const QStringList u = co_await uuidler;
      qint64 toplam = 0;
      QString kapak;
      for (const QString &uuid : u) {
        auto oge = db->ogeler().ogeGetir(uuid);
        const std::optional<Oge> o = co_await oge;
        if (!o)
          continue;
        toplam += o->boyut;
        if (kapak.isEmpty() && !o->thumbnailYolu.isEmpty())
          kapak = o->thumbnailYolu;
      }
      if (s) {
        // The count is that of the album's list, while the total covers only items whose record
        // was found: three uuids with one record missing send a count of 3 and the size of two.
        // The cover is the first thumbnail path in list order.
        auto g = s->albumDavetGonder(cihaz, album->ad, albumId, toplam, kapak, u.size());
        co_await g;
        ok = true;
      }
    }
  }
  yaz({{u"olay"_s, u"albumDavet"_s}, {u"cihazId"_s, cihaz}, {u"ok"_s, ok}});
}

// `kabul` has three states: true accepts, false declines, and no value closes the share, which
// also changes the event's name.
QCoro::Task<void> _albumYanit(QString id, std::optional<bool> kabul, DavetYazici yaz) {
  bool ok = false;
  auto oku = _davetKaydi(id);
  const std::optional<IletisimKaydi> k = co_await oku;
  if (QPointer<IletisimServisi> s = IletisimServisi::ornek(); s && k) {
    if (kabul) {
      auto g = s->albumYanitla(*k, *kabul);
      co_await g;
    } else {
      auto g = s->albumPaylasiminiKapat(*k);
      co_await g;
    }
    ok = true;
  }
  yaz({{u"olay"_s, kabul ? u"albumYanit"_s : u"albumKapat"_s}, {u"id"_s, id}, {u"ok"_s, ok}});
}

QCoro::Task<void> _eslesmeYanit(QString id, QString karar, DavetYazici yaz) {
  bool ok = false;
  auto oku = _davetKaydi(id);
  const std::optional<IletisimKaydi> k = co_await oku;
  if (QPointer<IletisimServisi> s = IletisimServisi::ornek(); s && k) {
    auto g = s->eslesmeYanitla(*k, karar);
    // Here "ok" is the service's own answer; in the album tasks it means only that the call was
    // made and finished.
    ok = co_await g;
  }
  yaz({{u"olay"_s, u"eslesmeYanit"_s}, {u"id"_s, id}, {u"ok"_s, ok}});
}

} // namespace

bool davetKomutuCalistir(const QString &satir, const DavetYazici &yaz) {
  // Repeated spaces collapse and there is no quoting, so a two-word name makes eslesme-iste five
  // parts long and the line is refused.
  const QStringList p = satir.split(u' ', Qt::SkipEmptyParts);
  if (p.size() < 2)
    return false;
  const QString &k = p[0];
  if (k == u"album-davet"_s && p.size() == 3) {
    bool sayi = false;
    const qint64 albumId = p[2].toLongLong(&sayi);
    if (!sayi)
      return false;
    arkaPlandaBaslat(_albumDavet(p[1], albumId, yaz), kDavetBileseni);
  } else if (k == u"album-yanit"_s && p.size() == 3 && (p[2] == u"evet"_s || p[2] == u"hayir"_s)) {
    arkaPlandaBaslat(_albumYanit(p[1], p[2] == u"evet"_s, yaz), kDavetBileseni);
  } else if (k == u"album-kapat"_s && p.size() == 2) {
    arkaPlandaBaslat(_albumYanit(p[1], std::nullopt, yaz), kDavetBileseni);
  } else if (k == u"eslesme-iste"_s && p.size() == 4) {
    // As the devices screen's people search asks an account: eslesme-iste <user id> <layer> <name>
    const bool ok = internetEslesme != nullptr;
    if (ok)
      kullaniciyaEslesmeIste(*internetEslesme, p[1], p[3], p[2].toInt(), std::nullopt);
    // Written at once, so "ok" says only that the pairing service existed, not that the request
    // arrived.
    yaz({{u"olay"_s, u"eslesmeIstendi"_s}, {u"kullaniciId"_s, p[1]}, {u"ok"_s, ok}});
  } else if (k == u"eslesme-yanit"_s && p.size() == 3 &&
             (p[2] == u"kabul"_s || p[2] == u"red"_s || p[2] == u"engelle"_s)) {
    arkaPlandaBaslat(_eslesmeYanit(p[1], p[2], yaz), kDavetBileseni);
  } else {
    return false;
  }
  return true;
}

} // namespace kavilo
