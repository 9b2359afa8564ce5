// The gallery's slideshow on the fake clock with real files: a photo's time, pausing,
// the arrow keys at both ends, a real ffmpeg clip that moves on at its end, an engine
// that was opening when the screen closed, and the gallery's start (no candidates, the
// interval dialog, a paired device's item sending the list to the viewer).

#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri_test_yardim.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/goruntuleyici/slayt_gosterisi_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/video_motoru.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/video_klipleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

struct SlaytOrtami : test::GaleriOrtami {
  QString klasor = ev.yol() + "/Resimler";

  Oge oge(const QString &ad, const QString &tur, int sira, const QString &cihazId = {}) {
    Oge o;
    o.uuid = QStringLiteral("s%1").arg(sira);
    o.klasorYolu = klasor;
    o.dosyaAdi = ad;
    o.goreliYol = ad;
    o.tur = tur;
    o.cihazId = cihazId;
    o.tarih = QDateTime(QDate(2024, 3, 1), QTime(10, 0)).addSecs(-sira);
    return o;
  }
  Oge foto(int sira) {
    QDir().mkpath(klasor);
    const QString ad = QStringLiteral("f%1.png").arg(sira);
    QImage r(40, 30, QImage::Format_RGB32);
    r.fill(QColor::fromHsv(sira * 60 % 360, 200, 200));
    EXPECT_TRUE(r.save(klasor + "/" + ad));
    return oge(ad, "resim", sira);
  }
  std::unique_ptr<SlaytGosterisiEkrani> ac(std::vector<Oge> l, int saniye) {
    auto e = std::make_unique<SlaytGosterisiEkrani>(std::move(l), saniye);
    e->resize(320, 240);
    e->show();
    return e;
  }
};

void tus(QWidget *w, Qt::Key k) {
  QKeyEvent bas(QEvent::KeyPress, k, Qt::NoModifier);
  QApplication::sendEvent(w, &bas);
}

} // namespace

TEST(SlaytGosterisi, FotolarSuresindeGecerVeSondaKapanir) {
  SlaytOrtami o;
  auto e = o.ac({o.foto(0), o.foto(1), o.foto(2)}, 7);
  // Item k shows from k × 7 s; the screen closes at 21 s.
  const struct {
    qint64 ms;
    int indeks;
    bool kapandi;
  } adimlar[] = {{0, 0, false},     {6999, 0, false},  {7000, 1, false}, {13999, 1, false},
                 {14000, 2, false}, {20999, 2, false}, {21000, 2, true}};
  qint64 simdi = 0;
  for (const auto &a : adimlar) {
    o.sahte.ilerlet(a.ms - simdi);
    simdi = a.ms;
    test::olaylariIsle();
    EXPECT_EQ(e->indeks(), a.indeks) << a.ms;
    EXPECT_EQ(e->kapandi(), a.kapandi) << a.ms;
  }
  EXPECT_FALSE(e->isVisible());
}

TEST(SlaytGosterisi, DuraklatmaTamSureVerirTuslarUclarda) {
  SlaytOrtami o;
  auto e = o.ac({o.foto(0), o.foto(1), o.foto(2)}, 7);
  ASSERT_TRUE(test::bekleKadar([&] { return !e->resim().isNull(); }));
  EXPECT_EQ(e->konumMetni(), "1 / 3");
  o.sahte.ilerlet(5000);
  tus(e.get(), Qt::Key_Space);
  EXPECT_TRUE(e->duraklatildi());
  o.sahte.ilerlet(60'000);
  EXPECT_EQ(e->indeks(), 0);
  tus(e.get(), Qt::Key_Space);
  o.sahte.ilerlet(6999); // the 5 s before the pause do not count
  EXPECT_EQ(e->indeks(), 0);
  o.sahte.ilerlet(1);
  EXPECT_EQ(e->indeks(), 1);

  tus(e.get(), Qt::Key_Left);
  EXPECT_EQ(e->indeks(), 0);
  tus(e.get(), Qt::Key_Left); // the first item: nothing
  EXPECT_EQ(e->indeks(), 0);
  EXPECT_FALSE(e->kapandi());
  tus(e.get(), Qt::Key_Right);
  tus(e.get(), Qt::Key_Right);
  EXPECT_EQ(e->indeks(), 2);
  EXPECT_EQ(e->konumMetni(), "3 / 3");
  tus(e.get(), Qt::Key_Right); // the last item: closes
  EXPECT_TRUE(e->kapandi());
}

TEST(SlaytGosterisi, VideoSonundaIlerlerKapanirkenMotorKalmaz) {
  SlaytOrtami o;
  test::videoTestOrtami();
  qputenv("KAVILO_MPV_AO", "null");
  QDir().mkpath(o.klasor);
  ASSERT_TRUE(test::renkliKlip(o.klasor + "/v.mp4", 3, 10));
  const int onceki = VideoMotoru::canliSayisi();
  {
    auto e = o.ac({o.oge("v.mp4", "video", 0), o.foto(1)}, 5);
    ASSERT_TRUE(test::bekleKadar([&] { return e->motor() != nullptr; }, 20000));
    EXPECT_EQ(e->indeks(), 0);
    // No timer runs for a video: its end moves on, however long the clock says.
    o.sahte.ilerlet(10'000);
    ASSERT_TRUE(test::bekleKadar([&] { return e->indeks() == 1; }, 30000));
    ASSERT_TRUE(test::bekleKadar([&] { return VideoMotoru::canliSayisi() == onceki; }, 20000));
    EXPECT_EQ(e->motor(), nullptr);
  }
  // Closed while the engine opens: it never becomes current and is released.
  {
    auto e = o.ac({o.oge("v.mp4", "video", 0)}, 5);
    test::olaylariIsle(0);
    e->kapat();
    e.reset();
  }
  EXPECT_TRUE(test::bekleKadar([&] { return VideoMotoru::canliSayisi() == onceki; }, 20000));
}

TEST(SlaytGosterisi, GaleridenBaslatma) {
  SlaytOrtami o;
  YayinServisi::ornek().testIcinSifirla();
  QWidget *itilen = nullptr;
  auto eski = ekranKancalari().it;
  ekranKancalari().it = [&](QWidget *s) {
    delete itilen;
    itilen = s;
  };
  auto baslat = [&](std::vector<OgelerCompanion> kayitlar, int secilen, AnaGaleriParametreleri p = {.baslik = "x"}) {
    test::GaleriOrtami g;
    delete itilen;
    itilen = nullptr;
    g.kaydet(std::move(kayitlar));
    AnaGaleriEkrani ekran(g.vt, p);
    ekran.show();
    test::bekleKadar([&] { return !ekran.gorunenOgeler().empty(); });
    auto is = ekran.slaytGosterisiBaslat();
    QDialog *d = nullptr;
    if (test::bekleKadar([&] { return (d = ekran.findChild<QDialog *>("slaytDialogu")) != nullptr; }, 2000)) {
      auto *aralik = d->findChild<QComboBox *>("aralik");
      EXPECT_EQ(aralik->count(), 4);
      EXPECT_EQ(aralik->currentData().toInt(), 5);
      aralik->setCurrentIndex(aralik->findData(secilen));
      d->findChild<QPushButton *>("onay")->click();
    }
    test::tamamla(std::move(is));
    auto *b = KisaBildirim::gorunen(&ekran);
    return b ? b->text() : QString();
  };
  auto kayit = [&](const QString &uuid, const QString &ad, const QString &tur, const QString &cihazId = {}) {
    auto k = test::galeriKaydi(uuid, o.klasor, ad, tur, QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
    k.cihazId = cihazId;
    return k;
  };
  o.foto(0);
  // Only a document and a photo whose file is gone: nothing to show.
  EXPECT_EQ(baslat({kayit("d", "a.pdf", "dokuman"), kayit("g", "gitti.png", "resim")}, 7),
            AppL10n::t("anasayfa_slayt_yok"));
  EXPECT_EQ(itilen, nullptr);
  // Local photos: the slideshow screen, with the chosen interval.
  baslat({kayit("f", "f0.png", "resim"), kayit("g", "gitti.png", "resim")}, 10);
  auto *slayt = qobject_cast<SlaytGosterisiEkrani *>(itilen);
  ASSERT_NE(slayt, nullptr);
  EXPECT_EQ(slayt->konumMetni(), "1 / 1");
  // A paired device's photos (no file here): the viewer's slideshow over them.
  baslat({kayit("u1", "uzak1.jpg", "resim", "esli"), kayit("u2", "uzak2.jpg", "resim", "esli"),
          kayit("ud", "uzak.pdf", "dokuman", "esli")},
         7, {.baslik = "x", .cihazId = QString("esli"), .uzakGaleri = true});
  auto *goruntuleyici = qobject_cast<MedyaGoruntuleyiciEkrani *>(itilen);
  ASSERT_NE(goruntuleyici, nullptr);
  EXPECT_EQ(goruntuleyici->sayfaSayisi(), 2);
  delete itilen;
  ekranKancalari().it = eski;
}
