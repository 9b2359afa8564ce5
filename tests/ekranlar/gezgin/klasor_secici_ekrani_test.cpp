// The folder picker over real folders in a fresh home: what is listed and in which
// order, the up row and the drives at "/", the new-folder names it refuses (nothing made,
// the screen stays), and what the awaiting caller gets when the user confirms or leaves.

#include "ekranlar/gezgin/klasor_secici_ekrani.h"

#include "destek/test_ortami.h"
#include "ekranlar/itme_yakalayici.h"
#include "l10n/app_l10n.h"
#include "platform/suruculer.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/klasor_secici.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace kavilo;
using namespace kavilo::test;

namespace {

struct SahteSuruculer final : SurucuKaynagi {
  QList<BagliBirim> liste;
  QList<BagliBirim> birimler() override { return liste; }
};

BagliBirim birim(const QString &kok, const QString &aygit) {
  BagliBirim b;
  b.kok = kok;
  b.tur = QStringLiteral("ext4");
  b.aygit = aygit;
  return b;
}

// A fresh home with a "disk" folder, two fake drives ("/" and the disk), and the
// navigator's pushes caught: a closed page is deleted, as the navigator does.
class Secici : public ::testing::Test {
protected:
  void SetUp() override {
    kok = QDir(ev.yol()).filePath(QStringLiteral("disk"));
    QDir().mkpath(kok);
    suruculer.liste = {birim(QStringLiteral("/"), QStringLiteral("/dev/sahte0")),
                       birim(kok, QStringLiteral("/dev/sahte1"))};
    surucuKaynagiAyarla(&suruculer);
    tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  }
  void TearDown() override {
    itme.reset();
    surucuKaynagiAyarla(nullptr);
    olaylariIsle(50);
  }

  std::unique_ptr<KlasorSeciciEkrani> ac(const QString &yol, bool dosyalar = false) {
    KlasorSeciciEkrani::Parametreler p;
    p.baslangic = yol;
    p.dosyalar = dosyalar;
    auto e = std::make_unique<KlasorSeciciEkrani>(std::move(p));
    e->resize(600, 800);
    e->show();
    bekle(*e);
    return e;
  }
  static bool bekle(KlasorSeciciEkrani &e) {
    return bekleKadar([&] { return e.hazir(); });
  }
  void yaz(const QString &yol) {
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QString yol(const QString &ad) const { return kok + u'/' + ad; }
  // The pushed picker, once it has listed.
  KlasorSeciciEkrani *itilenSecici() {
    KlasorSeciciEkrani *s = itme->bekle<KlasorSeciciEkrani>();
    if (s)
      bekle(*s);
    return s;
  }

  GeciciEv ev;
  QString kok;
  SahteSuruculer suruculer;
  std::optional<ItmeYakalayici> itme{std::in_place};
};

} // namespace

TEST(SeciciKurallari, GizliMi) {
  struct Durum {
    const char *yol;
    bool gizli;
  };
  for (const Durum &d : {Durum{"/ev/.git", true}, {"/ev/a.b", false}, {"/.x", true}, {"/ev/.", true},
                         {"/ev/g.", false}, {"/ev/.gizli/alt", false}, {"ad", false}, {".ad", true}})
    EXPECT_EQ(secici::gizliMi(QString::fromUtf8(d.yol)), d.gizli) << d.yol;
}

// Hidden entries are left out, the rest ordered without regard to case, files only when
// asked for and after the folders.
TEST_F(Secici, GizliVeBuyukKucukHarfSirasi) {
  for (const char *k : {"b", "A", ".git", "Z", "a2", "ç"})
    QDir().mkpath(yol(QString::fromUtf8(k)));
  for (const char *f : {"c.txt", ".gizli.txt", "B.jpg"})
    yaz(yol(QString::fromUtf8(f)));
  const QStringList klasorler = {yol("A"), yol("a2"), yol("b"), yol("Z"), yol("ç")};
  {
    auto e = ac(kok);
    EXPECT_EQ(e->klasorler(), klasorler);
    EXPECT_TRUE(e->dosyaAdlari().isEmpty());
    EXPECT_FALSE(e->hata());
  }
  auto e = ac(kok, true);
  EXPECT_EQ(e->klasorler(), klasorler);
  EXPECT_EQ(e->dosyaAdlari(), QStringList({"B.jpg", "c.txt"}));
}

// The up row goes to the parent; at "/" it reads "Sürücüler" and shows the drives, whose
// rows enter their roots.
TEST_F(Secici, UstSatiriVeSuruculer) {
  QDir().mkpath(yol("alt"));
  auto e = ac(yol("alt"));
  EXPECT_EQ(e->ustSatiri(), AppL10n::t("klasor_ust"));
  e->geriGit();
  bekle(*e);
  EXPECT_EQ(e->mevcut(), kok);
  EXPECT_TRUE(e->klasorler().contains(yol("alt")));

  e->icineGir("/");
  bekle(*e);
  EXPECT_EQ(e->baslik(), "/");
  EXPECT_EQ(e->ustSatiri(), AppL10n::t("klasor_suruculer"));
  e->geriGit();
  bekle(*e);
  EXPECT_TRUE(e->suruculerKipi());
  EXPECT_EQ(e->baslik(), AppL10n::t("klasor_suruculer"));
  EXPECT_FALSE(e->ustSatiri());
  EXPECT_FALSE(e->onayVar());
  EXPECT_EQ(e->suruculer(), QStringList({"/", kok}));
  e->icineGir(kok);
  bekle(*e);
  EXPECT_FALSE(e->suruculerKipi());
  EXPECT_EQ(e->klasorler(), QStringList({yol("alt")}));
}

// A missing start folder: the error, empty lists, and the way out still open.
TEST_F(Secici, ErisilemeyenKlasor) {
  auto e = ac(yol("yok"));
  EXPECT_EQ(e->hata(), AppL10n::t("klasor_erisilemiyor"));
  EXPECT_TRUE(e->klasorler().isEmpty());
  EXPECT_TRUE(e->onayVar());
  e->geriGit();
  bekle(*e);
  EXPECT_EQ(e->mevcut(), kok);
  EXPECT_FALSE(e->hata());
}

// The names a new folder may not have: nothing is made, the screen stays where it was and
// one message gives the reason. A name of spaces does nothing; an existing folder's name
// enters it.
TEST_F(Secici, YeniKlasorAdlari) {
  QDir().mkpath(yol("var"));
  yaz(yol("dosya"));
  auto e = ac(kok);
  const QStringList once = QDir(kok).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  const QString uzun255(255, u'x');
  struct Durum {
    QString ad;
    std::optional<QString> neden; // none: refused with the system's own reason
  };
  const std::vector<Durum> redler = {
      {"a/b", AppL10n::t("klasor_ad_bolu")},
      {"../kacak", AppL10n::t("klasor_ad_bolu")},
      {QString::fromUtf8("a\0b", 3), AppL10n::t("klasor_ad_denetim")},
      {"a\tb", AppL10n::t("klasor_ad_denetim")},
      {QString::fromUtf8("a\x7f"), AppL10n::t("klasor_ad_denetim")},
      {QString::fromUtf8("a\xc2\x85" "b"), AppL10n::t("klasor_ad_denetim")},
      {".", AppL10n::t("klasor_ad_nokta")},
      {"..", AppL10n::t("klasor_ad_nokta")},
      {" .. ", AppL10n::t("klasor_ad_nokta")},
      {uzun255 + u'x', AppL10n::t("klasor_ad_uzun")},
      {QString(128, QChar(0x15F)), AppL10n::t("klasor_ad_uzun")}, // ş: 256 bytes
      {"dosya", std::nullopt},
  };
  for (const Durum &d : redler) {
    SCOPED_TRACE(d.ad.toStdString());
    EXPECT_FALSE(tamamla(e->klasorOlustur(d.ad)));
    EXPECT_EQ(e->mevcut(), kok);
    KisaBildirim *b = KisaBildirim::gorunen(e.get());
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->text().startsWith(AppL10n::t("klasor_olusturulamadi") + ": "));
    if (d.neden) {
      EXPECT_EQ(b->text(), AppL10n::t("klasor_olusturulamadi") + ": " + *d.neden);
    }
    EXPECT_EQ(QDir(kok).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), once);
  }
  EXPECT_FALSE(QFile::exists(QDir(ev.yol()).filePath("kacak")));

  delete KisaBildirim::gorunen(e.get());
  EXPECT_FALSE(tamamla(e->klasorOlustur("   ")));
  EXPECT_FALSE(KisaBildirim::gorunen(e.get()));
  EXPECT_EQ(e->mevcut(), kok);

  EXPECT_TRUE(tamamla(e->klasorOlustur("var")));
  bekle(*e);
  EXPECT_EQ(e->mevcut(), yol("var"));

  e->icineGir(kok);
  bekle(*e);
  EXPECT_TRUE(tamamla(e->klasorOlustur("  " + uzun255 + " ")));
  bekle(*e);
  EXPECT_EQ(e->mevcut(), yol(uzun255));
  EXPECT_TRUE(QFileInfo(yol(uzun255)).isDir());
}

// The awaiting caller: the confirmed folder, or nothing when the user leaves by back,
// from a folder or from the drives. klasorSecBekle reaches the same screen.
TEST_F(Secici, OnayVeGeriDonus) {
  QDir().mkpath(yol("hedef"));
  struct Durum {
    const char *ad;
    bool onay;
    bool suruculerden;
  };
  for (const Durum &d : {Durum{"onay", true, false}, {"geri", false, false}, {"suruculerden geri", false, true}}) {
    SCOPED_TRACE(d.ad);
    std::optional<std::optional<QString>> sonuc;
    auto is = [&]() -> QCoro::Task<void> {
      KlasorSeciciEkrani::Parametreler p;
      p.baslangic = kok;
      sonuc = co_await klasorSeciciAc(std::move(p));
    };
    auto gorev = is();
    KlasorSeciciEkrani *s = itilenSecici();
    ASSERT_TRUE(s);
    s->icineGir(yol("hedef"));
    bekle(*s);
    EXPECT_TRUE(s->onayVar());
    if (d.suruculerden) {
      s->suruculeriGoster();
      bekle(*s);
    }
    if (d.onay)
      s->onayla();
    else
      s->findChild<QToolButton *>("secici_geri")->click();
    QPointer<KlasorSeciciEkrani> izle(s);
    ASSERT_TRUE(bekleKadar([&] { return izle.isNull(); }, 2000));
    ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }));
    EXPECT_EQ(*sonuc, d.onay ? std::optional<QString>(yol("hedef")) : std::nullopt);
    itme->itilenler.clear();
  }

  const EkranKlasorSecici eski = ekranKlasorSeciciAyarla({});
  klasorSeciciEkraniniKur();
  std::optional<std::optional<QString>> sonuc;
  auto is = [&]() -> QCoro::Task<void> { sonuc = co_await klasorSecBekle(nullptr, kok); };
  auto gorev = is();
  KlasorSeciciEkrani *s = itilenSecici();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->mevcut(), kok);
  s->onayla();
  ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }));
  EXPECT_EQ(*sonuc, std::optional<QString>(kok));
  ekranKlasorSeciciAyarla(eski);
}
