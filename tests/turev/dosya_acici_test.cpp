// Opening files outside: what goes to the desktop (as which URL), what is refused before
// the desktop hears of it, and the question for files with an execute bit.

#include "turev/dosya_acici.h"

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

bool yaz(const QString &yol, const QByteArray &b, int kip = 0644) {
  QFile f(yol);
  if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
    return false;
  f.close();
  return ::chmod(QFile::encodeName(yol).constData(), mode_t(kip)) == 0;
}

// The desktop as the tests see it: every URL it was handed, and what it answers.
struct SahteMasaustu {
  QList<QUrl> adresler;
  bool cevap = true;
  SahteMasaustu() {
    DosyaAcici::aciciAyarla([this](const QUrl &u) {
      adresler << u;
      return cevap;
    });
  }
  ~SahteMasaustu() { DosyaAcici::aciciAyarla({}); }
};

// The desktop's native-path call as the tests see it: every URL it was handed, as bytes.
struct SahteYerelMasaustu {
  QList<QByteArray> adresler;
  SahteYerelMasaustu() {
    DosyaAcici::yerelAciciAyarla([this](const QByteArray &a) {
      adresler << a;
      return true;
    });
  }
  ~SahteYerelMasaustu() { DosyaAcici::yerelAciciAyarla({}); }
};

} // namespace

// Files that may go out go as a file:// URL naming exactly that file, also names with
// "#", "?" or a leading "-"; a link goes as its target; a refusal on the desktop's side
// is reported with the path.
TEST(DosyaAcici, AcilanDosyalarAdresleriyle) {
  QTemporaryDir d;
  SahteMasaustu m;
  for (const QString &ad : {QStringLiteral("rapor.pdf"), QStringLiteral("a#b?c.docx"), QStringLiteral("-x.odt"),
                            QStringLiteral("boşluk ve ğ.txt")}) {
    SCOPED_TRACE(ad.toStdString());
    const QString yol = d.filePath(ad);
    ASSERT_TRUE(yaz(yol, "%PDF-1.4 merhaba\n"));
    m.adresler.clear();
    const AcmaSonucu s = test::tamamla(DosyaAcici::ac(yol));
    EXPECT_TRUE(s.tamam);
    EXPECT_EQ(s.mesaj, QStringLiteral("done"));
    ASSERT_EQ(m.adresler.size(), 1);
    EXPECT_EQ(m.adresler[0].scheme(), QStringLiteral("file"));
    EXPECT_EQ(m.adresler[0].toLocalFile(), yol);
    EXPECT_FALSE(m.adresler[0].hasQuery());
    EXPECT_FALSE(m.adresler[0].hasFragment());
  }
  const QString hedef = d.filePath(QStringLiteral("rapor.pdf"));
  const QString bag = d.filePath(QStringLiteral("kisayol.pdf"));
  ASSERT_EQ(::symlink(QFile::encodeName(hedef).constData(), QFile::encodeName(bag).constData()), 0);
  m.adresler.clear();
  EXPECT_TRUE(test::tamamla(DosyaAcici::ac(bag)).tamam);
  EXPECT_EQ(m.adresler, QList<QUrl>{QUrl::fromLocalFile(hedef)});

  m.cevap = false;
  const AcmaSonucu s = test::tamamla(DosyaAcici::ac(hedef));
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, QStringLiteral("there are some errors when open ") + hedef);
}

// What could run a program never reaches the desktop: by name in any case, by content
// under a harmless name, and through a link to a program.
TEST(DosyaAcici, CalistirabilenlerReddedilir) {
  QTemporaryDir d;
  SahteMasaustu m;
  struct Durum {
    QString ad;
    QByteArray icerik;
  };
  const QList<Durum> durumlar{
      {"uygulama.desktop", "[Desktop Entry]\nType=Application\nExec=true\n"},
      {"kur.sh", "echo merhaba\n"},
      {"KUR.SH", "echo merhaba\n"},
      {"oyun.run", "x"},
      {"Arac.AppImage", "x"},
      {"setup.exe", "MZ"},
      {"paket.msi", "x"},
      {"eski.bat", "echo"},
      {"uygulama.jar", "PK\x03\x04"},
      {"betik.py", "print(1)\n"},
      {"betik.pl", "print 1;\n"},
      {"betik.docx", "#!/bin/sh\necho merhaba\n"},
      {"girdi.txt", "[Desktop Entry]\nType=Application\nExec=true\n"},
      {"program.pdf", QByteArray("\x7f"
                                 "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0",
                                 20)},
  };
  for (const Durum &c : durumlar) {
    SCOPED_TRACE(c.ad.toStdString());
    const QString yol = d.filePath(c.ad);
    ASSERT_TRUE(yaz(yol, c.icerik));
    const AcmaSonucu s = test::tamamla(DosyaAcici::ac(yol));
    EXPECT_FALSE(s.tamam);
    EXPECT_TRUE(s.mesaj.startsWith(QStringLiteral("program çalıştırabilecek"))) << s.mesaj.toStdString();
  }
  const QString bag = d.filePath(QStringLiteral("a.pdf"));
  ASSERT_EQ(::symlink("/bin/sh", QFile::encodeName(bag).constData()), 0);
  EXPECT_FALSE(test::tamamla(DosyaAcici::ac(bag)).tamam);
  // Nothing that is not a regular file goes out either.
  const QString fifo = d.filePath(QStringLiteral("boru.pdf"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  EXPECT_EQ(test::tamamla(DosyaAcici::ac(fifo)).mesaj, QStringLiteral("düz bir dosya değil"));
  EXPECT_EQ(test::tamamla(DosyaAcici::ac(d.path())).mesaj, QStringLiteral("düz bir dosya değil"));
  EXPECT_EQ(test::tamamla(DosyaAcici::ac(d.filePath(QStringLiteral("yok.pdf")))).mesaj,
            QStringLiteral("dosya bulunamadı"));
  EXPECT_TRUE(m.adresler.isEmpty());
}

// A document with an execute bit (as files from FAT drives have) goes out only after the
// question says yes; without a question it is refused.
TEST(DosyaAcici, CalistirmaBitliDosyaSorulur) {
  QTemporaryDir d;
  SahteMasaustu m;
  const QString yol = d.filePath(QStringLiteral("tablo.docx"));
  ASSERT_TRUE(yaz(yol, "PK\x03\x04", 0755));
  QStringList sorulan;
  auto onay = [&sorulan](bool cevap) {
    return [&sorulan, cevap](QString y) -> QCoro::Task<bool> {
      sorulan << y;
      co_return cevap;
    };
  };
  EXPECT_FALSE(test::tamamla(DosyaAcici::ac(yol)).tamam);
  const AcmaSonucu hayir = test::tamamla(DosyaAcici::ac(yol, onay(false)));
  EXPECT_FALSE(hayir.tamam);
  EXPECT_EQ(hayir.mesaj, QStringLiteral("açılması onaylanmadı"));
  EXPECT_TRUE(m.adresler.isEmpty());
  EXPECT_TRUE(test::tamamla(DosyaAcici::ac(yol, onay(true))).tamam);
  EXPECT_EQ(sorulan, (QStringList{yol, yol}));
  EXPECT_EQ(m.adresler.size(), 1);
}

// The reporting form tells a failure to its caller while the caller still exists, and
// only a failure.
TEST(DosyaAcici, AcVeyaKurBasarisizligiBildirir) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  test::tamamla(AppL10n::baslat(depo));
  QTemporaryDir d;
  SahteMasaustu m;
  const QString yol = d.filePath(QStringLiteral("not.txt"));
  ASSERT_TRUE(yaz(yol, "merhaba"));
  QStringList bildirimler;
  auto bildir = [&bildirimler](QString s) { bildirimler << s; };
  auto baglam = std::make_unique<QObject>();
  test::tamamla(DosyaAcici::acVeyaKur(baglam.get(), yol, bildir));
  EXPECT_TRUE(bildirimler.isEmpty());
  test::tamamla(DosyaAcici::acVeyaKur(baglam.get(), d.filePath(QStringLiteral("kur.sh")), bildir));
  ASSERT_EQ(bildirimler.size(), 1);
  EXPECT_EQ(bildirimler[0], AppL10n::t(QStringLiteral("gezgin_acilamadi"),
                                       {{QStringLiteral("hata"), QStringLiteral("dosya bulunamadı")}}));
  EXPECT_TRUE(bildirimler[0].contains(QStringLiteral("dosya bulunamadı"))) << bildirimler[0].toStdString();
  // A caller that went away hears nothing.
  test::tamamla(DosyaAcici::acVeyaKur(QPointer<QObject>(), d.filePath(QStringLiteral("yok")), bildir));
  EXPECT_EQ(bildirimler.size(), 1);
}

// Names whose bytes are not valid text go out by those bytes: two names that decode
// alike reach the desktop as two URLs, each naming its own file, as do a name with a line
// break and one with a leading "-"; a script under such a name is still refused by its
// content.
TEST(DosyaAcici, GecersizBaytliAdlarKendiBaytlariyla) {
  QTemporaryDir d;
  SahteMasaustu m;
  SahteYerelMasaustu y;
  const QByteArray k = QFile::encodeName(d.path());
  // Written by their bytes: the first two names decode to one text.
  const QList<QByteArray> adlar = {"ikiz\xff.txt", "ikiz\xfe.txt", "satir\nsonu.txt", "-tire.txt"};
  for (const QByteArray &ad : adlar) {
    FILE *f = std::fopen((k + '/' + ad).constData(), "w");
    ASSERT_TRUE(f);
    std::fputs(ad.constData(), f);
    std::fclose(f);
  }
  for (const QByteArray &ad : adlar) {
    y.adresler.clear();
    EXPECT_TRUE(test::tamamla(DosyaAcici::acYerel(k + '/' + ad)).tamam);
    ASSERT_EQ(y.adresler.size(), 1);
    EXPECT_EQ(y.adresler[0], "file://" + (k + '/' + ad).toPercentEncoding("/"));
    EXPECT_EQ(QByteArray::fromPercentEncoding(y.adresler[0].mid(7)), k + '/' + ad);
  }
  EXPECT_TRUE(m.adresler.isEmpty());
  // The URL of a name Qt can't hold is plain ASCII, one per name.
  EXPECT_EQ(DosyaAcici::yerelAdres("/t/ikiz\xff.txt"), "file:///t/ikiz%FF.txt");
  EXPECT_NE(DosyaAcici::yerelAdres("/t/ikiz\xff.txt"), DosyaAcici::yerelAdres("/t/ikiz\xfe.txt"));
  // A script is judged by its bytes, whatever its name says.
  FILE *f = std::fopen((k + "/b\xff.txt").constData(), "w");
  ASSERT_TRUE(f);
  std::fputs("#!/bin/sh\necho x\n", f);
  std::fclose(f);
  y.adresler.clear();
  EXPECT_FALSE(test::tamamla(DosyaAcici::acYerel(k + "/b\xff.txt")).tamam);
  EXPECT_FALSE(test::tamamla(DosyaAcici::acYerel(k + "/yok\xff")).tamam);
  EXPECT_TRUE(y.adresler.isEmpty());
  for (const QByteArray &ad : adlar)
    ::unlink((k + '/' + ad).constData());
  ::unlink((k + "/b\xff.txt").constData());
}
