// Last-opened times of devices: what a stored text loads as, the stamp and its save,
// one read per process.

#include "servisler/cihaz_son_acilma.h"

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {
// The times are static and the service holds a raw pointer to depo. The destructor therefore takes
// the pointer back before the members go. ev is declared before depo because the store's path
// comes from it.
struct Ortam {
  Ortam() : depo(ev.yol() + "/tercihler.json") {
    CihazSonAcilma::testIcinSifirla();
    CihazSonAcilma::depoAyarla(&depo);
  }
  ~Ortam() {
    CihazSonAcilma::depoAyarla(nullptr);
    CihazSonAcilma::testIcinSifirla();
  }
  test::GeciciEv ev;
  TercihDeposu depo;
};
} // namespace

TEST(CihazSonAcilma, SaklananMetinYuklenir) {
  struct Durum {
    const char *ad;
    std::optional<QString> metin; // none: the preference is absent
    // In the mixed row 1.7e12 becomes 1700000000000 and 42 stays, while the text "5", the null and
    // the array are left out one by one without losing the good entries.
    CihazSonAcilma::Harita beklenen;
  } tablo[] = {
      {"yok", std::nullopt, {}},
      {"bos", QStringLiteral("{}"), {}},
      {"reel sayi tam olur, metin atilir", QStringLiteral(R"({"a":1.7e12,"b":"5","c":42,"d":null,"e":[1]})"),
       {{QStringLiteral("a"), 1'700'000'000'000}, {QStringLiteral("c"), 42}}},
      {"dizi", QStringLiteral("[]"), {}},
      {"json degil", QStringLiteral("{a:"), {}},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    // A new environment for each row resets the service; otherwise its one read per process would
    // leave the later rows with the first row's result.
    Ortam o;
    if (d.metin) {
      ASSERT_TRUE(test::tamamla(o.depo.metinYaz(CihazSonAcilma::kTercih, *d.metin)));
    }
    test::tamamla(CihazSonAcilma::yukle());
    // Text that cannot be used still counts as loaded, with an empty map.
    EXPECT_TRUE(CihazSonAcilma::yuklendi());
    EXPECT_EQ(CihazSonAcilma::zamanlar().deger(), d.beklenen);
    EXPECT_EQ(CihazSonAcilma::zaman(QStringLiteral("hic")), 0);
  }
}

TEST(CihazSonAcilma, IsaretleOnceYuklerVeSaklar) {
  Ortam o;
  // A fixed clock makes the stamp an exact number to compare with.
  SahteSaat sahte(1'750'000'000'123);
  SaatKapsami kapsam(sahte);
  ASSERT_TRUE(test::tamamla(o.depo.metinYaz(CihazSonAcilma::kTercih, QStringLiteral(R"({"eski":1000})"))));
  int degisim = 0;
  QObject baglam;
  Abonelik ab = CihazSonAcilma::zamanlar().dinle(&baglam, [&](const CihazSonAcilma::Harita &) { ++degisim; });

  // A stamp before any load keeps the stored times.
  test::tamamla(CihazSonAcilma::isaretle(QStringLiteral("yeni")));
  EXPECT_EQ(CihazSonAcilma::zaman(QStringLiteral("eski")), 1000);
  EXPECT_EQ(CihazSonAcilma::zaman(QStringLiteral("yeni")), 1'750'000'000'123);
  const QJsonObject saklanan =
      QJsonDocument::fromJson(o.depo.metin(CihazSonAcilma::kTercih).value_or(QString()).toUtf8()).object();
  EXPECT_EQ(saklanan.value("yeni").toInteger(), 1'750'000'000'123);
  EXPECT_EQ(saklanan.value("eski").toInteger(), 1000);
  // Parsing would accept an exponent form as well, so the text itself is searched for all 13
  // digits.
  EXPECT_TRUE(o.depo.metin(CihazSonAcilma::kTercih)->contains(QStringLiteral("1750000000123")));

  // An empty id changes nothing; a second load reads nothing, even after a change.
  const int once = degisim;
  test::tamamla(CihazSonAcilma::isaretle(QString()));
  // Written behind the service's back: if the second load did read the store, "baska" would appear
  // and the listener would be called.
  ASSERT_TRUE(test::tamamla(o.depo.metinYaz(CihazSonAcilma::kTercih, QStringLiteral(R"({"baska":5})"))));
  test::tamamla(CihazSonAcilma::yukle());
  test::olaylariIsle(20);
  EXPECT_EQ(degisim, once);
  EXPECT_EQ(CihazSonAcilma::zaman(QStringLiteral("baska")), 0);
  // Just "eski" and "yeni": neither the empty id nor the late "baska" got in.
  EXPECT_EQ(CihazSonAcilma::zamanlar().deger().size(), 2);
}
