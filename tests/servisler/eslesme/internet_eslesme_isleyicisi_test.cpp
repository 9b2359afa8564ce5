// What the pairing results of the signalling client leave in the device table and the
// preferences: a confirmation counts only for a request this device made, the
// "waiting" record and its 7-day withdrawal.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/eslesme/internet_eslesme_isleyicisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Feeds hand-built results and requests to the pairing handler and reads what they leave behind.
// The client is never connected, so it serves as a book of pending requests, while the preference
// list under this key holds "device id|milliseconds" entries. A confirmation can rest on either
// source. A "waiting" result adds or ages an entry, and an aged one also drops the client's
// request. Incoming requests take a second path, where the block check, the tie-break between two
// silent requests and the layer choice apply.
const QString kIlk = QStringLiteral("eslesme_beklemede_ilk");

class EslesmeIsleyicisi : public ::testing::Test {
protected:
  // Declared first because the stores below open files under its path. Members are destroyed in
  // reverse order, so the folder outlives them.
  test::GeciciEv ev;
  TercihDeposu tercihler{ev.yol() + QStringLiteral("/tercihler.json")};
  GizliDepo gizli{QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json")};
  Veritabani db{ev.yol() + QStringLiteral("/kavilo.sqlite")};
  // Runs while the fixture is still being built, from the initialiser of the client, so it must
  // not touch fields declared further down.
  InternetEslesmeServisi::Secenekler secenek() {
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = QStringLiteral("wss://127.0.0.1:9");
    return s;
  }
  // The client of this device, whose account is "benim".
  InternetEslesmeServisi istemci{QStringLiteral("Ben"), QStringLiteral("A"), {}, QStringLiteral("ben"),
                                 QStringLiteral("benim"), QStringLiteral("pc"), tercihler, gizli, secenek()};
  InternetEslesmeIsleyicisi isleyici{istemci, db, tercihler};

  std::optional<Cihaz> satir(const QString &id) { return test::tamamla(db.cihazlar().cihazGetir(id)); }
};

// Builds a confirmation in which the answering device is also the target. An empty istenen means
// that the result carries no layer of a request the client still remembers, so the handler has to
// look for a "waiting" record instead.
EslesmeSonucInternet _onay(const QString &r, int katman, std::optional<int> istenen, const QString &u = {}) {
  EslesmeSonucInternet s;
  s.durum = QStringLiteral("onaylandi");
  s.yanitlayanCihazId = r;
  s.yanitlayanCihazAdi = QStringLiteral("Salon");
  s.yanitlayanKullaniciId = u;
  s.guvenToken = QString(64, u'a');
  s.hedefCihazId = r;
  s.katman = katman;
  s.istenenKatman = istenen;
  return s;
}

TEST_F(EslesmeIsleyicisi, OnayYalnizcaIstenenIcin) {
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  // R3, R4 and R5 get a record as if asked in an earlier run. R1 and R2 get none, which leaves the
  // requested layer as the one difference between those two.
  ASSERT_TRUE(test::tamamla(tercihler.metinListesiYaz(
      kIlk, {QStringLiteral("R3|%1").arg(simdi), QStringLiteral("R4|%1").arg(simdi), QStringLiteral("R5|%1").arg(simdi)})));
  struct Durum {
    const char *ad;
    EslesmeSonucInternet sonuc;
    std::optional<qint64> katman; // the stored row's layer; none: nothing stored
  };
  // R6 carries a requested layer, so the missing token alone explains why no row appears.
  EslesmeSonucInternet tokensiz = _onay(QStringLiteral("R6"), 1, 1);
  tokensiz.guvenToken.reset();
  // R1 passes on its requested layer and R3 on its record, while R2 has neither. R4 and R5 both
  // have a record and ask for layer 0, but that layer also needs the answering account to equal
  // "benim": "o" stores nothing, "benim" stores 0.
  const Durum tablo[] = {
      {"bekleyen istek", _onay(QStringLiteral("R1"), 1, 1), 1},
      {"istenmemiş", _onay(QStringLiteral("R2"), 2, std::nullopt), std::nullopt},
      {"yeniden başlatmadan sonra", _onay(QStringLiteral("R3"), 2, std::nullopt), 2},
      {"sonra kendi cihazı, başka hesap", _onay(QStringLiteral("R4"), 0, std::nullopt, QStringLiteral("o")), std::nullopt},
      {"sonra kendi cihazı, bu hesap", _onay(QStringLiteral("R5"), 0, std::nullopt, QStringLiteral("benim")), 0},
      {"jetonsuz", tokensiz, std::nullopt},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    test::tamamla(isleyici.internetEslesmeSonucu(d.sonuc));
    const std::optional<Cihaz> c = satir(*d.sonuc.yanitlayanCihazId);
    // Stops the test on a mismatch, because the block below dereferences the expected layer
    // whenever a row exists.
    ASSERT_EQ(c.has_value(), d.katman.has_value());
    if (c) {
      EXPECT_EQ(c->katman, *d.katman);
      EXPECT_EQ(c->guvenToken, QString(64, u'a'));
      EXPECT_EQ(c->ad, QStringLiteral("Salon"));
      EXPECT_FALSE(c->eslesmeKoptu);
    }
  }
  // Every final answer ends the "waiting" records of its device.
  ASSERT_TRUE(test::bekleKadar([&] { return tercihler.metinListesi(kIlk) == QStringList(); }));
}

TEST_F(EslesmeIsleyicisi, BeklemedeKaydiVeYediGunSonraGeriCekme) {
  EslesmeSonucInternet b;
  b.durum = QStringLiteral("beklemede");
  b.hedefCihazId = QStringLiteral("B");
  // Both requests become pending in the client although it is offline. Neither writes a record
  // yet; that happens when a "waiting" result arrives, which is why the list holds one entry after
  // B's.
  istemci.eslesmeIsteGonder(QStringLiteral("B"), 1);
  istemci.eslesmeIsteGonder(QStringLiteral("C"), 1);
  test::tamamla(isleyici.internetEslesmeSonucu(b));
  const std::optional<QStringList> liste = tercihler.metinListesi(kIlk);
  ASSERT_TRUE(liste && liste->size() == 1);
  EXPECT_TRUE(liste->front().startsWith(QStringLiteral("B|")));
  // A second "waiting" keeps the first time; one without a target changes nothing.
  test::tamamla(isleyici.internetEslesmeSonucu(b));
  b.hedefCihazId.reset();
  test::tamamla(isleyici.internetEslesmeSonucu(b));
  EXPECT_EQ(tercihler.metinListesi(kIlk), liste);
  // Seen waiting 604,799,999 ms ago: stays; 604,800,000 ms: withdrawn.
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  b.hedefCihazId = QStringLiteral("C");
  // Seven days are 7 * 86,400,000 = 604,800,000 ms. This entry is one second younger, which leaves
  // room for the real clock to move before the handler reads it. Writing the list also replaces
  // B's entry.
  ASSERT_TRUE(test::tamamla(tercihler.metinListesiYaz(kIlk, {QStringLiteral("C|%1").arg(simdi - 604'799'000)})));
  test::tamamla(isleyici.internetEslesmeSonucu(b));
  EXPECT_EQ(istemci.bekleyenKategoriler().size(), 2u);
  // Time that passes here only adds to the age, so the limit is reached even if the handler reads
  // the clock in the same millisecond. The limit itself already counts as expired.
  ASSERT_TRUE(test::tamamla(tercihler.metinListesiYaz(kIlk, {QStringLiteral("C|%1").arg(simdi - 604'800'000)})));
  test::tamamla(isleyici.internetEslesmeSonucu(b));
  EXPECT_EQ(tercihler.metinListesi(kIlk), QStringList());
  // B stays pending although its record was overwritten above: withdrawal follows the record of
  // the device named in the result, not the absence of one.
  ASSERT_EQ(istemci.bekleyenKategoriler().size(), 1u);
  EXPECT_EQ(istemci.bekleyenKategoriler().front().first, QStringLiteral("B"));
}

TEST_F(EslesmeIsleyicisi, CaprazKurtarmaIstekleri) {
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  // Both sides asked each other silently: the smaller device id's request stands.
  struct Durum {
    const char *karsi;
    bool bizimkiKalir;
  };
  // This device is "A". "B" sorts after it, so our request stays; "0" sorts before it, so ours is
  // withdrawn in favour of the peer's.
  for (const Durum &d : {Durum{"B", true}, Durum{"0", false}}) {
    SCOPED_TRACE(d.karsi);
    const QString karsi = QString::fromLatin1(d.karsi);
    istemci.hesapKurtarmaEsleCihaz(karsi, 0);
    GelenEslesmeIstegi g;
    g.eslesmeId = QStringLiteral("e-") + karsi;
    g.gonderenCihazId = karsi;
    g.gonderenKullaniciId = QStringLiteral("benim");
    g.gonderenKullaniciAdi = QStringLiteral("Dizüstü");
    g.hesapKurtarma = true;
    auto gelen = isleyici.internetEslesmeIstegiGeldi(g);
    // The answer waits up to 15 s for a connection, so 20 fake seconds carry it past that.
    // Handling events after each step lets the coroutine resume and start a further wait before
    // the clock moves on.
    for (int i = 0; i < 20; ++i) {
      saat_.ilerlet(1000);
      test::olaylariIsle(5);
    }
    test::tamamla(std::move(gelen));
    const auto &b = istemci.bekleyenKategoriler();
    // Searches by id instead of checking the size, since the request to "B" can still be pending
    // during the second round.
    EXPECT_EQ(std::any_of(b.begin(), b.end(), [&](const auto &e) { return e.first == karsi; }), d.bizimkiKalir);
    EXPECT_FALSE(satir(karsi)); // offline: the answer never went out, nothing stored
  }
}

// A request from a blocked person is refused before anything records it: by its
// account id, or by its device id (also when it now comes with an account).
TEST_F(EslesmeIsleyicisi, EngelliIstekSahibiReddedilir) {
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  EngelServisi engel(tercihler, &db, nullptr);
  // The handler below is given no block service, so the block list reaches it through this
  // process-wide instance.
  EngelServisi::ornekAyarla(&engel);
  // The same call blocks an account id here and a device id on the next line.
  test::tamamla(engel.engelle(QStringLiteral("u-engelli"), QStringLiteral("x")));
  test::tamamla(engel.engelle(QStringLiteral("D-engelli"), QStringLiteral("y")));
  QStringList kaydedilen;
  InternetEslesmeIsleyicisi::Kancalar k;
  // Stands in for storing the request: the id lands in the list only if the handler got past the
  // block check.
  k.istegiKaydet = [&kaydedilen](GelenEslesmeIstegi g, QString) -> QCoro::Task<bool> {
    kaydedilen << g.gonderenCihazId;
    co_return true;
  };
  InternetEslesmeIsleyicisi isl(istemci, db, tercihler, k);
  // D1 is refused by its account and D-engelli by its device id despite the new account. D2 has an
  // empty account, which must not match a block, and D3 matches nothing.
  const std::pair<const char *, const char *> tablo[] = {
      {"D1", "u-engelli"}, {"D-engelli", "u-yeni"}, {"D2", ""}, {"D3", "u-temiz"}};
  for (const auto &[cihaz, kullanici] : tablo) {
    GelenEslesmeIstegi g;
    g.eslesmeId = QStringLiteral("e-") + QLatin1String(cihaz);
    g.gonderenCihazId = QLatin1String(cihaz);
    g.gonderenKullaniciId = QLatin1String(kullanici);
    g.gonderenKullaniciAdi = QStringLiteral("Ad");
    auto gelen = isl.internetEslesmeIstegiGeldi(g);
    for (int i = 0; i < 20; ++i) {
      saat_.ilerlet(1000);
      test::olaylariIsle(5);
    }
    test::tamamla(std::move(gelen));
  }
  EXPECT_EQ(kaydedilen, (QStringList{"D2", "D3"}));
  // The service is a local of this test, so the global pointer must be cleared before it goes out
  // of scope.
  EngelServisi::ornekAyarla(nullptr);
}

TEST_F(EslesmeIsleyicisi, KategoriVeIlkZaman) {
  // An unknown word such as "patron" gives 0, the same as "kendim". The category alone therefore
  // cannot prove an own device, and istekKatmani has to check the account too.
  for (const auto &[k, katman] : std::initializer_list<std::pair<const char *, int>>{
           {"aile", 1}, {"ailem", 1}, {"arkadas", 2}, {"arkadaslar", 2}, {"kendim", 0}, {"patron", 0}})
    EXPECT_EQ(InternetEslesmeIsleyicisi::kategoriKatmani(QString::fromLatin1(k)), katman) << k;
  // An own-device request counts as one only from this device's account.
  const struct {
    // hesap is the sender's account and kendi this device's. Without a match, a category that maps
    // to 0 falls to 2, and two empty accounts are no match. "aile" keeps 1 even from the foreign
    // account "o".
    const char *kategori, *hesap, *kendi;
    int katman;
  } istekler[] = {{"kendim", "benim", "benim", 0}, {"kendim", "o", "benim", 2},  {"kendim", "", "", 2},
                  {"kendim", "", "benim", 2},      {"patron", "o", "benim", 2},  {"aile", "o", "benim", 1},
                  {"arkadas", "benim", "benim", 2}};
  for (const auto &d : istekler) {
    GelenEslesmeIstegi i;
    i.kategori = QString::fromLatin1(d.kategori);
    i.gonderenKullaniciId = QString::fromLatin1(d.hesap);
    EXPECT_EQ(InternetEslesmeIsleyicisi::istekKatmani(i, QString::fromLatin1(d.kendi)), d.katman)
        << d.kategori << " " << d.hesap;
  }
  // An id may itself contain "|", as "a|b" does, and of its two entries the 9 is returned. "x" has
  // no separator, "c|z" has no number, and "|7" must not answer a lookup with an empty id.
  const QStringList l{QStringLiteral("a|b|5"), QStringLiteral("|7"), QStringLiteral("x"), QStringLiteral("a|b|9"),
                      QStringLiteral("c|z")};
  EXPECT_EQ(InternetEslesmeIsleyicisi::ilkZaman(l, QStringLiteral("a|b")), 9);
  EXPECT_EQ(InternetEslesmeIsleyicisi::ilkZaman(l, QStringLiteral("c")), std::nullopt);
  EXPECT_EQ(InternetEslesmeIsleyicisi::ilkZaman(l, QString()), std::nullopt);
}

} // namespace
