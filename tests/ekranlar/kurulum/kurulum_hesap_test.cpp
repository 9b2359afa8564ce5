// The setup's account page against one real kavilo-sunucu on a loopback port, with
// installations of their own (home folder, preferences, signalling client and hardware
// identity each), driven through the page's widgets:
//   A registers "Ab.C_1" with a photo; B signs in, sees A online in the device dialog,
//   adds itself as a new device and names it; C finds the account full, removes B, and
//   registers anew under a fresh id. A new device that the server does not register
//   leaves the page where it is.
// Then the bad inputs, each with its message, and the device dialogs' own behaviour.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/google_saglayici.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "ekranlar/kurulum/kurulum_cihaz_dialoglari.h"
#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "servisler/indirme_sunuculari.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/uygulama/donanim_kimlik_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

using namespace kavilo;

namespace {

// The password satisfies the rule that the "sifre" row of the bad inputs breaks: "guclu1sifre",
// the same letters without the capital, is refused. It is plain ASCII, so `yaz` types it key by
// key, and the tests also search the server's output and the preferences file for this exact text.
const QString kSifre = QStringLiteral("Guclu1sifre");

QString t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

// A file that cannot be opened reads as an empty array, the same as an empty file. Two snapshots
// of a file that does not exist therefore compare equal, and a caller that needs real content has
// to assert that the result is not empty.
QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One text column of the server's store.
QStringList sunucuSorgu(const QString &veri, const char *sql) {
  // Stays empty when the store cannot be opened or the statement does not compile, so a caller's
  // comparison with an expected row fails instead of the helper stopping the test.
  QStringList sonuc;
  sqlite3 *db = nullptr;
  // Read only, because the server process has the same database open and is the one that writes
  // it.
  if (sqlite3_open_v2(veri.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // The server may hold a lock at the moment of the query; SQLite then retries for up to 2000 ms
    // before it reports the database as busy.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
      // One entry per row, first column only. A NULL column gives a null pointer, which `fromUtf8`
      // turns into a null QString, and that equals an empty one. A list with one empty string thus
      // means a row without a value, while an empty list means no row.
      while (sqlite3_step(s) == SQLITE_ROW)
        sonuc << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
      sqlite3_finalize(s);
    }
  }
  // Runs after a failed open too, since SQLite usually hands out a handle even then, and closing a
  // null handle does nothing. The statement has to be finalized before this, or the connection
  // would stay open as busy.
  sqlite3_close(db);
  return sonuc;
}

// The dialog of `ad` once it is shown over `ust`.
template <typename D = ZorunluDialog> D *dialogBekle(QWidget *ust, const char *ad) {
  // The search is repeated on each poll because the dialog is often created only after an answer
  // from the server. Being found is not enough, as a dialog can exist before it is shown.
  D *d = nullptr;
  test::bekleKadar(
      [&] {
        d = ust->findChild<D *>(QString::fromLatin1(ad));
        return d && d->isVisible();
      },
      20000);
  // Checked once more after the wait: on a timeout `d` is null or points to a dialog that is not
  // visible, and callers rely on null meaning that it did not appear.
  return d && d->isVisible() ? d : nullptr;
}

// An installation: its home, preferences, settings, database, signalling client (with a
// hardware identity of its own) and the wizard, opened on the account page. `etkin()`
// makes it the process's (home folders, `ayarlar`, `internetEslesme`) before each step.
struct Kurulum {
  // Members are destroyed in reverse order, so this order matters: the window with the wizard goes
  // first, then the client, the database and the settings that the wizard was given by reference,
  // then the preferences beneath them, and the folder holding their files last.
  QTemporaryDir ev;
  std::unique_ptr<TercihDeposu> depo;
  std::unique_ptr<AyarlarServisi> ayarlar;
  std::unique_ptr<GizliDepo> gizli;
  std::unique_ptr<Veritabani> db;
  std::unique_ptr<InternetEslesmeServisi> istemci;
  QWidget pencere;
  // Owned by `pencere`: adding it to the window's layout makes it the window's child. It must not
  // be deleted here.
  KurulumEkrani *k = nullptr;

  // With `baslat` false the client is built but not started, which suits a test where no server
  // answers or where only the look of the page counts.
  Kurulum(const QString &ad, const QString &url, bool baslat = true) {
    // The first call is for the environment: the home folders have to point into `ev` before
    // anything below works out a path. The services do not exist yet, so it also sets both global
    // pointers to null until the second call.
    etkin();
    depo = std::make_unique<TercihDeposu>(ev.filePath(QStringLiteral("tercihler.json")));
    // Written before the settings service and the wizard are created, since the tests work on the
    // account page at once and take no step through an earlier page.
    test::tamamla(depo->tamsayiYaz(QStringLiteral("sozlesme_kabul_surum"), 6));
    ayarlar = std::make_unique<AyarlarServisi>(*depo);
    gizli = std::make_unique<GizliDepo>(QStringLiteral("kavilo-test"), ev.filePath(QStringLiteral("gizli.json")));
    db = std::make_unique<Veritabani>(ev.filePath(QStringLiteral("kavilo.sqlite")));
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = url;
    s.caDosyasi = test::sinyalSertifikasi();
    s.pingAraligiMs = 0;
    // No local IPv4 address is reported, so the run does not depend on the network interfaces of
    // the machine. The lambda captures nothing, so the coroutine has no closure that it could
    // outlive.
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // The hardware identity is computed from "hw-" and the installation's name, so "A" and "B"
    // give "hw-A" and "hw-B". They need different ones because the device dialogs treat an entry
    // with matching hardware differently.
    istemci = std::make_unique<InternetEslesmeServisi>(
        ayarlar->cihazAdi(), ayarlar->cihazId(), DonanimKimlikServisi::kimlikHesapla(QStringLiteral("hw-") + ad),
        ayarlar->kullaniciAdi(), ayarlar->kullaniciId(), ayarlar->cihazTipi(), *depo, *gizli, s);
    // Now that the settings and the client exist, the globals can point to them. This has to come
    // before the client starts and the wizard is built, as `etkin` left null in both the first
    // time.
    etkin();
    if (baslat)
      test::tamamla(istemci->baslat());
    auto *v = new QVBoxLayout(&pencere);
    v->setContentsMargins(0, 0, 0, 0);
    k = new KurulumEkrani(*ayarlar, *db, [] {});
    v->addWidget(k);
    pencere.resize(1000, 760);
    pencere.show();
    // The steps send mouse and key events and read what is visible, so the window must really be
    // on screen first. It is an EXPECT because the ASSERT macros return from the function and
    // cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
    test::olaylariIsle(30);
  }
  // The client is stopped and awaited while its preferences, secret store and window still exist.
  // Several installations live at once in one test, so each global is cleared only if it still
  // points to this one; another installation's pointer is left alone.
  ~Kurulum() {
    if (istemci)
      test::tamamla(istemci->durdur());
    if (internetEslesme == istemci.get())
      internetEslesme = nullptr;
    if (kavilo::ayarlar == ayarlar.get())
      kavilo::ayarlar = nullptr;
  }
  // Building another installation makes that one active, so a test has to call this again before
  // it goes back to an earlier one. On Linux, Qt derives its standard data and configuration
  // folders from these variables, so paths worked out afterwards lie in this installation's `ev`.
  void etkin() {
    qputenv("HOME", ev.path().toUtf8());
    qputenv("XDG_DATA_HOME", (ev.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (ev.path() + "/.config").toUtf8());
    // The namespace is spelled out because the member `ayarlar` hides the global of the same name.
    kavilo::ayarlar = ayarlar.get();
    internetEslesme = istemci.get();
  }
  QWidget *sayfa() const { return k->sayfaWidget(KurulumEkrani::kHesapSayfasi); }
  // Searches below the account page only. Dialogs are looked up from the wizard `k` or from the
  // dialog that opened them.
  template <typename W = QWidget> W *bul(const char *ad) const { return sayfa()->findChild<W *>(QString::fromLatin1(ad)); }
  // A missing widget is reported by name, but the ASSERT leaves only this helper; the test itself
  // goes on, and its next check shows the consequence. The short event run lets the page react
  // before the caller reads it.
  void tikla(const char *ad) {
    QWidget *w = bul(ad);
    ASSERT_NE(w, nullptr) << ad;
    QTest::mouseClick(w, Qt::LeftButton);
    test::olaylariIsle(30);
  }
  // `alan` is the end of the object name: "eposta" finds "kurulum_hesap_eposta". Old text is
  // cleared first, which lets the loops over bad inputs reuse the same fields.
  void yaz(const char *alan, const QString &metin) {
    auto *e = bul<QLineEdit>((std::string("kurulum_hesap_") + alan).c_str());
    ASSERT_NE(e, nullptr) << alan;
    e->clear();
    // Key clicks carry ASCII only; other text goes in as one input.
    const bool ascii = std::all_of(metin.begin(), metin.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
      QTest::keyClicks(e, metin);
    else
      e->insert(metin);
  }
  // Gives an empty string when the label is missing or hidden, so comparing with an empty string
  // tests that no error shows. `isVisibleTo` asks about the label relative to the page, whatever
  // the state of the window around it.
  QString alanHatasi(const char *alan) const {
    auto *l = bul<QLabel>((std::string("kurulum_hata_") + alan).c_str());
    return l && l->isVisibleTo(sayfa()) ? l->text() : QString();
  }
  // The error of the page as a whole, read by the same rule as a field's. Tests also print it when
  // an expected page or dialog does not come, which tells why the step stopped.
  QString sayfaHatasi() const {
    auto *l = bul<QLabel>("kurulum_hesap_hatasi");
    return l && l->isVisibleTo(sayfa()) ? l->text() : QString();
  }
  bool mesgul() const { return k->hesap().mesgul; }
  void fotoKoy(const QString &dosya) {
    // The static chooser is replaced, so the path comes back at once with no file dialog. The path
    // is captured by value because the function stays installed after this helper returns;
    // `TestOrtami` removes it at the end of the test.
    KurulumEkrani::fotoSecici = [dosya](QWidget *) { return std::optional<QString>(dosya); };
    tikla("kurulum_avatar_dugmesi");
    QMenu *menu = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (menu = k->findChild<QMenu *>("kurulum_foto_menusu")) != nullptr; }));
    ASSERT_EQ(menu->actions().size(), 1); // the camera entry is left out here
    // The action is triggered directly, which does not close the popup as a click would, hence the
    // `close` that follows. Taking up the photo goes on after this returns, so callers wait until
    // `fotoYolu` is set.
    menu->actions().first()->trigger();
    menu->close();
  }
  void ileri() { tikla("kurulum_hesap_ileri"); }
  // Reaching the page after the account page is the sign that registering or signing in succeeded.
  // It returns false when the time runs out, and callers then print the page's error.
  bool sonrakiSayfada() { return test::bekleKadar([&] { return k->sayfa() == KurulumEkrani::kKilitSayfasi; }, 30000); }
  void kayitModu() { tikla("kurulum_mod_kayit"); }
};

// A real, decodable JPEG that is not square. The check is an EXPECT because the ASSERT macros
// cannot be used in a function that returns a value, so the path is returned even if saving
// failed.
QString jpegYap(const QString &klasor) {
  QImage r(800, 600, QImage::Format_RGB32);
  r.fill(QColor(200, 60, 40));
  const QString yol = QDir(klasor).filePath(QStringLiteral("profil.jpg"));
  EXPECT_TRUE(r.save(yol, "JPEG"));
  return yol;
}

// Each test declares this first, so it is destroyed last, after the installations whose pages use
// the language and the static settings. Inside it `ev` has to stand before `dilDeposu`, whose path
// is taken from it.
struct TestOrtami {
  test::GeciciEv ev; // restores the home folders at the end
  TercihDeposu dilDeposu{ev.yol() + "/dil.json"};
  AyarlarServisi *oncekiAyarlar = ayarlar;
  TestOrtami() {
    // The texts have to be loaded before a page is built or `t` is called, since the tests compare
    // what widgets show with the text of a key.
    test::tamamla(AppL10n::baslat(dilDeposu));
    KurulumEkrani::animasyonOlcegi = 0;
  }
  ~TestOrtami() {
    // The chooser, the animation scale, the language and the two service pointers are shared by
    // the whole process. Without this reset the next test would start with the values of this one.
    KurulumEkrani::fotoSecici = nullptr;
    KurulumEkrani::animasyonOlcegi = 1;
    AppL10n::sifirla();
    ayarlar = oncekiAyarlar;
    internetEslesme = nullptr;
  }
};

} // namespace

// The four parts depend on each other: the account allows two devices, A and B fill it, C takes
// B's place, and D loses the place it freed. The installations stay alive to the end because their
// running clients are what the server sees as online devices.
TEST(KurulumHesap, UcKurulumKayitGirisVeCihazSecimi) {
  TestOrtami o;
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());

  // ---- A registers "Ab.C_1" with a photo; no phone.
  Kurulum a(QStringLiteral("A"), sunucu.url());
  const QString foto = jpegYap(a.ev.path());
  a.kayitModu();
  a.yaz("cihaz_adi", QStringLiteral("Masa A"));
  a.yaz("kullanici_adi", QStringLiteral("Ab.C_1"));
  a.yaz("eposta", QStringLiteral("a@ornek.com"));
  a.yaz("sifre", kSifre);
  a.yaz("sifre_tekrar", kSifre);
  a.fotoKoy(foto);
  ASSERT_TRUE(test::bekleKadar([&] { return a.k->hesap().fotoYolu.has_value(); }));
  a.ileri();
  ASSERT_TRUE(a.sonrakiSayfada()) << a.sayfaHatasi().toStdString();
  // The name was typed as "Ab.C_1" and is stored in lower case, "ab.c_1", on the server and in A's
  // own settings.
  EXPECT_EQ(sunucuSorgu(sunucu.veri(), "SELECT kullanici_adi FROM hesaplar"), QStringList{QStringLiteral("ab.c_1")});
  // One row whose phone is empty or NULL. An empty list would mean that no account was made.
  EXPECT_EQ(sunucuSorgu(sunucu.veri(), "SELECT telefon FROM hesaplar"), QStringList{QString()});
  const QString kullaniciId = a.ayarlar->kullaniciId();
  EXPECT_EQ(sunucuSorgu(sunucu.veri(), "SELECT hesap_id FROM hesaplar"), QStringList{kullaniciId});
  EXPECT_EQ(a.ayarlar->kullaniciAdi(), QStringLiteral("ab.c_1"));
  EXPECT_EQ(a.ayarlar->eposta(), QStringLiteral("a@ornek.com"));
  EXPECT_FALSE(a.depo->metin(QStringLiteral("telefon")).has_value());
  EXPECT_EQ(a.depo->tamsayi(QStringLiteral("sifre_tur_sayisi")), AyarlarServisi::kSifreTurSayisi);
  EXPECT_TRUE(test::tamamla(a.ayarlar->sifreDogru(kSifre)));
  EXPECT_TRUE(a.ayarlar->profilFotoVar());
  EXPECT_TRUE(a.ayarlar->hesapVar());
  // The password can be checked through `sifreDogru`, yet its clear text must not appear in the
  // raw bytes of the preferences file.
  EXPECT_FALSE(oku(a.ev.filePath(QStringLiteral("tercihler.json"))).contains(kSifre.toUtf8()));
  // Read while A's home folder is the active one; building B switches the folders. The bytes are
  // kept to compare with the photo that B receives.
  const QByteArray aFoto = oku(ProfilFotoServisi::ornek.benimTamYolu());
  ASSERT_FALSE(aFoto.isEmpty());
  // The photo reached the server (the connection handles frames in order).
  a.etkin();
  test::tamamla(a.istemci->cihazlarimSorgu());

  // ---- B signs in: A shows online and cannot be chosen; a new device names itself only.
  Kurulum b(QStringLiteral("B"), sunucu.url());
  // Noted before the sign-in to show that a device which finds a free place keeps its id, unlike C
  // further down.
  const QString bId = b.ayarlar->cihazId();
  // Another mix of capitals than at registration, so the sign-in also shows that the case of the
  // user name does not matter.
  b.yaz("kullanici_adi", QStringLiteral("AB.c_1"));
  b.yaz("sifre", kSifre);
  b.ileri();
  auto *secim = dialogBekle<CihazSecimDialog>(b.k, "cihaz_secim_dialogu");
  ASSERT_NE(secim, nullptr) << b.sayfaHatasi().toStdString();
  // Row widgets carry the device id in their object names. A's client is still running, so A is
  // online and its row cannot be chosen.
  auto *aSatir = secim->findChild<QRadioButton *>(QStringLiteral("cihaz_sec_") + a.ayarlar->cihazId());
  ASSERT_NE(aSatir, nullptr);
  EXPECT_FALSE(aSatir->isEnabled());
  // Its row carries the online badge.
  QStringList aMetinleri;
  for (const QLabel *l : secim->findChild<QWidget *>(QStringLiteral("cihaz_satiri_") + a.ayarlar->cihazId())
                             ->findChildren<QLabel *>())
    aMetinleri << l->text();
  EXPECT_TRUE(aMetinleri.contains(t("kurulum_cihaz_cevrimici"))) << aMetinleri.join(u'|').toStdString();
  EXPECT_EQ(secim->findChild<QRadioButton *>(QStringLiteral("cihaz_sec_") + bId), nullptr);
  // The one row is disabled, so nothing is chosen and there is nothing to continue with. Only A is
  // counted, 1 of 2, so the usage label is not orange and adding a device is possible.
  EXPECT_FALSE(secim->findChild<QPushButton *>("kurulum_cihaz_devam")->isEnabled());
  EXPECT_FALSE(secim->findChild<QLabel *>("cihaz_kullanim")->property("turuncu").toBool());
  EXPECT_EQ(secim->findChild<QLabel *>("cihaz_kullanim")->text(), QStringLiteral("2 içinden 1 cihaz kullanılıyor"));
  QTest::mouseClick(secim->findChild<QPushButton *>("kurulum_yeni_cihaz_ekle"), Qt::LeftButton);
  auto *adDialogu = dialogBekle(b.k, "cihaz_adi_dialogu");
  ASSERT_NE(adDialogu, nullptr);
  auto *adAlani = adDialogu->findChild<QLineEdit *>("cihaz_adi_alani");
  // The name is cleaned on saving: the outer spaces go and the tab is removed rather than turned
  // into a space, so "  Masa\tB  " becomes "MasaB".
  adAlani->setText(QStringLiteral("  Masa\tB  "));
  QTest::mouseClick(adDialogu->findChild<QPushButton *>("cihaz_adi_kaydet"), Qt::LeftButton);
  ASSERT_TRUE(b.sonrakiSayfada()) << b.sayfaHatasi().toStdString();
  EXPECT_EQ(b.ayarlar->cihazId(), bId);
  EXPECT_EQ(b.istemci->cihazId(), bId);
  EXPECT_EQ(b.ayarlar->cihazAdi(), QStringLiteral("MasaB"));
  EXPECT_EQ(b.ayarlar->kullaniciId(), kullaniciId);
  EXPECT_EQ(b.ayarlar->kullaniciAdi(), QStringLiteral("ab.c_1"));
  EXPECT_TRUE(test::tamamla(b.ayarlar->sifreDogru(kSifre)));
  EXPECT_TRUE(EslesmeAyarYedekServisi::geriYuklemeGerekli());
  EXPECT_TRUE(EslesmeAyarYedekServisi::sadeceKendi()); // a new device brings back own devices only
  EXPECT_EQ(b.depo->mantiksal(QStringLiteral("eslesme_geri_yukleme_sadece_kendi")), true);
  EXPECT_EQ(test::tamamla(b.istemci->cihazlarimSorgu()).cihazlar.size(), 2);
  // Byte for byte the photo that A stored, now in B's home folder, so it came by way of the
  // server.
  EXPECT_EQ(oku(ProfilFotoServisi::ornek.benimTamYolu()), aFoto);
  EXPECT_TRUE(b.ayarlar->profilFotoVar());
  ASSERT_EQ(b.k->hesap().digerCihazlar.size(), 1);
  EXPECT_EQ(b.k->hesap().digerCihazlar.first().cihazId, a.ayarlar->cihazId());
  // The name went to the server.
  EXPECT_TRUE(test::bekleKadar([&] {
    // The store is queried anew on each poll, because the page can move on before the server has
    // written the new name.
    return sunucuSorgu(sunucu.veri(), QStringLiteral("SELECT cihaz_adi FROM cihazlar WHERE cihaz_id = '%1'")
                                          .arg(bId)
                                          .toUtf8()
                                          .constData()) == QStringList{QStringLiteral("MasaB")};
  }));

  // ---- C finds the account full: removing B frees a place, and a new device takes a
  // fresh id and signs in again.
  Kurulum c(QStringLiteral("C"), sunucu.url());
  // Kept to show that this id is given up: C signs in with it while both places are taken.
  const QString cId = c.ayarlar->cihazId();
  c.yaz("kullanici_adi", QStringLiteral("ab.c_1"));
  c.yaz("sifre", kSifre);
  c.ileri();
  secim = dialogBekle<CihazSecimDialog>(c.k, "cihaz_secim_dialogu");
  ASSERT_NE(secim, nullptr) << c.sayfaHatasi().toStdString();
  // A and B make 2 of 2, so the label turns orange, the limit text appears and no new device can
  // be added until one is removed.
  EXPECT_TRUE(secim->findChild<QLabel *>("cihaz_kullanim")->property("turuncu").toBool());
  EXPECT_NE(secim->findChild<QLabel *>("cihaz_limit_metni"), nullptr);
  EXPECT_FALSE(secim->findChild<QPushButton *>("kurulum_yeni_cihaz_ekle")->isEnabled());
  QTest::mouseClick(secim->findChild<QToolButton *>(QStringLiteral("cihaz_sil_") + bId), Qt::LeftButton);
  // The question is a child of the device dialog, not of the wizard, so it is searched from there.
  auto *onay = dialogBekle(secim, "cihaz_sil_onay");
  ASSERT_NE(onay, nullptr);
  QTest::mouseClick(onay->findChild<QPushButton *>("soru_evet"), Qt::LeftButton);
  // The removal is a round trip to the server. The button is looked up on each poll instead of
  // keeping a pointer across the change of the list, and the dialog must have finished its work
  // before the next click.
  ASSERT_TRUE(test::bekleKadar([&] {
    auto *yeni = secim->findChild<QPushButton *>("kurulum_yeni_cihaz_ekle");
    return !secim->mesgul() && yeni && yeni->isEnabled();
  }));
  EXPECT_FALSE(secim->findChild<QLabel *>("cihaz_kullanim")->property("turuncu").toBool());
  EXPECT_EQ(secim->findChild<QToolButton *>(QStringLiteral("cihaz_sil_") + bId), nullptr);
  QTest::mouseClick(secim->findChild<QPushButton *>("kurulum_yeni_cihaz_ekle"), Qt::LeftButton);
  adDialogu = dialogBekle(c.k, "cihaz_adi_dialogu");
  ASSERT_NE(adDialogu, nullptr);
  // Saved without typing, so the name that the dialog offers is taken as it stands.
  QTest::mouseClick(adDialogu->findChild<QPushButton *>("cihaz_adi_kaydet"), Qt::LeftButton);
  ASSERT_TRUE(c.sonrakiSayfada()) << c.sayfaHatasi().toStdString();
  const QString cYeni = c.ayarlar->cihazId();
  EXPECT_NE(cYeni, cId);
  EXPECT_EQ(c.istemci->cihazId(), cYeni);
  EXPECT_TRUE(EslesmeAyarYedekServisi::sadeceKendi());
  // Both lists are sorted, so the order in which the server names the devices does not matter.
  // Equality also shows that B and C's first id are gone from the account.
  QStringList hesapCihazlari;
  for (const HesapCihaz &h : test::tamamla(c.istemci->cihazlarimSorgu()).cihazlar)
    hesapCihazlari << h.cihazId;
  hesapCihazlari.sort();
  QStringList beklenen{a.ayarlar->cihazId(), cYeni};
  beklenen.sort();
  EXPECT_EQ(hesapCihazlari, beklenen);
  // The server's output shows two sign-ins of C: one with the fresh id, and the one before it with
  // the first id, which met the full account.
  EXPECT_TRUE(sunucu.cikti().contains(QStringLiteral("giriş: ab.c_1 (") + cYeni + u')'));
  EXPECT_TRUE(sunucu.cikti().contains(QStringLiteral("giriş: ab.c_1 (") + cId + QStringLiteral(", cihaz sınırı dolu)")));

  // ---- A new device the server does not register (the freed place was taken meanwhile):
  // the page stays, with the warning.
  Kurulum d(QStringLiteral("D"), sunucu.url());
  d.yaz("kullanici_adi", QStringLiteral("ab.c_1"));
  d.yaz("sifre", kSifre);
  d.ileri();
  secim = dialogBekle<CihazSecimDialog>(d.k, "cihaz_secim_dialogu");
  ASSERT_NE(secim, nullptr);
  QTest::mouseClick(secim->findChild<QToolButton *>(QStringLiteral("cihaz_sil_") + cYeni), Qt::LeftButton);
  onay = dialogBekle(secim, "cihaz_sil_onay");
  ASSERT_NE(onay, nullptr);
  QTest::mouseClick(onay->findChild<QPushButton *>("soru_evet"), Qt::LeftButton);
  ASSERT_TRUE(test::bekleKadar([&] {
    auto *yeni = secim->findChild<QPushButton *>("kurulum_yeni_cihaz_ekle");
    return !secim->mesgul() && yeni && yeni->isEnabled();
  }));
  // C comes back in the freed place before D goes on.
  c.etkin();
  // C's client signs in directly, with no page involved, under the id that D has just removed.
  // With A that makes 2 of 2 again, while D's dialog still shows a free place.
  ASSERT_TRUE(test::tamamla(c.istemci->hesapGiris(QStringLiteral("ab.c_1"), kSifre)).ok);
  // The page's code goes through the global service pointers, so D has to be active again before
  // its dialog is clicked; otherwise the steps would run with C's services.
  d.etkin();
  const QString dId = d.ayarlar->cihazId();
  QTest::mouseClick(secim->findChild<QPushButton *>("kurulum_yeni_cihaz_ekle"), Qt::LeftButton);
  adDialogu = dialogBekle(d.k, "cihaz_adi_dialogu");
  ASSERT_NE(adDialogu, nullptr);
  QTest::mouseClick(adDialogu->findChild<QPushButton *>("cihaz_adi_kaydet"), Qt::LeftButton);
  // The page is not expected to change here, so the end of the busy state is the thing to wait
  // for.
  ASSERT_TRUE(test::bekleKadar([&] { return !d.mesgul(); }, 30000));
  EXPECT_EQ(d.k->sayfa(), KurulumEkrani::kHesapSayfasi);
  EXPECT_EQ(d.sayfaHatasi(), QStringLiteral("Yeni cihaz kaydedilemedi, tekrar deneyin."));
  // The failure is told twice: in the page's error line and in a short notice over the wizard.
  KisaBildirim *uyari = KisaBildirim::gorunen(d.k);
  ASSERT_NE(uyari, nullptr);
  EXPECT_EQ(uyari->text(), QStringLiteral("Yeni cihaz kaydedilemedi, tekrar deneyin."));
  EXPECT_NE(d.ayarlar->cihazId(), dId); // the fresh id stays for the retry
}

TEST(KurulumHesap, HataliGirdilerMesajlariylaVeHicbirSeyYazilmaz) {
  TestOrtami o;
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  // Taken names, e-mail and phone: an account made by a plain client.
  {
    // A separate scope, so that this client's stores and home folder are gone before the
    // installation under test is built.
    test::GeciciEv ev;
    TercihDeposu depo(ev.yol() + "/t.json");
    GizliDepo gizli(QStringLiteral("kavilo-test"), ev.yol() + "/g.json");
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = sunucu.url();
    s.caDosyasi = test::sinyalSertifikasi();
    s.pingAraligiMs = 0;
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    InternetEslesmeServisi x(QStringLiteral("X"), QStringLiteral("0123456789abcdef0123456789abcdef"), QString(),
                             QString(), QString(), QStringLiteral("pc"), depo, gizli, s);
    test::tamamla(x.baslat());
    // These three values are the ones that the server's refusals further down collide with: the
    // name "ali", its e-mail and the phone number in international form.
    ASSERT_TRUE(test::tamamla(x.hesapOlustur(QStringLiteral("ali@ornek.com"), QStringLiteral("ali"), kSifre,
                                             QStringLiteral("+905321234567")))
                    .ok);
    test::tamamla(x.durdur());
  }
  Kurulum a(QStringLiteral("A"), sunucu.url());
  const QString tercihler = a.ev.filePath(QStringLiteral("tercihler.json"));
  test::olaylariIsle(50);
  // Taken after a short event run, so that writes still pending from the start are not mistaken
  // for later changes.
  const QByteArray once = oku(tercihler);
  a.kayitModu();
  // The field rules: each refusal keeps the page and sends nothing.
  struct Alan {
    const char *kullanici, *eposta, *sifre, *tekrar;
    const char *alan, *hata;
  };
  // Each row breaks one rule and keeps the other fields valid, so the message can come from that
  // rule only. "ab" has 2 characters and "abcdefghijklmnopqrstu" 21, both outside the allowed
  // length; "a@b" has no dot in its domain; "guclu1sifre" lacks a capital; "Guclu1sifrf" differs
  // from the password in its last letter.
  const Alan alanlar[] = {
      {"Ayşe", "a@b.co", "Guclu1sifre", "Guclu1sifre", "kullanici_adi", "kurulum_kullanici_adi_turkce"},
      {"a b", "a@b.co", "Guclu1sifre", "Guclu1sifre", "kullanici_adi", "kurulum_kullanici_adi_turkce"},
      {"ab", "a@b.co", "Guclu1sifre", "Guclu1sifre", "kullanici_adi", "kurulum_kullanici_adi_format"},
      {"abcdefghijklmnopqrstu", "a@b.co", "Guclu1sifre", "Guclu1sifre", "kullanici_adi", "kurulum_kullanici_adi_format"},
      {"veli", "a@b", "Guclu1sifre", "Guclu1sifre", "eposta", "kurulum_eposta_gecersiz"},
      {"veli", "a@b.co", "guclu1sifre", "guclu1sifre", "sifre", "kurulum_sifre_kural"},
      {"veli", "a@b.co", "Guclu1sifre", "Guclu1sifrf", "sifre_tekrar", "kurulum_sifre_uyumsuz"},
  };
  for (const Alan &d : alanlar) {
    SCOPED_TRACE(d.kullanici);
    // UTF-8 because of the "ş" in "Ayşe"; the other columns hold ASCII.
    a.yaz("kullanici_adi", QString::fromUtf8(d.kullanici));
    a.yaz("eposta", QString::fromLatin1(d.eposta));
    a.yaz("sifre", QString::fromLatin1(d.sifre));
    a.yaz("sifre_tekrar", QString::fromLatin1(d.tekrar));
    a.ileri();
    EXPECT_EQ(a.alanHatasi(d.alan), t(d.hata));
    // Read directly after the click with no wait for an answer: a field error stops the page
    // before it starts any work.
    EXPECT_FALSE(a.mesgul());
    EXPECT_EQ(a.k->sayfa(), KurulumEkrani::kHesapSayfasi);
  }
  // The user name is checked while typed.
  a.yaz("kullanici_adi", QStringLiteral("Ayşe"));
  EXPECT_EQ(a.alanHatasi("kullanici_adi"), t("kurulum_kullanici_adi_turkce"));
  // Valid fields without a photo; a file that is no image changes nothing.
  a.yaz("kullanici_adi", QStringLiteral("veli"));
  a.yaz("eposta", QStringLiteral("veli@ornek.com"));
  a.yaz("sifre", kSifre);
  a.yaz("sifre_tekrar", kSifre);
  a.ileri();
  // The missing photo belongs to no single field, so it appears as the page's error, and only once
  // the fields themselves are valid.
  EXPECT_EQ(a.sayfaHatasi(), t("kurulum_foto_gerekli"));
  const QString metinDosyasi = a.ev.filePath(QStringLiteral("resim_degil.jpg"));
  {
    QFile f(metinDosyasi);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bu bir resim değil");
  }
  a.fotoKoy(metinDosyasi);
  // A refused file gives no state to wait for, so the test lets a fixed time pass and then checks
  // that nothing was taken over.
  test::olaylariIsle(300);
  EXPECT_FALSE(a.k->hesap().fotoYolu.has_value());
  EXPECT_FALSE(QFile::exists(ProfilFotoServisi::ornek.benimTamYolu()));
  // Byte for byte the snapshot from before the first input, so neither the refused fields nor the
  // bad file changed the preferences.
  EXPECT_EQ(oku(tercihler), once);
  EXPECT_EQ(a.sayfaHatasi(), t("kurulum_foto_gerekli")) << "no photo yet: the error stays";
  // The phone status line.
  auto *telefon = a.bul<QLineEdit>("telefon_metni");
  auto *durum = a.bul<QLabel>("kurulum_telefon_durumu");
  ASSERT_NE(telefon, nullptr);
  EXPECT_EQ(durum->text(), QString());
  // The status follows the typing, without a press on the continue button: two digits are already
  // reported as an invalid number.
  QTest::keyClicks(telefon, QStringLiteral("12"));
  EXPECT_EQ(durum->text(), t("kurulum_telefon_gecersiz"));
  // The spaces are dropped and the leading 0 gives way to +90, so "0532 123 45 67" becomes
  // "+905321234567", the number that the first account holds.
  telefon->setText(QStringLiteral("0532 123 45 67"));
  EXPECT_EQ(durum->text(), QStringLiteral("+905321234567"));
  // The server's refusals, each with its key; nothing stored.
  a.fotoKoy(jpegYap(a.ev.path()));
  ASSERT_TRUE(test::bekleKadar([&] { return a.k->hesap().fotoYolu.has_value(); }));
  test::olaylariIsle(30);
  EXPECT_EQ(a.sayfaHatasi(), QString()) << "the photo chosen: its error is gone";
  a.etkin();
  // A new baseline, taken after the photo was accepted, so that the comparisons below concern the
  // refused registrations alone.
  const QByteArray fotolu = oku(tercihler);
  struct Ret {
    const char *kullanici, *eposta, *telefon, *hata;
  };
  const Ret retler[] = {
      {"ali", "veli@ornek.com", "", "ayarlar_kullanici_adi_alinmis"},
      {"veli", "ALI@ornek.com", "", "kurulum_eposta_alinmis"},
      {"veli", "veli@ornek.com", "0532 123 45 67", "kurulum_telefon_alinmis"},
  };
  for (const Ret &r : retler) {
    SCOPED_TRACE(r.hata);
    a.yaz("kullanici_adi", QString::fromLatin1(r.kullanici));
    a.yaz("eposta", QString::fromLatin1(r.eposta));
    telefon = a.bul<QLineEdit>("telefon_metni");
    telefon->setText(QString::fromLatin1(r.telefon));
    a.ileri();
    // Unlike the field rules, these refusals come from the server, so the test has to wait for the
    // page to become idle and show a message.
    ASSERT_TRUE(test::bekleKadar([&] { return !a.mesgul() && !a.sayfaHatasi().isEmpty(); }, 20000));
    EXPECT_EQ(a.sayfaHatasi(), t(r.hata));
    EXPECT_EQ(a.k->sayfa(), KurulumEkrani::kHesapSayfasi);
    EXPECT_EQ(a.bul<QLineEdit>("kurulum_hesap_kullanici_adi")->text(), QString::fromLatin1(r.kullanici));
  }
  EXPECT_EQ(oku(tercihler), fotolu);
  EXPECT_FALSE(a.ayarlar->hesapVar());
  // A wrong password at sign-in.
  a.tikla("kurulum_mod_giris");
  EXPECT_EQ(a.sayfaHatasi(), QString()); // the mode change cleared it
  a.yaz("kullanici_adi", QStringLiteral("ali"));
  a.yaz("sifre", QStringLiteral("Yanlis123"));
  a.ileri();
  ASSERT_TRUE(test::bekleKadar([&] { return !a.mesgul() && !a.sayfaHatasi().isEmpty(); }, 20000));
  EXPECT_EQ(a.sayfaHatasi(), t("kurulum_giris_hatali"));
  EXPECT_EQ(oku(tercihler), fotolu);
  // The password never reached a log line, the page or the preferences.
  EXPECT_FALSE(sunucu.cikti().contains(kSifre));
  EXPECT_FALSE(sunucu.cikti().contains(QStringLiteral("Yanlis123")));
}

TEST(KurulumHesap, SunucuYokkenGirisVeKayitBaglantiHatasi) {
  TestOrtami o;
  // The client's waiting time runs on this clock, which moves only when the test advances it, so
  // the timeout is reached without really waiting for it.
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  // A client whose server never answers: it waits for its connection and gives up.
  Kurulum a(QStringLiteral("A"), QStringLiteral("wss://127.0.0.1:9"), false);
  const QString tercihler = a.ev.filePath(QStringLiteral("tercihler.json"));
  test::olaylariIsle(50);
  const QByteArray once = oku(tercihler);
  // Advances at most 40 times 500 ms, 20 seconds of fake time, and stops once the page is idle.
  // Events run between the steps because the waiting code has to resume and set its next timer
  // before more time passes; one large jump would not give it that chance.
  const auto bekleVeIlerlet = [&] {
    for (int i = 0; i < 40 && a.mesgul(); ++i) {
      saat.ilerlet(500);
      test::olaylariIsle(5);
    }
  };
  a.yaz("kullanici_adi", QStringLiteral("ali"));
  a.yaz("sifre", kSifre);
  a.ileri();
  // The busy state has to be there right after the click, before any time passes: the bar shows
  // and the button is off, which prevents a second submission.
  EXPECT_TRUE(a.mesgul());
  EXPECT_TRUE(a.bul<QProgressBar>("kurulum_hesap_mesgul")->isVisibleTo(a.sayfa()));
  EXPECT_FALSE(a.bul<QPushButton>("kurulum_hesap_ileri")->isEnabled());
  bekleVeIlerlet();
  ASSERT_FALSE(a.mesgul());
  // A sign-in without a connection gives the same message as a wrong password. Registration,
  // below, has a message of its own for the missing connection.
  EXPECT_EQ(a.sayfaHatasi(), t("kurulum_giris_hatali"));
  EXPECT_EQ(a.bul<QLineEdit>("kurulum_hesap_kullanici_adi")->text(), QStringLiteral("ali"));
  EXPECT_TRUE(a.bul<QPushButton>("kurulum_hesap_ileri")->isEnabled());
  // Registering: "kurulum_baglanti_yok".
  a.kayitModu();
  a.yaz("kullanici_adi", QStringLiteral("veli"));
  a.yaz("eposta", QStringLiteral("veli@ornek.com"));
  a.yaz("sifre", kSifre);
  a.yaz("sifre_tekrar", kSifre);
  a.fotoKoy(jpegYap(a.ev.path()));
  ASSERT_TRUE(test::bekleKadar([&] { return a.k->hesap().fotoYolu.has_value(); }));
  test::olaylariIsle(30);
  EXPECT_EQ(a.sayfaHatasi(), QString()) << "the photo chosen: its error is gone";
  a.etkin();
  const QByteArray fotolu = oku(tercihler);
  a.ileri();
  bekleVeIlerlet();
  ASSERT_FALSE(a.mesgul());
  EXPECT_EQ(a.sayfaHatasi(), t("kurulum_baglanti_yok"));
  EXPECT_EQ(a.k->sayfa(), KurulumEkrani::kHesapSayfasi);
  EXPECT_EQ(oku(tercihler), fotolu);
  EXPECT_EQ(once.isEmpty(), fotolu.isEmpty());
}

// The dialog is built directly from a list made up here, without the wizard. The client is real
// and its account has one device, `ben`, so the other ids exist in the list but not on the
// server's side of this account.
TEST(KurulumHesap, CihazSecimDialoguSilmeReddiVeBaslangicSecimi) {
  TestOrtami o;
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  Kurulum a(QStringLiteral("A"), sunucu.url());
  ASSERT_TRUE(test::tamamla(a.istemci->hesapOlustur(QStringLiteral("a@ornek.com"), QStringLiteral("ayse"), kSifre, {})).ok);
  const QString ben = a.istemci->cihazId();
  const QString yabanci = QStringLiteral("ffffffffffffffffffffffffffffffff");
  // The first flag marks an entry with this installation's hardware, the second one that is
  // online. So `ben` matches and is online, the second device does neither, and the third has the
  // same hardware but is another, offline entry.
  const QList<HesapCihaz> liste = {{ben, QStringLiteral("Masa"), QStringLiteral("pc"), true, true},
                                   {yabanci, QStringLiteral("Başkası"), QStringLiteral("android"), false, false},
                                   {QStringLiteral("cccccccccccccccccccccccccccccccc"), QStringLiteral("Eski"),
                                    QStringLiteral("pc"), true, false}};
  // Recognised: the highlighted row is chosen and continue is on at once.
  CihazSecimDialog d(QStringLiteral("Masa"), liste, 2, ben, true, a.istemci.get(), &a.pencere);
  // The task is kept instead of awaited, so that the test can work with the open dialog. It
  // finishes after the continue button is pressed, further down.
  auto bekleme = d.sor();
  test::olaylariIsle(50);
  EXPECT_EQ(d.secili(), ben);
  EXPECT_TRUE(d.findChild<QPushButton *>("kurulum_cihaz_devam")->isEnabled());
  // A copy of this hardware cannot be chosen; it is marked and removed without asking.
  EXPECT_FALSE(d.findChild<QRadioButton *>(QStringLiteral("cihaz_sec_cccccccccccccccccccccccccccccccc"))->isEnabled());
  EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("cihaz_alt_cccccccccccccccccccccccccccccccc"))->text(),
            t("kurulum_cihaz_kopya"));
  EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("cihaz_alt_") + yabanci)->text(), QStringLiteral("Android"));
  // A device of another account: the server refuses, the list stays.
  arkaPlandaBaslat(d.sil(yabanci, false), QStringLiteral("test"));
  // The refusal is visible only as a short notice over the dialog; the dialog must also be idle
  // again before its rows are checked.
  ASSERT_TRUE(test::bekleKadar([&] { return KisaBildirim::gorunen(&d) != nullptr && !d.mesgul(); }, 20000));
  EXPECT_EQ(KisaBildirim::gorunen(&d)->text(), QStringLiteral("Cihaz silinemedi, tekrar deneyin"));
  EXPECT_NE(d.findChild<QToolButton *>(QStringLiteral("cihaz_sil_") + yabanci), nullptr);
  QTest::mouseClick(d.findChild<QPushButton *>("kurulum_cihaz_devam"), Qt::LeftButton);
  test::tamamla(std::move(bekleme));
  EXPECT_EQ(d.cevap(), ben);
  // Not recognised: the one offline device of this name (another case, spaces) is chosen.
  const QList<HesapCihaz> ikinci = {{QStringLiteral("dddddddddddddddddddddddddddddddd"), QStringLiteral(" MASA "),
                                     QStringLiteral("pc"), false, false},
                                    {QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"), QStringLiteral("Tel"),
                                     QStringLiteral("android"), false, false}};
  // The names match after trimming and without regard to case: "masa" and " MASA ". The dialog is
  // never shown here, so the choice is already made when it is constructed.
  CihazSecimDialog d2(QStringLiteral("masa"), ikinci, 2, ben, false, a.istemci.get(), &a.pencere);
  EXPECT_EQ(d2.secili(), QStringLiteral("dddddddddddddddddddddddddddddddd"));
  EXPECT_EQ(d2.findChild<QLabel *>(QStringLiteral("cihaz_alt_dddddddddddddddddddddddddddddddd"))->text(),
            t("kurulum_cihaz_ayni_model"));
  // At the limit, with no entry made for this installation.
  EXPECT_TRUE(d2.findChild<QLabel *>("cihaz_kullanim")->property("turuncu").toBool());
  // Two entries at a limit of 2 and `ben` not among them: there is no place for this installation,
  // so the button stays off.
  EXPECT_FALSE(d2.findChild<QPushButton *>("kurulum_yeni_cihaz_ekle")->isEnabled());
}

// This dialog is given no client and contacts no server. It only collects a choice and marks for
// removal, and hands both back in `cevap()` for the caller to carry out.
TEST(KurulumHesap, GirisCihazSecimDialoguIsaretlerVeYeniCihaz) {
  TestOrtami o;
  QWidget ust;
  ust.resize(600, 600);
  ust.show();
  // The first entry has this hardware and is online; the second has no device type, which the
  // dialog shows as "?".
  const QList<HesapCihaz> liste = {{QStringLiteral("p1"), QStringLiteral("Masa"), QStringLiteral("pc"), true, true},
                                   {QStringLiteral("t1"), QStringLiteral("Tel"), QString(), false, false}};
  {
    // An online device recognised by its hardware is still the candidate, chosen at once.
    GirisCihazSecimDialog d(liste, 2, QStringLiteral("Masa"), &ust);
    EXPECT_EQ(d.aday(), QStringLiteral("p1"));
    EXPECT_EQ(d.secili(), QStringLiteral("p1"));
    EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("cihaz_alt_p1"))->text(), t("kurulum_cihaz_donanim_eslesti"));
    EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("cihaz_alt_t1"))->text(), QStringLiteral("?"));
    EXPECT_TRUE(d.limitDoldu());
    EXPECT_EQ(d.findChild<QLabel *>("cihaz_kullanim")->text(), QStringLiteral("2 içinden 2 cihaz kullanılıyor"));
    // Marking the chosen device clears the choice; unmarking brings nothing back.
    d.isaretDegistir(QStringLiteral("p1"));
    // A marked device no longer counts toward the limit, 2 - 1 = 1 of 2, so there is room again.
    // Its choice is dropped because a device cannot be both taken over and removed.
    test::olaylariIsle(20);
    EXPECT_EQ(d.secili(), std::nullopt);
    EXPECT_FALSE(d.findChild<QPushButton *>("kurulum_cihaz_devam")->isEnabled());
    EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("cihaz_alt_p1"))->text(), t("kurulum_cihaz_silinecek"));
    EXPECT_FALSE(d.limitDoldu());
    d.isaretDegistir(QStringLiteral("p1"));
    test::olaylariIsle(20);
    EXPECT_EQ(d.isaretli(), QStringList());
    EXPECT_TRUE(d.limitDoldu());
  }
  // Both answers to the question start from a fresh dialog, since the "yes" answer closes it.
  for (const bool evet : {false, true}) {
    SCOPED_TRACE(evet);
    // At the limit with an unmarked candidate the new-device button asks about it.
    GirisCihazSecimDialog d(liste, 2, QStringLiteral("Masa"), &ust);
    auto bekleme = d.sor();
    test::olaylariIsle(20);
    auto *yeni = d.findChild<QPushButton *>("kurulum_yeni_cihaz_ekle");
    ASSERT_TRUE(yeni->isEnabled());
    QTest::mouseClick(yeni, Qt::LeftButton);
    auto *soru = dialogBekle(&d, "cihaz_eski_sil_onay");
    ASSERT_NE(soru, nullptr);
    QTest::mouseClick(soru->findChild<QPushButton *>(evet ? "soru_evet" : "soru_hayir"), Qt::LeftButton);
    test::olaylariIsle(50);
    if (evet) {
      test::tamamla(std::move(bekleme));
      ASSERT_TRUE(d.cevap().has_value());
      // An empty id stands for a new device. The candidate "p1" is returned as a device to remove,
      // although the user did not mark it by hand; answering yes did that.
      EXPECT_EQ(d.cevap()->cihazId, QString());
      EXPECT_EQ(d.cevap()->silinecekler, QStringList{QStringLiteral("p1")});
    } else {
      EXPECT_TRUE(d.isVisible());
      EXPECT_FALSE(d.cevap().has_value());
      // After "no" the dialog stays open without an answer, so the test has to close it; otherwise
      // the task from `sor()` would not end and the wait below would not return.
      d.done(QDialog::Rejected);
      test::tamamla(std::move(bekleme));
    }
  }
}

namespace {

// The Google path on the real page: the server given the independent provider's issuer,
// the provider's `picture` at nginx, and the tests' browser following the address.
struct GoogleOrtami {
  // The provider stands before the server because members are destroyed in reverse order: the
  // server goes first, then nginx, then the provider it was configured with.
  test::GoogleSaglayici saglayici;
  std::unique_ptr<test::NginxSunucusu> nginx;
  std::unique_ptr<test::SinyalSunucusuSureci> sunucu;
  QString resimAdresi;
  bool hazir = false;
  GoogleOrtami() {
    // When a needed program is missing the constructor returns early, `hazir` stays false, and the
    // tests skip themselves instead of failing.
    if (!saglayici.var())
      return;
    nginx = std::make_unique<test::NginxSunucusu>();
    if (!nginx->calisiyor())
      return;
    QImage r(300, 300, QImage::Format_RGB32);
    r.fill(QColor(30, 120, 200));
    QByteArray b;
    QBuffer t(&b);
    t.open(QIODevice::WriteOnly);
    r.save(&t, "JPG");
    // The picture is stored under "p=s512-c", while the identity names "p=s96-c", which is not put
    // there. A photo therefore arrives only if the address is changed to the larger size before it
    // is fetched.
    nginx->dosyaKoy(QStringLiteral("p=s512-c"), b);
    resimAdresi = QStringLiteral("http://127.0.0.1:%1/medya/p=s96-c").arg(nginx->port());
    sunucu = std::make_unique<test::SinyalSunucusuSureci>(
        QStringList{QStringLiteral("--oidc-saglayici"), saglayici.yayinci(), QStringLiteral("--oidc-istemci"),
                    QString::fromLatin1(test::GoogleSaglayici::kIstemci)});
    hazir = sunucu->baslat();
    // The page shows its Google button only when the provider's settings are present, so this has
    // to happen before an installation is built.
    saglayici.ortamiKur();
  }
  // Sets the claims for the sign-ins that follow. The same `sub` used again is the same person to
  // the server, which is how B and C meet the account that A made.
  void kimlik(const char *sub, const char *eposta) {
    saglayici.iddialar({{"sub", sub}, {"email", eposta}, {"email_verified", true}, {"picture", resimAdresi}});
  }
};

// The theme's suffix is part of `ad`, as in "kurulum_google_sifre_koyu.png", so the light and the
// dark run do not overwrite each other's pictures.
void goruntuKaydet(QWidget *w, const QString &ad) {
  const QImage resim = w->grab().toImage();
  ASSERT_FALSE(resim.isNull());
  EXPECT_TRUE(resim.save(QDir(test::ciktiKlasoru()).filePath(QStringLiteral("kurulum_google_%1.png").arg(ad))));
}

} // namespace

// The look of the run: the light or the dark scheme, the light one again afterwards.
struct TemaKapsami {
  explicit TemaKapsami(Parlaklik p) { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p)); }
  ~TemaKapsami() { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), Parlaklik::acik)); }
};

// The first half of the parameter names the run and ends the picture file names, the second is the
// scheme to apply.
class KurulumGoogle : public ::testing::TestWithParam<std::pair<const char *, Parlaklik>> {};

INSTANTIATE_TEST_SUITE_P(Temalar, KurulumGoogle,
                         ::testing::Values(std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}),
                         [](const auto &bilgi) { return std::string(bilgi.param.first); });

TEST_P(KurulumGoogle, KayitGirisVeBilgiDialoguGercekSaglayiciyla) {
  TestOrtami o;
  TemaKapsami tema(GetParam().second);
  const QString ek = QString::fromLatin1(GetParam().first);
  GoogleOrtami g;
  if (!g.hazir)
    GTEST_SKIP() << "node, oauth2-mock-server ya da nginx yok: Google yolu testi atlandı";

  // ---- A, in register mode with a user name typed, signs up with Google: the
  // completion dialog keeps that name, the photo comes from the identity, and the new
  // account is linked.
  g.kimlik("g-ali", "ali@ornek.com");
  Kurulum a(QStringLiteral("A"), g.sunucu->url());
  a.kayitModu();
  a.yaz("kullanici_adi", QStringLiteral("ozel.ad"));
  a.yaz("cihaz_adi", QStringLiteral("Masa A"));
  ASSERT_NE(a.bul<QPushButton>("kurulum_google"), nullptr);
  a.tikla("kurulum_google");
  auto *tamamla = dialogBekle<QDialog>(a.k, "kurulum_google_tamamla");
  ASSERT_NE(tamamla, nullptr) << a.sayfaHatasi().toStdString();
  EXPECT_EQ(a.k->hesap().eposta, QStringLiteral("ali@ornek.com"));
  // A name typed in register mode is kept. In sign-in mode, tested further down, the suggestion
  // from the e-mail replaces it.
  EXPECT_EQ(tamamla->findChild<QLineEdit *>("tamamla_kullanici_adi")->text(), QStringLiteral("ozel.ad"));
  ASSERT_TRUE(test::bekleKadar([&] { return a.k->hesap().fotoYolu.has_value(); }));
  EXPECT_FALSE(a.k->hesap().giris);
  goruntuKaydet(tamamla, QStringLiteral("tamamlama_") + ek);
  // A weak password is refused in the dialog, which stays.
  tamamla->findChild<QLineEdit *>("tamamla_sifre")->setText(QStringLiteral("kisa"));
  QTest::mouseClick(tamamla->findChild<QPushButton *>("kurulum_google_tamamla_kaydet"), Qt::LeftButton);
  test::olaylariIsle(30);
  EXPECT_TRUE(tamamla->isVisible());
  EXPECT_TRUE(tamamla->findChild<QLabel *>("tamamla_sifre_hata")->isVisibleTo(tamamla));
  tamamla->findChild<QLineEdit *>("tamamla_sifre")->setText(kSifre);
  tamamla->findChild<QLineEdit *>("tamamla_sifre_tekrar")->setText(kSifre);
  QTest::mouseClick(tamamla->findChild<QPushButton *>("kurulum_google_tamamla_kaydet"), Qt::LeftButton);
  ASSERT_TRUE(a.sonrakiSayfada()) << a.sayfaHatasi().toStdString();
  EXPECT_EQ(a.ayarlar->kullaniciAdi(), QStringLiteral("ozel.ad"));
  EXPECT_EQ(a.ayarlar->eposta(), QStringLiteral("ali@ornek.com"));
  EXPECT_TRUE(a.ayarlar->profilFotoVar());
  const QString kullaniciId = a.ayarlar->kullaniciId();
  // One link row, holding the id of A's new account.
  EXPECT_EQ(sunucuSorgu(g.sunucu->veri(), "SELECT hesap_id FROM kimlik_baglari"), QStringList{kullaniciId});
  a.etkin();
  const std::optional<QJsonObject> durum = test::tamamla(a.istemci->hesapDurumSorgu());
  ASSERT_TRUE(durum);
  EXPECT_TRUE(durum->value(QStringLiteral("googleBagli")).toBool());

  // ---- B signs in with the same identity on another home: no information dialog in
  // sign-in mode, the device choice, then the password; nothing is linked again.
  Kurulum b(QStringLiteral("B"), g.sunucu->url());
  b.tikla("kurulum_google");
  auto *secim = dialogBekle<GirisCihazSecimDialog>(b.k, "giris_cihaz_secim_dialogu");
  ASSERT_NE(secim, nullptr) << b.sayfaHatasi().toStdString();
  EXPECT_EQ(b.k->findChild<QDialog *>("kurulum_google_kayitli"), nullptr);
  EXPECT_TRUE(b.k->hesap().giris);
  EXPECT_EQ(b.k->hesap().kullaniciAdi, QStringLiteral("ozel.ad"));
  EXPECT_TRUE(b.k->hesap().googleBagli);
  // The Google identity finds the account, but the password is still asked for after the device
  // choice; B joins as a new device.
  QTest::mouseClick(secim->findChild<QPushButton *>("kurulum_yeni_cihaz_ekle"), Qt::LeftButton);
  auto *sifre = dialogBekle<QDialog>(b.k, "kurulum_sifre_dialogu");
  ASSERT_NE(sifre, nullptr);
  auto *devam = sifre->findChild<QPushButton *>("kurulum_sifre_devam");
  EXPECT_FALSE(devam->isEnabled());
  QTest::keyClicks(sifre->findChild<QLineEdit *>("kurulum_sifre_dialog_alan"), kSifre);
  EXPECT_TRUE(devam->isEnabled());
  goruntuKaydet(sifre, QStringLiteral("sifre_") + ek);
  QTest::mouseClick(devam, Qt::LeftButton);
  auto *adDialogu = dialogBekle(b.k, "cihaz_adi_dialogu");
  ASSERT_NE(adDialogu, nullptr) << b.sayfaHatasi().toStdString();
  QTest::mouseClick(adDialogu->findChild<QPushButton *>("cihaz_adi_kaydet"), Qt::LeftButton);
  ASSERT_TRUE(b.sonrakiSayfada()) << b.sayfaHatasi().toStdString();
  EXPECT_EQ(b.ayarlar->kullaniciId(), kullaniciId);
  // Still one link: signing in with an identity that is already linked adds no second row.
  EXPECT_EQ(sunucuSorgu(g.sunucu->veri(), "SELECT count(*) FROM kimlik_baglari"), QStringList{QStringLiteral("1")});

  // ---- C, in register mode with that identity: the information dialog comes first.
  Kurulum c(QStringLiteral("C"), g.sunucu->url());
  c.kayitModu();
  c.tikla("kurulum_google");
  auto *bilgi = dialogBekle<QDialog>(c.k, "kurulum_google_kayitli");
  ASSERT_NE(bilgi, nullptr) << c.sayfaHatasi().toStdString();
  EXPECT_TRUE(c.k->hesap().giris);
  goruntuKaydet(bilgi, QStringLiteral("bilgi_") + ek);
  QTest::mouseClick(bilgi->findChild<QPushButton *>("kurulum_google_kayitli_tamam"), Qt::LeftButton);
  // The account is full (A and B): the device choice; closing the password prompt
  // leaves the user on the sign-in form with the name filled in.
  auto *cSecim = dialogBekle<GirisCihazSecimDialog>(c.k, "giris_cihaz_secim_dialogu");
  ASSERT_NE(cSecim, nullptr);
  // Marking B makes room in the full account before the new-device button is pressed, so the
  // password prompt follows directly.
  cSecim->isaretDegistir(b.ayarlar->cihazId());
  test::olaylariIsle(30);
  QTest::mouseClick(cSecim->findChild<QPushButton *>("kurulum_yeni_cihaz_ekle"), Qt::LeftButton);
  auto *cSifre = dialogBekle<QDialog>(c.k, "kurulum_sifre_dialogu");
  ASSERT_NE(cSifre, nullptr);
  QTest::mouseClick(cSifre->findChild<QPushButton *>("kurulum_sifre_iptal"), Qt::LeftButton);
  test::olaylariIsle(50);
  EXPECT_EQ(c.k->sayfa(), KurulumEkrani::kHesapSayfasi);
  // A present but empty id means that a new device was chosen, which differs from no choice at
  // all. The choice and the mark on B are remembered for the sign-in that the user can still
  // finish on the form.
  EXPECT_EQ(c.k->hesap().onSecim, std::optional<QString>(QString()));
  EXPECT_EQ(c.k->hesap().silinecekler, QStringList{b.ayarlar->cihazId()});
  EXPECT_EQ(c.bul<QLineEdit>("kurulum_hesap_kullanici_adi")->text(), QStringLiteral("ozel.ad"));
}

TEST_P(KurulumGoogle, HesapsizKimlikKayitModunaGecerAyarsizDugmeYok) {
  TestOrtami o;
  TemaKapsami tema(GetParam().second);
  const QString ek = QString::fromLatin1(GetParam().first);
  GoogleOrtami g;
  if (!g.hazir)
    GTEST_SKIP() << "node, oauth2-mock-server ya da nginx yok: Google yolu testi atlandı";
  g.kimlik("g-veli", "Veli.Can+x@ornek.com");
  Kurulum a(QStringLiteral("A"), g.sunucu->url());
  // Sign-in mode with a name typed: no account → the message, register mode, the
  // suggestion in place of the name, and the completion dialog.
  a.yaz("kullanici_adi", QStringLiteral("baskasi"));
  goruntuKaydet(a.sayfa(), QStringLiteral("sayfa_saglayicili_") + ek);
  a.tikla("kurulum_google");
  auto *tamamla = dialogBekle<QDialog>(a.k, "kurulum_google_tamamla");
  ASSERT_NE(tamamla, nullptr);
  EXPECT_FALSE(a.k->hesap().giris);
  // The suggestion comes from the part of the address before the "@": "Veli.Can+x" is put in lower
  // case, the dot stays and the "+" is left out, giving "veli.canx". It replaces the typed
  // "baskasi".
  EXPECT_EQ(a.k->hesap().kullaniciAdi, QStringLiteral("veli.canx"));
  KisaBildirim *bildirim = KisaBildirim::gorunen(a.k);
  ASSERT_NE(bildirim, nullptr);
  EXPECT_EQ(bildirim->text(), t("kurulum_google_hesap_yok"));
  // Cancelled: the page stays in register mode with the Google data, for the user to finish.
  QTest::mouseClick(tamamla->findChild<QPushButton *>("kurulum_google_tamamla_iptal"), Qt::LeftButton);
  test::olaylariIsle(50);
  EXPECT_EQ(a.k->sayfa(), KurulumEkrani::kHesapSayfasi);
  // Unlike the suggested user name, the e-mail keeps its spelling, capitals and "+" included.
  EXPECT_EQ(a.bul<QLineEdit>("kurulum_hesap_eposta")->text(), QStringLiteral("Veli.Can+x@ornek.com"));
  EXPECT_TRUE(a.k->hesap().googleBelirteci.has_value());
  // Without the provider's settings: no Google button in either mode.
  test::GoogleSaglayici::ortamiKaldir();
  // Built after the provider's settings were removed, because the earlier page already has its
  // button. The client is not started, as only the page's content is checked.
  Kurulum b(QStringLiteral("B"), g.sunucu->url(), false);
  EXPECT_EQ(b.bul<QPushButton>("kurulum_google"), nullptr);
  goruntuKaydet(b.sayfa(), QStringLiteral("sayfa_saglayicisiz_") + ek);
  b.kayitModu();
  EXPECT_EQ(b.bul<QPushButton>("kurulum_google"), nullptr);
}
