// File operations: numbered renaming in date order with gaps, the base-name rules, moves
// under free names that never replace anything, folder renames with their result codes,
// deleting items and folders, creating, moving (also across file systems) and merging
// folders; rows follow the files, and a file that stays keeps its live row.

#include "destek/test_ortami.h"
#include "platform/yazmadan_tasima.h"
#include "turev/dosya_islem_servisi.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;

namespace {

// Creates missing parent folders and replaces earlier content. The file is closed when the
// function returns, so callers can read it at once. A failed ASSERT leaves only this helper, not
// the test that called it.
void yaz(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

// The marker for a file that can't be opened keeps it apart from an empty file, so a comparison
// with expected content fails visibly when the file is gone.
QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

// Direct entries only, hidden ones included, sorted by name so that two listings of the same
// folder compare equal.
QStringList liste(const QString &klasor) {
  return QDir(klasor).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The surroundings of one test: a temporary home, a database in it, one active watched folder and
// the service under test. The member order matters, since members are built in the order they are
// declared: the database and root paths come from ev, and the service is given db.
struct IslemOrtami {
  test::GeciciEv ev;
  Veritabani db{ev.yol() + "/kavilo.sqlite"};
  QString kok = ev.yol() + "/Resimler";
  DosyaIslemServisi servis{db};

  IslemOrtami() {
    QDir().mkpath(kok);
    auto c = KlasorlerCompanion::insert(kok);
    c.aktif = true;
    test::tamamla(db.klasorler().klasorEkle(c));
  }
  // A local item for `goreli` under the root (the file holds its relative path), taken
  // on day `gun`.
  Oge oge(const QString &uuid, const QString &goreli, int gun, const QString &cihazId = {}) {
    // An item with a device id belongs to another device, so it gets a row but no file here. For
    // local items the content is the original relative path, which lets a test tell after any
    // number of moves which file it has found.
    if (cihazId.isEmpty())
      yaz(kok + "/" + goreli, goreli.toUtf8());
    const QDateTime t(QDate(2024, 5, 1).addDays(gun), QTime(12, 0));
    auto c = OgelerCompanion::insert(uuid, kok, QFileInfo(goreli).fileName(), "resim", t, t);
    c.goreliYol = goreli;
    c.cihazId = cihazId;
    test::tamamla(db.ogeler().ogeKaydet(c));
    return *test::tamamla(db.ogeler().ogeGetir(uuid));
  }
  // Reads the row afresh, because an Oge held by a test keeps the values from before the
  // operation. The row has to exist; one marked as deleted is still returned.
  Oge satir(const QString &uuid) { return *test::tamamla(db.ogeler().ogeGetir(uuid)); }
};

} // namespace

TEST(DosyaIslem, AdKurallari) {
  struct Durum {
    const char *ad;
    bool klasor, taban;
  };
  // Checked apart from the table, whose names are C strings and would end at the zero character.
  const QString nul = QString("a") + QChar(0) + "b";
  // A base name follows stricter rules than a folder name: ".x" may name a folder but can't be the
  // base of numbered files. Separators, control characters, blank names and the two dot names are
  // refused by both.
  for (const auto &[ad, klasor, taban] :
       {Durum{"tatil", true, true}, Durum{"Yaz 2024", true, true}, Durum{"a/b", false, false},
        Durum{"..\\x", false, false}, Durum{"..", false, false}, Durum{".", false, false}, Durum{".x", true, false},
        Durum{"   ", false, false}, Durum{"", false, false}, Durum{"a:b", false, false}, Durum{"ne?", false, false},
        Durum{"a\tb", false, false}}) {
    EXPECT_EQ(dosya_islem::klasorAdiGecerli(ad), klasor) << ad;
    EXPECT_EQ(dosya_islem::adlandirmaTabaniGecerli(ad), taban) << ad;
  }
  EXPECT_FALSE(dosya_islem::adlandirmaTabaniGecerli(nul));
  // The split is at the last dot, except that a leading dot belongs to the name. The rule knows
  // nothing of file types, so "Yaz.2020" has the extension ".2020".
  EXPECT_EQ(dosya_islem::govdeVeUzanti("foto.JPG"), std::make_pair(QString("foto"), QString(".JPG")));
  EXPECT_EQ(dosya_islem::govdeVeUzanti(".gizli"), std::make_pair(QString(".gizli"), QString()));
  EXPECT_EQ(dosya_islem::govdeVeUzanti("Yaz.2020"), std::make_pair(QString("Yaz"), QString(".2020")));
  // Numbers are padded to three digits and simply grow beyond that, so 1000 is not cut. The
  // extension comes from the old name.
  EXPECT_EQ(dosya_islem::numaraliAd("Tatil", 7, "a.mp4"), "Tatil-007.mp4");
  EXPECT_EQ(dosya_islem::numaraliAd("Tatil", 1000, "a.jpg"), "Tatil-1000.jpg");
}

TEST(DosyaIslem, NumaraliAdTarihSirasindaBosluklu) {
  IslemOrtami o;
  // Selected newest first; the numbers follow the dates. The remote one leaves a gap.
  const Oge c = o.oge("c", "gun3.jpg", 3);
  const Oge a = o.oge("a", "alt/gun1.png", 1);
  const Oge uzak = o.oge("u", "uzak.jpg", 2, "esli");
  const Oge b = o.oge("b", "gun4.JPG", 4);
  // By date the order is a, uzak, c, b, which gives them 1, 2, 3 and 4. The remote item uses up
  // number 2 without being renamed, so three files are counted and no tatil-002 appears.
  EXPECT_EQ(test::tamamla(o.servis.ogeleriYenidenAdlandir({c, b, uzak, a}, "tatil")), 3);
  // The item is renamed inside its own subfolder; renaming never moves it up to the root.
  EXPECT_EQ(oku(o.kok + "/alt/tatil-001.png"), "alt/gun1.png");
  EXPECT_EQ(oku(o.kok + "/tatil-003.jpg"), "gun3.jpg");
  EXPECT_EQ(oku(o.kok + "/tatil-004.JPG"), "gun4.JPG");
  EXPECT_EQ(o.satir("a").goreliYol, "alt/tatil-001.png");
  EXPECT_EQ(o.satir("a").dosyaAdi, "tatil-001.png");
  EXPECT_EQ(o.satir("u").dosyaAdi, "uzak.jpg");
  // Again: every item already bears its name and is counted untouched.
  EXPECT_EQ(
      test::tamamla(o.servis.ogeleriYenidenAdlandir({o.satir("a"), o.satir("b"), o.satir("c"), o.satir("u")}, "tatil")),
      3);

  // Bad bases change nothing at all.
  const QStringList once = liste(o.kok);
  for (const QString &taban :
       {QString("a/b"), QString("..\\x"), QString(".."), QString(".x"), QString("a") + QChar(0), QString("   ")})
    EXPECT_EQ(test::tamamla(o.servis.ogeleriYenidenAdlandir({o.satir("b"), o.satir("c")}, taban)), 0)
        << taban.toStdString();
  EXPECT_EQ(liste(o.kok), once);

  // An existing target skips the item, whose file and row stay.
  yaz(o.kok + "/yaz-002.jpg", "baskasi");
  // Item a becomes alt/yaz-001.png. Item c would be yaz-002.jpg, which is taken, and it doesn't
  // move on to another number, so only one is counted.
  EXPECT_EQ(test::tamamla(o.servis.ogeleriYenidenAdlandir({o.satir("a"), o.satir("c")}, "yaz")), 1);
  EXPECT_EQ(oku(o.kok + "/yaz-002.jpg"), "baskasi");
  EXPECT_EQ(oku(o.kok + "/tatil-003.jpg"), "gun3.jpg");
  EXPECT_EQ(o.satir("c").dosyaAdi, "tatil-003.jpg");
}

TEST(DosyaIslem, TasimaBosAdla) {
  IslemOrtami o;
  const QString hedef = o.kok + "/Hedef";
  yaz(hedef + "/foto.jpg", "eski");
  yaz(hedef + "/foto (1).jpg", "eski1");
  const Oge f = o.oge("f", "foto.jpg", 0);
  const Oge ic = o.oge("ic", "Hedef/zaten.jpg", 0);
  // Both foto.jpg and foto (1).jpg exist in the target, so the moved file becomes foto (2).jpg.
  // The second item is in the target folder already; it is left alone and not counted.
  EXPECT_EQ(test::tamamla(o.servis.ogeleriTasi({f, ic}, hedef)), 1);
  EXPECT_EQ(oku(hedef + "/foto (2).jpg"), "foto.jpg");
  EXPECT_EQ(oku(hedef + "/foto.jpg"), "eski");
  EXPECT_FALSE(QFile::exists(o.kok + "/foto.jpg"));
  const Oge s = o.satir("f");
  // The target lies below the same watched root, so only the relative path and the file name
  // change.
  EXPECT_EQ(s.klasorYolu, o.kok);
  EXPECT_EQ(s.goreliYol, "Hedef/foto (2).jpg");
  EXPECT_EQ(s.dosyaAdi, "foto (2).jpg");
  EXPECT_EQ(o.satir("ic").goreliYol, "Hedef/zaten.jpg");

  // A copy writes no row and the original stays.
  const QString kopyaYeri = o.ev.yol() + "/Kopya";
  EXPECT_EQ(test::tamamla(o.servis.ogeleriTasi({o.satir("ic")}, kopyaYeri, true)), 1);
  EXPECT_EQ(oku(kopyaYeri + "/zaten.jpg"), "Hedef/zaten.jpg");
  EXPECT_TRUE(QFile::exists(hedef + "/zaten.jpg"));
  EXPECT_EQ(o.satir("ic").goreliYol, "Hedef/zaten.jpg");
  EXPECT_FALSE(QFileInfo(kopyaYeri + "/zaten.jpg").permissions() & QFile::ExeOwner);

  // All names up to 999 taken: the item fails, nothing is replaced.
  const QString dolu = o.ev.yol() + "/Dolu";
  yaz(dolu + "/x.jpg", "0");
  // With the plain name and the numbers 1 to 999 there are 1000 names taken, and the search for a
  // free one ends there.
  for (int n = 1; n <= 999; ++n)
    yaz(dolu + QStringLiteral("/x (%1).jpg").arg(n), "n");
  const Oge x = o.oge("x", "x.jpg", 0);
  EXPECT_EQ(test::tamamla(o.servis.ogeleriTasi({x}, dolu)), 0);
  EXPECT_EQ(oku(o.kok + "/x.jpg"), "x.jpg");
  EXPECT_EQ(oku(dolu + "/x.jpg"), "0");

  // A row whose file lies behind a link to a folder elsewhere is neither moved nor
  // renamed: the file outside stays where it is, the row as it was.
  const QString disari = o.ev.yol() + "/Disari";
  yaz(disari + "/d.jpg", "dis");
  ASSERT_TRUE(QFile::link(disari, o.kok + "/bag"));
  // The row is written by hand because o.oge would write its file through the link and overwrite
  // the content outside.
  auto c = OgelerCompanion::insert("dis", o.kok, "d.jpg", "resim", QDateTime::currentDateTime(),
                                   QDateTime::currentDateTime());
  c.goreliYol = QStringLiteral("bag/d.jpg");
  test::tamamla(o.db.ogeler().ogeKaydet(c));
  EXPECT_EQ(test::tamamla(o.servis.ogeleriTasi({o.satir("dis")}, hedef)), 0);
  EXPECT_EQ(test::tamamla(o.servis.ogeleriYenidenAdlandir({o.satir("dis")}, "Yeni")), 0);
  EXPECT_EQ(liste(disari), QStringList({"d.jpg"}));
  EXPECT_EQ(oku(disari + "/d.jpg"), "dis");
  EXPECT_EQ(o.satir("dis").goreliYol, "bag/d.jpg");
}

TEST(DosyaIslem, KlasorYenidenAdlandirma) {
  IslemOrtami o;
  o.oge("t1", "Tatil/2019/a.jpg", 0);
  o.oge("t2", "Tatil/2019/alt/b.jpg", 0);
  QDir().mkpath(o.kok + "/Tatil/Kis");
  QDir().mkpath(o.kok + "/Tatil/kis");
  const QString d = o.kok + "/Tatil/2019";
  struct Durum {
    QString ad;
    std::optional<QString> kod;
  };
  // An empty result means success, and it is also the answer when the folder already has the
  // wanted name. Otherwise a code tells the reason: "gecersiz" for a bad name, "var" for a name
  // that is taken.
  for (const auto &[ad, kod] : {Durum{"a/b", "gecersiz"}, Durum{"..", "gecersiz"}, Durum{"", "gecersiz"},
                                Durum{"Kis", "var"}, Durum{"2019", std::nullopt}})
    EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(d, ad)), kod) << ad.toStdString();
  // A watched folder can't be renamed here, and neither can a folder that contains one: both would
  // change the path of the watched root itself.
  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(o.kok, "Baska")), "kok");
  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(o.ev.yol(), "Baska")), "kok");
  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(o.kok + "/Yok", "Baska")), "hata");
  // A case-only rename onto another entry that exists here: taken, never replaced.
  yaz(o.kok + "/Tatil/kis/icinde.txt", "k");
  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(o.kok + "/Tatil/Kis", "kis")), "var");
  EXPECT_TRUE(QFileInfo(o.kok + "/Tatil/Kis").isDir());
  EXPECT_EQ(oku(o.kok + "/Tatil/kis/icinde.txt"), "k");

  // Blanks around the new name are trimmed. The rows of all items below the folder follow, at any
  // depth, while the file contents still show the paths they were created with.
  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(d, " Yaz ")), std::nullopt);
  EXPECT_FALSE(QFileInfo(d).exists());
  EXPECT_EQ(oku(o.kok + "/Tatil/Yaz/alt/b.jpg"), "Tatil/2019/alt/b.jpg");
  EXPECT_EQ(o.satir("t1").goreliYol, "Tatil/Yaz/a.jpg");
  EXPECT_EQ(o.satir("t2").goreliYol, "Tatil/Yaz/alt/b.jpg");
  EXPECT_EQ(*OgeSorgulari::yerelDosyaYolu(o.satir("t2")), o.kok + "/Tatil/Yaz/alt/b.jpg");
}

namespace {

// Every entry below `kok` (links not followed), with "@" after a link, "/" after a
// folder: the whole tree as one comparable list.
QStringList agac(const QString &kok) {
  QStringList l;
  // System entries are asked for as well, so that broken links and special files show up in the
  // list. Subfolders are walked, but links to folders are not entered.
  QDirIterator it(kok, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString y = it.next();
    const QFileInfo f = it.fileInfo();
    // The link test comes first, because isDir follows a link and would report one to a folder as
    // a folder. The root must come without a trailing slash, since one extra character is cut off
    // after it.
    l << y.mid(kok.size() + 1) + (f.isSymLink() ? "@" : f.isDir() ? "/" : "");
  }
  // The iterator promises no order, so two lists of the same tree are only comparable once sorted.
  l.sort();
  return l;
}

// The row still names its file: the path it gives holds what `icerik` says.
void satirDosyayiAdlandirir(const Oge &o, const QByteArray &icerik) {
  // An empty result here means the row names no local file at all, and the ASSERT stops before it
  // is dereferenced.
  const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
  ASSERT_TRUE(dosya) << o.uuid.toStdString();
  EXPECT_EQ(oku(*dosya), icerik) << o.uuid.toStdString() << " " << dosya->toStdString();
  EXPECT_EQ(QFileInfo(*dosya).fileName(), o.dosyaAdi) << o.uuid.toStdString();
}

// The process's effective user is `uid` while it lives (glibc switches every thread).
class EtkinKullanici {
public:
  // The group is changed first: once the effective user is no longer root, the process may not
  // switch its group. The process has to start as root for this to succeed.
  explicit EtkinKullanici(uid_t uid) : tamam_(::setegid(uid) == 0 && ::seteuid(uid) == 0) {}
  ~EtkinKullanici() {
    // The way back runs in the opposite order, because only root may restore the group. If it
    // fails the process is aborted, since all later tests would run as the wrong user.
    if (::seteuid(0) != 0 || ::setegid(0) != 0)
      std::abort();
  }
  bool tamam() const { return tamam_; }

private:
  bool tamam_;
};

} // namespace

TEST(DosyaIslem, KlasorOlusturma) {
  IslemOrtami o;
  const QString ust = o.ev.yol() + "/Yeni/Ust";
  struct Durum {
    QString ad;
    std::optional<QString> beklenen; // name of the new folder
  };
  // The cases build on each other, as the folders stay: "a_b" gets the number 1 because the first
  // case created that name. The length limit is 255 bytes and not characters: 128 letters of two
  // bytes each in UTF-8 make 256 and are refused.
  for (const auto &[ad, beklenen] :
       {Durum{" a:b ", "a_b"}, Durum{"   ", std::nullopt}, Durum{".", std::nullopt}, Durum{" .. ", std::nullopt},
        Durum{"", std::nullopt}, Durum{"x\ty\x01z", "x_y_z"}, Durum{"a/b\\c", "a_b_c"}, Durum{"Yaz.2020", "Yaz.2020"},
        Durum{"Yaz.2020", "Yaz (1).2020"}, Durum{"a_b", "a_b (1)"}, Durum{QString(255, 'k'), QString(255, 'k')},
        Durum{QString(256, 'k'), std::nullopt}, Durum{QString(128, QChar(0x15f)), std::nullopt}}) {
    // The parent folder doesn't exist at first; the first successful call creates it along with
    // the new folder.
    const std::optional<QString> yol = test::tamamla(o.servis.klasorOlustur(ust, ad));
    EXPECT_EQ(yol, beklenen ? std::optional<QString>(ust + "/" + *beklenen) : std::nullopt) << ad.toStdString();
    EXPECT_TRUE(!yol || QFileInfo(*yol).isDir()) << ad.toStdString();
  }
  EXPECT_EQ(liste(ust).size(), 7);

  // A file of the name counts as taken; with every name up to 999 taken, none.
  const QString dolu = o.ev.yol() + "/Dolu";
  yaz(dolu + "/x", "dosya");
  EXPECT_EQ(test::tamamla(o.servis.klasorOlustur(dolu, "x")), dolu + "/x (1)");
  // The name x is a file and x (1) was just created, so the numbers 2 to 999 fill the rest and the
  // folder ends with 1000 entries.
  for (int n = 2; n <= 999; ++n)
    QDir().mkpath(dolu + QStringLiteral("/x (%1)").arg(n));
  EXPECT_EQ(test::tamamla(o.servis.klasorOlustur(dolu, "x")), std::nullopt);
  EXPECT_EQ(liste(dolu).size(), 1000);
  EXPECT_EQ(oku(dolu + "/x"), "dosya");
}

TEST(DosyaIslem, OgeSilmeDosyaKalanSatiriBirakir) {
  IslemOrtami o;
  const QString thumbs = o.ev.destek() + "/thumbs/yerel";
  const QString nobet = o.ev.yol() + "/nobet.jpg"; // nobody's file: survives everything
  yaz(nobet, "nobet");
  yaz(thumbs + "/a.jpg", "t");
  yaz(o.ev.yol() + "/disarida-thumb.jpg", "t");
  // Writes a row only, without a file, so that each case can decide what really lies at that path.
  const auto satir = [&](const QString &uuid, const QString &goreli, const QString &thumb) {
    auto c = OgelerCompanion::insert(uuid, o.kok, QFileInfo(goreli).fileName(), "resim", QDateTime::currentDateTime(),
                                     QDateTime::currentDateTime());
    c.goreliYol = goreli;
    c.cihazId = QString();
    c.thumbnailYolu = thumb;
    test::tamamla(o.db.ogeler().ogeKaydet(c));
    return o.satir(uuid);
  };
  yaz(o.kok + "/a.jpg", "a");
  yaz(o.kok + "/dolu-klasor.jpg/icinde", "x"); // a folder where the file should be: unlink fails
  QFile::link(nobet, o.kok + "/bag.jpg");
  const QString disari = o.ev.yol() + "/Disari"; // reached only through links
  yaz(disari + "/x.jpg", "x");
  yaz(disari + "/t.jpg", "t");
  QFile::link(disari, o.kok + "/alt");
  QFile::link(disari, thumbs + "/bag");
  struct Durum {
    const char *ne;
    Oge oge;
    bool silinir;
  };
  // The row is kept only when its file is still there after the attempt. A path that leaves the
  // watched folder, directly or through a link, counts as naming no file of ours: the row is
  // marked deleted and whatever lies there stays.
  const std::vector<Durum> durumlar = {
      {"file and its thumbnail", satir("a", "a.jpg", thumbs + "/a.jpg"), true},
      {"a link goes as a link", satir("bag", "bag.jpg", {}), true},
      {"thumbnail outside the thumbnail folder stays", satir("dt", "yok1.jpg", o.ev.yol() + "/disarida-thumb.jpg"),
       true},
      {"a relative path leaving the folder names no file", satir("kacan", "../nobet.jpg", {}), true},
      {"file already gone", satir("yok", "yok2.jpg", {}), true},
      {"file that can't be removed", satir("kalan", "dolu-klasor.jpg", {}), false},
      {"a file through a link to a folder elsewhere stays", satir("klasor-bag", "alt/x.jpg", {}), true},
      {"a thumbnail through a link out of the thumbnail folder stays",
       satir("thumb-bag", "yok3.jpg", thumbs + "/bag/t.jpg"), true},
  };
  std::vector<Oge> ogeler;
  for (const Durum &d : durumlar)
    ogeler.push_back(d.oge);
  // The result counts rows marked as deleted, not files removed: 7 of the 8 cases, all but the one
  // with a folder in the file's place.
  EXPECT_EQ(test::tamamla(o.servis.ogeleriSil(ogeler)), 7);
  for (const Durum &d : durumlar)
    EXPECT_EQ(o.satir(d.oge.uuid).silindi, d.silinir) << d.ne;
  EXPECT_FALSE(QFileInfo::exists(o.kok + "/a.jpg"));
  EXPECT_FALSE(QFileInfo::exists(thumbs + "/a.jpg"));
  EXPECT_FALSE(QFileInfo(o.kok + "/bag.jpg").isSymLink());
  EXPECT_EQ(oku(nobet), "nobet");
  EXPECT_TRUE(QFileInfo::exists(o.ev.yol() + "/disarida-thumb.jpg"));
  EXPECT_EQ(oku(o.kok + "/dolu-klasor.jpg/icinde"), "x");
  EXPECT_EQ(oku(disari + "/x.jpg"), "x");
  EXPECT_EQ(oku(disari + "/t.jpg"), "t");
}

TEST(DosyaIslem, KlasorTasimaReddedilenler) {
  IslemOrtami o;
  o.oge("a", "Tatil/a.jpg", 0);
  o.oge("b", "Tatil/alt/b.jpg", 0);
  const QString d = o.kok + "/Tatil";
  // This link lies outside the folder but leads into it, so comparing path texts alone would not
  // notice that the target is inside the source.
  QFile::link(d + "/alt", o.ev.yol() + "/alta-bag");
  // A second watched folder, in a folder of its own.
  auto c = KlasorlerCompanion::insert(o.ev.yol() + "/Ust/Izlenen");
  c.aktif = true;
  test::tamamla(o.db.klasorler().klasorEkle(c));
  QDir().mkpath(o.ev.yol() + "/Ust/Izlenen");
  // A snapshot of the whole home, compared after all refusals: it also shows that no target folder
  // was created for a move that was then refused.
  const QStringList once = agac(o.ev.yol());
  struct Durum {
    const char *ne;
    QString klasor, ust;
  };
  for (const auto &[ne, klasor, ust] : {
           Durum{"into itself", d, d},
           Durum{"into its child", d, d + "/alt"},
           Durum{"into a new folder below it", d, d + "/alt/yeni"},
           Durum{"through a link into it", d, o.ev.yol() + "/alta-bag"},
           Durum{"into its own parent", d, o.kok + "/"},
           Durum{"a watched folder", o.ev.yol() + "/Ust/Izlenen", o.kok},
           Durum{"a folder holding a watched folder", o.ev.yol() + "/Ust", o.kok},
           Durum{"a missing folder", o.kok + "/Yok", o.ev.yol()},
           Durum{"a link to a folder", o.ev.yol() + "/alta-bag", o.kok},
       })
    EXPECT_FALSE(test::tamamla(o.servis.klasoruTasi(klasor, ust))) << ne;
  EXPECT_EQ(agac(o.ev.yol()), once);
  EXPECT_EQ(o.satir("b").goreliYol, "Tatil/alt/b.jpg");

  // Every free name up to 999 taken at the new place.
  const QString dolu = o.ev.yol() + "/Dolu";
  QDir().mkpath(dolu + "/Tatil");
  // Together with the plain name these are 1000 taken names. The move has to fail with the source
  // whole, and it must not merge into the existing empty folder.
  for (int n = 1; n <= 999; ++n)
    QDir().mkpath(dolu + QStringLiteral("/Tatil (%1)").arg(n));
  EXPECT_FALSE(test::tamamla(o.servis.klasoruTasi(d, dolu)));
  EXPECT_EQ(oku(d + "/alt/b.jpg"), "Tatil/alt/b.jpg");
  EXPECT_TRUE(QDir(dolu + "/Tatil").isEmpty());
}

TEST(DosyaIslem, KlasorTasimaSatirlariYeniYereYazar) {
  IslemOrtami o;
  o.oge("a", "Tatil/a.jpg", 0);
  o.oge("b", "Tatil/alt/b.jpg", 0);
  o.oge("disari", "Baska/c.jpg", 0);
  QDir().mkpath(o.kok + "/Arsiv/Tatil");
  // A folder put at the free name right before the rename: the next number is taken.
  tasima_test::oncesi = [&](const QString &aday) {
    tasima_test::oncesi = nullptr;
    QDir().mkpath(aday);
  };
  // Tatil exists in the target, so Tatil (1) is tried first. The hook creates that folder just
  // before the rename, which must neither replace it nor give up, and the folder ends as Tatil
  // (2).
  EXPECT_TRUE(test::tamamla(o.servis.klasoruTasi(o.kok + "/Tatil", o.kok + "/Arsiv")));
  // The hook is shared by the whole process and would otherwise reach into later tests.
  tasima_test::oncesi = nullptr;
  EXPECT_TRUE(QDir(o.kok + "/Arsiv/Tatil (1)").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(o.kok + "/Tatil"));
  EXPECT_EQ(o.satir("b").klasorYolu, o.kok);
  EXPECT_EQ(o.satir("b").goreliYol, "Arsiv/Tatil (2)/alt/b.jpg");
  satirDosyayiAdlandirir(o.satir("a"), "Tatil/a.jpg");
  satirDosyayiAdlandirir(o.satir("b"), "Tatil/alt/b.jpg");
  EXPECT_EQ(o.satir("disari").goreliYol, "Baska/c.jpg");

  // Out of every watched folder: the row names the file by its own folder.
  const QString disari = o.ev.yol() + "/Disari";
  EXPECT_TRUE(test::tamamla(o.servis.klasoruTasi(o.kok + "/Arsiv/Tatil (2)", disari)));
  // Outside the watched folders there is no root to be relative to: the row's folder becomes the
  // one that holds the file, and its relative path becomes empty.
  const Oge b = o.satir("b");
  EXPECT_EQ(b.klasorYolu, disari + "/Tatil (2)/alt");
  EXPECT_EQ(b.goreliYol, "");
  satirDosyayiAdlandirir(b, "Tatil/alt/b.jpg");
  satirDosyayiAdlandirir(o.satir("a"), "Tatil/a.jpg");
}

// /dev/shm is another file system than the temporary folder: the move copies.
TEST(DosyaIslem, KlasorTasimaBaskaDosyaSistemindenKopyalar) {
  IslemOrtami o;
  QTemporaryDir shm("/dev/shm/kavilo-test-XXXXXX");
  ASSERT_TRUE(shm.isValid());
  struct stat kaynakSt {
  }, hedefSt{};
  ASSERT_EQ(::stat(QFile::encodeName(shm.path()).constData(), &kaynakSt), 0);
  ASSERT_EQ(::stat(QFile::encodeName(o.kok).constData(), &hedefSt), 0);
  // On a single file system a plain rename would do, and the copying path would go untested
  // without any sign of it.
  ASSERT_NE(kaynakSt.st_dev, hedefSt.st_dev) << "the test needs two file systems";
  const QString d = shm.path() + "/Gelen";
  yaz(d + "/a.jpg", "a");
  yaz(d + "/alt/b.jpg", "b");
  // A link to the root folder: it has to be recreated as a link, since following it would copy the
  // whole system.
  ASSERT_TRUE(QFile::link("/", d + "/kok-bag"));
  QFile::setPermissions(d + "/a.jpg", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The row's folder is the moved folder itself, which is not watched. After the move it has to be
  // rebased on the watched root, with "Gelen/" in front of its relative path.
  auto c =
      OgelerCompanion::insert("b", d, "b.jpg", "video", QDateTime::currentDateTime(), QDateTime::currentDateTime());
  c.goreliYol = QStringLiteral("alt/b.jpg");
  c.cihazId = QString();
  test::tamamla(o.db.ogeler().ogeKaydet(c));
  // A file that arrives in the source after the copy is not the copy's to remove.
  dosya_islem_test::kopyaSonrasi = [](const QString &kaynak) { yaz(kaynak + "/alt/gec.jpg", "gec"); };
  EXPECT_TRUE(test::tamamla(o.servis.klasoruTasi(d, o.kok)));
  dosya_islem_test::kopyaSonrasi = nullptr;
  EXPECT_EQ(agac(o.kok + "/Gelen"), QStringList({"a.jpg", "alt/", "alt/b.jpg", "kok-bag@"}));
  EXPECT_EQ(QFileInfo(o.kok + "/Gelen/kok-bag").symLinkTarget(), "/");
  EXPECT_EQ(QFileInfo(o.kok + "/Gelen/a.jpg").permissions() & QFile::ExeOwner, QFile::ExeOwner);
  // Only what was copied is removed from the source. The late file and the folder holding it stay,
  // and the move still counts as done.
  EXPECT_EQ(agac(d), QStringList({"alt/", "alt/gec.jpg"}));
  const Oge b = o.satir("b");
  EXPECT_EQ(b.klasorYolu, o.kok);
  EXPECT_EQ(b.goreliYol, "Gelen/alt/b.jpg");
  satirDosyayiAdlandirir(b, "b");

  // A copy that fails halfway (a write past the file-size limit, as on a full disk):
  // the partial target goes, the source and the rows stay.
  const QString d2 = shm.path() + "/Buyuk";
  yaz(d2 + "/kucuk.jpg", "k");
  // The file is 3 MiB and the limit set below is 2 MiB, so the small file can be copied while this
  // one fails partway.
  yaz(d2 + "/z/buyuk.mp4", QByteArray(3 << 20, 'b'));
  auto c2 = OgelerCompanion::insert("k", d2, "kucuk.jpg", "resim", QDateTime::currentDateTime(),
                                    QDateTime::currentDateTime());
  c2.cihazId = QString();
  test::tamamla(o.db.ogeler().ogeKaydet(c2));
  const QStringList once = agac(d2);
  rlimit eski{};
  ::getrlimit(RLIMIT_FSIZE, &eski);
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the service can handle.
  const auto eskiSinyal = ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit is kept, so the old value can be set again
  // afterwards.
  const rlimit sinir{rlim_t(2 << 20), eski.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &sinir), 0);
  // The result is stored and checked only after the limit and the signal handler are back, so that
  // they cover nothing but the move.
  const bool tasindi = test::tamamla(o.servis.klasoruTasi(d2, o.kok));
  ::setrlimit(RLIMIT_FSIZE, &eski);
  ::signal(SIGXFSZ, eskiSinyal);
  EXPECT_FALSE(tasindi);
  EXPECT_FALSE(QFileInfo::exists(o.kok + "/Buyuk"));
  EXPECT_EQ(agac(d2), once);
  EXPECT_EQ(oku(d2 + "/z/buyuk.mp4").size(), 3 << 20);
  EXPECT_EQ(o.satir("k").klasorYolu, d2);
}

TEST(DosyaIslem, KlasorSilme) {
  IslemOrtami o;
  const QString thumbs = o.ev.destek() + "/thumbs/yerel";
  const QString nobet = o.ev.yol() + "/nobet.jpg";
  yaz(nobet, "nobet");
  o.oge("a", "Sil/a.jpg", 0);
  o.oge("b", "Sil/alt/b.jpg", 0);
  o.oge("c", "Kal/c.jpg", 0);
  test::tamamla(o.db.ogeler().ogeThumbnailGuncelle("a", thumbs + "/a.jpg"));
  yaz(thumbs + "/a.jpg", "t");
  // Links inside the folder to be deleted, one to a file and one to a folder. They have to go as
  // links, with their targets untouched.
  ASSERT_TRUE(QFile::link(nobet, o.kok + "/Sil/bag.jpg"));
  ASSERT_TRUE(QFile::link(o.kok + "/Kal", o.kok + "/Sil/klasore-bag"));

  // A watched folder, or one holding one, is refused with nothing touched.
  const QStringList once = agac(o.ev.yol());
  // Three refusals: the watched root, a folder above it, and a link in place of a folder. The tree
  // is compared afterwards to show that nothing was deleted before the refusal.
  EXPECT_FALSE(test::tamamla(o.servis.klasoruSil(o.kok)));
  EXPECT_FALSE(test::tamamla(o.servis.klasoruSil(o.ev.yol())));
  EXPECT_FALSE(test::tamamla(o.servis.klasoruSil(o.kok + "/Sil/bag.jpg")));
  EXPECT_EQ(agac(o.ev.yol()), once);
  EXPECT_FALSE(o.satir("a").silindi);

  EXPECT_TRUE(test::tamamla(o.servis.klasoruSil(o.kok + "/Sil")));
  EXPECT_FALSE(QFileInfo::exists(o.kok + "/Sil"));
  // The thumbnail is named only by the item's row and lies outside the deleted folder, so it has
  // to be removed separately.
  EXPECT_FALSE(QFileInfo::exists(thumbs + "/a.jpg"));
  EXPECT_TRUE(o.satir("a").silindi);
  EXPECT_TRUE(o.satir("b").silindi);
  EXPECT_FALSE(o.satir("c").silindi);
  EXPECT_EQ(oku(nobet), "nobet");
  EXPECT_EQ(oku(o.kok + "/Kal/c.jpg"), "Kal/c.jpg");
  // Gone already: true, nothing to do.
  EXPECT_TRUE(test::tamamla(o.servis.klasoruSil(o.kok + "/Sil")));
}

// A read-only subfolder, deleted as an ordinary user: its files stay, and so do their
// live rows; the rest goes.
TEST(DosyaIslem, KlasorSilmeSaltOkunurAltKlasor) {
  IslemOrtami o;
  const uid_t kimse = 65534;
  o.oge("a", "Sil/a.jpg", 0);
  o.oge("k", "Sil/kilitli/k.jpg", 0);
  const QString d = o.kok + "/Sil";
  // The user may reach the tree and the database's folder (for the journal).
  for (const QString &y : {o.ev.yol(), o.kok})
    ASSERT_EQ(::chmod(QFile::encodeName(y).constData(), 0777), 0);
  // The ordinary user has to own the tree to be able to delete in it, and giving files away like
  // this needs root.
  for (const QString &y : {d, d + "/a.jpg", d + "/kilitli", d + "/kilitli/k.jpg"})
    ASSERT_EQ(::chown(QFile::encodeName(y).constData(), kimse, kimse), 0);
  // Removing a file needs write permission on its folder, not on the file. Root is not bound by
  // that, which is why the deletion runs as another user.
  ASSERT_EQ(::chmod(QFile::encodeName(d + "/kilitli").constData(), 0555), 0);
  // Starts as true so that the check for false can only pass on a value the service returned.
  bool silindi = true;
  {
    // The block ends the switch before the checks and the cleanup, which run as root again, and it
    // does so on a failed ASSERT as well.
    EtkinKullanici kullanici(kimse);
    ASSERT_TRUE(kullanici.tamam());
    silindi = test::tamamla(o.servis.klasoruSil(d));
  }
  // False because something stayed behind. It doesn't mean that nothing happened: the deletable
  // file is gone and its row is marked, so rows and files agree even after a partial deletion.
  EXPECT_FALSE(silindi);
  EXPECT_FALSE(QFileInfo::exists(d + "/a.jpg"));
  EXPECT_TRUE(o.satir("a").silindi);
  EXPECT_EQ(oku(d + "/kilitli/k.jpg"), "Sil/kilitli/k.jpg");
  EXPECT_FALSE(o.satir("k").silindi);
}

TEST(DosyaIslem, KlasorIceriginiBirlestirme) {
  IslemOrtami o;
  const QString s = o.ev.yol() + "/Eski";
  const QString t = o.ev.yol() + "/Yeni";
  auto kc = KlasorlerCompanion::insert(s);
  kc.aktif = true;
  test::tamamla(o.db.klasorler().klasorEkle(kc));
  const auto satir = [&](const QString &uuid, const QString &goreli) {
    yaz(s + "/" + goreli, goreli.toUtf8());
    auto c = OgelerCompanion::insert(uuid, s, QFileInfo(goreli).fileName(), "resim", QDateTime::currentDateTime(),
                                     QDateTime::currentDateTime());
    c.goreliYol = goreli;
    c.cihazId = QString();
    test::tamamla(o.db.ogeler().ogeKaydet(c));
  };
  satir("a", "a.jpg");
  satir("b", "alt/b.jpg");
  satir("c", "alt/c.jpg");
  QDir().mkpath(s + "/bos/daha-bos");
  ASSERT_TRUE(QFile::link(o.kok, s + "/kok-bag"));
  yaz(t + "/a.jpg", "hedefte");
  auto ic = IletisimKayitlariCompanion::insert("m1", "esli", "gelen", "", "dosya", "tamam",
                                               QDateTime::currentDateTime(), QDateTime::currentDateTime());
  ic.tasinanYol = s + "/alt/b.jpg";
  test::tamamla(o.db.iletisim().iletisimKaydet(ic));

  // Refused: into itself, into a folder in it, from a missing folder.
  for (const auto &[k, h] : {std::pair{s, s}, std::pair{s, s + "/alt/x"}, std::pair{s + "/yok", t}})
    EXPECT_EQ(test::tamamla(o.servis.klasorIceriginiTasi(k, h)), 0) << h.toStdString();

  // The first free name for c.jpg is taken right before the move: the next one.
  tasima_test::oncesi = [&](const QString &aday) {
    // Matches the first candidate only. The next one ends in "c (1).jpg", so it stays free and the
    // search can finish.
    if (aday.endsWith("/c.jpg"))
      yaz(aday, "araya-giren");
  };
  // Counts a.jpg, b.jpg, c.jpg and the link. Folders are not counted, and the empty ones are not
  // carried over but vanish with the source.
  EXPECT_EQ(test::tamamla(o.servis.klasorIceriginiTasi(s, t)), 4);
  tasima_test::oncesi = nullptr;
  EXPECT_FALSE(QFileInfo::exists(s));
  // Folders of the same name are merged, so alt keeps its name, while files whose name is taken
  // get a number: a.jpg of the source arrives as a (1).jpg beside the target's own.
  EXPECT_EQ(agac(t),
            QStringList({"a (1).jpg", "a.jpg", "alt/", "alt/b.jpg", "alt/c (1).jpg", "alt/c.jpg", "kok-bag@"}));
  EXPECT_EQ(oku(t + "/a.jpg"), "hedefte");
  EXPECT_EQ(oku(t + "/alt/c.jpg"), "araya-giren");
  for (const auto &[uuid, icerik] :
       {std::pair{"a", "a.jpg"}, std::pair{"b", "alt/b.jpg"}, std::pair{"c", "alt/c.jpg"}}) {
    const Oge g = o.satir(uuid);
    EXPECT_EQ(g.klasorYolu, t) << uuid;
    satirDosyayiAdlandirir(g, icerik);
  }
  EXPECT_EQ(o.satir("a").goreliYol, "a (1).jpg");
  // The message's record of the moved file follows it too, not only the item rows.
  EXPECT_EQ(test::tamamla(o.db.iletisim().iletisimKaydiGetir("m1"))->tasinanYol, t + "/alt/b.jpg");
  QStringList yollar;
  for (const Klasor &k : test::tamamla(o.db.klasorler().tumKlasorler()))
    yollar << k.yol + (k.aktif ? "" : " (kapalı)");
  yollar.sort();
  // The target was not watched before, so the source's row was turned into the target's and the
  // old path is gone from the list.
  EXPECT_EQ(yollar, QStringList({o.kok, t}));

  // Into a folder that is watched already: the source's row is switched off, no second
  // row, and the items belong to the target.
  satir("d", "d.jpg");
  // The first merge left no row for the source folder, so it has to be added again. The folder
  // itself came back when the item above was written.
  auto yeniden = KlasorlerCompanion::insert(s);
  yeniden.aktif = true;
  test::tamamla(o.db.klasorler().klasorEkle(yeniden));
  EXPECT_EQ(test::tamamla(o.servis.klasorIceriginiTasi(s, o.kok)), 1);
  yollar.clear();
  for (const Klasor &k : test::tamamla(o.db.klasorler().tumKlasorler()))
    yollar << k.yol + (k.aktif ? "" : " (kapalı)");
  yollar.sort();
  EXPECT_EQ(yollar, QStringList({s + " (kapalı)", o.kok, t}));
  EXPECT_EQ(o.satir("d").klasorYolu, o.kok);
  satirDosyayiAdlandirir(o.satir("d"), "d.jpg");
}

// The rows can't be written: the folder goes back (the copy goes), the error reaches the
// caller, and every row still names its file.
TEST(DosyaIslem, KlasorTasimaSatirYazilamazsaGeriDoner) {
  IslemOrtami o;
  QTemporaryDir shm("/dev/shm/kavilo-test-XXXXXX");
  ASSERT_TRUE(shm.isValid());
  // The trigger makes every update of an item row fail, while inserts still work. That is why the
  // rows below can be added after it and only the service's own update is stopped.
  test::tamamla(o.db.calistir([](vt::SqlBaglantisi &b) {
    b.calistir(
        QStringLiteral("CREATE TRIGGER kilit BEFORE UPDATE ON ogeler BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
  }));
  // One round for each way of moving: below the watched root the folder is renamed and has to be
  // renamed back, from the other file system it is copied and the copy has to be deleted.
  for (const QString &kok : {o.kok, shm.path()}) {
    const QString d = kok + "/Tasinan";
    yaz(d + "/alt/a.jpg", "a");
    // Each round needs an id of its own, since saving the same id again could require an update
    // and run into the trigger.
    const QString uuid = "u" + QString::number(qHash(kok));
    auto c =
        OgelerCompanion::insert(uuid, d, "a.jpg", "resim", QDateTime::currentDateTime(), QDateTime::currentDateTime());
    c.goreliYol = QStringLiteral("alt/a.jpg");
    c.cihazId = QString();
    test::tamamla(o.db.ogeler().ogeKaydet(c));
    const QString hedef = o.ev.yol() + "/Hedef";
    EXPECT_THROW(test::tamamla(o.servis.klasoruTasi(d, hedef)), std::exception) << kok.toStdString();
    EXPECT_EQ(agac(d), QStringList({"alt/", "alt/a.jpg"})) << kok.toStdString();
    // The target folder may stay behind, but empty. A missing folder gives the same empty list, so
    // both are accepted.
    EXPECT_EQ(agac(hedef), QStringList()) << kok.toStdString();
    satirDosyayiAdlandirir(o.satir(uuid), "a");
  }
}
