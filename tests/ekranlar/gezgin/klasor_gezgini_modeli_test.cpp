// The browser's listing as values: order, the merge of a folder read with the media
// index and the whole-drive index, folder sizes, the item index, the preferences and the
// view menu.

#include "destek/test_ortami.h"
#include "ekranlar/gezgin/klasor_gezgini_modeli.h"
#include "platform/tercih_deposu.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::gezgin;
using namespace Qt::StringLiterals;

namespace {

// Builds a disk-style entry under the fixed folder /k. Only path, encoded path, size and date are
// set, so an order by type in these tests has to come from the file name.
DosyaGirdi dosya(const QString &ad, qint64 boyut, qint64 tarih) {
  DosyaGirdi g;
  g.yol = u"/k/"_s + ad;
  g.yerel = QFile::encodeName(g.yol);
  g.boyut = boyut;
  g.tarihMs = tarih;
  return g;
}

// Reduces a listing to its file names, so that a wrong order shows up as a readable list in the
// failure message.
QStringList adlar(const std::vector<DosyaGirdi> &v) {
  QStringList r;
  for (const DosyaGirdi &g : v)
    r << sonParca(g.yol);
  return r;
}

// Checks each sort key in both directions. Descending is not simply the ascending list reversed:
// entries that tie on everything keep their incoming order, so B.txt precedes b.txt in all eight
// results.
TEST(GezginSiralama, DortAnahtarIkiYon) {
  // Listing order: B.txt before b.txt (equal by name, size and date).
  const std::vector<DosyaGirdi> fikstur = {
      dosya(u"a9.jpg"_s, 60, 3), dosya(u"a10.jpg"_s, 10, 1), dosya(u"B.txt"_s, 20, 2), dosya(u"b.txt"_s, 20, 2),
      dosya(u"x.JPG"_s, 50, 5),  dosya(u"y.jpg"_s, 40, 4),   dosya(u"README"_s, 5, 0),
  };
  struct Durum {
    Sirala s;
    bool artan;
    QStringList beklenen;
  };
  // For the type key, a name without an extension comes first and .JPG counts as .jpg. Within one
  // type the name decides and follows the direction too: a10, a9, x, y ascending becomes y, x, a9,
  // a10 descending, still between README and the txt files.
  const Durum durumlar[] = {
      {Sirala::ad, true, {u"a10.jpg"_s, u"a9.jpg"_s, u"B.txt"_s, u"b.txt"_s, u"README"_s, u"x.JPG"_s, u"y.jpg"_s}},
      {Sirala::ad, false, {u"y.jpg"_s, u"x.JPG"_s, u"README"_s, u"B.txt"_s, u"b.txt"_s, u"a9.jpg"_s, u"a10.jpg"_s}},
      {Sirala::tur, true, {u"README"_s, u"a10.jpg"_s, u"a9.jpg"_s, u"x.JPG"_s, u"y.jpg"_s, u"B.txt"_s, u"b.txt"_s}},
      {Sirala::tur, false, {u"B.txt"_s, u"b.txt"_s, u"y.jpg"_s, u"x.JPG"_s, u"a9.jpg"_s, u"a10.jpg"_s, u"README"_s}},
      {Sirala::tarih, true, {u"README"_s, u"a10.jpg"_s, u"B.txt"_s, u"b.txt"_s, u"a9.jpg"_s, u"y.jpg"_s, u"x.JPG"_s}},
      {Sirala::tarih, false, {u"x.JPG"_s, u"y.jpg"_s, u"a9.jpg"_s, u"B.txt"_s, u"b.txt"_s, u"a10.jpg"_s, u"README"_s}},
      {Sirala::boyut, true, {u"README"_s, u"a10.jpg"_s, u"B.txt"_s, u"b.txt"_s, u"y.jpg"_s, u"x.JPG"_s, u"a9.jpg"_s}},
      {Sirala::boyut, false, {u"a9.jpg"_s, u"x.JPG"_s, u"y.jpg"_s, u"B.txt"_s, u"b.txt"_s, u"a10.jpg"_s, u"README"_s}},
  };
  for (const Durum &d : durumlar) {
    // The sort works in place, so each case starts from a fresh copy. Otherwise the order of tied
    // entries would depend on the case before it.
    std::vector<DosyaGirdi> v = fikstur;
    std::vector<KlasorGirdi> k;
    siralamaUygula(k, v, d.s, d.artan);
    EXPECT_EQ(adlar(v), d.beklenen) << int(d.s) << " " << d.artan;
  }
  // Names compare without regard to case, and digits compare as characters: a10 sorts before a9
  // because '1' is less than '9'.
  EXPECT_EQ(adKiyas(u"B"_s, u"b"_s), 0);
  EXPECT_LT(adKiyas(u"a10"_s, u"a9"_s), 0);
}

TEST(GezginSiralama, KlasorlerGorunenAdlaVeKokListesiSirasiz) {
  std::vector<KlasorGirdi> k(3);
  k[0].yol = u"/z"_s;
  k[0].gorunenAd = u"Arşiv"_s;
  k[1].yol = u"/Foto"_s;
  k[2].yol = u"/bel"_s;
  std::vector<DosyaGirdi> d;
  // Folders go by name even when the key is the type. The shown name wins over the path, so /z
  // sorts as Arşiv and comes first, and a folder without one uses its last path part. Ignoring
  // case puts bel before Foto.
  siralamaUygula(k, d, Sirala::tur, true);
  EXPECT_EQ(k[0].yol, u"/z"_s);
  EXPECT_EQ(k[1].yol, u"/bel"_s);
  EXPECT_EQ(k[2].yol, u"/Foto"_s);

  // The root list keeps the order it was given. Sorting would place A before B and leave B at
  // index 2.
  const Model kok = kokModeli({{u"/"_s, u"/"_s}, {u"/media/b"_s, u"B"_s}, {u"/media/a"_s, u"A"_s}}, {});
  ASSERT_EQ(kok.klasorlar.size(), 3u);
  EXPECT_EQ(kok.klasorlar[2].gorunenAd, u"A"_s);
}

// Equal keys in bulk put the descending comparison to the test: one that answers true for equal
// entries is no strict weak ordering, which the standard sorts require, and their behaviour is
// then undefined.
TEST(GezginSiralama, CokSayidaEsitAnahtarAzalan) {
  std::vector<DosyaGirdi> v;
  for (int i = 0; i < 10'000; ++i)
    v.push_back(dosya(u"ayni.jpg"_s, 7, 7));
  // The byte path is replaced by the entry's starting position, which lets the loop below detect
  // any moved entry.
  for (int i = 0; i < 10'000; ++i)
    v[std::size_t(i)].yerel = QByteArray::number(i);
  std::vector<KlasorGirdi> k;
  for (Sirala s : {Sirala::ad, Sirala::tarih, Sirala::boyut, Sirala::tur}) {
    siralamaUygula(k, v, s, false);
    ASSERT_EQ(v.size(), 10'000u);
    for (int i = 0; i < 10'000; ++i) // ties keep the listing order
      ASSERT_EQ(v[std::size_t(i)].yerel, QByteArray::number(i));
  }
}

// Makes a media index row, with the file name doubling as its id. An empty device id marks a row
// of this machine; the tests give another id to rows that must stay out of the local listing.
Oge satir(const QString &klasor, const QString &ad, qint64 boyut, const QDateTime &tarih, QString cihaz = {}) {
  Oge o;
  o.uuid = ad;
  o.klasorYolu = klasor;
  o.dosyaAdi = ad;
  o.tur = u"resim"_s;
  o.boyut = boyut;
  o.tarih = tarih;
  o.cihazId = std::move(cihaz);
  return o;
}

// Fills the fields by position: encoded path, decoded path, size, then date in milliseconds.
DiskGirdi disk(const QString &yol, qint64 boyut, qint64 ms) { return {QFile::encodeName(yol), yol, boyut, ms}; }

// A flat, comparable copy of the entry fields the merge tests care about. The two flags default to
// false so that expected rows name them only when they matter.
struct Satir {
  QString yol;
  qint64 boyut;
  qint64 tarih;
  bool hesaplaniyor = false;
  bool ogeli = false;
  bool operator==(const Satir &) const = default;
};
// GoogleTest picks this up when a comparison fails and prints the fields instead of raw bytes.
std::ostream &operator<<(std::ostream &o, const Satir &s) {
  return o << s.yol.toStdString() << " " << s.boyut << " " << s.tarih << " " << s.hesaplaniyor << " " << s.ogeli;
}

std::vector<Satir> klasorSatirlari(const Model &m) {
  std::vector<Satir> r;
  for (const KlasorGirdi &g : m.klasorlar)
    r.push_back({g.yol, g.boyut, g.tarihMs, g.hesaplaniyor, false});
  return r;
}
// The last flag records whether an index row is attached to the file, which tells a merged entry
// from a disk-only one.
std::vector<Satir> dosyaSatirlari(const Model &m) {
  std::vector<Satir> r;
  for (const DosyaGirdi &g : m.dosyalar)
    r.push_back({g.yol, g.boyut, g.tarihMs, false, bool(g.oge)});
  return r;
}

TEST(GezginBirlestirme, OkumaSirasindaVeSonrasinda) {
  const QDateTime t1 = QDateTime::fromMSecsSinceEpoch(1'000'000);
  const std::vector<Oge> satirlar = {
      satir(u"/ev/Resimler"_s, u"a.jpg"_s, 100, t1),
      satir(u"/ev/Resimler/Tatil"_s, u"b.jpg"_s, 200, t1),
      satir(u"/ev/Resimler/Tatil/ic"_s, u"c.jpg"_s, 5, t1),
      satir(u"/ev/Resimler"_s, u"uzak.jpg"_s, 9, t1, u"cihaz2"_s),
  };
  BoyutKaynagi b;
  b.indeks = std::make_shared<const Indeks>(indeksHesapla(satirlar, {u"/"_s}, {}));
  // Stands in for the whole-drive index: it knows the size of one folder and answers nullopt for
  // the others, which is different from a known size of zero.
  b.ozet = [](const QString &yol) -> std::optional<qint64> {
    if (yol == u"/ev/Resimler/Ozetli")
      return 12345;
    return std::nullopt;
  };
  const qint64 yok = tarihsizKlasorMs();
  const QString d = u"/ev/Resimler"_s;

  // While the read runs: the indexed files and the folders holding indexed media.
  const Model once = modelKur(d, nullptr, b, Sirala::ad, true);
  // Tatil totals 205: 200 from b.jpg plus 5 from c.jpg one level deeper. The row of cihaz2 appears
  // nowhere. With no disk entry to supply a date, the folder carries the undated value.
  EXPECT_EQ(klasorSatirlari(once), (std::vector<Satir>{{u"/ev/Resimler/Tatil"_s, 205, yok}}));
  EXPECT_EQ(dosyaSatirlari(once), (std::vector<Satir>{{u"/ev/Resimler/a.jpg"_s, 100, t1.toMSecsSinceEpoch(), false, true}}));

  // After it: the disk's entries, an indexed one with the row's size and date, the
  // index-only folder dated 1970.
  KlasorOkumasi okuma;
  // The disk reports 999 and 5 for a.jpg on purpose, so the result shows that the index row's 100
  // and t1 take precedence.
  okuma.dosyalar = {disk(u"/ev/Resimler/a.jpg"_s, 999, 5), disk(u"/ev/Resimler/z.txt"_s, 7, 6)};
  okuma.klasorlar = {disk(u"/ev/Resimler/Ozetli"_s, 0, 8), disk(u"/ev/Resimler/Bos"_s, 0, 9)};
  for (const bool taraniyor : {false, true}) {
    b.taraniyor = taraniyor;
    const Model sonra = modelKur(d, &okuma, b, Sirala::ad, true);
    // Only Bos reacts to the running scan. Neither index has a size for it, so it shows 0 and is
    // marked as being calculated while the scan runs; the other two already have sizes and stay
    // unmarked.
    EXPECT_EQ(klasorSatirlari(sonra), (std::vector<Satir>{{u"/ev/Resimler/Bos"_s, 0, 9, taraniyor},
                                                          {u"/ev/Resimler/Ozetli"_s, 12345, 8},
                                                          {u"/ev/Resimler/Tatil"_s, 205, yok}}));
    EXPECT_EQ(dosyaSatirlari(sonra), (std::vector<Satir>{{u"/ev/Resimler/a.jpg"_s, 100, t1.toMSecsSinceEpoch(), false, true},
                                                         {u"/ev/Resimler/z.txt"_s, 7, 6}}));
    EXPECT_FALSE(sonra.hata);
  }

  // A read that stopped short keeps its reason, what it read and the indexed files it
  // knows.
  KlasorOkumasi hatali;
  hatali.hata = u"Permission denied"_s;
  const Model h = modelKur(d, &hatali, b, Sirala::ad, true);
  EXPECT_EQ(h.hata, u"Permission denied"_s);
  EXPECT_EQ(h.dosyalar.size(), 1u);
  // Once the failed read holds an entry, the file list comes from the read: z.txt appears and the
  // index-only a.jpg does not. With nothing read, as above, a.jpg is still listed.
  hatali.dosyalar = {disk(u"/ev/Resimler/z.txt"_s, 7, 6)};
  const Model h2 = modelKur(d, &hatali, b, Sirala::ad, true);
  EXPECT_EQ(dosyaSatirlari(h2), (std::vector<Satir>{{u"/ev/Resimler/z.txt"_s, 7, 6}}));
  EXPECT_EQ(h2.hata, u"Permission denied"_s);
}

// Bytes 0xff and 0xfe cannot occur in UTF-8, so two different files may decode to the same text.
// Matching by the encoded path keeps them as two entries, each with its own size.
TEST(GezginBirlestirme, GecersizBaytliAdlarIkiGirdi) {
  const QByteArray k = "/k/a";
  KlasorOkumasi okuma;
  okuma.dosyalar = {{k + "\xff.jpg", QFile::decodeName(k + "\xff.jpg"), 3, 1},
                    {k + "\xfe.jpg", QFile::decodeName(k + "\xfe.jpg"), 5, 2}};
  const Model m = modelKur(u"/k"_s, &okuma, {}, Sirala::ad, true);
  ASSERT_EQ(m.dosyalar.size(), 2u);
  EXPECT_EQ(m.dosyalar[0].yerel, k + "\xff.jpg");
  EXPECT_EQ(m.dosyalar[0].boyut, 3);
  EXPECT_EQ(m.dosyalar[1].yerel, k + "\xfe.jpg");
  EXPECT_EQ(m.dosyalar[1].boyut, 5);
  // No index is passed in, so the type here comes from the name.
  EXPECT_EQ(m.dosyalar[0].tur, u"resim"_s);
}

TEST(GezginIndeksi, VolumKokundeDurur) {
  const QDateTime t = QDateTime::currentDateTime();
  std::vector<Oge> satirlar = {satir(u"/media/disk/a"_s, u"b.jpg"_s, 10, t), satir(u"/ev/x"_s, u"c.jpg"_s, 4, t),
                               satir(u"/ev/x"_s, u"d.jpg"_s, 6, t, u"baska"_s)};
  Oge kopya = satir(u"/uzak"_s, u"e.jpg"_s, 1, t);
  // A row with a local cache path is indexed at that path, not under its own folder; /uzak is
  // therefore absent from the folder set below.
  kopya.yerelOnbellekYolu = u"/ev/onbellek/e.jpg"_s;
  satirlar.push_back(kopya);
  const Indeks ix = indeksHesapla(satirlar, {u"/"_s, u"/media/disk"_s}, {u"/ev/x/"_s});
  EXPECT_TRUE(ix.ogeler.contains(u"/media/disk/a/b.jpg"_s));
  EXPECT_TRUE(ix.ogeler.contains(u"/ev/onbellek/e.jpg"_s));
  EXPECT_FALSE(ix.ogeler.contains(u"/ev/x/d.jpg"_s));
  // Each file marks its folder and the parents up to the nearest volume root. The climb from
  // /media/disk/a ends at /media/disk, so /media is not in the set.
  EXPECT_EQ(ix.ogeliKlasorler, (QSet<QString>{u"/media/disk/a"_s, u"/media/disk"_s, u"/ev/x"_s, u"/ev"_s, u"/"_s,
                                              u"/ev/onbellek"_s}));
  EXPECT_EQ(ix.adetler.value(u"/ev"_s), 2);
  // 4 from c.jpg plus 1 from the cached e.jpg; d.jpg belongs to another device and is not counted.
  EXPECT_EQ(ix.boyutlar.value(u"/ev"_s), 5);
  EXPECT_EQ(ix.adetler.value(u"/"_s), 2); // the disk's row stops at its own root
}

TEST(GezginTercihleri, BozukDegerlerVarsayilana) {
  test::GeciciEv ev;
  struct Durum {
    const char *anahtar;
    QVariant deger;
    Tercihler beklenen;
  };
  const Tercihler v;
  Tercihler liste = v;
  liste.gorunum = Gorunum::liste;
  Tercihler tarih = v;
  tarih.siralama = Sirala::tarih;
  Tercihler azalan = v;
  azalan.artan = false;
  // Covers unknown words, wrong letter case and wrong value types, including near misses such as
  // the text "false" or the number 0 for a boolean. Just three rows hold valid values, and each
  // changes one field.
  const Durum durumlar[] = {
      {kGorunumAnahtari, u"LISTE"_s, v},  {kGorunumAnahtari, 7, v},    {kGorunumAnahtari, QStringList{u"liste"_s}, v},
      {kGorunumAnahtari, u"liste"_s, liste}, {kSiralaAnahtari, u"xyz"_s, v}, {kSiralaAnahtari, true, v},
      {kSiralaAnahtari, u"tarih"_s, tarih}, {kArtanAnahtari, u"false"_s, v}, {kArtanAnahtari, 0, v},
      {kArtanAnahtari, false, azalan},      {kGizliAnahtari, u"true"_s, v},  {kGizliAnahtari, 1, v},
  };
  for (const Durum &d : durumlar) {
    TercihDeposu depo(ev.yol() + u"/t.json"_s);
    const QString a = QString::fromLatin1(d.anahtar);
    // The setter follows the value's own type, so a wrongly typed value really reaches the store
    // instead of being converted on the way.
    switch (d.deger.typeId()) {
    case QMetaType::QString:
      test::tamamla(depo.metinYaz(a, d.deger.toString()));
      break;
    case QMetaType::Int:
      test::tamamla(depo.tamsayiYaz(a, d.deger.toInt()));
      break;
    case QMetaType::Bool:
      test::tamamla(depo.mantiksalYaz(a, d.deger.toBool()));
      break;
    default:
      test::tamamla(depo.metinListesiYaz(a, d.deger.toStringList()));
    }
    EXPECT_EQ(tercihleriOku(depo), d.beklenen) << d.anahtar << " " << d.deger.toString().toStdString();
    // The cases share one file, so the key is removed before the next one runs.
    test::tamamla(depo.sil(a));
  }
  TercihDeposu depo(ev.yol() + u"/t2.json"_s);
  Tercihler t{Gorunum::liste, Sirala::boyut, false, true};
  EXPECT_TRUE(test::tamamla(tercihleriYaz(depo, t)));
  // A second store object on the same file shows that the values outlive the one that wrote them.
  TercihDeposu yeniden(ev.yol() + u"/t2.json"_s);
  EXPECT_EQ(tercihleriOku(yeniden), t);
}

TEST(GezginMenusu, OnAltiGirdiIsaretlerVeSecimler) {
  const Tercihler t{Gorunum::liste, Sirala::boyut, false, true};
  const QList<MenuGirdisi> m = menuGirdileri(t);
  ASSERT_EQ(m.size(), 16);
  QStringList degerler, isaretli;
  for (const MenuGirdisi &g : m) {
    degerler << g.deger;
    if (g.isaretli)
      isaretli << g.deger;
  }
  // Headings and separators carry an empty value; the prefixes g:, s: and y: group the choices for
  // view, key and direction.
  EXPECT_EQ(degerler, (QStringList{{}, u"g:izgara"_s, u"g:liste"_s, {}, {}, u"s:ad"_s, u"s:tarih"_s, u"s:boyut"_s,
                                   u"s:tur"_s, {}, u"y:artan"_s, u"y:azalan"_s, {}, u"gizli"_s, {}, u"yenile"_s}));
  EXPECT_EQ(isaretli, (QStringList{u"g:liste"_s, u"s:boyut"_s, u"y:azalan"_s, u"gizli"_s}));
  EXPECT_EQ(m[0].tur, MenuGirdisi::Tur::baslik);
  EXPECT_EQ(m[3].tur, MenuGirdisi::Tur::ayirici);
  EXPECT_EQ(m[15].tur, MenuGirdisi::Tur::eylem);

  struct Durum {
    QString deger;
    Tercihler beklenen;
  };
  // Each case starts again from t and changes at most one field. The value gizli is a toggle, so
  // true becomes false, while yenile leaves the preferences as they are.
  const Durum durumlar[] = {
      {u"g:izgara"_s, {Gorunum::izgara, Sirala::boyut, false, true}},
      {u"s:ad"_s, {Gorunum::liste, Sirala::ad, false, true}},
      {u"s:tarih"_s, {Gorunum::liste, Sirala::tarih, false, true}},
      {u"s:tur"_s, {Gorunum::liste, Sirala::tur, false, true}},
      {u"y:artan"_s, {Gorunum::liste, Sirala::boyut, true, true}},
      {u"gizli"_s, {Gorunum::liste, Sirala::boyut, false, false}},
      {u"yenile"_s, t},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(menuUygula(t, d.deger), d.beklenen) << d.deger.toStdString();
}

} // namespace

namespace {

TEST(GezginIzgarasi, SutunlarVeIkiParmak) {
  Sutunlar s;
  // The argument is true for landscape. Before any zoom the grid has 4 columns in portrait and 8
  // in landscape.
  EXPECT_EQ(s.sayi(false), 4);
  EXPECT_EQ(s.sayi(true), 8);
  ParmakSayaci p;
  p.bas(1, {100, 100}, s.sayi(false));
  EXPECT_EQ(p.tasi(1, {90, 100}), std::nullopt); // one finger: no zoom
  p.bas(2, {200, 100}, s.sayi(false));
  // Spread to twice the start distance from 4 columns: 2 asked, 3 shown in portrait,
  // the landscape minimum 4 once the window turns.
  const std::optional<int> istek = p.tasi(2, {290, 100});
  // The counter returns the raw request; the limits are applied by the column object, which keeps
  // the one request and clamps it separately for each orientation.
  ASSERT_EQ(istek, 2);
  EXPECT_TRUE(s.ayarla(*istek, false));
  EXPECT_EQ(s.sayi(false), 3);
  EXPECT_EQ(s.sayi(true), 4);
  EXPECT_FALSE(s.ayarla(2, false)); // the same count again changes nothing
  // A ratio of 0.01 or less asks nothing.
  EXPECT_EQ(p.tasi(2, {90.5, 100}), std::nullopt);
  p.kaldir(1);
  // With one finger lifted the other no longer zooms, however far it moves, though it still counts
  // as down.
  EXPECT_EQ(p.tasi(2, {400, 100}), std::nullopt);
  EXPECT_EQ(p.basili(), 1);
}

} // namespace
