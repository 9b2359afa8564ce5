// Pictures of an own device reached only over the internet sync, light and dark, for a
// person to look at: its folder list in the sync settings, its screen after the index
// refresh, and what this device sent to it. Two internet sync services with databases of
// their own talk over in-memory connections; the device is on no LAN. Each picture
// waits for what the other device answered.

#include "cekirdek/gorev.h"
#include "destek/internet_ikilisi.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_detay_ekrani.h"
#include "ekranlar/cihazlar/cihaz_giden_ogeler.h"
#include "ekranlar/cihazlar/cihaz_senkron_ayarlari.h"
#include "ekranlar/deneme_hucre_cizici.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/galeri/galeri_oge_karosu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kA = QStringLiteral("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");
const QString kB = QStringLiteral("b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2");

void kaydet(QWidget &w, const QString &ad, const char *tema) {
  olaylariIsle(300);
  const QImage resim = w.grab().toImage();
  ASSERT_FALSE(resim.isNull());
  const QString dosya = QDir(ciktiKlasoru())
                            .filePath(QStringLiteral("cihaz_internet_%1_%2_%3.png")
                                          .arg(ad, QString::fromLatin1(tema), QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

// A picture file of one colour with a mark, for a row's thumbnail.
QString resimYap(const QString &yol, QColor renk) {
  QImage r(240, 240, QImage::Format_RGB32);
  r.fill(renk);
  QPainter p(&r);
  p.setBrush(renk.lighter(150));
  p.setPen(Qt::NoPen);
  p.drawEllipse(60, 60, 120, 120);
  p.end();
  EXPECT_TRUE(r.save(yol));
  return yol;
}

} // namespace

TEST(CihazInternetGoruntuleri, KlasorlerGuncellemeVeGidenler) {
  InternetAgi ag;
  TercihDeposu depo(ag.ev.yol() + QStringLiteral("/tercihler.json"));
  tamamla(AppL10n::baslat(depo));
  gidenDepoAyarla(&depo);
  ag.ekle(kA);
  ag.ekle(kB);
  ag.satir(kA, kB, 0);
  ag.satir(kB, kA, 0, QStringLiteral("tumu"), false, QStringLiteral("Çalışma masası"));
  // A second folder of A's, backed up to B automatically.
  auto belgeler = KlasorlerCompanion::insert(ag.ev.yol() + QStringLiteral("/A/Belgeler"));
  belgeler.aktif = true;
  tamamla(ag.db(kA).klasorler().klasorEkle(belgeler));
  const std::vector<Klasor> klasorler = tamamla(ag.db(kA).klasorler().aktifKlasorler());
  ASSERT_EQ(klasorler.size(), 2u);
  auto ayar = SenkronAyarlariCompanion::insert(kB);
  ayar.klasorId = std::optional<qint64>(klasorler.back().id);
  ayar.otomatikYedek = true;
  tamamla(ag.db(kA).cihazlar().senkronAyariKaydet(ayar));
  for (int i = 0; i < 5; ++i)
    ag.oge(kA, QStringLiteral("masa_%1.jpg").arg(i), 1000 + i);
  // B's pictures, and A's copies of four of them.
  QDir().mkpath(ag.aygitlar[kB].klasor);
  const QColor renkler[] = {QColor(0xD9822B), QColor(0x3F6FD8), QColor(0x2E9E6A), QColor(0xB0457A)};
  for (int i = 0; i < 4; ++i) {
    const QString ad = QStringLiteral("yaz_%1.jpg").arg(i);
    const QString uuid = ag.oge(kB, ad, 2000 + i);
    OgeSorgulari::OgeAlanlari alan;
    alan.thumbnailYolu = resimYap(ag.aygitlar[kB].klasor + u'/' + ad, renkler[i]);
    tamamla(ag.db(kB).ogeler().ogeGuncelle(uuid, alan));
    auto kopya = OgelerCompanion::insert(OgeSorgulari::yerelUuidAdayi(ag.aygitlar[kA].klasor + u'/' + ad, 0),
                                         ag.aygitlar[kA].klasor, ad, QStringLiteral("resim"),
                                         QDateTime(QDate(2024, 7, 1 + i), QTime(10, 0)), QDateTime::currentDateTime());
    kopya.cihazId = QString();
    kopya.goreliYol = ad;
    kopya.boyut = 2000 + i;
    kopya.kaynakCihazId = kB;
    kopya.kaynakUuid = uuid;
    tamamla(ag.db(kA).ogeler().ogeKaydet(kopya));
  }
  internetSenkronYoluAyarla(&ag.s(kB));
  // The program's own cells, with their thumbnails; the other tests keep the plain drawer.
  Veritabani *bdb = &ag.db(kB);
  AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([bdb](QObject *e) { return new GaleriOgeKarosu(bdb, e); });
  // The LAN service is there, not started: A is simply not on the LAN.
  LanAgServisi lan;
  lanAg = &lan;

  for (auto [tema, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    SCOPED_TRACE(tema);
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    const Cihaz a = *tamamla(ag.db(kB).cihazlar().cihazGetir(kA));
    {
      CihazSenkronAyarlari s(ag.db(kB), a, kB, QStringLiteral("Dizüstü"));
      s.resize(480, 900);
      s.show();
      ASSERT_TRUE(bekleKadar([&] { return s.yuklendi() && s.karsiKlasorler().size() == 2; }));
      EXPECT_EQ(s.karsiKlasorler()[0].ad, u"F");
      EXPECT_EQ(s.karsiKlasorler()[1].ad, u"Belgeler");
      EXPECT_TRUE(s.karsiKlasorler()[1].otomatikYedek);
      kaydet(s, QStringLiteral("klasorler"), tema);
    }
    {
      CihazDetayEkrani e(ag.db(kB), a);
      e.resize(480, 900);
      e.show();
      ASSERT_TRUE(bekleKadar([&] { return !e.yenileniyor() && e.gidenler() && e.gidenler()->size() == 4; }));
      EXPECT_EQ(ag.satirlari(kB, kA).count(QStringLiteral("masa_")), 5);
      kaydet(e, QStringLiteral("detay"), tema);
    }
    {
      KarsiCihazaGidenlerEkrani g(ag.db(kB), a);
      g.resize(480, 520);
      g.show();
      ASSERT_TRUE(bekleKadar([&] { return g.anahtarlar() && g.anahtarlar()->size() == 4; }));
      EXPECT_EQ(g.eksik(), 0);
      olaylariIsle(1500);
      kaydet(g, QStringLiteral("gidenler"), tema);
    }
  }
  lanAg = nullptr;
  AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([](QObject *e) { return new DenemeHucreCizici(e); });
  internetSenkronYoluAyarla(nullptr);
  gidenDepoAyarla(nullptr);
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}
