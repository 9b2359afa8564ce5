#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void yaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

QCoro::Task<void> sonucuAl(QCoro::Task<bool> gorev, std::optional<bool> *sonuc) {
  const bool b = co_await std::move(gorev);
  *sonuc = b;
}

} // namespace

TEST(TercihDeposu, TurlerDosyadanAynenGeriOkunur) {
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/t.json";
  {
    TercihDeposu d(yol);
    EXPECT_TRUE(test::tamamla(d.metinYaz("m", QStringLiteral("çğış"))));
    EXPECT_TRUE(test::tamamla(d.mantiksalYaz("b", true)));
    EXPECT_TRUE(test::tamamla(d.tamsayiYaz("i", 9007199254740993LL))); // beyond a double's exact range
    EXPECT_TRUE(test::tamamla(d.ondalikYaz("f", 0.25)));
    EXPECT_TRUE(test::tamamla(d.metinListesiYaz("l", {"a", "", "b"})));
  }
  TercihDeposu d(yol);
  EXPECT_EQ(d.metin("m"), QStringLiteral("çğış"));
  EXPECT_EQ(d.mantiksal("b"), true);
  EXPECT_EQ(d.tamsayi("i"), 9007199254740993LL);
  EXPECT_EQ(d.ondalik("f"), 0.25);
  EXPECT_EQ(d.metinListesi("l"), (QStringList{"a", "", "b"}));
  // A key of another type reads as absent.
  EXPECT_FALSE(d.tamsayi("m").has_value());
  EXPECT_FALSE(d.metin("yok").has_value());
  EXPECT_EQ(QFileInfo(yol).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST(TercihDeposu, BellekHemenDegisir_AyniTurdakiYazimlarTekKayittaBirlesir) {
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/t.json";
  TercihDeposu d(yol);
  auto y1 = d.metinYaz("a", "1");
  auto y2 = d.metinYaz("b", "2");
  auto y3 = d.sil("a");
  EXPECT_FALSE(d.metin("a").has_value());
  EXPECT_EQ(d.metin("b"), QStringLiteral("2"));
  EXPECT_TRUE(test::tamamla(std::move(y1)));
  EXPECT_TRUE(test::tamamla(std::move(y2)));
  EXPECT_TRUE(test::tamamla(std::move(y3)));
  TercihDeposu yeniden(yol);
  EXPECT_EQ(yeniden.anahtarlar(), QStringList{"b"});
}

TEST(TercihDeposu, YokEdilirkenBekleyenYazimKaybolmaz) {
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/t.json";
  {
    TercihDeposu d(yol);
    auto y = d.metinYaz("a", "kalici"); // not awaited: the destructor saves it
    (void)y;
  }
  EXPECT_EQ(TercihDeposu(yol).metin("a"), QStringLiteral("kalici"));
}

TEST(TercihDeposu, BozukDosyaKenaraAlinirVarsayilanlarlaBaslanir) {
  const QByteArray bozuklar[] = {
      "{\"bicim\": 1, \"degerler\": {\"a\": {\"s\": \"x\"", // truncated
      "\x00\x01garbage",
      "[1, 2]",
      "{\"bicim\": 1, \"degerler\": {\"a\": {\"i\": \"12x\"}}}",
  };
  for (const auto &bozuk : bozuklar) {
    test::GeciciEv ev;
    const QString yol = ev.yol() + "/t.json";
    yaz(yol, bozuk);
    TercihDeposu d(yol);
    EXPECT_TRUE(d.anahtarlar().isEmpty());
    const auto kenar = QDir(ev.yol()).entryList({"t.json.bozuk-*"}, QDir::Files);
    ASSERT_EQ(kenar.size(), 1) << bozuk.toStdString();
    EXPECT_EQ(oku(ev.yol() + "/" + kenar[0]), bozuk);
    EXPECT_TRUE(test::tamamla(d.metinYaz("yeni", "1")));
    EXPECT_EQ(oku(ev.yol() + "/" + kenar[0]), bozuk); // still kept after the first save
  }
}

TEST(TercihDeposu, YazilamayanDosyaYanlisDoner) {
  test::GeciciEv ev;
  // The target's folder is a regular file: nothing can be created under it.
  yaz(ev.yol() + "/dosya", "x");
  TercihDeposu d(ev.yol() + "/dosya/t.json");
  EXPECT_FALSE(test::tamamla(d.metinYaz("a", "1")));
  EXPECT_EQ(d.metin("a"), QStringLiteral("1")); // the view keeps it for this run
}

// The store goes while its save runs on a worker and a caller still awaits it: the save
// is finished, the caller hears of it and nothing is lost.
TEST(TercihDeposu, KayitSurerkenYokEdilirseBekleyenSonucunuAlir) {
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/t.json";
  std::optional<bool> ilk, ikinci;
  QCoro::Task<void> a, b;
  {
    TercihDeposu d(yol);
    a = sonucuAl(d.metinYaz("a", "1"), &ilk);
    test::olaylariIsle(0); // the first save starts on a worker
    b = sonucuAl(d.metinYaz("b", "2"), &ikinci); // collected for the next save
  }
  EXPECT_TRUE(test::bekleKadar([&] { return ilk.has_value() && ikinci.has_value(); }, 5000));
  EXPECT_EQ(ilk, true);
  EXPECT_EQ(ikinci, true);
  TercihDeposu yeniden(yol);
  EXPECT_EQ(yeniden.metin("a"), QStringLiteral("1"));
  EXPECT_EQ(yeniden.metin("b"), QStringLiteral("2"));
}
