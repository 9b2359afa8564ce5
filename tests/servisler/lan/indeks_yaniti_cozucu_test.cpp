/*
 * Runs each line of a table through the one-pass index answer reader and through a second route
 * that builds a JSON document first, and requires the same outcome from both. An answer, an empty
 * result and two error types are all turned into text, so a single comparison covers values and
 * failures alike. The table also names the class of outcome, which keeps the two routes from
 * agreeing on a wrong one. A second test writes an answer with the message functions and checks
 * what the reader gets back.
 */
#include "servisler/lan/indeks_yaniti_cozucu.h"

#include "servisler/lan/json_satir_bicim.h"
#include "servisler/lan/lan_senkron_mesajlari.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace kavilo;
namespace ls = kavilo::lan_senkron;

namespace {

// What a reader made of a line, written out so that two readers can be compared.
QString sonucMetni(const std::optional<ls::IndeksYaniti> &y) {
  if (!y)
    return QStringLiteral("yanıt değil");
  QStringList l;
  // The count of skipped entries is part of the text, so both readers must also skip equally many.
  l << QStringLiteral("tam=%1 damga=%2 ad=[%3] atlanan=%4")
           .arg(y->tam)
           .arg(y->damga)
           .arg(y->cihazAdi)
           .arg(y->atlanan);
  for (const auto &g : y->canlilar) {
    // The key is written as UTF-16 code units in hex, so ab becomes 61.62; characters that do not
    // print, or that look alike, still show up as different.
    QStringList u;
    for (const QChar c : g.uuid)
      u << QString::number(c.unicode(), 16);
    // Absent and empty values must not look alike: an album that is not set prints null, a missing
    // shared album prints yok, a missing date prints a dash, and an empty text leaves nothing
    // between its bars.
    l << QStringList{QStringLiteral("canlı"),
                     u.join(u'.'),
                     g.tur,
                     QString::number(g.boyut),
                     g.tarih ? g.tarih->toString(Qt::ISODateWithMs) : QStringLiteral("-"),
                     g.dosyaAdi,
                     g.klasorYolu,
                     g.goreliYol,
                     g.thumbnailYolu,
                     g.albumAdi ? *g.albumAdi : QStringLiteral("null"),
                     g.paylasilanAlbum ? *g.paylasilanAlbum : QStringLiteral("yok"),
                     QString::number(g.sure),
                     QString::number(g.medya.genislik),
                     QString::number(g.medya.yukseklik),
                     QString::number(g.medya.donus),
                     QString::number(g.medya.faststart),
                     g.medya.codec,
                     g.imza}
             .join(u'|');
  }
  for (const auto &s : y->silinenler)
    l << QStringLiteral("silinen ") + s;
  for (const auto &e : y->gunEtiketleri)
    l << QStringLiteral("etiket %1|%2|%3|%4").arg(e.klasor, e.gun, e.etiket).arg(e.guncellemeMs);
  return l.join(u'\n');
}

// Takes a callable rather than a result, because the reading has to run inside the try. Only the
// two error types below become text; another exception leaves this function and fails the test.
template <typename F>
QString sonuc(F &&oku) {
  try {
    return sonucMetni(oku());
  } catch (const SatirBicimHatasi &) {
    return QStringLiteral("biçim hatası");
  } catch (const MesajTurHatasi &) {
    // The JSON is well formed, but a member that is read has the wrong type, such as "damga":"5".
    // A gen of 1e19, out of range for its field, ends here too.
    return QStringLiteral("tür hatası");
  }
}

// The reading the client did before: a JSON document, then the typed readers over it.
std::optional<ls::IndeksYaniti> belgeIle(const QByteArray &satir) {
  // Throws on malformed text and gives nothing for well-formed JSON that is not an object: an
  // empty line is a format error, while [1,2] is simply no answer.
  const std::optional<QJsonObject> m = jsonSatiriCoz(satir);
  if (!m)
    return std::nullopt;
  // A missing or null tip gives no type, while a number throws a type error.
  const std::optional<QString> t = ls::mesajTipi(*m);
  // The kind is checked before the fields, so an index_request whose ogeler is 5 is no answer
  // rather than a type error.
  if (!t || *t != QLatin1StringView(ls::tip::indexData))
    return std::nullopt;
  return ls::indexDataOku(*m);
}

// ogeler is raw text placed between the brackets, which lets a case hold entries that are not
// objects or not even valid JSON. digerleri must bring its own leading comma.
QByteArray yanit(const QByteArray &ogeler, const QByteArray &digerleri = {}) {
  return R"({"tip":"index_data","ogeler":[)" + ogeler + "]" + digerleri + "}";
}

// The key has to be filled, because an entry with an empty key is skipped whatever else it holds:
// with "uuid":"" even "boyut":"x" gives no error, so a wrong type in the member under test would
// go unnoticed.
QByteArray girdi(const QByteArray &uyeler) {
  return yanit(R"({"uuid":"0123456789abcdef0123456789abcdef",)" + uyeler + "}");
}

struct Durum {
  const char *ad;
  // A QByteArray rather than a plain C string, because some cases hold a zero byte. Those give
  // their length by hand: {"tip":"index_data"} is 20 bytes, and 21 takes in the zero after it.
  // Without the number the line would end before the zero.
  QByteArray satir;
  // yanıt stands for any answer that was read; its values are checked only against the other
  // reader, not against the table.
  const char *beklenen; // the class of outcome both readers must give
};

// Of a repeated member the last one counts, so "ogeler":[5] followed by a good list is an answer.
// Nesting includes the outer object: 1023 arrays inside it make the allowed 1024 levels, and 1024
// arrays are one too many. Number limits depend on the field: boyut takes 1e30, while gen refuses
// 1e19. Some literals are split after \xBF because C++ would read a following A or 1 as part of
// the hex escape.
const Durum kDurumlar[] = {
    // whole answers
    {"tam yanıt",
     yanit(R"({"uuid":"0123456789abcdef0123456789abcdef","tur":"video","boyut":12,"tarih":"2024-03-01T10:20:30.007",)"
           R"("dosya_adi":"a \"b\".mp4","klasor_yolu":"/ev/Çekimler","goreli_yol":"x/a.mp4","thumbnail_yolu":"/t",)"
           R"("album_adi":null,"paylasilan_album":"Aile","sure":61,"gen":1920,"yuk":1080,"don":90,"fs":1,)"
           R"("kod":"h264","imza":"s","silindi":false},{"uuid":"11111111111111111111111111111111","silindi":true})",
           R"(,"gun_etiketleri":[{"klasor":"F","gun":"2024-03-01","etiket":"Deniz","guncellemeMs":5}],)"
           R"("tam":false,"damga":99,"cihazAdi":"A")"),
     "yanıt"},
    {"boş yanıt", R"({"tip":"index_data"})", "yanıt"},
    {"yalnız tip değil", R"({"tip":"index_request","ogeler":5})", "yanıt değil"},
    {"tip yok", R"({"ogeler":[]})", "yanıt değil"},
    {"tip null", R"({"tip":null,"ogeler":[1]})", "yanıt değil"},
    {"tip sayı", R"({"tip":3})", "tür hatası"},
    {"tip sonda", R"({"ogeler":[{"uuid":"a","boyut":"x"}],"tip":"index_data"})", "tür hatası"},
    {"iki tip, sonuncusu sayar", R"({"tip":"x","tip":"index_data","damga":1})", "yanıt"},
    {"iki ogeler, sonuncusu sayar", R"({"tip":"index_data","ogeler":[5],"ogeler":[{"uuid":"a"}]})", "yanıt"},
    {"ogeler sonra dizi değil", R"({"tip":"index_data","ogeler":[{"uuid":"a"}],"ogeler":null})", "yanıt"},
    // JSON values that are not an object
    {"dizi", "[1,2]", "yanıt değil"},
    {"sayı", "12", "yanıt değil"},
    {"metin", R"("index_data")", "yanıt değil"},
    {"null", " null ", "yanıt değil"},
    {"iki değer", "1,2", "biçim hatası"},
    {"boş", "", "biçim hatası"},
    {"yalnız boşluk", "  ", "biçim hatası"},
    {"BOM ve nesne", "\xEF\xBB\xBF{\"tip\":\"index_data\"}", "yanıt"},
    {"BOM ve dizi", "\xEF\xBB\xBF[]", "yanıt değil"},
    {"BOM ve sayı", "\xEF\xBB\xBF" "1", "biçim hatası"},
    {"boşluk ve BOM", " \xEF\xBB\xBF{}", "biçim hatası"},
    // a byte order mark inside a string: Qt drops one at the start of a string without
    // escapes and keeps every one in a string with escapes
    {"metnin başında BOM", "{\"tip\":\"index_data\",\"cihazAdi\":\"\xEF\xBB\xBF" "A\"}", "yanıt"},
    {"kaçışlı metnin başında BOM", "{\"tip\":\"index_data\",\"cihazAdi\":\"\xEF\xBB\xBF" "A\\n\"}", "yanıt"},
    {"kaçıştan sonra iki BOM",
     "{\"tip\":\"index_data\",\"cihazAdi\":\"A\\n\xEF\xBB\xBF\xEF\xBB\xBF" "B\"}", "yanıt"},
    // the grammar
    {"sonda fazlalık", R"({"tip":"index_data"}x)", "biçim hatası"},
    {"sonda boşluklar", "{\"tip\":\"index_data\"} \t\r", "yanıt"},
    {"sonda sıfır bayt", QByteArray("{\"tip\":\"index_data\"}\0", 21), "biçim hatası"},
    {"diziden sonra sıfır bayt", QByteArray("[1]\0", 4), "biçim hatası"},
    {"sayıdan sonra sıfır bayt", QByteArray("1\0", 2), "biçim hatası"},
    {"form feed boşluk değil", "{\"tip\":\f\"index_data\"}", "biçim hatası"},
    {"sonda virgül", R"({"tip":"index_data",})", "biçim hatası"},
    {"dizide sonda virgül", R"({"tip":"index_data","ogeler":[{"uuid":""},]})", "biçim hatası"},
    {"iki nokta eksik", R"({"tip" "index_data"})", "biçim hatası"},
    {"tırnaksız anahtar", R"({tip:"index_data"})", "biçim hatası"},
    {"bitmemiş", R"({"tip":"index_data")", "biçim hatası"},
    {"bitmemiş metin", R"({"tip":"index_data)", "biçim hatası"},
    {"geçersiz UTF-8", "{\"tip\":\"index_data\",\"cihazAdi\":\"\xC3\x28\"}", "biçim hatası"},
    {"aşırı uzun UTF-8", "{\"tip\":\"index_data\",\"cihazAdi\":\"\xC0\xAF\"}", "biçim hatası"},
    {"bilinmeyen kaçış karakterin kendisi", R"({"tip":"index_data","cihazAdi":"a\qb\/"})", "yanıt"},
    {"kaçıştan sonra UTF-8", "{\"tip\":\"index_data\",\"cihazAdi\":\"\\\xC3\xA9\"}", "biçim hatası"},
    {"eksik \\u", R"({"tip":"index_data","cihazAdi":"\u12"})", "biçim hatası"},
    {"geçersiz \\u", R"({"tip":"index_data","cihazAdi":"\uGGGG"})", "biçim hatası"},
    {"kaçışlı anahtar", R"({"t\u0069p":"index_d\u0061ta","d\u0061mga":7})", "yanıt"},
    {"yalnız vekil", R"({"tip":"index_data","cihazAdi":"\ud800x\uDC00"})", "yanıt"},
    {"vekil çifti", R"({"tip":"index_data","cihazAdi":"\ud83d\ude00"})", "yanıt"},
    {"ham denetim karakteri", "{\"tip\":\"index_data\",\"cihazAdi\":\"a\x01\tb\x7f\"}", "yanıt"},
    {"null bayt metinde", QByteArray("{\"tip\":\"index_data\",\"cihazAdi\":\"a\0b\"}", 37), "yanıt"},
    {"eksik sabit", R"({"tip":"index_data","tam":tru})", "biçim hatası"},
    {"sabitten sonra harf", R"({"tip":"index_data","tam":truex})", "biçim hatası"},
    {"derinlik 1024", "{\"tip\":\"index_data\",\"x\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + "}", "yanıt"},
    {"derinlik 1025", "{\"tip\":\"index_data\",\"x\":" + QByteArray(1024, '[') + QByteArray(1024, ']') + "}",
     "biçim hatası"},
    {"iç içe nesneler", R"({"tip":"index_data","x":{"a":[{"b":{}},[],"c",1.5,null]}})", "yanıt"},
    // numbers
    {"sıfırla başlayan", R"({"tip":"index_data","damga":01})", "biçim hatası"},
    {"artı", R"({"tip":"index_data","damga":+1})", "biçim hatası"},
    {"yalnız eksi", R"({"tip":"index_data","damga":-})", "biçim hatası"},
    {"nokta ile biten", R"({"tip":"index_data","damga":1.})", "yanıt"},
    {"nokta ile başlayan", R"({"tip":"index_data","damga":.5})", "yanıt"},
    {"eksi nokta", R"({"tip":"index_data","damga":-.5})", "yanıt"},
    {"üs eksik", R"({"tip":"index_data","damga":1e})", "biçim hatası"},
    {"üs", R"({"tip":"index_data","damga":1.5E3})", "yanıt"},
    {"taşan", R"({"tip":"index_data","damga":1e400})", "biçim hatası"},
    {"alttan taşan", R"({"tip":"index_data","damga":1e-400})", "biçim hatası"},
    {"sıfırın alttan taşması değil", R"({"tip":"index_data","damga":0e-400})", "yanıt"},
    {"alt normal", R"({"tip":"index_data","damga":4.9e-324})", "yanıt"},
    {"kesir kesilir", R"({"tip":"index_data","damga":1.9})", "yanıt"},
    {"en büyük tam sayı", R"({"tip":"index_data","damga":9223372036854775807})", "yanıt"},
    {"en küçük tam sayı", R"({"tip":"index_data","damga":-9223372036854775808})", "yanıt"},
    {"64 bitten büyük", R"({"tip":"index_data","damga":12345678901234567890})", "yanıt"},
    {"64 bitten küçük", R"({"tip":"index_data","damga":-9223372036854775809})", "yanıt"},
    {"19 basamak", R"({"tip":"index_data","damga":1234567890123456789})", "yanıt"},
    {"sıfır kesirli", R"({"tip":"index_data","damga":1.0000000000000000000001})", "yanıt"},
    {"eksi sıfır", R"({"tip":"index_data","damga":-0})", "yanıt"},
    {"onaltılık", R"({"tip":"index_data","damga":0x10})", "biçim hatası"},
    {"sayıdan sonra harf", R"({"tip":"index_data","damga":12a})", "biçim hatası"},
    // the typed fields of the answer
    {"tam metin", R"({"tip":"index_data","tam":"true"})", "yanıt"},
    {"tam null", R"({"tip":"index_data","tam":null})", "yanıt"},
    {"damga metin", R"({"tip":"index_data","damga":"5"})", "tür hatası"},
    {"damga null", R"({"tip":"index_data","damga":null})", "yanıt"},
    {"cihazAdi sayı", R"({"tip":"index_data","cihazAdi":5})", "tür hatası"},
    {"ogeler nesne", R"({"tip":"index_data","ogeler":{}})", "tür hatası"},
    {"ogeler null", R"({"tip":"index_data","ogeler":null})", "yanıt"},
    {"öğe nesne değil", yanit(R"({"uuid":"a"},5)"), "tür hatası"},
    {"öğe dizi", yanit("[]"), "tür hatası"},
    {"uuid sayı", yanit(R"({"uuid":5})"), "tür hatası"},
    {"uuid null atlanır", yanit(R"({"uuid":null,"boyut":"x"})"), "yanıt"},
    {"uuid boş atlanır", yanit(R"({"uuid":"","boyut":"x"})"), "yanıt"},
    {"silinende diğerleri okunmaz", yanit(R"({"uuid":"a","silindi":true,"boyut":"x","gen":"y"})"), "yanıt"},
    {"silindi metin ise canlı", yanit(R"({"uuid":"a","silindi":"true","boyut":3})"), "yanıt"},
    {"iki uuid, sonuncusu sayar", yanit(R"({"uuid":"a","uuid":"b","silindi":false,"silindi":true})"), "yanıt"},
    {"tur sayı", girdi(R"("tur":1)"), "tür hatası"},
    {"boyut metin", girdi(R"("boyut":"1")"), "tür hatası"},
    {"boyut kesirli", girdi(R"("boyut":2.7)"), "yanıt"},
    {"boyut çok büyük", girdi(R"("boyut":1e30)"), "yanıt"},
    {"boyut çok küçük", girdi(R"("boyut":-1e30)"), "yanıt"},
    {"tarih sayı", girdi(R"("tarih":5)"), "tür hatası"},
    {"tarih çözülmez", girdi(R"("tarih":"dün")"), "yanıt"},
    {"tarih bölgeli", girdi(R"("tarih":"2024-03-01T10:20:30.123456789+03:00")"), "yanıt"},
    {"tarih Z", girdi(R"("tarih":"2024-03-01T10:20:30Z")"), "yanıt"},
    {"tarih sonda satır sonu", girdi(R"("tarih":"2024-03-01T10:20:30\n")"), "yanıt"},
    {"tarih geçersiz gün", girdi(R"("tarih":"2024-02-30T10:20:30")"), "yanıt"},
    {"tarih fazla kesir", girdi(R"("tarih":"2024-03-01T10:20:30.1234567890")"), "yanıt"},
    {"dosya_adi dizi", girdi(R"("dosya_adi":[])"), "tür hatası"},
    {"klasor_yolu mantık", girdi(R"("klasor_yolu":true)"), "tür hatası"},
    {"goreli_yol nesne", girdi(R"("goreli_yol":{})"), "tür hatası"},
    {"thumbnail_yolu okunmaz", girdi(R"("thumbnail_yolu":5)"), "yanıt"},
    {"album_adi sayı", girdi(R"("album_adi":5)"), "tür hatası"},
    {"paylasilan_album null", girdi(R"("paylasilan_album":null)"), "yanıt"},
    {"paylasilan_album sayı", girdi(R"("paylasilan_album":1)"), "tür hatası"},
    {"sure metin", girdi(R"("sure":"1")"), "tür hatası"},
    {"gen metin", girdi(R"("gen":"1")"), "tür hatası"},
    {"gen kesirli", girdi(R"("gen":10.9,"yuk":-3.5)"), "yanıt"},
    {"gen aralık dışında", girdi(R"("gen":1e19)"), "tür hatası"},
    {"gen en büyük tam sayı", girdi(R"("gen":9223372036854775807)"), "tür hatası"},
    {"gen en küçük tam sayı", girdi(R"("don":-9223372036854775808)"), "tür hatası"},
    {"fs null", girdi(R"("fs":null)"), "yanıt"},
    {"kod sayı", girdi(R"("kod":1)"), "tür hatası"},
    {"kod tire", girdi(R"("kod":"-")"), "yanıt"},
    {"imza null", girdi(R"("imza":null)"), "yanıt"},
    {"imza sayı", girdi(R"("imza":2)"), "tür hatası"},
    {"bilinmeyen anahtarlar", girdi(R"("x":[1,{"y":null}],"uuid2":5)"), "yanıt"},
    {"hatalı öğeden sonraki öğe yine JSON olmalı", yanit(R"(5,{"uuid":"a",})"), "biçim hatası"},
    // day labels
    {"etiketler nesne değil", R"({"tip":"index_data","gun_etiketleri":5})", "tür hatası"},
    {"etiket nesne değilse atlanır", R"({"tip":"index_data","gun_etiketleri":[5,"a",{"gun":"g"}]})", "yanıt"},
    {"etiket alanları yanlış türde", R"({"tip":"index_data","gun_etiketleri":[{"klasor":1,"gun":null,"etiket":[],)"
                                     R"("guncellemeMs":"5"}]})",
     "yanıt"},
    {"etiket zamanı kesirli ve taşan",
     R"({"tip":"index_data","gun_etiketleri":[{"guncellemeMs":2.5},{"guncellemeMs":1e19},{"guncellemeMs":-1e300}]})",
     "yanıt"},
};

} // namespace

// The one-pass reader accepts and refuses exactly what the document and the typed
// readers did, value for value.
TEST(IndeksYanitiCozucu, BelgeIleOkumaylaAyni) {
  // A failed EXPECT does not stop the loop, so the remaining cases still run; the trace names the
  // one that failed.
  for (const Durum &d : kDurumlar) {
    SCOPED_TRACE(d.ad);
    const QString eski = sonuc([&] { return belgeIle(d.satir); });
    // In one pass, entries can come before the tip that gives them meaning, and a wrong type
    // before the malformed text that outranks it. The entries 5,{"uuid":"a",} must end as a format
    // error although the 5 comes first, so a type error can only be settled once the rest of the
    // line has been read.
    const QString yeni = sonuc([&] { return ls::indexDataCoz(d.satir); });
    EXPECT_EQ(yeni, eski);
    // An answer's text starts with tam=, so it cannot be mistaken for one of the three fixed
    // texts; whatever is none of them is a read answer.
    const QString sinif = eski == u"biçim hatası" || eski == u"tür hatası" || eski == u"yanıt değil"
                              ? eski
                              : QStringLiteral("yanıt");
    // Catches both readers being wrong in the same way, which the comparison above would pass.
    EXPECT_EQ(sinif, QString::fromUtf8(d.beklenen));
  }
}

// A line the server writes, read back whole.
TEST(IndeksYanitiCozucu, YazilanYanitGeriOkunur) {
  // Several values need care on the way through JSON: the size does not fit in 32 bits, the time
  // has milliseconds, the file name holds quotes and a line break that must be escaped, the
  // relative path holds a backslash, and the emoji takes two UTF-16 units in a QString.
  ls::IndeksGirdisi g;
  g.uuid = QStringLiteral("0123456789abcdef0123456789abcdef");
  g.tur = QStringLiteral("video");
  g.boyut = 5'000'000'000;
  g.tarih = QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 7));
  g.dosyaAdi = QStringLiteral("tatil \"1\"\n.mp4");
  g.klasorYolu = QStringLiteral("/ev/Çekimler 🎞");
  g.goreliYol = QStringLiteral("2024\\a.mp4");
  g.thumbnailYolu = QStringLiteral("/t/x.jpg");
  g.albumAdi = QStringLiteral("Yaz");
  g.paylasilanAlbum = QStringLiteral("Aile");
  g.sure = 61000;
  g.medya = {1920, 1080, 90, 1, QStringLiteral("h264")};
  g.imza = QStringLiteral("ab12");
  // One live and one deleted entry, then one day label, tam false, stamp 42 and the device's name.
  // The deleted entry is built from its key alone and comes back as a bare key in silinenler.
  const QByteArray satir =
      ls::indexData({ls::canliGirdi(g), ls::silinmisGirdi(QString(32, u'f'))},
                    {ls::gunEtiketiGirdi({QStringLiteral("F"), QStringLiteral("2024-03-01"), QStringLiteral("Deniz"), 7})},
                    false, 42, QStringLiteral("Ayşe"));
  const std::optional<ls::IndeksYaniti> y = ls::indexDataCoz(satir);
  ASSERT_TRUE(y);
  EXPECT_FALSE(y->tam);
  EXPECT_EQ(y->damga, 42);
  EXPECT_EQ(y->cihazAdi, QStringLiteral("Ayşe"));
  // Has to stop the test on a wrong count, or canlilar[0] below could read past the end of an
  // empty list.
  ASSERT_EQ(y->canlilar.size(), 1);
  g.thumbnailYolu.clear(); // informative only: not read
  EXPECT_EQ(y->canlilar[0], g);
  EXPECT_EQ(y->silinenler, QStringList{QString(32, u'f')});
  ASSERT_EQ(y->gunEtiketleri.size(), 1);
  EXPECT_EQ(y->gunEtiketleri[0].guncellemeMs, 7);
  // Reads the same line by the document route as well, which brings in the label's folder, day and
  // text that the checks above leave out.
  EXPECT_EQ(sonucMetni(y), sonucMetni(belgeIle(satir)));
}
