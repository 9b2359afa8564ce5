// The camera screen with the test camera on a real database, indexer and preferences in
// a temporary home: captures staged and shown newest first, a deletion, saving through
// the real save dialog under the default name, a cancelled album, discarding, a second
// camera that fails, a clip that ends mid-recording, the badge on a fake clock, the grid,
// the exposure bar and pinch zoom driven by clicks, touches and touchpad gestures, and a
// machine without a camera.

#include "cekirdek/saat.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/kamera/kamera_ekrani.h"
#include "ekranlar/kamera/kamera_onizleme.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/qt_kamera.h"
#include "platform/tercih_deposu.h"
#include "platform/test_kamerasi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/kamera_kurtarma.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"

#include "destek/test_ortami.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

struct KameraOrtami {
  test::GeciciEv ev;
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  AyarlarServisi ayar{depo};
  Veritabani vt{ev.yol() + "/kavilo.sqlite"};
  IndeksleyiciServisi ind{vt, depo, nullptr};
  Veritabani *eskiDb = db;
  IndeksleyiciServisi *eskiInd = indeksleyici;
  AyarlarServisi *eskiAyar = ayarlar;

  KameraOrtami() {
    db = &vt;
    indeksleyici = &ind;
    ayarlar = &ayar;
    KameraKurtarma::depoAyarla(&depo);
  }
  ~KameraOrtami() {
    KameraKurtarma::depoAyarla(nullptr);
    db = eskiDb;
    indeksleyici = eskiInd;
    ayarlar = eskiAyar;
  }
  int bekleyenSayisi() const {
    return int(QJsonDocument::fromJson(depo.metin("kamera_bekleyen").value_or(QString()).toUtf8()).array().size());
  }
  QString kamera() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/KAVILO Kamera";
  }
};

// The same on a fake clock.
struct SaatliKameraOrtami : KameraOrtami {
  SahteSaat s;
  SaatKapsami k{s};
};

std::unique_ptr<KameraEkrani> kameraEkrani(const QString &kaynak) {
  auto e = std::make_unique<KameraEkrani>(std::make_unique<TestKamerasi>(kaynak));
  e->resize(480, 720);
  e->show();
  return e;
}

template <typename T>
T yanitlayarak(QCoro::Task<T> gorev, const std::function<void()> &sirada) {
  QTimer::singleShot(0, sirada);
  return test::tamamla(std::move(gorev), 60000);
}

KayitDialogu *kayitDialogu(QWidget *ekran) {
  KayitDialogu *d = nullptr;
  (void)test::bekleKadar([&] { return (d = ekran->findChild<KayitDialogu *>()) && d->isVisible(); }, 20000);
  return d;
}

QPointingDevice *kameraDokunmatik() {
  static QPointingDevice *d = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return d;
}

void yerelJest(QWidget *w, Qt::NativeGestureType tur, double deger) {
  const QPointF m = QRectF(w->rect()).center();
  QNativeGestureEvent j(tur, QPointingDevice::primaryPointingDevice(), 2, m, w->mapTo(w->window(), m),
                        w->mapToGlobal(m), deger, QPointF());
  QCoreApplication::sendEvent(w, &j);
}

bool bildirimVar(QWidget *ekran, const QString &metin) {
  for (KisaBildirim *b : ekran->findChildren<KisaBildirim *>())
    if (b->text() == metin)
      return true;
  return false;
}

} // namespace

TEST(KameraEkrani, SureMetni) {
  struct Durum {
    qint64 ms;
    const char *metin;
  } durumlar[] = {{0, "00:00"}, {999, "00:00"}, {75'000, "01:15"}, {65'000, "01:05"}, {3'725'000, "62:05"}};
  for (const Durum &d : durumlar)
    EXPECT_EQ(KameraEkrani::sureMetni(d.ms), d.metin) << d.ms;
}

TEST(KameraEkrani, CekimlerSeritSilmeVeKaydetme) {
  KameraOrtami o;
  const int sayacOnce = KameraServisi::acikSayaci().deger();
  auto e = kameraEkrani("desen");
  EXPECT_EQ(KameraServisi::acikSayaci().deger(), sayacOnce + 1);
  ASSERT_TRUE(test::bekleKadar([&] { return e->hazir(); }, 30000)) << e->hataMetni().value_or("").toStdString();

  // two photos and a video: the strip shows the video first
  test::tamamla(e->fotografCek());
  test::tamamla(e->fotografCek());
  e->videoModuAyarla(true);
  test::tamamla(e->videoBaslatDurdur());
  ASSERT_TRUE(e->kayitta());
  const int kareler = static_cast<TestKamerasi *>(e->kamera())->kareSayisi();
  ASSERT_TRUE(test::bekleKadar([&] { return static_cast<TestKamerasi *>(e->kamera())->kareSayisi() > kareler + 15; }));
  test::tamamla(e->videoBaslatDurdur(), 90000);
  ASSERT_EQ(e->cekimler().size(), 3u);
  const QList<QToolButton *> serit = e->seritOgeleri();
  ASSERT_EQ(serit.size(), 3);
  EXPECT_EQ(serit[0]->property("tur").toString(), "video");
  EXPECT_EQ(o.bekleyenSayisi(), 3);
  for (const KameraCekim &c : e->cekimler()) {
    EXPECT_TRUE(c.yol.startsWith(KameraKurtarma::bekleyenKlasoru() + '/')) << c.yol.toStdString();
    EXPECT_EQ(QFile(c.yol).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
  }

  // deleting the middle one removes its file and its entry
  const KameraCekim orta = e->cekimler()[1];
  test::tamamla(e->cekimSil(orta));
  EXPECT_FALSE(QFile::exists(orta.yol));
  EXPECT_EQ(e->cekimler().size(), 2u);
  EXPECT_EQ(o.bekleyenSayisi(), 2);

  // an album chosen, then the album chooser cancelled: nothing saved, all kept; the
  // newest capture is the video, so its thumbnail is the dialog's preview
  const QString videoYolu = e->cekimler().back().yol;
  ASSERT_TRUE(test::bekleKadar([&] { return e->videoThumblari().contains(videoYolu); }, 60000));
  EXPECT_FALSE(yanitlayarak(e->kaydetHedefiSor(), [&] {
    KayitDialogu *d = kayitDialogu(e.get());
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::bekleKadar([&] { return d->onizleme()->isVisible(); }));
    d->hedefSec(KayitHedef::album);
    d->bitir(false);
    AlbumSecici *s = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (s = e->findChild<AlbumSecici *>()) && s->isVisible(); }));
    s->reject();
  }));
  EXPECT_EQ(e->cekimler().size(), 2u);
  EXPECT_EQ(o.bekleyenSayisi(), 2);

  // saved under the default name: _1 and _2, the message, nothing left pending
  QString varsayilan;
  EXPECT_TRUE(yanitlayarak(e->kaydetHedefiSor(), [&] {
    KayitDialogu *d = kayitDialogu(e.get());
    ASSERT_TRUE(d);
    varsayilan = d->adAlani()->text();
    d->bitir(false);
  }));
  EXPECT_TRUE(varsayilan.startsWith("KAVILO_"));
  const QStringList kaydedilen = QDir(o.kamera()).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(kaydedilen, (QStringList{varsayilan + "_1.jpg", varsayilan + "_2.mp4"}));
  EXPECT_TRUE(bildirimVar(e.get(), "2 öğe galeriye kaydedildi"));
  EXPECT_TRUE(e->cekimler().empty());
  EXPECT_EQ(o.bekleyenSayisi(), 0);

  // "Sil" discards: the file goes, the screen may close
  e->videoModuAyarla(false);
  test::tamamla(e->fotografCek());
  ASSERT_EQ(e->cekimler().size(), 1u);
  const QString atilan = e->cekimler()[0].yol;
  EXPECT_TRUE(yanitlayarak(e->cikisKontrol(), [&] {
    KayitDialogu *d = kayitDialogu(e.get());
    ASSERT_TRUE(d);
    d->bitir(true);
  }));
  EXPECT_FALSE(QFile::exists(atilan));
  EXPECT_TRUE(e->cekimler().empty());
  EXPECT_TRUE(test::tamamla(e->cikisKontrol())); // nothing left: closes without asking
  e.reset();
  EXPECT_EQ(KameraServisi::acikSayaci().deger(), sayacOnce);
}

TEST(KameraEkrani, VideoKucukResmiVeGoruntuleyicideInceleme) {
  KameraOrtami o;
  std::vector<QPointer<QWidget>> itilenler;
  auto eskiIt = ekranKancalari().it;
  ekranKancalari().it = [&](QWidget *w) {
    itilenler.emplace_back(w);
    w->resize(480, 720);
    w->show();
  };
  auto e = kameraEkrani("desen");
  ASSERT_TRUE(test::bekleKadar([&] { return e->hazir(); }, 30000));
  // a video, then two photos
  e->videoModuAyarla(true);
  test::tamamla(e->videoBaslatDurdur());
  ASSERT_TRUE(e->kayitta());
  auto *tk = static_cast<TestKamerasi *>(e->kamera());
  const int kareler = tk->kareSayisi();
  ASSERT_TRUE(test::bekleKadar([&] { return tk->kareSayisi() > kareler + 40; }));
  test::tamamla(e->videoBaslatDurdur(), 90000);
  e->videoModuAyarla(false);
  test::tamamla(e->fotografCek());
  test::tamamla(e->fotografCek());
  ASSERT_EQ(e->cekimler().size(), 3u);
  const KameraCekim video = e->cekimler()[0], orta = e->cekimler()[1], son = e->cekimler()[2];
  ASSERT_EQ(video.tur, "video");

  // the video's thumbnail: a frame of it, in the strip and on its viewer item
  ASSERT_TRUE(test::bekleKadar([&] { return e->videoThumblari().contains(video.yol); }, 60000));
  const QString thumb = e->videoThumblari().value(video.yol);
  EXPECT_EQ(QImageReader(thumb).size(), QSize(480, 270));
  EXPECT_EQ(e->geciciOge(video).thumbnailYolu, thumb);
  EXPECT_EQ(e->seritOgeleri().back()->objectName(), video.yol);

  // a tap on the strip opens the viewer at the newest capture, as items never stored
  e->seritOgeleri().back()->click();
  ASSERT_EQ(itilenler.size(), 1u);
  QPointer<MedyaGoruntuleyiciEkrani> v = qobject_cast<MedyaGoruntuleyiciEkrani *>(itilenler[0].data());
  ASSERT_TRUE(v);
  ASSERT_EQ(v->sayfaSayisi(), 3);
  EXPECT_EQ(v->guncelIndex(), 0);
  EXPECT_EQ(v->oge(0).dosyaAdi, QFileInfo(son.yol).fileName());
  EXPECT_TRUE(v->oge(0).uuid.startsWith("gecici_"));
  EXPECT_EQ(v->oge(2).tur, "video");
  const std::optional<Oge> kayitli = test::tamamla(o.vt.ogeler().ogeGetir(v->oge(0).uuid));
  EXPECT_FALSE(kayitli);

  // deleting the middle one there: its file and its entry go, the viewer closes
  v->gezici()->sayfayaGit(1);
  ASSERT_TRUE(test::bekleKadar([&] { return v->guncelIndex() == 1; }));
  v->eylemDugmesi("galeri_sil")->click();
  QDialog *soru = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (soru = v->window()->findChild<QDialog *>()) && soru->isVisible(); }));
  soru->findChild<QPushButton *>("onay")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return v.isNull(); }));
  EXPECT_FALSE(QFile::exists(orta.yol));
  EXPECT_EQ(e->cekimler(), (std::vector<KameraCekim>{video, son}));
  EXPECT_EQ(e->seritOgeleri().size(), 2);
  EXPECT_EQ(o.bekleyenSayisi(), 2);

  // discarding takes the video's thumbnail with it
  EXPECT_TRUE(yanitlayarak(e->cikisKontrol(), [&] {
    KayitDialogu *d = kayitDialogu(e.get());
    ASSERT_TRUE(d);
    d->bitir(true);
  }));
  EXPECT_FALSE(QFile::exists(thumb));
  EXPECT_FALSE(QFile::exists(video.yol));
  ekranKancalari().it = eskiIt;
  for (auto &w : itilenler)
    delete w.data();
}

TEST(KameraEkrani, BozukIkinciKameraVeRozet) {
  SaatliKameraOrtami o;
  SahteSaat &s = o.s;
  auto e = kameraEkrani("desen,bozuk");
  ASSERT_TRUE(test::bekleKadar([&] { return e->hazir(); }, 30000));
  test::tamamla(e->kameraDegistir());
  ASSERT_TRUE(test::bekleKadar([&] { return e->hazir(); }, 30000));
  EXPECT_EQ(e->seciliKamera(), 0);
  EXPECT_TRUE(bildirimVar(e.get(), "Bu kameraya geçilemedi"));
  EXPECT_FALSE(e->hataMetni());

  e->videoModuAyarla(true);
  test::tamamla(e->videoBaslatDurdur());
  ASSERT_TRUE(e->kayitta());
  s.ilerlet(75'000);
  EXPECT_EQ(e->kayitRozeti(), "01:15");
  test::tamamla(e->videoBaslatDurdur(), 90000);
  EXPECT_EQ(e->cekimler().size(), 1u);
}

TEST(KameraEkrani, KlipBitinceKayitSahnelenirVeBeklenir) {
  KameraOrtami o;
  const QString klip = o.ev.yol() + "/klip.mp4";
  QProcess ff;
  ff.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=duration=3:size=320x240:rate=25", "-c:v", "libx264",
                      "-pix_fmt", "yuv420p", klip});
  ASSERT_TRUE(ff.waitForFinished(60000));
  auto e = kameraEkrani(klip);
  ASSERT_TRUE(test::bekleKadar([&] { return e->hazir(); }, 30000));
  e->videoModuAyarla(true);
  test::tamamla(e->videoBaslatDurdur());
  ASSERT_TRUE(e->kayitta());
  ASSERT_TRUE(test::bekleKadar([&] { return e->bekliyor() && !e->cekimler().empty(); }, 60000));
  EXPECT_FALSE(e->kayitta());
  EXPECT_EQ(e->cekimler()[0].tur, "video");
  EXPECT_EQ(o.bekleyenSayisi(), 1);
  EXPECT_FALSE(e->kamera()->acikMi());
}

TEST(KameraEkrani, EkranFlasiOdakZoomVeCikis) {
  SaatliKameraOrtami o;
  SahteSaat &s = o.s;
  auto e = kameraEkrani("desen");
  ASSERT_TRUE(test::bekleKadar([&] { return e->hazir(); }, 30000));
  ASSERT_TRUE(e->onKamera()); // the test camera faces the user, like a webcam
  // no exposure range: no exposure button, no bar
  EXPECT_FALSE(e->pozlamaVar());
  EXPECT_TRUE(e->findChild<QToolButton *>("pozlama")->isHidden());
  e->pozlamaDegistir();
  EXPECT_FALSE(e->pozlamaPaneliAcik());
  // equal zoom limits: no badge, zooming and pinching do nothing
  e->zoomBaslat();
  e->zoomGuncelle(2.0);
  EXPECT_EQ(e->zoom(), 1.0);
  e->zoomAyarla(2.0);
  EXPECT_EQ(e->zoom(), 1.0);
  EXPECT_TRUE(e->zoomRozeti().isEmpty());

  // the flash cycle; the button's icon tells the four modes apart
  const FlasModu dongu[] = {FlasModu::otomatik, FlasModu::herZaman, FlasModu::fener, FlasModu::kapali};
  auto *flasDugme = e->findChild<QToolButton *>("flas");
  ASSERT_NE(flasDugme, nullptr);
  QSet<qint64> simgeler;
  for (FlasModu m : dongu) {
    e->flasDegistir();
    EXPECT_EQ(e->flas(), m);
    const QImage simge = flasDugme->icon().pixmap(20, 20).toImage();
    EXPECT_FALSE(simge.isNull());
    simgeler.insert(qHashBits(simge.constBits(), size_t(simge.sizeInBytes())));
  }
  EXPECT_EQ(simgeler.size(), 4);
  // flash off: no screen flash
  QCoro::Task<void> ilk = e->fotografCek();
  EXPECT_FALSE(e->ekranFlasiGorunur());
  test::tamamla(std::move(ilk));
  ASSERT_EQ(e->cekimler().size(), 1u);
  // always, front camera: the screen is white for 260 ms before the picture is taken
  e->flasDegistir();
  e->flasDegistir();
  ASSERT_EQ(e->flas(), FlasModu::herZaman);
  QCoro::Task<void> flasli = e->fotografCek();
  EXPECT_TRUE(e->ekranFlasiGorunur());
  s.ilerlet(KameraEkrani::kEkranFlasiMs - 1);
  test::olaylariIsle(50);
  EXPECT_TRUE(e->ekranFlasiGorunur());
  EXPECT_EQ(e->cekimler().size(), 1u);
  s.ilerlet(1);
  test::tamamla(std::move(flasli));
  EXPECT_FALSE(e->ekranFlasiGorunur());
  EXPECT_EQ(e->cekimler().size(), 2u);

  // the focus ring: 1.1 s, a second tap moves it and starts the time again
  e->odakla(QPointF(100, 100));
  EXPECT_TRUE(e->odakGorunur());
  EXPECT_EQ(e->odakYeri(), QPoint(100, 100));
  s.ilerlet(1000);
  e->odakla(QPointF(200, 150));
  EXPECT_EQ(e->odakYeri(), QPoint(200, 150));
  s.ilerlet(1000);
  EXPECT_TRUE(e->odakGorunur());
  s.ilerlet(KameraEkrani::kOdakHalkasiMs - 1000);
  EXPECT_FALSE(e->odakGorunur());

  // quitting saves what is left under automatic names; nothing stays pending
  test::tamamla(e->cikistaKaydet());
  EXPECT_EQ(QDir(o.kamera()).entryList(QDir::Files).size(), 2);
  EXPECT_TRUE(e->cekimler().empty());
  EXPECT_EQ(o.bekleyenSayisi(), 0);
}

TEST(KameraEkrani, IzgaraPozlamaPaneliVeSikistirmaZoom) {
  SaatliKameraOrtami o;
  SahteSaat &s = o.s;
  auto e = kameraEkrani("desen,zoom,pozlama");
  ASSERT_TRUE(test::bekleKadar([&] { return e->hazir(); }, 30000));
  auto *tk = static_cast<TestKamerasi *>(e->kamera());
  KameraOnizleme *v = e->onizleme();
  auto *izgara = e->findChild<QToolButton *>("izgara");
  auto *pozlama = e->findChild<QToolButton *>("pozlama");
  ASSERT_TRUE(izgara && pozlama);

  // the grid: its lines at a third of the width, also over the black band above the
  // letter-boxed picture
  ASSERT_TRUE(izgara->isVisible());
  ASSERT_GT(v->height(), v->width() * 9 / 16 + 20) << "the picture must leave a band";
  auto ciziliMi = [&] {
    const QImage r = v->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int y = int(3 * r.devicePixelRatio()), x = int(r.width() / 3.0);
    bool cizgi = false;
    for (int dx = -1; dx <= 1; ++dx)
      cizgi = cizgi || qGray(r.pixel(x + dx, y)) > 40;
    EXPECT_LT(qGray(r.pixel(r.width() / 6, y)), 10);
    return cizgi;
  };
  EXPECT_FALSE(e->izgaraGorunur());
  EXPECT_FALSE(ciziliMi());
  QTest::mouseClick(izgara, Qt::LeftButton);
  EXPECT_TRUE(e->izgaraGorunur());
  EXPECT_TRUE(ciziliMi());

  // the exposure bar: opened at 50 %, moved to 75 % (+1 EV of −2…+2), closed 3 s after
  // the last move
  ASSERT_TRUE(e->pozlamaVar());
  ASSERT_TRUE(pozlama->isVisible());
  QTest::mouseClick(pozlama, Qt::LeftButton);
  ASSERT_TRUE(e->pozlamaPaneliAcik());
  YatayPozlamaPaneli *panel = e->pozlamaPaneli();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->yuzde(), "50%");
  s.ilerlet(2000);
  panel->kaydirici()->setValue(750);
  EXPECT_DOUBLE_EQ(e->pozlama(), 1.0);
  EXPECT_DOUBLE_EQ(tk->pozlama(), 1.0);
  EXPECT_EQ(panel->yuzde(), "75%");
  s.ilerlet(KameraEkrani::kPozlamaPaneliMs - 1);
  EXPECT_TRUE(e->pozlamaPaneliAcik());
  s.ilerlet(1);
  EXPECT_FALSE(e->pozlamaPaneliAcik());
  EXPECT_FALSE(panel->isVisible());
  // opened again it shows the offset; the button closes it as well
  QTest::mouseClick(pozlama, Qt::LeftButton);
  EXPECT_TRUE(e->pozlamaPaneliAcik());
  EXPECT_EQ(panel->yuzde(), "75%");
  QTest::mouseClick(pozlama, Qt::LeftButton);
  EXPECT_FALSE(e->pozlamaPaneliAcik());
  s.ilerlet(KameraEkrani::kPozlamaPaneliMs);
  EXPECT_FALSE(e->pozlamaPaneliAcik());
  EXPECT_EQ(YatayPozlamaPaneli::yuzdeMetni(0.004), "0%");
  EXPECT_EQ(YatayPozlamaPaneli::yuzdeMetni(0.995), "100%");
  EXPECT_EQ(YatayPozlamaPaneli::yuzdeMetni(1.7), "100%");

  // two fingers: twice as far apart is 2×, the range holds at 4×, a new pinch starts
  // from the zoom reached, a change under 0.01 is dropped
  const QPoint m = v->rect().center();
  const QPoint d40(40, 0), d80(80, 0);
  QTest::touchEvent(v, kameraDokunmatik()).press(0, m - d40).press(1, m + d40);
  QTest::touchEvent(v, kameraDokunmatik()).move(0, m - d80).move(1, m + d80);
  EXPECT_NEAR(e->zoom(), 2.0, 1e-9);
  EXPECT_NEAR(tk->zoom(), 2.0, 1e-9);
  EXPECT_EQ(e->zoomRozeti(), "2.0x");
  QTest::touchEvent(v, kameraDokunmatik()).move(0, m - QPoint(400, 0)).move(1, m + QPoint(400, 0));
  EXPECT_NEAR(e->zoom(), 4.0, 1e-9);
  QTest::touchEvent(v, kameraDokunmatik()).release(0, m - QPoint(400, 0)).release(1, m + QPoint(400, 0));
  QTest::touchEvent(v, kameraDokunmatik()).press(0, m - d80).press(1, m + d80);
  QTest::touchEvent(v, kameraDokunmatik()).move(0, m - d40).move(1, m + d40);
  EXPECT_NEAR(e->zoom(), 2.0, 1e-9);
  e->zoomGuncelle(0.5 * 1.004); // 2.008 differs by less than 0.01
  EXPECT_NEAR(e->zoom(), 2.0, 1e-9);
  QTest::touchEvent(v, kameraDokunmatik()).release(0, m - d40).release(1, m + d40);
  EXPECT_FALSE(e->odakGorunur()); // a pinch is no tap
  // one finger dragged: no zoom, no focus; one finger tapped: the focus ring
  QTest::touchEvent(v, kameraDokunmatik()).press(0, m);
  QTest::touchEvent(v, kameraDokunmatik()).move(0, m + QPoint(120, 0));
  QTest::touchEvent(v, kameraDokunmatik()).release(0, m + QPoint(120, 0));
  EXPECT_NEAR(e->zoom(), 2.0, 1e-9);
  EXPECT_FALSE(e->odakGorunur());
  QTest::touchEvent(v, kameraDokunmatik()).press(0, m);
  QTest::touchEvent(v, kameraDokunmatik()).release(0, m);
  EXPECT_TRUE(e->odakGorunur());
  EXPECT_EQ(e->odakYeri(), m);

  // a touchpad pinch: its steps multiply up from the zoom at its start
  yerelJest(v, Qt::BeginNativeGesture, 0);
  yerelJest(v, Qt::ZoomNativeGesture, 0.25);
  yerelJest(v, Qt::ZoomNativeGesture, 0.25);
  EXPECT_NEAR(e->zoom(), 2.0 * 1.25 * 1.25, 1e-9);
  yerelJest(v, Qt::EndNativeGesture, 0);
  yerelJest(v, Qt::ZoomNativeGesture, -0.5); // without a begin: a gesture of its own
  EXPECT_NEAR(e->zoom(), 2.0 * 1.25 * 1.25 * 0.5, 1e-9);

  // recording keeps only closing, switching and the shutter: no grid or exposure buttons
  e->videoModuAyarla(true);
  test::tamamla(e->videoBaslatDurdur());
  ASSERT_TRUE(e->kayitta());
  EXPECT_FALSE(izgara->isVisible());
  EXPECT_FALSE(pozlama->isVisible());
  test::tamamla(e->videoBaslatDurdur(), 90000);
  EXPECT_TRUE(izgara->isVisible());
  EXPECT_TRUE(pozlama->isVisible());
}

TEST(KameraEkrani, KameraYoksa) {
  KameraOrtami o;
  auto e = std::make_unique<KameraEkrani>(std::make_unique<QtKamera>());
  if (!e->kamera()->kameralar().isEmpty())
    GTEST_SKIP() << "this machine has a camera";
  ASSERT_TRUE(test::bekleKadar([&] { return e->hataMetni().has_value(); }));
  EXPECT_EQ(*e->hataMetni(), "Kamera bulunamadı.");
}

// Pictures for a person to look at: the camera with a capture, the grid, the exposure bar
// and the zoom badge; recording; the error view; the save dialog over it in the light and
// the dark theme.
TEST(KameraEkranGoruntusu, CekimIzgaraKayitHataVeKayitDialogu) {
  KameraOrtami o;
  auto kaydetResim = [](QWidget &w, const QString &ad) {
    test::olaylariIsle(200);
    const QString yol = test::ciktiKlasoru() + "/kamera_" + ad + '_' + QGuiApplication::platformName() + ".png";
    EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
  };
  auto e = kameraEkrani("desen,zoom,pozlama");
  ASSERT_TRUE(test::bekleKadar([&] { return e->hazir(); }, 30000));
  test::tamamla(e->fotografCek());
  ASSERT_EQ(e->cekimler().size(), 1u);
  auto *tk = static_cast<TestKamerasi *>(e->kamera());
  const int n = tk->kareSayisi();
  ASSERT_TRUE(test::bekleKadar([&] { return tk->kareSayisi() > n + 2; }));
  kaydetResim(*e, "foto");
  e->izgaraDegistir();
  e->pozlamaDegistir();
  e->zoomAyarla(2.0);
  const int m = tk->kareSayisi();
  ASSERT_TRUE(test::bekleKadar([&] { return tk->kareSayisi() > m + 2; }));
  kaydetResim(*e, "izgara_pozlama_zoom");
  e->pozlamaDegistir();
  e->videoModuAyarla(true);
  test::tamamla(e->videoBaslatDurdur());
  ASSERT_TRUE(e->kayitta());
  kaydetResim(*e, "kayit");
  test::tamamla(e->videoBaslatDurdur(), 90000);

  // the save dialog over the camera, light and dark
  for (Parlaklik p : {Parlaklik::acik, Parlaklik::koyu}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p));
    EXPECT_FALSE(yanitlayarak(e->kaydetHedefiSor(), [&] {
      KayitDialogu *d = kayitDialogu(e.get());
      ASSERT_TRUE(d);
      test::olaylariIsle(300);
      kaydetResim(*d, p == Parlaklik::koyu ? "kayit_dialogu_koyu" : "kayit_dialogu_acik");
      d->reject();
    }));
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));

  auto hata = kameraEkrani(o.ev.yol() + "/yok.mp4");
  ASSERT_TRUE(test::bekleKadar([&] { return hata->hataMetni().has_value(); }, 30000));
  EXPECT_EQ(*hata->hataMetni(), "Kamera başlatılamadı: kaynak dosya yok");
  kaydetResim(*hata, "hata");
}
