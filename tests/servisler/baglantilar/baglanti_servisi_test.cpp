/*
 * Pins down the rules for link addresses and lists: how an address is classified, accepted, shown
 * and labelled, how M3U, PLS and XSPF text becomes entries, and how links become M3U text again.
 * The cases are mostly tables of input and expected result run through static functions of
 * BaglantiServisi, so they share no state and can run in any order. Only the last test touches the
 * disk. It redirects the cache folder to a temporary one first and puts the environment back when
 * it ends.
 */
#include "destek/test_ortami.h"
#include "servisler/baglantilar/baglanti_servisi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace kavilo;

namespace {

// Sets just the four fields these rules are tested on; everything else in the link keeps its
// default. A title or source left out is a null string, which the tests use for "none".
Baglanti baglanti(QString adres, QString tur, QString baslik = {}, QString kaynak = {}) {
  Baglanti b;
  b.adres = std::move(adres);
  b.tur = std::move(tur);
  b.baslik = std::move(baslik);
  b.kaynak = std::move(kaynak);
  return b;
}

// Builds text of an exact length, for inputs that must land right on a limit.
QString tekrar(QChar c, qsizetype n) { return QString(n, c); }

} // namespace

// ---- Address rules ----

TEST(BaglantiKurallari, TurBul) {
  // The ending is taken from the path, never from the query: klip.mp4?x=1.html is a video, while
  // sayfa?f=a.mp4 is a page. Case does not matter, and one character decides between .m3u8 (live)
  // and .m3u (audio). The last row has a space and a broken percent sequence, yet its ending still
  // counts.
  const std::vector<std::pair<QString, QString>> durumlar = {
      {"rtsp://192.168.1.20:554/stream1", "canli"},
      {"rtmps://h/app", "canli"},
      {"mmsh://h/radyo", "canli"},
      {"https://h/canli/index.m3u8?token=abc", "canli"},
      {"https://h/yayin.mpd", "canli"},
      {"https://h/liste.M3U", "ses"},
      {"https://h/radyo.pls", "ses"},
      {"https://h/film.MKV", "video"},
      {"https://h/klip.mp4?x=1.html", "video"},
      {"https://h/sayfa?f=a.mp4", "sayfa"},
      {"https://h/", "sayfa"},
      {"https://h/bilgi", "sayfa"},
      {"%zz bozuk.mp4", "video"},
  };
  for (const auto &[adres, tur] : durumlar)
    EXPECT_EQ(BaglantiServisi::turBul(adres), tur) << adres.toStdString();
}

// The prefix is 18 characters long, so the two filled rows come to exactly 2049 and 2048
// characters: the longest accepted address is 2048. White space is refused wherever it stands,
// including the non-ASCII space U+2003, and so are control characters. The liste: scheme fails
// here too, so this gate cannot be used for the address of a folder.
TEST(BaglantiKurallari, AdresKapisi) {
  const QString onEk = QStringLiteral("https://h.example/");
  const std::vector<std::pair<QString, bool>> durumlar = {
      {"", false},
      {onEk + tekrar(u'a', 2049 - onEk.size()), false},
      {onEk + tekrar(u'a', 2048 - onEk.size()), true},
      {" https://h/x", false},
      {"https://h/a\tb", false},
      {"https://h/a\nb", false},
      {QStringLiteral("https://h/a") + QChar(0x07) + "b", false},
      {QStringLiteral("https://h/a") + QChar(0x2003) + "b", false},
      {"ftp://h/x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"liste:1234", false},
      {"HTTPS://H.EXAMPLE/X", true},
      {"mmsh://h/radyo", true},
      {"rtsp://kamera:554/s", true},
  };
  for (const auto &[adres, beklenen] : durumlar)
    EXPECT_EQ(BaglantiServisi::guvenliAdresMi(adres), beklenen) << adres.left(60).toStdString();
}

TEST(BaglantiKurallari, OzelAg) {
  const std::vector<std::pair<QString, bool>> durumlar = {
      {"http://192.168.1.5/", true},     {"http://172.31.0.1/", true},     {"http://172.16.0.1/", true},
      {"http://10.0.0.1/", true},        {"http://127.0.0.1:8080/", true}, {"http://[::1]/", true},
      {"http://169.254.1.1/", true},     {"http://[fe80::1]/", true},      {"http://yazici.local/", true},
      {"http://servis.internal/", true}, {"http://LOCALHOST/", true},      {"http://[::ffff:192.168.1.5]/", true},
      {"http://[fd00::1]/", true},       {"http://[fc00::5]/", true},      {"http://0.0.0.0/", true},
      {"http://172.32.0.1/", false},     {"http://8.8.8.8/", false},       {"http://[::ffff:8.8.8.8]/", false},
      {"http://[2001:db8::1]/", false},  {"http://ornek.com/", false},     {"bozuk", false},
  };
  for (const auto &[adres, beklenen] : durumlar)
    EXPECT_EQ(BaglantiServisi::ozelAgMi(adres), beklenen) << adres.toStdString();
}

TEST(BaglantiKurallari, GorunumVeKimlik) {
  // Scheme, port, query and fragment are dropped, and so is a path that is only a slash. Text that
  // has no host comes back unchanged.
  EXPECT_EQ(BaglantiServisi::gorunenAdres("https://h.example:8443/?q=1#x"), "h.example");
  EXPECT_EQ(BaglantiServisi::gorunenAdres("https://h.example/a/b.mp4?q=1"), "h.example/a/b.mp4");
  EXPECT_EQ(BaglantiServisi::gorunenAdres("düz metin"), "düz metin");
  // The title is trimmed before it is tested for emptiness, so one made only of spaces falls back
  // to the shortened address.
  EXPECT_EQ(BaglantiServisi::gorunenBaslik(baglanti("https://h/x", "video", "  Film ")), "Film");
  EXPECT_EQ(BaglantiServisi::gorunenBaslik(baglanti("https://h/x", "video", "   ")), "h/x");
  EXPECT_TRUE(BaglantiServisi::kimlikBilgisiVarMi("http://ali:gizli@h/x.mp4"));
  EXPECT_FALSE(BaglantiServisi::kimlikBilgisiVarMi("http://h/x.mp4"));
  // Removing the user name and password must leave the rest alone, including the query, as the
  // next line checks.
  EXPECT_EQ(BaglantiServisi::kimliksiz("http://ali:gizli@h/x.mp4"), "http://h/x.mp4");
  EXPECT_EQ(BaglantiServisi::kimliksiz("http://h/x.mp4?a=b"), "http://h/x.mp4?a=b");
  EXPECT_TRUE(BaglantiServisi::tvDesteklerMi("HTTPS://h/x"));
  EXPECT_FALSE(BaglantiServisi::tvDesteklerMi("rtsp://h/x"));
}

TEST(BaglantiKurallari, AdresCikar) {
  // Punctuation that closes a sentence is cut from the end, even several marks in a row: "a?b=1)."
  // yields "a?b=1". A quotation mark ends the address, so one inside an HTML attribute comes out
  // whole. The scheme keeps its original case, and text without an address gives no value rather
  // than an empty string.
  const std::vector<std::pair<QString, std::optional<QString>>> durumlar = {
      {"Şuna bak (https://h.example/a?b=1).", QString("https://h.example/a?b=1")},
      {"  rtsp://kamera/s1 ve daha fazlası", QString("rtsp://kamera/s1")},
      {"Bu harika!?!...", std::nullopt},
      {"git: HTTP://h/x!?;,.", QString("HTTP://h/x")},
      {"<a href=\"https://h/y\">", QString("https://h/y")},
      {"adres yok", std::nullopt},
  };
  for (const auto &[metin, beklenen] : durumlar)
    EXPECT_EQ(BaglantiServisi::adresCikar(metin), beklenen) << metin.toStdString();
}

TEST(BaglantiKurallari, UzantiEtiketiVeListeDosyasi) {
  // A folder takes its label from the file its source points to, with M3U when there is no source
  // or the source has no ending. For a stream the scheme serves as the label. An ending that is
  // not known gives no label at all, so arbitrary text from an address is not shown as a format.
  const std::vector<std::pair<Baglanti, std::optional<QString>>> durumlar = {
      {baglanti("liste:x", "liste", {}, "https://h/kanallar.xspf"), QString("XSPF")},
      {baglanti("liste:x", "liste"), QString("M3U")},
      {baglanti("liste:x", "liste", {}, "https://h/indir"), QString("M3U")},
      {baglanti("https://h/a.mp4", "video"), QString("MP4")},
      {baglanti("rtsp://h/s", "canli"), QString("RTSP")},
      {baglanti("https://h/a.yenibicim", "video"), std::nullopt},
      {baglanti("https://h/bilgi", "ses"), std::nullopt},
      {baglanti("https://h/a.html", "sayfa"), std::nullopt},
  };
  for (const auto &[b, beklenen] : durumlar)
    EXPECT_EQ(BaglantiServisi::uzantiEtiketi(b), beklenen) << b.adres.toStdString();
  // A .m3u8 file on disk counts as a list, but the same ending behind http does not, which agrees
  // with turBul calling such an address live.
  EXPECT_TRUE(BaglantiServisi::listeDosyasiMi("/home/a/KANALLAR.M3U8"));
  EXPECT_FALSE(BaglantiServisi::listeDosyasiMi("http://h/canli.m3u8"));
  EXPECT_TRUE(BaglantiServisi::listeDosyasiMi("http://h/liste.m3u"));
  EXPECT_TRUE(BaglantiServisi::listeDosyasiMi("radyo.PLS"));
  EXPECT_TRUE(BaglantiServisi::listeDosyasiMi("a.xspf"));
  EXPECT_FALSE(BaglantiServisi::listeDosyasiMi("a.txt"));
}

// ---- Parsing ----

TEST(ListeAyristir, Bicimler) {
  using G = std::vector<ListeGirdisi>;
  // 1030 characters in total, too long for a logo. The entry that carries it must survive with an
  // empty logo.
  const QString uzunLogo = "https://h/" + tekrar(u'l', 1020);
  // No value in isim means the text named no list, which differs from an empty name. The entries
  // are compared in order.
  struct Durum {
    const char *ad;
    QString metin;
    std::optional<QString> isim;
    G girdiler;
  };
  const std::vector<Durum> durumlar = {
      {"m3u: öznitelikler, başlıksız adres, taşınmayan başlık",
       "#EXTM3U\n#PLAYLIST: Haberler \r\n"
       "#EXTINF:-1 tvg-name=\"Kanal A\" tvg-logo=\"https://h/a.png\",\n"
       "  http://h/a  \n"
       "#EXTGRP:haber\n"
       "http://h/b\n"
       "#EXTINF:-1,Kanal C\n"
       "#EXTVLCOPT:http-user-agent=x\n"
       "http://h/c\n"
       "http://h/d\n",
       QString("Haberler"),
       G{{"http://h/a", "Kanal A", "https://h/a.png"},
         {"http://h/b", "", ""},
         {"http://h/c", "Kanal C", ""},
         {"http://h/d", "", ""}}},
      {"m3u: virgülden sonrası öznitelikten önce gelir; logo kuralları",
       "#EXTINF:-1 tvg-name=\"Ad\" tvg-logo=\"ftp://h/l.png\",Asıl\nhttp://h/1\n"
       "#EXTINF:-1 tvg-logo=\"" +
           uzunLogo +
           "\",Uzun\nhttp://h/2\n"
           "#EXTINF:-1 tvg-logo=\"javascript:alert(1)\",Betik\nhttp://h/3\n"
           "#extinf:-1,Küçük harf\nhttp://h/4\n",
       std::nullopt,
       G{{"http://h/1", "Asıl", ""}, {"http://h/2", "Uzun", ""}, {"http://h/3", "Betik", ""}, {"http://h/4", "", ""}}},
      {"m3u: geçersiz adresler düşer",
       "#EXTINF:-1,Kötü\njavascript:alert(1)\nfile:///etc/passwd\nftp://h/x\nhttp://h/a b\nhttp://h/iyi\n",
       std::nullopt, G{{"http://h/iyi", "", ""}}},
      {"pls: numara sırası, eksik başlık, tekrarlanan anahtar, 2^64",
       "[Playlist]\nFile3=http://h/3\nTitle1=Bir\nfile1 = http://h/eski\nFILE1=http://h/1\n"
       "File18446744073709551616=http://h/tasan\nTitle3\nNumberOfEntries=2\n",
       std::nullopt, G{{"http://h/1", "Bir", ""}, {"http://h/3", "", ""}}},
      {"xspf: varlıklar tek geçişte, konumsuz ve öznitelikli parça",
       "  <?xml version=\"1.0\"?><playlist><title>Liste &amp;lt; İki</title><trackList>"
       "<track><title>A &amp; B</title><location>http://h/a?x=1&amp;y=2</location></track>"
       "<track><title>Konumsuz</title></track>"
       "<track id=\"1\"><location>http://h/yok</location></track>"
       "<track>\n<location>http://h/b?x=1&y=2</location>\n<title>&#65;&quot;&apos;&gt;</title>\n</track>"
       "</trackList></playlist>",
       QString("Liste &lt; İki"), G{{"http://h/a?x=1&y=2", "A & B", ""}, {"http://h/b?x=1&y=2", "&#65;\"'>", ""}}},
      {"hls ana listesi kanal değildir", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nhttp://h/low.m3u8\n",
       std::nullopt, G{}},
      {"hls ortam listesi kanal değildir", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://h/s1.ts\n",
       std::nullopt, G{}},
      {"hiçbir biçim değil", "merhaba dünya\nbu bir liste değil\n", std::nullopt, G{}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const ListeAyristirmasi a = BaglantiServisi::listeAyristir(d.metin);
    EXPECT_EQ(a.ad, d.isim);
    EXPECT_EQ(a.girdiler, d.girdiler);
  }
}

TEST(ListeAyristir, Sinirlar) {
  // 3100 valid addresses with invalid ones between them: the first 3000 valid ones.
  QString m;
  // One line in three is acceptable. The limit counts accepted entries and not lines, so it is
  // reached at i = 2999, after about 9000 lines.
  for (int i = 0; i < 3100; ++i)
    m += QStringLiteral("http://h/%1\nhttp://h/bos luk\nftp://h/%1\n").arg(i);
  const auto a = BaglantiServisi::listeAyristir(m);
  // Must stop the test on failure, since back() on an empty vector is undefined.
  ASSERT_EQ(a.girdiler.size(), 3000u);
  EXPECT_EQ(a.girdiler.back().adres, "http://h/2999");

  // Only the first 2,097,152 characters are read: the line past them is not.
  QString uzun = "http://h/ilk\n" + tekrar(u'#', BaglantiServisi::kListeMetniSiniri - 13 - 1) + "\nhttp://h/son\n";
  EXPECT_EQ(BaglantiServisi::listeAyristir(uzun).girdiler.size(), 1u);
  // An HLS marker past the limit is not seen either.
  EXPECT_EQ(BaglantiServisi::listeAyristir(uzun + "#EXT-X-ENDLIST\n").girdiler.size(), 1u);

  // Nested entity declarations and an external entity are only text: nothing expands.
  QString bomba = "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\">";
  // Declares b to j, each as ten references to the one before. With ten letters in a, expanding
  // &j; would give 10^10 characters.
  for (int i = 1; i < 10; ++i)
    bomba += QStringLiteral("<!ENTITY %1 \"&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;\">")
                 .arg(QChar(u'a' + i))
                 .arg(QChar(u'a' + i - 1));
  bomba += "<!ENTITY dis SYSTEM \"file:///etc/passwd\">]><playlist><trackList>"
           "<track><title>&j;&dis;</title><location>http://h/x</location></track></trackList></playlist>";
  const auto b = BaglantiServisi::listeAyristir(bomba);
  ASSERT_EQ(b.girdiler.size(), 1u);
  EXPECT_EQ(b.girdiler[0].baslik, "&j;&dis;");
}

// ---- Export ----

TEST(ListeMetni, DortSatirVeEnjeksiyon) {
  // Two of the five links are written. The page is no stream, and the addresses with a line break
  // or a script scheme are skipped whole rather than repaired. The untitled film is named after
  // its address, so its password must be missing from both the title and the address line.
  std::vector<Baglanti> l = {baglanti("https://h/sayfa", "sayfa", "Sayfa"),
                             baglanti("http://h/canli", "canli", "Haber, Spor\r\n#EXTINF:-1,sahte"),
                             baglanti("http://ali:gizli@h/film.mp4", "video"),
                             baglanti("http://h/a\n#EXTINF:-1,sahte", "video", "Satırlı"),
                             baglanti("javascript:alert(1)", "video", "Betik")};
  // Each line break character turns into one space, so text cannot start a line of its own. Titles
  // lose their commas as well, since a comma separates the title from what precedes it; the list
  // name keeps its comma.
  EXPECT_EQ(BaglantiServisi::listeMetni("Ad\r\n#EXTINF:-1,x", l), "#EXTM3U\n"
                                                                  "#PLAYLIST:Ad  #EXTINF:-1,x\n"
                                                                  "#EXTINF:-1,Haber  Spor  #EXTINF:-1 sahte\n"
                                                                  "http://h/canli\n"
                                                                  "#EXTINF:-1,h/film.mp4\n"
                                                                  "http://h/film.mp4\n");
}

TEST(ListeMetni, KodlanmisSatirSonuTekSatirKalir) {
  const QString m = BaglantiServisi::listeMetni("A", {baglanti("http://h/a%0A%0D%23EXTINF.mp4", "video")});
  const QStringList satirlar = m.split(u'\n');
  // Four lines and the empty piece after the last line break make five. The title is derived from
  // the address here, so decoding %0A in it would add a line.
  ASSERT_EQ(satirlar.size(), 5) << m.toStdString();
  EXPECT_TRUE(satirlar[2].startsWith("#EXTINF:-1,h/a"));
  EXPECT_EQ(satirlar[3], "http://h/a%0A%0D%23EXTINF.mp4");
}

TEST(ListeMetni, DosyaAdiVeYazma) {
  // Each character that is not kept becomes one underscore: seven letters give seven, and "../../"
  // gives six, which leaves no path to climb. Spaces, hyphens, digits and ASCII letters stay.
  EXPECT_EQ(BaglantiServisi::listeDosyaAdi("çğıöşüİ"), "_______.m3u");
  EXPECT_EQ(BaglantiServisi::listeDosyaAdi(""), "KAVILO_liste.m3u");
  EXPECT_EQ(BaglantiServisi::listeDosyaAdi("Spor - TV_2"), "Spor - TV_2.m3u");
  EXPECT_EQ(BaglantiServisi::listeDosyaAdi("../../etc/x"), "______etc_x.m3u");

  test::GeciciEv ev;
  QTemporaryDir onbellek;
  // Read before the variable is overwritten, so that the old value can be put back.
  const QByteArray eskiOnbellek = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", onbellek.path().toUtf8());
  // Restores the variable in its destructor because a failed ASSERT returns from the test early.
  // It is declared after the temporary folder and so runs before that folder is removed.
  struct Geri {
    QByteArray d;
    ~Geri() {
      // An unset variable reads as empty, so empty is restored by unsetting it.
      if (d.isEmpty())
        qunsetenv("XDG_CACHE_HOME");
      else
        qputenv("XDG_CACHE_HOME", d);
    }
  } geri{eskiOnbellek};
  const QString kok = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  // Stops the test before it creates anything if the redirection did not take effect, which would
  // otherwise put files into the real cache.
  ASSERT_TRUE(kok.startsWith(onbellek.path() + u'/'));

  // A link planted at the name is replaced; the file it points to stays as it was.
  QTemporaryDir baska;
  const QString hedef = baska.path() + "/kurban.txt";
  {
    // The block closes the file, so its bytes are written out before the link to it is made.
    QFile f(hedef);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("dokunulmamalı");
  }
  // The folders exist before the call, so the permission checks below also cover folders that the
  // writer did not create itself.
  ASSERT_TRUE(QDir().mkpath(kok + "/baglanti_liste"));
  ASSERT_TRUE(QFile::link(hedef, kok + "/baglanti_liste/Liste.m3u"));
  const QString yol = test::tamamla(BaglantiServisi::listeDosyasiYaz("Liste", {baglanti("http://h/a", "canli", "A")}));
  EXPECT_EQ(yol, kok + "/baglanti_liste/Liste.m3u");
  EXPECT_FALSE(QFileInfo(yol).isSymLink());
  // Qt's permission flags use one hexadecimal digit per class, so 0x0077 covers group and others.
  // This is not an octal mode.
  EXPECT_EQ(QFileInfo(kok).permissions().toInt() & 0x0077, 0);
  EXPECT_EQ(QFileInfo(kok + "/baglanti_liste").permissions().toInt() & 0x0077, 0);
  QFile yazilan(yol);
  ASSERT_TRUE(yazilan.open(QIODevice::ReadOnly));
  EXPECT_EQ(yazilan.readAll(), "#EXTM3U\n#PLAYLIST:Liste\n#EXTINF:-1,A\nhttp://h/a\n");
  QFile kurban(hedef);
  ASSERT_TRUE(kurban.open(QIODevice::ReadOnly));
  EXPECT_EQ(kurban.readAll(), "dokunulmamalı");
  // An empty name and an empty list are still accepted, and the name falls back to the default
  // one.
  const QString ikinci = test::tamamla(BaglantiServisi::listeDosyasiYaz("", {}));
  EXPECT_EQ(ikinci, kok + "/baglanti_liste/KAVILO_liste.m3u");
}
