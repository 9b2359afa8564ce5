// The viewer opened by tapping the gallery: local photos and GIFs decoded on workers at
// the page's width, keys, closing back to the same scroll position, the strip, the
// information panel and the media keys.

#include "ekranlar/galeri/galeri_oge_karosu.h"
#include "ekranlar/goruntuleyici_test_yardim.h"
#include "kabuk/baslik_cubugu.h"
#include "servisler/medya/medya_tuslari_servisi.h"
#include "turev/goruntu_cozucu.h"
#include "turev/goruntu_onbellegi.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/goruntuleyici/oge_bilgi_paneli.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/goruntuleyici/serit_gezgini.h"
#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"
#include "widgets/thumbnail/uzak_thumbnail.h"

#include <QDir>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMutex>
#include <QPixmapCache>
#include <QPointingDevice>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QAbstractButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

const QString kHataMetni = QStringLiteral("Bu resim görüntülenemiyor (desteklenmeyen/bozuk dosya)");

// Log lines written while it lives.
class LogYakalayici {
public:
  LogYakalayici() {
    satirlar().clear();
    eski_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
      QMutexLocker k(&kilit());
      satirlar() << m;
    });
  }
  ~LogYakalayici() { qInstallMessageHandler(eski_); }
  static QStringList &satirlar() {
    static QStringList s;
    return s;
  }
  static QMutex &kilit() {
    static QMutex m;
    return m;
  }
  int sayi(const QString &parca) const {
    QMutexLocker k(&kilit());
    int n = 0;
    for (const QString &s : satirlar())
      n += s.contains(parca);
    return n;
  }

private:
  QtMessageHandler eski_;
};

OgelerCompanion kayit(const QString &uuid, const QString &klasor, const QString &ad, const QString &tur, int gun,
                      int saat = 12) {
  return test::galeriKaydi(uuid, klasor, ad, tur, QDateTime(QDate(2024, 3, 1).addDays(gun), QTime(saat, 0)));
}

void tusGonder(QWidget *w, int tus, bool tekrar = false) {
  QKeyEvent e(QEvent::KeyPress, tus, Qt::NoModifier, QString(), tekrar);
  QApplication::sendEvent(w, &e);
}

bool sayfaHazirMi(MedyaGoruntuleyiciEkrani *v, int i) {
  auto *r = v->resimGorunumu(i);
  return r && (r->resimVar() || !r->hataMetni().isEmpty());
}

void durmasiniBekle(MedyaGoruntuleyiciEkrani *v) {
  test::bekleKadar([&] { return !v->gezici()->hareketli(); }, 3000);
  test::olaylariIsle(30);
}

} // namespace

// The orientation-6 photo opens from its tile upright at the page's width and looks as
// Qt's own decode of the file; keys page, step the volume and switch full screen; closing
// leaves the gallery on the same item at the same offset.
TEST(MedyaGoruntuleyici, GaleridenAcilirTuslarVeAyniKonumaDoner) {
  test::GeciciEv ev;
  QTemporaryDir d;
  std::vector<OgelerCompanion> l;
  ASSERT_TRUE(
      test::jpegYaz(d.filePath("dik.jpg"), test::desenli({4000, 3000}), {.yon = 6, .kamera = true, .gps = true}));
  l.push_back(kayit("dik", d.path(), "dik.jpg", "resim", 40));
  for (int i = 0; i < 30; ++i) {
    const QString ad = QStringLiteral("k%1.jpg").arg(i);
    ASSERT_TRUE(test::jpegYaz(d.filePath(ad), test::desenli({64, 48})));
    l.push_back(kayit(QStringLiteral("k%1").arg(i), d.path(), ad, "resim", 30 - i));
  }
  test::GoruntuleyiciOrtami o(std::move(l));
  tamEkranPenceresiAyarla(o.gezgin.get());
  GaleriIzgarasi *iz = o.galeri->izgara();
  int ofset = 0;
  iz->ogeyeKaydir(0, -10);
  test::olaylariIsle();
  const int ilk = iz->ilkGorunurOge(&ofset);

  const int dik = o.indeksi("dik");
  ASSERT_EQ(dik, 0);
  MedyaGoruntuleyiciEkrani *v = o.dokun(dik, false);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->guncelIndex(), dik);
  ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(v, dik); }));
  YakinlastirilabilirResim *r = v->resimGorunumu(dik);
  const QScreen *ekran = v->screen();
  const int hedef =
      std::min(3000, MedyaGoruntuleyiciEkrani::hedefGenislik(ekran->geometry().width(), ekran->devicePixelRatio()));
  EXPECT_EQ(r->resim().width(), hedef);
  EXPECT_GT(r->resim().height(), r->resim().width()); // upright: portrait

  // What is painted is Qt's decode of the file at that width.
  QImageReader qt(d.filePath("dik.jpg"));
  qt.setAutoTransform(true);
  qt.setScaledSize(QSize(3000, 4000).scaled(hedef, 100000, Qt::KeepAspectRatio));
  const QImage beklenen = qt.read();
  const QImage boyanan = r->grab().toImage();
  const QRect alan = r->resimAlani().toAlignedRect().intersected(r->rect()).adjusted(2, 2, -2, -2);
  EXPECT_LT(test::fark(boyanan.copy(alan), beklenen), 6.0);
  // Turned upright (orientation 6: a quarter clockwise), the stored top band lies right.
  EXPECT_GT(test::ortalamaRenk(boyanan, QRect(alan.right() - 8, alan.top(), 8, alan.height())).green(), 150);
  EXPECT_GT(test::ortalamaRenk(boyanan, QRect(alan.left(), alan.top(), alan.width() / 2, 8)).red(), 150);
  EXPECT_GT(test::ortalamaRenk(boyanan, QRect(alan.left(), alan.bottom() - 8, alan.width() / 2, 8)).blue(), 150);
  // Neighbours decode after the current page was painted.
  EXPECT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(v, dik + 1); }));
  // A page's picture stays in its page, not in the pixmap cache the gallery uses.
  EXPECT_FALSE(goruntu_onbellegi::bul(d.filePath("dik.jpg"), hedef, nullptr));
  EXPECT_EQ(v->sayacMetni(), QStringLiteral("1/31"));
  EXPECT_TRUE(v->sayac()->isVisible());
  EXPECT_TRUE(v->serit() && v->serit()->isVisible());

  struct Adim {
    int tus;
    bool tekrar;
    int index;
    double ses;
    bool tamEkran;
    bool acik;
  };
  const std::vector<Adim> adimlar = {
      {Qt::Key_Right, false, 1, 1.0, false, true},    {Qt::Key_Right, false, 2, 1.0, false, true},
      {Qt::Key_Right, false, 3, 1.0, false, true},    {Qt::Key_Right, false, 4, 1.0, false, true},
      {Qt::Key_Right, false, 5, 1.0, false, true},    {Qt::Key_Right, true, 5, 1.0, false, true}, // held: one page
      {Qt::Key_Left, true, 5, 1.0, false, true},      {Qt::Key_Down, false, 5, 0.95, false, true},
      {Qt::Key_Down, true, 5, 0.90, false, true},     {Qt::Key_Up, true, 5, 0.95, false, true}, // held: steps
      {Qt::Key_Space, false, 5, 0.95, false, true},   {Qt::Key_F, false, 5, 0.95, true, true},
      {Qt::Key_Escape, false, 5, 0.95, false, true},  // leaves full screen only
      {Qt::Key_Escape, false, 5, 0.95, false, false}, // closes
  };
  QPointer<MedyaGoruntuleyiciEkrani> vp(v);
  for (std::size_t i = 0; i < adimlar.size(); ++i) {
    SCOPED_TRACE(i);
    const Adim &a = adimlar[i];
    ASSERT_TRUE(vp);
    tusGonder(v, a.tus, a.tekrar);
    durmasiniBekle(v);
    if (a.tamEkran != v->tamEkran())
      test::bekleKadar([&] { return vp && v->tamEkran() == a.tamEkran; }, 2000);
    if (!a.acik) {
      EXPECT_TRUE(test::bekleKadar([&] { return !vp; }, 3000));
      break;
    }
    EXPECT_EQ(v->guncelIndex(), a.index);
    EXPECT_NEAR(v->sesSeviyesi(), a.ses, 1e-9);
    EXPECT_EQ(v->tamEkran(), a.tamEkran);
    EXPECT_EQ(v->kontrollerGorunur(), !a.tamEkran);
  }
  EXPECT_EQ(o.gezgin->derinlik(), 0);
  EXPECT_FALSE(MedyaTuslariServisi::ornek().ustSahip());
  test::olaylariIsle(50);
  int sonrakiOfset = -1;
  EXPECT_EQ(iz->ilkGorunurOge(&sonrakiOfset), ilk);
  EXPECT_EQ(sonrakiOfset, ofset);
  // The recently viewed list saw each page once, newest first.
  const QStringList son = SonGoruntulenenServisi::liste().deger();
  ASSERT_GE(son.size(), 6);
  EXPECT_EQ(son.front(), o.galeri->gorunenOgeler()[5].uuid);
  EXPECT_EQ(son.back(), "dik");
  tamEkranPenceresiAyarla(nullptr);
}

// A 12000×9000 JPEG is held at the target width and, zoomed in, at the largest size the
// limit allows; a ".GIF" indexed as a local video plays as an image; broken, huge,
// missing and escaping files get the failure text or the not-found page.
TEST(MedyaGoruntuleyici, DevJpegGifVeKotuDosyalar) {
  test::GeciciEv ev;
  QTemporaryDir d;
  test::GaleriOrtami o;
  {
    QImage dev(12000, 9000, QImage::Format_Grayscale8);
    dev.fill(128);
    ASSERT_TRUE(dev.save(d.filePath("dev.jpg"), "JPG", 50));
  }
  ASSERT_TRUE(test::dosyaYaz(d.filePath("anim.GIF"), test::hareketliGif(32, 24, {Qt::red, Qt::green, Qt::blue}, 20)));
  ASSERT_TRUE(test::dosyaYaz(d.filePath("bos.jpg"), {}));
  {
    ASSERT_TRUE(test::jpegYaz(d.filePath("tam.jpg"), test::desenli({800, 600})));
    QFile f(d.filePath("tam.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(test::dosyaYaz(d.filePath("yarim.jpg"), f.read(300)));
  }
  ASSERT_TRUE(test::dosyaYaz(d.filePath("kocaman.png"), test::devPngBasligi(30000, 30000)));
  ASSERT_TRUE(test::jpegYaz(QDir(d.path()).absoluteFilePath("../kacak_goruntuleyici.jpg"), test::desenli({64, 48})));

  auto oge = [&](const QString &uuid, const QString &ad, const QString &tur, const QString &cihaz = {}) {
    Oge x;
    x.uuid = uuid;
    x.klasorYolu = d.path();
    x.dosyaAdi = QFileInfo(ad).fileName();
    x.goreliYol = ad;
    x.tur = tur;
    x.cihazId = cihaz;
    x.tarih = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    return x;
  };
  auto liste = std::make_shared<std::vector<Oge>>(
      std::vector<Oge>{oge("dev", "dev.jpg", "resim"), oge("gif", "anim.GIF", "video"), oge("bos", "bos.jpg", "resim"),
                       oge("yarim", "yarim.jpg", "resim"), oge("kocaman", "kocaman.png", "resim"),
                       oge("kacak", "../kacak_goruntuleyici.jpg", "resim"), oge("yok", "yok.jpg", "resim"),
                       oge("uzakgif", "anim.GIF", "video", "tel")});
  LogYakalayici log;
  // A start index outside the list is clamped.
  auto *v = new MedyaGoruntuleyiciEkrani(o.vt, liste, 99);
  QPointer<MedyaGoruntuleyiciEkrani> vp(v);
  v->resize(900, 700);
  v->show();
  EXPECT_EQ(v->guncelIndex(), 7);
  EXPECT_EQ(v->oge(1).tur, "resim");
  EXPECT_EQ(v->oge(7).tur, "video"); // a remote GIF stays a video
  v->gezici()->atla(0);
  ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(v, 0); }, 20000));

  YakinlastirilabilirResim *r = v->resimGorunumu(0);
  const int hedef =
      MedyaGoruntuleyiciEkrani::hedefGenislik(v->screen()->geometry().width(), v->screen()->devicePixelRatio());
  EXPECT_EQ(r->resim().width(), hedef);
  EXPECT_EQ(r->resim().height(), hedef * 3 / 4);
  // Zooming in decodes the largest picture within the limit instead of failing.
  r->olcekAyarla(2, QPointF(r->rect().center()));
  ASSERT_TRUE(test::bekleKadar([&] { return r->resim().width() > hedef; }, 20000))
      << LogYakalayici::satirlar().join("\n").toStdString();
  EXPECT_TRUE(r->hataMetni().isEmpty());
  EXPECT_LE(qint64(r->resim().width()) * r->resim().height() * 4, qint64(GoruntuCozucu::kAyirmaSiniriMb) << 20);
  EXPECT_TRUE(v->yakinlastirmaKilidi());
  EXPECT_FALSE(v->gezici()->sayfalamaAcik());

  // The GIF plays: grabs over time go through its frames.
  v->gezici()->atla(1);
  ASSERT_TRUE(test::bekleKadar([&] { return v->resimGorunumu(1) && v->resimGorunumu(1)->hareketli(); }));
  EXPECT_FALSE(v->yakinlastirmaKilidi());
  QStringList gorulen;
  test::bekleKadar(
      [&] {
        const QImage g = v->resimGorunumu(1)->grab().toImage();
        const QColor c = test::ortalamaRenk(g, QRect(g.width() / 2 - 4, g.height() / 2 - 4, 8, 8));
        const QString ad = c.red() > 200 ? "k" : c.green() > 200 ? "y" : c.blue() > 200 ? "m" : "";
        if (!ad.isEmpty() && (gorulen.isEmpty() || gorulen.back() != ad))
          gorulen << ad;
        return gorulen.size() >= 4;
      },
      3000);
  ASSERT_GE(gorulen.size(), 3);
  const QString sira = gorulen.join("");
  EXPECT_TRUE(QStringLiteral("kymkym").contains(sira.left(3)) || QStringLiteral("ymkymk").contains(sira.left(3)) ||
              QStringLiteral("mkymky").contains(sira.left(3)))
      << sira.toStdString();

  struct Durum {
    int indeks;
    bool hata;       // the failure text
    bool bulunamadi; // the not-found page
  };
  for (const Durum &c : {Durum{2, true, false}, Durum{3, true, false}, Durum{4, true, false}, Durum{5, false, true},
                         Durum{6, false, true}}) {
    SCOPED_TRACE(c.indeks);
    v->gezici()->atla(c.indeks);
    if (c.hata) {
      ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(v, c.indeks); }, 5000));
      EXPECT_EQ(v->resimGorunumu(c.indeks)->hataMetni(), kHataMetni);
      EXPECT_EQ(log.sayi(QStringLiteral("HD[%1]: FileImage decode HATASI — ").arg(v->oge(c.indeks).uuid)), 1);
    } else {
      EXPECT_EQ(v->resimGorunumu(c.indeks), nullptr);
      ASSERT_NE(v->gezici()->sayfa(c.indeks), nullptr);
      EXPECT_EQ(v->gezici()->sayfa(c.indeks)->objectName(), "bulunamadi");
    }
  }
  EXPECT_EQ(log.sayi(QStringLiteral("HD[bos]: FileImage decode HATASI — %1 (0 bayt)").arg(d.filePath("bos.jpg"))), 1);
  v->kapat();
  EXPECT_TRUE(test::bekleKadar([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !vp;
  }));
  QFile::remove(QDir(d.path()).absoluteFilePath("../kacak_goruntuleyici.jpg"));
}

// Paging through 20 photos of 12 MP keeps only the pages' own pictures: at most three
// pages live and nothing goes to the pixmap cache.
TEST(MedyaGoruntuleyici, SayfalamaYalnizSayfalarinResimleriniTutar) {
  test::GeciciEv ev;
  QTemporaryDir d;
  test::GaleriOrtami o;
  ASSERT_TRUE(test::jpegYaz(d.filePath("f0.jpg"), test::desenli({4000, 3000})));
  auto liste = std::make_shared<std::vector<Oge>>();
  for (int i = 0; i < 20; ++i) {
    const QString ad = QStringLiteral("f%1.jpg").arg(i);
    if (i > 0) {
      ASSERT_TRUE(QFile::copy(d.filePath("f0.jpg"), d.filePath(ad)));
    }
    Oge x;
    x.uuid = QStringLiteral("f%1").arg(i);
    x.klasorYolu = d.path();
    x.dosyaAdi = ad;
    x.goreliYol = ad;
    x.tur = "resim";
    x.tarih = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    liste->push_back(x);
  }
  MedyaGoruntuleyiciEkrani v(o.vt, liste, 0);
  v.resize(900, 700);
  v.show();
  const int hedef =
      MedyaGoruntuleyiciEkrani::hedefGenislik(v.screen()->geometry().width(), v.screen()->devicePixelRatio());
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    if (i > 0)
      tusGonder(&v, Qt::Key_Right);
    durmasiniBekle(&v);
    ASSERT_EQ(v.guncelIndex(), i);
    ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(&v, i); }, 10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(v.findChildren<YakinlastirilabilirResim *>().size(), 3);
    EXPECT_FALSE(goruntu_onbellegi::bul(d.filePath(QStringLiteral("f%1.jpg").arg(i)), hedef, nullptr));
    EXPECT_FALSE(goruntu_onbellegi::bul(d.filePath(QStringLiteral("f%1.jpg").arg(i)), 0, nullptr));
  }
}

// The strip: a drag across three slots previews every index once (the first included)
// and then chooses the one under the frame; the day chip changes exactly at a group
// start; a tapped far slot moves the pager; a list of one has no strip and no counter.
TEST(MedyaGoruntuleyici, SeritSurukleDokunVeGunCipi) {
  test::GeciciEv ev;
  QTemporaryDir d;
  test::GaleriOrtami o;
  auto liste = std::make_shared<std::vector<Oge>>();
  for (int i = 0; i < 10; ++i) {
    const QString ad = QStringLiteral("s%1.jpg").arg(i);
    ASSERT_TRUE(test::jpegYaz(d.filePath(ad), test::desenli({64, 48})));
    Oge x;
    x.uuid = QStringLiteral("s%1").arg(i);
    x.klasorYolu = d.path();
    x.dosyaAdi = ad;
    x.goreliYol = ad;
    x.tur = "resim";
    // Two days; hours differ within a day.
    x.tarih = QDateTime(QDate(2024, 5, i < 5 ? 2 : 1), QTime(20 - i, 0));
    liste->push_back(x);
  }
  MedyaGoruntuleyiciEkrani v(o.vt, liste, 0);
  v.resize(900, 700);
  v.show();
  test::olaylariIsle();
  SeritGezgini *s = v.serit();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->isVisible());
  s->animasyonsuzAyarla(true);
  EXPECT_EQ(s->grupBaslari(), (std::vector<int>{0, 5}));
  const QString gun1 = s->gunEtiketi();

  std::vector<int> onizlenen, secilen;
  QObject::connect(s, &SeritGezgini::onizleme, &v, [&](int i) { onizlenen.push_back(i); });
  QObject::connect(s, &SeritGezgini::secildi, &v, [&](int i) { secilen.push_back(i); });
  const QPoint orta(s->width() / 2, s->height() - 30);
  QTest::mousePress(s, Qt::LeftButton, {}, orta);
  for (int dx = 0; dx <= 3 * SeritGezgini::kAdim; dx += 4)
    QTest::mouseMove(s, orta - QPoint(dx, 0));
  QTest::mouseMove(s, orta - QPoint(3 * SeritGezgini::kAdim + 5, 0));
  EXPECT_EQ(v.onizlemeIndex(), std::optional<int>(3));
  QTest::mouseRelease(s, Qt::LeftButton, {}, orta - QPoint(3 * SeritGezgini::kAdim + 5, 0));
  test::olaylariIsle();
  EXPECT_EQ(onizlenen, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(secilen, (std::vector<int>{3}));
  EXPECT_EQ(v.guncelIndex(), 3);
  EXPECT_FALSE(v.onizlemeIndex().has_value());
  EXPECT_EQ(s->gunEtiketi(), gun1) << s->ofset();

  // The chip: still the first day half a pixel before slot 5, the second day on it.
  QTest::mousePress(s, Qt::LeftButton, {}, orta);
  QTest::mouseMove(s, orta - QPoint(20, 0));
  QTest::mouseMove(s, orta - QPoint(2 * SeritGezgini::kAdim - 1, 0));
  EXPECT_EQ(s->ortadaki(), 5);
  EXPECT_EQ(s->gunEtiketi(), gun1);
  QTest::mouseMove(s, orta - QPoint(2 * SeritGezgini::kAdim, 0));
  EXPECT_NE(s->gunEtiketi(), gun1);
  QTest::mouseRelease(s, Qt::LeftButton, {}, orta - QPoint(2 * SeritGezgini::kAdim, 0));
  test::olaylariIsle();
  EXPECT_EQ(v.guncelIndex(), 5);

  // A tap three slots to the right opens that item.
  secilen.clear();
  QTest::mouseClick(s, Qt::LeftButton, {}, orta + QPoint(3 * SeritGezgini::kAdim, 0));
  test::olaylariIsle();
  EXPECT_EQ(secilen, (std::vector<int>{8}));
  EXPECT_EQ(v.guncelIndex(), 8);
  EXPECT_NEAR(s->ofset(), 8 * SeritGezgini::kAdim, 0.5);

  // A list of one.
  auto bir = std::make_shared<std::vector<Oge>>(1, liste->front());
  MedyaGoruntuleyiciEkrani tek(o.vt, bir, 0);
  tek.resize(600, 500);
  tek.show();
  test::olaylariIsle();
  EXPECT_EQ(tek.serit(), nullptr);
  EXPECT_FALSE(tek.sayac()->isVisible());
}

// The information panel opens by its button and by an 80 px upward drag, shows the EXIF
// rows of the photo and gives the opener the URI of its GPS point.
TEST(MedyaGoruntuleyici, BilgiPaneliButonVeSuruklemeIleAcilir) {
  test::GeciciEv ev;
  QTemporaryDir d;
  test::GaleriOrtami o;
  ASSERT_TRUE(test::jpegYaz(d.filePath("gps.jpg"), test::desenli({400, 300}), {.kamera = true, .gps = true}));
  ASSERT_TRUE(test::jpegYaz(d.filePath("ikinci"), test::desenli({64, 48})));
  auto liste = std::make_shared<std::vector<Oge>>();
  for (const char *ad : {"gps.jpg", "ikinci"}) {
    Oge x;
    x.uuid = ad;
    x.klasorYolu = d.path();
    x.dosyaAdi = ad;
    x.goreliYol = ad;
    x.tur = "resim";
    x.boyut = 2048;
    x.tarih = QDateTime(QDate(2024, 3, 7), QTime(9, 5));
    liste->push_back(x);
  }
  QStringList acilan;
  OgeBilgiPaneli::haritaAciciAyarla([&](const QString &geo, const QUrl &) { acilan << geo; });
  MedyaGoruntuleyiciEkrani v(o.vt, liste, 0);
  v.resize(900, 700);
  v.show();
  ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(&v, 0); }));

  auto *bilgi = v.findChild<QAbstractButton *>("goruntuleyiciBilgi");
  ASSERT_NE(bilgi, nullptr);
  QTest::mouseClick(bilgi, Qt::LeftButton);
  EXPECT_TRUE(v.bilgiPaneliAcik());
  EXPECT_FALSE(v.seritGorunur());
  EXPECT_FALSE(v.gezici()->sayfalamaAcik());
  ASSERT_NE(v.bilgiPaneli(), nullptr);
  ASSERT_TRUE(test::bekleKadar([&] { return v.bilgiPaneli()->okundu(); }));
  const auto satirlar = v.bilgiPaneli()->satirlar();
  auto deger = [&](const QString &etiket) {
    for (const auto &[e, d] : satirlar)
      if (e == etiket)
        return d;
    return QString();
  };
  EXPECT_EQ(deger("Uzantı"), ".jpg");
  EXPECT_EQ(deger("Boyut"), "2 KB");
  EXPECT_EQ(deger("Tarih"), "2024-03-07 09:05");
  EXPECT_EQ(deger("Çekim tarihi"), "2024:03:07 09:05:00");
  EXPECT_EQ(deger("Çekim cihazı"), "Kavilo K1");
  EXPECT_EQ(deger("Diyafram"), "f/2.8");
  EXPECT_EQ(deger("Enstantane"), "1/125 sn");
  EXPECT_EQ(deger("ISO"), "200");
  EXPECT_EQ(deger("Odak uzaklığı"), "4.2 mm");
  EXPECT_EQ(deger("GPS"), "-41.008333, 29.000000");
  auto *harita = v.bilgiPaneli()->findChild<QPushButton *>("haritadaAc");
  ASSERT_NE(harita, nullptr);
  QTest::mouseClick(harita, Qt::LeftButton);
  ASSERT_EQ(acilan.size(), 1);
  EXPECT_TRUE(acilan[0].startsWith("geo:-41.00833333333333"));
  EXPECT_TRUE(acilan[0].contains(",29.0?q=-41.00833333333333"));
  EXPECT_TRUE(acilan[0].endsWith(",29.0"));

  // Closed by its close button; opened again by dragging 80 px up over the picture.
  QTest::mouseClick(v.bilgiPaneli()->findChild<QToolButton *>("bilgiKapat"), Qt::LeftButton);
  EXPECT_FALSE(v.bilgiPaneliAcik());
  test::bekleKadar([&] { return !v.bilgiPaneli(); }, 1000);
  QWidget *sayfa = v.resimGorunumu(0);
  const QPoint m = sayfa->rect().center();
  QTest::mousePress(sayfa, Qt::LeftButton, {}, m);
  QTest::mouseMove(sayfa, m - QPoint(0, 40));
  QTest::mouseMove(sayfa, m - QPoint(0, 80));
  QTest::mouseRelease(sayfa, Qt::LeftButton, {}, m - QPoint(0, 80));
  EXPECT_TRUE(v.bilgiPaneliAcik());
  EXPECT_EQ(v.guncelIndex(), 0);
  // Paging keeps the panel for the new item (a name without an extension: no "Uzantı").
  v.gezici()->atla(1);
  ASSERT_NE(v.bilgiPaneli(), nullptr);
  EXPECT_EQ(v.bilgiPaneli()->oge().uuid, "ikinci");
  for (const auto &[e, d] : v.bilgiPaneli()->satirlar())
    EXPECT_NE(e, "Uzantı");
  OgeBilgiPaneli::haritaAciciAyarla(nullptr);
}

// A "sonraki" from the host's channel pages the viewer; closing gives the keys back to
// the owner below (the audio player), without a new "kaydet".
TEST(MedyaGoruntuleyici, MedyaTuslariKanaldanGelir) {
  struct Kanal : MedyaTuslariKanali {
    int kaydet_ = 0, birak_ = 0;
    QCoro::Task<bool> kaydet() override {
      ++kaydet_;
      co_return true;
    }
    QCoro::Task<void> birak() override {
      ++birak_;
      co_return;
    }
  } kanal;
  auto &m = MedyaTuslariServisi::ornek();
  m.kanalAyarla(&kanal);
  test::GeciciEv ev;
  QTemporaryDir d;
  test::GaleriOrtami o;
  auto liste = std::make_shared<std::vector<Oge>>();
  for (int i = 0; i < 3; ++i) {
    Oge x;
    x.uuid = QStringLiteral("m%1").arg(i);
    x.klasorYolu = d.path();
    x.dosyaAdi = x.goreliYol = QStringLiteral("m%1.jpg").arg(i);
    x.tur = "resim";
    liste->push_back(x);
  }
  QObject oynatici;
  QStringList oynaticiyaGelen;
  m.kaydol(&oynatici, [&](const QString &t) { oynaticiyaGelen << t; });
  {
    MedyaGoruntuleyiciEkrani v(o.vt, liste, 0);
    v.resize(600, 500);
    v.show();
    EXPECT_EQ(m.ustSahip(), &v);
    EXPECT_EQ(kanal.kaydet_, 2);
    m.gelen("tus", "sonraki");
    durmasiniBekle(&v);
    EXPECT_EQ(v.guncelIndex(), 1);
    m.gelen("baska", "sonraki");
    durmasiniBekle(&v);
    EXPECT_EQ(v.guncelIndex(), 1);
  }
  EXPECT_EQ(m.ustSahip(), &oynatici);
  EXPECT_EQ(kanal.birak_, 0);
  m.gelen("tus", "oynatDuraklat");
  EXPECT_EQ(oynaticiyaGelen, QStringList{"oynatDuraklat"});
  EXPECT_EQ(kanal.kaydet_, 2);
  m.birak(&oynatici);
  test::olaylariIsle();
  EXPECT_EQ(kanal.birak_, 1);
  m.kanalAyarla(nullptr);
}

// A remote item without a local copy names its owner's path: an unrelated file at that
// path here is never shown nor read. A mouse drag to the left pages to the next item.
TEST(MedyaGoruntuleyici, UzakOgeninSahipYoluAcilmazVeSurukleSayfalar) {
  test::GeciciEv ev;
  QTemporaryDir d;
  test::GaleriOrtami o;
  ASSERT_TRUE(test::jpegYaz(d.filePath("ilgisiz.jpg"), test::desenli({400, 300}), {.kamera = true}));
  ASSERT_TRUE(test::jpegYaz(d.filePath("yerel.jpg"), test::desenli({400, 300})));
  auto liste = std::make_shared<std::vector<Oge>>();
  for (const char *ad : {"yerel.jpg", "ilgisiz.jpg"}) {
    Oge x;
    x.uuid = ad;
    x.klasorYolu = d.path();
    x.dosyaAdi = x.goreliYol = ad;
    x.tur = "resim";
    x.cihazId = QString::fromLatin1(ad) == "ilgisiz.jpg" ? "tel" : "";
    liste->push_back(x);
  }
  LogYakalayici log;
  const qint64 damga = UzakThumbnailKuyrugu::devamDamgasi().deger();
  for (int i = 0; i < 8; ++i)
    ThumbDevreKesici::basarisiz("tel");
  ASSERT_TRUE(ThumbDevreKesici::acikMi("tel"));
  auto v_ = std::make_unique<MedyaGoruntuleyiciEkrani>(o.vt, liste, 0);
  MedyaGoruntuleyiciEkrani &v = *v_;
  v.resize(800, 600);
  v.show();
  // Remote thumbnails elsewhere wait while the viewer is open.
  EXPECT_TRUE(UzakThumbnailKuyrugu::duraklat().deger());
  ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(&v, 0); }));
  QWidget *sayfa = v.resimGorunumu(0);
  const QPoint m = sayfa->rect().center();
  QTest::mousePress(sayfa, Qt::LeftButton, {}, m);
  for (int dx = 0; dx <= 300; dx += 20)
    QTest::mouseMove(sayfa, m - QPoint(dx, 0), 5);
  QTest::mouseRelease(sayfa, Qt::LeftButton, {}, m - QPoint(300, 0), 5);
  durmasiniBekle(&v);
  EXPECT_EQ(v.guncelIndex(), 1);
  EXPECT_FALSE(v.bilgiPaneliAcik()); // a sideways drag is no swipe up
  // The remote page is not the local image page, and the panel reads no EXIF from here.
  EXPECT_EQ(v.resimGorunumu(1), nullptr);
  EXPECT_EQ(log.sayi("HD[ilgisiz.jpg]: resim yerelde YOK (tamYol="), 1);
  v.bilgiPaneliniAc(true);
  ASSERT_NE(v.bilgiPaneli(), nullptr);
  EXPECT_TRUE(v.bilgiPaneli()->okundu());
  for (const auto &[e, deger] : v.bilgiPaneli()->satirlar())
    EXPECT_NE(e, "Çekim cihazı");
  // Closing: downloads resume, the device's breaker is reset and waiting thumbnails try
  // again.
  v_.reset();
  EXPECT_FALSE(UzakThumbnailKuyrugu::duraklat().deger());
  EXPECT_FALSE(ThumbDevreKesici::acikMi("tel"));
  EXPECT_EQ(UzakThumbnailKuyrugu::devamDamgasi().deger(), damga + 1);
}

namespace {

// One test touch screen for the program (Qt keeps registered devices).
QPointingDevice *dokunmatik() {
  static QPointingDevice *d = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return d;
}

// Fingers `a` (and `b` when given) from their first to their last point in four steps,
// then up; the points are in `w`'s coordinates.
void dokunSurukle(QWidget *w, QPoint a0, QPoint a1, std::optional<std::pair<QPoint, QPoint>> b = {}) {
  auto bas = QTest::touchEvent(w, dokunmatik());
  bas.press(0, a0);
  if (b)
    bas.press(1, b->first);
  bas.commit();
  for (int i = 1; i <= 4; ++i) {
    auto s = QTest::touchEvent(w, dokunmatik());
    s.move(0, a0 + (a1 - a0) * i / 4);
    if (b)
      s.move(1, b->first + (b->second - b->first) * i / 4);
    s.commit();
  }
  auto son = QTest::touchEvent(w, dokunmatik());
  son.release(0, a1);
  if (b)
    son.release(1, b->second);
}

} // namespace

// On a touch screen: one finger swipes to the next page and, 80 px up, opens the panel;
// a second finger stops paging until the last one is up, and two fingers moving up open
// no panel; a pinch zooms the page in, which keeps paging off until it is zoomed out.
TEST(MedyaGoruntuleyici, DokunmaSayfalarSikistirirVePanelAcar) {
  test::GeciciEv ev;
  QTemporaryDir d;
  test::GaleriOrtami o;
  auto liste = std::make_shared<std::vector<Oge>>();
  for (int i = 0; i < 3; ++i) {
    const QString ad = QStringLiteral("d%1.jpg").arg(i);
    ASSERT_TRUE(test::jpegYaz(d.filePath(ad), test::desenli({800, 600})));
    Oge x;
    x.uuid = QStringLiteral("d%1").arg(i);
    x.klasorYolu = d.path();
    x.dosyaAdi = x.goreliYol = ad;
    x.tur = "resim";
    liste->push_back(x);
  }
  MedyaGoruntuleyiciEkrani v(o.vt, liste, 0);
  v.resize(900, 700);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(&v, 0) && sayfaHazirMi(&v, 1); }));
  const QPoint m(450, 300);

  dokunSurukle(&v, m, m - QPoint(300, 0));
  durmasiniBekle(&v);
  EXPECT_EQ(v.guncelIndex(), 1);
  EXPECT_FALSE(v.bilgiPaneliAcik());

  // Two fingers: paging is off while they are down, nothing moves and no panel opens.
  {
    auto s = QTest::touchEvent(&v, dokunmatik());
    s.press(0, m - QPoint(40, 0)).press(1, m + QPoint(40, 0));
  }
  EXPECT_TRUE(v.cokluDokunma());
  EXPECT_FALSE(v.gezici()->sayfalamaAcik());
  {
    auto s = QTest::touchEvent(&v, dokunmatik());
    s.move(0, m - QPoint(40, 120)).move(1, m + QPoint(40, -120));
  }
  QTest::touchEvent(&v, dokunmatik()).release(0, m - QPoint(40, 120)).release(1, m + QPoint(40, -120));
  EXPECT_FALSE(v.cokluDokunma());
  EXPECT_TRUE(v.gezici()->sayfalamaAcik());
  EXPECT_FALSE(v.bilgiPaneliAcik());
  EXPECT_EQ(v.guncelIndex(), 1);

  // A pinch zooms the page; one finger then pans it instead of paging.
  YakinlastirilabilirResim *r = v.resimGorunumu(1);
  ASSERT_NE(r, nullptr);
  dokunSurukle(&v, m - QPoint(40, 0), m - QPoint(120, 0), std::pair{m + QPoint(40, 0), m + QPoint(120, 0)});
  EXPECT_NEAR(r->olcek(), 3, 0.05);
  EXPECT_TRUE(v.yakinlastirmaKilidi());
  EXPECT_FALSE(v.cokluDokunma());
  EXPECT_FALSE(v.gezici()->sayfalamaAcik());
  const QPointF once = r->kayma();
  dokunSurukle(&v, m, m - QPoint(200, 0));
  durmasiniBekle(&v);
  EXPECT_EQ(v.guncelIndex(), 1);
  EXPECT_NEAR(r->kayma().x(), once.x() - 200, 1.5);
  // Pinched back to the whole picture, paging comes back.
  dokunSurukle(&v, m - QPoint(150, 0), m - QPoint(10, 0), std::pair{m + QPoint(150, 0), m + QPoint(10, 0)});
  EXPECT_EQ(r->olcek(), 1);
  EXPECT_FALSE(v.yakinlastirmaKilidi());
  EXPECT_TRUE(v.gezici()->sayfalamaAcik());

  dokunSurukle(&v, m, m - QPoint(0, 80));
  EXPECT_TRUE(v.bilgiPaneliAcik());
  EXPECT_EQ(v.guncelIndex(), 1);
}

// A file that is gone when its page decodes: the failure text and one decode line with
// the length -1, whether the page was built while the file was there (a neighbour) or
// built again from the remembered existence (a page left and come back to); a still or
// an animated one. A file already gone when its page is built gets the not-found page
// and no decode line.
TEST(MedyaGoruntuleyici, KaybolanDosyaUzunlukEksiBirIleBildirilir) {
  test::GeciciEv ev;
  QTemporaryDir d;
  test::GaleriOrtami o;
  struct Durum {
    const char *ad;
    const char *dosya;   // the item at index 1
    bool geriDon;        // deleted while the page is dropped, then paged back to
    bool kurulmadanOnce; // deleted before the viewer is made
  };
  for (const Durum &c :
       {Durum{"komsu resim", "k.jpg", false, false}, Durum{"komsu GIF", "k.gif", false, false},
        Durum{"geri donulen resim", "k.jpg", true, false}, Durum{"acilistan once yok", "k.jpg", false, true}}) {
    SCOPED_TRACE(c.ad);
    const bool gif = QString::fromLatin1(c.dosya).endsWith(".gif");
    auto liste = std::make_shared<std::vector<Oge>>();
    for (int i = 0; i < 5; ++i) {
      const QString ad = i == 1 ? QString::fromLatin1(c.dosya) : QStringLiteral("a%1.jpg").arg(i);
      if (i == 1 && gif)
        ASSERT_TRUE(test::dosyaYaz(d.filePath(ad), test::hareketliGif(32, 24, {Qt::red, Qt::green}, 20)));
      else
        ASSERT_TRUE(test::jpegYaz(d.filePath(ad), test::desenli({64, 48})));
      Oge x;
      x.uuid = QStringLiteral("v%1").arg(i);
      x.klasorYolu = d.path();
      x.dosyaAdi = x.goreliYol = ad;
      x.tur = "resim";
      liste->push_back(x);
    }
    const QString yol = d.filePath(QString::fromLatin1(c.dosya));
    LogYakalayici log;
    if (c.kurulmadanOnce) {
      ASSERT_TRUE(QFile::remove(yol));
    }
    MedyaGoruntuleyiciEkrani v(o.vt, liste, c.geriDon ? 1 : 0);
    if (!c.geriDon && !c.kurulmadanOnce) {
      ASSERT_TRUE(QFile::remove(yol)); // its page is built; it decodes once page 0 is painted
    }
    v.resize(600, 500);
    v.show();
    if (c.geriDon) {
      ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(&v, 1); }));
      v.gezici()->atla(3);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      ASSERT_EQ(v.gezici()->sayfa(1), nullptr);
      ASSERT_TRUE(QFile::remove(yol));
      v.gezici()->atla(1);
    }
    if (c.kurulmadanOnce) {
      ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(&v, 0); }));
      ASSERT_NE(v.gezici()->sayfa(1), nullptr);
      EXPECT_EQ(v.gezici()->sayfa(1)->objectName(), "bulunamadi");
      EXPECT_EQ(log.sayi(QStringLiteral("HD[v1]: FileImage decode HATASI")), 0);
      continue;
    }
    ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(&v, 1); }, 5000));
    EXPECT_EQ(v.resimGorunumu(1)->hataMetni(), kHataMetni);
    test::olaylariIsle(50);
    EXPECT_EQ(log.sayi(QStringLiteral("HD[v1]: FileImage decode HATASI — %1 (-1 bayt): ").arg(yol)), 1)
        << LogYakalayici::satirlar().join("\n").toStdString();
  }
}

// The gallery's own tiles, with their thumbnails: after paging through 20 photos of
// 12 MP and closing, the gallery repaints from the pixmap cache without a single
// thumbnail decode (each finished decode reports through `yuklendi`).
TEST(MedyaGoruntuleyici, KapanincaGaleriKucukResimCozmedenBoyanir) {
  AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([](QObject *e) { return new GaleriOgeKarosu(nullptr, e); });
  const int eskiSinir = QPixmapCache::cacheLimit();
  QPixmapCache::setCacheLimit(60 * 1024); // as at start-up
  struct Geri {
    int sinir;
    ~Geri() {
      AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([](QObject *e) { return new test::DenemeHucreCizici(e); });
      QPixmapCache::setCacheLimit(sinir);
    }
  } geri{eskiSinir};
  test::GeciciEv ev;
  QTemporaryDir d;
  ASSERT_TRUE(test::jpegYaz(d.filePath("f0.jpg"), test::desenli({4000, 3000})));
  std::vector<OgelerCompanion> l;
  QStringList kucukler;
  for (int i = 0; i < 20; ++i) {
    const QString ad = QStringLiteral("f%1.jpg").arg(i);
    if (i > 0) {
      ASSERT_TRUE(QFile::copy(d.filePath("f0.jpg"), d.filePath(ad)));
    }
    const QString kucuk = d.filePath(QStringLiteral("t%1.jpg").arg(i));
    QImage t(240, 180, QImage::Format_RGB32);
    t.fill(QColor::fromHsv(i * 17, 160, 200));
    ASSERT_TRUE(t.save(kucuk));
    auto k = kayit(QStringLiteral("f%1").arg(i), d.path(), ad, "resim", 20 - i);
    k.thumbnailYolu = kucuk;
    kucukler << kucuk;
    l.push_back(std::move(k));
  }
  test::GoruntuleyiciOrtami o(std::move(l));
  auto &y = GoruntuYukleyici::ornek();
  const int karo = GaleriOgeKarosu::kKaroGenisligi;
  QStringList galeride; // the thumbnails the gallery decoded for its visible tiles
  ASSERT_TRUE(test::bekleKadar(
      [&] {
        galeride.clear();
        for (const QString &k : kucukler)
          if (goruntu_onbellegi::bul(k, karo, nullptr))
            galeride << k;
        return y.calisanSayisi() == 0 && galeride.size() >= 6;
      },
      10000));

  MedyaGoruntuleyiciEkrani *v = o.dokun(0, false);
  ASSERT_NE(v, nullptr);
  QPointer<MedyaGoruntuleyiciEkrani> vp(v);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    if (i > 0)
      tusGonder(v, Qt::Key_Right);
    durmasiniBekle(v);
    ASSERT_EQ(v->guncelIndex(), i);
    ASSERT_TRUE(test::bekleKadar([&] { return sayfaHazirMi(v, i); }, 10000));
  }
  tusGonder(v, Qt::Key_Escape);
  ASSERT_TRUE(test::bekleKadar([&] { return !vp; }, 3000));
  test::bekleKadar([&] { return y.calisanSayisi() == 0; }, 5000); // the strip's last slots

  QSignalSpy cozulen(&y, &GoruntuYukleyici::yuklendi);
  o.galeri->izgara()->viewport()->repaint();
  EXPECT_EQ(y.calisanSayisi(), 0); // the repaint asked for no decode
  test::olaylariIsle(300);
  int karoCozumu = 0;
  for (const QList<QVariant> &s : cozulen)
    karoCozumu += s.at(1).toInt() == karo;
  EXPECT_EQ(karoCozumu, 0);
  for (const QString &k : galeride)
    EXPECT_TRUE(goruntu_onbellegi::bul(k, karo, nullptr)) << k.toStdString();
}
