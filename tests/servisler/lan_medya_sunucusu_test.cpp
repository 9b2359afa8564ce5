// The LAN media HTTP port over loopback: a real server of ours on 127.0.0.x:34804, with
// curl as the client, for the range table, the token, what may be served and the limits.
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan_guven_tokenlari.h"
#include "servisler/lan_medya_sunucusu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Both tokens are in the accepted set that Sahne gives the server; they differ only in the device
// row behind them. A token of 64 nines, used further down, is in neither the set nor the database.
const QString kToken = QString(64, u'7');
const QString kKopukToken = QString(64, u'8');

// Points KAVILO_LAN_ADRESI at one test's loopback address for the life of the object. The variable
// belongs to the whole process, so the tests create this before the server starts, and as the
// first object with cleanup it is restored last, after the server is gone.
class AdresKapsami {
public:
  explicit AdresKapsami(const QString &ip) : eski_(qgetenv("KAVILO_LAN_ADRESI")) {
    qputenv("KAVILO_LAN_ADRESI", ip.toLatin1());
  }
  ~AdresKapsami() {
    // qgetenv gives an empty array both for an unset variable and for an empty one, so either case
    // ends as unset.
    if (eski_.isEmpty())
      qunsetenv("KAVILO_LAN_ADRESI");
    else
      qputenv("KAVILO_LAN_ADRESI", eski_);
  }

private:
  QByteArray eski_;
};

// Creates the parent folders and replaces any earlier content; the file is closed when `f` goes
// out of scope. The fatal assertion is why this returns void, and it leaves only this function:
// the caller carries on after a failure.
void dosyaYaz(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
}

// Test bytes that reveal a wrong offset. With i * 7 alone the pattern would repeat every 256
// bytes; the i / 251 term shifts it. Offset 0 holds 0, offset 256 holds (1792 + 1) & 0xff = 1 and
// offset 500 holds (3500 + 1) & 0xff = 173, so a slice served from the wrong place does not match.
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

  // Returns the trimmed value of the first header with this name. `ad` must be lower case, because
  // curl() lowers the whole head, values included. A missing header gives an empty array, which is
  // what the range table compares with when no Content-Range is expected.
  QByteArray baslik(const QByteArray &ad) const {
    for (const QByteArray &s : basliklar.split('\n'))
      if (s.startsWith(ad + ':'))
        return s.mid(ad.size() + 1).trimmed();
    return {};
  }
};

// Runs curl against `url` while this thread's event loop keeps running (the server asks
// the UI thread for every decision).
CurlYaniti curl(const QString &url, const QStringList &ek = {}) {
  QTemporaryDir gecici;
  const QString govde = gecici.filePath(QStringLiteral("govde")), baslik = gecici.filePath(QStringLiteral("baslik"));
  QProcess p;
  // A local event loop instead of a blocking wait: waitForFinished would hold up the very thread
  // the server needs for its answers, and the request would run into curl's time limit.
  QEventLoop dongu;
  QObject::connect(&p, &QProcess::finished, &dongu, &QEventLoop::quit);
  // A curl that cannot be started never emits finished, so the error signal must end the loop too.
  QObject::connect(&p, &QProcess::errorOccurred, &dongu, &QEventLoop::quit);
  // Last resort only: curl gives up by itself after 15 s, before these 20 s are over. The loop is
  // the timer's context object, so a shot still pending is dropped when the function returns.
  QTimer::singleShot(20000, &dongu, &QEventLoop::quit);
  // Body and head go to files, so standard output carries nothing but the status code. curl prints
  // 000 when it got no HTTP answer, which toInt turns into 0.
  p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-o"), govde, QStringLiteral("-D"),
                                              baslik, QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                                              QStringLiteral("--max-time"), QStringLiteral("15")} +
                                      ek + QStringList{url});
  dongu.exec();
  CurlYaniti y;
  y.durum = p.readAllStandardOutput().trimmed().toInt();
  // Either file may be absent, for instance after a refused connection; the field then stays
  // empty.
  QFile g(govde), b(baslik);
  if (g.open(QIODevice::ReadOnly))
    y.govde = g.readAll();
  if (b.open(QIODevice::ReadOnly))
    y.basliklar = b.readAll().toLower().replace('\r', "");
  return y;
}

// One device with an active watched folder F (a 1000-byte item, an empty item and a
// link that leads out of F), a folder H that is not watched, and a remote item row.
// Paired: an own device (kToken) and a family device whose pairing was removed.
struct Sahne {
  // Member order matters: `depo` builds its path from `ev`, and `ayarlar` refers to `depo`.
  // Destruction runs the other way round, so the temporary home outlives everything declared after
  // it.
  GeciciEv ev;
  Veritabani db;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarlar{depo};
  std::shared_ptr<GuvenTokenKumesi> tokenlar = std::make_shared<GuvenTokenKumesi>(QStringList{kToken, kKopukToken});
  QString f, h;
  Oge bin, bos, disari, izlenmeyen, uzak;
  const QByteArray icerik = desen(1000);

  Sahne() {
    f = ev.yol() + QStringLiteral("/F");
    h = ev.yol() + QStringLiteral("/H");
    bin = ogeYap(f, QStringLiteral("bin.bin"), icerik);
    bos = ogeYap(f, QStringLiteral("bos.bin"), QByteArray());
    izlenmeyen = ogeYap(h, QStringLiteral("gizli.bin"), "H'nin dosyasi");
    // Only the row is written here, with size 0. A regular file at this path would keep
    // QFile::link from creating the link, whose target in H was written one line earlier.
    disari = ogeYap(f, QStringLiteral("disari.bin"), QByteArray(), false);
    QFile::link(h + QStringLiteral("/gizli.bin"), f + QStringLiteral("/disari.bin"));
    // The file does exist in the watched folder F, so a 404 for this item comes from the device id
    // in its row and not from a missing file.
    uzak = ogeYap(f, QStringLiteral("uzak.bin"), "bir eşin dosyası", true, QStringLiteral("uzak-cihaz"));
    // Only F gets a folder row; H has none, which is what makes its item unwatched.
    auto c = KlasorlerCompanion::insert(f);
    c.aktif = true;
    tamamla(db.klasorler().klasorEkle(c));

    auto kendi = CihazlarCompanion::insert(QStringLiteral("kendi"), QStringLiteral("Kendi"));
    kendi.katman = 0;
    kendi.guvenToken = kToken;
    tamamla(db.cihazlar().cihazKaydet(kendi));
    auto kopuk = CihazlarCompanion::insert(QStringLiteral("kopuk"), QStringLiteral("Kopuk"));
    kopuk.katman = 0;
    kopuk.guvenToken = kKopukToken;
    // This token stays in the accepted set, so being in the set is not enough: the removed pairing
    // in the device row has to turn the request away.
    kopuk.eslesmeKoptu = true;
    tamamla(db.cihazlar().cihazKaydet(kopuk));
  }

  // Stores an item row and, unless `yaz` is false, the file behind it. The uuid is derived from
  // path and device id together, and the row is saved before the function returns, so the item can
  // be requested at once.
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

// The token parameter is present even when the token is empty, so callers can append more with
// '&'. The three-argument arg() replaces all places in one pass; a percent sequence in the encoded
// token is therefore not taken for a placeholder.
QString url(const QString &ip, const QString &yol, const QString &token = kToken) {
  return QStringLiteral("http://%1:34804%2?token=%3").arg(ip, yol, QString::fromLatin1(QUrl::toPercentEncoding(token)));
}

TEST(LanMedyaSunucusu, RangeTablosuCurlIle) {
  const QString ip = QStringLiteral("127.0.0.61");
  AdresKapsami adres(ip);
  Sahne s;
  LanMedyaSunucusu sunucu(s.db, s.tokenlar, &s.ayarlar);
  ASSERT_TRUE(tamamla(sunucu.baslat()));

  // `bas` and `uzunluk` cut the expected body out of the scene's 1000 bytes; length 0 stands for
  // an empty body, as with 416 and the empty file.
  struct Durum {
    const char *range; // nullptr: none
    bool bosDosya;
    int durum;
    const char *icerikAraligi;
    qint64 bas, uzunluk;
  };
  // The last valid offset is 999. An end beyond it is cut: 100-5000 becomes 100-999, 900 bytes.
  // "-500" means the last 500 bytes, so 1000 - 500 = 500 is the start. Of several ranges only the
  // first is served, and an unknown unit is ignored. A start at 1000 or later gives 416, but an
  // empty file answers 200 to every range here.
  const Durum durumlar[] = {
      {nullptr, false, 200, "", 0, 1000},
      {"bytes=0-0", false, 206, "bytes 0-0/1000", 0, 1},
      {"bytes=500-", false, 206, "bytes 500-999/1000", 500, 500},
      {"bytes=100-5000", false, 206, "bytes 100-999/1000", 100, 900},
      {"bytes=-500", false, 206, "bytes 500-999/1000", 500, 500},
      {"bytes=0-99,200-299", false, 206, "bytes 0-99/1000", 0, 100},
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
    const CurlYaniti y = curl(url(ip, QStringLiteral("/medya/") + (d.bosDosya ? s.bos.uuid : s.bin.uuid)), ek);
    EXPECT_EQ(y.durum, d.durum);
    EXPECT_EQ(y.baslik("content-range"), QByteArray(d.icerikAraligi));
    EXPECT_EQ(y.baslik("content-length").toLongLong(), d.uzunluk);
    EXPECT_EQ(y.govde, s.icerik.mid(d.bas, d.uzunluk));
    if (d.durum != 416)
      EXPECT_EQ(y.baslik("content-type"), QByteArray("application/octet-stream"));
  }
  // The proxy route serves the item's own file; HEAD answers the head alone.
  EXPECT_EQ(curl(url(ip, QStringLiteral("/medya_proxy/") + s.bin.uuid)).govde, s.icerik);
  const CurlYaniti bas = curl(url(ip, QStringLiteral("/medya/") + s.bin.uuid), {QStringLiteral("-I")});
  EXPECT_EQ(bas.durum, 200);
  EXPECT_EQ(bas.baslik("content-length"), QByteArray("1000"));
}

TEST(LanMedyaSunucusu, TokenVeSunulabilirDosyalar) {
  const QString ip = QStringLiteral("127.0.0.62");
  AdresKapsami adres(ip);
  Sahne s;
  LogYakalayici log;
  QList<LanSunucuKancalari::Erisim> erisimler;
  LanSunucuKancalari k;
  // The hook writes to `erisimler` by reference, so that list is declared before the server and
  // outlives it.
  k.erisim = [&](const LanSunucuKancalari::Erisim &e) { erisimler << e; };
  LanMedyaSunucusu sunucu(s.db, s.tokenlar, &s.ayarlar, k);
  ASSERT_TRUE(tamamla(sunucu.baslat()));

  struct Durum {
    const char *ad;
    QString yol;
    QString token;
    int durum;
  };
  const QString m = QStringLiteral("/medya/");
  // Wrong tokens get 403 even with an unknown key or on a relay route, so the answer does not
  // reveal whether an item exists. Only with an accepted token do the reasons for 404 show. The
  // avatar needs no token: without one it answers 404 while the picture is missing, not 403.
  const Durum durumlar[] = {
      {"kabul edilen token", m + s.bin.uuid, kToken, 200},
      {"yanlış token", m + s.bin.uuid, QString(64, u'9'), 403},
      {"boş token", m + s.bin.uuid, QString(), 403},
      {"yanlış token, bilinmeyen anahtar", m + QString(32, u'a'), QStringLiteral("x"), 403},
      {"yanlış token, bozuk anahtar", m + QStringLiteral("../../etc/passwd"), QStringLiteral("x"), 403},
      {"eşleşmesi kopmuş cihaz", m + s.bin.uuid, kKopukToken, 403},
      {"bilinmeyen anahtar", m + QString(32, u'a'), kToken, 404},
      {"anahtar biçiminde değil", m + QStringLiteral("ABC"), kToken, 404},
      {"eşin satırı", m + s.uzak.uuid, kToken, 404},
      {"izlenmeyen klasör", m + s.izlenmeyen.uuid, kToken, 404},
      {"dışarı çıkan bağ", m + s.disari.uuid, kToken, 404},
      {"canlı aktarım", QStringLiteral("/video_akis/") + s.bin.uuid, kToken, 404},
      {"canlı aktarım, yanlış token", QStringLiteral("/ses_akis/") + s.bin.uuid, QStringLiteral("x"), 403},
      {"parçalı önbellek", QStringLiteral("/video_parca/") + s.bin.uuid, kToken, 404},
      {"bilinmeyen yol", QStringLiteral("/thumbnail/") + s.bin.uuid, kToken, 404},
      {"avatar yokken", QStringLiteral("/avatar"), QString(), 404},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const CurlYaniti y = curl(url(ip, d.yol, d.token));
    EXPECT_EQ(y.durum, d.durum);
    if (d.durum != 200)
      EXPECT_TRUE(y.govde.isEmpty());
  }
  // The relay routes say once that they are absent.
  EXPECT_EQ(log.say(QStringLiteral("parçalı önbellek")), 1);

  // Written while the server runs: the route that just answered 404 must now find the picture
  // without a restart.
  dosyaYaz(klasorler::destek() + QStringLiteral("/avatar/benim_sd.jpg"), "jpeg");
  const CurlYaniti avatar = curl(QStringLiteral("http://%1:34804/avatar").arg(ip));
  EXPECT_EQ(avatar.durum, 200);
  EXPECT_EQ(avatar.govde, QByteArray("jpeg"));
  EXPECT_EQ(avatar.baslik("content-type"), QByteArray("image/jpeg"));
  EXPECT_EQ(avatar.baslik("cache-control"), QByteArray("no-cache"));

  // A delivery is recorded for the whole file and for the first piece only.
  erisimler.clear();
  // Three requests, one record: the single byte 0-0 counts as a probe, 0-499 starts the delivery
  // and is recorded, and 500-999 merely continues it. The recorded size is the item's full 1000
  // bytes, not the 500 sent, and yedek=1 makes the record a backup.
  curl(url(ip, m + s.bin.uuid) + QStringLiteral("&yedek=1&n=3&i=2"), {QStringLiteral("-H"), QStringLiteral("Range: bytes=0-0")});
  curl(url(ip, m + s.bin.uuid) + QStringLiteral("&yedek=1&n=3&i=2"), {QStringLiteral("-H"), QStringLiteral("Range: bytes=0-499")});
  curl(url(ip, m + s.bin.uuid) + QStringLiteral("&yedek=1&n=3&i=2"), {QStringLiteral("-H"), QStringLiteral("Range: bytes=500-999")});
  ASSERT_EQ(erisimler.size(), 1);
  EXPECT_EQ(erisimler[0].cihazId, QStringLiteral("kendi"));
  EXPECT_EQ(erisimler[0].tur, LanSunucuKancalari::ErisimTuru::yedekleme);
  EXPECT_EQ(erisimler[0].boyut, 1000);
  ASSERT_EQ(erisimler[0].detaylar.size(), 1);
  EXPECT_EQ(erisimler[0].detaylar[0].uuid, s.bin.uuid);

  // No path, query or token is ever logged.
  for (const QString &satir : log.satirlar) {
    EXPECT_FALSE(satir.contains(kToken)) << satir.toStdString();
    EXPECT_FALSE(satir.contains(s.bin.uuid)) << satir.toStdString();
    EXPECT_FALSE(satir.contains(QStringLiteral("token="))) << satir.toStdString();
  }
}

TEST(LanMedyaSunucusu, SinirlarVeDurdurma) {
  const QString ip = QStringLiteral("127.0.0.63");
  AdresKapsami adres(ip);
  Sahne s;
  LanMedyaSunucusu sunucu(s.db, s.tokenlar, &s.ayarlar);
  ASSERT_TRUE(tamamla(sunucu.baslat()));
  const QString u = url(ip, QStringLiteral("/medya/") + s.bin.uuid);

  // A head under 16 KiB is served; one over it is refused and closed.
  EXPECT_EQ(curl(u, {QStringLiteral("-H"), QStringLiteral("X-Dolgu: ") + QString(12 * 1024, u'a')}).durum, 200);
  // The padding alone is 17 * 1024 = 17408 bytes, above the limit of 16384; the 12288 bytes before
  // it leave room for the rest of the head. Any status but 200 passes, including 0 for a
  // connection closed without an answer.
  const CurlYaniti buyuk = curl(u, {QStringLiteral("-H"), QStringLiteral("X-Dolgu: ") + QString(17 * 1024, u'a')});
  EXPECT_NE(buyuk.durum, 200);
  EXPECT_TRUE(buyuk.govde.isEmpty());

  // Eight silent connections from one address are held; a ninth is closed at once.
  std::vector<std::unique_ptr<QTcpSocket>> soketler;
  // Nothing is sent on these sockets. A successful connect proves only the TCP handshake; whether
  // the server keeps the connection shows in the state check after the ninth.
  for (unsigned i = 0; i < LanMedyaSunucusu::kKaynakBasinaEnFazla; ++i) {
    soketler.push_back(std::make_unique<QTcpSocket>());
    soketler.back()->connectToHost(ip, 34804);
    ASSERT_TRUE(soketler.back()->waitForConnected(3000));
  }
  QTcpSocket dokuzuncu;
  dokuzuncu.connectToHost(ip, 34804);
  // The ninth may connect first and be closed afterwards, so the test waits for the closed state
  // instead of expecting the connect to fail.
  EXPECT_TRUE(bekleKadar([&] { return dokuzuncu.state() == QAbstractSocket::UnconnectedState; }, 5000));
  // Sockets learn of a close only through the event loop; without this pause the eight could look
  // connected although the server had dropped them.
  olaylariIsle(200);
  for (const auto &k : soketler)
    EXPECT_EQ(k->state(), QAbstractSocket::ConnectedState);
  soketler.clear();

  // Stopping frees the port; a new start binds it again and serves.
  sunucu.durdur();
  EXPECT_FALSE(sunucu.dinliyorMu());
  // 0 means that curl got no HTTP answer at all, not an error status from a server still
  // listening.
  EXPECT_EQ(curl(u).durum, 0);
  ASSERT_TRUE(tamamla(sunucu.baslat()));
  EXPECT_EQ(curl(u).govde, s.icerik);
}

} // namespace
