// The settings flows against one real kavilo-sunucu on a loopback port, with a
// temporary home, real preferences and a real database, driven through the dialogs'
// widgets: the user name and the phone (stored only after the server took them, both
// of the server's codes read), the device name's journey to three paired devices, the
// account deletion (one request for two Enters, then the wipe), the phone-required
// dialog whose server stops while it saves, start at login and the diagnostics row.

#include "destek/google_saglayici.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "ekranlar/ayarlar/ayarlar_akislari.h"
#include "ekranlar/ayarlar/ayarlar_dialoglari.h"
#include "ekranlar/ayarlar/ayarlar_ekrani.h"
#include "ekranlar/ayarlar/ayarlar_satirlari.h"
#include "ekranlar/ayarlar/bildirim_sesi_dialogu.h"
#include "ekranlar/ayarlar/hesap_tamamlama.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/indirme_sunuculari.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/bildirim_sesi_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/log/tani_debug_yardimcisi.h"
#include "servisler/uygulama/donanim_kimlik_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

using namespace kavilo;

namespace {

// Kurulum signs up with this password and the tests type it again as the right one, so both sides
// have to use the constant.
const QString kSifre = QStringLiteral("Guclu1sifre");

// Expected texts are looked up by key, so the checks compare with the loaded language instead of
// fixed wording.
QString t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

// Reads the server's own database file from the test process, so a check sees what the server
// stored and not what the client believes. Returns the first column of each row as text; a failed
// open or prepare gives an empty list as well.
QStringList sunucuSorgu(const QString &veri, const char *sql) {
  QStringList sonuc;
  sqlite3 *d = nullptr;
  if (sqlite3_open_v2(veri.toUtf8().constData(), &d, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // The server may be writing at this moment. With the timeout a read waits up to two seconds
    // for the lock instead of failing at once with a busy error.
    sqlite3_busy_timeout(d, 2000);
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(d, sql, -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW)
        sonuc << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
      sqlite3_finalize(s);
    }
  }
  // Reached after a failed open too, since SQLite can hand back a handle that still has to be
  // closed. Closing a null handle does nothing.
  sqlite3_close(d);
  return sonuc;
}

// The top-level dialog named `ad` once it shows.
template <typename D = QDialog>
D *dialogBul(const char *ad, int sureMs = 10000) {
  // Set by the polling lambda and null if the time runs out, so the wait's own result is not
  // needed. A visible widget with the right name but another class does not end the search.
  D *d = nullptr;
  test::bekleKadar(
      [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
          if (w->objectName() == QLatin1String(ad) && w->isVisible())
            if ((d = qobject_cast<D *>(w)))
              return true;
        return false;
      },
      sureMs);
  return d;
}

template <typename W>
W *bul(QWidget *ust, const QString &ad) {
  return ust->findChild<W *>(ad);
}

// ASSERT_NE leaves this helper and not the calling test, so a missing widget is reported and the
// test goes on. The short event loop run afterwards lets queued work from the click happen before
// the next check.
void tikla(QWidget *w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  test::olaylariIsle(20);
}

// Gives an empty string when no message is showing on the window, so a comparison with an expected
// text fails cleanly instead of dereferencing null.
QString mesaj(QWidget *w) {
  KisaBildirim *k = KisaBildirim::gorunen(w);
  return k ? k->text() : QString();
}

// One installation with an account on the server: home, preferences, settings,
// database and signalling client, made the process's own.
struct Kurulum {
  // The members are destroyed from the bottom up: the window first, then the client, then the
  // database and the stores the client was given, and last the temporary home that holds their
  // files. Keep ev at the top and istemci below depo and gizli.
  test::GeciciEv ev;
  TercihDeposu dilDeposu{ev.yol() + "/dil.json"};
  std::unique_ptr<TercihDeposu> depo;
  std::unique_ptr<AyarlarServisi> ayar;
  std::unique_ptr<GizliDepo> gizli;
  std::unique_ptr<Veritabani> vt;
  std::unique_ptr<InternetEslesmeServisi> istemci;
  QWidget pencere;

  // The flows are handed nothing but a window, so the services have to be in the process-wide
  // pointers before a flow starts. The account is created on the server first, because the id it
  // returns is part of what the settings then store.
  explicit Kurulum(const QString &url, const QString &kullanici = QStringLiteral("ahmet")) {
    test::tamamla(AppL10n::baslat(dilDeposu));
    depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
    ayar = std::make_unique<AyarlarServisi>(*depo);
    gizli = std::make_unique<GizliDepo>(QStringLiteral("kavilo-test"), ev.yol() + "/gizli.json");
    vt = std::make_unique<Veritabani>(ev.yol() + "/kavilo.sqlite");
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = url;
    s.caDosyasi = test::sinyalSertifikasi();
    s.pingAraligiMs = 0;
    // Answers that there is no local address, so the network of the machine running the test plays
    // no part.
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    istemci = std::make_unique<InternetEslesmeServisi>(QStringLiteral("Masa"), ayar->cihazId(),
                                                       DonanimKimlikServisi::kimlikHesapla(QStringLiteral("hw-a")),
                                                       QString(), QString(), QStringLiteral("pc"), *depo, *gizli, s);
    ayarlar = ayar.get();
    db = vt.get();
    internetEslesme = istemci.get();
    test::tamamla(istemci->baslat());
    const HesapOlusturSonuc h =
        test::tamamla(istemci->hesapOlustur(kullanici + QStringLiteral("@ornek.com"), kullanici, kSifre, {}));
    // The ASSERT macros cannot be used in a constructor. A failed sign-up is therefore recorded
    // and the setup continues, with an empty user id.
    EXPECT_TRUE(h.ok);
    test::tamamla(ayar->kurulumuKaydet(QStringLiteral("Masa"), kullanici + QStringLiteral("@ornek.com"), kullanici,
                                       h.kullaniciId.value_or(QString()), kSifre, {}));
    test::tamamla(ayar->kurulumTamamlandiIsaretle());
    pencere.resize(600, 800);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  // The order is deliberate: dialogs left open by a failed check go first, then the client is
  // stopped while the stores it was given still exist, and then the global pointers are cleared
  // before the members they point to are destroyed. The two hooks are emptied because tests fill
  // them with lambdas that refer to their own local variables.
  ~Kurulum() {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog *>(w) && w->isVisible())
        w->deleteLater();
    test::olaylariIsle(20);
    if (istemci)
      test::tamamla(istemci->durdur());
    internetEslesme = nullptr;
    db = nullptr;
    ayarlar = nullptr;
    ayarlar_akislari::sifirlandi = nullptr;
    ayarlar_akislari::lanAdBildir = nullptr;
    AppL10n::sifirla();
  }
};

// Runs `akis` until its dialog `ad` shows, lets `doldur` answer it and returns the
// flow's result.
template <typename T>
T dialoglaCalistir(QCoro::Task<T> akis, const char *ad, const std::function<void(QDialog *)> &doldur) {
  // The flow and the test share one thread, so the flow cannot simply be awaited: it stays
  // suspended on its dialog until doldur answers it. The wrapper stores the result and raises
  // bitti, and the event loop turns in between. If the flow does not end in 30 seconds the result
  // is T{}, which for bool looks like a refusal; the failed EXPECT tells the two apart.
  bool bitti = false;
  std::optional<T> sonuc;
  auto sarici = [&](QCoro::Task<T> g) -> QCoro::Task<void> {
    T r = co_await std::move(g);
    sonuc = r;
    bitti = true;
  };
  // A QCoro task starts running when it is called, so the flow has already reached its first
  // suspension when the search for the dialog begins.
  auto s = sarici(std::move(akis));
  QDialog *d = dialogBul(ad);
  EXPECT_NE(d, nullptr) << ad;
  if (d)
    doldur(d);
  EXPECT_TRUE(test::bekleKadar([&] { return bitti; }, 30000)) << ad;
  return sonuc.value_or(T{});
}

// dialoglaCalistir keeps its result in an optional, which cannot hold void. The true returned here
// means that the flow ended, not that the password changed, and the callers ignore it.
QCoro::Task<bool> sifreDegistirAkisi(QWidget *w) {
  co_await ayarlar_akislari::sifreDegistir(w);
  co_return true;
}

} // namespace

TEST(AyarlarAkislari, KullaniciAdiVeTelefonSunucudanSonraSaklanir) {
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  { // Another account holds "bora" and a phone.
    // Set up by hand because Kurulum would take over the global pointers. This client signs up and
    // stops; the account stays on the server and keeps its name and number occupied for the checks
    // below.
    test::GeciciEv ev;
    TercihDeposu depo(ev.yol() + "/t.json");
    GizliDepo gizli(QStringLiteral("kavilo-test"), ev.yol() + "/g.json");
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = sunucu.url();
    s.caDosyasi = test::sinyalSertifikasi();
    s.pingAraligiMs = 0;
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    InternetEslesmeServisi b(QStringLiteral("B"), QStringLiteral("b0000000000000000000000000000002"),
                             QStringLiteral("hw-b"), {}, {}, QStringLiteral("pc"), depo, gizli, s);
    test::tamamla(b.baslat());
    ASSERT_TRUE(test::tamamla(b.hesapOlustur(QStringLiteral("b@ornek.com"), QStringLiteral("bora"), kSifre,
                                             QStringLiteral("+905551112233")))
                    .ok);
    test::tamamla(b.durdur());
  }
  Kurulum a(sunucu.url());
  QWidget *baglam = &a.pencere;
  // Returns the callback that answers the dialog. metin is captured by value because the callback
  // runs after adYaz has returned. The prefilled text is compared on every use, so each later call
  // also confirms what the earlier ones left stored.
  const auto adYaz = [](const QString &metin) {
    return [metin](QDialog *d) {
      auto *alan = bul<QLineEdit>(d, QStringLiteral("ayar_kullanici_adi_dialogu_alani"));
      ASSERT_NE(alan, nullptr);
      EXPECT_EQ(alan->text(), ayarlar->kullaniciAdi()); // filled with the stored name
      alan->setText(metin);
      tikla(bul<QPushButton>(d, QStringLiteral("ayar_kullanici_adi_dialogu_tamam")));
    };
  };
  // Trimmed and lower-cased, then stored.
  EXPECT_TRUE(dialoglaCalistir(ayarlar_akislari::kullaniciAdiDuzenle(baglam), "ayar_kullanici_adi_dialogu",
                               adYaz(QStringLiteral(" Ali.Veli "))));
  EXPECT_EQ(a.ayar->kullaniciAdi(), QStringLiteral("ali.veli"));
  EXPECT_EQ(mesaj(baglam), t("ayarlar_kullanici_adi_kaydedildi"));
  EXPECT_TRUE(sunucuSorgu(sunucu.veri(), "SELECT kullanici_adi FROM hesaplar").contains(QStringLiteral("ali.veli")));
  // Taken: the server's "kullanici_adi_alinmis"; nothing stored, the client keeps the old name.
  EXPECT_FALSE(dialoglaCalistir(ayarlar_akislari::kullaniciAdiDuzenle(baglam), "ayar_kullanici_adi_dialogu",
                                adYaz(QStringLiteral("Bora"))));
  EXPECT_EQ(mesaj(baglam), t("ayarlar_kullanici_adi_alinmis"));
  EXPECT_EQ(a.ayar->kullaniciAdi(), QStringLiteral("ali.veli"));
  EXPECT_EQ(a.istemci->kullaniciAdi(), QStringLiteral("ali.veli"));
  // Refused locally: nothing reaches the server.
  for (const QString &kotu :
       {QStringLiteral("ab"), QStringLiteral("a-b"), QString::fromUtf8("ağa"), QString(21, 'a')}) {
    // The four names fail for different reasons: two characters, a hyphen, a letter outside ASCII,
    // and 21 characters. They share one message.
    EXPECT_FALSE(
        dialoglaCalistir(ayarlar_akislari::kullaniciAdiDuzenle(baglam), "ayar_kullanici_adi_dialogu", adYaz(kotu)));
    EXPECT_EQ(mesaj(baglam), t("kurulum_kullanici_adi_format")) << kotu.toStdString();
  }
  // Comparing the full list shows that the account was renamed and not added a second time, and
  // that no refused name got in. Sorting makes the result independent of the sign-up order, in
  // which bora came first.
  EXPECT_EQ(sunucuSorgu(sunucu.veri(), "SELECT kullanici_adi FROM hesaplar ORDER BY kullanici_adi"),
            (QStringList{QStringLiteral("ali.veli"), QStringLiteral("bora")}));

  // The phone: joined with the dialling code, then stored.
  const auto telefonYaz = [](const QString &metin) {
    // The country picker is replaced through a static hook. It must be in place before the click
    // on the country button, and it is emptied at the end because it would otherwise answer for
    // dialogs opened later.
    return [metin](QDialog *d) {
      auto *td = qobject_cast<TelefonDialogu *>(d);
      ASSERT_NE(td, nullptr);
      td->alan()->ulkeAyarla(ulkeKoduBul(QStringLiteral("TR")));
      // The dialog keeps the country its picker chose; the test picks Turkey.
      TelefonAlani::seciciDegistir = [](QWidget *) {
        return std::optional<UlkeKodu>(ulkeKoduBul(QStringLiteral("TR")));
      };
      tikla(td->alan()->ulkeDugmesi());
      td->alan()->alan()->setText(metin);
      tikla(bul<QPushButton>(d, QStringLiteral("ayar_telefon_tamam")));
      TelefonAlani::seciciDegistir = nullptr;
    };
  };
  EXPECT_TRUE(dialoglaCalistir(ayarlar_akislari::telefonDuzenle(baglam), "ayar_telefon_dialogu",
                               telefonYaz(QStringLiteral("0 532 123 45 67"))));
  // The spaces and the leading 0 are dropped and the code is put in front: 0 532 123 45 67 becomes
  // +905321234567.
  EXPECT_EQ(a.ayar->telefon(), QStringLiteral("+905321234567"));
  EXPECT_EQ(mesaj(baglam), t("ayarlar_telefon_kaydedildi"));
  // Another account's number: "telefon_alinmis".
  EXPECT_FALSE(dialoglaCalistir(ayarlar_akislari::telefonDuzenle(baglam), "ayar_telefon_dialogu",
                                telefonYaz(QStringLiteral("555 111 22 33"))));
  // 555 111 22 33 is typed without a leading 0 and joins to +905551112233, the number bora signed
  // up with. The refusal therefore also shows that both spellings lead to the same form.
  EXPECT_EQ(mesaj(baglam), t("ayarlar_telefon_alinmis"));
  // Two digits and fourteen digits, one too short and one too long, both answered with the format
  // message.
  for (const QString &kotu : {QStringLiteral("12"), QStringLiteral("12345678901234")}) {
    EXPECT_FALSE(dialoglaCalistir(ayarlar_akislari::telefonDuzenle(baglam), "ayar_telefon_dialogu", telefonYaz(kotu)));
    EXPECT_EQ(mesaj(baglam), t("kurulum_telefon_gecersiz"));
  }
  // The server gone: the connection message, nothing stored.
  sunucu.oldur();
  // The client has to notice the lost connection first. Otherwise the flow could start while
  // bagli() still says true, and the result would depend on timing.
  ASSERT_TRUE(test::bekleKadar([&] { return !a.istemci->bagli(); }));
  EXPECT_FALSE(dialoglaCalistir(ayarlar_akislari::telefonDuzenle(baglam), "ayar_telefon_dialogu",
                                telefonYaz(QStringLiteral("532 999 88 77"))));
  EXPECT_EQ(mesaj(baglam), t("kurulum_baglanti_yok"));
  // Still the number from the first successful change; neither the refusals nor the lost
  // connection touched it.
  EXPECT_EQ(a.ayar->telefon(), QStringLiteral("+905321234567"));
}

TEST(AyarlarAkislari, CihazAdiUcEslesmisCihaza) {
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  Kurulum a(sunucu.url());
  // c1 and c3 have a last known address and c2 has an empty one. That difference is what separates
  // the LAN count from the server count at the end.
  test::tamamla(a.vt->calistir([](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("INSERT INTO cihazlar (cihaz_id, ad, son_ip) VALUES "
                              "('c1', 'Tel', '127.0.0.9'), ('c2', 'Tablet', ''), ('c3', 'Dizustu', '127.0.0.8')"),
               {}, {QStringLiteral("cihazlar")});
  }));
  QStringList lanNotlari;
  // Stands in for the announcement on the local network and notes the address and the name. It
  // finishes without suspending, so the note is there as soon as the call returns.
  ayarlar_akislari::lanAdBildir = [&](QString, QString ip, QString ad) -> QCoro::Task<void> {
    lanNotlari << ip + QStringLiteral(" ") + ad;
    co_return;
  };
  const auto adYaz = [](const QString &metin) {
    return [metin](QDialog *d) {
      bul<QLineEdit>(d, QStringLiteral("ayar_cihaz_adi_dialogu_alani"))->setText(metin);
      tikla(bul<QPushButton>(d, QStringLiteral("ayar_cihaz_adi_dialogu_tamam")));
    };
  };
  // Unchanged, blank, or only spaces added: nothing at all.
  for (const QString &ayni : {QStringLiteral("Masa"), QStringLiteral("  "), QStringLiteral(" Masa ")})
    EXPECT_FALSE(
        dialoglaCalistir(ayarlar_akislari::cihazAdiDuzenle(&a.pencere), "ayar_cihaz_adi_dialogu", adYaz(ayni)));
  EXPECT_TRUE(lanNotlari.isEmpty());
  EXPECT_TRUE(dialoglaCalistir(ayarlar_akislari::cihazAdiDuzenle(&a.pencere), "ayar_cihaz_adi_dialogu",
                               adYaz(QStringLiteral("Yeni\nMasa"))));
  // The line break disappears and no space takes its place, so the two words run together.
  EXPECT_EQ(a.ayar->cihazAdi(), QStringLiteral("YeniMasa"));
  lanNotlari.sort();
  EXPECT_EQ(lanNotlari, (QStringList{QStringLiteral("127.0.0.8 YeniMasa"), QStringLiteral("127.0.0.9 YeniMasa")}));
  // The count of server messages, straight from the journey.
  const ayarlar_akislari::AdYayimi y = test::tamamla(ayarlar_akislari::cihazAdiYay(QStringLiteral("Masa 3")));
  // Two devices have an address, while the server route needs none and counts all three. This call
  // goes through the hook again, which is harmless because lanNotlari has already been compared.
  EXPECT_EQ(y.lan, 2);
  EXPECT_EQ(y.sunucu, 3);
}

TEST(AyarlarAkislari, HesapSilmeIkiEnterTekIstekSonraSilme) {
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  Kurulum a(sunucu.url());
  // The wipe needs photo files to remove, so a real picture is set first. The chosen file itself
  // lies beside them in the temporary home and has to survive, which the last check confirms.
  QImage r(64, 64, QImage::Format_RGB32);
  r.fill(Qt::red);
  const QString foto = a.ev.yol() + "/foto.png";
  ASSERT_TRUE(r.save(foto));
  ASSERT_TRUE(test::tamamla(ProfilFotoServisi::ornek.ayarla(foto)).has_value());
  ASSERT_TRUE(QFile::exists(ProfilFotoServisi::ornek.benimTamYolu()));
  // Gives the wipe a device row to delete. Without it the check for an empty table at the end
  // would pass even if nothing had been wiped.
  test::tamamla(a.vt->calistir([](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("INSERT INTO cihazlar (cihaz_id, ad) VALUES ('c1', 'Tel')"), {},
               {QStringLiteral("cihazlar")});
  }));
  int sifirlama = 0;
  ayarlar_akislari::sifirlandi = [&] { ++sifirlama; };
  bool bitti = false;
  // The lambda captures nothing and takes its values as parameters on purpose. The lambda object
  // is a temporary that is gone after this statement, while the coroutine is still suspended;
  // parameters are kept in the coroutine's own frame, captures are not. bitti itself belongs to
  // the test and outlives the wait.
  auto akis = [](bool &bitti, QWidget *w) -> QCoro::Task<void> {
    co_await ayarlar_akislari::hesabiSilOnayla(w);
    bitti = true;
  }(bitti, &a.pencere);
  auto *d = dialogBul<AlanDialogu>("ayar_hesap_sil_dialogu");
  ASSERT_NE(d, nullptr);
  // Escape and the close button do nothing.
  QTest::keyClick(d, Qt::Key_Escape);
  d->close();
  test::olaylariIsle(30);
  EXPECT_TRUE(d->isVisible());
  // A wrong password: the server says so; the dialog stays.
  d->alan()->setText(QStringLiteral("Yanlis1sifre"));
  QTest::keyClick(d->alan(), Qt::Key_Return);
  ASSERT_TRUE(test::bekleKadar([&] { return d->hata()->isVisible(); }, 20000));
  EXPECT_EQ(d->hata()->text(), t("genel_sifre_yanlis"));
  EXPECT_EQ(sifirlama, 0);
  // The error line took room of its own: the warning above it keeps all its lines.
  test::olaylariIsle(30);
  auto *uyari = d->findChild<QLabel *>(QStringLiteral("ayar_hesap_sil_dialogu_aciklama"));
  ASSERT_NE(uyari, nullptr);
  // heightForWidth is the height the wrapped text needs at its current width. A label squeezed by
  // the new error line would be lower than that and lose its last lines.
  EXPECT_GE(uyari->height(), uyari->heightForWidth(uyari->width()));
  // The right one, Enter twice: the second falls on the busy dialog.
  d->alan()->setText(kSifre);
  QTest::keyClick(d->alan(), Qt::Key_Return);
  // Checked without turning the event loop: the dialog is busy as soon as Enter has been handled,
  // which is why the second Enter finds it locked. Cancel is disabled too, so a deletion that is
  // under way cannot be walked away from.
  EXPECT_TRUE(d->mesgul());
  EXPECT_FALSE(d->iptalDugmesi()->isEnabled());
  QTest::keyClick(d->alan(), Qt::Key_Return);
  ASSERT_TRUE(test::bekleKadar([&] { return bitti; }, 30000));
  // Exactly one call, although Enter was pressed three times in total: the wrong password did not
  // reach the wipe and the repeated Enter did not start another.
  EXPECT_EQ(sifirlama, 1);
  EXPECT_TRUE(sunucuSorgu(sunucu.veri(), "SELECT hesap_id FROM hesaplar").isEmpty());
  // The wipe: keys gone, tables empty, photo files gone, media kept.
  EXPECT_FALSE(a.depo->iceriyor(QStringLiteral("kurulum_tamam")));
  EXPECT_FALSE(a.depo->iceriyor(QStringLiteral("kullanici_id")));
  EXPECT_FALSE(a.depo->iceriyor(QStringLiteral("sifre_hash")));
  EXPECT_TRUE(test::tamamla(a.vt->cihazlar().tumCihazlar()).empty());
  EXPECT_FALSE(QFile::exists(ProfilFotoServisi::ornek.benimTamYolu()));
  EXPECT_FALSE(QFile::exists(ProfilFotoServisi::ornek.benimSdYolu()));
  EXPECT_TRUE(QFile::exists(foto));
}

TEST(AyarlarAkislari, FabrikaSifirlamaUygulamaSifresiyle) {
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  Kurulum a(sunucu.url());
  int sifirlama = 0;
  ayarlar_akislari::sifirlandi = [&] { ++sifirlama; };
  bool bitti = false;
  auto akis = [](bool &bitti, QWidget *w) -> QCoro::Task<void> {
    co_await ayarlar_akislari::fabrikaAyarlarinaSifirlaOnayla(w);
    bitti = true;
  }(bitti, &a.pencere);
  auto *d = dialogBul<AlanDialogu>("ayar_fabrika_dialogu");
  ASSERT_NE(d, nullptr);
  d->alan()->setText(QStringLiteral("yanlis"));
  QTest::keyClick(d->alan(), Qt::Key_Return);
  ASSERT_TRUE(test::bekleKadar([&] { return d->hata()->isVisible(); }, 20000));
  EXPECT_EQ(d->hata()->text(), t("genel_sifre_yanlis"));
  d->alan()->setText(kSifre);
  // This time the answer is given with the button instead of Enter, after a refused password in
  // the same dialog.
  tikla(d->tamamDugmesi());
  ASSERT_TRUE(test::bekleKadar([&] { return bitti; }, 30000));
  EXPECT_EQ(sifirlama, 1);
  EXPECT_FALSE(a.ayar->kurulumTamam());
  EXPECT_FALSE(a.ayar->hesapVar());
  // The server is not told of a factory reset.
  EXPECT_EQ(sunucuSorgu(sunucu.veri(), "SELECT kullanici_adi FROM hesaplar"), QStringList{QStringLiteral("ahmet")});
}

TEST(AyarlarAkislari, SifreDegisimiSunucudaVeYerelde) {
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  Kurulum a(sunucu.url());
  const auto doldur = [](const QString &eski, const QString &yeni, const QString &tekrar, const char *hata) {
    // The three fields are the old password, the new one and its repetition. With an error key the
    // callback waits for that message and then cancels, because the dialog stays open after an
    // error and the flow would not end. With nullptr it presses the button and leaves the rest to
    // the caller.
    return [=](QDialog *d) {
      auto *s = qobject_cast<SifreDegistirDialogu *>(d);
      ASSERT_NE(s, nullptr);
      s->alan(0)->setText(eski);
      s->alan(1)->setText(yeni);
      s->alan(2)->setText(tekrar);
      tikla(bul<QPushButton>(d, QStringLiteral("ayar_sifre_degistir_tamam")));
      if (hata) {
        ASSERT_TRUE(test::bekleKadar([&] { return s->hata()->isVisible(); }, 20000));
        EXPECT_EQ(s->hata()->text(), t(hata));
        tikla(bul<QPushButton>(d, QStringLiteral("ayar_sifre_degistir_iptal")));
      }
    };
  };
  const QString yeni = QStringLiteral("Abcdefg1");
  dialoglaCalistir<bool>(sifreDegistirAkisi(&a.pencere), "ayar_sifre_degistir_dialogu",
                         doldur(QStringLiteral("yanlis"), yeni, yeni, "ayarlar_sifre_eski_hatali"));
  // Seven characters miss the rule; the eight of Abcdefg1 meet it, although both mix upper case,
  // lower case and a digit.
  dialoglaCalistir<bool>(sifreDegistirAkisi(&a.pencere), "ayar_sifre_degistir_dialogu",
                         doldur(kSifre, QStringLiteral("Abcdef1"), QStringLiteral("Abcdef1"), "kurulum_sifre_kural"));
  // The repetition differs in the case of its first letter alone, so the comparison has to be
  // case-sensitive.
  dialoglaCalistir<bool>(sifreDegistirAkisi(&a.pencere), "ayar_sifre_degistir_dialogu",
                         doldur(kSifre, yeni, QStringLiteral("abcdefg1"), "kurulum_sifre_uyumsuz"));
  // The successful change is driven by hand because a second dialog, the confirmation, appears
  // before the flow ends. dialoglaCalistir handles one dialog and would wait past it.
  bool bitti = false;
  auto akis = [](bool &bitti, QWidget *w) -> QCoro::Task<void> {
    co_await ayarlar_akislari::sifreDegistir(w);
    bitti = true;
  }(bitti, &a.pencere);
  QDialog *d = dialogBul("ayar_sifre_degistir_dialogu");
  ASSERT_NE(d, nullptr);
  doldur(kSifre, yeni, yeni, nullptr)(d);
  QDialog *not_ = dialogBul("ayar_sifre_degisti_dialogu", 30000);
  ASSERT_NE(not_, nullptr);
  ASSERT_TRUE(test::bekleKadar([&] { return bitti; }, 10000)); // closes itself
  // Both directions are checked locally and then again with the server, since a change stored on
  // one side alone would leave the user with two different passwords.
  EXPECT_TRUE(test::tamamla(a.ayar->sifreDogru(yeni)));
  EXPECT_FALSE(test::tamamla(a.ayar->sifreDogru(kSifre)));
  // A new sign-in takes only the new password.
  EXPECT_FALSE(test::tamamla(a.istemci->hesapGiris(QStringLiteral("ahmet"), kSifre)).ok);
  EXPECT_TRUE(test::tamamla(a.istemci->hesapGiris(QStringLiteral("ahmet"), yeni)).ok);
}

TEST(HesapTamamlama, SunucuKaydederkenDurursaSonra) {
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  Kurulum a(sunucu.url());
  // The flag belongs to the process and not to the installation, so an earlier test may have left
  // it set. It is cleared here and once more at the end.
  HesapTamamlama::yapildi() = false;
  bool bitti = false;
  auto akis = [](bool &bitti, QWidget *w) -> QCoro::Task<void> {
    co_await HesapTamamlama::kontrolEt(w);
    bitti = true;
  }(bitti, &a.pencere);
  // Kurulum signs up without a phone number, and that is what brings this dialog up.
  auto *d = dialogBul<TelefonZorunluDialogu>("hesap_telefon_dialogu", 20000);
  ASSERT_NE(d, nullptr);
  // The flag is already set while the dialog is open, so it does not wait for an answer. The
  // button for later is hidden and Escape is ignored, which leaves saving a number as the way out
  // for now.
  EXPECT_TRUE(HesapTamamlama::yapildi());
  EXPECT_FALSE(d->sonraDugmesi()->isVisible());
  QTest::keyClick(d, Qt::Key_Escape);
  test::olaylariIsle(20);
  EXPECT_TRUE(d->isVisible());
  // A number the pattern refuses never leaves.
  d->alan()->ulkeAyarla(ulkeKoduBul(QStringLiteral("TR")));
  d->alan()->alan()->setText(QStringLiteral("12"));
  tikla(d->kaydetDugmesi());
  EXPECT_EQ(d->hata()->text(), t("kurulum_telefon_gecersiz"));
  // The server stops while the save waits for it.
  TelefonAlani::seciciDegistir = [](QWidget *) { return std::optional<UlkeKodu>(ulkeKoduBul(QStringLiteral("TR"))); };
  tikla(d->alan()->ulkeDugmesi());
  TelefonAlani::seciciDegistir = nullptr;
  d->alan()->alan()->setText(QStringLiteral("0 532 123 45 67"));
  // Freezing comes before killing so that the request is sent but stays unanswered. A running
  // server on the same machine could reply before the busy state is checked.
  sunucu.dondur();
  tikla(d->kaydetDugmesi());
  EXPECT_TRUE(d->mesgul());
  sunucu.oldur();
  // The lost connection is what makes this button appear: the user cannot finish the step and must
  // not be held in the dialog. The number stays unsaved because the server did not confirm it.
  ASSERT_TRUE(test::bekleKadar([&] { return d->sonraDugmesi()->isVisible(); }, 20000));
  EXPECT_EQ(d->hata()->text(), t("baglanti_hatasi"));
  EXPECT_TRUE(a.ayar->telefon().isEmpty());
  tikla(d->sonraDugmesi());
  ASSERT_TRUE(test::bekleKadar([&] { return bitti; }));
  // Once per run.
  bitti = false;
  auto ikinci = [](bool &bitti, QWidget *w) -> QCoro::Task<void> {
    co_await HesapTamamlama::kontrolEt(w);
    bitti = true;
  }(bitti, &a.pencere);
  // No waiting here: with the flag set, the second call returns without suspending, so bitti is
  // true as soon as the coroutine has been started.
  EXPECT_TRUE(bitti);
  HesapTamamlama::yapildi() = false;
}

// The settings tab: header lines, the start-at-login switch whose write fails, the
// diagnostics row.
TEST(AyarlarEkrani, BaslikAcilisVeTaniSatiri) {
  test::GeciciEv ev;
  TercihDeposu dilDeposu(ev.yol() + "/dil.json");
  test::tamamla(AppL10n::baslat(dilDeposu));
  TercihDeposu depo(ev.yol() + "/t.json");
  AyarlarServisi ayar(depo);
  ayarlar = &ayar;
  test::tamamla(ayar.cihazAdiGuncelle(QStringLiteral("Masa")));
  test::tamamla(TaniDebugYardimcisi::ayarYukle(depo));
  std::vector<bool> cagrilar;
  // Captured by reference below, so the test can change the outcome of later writes while the
  // screen keeps the same connection.
  bool basarili = true;
  AyarlarBaglantilari b;
  b.acilistaAcikMi = []() -> QCoro::Task<bool> { co_return false; };
  b.acilistaAyarla = [&](bool acik) -> QCoro::Task<bool> {
    cagrilar.push_back(acik);
    co_return basarili;
  };
  {
    // The screen lives in an inner block so that it is destroyed before the global settings
    // pointer is cleared.
    AyarlarEkrani e(b);
    e.resize(480, 900);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    test::olaylariIsle(30);
    EXPECT_EQ(bul<QLabel>(&e, QStringLiteral("ayar_baslik_ad"))->text(), QStringLiteral("Masa"));
    // Without a number the label is not created at all, so the search gives null and not an empty
    // text.
    EXPECT_EQ(bul<QLabel>(&e, QStringLiteral("ayar_baslik_telefon")), nullptr);
    // Two taps on the row: two calls, first the opposite value, then the first one.
    tikla(bul<QWidget>(&e, QStringLiteral("ayar_satiri_acilis")));
    // The switch moves at once and does not wait for the write, which is why the second tap can
    // already ask for the opposite.
    EXPECT_TRUE(e.acilistaBaslat());
    tikla(bul<QWidget>(&e, QStringLiteral("ayar_satiri_acilis")));
    ASSERT_TRUE(test::bekleKadar([&] { return cagrilar.size() == 2; }));
    EXPECT_EQ(cagrilar, (std::vector<bool>{true, false}));
    EXPECT_FALSE(e.acilistaBaslat());
    // A write that fails: the switch goes back, the message says so.
    basarili = false;
    tikla(bul<QCheckBox>(&e, QStringLiteral("ayar_acilis_anahtari")));
    // The write is attempted with the new value first and undone on failure, so the call has to be
    // counted before the switch is checked for having gone back.
    ASSERT_TRUE(test::bekleKadar([&] { return cagrilar.size() == 3; }));
    test::olaylariIsle(30);
    EXPECT_FALSE(e.acilistaBaslat());
    EXPECT_FALSE(bul<QCheckBox>(&e, QStringLiteral("ayar_acilis_anahtari"))->isChecked());
    EXPECT_EQ(mesaj(&e), t("ayar_kaydedilemedi"));
    // The diagnostics row follows the flag, from the switch and from the row.
    const auto altBilgi = [&] {
      // The row is looked up again on each call, so no pointer is kept across a rebuild of the
      // screen.
      return bul<AyarSatiri>(&e, QStringLiteral("ayar_satiri_tani_satir"))->altBilgiMetni();
    };
    EXPECT_EQ(altBilgi(), t("genel_kapali"));
    tikla(bul<QCheckBox>(&e, QStringLiteral("ayar_tani_anahtari")));
    ASSERT_TRUE(test::bekleKadar([&] { return altBilgi() == t("genel_acik"); }));
    tikla(bul<QWidget>(&e, QStringLiteral("ayar_satiri_tani")));
    ASSERT_TRUE(test::bekleKadar([&] { return altBilgi() == t("genel_kapali"); }));
    // A user name: the name line is "@" and the name.
    test::tamamla(ayar.kullaniciAdiGuncelle(QStringLiteral("ali")));
    test::tamamla(ayar.telefonGuncelle(QStringLiteral("+905321234567")));
    // The name and the number were changed directly in the settings, so the test rebuilds the
    // screen before it reads the header. The user name then takes the place of the device name
    // Masa.
    e.yenidenKur();
    EXPECT_EQ(bul<QLabel>(&e, QStringLiteral("ayar_baslik_ad"))->text(), QStringLiteral("@ali"));
    EXPECT_EQ(bul<QLabel>(&e, QStringLiteral("ayar_baslik_telefon"))->text(), QStringLiteral("+905321234567"));
  }
  ayarlar = nullptr;
  AppL10n::sifirla();
}

// The notification-sound dialog: previews change nothing until "uygula"; "uygula" with
// the same sound stores nothing.
TEST(BildirimSesiDialogu, OnizlemeVeIptal) {
  test::GeciciEv ev;
  TercihDeposu dilDeposu(ev.yol() + "/dil.json");
  test::tamamla(AppL10n::baslat(dilDeposu));
  // mpv's null output plays without a sound device, so previews run on a machine that has none.
  qputenv("KAVILO_MPV_AO", "null");
  TercihDeposu depo(ev.yol() + "/t.json");
  // The chosen sound is static state, so it is reset before the service reads this test's empty
  // store, and again at the end.
  BildirimSesiServisi::sifirla();
  BildirimSesiServisi::baslat(depo);
  QWidget pencere;
  pencere.show();
  // Opens the dialog, picks a sound unless ses is null, presses the named button and waits for the
  // flow to end. Each call is a complete visit, so what the next one finds is what was really
  // kept.
  const auto ac = [&](const char *ses, const char *dugme) {
    bool bitti = false;
    auto akis = [](bool &bitti, QWidget *w) -> QCoro::Task<void> {
      co_await bildirimSesiDialogu(w);
      bitti = true;
    }(bitti, &pencere);
    QDialog *d = dialogBul("bildirim_sesi_dialogu");
    ASSERT_NE(d, nullptr);
    if (ses) {
      // A radio button answers on its circle and label only, so the click goes there.
      auto *r = bul<QRadioButton>(d, QStringLiteral("ses_") + QString::fromLatin1(ses));
      ASSERT_NE(r, nullptr);
      QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
      test::olaylariIsle(20);
    }
    tikla(bul<QPushButton>(d, QString::fromLatin1(dugme)));
    ASSERT_TRUE(test::bekleKadar([&] { return bitti; }));
  };
  // The counter is compared with its value from before the visit, so earlier plays do not matter.
  const int once = BildirimSesiServisi::calinanSayisi();
  ac("halka_ud", "bildirim_sesi_iptal");
  EXPECT_EQ(BildirimSesiServisi::calinanSayisi(), once + 1); // the preview played
  EXPECT_EQ(BildirimSesiServisi::secilen(), QStringLiteral("bag_marimba"));
  ac(nullptr, "bildirim_sesi_uygula");
  // Applying the untouched default does not create the key, so the store can still tell a default
  // from a choice.
  EXPECT_FALSE(depo.iceriyor(QStringLiteral("bildirim_sesi")));
  ac("kavusma_ud", "bildirim_sesi_uygula");
  EXPECT_EQ(BildirimSesiServisi::secilen(), QStringLiteral("kavusma_ud"));
  EXPECT_EQ(depo.metin(QStringLiteral("bildirim_sesi")), QStringLiteral("kavusma_ud"));
  // The id is split into melody and instrument: kavusma_ud gives the texts for kavusma and ud with
  // a dot between them. sistem has a text of its own, and tek, which has no second part, comes
  // back unchanged.
  EXPECT_EQ(bildirimSesiAdi(QStringLiteral("kavusma_ud")),
            t("ses_ezgi_kavusma") + QStringLiteral(" · ") + t("ses_enst_ud"));
  EXPECT_EQ(bildirimSesiAdi(QStringLiteral("sistem")), t("ses_sistem"));
  EXPECT_EQ(bildirimSesiAdi(QStringLiteral("tek")), QStringLiteral("tek"));
  BildirimSesiServisi::sifirla();
  AppL10n::sifirla();
}

// Without an account nothing is asked and a later call checks again.
TEST(HesapTamamlama, HesapYoksaSormaz) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/t.json");
  AyarlarServisi ayar(depo);
  ayarlar = &ayar;
  HesapTamamlama::yapildi() = false;
  QWidget w;
  test::tamamla(HesapTamamlama::kontrolEt(&w));
  // The flag stays clear when there is nothing to ask, so signing in later during the same run can
  // still bring up the question.
  EXPECT_FALSE(HesapTamamlama::yapildi());
  ayarlar = nullptr;
}

TEST(HesapTamamlama, GoogleTeklifiBirKezBaglarFotoyuAlirAlinmisiSoyler) {
  test::GoogleSaglayici saglayici;
  test::NginxSunucusu nginx;
  if (!saglayici.var() || !nginx.calisiyor())
    GTEST_SKIP() << "node, oauth2-mock-server ya da nginx yok: Google bağlama testi atlandı";
  QImage r(200, 200, QImage::Format_RGB32);
  r.fill(QColor(20, 160, 90));
  // The identity names its picture g=s96-c, but the file offered here is g=s512-c. The photo can
  // arrive only if the size in the address is raised from 96 to 512 before the download.
  r.save(nginx.dosyalar() + QStringLiteral("/g=s512-c"), "JPG");
  saglayici.iddialar({{"sub", "g-ahmet"}, {"email", "ahmet@ornek.com"}, {"email_verified", true},
                      {"picture", QStringLiteral("http://127.0.0.1:%1/medya/g=s96-c").arg(nginx.port())}});
  saglayici.ortamiKur();
  test::SinyalSunucusuSureci sunucu({QStringLiteral("--oidc-saglayici"), saglayici.yayinci(),
                                     QStringLiteral("--oidc-istemci"), QString::fromLatin1(test::GoogleSaglayici::kIstemci)});
  ASSERT_TRUE(sunucu.baslat());
  {
    Kurulum a(sunucu.url());
    // The number is set beforehand because an account without one gets the mandatory phone dialog,
    // and this test is after the Google offer.
    ASSERT_TRUE(test::tamamla(a.istemci->telefonDegistir(QStringLiteral("+905321234567"))).ok);
    // There is no photo yet, so the one found after linking must have come from the Google
    // account.
    EXPECT_FALSE(ProfilFotoServisi::ornek.benimSdBaytlari());
    HesapTamamlama::yapildi() = false;
    bool bitti = false;
    auto akis = [](bool &bitti, QWidget *w) -> QCoro::Task<void> {
      co_await HesapTamamlama::kontrolEt(w);
      bitti = true;
    }(bitti, &a.pencere);
    // The offer, its flag written before it shows; linking signs in through the browser.
    auto *teklif = dialogBul("google_bagla_teklifi", 20000);
    ASSERT_NE(teklif, nullptr);
    EXPECT_EQ(a.depo->mantiksal(QStringLiteral("google_bagla_soruldu")), true);
    tikla(bul<QPushButton>(teklif, QStringLiteral("google_bagla_evet")));
    ASSERT_TRUE(test::bekleKadar([&] { return bitti; }, 60000));
    EXPECT_EQ(mesaj(&a.pencere), t("google_baglandi"));
    // The photo is taken first, then its flag is written.
    ASSERT_TRUE(test::bekleKadar([&] { return a.ayar->profilFotoVar(); }, 20000));
    EXPECT_TRUE(ProfilFotoServisi::ornek.benimSdBaytlari().has_value());
    // Asks the server for the account's state, so the link is confirmed where it is kept and not
    // from the message on screen.
    const std::optional<QJsonObject> durum = test::tamamla(a.istemci->hesapDurumSorgu());
    ASSERT_TRUE(durum);
    EXPECT_TRUE(durum->value(QStringLiteral("googleBagli")).toBool());
    // A second run asks nothing (the offer was shown once; the account is linked).
    HesapTamamlama::yapildi() = false;
    test::tamamla(HesapTamamlama::kontrolEt(&a.pencere), 60000);
    EXPECT_EQ(dialogBul("google_bagla_teklifi", 500), nullptr);
  }
  {
    // The same identity for another account: "alinmis", said as such.
    Kurulum b(sunucu.url(), QStringLiteral("mehmet"));
    // The provider still signs in as g-ahmet, which is linked to ahmet. The second installation
    // has its own home and calls the linking step directly, without going through the offer.
    EXPECT_FALSE(test::tamamla(HesapTamamlama::googleBagla(&b.pencere), 60000));
    EXPECT_EQ(mesaj(&b.pencere), t("google_hata_alinmis"));
  }
  test::GoogleSaglayici::ortamiKaldir();
}
