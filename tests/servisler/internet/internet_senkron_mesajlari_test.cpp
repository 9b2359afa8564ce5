// The index and listing messages of the internet sync: the requests as the serving table
// reads them, the answers' bytes, the pulling side's key lists and the link export.

#include "servisler/internet/internet_senkron_mesajlari.h"

#include "cekirdek/gzip.h"
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan/json_satir_bicim.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kavilo;
namespace im = kavilo::internet_mesaj;
namespace ls = kavilo::lan_senkron;

namespace {

// What the table reads of one request, or "hata" when it gets no answer.
std::string okunan(const QByteArray &satir) {
  // The reader yields a value for a JSON object and nothing for other JSON, so the table's [1] row
  // ends here, before any request is looked at.
  const auto m = jsonSatiriCoz(satir);
  if (!m)
    return "nesne değil";
  // A member of the wrong JSON type surfaces from istekOku as MesajTurHatasi, which becomes
  // "hata". Other exceptions are not caught, so they fail the test instead of passing as an
  // expected refusal.
  try {
    const im::Istek i = im::istekOku(*m);
    // Each result starts with the type and the request id, with "-" for an absent id. A non-string
    // "tip" reads as empty text, which is why its row expects a leading space: " - bilinmeyen".
    QString s = i.tip + u' ' + i.istekId.value_or(QStringLiteral("-"));
    switch (i.tur) {
    case im::Istek::Tur::indeks:
      s += QStringLiteral(" since=%1").arg(i.sinceMs);
      break;
    case im::Istek::Tur::ogeVarMi:
      s += QStringLiteral(" uuidler=") + i.uuidler.join(u',');
      break;
    // Both kinds carry their one boolean in bayrak, printed as 0 or 1.
    case im::Istek::Tur::dosya:
    case im::Istek::Tur::baglantiListe:
      s += QStringLiteral(" bayrak=%1").arg(i.bayrak);
      break;
    case im::Istek::Tur::karsiKlasorYon:
      // One arg call with four values replaces all the markers in a single pass, so a folder name
      // that itself contains "%2" would not be substituted again. The two flags are tested for
      // presence first: false prints "0" while an absent flag prints "-".
      s += QStringLiteral(" %1 %2 %3 %4")
               .arg(i.karsi.klasorAdi, i.karsi.yon.value_or(QStringLiteral("-")),
                    i.karsi.otomatikYedek ? QString::number(*i.karsi.otomatikYedek) : QStringLiteral("-"),
                    i.karsi.sadeceWifi ? QString::number(*i.karsi.sadeceWifi) : QStringLiteral("-"));
      break;
    case im::Istek::Tur::bilinmeyen:
      s += QStringLiteral(" bilinmeyen");
      break;
    // Kinds without a payload of interest print only their type and id.
    default:
      break;
    }
    return s.toStdString();
  } catch (const MesajTurHatasi &) {
    return "hata";
  }
}

} // namespace

TEST(InternetSenkronMesajlari, IstekTablosu) {
  // Missing and null sinceMs give 0, negatives stay, fractions are cut (1.9 to 1), and 1e300 is
  // clamped to the largest 64-bit value. 9007199254740993 is 2^53 + 1, which a double cannot hold,
  // so it must be read as an integer. Strings, booleans and arrays are refused. Strictness differs
  // by member: a numeric istekId counts as absent, "true" or 1 for yedek or bildir reads as 0, yet
  // "evet" for otomatik_yedek is an error.
  const std::pair<const char *, const char *> durumlar[] = {
      {R"({"tip":"index_istek","istekId":"i1"})", "index_istek i1 since=0"},
      {R"({"tip":"index_istek","sinceMs":null})", "index_istek - since=0"},
      {R"({"tip":"index_istek","sinceMs":-5})", "index_istek - since=-5"},
      {R"({"tip":"index_istek","sinceMs":1.9})", "index_istek - since=1"},
      {R"({"tip":"index_istek","sinceMs":1e300})", "index_istek - since=9223372036854775807"},
      {R"({"tip":"index_istek","sinceMs":9007199254740993})", "index_istek - since=9007199254740993"},
      {R"({"tip":"index_istek","sinceMs":"12"})", "hata"},
      {R"({"tip":"index_istek","sinceMs":true})", "hata"},
      {R"({"tip":"index_istek","sinceMs":[]})", "hata"},
      {R"({"tip":"index_istek","istekId":5})", "index_istek - since=0"},
      {R"({"tip":"oge_var_mi"})", "oge_var_mi - uuidler="},
      {R"({"tip":"oge_var_mi","uuidler":["a","b"]})", "oge_var_mi - uuidler=a,b"},
      {R"({"tip":"oge_var_mi","uuidler":[1,null]})", "hata"},
      {R"({"tip":"oge_var_mi","uuidler":"a"})", "hata"},
      {R"({"tip":"dosya_istek","uuid":"u","yedek":"true"})", "dosya_istek - bayrak=0"},
      {R"({"tip":"dosya_istek","uuid":["u"]})", "hata"},
      {R"({"tip":"baglanti_liste_istek","bildir":true})", "baglanti_liste_istek - bayrak=1"},
      {R"({"tip":"baglanti_liste_istek","bildir":1})", "baglanti_liste_istek - bayrak=0"},
      {R"({"tip":"karsi_klasor_yon_ayarla","klasorAdi":"F","yon":"sadece_gelen","sadece_wifi":false})",
       "karsi_klasor_yon_ayarla - F sadece_gelen - 0"},
      {R"({"tip":"karsi_klasor_yon_ayarla"})", "karsi_klasor_yon_ayarla -  - - -"},
      {R"({"tip":"karsi_klasor_yon_ayarla","klasorAdi":"F","otomatik_yedek":"evet"})", "hata"},
      {R"({"tip":"karsi_klasor_yon_ayarla","klasorAdi":3})", "hata"},
      {R"({"tip":"yeni_tur"})", "yeni_tur - bilinmeyen"},
      {R"({"tip":5})", " - bilinmeyen"},
      {R"([1])", "nesne değil"},
  };
  for (const auto &[satir, beklenen] : durumlar)
    EXPECT_EQ(okunan(satir), beklenen) << satir;
}

// The answers' bytes: "tip" first, the members in their order, the request id last.
TEST(InternetSenkronMesajlari, YanitBaytlari) {
  CihazSorgulari::YerelIndeksSatiri r;
  // The name holds both a non-ASCII letter and a quote: the expected bytes keep ç as raw UTF-8 and
  // escape only the quote.
  const QByteArray uuid(32, 'a'), tur("video"), ad("ç\"a.mp4"), klasor("/p/F"), goreli("ç\"a.mp4"), imza("1-ab");
  r.uuid = uuid;
  r.tur = tur;
  r.dosyaAdi = ad;
  r.klasorYolu = klasor;
  r.goreliYol = goreli;
  r.icerikImzasi = imza;
  r.boyut = 12;
  // Seconds here, milliseconds on the wire: 1,700,000,000 becomes "tarihMs":1700000000000.
  r.tarihSaniye = 1'700'000'000;
  r.sure = 1500;
  r.genislik = 640;
  r.yukseklik = 360;
  r.faststart = 1;
  const QString album = QStringLiteral("Tatil");
  QByteArray o;
  im::canliGirdiEkle(o, r, &album);
  // The two entry writers append to the same buffer without a separator, so the caller supplies
  // the comma between entries.
  o += ',';
  im::silinmisGirdiEkle(o, uuid);
  EXPECT_EQ(o.toStdString(),
            R"({"uuid":")" + uuid.toStdString() +
                R"(","tur":"video","boyut":12,"tarihMs":1700000000000,"dosyaAdi":"ç\"a.mp4","klasorYolu":"/p/F",)"
                R"("goreliYol":"ç\"a.mp4","sure":1500,"gen":640,"yuk":360,"fs":1,"imza":"1-ab",)"
                R"("paylasilan_album":"Tatil","silindi":false},{"uuid":")" +
                uuid.toStdString() + R"(","silindi":true})");
  // The first 21 bytes are exactly the opening brace, the "tip" pair and its comma, which pins
  // "tip" as the first member.
  EXPECT_EQ(im::indeksYaniti(o, {}, false, 77, QStringLiteral("Ofis"), QStringLiteral("i9")).left(21).toStdString(),
            R"({"tip":"index_yanit",)");
  EXPECT_TRUE(im::indeksYaniti(o, {}, false, 77, QStringLiteral("Ofis"), QStringLiteral("i9"))
                  .endsWith(R"(],"gun_etiketleri":[],"tam":false,"damga":77,"cihazAdi":"Ofis","istekId":"i9"})"));
  EXPECT_EQ(im::indeksTekrarDene(QStringLiteral("x")).toStdString(),
            R"({"tip":"index_yanit","ogeler":[],"tam":false,"tekrarDene":true,"istekId":"x"})");
  // Without a request id the "istekId" member is left out entirely, not written as null or empty.
  EXPECT_EQ(im::yedekListeYaniti({QStringLiteral("k")}, std::nullopt).toStdString(),
            R"({"tip":"yedek_liste_yanit","uuidler":["k"]})");
  EXPECT_EQ(im::ogeVarYaniti({}, QStringLiteral("y")).toStdString(), R"({"tip":"oge_var_yanit","yok":[],"istekId":"y"})");
  // Only the name is set, so this also fixes the defaults a folder is announced with: no
  // direction, no automatic backup, Wi-Fi only, permission "yok".
  EXPECT_EQ(im::klasorListesiYaniti({SunulanKlasor{QStringLiteral("F")}}, std::nullopt).toStdString(),
            R"({"tip":"klasor_listesi_yanit","klasorler":[{"ad":"F","yon":"hicbiri","otomatik_yedek":false,)"
            R"("sadece_wifi":true,"izin_turu":"yok"}]})");
  EXPECT_EQ(im::baglantiListeRed(QStringLiteral("r")).toStdString(),
            R"({"tip":"baglanti_liste_yanit","red":true,"istekId":"r"})");
  // The entry reads back through the road's reader as it was written.
  const auto y = ls::indexDataCoz(im::indeksYaniti(o, {}, true, 1, QString(), std::nullopt), ls::IndeksLehcesi::internet);
  // Fatal checks come before the dereference and the [0] access, which would be undefined on an
  // empty result.
  ASSERT_TRUE(y);
  ASSERT_EQ(y->canlilar.size(), 1);
  EXPECT_EQ(y->canlilar[0].dosyaAdi, QString::fromUtf8(ad));
  EXPECT_EQ(y->canlilar[0].tarih->toMSecsSinceEpoch(), 1'700'000'000'000);
  EXPECT_EQ(y->canlilar[0].medya.faststart, 1);
  EXPECT_EQ(y->canlilar[0].paylasilanAlbum, album);
  // Live and deleted entries travel in one array; "silindi" decides which list the reader puts
  // them in.
  EXPECT_EQ(y->silinenler, QStringList{QString::fromLatin1(uuid)});
}

// Key lists from a peer: only item keys; a list member that is no array fails the read.
TEST(InternetSenkronMesajlari, AnahtarKumesi) {
  const QString k(32, u'a');
  int atlanan = 0;
  const auto m = jsonSatiriCoz(R"({"uuidler":[")" + k.toLatin1() + R"(","ABC",3,"../x"]})");
  EXPECT_EQ(im::anahtarKumesi(*m, QLatin1StringView("uuidler"), &atlanan), QSet<QString>{k});
  // "ABC", 3 and "../x" are skipped and counted. A non-string element is thus no error here,
  // unlike in an oge_var_mi request, where [1,null] is refused.
  EXPECT_EQ(atlanan, 3);
  EXPECT_THROW(im::anahtarKumesi(*jsonSatiriCoz(R"({"uuidler":"a"})"), QLatin1StringView("uuidler")), MesajTurHatasi);
  // An absent member gives an empty set instead of an exception.
  EXPECT_TRUE(im::anahtarKumesi(*jsonSatiriCoz("{}"), QLatin1StringView("yok")).isEmpty());
}

// The link export: the Base64 text goes as "veri" up to 180,000 characters, else
// "buyuk"; decoding gives the object back and stops past 16 MiB inflated.
TEST(InternetSenkronMesajlari, BaglantiAktarimi) {
  // The limit is inclusive: 180,000 characters still go as "veri" and 180,001 do not. The choice
  // rests on length alone, since 179,999 is not even a valid padded Base64 length.
  for (const qsizetype n : {qsizetype(179'999), qsizetype(180'000), qsizetype(180'001)}) {
    const QByteArray y = im::baglantiListeYaniti(QString(n, u'A'), QStringLiteral("i"));
    EXPECT_EQ(y.contains(R"("buyuk":true)"), n > 180'000) << n;
    EXPECT_EQ(y.contains(R"("veri":")"), n <= 180'000) << n;
  }
  const QJsonObject aktarim{{QStringLiteral("baglantilar"), QJsonArray{QStringLiteral("https://ornek.test/ç")}},
                            {QStringLiteral("surum"), 3}};
  const std::optional<QString> kod = im::baglantiAktarimKodla(aktarim);
  ASSERT_TRUE(kod);
  // Padded Base64 always has a length divisible by four.
  EXPECT_EQ(kod->size() % 4, 0);
  EXPECT_TRUE(QByteArray::fromBase64(kod->toLatin1()).startsWith("\x1f\x8b\x08")) << "a gzip member";
  EXPECT_EQ(im::baglantiAktarimCoz(*kod), aktarim);
  // An export already written keeps its bytes as they are (its key order too).
  const QByteArray belge = R"({"ogeler":[{"u":"x","a":"https://ç.test/"}],"silinen":[]})";
  // QJsonObject sorts its keys, so passing this text through one would put "a" before "u". The
  // byte comparison below would then fail.
  const std::optional<QString> belgeKodu = im::baglantiBelgesiKodla(belge);
  ASSERT_TRUE(belgeKodu);
  EXPECT_EQ(gzipAc(QByteArray::fromBase64(belgeKodu->toLatin1()), im::kBaglantiAktarimSiniri), belge);
  // A bomb: 17 MiB of zeros is a small gzip stream; it is refused.
  const std::optional<QByteArray> bomba = gzipSikistir(QByteArray(17 * 1024 * 1024, '0'), 9);
  ASSERT_TRUE(bomba);
  // The compressed input is itself small, so its own size gives no hint of the 17 MiB it expands
  // to.
  EXPECT_LT(bomba->size(), 64 * 1024);
  EXPECT_FALSE(im::baglantiAktarimCoz(QString::fromLatin1(bomba->toBase64())));
  // Just under the limit it is read (a JSON array is no object: none, but not for size).
  const QByteArray kucuk = "{\"a\":\"" + QByteArray(1024, 'x') + "\"}";
  EXPECT_TRUE(im::baglantiAktarimCoz(QString::fromLatin1(gzipSikistir(kucuk)->toBase64())));
  // Each entry breaks a different stage: a length of three, characters outside the Base64
  // alphabet, decoded bytes that are not gzip, a JSON array, and a lone UTF-8 lead byte. The last
  // two damage the stream of kucuk, which is accepted when intact. Dropping four bytes removes
  // only the length field of the gzip trailer, so even a stream with all its compressed data is
  // refused.
  const QString bozuklar[] = {QStringLiteral("AAA"), QStringLiteral("@@@@"),
                              QString::fromLatin1(QByteArray("xyz").toBase64()),
                              QString::fromLatin1(gzipSikistir("[1]")->toBase64()),
                              QString::fromLatin1(gzipSikistir("{\"a\":\xc3}")->toBase64()), QStringLiteral("çççç"),
                              // bytes after the stream's end; a stream cut short
                              QString::fromLatin1((*gzipSikistir(kucuk) + "x").toBase64()),
                              QString::fromLatin1(gzipSikistir(kucuk)->chopped(4).toBase64())};
  for (const QString &b : bozuklar)
    EXPECT_FALSE(im::baglantiAktarimCoz(b)) << b.toStdString();
}
