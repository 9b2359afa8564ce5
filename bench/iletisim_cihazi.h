/*
 * Builds one side of a conversation inside its own temporary folder, so one process can hold two
 * sides that talk through the same server. Construction only wires the parts together: the bench
 * then calls `esle`, starts `istemci`, and starts `servis` last. `yuzdelik` reduces the collected
 * timings to one figure.
 */
#pragma once

// One device of the conversation benches: its folder, store, settings, secret file,
// database, signalling client and conversation service, and a pairing row written for a
// peer.

#include "olay_dongusu.h"

#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace kavilo::bench {

struct IletisimAygiti {
  IletisimAygiti(const QString &id, const QString &url, const QString &ca)
      : tercihler(klasor.filePath(QStringLiteral("tercihler.json"))), ayarlar(tercihler),
        gizli(QStringLiteral("kavilo-bench"), klasor.filePath(QStringLiteral("gizli.json"))),
        db(klasor.filePath(QStringLiteral("kavilo.sqlite"))) {
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = url;
    s.caDosyasi = ca;
    istemci = std::make_unique<InternetEslesmeServisi>(QStringLiteral("Masa ") + id, id, QString(), QString(),
                                                       QString(), QStringLiteral("pc"), tercihler, gizli, s);
    yol = eslesmeIletisimYolu(*istemci);
    engel = std::make_unique<EngelServisi>(tercihler, &db, yol.get());
    IletisimBagimliliklari b;
    b.db = &db;
    b.sinyal = yol.get();
    b.ayarlar = &ayarlar;
    b.engel = engel.get();
    // Reports Wi-Fi every time, so a run does not depend on the machine's real connection.
    b.wifiVarMi = []() -> QCoro::Task<bool> { co_return true; };
    b.agTuruDegisimleri = Akis<bool>();
    servis = std::make_unique<IletisimServisi>(b);
  }
  // Declared first because the members below take their file paths from it; destroyed last, after
  // the database in it has closed.
  QTemporaryDir klasor;
  TercihDeposu tercihler;
  AyarlarServisi ayarlar;
  GizliDepo gizli;
  Veritabani db;
  std::unique_ptr<InternetEslesmeServisi> istemci;
  std::unique_ptr<IletisimSinyalYolu> yol;
  std::unique_ptr<EngelServisi> engel;
  // Holds raw pointers to members above, so it stays last and is destroyed before them.
  std::unique_ptr<IletisimServisi> servis;

  // A trusted own-device row for `es`.
  void esle(const QString &es) {
    // The id doubles as the name. This writes one side only, so each device needs its own call.
    CihazlarCompanion c = CihazlarCompanion::insert(es, es);
    c.guvenToken = QStringLiteral("t");
    c.katman = 1;
    tamamla(db.cihazlar().cihazKaydet(c));
  }
};

// The value at fraction `p` of the sorted values (0.5: the median).
inline double yuzdelik(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // With 1,000 samples, 0.5 picks index 500, and 1.0 is clamped from 1,000 to 999. `v` must not be
  // empty.
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

} // namespace kavilo::bench
