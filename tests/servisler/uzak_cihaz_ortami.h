#pragma once

// Two devices over loopback for the remote-index and remote-thumbnail tests: device A runs
// our real sync server on its own address with a watched folder of items that have
// thumbnails; device B (this side) has A's row (family layer, the shared token, A's
// address as `sonIp`) and runs a real LAN service on an address of its own, which is told
// that A is online. Both databases live in one fresh home, so A's thumbnails lie under
// "thumbs/yerel" and B's downloads under "thumbs/uzak" of the same support folder.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/ag_yardim.h"
#include "servisler/indirme_sunuculari.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/yedek/cevrim_kontrol_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo::test {

inline const QString kUzakToken = QString(64, u'7');
inline const QString kUzakCihazId = QStringLiteral("cihaz-a");

// Accepts connections on the sync port of `ip`, counts them and closes each at once.
class KayitliDinleyici {
public:
  explicit KayitliDinleyici(const QString &ip, quint16 port = CevrimKontrolServisi::kLanSenkronPortu) {
    EXPECT_TRUE(sunucu_.listen(QHostAddress(ip), port));
    QObject::connect(&sunucu_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *s = sunucu_.nextPendingConnection()) {
        ++baglanti;
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        s->abort();
        s->deleteLater();
      }
    });
  }
  int baglanti = 0;

private:
  QTcpServer sunucu_;
};

// B's LAN service on `ip`, discovery's beacons kept on the same address.
class LanServisiB {
public:
  LanServisiB(const QString &ip, Veritabani &db)
      : adres_(ip), servis_(LanKesifServisi::Ayarlar{QHostAddress(ip), {QHostAddress(ip)}}) {
    LanAgBaglantilari b;
    b.kuyrukKancalari = false;
    b.medyaPortu = bosPort(ip);
    tamamla(servis_.baslat(QStringLiteral("B"), QStringLiteral("cihaz-b"), db, nullptr, std::move(b)));
    olaylariIsle(200); // the first polling pass ends before devices are marked by hand
  }
  // The device counts as on the LAN now.
  void cevrimici(const QString &cihazId) {
    LanAgServisi::manuelCevrimiciIsaretle(cihazId);
    EXPECT_TRUE(bekleKadar([&] { return LanAgServisi::cihazLanUzerindeMi(cihazId); }, 5000));
  }

private:
  AdresKapsami adres_;
  LanAgServisi servis_;
};

// A JPEG of one colour with a label, as a thumbnail file.
inline QByteArray ornekThumbnail(int n) {
  QImage resim(160, 120, QImage::Format_RGB32);
  resim.fill(QColor::fromHsv((n * 47) % 360, 150, 210));
  QPainter p(&resim);
  p.setPen(Qt::white);
  p.drawText(resim.rect(), Qt::AlignCenter, QStringLiteral("A%1").arg(n));
  p.end();
  QByteArray veri;
  QBuffer tampon(&veri);
  tampon.open(QIODevice::WriteOnly);
  resim.save(&tampon, "JPG", 80);
  return veri;
}

struct UzakCihazOrtami {
  GeciciEv ev;
  AgOrtami ag;
  Veritabani dbA{ev.yol() + QStringLiteral("/a.sqlite")};
  Veritabani dbB{ev.yol() + QStringLiteral("/b.sqlite")};
  QString adresA, klasor;
  std::unique_ptr<LanSenkronSunucusu> sunucu;
  std::unique_ptr<LanServisiB> lanB;
  // Requests of index and thumbnail answers the server began (its outgoing-row hook).
  std::shared_ptr<int> bilgiIstekleri = std::make_shared<int>(0);
  // Runs when the server begins such an answer (set it before the request).
  std::shared_ptr<std::function<void()>> bilgiKancasi = std::make_shared<std::function<void()>>();

  // A's server on `a` (empty: none), B's LAN service on `b`, A's row in B with `sonIp`
  // `a` (or `sonIp` when given).
  UzakCihazOrtami(const QString &a, const QString &b, std::optional<QString> sonIp = std::nullopt) : adresA(a) {
    UzakCihazErisimDurumu::testIcinSifirla();
    UzakLanErisimDurumu::testIcinSifirla();
    klasor = ev.yol() + QStringLiteral("/A-klasor");
    QDir().mkpath(klasor);
    auto c = CihazlarCompanion::insert(kUzakCihazId, QStringLiteral("A"));
    c.katman = 1;
    c.guvenToken = kUzakToken;
    c.sonIp = sonIp.value_or(a);
    tamamla(dbB.cihazlar().cihazKaydet(c));
    if (!a.isEmpty()) {
      AdresKapsami adres(a);
      auto k = KlasorlerCompanion::insert(klasor);
      k.aktif = true;
      tamamla(dbA.klasorler().klasorEkle(k));
      auto bc = CihazlarCompanion::insert(QStringLiteral("cihaz-b"), QStringLiteral("B"));
      bc.katman = 0;
      bc.guvenToken = kUzakToken;
      tamamla(dbA.cihazlar().cihazKaydet(bc));
      auto tokenlar = std::make_shared<GuvenTokenKumesi>(QStringList{kUzakToken});
      LanSunucuKancalari kancalar;
      kancalar.gidenBasladi = [n = bilgiIstekleri, k = bilgiKancasi](const LanSunucuKancalari::Giden &g) {
        if (!g.bilgi)
          return;
        ++*n;
        if (*k)
          (*k)();
      };
      sunucu = std::make_unique<LanSenkronSunucusu>(dbA, tokenlar, nullptr, std::move(kancalar));
      EXPECT_TRUE(tamamla(sunucu->baslat()));
    }
    if (!b.isEmpty())
      lanB = std::make_unique<LanServisiB>(b, dbB);
  }
  ~UzakCihazOrtami() {
    olaylariIsle(100);
    lanB.reset();
    sunucu.reset();
    UzakCihazErisimDurumu::testIcinSifirla();
    UzakLanErisimDurumu::testIcinSifirla();
  }

  static QString anahtar(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }
  static QDateTime tarih(int n) { return QDateTime(QDate(2025, 3, 1), QTime(8, 0)).addSecs(qint64(n) * 3600); }

  // Items 0..n-1 of A (item n newer than n-1), each with a thumbnail in A's thumbnail
  // folder; with `bSatiri`, B's row of each (what an index pull would have merged),
  // without a thumbnail.
  void ogeler(int n, bool bSatiri = true) {
    std::vector<OgelerCompanion> a, b;
    const QString thumbs = klasorler::destek() + QStringLiteral("/thumbs/yerel/");
    QDir().mkpath(thumbs);
    for (int i = 0; i < n; ++i) {
      const QString ad = QStringLiteral("resim_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
      const QString thumb = thumbs + anahtar(i) + QStringLiteral(".jpg");
      QFile f(thumb);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(ornekThumbnail(i));
      f.close();
      QFile dosya(klasor + u'/' + ad);
      EXPECT_TRUE(dosya.open(QIODevice::WriteOnly));
      dosya.write("r");
      dosya.close();
      auto k = OgelerCompanion::insert(anahtar(i), klasor, ad, QStringLiteral("resim"), tarih(i), tarih(i));
      k.cihazId = QString();
      k.goreliYol = ad;
      k.boyut = 1;
      k.thumbnailYolu = thumb;
      a.push_back(k);
      if (bSatiri) {
        auto r = OgelerCompanion::insert(anahtar(i), klasor, ad, QStringLiteral("resim"), tarih(i), tarih(i));
        r.cihazId = kUzakCihazId;
        r.goreliYol = ad;
        r.boyut = 1'800'000 + qint64(i) * 37'000; // as the peer's file would be
        b.push_back(r);
      }
    }
    tamamla(dbA.ogeler().ogeleriTopluKaydet(std::move(a)), 60000);
    if (bSatiri)
      tamamla(dbB.ogeler().ogeleriTopluKaydet(std::move(b)), 60000);
  }

  Cihaz cihazA() { return *tamamla(dbB.cihazlar().cihazGetir(kUzakCihazId)); }
  std::vector<Oge> bSatirlari() { return tamamla(dbB.ogeler().uzakCihazOgeleri(kUzakCihazId)); }
  // The remote thumbnails B holds, as item keys.
  static QStringList uzakThumbnailler() {
    QStringList l;
    for (const QString &a : QDir(klasorler::destek() + QStringLiteral("/thumbs/uzak")).entryList(QDir::Files))
      l << a.chopped(4);
    l.sort();
    return l;
  }
};

} // namespace kavilo::test
