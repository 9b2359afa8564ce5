// The LAN media HTTP port over loopback: a real server of ours with curl as the client,
// for the range table, the token, what may be served, the delivery records and the
// limits; and the follower of a growing cache file against a writer thread.
#include "destek/isci_tutucu.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_medya_http_sunucusu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kIp = QStringLiteral("127.0.0.1");
const QString kToken = QString(64, u'7');
const QString kKopukToken = QString(64, u'8');
const QString kArkadasToken = QString(64, u'6');

void dosyaYaz(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
}

QByteArray desen(qsizetype n) {
  QByteArray b(n, '\0');
  for (qsizetype i = 0; i < n; ++i)
    b[i] = char((i * 7 + i / 251) & 0xff);
  return b;
}

struct CurlYaniti {
  int durum = 0; // 0: no HTTP answer (refused or closed)
  QByteArray govde;
  QByteArray basliklar; // lower case

  QByteArray baslik(const QByteArray &ad) const {
    for (const QByteArray &s : basliklar.split('\n'))
      if (s.startsWith(ad + ':'))
        return s.mid(ad.size() + 1).trimmed();
    return {};
  }
  bool baslikVar(const QByteArray &ad) const { return basliklar.contains('\n' + ad + ':'); }
};

// Runs curl against `url` while this thread's event loop keeps running (the server asks
// the UI thread for every decision).
CurlYaniti curl(const QString &url, const QStringList &ek = {}) {
  QTemporaryDir gecici;
  const QString govde = gecici.filePath(QStringLiteral("govde")), baslik = gecici.filePath(QStringLiteral("baslik"));
  QProcess p;
  QEventLoop dongu;
  QObject::connect(&p, &QProcess::finished, &dongu, &QEventLoop::quit);
  QObject::connect(&p, &QProcess::errorOccurred, &dongu, &QEventLoop::quit);
  QTimer::singleShot(20000, &dongu, &QEventLoop::quit);
  p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-o"), govde, QStringLiteral("-D"),
                                              baslik, QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                                              QStringLiteral("--max-time"), QStringLiteral("15")} +
                                      ek + QStringList{url});
  dongu.exec();
  CurlYaniti y;
  y.durum = p.readAllStandardOutput().trimmed().toInt();
  QFile g(govde), b(baslik);
  if (g.open(QIODevice::ReadOnly))
    y.govde = g.readAll();
  if (b.open(QIODevice::ReadOnly))
    y.basliklar = '\n' + b.readAll().toLower().replace('\r', "");
  return y;
}

// The same while this thread waits without turning its event loop: a request that needs
// the UI thread then gets no answer.
int curlBeklemeden(const QString &url, QByteArray *govde = nullptr) {
  QProcess p;
  p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}"),
                                   QStringLiteral("--max-time"), QStringLiteral("5"), url});
  if (!p.waitForFinished(10000))
    return -1;
  QByteArray cikti = p.readAllStandardOutput();
  const qsizetype son = cikti.lastIndexOf('\n');
  if (govde)
    *govde = cikti.left(son);
  return cikti.mid(son + 1).trimmed().toInt();
}

// One device with an active watched folder F (a 1000-byte item, an empty item and a
// link that leads out of F), a folder H that is not watched, the pairing root K with an
// item, and a remote item row. Paired: an own device (kToken), an own device whose
// pairing was removed and a friend.
struct Sahne {
  GeciciEv ev;
  Veritabani db;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarlar{depo};
  std::shared_ptr<GuvenTokenKumesi> tokenlar =
      std::make_shared<GuvenTokenKumesi>(QStringList{kToken, kKopukToken, kArkadasToken});
  QString f, h, k;
  Oge bin, bos, disari, izlenmeyen, kokte, uzak;
  const QByteArray icerik = desen(1000);

  Sahne() {
    f = ev.yol() + QStringLiteral("/F");
    h = ev.yol() + QStringLiteral("/H");
    k = ev.yol() + QStringLiteral("/K");
    bin = ogeYap(f, QStringLiteral("bin.bin"), icerik);
    bos = ogeYap(f, QStringLiteral("bos.bin"), QByteArray());
    izlenmeyen = ogeYap(h, QStringLiteral("gizli.bin"), "H'nin dosyasi");
    disari = ogeYap(f, QStringLiteral("disari.bin"), QByteArray(), false);
    QFile::link(h + QStringLiteral("/gizli.bin"), f + QStringLiteral("/disari.bin"));
    kokte = ogeYap(k + QStringLiteral("/Ofis"), QStringLiteral("yedek.bin"), "kökteki yedek");
    uzak = ogeYap(f, QStringLiteral("uzak.bin"), "bir eşin dosyası", true, QStringLiteral("uzak-cihaz"));
    auto c = KlasorlerCompanion::insert(f);
    c.aktif = true;
    tamamla(db.klasorler().klasorEkle(c));
    EXPECT_TRUE(tamamla(ayarlar.eslesmeKlasoruAyarla(k)));

    cihazEkle(QStringLiteral("kendi"), kToken, 0, false);
    cihazEkle(QStringLiteral("kopuk"), kKopukToken, 0, true);
    cihazEkle(QStringLiteral("arkadas"), kArkadasToken, 2, false);
  }

  void cihazEkle(const QString &id, const QString &token, qint64 katman, bool koptu) {
    auto c = CihazlarCompanion::insert(id, id + QStringLiteral(" PC"));
    c.katman = katman;
    c.guvenToken = token;
    c.eslesmeKoptu = koptu;
    tamamla(db.cihazlar().cihazKaydet(c));
  }

  Oge ogeYap(const QString &klasor, const QString &ad, const QByteArray &veri, bool yaz = true,
             const QString &cihazId = QString()) {
    Oge o;
    o.uuid = OgeSorgulari::yerelUuidAdayi(klasor + u'/' + ad + cihazId, 0);
    o.klasorYolu = klasor;
    o.goreliYol = ad;
    o.dosyaAdi = ad;
    o.tur = QStringLiteral("belge");
    o.boyut = veri.size();
    o.tarih = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
    if (yaz)
      dosyaYaz(klasor + u'/' + ad, veri);
    auto c = OgelerCompanion::insert(o.uuid, o.klasorYolu, o.dosyaAdi, o.tur, o.tarih, saat().simdi());
    c.cihazId = cihazId;
    c.goreliYol = o.goreliYol;
    c.boyut = o.boyut;
    tamamla(db.ogeler().ogeKaydet(c));
    return o;
  }
};

// A server of ours on `ip` (127.0.0.1 unless told), on a port the system picks.
struct Calisan {
  QString ip;
  AdresKapsami adres;
  Sahne s;
  QList<LanSunucuKancalari::Erisim> erisimler;
  QList<LanSunucuKancalari::Giden> gidenler;
  std::unique_ptr<LanMedyaHttpSunucusu> sunucu;

  explicit Calisan(const QString &ip_ = kIp) : ip(ip_), adres(ip_) {
    LanSunucuKancalari k;
    k.erisim = [this](const LanSunucuKancalari::Erisim &e) { erisimler << e; };
    k.gidenBasladi = [this](const LanSunucuKancalari::Giden &g) { gidenler << g; };
    LanMedyaHttpSunucusu::Secenekler sec;
    sec.port = 0;
    sunucu = std::make_unique<LanMedyaHttpSunucusu>(s.db, s.tokenlar, &s.ayarlar, k, sec);
    EXPECT_TRUE(tamamla(sunucu->baslat()));
    EXPECT_NE(sunucu->port(), 0);
  }

  QString adres_(const QString &yol) const {
    const QString konak = ip.contains(u':') ? u'[' + ip + u']' : ip;
    return QStringLiteral("http://%1:%2%3").arg(konak).arg(sunucu->port()).arg(yol);
  }
  QString url(const QString &yol, const QString &token = kToken) const {
    return adres_(yol) + QStringLiteral("?token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
  }
};

TEST(LanMedyaHttpSunucusu, RangeTablosuCurlIle) {
  Calisan c;
  struct Durum {
    const char *range; // nullptr: none
    bool bosDosya;
    int durum;
    const char *icerikAraligi;
    qint64 bas, uzunluk;
  };
  const Durum durumlar[] = {
      {nullptr, false, 200, "", 0, 1000},
      {"bytes=0-0", false, 206, "bytes 0-0/1000", 0, 1},
      {"bytes=500-", false, 206, "bytes 500-999/1000", 500, 500},
      {"bytes=100-5000", false, 206, "bytes 100-999/1000", 100, 900},
      {"bytes=-500", false, 206, "bytes 500-999/1000", 500, 500},
      {"bytes=0-99,200-299", false, 206, "bytes 0-99/1000", 0, 100},
      {"bytes=999-", false, 206, "bytes 999-999/1000", 999, 1},
      {"bytes=5000-", false, 416, "bytes */1000", 0, 0},
      {"bytes=1000-1000", false, 416, "bytes */1000", 0, 0},
      {"items=0-5", false, 200, "", 0, 1000},
      {nullptr, true, 200, "", 0, 0},
      {"bytes=0-99", true, 200, "", 0, 0},
      {"bytes=5000-", true, 200, "", 0, 0},
      {"bytes=-5", true, 200, "", 0, 0},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(std::string(d.range ? d.range : "(yok)") + (d.bosDosya ? " boş dosya" : ""));
    QStringList ek;
    if (d.range)
      ek << QStringLiteral("-H") << QStringLiteral("Range: ") + QString::fromLatin1(d.range);
    const CurlYaniti y = curl(c.url(QStringLiteral("/medya/") + (d.bosDosya ? c.s.bos.uuid : c.s.bin.uuid)), ek);
    EXPECT_EQ(y.durum, d.durum);
    EXPECT_EQ(y.baslik("content-range"), QByteArray(d.icerikAraligi));
    EXPECT_EQ(y.baslik("content-length").toLongLong(), d.uzunluk);
    EXPECT_EQ(y.govde, c.s.icerik.mid(d.bas, d.uzunluk));
    EXPECT_EQ(y.baslik("accept-ranges"), QByteArray("bytes"));
    if (d.durum != 416) {
      EXPECT_EQ(y.baslik("content-type"), QByteArray("application/octet-stream"));
    }
  }
  // A file over the size sent from memory: whole and far ranges from the descriptor, a
  // small range deep inside it from memory; the bytes are the file's either way.
  const QByteArray buyukIcerik = desen(200000);
  const Oge buyuk = c.s.ogeYap(c.s.f, QStringLiteral("buyuk.bin"), buyukIcerik);
  const struct {
    const char *range;
    qint64 bas, uzunluk;
  } buyukDurumlar[] = {{nullptr, 0, 200000}, {"bytes=70000-70999", 70000, 1000}, {"bytes=-100000", 100000, 100000},
                       {"bytes=199990-", 199990, 10}};
  for (const auto &d : buyukDurumlar) {
    SCOPED_TRACE(std::string("200000 bayt, ") + (d.range ? d.range : "(yok)"));
    QStringList ek;
    if (d.range)
      ek << QStringLiteral("-H") << QStringLiteral("Range: ") + QString::fromLatin1(d.range);
    const CurlYaniti y = curl(c.url(QStringLiteral("/medya/") + buyuk.uuid), ek);
    EXPECT_EQ(y.durum, d.range ? 206 : 200);
    EXPECT_EQ(y.baslik("content-length").toLongLong(), d.uzunluk);
    EXPECT_TRUE(y.govde == buyukIcerik.mid(d.bas, d.uzunluk)) << y.govde.size();
  }

  // The proxy route serves the item's own file; HEAD answers the head alone.
  const CurlYaniti vekil = curl(c.url(QStringLiteral("/medya_proxy/") + c.s.bin.uuid),
                                {QStringLiteral("-H"), QStringLiteral("Range: bytes=-10")});
  EXPECT_EQ(vekil.durum, 206);
  EXPECT_EQ(vekil.govde, c.s.icerik.right(10));
  const CurlYaniti bas = curl(c.url(QStringLiteral("/medya/") + c.s.bin.uuid), {QStringLiteral("-I")});
  EXPECT_EQ(bas.durum, 200);
  EXPECT_EQ(bas.baslik("content-length"), QByteArray("1000"));
  EXPECT_FALSE(bas.govde.contains(c.s.icerik.left(64))); // -I writes the head there
}

// Runs curl with `argumanlar` as it is, while the event loop keeps running; its output.
QByteArray curlCiktisi(const QStringList &argumanlar) {
  QProcess p;
  QEventLoop dongu;
  QObject::connect(&p, &QProcess::finished, &dongu, &QEventLoop::quit);
  QObject::connect(&p, &QProcess::errorOccurred, &dongu, &QEventLoop::quit);
  QTimer::singleShot(20000, &dongu, &QEventLoop::quit);
  p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("15")} +
                                      argumanlar);
  dongu.exec();
  return p.readAllStandardOutput();
}

// A request without a body leaves its connection open for the next one (a backup's probe
// and its download, or a refusal and the next file, share one); a request that brings a
// body is answered without reading it and its connection closes.
TEST(LanMedyaHttpSunucusu, GovdesizIsteklerBaglantiyiPaylasir) {
  Calisan c;
  const QString u = c.url(QStringLiteral("/medya/") + c.s.bin.uuid);
  const QString yanlis = c.url(QStringLiteral("/medya/") + c.s.bin.uuid, QStringLiteral("yanlis"));
  const QString bicim = QStringLiteral("%{http_code} %{num_connects} %{size_download}\n");
  auto aktarim = [&](const QString &url, const QStringList &ek = {}) {
    return ek + QStringList{QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"), bicim, url};
  };
  EXPECT_EQ(curlCiktisi(aktarim(u, {QStringLiteral("-r"), QStringLiteral("0-0")}) + QStringList{QStringLiteral("--next")} +
                        aktarim(u) + QStringList{QStringLiteral("--next")} + aktarim(yanlis) +
                        QStringList{QStringLiteral("--next")} + aktarim(u, {QStringLiteral("-I")}) +
                        QStringList{QStringLiteral("--next")} + aktarim(u)),
            QByteArray("206 1 1\n200 0 1000\n403 0 0\n200 0 0\n200 0 1000\n"));
  // A GET with a body: answered, then closed, so the next request connects again.
  EXPECT_EQ(curlCiktisi(aktarim(u, {QStringLiteral("-X"), QStringLiteral("GET"), QStringLiteral("--data"),
                                    QStringLiteral("x")}) +
                        QStringList{QStringLiteral("--next")} + aktarim(u)),
            QByteArray("200 1 1000\n200 1 1000\n"));
}

TEST(LanMedyaHttpSunucusu, TokenKapsamVeRotalar) {
  Calisan c;
  LogYakalayici log;
  const Sahne &s = c.s;
  struct Durum {
    const char *ad;
    QString yol;
    QString token;
    int durum;
    QStringList ek = {};
  };
  const QString m = QStringLiteral("/medya/");
  const QStringList baskaAdres{QStringLiteral("--interface"), QStringLiteral("127.0.0.9")};
  const Durum durumlar[] = {
      {"kabul edilen token", m + s.bin.uuid, kToken, 200},
      {"eşleşme kökündeki dosya", m + s.kokte.uuid, kToken, 200},
      {"yanlış token", m + s.bin.uuid, QString(64, u'9'), 403},
      {"boş token", m + s.bin.uuid, QString(), 403},
      {"yanlış token, bilinmeyen anahtar", m + QString(32, u'a'), QStringLiteral("x"), 403},
      {"yanlış token, bozuk anahtar", m + QStringLiteral("..%2F..%2Fetc%2Fpasswd"), QStringLiteral("x"), 404},
      {"eşleşmesi kopmuş cihaz", m + s.bin.uuid, kKopukToken, 403},
      {"arkadaş, paylaşılmamış öğe", m + s.bin.uuid, kArkadasToken, 403},
      {"bilinmeyen anahtar", m + QString(32, u'a'), kToken, 404},
      {"anahtar biçiminde değil", m + QStringLiteral("ABC"), kToken, 404},
      {"eşin satırı", m + s.uzak.uuid, kToken, 404},
      {"izlenmeyen klasör", m + s.izlenmeyen.uuid, kToken, 404},
      {"dışarı çıkan bağ", m + s.disari.uuid, kToken, 404},
      {"canlı aktarım", QStringLiteral("/video_akis/") + s.bin.uuid, kToken, 404},
      {"ses aktarımı", QStringLiteral("/ses_akis/") + s.bin.uuid, kToken, 404},
      {"canlı aktarım, yanlış token", QStringLiteral("/ses_akis/") + s.bin.uuid, QStringLiteral("x"), 403},
      {"parçalı önbellek", QStringLiteral("/video_parca/") + s.bin.uuid, kToken, 404},
      {"canlı aktarım, başka adres", QStringLiteral("/video_akis/") + s.bin.uuid, kToken, 403, baskaAdres},
      {"parçalı önbellek, başka adres", QStringLiteral("/video_parca/") + s.bin.uuid, kToken, 403, baskaAdres},
      {"dosya, başka adres", m + s.bin.uuid, kToken, 200, baskaAdres},
      {"bilinmeyen yol", QStringLiteral("/thumbnail/") + s.bin.uuid, kToken, 404},
      {"fazla bölüm", m + s.bin.uuid + QStringLiteral("/x"), kToken, 404},
      {"avatar yokken", QStringLiteral("/avatar"), QString(), 404},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const CurlYaniti y = curl(c.url(d.yol, d.token), d.ek);
    EXPECT_EQ(y.durum, d.durum);
    EXPECT_EQ(y.govde.isEmpty(), d.durum != 200);
  }
  // What a device may see follows the database at once: a removed pairing, a folder no
  // longer watched, a folder that is watched again.
  const QString u = c.url(m + s.bin.uuid);
  ASSERT_EQ(curl(u).durum, 200);
  tamamla(c.s.db.cihazlar().cihazEslesmeKoptuAyarla(QStringLiteral("kendi"), true));
  EXPECT_EQ(curl(u).durum, 403);
  tamamla(c.s.db.cihazlar().cihazEslesmeKoptuAyarla(QStringLiteral("kendi"), false));
  EXPECT_EQ(curl(u).durum, 200);
  const std::vector<Klasor> izlenen = tamamla(c.s.db.klasorler().aktifKlasorler());
  ASSERT_EQ(izlenen.size(), 1u);
  tamamla(c.s.db.klasorler().klasorSil(izlenen[0].id));
  EXPECT_EQ(curl(u).durum, 404);
  auto yeniden = KlasorlerCompanion::insert(c.s.f);
  yeniden.aktif = true;
  tamamla(c.s.db.klasorler().klasorEkle(yeniden));
  EXPECT_EQ(curl(u).durum, 200);
  // A new token set drops the old tokens at once.
  c.s.tokenlar->degistir({kKopukToken});
  EXPECT_EQ(curl(u).durum, 403);

  // The relay routes say once that they are absent.
  EXPECT_EQ(log.say(QStringLiteral("parçalı önbellek bu sürümde yok")), 1);

  dosyaYaz(klasorler::destek() + QStringLiteral("/avatar/benim_sd.jpg"), "jpeg");
  const CurlYaniti avatar = curl(c.adres_(QStringLiteral("/avatar")));
  EXPECT_EQ(avatar.durum, 200);
  EXPECT_EQ(avatar.govde, QByteArray("jpeg"));
  EXPECT_EQ(avatar.baslik("content-type"), QByteArray("image/jpeg"));
  EXPECT_EQ(avatar.baslik("cache-control"), QByteArray("no-cache"));

  // No path, query or token is ever logged.
  for (const QString &satir : std::as_const(log.satirlar)) {
    EXPECT_FALSE(satir.contains(kToken)) << satir.toStdString();
    EXPECT_FALSE(satir.contains(s.bin.uuid)) << satir.toStdString();
    EXPECT_FALSE(satir.contains(QStringLiteral("token="))) << satir.toStdString();
  }
}

TEST(LanMedyaHttpSunucusu, KararlarUiIsParcacigiBeklenmedenVeDegisinceHemenBirakilir) {
  Calisan c;
  const Sahne &s = c.s;
  const QString m = QStringLiteral("/medya/");
  const QString u = c.url(m + s.bin.uuid);
  // The first answers go through the UI thread; then what they were decided by is kept on
  // the server's side, and the rows are loaded whole.
  ASSERT_EQ(curl(u).durum, 200);
  ASSERT_EQ(curl(c.url(m + s.bin.uuid, kArkadasToken)).durum, 403);
  ASSERT_TRUE(bekleKadar([&] { return curlBeklemeden(c.url(m + s.kokte.uuid)) == 200; }, 10000));
  struct Durum {
    const char *ad;
    QString url;
    int durum;
  };
  const Durum durumlar[] = {
      {"kabul edilen token", u, 200},
      {"bilinmeyen anahtar", c.url(m + QString(32, u'a')), 404},
      {"eşin satırı", c.url(m + s.uzak.uuid), 404},
      {"izlenmeyen klasör", c.url(m + s.izlenmeyen.uuid), 404},
      {"dışarı çıkan bağ", c.url(m + s.disari.uuid), 404},
      {"arkadaş, paylaşılmamış öğe", c.url(m + s.bin.uuid, kArkadasToken), 403},
      {"yanlış token", c.url(m + s.bin.uuid, QString(64, u'9')), 403},
  };
  olaylariIsle(100);
  const qsizetype erisimOnce = c.erisimler.size();
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Asked again only if what was kept aged out in between (a very slow machine).
    QByteArray govde;
    EXPECT_TRUE(bekleKadar([&] { return curlBeklemeden(d.url, &govde) == d.durum; }, 20000));
    EXPECT_EQ(govde, d.durum == 200 ? s.icerik : QByteArray());
  }
  // The delivery is still recorded, once the UI thread turns again.
  EXPECT_TRUE(bekleKadar([&] { return c.erisimler.size() == erisimOnce + 1; }, 5000));

  // What changes is obeyed at once: a removed pairing and a deleted row (what was kept is
  // dropped, so the next answer is the UI thread's again), a replaced token set (refused
  // on the server's thread).
  tamamla(c.s.db.cihazlar().cihazEslesmeKoptuAyarla(QStringLiteral("kendi"), true));
  EXPECT_EQ(curl(u).durum, 403);
  tamamla(c.s.db.cihazlar().cihazEslesmeKoptuAyarla(QStringLiteral("kendi"), false));
  EXPECT_EQ(curl(u).durum, 200);
  // The rows are kept again on a worker: on a slow machine the first try may still need
  // the UI thread, as may one whose kept context aged out.
  ASSERT_TRUE(bekleKadar([&] { return curlBeklemeden(u) == 200; }, 20000));
  tamamla(c.s.db.ogeler().ogeSil(s.kokte.uuid));
  EXPECT_EQ(curl(c.url(m + s.kokte.uuid)).durum, 404);
  ASSERT_TRUE(bekleKadar([&] { return curlBeklemeden(u) == 200; }, 20000));
  c.s.tokenlar->degistir({kKopukToken, kArkadasToken});
  EXPECT_EQ(curlBeklemeden(u), 403);
  c.s.tokenlar->degistir({kToken});
  EXPECT_EQ(curl(u).durum, 200);
}

TEST(LanMedyaHttpSunucusu, IPv6AdresindeVeGeriDonguSiniri) {
  // Bound to ::1 (KAVILO_LAN_ADRESI): files are served, and ::1 counts as this device's
  // own viewer on the relay routes.
  Calisan c(QStringLiteral("::1"));
  const QString m = QStringLiteral("/medya/") + c.s.bin.uuid;
  EXPECT_EQ(curl(c.url(m), {QStringLiteral("-g")}).govde, c.s.icerik);
  EXPECT_EQ(curl(c.url(QStringLiteral("/video_parca/") + c.s.bin.uuid), {QStringLiteral("-g")}).durum, 404);
  EXPECT_EQ(
      curl(c.url(QStringLiteral("/video_parca/") + c.s.bin.uuid, QStringLiteral("x")), {QStringLiteral("-g")}).durum,
      403);
}

TEST(LanMedyaHttpSunucusu, TeslimButunIndirmeVeIlkParcadaKaydedilir) {
  Calisan c;
  const QString yedekUrl = c.url(QStringLiteral("/medya/") + c.s.bin.uuid) + QStringLiteral("&yedek=1&n=3&i=2");
  const auto range = [](const char *r) {
    return QStringList{QStringLiteral("-H"), QStringLiteral("Range: ") + QLatin1String(r)};
  };
  // A parallel backup download: the probe, the four ranges.
  for (const char *r : {"bytes=0-0", "bytes=0-249", "bytes=250-499", "bytes=500-749", "bytes=750-999"})
    EXPECT_EQ(curl(yedekUrl, range(r)).durum, 206) << r;
  // The records reach the hooks a moment after the answers, gathered.
  ASSERT_TRUE(bekleKadar([&] { return c.erisimler.size() >= 1 && c.gidenler.size() >= 1; }));
  ASSERT_EQ(c.erisimler.size(), 1);
  const LanSunucuKancalari::Erisim &e = c.erisimler[0];
  EXPECT_EQ(e.cihazId, QStringLiteral("kendi"));
  EXPECT_EQ(e.cihazAdi, QStringLiteral("kendi PC"));
  EXPECT_EQ(e.tur, LanSunucuKancalari::ErisimTuru::yedekleme);
  EXPECT_EQ(e.boyut, 1000);
  ASSERT_EQ(e.detaylar.size(), 1);
  EXPECT_EQ(e.detaylar[0].uuid, c.s.bin.uuid);
  EXPECT_EQ(e.detaylar[0].ad, QStringLiteral("bin.bin"));
  ASSERT_EQ(c.gidenler.size(), 1);
  EXPECT_EQ(c.gidenler[0].cihazId, QStringLiteral("kendi"));
  EXPECT_EQ(c.gidenler[0].dosyaAdi, QStringLiteral("bin.bin"));
  EXPECT_TRUE(c.gidenler[0].yedek);
  EXPECT_EQ(c.gidenler[0].tamam, 2);
  EXPECT_EQ(c.gidenler[0].toplam, 3);

  // A plain whole download: the access log only, as an opening on the same Wi-Fi.
  EXPECT_EQ(curl(c.url(QStringLiteral("/medya/") + c.s.bin.uuid)).durum, 200);
  ASSERT_TRUE(bekleKadar([&] { return c.erisimler.size() >= 2; }));
  ASSERT_EQ(c.erisimler.size(), 2);
  EXPECT_EQ(c.erisimler[1].tur, LanSunucuKancalari::ErisimTuru::karsiErisim);
  EXPECT_EQ(c.erisimler[1].detaylar.value(0).bilgi, QStringLiteral("açtı (aynı Wi-Fi)"));
  EXPECT_EQ(c.gidenler.size(), 1);
  // A head-only request, a refused or a missing file records nothing: the next record
  // is the whole download after them, and no outgoing row came.
  EXPECT_EQ(curl(c.url(QStringLiteral("/medya/") + c.s.bin.uuid), {QStringLiteral("-I")}).durum, 200);
  curl(c.url(QStringLiteral("/medya/") + c.s.bin.uuid, kKopukToken));
  curl(c.url(QStringLiteral("/medya/") + c.s.izlenmeyen.uuid));
  EXPECT_EQ(curl(c.url(QStringLiteral("/medya/") + c.s.kokte.uuid)).durum, 200);
  ASSERT_TRUE(bekleKadar([&] { return c.erisimler.size() >= 3; }));
  EXPECT_EQ(c.erisimler.size(), 3);
  EXPECT_EQ(c.erisimler[2].detaylar.value(0).uuid, c.s.kokte.uuid);
  EXPECT_EQ(c.gidenler.size(), 1);
}

// Opens a plain TCP connection to the server.
std::unique_ptr<QTcpSocket> baglan(quint16 port) {
  auto s = std::make_unique<QTcpSocket>();
  s->connectToHost(kIp, port);
  EXPECT_TRUE(s->waitForConnected(3000));
  return s;
}

TEST(LanMedyaHttpSunucusu, BaslikSiniriBaglantiSiniriVeDurdurma) {
  Calisan c;
  const QString u = c.url(QStringLiteral("/medya/") + c.s.bin.uuid);

  // A head under 16 KiB is served; one over it is answered 431 without the file, also when
  // it is far larger than the limit (the library's own 431, or closed).
  EXPECT_EQ(curl(u, {QStringLiteral("-H"), QStringLiteral("X-Dolgu: ") + QString(15 * 1024, u'a')}).durum, 200);
  EXPECT_EQ(curl(u, {QStringLiteral("-H"), QStringLiteral("X-Dolgu: ") + QString(17 * 1024, u'a')}).durum, 431);
  for (const int kib : {17, 40, 200}) {
    const CurlYaniti y = curl(u, {QStringLiteral("-H"), QStringLiteral("X-Dolgu: ") + QString(kib * 1024, u'a')});
    EXPECT_NE(y.durum, 200) << kib;
    EXPECT_FALSE(y.govde.contains(c.s.icerik.left(16))) << kib;
  }
  // A long query counts towards the head as well.
  EXPECT_NE(curl(u + QStringLiteral("&x=") + QString(17 * 1024, u'b')).durum, 200);

  // Of nine silent connections from one address, eight are held and one is closed at
  // once. The server's accepting threads take the nine in no set order, so which one is
  // closed is not looked at. They are held only until their head's deadline: on a machine
  // so loaded that the check comes later than that, their closing is right and not looked at.
  // The requests above must have left first: wait until a fresh connection is answered.
  ASSERT_TRUE(bekleKadar([&] { return curl(u).durum == 200; }, 5000));
  olaylariIsle(300);
  QElapsedTimer tutulan;
  tutulan.start();
  std::vector<std::unique_ptr<QTcpSocket>> soketler;
  for (unsigned i = 0; i <= LanMedyaHttpSunucusu::kKaynakBasinaEnFazla; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(kIp, c.sunucu->port());
    soketler.push_back(std::move(s));
  }
  const auto kapananlar = [&] {
    return std::count_if(soketler.begin(), soketler.end(),
                         [](const auto &k) { return k->state() == QAbstractSocket::UnconnectedState; });
  };
  EXPECT_TRUE(bekleKadar([&] { return kapananlar() >= 1; }, 5000));
  olaylariIsle(200);
  if (tutulan.elapsed() < (LanMedyaHttpSunucusu::kBaslikSuresiSn - 1) * 1000) {
    EXPECT_EQ(kapananlar(), 1);
  }
  // Another address still gets its eight.
  EXPECT_EQ(curl(u, {QStringLiteral("--interface"), QStringLiteral("127.0.0.9")}).durum, 200);
  soketler.clear();
  // Once they are gone the address is served again.
  EXPECT_TRUE(bekleKadar([&] { return curl(u).durum == 200; }, 5000));

  // Stopping frees the port and cuts what is open; a new start binds again and serves.
  auto acik = baglan(c.sunucu->port());
  const quint16 eskiPort = c.sunucu->port();
  c.sunucu->durdur();
  EXPECT_FALSE(c.sunucu->dinliyorMu());
  EXPECT_TRUE(bekleKadar([&] { return acik->state() == QAbstractSocket::UnconnectedState; }, 5000));
  EXPECT_EQ(curl(QStringLiteral("http://%1:%2/avatar").arg(kIp).arg(eskiPort)).durum, 0);
  ASSERT_TRUE(tamamla(c.sunucu->baslat()));
  EXPECT_EQ(curl(c.url(QStringLiteral("/medya/") + c.s.bin.uuid)).govde, c.s.icerik);
}

TEST(LanMedyaHttpSunucusu, ToplamBaglantiSiniri) {
  Calisan c;
  // Eight addresses fill the total with eight connections each; a ninth address is
  // refused too, and served again once one connection has gone.
  const unsigned adresSayisi = LanMedyaHttpSunucusu::kToplamEnFazla / LanMedyaHttpSunucusu::kKaynakBasinaEnFazla;
  std::vector<std::unique_ptr<QTcpSocket>> soketler;
  for (unsigned a = 0; a < adresSayisi; ++a)
    for (unsigned i = 0; i < LanMedyaHttpSunucusu::kKaynakBasinaEnFazla; ++i) {
      auto s = std::make_unique<QTcpSocket>();
      ASSERT_TRUE(s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(20 + a))));
      s->connectToHost(kIp, c.sunucu->port());
      ASSERT_TRUE(s->waitForConnected(3000));
      soketler.push_back(std::move(s));
    }
  olaylariIsle(200);
  const QStringList dokuzuncu{QStringLiteral("--interface"), QStringLiteral("127.0.0.40")};
  const QString u = c.url(QStringLiteral("/medya/") + c.s.bin.uuid);
  EXPECT_EQ(curl(u, dokuzuncu).durum, 0);
  for (const auto &k : soketler)
    EXPECT_EQ(k->state(), QAbstractSocket::ConnectedState);
  // A paired device's address has room of its own while the strangers' is full.
  c.s.tokenlar->adresEkle(QStringLiteral("127.0.0.41"));
  EXPECT_EQ(curl(u, {QStringLiteral("--interface"), QStringLiteral("127.0.0.41")}).durum, 200);
  soketler.pop_back();
  EXPECT_TRUE(bekleKadar([&] { return curl(u, dokuzuncu).durum == 200; }, 5000));
}

TEST(LanMedyaHttpSunucusu, YavasBaslikSuresindeKesilir) {
  Calisan c;
  // A client that sends its head a byte a second is never silent, yet it is closed once
  // its first head has taken kBaslikSuresiSn from the accept; a client that sent its head
  // whole meanwhile is answered.
  auto yavas = baglan(c.sunucu->port());
  yavas->write("GET /avatar HTTP/1.1\r\nHost: x\r\n");
  QElapsedTimer sure;
  sure.start();
  QTimer damla;
  QObject::connect(&damla, &QTimer::timeout, [&] {
    if (yavas->state() == QAbstractSocket::ConnectedState)
      yavas->write("X");
  });
  damla.start(1000);
  EXPECT_TRUE(bekleKadar([&] { return yavas->state() == QAbstractSocket::UnconnectedState; }, 20000));
  EXPECT_GE(sure.elapsed(), (LanMedyaHttpSunucusu::kBaslikSuresiSn - 1) * 1000);
  EXPECT_LT(sure.elapsed(), LanMedyaHttpSunucusu::kBostaSuresiSn * 1000);
  damla.stop();
  EXPECT_EQ(curl(c.url(QStringLiteral("/medya/") + c.s.bin.uuid)).durum, 200);
}

// ---- following a growing cache file

struct Takip {
  GeciciEv ev;
  Veritabani db;
  std::atomic<bool> aktif{true};
  LanMedyaHttpSunucusu sunucu{db, nullptr, nullptr, {}, secenekler()};
  QString yol = ev.yol() + QStringLiteral("/aktarim.bin");

  LanMedyaHttpSunucusu::Secenekler secenekler() {
    LanMedyaHttpSunucusu::Secenekler s;
    s.aktarimSuruyorMu = [this](const QString &anahtar) { return anahtar == u"k" && aktif.load(); };
    return s;
  }
  void ekle(const QByteArray &b) {
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(b);
  }
  // Everything the follower gives until it ends, and the blocks' largest size.
  std::pair<QByteArray, qint64> hepsi(LanMedyaHttpSunucusu::DosyaTakibi &t) {
    QByteArray tum;
    qint64 enBuyuk = 0;
    for (;;) {
      const std::optional<QByteArray> b = t.sonraki();
      EXPECT_TRUE(b.has_value());
      if (!b || b->isEmpty())
        break;
      enBuyuk = std::max<qint64>(enBuyuk, b->size());
      tum += *b;
    }
    return {tum, enBuyuk};
  }
};

TEST(LanMedyaHttpSunucusu, TakipBuyuyenDosyayiSonunaKadarOkur) {
  Takip t;
  const QByteArray veri = desen(700'000);
  t.ekle(veri.left(300'000));
  auto takip = t.sunucu.dosyadanTakip(t.yol, QStringLiteral("k"));
  // The writer adds the rest in chunks while the relay goes on; its last chunk lands
  // just before the relay ends, after the follower may have seen the old end.
  std::thread yazar([&] {
    for (qsizetype bas = 300'000; bas < 650'000; bas += 50'000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      t.ekle(veri.mid(bas, 50'000));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.ekle(veri.mid(650'000));
    t.aktif = false;
  });
  const auto [okunan, enBuyuk] = t.hepsi(*takip);
  yazar.join();
  EXPECT_EQ(okunan.size(), veri.size());
  EXPECT_TRUE(okunan == veri);
  EXPECT_LE(enBuyuk, LanMedyaHttpSunucusu::kTakipBlogu);
  // After the end it stays ended.
  EXPECT_EQ(takip->sonraki(), QByteArray());
}

TEST(LanMedyaHttpSunucusu, TakipBaskaAnahtarVeEksikDosya) {
  Takip t;
  t.ekle("yarım");
  // The relay of another key is not this one's: what is there, then the end.
  auto baska = t.sunucu.dosyadanTakip(t.yol, QStringLiteral("baska"));
  EXPECT_EQ(t.hepsi(*baska).first, QByteArray("yarım"));
  // A file that cannot be opened ends the stream with an error.
  auto eksik = t.sunucu.dosyadanTakip(t.ev.yol() + QStringLiteral("/yok.bin"), QStringLiteral("k"));
  EXPECT_EQ(eksik->sonraki(), std::nullopt);
  EXPECT_EQ(eksik->sonraki(), QByteArray());
}

} // namespace

// The server destroyed while curl's request waits for the database, the settings and
// the hooks' owner gone after it, and the database kept or gone as well (its answer
// still queued): the decision ends when the answer comes without touching any of them
// (the sanitizer build sees every such use), and curl gets no answer.
TEST(LanMedyaHttpSunucusu, SunucuGidinceBekleyenIstekSessizBiter) {
  struct Sahip {
    TercihDeposu depo;
    AyarlarServisi ayarlar{depo};
    QStringList olaylar;
    explicit Sahip(const QString &yol) : depo(yol) {}
  };
  for (const bool vtGider : {false, true}) {
    SCOPED_TRACE(vtGider ? "veritabanı da gidiyor" : "veritabanı kalıyor");
    auto s = std::make_unique<Sahne>();
    auto sahip = std::make_unique<Sahip>(s->ev.yol() + QStringLiteral("/sahip.json"));
    Sahip *o = sahip.get();
    LanSunucuKancalari k;
    k.erisim = [o](const LanSunucuKancalari::Erisim &) { o->olaylar << QStringLiteral("erisim"); };
    k.gidenBasladi = [o](const LanSunucuKancalari::Giden &) { o->olaylar << QStringLiteral("giden"); };
    LanMedyaHttpSunucusu::Secenekler sec;
    sec.port = 0;
    auto sunucu = std::make_unique<LanMedyaHttpSunucusu>(s->db, s->tokenlar, &sahip->ayarlar, k, sec);
    ASSERT_TRUE(tamamla(sunucu->baslat()));
    const QString url =
        QStringLiteral("http://%1:%2/medya/%3?yedek=1&token=%4").arg(kIp).arg(sunucu->port()).arg(s->bin.uuid, kToken);

    IsciTutucu tutucu(s->db);
    ASSERT_TRUE(tutucu.tutuyor());
    QProcess p;
    p.start(QStringLiteral("curl"),
            {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
             QStringLiteral("%{http_code}"), QStringLiteral("--max-time"), QStringLiteral("30"), url});
    // The item's row is asked for behind the held job.
    ASSERT_TRUE(bekleKadar([&] { return s->db.bekleyenIsSayisi() >= 1; }, 20000));

    sunucu.reset();
    sahip.reset();
    tutucu.birak();
    if (vtGider) {
      s.reset(); // runs the queued job; its answer arrives with the next events
      olaylariIsle(100);
    } else {
      // Every round trip lets the waiting decision take one more step.
      for (int i = 0; i < 8; ++i)
        tamamla(s->db.kullaniciSurumu());
    }
    ASSERT_TRUE(bekleKadar([&] { return p.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), "000");
  }
}
