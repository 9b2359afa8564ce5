// The viewer's casting on the fake clock, the casting controller against the scripted
// renderer (destek/dlna_betik.py): the page that settles goes to the TV once, the TV's
// photo slideshow and its seconds, the local slideshow waiting while a TV is chosen, the
// owner token of what the viewer gives the controller, audio paused here, PDF pages
// mirrored with their 16:9 band, a remote video through the loopback server's secret
// URL, the cast button, the kinds that cannot go, the TV layer with its fling and the
// local resume where the TV stopped, and the gallery's slideshow going to the viewer.

#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/galeri_test_yardim.h"
#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/medya/ses_oynatici_servisi.h"
#include "servisler/medya/video_motoru.h"
#include "servisler/medya/video_oturumu.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/video_klipleri.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "tema/sakin_yuzey.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/pdf/pdf_isaretli_goruntuleyici.h"

#include "destek/dlna_betigi.h"
#include "destek/pdf_fikstur.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

QJsonObject tvTablosu(const QString &durum = u"NO_MEDIA_PRESENT"_s, const QString &konum = u"0:00:00"_s) {
  return QJsonObject{
      {"GetVolume", QJsonArray{QJsonObject{{"body", "<CurrentVolume>50</CurrentVolume>"}}}},
      {"GetTransportInfo",
       QJsonArray{QJsonObject{{"body", "<CurrentTransportState>" + durum + "</CurrentTransportState>"}}}},
      {"GetPositionInfo", QJsonArray{QJsonObject{{"body", "<TrackDuration>0:00:30</TrackDuration><RelTime>" + konum +
                                                              "</RelTime>"}}}},
      {"*", QJsonArray{QJsonObject{{"body", "<ok/>"}}}}};
}

struct YayinOrtami : test::GaleriOrtami {
  QString klasor = ev.yol() + "/Medya";
  test::DlnaBetigi tv;
  YayinServisi &y = YayinServisi::ornek();

  explicit YayinOrtami(const QJsonObject &tablo = tvTablosu()) : tv(tablo) {
    QDir().mkpath(klasor);
    y.testIcinSifirla();
    YayinServisi::depoAyarla(&depo);
    // The casting choice closes at once (the TV is chosen by the test).
    MedyaGoruntuleyiciEkrani::yayinSecici() = [](QWidget *) -> QCoro::Task<void> { co_return; };
  }
  ~YayinOrtami() {
    MedyaGoruntuleyiciEkrani::yayinSecici() = nullptr;
    test::tamamla(y.durdur(), 30000);
    y.testIcinSifirla();
    YayinServisi::depoAyarla(nullptr);
  }
  // Chooses the scripted TV: the standby card goes on it.
  void sec() {
    const auto once = tv.uriler().size();
    test::tamamla(y.sec(tv.cihaz()), 30000);
    ASSERT_TRUE(test::bekleKadar(
        [&] { return y.durum() == YayinDurumu::yayinda && y.beklemede() && tv.uriler().size() == once + 1; }, 20000));
  }
  Oge kayit(const QString &ad, const QString &tur, int sira, const QString &cihazId = {}) {
    Oge o;
    o.uuid = u"%1"_s.arg(sira + 1, 32, 10, QChar(u'0'));
    o.klasorYolu = klasor;
    o.dosyaAdi = ad;
    o.goreliYol = ad;
    o.tur = tur;
    o.cihazId = cihazId;
    o.tarih = QDateTime(QDate(2024, 3, 1), QTime(10, 0)).addSecs(-sira);
    return o;
  }
  Oge foto(int sira) {
    const QString ad = u"f%1.png"_s.arg(sira);
    QImage r(64, 48, QImage::Format_RGB32);
    r.fill(QColor::fromHsv(sira * 37 % 360, 200, 200));
    EXPECT_TRUE(r.save(klasor + "/" + ad));
    return kayit(ad, u"resim"_s, sira);
  }
  std::unique_ptr<MedyaGoruntuleyiciEkrani> ac(std::vector<Oge> l, int indeks = 0, GoruntuleyiciSecenekleri s = {}) {
    auto v = std::make_unique<MedyaGoruntuleyiciEkrani>(
        vt, std::make_shared<const std::vector<Oge>>(std::move(l)), indeks, std::move(s));
    v->resize(800, 600);
    v->show();
    return v;
  }
  // The TV shows `uuid` (its picture or video taken).
  bool tvde(const QString &uuid) {
    return test::bekleKadar([&] { return y.anahtar() == uuid && y.durum() == YayinDurumu::yayinda; }, 20000);
  }
  static QString mesaj(QWidget *w) {
    auto *b = KisaBildirim::gorunen(w);
    return b && b->isVisible() ? b->text() : QString();
  }
  // Moves the fake clock as real time passes (never faster), until `kosul`.
  bool bekle(const std::function<bool()> &kosul, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    qint64 ilerletilen = 0;
    return test::bekleKadar(
        [&] {
          const qint64 simdi = t.elapsed();
          if (simdi > ilerletilen) {
            sahte.ilerlet(simdi - ilerletilen);
            ilerletilen = simdi;
          }
          return kosul();
        },
        ms);
  }
};

} // namespace

TEST(GoruntuleyiciYayin, HizliSayfalamaTekGonderimVeSondaBeklemeKarti) {
  YayinOrtami o;
  o.sec();
  std::vector<Oge> l;
  for (int i = 0; i < 10; ++i)
    l.push_back(o.foto(i));
  auto v = o.ac(l);
  // The start page goes at once.
  ASSERT_TRUE(o.tvde(l[0].uuid));
  ASSERT_EQ(o.tv.uriler().size(), 2);
  // Nine pages in 2 s: none rests 450 ms.
  for (int i = 1; i < 10; ++i) {
    v->gezici()->atla(i);
    o.sahte.ilerlet(220);
    test::olaylariIsle();
  }
  EXPECT_EQ(o.tv.uriler().size(), 2);
  o.sahte.ilerlet(230);
  ASSERT_TRUE(o.tvde(l[9].uuid));
  test::olaylariIsle(200);
  EXPECT_EQ(o.tv.uriler().size(), 3);
  // The last photo's 8 s end with the standby card, the viewer still on it.
  ASSERT_TRUE(v->tvSlaytiKurulu());
  o.sahte.ilerlet(8000);
  ASSERT_TRUE(test::bekleKadar([&] { return o.y.beklemede() && o.tv.uriler().size() == 4; }, 20000));
  EXPECT_EQ(v->guncelIndex(), 9);
}

TEST(GoruntuleyiciYayin, TvSlaytiSaniyeleriVeBelgeAtlanir) {
  // The preference's 8 s, or the gallery slideshow's own 5 s.
  const struct {
    std::optional<int> slaytSaniye;
    qint64 ms;
  } satirlar[] = {{std::nullopt, 8000}, {5, 5000}};
  for (const auto &s : satirlar) {
    SCOPED_TRACE(s.ms);
    YayinOrtami o;
    o.sec();
    const std::vector<Oge> l{o.foto(0), o.foto(1), o.kayit(u"not.txt"_s, u"dokuman"_s, 2), o.foto(3)};
    auto v = o.ac(l, 0, {.slaytSaniye = s.slaytSaniye});
    EXPECT_EQ(o.y.slaytSaniyeOzel, s.slaytSaniye);
    ASSERT_TRUE(o.tvde(l[0].uuid));
    o.sahte.ilerlet(s.ms - 1);
    EXPECT_EQ(v->guncelIndex(), 0);
    o.sahte.ilerlet(1);
    EXPECT_EQ(v->guncelIndex(), 1);
    o.sahte.ilerlet(MedyaGoruntuleyiciEkrani::kYayinBeklemeMs);
    ASSERT_TRUE(o.tvde(l[1].uuid));
    // The document is passed over.
    o.sahte.ilerlet(s.ms);
    EXPECT_EQ(v->guncelIndex(), 3);
    o.sahte.ilerlet(MedyaGoruntuleyiciEkrani::kYayinBeklemeMs);
    ASSERT_TRUE(o.tvde(l[3].uuid));
    EXPECT_EQ(o.tv.uriler().size(), 4);
    v.reset();
    EXPECT_FALSE(o.y.slaytSaniyeOzel);
    EXPECT_FALSE(o.y.sonrakine);
  }
}

TEST(GoruntuleyiciYayin, YerelSlaytTvSecilikenBeklerVeSahipJetonu) {
  // The TV refuses every picture: it never shows the page, so no TV slideshow runs.
  QJsonObject tablo = tvTablosu();
  YayinOrtami o(tablo);
  o.sec();
  tablo.insert("SetAVTransportURI", QJsonArray{QJsonObject{{"status", 500}, {"body", "<hata/>"}}});
  o.tv.tabloYaz(tablo);
  const std::vector<Oge> l{o.foto(0), o.foto(1), o.foto(2)};
  auto v = o.ac(l, 0, {.slaytSaniye = 5});
  ASSERT_TRUE(test::bekleKadar([&] { return o.y.durum() == YayinDurumu::hata; }, 20000));
  o.sahte.ilerlet(20'000);
  EXPECT_EQ(v->guncelIndex(), 0);
  EXPECT_TRUE(v->slaytSuruyor());
  // The TV goes: the local slideshow moves on at its next tick.
  test::tamamla(o.y.durdur(), 30000);
  o.sahte.ilerlet(MedyaGoruntuleyiciEkrani::kSlaytAdimiMs);
  EXPECT_EQ(v->guncelIndex(), 1);

  // A second viewer opened over the first takes the operation and the override; the
  // first one closing leaves them to it.
  auto ust = o.ac(l, 2, {.slaytSaniye = 7});
  EXPECT_EQ(o.y.slaytSaniyeOzel, 7);
  v.reset();
  EXPECT_EQ(o.y.slaytSaniyeOzel, 7);
  ASSERT_TRUE(o.y.sonrakine);
  EXPECT_FALSE(o.y.sonrakine()); // the top viewer is on the last photo
  ust->gezici()->atla(0);
  EXPECT_TRUE(o.y.sonrakine());
  EXPECT_EQ(ust->guncelIndex(), 1);
  ust.reset();
  EXPECT_FALSE(o.y.slaytSaniyeOzel);
  EXPECT_FALSE(o.y.sonrakine);
}

TEST(GoruntuleyiciYayin, YayinDugmesiTvdekiSayfayiYenidenGondermez) {
  YayinOrtami o;
  o.sec();
  int acilan = 0;
  MedyaGoruntuleyiciEkrani::yayinSecici() = [&](QWidget *baglam) -> QCoro::Task<void> {
    EXPECT_NE(baglam, nullptr);
    ++acilan;
    co_return;
  };
  const std::vector<Oge> l{o.foto(0), o.foto(1)};
  auto v = o.ac(l);
  ASSERT_TRUE(o.tvde(l[0].uuid));
  GradyanDaireButon *dugme = v->yayinDugmesiWidget();
  ASSERT_NE(dugme, nullptr);
  EXPECT_TRUE(dugme->isVisible());
  // The page is on the TV already: the choice opens, nothing is sent.
  dugme->click();
  ASSERT_TRUE(test::bekleKadar([&] { return acilan == 1 && !v->eylemSuruyor(); }));
  test::olaylariIsle(300);
  EXPECT_EQ(o.tv.uriler().size(), 2);
  // Another picture on the TV: the button sends the page again.
  test::tamamla(o.y.fotoGoster(o.klasor + "/f1.png", l[1].uuid), 30000);
  ASSERT_TRUE(o.tvde(l[1].uuid));
  dugme->click();
  ASSERT_TRUE(o.tvde(l[0].uuid));
  EXPECT_EQ(acilan, 2);
  EXPECT_EQ(o.tv.uriler().size(), 4);
}

TEST(GoruntuleyiciYayin, GonderilemeyenTurlerinMesajlari) {
  YayinOrtami o;
  o.sec();
  // Written but not there: a local video and a photo whose files are gone; a text file.
  QFile metin(o.klasor + "/not.txt");
  ASSERT_TRUE(metin.open(QIODevice::WriteOnly) && metin.write("metin\n") > 0);
  metin.close();
  const struct {
    Oge oge;
    qint64 bekleme; // before the message
    const char *anahtar;
  } satirlar[] = {
      {o.kayit(u"not.txt"_s, u"dokuman"_s, 0), 0, "yayin_desteklenmiyor"},
      {o.kayit(u"gitti.mp4"_s, u"video"_s, 1), 0, "yayin_hata_dosya_yok"},
      {o.kayit(u"gitti.png"_s, u"resim"_s, 2), 8000, "yayin_hata_dosya_yok"},
  };
  for (const auto &s : satirlar) {
    SCOPED_TRACE(s.oge.dosyaAdi.toStdString());
    auto v = o.ac({s.oge});
    test::olaylariIsle();
    if (s.bekleme > 0) {
      o.sahte.ilerlet(s.bekleme - 500);
      test::olaylariIsle();
      EXPECT_EQ(YayinOrtami::mesaj(v.get()), QString());
      o.sahte.ilerlet(500);
    }
    ASSERT_TRUE(test::bekleKadar([&] { return YayinOrtami::mesaj(v.get()) == AppL10n::t(s.anahtar); }));
    EXPECT_EQ(o.tv.uriler().size(), 1);
  }
}

TEST(GoruntuleyiciYayin, PdfSayfasiBantIleYansitilirGenisliksizMesajVerir) {
  YayinOrtami o;
  o.sec();
  ASSERT_TRUE(test::pdfYaz(o.klasor + "/belge.pdf", 3));
  const std::vector<Oge> l{o.kayit(u"belge.pdf"_s, u"dokuman"_s, 0), o.foto(1)};
  auto v = o.ac(l);
  ASSERT_TRUE(o.bekle([&] { return o.y.anahtar() == l[0].uuid && o.tv.uriler().size() == 2; }));
  auto *p = v->findChild<PdfIsaretliGoruntuleyici *>();
  ASSERT_NE(p, nullptr);
  // On the TV: the view lines its band up with the frame, the frame and the toggle show.
  EXPECT_TRUE(p->tvdeBu());
  EXPECT_TRUE(p->tvDuzeni());
  const int w = p->width(), h = p->height();
  const int b = int(std::lround(w * 9.0 / 16.0));
  ASSERT_LT(b, h - 1);
  ASSERT_TRUE(p->tvCercevesi()->isVisible());
  EXPECT_EQ(p->tvCercevesi()->geometry(), QRect(0, int(std::lround((h - w * 9.0 / 16.0) / 2)), w, b));
  EXPECT_TRUE(p->tvBantDugmesi()->isVisible());
  EXPECT_EQ(p->tvBantDugmesi()->toolTip(), AppL10n::t("pdf_tv_bant"));
  // The picture: the band, w × 9/16 at r = 1920 / w; the whole view without band mode.
  const double r = std::clamp(1920.0 / p->gorunum()->width(), 1.0, 3.0);
  QImage bant = p->yakala();
  EXPECT_EQ(bant.width(), int(std::ceil(p->gorunum()->width() * r)));
  EXPECT_EQ(bant.height(), int(std::lround(p->gorunum()->width() * 9.0 / 16.0 * r)));
  p->tvBantDugmesi()->click();
  EXPECT_FALSE(p->tvBant());
  EXPECT_FALSE(p->tvCercevesi()->isVisible());
  EXPECT_EQ(p->tvBantDugmesi()->toolTip(), AppL10n::t("pdf_tv_tum_ekran"));
  EXPECT_EQ(p->yakala().height(), int(std::ceil(p->gorunum()->height() * r)));
  // The toggle sends again 150 ms later.
  o.sahte.ilerlet(150);
  ASSERT_TRUE(test::bekleKadar([&] { return o.tv.uriler().size() == 3; }, 20000));

  // A view without width gives no picture: ten tries 400 ms apart, then the message.
  p->tvBantDugmesi()->click();
  p->gorunum()->setFixedWidth(0);
  test::tamamla(o.y.fotoGoster(o.klasor + "/f1.png", l[1].uuid), 30000);
  ASSERT_TRUE(o.tvde(l[1].uuid));
  const int once = int(o.tv.uriler().size());
  auto gonder = v->yayinDugmesi();
  test::olaylariIsle();
  o.sahte.ilerlet(9 * MedyaGoruntuleyiciEkrani::kPdfDenemeAraligiMs - 100);
  test::olaylariIsle();
  EXPECT_EQ(YayinOrtami::mesaj(v.get()), QString());
  o.sahte.ilerlet(200 + PdfIsaretliGoruntuleyici::kTvDuzeniMs);
  test::tamamla(std::move(gonder));
  EXPECT_EQ(YayinOrtami::mesaj(v.get()), AppL10n::t("yayin_hata_gonderilemedi"));
  EXPECT_EQ(int(o.tv.uriler().size()), once);
}

TEST(GoruntuleyiciYayin, UzakVideoYerelGizliAdresleGider) {
  YayinOrtami o;
  o.sec();
  YerelAkisSunucusu sunucu;
  ASSERT_TRUE(sunucu.baslat());
  YerelAkisSunucusu *eski = std::exchange(yerelAkis, &sunucu);
  const QString cihazId = u"ab"_s.repeated(16);
  auto c = CihazlarCompanion::insert(cihazId, u"Cihaz A"_s);
  c.guvenToken = u"gizli-belirtec-123"_s;
  c.katman = 1;
  test::tamamla(o.vt.cihazlar().cihazKaydet(c));
  // The page's own stream is served at /video_parca/ already.
  const QString dosya = o.klasor + "/parca.bin";
  QFile f(dosya);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, 'x')) == 4096);
  f.close();
  Oge uzak = o.kayit(u"uzak.mp4"_s, u"video"_s, 0, cihazId);
  uzak.klasorYolu = u"/sahibin/klasoru"_s;
  sunucu.kaynakKoy(YerelAkisSunucusu::Rota::videoParca, uzak.uuid, DosyaAkisKaynagi::ac(dosya));
  Oge yabanci = o.kayit(u"yabanci.mp4"_s, u"video"_s, 1, u"cd"_s.repeated(16));
  auto v = o.ac({uzak, yabanci});
  ASSERT_TRUE(test::bekleKadar([&] { return o.y.anahtar() == uzak.uuid && o.tv.uriler().size() == 2; }, 20000));
  // The TV gets the casting proxy's route, which reads the loopback server's secret URL:
  // neither the pair's token nor the server's secret reaches the TV.
  const QString uri = o.tv.uriler().last();
  const QString gizli = QUrl(sunucu.url(YerelAkisSunucusu::Rota::videoParca, uzak.uuid)).path().section(u'/', 1, 1);
  ASSERT_FALSE(gizli.isEmpty());
  EXPECT_FALSE(uri.contains(gizli));
  EXPECT_FALSE(uri.contains(u"gizli-belirtec-123"_s));
  EXPECT_FALSE(uri.contains(u"token"_s));
  QNetworkAccessManager ag;
  std::unique_ptr<QNetworkReply> cevap(ag.get(QNetworkRequest(QUrl(uri))));
  ASSERT_TRUE(test::bekleKadar([&] { return cevap->isFinished(); }, 20000));
  EXPECT_EQ(cevap->readAll(), QByteArray(4096, 'x'));
  // A device that is not paired: no source, the message.
  v->gezici()->atla(1);
  o.sahte.ilerlet(MedyaGoruntuleyiciEkrani::kYayinBeklemeMs);
  ASSERT_TRUE(test::bekleKadar([&] { return YayinOrtami::mesaj(v.get()) == AppL10n::t("yayin_uzak_video"); }));
  EXPECT_EQ(o.tv.uriler().size(), 2);
  v.reset();
  yerelAkis = eski;
}

TEST(GoruntuleyiciYayin, SesYereldeDuraklar) {
  YayinOrtami o(tvTablosu(u"PLAYING"_s));
  SesOynaticiServisi::sesCikisiAyarla("null");
  SesOynaticiServisi &ses = SesOynaticiServisi::ornek();
  ses.testIcinSifirla();
  ses.baslat();
  o.sec();
  QProcess p;
  p.start(u"ffmpeg"_s, {u"-y"_s, u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                        u"sine=frequency=330:sample_rate=8000:duration=30"_s, u"-ac"_s, u"1"_s,
                        o.klasor + "/ses.ogg"});
  ASSERT_TRUE(p.waitForFinished(60'000) && p.exitCode() == 0);
  Oge s = o.kayit(u"ses.ogg"_s, u"ses"_s, 0);
  s.sure = 30'000;
  auto v = o.ac({s});
  // The player opens it (the page's own start) and the TV takes it: nothing plays here.
  ASSERT_TRUE(test::bekleKadar(
      [&] { return o.y.anahtar() == s.uuid && o.y.videoAcik() && ses.guncelUuid().deger() == s.uuid; }, 30000));
  ASSERT_TRUE(test::bekleKadar([&] { return !ses.oynuyor().deger(); }, 10000));
  test::olaylariIsle(500);
  EXPECT_FALSE(ses.oynuyor().deger());
  v.reset();
  ses.testIcinSifirla();
}

TEST(GoruntuleyiciYayin, TvKatmaniFirlatmaVeDurduruncaYereldeSurer) {
  YayinOrtami o(tvTablosu(u"PLAYING"_s, u"0:00:03"_s));
  o.sec();
  int yapilan = 0;
  MedyaGoruntuleyiciEkrani::kumandaYapici() = [&](QWidget *ebeveyn) {
    ++yapilan;
    auto *k = new QLabel(u"kumanda"_s, ebeveyn);
    return k;
  };
  std::vector<Oge> l;
  for (int i = 0; i < 2; ++i) {
    const QString ad = u"v%1.mp4"_s.arg(i);
    ASSERT_TRUE(test::renkliKlip(o.klasor + "/" + ad, 6, 40 * i));
    Oge k = o.kayit(ad, u"video"_s, i);
    k.sure = 6000;
    l.push_back(k);
  }
  auto v = o.ac(l);
  // The TV plays the page's video: the layer covers it, with its remote.
  ASSERT_TRUE(o.bekle([&] { return o.y.anahtar() == l[0].uuid && o.y.videoAcik() && v->tvdeOynuyor(); }));
  QWidget *katman = v->tvKatmani();
  ASSERT_NE(katman, nullptr);
  EXPECT_TRUE(katman->isVisible());
  EXPECT_EQ(katman->findChild<QLabel *>(u"tvKatmaniMetni"_s)->text(), AppL10n::t("yayin_tvde_oynuyor"));
  EXPECT_NE(katman->findChild<QWidget *>(u"tvKumandasi"_s), nullptr);
  EXPECT_EQ(yapilan, 1);
  // Over the page and the video's controls: a press there reaches the layer.
  for (const QPoint nokta : {QPoint(32, 300), QPoint(400, 300), QPoint(400, 500)}) {
    QWidget *w = v->childAt(nokta);
    EXPECT_TRUE(w == katman || katman->isAncestorOf(w)) << nokta.x() << "," << nokta.y() << " "
                                                        << (w ? w->metaObject()->className() : "yok");
  }
  {
    // The layer looks the same in both themes (a video page is always dark).
    test::olaylariIsle(200);
    const QString yol = test::ciktiKlasoru() + u"/goruntuleyici_yayin_tv_katmani_%1.png"_s.arg(QGuiApplication::platformName());
    EXPECT_TRUE(v->grab().save(yol)) << yol.toStdString();
  }
  ASSERT_TRUE(o.bekle([&] { return o.y.konum.deger() >= 3s; }));
  // A tap stays on the layer; a slow drag does not page.
  QTest::mouseClick(katman, Qt::LeftButton, {}, QPoint(400, 300));
  QTest::mousePress(katman, Qt::LeftButton, {}, QPoint(500, 300));
  QTest::mouseRelease(katman, Qt::LeftButton, {}, QPoint(460, 300), 1000); // 40 px/s
  EXPECT_EQ(v->guncelIndex(), 0);

  // The TV goes: the video goes on here, at the TV's 3 s.
  test::tamamla(o.y.durdur(), 30000);
  EXPECT_FALSE(v->tvdeOynuyor());
  EXPECT_FALSE(katman->isVisible());
  ASSERT_TRUE(o.bekle([&] {
    VideoOturumu *s = v->video()->oturum(0);
    return s && s->hazir() && s->oynuyorGibi() && s->pozisyon().konumUs() >= 3'000'000;
  }));
  EXPECT_LT(v->video()->oturum(0)->pozisyon().konumUs(), 4'000'000);

  // Cast again, then a fast fling to the left pages on.
  o.sec();
  test::tamamla(v->yayinDugmesi(), 30000);
  ASSERT_TRUE(o.bekle([&] { return v->tvdeOynuyor() && katman->isVisible(); }));
  QTest::mousePress(katman, Qt::LeftButton, {}, QPoint(600, 300));
  QTest::mouseRelease(katman, Qt::LeftButton, {}, QPoint(300, 300), 100); // 3000 px/s
  ASSERT_TRUE(o.bekle([&] { return v->guncelIndex() == 1; }));
  EXPECT_FALSE(katman->isVisible());
  MedyaGoruntuleyiciEkrani::kumandaYapici() = nullptr;
  v.reset();
  test::bekleKadar([] { return VideoMotoru::canliSayisi() == 0; }, 15000);
}

TEST(GoruntuleyiciYayin, GaleriSlaytiTvSecilinceGoruntuleyicideKosar) {
  YayinOrtami o;
  o.sec();
  o.foto(0);
  o.foto(1);
  o.kaydet({test::galeriKaydi(u"g0"_s, o.klasor, u"f0.png"_s, u"resim"_s, QDateTime(QDate(2024, 1, 1), QTime(9, 0))),
            test::galeriKaydi(u"g1"_s, o.klasor, u"f1.png"_s, u"resim"_s, QDateTime(QDate(2024, 1, 1), QTime(8, 0)))});
  QWidget *itilen = nullptr;
  auto eski = ekranKancalari().it;
  ekranKancalari().it = [&](QWidget *s) { itilen = s; };
  {
    AnaGaleriEkrani galeri(o.vt, {.baslik = "x"});
    galeri.show();
    ASSERT_TRUE(test::bekleKadar([&] { return galeri.gorunenOgeler().size() == 2; }));
    auto is = galeri.slaytGosterisiBaslat();
    QDialog *d = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (d = galeri.findChild<QDialog *>("slaytDialogu")) != nullptr; }));
    auto *aralik = d->findChild<QComboBox *>("aralik");
    aralik->setCurrentIndex(aralik->findData(5));
    d->findChild<QPushButton *>("onay")->click();
    test::tamamla(std::move(is));
  }
  // Local photos with a TV chosen: the viewer's slideshow, whose seconds the TV takes.
  std::unique_ptr<QWidget> ekran(itilen);
  auto *v = qobject_cast<MedyaGoruntuleyiciEkrani *>(itilen);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->sayfaSayisi(), 2);
  EXPECT_EQ(o.y.slaytSaniyeOzel, 5);
  ekran.reset();
  EXPECT_FALSE(o.y.slaytSaniyeOzel);
  ekranKancalari().it = eski;
}

TEST(GoruntuleyiciYayin, EkranGoruntuleriPdfBandi) {
  // The PDF on the TV: the band's frame and the band toggle, light and dark.
  const Tema onceki = SakinYuzey::gecerli();
  for (const bool koyu : {false, true}) {
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(QColor(0x3F, 0x6F, 0xD8)) : SakinYuzey::acik(QColor(0x3F, 0x6F, 0xD8)));
    YayinOrtami o;
    o.sec();
    ASSERT_TRUE(test::pdfYaz(o.klasor + "/belge.pdf", 3));
    auto v = o.ac({o.kayit(u"belge.pdf"_s, u"dokuman"_s, 0)});
    v->resize(540, 900);
    ASSERT_TRUE(o.bekle([&] { return o.tv.uriler().size() == 2; }));
    auto *p = v->findChild<PdfIsaretliGoruntuleyici *>();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(test::bekleKadar([p] { return p->tvCercevesi()->isVisible() && p->gorunum()->ekranCizili(); }));
    test::olaylariIsle(200);
    const QString yol = test::ciktiKlasoru() + u"/goruntuleyici_yayin_pdf_bant_%1_%2.png"_s.arg(
                                                   koyu ? u"koyu"_s : u"acik"_s, QGuiApplication::platformName());
    EXPECT_TRUE(v->grab().save(yol)) << yol.toStdString();
  }
  SakinYuzey::uygula(onceki);
}

TEST(GoruntuleyiciYayin, YayinDugmesininSimgesiTvyeGore) {
  YayinOrtami o;
  const std::vector<Oge> l{o.foto(0)};
  auto v = o.ac(l);
  test::olaylariIsle();
  GradyanDaireButon *dugme = v->yayinDugmesiWidget();
  ASSERT_TRUE(dugme->isVisible());
  const QImage secilmemis = dugme->grab().toImage();
  // Choosing a TV turns the icon into the cast-connected one (the button's face is drawn
  // anew for it); ending the cast turns it back.
  o.sec();
  ASSERT_TRUE(test::bekleKadar([&] { return dugme->grab().toImage() != secilmemis; }));
  test::tamamla(o.y.durdur(), 30000);
  ASSERT_EQ(o.y.cihaz(), nullptr);
  EXPECT_TRUE(test::bekleKadar([&] { return dugme->grab().toImage() == secilmemis; }));
}
