// Removing a file named by text only inside its folder: a link on the way, a climbing
// name or a path elsewhere leave everything alone; a link at the end goes as a link.

#include "platform/kok_icinde_dosya.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kavilo;

namespace {

void yaz(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << yol.toStdString();
  f.write(veri);
}

// Every entry below `klasor` (links not followed) with a file's content or a link's target.
std::map<QString, QByteArray> goruntu(const QString &klasor) {
  std::map<QString, QByteArray> g;
  QDirIterator it(klasor, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString y = it.next();
    const QFileInfo f = it.fileInfo();
    QFile d(y);
    g[y] = f.isSymLink()                               ? "-> " + QFile::encodeName(f.symLinkTarget())
           : f.isFile() && d.open(QIODevice::ReadOnly) ? d.readAll()
                                                       : QByteArray("<klasor>");
  }
  return g;
}

TEST(KokIcindeDosya, YalnizKlasorunIcindekiSilinir) {
  QTemporaryDir ev;
  const QString kok = ev.path() + "/kok", disari = ev.path() + "/disari";
  yaz(kok + "/a.jpg", "a");
  yaz(kok + "/alt/b.jpg", "b");
  yaz(kok + "/dolu/icinde", "x");
  yaz(disari + "/x.jpg", "x");
  yaz(disari + "/alt/y.jpg", "y");
  ASSERT_TRUE(QFile::link(disari, kok + "/klasor-bag"));
  ASSERT_TRUE(QFile::link(disari + "/alt", kok + "/alt/ic-bag"));
  ASSERT_TRUE(QFile::link(disari + "/x.jpg", kok + "/dosya-bag.jpg"));
  ASSERT_TRUE(QFile::link(kok + "/alt", ev.path() + "/koke-bag"));
  const auto once = goruntu(disari);
  struct Durum {
    const char *ne;
    QString kok, yol;
    KokIcindeSonuc sonuc;
    bool kalir; // the entry at `yol` (without following a link at its end) is still there
  };
  const std::vector<Durum> durumlar = {
      {"a file in the folder", kok, kok + "/a.jpg", KokIcindeSonuc::silindi, false},
      {"a file below it", kok, kok + "/alt/b.jpg", KokIcindeSonuc::silindi, false},
      {"through a link to a folder elsewhere", kok, kok + "/klasor-bag/x.jpg", KokIcindeSonuc::disarida, true},
      {"through a link deeper down", kok, kok + "/alt/ic-bag/y.jpg", KokIcindeSonuc::disarida, true},
      {"a link at the end goes as a link", kok, kok + "/dosya-bag.jpg", KokIcindeSonuc::silindi, false},
      {"a name that climbs out", kok, kok + "/../disari/x.jpg", KokIcindeSonuc::disarida, true},
      {"a path elsewhere", kok, disari + "/x.jpg", KokIcindeSonuc::disarida, true},
      {"the folder itself", kok, kok, KokIcindeSonuc::disarida, true},
      {"a folder is not removed", kok, kok + "/dolu", KokIcindeSonuc::hata, true},
      {"nothing there", kok, kok + "/yok.jpg", KokIcindeSonuc::yoktu, false},
      {"below a file", kok, kok + "/dolu/icinde/yok", KokIcindeSonuc::yoktu, false},
      {"a relative root", QStringLiteral("kok"), QStringLiteral("kok/a.jpg"), KokIcindeSonuc::disarida, false},
  };
  for (const Durum &d : durumlar) {
    EXPECT_EQ(kokIcindeGercekten(d.kok, d.yol), d.sonuc == KokIcindeSonuc::silindi || d.sonuc == KokIcindeSonuc::hata)
        << d.ne;
    EXPECT_EQ(kokIcindeSil(d.kok, d.yol), d.sonuc) << d.ne;
    const QFileInfo f(d.yol);
    EXPECT_EQ(f.exists() || f.isSymLink(), d.kalir) << d.ne;
  }
  EXPECT_EQ(goruntu(disari), once);
  EXPECT_EQ(QFile(kok + "/dolu/icinde").size(), 1);
  // A chosen folder that is itself a link is the folder it names.
  yaz(kok + "/alt/c.jpg", "c");
  EXPECT_EQ(kokIcindeSil(ev.path() + "/koke-bag", ev.path() + "/koke-bag/c.jpg"), KokIcindeSonuc::silindi);
  EXPECT_FALSE(QFileInfo::exists(kok + "/alt/c.jpg"));
}

} // namespace
