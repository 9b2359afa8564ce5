// The remote index refresh against our real sync server over loopback (and a listener
// that only counts connections): who is contacted, what a re-pairing wipes and in which
// order; off the LAN, over two real internet sync services, the thumbnails it brings.
#include "destek/internet_ikilisi.h"
#include "servisler/internet_erisim.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/thumbnail_arsivi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/uzak_cihaz_ortami.h"
#include "servisler/yedek/uzak_indeks_servisi.h"
#include "servisler/yedek/uzak_thumbnail_on_cek_servisi.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

void yaz(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

} // namespace

// A device on the LAN with a broken pairing or without a token is not contacted, by one
// refresh or by the refresh of all; the same device paired is.
TEST(UzakIndeks, KopukEslesmeKimseyeSormaz) {
  UzakCihazOrtami o(QString(), QStringLiteral("127.0.0.83"), QStringLiteral("127.0.0.82"));
  KayitliDinleyici dinleyici(QStringLiteral("127.0.0.82"));
  o.lanB->cevrimici(kUzakCihazId);
  struct Durum {
    const char *ad;
    bool kopuk;
    QString token;
  };
  const std::vector<Durum> tablo = {{"kopuk", true, kUzakToken}, {"tokensiz", false, QString()}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    auto c = CihazlarCompanion::insert(kUzakCihazId, QStringLiteral("A"));
    c.katman = 1;
    c.guvenToken = d.token;
    c.sonIp = QStringLiteral("127.0.0.82");
    c.eslesmeKoptu = d.kopuk;
    tamamla(o.dbB.cihazlar().cihazKaydet(c));
    EXPECT_EQ(tamamla(uzakIndeksiTazele(o.dbB, o.cihazA())), 0);
    EXPECT_EQ(tamamla(uzakIndeksiTazele(o.dbB, o.cihazA(), true)), 0);
    tamamla(tumUzakIndeksleriTazele(o.dbB));
    olaylariIsle(200);
    EXPECT_EQ(dinleyici.baglanti, 0);
  }
  // Paired again: the refresh goes to its address (the listener drops it: nothing new).
  auto c = CihazlarCompanion::insert(kUzakCihazId, QStringLiteral("A"));
  c.katman = 1;
  c.guvenToken = kUzakToken;
  c.sonIp = QStringLiteral("127.0.0.82");
  tamamla(o.dbB.cihazlar().cihazKaydet(c));
  EXPECT_EQ(tamamla(uzakIndeksiTazele(o.dbB, o.cihazA())), 0);
  EXPECT_EQ(dinleyici.baglanti, 1);
  tamamla(tumUzakIndeksleriTazele(o.dbB));
  EXPECT_EQ(dinleyici.baglanti, 2);
  EXPECT_TRUE(bekleKadar([] { return !UzakThumbnailOnCekServisi::calisiyorMu(kUzakCihazId); }, 5000));
}

// After a re-pairing every stored item of the device is gone and its remote thumbnails
// are deleted before the pull begins; the pull is whole although the stored stamp lies in
// the future; a thumbnail path outside the remote-thumbnail folder is never deleted.
TEST(UzakIndeks, EslesmeSonrasiSilipYenidenCeker) {
  UzakCihazOrtami o(QStringLiteral("127.0.0.84"), QStringLiteral("127.0.0.85"));
  o.ogeler(5, false);
  o.lanB->cevrimici(kUzakCihazId);
  const QString uzak = klasorler::destek() + QStringLiteral("/thumbs/uzak/");
  const QString eskiAyni = uzak + UzakCihazOrtami::anahtar(0) + QStringLiteral(".jpg");
  const QString eskiGiden = uzak + QString(32, u'f') + QStringLiteral(".jpg");
  const QString disarida = o.ev.yol() + QStringLiteral("/kullanici.jpg");
  yaz(eskiAyni, "eski");
  yaz(eskiGiden, "eski");
  yaz(disarida, "kullanıcının");
  std::vector<OgelerCompanion> eskiler;
  const std::vector<std::pair<QString, QString>> satirlar = {
      {UzakCihazOrtami::anahtar(0), eskiAyni}, {QString(32, u'f'), eskiGiden}, {QString(32, u'e'), disarida}};
  for (const auto &[anahtar, thumb] : satirlar) {
    auto r = OgelerCompanion::insert(anahtar, QStringLiteral("/A"), QStringLiteral("eski.jpg"), QStringLiteral("resim"),
                                     UzakCihazOrtami::tarih(0), UzakCihazOrtami::tarih(0));
    r.cihazId = kUzakCihazId;
    r.thumbnailYolu = thumb;
    eskiler.push_back(r);
  }
  tamamla(o.dbB.ogeler().ogeleriTopluKaydet(std::move(eskiler)));
  tamamla(o.dbB.cihazlar().cihazIndeksDamgasiGuncelle(kUzakCihazId, 4'102'444'800'000)); // 2100

  // A plain refresh asks only for changes since the stamp: nothing new, nothing wiped.
  EXPECT_EQ(tamamla(uzakIndeksiTazele(o.dbB, o.cihazA()), 30000), 0);
  EXPECT_EQ(o.bSatirlari().size(), 3u);
  EXPECT_TRUE(bekleKadar([] { return !UzakThumbnailOnCekServisi::calisiyorMu(kUzakCihazId); }, 5000));

  std::vector<bool> istekteVarlar;
  *o.bilgiKancasi = [&] {
    if (istekteVarlar.empty())
      istekteVarlar = {QFile::exists(eskiAyni), QFile::exists(eskiGiden)};
  };
  EXPECT_EQ(tamamla(eslesmeSonrasiIndeksTazele(o.dbB, o.cihazA()), 30000), 5);
  EXPECT_EQ(istekteVarlar, (std::vector<bool>{false, false}));
  QStringList anahtarlar;
  for (const Oge &g : o.bSatirlari()) {
    anahtarlar << g.uuid;
    if (g.uuid == UzakCihazOrtami::anahtar(0)) {
      EXPECT_EQ(g.dosyaAdi, QStringLiteral("resim_000.jpg"));
    }
  }
  anahtarlar.sort();
  QStringList beklenen;
  for (int i = 0; i < 5; ++i)
    beklenen << UzakCihazOrtami::anahtar(i);
  EXPECT_EQ(anahtarlar, beklenen);
  EXPECT_FALSE(QFile::exists(eskiGiden));
  EXPECT_EQ(oku(disarida), QByteArray("kullanıcının"));
  // The prefetch the pull started brings the new thumbnails, A's own.
  EXPECT_TRUE(bekleKadar(
      [&] {
        return !UzakThumbnailOnCekServisi::calisiyorMu(kUzakCihazId) && UzakCihazOrtami::uzakThumbnailler() == beklenen;
      },
      10000));
  EXPECT_EQ(oku(eskiAyni), oku(klasorler::destek() + QStringLiteral("/thumbs/yerel/") + UzakCihazOrtami::anahtar(0) +
                               QStringLiteral(".jpg")));
  *o.bilgiKancasi = {};
}

// A device reached over the internet road only: the refresh pulls its index there and
// the thumbnail prefetch follows on the same road, so the device's screens get its own
// thumbnails (the LAN road's pull did this, the internet road's did not).
TEST(UzakIndeks, InternettenCekimKucukResimleriGetirir) {
  const QString kA(32, u'a'), kB(32, u'b');
  UzakCihazErisimDurumu::testIcinSifirla();
  InternetAgi ag;
  ag.ekle(kA);
  ag.ekle(kB);
  ag.satir(kA, kB, 0);
  ag.satir(kB, kA, 0);
  const QString thumbs = klasorler::destek() + QStringLiteral("/thumbs/yerel");
  QStringList anahtarlar;
  for (int i = 0; i < 3; ++i) {
    const QString uuid = ag.oge(kA, QStringLiteral("r%1.jpg").arg(i), 100 + i);
    const QString t = thumbs + QStringLiteral("/r%1.jpg").arg(i);
    yaz(t, QByteArray("kucuk resim ") + QByteArray::number(i));
    OgeSorgulari::OgeAlanlari a;
    a.thumbnailYolu = t;
    tamamla(ag.db(kA).ogeler().ogeGuncelle(uuid, a));
    anahtarlar << uuid;
  }
  internetSenkronYoluAyarla(&ag.s(kB));
  internetErisimKaynagiAyarla(&ag.s(kB));
  const Cihaz a = *tamamla(ag.db(kB).cihazlar().cihazGetir(kA));
  EXPECT_EQ(tamamla(uzakIndeksiTazele(ag.db(kB), a), 30000), 3);
  auto geldi = [&] {
    for (int i = 0; i < 3; ++i) {
      const std::optional<Oge> o = tamamla(ag.db(kB).ogeler().ogeGetir(anahtarlar[i]));
      const QString yol = uzakThumbnailKlasoru() + u'/' + anahtarlar[i] + QStringLiteral(".jpg");
      if (!o || o->thumbnailYolu != yol || oku(yol) != QByteArray("kucuk resim ") + QByteArray::number(i))
        return false;
    }
    return true;
  };
  EXPECT_TRUE(bekleKadar(geldi, 20000));
  EXPECT_TRUE(bekleKadar([&] { return !UzakThumbnailOnCekServisi::calisiyorMu(kA); }, 5000));
  internetErisimKaynagiAyarla(nullptr);
  internetSenkronYoluAyarla(nullptr);
}
