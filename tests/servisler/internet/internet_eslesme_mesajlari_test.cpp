// The dispatcher of the signalling client: one table of literal frames and what each
// publishes or changes, the bad frames among them.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet/internet_eslesme_servisi.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// QJsonObject keeps its keys sorted, so the same object gives the same text whatever order the
// frame used. Expected lines must therefore list keys alphabetically, as "asama" before "sdp".
QString _json(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
// The dash stands for an absent value. An empty string would print as nothing, so the two stay
// distinguishable in the recorded line.
QString _ya(const std::optional<QString> &s) { return s ? *s : QStringLiteral("-"); }

// Every stream and the observable state of one service, written down as text lines.
struct Kayitci {
  // Lines in order of delivery. The table compares the whole list, so a missing line, an extra one
  // or a changed order all fail the row.
  QStringList olaylar;
  // Members are destroyed in reverse order of declaration, so these handles go before olaylar, the
  // list that the callbacks write to.
  std::vector<Abonelik> a;
  // Subscribes to the streams of a service that must outlive the recorder. Publications made
  // before this point are not written down, so any setup that should stay out of the list has to
  // run first.
  explicit Kayitci(InternetEslesmeServisi &s) {
    // Captures the recorder's address, and each callback below holds its own copy of this lambda.
    // A recorder that was copied or moved would still have its callbacks writing to the old
    // object, so it has to stay where it was built.
    auto ekle = [this](QString m) { olaylar << m; };
    // The two-argument form of arg fills both places in one pass, so a "%2" inside the sender's id
    // would stay as text. Chained calls would replace it.
    a.push_back(s.webrtcSinyalleri().dinle(nullptr, [=](const WebrtcSinyal &x) {
      ekle(QStringLiteral("sinyal|%1|%2").arg(x.gonderenCihazId, _json(x.veri)));
    }));
    // The three flags are printed as adjacent digits: online, asleep, same network. "101" is thus
    // an online, awake device on the same network, and "001" one that is only known to share the
    // network. The lan digit is the result of lanDenenebilir, not a field of the frame.
    a.push_back(s.cevrimiciDurumlari().dinle(nullptr, [=](const CevrimiciDurumu &d) {
      ekle(QStringLiteral("durum|%1|%2%3%4|%5|lan=%6")
               .arg(d.cihazId)
               .arg(int(d.cevrimici))
               .arg(int(d.uyuyor))
               .arg(int(d.ayniAgda))
               .arg(_ya(d.yerelIp))
               .arg(int(d.lanDenenebilir())));
    }));
    // The address is optional: a request whose address could not be used is still published, with
    // "-" in its place, which differs from a dropped frame that gives no line at all.
    a.push_back(s.natTestIstekleri().dinle(nullptr, [=](const NatTestIstegi &n) {
      ekle(QStringLiteral("nat|%1|%2").arg(n.gonderenCihazId,
                                           n.gonderenUdp ? n.gonderenUdp->ip + u':' + QString::number(n.gonderenUdp->port)
                                                         : QStringLiteral("-")));
    }));
    // The strings go in first in one pass, then the recovery flag as 0 or 1 and the time as a
    // whole number: a frame time of 12.9 is recorded as 12.
    a.push_back(s.gelenIstekler().dinle(nullptr, [=](const GelenEslesmeIstegi &g) {
      ekle(QStringLiteral("istek|%1|%2|%3|%4|%5").arg(g.eslesmeId, g.gonderenCihazId, g.kategori).arg(int(g.hesapKurtarma)).arg(g.zaman));
    }));
    // The last number is the trust layer. In the table 0 comes with the own user, 1 with family
    // and 2 with friends or an unknown category, so a larger number means less trust.
    a.push_back(s.eslesmeSonuclari().dinle(nullptr, [=](const EslesmeSonucInternet &r) {
      ekle(QStringLiteral("sonuc|%1|%2|%3").arg(r.durum, _ya(r.yanitlayanCihazId)).arg(r.katman));
    }));
    a.push_back(s.eslesmeIptalleri().dinle(nullptr, [=](const QString &i) { ekle(QStringLiteral("iptal|") + i); }));
    a.push_back(s.adBildirimleri().dinle(nullptr, [=](const AdBildirimi &b) {
      ekle(QStringLiteral("ad|%1|%2").arg(b.gonderenCihazId, b.yeniAd));
    }));
    a.push_back(s.profilBildirimleri().dinle(nullptr, [=](const QString &g) { ekle(QStringLiteral("profil|") + g); }));
    a.push_back(s.agDegistiBildirimleri().dinle(nullptr, [=](const QString &g) { ekle(QStringLiteral("agDegisti|") + g); }));
    // This stream carries no data, so the line records just the fact that it fired.
    a.push_back(s.kendiProfilFotoDegisti().dinle(nullptr, [=](const std::monostate &) { ekle(QStringLiteral("profilFoto")); }));
    // Each user becomes name/devices/online devices. "ali/2/1" is a user with two devices, one of
    // which reported itself online. An empty result still gives "arama|", which tells it apart
    // from a frame that was dropped.
    a.push_back(s.kullaniciAramaSonuclari().dinle(nullptr, [=](const QList<BulunanKullanici> &l) {
      QStringList k;
      for (const BulunanKullanici &u : l)
        k << QStringLiteral("%1/%2/%3").arg(u.kullaniciAdi).arg(u.cihazlar.size()).arg(u.cevrimiciSayisi());
      ekle(QStringLiteral("arama|") + k.join(u','));
    }));
    a.push_back(s.sunucuMesajlari().dinle(nullptr, [=](const SunucuMesaji &m) {
      ekle(QStringLiteral("duyuru|%1|%2").arg(m.baslik, m.govde));
    }));
    // The name and link come first, then the version code and the mandatory flag. The code is an
    // integer here: 418.7 in the frame is recorded as 418, and a missing name has been filled in
    // as "beta 418".
    a.push_back(s.yeniSurumBildirimleri().dinle(nullptr, [=](const YeniSurumBildirimi &y) {
      ekle(QStringLiteral("surum|%1|%2|%3|%4").arg(y.ad, y.indirmeLinki).arg(y.kod).arg(int(y.zorunlu)));
    }));
    a.push_back(s.oturumGecersiz().dinle(nullptr, [=](const bool &g) { ekle(QStringLiteral("oturumGecersiz=%1").arg(int(g))); }));
    // Writes the targets that remain after a change, not the one removed. When the last one goes
    // the line is "bekleyen|" with nothing behind it.
    a.push_back(s.bekleyenEslesmeler().dinle(nullptr, [=](const QList<BekleyenEslesme> &l) {
      QStringList k;
      for (const BekleyenEslesme &b : l)
        k << b.hedef;
      ekle(QStringLiteral("bekleyen|") + k.join(u','));
    }));
  }
};

// One case of the dispatcher table: a frame, what it must publish, and the state the service needs
// beforehand.
struct Satir {
  // Shown through SCOPED_TRACE when a row fails, since every row reports from the same line of the
  // loop.
  const char *ad;
  const char *cerceve;
  // The exact lines expected, in order. An empty list asserts that nothing was published, not that
  // the outcome is left open.
  QStringList beklenen;
  // Runs before the recorder subscribes, so its own publications do not appear in beklenen. Left
  // empty for rows that need no prior state; the loop checks for that because calling an empty
  // std::function throws.
  std::function<void(InternetEslesmeServisi &)> hazirla = {};
};

// googletest builds a new fixture for each test, so stores and clock start afresh. The order of
// the members matters: the directory has to exist before the two stores that build their paths
// from it, and the clock before the scope that refers to it.
class Dagitici : public ::testing::Test {
protected:
  test::GeciciEv ev;
  // Tests move time by hand with ilerlet, so ages and timestamps can be checked to the millisecond
  // without sleeping.
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  TercihDeposu tercihler{ev.yol() + QStringLiteral("/tercihler.json")};
  // Kept in a file of the temporary directory, separate from the preferences file, so a test can
  // tell in which of the two a value ended up.
  GizliDepo gizli{QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json")};
  // Options shared by the services of these tests. The primary server is a loopback address, so
  // even the test that starts a connection stays on this machine.
  InternetEslesmeServisi::Secenekler secenek() {
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = QStringLiteral("wss://127.0.0.1:9");
    return s;
  }
};

TEST_F(Dagitici, HerTurVeKotuCerceveTablosu) {
  // Pending requests for the result rows: B at layer 1, found by device id, and U at layer 0,
  // found by user id. A final answer removes its match and publishes the rest before the result,
  // so an answer from B gives "bekleyen|U" and then "sonuc|onaylandi|B|1". An answer naming both
  // empties the list in one publication, while "beklemede" leaves it alone.
  const auto bekleyenAB = [](InternetEslesmeServisi &s) {
    s.bekleyenEkle(QStringLiteral("B"), 1, QStringLiteral("ozet"));
    s.bekleyenEkle(QStringLiteral("U"), 0);
  };
  // The result layer is the less trusted of the one asked for and the one answered: B asked at 1,
  // so "kendim" (0) still gives 1 and "arkadas" gives 2. Without a matching request or a known
  // category it falls to 2. For NAT requests a port given as "40000" is read as a number, but
  // 70000 or -1 loses the address while the request itself still goes out. A field of the wrong
  // type usually drops the frame, as with a numeric category.
  const std::vector<Satir> tablo = {
      // Bad frames: dropped, nothing published.
      {"json değil", "{bozuk", {}},
      {"dizi", "[1,2]", {}},
      {"sayı", "42", {}},
      {"tip yok", R"({"gonderenCihazId":"B"})", {}},
      {"tip sayı", R"({"tip":5})", {}},
      {"bilinmeyen tip", R"({"tip":"yok_boyle_bir_sey"})", {}},
      {"nabiz_yanit", R"({"tip":"nabiz_yanit"})", {}},
      // Relayed signals.
      {"sinyal", R"({"tip":"webrtc_sinyal_geldi","gonderenCihazId":"B","veri":{"asama":"senkron_teklif","sdp":"x"}})",
       {R"(sinyal|B|{"asama":"senkron_teklif","sdp":"x"})"}},
      {"sinyal gönderensiz", R"({"tip":"webrtc_sinyal_geldi","veri":{"asama":"a"}})", {}},
      {"sinyal gönderen null", R"({"tip":"webrtc_sinyal_geldi","gonderenCihazId":null,"veri":{}})", {}},
      {"sinyal veri dizi", R"({"tip":"webrtc_sinyal_geldi","gonderenCihazId":"B","veri":[1]})", {}},
      {"sinyal gönderen sayı", R"({"tip":"webrtc_sinyal_geldi","gonderenCihazId":7,"veri":{}})", {}},
      // Pairing requests and answers.
      {"istek", R"({"tip":"eslesme_istegi_geldi","eslesmeId":"e1","gonderenCihazId":"B","zaman":12.9,"hesapKurtarma":true})",
       {"istek|e1|B|kendim|1|12"}},
      {"istek kurtarma metin", R"({"tip":"eslesme_istegi_geldi","eslesmeId":"e1","gonderenCihazId":"B","hesapKurtarma":"true","kategori":"aile"})",
       {"istek|e1|B|aile|0|0"}},
      {"istek kimliksiz", R"({"tip":"eslesme_istegi_geldi","gonderenCihazId":"B"})", {}},
      {"iptal", R"({"tip":"eslesme_iptal_geldi","eslesmeId":"e2"})", {"iptal|e2"}},
      {"iptal kimliksiz", R"({"tip":"eslesme_iptal_geldi"})", {}},
      {"sonuç bekleyenden", R"({"tip":"eslesme_sonuc","durum":"onaylandi","yanitlayanCihazId":"B"})",
       {"bekleyen|U", "sonuc|onaylandi|B|1"}, bekleyenAB},
      {"sonuç ailem", R"({"tip":"eslesme_sonuc","durum":"onaylandi","yanitlayanCihazId":"B","kategori":"ailem"})",
       {"bekleyen|U", "sonuc|onaylandi|B|1"}, bekleyenAB},
      {"sonuç kullanıcıdan", R"({"tip":"eslesme_sonuc","durum":"onaylandi","yanitlayanKullaniciId":"U"})",
       {"bekleyen|B", "sonuc|onaylandi|-|0"}, bekleyenAB},
      // The answer's layer is never more trusted than the own request asked (B: family).
      {"sonuç kendim dese de aile", R"({"tip":"eslesme_sonuc","durum":"onaylandi","yanitlayanCihazId":"B","kategori":"kendim"})",
       {"bekleyen|U", "sonuc|onaylandi|B|1"}, bekleyenAB},
      {"sonuç arkadaş daha az", R"({"tip":"eslesme_sonuc","durum":"onaylandi","yanitlayanCihazId":"B","kategori":"arkadas"})",
       {"bekleyen|U", "sonuc|onaylandi|B|2"}, bekleyenAB},
      {"sonuç bilinmeyen kategori", R"({"tip":"eslesme_sonuc","durum":"onaylandi","yanitlayanCihazId":"X","kategori":"patron"})",
       {"sonuc|onaylandi|X|2"}},
      {"sonuç bekleyensiz", R"({"tip":"eslesme_sonuc","durum":"onaylandi","yanitlayanCihazId":"X"})", {"sonuc|onaylandi|X|2"}},
      {"sonuç durumsuz", R"({"tip":"eslesme_sonuc","yanitlayanCihazId":"X","kategori":"arkadas"})", {"sonuc|reddedildi|X|2"}},
      {"sonuç beklemede kalır", R"({"tip":"eslesme_sonuc","durum":"beklemede","yanitlayanCihazId":"B"})",
       {"sonuc|beklemede|B|1"}, bekleyenAB},
      {"sonuç kategoriyle biter", R"({"tip":"eslesme_sonuc","durum":"reddedildi","yanitlayanCihazId":"B","yanitlayanKullaniciId":"U","kategori":"aile"})",
       {"bekleyen|", "sonuc|reddedildi|B|1"}, bekleyenAB},
      // Refused over the server's limit: no responder, only the device it was for.
      {"sonuç sınırda", R"({"tip":"eslesme_sonuc","durum":"reddedildi","sebep":"limit","hedefCihazId":"B"})",
       {"bekleyen|U", "sonuc|reddedildi|-|2"}, bekleyenAB},
      {"sonuç kurtarma ret", R"({"tip":"eslesme_sonuc","kurtarma":true,"durum":"reddedildi","yanitlayanCihazId":"B"})", {},
       bekleyenAB},
      {"sonuç kategori sayı", R"({"tip":"eslesme_sonuc","durum":"onaylandi","yanitlayanCihazId":"B","kategori":3})", {},
       bekleyenAB},
      // Notices.
      {"ad", R"({"tip":"ad_bildir_geldi","gonderenCihazId":"B","yeniAd":"Salon"})", {"ad|B|Salon"}},
      {"ad eksik", R"({"tip":"ad_bildir_geldi","gonderenCihazId":"B"})", {}},
      {"ad sayı", R"({"tip":"ad_bildir_geldi","gonderenCihazId":"B","yeniAd":3})", {}},
      {"profil", R"({"tip":"profil_bildir_geldi","gonderenCihazId":"B"})", {"profil|B"}},
      {"profil eksik", R"({"tip":"profil_bildir_geldi"})", {}},
      {"ağ değişti", R"({"tip":"ag_degisti_bildir_geldi","gonderenCihazId":"B"})", {"agDegisti|B"}},
      {"profil foto", R"({"tip":"profil_foto_degisti"})", {"profilFoto"}},
      {"maske kataloğu", R"({"tip":"maske_katalog_sonuc","ok":true,"maskeler":[]})", {}},
      {"kullanıcı adı kontrol", R"({"tip":"kullanici_adi_kontrol_sonuc","ok":true})", {}},
      // NAT test.
      {"nat", R"({"tip":"nat_test_istegi_geldi","gonderenCihazId":"B","gonderenUdp":{"ip":"1.2.3.4","port":5}})",
       {"nat|B|1.2.3.4:5"}},
      {"nat adressiz", R"({"tip":"nat_test_istegi_geldi","gonderenCihazId":"B"})", {"nat|B|-"}},
      {"nat udp metin", R"({"tip":"nat_test_istegi_geldi","gonderenCihazId":"B","gonderenUdp":"x"})", {}},
      {"nat port metin", R"({"tip":"nat_test_istegi_geldi","gonderenCihazId":"B","gonderenUdp":{"ip":"1.2.3.4","port":"40000"}})",
       {"nat|B|1.2.3.4:40000"}},
      {"nat ip yok", R"({"tip":"nat_test_istegi_geldi","gonderenCihazId":"B","gonderenUdp":{"port":5}})", {"nat|B|-"}},
      {"nat port aşkın", R"({"tip":"nat_test_istegi_geldi","gonderenCihazId":"B","gonderenUdp":{"ip":"1.2.3.4","port":70000}})",
       {"nat|B|-"}},
      {"nat port eksi", R"({"tip":"nat_test_istegi_geldi","gonderenCihazId":"B","gonderenUdp":{"ip":"1.2.3.4","port":-1}})",
       {"nat|B|-"}},
      {"nat eşlenmiş v4", R"({"tip":"nat_test_istegi_geldi","gonderenCihazId":"B","gonderenUdp":{"ip":"::ffff:1.2.3.4","port":5}})",
       {"nat|B|1.2.3.4:5"}},
      {"nat geçersiz ip", R"({"tip":"nat_test_istegi_geldi","gonderenCihazId":"B","gonderenUdp":{"ip":"999.1.1.1","port":5}})",
       {"nat|B|999.1.1.1:5"}},
      {"nat karşı", R"({"tip":"nat_test_karsi_udp","hedefCihazId":"B","udp":{"ip":"1.2.3.4","port":5}})", {}},
      // Presence.
      {"çevrimiçi", R"({"tip":"cihaz_cevrimici","cihazId":"B"})", {"durum|B|100|-|lan=0"}},
      {"çevrimiçi boş", R"({"tip":"cihaz_cevrimici","cihazId":""})", {}},
      {"adres yanıtı", R"({"tip":"adres_yaniti","cihazId":"B","cevrimici":true,"ayniAgda":true,"yerelIp":" 192.168.1.5 ","yerelPort":34801})",
       {"durum|B|101|192.168.1.5|lan=1"}},
      {"adres yanıtı ipsiz", R"({"tip":"adres_yaniti","cihazId":"B","ayniAgda":true})", {"durum|B|001|-|lan=0"}},
      {"adres yanıtı port metin", R"({"tip":"adres_yaniti","cihazId":"B","yerelPort":"x"})", {}},
      // People search.
      {"arama", R"({"tip":"kullanici_ara_sonuc","sonuclar":[{"kullaniciAdi":"ali","cihazlar":[{"cihazId":"c","cevrimici":true},{"cihazId":"d"}]}]})",
       {"arama|ali/2/1"}},
      {"arama boş", R"({"tip":"kullanici_ara_sonuc"})", {"arama|"}},
      {"arama öğe nesne değil", R"({"tip":"kullanici_ara_sonuc","sonuclar":[{"kullaniciAdi":"a"},5]})", {}},
      // Announcements and versions.
      {"duyuru", R"({"tip":"sunucu_mesaji","baslik":"Bakım","govde":"Yarın"})", {"duyuru|Bakım|Yarın"}},
      {"duyuru boş", R"({"tip":"sunucu_mesaji"})", {"duyuru||"}},
      {"sürüm", R"({"tip":"yeni_surum_var","kod":418.7})", {"surum|beta 418||418|0"}},
      {"sürüm tam", R"({"tip":"yeni_surum_var","kod":5,"ad":"5.0","indirmeLinki":"https://x/y","zorunlu":true})",
       {"surum|5.0|https://x/y|5|1"}},
      {"sürüm kodsuz", R"({"tip":"yeni_surum_var","ad":"5.0"})", {}},
      // Session.
      {"kayıt onayı geçersiz", R"({"tip":"kayit_onay","cihazId":"A","oturumGecersiz":true})", {"oturumGecersiz=1"}},
      {"kayıt onayı", R"({"tip":"kayit_onay","cihazId":"A","oturumGecersiz":false})", {}},
  };
  for (const Satir &s : tablo) {
    SCOPED_TRACE(s.ad);
    // A new service for every row, so pending requests and presence reports from one row cannot
    // change the next. The stores and the clock are shared by the rows.
    InternetEslesmeServisi servis(QStringLiteral("Ben"), QStringLiteral("A"), {}, {}, {}, QStringLiteral("pc"),
                                  tercihler, gizli, secenek());
    if (s.hazirla)
      s.hazirla(servis);
    // Built after the setup, so that its changes are not recorded, and destroyed before the
    // service because it is declared later.
    Kayitci k(servis);
    // Moves the clock away from the moment the service was built. Otherwise the check of the last
    // message time could pass on a value set at construction.
    saat_.ilerlet(1000);
    // Hands the frame straight to the dispatcher, with no connection. The list is compared right
    // after, so publishing has to happen within this call.
    servis.mesajGeldi(QString::fromUtf8(s.cerceve));
    EXPECT_EQ(k.olaylar, s.beklenen);
    // Whatever the frame held, it was a sign of life.
    EXPECT_EQ(servis.sonMesajZamaniMs(), saat_.simdiMs());
  }
}

// Follows a session key from the message that brings it to the two stores: the key belongs in the
// secret store, and the id of the device it was issued to in the preferences.
TEST_F(Dagitici, OturumAnahtariYalnizcaVerildigiCihazaVeDepoya) {
  InternetEslesmeServisi s(QStringLiteral("Ben"), QStringLiteral("A"), {}, {}, {}, QStringLiteral("pc"), tercihler,
                           gizli, secenek());
  s.mesajGeldi(R"({"tip":"kayit_onay","oturumAnahtari":"","cihazId":"A"})");
  EXPECT_FALSE(s.oturumAnahtariVar());
  // The key is issued to Z although this service runs as A. The session id has to follow the
  // message, not the service's own id.
  s.mesajGeldi(R"({"tip":"oturum_anahtari","oturumAnahtari":"k1","cihazId":"Z"})");
  EXPECT_TRUE(s.oturumAnahtariVar());
  EXPECT_EQ(s.oturumCihazId(), QStringLiteral("Z"));
  // Both ids are present here, and oturumCihazId wins over cihazId: the session belongs to Y, not
  // A. The new key k2 also replaces k1.
  s.mesajGeldi(R"({"tip":"kayit_onay","oturumAnahtari":"k2","oturumCihazId":"Y","cihazId":"A"})");
  EXPECT_EQ(s.oturumCihazId(), QStringLiteral("Y"));
  // Storing finishes after mesajGeldi has returned, so the test polls for the value. ASSERT ends
  // the test here if it never arrives, since the checks below depend on the stores having been
  // written.
  ASSERT_TRUE(test::bekleKadar([&] { return tercihler.metin(QStringLiteral("oturum_cihaz")) == QStringLiteral("Y"); }));
  // The key went to the secret store (here its file, without D-Bus), not to the preferences.
  EXPECT_FALSE(tercihler.iceriyor(QStringLiteral("oturum_anahtari")));
  // Reads back the later key, which shows that k1 was overwritten and not kept.
  EXPECT_EQ(test::tamamla(gizli.oku(QStringLiteral("oturum_anahtari"))), QStringLiteral("k2"));
}

// A key found in the preferences is moved on start: afterwards it is usable, gone from the
// preferences and present in the secret store with the same value.
TEST_F(Dagitici, DuzMetinAnahtarGizliDepoyaTasinir) {
  // Both writes are awaited before the service is built, so the old state is in place when baslat
  // looks for it.
  ASSERT_TRUE(test::tamamla(tercihler.metinYaz(QStringLiteral("oturum_anahtari"), QStringLiteral("eski"))));
  // The session's device is the same A that the service is built with below, so the stored key
  // belongs to this device.
  ASSERT_TRUE(test::tamamla(tercihler.metinYaz(QStringLiteral("oturum_cihaz"), QStringLiteral("A"))));
  InternetEslesmeServisi s(QStringLiteral("Ben"), QStringLiteral("A"), {}, {}, {}, QStringLiteral("pc"), tercihler,
                           gizli, secenek());
  // baslat loads the key; the unreachable primary then fails fast.
  test::tamamla(s.baslat());
  EXPECT_TRUE(s.oturumAnahtariVar());
  EXPECT_FALSE(tercihler.iceriyor(QStringLiteral("oturum_anahtari")));
  EXPECT_EQ(test::tamamla(gizli.oku(QStringLiteral("oturum_anahtari"))), QStringLiteral("eski"));
  // Waits for the shutdown to finish while the service and the stores it refers to still exist.
  test::tamamla(s.durdur());
}

// Reply slots: a caller takes a slot first, and a later message fills it. Being answered and
// having a value are separate: a slot can be answered with nothing, which is why yanitlandiMi is
// checked as well as the result.
TEST_F(Dagitici, YanitYuvalariVeBekleyenler) {
  InternetEslesmeServisi s(QStringLiteral("Ben"), QStringLiteral("A"), {}, {}, {}, QStringLiteral("pc"), tercihler,
                           gizli, secenek());
  // User information: the waiter under "cihaz:" + hedefCihazId, not the one of the user id.
  auto cihazdan = s.kullaniciBilgiBekleyeni(QStringLiteral("cihaz:X"));
  auto kullanicidan = s.kullaniciBilgiBekleyeni(QStringLiteral("u1"));
  // The message matches both waiters, by device X and by user u1. The device key takes precedence,
  // so the second slot stays open for its own reply.
  s.mesajGeldi(R"({"tip":"kullanici_bilgi_sonuc","hedefCihazId":"X","kullaniciId":"u1","isim":"Ali"})");
  EXPECT_TRUE(cihazdan->yanitlandiMi());
  EXPECT_FALSE(kullanicidan->yanitlandiMi());
  // The slot is already filled, so this gives the stored object; the short limit just keeps a
  // failing test from hanging.
  EXPECT_EQ(test::tamamla(YanitYuvasi::bekle(cihazdan, 10))->value(QStringLiteral("isim")).toString(), QStringLiteral("Ali"));
  // No device id this time, so the user id picks the waiter. "Not found" still completes the slot,
  // with an empty value, so the caller need not wait for its timeout.
  s.mesajGeldi(R"({"tip":"kullanici_bilgi_sonuc","kullaniciId":"u1","bulunamadi":true})");
  EXPECT_TRUE(kullanicidan->yanitlandiMi());
  EXPECT_EQ(test::tamamla(YanitYuvasi::bekle(kullanicidan, 10)), std::nullopt);
  // Relay credentials: the whole message when ok, none otherwise; nothing without a waiter.
  auto turn = s.turnKimlikYuvasi();
  s.mesajGeldi(R"({"tip":"turn_kimlik_sonuc","ok":false})");
  EXPECT_TRUE(turn->yanitlandiMi());
  EXPECT_EQ(test::tamamla(YanitYuvasi::bekle(turn, 10)), std::nullopt);
  // The earlier slot has already been answered, so this reply finds no one waiting. It has to pass
  // without effect or error.
  s.mesajGeldi(R"({"tip":"turn_kimlik_sonuc","ok":true,"url":"turn:x"})");
  // A request without a connection gets no answer at once.
  EXPECT_EQ(test::tamamla(s.yanitliIstek(QStringLiteral("hesap_durum"), {{QStringLiteral("tip"), QStringLiteral("hesap_durum_sorgu")}}, 1000)),
            std::nullopt);
}

// How old a presence report may be for each reader, on the local clock.
TEST_F(Dagitici, VarlikOnbellegiYaslari) {
  // One age with the answer expected from each reader. The limits differ per reader, so the same
  // report can be too old for one and still valid for another.
  struct Durum {
    qint64 yasMs;
    bool taze;                   // tazeDurum (at most 6 s)
    // An empty value means the report is too old to say anything, which is not the same as false,
    // a device known to be offline.
    std::optional<bool> cevrimici; // sunucuCevrimiciMi of the online report (60 s)
    bool uyuyor;                 // sunucuUyuyorMu of the asleep report (180 s)
  };
  // The limits are inclusive: 6'000 ms is still fresh and 6'001 is not, 180'000 still counts as
  // asleep and 180'001 does not. At 60'000 the online report still holds, and at 61'000 it is
  // gone.
  const Durum tablo[] = {
      {6'000, true, true, true},      {6'001, false, true, true},      {60'000, false, true, true},
      {61'000, false, std::nullopt, true}, {179'000, false, std::nullopt, true}, {180'000, false, std::nullopt, true},
      {180'001, false, std::nullopt, false},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.yasMs);
    // The clock keeps running from row to row, so a new service is needed to give both reports the
    // current time. Only the distance covered by the next ilerlet then counts as their age.
    InternetEslesmeServisi s(QStringLiteral("Ben"), QStringLiteral("A"), {}, {}, {}, QStringLiteral("pc"), tercihler,
                             gizli, secenek());
    s.mesajGeldi(R"({"tip":"cihaz_cevrimici","cihazId":"B"})");
    // U is offline and asleep, the one state that sunucuUyuyorMu answers with true. B and U are
    // reported at the same clock time, so one step ages both.
    s.mesajGeldi(R"({"tip":"adres_yaniti","cihazId":"U","cevrimici":false,"uyuyor":true})");
    saat_.ilerlet(d.yasMs);
    EXPECT_EQ(s.tazeDurum(QStringLiteral("B")).has_value(), d.taze);
    EXPECT_EQ(s.sunucuCevrimiciMi(QStringLiteral("B")), d.cevrimici);
    EXPECT_EQ(s.sunucuUyuyorMu(QStringLiteral("U")), d.uyuyor);
    // An online report is never "asleep"; nothing is known of a device never reported.
    EXPECT_FALSE(s.sunucuUyuyorMu(QStringLiteral("B")));
    EXPECT_EQ(s.sunucuCevrimiciMi(QStringLiteral("X")), std::nullopt);
    EXPECT_FALSE(s.tazeDurum(QStringLiteral("X")).has_value());
  }
}

TEST_F(Dagitici, SifreOzetiVeDavetMetni) {
  // The digest: the domain separator, the requesting device's id, ":" and the trimmed password.
  const QString beklenen = QString::fromLatin1(
      QCryptographicHash::hash("kavilo-eslesme:A:4711", QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(InternetEslesmeServisi::sifreOzeti(QStringLiteral("A"), QStringLiteral("  4711 ")), beklenen);
  // A password of blanks is empty once trimmed. It gives no digest at all, so it cannot pass for a
  // real password.
  EXPECT_EQ(InternetEslesmeServisi::sifreOzeti(QStringLiteral("A"), QStringLiteral("   ")), std::nullopt);
  // Pins the length of the prefix: "kavilo-eslesme:" is 6 + 1 + 7 + 1 = 15 characters. QByteArray
  // stops at the first zero byte, so the terminator is not counted.
  EXPECT_EQ(QByteArray(InternetEslesmeServisi::kSifreOzetiOnEki).size(), 15);
  // The quotes in the device name make sure that the invitation text escapes it properly.
  InternetEslesmeServisi s(QStringLiteral("Masa \"1\""), QStringLiteral("A"), {}, {}, {}, QStringLiteral("pc"),
                           tercihler, gizli, secenek());
  // The invitation keeps its order: the three first, an extra under one of them in place.
  EXPECT_EQ(s.davetMetniUret({{QStringLiteral("ip"), QStringLiteral("192.168.1.5")},
                              {QStringLiteral("cihazAdi"), QStringLiteral("Salon")},
                              {QStringLiteral("port"), 34801}}),
            QStringLiteral(R"({"tip":"kavilo_davet_v2","cihazId":"A","cihazAdi":"Salon","ip":"192.168.1.5","port":34801})"));
  // Without extras the service's own name is used. The text is compared literally, and cihazId
  // before cihazAdi is not the alphabetical order a QJsonObject would write, so the order is part
  // of the format.
  EXPECT_EQ(s.davetMetniUret(), QStringLiteral(R"({"tip":"kavilo_davet_v2","cihazId":"A","cihazAdi":"Masa \"1\""})"));
  const auto coz = [](const char *metin) { return InternetEslesmeServisi::davetiCoz(QString::fromUtf8(metin)); };
  // A numeric id is accepted and turned into text, so later code can treat ids as strings. An
  // array as id is refused below.
  EXPECT_EQ(coz(R"({"tip":"kavilo_davet_v2","cihazId":1234})")->value(QStringLiteral("cihazId")).toString(),
            QStringLiteral("1234"));
  // Fields the reader does not know are kept in the decoded object, which is how extras such as ip
  // and port reach the other side.
  EXPECT_EQ(coz(R"({"tip":"kavilo_davet_v2","cihazId":"A","cihazAdi":"X","ek":1})")->value(QStringLiteral("ek")).toInt(), 1);
  // Refused for an older type, a missing, empty or non-scalar id, text that is not JSON, JSON that
  // is not an object, and no text at all.
  for (const char *kotu : {R"({"tip":"kavilo_davet_v1","cihazId":"A"})", R"({"tip":"kavilo_davet_v2"})",
                           R"({"tip":"kavilo_davet_v2","cihazId":""})", R"({"tip":"kavilo_davet_v2","cihazId":[1]})",
                           "kavilo_davet_v2", "[1]", ""})
    EXPECT_EQ(coz(kotu), std::nullopt) << kotu;
  // Well-formed and of the right type, with 65,536 filler characters plus the surrounding fields.
  // Its size is thus the one reason left to refuse it.
  const QString buyuk = QStringLiteral(R"({"tip":"kavilo_davet_v2","cihazId":"A","d":")") + QString(64 * 1024, u'a') +
                        QStringLiteral(R"("})");
  EXPECT_EQ(InternetEslesmeServisi::davetiCoz(buyuk), std::nullopt);
}

TEST_F(Dagitici, CevrimdisiKuyrukOtuzZarfIlkiDuser) {
  InternetEslesmeServisi s(QStringLiteral("Ben"), QStringLiteral("A"), {}, {}, {}, QStringLiteral("pc"), tercihler,
                           gizli, secenek());
  // The service was never started, so these signals cannot be sent and go to the queue. One more
  // than the limit is sent to reach the overflow.
  for (int n = 1; n <= 31; ++n)
    s.webrtcSinyalGonder(QStringLiteral("B"), {{QStringLiteral("n"), n}});
  // 31 signals leave 30 entries: the queue stays at its limit instead of growing while offline.
  EXPECT_EQ(s.kuyrukUzunlugu(), 30);
  EXPECT_FALSE(s.bagli());
  // A wait of zero milliseconds reports the current state, which is not connected.
  EXPECT_TRUE(test::tamamla(s.baglantiBekle(0)) == false);
}

} // namespace
