// The first-run setup wizard as widgets under the offscreen platform, with a temporary
// home, real preferences and a real database: each page's bottom bar and forward step,
// the agreement page, the folder model and the folder page, the sync-folder page, the
// finish with its failures, the rejected agreement, and the movements of pages, header
// and pictures (driven by their animations' current time, not by waiting).

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "ekranlar/kurulum/kurulum_ekrani_p.h"
#include "ekranlar/kurulum/kurulum_tanitim_resmi.h"
#include "ekranlar/kurulum/sozlesme_metni.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/zorunlu_dialog.h"
#include "widgets/gezgin/klasor_secici.h"
#include "widgets/kilit/kilit_ayar_paneli.h"
#include "widgets/kurulum/onboarding_baslik.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QString t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

QByteArray dosyaIcerigi(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The wizard in a window of 1000 × 720 over a fresh home, preferences and database.
struct Sihirbaz {
  test::GeciciEv ev;
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  AyarlarServisi ayarlar{depo};
  Veritabani db{ev.yol() + "/kavilo.sqlite"};
  QWidget pencere;
  KurulumEkrani *k = nullptr;
  int tamamlandi = 0;
  KlasorSecici oncekiSecici;

  Sihirbaz() {
    test::tamamla(AppL10n::baslat(depo));
    for (const char *ad : {"Pictures", "Videos", "Music"})
      QDir(ev.yol()).mkpath(ad);
  }
  ~Sihirbaz() {
    klasorSeciciAyarla(oncekiSecici);
    AppL10n::sifirla();
  }
  void ac(KurulumBaglantilari b = {}) {
    auto *v = new QVBoxLayout(&pencere);
    v->setContentsMargins(0, 0, 0, 0);
    k = new KurulumEkrani(
        ayarlar, db, [this] { ++tamamlandi; }, std::move(b));
    v->addWidget(k);
    pencere.resize(1000, 720);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
    EXPECT_TRUE(test::bekleKadar([&] { return k->standartlarHazir(); }, 5000));
    test::olaylariIsle(30);
  }
  QPushButton *sol() const { return k->findChild<QPushButton *>("kurulum_sol"); }
  QPushButton *sag() const { return k->findChild<QPushButton *>("kurulum_sag"); }
  QWidget *altBar() const { return k->findChild<QWidget *>("kurulum_alt_bar"); }
  void ileriBas() {
    QTest::mouseClick(sag(), Qt::LeftButton);
    test::olaylariIsle(30);
  }
  // The media-access dialog, once it is open.
  ZorunluDialog *izinDialogu() const {
    ZorunluDialog *d = nullptr;
    test::bekleKadar(
        [&] {
          d = k->findChild<ZorunluDialog *>("kurulum_izin_dialogu");
          return d && d->isVisible();
        },
        3000);
    return d && d->isVisible() ? d : nullptr;
  }
  void izniCevapla(bool evet) {
    ZorunluDialog *d = izinDialogu();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->findChild<QPushButton *>(evet ? "kurulum_izin_evet" : "kurulum_izin_hayir"), Qt::LeftButton);
    test::olaylariIsle(30);
  }
  QString bildirim() const {
    KisaBildirim *b = KisaBildirim::gorunen(k);
    return b ? b->text() : QString();
  }
  void okut() {
    auto *alan = k->sayfaWidget(KurulumEkrani::kSozlesmeSayfasi)->findChild<QScrollArea *>("kurulum_sozlesme_alani");
    ASSERT_NE(alan, nullptr);
    alan->verticalScrollBar()->setValue(alan->verticalScrollBar()->maximum());
    test::olaylariIsle(20);
  }
  QCheckBox *standart(int i) const {
    return k->sayfaWidget(KurulumEkrani::kKlasorSayfasi)
        ->findChild<QCheckBox *>(QStringLiteral("kurulum_standart_%1").arg(i));
  }
  // Up to the folder page with access granted (the account page is the account tests').
  void klasorSayfasinaKadar() {
    k->gec(KurulumEkrani::kSozlesmeSayfasi);
    test::olaylariIsle(30);
    okut();
    ileriBas();
    ASSERT_TRUE(test::bekleKadar([&] { return k->sayfa() == KurulumEkrani::kHesapSayfasi; }, 2000));
    k->gec(KurulumEkrani::kKilitSayfasi);
    ileriBas();
    izniCevapla(true);
    ASSERT_TRUE(test::bekleKadar([&] { return k->sayfa() == KurulumEkrani::kKlasorSayfasi; }, 2000));
  }
  std::vector<Klasor> klasorler() { return test::tamamla(db.klasorler().tumKlasorler()); }
};

} // namespace

TEST(Kurulum, AltBarVeIleriAdimiSayfayaGore) {
  Sihirbaz s;
  s.ac();
  EXPECT_EQ(s.k->sayfa(), 0);
  struct Durum {
    int sayfa;
    const char *sol; // nullptr: none
    const char *sag;
    bool sagEtkin;
    int ileriSonrasi; // page after pressing the right button
  };
  const Durum durumlar[] = {
      {0, nullptr, "kurulum_ileri", true, 1},
      {1, "kurulum_geri", "kurulum_ileri", true, 2},
      {9, "kurulum_geri", "kurulum_ileri", true, 10},
      {14, "kurulum_geri", "kurulum_ileri", true, 15},
      {15, "kurulum_geri", "kurulum_kuruluma_gec", true, 16},
      {16, "kurulum_sozlesme_reddet", "kurulum_sozlesme_kabul", false, 16}, // not read: nothing
  };
  for (const Durum &d : durumlar) {
    s.k->gec(d.sayfa);
    test::olaylariIsle(20);
    ASSERT_TRUE(s.altBar()->isVisible()) << d.sayfa;
    EXPECT_EQ(s.sol()->isVisible(), d.sol != nullptr) << d.sayfa;
    if (d.sol) {
      EXPECT_EQ(s.sol()->text(), t(d.sol)) << d.sayfa;
    }
    EXPECT_EQ(s.sag()->text(), t(d.sag)) << d.sayfa;
    EXPECT_EQ(s.sag()->isEnabled(), d.sagEtkin) << d.sayfa;
    // Back on pages 1 to 15.
    if (d.sayfa >= 1 && d.sayfa <= 15) {
      QTest::mouseClick(s.sol(), Qt::LeftButton);
      EXPECT_EQ(s.k->sayfa(), d.sayfa - 1) << d.sayfa;
      s.k->gec(d.sayfa);
    }
    if (d.sagEtkin)
      s.ileriBas();
    EXPECT_EQ(s.k->sayfa(), d.ileriSonrasi) << d.sayfa;
  }
  // Back does nothing on the welcome page.
  s.k->gec(0);
  s.k->geri();
  EXPECT_EQ(s.k->sayfa(), 0);
  for (int sayfa : {19, 20}) {
    s.k->gec(sayfa);
    test::olaylariIsle(20);
    EXPECT_FALSE(s.sol()->isVisible()) << sayfa;
    EXPECT_EQ(s.sag()->text(), t(sayfa == 20 ? "kurulum_bitir" : "kurulum_ileri"));
    EXPECT_TRUE(s.sag()->isEnabled());
  }
  s.k->gec(17);
  EXPECT_FALSE(s.altBar()->isVisibleTo(s.k));
}

// The right button is a pill in both its forms: drawn alone over a known colour, its
// corner keeps that colour and its middle row has the button's own fill at both ends.
// (Qt draws square corners when the radius is over half the box's height.)
TEST(Kurulum, SagDugmeHapBicimli) {
  Sihirbaz s;
  s.ac();
  for (int sayfa : {0, 14, 19, 20}) {
    s.k->gec(sayfa);
    test::olaylariIsle(20);
    QPushButton *d = s.sag();
    ASSERT_TRUE(d->isVisible()) << sayfa;
    QImage resim(d->size(), QImage::Format_ARGB32_Premultiplied);
    resim.fill(QColor(255, 0, 255));
    d->render(&resim, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GE(d->height(), 36) << sayfa;
    EXPECT_EQ(resim.pixelColor(1, 1), QColor(255, 0, 255)) << sayfa << " köşe dolu";
    EXPECT_EQ(resim.pixelColor(1, d->height() - 2), QColor(255, 0, 255)) << sayfa;
    EXPECT_NE(resim.pixelColor(d->width() / 2, 2), QColor(255, 0, 255)) << sayfa << " üst kenar boş";
  }
}

// The welcome card's labels stand level with their controls: the label's text is
// centred in its row as the control's is.
TEST(Kurulum, KarsilamaSatirEtiketleriDenetimleOrtali) {
  Sihirbaz s;
  s.ac();
  auto *dil = s.k->findChild<QComboBox *>("kurulum_dil_secici");
  ASSERT_NE(dil, nullptr);
  QWidget *satir = dil->parentWidget();
  const QList<QLabel *> etiketler = satir->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(etiketler.size(), 1);
  QLabel *etiket = etiketler.front();
  EXPECT_EQ(etiket->text(), t("kurulum_dil"));
  const QFontMetrics fm(etiket->font());
  const QRect metin = QStyle::alignedRect(etiket->layoutDirection(), etiket->alignment(),
                                          QSize(fm.horizontalAdvance(etiket->text()), fm.height()),
                                          etiket->contentsRect());
  const int metinOrtasi = etiket->mapTo(satir, metin.center()).y();
  const int denetimOrtasi = dil->geometry().center().y();
  EXPECT_LE(std::abs(metinOrtasi - denetimOrtasi), 1) << metinOrtasi << " / " << denetimOrtasi;
}

TEST(Kurulum, SozlesmeOkunincaKabulEdilirSonraErisimVeKlasorler) {
  Sihirbaz s;
  s.ac();
  s.k->gec(KurulumEkrani::kSozlesmeSayfasi);
  test::olaylariIsle(30);
  auto *ipucu = s.k->findChild<QLabel *>("kurulum_sozlesme_ipucu");
  ASSERT_NE(ipucu, nullptr);
  EXPECT_TRUE(ipucu->isVisible());
  EXPECT_FALSE(s.sag()->isEnabled());
  s.okut();
  EXPECT_TRUE(s.k->sozlesmeOkundu());
  EXPECT_FALSE(ipucu->isVisible());
  EXPECT_TRUE(s.sag()->isEnabled());
  EXPECT_FALSE(s.depo.tamsayi("sozlesme_kabul_surum").has_value());
  s.ileriBas();
  // Version 6 stored; the account page stays until an account is ready (its own tests),
  // and page 18's step asks for access.
  EXPECT_TRUE(test::bekleKadar([&] { return s.depo.tamsayi("sozlesme_kabul_surum") == 6; }, 2000));
  // The page moves once the write has completed, a turn of the event loop later.
  ASSERT_TRUE(test::bekleKadar([&] { return s.k->sayfa() == KurulumEkrani::kHesapSayfasi; }, 2000));
  EXPECT_FALSE(s.altBar()->isVisibleTo(s.k));
  s.k->gec(KurulumEkrani::kKilitSayfasi);
  s.ileriBas();
  s.izniCevapla(false);
  ASSERT_TRUE(test::bekleKadar([&] { return s.k->sayfa() == KurulumEkrani::kKlasorSayfasi; }, 2000));
  EXPECT_FALSE(s.k->erisimVerildi());
  QWidget *sayfa = s.k->sayfaWidget(KurulumEkrani::kKlasorSayfasi);
  EXPECT_NE(sayfa->findChild<QWidget *>("kurulum_izin_karti"), nullptr);
  EXPECT_FALSE(sayfa->findChild<QPushButton *>("kurulum_klasor_tarayici_sec")->isEnabled());
  // Without access the forward step asks again and stays.
  s.ileriBas();
  s.izniCevapla(true);
  EXPECT_EQ(s.k->sayfa(), KurulumEkrani::kKlasorSayfasi);
  EXPECT_TRUE(s.k->erisimVerildi());
  sayfa = s.k->sayfaWidget(KurulumEkrani::kKlasorSayfasi);
  EXPECT_EQ(sayfa->findChild<QWidget *>("kurulum_izin_karti"), nullptr);
  EXPECT_TRUE(sayfa->findChild<QPushButton *>("kurulum_klasor_tarayici_sec")->isEnabled());
  // No folder: the warning, the page stays.
  s.ileriBas();
  EXPECT_EQ(s.bildirim(), t("kurulum_klasor_uyari"));
  EXPECT_EQ(s.k->sayfa(), KurulumEkrani::kKlasorSayfasi);
  s.standart(0)->click();
  test::olaylariIsle(30);
  s.ileriBas();
  EXPECT_EQ(s.k->sayfa(), KurulumEkrani::kEsitlemeSayfasi);
}

TEST(Kurulum, ErisimDialoguKapatilamazYalnizCevaplanir) {
  Sihirbaz s;
  s.ac();
  s.k->gec(KurulumEkrani::kKlasorSayfasi);
  s.ileriBas();
  ZorunluDialog *d = s.izinDialogu();
  ASSERT_NE(d, nullptr);
  QTest::keyClick(d, Qt::Key_Escape);
  d->close();
  test::olaylariIsle(30);
  EXPECT_TRUE(d->isVisible());
  s.izniCevapla(false);
  EXPECT_FALSE(s.k->erisimVerildi());
}

TEST(KurulumKlasorleri, ModelinKurallari) {
  struct Adim {
    enum {
      ekle,
      cikar,
      cikarYol,
      sosyalEkle,
      sosyalCikar
    } tur;
    QString a, b;
  };
  struct Durum {
    const char *ad;
    QList<Adim> adimlar;
    QStringList secilenler;
    QStringList sosyal;
  };
  const Durum durumlar[] = {
      {"bir kez eklenir", {{Adim::ekle, "/r"}, {Adim::ekle, "/r"}}, {"/r"}, {}},
      {"çıkan sona yeniden eklenir",
       {{Adim::ekle, "/r"}, {Adim::ekle, "/v"}, {Adim::cikarYol, "/r"}, {Adim::ekle, "/r"}},
       {"/v", "/r"},
       {}},
      {"boş yol eklenmez", {{Adim::ekle, ""}}, {}, {}},
      {"sıraya göre çıkar", {{Adim::ekle, "/a"}, {Adim::ekle, "/b"}, {Adim::cikar, "0"}}, {"/b"}, {}},
      {"sosyal klasör kaydı ile", {{Adim::sosyalEkle, "whatsapp", "/w"}, {Adim::ekle, "/w"}}, {"/w"}, {"/w"}},
      {"sosyal çıkarılınca ikisinden de",
       {{Adim::sosyalEkle, "whatsapp", "/w"}, {Adim::ekle, "/a"}, {Adim::sosyalCikar, "whatsapp"}},
       {"/a"},
       {}},
      {"seçilenden çıkan sosyal kaydı da gider", {{Adim::sosyalEkle, "instagram", "/i"}, {Adim::cikar, "0"}}, {}, {}},
  };
  for (const Durum &d : durumlar) {
    KurulumKlasorModeli m;
    for (const Adim &a : d.adimlar) {
      switch (a.tur) {
      case Adim::ekle:
        m.ekle(a.a);
        break;
      case Adim::cikar:
        m.cikar(a.a.toInt());
        break;
      case Adim::cikarYol:
        m.cikarYol(a.a);
        break;
      case Adim::sosyalEkle:
        m.sosyalEkle(a.a, a.b);
        break;
      case Adim::sosyalCikar:
        m.sosyalCikar(a.a);
        break;
      }
      // Every recorded social folder is a chosen folder.
      for (const QString &y : m.sosyalKlasorler().keys())
        EXPECT_TRUE(m.seciliMi(y)) << d.ad;
    }
    EXPECT_EQ(m.secilenler(), d.secilenler) << d.ad;
    QStringList sosyal = m.sosyalKlasorler().keys();
    sosyal.sort();
    EXPECT_EQ(sosyal, d.sosyal) << d.ad;
    // The rows sort nothing into a date tree.
    for (const KlasorlerCompanion &c : m.satirlar()) {
      EXPECT_EQ(c.kategorizeEt, vt::Deger<bool>(false)) << d.ad;
      EXPECT_EQ(c.otomatikSiniflandir, vt::Deger<bool>(false)) << d.ad;
    }
  }
}

// The categorising choice keeps to the chosen folders: a social-app folder is never
// ticked, the switch off clears every tick, and a removed folder loses its tick.
TEST(KurulumKlasorleri, KategorizeKurallari) {
  KurulumKlasorModeli m;
  m.ekle("/a");
  m.ekle("/b");
  m.sosyalEkle("wa", "/c");
  m.kategorizeIsaretle("/a", true); // the switch is off: nothing is ticked
  EXPECT_TRUE(m.kategorizeEdilecekler().isEmpty());
  m.kategorizeAyarla(true);
  for (const char *y : {"/a", "/b", "/c", "/yok"})
    m.kategorizeIsaretle(y, true);
  EXPECT_EQ(m.kategorizeEdilecekler(), (QSet<QString>{"/a", "/b"}));
  m.kategorizeAyarla(false);
  m.kategorizeAyarla(true);
  EXPECT_TRUE(m.kategorizeEdilecekler().isEmpty());
  m.kategorizeIsaretle("/a", true);
  m.kategorizeIsaretle("/b", true);
  m.cikarYol("/b");
  m.ekle("/b");
  EXPECT_EQ(m.kategorizeEdilecekler(), QSet<QString>{"/a"});
  m.yeniOtomatikAyarla(true);
  const std::vector<KlasorlerCompanion> satirlar = m.satirlar();
  ASSERT_EQ(satirlar.size(), 3u);
  EXPECT_EQ(satirlar[0].kategorizeEt, vt::Deger<bool>(true));
  EXPECT_EQ(satirlar[0].otomatikSiniflandir, vt::Deger<bool>(true));
  for (std::size_t i : {std::size_t(1), std::size_t(2)}) {
    EXPECT_EQ(satirlar[i].kategorizeEt, vt::Deger<bool>(false));
    EXPECT_EQ(satirlar[i].otomatikSiniflandir, vt::Deger<bool>(false));
  }
  // A folder taken over by a social app loses its tick.
  m.sosyalEkle("x", "/a");
  EXPECT_TRUE(m.kategorizeEdilecekler().isEmpty());
}

TEST(KurulumKlasorleri, StandartSatirlarBilinenKlasorlerden) {
  const QList<StandartKlasor> standart = DosyaTurleri::standartKlasorlerYerel(QStringLiteral("/ev"));
  const QList<KullaniciKlasoru> bilinen = {
      {"gezgin_kk_masaustu", "/ev/Masaüstü"}, {"gezgin_kk_muzik", "/ev/Müzik"}, {"gezgin_kk_resimler", "/ev/Resimler"}};
  const QList<StandartKlasor> satirlar = kurulumStandartKlasorleri(standart, bilinen);
  ASSERT_EQ(satirlar.size(), 2);
  // Pictures before Music, as the standard order; the paths of the desktop's folders; no Desktop.
  EXPECT_EQ(satirlar[0], (StandartKlasor{standart[0].baslik, "/ev/Resimler"}));
  EXPECT_EQ(satirlar[1], (StandartKlasor{standart[2].baslik, "/ev/Müzik"}));
}

TEST(Kurulum, KlasorSayfasiTikVeSecici) {
  Sihirbaz s;
  s.ac();
  s.klasorSayfasinaKadar();
  ASSERT_EQ(s.k->standartKlasorler().size(), 4); // Pictures, Videos, Music and the test home's Documents
  // With access, the social section: the detection answered no app, so heading and
  // text only, no progress bar and no rows.
  ASSERT_TRUE(s.k->kuruluSosyalUygulamalar().has_value());
  EXPECT_TRUE(s.k->kuruluSosyalUygulamalar()->isEmpty());
  QWidget *klasorSayfasi = s.k->sayfaWidget(KurulumEkrani::kKlasorSayfasi);
  bool baslikVar = false;
  for (QLabel *l : klasorSayfasi->findChildren<QLabel *>())
    baslikVar = baslikVar || l->text() == t("kurulum_sosyal_baslik");
  EXPECT_TRUE(baslikVar);
  EXPECT_EQ(klasorSayfasi->findChild<QWidget *>("kurulum_sosyal_bekleniyor"), nullptr);
  EXPECT_EQ(klasorSayfasi->findChild<QWidget *>("kurulum_sosyal_satir"), nullptr);
  const QString resimler = s.ev.yol() + "/Pictures";
  s.standart(0)->click();
  test::olaylariIsle(30);
  EXPECT_EQ(s.k->klasorler().secilenler(), QStringList{resimler});
  // The picker: a new folder, the same folder again, and a closed picker.
  QStringList cevaplar = {s.ev.yol() + "/Music", resimler, QString()};
  QStringList baslangiclar;
  s.oncekiSecici = klasorSeciciAyarla([&](QWidget *, const QString &bas) -> std::optional<QString> {
    baslangiclar << bas;
    const QString c = cevaplar.takeFirst();
    if (c.isEmpty())
      return std::nullopt;
    return c;
  });
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(s.k->sayfaWidget(19)->findChild<QPushButton *>("kurulum_klasor_tarayici_sec"), Qt::LeftButton);
    test::olaylariIsle(30);
  }
  EXPECT_EQ(s.k->klasorler().secilenler(), (QStringList{resimler, s.ev.yol() + "/Music"}));
  EXPECT_EQ(baslangiclar, QStringList(3, QDir::homePath()));
  // The Music row shows ticked; removing Pictures by its row unticks it.
  EXPECT_TRUE(s.standart(2)->isChecked());
  auto kaldir = s.k->sayfaWidget(19)->findChildren<QToolButton *>("kurulum_klasor_kaldir");
  ASSERT_EQ(kaldir.size(), 2);
  kaldir[0]->click();
  test::olaylariIsle(30);
  EXPECT_EQ(s.k->klasorler().secilenler(), QStringList{s.ev.yol() + "/Music"});
  EXPECT_FALSE(s.standart(0)->isChecked());
  s.standart(2)->click();
  test::olaylariIsle(30);
  EXPECT_TRUE(s.k->klasorler().secilenler().isEmpty());
}

TEST(Kurulum, BitisYazarVeBirKezDevreder) {
  Sihirbaz s;
  s.ac();
  s.klasorSayfasinaKadar();
  s.standart(0)->click();
  test::olaylariIsle(30);
  s.standart(1)->click();
  test::olaylariIsle(30);
  s.ileriBas();
  ASSERT_EQ(s.k->sayfa(), KurulumEkrani::kEsitlemeSayfasi);
  // The default sync folder shows before anything is touched.
  const QString esitleme = s.ev.yol() + "/KAVILO";
  EXPECT_EQ(s.k->esitlemeKlasoru(), esitleme);
  EXPECT_EQ(s.k->sayfaWidget(20)->findChild<QLabel *>("kurulum_esitleme_yolu")->text(), esitleme);
  // Two presses: one finish.
  arkaPlandaBaslat(s.k->ileri(), "test");
  arkaPlandaBaslat(s.k->ileri(), "test");
  EXPECT_FALSE(s.sag()->isEnabled());
  ASSERT_TRUE(test::bekleKadar([&] { return s.tamamlandi > 0; }, 5000));
  test::olaylariIsle(100);
  EXPECT_EQ(s.tamamlandi, 1);
  EXPECT_TRUE(QFileInfo(esitleme).isDir());
  EXPECT_EQ(s.depo.metin("eslesme_klasoru"), esitleme);
  EXPECT_EQ(s.depo.mantiksal("kurulum_tamam"), true);
  const auto satirlar = s.klasorler();
  ASSERT_EQ(satirlar.size(), 2u);
  EXPECT_EQ(satirlar[0].yol, s.ev.yol() + "/Pictures");
  EXPECT_EQ(satirlar[1].yol, s.ev.yol() + "/Videos");
  for (const Klasor &k : satirlar) {
    EXPECT_FALSE(k.kategorizeEt);
    EXPECT_FALSE(k.kaynakUygulama.has_value());
  }
  // Finishing again writes the same rows without duplicates and hands over no more.
  arkaPlandaBaslat(s.k->ileri(), "test");
  test::olaylariIsle(300);
  EXPECT_EQ(s.klasorler().size(), 2u);
  EXPECT_EQ(s.tamamlandi, 1);
}

// A preferences file that cannot be saved (a folder stands at its name, which stops even
// root): the finish reports it, stays on its page, hands nothing over and does not count
// setup as done, not even in the store's in-memory view.
TEST(Kurulum, KaydedilemeyenTercihlerKurulumuBitmisSaydirmaz) {
  Sihirbaz s;
  s.ac();
  s.klasorSayfasinaKadar();
  s.standart(0)->click();
  test::olaylariIsle(30);
  s.ileriBas();
  ASSERT_EQ(s.k->sayfa(), KurulumEkrani::kEsitlemeSayfasi);
  test::tamamla(s.depo.mantiksalYaz("baska", true));
  ASSERT_TRUE(QFile::remove(s.depo.dosyaYolu()));
  ASSERT_TRUE(QDir().mkpath(s.depo.dosyaYolu()));
  s.ileriBas();
  ASSERT_TRUE(test::bekleKadar([&] { return !s.bildirim().isEmpty(); }, 5000));
  test::olaylariIsle(100);
  EXPECT_TRUE(s.bildirim().startsWith(t("kurulum_bitirilemedi") + ": ")) << s.bildirim().toStdString();
  EXPECT_EQ(s.k->sayfa(), KurulumEkrani::kEsitlemeSayfasi);
  EXPECT_EQ(s.tamamlandi, 0);
  EXPECT_FALSE(s.depo.iceriyor("kurulum_tamam"));
  EXPECT_FALSE(s.ayarlar.kurulumTamam());
  EXPECT_TRUE(s.sag()->isEnabled());
}

// The categorise card: its switch brings the per-row ticks and the fixed texts; the
// finish writes both flags, and about 4 s later the ticked folder is sorted.
TEST(Kurulum, KategorizeKartiVeBitis) {
  Sihirbaz s;
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  s.ac();
  s.klasorSayfasinaKadar();
  const QString resimler = s.ev.yol() + "/Pictures";
  // A photo of Pictures the indexer would have found.
  QFile foto(resimler + "/IMG_0042.jpg");
  ASSERT_TRUE(foto.open(QIODevice::WriteOnly));
  foto.write("jpeg");
  foto.close();
  OgelerCompanion o =
      OgelerCompanion::insert(OgeSorgulari::yerelUuidAdayi(foto.fileName(), 0), resimler, "IMG_0042.jpg", "resim",
                              QDateTime(QDate(2023, 9, 7), QTime(12, 0)), QDateTime::currentDateTime());
  o.goreliYol = QStringLiteral("IMG_0042.jpg");
  test::tamamla(s.db.ogeler().ogeKaydet(o));
  s.standart(0)->click();
  test::olaylariIsle(30);
  QWidget *sayfa = s.k->sayfaWidget(KurulumEkrani::kKlasorSayfasi);
  auto *anahtar = sayfa->findChild<QCheckBox *>("kurulum_kategorize_anahtari");
  ASSERT_NE(anahtar, nullptr);
  EXPECT_EQ(anahtar->text(), QStringLiteral("Medyalarınızı klasör içinde kategorize edelim mi?"));
  EXPECT_EQ(sayfa->findChild<QCheckBox *>("kurulum_kategorize_tik"), nullptr);
  EXPECT_EQ(sayfa->findChild<QCheckBox *>("kurulum_kategorize_yeni"), nullptr);
  anahtar->click();
  test::olaylariIsle(30);
  auto *tik = sayfa->findChild<QCheckBox *>("kurulum_kategorize_tik");
  ASSERT_NE(tik, nullptr);
  EXPECT_EQ(tik->toolTip(), QStringLiteral("Kategorize et"));
  EXPECT_FALSE(tik->isChecked());
  const QString aciklama = sayfa->findChild<QLabel *>("kurulum_kategorize_aciklama")->text();
  EXPECT_EQ(aciklama.split(u'\n').size(), 3);
  EXPECT_TRUE(aciklama.contains(QStringLiteral("\n  <yıl>/<ay: 09-Eylül>/<gün: 07-Pazartesi>/\n")));
  EXPECT_TRUE(aciklama.contains(QStringLiteral("Boşalan eski klasörler \"(Old)\" altına taşınır.")));
  auto *yeni = sayfa->findChild<QCheckBox *>("kurulum_kategorize_yeni");
  ASSERT_NE(yeni, nullptr);
  EXPECT_EQ(yeni->text(), QStringLiteral("Yeni eklenen öğeleri otomatik sınıflandır"));
  tik->click();
  yeni->click();
  EXPECT_EQ(s.k->klasorler().kategorizeEdilecekler(), QSet<QString>{resimler});
  s.ileriBas();
  ASSERT_EQ(s.k->sayfa(), KurulumEkrani::kEsitlemeSayfasi);
  arkaPlandaBaslat(s.k->ileri(), "test");
  ASSERT_TRUE(test::bekleKadar([&] { return s.tamamlandi > 0; }, 5000));
  const auto satirlar = s.klasorler();
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_TRUE(satirlar[0].kategorizeEt);
  EXPECT_TRUE(satirlar[0].otomatikSiniflandir);
  // Nothing moves before the 4 s have passed.
  test::olaylariIsle(50);
  EXPECT_TRUE(QFileInfo::exists(foto.fileName()));
  saat.ilerlet(4000);
  const QString hedef = resimler + QStringLiteral("/2023/09-Eylül/07-Perşembe/IMG_0042.jpg");
  EXPECT_TRUE(test::bekleKadar([&] { return QFileInfo::exists(hedef); }, 5000));
  EXPECT_TRUE(test::bekleKadar(
      [&] {
        const auto r = test::tamamla(s.db.ogeler().ogeGetir(*o.uuid));
        return r && r->goreliYol == QStringLiteral("2023/09-Eylül/07-Perşembe/IMG_0042.jpg");
      },
      5000));
}

TEST(Kurulum, OlusturulamayanEsitlemeKlasoruHicbirSeyYazmaz) {
  Sihirbaz s;
  s.ac();
  s.klasorSayfasinaKadar();
  s.standart(0)->click();
  test::olaylariIsle(30);
  s.ileriBas();
  ASSERT_EQ(s.k->sayfa(), KurulumEkrani::kEsitlemeSayfasi);
  // A path through an existing file, which fails even for root.
  const QString dosya = s.ev.yol() + "/bir_dosya";
  QFile f(dosya);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  s.oncekiSecici =
      klasorSeciciAyarla([&](QWidget *, const QString &) -> std::optional<QString> { return dosya + "/KAVILO"; });
  QTest::mouseClick(s.k->sayfaWidget(20)->findChild<QPushButton *>("kurulum_esitleme_klasoru_sec"), Qt::LeftButton);
  test::olaylariIsle(30);
  ASSERT_EQ(s.k->esitlemeKlasoru(), dosya + "/KAVILO");
  test::tamamla(s.depo.mantiksalYaz("baska", true));
  const QByteArray onceTercih = dosyaIcerigi(s.depo.dosyaYolu());
  s.ileriBas();
  test::olaylariIsle(200);
  EXPECT_TRUE(s.bildirim().startsWith(t("kurulum_bitirilemedi") + ": ")) << s.bildirim().toStdString();
  EXPECT_EQ(s.k->sayfa(), KurulumEkrani::kEsitlemeSayfasi);
  EXPECT_EQ(s.tamamlandi, 0);
  EXPECT_TRUE(s.klasorler().empty());
  EXPECT_FALSE(s.depo.iceriyor("eslesme_klasoru"));
  EXPECT_FALSE(s.depo.iceriyor("kurulum_tamam"));
  EXPECT_EQ(dosyaIcerigi(s.depo.dosyaYolu()), onceTercih);
  // The button is free again: a working folder then finishes.
  EXPECT_TRUE(s.sag()->isEnabled());
  s.oncekiSecici = klasorSeciciAyarla(
      [&](QWidget *, const QString &) -> std::optional<QString> { return s.ev.yol() + "/Esitleme"; });
  QTest::mouseClick(s.k->sayfaWidget(20)->findChild<QPushButton *>("kurulum_esitleme_klasoru_sec"), Qt::LeftButton);
  s.ileriBas();
  ASSERT_TRUE(test::bekleKadar([&] { return s.tamamlandi == 1; }, 5000));
  EXPECT_EQ(s.klasorler().size(), 1u);
}

TEST(Kurulum, AcilistaBaslatKayitliDegerdenBaslar) {
  Sihirbaz s;
  QList<bool> ayarlanan;
  KurulumBaglantilari b;
  b.acilistaAcikMi = []() -> QCoro::Task<bool> { co_return true; };
  b.acilistaAyarla = [&](bool acik) -> QCoro::Task<void> {
    ayarlanan << acik;
    co_return;
  };
  s.ac(std::move(b));
  s.k->gec(KurulumEkrani::kEsitlemeSayfasi);
  test::olaylariIsle(30);
  auto *anahtar = s.k->sayfaWidget(20)->findChild<QCheckBox *>("ayar_acilista_baslat");
  ASSERT_NE(anahtar, nullptr);
  EXPECT_TRUE(anahtar->isChecked());
  EXPECT_TRUE(ayarlanan.isEmpty()); // untouched: nothing called
  anahtar->click();
  test::olaylariIsle(30);
  EXPECT_EQ(ayarlanan, QList<bool>{false});
}

TEST(Kurulum, ReddetmekSureciSifirlaBitirirKabulYazmaz) {
  Sihirbaz s;
  s.ac();
  std::optional<int> kod;
  KurulumEkrani::surecBitir = [&](int c) { kod = c; };
  s.k->gec(KurulumEkrani::kSozlesmeSayfasi);
  test::olaylariIsle(20);
  QTest::mouseClick(s.sol(), Qt::LeftButton);
  EXPECT_FALSE(s.pencere.isVisible());
  EXPECT_FALSE(kod.has_value());
  EXPECT_TRUE(test::bekleKadar([&] { return kod.has_value(); }, 2000));
  EXPECT_EQ(kod, 0);
  EXPECT_FALSE(s.depo.iceriyor("sozlesme_kabul_surum"));
  KurulumEkrani::surecBitir = nullptr;
}

TEST(Kurulum, IngilizceSecilinceSayfalarIngilizce) {
  Sihirbaz s;
  s.ac();
  EXPECT_EQ(s.sag()->text(), "İleri");
  test::tamamla(AppL10n::dilDegistir(*AppDil::fromKod(QStringLiteral("en"))));
  test::olaylariIsle(50);
  EXPECT_EQ(s.sag()->text(), "Next");
  EXPECT_EQ(s.depo.metin("secili_dil"), "en");
  // Each entry: the flag, two blanks and the language's own name; the current one shown.
  auto *dil = s.k->findChild<QComboBox *>("kurulum_dil_secici");
  ASSERT_NE(dil, nullptr);
  ASSERT_EQ(dil->count(), AppDil::diller().size());
  EXPECT_EQ(dil->itemText(0), AppDil::diller()[0].bayrak + "  " + AppDil::diller()[0].yerelAd);
  EXPECT_EQ(dil->currentData().toString(), "en");
}

namespace {

// The x of a page widget in the page view, as a share of the view's width.
qreal yatay(KurulumEkrani *k, int sayfa) {
  QWidget *w = k->sayfaWidget(sayfa);
  return qreal(w->x()) / w->parentWidget()->width();
}

// Lets the running slide end by its own clock's last step.
void gecisiBitir(KurulumEkrani *k) {
  if (k->geciste())
    k->sayfaGecisi()->setCurrentTime(KurulumEkrani::kGecisMs);
}

// The wizard moved to introduction page `sayfa`, at rest: its picture.
KurulumTanitimResmi *tanitimaGec(KurulumEkrani *k, int sayfa) {
  k->gec(sayfa);
  gecisiBitir(k);
  test::olaylariIsle(10);
  return k->tanitimResmi(sayfa);
}

} // namespace

TEST(KurulumHareketleri, IlkKareOncesiHicbirSeyHareketEtmez) {
  Sihirbaz s;
  // Built but not shown: no frame painted yet.
  s.k = new KurulumEkrani(s.ayarlar, s.db, [] {});
  s.pencere.resize(1000, 720);
  auto *v = new QVBoxLayout(&s.pencere);
  v->addWidget(s.k);
  s.k->gec(1);
  s.k->gec(2);
  EXPECT_EQ(s.k->sayfa(), 2);
  EXPECT_EQ(s.k->sayfaGecisi(), nullptr);
  EXPECT_EQ(s.k->baslik()->animasyon(), nullptr);
  EXPECT_TRUE(s.k->baslik()->kompakt());
  EXPECT_EQ(s.k->baslik()->kompaktlik(), 1.0);
  ASSERT_NE(s.k->tanitimResmi(2), nullptr);
  EXPECT_EQ(s.k->tanitimResmi(2)->animasyon(), nullptr);
  EXPECT_EQ(s.k->tanitimResmi(2)->opaklik(), 1.0);
  EXPECT_EQ(s.k->tanitimResmi(1)->opaklik(), KurulumTanitimResmi::kSolukOpaklik);
  EXPECT_EQ(s.k->tanitimResmi(1)->kayma(), KurulumTanitimResmi::kKayma);
  EXPECT_EQ(s.k->tanitimResmi(3), nullptr); // not built
}

TEST(KurulumHareketleri, SayfaIleriSagdanGeriSoldanKayar) {
  Sihirbaz s;
  s.ac();
  ASSERT_EQ(s.k->sayfaGecisi(), nullptr);
  struct Durum {
    const char *ad;
    int bas, son;
    qreal girenBas; // where the new page starts, in widths
  };
  const Durum durumlar[] = {{"ileri", 0, 1, 1.0}, {"ileri", 1, 2, 1.0}, {"geri", 2, 1, -1.0}, {"geri", 1, 0, -1.0}};
  for (const Durum &d : durumlar) {
    ASSERT_EQ(s.k->sayfa(), d.bas) << d.ad;
    QTest::mouseClick(d.son > d.bas ? s.sag() : s.sol(), Qt::LeftButton);
    // The index, the header and the bar at once; the pages from their start places.
    EXPECT_EQ(s.k->sayfa(), d.son) << d.ad;
    EXPECT_EQ(s.sol()->isVisible(), d.son >= 1) << d.ad;
    ASSERT_TRUE(s.k->geciste()) << d.ad;
    QVariantAnimation *g = s.k->sayfaGecisi();
    EXPECT_EQ(g->duration(), KurulumEkrani::kGecisMs);
    g->setCurrentTime(0);
    EXPECT_NEAR(yatay(s.k, d.son), d.girenBas, 0.01) << d.ad;
    EXPECT_NEAR(yatay(s.k, d.bas), 0.0, 0.01) << d.ad;
    EXPECT_TRUE(s.k->sayfaWidget(d.bas)->isVisible()) << d.ad;
    // Half-way the ease-in-out curve is half-way too; both pages move together.
    g->setCurrentTime(KurulumEkrani::kGecisMs / 2);
    EXPECT_NEAR(yatay(s.k, d.son), d.girenBas / 2, 0.01) << d.ad;
    EXPECT_NEAR(yatay(s.k, d.bas), -d.girenBas / 2, 0.01) << d.ad;
    // The page view laying out again (a resize, a page asking for room) keeps both
    // pages at their places instead of putting the new one over the view.
    QWidget *gorunum = s.k->sayfaWidget(d.son)->parentWidget();
    gorunum->resize(gorunum->width() - 100, gorunum->height());
    EXPECT_NEAR(yatay(s.k, d.son), d.girenBas / 2, 0.01) << d.ad;
    QEvent istek(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(gorunum, &istek);
    EXPECT_NEAR(yatay(s.k, d.son), d.girenBas / 2, 0.01) << d.ad;
    EXPECT_NEAR(yatay(s.k, d.bas), -d.girenBas / 2, 0.01) << d.ad;
    // A quarter of the time moves less than a quarter of the way (eased in).
    g->setCurrentTime(KurulumEkrani::kGecisMs / 4);
    EXPECT_GT(std::abs(yatay(s.k, d.son)), 0.8) << d.ad;
    g->setCurrentTime(KurulumEkrani::kGecisMs);
    EXPECT_FALSE(s.k->geciste()) << d.ad;
    EXPECT_EQ(s.k->sayfaWidget(d.son)->geometry(), s.k->sayfaWidget(d.son)->parentWidget()->rect()) << d.ad;
    EXPECT_FALSE(s.k->sayfaWidget(d.bas)->isVisible()) << d.ad;
  }
}

TEST(KurulumHareketleri, KayarkenBasilanlarSayfaDizininiIzler) {
  Sihirbaz s;
  s.ac();
  s.k->gec(3);
  gecisiBitir(s.k);
  // Forward, and forward again half-way: the slide goes on from where the pages are.
  s.ileriBas();
  ASSERT_EQ(s.k->sayfa(), 4);
  s.k->sayfaGecisi()->setCurrentTime(KurulumEkrani::kGecisMs / 2);
  const qreal orta = yatay(s.k, 4);
  EXPECT_NEAR(orta, 0.5, 0.01);
  QTest::mouseClick(s.sag(), Qt::LeftButton);
  EXPECT_EQ(s.k->sayfa(), 5);
  s.k->sayfaGecisi()->setCurrentTime(0);
  EXPECT_NEAR(yatay(s.k, 4), orta, 0.01);
  EXPECT_NEAR(yatay(s.k, 5), orta + 1, 0.01);
  EXPECT_NEAR(yatay(s.k, 3), orta - 1, 0.01);
  // Back half-way to page 5: page 4 is still in the slide and comes back from its place.
  s.k->sayfaGecisi()->setCurrentTime(KurulumEkrani::kGecisMs / 2);
  const qreal dort = yatay(s.k, 4);
  QTest::mouseClick(s.sol(), Qt::LeftButton);
  EXPECT_EQ(s.k->sayfa(), 4);
  s.k->sayfaGecisi()->setCurrentTime(0);
  EXPECT_NEAR(yatay(s.k, 4), dort, 0.01);
  gecisiBitir(s.k);
  EXPECT_EQ(yatay(s.k, 4), 0.0);
  for (int i : {3, 5})
    EXPECT_FALSE(s.k->sayfaWidget(i)->isVisible()) << i;
  // Two quick presses on the thanks page: the second one is the agreement's, whose
  // check holds while its page slides in.
  s.k->gec(KurulumEkrani::kTesekkurSayfasi);
  gecisiBitir(s.k);
  s.ileriBas();
  EXPECT_TRUE(s.k->geciste());
  QTest::mouseClick(s.sag(), Qt::LeftButton);
  EXPECT_EQ(s.k->sayfa(), KurulumEkrani::kSozlesmeSayfasi);
  EXPECT_FALSE(s.sag()->isEnabled());
  gecisiBitir(s.k);
  EXPECT_EQ(s.k->sayfa(), KurulumEkrani::kSozlesmeSayfasi);
  EXPECT_FALSE(s.depo.iceriyor("sozlesme_kabul_surum"));
  // A change of language in the middle of a slide ends it on the current page.
  s.k->gec(KurulumEkrani::kTesekkurSayfasi);
  ASSERT_TRUE(s.k->geciste());
  test::tamamla(AppL10n::dilDegistir(*AppDil::fromKod(QStringLiteral("en"))));
  test::olaylariIsle(50);
  EXPECT_FALSE(s.k->geciste());
  EXPECT_EQ(s.k->sayfa(), KurulumEkrani::kTesekkurSayfasi);
  EXPECT_TRUE(s.k->sayfaWidget(KurulumEkrani::kTesekkurSayfasi)->isVisible());
  EXPECT_FALSE(s.k->sayfaWidget(KurulumEkrani::kSozlesmeSayfasi)->isVisible());
}

TEST(KurulumHareketleri, BaslikVeTanitimResmiSayfayiIzler) {
  Sihirbaz s;
  s.ac();
  // Welcome to the first introduction page: the header to its compact form, the
  // picture of page 1 in.
  s.ileriBas();
  QVariantAnimation *baslik = s.k->baslik()->animasyon();
  ASSERT_NE(baslik, nullptr);
  EXPECT_EQ(baslik->duration(), OnboardingBaslik::kGecisMs);
  KurulumTanitimResmi *r1 = s.k->tanitimResmi(1);
  ASSERT_NE(r1, nullptr);
  ASSERT_NE(r1->animasyon(), nullptr);
  EXPECT_EQ(r1->animasyon()->duration(), KurulumTanitimResmi::kSureMs);
  r1->animasyon()->setCurrentTime(0);
  EXPECT_NEAR(r1->opaklik(), KurulumTanitimResmi::kSolukOpaklik, 1e-6);
  EXPECT_NEAR(r1->kayma(), KurulumTanitimResmi::kKayma, 1e-6);
  // Half-way: the opacity half-way (linear), the shift mostly gone (ease-out cubic).
  r1->animasyon()->setCurrentTime(KurulumTanitimResmi::kSureMs / 2);
  EXPECT_NEAR(r1->opaklik(), (1 + KurulumTanitimResmi::kSolukOpaklik) / 2, 0.01);
  EXPECT_NEAR(r1->kayma(), KurulumTanitimResmi::kKayma / 8, 0.002);
  r1->animasyon()->setCurrentTime(KurulumTanitimResmi::kSureMs);
  EXPECT_EQ(r1->opaklik(), 1.0);
  EXPECT_EQ(r1->kayma(), 0.0);
  baslik->setCurrentTime(OnboardingBaslik::kGecisMs);
  EXPECT_EQ(s.k->baslik()->kompaktlik(), 1.0);
  // On to page 2: page 1's picture fades out and down, page 2's comes in.
  gecisiBitir(s.k);
  s.ileriBas();
  EXPECT_FALSE(r1->gecerli());
  r1->animasyon()->setCurrentTime(KurulumTanitimResmi::kSureMs);
  EXPECT_EQ(r1->opaklik(), KurulumTanitimResmi::kSolukOpaklik);
  EXPECT_EQ(r1->kayma(), KurulumTanitimResmi::kKayma);
  EXPECT_TRUE(s.k->tanitimResmi(2)->gecerli());
  // The thanks page has the large header again.
  s.k->gec(KurulumEkrani::kTesekkurSayfasi);
  EXPECT_FALSE(s.k->baslik()->kompakt());
  baslik->setCurrentTime(0);
  EXPECT_EQ(s.k->baslik()->kompaktlik(), 1.0);
  baslik->setCurrentTime(OnboardingBaslik::kGecisMs);
  EXPECT_EQ(s.k->baslik()->kompaktlik(), 0.0);
}

TEST(KurulumHareketleri, TanitimResmiSolukVeAsagidaCizilir) {
  // A picture of 200 × 100 in a space of the same size, at rest in both states.
  QPixmap kirmizi(200, 100);
  kirmizi.fill(Qt::red);
  for (bool gecerli : {false, true}) {
    KurulumTanitimResmi r(gecerli);
    r.resize(200, 100);
    r.resimAyarla(kirmizi);
    // Drawn alone on a clear image, without a window background.
    QImage resim(r.size(), QImage::Format_ARGB32_Premultiplied);
    resim.fill(Qt::transparent);
    r.render(&resim, QPoint(), QRegion(), QWidget::RenderFlags());
    // Not current: 6 px lower (the top rows empty) at 15 % opacity.
    EXPECT_EQ(resim.pixelColor(100, 2).alpha() > 0, gecerli) << gecerli;
    EXPECT_NEAR(resim.pixelColor(100, 50).alpha(), gecerli ? 255 : qRound(0.15 * 255), 2) << gecerli;
    EXPECT_NEAR(resim.pixelColor(100, 50).red(), 255, 3) << gecerli;
  }
}

// The picture under a card, drawn narrow and widened, has the pixels of the card's
// shadow and face drawn whole at its size: wide and narrow cards, the light and the
// dark look, an offset wide shadow, whole and fractional pixel ratios.
TEST(KurulumKarti, ZeminiDogrudanCizimleAyniPikseller) {
  const auto yeni = [](const QSize &boyut, qreal dpr) {
    QImage r(boyut * dpr, QImage::Format_ARGB32_Premultiplied);
    r.setDevicePixelRatio(dpr);
    r.fill(Qt::transparent);
    return r;
  };
  const QList<KutuGolgesi> acik = SakinYuzey::neonGolge(SakinYuzey::acik(QColor::fromRgba(0xFF3F6FD8)), 2);
  const QList<KutuGolgesi> koyu = SakinYuzey::neonGolge(SakinYuzey::koyu(QColor::fromRgba(0xFF3F6FD8)), 2);
  const QList<KutuGolgesi> genis = {KutuGolgesi{QColor(0, 0, 0, 90), QPointF(3, 4), 16, 1.5},
                                    KutuGolgesi{QColor(40, 0, 90, 60), QPointF(-2, 0), 5, 0}};
  struct Durum {
    QList<KutuGolgesi> golgeler;
    QColor dolgu;
  };
  const QList<Durum> gorunumler = {{acik, Qt::white}, {koyu, QColor(0x1E, 0x1E, 0x1E)}, {genis, QColor(250, 240, 230)}};
  for (const Durum &d : gorunumler)
    for (const QSize boyut : {QSize(1240, 100), QSize(1240, 163), QSize(561, 300), QSize(150, 80), QSize(60, 40)})
      for (const qreal dpr : {1.0, 2.0, 1.5}) {
        QImage beklenen = yeni(boyut, dpr);
        {
          QPainter p(&beklenen);
          p.setRenderHint(QPainter::Antialiasing);
          const QRectF kutu = QRectF(QPointF(0, 0), QSizeF(boyut)).adjusted(4, 2, -4, -6);
          SakinYuzey::kutuGolgesiCiz(p, kutu, 30, d.golgeler);
          p.setPen(Qt::NoPen);
          p.setBrush(d.dolgu);
          p.drawRoundedRect(kutu, 30, 30);
        }
        QImage cizilen = yeni(boyut, dpr);
        {
          QPainter p(&cizilen);
          kurulum_detay::KartZemini(boyut, dpr, d.golgeler, d.dolgu).ciz(p);
        }
        int farkli = 0;
        for (int y = 0; y < beklenen.height(); ++y)
          for (int x = 0; x < beklenen.width(); ++x)
            farkli += beklenen.pixel(x, y) != cizilen.pixel(x, y);
        EXPECT_EQ(farkli, 0) << boyut.width() << "×" << boyut.height() << " @" << dpr << ", dolgu "
                             << d.dolgu.name().toStdString();
        EXPECT_GT(qAlpha(cizilen.pixel(cizilen.width() / 2, cizilen.height() - 1)), 0) << "the shadow under the card";
      }
}

// Every text bubble of pages 0 to 15 grows with its text in every language, at the
// narrowest window the program allows (420 × 560): each wrapped text gets at least the
// height its lines need at its width (an introduction card held lower scrolls its texts
// instead), and the thanks card holds its whole sentence, there and, in Turkish and
// English, at the default and larger sizes.
TEST(KurulumMetinleri, HerDildeBalonlarMetniKesmez) {
  KurulumEkrani::animasyonOlcegi = 0;
  Sihirbaz s;
  s.ac();
  s.pencere.resize(420, 560);
  test::olaylariIsle(30);
  for (const AppDil &dil : AppDil::diller()) {
    test::tamamla(AppL10n::dilDegistir(dil));
    test::olaylariIsle(30);
    for (int sayfa = 0; sayfa <= KurulumEkrani::kTesekkurSayfasi; ++sayfa) {
      s.k->gec(sayfa);
      gecisiBitir(s.k);
      test::olaylariIsle(10);
      QWidget *w = s.k->sayfaWidget(sayfa);
      int metin = 0;
      for (QLabel *l : w->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(w) || !l->wordWrap() || l->text().isEmpty())
          continue;
        ++metin;
        EXPECT_GE(l->height(), l->heightForWidth(l->width()))
            << dil.kod.toStdString() << " page " << sayfa << ": " << l->text().left(60).toStdString();
        // Outside a scrolling column the whole text lies inside the page.
        bool kayar = qobject_cast<QScrollArea *>(w) != nullptr;
        for (QWidget *u = l->parentWidget(); u && u != w; u = u->parentWidget())
          kayar |= qobject_cast<QScrollArea *>(u) != nullptr;
        if (!kayar) {
          EXPECT_TRUE(w->rect().contains(QRect(l->mapTo(w, QPoint(0, 0)), l->size())))
              << dil.kod.toStdString() << " page " << sayfa;
        }
      }
      EXPECT_GT(metin, 0) << dil.kod.toStdString() << " page " << sayfa;
    }
  }
  // The thanks card at the setup's other sizes, in Turkish and English: its text whole.
  for (const char *kod : {"tr", "en"}) {
    test::tamamla(AppL10n::dilDegistir(*AppDil::fromKod(QString::fromLatin1(kod))));
    for (const QSize boyut : {QSize(1000, 720), QSize(640, 560), QSize(1400, 900)}) {
      s.pencere.resize(boyut);
      s.k->gec(KurulumEkrani::kTesekkurSayfasi);
      gecisiBitir(s.k);
      test::olaylariIsle(30);
      QWidget *w = s.k->sayfaWidget(KurulumEkrani::kTesekkurSayfasi);
      const QList<QLabel *> metinler = w->findChildren<QLabel *>();
      ASSERT_FALSE(metinler.isEmpty()) << kod;
      for (QLabel *l : metinler) {
        if (!l->wordWrap() || l->text().isEmpty())
          continue;
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << kod << " " << boyut.width() << "x" << boyut.height();
        EXPECT_TRUE(w->rect().contains(QRect(l->mapTo(w, QPoint(0, 0)), l->size()))) << kod << " " << boyut.width();
      }
    }
  }
  KurulumEkrani::animasyonOlcegi = 1;
}

// Each introduction page shows its picture, in Turkish and in any other language: the
// picture of the language's screens is loaded, has room on the page and paints more than
// a flat colour.
TEST(KurulumMetinleri, TanitimSayfalariResimleriyle) {
  KurulumEkrani::animasyonOlcegi = 0;
  Sihirbaz s;
  s.ac();
  for (const char *kod : {"tr", "de"}) {
    test::tamamla(AppL10n::dilDegistir(*AppDil::fromKod(QString::fromLatin1(kod))));
    test::olaylariIsle(30);
    for (int sayfa = 1; sayfa <= int(KurulumEkrani::tanitimAnahtarlari().size()); ++sayfa) {
      KurulumTanitimResmi *r = tanitimaGec(s.k, sayfa);
      ASSERT_NE(r, nullptr) << kod << " " << sayfa;
      EXPECT_TRUE(r->resimVar()) << kod << " " << sayfa;
      // The language's own picture: the Turkish screen in Turkish, the English one in any other.
      const QString kendi = QStringLiteral(":/assets/tanitim/%1/%2.webp")
                                .arg(qstrcmp(kod, "tr") == 0 ? QStringLiteral("tr") : QStringLiteral("en"),
                                     KurulumEkrani::tanitimAnahtarlari()[sayfa - 1]);
      ASSERT_TRUE(QFile::exists(kendi)) << kendi.toStdString();
      EXPECT_EQ(r->resim().toImage(), QImage(kendi)) << kendi.toStdString();
      ASSERT_GT(r->width() * r->height(), 100 * 100) << kod << " " << sayfa;
      if (r->animasyon())
        r->animasyon()->setCurrentTime(KurulumTanitimResmi::kSureMs);
      const QImage resim = r->grab().toImage();
      QSet<QRgb> renkler;
      for (int y = 0; y < resim.height(); y += 4)
        for (int x = 0; x < resim.width(); x += 4)
          renkler.insert(resim.pixel(x, y));
      EXPECT_GT(renkler.size(), 16) << kod << " " << sayfa;
    }
  }
  KurulumEkrani::animasyonOlcegi = 1;
}

// Without its picture an introduction page leaves no blank half: its card stands in the
// middle of the page, at the setup's sizes, upright and wide.
TEST(KurulumMetinleri, ResmiOlmayanTanitimSayfasiKartiOrtada) {
  KurulumEkrani::animasyonOlcegi = 0;
  QTemporaryDir bos;
  const QString onceki = std::exchange(KurulumEkrani::tanitimResimKlasoru, bos.path());
  Sihirbaz s;
  s.ac();
  for (const QSize boyut : {QSize(420, 560), QSize(1000, 700)}) {
    s.pencere.resize(boyut);
    test::olaylariIsle(30);
    for (int sayfa = 1; sayfa <= int(KurulumEkrani::tanitimAnahtarlari().size()); ++sayfa) {
      KurulumTanitimResmi *r = tanitimaGec(s.k, sayfa);
      ASSERT_NE(r, nullptr) << sayfa;
      EXPECT_FALSE(r->resimVar()) << sayfa;
      QWidget *w = s.k->sayfaWidget(sayfa);
      auto *kart = w->findChild<QWidget *>(QStringLiteral("kurulum_cerceve"));
      ASSERT_NE(kart, nullptr) << sayfa;
      const QRect k(kart->mapTo(w, QPoint(0, 0)), kart->size());
      EXPECT_TRUE(w->rect().contains(k)) << boyut.width() << " page " << sayfa;
      EXPECT_LE(std::abs(k.center().y() - w->rect().center().y()), w->height() / 10)
          << boyut.width() << " page " << sayfa << ": card at " << k.top() << "-" << k.bottom() << " of "
          << w->height();
      EXPECT_LE(std::abs(k.center().x() - w->rect().center().x()), w->width() / 10)
          << boyut.width() << " page " << sayfa;
    }
  }
  KurulumEkrani::tanitimResimKlasoru = onceki;
  KurulumEkrani::animasyonOlcegi = 1;
}

// In a dark look a page shows the dark picture of its screen where one was made, else the
// light one; back in a light look, the light one.
TEST(KurulumMetinleri, TanitimResimleriGorunumunParlakligiyla) {
  KurulumEkrani::animasyonOlcegi = 0;
  Sihirbaz s;
  s.ac();
  test::tamamla(AppL10n::dilDegistir(*AppDil::fromKod(QStringLiteral("tr"))));
  const QColor tohum = QColor::fromRgba(TemaServisi::kIlkTohum);
  int koyular = 0;
  const TemaModu onceki = TemaServisi::temaModuNotifier().deger();
  for (const Parlaklik parlaklik : {Parlaklik::koyu, Parlaklik::acik}) {
    // The look, then the mode's change the wizard follows by building its pages again.
    SakinYuzey::uygula(SakinYuzey::olustur(tohum, parlaklik));
    TemaServisi::temaModuNotifier().ayarla(parlaklik == Parlaklik::koyu ? TemaModu::koyu : TemaModu::acik);
    test::olaylariIsle(30);
    for (int sayfa = 1; sayfa <= int(KurulumEkrani::tanitimAnahtarlari().size()); ++sayfa) {
      s.k->gec(sayfa);
      gecisiBitir(s.k);
      test::olaylariIsle(10);
      const QString anahtar = KurulumEkrani::tanitimAnahtarlari()[sayfa - 1];
      const QString koyu = QStringLiteral(":/assets/tanitim/tr/%1_koyu.webp").arg(anahtar);
      const bool koyuVar = QFile::exists(koyu);
      const QString beklenen =
          parlaklik == Parlaklik::koyu && koyuVar ? koyu : QStringLiteral(":/assets/tanitim/tr/%1.webp").arg(anahtar);
      KurulumTanitimResmi *r = s.k->tanitimResmi(sayfa);
      ASSERT_NE(r, nullptr) << sayfa;
      EXPECT_EQ(r->resim().toImage(), QImage(beklenen)) << beklenen.toStdString();
      koyular += parlaklik == Parlaklik::koyu && koyuVar ? 1 : 0;
    }
  }
  TemaServisi::temaModuNotifier().ayarla(onceki);
  EXPECT_GE(koyular, int(KurulumEkrani::tanitimAnahtarlari().size()) / 2) << "most screens have a dark picture";
  KurulumEkrani::animasyonOlcegi = 1;
}

// Page 18: the lock panel stores each choice at once without asking for a password (the
// account's was just stored); its forward step asks for access and goes on to 19.
TEST(KurulumKilitSayfasi, PanelSifreSormadanKaydeder_IleriKlasoreGecer) {
  Sihirbaz s;
  UygulamaKilidiServisi &kilit = UygulamaKilidiServisi::ornek();
  kilit.sifirla();
  test::tamamla(kilit.baslat(s.ayarlar));
  const QString tuz = QStringLiteral("00112233445566778899aabbccddeeff");
  test::tamamla(s.depo.metinYaz(QStringLiteral("sifre_tuz"), tuz));
  test::tamamla(s.depo.tamsayiYaz(QStringLiteral("sifre_tur_sayisi"), 1000));
  test::tamamla(s.depo.metinYaz(QStringLiteral("sifre_hash"), AyarlarServisi::sifreTuret("Dogru123", tuz, 1000)));
  s.ac();
  s.k->gec(KurulumEkrani::kKilitSayfasi);
  test::olaylariIsle(50);
  auto *panel = s.k->sayfaWidget(KurulumEkrani::kKilitSayfasi)->findChild<KilitAyarPaneli *>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->dogrulandi());
  EXPECT_TRUE(s.sag()->isVisible());
  EXPECT_EQ(s.sag()->text(), AppL10n::t(QStringLiteral("kurulum_ileri")));
  EXPECT_FALSE(s.sol()->isVisible());
  QTest::mouseClick(panel->sureCipi(15), Qt::LeftButton);
  ASSERT_TRUE(test::bekleKadar([&] { return kilit.sureSn() == 15; }));
  EXPECT_EQ(s.depo.tamsayi(QStringLiteral("kilit_sure_sn")), 15);
  EXPECT_EQ(s.k->sayfa(), KurulumEkrani::kKilitSayfasi);
  // During setup the application is never locked by this.
  EXPECT_FALSE(kilit.kilitli().deger());
  s.ileriBas();
  s.izniCevapla(true);
  ASSERT_TRUE(test::bekleKadar([&] { return s.k->sayfa() == KurulumEkrani::kKlasorSayfasi; }, 2000));
  kilit.sifirla();
}
