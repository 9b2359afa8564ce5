// The pairing wizard's own pages over a real database: steps and button labels per
// layer (7 counts as a friend), the summary lines, the own-layer switch that turns a
// stored "hicbiri" into two-way, skipping that stores nothing, and a double-clicked
// "sihirbaz_bitir" that saves once and closes with the layer's result.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi_sayfalari.h"
#include "l10n/app_l10n.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Drives the pairing wizard as a user would, through its two buttons, and reads the result back
// from the database. Ortam supplies a temporary home, a database with one folder and a parent
// window; its ac() opens a wizard for a layer and waits until its pages can be used. The tests
// then click through the steps and compare button texts, the dialog result and the stored sync
// rows. Only the summary and direction texts are checked without a window, by calling their
// functions directly.
const QString kEs = QStringLiteral("e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5");
const QString kBiz = QStringLiteral("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");

// Expected texts are looked up by key, so the checks hold in whichever language is loaded.
QString t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

// Members are destroyed in reverse order, so pencere goes before vt. A wizard still open as its
// child is thus deleted while the database it was given exists.
struct Ortam {
  GeciciEv ev;
  Veritabani vt;
  QWidget pencere;
  qint64 kamera = 0;
  Ortam() {
    pencere.resize(500, 700);
    pencere.show();
    tamamla(vt.klasorler().klasorEkle(KlasorlerCompanion::insert(QStringLiteral("/ev/Kamera"))));
    // The folder's id is given by the database, so it is read back and not assumed.
    kamera = tamamla(vt.klasorler().aktifKlasorler()).at(0).id;
  }
  // The flow is set through a static function and would outlast the test, so it is emptied here
  // for the next one.
  ~Ortam() { EslesmeSihirbazi::yedekAkisiAyarla({}); }
  Cihaz es(qint64 katman) {
    Cihaz c;
    c.cihazId = kEs;
    c.ad = QStringLiteral("Eş");
    c.katman = katman;
    return c;
  }
  // Returns only once the data is loaded and the left button shows, because a click before that
  // would reach no finished page. The wizard is a child of pencere, but a test may delete it
  // earlier.
  std::pair<EslesmeSihirbazi *, SihirbazSayfalari *> ac(qint64 katman) {
    auto *s = new EslesmeSihirbazi(vt, es(katman), kBiz, QStringLiteral("Biz"), &pencere);
    s->show();
    auto *sayfalar = s->findChild<SihirbazSayfalari *>();
    EXPECT_NE(sayfalar, nullptr);
    // The ASSERT_ macros can only be used in functions returning void, hence EXPECT_ here.
    EXPECT_TRUE(bekleKadar([&] { return s->veri().yuklendi && sayfalar->solDugme()->isVisible(); }));
    return {s, sayfalar};
  }
  std::vector<SenkronAyari> satirlar() { return tamamla(vt.cihazlar().senkronAyarlariGetir({.cihazId = kEs})); }
};

} // namespace

TEST(SihirbazSayfalari, KatmanaGoreAdimlarVeDugmeler) {
  using A = SihirbazAdimi;
  struct Durum {
    qint64 katman;
    std::vector<SihirbazAdimi> adimlar;
  };
  // Only layer 1 has both the folder and the album step; layer 0 has no albums and the others no
  // folders. The summary comes last in each case.
  const Durum durumlar[] = {{0, {A::klasorler, A::ozet}},
                            {1, {A::klasorler, A::albumler, A::ozet}},
                            {2, {A::albumler, A::ozet}},
                            {7, {A::albumler, A::ozet}}};
  Ortam o;
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.katman);
    const auto acik = o.ac(d.katman);
    EslesmeSihirbazi *s = acik.first;
    SihirbazSayfalari *p = acik.second;
    EXPECT_EQ(p->adimlar(), d.adimlar);
    // For layer 1 the button pairs are skip and next, back and next, back and finish. The last
    // step is not clicked, as that would finish the wizard.
    for (std::size_t i = 0; i < d.adimlar.size(); ++i) {
      EXPECT_EQ(p->adim(), int(i));
      EXPECT_EQ(p->solDugme()->text(), i == 0 ? t("sihirbaz_atla") : t("sihirbaz_geri"));
      EXPECT_EQ(p->sagDugme()->text(), i + 1 == d.adimlar.size() ? t("sihirbaz_bitir") : t("sihirbaz_ileri"));
      if (i + 1 < d.adimlar.size())
        p->sagDugme()->click();
    }
    p->solDugme()->click();
    // One step back from the last: index 1 for layer 1 with its three steps, index 0 for the
    // layers with two.
    EXPECT_EQ(p->adim(), int(d.adimlar.size()) - 2);
    delete s;
  }
}

TEST(SihirbazSayfalari, OzetSatirlariVeKarsiYon) {
  auto klasor = [](qint64 id, const char *yol) {
    Klasor k;
    k.id = id;
    k.yol = QString::fromUtf8(yol);
    return k;
  };
  SihirbazSecimleri s;
  // The same choices serve all layers below, so each check also shows which of them a layer leaves
  // out.
  s.klasorler = {klasor(1, "/a/Kamera"), klasor(2, "/a/Belgeler"), klasor(3, "/a/Müzik")};
  Album a;
  a.id = 9;
  a.ad = QStringLiteral("Tatil");
  s.albumler = {a};
  s.yedek = {{1, true}, {3, true}};
  s.izin = {{1, IzinTuru::tumu}, {2, IzinTuru::goruntuleme}};
  s.katman = EslesmeKatmani::kendiCihazim;
  // Own devices get just the backup line. Folders 1 and 3 are listed by the last part of their
  // path, and the permissions are ignored.
  EXPECT_EQ(sihirbazOzetSatirlari(s), QStringList{AppL10n::t("sihirbaz_ozet_yedek", {{"liste", "Kamera, Müzik"}})});
  s.katman = EslesmeKatmani::aile;
  // Family splits the folders by permission: full access under sharing, view only under seeing.
  // Müzik has no permission and appears in neither, and the missing album choice gets a line of
  // its own.
  EXPECT_EQ(sihirbazOzetSatirlari(s),
            (QStringList{AppL10n::t("sihirbaz_ozet_paylas", {{"liste", "Kamera"}}),
                         AppL10n::t("sihirbaz_ozet_gor", {{"liste", "Belgeler"}}), t("sihirbaz_ozet_album_yok")}));
  s.katman = EslesmeKatmani::arkadaslar;
  s.seciliAlbumler = {9};
  // Friends see albums only, although backup and permissions are still filled in.
  EXPECT_EQ(sihirbazOzetSatirlari(s), QStringList{AppL10n::t("sihirbaz_ozet_album", {{"liste", "Tatil"}})});
  s.yedek.clear();
  s.katman = EslesmeKatmani::kendiCihazim;
  EXPECT_EQ(sihirbazOzetSatirlari(s), QStringList{t("sihirbaz_ozet_yedek_yok")});

  // The value is the other side's direction, so it is mirrored: what only goes out there is
  // received here. A missing value means not shared, while an unknown one such as "x" counts as
  // two-way.
  const std::pair<QJsonValue, const char *> yonler[] = {{QJsonValue(), "sihirbaz_paylasilmiyor"},
                                                        {QJsonValue("x"), "sihirbaz_yon_cift"},
                                                        {QJsonValue("sadece_giden"), "sihirbaz_yon_al"},
                                                        {QJsonValue("sadece_gelen"), "sihirbaz_yon_gonder"},
                                                        {QJsonValue("hicbiri"), "sihirbaz_paylasilmiyor"}};
  for (const auto &[yon, anahtar] : yonler)
    EXPECT_EQ(karsiYonMetni(yon), t(anahtar)) << anahtar;
}

TEST(SihirbazSayfalari, AtlaHicbirSeyYazmaz) {
  Ortam o;
  const auto acik = o.ac(0);
  EslesmeSihirbazi *s = acik.first;
  SihirbazSayfalari *p = acik.second;
  // The wizard may delete itself once events are processed. The QPointer then turns null, and
  // deleting null does nothing.
  QPointer<EslesmeSihirbazi> sp(s);
  p->solDugme()->click();
  EXPECT_FALSE(s->isVisible());
  EXPECT_EQ(s->result(), QDialog::Rejected);
  // Leaves time for a late write to show up before the table is checked.
  olaylariIsle(100);
  EXPECT_TRUE(o.satirlar().empty());
  delete sp;
}

// Own layer: the stored "hicbiri" shows as two-way once switched on; a double click on
// the final button saves once; the wizard closes accepted (a folder is backed up).
TEST(SihirbazSayfalari, BitirCiftTiklamaTekKayit) {
  Ortam o;
  auto ilk = SenkronAyarlariCompanion::insert(kEs);
  // This becomes the first row of the table, which the id check at the end relies on.
  ilk.klasorId = o.kamera;
  ilk.senkronTuru = QStringLiteral("hicbiri");
  tamamla(o.vt.cihazlar().senkronAyariKaydet(ilk));
  const auto acik = o.ac(0);
  EslesmeSihirbazi *s = acik.first;
  SihirbazSayfalari *p = acik.second;
  auto *anahtar = s->findChild<QCheckBox *>(QStringLiteral("yedek"));
  ASSERT_NE(anahtar, nullptr);
  EXPECT_FALSE(anahtar->isChecked());
  anahtar->click();
  // The direction buttons are looked up only after events have run, so that the page can react to
  // the switch.
  olaylariIsle(50);
  auto *cift = s->findChild<QPushButton *>(QStringLiteral("yon_0"));
  ASSERT_NE(cift, nullptr);
  EXPECT_TRUE(cift->isChecked());
  p->sagDugme()->click();
  // The own layer has two steps, so index 1 is already the summary and the next click finishes.
  ASSERT_EQ(p->adim(), 1);
  p->sagDugme()->click();
  p->sagDugme()->click();
  // click() does nothing on a disabled button, so ileri() is called directly to show that the
  // wizard itself refuses a second save.
  p->ileri();
  EXPECT_FALSE(p->sagDugme()->isEnabled());
  ASSERT_TRUE(bekleKadar([&] { return s->result() == QDialog::Accepted; }));
  const auto l = o.satirlar();
  ASSERT_EQ(l.size(), 1u);
  // The stored row had id 1 and its replacement has 2; a further save would have moved the id on.
  EXPECT_EQ(l[0].id, 2) << "the stored row replaced once";
  EXPECT_EQ(l[0].senkronTuru, QStringLiteral("cift_yonlu"));
  EXPECT_TRUE(l[0].otomatikYedek);
  delete s;
}
