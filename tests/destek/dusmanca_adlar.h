/*
 * Builds one flat list: fixed cases first, then two names holding NUL, then fifteen patterns grown
 * over twelve depths. It keeps no state and touches no disk, so a test can loop over the result
 * and hand each entry to the code it checks.
 */
#pragma once

// Names a peer might send where one file name is expected, for the tests of every
// road that writes what a peer names.

#include <QChar>
#include <QString>
#include <QStringList>

namespace kavilo::test {

// About two hundred names a peer might send: parent steps at every depth, absolute
// paths, NUL, backslashes, trailing dots and spaces, over-long parts, NFC/NFD twins.
inline QStringList dusmancaAdlar() {
  // The long entries sit around a 255-byte name limit: 255 a's just fit, 256 b's do not, and 128
  // times U+00FC is only 128 characters but 256 bytes in UTF-8. The composed and decomposed
  // spellings look alike yet compare unequal as QStrings.
  QStringList l = {QString(),
                   QStringLiteral("."),
                   QStringLiteral(".."),
                   QStringLiteral("/"),
                   QStringLiteral("\\"),
                   QStringLiteral("a/b"),
                   QStringLiteral("a\\b"),
                   QStringLiteral("/etc/passwd"),
                   QStringLiteral("C:\\Windows\\x.txt"),
                   QStringLiteral("C:x.txt"),
                   QStringLiteral("x."),
                   QStringLiteral("x "),
                   QStringLiteral(" x"),
                   QStringLiteral("x.."),
                   QStringLiteral("..x"),
                   QStringLiteral("..."),
                   QStringLiteral("CON"),
                   QStringLiteral("nul.txt"),
                   QStringLiteral("a:b"),
                   QStringLiteral("~"),
                   QStringLiteral("$HOME"),
                   QStringLiteral("x\ny"),
                   QStringLiteral(".x.jpg.kavilo-indir"),
                   QStringLiteral("caf\u00e9.jpg"),
                   QStringLiteral("cafe\u0301.jpg"),
                   QStringLiteral("\u00c5ngstr\u00f6m.txt"),
                   QStringLiteral("A\u030angstro\u0308m.txt"),
                   QString(255, u'a'),
                   QString(256, u'b'),
                   QString(128, QChar(0x00fc)),
                   QString(200, u'c') + QStringLiteral(".jpg")};
  // The second entry is a string of one NUL character, not the empty string that heads the list.
  l << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QString(QChar(0));
  for (int derinlik = 1; derinlik <= 12; ++derinlik) {
    const QString yukari = QStringLiteral("../").repeated(derinlik);
    const QString geri = QStringLiteral("..\\").repeated(derinlik);
    // At depth 1 a/../kacak.txt still lands inside the folder; from depth 2 it climbs out. Lengths
    // grow too: at depth 12 the z part has 264 characters and the d name 252 + 4 = 256, both past
    // 255, while depth 11 gives 242 and 235.
    l << yukari + QStringLiteral("kacak.txt") << geri + QStringLiteral("kacak.txt")
      << QStringLiteral("a/") + yukari + QStringLiteral("kacak.txt") << yukari.chopped(1)
      << QStringLiteral("/") + yukari + QStringLiteral("tmp/kacak") << QStringLiteral("x/").repeated(derinlik)
      << QStringLiteral("..%2f").repeated(derinlik) + QStringLiteral("kacak") << QStringLiteral("./").repeated(derinlik)
      << QStringLiteral("..") + QString(QChar(0)) + QStringLiteral("/").repeated(derinlik)
      << QStringLiteral("a") + QStringLiteral(" ").repeated(derinlik)
      << QStringLiteral("b") + QStringLiteral(".").repeated(derinlik)
      << QString(derinlik * 22, u'z') + QStringLiteral("/..") << QStringLiteral("\\\\?\\C:\\").repeated(derinlik)
      << QStringLiteral("/proc/self/").repeated(derinlik) << QStringLiteral("%1.jpg").arg(QString(derinlik * 21, u'd'));
  }
  return l;
}

} // namespace kavilo::test
