// Push wake-ups: the message read from standard input (its bounds and types), what the
// handler does with each kind with and without a running copy, and the headless run's
// serving loop (its quiet limit and its maximum) on a SahteSaat.

#include "baslangic/arkaplan_mesaji.h"
#include "baslangic/basiz_uyandirma.h"

#include "cekirdek/saat.h"
#include "baslangic/baslangic_yardimcisi.h"
#include "destek/test_ortami.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

TEST(ArkaplanMesaji, Okuma) {
  struct Durum {
    const char *ad;
    QByteArray metin;
    bool gecerli;
  };
  const Durum durumlar[] = {
      {"uyan", R"({"data":{"tip":"uyan","neden":"webrtc_sinyal"}})", true},
      {"bildirimli haber", R"({"data":{"tip":"haber"},"notification":{"title":"x"}})", true},
      {"data yok", R"({})", true},
      {"nesne değil", R"([1])", false},
      {"json değil", "{", false},
      {"sayı değeri", R"({"data":{"tip":1}})", false},
      {"iç nesne değeri", R"({"data":{"tip":{"a":"b"}}})", false},
      {"data dizi", R"({"data":["uyan"]})", false},
      {"notification metin", R"({"data":{},"notification":"x"})", false},
      {"64 KiB üstü", "{\"data\":{\"tip\":\"" + QByteArray(70'000, 'a') + "\"}}", false},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    QString hata;
    const auto m = pushMesajiCoz(d.metin, &hata);
    EXPECT_EQ(m.has_value(), d.gecerli) << hata.toStdString();
  }
  EXPECT_TRUE(pushMesajiCoz(R"({"data":{"tip":"haber"},"notification":{}})")->bildirimVar);
}

TEST(ArkaplanMesaji, EylemTablosu) {
  struct Durum {
    const char *ad;
    QMap<QString, QString> data;
    bool bildirim;
    bool kopyaVar;
    const char *eylem;
  };
  const Durum durumlar[] = {
      {"uyan, kopya var", {{u"tip"_s, u"uyan"_s}}, false, true, "porta"},
      {"uyan, kopya yok", {{u"tip"_s, u"uyan"_s}}, false, false, "basiz"},
      {"haber, kopya var", {{u"tip"_s, u"haber"_s}, {u"gonderenCihazId"_s, u"B"_s}}, false, true, "porta"},
      {"haber, kopya yok", {{u"tip"_s, u"haber"_s}}, false, false, "gosterilmedi"},
      {"bildirimli haber", {{u"tip"_s, u"haber"_s}}, true, true, "yok"},
      {"tip yok", {}, false, true, "yok"},
      {"başka tip", {{u"tip"_s, u"yok"_s}}, false, true, "yok"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    int porta = 0, basiz = 0;
    QJsonObject giden;
    FcmKancalari k;
    k.portaGonder = [&](QJsonObject v) -> QCoro::Task<bool> {
      ++porta;
      giden = v;
      co_return d.kopyaVar;
    };
    k.basizUyandir = [&]() -> QCoro::Task<void> {
      ++basiz;
      co_return;
    };
    PushMesaji m{d.data, d.bildirim};
    EXPECT_EQ(test::tamamla(fcmArkaplanMesaji(m, k)), QString::fromLatin1(d.eylem));
    EXPECT_EQ(basiz, QString::fromLatin1(d.eylem) == u"basiz"_s ? 1 : 0);
    if (d.data.value(u"tip"_s) == u"haber"_s && porta) {
      EXPECT_EQ(giden.value(u"gonderenCihazId"_s).toString(), d.data.value(u"gonderenCihazId"_s));
    }
  }
  // Markup in the texts reaches the log as text.
  test::GunlukYakalayici g;
  FcmKancalari k;
  k.portaGonder = [](QJsonObject) -> QCoro::Task<bool> { co_return true; };
  test::tamamla(fcmArkaplanMesaji(PushMesaji{{{u"neden"_s, u"<b>x</b>"_s}}, false}, k));
  EXPECT_TRUE(g.iceriyor("&lt;b&gt;x&lt;/b&gt;"));
}

// The serving loop on a fake clock: no peer ends after 45 s (15 polls), a peer for ten
// minutes is served 300 s, a peer that leaves at 60 s lets it end at about 105 s.
TEST(BasizUyandirma, SessizlikVeEnCokSure) {
  struct Durum {
    const char *ad;
    qint64 bagliSonMs; // peers connected until then
    qint64 beklenenMs;
  };
  const Durum durumlar[] = {
      {"kimse yok", 0, 45'000},
      {"on dakika", 600'000, 300'000},
      {"60 s", 60'000, 105'000},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    SahteSaat s;
    SaatKapsami kapsam(s);
    const qint64 bas = s.monotonMs();
    std::optional<qint64> sonuc;
    auto g = [](QCoro::Task<qint64> t, std::optional<qint64> *c) -> QCoro::Task<void> { *c = co_await std::move(t); };
    auto calisan = g(basiz::dongu([&] { return s.monotonMs() - bas <= d.bagliSonMs && d.bagliSonMs > 0; },
                                  [] { return false; }),
                     &sonuc);
    for (int i = 0; i < 200 && !sonuc; ++i) {
      s.ilerlet(basiz::kYoklamaMs);
      test::olaylariIsle(1);
    }
    ASSERT_TRUE(sonuc);
    EXPECT_EQ(*sonuc, d.beklenenMs);
  }
}

} // namespace
