#include "ekranlar/baglantilar/baglanti_tarayici_kurallari.h"

#include "servisler/tv_menusu_kaynagi.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kavilo;
using namespace kavilo::tarayici;
using namespace Qt::StringLiterals;

namespace {

QString _deger(const Basliklar &b, const QString &ad) {
  for (const auto &[a, d] : b)
    if (a.compare(ad, Qt::CaseInsensitive) == 0)
      return d;
  return QStringLiteral("<yok>");
}

} // namespace

TEST(TarayiciKurallari, AkisDeseni) {
  const struct {
    const char *adres;
    bool eslesir;
  } durumlar[] = {
      {"https://a.b/canli/INDEX.M3U8?token=1", true},
      {"https://a.b/v.mp4#t=3", true},
      {"https://a.b/x.mkv", true},
      {"https://a.b/film.mp4.html", false},
      {"https://a.b/m3u8", false},
      {"https://a.b/s.opus?x", true},
      {"https://a.b/a.mpd", true},
      {"https://a.b/a.txt", false},
      {"https://a.b/x?u=b.AAC", true},
      {"https://a.b/x.mp4x?.mp3#", true},
      {"https://a.b/x..mp", false},
      {"https://a.b/x.mp4\n", true},
      {"https://a.b/x.mp4\n\n", false},
      {"http://a.flac?x", true},
      {".ogg", true},
      {".", false},
      // Caseless matching folds these onto 's' and 'k'.
      {"https://a.b/s.opu\u017f", true},
      {"https://a.b/s.m\u212av", true},
      {"https://a.b/\u00e7.webm?", true},
      {"https://a.b/\u00e7.web", false},
  };
  // The scan answers as the expression does.
  for (const auto &d : durumlar) {
    const QString a = QString::fromUtf8(d.adres);
    EXPECT_EQ(akisDeseni().match(a).hasMatch(), d.eslesir) << d.adres;
    EXPECT_EQ(akisDesenineUyar(a), d.eslesir) << d.adres;
  }
}

TEST(TarayiciKurallari, AkisOlabilirAdresinParcalarindan) {
  // Told from the parts, never false where the whole text matches or is worth inspecting.
  const struct {
    const char *adres;
    bool olabilir;
  } durumlar[] = {
      {"http://127.0.0.1:8080/r/12.png?3", false},
      {"https://a.b/x.js#y", false},
      {"https://a.b/canli/INDEX.M3U8?token=1", true},
      {"https://a.b/x?u=b.AAC", true},
      {"https://a.b/y#t.mp4", true},
      {"http://a.flac?x", true},
      {"https://MASTER.test/", true},
      {"https://kul.ogg:sir@a.b/", true},
      {"m3u8:x", true},
      {"https://a.b/%2Emp4", true},
      {"https://a.b/a%20.txt", true},
      {"https://a.b/%C3%A7.webm", true},
      {"https://\u00e7.b/", false}, // its host is held as "xn--7ca.b"
      {"https://[::1]:8/mp4", false},
      {"https://a.b/mp4/txt/m3u", false},
  };
  for (const auto &d : durumlar) {
    const QUrl u(QString::fromUtf8(d.adres));
    const QString metin = u.toString(QUrl::FullyEncoded);
    EXPECT_EQ(akisOlabilir(u), d.olabilir) << d.adres;
    if (!d.olabilir) {
      EXPECT_FALSE(akisDesenineUyar(metin) || incelenirMi(metin)) << d.adres;
    }
  }
}

TEST(TarayiciKurallari, AkisAdaylariSuzulur) {
  const QStringList bos;
  // Hook reports (certain) that are never listed.
  for (const char *kotu :
       {"", "   ", "5", "blob:https://a.b/1", "data:x", "javascript:x", "ftp://a.b/x.m3u8", "file:///etc/x.m3u8"})
    EXPECT_FALSE(akisAdayi(QString::fromLatin1(kotu), true, bos, {})) << kotu;
  EXPECT_FALSE(akisAdayi(QStringLiteral("https://a.b/") + QString(3000, u'x'), true, bos, {}));
  // A certain report needs no ending; an uncertain one does.
  EXPECT_EQ(akisAdayi(QStringLiteral("  https://a.b/canli  "), true, bos, {}), QStringLiteral("https://a.b/canli"));
  EXPECT_FALSE(akisAdayi(QStringLiteral("https://a.b/canli"), false, bos, {}));
  // Already found, hidden, or a 31st.
  const QStringList bir{QStringLiteral("https://a.b/x.m3u8")};
  EXPECT_FALSE(akisAdayi(QStringLiteral("https://a.b/x.m3u8"), false, bir, {}));
  EXPECT_FALSE(akisAdayi(QStringLiteral("https://a.b/v.m3u8"), false, bos, {QStringLiteral("https://a.b/v.m3u8")}));
  QStringList otuz;
  for (int i = 0; i < 30; ++i)
    otuz << QStringLiteral("https://a.b/%1.m3u8").arg(i);
  EXPECT_FALSE(akisAdayi(QStringLiteral("https://a.b/30.m3u8"), true, otuz, {}));
  otuz.removeLast();
  EXPECT_TRUE(akisAdayi(QStringLiteral("https://a.b/30.m3u8"), true, otuz, {}));
}

TEST(TarayiciKurallari, ReklamAlanlari) {
  EXPECT_EQ(reklamAlanlari().size(), 41);
  const struct {
    const char *adres;
    bool reklam;
  } durumlar[] = {
      {"https://ads.doubleclick.net/x.js", true},
      {"https://DoubleClick.NET./x", true},
      {"http://doubleclick.net:8080/", true},
      {"https://notdoubleclick.net/x", false},
      {"https://doubleclick.net.example.org/", false},
      {"https://www.google.com/", false},
      {"https://adservice.google.com/a", true},
      {"about:blank", false},
      {"http://[::1]/", false},
      {"", false},
      {"https://ADS.DoubleClick.Net/", true},
      {"https://doubleclick.net../", false},
      {"https://.doubleclick.net/", false},
      {"https://x.y.criteo.net/", true},
      {"https://criteo.org/", false},
      {"https://net/", false},
      {"https://xn--zz.doubleclick.net/", true},
      {"https://\u00e7.doubleclick.net/", true},
      {"https://\u00e7.doubleclick.com/", false},
      {"https://DOUBLECLICK.\u0144et/", false},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(reklamMi(QString::fromUtf8(d.adres)), d.reklam) << d.adres;
  // The last labels that turn hosts away at once are exactly those of the domains.
  QSet<QString> sonlar, kisa;
  for (const QString &d : reklamAlanlari())
    sonlar.insert(d.section(u'.', -1));
  for (const std::u16string_view e : kReklamSonEtiketleri)
    kisa.insert(QString::fromUtf16(e.data(), qsizetype(e.size())));
  EXPECT_EQ(sonlar, kisa);
  // A last label that is not ASCII, or that the engine's normalisation (full-width
  // letters, an ideographic full stop) makes ASCII, is still an advert; another label,
  // in any case, is turned away at once.
  const struct {
    const char16_t *host;
    bool olabilir;
  } etiketler[] = {{u"127.0.0.1", false}, {u"example.org", false}, {u"example.COM", true}, {u"net.", true},
                   {u"a.ne", false},      {u"com.tr", false},      {u"x.c\u00f6m", true},  {u"", false},
                   {u"a.n\uff45t", true}, {u"org..", false}};
  for (const auto &e : etiketler)
    EXPECT_EQ(reklamSonEtiketiOlabilir(QStringView(e.host)), e.olabilir) << QString::fromUtf16(e.host).toStdString();
  for (const char16_t *a : {u"https://doubleclick\u3002net/", u"https://ads.doubleclick\uff0enet/",
                            u"https://doubleclick.\uff4e\uff45\uff54/", u"https://ADS.doubleclick.net./"})
    EXPECT_TRUE(reklamMi(QString::fromUtf16(a))) << QString::fromUtf16(a).toStdString();
  // A Unicode host is matched in its ACE form (and a lookalike is not an advert).
  EXPECT_FALSE(reklamMi(QStringLiteral("https://dоubleclick.net/"))); // Cyrillic o
  EXPECT_TRUE(reklamMi(QStringLiteral("https://reklam.xn--80ak6aa92e.doubleclick.net/")));
}

TEST(TarayiciKurallari, TahminiBasliklar) {
  const QUrl sayfa(QStringLiteral("https://kul:sir@site.test:8443/izle?id=3#bolum"));
  // The page's own origin: the page without fragment or user information.
  auto b = tahminiBasliklar(sayfa, QUrl(QStringLiteral("https://site.test:8443")));
  EXPECT_EQ(_deger(b, u"Referer"_s), QStringLiteral("https://site.test:8443/izle?id=3"));
  EXPECT_EQ(_deger(b, u"Origin"_s), QStringLiteral("https://site.test:8443"));
  // A frame of another origin names only itself.
  b = tahminiBasliklar(sayfa, QUrl(QStringLiteral("https://cerceve.test")));
  EXPECT_EQ(_deger(b, u"Referer"_s), QStringLiteral("https://cerceve.test/"));
  EXPECT_EQ(_deger(b, u"Origin"_s), QStringLiteral("https://cerceve.test"));
  // No initiator (a typed address): nothing.
  EXPECT_TRUE(tahminiBasliklar(sayfa, QUrl()).isEmpty());

  // Remembering the last pair answers as the rule does when either side changes.
  const QUrl baska(QStringLiteral("https://site.test:8443/baska"));
  const QUrl koken(QStringLiteral("https://site.test:8443")), cerceve(QStringLiteral("https://cerceve.test"));
  const std::pair<QUrl, QUrl> sira[] = {{sayfa, koken}, {sayfa, koken}, {sayfa, cerceve}, {baska, cerceve},
                                        {baska, koken}, {baska, QUrl()}, {sayfa, koken}};
  BaslikTahmini tahmin;
  for (const auto &[ilk, bas] : sira)
    EXPECT_EQ(tahmin(ilk, bas), tahminiBasliklar(ilk, bas)) << ilk.toString().toStdString() << bas.toString().toStdString();
}

TEST(TarayiciKurallari, BaslikOnbellegi) {
  BaslikOnbellegi o;
  // Without Referer or Origin nothing is stored, even with cookies.
  o.sakla(QStringLiteral("a.test"), {{QStringLiteral("Cookie"), QStringLiteral("k=1")}});
  EXPECT_EQ(o.boyut(), 0);
  o.sakla(QStringLiteral("a.test"), {{QStringLiteral("ReFeReR"), QStringLiteral("https://p/")},
                                     {QStringLiteral("Range"), QStringLiteral("bytes=0-")},
                                     {QStringLiteral("Cookie"), QStringLiteral("k=1")},
                                     {QStringLiteral("Accept-Encoding"), QStringLiteral("gzip")},
                                     {QStringLiteral("X-Ozel"), QStringLiteral("1")}});
  ASSERT_NE(o.bul(QStringLiteral("a.test")), nullptr);
  const Basliklar beklenen{{QStringLiteral("ReFeReR"), QStringLiteral("https://p/")},
                           {QStringLiteral("X-Ozel"), QStringLiteral("1")}};
  EXPECT_EQ(*o.bul(QStringLiteral("a.test")), beklenen);
  EXPECT_EQ(o.bul(QStringLiteral("b.test")), nullptr);
  EXPECT_TRUE(o.anahtarlar().isEmpty() == false);

  // Names compare as their lower case: the Kelvin sign lower-cases to 'k', the long s
  // stays itself.
  const struct {
    const char *ad;
    bool kaynak; // carries the capture
    bool kalir;  // kept in it
  } adlar[] = {
      {"ORIGIN", true, true},      {"Referer", true, true},    {"Referrer", false, true},
      {"Coo\u212aie", false, false}, {"Ho\u017ft", false, true}, {"IF-RANGE", false, false},
      {"\u0130f-range", false, true},
  };
  for (const auto &d : adlar) {
    const QString ad = QString::fromUtf8(d.ad);
    BaslikOnbellegi b;
    b.sakla(u"a.test"_s, {{ad, u"1"_s}});
    EXPECT_EQ(b.boyut(), d.kaynak ? 1 : 0) << d.ad;
    b.sakla(u"a.test"_s, {{u"Origin"_s, u"https://p"_s}, {ad, u"1"_s}});
    ASSERT_NE(b.bul(u"a.test"_s), nullptr) << d.ad;
    EXPECT_EQ(b.bul(u"a.test"_s)->size(), d.kalir ? 2 : 1) << d.ad;
  }

  // 120 hosts, then a 121st pushes out the first; a new capture of a cached host does not.
  BaslikOnbellegi dolu;
  const Basliklar r{{QStringLiteral("Referer"), QStringLiteral("https://p/")}};
  for (int i = 0; i < 120; ++i)
    dolu.sakla(QStringLiteral("h%1.test").arg(i), r);
  dolu.sakla(QStringLiteral("h5.test"), {{QStringLiteral("Origin"), QStringLiteral("https://q")}});
  EXPECT_EQ(dolu.boyut(), 120);
  EXPECT_NE(dolu.bul(QStringLiteral("h0.test")), nullptr);
  EXPECT_EQ(dolu.anahtarlar().at(5), QStringLiteral("h5.test"));
  dolu.sakla(QStringLiteral("h120.test"), r);
  EXPECT_EQ(dolu.boyut(), 120);
  EXPECT_EQ(dolu.bul(QStringLiteral("h0.test")), nullptr);
  EXPECT_NE(dolu.bul(QStringLiteral("h120.test")), nullptr);
}

// The guess kept as its pair answers as the guessed headers stored at once: the same
// keys in the same order, the same headers, through replacements, requests without an
// initiator and a 121st host pushing out the first.
TEST(TarayiciKurallari, BaslikOnbellegiTahminiSaklar) {
  const QUrl sayfa(u"https://kul:sir@site.test:8443/izle?id=3#bolum"_s), baska(u"http://baska.test/a"_s);
  const QUrl koken(u"https://site.test:8443"_s), cerceve(u"https://cerceve.test"_s);
  const QUrl bos, dosya(u"file:///ev/a.html"_s), gecersiz(u"http://[zz"_s);
  struct Adim {
    QString anahtar;
    QUrl ilk, bas;
  };
  std::vector<Adim> adimlar{{u"a.test"_s, sayfa, koken},  {u"a.test"_s, sayfa, cerceve}, {u"b.test"_s, sayfa, bos},
                            {u"c.test"_s, baska, dosya},  {u"d.test"_s, bos, koken},     {QString(), sayfa, koken},
                            {u"e.test"_s, sayfa, gecersiz}, {u"a.test"_s, baska, koken}};
  for (int i = 0; i < 125; ++i)
    adimlar.push_back({u"h%1.test"_s.arg(i), i % 2 ? sayfa : baska, i % 3 ? koken : (i % 5 ? cerceve : bos)});
  adimlar.push_back({u"h7.test"_s, sayfa, cerceve});
  BaslikOnbellegi tembel, hemen;
  for (std::size_t i = 0; i < adimlar.size(); ++i) {
    const Adim &a = adimlar[i];
    tembel.saklaTahmin(a.anahtar, a.ilk, a.bas);
    hemen.sakla(a.anahtar, tahminiBasliklar(a.ilk, a.bas));
    ASSERT_EQ(tembel.anahtarlar(), hemen.anahtarlar()) << "adım " << i;
    // Read at some steps only: an entry read early and one read late answer the same.
    if (i % 7 == 0 || i + 1 == adimlar.size())
      for (const QString &k : hemen.anahtarlar()) {
        ASSERT_NE(tembel.bul(k), nullptr) << k.toStdString();
        EXPECT_EQ(*tembel.bul(k), *hemen.bul(k)) << "adım " << i << " " << k.toStdString();
      }
  }
  EXPECT_EQ(tembel.bul(u"h0.test"_s), nullptr);
}

TEST(TarayiciKurallari, AkisBasliklariHazirlanir) {
  BaslikOnbellegi o;
  const QString akis = QStringLiteral("https://cdn.test/canli/ana.m3u8");
  const QString sayfa = QStringLiteral("https://kul:sir@site.test:8443/izle?id=3#bolum");
  // Never requested by the page: the page as Referer, its origin, the user agent, cookies.
  auto b = akisBasliklari(o, akis, sayfa, QStringLiteral("Ajan/1"), QStringLiteral("a=1; b=2"));
  EXPECT_EQ(_deger(b, u"Referer"_s), QStringLiteral("https://site.test:8443/izle?id=3"));
  EXPECT_EQ(_deger(b, u"Origin"_s), QStringLiteral("https://site.test:8443"));
  EXPECT_EQ(_deger(b, u"User-Agent"_s), QStringLiteral("Ajan/1"));
  EXPECT_EQ(_deger(b, u"Cookie"_s), QStringLiteral("a=1; b=2"));
  // The stream's own capture wins over the page and over its host's capture.
  o.sakla(QStringLiteral("cdn.test"), {{QStringLiteral("Referer"), QStringLiteral("https://host/")}});
  o.sakla(akis, {{QStringLiteral("referer"), QStringLiteral("https://cerceve.test/")}});
  b = akisBasliklari(o, akis, sayfa, {}, {});
  EXPECT_EQ(_deger(b, u"Referer"_s), QStringLiteral("https://cerceve.test/"));
  EXPECT_EQ(std::count_if(b.begin(), b.end(), [](const auto &p) { return p.first.toLower() == u"referer"; }), 1);
  EXPECT_EQ(_deger(b, u"Cookie"_s), QStringLiteral("<yok>"));
  // Another stream of the host takes the host's capture.
  b = akisBasliklari(o, QStringLiteral("https://cdn.test/b.m3u8"), sayfa, {}, {});
  EXPECT_EQ(_deger(b, u"Referer"_s), QStringLiteral("https://host/"));
  // A file: page adds neither; a header carrying CR or LF goes.
  b = akisBasliklari(BaslikOnbellegi{}, akis, QStringLiteral("file:///ev/sayfa.html"), QStringLiteral("A\r\nX: 1"), {});
  EXPECT_TRUE(b.isEmpty());
}

TEST(TarayiciKurallari, MasterAyristirilir) {
  const QUrl master(QStringLiteral("https://cdn.test/canli/master.m3u8?k=1"));
  const QByteArray govde = "  \r\n#EXTM3U\r\n"
                           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Türkçe\",URI=\"ses/tr.m3u8\"\r\n"
                           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Türkçe\",URI=\"ses/tr2.m3u8\"\n"
                           "#EXT-X-MEDIA:TYPE=AUDIO,NAME=duz,URI=\"file:///etc/passwd\"\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\n"
                           "360.m3u8\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720,AUDIO=\"a\"\n"
                           "  https://baska.test/720.m3u8  \n"
                           "#EXT-X-STREAM-INF:RESOLUTION=99999999999x1\n"
                           "master.m3u8?k=1\n";
  const auto r = masterAyristir(govde, master);
  ASSERT_TRUE(r);
  const std::vector<AkisVaryanti> beklenen{{640, 360, 800000}, {1280, 720, 2500000}, {0, 1, 0}};
  EXPECT_EQ(r->bilgi.varyantlar, beklenen);
  EXPECT_EQ(r->bilgi.sesAdlari, QStringList{QStringLiteral("Türkçe")}); // an unquoted NAME names nothing
  EXPECT_EQ(r->bilgi.seciliYukseklik, 0);
  // Resolved against the master, the master itself left out; a file: URI is only hidden.
  const QStringList alt{QStringLiteral("https://cdn.test/canli/ses/tr.m3u8"),
                        QStringLiteral("https://cdn.test/canli/ses/tr2.m3u8"), QStringLiteral("file:///etc/passwd"),
                        QStringLiteral("https://cdn.test/canli/360.m3u8"),
                        QStringLiteral("https://baska.test/720.m3u8")};
  EXPECT_EQ(r->altAdresler, alt);

  // No information: a media playlist, invalid UTF-8, a body past the cap.
  EXPECT_FALSE(masterAyristir("#EXTM3U\n#EXTINF:10,\na.ts\n", master));
  EXPECT_FALSE(masterAyristir("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n\xff\xfe.m3u8\n", master));
  QByteArray buyuk = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n";
  buyuk.append(QByteArray(kListeGovdeSiniri, '#'));
  EXPECT_FALSE(masterAyristir(buyuk, master));

  EXPECT_TRUE(incelenirMi(QStringLiteral("https://a/b/INDEX.M3U8")));
  EXPECT_TRUE(incelenirMi(QStringLiteral("https://a/master?x")));
  EXPECT_FALSE(incelenirMi(QStringLiteral("https://a/v.mp4")));
  for (const char *evet : {"https://a/MaStEr", "https://a/x.TxT?", "m3U8", "https://a/mm3u8"})
    EXPECT_TRUE(incelenirMi(QString::fromUtf8(evet))) << evet;
  for (const char *hayir : {"https://a/ma\u017fter", "https://a/txt", "https://a/m3u", "mast", ""})
    EXPECT_FALSE(incelenirMi(QString::fromUtf8(hayir))) << hayir;
}

TEST(TarayiciKurallari, AdresDuzeltilir) {
  const QString motor = QStringLiteral("https://ara.test");
  const struct {
    const char *girdi;
    const char *sonuc;
  } durumlar[] = {
      {"  ", "about:blank"},
      {"kedi köpek", "https://ara.test/search?q=kedi%20k%C3%B6pek"},
      {"javascript:alert(1)", "https://ara.test/search?q=javascript%3Aalert%281%29"},
      {"a.b", "https://a.b"},
      {"bak https://a.b/x.", "https://a.b/x"},
      {"file:///x.html", "file:///x.html"},
      {"http://a.b/y", "http://a.b/y"},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(duzelt(QString::fromUtf8(d.girdi), motor), QString::fromUtf8(d.sonuc)) << d.girdi;
}

TEST(TarayiciKurallari, SureYazisiVeIlerleme) {
  EXPECT_EQ(sureYazi((5 * 60 + 9) * 1000), QStringLiteral("5:09"));
  EXPECT_EQ(sureYazi((65 * 60 + 9) * 1000), QStringLiteral("1:05:09"));
  EXPECT_EQ(sureYazi(0), QStringLiteral("0:00"));
  double gosterilen = 0;
  std::vector<double> gorulen;
  for (int p : {0, 8, 12, 15, 35, 100}) {
    if (const auto v = ilerlemeDegeri(gosterilen, p)) {
      gosterilen = *v;
      gorulen.push_back(*v);
    }
  }
  EXPECT_EQ(gorulen, (std::vector<double>{0, 0.12, 0.35, 1}));
}

TEST(TarayiciKurallari, KaydirmaCubuklari) {
  struct Adim {
    int y;
    qint64 t;
    bool gizli; // hidden by scrolling after the step
  };
  const std::vector<std::vector<Adim>> diziler{
      // Slowly down past 160: hidden once the distance exceeds 80; back up within 800 ms
      // nothing; then up by more than 60 shows again.
      {{60, 1000, false}, {120, 1100, false}, {170, 1200, true}, {100, 1500, true}, {30, 2100, false}},
      // A jump of more than 160 adds nothing, the sum before it stays; a small step back
      // up keeps the bars hidden, a second one shows them.
      {{100, 1000, false}, {400, 1100, false}, {450, 1200, true}, {410, 2100, true}, {380, 2200, false}},
      // Jumps alone never hide; a direction change starts the sum again.
      {{300, 1000, false},
       {600, 1100, false},
       {650, 1200, false},
       {600, 1300, false},
       {660, 1400, false},
       {700, 1500, true}},
  };
  for (std::size_t n = 0; n < diziler.size(); ++n) {
    KaydirmaDurumu d;
    for (std::size_t i = 0; i < diziler[n].size(); ++i) {
      const Adim &a = diziler[n][i];
      kaydirildi(d, a.y, false, a.t);
      EXPECT_EQ(d.gizli, a.gizli) << "dizi " << n << " adım " << i;
    }
  }
  // While the user hid the bars nothing moves them.
  KaydirmaDurumu d;
  EXPECT_FALSE(kaydirildi(d, 100, true, 1000));
  EXPECT_FALSE(kaydirildi(d, 200, true, 1100));
  EXPECT_FALSE(d.gizli);
}

TEST(TarayiciKurallari, KlavyeKurali) {
  struct Adim {
    double inset;
    bool adresOdakta;
    KlavyeSonucu sonuc;
  };
  const std::vector<std::vector<Adim>> diziler{
      // No keyboard: nothing moves.
      {{0, false, {}}, {0, true, {}}},
      // A keyboard for a field in the page: the bottom area goes and the page keeps the
      // largest inset seen, also while a smaller keyboard follows.
      {{300, false, {true, 300}}, {200, false, {true, 300}}, {0, false, {}}, {120, false, {true, 300}}},
      // The keyboard for the address field keeps the bars; the largest inset is still
      // learnt from it.
      {{350, true, {}}, {100, false, {true, 350}}},
      // 1 or less is no keyboard; NaN and a negative inset neither.
      {{1, false, {}}, {-40, false, {}}, {std::nan(""), false, {}}, {1.5, false, {true, 1.5}}},
  };
  for (std::size_t n = 0; n < diziler.size(); ++n) {
    KlavyeDurumu d;
    for (std::size_t i = 0; i < diziler[n].size(); ++i) {
      const Adim &a = diziler[n][i];
      const KlavyeSonucu s = klavyeKurali(d, a.inset, a.adresOdakta);
      EXPECT_EQ(s.sayfadaKlavye, a.sonuc.sayfadaKlavye) << "dizi " << n << " adım " << i;
      EXPECT_EQ(s.altBosluk, a.sonuc.altBosluk) << "dizi " << n << " adım " << i;
    }
  }
}

TEST(TarayiciKurallari, Sekmeler) {
  using G = SekmeDurumu::Girdi;
  const QString v = QStringLiteral("https://ara.test");
  const std::vector<G> kayitli{{u"https://a/"_s, u"A"_s}, {u"https://b/"_s, u"B"_s}};
  // The start address already open becomes active; a new one is appended; none: stored.
  EXPECT_EQ(sekmeleriKur(kayitli, 0, u"https://b/"_s, v).aktif, 1);
  auto d = sekmeleriKur(kayitli, 1, u"https://c/"_s, v);
  EXPECT_EQ(d.sekmeler.size(), 3u);
  EXPECT_EQ(d.aktif, 2);
  EXPECT_EQ(sekmeleriKur(kayitli, 7, std::nullopt, v).aktif, 0);
  d = sekmeleriKur({}, 0, std::nullopt, v);
  EXPECT_EQ(d.sekmeler, (std::vector<G>{{v, {}}}));

  // Closing: before the active one moves it down and keeps the page; the active last
  // one moves to the new last; the only one becomes the default page.
  d = {{{u"1"_s, {}}, {u"2"_s, {}}, {u"3"_s, {}}}, 2};
  EXPECT_FALSE(sekmeKapat(d, 0, v));
  EXPECT_EQ(d.aktif, 1);
  EXPECT_TRUE(sekmeKapat(d, 1, v));
  EXPECT_EQ(d.aktif, 0);
  EXPECT_EQ(d.sekmeler, (std::vector<G>{{u"2"_s, {}}}));
  EXPECT_TRUE(sekmeKapat(d, 0, v));
  EXPECT_EQ(d.sekmeler, (std::vector<G>{{v, {}}}));
  EXPECT_FALSE(sekmeKapat(d, 4, v));
  EXPECT_FALSE(sekmeSec(d, 0));
  yeniSekme(d, u"https://x/"_s);
  EXPECT_EQ(d.aktif, 1);
  EXPECT_TRUE(sekmeSec(d, 0));
  EXPECT_FALSE(sekmeSec(d, -1));
}

TEST(TarayiciKurallari, UzunBasHedefi) {
  // Plain text: nothing.
  EXPECT_TRUE(uzunBasHedefi({}, {}, u"{}"_s).bosMu());
  // An image in a link to its own source: the image alone.
  auto h = uzunBasHedefi(u"https://a/r.jpg"_s, u"https://a/r.jpg"_s, u"{\"img\":\"https://a/r.jpg\"}"_s);
  EXPECT_FALSE(h.baglanti);
  EXPECT_EQ(h.resim, u"https://a/r.jpg"_s);
  // A data: image gives nothing; a video's child source is the media.
  EXPECT_TRUE(uzunBasHedefi({}, u"data:image/png;base64,AA"_s, u"{\"img\":\"data:x\"}"_s).bosMu());
  h = uzunBasHedefi({}, {}, u"{\"media\":\" https://a/v.mp4 \"}"_s);
  EXPECT_EQ(h.medya, u"https://a/v.mp4"_s);
  // The engine's link wins over the walk; a failed walk leaves the engine's answer.
  h = uzunBasHedefi(u"https://a/f.zip"_s, {}, u"{\"link\":\"https://b/\"}"_s);
  EXPECT_EQ(h.baglanti, u"https://a/f.zip"_s);
  h = uzunBasHedefi(u"https://a/"_s, {}, u"hata"_s);
  EXPECT_EQ(h.baglanti, u"https://a/"_s);
  EXPECT_FALSE(h.medya);
}

TEST(TarayiciKurallari, IndirmeTuruVeGeciciBaglanti) {
  const struct {
    const char *ad;
    const char *tur;
  } durumlar[] = {{"R.JPG", "resim"},   {"a.webp", "resim"},  {"film.m4v", "video"},   {"x.MKV", "video"},
                  {"belge", "dokuman"}, {"a.zip", "dokuman"}, {"a.jpg.exe", "dokuman"}};
  for (const auto &d : durumlar)
    EXPECT_EQ(indirmeTuru(QString::fromLatin1(d.ad)), QString::fromLatin1(d.tur)) << d.ad;

  EXPECT_TRUE(sayfaAdresiKabul(u"https://a.b/x"_s));
  for (const char *kotu :
       {"javascript:alert(1)", "data:text/html,x", "blob:https://a/1", "file:///etc/passwd", "about:blank"})
    EXPECT_FALSE(sayfaAdresiKabul(QString::fromLatin1(kotu))) << kotu;

  const Baglanti b = geciciBaglanti(u"https://cdn.test/canli.m3u8"_s, u"Sayfa"_s, u"https://site.test/"_s);
  EXPECT_EQ(b.id, -1);
  // The same in every run: the watch position saved under it is found again.
  EXPECT_EQ(b.uuid, u"gecici_863922039791404822"_s);
  EXPECT_EQ(b.tur, u"canli"_s);
  EXPECT_EQ(b.kaynak, u"https://site.test/"_s);
}

TEST(TvMenusuKaynagi, KaliteSecimi) {
  TvMenusuKaynagi::bilgi().ayarla({});
  TvMenusuKaynagi::kaliteSec(u"https://a/m.m3u8"_s, 720); // no entry: nothing
  EXPECT_TRUE(TvMenusuKaynagi::bilgi().deger().empty());
  AkisBilgi b;
  b.varyantlar = {{1280, 720, 1}};
  TvMenusuKaynagi::bilgi().ayarla({{u"https://a/m.m3u8"_s, b}});
  int yayin = 0;
  QObject baglam;
  auto abone = TvMenusuKaynagi::bilgi().dinle(&baglam, [&](const AkisBilgiHaritasi &) { ++yayin; });
  TvMenusuKaynagi::kaliteSec(u"https://a/m.m3u8"_s, 720);
  EXPECT_EQ(yayin, 1);
  EXPECT_EQ(TvMenusuKaynagi::bilgi().deger().at(u"https://a/m.m3u8"_s).seciliYukseklik, 720);
  // Slots are emptied only by the source that filled them.
  Gozlenebilir<QStringList> bir, iki;
  TvMenusuKaynagi::yuvalariDoldur({&bir, {}, {}, {}, {}});
  TvMenusuKaynagi::yuvalariBosalt(&iki);
  EXPECT_EQ(TvMenusuKaynagi::yuvalar().akislar, &bir);
  TvMenusuKaynagi::yuvalariBosalt(&bir);
  EXPECT_EQ(TvMenusuKaynagi::yuvalar().akislar, nullptr);
  TvMenusuKaynagi::bilgi().ayarla({});
}

TEST(TarayiciKurallari, UzunBasMenusuBolumleri) {
  auto secimler = [](const std::vector<MenuBolumu> &b) {
    QStringList r;
    for (const MenuBolumu &m : b) {
      r << m.baslikAnahtari;
      for (const MenuSatiri &s : m.satirlar)
        r << s.secim;
    }
    return r.join(u' ');
  };
  UzunBasHedefi resim;
  resim.resim = u"https://a/r.jpg"_s;
  UzunBasHedefi uc = resim;
  uc.medya = u"https://a/v.mp4"_s;
  uc.baglanti = u"https://a/f.zip"_s;
  UzunBasHedefi sayfa;
  sayfa.baglanti = u"https://a/sayfa"_s;
  const struct {
    UzunBasHedefi h;
    bool gonder, dosya;
    const char *beklenen;
  } durumlar[] = {
      {resim, false, false, "tarayici_menu_resim r_indir r_album r_galeri r_paylas r_baglanti"},
      {uc, true, true,
       "tarayici_menu_resim r_indir r_album r_galeri r_gonder r_paylas r_baglanti tarayici_menu_video m_baglanti "
       "m_gonder m_paylas tarayici_menu_baglanti l_sekme l_kaydet l_gonder l_paylas l_kopyala l_indir"},
      {sayfa, false, false, "tarayici_menu_baglanti l_sekme l_kaydet l_paylas l_kopyala"},
      {UzunBasHedefi{}, true, true, ""},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(secimler(uzunBasBolumleri(d.h, d.gonder, d.dosya)), QString::fromLatin1(d.beklenen));
  EXPECT_EQ(uzunBasBolumleri(uc, true, true)[2].adres, u"https://a/f.zip"_s);
}

// The share sheet offers nothing off the web, and sending only with a send screen.
TEST(TarayiciKurallari, PaylasimSatirlari) {
  auto secimler = [](const std::vector<MenuSatiri> &s) {
    QStringList r;
    for (const MenuSatiri &m : s)
      r << m.secim;
    return r.join(u' ');
  };
  const struct {
    const char *adres;
    bool gonder;
    const char *beklenen;
  } durumlar[] = {
      {"https://a.b/x", true, "kavilo dis"},
      {"http://a.b/x", false, "dis"},
      {"about:blank", true, ""},
      {"file:///ev/sayfa.html", true, ""},
      {"", true, ""},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(secimler(paylasimSatirlari(QString::fromLatin1(d.adres), d.gonder)), QString::fromLatin1(d.beklenen))
        << d.adres;
}

// The widest http(s) icon of the page, else the site's own favicon.
TEST(TarayiciKurallari, IkonAdresi) {
  const struct {
    const char *ikonlar;
    const char *adres;
    const char *beklenen; // "" for none
  } durumlar[] = {
      {R"([{"href":"https://a.b/k.png","sizes":"16x16"},{"href":"https://a.b/b.png","sizes":"32x32 192X192"},)"
       R"({"href":"https://a.b/o.png","sizes":"64x64"}])",
       "https://a.b/s", "https://a.b/b.png"},
      // No width counts 0; the first of equal widths wins; data: and javascript: never.
      {R"([{"href":"https://a.b/1.ico"},{"href":"https://a.b/2.ico","sizes":"any"},)"
       R"({"href":"data:image/png;base64,AA","sizes":"512x512"},{"href":"javascript:x","sizes":"99x99"}])",
       "https://a.b/s", "https://a.b/1.ico"},
      {"[]", "http://127.0.0.1:8080/x?y", "http://127.0.0.1:8080/favicon.ico"},
      {"bozuk", "https://a.b/s", "https://a.b/favicon.ico"},
      {"[]", "about:blank", ""},
  };
  for (const auto &d : durumlar) {
    const std::optional<QString> a = ikonAdresi(QString::fromLatin1(d.ikonlar), QString::fromLatin1(d.adres));
    EXPECT_EQ(a.value_or(QString()), QString::fromLatin1(d.beklenen)) << d.ikonlar;
  }
}
