#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/baglantilar/baglanti_dialoglari.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

class KlasorAlicisi : public BaglantiDegisimAlicisi {
public:
  void degisti(const QString &) override {}
  void silindi(const QString &) override {}
};

// The links screen over a real database, preference store and folder settings.
struct KlasorOrtami {
  test::GeciciEv ev;
  QTemporaryDir kok;
  TercihDeposu depo{kok.path() + "/tercihler.json"};
  Veritabani v{kok.path() + "/kavilo.sqlite"};
  SahteSaat sahte{QDateTime::currentMSecsSinceEpoch()};
  SaatKapsami kapsam{sahte};
  std::unique_ptr<BaglantilarEkrani> ekran;
  KlasorAyarlari *ayarlar = nullptr;

  KlasorOrtami() {
    v.baglantilar().baglantiDegisimAlicisiAyarla(std::make_shared<KlasorAlicisi>());
    auto a = std::make_unique<KlasorAyarlari>(depo);
    ayarlar = a.get();
    KlasorAyarlari::ornekAyarla(std::move(a));
    BaglantilarEkrani::tercihDeposuAyarla(&depo);
  }
  ~KlasorOrtami() {
    ekran.reset();
    test::olaylariIsle();
    BaglantilarEkrani::tercihDeposuAyarla(nullptr);
    KlasorAyarlari::ornekAyarla(nullptr);
  }
  Baglanti ekle(const char *adres, const char *baslik, const char *tur, const char *uuid,
                std::optional<qint64> listeId = std::nullopt) {
    BaglantiSorgulari::BaglantiEkleSecenekleri s;
    s.listeId = listeId;
    return test::tamamla(v.baglantilar().baglantiEkle(QString::fromUtf8(adres), QString::fromUtf8(baslik),
                                                      QString::fromLatin1(tur), QString::fromLatin1(uuid), s));
  }
  void ac() {
    ekran = std::make_unique<BaglantilarEkrani>(v);
    ekran->resize(900, 700);
    ekran->show();
    ASSERT_TRUE(test::bekleKadar([&] { return !ekran->liste()->gosterilen().empty(); }));
  }
  int indeks(qint64 id) const {
    const auto &g = ekran->liste()->gosterilen();
    for (int i = 0; i < int(g.size()); ++i)
      if (g[std::size_t(i)].id == id)
        return i;
    return -1;
  }
  void sec(std::initializer_list<qint64> idler) {
    for (qint64 id : idler) {
      const int i = indeks(id);
      ASSERT_GE(i, 0);
      if (ekran->secim().empty())
        ekran->liste()->uzunBasildi(i);
      else
        ekran->liste()->dokunuldu(i);
    }
  }
  KlasorDialogu *klasorDialogu() {
    KlasorDialogu *d = nullptr;
    EXPECT_TRUE(test::bekleKadar([&] { return (d = ekran->findChild<KlasorDialogu *>()) && d->isVisible(); }));
    return d;
  }
  void klasorYanitla(const QString &ad, std::optional<int> renk, bool albumda, bool yedek = true) {
    KlasorDialogu *d = klasorDialogu();
    ASSERT_TRUE(d);
    d->alan()->setText(ad);
    if (renk)
      QTest::mouseClick(d->findChild<QWidget *>(u"klasor_renk_%1"_s.arg(*renk)), Qt::LeftButton);
    d->findChild<QCheckBox *>("klasor_albumda")->setChecked(albumda);
    d->findChild<QCheckBox *>("klasor_yedekle")->setChecked(yedek);
    d->findChild<QPushButton *>("tamam")->click();
  }
  std::vector<Baglanti> cocuklar(qint64 id) { return test::tamamla(v.baglantilar().listeKanallari(id)); }
  std::vector<Album> albumler() { return test::tamamla(v.klasorler().tumAlbumler()); }
  QString albumdekiler(qint64 albumId) {
    return test::tamamla(v.calistir([albumId](vt::SqlBaglantisi &s) {
      const auto d = s.tekDeger("SELECT group_concat(baglanti_id) FROM (SELECT baglanti_id FROM baglanti_albumleri "
                                "WHERE album_id = ? ORDER BY baglanti_id)",
                                {albumId});
      return d && std::holds_alternative<QString>(*d) ? std::get<QString>(*d) : QString();
    }));
  }
  std::optional<Baglanti> ustKlasor() {
    for (const Baglanti &b : test::tamamla(v.baglantilar().tumBaglantilarListe()))
      if (b.tur == u"liste")
        return b;
    return std::nullopt;
  }
  QString bildirim() {
    test::olaylariIsle();
    const KisaBildirim *k = KisaBildirim::gorunen(ekran.get());
    return k ? k->text() : QString();
  }
};

} // namespace

// A new folder from the selection with a colour and the album switch on; a cancelled
// dialog keeps the selection.
TEST(BaglantiKlasorleri, SecimdenKlasor) {
  KlasorOrtami o;
  const Baglanti a = o.ekle("https://a.test/1", "A", "sayfa", "a");
  const Baglanti b = o.ekle("http://b.test/tv", "B", "canli", "b");
  o.ac();
  o.sec({a.id, b.id});
  EXPECT_TRUE(o.ekran->findChild<QToolButton *>("baglanti_klasor_olustur")->isVisible());
  {
    auto g = o.ekran->klasorOlustur();
    ASSERT_TRUE(o.klasorDialogu());
    o.klasorDialogu()->reject();
    test::tamamla(std::move(g));
  }
  EXPECT_EQ(o.ekran->secim().size(), 2u);
  EXPECT_FALSE(o.ustKlasor());

  auto g = o.ekran->klasorOlustur();
  o.klasorYanitla(u"  Tatil "_s, 3, true, false);
  test::tamamla(std::move(g));
  const auto k = o.ustKlasor();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->baslik, "Tatil");
  EXPECT_EQ(o.cocuklar(k->id).size(), 2u);
  const KlasorAyari ayar = o.ayarlar->oku(k->uuid);
  EXPECT_EQ(ayar.renk, kKlasorRenkleri[2]);
  EXPECT_FALSE(ayar.yedek);
  ASSERT_NE(ayar.albumId, 0);
  const auto albumler = o.albumler();
  ASSERT_EQ(albumler.size(), 1u);
  EXPECT_EQ(albumler[0].ad, "Tatil");
  EXPECT_EQ(o.albumdekiler(ayar.albumId), u"%1,%2"_s.arg(a.id).arg(b.id));
  EXPECT_TRUE(o.ekran->secim().empty());
  EXPECT_EQ(o.bildirim(), AppL10n::t(u"baglanti_klasore_tasindi"_s, {{u"n"_s, u"2"_s}}));
}

// Drops: A on B makes a folder of both; a lone folder does nothing; three with a folder
// among them dropped on a folder move two. Tiles take only other, unselected links.
TEST(BaglantiKlasorleri, KaroyaBirakma) {
  KlasorOrtami o;
  const Baglanti f = o.ekle("liste:11111111-1111-4111-8111-111111111111", "Kutu", "liste", "f");
  const Baglanti g2 = o.ekle("liste:22222222-2222-4222-8222-222222222222", "Öbür", "liste", "g");
  const Baglanti a = o.ekle("https://a.test/1", "A", "sayfa", "a");
  const Baglanti b = o.ekle("http://b.test/tv", "B", "canli", "b");
  const Baglanti c = o.ekle("http://c.test/tv", "C", "canli", "c");
  o.ac();

  // A lone folder dropped on a tile: nothing, still selected.
  o.sec({g2.id});
  test::tamamla(o.ekran->birlestir(a));
  EXPECT_EQ(o.ekran->secim(), std::vector<qint64>{g2.id});
  EXPECT_FALSE(o.ekran->findChild<KlasorDialogu *>());
  o.ekran->secimiTemizle();

  // Three selected, one a folder, on a folder: two move, the message says 2.
  o.sec({a.id, g2.id, b.id});
  test::tamamla(o.ekran->birlestir(f));
  EXPECT_EQ(o.cocuklar(f.id).size(), 2u);
  EXPECT_TRUE(o.cocuklar(g2.id).empty());
  EXPECT_EQ(o.bildirim(), AppL10n::t(u"baglanti_klasore_tasindi"_s, {{u"n"_s, u"2"_s}}));

  // A link dropped on a link asks for a folder; both end in it.
  const Baglanti d = o.ekle("http://d.test/tv", "D", "canli", "d");
  ASSERT_TRUE(test::bekleKadar([&] { return o.indeks(d.id) >= 0; }));
  o.sec({c.id});
  auto is = o.ekran->birlestir(d);
  o.klasorYanitla(u""_s, std::nullopt, false);
  test::tamamla(std::move(is));
  std::optional<Baglanti> yeni;
  for (const Baglanti &x : test::tamamla(o.v.baglantilar().tumBaglantilarListe()))
    if (x.tur == u"liste" && x.id != f.id && x.id != g2.id)
      yeni = x;
  ASSERT_TRUE(yeni);
  EXPECT_EQ(yeni->baslik, "KAVILO");
  EXPECT_EQ(o.cocuklar(yeni->id).size(), 2u);
  EXPECT_TRUE(o.albumler().empty());
  EXPECT_EQ(o.bildirim(), AppL10n::t(u"baglanti_klasore_tasindi"_s, {{u"n"_s, u"2"_s}}));
}

// The folder menu: rename with an album renames it, album off deletes it, on again
// makes a new one (also when it was deleted elsewhere), delete removes all.
TEST(BaglantiKlasorleri, KlasorMenusu) {
  KlasorOrtami o;
  const Baglanti f = o.ekle("liste:33333333-3333-4333-8333-333333333333", "Kanallar", "liste", "f");
  const Baglanti c1 = o.ekle("http://c.test/1", "C1", "canli", "c1", f.id);
  const Baglanti c2 = o.ekle("http://c.test/2", "C2", "canli", "c2", f.id);
  o.ac();
  ASSERT_TRUE(test::bekleKadar([&] { return !o.ekran->liste()->klasorMenuDugmesi(o.indeks(f.id)).isEmpty(); }));

  // The menu opens from the tile's button with its three entries.
  const QRect dugme = o.ekran->liste()->klasorMenuDugmesi(o.indeks(f.id));
  QTest::mouseClick(o.ekran->liste()->viewport(), Qt::LeftButton, {}, dugme.center());
  QMenu *m = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (m = o.ekran->findChild<QMenu *>("klasor_menusu")) && m->isVisible(); }));
  QStringList girdiler;
  for (QAction *a : m->actions())
    girdiler << a->objectName();
  EXPECT_EQ(girdiler, (QStringList{"sil", "album", "ad"}));
  m->close();

  // "album": made after the folder, children in it.
  test::tamamla(o.ekran->klasorMenuSecimi(u"album"_s, f));
  qint64 album = o.ayarlar->oku(f.uuid).albumId;
  ASSERT_NE(album, 0);
  EXPECT_EQ(o.albumdekiler(album), u"%1,%2"_s.arg(c1.id).arg(c2.id));
  EXPECT_EQ(o.bildirim(), AppL10n::t(u"klasor_album_olustu"_s, {{u"ad"_s, u"Kanallar"_s}}));

  // "ad": the dialog starts from the stored state; a new name renames the album too.
  {
    auto g = o.ekran->klasorMenuSecimi(u"ad"_s, f);
    KlasorDialogu *d = o.klasorDialogu();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->alan()->text(), "Kanallar");
    EXPECT_TRUE(d->findChild<QCheckBox *>("klasor_albumda")->isChecked());
    o.klasorYanitla(u"Spor"_s, 1, true);
    test::tamamla(std::move(g));
  }
  EXPECT_EQ(o.albumler().at(0).ad, "Spor");
  EXPECT_EQ(o.ustKlasor()->baslik, "Spor");
  EXPECT_EQ(o.ayarlar->oku(f.uuid).renk, kKlasorRenkleri[0]);
  // An empty name keeps the title; colour none removes it; album off deletes it.
  Baglanti fs = *o.ustKlasor();
  {
    auto g = o.ekran->klasorMenuSecimi(u"ad"_s, fs);
    o.klasorYanitla(u""_s, 0, false);
    test::tamamla(std::move(g));
  }
  EXPECT_EQ(o.ustKlasor()->baslik, "Spor");
  EXPECT_FALSE(o.ayarlar->oku(f.uuid).renk);
  EXPECT_EQ(o.ayarlar->oku(f.uuid).albumId, 0);
  EXPECT_TRUE(o.albumler().empty());
  // On again, then the album is deleted elsewhere: switching on makes a new one.
  test::tamamla(o.ekran->klasorMenuSecimi(u"album"_s, fs));
  album = o.ayarlar->oku(f.uuid).albumId;
  test::tamamla(o.v.klasorler().albumSil(album));
  test::tamamla(o.ekran->klasorMenuSecimi(u"album"_s, fs));
  const qint64 yeniAlbum = o.ayarlar->oku(f.uuid).albumId;
  EXPECT_NE(yeniAlbum, album);
  ASSERT_EQ(o.albumler().size(), 1u);
  EXPECT_EQ(o.albumler()[0].id, yeniAlbum);

  // "sil" whose database delete fails leaves the album and the settings with the folder.
  test::tamamla(o.v.calistir([](vt::SqlBaglantisi &s) {
    s.calistir("CREATE TRIGGER silme_yok BEFORE DELETE ON baglantilar BEGIN SELECT RAISE(ABORT, 'hayır'); END");
  }));
  auto onayla = [&](bool evet) {
    QDialog *d = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (d = o.ekran->findChild<QDialog *>("onayDialogu")) && d->isVisible(); }));
    d->findChild<QPushButton *>(evet ? "onay" : "iptal")->click();
  };
  {
    auto g = o.ekran->klasorMenuSecimi(u"sil"_s, fs);
    onayla(true);
    test::tamamla(std::move(g));
  }
  EXPECT_TRUE(o.ustKlasor());
  EXPECT_EQ(o.ayarlar->oku(f.uuid).albumId, yeniAlbum);
  EXPECT_EQ(o.albumler().size(), 1u);
  test::tamamla(o.v.calistir([](vt::SqlBaglantisi &s) { s.calistir("DROP TRIGGER silme_yok"); }));
  {
    auto g = o.ekran->klasorMenuSecimi(u"sil"_s, fs);
    onayla(false);
    test::tamamla(std::move(g));
  }
  EXPECT_TRUE(o.ustKlasor());
  {
    auto g = o.ekran->klasorMenuSecimi(u"sil"_s, fs);
    onayla(true);
    test::tamamla(std::move(g));
  }
  EXPECT_TRUE(test::tamamla(o.v.baglantilar().tumBaglantilarListe()).empty());
  EXPECT_TRUE(o.albumler().empty());
  EXPECT_EQ(o.ayarlar->oku(f.uuid), KlasorAyari{});
}

// Add to album: a selected folder goes in itself, not its children.
TEST(BaglantiKlasorleri, AlbumeEkle) {
  KlasorOrtami o;
  const Baglanti f = o.ekle("liste:44444444-4444-4444-8444-444444444444", "Kutu", "liste", "f");
  o.ekle("http://c.test/1", "C1", "canli", "c1", f.id);
  const Baglanti a = o.ekle("https://a.test/1", "A", "sayfa", "a");
  const Album yaz = test::tamamla(o.v.klasorler().albumOlustur(AlbumlerCompanion::insert(u"Yaz"_s, o.sahte.simdi())));
  o.ac();
  o.sec({f.id, a.id});
  auto g = o.ekran->albumeEkle();
  AlbumSecici *s = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (s = o.ekran->findChild<AlbumSecici *>()) && s->isVisible(); }));
  QTest::mouseClick(s->liste()->viewport(), Qt::LeftButton, {},
                    s->liste()->visualItemRect(s->liste()->item(0)).center());
  test::tamamla(std::move(g));
  EXPECT_EQ(o.albumdekiler(yaz.id), u"%1,%2"_s.arg(f.id).arg(a.id));
  EXPECT_TRUE(o.ekran->secim().empty());
  EXPECT_EQ(o.bildirim(), AppL10n::t(u"baglanti_albume_eklendi"_s, {{u"ad"_s, u"Yaz"_s}}));
  // Twice: still one row each.
  o.sec({a.id});
  auto g2 = o.ekran->albumeEkle();
  ASSERT_TRUE(test::bekleKadar([&] { return (s = o.ekran->findChild<AlbumSecici *>()) && s->isVisible(); }));
  QTest::mouseClick(s->liste()->viewport(), Qt::LeftButton, {},
                    s->liste()->visualItemRect(s->liste()->item(0)).center());
  test::tamamla(std::move(g2));
  EXPECT_EQ(o.albumdekiler(yaz.id), u"%1,%2"_s.arg(f.id).arg(a.id));
}
