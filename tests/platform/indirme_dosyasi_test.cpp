// A batch of downloads put in place at once: each temporary renamed over its target, a
// target taken "only while free" never replaced by a file that appeared there since.
#include "platform/indirme_dosyasi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

void yaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << yol.toStdString();
  ASSERT_EQ(f.write(veri), veri.size());
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

TEST(IndirmeDosyasi, TopluYerineKoyYalnizBosaYenisiniEzmez) {
  QTemporaryDir d;
  struct Durum {
    const char *ad;
    bool hedefVar;   // a file is at the target when the batch is put in place
    bool yalnizBosa; // the target was taken while nothing was there
    bool klasorVar;  // the target's folder exists
    bool yerlesir;
  };
  const Durum durumlar[] = {
      {"boş hedefe", false, false, true, true},          {"boş hedefe, yalnız boşsa", false, true, true, true},
      {"dolu hedefin üzerine", true, false, true, true}, {"sonradan dolan hedef korunur", true, true, true, false},
      {"hedef klasörü yok", false, false, false, false},
  };
  QList<IndirmeDosyasi::Yerlestirme> l;
  int i = 0;
  for (const Durum &x : durumlar) {
    const QString klasor = d.path() + QStringLiteral("/k%1").arg(i);
    const QString hedef = klasor + QStringLiteral("/dosya.bin");
    const QString gecici = d.path() + QStringLiteral("/.dosya%1.kavilo-indir").arg(i);
    yaz(gecici, "yeni " + QByteArray::number(i));
    if (x.klasorVar) {
      ASSERT_TRUE(QDir().mkpath(klasor));
    }
    if (x.hedefVar)
      yaz(hedef, "eski");
    l.append({gecici, hedef, x.yalnizBosa});
    ++i;
  }
  const QSet<QString> yerinde = IndirmeDosyasi::topluYerineKoy(l);
  for (int j = 0; j < l.size(); ++j) {
    const Durum &x = durumlar[j];
    SCOPED_TRACE(x.ad);
    EXPECT_EQ(yerinde.contains(l[j].hedef), x.yerlesir);
    EXPECT_FALSE(QFile::exists(l[j].gecici)) << "the temporary goes either way";
    if (x.yerlesir)
      EXPECT_EQ(oku(l[j].hedef), "yeni " + QByteArray::number(j));
    else if (x.hedefVar)
      EXPECT_EQ(oku(l[j].hedef), "eski");
    else
      EXPECT_FALSE(QFile::exists(l[j].hedef));
  }
}

} // namespace
