// The archive browser over archives made in the test with the machine's bsdtar and 7zz,
// read in-process and through the real 7zz: the tree, its order and back; opening an
// entry (a nested archive, a picture, an unknown file, a script); extracting through the
// real picker into " (n)" folders; the password asked once, with 7zz's command lines and
// the log checked for it; and the preview folder's place and rights.

#include "ekranlar/gezgin/arsiv_gezgini_ekrani.h"

#include "destek/test_ortami.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"
#include "ekranlar/gezgin/klasor_secici_ekrani.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/itme_yakalayici.h"
#include "ekranlar/klasor_gezgini_test_yardim.h"
#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "turev/arsiv_servisi.h"
#include "turev/dosya_acici.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMutex>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kParola = QStringLiteral("Gizli Parola 42");

// Every message the process logs while a test runs.
QMutex gunlukKilidi;
QStringList gunluk;
QtMessageHandler oncekiIsleyici = nullptr;
void _gunlugeYaz(QtMsgType t, const QMessageLogContext &b, const QString &m) {
  {
    QMutexLocker k(&gunlukKilidi);
    gunluk << m;
  }
  if (oncekiIsleyici)
    oncekiIsleyici(t, b, m);
}

void calistir(const QString &klasor, const QString &program, const QStringList &arg) {
  QProcess p;
  p.setWorkingDirectory(klasor);
  p.start(program, arg);
  ASSERT_TRUE(p.waitForFinished(60000)) << program.toStdString();
  ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
}

void yaz(const QString &yol, const QByteArray &veri, QFile::Permissions izin = {}) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << yol.toStdString();
  f.write(veri);
  f.close();
  if (izin)
    f.setPermissions(izin);
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

QStringList agac(const QString &kok) {
  QStringList s;
  QDirIterator it(kok, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext())
    s << QDir(kok).relativeFilePath(it.next());
  s.sort();
  return s;
}

QByteArray jpeg() {
  QImage r(8, 8, QImage::Format_RGB32);
  r.fill(Qt::red);
  QByteArray b;
  QBuffer tampon(&b);
  tampon.open(QIODevice::WriteOnly);
  r.save(&tampon, "JPG");
  return b;
}

QStringList adlar(const QList<ArsivGirdisi> &g) {
  QStringList s;
  for (const ArsivGirdisi &x : g)
    s << x.ad();
  return s;
}

// A fresh home (cache included) with a database; the navigator's pushes caught (a closed
// page is deleted, as the navigator does) and the desktop's opener caught. Each test runs
// in-process and through the real 7zz, the latter behind a script that records its own
// command line and environment while it runs and then becomes 7zz.
class ArsivEkrani : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    eskiCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(ev.yol() + "/.cache"));
    vt = std::make_unique<Veritabani>(ev.yol() + "/arsiv.sqlite");
    fsIndeksKoy({{QStringLiteral("/yok/bilinen"), 1}}, QDateTime::currentDateTime());
    tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
    DosyaAcici::aciciAyarla([this](const QUrl &u) {
      disariAcilan << u;
      return true;
    });
    sarici = d.filePath("7zz-sarici");
    kayit = d.filePath("7zz-kayit");
    yaz(sarici,
        "#!/bin/sh\n"
        "{ tr '\\0' ' ' < /proc/$$/cmdline; echo; tr '\\0' ' ' < /proc/$$/environ; echo; } >> \"" +
            QFile::encodeName(kayit) + "\"\nexec /usr/bin/7zz \"$@\"\n",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    arsiv_test::yediZip = GetParam() ? std::optional<QString>(sarici) : std::nullopt;
    {
      QMutexLocker k(&gunlukKilidi);
      gunluk.clear();
    }
    oncekiIsleyici = qInstallMessageHandler(_gunlugeYaz);
  }
  void TearDown() override {
    qInstallMessageHandler(oncekiIsleyici);
    arsiv_test::yediZip.reset();
    itme.reset();
    DosyaAcici::aciciAyarla({});
    olaylariIsle(50);
    vt.reset();
    qputenv("XDG_CACHE_HOME", eskiCache);
  }
  bool yediZipIle() const { return GetParam(); }
  QString yol(const QString &ad) const { return d.filePath(ad); }

  // foto.zip (or .tar.gz): a/b/c.txt, p.jpg, inner.zip (x.txt), Zeta.txt, alfa.txt, the
  // folder Beta, notlar.xyz and the script kur.sh.
  QString ornekArsiv(const QString &ad) {
    const QString k = yol("kaynak");
    yaz(k + "/a/b/c.txt", "ccc");
    yaz(k + "/p.jpg", jpeg());
    yaz(k + "/Zeta.txt", "z");
    yaz(k + "/alfa.txt", "a");
    yaz(k + "/Beta/d.txt", "d");
    yaz(k + "/notlar.xyz", "not");
    yaz(k + "/kur.sh", "#!/bin/sh\necho merhaba\n",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    yaz(yol("ic/x.txt"), "xx");
    calistir(yol("ic"), "bsdtar", {"-a", "-cf", k + "/inner.zip", "x.txt"});
    const QString arsiv = yol(ad);
    calistir(k, "bsdtar",
             {"-a", "-cf", arsiv, "a", "p.jpg", "Zeta.txt", "alfa.txt", "Beta", "notlar.xyz", "kur.sh", "inner.zip"});
    return arsiv;
  }

  std::unique_ptr<ArsivGezginiEkrani> ac(const QString &arsiv) {
    auto e = std::make_unique<ArsivGezginiEkrani>(arsiv, *vt);
    e->resize(600, 800);
    e->show();
    bekleKadar([&] { return !e->yukleniyor(); }, 20000);
    return e;
  }

  template <typename T>
  T *itilen() {
    return itme->bekle<T>();
  }

  // Answers the password prompt over `ust` with `yanit` (none: "vazgec"); false when no
  // prompt came within `sureMs`.
  bool parolaYanitla(QWidget *ust, std::optional<QString> yanit, int sureMs = 15000) {
    QDialog *dlg = nullptr;
    if (!bekleKadar(
            [&] {
              for (QDialog *x : ust->findChildren<QDialog *>("arsivParolaDialogu"))
                if (x->isVisible())
                  dlg = x;
              return dlg != nullptr;
            },
            sureMs))
      return false;
    ++sorular;
    if (yanit) {
      dlg->findChild<QLineEdit *>("parola")->setText(*yanit);
      dlg->findChild<QPushButton *>("tamam")->click();
    } else {
      dlg->findChild<QPushButton *>("vazgec")->click();
    }
    return true;
  }

  // Runs the extraction from `e` through the pushed picker, confirmed in `klasor`.
  void cikartVeSec(ArsivGezginiEkrani &e, std::optional<QStringList> secilen, const QString &klasor) {
    arkaPlandaBaslatTest(e.cikart(std::move(secilen)));
    KlasorSeciciEkrani *s = itilen<KlasorSeciciEkrani>();
    ASSERT_TRUE(s);
    bekleKadar([&] { return s->hazir(); });
    s->icineGir(klasor);
    bekleKadar([&] { return s->hazir(); });
    s->onayla();
  }
  void arkaPlandaBaslatTest(QCoro::Task<void> t) { gorevler.push_back(std::move(t)); }

  void parolaYokDenetle() {
    for (const QString &m : std::as_const(gunluk))
      EXPECT_FALSE(m.contains(kParola)) << m.toStdString();
    EXPECT_FALSE(oku(kayit).contains(kParola.toUtf8()));
  }

  GeciciEv ev;
  QTemporaryDir d;
  QByteArray eskiCache;
  std::unique_ptr<Veritabani> vt;
  std::optional<ItmeYakalayici> itme{std::in_place};
  std::vector<QCoro::Task<void>> gorevler;
  QList<QUrl> disariAcilan;
  QString sarici, kayit;
  int sorular = 0;
};

} // namespace

TEST(ArsivGezginiKurallari, HataMetniVeOnizlemeYolu) {
  tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  struct Durum {
    const char *mesaj;
    QString beklenen;
  };
  for (const Durum &d :
       {Durum{"Bu biçim için 7-Zip gerekli (RAR/7z). 7-Zip yüklü değil.", AppL10n::t("arsiv_7zip_gerekli")},
        {"7-Zip: zaman aşımı", AppL10n::t("arsiv_7zip_gerekli")},
        {"ERROR: Wrong password : gizli.bin", AppL10n::t("arsiv_acilamadi", {{"hata", "ERROR: Wrong password : gizli.bin"}})},
        {"Arşiv okunamadı: truncated", AppL10n::t("arsiv_acilamadi", {{"hata", "Arşiv okunamadı: truncated"}})}})
    EXPECT_EQ(arsiv_gezgini::hataMetni(QString::fromUtf8(d.mesaj)), d.beklenen) << d.mesaj;

  EXPECT_EQ(arsiv_gezgini::onizlemeYolu("/k", "a/b/c.txt"), std::optional<QString>("/k/a/b/c.txt"));
  EXPECT_EQ(arsiv_gezgini::onizlemeYolu("/k", "./a//c.txt"), std::optional<QString>("/k/a/c.txt"));
  EXPECT_FALSE(arsiv_gezgini::onizlemeYolu("/k", "a/../../x"));
  EXPECT_FALSE(arsiv_gezgini::onizlemeYolu("/k", "../x"));
  EXPECT_FALSE(arsiv_gezgini::onizlemeYolu("/k", "."));
  // stable, 31 bits, one folder per archive
  EXPECT_EQ(arsiv_gezgini::yolOzeti("/ev/foto.zip"), arsiv_gezgini::yolOzeti("/ev/foto.zip"));
  EXPECT_NE(arsiv_gezgini::yolOzeti("/ev/foto.zip"), arsiv_gezgini::yolOzeti("/ev/foto2.zip"));
  EXPECT_LT(arsiv_gezgini::yolOzeti("/ev/foto.zip"), 1u << 31);
  EXPECT_EQ(arsiv_gezgini::onizlemeKlasoru("/c", "/ev/foto.zip"),
            "/c/arsiv_onizleme/" + QString::number(arsiv_gezgini::yolOzeti("/ev/foto.zip")));
}

// The tree of a ZIP and a compressed TAR: folders first, case-blind order, the folders
// that only appear in paths, back one level at a time and then out.
TEST_P(ArsivEkrani, AgacSiraVeGeri) {
  for (const QString ad : {"foto.zip", "foto.tar.gz"}) {
    SCOPED_TRACE(ad.toStdString());
    auto e = ac(ornekArsiv(ad));
    ASSERT_FALSE(e->hata()) << e->hata()->toStdString();
    EXPECT_EQ(adlar(e->gorunen()),
              QStringList({"a", "Beta", "alfa.txt", "inner.zip", "kur.sh", "notlar.xyz", "p.jpg", "Zeta.txt"}));
    EXPECT_EQ(e->baslik(), ad);
    e->dokun(0);
    EXPECT_EQ(e->klasor(), "a");
    EXPECT_EQ(adlar(e->gorunen()), QStringList({"b"}));
    e->dokun(0);
    EXPECT_EQ(e->baslik(), ad + "/a/b");
    EXPECT_EQ(adlar(e->gorunen()), QStringList({"c.txt"}));
    EXPECT_EQ(e->gorunen()[0].boyut, 3);
    EXPECT_TRUE(e->geriYakala());
    EXPECT_EQ(e->klasor(), "a");
    EXPECT_TRUE(e->geriYakala());
    EXPECT_EQ(e->klasor(), "");
    EXPECT_FALSE(e->geriYakala());
  }
}

// Opening entries from the preview folder: a nested archive opens a second browser on
// the copy, a picture the viewer, an unknown file goes to the desktop, a script is never
// handed over. The preview folder sits owner-only in the cache.
TEST_P(ArsivEkrani, GirdiAcma) {
  const QString arsiv = ornekArsiv("foto.zip");
  auto e = ac(arsiv);
  auto girdi = [&](const QString &yol) {
    for (const ArsivGirdisi &g : e->gorunen())
      if (g.yol == yol)
        return g;
    ADD_FAILURE() << yol.toStdString();
    return ArsivGirdisi{};
  };
  const QString onbellek = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  ASSERT_TRUE(onbellek.startsWith(ev.yol()));
  const QString onizleme = arsiv_gezgini::onizlemeKlasoru(onbellek, arsiv);

  arkaPlandaBaslatTest(e->dosyaAc(girdi("inner.zip")));
  auto *ic = itilen<ArsivGezginiEkrani>();
  ASSERT_TRUE(ic);
  EXPECT_EQ(ic->arsiv(), onizleme + "/inner.zip");
  ASSERT_TRUE(bekleKadar([&] { return !ic->yukleniyor(); }, 20000));
  EXPECT_EQ(adlar(ic->gorunen()), QStringList({"x.txt"}));
  delete ic;

  for (const char *kip : {"ilk", "yine"}) { // opened again: unpacked over the old copy
    SCOPED_TRACE(kip);
    itme->itilenler.clear();
    arkaPlandaBaslatTest(e->dosyaAc(girdi("p.jpg")));
    auto *g = itilen<MedyaGoruntuleyiciEkrani>();
    ASSERT_TRUE(g);
    EXPECT_EQ(oku(onizleme + "/p.jpg"), jpeg());
    EXPECT_FALSE(QFile::exists(onizleme + "/p (1).jpg"));
    delete g;
  }

  arkaPlandaBaslatTest(e->dosyaAc(girdi("notlar.xyz")));
  ASSERT_TRUE(bekleKadar([&] { return !disariAcilan.isEmpty(); }));
  EXPECT_EQ(disariAcilan, QList<QUrl>({QUrl::fromLocalFile(onizleme + "/notlar.xyz")}));

  arkaPlandaBaslatTest(e->dosyaAc(girdi("kur.sh")));
  ASSERT_TRUE(bekleKadar([&] {
    const KisaBildirim *b = KisaBildirim::gorunen(e.get());
    return b && b->text().startsWith("Açılamadı: ");
  }));
  EXPECT_EQ(disariAcilan.size(), 1);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(onizleme + "/kur.sh").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);

  for (const QString &k : {onbellek + "/arsiv_onizleme", onizleme}) {
    ASSERT_EQ(::stat(QFile::encodeName(k).constData(), &st), 0) << k.toStdString();
    EXPECT_EQ(st.st_mode & 0777, 0700u) << k.toStdString();
  }
}

// Extraction through the picker: the whole archive into "t (3)" beside "t" and "t (2)",
// one entry straight into the chosen folder without replacing the user's file, and a
// cancelled picker that does nothing. After success the file browser opens at the target.
TEST_P(ArsivEkrani, CikartmaVeSecici) {
  yaz(yol("ic/x.txt"), "xx");
  calistir(yol("ic"), "bsdtar", {"-a", "-cf", yol("t.zip"), "x.txt"});
  const QString hedef = yol("hedef");
  QDir().mkpath(hedef + "/t");
  QDir().mkpath(hedef + "/t (2)");
  yaz(hedef + "/x.txt", "kullanicinin");
  auto e = ac(yol("t.zip"));

  cikartVeSec(*e, std::nullopt, hedef);
  auto *g = itilen<KlasorGezginiEkrani>();
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->mevcutDizin());
  EXPECT_EQ(g->mevcutDizin()->yol, hedef + "/t (3)");
  EXPECT_EQ(KisaBildirim::gorunen(e.get())->text(), AppL10n::t("arsiv_cikartildi", {{"n", "1"}}));
  EXPECT_EQ(oku(hedef + "/t (3)/x.txt"), "xx");
  delete g;
  itme->itilenler.clear();

  cikartVeSec(*e, QStringList{"x.txt"}, hedef);
  ASSERT_TRUE(itilen<KlasorGezginiEkrani>());
  EXPECT_EQ(oku(hedef + "/x.txt"), "kullanicinin");
  EXPECT_EQ(oku(hedef + "/x (1).txt"), "xx");
  for (auto &p : itme->itilenler)
    delete p.data();
  itme->itilenler.clear();

  const QStringList once = agac(hedef);
  delete KisaBildirim::gorunen(e.get());
  arkaPlandaBaslatTest(e->cikart(std::nullopt));
  auto *s = itilen<KlasorSeciciEkrani>();
  ASSERT_TRUE(s);
  ASSERT_TRUE(bekleKadar([&] { return s->hazir(); }));
  EXPECT_EQ(s->mevcut(), d.path());
  EXPECT_TRUE(s->dosyaAdlari().contains("t.zip"));
  ekraniKapat(s);
  ASSERT_TRUE(bekleKadar([&] { return !e->mesgul(); }));
  olaylariIsle(100);
  EXPECT_EQ(agac(hedef), once);
  EXPECT_FALSE(KisaBildirim::gorunen(e.get()));
  for (auto &p : itme->itilenler)
    EXPECT_FALSE(dynamic_cast<KlasorGezginiEkrani *>(p.data()));
}

// A ZIP with plain names and encrypted data lists without a password; opening an entry
// asks once, and the password serves the extraction that follows without a second
// question. Neither a child's command line or environment nor the log holds it.
TEST_P(ArsivEkrani, SifreliVeriBirKezSorulur) {
  yaz(yol("ic/gizli.bin"), "gizli veri");
  yaz(yol("ic/iki.bin"), "ikinci");
  calistir(yol("ic"), "/usr/bin/7zz", {"a", "-tzip", "-p" + kParola, yol("s.zip"), "gizli.bin", "iki.bin"});
  auto e = ac(yol("s.zip"));
  ASSERT_FALSE(e->hata());
  EXPECT_EQ(adlar(e->gorunen()), QStringList({"gizli.bin", "iki.bin"}));

  arkaPlandaBaslatTest(e->dosyaAc(e->gorunen()[0]));
  ASSERT_TRUE(parolaYanitla(e.get(), kParola));
  ASSERT_TRUE(bekleKadar([&] { return !disariAcilan.isEmpty(); }, 20000));
  EXPECT_EQ(oku(disariAcilan[0].toLocalFile()), "gizli veri");

  const QString hedef = yol("hedef");
  QDir().mkpath(hedef);
  cikartVeSec(*e, std::nullopt, hedef);
  ASSERT_TRUE(itilen<KlasorGezginiEkrani>());
  EXPECT_EQ(oku(hedef + "/s/iki.bin"), "ikinci");
  EXPECT_FALSE(parolaYanitla(e.get(), kParola, 300));
  EXPECT_EQ(sorular, 1);
  if (yediZipIle()) {
    EXPECT_GE(oku(kayit).count("7zz"), 4);
  }
  parolaYokDenetle();
}

// A wrong password: one question, then the error once and no second question. With 7zz a
// 7z with encrypted names fails its listing; in-process the ZIP fails its extraction.
TEST_P(ArsivEkrani, YanlisParolaBirSoruBirHata) {
  yaz(yol("ic/gizli.bin"), "gizli veri");
  if (yediZipIle()) {
    calistir(yol("ic"), "/usr/bin/7zz", {"a", "-mhe=on", "-p" + kParola, yol("s.7z"), "gizli.bin"});
    auto e = std::make_unique<ArsivGezginiEkrani>(yol("s.7z"), *vt);
    e->show();
    ASSERT_TRUE(parolaYanitla(e.get(), "yanlis"));
    ASSERT_TRUE(bekleKadar([&] { return !e->yukleniyor(); }, 20000));
    ASSERT_TRUE(e->hata());
    EXPECT_TRUE(e->hata()->startsWith(AppL10n::t("arsiv_acilamadi", {{"hata", ""}})));
    EXPECT_EQ(e->govdeMetni(), *e->hata());
    EXPECT_FALSE(e->cikarmaVar());
    EXPECT_FALSE(parolaYanitla(e.get(), kParola, 300));
    e.reset();

    // the right one opens it
    auto f = std::make_unique<ArsivGezginiEkrani>(yol("s.7z"), *vt);
    f->show();
    ASSERT_TRUE(parolaYanitla(f.get(), kParola));
    ASSERT_TRUE(bekleKadar([&] { return !f->yukleniyor(); }, 20000));
    EXPECT_FALSE(f->hata());
    EXPECT_EQ(adlar(f->gorunen()), QStringList({"gizli.bin"}));
    EXPECT_EQ(sorular, 2);
  } else {
    calistir(yol("ic"), "/usr/bin/7zz", {"a", "-tzip", "-p" + kParola, yol("s.zip"), "gizli.bin"});
    auto e = ac(yol("s.zip"));
    arkaPlandaBaslatTest(e->dosyaAc(e->gorunen()[0]));
    ASSERT_TRUE(parolaYanitla(e.get(), "yanlis"));
    ASSERT_TRUE(bekleKadar([&] { return KisaBildirim::gorunen(e.get()) != nullptr; }, 20000));
    EXPECT_TRUE(KisaBildirim::gorunen(e.get())->text().startsWith(AppL10n::t("arsiv_acilamadi", {{"hata", ""}})));
    EXPECT_FALSE(parolaYanitla(e.get(), kParola, 300));
    EXPECT_TRUE(disariAcilan.isEmpty());
    EXPECT_EQ(sorular, 1);
  }
  parolaYokDenetle();
}

INSTANTIATE_TEST_SUITE_P(YoluIle, ArsivEkrani, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &b) { return b.param ? "yediZip" : "yerel"; });

namespace {

// The screens in the light and the dark theme, for a person to look at.
class ArsivEkranGoruntusu : public ArsivEkrani {
protected:
  static void kaydet(QWidget &w, const QString &ad) {
    olaylariIsle(300);
    const QString yol = ciktiKlasoru() + u'/' + ad + u'_' + QGuiApplication::platformName() + QStringLiteral(".png");
    EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
  }
};

class TemaKapsami {
public:
  explicit TemaKapsami(Parlaklik p) { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p)); }
  ~TemaKapsami() { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik)); }
};

} // namespace

TEST_P(ArsivEkranGoruntusu, AcikVeKoyu) {
  const QString arsiv = ornekArsiv("foto.zip");
  yaz(yol("ic/gizli.bin"), "gizli veri");
  calistir(yol("ic"), "/usr/bin/7zz", {"a", "-tzip", "-p" + kParola, yol("s.zip"), "gizli.bin"});
  for (const auto &[ad, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    TemaKapsami tema(parlaklik);
    const QString t = QString::fromLatin1(ad);
    {
      auto e = ac(arsiv);
      kaydet(*e, "arsiv_gezgini_" + t);
      arkaPlandaBaslatTest(e->cikart(std::nullopt));
      KlasorSeciciEkrani *s = itilen<KlasorSeciciEkrani>();
      ASSERT_TRUE(s);
      ASSERT_TRUE(bekleKadar([&] { return s->hazir(); }));
      kaydet(*s, "klasor_secici_" + t);
      ekraniKapat(s);
      ASSERT_TRUE(bekleKadar([&] { return !e->mesgul(); }));
    }
    auto e = ac(yol("s.zip"));
    arkaPlandaBaslatTest(e->dosyaAc(e->gorunen()[0]));
    QDialog *dlg = nullptr;
    ASSERT_TRUE(bekleKadar([&] {
      for (QDialog *x : e->findChildren<QDialog *>("arsivParolaDialogu"))
        if (x->isVisible())
          dlg = x;
      return dlg != nullptr;
    }));
    dlg->findChild<QLineEdit *>("parola")->setText("parola");
    kaydet(*dlg, "arsiv_parola_" + t);
    dlg->findChild<QPushButton *>("vazgec")->click();
    ASSERT_TRUE(bekleKadar([&] { return !e->mesgul(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(Yerel, ArsivEkranGoruntusu, ::testing::Values(false));
