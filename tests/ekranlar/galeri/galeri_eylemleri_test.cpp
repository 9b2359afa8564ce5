// The selection bar's actions on a real database and real files: which buttons each kind
// of screen shows, deletion from the confirmation to the files gone (also when the
// screen closes at once), numbered renaming through its dialog, the remote save's
// result event, renaming the open folder, sharing (with a paired device's items fetched
// behind a dialog that can be left), the album dialog, a day's label, and the collage
// operation and the collage of a selection up to the collage page.

#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/galeri/galeri_izgarasi.h"
#include "ekranlar/galeri_test_yardim.h"
#include "ekranlar/itme_yakalayici.h"
#include "ekranlar/kolaj/kolaj_duzenle_ekrani.h"
#include "ekranlar/kolaj/kolaj_sema_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/kamera_servisi.h"
#include "servisler/yedek/galeri_silme_servisi.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dugmeler/sakin_fab.h"
#include "widgets/galeri/galeri_menu_fab.h"
#include "widgets/gezgin/paylasim_penceresi.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// A failed ASSERT returns from this helper alone and the caller goes on, though the test is marked
// failed. ASSERT also needs a void function, which is why the helpers using it return nothing.
void yaz(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

// Members are destroyed in reverse order, so `ekran` goes before `o`, whose database it was built
// on. `kok` is built from `o` and must stay after it. The folder's last part, "Tatil", is also the
// first part of the folder names that the screen shows.
struct EylemOrtami {
  test::GaleriOrtami o;
  QString kok = o.ev.yol() + "/Tatil";
  std::unique_ptr<AnaGaleriEkrani> ekran;

  // `adet` photos with their files under the watched folder `kok`, one a day.
  void fotolar(int adet, const QString &alt = {}, const QString &cihazId = {}) {
    std::vector<OgelerCompanion> l;
    for (int i = 0; i < adet; ++i) {
      const QString goreli = (alt.isEmpty() ? QString() : alt + "/") + QStringLiteral("f%1.jpg").arg(i);
      // Items of another device get a row but no file here, so their content has to come through
      // the downloader or saver hook that a test installs.
      if (cihazId.isEmpty())
        yaz(kok + "/" + goreli, goreli.toUtf8());
      // One photo a day from 2024-06-01 makes each photo a day group of its own. Newest first, the
      // highest number stands at index 0: with three photos that is u2, on 2024-06-03.
      auto k = test::galeriKaydi(QStringLiteral("u%1").arg(i), kok, QFileInfo(goreli).fileName(), "resim",
                                 QDateTime(QDate(2024, 6, 1).addDays(i), QTime(9, 0)));
      // The relative path keeps the subfolder that the file name lacks. With alt "2019" it is
      // "2019/f0.jpg" under `kok`, and that is what makes "Tatil/2019" a folder of its own.
      k.goreliYol = goreli;
      k.cihazId = cihazId;
      l.push_back(std::move(k));
    }
    o.kaydet(std::move(l));
    // Registers `kok` as an active folder but leaves kategorizeEt alone, which the day label test
    // depends on for its refused case.
    auto c = KlasorlerCompanion::insert(kok);
    c.aktif = true;
    test::tamamla(o.vt.klasorler().klasorEkle(c));
  }
  void ac(AnaGaleriParametreleri p, size_t beklenen) {
    ekran = std::make_unique<AnaGaleriEkrani>(o.vt, std::move(p));
    ekran->resize(700, 600);
    ekran->show();
    // Selecting and clicking work on the delivered list, so a test must not go on before all the
    // expected items are there.
    ASSERT_TRUE(test::bekleKadar([&] { return ekran->gorunenOgeler().size() == beklenen; }));
  }
  // Buttons are found by object name, the same names that secimCubuguDugmeleri() lists. click()
  // runs the handler before it returns, up to the first point where that handler waits.
  void dugme(const char *ad) {
    auto *b = ekran->findChild<QToolButton *>(ad);
    ASSERT_NE(b, nullptr) << ad;
    b->click();
  }
  // The dialogs open from asynchronous actions, so the search is repeated until one is visible.
  // The pointer is null if no dialog of that name turned up, and callers must check it before use.
  QDialog *dialog(const char *ad) {
    QDialog *d = nullptr;
    test::bekleKadar([&] { return (d = ekran->findChild<QDialog *>(ad)) && d->isVisible(); }, 3000);
    return d;
  }
};

} // namespace

TEST(GaleriEylemleri, EkranTurunegoreDugmeler) {
  EylemOrtami e;
  struct Durum {
    const char *ad;
    AnaGaleriParametreleri p;
    QStringList dugmeler;
  } durumlar[] = {
      {"yerel", {.baslik = "x"}, {"yeniden_adlandir", "duzenle_resim_duzenle", "kolaj_olustur", "ekle", "paylas", "sil"}},
      {"eşli cihazın",
       {.baslik = "x", .cihazId = QString("esli"), .uzakGaleri = true},
       {"galeri_kaydet", "kolaj_olustur", "ekle", "paylas", "sil"}},
      {"alınanlar",
       {.baslik = "x", .alinanCihazId = QString("esli")},
       {"klasore_tasi", "yeniden_adlandir", "duzenle_resim_duzenle", "kolaj_olustur", "ekle", "paylas", "sil"}},
      {"gönderme seçici", {.baslik = "x", .gondermeSecimi = true}, {}},
  };
  for (auto &d : durumlar) {
    // The screens are neither shown nor given time to load: the buttons follow from the parameters
    // alone. The comparison covers their order as well.
    AnaGaleriEkrani ekran(e.o.vt, d.p);
    EXPECT_EQ(ekran.secimCubuguDugmeleri(), d.dugmeler) << d.ad;
  }
}

TEST(GaleriEylemleri, SilmeOnaydanDosyalaraKadar) {
  EylemOrtami e;
  e.fotolar(6);
  e.ac({.baslik = "Tümü"}, 6);
  e.ekran->tumunuSec();
  // Cancelling the confirmation keeps everything.
  e.dugme("sil");
  QDialog *d = e.dialog("onayDialogu");
  ASSERT_NE(d, nullptr);
  d->findChild<QPushButton *>("iptal")->click();
  test::olaylariIsle();
  EXPECT_TRUE(e.ekran->silinenUuidler().isEmpty());
  EXPECT_EQ(e.ekran->secilenIndeksler().size(), 6);

  // Three of them, confirmed: their tiles fade, the selection ends, and 340 ms later the
  // files go.
  const QList<int> uc = e.ekran->secilenIndeksler().mid(0, 3);
  // Keep the first three selected: the others are unselected by clicks.
  auto *izgara = e.ekran->izgara();
  for (int i : e.ekran->secilenIndeksler().mid(3)) {
    // The rectangle's centre is used directly as a position in the viewport, so the events must go
    // to the viewport and not to the grid itself.
    const QPoint p = izgara->ogeDikdortgeni(i).center();
    QMouseEvent bas(QEvent::MouseButtonPress, p, izgara->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    // On a release the button still names the one let go, while the set of held buttons is empty.
    // The press and release together count as one click, which takes a selected item out of the
    // selection.
    QMouseEvent birak(QEvent::MouseButtonRelease, p, izgara->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(izgara->viewport(), &bas);
    QApplication::sendEvent(izgara->viewport(), &birak);
  }
  ASSERT_EQ(e.ekran->secilenIndeksler(), uc);
  // The paths are noted before the deletion, since the rows vanish from the list afterwards and
  // the remaining indices shift.
  QStringList silinecek, kalacak;
  for (int i = 0; i < 6; ++i)
    (uc.contains(i) ? silinecek : kalacak) << e.ekran->gorunenOgeler()[static_cast<size_t>(i)].goreliYol;
  e.dugme("sil");
  d = e.dialog("onayDialogu");
  ASSERT_NE(d, nullptr);
  d->findChild<QPushButton *>("onay")->click();
  // The uuids are held as deleted from the confirmation until the rows are gone, while the files
  // are still on disk.
  ASSERT_TRUE(test::bekleKadar([&] { return e.ekran->silinenUuidler().size() == 3; }));
  EXPECT_FALSE(e.ekran->secimModu());
  // One millisecond short of the delay the files must still be there. The single step further
  // below brings the clock to exactly 340.
  e.o.sahte.ilerlet(339);
  for (const QString &g : silinecek)
    EXPECT_TRUE(QFile::exists(e.kok + "/" + g));
  e.o.sahte.ilerlet(1);
  // The watch's next pass (500 ms of the clock) drops the rows.
  ASSERT_TRUE(test::bekleKadar([&] {
    // The watch's interval runs on the test's clock, so the clock has to be moved inside the wait.
    // Waiting without it would not bring the next pass.
    e.o.sahte.ilerlet(100);
    return e.ekran->gorunenOgeler().size() == 3;
  }));
  // The list of hidden uuids must empty itself once the rows have gone, or it would keep entries
  // for items that no longer exist.
  ASSERT_TRUE(test::bekleKadar([&] { return e.ekran->silinenUuidler().isEmpty(); }));
  for (const QString &g : silinecek)
    EXPECT_FALSE(QFile::exists(e.kok + "/" + g)) << g.toStdString();
  for (const QString &g : kalacak)
    EXPECT_TRUE(QFile::exists(e.kok + "/" + g)) << g.toStdString();
}

TEST(GaleriEylemleri, EkranKapansaDaSilinir) {
  EylemOrtami e;
  e.fotolar(4);
  e.ac({.baslik = "Tümü"}, 4);
  e.ekran->tumunuSec();
  e.dugme("sil");
  QDialog *d = e.dialog("onayDialogu");
  ASSERT_NE(d, nullptr);
  d->findChild<QPushButton *>("onay")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return e.ekran->silinenUuidler().size() == 4; }));
  e.ekran.reset(); // closed within the 340 ms
  e.o.sahte.ilerlet(340);
  // With the screen destroyed there is nothing on it to ask, so the service's own count of running
  // deletions is awaited. It is static and belongs to no screen.
  ASSERT_TRUE(test::bekleKadar([] { return GaleriSilmeServisi::surenSayisi() == 0; }));
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(QFile::exists(e.kok + QStringLiteral("/f%1.jpg").arg(i)));
  // The rows have to go together with the files, also without a screen to see the deletion
  // through.
  EXPECT_TRUE(test::tamamla(e.o.vt.ogeler().ogeleriGetir({"u0", "u1", "u2", "u3"})).empty());
}

TEST(GaleriEylemleri, NumaraliYenidenAdlandirmaDialogu) {
  EylemOrtami e;
  e.fotolar(3);
  e.ac({.baslik = "Tümü"}, 3);
  e.ekran->tumunuSec();
  e.dugme("yeniden_adlandir");
  QDialog *d = e.dialog("metinDialogu");
  ASSERT_NE(d, nullptr);
  auto *alan = d->findChild<QLineEdit *>();
  auto *onay = d->findChild<QPushButton *>("onay");
  auto *hata = d->findChild<QLabel *>("hata");
  // Refused inline, never sent.
  for (const char *kotu : {"a/b", "..", ".x", "..\\x"}) {
    alan->setText(kotu);
    EXPECT_FALSE(onay->isEnabled()) << kotu;
    EXPECT_FALSE(hata->isHidden()) << kotu;
  }
  // The blanks round the name are accepted and trimmed: " tatil " gives tatil-001.jpg and not "
  // tatil -001.jpg".
  alan->setText(" tatil ");
  EXPECT_TRUE(onay->isEnabled());
  onay->click();
  ASSERT_TRUE(test::bekleKadar([&] { return KisaBildirim::gorunen(e.ekran.get()) != nullptr; }));
  // The expected text is written out in Turkish, so this line relies on Turkish being the language
  // in force.
  EXPECT_EQ(KisaBildirim::gorunen(e.ekran.get())->text(), "3 öğe yeniden adlandırıldı.");
  // Numbering starts at 1 with three digits, and the extension is kept. The literal "00" in the
  // pattern fits single digits only, which is enough for three files.
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(QFile::exists(e.kok + QStringLiteral("/tatil-00%1.jpg").arg(i))) << i;
  EXPECT_FALSE(e.ekran->secimModu());
}

TEST(GaleriEylemleri, UzakKaydetSonucOlayi) {
  EylemOrtami e;
  e.fotolar(3, {}, "esli");
  int cagri = 0;
  // Stands in for the real save and fails for u1 alone. The item is taken by value, so it lives in
  // the coroutine and not in the caller's list.
  AnaGaleriEkrani::uzakKaydediciAyarla([&](Veritabani &, Oge o) -> QCoro::Task<std::optional<QString>> {
    ++cagri;
    co_return o.uuid == "u1" ? std::nullopt : std::optional<QString>("/kaydedildi/" + o.uuid);
  });
  e.ac({.baslik = "x", .cihazId = QString("esli"), .uzakGaleri = true}, 3);
  // The events are shared by the whole program, so old ones are cleared first. Otherwise the wait
  // below could end on an event left by another test.
  aktarim::olaylar().ayarla({});
  e.ekran->tumunuSec();
  e.dugme("galeri_kaydet");
  e.ekran.reset(); // the event comes even when the screen is gone
  ASSERT_TRUE(test::bekleKadar([] { return !aktarim::olaylar().deger().isEmpty(); }));
  AnaGaleriEkrani::uzakKaydediciAyarla({});
  // All three were tried, so the failure of u1 did not stop the ones after it.
  EXPECT_EQ(cagri, 3);
  const auto olay = aktarim::olaylar().deger().back();
  EXPECT_TRUE(olay.hata);
  // The numbers are saved and total: three items with one failure give "2/3", and a single failure
  // is enough to mark the event as an error.
  EXPECT_EQ(olay.metin, "2/3 — " + AppL10n::t("galeri_kaydet_basarisiz"));
  aktarim::olaylar().ayarla({});
}

TEST(GaleriEylemleri, AcikKlasorYeniAdlaAcikKalir) {
  EylemOrtami e;
  e.fotolar(2, "2019");
  e.ac({.baslik = "x", .filtreCubugu = true}, 2);
  e.ekran->yerlesimUygula(true, true, false);
  ASSERT_TRUE(test::bekleKadar([&] { return e.ekran->klasorYollari().contains("Tatil/2019"); }));
  e.ekran->klasorAc(QString("Tatil/2019"));
  test::olaylariIsle();
  // The task starts at once and stops at its dialog. It is kept in a variable so that the dialog
  // can be answered first. Awaiting it here would block, as nobody would press the button.
  auto is = e.ekran->klasoruYenidenAdlandir("Tatil/2019");
  QDialog *d = e.dialog("metinDialogu");
  ASSERT_NE(d, nullptr);
  d->findChild<QLineEdit *>()->setText("Yaz");
  d->findChild<QPushButton *>("onay")->click();
  test::tamamla(std::move(is));
  // Only the last part of the name is replaced: "Tatil/2019" becomes "Tatil/Yaz", and on disk
  // `kok`/2019 becomes `kok`/Yaz. The open folder must follow, or the screen would stay on a name
  // without items.
  EXPECT_EQ(e.ekran->acikKlasor(), QString("Tatil/Yaz"));
  EXPECT_TRUE(QFile::exists(e.kok + "/Yaz/f0.jpg"));
  ASSERT_TRUE(test::bekleKadar([&] {
    // The new path reaches the folder map with a later pass of the watch, so the clock is moved
    // while waiting.
    e.o.sahte.ilerlet(100);
    return e.ekran->klasorYollari().value("Tatil/Yaz") == e.kok + "/Yaz";
  }));
  EXPECT_EQ(e.ekran->gorunenOgeler().size(), 2);
}

TEST(GaleriEylemleri, PaylasimHazirlananlarlaAcilir) {
  EylemOrtami e;
  e.fotolar(3, {}, "esli");
  // The second fetch is where the user leaves the dialog: the third is never asked for,
  // and the window opens with what is ready.
  QStringList istenen;
  AnaGaleriEkrani::geciciIndiriciAyarla([&](Veritabani &, Oge o) -> QCoro::Task<std::optional<QString>> {
    istenen << o.uuid;
    // Leaving from inside the second fetch fixes the moment: the first file is ready, the second
    // is under way and the third has not been requested.
    if (istenen.size() == 2) {
      auto *d = e.ekran->findChild<QDialog *>("hazirlaniyorDialogu");
      EXPECT_TRUE(d && d->isVisible());
      if (d)
        d->findChild<QPushButton *>("iptal")->click();
      co_return std::nullopt; // this one could not be fetched
    }
    const QString yol = e.o.ev.yol() + "/gecici/" + o.uuid + ".jpg";
    // A real file is written, so the path handed to the sharing window exists.
    yaz(yol, o.uuid.toUtf8());
    co_return yol;
  });
  e.ac({.baslik = "x", .cihazId = QString("esli"), .uzakGaleri = true}, 3);
  e.ekran->tumunuSec();
  const QList<int> secim = e.ekran->secilenIndeksler();
  e.dugme("paylas");
  PaylasimPenceresi *p = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (p = e.ekran->findChild<PaylasimPenceresi *>()) && p->isVisible(); }));
  // Two requests and one path: the cancel takes effect before the third fetch, and the second,
  // which gave nothing, is left out.
  EXPECT_EQ(istenen.size(), 2);
  ASSERT_EQ(p->yollar().size(), 1);
  EXPECT_TRUE(p->yollar()[0].endsWith("/gecici/" + istenen[0] + ".jpg"));
  EXPECT_TRUE(test::bekleKadar([&] { return !e.ekran->findChild<QDialog *>("hazirlaniyorDialogu"); }));
  EXPECT_EQ(e.ekran->secilenIndeksler(), secim); // sharing keeps the selection
  p->findChild<QPushButton *>("kapat")->click();

  // Nothing could be prepared: a message, no window.
  AnaGaleriEkrani::geciciIndiriciAyarla(
      [](Veritabani &, Oge) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
  // Lets the closing of the first window finish, so that the check at the end does not find it
  // again.
  test::olaylariIsle();
  // Called directly and awaited to its end, so the message is already there on return. It works on
  // the selection that the first round left in place.
  test::tamamla(e.ekran->paylas());
  AnaGaleriEkrani::geciciIndiriciAyarla({});
  ASSERT_NE(KisaBildirim::gorunen(e.ekran.get()), nullptr);
  EXPECT_EQ(KisaBildirim::gorunen(e.ekran.get())->text(), AppL10n::t("galeri_hazirlanamadi"));
  test::olaylariIsle();
  EXPECT_EQ(e.ekran->findChild<PaylasimPenceresi *>(), nullptr);
}

// Each case gets a new database holding one album, "Eski", at index 0. An album count of 2
// therefore means a new one was made, and 1 means none was.
TEST(GaleriEylemleri, AlbumDialogu) {
  struct Durum {
    const char *ad;
    QString yazilan;
    int secilenAlbum; // index into the existing albums, -1 none
    const char *dugme;
    QString beklenenAlbum; // empty: nothing added
    int albumSayisi;
  } durumlar[] = {
      {"yeni ad", " Yaz 24 ", -1, "kaydet", "Yaz 24", 2},
      {"seçilen yazılana üstün", "Başka", 0, "kaydet", "Eski", 1},
      {"boş ad", "  ", -1, "kaydet", {}, 1},
      {"iptal", "Yaz", -1, "iptal", {}, 1},
  };
  for (const auto &d : durumlar) {
    EylemOrtami e;
    e.fotolar(2);
    test::tamamla(e.o.vt.klasorler().albumOlustur(AlbumlerCompanion::insert("Eski", QDateTime::currentDateTime())));
    e.ac({.baslik = "Tümü"}, 2);
    e.ekran->tumunuSec();
    e.dugme("ekle");
    QDialog *dl = e.dialog("albumDialogu");
    ASSERT_NE(dl, nullptr) << d.ad;
    // The name is typed before an album is chosen, so in the second case both are set and the
    // choice has to win: "Başka" is not created.
    dl->findChild<QLineEdit *>("yeniAlbumAdi")->setText(d.yazilan);
    if (d.secilenAlbum >= 0) {
      const auto radyolar = dl->findChildren<QRadioButton *>();
      ASSERT_GT(radyolar.size(), d.secilenAlbum) << d.ad;
      radyolar[d.secilenAlbum]->click();
    }
    dl->findChild<QPushButton *>(d.dugme)->click();
    test::olaylariIsle(100);
    const auto albumler = test::tamamla(e.o.vt.klasorler().tumAlbumler());
    EXPECT_EQ(static_cast<int>(albumler.size()), d.albumSayisi) << d.ad;
    for (const Album &a : albumler) {
      const QStringList uuidler = test::tamamla(e.o.vt.klasorler().albumOgeUuidleri(a.id));
      // The two photos must be in the expected album and in no other. In the cases that add
      // nothing the expected name is empty and matches no album, so "Eski" must hold 0.
      EXPECT_EQ(uuidler.size(), a.ad == d.beklenenAlbum ? 2 : 0) << d.ad << " " << a.ad.toStdString();
    }
    // The selection ends only when something was added. After a blank name or a cancel it stays,
    // so the user can try again.
    EXPECT_EQ(e.ekran->secimModu(), d.beklenenAlbum.isEmpty()) << d.ad;
  }
}

TEST(GaleriEylemleri, GunEtiketi) {
  EylemOrtami e;
  e.fotolar(3);
  e.ac({.baslik = "Tümü"}, 3);
  // Labels the first group through its dialog and waits for the end. It returns a bool, since
  // ASSERT cannot be used in a function with a result, and false means that no dialog came up.
  auto etiketle = [&](const QString &etiket) {
    // The first group is the newest day and, with one photo a day, holds the single item u2.
    const auto &g = e.ekran->izgara()->gruplar().front();
    auto is = e.ekran->grubuAdlandir(g.anahtar, g.indeksler);
    QDialog *d = e.dialog("metinDialogu");
    if (!d)
      return false;
    d->findChild<QLineEdit *>()->setText(etiket);
    d->findChild<QPushButton *>("onay")->click();
    test::tamamla(std::move(is), 20000);
    return true;
  };
  // Not categorised: refused, nothing made.
  ASSERT_TRUE(etiketle("Deniz"));
  ASSERT_NE(KisaBildirim::gorunen(e.ekran.get()), nullptr);
  EXPECT_EQ(KisaBildirim::gorunen(e.ekran.get())->text(), AppL10n::t("anasayfa_gun_etiket_kisitli"));
  EXPECT_TRUE(test::tamamla(e.o.vt.klasorler().tumAlbumler()).empty());

  // The same path is written again, now with kategorizeEt on. That flag is what separates the
  // refused attempt above from the accepted ones below.
  auto c = KlasorlerCompanion::insert(e.kok);
  c.aktif = true;
  c.kategorizeEt = true;
  test::tamamla(e.o.vt.klasorler().klasorEkle(c));
  const Oge ilk = e.ekran->gorunenOgeler()[static_cast<size_t>(e.ekran->izgara()->gruplar().front().indeksler.front())];
  // Must have the same form as the stored day key. For the first group here it is 2024-06-03.
  const QString gun = ilk.tarih.date().toString("yyyy-MM-dd");
  for (int tur = 0; tur < 2; ++tur) { // twice: the album of that name is reused
    ASSERT_TRUE(etiketle("Deniz")) << tur;
    EXPECT_EQ(KisaBildirim::gorunen(e.ekran.get())->text(),
              AppL10n::t("anasayfa_gun_adlandirildi", {{"etiket", "Deniz"}}));
    const auto albumler = test::tamamla(e.o.vt.klasorler().tumAlbumler());
    ASSERT_EQ(albumler.size(), 1u) << tur;
    EXPECT_EQ(albumler[0].ad, "Deniz");
    // Checked in both rounds: labelling the same day again must not put its photo into the album a
    // second time.
    EXPECT_EQ(test::tamamla(e.o.vt.klasorler().albumOgeUuidleri(albumler[0].id)), QStringList{ilk.uuid});
    const auto kayit = test::tamamla(e.o.vt.gunEtiketleri().gunEtiketiGetir(e.kok, gun));
    ASSERT_TRUE(kayit.has_value());
    EXPECT_EQ(kayit->etiket, "Deniz");
  }
  // The header reads the label once the watch delivers it.
  ASSERT_TRUE(test::bekleKadar([&] {
    e.o.sahte.ilerlet(100);
    // Searches all groups, because a new delivery replaces the list and the label is looked up
    // from a group's items.
    for (const auto &g : e.ekran->izgara()->gruplar())
      if (e.ekran->grupEtiketi(g.indeksler) == "Deniz")
        return true;
    return false;
  }));
}

TEST(GaleriEylemleri, MenuIslemleri) {
  EylemOrtami e;
  e.fotolar(3);
  e.ac({.baslik = "Tümü"}, 3);
  GaleriMenuFab *fab = e.ekran->menuFab();
  ASSERT_NE(fab, nullptr);
  ASSERT_FALSE(fab->islemModunda());
  // Rows are counted from 0, so index 3 is the last of four entries and index 4 gives null.
  ASSERT_NE(fab->secenekSatiri(3), nullptr);
  EXPECT_EQ(fab->secenekSatiri(4), nullptr); // camera, collage, album and share: no send
  // The first entry opens the camera through the camera service.
  int kameraAcildi = 0;
  // The hook is shared by the whole program, so the old one is kept and put back after the click.
  // The replacement refers to a local variable and must not outlive the test.
  auto eskiKanca = KameraServisi::ekranAcKancasi();
  KameraServisi::ekranAcKancasi() = [&](QWidget *) -> QCoro::Task<void> {
    ++kameraAcildi;
    co_return;
  };
  static_cast<QAbstractButton *>(fab->secenekSatiri(0))->click();
  EXPECT_TRUE(test::bekleKadar([&] { return kameraAcildi == 1; }));
  KameraServisi::ekranAcKancasi() = eskiKanca;
  // A back request leaves the screen unless an operation runs; then it ends the operation.
  GeriYakalayan *geri = e.ekran.get();
  // False means that the request was not used here and the screen may be left. True means that it
  // was used up.
  EXPECT_FALSE(geri->geriYakala());
  e.ekran->islemBaslat(GaleriIslem::paylas);
  EXPECT_TRUE(geri->geriYakala());
  EXPECT_FALSE(e.ekran->islem().has_value());
  EXPECT_FALSE(e.ekran->secimModu());
  // The operation is over, so a second back request is free to leave the screen.
  EXPECT_FALSE(geri->geriYakala());
  // Album: nothing selected asks for a selection; a cancelled dialog still ends it.
  e.ekran->islemBaslat(GaleriIslem::album);
  EXPECT_TRUE(e.ekran->secimModu());
  // During an operation the bar offers no actions of its own. The floating main button carries the
  // operation out, as its tooltip shows.
  EXPECT_TRUE(e.ekran->secimCubuguDugmeleri().isEmpty());
  ASSERT_TRUE(fab->islemModunda());
  EXPECT_EQ(fab->anaButon()->toolTip(), AppL10n::t("galeri_menu_album"));
  fab->anaButon()->click();
  test::olaylariIsle();
  ASSERT_NE(KisaBildirim::gorunen(e.ekran.get()), nullptr);
  EXPECT_EQ(KisaBildirim::gorunen(e.ekran.get())->text(), AppL10n::t("galeri_secim_yap"));
  // Pressing the button too early costs nothing: the message appears and the operation goes on.
  EXPECT_TRUE(e.ekran->islem().has_value());
  // An emptied selection keeps the operation and selection mode on.
  e.ekran->tumunuSec();
  auto *izgara = e.ekran->izgara();
  for (int i : e.ekran->secilenIndeksler()) {
    const QPoint p = izgara->ogeDikdortgeni(i).center();
    // Press and release are made by the same code and differ in the held buttons: left during the
    // press, none on the release.
    for (auto tur : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent olay(tur, p, izgara->viewport()->mapToGlobal(p), Qt::LeftButton,
                       tur == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(izgara->viewport(), &olay);
    }
  }
  EXPECT_TRUE(e.ekran->secilenIndeksler().isEmpty());
  EXPECT_TRUE(e.ekran->secimModu());
  ASSERT_TRUE(e.ekran->islem().has_value());
  e.ekran->tumunuSec();
  fab->anaButon()->click();
  QDialog *d = e.dialog("albumDialogu");
  ASSERT_NE(d, nullptr);
  d->findChild<QPushButton *>("iptal")->click();
  // The operation ends after the dialog's task has resumed, which is later than the click, so it
  // is awaited.
  ASSERT_TRUE(test::bekleKadar([&] { return !e.ekran->islem().has_value(); }));
  EXPECT_FALSE(e.ekran->secimModu());
  EXPECT_FALSE(fab->islemModunda());

  // Share: the window opens with the selected files, and closing it ends the operation.
  e.ekran->islemBaslat(GaleriIslem::paylas);
  e.ekran->tumunuSec();
  fab->anaButon()->click();
  PaylasimPenceresi *p = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (p = e.ekran->findChild<PaylasimPenceresi *>()) && p->isVisible(); }));
  // These are local photos with files on disk, so all three paths are handed over without the
  // downloader hook.
  EXPECT_EQ(p->yollar().size(), 3);
  p->findChild<QPushButton *>("kapat")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return !e.ekran->islem().has_value(); }));
}

TEST(GaleriEylemleri, KolajIslemi) {
  EylemOrtami e;
  // Catches the pages that the screen pushes, so the test can find the picker and the collage page
  // in `itilenler`.
  test::ItmeYakalayici itme;
  e.fotolar(4);
  e.ac({.baslik = "Tümü"}, 4);
  GaleriMenuFab *fab = e.ekran->menuFab();
  ASSERT_NE(fab, nullptr);
  // The menu's second entry (after the camera) starts the collage with the layout picker.
  static_cast<QAbstractButton *>(fab->secenekSatiri(1))->click();
  // Picks a layout by its tile name in the picker now showing. Pickers from earlier steps may
  // still be in the list, so hidden ones are skipped and `s` is cleared before each try.
  const auto karoSec = [&](const QString &ad) {
    KolajSemaEkrani *s = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] {
      s = nullptr;
      for (auto &p : itme.itilenler)
        if (auto *x = qobject_cast<KolajSemaEkrani *>(p.data()); x && x->isVisible())
          s = x;
      return s != nullptr;
    }));
    // The name starts with the count: "4-izgara" gives 4. The count is set first because the tiles
    // are offered for the chosen count.
    s->adetSec(ad.section('-', 0, 0).toInt());
    for (QWidget *k : s->karolar())
      if (k->objectName() == ad)
        static_cast<QAbstractButton *>(k)->click();
  };
  karoSec("4-izgara");
  ASSERT_TRUE(test::bekleKadar([&] { return e.ekran->islem() == GaleriIslem::kolaj; }));
  ASSERT_TRUE(e.ekran->kolajAyari());
  EXPECT_EQ(e.ekran->kolajAyari()->adet, 4);
  EXPECT_EQ(e.ekran->secimCubuguDugmeleri(), QStringList{"kolaj_secimi_degistir"});
  EXPECT_EQ(fab->anaButon()->toolTip(), AppL10n::t("kolaj_olustur"));
  // Three of four: the hint with both numbers.
  // The image-only list is laid out afresh; then the layout's count limits the selection.
  ASSERT_TRUE(test::bekleKadar([&] {
    // Selecting is repeated inside the wait, since a call made before the new list is laid out may
    // not reach all four photos.
    e.ekran->tumunuSec();
    return e.ekran->secilenIndeksler().size() == 4;
  }));
  // A smaller layout keeps the first selected.
  e.dugme("kolaj_secimi_degistir");
  karoSec("2-satir");
  ASSERT_TRUE(test::bekleKadar([&] { return e.ekran->kolajAyari() && e.ekran->kolajAyari()->adet == 2; }));
  // Going from four places to two cuts the selection down to fit.
  EXPECT_EQ(e.ekran->secilenIndeksler().size(), 2);
  e.dugme("kolaj_secimi_degistir");
  karoSec("3-satir");
  // A larger layout raises the count but adds no photos, so two are selected for three places.
  // That is the state the hint needs: n is 3 and secili is 2.
  ASSERT_TRUE(test::bekleKadar([&] { return e.ekran->kolajAyari() && e.ekran->kolajAyari()->adet == 3; }));
  fab->anaButon()->click();
  test::olaylariIsle();
  ASSERT_NE(KisaBildirim::gorunen(e.ekran.get()), nullptr);
  EXPECT_EQ(KisaBildirim::gorunen(e.ekran.get())->text(), AppL10n::t("kolaj_eksik", {{"n", "3"}, {"secili", "2"}}));
  // Three selected: the collage page opens with the three files in selection order.
  for (int i : e.ekran->siraliIndeksler()) {
    // Looks for the first photo not yet selected and clicks it. The break after one click keeps
    // the total at three, the number this layout takes.
    if (e.ekran->secilenIndeksler().contains(i))
      continue;
    auto *izgara = e.ekran->izgara();
    const QPoint p = izgara->ogeDikdortgeni(i).center();
    for (auto tur : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent olay(tur, p, izgara->viewport()->mapToGlobal(p), Qt::LeftButton,
                       tur == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(izgara->viewport(), &olay);
    }
    break;
  }
  ASSERT_EQ(e.ekran->secilenIndeksler().size(), 3);
  fab->anaButon()->click();
  auto *sayfa = itme.bekle<KolajDuzenleEkrani>();
  ASSERT_NE(sayfa, nullptr);
  EXPECT_EQ(sayfa->belge().dosyalar.size(), 3);
  EXPECT_EQ(sayfa->belge().ayar().sema.ad, "3-satir");
  // Left without saving: the operation stays; back goes to the picker, whose back ends it.
  ekraniKapat(sayfa);
  test::olaylariIsle(50);
  // Closing the collage page is not the end of the operation, so the user can change the photos or
  // the layout and go on.
  EXPECT_EQ(e.ekran->islem(), GaleriIslem::kolaj);
  GeriYakalayan *geri = e.ekran.get();
  // The request is used up and brings the picker back, so the collage is left in two steps.
  EXPECT_TRUE(geri->geriYakala());
  KolajSemaEkrani *son = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] {
    for (auto &p : itme.itilenler)
      if (auto *x = qobject_cast<KolajSemaEkrani *>(p.data()); x && x->isVisible())
        son = x;
    return son != nullptr;
  }));
  ekraniKapat(son);
  ASSERT_TRUE(test::bekleKadar([&] { return !e.ekran->islem().has_value(); }));
  // The layout must go with the operation, or the next selection would still be bound to its
  // count.
  EXPECT_FALSE(e.ekran->kolajAyari());
  EXPECT_FALSE(e.ekran->secimModu());
}

TEST(GaleriEylemleri, SecimdenKolaj) {
  EylemOrtami e;
  test::ItmeYakalayici itme;
  e.fotolar(3);
  e.ac({.baslik = "Tümü"}, 3);
  e.ekran->tumunuSec();
  ASSERT_TRUE(e.ekran->secimCubuguDugmeleri().contains("kolaj_olustur"));
  // Three photos: the picker with the count fixed, then the page.
  e.dugme("kolaj_olustur");
  auto *s = itme.bekle<KolajSemaEkrani>();
  ASSERT_NE(s, nullptr);
  // The photos were chosen first here, so the count follows from them and cannot be changed in the
  // picker.
  EXPECT_FALSE(s->adetSecici()->isEnabled());
  EXPECT_EQ(s->adet(), 3);
  static_cast<QAbstractButton *>(s->karolar()[0])->click(); // the free layout
  auto *sayfa = itme.bekle<KolajDuzenleEkrani>();
  ASSERT_NE(sayfa, nullptr);
  EXPECT_TRUE(sayfa->belge().serbest());
  // In the free layout each photo becomes an item of its own: three selected, three items.
  EXPECT_EQ(sayfa->belge().ogeler.size(), 3u);
}

TEST(GaleriEylemleri, OnFotograftanSerbestKolaj) {
  EylemOrtami e;
  test::ItmeYakalayici itme;
  e.fotolar(10);
  e.ac({.baslik = "Tümü"}, 10);
  e.ekran->tumunuSec();
  ASSERT_EQ(e.ekran->secilenIndeksler().size(), 10);
  // Ten photos: more than a template takes; the question's confirming button gives the
  // free layout with all ten.
  e.dugme("kolaj_olustur");
  QPushButton *onay = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] {
    // The question is looked for among the top-level windows and not under the screen, by the
    // object name of its confirming button.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible())
        if (auto *b = w->findChild<QPushButton *>("onay"))
          onay = b;
    return onay != nullptr;
  }));
  // Checked while the question is still open. Nothing may be pushed before the user has agreed to
  // the free layout.
  EXPECT_TRUE(itme.itilenler.empty()); // no picker for ten
  onay->click();
  auto *sayfa = itme.bekle<KolajDuzenleEkrani>();
  ASSERT_NE(sayfa, nullptr);
  EXPECT_TRUE(sayfa->belge().serbest());
  EXPECT_EQ(sayfa->belge().dosyalar.size(), 10);
  // Files and items are counted separately: all ten must be taken over, and each must have its
  // item in the layout.
  EXPECT_EQ(sayfa->belge().ogeler.size(), 10u);
}
