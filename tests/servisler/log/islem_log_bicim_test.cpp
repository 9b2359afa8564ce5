/*
 * Checks the text rules of the operation log: hiding secrets, shortening, time text, the context
 * suffix and the JSON file form. The functions under test take a value and return a new one, so
 * the tests share no state. Records for the file test are built with the same time reader that has
 * its own test here, so a fault in it shows up in both places. Writing and reading back are
 * checked as a pair, and the reader gives either a list or nothing.
 */
#include "servisler/log/islem_log_bicim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

struct MaskeDurumu {
  const char *girdi;
  const char *beklenen;
};

class IslemLogMaske : public ::testing::TestWithParam<MaskeDurumu> {};

IslemLogKaydi kayit(const QString &zaman, IslemLogSeviye s, const QString &etiket, const QString &mesaj,
                    std::optional<qint64> sure = {}, std::optional<QString> ek = {}) {
  const auto z = islemLogZamanOku(zaman);
  EXPECT_TRUE(z.has_value()) << zaman.toStdString();
  IslemLogKaydi k;
  // Microseconds since 1970, joined from the two halves the reader gives: 09:05:03.042007 has 42
  // ms in first and 7 in second, so the last digits are 042007. EXPECT_TRUE does not stop the
  // function, hence the fallback to 0 instead of reading an empty optional.
  k.zamanUs = z ? z->first.toMSecsSinceEpoch() * 1000 + z->second : 0;
  k.seviye = s;
  k.etiket = etiket;
  k.mesaj = mesaj;
  k.sureMs = sure;
  k.ekVeri = ek;
  return k;
}

} // namespace

TEST_P(IslemLogMaske, Maskeler) {
  const auto &d = GetParam();
  EXPECT_EQ(islemLogMaskele(QString::fromUtf8(d.girdi)).toStdString(), std::string(d.beklenen));
}

// The rows pin what stays as well as what goes. The separator after a keyword and the spaces
// around it shrink to =, and the value becomes ***; a keyword without a separator, as in token
// kelimesi, is left alone. In JSON the quotes stay and an escaped quote does not end the value. In
// a query & ends it, so state=s1 survives. code is hidden only as a name of its own: errorCode and
// the value authorization_code stay.
INSTANTIATE_TEST_SUITE_P(
    Durumlar, IslemLogMaske,
    ::testing::Values(
        // The keyword rule, exactly as it always read.
        MaskeDurumu{"giriş sifre = abc123 tamam", "giriş sifre=*** tamam"},
        MaskeDurumu{"hash:abc def ghi", "hash=*** def ghi"},
        MaskeDurumu{"token kelimesi burada geçiyor", "token kelimesi burada geçiyor"},
        MaskeDurumu{"Lan: token: xyz", "Lan: token=***"}, MaskeDurumu{"Password=gizli!", "Password=***"},
        MaskeDurumu{"şifre:ç1 ve TOKEN= t2", "şifre=*** ve TOKEN=***"},
        MaskeDurumu{"cihaz guvenToken: abc", "cihaz guvenToken=***"}, MaskeDurumu{"sifre=\"a b\"", "sifre=*** b\""},
        // Forms the keyword rule leaves in the clear.
        MaskeDurumu{R"(gelen {"tip":"eslesme","guven_token":"abc def","ad":"x"})",
                    R"(gelen {"tip":"eslesme","guven_token":"***","ad":"x"})"},
        MaskeDurumu{R"({"sifreOzet": "a\"b", "sayi": 3})", R"({"sifreOzet": "***", "sayi": 3})"},
        MaskeDurumu{R"({"oturum_anahtari":"k1","PasswordHash":"h"})",
                    R"({"oturum_anahtari":"***","PasswordHash":"***"})"},
        MaskeDurumu{"Authorization: Bearer eyJ.abc.def sonra", "Authorization=*** sonra"},
        MaskeDurumu{"istek Bearer eyJhbGciOi.x-y_z= gönderildi", "istek Bearer *** gönderildi"},
        MaskeDurumu{"oturumAnahtari=k123 ve session_key: s9", "oturumAnahtari=*** ve session_key=***"},
        // An authorization code and its verifier, in a query, a form and JSON.
        MaskeDurumu{"GET /google?code=4/0Ab-x_y&state=s1 HTTP/1.1", "GET /google?code=***&state=s1 HTTP/1.1"},
        MaskeDurumu{"grant_type=authorization_code&code_verifier=dGhpcy1pcy1h&client_id=c",
                    "grant_type=authorization_code&code_verifier=***&client_id=c"},
        MaskeDurumu{R"({"code":"abc","errorCode":"E1","code_verifier":"v"})",
                    R"({"code":"***","errorCode":"E1","code_verifier":"***"})"},
        MaskeDurumu{"kavilo-ag çıkış kodu 1", "kavilo-ag çıkış kodu 1"},
        // Nothing to hide.
        MaskeDurumu{"Tarayıcı: 12 dosya tarandı", "Tarayıcı: 12 dosya tarandı"}, MaskeDurumu{"", ""},
        MaskeDurumu{"oturum açıldı", "oturum açıldı"}));

TEST(IslemLogBicim, MesajVeEkVeriKisaltilir) {
  EXPECT_EQ(islemLogMesajKisalt(QString(4000, u'a')), QString(4000, u'a'));
  // One character over the limit swaps the overflow for a single ellipsis, so a cut text has 4001
  // characters whatever its length was.
  EXPECT_EQ(islemLogMesajKisalt(QString(4001, u'a')), QString(4000, u'a') + QChar(0x2026));
  EXPECT_EQ(islemLogMesajKisalt(QString(10000, u'b')).size(), 4001);

  // 7000 characters: cut to 6000, masked, then cut to 4000 with the note.
  const QString ek = QStringLiteral("sifre=gizli ") + QString(6988, u'x');
  const QString hazir = islemLogEkVeriHazirla(ek);
  EXPECT_TRUE(hazir.startsWith(QStringLiteral("sifre=*** xxx")));
  EXPECT_EQ(hazir.size(), 4000 + QStringLiteral("\n… (kısaltıldı)").size());
  EXPECT_TRUE(hazir.endsWith(QStringLiteral("x\n… (kısaltıldı)")));
  // Masking that shrinks the text below 4000 leaves no note.
  EXPECT_EQ(islemLogEkVeriHazirla(QStringLiteral("#0 a\n#1 b")), QStringLiteral("#0 a\n#1 b"));
}

TEST(IslemLogBicim, ZamanMetniVeOkunmasi) {
  const QDateTime z(QDate(2025, 3, 7), QTime(9, 5, 3, 42));
  EXPECT_EQ(islemLogZamanMetni(z, 0), QStringLiteral("2025-03-07T09:05:03.042"));
  // The microseconds are added as three padded digits, and left out when they are 0.
  EXPECT_EQ(islemLogZamanMetni(z, 7), QStringLiteral("2025-03-07T09:05:03.042007"));

  const auto a = islemLogZamanOku(QStringLiteral("2025-03-07T09:05:03.042007"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->first, z);
  EXPECT_EQ(a->second, 7);
  const auto b = islemLogZamanOku(QStringLiteral("2025-03-07T09:05:03"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->first, QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3)));
  const auto c = islemLogZamanOku(QStringLiteral("2025-03-07T09:05:03.5Z"));
  ASSERT_TRUE(c);
  // Compared in UTC, so the result does not depend on the machine's time zone. The fraction .5 is
  // read as 500 ms, not 5.
  EXPECT_EQ(c->first.toUTC(), QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3, 500), Qt::UTC));
  for (const char *bozuk : {"dün", "2025-13-07T09:05:03", "2025-03-07T25:00:00", ""})
    EXPECT_FALSE(islemLogZamanOku(QString::fromUtf8(bozuk))) << bozuk;
}

TEST(IslemLogBicim, BaglamEki) {
  EXPECT_EQ(islemLogBaglamEki(std::nullopt, std::nullopt), QString());
  EXPECT_EQ(islemLogBaglamEki(QString(), QString()), QString());
  EXPECT_EQ(islemLogBaglamEki(QStringLiteral("GaleriEkrani"), std::nullopt), QStringLiteral(" · rota: GaleriEkrani"));
  EXPECT_EQ(islemLogBaglamEki(QStringLiteral("GaleriEkrani"), QStringLiteral("resumed")),
            QStringLiteral(" · rota: GaleriEkrani · durum: resumed"));
  const QString uzun = islemLogBaglamEki(QString(200, u'E'), QStringLiteral("paused"));
  // The 158 characters are the nine of the label, 148 of the E and the ellipsis. The state after
  // the route is cut off whole.
  EXPECT_EQ(uzun.size(), 158);
  EXPECT_TRUE(uzun.endsWith(QString(u'E') + QChar(0x2026)));
}

TEST(IslemLogBicim, DosyaBicimiAnahtarSirasiVeGeriOkuma) {
  const QList<IslemLogKaydi> liste = {
      kayit("2025-03-07T09:05:03.042007", IslemLogSeviye::uyari, "jank", "UI takılması 80ms \"x\"\n", 80),
      kayit("2025-03-07T09:05:02.000", IslemLogSeviye::hata, "FrameworkError", "çöktü", std::nullopt,
            QStringLiteral("#0 a\t\x01")),
      kayit("2025-03-07T09:05:01.000", IslemLogSeviye::performans, "eski", "saklı")};
  const QByteArray json = islemLogJsonYaz(liste);
  // Only the first two records are compared as text; the third is checked by reading back. sureMs
  // and ekVeri are left out when not set, and the control character is written as an escape.
  EXPECT_TRUE(json.startsWith(
      QStringLiteral(R"([{"zaman":"2025-03-07T09:05:03.042007","seviye":"uyari","etiket":"jank",)"
                     R"("mesaj":"UI takılması 80ms \"x\"\n","sureMs":80},{"zaman":"2025-03-07T09:05:02.000",)"
                     R"("seviye":"hata","etiket":"FrameworkError","mesaj":"çöktü","ekVeri":"#0 a\t\u0001"})")
          .toUtf8()))
      << json.toStdString();
  const auto geri = islemLogJsonOku(json);
  ASSERT_TRUE(geri);
  EXPECT_EQ(*geri, liste);
}

TEST(IslemLogBicim, BozukDosyaHicKayitVermez) {
  const char *iyi = R"({"zaman":"2025-03-07T09:05:03.042","seviye":"bilgi","etiket":"a","mesaj":"b"})";
  struct Durum {
    QByteArray veri;
    std::optional<int> sayi;
  };
  // An element that is not an object is skipped, but an object with one bad field refuses the
  // whole file, even with a good record before it.
  const Durum durumlar[] = {
      {QByteArray("[") + iyi + "]", 1},
      {QByteArray("[1, \"x\", ") + iyi + ", null]", 1}, // elements that are not objects are skipped
      {"[]", 0},
      {QByteArray("[") + iyi + R"(,{"zaman":"2025-03-07T09:05:03.042","seviye":"kritik","etiket":"a","mesaj":"b"}])",
       std::nullopt},
      {QByteArray("[") + iyi + R"(,{"zaman":"2025-03-07T09:05:03.042","seviye":"bilgi","etiket":"a","mesaj":5}])",
       std::nullopt},
      {R"([{"zaman":"dün","seviye":"bilgi","etiket":"a","mesaj":"b"}])", std::nullopt},
      {R"([{"zaman":"2025-03-07T09:05:03.042","seviye":"bilgi","etiket":"a","mesaj":"b","sureMs":1.5}])", std::nullopt},
      {R"([{"zaman":"2025-03-07T09:05:03.042","seviye":"bilgi","etiket":"a","mesaj":"b","ekVeri":3}])", std::nullopt},
      {R"({"kayitlar":[]})", std::nullopt},
      {"[{\"zaman\":", std::nullopt},
  };
  for (const auto &d : durumlar) {
    const auto sonuc = islemLogJsonOku(d.veri);
    // Tests whether a count is given, not its value: the empty array has 0 and must still give a
    // list, unlike a refused file.
    if (d.sayi) {
      ASSERT_TRUE(sonuc) << d.veri.toStdString();
      EXPECT_EQ(sonuc->size(), *d.sayi);
    } else {
      EXPECT_FALSE(sonuc) << d.veri.toStdString();
    }
  }
}
