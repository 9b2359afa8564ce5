/*
 * Runs the folder, album, conversation, group and link queries against a real SQLite file and
 * checks what they leave behind. Most tests build a fresh environment, write through the query
 * objects or raw SQL, wait for each step with test::tamamla, and then compare returned values or
 * whole table states. Larger behaviours are written as tables of cases, each holding a start state
 * or action and the exact result expected. Time comes from a fake clock that moves only when a
 * test advances it, so stored times can be compared exactly. The link tests also attach a recorder
 * for change notices, which lets them check that a rolled back write reports nothing.
 */
#include "cekirdek/saat.h"
#include "veritabani/baglanti_degisim.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/paylasim_etiketi.h"
#include "veritabani/tablo_isleri.h"
#include "vt_yardim.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kavilo;
using namespace kavilo::vt;

namespace {

// A whole number of seconds, so dividing by 1000 in the expectations loses nothing:
// 1'700'000'000'000 ms is 1'700'000'000 s.
constexpr qint64 kBaslangicMs = 1'700'000'000'000;

// A database in a temporary folder with a fake clock.
class VtOrtami {
public:
  // Members are built in the order they are declared, not in the order of this list. The folder
  // has to exist before v opens a file in it, and on destruction v goes before the folder is
  // removed.
  VtOrtami() : v(dir.filePath("kavilo.sqlite")), saatKapsami(s) {}
  QTemporaryDir dir;
  Veritabani v;
  SahteSaat s{kBaslangicMs};
  // Declared after s because it is built from s. Reverse destruction then ends the scope while the
  // clock still exists.
  SaatKapsami saatKapsami;

  // Inserts one item with raw SQL, using the uuid as the file name too. The default thumbHata of 5
  // differs from -1, so a test can see whether a later write reset it.
  void oge(const QString &uuid, bool silindi = false, qint64 thumbHata = 5) {
    test::tamamla(v.calistir([uuid, silindi, thumbHata](SqlBaglantisi &b) {
      b.calistir("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme, silindi, thumb_hata_boyut)"
                 " VALUES (?, '/k', ?, 'resim', 1, 1, ?, ?)",
                 {uuid, uuid, qint64(silindi), thumbHata}, {"ogeler"});
    }));
  }
  // Creates an album with a chosen creation second and returns its id. Callers pass rising seconds
  // when the age of albums with equal names decides the outcome.
  qint64 album(const QString &ad, bool paylasim, qint64 saniye) {
    auto c = AlbumlerCompanion::insert(ad, QDateTime::fromSecsSinceEpoch(saniye));
    c.paylasimModu = paylasim;
    return test::tamamla(v.klasorler().albumOlustur(c)).id;
  }
  // Reads one integer. The query must yield a row, since the result is dereferenced at once, and
  // the value must be an integer, since std::get throws for any other stored type. A count(*)
  // meets both conditions even on an empty table.
  qint64 tekSayi(const QString &sql, SqlDegerler d = {}) {
    return test::tamamla(v.calistir([sql, d](SqlBaglantisi &b) { return std::get<qint64>(*b.tekDeger(sql, d)); }));
  }
};

} // namespace

// ---- Share label ----

TEST(PaylasimEtiketi, KullaniciAdiSonraAdSonraCihaz) {
  struct Durum {
    QString kullaniciAdi, ad, beklenen;
  };
  // The trimmed user name with "@" in front wins, then the trimmed device name, then the fixed
  // word "Cihaz". A name of blanks counts as empty: "   " with " Tablet " gives "Tablet", and ""
  // with "  " gives "Cihaz".
  const std::vector<Durum> durumlar = {
      {"ayse", "Telefon", "@ayse"},  {"  ayse \t", "Telefon", "@ayse"},
      {"   ", " Tablet ", "Tablet"}, {"", "Salon PC", "Salon PC"},
      {"", "  ", "Cihaz"},           {"", "", "Cihaz"},
  };
  for (const auto &d : durumlar) {
    Cihaz c;
    c.kullaniciAdi = d.kullaniciAdi;
    c.ad = d.ad;
    EXPECT_EQ(paylasimEtiketi(c), d.beklenen) << d.kullaniciAdi.toStdString() << "|" << d.ad.toStdString();
  }
}

// The invited side finds an accepted album by its exact shared name: a plain album of
// that name, a longer name, or another peer's label are not it; the first match wins.
TEST(PaylasimEtiketi, PaylasilanAlbumuBul) {
  Cihaz ali;
  ali.kullaniciAdi = QStringLiteral("ali");
  const auto album = [](qint64 id, const char *ad, bool paylasim) {
    Album a;
    a.id = id;
    a.ad = QString::fromUtf8(ad);
    a.paylasimModu = paylasim;
    return a;
  };
  // The label here is "@ali", so the name looked for is "Tatil · @ali". Albums 1, 4 and 5 carry
  // it, 1 lacks the shared flag, and list order then picks 4 over 5.
  const std::vector<Album> albumler{album(1, "Tatil · @ali", false), album(2, "Tatil 2 · @ali", true),
                                    album(3, "Tatil · @veli", true), album(4, "Tatil · @ali", true),
                                    album(5, "Tatil · @ali", true)};
  const auto bulunan = paylasilanAlbumuBul(albumler, ali, QStringLiteral("Tatil"));
  ASSERT_TRUE(bulunan);
  EXPECT_EQ(bulunan->id, 4);
  // "Tati" is only the beginning of the title. A search by prefix or substring would wrongly
  // accept it.
  EXPECT_FALSE(paylasilanAlbumuBul(albumler, ali, QStringLiteral("Tati")));
  Cihaz adsiz; // label "Cihaz"
  EXPECT_FALSE(paylasilanAlbumuBul(albumler, adsiz, QStringLiteral("Tatil")));
}

// ---- Shared-mode albums ----

namespace {

// A comparable picture of one album. The id is left out, so two albums with the same name and flag
// are told apart only by their place in the list and their members.
struct AlbumDurumu {
  QString ad;
  bool paylasim;
  QStringList uyeler;
  // Compares the member lists in order, so expected members must be written in sorted order to
  // match what albumDurumlari produces.
  bool operator==(const AlbumDurumu &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type. Without it a failed comparison would print raw bytes instead of names.
void PrintTo(const AlbumDurumu &a, std::ostream *os) {
  *os << a.ad.toStdString() << (a.paylasim ? " [paylaşımlı] {" : " {") << a.uyeler.join(",").toStdString() << "}";
}

// Arguments of one uzakAlbumBagla call. The pairs in adlar give an item uuid and the album name it
// belongs to, while anahtarlar lists the items the call speaks for. An item listed there without a
// pair leaves the label's shared albums; an item in neither is left alone.
struct Cagri {
  QString etiket;
  std::vector<std::pair<QString, QString>> adlar;
  QStringList anahtarlar;
};

// Stored album names are the remote album name, the separator and the label. Building them from
// the constant keeps the expectations right if the separator changes.
const QString A_L = QString("A") + KlasorSorgulari::albumAyirici + "L";
const QString B_L = QString("B") + KlasorSorgulari::albumAyirici + "L";
const QString A_M = QString("A") + KlasorSorgulari::albumAyirici + "M";

// Reads all albums by id, which is creation order in these tests, and sorts each member list. The
// uuids come from the membership table, so deleted items such as k4 show up as well.
std::vector<AlbumDurumu> albumDurumlari(VtOrtami &o) {
  std::vector<AlbumDurumu> l;
  for (const auto &a : test::tamamla(vt::sec<AlbumlerTable>(o.v, {}, "id"))) {
    QStringList u = test::tamamla(o.v.klasorler().albumOgeUuidleri(a.id));
    u.sort();
    l.push_back({a.ad, a.paylasimModu, u});
  }
  return l;
}

} // namespace

TEST(UzakAlbumBagla, Eslestirme) {
  struct Durum {
    const char *ad;
    // Each entry also gets its members before the calls run.
    std::vector<AlbumDurumu> once; // created oldest first
    std::vector<Cagri> cagrilar;
    // Complete state in id order. An album that should have been removed must simply be absent
    // here.
    std::vector<AlbumDurumu> sonra;
  };
  const QString sep = KlasorSorgulari::albumAyirici;
  // Two steps are at work in each valid call: memberships follow the pairs, then shared albums of
  // the label with no live item are removed. When k1 moves from A to B, B_L is created, k1 leaves
  // A_L, and the now empty A_L goes. The cleanup reaches albums whose items were not listed: with
  // no pairs and only k1 listed, B_L goes too, since its single member k4 is deleted. Plain albums
  // of the same name can gain items but neither lose them nor get removed. A blank label, or one
  // containing the separator, changes nothing.
  const std::vector<Durum> durumlar = {
      {"yeni albüm paylaşımlı açılır", {}, {{"L", {{"k1", "A"}}, {"k1"}}}, {{A_L, true, {"k1"}}}},
      {"başka albüme geçen öğe eskisinden çıkar, boş kalan silinir",
       {},
       {{"L", {{"k1", "A"}}, {"k1"}}, {"L", {{"k1", "B"}}, {"k1"}}},
       {{B_L, true, {"k1"}}}},
      {"adsız listelenen öğe çıkar",
       {},
       {{"L", {{"k1", "A"}, {"k2", "A"}}, {"k1", "k2"}}, {"L", {}, {"k1"}}},
       {{A_L, true, {"k2"}}}},
      {"listelenmeyen öğeye dokunulmaz", {}, {{"L", {{"k1", "A"}}, {"k1"}}, {"L", {}, {"k2"}}}, {{A_L, true, {"k1"}}}},
      {"silinmiş öğe üyeliği kalır, canlı öğe yoksa albüm gider", {}, {{"L", {{"k4", "A"}}, {"k4"}}}, {}},
      {"silinmiş öğe canlı öğeyle birlikte kalır",
       {},
       {{"L", {{"k1", "A"}, {"k4", "A"}}, {"k1", "k4"}}},
       {{A_L, true, {"k1", "k4"}}}},
      {"aynı adlı sıradan albüm öğeleri alır ve silinmez",
       {{A_L, false, {}}},
       {{"L", {{"k1", "A"}}, {"k1"}}, {"L", {}, {"k1"}}},
       {{A_L, false, {"k1"}}}},
      {"aynı tam adda yeni üyeler en eskiye gider",
       {{A_L, false, {}}, {A_L, false, {}}},
       {{"L", {{"k1", "A"}}, {"k1"}}},
       {{A_L, false, {"k1"}}, {A_L, false, {}}}},
      {"başka cihazın albümüne dokunulmaz", {{A_M, true, {"k2"}}}, {{"L", {}, {"k2"}}}, {{A_M, true, {"k2"}}}},
      {"boş harita albüm açmaz, silme ve temizlik yine çalışır",
       {{A_L, true, {"k1"}}, {B_L, true, {"k4"}}},
       {{"L", {}, {"k1"}}},
       {}},
      {"boş etiket hiçbir şey yapmaz", {{A_L, true, {"k1"}}}, {{"  ", {{"k2", "A"}}, {"k1"}}}, {{A_L, true, {"k1"}}}},
      {"ayırıcılı etiket hiçbir şey yapmaz",
       {{A_L, true, {"k1"}}},
       {{"x" + sep + "L", {{"k2", "A"}}, {"k1"}}},
       {{A_L, true, {"k1"}}}},
      {"ayırıcılı albüm adı ad yok sayılır",
       {{A_L, true, {"k1", "k2"}}},
       {{"L", {{"k1", "A" + sep + "M"}, {"k2", "A"}}, {"k1", "k2"}}},
       {{A_L, true, {"k2"}}}},
      {"kısa etiket ayırıcılı başka etiketin albümüne dokunmaz",
       {{"A" + sep + "x" + sep + "L", true, {"k1"}}},
       {{"L", {}, {"k1"}}},
       {{"A" + sep + "x" + sep + "L", true, {"k1"}}}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    VtOrtami o;
    for (const char *k : {"k1", "k2", "k3"})
      o.oge(k);
    // The one deleted item. It may stay a member next to a live item, but it cannot keep a shared
    // album alive by itself.
    o.oge("k4", true);
    // Rises by one for each album, so the first entry is both the oldest and the one with the
    // lowest id. The case with two albums named A_L depends on this: k1 has to land in the first.
    qint64 saniye = 1000;
    for (const auto &a : d.once) {
      const qint64 id = o.album(a.ad, a.paylasim, saniye++);
      for (const auto &u : a.uyeler)
        test::tamamla(o.v.klasorler().albumeOgeEkle(id, u));
    }
    // Calls run one after another, each finished before the next starts, because a later call is
    // judged by the memberships the earlier one left.
    for (const auto &c : d.cagrilar)
      test::tamamla(o.v.klasorler().uzakAlbumBagla(c.etiket, c.adlar, c.anahtarlar));
    EXPECT_EQ(albumDurumlari(o), d.sonra);
  }
}

TEST(UzakAlbumBagla, YeniUyeninKucukResimHatasiSifirlanirEskiUyeninKalir) {
  VtOrtami o;
  o.oge("k1");
  o.oge("k2");
  test::tamamla(o.v.klasorler().uzakAlbumBagla("L", {{"k1", "A"}}, {"k1"}));
  // Sets both items to 7 after k1 has joined. The second call lists k1 again as an existing member
  // and k2 as a new one, so 7 must survive on k1 while k2 goes to -1.
  test::tamamla(
      o.v.calistir([](SqlBaglantisi &b) { b.calistir("UPDATE ogeler SET thumb_hata_boyut = 7", {}, {"ogeler"}); }));
  test::tamamla(o.v.klasorler().uzakAlbumBagla("L", {{"k1", "A"}, {"k2", "A"}}, {"k1", "k2"}));
  EXPECT_EQ(o.tekSayi("SELECT thumb_hata_boyut FROM ogeler WHERE uuid = 'k1'"), 7);
  EXPECT_EQ(o.tekSayi("SELECT thumb_hata_boyut FROM ogeler WHERE uuid = 'k2'"), -1);
  const auto a = test::tamamla(o.v.klasorler().tumAlbumler());
  // The second call must reuse the album found by its full name instead of opening another.
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].olusturmaTarihi.toSecsSinceEpoch(), kBaslangicMs / 1000);
}

TEST(UzakAlbumBagla, UzunAnahtarListeleriParcalanir) {
  VtOrtami o;
  // 1201 is prime, so splitting the list into pieces of any size between 1 and n leaves a shorter
  // last piece, which tests the end of the loop too.
  constexpr int n = 1201;
  // One transaction spares a commit for each row. The lambda can use n without capturing it
  // because n is a constant whose value is merely read.
  test::tamamla(o.v.islem([](SqlBaglantisi &b) {
    for (int i = 0; i < n; ++i)
      b.calistir("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme) VALUES (?, '/k', 'a', "
                 "'resim', 1, 1)",
                 {QString("u%1").arg(i)}, {"ogeler"});
  }));
  std::vector<std::pair<QString, QString>> adlar;
  QStringList hepsi;
  for (int i = 0; i < n; ++i) {
    adlar.push_back({QString("u%1").arg(i), "A"});
    hepsi << QString("u%1").arg(i);
  }
  test::tamamla(o.v.klasorler().uzakAlbumBagla("L", adlar, hepsi));
  EXPECT_EQ(o.tekSayi("SELECT count(*) FROM album_ogeler"), n);
  // Each item was new to the album, so each must have had its thumbnail error reset. A skipped
  // piece would lower this count.
  EXPECT_EQ(o.tekSayi("SELECT count(*) FROM ogeler WHERE thumb_hata_boyut = -1"), n);
  // Every item but the last leaves the album.
  test::tamamla(o.v.klasorler().uzakAlbumBagla("L", {{"u1200", "A"}}, hepsi));
  // Of the 1201 listed items only u1200 is still paired, so 1200 memberships go across several
  // pieces. The one live item left keeps the album itself from being cleaned up.
  EXPECT_EQ(test::tamamla(o.v.klasorler().albumOgeUuidleri(test::tamamla(o.v.klasorler().tumAlbumler()).at(0).id)),
            QStringList{"u1200"});
}

// ---- Folders, albums, source devices ----

TEST(KlasorSorgulari, KlasorEkleVarolanYoldaVerilmeyenBayraklariKorur) {
  VtOrtami o;
  auto c = KlasorlerCompanion::insert("/foto");
  c.kategorizeEt = true;
  c.tur = QString("dokuman");
  test::tamamla(o.v.klasorler().klasorEkle(c));
  // Read before the second write so the test can show that the row was updated in place; a delete
  // and insert would give a new id.
  const qint64 id = test::tamamla(o.v.klasorler().tumKlasorler()).at(0).id;
  // Names the same path but sets only kaynakUygulama. Fields not set on the companion must keep
  // their stored values, so tur stays "dokuman" and kategorizeEt stays true.
  auto ikinci = KlasorlerCompanion::insert("/foto");
  ikinci.kaynakUygulama = std::optional<QString>("wa");
  test::tamamla(o.v.klasorler().klasorEkle(ikinci));
  const auto l = test::tamamla(o.v.klasorler().aktifKlasorler());
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].id, id);
  EXPECT_EQ(l[0].tur, "dokuman");
  EXPECT_TRUE(l[0].kategorizeEt);
  EXPECT_EQ(l[0].kaynakUygulama, std::optional<QString>("wa"));
  EXPECT_EQ(test::tamamla(o.v.klasorler().klasorYoluGuncelle(id, "/yeni")), 1);
  // The return value is the number of changed rows, so an unknown id gives 0 and no error.
  EXPECT_EQ(test::tamamla(o.v.klasorler().klasorYoluGuncelle(id + 9, "/yok")), 0);
  EXPECT_EQ(test::tamamla(o.v.klasorler().tumKlasorler()).at(0).yol, "/yeni");
}

TEST(KlasorSorgulari, AlbumSilBagimlilariSilerOgeVeBaglantiKalir) {
  VtOrtami o;
  o.oge("k1");
  const qint64 a = o.album("A", false, 1);
  // A second album holding the same item shows that deletion is limited by album id and does not
  // clear the item's other memberships.
  const qint64 diger = o.album("B", false, 2);
  test::tamamla(o.v.klasorler().albumeOgeEkle(a, "k1"));
  test::tamamla(o.v.klasorler().albumeOgeEkle(a, "k1")); // an existing membership stays as it is
  test::tamamla(o.v.klasorler().albumeOgeEkle(diger, "k1"));
  const auto bg = test::tamamla(o.v.baglantilar().baglantiEkle("http://x", "", "sayfa", "b1"));
  test::tamamla(o.v.baglantilar().baglantiAlbumeEkle(a, bg.id));
  test::tamamla(o.v.baglantilar().baglantiAlbumeEkle(a, bg.id)); // ignored
  // Written with raw SQL to give the album a dependent row in a third table, next to its item and
  // link memberships.
  test::tamamla(o.v.calistir([a](SqlBaglantisi &b) {
    b.calistir("INSERT INTO senkron_ayarlari (cihaz_id, album_id) VALUES ('c', ?)", {a}, {"senkron_ayarlari"});
  }));
  test::tamamla(o.v.klasorler().albumSil(a));
  // Deleting an unknown album must pass without an error and leave the counts below unchanged.
  test::tamamla(o.v.klasorler().albumSil(999));
  EXPECT_EQ(o.tekSayi("SELECT count(*) FROM album_ogeler"), 1);
  EXPECT_EQ(o.tekSayi("SELECT count(*) FROM baglanti_albumleri"), 0);
  EXPECT_EQ(o.tekSayi("SELECT count(*) FROM senkron_ayarlari"), 0);
  EXPECT_EQ(o.tekSayi("SELECT count(*) FROM albumler"), 1);
  EXPECT_EQ(o.tekSayi("SELECT count(*) FROM ogeler"), 1);
  EXPECT_EQ(o.tekSayi("SELECT count(*) FROM baglantilar"), 1);
  // The item was in both albums, so its name can only come from the album that remains.
  EXPECT_EQ(test::tamamla(o.v.klasorler().ogeAlbumAdlari()).value("k1"), "B");
}

TEST(KlasorSorgulari, AlbumOgeIzlemeleriSilinmisVeEksikOgeyiAtlarTekrarlamaz) {
  VtOrtami o;
  o.oge("k1");
  o.oge("k2", true);
  const qint64 a = o.album("A", false, 1);
  const qint64 b = o.album("B", false, 2);
  // k1 is live, k2 is deleted and "yok" has no row in ogeler. The membership table accepts all
  // three, which leaves the filtering to the watching queries.
  for (const char *k : {"k1", "k2", "yok"})
    test::tamamla(o.v.klasorler().albumeOgeEkle(a, k));
  test::tamamla(o.v.klasorler().albumeOgeEkle(b, "k1"));
  // Optionals tell "nothing delivered yet" from "an empty list was delivered". They are declared
  // before the subscriptions, so the variables the callbacks write to outlive the handles.
  std::optional<QStringList> tek, tum;
  auto oku = [](const std::vector<Oge> &l) {
    QStringList u;
    for (const auto &x : l)
      u << x.uuid;
    return u;
  };
  auto a1 = o.v.klasorler().albumOgeleriIzle(a).dinle(nullptr, [&](const std::vector<Oge> &l) { tek = oku(l); });
  auto a2 = o.v.klasorler().tumAlbumOgeleriIzle().dinle(nullptr, [&](const std::vector<Oge> &l) { tum = oku(l); });
  ASSERT_TRUE(test::bekleKadar([&] { return tek && tum; }));
  EXPECT_EQ(*tek, QStringList{"k1"});
  // k1 is in both albums, so a plain join over memberships would return it twice.
  EXPECT_EQ(*tum, QStringList{"k1"});
  // Unlike the watches, this reads the raw memberships and so still gives the deleted item and the
  // uuid without a row.
  EXPECT_EQ(test::tamamla(o.v.klasorler().albumOgeUuidleri(a)).size(), 3u);
}

TEST(KlasorSorgulari, KaynakCihazKaydetBosDegerSaklananiKorur) {
  VtOrtami o;
  test::tamamla(o.v.klasorler().kaynakCihazKaydet(" Telefon ", "c1", "ayse", "u1", "android", "/p.jpg"));
  o.s.ilerlet(3000);
  // Blank arguments keep what is stored, and so do the two arguments left out here. A value with
  // text is trimmed and replaces the old one, so " u2 " becomes "u2".
  test::tamamla(o.v.klasorler().kaynakCihazKaydet("  ", "c1", "", " u2 "));
  // An empty device id stores nothing, which is why the count below stays at 1.
  test::tamamla(o.v.klasorler().kaynakCihazKaydet("Boş", "", "x", "y"));
  const auto k = test::tamamla(o.v.klasorler().kaynakCihazGetir("c1"));
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->ad, "Telefon");
  EXPECT_EQ(k->kullaniciAdi, "ayse");
  EXPECT_EQ(k->kullaniciId, "u2");
  EXPECT_EQ(k->platform, "android");
  EXPECT_EQ(k->profilFotoYolu, "/p.jpg");
  // The clock moved 3000 ms between the writes, so the time shows that the second one refreshed
  // the row even though most of its values were blank.
  EXPECT_EQ(k->guncelleme.toSecsSinceEpoch(), kBaslangicMs / 1000 + 3);
  EXPECT_EQ(o.tekSayi("SELECT count(*) FROM kaynak_cihazlar"), 1);
  EXPECT_FALSE(test::tamamla(o.v.klasorler().kaynakCihazGetir("")).has_value());
}

// ---- Conversations ----

namespace {

// Keeps the order of the query result, so comparing these lists checks the sorting as well as the
// selection.
QStringList idler(const std::vector<IletisimKaydi> &l) {
  QStringList s;
  for (const auto &k : l)
    s << k.id;
  return s;
}

// Saves a record with both times taken from the fake clock. Records made without advancing the
// clock share one time. An empty kume marks a direct record, any other value a group record.
void kayit(VtOrtami &o, const QString &id, const QString &es, const QString &yon, const QString &durum,
           const QString &kume) {
  auto c = IletisimKayitlariCompanion::insert(id, es, yon, "g", "oge", durum, o.s.simdi(), o.s.simdi());
  c.kumeId = kume;
  test::tamamla(o.v.iletisim().iletisimKaydet(c));
}

} // namespace

TEST(IletisimSorgu, FiltreBilesimleri) {
  VtOrtami o;
  // The clock stands still here, so times cannot order the rows. Inserting d2 before d1 separates
  // insertion order from id order, and the expected lists follow insertion.
  kayit(o, "d2", "B", "gelen", "indirildi", "");
  kayit(o, "d1", "A", "giden", "bekliyor", "");
  kayit(o, "g1", "A", "gelen", "bekliyor", "K1");
  kayit(o, "g2", "B", "giden", "silindi", "K2");
  kayit(o, "d2", "B", "gelen", "indirildi", ""); // rewriting keeps the row's place

  using S = IletisimSorgulari::IletisimSorgusu;
  struct Durum {
    const char *ad;
    S s;
    QStringList beklenen;
  };
  // Starts from a default query and lets the lambda set just the fields a case is about, so the
  // other filters stay off.
  auto s = [](auto f) {
    S x;
    f(x);
    return x;
  };
  // Set filters must all hold. With neither kumeId nor grupDahil only direct records come back:
  // peer "A" alone gives d1, and g1 joins it once groups are included. A kumeId limits the result
  // to that group whatever grupDahil says. The status "silindi" is an ordinary value here and does
  // not hide a record.
  const std::vector<Durum> durumlar = {
      {"seçeneksiz: yalnız doğrudan", {}, {"d2", "d1"}},
      {"grupDahil: hepsi", s([](S &x) { x.grupDahil = true; }), {"d2", "d1", "g1", "g2"}},
      {"kumeId", s([](S &x) { x.kumeId = QString("K1"); }), {"g1"}},
      {"kumeId grupDahil'i ezer",
       s([](S &x) {
         x.kumeId = QString("K1");
         x.grupDahil = true;
       }),
       {"g1"}},
      {"eş", s([](S &x) { x.esCihazId = QString("A"); }), {"d1"}},
      {"eş ve gruplar",
       s([](S &x) {
         x.esCihazId = QString("A");
         x.grupDahil = true;
       }),
       {"d1", "g1"}},
      {"yön ve gruplar",
       s([](S &x) {
         x.yon = QString("gelen");
         x.grupDahil = true;
       }),
       {"d2", "g1"}},
      {"boş durum listesi",
       s([](S &x) {
         // A list that is set but empty matches nothing, whereas an unset one does not filter at
         // all.
         x.durumlar = QStringList{};
         x.grupDahil = true;
       }),
       {}},
      {"durum ve gruplar",
       s([](S &x) {
         x.durumlar = QStringList{"bekliyor"};
         x.grupDahil = true;
       }),
       {"d1", "g1"}},
      {"silindi işaretli kayıt görünür",
       s([](S &x) {
         x.durumlar = QStringList{"silindi"};
         x.kumeId = QString("K2");
       }),
       {"g2"}},
      {"hepsi birden",
       s([](S &x) {
         x.esCihazId = QString("B");
         x.yon = QString("gelen");
         x.durumlar = QStringList{"indirildi", "bekliyor"};
       }),
       {"d2"}},
      {"eşleşmeyen",
       s([](S &x) {
         x.esCihazId = QString("Z");
         x.grupDahil = true;
       }),
       {}},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(idler(test::tamamla(o.v.iletisim().iletisimSorgu(d.s))), d.beklenen) << d.ad;
}

TEST(IletisimSorgu, GuncelleVeKaliciSilmeListeleri) {
  VtOrtami o;
  kayit(o, "a", "A", "giden", "bekliyor", "");
  o.s.ilerlet(10'000);
  // Only the status is meant to change. The peer id and zaman are not set, so they must come
  // through the update untouched.
  IletisimKayitlariCompanion c;
  c.durum = QString("silindi");
  c.guncelleme = QDateTime::fromSecsSinceEpoch(5); // replaced by the current time
  // No ids must mean no rows, not an update without a condition that hits the whole table.
  EXPECT_EQ(test::tamamla(o.v.iletisim().iletisimGuncelle({}, c)), 0);
  EXPECT_EQ(test::tamamla(o.v.iletisim().iletisimGuncelle({"yok"}, c)), 0);
  // Counts the rows found, not the ids passed: "a" exists and "yok" does not, which gives 1.
  EXPECT_EQ(test::tamamla(o.v.iletisim().iletisimGuncelle({"a", "yok"}, c)), 1);
  const auto k = test::tamamla(o.v.iletisim().iletisimKaydiGetir("a"));
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->durum, "silindi");
  EXPECT_EQ(k->esCihazId, "A");
  EXPECT_EQ(k->zaman.toSecsSinceEpoch(), kBaslangicMs / 1000);
  EXPECT_EQ(k->guncelleme.toSecsSinceEpoch(), kBaslangicMs / 1000 + 10);

  // More ids than one statement binds.
  QStringList cok;
  // The lambda holds references to o and cok; waiting for the transaction here makes sure the list
  // is filled before it is used below.
  test::tamamla(o.v.islem([&o, &cok](SqlBaglantisi &b) {
    for (int i = 0; i < 1100; ++i) {
      cok << QString("t%1").arg(i);
      b.ekle(IletisimKayitlariCompanion::insert(cok.back(), "B", "gelen", "g", "oge", "bekliyor", o.s.simdi(),
                                                o.s.simdi()));
    }
  }));
  // The count has to be the sum over all statements, not that of the last one.
  EXPECT_EQ(test::tamamla(o.v.iletisim().iletisimGuncelle(cok, c)), 1100);
  EXPECT_EQ(test::tamamla(o.v.iletisim().iletisimSilKalici({})), 0);
  EXPECT_EQ(test::tamamla(o.v.iletisim().iletisimSilKalici(cok)), 1100);
  // The record "a" carries the status "silindi" and is still returned. Only iletisimSilKalici
  // removes a row.
  EXPECT_EQ(idler(test::tamamla(o.v.iletisim().iletisimSorgu())), QStringList{"a"});
}

TEST(IletisimSorgu, IzlemelerDogrudanVeGrupZamanSirasi) {
  VtOrtami o;
  // The three records are 2 s apart, so the time order is a2, g, a3. That differs from their id
  // order, which keeps a sort by id from passing.
  kayit(o, "a2", "A", "gelen", "bekliyor", "");
  o.s.ilerlet(2000);
  kayit(o, "g", "B", "gelen", "bekliyor", "K");
  o.s.ilerlet(2000);
  kayit(o, "a3", "A", "giden", "silindi", "K");
  QStringList dogrudan, kume, tum;
  // Record a3 also has peer "A" but belongs to group K, so the direct watch must leave it out.
  auto a1 = o.v.iletisim().iletisimIzle("A").dinle(nullptr,
                                                   [&](const std::vector<IletisimKaydi> &l) { dogrudan = idler(l); });
  auto a2 = o.v.iletisim().iletisimKumeIzle("K").dinle(nullptr,
                                                       [&](const std::vector<IletisimKaydi> &l) { kume = idler(l); });
  // With true the group records are included. This watch gives the newest first, whereas the group
  // watch gives the oldest first.
  auto a3 =
      o.v.iletisim().tumIletisimIzle(true).dinle(nullptr, [&](const std::vector<IletisimKaydi> &l) { tum = idler(l); });
  ASSERT_TRUE(test::bekleKadar([&] { return !dogrudan.isEmpty() && !kume.isEmpty() && !tum.isEmpty(); }));
  EXPECT_EQ(dogrudan, QStringList{"a2"});
  EXPECT_EQ(kume, (QStringList{"g", "a3"}));
  EXPECT_EQ(tum, (QStringList{"a3", "g", "a2"}));
}

TEST(GrupSorgulari, SilmeUyeleriVeGrubuKaldirirBaskaGrubaDokunmaz) {
  VtOrtami o;
  // Both groups get the same member ids, so a delete that forgot the group id would also hit K2
  // and show in the counts.
  for (const char *k : {"K1", "K2"}) {
    GruplarCompanion g;
    g.kumeId = QString(k);
    g.ad = QString("Aile");
    g.tur = QString("aile");
    g.kurucuCihazId = QString("c1");
    g.olusturma = o.s.simdi();
    g.guncelleme = o.s.simdi();
    test::tamamla(o.v.iletisim().grupKaydet(g));
    test::tamamla(o.v.iletisim().grupUyesiKaydet(GrupUyeleriCompanion::insert(k, "c1", o.s.simdi())));
    test::tamamla(o.v.iletisim().grupUyesiKaydet(GrupUyeleriCompanion::insert(k, "c2", o.s.simdi())));
  }
  EXPECT_EQ(test::tamamla(o.v.iletisim().grupUyesiSil("K1", "c2")), 1);
  EXPECT_EQ(test::tamamla(o.v.iletisim().grupUyeleriGetir("K2")).size(), 2u);
  test::tamamla(o.v.iletisim().grupSil("K1"));
  // Deleting an unknown group is allowed and has no effect.
  test::tamamla(o.v.iletisim().grupSil("yok"));
  EXPECT_FALSE(test::tamamla(o.v.iletisim().grupGetir("K1")).has_value());
  EXPECT_EQ(test::tamamla(o.v.iletisim().tumGruplar()).size(), 1u);
  EXPECT_TRUE(test::tamamla(o.v.iletisim().grupUyeleriGetir("K1")).empty());
  EXPECT_EQ(test::tamamla(o.v.iletisim().grupUyeleriniSil("K2")), 2);
}

// ---- Links ----

namespace {

// Records the notices in order, as "+uuid" (changed) and "-uuid" (deleted).
class KayitTutucu : public BaglantiDegisimAlicisi {
public:
  // Order is kept, so a test can check the sequence of notices as well as their number.
  QStringList olaylar;
  void degisti(const QString &uuid) override { olaylar << "+" + uuid; }
  void silindi(const QString &uuid) override { olaylar << "-" + uuid; }
};

// A list "l" with channels "c1" and "c2", a top-level link "t1" and a page "p1"; "l",
// "c1" and "t1" are in album 1.
struct BaglantiOrtami : VtOrtami {
  // Shared between the query object, which sends the notices, and the test, which reads them
  // afterwards.
  std::shared_ptr<KayitTutucu> kayit = std::make_shared<KayitTutucu>();
  qint64 l = 0, c1 = 0, c2 = 0, t1 = 0, p1 = 0;
  BaglantiOrtami() {
    // The list comes first because its id is the parent of both channels.
    l = test::tamamla(v.baglantilar().baglantiEkle("liste:x", "Liste", "liste", "l")).id;
    BaglantiSorgulari::BaglantiEkleSecenekleri kanal;
    kanal.listeId = l;
    c1 = test::tamamla(v.baglantilar().baglantiEkle("http://a", "A", "canli", "c1", kanal)).id;
    c2 = test::tamamla(v.baglantilar().baglantiEkle("http://b", "B", "canli", "c2", kanal)).id;
    // The address equals that of c1 and is still accepted, because duplicates are looked for under
    // the same parent only: c1 is inside the list and t1 is at the top level.
    t1 = test::tamamla(v.baglantilar().baglantiEkle("http://a", "A", "video", "t1")).id;
    p1 = test::tamamla(v.baglantilar().baglantiEkle("http://p", "P", "sayfa", "p1")).id;
    for (qint64 id : {l, c1, t1})
      test::tamamla(v.baglantilar().baglantiAlbumeEkle(1, id));
    // Attached last, so the rows created above leave no notices and each case starts with an empty
    // record.
    v.baglantilar().baglantiDegisimAlicisiAyarla(kayit);
  }
  QStringList uuidler() {
    QStringList u;
    for (const auto &b : test::tamamla(v.baglantilar().tumBaglantilarListe()))
      u << b.uuid;
    u.sort();
    return u;
  }
  QStringList uyelikler() {
    QStringList u;
    test::tamamla(v.calistir([&u](SqlBaglantisi &b) {
      // The join turns memberships into link uuids across all albums, so the result covers just
      // those memberships whose link still exists.
      b.sorgu("SELECT b.uuid FROM baglanti_albumleri ba JOIN baglantilar b ON b.id = ba.baglanti_id", {},
              [&](const Satir &s) { u << s.metin(0); });
    }));
    u.sort();
    return u;
  }
};

} // namespace

TEST(BaglantiSorgulari, YazmalarVeDegisimBildirimleri) {
  const QStringList hepsi{"c1", "c2", "l", "p1", "t1"};
  struct Durum {
    const char *ad;
    // The action may hold expectations of its own; the three lists below are compared after it
    // returns.
    std::function<void(BaglantiOrtami &)> yap;
    QStringList olaylar;
    QStringList satirlar;
    QStringList uyelikler;
  };
  // Notices are sent only for changes that were committed. Deleting the list reports the list
  // first and then its channels, and takes their memberships along, so just t1 keeps one. Emptying
  // the list with klasorKanallariniSil leaves the list and its membership in place and reports
  // nothing.
  const std::vector<Durum> durumlar = {
      {"aynı ebeveynde aynı adres: var olan döner, bildirim yok",
       [](BaglantiOrtami &o) {
         // The existing top-level link comes back with its old title, and the new uuid, title and
         // type are dropped. Callers must use the returned row, not what they passed in.
         const auto b = test::tamamla(o.v.baglantilar().baglantiEkle("http://a", "Yeni", "ses", "yeni"));
         EXPECT_EQ(b.uuid, "t1");
         EXPECT_EQ(b.baslik, "A");
       },
       {},
       hepsi,
       {"c1", "l", "t1"}},
      {"başka listede aynı adres yeni satır",
       [](BaglantiOrtami &o) {
         BaglantiSorgulari::BaglantiEkleSecenekleri s;
         s.listeId = o.p1;
         // Creation times are stored in whole seconds, so the last 999 ms are cut off and not
         // rounded up.
         s.olusturma = QDateTime::fromMSecsSinceEpoch(1'234'567'890'999);
         const auto b = test::tamamla(o.v.baglantilar().baglantiEkle("http://a", "", "canli", "yeni", s));
         EXPECT_EQ(b.listeId, std::optional<qint64>(o.p1));
         EXPECT_EQ(b.olusturma.toMSecsSinceEpoch(), 1'234'567'890'000);
       },
       {"+yeni"},
       {"c1", "c2", "l", "p1", "t1", "yeni"},
       {"c1", "l", "t1"}},
      {"yinele ile aynı adres yeni satır",
       [](BaglantiOrtami &o) {
         BaglantiSorgulari::BaglantiEkleSecenekleri s;
         // Skips the duplicate test, so the same address may appear twice under one parent.
         s.yinele = true;
         test::tamamla(o.v.baglantilar().baglantiEkle("http://a", "", "video", "yeni", s));
       },
       {"+yeni"},
       {"c1", "c2", "l", "p1", "t1", "yeni"},
       {"c1", "l", "t1"}},
      {"geri alınan ekleme bildirmez",
       [](BaglantiOrtami &o) {
         BaglantiSorgulari::BaglantiEkleSecenekleri s;
         s.yinele = true;
         // The address is new, so the duplicate test lets it through and the insert itself fails
         // on the uuid "t1", which is taken. The failure must surface as an exception and leave no
         // notice.
         EXPECT_THROW(test::tamamla(o.v.baglantilar().baglantiEkle("http://z", "", "video", "t1", s)),
                      VeritabaniHatasi);
       },
       {},
       hepsi,
       {"c1", "l", "t1"}},
      {"liste silinince kanallar ve üyelikleri gider",
       [](BaglantiOrtami &o) { test::tamamla(o.v.baglantilar().baglantiSil(o.l)); },
       {"-l", "-c1", "-c2"},
       {"p1", "t1"},
       {"t1"}},
      {"olmayan satır silinmez, bildirilmez",
       [](BaglantiOrtami &o) { test::tamamla(o.v.baglantilar().baglantiSil(9999)); },
       {},
       hepsi,
       {"c1", "l", "t1"}},
      {"geri alınan silme bildirmez",
       [](BaglantiOrtami &o) {
         // The trigger aborts just the deletion of the list row. Whatever the call had already
         // done to channels and memberships must be undone, so all rows are expected back.
         test::tamamla(o.v.calistir([](SqlBaglantisi &b) {
           b.calistir("CREATE TEMP TRIGGER engel BEFORE DELETE ON baglantilar WHEN old.uuid = 'l'"
                      " BEGIN SELECT RAISE(ABORT, 'engel'); END");
         }));
         EXPECT_THROW(test::tamamla(o.v.baglantilar().baglantiSil(o.l)), VeritabaniHatasi);
       },
       {},
       hepsi,
       {"c1", "l", "t1"}},
      {"kanalları silmek listeyi ve üyeliğini bırakır, bildirmez",
       [](BaglantiOrtami &o) { test::tamamla(o.v.baglantilar().klasorKanallariniSil(o.l)); },
       {},
       {"l", "p1", "t1"},
       {"l", "t1"}},
      {"yalnız küçük resim bildirmez, hiçbir alan yazmaz",
       [](BaglantiOrtami &o) {
         BaglantiSorgulari::BaglantiGuncellemesi g;
         g.kucukResimYolu = QString("/k.jpg");
         test::tamamla(o.v.baglantilar().baglantiGuncelle(o.t1, g));
         // An update with no field set must be a harmless no-op, not a malformed statement.
         test::tamamla(o.v.baglantilar().baglantiGuncelle(o.t1, {}));
         EXPECT_EQ(test::tamamla(o.v.baglantilar().ustBaglantiAdresle("http://a"))->kucukResimYolu, "/k.jpg");
       },
       {},
       hepsi,
       {"c1", "l", "t1"}},
      {"başlık değişikliği bildirir",
       [](BaglantiOrtami &o) {
         BaglantiSorgulari::BaglantiGuncellemesi g;
         g.baslik = QString("Yeni");
         test::tamamla(o.v.baglantilar().baglantiGuncelle(o.t1, g));
         // No row has this id, so just the first update may report.
         test::tamamla(o.v.baglantilar().baglantiGuncelle(9999, g));
       },
       {"+t1"},
       hepsi,
       {"c1", "l", "t1"}},
      {"birleştirme yazısı bildirmez",
       [](BaglantiOrtami &o) {
         // Writes the fields directly, parent included, so t1 joins c1 and c2 in the list, giving
         // three channels. It returns the number of rows written and sends no notice.
         EXPECT_EQ(test::tamamla(o.v.baglantilar().baglantiAlanlariYaz(o.t1, "http://q", "Q", "k", o.l, "", "video")),
                   1);
         EXPECT_EQ(test::tamamla(o.v.baglantilar().listeKanallari(o.l)).size(), 3u);
       },
       {},
       hepsi,
       {"c1", "l", "t1"}},
      {"taşıma listeyi ve hedefi taşımaz, hedefteki de bildirilir",
       [](BaglantiOrtami &o) {
         // Lists and the target itself are skipped, so only t1 and c1 move into p1. The next call
         // moves t1 on to the list and reports c2 although it was there already. That makes two
         // notices for t1 and leaves two channels in the list and one under p1.
         test::tamamla(o.v.baglantilar().baglantilariKlasoreTasi({o.t1, o.l, o.c1, o.p1}, o.p1));
         test::tamamla(o.v.baglantilar().baglantilariKlasoreTasi({o.t1, o.c2}, o.l));
         EXPECT_EQ(test::tamamla(o.v.baglantilar().listeKanallari(o.l)).size(), 2u);
         EXPECT_EQ(test::tamamla(o.v.baglantilar().listeKanallari(o.p1)).size(), 1u);
       },
       {"+c1", "+c2", "+t1", "+t1"},
       hepsi,
       {"c1", "l", "t1"}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    BaglantiOrtami o;
    d.yap(o);
    // Works on a copy, since one case has to sort the notices before comparing.
    QStringList olaylar = o.kayit->olaylar;
    if (QString(d.ad).startsWith("taşıma")) // the read of moved rows requests no order
      olaylar.sort();
    EXPECT_EQ(olaylar, d.olaylar);
    EXPECT_EQ(o.uuidler(), d.satirlar);
    EXPECT_EQ(o.uyelikler(), d.uyelikler);
  }
}

// Imports and refreshes of playlists: one transaction each, the duplicate test inside it.
TEST(BaglantiSorgulari, ListeAktarmaVeYenileme) {
  using K = BaglantiSorgulari::KanalSatiri;
  const std::vector<K> uc = {{"http://a", "A1", "canli", "k1", ""},
                             {"http://x", "X", "video", "k2", "https://l/x.png"},
                             {"http://a", "A2", "canli", "k3", ""},
                             {"http://y", "Y", "canli", "k4", ""}};
  // A playlist "pl" with source "http://kaynak" holding c9 (in album 1).
  auto kaynakli = [](BaglantiOrtami &o) {
    const auto pl = test::tamamla(o.v.baglantilar().listeKlasoruEkle(
        "liste:p", "PL", "pl", "https://logo", "http://kaynak", {{"http://eski", "E", "canli", "c9", ""}}));
    test::tamamla(
        o.v.baglantilar().baglantiAlbumeEkle(1, test::tamamla(o.v.baglantilar().listeKanallari(pl.id)).at(0).id));
    // Removes the notices of the preparation, so a case sees only those of its refresh. The
    // returned row lets it compare the creation time later.
    o.kayit->olaylar.clear();
    return pl;
  };
  // Makes the insert of one chosen uuid fail, so rows before it have already been written when the
  // error comes. SQLite allows no bound parameters inside a trigger, hence the uuid is put into
  // the text.
  auto engel = [](BaglantiOrtami &o, const char *uuid) {
    test::tamamla(o.v.calistir([uuid](SqlBaglantisi &b) {
      b.calistir(QStringLiteral("CREATE TEMP TRIGGER engel BEFORE INSERT ON baglantilar WHEN new.uuid = '%1'"
                                " BEGIN SELECT RAISE(ABORT, 'engel'); END")
                     .arg(uuid));
    }));
  };
  struct Durum {
    const char *ad;
    std::function<void(BaglantiOrtami &)> yap;
    QStringList olaylar;
    QStringList satirlar;
    QStringList uyelikler;
  };
  // The rows after kaynakli has run, expected when a refresh is refused or rolled back.
  const QStringList eski{"c1", "c2", "c9", "l", "p1", "pl", "t1"};
  const std::vector<Durum> durumlar = {
      {"aktarma: üst düzeyde olan adres klasörde yeniden, klasörde tekrarlanan bir kez",
       [&](BaglantiOrtami &o) {
         const auto f = test::tamamla(o.v.baglantilar().listeKlasoruEkle("liste:u", "U", "f", "https://logo", "", uc));
         EXPECT_EQ(f.tur, "liste");
         EXPECT_EQ(f.logo, "https://logo");
         const auto k = test::tamamla(o.v.baglantilar().listeKanallari(f.id));
         // A failing ASSERT returns from this lambda only, so the lambda must return void, and the
         // comparisons after yap still run.
         ASSERT_EQ(k.size(), 3u);
         EXPECT_EQ(k[0].baslik, "A1");
         EXPECT_EQ(k[1].logo, "https://l/x.png");
         EXPECT_EQ(k[2].uuid, "k4");
       },
       {"+f", "+k1", "+k2", "+k4"},
       {"c1", "c2", "f", "k1", "k2", "k4", "l", "p1", "t1"},
       {"c1", "l", "t1"}},
      {"aktarma üçüncü kanalda düşerse hiçbir şey kalmaz",
       [&](BaglantiOrtami &o) {
         // k4 is the third channel really inserted, as k3 is skipped. The folder, k1 and k2 are in
         // the table by then and must disappear with the rollback.
         engel(o, "k4");
         EXPECT_THROW(test::tamamla(o.v.baglantilar().listeKlasoruEkle("liste:u", "U", "f", "", "", uc)),
                      VeritabaniHatasi);
       },
       {},
       {"c1", "c2", "l", "p1", "t1"},
       {"c1", "l", "t1"}},
      {"yenileme: eski kanal ve üyeliği gider, logo kalır, silinen bildirilmez",
       [&](BaglantiOrtami &o) {
         const auto pl = kaynakli(o);
         // No logo is given, so the stored one stays. The folder row itself is kept, as its title
         // and creation time show; only its channels are replaced, and the removal of c9 sends no
         // notice.
         EXPECT_TRUE(test::tamamla(o.v.baglantilar().listeKanallariniYenile(pl.id, uc, std::nullopt)));
         const auto yeni = test::tamamla(o.v.baglantilar().listeKaynaktan("http://kaynak"));
         ASSERT_TRUE(yeni);
         EXPECT_EQ(yeni->logo, "https://logo");
         EXPECT_EQ(yeni->baslik, "PL");
         EXPECT_EQ(yeni->olusturma, pl.olusturma);
       },
       {"+k1", "+k2", "+k4"},
       {"c1", "c2", "k1", "k2", "k4", "l", "p1", "pl", "t1"},
       {"c1", "l", "t1"}},
      {"yenileme yeni logoyu yazar ve klasörü bildirir",
       [&](BaglantiOrtami &o) {
         const auto pl = kaynakli(o);
         // A given logo changes the folder itself, so the folder is reported too, after its
         // channels.
         EXPECT_TRUE(test::tamamla(o.v.baglantilar().listeKanallariniYenile(pl.id, {uc[1]}, QString("https://yeni"))));
         EXPECT_EQ(test::tamamla(o.v.baglantilar().listeKaynaktan("http://kaynak"))->logo, "https://yeni");
       },
       {"+k2", "+pl"},
       {"c1", "c2", "k2", "l", "p1", "pl", "t1"},
       {"c1", "l", "t1"}},
      {"yenileme üçüncü kanalda düşerse kanallar, üyelikler ve kayıt olduğu gibi",
       [&](BaglantiOrtami &o) {
         const auto pl = kaynakli(o);
         engel(o, "k3");
         // Here k3 gets an address of its own. With the row from uc it would be dropped as a
         // duplicate and the trigger would not fire.
         const std::vector<K> farkli = {uc[0], uc[1], {"http://z", "Z", "canli", "k3", ""}};
         EXPECT_THROW(test::tamamla(o.v.baglantilar().listeKanallariniYenile(pl.id, farkli, QString("https://yeni"))),
                      VeritabaniHatasi);
         EXPECT_EQ(test::tamamla(o.v.baglantilar().listeKaynaktan("http://kaynak"))->logo, "https://logo");
       },
       {},
       eski,
       {"c1", "c9", "l", "t1"}},
      {"kaynağı olmayan klasör ve liste olmayan bağlantı yenilenmez",
       [&](BaglantiOrtami &o) {
         kaynakli(o);
         // Only a list with a stored source can be refreshed. The seeded list has none, t1 is not
         // a list and 9999 has no row: each gives false and writes nothing, not even the logo.
         EXPECT_FALSE(test::tamamla(o.v.baglantilar().listeKanallariniYenile(o.l, uc, QString("https://yeni"))));
         EXPECT_FALSE(test::tamamla(o.v.baglantilar().listeKanallariniYenile(o.t1, uc, std::nullopt)));
         EXPECT_FALSE(test::tamamla(o.v.baglantilar().listeKanallariniYenile(9999, uc, std::nullopt)));
       },
       {},
       eski,
       {"c1", "c9", "l", "t1"}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    BaglantiOrtami o;
    d.yap(o);
    EXPECT_EQ(o.kayit->olaylar, d.olaylar);
    EXPECT_EQ(o.uuidler(), d.satirlar);
    EXPECT_EQ(o.uyelikler(), d.uyelikler);
  }
}

TEST(BaglantiSorgulari, GeriYukleme) {
  // Text that does not parse gives an empty object, not an error, which is why each case checks
  // for that first.
  auto harita = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
  struct Durum {
    const char *ad;
    const char *json;
    bool hataBekle;
    // Compared only when no error is expected.
    bool beklenen;
    QStringList yeniSatirlar; // uuid:parent uuid or "-"
  };
  // Children without a usable uuid, with a known or repeated uuid, or that are not objects are
  // skipped, and the rest are still added. Of the first case's children only r1 and the number 7,
  // taken as the text "7", remain. A value of the wrong kind is an error instead, and one inside a
  // child undoes the parent as well. The result is true when the link itself was added, even if
  // all its children were skipped.
  const std::vector<Durum> durumlar = {
      {"yeni bağlantı çocuklarıyla",
       R"({"v":1,"uuid":"r","adres":"http://r","tur":"liste","olusturma":1234567890999.7,
         "kaynak":"/pl.m3u","cocuklar":[{"uuid":"r1","adres":"http://r1"},{"uuid":"c1"},{"uuid":""},5,{"adres":"x"},
         {"uuid":"r1","adres":"ikinci"},{"uuid":7,"olusturma":1000,"baslik":0.1,"logo":true}]})",
       false,
       true,
       {"7:r", "r1:r", "r:-"}},
      {"uuid yok", R"({"adres":"http://r"})", false, false, {}},
      {"bilinen uuid, çocuklara bakılmaz", R"({"uuid":"t1","cocuklar":[{"uuid":"yeni"}]})", false, false, {}},
      {"bütün çocuklar atlanınca da true", R"({"uuid":"r","cocuklar":[{"uuid":"c1"}]})", false, true, {"r:-"}},
      {"sayı olmayan zaman", R"({"uuid":"r","olusturma":"dün"})", true, false, {}},
      {"aralık dışı zaman", R"({"uuid":"r","olusturma":1e300})", true, false, {}},
      {"liste olmayan cocuklar", R"({"uuid":"r","cocuklar":{"uuid":"x"}})", true, false, {}},
      {"bozuk çocuk hiçbir şey eklemez", R"({"uuid":"r","cocuklar":[{"uuid":"x","olusturma":true}]})", true, false, {}},
      {"metin yerine liste", R"({"uuid":"r","baslik":["a"]})", true, false, {}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    BaglantiOrtami o;
    const auto once = test::tamamla(o.v.baglantilar().tumBaglantilarListe());
    const QJsonObject m = harita(d.json);
    // Catches a typing mistake in a case, which could otherwise pass as the one without a uuid.
    ASSERT_FALSE(m.isEmpty());
    if (d.hataBekle) {
      EXPECT_THROW(test::tamamla(o.v.baglantilar().baglantiGeriYukle(m, "/t.jpg")), VeritabaniHatasi);
    } else {
      EXPECT_EQ(test::tamamla(o.v.baglantilar().baglantiGeriYukle(m, "/t.jpg")), d.beklenen);
    }
    // Filled completely before use, so a child's parent can be looked up whatever order the rows
    // come in.
    QHash<qint64, QString> uuidOf;
    const auto sonra = test::tamamla(o.v.baglantilar().tumBaglantilarListe());
    for (const auto &b : sonra)
      uuidOf.insert(b.id, b.uuid);
    QStringList yeni;
    // Takes rows with an id above that of the last row listed before the call as new, which relies
    // on that list ending with the highest id.
    for (const auto &b : sonra)
      if (b.id > once.back().id)
        yeni << b.uuid + ":" + (b.listeId ? uuidOf.value(*b.listeId) : QString("-"));
    // Sorted as text, where "1" comes before ":", so "r1:r" is expected ahead of "r:-".
    yeni.sort();
    EXPECT_EQ(yeni, d.yeniSatirlar);
    // Restoring sends no notices, not even when rows were added.
    EXPECT_TRUE(o.kayit->olaylar.isEmpty());
  }

  // The restored values themselves.
  BaglantiOrtami o;
  ASSERT_TRUE(test::tamamla(o.v.baglantilar().baglantiGeriYukle(harita(durumlar[0].json), "/t.jpg")));
  // Finding the link by its source also proves that the "kaynak" value was stored.
  const auto r = test::tamamla(o.v.baglantilar().listeKaynaktan("/pl.m3u"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->uuid, "r");
  EXPECT_EQ(r->kucukResimYolu, "/t.jpg");
  // The JSON value 1234567890999.7 is in milliseconds; the fraction and the part below a second
  // are cut off.
  EXPECT_EQ(r->olusturma.toSecsSinceEpoch(), 1'234'567'890);
  const auto k = test::tamamla(o.v.baglantilar().listeKanallari(r->id));
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].uuid, "r1");
  // A child without a type becomes a video. The thumbnail path passed to the call belongs to the
  // restored link alone, so the child's stays empty.
  EXPECT_EQ(k[0].tur, "video");
  EXPECT_EQ(k[0].kucukResimYolu, "");
  EXPECT_EQ(k[0].kaynak, "");
  EXPECT_EQ(k[0].olusturma.toSecsSinceEpoch(), kBaslangicMs / 1000); // absent: now
  EXPECT_EQ(k[1].uuid, "7");
  EXPECT_EQ(k[1].olusturma.toSecsSinceEpoch(), 1);
  EXPECT_EQ(k[1].baslik, "0.1"); // values are taken in their text form
  EXPECT_EQ(k[1].logo, "true");
}

TEST(BaglantiSorgulari, KayitYokkenYazmalarCalisir_OkumalarVeAlbumIzleme) {
  // This environment attaches no receiver, so adding and deleting must work with nobody to notify.
  VtOrtami o;
  const auto t = test::tamamla(o.v.baglantilar().baglantiEkle("http://p", "", "sayfa", "p"));
  o.s.ilerlet(2000);
  test::tamamla(o.v.baglantilar().baglantiEkle("http://v", "", "video", "v"));
  // The second link got the id after the first, so this removes "v" and leaves "p".
  test::tamamla(o.v.baglantilar().baglantiSil(t.id + 1));
  EXPECT_EQ(test::tamamla(o.v.baglantilar().sayfaBaglantisi("http://p"))->uuid, "p");
  EXPECT_FALSE(test::tamamla(o.v.baglantilar().sayfaBaglantisi("http://P")).has_value());

  std::vector<QStringList> gelen;
  auto a = o.v.baglantilar().albumBaglantilariniIzle(3).dinle(nullptr, [&](const std::vector<Baglanti> &l) {
    QStringList u;
    for (const auto &b : l)
      u << b.uuid;
    gelen.push_back(u);
  });
  // The first, empty delivery has to arrive before the write. Otherwise the first list could
  // already contain p, and the expected two steps would not be seen.
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 1; }));
  test::tamamla(o.v.baglantilar().baglantiAlbumeEkle(3, t.id));
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 2; }));
  EXPECT_EQ(gelen, (std::vector<QStringList>{{}, {"p"}}));
}
