// The pairing-settings snapshot against a real kavilo-sunucu: its exact text from a
// seeded database, when it is sent (one send after a burst, none for an unchanged text,
// one after the connection comes), the restore of a stored snapshot on a fresh
// installation with its bad inputs, its folder dialog and the settings applied once a
// device is paired, and the re-pairing from the sign-in's lists when there is none.

#include "cekirdek/saat.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/eslesme/eslesme_geri_kurma.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavilo;
using test::SinyalSunucusuSureci;

namespace {

const QString kSifre = QStringLiteral("Parola123");
// In the restore tests kBen is the new installation that restores, and kEski is the account's
// earlier one, whose snapshot lies on the server.
const QString kBen = QStringLiteral("a0000000000000000000000000000001");
const QString kEski = QStringLiteral("a0000000000000000000000000000002");

// The services under test are static, while their database, stores and clock belong to this
// fixture. Time for the services moves when a test calls saat_.ilerlet(); bekleKadar and
// olaylariIsle run the event loop in real time. Most steps need both: the clock makes a timer due,
// the loop lets it act.
class EslesmeAyarYedegi : public ::testing::Test {
protected:
  test::GeciciEv ev;
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  TercihDeposu tercihler{ev.yol() + QStringLiteral("/tercihler.json")};
  GizliDepo gizli{QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json")};
  Veritabani db{ev.yol() + QStringLiteral("/kavilo.sqlite")};
  // Held by the fixture so that the stores outlive the clients, which are locals of the tests. The
  // unique_ptrs keep each store's address fixed while the vector grows.
  std::vector<std::unique_ptr<TercihDeposu>> digerTercihler;
  SinyalSunucusuSureci sunucu;

  // The schedule service is started on an empty store, so each test begins with the default
  // frequencies and times.
  void SetUp() override {
    EslesmeAyarYedekServisi::testIcinSifirla();
    SenkronZamanlamaServisi::testIcinSifirla();
    test::tamamla(SenkronZamanlamaServisi::baslat(tercihler));
  }
  // Runs before the members are destroyed, so the services let go while the database and the
  // stores still exist.
  void TearDown() override {
    EslesmeAyarYedekServisi::testIcinSifirla();
    SenkronZamanlamaServisi::testIcinSifirla();
  }

  // Makes a client for one device id, with a preference file of its own so that several
  // installations can live in one test. The secret store is shared. The client is not connected
  // yet; the caller runs baslat().
  std::unique_ptr<InternetEslesmeServisi> istemci(const QString &id) {
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = sunucu.url();
    s.caDosyasi = test::sinyalSertifikasi();
    s.pingAraligiMs = 0;
    // No local address, so the result does not depend on the network of the machine that runs the
    // test.
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    digerTercihler.push_back(
        std::make_unique<TercihDeposu>(ev.yol() + QStringLiteral("/t-") + id + QStringLiteral(".json")));
    return std::make_unique<InternetEslesmeServisi>(QStringLiteral("Masa"), id, QStringLiteral("hw-") + id, QString(),
                                                    QString(), QStringLiteral("pc"), *digerTercihler.back(), gizli, s);
  }

  // Writes a device row directly, without a pairing. The token and the broken flag are what the
  // tests vary: a device with an empty token or koptu set does not count as paired.
  void cihaz(const QString &id, const QString &ad, qint64 katman, const QString &token, bool koptu = false,
             const QString &kullanici = {}) {
    CihazlarCompanion c = CihazlarCompanion::insert(id, ad);
    c.katman = katman;
    c.guvenToken = token;
    c.eslesmeKoptu = koptu;
    c.kullaniciId = kullanici;
    c.kullaniciAdi = kullanici.isEmpty() ? QString() : QStringLiteral("veli");
    c.platform = QStringLiteral("pc");
    test::tamamla(db.cihazlar().cihazKaydet(c));
  }
  // Adds the folder and then finds its id by path. If it is missing the failure is recorded but
  // the test runs on, so -1 is returned as an id no folder has.
  qint64 klasor(const QString &yol) {
    test::tamamla(db.klasorler().klasorEkle(KlasorlerCompanion::insert(yol)));
    for (const Klasor &k : test::tamamla(db.klasorler().tumKlasorler()))
      if (k.yol == yol)
        return k.id;
    ADD_FAILURE() << yol.toStdString();
    return -1;
  }
  // Stores one folder setting for one device; the permission is tumu throughout, so the tests vary
  // the direction and the two flags.
  void ayar(const QString &cihazId, qint64 klasorId, SenkronTuru yon, bool otomatik, bool wifi) {
    SenkronAyarlariServisi s(db);
    test::tamamla(s.klasorAyariniKaydet(cihazId, klasorId, {yon, IzinTuru::tumu, otomatik, wifi}));
  }
  // Waits until the service planned its `n`-th backup (the watches answer on the loop).
  void planlandi(int n) {
    // The count is compared with >= because one change may plan more than once. Callers read the
    // count before their change and pass it plus one. The short loop run afterwards lets further
    // plans arrive before the clock is moved.
    ASSERT_TRUE(test::bekleKadar([&] { return EslesmeAyarYedekServisi::ornek().planlamaSayisi() >= n; }));
    test::olaylariIsle(50);
  }
};

// Four devices go in and two come out: K2 has a broken pairing and K3 no token. A0 was added last
// and stays last, although it would sort before K1.
TEST_F(EslesmeAyarYedegi, AnlikGoruntuMetni) {
  cihaz(QStringLiteral("K1"), QStringLiteral("Salon"), 1, QStringLiteral("t1"), false, QStringLiteral("u1"));
  cihaz(QStringLiteral("K2"), QStringLiteral("Kopuk"), 0, QStringLiteral("t2"), true);
  cihaz(QStringLiteral("K3"), QStringLiteral("Jetonsuz"), 0, QString());
  cihaz(QStringLiteral("A0"), QStringLiteral("Ofis"), 0, QStringLiteral("t4"));
  const qint64 kb = klasor(QStringLiteral("C:/B")), ka = klasor(QStringLiteral("C:/a")),
               silinen = klasor(QStringLiteral("/silinecek"));
  // The setting for C:/a is saved before the one for C:/B, yet the text lists C:/B first, so the
  // folders do not follow the order in which settings were saved.
  ayar(QStringLiteral("K1"), ka, SenkronTuru::sadeceGiden, true, false);
  ayar(QStringLiteral("K1"), kb, SenkronTuru::ciftYonlu, false, true);
  ayar(QStringLiteral("K1"), silinen, SenkronTuru::ciftYonlu, false, true);
  ayar(QStringLiteral("K2"), ka, SenkronTuru::ciftYonlu, false, true);
  // Deleted after its setting was saved: a folder that is gone must not turn up in the text.
  test::tamamla(db.klasorler().klasorSil(silinen));
  const Album album =
      test::tamamla(db.klasorler().albumOlustur(AlbumlerCompanion::insert(QStringLiteral("Tatil"), saat_.simdi())));
  // An album permission has no place in the snapshot; the expected text does not mention it.
  test::tamamla(SenkronAyarlariServisi(db).albumAyariniKaydet(album.id, QStringLiteral("K1"), IzinTuru::goruntuleme));
  test::tamamla(SenkronZamanlamaServisi::wifiSikligiDegistir(SenkronZamanlamaSikligi::belirliSaat));
  // Times are stored as minutes of the day: 3:00 gives 180 and 22:30 gives 22 * 60 + 30 = 1350.
  // The mobile frequency is left alone and appears as its default, "anlik".
  test::tamamla(SenkronZamanlamaServisi::wifiSaatDegistir(QTime(3, 0)));
  test::tamamla(SenkronZamanlamaServisi::mobilSaatDegistir(QTime(22, 30)));
  EslesmeAyarYedekServisi &y = EslesmeAyarYedekServisi::ornek();
  // No client is needed to build the text, just to send it.
  y.baslat(db, nullptr, {});
  // A row updated later keeps its place: the order is the table's insertion order.
  test::tamamla(db.cihazlar().cihazAdGuncelle(QStringLiteral("K1"), QStringLiteral("Salon")));
  const QByteArray metin = test::tamamla(y.anlikGoruntu());
  // Compared as text and not as parsed JSON, so the order of the keys counts too. An unchanged
  // text is not sent again, and an order that wandered would make the same settings look new.
  EXPECT_EQ(metin.toStdString(),
            std::string(R"({"surum":1,"esler":{)"
                        R"("K1":{"ad":"Salon","kullaniciId":"u1","kullaniciAdi":"veli","platform":"pc","katman":1,)"
                        R"("otomatikOnay":false,"kategoriler":"","klasorler":[)"
                        R"({"yol":"C:/B","tur":"medya","senkronTuru":"cift_yonlu","izinTuru":"tumu",)"
                        R"("otomatikYedek":false,"sadeceWifi":true},)"
                        R"({"yol":"C:/a","tur":"medya","senkronTuru":"sadece_giden","izinTuru":"tumu",)"
                        R"("otomatikYedek":true,"sadeceWifi":false}]},)"
                        R"("A0":{"ad":"Ofis","kullaniciId":"","kullaniciAdi":"","platform":"pc","katman":0,)"
                        R"("otomatikOnay":false,"kategoriler":"","klasorler":[]}},)"
                        R"("zamanlama":{"wifi":"belirliSaat","mobil":"anlik","wifiSaat":180,"mobilSaat":1350}})"));
}

TEST_F(EslesmeAyarYedegi, NeZamanGonderilir) {
  ASSERT_TRUE(sunucu.baslat());
  auto a = istemci(kBen);
  cihaz(QStringLiteral("K1"), QStringLiteral("Salon"), 1, QStringLiteral("t1"));
  const qint64 k = klasor(QStringLiteral("/home/u/Foto"));
  EslesmeAyarYedekServisi &y = EslesmeAyarYedekServisi::ornek();
  // Offline: the snapshot is not counted as sent.
  y.baslat(db, a.get(), {});
  // Starting the service leads to at least three plans. Waiting for them keeps a late one from
  // restarting the delay after the clock has moved.
  planlandi(3);
  saat_.ilerlet(15'000);
  test::olaylariIsle(200);
  EXPECT_EQ(y.gonderimSayisi(), 0);
  // With nothing recorded as sent, the same text still counts as new once there is a connection.
  EXPECT_FALSE(y.sonYedekJson());
  // The connection comes: one send 15 s later, and the server keeps it.
  const int once = y.planlamaSayisi();
  test::tamamla(a->baslat());
  ASSERT_TRUE(test::tamamla(a->hesapOlustur(QStringLiteral("a@ornek.com"), QStringLiteral("ahmet"), kSifre, {})).ok);
  planlandi(once + 1);
  // (A sign-in may register the connection again, which plans once more: each try
  // moves the clock 15 s and then lets the loop answer in real time.)
  for (int i = 0; i < 4 && y.gonderimSayisi() == 0; ++i) {
    saat_.ilerlet(15'000);
    // The result is ignored on purpose: the loop's own condition decides on another try, and the
    // ASSERT after it reports four failed ones.
    test::bekleKadar([&] { return y.gonderimSayisi() == 1; }, 2000);
  }
  ASSERT_EQ(y.gonderimSayisi(), 1);
  // A further 15 s with no change shows that the send does not repeat itself.
  saat_.ilerlet(15'000);
  test::olaylariIsle(200);
  EXPECT_EQ(y.gonderimSayisi(), 1);
  const std::optional<QJsonObject> sunucuda = test::tamamla(a->eslesmeAyarSorgu());
  ASSERT_TRUE(sunucuda);
  // The server's answer comes back parsed, so both sides are compared as objects, where key order
  // does not matter.
  EXPECT_EQ(*sunucuda, QJsonDocument::fromJson(y.sonYedekJson()->toUtf8()).object());
  // Three changes within 10 s: one send, 15 s after the third.
  for (SenkronTuru yon : {SenkronTuru::sadeceGiden, SenkronTuru::sadeceGelen, SenkronTuru::hicbiri}) {
    // Read before the change, so that a plan answering at once is not missed.
    const int p = y.planlamaSayisi();
    ayar(QStringLiteral("K1"), k, yon, true, true);
    planlandi(p + 1);
    // The changes fall at 0, 5 and 10 s, and each restarts the 15 s delay, so the send is due at
    // 25 s. The clock stays put after the last one so that the next steps measure from it. Without
    // the restart the first change would be sent at 15 s, and the count of 1 below would fail.
    if (yon != SenkronTuru::hicbiri)
      saat_.ilerlet(5'000);
  }
  saat_.ilerlet(14'900); // 14.9 s after the third
  test::olaylariIsle(200);
  EXPECT_EQ(y.gonderimSayisi(), 1);
  // These 100 ms complete the 15 s.
  saat_.ilerlet(100);
  ASSERT_TRUE(test::bekleKadar([&] { return y.gonderimSayisi() == 2; }));
  // The sent text holds the last of the three directions, so the two in between never left.
  EXPECT_TRUE(y.sonYedekJson()->contains(QLatin1String("\"senkronTuru\":\"hicbiri\"")));
  // A change that is not in the snapshot (the last address) sends nothing.
  const int p1 = y.planlamaSayisi();
  // The address is a column of the watched device table, so the change does plan a backup. The
  // plan runs, finds the text equal to the last one sent and stops there.
  test::tamamla(db.cihazlar().cihazSonIpGuncelle(QStringLiteral("K1"), QStringLiteral("10.0.0.9")));
  planlandi(p1 + 1);
  saat_.ilerlet(15'000);
  test::olaylariIsle(300);
  EXPECT_EQ(y.gonderimSayisi(), 2);
  // While a restore is needed nothing leaves.
  EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle();
  // The direction really changes here, from hicbiri to ciftYonlu, so the text differs from the
  // last one sent and just the restore flag holds it back.
  ayar(QStringLiteral("K1"), k, SenkronTuru::ciftYonlu, true, true);
  saat_.ilerlet(15'000);
  test::olaylariIsle(300);
  EXPECT_EQ(y.gonderimSayisi(), 2);
  test::tamamla(a->durdur());
}

// A snapshot stored by the account's earlier installation, with the table of bad inputs.
QJsonObject _anlik(const QString &hesap, const QString &eskiKlasor, const QString &yeniKlasor) {
  // Builds one device entry. The layer and the folder list are plain JSON values so that a row can
  // pass something of the wrong type, and an undefined layer leaves the key out altogether.
  const auto giris = [](const QString &ad, QJsonValue katman, QJsonValue klasorler, const QString &kullanici) {
    QJsonObject o{{QStringLiteral("ad"), ad},
                  {QStringLiteral("kullaniciId"), kullanici},
                  {QStringLiteral("platform"), QStringLiteral("pc")},
                  {QStringLiteral("otomatikOnay"), true},
                  {QStringLiteral("kategoriler"), QStringLiteral("foto")},
                  {QStringLiteral("klasorler"), klasorler}};
    if (!katman.isUndefined())
      o.insert(QStringLiteral("katman"), katman);
    return o;
  };
  // One complete folder, one with nothing but a path to show the defaults, two paths that are
  // refused, and an element that is no object. Two usable folders remain.
  const QJsonArray klasorler{QJsonObject{{QStringLiteral("yol"), eskiKlasor},
                                         {QStringLiteral("tur"), QStringLiteral("medya")},
                                         {QStringLiteral("senkronTuru"), QStringLiteral("sadece_giden")},
                                         {QStringLiteral("izinTuru"), QStringLiteral("goruntuleme")}},
                             QJsonObject{{QStringLiteral("yol"), yeniKlasor}},
                             QJsonObject{{QStringLiteral("yol"), QStringLiteral("D:\\Foto")}},
                             QJsonObject{{QStringLiteral("yol"), QStringLiteral("/")}}, QStringLiteral("nesne değil")};
  // Of these nine entries the restore drops the layer 0 device of another account, the one without
  // a layer, the one with layer 5, the asking device itself and the one that is no object. The
  // device named "Canli" is dropped when the database already holds a working pairing with it. A
  // folder list of the wrong type does not cost a device its place.
  QJsonObject esler{
      {kEski, giris(QStringLiteral("Laptop"), 0, klasorler, hesap)},
      {QStringLiteral("e0000000000000000000000000000002"),
       giris(QStringLiteral("Aile"), 1, klasorler, QStringLiteral("u9"))},
      {QStringLiteral("e0000000000000000000000000000003"),
       giris(QStringLiteral("Yabanci"), 0, QJsonArray{}, QStringLiteral("u9"))},
      {QStringLiteral("e0000000000000000000000000000004"),
       giris(QStringLiteral("Katmansiz"), QJsonValue::Undefined, QJsonArray{}, hesap)},
      {QStringLiteral("e0000000000000000000000000000005"), giris(QStringLiteral("Katman5"), 5, QJsonArray{}, hesap)},
      {QStringLiteral("e0000000000000000000000000000006"), giris(QStringLiteral("Canli"), 0, QJsonArray{}, hesap)},
      {QStringLiteral("e0000000000000000000000000000007"),
       giris(QStringLiteral("Kopuk"), 0, QStringLiteral("dizi değil"), hesap)},
      {kBen, giris(QStringLiteral("Ben"), 0, QJsonArray{}, hesap)},
      {QStringLiteral("e0000000000000000000000000000008"), QStringLiteral("nesne değil")}};
  // Two of these values can be used, the hourly mobile frequency and the negative time; the other
  // two leave the schedule as it was.
  return {{QStringLiteral("surum"), 1},
          {QStringLiteral("esler"), esler},
          {QStringLiteral("zamanlama"), QJsonObject{{QStringLiteral("wifi"), QStringLiteral("hergun")},
                                                    {QStringLiteral("mobil"), QStringLiteral("saatlik")},
                                                    {QStringLiteral("wifiSaat"), -75},
                                                    {QStringLiteral("mobilSaat"), QStringLiteral("180")}}}};
}

TEST_F(EslesmeAyarYedegi, GeriYukleme) {
  ASSERT_TRUE(sunucu.baslat());
  auto eski = istemci(kEski);
  auto ben = istemci(kBen);
  test::tamamla(eski->baslat());
  test::tamamla(ben->baslat());
  // The first client opens the account and the second signs in to it, so both are devices of one
  // account. The snapshot needs the account id, so it can be built just after this.
  ASSERT_TRUE(test::tamamla(eski->hesapOlustur(QStringLiteral("a@ornek.com"), QStringLiteral("ahmet"), kSifre, {})).ok);
  ASSERT_TRUE(test::tamamla(ben->hesapGiris(QStringLiteral("ahmet"), kSifre)).ok);
  // One folder exists; the other is missing together with its parent, so the restore has to create
  // two levels.
  const QString var = ev.yol() + QStringLiteral("/Foto"), yok = ev.yol() + QStringLiteral("/Yeni/Alt");
  ASSERT_TRUE(QDir().mkpath(var));
  ASSERT_TRUE(eski->eslesmeAyarYedekle(_anlik(ben->kullaniciId(), var, yok)));
  test::tamamla(eski->cihazlarimSorgu()); // stored before the question below
  // One pairing that works and one that is broken: the first needs no request, the second is asked
  // for again.
  cihaz(QStringLiteral("e0000000000000000000000000000006"), QStringLiteral("Canli"), 0, QStringLiteral("t6"));
  cihaz(QStringLiteral("e0000000000000000000000000000007"), QStringLiteral("Kopuk"), 0, QStringLiteral("t7"), true);

  EslesmeAyarYedekServisi &y = EslesmeAyarYedekServisi::ornek();
  // No root view yet: nothing is added, the folders wait.
  y.baslat(db, ben.get(), {});
  EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle();
  // True says that the server had a snapshot and it was taken up, even though nothing is paired
  // yet.
  EXPECT_EQ(test::tamamla(y.geriYuklemeBaslat()), std::optional<bool>(true));
  EXPECT_FALSE(EslesmeAyarYedekServisi::geriYuklemeGerekli());
  // Three devices wait: the earlier installation, the family device at layer 1 and the one whose
  // pairing was broken. Their settings are kept until each of them pairs.
  EXPECT_EQ(y.bekleyenSirasi(), (QStringList{kEski, QStringLiteral("e0000000000000000000000000000002"),
                                             QStringLiteral("e0000000000000000000000000000007")}));
  EXPECT_TRUE(test::tamamla(db.klasorler().tumKlasorler()).empty());
  // A drive-letter path means nothing on this system, and the root folder is refused outright.
  // Both are remembered, because the own devices are told of them later.
  EXPECT_EQ(y.reddedilenler(), (QSet<QString>{QStringLiteral("D:\\Foto"), QStringLiteral("/")}));
  // The schedule: a word that is no frequency and a time that is text are ignored.
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSikligi().deger(), SenkronZamanlamaSikligi::anlik);
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSikligi().deger(), SenkronZamanlamaSikligi::saatlik);
  // Minutes wrap around midnight: -75 + 1440 = 1365, which is 22 * 60 + 45.
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSaat().deger(), QTime(22, 45));
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSaat().deger(), QTime(3, 0));
  // Own devices silently; the family device by an ordinary request.
  for (int i = 0; i < 4; ++i) {
    // Requests are 600 ms apart on the test's clock, so each round lets the loop send one and then
    // makes the next due. Four rounds are enough for the three waiting devices.
    test::olaylariIsle(50);
    saat_.ilerlet(600);
  }
  // Silence depends on whose device it is: kEski belongs to the same account, the family device to
  // another one.
  EXPECT_TRUE(y.sessizMi(kEski, std::nullopt));
  EXPECT_FALSE(y.sessizMi(QStringLiteral("e0000000000000000000000000000002"), std::nullopt));

  // The root view shows: every path listed once, the existing one marked, both devices named.
  QList<GeriYuklemeKlasoru> sorulan;
  y.klasorSor = [&](QList<GeriYuklemeKlasoru> l) -> QCoro::Task<std::optional<QSet<QString>>> {
    // Keeps the question for the checks below and answers it with consent to both folders.
    sorulan = l;
    co_return QSet<QString>{var, yok};
  };
  // Started but not awaited yet: it waits on the test's clock between requests, and awaiting it
  // here would leave nobody to move that clock.
  auto dene = y.bekleyenleriDene();
  for (int i = 0; i < 6; ++i) {
    test::olaylariIsle(50);
    saat_.ilerlet(600);
  }
  test::tamamla(std::move(dene));
  // Laptop and Aile list the same two usable folders, which makes four entries merged into two by
  // path. The third waiting device has no usable list and adds nothing.
  ASSERT_EQ(sorulan.size(), 2);
  EXPECT_EQ(sorulan[0].yol, var);
  EXPECT_TRUE(sorulan[0].mevcut);
  EXPECT_EQ(sorulan[0].esler, (QStringList{QStringLiteral("Laptop"), QStringLiteral("Aile")}));
  EXPECT_EQ(sorulan[1].yol, yok);
  EXPECT_FALSE(sorulan[1].mevcut);
  // Agreeing to a folder that does not exist creates it on disk, parent included.
  EXPECT_TRUE(QFileInfo(yok).isDir());
  EXPECT_EQ(test::tamamla(db.klasorler().tumKlasorler()).size(), 2u);

  // The own device pairs: its settings are written and it hears of the declined folders.
  QList<WebrtcSinyal> gelen;
  // Subscribed before the pairing, because the message about the refused folders is sent in answer
  // to it.
  auto dinle = eski->webrtcSinyalleri().dinle(nullptr, [&](const WebrtcSinyal &s) { gelen << s; });
  // A row with a token and no break is what a finished pairing leaves behind; eslesmeKuruldu is
  // then called by hand.
  cihaz(kEski, QStringLiteral("Eski"), 0, QStringLiteral("t0"));
  EXPECT_TRUE(test::tamamla(y.eslesmeKuruldu(kEski, std::nullopt)));
  // An id that is not waiting has no stored settings to write, which gives false.
  EXPECT_FALSE(test::tamamla(y.eslesmeKuruldu(QStringLiteral("yok"), std::nullopt)));
  const std::vector<SenkronAyari> ayarlar = test::tamamla(db.cihazlar().senkronAyarlariGetir({kEski}));
  ASSERT_EQ(ayarlar.size(), 2u);
  for (const SenkronAyari &a : ayarlar) {
    // The direction tells the two rows apart: sadece_giden belongs to the complete entry. The
    // entry that had just a path gets tumu as its permission.
    const bool eskiKlasor = a.senkronTuru == QLatin1String("sadece_giden");
    EXPECT_EQ(a.izinTuru, eskiKlasor ? QStringLiteral("goruntuleme") : QStringLiteral("tumu"));
    EXPECT_FALSE(a.otomatikYedek); // missing: false
    EXPECT_TRUE(a.sadeceWifi);     // missing: true
  }
  // Three were waiting, and the paired one has left the list.
  EXPECT_EQ(y.bekleyenSirasi().size(), 2);
  ASSERT_TRUE(test::bekleKadar([&] { return !gelen.isEmpty(); }));
  EXPECT_EQ(gelen.front().gonderenCihazId, kBen);
  // The refused paths come in snapshot order, not sorted, so the array can be compared exactly
  // although reddedilenler() is a set.
  EXPECT_EQ(gelen.front().veri,
            (QJsonObject{{QStringLiteral("asama"), QStringLiteral("klasor_eslesme_kaldir")},
                         {QStringLiteral("yollar"), QJsonArray{QStringLiteral("D:\\Foto"), QStringLiteral("/")}}}));
}

TEST_F(EslesmeAyarYedegi, SadeceKendiVeGelenKaldirma) {
  ASSERT_TRUE(sunucu.baslat());
  auto eski = istemci(kEski);
  auto ben = istemci(kBen);
  test::tamamla(eski->baslat());
  test::tamamla(ben->baslat());
  ASSERT_TRUE(test::tamamla(eski->hesapOlustur(QStringLiteral("a@ornek.com"), QStringLiteral("ahmet"), kSifre, {})).ok);
  ASSERT_TRUE(test::tamamla(ben->hesapGiris(QStringLiteral("ahmet"), kSifre)).ok);
  ASSERT_TRUE(eski->eslesmeAyarYedekle(_anlik(ben->kullaniciId(), QStringLiteral("/a"), QStringLiteral("/b"))));
  test::tamamla(eski->cihazlarimSorgu());
  EslesmeAyarYedekServisi &y = EslesmeAyarYedekServisi::ornek();
  y.baslat(db, ben.get(), {});
  EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle();
  // Limits the restore to the account's own devices, which also keeps the group window closed.
  EslesmeAyarYedekServisi::geriYuklemeKapsami(true);
  EXPECT_FALSE(y.grupGeriAlmaAcik());
  EXPECT_EQ(test::tamamla(y.geriYuklemeBaslat()), std::optional<bool>(true));
  // The family device is gone because it belongs to another account. "Canli" is now in the list,
  // since this test's database holds no pairing with it.
  EXPECT_EQ(y.bekleyenSirasi(), (QStringList{kEski, QStringLiteral("e0000000000000000000000000000006"),
                                             QStringLiteral("e0000000000000000000000000000007")}));
  // An empty answer: the restore counts as done, false.
  EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle();
  // An array where an object of devices is expected holds nothing to restore, so the answer counts
  // as an empty one.
  ASSERT_TRUE(eski->eslesmeAyarYedekle({{QStringLiteral("surum"), 1}, {QStringLiteral("esler"), QJsonArray{}}}));
  test::tamamla(eski->cihazlarimSorgu());
  auto yeni = istemci(QStringLiteral("a0000000000000000000000000000003"));
  test::tamamla(yeni->baslat());
  ASSERT_TRUE(test::tamamla(yeni->hesapGiris(QStringLiteral("ahmet"), kSifre)).ok);
  EslesmeAyarYedekServisi::testIcinSifirla();
  // Fetched again after the reset, as in a newly started program; the earlier reference y is not
  // used from here on.
  EslesmeAyarYedekServisi &z = EslesmeAyarYedekServisi::ornek();
  z.baslat(db, yeni.get(), {});
  EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle();
  // False means that the server answered and there was nothing to restore. That settles the
  // matter, so the flag is cleared as after a success.
  EXPECT_EQ(test::tamamla(z.geriYuklemeBaslat()), std::optional<bool>(false));
  EXPECT_FALSE(EslesmeAyarYedekServisi::geriYuklemeGerekli());
  // No server: none, and the restore stays needed.
  sunucu.durdur();
  EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle();
  auto g = z.geriYuklemeBaslat();
  // 80 steps of 500 ms are 40 s on the test's clock but take about 0.4 s of real time. Small steps
  // let each timer that becomes due run and set the next one before the clock moves on.
  for (int i = 0; i < 80; ++i) {
    saat_.ilerlet(500);
    test::olaylariIsle(5);
  }
  // No answer is told apart from an empty one: nullopt keeps the flag, so the restore can be tried
  // again later.
  EXPECT_EQ(test::tamamla(std::move(g)), std::nullopt);
  EXPECT_TRUE(EslesmeAyarYedekServisi::geriYuklemeGerekli());

  // "klasor_eslesme_kaldir" acts only for a sender with a token and an unbroken pairing.
  cihaz(QStringLiteral("P1"), QStringLiteral("Jetonlu"), 0, QStringLiteral("t1"));
  cihaz(QStringLiteral("P2"), QStringLiteral("Jetonsuz"), 0, QString());
  cihaz(QStringLiteral("P3"), QStringLiteral("Kopuk"), 0, QStringLiteral("t3"), true);
  // A stamp other than zero, so that a reset to 0 can be seen afterwards.
  for (const QString &id : {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")})
    test::tamamla(db.cihazlar().cihazIndeksDamgasiGuncelle(id, 5000));
  // P4 has no row at all and must be turned down like the unpaired ones.
  for (const auto &[id, etkili] : {std::pair(QStringLiteral("P1"), true), std::pair(QStringLiteral("P2"), false),
                                   std::pair(QStringLiteral("P3"), false), std::pair(QStringLiteral("P4"), false)}) {
    SCOPED_TRACE(id.toStdString());
    QStringList yenilenen;
    // The callback receives the device id and its token, joined here as "P1/t1", so one comparison
    // checks both and also that it ran just once.
    EXPECT_EQ(test::tamamla(EslesmeAyarYedekServisi::klasorKaldirmaAlindi(
                  db, id, [&](QString c, QString t) { yenilenen << c + u'/' + t; })),
              etkili);
    EXPECT_EQ(yenilenen, etkili ? QStringList{QStringLiteral("P1/t1")} : QStringList());
    const std::optional<Cihaz> c = test::tamamla(db.cihazlar().cihazGetir(id));
    // P4 has no row to read back.
    if (c) {
      EXPECT_EQ(c->indeksDamgasi, etkili ? 0 : 5000);
    }
  }
}

TEST(EslesmeAyarYolu, YolEsitVeKabul) {
  struct Durum {
    const char *a, *b;
    bool esit;
  };
  // Paths with a drive letter are equal regardless of case, slash direction and trailing slashes.
  // Paths that start with "/" keep their case, and just trailing slashes are dropped. The root
  // itself is one of the rows, since dropping its slash must not break the comparison.
  const Durum tablo[] = {
      {"D:\\Foto\\", "d:/foto", true},
      {"C:\\", "c:", true},
      {"C:\\B", "C:/b", true},
      {"/home/u/Foto", "/home/u/foto", false},
      {"/home/u/Foto/", "/home/u/Foto", true},
      {"/home/u/Foto//", "/home/u/Foto", true},
      {"/", "/", true},
      {"/home/u/a\\b", "/home/u/A/b", false},
  };
  for (const Durum &d : tablo)
    EXPECT_EQ(EslesmeAyarYedekServisi::yolEsit(QString::fromUtf8(d.a), QString::fromUtf8(d.b)), d.esit)
        << d.a << " | " << d.b;
  // Accepted is an absolute path in this system's form that leads below the root. "//" is still
  // the root, and relative, empty and drive-letter paths are turned down.
  for (const auto &[yol, kabul] : std::initializer_list<std::pair<const char *, bool>>{{"/home/u/Foto", true},
                                                                                       {"/", false},
                                                                                       {"//", false},
                                                                                       {"Foto", false},
                                                                                       {"D:\\Foto", false},
                                                                                       {"", false},
                                                                                       {"./a", false}})
    EXPECT_EQ(EslesmeAyarYedekServisi::yolKabulEdilir(QString::fromUtf8(yol)), kabul) << yol;
}

TEST_F(EslesmeAyarYedegi, ZamanlamaUygula) {
  struct Durum {
    QJsonValue dakika;
    QTime beklenen;
  };
  // The fraction is cut off and the rest wraps at 1440: 1530.9 becomes 1530, then 90, which is
  // 1:30. Text is not read as a number. The last two rows are the first and the last minute of a
  // day.
  const Durum tablo[] = {{-75, QTime(22, 45)},
                         {1530.9, QTime(1, 30)},
                         {QStringLiteral("180"), QTime(4, 4)},
                         {0, QTime(0, 0)},
                         {1439, QTime(23, 59)}};
  for (const Durum &d : tablo) {
    // 4:04 is a time that none of the numeric rows produces, so an ignored value shows up as
    // exactly this.
    test::tamamla(SenkronZamanlamaServisi::wifiSaatDegistir(QTime(4, 4)));
    test::tamamla(EslesmeAyarYedekServisi::zamanlamaUygula(QJsonObject{{QStringLiteral("wifiSaat"), d.dakika}}));
    EXPECT_EQ(SenkronZamanlamaServisi::wifiSaat().deger(), d.beklenen) << d.dakika.toVariant().toString().toStdString();
  }
  // Anything that is not an object changes nothing, so the time of the last row remains.
  test::tamamla(EslesmeAyarYedekServisi::zamanlamaUygula(QStringLiteral("nesne değil")));
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSaat().deger(), QTime(23, 59));
  // The 14-day window of a restore of every device (no schedule timer ticking meanwhile).
  SenkronZamanlamaServisi::testIcinSifirla();
  // A restore that is not limited to own devices opens the group window, counted from this moment.
  EslesmeAyarYedekServisi::geriYuklemeKapsami(false);
  EXPECT_TRUE(EslesmeAyarYedekServisi::ornek().grupGeriAlmaAcik());
  // The clock goes to the last millisecond inside the window and then one further: the end itself
  // is already outside.
  saat_.ilerlet(EslesmeAyarYedekServisi::kGrupPenceresiMs - 1);
  EXPECT_TRUE(EslesmeAyarYedekServisi::ornek().grupGeriAlmaAcik());
  saat_.ilerlet(1);
  EXPECT_FALSE(EslesmeAyarYedekServisi::ornek().grupGeriAlmaAcik());
}

} // namespace

// No snapshot on the server: the setup's lists are asked again, the account pairing that
// has an online device at its layer (not when the restore takes own devices only), then
// each own device at layer 0, one request every 600 ms, each silent and announced once.
TEST_F(EslesmeAyarYedegi, YedekYokkenListelerleYenidenEslesme) {
  ASSERT_TRUE(sunucu.baslat());
  const QString kDost = QStringLiteral("d0000000000000000000000000000003");
  auto eski = istemci(kEski);
  auto ben = istemci(kBen);
  auto dost = istemci(kDost);
  // A device the server knows (it connected) but the account does not hold: the
  // request stays pending, as for an own device that is away.
  const QString kUcuncu = QStringLiteral("a0000000000000000000000000000009");
  auto ucuncu = istemci(kUcuncu);
  // All four connect, so the server knows each device, but kUcuncu never signs in to the account.
  for (auto *c : {eski.get(), ben.get(), dost.get(), ucuncu.get()})
    test::tamamla(c->baslat());
  ASSERT_TRUE(test::tamamla(eski->hesapOlustur(QStringLiteral("a@ornek.com"), QStringLiteral("ahmet"), kSifre, {})).ok);
  ASSERT_TRUE(test::tamamla(dost->hesapOlustur(QStringLiteral("d@ornek.com"), QStringLiteral("deniz"), kSifre, {})).ok);
  ASSERT_TRUE(test::tamamla(ben->hesapGiris(QStringLiteral("ahmet"), kSifre)).ok);
  EslesmeAyarYedekServisi &y = EslesmeAyarYedekServisi::ornek();
  y.baslat(db, ben.get(), {});
  QList<GelenEslesmeIstegi> eskiye, dosta;
  auto d1 = eski->gelenIstekler().dinle(nullptr, [&](const GelenEslesmeIstegi &g) { eskiye << g; });
  auto d2 = dost->gelenIstekler().dinle(nullptr, [&](const GelenEslesmeIstegi &g) { dosta << g; });

  // The first pairing has no device online and gets no request. The second has one offline and one
  // online device, which is enough: it is asked once, by account id and with its own layer 1.
  const QList<HesapEslesme> eslesmeler{
      {QStringLiteral("u-cevrimdisi"), 2, {BulunanCihaz{QStringLiteral("x"), QStringLiteral("X"), {}, false}}},
      {dost->kullaniciId(),
       1,
       {BulunanCihaz{QStringLiteral("y"), QStringLiteral("Y"), {}, false},
        BulunanCihaz{kDost, QStringLiteral("Deniz"), {}, true}}}};
  const QList<HesapCihaz> kendi{HesapCihaz{kEski, QStringLiteral("Eski"), QStringLiteral("pc"), false, false},
                                HesapCihaz{kUcuncu, QStringLiteral("Kapalı"), QStringLiteral("pc"), false, false}};
  // The requests still pending, written as "target:layer". The target is an account id for a
  // friend and a device id for an own device.
  const auto hedefler = [&] {
    QStringList l;
    for (const auto &[h, k] : ben->bekleyenKategoriler())
      l << h + u':' + QString::number(k);
    return l;
  };
  // The fields hold whether a restore is needed, whether it is limited to own devices, the
  // requests expected in order, and the number of messages shown.
  struct Durum {
    const char *ad;
    bool gerekli, sadeceKendi;
    QStringList beklenen;
    int mesaj;
  };
  // One account pairing and two own devices are asked, so the texts carry the numbers 1 and 2.
  const QString eskiMesaji =
      AppL10n::t(QStringLiteral("eslesme_geri_eski"), {{QStringLiteral("n"), QStringLiteral("1")}});
  const QString kendiMesaji =
      AppL10n::t(QStringLiteral("eslesme_geri_kendi"), {{QStringLiteral("n"), QStringLiteral("2")}});
  for (const Durum &d :
       {Durum{"geri yükleme gerekmiyor", false, false, {}, 0},
        Durum{
            "her şey",
            true,
            false,
            {dost->kullaniciId() + QStringLiteral(":1"), kEski + QStringLiteral(":0"), kUcuncu + QStringLiteral(":0")},
            2},
        Durum{
            "yalnız kendi cihazları", true, true, {kEski + QStringLiteral(":0"), kUcuncu + QStringLiteral(":0")}, 1}}) {
    SCOPED_TRACE(d.ad);
    // Requests left from the row before are cancelled, otherwise the count would start too high.
    // section() cuts the layer off and leaves the target.
    for (const QString &h : hedefler())
      ben->eslesmeIptal(h.section(u':', 0, 0));
    eskiye.clear();
    dosta.clear();
    // The row without a restore comes first because it relies on the flag being clear from SetUp;
    // the later rows set it.
    if (d.gerekli) {
      EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle();
      EslesmeAyarYedekServisi::geriYuklemeKapsami(d.sadeceKendi);
    }
    QStringList mesajlar;
    // Not awaited here, because the call pauses on the test's clock and the loop below has to move
    // it.
    auto kur = eslesmeleriGeriKur(y, *ben, eslesmeler, kendi, [&](QString m) { mesajlar << m; });
    // One request at a time: the next only after 600 ms of the clock.
    for (int n = 1; n <= d.beklenen.size(); ++n) {
      // At least n requests are awaited, then the loop runs a little longer and exactly the first
      // n must be there. A request sent too early would show up as an extra entry. The full row
      // takes three rounds: the friend's account, then kEski, then kUcuncu.
      ASSERT_TRUE(test::bekleKadar([&] { return hedefler().size() >= n; })) << n;
      test::olaylariIsle(30);
      EXPECT_EQ(hedefler().join(u' ').toStdString(), d.beklenen.mid(0, n).join(u' ').toStdString());
      saat_.ilerlet(EslesmeAyarYedekServisi::kIstekAraligiMs);
    }
    test::tamamla(std::move(kur));
    EXPECT_EQ(hedefler().join(u' ').toStdString(), d.beklenen.join(u' ').toStdString());
    // One message for each group that was asked, not one for each request.
    EXPECT_EQ(mesajlar.size(), d.mesaj) << mesajlar.join(u'|').toStdString();
    if (d.mesaj == 2) {
      EXPECT_EQ(mesajlar, (QStringList{eskiMesaji, kendiMesaji}));
    } else if (d.mesaj == 1) {
      EXPECT_EQ(mesajlar, QStringList{kendiMesaji});
    }
    // An own device is silent as soon as the restore has asked for it. In the first row nothing
    // was asked, so it is not.
    EXPECT_EQ(y.sessizMi(kUcuncu, std::nullopt), d.gerekli);
    // The offline friend's device was never asked, so nothing about it is silent in any of the
    // rows.
    EXPECT_EQ(y.sessizMi(QStringLiteral("x"), QStringLiteral("u-cevrimdisi")), false);
    // The requests reach the devices: the own one as an account recovery it takes
    // unasked, the friend's as an ordinary request its user decides.
    if (d.gerekli && !d.sadeceKendi) {
      // Checked in the full row alone, because when just own devices are restored the friend gets
      // no request to wait for.
      ASSERT_TRUE(test::bekleKadar([&] { return !eskiye.isEmpty() && !dosta.isEmpty(); }));
      EXPECT_TRUE(eskiye.front().hesapKurtarma);
      EXPECT_EQ(eskiye.front().gonderenCihazId, kBen);
      EXPECT_FALSE(dosta.front().hesapKurtarma);
      EXPECT_EQ(dosta.front().gonderenCihazId, kBen);
    }
  }
}
