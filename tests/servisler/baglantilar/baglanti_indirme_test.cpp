#include "cekirdek/saat.h"
#include "destek/python_sunucusu.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;

namespace {

using test::PythonSunucusu;

void dosyaYaz(const QString &yol, const QByteArray &icerik) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
}

// Shorter limits for one test; the defaults come back afterwards.
struct KisaSinirlar {
  BaglantiServisi::IndirmeSinirlari eski = BaglantiServisi::indirmeSinirlari();
  KisaSinirlar() {
    auto &s = BaglantiServisi::indirmeSinirlari();
    s.istekMs = 3000;
    s.basliklarMs = 1000;
    s.aktarimMs = 1000;
  }
  ~KisaSinirlar() { BaglantiServisi::indirmeSinirlari() = eski; }
};

const QByteArray kTv = "#EXTM3U\n"
                       "#EXTINF:-1 tvg-logo=\"https://logo.example/tv.png\",Kanal A\n"
                       "http://h/a\n"
                       "#EXTINF:-1,Kanal B\n"
                       "http://h/b\n"
                       "#EXTINF:-1,Yine A\n"
                       "http://h/a\n"
                       "#EXTINF:-1,Betik\n"
                       "javascript:alert(1)\n"
                       "http://h/c.mp4\n";

} // namespace

// Downloads from python3's own file server and from a server that misbehaves.
TEST(ListeIndir, GercekSunucular) {
  test::GeciciEv ev;
  QTemporaryDir kok;
  const QString dosyalar = kok.path() + "/dosyalar";
  QDir().mkpath(dosyalar);
  dosyaYaz(dosyalar + "/tv.m3u", kTv);
  dosyaYaz(dosyalar + "/hls.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://h/d.m3u8\n");
  QByteArray buyuk;
  for (int i = 0; buyuk.size() < 3 * 1024 * 1024; ++i)
    buyuk += "http://h/" + QByteArray::number(i) + "\n";
  dosyaYaz(dosyalar + "/buyuk.m3u", buyuk);
  PythonSunucusu dosya({"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dosyalar},
                       QStringLiteral("port (\\d+)"));
  PythonSunucusu hata({"-u", KAVILO_SERVISLER_TEST_KLASORU "/liste_hata_sunucusu.py"}, QStringLiteral("^(\\d+)"));
  ASSERT_NE(dosya.port(), 0);
  ASSERT_NE(hata.port(), 0);
  KisaSinirlar sinir;
  const qint64 limit = BaglantiServisi::kListeMetniSiniri;

  struct Durum {
    const char *ad;
    QString adres;
    std::function<void(const std::optional<QString> &)> bak;
  };
  auto yok = [](const std::optional<QString> &m) { EXPECT_FALSE(m.has_value()); };
  const std::vector<Durum> durumlar = {
      {"kanal listesi", dosya.adres("/tv.m3u"), [](const auto &m) { EXPECT_EQ(m, QString::fromUtf8(kTv)); }},
      {"hls tanımı", dosya.adres("/hls.m3u8"), yok},
      {"404", dosya.adres("/yok.m3u"), yok},
      {"3 MiB: sınırı aşan parçadan sonra kesilir", dosya.adres("/buyuk.m3u"),
       [limit](const auto &m) {
         ASSERT_TRUE(m);
         EXPECT_GT(m->size(), limit);
         EXPECT_LT(m->size(), 3 * 1024 * 1024);
         EXPECT_TRUE(m->startsWith("http://h/0\nhttp://h/1\n"));
         EXPECT_EQ(BaglantiServisi::listeAyristir(*m).girdiler.size(), BaglantiServisi::kGirdiSiniri);
       }},
      {"gzip 100 MiB sıfır: açılan bayt sayılır", hata.adres("/gzip"),
       [limit](const auto &m) {
         ASSERT_TRUE(m);
         EXPECT_GT(m->size(), limit);
         EXPECT_LT(m->size(), 8 * 1024 * 1024);
         EXPECT_TRUE(BaglantiServisi::listeAyristir(*m).girdiler.empty());
       }},
      {"sessiz sunucu", hata.adres("/sessiz"), yok},
      {"takılan gövde", hata.adres("/takilan"), yok},
      {"beş yönlendirme", hata.adres("/yonlendir/5"),
       [](const auto &m) { EXPECT_EQ(m, QString("#EXTM3U\nhttp://h/son\n")); }},
      {"altı yönlendirme", hata.adres("/yonlendir/6"), yok},
      {"izin verilmeyen şema", QStringLiteral("rtsp://127.0.0.1:%1/tv.m3u").arg(dosya.port()), yok},
      {"kapıdan geçmeyen adres", dosya.adres("/tv.m3u\n"), yok},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    d.bak(test::tamamla(BaglantiServisi::listeIndir(d.adres)));
  }

  // The downloaded list becomes a folder; the log on the store keeps its new links.
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  TercihDeposu depo(kok.path() + "/tercihler.json");
  auto kayit = std::make_shared<BaglantiDegisimKaydi>(depo);
  test::tamamla(kayit->yukle());
  Veritabani v(kok.path() + "/kavilo.sqlite");
  v.baglantilar().baglantiDegisimAlicisiAyarla(kayit);
  const auto metin = test::tamamla(BaglantiServisi::listeIndir(dosya.adres("/tv.m3u")));
  ASSERT_TRUE(metin);
  const auto liste = BaglantiServisi::listeAyristir(*metin);
  const Baglanti klasor =
      test::tamamla(BaglantiServisi::listeOlustur(v, liste.girdiler, liste.ad.value_or(""), dosya.adres("/tv.m3u")));
  EXPECT_EQ(klasor.logo, "https://logo.example/tv.png");
  EXPECT_EQ(klasor.baslik, "KAVILO");
  const auto cocuklar = test::tamamla(v.baglantilar().listeKanallari(klasor.id));
  ASSERT_EQ(cocuklar.size(), 3u);
  EXPECT_EQ(cocuklar[0].baslik, "Kanal A");
  EXPECT_EQ(cocuklar[0].tur, "canli");
  EXPECT_EQ(cocuklar[2].baslik, "");
  EXPECT_EQ(cocuklar[2].tur, "video");
  QSet<QString> uuidler{klasor.uuid};
  for (const auto &c : cocuklar)
    uuidler.insert(c.uuid);
  EXPECT_EQ(QSet<QString>(kayit->degisim.keyBegin(), kayit->degisim.keyEnd()), uuidler);
  EXPECT_EQ(kayit->surum.deger(), 4);
  saat.ilerlet(BaglantiDegisimKaydi::kKayitGecikmesiMs);
  BaglantiDegisimKaydi taze(depo);
  test::tamamla(taze.yukle());
  EXPECT_EQ(taze.degisim, kayit->degisim);
  EXPECT_EQ(taze.silinen, kayit->silinen);
}

namespace {

// A database with a change log of its own over a temporary store.
struct DepoOrtami {
  test::GeciciEv ev;
  QTemporaryDir kok;
  TercihDeposu depo{kok.path() + "/tercihler.json"};
  std::shared_ptr<BaglantiDegisimKaydi> kayit = std::make_shared<BaglantiDegisimKaydi>(depo);
  Veritabani v{kok.path() + "/kavilo.sqlite"};
  DepoOrtami() {
    test::tamamla(kayit->yukle());
    v.baglantilar().baglantiDegisimAlicisiAyarla(kayit);
  }
  std::vector<Baglanti> hepsi() { return test::tamamla(v.baglantilar().tumBaglantilarListe()); }
};

} // namespace

TEST(BaglantiServisiDepo, EkleVeKlasorler) {
  DepoOrtami o;
  const auto a = test::tamamla(BaglantiServisi::ekle(o.v, "https://h/film.mp4", {.baslik = "Film"}));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->tur, "video");
  EXPECT_EQ(a->uuid.size(), 36);
  EXPECT_EQ(test::tamamla(BaglantiServisi::ekle(o.v, "https://h/film.mp4"))->id, a->id);
  const auto ikinci = test::tamamla(BaglantiServisi::ekle(o.v, "https://h/film.mp4", {.yinele = true}));
  EXPECT_NE(ikinci->id, a->id);
  const auto turlu = test::tamamla(BaglantiServisi::ekle(o.v, "https://h/s", {.kaynak = "https://k", .tur = "sayfa"}));
  EXPECT_EQ(turlu->tur, "sayfa");
  EXPECT_EQ(turlu->kaynak, "https://k");

  // The same address inside a folder is no duplicate at the top level.
  const auto f = test::tamamla(BaglantiServisi::listeOlustur(o.v, {{"https://h/ic", "", ""}}, "F", ""));
  const auto ust = test::tamamla(BaglantiServisi::ekle(o.v, "https://h/ic"));
  EXPECT_FALSE(ust->listeId.has_value());
  EXPECT_NE(ust->id, test::tamamla(o.v.baglantilar().listeKanallari(f.id)).at(0).id);

  const qsizetype once = qsizetype(o.hepsi().size());
  for (const QString &kotu :
       {QString(""), QString(" https://h/x"), QString("https://h/a\nb"), QString("ftp://h/x"),
        QString("file:///etc/passwd"), QString("javascript:alert(1)"), "https://h/" + QString(2049, u'a')})
    EXPECT_FALSE(test::tamamla(BaglantiServisi::ekle(o.v, kotu)).has_value()) << kotu.left(40).toStdString();
  EXPECT_EQ(qsizetype(o.hepsi().size()), once);

  const auto bos = test::tamamla(BaglantiServisi::klasorOlustur(o.v, "   "));
  EXPECT_EQ(bos.baslik, "KAVILO");
  const auto s1 = test::tamamla(BaglantiServisi::klasorOlustur(o.v, " Spor "));
  const auto s2 = test::tamamla(BaglantiServisi::klasorOlustur(o.v, "Spor"));
  EXPECT_EQ(s1.baslik, "Spor");
  EXPECT_EQ(s2.baslik, "Spor");
  EXPECT_NE(s1.id, s2.id);
  EXPECT_NE(s1.adres, s2.adres);
  EXPECT_TRUE(s1.adres.startsWith("liste:"));
  EXPECT_EQ(s1.tur, "liste");
  EXPECT_NE(s1.uuid, s1.adres.mid(6));

  // Every new link reached the log once.
  QSet<QString> uuidler;
  for (const auto &b : o.hepsi())
    uuidler.insert(b.uuid);
  EXPECT_EQ(QSet<QString>(o.kayit->degisim.keyBegin(), o.kayit->degisim.keyEnd()), uuidler);
  EXPECT_EQ(o.kayit->surum.deger(), uuidler.size());
}

TEST(BaglantiServisiDepo, ListeYenileme) {
  DepoOrtami o;
  const auto pl = test::tamamla(BaglantiServisi::listeOlustur(
      o.v, {{"https://h/1", "Bir", ""}, {"https://h/2", "İki", "https://h/logo.png"}}, "Kanallar", "https://h/tv.m3u"));
  EXPECT_EQ(pl.logo, "https://h/logo.png");
  const auto eski = test::tamamla(o.v.baglantilar().listeKanallari(pl.id));
  test::tamamla(o.v.baglantilar().baglantiAlbumeEkle(1, eski.at(0).id));
  const qint64 surum = o.kayit->surum.deger();

  test::tamamla(BaglantiServisi::listeyiGuncelle(o.v, pl, {{"https://h/3", "Üç", ""}, {"https://h/1", "Bir", ""}}));
  const auto yeni = test::tamamla(o.v.baglantilar().listeKanallari(pl.id));
  ASSERT_EQ(yeni.size(), 2u);
  EXPECT_EQ(yeni[0].adres, "https://h/3");
  EXPECT_NE(yeni[1].uuid, eski[0].uuid);
  const auto sonra = test::tamamla(o.v.baglantilar().listeKaynaktan("https://h/tv.m3u"));
  EXPECT_EQ(sonra->logo, "https://h/logo.png");
  EXPECT_EQ(sonra->baslik, "Kanallar");
  int uyelik = -1;
  test::tamamla(o.v.calistir([&uyelik](vt::SqlBaglantisi &b) {
    uyelik = int(std::get<qint64>(*b.tekDeger("SELECT COUNT(*) FROM baglanti_albumleri")));
  }));
  EXPECT_EQ(uyelik, 0);
  // The new children reached the log; the removed ones did not.
  EXPECT_EQ(o.kayit->surum.deger(), surum + 2);
  EXPECT_TRUE(o.kayit->silinen.isEmpty());
  for (const auto &c : yeni)
    EXPECT_TRUE(o.kayit->degisim.contains(c.uuid));

  // A folder the user made has no source: a refresh would drop synced children unrecorded.
  const auto f = test::tamamla(BaglantiServisi::listeOlustur(o.v, {{"https://h/x", "", ""}}, "El", ""));
  test::tamamla(BaglantiServisi::listeyiGuncelle(o.v, f, {}));
  EXPECT_EQ(test::tamamla(o.v.baglantilar().listeKanallari(f.id)).size(), 1u);
}

// Files older than a day leave the downloads folder at start; newer ones and what lies
// outside it stay.
TEST(BaglantiIndirmeTemizligi, GunlukDosyalarGider) {
  test::GeciciEv ev;
  const auto klasor = BaglantiServisi::indirmeKlasoru();
  ASSERT_TRUE(klasor);
  const QDateTime simdi = QDateTime::currentDateTime();
  auto yaz = [&](const QString &yol, qint64 yasSaat) {
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();
    f.setFileTime(simdi.addSecs(-yasSaat * 3600), QFileDevice::FileModificationTime);
  };
  yaz(*klasor + "/eski_a.zip", 25);
  yaz(*klasor + "/yeni_b.zip", 23);
  yaz(ev.yol() + "/disarida.zip", 48);
  EXPECT_EQ(QCoro::waitFor(BaglantiServisi::eskiIndirmeleriSil(simdi)), 1);
  EXPECT_FALSE(QFile::exists(*klasor + "/eski_a.zip"));
  EXPECT_TRUE(QFile::exists(*klasor + "/yeni_b.zip"));
  EXPECT_TRUE(QFile::exists(ev.yol() + "/disarida.zip"));
}
