#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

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

// While it lives, writes of this process past `bayt` bytes into any file fail with
// EFBIG, as they fail with ENOSPC on a full disk.
class DosyaBoyutuSiniri {
public:
  explicit DosyaBoyutuSiniri(rlim_t bayt) {
    ::getrlimit(RLIMIT_FSIZE, &eski_);
    eskiSinyal_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{bayt, eski_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~DosyaBoyutuSiniri() {
    ::setrlimit(RLIMIT_FSIZE, &eski_);
    ::signal(SIGXFSZ, eskiSinyal_);
  }
  DosyaBoyutuSiniri(const DosyaBoyutuSiniri &) = delete;
  DosyaBoyutuSiniri &operator=(const DosyaBoyutuSiniri &) = delete;

private:
  rlimit eski_{};
  void (*eskiSinyal_)(int) = nullptr;
};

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
      QByteArray("\x00\x01garbage", 9),                     // with its NUL (a plain literal would stop there)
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
    test::olaylariIsle(0);                       // the first save starts on a worker
    b = sonucuAl(d.metinYaz("b", "2"), &ikinci); // collected for the next save
  }
  EXPECT_TRUE(test::bekleKadar([&] { return ilk.has_value() && ikinci.has_value(); }, 5000));
  EXPECT_EQ(ilk, true);
  EXPECT_EQ(ikinci, true);
  TercihDeposu yeniden(yol);
  EXPECT_EQ(yeniden.metin("a"), QStringLiteral("1"));
  EXPECT_EQ(yeniden.metin("b"), QStringLiteral("2"));
}

// A save that does not fit reports false and leaves the good file as it was; the next
// save with room writes the whole view.
TEST(TercihDeposu, SigmayanKayitIyiDosyayiBozmaz) {
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/t.json";
  TercihDeposu d(yol);
  ASSERT_TRUE(test::tamamla(d.metinYaz("cihaz_id", "0123456789abcdef0123456789abcdef")));
  const QByteArray iyi = oku(yol);
  {
    DosyaBoyutuSiniri sinir(256);
    EXPECT_FALSE(test::tamamla(d.metinYaz("uzun", QString(4000, u'u'))));
  }
  EXPECT_EQ(oku(yol), iyi);
  EXPECT_EQ(QDir(ev.yol()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.json"});
  EXPECT_EQ(TercihDeposu(yol).yuklemeDurumu(), TercihDeposu::YuklemeDurumu::okundu);
  EXPECT_TRUE(test::tamamla(d.metinYaz("kisa", "k")));
  TercihDeposu yeniden(yol);
  EXPECT_EQ(yeniden.metin("uzun"), QString(4000, u'u'));
  EXPECT_EQ(yeniden.metin("cihaz_id"), QStringLiteral("0123456789abcdef0123456789abcdef"));
}

// An empty file holds nothing to keep: no copy is set aside and the store writes over
// it. A file that is there but cannot be read may hold everything: nothing touches it.
TEST(TercihDeposu, BosVeOkunamayanDosyaAyriTutulur) {
  for (const QByteArray &bos : {QByteArray(), QByteArray(512, '\0'), QByteArray(" \n")}) {
    test::GeciciEv ev;
    const QString yol = ev.yol() + "/t.json";
    yaz(yol, bos);
    TercihDeposu d(yol);
    EXPECT_EQ(d.yuklemeDurumu(), TercihDeposu::YuklemeDurumu::bos);
    EXPECT_FALSE(d.saltOkunur());
    EXPECT_EQ(QDir(ev.yol()).entryList(QDir::Files), QStringList{"t.json"});
    EXPECT_TRUE(test::tamamla(d.metinYaz("a", "1")));
    EXPECT_EQ(TercihDeposu(yol).metin("a"), QStringLiteral("1"));
  }
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/t.json";
  ASSERT_TRUE(QDir().mkpath(yol + "/icinde"));
  TercihDeposu d(yol);
  EXPECT_EQ(d.yuklemeDurumu(), TercihDeposu::YuklemeDurumu::okunamadi);
  EXPECT_TRUE(d.saltOkunur());
  EXPECT_FALSE(test::tamamla(d.metinYaz("a", "1")));
  EXPECT_TRUE(QFileInfo(yol + "/icinde").isDir());
  EXPECT_TRUE(QDir(ev.yol()).entryList({"t.json.*"}).isEmpty());
}

// A damaged file is set aside whole, and what can still be read of it is kept and saved
// under the file's name: the entries before a cut, the sound entries of a readable file.
TEST(TercihDeposu, BozukDosyadanOkunabilenlerKorunur) {
  test::GeciciEv ev;
  const QString kaynak = ev.yol() + "/kaynak.json";
  {
    TercihDeposu d(kaynak);
    test::tamamla(d.metinYaz("cihaz_id", "0123456789abcdef0123456789abcdef"));
    test::tamamla(d.mantiksalYaz("kurulum_tamam", true));
    ASSERT_TRUE(test::tamamla(d.metinYaz("zz_son", "kesilen")));
  }
  const QByteArray tam = oku(kaynak);
  struct Durum {
    const char *ad;
    QByteArray icerik;
    QStringList kalan;
  };
  const Durum durumlar[] = {
      {"son girdide kesik", tam.left(tam.indexOf("kesilen") + 3), {"cihaz_id", "kurulum_tamam"}},
      {"sonunda çöp", tam.left(tam.lastIndexOf('}') - 1) + "\x01\x02", {"cihaz_id", "kurulum_tamam", "zz_son"}},
      {"bir girdi bozuk",
       "{\"bicim\": 1, \"degerler\": {\"cihaz_id\": {\"s\": \"abc\"}, \"b\": {\"i\": \"12x\"}}}",
       {"cihaz_id"}},
  };
  for (const Durum &durum : durumlar) {
    test::GeciciEv ev2;
    const QString yol = ev2.yol() + "/t.json";
    yaz(yol, durum.icerik);
    std::optional<QString> id;
    {
      TercihDeposu d(yol);
      id = d.metin("cihaz_id");
      EXPECT_EQ(d.yuklemeDurumu(), TercihDeposu::YuklemeDurumu::bozuk) << durum.ad;
      QStringList anahtarlar = d.anahtarlar();
      anahtarlar.sort();
      EXPECT_EQ(anahtarlar, durum.kalan) << durum.ad;
      EXPECT_TRUE(id.has_value()) << durum.ad;
      const auto kenar = QDir(ev2.yol()).entryList({"t.json.bozuk-*"}, QDir::Files);
      ASSERT_EQ(kenar.size(), 1) << durum.ad;
      EXPECT_EQ(oku(ev2.yol() + "/" + kenar[0]), durum.icerik) << durum.ad;
      EXPECT_TRUE(test::bekleKadar([&] { return QFileInfo::exists(yol); }, 5000)) << durum.ad;
    }
    TercihDeposu yeniden(yol);
    EXPECT_EQ(yeniden.yuklemeDurumu(), TercihDeposu::YuklemeDurumu::okundu) << durum.ad;
    EXPECT_EQ(yeniden.metin("cihaz_id"), id) << durum.ad;
    EXPECT_EQ(yeniden.anahtarlar().size(), durum.kalan.size()) << durum.ad;
  }
}
