// The devices page against a real kavilo-sunucu with two signed-in devices: the search
// waits 350 ms after the last change (fake clock) and asks nothing for fewer than three
// characters; the found person is listed and late results are dropped; pairing with a
// person's device sends a password digest for family and none for friends, and nothing
// when the password dialog is cancelled; the folder mode is kept; the server's avatar
// of a found person (a stored photo, none, an older cached one, a user id that may not
// name a file), and initials for a person without a photo; the own account's card and
// its account-recovery request; the open requests and their withdrawal; the found
// items' cells and their thumbnails; pictures of the page, light and dark.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "ekranlar/cihazlar/cihazlar_ekrani.h"
#include "ekranlar/cihazlar/cihazlar_karolari.h"
#include "ekranlar/cihazlar/cihazlar_kurallari.h"
#include "ekranlar/cihazlar/cihazlar_sayfasi.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/cihazlar/sunucu_avatar.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/goruntu_yukleyici.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
  // B has no photo on the server: the initials of the handle, nothing fetched.
  sayfa->aramaAlani()->setText(QStringLiteral("@alicem"));
  sahte.ilerlet(CihazlarSayfasi::kAramaGecikmesiMs);
  ASSERT_TRUE(bekleKadar([&] { return !sayfa->liste().kisiler.isEmpty(); }));
  ASSERT_TRUE(bekleKadar([&] {
    auto *satir = sayfa->findChild<QPushButton *>(QStringLiteral("kisi_") + bId);
    return satir && satir->findChild<AvatarGorseli *>();
  }));
  {
    auto *satir = sayfa->findChild<QPushButton *>(QStringLiteral("kisi_") + bId);
    EXPECT_EQ(satir->findChild<SunucuAvatar *>(), nullptr);
    EXPECT_EQ(satir->findChild<AvatarGorseli *>()->basHarfler(), QStringLiteral("AL"));
    EXPECT_FALSE(satir->findChild<AvatarGorseli *>()->fotoVar());
  }
  // Once B has one, the next search's row carries the server's avatar with it.
  const std::optional<QString> bYerel = foto.uzakYolu(bId);
  ASSERT_TRUE(bYerel);
  QFile::remove(*bYerel);
  h.b->profilFotoYukle(_jpeg(QColor(20, 40, 200), 64));
  tamamla(h.b->cihazlarimSorgu());
  sayfa->aramaAlani()->setText(QStringLiteral("@alice"));
  sahte.ilerlet(CihazlarSayfasi::kAramaGecikmesiMs);
  // The rows are made again when the people change: look the avatar up afresh each time.
  EXPECT_TRUE(bekleKadar(
      [&] {
        auto *satir = sayfa->findChild<QPushButton *>(QStringLiteral("kisi_") + bId);
        auto *a = satir ? satir->findChild<SunucuAvatar *>() : nullptr;
        return a && a->getirildi() && a->yol() == bYerel && a->gorsel()->fotoVar();
      },
      20000));
  // The person's card carries it at 64.
  QTest::mouseClick(sayfa->findChild<QPushButton *>(QStringLiteral("kisi_") + bId), Qt::LeftButton);
  QMenu *kart = nullptr;
  ASSERT_TRUE(bekleKadar(
      [&] { return (kart = sayfa->findChild<QMenu *>(QStringLiteral("sayfaMenusu"))) && kart->isVisible(); }));
  auto *kapak = kart->findChild<QWidget *>(QStringLiteral("miniProfilKapagi"));
  ASSERT_NE(kapak, nullptr);
  auto *buyuk = kapak->findChild<SunucuAvatar *>();
  ASSERT_NE(buyuk, nullptr);
  EXPECT_EQ(buyuk->width(), 64);
  EXPECT_TRUE(bekleKadar([&] { return buyuk->getirildi() && buyuk->gorsel()->fotoVar(); }, 20000));
  kart->close();
  olaylariIsle(100);
}

namespace {

// The page in a shown window, searching with the fake clock.
struct Sayfa {
  SahteSaat sahte{QDateTime::currentMSecsSinceEpoch()};
  SaatKapsami kapsam{sahte};
  QWidget pencere;
  CihazlarSayfasi *sayfa;
  Sayfa(Hesaplar &h, InternetEslesmeServisi *internet) {
    auto *v = new QVBoxLayout(&pencere);
    sayfa = new CihazlarSayfasi(h.vt, {}, &h.ayar, nullptr, internet, &pencere);
    v->addWidget(sayfa);
    pencere.resize(720, 760);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  void ara(const QString &metin) {
    sayfa->aramaAlani()->setText(metin);
    sahte.ilerlet(CihazlarSayfasi::kAramaGecikmesiMs);
  }
  // Waits with the directory's frames going on: one frame first, then the fake clock
  // follows the real one, so that no time limit on it runs out sooner than it would.
  bool bekle(const std::function<bool()> &kosul, int sureMs = 10000) {
    sahte.ilerlet(kKareMs);
    QElapsedTimer gercek;
    gercek.start();
    qint64 son = 0;
    return bekleKadar(
        [&] {
          const qint64 simdi = gercek.elapsed();
          if (simdi > son) {
            sahte.ilerlet(simdi - son);
            son = simdi;
          }
          return kosul();
        },
        sureMs);
  }
  static constexpr qint64 kKareMs = 16;
};

void _satirEkle(Veritabani &vt, const QString &id, const QString &ad) {
  CihazlarCompanion c = CihazlarCompanion::insert(id, ad);
  c.guvenToken = QStringLiteral("t");
  tamamla(vt.cihazlar().cihazKaydet(c));
}

} // namespace

// This device's own account found by the search gets its card: the account's other
// device, never this device, and not as a person row. The button of the online device
// clears its removed-by-hand mark, sends it an account-recovery request for the
// own-device layer without a password digest and says so; once that device is off the
// server its button is off; once it has a row the card says there is none. A device
// without a name shows its id.
TEST(CihazlarSayfasi, KendiHesapKarti) {
  Hesaplar h;
  TercihDeposu depoC{h.ev.yol() + QStringLiteral("/c.json")};
  const QString cId = QStringLiteral("C0000000000000000000000000000003");
  std::unique_ptr<InternetEslesmeServisi> c = h.istemci(cId, depoC);
  tamamla(c->baslat());
  ASSERT_TRUE(tamamla(c->hesapGiris(QStringLiteral("ahmet"), kSifre, true)).ok);
  Sayfa s(h, h.a.get());
  auto satirBul = [&]() -> QWidget * {
    auto *k = s.sayfa->findChild<KendiHesapKarti *>();
    return k ? k->findChild<QWidget *>(QStringLiteral("kendiCihaz_") + cId) : nullptr;
  };
  auto durum = [](QWidget *satir) { return satir->findChild<QLabel *>(QStringLiteral("durum"))->text(); };

  s.ara(QStringLiteral("@ahmet"));
  ASSERT_TRUE(s.bekle([&] { return satirBul() != nullptr; }, 20000));
  KendiHesapKarti *kart = s.sayfa->findChild<KendiHesapKarti *>();
  EXPECT_EQ(kart->findChild<QLabel *>(QStringLiteral("baslik"))->text(),
            AppL10n::t(QStringLiteral("cihazlar_kendi_hesabim")) + QStringLiteral(" · @ahmet"));
  ASSERT_EQ(kart->cihazlar().size(), 1);
  EXPECT_EQ(kart->cihazlar().front().cihazId, cId);
  EXPECT_EQ(kart->findChild<QWidget *>(QStringLiteral("kendiCihaz_") + h.ayar.cihazId()), nullptr);
  EXPECT_NE(kart->findChild<QLabel *>(QStringLiteral("ipucu")), nullptr);
  EXPECT_EQ(s.sayfa->findChild<QPushButton *>(QStringLiteral("kisi_") + h.a->kullaniciId()), nullptr);
  QWidget *satir = satirBul();
  EXPECT_EQ(durum(satir), AppL10n::t(QStringLiteral("cihazlar_cevrimici_kisa")));

  tamamla(KendiCihazlarOtoEslesme::cikarildiIsaretle(h.depo, cId));
  ASSERT_TRUE(KendiCihazlarOtoEslesme::cikarildiMi(h.depo, cId));
  std::vector<GelenEslesmeIstegi> gelenler;
  QObject baglam;
  Abonelik ab = c->gelenIstekler().dinle(&baglam, [&](const GelenEslesmeIstegi &g) { gelenler.push_back(g); });
  auto *dugme = satir->findChild<QPushButton *>(QStringLiteral("eslestir"));
  ASSERT_TRUE(dugme->isEnabled());
  QTest::mouseClick(dugme, Qt::LeftButton);
  ASSERT_TRUE(s.bekle([&] { return !gelenler.empty(); }, 20000));
  EXPECT_EQ(gelenler.front().gonderenCihazId, h.ayar.cihazId());
  EXPECT_TRUE(gelenler.front().hesapKurtarma);
  EXPECT_EQ(gelenler.front().kategori, QStringLiteral("kendim"));
  EXPECT_TRUE(gelenler.front().sifreOzet.isEmpty());
  EXPECT_FALSE(KendiCihazlarOtoEslesme::cikarildiMi(h.depo, cId));
  KisaBildirim *b = KisaBildirim::gorunen(&s.pencere);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text(), AppL10n::t(QStringLiteral("cihazlar_kendi_isteniyor")));
  h.a->eslesmeIptal(cId);

  // Off the server: offline, the button off. (The server may hear of the close after
  // a search: ask again until it has.)
  tamamla(c->durdur());
  bool cevrimdisi = false;
  for (int deneme = 0; deneme < 20 && !cevrimdisi; ++deneme) {
    s.ara(deneme % 2 ? QStringLiteral("@ahmet") : QStringLiteral("@ahme"));
    cevrimdisi = s.bekle(
        [&] {
          QWidget *x = satirBul();
          return x && durum(x) == AppL10n::t(QStringLiteral("cihazlar_kendi_cevrimdisi"));
        },
        1000);
  }
  ASSERT_TRUE(cevrimdisi);
  EXPECT_FALSE(satirBul()->findChild<QPushButton *>(QStringLiteral("eslestir"))->isEnabled());

  _satirEkle(h.vt, cId, QStringLiteral("Laptop"));
  tamamla(s.sayfa->ekran()->eslesmisleriYenile());
  ASSERT_TRUE(s.bekle([&] {
    auto *k = s.sayfa->findChild<KendiHesapKarti *>();
    return k && k->cihazlar().isEmpty() && k->findChild<QLabel *>(QStringLiteral("yok"));
  }));

  BulunanKullanici hesap;
  hesap.kullaniciAdi = QStringLiteral("ahmet");
  hesap.kendiHesap = true;
  hesap.cihazlar = {{QStringLiteral("T1"), QString(), QStringLiteral("tablet"), false}};
  KendiHesapKarti adsiz(hesap, {}, h.ayar.cihazId(), nullptr, nullptr);
  EXPECT_EQ(adsiz.findChild<QLabel *>(QStringLiteral("ad"))->text(), QStringLiteral("T1"));
}

// The open requests of the signalling client: hidden while there are none; a request to
// a device without a row or a name is labelled with its id cut to 8 characters, with a
// row by the row's trimmed name; withdrawing it tells the peer and the card goes.
TEST(CihazlarSayfasi, BekleyenIstekler) {
  Hesaplar h;
  Sayfa s(h, h.a.get());
  BekleyenIsteklerKarti *kart = s.sayfa->bekleyenIstekler();
  ASSERT_NE(kart, nullptr);
  EXPECT_FALSE(kart->isVisible());
  const QString bId = QStringLiteral("B0000000000000000000000000000002");
  QStringList iptaller;
  QObject baglam;
  Abonelik ab = h.b->eslesmeIptalleri().dinle(&baglam, [&](const QString &id) { iptaller << id; });
  std::vector<GelenEslesmeIstegi> gelenler;
  Abonelik gelen = h.b->gelenIstekler().dinle(&baglam, [&](const GelenEslesmeIstegi &g) { gelenler.push_back(g); });

  h.a->eslesmeIsteGonder(bId, 2);
  ASSERT_TRUE(s.bekle([&] { return kart->isVisible(); }));
  EXPECT_EQ(kart->etiketler(), QStringList{QStringLiteral("B0000000…")});
  ASSERT_TRUE(s.bekle([&] { return gelenler.size() == 1; }, 20000));

  _satirEkle(h.vt, bId, QStringLiteral("  Salon  "));
  tamamla(s.sayfa->ekran()->eslesmisleriYenile());
  ASSERT_TRUE(s.bekle([&] { return kart->etiketler() == QStringList{QStringLiteral("Salon")}; }));
  ASSERT_TRUE(s.bekle([&] { return kart->findChildren<QWidget *>(QStringLiteral("bekleyen_") + bId).size() == 1; }));
  QWidget *satir = kart->findChild<QWidget *>(QStringLiteral("bekleyen_") + bId);
  ASSERT_NE(satir, nullptr);
  EXPECT_EQ(satir->findChild<QLabel *>(QStringLiteral("etiket"))->text(), QStringLiteral("Salon"));

  QTest::mouseClick(satir->findChild<QPushButton *>(QStringLiteral("iptal")), Qt::LeftButton);
  EXPECT_TRUE(h.a->bekleyenEslesmeler().deger().isEmpty());
  EXPECT_FALSE(kart->isVisible());
  ASSERT_TRUE(s.bekle([&] { return iptaller.size() == 1; }, 20000));
  EXPECT_EQ(iptaller.front(), gelenler.front().eslesmeId);
  // Results-only modes show no requests.
  h.a->eslesmeIsteGonder(bId, 2);
  ASSERT_TRUE(s.bekle([&] { return kart->isVisible(); }));
  s.ara(QStringLiteral("/xyz"));
  ASSERT_TRUE(s.bekle([&] { return !kart->isVisibleTo(&s.pencere); }));
  h.a->eslesmeIptal(bId);
}

namespace {

// Items named "tatil…": one whose stored thumbnail is a real JPEG, one whose stored
// thumbnail does not decode, one of a peer without a copy here, one of this device
// without a thumbnail file.
struct Ogeler {
  QString iyi, bozuk;
  explicit Ogeler(Hesaplar &h, int ek = 0) {
    const QString klasor = h.ev.yol() + QStringLiteral("/thumbs");
    QDir().mkpath(klasor);
    iyi = klasor + QStringLiteral("/iyi.jpg");
    bozuk = klasor + QStringLiteral("/bozuk.jpg");
    QFile f(iyi);
    f.open(QIODevice::WriteOnly);
    f.write(_jpeg(QColor(230, 150, 30), 320));
    f.close();
    QFile g(bozuk);
    g.open(QIODevice::WriteOnly);
    g.write("not a picture");
    g.close();
    const QDateTime t = QDateTime::currentDateTime();
    auto oge = [&](const char *uuid, const char *ad, const char *tur, const QString &cihaz, const QString &thumb) {
      OgelerCompanion o = OgelerCompanion::insert(QString::fromLatin1(uuid), h.ev.yol() + QStringLiteral("/f"),
                                                  QString::fromUtf8(ad), QString::fromLatin1(tur), t, t);
      o.cihazId = cihaz;
      o.thumbnailYolu = thumb;
      tamamla(h.vt.ogeler().ogeKaydet(o));
    };
    oge("u1", "tatil_deniz.jpg", "resim", QString(), iyi);
    oge("u2", "tatil_bozuk.jpg", "resim", QString(), bozuk);
    oge("u3", "tatil_video.mp4", "video", QStringLiteral("P1"), QString());
    oge("u4", "tatil_ses.mp3", "ses", QString(), QString());
    for (int i = 0; i < ek; ++i) {
      const QByteArray u = "e" + QByteArray::number(i);
      oge(u.constData(), ("tatil_" + QByteArray::number(i) + ".jpg").constData(), "resim", QString(), iyi);
    }
  }
};

} // namespace

// The found items' cells: the stored thumbnail decoded 240 px wide; a stored thumbnail
// that does not decode, a peer's item without a thumbnail here and an own item without
// one each take their road; four square cells a row; a change of the device rows leaves
// the cells as they are.
TEST(CihazlarSayfasi, BulunanOgelerinKucukResimleri) {
  Hesaplar h;
  Ogeler o(h);
  Sayfa s(h, nullptr);
  s.ara(QStringLiteral("tatil"));
  ASSERT_TRUE(s.bekle([&] { return s.sayfa->findChild<OgeIzgarasi *>() != nullptr; }, 20000));
  OgeIzgarasi *izgara = s.sayfa->findChild<OgeIzgarasi *>();
  ASSERT_EQ(izgara->hucreler().size(), 4);
  auto hucre = [&](const char *uuid) {
    return s.sayfa->findChild<OgeSonucHucresi *>(QStringLiteral("oge_") + QString::fromLatin1(uuid));
  };
  struct Durum {
    const char *uuid;
    OgeHucreTuru tur;
  } tablo[] = {{"u1", OgeHucreTuru::dosya},
               {"u2", OgeHucreTuru::dosya},
               {"u3", OgeHucreTuru::uzak},
               {"u4", OgeHucreTuru::yerel}};
  ASSERT_TRUE(s.bekle([&] { return hucre("u4") && hucre("u4")->width() > 100; }));
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.uuid);
    ASSERT_NE(hucre(d.uuid), nullptr);
    EXPECT_EQ(hucre(d.uuid)->tur(), d.tur);
    EXPECT_EQ(hucre(d.uuid)->width(), hucre(d.uuid)->height());
    EXPECT_GT(hucre(d.uuid)->width(), 100);
  }
  EXPECT_EQ(hucre("u1")->accessibleName(), QStringLiteral("tatil_deniz.jpg"));
  auto &y = GoruntuYukleyici::ornek();
  ASSERT_TRUE(s.bekle([&] {
    return y.durum(o.iyi, OgeSonucHucresi::kCozmeGenisligi) == GoruntuYukleyici::Durum::Hazir &&
           y.durum(o.bozuk, OgeSonucHucresi::kCozmeGenisligi) == GoruntuYukleyici::Durum::Bozuk;
  }));
  QPixmap resim;
  y.durum(o.iyi, OgeSonucHucresi::kCozmeGenisligi, &resim);
  EXPECT_EQ(resim.width(), OgeSonucHucresi::kCozmeGenisligi);
  // The cells sit four to a row.
  const QList<QWidget *> h4 = izgara->hucreler();
  EXPECT_EQ(h4[0]->y(), h4[3]->y());
  EXPECT_GT(h4[1]->x(), h4[0]->x());
  EXPECT_EQ(izgara->height(), h4[0]->height());

  // A tap opens the viewer over the found items at the tapped one.
  std::unique_ptr<QWidget> acilan;
  ekranKancalari().it = [&](QWidget *sayfa) { acilan.reset(sayfa); };
  const int konum = int(h4.indexOf(hucre("u3")));
  ASSERT_GE(konum, 0);
  QTest::mouseClick(hucre("u3"), Qt::LeftButton);
  ekranKancalari().it = {};
  auto *goruntuleyici = qobject_cast<MedyaGoruntuleyiciEkrani *>(acilan.get());
  ASSERT_NE(goruntuleyici, nullptr);
  EXPECT_EQ(goruntuleyici->sayfaSayisi(), 4);
  EXPECT_EQ(goruntuleyici->guncelIndex(), konum);
  EXPECT_EQ(goruntuleyici->oge(konum).uuid, QStringLiteral("u3"));
  acilan.reset();

  // A reload of the rows (the 10 Hz network list does the same) keeps the cells.
  QPointer<OgeSonucHucresi> ilk = hucre("u1");
  tamamla(s.sayfa->ekran()->eslesmisleriYenile());
  olaylariIsle(200);
  EXPECT_TRUE(ilk);
  EXPECT_EQ(hucre("u1"), ilk.data());
}

namespace {

void _resim(Sayfa &s, const QString &ad) {
  for (int i = 0; i < 10; ++i) {
    s.sahte.ilerlet(Sayfa::kKareMs);
    olaylariIsle(40);
  }
  QWidget &w = s.pencere;
  const QString yol = ciktiKlasoru() + QStringLiteral("/cihazlar_sayfa_") + ad + u'_' +
                      QGuiApplication::platformName() + QStringLiteral(".png");
  EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
}

} // namespace

// Pictures for a person to look at, light and dark: a found person with the server's
// photo and found items with their thumbnails under an open request; the own account's
// card. Checks only that each picture is written.
TEST(CihazEkranGoruntusu, SayfaKartlari) {
  Hesaplar h;
  struct Kapsam {
    InternetEslesmeServisi *onceki = internetEslesme;
    explicit Kapsam(InternetEslesmeServisi *i) { internetEslesme = i; }
    ~Kapsam() { internetEslesme = onceki; }
  } kapsamI(h.a.get());
  Ogeler o(h, 4);
  h.b->profilFotoYukle(_jpeg(QColor(40, 110, 200), 64));
  tamamla(h.b->cihazlarimSorgu());
  TercihDeposu depoC{h.ev.yol() + QStringLiteral("/c.json")};
  std::unique_ptr<InternetEslesmeServisi> c = h.istemci(QStringLiteral("C0000000000000000000000000000003"), depoC);
  tamamla(c->baslat());
  ASSERT_TRUE(tamamla(c->hesapGiris(QStringLiteral("ahmet"), kSifre, true)).ok);
  // A request B leaves unanswered.
  const QString bId = QStringLiteral("B0000000000000000000000000000002");
  h.a->eslesmeIsteGonder(bId, 2);
  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SCOPED_TRACE(adi);
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    const QString ek = QString::fromLatin1(adi);
    {
      Sayfa s(h, h.a.get());
      s.ara(QStringLiteral("ali"));
      ASSERT_TRUE(s.bekle(
          [&] { return s.sayfa->findChild<SunucuAvatar *>() != nullptr && s.sayfa->bekleyenIstekler()->isVisible(); },
          20000));
      // The download's time limit runs on the fake clock: wait without moving it.
      ASSERT_TRUE(bekleKadar([&] { return s.sayfa->findChild<SunucuAvatar *>()->getirildi(); }, 20000));
      EXPECT_TRUE(s.sayfa->findChild<SunucuAvatar *>()->gorsel()->fotoVar());
      _resim(s, QStringLiteral("kisi_") + ek);
      s.ara(QStringLiteral("tatil"));
      ASSERT_TRUE(s.bekle(
          [&] {
            return s.sayfa->findChild<OgeIzgarasi *>() != nullptr &&
                   GoruntuYukleyici::ornek().durum(o.iyi, OgeSonucHucresi::kCozmeGenisligi) ==
                       GoruntuYukleyici::Durum::Hazir;
          },
          20000));
      _resim(s, QStringLiteral("ogeler_") + ek);
      s.ara(QStringLiteral("@ahmet"));
      ASSERT_TRUE(s.bekle([&] { return s.sayfa->findChild<KendiHesapKarti *>() != nullptr; }, 20000));
      _resim(s, QStringLiteral("kendi_hesap_") + ek);
    }
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  h.a->eslesmeIptal(bId);
  tamamla(c->durdur());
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
      if (w->findChildren<QAbstractButton *>().size() == hucre)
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

// A new user's devices page: no network service, no signalling client, no paired device.
// The search field lies below the shell's app bar; the page shows the paired section's
// heading, its empty-state text and the two ways to pair, on screen; showing the
// invitation without a server says so in one line; a paired device takes the empty
// state away.
namespace {

// The page as a new user's start makes it: no network service, no signalling client, no
// paired device; in a window of `boyut`.
struct YeniKullaniciSayfasi {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  bool dil = [this] {
    tamamla(AppL10n::baslat(depo));
    return true;
  }();
  AyarlarServisi ayar{depo};
  Veritabani vt;
  QWidget pencere;
  CihazlarSayfasi *sayfa = nullptr;

  explicit YeniKullaniciSayfasi(QSize boyut) {
    auto *v = new QVBoxLayout(&pencere);
    v->setContentsMargins(0, 0, 0, 0);
    sayfa = new CihazlarSayfasi(vt, {}, &ayar, nullptr, nullptr, &pencere);
    v->addWidget(sayfa);
    pencere.resize(boyut);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
    olaylariIsle(100);
  }
  ~YeniKullaniciSayfasi() { AppL10n::sifirla(); }
};

} // namespace

TEST(CihazlarSayfasi, EslesmisCihazYokkenBosDurumVeEslesmeYollari) {
  YeniKullaniciSayfasi s(QSize(720, 640));
  CihazlarSayfasi *sayfa = s.sayfa;
  QWidget &pencere = s.pencere;
  EXPECT_GE(sayfa->aramaAlani()->mapTo(sayfa, QPoint(0, 0)).y(), 56) << "the field under the app bar";
  auto *bos = sayfa->findChild<QWidget *>(QStringLiteral("cihazlar_bos_durum"));
  ASSERT_NE(bos, nullptr);
  ASSERT_TRUE(bekleKadar([&] { return bos->isVisible(); }, 3000));
  auto *metin = bos->findChild<QLabel *>(QStringLiteral("cihazlar_bos_metni"));
  ASSERT_NE(metin, nullptr);
  EXPECT_EQ(metin->text(), AppL10n::t(QStringLiteral("cihazlar_eslesmis_yok")));
  auto *goster = bos->findChild<QPushButton *>(QStringLiteral("cihazlar_davet_goster"));
  auto *yapistir = bos->findChild<QPushButton *>(QStringLiteral("cihazlar_davet_yapistir"));
  ASSERT_NE(goster, nullptr);
  ASSERT_NE(yapistir, nullptr);
  // Inside the page's visible part, not only in the tree.
  for (QWidget *w : {static_cast<QWidget *>(metin), static_cast<QWidget *>(goster), static_cast<QWidget *>(yapistir)}) {
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->visibleRegion().isEmpty()) << w->objectName().toStdString();
  }
  QTest::mouseClick(goster, Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return KisaBildirim::gorunen(&pencere) != nullptr; }, 3000));
  EXPECT_EQ(KisaBildirim::gorunen(&pencere)->text(), AppL10n::t(QStringLiteral("cihazlar_davet_hazirlanamadi")));

  CihazlarCompanion c = CihazlarCompanion::insert(QStringLiteral("C0000000000000000000000000000003"), "Ofis");
  c.guvenToken = QString(64, u'a');
  tamamla(s.vt.cihazlar().cihazKaydet(c));
  EXPECT_TRUE(bekleKadar([&] { return !bos->isVisible(); }, 3000)) << "a paired device: no empty state";
}

// The folder-mode button stands below the list, at any height of the page: it covers no
// part of it, and the list's last line shows whole once scrolled to the end.
TEST(CihazlarSayfasi, KlasorDugmesiListeyiOrtmez) {
  YeniKullaniciSayfasi s(QSize(720, 640));
  CihazlarSayfasi *sayfa = s.sayfa;
  QWidget &pencere = s.pencere;
  auto *dugme = sayfa->findChild<QToolButton *>(QStringLiteral("cihazlar_klasor_fab"));
  auto *ipucu = sayfa->findChild<QLabel *>(QStringLiteral("cihazlar_kisiler_ipucu_metni"));
  ASSERT_NE(dugme, nullptr);
  ASSERT_NE(ipucu, nullptr);
  QScrollArea *kaydirma = sayfa->rehber()->kaydirma();
  for (const QSize boyut : {QSize(720, 640), QSize(1040, 720), QSize(720, 1400)}) {
    SCOPED_TRACE(boyut.height());
    pencere.resize(boyut);
    ASSERT_TRUE(bekleKadar([&] { return ipucu->isVisible() && sayfa->size() == boyut; }, 3000));
    olaylariIsle(50);
    const QRect liste(kaydirma->viewport()->mapTo(sayfa, QPoint(0, 0)), kaydirma->viewport()->size());
    const QRect dugmeYeri = dugme->geometry();
    EXPECT_TRUE(dugme->isVisible());
    EXPECT_LE(dugmeYeri.bottom(), sayfa->height());
    EXPECT_FALSE(liste.intersects(dugmeYeri)) << "list " << liste.bottom() << ", button " << dugmeYeri.top();
    kaydirma->verticalScrollBar()->setValue(kaydirma->verticalScrollBar()->maximum());
    olaylariIsle(50);
    const QRect son(ipucu->mapTo(sayfa, QPoint(0, 0)), ipucu->size());
    EXPECT_TRUE(liste.contains(son)) << "the last line shows whole";
    EXPECT_FALSE(son.intersects(dugmeYeri));
  }
}
