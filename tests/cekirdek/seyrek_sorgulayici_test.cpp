// The paced query of the cover cards on the fake clock: it runs only when its answer is
// applied, changes during an interval or a run are folded into one run, and a failing or
// abandoned run leaves it working.

#include "cekirdek/saat.h"
#include "cekirdek/seyrek_sorgulayici.h"
#include "destek/test_ortami.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace kavilo;
using test::bekleKadar;

namespace {

// A query whose answers the test gives one by one; a negative answer is a failure.
QCoro::Task<int> _cevap(QFuture<int> f) {
  const int v = co_await f;
  if (v < 0)
    throw std::runtime_error("sorgu bozuldu");
  co_return v;
}

struct Sorgular {
  std::vector<std::shared_ptr<QPromise<int>>> sorulan;
  SeyrekSorgulayici<int>::Sorgu sorgu() {
    return [this] {
      auto p = std::make_shared<QPromise<int>>();
      p->start();
      sorulan.push_back(p);
      return _cevap(p->future());
    };
  }
  // Answers the last query asked and waits until its answer is taken.
  void cevapla(int v, const std::function<bool()> &alindi) {
    sorulan.back()->addResult(v);
    sorulan.back()->finish();
    ASSERT_TRUE(bekleKadar(alindi));
  }
};

struct Kayit {
  int deger;
  qint64 zaman;
  bool operator==(const Kayit &) const = default;
};

} // namespace

TEST(SeyrekSorgulayici, IlkHemenAraliktakiDegisikliklerTekSorgu) {
  SahteSaat s(0);
  SaatKapsami k(s);
  Sorgular q;
  std::vector<Kayit> uygulanan;
  SeyrekSorgulayici<int> u(q.sorgu(), [&](int d) { uygulanan.push_back({d, s.simdiMs()}); });
  u.baslat();
  ASSERT_EQ(q.sorulan.size(), 1u);
  q.cevapla(1, [&] { return uygulanan.size() == 1; });
  // Two changes inside one interval: one query, at the end of the interval that the first
  // of them began; nothing is asked before.
  s.ilerlet(100);
  u.degisti();
  s.ilerlet(200);
  u.degisti();
  s.ilerlet(249);
  EXPECT_EQ(q.sorulan.size(), 1u);
  s.ilerlet(1);
  ASSERT_EQ(q.sorulan.size(), 2u);
  q.cevapla(3, [&] { return uygulanan.size() == 2; });
  EXPECT_EQ(uygulanan, (std::vector<Kayit>{{1, 0}, {3, 550}}));
  // Quiet: nothing more is asked.
  s.ilerlet(5000);
  EXPECT_EQ(q.sorulan.size(), 2u);
  EXPECT_EQ(u.calismaSayisi(), 2);
  EXPECT_FALSE(u.bekleyenVar());
}

TEST(SeyrekSorgulayici, SorguSurerkenGelenlerCevaptanSonraAralikla) {
  SahteSaat s(0);
  SaatKapsami k(s);
  Sorgular q;
  std::vector<Kayit> uygulanan;
  SeyrekSorgulayici<int> u(q.sorgu(), [&](int d) { uygulanan.push_back({d, s.simdiMs()}); });
  u.baslat();
  // Changes while the first query runs (a slow one): none asks again, however long it takes.
  for (int i = 0; i < 5; ++i) {
    u.degisti();
    s.ilerlet(300);
  }
  EXPECT_EQ(q.sorulan.size(), 1u);
  q.cevapla(1, [&] { return uygulanan.size() == 1; });
  // The interval starts from the answer, so applied answers are never closer than 450 ms.
  s.ilerlet(449);
  EXPECT_EQ(q.sorulan.size(), 1u);
  s.ilerlet(1);
  ASSERT_EQ(q.sorulan.size(), 2u);
  q.cevapla(2, [&] { return uygulanan.size() == 2; });
  EXPECT_EQ(uygulanan, (std::vector<Kayit>{{1, 1500}, {2, 1950}}));
}

TEST(SeyrekSorgulayici, HataBildirilirSonrakiDegisiklikYineSorar) {
  SahteSaat s(0);
  SaatKapsami k(s);
  Sorgular q;
  std::vector<int> uygulanan;
  int hata = 0;
  SeyrekSorgulayici<int> u(
      q.sorgu(), [&](int d) { uygulanan.push_back(d); }, [&](std::exception_ptr) { ++hata; });
  u.baslat();
  q.cevapla(-1, [&] { return hata == 1; });
  EXPECT_TRUE(uygulanan.empty());
  u.degisti();
  s.ilerlet(450);
  ASSERT_EQ(q.sorulan.size(), 2u);
  q.cevapla(7, [&] { return uygulanan.size() == 1; });
  EXPECT_EQ(uygulanan, std::vector<int>{7});

  // Gone while its query runs: the late answer reaches nobody.
  bool gec = false;
  {
    SeyrekSorgulayici<int> kisa(q.sorgu(), [&](int) { gec = true; });
    kisa.baslat();
  }
  q.sorulan.back()->addResult(5);
  q.sorulan.back()->finish();
  test::olaylariIsle(50);
  EXPECT_FALSE(gec);
}
