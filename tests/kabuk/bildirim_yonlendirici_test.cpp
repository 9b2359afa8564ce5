// What a notification click or action does: the routing table, the 12 retries 400 ms
// apart while no navigator is ready (on the fake clock), and the pending action taken
// once.

#include "kabuk/bildirim_yonlendirici.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Records what the router asks for as short strings, in order, so a test can compare whole
// sequences. The callbacks capture this object's address, so it must not be copied or moved and
// has to outlive any task that still calls them.
struct Kayit {
  QStringList olaylar;
  int hazirOlana = 0; // sohbetAc fails this many times first
  std::shared_ptr<BildirimYonlendirici> y = std::make_shared<BildirimYonlendirici>();
  Kayit() {
    // Returning false stands for a navigator that is not ready. A success is logged with the
    // contact before the bar and the group after it.
    y->sohbetAc = [this](QString c, QString k) {
      if (hazirOlana > 0) {
        --hazirOlana;
        olaylar << QStringLiteral("deneme");
        return false;
      }
      olaylar << QStringLiteral("ac %1|%2").arg(c, k);
      return true;
    };
    y->teklifYanitla = [this](QStringList ids, bool kabul, uint) {
      olaylar << (kabul ? QStringLiteral("kabul ") : QStringLiteral("red ")) + ids.join(u' ');
    };
    y->oneGetir = [this] { olaylar << QStringLiteral("one"); };
  }
};

} // namespace

TEST(BildirimYonlendirici, Tablo) {
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  // An action takes precedence over the payload: with an unknown action, "iletisim:B" only raises
  // the window. Empty ids are dropped from a batch, so ",,x" answers just x, and a batch left with
  // none does nothing. The single-offer action does not accept a list, so "a,b" is ignored there.
  const struct {
    QString payload;
    std::optional<QString> eylem;
    QStringList beklenen;
  } durumlar[] = {
      {"iletisim:B", std::nullopt, {"ac B|", "one"}},
      {"grup:K1", std::nullopt, {"ac |K1", "one"}},
      {"grup:", std::nullopt, {}},
      {"iletisim:", std::nullopt, {}},
      {"", QStringLiteral("teklif_toplu_red_a,b"), {"red a b"}},
      {"", QStringLiteral("teklif_toplu_kabul_,,x"), {"kabul x"}},
      {"", QStringLiteral("teklif_toplu_kabul_"), {}},
      {"", QStringLiteral("teklif_kabul_t1"), {"kabul t1"}},
      {"", QStringLiteral("teklif_red_t2"), {"red t2"}},
      {"teklif_toplu:a", QStringLiteral("teklif_kabul_a,b"), {}},
      {"haber:1", std::nullopt, {"one"}},
      {"iletisim:B", QStringLiteral("baska"), {"one"}},
  };
  for (const auto &d : durumlar) {
    Kayit k;
    bildirimEtkilesimi(k.y, d.payload, d.eylem);
    test::olaylariIsle(20);
    EXPECT_EQ(k.olaylar, d.beklenen) << d.payload.toStdString() << " " << d.eylem.value_or("-").toStdString();
  }
}

// Before the navigator is ready the conversation opens on a later try, within 12
// retries 400 ms apart; after that the click is given up.
TEST(BildirimYonlendirici, NavigatorBeklenir) {
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  // The first try plus 12 retries make 13 tries. Twelve failures therefore still open the
  // conversation on the last one, while thirteen use them all up.
  for (const auto &[hazirOlana, acildi] : {std::pair{3, true}, std::pair{12, true}, std::pair{13, false}}) {
    Kayit k;
    k.hazirOlana = hazirOlana;
    auto g = iletisimBildirimiAc(k.y, QStringLiteral("iletisim:B"));
    bool bitti = false, sonuc = false;
    // The task and the result pointers are passed as parameters because a coroutine keeps its
    // parameters in its own frame, unlike a lambda's captures.
    auto izle = [](QCoro::Task<bool> g, bool *bitti, bool *sonuc) -> QCoro::Task<void> {
      *sonuc = co_await std::move(g);
      *bitti = true;
    };
    arkaPlandaBaslat(izle(std::move(g), &bitti, &sonuc), QStringLiteral("test"));
    // The first try runs before the loop, so step i starts with i + 1 records. With three
    // failures, three steps of 400 ms lead to the fourth try, which opens. The bound stops the
    // loop if the task never finishes.
    for (int i = 0; i < 14 && !bitti; ++i) {
      EXPECT_EQ(k.olaylar.size(), i + 1) << hazirOlana;
      saat_.ilerlet(kBildirimAcmaAraligiMs - 1);
      EXPECT_EQ(k.olaylar.size(), i + 1) << hazirOlana; // not before 400 ms
      saat_.ilerlet(1);
      test::olaylariIsle(5);
    }
    ASSERT_TRUE(bitti) << hazirOlana;
    EXPECT_EQ(sonuc, acildi) << hazirOlana;
    EXPECT_EQ(k.olaylar.contains(QStringLiteral("ac B|")), acildi);
  }
}

TEST(BildirimYonlendirici, BekleyenEylemBirKez) {
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + QStringLiteral("/t.json"));
  test::tamamla(depo.metinYaz(QStringLiteral("bekleyen_bildirim_aksiyon"), QStringLiteral("teklif_toplu_red_x,y")));
  Kayit k;
  test::tamamla(bekleyenBildirimAksiyonuIsle(depo, k.y));
  // The second call finds nothing left to do; if the first had kept the key, the refusal would be
  // recorded twice.
  test::tamamla(bekleyenBildirimAksiyonuIsle(depo, k.y));
  EXPECT_EQ(k.olaylar, QStringList{QStringLiteral("red x y")});
  EXPECT_FALSE(depo.metin(QStringLiteral("bekleyen_bildirim_aksiyon")));
}
