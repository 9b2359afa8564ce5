// Backup target folders: the target path and its cleaning rules as tables, the device
// file (its bytes, once per folder and process), which peers' backups are accepted, the
// accepted-folder preference, deletion with files confined to what lies on this device,
// the 400 ms collector of peers' deletions and the localised folder names.

#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kavilo;

namespace {

// Creates the parent folders first, so a test can name a nested path at once. The ASSERT leaves
// only this helper when opening fails, and the calling test goes on. An existing file is
// truncated, so a second call resets its content.
void dosyaYaz(const QString &yol, const QByteArray &veri = "x") {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

// The marker "<yok>" for a file that can't be opened keeps a missing file apart from an empty one
// in a comparison.
QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

// Member order matters: `db` and `depo` build their paths from `dir`, so `dir` must be constructed
// before them and destroyed after them.
struct HedefOrtami {
  test::GeciciEv ev;
  QTemporaryDir dir;
  Veritabani db{dir.filePath("kavilo.sqlite")};
  TercihDeposu depo{dir.filePath("tercihler.json")};
  HedefOrtami() { GelenYedekKabul::depoAyarla(&depo); }
  // The acceptance list reaches its store through a shared pointer. It is cleared here, before
  // `depo` is destroyed, so the next test doesn't inherit a dangling one.
  ~HedefOrtami() { GelenYedekKabul::depoAyarla(nullptr); }

  // Inserts the folder, then finds its id by path among the active folders; without `aktif` the
  // lookup could not be relied on to see it. The failure is reported with ADD_FAILURE because an
  // ASSERT can't be used in a function that returns a value.
  qint64 klasor(const QString &yol) {
    auto c = KlasorlerCompanion::insert(yol);
    c.aktif = true;
    test::tamamla(db.klasorler().klasorEkle(c));
    for (const Klasor &k : test::tamamla(db.klasorler().aktifKlasorler()))
      if (k.yol == yol)
        return k.id;
    ADD_FAILURE() << "klasör eklenmedi";
    return -1;
  }
  // The permission is fixed at "tumu", so the rows of a test differ only in device, folder,
  // direction and the automatic flag.
  void ayar(const QString &cihaz, qint64 klasor, const QString &yon, bool oto) {
    auto c = SenkronAyarlariCompanion::insert(cihaz);
    c.klasorId = klasor;
    c.senkronTuru = yon;
    c.izinTuru = QStringLiteral("tumu");
    c.otomatikYedek = oto;
    test::tamamla(db.cihazlar().senkronAyariKaydet(c));
  }
  void cihaz(const QString &id, qint64 katman) {
    auto c = CihazlarCompanion::insert(id, id);
    c.katman = katman;
    test::tamamla(db.cihazlar().cihazKaydet(c));
  }
  // A row of `cihazId` ("" = this device) for the file `goreli` under `klasor`.
  Oge oge(const QString &uuid, const QString &klasor, const QString &goreli, const QString &cihazId = {},
          const QString &thumb = {}) {
    auto c = OgelerCompanion::insert(uuid, klasor, QFileInfo(goreli).fileName(), "resim", QDateTime::currentDateTime(),
                                     QDateTime::currentDateTime());
    c.goreliYol = goreli;
    c.cihazId = cihazId;
    c.thumbnailYolu = thumb;
    test::tamamla(db.ogeler().ogeKaydet(c));
    // Reads the row back rather than building it by hand, so the deletion gets what the database
    // really holds. The dereference needs the save above to have worked.
    return *test::tamamla(db.ogeler().ogeGetir(uuid));
  }
  // Deletion is a mark: the row stays in the table with `silindi` set. The uuid must therefore
  // exist, deleted or not, as the result is dereferenced unchecked.
  bool silindi(const QString &uuid) { return test::tamamla(db.ogeler().ogeGetir(uuid))->silindi; }
};

} // namespace

TEST(SenkronHedef, YolParcalariTablolari) {
  const std::vector<std::pair<QString, QString>> sonParca = {
      {"C:\\Users\\a\\Pictures\\Tatil", "Tatil"},
      {"/p/Tatil//", "Tatil"},
      {"a\\ b /  ", "b"},
      {"  Tek  ", "Tek"},
      {"///", "///"},
      {"", ""},
  };
  for (const auto &[g, b] : sonParca)
    EXPECT_EQ(klasorSonParca(g), b) << g.toStdString();

  // The last part is the file name and is dropped. "." and ".." are left out, not resolved:
  // "./a/../b/IMG.jpg" gives a and b, where resolving would give b alone. The remaining parts are
  // trimmed and cleaned, so " x : y " becomes "x _ y".
  const std::vector<std::pair<QString, QStringList>> dizinler = {
      {"IMG.jpg", {}},
      {"./a/../b/IMG.jpg", {"a", "b"}},
      {"a//b\\c.jpg", {"a", "b"}},
      {"2024\\Temmuz\\IMG_1.jpg", {"2024", "Temmuz"}},
      {" x : y /z?.jpg", {"x _ y"}},
      {"../../IMG.jpg", {}},
      {"", {}},
  };
  for (const auto &[g, b] : dizinler)
    EXPECT_EQ(goreliDizinParcalari(g), b) << g.toStdString();

  // Each forbidden character becomes one underscore, so "<>|" gives three. A name that is empty,
  // "." or ".." after trimming can't be a folder and gets the fallback name, which keeps the
  // device level in the path.
  const std::vector<std::pair<QString, QString>> cihazAdlari = {
      {"Ofis: PC", "Ofis_ PC"},
      {"a/b:c", "a_b_c"},
      {"..", "bilinmeyen-cihaz"},
      {".", "bilinmeyen-cihaz"},
      {"   ", "bilinmeyen-cihaz"},
      {"", "bilinmeyen-cihaz"},
      {" .. ", "bilinmeyen-cihaz"},
      {"<>|", "___"},
      {"*?\"", "___"},
  };
  for (const auto &[g, b] : cihazAdlari)
    EXPECT_EQ(hedef_bicim::cihazKlasorAdi(g), b) << g.toStdString();
}

TEST(SenkronHedef, HedefKlasorTablosu) {
  // `s` is filled in the order sub-folder, source folder, relative path; `ad` only labels a
  // failure.
  struct Durum {
    const char *ad;
    QString cihaz;
    HedefKlasorSecenekleri s;
    QString beklenen;
  };
  // The path is root, device, then the sub-folder, or else the last part of the source followed by
  // the relative path's folders. In the first case "Ofis: PC" is cleaned to "Ofis_ PC", the source
  // gives "Tatil" and the relative path gives 2024/Temmuz. A level that cleans to nothing is left
  // out: source "/p/.." with "x/z.jpg" ends in /y/A/x.
  const std::vector<Durum> durumlar = {
      {"örnek",
       "Ofis: PC",
       {{}, "C:\\Users\\a\\Pictures\\Tatil", "2024\\Temmuz\\IMG_1.jpg"},
       "/y/Ofis_ PC/Tatil/2024/Temmuz"},
      {"yalnız dosya adı", "A", {{}, "/p/Tatil", "IMG.jpg"}, "/y/A/Tatil"},
      {"alt klasör kaynağı ve göreli yolu yok sayar",
       "A",
       {"Paylaşılanlar", "/p/Tatil", "x/y/z.jpg"},
       "/y/A/Paylaşılanlar"},
      {"boş alt klasör sayılmaz", "A", {"  ", "/p/Tatil", "x/z.jpg"}, "/y/A/Tatil/x"},
      {"kaynak '..' atlanır", "A", {{}, "/p/..", "x/z.jpg"}, "/y/A/x"},
      {"kaynak adı temizlenir", "A", {{}, "/p/a:b*", "z.jpg"}, "/y/A/a_b_"},
      {"kaynaksız", "A", {}, "/y/A"},
      {"cihaz '..' kökten çıkamaz", "..", {{}, "/p/..", "../../../z.jpg"}, "/y/bilinmeyen-cihaz"},
      {"göreli yolda '..' kökten çıkamaz", "A", {{}, "/p/T", "../../etc/z.jpg"}, "/y/A/T/etc"},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(hedef_bicim::hedefKlasorYolu("/y", d.cihaz, d.s), d.beklenen) << d.ad;
}

// Hostile names in every slot never lead out of the root: the result lies under it, and
// no component is empty, "." or "..".
TEST(SenkronHedef, DusmancaAdlarKoktenCikamaz) {
  // Mixes climbing parts, absolute and drive paths, both slashes, reserved device names, trailing
  // dots and spaces, an overlong name, and one letter in composed and decomposed form.
  const QStringList parcalar = {"..",
                                ".",
                                "",
                                " ",
                                "../..",
                                "..\\..",
                                "/",
                                "\\",
                                "/etc",
                                "C:\\Windows",
                                "C:",
                                "a/../../b",
                                " .. ",
                                "x\\..\\..\\y",
                                "//srv/pay",
                                "ad.",
                                "ad ",
                                "NUL",
                                "CON",
                                QString(256, u'k'),
                                QStringLiteral("e\u0301"),
                                QStringLiteral("\u00e9")};
  const QString kok = QStringLiteral("/y/kok");
  int n = 0;
  for (const QString &cihaz : parcalar)
    for (const QString &kaynak : parcalar)
      for (const QString &goreli : {QString("../../z.jpg"), "a/" + kaynak + "/" + cihaz + "/z.jpg", kaynak + "/z.jpg",
                                    cihaz + "\\" + kaynak + "\\z"}) {
        ++n;
        // The sub-folder stays empty on purpose: when set it replaces both source and relative
        // path, and the hostile values in those two would go untested.
        const QString h = hedef_bicim::hedefKlasorYolu(kok, cihaz, {{}, kaynak, goreli});
        // The slash is part of the prefix, so a sibling such as "/y/kokx" would not pass as lying
        // under the root.
        ASSERT_TRUE(h.startsWith(kok + u'/')) << h.toStdString();
        const QStringList p = h.mid(kok.size() + 1).split(u'/');
        for (const QString &x : p)
          ASSERT_TRUE(!x.trimmed().isEmpty() && x != u".." && x != u".")
              << h.toStdString() << " (" << cihaz.toStdString() << " | " << kaynak.toStdString() << " | "
              << goreli.toStdString() << ")";
        // A path that cleaning leaves unchanged has no doubled slash, no trailing slash and no
        // part left to resolve.
        ASSERT_EQ(QDir::cleanPath(h), h) << h.toStdString();
      }
  // 22 names for the device, 22 for the source and 4 relative paths make 1936 runs. The bound
  // shows that the loops really ran and that the table has not shrunk much.
  EXPECT_GT(n, 1500);
}

// Covers both ways to the device file: as a side effect of working out a target path, and by the
// direct call, whose awaited result tells whether this call wrote the file.
TEST(SenkronHedef, CihazDosyasiBirKezVeSabitBicimdeYazilir) {
  QTemporaryDir kok;
  // A name of only spaces: the fallback folder, and an empty name in the file.
  const QString hedef = hedefKlasorHesapla(kok.path(), "   ", "cihaz-1", {{}, "/p/Tatil", "IMG.jpg"});
  EXPECT_EQ(hedef, kok.path() + "/bilinmeyen-cihaz/Tatil");
  const QString dosya = kok.path() + "/bilinmeyen-cihaz/.kavilo_cihaz.json";
  // The path is returned at once while the file is written in the background, so the test has to
  // wait for it.
  ASSERT_TRUE(test::bekleKadar([&] { return QFile::exists(dosya); }, 5000));
  EXPECT_EQ(oku(dosya), R"({"cihazId":"cihaz-1","ad":""})");
  EXPECT_FALSE(QDir(hedef).exists()) << "only the device folder is made";

  // Escaped as JSON, keys in their fixed order.
  const QString ofis = kok.path() + "/Ofis_ \"PC\"";
  EXPECT_TRUE(test::tamamla(cihazBilgiDosyasiYaz(ofis, "c\\2", "Ofis_ \"PC\"")));
  EXPECT_EQ(oku(ofis + "/.kavilo_cihaz.json"), R"({"cihazId":"c\\2","ad":"Ofis_ \"PC\""})");

  // Once per folder and process: a removed file is not written again.
  QFile::remove(ofis + "/.kavilo_cihaz.json");
  // The attempt is remembered by folder: neither the missing file nor the changed name "x" leads
  // to another write.
  EXPECT_FALSE(test::tamamla(cihazBilgiDosyasiYaz(ofis, "c\\2", "x")));
  EXPECT_FALSE(QFile::exists(ofis + "/.kavilo_cihaz.json"));

  // A failed first attempt (a file stands where the folder goes) is not retried.
  const QString engel = kok.path() + "/Engel";
  dosyaYaz(engel);
  EXPECT_FALSE(test::tamamla(cihazBilgiDosyasiYaz(engel, "e", "Engel")));
  // With the obstacle gone a second attempt could succeed, so the false below can only come from
  // the remembered first one.
  QFile::remove(engel);
  EXPECT_FALSE(test::tamamla(cihazBilgiDosyasiYaz(engel, "e", "Engel")));
  EXPECT_FALSE(QFile::exists(engel + "/.kavilo_cihaz.json"));

  // A root that is not absolute gives nothing and writes nothing.
  EXPECT_EQ(hedefKlasorHesapla("", "Bos", "b", {}), QString());
  EXPECT_EQ(hedefKlasorHesapla("goreli/kok", "Bos", "b", {}), QString());
  // A write would come later, from the event loop or a worker, so checking straight after the call
  // would prove nothing. The two folders are looked for relative to the working directory, where a
  // relative root would have put them.
  test::olaylariIsle(100);
  EXPECT_FALSE(QDir("Bos").exists());
  EXPECT_FALSE(QDir("goreli").exists());

  // No device id: no device file.
  hedefKlasorHesapla(kok.path(), "Kimliksiz", "", {});
  test::olaylariIsle(200);
  EXPECT_FALSE(QDir(kok.path() + "/Kimliksiz").exists());
}

// Acceptance needs one folder setting that both receives and has automatic backup on. Device b
// passes through its incoming row, c has each half but on different folders, and "yok" has no row.
TEST(SenkronHedef, GelenYedekKabulKurallari) {
  HedefOrtami o;
  const qint64 gelen = o.klasor("/p/Gelen");
  const qint64 giden = o.klasor("/p/Giden");
  const qint64 cift = o.klasor("/p/Cift");
  const qint64 kapali = o.klasor("/p/Kapali");
  // Device a: only an outgoing automatic folder; b: an incoming one; c: both ways
  // without automatic backup.
  o.ayar("a", giden, "sadece_giden", true);
  o.ayar("b", gelen, "sadece_gelen", true);
  o.ayar("b", giden, "sadece_giden", true);
  o.ayar("c", cift, "cift_yonlu", false);
  o.ayar("c", kapali, "hicbiri", true);
  o.ayar("d", cift, "cift_yonlu", true);
  // A later row of one folder does not count: the first one decides.
  o.ayar("a", giden, "sadece_gelen", true);

  const std::vector<std::pair<QString, bool>> kabul = {
      {"a", false}, {"b", true}, {"c", false}, {"d", true}, {"yok", false}};
  for (const auto &[c, b] : kabul)
    EXPECT_EQ(test::tamamla(gelenYedekKabulEdiliyor(o.db, c)), b) << c.toStdString();

  // The accepted list alone answers yes.
  test::tamamla(GelenYedekKabul::ayarla("a", "Tatil", true));
  EXPECT_TRUE(test::tamamla(gelenYedekKabulEdiliyor(o.db, "a")));

  // These are the folders this device sends automatically, named by the last part of their path.
  // Hence b yields "Giden" and not its incoming "Gelen", and a's accepted name "Tatil" does not
  // appear.
  EXPECT_EQ(test::tamamla(otoKabulKlasorAdlari(o.db, "a")), QStringList{"Giden"});
  EXPECT_EQ(test::tamamla(otoKabulKlasorAdlari(o.db, "b")), QStringList{"Giden"});
  EXPECT_EQ(test::tamamla(otoKabulKlasorAdlari(o.db, "c")), QStringList{});
  EXPECT_EQ(test::tamamla(otoKabulKlasorAdlari(o.db, "d")), QStringList{"Cift"});
}

// Saving the names a peer announces is limited to devices of layer 0, checked against the stored
// device row; a device without a row is refused like a family one.
TEST(SenkronHedef, KabulListesiYalnizcaKendiCihazdanVeAdlarla) {
  HedefOrtami o;
  o.cihaz("kendi", 0);
  o.cihaz("aile", 1);
  test::tamamla(otoKabulKaydet(o.db, "aile", {"Tatil"}));
  EXPECT_FALSE(o.depo.iceriyor("gelen_yedek_kabul_aile")) << "family devices store nothing";
  test::tamamla(otoKabulKaydet(o.db, "bilinmeyen", {"Tatil"}));
  EXPECT_FALSE(GelenYedekKabul::var("bilinmeyen"));

  // The empty name and the second "Tatil" are dropped, and the first occurrence fixes the order.
  // The stored key is the fixed prefix followed by the device id.
  test::tamamla(otoKabulKaydet(o.db, "kendi", {"Tatil", "", "Is", "Tatil"}));
  EXPECT_EQ(o.depo.metinListesi("gelen_yedek_kabul_kendi"), QStringList({"Tatil", "Is"}));
  test::tamamla(otoKabulKaydet(o.db, "kendi", {"Yeni"}));
  EXPECT_EQ(GelenYedekKabul::liste("kendi"), QStringList({"Tatil", "Is", "Yeni"})) << "never removes";

  // `ayarla` with false is what takes a name out again; saving a new set through `otoKabulKaydet`
  // only adds to the list.
  test::tamamla(GelenYedekKabul::ayarla("kendi", "Is", false));
  test::tamamla(GelenYedekKabul::ayarla("kendi", "Tatil", false));
  EXPECT_EQ(GelenYedekKabul::liste("kendi"), QStringList({"Yeni"}));
  EXPECT_TRUE(GelenYedekKabul::var("kendi"));
  test::tamamla(GelenYedekKabul::ayarla("kendi", "Yeni", false));
  EXPECT_FALSE(o.depo.iceriyor("gelen_yedek_kabul_kendi")) << "an emptied list removes the key";
  EXPECT_FALSE(GelenYedekKabul::var("kendi"));
}

// First an ordinary deletion that takes the photo, its thumbnail and the row, then rows whose
// paths must not be followed. In those the file stays but the row is still marked, so an odd row
// can't linger in the gallery.
TEST(SenkronHedef, DosyaylaSilmeYalnizcaBuCihazdakiDosyayiSiler) {
  HedefOrtami o;
  const QString kok = o.ev.yol() + "/medya";
  const QString thumbs = o.ev.destek() + "/thumbs/yerel";
  const QString disari = o.ev.yol() + "/nobet.jpg"; // must survive every deletion
  dosyaYaz(disari);
  dosyaYaz(kok + "/a/bir.jpg");
  dosyaYaz(thumbs + "/u1.jpg");
  dosyaYaz(o.ev.yol() + "/thumb-disarida.jpg");

  o.oge("u1", kok, "a/bir.jpg", {}, thumbs + "/u1.jpg");
  test::tamamla(ogeSilDosyayla(o.db, "u1"));
  EXPECT_FALSE(QFile::exists(kok + "/a/bir.jpg"));
  EXPECT_FALSE(QFile::exists(thumbs + "/u1.jpg"));
  EXPECT_TRUE(o.silindi("u1"));

  struct Durum {
    const char *ad;
    QString klasor, goreli, cihaz, thumb;
  };
  // In the third case folder and name lead exactly to the guarded file, so only the foreign device
  // id protects it. The last thumbnail path begins with the text of the thumbnail folder, so
  // comparing prefixes without resolving ".." would let it through.
  const std::vector<Durum> durumlar = {
      {"göreli yol dışarı çıkar", kok, "../nobet.jpg", {}, {}},
      {"mutlak göreli yol", kok, disari, {}, {}},
      {"başka cihazın satırı burada bir dosyayı adlandırır", o.ev.yol(), "nobet.jpg", "esli", {}},
      {"küçük resim klasörü dışındaki küçük resim", kok, "yok.jpg", {}, o.ev.yol() + "/thumb-disarida.jpg"},
      {"küçük resim yolu dışarı çıkar", kok, "yok.jpg", {}, thumbs + "/../../../../../nobet.jpg"},
  };
  int n = 0;
  for (const auto &d : durumlar) {
    const QString uuid = QStringLiteral("k%1").arg(++n);
    o.oge(uuid, d.klasor, d.goreli, d.cihaz, d.thumb);
    test::tamamla(ogeSilDosyayla(o.db, uuid));
    EXPECT_TRUE(QFile::exists(disari)) << d.ad;
    EXPECT_TRUE(QFile::exists(o.ev.yol() + "/thumb-disarida.jpg")) << d.ad;
    EXPECT_TRUE(o.silindi(uuid)) << d.ad << ": the row is marked all the same";
  }
  test::tamamla(ogeSilDosyayla(o.db, "hic-yok")); // no row: nothing happens
}

// A file that can't be removed (here a folder with content stands at its path) keeps its
// live row, on its own and in a batch.
TEST(SenkronHedef, SilinemeyenDosyaSatiriCanliBirakir) {
  HedefOrtami o;
  const QString kok = o.ev.yol() + "/medya";
  // Writing a file below "dolu.jpg" makes that name a folder with content, which a file removal
  // can't delete. It gives a dependable failure without touching permissions.
  dosyaYaz(kok + "/dolu.jpg/icinde");
  dosyaYaz(kok + "/gider.jpg");
  o.oge("kalan", kok, "dolu.jpg");
  o.oge("gider", kok, "gider.jpg");
  test::tamamla(ogeSilDosyayla(o.db, "kalan"));
  test::tamamla(ogeSilDosyayla(o.db, "gider"));
  EXPECT_FALSE(o.silindi("kalan"));
  EXPECT_TRUE(QFile::exists(kok + "/dolu.jpg/icinde"));
  EXPECT_TRUE(o.silindi("gider"));
  EXPECT_FALSE(QFile::exists(kok + "/gider.jpg"));
  // The batch returns the uuids it could not delete, so the caller can tell which rows are still
  // live.
  EXPECT_EQ(test::tamamla(ogeleriSilDosyayla(o.db, {*test::tamamla(o.db.ogeler().ogeGetir("kalan"))})),
            QStringList({"kalan"}));
  EXPECT_FALSE(o.silindi("kalan"));
}

// Every entry below `klasor` (links not followed) with a file's content or a link's target.
std::map<QString, QByteArray> goruntu(const QString &klasor) {
  std::map<QString, QByteArray> g;
  // Hidden and System bring in dot files and broken links, which would otherwise vanish from the
  // comparison unnoticed.
  QDirIterator it(klasor, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString y = it.next();
    g[y] = it.fileInfo().isSymLink() ? "-> " + QFile::encodeName(it.fileInfo().symLinkTarget()) : oku(y);
  }
  return g;
}

// The gallery's delete of rows that lead out of their chosen folder: through a link to a
// folder elsewhere (the file's and the thumbnail's), by a climbing name, to a thumbnail
// outside the thumbnail folder. Only the two ordinary photos (and a link, as a link) go;
// every row goes; nothing outside changes.
TEST(SenkronHedef, GaleriSilmesiSecilenKlasorunDisinaCikmaz) {
  HedefOrtami o;
  const QString kok = o.ev.yol() + "/Secilen";
  const QString thumbs = o.ev.destek() + "/thumbs/yerel";
  const QString disari = o.ev.yol() + "/Disari";
  dosyaYaz(disari + "/x.jpg", "dis-x");
  dosyaYaz(disari + "/y.jpg", "dis-y");
  dosyaYaz(disari + "/t.jpg", "dis-t");
  dosyaYaz(disari + "/z.jpg", "dis-z");
  QDir().mkpath(kok);
  QDir().mkpath(thumbs);
  // Three links lead out: a folder link and a file link inside the chosen folder, and a folder
  // link inside the thumbnail folder. Paths through them look local until the links are resolved.
  ASSERT_TRUE(QFile::link(disari, kok + "/alt"));
  ASSERT_TRUE(QFile::link(disari + "/y.jpg", kok + "/bag.jpg"));
  ASSERT_TRUE(QFile::link(disari, thumbs + "/bag"));
  // The same rows go through the single and the batch deletion. The prefix keeps uuids and file
  // names apart, because the first round's rows remain in the database as deleted.
  for (const bool toplu : {false, true}) {
    const QString on = toplu ? "t-" : "k-";
    dosyaYaz(kok + "/" + on + "bir.jpg");
    dosyaYaz(kok + "/Tatil/" + on + "iki.jpg");
    const auto once = goruntu(disari);
    // The two thumbnail rows name photos that don't exist, so only the thumbnail path is at stake.
    // They also show that a file already missing does not keep its row alive.
    const std::vector<Oge> ogeler = {
        o.oge(on + "bir", kok, on + "bir.jpg"),
        o.oge(on + "iki", kok, "Tatil/" + on + "iki.jpg"),
        o.oge(on + "klasor-bag", kok, "alt/x.jpg"),
        o.oge(on + "dosya-bag", kok, "bag.jpg"),
        o.oge(on + "tirmanan", kok, "../Disari/z.jpg"),
        o.oge(on + "thumb-bag", kok, on + "yok1.jpg", {}, thumbs + "/bag/t.jpg"),
        o.oge(on + "thumb-disarida", kok, on + "yok2.jpg", {}, disari + "/t.jpg"),
    };
    if (toplu) {
      EXPECT_EQ(test::tamamla(ogeleriSilDosyayla(o.db, ogeler)), QStringList());
    } else {
      for (const Oge &g : ogeler)
        test::tamamla(ogeSilDosyayla(o.db, g.uuid));
    }
    for (const Oge &g : ogeler)
      EXPECT_TRUE(o.silindi(g.uuid)) << g.uuid.toStdString();
    EXPECT_FALSE(QFileInfo::exists(kok + "/" + on + "bir.jpg"));
    EXPECT_FALSE(QFileInfo::exists(kok + "/Tatil/" + on + "iki.jpg"));
    // Asks for the link itself, since an existence check would follow it. The target y.jpg must
    // survive, which the snapshot comparison covers.
    EXPECT_FALSE(QFileInfo(kok + "/bag.jpg").isSymLink());
    EXPECT_EQ(goruntu(disari), once) << (toplu ? "batch" : "one by one");
    // This round removed the link, and the batch round needs it again.
    ASSERT_TRUE(QFile::link(disari + "/y.jpg", kok + "/bag.jpg"));
  }
}

// A backup copy's file goes only when it lies inside the pairing folder, also with its
// links resolved, and no other live row names it; otherwise only its row is deleted.
TEST(SenkronHedef, KopyaDosyasiYalnizEslesmeKlasorundeVeTekseSilinir) {
  // The rule ties to `yedekleyenCihazId`: a row that carries it is a backup copy and needs the
  // pairing folder, while this device's own item may be removed anywhere in its folder.
  HedefOrtami o;
  AyarlarServisi a(o.depo);
  const QString kok = o.ev.yol() + "/kok";
  const QString disari = o.ev.yol() + "/disari";
  ASSERT_TRUE(test::tamamla(a.eslesmeKlasoruAyarla(kok)));
  QDir().mkpath(disari);
  struct Durum {
    const char *ne;
    QString klasor, ad;
    bool kopya;
    bool baskaSatir; // a live local row names the same file
    bool dosyaGider;
  };
  QDir().mkpath(kok);
  ASSERT_TRUE(QFile::link(disari, kok + "/bag"));
  // The third file is written through the link, so it really lies in `disari` although its path
  // begins with the root. The last case has the same folder as the second and differs only in
  // being no copy, which turns the outcome round.
  const std::vector<Durum> durumlar = {
      {"a copy inside the root", kok + "/E", "a.jpg", true, false, true},
      {"a copy outside the root", disari, "b.jpg", true, false, false},
      {"a copy through a link out of the root", kok + "/bag", "c.jpg", true, false, false},
      {"a copy whose file another row names", kok + "/E", "d.jpg", true, true, false},
      {"this device's own item outside the root", disari, "e.jpg", false, false, true},
  };
  for (const bool toplu : {false, true}) {
    // The deletion finds the pairing folder through this global. It points to a local object, so
    // every way out of the loop body has to pass the reset at its end.
    ayarlar = &a;
    std::vector<Oge> ogeler;
    int n = 0;
    for (const Durum &d : durumlar) {
      const QString uuid = QStringLiteral("%1%2").arg(toplu ? "t" : "k").arg(++n);
      const QString ad = (toplu ? "t-" : "k-") + d.ad;
      dosyaYaz(d.klasor + "/" + ad);
      auto c = OgelerCompanion::insert(uuid, d.klasor, ad, "resim", QDateTime::currentDateTime(),
                                       QDateTime::currentDateTime());
      c.goreliYol = ad;
      c.cihazId = QString();
      if (d.kopya) {
        c.yedekleyenCihazId = QStringLiteral("esli");
        c.kaynakUuid = QString(32, u'a');
      }
      test::tamamla(o.db.ogeler().ogeKaydet(c));
      // The second row has its own uuid but the same folder and name, and it stays live, so
      // removing the file would take it from that row.
      if (d.baskaSatir)
        o.oge(uuid + "-sahibi", d.klasor, ad);
      // Rows are pushed in table order, which lets the checks below pair `ogeler[i]` with
      // `durumlar[i]`.
      ogeler.push_back(*test::tamamla(o.db.ogeler().ogeGetir(uuid)));
    }
    if (toplu) {
      test::tamamla(ogeleriSilDosyayla(o.db, ogeler));
    } else {
      for (const Oge &g : ogeler)
        test::tamamla(ogeSilDosyayla(o.db, g.uuid));
    }
    for (std::size_t i = 0; i < durumlar.size(); ++i) {
      const Durum &d = durumlar[i];
      EXPECT_TRUE(o.silindi(ogeler[i].uuid)) << d.ne;
      EXPECT_EQ(QFile::exists(ogeler[i].klasorYolu + "/" + ogeler[i].dosyaAdi), !d.dosyaGider)
          << d.ne << (toplu ? " (batch)" : " (one)");
    }
    ayarlar = nullptr;
  }
  // Without a pairing folder no copy's file is removed.
  dosyaYaz(kok + "/E/g.jpg");
  auto c = OgelerCompanion::insert("kopya-kok-yok", kok + "/E", "g.jpg", "resim", QDateTime::currentDateTime(),
                                   QDateTime::currentDateTime());
  c.goreliYol = QStringLiteral("g.jpg");
  c.cihazId = QString();
  c.yedekleyenCihazId = QStringLiteral("esli");
  test::tamamla(o.db.ogeler().ogeKaydet(c));
  test::tamamla(ogeSilDosyayla(o.db, "kopya-kok-yok"));
  EXPECT_TRUE(o.silindi("kopya-kok-yok"));
  EXPECT_TRUE(QFile::exists(kok + "/E/g.jpg"));
}

// Progress must count every row exactly once and in order, whichever worker finishes first,
// including rows whose file is left alone.
TEST(SenkronHedef, TopluSilmeAltiIscidenIlerlemeVerir) {
  HedefOrtami o;
  const QString kok = o.ev.yol() + "/medya";
  const QString disari = o.ev.yol() + "/nobet.jpg";
  dosyaYaz(disari);
  std::vector<Oge> ogeler;
  for (int i = 0; i < 20; ++i) {
    // Spreads the files over three folders, for example i = 7 gives d1/f7.jpg.
    const QString ad = QStringLiteral("d%1/f%2.jpg").arg(i % 3).arg(i);
    dosyaYaz(kok + "/" + ad);
    ogeler.push_back(o.oge(QStringLiteral("t%1").arg(i), kok, ad));
  }
  // This row and the next both lead to the guarded file, one as another device's item and one by
  // climbing, and bring the batch to 22.
  ogeler.push_back(o.oge("esli", o.ev.yol(), "nobet.jpg", "baska-cihaz"));
  ogeler.push_back(o.oge("kacak", kok, "../nobet.jpg"));
  std::vector<std::pair<qint64, qint64>> ilerleme;
  // The callback appends to the vector without a lock, so it relies on the calls not overlapping.
  test::tamamla(ogeleriSilDosyayla(o.db, ogeler, {[&](qint64 a, qint64 b) { ilerleme.emplace_back(a, b); }}));
  // Must stop the test on a mismatch, as the loop below indexes by this size. The expected pairs
  // run from (1, 22) to (22, 22).
  ASSERT_EQ(ilerleme.size(), ogeler.size());
  for (std::size_t i = 0; i < ilerleme.size(); ++i)
    EXPECT_EQ(ilerleme[i], std::make_pair(qint64(i + 1), qint64(ogeler.size())));
  for (const Oge &g : ogeler)
    EXPECT_TRUE(o.silindi(g.uuid)) << g.uuid.toStdString();
  for (int i = 0; i < 20; ++i)
    EXPECT_FALSE(QFile::exists(kok + QStringLiteral("/d%1/f%2.jpg").arg(i % 3).arg(i))) << i;
  EXPECT_TRUE(QFile::exists(disari));
  test::tamamla(ogeleriSilDosyayla(o.db, {})); // an empty list does nothing
}

// The fake clock is installed before anything is queued, so the collector's delay moves only with
// `ilerlet`.
TEST(SenkronHedef, GelenSilmelerSonuncudan400msSonraTekTopluSilme) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  HedefOrtami o;
  const QString kok = o.ev.yol() + "/medya";
  for (const char *ad : {"a.jpg", "b.jpg", "c.jpg"})
    dosyaYaz(kok + "/" + ad);
  const Oge a = o.oge("a", kok, "a.jpg"), b = o.oge("b", kok, "b.jpg"), c = o.oge("c", kok, "c.jpg");
  // On the fake clock a comes at 0, b at 100 and c at 200 ms, and each addition restarts the wait.
  // The deletion is therefore due at 600, not at 400 as it would be when counted from the first.
  GelenSilmeToplayici::ekle(o.db, a);
  saat.ilerlet(100);
  GelenSilmeToplayici::ekle(o.db, b);
  saat.ilerlet(100);
  GelenSilmeToplayici::ekle(o.db, c);
  GelenSilmeToplayici::ekle(o.db, a); // a repeat keeps its place
  EXPECT_EQ(GelenSilmeToplayici::bekleyenler(), QStringList({"a", "b", "c"}));
  // Reaches 599 ms, one short of the due time. The events are processed afterwards so that a
  // deletion started too early would have a chance to show.
  saat.ilerlet(399);
  test::olaylariIsle(50);
  EXPECT_FALSE(o.silindi("a")) << "nothing before 400 ms after the last";
  EXPECT_TRUE(QFile::exists(kok + "/a.jpg"));
  saat.ilerlet(1);
  // The list is emptied as soon as the wait ends, while the deletion itself still runs; the
  // results may only be checked after `bitisiBekle`.
  EXPECT_TRUE(GelenSilmeToplayici::bekleyenler().isEmpty());
  test::tamamla(GelenSilmeToplayici::bitisiBekle());
  for (const char *u : {"a", "b", "c"}) {
    EXPECT_TRUE(o.silindi(u)) << u;
    EXPECT_FALSE(QFile::exists(kok + "/" + u + ".jpg")) << u;
  }
}

TEST(SenkronHedef, YedekKlasorAdlari) {
  // Trailing dots and spaces go, control characters become underscores like the forbidden ones,
  // and a name with nothing left becomes "Album". The cut to 60 comes before the last trim: 59
  // letters, two spaces and "z" are cut to 59 letters and one space, then trimmed to 59.
  const std::vector<std::pair<QString, QString>> guvenli = {
      {"Tatil. . .", "Tatil"},
      {"...", "Album"},
      {"", "Album"},
      {"  a<b>c:d\"e/f\\g|h?i*j  ", "a_b_c_d_e_f_g_h_i_j"},
      {QString("sat\x01"
               "ir\t"),
       "sat_ir_"},
      {QString(70, 'x'), QString(60, 'x')},
      {QString(59, 'y') + "  z", QString(59, 'y')},
  };
  for (const auto &[g, b] : guvenli)
    EXPECT_EQ(YedekKlasorAdlari::guvenliAd(g), b) << g.toStdString();

  // True only if the first part is an album folder name in one of the languages, in any case and
  // with either slash, and something lies below it. The bare folder and an album name at the
  // second level don't count.
  const std::vector<std::pair<QString, bool>> altinda = {
      {"Albümler", false}, {"Albümler/Yaz/a.jpg", true},    {"ALBUMS\\Yaz", true},
      {"albums/x", true},  {"Fotoğraflar/Albums/x", false}, {"Альбомы/x", true},
      {"", false},
  };
  for (const auto &[g, b] : altinda)
    EXPECT_EQ(YedekKlasorAdlari::albumAltindaMi(g), b) << g.toStdString();

  // Surrounding spaces are ignored and case is folded beyond ASCII, here Ü. The next name contains
  // a zero-width non-joiner, which must not prevent the match.
  EXPECT_TRUE(YedekKlasorAdlari::albumKlasoruMu("  ALBÜMLER "));
  EXPECT_TRUE(YedekKlasorAdlari::albumKlasoruMu(QString::fromUtf8("آلبوم\u200Cها")));
  EXPECT_FALSE(YedekKlasorAdlari::albumKlasoruMu("Album 2"));
  EXPECT_EQ(YedekKlasorAdlari::baglantilar("fr"), "Liens");
  // An unknown language code falls back to the English name.
  EXPECT_EQ(YedekKlasorAdlari::baglantilar("xx"), "Links");
  EXPECT_EQ(YedekKlasorAdlari::albumler("xx"), "Albums");
  // 18 languages; "Albums", "Albomlar", "Links" and "روابط" repeat.
  EXPECT_EQ(YedekKlasorAdlari::albumAdlariHepsi().size(), 16);
  // Each list holds every name once: two repeats among 18 languages leave 16. Adding a language
  // changes these counts unless its name is already there.
  EXPECT_EQ(YedekKlasorAdlari::baglantiAdlariHepsi().size(), 16);
}
