/*
 * Exercises, against a temporary home folder, how BaglantiServisi stores open tabs, visit history,
 * thumbnails and icons, and how it fetches icons and downloads. Tables feed its parsers and name
 * rules directly; the rest goes through files, or over HTTP to a Python server that the last test
 * starts and stops. The service's limits, its tab change counter and the cache variable are shared
 * by the whole process, so scope objects put the limits and the variable back. The temporary home
 * has to exist before the calls that read or write files in it.
 */
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/baglantilar/baglanti_servisi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavilo;

namespace {

// Creates the parent folders first, since a fresh home need not have them, and replaces what the
// file held. The ASSERT returns from this helper alone: a failed open marks the test as failed,
// but the caller runs on. The QFile closes on return, so the service then reads the full content.
void dosyaYaz(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray dosyaOku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<Sekme> sekmeler(std::initializer_list<const char *> adresler) {
  std::vector<Sekme> s;
  for (const char *a : adresler)
    s.push_back({QString::fromUtf8(a), QStringLiteral("B ") + a});
  return s;
}

// The misbehaving test server, started once for the tests that fetch.
class HataSunucusu {
public:
  // Blocks until the server prints its port as a line of its own. The -u switch stops Python from
  // holding that line back in a buffer. If the process cannot start or ends without the line,
  // port_ stays 0, which the test checks before it fetches.
  HataSunucusu() {
    p_.start(QStringLiteral("python3"), {"-u", KAVILO_SERVISLER_TEST_KLASORU "/liste_hata_sunucusu.py"});
    QByteArray cikti;
    while (port_ == 0 && p_.waitForReadyRead(60000)) {
      cikti += p_.readAllStandardOutput();
      // Output can arrive in pieces, so the number is read once its line is complete; otherwise
      // "54" of "54321" would pass for the port.
      if (cikti.contains('\n'))
        port_ = cikti.trimmed().toUShort();
    }
  }
  ~HataSunucusu() {
    // Killing does not wait for the end, so the process is waited for before the QProcess member
    // is destroyed.
    p_.kill();
    p_.waitForFinished(5000);
  }
  quint16 port() const { return port_; }
  QString adres(const QString &yol) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(yol); }

private:
  QProcess p_;
  quint16 port_ = 0;
};

// Shorter time limits (and a smaller download limit) for one test.
struct KisaSinirlar {
  // Copied before the constructor body runs, so it holds the limits as they were; the destructor
  // writes the whole set back.
  BaglantiServisi::DosyaSinirlari eski = BaglantiServisi::dosyaSinirlari();
  explicit KisaSinirlar(qint64 bayt) {
    // A reference to the service's own limits: the changes below apply to the whole process until
    // this object goes.
    auto &s = BaglantiServisi::dosyaSinirlari();
    s.ikonIstekMs = s.dosyaIstekMs = 3000;
    s.ikonBasliklarMs = s.dosyaBasliklarMs = 1000;
    s.ikonAktarimMs = s.dosyaAktarimMs = 1000;
    s.dosyaBayt = bayt;
  }
  ~KisaSinirlar() { BaglantiServisi::dosyaSinirlari() = eski; }
};

// The user's cache folder inside the temporary home, while it lives.
class GeciciOnbellek {
public:
  explicit GeciciOnbellek(const test::GeciciEv &ev)
      : vardi_(qEnvironmentVariableIsSet("XDG_CACHE_HOME")), eski_(qgetenv("XDG_CACHE_HOME")) {
    // The service is expected to put its downloads below this folder, in kavilo/baglanti_indirme,
    // which GercekSunucu inspects.
    qputenv("XDG_CACHE_HOME", (ev.yol() + "/.cache").toUtf8());
  }
  ~GeciciOnbellek() {
    if (vardi_)
      qputenv("XDG_CACHE_HOME", eski_);
    else
      qunsetenv("XDG_CACHE_HOME");
  }

private:
  // Tells an unset variable from one set to an empty string, as qgetenv returns an empty array for
  // both.
  bool vardi_;
  QByteArray eski_;
};

// The uuid names the picture files and kucuk is the stored thumbnail path; the other fields keep
// their defaults.
Baglanti baglanti(const QString &uuid, const QString &kucuk = {}) {
  Baglanti b;
  b.uuid = uuid;
  b.kucukResimYolu = kucuk;
  return b;
}

} // namespace

TEST(BaglantiSekmeleri, DosyaOkuma) {
  struct Durum {
    const char *ad;
    QByteArray json;
    Sekmeler beklenen;
  };
  const auto uc = sekmeler({"http://a", "http://b", "http://c"});
  // The active index must fit the tabs that are left: 7 with three tabs becomes 2, and -3 becomes
  // 0. Text or a fraction counts as 0. A tab without a text address is dropped, so an active index
  // of 1 with one remaining tab reads as 0. A missing or non-text title becomes empty instead, and
  // a broken outer structure gives a default Sekmeler.
  const std::vector<Durum> durumlar = {
      {"olağan",
       R"({"aktif":1,"s":[{"a":"http://a","b":"B http://a"},{"a":"http://b","b":"B http://b"},)"
       R"({"a":"http://c","b":"B http://c"}]})",
       {1, uc}},
      {"aktif 7, üç sekme",
       R"({"aktif":7,"s":[{"a":"http://a","b":"B http://a"},{"a":"http://b","b":"B http://b"},)"
       R"({"a":"http://c","b":"B http://c"}]})",
       {2, uc}},
      {"aktif -3", R"({"aktif":-3,"s":[{"a":"http://a","b":"x"}]})", {0, {{"http://a", "x"}}}},
      {"aktif metin",
       R"({"aktif":"2","s":[{"a":"http://a"},{"a":"http://b"},{"a":"http://c"}]})",
       {0, {{"http://a", ""}, {"http://b", ""}, {"http://c", ""}}}},
      {"aktif 1.5",
       R"({"aktif":1.5,"s":[{"a":"http://a"},{"a":"http://b"}]})",
       {0, {{"http://a", ""}, {"http://b", ""}}}},
      {"aktif yok, sekme yok", R"({"s":[]})", {0, {}}},
      {"a sayı: o sekme atlanır",
       R"({"aktif":1,"s":[{"a":5,"b":"x"},{"a":"http://b","b":"y"},"z"]})",
       {0, {{"http://b", "y"}}}},
      {"b yok ya da sayı",
       R"({"s":[{"a":"http://a","b":3},{"a":"http://b"}]})",
       {0, {{"http://a", ""}, {"http://b", ""}}}},
      {"s dizi değil", R"({"aktif":0,"s":{"a":"http://a"}})", {}},
      {"bozuk json", R"({"aktif":0,"s":[)", {}},
      {"boş dosya", "", {}},
      {"nesne değil", R"([{"a":"http://a"}])", {}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(BaglantiServisi::sekmeleriAyristir(d.json), d.beklenen);
  }

  // Through the file itself; a missing file reads as nothing.
  test::GeciciEv ev;
  EXPECT_EQ(test::tamamla(BaglantiServisi::sekmeleriOku()), Sekmeler{});
  // Index 1 is the row with active 7, so the 2 expected below shows that the file route limits the
  // index too. A row inserted before it would break this check.
  dosyaYaz(ev.destek() + "/baglanti_sekmeler.json", durumlar[1].json);
  EXPECT_EQ(test::tamamla(BaglantiServisi::sekmeleriOku()), (Sekmeler{2, uc}));
}

TEST(BaglantiSekmeleri, YazmaVeKapatma) {
  test::GeciciEv ev;
  // Other tests in the same process may already have raised the counter, so only the difference is
  // checked.
  const int ilkSurum = BaglantiServisi::sekmeDegisim().deger();
  test::tamamla(BaglantiServisi::sekmeleriYaz(1, sekmeler({"http://a", "file:///x"})));
  EXPECT_EQ(BaglantiServisi::sekmeDegisim().deger(), ilkSurum + 1);
  EXPECT_EQ(test::tamamla(BaglantiServisi::sekmeleriOku()), (Sekmeler{1, sekmeler({"http://a", "file:///x"})}));
  EXPECT_FALSE(QFileInfo(ev.destek() + "/baglanti_sekmeler.json").size() == 0);

  struct Durum {
    const char *ad;
    int aktif;
    int kapat;
    QString adres;
    Sekmeler beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"etkin son sekme kapanır", 2, 2, "http://c", {1, sekmeler({"http://a", "http://b"})}},
      {"etkinden önceki kapanır", 2, 0, "http://a", {1, sekmeler({"http://b", "http://c"})}},
      {"etkin sıfır, sıfır kapanır", 0, 0, "http://a", {0, sekmeler({"http://b", "http://c"})}},
      {"etkinden sonraki kapanır", 0, 1, "http://b", {0, sekmeler({"http://a", "http://c"})}},
      {"adres tutmaz: hiçbiri", 1, 1, "http://c", {1, sekmeler({"http://a", "http://b", "http://c"})}},
      {"sınır dışı", 1, 3, "http://c", {1, sekmeler({"http://a", "http://b", "http://c"})}},
      {"eksi", 1, -1, "http://a", {1, sekmeler({"http://a", "http://b", "http://c"})}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    test::tamamla(BaglantiServisi::sekmeleriYaz(d.aktif, sekmeler({"http://a", "http://b", "http://c"})));
    test::tamamla(BaglantiServisi::sekmeKapat(d.kapat, d.adres));
    EXPECT_EQ(test::tamamla(BaglantiServisi::sekmeleriOku()), d.beklenen);
  }

  // A double click on one card's close closes one tab.
  test::tamamla(BaglantiServisi::sekmeleriYaz(0, sekmeler({"file:///yerel", "http://a", "http://b"})));
  test::tamamla(BaglantiServisi::sekmeKapat(1, "http://a"));
  test::tamamla(BaglantiServisi::sekmeKapat(1, "http://a"));
  EXPECT_EQ(test::tamamla(BaglantiServisi::sekmeleriOku()), (Sekmeler{0, sekmeler({"file:///yerel", "http://b"})}));

  // A damaged tab in the file does not take the others with it on the next write.
  dosyaYaz(ev.destek() + "/baglanti_sekmeler.json",
           R"({"aktif":2,"s":[{"a":"http://a"},{"b":"bozuk"},{"a":"http://b"},{"a":"http://c"}]})");
  test::tamamla(BaglantiServisi::sekmeKapat(2, "http://c"));
  EXPECT_EQ(test::tamamla(BaglantiServisi::sekmeleriOku()), (Sekmeler{1, {{"http://a", ""}, {"http://b", ""}}}));
}

TEST(BaglantiGecmisi, OkumaVeEkleme) {
  struct Durum {
    const char *ad;
    QByteArray json;
    std::vector<QString> adresler;
    std::vector<QString> basliklar;
  };
  // Unlike a tab, a visit needs a number for its time as well as an address; without either it is
  // dropped. The title may be missing and then reads as empty.
  const std::vector<Durum> durumlar = {
      {"olağan",
       R"([{"a":"http://a","b":"A","t":5},{"a":"http://b","b":"B","t":4}])",
       {"http://a", "http://b"},
       {"A", "B"}},
      {"b yok", R"([{"a":"http://a","t":5}])", {"http://a"}, {""}},
      {"t yok, t metin, a yok: o öge atlanır",
       R"([{"a":"http://a","b":"A"},{"a":"http://b","t":"4"},{"b":"C","t":3},{"a":"http://d","b":"D","t":2}])",
       {"http://d"},
       {"D"}},
      {"dizi değil", R"({"a":"http://a","t":5})", {}, {}},
      {"bozuk", "[", {}, {}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto g = BaglantiServisi::gecmisiAyristir(d.json);
    std::vector<QString> a, b;
    for (const auto &e : g) {
      a.push_back(e.adres);
      b.push_back(e.baslik);
    }
    EXPECT_EQ(a, d.adresler);
    EXPECT_EQ(b, d.basliklar);
  }
  EXPECT_EQ(BaglantiServisi::gecmisiAyristir(durumlar[0].json)[0].zaman.toMSecsSinceEpoch(), 5);

  test::GeciciEv ev;
  SahteSaat saat;
  // Has to be in force before the first visit is added, because the times checked below come from
  // this clock.
  SaatKapsami kapsam(saat);
  // A damaged visit is skipped and the next write keeps the rest.
  dosyaYaz(ev.destek() + "/baglanti_gecmis.json", R"([{"a":"http://eski","b":"E","t":1},{"a":"http://bozuk"}])");
  test::tamamla(BaglantiServisi::gecmiseEkle("https://a", "A"));
  saat.ilerlet(1000);
  // Neither this rtsp address nor the file address after it may enter the history, which is why
  // three visits remain below and not five.
  test::tamamla(BaglantiServisi::gecmiseEkle("rtsp://kamera/1", "R"));
  test::tamamla(BaglantiServisi::gecmiseEkle("file:///yerel.html", "Y"));
  test::tamamla(BaglantiServisi::gecmiseEkle("https://b", "B"));
  saat.ilerlet(1000);
  // A repeated address does not get a second entry: its visit moves to the front with the new
  // title and time.
  test::tamamla(BaglantiServisi::gecmiseEkle("https://a", "A yeni"));
  auto g = test::tamamla(BaglantiServisi::gecmisOku());
  // Stops the test here on a wrong count, since the lines below index three entries.
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].adres, "https://a");
  EXPECT_EQ(g[0].baslik, "A yeni");
  EXPECT_EQ(g[0].zaman.toMSecsSinceEpoch(), saat.simdiMs());
  EXPECT_EQ(g[1].adres, "https://b");
  EXPECT_EQ(g[2].adres, "http://eski");

  // The 301st distinct address pushes the oldest out.
  for (int i = 0; i < 300; ++i)
    test::tamamla(BaglantiServisi::gecmiseEkle(QStringLiteral("http://h/%1").arg(i), {}));
  // The three earlier visits and 300 new ones make 303 addresses, so the three oldest are gone and
  // the list runs from 299 down to 0.
  g = test::tamamla(BaglantiServisi::gecmisOku());
  ASSERT_EQ(g.size(), 300u);
  EXPECT_EQ(g.front().adres, "http://h/299");
  EXPECT_EQ(g.back().adres, "http://h/0");

  test::tamamla(BaglantiServisi::gecmisiTemizle());
  EXPECT_FALSE(QFileInfo::exists(ev.destek() + "/baglanti_gecmis.json"));
  EXPECT_TRUE(test::tamamla(BaglantiServisi::gecmisOku()).empty());
  test::tamamla(BaglantiServisi::gecmisiTemizle()); // nothing to delete: no error
}

TEST(BaglantiResimleri, UuidVeYollar) {
  test::GeciciEv ev;
  const QString klasor = ev.destek() + "/baglanti_kucuk";
  // One character over the longest accepted name, which has 64.
  const QString uzun(65, u'a');
  // The uuid becomes part of a file name, so separators, dots, spaces and letters outside ASCII
  // are refused. The name with a trailing line break matters because a pattern ending in $ also
  // matches just before a final line break.
  for (const QString &kotu : {QString(), QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a.b"), uzun,
                              QStringLiteral("ç"), QStringLiteral("a b"), QStringLiteral("abc\n")}) {
    SCOPED_TRACE(kotu.toStdString());
    EXPECT_FALSE(BaglantiServisi::dosyaAdiOlurMu(kotu));
    // Saving a thumbnail reports a bad uuid by throwing, while the icon calls return an empty
    // value or false.
    EXPECT_THROW(test::tamamla(BaglantiServisi::kucukResimKaydet(baglanti(kotu), "jpg")), std::runtime_error);
    EXPECT_FALSE(test::tamamla(BaglantiServisi::ikonYolu(baglanti(kotu))));
    EXPECT_FALSE(test::tamamla(BaglantiServisi::ikonKaydet(baglanti(kotu), "http://127.0.0.1:1/i.png")));
    EXPECT_FALSE(BaglantiServisi::ikonDosyasi(baglanti(kotu, klasor + "/x.jpg")));
  }
  EXPECT_TRUE(BaglantiServisi::dosyaAdiOlurMu(QString(64, u'Z')));
  // The path that "../x" would have reached from the thumbnail folder, one level up.
  EXPECT_FALSE(QFileInfo::exists(ev.destek() + "/x.jpg"));

  const QString u = "0f8e-Ab_9";
  const QString jpg = test::tamamla(BaglantiServisi::kucukResimKaydet(baglanti(u), "ilk"));
  EXPECT_EQ(jpg, klasor + "/" + u + ".jpg");
  // The path depends on the uuid alone, so a second save replaces the first picture and returns
  // the same path.
  EXPECT_EQ(test::tamamla(BaglantiServisi::kucukResimKaydet(baglanti(u), "ikinci")), jpg);
  EXPECT_EQ(dosyaOku(jpg), "ikinci");
  // The path is returned although no icon has been stored yet; it does not show that the file
  // exists.
  EXPECT_EQ(test::tamamla(BaglantiServisi::ikonYolu(baglanti(u))), klasor + "/" + u + "_ikon.png");

  // The icon beside a screenshot only when it exists; the icon thumbnail even when gone.
  EXPECT_FALSE(BaglantiServisi::ikonDosyasi(baglanti(u, jpg)));
  EXPECT_FALSE(BaglantiServisi::ikonDosyasi(baglanti(u)));
  dosyaYaz(klasor + "/" + u + "_ikon.png", "png");
  EXPECT_EQ(BaglantiServisi::ikonDosyasi(baglanti(u, jpg)), klasor + "/" + u + "_ikon.png");
  // Here the thumbnail path itself comes back, and not one built from the uuid "baska".
  EXPECT_EQ(BaglantiServisi::ikonDosyasi(baglanti("baska", klasor + "/yok_ikon.png")), klasor + "/yok_ikon.png");
}

TEST(BaglantiIndirme, DosyaAdlari) {
  const QString uzun = QString(300, u'ğ') + ".pdf";
  struct Durum {
    const char *ad;
    QString adres;
    QByteArray yerlesim;
    QString mime;
    QString beklenen;
  };
  // A name in the header wins over the last part of the address. Separators and reserved
  // characters become "_", control characters vanish, and leading dots and dashes are cut:
  // "../../x.pdf" turns into ".._.._x.pdf" and then "_.._x.pdf". If nothing is left the name is
  // "indirilen", even when the address had a usable part. The PDF type, in either letter case,
  // adds ".pdf" to a name without an ending.
  const std::vector<Durum> durumlar = {
      {"adresin son parçası", "http://h/klasor/rapor%20son.pdf", {}, "application/pdf", "rapor son.pdf"},
      {"tırnaklı ad, noktalı virgül",
       "http://h/x",
       R"(attachment; filename="yıllık rapor.zip"; size=3)",
       {},
       "yıllık rapor.zip"},
      {"filename* UTF-8", "http://h/x", "attachment; filename*=UTF-8''%C3%A7i%C3%A7ek.txt", {}, "çiçek.txt"},
      {"yol geçişi", "http://h/x", R"(attachment; filename="../../x.pdf")", {}, "_.._x.pdf"},
      {"yalnız noktalar", "http://h/x", "attachment; filename*=UTF-8''%2E%2E", {}, "indirilen"},
      {"%00", "http://h/a%00b.pdf", {}, {}, "ab.pdf"},
      {"denetim karakterleri", "http://h/x", "attachment; filename=\"a%0A%1Bb%7F.txt\"", {}, "ab.txt"},
      {"baştaki tire", "http://h/--rf.txt", {}, {}, "rf.txt"},
      {"ayrılmış karakterler", "http://h/x", R"(attachment; filename=a:b*c?d<e>f|g\h.txt)", {}, "a_b_c_d_e_f_g_h.txt"},
      {"/ ile biten, pdf", "http://h/belgeler/", {}, "Application/PDF", "indirilen.pdf"},
      {"uzantısız, pdf", "http://h/belge", {}, "application/pdf", "belge.pdf"},
      {"uzantısız, başka tür", "http://h/belge", {}, "text/html", "belge"},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(BaglantiServisi::indirmeAdi(d.adres, d.yerlesim, d.mime), d.beklenen);
  }
  // 300 two-byte letters: cut at a letter boundary within 200 bytes, ending kept.
  const QString kesik = BaglantiServisi::indirmeAdi("http://h/" + QUrl::toPercentEncoding(uzun), {}, {});
  EXPECT_LE(kesik.toUtf8().size(), 200);
  // The four bytes of ".pdf" leave 196, room for 98 two-byte letters. The lower bound catches a
  // cut that counts wrongly and drops far more than needed.
  EXPECT_GE(kesik.toUtf8().size(), 199);
  EXPECT_TRUE(kesik.endsWith(".pdf"));
  EXPECT_TRUE(kesik.startsWith(u'ğ'));
  // Half a letter left by a cut between its two bytes would decode to this character.
  EXPECT_FALSE(kesik.contains(QChar::ReplacementCharacter));
}

TEST(BaglantiIndirme, GercekSunucu) {
  test::GeciciEv ev;
  GeciciOnbellek onbellek(ev);
  HataSunucusu sunucu;
  ASSERT_NE(sunucu.port(), 0);
  // 1 << 20 is 1,048,576 bytes, the size of the exact-limit download below; the row with 1,100,000
  // goes over it.
  KisaSinirlar sinir(1 << 20);

  // Icons: the byte limit on both sides, statuses, bodies, the gate.
  const Baglanti b = baglanti("ikonlu");
  const QString ikon = ev.destek() + "/baglanti_kucuk/ikonlu_ikon.png";
  struct IkonDurumu {
    const char *ad;
    QString adres;
    bool saklanir;
  };
  // The accepted icon has to stay last. The rows share one uuid and therefore one file, and each
  // refused row expects that file to be absent, which a stored icon would spoil for the rows after
  // it.
  const std::vector<IkonDurumu> ikonlar = {
      {"307 201 bayt akış", sunucu.adres("/akis/307201"), false},
      {"307 201 bayt, boyu bildirilmiş", sunucu.adres("/boy/307201"), false},
      {"400 000 bildirilir: gövde beklenmez", sunucu.adres("/duyur/400000"), false},
      {"404", sunucu.adres("/yok.png"), false},
      {"boş gövde", sunucu.adres("/bos"), false},
      {"sessiz sunucu", sunucu.adres("/sessiz"), false},
      {"file adresi", "file:///etc/passwd", false},
      {"rtsp", QStringLiteral("rtsp://127.0.0.1:%1/boy/10").arg(sunucu.port()), false},
      {"tam 307 200 bayt", sunucu.adres("/akis/307200"), true},
  };
  for (const auto &d : ikonlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(test::tamamla(BaglantiServisi::ikonKaydet(b, d.adres), 8000), d.saklanir);
    EXPECT_EQ(QFileInfo::exists(ikon), d.saklanir);
  }
  EXPECT_EQ(QFileInfo(ikon).size(), 307200);

  // Downloads.
  struct Durum {
    const char *ad;
    QString adres;
    // Empty where the download must yield no result; otherwise the name offered to the user.
    std::optional<QString> dosyaAdi;
  };
  const std::vector<Durum> durumlar = {
      {"Content-Disposition yol geçişi", sunucu.adres("/ad?cd=attachment%3B%20filename%3D%22..%2F..%2Fx.pdf%22"),
       "_.._x.pdf"},
      {"/ ile biten pdf", sunucu.adres("/ad/?tur=application%2Fpdf"), "indirilen.pdf"},
      {"300 MiB bildirilir: hemen reddedilir", sunucu.adres("/duyur/314572800"), std::nullopt},
      {"boysuz, sınırı aşar", sunucu.adres("/akis/1100000"), std::nullopt},
      {"tam sınır", sunucu.adres("/akis/1048576"), "1048576"},
      {"404", sunucu.adres("/yok.pdf"), std::nullopt},
      {"sessiz sunucu: başlık süresinden sonra hiçbir şey", sunucu.adres("/sessiz"), std::nullopt},
      {"takılan gövde", sunucu.adres("/takilan"), std::nullopt},
      {"javascript", "javascript:x", std::nullopt},
  };
  const QString klasor = ev.yol() + "/.cache/kavilo/baglanti_indirme";
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    std::vector<std::pair<qint64, std::optional<qint64>>> ilerleme;
    const auto sonuc = test::tamamla(
        BaglantiServisi::dosyaIndir(d.adres, [&](qint64 a, std::optional<qint64> t) { ilerleme.emplace_back(a, t); }),
        8000);
    ASSERT_EQ(sonuc.has_value(), d.dosyaAdi.has_value());
    if (sonuc) {
      EXPECT_EQ(sonuc->ad, *d.dosyaAdi);
      EXPECT_EQ(QFileInfo(sonuc->dosya).absolutePath(), klasor);
      // On disk the name has something and a "_" in front, so the file name is compared by its
      // ending and the plain name through sonuc->ad.
      EXPECT_TRUE(QFileInfo(sonuc->dosya).fileName().endsWith("_" + *d.dosyaAdi));
      ASSERT_FALSE(ilerleme.empty());
      EXPECT_EQ(ilerleme.back().first, QFileInfo(sonuc->dosya).size());
      // Removed so that the folder check below holds for finished downloads as well as for refused
      // ones.
      QFile::remove(sonuc->dosya);
    }
    EXPECT_TRUE(QDir(klasor).entryList(QDir::Files).isEmpty()); // a partial file goes
  }

  // Progress: (count, total) piece by piece.
  std::vector<std::pair<qint64, std::optional<qint64>>> ilerleme;
  const auto sonuc = test::tamamla(
      BaglantiServisi::dosyaIndir(sunucu.adres("/ad?cd=attachment%3B%20filename%3Drapor.txt"),
                                  [&](qint64 a, std::optional<qint64> t) { ilerleme.emplace_back(a, t); }));
  ASSERT_TRUE(sonuc);
  EXPECT_EQ(dosyaOku(sonuc->dosya), QByteArray(3000, 'a'));
  // With a single report the loop below would compare nothing.
  ASSERT_GE(ilerleme.size(), 2u);
  for (std::size_t i = 1; i < ilerleme.size(); ++i)
    EXPECT_GT(ilerleme[i].first, ilerleme[i - 1].first);
  EXPECT_EQ(ilerleme.back(), (std::pair<qint64, std::optional<qint64>>(3000, 3000)));

  // The folder is the owner's alone; a chunked download announces no total.
  struct stat s {};
  // lstat does not follow a symbolic link, so a link in the folder's place would be judged by its
  // own mode and not by its target's.
  ASSERT_EQ(::lstat(QFile::encodeName(klasor).constData(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0700u);
  // The next callback appends to the same list; old reports left in it would let the check for an
  // empty list pass without any new one.
  ilerleme.clear();
  ASSERT_TRUE(test::tamamla(BaglantiServisi::dosyaIndir(
      sunucu.adres("/akis/10"), [&](qint64 a, std::optional<qint64> t) { ilerleme.emplace_back(a, t); })));
  ASSERT_FALSE(ilerleme.empty());
  EXPECT_FALSE(ilerleme.back().second);
}
