// Every symbol the program draws as text gets a real glyph from Qt's font fall-back, in
// the application's font and in the theme's families: the symbols are the ones
// scripts/simge_yazi_denetimi.py collects from the sources and the language files.

#include "destek/test_ortami.h"
#include "tema/sakin_yuzey.h"

#include <QApplication>
#include <QFont>
#include <QGlyphRun>
#include <QProcess>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// The code points the script lists.
std::vector<char32_t> simgeler() {
  QProcess p;
  p.start(QStringLiteral("python3"), {QStringLiteral(KAVILO_KAYNAK_KOKU "/scripts/simge_yazi_denetimi.py"),
                                      QStringLiteral("--liste"), QStringLiteral(KAVILO_KAYNAK_KOKU)});
  EXPECT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  std::vector<char32_t> l;
  for (const QByteArray &satir : p.readAllStandardOutput().split('\n')) {
    bool tamam = false;
    const uint cp = satir.trimmed().toUInt(&tamam, 16);
    if (tamam)
      l.push_back(char32_t(cp));
  }
  return l;
}

// The fonts that draw `cp` in `yazi`, empty when some glyph of it is the missing one.
QStringList cizenler(char32_t cp, const QFont &yazi) {
  QTextLayout dizgi(QString::fromUcs4(&cp, 1), yazi);
  dizgi.beginLayout();
  dizgi.createLine();
  dizgi.endLayout();
  QStringList aileler;
  for (const QGlyphRun &parca : dizgi.glyphRuns()) {
    const QRawFont font = parca.rawFont();
    for (const quint32 glif : parca.glyphIndexes())
      if (glif == 0 || !font.supportsCharacter(uint(cp)))
        return {};
    aileler << font.familyName();
  }
  return aileler;
}

} // namespace

TEST(SimgeYazilari, HerSimgeKurulanBirYaziTipindeCizilir) {
  const std::vector<char32_t> l = simgeler();
  ASSERT_GT(l.size(), 20u) << "the script found the symbols";
  QFont tema;
  tema.setFamilies(SakinYuzey::yaziAileleri());
  tema.setPixelSize(16);
  QFont uygulama = QApplication::font();
  uygulama.setPixelSize(16);
  for (const QFont &yazi : {uygulama, tema}) {
    QStringList eksik;
    for (const char32_t cp : l)
      if (cizenler(cp, yazi).isEmpty())
        eksik << QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0')).toUpper();
    EXPECT_TRUE(eksik.isEmpty()) << yazi.families().join(u',').toStdString() << ": no glyph for "
                                 << eksik.join(u' ').toStdString();
  }
}
