// The group screens' rules from literal rows (views × rows → menus, the group menu, the
// invite sheet, the order, the name limit, the icons), the founding and members screens
// over a real database and the invite sheet's rows, offscreen.

#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "ekranlar/grup_ekranlari/grup_davet_sayfasi.h"
#include "ekranlar/grup_ekranlari/grup_kurallari.h"
#include "ekranlar/grup_ekranlari/grup_kurma_ekrani.h"
#include "ekranlar/grup_ekranlari/grup_uyeleri_ekrani.h"

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "tema/sakin_yuzey.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/iletisim/iletisim_ortami.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Builds a group row in memory. Its id is fixed to "k", the same kumeId that _uye writes, so
// groups and members made by the two helpers belong together.
Grup _grup(const QString &durum, const QString &tur = QStringLiteral("aile")) {
  Grup g;
  g.kumeId = QStringLiteral("k");
  g.ad = QStringLiteral("Aile");
  g.simge = QStringLiteral("🏠");
  g.tur = tur;
  g.durum = durum;
  return g;
}

// A member row of group "k". The device name is built from the id, so "U1" becomes "Masa U1"; the
// sort test further down counts on that name. Without `kullanici` the user name stays empty.
GrupUyesi _uye(const QString &c, const QString &rol, const QString &durum = QStringLiteral("aktif"),
               const QString &kullanici = {}) {
  GrupUyesi u;
  u.kumeId = QStringLiteral("k");
  u.cihazId = c;
  u.rol = rol;
  u.durum = durum;
  u.cihazAdi = QStringLiteral("Masa ") + c;
  u.kullaniciAdi = kullanici;
  return u;
}

// A device row with the three values the candidate tests vary: the katman, the pairing token and
// the broken-pairing mark. With `token` false the row keeps a null token.
Cihaz _cihaz(const QString &id, qint64 katman, bool token = true, bool koptu = false) {
  Cihaz c;
  c.cihazId = id;
  c.ad = QStringLiteral("Cihaz ") + id;
  c.katman = katman;
  c.guvenToken = token ? QStringLiteral("t") : QString();
  c.eslesmeKoptu = koptu;
  return c;
}

// Opens the invite sheet over `w` and keeps its answer in `son` once it closes.
void _davetAc(QWidget *w, std::vector<Cihaz> adaylar, std::optional<std::optional<QString>> &son) {
  // The lambda captures nothing and takes its data as parameters, because a coroutine copies its
  // parameters into its frame while captures would go with the temporary closure at the first
  // suspension. `son` is a reference, so the caller's variable has to live until the sheet has
  // answered.
  arkaPlandaBaslat(
      [](QWidget *w, std::vector<Cihaz> adaylar, std::optional<std::optional<QString>> &son) -> QCoro::Task<void> {
        std::optional<QString> s =
            co_await davetSayfasiSec(w, AppL10n::t(QStringLiteral("grup_uye_ekle")), std::move(adaylar));
        // This assignment fills the outer optional even when `s` is empty. So `son.has_value()`
        // says the sheet has closed, and the inner optional says whether a device was chosen.
        son = s;
      }(w, std::move(adaylar), son),
      QStringLiteral("test"));
}

// The sheet once it stands still at the foot of `w`, or null.
AltSayfaKabi *_duranSayfa(QWidget &w) {
  AltSayfaKabi *a = nullptr;
  const bool durdu = bekleKadar([&] {
    // QRect::bottom() is top + height - 1, so a panel flush with the foot of an 800 pixel high
    // sheet has bottom 799. While the panel is still elsewhere the comparison fails and the wait
    // goes on.
    for (AltSayfaKabi *s : w.findChildren<AltSayfaKabi *>(QStringLiteral("altSayfaKabi")))
      if (s->isVisible() && s->panel()->geometry().bottom() == s->height() - 1) {
        a = s;
        return true;
      }
    return false;
  });
  return durdu ? a : nullptr;
}

} // namespace

// Crosses one set of four members with different viewers and group states. The view is computed
// once per table row and then asked for the menu of each member, the title-bar menu and the choice
// between leaving and archiving.
TEST(GrupKurallari, GorunumlerVeMenuler) {
  // Rows: founder F, admin A, member U, invited D; "own" is the viewer's row.
  const std::vector<GrupUyesi> satirlar{_uye("F", "kurucu"), _uye("A", "yonetici"), _uye("U", "uye"),
                                        _uye("D", "uye", "davetli")};
  struct D {
    const char *ben;
    const char *durum;
    // menus on F, A, U, D rows; title-bar menu; leave (true) or archive row
    QStringList f, a, u, d, baslik;
    // Compared with grupGuncel(): true for "aktif" and "bekliyor", false for "kapali" and
    // "cikarildi". It depends on the group's state and not on the viewer.
    bool birak;
  };
  const QStringList yok;
  // The lists are compared with their order. Reading the second row: admin A has no entry on the
  // founder or on the own row, may remove member U with "cikar", may take back the invitation of D
  // with "geri", and may rename the group with "ad" but not delete it.
  const std::vector<D> tablo{
      {"F", "aktif", yok, {"yon", "kurucu", "cikar"}, {"yon", "kurucu", "cikar"}, {"geri"}, {"ad", "sil"}, true},
      {"A", "aktif", yok, yok, {"cikar"}, {"geri"}, {"ad"}, true},
      {"U", "aktif", yok, yok, yok, yok, yok, true},
      {"U", "bekliyor", yok, yok, yok, yok, yok, true},
      {"F", "bekliyor", yok, yok, yok, yok, yok, true},
      {"F", "kapali", yok, yok, yok, yok, yok, false},
      {"A", "cikarildi", yok, yok, yok, yok, yok, false},
      {"", "aktif", yok, yok, yok, yok, yok, true}, // no signalling client
  };
  for (const D &d : tablo) {
    const Grup g = _grup(d.durum);
    // An empty id matches no member row, which is how the last table row stands for a viewer who
    // is not known yet.
    const GrupGorunumu v = grupGorunumu(g, satirlar, QString::fromLatin1(d.ben));
    // Viewer and state as a label, for example "A/aktif", so that a failed check names its table
    // row.
    const std::string ad = std::string(d.ben) + '/' + d.durum;
    EXPECT_EQ(uyeMenusu(v, satirlar[0]), d.f) << ad;
    EXPECT_EQ(uyeMenusu(v, satirlar[1]), d.a) << ad;
    EXPECT_EQ(uyeMenusu(v, satirlar[2]), d.u) << ad;
    EXPECT_EQ(uyeMenusu(v, satirlar[3]), d.d) << ad;
    EXPECT_EQ(baslikMenusu(g, v), d.baslik) << ad;
    EXPECT_EQ(grupGuncel(g), d.birak) << ad;
  }
  // The own row never has a menu; no group row: no title-bar menu.
  const GrupGorunumu f = grupGorunumu(_grup("aktif"), satirlar, "F");
  // The founder's view counts as an admin view too, so code that asks for `yonetici` covers both
  // roles.
  EXPECT_TRUE(f.kurucu && f.yonetici);
  // `f` is the founder's view of an active group, which gives "ad" and "sil" in the table above.
  // The empty result here therefore comes from the missing group row.
  EXPECT_TRUE(baslikMenusu(std::nullopt, f).isEmpty());
  // An invited own row: pending view, no admin view.
  EXPECT_FALSE(grupGorunumu(_grup("aktif"), satirlar, "D").yonetici);
}

// Checks the group menu by the answers its entries give and by their order. Labels and icons are
// left out, so a changed text does not break this test.
TEST(GrupKurallari, GrupMenusuGirdileri) {
  const std::vector<GrupUyesi> satirlar{_uye("F", "kurucu"), _uye("A", "yonetici")};
  auto degerler = [](const QList<AltSayfaGirdisi> &l) {
    QStringList s;
    for (const AltSayfaGirdisi &g : l)
      s << g.sonuc;
    return s;
  };
  struct D {
    const char *ben, *durum;
    QStringList beklenen;
  };
  // "sil" appears for the founder of an active group and goes away while the group is pending or
  // closed. The third entry is "birak" as long as the group is current and "arsiv" once it is
  // "kapali" or "cikarildi", matching grupGuncel() in the test above.
  const std::vector<D> tablo{
      {"F", "aktif", {"ac", "uyeler", "birak", "sil"}},  {"A", "aktif", {"ac", "uyeler", "birak"}},
      {"F", "bekliyor", {"ac", "uyeler", "birak"}},      {"F", "kapali", {"ac", "uyeler", "arsiv"}},
      {"A", "cikarildi", {"ac", "uyeler", "arsiv"}},     {"", "aktif", {"ac", "uyeler", "birak"}},
  };
  for (const D &d : tablo)
    EXPECT_EQ(degerler(grupMenusuGirdileri(_grup(d.durum), satirlar, d.ben)), d.beklenen) << d.ben << d.durum;
}

TEST(GrupKurallari, AdaylarSiraVeAd) {
  // One device per reason: A1 and A2 are valid family peers, K1 is an own device with katman 0, R1
  // is a friend with katman 2, B1 has a broken pairing and T1 has no token. B1 and T1 share katman
  // 1 with A1, so the katman alone would let them through.
  const std::vector<Cihaz> cihazlar{_cihaz("A1", 1), _cihaz("A2", 1), _cihaz("K1", 0), _cihaz("R1", 2),
                                    _cihaz("B1", 1, true, true), _cihaz("T1", 1, false)};
  auto idler = [](const std::vector<Cihaz> &l) {
    QStringList s;
    for (const Cihaz &c : l)
      s << c.cihazId;
    return s;
  };
  // "aile" takes katman 1 and "arkadas" takes katman 2. The result keeps the order of the input.
  EXPECT_EQ(idler(kurmaAdaylari(cihazlar, "aile")), (QStringList{"A1", "A2"}));
  EXPECT_EQ(idler(kurmaAdaylari(cihazlar, "arkadas")), (QStringList{"R1"}));
  // Any member row of the group (invited included) leaves the sheet.
  EXPECT_EQ(idler(davetAdaylari(cihazlar, _grup("aktif"), {_uye("A1", "uye", "davetli")})), (QStringList{"A2"}));
  // With no member rows nothing is filtered out for membership, so the group's kind alone decides
  // that R1 is left.
  EXPECT_EQ(idler(davetAdaylari(cihazlar, _grup("aktif", "arkadas"), {})), (QStringList{"R1"}));
  // Preselection: a family peer → aile; own device, broken pairing, unknown: nothing.
  EXPECT_EQ(onSeciliTur(cihazlar, "A1"), QString("aile"));
  EXPECT_EQ(onSeciliTur(cihazlar, "R1"), QString("arkadas"));
  // K1 is an own device, B1 has a broken pairing, T1 lacks a token, and the last two ids belong to
  // no row.
  for (const char *id : {"K1", "B1", "T1", "X", ""})
    EXPECT_FALSE(onSeciliTur(cihazlar, id)) << id;

  // The input is deliberately out of order, and D holds the founder role while still invited, so
  // the test can tell state from role.
  const std::vector<GrupUyesi> s = uyeleriSirala({_uye("D", "kurucu", "davetli"), _uye("U2", "uye", "aktif", "zed"),
                                                  _uye("U1", "uye"), _uye("A", "yonetici"), _uye("F", "kurucu")});
  QStringList sira;
  for (const GrupUyesi &u : s)
    sira << u.cihazId;
  // The state comes first: D is last in spite of its founder role. Then the role puts F before A
  // and A before the members. Equal roles are ordered by the shown name, where a user name with
  // "@" takes the place of the device name.
  EXPECT_EQ(sira, (QStringList{"F", "A", "U2", "U1", "D"})); // "@zed" < "Masa U1"

  // 40 UTF-16 units; 39 letters then an emoji of two units is refused whole.
  EXPECT_TRUE(grupAdiSigar(QString(40, u'a')));
  EXPECT_FALSE(grupAdiSigar(QString(41, u'a')));
  // QString counts UTF-16 units, so 39 letters plus a surrogate pair make 41, one over the limit.
  // Counting visible characters would give 40 and accept it.
  EXPECT_FALSE(grupAdiSigar(QString(39, u'a') + QStringLiteral("🏠")));
  // Peer text: one line, no controls, "&" doubled for buttons; the icon's first grapheme.
  EXPECT_EQ(grupDuzMetin(QStringLiteral("a\nb\u202Ec")).contains(u'\n'), false);
  // U+202E is the right-to-left override. Left in a peer's name it would reverse the display of
  // the text after it.
  EXPECT_FALSE(grupDuzMetin(QStringLiteral("a\u202Eb")).contains(QChar(0x202E)));
  // A button reads a single "&" as the mark of a shortcut letter and hides it. Doubled, it is
  // drawn as one "&".
  EXPECT_EQ(grupDuzMetin(QStringLiteral("A&B"), true), "A&&B");
  // Markup passes through unchanged, so a label that shows this text has to be set to
  // Qt::PlainText; the screen tests below check that.
  EXPECT_EQ(grupDuzMetin(QStringLiteral("<b>x</b>")), "<b>x</b>");
  // This family emoji is three code points held together by two zero-width joiners, 2 + 1 + 2 + 1
  // + 2 = 8 UTF-16 units, yet one grapheme. Cutting by unit or by code point would leave a single
  // person or half a surrogate pair.
  EXPECT_EQ(grupIlkGrafem(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467xyz")),
            QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"));
  EXPECT_LE(grupDuzMetin(QString(200, u'x')).size(), 65);

  const QStringList &simgeler = grupSimgeleri();
  // An ASSERT, because the fixed indexes below would read outside a shorter list.
  ASSERT_EQ(simgeler.size(), 96);
  EXPECT_EQ(simgeler.first(), QStringLiteral("👥"));
  EXPECT_EQ(simgeler[1], QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"));
  // U+FE0F asks for the emoji form of the plane. It is part of the stored value, so a comparison
  // with U+2708 alone would fail.
  EXPECT_EQ(simgeler[4], QStringLiteral("\u2708\uFE0F"));
  // Two regional indicator letters, T and R, which are drawn together as one flag.
  EXPECT_EQ(simgeler.last(), QStringLiteral("\U0001F1F9\U0001F1F7"));
  // The list holds duplicates, so a symbol does not identify one position. The founding screen
  // test sees the effect: choosing one symbol ticks two buttons.
  EXPECT_EQ(simgeler.count(QStringLiteral("🎉")), 2);
}

// Gives each test a fresh database in its own temporary folder.
class GrupEkranlari : public ::testing::Test {
protected:
  QTemporaryDir klasor;
  // Declared after `klasor` on purpose: the folder exists when the database opens, and since
  // members are destroyed in reverse order, the database goes before its folder is removed.
  Veritabani db{klasor.filePath(QStringLiteral("kavilo.sqlite"))};
  // Stores a device and waits for the write, so a screen created afterwards finds the row.
  void cihaz(const QString &id, qint64 katman, bool token = true) {
    CihazlarCompanion c = CihazlarCompanion::insert(id, QStringLiteral("Cihaz ") + id);
    c.katman = katman;
    c.guvenToken = token ? QStringLiteral("t") : QString();
    tamamla(db.cihazlar().cihazKaydet(c));
  }
};

// Follows one founding screen through preselection, the name rule, a change of kind, the member
// limit and the symbol choice. The steps build on each other, so their order matters.
TEST_F(GrupEkranlari, KurmaEkraniSecimleri) {
  cihaz("A1", 1);
  cihaz("K1", 0);
  // Eight friends, one more than the screen lets the user tick.
  for (int j = 0; j < 8; ++j)
    cihaz(QStringLiteral("R%1").arg(j), 2);
  {
    GrupKurmaEkrani e(db, "A1");
    e.resize(600, 800);
    e.show();
    // The screen loads its devices asynchronously; the preselected kind and ticks are read after
    // that.
    ASSERT_TRUE(bekleKadar([&] { return e.yuklendi(); }));
    EXPECT_EQ(e.tur(), "aile");
    EXPECT_EQ(e.secilenler(), QStringList{"A1"});
    ASSERT_TRUE(e.findChild<QCheckBox *>("uye_A1"));
    EXPECT_TRUE(e.findChild<QCheckBox *>("uye_A1")->isChecked());
    // K1 has katman 0, and an own device is no candidate, so no box was made for it.
    EXPECT_FALSE(e.findChild<QCheckBox *>("uye_K1"));
    // A name of blanks keeps the button off.
    auto *ad = e.findChild<QLineEdit *>("grup_ad");
    auto *kur = e.findChild<QPushButton *>("grup_kur_buton");
    ad->setText("   ");
    // QLineEdit emits textEdited for typing but not for setText(), so the test emits it by hand to
    // act as a user.
    Q_EMIT ad->textEdited(ad->text());
    EXPECT_FALSE(kur->isEnabled());
    ad->setText("Aile");
    Q_EMIT ad->textEdited(ad->text());
    // A1 is still ticked from the preselection, so the name was the last thing lacking.
    EXPECT_TRUE(kur->isEnabled());
    // Switching the kind empties the choice.
    e.turSec("arkadas");
    EXPECT_TRUE(e.secilenler().isEmpty());
    // The name is still "Aile". The button is off because no member is chosen.
    EXPECT_FALSE(kur->isEnabled());
    for (int j = 0; j < 8; ++j)
      e.secimDegistir(QStringLiteral("R%1").arg(j), true);
    // Eight ticks are asked for and seven are kept: R0 to R6 fill the places, and the request for
    // R7 is refused.
    EXPECT_EQ(e.secilenler().size(), 7);
    // The refused box must show as unticked too, or the screen would disagree with secilenler().
    EXPECT_FALSE(e.findChild<QCheckBox *>("uye_R7")->isChecked());
    // Seven ticked devices are shown as 8 of 8, so the counter stands one above the number of
    // ticks.
    EXPECT_EQ(e.findChild<QLabel *>("grup_kur_sinir")->text(),
              AppL10n::t("grup_kur_sinir", {{"n", "8"}, {"max", "8"}}));
    // 39 letters then an emoji: refused whole, the text stays.
    ad->setText(QString(39, u'a'));
    Q_EMIT ad->textEdited(ad->text());
    ad->setText(QString(39, u'a') + QStringLiteral("🏠"));
    Q_EMIT ad->textEdited(ad->text());
    // 39 + 2 units would be 41. The field goes back to the last accepted text instead of cutting
    // the emoji into half a surrogate pair.
    EXPECT_EQ(ad->text(), QString(39, u'a'));
    e.simgeSec(grupSimgeleri()[2]);
    // The tick follows the symbol's value and not its position, so both buttons with the same
    // symbol are ticked.
    EXPECT_TRUE(e.findChild<QToolButton *>("simge_2")->isChecked());
    EXPECT_TRUE(e.findChild<QToolButton *>("simge_86")->isChecked()); // 🏠 again
    EXPECT_FALSE(e.findChild<QToolButton *>("simge_0")->isChecked());
  }
  // An own device preselected: friends, nothing ticked.
  GrupKurmaEkrani e(db, "K1");
  ASSERT_TRUE(bekleKadar([&] { return e.yuklendi(); }));
  EXPECT_EQ(e.tur(), "arkadas");
  EXPECT_TRUE(e.secilenler().isEmpty());
}

// Keeps one members screen open while the database changes under it. The test does not call the
// screen to refresh it, so each awaited change has to arrive through the screen's own watching of
// the data.
TEST_F(GrupEkranlari, UyelerEkraniSatirlarVeGrupYok) {
  cihaz("F", 1);
  // The name carries a line break and markup, to show that the title stays on one line and does
  // not render the tag.
  GruplarCompanion g = GruplarCompanion::insert("k", "Aile\n<b>", "aile", "F", QDateTime::currentDateTime(),
                                                QDateTime::currentDateTime());
  // A symbol with a stray letter behind it. The title check below expects "🏠 " at the start, so
  // only the first grapheme may be used.
  g.simge = QStringLiteral("🏠x");
  g.durum = QStringLiteral("aktif");
  tamamla(db.iletisim().grupKaydet(g));
  // The helper rows serve as plain data for the inserts. F alone has a device row, which makes Z
  // and D members without a pairing.
  for (const GrupUyesi &u : {_uye("F", "kurucu"), _uye("Z", "uye"), _uye("D", "uye", "davetli")}) {
    GrupUyeleriCompanion c = GrupUyeleriCompanion::insert("k", u.cihazId, QDateTime::currentDateTime());
    c.rol = u.rol;
    c.durum = u.durum;
    c.cihazAdi = u.cihazAdi;
    tamamla(db.iletisim().grupUyesiKaydet(c));
  }
  GrupUyeleriEkrani e(db, "k");
  e.resize(600, 800);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.findChild<QWidget *>("uye_D") != nullptr; }));
  auto *baslik = e.findChild<QLabel *>("baslik");
  // With the automatic format Qt could take the "<b>" in the name for rich text.
  EXPECT_EQ(baslik->textFormat(), Qt::PlainText);
  EXPECT_FALSE(baslik->text().contains(u'\n'));
  EXPECT_TRUE(baslik->text().startsWith(QStringLiteral("🏠 ")));
  // Z has no device row: the not-paired remark; no admin view without an own id.
  auto *z = e.findChild<QWidget *>("uye_Z");
  ASSERT_TRUE(z);
  EXPECT_TRUE(z->findChild<QLabel *>("alt")->text().contains(AppL10n::t("grup_eslesme_yok_uye")));
  // D's role is "uye", but while the invitation is open the label shows the state in its place.
  EXPECT_EQ(e.findChild<QWidget *>("uye_D")->findChild<QLabel *>("rol")->text(), AppL10n::t("grup_davetli"));
  EXPECT_FALSE(e.findChild<QPushButton *>("grup_uye_ekle"));
  // Leaving is offered even though the viewer is unknown, in line with the row without an id in
  // the rules table.
  EXPECT_TRUE(e.findChild<QPushButton *>("grup_birak"));
  // Closed: the archive row instead of the leave row.
  g.durum = QStringLiteral("kapali");
  tamamla(db.iletisim().grupKaydet(g));
  ASSERT_TRUE(bekleKadar([&] { return e.findChild<QPushButton *>("grup_arsiv_sil") != nullptr; }));
  // Gone: grup_yok and nothing else.
  tamamla(db.iletisim().grupSil("k"));
  ASSERT_TRUE(bekleKadar([&] { return e.findChild<QLabel *>("grup_yok") != nullptr; }));
  // One rebuild per burst of changes, not one per row.
  const int once = e.yenilemeSayisi();
  for (int j = 0; j < 5; ++j) {
    GrupUyeleriCompanion c = GrupUyeleriCompanion::insert("k", QStringLiteral("X%1").arg(j), QDateTime::currentDateTime());
    // Started without waiting for the result, so the five writes come close together. Waiting
    // after each one would let the screen rebuild in between and there would be no burst.
    arkaPlandaBaslat(db.iletisim().grupUyesiKaydet(c), "test");
  }
  ASSERT_TRUE(bekleKadar([&] { return e.yenilemeSayisi() > once; }));
  // The condition is never true, so this just runs the event loop for 300 ms. Late rebuilds then
  // still enter the count below.
  bekleKadar([] { return false; }, 300);
  // Leaves some room, since the five writes may be delivered in more than one turn of the event
  // loop. One rebuild per row would give 5 and fail.
  EXPECT_LE(e.yenilemeSayisi() - once, 3);
}

// The invite sheet: an avatar per row (photo when the row has one, else initials), peer
// names as plain one-line text elided to the row, a tap answers that device, Esc none.
TEST(GrupDavetSayfasi, SatirlarVeSecim) {
  QTemporaryDir klasor;
  const QString foto = klasor.filePath(QStringLiteral("p.png"));
  QImage resim(64, 64, QImage::Format_RGB32);
  resim.fill(Qt::darkCyan);
  // The photo has to exist as a file, because the device row carries a path and not the picture.
  ASSERT_TRUE(resim.save(foto));
  // One name with everything a peer could send: markup, far too many letters, a right-to-left
  // override and a line break.
  const QString uzun = QStringLiteral("<b>") + QString(200, u'x') + QStringLiteral("</b>\u202E\nson");
  Cihaz p = _cihaz("P", 1);
  // With a user name set, the row's title is "@ayse" and not the device name "Cihaz P".
  p.kullaniciAdi = QStringLiteral("ayse");
  p.profilFotoYolu = foto;
  Cihaz n = _cihaz("N", 1);
  n.ad = QStringLiteral("Salon & mutfak");
  Cihaz h = _cihaz("H", 1);
  h.ad = uzun;
  struct Satir {
    const char *id;
    bool fotoVar;
    // Read for rows without a photo. "Salon & mutfak" gives "SM", passing over the "&". The long
    // name gives "<S", from "<b>xxx" and "son", so the line break separates words as a space does.
    QString basHarfler;
    QString baslikBasi;
  } const beklenen[] = {{"P", true, QString(), QStringLiteral("@ayse")},
                        {"N", false, QStringLiteral("SM"), QStringLiteral("Salon & mutfak")},
                        {"H", false, QStringLiteral("<S"), QStringLiteral("<b>xxx")}};
  // One way of ending the sheet and the answer it must give. Esc closes it too, with an empty
  // inner optional.
  struct Eylem {
    const char *ad;
    std::function<void(AltSayfaKabi *)> yap;
    std::optional<QString> sonuc;
  } const eylemler[] = {
      {"satir",
       [](AltSayfaKabi *a) {
         auto *d = a->findChild<QPushButton *>(QStringLiteral("davet_N"));
         QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(d->width() / 2, d->height() / 2));
       },
       QStringLiteral("N")},
      {"esc", [](AltSayfaKabi *a) { QTest::keyClick(a, Qt::Key_Escape); }, std::nullopt},
  };
  // Both actions use the same window, so the sheet of the first has to be gone before the second
  // opens; the wait at the end of the loop sees to that.
  QWidget pencere;
  pencere.resize(420, 800);
  pencere.show();
  for (const Eylem &e : eylemler) {
    SCOPED_TRACE(e.ad);
    std::optional<std::optional<QString>> sonuc;
    _davetAc(&pencere, {p, n, h}, sonuc);
    AltSayfaKabi *a = _duranSayfa(pencere);
    ASSERT_TRUE(a);
    for (const Satir &b : beklenen) {
      SCOPED_TRACE(b.id);
      auto *satir = a->findChild<QPushButton *>(QStringLiteral("davet_") + QLatin1String(b.id));
      ASSERT_TRUE(satir);
      const auto avatarlar = satir->findChildren<AvatarGorseli *>();
      ASSERT_EQ(avatarlar.size(), 1);
      EXPECT_EQ(avatarlar[0]->cap(), 36);
      EXPECT_EQ(avatarlar[0]->fotoVar(), b.fotoVar);
      if (!b.fotoVar) {
        EXPECT_EQ(avatarlar[0]->basHarfler(), b.basHarfler);
      }
      // The button's own text stays empty and the child labels carry the names. Button text would
      // read "&" as a shortcut mark.
      EXPECT_TRUE(satir->text().isEmpty());
      for (const char *ad : {"baslik", "alt"}) {
        auto *l = satir->findChild<QLabel *>(QLatin1String(ad));
        ASSERT_TRUE(l);
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        EXPECT_FALSE(l->text().contains(u'\n') || l->text().contains(QChar(0x202E)));
        // Measures the elided text against the label's real width. The floor of 40 pixels cannot
        // hide an overflow, because the next check demands a label wider than that.
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), std::max(40, l->width()));
        EXPECT_GT(l->width(), 40);
      }
      EXPECT_TRUE(satir->findChild<QLabel *>(QStringLiteral("baslik"))->text().startsWith(b.baslikBasi));
    }
    // The long name is cut with an ellipsis, its markup shown as typed.
    auto *uzunBaslik =
        a->findChild<QPushButton *>(QStringLiteral("davet_H"))->findChild<QLabel *>(QStringLiteral("baslik"));
    EXPECT_TRUE(uzunBaslik->text().endsWith(QChar(0x2026)));
    // The source name has more than 200 characters, so fewer than 64 shows that the text was
    // really shortened for the row.
    EXPECT_LT(uzunBaslik->text().size(), 64);
    e.yap(a);
    ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }));
    // The first dereference takes off the outer "has closed" level; what is compared is the answer
    // itself.
    EXPECT_EQ(*sonuc, e.sonuc);
    // The answer can arrive while the sheet is still visible. Without this wait, _duranSayfa()
    // could hand the old sheet to the next round.
    ASSERT_TRUE(bekleKadar([&] {
      for (QWidget *w : pencere.findChildren<QWidget *>(QStringLiteral("altSayfaKabi")))
        if (w->isVisible())
          return false;
      return true;
    }));
  }
}

// Pictures for a person to look at, light and dark: the founding screen empty and filled,
// a members screen with a founder, a member without a device row and an invitation, and
// the invite sheet over it (a photo, initials, a long name with markup).
TEST(GrupEkranGoruntusu, AcikVeKoyu) {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/m.json")};
  // The screens take their texts from AppL10n, so it is started first, on a settings file inside
  // the temporary home.
  tamamla(AppL10n::baslat(depo));
  QTemporaryDir klasor;
  Veritabani vt{klasor.filePath(QStringLiteral("kavilo.sqlite"))};
  for (const auto &[id, ad] : {std::pair("A1", "Annemin telefonu"), std::pair("A2", "Salon & mutfak"),
                               std::pair("A3", "Dedemin tableti")}) {
    CihazlarCompanion c = CihazlarCompanion::insert(QString::fromLatin1(id), QString::fromUtf8(ad));
    c.katman = 1;
    c.guvenToken = QStringLiteral("t");
    tamamla(vt.cihazlar().cihazKaydet(c));
  }
  GruplarCompanion g = GruplarCompanion::insert("k", "<b>Aile</b>", "aile", "A1", QDateTime::currentDateTime(),
                                                QDateTime::currentDateTime());
  g.simge = QStringLiteral("🏠");
  g.durum = QStringLiteral("aktif");
  tamamla(vt.iletisim().grupKaydet(g));
  // A1 has a user name, Z9 has no device row and A2 is invited, which gives three different rows
  // in one picture. A3 is paired but stays outside the group.
  for (const GrupUyesi &u : {_uye("A1", "kurucu", "aktif", "anne"), _uye("Z9", "uye"), _uye("A2", "uye", "davetli")}) {
    GrupUyeleriCompanion c = GrupUyeleriCompanion::insert("k", u.cihazId, QDateTime::currentDateTime());
    c.rol = u.rol;
    c.durum = u.durum;
    c.cihazAdi = u.cihazAdi;
    c.kullaniciAdi = u.kullaniciAdi;
    tamamla(vt.iletisim().grupUyesiKaydet(c));
  }
  const QString foto = klasor.filePath(QStringLiteral("dede.png"));
  {
    QImage resim(96, 96, QImage::Format_RGB32);
    resim.fill(QColor(0xE0, 0x8A, 0x3C));
    ASSERT_TRUE(resim.save(foto));
  }
  // Eight family devices for the founding screen at its limit.
  QTemporaryDir sinirKlasoru;
  Veritabani sinirVt{sinirKlasoru.filePath(QStringLiteral("kavilo.sqlite"))};
  for (int j = 1; j <= 8; ++j) {
    CihazlarCompanion c = CihazlarCompanion::insert(QStringLiteral("S%1").arg(j), QStringLiteral("Tablet %1").arg(j));
    c.katman = 1;
    c.guvenToken = QStringLiteral("t");
    tamamla(sinirVt.cihazlar().cihazKaydet(c));
  }
  // Lets events run for 200 ms so that layout and painting settle before the grab. The file name
  // joins picture, theme and platform, as in "grup_kurma_bos_acik_offscreen.png", so runs on
  // different platforms do not overwrite each other.
  auto kaydet = [](QWidget &w, const QString &ad, const QString &tema) {
    olaylariIsle(200);
    const QString yol = ciktiKlasoru() + QStringLiteral("/grup_") + ad + u'_' + tema + u'_' +
                        QGuiApplication::platformName() + QStringLiteral(".png");
    EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
  };
  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    const QString tema = QString::fromLatin1(adi);
    // The theme is applied before the screens are created, so they are built with its colours from
    // the start.
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    {
      GrupKurmaEkrani e(vt, QString());
      e.resize(420, 820);
      e.show();
      ASSERT_TRUE(bekleKadar([&] { return e.yuklendi(); }));
      kaydet(e, QStringLiteral("kurma_bos"), tema);
      e.turSec("aile");
      auto *ad = e.findChild<QLineEdit *>("grup_ad");
      ad->setText(QStringLiteral("<b>Aile</b> 🏠"));
      Q_EMIT ad->textEdited(ad->text());
      e.simgeSec(grupSimgeleri()[1]);
      e.secimDegistir("A1", true);
      e.secimDegistir("A3", true);
      EXPECT_TRUE(e.findChild<QPushButton *>("grup_kur_buton")->isEnabled());
      kaydet(e, QStringLiteral("kurma_dolu"), tema);
    }
    {
      GrupKurmaEkrani e(sinirVt, QString());
      e.resize(420, 820);
      e.show();
      ASSERT_TRUE(bekleKadar([&] { return e.yuklendi(); }));
      e.turSec("aile");
      // Eight requests against the limit of seven, so the picture shows the screen full with one
      // device left over.
      for (int j = 1; j <= 8; ++j)
        e.secimDegistir(QStringLiteral("S%1").arg(j), true);
      EXPECT_EQ(e.secilenler().size(), 7);
      kaydet(e, QStringLiteral("kurma_sinirda"), tema);
    }
    {
      // No group row has this id, so the screen goes straight to its "grup_yok" label.
      GrupUyeleriEkrani yok(vt, "yok");
      yok.resize(420, 640);
      yok.show();
      ASSERT_TRUE(bekleKadar([&] { return yok.findChild<QLabel *>("grup_yok") != nullptr; }));
      kaydet(yok, QStringLiteral("grup_yok"), tema);
    }
    // Outside an inner block, because the invite sheet and the group menu below both open over
    // this screen.
    GrupUyeleriEkrani u(vt, "k");
    u.resize(420, 640);
    u.show();
    ASSERT_TRUE(bekleKadar([&] { return u.findChild<QWidget *>("uye_A2") != nullptr; }));
    kaydet(u, QStringLiteral("uyeler"), tema);
    std::optional<std::optional<QString>> davet;
    Cihaz uzun = _cihaz("A9", 1);
    uzun.ad = QStringLiteral("<b>Kuzenimin</b> çok uzun adlı dizüstü bilgisayarı, salondaki masanın üstünde");
    Cihaz a3 = _cihaz("A3", 1);
    a3.ad = QStringLiteral("Dedemin tableti");
    a3.kullaniciAdi = QStringLiteral("dede");
    a3.profilFotoYolu = foto;
    // These devices exist in memory only; the sheet shows the list it is given. A4 has no photo
    // and so shows initials between the photo and the long name.
    _davetAc(&u, {a3, _cihaz("A4", 1), uzun}, davet);
    AltSayfaKabi *sayfa = _duranSayfa(u);
    ASSERT_TRUE(sayfa);
    kaydet(u, QStringLiteral("davet_sayfasi"), tema);
    sayfa->kapat(false);
    // The coroutine holds a reference to `davet`, a local of this loop round, so it must have
    // answered before the round ends.
    ASSERT_TRUE(bekleKadar([&] { return davet.has_value(); }));
    // The group menu is looked up by the same object name. An invite sheet that is still visible
    // could be taken for it.
    ASSERT_TRUE(bekleKadar([&] {
      for (AltSayfaKabi *s : u.findChildren<AltSayfaKabi *>(QStringLiteral("altSayfaKabi")))
        if (s->isVisible())
          return false;
      return true;
    }));
    // The group menu of the directory's row, over the same screen.
    bool menuKapandi = false;
    // As in _davetAc, the lambda takes parameters instead of captures, so the values live in the
    // coroutine's frame across the awaits.
    arkaPlandaBaslat(
        [](QWidget *w, Veritabani &v, bool &bitti) -> QCoro::Task<void> {
          auto g = v.iletisim().grupGetir(QStringLiteral("k"));
          const std::optional<Grup> grup = co_await g;
          auto l = v.iletisim().grupUyeleriGetir(QStringLiteral("k"));
          std::vector<GrupUyesi> uyeler = co_await l;
          // Dereferencing `grup` relies on group "k", which was saved at the start of the test.
          // The call returns once the menu has closed, and the flag is set after that.
          co_await grupMenusuGoster(w, v, *grup, std::move(uyeler));
          bitti = true;
        }(&u, vt, menuKapandi),
        QStringLiteral("test"));
    AltSayfaKabi *menu = _duranSayfa(u);
    ASSERT_TRUE(menu);
    kaydet(u, QStringLiteral("grup_menusu"), tema);
    menu->kapat(false);
    ASSERT_TRUE(bekleKadar([&] { return menuKapandi; }));
  }
}

// The directory's group rows, light and dark: an active group whose paired members cannot
// be reached (red; without the connection services every member is) and a closed one
// (blue grey), with the colours checked on the rows.
TEST(GrupEkranGoruntusu, RehberGrupSatirlari) {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/m.json")};
  tamamla(AppL10n::baslat(depo));
  QTemporaryDir klasor;
  Veritabani vt{klasor.filePath(QStringLiteral("kavilo.sqlite"))};
  for (const QString &id : {QStringLiteral("A1"), QStringLiteral("A2")}) {
    CihazlarCompanion c = CihazlarCompanion::insert(id, QStringLiteral("Masa ") + id);
    c.katman = 1;
    c.guvenToken = QStringLiteral("t");
    tamamla(vt.cihazlar().cihazKaydet(c));
  }
  // The two groups have the same members and the same paired devices. Their state is what differs,
  // so a difference in row colour comes from it.
  for (const auto &[kume, ad, durum] : {std::tuple("k1", "<b>Aile</b>", "aktif"), std::tuple("k2", "Eski ev", "kapali")}) {
    GruplarCompanion g = GruplarCompanion::insert(QString::fromLatin1(kume), QString::fromUtf8(ad), "aile", "A1",
                                                  QDateTime::currentDateTime(), QDateTime::currentDateTime());
    g.simge = QStringLiteral("🏠");
    g.durum = QString::fromLatin1(durum);
    tamamla(vt.iletisim().grupKaydet(g));
    for (const QString &id : {QStringLiteral("A1"), QStringLiteral("A2")}) {
      GrupUyeleriCompanion c = GrupUyeleriCompanion::insert(QString::fromLatin1(kume), id, QDateTime::currentDateTime());
      c.rol = id == u"A1" ? QStringLiteral("kurucu") : QStringLiteral("uye");
      tamamla(vt.iletisim().grupUyesiKaydet(c));
    }
  }
  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    CihazRehberGorunumu r(vt, {});
    r.resize(420, 480);
    r.show();
    ASSERT_TRUE(bekleKadar([&] { return r.satir("grup_k1") && r.satir("grup_k2"); }));
    olaylariIsle(200);
    // Grabs the row as painted and reads one pixel, at half the width and three pixels below the
    // top. This checks the colour on screen and not a style value.
    auto renk = [&](const char *anahtar) {
      QWidget *s = r.satir(QString::fromLatin1(anahtar));
      return s->grab().toImage().pixelColor(s->width() / 2, 3);
    };
    const QColor kirmizi = renk("grup_k1"), gri = renk("grup_k2");
    EXPECT_GT(kirmizi.red(), 150);
    EXPECT_LT(kirmizi.green(), 110);
    // Red and blue lie close together in a grey with a blue tint. The bounds are wide because the
    // same numbers have to hold in the light and the dark theme.
    EXPECT_LT(std::abs(gri.red() - gri.blue()), 60);
    EXPECT_LT(gri.red(), 170);
    const QString yol = ciktiKlasoru() + QStringLiteral("/grup_rehber_satirlari_") + QLatin1String(adi) + u'_' +
                        QGuiApplication::platformName() + QStringLiteral(".png");
    EXPECT_TRUE(r.grab().save(yol)) << yol.toStdString();
  }
}

// The members screen in each view, light and dark: the founder's, an admin's, a member's,
// a pending and a closed group's (this device's id from the group service's road).
TEST(GrupEkranGoruntusu, UyelerGorunumleri) {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/m.json")};
  tamamla(AppL10n::baslat(depo));
  QTemporaryDir klasor;
  Veritabani vt{klasor.filePath(QStringLiteral("kavilo.sqlite"))};
  for (const QString &id : {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4")}) {
    CihazlarCompanion c = CihazlarCompanion::insert(id, QStringLiteral("Masa ") + id);
    c.katman = 1;
    c.guvenToken = QStringLiteral("t");
    tamamla(vt.cihazlar().cihazKaydet(c));
  }
  GruplarCompanion g = GruplarCompanion::insert("k", "Aile", "aile", "A1", QDateTime::currentDateTime(),
                                                QDateTime::currentDateTime());
  g.simge = QStringLiteral("🏠");
  for (const GrupUyesi &u : {_uye("A1", "kurucu"), _uye("A2", "yonetici"), _uye("A3", "uye"),
                             _uye("A4", "uye", "davetli")}) {
    GrupUyeleriCompanion c = GrupUyeleriCompanion::insert("k", u.cihazId, QDateTime::currentDateTime());
    c.rol = u.rol;
    c.durum = u.durum;
    c.cihazAdi = u.cihazAdi;
    tamamla(vt.iletisim().grupUyesiKaydet(c));
  }
  // One view per entry: whose device is looking, the group's state, and whether the invite row is
  // expected. A3 appears twice, so the member's active and pending views can be compared.
  struct Gorunum {
    const char *ad, *kendi, *durum;
    bool davetSatiri; // admins of an active group invite
  } const gorunumler[] = {{"kurucu", "A1", "aktif", true},
                          {"yonetici", "A2", "aktif", true},
                          {"uye", "A3", "aktif", false},
                          {"bekleyen", "A3", "bekliyor", false},
                          {"kapali", "A1", "kapali", false}};
  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    for (const Gorunum &v : gorunumler) {
      SCOPED_TRACE(v.ad);
      // Saved before the screen is created, so the first load already sees the state of this view.
      g.durum = QString::fromLatin1(v.durum);
      tamamla(vt.iletisim().grupKaydet(g));
      BellekIletisimYolu yol(QString::fromLatin1(v.kendi), nullptr);
      GrupBagimliliklari b;
      b.db = &vt;
      b.sinyal = &yol;
      GrupServisi servis(b);
      // The service gets this device's id from `yol`. It is installed before the screen is built,
      // since without an own id no admin view would appear.
      GrupServisi::ornekAyarla(&servis);
      {
        GrupUyeleriEkrani u(vt, "k");
        u.resize(420, 640);
        u.show();
        ASSERT_TRUE(bekleKadar([&] { return u.findChild<QWidget *>("uye_A4") != nullptr; }));
        olaylariIsle(200);
        EXPECT_EQ(u.findChild<QPushButton *>("grup_uye_ekle") != nullptr, v.davetSatiri);
        // The row buttons' texts stand out from their background (the flat button's own
        // text colour is white in the light theme).
        for (QPushButton *d : u.findChildren<QPushButton *>()) {
          // Limits the colour check to buttons whose object name starts with "grup_".
          if (!d->objectName().startsWith(u"grup_"))
            continue;
          // Grabs the button's area out of the whole screen, so the background painted by the
          // widgets behind a flat button is in the picture.
          const QImage r = u.grab(QRect(d->mapTo(&u, QPoint(0, 0)), d->size())).toImage();
          // Takes the background near the right edge at half height. This works as long as the
          // text does not reach that far.
          const QColor zemin = r.pixelColor(r.width() - 3, r.height() / 2);
          int belirgin = 0;
          for (int y = 0; y < r.height(); ++y)
            for (int x = r.width() / 6; x < r.width() / 2; ++x)
              belirgin += std::abs(qGray(r.pixel(x, y)) - qGray(zemin.rgb())) > 50;
          EXPECT_GT(belirgin, 20) << d->objectName().toStdString() << " " << adi;
        }
        const QString yolu = ciktiKlasoru() + QStringLiteral("/grup_uyeler_") + QLatin1String(v.ad) + u'_' +
                             QLatin1String(adi) + u'_' + QGuiApplication::platformName() + QStringLiteral(".png");
        EXPECT_TRUE(u.grab().save(yolu)) << yolu.toStdString();
      }
      // The instance is a pointer to a local of this round, so it is cleared after the screen has
      // gone and before the service is destroyed.
      GrupServisi::ornekAyarla(nullptr);
    }
  }
}
