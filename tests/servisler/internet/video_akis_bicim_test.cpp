// The owner's choice of source for a streamed video, the viewer's reading of that offer,
// and the bytes a chunk request asks for, bad fields included.
#include "servisler/internet/video_akis_bicim.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::video_akis;

TEST(VideoAkisBicim, KaynakSecimTablosu) {
  // 60 s at 7.9 and 8.1 Mbit/s.
  const qint64 alti = 60'000;
  const qint64 yavas = 7'900'000LL * 60 / 8, hizli = 8'100'000LL * 60 / 8;
  struct Durum {
    bool kopya, hd;
    qint64 boyut, sure;
    Kaynak beklenen;
  };
  const Durum tablo[] = {
      {true, false, hizli, alti, {"proxy", 5000, alti}},
      {true, true, hizli, alti, {"orijinal", hizli, alti}},
      {true, true, yavas, alti, {"orijinal", yavas, alti}},
      {false, false, hizli, alti, {"canli", hizli, alti}},
      {false, false, yavas, alti, {"orijinal", yavas, alti}},
      {false, true, hizli, alti, {"orijinal", hizli, alti}},
      {false, false, hizli, 0, {"orijinal", hizli, 0}},      // unprobeable: never live
      {false, false, 1LL << 62, 1, {"canli", 1LL << 62, 1}}, // no overflow
      {true, false, hizli, 0, {"proxy", 5000, 0}},
  };
  for (const Durum &d : tablo)
    EXPECT_EQ(kaynakSec(d.hd, d.kopya ? std::optional<qint64>(5000) : std::nullopt, d.boyut, d.sure), d.beklenen)
        << d.kopya << d.hd << " " << d.boyut << " " << d.sure;
}

// What the viewer makes of a `video_bilgi_yanit`: only "proxy" or "orijinal" with a size
// above 0 is taken the chunked way; every other answer falls back.
TEST(VideoAkisBicim, TeklifOkumaVeGeriDusme) {
  struct Durum {
    const char *json;
    Kaynak okunan;
    bool parcali;
  };
  const Durum tablo[] = {
      {R"({"kaynak":"proxy","boyut":5000,"sure":1000})", {"proxy", 5000, 1000}, true},
      {R"({"kaynak":"orijinal","boyut":3000000,"sure":0})", {"orijinal", 3000000, 0}, true},
      {R"({"kaynak":"orijinal","boyut":1})", {"orijinal", 1, 0}, true},
      {R"({"kaynak":"canli","boyut":3000000,"sure":1000})", {"canli", 3000000, 1000}, false},
      {R"({"kaynak":"yok"})", {"yok", 0, 0}, false},
      {R"({"kaynak":"bilinmeyen","boyut":5000,"sure":1000})", {"bilinmeyen", 5000, 1000}, false},
      {R"({"kaynak":"PROXY","boyut":5000})", {"PROXY", 5000, 0}, false},
      {R"({"kaynak":7,"boyut":5000})", {"", 5000, 0}, false},
      {R"({"boyut":5000})", {"", 5000, 0}, false},
      {R"({"kaynak":"proxy","boyut":0,"sure":1000})", {"proxy", 0, 1000}, false},
      {R"({"kaynak":"orijinal","boyut":"5000","sure":1000})", {"orijinal", 0, 1000}, false},
      {R"({"kaynak":"orijinal","boyut":-5})", {"orijinal", 0, 0}, false},
      {R"({"kaynak":"orijinal","boyut":5000.5})", {"orijinal", 0, 0}, false},
      {R"({"kaynak":"orijinal","boyut":9007199254740992})", {"orijinal", 0, 0}, false},
      {R"({"kaynak":"proxy"})", {"proxy", 0, 0}, false},
      {R"({"kaynak":"proxy","boyut":5000,"sure":"1000"})", {"proxy", 5000, 0}, true},
      {R"({"kaynak":"proxy","boyut":5000,"sure":0.5})", {"proxy", 5000, 0}, true},
      {R"({"kaynak":"proxy","boyut":5000,"sure":1500.9})", {"proxy", 5000, 1500}, true},
      {R"({"kaynak":"proxy","boyut":5000,"sure":1e300})", {"proxy", 5000, 0}, true},
  };
  for (const Durum &d : tablo) {
    const Kaynak k = teklifOku(QJsonDocument::fromJson(d.json).object());
    EXPECT_EQ(k, d.okunan) << d.json;
    EXPECT_EQ(parcaliKullanilirMi(k), d.parcali) << d.json;
  }
}

TEST(VideoAkisBicim, ParcaAraligiKirpilirBozukAlanlarYokSayilir) {
  const qint64 t = 1000;
  struct Durum {
    const char *json;
    Aralik beklenen;
    quint32 etiket;
  };
  const Durum tablo[] = {
      {R"({"bas":10,"son":20,"etiket":7})", {10, 20}, 7},
      {R"({"bas":10})", {10, 1000}, 0},
      {R"({})", {0, 1000}, 0},
      {R"({"bas":2000,"son":3000})", {1000, 1000}, 0}, // past the end: nothing
      {R"({"bas":500,"son":100})", {500, 500}, 0},     // end before start: nothing
      {R"({"bas":-5,"son":-1})", {0, 0}, 0},
      {R"({"bas":10.9,"son":20.5,"etiket":3.7})", {10, 20}, 3},
      {R"({"bas":"10","son":"20","etiket":"5"})", {0, 1000}, 0},
      {R"({"bas":1e300,"son":1e300})", {1000, 1000}, 0},
      {R"({"bas":0,"son":18014398509481984,"etiket":4294967297})", {0, 1000}, 1},
      {R"({"bas":true,"son":null})", {0, 1000}, 0},
  };
  for (const Durum &d : tablo) {
    const QJsonObject o = QJsonDocument::fromJson(d.json).object();
    EXPECT_EQ(parcaAraligi(o, t), d.beklenen) << d.json;
    EXPECT_EQ(parcaEtiketi(o), d.etiket) << d.json;
  }
  EXPECT_EQ(parcaAraligi(QJsonObject(), 0), (Aralik{0, 0}));
}

// The acknowledgement window: 2 MiB until acknowledgements over half a second show the
// rate; then a quarter second at that rate, between the largest step plus two pieces and
// 2 MiB; acknowledgements older than 2 s count no more.
TEST(VideoAkisBicim, OnayPenceresiHizaGore) {
  constexpr qint64 kAdim = 262'144 + 61'440; // the viewer's step: past 256 KiB, in pieces
  constexpr qint64 kTaban = kAdim + 2 * OnayPenceresi::kParca;
  // Acknowledgements of `adim` bytes every `aralikMs`, `kac` of them from t = 0; the
  // window asked `sonraMs` after the last.
  struct Durum {
    const char *ad;
    qint64 adim, aralikMs;
    int kac;
    qint64 sonraMs;
    qint64 beklenen;
  };
  const Durum tablo[] = {
      {"onay yok", kAdim, 0, 0, 0, OnayPenceresi::kEnFazla},
      {"tek onay", kAdim, 0, 1, 0, OnayPenceresi::kEnFazla},
      {"yarım saniyeden kısa", kAdim, 100, 5, 0, OnayPenceresi::kEnFazla},
      // 4 Mbit/s: a quarter second is 125 kB, under the step: the floor.
      {"4 Mbit/s", kAdim, kAdim * 8 / 4'000, 6, 0, kTaban},
      // 40 Mbit/s: 1.25 MB.
      {"40 Mbit/s", kAdim, kAdim * 8 / 40'000, 20, 0, 40'000 / 8 * 250},
      {"hızlı bağlantı", kAdim, 5, 200, 0, OnayPenceresi::kEnFazla},
      // One large step: the floor follows it.
      {"1 MiB adım", 1'048'576, 2'000 - 1, 2, 0, 1'048'576 + 2 * OnayPenceresi::kParca},
      // The last acknowledgement 2.5 s ago: nothing is known any more.
      {"eskimiş", kAdim, 100, 10, 2'500, OnayPenceresi::kEnFazla},
  };
  for (const Durum &d : tablo) {
    OnayPenceresi p;
    qint64 t = 0;
    for (int i = 0; i < d.kac; ++i) {
      if (i > 0)
        t += d.aralikMs;
      p.onaylandi(t, d.adim);
    }
    const qint64 w = p.pencere(t + d.sonraMs);
    // The rate is measured from the first kept acknowledgement; allow its rounding.
    EXPECT_NEAR(double(w), double(d.beklenen), double(d.beklenen) * 0.02) << d.ad;
    EXPECT_LE(w, OnayPenceresi::kEnFazla) << d.ad;
  }
  // An acknowledgement that moved nothing is no sample.
  OnayPenceresi p;
  p.onaylandi(0, 0);
  p.onaylandi(1'000, -5);
  EXPECT_EQ(p.pencere(1'000), OnayPenceresi::kEnFazla);
}
