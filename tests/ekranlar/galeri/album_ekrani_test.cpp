// The album list and card (counts, options, rename and delete with their failures) and
// the sharing screen (who is offered, group chips, the save and its failure), with a
// recording stand-in for the conversations and the LAN refresh.

#include "ekranlar/anasayfa_test_yardim.h"
#include "ekranlar/galeri/album_ekrani.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/gonderim_girisi.h"
#include "l10n/app_l10n.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "widgets/baglantilar/baglanti_karosu.h"
#include "widgets/baglantilar/baglanti_seridi.h"
#include "widgets/cihazlar/cihaz_kapagi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Saves the item rows first and links them afterwards, because a link refers to an item by its id.
// Prefix "t" with n = 5 gives the ids t0 to t4 with the file names t0.jpg to t4.jpg. No file is
// written, so a test that needs one creates it itself. Albums sharing a database need different
// prefixes to keep their item ids apart.
void albumeEkle(AnasayfaOrtami &o, qint64 albumId, int n, const QString &onEk) {
  std::vector<OgelerCompanion> l;
  for (int i = 0; i < n; ++i)
    l.push_back(o.oge(onEk + QString::number(i), o.ev.yol(), onEk + QStringLiteral("%1.jpg").arg(i), "resim", i));
  o.kaydet(l);
  for (int i = 0; i < n; ++i)
    tamamla(o.vt.klasorler().albumeOgeEkle(albumId, onEk + QString::number(i)));
}

// The addresses and ids depend on i alone, so two albums filled in one database ask for the same
// links again. The album is therefore joined to the id that baglantiEkle returns, not to the one
// passed in.
void baglantiEkle(AnasayfaOrtami &o, qint64 albumId, int n) {
  for (int i = 0; i < n; ++i) {
    const Baglanti b = tamamla(o.vt.baglantilar().baglantiEkle(QStringLiteral("https://ornek.test/%1").arg(i), "b",
                                                               "sayfa", QStringLiteral("bag%1").arg(i)));
    tamamla(o.vt.baglantilar().baglantiAlbumeEkle(albumId, b.id));
  }
}

} // namespace

TEST(AlbumListeEkrani, SayilarSeceneklerVePaylasilanAlbum) {
  AnasayfaOrtami o;
  // sayi is items plus links, as in 1 + 3 = 4, while hucre counts grid cells, which items alone
  // fill. The third case has more items than the grid shows: 20 are counted but 12 get a cell.
  struct Durum {
    const char *ad;
    int oge, baglanti;
    int sayi;
    int hucre;
  } durumlar[] = {{"yalnız bağlantı", 0, 3, 3, 0}, {"bir öğe üç bağlantı", 1, 3, 4, 1}, {"yirmi öğe", 20, 0, 20, 12}};
  std::vector<Album> albumler;
  int dakika = 0;
  for (const Durum &d : durumlar) {
    // The rising minute makes each album newer than the one before, so the last one created,
    // "yirmi öğe", is expected at the front. The same number goes into the item prefix (a1_, a2_,
    // a3_) and keeps the ids distinct.
    albumler.push_back(o.album(QString::fromUtf8(d.ad), ++dakika));
    albumeEkle(o, albumler.back().id, d.oge, QStringLiteral("a%1_").arg(dakika));
    baglantiEkle(o, albumler.back().id, d.baglanti);
  }
  AlbumListeEkrani ekran(o.vt);
  ekran.resize(480, 900);
  ekran.show();
  ASSERT_TRUE(bekleKadar([&] { return ekran.kartlar().size() == 3; }));
  // Newest album first.
  EXPECT_EQ(ekran.kartlar()[0]->album().ad, "yirmi öğe");
  for (const Durum &d : durumlar) {
    // Looked up by name because the cards run from newest to oldest, the reverse of the table.
    AlbumKarti *k = *std::find_if(ekran.kartlar().begin(), ekran.kartlar().end(),
                                  [&](AlbumKarti *k) { return k->album().ad == QString::fromUtf8(d.ad); });
    // A card exists before its counts have been read from the database, so the checks below wait
    // for the total to arrive.
    ASSERT_TRUE(bekleKadar([&] { return k->ayar().adet == d.sayi; })) << d.ad;
    EXPECT_EQ(k->ayar().ogeSayisi, d.sayi) << d.ad;
    auto *izgara = static_cast<AlbumIcerikIzgarasi *>(k->icerik());
    EXPECT_EQ(izgara->hucreler().size(), std::size_t(d.hucre)) << d.ad;
    // Links alone: a strip of 80 px link tiles instead of the grid.
    const bool serit = d.oge == 0 && d.baglanti > 0;
    EXPECT_EQ(!izgara->serit()->isHidden(), serit) << d.ad;
    EXPECT_EQ(izgara->serit()->karolar().size(), std::size_t(d.baglanti)) << d.ad;
    if (serit) {
      EXPECT_EQ(izgara->serit()->karolar().front()->width(), AlbumIcerikIzgarasi::kSeritKaroGenisligi) << d.ad;
      EXPECT_LE(izgara->serit()->height(), AlbumIcerikIzgarasi::kSeritYuksekligi) << d.ad;
    }
    // Without the conversations: no share and no send.
    EXPECT_EQ(k->secenekler(), (QStringList{"ad", "sil"})) << d.ad;
    EXPECT_TRUE(k->ayar().okGizle);
  }
  KayitliIletisim iletisim;
  // The cards already exist at this point, so the longer option list below shows that a card works
  // out its options when asked and does not keep those from its construction. The installed
  // pointer refers to a local and is taken out again at the end of the test.
  IletisimArayuzu::kur(&iletisim);
  EXPECT_EQ(ekran.kartlar()[0]->secenekler(), (QStringList{"ad", "paylas", "sil"}));
  // The send entry comes with the send screen.
  gonderimGirisiAyarla([&](Veritabani &v, std::vector<GonderimDosyasi> d) {
    return iletisim.gonderimEkraniniAc(v, std::move(d));
  });
  EXPECT_EQ(ekran.kartlar()[0]->secenekler(), (QStringList{"ad", "paylas", "gonder", "sil"}));
  // Send: this device's items, by their files.
  tamamla(ekran.kartlar()[0]->gonder());
  // One call carries the whole album: one recorded send with 20 files in it, not 20 sends.
  ASSERT_EQ(iletisim.gonderimler.size(), 1u);
  EXPECT_EQ(iletisim.gonderimler[0].size(), 20u);
  EXPECT_EQ(iletisim.gonderimler[0][0].tur, "resim");
  // A shared album: read-only, with the chevron.
  Album paylasilan = o.album("Paylaşılan", 99);
  // The card gets a copy of the row whose last two values mark it as shared; the row in the
  // database is left as it was.
  AlbumKarti salt(Album{paylasilan.id, paylasilan.ad, paylasilan.olusturmaTarihi, false, true}, o.vt);
  EXPECT_TRUE(salt.secenekler().isEmpty());
  EXPECT_FALSE(salt.ayar().okGizle);
  // A tap opens the album's gallery under its name.
  ekran.kartlar()[0]->ac();
  // The opened screen is read from the environment's list of pushed screens, where the newest one
  // is last.
  auto *galeri = qobject_cast<AnaGaleriEkrani *>(o.itilenler.back().data());
  ASSERT_TRUE(galeri);
  EXPECT_EQ(galeri->parametreler().albumId, std::optional<qint64>(ekran.kartlar()[0]->album().id));
  EXPECT_EQ(galeri->parametreler().baslik, "yirmi öğe");
  // The entry's lambda holds a reference to iletisim, so both registrations are cleared before
  // that local goes out of scope.
  gonderimGirisiAyarla({});
  IletisimArayuzu::kur(nullptr);
}

TEST(AlbumListeEkrani, BosVeSuzgec) {
  AnasayfaOrtami o;
  {
    // This screen lives in its own block, so it is gone before the first album is added and the
    // filtered screen below is the one that sees both.
    AlbumListeEkrani ekran(o.vt);
    olaylariIsle(100);
    EXPECT_TRUE(ekran.bosMetinGorunur());
  }
  o.album("Bir");
  o.album("İki", 1);
  // Two albums exist and the filter lets one through, so a single card must appear and the empty
  // text must stay hidden.
  AlbumListeEkrani suzulen(
      o.vt, [](const Album &a) { return a.ad == "İki"; }, QStringLiteral("Paylaşılanlar"));
  ASSERT_TRUE(bekleKadar([&] { return suzulen.kartlar().size() == 1; }));
  EXPECT_FALSE(suzulen.bosMetinGorunur());
}

TEST(AlbumKarti, SilmeBesOgeyiAnarOgelerVeDosyalarKalir) {
  AnasayfaOrtami o;
  const Album a = o.album("Tatil");
  albumeEkle(o, a.id, 5, "t");
  // albumeEkle made rows only, so a real file is put where t0 points; its survival is checked
  // after the deletion.
  QFile dosya(o.ev.yol() + "/t0.jpg");
  ASSERT_TRUE(dosya.open(QIODevice::WriteOnly));
  dosya.close();
  AlbumKarti kart(a, o.vt);
  kart.show();
  // The dialog names the number of items, so it is opened after the card has counted all five.
  ASSERT_TRUE(bekleKadar([&] { return kart.ogeSayisi() == 5; }));
  QStringList bildirimler;
  QObject::connect(&kart, &AlbumKarti::bildirildi, [&](const QString &m) { bildirimler << m; });
  // sil() stays suspended while its dialog waits for an answer. The task is kept here, the button
  // is pressed, and only then is it run to its end; waiting for it straight away would block, as
  // nobody would press the button.
  auto silme = kart.sil();
  ASSERT_TRUE(bekleKadar([&] { return kart.window()->findChild<AlbumSilDialogu *>() != nullptr; }));
  auto *d = kart.window()->findChild<AlbumSilDialogu *>();
  EXPECT_EQ(d->icerikMetni(), AppL10n::t("album_sil_icerik", {{"sayi", "5"}}));
  EXPECT_EQ(d->windowTitle(), AppL10n::t("album_sil_baslik", {{"ad", "Tatil"}}));
  d->silDugmesi()->click();
  tamamla(std::move(silme));
  EXPECT_TRUE(tamamla(o.vt.klasorler().tumAlbumler()).empty());
  // Asks for the items by id, without going through the album, since the album and its links are
  // no longer there to find them by.
  EXPECT_EQ(tamamla(o.vt.ogeler().ogeleriGetir({"t0", "t1", "t2", "t3", "t4"})).size(), 5u);
  EXPECT_TRUE(QFile::exists(dosya.fileName()));
  EXPECT_EQ(bildirimler, QStringList{AppL10n::t("album_silindi", {{"ad", "Tatil"}})});
}

TEST(AlbumKarti, YenidenAdlandirmaDurumlari) {
  AnasayfaOrtami o;
  // Outer spaces are cut, and a name that is empty after that leaves the old one in place. The
  // remaining cases must come back unchanged: joined emoji and flags, text that looks like markup,
  // and text that looks like a translation placeholder.
  struct Durum {
    const char *ad;
    QString girilen;
    QString saklanan;
  } durumlar[] = {{"kırpılır", " Tatil ", "Tatil"},
                  {"yalnız boşluk", "   ", "Eski"},
                  {"aynı", "Eski", "Eski"},
                  {"emoji", "🌊", "🌊"},
                  {"aile ve bayrak", "👨‍👩‍👧 🇹🇷", "👨‍👩‍👧 🇹🇷"},
                  {"etiket", "<b>x</b>", "<b>x</b>"},
                  {"yer tutucu", "{sayi}", "{sayi}"}};
  int i = 0;
  for (const Durum &d : durumlar) {
    const Album a = o.album("Eski", ++i);
    AlbumKarti kart(a, o.vt);
    // adUygula applies a name without opening the dialog, so the table can run without key
    // presses.
    tamamla(kart.adUygula(d.girilen));
    const std::vector<Album> hepsi = tamamla(o.vt.klasorler().tumAlbumler());
    // Matched by id because the albums of earlier rounds stay in the database and some of them are
    // still called "Eski".
    const auto it = std::find_if(hepsi.begin(), hepsi.end(), [&](const Album &x) { return x.id == a.id; });
    ASSERT_NE(it, hepsi.end());
    EXPECT_EQ(it->ad, d.saklanan) << d.ad;
    EXPECT_EQ(kart.ayar().baslik, d.saklanan) << d.ad;
  }
  // A deleted album's snack bar fills its placeholder once: the name "{sayi}" stays as typed.
  const Album y = o.album("{sayi}", 50);
  AlbumKarti kart(y, o.vt);
  QStringList bildirimler;
  QObject::connect(&kart, &AlbumKarti::bildirildi, [&](const QString &m) { bildirimler << m; });
  tamamla(kart.silUygula());
  ASSERT_EQ(bildirimler.size(), 1);
  EXPECT_TRUE(bildirimler[0].contains("{sayi}")) << bildirimler[0].toStdString();
}

TEST(AlbumKarti, VeritabaniHatasindaKisaHataHicbirSeyDegismez) {
  AnasayfaOrtami o;
  const Album a = o.album("Sağlam");
  AlbumKarti kart(a, o.vt);
  QStringList bildirimler;
  QObject::connect(&kart, &AlbumKarti::bildirildi, [&](const QString &m) { bildirimler << m; });
  // Closed after the card is built, so the failure hits the two writes and not the construction.
  // Both must return false and report the same short message, which is why it is expected twice.
  o.vt.close();
  EXPECT_FALSE(tamamla(kart.adUygula("Yeni")));
  EXPECT_FALSE(tamamla(kart.silUygula()));
  EXPECT_EQ(bildirimler, (QStringList{AppL10n::t("album_islem_hatasi"), AppL10n::t("album_islem_hatasi")}));
  EXPECT_EQ(kart.ayar().baslik, "Sağlam");
  // The closed connection can no longer answer, so the file is opened a second time to see what is
  // really stored. The name has to match the database file the environment uses.
  Veritabani yeniden(o.ev.yol() + QStringLiteral("/anasayfa.sqlite"));
  const std::vector<Album> hepsi = tamamla(yeniden.klasorler().tumAlbumler());
  ASSERT_EQ(hepsi.size(), 1u);
  EXPECT_EQ(hepsi[0].ad, "Sağlam");
}

TEST(AlbumKarti, DiyalogIleYenidenAdlandirma) {
  AnasayfaOrtami o;
  const Album a = o.album("Yaz");
  AlbumKarti kart(a, o.vt);
  kart.resize(400, 300);
  kart.show();
  // Covers the path through the dialog, where the tests above call adUygula directly. The task
  // waits on the dialog until Return is pressed, so it is finished after the key click.
  auto ad = kart.yenidenAdlandir();
  AlbumAdDialogu *d = nullptr;
  // The dialog appears some time after the call, so the search is repeated and leaves its result
  // in d once it succeeds.
  ASSERT_TRUE(bekleKadar([&] { return (d = kart.window()->findChild<AlbumAdDialogu *>()) != nullptr; }));
  d->alan()->setText("🌊");
  QTest::keyClick(d->alan(), Qt::Key_Return);
  tamamla(std::move(ad));
  EXPECT_EQ(tamamla(o.vt.klasorler().tumAlbumler()).front().ad, "🌊");
}

TEST(AlbumKarti, AdDialoguEnterIleCevaplarIptalHicbirSey) {
  AnasayfaOrtami o;
  QWidget ust;
  ust.show();
  {
    auto *d = new AlbumAdDialogu("Eski", &ust);
    auto soru = d->sor();
    d->alan()->setText("  Yeni ");
    QTest::keyClick(d->alan(), Qt::Key_Return);
    // The dialog hands back the text as typed, spaces included; trimming happens later, in
    // adUygula. Cancelling gives nullopt and not an empty string, so the two answers can be told
    // apart.
    EXPECT_EQ(tamamla(std::move(soru)), std::optional<QString>("  Yeni "));
    delete d;
  }
  auto *d = new AlbumAdDialogu("Eski", &ust);
  auto soru = d->sor();
  d->findChild<QPushButton *>("iptal")->click();
  EXPECT_EQ(tamamla(std::move(soru)), std::nullopt);
  delete d;
}

namespace {

// Database, recorder and sharing data for one test. The links from baglantilar() point into this
// object, so it has to outlive the screen that receives them.
struct PaylasimOrtami {
  AnasayfaOrtami o;
  KayitliIletisim iletisim;
  QStringList yenilenen;
  Album album;

  PaylasimOrtami() {
    IletisimArayuzu::kur(&iletisim);
    // The last three devices each miss one condition for being offered: kopuk has a broken
    // pairing, tokensiz an empty token, and kendi is in layer 0, the user's own devices.
    const auto cihaz = [&](const QString &id, qint64 katman, const QString &token, bool kopuk = false) {
      auto c = CihazlarCompanion::insert(id, id);
      c.katman = katman;
      c.guvenToken = token;
      c.eslesmeKoptu = kopuk;
      tamamla(o.vt.cihazlar().cihazKaydet(c));
    };
    cihaz("aile1", 1, "t1");
    cihaz("aile2", 1, "t2");
    cihaz("arkadas1", 2, "t3");
    cihaz("kopuk", 2, "t4", true);
    cihaz("tokensiz", 2, "");
    cihaz("kendi", 0, "t5");
    album = o.album("Tatil");
    albumeEkle(o, album.id, 3, "p");
    // aile1 already sees the album.
    SenkronAyarlariServisi s(o.vt);
    // Stored before a screen is built, so the screen finds aile1 already shared when it loads.
    tamamla(s.albumAyariniKaydet(album.id, "aile1", IzinTuru::goruntuleme));
    const auto grup = [&](const QString &id, const QString &durum, const QString &simge,
                          std::vector<std::pair<QString, QString>> uyeler) {
      auto g = GruplarCompanion::insert(id, "Grup " + id, "aile", "kendi", QDateTime::currentDateTime(),
                                        QDateTime::currentDateTime());
      g.durum = durum;
      g.simge = simge;
      tamamla(o.vt.iletisim().grupKaydet(g));
      for (const auto &[c, d] : uyeler) {
        auto u = GrupUyeleriCompanion::insert(id, c, QDateTime::currentDateTime());
        u.durum = d;
        tamamla(o.vt.iletisim().grupUyesiKaydet(u));
      }
    };
    // Of four members two remain for the chip: kopuk is active but not offered, and aile2 is
    // offered but has left. The symbol is a family joined from several code points followed by an
    // x, so cutting it after one QChar would break it.
    grup("g1", "aktif", "👨‍👩‍👧x",
         {{"aile1", "aktif"}, {"arkadas1", "aktif"}, {"kopuk", "aktif"}, {"aile2", "ayrildi"}});
    // An active group whose active members are both not offered, so no chip. g3 below is the
    // opposite case: its member would qualify but the group is closed.
    grup("g2", "aktif", "🎉", {{"kopuk", "aktif"}, {"kendi", "aktif"}});
    grup("g3", "kapandi", "🎉", {{"aile1", "aktif"}});
  }
  ~PaylasimOrtami() { IletisimArayuzu::kur(nullptr); }

  AlbumPaylasimBaglantilari baglantilar() {
    AlbumPaylasimBaglantilari b;
    b.iletisim = &iletisim;
    // QCoro starts a task at once and this one has nothing to wait for, so the id is already
    // recorded when the call returns.
    b.paylasimDegisti = [this](QString id) -> QCoro::Task<void> {
      yenilenen << id;
      co_return;
    };
    return b;
  }
};

// Keeps the order of the list, so comparing the result checks the order of the devices too.
QStringList kimlikler(const std::vector<Cihaz> &l) {
  QStringList s;
  for (const Cihaz &c : l)
    s << c.cihazId;
  return s;
}

} // namespace

TEST(AlbumPaylasimEkrani, SunulanlarVeGrupCipleri) {
  PaylasimOrtami p;
  AlbumPaylasimEkrani ekran(p.o.vt, p.album, p.baglantilar());
  ekran.resize(480, 900);
  ekran.show();
  ASSERT_TRUE(bekleKadar([&] { return ekran.yuklendi(); }));
  // Own devices, a broken pairing and a device without a token are not offered.
  EXPECT_EQ(kimlikler(ekran.cihazlar()), (QStringList{"aile1", "aile2", "arkadas1"}));
  // What was shared on opening is held apart from the current selection, and both start out the
  // same. Saving needs the first to tell new devices from withdrawn ones.
  EXPECT_EQ(ekran.acilistaPaylasilan(), QSet<QString>{"aile1"});
  EXPECT_EQ(ekran.secim(), QSet<QString>{"aile1"});
  // Only the active group with offered active members gets a chip.
  ASSERT_EQ(ekran.gruplar().size(), 1u);
  EXPECT_EQ(ekran.gruplar().at("g1").second, (QStringList{"aile1", "arkadas1"}));
  auto *cip = ekran.findChild<QPushButton *>("grup_g1");
  ASSERT_TRUE(cip);
  // The group's emoji shows its first character only.
  EXPECT_TRUE(cip->text().startsWith("👨‍👩‍👧  Grup g1 · 2")) << cip->text().toStdString();
  // aile1 is selected but arkadas1 is not, and a chip counts as checked once all its members are
  // selected. The click adds the missing one.
  EXPECT_FALSE(cip->isChecked());
  cip->click();
  EXPECT_EQ(ekran.secim(), (QSet<QString>{"aile1", "arkadas1"}));
  EXPECT_TRUE(cip->isChecked());
  // The selection is now aile1, aile2 and arkadas1. Switching the chip off removes both of its
  // members, including aile1, which was selected before the chip was used, and leaves aile2.
  ekran.cihazSec("aile2");
  cip->click();
  EXPECT_EQ(ekran.secim(), QSet<QString>{"aile2"}) << "kapanan çip tek tek seçilenleri de bırakır";
  // The cover of each offered device shows the selection.
  auto *kapak = ekran.findChild<CihazKapagi *>("cihaz_aile2");
  ASSERT_TRUE(kapak);
  EXPECT_TRUE(kapak->secili());
  QTest::mouseClick(kapak, Qt::LeftButton);
  EXPECT_FALSE(ekran.secim().contains("aile2"));
}

TEST(AlbumPaylasimEkrani, KaydetmeDurumlari) {
  // The message depends on what changed. With new devices it is the invitation text, whose number
  // leaves out the withdrawn one: two added and one removed gives "2". Without changes the number
  // is the one device that already had the album. When nobody is left, the text takes no number.
  struct Durum {
    const char *ad;
    QStringList ekle, cikar;
    QString anahtar;
    QString sayi;
  } durumlar[] = {{"değişiklik yok", {}, {}, "album_paylasildi", "1"},
                  {"hepsi kapandı", {}, {"aile1"}, "album_paylasim_kapandi", ""},
                  {"iki eklendi bir çıkarıldı", {"aile2", "arkadas1"}, {"aile1"}, "album_davet_gonderildi", "2"}};
  for (const Durum &d : durumlar) {
    PaylasimOrtami p;
    const qint64 once = p.o.sahte.simdiMs();
    // Moves the fake clock one hour past the setup, so a stamp made while saving can be told from
    // the time the items already carry.
    p.o.sahte.ilerlet(3'600'000);
    // Not pushed: closing the screen deletes it.
    QPointer<AlbumPaylasimEkrani> ekran = new AlbumPaylasimEkrani(p.o.vt, p.album, p.baglantilar());
    ASSERT_TRUE(bekleKadar([&] { return ekran->yuklendi(); }));
    // cihazSec toggles: it selects the devices in ekle and drops aile1, which is selected from the
    // start.
    for (const QString &c : d.ekle + d.cikar)
      ekran->cihazSec(c);
    QStringList bildirimler;
    bool kapandi = false;
    QObject::connect(ekran, &AlbumPaylasimEkrani::bildirildi, [&](const QString &m) { bildirimler << m; });
    QObject::connect(ekran, &AlbumPaylasimEkrani::kapatildi, [&] { kapandi = true; });
    tamamla(ekran->kaydet());
    EXPECT_TRUE(kapandi) << d.ad;
    // The deletion follows the closing signal with a delay; the QPointer turns null once it has
    // happened.
    EXPECT_TRUE(bekleKadar([&] { return ekran.isNull(); })) << d.ad;
    AppL10n::Degistirmeler yer{{"ad", "Tatil"}};
    if (!d.sayi.isEmpty())
      yer.append({"sayi", d.sayi});
    EXPECT_EQ(bildirimler, QStringList{AppL10n::t(d.anahtar, yer)}) << d.ad;
    QStringList davetli;
    // The invitations must come in the order of ekle. Each describes the whole album, with its
    // three items p0 to p2 and their 3000 bytes together.
    for (const auto &v : p.iletisim.davetler) {
      davetli << v.cihazId;
      EXPECT_EQ(v.sayi, 3) << d.ad;
      EXPECT_EQ(v.boyut, 3000) << d.ad;
      EXPECT_EQ(v.albumAdi, "Tatil");
    }
    EXPECT_EQ(davetli, d.ekle) << d.ad;
    EXPECT_EQ(p.iletisim.kapananlar.size(), std::size_t(d.cikar.size())) << d.ad;
    // The refresh is asked for withdrawn devices alone; an invited one does not trigger it.
    EXPECT_EQ(p.yenilenen, d.cikar) << d.ad;
    SenkronAyarlariServisi s(p.o.vt);
    for (const QString &c : d.cikar) {
      EXPECT_EQ(tamamla(s.albumIzinTuru(c, p.album.id)), IzinTuru::yok) << d.ad;
      // Withdrawing keeps the row and sets it to "yok": aile1 had one row before and still has
      // one.
      const std::vector<SenkronAyari> satirlar = tamamla(s.cihazAyarlari(c));
      ASSERT_EQ(satirlar.size(), 1u) << d.ad;
      EXPECT_EQ(satirlar[0].izinTuru, "yok");
    }
    // A new device gets no permission row: that follows from the invitation.
    for (const QString &c : d.ekle)
      EXPECT_TRUE(tamamla(s.cihazAyarlari(c)).empty()) << d.ad;
    // p0 speaks for the album's three items, which were created with the same time.
    const std::optional<Oge> oge = tamamla(p.o.vt.ogeler().ogeGetir("p0"));
    ASSERT_TRUE(oge);
    // A withdrawn permission stamps the album's items for the next index exchange.
    if (d.cikar.isEmpty())
      EXPECT_EQ(oge->guncelleme, QDateTime(QDate(2025, 6, 1), QTime(12, 0))) << d.ad;
    else
      EXPECT_NEAR(oge->guncelleme.toSecsSinceEpoch(), (once + 3'600'000) / 1000, 1) << d.ad;
  }
}

TEST(AlbumPaylasimEkrani, HataKaydetmeyiBitirirGonderilenTekrarGitmez) {
  PaylasimOrtami p;
  QPointer<AlbumPaylasimEkrani> ekran = new AlbumPaylasimEkrani(p.o.vt, p.album, p.baglantilar());
  ekran->resize(480, 900);
  ekran->show();
  ASSERT_TRUE(bekleKadar([&] { return ekran->yuklendi(); }));
  ekran->cihazSec("aile2");
  ekran->cihazSec("arkadas1");
  // The recorder fails for this device. aile2 is invited first, so the save breaks off with one
  // invitation already out.
  p.iletisim.hataVer = "arkadas1";
  QStringList bildirimler;
  bool kapandi = false;
  QObject::connect(ekran, &AlbumPaylasimEkrani::bildirildi, [&](const QString &m) { bildirimler << m; });
  QObject::connect(ekran, &AlbumPaylasimEkrani::kapatildi, [&] { kapandi = true; });
  tamamla(ekran->kaydet());
  EXPECT_FALSE(kapandi);
  EXPECT_FALSE(ekran->kaydediliyor()) << "kaydediliyor durumu temizlenmeli";
  EXPECT_EQ(bildirimler, QStringList{AppL10n::t("album_paylasim_kaydedilemedi")});
  ASSERT_EQ(p.iletisim.davetler.size(), 1u);
  EXPECT_EQ(p.iletisim.davetler[0].cihazId, "aile2");
  // The second press invites only the one that failed.
  p.iletisim.hataVer.clear();
  // The screen stayed open with its selection, so the same object can save again. It has to
  // remember that aile2 was invited: the recorder ends at two invitations, not three, and the
  // message counts the one sent by this press.
  tamamla(ekran->kaydet());
  EXPECT_TRUE(kapandi);
  ASSERT_EQ(p.iletisim.davetler.size(), 2u);
  EXPECT_EQ(p.iletisim.davetler[1].cihazId, "arkadas1");
  EXPECT_EQ(bildirimler.last(), AppL10n::t("album_davet_gonderildi", {{"ad", "Tatil"}, {"sayi", "1"}}));
}
