// The per-device pull queue: order within a device, devices side by side, a call made
// inside a running turn, an error that frees the queue, and joining a waiting operation.

#include "servisler/internet/cihaz_cekme_sirasi.h"

#include "cekirdek/tek_seferlik_bitis.h"
#include "destek/test_ortami.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// An operation that records its start and end and waits for its gate.
struct Kayit {
  QStringList olaylar;
};

QCoro::Task<int> bekleyenIs(Kayit *k, QString ad, std::shared_ptr<TekSeferlikBitis> kapi, int deger) {
  k->olaylar << ad + QStringLiteral("+");
  QCoro::Task<void> b = kapi->bekle();
  co_await std::move(b);
  k->olaylar << ad + QStringLiteral("-");
  co_return deger;
}

template <typename T>
QCoro::Task<void> sakla(QCoro::Task<T> t, std::optional<T> *cikti, QString *hata = nullptr) {
  try {
    T v = co_await std::move(t);
    cikti->emplace(std::move(v));
  } catch (const std::exception &e) {
    if (hata)
      *hata = QString::fromUtf8(e.what());
  }
}

std::function<QCoro::Task<int>(CihazCekmeSirasi::Sira)> is(Kayit *k, QString ad, std::shared_ptr<TekSeferlikBitis> kapi,
                                                           int deger) {
  return [k, ad, kapi, deger](CihazCekmeSirasi::Sira) { return bekleyenIs(k, ad, kapi, deger); };
}

} // namespace

TEST(CihazCekmeSirasi, SiraCihazlarIcIceHataVeBirlesme) {
  CihazCekmeSirasi sira;
  Kayit k;
  auto a1 = std::make_shared<TekSeferlikBitis>(), a2 = std::make_shared<TekSeferlikBitis>(),
       b1 = std::make_shared<TekSeferlikBitis>();
  std::optional<int> ra1, ra2, rb1;
  // Two operations of A one after another; B's runs beside them.
  auto g1 = sakla(sira.calistir<int>(QStringLiteral("A"), QString(), is(&k, QStringLiteral("a1"), a1, 1)), &ra1);
  auto g2 = sakla(sira.calistir<int>(QStringLiteral("A"), QString(), is(&k, QStringLiteral("a2"), a2, 2)), &ra2);
  auto g3 = sakla(sira.calistir<int>(QStringLiteral("B"), QString(), is(&k, QStringLiteral("b1"), b1, 3)), &rb1);
  olaylariIsle(50);
  EXPECT_EQ(k.olaylar, (QStringList{QStringLiteral("a1+"), QStringLiteral("b1+")}));
  EXPECT_EQ(sira.bekleyenSayisi(QStringLiteral("A")), 1);
  a2->tamamla(); // a2's gate opens before its turn: it still waits for a1
  olaylariIsle(50);
  EXPECT_FALSE(ra2);
  a1->tamamla();
  ASSERT_TRUE(bekleKadar([&] { return ra1 && ra2; }));
  EXPECT_EQ(*ra1, 1);
  EXPECT_EQ(*ra2, 2);
  EXPECT_FALSE(rb1);
  b1->tamamla();
  ASSERT_TRUE(bekleKadar([&] { return rb1.has_value(); }));
  EXPECT_EQ(k.olaylar.mid(0, 4), (QStringList{QStringLiteral("a1+"), QStringLiteral("b1+"), QStringLiteral("a1-"),
                                              QStringLiteral("a2+")}));

  // A call made inside a running turn of the device runs at once, in that turn; one made
  // outside it waits.
  std::optional<int> dis, ic, sonraki;
  auto kapi = std::make_shared<TekSeferlikBitis>();
  std::function<QCoro::Task<int>(CihazCekmeSirasi::Sira)> dis_is = [&](CihazCekmeSirasi::Sira s) -> QCoro::Task<int> {
    return [](CihazCekmeSirasi *q, CihazCekmeSirasi::Sira s, std::optional<int> *ic,
              std::shared_ptr<TekSeferlikBitis> kapi) -> QCoro::Task<int> {
      QCoro::Task<int> g = q->calistir<int>(QStringLiteral("A"), QString(),
                                            [](CihazCekmeSirasi::Sira) -> QCoro::Task<int> { co_return 7; }, s);
      *ic = co_await std::move(g);
      QCoro::Task<void> b = kapi->bekle();
      co_await std::move(b);
      co_return 8;
    }(&sira, s, &ic, kapi);
  };
  auto g4 = sakla(sira.calistir<int>(QStringLiteral("A"), QString(), dis_is), &dis);
  auto g5 = sakla(sira.calistir<int>(QStringLiteral("A"), QString(),
                                     [](CihazCekmeSirasi::Sira) -> QCoro::Task<int> { co_return 9; }),
                  &sonraki);
  ASSERT_TRUE(bekleKadar([&] { return ic.has_value(); }));
  EXPECT_EQ(*ic, 7);
  EXPECT_FALSE(sonraki);
  kapi->tamamla();
  ASSERT_TRUE(bekleKadar([&] { return dis && sonraki; }));

  // An error reaches its caller and frees the queue.
  std::optional<int> hatali, ardindan;
  QString hata;
  auto g6 = sakla(sira.calistir<int>(QStringLiteral("A"), QString(),
                                     [](CihazCekmeSirasi::Sira) -> QCoro::Task<int> {
                                       throw std::runtime_error("bozuk");
                                       co_return 0;
                                     }),
                  &hatali, &hata);
  auto g7 = sakla(sira.calistir<int>(QStringLiteral("A"), QString(),
                                     [](CihazCekmeSirasi::Sira) -> QCoro::Task<int> { co_return 5; }),
                  &ardindan);
  ASSERT_TRUE(bekleKadar([&] { return ardindan.has_value(); }));
  EXPECT_FALSE(hatali);
  EXPECT_EQ(hata, u"bozuk");

  // Joining: while one runs, the first of a kind waits and the later ones get its result.
  Kayit j;
  auto kosan = std::make_shared<TekSeferlikBitis>(), bekleyen = std::make_shared<TekSeferlikBitis>();
  std::optional<int> r1, r2, r3, r4;
  auto h1 = sakla(sira.calistir<int>(QStringLiteral("C"), QStringLiteral("indeks"), is(&j, QStringLiteral("1"), kosan, 1)),
                  &r1);
  olaylariIsle(20);
  auto h2 = sakla(
      sira.calistir<int>(QStringLiteral("C"), QStringLiteral("indeks"), is(&j, QStringLiteral("2"), bekleyen, 2)), &r2);
  auto h3 = sakla(
      sira.calistir<int>(QStringLiteral("C"), QStringLiteral("indeks"), is(&j, QStringLiteral("3"), bekleyen, 3)), &r3);
  auto h4 = sakla(sira.calistir<int>(QStringLiteral("C"), QStringLiteral("liste"), is(&j, QStringLiteral("4"), bekleyen, 4)),
                  &r4);
  EXPECT_EQ(sira.bekleyenSayisi(QStringLiteral("C")), 2);
  kosan->tamamla();
  bekleyen->tamamla();
  ASSERT_TRUE(bekleKadar([&] { return r1 && r2 && r3 && r4; }));
  EXPECT_EQ(*r2, 2);
  EXPECT_EQ(*r3, 2) << "the third joined the second";
  EXPECT_EQ(*r4, 4);
  EXPECT_EQ(j.olaylar.filter(QStringLiteral("+")).size(), 3);
  EXPECT_EQ(sira.birlesenSayisi(), 1);
  EXPECT_FALSE(sira.calisiyorMu(QStringLiteral("C")));

  // A joined result that owns memory reaches every caller whole, not only the first.
  auto metinKapi = std::make_shared<TekSeferlikBitis>();
  auto metinIs = [metinKapi](CihazCekmeSirasi::Sira) -> QCoro::Task<QString> {
    return [](std::shared_ptr<TekSeferlikBitis> kapi) -> QCoro::Task<QString> {
      QCoro::Task<void> b = kapi->bekle();
      co_await std::move(b);
      co_return QStringLiteral("tam sonuç");
    }(metinKapi);
  };
  std::optional<QString> m1, m2, m3;
  auto k1 = sakla(sira.calistir<QString>(QStringLiteral("D"), QString(), metinIs), &m1);
  auto k2 = sakla(sira.calistir<QString>(QStringLiteral("D"), QStringLiteral("metin"), metinIs), &m2);
  auto k3 = sakla(sira.calistir<QString>(QStringLiteral("D"), QStringLiteral("metin"), metinIs), &m3);
  metinKapi->tamamla();
  ASSERT_TRUE(bekleKadar([&] { return m1 && m2 && m3; }));
  EXPECT_EQ(*m2, u"tam sonuç");
  EXPECT_EQ(*m3, u"tam sonuç");
}
