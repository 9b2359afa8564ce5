// The pure rules of backup reconciliation: the mass-delete guard, which gone keys are
// believed, folder containment and the pairing-root test.
#include "servisler/senkron/yedek_uzlastirma_kurallari.h"

#include <gtest/gtest.h>

using namespace kavilo;
namespace yk = kavilo::yedek_kural;

namespace {
QString anahtar(int i, QChar on = u'a') { return QString(on) + QStringLiteral("%1").arg(i, 31, 16, QChar(u'0')); }
} // namespace

TEST(YedekUzlastirmaKurali, TopluSilmeSuphesi) {
  struct Durum {
    qint64 sorulan, yok;
    bool supheli;
  };
  const Durum durumlar[] = {
      {1, 1, true},     // every asked key
      {1, 0, false},    // nothing gone
      {20, 11, false},  // more than half, but not more than 20
      {20, 20, true},   // every asked key
      {41, 21, true},   // more than 20 and more than half
      {50, 25, false},  // exactly half
      {50, 26, true},   // more than half
      {1000, 21, false} // more than 20, far from half
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(yk::topluSilmeSupheli(d.sorulan, d.yok), d.supheli) << d.sorulan << "/" << d.yok;
}

TEST(YedekUzlastirmaKurali, YalnizSorulanGecerliAnahtarlarSayilir) {
  const QSet<QString> sorulan{anahtar(1), anahtar(2), anahtar(3), QStringLiteral("ABC")};
  const QSet<QString> yanit{anahtar(1),            // asked, well-formed: counts
                            anahtar(9),            // not asked
                            anahtar(2).toUpper(),  // upper case: not a key
                            QStringLiteral("ABC"), // asked but not a key
                            anahtar(3) + u'0',     // 33 characters
                            QString()};
  EXPECT_EQ(yk::gecerliYokAnahtarlari(yanit, sorulan), QSet<QString>{anahtar(1)});
  EXPECT_EQ(yk::gecerliYokAnahtarlari(yanit, [&](const QString &k) { return sorulan.contains(k); }),
            QSet<QString>{anahtar(1)});
  // Whatever the peer adds, the guard sees only what counts: one key of four asked.
  EXPECT_FALSE(yk::topluSilmeSupheli(sorulan.size(), yk::gecerliYokAnahtarlari(yanit, sorulan).size()));
}

TEST(YedekUzlastirmaKurali, KlasorIcerirVeKokIcinde) {
  struct Durum {
    const char *klasor, *yol;
    bool icerir, kokIcinde;
  };
  const Durum durumlar[] = {
      {"/p/Pics", "/p/Pics", true, false},
      {"/p/Pics", "/p/Pics/2024", true, true},
      {"/p/Pics/", "/p/Pics/2024", true, true},
      {"/p/Pics", "/p/Pics-private", false, false},
      {"/p/Pics", "/p/Pics-private/x", false, false},
      {"/p/Pics", "/p/pics/x", false, false}, // case-sensitive
      {"/p/Pics", "/p/Pics/../Other", false, false},
      {"/p/Pics", "/p//Pics/./a", true, true},
      {"/p/Pics", "p/Pics/a", false, false}, // relative
      {"", "/p/Pics", false, false},
      {"/", "/p", true, true},
  };
  for (const Durum &d : durumlar) {
    const QString k = QString::fromUtf8(d.klasor), y = QString::fromUtf8(d.yol);
    EXPECT_EQ(yk::klasorIcerir(k, y), d.icerir) << d.klasor << " " << d.yol;
    EXPECT_EQ(yk::kokIcindeMi(k, y), d.kokIcinde) << d.klasor << " " << d.yol;
  }
}
