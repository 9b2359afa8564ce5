#include "baglanti_tarayici_ekrani.h"

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/baglantilar/baglanti_oynatici_ekrani.h"
#include "ekranlar/baglantilar/baglanti_pdf_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/yayin/tv_menusu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/tv_menusu_kaynagi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWidgetAction>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

// One loopback web server (tests/tarayici/sayfa_sunucusu.py) with its request log.
struct Sunucu {
  QProcess surec;
  QString gunluk;
  int port = 0;
  void baslat(const QString &kok, const QString &gunlukYolu) {
    gunluk = gunlukYolu;
    surec.start(u"python3"_s, {QStringLiteral(KAVILO_TEST_KAYNAK "/tarayici/sayfa_sunucusu.py"), kok, gunluk});
    ASSERT_TRUE(surec.waitForStarted(10000));
    ASSERT_TRUE(test::bekleKadar([&] { return surec.canReadLine(); }, 20000));
    port = surec.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
  }
  ~Sunucu() {
    surec.kill();
    surec.waitForFinished(5000);
  }
  std::vector<QJsonObject> istekler() const {
    std::vector<QJsonObject> r;
    QFile f(gunluk);
    if (!f.open(QIODevice::ReadOnly))
      return r;
    for (const QByteArray &s : f.readAll().split('\n'))
      if (!s.isEmpty())
        r.push_back(QJsonDocument::fromJson(s).object());
    return r;
  }
  bool istendi(const QString &yolParcasi) const {
    for (const QJsonObject &o : istekler())
      if (o.value(u"yol").toString().contains(yolParcasi))
        return true;
    return false;
  }
  QString adres(const QString &yol) const { return u"http://127.0.0.1:%1/%2"_s.arg(port).arg(yol); }
};

void _yaz(const QString &yol, const QByteArray &icerik) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
}

class BaglantiTarayici : public ::testing::Test {
protected:
  static inline std::unique_ptr<test::GeciciEv> ev;
  static inline std::unique_ptr<QTemporaryDir> kok;
  static inline std::unique_ptr<Sunucu> site, reklam;

  static void SetUpTestSuite() {
    // Root cannot start the engine's sandbox; adverts resolve to loopback.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --host-resolver-rules=\"MAP *.doubleclick.net 127.0.0.1\"");
    ev = std::make_unique<test::GeciciEv>();
    kok = std::make_unique<QTemporaryDir>();
    const QString k = kok->path();
    QDir().mkpath(k + u"/site/canli"_s);
    QDir().mkpath(k + u"/reklam"_s);
    // An HLS master of three variants and one audio rendition, made by ffmpeg.
    QProcess ff;
    ff.setWorkingDirectory(k + u"/site/canli"_s);
    ff.start(u"ffmpeg"_s, {u"-v"_s,
                           u"error"_s,
                           u"-f"_s,
                           u"lavfi"_s,
                           u"-i"_s,
                           u"testsrc=size=320x180:rate=10"_s,
                           u"-f"_s,
                           u"lavfi"_s,
                           u"-i"_s,
                           u"sine"_s,
                           u"-t"_s,
                           u"2"_s,
                           u"-map"_s,
                           u"0:v"_s,
                           u"-map"_s,
                           u"0:v"_s,
                           u"-map"_s,
                           u"0:v"_s,
                           u"-map"_s,
                           u"1:a"_s,
                           u"-c:v"_s,
                           u"libx264"_s,
                           u"-preset"_s,
                           u"ultrafast"_s,
                           u"-s:v:0"_s,
                           u"160x90"_s,
                           u"-s:v:1"_s,
                           u"320x180"_s,
                           u"-s:v:2"_s,
                           u"640x360"_s,
                           u"-c:a"_s,
                           u"aac"_s,
                           u"-f"_s,
                           u"hls"_s,
                           u"-hls_time"_s,
                           u"1"_s,
                           u"-hls_playlist_type"_s,
                           u"vod"_s,
                           u"-master_pl_name"_s,
                           u"ana.m3u8"_s,
                           u"-var_stream_map"_s,
                           u"v:0,agroup:ses v:1,agroup:ses v:2,agroup:ses a:0,agroup:ses,name:tr,default:yes"_s,
                           u"-hls_segment_filename"_s,
                           u"v%v_%03d.ts"_s,
                           u"v%v.m3u8"_s});
    ASSERT_TRUE(ff.waitForFinished(60000));
    ASSERT_EQ(ff.exitCode(), 0) << ff.readAllStandardError().toStdString();
    reklam = std::make_unique<Sunucu>();
    reklam->baslat(k + u"/reklam"_s, k + u"/reklam.log"_s);
    _yaz(k + u"/reklam/r.js"_s, "window.reklamYuklendi = 1;");
    site = std::make_unique<Sunucu>();
    site->baslat(k + u"/site"_s, k + u"/site.log"_s);
    // The stream page: the player's request through fetch with a query and upper case,
    // then the variant playlists; a blob source; an address with a further ending.
    _yaz(k + u"/site/akis.html"_s,
         "<html><head><title>Akis</title></head><body><video id=v></video><img src='x.mp4.html'>"
         "<script>document.cookie='oturum=42; path=/';"
         "console.debug('__kavilo_akis__'+location.origin+'/kopru/master');"
         "fetch('canli/ana.m3u8?k=1').then(function(r){return r.text();}).then(function(){"
         "setTimeout(function(){fetch('canli/v0.m3u8');fetch('canli/v1.m3u8');fetch('canli/vtr.m3u8');"
         "document.getElementById('v').src=URL.createObjectURL(new Blob(['x']));},1500);});"
         "</script></body></html>");
    _yaz(k + u"/site/reklam.html"_s,
         QStringLiteral("<html><head><title>once</title><script src='http://ads.doubleclick.net:%1/r.js' "
                        "onload=\"document.title='yuklendi'\" onerror=\"document.title='hata'\"></script>"
                        "</head><body><ins class='adsbygoogle'>reklam</ins></body></html>")
             .arg(reklam->port)
             .toUtf8());
    _yaz(k + u"/site/acilir.html"_s,
         "<html><body><script>window.open('about:blank');window.open('/akis.html?yeni=1');</script></body></html>");
    _yaz(k + u"/site/belge.pdf"_s, "%PDF-1.4\n%%EOF\n");
    _yaz(k + u"/site/kanallar.txt"_s, "  \n#EXTM3U\n#EXTINF:-1,Bir\nhttp://a.test/1.m3u8\n");
    _yaz(k + u"/site/duz.html"_s, "<html><head><title>Duz</title></head><body>duz</body></html>");
    // The stream page whose tail the server sends slowly: still loading once its stream is found.
    _yaz(k + u"/site/yavas_akis.html"_s,
         "<html><head><title>Yavas</title></head><body><h1>Akis</h1>"
         "<script>fetch('/canli/ana.m3u8?k=1').then(function(r){return r.text();});</script><!-- " +
             QByteArray(20000, 'x') + " --></body></html>");
    // A picture in a link inside the page's own player element (another namespace, so it
    // lays out its children) that holds its source: all three sections of a long press.
    QImage kapak(160, 120, QImage::Format_RGB32);
    kapak.fill(Qt::darkCyan);
    ASSERT_TRUE(kapak.save(k + u"/site/kapak.png"_s));
    _yaz(k + u"/site/uc_bolum.html"_s,
         "<html><head><title>Uc</title><style>body{margin:0}#kutu{position:absolute;left:40px;top:40px}</style>"
         "</head><body><div id=kutu></div><script>var o=document.createElementNS('urn:kavilo:oynatici','video');"
         "var k=document.createElement('source');k.src='klip.mp4';o.appendChild(k);"
         "var a=document.createElement('a');a.href='kart.html';var i=document.createElement('img');"
         "i.src='kapak.png';i.width=160;i.height=120;i.style.display='block';a.appendChild(i);o.appendChild(a);"
         "document.getElementById('kutu').appendChild(o);document.title='hazir';</script></body></html>");
  }
  static void TearDownTestSuite() {
    site.reset();
    reklam.reset();
    kok.reset();
    ev.reset();
  }

  void SetUp() override {
    // A write the last test's browser left behind lands first.
    ASSERT_TRUE(test::bekleKadar([] { return !BaglantiTarayiciEkrani::sekmeYaziyor(); }, 20000));
    QCoro::waitFor(BaglantiServisi::sekmeleriYaz(0, {}));
    db = std::make_unique<Veritabani>(kok->path() + u"/kavilo_%1.sqlite"_s.arg(++sayac));
  }

  std::unique_ptr<BaglantiTarayiciEkrani> ac(const QString &adres) {
    auto e = std::make_unique<BaglantiTarayiciEkrani>(*db, adres);
    e->resize(800, 600);
    e->show();
    return e;
  }

  static ::testing::AssertionResult yuklendi(BaglantiTarayiciEkrani &e, int enAz = 1) {
    if (test::bekleKadar([&] { return e.yuklemeSayaci() >= enAz; }, 60000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "yükleme " << e.yuklemeSayaci() << "/" << enAz << ", ilerleme "
                                         << e.ilerleme() << ", adres " << e.mevcutAdres().toStdString() << ", "
                                         << (e.gorunum() ? e.gorunum()->url().toString().toStdString() : "");
  }

  QString betik(BaglantiTarayiciEkrani &e, const QString &kod) {
    QString sonuc;
    bool bitti = false;
    e.gorunum()->page()->runJavaScript(kod, [&](const QVariant &v) {
      sonuc = v.toString();
      bitti = true;
    });
    test::bekleKadar([&] { return bitti; }, 20000);
    return sonuc;
  }

  std::unique_ptr<Veritabani> db;
  static inline int sayac = 0;
};

} // namespace

// The master playlist the page's player fetches is one entry with its information; its
// variant and audio playlists leave the list; the further ending and the blob never come;
// the headers prepared for it carry the page and the cookie the page set.
TEST_F(BaglantiTarayici, MasterBulunurAltlariGizlenir) {
  TvMenusuKaynagi::bilgi().ayarla({});
  auto e = ac(site->adres(u"akis.html"_s));
  ASSERT_TRUE(yuklendi(*e));
  const QString master = site->adres(u"canli/ana.m3u8?k=1"_s);
  ASSERT_TRUE(test::bekleKadar([&] { return TvMenusuKaynagi::bilgi().deger().count(master) == 1; }, 30000));
  const AkisBilgi &b = TvMenusuKaynagi::bilgi().deger().at(master);
  ASSERT_EQ(b.varyantlar.size(), 3u);
  EXPECT_EQ(b.varyantlar[2].yukseklik, 360);
  EXPECT_EQ(b.sesAdlari.size(), 1);
  // The variants the page fetched afterwards are hidden.
  ASSERT_TRUE(test::bekleKadar([&] { return site->istendi(u"vtr.m3u8"_s); }, 20000));
  test::olaylariIsle(500);
  QStringList bulunan = e->akislar();
  bulunan.sort();
  QStringList beklenen{site->adres(u"kopru/master"_s), master};
  beklenen.sort();
  EXPECT_EQ(bulunan, beklenen);

  auto basliklar = QCoro::waitFor(e->akisBasliklariHazirla(master));
  auto deger = [&](const char *ad) {
    for (const auto &[a, d] : basliklar)
      if (a.compare(QLatin1StringView(ad), Qt::CaseInsensitive) == 0)
        return d;
    return QString();
  };
  EXPECT_EQ(deger("Referer"), site->adres(u"akis.html"_s));
  EXPECT_EQ(deger("Origin"), u"http://127.0.0.1:%1"_s.arg(site->port));
  EXPECT_FALSE(deger("User-Agent").isEmpty());
  EXPECT_EQ(deger("Cookie"), u"oturum=42"_s);
  // The inspection of the master the page requested carried the page's headers and
  // cookie; the one the hook alone named went without either.
  ASSERT_TRUE(test::bekleKadar([&] { return site->istendi(u"/kopru/master"_s); }, 20000));
  bool cerezli = false;
  for (const QJsonObject &o : site->istekler()) {
    const QString yol = o.value(u"yol").toString();
    if (yol == u"/canli/ana.m3u8?k=1" && o.value(u"cookie").toString() == u"oturum=42" &&
        o.value(u"referer").toString() == site->adres(u"akis.html"_s))
      cerezli = true;
    if (yol == u"/kopru/master") {
      EXPECT_EQ(o.value(u"cookie").toString(), QString());
      EXPECT_EQ(o.value(u"referer").toString(), QString());
    }
  }
  EXPECT_TRUE(cerezli);
  // Adding the found master saves one live link whose source is the page.
  QCoro::waitFor(e->akisEkleSec(master));
  const auto kayit = QCoro::waitFor(db->baglantilar().ustBaglantiAdresle(master));
  ASSERT_TRUE(kayit);
  EXPECT_EQ(kayit->tur, u"canli"_s);
  EXPECT_EQ(kayit->kaynak, site->adres(u"akis.html"_s));
  // The bridge's report is listed (it is certain) but not hidden or inspected further.
  // The page's own tab was stored with its title.
  const Sekmeler s = QCoro::waitFor(BaglantiServisi::sekmeleriOku());
  ASSERT_EQ(s.sekmeler.size(), 1u);
  EXPECT_EQ(s.sekmeler[0].baslik, u"Akis"_s);
}

// The interceptor answers adverts at once and leaves the rest to a batch: whoever reads
// the header cache or the requested addresses next sees every request made before, in
// the order made, also past a full batch.
TEST_F(BaglantiTarayici, IstekYakalamaSirasiKorunur) {
  auto e = ac(site->adres(u"duz.html"_s));
  ASSERT_TRUE(yuklendi(*e));
  QCoro::waitFor(e->reklamDegistir());
  ASSERT_TRUE(e->reklamEngeli());
  const QUrl sayfa(site->adres(u"duz.html"_s)), koken(u"http://127.0.0.1:%1"_s.arg(site->port));
  bool engelle = false;
  e->istekGeldi(QUrl(u"https://ads.doubleclick.net/r.js"_s), sayfa, koken, engelle);
  EXPECT_TRUE(engelle);
  const QString akis = u"http://akis.example/canli/ana.m3u8?k=1"_s;
  for (int i = 0; i < 1100; ++i) {
    engelle = false;
    e->istekGeldi(QUrl(i == 1099 ? akis : u"http://h%1.example/r.png?n=%2"_s.arg(i % 130).arg(i)), sayfa, koken,
                  engelle);
    ASSERT_FALSE(engelle);
  }
  EXPECT_TRUE(e->istendiMi(akis));
  const tarayici::BaslikOnbellegi &o = e->baslikOnbellegi();
  EXPECT_EQ(o.bul(u"ads.doubleclick.net"_s), nullptr);
  ASSERT_NE(o.bul(akis), nullptr);
  EXPECT_TRUE(tarayici::baslikVar(*o.bul(akis), u"referer"));
  // The keys and their order are those of the same requests stored one by one.
  tarayici::BaslikOnbellegi tekTek;
  for (int i = 0; i < 1099; ++i)
    tekTek.saklaTahmin(u"h%1.example"_s.arg(i % 130), sayfa, koken);
  tekTek.saklaTahmin(u"akis.example"_s, sayfa, koken);
  tekTek.sakla(akis, tarayici::tahminiBasliklar(sayfa, koken));
  EXPECT_EQ(o.anahtarlar(), tekTek.anahtarlar());
  EXPECT_EQ(*o.bul(akis), *tekTek.bul(akis));
  test::olaylariIsle(100);
  EXPECT_EQ(e->akislar(), QStringList{akis});
}

// With blocking on, the advert host is never asked and the page's script still loads
// (an empty answer); the hiding style is one element after on, off, on.
TEST_F(BaglantiTarayici, ReklamEngellenir) {
  auto e = ac(site->adres(u"duz.html"_s));
  ASSERT_TRUE(yuklendi(*e));
  ASSERT_FALSE(e->reklamEngeli());
  QCoro::waitFor(e->reklamDegistir());
  ASSERT_TRUE(e->reklamEngeli());
  const int once = e->yuklemeSayaci();
  e->git(site->adres(u"reklam.html"_s));
  ASSERT_TRUE(yuklendi(*e, once + 1));
  ASSERT_TRUE(test::bekleKadar([&] { return e->gorunum()->title() == u"yuklendi"; }, 20000))
      << e->gorunum()->title().toStdString();
  EXPECT_TRUE(reklam->istekler().empty());
  QCoro::waitFor(e->reklamDegistir());
  QCoro::waitFor(e->reklamDegistir());
  test::olaylariIsle(300);
  EXPECT_EQ(betik(*e, u"String(document.querySelectorAll('#__kavilo_reklam').length)"_s), u"1"_s);
  EXPECT_EQ(betik(*e, u"getComputedStyle(document.querySelector('ins')).display"_s), u"none"_s);
  // Off and reloaded: the advert comes back.
  QCoro::waitFor(e->reklamDegistir());
  const int iki = e->yuklemeSayaci();
  e->gorunum()->reload();
  ASSERT_TRUE(yuklendi(*e, iki + 1));
  ASSERT_TRUE(test::bekleKadar([&] { return !reklam->istekler().empty(); }, 20000));
}

// Tabs come back after a restart with the active one; a page's pop-up for http opens a
// tab, one for about:blank nothing; a link to a PDF opens the PDF screen instead.
TEST_F(BaglantiTarayici, SekmelerAcilirVePdf) {
  std::vector<QPointer<QWidget>> itilen;
  auto eski = ekranKancalari().it;
  ekranKancalari().it = [&](QWidget *w) { itilen.emplace_back(w); };
  {
    auto e = ac(site->adres(u"acilir.html"_s));
    ASSERT_TRUE(yuklendi(*e));
    ASSERT_TRUE(test::bekleKadar([&] { return e->sekmeler().sekmeler.size() == 2; }, 20000));
    // The new tab's page loads and takes the tab; about:blank made none.
    ASSERT_TRUE(
        test::bekleKadar([&] { return e->sekmeler().sekmeler[1].baslik == u"Akis"_s && e->ilerleme() >= 1; }, 30000));
    EXPECT_EQ(e->sekmeler().sekmeler.size(), 2u);
    EXPECT_EQ(e->sekmeler().aktif, 1);
    EXPECT_TRUE(e->sekmeler().sekmeler[1].adres.endsWith(u"/akis.html?yeni=1"_s))
        << e->sekmeler().sekmeler[1].adres.toStdString();
    e->git(site->adres(u"belge.pdf"_s));
    ASSERT_TRUE(test::bekleKadar([&] { return !itilen.empty(); }, 20000));
    EXPECT_NE(qobject_cast<BaglantiPdfEkrani *>(itilen.front().data()), nullptr);
    ASSERT_TRUE(
        test::bekleKadar([&] { return QCoro::waitFor(BaglantiServisi::sekmeleriOku()).sekmeler.size() == 2; }, 20000));
  }
  for (auto &w : itilen)
    delete w.data();
  ekranKancalari().it = eski;
  auto ikinci = ac({});
  ASSERT_TRUE(test::bekleKadar([&] { return ikinci->sekmelerYuklendi(); }, 20000));
  EXPECT_EQ(ikinci->sekmeler().sekmeler.size(), 2u);
  EXPECT_EQ(ikinci->sekmeler().aktif, 1);
}

// A local page cannot read another file of the home folder and send it away.
TEST_F(BaglantiTarayici, YerelSayfaDosyaOkuyamaz) {
  const QString gizli = ev->yol() + u"/gizli.txt"_s;
  _yaz(gizli, "parola");
  const QString sayfa = ev->yol() + u"/yerel.html"_s;
  _yaz(sayfa, QStringLiteral("<html><head><title>once</title></head><body><script>"
                             "function gonder(t){new Image().src='%1?'+encodeURIComponent(t);}"
                             "var x=new XMLHttpRequest();try{x.open('GET','file://%2');"
                             "x.onload=function(){gonder('xhr'+x.responseText);};x.send();}catch(e){}"
                             "fetch('file://%2').then(function(r){return r.text();}).then(function(t){gonder('f'+t);})"
                             ".catch(function(){}).finally(function(){document.title='bitti';});"
                             "</script></body></html>")
                  .arg(site->adres(u"sizinti"_s), gizli)
                  .toUtf8());
  auto e = ac(u"file://"_s + sayfa);
  ASSERT_TRUE(test::bekleKadar([&] { return e->gorunum() && e->gorunum()->title() == u"bitti"; }, 60000));
  test::olaylariIsle(1000);
  EXPECT_FALSE(site->istendi(u"sizinti"_s));
}

// A page whose text is a playlist shows the banner; a plain page after it does not.
TEST_F(BaglantiTarayici, ListeSayfasiBandi) {
  auto e = ac(site->adres(u"kanallar.txt"_s));
  ASSERT_TRUE(yuklendi(*e));
  ASSERT_TRUE(test::bekleKadar([&] { return e->listeSayfasi(); }, 20000));
  EXPECT_TRUE(e->findChild<QWidget *>(u"liste_bandi"_s)->isVisible());
  const int once = e->yuklemeSayaci();
  e->git(site->adres(u"duz.html"_s));
  ASSERT_TRUE(yuklendi(*e, once + 1));
  ASSERT_TRUE(test::bekleKadar([&] { return !e->listeSayfasi(); }, 20000));
  EXPECT_FALSE(e->findChild<QWidget *>(u"liste_bandi"_s)->isVisible());
}

// Pictures for a person: three tabs, the streams badge and the bars, light and dark.
TEST_F(BaglantiTarayici, EkranGoruntuleri) {
  TercihDeposu depo{kok->path() + u"/dil_tercihleri.json"_s};
  QCoro::waitFor(AppL10n::baslat(depo));
  for (const Parlaklik p : {Parlaklik::acik, Parlaklik::koyu}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p));
    ASSERT_TRUE(test::bekleKadar([] { return !BaglantiTarayiciEkrani::sekmeYaziyor(); }, 20000));
    QCoro::waitFor(BaglantiServisi::sekmeleriYaz(
        0, {{site->adres(u"duz.html"_s), u"Düz sayfa"_s}, {site->adres(u"kanallar.txt"_s), u"Kanallar"_s}}));
    auto e = ac(site->adres(u"akis.html"_s));
    ASSERT_TRUE(yuklendi(*e));
    ASSERT_TRUE(test::bekleKadar([&] { return !e->akislar().isEmpty(); }, 30000));
    EXPECT_EQ(e->sekmeler().sekmeler.size(), 3u);
    test::olaylariIsle(800);
    const QString yol = test::ciktiKlasoru() + u"/tarayici_"_s + (p == Parlaklik::acik ? u"acik"_s : u"koyu"_s) + u'_' +
                        QGuiApplication::platformName() + u".png"_s;
    EXPECT_TRUE(e->grab().save(yol)) << yol.toStdString();
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}

// Closing the browser mid-load and mid-inspection leaves nothing running against it.
TEST_F(BaglantiTarayici, YukleniyorkenKapanir) {
  {
    auto e = ac(site->adres(u"akis.html"_s));
    test::olaylariIsle(50);
  }
  {
    auto e = ac(site->adres(u"akis.html"_s));
    ASSERT_TRUE(test::bekleKadar([&] { return !e->akislar().isEmpty(); }, 30000));
  }
  // The callbacks and replies of both arrive with no browser behind them.
  test::olaylariIsle(3000);
  auto e = ac(site->adres(u"duz.html"_s));
  ASSERT_TRUE(yuklendi(*e));
  EXPECT_EQ(e->mevcutBaslik(), u"Duz"_s);
}

// Playing a found stream: the player fetches it with the page's Referer, Origin and
// cookie, as the page's own player did (the server logs them).
TEST_F(BaglantiTarayici, AkisSayfaBasliklariylaOynar) {
  qputenv("KAVILO_MPV_AO", "null");
  TercihDeposu depo{kok->path() + u"/oynatici_tercihleri.json"_s};
  IzlemeKonumlari::ornekAyarla(std::make_unique<IzlemeKonumlari>(depo));
  std::vector<QPointer<QWidget>> itilen;
  auto eski = ekranKancalari().it;
  ekranKancalari().it = [&](QWidget *w) {
    itilen.emplace_back(w);
    w->resize(480, 360);
    w->show();
  };
  {
    auto e = ac(site->adres(u"akis.html"_s));
    ASSERT_TRUE(yuklendi(*e));
    const QString master = site->adres(u"canli/ana.m3u8?k=1"_s);
    ASSERT_TRUE(test::bekleKadar([&] { return e->akislar().contains(master); }, 30000));
    // The page's own requests end with its last playlist; what follows is the player's.
    ASSERT_TRUE(test::bekleKadar([&] { return site->istendi(u"vtr.m3u8"_s); }, 30000));
    test::olaylariIsle(500);
    const std::size_t once = site->istekler().size();
    arkaPlandaBaslat(e->akisOynat(master), u"test"_s);
    ASSERT_TRUE(test::bekleKadar([&] { return !itilen.empty(); }, 20000));
    auto *oynatici = qobject_cast<BaglantiOynaticiEkrani *>(itilen.front().data());
    ASSERT_NE(oynatici, nullptr);
    // A segment the player asked for, with the page's headers.
    auto segmentIstendi = [&] {
      const auto l = site->istekler();
      for (std::size_t i = once; i < l.size(); ++i)
        if (l[i].value(u"yol").toString().endsWith(u".ts"_s))
          return true;
      return false;
    };
    ASSERT_TRUE(test::bekleKadar(segmentIstendi, 60000)) << oynatici->hata().toStdString();
    const auto l = site->istekler();
    for (std::size_t i = once; i < l.size(); ++i) {
      const QString yol = l[i].value(u"yol").toString();
      if (!yol.startsWith(u"/canli/"_s))
        continue;
      EXPECT_EQ(l[i].value(u"referer").toString(), site->adres(u"akis.html"_s)) << yol.toStdString();
      EXPECT_EQ(l[i].value(u"origin").toString(), u"http://127.0.0.1:%1"_s.arg(site->port)) << yol.toStdString();
      EXPECT_EQ(l[i].value(u"cookie").toString(), u"oturum=42"_s) << yol.toStdString();
    }
    for (auto &w : itilen)
      delete w.data();
  }
  ekranKancalari().it = eski;
  IzlemeKonumlari::ornekAyarla(nullptr);
}

// Many tabs overflow the strip: it scrolls sideways under the wheel (over a chip too),
// and the active chip is brought into view when the tabs change.
TEST_F(BaglantiTarayici, SekmeSeridiKayar) {
  std::vector<Sekme> kayitli;
  for (int i = 0; i < 14; ++i)
    kayitli.push_back({site->adres(u"duz.html?n=%1"_s.arg(i)), u"Uzunca bir sekme başlığı %1"_s.arg(i)});
  QCoro::waitFor(BaglantiServisi::sekmeleriYaz(13, kayitli));
  auto e = ac({});
  e->resize(600, 500);
  ASSERT_TRUE(yuklendi(*e));
  auto *alan = e->findChild<QScrollArea *>(u"sekme_kaydirma"_s);
  ASSERT_NE(alan, nullptr);
  QScrollBar *cubuk = alan->horizontalScrollBar();
  auto cip = [&](int i) {
    return alan->widget()->findChild<QWidget *>(u"sekme_%1"_s.arg(i), Qt::FindDirectChildrenOnly);
  };
  auto gorunur = [&](int i) {
    QWidget *c = cip(i);
    if (!c)
      return false;
    return alan->viewport()->rect().contains(QRect(c->mapTo(alan->viewport(), QPoint(0, 0)), c->size()));
  };
  ASSERT_TRUE(test::bekleKadar([&] { return cubuk->maximum() > 0 && gorunur(13); }, 20000))
      << cubuk->maximum() << " " << cubuk->value();
  EXPECT_FALSE(gorunur(0));
  // A mouse wheel's turn scrolls back towards the first tabs, a touchpad's sideways
  // swipe as well (a real wheel event over a chip goes on to the row: chips take none).
  const int once = cubuk->value();
  for (const QPoint &aci : {QPoint(0, 120), QPoint(120, 0)}) {
    const int onceki = cubuk->value();
    QWheelEvent tekerlek(QPointF(5, 5), alan->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), aci, Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(alan->viewport(), &tekerlek);
    EXPECT_LT(cubuk->value(), onceki) << aci.x() << "," << aci.y();
  }
  EXPECT_LT(cubuk->value(), once);
  // Choosing the first tab brings it into view; a new tab at the end is shown in turn.
  const int yuklenen = e->yuklemeSayaci();
  e->sekmeSec(0);
  ASSERT_TRUE(yuklendi(*e, yuklenen + 1));
  EXPECT_EQ(cubuk->value(), 0);
  EXPECT_TRUE(gorunur(0));
  e->yeniSekme(site->adres(u"duz.html?n=yeni"_s));
  EXPECT_TRUE(gorunur(14));
  EXPECT_EQ(cubuk->value(), cubuk->maximum());
  // The add button stays outside the scrolled row.
  auto *arti = e->findChild<QToolButton *>(u"baglanti_sekme_yeni"_s);
  ASSERT_NE(arti, nullptr);
  EXPECT_FALSE(alan->isAncestorOf(arti));
}

// Leaving refreshes the saved page link's preview and site icon; a silent icon server
// does not keep the screen open beyond the wait for the preview (its own limit is set
// far beyond the wait here).
TEST_F(BaglantiTarayici, CikistaOnizlemeYenilenir) {
  const QString k = kok->path() + u"/site/"_s;
  QImage ikon(32, 32, QImage::Format_ARGB32);
  ikon.fill(Qt::red);
  ASSERT_TRUE(ikon.save(k + u"ikon.png"_s));
  _yaz(k + u"ikonlu.html"_s, "<html><head><title>Ikonlu</title><link rel='icon' href='/kucuk.png' sizes='16x16'>"
                             "<link rel='icon' href='/ikon.png' sizes='32x32'></head><body>ikonlu</body></html>");
  _yaz(k + u"ikonu_sessiz.html"_s, "<html><head><title>Sessiz</title><link rel='icon' href='/sessiz/ikon.png'>"
                                  "</head><body>sessiz</body></html>");
  BaglantiServisi::DosyaSinirlari &sinir = BaglantiServisi::dosyaSinirlari();
  const BaglantiServisi::DosyaSinirlari eski = sinir;
  // Far beyond any wait here: only the preview's own limit ends the wait for it.
  sinir.ikonIstekMs = sinir.ikonBasliklarMs = sinir.ikonAktarimMs = 600'000;
  // The back request of a page with no history leaves the same way as the arrow.
  const struct {
    const char *sayfa, *uuid;
    bool onizleme, geriIstegiyle;
  } durumlar[] = {{"ikonlu.html", "ikonlu1", true, true}, {"ikonu_sessiz.html", "sessiz1", false, false}};
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.sayfa);
    const QString adres = site->adres(QString::fromLatin1(d.sayfa));
    const Baglanti b = QCoro::waitFor(
        db->baglantilar().baglantiEkle(adres, QString(), u"sayfa"_s, QString::fromLatin1(d.uuid)));
    QPointer<BaglantiTarayiciEkrani> e(ac(adres).release());
    ASSERT_TRUE(yuklendi(*e));
    if (d.geriIstegiyle)
      EXPECT_TRUE(e->geriYakala());
    else
      arkaPlandaBaslat(e->cikis(), u"test"_s);
    ASSERT_TRUE(test::bekleKadar(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return e.isNull();
        },
        30000));
    if (!d.onizleme) {
      // Our own request for the icon (not the engine's) is still waiting.
      bool bizim = false;
      for (const QJsonObject &o : site->istekler())
        if (o.value(u"yol").toString() == u"/sessiz/ikon.png" && !o.value(u"ua").toString().contains(u"Chrome"_s))
          bizim = true;
      EXPECT_TRUE(bizim);
      continue;
    }
    std::optional<Baglanti> kayit;
    ASSERT_TRUE(test::bekleKadar(
        [&] {
          kayit = QCoro::waitFor(db->baglantilar().sayfaBaglantisi(adres));
          return kayit && !kayit->kucukResimYolu.isEmpty();
        },
        20000));
    QFile onizleme(kayit->kucukResimYolu);
    ASSERT_TRUE(onizleme.open(QIODevice::ReadOnly)) << kayit->kucukResimYolu.toStdString();
    EXPECT_TRUE(onizleme.read(2) == QByteArray("\xFF\xD8", 2));
    EXPECT_LE(QImage(kayit->kucukResimYolu).width(), 360);
    // The widest icon of the page was stored beside it.
    const std::optional<QString> ikonYolu = QCoro::waitFor(BaglantiServisi::ikonYolu(b));
    ASSERT_TRUE(ikonYolu);
    EXPECT_EQ(QImage(*ikonYolu).size(), QSize(32, 32));
  }
  sinir = eski;
}

// The page's streams open the TV menu with this screen's actions; the live page hides
// while it is open and comes back when it closes.
TEST_F(BaglantiTarayici, AkislarTvMenusundeAcilir) {
  YayinServisi::ornek().testIcinSifirla();
  auto e = ac(site->adres(u"duz.html"_s));
  ASSERT_TRUE(yuklendi(*e));
  const TvMenusuKaynagi::Yuvalar &y = TvMenusuKaynagi::yuvalar();
  EXPECT_TRUE(y.akislar && y.tvdeYayinla && y.oynat && y.ekle && y.bolum);
  auto *d = e->findChild<QToolButton *>(u"baglanti_akislar"_s);
  ASSERT_TRUE(d);
  d->click();
  TvMenusu *menu = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (menu = e->findChild<TvMenusu *>()) != nullptr; }));
  EXPECT_TRUE(TvMenusuKaynagi::acik().deger());
  ASSERT_TRUE(menu->akisBolumu());
  EXPECT_FALSE(e->gorunum()->isVisible());
  // The page's place shows its still image, of the page's size, not an empty area.
  auto *donuk = e->findChild<QLabel *>(u"donuk_resim"_s);
  ASSERT_TRUE(donuk);
  EXPECT_TRUE(donuk->isVisible());
  EXPECT_FALSE(donuk->pixmap().isNull());
  EXPECT_EQ(donuk->pixmap().size(), e->gorunum()->size());
  EXPECT_EQ(donuk->geometry(), e->gorunum()->geometry());
  AltSayfaKabi::tasiyan(menu)->kapat(false);
  ASSERT_TRUE(test::bekleKadar([&] { return !TvMenusuKaynagi::acik().deger(); }));
  EXPECT_TRUE(test::bekleKadar([&] { return e->gorunum()->isVisible(); }));
  EXPECT_FALSE(donuk->isVisible());
  // Closed, the screen gives its slots back.
  e.reset();
  EXPECT_EQ(TvMenusuKaynagi::yuvalar().akislar, nullptr);
}

// The keyboard rule on the screen: a keyboard for a field in the page takes the bottom
// area away and lifts the page by the largest inset seen; with the address field focused
// the bars stay. Each focus change of the address field rebuilds the bars.
TEST_F(BaglantiTarayici, KlavyeSayfayiKaldirir) {
  double inset = 0;
  auto &kaynak = BaglantiTarayiciEkrani::klavyeInsetiKaynagi();
  const auto eski = kaynak;
  kaynak = [&] { return inset; };
  {
    auto e = ac(site->adres(u"duz.html"_s));
    ASSERT_TRUE(yuklendi(*e));
    e->activateWindow();
    ASSERT_TRUE(test::bekleKadar([&] { return e->isActiveWindow(); }, 20000));
    auto *adres = e->findChild<QLineEdit *>(u"adres_alani"_s);
    auto *sayfaAlani = e->findChild<QWidget *>(u"sayfa_alani"_s);
    auto *serit = e->findChild<QWidget *>(u"sekme_seridi"_s);
    ASSERT_TRUE(adres && sayfaAlani && serit);
    auto altBosluk = [&] { return sayfaAlani->layout()->contentsMargins().bottom(); };
    const struct {
      double inset;
      bool adresteOdak;
      bool seritGorunur;
      int bosluk;
    } adimlar[] = {{300, true, true, 0}, {300, false, false, 300}, {200, true, true, 0}, {200, false, false, 300},
                   {0, true, true, 0},   {0, false, true, 0}};
    for (const auto &a : adimlar) {
      SCOPED_TRACE(testing::Message() << a.inset << " " << a.adresteOdak);
      inset = a.inset;
      if (a.adresteOdak)
        adres->setFocus();
      else
        e->gorunum()->setFocus();
      ASSERT_TRUE(test::bekleKadar([&] { return adres->hasFocus() == a.adresteOdak; }, 20000));
      EXPECT_EQ(serit->isVisible(), a.seritGorunur);
      EXPECT_EQ(altBosluk(), a.bosluk);
    }
    EXPECT_EQ(e->klavye().enBuyuk, 300);
  }
  kaynak = eski;
}

// Casting a found stream offers its saved watch position first (the key the link player
// keeps for the same stream): none saved casts at once; closing the question casts
// nothing and keeps the position; starting over forgets it, then casts; resuming keeps it
// and casts. The TV here listens nowhere, so a cast that was tried ends in the notice.
TEST_F(BaglantiTarayici, AkisTvdeKaldigiYerdenSorulur) {
  TercihDeposu depo{kok->path() + u"/devam_tercihleri.json"_s};
  IzlemeKonumlari::ornekAyarla(std::make_unique<IzlemeKonumlari>(depo));
  YayinServisi &y = YayinServisi::ornek();
  auto e = ac(site->adres(u"duz.html"_s));
  ASSERT_TRUE(yuklendi(*e));
  const QString akis = site->adres(u"canli/ana.m3u8"_s);
  const QString anahtar = u"baglanti_gecici_"_s + BaglantiServisi::adresKarmasi(akis);
  auto soru = [&] { return e->window()->findChild<QDialog *>(u"devam_sorusu"_s); };
  const struct {
    const char *ad;
    std::optional<qint64> kayitliMs;
    const char *yanit; // the button pressed; null: the question is closed
    bool gonderildi, konumKaldi;
  } durumlar[] = {{"kayitsiz", std::nullopt, nullptr, true, false},
                  {"kapatildi", (65 * 60 + 9) * 1000, nullptr, false, true},
                  {"bastan", (65 * 60 + 9) * 1000, "yayin_bastan_basla", true, false},
                  {"devam", (65 * 60 + 9) * 1000, "yayin_kaldigi_yerden", true, true}};
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    y.testIcinSifirla();
    y.testIcinDurumAyarla({.cihazAdi = u"Sessiz TV"_s});
    if (d.kayitliMs)
      QCoro::waitFor(IzlemeKonumlari::ornek()->yaz(anahtar, std::chrono::milliseconds(*d.kayitliMs),
                                                    std::chrono::milliseconds(2 * 3600 * 1000)));
    else
      QCoro::waitFor(IzlemeKonumlari::ornek()->sil(anahtar));
    bool bitti = false;
    [](BaglantiTarayiciEkrani *e, QString a, bool *b) -> QCoro::Task<void> {
      co_await e->akisTvdeYayinla(a);
      *b = true;
    }(e.get(), akis, &bitti);
    if (d.kayitliMs) {
      ASSERT_TRUE(test::bekleKadar([&] { return soru() && soru()->isVisible(); }, 20000));
      auto *devam = soru()->findChild<QPushButton *>(u"yayin_kaldigi_yerden"_s);
      ASSERT_TRUE(devam);
      EXPECT_TRUE(devam->text().endsWith(u" (1:05:09)"_s)) << devam->text().toStdString();
      if (d.yanit)
        soru()->findChild<QPushButton *>(QString::fromLatin1(d.yanit))->click();
      else
        soru()->reject();
    }
    ASSERT_TRUE(test::bekleKadar([&] { return bitti; }, 60000));
    EXPECT_FALSE(soru() && soru()->isVisible());
    EXPECT_EQ(y.anahtar() == anahtar, d.gonderildi) << y.anahtar().toStdString();
    const auto kalan = QCoro::waitFor(IzlemeKonumlari::ornek()->oku(anahtar));
    EXPECT_EQ(kalan.has_value(), d.konumKaldi);
    if (d.konumKaldi) {
      EXPECT_EQ(kalan->count(), *d.kayitliMs);
    }
  }
  // Not http(s): nothing at all.
  y.testIcinSifirla();
  y.testIcinDurumAyarla({.cihazAdi = u"Sessiz TV"_s});
  QCoro::waitFor(e->akisTvdeYayinla(u"rtmp://127.0.0.1/canli"_s));
  EXPECT_TRUE(y.anahtar().isEmpty());
  y.testIcinSifirla();
  e.reset();
  IzlemeKonumlari::ornekAyarla(nullptr);
}

// Pictures of the bars while a page loads: the progress line and the streams badge of a
// stream found meanwhile, light and dark.
TEST_F(BaglantiTarayici, YuklenirkenCubuklarResmi) {
  TercihDeposu depo{kok->path() + u"/dil_tercihleri.json"_s};
  QCoro::waitFor(AppL10n::baslat(depo));
  for (const Parlaklik p : {Parlaklik::acik, Parlaklik::koyu}) {
    SCOPED_TRACE(p == Parlaklik::acik ? "acik" : "koyu");
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p));
    auto e = ac(site->adres(u"yavas_akis.html"_s));
    ASSERT_TRUE(
        test::bekleKadar([&] { return !e->akislar().isEmpty() && e->ilerleme() > 0 && e->ilerleme() < 1; }, 30000))
        << e->ilerleme();
    auto *cizgi = e->findChild<QWidget *>(u"ilerleme"_s);
    auto *rozet = e->findChild<QWidget *>(u"akis_rozeti"_s);
    ASSERT_TRUE(cizgi && rozet);
    EXPECT_TRUE(cizgi->isVisible());
    EXPECT_TRUE(rozet->isVisible());
    test::olaylariIsle(200);
    const QString yol = test::ciktiKlasoru() + u"/tarayici_ilerleme_"_s +
                        (p == Parlaklik::acik ? u"acik"_s : u"koyu"_s) + u'_' + QGuiApplication::platformName() +
                        u".png"_s;
    EXPECT_TRUE(e->grab().save(yol)) << yol.toStdString();
    // Finished, the line goes.
    ASSERT_TRUE(yuklendi(*e));
    EXPECT_TRUE(test::bekleKadar([&] { return !cizgi->isVisible(); }, 20000));
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}

// Pictures of the screen's states, light and dark: hidden bars, the playlist banner, the
// history empty and full, the share menu, the streams in the TV menu and the download
// question (menus and the question are their own windows, taken while they are open).
TEST_F(BaglantiTarayici, DurumEkranGoruntuleri) {
  TercihDeposu depo{kok->path() + u"/dil_tercihleri.json"_s};
  QCoro::waitFor(AppL10n::baslat(depo));
  YayinServisi::ornek().testIcinSifirla();
  auto yol = [](Parlaklik p, const char *ad) {
    return test::ciktiKlasoru() + u"/tarayici_"_s + QString::fromLatin1(ad) + u'_' +
           (p == Parlaklik::acik ? u"acik"_s : u"koyu"_s) + u'_' + QGuiApplication::platformName() + u".png"_s;
  };
  // Runs `ac`, then takes the popup or dialog it opens and closes it.
  auto acilaniCek = [](const QString &dosya, const std::function<void()> &ac) {
    bool alindi = false;
    QTimer t;
    t.setInterval(50);
    QObject::connect(&t, &QTimer::timeout, [&] {
      QWidget *w = QApplication::activePopupWidget();
      if (!w)
        w = QApplication::activeModalWidget();
      if (!w || !w->isVisible() || w->width() < 20)
        return;
      t.stop();
      test::olaylariIsle(300);
      EXPECT_TRUE(w->grab().save(dosya)) << dosya.toStdString();
      alindi = true;
      w->close();
    });
    t.start();
    ac();
    EXPECT_TRUE(test::bekleKadar([&] { return alindi; }, 20000)) << dosya.toStdString();
  };
  for (const Parlaklik p : {Parlaklik::acik, Parlaklik::koyu}) {
    SCOPED_TRACE(p == Parlaklik::acik ? "acik" : "koyu");
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p));
    auto e = ac(site->adres(u"kanallar.txt"_s));
    ASSERT_TRUE(yuklendi(*e));
    ASSERT_TRUE(test::bekleKadar([&] { return e->listeSayfasi(); }, 20000));
    auto *bant = e->findChild<QWidget *>(u"liste_bandi"_s);
    EXPECT_TRUE(bant && bant->isVisible());
    test::olaylariIsle(300);
    EXPECT_TRUE(e->grab().save(yol(p, "liste_bandi")));
    QCoro::waitFor(BaglantiServisi::gecmisiTemizle());
    // The history before any page was kept, then after two.
    acilaniCek(yol(p, "gecmis_bos"), [&] { arkaPlandaBaslat(e->gecmisiGoster(), u"test"_s); });
    QCoro::waitFor(BaglantiServisi::gecmiseEkle(site->adres(u"duz.html"_s), u"Düz sayfa"_s));
    QCoro::waitFor(BaglantiServisi::gecmiseEkle(site->adres(u"akis.html"_s), u"Akış sayfası"_s));
    acilaniCek(yol(p, "gecmis_dolu"), [&] { arkaPlandaBaslat(e->gecmisiGoster(), u"test"_s); });
    acilaniCek(yol(p, "paylasim"), [&] { arkaPlandaBaslat(e->sayfaPaylas(), u"test"_s); });
    acilaniCek(yol(p, "indirme_sorusu"),
               [&] { e->indirmeIstendi(QUrl(site->adres(u"f.zip"_s)), u"application/zip"_s, u"f.zip"_s); });
    // The user hides the bars: only the page and the button that brings them back.
    auto *gizle = e->findChild<QToolButton *>(u"tarayici_cubuklari_gizle"_s);
    ASSERT_TRUE(gizle);
    gizle->click();
    auto *goster = e->findChild<QToolButton *>(u"tarayici_cubuklari_goster"_s);
    ASSERT_TRUE(goster && goster->isVisible());
    test::olaylariIsle(300);
    EXPECT_TRUE(e->grab().save(yol(p, "gizli_cubuklar")));
    goster->click();
    // A page with streams: the streams in the TV menu.
    const int yuklenen = e->yuklemeSayaci();
    e->git(site->adres(u"akis.html"_s));
    ASSERT_TRUE(yuklendi(*e, yuklenen + 1));
    ASSERT_TRUE(test::bekleKadar([&] { return e->akislar().size() >= 1; }, 30000));
    e->akislariGoster();
    TvMenusu *menu = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (menu = e->findChild<TvMenusu *>()) != nullptr; }, 20000));
    test::olaylariIsle(500);
    EXPECT_TRUE(e->window()->grab().save(yol(p, "akislar")));
    AltSayfaKabi::tasiyan(menu)->kapat(false);
    ASSERT_TRUE(test::bekleKadar([&] { return !TvMenusuKaynagi::acik().deger(); }, 20000));
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}

// A long press on a picture in a link inside a player element: the menu's three sections
// each start with a header of their label and address (the style would draw a plain
// section as a bare line), with a divider between them; pictures light and dark.
TEST_F(BaglantiTarayici, UzunBasmaMenusuUcBolum) {
  TercihDeposu depo{kok->path() + u"/dil_tercihleri.json"_s};
  QCoro::waitFor(AppL10n::baslat(depo));
  for (const Parlaklik p : {Parlaklik::acik, Parlaklik::koyu}) {
    SCOPED_TRACE(p == Parlaklik::acik ? "acik" : "koyu");
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p));
    auto e = ac(site->adres(u"uc_bolum.html"_s));
    ASSERT_TRUE(yuklendi(*e));
    ASSERT_TRUE(test::bekleKadar([&] { return e->gorunum()->title() == u"hazir"; }, 20000));
    test::olaylariIsle(300);
    QStringList basliklar, adresler;
    int ayiricilar = 0;
    bool alindi = false;
    QTimer t;
    t.setInterval(50);
    QObject::connect(&t, &QTimer::timeout, [&] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible())
        return;
      t.stop();
      test::olaylariIsle(300);
      for (QAction *a : menu->actions()) {
        if (a->isSeparator())
          ++ayiricilar;
        if (auto *w = qobject_cast<QWidgetAction *>(a)) {
          auto *ad = w->defaultWidget()->findChild<QLabel *>(u"bolum_adi"_s);
          auto *adres = w->defaultWidget()->findChild<QLabel *>(u"bolum_adresi"_s);
          if (ad && adres && ad->isVisible()) {
            basliklar << ad->text();
            adresler << adres->toolTip();
          }
        }
      }
      const QString dosya = test::ciktiKlasoru() + u"/tarayici_uzun_bas_menusu_"_s +
                            (p == Parlaklik::acik ? u"acik"_s : u"koyu"_s) + u'_' + QGuiApplication::platformName() +
                            u".png"_s;
      EXPECT_TRUE(menu->grab().save(dosya)) << dosya.toStdString();
      alindi = true;
      menu->close();
    });
    t.start();
    QCoro::waitFor(e->uzunBas(QPoint(120, 100), false));
    ASSERT_TRUE(alindi);
    EXPECT_EQ(basliklar, (QStringList{AppL10n::t(u"tarayici_menu_resim"_s), AppL10n::t(u"tarayici_menu_video"_s),
                                      AppL10n::t(u"tarayici_menu_baglanti"_s)}));
    EXPECT_EQ(adresler, (QStringList{BaglantiServisi::gorunenAdres(site->adres(u"kapak.png"_s)),
                                     BaglantiServisi::gorunenAdres(site->adres(u"klip.mp4"_s)),
                                     BaglantiServisi::gorunenAdres(site->adres(u"kart.html"_s))}));
    EXPECT_EQ(ayiricilar, 2);
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}
