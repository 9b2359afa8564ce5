/*
 * Checks the one-line JSON messages of the LAN sync in both directions. The writers are compared
 * byte for byte with literal texts or with what Qt's own JSON and date code gives, and the readers
 * are run on good, odd and broken lines. Several tests close the circle: a line goes from a writer
 * through jsonSatiriCoz to the matching reader and must give the starting values back. Index
 * answers and key lists have a second reader that works on the raw line, and it is held to the
 * same values. The last test compares a file answer produced step by step from a device with one
 * made from the whole file. The tests share only constant data and small helpers, so they can run
 * in any order.
 */
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan/json_satir_bicim.h"
#include "servisler/lan/lan_senkron_mesajlari.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kavilo;
namespace ls = kavilo::lan_senkron;

namespace {

// Sixteen hex digits written twice: 32 lowercase characters, the form that ogeAnahtariMi accepts
// in the test of item keys below.
const QString kUuid = QStringLiteral("0123456789abcdef0123456789abcdef");

// An entry with its optional values filled in. Only thumbnailYolu stays empty: the readers do not
// bring it back, so an entry that had one would not compare equal after a round trip.
ls::IndeksGirdisi ornekGirdi() {
  ls::IndeksGirdisi g;
  g.uuid = kUuid;
  g.tur = QStringLiteral("video");
  g.boyut = 1234567;
  // The 7 ms must be padded to three digits in the text, giving ".007".
  g.tarih = QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 7));
  // The quotes in the name, and again in the relative path, make the writer escape; the folder
  // below adds a non-ASCII letter, which is written as plain UTF-8.
  g.dosyaAdi = QStringLiteral("tatil \"1\".mp4");
  g.klasorYolu = QStringLiteral("/ev/Çekimler");
  g.goreliYol = QStringLiteral("2024/tatil \"1\".mp4");
  g.albumAdi = QStringLiteral("Yaz");
  g.paylasilanAlbum = QStringLiteral("Aile");
  g.sure = 61000;
  // By position: width, height, rotation, the "fs" flag and the codec. They come out as
  // "gen":1920, "yuk":1080, "don":90, "fs":1 and "kod":"h264".
  g.medya = {1920, 1080, 90, 1, QStringLiteral("h264")};
  g.imza = QStringLiteral("ab12");
  return g;
}

} // namespace

// The exact bytes of each kind: "tip" first, the other keys in their fixed order,
// optional keys left out when they have no value.
TEST(LanSenkronMesajlari, YazilanBaytlar) {
  // The opposite of ornekGirdi: no album, duration, media values or signature. The expected line
  // shows that absence has two forms: "album_adi" is still written, as null, while
  // "paylasilan_album", "sure", the media keys and "imza" are left out.
  ls::IndeksGirdisi kucuk;
  kucuk.uuid = kUuid;
  kucuk.tur = QStringLiteral("foto");
  kucuk.boyut = 5;
  kucuk.tarih = QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30));
  kucuk.dosyaAdi = QStringLiteral("a.jpg");
  kucuk.klasorYolu = QStringLiteral("/p");
  kucuk.goreliYol = QStringLiteral("a.jpg");
  kucuk.thumbnailYolu = QStringLiteral("/t/a.jpg");

  // Filled by position, and five of the members are texts, so a swap of two of them would still
  // compile. The size 3 agrees with the three bytes handed to fileData below, and the missing
  // album becomes "album_adi":null.
  ls::DosyaBasligi baslik{kUuid,
                          QStringLiteral("a.jpg"),
                          QStringLiteral("/p"),
                          QStringLiteral("a.jpg"),
                          QStringLiteral("foto"),
                          3,
                          QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 5)),
                          std::nullopt};
  // Expected text first, written line second. Some pairs differ only in whether a value is
  // present: indexRequest(0) keeps "sinceMs":0, while std::nullopt drops the key. Binary content
  // is base64, so the byte 0xFF becomes "/w==" and the bytes 1, 2, 3 become "AQID". The writers
  // add no line feed; whoever sends the line has to append it.
  const std::pair<const char *, QByteArray> durumlar[] = {
      {R"({"tip":"sync_auth","guven_token":"ab"})", ls::syncAuth(QStringLiteral("ab"))},
      {R"({"tip":"sync_approved"})", ls::syncApproved()},
      {R"({"tip":"sync_rejected","mesaj":"Geçersiz güven tokenı"})", ls::syncRejected()},
      {R"({"tip":"index_request","sinceMs":0})", ls::indexRequest(0)},
      {R"({"tip":"index_request","kategoriler":["foto"],"sinceMs":17})",
       ls::indexRequest(17, QStringList{QStringLiteral("foto")})},
      {R"({"tip":"index_request"})", ls::indexRequest(std::nullopt)},
      {R"({"uuid":"0123456789abcdef0123456789abcdef","tur":"foto","boyut":5,"tarih":"2024-03-01T10:20:30.000",)"
       R"("dosya_adi":"a.jpg","klasor_yolu":"/p","goreli_yol":"a.jpg","thumbnail_yolu":"/t/a.jpg","album_adi":null,)"
       R"("silindi":false})",
       ls::canliGirdi(kucuk)},
      {R"({"uuid":"0123456789abcdef0123456789abcdef","tur":"video","boyut":1234567,"tarih":"2024-03-01T10:20:30.007",)"
       R"("dosya_adi":"tatil \"1\".mp4","klasor_yolu":"/ev/Çekimler","goreli_yol":"2024/tatil \"1\".mp4",)"
       R"("thumbnail_yolu":"","album_adi":"Yaz","paylasilan_album":"Aile","sure":61000,"gen":1920,"yuk":1080,)"
       R"("don":90,"fs":1,"kod":"h264","imza":"ab12","silindi":false})",
       ls::canliGirdi(ornekGirdi())},
      {R"({"uuid":"x","silindi":true})", ls::silinmisGirdi(QStringLiteral("x"))},
      {R"({"tip":"index_data","ogeler":[{"uuid":"x","silindi":true}],"gun_etiketleri":[{"klasor":"Pics","gun":"2024-03-01",)"
       R"("etiket":"Deniz\n","guncellemeMs":9}],"tam":false,"damga":42,"cihazAdi":"Masa"})",
       ls::indexData(
           {ls::silinmisGirdi(QStringLiteral("x"))},
           {ls::gunEtiketiGirdi({QStringLiteral("Pics"), QStringLiteral("2024-03-01"), QStringLiteral("Deniz\n"), 9})},
           false, 42, QStringLiteral("Masa"))},
      {R"({"tip":"index_data","ogeler":[],"tam":true})", ls::indexDataBilinmeyenCihaz()},
      {R"({"tip":"yedek_liste","uuidler":["a","b"]})", ls::yedekListe({QStringLiteral("a"), QStringLiteral("b")})},
      {R"({"tip":"oge_var_yanit","yok":[]})", ls::ogeVarYanit({})},
      {R"({"tip":"thumbnail_data","uuid":"u","bytes":"/w=="})", ls::thumbnailData(QStringLiteral("u"), "\xff")},
      {R"({"tip":"thumbnail_batch_request","uuidler":[]})", ls::thumbnailBatchRequest({})},
      {R"({"tip":"file_request","uuid":"u"})", ls::fileRequest(QStringLiteral("u"))},
      {R"({"tip":"file_request","uuid":"u","yedek":true})", ls::fileRequest(QStringLiteral("u"), true)},
      {R"({"tip":"file_data","uuid":"0123456789abcdef0123456789abcdef","bytes":"AQID","chunk":1,"toplam_chunk":2,)"
       R"("dosya_adi":"a.jpg","klasor_yolu":"/p","goreli_yol":"a.jpg","tur":"foto","boyut":3,)"
       R"("tarih":"2024-03-01T10:20:30.005","album_adi":null})",
       ls::fileData(baslik, "\x01\x02\x03", 1, 2)},
      {R"({"tip":"file_data","uuid":"u","bytes":"","chunk":0,"toplam_chunk":1})",
       ls::fileDataReddi(QStringLiteral("u"))},
      {R"({"tip":"klasor_yon_bildir","klasor_adi":"F","yon":"sadece_giden","oto_kabul":false})",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_giden"), false)},
      {R"({"tip":"klasor_yon_bildir","klasor_adi":"F","yon":"hicbiri"})",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("hicbiri"), std::nullopt)},
      {R"({"tip":"kayitli_sayisi_data","adet":0})", ls::kayitliSayisiData(0)},
      {R"({"tip":"klasor_listesi_data","klasorler":[{"ad":"F","yon":"hicbiri","otomatik_yedek":false,)"
       R"("sadece_wifi":true,"izin_turu":"yok"}]})",
       ls::klasorListesiData({ls::KlasorAyarGirdisi{QStringLiteral("F")}})},
      {R"({"tip":"baglanti_liste_istek"})", ls::baglantiListeIstek()},
      {R"({"tip":"baglanti_liste_data","red":true})", ls::baglantiListeRed()},
      {R"({"tip":"baglanti_liste_data","ogeler":[],"silinen":[]})", ls::baglantiListeData(R"("ogeler":[],"silinen":[])")},
      {R"({"tip":"karsi_klasor_yon_ayarla","klasor_adi":"F","sadece_wifi":false})",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), std::nullopt, std::nullopt, false)},
      {R"({"tip":"senkron_tetikle","klasor_adi":""})", ls::senkronTetikle({})},
      {R"({"tip":"senkron_tetikle","klasor_adi":"","oto_kabul_klasorler":["A"]})",
       ls::senkronTetikle({QStringLiteral("A")})},
      {R"({"tip":"oge_sil","uuid":"u"})", ls::ogeSil(QStringLiteral("u"))},
      {R"({"tip":"sync_done"})", ls::syncDone()},
      {R"({"tip":"ozet_data","kategoriler":{"foto":{"adet":2,"boyut":10}},"klasorler":{}})",
       ls::ozetData({{QStringLiteral("foto"), {2, 10}}}, {})},
      {R"({"tip":"esitlenen_yanit","ogeler":[{"uuid":"c","kaynak_uuid":"","tur":"foto","boyut":1,)"
       R"("tarih":"2024-03-01T10:20:30.000","dosya_adi":"a.jpg"}]})",
       ls::esitlenenYanit({{QStringLiteral("c"), QString(), QStringLiteral("foto"), 1,
                            QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30)), QStringLiteral("a.jpg")}})},
      {"{\"tip\":\"sync_auth\",\"guven_token\":\"\\\"\\\\\\u0001\\t\"}", ls::syncAuth(QStringLiteral("\"\\\x01\t"))},
  };
  for (const auto &[beklenen, yazilan] : durumlar) {
    EXPECT_EQ(yazilan, QByteArray(beklenen));
    // Guards the table itself: an expected text with a typing error that the writer happened to
    // share would still have to parse as a JSON object.
    EXPECT_TRUE(jsonSatiriCoz(yazilan).has_value()) << beklenen;
  }
}

// The key lists ("oge_var_mi", "yedek_liste", "oge_var_yanit") are written by hand, from
// texts or from their UTF-8 bytes: byte for byte what Qt's JSON writer makes of the same
// object (its keys sort as the fixed order), escapes and non-ASCII included.
TEST(LanSenkronMesajlari, AnahtarListeleriQtYazicisiylaAyni) {
  // No key, one key, and several with an empty one, so that the commas are tested at every count.
  // The last list covers quotes, backslash and slash, control characters with and without a short
  // escape, DEL, Turkish letters, U+2028, a character that takes two UTF-16 units, U+FFFD, and
  // signs that some writers escape for HTML.
  const QStringList listeler[] = {
      {},
      {kUuid},
      {kUuid, QStringLiteral("b"), QString()},
      {QStringLiteral("tırnak \" ters \\ /"), QStringLiteral("\n\t\r\b\f\x01\x1f\x7f"), QStringLiteral("Çekim ğüşıöç"),
       QString::fromUtf8("\xe2\x80\xa8 \xf0\x9f\x93\xb7 \xef\xbf\xbd"), QStringLiteral("<>&'")},
  };
  // The reference text. QJsonObject writes its keys in sorted order whatever the order of
  // insertion; "tip" sorts before both "uuidler" and "yok", so the result can be compared with the
  // fixed order of the hand-made lines. A list key that sorts before "tip" would break this
  // comparison.
  const auto qt = [](const char *tip, const char *anahtar, const QStringList &l) {
    return QJsonDocument(QJsonObject{{QStringLiteral("tip"), QString::fromLatin1(tip)},
                                     {QString::fromLatin1(anahtar), QJsonArray::fromStringList(l)}})
        .toJson(QJsonDocument::Compact);
  };
  for (const QStringList &l : listeler) {
    // Owns the bytes that the views below only point at, so it has to be complete before the views
    // are made and must outlive the call that uses them.
    std::vector<QByteArray> utf8;
    for (const QString &m : l)
      utf8.push_back(m.toUtf8());
    const std::vector<QByteArrayView> gorunumler(utf8.begin(), utf8.end());
    const QByteArray beklenen = qt(ls::tip::ogeVarMi, "uuidler", l);
    EXPECT_EQ(ls::ogeVarMi(l), beklenen);
    // The overload for UTF-8 bytes must give the same line as the one for texts, escapes included,
    // so callers may use whichever form they already hold.
    EXPECT_EQ(ls::ogeVarMi(gorunumler), beklenen);
    EXPECT_EQ(ls::yedekListe(l), qt(ls::tip::yedekListe, "uuidler", l));
    EXPECT_EQ(ls::ogeVarYanit(l), qt(ls::tip::ogeVarYanit, "yok", l));
  }
}

// The question of a backup check is read without a JSON document only in the form this
// program writes it; there it gives what the general reading gives, any other line is
// left to the general reading.
TEST(LanSenkronMesajlari, OgeVarMiSatiriHizliOkunur) {
  // The last key holds a space, a slash, brackets, braces, colon and comma. Inside quotes these
  // are plain characters; a reader that split the line at each comma or stopped at the first
  // bracket would fail here.
  const QStringList anahtarlar{kUuid, QStringLiteral("b"), QString(), QStringLiteral("a b/c<>'{}[],:")};
  const QByteArray yazilan = ls::ogeVarMi(anahtarlar);
  // Stops the test on a mismatch: the comparisons that follow mean little if the quick reader
  // refuses the program's own line.
  ASSERT_EQ(ls::ogeVarMiSatiriOku(yazilan), std::optional<QStringList>(anahtarlar));
  // Several keys, none and one. The empty list must come back as an empty list and not as
  // std::nullopt, which stands for "not in this form".
  for (const QByteArray &satir : {yazilan, ls::ogeVarMi(QStringList{}), ls::ogeVarMi(QStringList{kUuid})}) {
    const std::optional<QStringList> hizli = ls::ogeVarMiSatiriOku(satir);
    ASSERT_TRUE(hizli.has_value()) << satir.constData();
    // The general reader sets the standard, so a change to what it accepts or returns for such
    // lines has to be carried over to the quick one.
    EXPECT_EQ(*hizli, ls::uuidlerOku(*jsonSatiriCoz(satir))) << satir.constData();
  }
  // Valid JSON of other forms, and broken lines: left alone.
  const char *digerleri[] = {
      R"({"tip":"oge_var_mi","uuidler":["a\"b"]})",
      R"({"tip":"oge_var_mi","uuidler":["a\u0062"]})",
      "{\"tip\":\"oge_var_mi\",\"uuidler\":[\"\xc3\xa7\"]}",
      "{\"tip\":\"oge_var_mi\",\"uuidler\":[\"a\x7f\"]}",
      R"({"tip":"oge_var_mi","uuidler":["a", "b"]})",
      R"({"tip":"oge_var_mi","uuidler":["a",1]})",
      R"({"tip":"oge_var_mi","uuidler":["a",]})",
      R"({"tip":"oge_var_mi","uuidler":[,"a"]})",
      R"({"tip":"oge_var_mi","uuidler":["a""b"]})",
      R"({"tip":"oge_var_mi","uuidler":["a"],"x":1]})",
      R"({"tip":"oge_var_mi","uuidler":["a]})",
      R"({"tip":"oge_var_mi","uuidler":[]} )",
      R"({"uuidler":["a"],"tip":"oge_var_mi"})",
      R"({"tip":"oge_var_yanit","yok":["a"]})",
      R"({"tip":"oge_var_mi","uuidler":[)",
      "",
  };
  // Every one of these must give std::nullopt, never a partial list. A line such as ["a",1] shows
  // why: the general reader skips the number and keeps "a", a decision the quick reader leaves to
  // it. Even one space after the closing brace is enough to refuse.
  for (const char *satir : digerleri)
    EXPECT_FALSE(ls::ogeVarMiSatiriOku(QByteArrayView(satir)).has_value()) << satir;
}

// A live entry written and read back gives the same values (the thumbnail path is
// informative and not read).
TEST(LanSenkronMesajlari, CanliGirdiGidipGelir) {
  // One live and one deleted entry in the same array, so the reader has to sort them into its two
  // lists by "silindi".
  const QByteArray satir =
      ls::indexData({ls::canliGirdi(ornekGirdi()), ls::silinmisGirdi(QStringLiteral("d"))}, {}, true, 5, QString());
  const auto y = ls::indexDataOku(*jsonSatiriCoz(satir));
  // Must stop the test, since the next line indexes the list.
  ASSERT_EQ(y.canlilar.size(), 1);
  // Compares the whole entry, so a member that is written but not read, or read into the wrong
  // place, shows up here.
  EXPECT_EQ(y.canlilar[0], ornekGirdi());
  EXPECT_EQ(y.silinenler, QStringList{QStringLiteral("d")});
  EXPECT_TRUE(y.tam);
  EXPECT_EQ(y.damga, 5);
}

// A text that begins with U+FEFF comes back whole through the writers and both readers
// (Qt's reader drops a byte order mark at the start of a string without escapes).
TEST(LanSenkronMesajlari, BasindakiBomGidipGelir) {
  const QString bom(QChar(0xFEFF));
  // The mark before a letter, alone, and doubled before a text whose line feed forces an escape,
  // which covers the reading of strings with escapes as well. In the last text the mark is not at
  // the start and must be left alone.
  const QStringList metinler{bom + QStringLiteral("a"), bom, bom + bom + QStringLiteral("b\n"), QStringLiteral("a") + bom};
  for (const QString &m : metinler) {
    // The mark is invisible when printed, so a failure names its text in hex: the first one reads
    // "efbbbf61".
    SCOPED_TRACE(m.toUtf8().toHex().constData());
    // The text is sent twice because the start of every string matters, not just that of the first
    // in the list.
    EXPECT_EQ(ls::uuidlerOku(*jsonSatiriCoz(ls::ogeVarMi(QStringList{m, m}))), (QStringList{m, m}));
    // Needs a name of its own: the view in the next check only points into it.
    const QByteArray utf8 = m.toUtf8();
    EXPECT_EQ(ls::uuidlerOku(*jsonSatiriCoz(ls::ogeVarMi(std::vector<QByteArrayView>{utf8}))), QStringList{m});
    EXPECT_EQ(ls::syncAuthOku(*jsonSatiriCoz(ls::syncAuth(m))), m);
    ls::IndeksGirdisi g = ornekGirdi();
    // The key is replaced too, although m is no valid item key. These readers carry the text
    // through as it is and do not judge its form.
    g.uuid = m;
    g.dosyaAdi = m;
    // The same text also serves as the device name, a string outside the entry array, so both
    // places are covered by one line.
    const QByteArray satir = ls::indexData({ls::canliGirdi(g)}, {}, true, 1, m);
    const auto belge = ls::indexDataOku(*jsonSatiriCoz(satir));
    // Reads the raw line in one pass without building a JSON document. It must agree with the
    // reader above it on the entry and on the device name.
    const auto tekGecis = ls::indexDataCoz(satir);
    ASSERT_EQ(belge.canlilar.size(), 1);
    ASSERT_TRUE(tekGecis && tekGecis->canlilar.size() == 1);
    EXPECT_EQ(belge.canlilar[0], g);
    EXPECT_EQ(tekGecis->canlilar[0], g);
    EXPECT_EQ(belge.cihazAdi, m);
    EXPECT_EQ(tekGecis->cihazAdi, m);
  }
}

namespace {

// What a side acts on for one received line, or "hata" for a line that ends the
// connection.
QString okunan(const QByteArray &satir) {
  // Follows the steps of a receiver: parse the line, find its "tip", then call that kind's reader.
  // Turning the result into one short text lets the table below name the outcome of a line in a
  // single string, with failures told apart by where they occur.
  try {
    const auto m = jsonSatiriCoz(satir);
    if (!m)
      return QStringLiteral("nesne değil");
    // Empty when the key is missing, which is a harmless outcome. A "tip" that is present but no
    // text throws instead, so {"tip":7} ends as "hata" and {"tur":"x"} as "tip yok".
    const auto t = ls::mesajTipi(*m);
    if (!t)
      return QStringLiteral("tip yok");
    if (*t == u"sync_auth")
      return QStringLiteral("token=") + ls::syncAuthOku(*m);
    if (*t == u"index_request") {
      const auto i = ls::indexRequestOku(*m);
      // An absent sinceMs is shown as "tam", because without it the request is for the whole index
      // and not for changes.
      return QStringLiteral("tür=%1 since=%2")
          .arg(i.kategoriler.join(u','), i.sinceMs ? QString::number(*i.sinceMs) : QStringLiteral("tam"));
    }
    if (*t == u"oge_var_mi")
      return QStringLiteral("uuidler=") + ls::uuidlerOku(*m).join(u',');
    // The flag is printed as 0 or 1. Only a JSON true counts: "yedek":"true" is a text and gives
    // 0, without an error.
    if (*t == u"file_request")
      return QStringLiteral("uuid=%1 yedek=%2").arg(ls::uuidOku(*m)).arg(ls::dogruMu(*m, QLatin1StringView("yedek")));
    if (*t == u"klasor_yon_bildir") {
      const auto b = ls::klasorYonBildirOku(*m);
      // Three outcomes have to stay apart: 1, 0 and "-" for no value. A wrong type for oto_kabul
      // gives "-" here.
      return QStringLiteral("%1 %2 oto=%3").arg(b.klasorAdi, b.yon, b.otoKabul ? QString::number(*b.otoKabul) : "-");
    }
    if (*t == u"karsi_klasor_yon_ayarla") {
      const auto k = ls::karsiKlasorYonAyarlaOku(*m);
      // Same three outcomes for the two switches, but this reader is stricter than the one above:
      // "otomatik_yedek":1 throws rather than being taken as absent.
      return QStringLiteral("%1 %2 %3 %4")
          .arg(k.klasorAdi, k.yon.value_or(QStringLiteral("-")),
               k.otomatikYedek ? QString::number(*k.otomatikYedek) : "-",
               k.sadeceWifi ? QString::number(*k.sadeceWifi) : "-");
    }
    if (*t == u"senkron_tetikle")
      return QStringLiteral("oto=") + ls::senkronTetikleOku(*m).otoKabulKlasorler.join(u',');
    if (*t == u"index_data") {
      const auto y = ls::indexDataOku(*m);
      QStringList canli;
      for (const auto &g : y.canlilar)
        canli << QStringLiteral("%1:%2:%3").arg(g.uuid).arg(g.boyut).arg(g.tarih ? "tarihli" : "tarihsiz");
      // The two joined lists go into one arg call, so a percent sign in the first cannot be taken
      // as a place marker for the second.
      return QStringLiteral("tam=%1 damga=%2 canlı=%3 silinen=%4 atlanan=%5 etiket=%6")
          .arg(y.tam)
          .arg(y.damga)
          .arg(canli.join(u','), y.silinenler.join(u','))
          .arg(y.atlanan)
          .arg(y.gunEtiketleri.size());
    }
    if (*t == u"file_data") {
      const auto p = ls::fileDataOku(*m);
      return QStringLiteral("bayt=%1 toplam=%2 ad=%3 boyut=%4")
          .arg(QString::fromLatin1(p.bayt.toHex()))
          .arg(p.toplam)
          .arg(p.dosyaAdi, p.boyut ? QString::number(*p.boyut) : QStringLiteral("-"));
    }
    // A kind that is not known here is no error: a peer may send new kinds without losing the
    // connection.
    return QStringLiteral("bilinmeyen ") + *t;
  } catch (const MesajTurHatasi &) {
    // The line was valid JSON, but a value had a type its reader does not accept, or base64 that
    // does not decode.
    return QStringLiteral("hata");
  } catch (const SatirBicimHatasi &) {
    // The text itself is malformed, as with the lone byte 0xC3 in the table, which begins a UTF-8
    // sequence and never finishes it.
    return QStringLiteral("biçim hatası");
  }
}

} // namespace

// Fixes how forgiving each reader is. In the long index_data line, 12.7 and 2.5 are cut to 12 and
// 2; the entry with an empty key and the deleted one without a key make atlanan=2; "d" is deleted,
// so its wrongly typed size is ignored; the unreadable date of "c" leaves the entry without one;
// and the 7 among the day labels is dropped, so one label remains.
TEST(LanSenkronMesajlari, OkumaTablosu) {
  // Numbers of sinceMs: 1.9 is cut to 1; zero, negative and null mean a whole index; 1e300 stops
  // at the largest qint64. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it passes
  // only if integers are read without going through one.
  const std::pair<const char *, const char *> durumlar[] = {
      {R"({"tip":"index_request","sinceMs":1.9})", "tür= since=1"},
      {R"({"tip":"index_request","sinceMs":-5})", "tür= since=tam"},
      {R"({"tip":"index_request","sinceMs":0})", "tür= since=tam"},
      {R"({"tip":"index_request","sinceMs":null})", "tür= since=tam"},
      {R"({"tip":"index_request"})", "tür= since=tam"},
      {R"({"tip":"index_request","sinceMs":1e300,"kategoriler":["foto",3]})", "tür=foto since=9223372036854775807"},
      {R"({"tip":"index_request","sinceMs":9007199254740993})", "tür= since=9007199254740993"},
      {R"({"tip":"index_request","sinceMs":"5"})", "hata"},
      {R"({"tip":"index_request","kategoriler":"foto"})", "hata"},
      {R"({"tip":"oge_var_mi"})", "uuidler="},
      {R"({"tip":"oge_var_mi","uuidler":["a",1,"b"]})", "uuidler=a,b"},
      {R"({"tip":"oge_var_mi","uuidler":"a"})", "hata"},
      {R"({"tip":"sync_auth","guven_token":"ab"})", "token=ab"},
      {R"({"tip":"sync_auth"})", "token="},
      {R"({"tip":"sync_auth","guven_token":5})", "hata"},
      {R"({"tip":7})", "hata"},
      {R"({"tur":"x"})", "tip yok"},
      {R"({"tip":"yeni_bir_tur","x":1})", "bilinmeyen yeni_bir_tur"},
      {R"([{"tip":"sync_auth"}])", "nesne değil"},
      {R"({"tip":"file_request","uuid":"u","yedek":"true"})", "uuid=u yedek=0"},
      {R"({"tip":"file_request","yedek":true})", "uuid= yedek=1"},
      {R"({"tip":"file_request","uuid":["u"]})", "hata"},
      {R"({"tip":"klasor_yon_bildir","klasor_adi":"F","yon":"cift_yonlu","oto_kabul":"evet"})", "F cift_yonlu oto=-"},
      {R"({"tip":"klasor_yon_bildir","klasor_adi":"F","yon":"cift_yonlu","oto_kabul":true})", "F cift_yonlu oto=1"},
      {R"({"tip":"klasor_yon_bildir","klasor_adi":3,"yon":"x"})", "hata"},
      {R"({"tip":"karsi_klasor_yon_ayarla","klasor_adi":"F","yon":"sadece_giden","sadece_wifi":false})",
       "F sadece_giden - 0"},
      {R"({"tip":"karsi_klasor_yon_ayarla","klasor_adi":"F","otomatik_yedek":1})", "hata"},
      {R"({"tip":"karsi_klasor_yon_ayarla","klasor_adi":"F","yon":false})", "hata"},
      {R"({"tip":"senkron_tetikle","klasor_adi":"","oto_kabul_klasorler":["A","B"]})", "oto=A,B"},
      {R"({"tip":"senkron_tetikle","klasor_adi":"","oto_kabul_klasorler":"A"})", "oto="},
      {R"({"tip":"index_data","ogeler":[1]})", "hata"},
      {R"({"tip":"index_data","ogeler":{}})", "hata"},
      {R"({"tip":"index_data"})", "tam=1 damga=0 canlı= silinen= atlanan=0 etiket=0"},
      {R"({"tip":"index_data","tam":false,"damga":12.7,"ogeler":[{"uuid":""},{"silindi":true},)"
       R"({"uuid":"d","silindi":true,"boyut":"yok sayılır"},{"uuid":"c","tur":"foto","boyut":2.5,"tarih":"bozuk"},)"
       R"({"uuid":"e","tarih":"2024-03-01T10:20:30.1+03:00"}],"gun_etiketleri":[{"klasor":"P"},7]})",
       "tam=0 damga=12 canlı=c:2:tarihsiz,e:0:tarihli silinen=d atlanan=2 etiket=1"},
      {R"({"tip":"index_data","tam":"evet"})", "tam=0 damga=0 canlı= silinen= atlanan=0 etiket=0"},
      {R"({"tip":"index_data","ogeler":[{"uuid":"c","boyut":"9"}]})", "hata"},
      {R"({"tip":"index_data","ogeler":[{"uuid":"c","gen":"x"}]})", "hata"},
      {R"({"tip":"index_data","ogeler":[{"uuid":"c","album_adi":3}]})", "hata"},
      {R"({"tip":"index_data","damga":"1"})", "hata"},
      {"{\"tip\":\"sync_auth\",\"guven_token\":\"\xC3\"}", "biçim hatası"},
      {R"({"tip":"file_data","uuid":"u","bytes":"AQID","chunk":0,"toplam_chunk":2,"dosya_adi":"a","boyut":3})",
       "bayt=010203 toplam=2 ad=a boyut=3"},
      {R"({"tip":"file_data","uuid":"u","bytes":"","chunk":0,"toplam_chunk":1})", "bayt= toplam=1 ad= boyut=-"},
      {R"({"tip":"file_data","bytes":"AQID","toplam_chunk":2.7})", "bayt=010203 toplam=2 ad= boyut=-"},
      {R"({"tip":"file_data","bytes":"AQ!D"})", "hata"},
      {R"({"tip":"file_data","bytes":"AQI"})", "hata"},
      {R"({"tip":"file_data","bytes":5})", "hata"},
      {R"({"tip":"file_data","bytes":"AQID","toplam_chunk":"2"})", "hata"},
  };
  for (const auto &[satir, beklenen] : durumlar)
    EXPECT_EQ(okunan(satir), QString::fromUtf8(beklenen)) << satir;
}

TEST(LanSenkronMesajlari, TarihBicimleri) {
  const QDateTime yerel(QDate(2024, 3, 1), QTime(10, 20, 30, 7));
  EXPECT_EQ(ls::tarihYaz(yerel), QStringLiteral("2024-03-01T10:20:30.007"));
  // An invalid date becomes an empty text, which tarihOku refuses in the table below, so "no date"
  // stays "no date" in both directions.
  EXPECT_EQ(ls::tarihYaz(QDateTime()), QString());

  struct Durum {
    const char *metin;
    // std::nullopt where the text must be refused.
    std::optional<QDateTime> beklenen;
  };
  const QDate gun(2024, 3, 1);
  // The fraction is read as decimal places and cut to milliseconds: ".1" is 100 ms and
  // ".123456789" is 123 ms, while a tenth digit is refused. Without a suffix the time is local. An
  // offset is turned into seconds, so -02:30 is -(2 * 3600 + 30 * 60) = -9000.
  const Durum durumlar[] = {
      {"2024-03-01T10:20:30.007", yerel},
      {"2024-03-01T10:20:30", QDateTime(gun, QTime(10, 20, 30))},
      {"2024-03-01T10:20:30.1", QDateTime(gun, QTime(10, 20, 30, 100))},
      {"2024-03-01T10:20:30.123456789", QDateTime(gun, QTime(10, 20, 30, 123))},
      {"2024-03-01T10:20:30.5Z", QDateTime(gun, QTime(10, 20, 30, 500), QTimeZone::utc())},
      {"2024-03-01T10:20:30-02:30", QDateTime(gun, QTime(10, 20, 30), QTimeZone(-9000))},
      {"2024-03-01T10:20:30.1234567890", std::nullopt},
      {"2024-03-01 10:20:30", std::nullopt},
      {"2024-02-30T10:20:30", std::nullopt},
      {"2024-03-01T25:20:30", std::nullopt},
      {"2024-03-01T10:20:30.", std::nullopt},
      {"2024-03-01T10:20:30+0300", std::nullopt},
      {"2024-03-01T10:20:30+24:00", std::nullopt},
      {"2024-03-01T10:20:30+03:60", std::nullopt},
      {"2024-03-01T10:20:30+05:45", QDateTime(gun, QTime(10, 20, 30), QTimeZone(5 * 3600 + 45 * 60))},
      {"2024-03-01T10:20:30+23:59", std::nullopt}, // a form that parses, an offset no zone has
      {"2024-03-01T10:20:30Z+01:00", std::nullopt},
      {"2024-03-01T10:20:30.Z", std::nullopt},
      {"2024-03-01T10:20:30.12a", std::nullopt},
      {"2024-03-01T10:20:30\n", QDateTime(gun, QTime(10, 20, 30))}, // one final line feed is let through
      {"2024-03-01T10:20:30Z\n", QDateTime(gun, QTime(10, 20, 30), QTimeZone::utc())},
      {"2024-03-01T10:20:30\n\n", std::nullopt},
      {"2024-03-01T10:20:30\r", std::nullopt},
      {"2024-3-01T10:20:30", std::nullopt},
      {"0000-03-01T10:20:30", std::nullopt},
      {"\n", std::nullopt},
      {"", std::nullopt},
  };
  // QDateTime compares moments, so a result is right when it names the same instant, whichever
  // time zone it is expressed in.
  for (const auto &d : durumlar)
    EXPECT_EQ(ls::tarihOku(QString::fromLatin1(d.metin)), d.beklenen) << d.metin;
  // Digits of other scripts are not digits here.
  EXPECT_EQ(ls::tarihOku(QStringLiteral("٢٠٢٤-03-01T10:20:30")), std::nullopt);
  // The written form, for years the hand-made text covers and for one it leaves to Qt.
  EXPECT_EQ(ls::tarihYaz(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))),
            QStringLiteral("1999-12-31T23:59:59.999"));
  // The year has to be padded to four digits, "0812"; the reader refuses parts that are too short,
  // as "2024-3-01" shows.
  EXPECT_EQ(ls::tarihYaz(QDateTime(QDate(812, 1, 2), QTime(3, 4, 5))), QStringLiteral("0812-01-02T03:04:05.000"));
  // A UTC time is converted to local time before it is written, as the text carries no zone. The
  // expected value is computed at run time so that the test holds in any time zone.
  EXPECT_EQ(ls::tarihYaz(QDateTime(QDate(2024, 3, 1), QTime(7, 0), QTimeZone::utc())),
            QDateTime(QDate(2024, 3, 1), QTime(7, 0), QTimeZone::utc())
                .toLocalTime()
                .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
}

// The four-digit years are written by hand: the same text as Qt's format string gives,
// over dates spread across those years, every month and hour, and milliseconds at both
// ends.
TEST(LanSenkronMesajlari, TarihYazimiBicimDizgisiyleAyni) {
  const QDateTime ilk(QDate(1000, 1, 1), QTime(0, 0));
  const QDateTime son(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
  const qint64 a = ilk.toMSecsSinceEpoch(), b = son.toMSecsSinceEpoch();
  // 5000 samples have 4999 gaps between them. The division rounds down, so the last sample falls
  // at most a few seconds short of the end; the exact ends are checked separately below.
  const qint64 adim = (b - a) / 4999;
  for (qint64 i = 0; i < 5000; ++i) {
    // The added term varies the milliseconds, which an even step alone might leave regular: i = 1
    // adds 919 ms, i = 2 adds 838 ms. Near the end it could run past the last four-digit year,
    // hence the limit at b.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(std::min(b, a + i * adim + (i * 7919) % 1000));
    EXPECT_EQ(ls::tarihYaz(t), t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))) << i;
  }
  // Exact ends of the range, a leap day with 1 ms, which needs two zeros of padding, and the last
  // second of a year.
  for (const QDateTime &t : {ilk, son, QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 1)),
                             QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 990))})
    EXPECT_EQ(ls::tarihYaz(t), t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
}

TEST(LanSenkronMesajlari, OgeAnahtari) {
  EXPECT_TRUE(ls::ogeAnahtariMi(kUuid));
  // One fault per text: capital letters, 31 characters, 33 characters, path characters at the
  // right length of 32, and nothing at all.
  for (const char *kotu : {"0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcde",
                           "0123456789abcdef0123456789abcdef0", "../3456789abcdef0123456789abcdef", ""})
    EXPECT_FALSE(ls::ogeAnahtariMi(QString::fromLatin1(kotu))) << kotu;
}

// A file answer made while the file is read gives, line for line, the bytes of the
// answer made from the whole enciphered file; its chunks deciphered together give the
// file back.
TEST(LanSenkronMesajlari, DosyaYanitiAkisiButunYanitlaAyni) {
  const QString token = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
  // Given explicitly so that both ways encipher with the same 12 bytes; with differing nonces
  // their lines could not be compared.
  const QByteArray nonce = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaab");
  // An empty file, one of 524261 bytes, and one 3 bytes over 2 MiB, so the length is not a round
  // number of blocks.
  for (const qint64 n : {qint64(0), qint64(524'261), qint64(2 * 1024 * 1024 + 3)}) {
    QByteArray dosya(n, Qt::Uninitialized);
    // Changing bytes that are the same on every run: 0, 16, 32, 49 and so on. In a file of equal
    // bytes, chunks in the wrong order could go unnoticed.
    for (qint64 i = 0; i < n; ++i)
      dosya[i] = char((i * 131) >> 3);
    const ls::DosyaBasligi baslik{kUuid,
                                  QStringLiteral("a.bin"),
                                  QStringLiteral("/p"),
                                  QStringLiteral("a.bin"),
                                  QStringLiteral("belge"),
                                  n,
                                  QDateTime(QDate(2024, 3, 1), QTime(1, 2, 3)),
                                  QStringLiteral("Yaz")};
    // The reference: the whole file is enciphered at once and then cut into lines.
    const QList<QByteArray> butun =
        ls::fileDataSatirlari(baslik, LanTelSifreleme::anahtarlaSifrele(LanTelSifreleme::anahtar(token), nonce, dosya));

    // Reads straight from dosya without a copy, so the array must stay alive and unchanged until
    // the last line is made.
    QBuffer kaynak(&dosya);
    ASSERT_TRUE(kaynak.open(QIODevice::ReadOnly));
    // Told the length n in advance, so it can state the number of lines before reading anything.
    // The source is handed over with each call for a line instead of being kept here.
    ls::DosyaYanitiAkisi akis(baslik, token, n, nonce);
    QList<QByteArray> akan;
    while (!akis.bittiMi())
      akan << akis.sonrakiSatir(kaynak);
    // Has to stop the test: the loop below uses one index for both lists.
    ASSERT_EQ(akan.size(), butun.size()) << n;
    EXPECT_EQ(akan.size(), akis.toplamSatir());
    QByteArray birlesik;
    for (qsizetype i = 0; i < akan.size(); ++i) {
      // Compared inside EXPECT_TRUE, so a difference prints the size and the line number and not
      // two very long lines.
      EXPECT_TRUE(akan[i] == butun[i]) << n << " satır " << i;
      const auto m = jsonSatiriCoz(akan[i]);
      ASSERT_TRUE(m.has_value());
      // Chunks count from 0 and follow the order of the lines, which lets a receiver join them as
      // they come.
      EXPECT_EQ(m->value(QLatin1StringView("chunk")).toInteger(), i);
      // Each chunk is decoded by itself and the bytes are joined afterwards. Joining the base64
      // texts first would be wrong wherever a chunk ends in padding.
      birlesik += QByteArray::fromBase64(m->value(QLatin1StringView("bytes")).toString().toLatin1());
    }
    // Deciphering takes the joined bytes as one piece; a single chunk is not a message of its own.
    EXPECT_EQ(LanTelSifreleme::coz(token, birlesik), std::optional<QByteArray>(dosya)) << n;
  }
}
