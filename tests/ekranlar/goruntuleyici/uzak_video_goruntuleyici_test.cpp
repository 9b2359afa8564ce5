// A paired device's video with no copy here in the viewer (ffmpeg's clips, the software
// road, the gallery tests' fake clock): the chunked way and whole streams over the
// in-memory sync served by the loopback stream server, the owner going, the owner's file
// changing, and the full download with its progress and its access-log entry.

#include "ekranlar/goruntuleyici/video_test_ortami.h"

#include "ekranlar/goruntuleyici/uzak_butun_akis.h"

#include "destek/internet_ikilisi.h"

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "l10n/app_l10n.h"
#include "platform/mpv_oynatici.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "turev/parcali_video_kaynagi.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/cihaz_sorgulari.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/video/video_kontrolleri.h"
#include "widgets/video/video_sayfasi.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <map>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;
using test::canliSifir;
using test::UzakLogYakalayici;
using test::VideoOrtami;

// The order of the roads to a paired device's video: for each choice and what each road
// gave, the roads tried, one after another, until one plays, the page goes or none is left.
TEST(UzakVideoYollari, SiraTablosu) {
  using uzak_akis::Sonuc;
  using uzak_akis::Yol;
  const std::map<Yol, const char *> adlar{{Yol::lan, "lan"},          {Yol::parcali, "parcali"},
                                          {Yol::akis, "akis"},        {Yol::akisDosyasi, "akisDosyasi"},
                                          {Yol::soruluIndirme, "sor"}, {Yol::indirme, "indir"}};
  struct Satir {
    const char *ad;
    bool hd;
    std::map<Yol, Sonuc> sonuclar; // what each road gives (downloads end the chain)
    const char *denenenler;
  };
  const Satir tablo[] = {
      {"SD, LAN'da, oynar", false, {{Yol::lan, Sonuc::acildi}}, "lan"},
      {"SD, LAN resimsiz, parçalı oynar", false, {{Yol::lan, Sonuc::oynamadi}, {Yol::parcali, Sonuc::acildi}},
       "lan parcali"},
      {"SD, parçalı resimsiz, akış eksik resimsiz",
       false,
       {{Yol::lan, Sonuc::baslamadi}, {Yol::parcali, Sonuc::oynamadi}, {Yol::akis, Sonuc::oynamadi}},
       "lan parcali akis indir"},
      {"SD, akış tam geldi ama resimsiz, dosyası da",
       false,
       {{Yol::lan, Sonuc::baslamadi},
        {Yol::parcali, Sonuc::oynamadi},
        {Yol::akis, Sonuc::oynamadiTam},
        {Yol::akisDosyasi, Sonuc::oynamadi}},
       "lan parcali akis akisDosyasi indir"},
      {"SD, akışın dosyası oynar",
       false,
       {{Yol::lan, Sonuc::baslamadi},
        {Yol::parcali, Sonuc::baslamadi},
        {Yol::akis, Sonuc::oynamadiTam},
        {Yol::akisDosyasi, Sonuc::acildi}},
       "lan parcali akis akisDosyasi"},
      {"SD, parçalı hazırlanamaz, akış başlamaz",
       false,
       {{Yol::lan, Sonuc::baslamadi}, {Yol::parcali, Sonuc::baslamadi}, {Yol::akis, Sonuc::baslamadi}},
       "lan parcali akis sor"},
      {"HD, LAN'da resimsiz: sorusuz indirme", true, {{Yol::lan, Sonuc::oynamadi}}, "lan indir"},
      {"HD, parçalı resimsiz: soru", true, {{Yol::lan, Sonuc::baslamadi}, {Yol::parcali, Sonuc::oynamadi}},
       "lan parcali sor"},
      {"HD, parçalı hazırlanamaz, dosya akışı başlamaz",
       true,
       {{Yol::lan, Sonuc::baslamadi}, {Yol::parcali, Sonuc::baslamadi}, {Yol::akis, Sonuc::baslamadi}},
       "lan parcali akis sor"},
      {"HD, parçalı hazırlanamaz, dosya akışı eksik resimsiz",
       true,
       {{Yol::lan, Sonuc::baslamadi}, {Yol::parcali, Sonuc::baslamadi}, {Yol::akis, Sonuc::oynamadi}},
       "lan parcali akis indir"},
      {"HD, parçalı oynar", true, {{Yol::lan, Sonuc::baslamadi}, {Yol::parcali, Sonuc::acildi}}, "lan parcali"},
      {"sayfa giderse zincir biter", false, {{Yol::lan, Sonuc::oynamadi}, {Yol::parcali, Sonuc::vazgecildi}},
       "lan parcali"},
      {"HD, LAN'da oynamaya başlamadan sayfa gider", true, {{Yol::lan, Sonuc::vazgecildi}}, "lan"},
  };
  for (const Satir &r : tablo) {
    SCOPED_TRACE(r.ad);
    QStringList denenen;
    Yol yol = Yol::lan;
    for (int adim = 0; yol != Yol::yok && adim < 10; ++adim) {
      denenen << QString::fromLatin1(adlar.at(yol));
      if (yol == Yol::soruluIndirme || yol == Yol::indirme)
        break;
      yol = uzak_akis::sonrakiYol(yol, r.sonuclar.at(yol), r.hd);
    }
    EXPECT_EQ(denenen.join(u' '), QString::fromUtf8(r.denenenler));
  }
  // After a download, nothing.
  for (const Sonuc s : {Sonuc::baslamadi, Sonuc::oynamadi})
    for (const bool hd : {false, true}) {
      EXPECT_EQ(uzak_akis::sonrakiYol(Yol::indirme, s, hd), Yol::yok);
      EXPECT_EQ(uzak_akis::sonrakiYol(Yol::soruluIndirme, s, hd), Yol::yok);
    }
}

// A paired device's video with no copy here plays through the chunked way: the owner's
// clip over the in-memory sync into a sparse cache, which the loopback stream server
// serves to the player; leaving the viewer lets it go (nothing registered, the cache file
// deleted, no player left). An item the owner does not offer shows the failure text.
namespace {

// Two sync services over in-memory connections: A owns a two-second colour clip (its row
// says `sahipSure` ms), and the viewer's database knows A's item as a remote one; the
// viewer's sync and the loopback server are the process's while it lives.
struct UzakVideoKurulumu {
  VideoOrtami o{{}};
  test::InternetAgi ag;
  const QString a{32, u'a'}, b{32, u'b'};
  QString klip, uuid;
  QDateTime tarih{QDate(2024, 5, 1), QTime(10, 0)};
  YerelAkisSunucusu sunucu;
  InternetSenkronServisi *oncekiSenkron = nullptr;
  YerelAkisSunucusu *oncekiAkis = nullptr;

  explicit UzakVideoKurulumu(qint64 sahipSure = 2000, double saniye = 2) {
    ag.ekle(a);
    ag.ekle(b);
    ag.satir(a, b, 1);
    ag.satir(b, a, 1);
    klip = ag.aygitlar[a].klasor + u"/klip.mp4"_s;
    QDir().mkpath(ag.aygitlar[a].klasor);
    EXPECT_TRUE(test::renkliKlip(klip, saniye, 80));
    uuid = OgeSorgulari::yerelUuidAdayi(klip, 0);
    auto sahibin = OgelerCompanion::insert(uuid, ag.aygitlar[a].klasor, u"klip.mp4"_s, u"video"_s, tarih, tarih);
    sahibin.cihazId = QString();
    sahibin.goreliYol = u"klip.mp4"_s;
    sahibin.boyut = QFileInfo(klip).size();
    sahibin.sure = sahipSure;
    test::tamamla(ag.db(a).ogeler().ogeKaydet(sahibin));
    auto c = CihazlarCompanion::insert(a, u"Cihaz A"_s);
    c.guvenToken = test::kInternetTokeni;
    c.katman = 1;
    test::tamamla(o.vt.cihazlar().cihazKaydet(c));
    auto uzak = test::galeriKaydi(uuid, u"/yok/A"_s, u"klip.mp4"_s, u"video"_s, tarih);
    uzak.cihazId = a;
    uzak.sure = qint64(saniye * 1000);
    o.kaydet({uzak});
    o.liste = std::make_shared<std::vector<Oge>>(std::vector<Oge>{*test::tamamla(o.vt.ogeler().ogeGetir(uuid))});
    EXPECT_TRUE(sunucu.baslat());
    MpvOynatici::yerelAkisOnekiAyarla(sunucu.onek());
    oncekiSenkron = std::exchange(internetSenkron, &ag.s(b));
    oncekiAkis = std::exchange(yerelAkis, &sunucu);
  }
  ~UzakVideoKurulumu() {
    internetSenkron = oncekiSenkron;
    yerelAkis = oncekiAkis;
    MpvOynatici::yerelAkisOnekiAyarla(QString());
    sunucu.durdur();
  }
};

} // namespace

TEST(GoruntuleyiciVideo, UzakVideoParcaliAkistanOynar) {
  UzakVideoKurulumu k;
  VideoOrtami &o = k.o;
  test::InternetAgi &ag = k.ag;
  const QString &a = k.a, &b = k.b, &uuid = k.uuid;
  const QDateTime tarih = k.tarih;
  YerelAkisSunucusu &sunucu = k.sunucu;
  const QString onbellek = klasorler::destek() + u"/video_parca_indirilen/"_s + a + u'/' + uuid + u".parca"_s;
  {
    MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
    v.resize(640, 480);
    v.show();
    ASSERT_TRUE(o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000));
    auto *m = qobject_cast<MpvMotor *>(&v.video()->oturum(0)->motor());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->oynatici()->metinOzellik("path").value_or(QString()).startsWith(sunucu.onek()));
    ASSERT_NE(v.video()->videoSayfasi(0), nullptr); // a video page, not the preview
    EXPECT_TRUE(v.video()->videoSayfasi(0)->hataMetni().isEmpty());
    EXPECT_TRUE(sunucu.kaynak(YerelAkisSunucusu::Rota::videoParca, uuid));
    EXPECT_TRUE(QFileInfo::exists(onbellek));
    // Paused by intent, the source fetches nothing; playing, it fetches again.
    {
      const auto kaynak =
          std::dynamic_pointer_cast<ParcaliVideoKaynagi>(sunucu.kaynak(YerelAkisSunucusu::Rota::videoParca, uuid));
      ASSERT_TRUE(kaynak);
      VideoOturumu *s = v.video()->oturum(0);
      for (const bool oynat : {true, false, true}) {
        oynat ? s->oynat() : s->duraklat();
        EXPECT_EQ(kaynak->duraklatildiMi(), !oynat) << oynat;
      }
    }

    // The SD/HD pill of a remote item: lit while SD; a tap reopens the page from the
    // file itself (its own cache), the SD one let go; a second tap goes back.
    KontrolHap *hap = v.video()->kontroller()->sdHdHap();
    ASSERT_NE(hap, nullptr);
    EXPECT_FALSE(hap->isHidden());
    UzakLogYakalayici log;
    const QString hdOnbellek = QString(onbellek).replace(u".parca"_s, u".hd.parca"_s);
    for (const bool hd : {true, false}) {
      SCOPED_TRACE(hd ? "hd" : "sd");
      emit hap->tiklandi();
      EXPECT_EQ(v.video()->hdMi(uuid), hd);
      const QString satir = hd ? u"parçalı akış açılıyor (hd=true)"_s : u"parçalı akış açılıyor (hd=false)"_s;
      ASSERT_TRUE(o.bekle([&] { return log.say(satir) == 1 && VideoOrtami::hazir(v, 0); }, 60000));
      // Each cache was pre-loaded before the player opened it.
      EXPECT_EQ(log.say(u"VideoAkis[%1]: ön hazırlık → true"_s.arg(uuid)), hd ? 1 : 2);
      EXPECT_EQ(QFileInfo::exists(hdOnbellek), hd);
      EXPECT_TRUE(o.bekle([&] { return QFileInfo::exists(onbellek) != hd; }));
    }
  }
  EXPECT_TRUE(canliSifir());
  EXPECT_TRUE(o.bekle([&] { return !QFileInfo::exists(onbellek); }));
  EXPECT_FALSE(sunucu.kaynak(YerelAkisSunucusu::Rota::videoParca, uuid));

  // An item the owner does not offer: no chunked source, no stream; the full download
  // is asked about once: "no" downloads nothing, "yes" tries and fails. Either way the
  // failure text, no player, no cache or stream file.
  auto bilinmeyen = test::galeriKaydi(QString(32, u'e'), u"/yok/A"_s, u"yok.mp4"_s, u"video"_s, tarih);
  bilinmeyen.cihazId = a;
  o.kaydet({bilinmeyen});
  o.liste = std::make_shared<std::vector<Oge>>(
      std::vector<Oge>{*test::tamamla(o.vt.ogeler().ogeGetir(QString(32, u'e')))});
  for (const bool evet : {false, true}) {
    SCOPED_TRACE(evet ? "evet" : "hayir");
    UzakLogYakalayici log;
    MedyaGoruntuleyiciEkrani v(o.vt, o.liste, 0);
    int soru = 0;
    v.video()->indirmeSorusu = [&soru, evet](Oge oge) -> QCoro::Task<bool> {
      EXPECT_EQ(oge.uuid, QString(32, u'e'));
      ++soru;
      co_return evet;
    };
    v.resize(640, 480);
    v.show();
    VideoSayfasi *sayfa = nullptr;
    ASSERT_TRUE(o.bekle([&] {
      sayfa = v.video()->videoSayfasi(0);
      return sayfa && !sayfa->hataMetni().isEmpty();
    }, 60000));
    EXPECT_EQ(sayfa->hataMetni(), AppL10n::t(u"goruntuleyici_video_acilamadi"_s));
    EXPECT_EQ(v.video()->oturum(0), nullptr);
    EXPECT_EQ(soru, 1);
    EXPECT_EQ(log.say(u"parçalı akış önerilmedi"_s), 1);
    EXPECT_EQ(log.say(u"videoProxyAkisBaslat sonucu: true"_s), 1);
    EXPECT_EQ(log.say(u"akışın boyutu gelmedi"_s), 1);
    EXPECT_EQ(log.say(u"TÜM indirme yolları başarısız"_s), evet ? 1 : 0);
    EXPECT_EQ(log.say(u"_uzakOgeyiIndir başladı"_s), evet ? 1 : 0);
  }
  EXPECT_TRUE(canliSifir());
  EXPECT_FALSE(QFileInfo::exists(klasorler::destek() + u"/video_parca_indirilen/"_s + a + u'/' + QString(32, u'e') +
                                 u".parca"_s));
  EXPECT_FALSE(QFileInfo::exists(klasorler::destek() + u"/video_proxy_indirilen/"_s + a + u'/' + QString(32, u'e') +
                                 u".mp4"_s));
  EXPECT_EQ(ag.s(b).akisSayisi(), 0);
}

// An owner that offers no chunked source (its clip's rate, as its row has it, is above
// what the chunked way takes: a live copy is offered) streams it whole: the player opens
// /video_akis/ on the loopback server, which follows the stream's file as it grows;
// closing the viewer ends the stream and deletes its file.
TEST(GoruntuleyiciVideo, UzakVideoButunAkistanOynar) {
  UzakVideoKurulumu k(1);
  UzakLogYakalayici log;
  const QString dosya = klasorler::destek() + u"/video_proxy_indirilen/"_s + k.a + u'/' + k.uuid + u".mp4"_s;
  {
    MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
    v.resize(640, 480);
    v.show();
    ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000));
    auto *m = qobject_cast<MpvMotor *>(&v.video()->oturum(0)->motor());
    ASSERT_NE(m, nullptr);
    const QString yol = m->oynatici()->metinOzellik("path").value_or(QString());
    EXPECT_TRUE(yol.startsWith(k.sunucu.onek() + u"video_akis/"_s)) << yol.toStdString();
    EXPECT_TRUE(k.sunucu.kaynak(YerelAkisSunucusu::Rota::videoAkis, k.uuid));
    EXPECT_EQ(log.say(u"parçalı akış önerilmedi (kaynak=canli"_s), 1);
    ASSERT_TRUE(test::bekleKadar([&] { return !k.ag.s(k.b).akisSuruyorMu(k.uuid); }, 30000));
    EXPECT_TRUE(k.ag.s(k.b).akisKaynagi(k.uuid)->tamMi());
    QFile f(dosya), asil(k.klip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly) && asil.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == asil.readAll());
  }
  EXPECT_TRUE(canliSifir());
  EXPECT_FALSE(QFileInfo::exists(dosya));
  EXPECT_FALSE(k.sunucu.kaynak(YerelAkisSunucusu::Rota::videoAkis, k.uuid));
  EXPECT_FALSE(k.ag.s(k.b).akisDosyasi(k.uuid));
  EXPECT_EQ(k.ag.s(k.b).akisSayisi(), 0);
}

// The owner gone mid-play (its sync torn down, as a killed program): the page stops
// with "goruntuleyici_uzak_koptu", the position it stood at kept, no player, stream or
// cache file left; a tap tries again, and with the owner still gone ends at the failure
// text once the download is declined.
TEST(GoruntuleyiciVideo, UzakVideoSahibiGidinceDurur) {
  UzakVideoKurulumu k(20'000, 20);
  // The owner's sync torn down leaves B's peer connection up: B's health pass finds it
  // gone, probing its idle session every 2 s here (20 s in use).
  k.ag.s(k.b).saglikAraligiAyarla(2000);
  UzakLogYakalayici log;
  const QString onbellek = klasorler::destek() + u"/video_parca_indirilen/"_s + k.a + u'/' + k.uuid + u".parca"_s;
  MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
  v.video()->uzakBeklemeSiniriMs = 3000;
  v.video()->indirmeSorusu = [](Oge) -> QCoro::Task<bool> { co_return false; };
  v.resize(640, 480);
  v.show();
  ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000));
  VideoOturumu *o = v.video()->oturum(0);
  o->motor().git(5'000'000);
  o->oynat();
  ASSERT_TRUE(k.o.bekle([&] { return o->pozisyon().konumUs() >= 5'200'000; }, 30000));
  // Paused, so that the whole clip, cached by now, does not play to its end meanwhile.
  o->duraklat();
  k.ag.aygitlar[k.a].s.reset();
  ASSERT_TRUE(k.o.bekle([&] { return v.video()->koptuMu(0); }, 60000)) << log.say(u"sahibine ulaşılamıyor"_s);
  EXPECT_EQ(log.say(u"sahibine ulaşılamıyor"_s), 1);
  EXPECT_EQ(v.video()->oturum(0), nullptr);
  VideoSayfasi *sayfa = v.video()->videoSayfasi(0);
  ASSERT_NE(sayfa, nullptr);
  EXPECT_EQ(sayfa->hataMetni(), AppL10n::t(u"goruntuleyici_uzak_koptu"_s));
  EXPECT_TRUE(canliSifir());
  EXPECT_TRUE(k.o.bekle([&] { return !QFileInfo::exists(onbellek); }));
  EXPECT_EQ(k.ag.s(k.b).akisSayisi(), 0);
  EXPECT_TRUE(k.o.bekle([&] { return test::tamamla(k.o.vt.ogeler().ogeGetir(k.uuid))->sonKonumMs >= 5000; }))
      << log.hepsi().toStdString();

  emit sayfa->dokunuldu();
  EXPECT_FALSE(v.video()->koptuMu(0));
  ASSERT_TRUE(k.o.bekle([&] { return sayfa->hataMetni() == AppL10n::t(u"goruntuleyici_video_acilamadi"_s); }, 180000));
  EXPECT_EQ(v.video()->oturum(0), nullptr);
}

// The owner's file changed under the chunked cache (the sync reports the item): the
// page lets the cache go and prepares a fresh one at the same path, which the old one's
// closing does not remove; a second change ends at the failure text. The change comes
// once the page plays, or while its opening still runs (its player is up, not ready).
TEST(GoruntuleyiciVideo, UzakVideoDosyasiDegisinceBastanHazirlanir) {
  for (const bool acilirken : {false, true}) {
    SCOPED_TRACE(acilirken ? "açılırken" : "oynarken");
    UzakVideoKurulumu k;
    UzakLogYakalayici log;
    const QString onbellek = klasorler::destek() + u"/video_parca_indirilen/"_s + k.a + u'/' + k.uuid + u".parca"_s;
    MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
    v.video()->indirmeSorusu = [](Oge) -> QCoro::Task<bool> { co_return false; };
    v.resize(640, 480);
    v.show();
    if (acilirken)
      ASSERT_TRUE(k.o.bekle([&] { return v.video()->oturum(0) != nullptr; }, 60000)) << log.hepsi().toStdString();
    else
      ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000)) << log.hepsi().toStdString();
    VideoOturumu *ilk = v.video()->oturum(0);
    k.ag.s(k.b).degisenDosyalar().yayinla(k.uuid);
    ASSERT_TRUE(k.o.bekle([&] { return v.video()->oturum(0) != ilk && VideoOrtami::hazir(v, 0); }, 60000))
        << log.hepsi().toStdString();
    EXPECT_EQ(log.say(u"baştan hazırlanıyor"_s), 1);
    EXPECT_EQ(log.say(u"parçalı akış hazır"_s), 2);
    EXPECT_TRUE(k.sunucu.kaynak(YerelAkisSunucusu::Rota::videoParca, k.uuid));
    // The fresh cache waited for the old one's closing, which is over by now.
    EXPECT_TRUE(QFileInfo::exists(onbellek));

    k.ag.s(k.b).degisenDosyalar().yayinla(k.uuid);
    VideoSayfasi *sayfa = v.video()->videoSayfasi(0);
    ASSERT_TRUE(
        k.o.bekle([&] { return sayfa && sayfa->hataMetni() == AppL10n::t(u"goruntuleyici_video_acilamadi"_s); }));
    EXPECT_EQ(v.video()->oturum(0), nullptr);
    EXPECT_TRUE(k.o.bekle([&] { return !QFileInfo::exists(onbellek); }));
  }
}

// HD over the internet whose stream the player cannot open (the loopback server is
// gone): asked, the whole file comes down with its progress on the page, then plays.
TEST(GoruntuleyiciVideo, UzakVideoTamIndirmeIlerlemesiSayfadaGorunur) {
  UzakVideoKurulumu k;
  UzakLogYakalayici log;
  k.sunucu.durdur();
  MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
  v.video()->hdAyarla(0, true);
  int soru = 0;
  v.video()->indirmeSorusu = [&soru](Oge) -> QCoro::Task<bool> {
    ++soru;
    co_return true;
  };
  std::vector<double> paylar;
  std::optional<double> sayfadaki;
  QObject::connect(v.video(), &GoruntuleyiciVideo::indirmeIlerledi, [&](const QString &uuid, double pay) {
    EXPECT_EQ(uuid, k.uuid);
    paylar.push_back(pay);
    if (VideoSayfasi *s = v.video()->videoSayfasi(0); s && s->indirmePayi())
      sayfadaki = s->indirmePayi();
  });
  v.resize(640, 480);
  v.show();
  ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 90000)) << log.hepsi().toStdString();
  EXPECT_EQ(soru, 1);
  EXPECT_EQ(log.say(u"WebRTC dosyaIndir → true"_s), 1);
  ASSERT_FALSE(paylar.empty());
  EXPECT_TRUE(std::is_sorted(paylar.begin(), paylar.end()));
  EXPECT_EQ(paylar.back(), 1.0);
  EXPECT_EQ(sayfadaki, 1.0);
  // Over: the page shows no download any more.
  EXPECT_EQ(v.video()->videoSayfasi(0)->indirmePayi(), std::nullopt);
  // The access log holds what came from the owner, under the owner's name.
  const qint64 uzunluk = QFileInfo(k.klip).size();
  const ErisimDetay beklenen{u"klip.mp4"_s, u"açtık, indirdik"_s, uzunluk, k.uuid};
  const auto kaydi = [&]() -> std::optional<IletisimLogKaydi> {
    for (const IletisimLogKaydi &r : IletisimLogServisi::instance.kayitlar().deger())
      if (r.detaylar.contains(beklenen))
        return r;
    return std::nullopt;
  };
  ASSERT_TRUE(test::bekleKadar([&] { return kaydi().has_value(); })) << log.hepsi().toStdString();
  EXPECT_EQ(kaydi()->cihazAd, u"Cihaz A"_s);
  EXPECT_EQ(kaydi()->tur, LogTur::bizErisim);
  EXPECT_EQ(kaydi()->yon, LogYon::indir);
  EXPECT_GE(kaydi()->boyut, uzunluk);
}

// A backed-up copy of the owner's video here (a local row naming it as its source) is
// what the full download takes: no transfer and no access-log entry, and the page plays
// that copy.
TEST(GoruntuleyiciVideo, UzakVideoYedekKopyasiAktarimsizOynar) {
  UzakVideoKurulumu k;
  UzakLogYakalayici log;
  k.sunucu.durdur();
  const QString klasor = k.o.d.filePath(u"yedek"_s);
  ASSERT_TRUE(QDir().mkpath(klasor));
  ASSERT_TRUE(QFile::copy(k.klip, klasor + u"/klip.mp4"_s));
  auto yedek = test::galeriKaydi(u"yedek-kopya"_s, klasor, u"klip.mp4"_s, u"video"_s, k.tarih);
  yedek.kaynakUuid = k.uuid;
  yedek.yedekleyenCihazId = k.a;
  test::tamamla(k.o.vt.ogeler().ogeKaydet(yedek));
  const qsizetype onceki = IletisimLogServisi::instance.kayitlar().deger().size();
  MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
  v.video()->hdAyarla(0, true);
  v.video()->indirmeSorusu = [](Oge) -> QCoro::Task<bool> { co_return true; };
  v.resize(640, 480);
  v.show();
  ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 90000)) << log.hepsi().toStdString();
  EXPECT_EQ(log.say(u"yedeklenmiş kopya kullanılıyor → "_s + klasor + u"/klip.mp4"_s), 1) << log.hepsi().toStdString();
  EXPECT_EQ(log.say(u"dosyaIndir →"_s), 0);
  EXPECT_EQ(test::tamamla(k.o.vt.ogeler().ogeGetir(k.uuid))->yerelOnbellekYolu, klasor + u"/klip.mp4"_s);
  test::olaylariIsle(300);
  EXPECT_EQ(IletisimLogServisi::instance.kayitlar().deger().size(), onceki);
  for (const IletisimLogKaydi &r : IletisimLogServisi::instance.kayitlar().deger())
    for (const ErisimDetay &d : r.detaylar)
      EXPECT_NE(d.uuid, k.uuid);
}

// Pictures of a paired device's video page for a person to look at, light and dark: the
// SD/HD pill lit (SD) and unlit (HD) over the playing chunked stream, and the owner-gone
// message once the owner's sync is torn down.
TEST(GoruntuleyiciEkranGoruntusu, UzakVideoSdHdVeSahibiGitti) {
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));
  const Tema onceki = SakinYuzey::gecerli();
  for (const bool koyu : {false, true}) {
    SCOPED_TRACE(koyu);
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(QColor(0x3F, 0x6F, 0xD8)) : SakinYuzey::acik(QColor(0x3F, 0x6F, 0xD8)));
    UzakVideoKurulumu k(20'000, 20);
    k.ag.s(k.b).saglikAraligiAyarla(2000); // the owner's going found in seconds
    MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
    v.video()->uzakBeklemeSiniriMs = 3000;
    v.video()->indirmeSorusu = [](Oge) -> QCoro::Task<bool> { co_return false; };
    v.resize(640, 480);
    v.show();
    auto resim = [&](const QString &ne) { test::temaResmiKaydet(v, u"uzak_video"_s, ne, koyu); };
    ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000));
    KontrolHap *hap = v.video()->kontroller()->sdHdHap();
    ASSERT_NE(hap, nullptr);
    resim(u"sd"_s);
    emit hap->tiklandi();
    ASSERT_TRUE(v.video()->hdMi(k.uuid));
    ASSERT_TRUE(k.o.bekle([&] { return VideoOrtami::hazir(v, 0); }, 60000));
    resim(u"hd"_s);
    k.ag.aygitlar[k.a].s.reset();
    ASSERT_TRUE(k.o.bekle([&] { return v.video()->koptuMu(0); }, 60000));
    ASSERT_NE(v.video()->videoSayfasi(0), nullptr);
    EXPECT_EQ(v.video()->videoSayfasi(0)->hataMetni(), AppL10n::t(u"goruntuleyici_uzak_koptu"_s));
    resim(u"sahibi_gitti"_s);
  }
  SakinYuzey::uygula(onceki);
}

// The full download's question over the page of an item the owner does not offer, light
// and dark; "Hayır" leaves the failure text.
TEST(GoruntuleyiciEkranGoruntusu, UzakVideoIndirmeSorusu) {
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));
  const Tema onceki = SakinYuzey::gecerli();
  for (const bool koyu : {false, true}) {
    SCOPED_TRACE(koyu);
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(QColor(0x3F, 0x6F, 0xD8)) : SakinYuzey::acik(QColor(0x3F, 0x6F, 0xD8)));
    UzakVideoKurulumu k;
    auto bilinmeyen = test::galeriKaydi(QString(32, u'e'), u"/yok/A"_s, u"yok.mp4"_s, u"video"_s, k.tarih);
    bilinmeyen.cihazId = k.a;
    bilinmeyen.boyut = 48 * 1024 * 1024;
    k.o.kaydet({bilinmeyen});
    k.o.liste = std::make_shared<std::vector<Oge>>(
        std::vector<Oge>{*test::tamamla(k.o.vt.ogeler().ogeGetir(QString(32, u'e')))});
    MedyaGoruntuleyiciEkrani v(k.o.vt, k.o.liste, 0);
    v.resize(640, 480);
    v.show();
    QDialog *soru = nullptr;
    ASSERT_TRUE(k.o.bekle([&] { return (soru = v.findChild<QDialog *>(u"onayDialogu"_s)) && soru->isVisible(); },
                          60000));
    const QList<QLabel *> yazilar = soru->findChildren<QLabel *>();
    ASSERT_EQ(yazilar.size(), 2);
    EXPECT_EQ(yazilar[1]->text(),
              AppL10n::t(u"uzak_tam_indir_sor"_s).replace(u"{boyut}"_s, boyutFormatla(48 * 1024 * 1024)));
    test::temaResmiKaydet(*soru, u"uzak_video"_s, u"indirme_sorusu"_s, koyu);
    soru->findChild<QPushButton *>(u"iptal"_s)->click();
    VideoSayfasi *sayfa = nullptr;
    ASSERT_TRUE(k.o.bekle([&] { return (sayfa = v.video()->videoSayfasi(0)) && !sayfa->hataMetni().isEmpty(); }));
    EXPECT_EQ(sayfa->hataMetni(), AppL10n::t(u"goruntuleyici_video_acilamadi"_s));
    EXPECT_EQ(v.video()->oturum(0), nullptr);
  }
  SakinYuzey::uygula(onceki);
}
