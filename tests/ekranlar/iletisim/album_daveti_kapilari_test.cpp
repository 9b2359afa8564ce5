// The places that offer album invitations or sending, each under five installations:
// none; the conversations start-up installs (the home's card only); the same with the
// send screen bound; a recording stand-in that sends no invitation; and one that does.
// Installing the conversations turns on the home's card alone: the album menu's share
// entry, the sharing screen, the settings page's and the wizard's offer of an album not
// shared so far and the save's invitations follow `albumDavetiVar()`, and the menu's
// send entry follows `gonderimVar()`.

#include "cekirdek/gorev.h"
#include "ekranlar/anasayfa_test_yardim.h"
#include "ekranlar/cihazlar/cihaz_ayar_kaydi.h"
#include "ekranlar/cihazlar/cihaz_senkron_ayarlari.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi_sayfalari.h"
#include "ekranlar/galeri/album_ekrani.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/iletisim/iletisim_ozet_verisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "widgets/cihazlar/izin_daireleri.h"

#include <QCheckBox>
#include <QPushButton>

#include <array>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace kavilo;
using kavilo::test::bekleKadar;
using kavilo::test::olaylariIsle;
using kavilo::test::tamamla;

namespace {

// The friend is stored under the first id; the second is handed to the screens and the save as
// this device's own.
const QString kKapiEs = QStringLiteral("e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5");
const QString kKapiBiz = QStringLiteral("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");

enum class Kurulum { yok, uygulama, uygulamaGonderimli, davetsiz, davetli };

// One environment for all the gates. The installed interface and the send screen are global, so
// kur() switches them between rounds while the database, album and friend stay the same.
struct KapiOrtami {
  test::AnasayfaOrtami o;
  EkranIletisimArayuzu uygulama;
  test::KayitliIletisim kayitli;
  QWidget pencere;
  Album album;
  Cihaz arkadas;

  KapiOrtami() {
    pencere.resize(600, 800);
    pencere.show();
    album = o.album(QStringLiteral("Tatil"));
    auto c = CihazlarCompanion::insert(kKapiEs, QStringLiteral("Eş"));
    c.katman = 2;
    c.guvenToken = QStringLiteral("t");
    tamamla(o.vt.cihazlar().cihazKaydet(c));
    // Read back from the database so the screens get a complete row. The dereference relies on the
    // save just above.
    arkadas = *tamamla(o.vt.cihazlar().cihazGetir(kKapiEs));
  }
  // The global interface may point at a member of this object, so both hooks are cleared before
  // the members are destroyed.
  ~KapiOrtami() {
    gonderimGirisiAyarla({});
    IletisimArayuzu::kur(nullptr);
  }
  void kur(Kurulum k) {
    // Cleared first in each installation, or the send screen of one round would still be bound in
    // the next. The recorded lists are emptied for the same reason, as ayarKaydi() reads them.
    gonderimGirisiAyarla({});
    kayitli.davetVar = k == Kurulum::davetli;
    kayitli.davetler.clear();
    kayitli.kapananlar.clear();
    switch (k) {
    case Kurulum::yok:
      IletisimArayuzu::kur(nullptr);
      break;
    case Kurulum::uygulamaGonderimli:
      gonderimGirisiAyarla([](Veritabani &, std::vector<GonderimDosyasi>) -> QCoro::Task<std::optional<bool>> {
        co_return std::nullopt;
      });
      // Binds the send screen and then installs the same interface as plain `uygulama`, so these
      // two differ in the send screen alone.
      [[fallthrough]];
    case Kurulum::uygulama:
      IletisimArayuzu::kur(&uygulama);
      break;
    case Kurulum::davetsiz:
    case Kurulum::davetli:
      // Both cases share the recorder; `davetVar`, set above, is what separates them.
      IletisimArayuzu::kur(&kayitli);
      break;
    }
  }
};

struct Kapi {
  const char *ad;
  std::function<bool(KapiOrtami &)> sunulur;
  // By installation: none, the conversations', with the send screen, without and with
  // invitations.
  std::array<bool, 5> beklenen;
};

bool anasayfaKarti(KapiOrtami &k) {
  AnasayfaEkrani e(k.o.vt, nullptr, {});
  return e.gorunenKimlikler().contains(QStringLiteral("gelenler"));
}

bool menuGirdisi(KapiOrtami &k, const char *girdi) {
  AlbumKarti kart(k.album, k.o.vt);
  return kart.secenekler().contains(QString::fromLatin1(girdi));
}

bool paylasimEkrani(KapiOrtami &k) {
  const std::size_t once = k.o.itilenler.size();
  arkaPlandaBaslat(albumPaylasimEkraniniAc(k.o.vt, k.album), QStringLiteral("test"));
  olaylariIsle(50);
  const bool acildi = k.o.itilenler.size() > once;
  // Removes the screens that were opened, so the next round starts from the same count.
  while (k.o.itilenler.size() > once) {
    delete k.o.itilenler.back().data();
    k.o.itilenler.pop_back();
  }
  olaylariIsle(20);
  return acildi;
}

bool senkronAyarlari(KapiOrtami &k) {
  auto *s = new CihazSenkronAyarlari(k.o.vt, k.arkadas, kKapiBiz, QStringLiteral("Biz"), &k.pencere);
  s->show();
  EXPECT_TRUE(bekleKadar([s] { return s->yuklendi(); }));
  olaylariIsle(50);
  bool acik = false;
  if (QWidget *satir = s->findChild<QWidget *>(QStringLiteral("album_%1").arg(k.album.id)))
    if (auto *d = satir->findChild<IzinDaireleri *>())
      acik = d->daireler().front()->isEnabled();
  // Exactly one of the two must hold: the first circle is enabled, or the "album_davet_sonra" note
  // is present.
  EXPECT_NE(s->findChild<QWidget *>(QStringLiteral("album_davet_sonra")) != nullptr, acik);
  delete s;
  return acik;
}

bool sihirbaz(KapiOrtami &k) {
  auto *s = new EslesmeSihirbazi(k.o.vt, k.arkadas, kKapiBiz, QStringLiteral("Biz"), &k.pencere);
  s->show();
  auto *sayfalar = s->findChild<SihirbazSayfalari *>();
  EXPECT_NE(sayfalar, nullptr);
  // The pointer is tested inside the condition because a failed EXPECT_NE does not end the
  // function.
  EXPECT_TRUE(bekleKadar([&] { return s->veri().yuklendi && sayfalar && sayfalar->solDugme()->isVisible(); }));
  bool acik = false;
  if (auto *kutu = s->findChild<QCheckBox *>(QStringLiteral("album_%1").arg(k.album.id)))
    acik = kutu->isEnabled();
  delete s;
  return acik;
}

// Applies a plan with one invitation and one closed album. The save itself must succeed under all
// five installations; what changes is whether the recorder hears of it. With the recorder
// installed but `davetVar` false, both lists must stay empty.
bool ayarKaydi(KapiOrtami &k) {
  KayitPlani p;
  p.davetEdilenAlbumler = {k.album};
  p.kapananAlbumler = {k.album.id + 1000};
  EXPECT_TRUE(tamamla(kayitPlaniniUygula(k.o.vt, k.arkadas, std::move(p), kKapiBiz)));
  return !k.kayitli.davetler.empty() || !k.kayitli.kapananlar.empty();
}

} // namespace

TEST(AlbumDavetiKapilari, YalnizVarOlanAcilir) {
  KapiOrtami k;
  EXPECT_FALSE(k.uygulama.albumDavetleriVar());
  const std::vector<Kapi> kapilar{
      {"anasayfa_gelenler_karti", anasayfaKarti, {false, true, true, true, true}},
      {"album_menusu_paylas", [](KapiOrtami &x) { return menuGirdisi(x, "paylas"); }, {false, false, false, false, true}},
      {"album_menusu_gonder", [](KapiOrtami &x) { return menuGirdisi(x, "gonder"); }, {false, false, true, false, false}},
      {"album_paylasim_ekrani", paylasimEkrani, {false, false, false, false, true}},
      {"senkron_ayarlari_yeni_album", senkronAyarlari, {false, false, false, false, true}},
      {"sihirbaz_yeni_album", sihirbaz, {false, false, false, false, true}},
      {"ayar_kaydi_davet_ve_kapanis", ayarKaydi, {false, false, false, false, true}},
  };
  // The order gives the columns of `beklenen`: index 2 is the installation with the send screen,
  // the one round where the "gonder" entry is expected.
  const Kurulum kurulumlar[] = {Kurulum::yok, Kurulum::uygulama, Kurulum::uygulamaGonderimli, Kurulum::davetsiz,
                                Kurulum::davetli};
  for (std::size_t i = 0; i < std::size(kurulumlar); ++i) {
    k.kur(kurulumlar[i]);
    EXPECT_EQ(albumDavetiVar(), kurulumlar[i] == Kurulum::davetli) << i;
    for (const Kapi &kapi : kapilar)
      EXPECT_EQ(kapi.sunulur(k), kapi.beklenen[i]) << kapi.ad << " kurulum " << i;
  }
}
