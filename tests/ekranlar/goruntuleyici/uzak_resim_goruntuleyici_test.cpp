// A paired device's image or document with no copy here in the viewer, against two real
// sync services over the in-memory relay (the owner's medium image made by the real
// thumbnail service) and, for the LAN road, the owner's real sync server on a loopback
// address: the neighbour's ring, the SD copy with its pill and pull-to-refresh, the SD
// error card and its 30 s rule, HD over the SD copy, the retry block, a large document's
// confirmation and the download that makes the page local.

#include "ekranlar/goruntuleyici/video_test_ortami.h"

#include "destek/internet_ikilisi.h"
#include "servisler/uzak_cihaz_ortami.h"

#include "ekranlar/goruntuleyici/goruntuleyici_belge.h"
#include "ekranlar/goruntuleyici/uzak_sayfa_parcalari.h"
#include "l10n/app_l10n.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "tema/sakin_yuzey.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;
using test::UzakLogYakalayici;

namespace {

// B (the viewer's side, the gallery tests' database and fake clock) and A (the owner)
// as two sync services over in-memory connections; B's sync is the process's while it
// lives. A's medium images come from the real thumbnail service.
struct UzakResimKurulumu {
  test::GaleriOrtami o;
  test::InternetAgi ag;
  const QString a{32, u'a'}, b{32, u'b'};
  QDateTime tarih{QDate(2024, 5, 1), QTime(10, 0)};
  InternetSenkronServisi *onceki = nullptr;

  UzakResimKurulumu() {
    UzakOnbellekYoneticisi::testIcinSifirla();
    ag.ortaUret = [](QString yol, QString uuid) -> QCoro::Task<QString> {
      KucukResimServisi k;
      co_return co_await k.ortaUret(yol, uuid);
    };
    ag.ekle(a);
    ag.ekle(b);
    ag.satir(a, b, 1);
    ag.satir(b, a, 1);
    QDir().mkpath(ag.aygitlar[a].klasor);
    auto c = CihazlarCompanion::insert(a, u"Cihaz A"_s);
    c.guvenToken = test::kInternetTokeni;
    c.katman = 1;
    test::tamamla(o.vt.cihazlar().cihazKaydet(c));
    onceki = std::exchange(internetSenkron, &ag.s(b));
  }
  ~UzakResimKurulumu() {
    internetSenkron = onceki;
    UzakOnbellekYoneticisi::testIcinSifirla();
  }

  // A file of A's folder as A's item (its key); a 2000 × 1500 photo for an image, with
  // `gurultu` grainy enough to take many messages.
  QString sahibin(const QString &ad, const QString &tur, bool gurultu = false) {
    const QString yol = ag.aygitlar[a].klasor + u'/' + ad;
    if (tur == u"resim"_s) {
      QImage r = test::desenli({2000, 1500});
      quint32 x = 12345;
      for (int y = 0; gurultu && y < r.height(); ++y) {
        auto *satir = reinterpret_cast<QRgb *>(r.scanLine(y));
        for (int i = 0; i < r.width(); ++i) {
          x = x * 1664525u + 1013904223u;
          satir[i] ^= (x >> 8) & 0x3F3F3F;
        }
      }
      EXPECT_TRUE(test::jpegYaz(yol, r));
    } else {
      EXPECT_TRUE(test::dosyaYaz(yol, "A'nın notları\n"));
    }
    const QString uuid = OgeSorgulari::yerelUuidAdayi(yol, 0);
    auto k = OgelerCompanion::insert(uuid, ag.aygitlar[a].klasor, ad, tur, tarih, tarih);
    k.cihazId = QString();
    k.goreliYol = ad;
    k.boyut = QFileInfo(yol).size();
    test::tamamla(ag.db(a).ogeler().ogeKaydet(k));
    return uuid;
  }
  // B's row of A's item (`boyut` as B was told).
  Oge uzak(const QString &uuid, const QString &ad, const QString &tur, qint64 boyut = 1000, QString thumbnail = {}) {
    auto r = test::galeriKaydi(uuid, u"/yok/A"_s, ad, tur, tarih);
    r.cihazId = a;
    r.boyut = boyut;
    r.thumbnailYolu = thumbnail;
    o.kaydet({r});
    return *test::tamamla(o.vt.ogeler().ogeGetir(uuid));
  }
  // Waits for `kosul`, moving the fake clock as real time passes (never faster).
  bool bekle(const std::function<bool()> &kosul, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    qint64 ilerletilen = 0;
    return test::bekleKadar(
        [&] {
          if (const qint64 simdi = t.elapsed(); simdi > ilerletilen) {
            o.sahte.ilerlet(simdi - ilerletilen);
            ilerletilen = simdi;
          }
          return kosul();
        },
        ms);
  }
};

std::shared_ptr<std::vector<Oge>> listesi(std::vector<Oge> l) { return std::make_shared<std::vector<Oge>>(std::move(l)); }

QString sayfaAdi(MedyaGoruntuleyiciEkrani &v, int i) {
  QWidget *s = v.gezici()->sayfa(i);
  return s ? s->objectName() : QString();
}

template <class T> T *parca(MedyaGoruntuleyiciEkrani &v, int i, const QString &ad = {}) {
  QWidget *s = v.gezici()->sayfa(i);
  if (!s)
    return nullptr;
  for (T *w : s->findChildren<T *>())
    if (ad.isEmpty() || w->objectName() == ad)
      return w;
  return nullptr;
}

// The SD copy shown as a picture on page `i`.
YakinlastirilabilirResim *sdResmi(MedyaGoruntuleyiciEkrani &v, int i) {
  auto *r = parca<YakinlastirilabilirResim>(v, i, u"sdResim"_s);
  return r && r->resimVar() ? r : nullptr;
}

void fare(QWidget *w, QEvent::Type tur, QPointF yer, Qt::MouseButtons basili) {
  QMouseEvent e(tur, yer, w->mapToGlobal(yer), Qt::LeftButton, basili, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// A drag down from near the top, as a finger pulling the page.
void asagiCek(QWidget *w) {
  const qreal x = w->width() / 2.0;
  fare(w, QEvent::MouseButtonPress, {x, 40}, Qt::LeftButton);
  for (int y = 60; y <= 240; y += 30)
    fare(w, QEvent::MouseMove, {x, qreal(y)}, Qt::LeftButton);
  fare(w, QEvent::MouseButtonRelease, {x, 240}, Qt::NoButton);
}

} // namespace

// The SD road of an image: the neighbour waits under a ring; the current page's SD copy
// (the owner's medium image, 1280 px) shows with the SD pill, is fetched once however
// often the page is built, and again by a pull; the next image's copy comes ahead and
// shows once it is swiped to; HD shows the download over the SD copy until the file is
// here and the page is the local image page.
TEST(GoruntuleyiciUzakResim, SdKopyasiHapCekYenileVeHd) {
  UzakResimKurulumu k;
  UzakLogYakalayici log;
  const QString u1 = k.sahibin(u"bir.jpg"_s, u"resim"_s, true), u2 = k.sahibin(u"iki.jpg"_s, u"resim"_s);
  MedyaGoruntuleyiciEkrani v(k.o.vt, listesi({k.uzak(u1, u"bir.jpg"_s, u"resim"_s), k.uzak(u2, u"iki.jpg"_s, u"resim"_s)}),
                             0);
  v.resize(640, 480);
  v.show();
  EXPECT_EQ(sayfaAdi(v, 1), u"komsuBekleme"_s);
  ASSERT_TRUE(k.bekle([&] { return sdResmi(v, 0); })) << log.hepsi().toStdString();
  const std::optional<QString> sd = UzakOnbellekYoneticisi::sdDosyaYolu(k.a, u1);
  ASSERT_TRUE(sd && QFileInfo(*sd).size() > 0);
  EXPECT_EQ(QImageReader(*sd).size(), QSize(1280, 960));
  auto *hap = parca<HdSdDugmesi>(v, 0);
  ASSERT_NE(hap, nullptr);
  EXPECT_FALSE(hap->hd());
  EXPECT_EQ(log.say(u"ortaIndir[%1]: "_s.arg(u1)), 1);
  // 400 ms after the page settled (and after its own fetch), the next image's SD copy
  // comes ahead; its page still waits under the ring.
  ASSERT_TRUE(k.bekle([&] { return log.say(u"ortaIndir[%1]: "_s.arg(u2)) == 1; })) << log.hepsi().toStdString();
  EXPECT_EQ(sayfaAdi(v, 1), u"komsuBekleme"_s);
  // Built again: the stored result, no second fetch.
  v.gezici()->yenidenKur(0);
  ASSERT_TRUE(k.bekle([&] { return sdResmi(v, 0); }));
  test::olaylariIsle(100);
  EXPECT_EQ(log.say(u"ortaIndir[%1]: "_s.arg(u1)), 1);
  // A pull deletes the copy and fetches it again.
  asagiCek(sdResmi(v, 0));
  ASSERT_TRUE(k.bekle([&] { return log.say(u"ortaIndir[%1]: "_s.arg(u1)) == 2 && sdResmi(v, 0); }))
      << log.hepsi().toStdString();
  // Zoomed in, a pull does nothing.
  sdResmi(v, 0)->olcekAyarla(2, QPointF(100, 100));
  ASSERT_TRUE(v.yakinlastirmaKilidi());
  asagiCek(sdResmi(v, 0));
  test::olaylariIsle(200);
  EXPECT_EQ(log.say(u"ortaIndir[%1]: "_s.arg(u1)), 2);
  sdResmi(v, 0)->sifirla();

  // HD: the SD copy behind the download indicator, the pill lit, until the file is here.
  std::vector<double> paylar;
  QString yuzde; // the indicator's text at the first share
  QObject::connect(&v, &MedyaGoruntuleyiciEkrani::uzakIndirmeIlerledi, [&](const QString &uuid, double pay) {
    EXPECT_EQ(uuid, u1);
    paylar.push_back(pay);
    if (auto *g = parca<IndirmeGostergesi>(v, 0); g && yuzde.isEmpty())
      yuzde = g->yuzdeMetni();
  });
  k.ag.f.yolSuresiMs = 60; // every message takes a while: the download is seen running
  emit parca<HdSdDugmesi>(v, 0)->tiklandi();
  ASSERT_TRUE(k.bekle([&] { return parca<IndirmeGostergesi>(v, 0) && parca<DuzResim>(v, 0, u"sdArkaPlan"_s); }));
  EXPECT_TRUE(parca<DuzResim>(v, 0, u"sdArkaPlan"_s)->resimVar());
  EXPECT_TRUE(parca<HdSdDugmesi>(v, 0)->hd());
  EXPECT_TRUE(v.resimHdIstenir(u1));
  ASSERT_TRUE(k.bekle([&] { return v.resimGorunumu(0) && v.resimGorunumu(0)->resimVar(); }, 90000))
      << log.hepsi().toStdString();
  k.ag.f.yolSuresiMs = 0;
  // Its progress went up to the whole, and the indicator showed it as "%" and the percent.
  ASSERT_FALSE(paylar.empty());
  EXPECT_TRUE(std::is_sorted(paylar.begin(), paylar.end()));
  EXPECT_EQ(paylar.back(), 1.0);
  EXPECT_TRUE(QRegularExpression(u"^%[0-9]{1,3}$"_s).match(yuzde).hasMatch()) << yuzde.toStdString();
  EXPECT_EQ(v.uzakIndirmeYuzdesi(u1), std::nullopt) << "over: no download running";
  EXPECT_EQ(log.say(u"HD[%1]: indirme OK — sayfa yenileniyor (yerel dal render edilecek)"_s.arg(u1)), 1);
  EXPECT_EQ(log.say(u"HD[%1]: resim YEREL dosyadan gösteriliyor → "_s.arg(u1)), 1);
  const Oge satir = *test::tamamla(k.o.vt.ogeler().ogeGetir(u1));
  QFile kopya(satir.yerelOnbellekYolu), asil(k.ag.aygitlar[k.a].klasor + u"/bir.jpg"_s);
  ASSERT_TRUE(kopya.open(QIODevice::ReadOnly) && asil.open(QIODevice::ReadOnly));
  EXPECT_EQ(kopya.readAll(), asil.readAll());
  EXPECT_EQ(parca<HdSdDugmesi>(v, 0), nullptr) << "a local image has no pill";

  // The neighbour, once current, shows the copy fetched ahead: no second fetch.
  v.gezici()->atla(1);
  ASSERT_TRUE(k.bekle([&] { return sdResmi(v, 1); })) << log.hepsi().toStdString();
  EXPECT_EQ(log.say(u"ortaIndir[%1]: "_s.arg(u2)), 1);
}

// An SD fetch that fails (the owner does not have the item) shows the error card; a
// build within 30 s of the failure does not fetch again, the first one after does;
// "Tekrar dene" deletes a stale copy and fetches at once; "HD indir" asks for the file,
// whose failure leaves the retry block, and its tap tries once more.
TEST(GoruntuleyiciUzakResim, SdHataKartiOtuzSaniyeVeYenidenDeneBlogu) {
  UzakResimKurulumu k;
  UzakLogYakalayici log;
  const QString uuid(32, u'c');
  MedyaGoruntuleyiciEkrani v(k.o.vt, listesi({k.uzak(uuid, u"kayip.jpg"_s, u"resim"_s)}), 0);
  v.resize(640, 480);
  v.show();
  const QString basarisiz = u"ortaIndir[%1]: bayt yok"_s.arg(uuid);
  ASSERT_TRUE(k.bekle([&] { return parca<SdHataKarti>(v, 0); })) << log.hepsi().toStdString();
  SdHataKarti *kart = parca<SdHataKarti>(v, 0);
  QStringList metinler;
  for (const QLabel *l : kart->findChildren<QLabel *>())
    metinler << l->text();
  EXPECT_EQ(metinler, QStringList{u"Önizleme alınamadı. Karşı cihaz meşgul ya da bağlantı yavaş."_s});
  EXPECT_EQ(kart->tekrarDugmesi()->text(), u"Tekrar dene"_s);
  EXPECT_EQ(kart->hdDugmesi()->text(), u"HD indir"_s);
  ASSERT_NE(parca<HdSdDugmesi>(v, 0), nullptr);
  EXPECT_EQ(log.say(basarisiz), 1);

  // Builds at a time after the failure: whether they fetch again.
  struct Adim {
    qint64 ileriMs; // the fake clock moved on before the build
    int getirme;    // failed fetches seen after it
  };
  for (const Adim &a : {Adim{10'000, 1}, Adim{15'000, 1}, Adim{8'000, 2}, Adim{1'000, 2}}) {
    SCOPED_TRACE(a.ileriMs);
    k.o.sahte.ilerlet(a.ileriMs);
    v.gezici()->yenidenKur(0);
    ASSERT_TRUE(k.bekle([&] { return log.say(basarisiz) == a.getirme && parca<SdHataKarti>(v, 0); }))
        << log.say(basarisiz);
    test::olaylariIsle(100);
    EXPECT_EQ(log.say(basarisiz), a.getirme);
  }

  // A stale copy on disk: "Tekrar dene" deletes it and fetches (which fails again).
  const std::optional<QString> sd = UzakOnbellekYoneticisi::sdDosyaYolu(k.a, uuid);
  ASSERT_TRUE(sd);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(*sd).path()) && test::dosyaYaz(*sd, "eski"));
  parca<SdHataKarti>(v, 0)->tekrarDugmesi()->click();
  ASSERT_TRUE(k.bekle([&] { return log.say(basarisiz) == 3 && parca<SdHataKarti>(v, 0); }));
  EXPECT_FALSE(QFileInfo::exists(*sd));

  // "HD indir": the download fails, its retry block shows; a tap tries again.
  const QString baslangic = u"HD[%1]: _uzakOgeyiIndir başladı"_s.arg(uuid);
  parca<SdHataKarti>(v, 0)->hdDugmesi()->click();
  ASSERT_TRUE(k.bekle([&] { return parca<YenidenDeneBlogu>(v, 0); }, 60000)) << log.hepsi().toStdString();
  EXPECT_TRUE(v.resimHdIstenir(uuid));
  EXPECT_EQ(parca<YenidenDeneBlogu>(v, 0)->metin(), u"HD alınamadı — tekrar denemek için dokun"_s);
  EXPECT_EQ(log.say(baslangic), 1);
  EXPECT_EQ(log.say(u"HD[%1]: TÜM indirme yolları başarısız → false"_s.arg(uuid)), 1);
  emit parca<YenidenDeneBlogu>(v, 0)->tiklandi();
  ASSERT_TRUE(k.bekle([&] { return log.say(baslangic) == 2 && parca<YenidenDeneBlogu>(v, 0); }, 60000));
  EXPECT_TRUE(v.resimHdIstenir(uuid)) << "an image stays on HD";
}

// A paired device's document with no copy here: at most 10 MiB it downloads at once, one
// byte more asks first (the card until "indir", remembered while the viewer is open);
// the downloaded copy shows as the local page; a failed download leaves the retry block.
TEST(GoruntuleyiciUzakResim, BelgeOnayiVeIndirme) {
  UzakResimKurulumu k;
  UzakLogYakalayici log;
  const QString tam = k.sahibin(u"tam.txt"_s, u"dokuman"_s), fazla = k.sahibin(u"fazla.txt"_s, u"dokuman"_s);
  const QString kayip(32, u'e'), yedekli(32, u'f');
  // A backed-up copy of A's document here (a local row naming it as its source); A
  // does not have it any more.
  const QString yedekKlasoru = k.o.ev.yol() + u"/yedek"_s;
  ASSERT_TRUE(QDir().mkpath(yedekKlasoru) && test::dosyaYaz(yedekKlasoru + u"/yedekli.txt"_s, "A'nın notları\n"));
  auto yedek = test::galeriKaydi(u"yedek-kopya"_s, yedekKlasoru, u"yedekli.txt"_s, u"dokuman"_s, k.tarih);
  yedek.kaynakUuid = yedekli;
  yedek.yedekleyenCihazId = k.a;
  k.o.kaydet({yedek});
  struct Satir {
    const char *ad;
    QString uuid;
    qint64 boyut; // as B's row says
    bool soru;
    bool iner;
  };
  const Satir tablo[] = {
      {"tam 10 MiB", tam, MedyaGoruntuleyiciEkrani::kBuyukBelge, false, true},
      {"bir bayt fazla", fazla, MedyaGoruntuleyiciEkrani::kBuyukBelge + 1, true, true},
      {"sahibinde yok", kayip, 4000, false, false},
      {"yedeklenmiş kopyası burada", yedekli, 4000, false, true},
  };
  for (const Satir &r : tablo) {
    SCOPED_TRACE(r.ad);
    const QString ad = QString::fromLatin1(r.ad).replace(u' ', u'_') + u".txt"_s;
    const Oge oge = k.uzak(r.uuid, ad, u"dokuman"_s, r.boyut);
    // A neighbour first: it waits; current, it starts.
    const Oge komsu = k.uzak(QString(32, u'9'), u"komsu.txt"_s, u"dokuman"_s, 10);
    MedyaGoruntuleyiciEkrani v(k.o.vt, listesi({komsu, oge}), 0);
    v.resize(640, 480);
    v.show();
    EXPECT_EQ(sayfaAdi(v, 1), u"komsuBekleme"_s);
    const QString baslangic = u"HD[%1]: _uzakOgeyiIndir başladı"_s.arg(r.uuid);
    const int onceki = log.say(baslangic);
    v.gezici()->atla(1);
    if (r.soru) {
      ASSERT_TRUE(k.bekle([&] { return sayfaAdi(v, 1) == u"buyukBelgeOnayi"_s; }));
      EXPECT_EQ(parca<QLabel>(v, 1, u"buyukBelgeMetni"_s)->text(),
                AppL10n::t(u"uzak_tam_indir_sor"_s).replace(u"{boyut}"_s, boyutFormatla(r.boyut)));
      // Away and back: still asking, nothing downloaded.
      v.gezici()->atla(0);
      v.gezici()->atla(1);
      ASSERT_TRUE(k.bekle([&] { return sayfaAdi(v, 1) == u"buyukBelgeOnayi"_s; }));
      test::olaylariIsle(100);
      EXPECT_EQ(log.say(baslangic), onceki);
      parca<QPushButton>(v, 1, u"buyukBelgeIndir"_s)->click();
      EXPECT_TRUE(v.buyukBelgeOnaylandi(r.uuid));
    }
    if (r.iner) {
      ASSERT_TRUE(k.bekle([&] { return qobject_cast<TxtGoruntuleyici *>(v.gezici()->sayfa(1)); }, 60000))
          << log.hepsi().toStdString();
      EXPECT_EQ(log.say(baslangic), onceki + 1);
      const Oge satir = *test::tamamla(k.o.vt.ogeler().ogeGetir(r.uuid));
      QFile f(satir.yerelOnbellekYolu);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), "A'nın notları\n");
    } else {
      ASSERT_TRUE(k.bekle([&] { return parca<YenidenDeneBlogu>(v, 1); }, 60000)) << log.hepsi().toStdString();
      EXPECT_EQ(parca<YenidenDeneBlogu>(v, 1)->metin(), u"İndirilemedi — tekrar denemek için dokun"_s);
      emit parca<YenidenDeneBlogu>(v, 1)->tiklandi();
      ASSERT_TRUE(k.bekle([&] { return log.say(baslangic) == onceki + 2 && parca<YenidenDeneBlogu>(v, 1); }, 60000));
    }
  }
}

// The LAN road: an owner seen on the LAN gives the file at once (no SD stage, no pill);
// the same owner whose address failed less than 45 s ago gets the SD road and the pill
// (here without an internet sync: the SD error card).
TEST(GoruntuleyiciUzakResim, LanYoluVeKirkBesSaniye) {
  const QString aAdresi = u"127.0.0.160"_s, bAdresi = u"127.0.0.161"_s;
  test::UzakCihazOrtami o(aAdresi, bAdresi);
  UzakOnbellekYoneticisi::testIcinSifirla();
  InternetSenkronServisi *onceki = std::exchange(internetSenkron, nullptr);
  UzakLogYakalayici log;
  const QString uuid = test::UzakCihazOrtami::anahtar(3);
  const QString yol = o.klasor + u"/lan.jpg"_s;
  ASSERT_TRUE(test::jpegYaz(yol, test::desenli({800, 600})));
  auto a = OgelerCompanion::insert(uuid, o.klasor, u"lan.jpg"_s, u"resim"_s, o.tarih(1), o.tarih(1));
  a.cihazId = QString();
  a.goreliYol = u"lan.jpg"_s;
  a.boyut = QFileInfo(yol).size();
  test::tamamla(o.dbA.ogeler().ogeKaydet(a));
  auto r = a;
  r.cihazId = test::kUzakCihazId;
  test::tamamla(o.dbB.ogeler().ogeKaydet(r));
  o.lanB->cevrimici(test::kUzakCihazId);
  struct Satir {
    const char *ad;
    bool lanBasarisiz; // the address failed just now
  };
  for (const Satir &s : {Satir{"LAN'da", false}, Satir{"LAN adresi az önce başarısız", true}}) {
    SCOPED_TRACE(s.ad);
    if (s.lanBasarisiz) {
      OgeSorgulari::OgeAlanlari bos;
      bos.yerelOnbellekYolu = QString();
      test::tamamla(o.dbB.ogeler().ogeGuncelle(uuid, bos));
      UzakLanErisimDurumu::lanBasarisizIsaretle(test::kUzakCihazId, aAdresi);
    }
    const Oge oge = *test::tamamla(o.dbB.ogeler().ogeGetir(uuid));
    MedyaGoruntuleyiciEkrani v(o.dbB, listesi({oge}), 0);
    v.resize(640, 480);
    v.show();
    if (!s.lanBasarisiz) {
      ASSERT_TRUE(test::bekleKadar([&] { return v.resimGorunumu(0) && v.resimGorunumu(0)->resimVar(); }, 60000))
          << log.hepsi().toStdString();
      EXPECT_EQ(log.say(u"HD[%1]: LAN dosyaIndir → true"_s.arg(uuid)), 1);
    } else {
      ASSERT_TRUE(test::bekleKadar([&] { return parca<SdHataKarti>(v, 0); }, 30000)) << log.hepsi().toStdString();
      EXPECT_NE(parca<HdSdDugmesi>(v, 0), nullptr);
      EXPECT_EQ(log.say(u"HD[%1]: _uzakOgeyiIndir başladı"_s.arg(uuid)), 1) << "only the first row downloaded";
    }
  }
  internetSenkron = onceki;
  UzakOnbellekYoneticisi::testIcinSifirla();
}

// Pictures for a person to look at, light and dark: the SD copy with the SD pill, the
// HD pill over the retry block once the owner's file is gone, and the SD error card.
TEST(GoruntuleyiciEkranGoruntusu, UzakResimSdHdVeHataKarti) {
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));
  const Tema onceki = SakinYuzey::gecerli();
  for (const bool koyu : {false, true}) {
    SCOPED_TRACE(koyu);
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(QColor(0x3F, 0x6F, 0xD8)) : SakinYuzey::acik(QColor(0x3F, 0x6F, 0xD8)));
    UzakResimKurulumu k;
    const QString u1 = k.sahibin(u"foto.jpg"_s, u"resim"_s);
    const QString kayip(32, u'c');
    // The card's item has a thumbnail here: it shows blurred behind the card.
    const QString thumb = k.o.ev.yol() + u"/kayip_thumb.jpg"_s;
    ASSERT_TRUE(test::jpegYaz(thumb, test::desenli({320, 240})));
    MedyaGoruntuleyiciEkrani v(k.o.vt, listesi({k.uzak(u1, u"foto.jpg"_s, u"resim"_s),
                                                k.uzak(kayip, u"kayip.jpg"_s, u"resim"_s, 1000, thumb)}),
                               0);
    v.resize(480, 800);
    v.show();
    auto resim = [&](const QString &ne) { test::temaResmiKaydet(v, u"uzak_resim"_s, ne, koyu); };
    ASSERT_TRUE(k.bekle([&] { return sdResmi(v, 0); }));
    resim(u"sd"_s);
    ASSERT_TRUE(QFile::remove(k.ag.aygitlar[k.a].klasor + u"/foto.jpg"_s));
    emit parca<HdSdDugmesi>(v, 0)->tiklandi();
    ASSERT_TRUE(k.bekle([&] { return parca<YenidenDeneBlogu>(v, 0); }, 60000));
    resim(u"hd_yeniden_dene"_s);
    v.gezici()->atla(1);
    ASSERT_TRUE(k.bekle([&] { return parca<SdHataKarti>(v, 1); }));
    resim(u"sd_hata"_s);
  }
  SakinYuzey::uygula(onceki);
}
