// The root view's handling of file offers, with the real transfer service over the
// in-memory relay and a real database, answered with real clicks: an own device's offer
// accepted without a dialog (a broken pairing asked about), offers collected per sender
// for 1200 ms into one dialog, one dialog per sender at a time, a refusal of the whole
// batch, the panel lines of received and failed transfers, and the preview's checks.

#include "kabuk/dosya_teklifleri.h"

#include "cekirdek/saat.h"
#include "destek/bellek_aktarici.h"
#include "destek/bellek_webrtc.h"
#include "destek/ozel_bildirim_sunucusu.h"
#include "destek/test_ortami.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/bildirim_yonlendirici.h"
#include "kabuk/gezgin.h"
#include "l10n/app_l10n.h"
#include "platform/masaustu_bildirimci.h"
#include "platform/tercih_deposu.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/bildirim_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "tema/tema_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using kavilo::test::OzelBildirimSunucusu;
using namespace Qt::StringLiterals;

namespace {

struct Sahne {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + u"/tercihler.json"_s};
  SahteSaat saat_{1'750'000'000'000};
  SaatKapsami kapsam{saat_};
  Veritabani db{ev.yol() + u"/kavilo.sqlite"_s};
  BellekFabrika f;
  std::map<QString, Aktarici *> herkes;
  Aktarici b;
  std::unique_ptr<InternetDosyaTransferServisi> servis;
  std::unique_ptr<DosyaTeklifleri> teklifler;
  QWidget pencere;
  int sira = 0;

  Sahne() {
    tamamla(AppL10n::baslat(depo));
    b.ben = u"B"_s;
    b.herkes = &herkes;
    herkes[u"B"_s] = &b;
    InternetDosyaTransferServisi::Bagimliliklar k;
    k.sinyal = &b;
    k.fabrika = &f;
    Veritabani *v = &db;
    k.cihazGetir = [v](QString id) -> QCoro::Task<std::optional<Cihaz>> {
      auto g = v->cihazlar().cihazGetir(id);
      co_return co_await std::move(g);
    };
    k.gelenKlasor = [this] { return ev.yol() + u"/gelen"_s; };
    k.bosAlan = [](QString) { return qint64(-1); };
    servis = std::make_unique<InternetDosyaTransferServisi>(k);
    servis->baslat();
    teklifler = std::make_unique<DosyaTeklifleri>(*servis, &db);
    auto *ly = new QVBoxLayout(&pencere);
    auto *g = new Gezgin(&pencere);
    ly->addWidget(g);
    g->kokKoy(new QWidget);
    pencere.resize(640, 480);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  void satir(const QString &id, const QString &ad, qint64 katman, bool koptu = false) {
    CihazlarCompanion c;
    c.cihazId = id;
    c.ad = ad;
    c.katman = katman;
    c.guvenToken = u"T"_s;
    c.eslesmeKoptu = koptu;
    tamamla(db.cihazlar().cihazKaydet(c));
  }
  void teklif(const QString &kimden, const QString &ad, qint64 boyut, const QJsonObject &ek = {}) {
    QJsonObject v{{u"asama"_s, u"teklif"_s},       {u"transferId"_s, u"t%1"_s.arg(++sira)},
                  {u"sdp"_s, u"bellek:999"_s},      {u"sdpType"_s, u"offer"_s},
                  {u"dosyaAdi"_s, ad},              {u"boyut"_s, boyut}};
    for (auto i = ek.begin(); i != ek.end(); ++i)
      v.insert(i.key(), i.value());
    b.sinyaller.yayinla(WebrtcSinyal{kimden, v});
  }
  QDialog *dialog() {
    QDialog *d = nullptr;
    bekleKadar([&] {
      d = DosyaTeklifleri::acikDialog();
      return d && d->isVisible();
    });
    return d;
  }
  QString metin(QDialog *d) { return d->findChild<QLabel *>(u"metin"_s)->text(); }
  int redSayisi() { return b.sayi(u"red"_s); }
};

void tikla(QDialog *d, const char *dugme) {
  auto *b = d->findChild<QPushButton *>(QString::fromLatin1(dugme));
  ASSERT_TRUE(b);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

TEST(DosyaTeklifleri, KendiCihaziSorulmadanKabulEdilirBozukEslesmeSorulur) {
  Sahne s;
  s.satir(u"K"_s, u"Telefonum"_s, 0);
  s.satir(u"Z"_s, u"Eski"_s, 0, true);
  // Accepted at once: the in-memory offer cannot be applied, so the acceptance ends in a
  // "red" of the transfer service, with no dialog ever shown.
  s.teklif(u"K"_s, u"a.jpg"_s, 10);
  ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == 1; }));
  s.saat_.ilerlet(1300);
  olaylariIsle(50);
  EXPECT_EQ(DosyaTeklifleri::acikDialog(), nullptr);
  EXPECT_EQ(s.servis->bekleyenTeklifSayisi(), 0);

  s.teklif(u"Z"_s, u"b.jpg"_s, 10);
  ASSERT_TRUE(bekleKadar([&] { return s.servis->bekleyenTeklifSayisi() == 1; }));
  olaylariIsle(30);
  s.saat_.ilerlet(1200);
  QDialog *d = s.dialog();
  ASSERT_TRUE(d);
  EXPECT_TRUE(s.metin(d).startsWith(u"Eski \"b.jpg\""_s)) << s.metin(d).toStdString();
  tikla(d, "reddet");
  ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == 2; }));
}

// Offers within 1200 ms of each other form one batch; what comes while its dialog is
// open forms the next, shown once it closes; "Reddet" refuses the whole batch.
TEST(DosyaTeklifleri, BirikimVeGonderenBasinaTekDialog) {
  Sahne s;
  for (int i = 0; i < 3; ++i) {
    s.teklif(u"X"_s, u"f%1.jpg"_s.arg(i), 1'048'576);
    ASSERT_TRUE(bekleKadar([&] { return s.servis->bekleyenTeklifSayisi() == i + 1; }));
    olaylariIsle(20);
    s.saat_.ilerlet(1100);
    olaylariIsle(20);
    EXPECT_EQ(DosyaTeklifleri::acikDialog(), nullptr);
  }
  s.saat_.ilerlet(200);
  QDialog *d = s.dialog();
  ASSERT_TRUE(d);
  const QString m = s.metin(d);
  EXPECT_TRUE(m.startsWith(u"Bir cihaz size 3 medya, toplam 3.0 MB göndermek istiyor. Kabul ediyor musunuz?"_s))
      << m.toStdString();
  EXPECT_TRUE(m.contains(u"~/gelen/X"_s)) << m.toStdString();
  EXPECT_FALSE(d->findChild<QLabel *>(u"onizleme"_s));

  // One more from X while the dialog is open: no second dialog yet.
  s.teklif(u"X"_s, u"g.jpg"_s, 5);
  ASSERT_TRUE(bekleKadar([&] { return s.servis->bekleyenTeklifSayisi() == 4; }));
  olaylariIsle(20);
  s.saat_.ilerlet(1300);
  olaylariIsle(50);
  EXPECT_EQ(DosyaTeklifleri::acikDialog(), d);
  tikla(d, "reddet");
  ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == 3; }));
  QDialog *ikinci = s.dialog();
  ASSERT_TRUE(ikinci);
  EXPECT_NE(ikinci, d);
  EXPECT_TRUE(s.metin(ikinci).startsWith(u"Bir cihaz \"g.jpg\" (0.0 MB) göndermek istiyor."_s))
      << s.metin(ikinci).toStdString();
  tikla(ikinci, "reddet");
  ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == 4; }));
  EXPECT_EQ(s.servis->bekleyenTeklifSayisi(), 0);
}

TEST(DosyaTeklifleri, OnizlemeDenetimiVeDosyasi) {
  GeciciEv ev;
  const auto jpeg = [](QSize boyut) {
    QImage g(boyut, QImage::Format_RGB32);
    g.fill(Qt::red);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    g.save(&buf, "JPEG", 50);
    return QString::fromLatin1(b.toBase64());
  };
  const auto png = [] {
    QImage g(10, 10, QImage::Format_RGB32);
    g.fill(Qt::blue);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    g.save(&buf, "PNG");
    return QString::fromLatin1(b.toBase64());
  };
  struct Durum {
    const char *ad;
    std::optional<QString> onizleme;
    bool dosya;
  };
  const Durum durumlar[] = {
      {"96 px JPEG", jpeg({96, 64}), true},  {"512×512 JPEG", jpeg({512, 512}), true},
      {"513 px JPEG", jpeg({513, 10}), false}, {"PNG", png(), false},
      {"Base64 değil", u"%%%"_s, false},      {"yok", std::nullopt, false},
  };
  QStringList yollar;
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const QString yol = DosyaTeklifleri::teklifOnizlemeYaz(d.onizleme);
    EXPECT_EQ(!yol.isEmpty(), d.dosya);
    if (!yol.isEmpty()) {
      EXPECT_FALSE(yollar.contains(yol)); // a local counter's name, never the peer's id
      EXPECT_TRUE(yol.contains(u"/teklif/onizleme_"_s)) << yol.toStdString();
      EXPECT_EQ(QFileInfo(QFileInfo(yol).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                QFile::Permissions());
      EXPECT_EQ(QFileInfo(yol).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther |
                                                QFile::WriteGroup),
                QFile::Permissions());
      yollar << yol;
    }
  }
  // A link planted at the next name is neither followed nor replaced: the preview goes
  // to a new file beside it.
  ASSERT_FALSE(yollar.isEmpty());
  const QRegularExpression ad(u"onizleme_(\\d+)_(\\d+)\\.jpg$"_s);
  const QRegularExpressionMatch m = ad.match(yollar.last());
  ASSERT_TRUE(m.hasMatch()) << yollar.last().toStdString();
  const QString sonraki = QFileInfo(yollar.last()).path() + u"/onizleme_%1_%2.jpg"_s.arg(m.captured(1)).arg(
                                                                 m.captured(2).toInt() + 1);
  const QString hedef = ev.yol() + u"/hedef.txt"_s;
  {
    QFile h(hedef);
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.write("dokunulmaz");
  }
  ASSERT_TRUE(QFile::link(hedef, sonraki));
  const QString yeni = DosyaTeklifleri::teklifOnizlemeYaz(jpeg({96, 64}));
  EXPECT_FALSE(yeni.isEmpty());
  EXPECT_NE(yeni, sonraki);
  QFile h(hedef);
  ASSERT_TRUE(h.open(QIODevice::ReadOnly));
  EXPECT_EQ(h.readAll(), QByteArray("dokunulmaz"));
  QFile::remove(sonraki);
  QFile::remove(yeni);
}

TEST(DosyaTeklifleri, PanelSatirlari) {
  Sahne s;
  const auto son = [] { return aktarim::olaylar().deger().isEmpty() ? AktarimOlayi{} : aktarim::olaylar().deger().last(); };
  const qsizetype once = aktarim::olaylar().deger().size();
  TransferTamamlandi gonderilen;
  gonderilen.transferId = u"g"_s;
  gonderilen.basarili = false;
  gonderilen.hata = u"Karşı taraf reddetti"_s;
  s.teklifler->transferTamamlandi(gonderilen); // the sending side: nothing here
  EXPECT_EQ(aktarim::olaylar().deger().size(), once);
  TransferTamamlandi alinan;
  alinan.transferId = u"a"_s;
  alinan.basarili = true;
  alinan.alinan = true;
  alinan.dosyaYolu = u"/x/y/foto.jpg"_s;
  s.teklifler->transferTamamlandi(alinan);
  EXPECT_EQ(son().metin, AppL10n::t(u"transfer_alindi_govde"_s, {{u"ad"_s, u"foto.jpg"_s}}));
  EXPECT_FALSE(son().hata);
  TransferTamamlandi kesik;
  kesik.transferId = u"k"_s;
  kesik.alinan = true;
  kesik.dosyaAdi = u"film.mp4"_s;
  kesik.hata = u"Veri gelmedi (zaman aşımı)"_s;
  s.teklifler->transferTamamlandi(kesik);
  EXPECT_EQ(son().metin, AppL10n::t(u"transfer_basarisiz"_s, {{u"ad"_s, u"film.mp4"_s}, {u"hata"_s, *kesik.hata}}));
  EXPECT_TRUE(son().hata);
  kesik.hata.reset();
  s.teklifler->transferTamamlandi(kesik);
  EXPECT_TRUE(son().metin.contains(AppL10n::t(u"transfer_hata_bilinmiyor"_s)));
}

// Offers 1000 ms apart cannot hold a batch open: it closes 15 s after its first offer.
TEST(DosyaTeklifleri, PartiOnBesSaniyedeKapanir) {
  Sahne s;
  int n = 0;
  for (; n < 30 && !DosyaTeklifleri::acikDialog(); ++n) {
    s.teklif(u"X"_s, u"f%1.jpg"_s.arg(n), 1);
    ASSERT_TRUE(bekleKadar([&] { return s.servis->bekleyenTeklifSayisi() == n + 1; }));
    olaylariIsle(20);
    s.saat_.ilerlet(1000);
    olaylariIsle(30);
  }
  QDialog *d = s.dialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(n, 15); // offers at 0 … 14 s; the batch closed at 15 s
  EXPECT_TRUE(s.metin(d).startsWith(u"Bir cihaz size 15 medya"_s)) << s.metin(d).toStdString();
  tikla(d, "reddet");
  ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == 15; }));
}

// A blocked sender is refused at once, by its device or its account; the first answer
// of a batch wins: a notification's answer closes the dialog, later answers do nothing.
TEST(DosyaTeklifleri, EngelliVeIlkYanit) {
  Sahne s;
  EngelServisi engel(s.depo, &s.db, nullptr);
  EngelServisi::ornekAyarla(&engel);
  ASSERT_TRUE(tamamla(engel.engelle(u"D"_s, u"Dana"_s)));
  s.teklif(u"D"_s, u"a.jpg"_s, 10);
  ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == 1; }));
  s.saat_.ilerlet(1300);
  olaylariIsle(50);
  EXPECT_EQ(DosyaTeklifleri::acikDialog(), nullptr);

  s.teklif(u"X"_s, u"b.jpg"_s, 10);
  s.teklif(u"X"_s, u"c.jpg"_s, 10);
  ASSERT_TRUE(bekleKadar([&] { return s.servis->bekleyenTeklifSayisi() == 2; }));
  olaylariIsle(30);
  s.saat_.ilerlet(1300);
  QPointer<QDialog> d = s.dialog();
  ASSERT_TRUE(d);
  EXPECT_FALSE(s.teklifler->bildirimdenYanitla({u"t2"_s}, true, 0)); // not the batch's ids
  EXPECT_FALSE(s.teklifler->bildirimdenYanitla({u"t9"_s, u"t3"_s}, true, 0));
  EXPECT_TRUE(s.teklifler->bildirimdenYanitla({u"t3"_s, u"t2"_s}, false, 0));
  ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == 3 && (!d || !d->isVisible()); }));
  olaylariIsle(100);
  EXPECT_EQ(s.redSayisi(), 3); // the dialog's close answered nothing more
  EXPECT_FALSE(s.teklifler->bildirimdenYanitla({u"t2"_s, u"t3"_s}, true, 0));
  EngelServisi::ornekAyarla(nullptr);
}

// With the notifications started: a batch is also a notification with its two actions,
// and the notification's "accept" (broadcast by the server) answers the batch once and
// closes its dialog; a received file is notified while the window is not in front.
TEST(DosyaTeklifleri, BildirimEylemleri) {
  OzelBildirimSunucusu sunucu(u"actions body"_s);
  if (!sunucu.hazir())
    GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing";
  Sahne s;
  MasaustuBildirimci bildirimci(sunucu.baglanti());
  BildirimServisi::bildirimciAyarla(&bildirimci);
  BildirimServisi::baslat();
  BildirimServisi::etkilesim = [](QString p, std::optional<QString> e, uint id) {
    bildirimEtkilesimi(uygulamaBildirimYonlendiricisi(nullptr), p, e, id);
  };
  s.teklif(u"X"_s, u"b.jpg"_s, 10);
  s.teklif(u"X"_s, u"c.jpg"_s, 10);
  ASSERT_TRUE(bekleKadar([&] { return s.servis->bekleyenTeklifSayisi() == 2; }));
  olaylariIsle(30);
  s.saat_.ilerlet(1300);
  QPointer<QDialog> d = s.dialog();
  ASSERT_TRUE(d);
  ASSERT_TRUE(bekleKadar([&] { return sunucu.notifyCagrilari().size() == 1; }));
  const auto c = sunucu.notifyCagrilari().front();
  EXPECT_EQ(c.arguments[3].toString(), u"Bir cihaz 2 öğe · 0.0 MB göndermek istiyor"_s);
  EXPECT_EQ(c.arguments[5].toStringList(), (QStringList{u"default"_s, QString(), u"teklif_toplu_kabul_t1,t2"_s,
                                                        u"Kabul Et"_s, u"teklif_toplu_red_t1,t2"_s, u"Reddet"_s}));
  // Another program's notification with our key does nothing; ours accepts.
  sunucu.yayinla(u"ActionInvoked"_s, u"us"_s, {uint(4242), u"teklif_toplu_kabul_t1,t2"_s});
  olaylariIsle(200);
  EXPECT_TRUE(d && d->isVisible());
  const uint id = 1; // the stand-in numbers its notifications from 1
  sunucu.yayinla(u"ActionInvoked"_s, u"us"_s, {id, u"teklif_toplu_kabul_t1,t2"_s});
  ASSERT_TRUE(bekleKadar([&] { return !d || !d->isVisible(); }));
  olaylariIsle(100);
  EXPECT_EQ(s.servis->bekleyenTeklifSayisi(), 0);
  EXPECT_EQ(s.redSayisi(), 2); // accepted, and the in-memory offer cannot be applied
  EXPECT_EQ(sunucu.cagrilar().back().ad, u"CloseNotification"_s);

  TransferTamamlandi alinan;
  alinan.transferId = u"a"_s;
  alinan.basarili = true;
  alinan.alinan = true;
  alinan.dosyaYolu = u"/x/y/foto.jpg"_s;
  // In front: the panel only.
  s.pencere.activateWindow();
  QApplication::setActiveWindow(&s.pencere);
  ASSERT_TRUE(bekleKadar([] { return QApplication::activeWindow() != nullptr; }));
  s.teklifler->transferTamamlandi(alinan);
  olaylariIsle(300);
  EXPECT_EQ(sunucu.notifyCagrilari().size(), 1u);
  s.pencere.hide(); // in the tray
  ASSERT_TRUE(bekleKadar([] { return QApplication::activeWindow() == nullptr; }));
  s.teklifler->transferTamamlandi(alinan);
  ASSERT_TRUE(bekleKadar([&] { return sunucu.notifyCagrilari().size() == 2; }));
  EXPECT_EQ(sunucu.notifyCagrilari().back().arguments[4].toString(), u"foto.jpg"_s);

  BildirimServisi::etkilesim = nullptr;
  BildirimServisi::sifirla();
}

namespace {

// A finished bulk send's notification texts: the title by the number of targets, the
// size in GB, MB or whole KB rounded up, and the first three names with the rest counted.
TEST(DosyaTeklifleri, TopluBitisBildirimMetinleri) {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + u"/tercihler.json"_s};
  tamamla(AppL10n::baslat(depo));
  const std::vector<std::pair<qint64, QString>> boyutlar{
      {0, u"0 KB"_s},        {1, u"1 KB"_s},           {1025, u"2 KB"_s},          {1048575, u"1024 KB"_s},
      {1048576, u"1.0 MB"_s}, {1572864, u"1.5 MB"_s},  {1073741823, u"1024.0 MB"_s}, {1073741824, u"1.0 GB"_s},
      {3221225472, u"3.0 GB"_s}};
  for (const auto &[bayt, metin] : boyutlar)
    EXPECT_EQ(DosyaTeklifleri::boyutMetniMb(bayt), metin) << bayt;

  EXPECT_EQ(DosyaTeklifleri::topluBaslik({}), AppL10n::t(u"transfer_gonderildi_baslik"_s));
  EXPECT_EQ(DosyaTeklifleri::topluBaslik({u"@veli - Masaüstü"_s}),
            AppL10n::t(u"bildirim_gonderildi_kime"_s, {{u"ad"_s, u"@veli - Masaüstü"_s}}));
  EXPECT_EQ(DosyaTeklifleri::topluBaslik({u"a"_s, u"b"_s, u"c"_s}),
            AppL10n::t(u"bildirim_gonderildi_n"_s, {{u"n"_s, u"3"_s}}));
  EXPECT_NE(DosyaTeklifleri::topluBaslik({u"a"_s}), DosyaTeklifleri::topluBaslik({}));

  struct Govde {
    qint64 bayt;
    QStringList dosyalar;
    QString beklenen;
  };
  const std::vector<Govde> govdeler{
      {0, {}, u"3 dosya gönderildi"_s},
      {1572864, {u"/ev/a.jpg"_s}, u"3 dosya gönderildi · 1.5 MB\na.jpg"_s},
      {2048, {u"a.jpg"_s, u"b.mp4"_s, u"c.pdf"_s}, u"3 dosya gönderildi · 2 KB\na.jpg, b.mp4, c.pdf"_s},
      {2048, {u"a.jpg"_s, u"b.mp4"_s, u"c.pdf"_s, u"d"_s, u"e"_s}, u"3 dosya gönderildi · 2 KB\na.jpg, b.mp4, c.pdf +2"_s},
  };
  for (const Govde &g : govdeler)
    EXPECT_EQ(DosyaTeklifleri::topluGovde(u"3 dosya gönderildi"_s, g.bayt, g.dosyalar), g.beklenen);
}

} // namespace

#include "tema/sakin_yuzey.h"

#include <QGuiApplication>

namespace {

// Pictures of the offer dialog for a person to look at, light and dark, in the test
// output folder: one offer with its preview, and a batch of three (no preview).
TEST(DosyaTeklifleri, DialogGoruntuleri) {
  Sahne s;
  s.satir(u"V"_s, u"Veli'nin telefonu"_s, 1);
  QImage g(256, 192, QImage::Format_RGB32);
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x)
      g.setPixel(x, y, qRgb(40 + x / 2, 120 + y / 3, 220 - x / 3));
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  g.save(&buf, "JPEG", 70);
  const QString onizleme = QString::fromLatin1(jpeg.toBase64());
  const auto kaydet = [](QDialog *d, const QString &ad, const char *tema) {
    olaylariIsle(200);
    const QString yol = ciktiKlasoru() + u"/teklif_dialogu_"_s + ad + u'_' + QString::fromLatin1(tema) + u'_' +
                        QGuiApplication::platformName() + u".png"_s;
    EXPECT_TRUE(d->grab().save(yol)) << yol.toStdString();
  };
  int reddedilen = 0;
  for (const auto &[tema, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SCOPED_TRACE(tema);
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    s.teklif(u"V"_s, u"deniz.jpg"_s, 2'400'000, {{u"onizleme"_s, onizleme}});
    ASSERT_TRUE(bekleKadar([&] { return s.servis->bekleyenTeklifSayisi() == 1; }));
    olaylariIsle(30);
    s.saat_.ilerlet(1300);
    QDialog *d = s.dialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->findChild<QLabel *>(u"onizleme"_s)) << "the single offer shows its preview";
    EXPECT_TRUE(s.metin(d).startsWith(u"Veli'nin telefonu \"deniz.jpg\" (2.3 MB)"_s)) << s.metin(d).toStdString();
    kaydet(d, u"tek"_s, tema);
    tikla(d, "reddet");
    reddedilen += 1;
    ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == reddedilen; }));

    for (int i = 0; i < 3; ++i) {
      s.teklif(u"V"_s, u"IMG_%1.jpg"_s.arg(i), 3'145'728);
      ASSERT_TRUE(bekleKadar([&] { return s.servis->bekleyenTeklifSayisi() == i + 1; }));
      olaylariIsle(20);
    }
    s.saat_.ilerlet(1300);
    d = s.dialog();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->findChild<QLabel *>(u"onizleme"_s));
    EXPECT_TRUE(s.metin(d).startsWith(u"Veli'nin telefonu size 3 medya, toplam 9.0 MB"_s)) << s.metin(d).toStdString();
    kaydet(d, u"toplu"_s, tema);
    tikla(d, "reddet");
    reddedilen += 3;
    ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == reddedilen; }));
  }
}

} // namespace

#include "veritabani/iletisim_sorgulari.h"

namespace {

// A sender without a device row, blocked by the account its pairing request named (the
// blocking key of a refused request): its offer is refused at once, with no dialog.
TEST(DosyaTeklifleri, IstekHesabiEngelliyseReddedilir) {
  Sahne s;
  EngelServisi engel(s.depo, &s.db, nullptr);
  EngelServisi::ornekAyarla(&engel);
  const QDateTime t = QDateTime::currentDateTimeUtc();
  auto k = IletisimKayitlariCompanion::insert(u"eslesme_e9"_s, u"D2"_s, u"gelen"_s, u"eslesme_e9"_s, u"eslesme"_s,
                                              u"reddedildi"_s, t, t);
  k.icerik = u"{\"eslesmeId\":\"e9\",\"kategori\":\"arkadas\",\"kullaniciId\":\"u-dana\",\"handle\":\"dana\"}"_s;
  tamamla(s.db.iletisim().iletisimKaydet(k));
  ASSERT_TRUE(tamamla(engel.engelle(u"u-dana"_s, u"@dana"_s)));
  s.teklif(u"D2"_s, u"x.jpg"_s, 10);
  ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == 1; }));
  s.saat_.ilerlet(1300);
  olaylariIsle(50);
  EXPECT_EQ(DosyaTeklifleri::acikDialog(), nullptr);
  // Another unpaired sender is still asked about.
  s.teklif(u"D3"_s, u"y.jpg"_s, 10);
  ASSERT_TRUE(bekleKadar([&] { return s.servis->bekleyenTeklifSayisi() == 1; }));
  olaylariIsle(30);
  s.saat_.ilerlet(1300);
  QDialog *d = s.dialog();
  ASSERT_TRUE(d);
  tikla(d, "reddet");
  ASSERT_TRUE(bekleKadar([&] { return s.redSayisi() == 2; }));
  EngelServisi::ornekAyarla(nullptr);
}

} // namespace
