#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

class AyarlarTest : public ::testing::Test {
protected:
  test::GeciciEv ev;
  std::unique_ptr<TercihDeposu> depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
  std::unique_ptr<AyarlarServisi> ayar = test::tamamla(AyarlarServisi::yukle(*depo));

  void yenidenAc() {
    ayar.reset();
    depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
    ayar = test::tamamla(AyarlarServisi::yukle(*depo));
  }
};

bool hex32(const QString &s) { return QRegularExpression("^[0-9a-f]{32}$").match(s).hasMatch(); }

} // namespace

TEST_F(AyarlarTest, YeniDepoVarsayilanlari) {
  const QString id = ayar->cihazId();
  EXPECT_TRUE(hex32(id));
  EXPECT_EQ(ayar->cihazId(), id);
  EXPECT_EQ(ayar->cihazTipi(), "pc");
  EXPECT_EQ(ayar->sozlesmeKabulSurumu(), 0);
  EXPECT_FALSE(ayar->hesapVar());
  EXPECT_FALSE(ayar->kurulumTamam());
  EXPECT_FALSE(ayar->profilFotoVar());
  EXPECT_FALSE(ayar->sifreVarMi());
  EXPECT_FALSE(ayar->eslesmeKlasoru().has_value());
}

TEST_F(AyarlarTest, IlkCihazKimligiDiskeYazilmisOlarakGelir) {
  const QString id = ayar->cihazId();
  yenidenAc();
  EXPECT_EQ(ayar->cihazId(), id);
}

// The start-up's form: the service comes before the new id is on disk; the run reads that
// one id throughout, the save follows on its own and the next start finds the same id.
TEST(AyarlarKimlik, ArkaPlandaKaydedilenIlkKimlikKalir) {
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/tercihler.json";
  QString id;
  {
    TercihDeposu depo(yol);
    auto ayar = test::tamamla(AyarlarServisi::yukle(depo, AyarlarServisi::IlkKimlikKaydi::arkaPlanda));
    id = ayar->cihazId();
    EXPECT_TRUE(hex32(id));
    EXPECT_EQ(ayar->cihazId(), id);
    EXPECT_TRUE(test::bekleKadar([&] {
      QFile f(yol);
      return f.open(QIODevice::ReadOnly) && f.readAll().contains(id.toUtf8());
    }));
    EXPECT_EQ(ayar->cihazId(), id);
  }
  TercihDeposu depo(yol);
  auto ayar = test::tamamla(AyarlarServisi::yukle(depo, AyarlarServisi::IlkKimlikKaydi::arkaPlanda));
  EXPECT_EQ(ayar->cihazId(), id);
}

TEST_F(AyarlarTest, CihazIdYenileFarkliKimlikVerirVeKalir) {
  const QString eski = ayar->cihazId();
  const QString yeni = test::tamamla(ayar->cihazIdYenile());
  EXPECT_NE(eski, yeni);
  EXPECT_TRUE(hex32(yeni));
  EXPECT_EQ(ayar->cihazId(), yeni);
  yenidenAc();
  EXPECT_EQ(ayar->cihazId(), yeni);
}

TEST(AyarlarBicim, YolBirlestirmeVeKullaniciKoku) {
  using namespace ayarlar_bicim;
  struct Durum {
    std::optional<QString> profil, home;
    QString kok, foto;
  };
  const Durum durumlar[] = {
      {QStringLiteral("C:\\Users\\ali"), QStringLiteral("/h"), "C:\\Users\\ali\\KAVILO", "C:\\Users\\ali\\Pictures"},
      {QStringLiteral("C:\\Users\\ali\\"), std::nullopt, "C:\\Users\\ali\\KAVILO", "C:\\Users\\ali\\Pictures"},
      {std::nullopt, QStringLiteral("/home/ali"), "/home/ali\\KAVILO", "/home/ali\\Pictures"},
      {std::nullopt, QStringLiteral("/home/ali/"), "/home/ali/KAVILO", "/home/ali/Pictures"},
      {std::nullopt, std::nullopt, ".\\KAVILO", ".\\Pictures"},
      {QString(""), QStringLiteral("/h"), "\\KAVILO", "\\Pictures"}, // set but empty: used as it is
  };
  for (const auto &d : durumlar) {
    EXPECT_EQ(yolBirlestir(kullaniciKoku(d.profil, d.home), "KAVILO", u'\\'), d.kok);
    EXPECT_EQ(yolBirlestir(kullaniciKoku(d.profil, d.home), "Pictures", u'\\'), d.foto);
  }
  EXPECT_EQ(yolBirlestir("/a", "b", u'/'), "/a/b");
  EXPECT_EQ(yolBirlestir("", "b", u'/'), "/b");
}

TEST_F(AyarlarTest, HedefKlasorler) {
  const QString kok = ev.yol() + "/KAVILO";
  EXPECT_EQ(AyarlarServisi::varsayilanEslesmeKoku(), kok);
  EXPECT_EQ(ayar->dokumanHedefKlasoru(), kok + "/Dokümanlar");
  EXPECT_EQ(ayar->sesHedefKlasoru(), kok + "/Ses Kayıtları");
  EXPECT_EQ(ayar->digerHedefKlasoru(), kok + "/Diğer");

  // A stored empty pairing root is returned as it is, but the targets fall back.
  EXPECT_TRUE(test::tamamla(ayar->eslesmeKlasoruAyarla("")));
  EXPECT_EQ(ayar->eslesmeKlasoru(), QString(""));
  EXPECT_EQ(ayar->digerHedefKlasoru(), kok + "/Diğer");

  EXPECT_TRUE(test::tamamla(ayar->eslesmeKlasoruAyarla("/veri/")));
  EXPECT_EQ(ayar->sesHedefKlasoru(), "/veri/Ses Kayıtları");
  EXPECT_TRUE(test::tamamla(ayar->hedefKlasorAyarla("ses", "")));
  EXPECT_EQ(ayar->sesHedefKlasoru(), ""); // only absence selects the default
  EXPECT_TRUE(test::tamamla(ayar->hedefKlasorAyarla("ana_foto", "/foto")));
  EXPECT_EQ(ayar->anaFotoKlasoru(), "/foto");
}

TEST_F(AyarlarTest, SifreHerYazimdaYeniTuzVeOzet_DogrulamaPbkdf2) {
  test::tamamla(ayar->sifreYaz("Gizli123"));
  const auto tuz1 = depo->metin("sifre_tuz"), ozet1 = depo->metin("sifre_hash");
  test::tamamla(ayar->sifreYaz("Gizli123"));
  const auto tuz2 = depo->metin("sifre_tuz"), ozet2 = depo->metin("sifre_hash");
  ASSERT_TRUE(tuz1 && tuz2 && ozet1 && ozet2);
  EXPECT_NE(*tuz1, *tuz2);
  EXPECT_NE(*ozet1, *ozet2);
  EXPECT_TRUE(hex32(*tuz2));
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(*ozet2).hasMatch());
  EXPECT_EQ(depo->tamsayi("sifre_tur_sayisi"), AyarlarServisi::kSifreTurSayisi);
  // The stored digest is the stretched form, not the plain one.
  EXPECT_EQ(*ozet2, AyarlarServisi::sifreTuret("Gizli123", *tuz2, AyarlarServisi::kSifreTurSayisi));
  EXPECT_NE(*ozet2, AyarlarServisi::sifreHashle("Gizli123", *tuz2));
  EXPECT_TRUE(ayar->sifreVarMi());
  EXPECT_TRUE(test::tamamla(ayar->sifreDogru("Gizli123")));
  EXPECT_FALSE(test::tamamla(ayar->sifreDogru("gizli123")));
  EXPECT_FALSE(test::tamamla(ayar->sifreDogru("")));
  yenidenAc();
  EXPECT_TRUE(test::tamamla(ayar->sifreDogru("Gizli123")));
}

TEST_F(AyarlarTest, EskiDuzSha256OzetiHalaDogrulanir) {
  const QString tuz = "00112233445566778899aabbccddeeff";
  // Known vector: SHA-256 of "<salt>:<password>".
  EXPECT_EQ(AyarlarServisi::sifreHashle("abc", tuz),
            QString::fromLatin1(QCryptographicHash::hash((tuz + ":abc").toUtf8(), QCryptographicHash::Sha256).toHex()));
  test::tamamla(depo->metinYaz("sifre_tuz", tuz));
  test::tamamla(depo->metinYaz("sifre_hash", AyarlarServisi::sifreHashle("abc", tuz)));
  EXPECT_TRUE(test::tamamla(ayar->sifreDogru("abc")));
  // A match of the plain form is written again in the stretched form at once.
  EXPECT_EQ(depo->tamsayi("sifre_tur_sayisi"), AyarlarServisi::kSifreTurSayisi);
  EXPECT_NE(depo->metin("sifre_tuz"), tuz);
  EXPECT_EQ(*depo->metin("sifre_hash"),
            AyarlarServisi::sifreTuret("abc", *depo->metin("sifre_tuz"), AyarlarServisi::kSifreTurSayisi));
  EXPECT_FALSE(test::tamamla(ayar->sifreDogru("abd")));
  yenidenAc();
  EXPECT_TRUE(test::tamamla(ayar->sifreDogru("abc")));
}

// The throttle: a password stored with few rounds keeps the table quick; the rule does not
// depend on the rounds.
class SifreFreniTest : public AyarlarTest {
protected:
  SahteSaat s;
  SaatKapsami kapsam{s};
  void SetUp() override {
    const QString tuz = "00112233445566778899aabbccddeeff";
    test::tamamla(depo->metinYaz("sifre_tuz", tuz));
    test::tamamla(depo->tamsayiYaz("sifre_tur_sayisi", 1000));
    test::tamamla(depo->metinYaz("sifre_hash", AyarlarServisi::sifreTuret("Dogru123", tuz, 1000)));
  }
  AyarlarServisi::SifreDenemesi dene(const char *sifre) { return test::tamamla(ayar->sifreDene(sifre)); }
};

using Durum = AyarlarServisi::SifreDenemesi::Durum;

TEST(AyarlarSifre, BeklemeKurali) {
  const std::pair<int, qint64> tablo[] = {{0, 0},       {5, 0},       {6, 30'000},  {7, 60'000},  {8, 120'000},
                                          {10, 480'000}, {11, 900'000}, {12, 900'000}, {400, 900'000}};
  for (const auto &[n, ms] : tablo)
    EXPECT_EQ(AyarlarServisi::sifreBeklemeMs(n), ms) << n;
}

TEST_F(SifreFreniTest, BesHataBedavaAltincidan30SnOnbirinciden900Sn) {
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(dene("yanlis").durum, Durum::yanlis) << i;
    EXPECT_EQ(ayar->sifreBekleSaniye(), 0) << i;
  }
  auto d = dene("yanlis"); // the sixth
  EXPECT_EQ(d.durum, Durum::bekle);
  EXPECT_EQ(d.saniye, 30);
  EXPECT_EQ(depo->tamsayi("sifre_hatali_deneme"), 6);
  EXPECT_EQ(depo->tamsayi("sifre_bekle_bitis_ms"), s.simdiMs() + 30'000);
  // While waiting even the right password is refused, unhashed and uncounted.
  s.ilerlet(29'001);
  d = dene("Dogru123");
  EXPECT_EQ(d.durum, Durum::bekle);
  EXPECT_EQ(d.saniye, 1);
  EXPECT_EQ(depo->tamsayi("sifre_hatali_deneme"), 6);
  EXPECT_EQ(AyarlarServisi::sifreRetMetni(d, "kilit_sifre_hatali"), AppL10n::t("kilit_bekle", {{"saniye", "1"}}));
  s.ilerlet(999);
  // Failures 7 to 11: 60, 120, 240, 480, then 960 cut to 900 s.
  const int beklemeler[] = {60, 120, 240, 480, 900};
  for (int b : beklemeler) {
    d = dene("yanlis");
    EXPECT_EQ(d.durum, Durum::bekle);
    EXPECT_EQ(d.saniye, b);
    EXPECT_EQ(ayar->sifreBekleSaniye(), b);
    s.ilerlet(b * 1000LL);
  }
  EXPECT_EQ(depo->tamsayi("sifre_hatali_deneme"), 11);
  // A right one clears the count and the wait.
  EXPECT_TRUE(dene("Dogru123").dogruMu());
  EXPECT_FALSE(depo->iceriyor("sifre_hatali_deneme"));
  EXPECT_FALSE(depo->iceriyor("sifre_bekle_bitis_ms"));
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(dene("yanlis").durum, Durum::yanlis) << i;
}

TEST_F(SifreFreniTest, YenidenBaslatmaBeklemeyiKorur_IleriBitisKesilir_BozukSayiSifir) {
  for (int i = 0; i < 6; ++i)
    dene("yanlis");
  s.ilerlet(10'000);
  yenidenAc(); // the program started again mid-wait
  EXPECT_EQ(ayar->sifreHataliDeneme(), 6);
  EXPECT_EQ(ayar->sifreBekleSaniye(), 20);
  EXPECT_EQ(dene("Dogru123").durum, Durum::bekle);
  s.ilerlet(20'000);
  EXPECT_TRUE(dene("Dogru123").dogruMu());
  // An end a day ahead (clock set back, edited file) waits 15 min from now.
  test::tamamla(depo->tamsayiYaz("sifre_bekle_bitis_ms", s.simdiMs() + 24LL * 3600 * 1000));
  EXPECT_EQ(ayar->sifreBekleSaniye(), 900);
  s.ilerlet(900'000);
  EXPECT_EQ(ayar->sifreBekleSaniye(), 0);
  // A count that is not a number reads as 0.
  test::tamamla(depo->metinYaz("sifre_hatali_deneme", "x"));
  EXPECT_EQ(ayar->sifreHataliDeneme(), 0);
  EXPECT_EQ(dene("yanlis").durum, Durum::yanlis);
  EXPECT_EQ(depo->tamsayi("sifre_hatali_deneme"), 1);
}

TEST_F(SifreFreniTest, AyniAndaIkinciDenemeReddedilir_SifreYoksaSayilmaz) {
  auto ilk = ayar->sifreDene("yanlis");
  auto ikinci = test::tamamla(ayar->sifreDene("Dogru123"));
  EXPECT_EQ(ikinci.durum, Durum::mesgul);
  EXPECT_EQ(test::tamamla(std::move(ilk)).durum, Durum::yanlis);
  EXPECT_EQ(depo->tamsayi("sifre_hatali_deneme"), 1);
  test::tamamla(depo->sil("sifre_hash"));
  EXPECT_EQ(dene("x").durum, Durum::yanlis);
  EXPECT_EQ(depo->tamsayi("sifre_hatali_deneme"), 1);
}

TEST_F(AyarlarTest, TuzVeyaOzetEksikseSifreYanlis) {
  test::tamamla(ayar->sifreYaz(""));
  EXPECT_TRUE(test::tamamla(ayar->sifreDogru("")));
  test::tamamla(depo->sil("sifre_tuz"));
  EXPECT_FALSE(test::tamamla(ayar->sifreDogru("")));
  EXPECT_FALSE(ayar->sifreVarMi());
  test::tamamla(ayar->sifreYaz(""));
  test::tamamla(depo->sil("sifre_hash"));
  EXPECT_FALSE(test::tamamla(ayar->sifreDogru("")));
}

TEST(AyarlarSifre, GucKurali) {
  const std::pair<const char *, bool> durumlar[] = {
      {"Ab1defg", false},  {"Ab1defgh", true},   {"ab1defgh", false}, {"AB1DEFGH", false},
      {"Abcdefgh", false}, {"Çb1çççççç", false}, {"Ab1ğğğğğ", true},  {"", false},
  };
  for (const auto &[s, guclu] : durumlar)
    EXPECT_EQ(AyarlarServisi::sifreGucluMu(QString::fromUtf8(s)), guclu) << s;
}

TEST_F(AyarlarTest, HesapVarUcAlanIster) {
  test::tamamla(ayar->kurulumuKaydet("PC", "", "ali", "u1", "x", ""));
  EXPECT_FALSE(ayar->hesapVar()); // e-mail missing
  test::tamamla(ayar->kurulumuKaydet("PC", "a@b.c", "", "", "x", ""));
  EXPECT_TRUE(ayar->hesapVar());
}

TEST_F(AyarlarTest, KurulumKaydiKurallari) {
  test::tamamla(ayar->kurulumuKaydet("Masaüstü", "  Ali@Ornek.COM ", "AliVeli", "u-1", "Parola1a", " +90 555 "));
  EXPECT_EQ(ayar->cihazAdi(), "Masaüstü");
  EXPECT_EQ(ayar->cihazTipi(), "pc");
  EXPECT_EQ(ayar->kullaniciAdi(), "aliveli");
  EXPECT_EQ(ayar->eposta(), "ali@ornek.com");
  EXPECT_EQ(ayar->telefon(), "+90 555");
  EXPECT_EQ(ayar->kullaniciId(), "u-1");
  EXPECT_TRUE(test::tamamla(ayar->sifreDogru("Parola1a")));
  // Empty inputs keep earlier values; spaces alone are stored as an empty string.
  test::tamamla(ayar->kurulumuKaydet("Yeni", "   ", "", "", "p", ""));
  EXPECT_EQ(ayar->kullaniciId(), "u-1");
  EXPECT_EQ(ayar->kullaniciAdi(), "aliveli");
  EXPECT_EQ(ayar->eposta(), "");
  EXPECT_EQ(ayar->cihazAdi(), "Yeni");
}

TEST_F(AyarlarTest, FabrikaAyarlariHedefleriVeBaskaAnahtarlariBirakir) {
  test::tamamla(ayar->kurulumuKaydet("PC", "a@b.c", "ali", "u1", "Parola1a", "1"));
  test::tamamla(ayar->kurulumTamamlandiIsaretle());
  test::tamamla(ayar->sozlesmeKabulEt());
  test::tamamla(ayar->profilFotoVarAyarla(true));
  test::tamamla(ayar->eslesmeKlasoruAyarla("/k"));
  test::tamamla(ayar->hedefKlasorAyarla("dokuman", "/d"));
  test::tamamla(depo->metinYaz("hmac_secret_hex", "ab"));
  test::tamamla(depo->metinYaz("secili_dil", "en"));
  EXPECT_EQ(ayar->sozlesmeKabulSurumu(), 6);
  const QString eskiId = ayar->cihazId();

  test::tamamla(ayar->fabrikaAyarlarinaSifirla());
  for (const char *k : {"kurulum_tamam", "cihaz_adi", "cihaz_id", "cihaz_tipi", "sifre_tuz", "sifre_hash",
                        "sifre_tur_sayisi", "hmac_secret_hex", "eslesme_klasoru", "kullanici_id", "kullanici_adi",
                        "eposta", "telefon", "sozlesme_kabul_surum", "profil_foto_var"})
    EXPECT_FALSE(depo->iceriyor(k)) << k;
  EXPECT_EQ(depo->metin("hedef_dokuman"), QString("/d"));
  EXPECT_EQ(depo->metin("secili_dil"), QString("en"));
  const QString yeniId = ayar->cihazId();
  EXPECT_NE(yeniId, eskiId);
  EXPECT_TRUE(hex32(yeniId));
  // The new id reaches the disk too.
  EXPECT_TRUE(test::bekleKadar([&] { return TercihDeposu(ev.yol() + "/tercihler.json").metin("cihaz_id") == yeniId; }));
}

// The device id survives what a failed write or a damaged disk leaves behind: a file cut
// off after its id keeps the id, and a file that is there but cannot be read is never
// written over (its id is still in it); only an empty file, which holds nothing, gets a
// new id.
TEST(AyarlarKimlik, YarimKalanVeOkunamayanDosyaKimligiKorur) {
  const QString eskiId = QStringLiteral("0123456789abcdef0123456789abcdef");
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/tercihler.json";
  auto ac = [&] {
    TercihDeposu depo(yol);
    auto ayar = test::tamamla(AyarlarServisi::yukle(depo));
    return ayar->cihazId();
  };
  {
    TercihDeposu depo(yol);
    test::tamamla(depo.metinYaz("cihaz_id", eskiId));
    ASSERT_TRUE(test::tamamla(depo.metinYaz("kullanici_adi", "ayse")));
  }
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray tam = f.readAll();
  f.close();
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(tam.left(tam.indexOf("ayse") + 2)); // cut inside the last entry
  f.close();
  EXPECT_EQ(ac(), eskiId);
  EXPECT_EQ(ac(), eskiId); // and it is on disk again

  // A folder in the file's place cannot be read: the id holds for the run, nothing is
  // written, and once the file is back the old id is there.
  const QString kenar = ev.yol() + "/kenar.json";
  ASSERT_TRUE(QFile::rename(yol, kenar));
  ASSERT_TRUE(QDir().mkpath(yol));
  const QString gecici = ac();
  EXPECT_TRUE(hex32(gecici));
  EXPECT_NE(gecici, eskiId);
  EXPECT_TRUE(QFileInfo(yol).isDir());
  ASSERT_TRUE(QDir(yol).removeRecursively());
  ASSERT_TRUE(QFile::rename(kenar, yol));
  EXPECT_EQ(ac(), eskiId);

  // An empty file: a new id, kept from then on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.close();
  const QString yeni = ac();
  EXPECT_TRUE(hex32(yeni));
  EXPECT_EQ(ac(), yeni);
}
