// The hardware identity over temporary machine-id files: a valid id, one in upper case,
// an empty file, a missing one and one of 31 characters; the fallback to the second file;
// the kept value and the one log line of an empty identity; the raw id never logged.

#include "cekirdek/kripto.h"
#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "servisler/uygulama/donanim_kimlik_servisi.h"
#include "servisler/uygulama/donanim_kimlik_windows_bicim.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

const QString kGecerli = QStringLiteral("0123456789abcdef0123456789abcdef");

QString dosya(const QTemporaryDir &d, const QString &ad, const QByteArray &icerik) {
  const QString yol = d.filePath(ad);
  QFile f(yol);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
  return yol;
}

struct KaynakKapsami {
  ~KaynakKapsami() { DonanimKimlikServisi::testIcinKaynakAyarla({}); }
};

} // namespace

TEST(DonanimKimlik, MakineKimligiDosyalari) {
  QTemporaryDir d;
  KaynakKapsami kapsam;
  const QString beklenen = kripto::sha256Hex(QByteArray("KAVILO_HWID_1") + kGecerli.toUtf8()).left(32);
  // The stored identity, as sha256sum gives it for "KAVILO_HWID_1" + the id: whatever
  // computes the hash, peers keep seeing the same value.
  EXPECT_EQ(beklenen, QStringLiteral("98af2b6649429cdfc4491bd20fb67af1"));
  struct Durum {
    const char *ad;
    QByteArray ilk; // null: the file is missing
    QByteArray ikinci;
    QString kimlik;
  };
  const Durum durumlar[] = {
      {"geçerli", kGecerli.toLatin1() + "\n", {}, beklenen},
      {"büyük harf", kGecerli.toUpper().toLatin1() + "\n", {}, QString()},
      {"boş", QByteArray(""), {}, QString()},
      {"yok", QByteArray(), {}, QString()},
      {"31 karakter", kGecerli.left(31).toLatin1(), {}, QString()},
      {"boş, sonra ikinci dosya", QByteArray(""), "  " + kGecerli.toLatin1() + " \n", beklenen},
      {"yok, sonra ikinci dosya", QByteArray(), kGecerli.toLatin1(), beklenen},
  };
  for (const Durum &c : durumlar) {
    SCOPED_TRACE(c.ad);
    const QString ilk = c.ilk.isNull() ? d.filePath(QStringLiteral("yok")) : dosya(d, QStringLiteral("ilk"), c.ilk);
    const QString ikinci =
        c.ikinci.isNull() ? d.filePath(QStringLiteral("yok2")) : dosya(d, QStringLiteral("ikinci"), c.ikinci);
    DonanimKimlikServisi::testIcinKaynakAyarla({ilk, ikinci});
    test::LogYakalayici log;
    const QString kimlik = test::tamamla(DonanimKimlikServisi::al());
    EXPECT_EQ(kimlik, c.kimlik);
    if (!kimlik.isEmpty()) {
      EXPECT_EQ(kimlik.size(), 32);
    }
    // Kept for the process: a changed file changes nothing, an empty identity is logged once.
    dosya(d, QStringLiteral("ilk"), QByteArray("ffffffffffffffffffffffffffffffff"));
    EXPECT_EQ(test::tamamla(DonanimKimlikServisi::al()), c.kimlik);
    EXPECT_EQ(log.say(QStringLiteral("DonanimKimlik:")), c.kimlik.isEmpty() ? 1 : 0);
    for (const QString &s : log.satirlar) {
      EXPECT_FALSE(s.contains(kGecerli, Qt::CaseInsensitive));
    }
    QFile::remove(d.filePath(QStringLiteral("ilk")));
    QFile::remove(d.filePath(QStringLiteral("ikinci")));
  }
  // The case is hashed as read; the Windows form keeps its letters.
  EXPECT_NE(DonanimKimlikServisi::kimlikHesapla(kGecerli), DonanimKimlikServisi::kimlikHesapla(kGecerli.toUpper()));
  EXPECT_EQ(donanim_windows::makineGuidCoz(
                QStringLiteral("\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    "
                               "REG_SZ    1A2B3C4D-1111-2222-3333-444455556666\r\n")),
            QStringLiteral("1A2B3C4D-1111-2222-3333-444455556666"));
  EXPECT_EQ(donanim_windows::makineGuidCoz(QStringLiteral("ERROR: not found")), QString());
}
