// The connection-state decision as a table over its inputs, and the last-known
// connection record's rules (kinds, windows, the debounced write) on a fake clock.
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/lan_ag/son_bilinen_baglanti.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
namespace sb = kavilo::son_bilinen;

namespace {

using D = CihazBaglantiDurumu;

// The inputs of one row; what the decision records is kept.
struct Girdiler final : BaglantiDurumuGirdileri {
  // These defaults describe a paired device that nothing has seen: services ready, no link, no
  // server answer, no remembered kind. A row whose setter does nothing, such as "never seen
  // anywhere", therefore has to end in yok, and each other row changes just the inputs it is
  // about.
  bool hazir = true, lan = false, webrtc = false, uyuyor = false, basarisiz = false, dogrulandi = false,
       pencere = false, kirmizi = true;
  std::optional<bool> cevrimici;
  std::optional<int> son;
  // It is mutable because the interface makes kaydet const, while the fake has to remember what
  // was recorded and in which order.
  mutable QList<int> kayitlar;

  bool servislerHazir() const override { return hazir; }
  bool lanUzerindeMi(const QString &) const override { return lan; }
  bool webrtcBagliMi(const QString &) const override { return webrtc; }
  bool sunucudaUyuyorMu(const QString &) const override { return uyuyor; }
  std::optional<bool> sunucuCevrimiciMi(const QString &) const override { return cevrimici; }
  bool erisimBasarisizMi(const QString &) const override { return basarisiz; }
  bool dogrulandiMi(const QString &) const override { return dogrulandi; }
  bool acilisPenceresindeMi() const override { return pencere; }
  std::optional<int> sonDurum(const QString &) const override { return son; }
  bool kirmiziGosterilsinMi(const QString &) const override { return kirmizi; }
  void kaydet(const QString &, int tur) const override { kayitlar << tur; }
};

// The default device has a token and an intact pairing, so a row gets past the pairing checks
// unless it asks for a broken one or passes an empty token.
Cihaz cihaz(bool koptu = false, QString token = QString(64, u'a')) {
  Cihaz c;
  c.cihazId = QStringLiteral("c");
  c.guvenToken = std::move(token);
  c.eslesmeKoptu = koptu;
  return c;
}

} // namespace

TEST(BaglantiDurumu, DokuzSiraliDenemeTablosu) {
  struct Satir {
    const char *ad;
    std::function<void(Girdiler &)> kur;
    Cihaz c;
    D beklenen;
    // The kinds the decision must hand to kaydet, in order; an empty list means it must record
    // nothing. Only the live links record: 1 for the LAN and 2 for WebRTC. "Online on the server"
    // also yields internet but leaves no record.
    QList<int> kayit;
  };
  // Rows that set two inputs pin the order of the checks. With both lan and webrtc set the result
  // is lan and just 1 is recorded, and webrtc beats uyuyor in the next row. Moving a check in the
  // decision should make one of these pairs fail.
  const std::vector<Satir> satirlar{
      {"broken pairing while on the LAN", [](Girdiler &g) { g.lan = true; }, cihaz(true), D::yok, {}},
      {"no token while on the LAN", [](Girdiler &g) { g.lan = true; }, cihaz(false, QString()), D::yok, {}},
      {"services not made", [](Girdiler &g) { g.hazir = false, g.lan = true; }, cihaz(), D::yok, {}},
      {"LAN and WebRTC", [](Girdiler &g) { g.lan = true, g.webrtc = true; }, cihaz(), D::lan, {1}},
      {"WebRTC while asleep on the server", [](Girdiler &g) { g.webrtc = true, g.uyuyor = true; }, cihaz(),
       D::internet, {2}},
      {"asleep", [](Girdiler &g) { g.uyuyor = true; }, cihaz(), D::uyuyor, {}},
      {"online on the server", [](Girdiler &g) { g.cevrimici = true; }, cihaz(), D::internet, {}},
      {"online but an access failed 30 s ago", [](Girdiler &g) { g.cevrimici = true, g.basarisiz = true; }, cihaz(),
       D::yok, {}},
      {"start window, last LAN", [](Girdiler &g) { g.pencere = true, g.son = 1; }, cihaz(), D::internet, {}},
      {"start window, last internet", [](Girdiler &g) { g.pencere = true, g.son = 2; }, cihaz(), D::internet, {}},
      {"start window, last asleep", [](Girdiler &g) { g.pencere = true, g.son = 3; }, cihaz(), D::uyuyor, {}},
      {"start window, last offline", [](Girdiler &g) { g.pencere = true, g.son = 0; }, cihaz(), D::yok, {}},
      {"start window, nothing known (13 h old)", [](Girdiler &g) { g.pencere = true; }, cihaz(), D::yok, {}},
      {"verified already: the window does not count", [](Girdiler &g) { g.pencere = true, g.son = 1, g.dogrulandi = true; },
       cihaz(), D::yok, {}},
      {"WebRTC seen less than 8 s ago", [](Girdiler &g) { g.kirmizi = false; }, cihaz(), D::internet, {}},
      {"never seen anywhere", [](Girdiler &) {}, cihaz(), D::yok, {}},
  };
  for (const Satir &s : satirlar) {
    // Fresh inputs for each row, otherwise kayitlar and the flags of an earlier row would leak
    // into this one.
    Girdiler g;
    s.kur(g);
    EXPECT_EQ(baglantiDurumuKarar(s.c, g), s.beklenen) << s.ad;
    EXPECT_EQ(g.kayitlar, s.kayit) << s.ad;
  }
}

TEST(BaglantiDurumu, ServisYokkenHerCihazYok) {
  // No LAN service in this process: every device is not reachable.
  EXPECT_EQ(baglantiDurumu(cihaz()), D::yok);
}

TEST(SonBilinenBaglanti, KayitKurallariTablosu) {
  struct Satir {
    std::optional<sb::Girdi> eski;
    int yeni;
    qint64 simdi;
    bool kaydedilir;
  };
  const qint64 t = 1'000'000;
  // The rows show that the wait depends on the direction. LAN to internet is refused after 60 s
  // and accepted after 200 s, internet to LAN is accepted after 1 ms, and leaving asleep needs no
  // long wait either. Repeating the same kind is refused at 299,999 ms and accepted at 300,000, so
  // a steady link does not rewrite its record each time.
  for (const Satir s : {Satir{std::nullopt, 2, t, true}, Satir{sb::Girdi{1, t}, 2, t + 60'000, false},
                        Satir{sb::Girdi{1, t}, 2, t + 200'000, true}, Satir{sb::Girdi{3, t}, 2, t + 1'000, true},
                        Satir{sb::Girdi{2, t}, 1, t + 1, true}, Satir{sb::Girdi{2, t}, 2, t + 299'999, false},
                        Satir{sb::Girdi{2, t}, 2, t + 300'000, true}}) {
    EXPECT_EQ(sb::kaydedilsinMi(s.eski, s.yeni, s.simdi), s.kaydedilir)
        << (s.eski ? s.eski->tur : -1) << "→" << s.yeni << " +" << (s.simdi - t);
  }
  const qint64 saat12 = sb::kGecerlilikMs;
  // The age limit is inclusive: a record exactly kGecerlilikMs old still gives its kind, and one
  // millisecond more gives nothing.
  EXPECT_EQ(sb::gecerliTur(sb::Girdi{1, t}, t + saat12), 1) << "exactly 12 h still counts";
  EXPECT_EQ(sb::gecerliTur(sb::Girdi{1, t}, t + saat12 + 1), std::nullopt);
  EXPECT_EQ(sb::gecerliTur(sb::Girdi{4, t}, t), std::nullopt) << "a kind outside 0-3";
}

TEST(SonBilinenBaglanti, YuklemeHatadaDurur) {
  struct Satir {
    const char *metin;
    QStringList yuklenen;
    bool hata;
  };
  // Parsing stops at the first bad entry but keeps what it has already read. In the third row "a"
  // is loaded, "b" is text and fails, and the valid "c" after it is not reached. In the last row
  // 9e20 is beyond the 64-bit range (about 9.2e18), so it counts as an error instead of being
  // converted.
  for (const Satir &s : {Satir{R"({"a":[1,1700000000000.9],"b":[2,5]})", {"a", "b"}, false},
                        Satir{"değil json", {}, true},
                        Satir{R"({"a":[1,5],"b":"x","c":[1,5]})", {"a"}, true},
                        Satir{R"({"a":[1,5],"b":[1,9e20]})", {"a"}, true}}) {
    sb::Harita h;
    const std::optional<QString> hata = sb::coz(QString::fromUtf8(s.metin), h);
    EXPECT_EQ(hata.has_value(), s.hata) << s.metin;
    QStringList anahtarlar = h.keys();
    // Sorted so that the comparison does not depend on the map's own key order.
    anahtarlar.sort();
    EXPECT_EQ(anahtarlar, s.yuklenen) << s.metin;
  }
  sb::Harita h;
  // The returned optional holds the error, so an empty one means success. The fraction of the time
  // is cut off, not rounded: 1700000000000.9 becomes 1700000000000.
  ASSERT_FALSE(sb::coz(QStringLiteral(R"({"a":[1,1700000000000.9]})"), h));
  EXPECT_EQ(h.value(QStringLiteral("a")), (sb::Girdi{1, 1700000000000}));
}

TEST(SonBilinenBaglanti, PencereDogrulamaVeTekYazim) {
  GeciciEv ev;
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  // The class keeps its state in statics shared by the whole process, so the test clears it here
  // and again at its end.
  SonBilinenBaglanti::testIcinSifirla();
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  const qint64 eski = saat.simdiMs() - 13LL * 3600 * 1000;
  // One record is 13 h old, past the 12 h limit, and the other 7,200,000 ms, which is 2 h, so
  // loading must treat them differently.
  tamamla(depo.metinYaz(QString::fromLatin1(sb::kAnahtar),
                        QStringLiteral(R"({"eski":[1,%1],"yeni":[3,%2]})").arg(eski).arg(saat.simdiMs() - 7'200'000)));
  tamamla(SonBilinenBaglanti::yukle(depo));
  EXPECT_EQ(SonBilinenBaglanti::sonDurum(QStringLiteral("eski")), std::nullopt) << "13 h old";
  EXPECT_EQ(SonBilinenBaglanti::sonDurum(QStringLiteral("yeni")), 3);

  EXPECT_TRUE(SonBilinenBaglanti::acilisPenceresindeMi());
  // The start window lasts 25 s and its end is exclusive: open at 24,999 ms, closed one
  // millisecond later.
  saat.ilerlet(24'999);
  EXPECT_TRUE(SonBilinenBaglanti::acilisPenceresindeMi());
  saat.ilerlet(1);
  EXPECT_FALSE(SonBilinenBaglanti::acilisPenceresindeMi());

  // Ten records within 2 s: one write, 3 s after the last.
  const QString once = depo.metin(QString::fromLatin1(sb::kAnahtar)).value_or(QString());
  EXPECT_FALSE(SonBilinenBaglanti::dogrulandiMi(QStringLiteral("c0")));
  for (int i = 0; i < 10; ++i) {
    // The records fall at 0, 200, up to 1,800 ms, and the loop leaves the clock at 2,000. Each one
    // pushes the write back, so it is due at 1,800 + 3,000 = 4,800 ms. The 2,799 ms step below
    // stops at 4,799, and the next single millisecond reaches it.
    SonBilinenBaglanti::kaydet(QStringLiteral("c%1").arg(i), 1);
    saat.ilerlet(200);
  }
  EXPECT_TRUE(SonBilinenBaglanti::dogrulandiMi(QStringLiteral("c0")));
  saat.ilerlet(2'799);
  // Gives a write that came due too early the chance to run, so that the unchanged text below
  // proves something.
  olaylariIsle();
  EXPECT_EQ(depo.metin(QString::fromLatin1(sb::kAnahtar)), once);
  saat.ilerlet(1);
  ASSERT_TRUE(bekleKadar([&] { return depo.metin(QString::fromLatin1(sb::kAnahtar)) != once; }));
  sb::Harita yazilan;
  ASSERT_FALSE(sb::coz(*depo.metin(QString::fromLatin1(sb::kAnahtar)), yazilan));
  // Ten new records plus the two loaded ones. The 13 h old "eski" is still written back although
  // sonDurum no longer reports it: age limits reading, not storage.
  EXPECT_EQ(yazilan.size(), 12);
  EXPECT_EQ(yazilan.value(QStringLiteral("c9")).tur, 1);

  // LAN then internet 60 s later keeps LAN; at 200 s it becomes internet.
  const qint64 t0 = yazilan.value(QStringLiteral("c9")).anMs;
  // The clock already stands 3 s after c9's record because of the debounce, so this step makes the
  // distance exactly 60 s. The 140 s step further down brings it to 200 s.
  saat.ilerlet(60'000 - 3'000);
  SonBilinenBaglanti::kaydet(QStringLiteral("c9"), 2);
  EXPECT_EQ(SonBilinenBaglanti::sonDurum(QStringLiteral("c9")), 1);
  saat.ilerlet(140'000);
  SonBilinenBaglanti::kaydet(QStringLiteral("c9"), 2);
  EXPECT_EQ(SonBilinenBaglanti::sonDurum(QStringLiteral("c9")), 2);
  saat.ilerlet(3'000);
  // The write finishes asynchronously, hence the polling. A time later than t0 shows that the
  // accepted change stored a new moment along with the new kind.
  ASSERT_TRUE(bekleKadar([&] {
    sb::Harita h;
    sb::coz(depo.metin(QString::fromLatin1(sb::kAnahtar)).value_or(QString()), h);
    return h.value(QStringLiteral("c9")).tur == 2 && h.value(QStringLiteral("c9")).anMs > t0;
  }));
  SonBilinenBaglanti::testIcinSifirla();
}
