// Saving a device's sync settings: the plan of the settings page and of the pairing
// wizard as tables (rows, folder order, Wi-Fi touched or not, album old × new × layer,
// notices, layer request and family trigger), and the apply over a real database: one
// transaction, nothing sent before the commit (a listener on the peer's sync port sees
// the first connection only after the held commit), the wizard's family trigger over the
// LAN, nothing sent on failure; and the
// direction notice reaching a second real instance on its own address pair.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_ayar_kaydi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QDirIterator>
#include <QHostAddress>
#include <QProcess>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kEs = QStringLiteral("e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5");
const QString kBiz = QStringLiteral("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");

Cihaz es(qint64 katman, const QString &token = QStringLiteral("t"), const QString &ip = QStringLiteral("127.0.0.9")) {
  Cihaz c;
  c.cihazId = kEs;
  c.ad = QStringLiteral("Eş");
  c.katman = katman;
  c.guvenToken = token;
  c.sonIp = ip;
  return c;
}

Klasor klasor(qint64 id, const QString &yol) {
  Klasor k;
  k.id = id;
  k.yol = yol;
  k.aktif = true;
  return k;
}

Album album(qint64 id, const QString &ad) {
  Album a;
  a.id = id;
  a.ad = ad;
  return a;
}

std::vector<qint64> klasorSirasi(const KayitPlani &p) {
  std::vector<qint64> l;
  for (const auto &[id, a] : p.kayit.klasorler)
    l.push_back(id);
  return l;
}

} // namespace

TEST(CihazAyarKaydi, KlasorAdiSonBilesen) {
  const std::pair<const char *, const char *> durumlar[] = {{"/home/a/Kamera", "Kamera"},
                                                            {"/home/a/Kamera/", "Kamera"},
                                                            {"C:\\Users\\a\\Belgeler", "Belgeler"},
                                                            {"Tek", "Tek"},
                                                            {"/", "/"}};
  for (const auto &[yol, ad] : durumlar)
    EXPECT_EQ(klasorAdi(QString::fromUtf8(yol)), QString::fromUtf8(ad)) << yol;
}

// Folder ids in order of first appearance over directions, permissions, backup and the
// touched Wi-Fi folders; an untouched Wi-Fi choice is not written.
TEST(CihazAyarKaydi, SayfaKlasorSirasiVeWifi) {
  CihazAyarSecimleri s;
  s.katman = EslesmeKatmani::kendiCihazim;
  s.yonler.ayarla(3, SenkronTuru::sadeceGiden);
  s.klasorIzinleri.ayarla(1, IzinTuru::tumu);
  s.klasorIzinleri.ayarla(3, IzinTuru::yok);
  s.otomatikYedek.ayarla(2, true);
  s.otomatikYedek.ayarla(3, true);
  s.sadeceWifi.ayarla(2, false);
  s.sadeceWifi.ayarla(4, false);
  s.dokunulanWifi.ayarla(4, true);
  const KayitPlani p = sayfaKayitPlani(es(0), s, {klasor(3, "/a/Kamera"), klasor(2, "/a/Muzik")}, {});
  EXPECT_EQ(klasorSirasi(p), (std::vector<qint64>{3, 1, 2, 4}));
  for (const auto &[id, a] : p.kayit.klasorler) {
    SCOPED_TRACE(id);
    EXPECT_EQ(a.sadeceWifi.has_value(), id == 4);
  }
  EXPECT_EQ(p.kayit.klasorler[2].second.senkronTuru, std::nullopt) << "backup on, direction never touched";
  // Only the folder with a chosen direction is announced, with auto-accept for a sending one.
  ASSERT_EQ(p.bildirimler.size(), 1u);
  EXPECT_EQ(p.bildirimler[0], (YonBildirimi{QStringLiteral("Kamera"), SenkronTuru::sadeceGiden, true}));
  EXPECT_FALSE(p.katmanIstegi);
  EXPECT_TRUE(p.sonuc);
}

// Layer request, family trigger and notices by stored layer × selected layer × row.
TEST(CihazAyarKaydi, SayfaKatmanIstegiTetikVeBildirim) {
  struct Durum {
    const char *ad;
    qint64 kayitli;
    EslesmeKatmani secilen;
    QString token, ip;
    std::optional<qint64> istek;
    bool tetik;
    std::size_t bildirim;
    bool sonuc;
  };
  const QString tk = QStringLiteral("t"), ip = QStringLiteral("127.0.0.9");
  const Durum durumlar[] = {
      {"aynı katman", 0, EslesmeKatmani::kendiCihazim, tk, ip, {}, false, 1, true},
      {"arkadaştan aileye", 2, EslesmeKatmani::aile, tk, ip, 1, true, 0, false},
      {"aile, jeton yok", 1, EslesmeKatmani::aile, {}, ip, {}, false, 0, false},
      {"kendi, adres yok", 0, EslesmeKatmani::kendiCihazim, tk, {}, {}, false, 0, true},
      {"kendi, jeton yok", 0, EslesmeKatmani::kendiCihazim, {}, ip, {}, false, 0, true},
      {"bilinmeyen 7, arkadaş kalır", 7, EslesmeKatmani::arkadaslar, tk, ip, 2, false, 0, false},
      {"aileden kendine", 1, EslesmeKatmani::kendiCihazim, tk, ip, 0, false, 1, true},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    CihazAyarSecimleri s;
    s.katman = d.secilen;
    s.yonler.ayarla(1, SenkronTuru::sadeceGelen);
    const KayitPlani p = sayfaKayitPlani(es(d.kayitli, d.token, d.ip), s, {klasor(1, "/a/Kamera")}, {});
    EXPECT_EQ(p.katmanIstegi, d.istek);
    EXPECT_EQ(p.aileTetigi, d.tetik);
    EXPECT_EQ(p.bildirimler.size(), d.bildirim);
    EXPECT_EQ(p.sonuc, d.sonuc);
    if (!p.bildirimler.empty()) {
      EXPECT_EQ(p.bildirimler[0].otoKabul, false) << "no backup: the peer does not take it on its own";
    }
  }
}

// Album old × new × layer: stored (and closed, stamped), invited, or skipped.
TEST(CihazAyarKaydi, SayfaAlbumTablosu) {
  enum class Sonuc {
    atla,
    kaydet,
    kapat,
    davet
  };
  struct Durum {
    EslesmeKatmani katman;
    std::optional<IzinTuru> eski;
    IzinTuru yeni;
    Sonuc sonuc;
  };
  const auto G = IzinTuru::goruntuleme, Y = IzinTuru::yok;
  const auto K = EslesmeKatmani::kendiCihazim, A = EslesmeKatmani::aile, F = EslesmeKatmani::arkadaslar;
  const Durum durumlar[] = {
      {A, {}, G, Sonuc::davet}, {F, Y, G, Sonuc::davet}, {K, {}, G, Sonuc::kaydet}, {A, G, Y, Sonuc::kapat},
      {K, G, Y, Sonuc::kapat},  {A, G, G, Sonuc::atla},  {A, {}, Y, Sonuc::atla},   {F, G, Y, Sonuc::kapat},
  };
  int i = 0;
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(i++);
    CihazAyarSecimleri s;
    s.katman = d.katman;
    if (d.eski)
      s.ilkAlbumIzinleri.insert(9, *d.eski);
    s.albumIzinleri.ayarla(9, d.yeni);
    const KayitPlani p = sayfaKayitPlani(es(kod(d.katman)), s, {}, {album(9, "Tatil")});
    const bool kaydedildi = p.kayit.albumler.size() == 1;
    EXPECT_EQ(kaydedildi, d.sonuc == Sonuc::kaydet || d.sonuc == Sonuc::kapat);
    EXPECT_EQ(p.kapananAlbumler.size(), d.sonuc == Sonuc::kapat ? 1u : 0u);
    EXPECT_EQ(p.davetEdilenAlbumler.size(), d.sonuc == Sonuc::davet ? 1u : 0u);
    // Stamps and the share trigger follow a stored change, but not for an own device.
    const bool damga = kaydedildi && d.katman != K;
    EXPECT_EQ(p.kayit.damgalanacakAlbumler.size(), damga ? 1u : 0u);
    EXPECT_EQ(p.paylasimDegisti, damga);
  }
}

// The wizard's save by layer 0/1/2/7: rows, notices, trigger, result.
TEST(CihazAyarKaydi, SihirbazKatmanlara) {
  SihirbazSecimleri s;
  s.klasorler = {klasor(1, "/a/Kamera"), klasor(2, "/a/Belgeler")};
  s.albumler = {album(5, "Tatil"), album(6, "Yaz")};
  s.yedek = {{1, true}};
  s.yon = {{1, SenkronTuru::hicbiri}, {2, SenkronTuru::sadeceGiden}};
  s.izin = {{2, IzinTuru::goruntuleme}};
  s.seciliAlbumler = {6};
  s.ilkAlbumler = {5};
  struct Durum {
    qint64 katman;
    std::size_t klasorSatiri, bildirim, album, davet;
    bool tetik, sonuc;
  };
  const Durum durumlar[] = {{0, 2, 2, 0, 0, false, true},
                            {1, 2, 0, 1, 1, true, false},
                            {2, 0, 0, 1, 1, false, false},
                            {7, 0, 0, 1, 1, false, false}};
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.katman);
    s.katman = eslesmeKatmaniOku(d.katman);
    const KayitPlani p = sihirbazKayitPlani(es(d.katman), s);
    EXPECT_EQ(p.kayit.klasorler.size(), d.klasorSatiri);
    EXPECT_EQ(p.bildirimler.size(), d.bildirim);
    EXPECT_EQ(p.kayit.albumler.size(), d.album);
    EXPECT_EQ(p.davetEdilenAlbumler.size(), d.davet);
    EXPECT_EQ(p.aileTetigi, d.tetik);
    EXPECT_EQ(p.sonuc, d.sonuc);
    if (d.katman == 0) {
      // On: the stored "hicbiri" reads as the peer's choice; off: "hicbiri" and no backup.
      EXPECT_EQ(p.kayit.klasorler[0].second.senkronTuru, SenkronTuru::hicbiri);
      EXPECT_EQ(p.kayit.klasorler[0].second.otomatikYedek, true);
      EXPECT_EQ(p.kayit.klasorler[1].second.senkronTuru, SenkronTuru::hicbiri);
      EXPECT_EQ(p.kayit.klasorler[1].second.otomatikYedek, false);
      EXPECT_EQ(p.bildirimler[1], (YonBildirimi{QStringLiteral("Belgeler"), SenkronTuru::hicbiri, std::nullopt}));
    }
    if (d.katman == 1) {
      EXPECT_EQ(p.kayit.klasorler[0].second.izinTuru, IzinTuru::yok) << "untouched folder: not shared";
      EXPECT_EQ(p.kayit.klasorler[1].second.izinTuru, IzinTuru::goruntuleme);
    }
    if (d.katman != 0) {
      EXPECT_EQ(p.kayit.albumler[0], (std::pair<qint64, IzinTuru>{5, IzinTuru::yok}));
      EXPECT_EQ(p.kayit.damgalanacakAlbumler, std::vector<qint64>{5});
      EXPECT_EQ(p.davetEdilenAlbumler[0].id, 6);
      EXPECT_TRUE(p.paylasimDegisti);
    }
  }
}

// The apply writes in one transaction and only then talks to the peer: a listener on
// the peer's sync port sees no connection while the commit is held, one after it; a
// failing transaction writes nothing and connects nowhere.
TEST(CihazAyarKaydi, GonderimlerIslemdenSonra) {
  GeciciEv ev;
  Veritabani vt;
  QTcpServer dinleyici;
  ASSERT_TRUE(dinleyici.listen(QHostAddress(QStringLiteral("127.0.0.61")), lan_senkron::kPort))
      << dinleyici.errorString().toStdString();
  int baglanti = 0;
  QObject::connect(&dinleyici, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *s = dinleyici.nextPendingConnection()) {
      ++baglanti;
      s->deleteLater();
    }
  });
  CihazAyarSecimleri s;
  s.katman = EslesmeKatmani::kendiCihazim;
  s.yonler.ayarla(1, SenkronTuru::ciftYonlu);
  const Cihaz c = es(0, QString(64, u'7'), QStringLiteral("127.0.0.61"));
  const KayitPlani plan = sayfaKayitPlani(c, s, {klasor(1, "/a/Kamera")}, {});
  ASSERT_EQ(plan.bildirimler.size(), 1u);

  // Hold the database worker: the save's job queues behind this one.
  tamamla(vt.kullaniciSurumu());
  QSemaphore tut;
  auto tutma = vt.calistir([&tut](vt::SqlBaglantisi &) { tut.acquire(); });
  std::optional<bool> sonuc;
  arkaPlandaBaslat(
      [](Veritabani &vt, Cihaz c, KayitPlani p, std::optional<bool> &sonuc) -> QCoro::Task<void> {
        QCoro::Task<bool> g = kayitPlaniniUygula(vt, c, std::move(p), kBiz);
        sonuc = co_await std::move(g);
      }(vt, c, plan, sonuc),
      QStringLiteral("test"));
  olaylariIsle(400);
  EXPECT_EQ(baglanti, 0) << "nothing may leave before the rows are in";
  tut.release();
  tamamla(std::move(tutma));
  ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }));
  EXPECT_TRUE(*sonuc);
  EXPECT_TRUE(bekleKadar([&] { return baglanti >= 1; }));
  EXPECT_EQ(tamamla(vt.cihazlar().senkronAyarlariGetir({.cihazId = kEs})).size(), 1u);

  // The wizard's family trigger goes over the LAN when the row has an address.
  olaylariIsle(200);
  const int tetiktenOnce = baglanti;
  SihirbazSecimleri aile;
  aile.katman = EslesmeKatmani::aile;
  const Cihaz aileCihazi = es(1, QString(64, u'7'), QStringLiteral("127.0.0.61"));
  EXPECT_TRUE(tamamla(kayitPlaniniUygula(vt, aileCihazi, sihirbazKayitPlani(aileCihazi, aile), kBiz)));
  EXPECT_TRUE(bekleKadar([&] { return baglanti > tetiktenOnce; }));

  // A failing transaction: no row, no connection.
  tamamla(vt.calistir([](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("CREATE TRIGGER red BEFORE INSERT ON senkron_ayarlari "
                              "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END"));
  }));
  olaylariIsle(300);
  const int once = baglanti;
  CihazAyarSecimleri s2 = s;
  s2.yonler.ayarla(2, SenkronTuru::sadeceGelen);
  const KayitPlani plan2 = sayfaKayitPlani(c, s2, {klasor(1, "/a/Kamera"), klasor(2, "/a/Belge")}, {});
  EXPECT_FALSE(tamamla(kayitPlaniniUygula(vt, c, plan2, kBiz)));
  olaylariIsle(400);
  EXPECT_EQ(baglanti, once);
  const auto satirlar = tamamla(vt.cihazlar().senkronAyarlariGetir({.cihazId = kEs}));
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0].klasorId, 1);
}

namespace {

QString kosucu(const QStringList &arglar) {
  QProcess p;
  p.start(QStringLiteral(KAVILO_SENKRON_KOSUCU), arglar);
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// One column of B's settings for A's id through the sqlite3 shell.
QString bSatirlari(const QString &ev, const QString &sql) {
  QDirIterator it(ev, {QStringLiteral("kavilo.sqlite")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  if (!it.hasNext())
    return QStringLiteral("(veritabanı yok)");
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {it.next(), sql});
  EXPECT_TRUE(p.waitForFinished(10000));
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The page's own-device save against a second real instance: B's settings of its
// "Kamera" follow A's direction (mirrored), its log names the notice, and a folder whose
// direction A never touched gets no notice.
TEST(CihazAyarKaydi, YonBildirimiIkinciOrnege) {
  GeciciEv ev;
  Veritabani vt;
  QTemporaryDir bEv, kok;
  const QString kamera = QDir(kok.path()).filePath(QStringLiteral("Kamera"));
  const QString muzik = QDir(kok.path()).filePath(QStringLiteral("Müzik"));
  QDir().mkpath(kamera);
  QDir().mkpath(muzik);
  const QString token(64, u'7');
  kosucu({QStringLiteral("kurulum"), QStringLiteral("--ev"), bEv.path(), QStringLiteral("--kimlik"), kEs,
          QStringLiteral("--ad"), QStringLiteral("Eş"), QStringLiteral("--klasor"), kamera, QStringLiteral("--klasor"),
          muzik});
  kosucu({QStringLiteral("hazirla"), QStringLiteral("--ev"), bEv.path(), QStringLiteral("--cihaz"), kBiz,
          QStringLiteral("--token"), token, QStringLiteral("--katman"), QStringLiteral("0"), QStringLiteral("--ad"),
          QStringLiteral("Biz"), QStringLiteral("--klasor"), kamera, QStringLiteral("--klasor"), muzik,
          QStringLiteral("--ip"), QStringLiteral("127.0.0.64")});
  const QString once = bSatirlari(bEv.path(), QStringLiteral("SELECT klasor_id, senkron_turu FROM senkron_ayarlari "
                                                             "WHERE cihaz_id = '%1' ORDER BY klasor_id")
                                                  .arg(kBiz));
  QProcess sun;
  QString cikti, hatalar;
  QObject::connect(&sun, &QProcess::readyReadStandardOutput,
                   [&] { cikti += QString::fromUtf8(sun.readAllStandardOutput()); });
  QObject::connect(&sun, &QProcess::readyReadStandardError,
                   [&] { hatalar += QString::fromUtf8(sun.readAllStandardError()); });
  sun.start(QStringLiteral(KAVILO_SENKRON_KOSUCU),
            {QStringLiteral("sun"), QStringLiteral("--ev"), bEv.path(), QStringLiteral("--adres"),
             QStringLiteral("127.0.0.65"), QStringLiteral("--medyasiz")});
  ASSERT_TRUE(bekleKadar([&] { return cikti.contains(QStringLiteral("HAZIR")); }, 30000)) << cikti.toStdString();

  qputenv("KAVILO_LAN_ADRESI", "127.0.0.64");
  const Cihaz c = es(0, token, QStringLiteral("127.0.0.65"));
  CihazAyarSecimleri s;
  s.katman = EslesmeKatmani::kendiCihazim;
  s.yonler.ayarla(1, SenkronTuru::sadeceGiden);
  s.otomatikYedek.ayarla(1, true);
  s.otomatikYedek.ayarla(2, true); // backup on, direction never touched
  const KayitPlani plan = sayfaKayitPlani(c, s, {klasor(1, "/a/Kamera"), klasor(2, "/a/Müzik")}, {});
  EXPECT_TRUE(tamamla(kayitPlaniniUygula(vt, c, plan, kBiz)));
  const bool geldi =
      bekleKadar([&] { return hatalar.contains(QStringLiteral("\"Kamera\" yönü sadece_giden")); }, 20000);
  qunsetenv("KAVILO_LAN_ADRESI");
  EXPECT_TRUE(geldi) << hatalar.toStdString();
  olaylariIsle(300);
  EXPECT_FALSE(hatalar.contains(QStringLiteral("\"Müzik\" yönü"))) << "no notice for an untouched direction";
  sun.kill();
  sun.waitForFinished(5000);
  const QString sonra = bSatirlari(bEv.path(), QStringLiteral("SELECT k.yol, s.senkron_turu FROM senkron_ayarlari s "
                                                              "JOIN klasorler k ON k.id = s.klasor_id "
                                                              "WHERE s.cihaz_id = '%1' AND k.yol LIKE '%Kamera'")
                                                   .arg(kBiz));
  EXPECT_TRUE(sonra.endsWith(QStringLiteral("|sadece_gelen")))
      << sonra.toStdString() << " (önce: " << once.toStdString() << ")";
}
