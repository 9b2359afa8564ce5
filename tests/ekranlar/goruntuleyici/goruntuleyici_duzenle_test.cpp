// The viewer's edit action: shown for a local image and not for a paired device's, it
// opens the photo editor on the current file, and a replace writes the row's new size
// and an empty thumbnail path while the viewer stays on the edited item.

#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/goruntuleyici_test_yardim.h"
#include "kabuk/gezgin.h"
#include "veritabani/oge_sorgulari.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"

#include <QDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(GoruntuleyiciDuzenle, YerelResimDuzenlenirUzaktakiDuzenlenmez) {
  test::GeciciEv ev;
  QTemporaryDir d;
  ASSERT_TRUE(test::jpegYaz(d.filePath("a.jpg"), test::desenli({320, 240})));
  const qint64 eskiBoyut = QFileInfo(d.filePath("a.jpg")).size();
  std::vector<OgelerCompanion> l;
  l.push_back(test::galeriKaydi("a", d.path(), "a.jpg", "resim", QDateTime(QDate(2024, 3, 2), QTime(12, 0))));
  auto uzak = test::galeriKaydi("u", d.path(), "u.jpg", "resim", QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
  uzak.cihazId = QStringLiteral("esli");
  test::GoruntuleyiciOrtami o(std::move(l));
  o.kaydet({uzak});

  // a paired device's image: no edit button
  const std::optional<Oge> u = test::tamamla(o.vt.ogeler().ogeGetir(QStringLiteral("u")));
  ASSERT_TRUE(u);
  {
    MedyaGoruntuleyiciEkrani uzakta(o.vt, std::make_shared<const std::vector<Oge>>(std::vector<Oge>{*u}), 0);
    EXPECT_FALSE(uzakta.duzenlenebilir());
    EXPECT_TRUE(uzakta.duzenleDugmesi()->isHidden());
  }

  const int i = o.indeksi("a");
  ASSERT_GE(i, 0);
  MedyaGoruntuleyiciEkrani *v = o.dokun(i, false);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->duzenlenebilir());
  EXPECT_FALSE(v->duzenleDugmesi()->isHidden());
  // A thumbnail the gallery made after the viewer took its list: the row alone holds it.
  const QString kucuk = d.filePath("kucuk.jpg");
  ASSERT_TRUE(test::jpegYaz(kucuk, test::desenli({64, 48})));
  OgeSorgulari::OgeAlanlari k;
  k.thumbnailYolu = kucuk;
  test::tamamla(o.vt.ogeler().ogeGuncelle(QStringLiteral("a"), k));
  v->duzenleDugmesi()->click();
  ResimDuzenleEkrani *e = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (e = qobject_cast<ResimDuzenleEkrani *>(o.gezgin->ustSayfa())); }));
  ASSERT_TRUE(test::bekleKadar([&] { return !e->oturum().resim().isNull(); }));
  e->aracDegistir(AracTip::kalem);
  e->oturum().cizimBaslat({10, 10});
  e->oturum().cizimGuncelle({200, 200});
  e->oturum().cizimBitir();
  QPointer<ResimDuzenleEkrani> izle(e);
  static_cast<QToolButton *>(e->kaydetDugmesi())->click();
  QDialog *soru = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (soru = e->window()->findChild<QDialog *>("duzenleKayitDialogu")); }));
  soru->findChild<QPushButton *>("uzerine")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return izle.isNull(); }));
  std::optional<Oge> yeni;
  ASSERT_TRUE(test::bekleKadar([&] {
    yeni = test::tamamla(o.vt.ogeler().ogeGetir(QStringLiteral("a")));
    return yeni && yeni->boyut == QFileInfo(d.filePath("a.jpg")).size();
  }));
  EXPECT_NE(QFileInfo(d.filePath("a.jpg")).size(), eskiBoyut); // replaced: new pixels
  EXPECT_TRUE(yeni->thumbnailYolu.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(kucuk)); // made again from the new pixels, not found again
  EXPECT_EQ(o.goruntuleyici(), v); // the viewer stays on the edited item
  // and its page shows the new pixels: the pen's red where the stroke crossed the blue half
  ASSERT_TRUE(test::bekleKadar([&] {
    const YakinlastirilabilirResim *r = v->resimGorunumu(v->guncelIndex());
    if (!r || !r->resimVar())
      return false;
    const QImage g = r->resim().scaled(320, 240);
    for (int y = 175; y <= 185; ++y)
      for (int x = 175; x <= 185; ++x)
        if (const QColor c = g.pixelColor(x, y); c.red() > c.blue() + 60)
          return true;
    return false;
  })) << "düzenlenen sayfa yeni resmi göstermiyor";
}
