// A tap on an album invitation's balloon, over a real database: an accepted outgoing
// invitation opens the owner's album by its id, an accepted incoming one the shared copy
// named after the owner; an album not there yet, an id that is not a number and a peer
// without a device row give the short notice; an invitation not accepted does nothing.

#include "ekranlar/iletisim/iletisim_album_acma.h"

#include "destek/test_ortami.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "ekranlar/iletisim/iletisim_satir_modeli.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/cihaz_son_acilma.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Builds an invitation in memory only; AcmaOrtami::kaydet is what stores one. The id is put
// together from direction, state and content, for example d_gidenindirildi7. The album name is not
// part of it, so two invitations differing only in name share an id and could not be stored side
// by side as separate records.
IletisimKaydi _davet(const QString &yon, const QString &durum, const QString &ad, const QString &icerik,
                     const QString &es = QStringLiteral("B")) {
  IletisimKaydi k;
  k.id = QStringLiteral("d_") + yon + durum + icerik;
  k.esCihazId = es;
  k.yon = yon;
  k.tur = QStringLiteral("album");
  k.durum = durum;
  k.dosyaAdi = ad;
  k.icerik = icerik;
  return k;
}

// Checks the choice of album alone, without screen or database: the album list and the peer's
// device row are given as literals.
TEST(IletisimAlbumAcma, DavetinAlbumuTablosu) {
  Cihaz ali;
  ali.cihazId = QStringLiteral("B");
  ali.ad = QStringLiteral("Ali'nin dizüstü");
  ali.kullaniciAdi = QStringLiteral("ali");
  // Albums 8 and 9 have the same name and differ only in the last flag, so an incoming invitation
  // that finds 9 proves the flag is looked at and not just the name. Album 7 carries the bare
  // name, which an incoming invitation must not pick either.
  const std::vector<Album> albumler{{7, QStringLiteral("Tatil"), {}, false, false},
                                    {8, QStringLiteral("Tatil · @ali"), {}, false, false}, // not shared
                                    {9, QStringLiteral("Tatil · @ali"), {}, false, true},
                                    {10, QStringLiteral("Deniz · @ali"), {}, false, true}};
  struct Durum {
    IletisimKaydi kayit;
    std::optional<Cihaz> es;
    std::optional<qint64> beklenen;
  };
  // Outgoing rows go by the content as an id: "7" finds album 7, "x7" is no number and "70"
  // matches no album. Incoming rows go by name and peer: "Tatil" with the user name ali becomes
  // "Tatil · @ali" and finds 9, while without a device row that name can't be formed. The closed
  // and the waiting rows have a matching shared album, so it is their state alone that gives
  // nothing.
  const std::vector<Durum> tablo{
      {_davet(QStringLiteral("giden"), QStringLiteral("indirildi"), QStringLiteral("Tatil"), QStringLiteral("7")),
       std::nullopt, 7},
      {_davet(QStringLiteral("giden"), QStringLiteral("indirildi"), QStringLiteral("Tatil"), QStringLiteral("x7")),
       std::nullopt, std::nullopt},
      {_davet(QStringLiteral("giden"), QStringLiteral("indirildi"), QStringLiteral("Tatil"), QStringLiteral("70")),
       std::nullopt, std::nullopt},
      {_davet(QStringLiteral("giden"), QStringLiteral("ulasti"), QStringLiteral("Tatil"), QStringLiteral("7")),
       std::nullopt, std::nullopt},
      {_davet(QStringLiteral("gelen"), QStringLiteral("indirildi"), QStringLiteral("Tatil"), {}), ali, 9},
      {_davet(QStringLiteral("gelen"), QStringLiteral("indirildi"), QStringLiteral("Tatil"), {}), std::nullopt,
       std::nullopt},
      {_davet(QStringLiteral("gelen"), QStringLiteral("indirildi"), QStringLiteral("Kış"), {}), ali, std::nullopt},
      {_davet(QStringLiteral("gelen"), QStringLiteral("kapatildi"), QStringLiteral("Tatil"), {}), ali,
       std::nullopt},
      {_davet(QStringLiteral("gelen"), QStringLiteral("bekliyor"), QStringLiteral("Deniz"), {}), ali, std::nullopt},
  };
  for (const Durum &d : tablo) {
    const std::optional<Album> a = davetinAlbumu(d.kayit, albumler, d.es);
    // Comparing optional ids lets one check cover both a wrong album and an album where none was
    // expected.
    EXPECT_EQ(a ? std::optional<qint64>(a->id) : std::nullopt, d.beklenen)
        << d.kayit.yon.toStdString() << ' ' << d.kayit.durum.toStdString() << ' ' << d.kayit.dosyaAdi.toStdString()
        << ' ' << d.kayit.icerik.toStdString() << " es=" << d.es.has_value();
  }
}

// Surroundings for the screen test. Screens that would be pushed are caught in itilenler by
// replacing the global hook, so a test can look at them without a navigator. Member order counts:
// ev comes before depo, whose file lies in its folder, and is destroyed after it.
struct AcmaOrtami {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  Veritabani vt;
  // QPointer turns null when its widget is destroyed elsewhere, so the destructor can't delete a
  // widget twice.
  std::vector<QPointer<QWidget>> itilenler;
  // Taken by the member initializer, before the constructor body replaces the hook; reading it
  // later would save the replacement itself.
  std::function<void(QWidget *)> eski = ekranKancalari().it;
  AcmaOrtami() {
    tamamla(AppL10n::baslat(depo));
    CihazSonAcilma::testIcinSifirla();
    CihazSonAcilma::depoAyarla(&depo);
    ekranKancalari().it = [this](QWidget *w) { itilenler.emplace_back(w); };
  }
  // The hook captures this, so the former one is put back first. The caught screens are deleted in
  // the body, while vt still exists, because members are destroyed only after the body has run.
  ~AcmaOrtami() {
    ekranKancalari().it = eski;
    for (const QPointer<QWidget> &w : itilenler)
      delete w.data();
    CihazSonAcilma::depoAyarla(nullptr);
    CihazSonAcilma::testIcinSifirla();
  }
  void kaydet(const IletisimKaydi &d) {
    const QDateTime t = QDateTime::currentDateTimeUtc();
    auto k = IletisimKayitlariCompanion::insert(d.id, d.esCihazId, d.yon, d.id, d.tur, d.durum, t, t);
    k.dosyaAdi = d.dosyaAdi;
    k.icerik = d.icerik;
    k.ogeTuru = QStringLiteral("3");
    tamamla(vt.iletisim().iletisimKaydet(k));
  }
  // Returns the id the database gave, so that tests compare with it instead of assuming a number.
  qint64 album(const QString &ad, bool paylasilan) {
    auto c = AlbumlerCompanion::insert(ad, QDateTime::currentDateTime());
    c.paylasimModu = paylasilan;
    return tamamla(vt.klasorler().albumOlustur(c)).id;
  }
};

// Through the screen: the pushed gallery's title and album, the notice, and nothing for
// an invitation that is not accepted.
TEST(IletisimAlbumAcma, BalonaDokununcaAlbumAcilir) {
  // Declared before the screen, so the screen goes first at the end of the test and the database
  // it refers to outlives it.
  AcmaOrtami o;
  CihazlarCompanion c = CihazlarCompanion::insert(QStringLiteral("B"), QStringLiteral("Ali'nin dizüstü"));
  c.kullaniciAdi = QStringLiteral("ali");
  c.guvenToken = QStringLiteral("t");
  c.katman = 2;
  tamamla(o.vt.cihazlar().cihazKaydet(c));
  const qint64 kendi = o.album(QStringLiteral("Kış"), false);
  const qint64 paylasilan = o.album(QStringLiteral("Tatil · @ali"), true);
  IletisimEkrani e(o.vt, QStringLiteral("B"), {});
  e.resize(420, 800);
  e.show();
  // Waits for albumAc to finish, so the checks after each call see its final result.
  const auto dokun = [&](const IletisimKaydi &k) { tamamla(e.albumAc(k)); };

  // The content is the id of the own album "Kış", which must come back both as the gallery's album
  // and as its title.
  dokun(_davet(QStringLiteral("giden"), QStringLiteral("indirildi"), QStringLiteral("Kış"), QString::number(kendi)));
  ASSERT_EQ(o.itilenler.size(), 1u);
  auto *g = qobject_cast<AnaGaleriEkrani *>(o.itilenler.back().data());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->parametreler().albumId, kendi);
  EXPECT_EQ(g->parametreler().baslik, QStringLiteral("Kış"));

  // The invitation says "Tatil", but the title expected is the full name of the shared copy,
  // "Tatil · @ali".
  dokun(_davet(QStringLiteral("gelen"), QStringLiteral("indirildi"), QStringLiteral("Tatil"), {}));
  ASSERT_EQ(o.itilenler.size(), 2u);
  g = qobject_cast<AnaGaleriEkrani *>(o.itilenler.back().data());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->parametreler().albumId, paylasilan);
  EXPECT_EQ(g->parametreler().baslik, QStringLiteral("Tatil · @ali"));

  struct Bildirim {
    IletisimKaydi kayit;
    const char *anahtar;
  };
  // The first has a known peer but no album "Deniz · @ali"; the second names peer Z, which has no
  // device row, although the album name would fit for B; the third has a content that is not a
  // number. Incoming failures say the album is not there yet, the outgoing one that it was not
  // found.
  const std::vector<Bildirim> bildirimler{
      {_davet(QStringLiteral("gelen"), QStringLiteral("indirildi"), QStringLiteral("Deniz"), {}),
       "iletisim_album_henuz_yok"},
      {_davet(QStringLiteral("gelen"), QStringLiteral("indirildi"), QStringLiteral("Tatil"), {}, QStringLiteral("Z")),
       "iletisim_album_henuz_yok"},
      {_davet(QStringLiteral("giden"), QStringLiteral("indirildi"), QStringLiteral("Kış"), QStringLiteral("yok")),
       "iletisim_album_bulunamadi"},
  };
  for (const Bildirim &b : bildirimler) {
    // A notice left from the round before would satisfy the check below even if this call showed
    // none.
    if (KisaBildirim *k = KisaBildirim::gorunen(&e))
      delete k;
    dokun(b.kayit);
    ASSERT_TRUE(KisaBildirim::gorunen(&e)) << b.anahtar;
    EXPECT_EQ(KisaBildirim::gorunen(&e)->text(), AppL10n::t(QString::fromLatin1(b.anahtar)));
  }
  // Still the two galleries from above: a notice never comes together with a pushed screen here.
  EXPECT_EQ(o.itilenler.size(), 2u);

  // Not accepted: a tap does nothing, whatever the album.
  if (KisaBildirim *k = KisaBildirim::gorunen(&e))
    delete k;
  // Both albums exist, the own one by id and the shared one by name, so only the state can hold
  // these back.
  dokun(_davet(QStringLiteral("giden"), QStringLiteral("kapatildi"), QStringLiteral("Kış"), QString::number(kendi)));
  dokun(_davet(QStringLiteral("gelen"), QStringLiteral("bekliyor"), QStringLiteral("Tatil"), {}));
  EXPECT_EQ(o.itilenler.size(), 2u);
  EXPECT_EQ(KisaBildirim::gorunen(&e), nullptr);

  // A real tap on the accepted balloon's row opens it too.
  o.kaydet(_davet(QStringLiteral("gelen"), QStringLiteral("indirildi"), QStringLiteral("Tatil"), {}));
  // The invitations so far were handed over directly and never stored, so this is the single
  // record. The model is waited for as well, since the row is read from it next.
  ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == 1 && e.model()->rowCount() > 0; }));
  const QString anahtar = e.model()->satir(e.model()->rowCount() - 1).anahtar();
  // Goes in by the row's key, so the screen itself has to get from the row back to the record,
  // unlike the direct calls above.
  tamamla(e.ac(anahtar));
  ASSERT_EQ(o.itilenler.size(), 3u);
  g = qobject_cast<AnaGaleriEkrani *>(o.itilenler.back().data());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->parametreler().albumId, paylasilan);
}

} // namespace
