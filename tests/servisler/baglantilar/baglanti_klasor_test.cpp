// The link folder mirror on a real database, preference store and sync folder in a
// temporary home, on a fake clock: its files byte for byte, when it writes and removes,
// what it restores and what a hostile mirror gets, and the three faults it must not have
// (a restore that failed counted as done, another installation's mirror deleted unread,
// a new picture of the same length never copied).

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "indeks/yedek_klasor_adlari.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_klasor_servisi.h"
#include "veritabani/baglanti_degisim.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace kavilo;

namespace {

constexpr qint64 kBas = 1'700'000'000'000;

bool yaz(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(icerik) == icerik.size();
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString klasorAdresi(int i) { return QStringLiteral("liste:00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

struct Ortam {
  test::GeciciEv ev;
  SahteSaat saat{kBas};
  SaatKapsami kapsam{saat};
  QTemporaryDir kokKlasoru;
  QString esleme = kokKlasoru.path(); // what the folder function answers
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  std::unique_ptr<Veritabani> db = std::make_unique<Veritabani>(ev.yol() + "/kavilo.sqlite");
  std::shared_ptr<BaglantiDegisimKaydi> kayit = std::make_shared<BaglantiDegisimKaydi>(depo);
  std::unique_ptr<BaglantiKlasorServisi> k = std::make_unique<BaglantiKlasorServisi>(&depo);

  Ortam() {
    test::tamamla(kayit->yukle());
    db->baglantilar().baglantiDegisimAlicisiAyarla(kayit);
  }
  QString ayna() const { return esleme + u'/' + YedekKlasorAdlari::baglantilar(); }
  void baslat() {
    test::tamamla(k->baslat(*db, [this] { return esleme; }));
  }
  Baglanti ekle(const QString &uuid, const QString &adres, const QString &baslik, const QString &tur = "sayfa",
                std::optional<qint64> listeId = std::nullopt) {
    BaglantiSorgulari::BaglantiEkleSecenekleri s;
    s.listeId = listeId;
    s.olusturma = saat.simdi();
    s.yinele = true;
    return test::tamamla(db->baglantilar().baglantiEkle(adres, baslik, tur, uuid, s));
  }
  QStringList dosyalar(const QString &klasor) const {
    return QDir(klasor).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  }
  QStringList uuidler() {
    QStringList l;
    for (const Baglanti &b : test::tamamla(db->baglantilar().tumBaglantilarListe()))
      l << b.uuid;
    return l;
  }
  std::optional<Baglanti> bul(const QString &uuid) {
    for (const Baglanti &b : test::tamamla(db->baglantilar().tumBaglantilarListe()))
      if (b.uuid == uuid)
        return b;
    return std::nullopt;
  }
};

QByteArray aynaDosyasi(const QString &uuid, const QString &adres, QJsonObject ek = {}) {
  QJsonObject o{{"v", 1}, {"uuid", uuid}, {"adres", adres}, {"baslik", "B " + uuid}, {"tur", "sayfa"},
                {"olusturma", double(kBas)}};
  for (auto i = ek.begin(); i != ek.end(); ++i)
    o.insert(i.key(), i.value());
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(BaglantiKlasor, DosyalarBaytiBaytina) {
  Ortam o;
  o.baslat();
  EXPECT_TRUE(o.k->geriYuklendi());
  EXPECT_EQ(o.depo.mantiksal(BaglantiKlasorServisi::kOkunduAnahtari), true);
  EXPECT_EQ(o.depo.metin(BaglantiKlasorServisi::kKaynakAnahtari), o.esleme);
  // Nothing to write: no folder is made.
  test::tamamla(o.k->yaz());
  EXPECT_FALSE(QFileInfo::exists(o.ayna()));

  const Baglanti klasor = o.ekle("f1", klasorAdresi(1), "Klasör \"1\"", "liste");
  o.ekle("c1", "https://a.b/1", "Bir", "sayfa", klasor.id);
  o.ekle("c2", "rtsp://kamera/2", "İki", "canli", klasor.id);
  o.ekle("t1", "https://tek/", "Tek");
  test::tamamla(o.k->yaz());
  EXPECT_EQ(o.dosyalar(o.ayna()), (QStringList{"f1.kavilolink", "t1.kavilolink"}));
  const QString s = QString::number(kBas);
  EXPECT_EQ(oku(o.ayna() + "/f1.kavilolink"),
            (R"({"v":1,"uuid":"f1","adres":")" + klasorAdresi(1) +
             R"(","baslik":"Klasör \"1\"","tur":"liste","olusturma":)" + s +
             R"(,"logo":"","kaynak":"","cocuklar":[{"uuid":"c1","adres":"https://a.b/1","baslik":"Bir","tur":"sayfa","olusturma":)" +
             s + R"(,"logo":""},{"uuid":"c2","adres":"rtsp://kamera/2","baslik":"İki","tur":"canli","olusturma":)" + s +
             R"(,"logo":""}]})")
                .toUtf8());
  EXPECT_EQ(oku(o.ayna() + "/t1.kavilolink"),
            (R"({"v":1,"uuid":"t1","adres":"https://tek/","baslik":"Tek","tur":"sayfa","olusturma":)" + s +
             R"(,"logo":"","kaynak":""})")
                .toUtf8());

  // A deleted child changes its folder's file; a top-level link moved into the folder
  // loses its own; a deleted top-level link loses its files, a planted link at a name
  // is replaced, never followed.
  QTemporaryDir baska;
  ASSERT_TRUE(yaz(baska.path() + "/kurban", "dokunma"));
  const Baglanti u2 = o.ekle("u2", "https://iki/", "İkinci");
  ASSERT_TRUE(QFile::link(baska.path() + "/kurban", o.ayna() + "/u2.kavilolink"));
  test::tamamla(o.k->yaz());
  EXPECT_FALSE(QFileInfo(o.ayna() + "/u2.kavilolink").isSymLink());
  EXPECT_EQ(oku(baska.path() + "/kurban"), "dokunma");
  test::tamamla(o.db->baglantilar().baglantiSil(o.bul("c2")->id));
  test::tamamla(o.db->baglantilar().baglantilariKlasoreTasi({u2.id}, klasor.id));
  test::tamamla(o.db->baglantilar().baglantiSil(o.bul("t1")->id));
  ASSERT_TRUE(yaz(o.ayna() + "/notlar.txt", "kalır"));
  test::tamamla(o.k->yaz());
  EXPECT_EQ(o.dosyalar(o.ayna()), (QStringList{"f1.kavilolink", "notlar.txt"}));
  const QJsonArray cocuklar = QJsonDocument::fromJson(oku(o.ayna() + "/f1.kavilolink")).object().value("cocuklar").toArray();
  ASSERT_EQ(cocuklar.size(), 2);
  EXPECT_EQ(cocuklar[1].toObject().value("uuid").toString(), "u2");
}

TEST(BaglantiKlasor, KucukResimlerBoyVeZamanla) {
  Ortam o;
  o.baslat();
  const QString resim = o.ev.yol() + "/resim.jpg";
  ASSERT_TRUE(yaz(resim, "AAAA"));
  const Baglanti b = o.ekle("r1", "https://resim/", "Resimli");
  BaglantiSorgulari::BaglantiGuncellemesi g;
  g.kucukResimYolu = resim;
  test::tamamla(o.db->baglantilar().baglantiGuncelle(b.id, g));
  test::tamamla(o.k->yaz());
  const QString kopya = o.ayna() + "/r1.kavilothumb";
  EXPECT_EQ(oku(kopya), "AAAA");
  EXPECT_EQ(QFileInfo(kopya).lastModified(), QFileInfo(resim).lastModified()); // the copy keeps the time
  // Another picture of the same length is copied too (its time differs).
  const int once = o.k->gecisSayisi();
  test::tamamla(o.k->yaz());
  EXPECT_EQ(o.k->gecisSayisi(), once); // nothing changed: nothing written
  ASSERT_TRUE(yaz(resim, "BBBB"));
  struct utimbuf z{1'600'000'000, 1'600'000'000};
  ASSERT_EQ(::utime(QFile::encodeName(resim).constData(), &z), 0);
  test::tamamla(o.k->yaz());
  EXPECT_EQ(oku(kopya), "BBBB");
  // A picture that is a link or a FIFO is never copied out.
  ASSERT_TRUE(QFile::remove(resim));
  ASSERT_TRUE(QFile::link("/etc/hostname", resim));
  ASSERT_TRUE(QFile::remove(kopya));
  test::tamamla(o.k->yaz());
  EXPECT_FALSE(QFileInfo::exists(kopya));
}

TEST(BaglantiKlasor, ZamanlayicilarVeKlasorSonradan) {
  Ortam o;
  o.esleme.clear(); // no sync folder yet
  o.baslat();
  EXPECT_FALSE(o.k->geriYuklendi());
  // Another installation's mirror under the French name, chosen later.
  QTemporaryDir yeni;
  const QString fransizca = yeni.path() + "/Liens";
  ASSERT_TRUE(yaz(fransizca + "/m1.kavilolink", aynaDosyasi("m1", "https://eski/")));
  ASSERT_TRUE(yaz(fransizca + "/m1.kavilothumb", "resim"));
  o.ekle("y1", "https://yerel/", "Yerel");
  o.saat.ilerlet(8000);
  test::olaylariIsle(200);
  EXPECT_TRUE(o.uuidler() == QStringList{"y1"});
  o.esleme = yeni.path();
  o.saat.ilerlet(30'000);
  ASSERT_TRUE(test::bekleKadar([&] { return o.k->geriYuklendi() && o.bul("m1"); }));
  const auto m1 = o.bul("m1");
  EXPECT_EQ(m1->baslik, "B m1");
  EXPECT_EQ(oku(m1->kucukResimYolu), "resim");
  EXPECT_TRUE(m1->kucukResimYolu.endsWith("/baglanti_kucuk/m1.jpg"));
  // Written there, under the name found: no second folder.
  ASSERT_TRUE(test::bekleKadar([&] { return QFileInfo::exists(fransizca + "/y1.kavilolink"); }));
  EXPECT_EQ(QDir(yeni.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Liens"});
  EXPECT_TRUE(QFileInfo::exists(fransizca + "/m1.kavilolink"));
  // A change is written 8 s after the last one, not before.
  ASSERT_TRUE(test::bekleKadar([&] { return o.k->gecisSayisi() > 0; }));
  test::olaylariIsle(100);
  o.ekle("y2", "https://yerel/2", "Yerel 2");
  test::olaylariIsle(100);
  o.saat.ilerlet(7000);
  test::olaylariIsle(100);
  EXPECT_FALSE(QFileInfo::exists(fransizca + "/y2.kavilolink"));
  o.saat.ilerlet(1000);
  EXPECT_TRUE(test::bekleKadar([&] { return QFileInfo::exists(fransizca + "/y2.kavilolink"); }));
}

TEST(BaglantiKlasor, GeriYuklemeKurallari) {
  Ortam o;
  const QString ayna = o.ayna();
  ASSERT_TRUE(yaz(ayna + "/var.kavilolink", aynaDosyasi("var", "https://var/")));
  ASSERT_TRUE(yaz(ayna + "/k1.kavilolink", [] {
    QJsonArray c;
    for (int i = 0; i < 4000; ++i)
      c << QJsonObject{{"uuid", QStringLiteral("c%1").arg(i)}, {"adres", QStringLiteral("https://c/%1").arg(i)}};
    c.insert(0, QJsonObject{{"uuid", "../../kotu"}, {"adres", "https://c/x"}});
    c.insert(1, QJsonObject{{"uuid", "icklasor"}, {"adres", klasorAdresi(9)}, {"tur", "liste"}});
    return aynaDosyasi("k1", klasorAdresi(1), {{"tur", "liste"}, {"cocuklar", c}});
  }()));
  ASSERT_TRUE(yaz(ayna + "/v1.kavilolink",
                  aynaDosyasi("v1", "https://v/", {{"tur", QJsonValue()}, {"logo", "javascript:x"}, {"kaynak", "file:///x"}})));
  // Refused whole: not JSON, a list, a uuid that climbs, none, a script address, too
  // large, a folder with the ending, a FIFO, a link.
  ASSERT_TRUE(yaz(ayna + "/bozuk.kavilolink", "{"));
  ASSERT_TRUE(yaz(ayna + "/dizi.kavilolink", "[1]"));
  ASSERT_TRUE(yaz(ayna + "/tirman.kavilolink", aynaDosyasi("../../x", "https://t/")));
  ASSERT_TRUE(yaz(ayna + "/uuidsiz.kavilolink", R"({"adres":"https://u/"})"));
  ASSERT_TRUE(yaz(ayna + "/betik.kavilolink", aynaDosyasi("betik", "javascript:x")));
  ASSERT_TRUE(yaz(ayna + "/tur.kavilolink", aynaDosyasi("tur", "https://t/", {{"tur", "exe"}})));
  ASSERT_TRUE(yaz(ayna + "/buyuk.kavilolink", aynaDosyasi("buyuk", "https://b/", {{"baslik", QString(5 << 20, 'x')}})));
  ASSERT_TRUE(QDir(ayna).mkdir("a.kavilolink"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(ayna + "/boru.kavilolink").constData(), 0600), 0);
  ASSERT_TRUE(yaz(o.ev.yol() + "/gizli_anahtar", "-----BEGIN KEY-----"));
  ASSERT_TRUE(QFile::link(o.ev.yol() + "/gizli_anahtar", ayna + "/v1.kavilothumb"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(ayna + "/k1.kavilothumb").constData(), 0600), 0);
  // One link is here already: it stays as it is.
  o.ekle("var", "https://burada/", "Burada");

  o.baslat();
  EXPECT_TRUE(o.k->geriYuklendi());
  QStringList beklenen{"var", "k1"};
  for (int i = 0; i < 2998; ++i)
    beklenen << QStringLiteral("c%1").arg(i);
  beklenen << "v1";
  EXPECT_EQ(o.uuidler().size(), beklenen.size());
  EXPECT_EQ(o.bul("var")->adres, "https://burada/");
  EXPECT_FALSE(o.bul("c2998")); // the first 3000 entries, two of them refused
  EXPECT_FALSE(o.bul("icklasor"));
  const auto v1 = o.bul("v1");
  ASSERT_TRUE(v1);
  EXPECT_EQ(v1->tur, "video");
  EXPECT_EQ(v1->logo, "");
  EXPECT_EQ(v1->kaynak, "");
  EXPECT_EQ(v1->kucukResimYolu, ""); // the link to a secret is not a picture
  EXPECT_EQ(o.bul("k1")->kucukResimYolu, "");
  EXPECT_FALSE(QFileInfo::exists(o.ev.destek() + "/baglanti_kucuk/v1.jpg"));
  // Restored links are not told to the change log.
  EXPECT_EQ(o.kayit->degisim.size(), 1);
}

TEST(BaglantiKlasor, BasarisizGeriYuklemeTekrarlanirVeSilinmez) {
  Ortam o;
  const QString ayna = o.ayna();
  ASSERT_TRUE(yaz(ayna + "/a1.kavilolink", aynaDosyasi("a1", "https://a/")));
  ASSERT_TRUE(yaz(ayna + "/a2.kavilolink", aynaDosyasi("a2", "https://a2/")));
  // The database refuses one link for now.
  test::tamamla(o.db->calistir([](vt::SqlBaglantisi &s) {
    s.calistir("CREATE TRIGGER engel BEFORE INSERT ON baglantilar WHEN NEW.uuid = 'a2' BEGIN SELECT RAISE(ABORT, 'engel'); END");
  }));
  o.baslat();
  EXPECT_FALSE(o.k->geriYuklendi());
  EXPECT_FALSE(o.depo.mantiksal(BaglantiKlasorServisi::kOkunduAnahtari));
  // A write in the meantime neither writes nor deletes the unread file.
  o.ekle("y1", "https://y/", "Y");
  test::tamamla(o.k->yaz());
  EXPECT_TRUE(QFileInfo::exists(ayna + "/a2.kavilolink"));
  EXPECT_FALSE(QFileInfo::exists(ayna + "/y1.kavilolink"));
  test::tamamla(o.db->calistir([](vt::SqlBaglantisi &s) { s.calistir("DROP TRIGGER engel"); }));
  o.saat.ilerlet(30'000);
  ASSERT_TRUE(test::bekleKadar([&] { return o.k->geriYuklendi(); }));
  // The pass that writes y1 goes on to rewrite a1 and a2 through temporaries: wait for its end.
  const QStringList sonra{"a1.kavilolink", "a2.kavilolink", "y1.kavilolink"};
  EXPECT_TRUE(test::bekleKadar([&] { return o.dosyalar(ayna) == sonra; })) << o.dosyalar(ayna).join(u' ').toStdString();
  EXPECT_TRUE(o.bul("a2"));
}

TEST(BaglantiKlasor, BaskaKlasoreGecinceOnceOkunur) {
  Ortam o;
  o.baslat();
  o.ekle("x1", "https://x/", "X");
  test::tamamla(o.k->yaz());
  ASSERT_TRUE(QFileInfo::exists(o.ayna() + "/x1.kavilolink"));
  // Pointed at another installation's mirror: it is read before anything is written.
  QTemporaryDir baska;
  const QString diger = baska.path() + u'/' + YedekKlasorAdlari::baglantilar();
  ASSERT_TRUE(yaz(diger + "/d1.kavilolink", aynaDosyasi("d1", "https://d/")));
  o.esleme = baska.path();
  test::tamamla(o.k->yaz());
  EXPECT_TRUE(o.bul("d1"));
  EXPECT_EQ(o.dosyalar(diger), (QStringList{"d1.kavilolink", "x1.kavilolink"}));
  EXPECT_EQ(o.depo.metin(BaglantiKlasorServisi::kKaynakAnahtari), baska.path());
  // A relative folder is none.
  o.esleme = "foto";
  o.ekle("x2", "https://x/2", "X2");
  test::tamamla(o.k->yaz());
  EXPECT_FALSE(QFileInfo::exists("foto"));
}

TEST(BaglantiKlasor, YeniKurulumAynaylaGeriDoner) {
  // A fresh home on the same sync folder gets every link back with its uuid and picture.
  QTemporaryDir esleme;
  QList<Baglanti> ilkler;
  {
    Ortam o;
    o.esleme = esleme.path();
    o.baslat();
    const Baglanti f = o.ekle("f1", klasorAdresi(1), "Klasör", "liste");
    o.ekle("c1", "https://c/1", "Çocuk", "sayfa", f.id);
    const Baglanti r = o.ekle("r1", "https://r/", "Resimli");
    ASSERT_TRUE(yaz(o.ev.yol() + "/r.png", "png"));
    BaglantiSorgulari::BaglantiGuncellemesi g;
    g.kucukResimYolu = o.ev.yol() + "/r.png";
    test::tamamla(o.db->baglantilar().baglantiGuncelle(r.id, g));
    test::tamamla(o.k->yaz());
    for (const Baglanti &b : test::tamamla(o.db->baglantilar().tumBaglantilarListe()))
      ilkler << b;
  }
  Ortam yeni;
  yeni.esleme = esleme.path();
  yeni.baslat();
  ASSERT_EQ(yeni.uuidler().size(), ilkler.size());
  for (const Baglanti &b : ilkler) {
    const auto g = yeni.bul(b.uuid);
    ASSERT_TRUE(g) << b.uuid.toStdString();
    EXPECT_EQ(g->adres, b.adres);
    EXPECT_EQ(g->baslik, b.baslik);
    EXPECT_EQ(g->tur, b.tur);
    EXPECT_EQ(g->olusturma, b.olusturma);
    EXPECT_EQ(g->listeId.has_value(), b.listeId.has_value());
  }
  EXPECT_EQ(oku(yeni.bul("r1")->kucukResimYolu), "png");
}
