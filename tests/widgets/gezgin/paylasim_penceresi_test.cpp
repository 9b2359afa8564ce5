// The share window on real files: what the clipboard carries, copies into a folder (free
// names, nothing replaced, never the execute bit, what cannot be read skipped), and
// which paths the file manager is asked to show.

#include "destek/test_ortami.h"
#include "widgets/gezgin/klasor_secici.h"
#include "widgets/gezgin/paylasim_penceresi.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// The mode is set by an explicit chmod after the file is closed, so the umask has no say in it and
// even a 0000 file gets its content first. The path comes back so that a call can stand where the
// path is needed; a failed open is recorded but does not stop the test.
QString yaz(const QString &yol, const QByteArray &veri, mode_t kip = 0644) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
  f.close();
  ::chmod(QFile::encodeName(yol).constData(), kip);
  return yol;
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the permission bits and drops the file type. The struct starts zeroed, so a failed stat
// reads as mode 0.
mode_t kipi(const QString &yol) {
  struct stat st {};
  ::stat(QFile::encodeName(yol).constData(), &st);
  return st.st_mode & 07777;
}

} // namespace

TEST(PaylasimPenceresi, PanoUriListesiVeDosyaYoneticisiBicimi) {
  GeciciEv ev;
  const QString a = yaz(ev.yol() + "/a b.jpg", "a");
  const QString b = yaz(ev.yol() + "/ç/ğ.mp4", "b");
  PaylasimPenceresi p({a, b});
  p.findChild<QPushButton *>("panoya")->click();
  const QMimeData *m = QApplication::clipboard()->mimeData();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->urls(), (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
  EXPECT_EQ(m->data("x-special/gnome-copied-files"),
            "copy\n" + QUrl::fromLocalFile(a).toEncoded() + "\n" + QUrl::fromLocalFile(b).toEncoded());
  EXPECT_TRUE(m->data("x-special/gnome-copied-files").contains("a%20b.jpg"));

  QStringList gosterilen;
  PaylasimPenceresi::gostericiAyarla([&](const QStringList &l) { gosterilen = l; });
  p.findChild<QPushButton *>("goster")->click();
  PaylasimPenceresi::gostericiAyarla({});
  EXPECT_EQ(gosterilen, (QStringList{a, b}));
}

TEST(PaylasimPenceresi, KlasoreKopyalarSerbestAdlaYurutmeBitsiz) {
  GeciciEv ev;
  const QString hedef = ev.yol() + "/hedef";
  QDir().mkpath(hedef);
  yaz(hedef + "/foto.jpg", "orada olan");
  const QString foto = yaz(ev.yol() + "/kaynak/foto.jpg", "yeni foto", 0755);
  const QString betik = yaz(ev.yol() + "/kaynak/calis.sh", "#!/bin/sh\n", 0700);
  const QString okunamaz = yaz(ev.yol() + "/kaynak/gizli.jpg", "x", 0000);
  const QString yok = ev.yol() + "/kaynak/yok.jpg";

  auto eski = klasorSeciciAyarla([&](QWidget *, const QString &) { return std::optional<QString>(hedef); });
  PaylasimPenceresi p({foto, betik, okunamaz, yok});
  const QStringList kopyalar = tamamla(p.klasoreKaydet());
  klasorSeciciAyarla(eski);

  const bool kok = ::geteuid() == 0; // root reads a 0000 file
  // foto and betik are copied in either case, okunamaz only for root, yok never, as it was not
  // created. The assertion must stop the test here because fixed indexes follow.
  ASSERT_EQ(kopyalar.size(), kok ? 3 : 2);
  EXPECT_EQ(kopyalar[0], hedef + "/foto (2).jpg");
  EXPECT_EQ(oku(kopyalar[0]), "yeni foto");
  EXPECT_EQ(oku(hedef + "/foto.jpg"), "orada olan"); // nothing replaced
  EXPECT_EQ(kopyalar[1], hedef + "/calis.sh");
  for (const QString &k : kopyalar)
    EXPECT_EQ(kipi(k) & 0111, 0u) << k.toStdString();
  // Only the execute bits may go: the script's 0700 must still leave its owner read and write.
  EXPECT_EQ(kipi(kopyalar[1]) & 0600, 0600u);
  EXPECT_EQ(oku(foto), "yeni foto"); // the sources stay
  // No temporary is left behind.
  const QStringList kalan = QDir(hedef).entryList(QDir::Files | QDir::Hidden);
  for (const QString &ad : kalan)
    EXPECT_FALSE(ad.startsWith('.')) << ad.toStdString();
  // A closed picker copies nothing.
  eski = klasorSeciciAyarla([](QWidget *, const QString &) { return std::optional<QString>(); });
  // The same window is used again, now with a picker that returns no folder.
  EXPECT_TRUE(tamamla(p.klasoreKaydet()).isEmpty());
  klasorSeciciAyarla(eski);
}
