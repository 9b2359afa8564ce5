// The recently viewed list and the media-key owner stack.

#include "servisler/medya/medya_tuslari_servisi.h"
#include "servisler/medya/son_goruntulenen_servisi.h"

#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {
struct Ortam {
  Ortam() : depo(ev.yol() + "/tercihler.json") {
    SonGoruntulenenServisi::testIcinSifirla();
    SonGoruntulenenServisi::depoAyarla(&depo);
  }
  ~Ortam() {
    SonGoruntulenenServisi::depoAyarla(nullptr);
    SonGoruntulenenServisi::testIcinSifirla();
  }
  QStringList ekle(const QString &u) {
    test::tamamla(SonGoruntulenenServisi::ekle(u));
    return SonGoruntulenenServisi::liste().deger();
  }
  test::GeciciEv ev;
  TercihDeposu depo;
};
} // namespace

TEST(SonGoruntulenenServisi, SiraSinirVeTekYazma) {
  Ortam o;
  EXPECT_EQ(o.ekle("A"), (QStringList{"A"}));
  EXPECT_EQ(o.ekle("B"), (QStringList{"B", "A"}));
  EXPECT_EQ(o.ekle("A"), (QStringList{"A", "B"}));
  EXPECT_EQ(o.depo.metinListesi(SonGoruntulenenServisi::kAnahtar), (QStringList{"A", "B"}));
  // The same first key again writes nothing: the file removed stays removed.
  ASSERT_TRUE(QFile::remove(o.ev.yol() + "/tercihler.json"));
  o.ekle("A");
  EXPECT_FALSE(QFile::exists(o.ev.yol() + "/tercihler.json"));
  // Empty keys and the file browser's made-up items change nothing.
  EXPECT_EQ(o.ekle(""), (QStringList{"A", "B"}));
  EXPECT_EQ(o.ekle("gezgin:/ev/belge.txt"), (QStringList{"A", "B"}));
  // The 25th distinct key drops the oldest.
  for (int i = 0; i < 24; ++i)
    o.ekle(QStringLiteral("k%1").arg(i));
  const QStringList l = SonGoruntulenenServisi::liste().deger();
  ASSERT_EQ(l.size(), 24);
  EXPECT_EQ(l.front(), "k23");
  EXPECT_EQ(l.back(), "k0");
  EXPECT_FALSE(l.contains("A"));
  EXPECT_EQ(o.depo.metinListesi(SonGoruntulenenServisi::kAnahtar), l);
}

TEST(SonGoruntulenenServisi, IlkYuklemeDepodanOkur) {
  Ortam o;
  test::tamamla(o.depo.metinListesiYaz(SonGoruntulenenServisi::kAnahtar, {"X", "Y"}));
  test::tamamla(SonGoruntulenenServisi::yukle());
  EXPECT_EQ(SonGoruntulenenServisi::liste().deger(), (QStringList{"X", "Y"}));
  EXPECT_EQ(o.ekle("Y"), (QStringList{"Y", "X"}));
}

TEST(MedyaTuslariServisi, SahipYigini) {
  struct Kanal : MedyaTuslariKanali {
    int kaydet_ = 0, birak_ = 0;
    QCoro::Task<bool> kaydet() override {
      ++kaydet_;
      co_return true;
    }
    QCoro::Task<void> birak() override {
      ++birak_;
      co_return;
    }
  } kanal;
  auto &m = MedyaTuslariServisi::ornek();
  m.kanalAyarla(&kanal);
  QObject a, b, hic;
  QStringList aGelen, bGelen;
  // A key with no owner is ignored.
  m.gelen("tus", "sonraki");
  m.kaydol(&a, [&](const QString &t) { aGelen << t; });
  m.kaydol(&b, [&](const QString &t) { bGelen << t; });
  EXPECT_EQ(kanal.kaydet_, 2);
  m.gelen("tus", "sonraki");
  EXPECT_EQ(bGelen, QStringList{"sonraki"});
  // Registering again moves the owner to the top.
  m.kaydol(&a, [&](const QString &t) { aGelen << t; });
  m.gelen("tus", "onceki");
  EXPECT_EQ(aGelen, QStringList{"onceki"});
  m.birak(&a);
  m.gelen("tus", "durdur");
  EXPECT_EQ(bGelen, (QStringList{"sonraki", "durdur"}));
  EXPECT_EQ(kanal.birak_, 0);
  m.birak(&b);
  EXPECT_EQ(kanal.birak_, 1);
  // An object that never registered, with no owner left, still lets the keys go.
  m.birak(&hic);
  EXPECT_EQ(kanal.birak_, 2);
  EXPECT_EQ(m.sahipSayisi(), 0);
  m.kanalAyarla(nullptr);
}
