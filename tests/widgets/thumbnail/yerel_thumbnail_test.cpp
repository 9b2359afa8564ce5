// The local thumbnail's choice of result, its shared jobs, failures and repair, against the
// real thumbnail service and database on generated files.

#include "destek/test_ortami.h"
#include "turev/goruntu_cozucu.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// The real service, with its calls counted.
class SayanUretici final : public KucukResimUretici {
public:
  int sayi = 0;
  int yenileSayisi = 0;
  QCoro::Task<QString> uret(QString yol, QString tur, QString uuid, bool yenile) override {
    ++sayi;
    yenileSayisi += yenile ? 1 : 0;
    return gercek.uret(std::move(yol), std::move(tur), std::move(uuid), yenile);
  }
  QCoro::Task<qint64> sureAlMs(QString yol) override { return gercek.sureAlMs(std::move(yol)); }
  KucukResimServisi gercek;
};

struct Ortam {
  GeciciEv ev;
  QTemporaryDir d;
  Veritabani v;
  SayanUretici u;
  Ortam() { YerelThumbnailState::onbellegiBosalt(); }

  QString resim(const QString &ad, QColor renk = Qt::darkCyan) {
    QImage r(640, 480, QImage::Format_RGB32);
    r.fill(renk);
    const QString yol = d.filePath(ad);
    EXPECT_TRUE(r.save(yol, "JPG"));
    return yol;
  }
  Oge oge(const QString &uuid, const QString &ad, const QString &tur = u"resim"_qs) const {
    Oge o;
    o.uuid = uuid;
    o.klasorYolu = d.path();
    o.dosyaAdi = ad;
    o.tur = tur;
    o.boyut = QFileInfo(d.filePath(ad)).size();
    o.thumbHataBoyut = -1;
    return o;
  }
  bool bitti(const YerelThumbnailState &s) {
    return bekleKadar([&] { return s.durum() != YerelThumbnailState::Durum::Bekliyor; }, 15000);
  }
};

const QString kU1 = u"11111111111111111111111111111111"_qs;
const QString kU2 = u"22222222222222222222222222222222"_qs;

} // namespace

TEST(YerelThumbnail, SonucSecimiIsYapmadanKararVerir) {
  Ortam o;
  o.resim(u"a.jpg"_qs);
  Oge kayitli = o.oge(kU1, u"a.jpg"_qs);
  kayitli.thumbnailYolu = u"/bir/yer/a.jpg"_qs; // taken as it is, without looking at the file
  Oge hatali = o.oge(kU1, u"a.jpg"_qs);
  hatali.thumbHataBoyut = hatali.boyut;
  // A remote row's folder is the other device's: even when a file of that name exists
  // here, it is not this item's file and no thumbnail is made from it.
  Oge uzak = o.oge(kU1, u"a.jpg"_qs);
  uzak.cihazId = u"telefon"_qs;
  Oge bosYol = o.oge(kU1, QString());
  bosYol.klasorYolu.clear();
  const struct {
    const char *ad;
    Oge oge;
    YerelThumbnailState::Durum durum;
    QString yol;
  } durumlar[] = {
      {"kayıtlı yol", kayitli, YerelThumbnailState::Durum::Var, kayitli.thumbnailYolu},
      {"kayıtlı hata", hatali, YerelThumbnailState::Durum::Yok, QString()},
      {"uzak satır", uzak, YerelThumbnailState::Durum::Yok, QString()},
      {"yolu yok", bosYol, YerelThumbnailState::Durum::Yok, QString()},
  };
  for (const auto &d : durumlar) {
    YerelThumbnailState s(d.oge, &o.v, &o.u);
    EXPECT_EQ(s.durum(), d.durum) << d.ad;
    EXPECT_EQ(s.yol(), d.yol) << d.ad;
  }
  EXPECT_EQ(o.u.sayi, 0);
  EXPECT_EQ(YerelThumbnailState::onbellekBoyutu(), 0);

  // The file grew since the failure: it is tried again.
  hatali.boyut += 1;
  YerelThumbnailState yeni(hatali, &o.v, &o.u);
  ASSERT_TRUE(o.bitti(yeni));
  EXPECT_EQ(o.u.sayi, 1);
  EXPECT_EQ(yeni.durum(), YerelThumbnailState::Durum::Var);
}

TEST(YerelThumbnail, OnHucreBirUretimVeVeritabaninaKayit) {
  Ortam o;
  o.resim(u"b.jpg"_qs);
  const Oge oge = o.oge(kU2, u"b.jpg"_qs);
  std::vector<std::unique_ptr<YerelThumbnailState>> hucreler;
  for (int i = 0; i < 10; ++i)
    hucreler.push_back(std::make_unique<YerelThumbnailState>(oge, &o.v, &o.u));
  for (auto &h : hucreler)
    ASSERT_TRUE(o.bitti(*h));
  EXPECT_EQ(o.u.sayi, 1);
  const QString yol = hucreler.front()->yol();
  ASSERT_FALSE(yol.isEmpty());
  for (auto &h : hucreler)
    EXPECT_EQ(h->yol(), yol);
  EXPECT_EQ(o.v.turevler().bekleyenThumbnail(kU2), std::optional<QString>(yol));
  // A later cell gets the finished result at once; after the cache is emptied it asks again.
  YerelThumbnailState sonra(oge, &o.v, &o.u);
  EXPECT_EQ(sonra.yol(), yol);
  YerelThumbnailState::onbellegiBosalt();
  YerelThumbnailState bosalttiktanSonra(oge, &o.v, &o.u);
  ASSERT_TRUE(o.bitti(bosalttiktanSonra));
  EXPECT_EQ(o.u.sayi, 2);
}

TEST(YerelThumbnail, EksikDosyaVeUretilemeyenDosya) {
  Ortam o;
  // Missing file: empty result, and the table entry goes so a later cell tries again.
  {
    YerelThumbnailState s(o.oge(kU1, u"yok.jpg"_qs), &o.v, &o.u);
    ASSERT_TRUE(o.bitti(s));
    EXPECT_EQ(s.durum(), YerelThumbnailState::Durum::Yok);
    EXPECT_EQ(YerelThumbnailState::onbellekBoyutu(), 0);
    EXPECT_EQ(o.u.sayi, 0);
  }
  // A file that is no picture: the failure is recorded for its size.
  QFile bozuk(o.d.filePath(u"bozuk.jpg"_qs));
  ASSERT_TRUE(bozuk.open(QIODevice::WriteOnly));
  bozuk.write(QByteArray(3000, 'x'));
  bozuk.close();
  Oge oge = o.oge(kU2, u"bozuk.jpg"_qs);
  auto kayit = OgelerCompanion::insert(kU2, oge.klasorYolu, oge.dosyaAdi, oge.tur, QDateTime::currentDateTime(),
                                       QDateTime::currentDateTime());
  kayit.boyut = oge.boyut;
  tamamla(o.v.ogeler().ogeKaydet(kayit));
  YerelThumbnailState s(oge, &o.v, &o.u);
  ASSERT_TRUE(o.bitti(s));
  EXPECT_EQ(s.durum(), YerelThumbnailState::Durum::Yok);
  std::optional<Oge> satir;
  for (int i = 0; i < 40; ++i) { // the failure is written in a deferred batch
    olaylariIsle(100);
    satir = tamamla(o.v.ogeler().ogeGetir(kU2));
    if (satir && satir->thumbHataBoyut == oge.boyut)
      break;
  }
  ASSERT_TRUE(satir);
  EXPECT_EQ(satir->thumbHataBoyut, 3000);
}

TEST(YerelThumbnail, KirikKucukResimBirKezOnarilir) {
  Ortam o;
  o.resim(u"c.jpg"_qs, Qt::darkRed);
  // The stored thumbnail was cut short: it does not decode.
  QDir().mkpath(KucukResimServisi::thumbKlasoru());
  const QString kirik = KucukResimServisi::thumbKlasoru() + u'/' + kU1 + u".jpg"_qs;
  {
    QImage r(480, 360, QImage::Format_RGB32);
    r.fill(Qt::red);
    ASSERT_TRUE(r.save(kirik, "JPG"));
    QFile f(kirik);
    ASSERT_TRUE(f.resize(60));
  }
  ASSERT_TRUE(GoruntuCozucu::coz(kirik, 240).isNull());
  Oge oge = o.oge(kU1, u"c.jpg"_qs);
  oge.thumbnailYolu = kirik;
  YerelThumbnailState s(oge, &o.v, &o.u);
  ASSERT_EQ(s.durum(), YerelThumbnailState::Durum::Var);
  s.bozukOnar();
  s.bozukOnar(); // once per element
  ASSERT_TRUE(bekleKadar([&] { return o.u.sayi == 1 && s.durum() != YerelThumbnailState::Durum::Bekliyor; }));
  EXPECT_EQ(o.u.yenileSayisi, 1);
  ASSERT_EQ(s.durum(), YerelThumbnailState::Durum::Var);
  const QImage onarilan = GoruntuCozucu::coz(s.yol(), 240);
  ASSERT_FALSE(onarilan.isNull());
  EXPECT_EQ(onarilan.width(), 240);
  EXPECT_EQ(o.v.turevler().bekleyenThumbnail(kU1), std::optional<QString>(s.yol()));
  olaylariIsle(50);
  EXPECT_EQ(o.u.sayi, 1);
}
