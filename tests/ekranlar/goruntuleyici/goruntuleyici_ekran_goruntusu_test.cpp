// Pictures of the viewer for a person to look at: the portrait photo with its bar,
// counter and strip, the information panel, a zoomed picture and the failure page, each
// narrow and wide. Run under Xvfb as well.

#include "ekranlar/goruntuleyici_test_yardim.h"
#include "l10n/app_l10n.h"
#include "widgets/goruntuleyici/oge_bilgi_paneli.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace kavilo;

// Both window sizes walk a fresh viewer over the same twelve items in a fixed order: photo, panel,
// zoom, then failure. Each step starts from the state the last one left, so moving one changes the
// later pictures. Only the waits and the saving of each PNG are checked, not how the picture
// looks.
TEST(GoruntuleyiciEkranGoruntusu, FotoPanelYakinVeHataDarVeGenis) {
  test::GeciciEv ev;
  QTemporaryDir d;
  test::GaleriOrtami o;
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  // Stored as 4000 by 3000 pixels with orientation 6, a quarter turn, so it stands upright as 3000
  // by 4000.
  ASSERT_TRUE(
      test::jpegYaz(d.filePath("dik.jpg"), test::desenli({4000, 3000}), {.yon = 6, .kamera = true, .gps = true}));
  // Four JPEG opening bytes and six of text make the 10, so decoding fails. The space ends the hex
  // escape; without it the b would be read as a further hex digit.
  ASSERT_TRUE(test::dosyaYaz(d.filePath("bozuk.jpg"), QByteArray("\xff\xd8\xff\xe0 bozuk", 10)));
  auto liste = std::make_shared<std::vector<Oge>>();
  for (int i = 0; i < 12; ++i) {
    const QString ad = i == 0 ? "dik.jpg" : i == 1 ? "bozuk.jpg" : QStringLiteral("k%1.jpg").arg(i);
    if (i > 1) {
      ASSERT_TRUE(test::jpegYaz(d.filePath(ad), test::desenli({320, 240})));
    }
    Oge x;
    x.uuid = QStringLiteral("g%1").arg(i);
    x.klasorYolu = d.path();
    x.dosyaAdi = x.goreliYol = ad;
    x.tur = "resim";
    x.boyut = QFileInfo(d.filePath(ad)).size();
    // Four items share each day, newest first: 0 to 3 on 7 March, 4 to 7 on the 6th, 8 to 11 on
    // the 5th.
    x.tarih = QDateTime(QDate(2024, 3, 7 - i / 4), QTime(9, 5));
    liste->push_back(x);
  }
  struct Boyut {
    const char *ad;
    QSize boyut;
  };
  for (const Boyut &b : {Boyut{"dar", {480, 800}}, Boyut{"genis", {1280, 720}}}) {
    SCOPED_TRACE(b.ad);
    MedyaGoruntuleyiciEkrani v(o.vt, liste, 0);
    v.resize(b.boyut);
    v.show();
    auto kaydet = [&](const char *ne) {
      test::olaylariIsle(300); // strip thumbnails decode on workers
      // The platform name in the file name keeps a run under another platform from overwriting
      // these pictures.
      const QString yol = test::ciktiKlasoru() +
                          QStringLiteral("/goruntuleyici_%1_%2_%3.png")
                              .arg(QString::fromLatin1(ne), QString::fromLatin1(b.ad), QGuiApplication::platformName());
      EXPECT_TRUE(v.grab().save(yol)) << yol.toStdString();
    };
    ASSERT_TRUE(test::bekleKadar([&] { return v.resimGorunumu(0) && v.resimGorunumu(0)->resimVar(); }));
    kaydet("foto");
    v.bilgiPaneliniAc(true);
    ASSERT_TRUE(test::bekleKadar([&] { return v.bilgiPaneli() && v.bilgiPaneli()->okundu(); }));
    test::olaylariIsle(400); // the panel slides in over 240 ms
    kaydet("panel");
    v.bilgiPaneliniAc(false);
    test::olaylariIsle(400);
    YakinlastirilabilirResim *r = v.resimGorunumu(0);
    // The zoom centres off the middle: in a 480 by 800 view, at (144, 320).
    r->olcekAyarla(2.5, QPointF(r->width() * 0.3, r->height() * 0.4));
    test::bekleKadar([&] { return r->resim().width() > 3000; }, 5000);
    kaydet("yakin");
    v.gezici()->atla(1);
    ASSERT_TRUE(test::bekleKadar([&] { return v.resimGorunumu(1) && !v.resimGorunumu(1)->hataMetni().isEmpty(); }));
    kaydet("hata");
  }
}
