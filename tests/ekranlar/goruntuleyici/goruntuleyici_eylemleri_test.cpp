// The viewer's action bar: which buttons each item shows and where they stand (the bar
// in portrait, the right column in landscape audio and video), the file an action hands on
// (never a paired device's own path), the SD copy's name and folder, the deletion of one
// item and the owner told over the LAN.

#include "cekirdek/denetim.h"
#include "destek/sessiz_internet_senkronu.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/goruntuleyici_test_yardim.h"
#include "ekranlar/gonderim_girisi.h"
#include "l10n/app_l10n.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/uzak_cihaz_ortami.h"
#include "servisler/yedek/galeri_silme_servisi.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kavilo;

namespace {

// The send screen, bound as start-up binds it: records each file list.
struct GonderimKaydi;
QCoro::Task<std::optional<bool>> gonderimKaydet(GonderimKaydi *k, std::vector<GonderimDosyasi> d);
struct GonderimKaydi {
  GonderimKaydi() {
    gonderimGirisiAyarla([this](Veritabani &, std::vector<GonderimDosyasi> d) { return gonderimKaydet(this, std::move(d)); });
  }
  ~GonderimKaydi() { gonderimGirisiAyarla({}); }
  GonderimKaydi(const GonderimKaydi &) = delete;
  GonderimKaydi &operator=(const GonderimKaydi &) = delete;
  std::vector<std::vector<GonderimDosyasi>> gonderilen;
};
QCoro::Task<std::optional<bool>> gonderimKaydet(GonderimKaydi *k, std::vector<GonderimDosyasi> d) {
  k->gonderilen.push_back(std::move(d));
  co_return true;
}

// The share window replaced: records each path list and waits until `birak` is set.
struct PaylasimKaydi {
  PaylasimKaydi() {
    eski = MedyaGoruntuleyiciEkrani::paylasimAciciAyarla([this](QWidget *, QStringList l) -> QCoro::Task<void> {
      acilanlar << l;
      while (!*birak) {
        auto an = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await an;
      }
    });
  }
  ~PaylasimKaydi() {
    *birak = true;
    MedyaGoruntuleyiciEkrani::paylasimAciciAyarla(eski);
  }
  MedyaGoruntuleyiciEkrani::PaylasimAcici eski;
  QList<QStringList> acilanlar;
  std::shared_ptr<bool> birak = std::make_shared<bool>(true);
};

struct EylemOrtami : test::GaleriOrtami {
  QTemporaryDir d;
  EylemOrtami() {
    aktarim::olaylar().ayarla({});
    test::tamamla(UzakOnbellekYoneticisi::hazirla());
  }
  ~EylemOrtami() {
    test::bekleKadar([] { return GaleriSilmeServisi::surenSayisi() == 0; });
    aktarim::olaylar().ayarla({});
  }
  // A row of this device (`cihaz` empty) or a paired device's, written and read back.
  Oge oge(const QString &uuid, const QString &ad, const QString &tur, const QString &cihaz = {}) {
    auto k = test::galeriKaydi(uuid, d.path(), ad, tur, QDateTime(QDate(2024, 3, 2), QTime(12, 0)));
    k.cihazId = cihaz;
    kaydet({k});
    return *test::tamamla(vt.ogeler().ogeGetir(uuid));
  }
  std::unique_ptr<MedyaGoruntuleyiciEkrani> ac(std::vector<Oge> l, GoruntuleyiciSecenekleri s = {}) {
    auto v = std::make_unique<MedyaGoruntuleyiciEkrani>(vt, std::make_shared<const std::vector<Oge>>(std::move(l)), 0,
                                                        std::move(s));
    v->resize(900, 700);
    v->show();
    test::olaylariIsle();
    return v;
  }
  // Answers the delete question with its button `ad` ("onay" or "iptal").
  static bool yanitla(MedyaGoruntuleyiciEkrani *v, const char *ad) {
    QDialog *soru = nullptr;
    if (!test::bekleKadar([&] { return (soru = v->window()->findChild<QDialog *>()) && soru->isVisible(); }, 5000))
      return false;
    soru->findChild<QPushButton *>(ad)->click();
    return true;
  }
};

bool gorunur(MedyaGoruntuleyiciEkrani &v, const char *ad) { return !v.eylemDugmesi(QString::fromLatin1(ad))->isHidden(); }

} // namespace

TEST(GoruntuleyiciEylemleri, SdKopyaAdlari) {
  const QString u(32, u'c');
  const QString uzun = QString(150, u'a') + QString(40, QChar(0x00E7)) + QStringLiteral(".jpeg"); // 150+80+5 bytes
  struct Durum {
    QString ad, beklenen;
  } durumlar[] = {
      {"../../x.jpg", "x.jpg"},
      {"tatil.jpg", "tatil.jpg"},
      {"../.bashrc", u + ".jpg"},
      {"", u + ".jpg"},
      {"a\u0007b", u + ".jpg"},
      {"a\\b.jpg", u + ".jpg"},
      {"dir/", u + ".jpg"},
      {"..", u + ".jpg"},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(MedyaGoruntuleyiciEkrani::sdKopyaAdi(d.ad, u), d.beklenen) << d.ad.toStdString();
  // Over 200 bytes: cut on a code point, the extension kept.
  const QString kesik = MedyaGoruntuleyiciEkrani::sdKopyaAdi(uzun, u);
  EXPECT_LE(kesik.toUtf8().size(), 200);
  EXPECT_GE(kesik.toUtf8().size(), 199);
  EXPECT_TRUE(kesik.endsWith(".jpeg"));
  EXPECT_TRUE(uzun.startsWith(kesik.chopped(5)));
  EXPECT_EQ(QString::fromUtf8(kesik.toUtf8()), kesik) << "no split character";
  // A peer's key that is no name falls back to a fixed one.
  EXPECT_EQ(MedyaGoruntuleyiciEkrani::sdKopyaAdi("", "../x"), "sd.jpg");
}

TEST(GoruntuleyiciEylemleri, DugmelerOgeyeGore) {
  EylemOrtami o;
  const Oge resim = o.oge("r", "r.jpg", "resim"), video = o.oge("v", "v.mp4", "video"),
           ses = o.oge("s", "s.mp3", "ses"), pdf = o.oge("p", "p.pdf", "belge"), metin = o.oge("t", "t.txt", "belge"),
           uzakResim = o.oge("ur", "ur.jpg", "resim", "esli"), uzakVideo = o.oge("uv", "uv.mp4", "video", "esli"),
           uzakSes = o.oge("us", "us.mp3", "ses", "esli");
  enum Secenek { yok, kamera, kameraSilici, paylasimli };
  struct Durum {
    const Oge *oge;
    Secenek secenek;
    bool iletisim;
    bool gonder, kaydet, sil;
  } durumlar[] = {
      {&resim, yok, true, true, false, true},       {&video, yok, true, true, false, true},
      {&ses, yok, true, true, false, true},         {&pdf, yok, true, true, false, true},
      {&metin, yok, true, true, false, true},       {&resim, yok, false, false, false, true},
      {&uzakResim, yok, true, true, true, true},    {&uzakResim, yok, false, false, true, true},
      {&uzakVideo, yok, true, false, true, true},   {&uzakSes, yok, true, false, false, true},
      {&resim, kamera, true, false, false, false},  {&resim, kameraSilici, true, false, false, true},
      {&uzakResim, kamera, true, false, false, false}, {&resim, paylasimli, true, true, false, false},
      {&uzakVideo, paylasimli, true, false, true, false},
  };
  for (const Durum &d : durumlar) {
    std::optional<GonderimKaydi> iletisim;
    if (d.iletisim)
      iletisim.emplace();
    GoruntuleyiciSecenekleri s;
    s.kameraModu = d.secenek == kamera || d.secenek == kameraSilici;
    s.paylasimliAlbum = d.secenek == paylasimli;
    if (d.secenek == kameraSilici)
      s.silindiginde = [](Oge) -> QCoro::Task<void> { co_return; };
    auto v = o.ac({*d.oge}, std::move(s));
    const std::string ad = d.oge->uuid.toStdString() + " " + std::to_string(d.secenek) + " " +
                           std::to_string(d.iletisim);
    EXPECT_TRUE(gorunur(*v, "galeri_paylas")) << ad;
    EXPECT_TRUE(gorunur(*v, "galeri_bilgi")) << ad;
    EXPECT_EQ(gorunur(*v, "gonder"), d.gonder) << ad;
    EXPECT_EQ(gorunur(*v, "galeri_kaydet"), d.kaydet) << ad;
    EXPECT_EQ(gorunur(*v, "galeri_sil"), d.sil) << ad;
  }
  // Paging from a local image to a remote video changes the bar.
  GonderimKaydi iletisim;
  auto v = o.ac({resim, uzakVideo});
  EXPECT_FALSE(gorunur(*v, "galeri_kaydet"));
  v->gezici()->atla(1);
  ASSERT_TRUE(test::bekleKadar([&] { return v->guncelIndex() == 1; }));
  EXPECT_TRUE(gorunur(*v, "galeri_kaydet"));
  EXPECT_FALSE(gorunur(*v, "gonder"));
}

TEST(GoruntuleyiciEylemleri, UzakOgeninSahibininYoluKullanilmaz) {
  EylemOrtami o;
  GonderimKaydi iletisim;
  PaylasimKaydi paylasim;
  // A decoy at the owner's path on this machine: never handed on.
  test::dosyaYaz(o.d.filePath("uzak.jpg"), "yem");
  const Oge uzak = o.oge(QString(32, u'e'), "uzak.jpg", "resim", "esli");
  auto v = o.ac({uzak});
  EXPECT_FALSE(v->gosterilenDosya(uzak));
  v->eylemDugmesi("galeri_paylas")->click();
  v->eylemDugmesi("gonder")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return KisaBildirim::gorunen(v.get()) != nullptr; }));
  EXPECT_TRUE(paylasim.acilanlar.isEmpty());
  EXPECT_TRUE(iletisim.gonderilen.empty());

  // With its SD preview cached: a copy under the item's name in an owner-only folder.
  const QString sd = *UzakOnbellekYoneticisi::sdDosyaYolu("esli", uzak.uuid);
  QDir().mkpath(QFileInfo(sd).absolutePath());
  test::dosyaYaz(sd, "sd-onizleme");
  ASSERT_TRUE(test::bekleKadar([&] { return !v->eylemSuruyor(); }));
  *paylasim.birak = false;
  v->eylemDugmesi("galeri_paylas")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return paylasim.acilanlar.size() == 1; }));
  // One action at a time: a second press and a send while the window is open do nothing.
  v->eylemDugmesi("galeri_paylas")->click();
  v->eylemDugmesi("gonder")->click();
  test::olaylariIsle(50);
  EXPECT_EQ(paylasim.acilanlar.size(), 1);
  EXPECT_TRUE(iletisim.gonderilen.empty());
  ASSERT_EQ(paylasim.acilanlar[0].size(), 1);
  const QString kopya = paylasim.acilanlar[0][0];
  EXPECT_EQ(QFileInfo(kopya).fileName(), "uzak.jpg");
  EXPECT_NE(kopya, o.d.filePath("uzak.jpg"));
  const QString kok = MedyaGoruntuleyiciEkrani::sdKokKlasoru();
  EXPECT_TRUE(kopya.startsWith(kok + "/kavilo_sd")) << kopya.toStdString();
  EXPECT_EQ(QFileInfo(kok).permissions() & 0x0077, 0) << "owner only";
  QFile f(kopya);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "sd-onizleme");
  *paylasim.birak = true;
  ASSERT_TRUE(test::bekleKadar([&] { return !v->eylemSuruyor(); }));
  v->eylemDugmesi("gonder")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return iletisim.gonderilen.size() == 1; }));
  ASSERT_EQ(iletisim.gonderilen[0].size(), 1);
  EXPECT_EQ(iletisim.gonderilen[0][0].tur, "resim");
  EXPECT_TRUE(iletisim.gonderilen[0][0].yol.startsWith(kok + "/kavilo_sd"));
  EXPECT_TRUE(QFile::exists(kopya)) << "kept while the viewer is open";
  ASSERT_TRUE(test::bekleKadar([&] { return !v->eylemSuruyor(); }));
  v.reset();
  EXPECT_FALSE(QFile::exists(kopya)) << "removed when the viewer closes";
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(kopya).absolutePath()));
  // A leftover of an earlier run is swept.
  QDir().mkpath(kok + "/kavilo_sd_eski");
  MedyaGoruntuleyiciEkrani::sdKokunuSupur();
  EXPECT_FALSE(QFileInfo::exists(kok + "/kavilo_sd_eski"));

  // Deleting the remote item here leaves the decoy alone.
  QPointer<MedyaGoruntuleyiciEkrani> w = o.ac({uzak}).release();
  w->eylemDugmesi("galeri_sil")->click();
  ASSERT_TRUE(EylemOrtami::yanitla(w, "onay"));
  ASSERT_TRUE(test::bekleKadar([] { return GaleriSilmeServisi::surenSayisi() == 1; }));
  o.sahte.ilerlet(GaleriSilmeServisi::kGecikmeMs);
  ASSERT_TRUE(test::bekleKadar([&] { return w.isNull(); }));
  EXPECT_TRUE(QFile::exists(o.d.filePath("uzak.jpg")));
  const std::optional<Oge> silinen = test::tamamla(o.vt.ogeler().ogeGetir(uzak.uuid));
  EXPECT_TRUE(silinen && silinen->silindi);
}

TEST(GoruntuleyiciEylemleri, YerelSilme) {
  EylemOrtami o;
  test::dosyaYaz(o.d.filePath("a.jpg"), "a");
  test::dosyaYaz(o.d.filePath("b.jpg"), "b");
  const Oge a = o.oge("a", "a.jpg", "resim"), b = o.oge("b", "b.jpg", "resim");
  // The back button deletes nothing.
  {
    auto v = o.ac({a});
    v->eylemDugmesi("galeri_sil")->click();
    ASSERT_TRUE(EylemOrtami::yanitla(v.get(), "iptal"));
    ASSERT_TRUE(test::bekleKadar([&] { return !v->eylemSuruyor(); }));
    EXPECT_TRUE(QFile::exists(o.d.filePath("a.jpg")));
  }
  // Confirmed: the file goes, the row is marked deleted, the viewer closes.
  QPointer<MedyaGoruntuleyiciEkrani> v = o.ac({a, b}).release();
  v->eylemDugmesi("galeri_sil")->click();
  ASSERT_TRUE(EylemOrtami::yanitla(v, "onay"));
  ASSERT_TRUE(test::bekleKadar([] { return GaleriSilmeServisi::surenSayisi() == 1; }));
  o.sahte.ilerlet(GaleriSilmeServisi::kGecikmeMs);
  ASSERT_TRUE(test::bekleKadar([&] { return v.isNull(); }));
  EXPECT_FALSE(QFile::exists(o.d.filePath("a.jpg")));
  EXPECT_TRUE(QFile::exists(o.d.filePath("b.jpg")));
  const std::optional<Oge> silinen = test::tamamla(o.vt.ogeler().ogeGetir("a"));
  EXPECT_TRUE(silinen && silinen->silindi);

  // An unlink that fails (the path is a folder holding a file): the row stays live, an
  // error event is posted and the viewer stays on the item.
  QFile::remove(o.d.filePath("b.jpg"));
  QDir().mkpath(o.d.filePath("b.jpg"));
  test::dosyaYaz(o.d.filePath("b.jpg/icinde"), "x");
  aktarim::olaylar().ayarla({});
  auto w = o.ac({b});
  w->eylemDugmesi("galeri_sil")->click();
  ASSERT_TRUE(EylemOrtami::yanitla(w.get(), "onay"));
  ASSERT_TRUE(test::bekleKadar([] { return GaleriSilmeServisi::surenSayisi() == 1; }));
  o.sahte.ilerlet(GaleriSilmeServisi::kGecikmeMs);
  ASSERT_TRUE(test::bekleKadar([&] { return !w->eylemSuruyor(); }));
  EXPECT_TRUE(w->isVisible());
  const std::optional<Oge> kalan = test::tamamla(o.vt.ogeler().ogeGetir("b"));
  EXPECT_TRUE(kalan && !kalan->silindi);
  const auto olaylar = aktarim::olaylar().deger();
  ASSERT_EQ(olaylar.size(), 1);
  EXPECT_TRUE(olaylar[0].hata);
}

TEST(GoruntuleyiciEylemleri, KameraSilicisiYalnizcaOnuCagirir) {
  EylemOrtami o;
  test::dosyaYaz(o.d.filePath("k.jpg"), "k");
  const Oge k = o.oge("k", "k.jpg", "resim");
  auto cagrilan = std::make_shared<QStringList>();
  GoruntuleyiciSecenekleri s;
  s.kameraModu = true;
  s.silindiginde = [cagrilan](Oge x) -> QCoro::Task<void> {
    *cagrilan << x.uuid;
    co_return;
  };
  QPointer<MedyaGoruntuleyiciEkrani> v = o.ac({k}, std::move(s)).release();
  v->eylemDugmesi("galeri_sil")->click();
  ASSERT_TRUE(EylemOrtami::yanitla(v, "onay"));
  ASSERT_TRUE(test::bekleKadar([&] { return v.isNull(); }));
  EXPECT_EQ(*cagrilan, QStringList{"k"});
  EXPECT_TRUE(QFile::exists(o.d.filePath("k.jpg")));
  const std::optional<Oge> kalan = test::tamamla(o.vt.ogeler().ogeGetir("k"));
  EXPECT_TRUE(kalan && !kalan->silindi);
}

TEST(GoruntuleyiciEylemleri, UzakKaydetmeHatasiOlayOlur) {
  EylemOrtami o;
  // A device without a row: the save cannot happen.
  const Oge uzak = o.oge(QString(32, u'f'), "yok.jpg", "resim", "kayip");
  auto v = o.ac({uzak});
  v->eylemDugmesi("galeri_kaydet")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return !aktarim::olaylar().deger().isEmpty(); }));
  const auto olay = aktarim::olaylar().deger().front();
  EXPECT_TRUE(olay.hata);
  EXPECT_EQ(olay.metin, AppL10n::t("galeri_kaydet_basarisiz") + " — yok.jpg");
}

// B (this side) tells A, its own or family device on the LAN, to delete A's item; a
// friend, a device without a token or a row gone hear nothing.
TEST(GoruntuleyiciEylemleri, SahibeSilmeBildirilir) {
  const QString aAdresi = QStringLiteral("127.0.0.150"), bAdresi = QStringLiteral("127.0.0.151");
  test::UzakCihazOrtami o(QString(), bAdresi, aAdresi);
  const QString uuid = test::UzakCihazOrtami::anahtar(7);
  // A: a real sync server with B's row, the item in a watched folder.
  QStringList duyulan;
  std::unique_ptr<LanSenkronSunucusu> sunucu;
  {
    test::AdresKapsami adres(aAdresi);
    auto k = KlasorlerCompanion::insert(o.klasor);
    k.aktif = true;
    test::tamamla(o.dbA.klasorler().klasorEkle(k));
    auto a = OgelerCompanion::insert(uuid, o.klasor, "x.jpg", "resim", o.tarih(1), o.tarih(1));
    a.cihazId = QString();
    test::tamamla(o.dbA.ogeler().ogeKaydet(a));
    auto bc = CihazlarCompanion::insert("cihaz-b", "B");
    bc.katman = 0;
    bc.guvenToken = test::kUzakToken;
    test::tamamla(o.dbA.cihazlar().cihazKaydet(bc));
    LanSunucuKancalari h;
    h.gelenSilme = [&duyulan](const QString &cihaz, const Oge &s) { duyulan << cihaz + u' ' + s.uuid; };
    sunucu = std::make_unique<LanSenkronSunucusu>(
        o.dbA, std::make_shared<GuvenTokenKumesi>(QStringList{test::kUzakToken}), nullptr, h);
    ASSERT_TRUE(test::tamamla(sunucu->baslat()));
  }
  o.lanB->cevrimici(test::kUzakCihazId);
  const auto katman = [&](qint64 n, const QString &token) {
    auto c = CihazlarCompanion::insert(test::kUzakCihazId, "A");
    c.katman = n;
    c.guvenToken = token;
    c.sonIp = aAdresi;
    test::tamamla(o.dbB.cihazlar().cihazKaydet(c));
  };
  katman(2, test::kUzakToken);
  test::tamamla(MedyaGoruntuleyiciEkrani::uzaktanSil(o.dbB, test::kUzakCihazId, uuid));
  katman(1, QString());
  test::tamamla(MedyaGoruntuleyiciEkrani::uzaktanSil(o.dbB, test::kUzakCihazId, uuid));
  test::tamamla(MedyaGoruntuleyiciEkrani::uzaktanSil(o.dbB, "gitmis", uuid));
  test::olaylariIsle(100);
  EXPECT_TRUE(duyulan.isEmpty());

  // Through the viewer: the question names the device, the row goes here, A is told.
  katman(1, test::kUzakToken);
  auto r = OgelerCompanion::insert(uuid, o.klasor, "x.jpg", "resim", o.tarih(1), o.tarih(1));
  r.cihazId = test::kUzakCihazId;
  test::tamamla(o.dbB.ogeler().ogeKaydet(r));
  const Oge oge = *test::tamamla(o.dbB.ogeler().ogeGetir(uuid));
  QPointer<MedyaGoruntuleyiciEkrani> v =
      new MedyaGoruntuleyiciEkrani(o.dbB, std::make_shared<const std::vector<Oge>>(std::vector<Oge>{oge}), 0);
  v->resize(800, 600);
  v->show();
  v->eylemDugmesi("galeri_sil")->click();
  QDialog *soru = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (soru = v->findChild<QDialog *>()) && soru->isVisible(); }));
  QStringList metinler;
  for (const QLabel *l : soru->findChildren<QLabel *>())
    metinler << l->text();
  EXPECT_TRUE(metinler.join(u' ').contains(AppL10n::t("goruntuleyici_sil_onay_uzak", {{"cihaz", "A"}})))
      << metinler.join(u'|').toStdString();
  soru->findChild<QPushButton *>("onay")->click();
  ASSERT_TRUE(test::bekleKadar([] { return GaleriSilmeServisi::surenSayisi() == 1; }));
  o.ag.saat.ilerlet(GaleriSilmeServisi::kGecikmeMs);
  ASSERT_TRUE(test::bekleKadar([&] { return v.isNull(); }));
  ASSERT_TRUE(test::bekleKadar([&] { return !duyulan.isEmpty(); }, 10000));
  EXPECT_EQ(duyulan, QStringList{"cihaz-b " + uuid}) << "only the family device with a token was told";
  const std::optional<Oge> silinen = test::tamamla(o.dbB.ogeler().ogeGetir(uuid));
  EXPECT_TRUE(silinen && silinen->silindi);

  // Seen on the LAN but its server refuses: the relayed road carries it, naming the owner
  // and the item; a device that may not be told gets nothing on that road either.
  sunucu.reset();
  struct KayitliYol final : test::SessizInternetSenkronu {
    QStringList silinenler;
    void ogeSilBildir(QString cihaz, QString u) override { silinenler << cihaz + u' ' + u; }
  } yol;
  internetSenkronYoluAyarla(&yol);
  test::tamamla(MedyaGoruntuleyiciEkrani::uzaktanSil(o.dbB, test::kUzakCihazId, uuid));
  katman(2, test::kUzakToken);
  test::tamamla(MedyaGoruntuleyiciEkrani::uzaktanSil(o.dbB, test::kUzakCihazId, uuid));
  katman(1, test::kUzakToken);
  // Off the LAN: straight to the relayed road.
  LanAgServisi::manuelCevrimdisiIsaretle(test::kUzakCihazId);
  o.lanB.reset();
  ASSERT_FALSE(LanAgServisi::cihazLanUzerindeMi(test::kUzakCihazId));
  test::tamamla(MedyaGoruntuleyiciEkrani::uzaktanSil(o.dbB, test::kUzakCihazId, uuid));
  internetSenkronYoluAyarla(nullptr);
  const QString beklenen = test::kUzakCihazId + u' ' + uuid;
  EXPECT_EQ(yol.silinenler, (QStringList{beklenen, beklenen}));
  EXPECT_EQ(duyulan.size(), 1) << "the refusing server heard nothing more";

  // Not on the LAN and no internet road: one line, nothing sent.
  birKezleriUnut();
  test::LogYakalayici log;
  test::tamamla(MedyaGoruntuleyiciEkrani::uzaktanSil(o.dbB, test::kUzakCihazId, uuid));
  test::tamamla(MedyaGoruntuleyiciEkrani::uzaktanSil(o.dbB, test::kUzakCihazId, uuid));
  EXPECT_EQ(log.say("uzak silme bildirimi"), 1);
}

namespace {

// WCAG contrast of two opaque colours.
double kontrast(const QColor &a, const QColor &b) {
  auto isik = [](const QColor &c) {
    auto kanal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * kanal(c.redF()) + 0.7152 * kanal(c.greenF()) + 0.0722 * kanal(c.blueF());
  };
  const double x = isik(a), y = isik(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

TEST(GoruntuleyiciEylemleri, DugmelerCubuktaVeSutundaEsitAralikla) {
  EylemOrtami o;
  GonderimKaydi iletisim;
  ASSERT_TRUE(test::jpegYaz(o.d.filePath("r.jpg"), test::desenli({64, 48})));
  const Oge resim = o.oge("r", "r.jpg", "resim"), uzakResim = o.oge("ur", "ur.jpg", "resim", "esli"),
           video = o.oge("v", "v.mp4", "video"), ses = o.oge("s", "s.mp3", "ses");
  const Tema onceki = SakinYuzey::gecerli();
  struct Durum {
    const Oge *oge;
    QSize boyut;
    bool sutun;
    std::vector<const char *> dugmeler; // the shown ones, in the bar's order
  } durumlar[] = {
      {&resim, {480, 800}, false, {"galeri_duzenle", "yayin_tv", "galeri_paylas", "gonder", "galeri_sil", "galeri_bilgi"}},
      {&resim, {1280, 720}, false, {"galeri_duzenle", "yayin_tv", "galeri_paylas", "gonder", "galeri_sil", "galeri_bilgi"}},
      {&uzakResim, {480, 800}, false, {"yayin_tv", "galeri_paylas", "gonder", "galeri_kaydet", "galeri_sil", "galeri_bilgi"}},
      {&video, {1280, 720}, true, {"yayin_tv", "galeri_paylas", "gonder", "galeri_sil", "galeri_bilgi"}},
      {&ses, {960, 600}, true, {"yayin_tv", "galeri_paylas", "gonder", "galeri_sil", "galeri_bilgi"}},
  };
  for (const bool koyu : {false, true}) {
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(QColor(0x3F, 0x6F, 0xD8)) : SakinYuzey::acik(QColor(0x3F, 0x6F, 0xD8)));
    for (const Durum &d : durumlar) {
      SCOPED_TRACE(testing::Message() << d.oge->uuid.toStdString() << " " << d.boyut.width() << " koyu " << koyu);
      auto v = o.ac({*d.oge});
      v->resize(d.boyut);
      test::olaylariIsle();
      const int w = d.boyut.width(), h = d.boyut.height();
      // The shown buttons, as they stand along the bar or down the column.
      std::vector<std::pair<QString, QRectF>> daireler;
      for (const char *ad : {"galeri_duzenle", "yayin_tv", "galeri_paylas", "gonder", "galeri_kaydet", "galeri_sil",
                             "galeri_bilgi"}) {
        GradyanDaireButon *b = v->eylemDugmesi(QString::fromLatin1(ad));
        ASSERT_NE(b, nullptr) << ad;
        if (!b->isVisible())
          continue;
        EXPECT_DOUBLE_EQ(b->cap(), 44) << ad;
        EXPECT_EQ(b->toolTip(), AppL10n::t(QString::fromLatin1(ad))) << ad;
        EXPECT_EQ(b->accessibleName(), b->toolTip()) << ad;
        // A white icon reads on every base colour, and the circle stands apart from the
        // bar under it (black for pictures, the theme's white or black for audio).
        EXPECT_GE(kontrast(Qt::white, b->taban()), 3.0) << ad;
        const QRectF r = b->daireAlani().translated(b->mapTo(v.get(), QPoint(0, 0)));
        EXPECT_TRUE(QRectF(0, 0, w, h).contains(r)) << ad;
        daireler.emplace_back(QString::fromLatin1(ad), r);
      }
      std::sort(daireler.begin(), daireler.end(), [&](const auto &a, const auto &b) {
        return d.sutun ? a.second.center().y() < b.second.center().y() : a.second.center().x() < b.second.center().x();
      });
      ASSERT_EQ(daireler.size(), d.dugmeler.size());
      for (std::size_t i = 0; i < daireler.size(); ++i)
        EXPECT_EQ(daireler[i].first, QString::fromLatin1(d.dugmeler[i]));
      // Space evenly: the room before the first slot, between slots and after the last is
      // one and the same; a slot is the circle and 6 px at its sides (8 above and below).
      const double yuva = d.sutun ? 60 : 56, uzunluk = d.sutun ? h : w;
      auto merkez = [&](std::size_t i) { return d.sutun ? daireler[i].second.center().y() : daireler[i].second.center().x(); };
      const double adim = merkez(1) - merkez(0);
      EXPECT_GE(adim, yuva);
      for (std::size_t i = 1; i < daireler.size(); ++i)
        EXPECT_NEAR(merkez(i) - merkez(i - 1), adim, 1.01);
      EXPECT_NEAR(merkez(0) - yuva / 2, adim - yuva, 1.01);
      EXPECT_NEAR(uzunluk - merkez(daireler.size() - 1) - yuva / 2, adim - yuva, 1.01);
      for (const auto &[ad, r] : daireler) {
        if (d.sutun) {
          // The right column, 64 px wide.
          EXPECT_NEAR(r.center().x(), w - 32, 0.51) << ad.toStdString();
        } else {
          // The bar: 8 px above the circle, 8 below it, then the 12 px bottom inset.
          EXPECT_NEAR(r.top(), h - 72 + 8, 0.51) << ad.toStdString();
          EXPECT_NEAR(r.bottom(), h - 12 - 8, 0.51) << ad.toStdString();
        }
      }
      // Delete wears the theme's error colour: its own error role in the light theme,
      // the dark theme's deep error container (its error role is too light for white).
      EXPECT_EQ(v->eylemDugmesi("galeri_sil")->taban(),
                koyu ? SakinYuzey::gecerli().renkler.errorContainer : SakinYuzey::gecerli().renkler.error);
    }
  }
  SakinYuzey::uygula(onceki);
}
