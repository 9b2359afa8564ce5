// The file browser's selection and operations on a real tree and database: the protected
// folders, the selection bar, delete, paste, drag-move and new folder over bad inputs
// (listings and rows compared before and after), pinning past the limit, and where a
// file opens.

#include "ekranlar/klasor_gezgini_test_yardim.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/gezgin/klasor_gezgini_secim.h"
#include "indeks/tam_yenileme_servisi.h"
#include "servisler/gezgin_sabit_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

// Missing parent folders are made first, so a test can name a deep path directly. WriteOnly
// truncates, so a second write to the same path replaces the old bytes. The failed assertion
// returns from this helper alone: the calling test goes on, marked as failed.
void yazMetin(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

// A missing or unreadable file gives the marker "<yok>" instead of empty bytes, so a comparison
// can tell a file that is gone from one that is empty.
QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

// Every path below `kok` (links not followed) with its bytes, or "->target" for a link.
QMap<QString, QByteArray> agacDokumu(const QString &kok) {
  // A map keeps the dump sorted and comparable with ==, which covers names and contents at once.
  // Tests take one dump before an operation, edit it into the expected state and compare it with a
  // second dump.
  QMap<QString, QByteArray> r;
  // Hidden brings in dot files and System brings in links whose target is gone; without them such
  // leftovers would escape the comparison.
  QDirIterator it(kok, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString y = it.next();
    const QFileInfo fi(y);
    // Keys are relative to `kok`: with the root "/d", "/d/Tasima/ic" becomes "Tasima/ic". The
    // extra 1 drops the slash, so `kok` must not end with one.
    const QString g = y.mid(kok.size() + 1);
    // The link test has to come first, because isDir() follows links: a link to the home folder
    // would otherwise be recorded as an ordinary folder, and replacing the link with a real folder
    // would go unnoticed.
    if (fi.isSymLink())
      r.insert(g, "->" + fi.symLinkTarget().toUtf8());
    else if (fi.isDir())
      r.insert(g + u'/', {});
    else
      r.insert(g, oku(y));
  }
  return r;
}

// The shared starting point of the operation tests: a small drive holding a watched, indexed
// photo, a nested mount point, a folder with a subfolder, loose files and a link to the home
// folder. The tree exists before any screen is opened on it, so the first listing already shows
// it. Most tables build a new one per case, since the operations change both disk and database.
struct IslemOrtami : GezginOrtami {
  QString resimler = kok + u"/Resimler"_s;
  IslemOrtami() {
    // The pin service is static and keeps what it is given beyond this object's constructor, so
    // the destructor has to take it back.
    GezginSabitServisi::depoAyarla(&depo);
    // A second mount point inside the drive.
    BagliBirim m;
    // Only the drive list says this is a mount; on disk Montaj is an ordinary folder. Its
    // protection is therefore tested without mounting anything, and a wrong delete would really
    // remove m.txt.
    m.kok = kok + u"/Montaj"_s;
    m.tur = u"ext4"_s;
    m.aygit = u"/dev/sahte2"_s;
    suruculer.liste << m;
    QDir().mkpath(m.kok);
    yazMetin(m.kok + u"/m.txt"_s, "m");
    // The watched folder lies one level down: Resimler holds it.
    auto c = KlasorlerCompanion::insert(resimler + u"/2024"_s);
    c.aktif = true;
    tamamla(vt.klasorler().klasorEkle(c));
    yazMetin(resimler + u"/2024/a.jpg"_s, "foto-a");
    const QDateTime t(QDate(2024, 5, 1), QTime(12, 0));
    // Folder path and file name of the row together give the file just written,
    // Resimler/2024/a.jpg. That match lets the browser resolve the listed file to "r1", and later
    // lets the tests see whether the row followed the file.
    auto o = OgelerCompanion::insert(u"r1"_s, resimler + u"/2024"_s, u"a.jpg"_s, u"resim"_s, t, t);
    o.goreliYol = u"a.jpg"_s;
    tamamla(vt.ogeler().ogeKaydet(o));
    QDir().mkpath(kok + u"/Tasima/ic"_s);
    yazMetin(kok + u"/Tasima/ic/t.txt"_s, "t");
    yazMetin(kok + u"/b.txt"_s, "b");
    yazMetin(kok + u"/gidecek.txt"_s, "g");
    yazMetin(ev.yol() + u"/evde.txt"_s, "ev");
    // The link leads out of the drive to the folder holding evde.txt. An operation that followed
    // it instead of handling the link itself would damage that file, which the delete and move
    // tests read afterwards.
    [[maybe_unused]] int r = ::symlink(ev.yol().toUtf8().constData(), (kok + u"/evlink"_s).toUtf8().constData());
  }
  // The derived destructor runs before the base members are destroyed, so the static service lets
  // go of `depo` while it still exists.
  ~IslemOrtami() { GezginSabitServisi::depoAyarla(nullptr); }

  // The row of a listed entry by its last segment.
  static int satir(KlasorGezginiEkrani &e, const QString &ad) {
    // Rows count folders first and files after them: with 3 folders, the file at index 1 is row 4.
    // The number holds only for the present listing, so tests look it up again before each use
    // instead of keeping it.
    const gezgin::Model &m = e.model();
    for (std::size_t i = 0; i < m.klasorlar.size(); ++i)
      if (gezgin::sonParca(m.klasorlar[i].yol) == ad)
        return int(i);
    for (std::size_t i = 0; i < m.dosyalar.size(); ++i)
      if (gezgin::sonParca(m.dosyalar[i].yol) == ad)
        return int(m.klasorlar.size() + i);
    // This failure does not stop the test; the caller carries on with -1, and the message names
    // the entry that was expected.
    ADD_FAILURE() << "listede yok: " << ad.toStdString();
    return -1;
  }
  static void sec(KlasorGezginiEkrani &e, const QStringList &adlar) {
    // secimAc toggles. Naming an entry that is already selected therefore takes it out of the
    // selection, which some tests use on purpose.
    for (const QString &a : adlar)
      e.secimAc(satir(e, a));
  }
  static QDialog *dialog(KlasorGezginiEkrani &e, const char *ad) {
    QDialog *d = nullptr;
    // The dialog is made by a coroutine started just before, so it may not exist yet. The wait
    // lasts up to 3000 ms; null comes back when no dialog of that name turned up.
    bekleKadar([&] { return (d = e.findChild<QDialog *>(QString::fromLatin1(ad))) && d->isVisible(); }, 3000);
    return d;
  }
  static QString bildirim(const KlasorGezginiEkrani &e) {
    const KisaBildirim *b = KisaBildirim::gorunen(&e);
    // No visible notification gives an empty string, so "nothing was reported" can be compared
    // like any other text.
    return b ? b->text() : QString();
  }
  // Runs `is`, answering its dialog with button `dugme` (none: no dialog), until the
  // operation reports its end.
  static void calistir(KlasorGezginiEkrani &e, const std::function<QCoro::Task<void>()> &is,
                       const char *dialogAdi = nullptr, const char *dugme = "onay",
                       const std::function<void()> &dialogdaIken = {}) {
    // The flag is connected before the operation starts, because one that needs no dialog may
    // finish during the start itself and its signal would be missed. The single-shot connection
    // keeps later operations on the same screen from writing to this local.
    bool bitti = false;
    QObject::connect(
        &e, &KlasorGezginiEkrani::islemBitti, &e, [&] { bitti = true; }, Qt::SingleShotConnection);
    arkaPlandaBaslat(is(), u"test"_s);
    if (dialogAdi) {
      QDialog *d = dialog(e, dialogAdi);
      ASSERT_TRUE(d) << dialogAdi;
      // The callback runs while the question is open and before the answer, the moment at which a
      // test can change the disk behind the screen or inspect the dialog.
      if (dialogdaIken)
        dialogdaIken();
      d->findChild<QPushButton *>(QString::fromLatin1(dugme))->click();
    }
    ASSERT_TRUE(bekleKadar([&] { return bitti; }));
    // An operation changes the folder, so the listing is awaited as well; row numbers looked up by
    // the caller afterwards then belong to the new state.
    bekle(e);
  }
  // The result is dereferenced unchecked, so the row must exist. A deletion shows as the `silindi`
  // flag on the row read here.
  Oge satirOku(const QString &uuid) { return *tamamla(vt.ogeler().ogeGetir(uuid)); }
};

} // namespace

TEST(KlasorGezginiIslem, KorunanKlasorler) {
  // The four arguments are the watched folders, the mount points, the home folder and the sync
  // folder. Only strings are compared, so none of these paths has to exist. The trailing slash of
  // "/data/foto/" is deliberate input: the table expects "/data/foto" to match it.
  const gezgin::Koruma k = gezgin::korumaKur({u"/home/u/Resimler/2024"_s, u"/data/foto/"_s},
                                             {u"/"_s, u"/mnt/disk"_s, u"/proc"_s}, u"/home/u"_s, u"/home/u/Esitle"_s);
  struct Durum {
    const char *yol;
    bool korumali;
  };
  // Watched folders protect themselves and the folders above them, as "/data" shows, but not what
  // lies inside. A mount protects only itself: "/mnt" stays free though "/mnt/disk" is a mount.
  // Paths are cleaned first, so "/home/u/a/../Resimler" counts as "/home/u/Resimler", which holds
  // a watched folder. Matching goes by whole segments and by case: "/home/u/Resimler2" and
  // "/HOME/U" are free.
  for (const Durum &d :
       {Durum{"/", true}, Durum{"/home/u", true}, Durum{"/home/u/", true}, Durum{"/home/u/./Resimler", true},
        Durum{"/home", true}, Durum{"/home/u/Resimler/2024", true}, Durum{"/home/u/Resimler/2024/alt", false},
        Durum{"/home/u/Resimler2", false}, Durum{"/home/u/Resimler/2023", false}, Durum{"/mnt/disk", true},
        Durum{"/mnt", false}, Durum{"/mnt/disk/x", false}, Durum{"/proc", true}, Durum{"/home/u/Esitle", true},
        Durum{"/home/u/Esitle/alt", false}, Durum{"/data", true}, Durum{"/data/foto", true},
        Durum{"/home/u/a/../Resimler", true}, Durum{"/HOME/U", false}})
    EXPECT_EQ(gezgin::korumali(QString::fromUtf8(d.yol), k), d.korumali) << d.yol;
  // Without a sync folder nothing more is protected; a relative one is ignored.
  EXPECT_EQ(gezgin::korumaKur({}, {}, u"/home/u"_s, std::nullopt).sabit, (QStringList{u"/"_s, u"/home/u"_s}));
  EXPECT_EQ(gezgin::korumaKur({}, {}, u"/home/u"_s, u"."_s).sabit, (QStringList{u"/"_s, u"/home/u"_s}));
}

// The rules are checked twice: as a table on the plain function that derives the bar's state from
// a folder count and files, then on a real screen, where the selection also has to cope with files
// that disappear.
TEST(KlasorGezginiIslem, SecimCubugu) {
  auto oge = [](const char *ad) { return sentetikOge(u"/x/"_s + QString::fromUtf8(ad), u"resim"_s); };
  struct Durum {
    const char *ad;
    int klasor;
    std::vector<Oge> dosyalar;
    const char *baslik;
    bool sabitle, cikart, dosyaEylemi, sil;
  };
  // Pinning needs exactly one folder and no file, extracting exactly one archive and nothing else.
  // File actions need at least one file, deleting at least one entry of either kind. So one
  // archive plus one folder reads "2 seçili" and loses both pin and extract, but keeps the file
  // actions.
  const Durum durumlar[] = {
      {"boş", 0, {}, "0 seçili", false, false, false, false},
      {"bir klasör", 1, {}, "1 seçili", true, false, false, true},
      {"iki klasör", 2, {}, "2 seçili", false, false, false, true},
      {"iki dosya bir klasör", 1, {oge("a.jpg"), oge("b.jpg")}, "3 seçili", false, false, true, true},
      {"bir arşiv", 0, {oge("a.zip")}, "1 seçili", false, true, true, true},
      {"arşiv ve klasör", 1, {oge("a.zip")}, "2 seçili", false, false, true, true},
      {"arşiv olmayan", 0, {oge("a.jpg")}, "1 seçili", false, false, true, true},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const gezgin::SecimCubugu c = gezgin::secimCubugu(d.klasor, d.dosyalar);
    EXPECT_EQ(c.baslik, QString::fromUtf8(d.baslik));
    EXPECT_EQ(c.sabitle, d.sabitle);
    EXPECT_EQ(c.cikart, d.cikart);
    EXPECT_EQ(c.dosyaEylemi, d.dosyaEylemi);
    EXPECT_EQ(c.sil, d.sil);
  }

  // On the screen: two files and a folder; a selected unindexed file removed meanwhile
  // is not counted and takes part in nothing.
  IslemOrtami o;
  auto e = o.ac(QFile::encodeName(o.kok));
  IslemOrtami::sec(*e, {u"b.txt"_s, u"gidecek.txt"_s, u"Tasima"_s});
  auto *baslik = e->secimCubugu()->findChild<QLabel *>(u"gezgin_secim_baslik"_s);
  auto dugme = [&](const char *ad) { return e->secimCubugu()->findChild<QToolButton *>(QString::fromLatin1(ad)); };
  EXPECT_TRUE(e->secimCubugu()->isVisible());
  EXPECT_EQ(baslik->text(), u"3 seçili"_s);
  EXPECT_FALSE(dugme("gezgin_sabitle")->isVisible());
  EXPECT_TRUE(dugme("gezgin_kes")->isEnabled());
  // The screen is not told about the removal. The next toggle recomputes the title: of 3 selected,
  // Tasima is switched off and gidecek.txt no longer exists, which leaves 1.
  ASSERT_TRUE(QFile::remove(o.kok + u"/gidecek.txt"_s));
  e->secimAc(IslemOrtami::satir(*e, u"Tasima"_s)); // off
  EXPECT_EQ(baslik->text(), u"1 seçili"_s);
  ASSERT_EQ(e->seciliOgeleriCoz().size(), 1u);
  // A file without an index row gets an item made on the spot, whose id is "gezgin:" followed by
  // its path.
  EXPECT_EQ(e->seciliOgeleriCoz()[0].uuid, u"gezgin:"_s + o.kok + u"/b.txt"_s);
  // One folder alone: pin shown, file actions present but disabled.
  e->secimiKapat();
  EXPECT_FALSE(e->secimCubugu()->isVisible());
  EXPECT_TRUE(e->seciliDosyalar().isEmpty());
  IslemOrtami::sec(*e, {u"Tasima"_s});
  EXPECT_TRUE(dugme("gezgin_sabitle")->isVisible());
  for (const char *ad : {"gezgin_paylas", "gezgin_kes", "gezgin_kopyala"}) {
    EXPECT_TRUE(dugme(ad)->isVisible()) << ad;
    EXPECT_FALSE(dugme(ad)->isEnabled()) << ad;
  }
  EXPECT_TRUE(dugme("gezgin_sil")->isEnabled());
  // While selecting, a tap toggles, and a back request ends the selection only.
  e->dokun(IslemOrtami::satir(*e, u"b.txt"_s));
  EXPECT_EQ(baslik->text(), u"2 seçili"_s);
  EXPECT_TRUE(o.disariAcilan.isEmpty());
  // True means the request was used up. The stack still holds its single folder, so the same
  // request did not also leave the page.
  EXPECT_TRUE(e->geriYakala());
  EXPECT_FALSE(e->secimModu());
  EXPECT_EQ(e->yigin().size(), 1);
}

TEST(KlasorGezginiIslem, Silme) {
  struct Durum {
    const char *ad;
    QStringList secilen;
    const char *dugme;
    QStringList giden; // entries of the drive that go
    QString bildirimAnahtari;
    int sayi;
  };
  // `giden` lists what is absent afterwards, whoever removed it: gidecek.txt is there although the
  // test itself deletes it. `sayi` is the number in the notification: of Resimler, Montaj and
  // evlink two are protected, giving 2; of the two files in the last case one was already gone,
  // giving 1.
  const Durum durumlar[] = {
      {"vazgeç", {u"b.txt"_s, u"Tasima"_s}, "iptal", {}, {}, 0},
      {"dosya ve klasör",
       {u"b.txt"_s, u"Tasima"_s},
       "onay",
       {u"b.txt"_s, u"Tasima/"_s, u"Tasima/ic/"_s, u"Tasima/ic/t.txt"_s},
       {},
       0},
      // The drive's own mount point inside it and the folder holding the watched one
      // stay; the link to the home folder goes as a link.
      {"korunanlar ve bağlantı",
       {u"Resimler"_s, u"Montaj"_s, u"evlink"_s},
       "onay",
       {u"evlink"_s},
       u"gezgin_korumali_atlandi"_s,
       2},
      {"arada silinen dosya",
       {u"gidecek.txt"_s, u"b.txt"_s},
       "onay",
       {u"b.txt"_s, u"gidecek.txt"_s},
       u"gezgin_islem_eksik"_s,
       1},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    IslemOrtami o;
    auto e = o.ac(QFile::encodeName(o.kok));
    IslemOrtami::sec(*e, d.secilen);
    // Taken before the question opens, so gidecek.txt is still in it and has to be struck out
    // through `giden` like the entries removed by the operation.
    const QMap<QString, QByteArray> once = agacDokumu(o.kok);
    // Another program removes a selected file while the question is shown.
    IslemOrtami::calistir(
        *e, [&] { return e->sil(); }, "onayDialogu", d.dugme,
        [&] {
          if (d.secilen.contains(u"gidecek.txt"_s))
            QFile::remove(o.kok + u"/gidecek.txt"_s);
        });
    QMap<QString, QByteArray> beklenen = once;
    for (const QString &g : d.giden)
      beklenen.remove(g);
    // Comparing whole trees catches both directions: an entry removed that should have stayed, and
    // a stray one left behind on the drive.
    EXPECT_EQ(agacDokumu(o.kok), beklenen);
    // The home folder behind the link is untouched.
    EXPECT_EQ(oku(o.ev.yol() + u"/evde.txt"_s), "ev");
    EXPECT_FALSE(o.satirOku(u"r1"_s).silindi);
    // The string_view makes this a comparison of text; two plain char pointers would be compared
    // by address.
    EXPECT_EQ(e->secimModu(), std::string_view(d.dugme) == "iptal"); // a refusal keeps the selection
    EXPECT_EQ(IslemOrtami::bildirim(*e), d.bildirimAnahtari.isEmpty()
                                             ? QString()
                                             : AppL10n::t(d.bildirimAnahtari, {{u"sayi"_s, QString::number(d.sayi)}}));
  }
}

TEST(KlasorGezginiIslem, KopyalaKesYapistir) {
  struct Durum {
    const char *ad;
    bool kes;
    bool dolu;          // the target holds a.jpg … a (999).jpg
    bool ayniYer;       // pasted into the folder it came from
    QString beklenenAd; // "" when nothing new comes
    int eksik;
  };
  // The target already holds a.jpg, so the pasted file takes the next free number, "a (1).jpg".
  // With 1 to 999 all taken no further name is tried and the file counts as 1 missing. Pasting
  // into the source folder likewise adds nothing and counts 1.
  const Durum durumlar[] = {
      {"kopya", false, false, false, u"a (1).jpg"_s, 0},
      {"kesme", true, false, false, u"a (1).jpg"_s, 0},
      {"dolu hedef", false, true, false, {}, 1},
      {"kendi klasörü", false, false, true, {}, 1},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    IslemOrtami o;
    // The target is filled before the screen opens, so that Hedef appears in the first listing and
    // can be tapped later.
    const QString hedef = o.kok + u"/Hedef"_s;
    yazMetin(hedef + u"/a.jpg"_s, "hedefteki");
    if (d.dolu)
      for (int n = 1; n <= 999; ++n)
        yazMetin(hedef + u"/a (%1).jpg"_s.arg(n), "dolu");
    auto e = o.ac(QFile::encodeName(o.kok));
    // Each tap enters one level, and the next row can be looked up only after that level has been
    // listed, hence the wait inside the loop.
    for (const QString &ad : {u"Resimler"_s, u"2024"_s}) {
      e->dokun(IslemOrtami::satir(*e, ad));
      ASSERT_TRUE(GezginOrtami::bekle(*e));
    }
    // The file is listed first and its index row is attached later. Selecting before that would
    // resolve to a made-up "gezgin:" item instead of "r1", and the check that the row follows the
    // file would lose its meaning.
    ASSERT_TRUE(bekleKadar([&] { return !e->model().dosyalar.empty() && e->model().dosyalar[0].oge; }));
    IslemOrtami::sec(*e, {u"a.jpg"_s});
    ASSERT_EQ(e->seciliOgeleriCoz().size(), 1u);
    EXPECT_EQ(e->seciliOgeleriCoz()[0].uuid, u"r1"_s); // the indexed row, not a synthetic item
    d.kes ? e->kes() : e->kopyala();
    EXPECT_FALSE(e->secimModu());
    ASSERT_TRUE(e->pano());
    EXPECT_EQ(e->pano()->kes, d.kes);
    if (!d.ayniYer) {
      // Two steps, from 2024 to Resimler and from there to the drive, where Hedef is listed.
      e->geriYakala();
      e->geriYakala(); // at the drive
      ASSERT_TRUE(GezginOrtami::bekle(*e));
    }
    // The clipboard survives walking, and the paste button shows in a folder.
    ASSERT_TRUE(e->pano());
    auto *yapistir = e->findChild<QToolButton *>(u"gezgin_yapistir"_s);
    if (!d.ayniYer) {
      e->dokun(IslemOrtami::satir(*e, u"Hedef"_s));
      ASSERT_TRUE(GezginOrtami::bekle(*e));
    }
    EXPECT_TRUE(yapistir->isVisible());
    const QString klasor = d.ayniYer ? o.resimler + u"/2024"_s : hedef;
    const QMap<QString, QByteArray> once = agacDokumu(klasor);
    IslemOrtami::calistir(*e, [&] { return e->yapistir(); });
    QMap<QString, QByteArray> beklenen = once;
    // Only the new name is added to the expected tree. The existing a.jpg stays in it with the
    // bytes "hedefteki", so an overwrite would fail the comparison.
    if (!d.beklenenAd.isEmpty())
      beklenen.insert(d.beklenenAd, "foto-a");
    EXPECT_EQ(agacDokumu(klasor), beklenen);
    const Oge r = o.satirOku(u"r1"_s);
    // A cut moves the file and its row together: "r1" keeps its id and now points to the new
    // folder and name, and the clipboard is emptied. A copy leaves source and row as they were and
    // keeps the clipboard, so it can be pasted again.
    if (d.kes) {
      EXPECT_FALSE(QFile::exists(o.resimler + u"/2024/a.jpg"_s));
      EXPECT_EQ(r.klasorYolu + u'/' + r.dosyaAdi, hedef + u"/a (1).jpg"_s);
      EXPECT_FALSE(e->pano());
      EXPECT_FALSE(yapistir->isVisible());
    } else {
      EXPECT_EQ(oku(o.resimler + u"/2024/a.jpg"_s), "foto-a");
      EXPECT_EQ(r.klasorYolu, o.resimler + u"/2024"_s);
      EXPECT_TRUE(e->pano());
      EXPECT_TRUE(yapistir->isVisible());
    }
    EXPECT_EQ(IslemOrtami::bildirim(*e),
              d.eksik ? AppL10n::t(u"gezgin_islem_eksik"_s, {{u"sayi"_s, QString::number(d.eksik)}}) : QString());
  }
}

TEST(KlasorGezginiIslem, SurukleTasi) {
  struct Durum {
    const char *ad;
    QStringList secilen; // selected before the drag (empty: the dragged entry alone)
    QString suruklenen;
    QString hedef;
    bool birakilir;
    QStringList gidenler; // top entries of the drive that leave it
    QString yeniYer;      // an entry expected in the target afterwards
    QString bildirimAnahtari;
    int sayi;
  };
  // The drop check refuses a folder onto itself but lets Tasima onto Tasima/ic through; the move
  // then finds it impossible, changes nothing and reports 1. In the third case the drag starts on
  // Tasima but carries the whole selection, so the protected Resimler is skipped and counted while
  // Tasima still moves.
  const Durum durumlar[] = {
      {"kendi üstüne", {}, u"Tasima"_s, u"Tasima"_s, false, {}, {}, {}, 0},
      {"kendi alt klasörüne", {}, u"Tasima"_s, u"Tasima/ic"_s, true, {}, {}, u"gezgin_islem_eksik"_s, 1},
      {"korunanla birlikte",
       {u"Tasima"_s, u"Resimler"_s},
       u"Tasima"_s,
       u"Hedef"_s,
       true,
       {u"Tasima"_s},
       u"Tasima/ic/t.txt"_s,
       u"gezgin_korumali_atlandi"_s,
       1},
      {"bağlantı bağlantı olarak", {}, u"evlink"_s, u"Hedef"_s, true, {u"evlink"_s}, u"evlink"_s, {}, 0},
      {"dosya", {}, u"b.txt"_s, u"Hedef"_s, true, {u"b.txt"_s}, u"b.txt"_s, {}, 0},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    IslemOrtami o;
    QDir().mkpath(o.kok + u"/Hedef"_s);
    auto e = o.ac(QFile::encodeName(o.kok));
    IslemOrtami::sec(*e, d.secilen);
    // The payload is taken from the row under the drag after the selection is made, since the
    // selection decides whether one entry or several travel.
    const KlasorGezginiEkrani::SuruklenenYuk yuk = e->surukleYuku(IslemOrtami::satir(*e, d.suruklenen));
    const QString hedef = o.kok + u'/' + d.hedef;
    EXPECT_EQ(KlasorGezginiEkrani::birakilabilir(yuk, hedef), d.birakilir);
    if (!d.birakilir)
      continue;
    const QMap<QString, QByteArray> once = agacDokumu(o.kok);
    IslemOrtami::calistir(*e, [&] { return e->yukuTasi(yuk, hedef); });
    const QMap<QString, QByteArray> sonra = agacDokumu(o.kok);
    // Only entries that existed before are walked: each is either gone with its moved parent or
    // present with the same bytes. Adding the slash before the prefix test makes Tasima cover
    // "Tasima/ic" without covering a neighbour whose name merely starts the same. What arrived in
    // the target is checked separately through `yeniYer`.
    for (auto it = once.begin(); it != once.end(); ++it) {
      const bool gitti = std::any_of(d.gidenler.begin(), d.gidenler.end(),
                                     [&](const QString &g) { return it.key() == g || it.key().startsWith(g + u'/'); });
      EXPECT_EQ(sonra.contains(it.key()), !gitti) << it.key().toStdString();
      if (!gitti) {
        EXPECT_EQ(sonra.value(it.key()), it.value()) << it.key().toStdString();
      }
    }
    if (!d.yeniYer.isEmpty()) {
      EXPECT_TRUE(sonra.contains(d.hedef + u'/' + d.yeniYer)) << d.yeniYer.toStdString();
    }
    EXPECT_EQ(oku(o.ev.yol() + u"/evde.txt"_s), "ev");
    EXPECT_EQ(o.satirOku(u"r1"_s).klasorYolu, o.resimler + u"/2024"_s);
    EXPECT_EQ(IslemOrtami::bildirim(*e), d.bildirimAnahtari.isEmpty()
                                             ? QString()
                                             : AppL10n::t(d.bildirimAnahtari, {{u"sayi"_s, QString::number(d.sayi)}}));
  }
}

// One screen and one tree serve all the cases, so their order matters: the second "a:b" becomes
// "a_b (1)" only because the one before it made "a_b".
TEST(KlasorGezginiIslem, YeniKlasor) {
  IslemOrtami o;
  auto e = o.ac(QFile::encodeName(o.kok + u"/Tasima"_s));
  struct Durum {
    const char *yazilan;
    bool kabul;       // the confirming button takes it
    const char *olan; // the folder made ("" for none)
  };
  // The colon and the slash are turned into underscores, so "../dışarı" becomes the single name
  // ".._dışarı" and stays inside Tasima. The names "." and ".." are refused in the dialog; blanks
  // pass the button but make no folder.
  const Durum durumlar[] = {
      {".", false, ""},         {"..", false, ""}, {"a:b", true, "a_b"},
      {"a:b", true, "a_b (1)"}, {"  ", true, ""},  {"../dışarı", true, ".._dışarı"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.yazilan);
    // Taken anew in each case, because folders made by earlier cases remain.
    const QMap<QString, QByteArray> once = agacDokumu(o.kok);
    bool bitti = false;
    QObject::connect(
        e.get(), &KlasorGezginiEkrani::islemBitti, e.get(), [&] { bitti = true; }, Qt::SingleShotConnection);
    arkaPlandaBaslat(e->klasorEkle(), u"test"_s);
    QDialog *dl = IslemOrtami::dialog(*e, "metinDialogu");
    ASSERT_TRUE(dl);
    dl->findChild<QLineEdit *>()->setText(QString::fromUtf8(d.yazilan));
    auto *onay = dl->findChild<QPushButton *>(u"onay"_s);
    // A refused name leaves the confirming button disabled, and the dialog is then closed with
    // cancel. The end signal is awaited on both ways out, so it has to come after a cancel too.
    EXPECT_EQ(onay->isEnabled(), d.kabul);
    (d.kabul ? onay : dl->findChild<QPushButton *>(u"iptal"_s))->click();
    ASSERT_TRUE(bekleKadar([&] { return bitti; }));
    GezginOrtami::bekle(*e);
    QMap<QString, QByteArray> beklenen = once;
    if (*d.olan)
      beklenen.insert(u"Tasima/"_s + QString::fromUtf8(d.olan) + u'/', {});
    EXPECT_EQ(agacDokumu(o.kok), beklenen);
    // A name beginning with a dot is a hidden one, so for ".._dışarı" only the tree on disk is
    // checked and not the listing.
    if (*d.olan && *d.olan != '.') {
      EXPECT_GE(IslemOrtami::satir(*e, QString::fromUtf8(d.olan)), 0);
    }
  }
}

TEST(KlasorGezginiIslem, SabitlemeSiniri) {
  IslemOrtami o;
  tamamla(GezginSabitServisi::yukle());
  // Ten pins fill the limit. Their paths do not exist, which does not matter here: the count of
  // entries decides.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(tamamla(GezginSabitServisi::ekle(u"/sabit/%1"_s.arg(i))));
  auto e = o.ac(QFile::encodeName(o.kok));
  const QString tasima = o.kok + u"/Tasima"_s;
  IslemOrtami::sec(*e, {u"Tasima"_s});
  // This would be the eleventh pin: it is refused with the limit in the message, and the selection
  // ends all the same.
  IslemOrtami::calistir(*e, [&] { return e->sabitle(); });
  EXPECT_EQ(IslemOrtami::bildirim(*e), AppL10n::t(u"gezgin_anasayfa_limit"_s, {{u"sayi"_s, u"10"_s}}));
  EXPECT_FALSE(GezginSabitServisi::sabitMi(tasima));
  EXPECT_FALSE(e->secimModu());
  // With room it pins, and the same entry then unpins.
  tamamla(GezginSabitServisi::kaldir(u"/sabit/0"_s));
  // Removing one pin leaves 9, so the first round adds Tasima as the tenth. The second round runs
  // the same action on the same folder and takes it out again.
  for (const char *beklenen : {"gezgin_anasayfaya_eklendi", "gezgin_anasayfadan_kaldirildi"}) {
    IslemOrtami::sec(*e, {u"Tasima"_s});
    IslemOrtami::calistir(*e, [&] { return e->sabitle(); });
    EXPECT_EQ(IslemOrtami::bildirim(*e), AppL10n::t(QString::fromLatin1(beklenen)));
  }
  EXPECT_FALSE(GezginSabitServisi::sabitMi(tasima));
}

TEST(KlasorGezginiIslem, AcmaYollari) {
  IslemOrtami o;
  const QString k = o.kok + u"/Karisik"_s;
  for (const char *ad : {"foto.jpg", "belge.pdf", "paket.zip", "bilinmez.kavilotest", "liste.m3u"})
    yazMetin(k + u'/' + QString::fromLatin1(ad), "x");
  QStringList arsivler;
  // The hook is static and captures a local list by reference. It has to be cleared before the
  // test returns, or a later test opening an archive would write to a list that is gone.
  KlasorGezginiEkrani::arsivKancalariAyarla(
      {[&](KlasorGezginiEkrani *, Veritabani &, QString yol) { arsivler << yol; }, {}});
  tamamla(GezginSabitServisi::yukle());
  auto e = o.ac(QFile::encodeName(k));
  e->dokun(IslemOrtami::satir(*e, u"foto.jpg"_s));
  ASSERT_TRUE(bekleKadar([&] { return bool(o.goruntuleyici); }));
  QStringList adlar;
  for (const Oge &x : *o.goruntuleyici)
    adlar << x.dosyaAdi;
  // The viewer gets the folder's files that it can show, not just the tapped one. The archive, the
  // playlist and the unknown type are left out, and the position must point to foto.jpg within
  // this shortened list.
  EXPECT_EQ(adlar, (QStringList{u"belge.pdf"_s, u"foto.jpg"_s}));
  EXPECT_EQ(adlar[o.goruntuleyiciKonum], u"foto.jpg"_s);
  for (const char *ad : {"liste.m3u", "bilinmez.kavilotest"}) {
    // Cleared before each tap, since the wait below looks only for a non-empty list and an earlier
    // entry would satisfy it at once.
    o.disariAcilan.clear();
    e->dokun(IslemOrtami::satir(*e, QString::fromLatin1(ad)));
    ASSERT_TRUE(bekleKadar([&] { return !o.disariAcilan.isEmpty(); })) << ad;
    EXPECT_EQ(o.disariAcilan[0].toLocalFile(), k + u'/' + QString::fromLatin1(ad));
  }
  o.disariAcilan.clear();
  e->dokun(IslemOrtami::satir(*e, u"paket.zip"_s));
  ASSERT_TRUE(bekleKadar([&] { return !arsivler.isEmpty(); }));
  EXPECT_EQ(arsivler, QStringList{k + u"/paket.zip"_s});
  EXPECT_TRUE(o.disariAcilan.isEmpty());
  // Every opened file is a recent one, newest first.
  ASSERT_TRUE(bekleKadar([&] { return GezginSabitServisi::sonDosyalar().deger().size() >= 4; }));
  // Four files were tapped: foto.jpg, liste.m3u, bilinmez.kavilotest and paket.zip. belge.pdf was
  // only part of the viewer's list, and the archive, tapped last, has to come first.
  EXPECT_EQ(GezginSabitServisi::sonDosyalar().deger().first(), k + u"/paket.zip"_s);
  KlasorGezginiEkrani::arsivKancalariAyarla({});
}

TEST(KlasorGezginiIslem, SonDosyalarKarti) {
  IslemOrtami o;
  tamamla(GezginSabitServisi::yukle());
  const QString foto = o.kok + u"/son.jpg"_s, belge = o.kok + u"/son.pdf"_s;
  yazMetin(foto, "f");
  yazMetin(belge, "p");
  // The middle path is recorded but has no file, so the page must drop it without disturbing the
  // order of its neighbours: son.pdf, added last, comes before son.jpg.
  for (const QString &y : {foto, o.kok + u"/silinmis.jpg"_s, belge})
    tamamla(GezginSabitServisi::sonEkle(y));
  auto kok = o.ac(std::nullopt);
  // The row is searched in the current model on each call, because the home page rebuilds its
  // entries when the recent list changes; a stored index would go stale.
  auto sonSatiri = [&]() -> int {
    const gezgin::Model &m = kok->model();
    for (std::size_t i = 0; i < m.klasorlar.size(); ++i)
      if (m.klasorlar[i].yol == KlasorGezginiEkrani::kSonDosyalarGirdisi)
        return int(i);
    return -1;
  };
  ASSERT_TRUE(bekleKadar([&] { return sonSatiri() >= 0; }));
  EXPECT_EQ(kok->model().klasorlar[std::size_t(sonSatiri())].gorunenAd, AppL10n::t(u"ana_son_goruntulenenler"_s));
  // The page lists the files that exist, newest first; one opens alone in the viewer.
  kok->dokun(sonSatiri());
  // The card opens its page as a new screen handed to the environment, not as a further folder in
  // the home page's own stack.
  ASSERT_EQ(o.itilenler.size(), 1u);
  auto *sayfa = qobject_cast<KlasorGezginiEkrani *>(o.itilenler[0].data());
  ASSERT_TRUE(sayfa);
  ASSERT_TRUE(GezginOrtami::bekle(*sayfa));
  EXPECT_EQ(sayfa->baslik(), AppL10n::t(u"ana_son_goruntulenenler"_s));
  QStringList adlar;
  for (const gezgin::DosyaGirdi &d : sayfa->model().dosyalar)
    adlar << gezgin::sonParca(d.yol);
  EXPECT_EQ(adlar, (QStringList{u"son.pdf"_s, u"son.jpg"_s}));
  // The page has no folders, so rows equal file indexes and row 1 is son.jpg.
  sayfa->dokun(1);
  ASSERT_TRUE(bekleKadar([&] { return bool(o.goruntuleyici); }));
  ASSERT_EQ(o.goruntuleyici->size(), 1u);
  EXPECT_EQ((*o.goruntuleyici)[0].dosyaAdi, u"son.jpg"_s);
  // With none of them left, the card goes at the next change of the list.
  QFile::remove(foto);
  QFile::remove(belge);
  // Deleting files does not by itself touch the recent list. Recording one more path is the change
  // that makes the card be judged again, and as this path does not exist either, nothing is left
  // to show.
  tamamla(GezginSabitServisi::sonEkle(o.kok + u"/yine_yok.jpg"_s));
  EXPECT_TRUE(bekleKadar([&] { return sonSatiri() < 0; }));
}

TEST(KlasorGezginiIslem, Paylasma) {
  IslemOrtami o;
  auto e = o.ac(QFile::encodeName(o.kok));
  // Only the files that still exist are shared; folders take no part.
  IslemOrtami::sec(*e, {u"b.txt"_s, u"gidecek.txt"_s, u"Tasima"_s});
  QFile::remove(o.kok + u"/gidecek.txt"_s);
  bool bitti = false;
  QObject::connect(
      e.get(), &KlasorGezginiEkrani::islemBitti, e.get(), [&] { bitti = true; }, Qt::SingleShotConnection);
  // Started by hand rather than through `calistir`, because the window's own list of paths has to
  // be read before it is closed. Closing it is what lets the operation end.
  arkaPlandaBaslat(e->paylas(), u"test"_s);
  auto *p = qobject_cast<PaylasimPenceresi *>(IslemOrtami::dialog(*e, "paylasimPenceresi"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->yollar(), QStringList{o.kok + u"/b.txt"_s});
  p->findChild<QPushButton *>(u"kapat"_s)->click();
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  EXPECT_FALSE(e->secimModu());
  // The window may outlive the end signal for a moment. It must be gone here, or the later check
  // that no window opened would find this old one.
  ASSERT_TRUE(bekleKadar([&] { return !e->findChild<PaylasimPenceresi *>(); }));
  // The folder is listed again after the operation before anything is selected in it.
  ASSERT_TRUE(IslemOrtami::bekle(*e));
  // Nothing left to share: no window, the selection stays.
  QFile::remove(o.kok + u"/b.txt"_s);
  IslemOrtami::sec(*e, {u"Tasima"_s});
  // Running the task to its end directly works only because no window appears; one waiting for an
  // answer would keep it from finishing.
  tamamla(e->paylas());
  EXPECT_FALSE(e->findChild<PaylasimPenceresi *>());
  EXPECT_TRUE(e->secimModu());
}

TEST(KlasorGezginiIslem, BirakmaOlayi) {
  IslemOrtami o;
  QDir().mkpath(o.kok + u"/Hedef"_s);
  auto e = o.ac(QFile::encodeName(o.kok));
  QListView *v = e->gorunum();
  // Without a finished layout visualRect has no proper rectangles, and the drop position computed
  // from it would miss the rows.
  v->doItemsLayout();
  olaylariIsle(100);
  // Imitates one step of a drag: the dragged row's number goes into the data as text, and the
  // position is the centre of the target row. The event type chooses between hovering and letting
  // go, and the result tells whether the screen accepted it.
  auto birak = [&](const QString &kaynak, const QString &hedef, QEvent::Type tur) {
    auto *m = new QMimeData;
    m->setData(QString::fromLatin1(GezginListeModeli::kSurukleTuru),
               QByteArray::number(IslemOrtami::satir(*e, kaynak)));
    const QPoint yer = v->visualRect(v->model()->index(IslemOrtami::satir(*e, hedef), 0)).center();
    QDropEvent d(yer, Qt::MoveAction, m, Qt::LeftButton, {}, tur);
    // Straight to the screen's filter on the listing (no drag session runs here).
    static_cast<QObject *>(e.get())->eventFilter(v->viewport(), &d);
    // The event does not own the data, so it is freed here; reading the accepted flag afterwards
    // does not need it.
    delete m;
    return d.isAccepted();
  };
  // A folder over itself is refused; a file over a folder is taken and moved there.
  EXPECT_FALSE(birak(u"Tasima"_s, u"Tasima"_s, QEvent::DragMove));
  EXPECT_TRUE(birak(u"b.txt"_s, u"Hedef"_s, QEvent::DragMove));
  bool bitti = false;
  QObject::connect(
      e.get(), &KlasorGezginiEkrani::islemBitti, e.get(), [&] { bitti = true; }, Qt::SingleShotConnection);
  // Hovering above was accepted without moving anything; it is this drop that starts the move,
  // which is why the end signal is connected just before it.
  EXPECT_TRUE(birak(u"b.txt"_s, u"Hedef"_s, QEvent::Drop));
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  EXPECT_FALSE(QFile::exists(o.kok + u"/b.txt"_s));
  EXPECT_EQ(oku(o.kok + u"/Hedef/b.txt"_s), "b");
}

TEST(KlasorGezginiIslem, SecimCubuguEkranda) {
  IslemOrtami o;
  yazMetin(o.kok + u"/p.zip"_s, "PK");
  // Pinned before the screen opens, so that Montaj and Tasima, both single folders, call for
  // opposite hints on the same button: remove and add.
  ASSERT_TRUE(tamamla(GezginSabitServisi::ekle(o.kok + u"/Montaj"_s)));
  auto e = o.ac(QFile::encodeName(o.kok));
  auto dugme = [&](const char *ad) { return e->secimCubugu()->findChild<QToolButton *>(QString::fromLatin1(ad)); };
  auto *baslik = e->secimCubugu()->findChild<QLabel *>(u"gezgin_secim_baslik"_s);
  // Sending has no screen here: the bar never offers it.
  EXPECT_EQ(dugme("gezgin_gonder"), nullptr);
  struct Durum {
    QStringList secilen, kaldirilan; // selected, then toggled off again
    const char *baslik;
    bool sabitle, cikart, dosyaEylemi, sil;
    const char *sabitIpucu;
  };
  // Each case selects `secilen` and then toggles `kaldirilan`. The last one takes both entries off
  // again: the title reads "0 seçili" and everything is off, yet the bar stays visible, because an
  // emptied selection does not end selection mode.
  const Durum durumlar[] = {
      {{u"b.txt"_s}, {}, "1 seçili", false, false, true, true, nullptr},
      {{u"p.zip"_s}, {}, "1 seçili", false, true, true, true, nullptr},
      {{u"p.zip"_s, u"b.txt"_s}, {}, "2 seçili", false, false, true, true, nullptr},
      {{u"p.zip"_s, u"Tasima"_s}, {}, "2 seçili", false, false, true, true, nullptr},
      {{u"Tasima"_s}, {}, "1 seçili", true, false, false, true, "gezgin_anasayfaya_ekle"},
      {{u"Montaj"_s}, {}, "1 seçili", true, false, false, true, "gezgin_anasayfadan_kaldir"},
      {{u"Tasima"_s, u"Montaj"_s}, {}, "2 seçili", false, false, false, true, nullptr},
      {{u"Tasima"_s, u"b.txt"_s}, {u"Tasima"_s, u"b.txt"_s}, "0 seçili", false, false, false, false, nullptr},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.secilen.join(u',').toStdString());
    IslemOrtami::sec(*e, d.secilen);
    IslemOrtami::sec(*e, d.kaldirilan);
    EXPECT_TRUE(e->secimCubugu()->isVisible());
    EXPECT_EQ(baslik->text(), QString::fromUtf8(d.baslik));
    EXPECT_EQ(dugme("gezgin_sabitle")->isVisible(), d.sabitle);
    if (d.sabitIpucu) {
      EXPECT_EQ(dugme("gezgin_sabitle")->toolTip(), AppL10n::t(QString::fromLatin1(d.sabitIpucu)));
    }
    EXPECT_EQ(dugme("gezgin_cikart")->isVisible(), d.cikart);
    // The file actions keep their place and are merely disabled when no file is selected, unlike
    // pin and extract, which disappear.
    for (const char *ad : {"gezgin_paylas", "gezgin_kes", "gezgin_kopyala"}) {
      EXPECT_TRUE(dugme(ad)->isVisible()) << ad;
      EXPECT_EQ(dugme(ad)->isEnabled(), d.dosyaEylemi) << ad;
    }
    EXPECT_TRUE(dugme("gezgin_sil")->isVisible());
    EXPECT_EQ(dugme("gezgin_sil")->isEnabled(), d.sil);
    // The screen is shared by all cases, so what is left selected would be toggled off or counted
    // in the next one.
    e->secimiKapat();
  }
  // During a search the selection bar stands in for the search bar, which comes back
  // when the selection ends (the folder's bar stays hidden).
  auto *aramaCubugu = e->findChild<QWidget *>(u"gezgin_arama_cubugu"_s);
  e->aramaAc();
  EXPECT_TRUE(aramaCubugu->isVisible());
  IslemOrtami::sec(*e, {u"b.txt"_s});
  EXPECT_FALSE(aramaCubugu->isVisible());
  EXPECT_TRUE(e->secimCubugu()->isVisible());
  e->secimiKapat();
  EXPECT_TRUE(aramaCubugu->isVisible());
  EXPECT_FALSE(e->findChild<QToolButton *>(u"gezgin_ara"_s)->isVisible());
  e->aramaKapat();
  EXPECT_FALSE(aramaCubugu->isVisible());
  EXPECT_TRUE(e->findChild<QToolButton *>(u"gezgin_ara"_s)->isVisible());

  // The delete dialog's confirming button is in the theme's error colour; cancelling
  // leaves everything.
  IslemOrtami::sec(*e, {u"b.txt"_s});
  const auto once = agacDokumu(o.kok);
  IslemOrtami::calistir(
      *e, [&] { return e->sil(); }, "onayDialogu", "iptal",
      [&] {
        // The dialog is already open when this callback runs, so it is found at once. Its buttons
        // must be inspected here, before `calistir` presses cancel and closes it.
        QDialog *d = IslemOrtami::dialog(*e, "onayDialogu");
        const QString stil = d->findChild<QPushButton *>(u"onay"_s)->styleSheet();
        EXPECT_TRUE(stil.contains(widgets::tema().renkler.error.name())) << stil.toStdString();
        EXPECT_TRUE(d->findChild<QPushButton *>(u"iptal"_s)->styleSheet().isEmpty());
      });
  EXPECT_EQ(agacDokumu(o.kok), once);
}

TEST(KlasorGezginiIslem, UzunBasma) {
  // A press held 500 ms and released in place selects without opening; a shorter one is
  // a tap; a held press moved less than 28 px still selects. A protected folder's row
  // has no long press (the release enters it); its card selects when the hold ends.
  SahteSaat zaman;
  // Puts the controllable clock in place for this scope. Being declared before the environment and
  // the screen, it outlives both, so their timers do not lose their clock while being destroyed.
  SaatKapsami kapsam{zaman};
  IslemOrtami o;
  auto e = o.ac(QFile::encodeName(o.resimler));
  yazMetin(o.resimler + u"/r.kavilotest"_s, "r");
  QDir().mkpath(o.resimler + u"/Duz"_s);
  // The file and the folder were added after the screen had listed Resimler, so it has to list
  // again before their rows can be found.
  e->menuSecim(u"yenile"_s);
  IslemOrtami::bekle(*e);
  QListView *v = e->gorunum();
  // One press on an entry's row: hold for `tutMs` on the controlled clock, move by `kayma` if
  // given, then release at the shifted point. Layout comes first because switching between list
  // and grid moves the rows.
  auto bas = [&](const QString &ad, int tutMs, QPoint kayma = {}) {
    v->doItemsLayout();
    olaylariIsle(20);
    const QPoint yer = v->visualRect(v->model()->index(IslemOrtami::satir(*e, ad), 0)).center();
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, yer);
    // Advancing the clock while the button is down lets the hold run out before the release,
    // without real waiting.
    zaman.ilerlet(tutMs);
    if (!kayma.isNull()) {
      // A move has no button of its own, so NoButton is the changed one, while LeftButton is
      // passed as still held; without it the view would see plain hovering.
      QMouseEvent hareket(QEvent::MouseMove, QPointF(yer + kayma), v->viewport()->mapToGlobal(QPointF(yer + kayma)),
                          Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(v->viewport(), &hareket);
    }
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, yer + kayma);
    olaylariIsle(20);
  };
  struct Durum {
    const char *ad;
    bool izgara;
    int tutMs;
    QPoint kayma;
    bool secimModu;
    QStringList klasorler;
    int dosya;           // selected files
    qsizetype acilan;    // files handed to the desktop
    qsizetype yiginFark; // folders entered
  };
  // Exactly 500 ms already counts as held, while 300 ms is a tap and opens the file. The shift {3,
  // 4} is 5 px long, well under 28. "2024" is the watched folder: as a card it is selected, as a
  // list row the same press enters it, so the stack grows by 1.
  const Durum durumlar[] = {
      {"r.kavilotest", false, 500, {}, true, {}, 1, 0, 0},
      {"r.kavilotest", false, 300, {}, false, {}, 0, 1, 0},
      {"r.kavilotest", false, 600, {3, 4}, true, {}, 1, 0, 0},
      {"Duz", false, 500, {}, true, {o.resimler + u"/Duz"_s}, 0, 0, 0},
      {"Duz", true, 500, {}, true, {o.resimler + u"/Duz"_s}, 0, 0, 0},
      {"2024", true, 500, {}, true, {o.resimler + u"/2024"_s}, 0, 0, 0},
      {"2024", false, 500, {}, false, {}, 0, 0, 1},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(std::string(d.ad) + (d.izgara ? " kart" : " satır") + " " + std::to_string(d.tutMs));
    e->menuSecim(d.izgara ? u"g:izgara"_s : u"g:liste"_s);
    IslemOrtami::bekle(*e);
    o.disariAcilan.clear();
    const qsizetype yigin = e->yigin().size();
    bas(QString::fromUtf8(d.ad), d.tutMs, d.kayma);
    // For cases expecting no opened file the condition holds at once; the exact count is compared
    // below, so an unexpected opening seen by then fails too.
    bekleKadar([&] { return o.disariAcilan.size() >= d.acilan; }, 2000);
    EXPECT_EQ(e->secimModu(), d.secimModu);
    EXPECT_EQ(e->seciliKlasorler(), d.klasorler);
    EXPECT_EQ(e->seciliDosyalar().size(), d.dosya);
    EXPECT_EQ(o.disariAcilan.size(), d.acilan);
    EXPECT_EQ(e->yigin().size() - yigin, d.yiginFark);
    // A case that entered a folder goes back, since the next one looks for its row in Resimler.
    if (e->yigin().size() > yigin)
      e->geri();
    e->secimiKapat();
    IslemOrtami::bekle(*e);
  }
}
