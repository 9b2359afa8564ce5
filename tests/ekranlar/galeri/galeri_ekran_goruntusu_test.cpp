// Screenshots of the gallery over a generated folder of photos, videos, documents and
// audio, for a person to look at: day and folder grouping, narrow and wide. The cells
// come from the drawer factory in force (the plain test drawer when none is set).

#include "ekranlar/galeri/galeri_oge_karosu.h"
#include "ekranlar/galeri_test_yardim.h"
#include "l10n/app_l10n.h"
#include "veritabani/gun_etiketi_sorgulari.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Writes the files and returns their rows: pictures with their own file as thumbnail.
std::vector<OgelerCompanion> klasorUret(const QString &kok) {
  std::vector<OgelerCompanion> l;
  const QStringList klasorler{"Kamera", "Ekran Görüntüleri", "Belgeler", "Müzik"};
  int n = 0;
  for (int k = 0; k < klasorler.size(); ++k) {
    const QString klasor = kok + u'/' + klasorler[k];
    QDir().mkpath(klasor);
    for (int i = 0; i < 24; ++i, ++n) {
      static const char *turler[] = {"resim", "resim", "video", "dokuman", "ses"};
      static const char *uzantilar[] = {"jpg", "png", "mp4", "pdf", "mp3"};
      const int t = (k == 2) ? 3 : (k == 3) ? 4 : (i % 3 == 2 ? 2 : i % 2);
      const QString ad = QStringLiteral("%1_%2.%3")
                             .arg(klasorler[k].left(3).toLower())
                             .arg(i, 3, 10, QLatin1Char('0'))
                             .arg(uzantilar[t]);
      const QString yol = klasor + u'/' + ad;
      QFile f(yol);
      if (t <= 1) {
        QImage resim(240, 180, QImage::Format_RGB32);
        resim.fill(QColor::fromHsv((n * 37) % 360, 120, 200));
        QPainter p(&resim);
        p.drawText(resim.rect(), Qt::AlignCenter, ad);
        p.end();
        resim.save(yol);
      } else if (f.open(QIODevice::WriteOnly)) {
        f.write(QByteArray(2048 + n, 'x'));
        f.close();
      }
      auto r = test::galeriKaydi(QStringLiteral("g%1").arg(n), klasor, ad, turler[t],
                                 QDateTime(QDate(2025, 6, 1).addDays(-(n / 9)), QTime(18, 0).addSecs(-n * 60)));
      r.boyut = QFileInfo(yol).size();
      if (t <= 1)
        r.thumbnailYolu = yol;
      l.push_back(std::move(r));
    }
  }
  return l;
}

} // namespace

TEST(GaleriEkranGoruntusu, GunVeKlasorDarVeGenis) {
  test::GaleriOrtami o;
  // The program's own cells, with their thumbnails, for these pictures; the other tests
  // keep the plain drawer.
  AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([&o](QObject *e) { return new GaleriOgeKarosu(&o.vt, e); });
  struct DuzCiziciyeDon {
    ~DuzCiziciyeDon() {
      AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([](QObject *e) { return new test::DenemeHucreCizici(e); });
    }
  } donus;
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  o.kaydet(klasorUret(o.ev.yol() + QStringLiteral("/medya")));
  test::tamamla(
      o.vt.gunEtiketleri().gunEtiketiKaydet(o.ev.yol() + QStringLiteral("/medya/Kamera"), "2025-06-01", "Yaz başı 🌞"));
  struct Goruntu {
    const char *ad;
    QSize boyut;
    bool klasor;
  } goruntuler[] = {{"galeri_gun_genis", {1280, 720}, false},
                    {"galeri_gun_dar", {480, 800}, false},
                    {"galeri_klasor_genis", {1280, 720}, true},
                    {"galeri_klasor_dar", {480, 800}, true}};
  for (const auto &g : goruntuler) {
    AnaGaleriEkrani ekran(o.vt, {.baslik = "Tüm Medyalar", .filtreCubugu = true});
    ekran.resize(g.boyut);
    ekran.show();
    ASSERT_TRUE(test::bekleKadar([&] { return ekran.gorunenOgeler().size() == 96; }));
    if (g.klasor != ekran.klasorYerlesimi())
      ekran.yerlesimUygula(true, g.klasor, false);
    ASSERT_TRUE(test::bekleKadar([&] { return ekran.klasorYerlesimi() == g.klasor; }));
    test::olaylariIsle(1500); // the tiles' pictures decode on workers
    const QString yol = test::ciktiKlasoru() + u'/' + QString::fromLatin1(g.ad) + u'_' +
                        QGuiApplication::platformName() + QStringLiteral(".png");
    EXPECT_TRUE(ekran.grab().save(yol)) << yol.toStdString();
  }
}
