// The remote thumbnail's download cycle against a scripted source on the fake clock: the
// three-slot limiter, the breaker, retries and give-up, the pause and the continue stamp.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "widgets/tek_seferlik_sonuc.h"
#include "widgets/thumbnail/uzak_thumbnail.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Answers as a test tells it: reachability, and the transfers either at once with
// `cevap` or, with `elle`, when the test completes them.
class SenaryoKaynagi final : public UzakThumbnailKaynagi {
public:
  bool onCek = false;
  bool kisaSureli = false;
  bool ulasilir = true;
  bool elle = false;
  QString cevap;
  int soruSayisi = 0;
  int temizlemeSayisi = 0;
  QStringList istekler;
  std::deque<std::pair<QString, TekSeferlikSonucPtr>> bekleyenler;

  bool onCekCalisiyorMu(const QString &) override { return onCek; }
  bool kisaSureliErisilemez(const QString &) override { return kisaSureli; }
  void erisimIsaretle(const QString &, bool) override {}
  QCoro::Task<bool> erisilebilirMi(QString) override {
    ++soruSayisi;
    co_return ulasilir;
  }
  QCoro::Task<QString> getir(Oge oge) override {
    istekler << oge.uuid;
    if (!elle)
      co_return cevap;
    auto s = yeniSonuc();
    bekleyenler.emplace_back(oge.uuid, s);
    auto b = sonucuBekle(s);
    QString r = co_await std::move(b);
    co_return r;
  }
  void onbellekTemizle() override { ++temizlemeSayisi; }

  void bitir(const QString &yol) {
    auto ilk = bekleyenler.front();
    bekleyenler.pop_front();
    ilk.second->tamamla(yol);
    olaylariIsle(5);
  }
};

struct Ortam {
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  SenaryoKaynagi kaynak;
  Ortam() {
    ThumbDevreKesici::sifirla();
    EszamanliIndirmeSinirlayici::sifirla();
    UzakThumbnailState::sifirla();
    UzakThumbnailKuyrugu::duraklat().ayarla(false);
    uzakThumbnailKaynagiAyarla(&kaynak);
  }
  ~Ortam() { uzakThumbnailKaynagiAyarla(nullptr); }
  void ilerlet(qint64 ms) {
    saat.ilerlet(ms);
    olaylariIsle(5);
  }
};

Oge uzakOge(const QString &uuid, const QString &ad = u"foto.jpg"_qs, const QString &tur = u"resim"_qs) {
  Oge o;
  o.uuid = uuid;
  o.cihazId = u"telefon"_qs;
  o.dosyaAdi = ad;
  o.tur = tur;
  o.boyut = 1234;
  o.thumbHataBoyut = -1;
  return o;
}

} // namespace

TEST(UzakThumbnail, UcYerIstekSirasiyla) {
  Ortam o;
  o.kaynak.elle = true;
  std::vector<std::unique_ptr<UzakThumbnailState>> hucreler;
  for (int i = 0; i < 5; ++i)
    hucreler.push_back(std::make_unique<UzakThumbnailState>(uzakOge(u"u%1"_qs.arg(i)), nullptr));
  olaylariIsle(5);
  EXPECT_EQ(o.kaynak.istekler, (QStringList{u"u0"_qs, u"u1"_qs, u"u2"_qs}));
  EXPECT_EQ(EszamanliIndirmeSinirlayici::tutulan(), 3);
  EXPECT_EQ(EszamanliIndirmeSinirlayici::bekleyen(), 2);
  o.kaynak.bitir(u"/t/u0.jpg"_qs); // a slot frees: the fourth asker gets it, then the fifth
  EXPECT_EQ(o.kaynak.istekler.size(), 4);
  EXPECT_EQ(o.kaynak.istekler.last(), u"u3"_qs);
  o.kaynak.bitir(u"/t/u1.jpg"_qs);
  EXPECT_EQ(o.kaynak.istekler.last(), u"u4"_qs);
  EXPECT_EQ(EszamanliIndirmeSinirlayici::tutulan(), 3); // handed over, never counted twice
  while (!o.kaynak.bekleyenler.empty())
    o.kaynak.bitir(u"/t/x.jpg"_qs);
  EXPECT_EQ(EszamanliIndirmeSinirlayici::tutulan(), 0);
  EXPECT_EQ(hucreler[0]->yol(), u"/t/u0.jpg"_qs);
  EXPECT_FALSE(hucreler[0]->nihai());
  EXPECT_EQ(o.kaynak.temizlemeSayisi, 5);
}

TEST(UzakThumbnail, BirOgeninHucreleriBirIndirmeyiPaylasir) {
  Ortam o;
  o.kaynak.elle = true;
  std::vector<std::unique_ptr<UzakThumbnailState>> hucreler;
  for (int i = 0; i < 10; ++i)
    hucreler.push_back(std::make_unique<UzakThumbnailState>(uzakOge(u"ayni"_qs), nullptr));
  olaylariIsle(5);
  EXPECT_EQ(o.kaynak.istekler.size(), 1);
  o.kaynak.bitir(u"/t/ayni.jpg"_qs);
  olaylariIsle(5);
  for (auto &h : hucreler)
    EXPECT_EQ(h->yol(), u"/t/ayni.jpg"_qs);
}

TEST(UzakThumbnail, IndirmeGerekmeyenlerYerTutucudaKalir) {
  Ortam o;
  Oge kayitli = uzakOge(u"k"_qs);
  kayitli.thumbnailYolu = u"/t/k.jpg"_qs;
  Oge hatali = uzakOge(u"h"_qs);
  hatali.thumbHataBoyut = hatali.boyut;
  const struct {
    const char *ad;
    Oge oge;
    bool nihai;
    int istek;
  } durumlar[] = {
      {"belge, pdf değil", uzakOge(u"d"_qs, u"rapor.docx"_qs, u"dokuman"_qs), true, 0},
      {"pdf", uzakOge(u"p"_qs, u"rapor.PDF"_qs, u"dokuman"_qs), false, 1},
      {"kayıtlı hata", hatali, true, 0},
      {"yolu var", kayitli, false, 0},
  };
  for (const auto &d : durumlar) {
    o.kaynak.istekler.clear();
    o.kaynak.cevap = u"/t/gelen.jpg"_qs;
    UzakThumbnailState s(d.oge, nullptr);
    olaylariIsle(5);
    EXPECT_EQ(s.nihai(), d.nihai) << d.ad;
    EXPECT_EQ(o.kaynak.istekler.size(), d.istek) << d.ad;
  }
  // No source at all: the placeholder, no work.
  uzakThumbnailKaynagiAyarla(nullptr);
  UzakThumbnailState kaynaksiz(uzakOge(u"y"_qs), nullptr);
  EXPECT_TRUE(kaynaksiz.nihai());
}

TEST(UzakThumbnail, YenidenDenemelerDongulerVeVazgecme) {
  Ortam o; // every transfer fails, the device stays reachable
  UzakThumbnailState s(uzakOge(u"r"_qs), nullptr);
  olaylariIsle(5);
  // Request times in seconds: three cycles of four attempts, 3/6/9 s apart, 6 s between cycles.
  const int anlar[] = {0, 3, 9, 18, 24, 27, 33, 42, 48, 51, 57, 66};
  int simdi = 0;
  for (int i = 0; i < 12; ++i) {
    const int hedef = anlar[i];
    if (hedef > simdi) {
      o.ilerlet((hedef - simdi) * 1000 - 1);
      EXPECT_EQ(o.kaynak.istekler.size(), i) << "erken, deneme " << i + 1;
      o.ilerlet(1);
      simdi = hedef;
    }
    EXPECT_EQ(o.kaynak.istekler.size(), i + 1) << "deneme " << i + 1;
    ThumbDevreKesici::basari(u"telefon"_qs); // other items of the device keep the breaker closed
  }
  EXPECT_TRUE(s.nihai());
  EXPECT_TRUE(UzakThumbnailState::vazgecildi(u"r"_qs));
  o.ilerlet(120'000);
  EXPECT_EQ(o.kaynak.istekler.size(), 12);
  // Given up for the run: neither a new cell nor the continue stamp tries again.
  UzakThumbnailState yeni(uzakOge(u"r"_qs), nullptr);
  UzakThumbnailKuyrugu::devamDamgasi().ayarla(UzakThumbnailKuyrugu::devamDamgasi().deger() + 1);
  olaylariIsle(5);
  EXPECT_TRUE(yeni.nihai());
  EXPECT_EQ(o.kaynak.istekler.size(), 12);
}

TEST(UzakThumbnail, UlasilamayanCihazDongudenSonraNihai) {
  Ortam o;
  UzakThumbnailState s(uzakOge(u"n"_qs), nullptr);
  olaylariIsle(5);
  o.ilerlet(3000);
  o.ilerlet(6000);
  o.ilerlet(9000);
  EXPECT_EQ(o.kaynak.istekler.size(), 4);
  EXPECT_FALSE(s.nihai()); // the 4th failure asked about the device again: still there
  o.kaynak.ulasilir = false;
  o.ilerlet(6000);
  EXPECT_TRUE(s.nihai()); // unreachable: placeholder, no request
  EXPECT_EQ(o.kaynak.istekler.size(), 4);
  // The continue stamp brings it back.
  o.kaynak.ulasilir = true;
  o.kaynak.cevap = u"/t/n.jpg"_qs;
  UzakThumbnailKuyrugu::devamDamgasi().ayarla(UzakThumbnailKuyrugu::devamDamgasi().deger() + 1);
  olaylariIsle(5);
  EXPECT_EQ(s.yol(), u"/t/n.jpg"_qs);
  EXPECT_FALSE(s.nihai());
}

TEST(UzakThumbnail, DevreKesiciSekizinciHatadaAcilir) {
  Ortam o;
  const QString c = u"tablet"_qs;
  for (int i = 0; i < 7; ++i)
    ThumbDevreKesici::basarisiz(c);
  EXPECT_FALSE(ThumbDevreKesici::acikMi(c));
  ThumbDevreKesici::basarisiz(c);
  EXPECT_TRUE(ThumbDevreKesici::acikMi(c));
  // While open, a cell of that device shows its placeholder without any request.
  Oge oge = uzakOge(u"b"_qs);
  oge.cihazId = c;
  UzakThumbnailState s(oge, nullptr);
  olaylariIsle(5);
  EXPECT_TRUE(s.nihai());
  EXPECT_EQ(o.kaynak.soruSayisi, 0);
  o.saat.ilerlet(44'999);
  EXPECT_TRUE(ThumbDevreKesici::acikMi(c));
  o.saat.ilerlet(1);
  EXPECT_FALSE(ThumbDevreKesici::acikMi(c)); // closed fully, counting from 0 again
  for (int i = 0; i < 7; ++i)
    ThumbDevreKesici::basarisiz(c);
  EXPECT_FALSE(ThumbDevreKesici::acikMi(c));
  ThumbDevreKesici::basarisiz(c);
  ThumbDevreKesici::basari(c);
  EXPECT_FALSE(ThumbDevreKesici::acikMi(c));
}

TEST(UzakThumbnail, DuraklatmaEnCokOtuzSaniyeBekletir) {
  Ortam o;
  o.kaynak.cevap = u"/t/d.jpg"_qs;
  UzakThumbnailKuyrugu::duraklat().ayarla(true);
  UzakThumbnailState s(uzakOge(u"d"_qs), nullptr);
  olaylariIsle(5);
  o.ilerlet(29'500);
  EXPECT_TRUE(o.kaynak.istekler.isEmpty());
  o.ilerlet(500); // after the 60th wait it goes ahead though the pause holds
  EXPECT_EQ(o.kaynak.istekler.size(), 1);
  EXPECT_EQ(s.yol(), u"/t/d.jpg"_qs);
  // Released early: the next download waits only for the current step.
  UzakThumbnailState ikinci(uzakOge(u"e"_qs), nullptr);
  olaylariIsle(5);
  UzakThumbnailKuyrugu::duraklat().ayarla(false);
  o.ilerlet(500);
  EXPECT_EQ(o.kaynak.istekler.size(), 2);
  UzakThumbnailKuyrugu::duraklat().ayarla(false);
}

TEST(UzakThumbnail, OnCekimBeklenirVeDevamDamgasiBaslatir) {
  Ortam o;
  o.kaynak.onCek = true;
  o.kaynak.cevap = u"/t/w.jpg"_qs;
  UzakThumbnailState s(uzakOge(u"w"_qs), nullptr);
  olaylariIsle(5);
  EXPECT_TRUE(s.bekliyor());
  EXPECT_TRUE(o.kaynak.istekler.isEmpty());
  o.kaynak.onCek = false;
  UzakThumbnailKuyrugu::devamDamgasi().ayarla(UzakThumbnailKuyrugu::devamDamgasi().deger() + 1);
  olaylariIsle(5);
  EXPECT_EQ(s.yol(), u"/t/w.jpg"_qs);
  EXPECT_FALSE(s.bekliyor());
}
