#pragma once

// Devices of the internet sync for tests: each one a service with a database of its own
// (one active folder F under the test's home), over in-memory connections and the
// in-memory relay, its LAN hooks recording deletions, its scanning flag and the devices
// it sees on the LAN settable. Times come from saat() (a SahteSaat when the test sets
// one before the devices are made).

#include "cekirdek/saat.h"
#include "destek/bellek_aktarici.h"
#include "destek/bellek_webrtc.h"
#include "destek/test_ortami.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace kavilo::test {

inline const QString kInternetTokeni = QStringLiteral("ortak-token");

struct InternetAygiti {
  std::unique_ptr<Veritabani> db;
  LanSunucuKancalari kancalar;
  bool taraniyor = false;
  std::set<QString> landa;
  QStringList silinenler;
  std::vector<LanSunucuKancalari::Erisim> erisimler; // the access-log rows the serving side wrote
  QString klasor;
  std::unique_ptr<InternetSenkronServisi> s;
};

struct InternetAgi {
  GeciciEv ev;
  BellekFabrika f;
  std::map<QString, Aktarici *> herkes;
  std::map<QString, std::unique_ptr<Aktarici>> aktaricilar;
  std::map<QString, InternetAygiti> aygitlar;
  // The medium-image maker of the devices made after it is set.
  std::function<QCoro::Task<QString>(QString, QString)> ortaUret;
  // Changes the dependencies of the devices made after it is set (their name first).
  std::function<void(const QString &, InternetSenkronServisi::Bagimliliklar &)> bagimlilikAyari;

  InternetAgi() = default;
  InternetAgi(const InternetAgi &) = delete;
  InternetAgi &operator=(const InternetAgi &) = delete;
  ~InternetAgi() {
    for (auto &[ad, a] : aygitlar)
      a.s.reset();
  }

  InternetSenkronServisi &ekle(const QString &ad, bool basiz = true) {
    auto r = std::make_unique<Aktarici>();
    r->ben = ad;
    r->herkes = &herkes;
    herkes[ad] = r.get();
    InternetAygiti &a = aygitlar[ad];
    a.db = std::make_unique<Veritabani>(ev.yol() + u'/' + ad + QStringLiteral(".sqlite"));
    a.klasor = ev.yol() + u'/' + ad + QStringLiteral("/F");
    auto k = KlasorlerCompanion::insert(a.klasor);
    k.aktif = true;
    tamamla(a.db->klasorler().klasorEkle(k));
    a.kancalar.gelenSilme = [&a](const QString &, const Oge &o) { a.silinenler << o.uuid; };
    a.kancalar.erisim = [&a](const LanSunucuKancalari::Erisim &e) { a.erisimler.push_back(e); };
    InternetSenkronServisi::Bagimliliklar b;
    b.sinyal = r.get();
    b.fabrika = &f;
    Veritabani *db = a.db.get();
    b.cihazGetir = [db](QString id) -> QCoro::Task<std::optional<Cihaz>> {
      auto g = db->cihazlar().cihazGetir(id);
      co_return co_await std::move(g);
    };
    b.db = db;
    b.kancalar = a.kancalar;
    b.taraniyorMu = [&a] { return a.taraniyor; };
    b.lanUzerindeMi = [&a](const QString &id) { return a.landa.count(id) > 0; };
    b.ortaUret = ortaUret;
    if (bagimlilikAyari)
      bagimlilikAyari(ad, b);
    aktaricilar[ad] = std::move(r);
    a.s = std::make_unique<InternetSenkronServisi>(b);
    a.s->basizMod = basiz;
    a.s->baslat();
    return *a.s;
  }

  Veritabani &db(const QString &ad) { return *aygitlar[ad].db; }
  InternetSenkronServisi &s(const QString &ad) { return *aygitlar[ad].s; }

  // `x`'s row of `y` (layer `katman`, named `adi` or "Cihaz y") and its setting for x's
  // folder F with `izin`.
  void satir(const QString &x, const QString &y, qint64 katman, const QString &izin = QStringLiteral("tumu"),
             bool koptu = false, const QString &adi = {}) {
    auto c = CihazlarCompanion::insert(y, adi.isEmpty() ? QStringLiteral("Cihaz ") + y : adi);
    c.guvenToken = kInternetTokeni;
    c.katman = katman;
    c.eslesmeKoptu = koptu;
    tamamla(db(x).cihazlar().cihazKaydet(c));
    tamamla(db(x).cihazlar().senkronAyarlariTemizle(y));
    const std::vector<Klasor> k = tamamla(db(x).klasorler().aktifKlasorler());
    auto a = SenkronAyarlariCompanion::insert(y);
    a.klasorId = std::optional<qint64>(k.front().id);
    a.izinTuru = izin;
    tamamla(db(x).cihazlar().senkronAyariKaydet(a));
  }

  // A local item of `ad` in its folder F.
  QString oge(const QString &ad, const QString &dosya, qint64 boyut) {
    const QString klasor = aygitlar[ad].klasor;
    const QString uuid = OgeSorgulari::yerelUuidAdayi(klasor + u'/' + dosya, 0);
    auto c = OgelerCompanion::insert(uuid, klasor, dosya, QStringLiteral("resim"),
                                     QDateTime(QDate(2024, 3, 1), QTime(9, 0)), saat().simdi());
    c.cihazId = QString();
    c.goreliYol = dosya;
    c.boyut = boyut;
    tamamla(db(ad).ogeler().ogeKaydet(c));
    return uuid;
  }

  // The rows `x` keeps of `y`, "dosya:boyut" sorted (live ones only).
  QString satirlari(const QString &x, const QString &y) {
    QStringList l;
    for (const Oge &o : tamamla(db(x).ogeler().uzakCihazOgeleri(y)))
      l << QStringLiteral("%1:%2").arg(o.dosyaAdi).arg(o.boyut);
    l.sort();
    return l.join(u' ');
  }
  qint64 damga(const QString &x, const QString &y) { return tamamla(db(x).cihazlar().cihazGetir(y))->indeksDamgasi; }
};

} // namespace kavilo::test
