// The devices page against a real kavilo-sunucu with two signed-in devices: the search
// waits 350 ms after the last change (fake clock) and asks nothing for fewer than three
// characters; the found person is listed and late results are dropped; pairing with a
// person's device sends a password digest for family and none for friends, and nothing
// when the password dialog is cancelled; the folder mode is kept; the server's avatar
// of a found person (a stored photo, none, an older cached one, a user id that may not
// name a file).

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar_ekrani.h"
#include "ekranlar/cihazlar_kurallari.h"
#include "ekranlar/cihazlar_sayfasi.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglanti_sorgu_servisi.h"
#include "servisler/internet_eslesme_servisi.h"
#include "servisler/profil_foto_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/sunucu_avatar.h"

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kSifre = QStringLiteral("Parola123");

struct Hesaplar {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  TercihDeposu depoA{ev.yol() + QStringLiteral("/a.json")}, depoB{ev.yol() + QStringLiteral("/b.json")};
  GizliDepo gizli{QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json")};
  SinyalSunucusuSureci sunucu;
  std::unique_ptr<InternetEslesmeServisi> a, b;
  AyarlarServisi ayar{depo};
  Veritabani vt;

  std::unique_ptr<InternetEslesmeServisi> istemci(const QString &id, TercihDeposu &t) {
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = sunucu.url();
    s.caDosyasi = sinyalSertifikasi();
    s.pingAraligiMs = 0;
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    return std::make_unique<InternetEslesmeServisi>(QStringLiteral("Masa"), id, QStringLiteral("hw-") + id, QString(),
                                                    QString(), QStringLiteral("pc"), t, gizli, s);
  }
  Hesaplar() {
    tamamla(AppL10n::baslat(depo));
    EXPECT_TRUE(sunucu.baslat());
    a = istemci(ayar.cihazId(), depoA);
    b = istemci(QStringLiteral("B0000000000000000000000000000002"), depoB);
    tamamla(a->baslat());
    tamamla(b->baslat());
    EXPECT_TRUE(tamamla(a->hesapOlustur(QStringLiteral("a@ornek.com"), QStringLiteral("ahmet"), kSifre, {})).ok);
    EXPECT_TRUE(tamamla(b->hesapOlustur(QStringLiteral("b@ornek.com"), QStringLiteral("alicem"), kSifre, {})).ok);
  }
  ~Hesaplar() {
    tamamla(a->durdur());
    tamamla(b->durdur());
  }
};

} // namespace

TEST(CihazlarSayfasi, AramaBeklerVeKisiyleEslesir) {
  Hesaplar h;
  SahteSaat sahte(QDateTime::currentMSecsSinceEpoch());
  SaatKapsami kapsam(sahte);
  QWidget pencere;
  auto *v = new QVBoxLayout(&pencere);
  auto *sayfa = new CihazlarSayfasi(h.vt, {}, &h.ayar, nullptr, h.a.get(), &pencere);
  v->addWidget(sayfa);
  pencere.resize(720, 640);
  pencere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  int sonuclar = 0;
  QObject baglam;
  Abonelik ab = h.a->kullaniciAramaSonuclari().dinle(&baglam, [&](const QList<BulunanKullanici> &) { ++sonuclar; });

  sayfa->aramaAlani()->setText(QStringLiteral("@al"));
  sahte.ilerlet(CihazlarSayfasi::kAramaGecikmesiMs);
  olaylariIsle(300);
  EXPECT_FALSE(sayfa->kullaniciAramasiSuruyor());
  EXPECT_EQ(sonuclar, 0);
  sayfa->aramaAlani()->setText(QStringLiteral("@ali"));
  sahte.ilerlet(CihazlarSayfasi::kAramaGecikmesiMs - 1);
  olaylariIsle(50);
  EXPECT_FALSE(sayfa->kullaniciAramasiSuruyor());
  sahte.ilerlet(1);
  ASSERT_TRUE(bekleKadar([&] { return sonuclar == 1 && !sayfa->liste().kisiler.isEmpty(); }));
  const BulunanKullanici kisi = sayfa->liste().kisiler.front();
  EXPECT_EQ(kisi.kullaniciAdi, QStringLiteral("alicem"));
  ASSERT_EQ(kisi.cihazlar.size(), 1);

  // Pairing with the person's device: the layer, the password, what B receives.
  std::vector<GelenEslesmeIstegi> gelenler;
  Abonelik gelen = h.b->gelenIstekler().dinle(&baglam, [&](const GelenEslesmeIstegi &g) { gelenler.push_back(g); });
  struct Durum {
    const char *katman;
    std::optional<QString> sifre; // none: the password dialog is cancelled
    bool gider, ozetVar;
  } tablo[] = {{"katman_arkadas", {}, true, false},
               {"katman_ailem", QStringLiteral("abcd"), true, true},
               {"katman_kendi", std::nullopt, false, false}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.katman);
    const std::size_t once = gelenler.size();
    arkaPlandaBaslat(sayfa->eslesmeBaslat(kisi, kisi.cihazlar.front()), QStringLiteral("test"));
    QDialog *k = nullptr;
    ASSERT_TRUE(bekleKadar(
        [&] { return (k = sayfa->findChild<QDialog *>(QStringLiteral("katmanListeDialogu"))) && k->isVisible(); }));
    QTest::mouseClick(k->findChild<QPushButton *>(QString::fromLatin1(d.katman)), Qt::LeftButton);
    if (QString::fromLatin1(d.katman) != u"katman_arkadas") {
      QDialog *s = nullptr;
      ASSERT_TRUE(bekleKadar([&] {
        return (s = sayfa->findChild<QDialog *>(QStringLiteral("eslesmeSifresiDialogu"))) && s->isVisible();
      }));
      if (d.sifre) {
        s->findChild<QLineEdit *>(QStringLiteral("sifre"))->setText(*d.sifre);
        QTest::mouseClick(s->findChild<QPushButton *>(QStringLiteral("gonder")), Qt::LeftButton);
      } else {
        QTest::mouseClick(s->findChild<QPushButton *>(QStringLiteral("vazgec")), Qt::LeftButton);
      }
    }
    if (d.gider) {
      ASSERT_TRUE(bekleKadar([&] { return gelenler.size() == once + 1; }));
      EXPECT_EQ(gelenler.back().gonderenCihazId, h.ayar.cihazId());
      EXPECT_EQ(!gelenler.back().sifreOzet.isEmpty(), d.ozetVar);
      if (d.sifre) {
        EXPECT_EQ(gelenler.back().sifreOzet, InternetEslesmeServisi::sifreOzeti(h.ayar.cihazId(), *d.sifre).value());
      }
    } else {
      olaylariIsle(500);
      EXPECT_EQ(gelenler.size(), once);
    }
    h.a->eslesmeIptal(kisi.cihazlar.front().cihazId);
    olaylariIsle(100);
  }

  // A result that comes after the query was cleared is dropped.
  // (The server is held while the question is on its way.)
  h.sunucu.dondur();
  sayfa->aramaAlani()->setText(QStringLiteral("@alice"));
  sahte.ilerlet(CihazlarSayfasi::kAramaGecikmesiMs);
  ASSERT_TRUE(bekleKadar([&] { return sayfa->kullaniciAramasiSuruyor(); }));
  olaylariIsle(300);
  sayfa->aramaAlani()->clear();
  h.sunucu.devamEt();
  ASSERT_TRUE(bekleKadar([&] { return sonuclar == 2; }));
  olaylariIsle(50);
  EXPECT_TRUE(sayfa->liste().kisiler.isEmpty());

  // The folder mode flips and is stored.
  EXPECT_FALSE(sayfa->klasorKipi());
  QTest::mouseClick(sayfa->findChild<QToolButton *>(QStringLiteral("cihazlar_klasor_fab")), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return h.depo.mantiksal(QStringLiteral("cihazlar_klasor_goster")) == true; }));
  EXPECT_TRUE(sayfa->klasorKipi());
}

// The 12 s tick against the real server: one request for the paired devices, leaving
// out one the reachability service queried 4 s before; nothing before the 12 s.
TEST(CihazlarSayfasi, AdresTikiAzOnceSorulaniAtlar) {
  Hesaplar h;
  BaglantiSorguServisi::testIcinSifirla();
  SahteSaat sahte(QDateTime::currentMSecsSinceEpoch());
  SaatKapsami kapsam(sahte);
  const QString x = QStringLiteral("X0000000000000000000000000000003"),
                y = QStringLiteral("Y0000000000000000000000000000004");
  for (const QString &id : {x, y}) {
    CihazlarCompanion c = CihazlarCompanion::insert(id, id.left(1));
    c.guvenToken = QStringLiteral("t");
    tamamla(h.vt.cihazlar().cihazKaydet(c));
  }
  QWidget pencere;
  auto *sayfa = new CihazlarSayfasi(h.vt, {}, &h.ayar, nullptr, h.a.get(), &pencere);
  ASSERT_TRUE(bekleKadar([&] { return sayfa->ekran()->eslesmisler().size() == 2; }));
  QStringList sorulanlar;
  QObject baglam;
  Abonelik ab = h.a->cevrimiciDurumlari().dinle(&baglam, [&](const CevrimiciDurumu &d) { sorulanlar << d.cihazId; });
  sahte.ilerlet(CihazlarEkrani::kAdresTikiMs - 4000);
  arkaPlandaBaslat(BaglantiSorguServisi::sorgula(h.vt, *tamamla(h.vt.cihazlar().cihazGetir(y))),
                   QStringLiteral("test"));
  olaylariIsle(300);
  EXPECT_TRUE(sorulanlar.isEmpty());
  sahte.ilerlet(4000);
  ASSERT_TRUE(bekleKadar([&] { return !sorulanlar.isEmpty(); }));
  olaylariIsle(300);
  EXPECT_EQ(sorulanlar, QStringList{x});
  delete sayfa;
  BaglantiSorguServisi::testIcinSifirla();
}

namespace {

QByteArray _jpeg(const QColor &renk, int boyut) {
  QImage r(boyut, boyut, QImage::Format_RGB32);
  r.fill(renk);
  QByteArray b;
  QBuffer tampon(&b);
  tampon.open(QIODevice::WriteOnly);
  r.save(&tampon, "JPEG", 85);
  return b;
}

QByteArray _oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The avatar of a found person from the real server: A's stored photo is downloaded into
// the cache file of A's user id and shown; B has none, so its avatar shows initials, or
// the photo cached before when there is one (left as it was); a user id that may not
// name a file asks nothing. A person row of the page carries such an avatar.
TEST(CihazlarSayfasi, SunucuAvatariFotoVeEksik) {
  Hesaplar h;
  struct Kapsam {
    InternetEslesmeServisi *onceki = internetEslesme;
    explicit Kapsam(InternetEslesmeServisi *i) { internetEslesme = i; }
    ~Kapsam() { internetEslesme = onceki; }
  } kapsamI(h.a.get());
  ProfilFotoServisi &foto = ProfilFotoServisi::ornek;
  const QByteArray tam = _jpeg(QColor(200, 40, 40), 256);
  {
    QFile f(foto.benimTamYolu());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(tam);
  }
  h.a->profilFotoYukle(_jpeg(QColor(200, 40, 40), 64));
  // The server handles a connection's frames in order: an answer after the upload means it is stored.
  tamamla(h.a->cihazlarimSorgu());
  const QString aId = h.a->kullaniciId(), bId = h.b->kullaniciId();
  ASSERT_FALSE(aId.isEmpty());
  ASSERT_FALSE(bId.isEmpty());
  const QByteArray eskiB = _jpeg(QColor(20, 120, 40), 40);

  struct Durum {
    const char *ad;
    QString kullaniciId;
    std::optional<QByteArray> onceki; // a file cached before
    bool yolVar;
    std::optional<QByteArray> sonra; // the cache file afterwards (none: not there)
  } tablo[] = {
      {"fotoğraf sunucuda", aId, std::nullopt, true, tam},
      {"fotoğrafsız", bId, std::nullopt, false, std::nullopt},
      {"fotoğrafsız, eskisi önbellekte", bId, eskiB, true, eskiB},
      {"dosya adı olamayan kimlik", QStringLiteral("../benim"), std::nullopt, false, std::nullopt},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    const std::optional<QString> yerel = foto.uzakYolu(d.kullaniciId);
    if (yerel) {
      QFile::remove(*yerel);
      if (d.onceki) {
        QFile f(*yerel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*d.onceki);
      }
    }
    SunucuAvatar avatar(d.kullaniciId, QStringLiteral("Ali Veli"));
    EXPECT_FALSE(avatar.gorsel()->fotoVar());
    ASSERT_TRUE(bekleKadar([&] { return avatar.getirildi(); }, 20000));
    EXPECT_EQ(avatar.yol().has_value(), d.yolVar);
    if (d.yolVar) {
      EXPECT_EQ(avatar.yol(), yerel);
    }
    EXPECT_EQ(avatar.gorsel()->fotoVar(), d.yolVar);
    EXPECT_EQ(avatar.gorsel()->basHarfler(), QStringLiteral("AV"));
    if (yerel) {
      EXPECT_EQ(QFile::exists(*yerel), d.sonra.has_value());
      if (d.sonra) {
        EXPECT_EQ(_oku(*yerel), *d.sonra);
      }
    }
  }
  // An avatar that goes before its answer stores nothing and does not fail.
  { SunucuAvatar gecici(aId, QStringLiteral("Ahmet")); }
  olaylariIsle(300);

  // The people block: a person row with the server's avatar.
  SahteSaat sahte(QDateTime::currentMSecsSinceEpoch());
  SaatKapsami kapsam(sahte);
  QWidget pencere;
  auto *v = new QVBoxLayout(&pencere);
  auto *sayfa = new CihazlarSayfasi(h.vt, {}, &h.ayar, nullptr, h.a.get(), &pencere);
  v->addWidget(sayfa);
  pencere.resize(720, 640);
  pencere.show();
  sayfa->aramaAlani()->setText(QStringLiteral("@alicem"));
  sahte.ilerlet(CihazlarSayfasi::kAramaGecikmesiMs);
  ASSERT_TRUE(bekleKadar([&] { return !sayfa->liste().kisiler.isEmpty(); }));
  // The rows are made again on every change: look the avatar up afresh each time.
  EXPECT_TRUE(bekleKadar(
      [&] {
        auto *satir = sayfa->findChild<QPushButton *>(QStringLiteral("kisi_") + bId);
        auto *a = satir ? satir->findChild<SunucuAvatar *>() : nullptr;
        return a && a->getirildi();
      },
      20000));
}

// A rebuild that changes nothing the results block shows (here the folder mode) keeps
// its widgets; a new query's results make them again.
TEST(CihazlarSayfasi, SonucBlokuDegismedikceKorunur) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  tamamla(AppL10n::baslat(depo));
  AyarlarServisi ayar(depo);
  Veritabani vt;
  std::vector<OgelerCompanion> l;
  const QDateTime tarih = QDateTime::currentDateTime();
  for (int i = 0; i < 6; ++i) {
    auto k = OgelerCompanion::insert(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')), QStringLiteral("/m"),
                                     QStringLiteral("paylasim_%1.jpg").arg(i), QStringLiteral("resim"), tarih, tarih);
    k.kaynakCihazId = QStringLiteral("C1");
    l.push_back(std::move(k));
  }
  tamamla(vt.ogeler().ogeleriTopluKaydet(std::move(l)));
  SahteSaat sahte(QDateTime::currentMSecsSinceEpoch());
  SaatKapsami kapsam(sahte);
  QWidget pencere;
  auto *v = new QVBoxLayout(&pencere);
  auto *sayfa = new CihazlarSayfasi(vt, {}, &ayar, nullptr, nullptr, &pencere);
  v->addWidget(sayfa);
  pencere.resize(720, 640);
  pencere.show();
  auto izgara = [&](qsizetype hucre) -> QWidget * {
    for (QWidget *w : sayfa->findChildren<QWidget *>(QStringLiteral("ogeIzgarasi")))
      if (w->findChildren<QPushButton *>().size() == hucre)
        return w;
    return nullptr;
  };
  sayfa->aramaAlani()->setText(QStringLiteral("#paylasim"));
  sahte.ilerlet(CihazlarSayfasi::kAramaGecikmesiMs);
  ASSERT_TRUE(bekleKadar([&] { return izgara(6) != nullptr; }));
  QPointer<QWidget> once = izgara(6);
  tamamla(sayfa->klasorKipiDegistir());
  olaylariIsle(50);
  EXPECT_EQ(izgara(6), once.data());
  sayfa->aramaAlani()->setText(QStringLiteral("#paylasim_1"));
  sahte.ilerlet(CihazlarSayfasi::kAramaGecikmesiMs);
  ASSERT_TRUE(bekleKadar([&] { return izgara(1) != nullptr && once.isNull(); }));
}
