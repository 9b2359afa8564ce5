/*
 * Turns the choices made on a device's settings page or in the pairing wizard into a save plan,
 * then carries that plan out. The two plan builders only compute: they compare the choices with
 * the stored state and collect rows to write, notices for the peer, and albums to close or invite
 * to. The coroutine at the end writes the rows first and sends messages only once that succeeded,
 * over the LAN, the internet road or the messaging interface, whichever exist.
 */
#include "ekranlar/cihazlar/cihaz_ayar_kaydi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/iletisim_arayuzu.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_eslesme_istemcisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>

#include <algorithm>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("CihazAyarKaydi");

// The directions in which this device sends; automatic acceptance is announced to the peer only
// for these.
bool _gonderir(SenkronTuru t) { return t == SenkronTuru::ciftYonlu || t == SenkronTuru::sadeceGiden; }

// The not-awaited LAN sends own their client, so they outlive the page and the save.
QCoro::Task<void> _tetikGonder(Veritabani &db, QString token, QString ip) {
  LanSenkronIstemcisi istemci(db);
  QCoro::Task<void> g = istemci.senkronTetikleGonder(std::move(token), std::move(ip));
  co_await std::move(g);
}

QCoro::Task<void> _yonBildir(Veritabani &db, QString token, QString ip, YonBildirimi b) {
  LanSenkronIstemcisi istemci(db);
  QCoro::Task<void> g = istemci.klasorYonBildir(std::move(token), std::move(ip), b.klasorAdi, b.yon, b.otoKabul);
  co_await std::move(g);
}

void _internetYok(const QString &ne) {
  birKezYaz(QStringLiteral("CihazAyarKaydi: internet senkronu yok → ") + ne + QStringLiteral(" internetten gitmedi."));
}

} // namespace

// Last part of a path with either kind of separator: "/a/b/" is trimmed to "/a/b" and gives "b".
// The trimming stops at one character, so "/" stays "/" instead of becoming empty.
QString klasorAdi(const QString &yol) {
  QString y = yol;
  while (y.size() > 1 && (y.endsWith(u'/') || y.endsWith(u'\\')))
    y.chop(1);
  const qsizetype i = std::max(y.lastIndexOf(u'/'), y.lastIndexOf(u'\\'));
  const QString son = i < 0 ? y : y.mid(i + 1);
  return son.isEmpty() ? y : son;
}

KayitPlani sayfaKayitPlani(const Cihaz &cihaz, const CihazAyarSecimleri &s, const std::vector<Klasor> &aktifKlasorler,
                           const std::vector<Album> &albumler) {
  KayitPlani p;
  p.kayit.cihazId = cihaz.cihazId;
  const bool kendi = s.katman == EslesmeKatmani::kendiCihazim;
  // A tier request is planned only when the chosen tier's code differs from the stored one, so
  // saving an unchanged page asks the peer for nothing.
  if (kod(s.katman) != cihaz.katman)
    p.katmanIstegi = kod(s.katman);
  p.aileTetigi = s.katman == EslesmeKatmani::aile && !cihaz.guvenToken.isEmpty();

  std::vector<qint64> idler;
  QSet<qint64> gorulen;
  // Union of the folder ids in the four maps, in first-seen order. A folder changed in several of
  // them, say direction and backup, still gets a single row.
  for (const std::vector<qint64> *l : {&s.yonler.anahtarlar(), &s.klasorIzinleri.anahtarlar(),
                                       &s.otomatikYedek.anahtarlar(), &s.dokunulanWifi.anahtarlar()})
    for (const qint64 id : *l)
      if (!gorulen.contains(id)) {
        gorulen.insert(id);
        idler.push_back(id);
      }
  // Direction notices go only to one's own device, and need both its last address and its trust
  // token because they travel over the LAN.
  const bool bildirilir = kendi && !cihaz.sonIp.isEmpty() && !cihaz.guvenToken.isEmpty();
  for (const qint64 id : idler) {
    SenkronAyarlariServisi::KlasorAyari a;
    a.senkronTuru = s.yonler.bul(id);
    a.izinTuru = s.klasorIzinleri.bul(id);
    a.otomatikYedek = s.otomatikYedek.bul(id);
    // The Wi-Fi choice enters the row only for folders where it was touched; otherwise the field
    // keeps its default.
    if (s.dokunulanWifi.icerir(id))
      a.sadeceWifi = s.sadeceWifi.deger(id, true);
    p.kayit.klasorler.emplace_back(id, a);
    if (!bildirilir || !a.senkronTuru)
      continue;
    const auto k =
        std::find_if(aktifKlasorler.begin(), aktifKlasorler.end(), [id](const Klasor &x) { return x.id == id; });
    // The notice names the folder by its path, so a folder missing from the active list is still
    // saved but not announced.
    if (k == aktifKlasorler.end())
      continue;
    // The last value is true only when backup is on and the direction sends: backup on with
    // hicbiri gives false.
    p.bildirimler.push_back(
        {klasorAdi(k->yol), *a.senkronTuru, s.otomatikYedek.deger(id, false) && _gonderir(*a.senkronTuru)});
  }

  std::vector<qint64> degisen;
  for (const qint64 id : s.albumIzinleri.anahtarlar()) {
    const IzinTuru eski = s.ilkAlbumIzinleri.value(id, IzinTuru::yok);
    const IzinTuru yeni = s.albumIzinleri.deger(id, IzinTuru::yok);
    if (eski == yeni)
      continue;
    // For another's device, going from yok to a permission writes no row and becomes an invitation
    // below. Changing or withdrawing an existing permission is written at once, as is every change
    // for one's own device.
    if (kendi || eski != IzinTuru::yok || yeni == IzinTuru::yok) {
      p.kayit.albumler.emplace_back(id, yeni);
      if (yeni == IzinTuru::yok)
        p.kapananAlbumler.push_back(id);
      degisen.push_back(id);
      continue;
    }
    const auto a = std::find_if(albumler.begin(), albumler.end(), [id](const Album &x) { return x.id == id; });
    if (a != albumler.end())
      p.davetEdilenAlbumler.push_back(*a);
  }
  // Only albums whose rows were written are stamped, and never for one's own device; invitations
  // alone do not mark the sharing as changed.
  if (!degisen.empty() && !kendi) {
    p.kayit.damgalanacakAlbumler = degisen;
    p.paylasimDegisti = true;
  }
  p.sonuc = kendi;
  return p;
}

KayitPlani sihirbazKayitPlani(const Cihaz &cihaz, const SihirbazSecimleri &s) {
  KayitPlani p;
  p.kayit.cihazId = cihaz.cihazId;
  const bool bildirilir = !cihaz.sonIp.isEmpty() && !cihaz.guvenToken.isEmpty();
  if (s.katman == EslesmeKatmani::kendiCihazim) {
    for (const Klasor &k : s.klasorler) {
      const bool acik = s.yedek.value(k.id, false);
      // With backup off the direction is forced to hicbiri, whatever was picked; with backup on
      // and nothing picked it is ciftYonlu.
      const SenkronTuru yon = acik ? s.yon.value(k.id, SenkronTuru::ciftYonlu) : SenkronTuru::hicbiri;
      SenkronAyarlariServisi::KlasorAyari a;
      a.senkronTuru = yon;
      a.otomatikYedek = acik;
      p.kayit.klasorler.emplace_back(k.id, a);
      if (bildirilir)
        p.bildirimler.push_back({klasorAdi(k.yol), yon, std::nullopt});
    }
    p.sonuc = std::any_of(s.yedek.cbegin(), s.yedek.cend(), [](bool b) { return b; });
    // Returns before the album part, so album choices have no effect for one's own device.
    return p;
  }
  if (s.katman == EslesmeKatmani::aile) {
    for (const Klasor &k : s.klasorler) {
      SenkronAyarlariServisi::KlasorAyari a;
      // Every listed folder gets a row, with yok where nothing was chosen.
      a.izinTuru = s.izin.value(k.id, IzinTuru::yok);
      p.kayit.klasorler.emplace_back(k.id, a);
    }
    p.aileTetigi = true;
  }
  for (const Album &a : s.albumler) {
    const bool simdi = s.seciliAlbumler.contains(a.id);
    if (simdi == s.ilkAlbumler.contains(a.id))
      continue;
    // A newly ticked album is only invited to; an unticked one is written as yok, stamped and
    // announced as closed.
    if (simdi) {
      p.davetEdilenAlbumler.push_back(a);
      continue;
    }
    p.kayit.albumler.emplace_back(a.id, IzinTuru::yok);
    p.kayit.damgalanacakAlbumler.push_back(a.id);
    p.kapananAlbumler.push_back(a.id);
    p.paylasimDegisti = true;
  }
  return p;
}

// The device, plan and id are taken by value so they live in the coroutine across its suspensions;
// `db` is a reference and must outlive the run.
QCoro::Task<bool> kayitPlaniniUygula(Veritabani &db, Cihaz cihaz, KayitPlani plan, QString kendiCihazId) {
  const QString id = cihaz.cihazId;
  try {
    SenkronAyarlariServisi servis(db);
    QCoro::Task<void> yazma = servis.topluKaydet(plan.kayit);
    co_await std::move(yazma);
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("CihazAyarKaydi: %1 ayarları kaydedilemedi: ").arg(id) +
                                QString::fromUtf8(e.what());
    // A failed write ends here, so the peer is never told of settings that were not stored.
    co_return false;
  }

  // Only now that the rows are in may the peer hear of them.
  InternetSenkronYolu *internet = internetSenkronYolu();
  if (plan.katmanIstegi) {
    // The LAN service takes the LAN road or the internet one itself.
    if (lanAg) {
      arkaPlandaBaslat(lanAg->katmanIstegiGonder(id, *plan.katmanIstegi), kBilesen);
    } else {
      // Without the LAN service both roads are tried, not one or the other: the LAN if an address
      // is known, and the internet if it exists.
      if (!cihaz.sonIp.isEmpty())
        arkaPlandaBaslat(LanEslesmeIstemcisi::katmanIstegiGonder(kendiCihazId, cihaz.sonIp, *plan.katmanIstegi),
                         kBilesen);
      if (internet)
        internet->katmanIstegiGonder(id, *plan.katmanIstegi);
      else
        _internetYok(QStringLiteral("katman isteği"));
    }
  }
  // The token is checked again because the wizard's plan sets this trigger without looking at it.
  if (plan.aileTetigi && !cihaz.guvenToken.isEmpty()) {
    if (!cihaz.sonIp.isEmpty())
      arkaPlandaBaslat(_tetikGonder(db, cihaz.guvenToken, cihaz.sonIp), kBilesen);
    if (internet)
      internet->senkronTetikleGonder(id);
    else
      _internetYok(QStringLiteral("senkron tetiği"));
  }
  for (const YonBildirimi &b : plan.bildirimler)
    arkaPlandaBaslat(_yonBildir(db, cihaz.guvenToken, cihaz.sonIp, b), kBilesen);

  IletisimArayuzu *iletisim = albumDavetiVar() ? IletisimArayuzu::ornek() : nullptr;
  if (!iletisim && (!plan.kapananAlbumler.empty() || !plan.davetEdilenAlbumler.empty()))
    birKezYaz(QStringLiteral("CihazAyarKaydi: albüm davetleri yok → albüm davetleri ve kapatmaları gönderilmedi."));
  if (iletisim) {
    // Album messages are awaited one by one, closings before invitations. An exception skips the
    // remaining ones but leaves the save successful, since the rows are already in.
    try {
      for (const qint64 albumId : plan.kapananAlbumler) {
        QCoro::Task<void> k = iletisim->albumIzniKapandi(id, albumId);
        co_await std::move(k);
      }
      for (const Album &a : plan.davetEdilenAlbumler) {
        QCoro::Task<QStringList> okuma = db.klasorler().albumOgeUuidleri(a.id);
        const QStringList uuidler = co_await std::move(okuma);
        qint64 toplam = 0;
        QString kapak;
        for (const QString &u : uuidler) {
          QCoro::Task<std::optional<Oge>> oge = db.ogeler().ogeGetir(u);
          const std::optional<Oge> o = co_await std::move(oge);
          // Items no longer found add nothing to the size: 10, missing and 30 total 40. The cover
          // is the first non-empty thumbnail path.
          if (!o)
            continue;
          toplam += o->boyut;
          if (kapak.isEmpty())
            kapak = o->thumbnailYolu;
        }
        QCoro::Task<void> d = iletisim->albumDavetGonder(id, a.ad, a.id, toplam, kapak, uuidler.size());
        co_await std::move(d);
      }
    } catch (const std::exception &e) {
      qWarning().noquote() << QStringLiteral("CihazAyarKaydi: %1 albüm paylaşımı bildirilemedi: ").arg(id) +
                                  QString::fromUtf8(e.what());
    }
  }
  if (plan.paylasimDegisti) {
    if (lanAg)
      arkaPlandaBaslat(lanAg->paylasimDegisti(id), kBilesen);
    else
      birKezYaz(QStringLiteral("CihazAyarKaydi: LAN servisi yok → paylaşım değişikliği bildirilmedi."));
  }
  co_return true;
}

} // namespace kavilo
