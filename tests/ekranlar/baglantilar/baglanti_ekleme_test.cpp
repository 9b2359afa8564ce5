/*
 * Checks how links and playlists are added, first as plain rules on values, then as whole dialog
 * flows against a real database, and last as saved pictures. A flow test starts the coroutine
 * through EklemeAkisi over the page of EklemeOrtami, finds the dialog it opened, fills it in and
 * clicks, and then waits for the answer. The order matters: the dialog exists after the flow has
 * started, and the flow ends after its dialogs have been answered. EklemeOrtami also replaces the
 * process-wide page hooks, so that playing is recorded instead of opening a player, and clears
 * them when it goes.
 */
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/baglantilar/baglanti_dialoglari.h"
#include "ekranlar/baglantilar/baglanti_ekleme.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

// The rules the import summary and the temporary links follow.
TEST(BaglantiEklemeKurallari, OzetVeGeciciBaglantilar) {
  // Hosts in entry order, the first three, then " +" and the rest.
  std::vector<ListeGirdisi> g;
  // Six entries give five hosts, as a.test comes twice. The 192.168 address sets the private
  // network flag; "u:p@" sets the credentials flag and is left out of the host name.
  for (const char *a : {"http://a.test/1", "http://b.test/1", "http://a.test/2", "http://c.test/1",
                        "http://192.168.1.4/x", "https://u:p@e.test/x"})
    g.push_back({QString::fromLatin1(a), QString(), QString()});
  const ListeOzeti o = listeOzeti(g);
  EXPECT_EQ(o.alanlar, (QStringList{"a.test", "b.test", "c.test", "192.168.1.4", "e.test"}));
  // Five hosts: three are named and 5 - 3 = 2 are counted. With exactly three there is no suffix.
  EXPECT_EQ(alanlarMetni(o.alanlar), "a.test, b.test, c.test +2");
  EXPECT_EQ(alanlarMetni({"a", "b", "c"}), "a, b, c");
  EXPECT_EQ(alanlarMetni({"a"}), "a");
  EXPECT_TRUE(o.ozelAg);
  EXPECT_TRUE(o.kimlikli);
  const ListeOzeti temiz = listeOzeti({{"https://x.test/a", "", ""}});
  EXPECT_FALSE(temiz.ozelAg);
  EXPECT_FALSE(temiz.kimlikli);

  // FNV-1a 64 with the top bit cleared, in decimal ("" is the offset basis; "a" a known value).
  EXPECT_EQ(BaglantiServisi::adresKarmasi(""), QString::number(0xcbf29ce484222325ULL & 0x7fffffffffffffffULL));
  EXPECT_EQ(BaglantiServisi::adresKarmasi("a"), QString::number(0xaf63dc4c8601ec8cULL & 0x7fffffffffffffffULL));
  // This letter is the two bytes c4 9f in UTF-8, so the expected value shows that the hash runs
  // over UTF-8 bytes and not over UTF-16 units. The unsigned product wraps at 64 bits, as the hash
  // needs, and the top bit is cleared after the last byte.
  EXPECT_EQ(BaglantiServisi::adresKarmasi("ğ"), QString::number([] {
              quint64 h = 0xcbf29ce484222325ULL;
              for (quint8 c : {quint8(0xc4), quint8(0x9f)})
                h = (h ^ c) * 0x100000001b3ULL;
              return h & 0x7fffffffffffffffULL;
            }()));

  // Temporary links: negative ids, keys by address (two lists never share positions),
  // pages played as live streams.
  const auto t =
      geciciBaglantilar({{"https://x.test/sayfa", "S", "http://x.test/l.png"}, {"http://x.test/film.mp4", "F", ""}});
  ASSERT_EQ(t.size(), 2u);
  // Ids follow the position in the list: -1 for the first entry, -2 for the second.
  EXPECT_EQ(t[0].id, -1);
  EXPECT_EQ(t[1].id, -2);
  EXPECT_EQ(t[0].uuid, "gecici_" + BaglantiServisi::adresKarmasi("https://x.test/sayfa"));
  EXPECT_EQ(t[0].tur, "canli");
  EXPECT_EQ(t[1].tur, BaglantiServisi::turBul("http://x.test/film.mp4"));
  EXPECT_EQ(t[0].logo, "http://x.test/l.png");
  EXPECT_EQ(t[0].baslik, "S");
  EXPECT_FALSE(t[0].listeId);
  // The film is second with a title in one list and alone without a title in the other, yet gets
  // the same key, since the key comes from the address alone.
  EXPECT_EQ(geciciBaglantilar({{"http://x.test/film.mp4", "", ""}})[0].uuid, t[1].uuid);

  // Playlist addresses and their names.
  struct Ad {
    const char *adres;
    bool liste;
    const char *ad;
  };
  // The last extension of the path decides, in either case: "M3U8" counts, while ".m3u.txt" and an
  // "a.m3u" in the query do not. The name is the last path part up to its first dot, so
  // "Kanal.Listesi.M3U8" gives "Kanal", and an address without a path gives an empty name.
  for (const Ad &d : {Ad{"http://h.test/tv.m3u", true, "tv"},
                      Ad{"http://h.test/a/Kanal.Listesi.M3U8?x=1", true, "Kanal"}, Ad{"http://h.test/l.pls", true, "l"},
                      Ad{"http://h.test/l.xspf", true, "l"}, Ad{"http://h.test/l.m3u.txt", false, "l"},
                      Ad{"http://h.test", false, ""}, Ad{"http://h.test/x?f=a.m3u", false, "x"}}) {
    EXPECT_EQ(listeAdresiMi(QString::fromLatin1(d.adres)), d.liste) << d.adres;
    EXPECT_EQ(listeAdresAdi(QString::fromLatin1(d.adres)), QString::fromLatin1(d.ad)) << d.adres;
  }

  // Taken names: top level only, a blank title by its display address.
  Baglanti a, b, c;
  // Names are compared trimmed and in lower case, so "  TV " is taken as "tv". The entry with a
  // list id is a child and takes no name.
  a.baslik = "  TV ";
  a.adres = "http://x.test/1";
  b.adres = "http://Y.test/yol";
  c.baslik = "Çocuk";
  c.listeId = 4;
  EXPECT_EQ(alinanAdlar({a, b, c}), (QSet<QString>{"tv", BaglantiServisi::gorunenAdres(b.adres).toLower()}));
  // For list names a blank title stays an empty string instead of turning into the display
  // address.
  EXPECT_EQ(alinanListeAdlari({a, b, c}), (QSet<QString>{"tv", ""}));
}

namespace {

// Accepts the change reports of the database and drops them; these tests read the results from the
// tables instead.
class EklemeAlicisi : public BaglantiDegisimAlicisi {
public:
  void degisti(const QString &) override {}
  void silindi(const QString &) override {}
};

// A temporary home, a real database and a page that the flows run over.
struct EklemeOrtami {
  // The page is declared after the database and the clock, so it is destroyed before them. The
  // fake clock starts at the present time.
  test::GeciciEv ev;
  QTemporaryDir kok;
  Veritabani v{kok.path() + "/kavilo.sqlite"};
  SahteSaat sahte{QDateTime::currentMSecsSinceEpoch()};
  SaatKapsami kapsam{sahte};
  QWidget sayfa;
  std::vector<std::pair<Baglanti, std::vector<Baglanti>>> oynatilan;

  EklemeOrtami() {
    v.baglantilar().baglantiDegisimAlicisiAyarla(std::make_shared<EklemeAlicisi>());
    sayfa.resize(700, 500);
    sayfa.show();
    // The hook keeps `this` and writes into `oynatilan`, so it must not outlive this object; the
    // destructor clears it. The bare widget it returns stands for the player page.
    baglantiSayfalari().oynatici = [this](Veritabani &, Baglanti b, std::vector<Baglanti> liste) {
      oynatilan.emplace_back(b, liste);
      return new QWidget;
    };
    // A page that would be opened is deleted through the event loop instead, so no player or other
    // page covers the test.
    ekranKancalari().it = [](QWidget *s) { s->deleteLater(); };
  }
  ~EklemeOrtami() {
    // Queued work runs first, while the hooks, the page and the database are still there; the
    // hooks are cleared after that.
    test::olaylariIsle();
    baglantiSayfalari() = {};
    ekranKancalari().it = {};
  }
  // Waits for a visible dialog of type D under the page. On a timeout the test is marked failed
  // but the pointer is still returned and may be null, so callers that go on to use it assert it
  // first.
  template <class D>
  D *dialog() {
    D *d = nullptr;
    EXPECT_TRUE(test::bekleKadar([&] { return (d = sayfa.findChild<D *>()) && d->isVisible(); }));
    return d;
  }
  // The button must be enabled because click() on a disabled one does nothing, and the flow would
  // then wait for an answer until the test timed out.
  static void tikla(QWidget *d, const char *ad) {
    auto *b = d->findChild<QPushButton *>(QString::fromLatin1(ad));
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->isEnabled()) << ad;
    b->click();
  }
  // The text of the notice now on the page, or an empty string when there is none.
  QString bildirim() {
    test::olaylariIsle();
    const KisaBildirim *k = KisaBildirim::gorunen(&sayfa);
    return k ? k->text() : QString();
  }
  std::vector<Baglanti> hepsi() { return test::tamamla(v.baglantilar().tumBaglantilarListe()); }
};

// Runs a flow in the background; `bitti` when it answered.
struct EklemeAkisi {
  std::optional<Baglanti> sonuc;
  bool bitti = false;
  // Declared last on purpose of order: the coroutine starts running while this member is being
  // initialised and may finish at once, so `sonuc` and `bitti` must already have their first
  // values or those would overwrite the answer.
  QCoro::Task<void> gorev;
  // The coroutine keeps a pointer to this object, so the object has to stay where it is until the
  // flow has ended. The inner task is moved into the coroutine's own parameter and lives there
  // while it is awaited.
  explicit EklemeAkisi(QCoro::Task<std::optional<Baglanti>> t)
      : gorev([](EklemeAkisi *a, QCoro::Task<std::optional<Baglanti>> t) -> QCoro::Task<void> {
          a->sonuc = co_await std::move(t);
          a->bitti = true;
        }(this, std::move(t))) {}
  // False when the flow has not ended within the wait; `sonuc` has no meaning before this returns
  // true.
  bool bekle() {
    return test::bekleKadar([this] { return bitti; });
  }
};

QString metinListesi(int n) {
  QString m = u"#EXTM3U\n#PLAYLIST:Kanallarım\n"_s;
  for (int i = 0; i < n; ++i)
    m += u"#EXTINF:-1,Kanal %1\nhttp://192.168.1.%2/k%1.ts\n"_s.arg(i).arg(i % 200 + 1);
  return m;
}

} // namespace

// The address dialog: the clipboard's address without its punctuation, a refused text,
// and a playlist address that gives no list saved as one live link.
TEST(BaglantiEkleme, AdresDialogu) {
  EklemeOrtami o;
  QGuiApplication::clipboard()->setText(u"izle: https://a.b/x."_s);
  {
    EklemeAkisi a(baglantiAdresiGir(&o.sayfa, o.v));
    auto *d = o.dialog<AdresDialogu>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->alan()->text(), "https://a.b/x");
    d->alan()->setText(u"ftp://a"_s);
    EklemeOrtami::tikla(d, "ekle");
    ASSERT_TRUE(a.bekle());
    // A refused address does not keep the dialog open: the flow ends with no value and the page
    // shows the reason.
    EXPECT_FALSE(a.sonuc);
    EXPECT_EQ(o.bildirim(), AppL10n::t("baglanti_gecersiz"));
  }
  // An empty clipboard and one of 102,400 characters both leave the field empty, and cancelling
  // then ends the flow without a value.
  for (const QString &pano : {QString(), QString(100 * 1024, u'x')}) {
    QGuiApplication::clipboard()->setText(pano);
    EklemeAkisi a(baglantiAdresiGir(&o.sayfa, o.v));
    auto *d = o.dialog<AdresDialogu>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->alan()->text(), "");
    EklemeOrtami::tikla(d, "iptal");
    ASSERT_TRUE(a.bekle());
    EXPECT_FALSE(a.sonuc);
  }
  // A port nothing answers on: the download gives nothing, one link is saved.
  QTcpServer kapali;
  // The server is opened just to be given a free port number and is closed again, so a connection
  // to that port is refused.
  ASSERT_TRUE(kapali.listen(QHostAddress::LocalHost));
  const quint16 port = kapali.serverPort();
  kapali.close();
  const QString adres = u"http://127.0.0.1:%1/tv/yayin.m3u8"_s.arg(port);
  QGuiApplication::clipboard()->setText(adres);
  EklemeAkisi a(baglantiAdresiGir(&o.sayfa, o.v));
  auto *d = o.dialog<AdresDialogu>();
  ASSERT_TRUE(d);
  EklemeOrtami::tikla(d, "ekle");
  // Waits up to 40 seconds, longer than elsewhere, because the download has to give up before the
  // link is saved.
  ASSERT_TRUE(test::bekleKadar([&] { return a.bitti; }, 40000));
  ASSERT_TRUE(a.sonuc);
  EXPECT_EQ(a.sonuc->adres, adres);
  EXPECT_EQ(a.sonuc->tur, "canli");
  // The refused and the cancelled runs above have left nothing behind, so this is the single row.
  EXPECT_EQ(o.hepsi().size(), 1u);
}

// Saving an address twice: the duplicate question, update keeping a title, and a named
// second copy whose name must differ from every top-level name.
TEST(BaglantiEkleme, YinelenenVeAyriAd) {
  EklemeOrtami o;
  {
    EklemeAkisi a(baglantiEkleSor(&o.sayfa, o.v, u"https://ornek.test/tv"_s, u"Haber"_s));
    ASSERT_TRUE(a.bekle());
    ASSERT_TRUE(a.sonuc);
    EXPECT_EQ(a.sonuc->baslik, "Haber");
  }
  // The same address inside a folder does not count.
  const Baglanti f = test::tamamla(BaglantiServisi::klasorOlustur(o.v, u"F"_s));
  BaglantiSorgulari::BaglantiEkleSecenekleri ic;
  ic.listeId = f.id;
  // Puts the address into folder F directly through the queries, without going through the flow
  // that asks about duplicates.
  test::tamamla(o.v.baglantilar().baglantiEkle(u"https://ornek.test/ic"_s, u"İç"_s, u"sayfa"_s, u"ic1"_s, ic));
  {
    // No dialog is answered here: the flow must end by itself and save a new link at the top
    // level, so its list id is empty.
    EklemeAkisi a(baglantiEkleSor(&o.sayfa, o.v, u"https://ornek.test/ic"_s));
    ASSERT_TRUE(a.bekle());
    ASSERT_TRUE(a.sonuc);
    EXPECT_FALSE(a.sonuc->listeId);
  }
  // Update with a blank title keeps "Haber"; the kind given replaces the kind.
  {
    EklemeAkisi a(baglantiEkleSor(&o.sayfa, o.v, u"https://ornek.test/tv"_s, u"   "_s, {}, u"canli"_s));
    auto *d = o.dialog<YinelenenDialogu>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLabel *>("baglanti_yinelenen_metin")->text(),
              AppL10n::t(u"baglanti_yinelenen_metin"_s, {{u"ad"_s, u"Haber"_s}}));
    EklemeOrtami::tikla(d, "baglanti_guncelle");
    ASSERT_TRUE(a.bekle());
    ASSERT_TRUE(a.sonuc);
    EXPECT_EQ(o.bildirim(), AppL10n::t("baglanti_guncellendi"));
  }
  // Read back from the database, to see that the stored row has the old title and the new kind and
  // not just the returned value.
  auto ust = test::tamamla(o.v.baglantilar().ustBaglantiAdresle(u"https://ornek.test/tv"_s));
  ASSERT_TRUE(ust);
  EXPECT_EQ(ust->baslik, "Haber");
  EXPECT_EQ(ust->tur, "canli");
  // Cancel: nothing.
  {
    EklemeAkisi a(baglantiEkleSor(&o.sayfa, o.v, u"https://ornek.test/tv"_s));
    EklemeOrtami::tikla(o.dialog<YinelenenDialogu>(), "iptal");
    ASSERT_TRUE(a.bekle());
    EXPECT_FALSE(a.sonuc);
  }
  // A second copy: " haber " is taken, "" is not allowed, "Haber 2" is.
  EklemeAkisi a(baglantiEkleSor(&o.sayfa, o.v, u"https://ornek.test/tv"_s, u" HABER "_s));
  EklemeOrtami::tikla(o.dialog<YinelenenDialogu>(), "baglanti_ayri_ekle");
  auto *ad = o.dialog<AdDialogu>();
  ASSERT_TRUE(ad);
  EXPECT_EQ(ad->alan()->text(), " HABER ");
  EXPECT_FALSE(ad->ekle()->isEnabled());
  EXPECT_FALSE(ad->hata()->isHidden());
  // A blank name disables the button but shows no error; the error text is kept for names already
  // taken.
  ad->alan()->setText(u"  "_s);
  EXPECT_FALSE(ad->ekle()->isEnabled());
  EXPECT_TRUE(ad->hata()->isHidden());
  // The keys are added after the two blanks, so the field holds "  Haber 2"; the saved title below
  // is "Haber 2", which shows that it is trimmed.
  QTest::keyClicks(ad->alan(), u"Haber 2"_s);
  EXPECT_TRUE(ad->ekle()->isEnabled());
  EklemeOrtami::tikla(ad, "ekle");
  ASSERT_TRUE(a.bekle());
  ASSERT_TRUE(a.sonuc);
  EXPECT_EQ(a.sonuc->baslik, "Haber 2");
  EXPECT_NE(a.sonuc->id, ust->id);
  EXPECT_EQ(a.sonuc->adres, ust->adres);
}

// Importing a list: 3100 entries become 3000, the summary's hosts and warnings, an empty
// name becoming "KAVILO", the same source asking again, and play without saving.
TEST(BaglantiEkleme, ListeIceAktarma) {
  EklemeOrtami o;
  {
    // A list with nothing but a comment opens no dialog: the flow ends at once with a notice.
    EklemeAkisi a(listeMetniniIceAktar(&o.sayfa, o.v, u"#EXTM3U\n# boş\n"_s));
    ASSERT_TRUE(a.bekle());
    EXPECT_FALSE(a.sonuc);
    EXPECT_EQ(o.bildirim(), AppL10n::t("baglanti_liste_bos"));
  }
  const QString kaynak = u"http://liste.test/tv.m3u"_s;
  {
    // The list carries its own name, which goes before the "tv" passed in by the caller.
    EklemeAkisi a(listeMetniniIceAktar(&o.sayfa, o.v, metinListesi(3100), u"tv"_s, kaynak));
    auto *d = o.dialog<ListeIceAktarDialogu>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->alan()->text(), "Kanallarım"); // the list's own name first
    const QString ozet = d->findChild<QLabel *>("baglanti_liste_ozet")->text();
    // The 3000 kept entries use all 200 hosts; three are named, which leaves 200 - 3 = 197.
    EXPECT_EQ(ozet, AppL10n::t(u"baglanti_liste_ice_ozet"_s,
                               {{u"n"_s, u"3000"_s}, {u"alanlar"_s, u"192.168.1.1, 192.168.1.2, 192.168.1.3 +197"_s}}));
    // The warning labels are made when their flag is set, so a missing child means no warning:
    // these hosts are private but carry no credentials.
    EXPECT_TRUE(d->findChild<QLabel *>("baglanti_liste_ozel_ag"));
    EXPECT_FALSE(d->findChild<QLabel *>("baglanti_liste_kimlikli"));
    d->alan()->setText(u"  "_s);
    EklemeOrtami::tikla(d, "ekle");
    ASSERT_TRUE(a.bekle());
    ASSERT_TRUE(a.sonuc);
    EXPECT_EQ(a.sonuc->baslik, "KAVILO");
    EXPECT_EQ(test::tamamla(o.v.baglantilar().listeKanallari(a.sonuc->id)).size(), 3000u);
  }
  // The source address finds the stored list again; its id is what the later steps compare with.
  const auto ilk = test::tamamla(o.v.baglantilar().listeKaynaktan(kaynak));
  ASSERT_TRUE(ilk);
  // Again from the same source: update keeps the list and replaces its children.
  {
    // After "update" no import dialog follows: the list keeps its id while its 3000 children are
    // replaced by one.
    EklemeAkisi a(listeMetniniIceAktar(&o.sayfa, o.v, u"#EXTM3U\n#EXTINF:-1,Tek\nhttp://t.test/1\n"_s, {}, kaynak));
    EklemeOrtami::tikla(o.dialog<YinelenenDialogu>(), "baglanti_guncelle");
    ASSERT_TRUE(a.bekle());
    ASSERT_TRUE(a.sonuc);
    EXPECT_EQ(a.sonuc->id, ilk->id);
    EXPECT_EQ(test::tamamla(o.v.baglantilar().listeKanallari(ilk->id)).size(), 1u);
  }
  // Separate: "kavilo" is taken now; credentials warn; a new name adds.
  {
    // Two dialogs come one after the other, the duplicate question and then the import dialog. "
    // kavilo " meets the stored "KAVILO", so the second opens with its name error and a disabled
    // button.
    EklemeAkisi a(listeMetniniIceAktar(&o.sayfa, o.v, u"#EXTM3U\nhttp://u:p@h.test/x\n"_s, u" kavilo "_s, kaynak));
    EklemeOrtami::tikla(o.dialog<YinelenenDialogu>(), "baglanti_ayri_ekle");
    auto *d = o.dialog<ListeIceAktarDialogu>();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->ekle()->isEnabled());
    EXPECT_FALSE(d->findChild<QLabel *>("baglanti_liste_ad_hatasi")->isHidden());
    EXPECT_TRUE(d->findChild<QLabel *>("baglanti_liste_kimlikli"));
    EXPECT_FALSE(d->findChild<QLabel *>("baglanti_liste_ozel_ag"));
    EXPECT_EQ(d->findChild<QLabel *>("baglanti_liste_kimlikli")->textFormat(), Qt::PlainText);
    d->alan()->setText(u"İkinci"_s);
    EklemeOrtami::tikla(d, "ekle");
    ASSERT_TRUE(a.bekle());
    ASSERT_TRUE(a.sonuc);
    EXPECT_NE(a.sonuc->id, ilk->id);
    EXPECT_EQ(o.bildirim(), AppL10n::t(u"baglanti_liste_ice_aktarildi"_s, {{u"n"_s, u"1"_s}}));
  }
  // Play without saving: pages as live streams, nothing stored, nothing answered.
  const std::size_t once = o.hepsi().size();
  EklemeAkisi a(listeMetniniIceAktar(&o.sayfa, o.v, u"#EXTM3U\nhttps://s.test/sayfa\nhttps://s.test/b.mp4\n"_s));
  EklemeOrtami::tikla(o.dialog<ListeIceAktarDialogu>(), "baglanti_liste_kaydetmeden_oynat");
  ASSERT_TRUE(a.bekle());
  EXPECT_FALSE(a.sonuc);
  ASSERT_EQ(o.oynatilan.size(), 1u);
  EXPECT_EQ(o.oynatilan[0].first.id, -1);
  EXPECT_EQ(o.oynatilan[0].first.tur, "canli");
  // The player gets the first entry to start with and the whole list of two beside it.
  EXPECT_EQ(o.oynatilan[0].second.size(), 2u);
  EXPECT_EQ(o.hepsi().size(), once);
}

// Titles from playlists are shown as plain single-line text.
TEST(BaglantiEkleme, DisMetinDuzYazi) {
  EklemeOrtami o;
  // The dialog is built directly, without a flow. The tags of the title stay as typed, and its
  // line break becomes a space in the one-line field.
  ListeIceAktarDialogu d(&o.sayfa, 1, ListeOzeti{{"<b>x</b>.test"}, false, false}, u"<i>a</i>\nb"_s, {});
  EXPECT_EQ(d.alan()->text(), "<i>a</i> b");
  auto *ozet = d.findChild<QLabel *>("baglanti_liste_ozet");
  EXPECT_EQ(ozet->textFormat(), Qt::PlainText);
  // The name is put into a sentence of the label, so both the plain format and the absence of line
  // breaks are checked there.
  YinelenenDialogu y(&o.sayfa, u"<img src=x>\r\nad"_s);
  auto *m = y.findChild<QLabel *>("baglanti_yinelenen_metin");
  EXPECT_EQ(m->textFormat(), Qt::PlainText);
  EXPECT_EQ(m->text().indexOf('\n'), -1);
}

// Pictures for a person to look at, light and dark: the address dialog, the duplicate
// question, the name dialog with its error, the import summary with both warnings, the
// folder dialog with a colour.
TEST(BaglantiDialogEkranGoruntusu, AcikVeKoyu) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + u"/tercihler.json"_s);
  // The texts are reset before they are started, so that they load from this test's own store.
  AppL10n::sifirla();
  test::tamamla(AppL10n::baslat(depo));
  for (const auto &[tema, p] : {std::pair("acik", Parlaklik::acik), std::pair("koyu", Parlaklik::koyu)}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), p));
    QWidget ust;
    ust.resize(700, 500);
    ust.show();
    // Takes over the dialog: it is shown, given time to paint, saved and deleted. The pointer is
    // dead afterwards, so checks on a dialog come before its call.
    auto kaydet = [&](QDialog *d, const char *ad) {
      d->show();
      test::olaylariIsle(60);
      const QString yol = test::ciktiKlasoru() + u"/baglanti_dialog_%1_%2.png"_s.arg(QLatin1String(tema), ad);
      EXPECT_TRUE(d->grab().save(yol)) << yol.toStdString();
      delete d;
    };
    kaydet(new AdresDialogu(&ust, u"https://ornek.test/tv.m3u"_s), "adres");
    kaydet(new YinelenenDialogu(&ust, u"Sabah haberleri"_s), "yinelenen");
    // The taken name is given in lower case, the form names are compared in, so "Gece haberleri"
    // is in error from the start.
    auto *ad = new AdDialogu(&ust, AppL10n::t(u"baglanti_ayri_ad"_s), u"Gece haberleri"_s, {u"gece haberleri"_s});
    // The dialog has not been shown yet, so isVisible would be false for its children; isVisibleTo
    // tells whether the label would show along with it.
    EXPECT_TRUE(ad->hata()->isVisibleTo(ad));
    EXPECT_FALSE(ad->ekle()->isEnabled());
    kaydet(ad, "ad_hatasi");
    // One private address and one with credentials, so that both warnings appear in the same
    // picture.
    const ListeOzeti ozet = listeOzeti(
        {{u"http://192.168.1.4/a.m3u8"_s, u"A"_s, QString()}, {u"https://u:p@e.test/b"_s, u"B"_s, QString()}});
    auto *liste = new ListeIceAktarDialogu(&ust, 2, ozet, u"tv"_s, {});
    EXPECT_TRUE(liste->findChild<QLabel *>(u"baglanti_liste_ozel_ag"_s)->isVisibleTo(liste));
    EXPECT_TRUE(liste->findChild<QLabel *>(u"baglanti_liste_kimlikli"_s)->isVisibleTo(liste));
    kaydet(liste, "ice_aktarma");
    KlasorSonuc k;
    k.ad = u"Haberler"_s;
    k.renk = kKlasorRenkleri[2];
    k.albumda = true;
    kaydet(new KlasorDialogu(&ust, k), "klasor");
  }
  // Puts the light theme back after the dark round, as the theme holds for the whole application.
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  AppL10n::sifirla();
}
