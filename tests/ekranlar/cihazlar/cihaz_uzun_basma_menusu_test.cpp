// The long-press device menu: its entries per row kind, the sheet's choices (an entry,
// Esc, the scrim), and on a real database: unpairing behind the application password
// (a wrong one keeps the dialog, the right one removes settings, photo, row, mirror rows
// and remote thumbnails, keeping local backups and records), a cancelled password that
// makes "sil" delete nothing, the delete of a peer's direct records only, and a failed
// database step reported as a failed unpairing.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "l10n/app_l10n.h"
#include "platform/uygulama_klasorleri.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Sahne stores kSifre as the application password, so typing it passes the prompt while "yanlis"
// does not. kP is the peer that the seeded rows, records and photo belong to.
const QString kSifre = QStringLiteral("Uygulama1!");
const QString kP = QStringLiteral("P0000000000000000000000000000001");

// Declaration order is a rule here: the preference store takes its path from the temporary home,
// and the settings service holds on to the store. Destruction runs the other way, so each is gone
// before what it was built on.
struct Sahne {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayar{depo};
  Veritabani vt;
  QWidget pencere;
  QString thumb, foto;

  Sahne() {
    tamamla(AppL10n::baslat(depo));
    tamamla(ayar.sifreYaz(kSifre));
    // The code under test reaches the settings through this global pointer, so it has to be set
    // before a menu opens. The destructor resets it because the object it points to dies with the
    // scene.
    ayarlar = &ayar;
    pencere.resize(640, 560);
    pencere.show();
    // The tests send mouse and key events and look for visible widgets, so the window must really
    // be on screen first.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  ~Sahne() { ayarlar = nullptr; }

  // Seeds one example of everything unpairing may touch: device row, sync setting, two files, a
  // mirror row, a local backup and three records. The returned device is a copy read back from the
  // database and does not follow later changes to the row.
  Cihaz tohumla() {
    CihazlarCompanion c = CihazlarCompanion::insert(kP, QStringLiteral("Ofis"));
    c.guvenToken = QStringLiteral("token");
    tamamla(vt.cihazlar().cihazKaydet(c));
    tamamla(vt.cihazlar().senkronAyariKaydet(SenkronAyarlariCompanion::insert(kP)));
    thumb = QDir(klasorler::destek()).filePath(QStringLiteral("thumbs/uzak/u1.jpg"));
    foto = ProfilFotoServisi::ornek.uzakYolu(kP).value_or(QString());
    // Both files are really written, since the test later proves their removal by checking that
    // they no longer exist.
    for (const QString &y : {thumb, foto}) {
      QDir().mkpath(QFileInfo(y).path());
      QFile f(y);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("jpg");
    }
    const QDateTime t = QDateTime::currentDateTime();
    OgelerCompanion ayna = OgelerCompanion::insert(QStringLiteral("u1"), QStringLiteral("/foto"), QStringLiteral("a.jpg"),
                                                   QStringLiteral("resim"), t, t);
    // cihazId marks this item as a mirror of the peer's own file, so it has to disappear with the
    // peer.
    ayna.cihazId = kP;
    ayna.thumbnailYolu = thumb;
    tamamla(vt.ogeler().ogeKaydet(ayna));
    OgelerCompanion yedek = OgelerCompanion::insert(QStringLiteral("y1"), QStringLiteral("/yedek"),
                                                    QStringLiteral("b.jpg"), QStringLiteral("resim"), t, t);
    // This item names the peer only as the device that backed it up here. cihazId stays unset, and
    // that is what separates it from the mirror row and lets it survive unpairing.
    yedek.yedekleyenCihazId = kP;
    yedek.kaynakUuid = QStringLiteral("u9");
    tamamla(vt.ogeler().ogeKaydet(yedek));
    for (const auto &[id, kume] : {std::pair{"d1", ""}, std::pair{"d2", ""}, std::pair{"g1", "G"}})
      tamamla(vt.iletisim().iletisimKaydet(IletisimKayitlariCompanion::insert(
          QString::fromLatin1(id), kP, QStringLiteral("gelen"), QString(), QStringLiteral("oge"),
          QStringLiteral("ulasti"), t, t)));
    // All three records are inserted alike; setting kume_id afterwards turns g1 into a group
    // record, while d1 and d2 stay direct ones.
    tamamla(vt.calistir([](vt::SqlBaglantisi &b) {
      b.calistir(QStringLiteral("UPDATE iletisim_kayitlari SET kume_id = 'G' WHERE id = 'g1'"));
    }));
    return *tamamla(vt.cihazlar().cihazGetir(kP));
  }

  // Waits until a widget of that name is visible, because the menu opens its sheet and dialogs
  // asynchronously and a closed one may still exist as a hidden child. Returns null if none
  // appears in time.
  template <typename T>
  T *gorunen(const QString &ad) {
    T *bulunan = nullptr;
    bekleKadar([&] {
      for (T *w : pencere.findChildren<T *>(ad))
        if (w->isVisible())
          bulunan = w;
      return bulunan != nullptr;
    });
    return bulunan;
  }
  // Accepts the result of gorunen directly, as a null container fails the assertion instead of
  // crashing. It waits for the button to be enabled because a disabled one ignores the mouse
  // click.
  void tikla(QWidget *kap, const QString &dugme) {
    ASSERT_TRUE(kap);
    QPushButton *b = nullptr;
    ASSERT_TRUE(bekleKadar([&] { return (b = kap->findChild<QPushButton *>(dugme)) && b->isEnabled(); }))
        << dugme.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // The menu runs; `adimlar` answers it.
  bool menu(std::optional<Cihaz> cihaz, const std::function<void()> &adimlar) {
    bool bitti = false;
    // The coroutine gets its data as parameters, not captures: parameters are kept in the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    // bitti is passed by reference and outlives a normal run because menu() waits for it.
    arkaPlandaBaslat(
        [](QWidget *w, Veritabani &db, std::optional<Cihaz> c, bool &son) -> QCoro::Task<void> {
          co_await cihazMenusuGoster(w, db, QStringLiteral("Ofis"), kP, c);
          son = true;
        }(&pencere, vt, std::move(cihaz), bitti),
        QStringLiteral("test"));
    // Runs while the menu is suspended on the user's choice. The waits inside the steps process
    // events, and that is what lets the menu move on to its next dialog.
    adimlar();
    return bekleKadar([&] { return bitti; });
  }
  QStringList kayitlar() {
    QStringList l;
    IletisimSorgulari::IletisimSorgusu hepsi;
    // Group records are included so that g1 appears in the list; sorting below makes comparisons
    // independent of the query's order.
    hepsi.grupDahil = true;
    for (const IletisimKaydi &k : tamamla(vt.iletisim().iletisimSorgu(hepsi)))
      l << k.id;
    l.sort();
    return l;
  }
};

QStringList _sonuclar(const QList<AltSayfaGirdisi> &l) {
  QStringList s;
  for (const AltSayfaGirdisi &g : l)
    s << g.sonuc;
  return s;
}

} // namespace

// "kaldir" needs a device with a token whose pairing is not marked broken. kirik still has its
// token but is marked, and tokensiz has only lost the token, so each tests one condition alone. A
// peer without a device row offers just "sil".
TEST(CihazMenusu, GirdilerSatirTurune) {
  Cihaz saglam;
  saglam.cihazId = kP;
  saglam.guvenToken = QStringLiteral("t");
  Cihaz kirik = saglam;
  kirik.eslesmeKoptu = true;
  Cihaz tokensiz = saglam;
  tokensiz.guvenToken.clear();
  struct Durum {
    const char *ad;
    std::optional<Cihaz> cihaz;
    QStringList girdiler;
  } tablo[] = {{"es", std::nullopt, {"sil"}},
               {"saglam", saglam, {"dosyalar", "kaldir", "sil"}},
               {"kirik", kirik, {"dosyalar", "sil"}},
               {"tokensiz", tokensiz, {"dosyalar", "sil"}}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(_sonuclar(cihazMenusuGirdileri(d.cihaz)), d.girdiler);
  }
}

TEST(CihazMenusu, AltSayfaSecimleri) {
  Sahne s;
  struct Durum {
    const char *ad;
    std::function<void(QWidget *)> eylem;
    std::optional<QString> beklenen;
  } tablo[] = {
      {"girdi", [&](QWidget *a) { s.tikla(a, QStringLiteral("sil")); }, QStringLiteral("sil")},
      {"esc", [](QWidget *a) { QTest::keyClick(a, Qt::Key_Escape); }, std::nullopt},
      {"perde", [](QWidget *a) { QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 5)); }, std::nullopt},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    // Two levels keep two states apart: the outer optional is empty while the sheet is still open,
    // the inner one is empty when it was dismissed without a choice.
    std::optional<std::optional<QString>> sonuc;
    arkaPlandaBaslat(
        [](QWidget *w, std::optional<std::optional<QString>> &son) -> QCoro::Task<void> {
          std::optional<QString> s = co_await altSayfaSec(w, QStringLiteral("Başlık"), cihazMenusuGirdileri({}));
          son = s;
        }(&s.pencere, sonuc),
        QStringLiteral("test"));
    // The container covers the scrim as well as the sheet, so the click at (5, 5) in the "perde"
    // case lands outside the entries and dismisses it.
    QWidget *a = s.gorunen<QWidget>(QStringLiteral("altSayfaKabi"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->findChild<QLabel *>(QStringLiteral("baslik"))->text(), QStringLiteral("Başlık"));
    d.eylem(a);
    ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }));
    EXPECT_EQ(*sonuc, d.beklenen);
    // The old sheet must be hidden before the next case starts, or gorunen could pick it up in
    // place of the new one.
    ASSERT_TRUE(bekleKadar([&] {
      for (QWidget *w : s.pencere.findChildren<QWidget *>(QStringLiteral("altSayfaKabi")))
        if (w->isVisible())
          return false;
      return true;
    }));
  }
}

TEST(CihazMenusu, EslesmeKaldirmaVeSilme) {
  Sahne s;
  const Cihaz c = s.tohumla();
  const QStringList tumKayitlar{"d1", "d2", "g1"};

  // "sil" on a pairable device whose password prompt is cancelled deletes nothing.
  ASSERT_TRUE(s.menu(c, [&] {
    // The order is fixed: the sheet, then the confirmation, then the password. Cancelling at the
    // last step must undo the whole choice, although the deletion was already confirmed.
    s.tikla(s.gorunen<QWidget>(QStringLiteral("altSayfaKabi")), QStringLiteral("sil"));
    s.tikla(s.gorunen<QDialog>(QStringLiteral("onayDialogu")), QStringLiteral("onay"));
    s.tikla(s.gorunen<QDialog>(QStringLiteral("uygulamaSifresiDialogu")), QStringLiteral("iptal"));
  }));
  EXPECT_TRUE(tamamla(s.vt.cihazlar().cihazGetir(kP)).has_value());
  EXPECT_EQ(s.kayitlar(), tumKayitlar);

  // "kaldir": a wrong password keeps the dialog with its error, then the right one.
  ASSERT_TRUE(s.menu(c, [&] {
    s.tikla(s.gorunen<QWidget>(QStringLiteral("altSayfaKabi")), QStringLiteral("kaldir"));
    s.tikla(s.gorunen<QDialog>(QStringLiteral("onayDialogu")), QStringLiteral("onay"));
    QDialog *d = s.gorunen<QDialog>(QStringLiteral("uygulamaSifresiDialogu"));
    ASSERT_TRUE(d);
    d->findChild<QLineEdit *>(QStringLiteral("sifre"))->setText(QStringLiteral("yanlis"));
    s.tikla(d, QStringLiteral("onay"));
    auto *hata = d->findChild<QLabel *>(QStringLiteral("hata"));
    // The password is checked asynchronously, so the error label is awaited. The same dialog is
    // then filled in again, which proves that a wrong entry does not end the flow.
    ASSERT_TRUE(bekleKadar([&] { return hata->isVisible(); }));
    EXPECT_EQ(hata->text(), QStringLiteral("Şifre yanlış"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(tamamla(s.vt.cihazlar().cihazGetir(kP)).has_value());
    d->findChild<QLineEdit *>(QStringLiteral("sifre"))->setText(kSifre);
    s.tikla(d, QStringLiteral("onay"));
  }));
  EXPECT_FALSE(tamamla(s.vt.cihazlar().cihazGetir(kP)).has_value());
  // Queried without a device filter: the table held only the peer's row, so it must now be empty.
  EXPECT_TRUE(tamamla(s.vt.cihazlar().senkronAyarlariGetir()).empty());
  EXPECT_FALSE(tamamla(s.vt.ogeler().ogeGetir(QStringLiteral("u1"))).has_value());
  EXPECT_TRUE(tamamla(s.vt.ogeler().ogeGetir(QStringLiteral("y1"))).has_value()); // a local backup stays
  EXPECT_FALSE(QFile::exists(s.thumb));
  EXPECT_FALSE(QFile::exists(s.foto));
  // The removal is also noted in the preference store under the peer's id, apart from the deleted
  // database row.
  EXPECT_TRUE(KendiCihazlarOtoEslesme::cikarildiMi(s.depo, kP));
  EXPECT_EQ(s.kayitlar(), tumKayitlar); // unpairing keeps the records

  // Now a peer without a row: "sil" removes its direct records only, without a password.
  ASSERT_TRUE(s.menu(std::nullopt, [&] {
    s.tikla(s.gorunen<QWidget>(QStringLiteral("altSayfaKabi")), QStringLiteral("sil"));
    s.tikla(s.gorunen<QDialog>(QStringLiteral("onayDialogu")), QStringLiteral("onay"));
  }));
  // d1 and d2 go, while g1 stays because its group id makes it part of a group's history and not
  // of the direct one.
  EXPECT_EQ(s.kayitlar(), QStringList{"g1"});
}

TEST(CihazMenusu, VeritabaniAdimiBasarisizsaYanlis) {
  Sahne s;
  const Cihaz c = s.tohumla();
  // The trigger refuses to delete from the device table, so unpairing fails after the correct
  // password was given and not because of it.
  tamamla(s.vt.calistir([](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("CREATE TRIGGER red BEFORE DELETE ON cihazlar BEGIN SELECT RAISE(ABORT, 'red'); END"));
  }));
  std::optional<bool> sonuc;
  bool bitti = false;
  ASSERT_TRUE(s.menu(c, [&] {
    s.tikla(s.gorunen<QWidget>(QStringLiteral("altSayfaKabi")), QStringLiteral("sil"));
    s.tikla(s.gorunen<QDialog>(QStringLiteral("onayDialogu")), QStringLiteral("onay"));
    QDialog *d = s.gorunen<QDialog>(QStringLiteral("uygulamaSifresiDialogu"));
    ASSERT_TRUE(d);
    d->findChild<QLineEdit *>(QStringLiteral("sifre"))->setText(kSifre);
    s.tikla(d, QStringLiteral("onay"));
  }));
  // The row could not be deleted: the unpairing failed, so "sil" kept the history.
  EXPECT_TRUE(tamamla(s.vt.cihazlar().cihazGetir(kP)).has_value());
  EXPECT_EQ(s.kayitlar(), (QStringList{"d1", "d2", "g1"}));
  // The menu does not hand back a result, so eslesmeyiKaldir is called directly to see its value.
  // It goes straight to the password dialog; the confirmation seen before belongs to the menu.
  arkaPlandaBaslat(
      [](QWidget *w, Veritabani &db, Cihaz c, std::optional<bool> &son, bool &b) -> QCoro::Task<void> {
        son = co_await eslesmeyiKaldir(w, db, c);
        b = true;
      }(&s.pencere, s.vt, c, sonuc, bitti),
      QStringLiteral("test"));
  QDialog *d = s.gorunen<QDialog>(QStringLiteral("uygulamaSifresiDialogu"));
  ASSERT_TRUE(d);
  d->findChild<QLineEdit *>(QStringLiteral("sifre"))->setText(kSifre);
  s.tikla(d, QStringLiteral("onay"));
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  // Comparing the optional with false also fails if it is still empty, so an unpairing that never
  // reported a result cannot pass as a failed one.
  EXPECT_EQ(sonuc, false);
}
