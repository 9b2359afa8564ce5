/*
 * Runs several complete devices inside one process and lets tests start them from a chosen state.
 * Signals go through each device's yol, and all of these share one hash keyed by device id, so
 * what one sends is handled by another's services. The helpers esle, tut and davetli write rows
 * directly and skip the protocol, while katil plays the real exchange. tamamla finishes one task
 * on the calling side; effects on other devices arrive later and need bekleKadar.
 */
#pragma once

// Devices of the group tests: each with its own store, database, secret file, group and
// conversation services, joined by the conversations' in-memory relay, and a network of
// three (F founder, M1 admin, M2 invited) on a fake clock.

#include "servisler/grup/grup_ornekleri.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/iletisim/iletisim_ortami.h"

#include "cekirdek/gorev.h"
#include "platform/gizli_depo.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace kavilo::test {

// The part before the underscore is the founder's device id, the same form grupKur gives a new
// group.
inline const QString kKume = QStringLiteral("F0000001_k1");
inline const QString kF = QStringLiteral("F0000001"), kM1 = QStringLiteral("M1000001"), kM2 = QStringLiteral("M2000001");

// One device: its store, database, secret file, group and conversation services.
class GrupCihazi {
public:
  // Members are built in declaration order, and later ones use earlier ones: klasor needs
  // klasorPtr, engel needs db and yol, and both services need nearly all the rest. Passing the
  // klasorPtr of another device opens the same files again, and the shared pointer keeps the
  // folder until its last holder is gone.
  GrupCihazi(const QString &id, QHash<QString, BellekIletisimYolu *> *ag,
             std::shared_ptr<QTemporaryDir> klasor_ = std::make_shared<QTemporaryDir>())
      : kimlik(id), klasorPtr(std::move(klasor_)), klasor(*klasorPtr),
        tercihler(klasor.filePath(QStringLiteral("tercihler.json"))), ayarlar(tercihler),
        db(klasor.filePath(QStringLiteral("kavilo.sqlite"))), yol(id, ag), engel(tercihler, &db, &yol),
        gizli(QStringLiteral("kavilo-test"), klasor.filePath(QStringLiteral("gizli.json"))), grup(grupBagimliliklari()),
        servis(iletisimBagimliliklari()) {
    // The services refer to each other. servis received the address of grup in its dependencies,
    // but grup can get servis only now that it exists, and before either one starts.
    grup.iletisimAyarla(&servis);
    tamamla(servis.baslat());
    tamamla(grup.baslat());
  }

  QString kimlik;
  std::shared_ptr<QTemporaryDir> klasorPtr;
  QTemporaryDir &klasor;
  TercihDeposu tercihler;
  AyarlarServisi ayarlar;
  Veritabani db;
  BellekIletisimYolu yol;
  EngelServisi engel;
  GizliDepo gizli;
  bool geriAcik = false;
  Akis<bool> agTuru;
  GrupServisi grup;
  IletisimServisi servis;

  // Pairs in one direction only; the other device needs its own call. The default katman of 1
  // suits an "aile" group, while 0 and 2 are refused there with tur_uyumsuz.
  void esle(const QString &cihazId, qint64 katman = 1) {
    CihazlarCompanion c = CihazlarCompanion::insert(cihazId, QStringLiteral("Cihaz ") + cihazId);
    c.katman = katman;
    c.guvenToken = QStringLiteral("t");
    tamamla(db.cihazlar().cihazKaydet(c));
  }
  // A held version as if applied earlier, with this device's seed.
  void tut(const ImzaliGrupDurumu &i, const GrupAnahtari *anahtar, const QString &durum = QStringLiteral("aktif")) {
    GruplarCompanion g = GruplarCompanion::insert(i.d.kume, i.d.ad, i.d.tur, i.d.kurucuCihazId().value_or(QString()),
                                                  saat().simdi(), saat().simdi());
    // Taken from the signed state, so that the row and the JSON stored with it agree on the
    // version.
    g.surum = i.d.surum;
    g.durum = durum;
    g.imzaliDurum = QString::fromUtf8(i.json());
    tamamla(db.iletisim().grupKaydet(g));
    // Writes a row for each member of the state and deletes none, so the row of a device that the
    // state does not list stays.
    for (const GrupUyesiDurum &u : i.d.uyeler) {
      GrupUyeleriCompanion c = GrupUyeleriCompanion::insert(i.d.kume, u.c, saat().simdi());
      c.rol = u.r;
      c.acikAnahtar = u.p;
      tamamla(db.iletisim().grupUyesiKaydet(c));
    }
    // Null for a device that holds the group without a key, such as one with a pending invitation;
    // no seed is written then.
    if (anahtar)
      tamamla(gizli.yaz(GrupServisi::anahtarKey(i.d.kume), anahtar->tohum));
  }
  // Leaves only a member row in kKume. The signed state does not list the device and the row has
  // no public key, because that key comes with the answer as "pk".
  void davetli(const QString &cihazId) {
    GrupUyeleriCompanion c = GrupUyeleriCompanion::insert(kKume, cihazId, saat().simdi());
    c.durum = QStringLiteral("davetli");
    c.kullaniciId = QStringLiteral("hesap-") + cihazId;
    c.kullaniciAdi = QStringLiteral("u") + cihazId;
    c.cihazAdi = QStringLiteral("Masa");
    tamamla(db.iletisim().grupUyesiKaydet(c));
  }
  // 0 means that no state could be read; real versions start at 1.
  qint64 surum() {
    const auto d = tamamla(grup.durumOku(kKume));
    return d ? d->surum : 0;
  }
  // The row's own status, which is separate from the signed state: a device that left can take
  // version 3 and still be "cikarildi".
  QString satirDurumu() {
    const auto g = tamamla(db.iletisim().grupGetir(kKume));
    return g ? g->durum : QStringLiteral("<yok>");
  }
  std::vector<GrupUyesi> uyeler() { return tamamla(db.iletisim().grupUyeleriGetir(kKume)); }
  // Goes straight to the group service without the relay and returns once the signal is handled.
  // Without an "asama" in the data, the stage passed is an empty string.
  void sinyal(const QString &gonderen, const QJsonObject &veri) {
    tamamla(grup.sinyalIsle(gonderen, veri.value(QStringLiteral("asama")).toString(), veri));
  }

private:
  GrupBagimliliklari grupBagimliliklari() {
    GrupBagimliliklari b;
    b.db = &db;
    b.sinyal = &yol;
    b.tercihler = &tercihler;
    b.gizli = &gizli;
    // Reads geriAcik at the time of the call, so a test can flip it after construction. It
    // captures this, so the device must keep its address; GrupAgi holds its devices by unique_ptr.
    b.geriAlmaAcik = [this] { return geriAcik; };
    return b;
  }
  IletisimBagimliliklari iletisimBagimliliklari() {
    IletisimBagimliliklari b;
    b.db = &db;
    b.sinyal = &yol;
    b.ayarlar = &ayarlar;
    b.engel = &engel;
    b.grup = &grup;
    b.wifiVarMi = []() -> QCoro::Task<bool> { co_return true; };
    b.agTuruDegisimleri = agTuru;
    return b;
  }
};

inline QJsonObject durumSinyali(const ImzaliGrupDurumu &i, const QString &asama = QStringLiteral("grup_durum")) {
  return {{QStringLiteral("asama"), asama}, {QStringLiteral("kume"), i.d.kume}, {QStringLiteral("durum"), i.toJson()}};
}

// F founder, M1 admin, both holding v1; M2 invited on F; all three family-paired.
class GrupAgi : public ::testing::Test {
protected:
  SahteSaat sahte;
  // Declared before the devices so that they are built on the fake clock. They are also destroyed
  // first, while ag and the clock still exist.
  SaatKapsami kapsam{sahte};
  QHash<QString, BellekIletisimYolu *> ag;
  GrupAnahtari fA = sabitAnahtar(1), m1A = sabitAnahtar(2), m2A = sabitAnahtar(3);
  std::unique_ptr<GrupCihazi> f, m1, m2;
  GrupDurumu v1;

  void SetUp() override {
    f = std::make_unique<GrupCihazi>(kF, &ag);
    m1 = std::make_unique<GrupCihazi>(kM1, &ag);
    m2 = std::make_unique<GrupCihazi>(kM2, &ag);
    // Each device stores its own pairings, so three devices with two others each make six rows.
    for (GrupCihazi *a : {f.get(), m1.get(), m2.get()})
      for (const QString &b : {kF, kM1, kM2})
        if (a->kimlik != b)
          a->esle(b);
    // M2 is not in v1. After SetUp only F has a row for it, and M2 itself knows nothing of the
    // group.
    v1 = ornekDurum(kKume, 1, {ornekUye(kF, "kurucu", fA), ornekUye(kM1, "yonetici", m1A)}, kF);
    const ImzaliGrupDurumu i = imzaliOrnek(v1, fA);
    f->tut(i, &fA);
    m1->tut(i, &m1A);
    f->davetli(kM2);
  }
  std::vector<GrupCihazi *> hepsi() { return {f.get(), m1.get(), m2.get()}; }
  // An exact match: a device that has already gone past n makes this false too.
  bool hepsiSurumde(qint64 n) {
    for (GrupCihazi *c : hepsi())
      if (c->surum() != n)
        return false;
    return true;
  }
  // M2 joins: invitation, answer, v2 everywhere.
  void katil() {
    // A failed ASSERT in here ends only katil, and the calling test goes on.
    const QJsonObject davet{{QStringLiteral("asama"), QStringLiteral("grup_davet")},
                            {QStringLiteral("id"), QStringLiteral("gd_") + kKume + u'_' + kM2 + QStringLiteral("_1")},
                            {QStringLiteral("durum"), imzaliOrnek(v1, fA).toJson()}};
    f->yol.sinyalGonder(kM2, davet);
    ASSERT_TRUE(bekleKadar([&] { return m2->satirDurumu() == u"bekliyor"; }));
    m2->yol.sinyalGonder(
        kF, QJsonObject{{QStringLiteral("asama"), QStringLiteral("grup_yanit")},
                        {QStringLiteral("kume"), kKume},
                        {QStringLiteral("kabul"), true},
                        {QStringLiteral("pk"), m2A.acikAnahtar},
                        {QStringLiteral("kimlik"), QJsonObject{{QStringLiteral("ad"), QStringLiteral("Sahte")}}}});
    // F answers the acceptance by signing version 2 with M2 in it. M2's row is checked as well,
    // since holding version 2 does not by itself say that it became active.
    ASSERT_TRUE(bekleKadar([&] { return hepsiSurumde(2) && m2->satirDurumu() == u"aktif"; }));
    // The answer was written by hand with the public key of m2A, so the matching seed is stored
    // here; states that M2 signs later must fit the key listed for it.
    tamamla(m2->gizli.yaz(GrupServisi::anahtarKey(kKume), m2A.tohum));
  }
};

} // namespace kavilo::test
