// The selection bar's actions on a real database and real files: which buttons each kind
// of screen shows, deletion from the confirmation to the files gone (also when the
// screen closes at once), numbered renaming through its dialog, the remote save's
// result event, and renaming the open folder.

#include "ekranlar/galeri_izgarasi.h"
#include "ekranlar/galeri_test_yardim.h"
#include "l10n/app_l10n.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/galeri_silme_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "widgets/kisa_bildirim.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Drives the gallery screen through its selection bar and then checks the disk, the database and
// the screen's own lists. EylemOrtami comes first in every test: fotolar writes rows and files, ac
// opens the screen and waits for the expected number of items, and dugme and dialog reach the
// buttons and dialogs by object name. Timed work follows the fake clock in o.sahte, so a test
// moves it with ilerlet, while bekleKadar polls for results that arrive asynchronously.
void yaz(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

// The member order matters: kok reads o.ev, and ekran comes last so that it is destroyed first,
// while the database it was opened on and the preference store in o still exist.
struct EylemOrtami {
  test::GaleriOrtami o;
  // The last component, "Tatil", is also the first part of the folder paths the screen reports,
  // such as "Tatil/2019".
  QString kok = o.ev.yol() + "/Tatil";
  std::unique_ptr<AnaGaleriEkrani> ekran;

  // `adet` photos with their files under the watched folder `kok`, one a day.
  void fotolar(int adet, const QString &alt = {}, const QString &cihazId = {}) {
    std::vector<OgelerCompanion> l;
    for (int i = 0; i < adet; ++i) {
      const QString goreli = (alt.isEmpty() ? QString() : alt + "/") + QStringLiteral("f%1.jpg").arg(i);
      // Rows with a cihazId stand for photos of another device, so no local file is written for
      // them.
      if (cihazId.isEmpty())
        yaz(kok + "/" + goreli, goreli.toUtf8());
      // Photo i gets the uuid "u<i>" and the date 1 June 2024 plus i days at 9:00, so no two share
      // a date.
      auto k = test::galeriKaydi(QStringLiteral("u%1").arg(i), kok, QFileInfo(goreli).fileName(), "resim",
                                 QDateTime(QDate(2024, 6, 1).addDays(i), QTime(9, 0)));
      // galeriKaydi sets goreliYol to the bare file name; with a subfolder it has to be
      // "2019/f0.jpg" instead of "f0.jpg".
      k.goreliYol = goreli;
      k.cihazId = cihazId;
      l.push_back(std::move(k));
    }
    o.kaydet(std::move(l));
    auto c = KlasorlerCompanion::insert(kok);
    c.aktif = true;
    test::tamamla(o.vt.klasorler().klasorEkle(c));
  }
  // `beklenen` is the number of items to wait for. A failed ASSERT here leaves this helper but not
  // the calling test.
  void ac(AnaGaleriParametreleri p, size_t beklenen) {
    ekran = std::make_unique<AnaGaleriEkrani>(o.vt, std::move(p));
    ekran->resize(700, 600);
    ekran->show();
    ASSERT_TRUE(test::bekleKadar([&] { return ekran->gorunenOgeler().size() == beklenen; }));
  }
  // The object names are the same strings that secimCubuguDugmeleri() lists, for example "sil".
  void dugme(const char *ad) {
    auto *b = ekran->findChild<QToolButton *>(ad);
    ASSERT_NE(b, nullptr) << ad;
    b->click();
  }
  // Polls for up to 3000 ms. The result is null if no dialog of that name turned up, so callers
  // assert it before use.
  QDialog *dialog(const char *ad) {
    QDialog *d = nullptr;
    test::bekleKadar([&] { return (d = ekran->findChild<QDialog *>(ad)) && d->isVisible(); }, 3000);
    return d;
  }
};

} // namespace

// No rows are needed and the screens are not shown: the button list has to follow from the
// parameters alone.
TEST(GaleriEylemleri, EkranTurunegoreDugmeler) {
  EylemOrtami e;
  struct Durum {
    const char *ad;
    AnaGaleriParametreleri p;
    QStringList dugmeler;
  } durumlar[] = {
      {"yerel", {.baslik = "x"}, {"yeniden_adlandir", "sil"}},
      {"eşli cihazın", {.baslik = "x", .cihazId = QString("esli"), .uzakGaleri = true}, {"galeri_kaydet", "sil"}},
      {"alınanlar", {.baslik = "x", .alinanCihazId = QString("esli")}, {"klasore_tasi", "yeniden_adlandir", "sil"}},
      {"gönderme seçici", {.baslik = "x", .gondermeSecimi = true}, {}},
  };
  for (auto &d : durumlar) {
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
  // Lets the cancelled answer be handled first; otherwise the checks below could pass merely
  // because nothing had run yet.
  test::olaylariIsle();
  EXPECT_TRUE(e.ekran->silinenUuidler().isEmpty());
  EXPECT_EQ(e.ekran->secilenIndeksler().size(), 6);

  // Three of them, confirmed: their tiles fade, the selection ends, and 340 ms later the
  // files go.
  const QList<int> uc = e.ekran->secilenIndeksler().mid(0, 3);
  // Keep the first three selected: the others are unselected by clicks.
  auto *izgara = e.ekran->izgara();
  // mid(3) is a copy, so the loop keeps its indices while the clicks shrink the selection.
  for (int i : e.ekran->secilenIndeksler().mid(3)) {
    const QPoint p = izgara->ogeDikdortgeni(i).center();
    QMouseEvent bas(QEvent::MouseButtonPress, p, izgara->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    // A release carries NoButton as its held buttons, because Qt leaves out the button that was
    // just let go.
    QMouseEvent birak(QEvent::MouseButtonRelease, p, izgara->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(izgara->viewport(), &bas);
    QApplication::sendEvent(izgara->viewport(), &birak);
  }
  ASSERT_EQ(e.ekran->secilenIndeksler(), uc);
  // The paths are noted now, since gorunenOgeler() loses the deleted items later.
  QStringList silinecek, kalacak;
  for (int i = 0; i < 6; ++i)
    (uc.contains(i) ? silinecek : kalacak) << e.ekran->gorunenOgeler()[static_cast<size_t>(i)].goreliYol;
  e.dugme("sil");
  d = e.dialog("onayDialogu");
  ASSERT_NE(d, nullptr);
  d->findChild<QPushButton *>("onay")->click();
  // The uuids are listed as soon as the deletion is confirmed, before the files go, and the list
  // empties again at the end.
  ASSERT_TRUE(test::bekleKadar([&] { return e.ekran->silinenUuidler().size() == 3; }));
  EXPECT_FALSE(e.ekran->secimModu());
  // One millisecond short of the 340, all files must still be there; the next ilerlet(1) reaches
  // the limit.
  e.o.sahte.ilerlet(339);
  for (const QString &g : silinecek)
    EXPECT_TRUE(QFile::exists(e.kok + "/" + g));
  e.o.sahte.ilerlet(1);
  // The watch's next pass (500 ms of the clock) drops the rows.
  ASSERT_TRUE(test::bekleKadar([&] {
    // The clock moves inside the poll, so 500 ms pass in five rounds and further passes follow if
    // the deletion is not finished yet.
    e.o.sahte.ilerlet(100);
    return e.ekran->gorunenOgeler().size() == 3;
  }));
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
  // Waits until the deletion has been taken on, so that the screen closes in the middle of it and
  // not before it.
  ASSERT_TRUE(test::bekleKadar([&] { return e.ekran->silinenUuidler().size() == 4; }));
  e.ekran.reset(); // closed within the 340 ms
  e.o.sahte.ilerlet(340);
  // The count is asked of the service itself because there is no screen left to ask. The files and
  // rows are checked once it reaches 0.
  ASSERT_TRUE(test::bekleKadar([] { return GaleriSilmeServisi::surenSayisi() == 0; }));
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(QFile::exists(e.kok + QStringLiteral("/f%1.jpg").arg(i)));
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
  // The outer spaces are dropped and a three-digit number is added, so the first file becomes
  // "tatil-001.jpg".
  alan->setText(" tatil ");
  EXPECT_TRUE(onay->isEnabled());
  onay->click();
  // The notice marks the end of the renaming, so the files are checked after it.
  ASSERT_TRUE(test::bekleKadar([&] { return KisaBildirim::gorunen(e.ekran.get()) != nullptr; }));
  EXPECT_EQ(KisaBildirim::gorunen(e.ekran.get())->text(), "3 öğe yeniden adlandırıldı.");
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(QFile::exists(e.kok + QStringLiteral("/tatil-00%1.jpg").arg(i))) << i;
  EXPECT_FALSE(e.ekran->secimModu());
}

TEST(GaleriEylemleri, UzakKaydetSonucOlayi) {
  EylemOrtami e;
  e.fotolar(3, {}, "esli");
  int cagri = 0;
  // Stands in for the real remote save. An empty result counts as a failure, so with u1 failing
  // out of u0, u1 and u2 the event must say 2/3.
  AnaGaleriEkrani::uzakKaydediciAyarla([&](Veritabani &, Oge o) -> QCoro::Task<std::optional<QString>> {
    ++cagri;
    co_return o.uuid == "u1" ? std::nullopt : std::optional<QString>("/kaydedildi/" + o.uuid);
  });
  e.ac({.baslik = "x", .cihazId = QString("esli"), .uzakGaleri = true}, 3);
  // Emptied first, so that the wait below ends on this save's event and not on an earlier one.
  aktarim::olaylar().ayarla({});
  e.ekran->tumunuSec();
  e.dugme("galeri_kaydet");
  e.ekran.reset(); // the event comes even when the screen is gone
  ASSERT_TRUE(test::bekleKadar([] { return !aktarim::olaylar().deger().isEmpty(); }));
  // The saver is shared by all screens and captures the local `cagri`, so it must not outlive this
  // test.
  AnaGaleriEkrani::uzakKaydediciAyarla({});
  EXPECT_EQ(cagri, 3);
  const auto olay = aktarim::olaylar().deger().back();
  EXPECT_TRUE(olay.hata);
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
  // The task is kept while the dialog is answered, because it cannot finish before that; tamamla
  // then waits for its end.
  auto is = e.ekran->klasoruYenidenAdlandir("Tatil/2019");
  QDialog *d = e.dialog("metinDialogu");
  ASSERT_NE(d, nullptr);
  d->findChild<QLineEdit *>()->setText("Yaz");
  d->findChild<QPushButton *>("onay")->click();
  test::tamamla(std::move(is));
  // The open folder must follow the new name when the task ends, before the clock is moved for the
  // watch.
  EXPECT_EQ(e.ekran->acikKlasor(), QString("Tatil/Yaz"));
  EXPECT_TRUE(QFile::exists(e.kok + "/Yaz/f0.jpg"));
  ASSERT_TRUE(test::bekleKadar([&] {
    e.o.sahte.ilerlet(100);
    // value() gives an empty string for a missing key, so the poll goes on until the new path is
    // listed with its real folder.
    return e.ekran->klasorYollari().value("Tatil/Yaz") == e.kok + "/Yaz";
  }));
  EXPECT_EQ(e.ekran->gorunenOgeler().size(), 2);
}
